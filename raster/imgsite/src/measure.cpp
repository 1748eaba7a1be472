// The interactive displays of the raster programs: the site-plan
// coordinates of picked points, and the distance between two points.
#include <cmath>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "raster/services.h"
#include "screen/textout.h"
#include "sitelib/redraw.h"
#include "velk/help.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/valueedit.h"

namespace imgsite {
namespace {

constexpr int16_t kHelpCoordinates = 32119, kHelpDistance = 32120;
constexpr int16_t kMaskCoordinates = 9262, kMaskDistance = 9265;
constexpr int16_t kTxtAnyPosition = 9263, kTxtFirstPoint = 9266, kTxtSecondPoint = 9267;
// The mark of a picked point: construction symbol 11 of the symbol
// library, 16 pixels wide as the construction crosses.
constexpr int16_t kSymbol = 11, kRubberColour = 6;
constexpr int8_t kSymbolSize = 16;
constexpr int16_t kSection = 10000, kRedraw = 10001, kDrawingMenu = 10010;

void show_values(int16_t text, double* values, int n) {
    SCLR();
    if (MASKEL(uint16_t{0}, text, int16_t{0}, int16_t{0}, int32_t{0}) != 0) return;
    int16_t mode = 0, a1 = 0, a2 = 0, exit_code = 0;
    EDSET(mode, a1, a2);
    for (int i = 0; i < n; ++i)
        DEDIT(static_cast<int16_t>(i + 1), int16_t{-1}, int16_t{-1}, values[i], int16_t{12}, int16_t{3}, exit_code);
    MASKER();
}

// The read-out follows the crosshair while a point is asked for.
void follow(float&, float&) { WERT_ANZ(); }

// The rubber line from the first point of a distance, with the read-out.
float g_from[2] = {0, 0};
void follow_line(float& x, float& y) {
    SPLOT(g_from[0], g_from[1], int16_t{0});
    SPLOT(x, y, int16_t{1});
    WERT_ANZ();
}

// A point in site-plan coordinates, or false with the menu code.
bool point(int16_t prompt, bool follow_crosshair, double& e, double& n, int16_t& code) {
    CATEXT(prompt, int16_t{0});
    if (follow_crosshair) CRZIEH(int16_t{0}, RubberRoutine{follow});
    float x = 0, y = 0;
    int16_t kind = 0;
    code = 0;
    CADCUR(int16_t{0}, x, y, code, kind);
    if (follow_crosshair) CEZIEH();
    CATEXR();
    if (kind != 0) return false;
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    e = x + rx;
    n = y + ry;
    // Only a mark: the values are shown whether or not it could be added.
    (void)KON_SYMBOL(int16_t{0}, kSymbol, kSymbolSize, uint8_t{0}, e, n, 1.f, 0.f, 0.f, 0.f);
    return true;
}

// Runs `body` on a construction group of its own, then removes the group,
// the mask and the read-out.
template <typename Body>
void with_group(int16_t help, Body body) {
    const int16_t previous_help = IHILFE(help);
    const int16_t group = KON_FRGRNR();
    const int16_t previous = KON_GRUPP(group);
    int16_t own1 = 0, own2 = 0;
    KON_FARBEN(int16_t{0}, own1, own2);
    int16_t c1 = 6, c2 = 49;
    KON_FARBEN(int16_t{1}, c1, c2);
    body();
    KON_LOSCH(int16_t{2}, group);
    KON_GRUPP(previous);
    KON_FARBEN(int16_t{1}, own1, own2);
    SCLR();
    CZEIGL();
    IHILFE(previous_help);
}

}  // namespace
}  // namespace imgsite

using namespace imgsite;

void ZEIG_BK(int16_t& code, int16_t& state) {
    with_group(kHelpCoordinates, [&] {
        double v[2] = {};
        while (point(kTxtAnyPosition, true, v[0], v[1], code)) show_values(kMaskCoordinates, v, 2);
    });
    state = 1;
}

void ZEIG_BA(int16_t& code, int16_t& state) {
    with_group(kHelpDistance, [&] {
        double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
        while (point(kTxtFirstPoint, true, e1, n1, code)) {
            double rx = 0, ry = 0;
            LAG_XYNULL(int16_t{1}, rx, ry);
            g_from[0] = static_cast<float>(e1 - rx);
            g_from[1] = static_cast<float>(n1 - ry);
            bool second = false;
            for (;;) {
                CRZIEH(kRubberColour, RubberRoutine{follow_line});
                second = point(kTxtSecondPoint, false, e2, n2, code);
                CEZIEH();
                if (second) break;
                if (code == kSection) {
                    CADAUS();
                } else if (code == kRedraw) {
                    CAD_ALL();
                } else if (code == kDrawingMenu) {
                    int16_t status = 0;
                    ZEI_MEN(int16_t{0}, status);
                } else {
                    break;
                }
            }
            if (!second) break;
            const double dx = e2 - e1, dy = n2 - n1;
            double v[3] = {std::sqrt(dx * dx + dy * dy), std::fabs(dx), std::fabs(dy)};
            show_values(kMaskDistance, v, 3);
        }
    });
    state = 1;
}
