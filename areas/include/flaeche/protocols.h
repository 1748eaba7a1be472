// The area protocols through print layouts of category "FLAECHE": the
// protocol record (874 bytes) of the variables the layouts see, the phases
// over areas, partial areas and line points, and the protocol objects.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Declares the 51 variables of the protocol record in the layout.
VELK_EXPORT int16_t FLB_DLY_SYM(const int16_t& mode, const int16_t& layout, uint8_t* record);
// The variables of area `index` of a list table of area computation records
// (its partial-area computation table out), of partial area `index` of a
// computation table (its point list table out), and the line phases.
VELK_EXPORT int16_t FLB_PROT_FL(const int16_t& mode, const int16_t& layout, const int16_t& list, const int16_t& count,
                                const int16_t& index, int16_t& parts, uint8_t* record);
VELK_EXPORT int16_t FLB_PROT_TF(const int16_t& mode, const int16_t& layout, const int16_t& computation,
                                const int16_t& count, const int16_t& index, int16_t& points, uint8_t* record);
VELK_EXPORT int16_t FLB_PROT_LP(const int16_t& mode, const int16_t& layout, const int16_t& points, uint8_t* record);
// Preview (mode 0) or print dialog (mode 1) of one area, of one partial
// area (line switch 1 with its line, 0 target only).
VELK_EXPORT int16_t FLB_DRU_FLP(const int16_t& mode, const int16_t& kind, uint8_t* record, const int16_t& computation);
VELK_EXPORT int16_t FLB_DRU_TFP(const int16_t& mode, const int16_t& kind, const int16_t& line, uint8_t* record);
// Handlers of the protocol objects: 1001 takes the job, 1002 runs it (b: 1
// print, 2 preview), 1003 the layout settings, 1004 the note's address.
VELK_EXPORT int32_t FLB_DLY_FL(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t FLB_DLY_FLS(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t FLB_DLY_TF(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t FLB_DLY_TFS(const int16_t& message, void* record, void* a, void* b);
