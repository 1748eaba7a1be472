// Small routines of the raster programs and the site plan's raster
// commands: which raster program runs, screen tolerance, direction angles,
// input codes, the true-colour test and the 16 x 16 palette table.
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "raster/services.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"

namespace {

constexpr int16_t kTxtTrueColour = 9204;
// The edge is (420 - 100) / 20 = 16 cells long, which the index arithmetic in BER_INDE relies on.
constexpr int16_t kTableFirst = 100, kTableEnd = 420, kCell = 20;

// Compares all 8 characters without a terminator, so shorter names must be padded with blanks to
// 8.
bool program_is(const char* name) {
    char text[8] = {};
    PRGVER(text, 8, int16_t{2});
    return std::memcmp(text, name, 8) == 0;
}

}  // namespace

int16_t PROG_NUM() {
    if (program_is("PELTAR  ")) return 107;
    if (program_is("KORBIN  ")) return 108;
    if (program_is("MORVANT ")) return 125;
    return 0;
}

int16_t PROG_PLO() { return program_is("VELKPLOT") ? 1 : 0; }

// Must accept the same numbers that PROG_NUM returns.
int16_t PROG_AKT(const int16_t& number) { return number == 107 || number == 108 || number == 125 ? 1 : 0; }

void TOLERA(const int16_t& pixels, float& tolerance) {
    float x0 = 0, y0 = 0, xn = 0, yn = 0;
    PLOTRI(int16_t{0}, int16_t{0}, x0, y0);
    PLOTRI(pixels, pixels, xn, yn);
    // Only the vertical distance counts; the absolute value makes the result independent of the
    // direction of the y axis.
    tolerance = std::fabs(yn - y0);
}

float WINK_BER(const float& dx, const float& dy) {
    const double r = std::sqrt(double{dx} * dx + double{dy} * dy);
    // Also keeps the division below away from zero.
    if (r <= 1e-5) return 0.0f;
    // Rounding can put dx / r a hair outside [-1, 1].
    const double c = std::fmax(-1.0, std::fmin(1.0, dx / r));
    const double a = std::acos(c);
    // acos covers only 0 to pi, so the sign of dy selects the half plane: (0, -2) gives c = 0 and
    // a result of -pi/2, while (-1, 0) gives +pi.
    return static_cast<float>(dy < 0 ? -a : a);
}

int16_t STAF_GEW(const int16_t& code) {
    return code == 10000 || code == 10001 || code == 10010 || code == 2000 ? 1 : 0;
}

int16_t RB_TRUCO(const int16_t& mode, const int16_t& bits) {
    if (bits != 24) return 0;
    if (mode == 1) {
        MLD_ALLG(velk::msgbox::kKindError, velk::msgbox::kPosDefault, kTxtTrueColour, "", 0, int16_t{0}, int16_t{-1},
                 int16_t{0});
    }
    return 1;
}

void WAHL_FAR(const int16_t& prompt, float& x, float& y, int16_t& code, int16_t& kind) {
    CATEXT(prompt, int16_t{0});
    CADCUR(int16_t{0}, x, y, code, kind);
    CATEXR();
}

void DRAW_RAH() {
    GRFARB(int16_t{71});
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PLOTRI(kTableFirst, kTableFirst, x0, y0);
    PLOTRI(kTableEnd, kTableEnd, x1, y1);
    SPLOT(x0, y0, int16_t{0});
    SPLOT(x1, y0, int16_t{1});
    SPLOT(x1, y1, int16_t{1});
    SPLOT(x0, y1, int16_t{1});
    // Returns to the first corner to close the frame.
    SPLOT(x0, y0, int16_t{1});
}

int16_t BER_INDE(const float& x, const float& y, int16_t& index) {
    int16_t px = 0, py = 0;
    PLOTRA(x, y, px, py);
    // The end is exclusive: pixel 419 still falls in cell 15, while 420 would give 16 and spill
    // into the next row.
    if (px < kTableFirst || px >= kTableEnd || py < kTableFirst || py >= kTableEnd) return 1;
    // Cells count along x first: pixel (145, 210) is column 2, row 5, so index 2 + 16 * 5 = 82.
    index = static_cast<int16_t>((px - kTableFirst) / kCell + 16 * ((py - kTableFirst) / kCell));
    return 0;
}
