// The area functions of the area menu. The menu functions take the mode,
// the host kind, the menu's input request (twelve words), the menu code
// (in: the function's, out: the next one with status 1), the handle of
// FLB_DAT.TBX, the current area and partial area (in and out) and the
// status (0 done, 1 a menu code was chosen, 2 nothing left, negative an
// error).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A new area with its first partial areas: status 1 with the next code, 0
// when its mask was cancelled.
VELK_EXPORT void FLB_FL_NEU(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
// The proposal of a new area: the current one's data with results and link
// at zero, or a blank record.
VELK_EXPORT void FLB_FL_VORB(const int16_t& mode, const int16_t& kind, const int16_t& areas, const int16_t& area,
                             uint8_t* record, int16_t& status);
VELK_EXPORT void FLB_FL_WAHL(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                             const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_FL_BER(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_FL_AEND(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                             const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
VELK_EXPORT void FLB_FL_LOE(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                            const int16_t& file, int16_t& area, int16_t& part, int16_t& status);
// Recomputes, shows and (on OK) stores the current area.
VELK_EXPORT void FLB_FL_BER1(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& area,
                             int16_t& status);
// The current area in the change mask: status 1 when it is no longer drawn.
VELK_EXPORT void FLB_FL_AEND1(const int16_t& mode, const int16_t& kind, const int16_t& file, int16_t& area,
                              int16_t& status);
// Status 0 when the area name table is loaded (mode 1) and has areas (mode 0).
VELK_EXPORT void FLB_FLTAB_PRUEF(const int16_t& mode, const int16_t& kind, int16_t& table, int16_t& status);
VELK_EXPORT int16_t FLB_FL_TABWAHL(const int16_t& mode, const int16_t& kind, const int16_t& areas, int16_t& area);
VELK_EXPORT int16_t FLB_FL_TREFFER(const int16_t& mode, const double& e, const double& n, const int16_t& file,
                                   const int16_t& areas, int16_t& area, int16_t& part);
// One area of the graphic hit (is-current flag 1 for the current area):
// its partial area that became the best candidate, or 0; the best distance
// and the inside flag are shared by all areas tested.
VELK_EXPORT int16_t FLB_FL_TREFFER1(const int16_t& current, const int16_t& file, const int16_t& areas,
                                    const int16_t& entry, const double& e, const double& n, double& best,
                                    int32_t& inside, int32_t& points, double* xy);
VELK_EXPORT int16_t FLB_FL_ZEIGEN(const int16_t& mode, const int16_t& kind, const int16_t& areas, const int16_t& entry);
