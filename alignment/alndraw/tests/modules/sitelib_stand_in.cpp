// A stand-in of the site-plan library for the tests of the alignment
// drawing and turnout libraries, which bind its routines by index at every
// call: points are drawn, the point information box and the window-pick
// object only count their calls, and the pick object's rectangle covers
// everything.
// The routines are defined against the library's own headers, and the
// types the binders cast to are checked against them here.
#include <cstdint>
#include <type_traits>

#include "alnbase/bound.h"
#include "sitelib/movewin.h"
#include "sitelib/pointinfo.h"
#include "sitelib/redraw.h"
#include "velk/abi.h"

namespace b = alnbase::bound;
static_assert(std::is_same_v<b::LpdSta, decltype(&LPD_STA)>);
static_assert(std::is_same_v<b::LpPktinf32, decltype(&LP_PKTINF32)>);
static_assert(std::is_same_v<b::FschLpfen, decltype(&FSCH_LPFEN)>);
static_assert(std::is_same_v<b::FschObj, decltype(&FSCH_OBJ)>);
static_assert(std::is_same_v<b::ZeiMen, decltype(&ZEI_MEN)>);

namespace {
// FSCH_OBJ, FSCH_LPFEN, LP_PKTINF32 17, LP_PKTINF32 32, field masks seen
// (or-ed), ZEI_MEN
int32_t g_calls[6] = {0, 0, 0, 0, 0, 0};
}  // namespace

VELK_EXPORT void LPD_STA(const int16_t&, const int16_t&, int16_t& state, uint8_t* flags, int16_t& status) {
    state = 1;
    flags[0] = 0;
    flags[1] = 0;
    status = 0;
}

VELK_EXPORT int16_t LP_PKTINF32(const int16_t& mode, const int32_t& mask, int32_t&, char*, int32_t) {
    if (mode == 17) ++g_calls[2];
    if (mode == 32) ++g_calls[3];
    g_calls[4] |= mask;
    return 0;
}

VELK_EXPORT void ZEI_MEN(const int16_t&, int16_t& status) {
    ++g_calls[5];
    status = 0;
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

// How often routine `which` (0 to 5 as above) was called; 4: the field masks.
VELK_EXPORT int32_t STAND_IN_CALLS(int32_t which) { return which >= 0 && which < 6 ? g_calls[which] : -1; }
