// The two turnout record layouts, decoded into named fields and encoded
// back field by field (the bytes between the fields stay as they were).
#pragma once

#include <cstdint>

namespace weiche {

constexpr int kPweiSize = 168;
constexpr int kBweiSize = 100;

// A project turnout (PWEI).
struct Pwei {
    char wenr[6];
    int16_t weanrs, weanrz, wetyp;
    char wesfo[2];
    double werw, wehw, weras, weraz, werase;
    float wesua;
    double wetawi;
    float wed, weneil, weneir, webla, wetla, wes, wengrf, wev, wegrs, wegri, wegra, weabst;
    int16_t weutyp, wenrb;
    float weulaa, weulae, wenei2;
    double weraz2;
    float wegza, wedwa;
    double wetwa;
    int16_t weflag, wezflag;
    float wec;
    int16_t marker_main, marker_branch;
};

// A library turnout (BWEI).
struct Bwei {
    int16_t wbtyp;
    char wbsfo[2];
    double wbraz;
    float wbngrf, wbneil, wbneir, wbd, wbbla, wbtla, wbs, wbgrs, wbgri, wbgra;
    int16_t wbnrb;
    float wbulaa, wbulae, wbnei2;
    double wbraz2;
    float wbc;
};

Pwei decode_pwei(const void* bytes);
void encode_pwei(const Pwei& r, void* bytes);
Bwei decode_bwei(const void* bytes);
void encode_bwei(const Bwei& r, void* bytes);

// The default records: all zero, texts blank, no transition type.
Pwei default_pwei();
Bwei default_bwei();

inline bool bit(int16_t word, int n) { return (word >> n) & 1; }
inline bool blank_number(const Pwei& r) {
    for (char c : r.wenr)
        if (c != ' ' && c != '\0') return false;
    return true;
}

}  // namespace weiche
