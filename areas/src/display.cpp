// The area display table: which areas the site plan shows, edited in the
// table editor over the area name table; and the site plan's way to it.
#include <cstring>
#include <new>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "funcs.h"
#include "internal.h"
#include "logic.h"
#include "records.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "sitelib/codeinput.h"
#include "textnumbers.h"
#include "ui.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

using namespace flaeche;
using namespace flaeche::ui;

namespace {

#pragma pack(push, 2)
struct TableRecord {
    screen::PozHeader head;
    int16_t table, editor, kind, which;
};
#pragma pack(pop)

struct Place {
    int16_t row = 1000, column = 1000, width = 0;
};

// The three tables over a name table: the area display table, the area and
// the partial-area selection of a batch. Each keeps its own window place.
enum Which : int16_t { kDisplay = 0, kAreas = 1, kParts = 2 };
struct Spec {
    int16_t layout;
    int toggle;  // the switch a click on the current row flips
    bool enter_toggles;
};
const Spec kSpecs[3] = {
    {kTxtDisplayTable, kOffFlIzei, true}, {1298, kOffIber, false}, {kTxtPartSelection, kOffIber, false}};
Place g_place[3];

constexpr int16_t kKeyToggle = 3001, kKeyDelete = 3004, kKeyEdit = 10001, kKeyCodes = 10010;

int16_t current_row(const TableRecord* r) {
    int32_t row = 0;
    velk::addr32_t at = velk::to_addr(&row);
    int16_t none = 0;
    POZ_CALL(velk::table::kSrcCurrentRow, r->editor, &at, &none);
    return row > 0 && row <= INT16_MAX ? static_cast<int16_t>(row) : int16_t{0};
}

void row_changed(const TableRecord* r, int16_t row) {
    int16_t a = row, b = 1;
    POZ_CALL(velk::stbedit::kMsgChanged, r->editor, &a, &b);
}

// Edits the current row (mode 1) or flips its switch (mode 2): 1 when the
// row changed.
int16_t edit_row(int16_t mode, TableRecord* r) {
    if ((mode != 1 && mode != 2) || r == nullptr) return 0;
    const int16_t row = current_row(r);
    uint8_t rec[kRecLen];
    if (row < 1 || STB_LES(r->table, row, velk::to_addr(rec)) <= 0) return 0;
    const int toggle = kSpecs[r->which].toggle;
    if (mode == 2) {
        set_i16(rec, toggle, static_cast<int16_t>(std::abs(i16(rec, toggle) - 1)));
        if (STB_SHR(r->table, row, velk::to_addr(rec)) < 0) return 0;
        row_changed(r, row);
        return 1;
    }
    int16_t changed = 0, result = 0;
    const int16_t two = 2;
    if (r->which == kParts) {
        if (ref_record(rec + kOffTfLinref) >= 1)
            FLB_TF_EDLIN(two, r->kind, r->editor, rec, result, changed);
        else
            FLB_TF_EDSOLL(two, r->kind, r->editor, rec, result, changed);
    } else {
        uint8_t ber[kBerLen] = {};
        int16_t st = 0;
        const int16_t zero = 0, one = 1;
        FLB_FLDAT_DAT(zero, r->kind, ber, rec, st);
        if (st != 0) return 0;
        set_i16(ber, kBerTable, r->table);
        set_i16(ber, kBerEntry, row);
        const int16_t mode_word = r->which == kDisplay ? int16_t{0x101} : int16_t{0x103};
        const int16_t mask = FLB_FLDAT_AUF(mode_word, r->kind, ber);
        if (mask <= 0) return 0;
        result = FLB_FLDAT_BEARB(mode_word, r->kind, ber, mask, changed);
        (void)FLB_FLDAT_ZU(zero, mask);  // closes our mask: its answer was taken
        if (result == 1 && changed == 1) FLB_FLDAT_DAT(one, r->kind, ber, rec, st);
    }
    if (result != 1 || changed != 1 || STB_SHR(r->table, row, velk::to_addr(rec)) < 0) return 0;
    row_changed(r, row);
    return 1;
}

int32_t table_proc(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<TableRecord*>(record);
    if (message == screen::kPozMsgSize) return sizeof(TableRecord);
    if (message == 0 || message == screen::kPozMsgDeleted || message == 9) return 0;
    if (message == velk::table::kSrcKey && b != nullptr) {
        int16_t& key = *static_cast<int16_t*>(b);
        // Enter changes the row of the display table as its menus do.
        if (key == 13 && kSpecs[r->which].enter_toggles) key = kKeyToggle;
        // Esc leaves a selection table without a question: its marks and
        // edits stay in the loaded table, only OK writes them.
        if ((key == 27 || key == velk::stbedit::kCmdCancel) && r->which != kDisplay) {
            int16_t none = 0, clear = -1;
            POZ_CALL(velk::stbedit::kMsgChanged, r->editor, &none, &clear);
        }
        int32_t answer = 0;
        switch (key) {
            case kKeyToggle: answer = edit_row(int16_t{2}, r); break;
            case kKeyDelete: break;
            case kKeyEdit: answer = edit_row(int16_t{1}, r); break;
            case kKeyCodes: {
                int16_t code = 0;
                char designation[40];
                KOD_EDT(int16_t{1}, int16_t{15}, code, designation, 40);
                break;
            }
            default: return POZ_CALL(message, r->editor, a, b);
        }
        key = 0;
        return answer;
    }
    return POZ_CALL(message, r->editor, a, b);
}

// The table window over the name table: 1 left with OK, 0 cancelled.
int16_t run_table(Which which, int16_t kind, int16_t table) {
    const int16_t count = STB_INFO(table, int16_t{7});
    if (count < 0) return count;
    if (count == 0) return -2;
    Place& place = g_place[which];
    LvsControl layout{};
    int16_t size = 0;
    const int16_t st = STB_TEDVOR(int16_t{0}, table, kSpecs[which].layout, layout, size);
    if (st != 0) return st < 0 ? st : int16_t{-1};
    const int16_t options = velk::table::kMarking;
    TableRecord rec{};
    rec.table = table;
    rec.kind = kind;
    rec.which = which;
    rec.editor = STB_TEDNEU(layout, table, options);
    int16_t result = rec.editor;
    if (rec.editor > 0) {
        const PozHandler h = which == kDisplay ? FLB_FLWAHL_PROC : which == kAreas ? FLB_FL_AUSWPROC : FLB_TF_AUSWPROC;
        const int16_t zero = 0;
        const int16_t object = POZ_LOKAL(zero, h, zero, zero, velk::to_addr(&rec));
        result = object;
        if (object > 0) {
            const int16_t height = display_table_height(count);
            int16_t row = place.row;
            if (row < 1000) {
                const int16_t bottom = BF_INFO(int16_t{101});
                if (bottom <= row + height + 2) row = static_cast<int16_t>(bottom - height - 2);
            }
            const int16_t window = TED_NEU(options, object, row, place.column, height, place.width);
            result = window;
            if (window > 0) {
                const int16_t end = TED_BEARB(zero, window);
                place.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
                place.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
                place.width = static_cast<int16_t>(BF_INFO(int16_t{4}) - 2);
                POZ_LOE(window);
                result = end < 0 ? end : (end == 27 || end == velk::table::kCodeCancel ? int16_t{0} : int16_t{1});
            }
            POZ_LOE(object);
        }
        POZ_LOE(rec.editor);
    }
    STB_TEDEND(layout);
    return result;
}

bool bad_selection(int16_t mode, int16_t kind, int16_t table) { return mode != 0 || bad_kind(kind) || table < 1; }

}  // namespace

int16_t FLB_FLWAHL_EDIT(const int16_t& mode, void* record) { return edit_row(mode, static_cast<TableRecord*>(record)); }
int32_t FLB_FLWAHL_PROC(const int16_t& message, void* record, void* a, void* b) {
    return table_proc(message, record, a, b);
}
int16_t FLB_FLWAHL_TAB(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (bad_selection(mode, kind, areas)) return -1;
    return run_table(kDisplay, kind, areas);
}

// ---- The selection tables of the batch computations.

int16_t FLB_FL_AUSWEDIT(const int16_t& mode, void* record) { return edit_row(mode, static_cast<TableRecord*>(record)); }
int32_t FLB_FL_AUSWPROC(const int16_t& message, void* record, void* a, void* b) {
    return table_proc(message, record, a, b);
}
int16_t FLB_FL_AUSWTAB(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (bad_selection(mode, kind, areas)) return -1;
    return run_table(kAreas, kind, areas);
}
int16_t FLB_FL_AUSWAHL(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (bad_selection(mode, kind, areas)) return -1;
    if (STB_INFO(areas, int16_t{7}) < 1) return -2;
    return FLB_FL_AUSWTAB(mode, kind, areas);
}
int16_t FLB_TF_AUSWEDIT(const int16_t& mode, void* record) { return edit_row(mode, static_cast<TableRecord*>(record)); }
int32_t FLB_TF_AUSWPROC(const int16_t& message, void* record, void* a, void* b) {
    return table_proc(message, record, a, b);
}
int16_t FLB_TF_AUSWTAB(const int16_t& mode, const int16_t& kind, const int16_t& parts) {
    if (bad_selection(mode, kind, parts)) return -1;
    return run_table(kParts, kind, parts);
}
int16_t FLB_TF_AUSWAHL(const int16_t& mode, const int16_t& kind, const int16_t& parts) {
    if (bad_selection(mode, kind, parts)) return -1;
    if (STB_INFO(parts, int16_t{7}) < 1) return -2;
    return FLB_TF_AUSWTAB(mode, kind, parts);
}

int16_t FLB_ZEICH_PRUEF(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (mode != 0 || bad_kind(kind)) return -1;
    if (areas < 1 || STB_INFO(areas, int16_t{7}) < 1) return -2;
    return FLB_FLWAHL_TAB(mode, kind, areas);
}

namespace {

using Rows = std::vector<std::vector<uint8_t>>;
// FLB_ZEICH_TAB's answer when the memory to keep the rows is refused.
constexpr int16_t kNoWorkMemory = -3;

// The table's rows, kept to be put back; false when the memory for them
// is refused.
bool rows_of(int16_t table, Rows& rows) noexcept {
    try {
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int16_t i = 1; i <= n; ++i) {
            std::vector<uint8_t> r(kRecLen, 0);
            if (STB_LES(table, i, velk::to_addr(r.data())) > 0) rows.push_back(std::move(r));
        }
        return true;
    } catch (const std::bad_alloc&) {
        rows.clear();
        return false;
    }
}

// The table's rows replaced by those kept before the edit. The deletes
// keep the table's room, so the rows go back without taking memory: a
// refusal after the failed store cannot leave the table short.
void put_back(int16_t table, const Rows& rows) {
    while (STB_INFO(table, int16_t{7}) > 0)
        if (STB_LOE(table, int16_t{1}) < 0) return;
    for (const auto& r : rows)
        if (STB_SHR(table, int16_t{0}, velk::to_addr(r.data())) <= 0) return;
}

}  // namespace

int16_t FLB_ZEICH_TAB(const int16_t& mode, const int16_t& kind) {
    if (mode != 0 || bad_kind(kind)) return -1;
    const bool menu = CADINFO(int16_t{201}) == 1;
    if (menu) CAM_ANZEIG(int16_t{10});
    State& s = state();
    const State saved = s;
    const int16_t zero = 0;
    int16_t file = s.file, areas = s.areas, result = 0;
    const bool opened_file = file <= 0;
    if (opened_file) file = FLB_TBX_AUF(zero, kFileName, kFileNameLen);
    bool opened_areas = false;
    if (file <= 0) {
        result = file < 0 ? file : int16_t{-1};
    } else {
        if (areas <= 0) {
            areas = FLB_FLSTB_LES(zero, file);
            opened_areas = areas > 0;
        }
        if (areas <= 0) {
            result = areas;
        } else {
            // While the table runs the file and table are the module's, so
            // that an area edited from it lists its partial areas.
            s.file = file;
            s.areas = areas;
            // Without the rows to put back a failed store could not be
            // undone: the table is not shown at all.
            Rows before;
            result = rows_of(areas, before) ? FLB_ZEICH_PRUEF(zero, kind, areas) : kNoWorkMemory;
            if (result == 1) {
                const int16_t w = FLB_FLSTB_SHR(zero, file, areas);
                if (w < 0) {
                    // Not stored: the loaded table goes back to what the
                    // file holds, and the user is told.
                    result = w;
                    if (!opened_areas) put_back(areas, before);
                    fn::not_stored(kTxtDisplayNotStored, nullptr, w);
                }
            }
        }
        if (opened_areas) (void)STB_ZU(int16_t{0}, areas);  // a table in memory: its close stores nothing
        if (opened_file) {
            // The close writes what the file still holds back: a change
            // stored before it is not on the file for certain.
            const int16_t closed = FLB_TBX_ZU(zero, file, kFileName, kFileNameLen);
            if (closed < 0 && result >= 0) {
                if (result == 1) fn::not_stored(kTxtDisplayNotStored, nullptr, closed);
                result = closed;
            }
        }
    }
    s = saved;
    if (menu) CAM_ANZEIG(int16_t{0});
    return result;
}

namespace flaeche::ui {
void reset_display_place() {
    for (Place& p : g_place) p = Place{};
}
}  // namespace flaeche::ui
