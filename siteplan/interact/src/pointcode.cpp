// The point code menu: new codes for single or all marked points, and the
// search of the points of a code.
#include "sitelib/pointcode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "screen/textout.h"
#include "show_internal.h"
#include "sitelib/codeinput.h"
#include "sitelib/codes.h"
#include "sitelib/dispatch.h"
#include "sitelib/messages.h"
#include "sitelib/plotrep.h"
#include "sitelib/pointdraw.h"
#include "sitelib/points.h"
#include "sitelib/pointsearch.h"
#include "sitelib/pointshow.h"
#include "sitelib/redraw.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/valueedit.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kMenu = 2450, kPromptMenu = 2004, kCodes = 2451, kNoneFound = 2452, kSearchPrompt = 2453,
                  kSearchMask = 2454, kMore = 2455, kPickPrompt = 2456, kConfirmPrompt = 2457, kAskAll = 2458,
                  kCodeLine = 2459, kDesignationLine = 2460, kUpdating = 2461, kBadValue = 4002;
constexpr int16_t kNotWritten = 23135;
// These are the values that travel in PKTART's variable for the menu choice. kSingle is also
// handed to the point pick as the current function, and single() compares the pick's answer with
// it.
constexpr int16_t kBack = 9999, kSingle = 2, kAllMarked = 3, kSearch = 4;
constexpr int16_t kMenuItem = 1;
constexpr int16_t kGoOn = 1, kEsc = 4;

// PKTART sets it to 0 once. After that the code mask and the search field both edit it in place,
// so a code typed for one function is the starting value in the next.
int16_t g_code = 0;  // the code word of one run of the menu

// Takes the menu's part off the status-line text: its characters 16 to 50.
void blank_status_line() {
    // The block is read, changed and written back whole, so the characters outside the menu's part
    // survive. Offset 15 is character 16, and 35 bytes reach offset 49.
    uint8_t block[sitelib::kStatusBlockSize];
    GSTAT_ACT(int16_t{0}, block);
    std::memset(block + 15, ' ', 35);
    GSTAT_ACT(int16_t{1}, block);
}

// Points the point database did not take the code for: told, never shown
// as changed.
void tell_not_written(int32_t count) {
    // The text has to be loaded first, because the count is put into it before the message is
    // shown. If it can't be loaded, nothing is told.
    if (count <= 0 || PTV_EIN(kNotWritten) < 0) return;
    PTVI4(count);
    MLD_ALLG(int16_t{0}, int16_t{0}, int16_t{-1}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

// Setting the handle to 0 makes a second call do nothing and lets move_marker() start with a new
// element.
void delete_element(int16_t& element) {
    if (element > 0) KON_LOSCH(int16_t{1}, element);
    element = 0;
}

void clear_lines() {
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
}

// Greys the CAD menu and edits the code word in the code mask (its status
// is not looked at); the caller shows the menu again once its dialog is over.
void edit_code() {
    CAM_ANZEIG(int16_t{10});
    int16_t status = 0;
    KODMSK(int16_t{0}, int16_t{0}, g_code, status);
}

// Keeps one marker element and moves it from point to point, writing the handle back through the
// parameter. If the coordinates of the point can't be read, the marker stays where it was.
void move_marker(int16_t& marker, int32_t index) {
    double x = 0, y = 0;
    int16_t status = 0;
    PKTKOA(int16_t{0}, index, x, y, status);
    if (status != 0) return;
    const int16_t replaced = KON_PUNKT(marker, int16_t{3}, int8_t{20}, uint8_t{0}, x, y);
    // An element deleted meanwhile is made anew.
    marker = replaced > 0 ? replaced : KON_PUNKT(int16_t{0}, int16_t{3}, int8_t{20}, uint8_t{0}, x, y);
}

// The code of single points: each point picked twice gets the code word.
int16_t single(int16_t function) {
    // Each round of the outer loop asks for a code word, and the inner loop then picks points for
    // it. A menu choice made while picking ends both loops and is returned, so that PKTART carries
    // it out next.
    for (;;) {
        clear_lines();
        edit_code();
        CAM_ANZEIG(int16_t{0});
        message_line(int16_t{0}, kCodeLine, [] { PTVI2(g_code); });
        char designation[40];
        // The lookup works on a copy, so g_code can't be changed by it.
        int16_t status = 0, c = g_code;
        DK_LES(int16_t{0}, int16_t{0}, c, designation, 40, status);
        if (status != 0) std::memset(designation, ' ', sizeof designation);
        message_line(int16_t{1}, kDesignationLine, [&] { PTVTXT(designation, 40, int16_t{40}); });
        int32_t last = 0;
        int16_t prompt = kPickPrompt, marker = 0;
        bool first = true, again = false;
        for (int guard = 0; guard < 1000000 && !again; ++guard) {
            int32_t index = 0;
            // Goes in as the current function and is still that value when a point was picked.
            // Other values are sorted out below.
            int16_t code = function;
            PKTSUX(int16_t{1}, prompt, index, code);
            if (code == function && index > 0) {
                move_marker(marker, index);
                double x = 0, y = 0;
                int16_t point_code = 0, s = 0;
                int32_t r = index;
                HPKT32(int16_t{0}, r, x, y, point_code, s);
                // The first pick only shows the old code, the second pick of the same point
                // writes. Picking 12, 15, 15 writes point 15 alone, because 15 replaces 12 as the
                // last point. A point that can't be read (s not 0) is never written.
                if (index == last && s == 0) {
                    HPKT32(int16_t{11}, r, x, y, g_code, s);
                    // The new code is displayed only after the database took it. Otherwise
                    // point_code still holds the old one for the line below.
                    if (s == 0)
                        point_code = g_code;
                    else
                        tell_not_written(1);
                    prompt = kPickPrompt;
                    delete_element(marker);
                } else {
                    prompt = kConfirmPrompt;
                }
                // The code and its designation stay on the two lines until the first pick, which
                // needs the space for the old and new code.
                if (first) clear_lines();
                first = false;
                message_line(int16_t{1}, kCodes, [&] {
                    PTVI2(point_code);
                    PTVI2(g_code);
                });
                PKTDAZ(int16_t{0}, index);
                // Also kept after a write, so picking the same point once more writes it again at
                // once.
                last = index;
                continue;
            }
            // The pick is repeated with the same prompt and last point, so a pending confirmation
            // is not lost.
            if (code == -1) continue;
            if (code == 0) {
                // Back to entering the code. The marker goes first, because its handle belongs to
                // this round and would be lost with it.
                again = true;
                delete_element(marker);
                continue;
            }
            PKTDAZ(int16_t{0}, int32_t{0});
            clear_lines();
            delete_element(marker);
            return code;
        }
        // With 0, PKTART falls back on its last function, which is this one, and so calls it
        // again.
        if (!again) return 0;
    }
}

// Asks for the code, has it confirmed, then walks the marked points. Each one is written to the
// database first and redrawn only if that succeeded; refusals are collected and told at the end.
void all_marked() {
    clear_lines();
    edit_code();
    PTV_EIN(kAskAll);
    PTVI2(g_code);
    const int16_t answer = MLD_ALLG(int16_t{2}, int16_t{0}, int16_t{-1}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
    // The menu is brought back before the answer is looked at, so that a "no" also leaves it
    // usable.
    CAM_ANZEIG(int16_t{0});
    if (!velk::msgbox::said_yes(answer)) return;
    PTV_EIN(kUpdating);
    PTEXTV(int16_t{1}, int16_t{0}, int16_t{-1});
    const int16_t spinner = KRSL_START(int16_t{-1}, int16_t{1});
    int16_t elements = 0, flags = 0, source = 0;
    TDATPU(int16_t{2}, elements);
    TDATFLG(int16_t{0}, flags, source);
    if ((elements & 1) != 0) flags = static_cast<int16_t>(flags | 2);  // the drawer's symbol bit
    PKFMSK(int16_t{1}, int16_t{1});
    // Mode 17 starts the walk and 18 continues it. The counter turns the spinner at the fifth
    // point and restarts at 1, so after that it turns at every fourth.
    int16_t mode = 17, count = 0;
    // Points whose write was refused; the walk may meet one again and
    // write it then. Without room for the list each refusal is counted.
    std::vector<int32_t> refused;
    int32_t uncounted = 0;
    for (;;) {
        double x = 0, y = 0;
        int16_t point_flags = 0, code = 0;
        int32_t record = 0;
        const int16_t hit = PKFLES(mode, x, y, point_flags, code, record);
        mode = 18;
        if (++count >= 5) {
            if (spinner > 0) KRSL();
            count = 1;
        }
        if (hit != 0) break;
        int16_t s = 0, old = 0;
        double e = 0, n = 0;
        // Read before writing: this gives the coordinates the symbol is drawn at, and a point that
        // can't be read is passed over without being counted as refused.
        HPKT32(int16_t{0}, record, e, n, old, s);
        if (s != 0) continue;
        HPKT32(int16_t{11}, record, e, n, g_code, s);
        if (s != 0) {  // keeps its old code, and is shown with it
            // A point met twice is listed once, so the number told is one of points and not of
            // attempts.
            if (std::find(refused.begin(), refused.end(), record) == refused.end()) {
                try {
                    refused.push_back(record);
                } catch (const std::bad_alloc&) {
                    ++uncounted;
                }
            }
            continue;
        }
        // A later success takes back an earlier refusal. For a point not in the list this changes
        // nothing.
        refused.erase(std::remove(refused.begin(), refused.end(), record), refused.end());
        int16_t state = 0;
        PKTEINZ(int16_t{1}, g_code, flags, e, n, g_code, point_flags, state);  // the symbol of the new code
    }
    if (spinner > 0) KRSL_ENDE(spinner);
    clear_lines();
    tell_not_written(static_cast<int32_t>(refused.size()) + uncounted);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

// Edits the code in a one-field mask, then reads through the points in order and stops at each hit
// to ask whether to go on. The parameter receives the code only when a search is really made,
// while g_code is edited directly.
void PKTART_SUCH(const int16_t&, int16_t& code) {
    const Frame frame;
    int16_t marker = 0;
    bool found = false;
    if (MASKEL(uint16_t{0}, kSearchMask, int16_t{1}, int16_t{0}, int32_t{0}) == 0) {
        int16_t mode = 1, a1 = 0, a2 = 0;
        EDSET(mode, a1, a2);
        int16_t current = 1, exit_key = 0, movement = kGoOn;
        while (movement == kGoOn) {
            SET_ESFLP(int16_t{0}, int16_t{0});
            CATEXT(kSearchPrompt, int16_t{0});
            IEDIT(int16_t{1}, int16_t{-1}, int16_t{0}, g_code, int16_t{4}, exit_key);
            CATEXR();
            SET_ESFLP(int16_t{1}, int16_t{0});
            movement = EDMASK(uint8_t{0}, int16_t{1}, int16_t{1}, current, exit_key);
            // Esc leaves even a negative code; anything else edits it again.
            if (exit_key != kEsc && g_code < 0) {
                FEHLANZ(int16_t{0}, kBadValue, int16_t{1});
                movement = kGoOn;
            }
        }
        MASKER();
        CLRZEI(int16_t{1});
        // Only Esc leaves without searching: leaving the one field upwards
        // ends the mask as well.
        if (exit_key != kEsc) {
            code = g_code;
            // Read mode 5 fetches the first point and 6 each following one, until the status is no
            // longer 0.
            int16_t read = 5, status = 0;
            for (int guard = 0; guard < 10000000; ++guard) {
                int32_t index = 0;
                char number[16];
                char remark[12];
                double x = 0, y = 0, z = 0;
                int16_t attributes[14] = {};
                PKTRDI(read, index, number, 16, x, y, z, attributes, remark, 12, status);
                read = 6;
                if (status != 0) break;
                if (attributes[4] != code) continue;
                found = true;
                move_marker(marker, index);
                PKTDAZ(int16_t{0}, index);
                if (FRAGE_WC(int16_t{0}, kMore, uint8_t{0}) != 1) break;
            }
            // The message needs a walk that reached its end without a hit. Stopping at the
            // question, or running out of points after some hits, ends quietly.
            if (status != 0 && !found) {
                PTV_EIN(kNoneFound);
                PTVI2(code);
                FEHLANZ(int16_t{0}, int16_t{-1}, int16_t{2});
            }
        }
    }
    clear_lines();
    delete_element(marker);
}

// Runs the menu as a loop over the current choice. A function may return the next choice, which is
// then carried out without waiting at the menu; 0 means repeat the last function, or wait if there
// is none.
void PKTART() {
    g_code = 0;
    if (CADINFO(int16_t{0}) == 0) return;  // no CAD screen to choose on
    if (CMENU(kMenu, int16_t{0}, int16_t{0}) <= 0) return;
    const Frame frame;
    int16_t code = 0, last = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        // Only kSingle is remembered in last. The other functions set it to 0, so after them the
        // loop goes to the menu wait.
        if (code == 0) code = last;
        if (code == kBack) {
            CMENUR();
            blank_status_line();
            return;
        }
        // Choices in this range are offered to ALLGPRO. If it does not answer 1, the choice
        // matches nothing below and the loop waits for another.
        if (code >= 10000 && code <= 10299) {
            int16_t c = code;
            if (ALLGPRO(c) == 1) {
                code = last = 0;
                continue;
            }
        }
        if (code == kSingle) {
            last = code;
            code = single(code);
            continue;
        }
        if (code == kAllMarked) {
            all_marked();
            code = last = 0;
            continue;
        }
        if (code == kSearch) {
            CAM_ANZEIG(int16_t{10});
            int16_t searched = g_code;
            PKTART_SUCH(int16_t{0}, searched);
            CAM_ANZEIG(int16_t{0});
            code = last = 0;
            continue;
        }
        // Wait for a menu choice.
        for (;;) {
            CATEXT(kPromptMenu, int16_t{0});
            int16_t chosen = 0;
            const int16_t kind = KCADCU(int16_t{0}, chosen);
            double x = 0, y = 0;
            LGR_MZKOOR(x, y);
            CATEXR();
            if (kind == kMenuItem) {
                code = chosen;
                break;
            }
        }
    }
    CMENUR();
}
