// A stand-in of the site-plan library for the tests of the alignment
// drawing and turnout libraries, which bind its routines by index at every
// call: points are drawn, the point information box and the window-pick
// object only count their calls, and the pick object's rectangle covers
// everything.
#include <cstdint>

#include "velk/abi.h"

namespace {
int32_t g_calls[4] = {0, 0, 0, 0};  // FSCH_OBJ, FSCH_LPFEN, LP_PKTINF32 17, LP_PKTINF32 32
}  // namespace

VELK_EXPORT void LPD_STA(const int16_t&, const int16_t&, int16_t& state, int16_t& flags, int16_t& status) {
    state = 1;
    flags = 0;
    status = 0;
}

VELK_EXPORT void LP_PKTINF32(const int16_t& mode, const int16_t&, int32_t&, char*, int32_t) {
    if (mode == 17) ++g_calls[2];
    if (mode == 32) ++g_calls[3];
}

VELK_EXPORT int16_t FSCH_OBJ(const int16_t&, const int16_t&) {
    ++g_calls[0];
    return 77;
}

VELK_EXPORT int16_t FSCH_LPFEN(const int16_t&, const int16_t& object, double& x1, double& y1, double& x2, double& y2) {
    ++g_calls[1];
    if (object != 77) return -1;
    x1 = y1 = -1.0e9;
    x2 = y2 = 1.0e9;
    return 0;
}

// How often routine `which` (0 to 3 as above) was called.
VELK_EXPORT int32_t STAND_IN_CALLS(int32_t which) { return which >= 0 && which < 4 ? g_calls[which] : -1; }
