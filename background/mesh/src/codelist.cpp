// The contour code list in a memory status table and its lookup by height.
#include "mesh/codelist.h"

#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "velk/le.h"

namespace mesh {
namespace {

// Keeps contour code entries in a memory status table sorted by a comparison routine and looks a
// height up by walking them from the first. Because the sort puts larger intervals before smaller
// ones at equal lower bounds, the lookup can stop at the first fit. The table sorts on the 24 key
// bytes from offset 2, while the lookup reads whole entries.
constexpr double kTolerance = 0.0005;
constexpr int16_t kKeyOffset = 2;
constexpr int16_t kKeyLength = 24;

// Thousandths, halves away from zero: the 3-decimal comparison.
double thousandths(double v) { return std::round(v * 1000.0); }

// The pointers are at the key, not the entry: lower bound at 0, interval at 16; the upper bound at
// 8 takes no part. Lower bounds 12.0004 and 12.0 both give 12000, so interval 5.0 sorts before
// 1.0.
int32_t compare(const void* a, const void* b, const int16_t&) {
    const auto* ka = static_cast<const uint8_t*>(a);
    const auto* kb = static_cast<const uint8_t*>(b);
    const double la = thousandths(velk::get_f64(ka)), lb = thousandths(velk::get_f64(kb));
    if (la != lb) return la < lb ? -1 : 1;
    const double ia = velk::get_f64(ka + 16), ib = velk::get_f64(kb + 16);
    if (ia != ib) return ia > ib ? -1 : 1;
    return 0;
}

}  // namespace

int16_t code_list_new() {
    const int16_t memory = 0, bytes = 2, no_appendix = 0;
    const int16_t list = STB_NEU(memory, "", 0, kCodeEntrySize, bytes, kKeyLength, kKeyOffset, no_appendix);
    if (list < 0) return list;
    // The routine must be in place before the first insertion, since the order of the entries
    // depends on it.
    const StbCompare routine = compare;
    const int16_t st = STB_XUP(list, routine);
    if (st < 0) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, list);
        return st;
    }
    return list;
}

int16_t code_list_add(int16_t list, const uint8_t entry[kCodeEntrySize]) {
    return STB_SHR(list, int16_t{0}, velk::to_addr(entry));
}

}  // namespace mesh

int16_t LDR_HOEIMRAS(const double& h, const double& lower, const double& upper, const double& interval) {
    if (!(interval > 0.0)) return 0;
    // Both bounds shift down by the tolerance, so adjoining ranges never share a height: for [10,
    // 20), 9.9996 is in and 19.9996 is left to the next range.
    if (!(lower - mesh::kTolerance <= h && h < upper - mesh::kTolerance)) return 0;
    const double n = std::round(h / interval);
    return std::fabs(h - n * interval) < mesh::kTolerance ? int16_t{1} : int16_t{0};
}

int16_t LDR_HOEATM(const double& h, uint8_t colours[14], uint8_t label[56], const int16_t& list) {
    if (list <= 0) return -1;
    const int16_t count = STB_INFO(list, int16_t{block::kStbCount - 200});
    uint8_t e[mesh::kCodeEntrySize];
    for (int32_t i = 1; i <= count; ++i) {
        if (STB_LES(list, i, velk::to_addr(e)) < 0) return -1;
        if (velk::get_i16(e) <= 0) continue;
        if (LDR_HOEIMRAS(h, velk::get_f64(e + 2), velk::get_f64(e + 10), velk::get_f64(e + 18)) != 1) continue;
        if (colours != nullptr) std::memcpy(colours, e + 26, 14);
        if (label != nullptr) std::memcpy(label, e + 40, 56);
        return 0;
    }
    return -1;
}
