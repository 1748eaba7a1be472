// Damaged copies of a sound file for the readers' fuzz tests: flipped
// bytes, fields set to 0 / -1 / huge, cuts and extensions. Driven by a
// seeded generator so every machine runs the same cases.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace file_damage {

// One damaged copy of `s`. Field changes hit the first `head` bytes more
// often, where the sizes, counts and offsets of most formats sit.
inline std::string damage(std::string s, std::mt19937& rng, size_t head = 512) {
    const auto at = [&](size_t width) -> size_t {
        if (s.size() < width) return SIZE_MAX;
        const size_t span = rng() % 3 ? std::min(s.size(), head) : s.size();
        const size_t limit = span >= width ? span - width + 1 : 1;
        return rng() % limit;
    };
    const auto put = [&](size_t p, uint32_t v, size_t width) {
        for (size_t i = 0; i < width && p + i < s.size(); ++i) s[p + i] = static_cast<char>(v >> (8 * i));
    };
    static const uint32_t kValues[] = {0,       0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FFFu,
                                       0x8000u, 0xFFFFu,     1,           2,           0x10000u};
    const int rounds = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < rounds; ++k) {
        switch (rng() % 7) {
            case 0:  // cut
                s.resize(rng() % (s.size() + 1));
                return s;
            case 1:  // extended with zeros or garbage
                s.append(1 + rng() % 5000, rng() % 2 ? '\0' : static_cast<char>(rng()));
                break;
            case 2:  // random bytes
                for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n && !s.empty(); ++i)
                    s[rng() % s.size()] = static_cast<char>(rng());
                break;
            case 3:  // single bit flips
                for (int i = 0, n = 1 + static_cast<int>(rng() % 6); i < n && !s.empty(); ++i)
                    s[rng() % s.size()] ^= static_cast<char>(1u << (rng() % 8));
                break;
            case 4: {  // a 16-bit field set to a boundary value
                const size_t p = at(2);
                if (p != SIZE_MAX) put(p & ~size_t{1}, kValues[rng() % std::size(kValues)], 2);
                break;
            }
            case 5: {  // a 32-bit field set to a boundary value
                const size_t p = at(4);
                if (p != SIZE_MAX) put(p & ~size_t{1}, kValues[rng() % std::size(kValues)], 4);
                break;
            }
            default: {  // a 16- or 32-bit field set to a random value
                const size_t w = rng() % 2 ? 2 : 4;
                const size_t p = at(w);
                if (p != SIZE_MAX) put(p, static_cast<uint32_t>(rng()), w);
            }
        }
    }
    return s;
}

// Where two byte strings first differ ("" when they are equal), for short
// failure messages on files of many kilobytes.
inline std::string difference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
           std::to_string(b.size());
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace file_damage
