// Graphic choice of a stored point: picked near the crosshair, typed by
// number or chosen in the point table, first highlighted with a marker and
// the point information, then taken when confirmed. The caller may restrict
// the choice to points with a position or height in given systems.
#include <algorithm>
#include <cstring>
#include <string>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/graphpick.h"
#include "ptmgr/pnfield.h"
#include "ptmgr/pointtable.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/exec_info.h"
#include "velk/menus.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

// Lets the user choose one stored point in the drawing and returns its record index, or 0 when
// none was taken. The PKT_ entry points lead to run, which sets up group, colours, prompt and menu
// for a Selection, loops over the input codes and undoes the setup at the end. Crosshair, typed
// number and list all lead to Selection::offer, which highlights a new point and confirms one
// offered twice. g_run carries search mode, drawing group and angle unit label from one call to
// the next. PVW_OP_FANG has its own simpler loop, without highlighting or confirmation.
constexpr int16_t kMenu = 7150, kChoosePrompt = 7155, kConfirmPrompt = 7156, kOutsideSystems = 7157, kMarkedOnly = 7158,
                  kAllPoints = 7159, kListOptions = 7170, kAngleUnits = 7175;
constexpr int16_t kCodeShow = 10, kCodeList = 90, kCodeMark = 100, kCodeRedraw = 10001, kCodeSection = 10000,
                  kCodeOk = 9990, kCodeCancel = 9999;
constexpr int16_t kInputPoint = 30000, kInputOptions = 30002, kInputTyped = 30003;
constexpr int16_t kMarkedSearch = 16;
constexpr int16_t kInfoShow = 17, kInfoRemove = 32;
constexpr int32_t kInfoRestricted = 569101;

// Kept between runs: a group of 0 has not been fetched yet, and a unit of -1 means that no label
// has been loaded.
struct RunState {
    int16_t search_mode = kMarkedSearch;
    int16_t group = 0;
    int16_t unit = -1;
    char unit_label[6] = {' ', ' ', ' ', ' ', ' ', ' '};
};
RunState g_run;

using NoArguments = void (*)();

// The site plan's point information window, when its library is loaded.
void point_info(int16_t mode, int32_t fields, int32_t index) {
    // Without the library there is nothing to show, so the number is not looked up either. An
    // index of 0, as used for removal, leaves the number blank.
    if (site_routine("LP_PKTINF32") == 0) return;
    char number[16];
    std::memset(number, ' ', sizeof number);
    if (index > 0) PDB_PNR(int16_t{1}, index, number, 16);
    site_point_info(mode, fields, index, number);
}

// The radius of n pixels at the current zoom.
float radius_of(int16_t pixels) { return PIXFAK(pixels); }

// One selection: its request, the highlighted point and its marker.
struct Selection {
    int16_t flags;
    const int16_t* systems;
    int16_t count;
    bool own_menu;  // PKT_KGRAF: own menu and input window
    // Passed to CAE_EING: run puts the menu code in entry 3, the prompt in 4, the options text in
    // 5, the "#" prompt in 7 and the coordinate display in 10.
    int16_t request[12] = {};
    bool highlighted = false;
    int32_t index = 0;
    int16_t marker = 0;
    int32_t result = 0;
    int16_t code = 0;

    int32_t info_fields() const { return count != 0 ? kInfoRestricted : 0; }

    void unhighlight() {
        if (!highlighted) return;
        point_info(kInfoRemove, 0, 0);
        if (marker > 0) KON_LOSCH(int16_t{1}, marker);
        marker = 0;
        highlighted = false;
        index = 0;
    }

    // Confirms the highlighted point: true when it passes the restriction.
    bool confirm() {
        // A refused point stays highlighted, so the user can go on to another one or cancel.
        if (PVW_PKT_IN_KSYS(flags, index, systems, count) == 1) {
            result = index;
            return true;
        }
        char number[16];
        std::memset(number, ' ', sizeof number);
        PDB_PNR(int16_t{1}, index, number, 16);
        if (!own_menu) CAM_ANZEIG(int16_t{10});
        PVW_PNR_MELD(int16_t{0}, int16_t{5}, int16_t{4000}, kOutsideSystems, number, 16);
        if (!own_menu) CAM_ANZEIG(int16_t{0});
        return false;
    }

    // Offers point r at (x, y): a second offer of the highlighted point
    // confirms it. True when the selection ends.
    bool offer(int32_t r, double x, double y) {
        // Offering 12 highlights it, offering 12 again confirms it, and offering 15 instead moves
        // the highlight and returns false.
        if (highlighted && r == index) return confirm();
        unhighlight();
        const int16_t symbol = 3;
        const int8_t size = 16;
        const uint8_t unconnected = 0;
        const int16_t element = KON_PUNKT(int16_t{0}, symbol, size, unconnected, x, y);
        marker = element > 0 ? element : int16_t{0};
        point_info(kInfoShow, info_fields(), r);
        highlighted = true;
        index = r;
        return false;
    }

    // The point of a record index or number (mode 4 or 0): its index and
    // stored position, 0 when there is none.
    static int32_t read(int16_t mode, int32_t index, char* number, double& e, double& n) {
        double h = 0;
        int16_t attributes[14] = {};
        char remark[12];
        int16_t status = 0;
        // In mode 0 index comes in as 0 and PKTRDI fills it from the number. It is a local copy,
        // so the caller learns it only from the return value.
        PKTRDI(mode, index, number, 16, e, n, h, attributes, remark, 12, status);
        return status == 0 ? index : 0;
    }

    bool take_typed() {
        char number[16];
        std::memset(number, ' ', sizeof number);
        const int16_t length = 16;
        CEINC(number, 16, length);
        // A number that fails the check, or that no point has, returns false and the loop in run
        // goes on.
        if (PNR_CHECK(int16_t{258}, number, 16) != 0) return false;
        double e = 0, n = 0;
        const int32_t r = read(int16_t{0}, 0, number, e, n);
        return r > 0 && offer(r, e, n);
    }

    bool take_from_list() {
        CAM_ANZEIG(int16_t{10});
        // The list opens at the highlighted point; choosing that one again confirms it, while
        // another is only highlighted.
        const int32_t start = highlighted ? index : 0;
        const int32_t chosen =
            count > 0 ? PKT_KLIST(int16_t{0}, flags, start, systems, count) : PKT_LIST(int16_t{0}, start);
        bool ends = false;
        if (chosen > 0) {
            char number[16];
            double e = 0, n = 0;
            const int32_t r = read(int16_t{4}, chosen, number, e, n);
            if (r > 0) ends = offer(r, e, n);
        }
        CAM_ANZEIG(int16_t{0});
        return ends;
    }

    bool take_crosshair(int16_t mode) {
        double x = 0, y = 0;
        if (LGR_MZKOOR(x, y) <= 0) return false;
        // The radius follows the zoom, so a click may miss by about 20 pixels at any scale. With
        // no point in reach, an existing highlight stays.
        float r = radius_of(20);
        const int32_t found = PKFKSU(x, y, r, mode);
        if (found <= 0) {
            BEEP();
            return false;
        }
        return offer(found, x, y);
    }
};

// Status is -1 when PDB_INFO(1) is 0 and the run cannot start, else 0, so a result of 0 with
// status 0 means that no point was chosen. menu_code must be valid when own_menu is false, because
// it is read and written then.
int32_t run(Selection& s, int16_t& status, int16_t* menu_code) {
    status = -1;
    if (PDB_INFO(int16_t{1}) == 0) return 0;
    status = 0;
    // What the run draws goes into a group of its own, fetched once and reused, so that it can be
    // deleted in one step at the end.
    if (g_run.group == 0) g_run.group = KON_FRGRNR();
    const int16_t previous_group = KON_GRUPP(g_run.group);
    int16_t colour1 = 0, colour2 = 0, marker1 = 6, marker2 = -1;
    KON_FARBEN(int16_t{0}, colour1, colour2);
    KON_FARBEN(int16_t{1}, marker1, marker2);
    // The input line's prompt: a "#" of its own for the run.
    char hash[1] = {'#'};
    const int16_t prompt = PTS_TEXT(int16_t{1}, int16_t{0}, hash, 1, int16_t{1});
    const int16_t zero = 0;
    CAE_INIS(zero, s.request);
    bool window = false;
    if (s.own_menu) {
        if (g_run.search_mode != kMarkedSearch) g_run.search_mode = 0;
        window = CEDFEN(zero) > 0;
        s.request[3] = kCodeShow;
        s.request[5] = g_run.search_mode == kMarkedSearch ? kMarkedOnly : kAllPoints;
        if (CMENU(kMenu, zero, zero) <= 0) {
            // Without a level of its own nothing is chosen, and the caller's
            // menu stays as it was.
            if (window) RWIND();
            KON_FARBEN(int16_t{1}, colour1, colour2);
            KON_GRUPP(previous_group);
            if (prompt > 0) PTS_TEXT(int16_t{9}, prompt, nullptr, 0, zero);
            return 0;
        }
    } else {
        s.request[3] = *menu_code;
        s.request[5] = kListOptions;
    }
    s.request[7] = prompt > 0 ? prompt : int16_t{0};
    // Created after the menu has opened, so the early return above has no display to release.
    s.request[10] = coordinate_display();
    bool done = false;
    while (!done) {
        PKFMSK(int16_t{1}, int16_t{1});
        s.request[4] = s.highlighted ? kConfirmPrompt : kChoosePrompt;
        if (s.own_menu) CAM_MARK(zero, kCodeOk, s.highlighted ? uint8_t{1} : uint8_t{0});
        s.code = CAE_EING(int16_t{8}, s.request);
        switch (s.code) {
            // With the caller's menu the search always uses kMarkedSearch, whatever mode g_run has
            // kept.
            case kInputPoint: done = s.take_crosshair(s.own_menu ? g_run.search_mode : kMarkedSearch); break;
            case kInputOptions:
                if (s.own_menu) {
                    g_run.search_mode = g_run.search_mode == kMarkedSearch ? int16_t{0} : kMarkedSearch;
                    s.request[5] = g_run.search_mode == kMarkedSearch ? kMarkedOnly : kAllPoints;
                } else {
                    done = s.take_from_list();
                }
                break;
            case kInputTyped: done = s.take_typed(); break;
            default:
                if (!s.own_menu) {
                    // The code already active is ignored; a different one ends the selection
                    // without a point and goes back to the caller through menu_code.
                    if (s.code == *menu_code) break;
                    *menu_code = s.code;
                    s.result = 0;
                    done = true;
                    break;
                }
                switch (s.code) {
                    case kCodeList: done = s.take_from_list(); break;
                    case kCodeMark:
                    case kCodeSection:
                    case kCodeRedraw: {
                        // The point information is taken down before the drawing changes and put
                        // up again afterwards; the highlight itself stays.
                        if (s.highlighted) point_info(kInfoRemove, 0, 0);
                        if (s.code == kCodeMark) {
                            const uint32_t at = site_routine("PMARK");
                            if (at != 0) reinterpret_cast<NoArguments>(static_cast<uintptr_t>(at))();
                        } else if (s.code == kCodeSection) {
                            CADAUS();
                        } else {
                            CAD_ALL();
                        }
                        if (s.highlighted) point_info(kInfoShow, s.info_fields(), s.index);
                        break;
                    }
                    case kCodeOk: done = s.highlighted && s.confirm(); break;
                    case kCodeCancel:
                        s.result = 0;
                        done = true;
                        break;
                    default: break;
                }
                break;
        }
    }
    // The marker needs no deletion of its own, because the next call clears the whole group.
    if (s.highlighted) {
        point_info(kInfoRemove, 0, 0);
        s.highlighted = false;
    }
    KON_LOSCH(int16_t{2}, g_run.group);
    if (s.request[6] > 0) POZ_LOE(s.request[6]);
    if (s.request[10] > 0) POZ_LOE(s.request[10]);
    KON_FARBEN(int16_t{1}, colour1, colour2);
    KON_GRUPP(previous_group);
    if (s.own_menu) {
        // Taken down in reverse order of opening: the menu level first, then the window.
        CMENUR();
        if (window) RWIND();
    }
    if (prompt > 0) PTS_TEXT(int16_t{9}, prompt, nullptr, 0, zero);
    return s.result;
}

}  // namespace

void reset_selection_state() { g_run = RunState{}; }

}  // namespace ptmgr

using namespace ptmgr;

// Present means a position or a height in the system. For a point known only in the second of two
// systems, bit 1 of flags gives 1, while without it the first system already gives 0. An empty
// list restricts nothing.
int16_t PVW_PKT_IN_KSYS(const int16_t& flags, const int32_t& index, const int16_t* systems, const int16_t& count) {
    if (count <= 0 || systems == nullptr) return 1;
    const bool any = (flags & 1) != 0;
    for (int16_t i = 0; i < count; ++i) {
        const int16_t mode = 3, which = 0;
        const bool present =
            PDB_PKO_NR(mode, index, which, systems[i]) >= 0 || PDB_PHO_NR(mode, index, which, systems[i]) >= 0;
        if (any && present) return 1;
        if (!any && !present) return 0;
    }
    return any ? int16_t{0} : int16_t{1};
}

int32_t PKT_KGRAF(const int16_t& flags, const int16_t* systems, const int16_t& count, int16_t& status) {
    Selection s{flags, systems, count, true};
    return run(s, status, nullptr);
}

int32_t PKT_GRAFIK(const int16_t&, int16_t& status) {
    const int16_t none = 0;
    return PKT_KGRAF(none, nullptr, none, status);
}

int32_t PKT_KGRAF_A(const int16_t&, int16_t& status) {
    const int16_t none = 0;
    return PKT_KGRAF(none, nullptr, none, status);
}

// menu_code comes in as the caller's present menu and changes only when the user leaves through
// another code; the result is then 0.
int32_t PKT_KSUCH(const int16_t& flags, const int16_t* systems, const int16_t& count, int16_t& status,
                  int16_t& menu_code) {
    Selection s{flags, systems, count, false};
    return run(s, status, &menu_code);
}

// Returns the index of the point found, 0 for a free position when mode is exactly 2, or -1 when
// the input was something other than a point, with code telling which. In the other modes a miss
// beeps and the loop asks again. Bit 1 of mode selects kMarkedSearch.
int32_t PVW_OP_FANG(const int16_t& mode, const int16_t& menu_bar, void* request, int16_t& code, double& easting,
                    double& northing) {
    int16_t search = 0;
    if ((mode & 1) != 0) {
        search = kMarkedSearch;
        PKFMSK(int16_t{1}, int16_t{1});
    }
    for (;;) {
        code = CAE_EING(int16_t{0}, request);
        if (menu_bar > 0 && PME_MENU(int16_t{0}, menu_bar, code) == 0) continue;
        if (code != kInputPoint) return -1;
        double x = 0, y = 0;
        if (LGR_MZKOOR(x, y) <= 0) continue;
        easting = x;
        northing = y;
        float r = radius_of(15);
        const int32_t found = PKFKSU(x, y, r, search);
        if (found > 0) return found;
        if (mode == 2) return 0;
        BEEP();
    }
}

void PVW_WINK_EINH(char* label, int32_t label_len) {
    const int16_t unit = PRP_INFO(int16_t{1});
    // The label is loaded only when the unit changes; unit 2 reads text 7177, and a unit of 0 or
    // less leaves it blank.
    if (unit != g_run.unit) {
        g_run.unit = unit;
        std::memset(g_run.unit_label, ' ', sizeof g_run.unit_label);
        if (unit > 0) {
            int16_t length = 0;
            PTZEIL(static_cast<int16_t>(kAngleUnits + unit), g_run.unit_label, 6, int16_t{6}, length);
        }
    }
    if (label != nullptr && label_len > 0) {
        std::memset(label, ' ', static_cast<size_t>(label_len));
        // The label has at most 6 characters: a length of 10 gets them and four blanks, a length
        // of 4 the first four.
        std::memcpy(label, g_run.unit_label, static_cast<size_t>(std::min<int32_t>(label_len, 6)));
    }
}
