// The area functions behind the items of the area menu: select, compute,
// change and delete areas, one after the other.
#include <cmath>
#include <cstring>
#include <new>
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
#include "flaeche/menuflag.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "internal.h"
#include "records.h"
#include "screen/textout.h"
#include "sitelib/dispatch.h"
#include "sitelib/lineinfo.h"
#include "textnumbers.h"
#include "funcs.h"
#include "ui.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace flaeche::fn {

constexpr int16_t kTxtNotStored = 23800;

bool shown() {
    uint8_t f = 0;
    FLB_MEN_FLG(int16_t{1}, f);
    return f != 0;
}

int16_t read_area(int16_t areas, int16_t entry, uint8_t* rec) {
    if (areas < 1 || entry < 1) return -1;
    const int16_t st = STB_LES(areas, entry, velk::to_addr(rec));
    return st < 0 ? st : int16_t{0};
}

void draw_area(int16_t mode, int16_t entry) {
    const State& s = state();
    if (s.file < 1 || s.areas < 1 || entry < 1) return;
    // A stop of an earlier drawing must not leave this area half drawn.
    CAT_INI(int16_t{0});
    FLB_FLZEI(mode, s.file, s.areas, entry);
}

void draw_part(int16_t mode, int16_t entry) {
    const State& s = state();
    if (s.parts < 1 || entry < 1) return;
    const FlbDst none{};
    FLB_TFZEI(mode, s.parts, entry, none);
}

void set_area(int16_t area, int16_t& current) {
    current = area;
    int16_t v = area;
    FLB_Z_AKTFL(int16_t{2}, v);
}
void set_part(int16_t part, int16_t& current) {
    current = part;
    int16_t v = part;
    FLB_Z_AKTTF(int16_t{2}, v);
}
void close_parts(int16_t& part) {
    State& s = state();
    if (s.parts > 0) (void)STB_ZU(int16_t{0}, s.parts);  // a table in memory: its close stores nothing
    int16_t zero = 0;
    FLB_Z_TFTAB(int16_t{2}, zero);
    set_part(0, part);
}
int16_t load_parts(int16_t file, const uint8_t* area) {
    const int16_t zero = 0;
    int16_t parts = FLB_TFSTB_LES(zero, file, i16(area, kOffFlTfkey));
    if (parts < 0) parts = 0;
    FLB_Z_TFTAB(int16_t{2}, parts);
    return parts;
}

namespace {

// The name table without the area at `entry`, on the file as well, and then
// its partial-area table: 0, or the failure; `back` the entry the area is
// in again (0: it is gone all the same).
int16_t drop_area(int16_t file, int16_t entry, const uint8_t* rec, int16_t& back) {
    State& s = state();
    const int16_t zero = 0;
    back = entry;
    const int16_t gone = STB_LOE(s.areas, entry);
    if (gone < 0) return gone;
    back = 0;
    // The name table goes to the file before the partial areas go: a
    // partial-area table that no area names is only unused, while an area
    // whose key names no table would be damaged.
    int16_t st = FLB_FLSTB_SHR(zero, file, s.areas);
    const int16_t key = i16(rec, kOffFlTfkey);
    if (st >= 0) {
        st = key > 0 ? FLB_DS_LOE(zero, file, key) : int16_t{0};
        // A table that is not there any more is as good as deleted.
        if (st >= 0 || st == kMissing) return 0;
        const int16_t parts = FLB_TFSTB_LES(zero, file, key);
        if (parts <= 0) return st;  // gone in spite of the failure
        (void)STB_ZU(zero, parts);  // a table in memory: its close stores nothing
    }
    // The partial areas are still stored: the area comes back with them,
    // on the file as well, whatever the failed write left there.
    const int16_t at = STB_SHR(s.areas, zero, velk::to_addr(rec));
    if (at > 0) {
        back = at;
        // Written again with it; the failure above is the answer, told.
        (void)FLB_FLSTB_SHR(zero, file, s.areas);
    }
    return st;
}

}  // namespace

int16_t delete_area(int16_t file, int16_t& area, const uint8_t* rec) {
    int16_t back = 0;
    const int16_t st = drop_area(file, area, rec, back);
    set_area(back, area);
    if (st < 0 && area > 0) load_parts(file, rec);
    // Kept or gone, the user learns that the file did not take the delete.
    if (st < 0) store_failed(rec, st);
    return st;
}

void hide_menu(bool& hidden) {
    hidden = CADINFO(int16_t{201}) == 1;
    if (hidden) CAM_ANZEIG(int16_t{10});
}
void show_menu(bool hidden) {
    if (hidden) CAM_ANZEIG(int16_t{0});
}

bool bad(int16_t kind, int16_t file, int16_t area) { return (kind != 1 && kind != 2) || file < 1 || area < 0; }

bool general(int16_t code) {
    if (code < 10000 || code > 10299) return false;
    int16_t c = code;
    return ALLGPRO(c) == 1;
}

// A store that failed is told with the area's name and the status, so that
// the user does not take the area for stored.
void not_stored(int16_t text, const uint8_t* name, int16_t status) {
    PTVEIN(text);
    if (name != nullptr) {
        const auto* n = reinterpret_cast<const char*>(name);
        PTVTXT(n, kNameLen, static_cast<int16_t>(velk::field_length(n, kNameLen)));
    }
    PTVI2(status);
    MLD_ALLG(int16_t{0}, int16_t{4000}, int16_t{-1}, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
}

void store_failed(const uint8_t* area, int16_t status) { not_stored(kTxtNotStored, area, status); }

std::vector<int16_t> highlight_line(const uint8_t* ref) noexcept {
    std::vector<int16_t> drawn;
    const int16_t layer = ref[2], record = velk::get_i16(ref);
    if (layer <= 0 || record <= 0) return drawn;
    // The room first: a line drawn into the construction group that could
    // not be remembered would stay there. Without it the line is not shown.
    try {
        drawn.reserve(1);
    } catch (const std::bad_alloc&) {
        return drawn;
    }
    const int16_t element = KON_LLIN(int16_t{0}, layer, record, int16_t{0});
    if (element > 0) drawn.push_back(element);
    return drawn;
}

void unhighlight(std::vector<int16_t>& drawn) {
    for (const int16_t d : drawn)
        if (d > 0) KON_LOSCH(int16_t{1}, d);
    drawn.clear();
}

ConstructionGroup::ConstructionGroup() {
    KON_FARBEN(int16_t{0}, colour1_, colour2_);
    group_ = KON_FRGRNR();
    previous_ = KON_GRUPP(group_);
    int16_t six = 6, minus = -1;
    KON_FARBEN(int16_t{1}, six, minus);
}
ConstructionGroup::~ConstructionGroup() {
    KON_LOSCH(int16_t{2}, group_);
    KON_GRUPP(previous_);
    KON_FARBEN(int16_t{1}, colour1_, colour2_);
}

}  // namespace flaeche::fn

using namespace flaeche::fn;

// ---- Shared pieces.

void FLB_FLTAB_PRUEF(const int16_t& mode, const int16_t& kind, int16_t& table, int16_t& status) {
    status = -2;
    table = state().areas;
    if ((mode != 0 && mode != 1) || (kind != 1 && kind != 2)) {
        status = -1;
        return;
    }
    if (table < 1) return;
    if (mode == 0 && STB_INFO(table, int16_t{7}) < 1) return;
    status = 0;
}

int16_t FLB_FL_TABWAHL(const int16_t& mode, const int16_t& kind, const int16_t& areas, int16_t& area) {
    if (mode != 0 || (kind != 1 && kind != 2) || areas < 1 || STB_INFO(areas, int16_t{7}) < 1) return 0;
    const int16_t one = 1;
    const int16_t view = FLB_FLTAB(one, kind, areas);
    if (view <= 0) return 0;
    int16_t row = area > 0 ? area : int16_t{1};
    const int16_t end = STB_TED(int16_t{5}, view, int16_t{1205}, row);
    (void)STB_ZU(int16_t{0}, view);  // a table in memory: its close stores nothing
    if (end != 13 || row < 1) return 0;
    area = row;
    return 1;
}

int16_t FLB_FL_TREFFER1(const int16_t& current, const int16_t& file, const int16_t& areas, const int16_t& entry,
                        const double& e, const double& n, double& best, int32_t& inside, int32_t& points, double* xy) {
    if (file < 1 || areas < 1 || entry < 1 || xy == nullptr) return 0;
    uint8_t rec[kRecLen];
    if (read_area(areas, entry, rec) < 0 || i16(rec, kOffFlTfkey) < 1) return 0;
    if (current != 1 && (!shown() || i16(rec, kOffFlIzei) < 1)) return 0;
    const int16_t parts = FLB_TFSTB_LES(int16_t{0}, file, i16(rec, kOffFlTfkey));
    if (parts < 1) return 0;
    uint8_t ref[4] = {};
    const int16_t hit = FLB_TF_TREFFER(int16_t{0}, e, n, best, inside, points, xy, parts, ref);
    (void)STB_ZU(int16_t{0}, parts);  // a table in memory: its close stores nothing
    return hit > 0 ? hit : int16_t{0};
}

int16_t FLB_FL_TREFFER(const int16_t& mode, const double& e, const double& n, const int16_t& file, const int16_t& areas,
                       int16_t& area, int16_t& part) {
    if (mode != 0 || file < 1 || areas < 1) return -1;
    const int16_t count = STB_INFO(areas, int16_t{7});
    if (count < 1) return -3;
    // The line polygons' work buffer comes from the heap: none, no hit (-2).
    const block::HeapBlock buffer(int64_t{2 * 4093} * int64_t{sizeof(double)});
    if (!buffer) return -2;
    double* const xy = buffer.get<double>();
    double best = 1.0e20;
    int32_t inside = 0, points = 0;
    int16_t hit_area = 0, hit_part = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const int16_t current = i == area ? int16_t{1} : int16_t{0};
        const int16_t hit = FLB_FL_TREFFER1(current, file, areas, i, e, n, best, inside, points, xy);
        if (hit > 0) {
            hit_area = i;
            hit_part = hit;
        }
    }
    if (hit_area == 0) return 0;
    area = hit_area;
    part = hit_part;
    return 1;
}

int16_t FLB_FL_ZEIGEN(const int16_t& mode, const int16_t& kind, const int16_t& areas, const int16_t& entry) {
    if (mode != 0 || (kind != 1 && kind != 2)) return -1;
    uint8_t area[kRecLen];
    if (read_area(areas, entry, area) < 0) return -1;
    uint8_t ber[kBerLen] = {};
    int16_t st = 0;
    const int16_t zero = 0;
    FLB_FLDAT_DAT(zero, kind, ber, area, st);
    set_i16(ber, kBerTable, areas);
    set_i16(ber, kBerEntry, entry);
    bool hidden = false;
    hide_menu(hidden);
    const int16_t mask = FLB_FLDAT_AUF(zero, kind, ber);
    int16_t answer = mask;
    if (mask > 0) {
        int16_t changed = 0;
        answer = FLB_FLDAT_BEARB(zero, kind, ber, mask, changed);
        (void)FLB_FLDAT_ZU(zero, mask);  // closes our mask: its answer was taken
    }
    show_menu(hidden);
    return answer;
}

// ---- Select (code 2).

void FLB_FL_WAHL(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code, const int16_t& file,
                 int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad(kind, file, area) || request_in == nullptr) return;
    State& s = state();
    if (s.areas < 1) {
        status = 2;
        return;
    }
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    if (mode == 0) {
        FLB_HILFE(int16_t{0}, int16_t{2}, kind);
        request[3] = 2;
    }
    request[4] = kTxtChooseArea;
    request[5] = 1251;
    request[6] = 0;
    char blank[1] = {' '};
    const int16_t typed = PTS_TEXT(int16_t{1}, int16_t{0}, blank, 1, int16_t{1});
    request[7] = typed > 0 ? typed : int16_t{-1};
    int16_t st = 0;
    FLB_INFO(int16_t{0}, kind, area, part, st);
    status = 0;
    for (;;) {
        const int16_t input = CAE_EING(int16_t{0}, request);
        const int16_t previous = area, previous_part = part;
        int16_t chosen = 0, chosen_part = 0;
        if (input == kPick) {
            double e = 0, n = 0;
            LGR_MZKOOR(e, n);
            int16_t a = area, p = 0;
            const int16_t hit = FLB_FL_TREFFER(int16_t{0}, e, n, file, s.areas, a, p);
            if (hit == 1) {
                chosen = a;
                chosen_part = p;
            } else {
                // Without its work buffer the pick is simply not taken.
                if (hit != -2) BEEP();
                continue;
            }
        } else if (input == kOptions) {
            bool hidden = false;
            hide_menu(hidden);
            int16_t a = area;
            const int16_t picked = FLB_FL_TABWAHL(int16_t{0}, kind, s.areas, a);
            show_menu(hidden);
            if (picked != 1) continue;
            chosen = a;
            chosen_part = 1;
        } else if (input == kTyped) {
            uint8_t probe[kRecLen];
            std::memset(probe, ' ', sizeof probe);
            CEINC(reinterpret_cast<char*>(probe), kNameLen, int16_t{kNameLen});
            GROSS(reinterpret_cast<char*>(probe), kNameLen, int16_t{kNameLen});
            const int16_t found = STB_SUCH(s.areas, velk::to_addr(probe));
            if (found < 1) {
                BEEP();
                continue;
            }
            chosen = found;
            chosen_part = 1;
        } else if (input == 31) {
            FLB_EINST_MEN(int16_t{0}, kind, st);
            continue;
        } else if (input == 2 && mode == 0) {
            continue;
        } else if (general(input)) {
            continue;
        } else {
            status = 1;
            code = input;
            break;
        }
        // The chosen area becomes current.
        uint8_t rec[kRecLen];
        bool switched_on = false, table_changed = false;
        if (chosen != previous) {
            if (previous > 0 && read_area(s.areas, previous, rec) == 0 && i16(rec, kOffFlIzei) == 1) {
                draw_area(kErase, previous);
                if (shown()) draw_area(kOther, previous);
            }
            if (read_area(s.areas, chosen, rec) < 0) continue;
            if (i16(rec, kOffFlIzei) == 1) {
                draw_area(kEraseShown, chosen);
            } else {
                set_i16(rec, kOffFlIzei, 1);
                // Drawn only when the table holds it: a refused store leaves
                // the area as it was.
                if (STB_SHR(s.areas, chosen, velk::to_addr(rec)) <= 0) continue;
                switched_on = table_changed = true;
            }
            draw_area(0, chosen);
            set_area(chosen, area);
            close_parts(part);
            load_parts(file, rec);
            set_part(chosen_part, part);
            draw_part(kHighlight, part);
        } else if (chosen_part != previous_part) {
            draw_part(0, previous_part);
            draw_part(kErase, chosen_part);
            draw_part(kHighlight, chosen_part);
            set_part(chosen_part, part);
        }
        FLB_INFO(int16_t{0}, kind, area, part, st);
        bool confirmed = mode == 1 || FLB_FL_ZEIGEN(int16_t{0}, kind, s.areas, area) == 1;
        int16_t unstored = 0;
        if (confirmed && table_changed) {
            unstored = FLB_FLSTB_SHR(int16_t{0}, file, s.areas);
            if (unstored < 0) {
                // The display switch the choice turned on is not on the
                // file: the user is told, and the area goes back as the
                // file holds it, not drawn and not current.
                if (read_area(s.areas, area, rec) == 0) store_failed(rec, unstored);
                confirmed = false;
            }
        }
        if (confirmed) {
            FLB_MEN_MARK(int16_t{1}, kind);
        } else {
            close_parts(part);
            if (read_area(s.areas, area, rec) == 0 && i16(rec, kOffFlIzei) == 1) {
                draw_area(kErase, area);
                if (switched_on) {
                    set_i16(rec, kOffFlIzei, 0);
                    // The row just read, written back in its place: that takes
                    // no memory and no file, so the switch is off as on the file.
                    (void)STB_SHR(s.areas, area, velk::to_addr(rec));
                } else if (shown()) {
                    draw_area(kOther, area);
                }
            }
            set_area(0, area);
            FLB_INFO(int16_t{0}, kind, area, part, st);
            FLB_MEN_MARK(int16_t{0}, kind);
        }
        if (unstored < 0) {
            status = unstored;
            break;
        }
        if (mode == 1 && area > 0) break;
    }
    if (mode == 0) FLB_HILFE(int16_t{2}, int16_t{0}, kind);
    if (typed > 0) PTS_PUFFER(int16_t{9}, typed);
}

// ---- Compute (code 3).

void FLB_FL_BER1(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& area, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area)) return;
    State& s = state();
    uint8_t rec[kRecLen];
    status = -2;
    if (s.areas < 1 || read_area(s.areas, area, rec) < 0) return;
    status = -3;
    if (s.parts < 1) return;
    int16_t work = 0, computation = 0, st = 0;
    double sum = 0, reduced = 0;
    const int16_t zero = 0, one = 1, two = 2;
    FLB_TF_BERALL(one, kind, file, s.parts, work, computation, sum, reduced, status);
    if (status == 0) {
        bool hidden = false;
        hide_menu(hidden);
        set_f64(rec, kOffFber, sum);
        set_f64(rec, kOffFred, reduced);
        FLB_FL_RUNDEN(zero, kind, rec, st);
        uint8_t ber[kBerLen] = {};
        FLB_FLBER_DAT(two, kind, ber, rec, st);
        set_i16(ber, kBerTable, s.areas);
        set_i16(ber, kBerEntry, area);
        const int16_t mask = FLB_FLBER_AUF(zero, kind, ber);
        status = mask < 0 ? mask : int16_t{0};
        if (mask > 0) {
            int16_t changed = 0;
            const int16_t answer = FLB_FLBER_BEARB(zero, kind, ber, computation, mask, changed);
            (void)FLB_FLBER_ZU(zero, mask);  // closes our mask: its answer was taken
            if (answer < 0) status = answer;
            if (answer == 1) {
                FLB_FLBER_DAT(one, kind, ber, rec, st);
                FLB_FL_SPEICH(zero, kind, file, s.areas, area, s.parts, work, rec, st);
                if (st < 0) {
                    store_failed(rec, st);
                    status = st;
                }
            }
        }
        show_menu(hidden);
    }
    int16_t released = 0;
    FLB_TF_BERALL(two, kind, file, s.parts, work, computation, sum, reduced, released);
}

namespace {

// The loop of the functions that work area after area: the current area
// first, then the areas the user selects, until another menu item.
template <typename Work>
void area_after_area(int16_t own, int16_t kind, int16_t* request, int16_t& code, int16_t file, int16_t& area,
                     int16_t& part, int16_t& status, Work work) {
    int16_t table = 0;
    FLB_FLTAB_PRUEF(int16_t{0}, kind, table, status);
    if (status != 0) return;
    int16_t req[12];
    std::memcpy(req, request, sizeof req);
    req[3] = own;
    FLB_HILFE(int16_t{0}, own, kind);
    bool first = area > 0;
    while (status == 0) {
        if (!first) {
            FLB_FL_WAHL(int16_t{1}, kind, req, code, file, area, part, status);
            if (status == 1 && code == own) {
                status = 0;
                continue;
            }
            if (status != 0) break;
        }
        first = false;
        if (area > 0) work();
    }
    FLB_HILFE(int16_t{2}, int16_t{0}, kind);
}

}  // namespace

void FLB_FL_BER(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area) || request == nullptr) return;
    area_after_area(int16_t{3}, kind, request, code, file, area, part, status, [&] {
        int16_t st = 0;
        FLB_FL_BER1(int16_t{0}, kind, file, area, st);
        if (st < 0) status = st;
    });
}

// ---- Change (code 5).

void FLB_FL_AEND1(const int16_t& mode, const int16_t& kind, const int16_t& file, int16_t& area, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area)) return;
    State& s = state();
    uint8_t rec[kRecLen], kept[kRecLen];
    status = -2;
    if (s.areas < 1 || read_area(s.areas, area, rec) < 0) return;
    std::memcpy(kept, rec, sizeof kept);
    // Out of the table while in the mask, so its own name passes the check.
    const int16_t gone = STB_LOE(s.areas, area);
    if (gone < 0) {
        status = gone;
        return;
    }
    area = 0;
    bool hidden = false;
    hide_menu(hidden);
    uint8_t ber[kBerLen] = {};
    int16_t st = 0;
    const int16_t zero = 0, one = 1, two = 2;
    FLB_FLDAT_DAT(zero, kind, ber, rec, st);
    set_i16(ber, kBerTable, s.areas);
    const int16_t mask = FLB_FLDAT_AUF(two, kind, ber);
    int16_t changed = 0, answer = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        answer = FLB_FLDAT_BEARB(two, kind, ber, mask, changed);
        (void)FLB_FLDAT_ZU(zero, mask);  // closes our mask: its answer was taken
    }
    status = 0;
    if (answer == 1 && changed == 1) {
        FLB_FLDAT_DAT(one, kind, ber, rec, st);
        if (i16(rec, kOffFlIzei) == 0) status = 1;
        const int16_t at = STB_SHR(s.areas, zero, velk::to_addr(rec));
        if (at > 0) {
            area = at;
            const int16_t w = FLB_FLSTB_SHR(zero, file, s.areas);
            if (w < 0) {
                // Not stored: the area goes back to what it was, in memory
                // and on the file, so the session does not show a change
                // the file never got; the user is told.
                status = w;
                if (STB_LOE(s.areas, at) >= 0) {
                    area = 0;
                    const int16_t back = STB_SHR(s.areas, zero, velk::to_addr(kept));
                    if (back > 0) {
                        area = back;
                        // The failure above is the answer, told.
                        (void)FLB_FLSTB_SHR(zero, file, s.areas);
                    }
                }
                store_failed(rec, w);
            }
        } else {
            status = at < 0 ? at : int16_t{-1};
            // The area stays as it was, so no later store of the table
            // leaves it out and its partial areas named by nothing.
            const int16_t back = STB_SHR(s.areas, zero, velk::to_addr(kept));
            if (back > 0) area = back;
            store_failed(rec, status);
        }
    } else {
        const int16_t at = STB_SHR(s.areas, zero, velk::to_addr(kept));
        if (at > 0) area = at;
        if (answer < 0) status = answer;
    }
    show_menu(hidden);
    int16_t v = area;
    FLB_Z_AKTFL(int16_t{2}, v);
}

void FLB_FL_AEND(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                 int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area) || request == nullptr) return;
    area_after_area(int16_t{5}, kind, request, code, file, area, part, status, [&] {
        int16_t st = 0;
        FLB_FL_AEND1(int16_t{0}, kind, file, area, st);
        if (st < 0) {
            status = st;
        } else if (st == 1) {
            const State& s = state();
            if (s.parts > 0) {
                const FlbDst none{};
                // A stop of an earlier drawing must not leave them on screen.
                CAT_INI(int16_t{0});
                FLB_TFZEI_ALLE(kErase, s.parts, none);
            }
            set_area(0, area);
            close_parts(part);
            int16_t i = 0;
            FLB_INFO(int16_t{0}, kind, area, part, i);
            FLB_MEN_MARK(int16_t{0}, kind);
        }
    });
}

// ---- Delete (code 6).

void FLB_FL_LOE(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area) || request == nullptr) return;
    area_after_area(int16_t{6}, kind, request, code, file, area, part, status, [&] {
        State& s = state();
        uint8_t rec[kRecLen];
        if (const int16_t r = read_area(s.areas, area, rec); r < 0) {
            // Not read, not asked: the function ends rather than wait for
            // the next choice.
            status = r;
            return;
        }
        const bool drawn = i16(rec, kOffFlIzei) == 1;
        if (drawn) draw_area(kDoomed, area);
        const int16_t n = static_cast<int16_t>(velk::field_length(reinterpret_cast<const char*>(rec), kNameLen));
        PTVEIN(int16_t{1270});
        PTVTXT(reinterpret_cast<const char*>(rec), kNameLen, n);
        const int16_t answer =
            MLD_ALLG(int16_t{2}, int16_t{8000}, int16_t{-1}, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        if (answer != 0) {
            if (drawn) {
                draw_area(kErase, area);
                draw_area(0, area);
            }
            if (part > 0) draw_part(kHighlight, part);
            // A question that could not be shown was never answered: the
            // function ends with its failure.
            if (answer < 0) status = answer;
            return;
        }
        close_parts(part);
        if (drawn) draw_area(kErase, area);
        const int16_t st = delete_area(file, area, rec);
        if (st < 0) {
            // Kept with its partial areas, current and drawn.
            status = st;
            if (drawn) draw_area(0, area);
        }
        int16_t i = 0;
        FLB_INFO(int16_t{0}, kind, area, part, i);
        FLB_MEN_MARK(int16_t{0}, kind);
        if (status == 0 && STB_INFO(s.areas, int16_t{7}) == 0) status = 2;
    });
}

// ---- New (code 1).

void FLB_FL_VORB(const int16_t& mode, const int16_t& kind, const int16_t& areas, const int16_t& area, uint8_t* rec,
                 int16_t& status) {
    status = -1;
    if (mode != 0 || (kind != 1 && kind != 2) || rec == nullptr) return;
    status = 0;
    const bool copy = areas > 0 && area > 0 && STB_INFO(areas, int16_t{7}) > 0 && read_area(areas, area, rec) == 0;
    if (!copy) {
        std::memset(rec, 0, kRecLen);
        std::memset(rec, ' ', kNameLen);
        set_i16(rec, kOffIzufl, 1);
        set_i16(rec, kOffIber, 1);
        FLB_BESCHR_INI(int16_t{0}, kind, reinterpret_cast<char*>(rec + kOffZeile), 240);
        set_i16(rec, kOffFlIzei, 1);
    }
    set_f64(rec, kOffFber, 0.0);
    set_f64(rec, kOffFred, 0.0);
    set_i16(rec, kOffFlTfkey, 0);
    std::memset(rec + kOffFlTfkey + 2, 0, kRecLen - kOffFlTfkey - 2);
}

void FLB_FL_NEU(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code, const int16_t& file,
                int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if (mode != 0 || bad(kind, file, area) || request == nullptr) return;
    int16_t areas = 0;
    FLB_FLTAB_PRUEF(int16_t{1}, kind, areas, status);
    if (status != 0) return;
    const int16_t zero = 0, one = 1;
    FLB_HILFE(zero, one, kind);
    int16_t st = 0;
    FLB_INFO(one, kind, area, part, st);
    uint8_t rec[kRecLen];
    FLB_FL_VORB(zero, kind, areas, area, rec, st);
    if (area > 0) {
        uint8_t current[kRecLen];
        if (read_area(areas, area, current) == 0 && i16(current, kOffFlIzei) == 1) {
            draw_area(kErase, area);
            draw_area(kOther, area);
        }
        close_parts(part);
        set_area(0, area);
    }
    bool hidden = false;
    hide_menu(hidden);
    uint8_t ber[kBerLen] = {};
    FLB_FLNEU_DAT(zero, kind, ber, rec, st);
    set_i16(ber, kBerTable, areas);
    set_i16(ber, kBerEntry, 0);
    const int16_t mask = FLB_FLNEU_AUF(one, kind, ber);
    int16_t answer = mask < 0 ? mask : int16_t{0};
    if (mask > 0) {
        int16_t changed = 0;
        answer = FLB_FLNEU_BEARB(zero, kind, ber, mask, changed);
        (void)FLB_FLNEU_ZU(zero, mask);  // closes our mask: its answer was taken
    }
    show_menu(hidden);
    status = answer < 0 ? answer : int16_t{0};
    if (answer == 1) {
        FLB_FLNEU_DAT(one, kind, ber, rec, st);
        FLB_INFO_FL(zero, kind, rec, st);
        set_part(0, part);
        code = 11;
        FLB_TF_ERFASS(one, kind, request, code, file, rec, part, st);
        status = 1;
        // An area is stored only with partial areas; those stored before an
        // error stay with their area.
        const int16_t key = i16(rec, kOffFlTfkey);
        if ((st == 1 || st < 0) && key > 0) {
            const int16_t at = STB_SHR(areas, zero, velk::to_addr(rec));
            int16_t w = at > 0 ? int16_t{0} : at < 0 ? at : int16_t{-1};
            if (at > 0) {
                set_area(at, area);
                w = FLB_FLSTB_SHR(zero, file, areas);
                if (w < 0) {
                    // Not stored: the area comes out again, in memory and on
                    // the file, with the partial-area table written for it,
                    // so the session does not show an area the file has not
                    // got; the user is told.
                    draw_area(kErase, at);
                    set_area(0, area);
                    // The failure above is the answer, told.
                    if (STB_LOE(areas, at) >= 0) (void)FLB_FLSTB_SHR(zero, file, areas);
                }
            }
            if (w < 0) {
                close_parts(part);
                // A table no area names is only unused when its delete fails.
                (void)FLB_DS_LOE(zero, file, key);
                store_failed(rec, w);
                st = w;
            }
        } else {
            close_parts(part);
        }
        if (st < 0) status = st;
    }
    FLB_HILFE(int16_t{2}, zero, kind);
}

// ---- The menu's dispatch.

namespace flaeche {

int16_t run_function(int16_t code, int16_t kind, int16_t* request, int16_t& next, int16_t& area, int16_t& part) {
    int16_t file = 0, status = 0;
    FLB_Z_DATEI(int16_t{1}, file);
    next = code;
    const int16_t zero = 0;
    if (file < 1 && code != 31) return -1;
    switch (code) {
        case 1: FLB_FL_NEU(zero, kind, request, next, file, area, part, status); break;
        case 2: FLB_FL_WAHL(zero, kind, request, next, file, area, part, status); break;
        case 3: FLB_FL_BER(zero, kind, request, next, file, area, part, status); break;
        case 5: FLB_FL_AEND(zero, kind, request, next, file, area, part, status); break;
        case 4: FLB_FL_STAPEL_MEN(zero, kind, request, next, file, area, part, status); break;
        case 6: FLB_FL_LOE(zero, kind, request, next, file, area, part, status); break;
        case 11: FLB_TF_NEU(zero, kind, request, next, file, area, part, status); break;
        case 12: FLB_TF_WAHL(zero, kind, request, next, file, area, part, status); break;
        case 13: FLB_TF_BER(zero, kind, request, next, file, area, part, status); break;
        case 14: FLB_TF_STAPEL(zero, kind, request, next, file, area, part, status); break;
        case 15: FLB_TF_AEND(zero, kind, request, next, file, area, part, status); break;
        case 16: FLB_TF_LOE(zero, kind, request, next, file, area, part, status); break;
        case 21: {
            const int16_t one = 1;
            FLB_FL_STAPEL_MEN(one, kind, request, next, file, area, part, status);
            break;
        }
        default: FLB_NICHT_REAL(); break;
    }
    return status;
}

}  // namespace flaeche
