// The symbol choice: a mask with the group, the number and the name of the
// symbol above a preview of 75 cells (5 rows of 15), paged by group, and
// the routines that prepare the preview and draw a symbol into a cell.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "block/stb.h"
#include "cad/symbols.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/stbedit.h"

namespace cad::choice {
namespace {

constexpr int kCells = 75, kPerRow = 15, kCellColumns = 4, kCellRows = 2;
constexpr int16_t kZone = 5000;
constexpr int16_t kMaskText = 161, kTitle = 162, kGroupLayout = 163;
// The scroll bar beside the cells runs over the symbol rows, a page of 5
// rows at a time: its track is 5100, its arrows 5101 and 5102.
constexpr int16_t kBar = 5100;
constexpr int kRowsPerPage = kCells / kPerRow;
constexpr int kGroupName = 12, kGroupKey = 8, kNameSize = 40;
constexpr int16_t kPreviewRow = 2, kPreviewColumn = 1, kPreviewRows = 10, kPreviewColumns = 60;
// The dialog's key level: the cells, the bar's three fields and what a mask
// of three fields registers.
constexpr int16_t kKeyFields = kCells + 3 + 20 + 2 * 3;

struct Dialog {
    int16_t groups = 0;
    bool own_groups = false;
    char group[kGroupName] = {};
    int16_t first = 1, last = 32000;
    int16_t f = 1, l = 0;  // list positions of the group's first and last symbol
    int page = 1, pages = 1;
    int cell = 0;
    int16_t number = 0;
    int16_t graphics = 0;
    int16_t bar = 0;
    int16_t window = 0;  // the dialog's, once open
    int16_t mask = -1;
    // Field variables.
    char group_field[kGroupName] = {};
    int16_t number_field = 0;
    char name_field[kNameSize] = {};
    int16_t fields[3] = {};
};
Dialog d;

int16_t symbol_at(int c) {
    const int position = d.f + (d.page - 1) * kCells + c - 1;
    if (c < 1 || c > kCells || position > d.l || position < 1) return 0;
    const int16_t n = SYM_NUMMER(static_cast<int16_t>(position));
    return n > 0 ? n : int16_t{0};
}

void draw_cell(int c, bool highlighted) {
    const int16_t num = symbol_at(c);
    if (d.graphics <= 0 || num <= 0) return;
    const State& s = st();
    const int16_t row = static_cast<int16_t>((c - 1) / kPerRow * kCellRows);
    const int16_t column = static_cast<int16_t>((c - 1) % kPerRow * kCellColumns);
    const auto px0 = static_cast<int16_t>(s.rec.x + column * s.cell_w + 1);
    const auto py0 = static_cast<int16_t>(s.rec.y + row * s.cell_h + 1);
    const auto px1 = static_cast<int16_t>(px0 + kCellColumns * s.cell_w - 2);
    const auto py1 = static_cast<int16_t>(py0 + kCellRows * s.cell_h - 2);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PLOTRI(px0, py1, x0, y0);
    PLOTRI(px1, py0, x1, y1);
    GRFARB(highlighted ? int16_t{6} : int16_t{2});
    const float w = x1 - x0, h = y1 - y0;
    SYM_VORZEI(num, x0, y0, w, h);
}

void redraw() {
    if (d.graphics <= 0) return;
    SYM_VORINI(int16_t{1});
    for (int c = 1; c <= kCells; ++c) draw_cell(c, false);
    if (d.cell > 0) draw_cell(d.cell, true);
}

void refresh_fields() {
    for (int i = 1; i <= 2; ++i)
        if (d.fields[i] > 0) POZ_CALL(int16_t{125}, d.fields[i], nullptr, nullptr);
}

void select(int c) {
    const int16_t num = symbol_at(c);
    if (num <= 0) return;
    if (d.cell > 0) draw_cell(d.cell, false);
    d.cell = c;
    d.number = num;
    d.number_field = num;
    std::memset(d.name_field, ' ', sizeof d.name_field);
    SYM_OBJNAM(num, d.name_field, sizeof d.name_field);
    draw_cell(c, true);
    refresh_fields();
}

void set_group(const uint8_t* rec) {
    std::memcpy(d.group, rec, kGroupName);
    std::memcpy(d.group_field, rec, kGroupName);
    d.first = velk::get_i16(rec + 12);
    d.last = velk::get_i16(rec + 14);
    const int16_t f = SYM_INDEX(int16_t{1}, d.first), l = SYM_INDEX(int16_t{-1}, d.last);
    if (f < 1 || l < 1 || f > l) {
        d.f = 1, d.l = 0, d.pages = 1;
    } else {
        d.f = f, d.l = l, d.pages = (l - f) / kCells + 1;
    }
    if (d.fields[0] > 0) POZ_CALL(int16_t{110}, d.fields[0], nullptr, nullptr);
}

// The scroll bar over the group's symbol rows, at the page shown.
void sync_bar() {
    if (d.bar <= 0) return;
    const int32_t rows = std::max(d.l - d.f, 0) / kPerRow + 1;
    const int32_t position = (d.page - 1) * kRowsPerPage + 1;
    SCB_AKT(int16_t{1}, d.bar, std::max(rows, int32_t{d.pages} * kRowsPerPage));
    SCB_AKT(int16_t{3}, d.bar, position);
    SCB_AKT(int16_t{4}, d.bar, position);
}

void show_page(int p) {
    d.page = std::clamp(p, 1, d.pages);
    sync_bar();
    d.cell = 0;
    redraw();
    select(1);
}

// A key of the scroll bar (the page keys 388 and 389 act as its arrows):
// the page of the new scroll position. A page that does not change puts the
// thumb back at the page shown.
bool bar_key(int16_t key) {
    if (key == screen::kKeyAltPageUp) key = kBar + 1;
    if (key == screen::kKeyAltPageDown) key = kBar + 2;
    key = static_cast<int16_t>(std::abs(key));  // a click on the bar comes negative
    if (key < kBar || key > kBar + 2) return false;
    if (d.bar <= 0) {  // without the bar the page keys still turn pages
        if (key == kBar + 1 && d.page > 1) show_page(d.page - 1);
        if (key == kBar + 2 && d.page < d.pages) show_page(d.page + 1);
        return true;
    }
    int32_t first = 0, current = 0;
    int16_t bar_code = static_cast<int16_t>(-key);
    SCB_POS(bar_code, d.bar, first, current);
    const int page = (current - 1) / kRowsPerPage + 1;
    if (page >= 1 && page <= d.pages && page != d.page)
        show_page(page);
    else
        sync_bar();
    return true;
}

bool group_record(int16_t i, uint8_t* rec) { return STB_LES(d.groups, i, velk::to_addr(rec)) >= 0; }

void go_to(int16_t num) {
    const int16_t position = SYM_INDEX(int16_t{1}, num);
    if (position < 1) return;
    const int16_t at = SYM_NUMMER(position);
    if (position < d.f || position > d.l) {
        const int16_t n = STB_INFO(d.groups, int16_t{7});
        bool found = false;
        for (int32_t i = 1; i <= n && !found; ++i) {
            uint8_t rec[60] = {};
            if (!group_record(i, rec)) continue;
            const int16_t first = velk::get_i16(rec + 12), last = velk::get_i16(rec + 14);
            if (at < first || at > last) continue;
            set_group(rec);
            found = position >= d.f && position <= d.l;
        }
        if (!found) return;
        d.page = 0;
    }
    const int page = (position - d.f) / kCells + 1;
    if (page != d.page) {
        d.page = page;
        d.cell = 0;
        sync_bar();
        redraw();
    }
    select((position - d.f) % kCells + 1);
}

// The group field holds a key of the group table; another key chosen or
// typed there switches the group.
void group_typed() {
    if (std::memcmp(d.group_field, d.group, kGroupName) == 0) return;
    // The group table's key may be as long as its records (60 bytes at
    // most): the name is blank-filled to that length.
    uint8_t key[60];
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, d.group_field, kGroupName);
    const int16_t p = STB_SUCH(d.groups, velk::to_addr(key));
    uint8_t rec[60] = {};
    if (p < 1 || !group_record(p, rec)) {
        std::memcpy(d.group_field, d.group, kGroupName);
        if (d.fields[0] > 0) POZ_CALL(int16_t{110}, d.fields[0], nullptr, nullptr);
        return;
    }
    set_group(rec);
    show_page(1);
}

// A group table the choice can use: the group field holds at most 12 key
// bytes, the records are read into buffers of 60.
bool usable_groups(int16_t handle) {
    const int16_t length = STB_INFO(handle, int16_t{3}), key = STB_INFO(handle, int16_t{5});
    return length >= 16 && length <= 60 && key >= 1 && key <= kGroupName;
}

void make_groups() {
    int16_t handle = 0;
    if (SYM_GRU_MERGE(int16_t{0}, handle) >= 0 && handle > 0 && usable_groups(handle)) {
        d.groups = handle;
    } else {
        const int16_t mode = 0, length = 16, type = 2, key_length = kGroupKey, offset = 0, appendix = 0;
        d.groups = STB_NEU(mode, "", 0, length, type, key_length, offset, appendix);
        d.own_groups = d.groups > 0;
    }
    if (d.groups <= 0) return;
    uint8_t all[60];
    std::memset(all, ' ', sizeof all);
    all[0] = 228;
    std::memcpy(all + 1, "-Gruppe", 7);
    velk::put_le16(all + 12, 1);
    velk::put_le16(all + 14, 32000);
    // A row the in-memory list cannot take is only not offered.
    (void)STB_SHR(d.groups, int16_t{0}, velk::to_addr(all));
}

// The first inner cell of the mask's window (the active one after MSK_NEU).
bool window_origin(int16_t& top, int16_t& left) {
    const int16_t p = screen::position_of(BFENAKT(int16_t{0}, int16_t{0}));
    const WindowRecord* w = p > 0 ? screen::window_at(p) : nullptr;
    if (w == nullptr) return false;
    const bool framed = (w->flags & screen::kWinFramed) != 0;
    top = static_cast<int16_t>(w->top + (framed ? 1 : 0));
    left = static_cast<int16_t>(w->left + (framed ? 1 : 0));
    return true;
}

void close_dialog(int16_t window) {
    if (d.bar > 0) POZ_LOE(d.bar);
    d.bar = 0;
    // The answer names the window active after the close: nothing to act on.
    if (d.graphics > 0) (void)CADFZU(int16_t{0}, d.graphics);
    d.graphics = 0;
    if (BFENAKT(int16_t{1}, window) > 0) RWIND();
    if (d.own_groups) POZ_LOE(d.groups);
    d.groups = 0;
}

}  // namespace
}  // namespace cad::choice

void cad::frame_title(int number, int width) {
    std::string title = text(number);
    if (title.empty() || width < 1) return;
    if (static_cast<int>(title.size()) > width) title.resize(static_cast<size_t>(width));
    const auto column = static_cast<int16_t>((width - static_cast<int>(title.size())) / 2);
    const int16_t frame_row = -1, colour = 3;  // the mask window's own colour
    BTEXTF(frame_row, column, colour, title.data(), static_cast<int32_t>(title.size()));
}

using namespace cad;
using namespace cad::choice;

void SYM_VORINI(const int16_t& clear) {
    if (d.graphics > 0) CADGFA(d.graphics);
    const State& s = st();
    const auto w = static_cast<float>(s.rec.width), h = static_cast<float>(s.rec.height);
    CADINI(int16_t{0}, 0.f, 0.f, w, h);
    if (clear != 0) CADCLR(int16_t{0});
}

void SYM_VORZEI(const int16_t& num, const float& x, const float& y, const float& w, const float& h) {
    float b[4] = {};
    if (GR_SYMBMM(num, b[0], b[1], b[2], b[3]) != 1) return;
    const float width = b[2] - b[0], height = b[3] - b[1];
    if (width <= 0.0001f || height <= 0.0001f) return;
    const float s = 0.8f * std::min(w / width, h / height);
    const float x0 = x - b[0] * s + (w - width * s) * 0.5f, y0 = y - b[1] * s + (h - height * s) * 0.5f;
    const float one = 1.f, zero = 0.f;
    GR_SYMBOL(num, x0, y0, s, s, one, zero);
}

namespace cad::choice {
namespace {

// Takes back what the dialog opened, in the reverse order.
void end_dialog() {
    for (int16_t& f : d.fields)
        if (f > 0) POZ_LOE(f), f = 0;
    if (d.mask >= 0) MSK_LOE(d.mask);
    d.mask = -1;
    if (d.window > 0) {
        close_dialog(d.window);
    } else if (d.own_groups) {
        POZ_LOE(d.groups);
        d.groups = 0;
    }
    d.window = 0;
}

int16_t run(int16_t wx, int16_t wy, int16_t& num) {
    if (SYM_NUMMER(int16_t{0}) <= 0) return -1;
    make_groups();
    if (d.groups <= 0) return -1;
    // The dialog's window with a key level of its own: the 75 cells, the
    // bar and the mask's fields do not fit in the level a mask opens.
    int16_t rows = 0, columns = 0;
    const int16_t window =
        MSK_BLOCK(kMaskText, rows, columns) == 0 ? SWIND(wx, wy, rows, columns, int16_t{3}, int16_t{1}) : int16_t{-1};
    if (window <= 0) return -1;
    d.window = window;
    TASTEB(int16_t{0}, int16_t{11}, kKeyFields);
    int16_t top = 0, left = 0;
    window_origin(top, left);
    frame_title(kTitle, kPreviewColumn + kPreviewColumns + 1);
    for (int c = 0; c < kCells; ++c) {
        const auto row = static_cast<int16_t>(kPreviewRow + c / kPerRow * kCellRows);
        const auto column = static_cast<int16_t>(kPreviewColumn + c % kPerRow * kCellColumns);
        TASTDEF(int16_t{1}, row, column, int16_t{kCellRows}, int16_t{kCellColumns},
                static_cast<int16_t>(kZone + 1 + c));
    }
    // The scroll bar beside the cells, in the mask's window.
    d.bar =
        SCB_NEU(int16_t{0}, kPreviewRow, static_cast<int16_t>(kPreviewColumn + kPreviewColumns), kPreviewRows, kBar);
    if (d.bar < 0) d.bar = 0;
    if (d.bar > 0) SCB_AKT(int16_t{2}, d.bar, int32_t{kRowsPerPage});
    // The preview: a graphics window over the cells.
    const velk::addr32_t routine = velk::to_addr(reinterpret_cast<const void*>(&redraw));
    const int16_t no_flags = 0, colour = 49, style = 0, record_flags = 0;
    d.graphics = CADFNEU(no_flags, static_cast<int16_t>(top + kPreviewRow), static_cast<int16_t>(left + kPreviewColumn),
                         kPreviewRows, kPreviewColumns, colour, style, record_flags, routine);
    if (d.graphics < 0) d.graphics = 0;
    // The mask in the dialog's window.
    const int16_t mask = MSK_NEU(uint16_t{0}, kMaskText, int16_t{0}, int16_t{0}, int32_t{0});
    if (mask < 0) return -1;
    d.mask = mask;
    // The fields: group, number, name.
    static velk::addr32_t group_at = 0, number_at = 0, name_at = 0, layout_at = 0;
    static const int16_t layout = kGroupLayout;
    group_at = velk::to_addr(d.group_field), number_at = velk::to_addr(&d.number_field);
    name_at = velk::to_addr(d.name_field), layout_at = velk::to_addr(&layout);
    const int16_t unused = 0, plain = 0, options = 7;
    d.fields[0] = EDS_TAB(plain, int16_t{kGroupName}, group_at, d.groups, layout_at, int16_t{1});
    d.fields[1] = EDT_INT(plain, int16_t{5}, options, number_at, int16_t{2}, int16_t{2});
    d.fields[2] = EDT_TEXT(unused, int16_t{kNameSize}, plain, options, name_at, int16_t{kNameSize}, int16_t{3});
    for (int16_t i = 0; i < 3; ++i)
        if (d.fields[i] > 0) MSK_FELD(int16_t{1}, d.fields[i], static_cast<int16_t>(i + 1), mask);
    int16_t step = 0;
    for (int16_t message : {100, 160, 108, 141, 110, 161}) MSK_BEARB(message, mask, step);
    for (int16_t start : {1, 1001}) {  // the group field takes the focus
        step = start;
        MSK_BEARB(int16_t{121}, mask, step);
    }
    if (d.graphics > 0) {
        CADGFA(d.graphics);
        redraw();
    }
    d.page = 0;
    go_to(num < 2 ? int16_t{1} : num);
    int16_t result = -1;
    for (bool done = false; !done;) {
        int16_t key = INKEY(int16_t{36});
        switch (key) {
            // The cells move on 384 to 387; the plain arrows belong to the
            // fields (Right moves in a number being typed, which stays).
            case screen::kKeyAltUp: select(d.cell - kPerRow); break;
            case screen::kKeyShiftDown: select(d.cell + kPerRow); break;
            case screen::kKeyAltRight: select(d.cell + 1); break;  // past a row's end: the next row's first
            case screen::kKeyAltLeft: select(d.cell - 1); break;
            case screen::kKeyEscape: done = true; break;
            case screen::kKeyAltEnter:
                // OK. A number still being typed is taken first; Enter (13)
                // goes to the mask, which takes it and moves on.
                MSK_BEARB(int16_t{121}, mask, key);
                if (d.number_field != d.number && d.number_field > 0) go_to(d.number_field);
                if (d.cell > 0) num = d.number, result = 0;
                done = true;
                break;
            default:
                // A clicked cell comes back as minus its code.
                if (-key > kZone && -key <= kZone + kCells) {
                    const int c = -key - kZone;
                    if (c == d.cell) {
                        num = d.number, result = 0, done = true;
                        break;
                    }
                    select(c);
                    break;
                }
                if (bar_key(key)) break;
                // So does a click on a field or the group's switch; the mask
                // takes the field's code.
                if (key < 0) key = static_cast<int16_t>(-key);
                MSK_BEARB(int16_t{121}, mask, key);
                break;
        }
        if (done) break;
        if (d.number_field != d.number && d.number_field > 0) go_to(d.number_field);
        group_typed();
    }
    return result;
}

}  // namespace
}  // namespace cad::choice

int16_t SYMBOLWAHL(const int16_t& wx, const int16_t& wy, int16_t& num) {
    d = Dialog{};
    // Memory refused on the way (a symbol's definition, a text) ends the
    // choice as Esc does: nothing chosen, what the dialog opened closed.
    int16_t result = -1;
    int16_t chosen = num;
    try {
        result = run(wx, wy, chosen);
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    end_dialog();
    if (result == 0) num = chosen;
    return result;
}

int16_t SYMB_POP(const int16_t&, int16_t& num) {
    constexpr int16_t kNoMemory = -2;
    int16_t handle = 0;
    bool refused = false;
    if (cad::sym::merge_numbers(handle, refused) < 0 || handle <= 0) return refused ? kNoMemory : int16_t{-1};
    SYM_NUMMER(int16_t{0});
    int16_t row = std::max<int16_t>(SYM_INDEX(int16_t{1}, num), 1);
    const int16_t choose = 5, layout = 150;
    int16_t key = STB_TED(choose, handle, layout, row);
    // The list and its layout are there: the table editor fails only when
    // its memory, its objects or its window are refused.
    if (key < 0) return kNoMemory;
    if (key == screen::kKeyEnter) {
        const int16_t chosen = SYM_NUMMER(row);
        if (chosen > 0) num = chosen;
    }
    return key;
}
