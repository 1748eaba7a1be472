// Contour line records made for tests: first records and point steps.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "velk/le.h"

namespace contour_test {

// A first record: n points from (100, 200), last point offset (lx, ly),
// then the given bytes of steps.
inline std::vector<uint8_t> first_record(int16_t n, int16_t flags, int32_t next_piece, int32_t continuation, float lx,
                                         float ly, const std::vector<uint8_t>& steps) {
    std::vector<uint8_t> r(48, 0);
    velk::put_le16(r.data() + 12, static_cast<uint16_t>(n));
    velk::put_le16(r.data() + 14, static_cast<uint16_t>(flags));
    velk::put_le32(r.data() + 16, static_cast<uint32_t>(next_piece));
    velk::put_le32(r.data() + 20, static_cast<uint32_t>(continuation));
    double x = 100.0, y = 200.0;
    std::memcpy(r.data() + 24, &x, 8);
    std::memcpy(r.data() + 32, &y, 8);
    std::memcpy(r.data() + 40, &lx, 4);
    std::memcpy(r.data() + 44, &ly, 4);
    r.insert(r.end(), steps.begin(), steps.end());
    return r;
}

inline void step(std::vector<uint8_t>& s, int16_t dx, int16_t dy) {
    uint8_t b[4];
    velk::put_le16(b, static_cast<uint16_t>(dx));
    velk::put_le16(b + 2, static_cast<uint16_t>(dy));
    s.insert(s.end(), b, b + 4);
}

inline void real(std::vector<uint8_t>& s, float v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    s.insert(s.end(), b, b + 4);
}

}  // namespace contour_test
