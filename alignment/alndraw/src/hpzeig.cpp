// Showing the coordinates of picked main points: every pick in the graphics
// is searched among the main points, marked with a cross and its easting
// and northing shown in a small mask of the input window, until another
// input than a point comes.
#include <cstdint>

#include "alndraw/alndraw.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/valueedit.h"

namespace alndraw {

constexpr int16_t kPointInput = 30000;

int16_t open_mask_here(int16_t text) { return MASKEL(uint16_t{0}, text, int16_t{0}, int16_t{0}, int32_t{0}); }

void coordinate_mask(int16_t text, double east, double north) {
    const int16_t decimals = PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3};
    const int16_t number = text != 0 ? text : int16_t{8097};
    SCLR();
    if (open_mask_here(number) != 0) {
        BEEP();
        return;
    }
    int16_t mode = 0, a1 = 0, a2 = 0;
    EDSET(mode, a1, a2);
    const auto width = static_cast<int16_t>(decimals + 9);
    int16_t exit_code = 0;
    double e = east, n = north;
    DEDIT(int16_t{1}, int16_t{-1}, int16_t{-1}, e, width, decimals, exit_code);
    DEDIT(int16_t{2}, int16_t{-1}, int16_t{-1}, n, width, decimals, exit_code);
    MASKER();
}

}  // namespace alndraw

using namespace alndraw;

int32_t AXHP_ZEIG(int16_t& code) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = code;
    request[4] = 31031;
    int16_t marker = 0;
    bool window = false;
    for (;;) {
        const int16_t input = CAE_EING(int16_t{0}, request);
        if (input != kPointInput) {
            code = input;
            break;
        }
        double e = 0, n = 0;
        LGR_MZKOOR(e, n);
        uint8_t found[52] = {};
        int16_t status = 10;
        AXHPSUCH(int16_t{0}, e, n, found, status);
        if (status != 0) {
            GCFEHL(int16_t{8098}, " ", 1, int16_t{0});
            continue;
        }
        const double north = velk::get_f64(found + 12), east = velk::get_f64(found + 20);
        const int16_t m = KON_KREUZ(marker, uint8_t{0}, east, north);
        if (m > 0) marker = m;
        if (!window) {
            // Without its own input window the mask would go over the
            // caller's window: end as left, the caller's window untouched.
            if (CEDFEN(int16_t{0}) < 0) {
                BEEP();
                code = 0;
                break;
            }
            window = true;
        }
        coordinate_mask(int16_t{8095}, east, north);
    }
    if (marker > 0) KON_LOSCH(int16_t{1}, marker);
    if (window) RWIND();
    if (code >= kPointInput) code = 0;
    return 0;
}
