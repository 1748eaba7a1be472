// Little-endian field readers and writers for file formats. Records are read
// and written field by field, never by casting a struct over file bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace velk {

inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t get_i16(const uint8_t* p) { return static_cast<int16_t>(get_le16(p)); }
inline int32_t get_i32(const uint8_t* p) { return static_cast<int32_t>(get_le32(p)); }
inline uint64_t get_le64(const uint8_t* p) {
    return static_cast<uint64_t>(get_le32(p)) | (static_cast<uint64_t>(get_le32(p + 4)) << 32);
}
inline float get_f32(const uint8_t* p) {
    const uint32_t u = get_le32(p);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
inline double get_f64(const uint8_t* p) {
    const uint64_t u = get_le64(p);
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Written byte by byte so that the compiler makes one store of it.
inline void put_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void put_le64(uint8_t* p, uint64_t v) {
    put_le32(p, static_cast<uint32_t>(v));
    put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void put_f32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    put_le32(p, u);
}
inline void put_f64(uint8_t* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    put_le64(p, u);
}

}  // namespace velk
