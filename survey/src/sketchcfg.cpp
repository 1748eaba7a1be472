// Sketch configuration (the two word arrays from program texts or a
// configuration record), line records and symbol slots filled from it, and
// the zoom to a sketch set.
#include <algorithm>
#include <cstring>

#include "cad/cad.h"
#include "survey/sketches.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

using survey::sketch::kLine;
using survey::sketch::kSlot;

// The record holds array1 as 17 words from byte 0 and array2 as 10 words from byte 64.
constexpr int kRecord = 128, kArray2At = 64;
constexpr int16_t kArray1Bytes = 34, kArray2Bytes = 20;

// Word w (from 1) of an array.
int16_t word(const int16_t* a, int w) { return a[w - 1]; }

// Values out of range stick at the limit instead of wrapping: 40000 is stored as 32767, not as a
// negative number.
void put16(uint8_t* p, int32_t v) {
    velk::put_le16(p, static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX))));
}

void put_r8(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

}  // namespace

int16_t VZU_CFG_PTX(const int16_t& text1, const int16_t& text2, int16_t* array1, int16_t* array2) {
    uint8_t buf[kArray1Bytes];
    int16_t length = 0;
    PTLESB(text1, buf, length, kArray1Bytes);
    if (length != kArray1Bytes) return -2;
    // array1 is filled before the second text is read, so after -1 it already holds the new words
    // while array2 is untouched; after -2 both are untouched.
    std::memcpy(array1, buf, kArray1Bytes);
    PTLESB(text2, buf, length, kArray2Bytes);
    if (length != kArray2Bytes) return -1;
    std::memcpy(array2, buf, kArray2Bytes);
    return 0;
}

int16_t VZU_CFG_CNF(const int16_t& mode, const int16_t& record, int16_t* array1, int16_t* array2) {
    uint8_t r[kRecord] = {};
    if (mode == 1 || mode == 2) {
        const int16_t n = CNF_LES(mode, record, velk::to_addr(r), int16_t{kRecord});
        if (n > 0) {
            std::memcpy(array1, r, kArray1Bytes);
            std::memcpy(array2, r + kArray2At, kArray2Bytes);
        }
        return n;
    }
    // A negative mode writes to the place its positive counterpart reads from. Bytes outside the
    // two arrays go out as zeros because r starts cleared.
    if (mode == -1 || mode == -2) {
        std::memcpy(r, array1, kArray1Bytes);
        std::memcpy(r + kArray2At, array2, kArray2Bytes);
        return CNF_SHR(static_cast<int16_t>(-mode), record, velk::to_addr(r), int16_t{kRecord});
    }
    return -1;
}

void VZU_LIN_DO(const int16_t& mode, const double* eastings, const double* northings, const int16_t* styles,
                const int16_t* lengths, const int16_t* array1, const int16_t* array2, void* line) {
    auto* l = static_cast<uint8_t*>(line);
    std::memset(l + 2, 0, kLine - 2);  // the drawn bits stay as they are
    // The low bits ask for both end pieces; 0x8000 keeps the line out of the search. The override
    // colour at 54 and the category word at 56 stay zero from the memset.
    velk::put_le16(l + 2, static_cast<uint16_t>(mode == 1 ? 0x8003 : 0x0003));
    put_r8(l + 4, eastings[0]);
    put_r8(l + 12, northings[0]);
    put_r8(l + 20, eastings[1]);
    put_r8(l + 28, northings[1]);
    put16(l + 36, styles[0]);
    put16(l + 38, styles[1]);
    put16(l + 40, word(array1, 3));
    put16(l + 42, word(array1, 4));
    put16(l + 44, lengths[0]);
    put16(l + 46, lengths[1]);
    put16(l + 48, word(array2, 3));
    put16(l + 50, word(array2, 4));
    put16(l + 52, word(array1, 9));
}

void VZU_SYM_DO(const int16_t& end, const int16_t& kind, const int16_t& number, const int16_t* array1,
                const int16_t* array2, void* slot) {
    if (end != 1 && end != 2) return;
    auto* s = static_cast<uint8_t*>(slot);
    const uint16_t state = velk::get_le16(s);
    std::memset(s, 0, kSlot);
    velk::put_le16(s, state);
    // Bit 0 asks for the figure, and 0x10 puts the symbol at the second end. The bit for the text
    // is not set here.
    uint16_t bits = end == 1 ? 1 : 17;
    const int32_t offset = word(array1, end == 1 ? 5 : 6);
    int32_t at = offset, code = 0, size = 0, angle = 30;
    const int16_t j = std::max<int16_t>(number, 0);
    if (j == 0) {
        // Number 0 is the symbol at the middle of the line: its figure bit is cleared, and its
        // text runs along the line.
        bits = static_cast<uint16_t>((bits & ~1u) | (1u << 8) | (1u << 9) | (1u << 14));
        at = word(array1, 9);
        code = 30;
        size = 4;
    } else if (j == 1) {
        bits = static_cast<uint16_t>(bits | (1u << 13));
        code = word(array1, end == 1 ? 1 : 2);
        at = 0;
        size = word(array1, 11);
    } else if (j == 2) {
        code = word(array1, 14);
        size = word(array1, 13);
        angle = word(array1, 16);
    } else {
        // Symbols from number 3 on follow at even steps: with offset 6, word 7 = 10 and word 8 =
        // 12, number 5 lands at 6 + 10 + 2 * 12 = 40 pixels.
        at = offset + word(array1, 7) + (j - 3) * int32_t{word(array1, 8)};
        code = 2;
        size = word(array1, 12);
    }
    int32_t colour = word(array2, end == 1 ? 1 : 2);
    static constexpr int kColourWord[6] = {7, 8, 9, 10, 6, 5};
    // Kinds 1 to 6 have their own colour words, which are not in order; other kinds keep the
    // colour of their end.
    if (kind >= 1 && kind <= 6) colour = word(array2, kColourWord[kind - 1]);
    velk::put_le16(s + 2, bits);
    put_r8(s + 4, 0.0);
    put16(s + 12, code);
    put16(s + 14, at);
    put16(s + 16, size);
    put16(s + 18, colour);
    put16(s + 20, angle);
    s[22] = '\0';
    std::memset(s + 23, ' ', 19);
    put16(s + 44, word(array1, 10));
}

int16_t VZU_ZOOMS(const int16_t& mode, const int16_t& set) {
    if (mode != 0) return -99;
    // The box starts inside out so that the first point replaces all four limits.
    double e0 = 1.0e10, n0 = 1.0e10, e1 = -1.0e10, n1 = -1.0e10;
    bool any = false;
    uint8_t l[kLine];
    for (int32_t element = VZS_LI4_NXT(set, int32_t{0}); element > 0; element = VZS_LI4_NXT(set, element)) {
        if (VZS_LI4_GET(set, element, l) != 0) continue;
        for (int at : {4, 20}) {
            double e = 0, n = 0;
            std::memcpy(&e, l + at, 8);
            std::memcpy(&n, l + at + 8, 8);
            e0 = std::min(e0, e);
            e1 = std::max(e1, e);
            n0 = std::min(n0, n);
            n1 = std::max(n1, n);
            any = true;
        }
    }
    // A set without elements has no box: the view is not set, and stays
    // as it is.
    if (!any) return -99;
    const double ce = (e0 + e1) / 2.0, cn = (n0 + n1) / 2.0;
    // Half sizes with a margin: eastings from 100 to 200 give 60, so the view runs from 90 to 210.
    const double he = (e1 - e0) * 1.2 / 2.0, hn = (n1 - n0) * 1.1 / 2.0;
    double x0 = 0.0, y0 = 0.0;
    LAG_XYNULL(int16_t{1}, x0, y0);
    // The origin comes off in double before the cast, because a float near 3500000 has steps of
    // 0.25.
    const float x1 = static_cast<float>(ce - he - x0), y1 = static_cast<float>(cn - hn - y0);
    const float x2 = static_cast<float>(ce + he - x0), y2 = static_cast<float>(cn + hn - y0);
    return CADADEF(int16_t{7}, x1, y1, x2, y2) < 0 ? int16_t{-99} : int16_t{0};
}
