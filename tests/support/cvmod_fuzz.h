// Damaged 7.0 files for the converter modules' fuzz tests: one damage of a
// sound file per round, and the folder's files as bytes, so a test can
// check that a failed convert and its roll-back leave the old files exactly
// as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "velk/le.h"

namespace cvmod_fuzz {

using Bytes = std::vector<uint8_t>;
using Files = std::map<std::string, Bytes>;

// Cut, random bytes, a 16- or 32-bit word set to 0, -1, huge or random
// (mostly in the first `head` bytes, where sizes and counts are), or bytes
// appended.
// The values a damaged word mostly takes.
inline constexpr uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FFFu, 0x8000u, 0xFFFFu, 1u};

// `append` bounds the bytes added; `words` replaces the usual values.
inline Bytes mutate(Bytes b, std::mt19937& rng, size_t head = 256, size_t append = 700,
                    std::span<const uint32_t> words = kWords) {
    switch (rng() % 5) {
        case 0: b.resize(rng() % (b.size() + 1)); break;
        case 1:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n && !b.empty(); ++k)
                b[rng() % b.size()] = static_cast<uint8_t>(rng());
            break;
        case 2:
        case 3:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n && b.size() >= 4; ++k) {
                const size_t span = rng() % 2 ? std::min<size_t>(b.size() - 3, head) : b.size() - 3;
                const size_t at = rng() % span;
                const uint32_t v = rng() % 3 ? words[rng() % words.size()] : static_cast<uint32_t>(rng());
                if (rng() % 2)
                    velk::put_le32(b.data() + at, v);
                else
                    velk::put_le16(b.data() + at, static_cast<uint16_t>(v));
            }
            break;
        default:
            for (size_t k = 0, n = rng() % append; k < n; ++k) b.push_back(static_cast<uint8_t>(rng()));
    }
    return b;
}

// A text file's damage: characters changed, lines cut or doubled, the end cut.
inline Bytes mutate_text(Bytes b, std::mt19937& rng) {
    static const char kChars[] = "=,;'\" .-0123456789ABCDEFSLTXYZ\r\n\x1a\xff";
    switch (rng() % 4) {
        case 0: b.resize(rng() % (b.size() + 1)); break;
        case 1:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 10); k < n && !b.empty(); ++k)
                b[rng() % b.size()] = static_cast<uint8_t>(kChars[rng() % (sizeof kChars - 1)]);
            break;
        case 2: b.insert(b.begin() + static_cast<long>(rng() % (b.size() + 1)), rng() % 3000, 'W'); break;
        default:
            for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n && !b.empty(); ++k)
                b.insert(b.begin() + static_cast<long>(rng() % b.size()),
                         static_cast<uint8_t>(kChars[rng() % (sizeof kChars - 1)]));
    }
    return b;
}

inline Bytes slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Every file of the folder (not below it) by name.
inline Files files_of(const std::filesystem::path& folder) {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path());
    return out;
}

// Empties the folder and writes the files into it.
inline void lay_out(const std::filesystem::path& folder, const Files& files) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(e.path());
    for (const auto& [name, bytes] : files) spit(folder / name, bytes);
}

// The names of the old files that are missing or changed in the folder.
inline std::vector<std::string> changed(const std::filesystem::path& folder, const Files& old) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : old) {
        std::error_code ec;
        if (!std::filesystem::exists(folder / name, ec) || slurp(folder / name) != bytes) out.push_back(name);
    }
    return out;
}

}  // namespace cvmod_fuzz
