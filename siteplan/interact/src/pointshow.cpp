// Points shown one after the other in the point information window, and
// the data line of picked points.
#include <cstring>
#include <string>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "ptbase/pdb.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "screen/window.h"
#include "screen/keyfield.h"
#include "show_internal.h"
#include "sitelib/dispatch.h"
#include "sitelib/marks.h"
#include "sitelib/pointinfo.h"
#include "sitelib/pointsearch.h"
#include "sitelib/pointshow.h"

namespace sitelib::interact {
namespace {

// Lets the user pick points in a loop and shows the data of each, either in an information window
// that stays open from one pick to the next or in a data line; a mask of point counts stands apart
// from this. Each pass hands the pick routine an index and a menu code: a positive index is a
// point to show, otherwise the menu code decides whether the loop goes on or returns that code to
// its caller.
constexpr int16_t kAnyPoint = 2757, kMarkedPoint = 2756, kPickPoint = 2610;
constexpr int16_t kOpen = 0x10;

void delete_element(int16_t& element) {
    // Setting the number to 0 makes a second call harmless, as when PUNKTZL has already removed
    // the marker on menu 0 and reaches its end.
    if (element > 0) KON_LOSCH(int16_t{1}, element);
    element = 0;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

void PUNKTZL(const int16_t& mode, int16_t& menu) {
    const Frame frame;
    // Modes 1 and 11 offer marked points only; modes above 10 leave after one point.
    const bool marked = mode == 1 || mode == 11;
    const int16_t prompt = marked ? kMarkedPoint : kAnyPoint;
    int16_t info_mode = mode > 10 ? int16_t{0x51} : int16_t{0x11};
    const int16_t entry = menu;
    int32_t last = 0;
    int16_t marker = 0;
    bool open = false;
    char number[16];
    for (int guard = 0; guard < 1000000; ++guard) {
        // A menu code that still equals the entry value after the pick means that no menu input
        // was made, so it must be reset on each pass.
        menu = entry;
        int32_t index = 0;
        PKTSUX(marked ? int16_t{1} : int16_t{0}, prompt, index, menu);
        if (menu == -1) continue;
        if (menu == entry && index > 0) {
            if (open && index == last) continue;
            std::memset(number, ' ', sizeof number);
            bool hidden = false;
            if (open) {
                // The query gets a copy, so last and index keep their values for the calls that
                // follow. The new point is asked about only if the last one did not already answer
                // 1.
                int32_t r = last;
                hidden = LP_PKTINF32(int16_t{0x100}, int32_t{0}, r, number, 16) == 1;
                r = index;
                hidden = hidden || LP_PKTINF32(int16_t{0x100}, int32_t{0}, r, number, 16) == 1;
            }
            double x = 0, y = 0;
            int16_t status = 0;
            PKTKOA(int16_t{0}, index, x, y, status);
            if (hidden) BFENVST(int16_t{5});
            // The marker's own number goes in and comes back, so one marker serves all picks and
            // one deletion at the end is enough.
            marker = KON_PUNKT(marker, int16_t{3}, int8_t{20}, uint8_t{0}, x, y);
            if (hidden) BFENVST(int16_t{4});
            int32_t r = index;
            const bool opening = (info_mode & kOpen) != 0;
            // -2: no window could be opened; the next point tries again.
            const int32_t shown = LP_PKTINF32(info_mode, int32_t{0}, r, number, 16);
            last = index;
            if (opening && shown != -2) {
                open = true;
                // The guard only closes the info window with its frame; without it the end closes it.
                (void)LP_IFEN_NEU(int16_t{0}, int16_t{0}, int16_t{0});
                // With the open bit gone, 0x11 becomes 0x01 and later picks go to the window
                // already there.
                info_mode = static_cast<int16_t>(info_mode & ~kOpen);
            }
            if (mode > 10) break;
            continue;
        }
        if (menu >= 10000 && menu <= 10299) {
            ALLGPRO32(menu);
            continue;
        }
        // Menu 0 closes only the window. The open bit is set again and last is forgotten, so the
        // next pick, even of the same point, opens a new one.
        if (menu == 0) {
            if (open) {
                int32_t r = last;
                LP_PKTINF32(int16_t{0x20}, int32_t{0}, r, number, 16);
                open = false;
            }
            info_mode = static_cast<int16_t>(info_mode | kOpen);
            delete_element(marker);
            last = 0;
            continue;
        }
        break;
    }
    if (open) {
        int32_t r = last;
        LP_PKTINF32(int16_t{0x20}, int32_t{0}, r, number, 16);
    }
    delete_element(marker);
}

void PKTDAZ(const int16_t&, const int32_t& point) {
    const int16_t one_line = 2;
    PKT_DAZ(one_line, point);
}

void PUNKTZ(int16_t& menu) {
    for (int guard = 0; guard < 1000000; ++guard) {
        int32_t index = 0;
        int16_t kind = 0;
        PKTSU(int16_t{10}, kPickPoint, index, menu, kind);
        PKTDAZ(int16_t{0}, index);
        // Only a menu input ends the show; a click while no points are
        // drawn has beeped and the pick waits again.
        if (index == 0 && kind != 0) return;
    }
}

void PKT_ANZ(int16_t& menu) {
    const int16_t entry = menu;
    for (int guard = 0; guard < 1000000; ++guard) {
        int32_t index = 0;
        int16_t kind = 0;
        menu = entry;
        PKTSU(int16_t{10}, kPickPoint, index, menu, kind);
        // Only a point or code 10001 keeps this loop going; any other result passes index 0 to the
        // data line and leaves its code in menu.
        if (index > 0) {
            PKT_DAZ(int16_t{1}, index);
            continue;
        }
        if (menu == 10001) {
            CADAUS();
            menu = entry;
            continue;
        }
        PKT_DAZ(int16_t{1}, int32_t{0});
        return;
    }
}

void PTMSAZ(const int16_t&, int16_t& mode) {
    int32_t all = PKTINF(int16_t{1});
    if (all < 0) all = 0;
    int16_t status = 0;
    int32_t marked = ANZMRKP(status);
    if (mode == 0) {
        const int16_t mask = MSK_NEU(uint16_t{7}, int16_t{2776}, int16_t{1000}, int16_t{1000}, int32_t{0});
        if (mask > 0) {
            char project[9] = {};
            PRGVER(project, 8, int16_t{4});
            // With 120 points, 30 of them marked, the mask shows 120, 30 and 90.
            int32_t unmarked = all - marked;
            const int16_t zero = 0;
            const int16_t fields[] = {EDT_TEXT(zero, int16_t{8}, zero, zero, velk::to_addr(project), int16_t{8}, zero),
                                      EDT_INT(zero, int16_t{9}, zero, velk::to_addr(&all), int16_t{4}, zero),
                                      EDT_INT(zero, int16_t{9}, zero, velk::to_addr(&marked), int16_t{4}, zero),
                                      EDT_INT(zero, int16_t{9}, zero, velk::to_addr(&unmarked), int16_t{4}, zero)};
            for (int16_t i = 0; i < 4; ++i)
                if (fields[i] > 0) MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 1), mask);
            int16_t rows = 0, columns = 0;
            MSK_BLOCK(int16_t{2776}, rows, columns);
            TASTVERT(static_cast<int16_t>(rows - 1), int16_t{0}, columns, int16_t{2777}, int16_t{15});
            int16_t key = 0;
            mode = MSK_BEARB(int16_t{0}, mask, key);
            // The fields hold addresses of local variables, so the mask must be deleted before
            // this block ends.
            MSK_LOE(mask);
        }
    }
    mode = 0;
}
