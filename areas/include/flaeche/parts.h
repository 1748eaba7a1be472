// The partial-area functions of the area menu (new, select, compute, batch,
// change, delete) and the batch and block computation of areas, with the
// selection tables they run. The menu functions take the arguments of the
// area functions (functions.h).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void FLB_TF_NEU(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_TF_WAHL(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                             const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_TF_BER(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_TF_STAPEL(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                               const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_TF_AEND(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                             const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_TF_LOE(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
// Mode 0 batch, 1 block area: status 1 with code 2, or a negative status.
VELK_EXPORT void FLB_FL_STAPEL_MEN(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                                   const int16_t& file, int16_t& area, int16_t& part, int16_t& status);

// Status 0 when the current area's record was read and its partial-area
// table is loaded (mode 1) and has entries (mode 0).
VELK_EXPORT void FLB_TFTAB_PRUEF(const int16_t& mode, const int16_t& kind, int16_t& areas, int16_t& parts,
                                 const int16_t& area, uint8_t* record, int16_t& status);
VELK_EXPORT int16_t FLB_TF_TABWAHL(const int16_t& mode, const int16_t& kind, const int16_t& parts, int16_t& part);
VELK_EXPORT int16_t FLB_TF_GRAFWAHL(const int16_t& mode, const double& e, const double& n, const int16_t& parts,
                                    int16_t& part);
VELK_EXPORT int16_t FLB_TF_ZEIGEN(const int16_t& mode, const int16_t& kind, const int16_t& parts, const int16_t& entry);
// Status 1: the current partial area was recomputed and written to its table.
VELK_EXPORT void FLB_TF_BER1(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& part,
                             int16_t& status);
// One partial area in its result mask: computed from its line (BERLIN,
// with the Info button over the line's points) or target only (BERSOLL).
// Status 1 OK (the record takes the mask's values), 0 cancelled or the
// line could not be read, negative an error; changed out.
VELK_EXPORT void FLB_TF_BERLIN(const int16_t& mode, const int16_t& kind, const int16_t& parts, uint8_t* record,
                               int16_t& status, int16_t& changed);
VELK_EXPORT void FLB_TF_BERSOLL(const int16_t& mode, const int16_t& kind, const int16_t& parts, uint8_t* record,
                                int16_t& status, int16_t& changed);
// The edit of one partial area in its mask: mode 0 a change, 2 from the
// selection table; status 1 OK, 2 the link key, 0 cancelled.
VELK_EXPORT void FLB_TF_EDLIN(const int16_t& mode, const int16_t& kind, const int16_t& handle, uint8_t* record,
                              int16_t& status, int16_t& changed);
VELK_EXPORT void FLB_TF_EDSOLL(const int16_t& mode, const int16_t& kind, const int16_t& handle, uint8_t* record,
                               int16_t& status, int16_t& changed);
// Changes the current partial area of `area_record`'s loaded table.
VELK_EXPORT void FLB_TF_AEND1(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                              const int16_t& file, uint8_t* area_record, int16_t& part, int16_t& status);

// ---- Batch and block areas.
VELK_EXPORT void FLB_FL_STAPEL(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& areas,
                               int16_t& status);
// Mode 1 sums the area's partial areas into a working table and a
// computation table (both out), mode 2 releases them.
VELK_EXPORT void FLB_FL_SUMME(const int16_t& mode, const int16_t& kind, const int16_t& file, const uint8_t* area,
                              int16_t& work, int16_t& computation, double& sum, double& reduced, int16_t& status);

// ---- Selection tables: 1 closed with OK, 0 cancelled, -2 no entries.
VELK_EXPORT int16_t FLB_FL_AUSWAHL(const int16_t& mode, const int16_t& kind, const int16_t& areas);
VELK_EXPORT int16_t FLB_FL_AUSWTAB(const int16_t& mode, const int16_t& kind, const int16_t& areas);
VELK_EXPORT int32_t FLB_FL_AUSWPROC(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int16_t FLB_FL_AUSWEDIT(const int16_t& mode, void* record);
VELK_EXPORT int16_t FLB_TF_AUSWAHL(const int16_t& mode, const int16_t& kind, const int16_t& parts);
VELK_EXPORT int16_t FLB_TF_AUSWTAB(const int16_t& mode, const int16_t& kind, const int16_t& parts);
VELK_EXPORT int32_t FLB_TF_AUSWPROC(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int16_t FLB_TF_AUSWEDIT(const int16_t& mode, void* record);
