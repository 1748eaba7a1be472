// Graphic choice of stored points and the input of a position in the CAD
// graphics.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The graphic choice of a point in a menu of its own, restricted to the
// listed systems (flags bit 0 set: in at least one, clear: in every one;
// count 0: any point): the record index of the confirmed point, or 0;
// status -1 without a point database, else 0.
VELK_EXPORT int32_t PKT_KGRAF(const int16_t& flags, const int16_t* systems, const int16_t& count, int16_t& status);
// The same without a restriction (the first argument is not read).
VELK_EXPORT int32_t PKT_GRAFIK(const int16_t& unused, int16_t& status);
VELK_EXPORT int32_t PKT_KGRAF_A(const int16_t& unused, int16_t& status);
// The choice inside the caller's menu: another menu item ends it with 0 and
// its code in menu_code.
VELK_EXPORT int32_t PKT_KSUCH(const int16_t& flags, const int16_t* systems, const int16_t& count, int16_t& status,
                              int16_t& menu_code);
// 1 when the point of the record index passes the restriction, else 0.
VELK_EXPORT int16_t PVW_PKT_IN_KSYS(const int16_t& flags, const int32_t& index, const int16_t* systems,
                                    const int16_t& count);
// One crosshair catch (mode bit 0: marked points only; mode 2 answers 0
// when no point is near) with the caller's input request: the record index,
// 0, or -1 for an input that is not a graphic point; the clicked position.
VELK_EXPORT int32_t PVW_OP_FANG(const int16_t& mode, const int16_t& menu_bar, void* request, int16_t& code,
                                double& easting, double& northing);
// The label of the project's angle unit (6 characters).
VELK_EXPORT void PVW_WINK_EINH(char* label, int32_t label_len);

// A position in the graphics (mode 0; work record of the key letters, 10
// bytes; caller object 0 or one that takes part; code in and out): the
// final code, 9999 cancelled, 0 accepted by the caller object.
VELK_EXPORT int16_t KOORDI(const int16_t& mode, char* work, int32_t work_len, double& easting, double& northing,
                           double& height, int32_t& index, const int16_t& object, int16_t& code);
