// The network header and the registry of the networks open in the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct VS {
    int16_t LUN;  // block set of the records, 0 not open
    int16_t NETZ;
    int32_t NSATZ;
    int16_t FLAG;   // network switches
    int16_t FLAG2;  // data origins; bit 7 not yet checked
    double XMIN;
    double YMIN;
    double XMAX;
    double YMAX;
    int32_t P_AN;  // point database counters when stored
    int32_t P_KO;
    int32_t P_PN;
    char NTEXT[55];
    char VSVER[5];
    int32_t KDATUM;  // date stamp and size of the network file when read
    int32_t KGROESSE;
    char reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(VS) == 128 && offsetof(VS, NTEXT) == 56 && offsetof(VS, KDATUM) == 116, "VS layout");

namespace kanal {
// Header FLAG bits.
constexpr int16_t kFromFile = 1;     // manhole coordinates from the network file
constexpr int16_t kWall = 2;         // inverts at the manhole wall
constexpr int16_t kNoCoords = 4;     // no coordinates
constexpr int16_t kValuesRead = 8;   // lengths and slopes from the file
constexpr int16_t kFromPoints = 16;  // coordinates from the point database
constexpr int16_t kCentre = 32;      // inverts at the manhole centre
constexpr int16_t kHasAreas = 64;    // records in the area file
constexpr int16_t kUnchecked = 128;  // FLAG2: not yet checked
}  // namespace kanal

// Initial header: FLAG 48, FLAG2 128, an empty bounding box, "VS006";
// NTEXT is left as it is. Result 0.
VELK_EXPORT [[nodiscard]] int16_t VS_INI(const int16_t& mode, VS& header);
// The registry of open networks; mode bits 1 find, 2 or 32 update (2 also
// appends), 4 close the block set, 8 remove, 16 protocol.
VELK_EXPORT void KANVER(const int16_t& mode, VS& header, int16_t& status);
// Closes every registered network and empties the registry. Result 0.
VELK_EXPORT int16_t KANVER1(const int16_t& mode);
// Writes the header to the protocol unit.
VELK_EXPORT void VS_PROTO(const int16_t& mode, const VS& header);
// Writes the block system's state for a block set to the protocol unit: the
// set's number, then the answers of BLKINFO codes 0 to 4, 10, 100, 101 and
// 103, one labelled line each.
VELK_EXPORT void KAN_BLKI(const int16_t& set);

#pragma GCC visibility push(default)
namespace kanal {
// Mode bit of the block sets this library opens: their exact byte length
// is kept, and it tells them from sets that are closed.
constexpr int16_t kOwnSet = 0x40;
// True for an open block set of this library.
bool set_open(int16_t set);
// For tests: number of registered networks.
int32_t registry_count();
}  // namespace kanal
#pragma GCC visibility pop
