// The partial-area functions of the area menu: new partial areas, select,
// compute one after the other or in a batch, change (in the mask or by a new
// line link) and delete. After every stored change the area's sums are
// formed again and the area is stored.
#include <cmath>
#include <cstring>
#include <vector>

#include "alnbase/kondis.h"
#include "block/heap.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/entry.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "funcs.h"
#include "internal.h"
#include "records.h"
#include "screen/textout.h"
#include "sitelib/lineinfo.h"
#include "textnumbers.h"
#include "ui.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/strutil.h"
#include "velk/texts.h"

using namespace flaeche;
using namespace flaeche::fn;

namespace {

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;

int16_t count_of(int16_t table) { return table < 1 ? int16_t{0} : STB_INFO(table, int16_t{7}); }

bool read_part(int16_t parts, int16_t entry, uint8_t* rec) {
    return parts > 0 && entry > 0 && STB_LES(parts, entry, velk::to_addr(rec)) > 0;
}

// The area's entry as the name table holds it now, into `rec`: the display
// table of "Zeichnen" may have changed it (target, code, drawing switch)
// while partial areas were worked on. Of `rec` only the key of the
// partial-area table is kept, which the functions here write.
int16_t refresh_area(int16_t area, uint8_t* rec) {
    uint8_t now[kRecLen];
    const int16_t st = read_area(state().areas, area, now);
    if (st < 0) return st;
    set_i16(now, kOffFlTfkey, i16(rec, kOffFlTfkey));
    std::memcpy(rec, now, sizeof now);
    return 0;
}

// The area's sums formed again from its partial areas, rounded, and the
// area stored: its entry and the area name table.
int16_t store_sums(int16_t kind, int16_t file, int16_t area, uint8_t* rec) {
    const State& s = state();
    double sum = 0, reduced = 0;
    int16_t st = refresh_area(area, rec);
    if (st < 0) return st;
    FLB_TF_SUMME(k0, kind, s.parts, sum, reduced, st);
    set_f64(rec, kOffFber, sum);
    set_f64(rec, kOffFred, reduced);
    FLB_FL_RUNDEN(k0, kind, rec, st);
    st = STB_SHR(s.areas, area, velk::to_addr(rec));
    if (st < 0) return st;
    st = FLB_FLSTB_SHR(k0, file, s.areas);
    return st < 0 ? st : int16_t{0};
}

// The partial-area table written under the area's key (the key kept).
int16_t write_parts(int16_t file, uint8_t* rec) {
    const int16_t key = FLB_TFSTB_SHR(k0, file, i16(rec, kOffFlTfkey), state().parts);
    if (key < 0) return key;
    set_i16(rec, kOffFlTfkey, key);
    return 0;
}

// A changed partial area that could not be written: its name and the
// status.
void part_not_stored(const uint8_t* rec, int16_t status) { not_stored(kTxtPartNotStored, rec, status); }

// A yes/no question at 8000 with a name in place of "#": the box's answer,
// 0 for yes, negative when the box could not be shown (never a "no": the
// user was not asked).
int16_t ask(int16_t text, const uint8_t* name) {
    const auto* n = reinterpret_cast<const char*>(name);
    PTV_EIN(text);
    PTVTXT(n, kNameLen, static_cast<int16_t>(velk::field_length(n, kNameLen)));
    return MLD_ALLG(k2, int16_t{8000}, int16_t{-1}, "", 0, k0, k0, k0);
}

// The line of a partial area cannot be read.
void line_lost(const uint8_t* ref) {
    PTV_EIN(int16_t{1277});
    PTVI4(int32_t{ref_record(ref)});
    PTVI2(int16_t{ref[2]});
    MLD_ALLG(k0, k0, int16_t{-1}, "", 0, k0, k0, k0);
}

double circle_perimeter(double target) { return target > 0.0 ? std::sqrt(4.0 * target * M_PI) : 0.0; }

// The loop of the functions that work partial area after partial area: the
// current one first, then those the user selects, until another menu item.
template <typename Work>
void part_after_part(int16_t own, int16_t kind, int16_t* request, int16_t& code, int16_t file, int16_t& area,
                     int16_t& part, int16_t& status, Work work) {
    int16_t req[12];
    std::memcpy(req, request, sizeof req);
    req[3] = own;
    FLB_HILFE(k0, own, kind);
    bool first = part > 0;
    while (status == 0) {
        if (!first) {
            FLB_TF_WAHL(k1, kind, req, code, file, area, part, status);
            if (status == 1 && code == own) {
                status = 0;
                continue;
            }
            if (status != 0) break;
        }
        first = false;
        if (part > 0) work(req);
    }
    FLB_HILFE(k2, k0, kind);
}

bool bad_part_function(int16_t mode, int16_t kind, int16_t file, int16_t area, int16_t part, const int16_t* request) {
    return mode != 0 || bad(kind, file, area) || area < 1 || part < 0 || request == nullptr;
}

}  // namespace

// ---- Shared pieces.

void FLB_TFTAB_PRUEF(const int16_t& mode, const int16_t& kind, int16_t& areas, int16_t& parts, const int16_t& area,
                     uint8_t* record, int16_t& status) {
    status = -1;
    const State& s = state();
    areas = s.areas;
    parts = s.parts;
    if ((mode != 0 && mode != 1) || ui::bad_kind(kind) || record == nullptr) return;
    status = -2;
    if (areas < 1 || read_area(areas, area, record) < 0) return;
    status = -3;
    if (parts < 1 || (mode == 0 && count_of(parts) < 1)) return;
    status = 0;
}

int16_t FLB_TF_TABWAHL(const int16_t& mode, const int16_t& kind, const int16_t& parts, int16_t& part) {
    if (mode != 0 || ui::bad_kind(kind) || count_of(parts) < 1) return 0;
    const int16_t view = FLB_TFTAB(k1, kind, parts);
    if (view <= 0) return 0;
    int16_t row = part > 0 ? part : int16_t{1};
    const int16_t end = STB_TED(int16_t{5}, view, int16_t{1204}, row);
    (void)STB_ZU(k0, view);  // a table in memory: its close stores nothing
    if (end != 13 || row < 1) return 0;
    part = row;
    return 1;
}

int16_t FLB_TF_GRAFWAHL(const int16_t& mode, const double& e, const double& n, const int16_t& parts, int16_t& part) {
    if (mode != 0) return -1;
    if (count_of(parts) < 1) return -3;  // no table, or one without partial areas
    const block::HeapBlock buffer(int64_t{2 * 4093} * int64_t{sizeof(double)});
    if (!buffer) return -2;
    double best = 1.0e20;
    int32_t inside = 0, points = 0;
    uint8_t ref[4] = {};
    const int16_t hit = FLB_TF_TREFFER(k0, e, n, best, inside, points, buffer.get<double>(), parts, ref);
    if (hit < 1) return 0;
    part = hit;
    return 1;
}

int16_t FLB_TF_ZEIGEN(const int16_t& mode, const int16_t& kind, const int16_t& parts, const int16_t& entry) {
    if (mode != 0 || ui::bad_kind(kind)) return -1;
    uint8_t rec[kRecLen];
    if (!read_part(parts, entry, rec)) return -1;
    uint8_t ber[kTfBerLen] = {};
    int16_t st = 0;
    FLB_TFDAT_DAT(k0, kind, ber, rec, st);
    set_i16(ber, kTbTable, parts);
    set_i16(ber, kTbEntry, entry);
    bool hidden = false;
    hide_menu(hidden);
    const int16_t mask = FLB_TFDAT_AUF(k1, kind, ber);
    int16_t answer = mask;
    if (mask > 0) {
        int16_t changed = 0;
        answer = FLB_TFDAT_BEARB(k1, kind, ber, mask, changed);
        (void)FLB_TFDAT_ZU(k0, mask);  // closes our mask: its answer was taken
    }
    show_menu(hidden);
    return answer;
}

// ---- New (code 11).

void FLB_TF_NEU(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (bad_part_function(mode, kind, file, area, part, request_in)) return;
    int16_t areas = 0, parts = 0;
    uint8_t rec[kRecLen];
    FLB_TFTAB_PRUEF(k1, kind, areas, parts, area, rec, status);
    if (status != 0) return;
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    request[3] = 11;
    FLB_HILFE(k0, int16_t{11}, kind);
    int16_t st = 0;
    FLB_TF_ERFASS(k0, kind, request, code, file, rec, part, st);
    const int16_t key = i16(rec, kOffFlTfkey);
    status = 1;
    if ((st == 1 || st < 0) && key >= 1) {
        int16_t w = refresh_area(area, rec);
        if (w >= 0) w = STB_SHR(areas, area, velk::to_addr(rec));
        if (w >= 0) w = FLB_FLSTB_SHR(k0, file, areas);
        if (w < 0) {
            store_failed(rec, w);
            status = w;
        }
    } else if (count_of(state().parts) < 1) {
        // An area left without partial areas goes, with its table.
        close_parts(part);
        const int16_t deleted = delete_area(file, area, rec);
        if (deleted < 0) status = deleted;
    }
    if (st < 0 && status == 1) status = st;
    FLB_HILFE(k2, k0, kind);
}

// ---- Select (code 12).

void FLB_TF_WAHL(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code, const int16_t& file,
                 int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad(kind, file, area) || area < 1 || part < 0 || request_in == nullptr) return;
    const State& s = state();
    if (s.parts < 1) {
        status = 2;
        return;
    }
    const int16_t parts = s.parts;
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    if (mode == 0) {
        FLB_HILFE(k0, int16_t{12}, kind);
        request[3] = 12;
    }
    request[4] = kTxtChoosePart;
    request[5] = 1251;
    request[6] = 0;
    char blank[1] = {' '};
    const int16_t typed = PTS_TEXT(k1, k0, blank, 1, k1);
    request[7] = typed > 0 ? typed : int16_t{-1};
    int16_t st = 0;
    FLB_INFO(k0, kind, area, part, st);
    status = 0;
    for (;;) {
        const int16_t input = CAE_EING(k0, request);
        int16_t chosen = 0;
        if (input == kPick) {
            double e = 0, n = 0;
            LGR_MZKOOR(e, n);
            int16_t p = 0;
            if (FLB_TF_GRAFWAHL(k0, e, n, parts, p) != 1) {
                BEEP();
                continue;
            }
            chosen = p;
        } else if (input == kOptions) {
            bool hidden = false;
            hide_menu(hidden);
            int16_t p = part;
            const int16_t picked = FLB_TF_TABWAHL(k0, kind, parts, p);
            show_menu(hidden);
            if (picked != 1) continue;
            chosen = p;
        } else if (input == kTyped) {
            uint8_t probe[kRecLen];
            std::memset(probe, ' ', sizeof probe);
            CEINC(reinterpret_cast<char*>(probe), kNameLen, int16_t{kNameLen});
            GROSS(reinterpret_cast<char*>(probe), kNameLen, int16_t{kNameLen});
            const int16_t found = STB_SUCH(parts, velk::to_addr(probe));
            if (found < 1) {
                BEEP();
                continue;
            }
            chosen = found;
        } else if (input == 31) {
            FLB_EINST_MEN(k0, kind, st);
            continue;
        } else if (input == 12 && mode == 0) {
            continue;
        } else if (general(input)) {
            continue;
        } else {
            status = 1;
            code = input;
            break;
        }
        if (chosen != part) {
            draw_part(kErase, part);
            draw_part(0, part);
            draw_part(kErase, chosen);
            draw_part(kHighlight, chosen);
            set_part(chosen, part);
        }
        FLB_INFO(k0, kind, area, part, st);
        if (mode == 1) break;
        if (FLB_TF_ZEIGEN(k0, kind, parts, part) == 1) {
            FLB_MEN_MARK(k1, kind);
        } else {
            draw_part(0, part);
            set_part(0, part);
            FLB_INFO(k0, kind, area, part, st);
            FLB_MEN_MARK(k0, kind);
        }
    }
    if (mode == 0) FLB_HILFE(k2, k0, kind);
    if (typed > 0) PTS_PUFFER(int16_t{9}, typed);
}

// ---- Compute (code 13).

void FLB_TF_BERSOLL(const int16_t& mode, const int16_t& kind, const int16_t& parts, uint8_t* rec, int16_t& status,
                    int16_t& changed) {
    status = -1;
    changed = 0;
    if (mode != 0 || ui::bad_kind(kind) || parts < 1 || rec == nullptr) return;
    uint8_t ber[kTfBerLen] = {};
    int16_t st = 0;
    FLB_TFBERS_DAT(k0, kind, ber, rec, st);
    set_i16(ber, kTbTable, parts);
    bool hidden = false;
    hide_menu(hidden);
    const int16_t mask = FLB_TFBERS_AUF(k0, kind, ber);
    status = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        status = FLB_TFBERS_BEARB(k0, kind, ber, mask, changed);
        (void)FLB_TFBERS_ZU(k0, mask);  // closes our mask: its answer was taken
        if (status == 1) FLB_TFBERS_DAT(k1, kind, ber, rec, st);
    }
    show_menu(hidden);
}

void FLB_TF_BERLIN(const int16_t& mode, const int16_t& kind, const int16_t& parts, uint8_t* rec, int16_t& status,
                   int16_t& changed) {
    status = -1;
    changed = 0;
    if (mode != 0 || ui::bad_kind(kind) || parts < 1 || rec == nullptr) return;
    bool hidden = false;
    hide_menu(hidden);
    // The point-input object behind the Info button of the result mask.
    const int16_t info = LP_POIN_NEU(k0);
    int16_t words[6];
    FLB_Z_RUND(k1, words);
    int16_t points = 0, sign = 0, st = 0;
    double a = 0, red = 0, per = 0, slope = 0;
    FLB_TF_FLAECHE(k0, rec + kOffTfLinref, words, points, i16(rec, kOffTfIfabs), sign, a, red, per, slope, st);
    status = 0;
    if (st == 0) {
        set_f64(rec, kOffFber, a);
        set_f64(rec, kOffFred, red);
        set_i16(rec, kOffTfIvz, sign);
        set_f64(rec, kOffTfUber, per);
        set_f64(rec, kOffTfUsch, slope);
        FLB_TF_RUNDEN(k0, kind, rec, st);
        uint8_t ber[kTfBerLen] = {};
        FLB_TFBER_DAT(k2, kind, ber, rec, st);
        set_i16(ber, kTbTable, parts);
        set_i16(ber, kTbPoints, points);
        const int16_t mask = FLB_TFBER_AUF(k0, kind, ber);
        status = mask < 0 ? mask : int16_t{0};
        if (mask > 0) {
            const uint8_t* ref = rec + kOffTfLinref;
            if (info > 0) LP_POIN_DAT(info, int16_t{ref[2]}, int32_t{ref_record(ref)});
            status = FLB_TFBER_BEARB(k0, kind, ber, mask, changed);
            (void)FLB_TFBER_ZU(k0, mask);  // closes our mask: its answer was taken
            if (status == 1) FLB_TFBER_DAT(k1, kind, ber, rec, st);
        }
    } else {
        line_lost(rec + kOffTfLinref);
    }
    if (points > 0) (void)STB_ZU(k0, points);  // a table in memory: its close stores nothing
    if (info > 0) (void)LP_POIN_LOE(info);     // our own button object: nothing of the user
    show_menu(hidden);
}

void FLB_TF_BER1(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, part)) return;
    const int16_t parts = state().parts;
    uint8_t rec[kRecLen];
    status = -2;
    if (!read_part(parts, part, rec)) return;
    int16_t answer = 0, changed = 0;
    if (ref_record(rec + kOffTfLinref) < 1)
        FLB_TF_BERSOLL(k0, kind, parts, rec, answer, changed);
    else
        FLB_TF_BERLIN(k0, kind, parts, rec, answer, changed);
    status = answer < 0 ? answer : int16_t{0};
    if (answer != 1) return;
    const int16_t w = STB_SHR(parts, part, velk::to_addr(rec));
    status = w < 0 ? w : int16_t{1};
}

void FLB_TF_BER(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (bad_part_function(mode, kind, file, area, part, request)) return;
    int16_t areas = 0, parts = 0;
    uint8_t rec[kRecLen];
    FLB_TFTAB_PRUEF(k0, kind, areas, parts, area, rec, status);
    if (status != 0) return;
    part_after_part(int16_t{13}, kind, request, code, file, area, part, status, [&](int16_t*) {
        int16_t st = 0;
        uint8_t before[kRecLen] = {};
        const bool kept = read_part(parts, part, before);
        FLB_TF_BER1(k0, kind, file, part, st);
        if (st == 1) {
            st = write_parts(file, rec);
            if (st < 0) {
                // Not stored: the partial area goes back to what the file
                // holds, and the user is told.
                // The failure above is the answer, told.
                if (kept && STB_SHR(parts, part, velk::to_addr(before)) >= 0) (void)write_parts(file, rec);
                part_not_stored(before, st);
            } else {
                st = store_sums(kind, file, area, rec);
                if (st < 0) store_failed(rec, st);
            }
        }
        if (st < 0) status = st;
    });
}

// ---- Batch (code 14).

void FLB_TF_STAPEL(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code, const int16_t& file,
                   int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (bad_part_function(mode, kind, file, area, part, request_in)) return;
    int16_t areas = 0, parts = 0;
    uint8_t rec[kRecLen];
    FLB_TFTAB_PRUEF(k0, kind, areas, parts, area, rec, status);
    if (status != 0) return;
    int16_t st = 0;
    if (part > 0) {
        FLB_INFO_TF(k1, kind, nullptr, st);
        draw_part(0, part);
        set_part(0, part);
    }
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    request[3] = 14;
    bool hidden = false;
    hide_menu(hidden);
    CATEXT(int16_t{1279}, k0);
    const int16_t chosen = FLB_TF_AUSWAHL(k0, kind, parts);
    CATEXR();
    status = chosen < 0 ? chosen : int16_t{0};
    if (chosen == 1) {
        // The partial areas as the file holds them, to go back to when the
        // results cannot be stored: memory must not show, nor a later store
        // write, results the user was told had failed.
        int16_t kept = 0;
        st = write_parts(file, rec);
        if (st < 0) store_failed(rec, st);
        if (st >= 0) st = STB_DOPP(parts, kept);
        if (st >= 0) FLB_TF_STAPBER(k0, kind, file, parts, st);
        // Only results taken over in the result mask change the area.
        if (st == 1) {
            st = write_parts(file, rec);
            if (st >= 0) {
                st = store_sums(kind, file, area, rec);
                // The sums stay in the loaded name table, where they match
                // the stored partial areas, and go with its next store.
                if (st < 0) store_failed(rec, st);
            } else {
                // The failure above is the answer, told.
                if (STB_DOPP(kept, parts) >= 0) (void)write_parts(file, rec);
                store_failed(rec, st);
            }
        } else if (st < 0 && kept > 0) {
            // Results the computation took over only in part.
            STB_DOPP(kept, parts);
        }
        if (kept > 0) (void)STB_ZU(k0, kept);  // a table in memory: its close stores nothing
        if (st < 0) status = st;
    }
    show_menu(hidden);
    if (status == 0) {
        status = 1;
        code = 12;
    }
}

// ---- The edit of one partial area.

namespace {

// The data mask of one partial area, its record filled and taken back by
// `dat`; `edited` runs when the user changed and accepted it. The menu is
// hidden meanwhile; the status is the mask's (negative when it failed).
struct PartMask {
    void (*dat)(const int16_t&, const int16_t&, uint8_t*, uint8_t*, int16_t&);
    int16_t (*open)(const int16_t&, const int16_t&, uint8_t*);
    int16_t (*edit)(const int16_t&, const int16_t&, uint8_t*, const int16_t&, int16_t&);
    int16_t (*close)(const int16_t&, const int16_t&);
};

// `info`: the point-input object that is handed the line while the mask
// is open (0 none).
template <typename Edited>
void edit_part(const PartMask& m, int16_t mode, int16_t kind, int16_t handle, uint8_t* rec, int16_t& status,
               int16_t& changed, int16_t info, Edited edited) {
    bool hidden = false;
    hide_menu(hidden);
    uint8_t kept[kRecLen];
    std::memcpy(kept, rec, kRecLen);
    uint8_t ber[kTfBerLen] = {};
    int16_t st = 0;
    m.dat(k0, kind, ber, rec, st);
    set_i16(ber, kTbTable, handle);
    const int16_t word = static_cast<int16_t>(mode + 0x100);
    const int16_t mask = m.open(word, kind, ber);
    status = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        const uint8_t* ref = rec + kOffTfLinref;
        if (info > 0) LP_POIN_DAT(info, int16_t{ref[2]}, int32_t{ref_record(ref)});
        status = m.edit(k0, kind, ber, mask, changed);
        m.close(k0, mask);
        if (status == 1 || status == 2) m.dat(k1, kind, ber, rec, st);
        if (status == 1 && changed == 1) edited(kept);
    }
    show_menu(hidden);
}

}  // namespace

void FLB_TF_EDLIN(const int16_t& mode, const int16_t& kind, const int16_t& handle, uint8_t* rec, int16_t& status,
                  int16_t& changed) {
    status = -1;
    changed = 0;
    if ((mode != 0 && mode != 2) || ui::bad_kind(kind) || handle < 1 || rec == nullptr) return;
    // A line that can be read gets a point-input object for the Info button.
    int16_t info = 0;
    if (FLB_LIN_INFO(k0, rec + kOffTfLinref) < 0)
        line_lost(rec + kOffTfLinref);
    else
        info = LP_POIN_NEU(k0);
    const PartMask m{FLB_TFLIN_DAT, FLB_TFLIN_AUF, FLB_TFLIN_BEARB, FLB_TFLIN_ZU};
    edit_part(m, mode, kind, handle, rec, status, changed, info, [&](const uint8_t* kept) {
        if (mode == 0) FLB_TFZEI_AKT(kErase, kept, FlbDst{});
    });
    if (info > 0) (void)LP_POIN_LOE(info);  // our own button object: nothing of the user
}

void FLB_TF_EDSOLL(const int16_t& mode, const int16_t& kind, const int16_t& handle, uint8_t* rec, int16_t& status,
                   int16_t& changed) {
    status = -1;
    changed = 0;
    if ((mode != 0 && mode != 2) || ui::bad_kind(kind) || handle < 1 || rec == nullptr) return;
    const PartMask m{FLB_TFSOLL_DAT, FLB_TFSOLL_AUF, FLB_TFSOLL_BEARB, FLB_TFSOLL_ZU};
    edit_part(m, mode, kind, handle, rec, status, changed, k0, [&](const uint8_t* kept) {
        const double p = circle_perimeter(f64(rec, kOffFsoll));
        set_f64(rec, kOffTfUber, p);
        set_f64(rec, kOffTfUsch, p);
        if (mode == 0) FLB_TFZEI_AKT(kErase, kept, FlbDst{});
    });
}

// ---- Change (code 15).

namespace {

// Links the partial area to a new line or removes its link, until one of
// them stored it or the user left: true when the record was stored.
bool relink(int16_t kind, int16_t* request_in, int16_t& code, bool linking, uint8_t* rec, int16_t& part,
            int16_t& status) {
    const int16_t parts = state().parts;
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    request[3] = 15;
    request[4] = 1242;
    request[5] = 1248;
    request[6] = 0;
    ConstructionGroup group;
    bool stored = false, done = false;
    while (!done) {
        FLB_LINREF_LEER(k0, rec + kOffTfLinref);
        int16_t result = 0;
        if (linking) {
            uint8_t ref[4] = {};
            int16_t c = 0, line_code = 0, element = 0, point = 0, st = 0;
            double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
            FLB_LINWAHL(k2, request, ref, c, k0, line_code, element, point, e1, n1, e2, n2, st);
            if (st == 1 && c == kOptions) {
                linking = false;
                continue;
            }
            if (st == 1) {
                code = c;
                status = 1;
                break;
            }
            if (st < 0) {
                status = st;
                break;
            }
            // The chosen line stands in the construction group while it is
            // tested and taken over, as in the entry.
            std::vector<int16_t> drawn = highlight_line(ref);
            int16_t used = 0, in_use = 0;
            FLB_TF_LINVERW(k0, parts, ref, used, in_use);
            if (in_use == 1) {
                ui::message(1, int16_t{1244});
                unhighlight(drawn);
                continue;
            }
            set_f64(rec, kOffTfXko, e1);
            set_f64(rec, kOffTfYko, n1);
            int16_t linecode_switch = 0;
            FLB_Z_EINST2(k1, linecode_switch);
            if (linecode_switch == 1) set_i16(rec, kOffKode, line_code);
            FLB_TF_NEULIN(k0, kind, parts, part, ref, rec, result);
            unhighlight(drawn);
        } else {
            FLB_TF_NEUSOLL(k1, kind, parts, part, rec, result);
        }
        if (result == 2) {
            linking = !linking;
            continue;
        }
        if (result < 0) status = result;
        stored = result == 1;
        done = true;
    }
    return stored;
}

}  // namespace

void FLB_TF_AEND1(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                  uint8_t* area_rec, int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || ui::bad_kind(kind) || file < 1 || area_rec == nullptr || part < 1 || request == nullptr) return;
    const int16_t parts = state().parts;
    status = -2;
    if (parts < 1) return;
    uint8_t rec[kRecLen], kept[kRecLen];
    if (!read_part(parts, part, rec)) return;
    const int16_t temp = FLB_TFSTB_LES(k0, file, k0);
    if (temp <= 0) return;
    int16_t entry = STB_SHR(temp, k0, velk::to_addr(rec));
    int16_t t = temp;
    FLB_Z_WERT1(k2, t);
    FLB_Z_WERT2(k2, entry);
    std::memcpy(kept, rec, kRecLen);
    // Out of the table while changed, so that its own name passes the check.
    const int16_t gone = STB_LOE(parts, part);
    status = 0;
    if (gone < 0) {
        status = gone;
    } else {
        set_part(0, part);
        const bool line = ref_record(rec + kOffTfLinref) >= 1;
        int16_t answer = 0, changed = 0;
        if (line)
            FLB_TF_EDLIN(k0, kind, parts, rec, answer, changed);
        else
            FLB_TF_EDSOLL(k0, kind, parts, rec, answer, changed);
        bool stored = false;
        if (answer == 2) {
            stored = relink(kind, request, code, !line, rec, part, status);
            if (stored) FLB_TFZEI_AKT(kErase, kept, FlbDst{});
        } else if (answer == 1 && changed == 1) {
            const int16_t at = STB_SHR(parts, k0, velk::to_addr(rec));
            stored = at > 0;
            if (stored) set_part(at, part);
            if (at < 0) status = at;
        } else if (answer < 0) {
            status = answer;
        }
        if (stored) {
            const int16_t w = write_parts(file, area_rec);
            if (w < 0) {
                // Not stored: the partial area goes back to what the file
                // holds, so the session does not show a change the file
                // never got; the user is told.
                status = w;
                if (part > 0 && STB_LOE(parts, part) >= 0) {
                    set_part(0, part);
                    const int16_t at = STB_SHR(parts, k0, velk::to_addr(kept));
                    if (at > 0) {
                        set_part(at, part);
                        // The failure above is the answer, told.
                        (void)write_parts(file, area_rec);
                    }
                }
                part_not_stored(rec, w);
            }
        } else {
            const int16_t at = STB_SHR(parts, k0, velk::to_addr(kept));
            if (at > 0) set_part(at, part);
        }
        draw_part(kHighlight, part);
    }
    (void)STB_ZU(k0, temp);  // a table in memory: its close stores nothing
    int16_t zero = 0;
    FLB_Z_WERT1(k2, zero);
    FLB_Z_WERT2(k2, zero);
}

void FLB_TF_AEND(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                 int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (bad_part_function(mode, kind, file, area, part, request)) return;
    int16_t areas = 0, parts = 0;
    uint8_t rec[kRecLen];
    FLB_TFTAB_PRUEF(k0, kind, areas, parts, area, rec, status);
    if (status != 0) return;
    part_after_part(int16_t{15}, kind, request, code, file, area, part, status, [&](int16_t* req) {
        int16_t st = 0;
        FLB_TF_AEND1(k0, kind, req, code, file, rec, part, st);
        if (st >= 0) {
            const int16_t w = store_sums(kind, file, area, rec);
            if (w < 0) {
                st = w;
                store_failed(rec, w);
            }
        }
        if (st != 0) status = st;
    });
}

// ---- Delete (code 16).

void FLB_TF_LOE(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (bad_part_function(mode, kind, file, area, part, request)) return;
    int16_t areas = 0, parts = 0;
    uint8_t area_rec[kRecLen];
    FLB_TFTAB_PRUEF(k0, kind, areas, parts, area, area_rec, status);
    if (status != 0) return;
    part_after_part(int16_t{16}, kind, request, code, file, area, part, status, [&](int16_t*) {
        draw_part(kErase, part);
        draw_part(kDoomed, part);
        uint8_t rec[kRecLen];
        // A partial area that cannot be read is not asked about: as a "no",
        // it stays, and the user picks the next one.
        const bool readable = read_part(parts, part, rec);
        const int16_t answer = readable ? ask(int16_t{1281}, rec) : velk::msgbox::kResultNo;
        if (!velk::msgbox::said_yes(answer)) {
            draw_part(kErase, part);
            draw_part(kHighlight, part);
            // A question that could not be shown ends the function: the
            // next selection would wait for a user who never saw it.
            if (answer < 0) status = answer;
            return;
        }
        draw_part(kErase, part);
        const int16_t gone = STB_LOE(parts, part);
        if (gone < 0) {
            status = gone;
            return;
        }
        set_part(0, part);
        const bool empty = count_of(parts) < 1;
        int16_t st = 0;
        const int16_t keep = empty ? ask(int16_t{1282}, area_rec) : int16_t{0};
        if (keep < 0) {
            // Whether the area goes too was never asked: nothing is deleted,
            // the partial area comes back as the file still holds it.
            const int16_t at = STB_SHR(parts, k0, velk::to_addr(rec));
            if (at > 0) {
                set_part(at, part);
                draw_part(kHighlight, part);
            }
            status = keep;
            return;
        }
        if (keep != 0) {
            close_parts(part);
            const int16_t deleted = delete_area(file, area, area_rec);
            status = 2;
            if (deleted < 0) {
                // Kept as the file holds it: with the partial area just
                // deleted, which was never written away.
                status = deleted;
                draw_area(0, area);
            }
            FLB_INFO(k0, kind, area, part, st);
            FLB_MEN_MARK(k0, kind);
            return;
        }
        st = write_parts(file, area_rec);
        if (st < 0) {
            // Still on the file: the partial area comes back as it is
            // stored, and the user is told.
            const int16_t at = STB_SHR(parts, k0, velk::to_addr(rec));
            if (at > 0) {
                set_part(at, part);
                draw_part(kHighlight, part);
            }
            part_not_stored(rec, st);
            status = st;
            return;
        }
        st = store_sums(kind, file, area, area_rec);
        if (st < 0) {
            store_failed(area_rec, st);
            status = st;
            return;
        }
        FLB_INFO(k0, kind, area, part, st);
        FLB_MEN_MARK(k0, kind);
        if (empty) {
            status = 1;
            code = 11;
        }
    });
}
