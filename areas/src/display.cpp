// The area display table: which areas the site plan shows, edited in the
// table editor over the area name table; and the site plan's way to it.
#include <cstring>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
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
    int16_t table, editor, kind;
};
#pragma pack(pop)

struct Place {
    int16_t row = 1000, column = 1000, width = 0;
};
Place g_place;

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
    POZ_CALL(int16_t{1300}, r->editor, &a, &b);
}

}  // namespace

int16_t FLB_FLWAHL_EDIT(const int16_t& mode, void* record) {
    auto* r = static_cast<TableRecord*>(record);
    if ((mode != 1 && mode != 2) || r == nullptr) return 0;
    const int16_t row = current_row(r);
    uint8_t area[kRecLen];
    if (row < 1 || STB_LES(r->table, row, velk::to_addr(area)) <= 0) return 0;
    if (mode == 2) {
        set_i16(area, kOffFlIzei, static_cast<int16_t>(std::abs(i16(area, kOffFlIzei) - 1)));
        if (STB_SHR(r->table, row, velk::to_addr(area)) < 0) return 0;
        row_changed(r, row);
        return 1;
    }
    uint8_t ber[kBerLen] = {};
    int16_t st = 0;
    const int16_t zero = 0;
    FLB_FLDAT_DAT(zero, r->kind, ber, area, st);
    if (st != 0) return 0;
    set_i16(ber, kBerTable, r->table);
    set_i16(ber, kBerEntry, row);
    const int16_t mode257 = 0x101;
    const int16_t mask = FLB_FLDAT_AUF(mode257, r->kind, ber);
    if (mask <= 0) return 0;
    int16_t changed = 0;
    const int16_t result = FLB_FLDAT_BEARB(mode257, r->kind, ber, mask, changed);
    FLB_FLDAT_ZU(zero, mask);
    if (result != 1 || changed != 1) return 0;
    const int16_t one = 1;
    FLB_FLDAT_DAT(one, r->kind, ber, area, st);
    if (st != 0 || STB_SHR(r->table, row, velk::to_addr(area)) < 0) return 0;
    row_changed(r, row);
    return 1;
}

int32_t FLB_FLWAHL_PROC(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<TableRecord*>(record);
    if (message == screen::kPozMsgSize) return sizeof(TableRecord);
    if (message == 0 || message == screen::kPozMsgDeleted) return 0;
    if (message == velk::table::kSrcKey && b != nullptr) {
        int16_t& key = *static_cast<int16_t*>(b);
        // Enter changes the row as the editor's own menus do.
        if (key == 13) key = kKeyToggle;
        int32_t answer = 0;
        switch (key) {
            case kKeyToggle: answer = FLB_FLWAHL_EDIT(int16_t{2}, r); break;
            case kKeyDelete: break;
            case kKeyEdit: answer = FLB_FLWAHL_EDIT(int16_t{1}, r); break;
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

int16_t FLB_FLWAHL_TAB(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (mode != 0 || bad_kind(kind) || areas < 1) return -1;
    const int16_t count = STB_INFO(areas, int16_t{7});
    if (count < 0) return count;
    if (count == 0) return -2;
    LvsControl layout{};
    int16_t size = 0;
    const int16_t st = STB_TEDVOR(int16_t{0}, areas, kTxtDisplayTable, layout, size);
    if (st != 0) return st < 0 ? st : int16_t{-1};
    const int16_t options = velk::table::kMarking;
    TableRecord rec{};
    rec.table = areas;
    rec.kind = kind;
    rec.editor = STB_TEDNEU(layout, areas, options);
    int16_t result = rec.editor;
    if (rec.editor > 0) {
        const PozHandler h = FLB_FLWAHL_PROC;
        const int16_t zero = 0;
        const int16_t object = POZ_LOKAL(zero, h, zero, zero, velk::to_addr(&rec));
        result = object;
        if (object > 0) {
            const int16_t height = display_table_height(count);
            int16_t row = g_place.row;
            if (row < 1000) {
                const int16_t bottom = BF_INFO(int16_t{101});
                if (bottom <= row + height + 2) row = static_cast<int16_t>(bottom - height - 2);
            }
            const int16_t window = TED_NEU(options, object, row, g_place.column, height, g_place.width);
            result = window;
            if (window > 0) {
                const int16_t end = TED_BEARB(zero, window);
                g_place.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
                g_place.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
                g_place.width = static_cast<int16_t>(BF_INFO(int16_t{4}) - 2);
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

int16_t FLB_ZEICH_PRUEF(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    if (mode != 0 || bad_kind(kind)) return -1;
    if (areas < 1 || STB_INFO(areas, int16_t{7}) < 1) return -2;
    return FLB_FLWAHL_TAB(mode, kind, areas);
}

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
            result = FLB_ZEICH_PRUEF(zero, kind, areas);
            if (result == 1) {
                const int16_t w = FLB_FLSTB_SHR(zero, file, areas);
                if (w < 0) result = w;
            }
        }
        if (opened_areas) STB_ZU(int16_t{0}, areas);
        if (opened_file) FLB_TBX_ZU(zero, file, kFileName, kFileNameLen);
    }
    s = saved;
    if (menu) CAM_ANZEIG(int16_t{0});
    return result;
}

namespace flaeche::ui {
void reset_display_place() { g_place = Place{}; }
}  // namespace flaeche::ui
