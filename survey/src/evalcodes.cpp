// Evaluation codes: fixed tables, no state.
#include "survey/evalcodes.h"

namespace {

struct Pair {
    int16_t old_code, current;
};
// Several old codes share a current one (200, 400 and 500 all give 2011), so the table cannot be
// read backwards. The special code still separates them: 1000, 1070 and 1015.
constexpr Pair kCurrent[] = {
    {200, 2011}, {205, 2001}, {206, 2010}, {210, 2111}, {215, 2101}, {216, 2110}, {220, 2211}, {225, 2201}, {226, 2210},
    {300, 3011}, {301, 3055}, {305, 3001}, {310, 3111}, {311, 3155}, {315, 3101}, {320, 3211}, {321, 3255}, {325, 3201},
    {400, 2011}, {410, 2111}, {420, 2211}, {500, 2011}, {510, 2111}, {520, 2211}, {600, 2010}, {610, 2110}, {620, 2210},
    {700, 5000}, {710, 5100}, {720, 5200}, {800, 7000}, {810, 7100}, {820, 7200},
};

// The special codes of the old codes that have one; every other gives 1000.
constexpr Pair kSpecial[] = {
    {400, 1070}, {410, 1070}, {420, 1070}, {500, 1015}, {510, 1015}, {520, 1015}, {600, 1016}, {610, 1016}, {620, 1016},
};

}  // namespace

// Only old codes are found; a code that is already current, such as 2011, gives -1.
int16_t AWS_WANDL(const int16_t& old_code) {
    for (const Pair& p : kCurrent)
        if (p.old_code == old_code) return p.current;
    return -1;
}

int16_t AWS_SWANDL(const int16_t& old_code) {
    for (const Pair& p : kSpecial)
        if (p.old_code == old_code) return p.current;
    return 1000;
}

// Takes a four-digit code apart. For 2110, positions 1 and 2 give 2 and 1, position 3 gives the
// last two digits together (10), and 5 and 6 give them singly (1 and 0). Position 4 gives -1.
int16_t AWS_STELL(const int16_t& position, const int16_t& code) {
    switch (position) {
        case 1: return static_cast<int16_t>(code / 1000);
        case 2: return static_cast<int16_t>((code % 1000) / 100);
        case 3: return static_cast<int16_t>(code % 100);
        case 5: return static_cast<int16_t>((code % 100) / 10);
        case 6: return static_cast<int16_t>(code % 10);
        default: return -1;
    }
}

int16_t AWS_THE_PKT(const int16_t& code) { return code == 3055 || code == 3155 || code == 3255 ? 1 : 0; }
