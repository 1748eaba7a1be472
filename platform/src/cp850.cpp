// Code page 850 tables of our own, and UTF-8 conversion.
#include "platform/cp850.h"

#include <array>

namespace plat {
namespace {

// Converts single characters and whole texts between code page 850 and UTF-8, with Unicode code
// points as the middle step, and raises code page 850 letters to upper case. Bytes below 0x80
// stand for themselves; a higher byte is an index into this table after 0x80 is taken off, and the
// way back searches the same table. The text routines are loops over the single-character ones,
// and nothing here keeps state between calls.
constexpr std::array<uint16_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Lower/upper pairs among the code page 850 letters above 127.
constexpr std::array<std::array<uint8_t, 2>, 28> kCasePairs = {{
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7}, {0x8D, 0xDE}, {0x91, 0x92},
    {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA}, {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5},
    {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9}, {0xA4, 0xA5}, {0xC6, 0xC7}, {0xE4, 0xE5}, {0xEC, 0xED},
}};

}  // namespace

// Code points below 0x800 take one or two bytes and the others three, enough for each entry of
// kHigh. For 0xE9 the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

uint32_t cp850_to_unicode(uint8_t c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

// A linear search, so 0xE9, found at index 2, gives 0x82. A code point the table lacks gives the
// caller's fallback.
uint8_t unicode_to_cp850(uint32_t cp, uint8_t fallback) {
    if (cp < 0x80) return static_cast<uint8_t>(cp);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return fallback;
}

std::string cp850_to_utf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size());
    // The cast to uint8_t comes first because a plain char may be signed, and a negative value
    // would miss the table.
    for (char ch : cp850) append_utf8(out, cp850_to_unicode(static_cast<uint8_t>(ch)));
    return out;
}

std::string utf8_to_cp850(std::string_view in, bool* ok) {
    std::string out;
    out.reserve(in.size());
    if (ok) *ok = true;
    size_t i = 0;
    while (i < in.size()) {
        const uint8_t b = static_cast<uint8_t>(in[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 4;
        }
        // A lead byte that fits no pattern leaves n at 0, and a sequence cut off by the end of the
        // text fails the length test before its bytes are read.
        bool valid = n > 0 && i + n <= in.size();
        for (size_t k = 1; valid && k < n; ++k) {
            const uint8_t c = static_cast<uint8_t>(in[i + k]);
            if ((c & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            if (ok) *ok = false;
            out += '?';
            ++i;
            continue;
        }
        // With 0 as the fallback, a result of 0 for a nonzero code point can only mean that it has
        // no code page 850 byte. Such a character costs one '?' for its whole sequence.
        const uint8_t c = unicode_to_cp850(cp, 0);
        if (c == 0 && cp != 0) {
            if (ok) *ok = false;
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
        i += n;
    }
    return out;
}

uint8_t cp850_upper(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c < 0x80) return c;
    // Only the first byte of a pair is compared, so capitals and signs without a pair come back
    // unchanged; 0x82 gives 0x90.
    for (const auto& p : kCasePairs)
        if (p[0] == c) return p[1];
    return c;
}

std::string cp850_upper_text(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(cp850_upper(static_cast<uint8_t>(c)));
    return u;
}

}  // namespace plat
