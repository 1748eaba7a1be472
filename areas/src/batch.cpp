// The batch computation of the marked areas and the block area: every
// marked area recomputed from its partial areas, the signed sums shown in
// one result mask, and only OK stores the recomputed areas.
#include <cstring>

#include "block/stb.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "funcs.h"
#include "internal.h"
#include "records.h"
#include "textnumbers.h"
#include "ui.h"

using namespace flaeche;
using namespace flaeche::fn;

void FLB_FL_SUMME(const int16_t& mode, const int16_t& kind, const int16_t& file, const uint8_t* area, int16_t& work,
                  int16_t& computation, double& sum, double& reduced, int16_t& status) {
    status = -1;
    if (ui::bad_kind(kind) || file < 1) return;
    const int16_t zero = 0, one = 1, two = 2;
    if (mode == 2) {
        FLB_TF_BERALL(two, kind, file, one, work, computation, sum, reduced, status);
        return;
    }
    if (mode != 1 || area == nullptr) return;
    work = computation = 0;
    sum = reduced = 0.0;
    status = -2;
    const int16_t key = i16(area, kOffFlTfkey);
    if (key < 1) return;
    const int16_t parts = FLB_TFSTB_LES(zero, file, key);
    if (parts <= 0) return;
    FLB_TF_BERALL(one, kind, file, parts, work, computation, sum, reduced, status);
    (void)STB_ZU(zero, parts);  // a table in memory: its close stores nothing
}

namespace {

// Stores the recomputed areas of the list; a failure stops the loop and is
// told with the area's name, so that it is not taken for stored, and is
// the status.
int16_t store_all(int16_t kind, int16_t file, int16_t areas, int16_t result, int16_t list) {
    const int16_t n = STB_INFO(list, int16_t{7});
    const int16_t zero = 0;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t ber[kBerLen], rec[kRecLen];
        std::memset(rec, ' ', kNameLen);
        int16_t st = STB_LES(list, i, velk::to_addr(ber));
        if (st >= 0) st = STB_LES(result, i, velk::to_addr(rec));
        int16_t at = 0;
        if (st >= 0) {
            at = STB_SUCH(areas, velk::to_addr(rec));
            if (at < 1) st = at < 0 ? at : int16_t{-2};
        }
        if (st >= 0 && i16(rec, kOffFlTfkey) < 1) st = -2;
        int16_t stored = 0;
        if (st >= 0) {
            stored = FLB_TFSTB_LES(zero, file, i16(rec, kOffFlTfkey));
            if (stored <= 0) st = stored < 0 ? stored : int16_t{-2};
        }
        if (st >= 0) {
            FLB_FL_SPEICH(zero, kind, file, areas, at, stored, i16(ber, kBerTable), rec, st);
            (void)STB_ZU(zero, stored);  // a table in memory: its close stores nothing
        }
        if (st < 0) {
            store_failed(rec, st);
            return st;
        }
    }
    return 0;
}

}  // namespace

namespace {

// The batch computation; `store_failed` tells a failed store after OK (told
// to the user) from the errors of the computation itself.
void run_batch(int16_t mode, int16_t kind, int16_t file, int16_t areas, int16_t& status, bool& store_failed) {
    store_failed = false;
    status = -1;
    if ((mode != 0 && mode != 1) || ui::bad_kind(kind) || file < 1 || areas < 1) return;
    const int16_t n = STB_INFO(areas, int16_t{7});
    status = -2;
    if (n < 1) return;
    const int16_t zero = 0, one = 1, two = 2;
    const int16_t result = FLB_FLSTB_LES(two, file);
    if (result <= 0) {
        status = result < 0 ? result : int16_t{-1};
        return;
    }
    const int16_t list = STB_NEU(zero, "", 0, int16_t{kBerLen}, int16_t{3}, int16_t{kNameLen}, int16_t{kBerName}, zero);
    if (list <= 0) {
        (void)STB_ZU(zero, result);  // a table in memory: its close stores nothing
        status = list < 0 ? list : int16_t{-1};
        return;
    }
    status = 0;
    double sum = 0.0, reduced = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t rec[kRecLen];
        if (read_area(areas, i, rec) < 0) {
            status = -2;
            break;
        }
        if (i16(rec, kOffIber) != 1) continue;
        int16_t work = 0, computation = 0, st = 0;
        double s = 0.0, r = 0.0;
        FLB_FL_SUMME(one, kind, file, rec, work, computation, s, r, st);
        // An area whose partial areas cannot be read keeps its stored values
        // and is not stored again.
        if (st == 0) {
            set_f64(rec, kOffFber, s);
            set_f64(rec, kOffFred, r);
            FLB_FL_RUNDEN(zero, kind, rec, st);
        }
        uint8_t ber[kBerLen] = {};
        FLB_FLBER_DAT(two, kind, ber, rec, st);
        const double factor = i16(rec, kOffIzufl) == 1 ? 1.0 : -1.0;
        if (i16(rec, kOffIsoll) == 1) {
            sum += factor * f64(rec, kOffFsoll);
            reduced += factor * f64(rec, kOffFsoll);
        } else {
            sum += factor * f64(rec, kOffFber);
            reduced += factor * f64(rec, kOffFred);
        }
        set_i16(ber, kBerTable, work);
        set_i16(ber, kBerComputation, computation);
        int16_t in = STB_SHR(result, zero, velk::to_addr(rec));
        if (in > 0) in = STB_SHR(list, zero, velk::to_addr(ber));
        if (in <= 0) {
            FLB_FL_SUMME(two, kind, file, rec, work, computation, s, r, st);
            status = in < 0 ? in : int16_t{-1};
            break;
        }
    }
    int16_t count = STB_INFO(result, int16_t{7});
    if (status == 0 && count > 0) {
        bool hidden = false;
        hide_menu(hidden);
        const int16_t batch_kind = mode == 1 ? one : zero;
        const int16_t mask = FLB_FLSTP_AUF(batch_kind, kind, result, count, sum, reduced);
        if (mask > 0) {
            int16_t changed = 0;
            const int16_t answer = FLB_FLSTP_BEARB(batch_kind, kind, result, list, sum, reduced, mask, changed);
            (void)FLB_FLSTP_ZU(zero, mask);  // closes our mask: its answer was taken
            if (answer == 1) {
                status = store_all(kind, file, areas, result, list);
                store_failed = status < 0;
            }
            if (answer < 0) status = answer;
        } else {
            status = mask < 0 ? mask : int16_t{-1};
        }
        show_menu(hidden);
    }
    (void)STB_ZU(zero, result);  // a table in memory: its close stores nothing
    const int16_t m = STB_INFO(list, int16_t{7});
    for (int32_t i = 1; i <= m; ++i) {
        uint8_t ber[kBerLen];
        if (STB_LES(list, i, velk::to_addr(ber)) <= 0) continue;
        int16_t work = i16(ber, kBerTable), computation = i16(ber, kBerComputation), st = 0;
        double s = 0.0, r = 0.0;
        FLB_FL_SUMME(two, kind, file, nullptr, work, computation, s, r, st);
    }
    (void)STB_ZU(zero, list);  // a table in memory: its close stores nothing
}

}  // namespace

void FLB_FL_STAPEL(const int16_t& mode, const int16_t& kind, const int16_t& file, const int16_t& areas,
                   int16_t& status) {
    bool store_failed = false;
    run_batch(mode, kind, file, areas, status, store_failed);
}

void FLB_FL_STAPEL_MEN(const int16_t& mode, const int16_t& kind, int16_t* request_in, int16_t& code,
                       const int16_t& file, int16_t& area, int16_t& part, int16_t& status) {
    status = -1;
    if ((mode != 0 && mode != 1) || bad(kind, file, area) || part < 0 || request_in == nullptr) return;
    int16_t areas = 0;
    FLB_FLTAB_PRUEF(int16_t{0}, kind, areas, status);
    if (status != 0) return;
    int16_t st = 0;
    FLB_INFO(int16_t{1}, kind, area, part, st);
    State& s = state();
    if (s.parts > 0) {
        const FlbDst none{};
        CAT_INI(int16_t{0});
        FLB_TFZEI_ALLE(kErase, s.parts, none);
    }
    close_parts(part);
    uint8_t rec[kRecLen];
    if (area > 0 && read_area(areas, area, rec) == 0 && i16(rec, kOffFlIzei) == 1) draw_area(kOther, area);
    set_area(0, area);
    FLB_MEN_MARK(int16_t{0}, kind);
    int16_t request[12];
    std::memcpy(request, request_in, sizeof request);
    request[3] = 4;
    bool hidden = false;
    hide_menu(hidden);
    CATEXT(int16_t{1278}, int16_t{0});
    const int16_t zero = 0;
    const int16_t chosen = FLB_FL_AUSWAHL(zero, kind, areas);
    CATEXR();
    bool store_failed = false;
    int16_t marks = 0;
    if (chosen == 1) {
        // The marks and edits of the table go to the file before the
        // computation uses them; when they cannot, the user is told, they
        // stay in the loaded table for its next store, and nothing is
        // computed from a selection the file does not hold.
        marks = FLB_FLSTB_SHR(zero, file, areas);
        if (marks < 0)
            not_stored(kTxtSelectionNotStored, nullptr, marks);
        else
            run_batch(mode, kind, file, areas, st, store_failed);
    }
    show_menu(hidden);
    if (chosen < 0) {
        status = chosen;
        return;
    }
    if (marks < 0) {
        status = marks;
        return;
    }
    // A store that failed was told; the caller hears of it too. The errors
    // of the computation itself end it without a word, and the menu goes on
    // with the area selection.
    if (store_failed) {
        status = st;
        return;
    }
    status = 1;
    code = 2;
}
