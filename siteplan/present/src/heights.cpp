// Height from the triangle mesh of the active layer. The heights come from
// the optional triangle module through the store's guarded calls, which
// beep when the module is missing.
#include "sitelib/heights.h"

#include <cstring>

#include "alnbase/kondis.h"
#include "cad/menus.h"
#include "mesh/tables.h"
#include "ptbase/pdb.h"
#include "screen/textout.h"
#include "sitelib/dispatch.h"
#include "sitelib/files.h"
#include "sitelib/redraw.h"
#include "sitelib/session.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "sitelib/pointsearch.h"
#include "velk/ptv.h"

namespace {

constexpr int16_t kTriangles = 9;
constexpr int16_t kTxtPrompt = 2757, kTxtNoTriangles = 2778, kTxtResult = 2779, kTxtResultFine = 2780;
constexpr int16_t kConstructionColour = 7;
// The mark of the position, in pixels: a size of 0 would make it an
// invisible point.
constexpr int8_t kMarkSize = 20;

// The site plan's point choice: a point or a free crosshair position, with
// the point menu. The preset code 0 comes back when one was chosen.
sitelib::Pick point_choice(int16_t prompt) {
    sitelib::Pick p;
    const int16_t flags = 0x0008;
    PKTSUXY(flags, prompt, p.point, p.code, p.easting, p.northing);
    return p;
}

sitelib::PointPicker& picker() {
    static sitelib::PointPicker p = point_choice;
    return p;
}

int32_t triangle_count() {
    int16_t layer = 0;
    const uint8_t any = 0;
    const int16_t handle = MDVERW(int16_t{2}, kTriangles, layer, any);
    return handle > 0 ? LDR_D_ANZ(handle) : 0;
}

bool triangles_shown() {
    int16_t state = 0, status = 0;
    uint8_t flags[2] = {};
    LPD_STA(int16_t{0}, kTriangles, state, flags, status);
    return state != 0;
}

void mark(int16_t mode, int32_t triangle) {
    int16_t m = mode;
    int32_t t = triangle;
    DRE_MDREI_CALL(m, t);
}

// Without a point (a free position) the code is left blank, as the number.
void show_result(const char* number, double e, double n, double height, bool point, int16_t code, double planar,
                 double curved) {
    PTV_EIN(PRFLAG(int16_t{2}) != 0 ? kTxtResultFine : kTxtResult);
    PTVTXT(number, 16, int16_t{16});
    PTVR8(e);
    PTVR8(n);
    PTVR8(height);
    if (point)
        PTVI2(code);
    else
        PTVTXT("     ", 5, int16_t{5});
    PTVR8(planar);
    PTVR8(curved);
    PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
    PTV_TEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{-1});
}

}  // namespace

namespace sitelib {
void set_point_picker(PointPicker p) { picker() = p != nullptr ? p : point_choice; }
}  // namespace sitelib

void HOE_ZEI(int16_t& code) {
    int16_t colour1 = 0, colour2 = 0;
    KON_FARBEN(int16_t{0}, colour1, colour2);
    const int16_t group = KON_FRGRNR();
    const int16_t saved_group = KON_GRUPP(group);
    int16_t c1 = kConstructionColour, c2 = kConstructionColour;
    KON_FARBEN(int16_t{1}, c1, c2);
    const auto restore = [&] {
        KON_LOSCH(int16_t{2}, group);
        KON_GRUPP(saved_group);
        KON_FARBEN(int16_t{1}, colour1, colour2);
    };

    if (triangle_count() <= 0) {
        MLD_ALLG(int16_t{0}, int16_t{0}, kTxtNoTriangles, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        restore();
        code = 0;
        return;
    }
    int16_t cross = 0;  // the construction point of the last result
    int32_t marked = 0;
    for (;;) {
        const sitelib::Pick pick = picker()(kTxtPrompt);
        if (pick.code >= 10000 && pick.code <= 10299) {
            int16_t c = pick.code;
            ALLGPRO(c);
            continue;
        }
        if (pick.code != 0) {
            code = pick.code;
            break;
        }
        char number[16];
        std::memset(number, ' ', sizeof number);
        double e = pick.easting, n = pick.northing, point_height = 0;
        int16_t point_code = 0;
        bool point_read = false;
        if (pick.point > 0) {
            int32_t index = pick.point;
            int16_t attributes[14] = {}, status = 0;
            char remark[12];
            double pe = 0, pn = 0;
            PKTRDI(int16_t{4}, index, number, 16, pe, pn, point_height, attributes, remark, 12, status);
            if (status == 0) {
                point_read = true;
                PDB_PKOD(int16_t{1}, pick.point, int16_t{0}, point_code);
            } else {
                std::memset(number, ' ', sizeof number);
                point_height = 0;
            }
        }
        int16_t mode = 0;
        double planar = 0, curved = 0;
        int32_t triangle = 0;
        // The guarded call beeps itself when the module is missing: one beep.
        const int32_t beeps = screen::beep_count();
        bool found = DRE_DRHO_CALL(mode, e, n, planar, triangle) == 0 && triangle > 0;
        if (found) {
            mode = 1;
            int32_t same = triangle;
            found = DRE_DRHO_CALL(mode, e, n, curved, same) == 0;
        }
        if (!found) {
            if (screen::beep_count() == beeps) BEEP();
            continue;
        }
        if (cross > 0) KON_LOSCH(int16_t{1}, cross);
        const int16_t kind = pick.point > 0 ? int16_t{1} : int16_t{3};
        cross = KON_PUNKT(int16_t{0}, kind, kMarkSize, uint8_t{0}, e, n);
        // The display bit as it stands now: the drawing menu may have
        // switched it, and a plan redrawn without triangles holds no mark.
        if (triangles_shown()) {
            if (marked > 0) mark(int16_t{0}, marked);
            marked = triangle;
            mark(int16_t{1}, marked);
        } else {
            marked = 0;
        }
        show_result(number, e, n, point_height, point_read, point_code, planar, curved);
    }
    if (marked > 0 && triangles_shown()) mark(int16_t{0}, marked);
    restore();
    CEDCLR();
}
