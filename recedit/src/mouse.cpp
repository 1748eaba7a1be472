// The editor window's layout for the mouse: the scroll arrows and tracks,
// the text rows and the status fields, read from the layout text and made
// key fields of the editor's window, so that clicks arrive as event codes.
//
// The layout text holds three layouts (one file; two files with the upper
// or the lower half active) of 12 records each. Its positions hold for any
// window size: a row or column below 0 counts from the last one (-1 the
// last), a row from 900 to 1100 counts from the line between the halves
// (1000 that line itself).
#include <algorithm>
#include <cstring>

#include "editor.h"
#include "editor_internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textwin.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace recedit::ed {

namespace {

constexpr int16_t kTxtLayout = 531;
constexpr int kLayouts = 3, kRecords = 12, kWords = 8;
constexpr int kLayoutBytes = kLayouts * kRecords * kWords * 2;
constexpr int16_t kSplitLow = 900, kSplit = 1000, kSplitHigh = 1100;

struct Layouts {
    bool loaded = false;
    bool present = false;
    int16_t words[kLayouts][kRecords][kWords] = {};
};
Layouts g_layouts;
static_assert(kRecords == kLayoutAreas);
// The codes of the key fields made for the active layout.
int16_t g_codes[kRecords];
int g_code_count = 0;

void load() {
    if (g_layouts.loaded) return;
    g_layouts.loaded = true;
    uint8_t bytes[kLayoutBytes];
    std::memset(bytes, 0, sizeof bytes);
    int16_t length = 0;
    PTLESB(kTxtLayout, bytes, length, int16_t{kLayoutBytes});
    // A short or missing text gives no layout: no bars are drawn and clicks
    // stay keys, the editor works on with the keyboard.
    g_layouts.present = length >= kLayoutBytes;
    if (!g_layouts.present) return;
    for (int l = 0; l < kLayouts; ++l)
        for (int r = 0; r < kRecords; ++r)
            for (int w = 0; w < kWords; ++w)
                g_layouts.words[l][r][w] = velk::get_i16(bytes + ((l * kRecords + r) * kWords + w) * 2);
}

int16_t resolve_row(int16_t v, int16_t height, int16_t split) {
    if (v < 0) return static_cast<int16_t>(height + v);
    if (v >= kSplitLow && v <= kSplitHigh) return static_cast<int16_t>(split + (v - kSplit));
    return v;
}

int16_t resolve_column(int16_t v, int16_t width) { return v < 0 ? static_cast<int16_t>(width + v) : v; }

}  // namespace

int16_t split_row() {
    const Editor& e = state();
    const int16_t total = static_cast<int16_t>(e.height - 3);
    return static_cast<int16_t>(1 + (total - 1) / 2);
}

LayoutFields layout_fields() {
    load();
    LayoutFields out;
    if (!g_layouts.present) return out;
    const Editor& e = state();
    const int l = std::clamp<int>(e.part, 1, kLayouts) - 1;
    const int16_t split = split_row();
    for (int r = 0; r < kRecords; ++r) {
        const int16_t* w = g_layouts.words[l][r];
        LayoutField f;
        f.ch = static_cast<uint8_t>(w[0]);
        f.top = resolve_row(w[1], e.height, split);
        f.left = resolve_column(w[2], e.width);
        f.bottom = resolve_row(w[3], e.height, split);
        f.right = resolve_column(w[4], e.width);
        f.colour = w[5];
        f.code = w[6];
        f.flags = w[7];
        if (f.ch == 0 && f.code == 0) continue;
        // An area that the window is too small for is left out.
        if (f.top < 0 || f.left < 0 || f.bottom < f.top || f.right < f.left || f.bottom >= e.height ||
            f.right >= e.width)
            continue;
        out.items[out.count++] = f;
    }
    return out;
}

void mouse_fields() {
    const Editor& e = state();
    if (!e.running || e.window <= 0) return;
    activate_window();
    for (int i = 0; i < g_code_count; ++i) TASTLOE(g_codes[i], int16_t{0});
    g_code_count = 0;
    for (const LayoutField& f : layout_fields()) {
        if (f.code == 0) continue;
        const bool per_row = (f.flags & (kLayoutPerRow | kLayoutWindowRow)) != 0;
        const int16_t options =
            static_cast<int16_t>(0x0001 | (per_row ? static_cast<int16_t>(screen::kFieldPerRow << 8) : 0));
        const int16_t code = static_cast<int16_t>(f.code + ((f.flags & kLayoutWindowRow) ? f.top : 0));
        if (TASTDEF(options, f.top, f.left, static_cast<int16_t>(f.bottom - f.top + 1),
                    static_cast<int16_t>(f.right - f.left + 1), code) > 0)
            g_codes[g_code_count++] = code;
    }
}

int16_t mouse_code(int16_t code) {
    for (const LayoutField& f : layout_fields()) {
        if ((f.flags & kLayoutPerColumn) == 0 || f.code != code) continue;
        int16_t row = 0, column = 0;
        if (!mouse_cell(row, column) || row < f.top || row > f.bottom || column < f.left || column > f.right)
            return code;
        return static_cast<int16_t>(code + (column - f.left));
    }
    return code;
}

bool mouse_cell(int16_t& row, int16_t& column) {
    int16_t ar = 0, ac = 0;
    MZPOS(int16_t{0}, ar, ac);
    activate_window();
    ABSCUR(int16_t{1}, ar, ac, row, column);
    const Editor& e = state();
    return row >= 0 && column >= 0 && row < e.height && column < e.width;
}

void layout_reset() {
    g_layouts = Layouts{};
    g_code_count = 0;
}

}  // namespace recedit::ed
