// A stand-in of the point database for the tests of the alignment drawing
// library, which binds its routines by index at every call: one marked
// point, number 4711 at (12.25, 7.5), found within the search radius.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "alnbase/bound.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/pointtable.h"
#include "velk/abi.h"

// Defined against the library's own headers; the binders' types checked
// against them (the point management's list too, which has no stand-in).
namespace b = alnbase::bound;
static_assert(std::is_same_v<b::Pkfksu, decltype(&PKFKSU)>);
static_assert(std::is_same_v<b::Pktrdi, decltype(&PKTRDI)>);
static_assert(std::is_same_v<b::Pkfmsk, decltype(&PKFMSK)>);
static_assert(std::is_same_v<b::PktList, decltype(&PKT_LIST)>);

namespace {
constexpr double kEast = 12.25, kNorth = 7.5;
int16_t g_last_kind = -1;
}  // namespace

VELK_EXPORT void PKFMSK(const int16_t&, const int16_t&) {}

VELK_EXPORT int32_t PKFKSU(const double& east, const double& north, float& radius, const int16_t& kind) {
    g_last_kind = kind;
    return std::hypot(east - kEast, north - kNorth) <= radius ? 1 : 0;
}

VELK_EXPORT void PKTRDI(const int16_t&, int32_t& index, char* number, int32_t number_len, double& east, double& north,
                        double& height, int16_t*, char*, int32_t, int16_t& status) {
    if (index != 1) {
        status = -1;
        return;
    }
    if (number != nullptr && number_len > 0) {
        std::memset(number, ' ', static_cast<size_t>(number_len));
        std::memcpy(number, "4711", number_len < 4 ? static_cast<size_t>(number_len) : 4);
    }
    east = kEast;
    north = kNorth;
    height = 0;
    status = 0;
}

// The search kind of the last search (8 marked points, 0 all), -1 before.
VELK_EXPORT int16_t STAND_IN_KIND() { return g_last_kind; }
