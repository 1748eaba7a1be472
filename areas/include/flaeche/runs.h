// Partial-area computation runs, rounding and sums, and the transfer of a
// partial-area record (400 bytes) into its computation record (464 bytes).
// All arguments by reference; "kind" is the host kind (1 or 2).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Transfer: mode 0 (and 2, which also decides the use of the target) into
// the computation record, 1 back into the partial area; status 0 or -1.
VELK_EXPORT void FLB_TFBER_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* part,
                               int16_t& status);
VELK_EXPORT void FLB_TFLIN_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* part,
                               int16_t& status);
VELK_EXPORT void FLB_TFBERS_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* part,
                                int16_t& status);
VELK_EXPORT void FLB_TFSOLL_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* part,
                                int16_t& status);
VELK_EXPORT void FLB_TFDAT_DAT(const int16_t& mode, const int16_t& kind, uint8_t* record, uint8_t* part,
                               int16_t& status);

// Rounding of a partial area's and of an area's computed and reduced area.
VELK_EXPORT void FLB_TF_RUNDEN(const int16_t& mode, const int16_t& kind, uint8_t* part, int16_t& status);
VELK_EXPORT void FLB_FL_RUNDEN(const int16_t& mode, const int16_t& kind, uint8_t* area, int16_t& status);
// The signed sums of the valid areas of a partial-area table.
VELK_EXPORT void FLB_TF_SUMME(const int16_t& mode, const int16_t& kind, const int16_t& parts, double& sum,
                              double& reduced, int16_t& status);
// Modes 0 (only the partial areas to compute) and 1 (all): a working table
// and a computation table made and the sums formed; mode 2 releases both.
VELK_EXPORT void FLB_TF_BERALL(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& parts,
                               int16_t& work, int16_t& computation, double& sum, double& reduced, int16_t& status);
// The batch of partial areas with its result mask: 1 written back, 0
// cancelled, or a negative status.
VELK_EXPORT void FLB_TF_STAPBER(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& parts,
                                int16_t& status);
// Stores a recomputed area: the working table over the stored one, both
// tables and the area written.
VELK_EXPORT void FLB_FL_SPEICH(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& areas,
                               const int16_t& entry, const int16_t& stored, const int16_t& work, const uint8_t* area,
                               int16_t& status);
