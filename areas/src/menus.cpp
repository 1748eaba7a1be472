// The menus of the area management: the main menu, the settings menu with
// its two masks, the info lines, the description-line fields and the
// interactive choice of a partial area's site-plan line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "internal.h"
#include "layout/layout.h"
#include "logic.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/dispatch.h"
#include "sitelib/layers.h"
#include "sitelib/linerecords.h"
#include "sitelib/lineinfo.h"
#include "sitelib/lines.h"
#include "sitelib/search.h"
#include "sitelib/messages.h"
#include "survey/formula_dialogs.h"
#include "survey/settings.h"
#include "textnumbers.h"
#include "ui.h"
#include "block/stb.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/modswitch.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace flaeche {
// The function behind a code of the area menu: its status; with status 1
// the code it chose for the menu to run next.
int16_t run_function(int16_t code, int16_t kind, int16_t* request, int16_t& next, int16_t& area, int16_t& part);
}  // namespace flaeche

namespace {

Position g_rund, g_fml;

// The line the choice found last: its reference, points (from 1) and the
// element and point of the pick as the site plan's line search located them.
// Its point buffer comes from the private heap (empty when it could not be
// had).
struct LineHit {
    sitelib::ObjectRef ref{};
    int32_t count = 0;
    block::HeapBlock points{int64_t{2 * sitelib::kPolygonBufferPoints} * int64_t{sizeof(double)}};
    int16_t element_end[sitelib::kLineElements] = {};  // polygon point at which each element ends
    int32_t elements = 0;
    int16_t nearest_element = 0, nearest_point = 0;

    const double* xy() const { return points.get<double>(); }
    void take(const sitelib::ObjectRef& r, int16_t points_found, const double* polygon,
              const sitelib::LineSearchWork& w) {
        ref = r;
        count = std::clamp<int32_t>(points_found, 0, sitelib::kPolygonBufferPoints);
        std::memcpy(points.get<double>(), polygon, 2 * static_cast<size_t>(count) * sizeof(double));
        elements = std::clamp<int32_t>(w.work.element_count, 0, int32_t{sitelib::kLineElements});
        std::memcpy(element_end, w.work.element_end, static_cast<size_t>(elements) * sizeof(int16_t));
        nearest_element = w.element;
        nearest_point = w.nearest_point;
    }
    // Point i (from 1) of the line, when it has one.
    void at(int32_t i, double& e, double& n) const {
        if (i < 1 || i > count) return;
        e = xy()[2 * static_cast<size_t>(i - 1)];
        n = xy()[2 * static_cast<size_t>(i - 1) + 1];
    }
    // The element and its end nearer to the pick, and the two points the
    // mode asks for.
    void ends(int16_t mode, int16_t& element, int16_t& point, double& e1, double& n1, double& e2, double& n2) const {
        const int32_t el = nearest_element;
        element = nearest_element;
        int32_t first = 1, last = count;
        if (el >= 1 && el <= elements) {
            first = el >= 2 ? element_end[static_cast<size_t>(el - 2)] : 1;
            last = element_end[static_cast<size_t>(el - 1)];
        }
        const int32_t middle = last - first > 1 ? (first + last) / 2 : first;
        point = static_cast<int16_t>(nearest_point > middle ? el + 1 : el);
        if ((mode & 0x80) != 0) {
            at(first, e1, n1);
            at(last, e2, n2);
            if (point == el + 1) {
                std::swap(e1, e2);
                std::swap(n1, n2);
            }
            return;
        }
        const int32_t bound = elements == 2 && nearest_point == 1 ? el : (elements - 1) / 2;
        const bool far_end = el > bound;
        at(far_end ? count : 1, e1, n1);
        at(far_end ? 1 : count, e2, n2);
    }
};

bool bad(int16_t mode, int16_t kind) { return mode != 0 || bad_kind(kind); }

void info_line(int16_t mode, int16_t line, int16_t text, const uint8_t* rec, int16_t& status) {
    CLRZEI(line);
    status = 0;
    if (mode != 0 || rec == nullptr) return;
    if (PTV_EIN(text) < 0) {
        status = -1;
        return;
    }
    PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
    PTVTXT(reinterpret_cast<const char*>(rec), kNameLen, int16_t{kNameLen});
    const int16_t zero = 0, none = -1;
    PTV_TEXT(line, zero, zero, zero, none);
    PTV_ATTR(int16_t{1}, int16_t{0}, int16_t{0});
}

// The general site-plan functions (codes 10000 to 10299): 1 when the
// calling menu goes on.
int16_t general_function(int16_t code) {
    int16_t c = code;
    return ALLGPRO(c) == 1 ? int16_t{1} : int16_t{0};
}

// Closes an input window this menu opened (RWIND closes the active one,
// so it is made active first); one that did not open closes nothing.
void close_own(int16_t window) {
    if (window > 0 && BFENAKT(int16_t{2}, window) == window) RWIND();
}

// The CAD input window of a menu level just made: its number, or the
// failure, with the level taken back so the caller's menu stays as it was.
int16_t open_input_window() {
    const int16_t window = CEDFEN(int16_t{0});
    if (window > 0) return window;
    CMENUR();
    return window < 0 ? window : int16_t{-1};
}

// The settings menu's check mark of the item with `code`.
void check_mark(int16_t code, int16_t on) {
    const int16_t index = KENNSU(code);
    if (index < 1) return;
    const uint8_t flag = on != 0 ? 1 : 0;
    CAM_MARK(int16_t{0x0101}, index, flag);
}

}  // namespace

namespace flaeche {
namespace ui {
void reset_menu_state() { g_rund = g_fml = Position{}; }
}  // namespace ui
}  // namespace flaeche

// ---- Info lines.

void FLB_INFO_FL(const int16_t& mode, const int16_t& kind, const uint8_t* area, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad_kind(kind)) return;
    info_line(mode, int16_t{0}, int16_t{1331}, area, status);
}

void FLB_INFO_TF(const int16_t& mode, const int16_t& kind, const uint8_t* part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad_kind(kind)) return;
    info_line(mode, int16_t{1}, int16_t{1332}, part, status);
}

void FLB_INFO(const int16_t& mode, const int16_t& kind, const int16_t& area, const int16_t& part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad_kind(kind)) return;
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    status = 0;
    if (mode == 1) return;
    const State& s = state();
    uint8_t rec[kRecLen];
    const int16_t zero = 0;
    if (s.areas > 0 && area > 0 && STB_LES(s.areas, area, velk::to_addr(rec)) > 0) FLB_INFO_FL(zero, kind, rec, status);
    if (s.parts > 0 && part > 0 && STB_LES(s.parts, part, velk::to_addr(rec)) > 0) FLB_INFO_TF(zero, kind, rec, status);
}

// ---- Description lines.

int16_t FLB_MSK_TEXT(const int16_t& mode, const int16_t& kind, char* lines, int32_t lines_len, const int16_t& mask,
                     int16_t& next) {
    if ((mode != 0 && mode != 1) || bad_kind(kind) || lines == nullptr || lines_len < 240 || mask < 1) return -1;
    const int16_t zero = 0, width = 40, input = mode == 0 ? int16_t{7} : int16_t{0};
    for (int i = 0; i < 6; ++i) {
        const int16_t h = EDT_TEXT(zero, width, zero, input, velk::to_addr(lines + 40 * i), width, next);
        if (h <= 0) return -2;
        const int16_t r = MSK_FELD(int16_t{1}, h, next, mask);
        if (r < 0) {
            POZ_LOE(h);
            return -2;
        }
        next = r;
    }
    return 0;
}

// ---- Settings masks.

int16_t FLB_RUND_MSK(const int16_t& mode, const int16_t& kind, int16_t* words) {
    if (bad(mode, kind) || words == nullptr) return -1;
    const int16_t mask = open_mask(0x17, int16_t{1212}, g_rund);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{31}, kind);
    // Decimals and method of coordinates, areas, partial areas.
    const int16_t word_of[6] = {0, 3, 1, 4, 2, 5};
    int16_t next = 1;
    for (int i = 0; i < 6; ++i) {
        const bool decimals = i % 2 == 0;
        const int16_t flags = 0, width = decimals ? int16_t{13} : int16_t{12};
        const int16_t text = decimals ? int16_t{1213} : int16_t{1214};
        const int16_t entry = decimals ? int16_t{15} : int16_t{14};
        const int16_t h = EDK_PTX(flags, width, velk::to_addr(words + word_of[i]), text, entry, next);
        const int16_t st = bind(mask, h, next);
        if (st < 0) return mask_failed(mask, kind, st);
    }
    return mask;
}

int16_t FLB_RUND_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_rund, mode, mask); }

int16_t FLB_FML_MSK(const int16_t& mode, const int16_t& kind, char* formula, int32_t formula_len) {
    if (bad(mode, kind) || formula == nullptr || formula_len < kFormulaLen) return -1;
    const int16_t mask = open_mask(0x17, int16_t{1215}, g_fml);
    if (mask <= 0) return mask;
    FLB_HILFE(int16_t{0}, int16_t{31}, kind);
    // The formula chosen from the catalogue's formulas of the error limit.
    const int16_t zero = 0, category = 30;
    int16_t width = 40, next = 1;
    const int16_t st = bind(mask, MAF_FML_T(zero, category, width, formula, kFormulaLen, next), next);
    if (st < 0) return mask_failed(mask, kind, st);
    return mask;
}

int16_t FLB_FML_ZU(const int16_t& mode, const int16_t& mask) { return close_mask(g_fml, mode, mask); }

// ---- Settings menu.

void FLB_EINST_MEN(const int16_t& mode, const int16_t& kind, int16_t& status) {
    status = -1;
    if (bad(mode, kind)) return;
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    // A level that cannot be made leaves the caller's menu as it is: it is
    // not marked here and not left at the end.
    if (const int16_t level = CMENU(kTxtSettingsMenu, int16_t{0}, int16_t{0}); level <= 0) {
        status = level < 0 ? level : int16_t{-1};
        return;
    }
    int16_t single = 0, linecode = 0;
    FLB_Z_EINST1(int16_t{1}, single);
    FLB_Z_EINST2(int16_t{1}, linecode);
    check_mark(4, single);
    check_mark(5, linecode);
    const int16_t window = open_input_window();
    if (window <= 0) {
        status = window;
        return;
    }
    request[3] = 0;
    request[4] = kTxtChooseFunction;
    FLB_HILFE(int16_t{1}, int16_t{0}, kind);
    status = 0;
    int16_t not_stored = 0;  // the status of a reduction setting that could not be stored
    for (;;) {
        const int16_t code = CAE_EING(int16_t{0}, request);
        if (code == 9999) {
            status = 0;
            break;
        }
        const bool hide = code == 1 || code == 2 || code == 3 || code == 6 || code == 11;
        if (hide && CADINFO(int16_t{201}) == 1) CAM_ANZEIG(int16_t{10});
        if (code == 1) {
            int16_t words[6];
            FLB_Z_RUND(int16_t{1}, words);
            const int16_t mask = FLB_RUND_MSK(mode, kind, words);
            status = mask;
            if (mask > 0) {
                int16_t changed = 0;
                status = FLB_RUND_BEARB(mode, kind, words, mask, changed);
                (void)FLB_RUND_ZU(mode, mask);  // closes our mask: its answer was taken
                if (status == 1 && changed == 1) FLB_Z_RUND(int16_t{2}, words);
            }
        } else if (code == 2) {
            char formula[kFormulaLen];
            FLB_Z_FORMEL(int16_t{1}, formula, kFormulaLen);
            const int16_t mask = FLB_FML_MSK(mode, kind, formula, kFormulaLen);
            status = mask;
            if (mask > 0) {
                int16_t changed = 0;
                status = FLB_FML_BEARB(mode, kind, formula, kFormulaLen, mask, changed);
                (void)FLB_FML_ZU(mode, mask);  // closes our mask: its answer was taken
                int16_t st = 0;
                if (status == 1 && changed == 1) FLB_FML_SETZ(mode, kind, formula, kFormulaLen, st);
            }
        } else if (code == 3) {
            FML_VERW_KAT(int16_t{30});
        } else if (code == 4 || code == 5) {
            int16_t v = 0;
            if (code == 4)
                FLB_Z_EINST1(int16_t{1}, v);
            else
                FLB_Z_EINST2(int16_t{1}, v);
            v = static_cast<int16_t>(std::abs(v - 1));
            if (code == 4)
                FLB_Z_EINST1(int16_t{2}, v);
            else
                FLB_Z_EINST2(int16_t{2}, v);
            check_mark(code, v);
            CAM_ANZEIG(int16_t{0});
        } else if (code == 6) {
            const int16_t zero = 0, help = kind == 2 ? int16_t{0} : int16_t{1354};
            int16_t st = 0;
            EINS_MSK_FLR(zero, zero, help, zero, st);
            // The mask told the user; the menu's caller hears of it too,
            // unless a later run of the mask stored.
            not_stored = st < 0 ? st : int16_t{0};
        } else if (code == 11) {
            DLY_GRUMSK("FLAECHE", 7);
        } else if (code == 30000) {
            BEEP();
        } else if (code >= 10000 && code <= 10299) {
            if (general_function(code) != 1) break;
        } else {
            FLB_NICHT_REAL();
        }
        if (hide) CAM_ANZEIG(int16_t{0});
    }
    if (not_stored < 0) status = not_stored;
    FLB_HILFE(int16_t{2}, int16_t{0}, kind);
    close_own(window);
    CMENUR();
}

// ---- Main menu.

void FLB_HMEN(const int16_t& mode, const int16_t& kind, int16_t& status) {
    status = -1;
    if (bad(mode, kind)) return;
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    if (const int16_t level = CMENU(kTxtMainMenu, int16_t{0}, int16_t{0}); level <= 0) {
        status = level < 0 ? level : int16_t{-1};
        return;
    }
    const int16_t window = open_input_window();
    if (window <= 0) {
        status = window;
        return;
    }
    request[3] = 0;
    request[4] = kTxtChooseFunction;
    int16_t code = 0, file = 0, open_status = 0;
    FLB_DAT_AUF(mode, kind, open_status);
    if (open_status == 0) FLB_Z_DATEI(int16_t{1}, file);
    uint8_t shown = 0;
    FLB_MEN_FLG(int16_t{1}, shown);
    CAT_INI(int16_t{0});
    if (shown == 0) {
        uint8_t on = 1;
        FLB_MEN_FLG(int16_t{2}, on);
        FLB_ZEI_ALL(int16_t{0});
    }
    int16_t zero = 0;
    FLB_Z_AKTFL(int16_t{2}, zero);
    FLB_Z_AKTTF(int16_t{2}, zero);
    FLB_HILFE(int16_t{0}, int16_t{0}, kind);
    int16_t last = 0, next = 0, area = 0, part = 0;
    while (code != 9999) {
        FLB_MEN_MARK(int16_t{0}, kind);
        if (last == 1) {
            last = 0;
            code = next;
        } else {
            code = CAE_EING(int16_t{0}, request);
        }
        if (code == 50) {
            const int16_t handle = POZ_HAND(int16_t{0}, "QSTART", 6, int16_t{0});
            const int16_t answer = handle > 0 ? QUER_MEN(int16_t{1}, handle, kSwitchMenu, int16_t{50}) : int16_t{0};
            code = answer == 9999 ? int16_t{9999} : int16_t{0};
        } else if (code == 30000) {
            BEEP();
            code = 0;
        } else if (code >= 10000 && code <= 10299) {
            if (general_function(code) != 1) break;
        } else if ((code >= 1 && code <= 6) || (code >= 11 && code <= 16) || code == 21 || code == 31) {
            last = code == 31 ? [&] {
                int16_t st = 0;
                FLB_EINST_MEN(mode, kind, st);
                return int16_t{0};
            }()
                              : run_function(code, kind, request, next, area, part);
        }
    }
    FLB_HILFE(int16_t{2}, int16_t{0}, kind);
    int16_t closed = open_status;
    FLB_Z_DATEI(int16_t{1}, file);
    if (file > 0) FLB_DAT_ZU(mode, kind, closed);
    status = closed;
    uint8_t now = 0;
    FLB_MEN_FLG(int16_t{1}, now);
    FLB_MEN_FLG(int16_t{2}, shown);
    CAT_INI(int16_t{0});
    if (shown == 0 && now != 0)
        CAD_ALL();
    else if (shown != 0 && now == 0)
        FLB_ZEI_ALL(int16_t{0});
    close_own(window);
    CMENUR();
}

// ---- Line choice.

namespace {

// The line choice of both entries: status 0 with the chosen line in `hit`,
// 1 a menu code chosen, -1 bad mode, -2 no memory.
void choose_line(int16_t mode, int16_t* request, uint8_t* line_ref, int16_t& code, int16_t& line_code, int16_t& element,
                 int16_t& point, double& e1, double& n1, double& e2, double& n2, int16_t& status, LineHit& hit) {
    status = -1;
    if ((mode & ~0x93) != 0 || request == nullptr || line_ref == nullptr) return;
    // The work buffers from the heap, all taken before anything is shown:
    // the polygon and the located line definition of the search, the line
    // work area of its code and the chosen line's points.
    const block::HeapBlock polygon(int64_t{2 * sitelib::kPolygonBufferPoints} * int64_t{sizeof(double)});
    const block::HeapBlock search(int64_t{sizeof(sitelib::LineSearchWork)});
    const block::HeapBlock line_work(int64_t{sizeof(sitelib::LineWork)});
    if (!polygon || !search || !line_work || !hit.points) {
        status = -2;
        return;
    }
    double* const xy = polygon.get<double>();
    auto* const found = search.get<sitelib::LineSearchWork>();
    std::memset(found, 0, sizeof(sitelib::LineSearchWork));
    const int16_t flags = static_cast<int16_t>((mode & ~0x80) | 0x20);
    status = 0;
    int16_t c1 = 0, c2 = 0;
    KON_FARBEN(int16_t{0}, c1, c2);
    const int16_t group = KON_FRGRNR();
    const int16_t previous = KON_GRUPP(group);
    int16_t six = 6, minus = -1;
    KON_FARBEN(int16_t{1}, six, minus);
    const int16_t prompt = request[4];
    LineChoice choice;
    bool confirmed = false;
    int16_t window = 0, info = 0, drawn = 0;
    auto undraw = [&] {
        if (drawn > 0) KON_LOSCH(int16_t{1}, drawn);
        drawn = 0;
    };
    auto drop = [&] {
        if (info > 0) (void)LP_POIN_LOE(info);  // our own button object: nothing of the user
        info = 0;
        close_own(window);
        window = 0;
        undraw();
        request[4] = prompt;
    };
    for (;;) {
        const int16_t input = CAE_EING(int16_t{0}, request);
        if (input == 30000) {
            double e = 0, n = 0;
            LGR_MZKOOR(e, n);
            sitelib::ObjectRef ref{};
            int16_t header[5] = {}, st = 1;
            POLSUKO_WC(flags, e, n, ref, *found, header, xy, st);
            const bool hit_line = st == 0;
            const int16_t layer = static_cast<uint8_t>(ref.layer);
            const int16_t step =
                choice.pick(hit_line, hit_line ? layer : int16_t{0}, hit_line ? ref.record : int16_t{0});
            if (step == 2) {
                BEEP();
                continue;
            }
            if (step == 3) {
                drop();
                continue;
            }
            undraw();
            hit.take(ref, header[0], xy, *found);
            if (step == 1) {
                confirmed = true;
                break;
            }
            if (window <= 0) {
                request[4] = 1243;
                // Without its window the choice goes on without the Info
                // button, which would be drawn into the caller's window.
                window = CEDFEN(int16_t{0});
                if (window > 0) info = LP_POIN_NEU(int16_t{0});
                if (info <= 0) {
                    close_own(window);
                    window = 0;
                }
            }
            int16_t record = ref.record;
            if (info > 0) LP_POIN_DAT(info, layer, int32_t{record});
            drawn = KON_LLIN(int16_t{0}, layer, record, int16_t{0});
            auto* const work = line_work.get<sitelib::LineWork>();
            std::memset(work, 0, sizeof(sitelib::LineWork));
            line_code = POL_KOD32(int16_t{0}, layer, record, *work);
            char code_text[40], name[14], text[40];
            std::memset(code_text, ' ', sizeof code_text);
            std::memset(name, ' ', sizeof name);
            std::memset(text, ' ', sizeof text);
            int16_t st2 = 0, lc = line_code, shown = 0, l = layer;
            DK_LES(int16_t{0}, int16_t{1}, lc, code_text, 40, st2);
            SCH_DATEN(int16_t{0}, l, name, 14, text, 40, shown);
            CLRZEI(int16_t{0});
            if (PTV_EIN(int16_t{1338}) >= 0) {
                PTV_ATTR(int16_t{1}, int16_t{27}, int16_t{0});
                PTVTXT(name, 14, int16_t{14});
                PTVTXT(text, 40, int16_t{40});
                PTVI2(line_code);
                PTVTXT(code_text, 40, int16_t{40});
                const int16_t z = 0, none = -1;
                PTV_TEXT(z, z, z, z, none);
                PTV_ATTR(int16_t{1}, int16_t{0}, int16_t{0});
            }
        } else if (input >= 10000 && input <= 10299 && general_function(input) == 1) {
            continue;
        } else {
            // Any other code ends the choice, also a general function that
            // did not run: status 0 would say that a line was chosen.
            status = 1;
            code = input;
            break;
        }
    }
    drop();
    KON_LOSCH(int16_t{2}, group);
    KON_GRUPP(previous);
    KON_FARBEN(int16_t{1}, c1, c2);
    if (!confirmed) return;
    std::memcpy(line_ref, &hit.ref, 4);
    hit.ends(mode, element, point, e1, n1, e2, n2);
}

}  // namespace

void FLB_LINWAHL(const int16_t& mode, int16_t* request, uint8_t* line_ref, int16_t& code, const int16_t& closed,
                 int16_t& line_code, int16_t& element, int16_t& point, double& e1, double& n1, double& e2, double& n2,
                 int16_t& status) {
    LineHit hit;
    choose_line(mode, request, line_ref, code, line_code, element, point, e1, n1, e2, n2, status, hit);
    if (status != 0 || closed != 1) return;
    int16_t st = 0;
    const int32_t n = hit.count;
    FLB_POL_GESCHL(int16_t{0}, int16_t{1}, n, hit.points.get<double>(), st);
    if (st == 1) status = 3;
}

void FLB_LINWAHL_DLG(const int16_t& mode, int16_t* request, uint8_t* line_ref, int16_t& code, int32_t& count,
                     double* xy, int16_t& line_code, int16_t& element, int16_t& point, double& e1, double& n1,
                     double& e2, double& n2, int16_t& status) {
    status = -1;
    if (xy == nullptr) return;
    LineHit hit;
    choose_line(mode, request, line_ref, code, line_code, element, point, e1, n1, e2, n2, status, hit);
    if (status != 0) return;
    // The chosen line's points in the caller's buffer (4093 points).
    count = hit.count;
    std::memcpy(xy, hit.xy(), 2 * static_cast<size_t>(hit.count) * sizeof(double));
}
