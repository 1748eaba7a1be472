// Coordinate, direction, position and distance input of the site-plan
// construction functions, with their point catch, constraint line and
// rubber-band feedback routines.
#pragma once

#include <cstdint>

#include "cad/menus.h"
#include "velk/abi.h"

// Mode bits: 1 typed input, 2 rubber band, 4 (direction) typed relative
// angle. Status 0 value, 1 menu code in `menu`, -1 unreadable typed value.
VELK_EXPORT int32_t GET_KOOR32(const int16_t& mode, const int16_t& prompt, double& x, double& y, int32_t& point,
                               const RubberRoutine& feedback, int16_t& menu);
VELK_EXPORT int32_t GET_WINK32(const int16_t& mode, const int16_t& prompt, const double& x0, const double& y0,
                               double& dx, double& dy, const RubberRoutine& feedback, int16_t& menu);
VELK_EXPORT int32_t GET_POS32(const int16_t& mode, const int16_t& prompt, double& x, double& y, int32_t& point,
                              const RubberRoutine& feedback, int16_t& menu);
VELK_EXPORT int32_t GET_ABST32(const int16_t& mode, const int16_t& prompt, const double& x0, const double& y0,
                               const double& dx, const double& dy, double& distance, const RubberRoutine& feedback,
                               int16_t& menu);
// 0 found (its reference and position), -1 none.
VELK_EXPORT int32_t GET_PKTK32(const double& x, const double& y, int32_t& point, double& px, double& py);
VELK_EXPORT int32_t GET_PLST32(int32_t& point, double& px, double& py);
VELK_EXPORT int32_t GET_RICH32(const int16_t& option, const double& x, const double& y, double& dx, double& dy);
VELK_EXPORT void ZWL_SETZ(const int16_t& flag, const double& x0, const double& y0, const double& dx, const double& dy);
VELK_EXPORT void ZWL_PROJ(const double& x, const double& y, double& px, double& py);
VELK_EXPORT int32_t ZWL_ABST(double& t);
VELK_EXPORT void CUR_ZPAR32(const double& x, const double& y);
VELK_EXPORT void CUR_ZIEH32(float& a, float& b);
VELK_EXPORT void KAS_ZIEH32(float& a, float& b);
VELK_EXPORT void KAS_ZPAR32(const int16_t& mode, const double& fx, const double& fy, const double& bx, const double& by,
                            const double& ou, const double& ov, const double& c, const double& s, const double& length,
                            const double& width, const double& scale);
VELK_EXPORT double ABST2P32(const double& x1, const double& y1, const double& x2, const double& y2);
// Mode 0 copies the 118-byte feedback block out, any other mode back in.
VELK_EXPORT void RW_PKTKO32(const int16_t& mode, void* block);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the box of the feedback (length and width in site-plan units).
void feedback_box(double& length, double& width);
}  // namespace sitelib
#pragma GCC visibility pop
