// The character input window: a word is looked up in a dictionary (a
// status table of words, each with the byte position and count of its
// candidates in a file of 16-bit symbol numbers), its candidates are shown
// as symbols in a grid, and the chosen ones are put into the text, which
// the window edits as an array of codes (characters, symbols as 1000 + s).
//
// The numbers file is read as a block set and only the candidates of the
// word looked up are copied out of it. Positions and counts read from a
// dictionary are checked against its length before they are used: a word
// whose candidates lie outside it has none, and at most 60 are shown.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "filesys/project.h"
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

namespace cad::chars {
namespace {

constexpr int kCandidates = 60, kGridColumns = 10, kLine = 10, kWord = 11, kWordRecord = 16;
constexpr int16_t kMaskText = 166, kTitle = 167, kWordLayout = 168;
constexpr int16_t kGridKey = 5000, kLineKey = 5100, kBarKey = 5200;
constexpr int16_t kBlankSymbol = 7;
constexpr int16_t kBarRow = 18, kBarColumn = 1, kBarLength = 39;
// The window's key level: the grid, the text line, the bar's three fields
// and what a mask of one field registers.
constexpr int16_t kKeyFields = kCandidates + kLine + 3 + 20 + 2;

std::string g_folder;  // tests: where the dictionaries are

struct Window {
    int16_t words = 0;    // the WRD table
    int16_t numbers = 0;  // the NUM file's block set
    int32_t numbers_length = 0;
    char word_field[12] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    char looked_up[12] = {};
    int16_t candidates[kCandidates] = {};
    int count = 0, current = 0;
    int16_t* codes = nullptr;
    int capacity = 0, cursor = 0, first_shown = 0;
    int16_t grid = 0, line = 0, mask = 0, mask_window = 0, bar = 0, word = 0;
    int pending_row = 0;
};
Window w;

std::string path_of(const char* base, const char* extension) {
    std::string name = std::string(base) + "." + extension;
    if (!g_folder.empty()) return g_folder + "/" + name;
    char path[260];
    std::memset(path, ' ', sizeof path);
    const int16_t flags = 3;
    const int16_t n = CPROJEKT(flags, name.data(), static_cast<int32_t>(name.size()), path, sizeof path);
    return n > 0 ? velk::field_string(path, std::min<int>(n, sizeof path)) : std::string{};
}

void close_dictionary() {
    if (w.words > 0) POZ_LOE(w.words);
    if (w.numbers > 0) (void)BLKDZU(int16_t{2}, w.numbers);  // read only: nothing written back
    w.words = w.numbers = 0;
}

bool open_dictionary(int k) {
    static const char* const kBases[] = {"CHINA", "PINYIN", "SHANPIN"};
    if (k < 1 || k > 3) return false;
    const std::string wrd = path_of(kBases[k - 1], "WRD"), num = path_of(kBases[k - 1], "NUM");
    if (wrd.empty() || num.empty()) return false;
    const int16_t read_file = 2;
    const int16_t set = BLKDAUF(read_file, num.c_str(), static_cast<int32_t>(num.size()));
    if (set <= 0) return false;
    w.numbers = set;
    int32_t length = 0;
    if (BLK_DENDE(int16_t{0}, set, length) < 0) length = 0;
    w.numbers_length = std::max<int32_t>(length, 0);
    const int16_t mode = 1;
    w.words = STB_AUF(mode, wrd.c_str(), static_cast<int32_t>(wrd.size()));
    // The search compares the table's own key length from the word it is
    // given: a longer key (another program's file) would read past it.
    if (w.words <= 0 || STB_INFO(w.words, int16_t{3}) < kWordRecord || STB_INFO(w.words, int16_t{5}) > kWord) {
        if (w.words < 0) w.words = 0;
        close_dictionary();
        return false;
    }
    return true;
}

// The candidates of a word record; false when its position and count do
// not lie inside the numbers file (the candidates then stay as they were).
bool take_candidates(const uint8_t* rec) {
    const int64_t position = velk::get_i32(rec + kWord);
    const int n = std::min<int>(static_cast<int8_t>(rec[kWord + 4]), kCandidates);
    if (n < 1 || position < 0 || position + int64_t{n} * 2 > int64_t{w.numbers_length}) return false;
    uint8_t bytes[kCandidates * 2];
    const auto at = static_cast<int32_t>(position);
    if (BLK_DLES(w.numbers, at, velk::to_addr(bytes), static_cast<int16_t>(n * 2)) != n * 2) return false;
    std::fill(std::begin(w.candidates), std::end(w.candidates), int16_t{0});
    for (int i = 0; i < n; ++i) w.candidates[i] = velk::get_i16(bytes + 2 * i);
    w.count = n;
    w.current = 1;
    return true;
}

// A message to the word field, which draws into the mask's window.
int32_t to_word(int16_t message, int16_t& key) {
    if (w.word <= 0) return 0;
    const int16_t previous = BFENAKT(int16_t{258}, w.mask_window);
    int16_t none = 0;
    const int32_t answer = POZ_CALL(message, w.word, &none, &key);
    if (previous > 0) BFENAKT(int16_t{2}, previous);
    return answer;
}

void look_up(bool first_record) {
    // A whole record, whatever length the table file gives its records.
    const int16_t length = STB_INFO(w.words, int16_t{3});
    if (length < kWordRecord) return;
    std::vector<uint8_t> rec(static_cast<size_t>(length), 0);
    int16_t p = 1;
    if (!first_record) {
        uint8_t key[kWord];
        std::memcpy(key, w.word_field, kWord);
        p = STB_SUCH(w.words, velk::to_addr(key));
    }
    std::memcpy(w.looked_up, w.word_field, sizeof w.looked_up);
    if (p < 1 || STB_LES(w.words, p, velk::to_addr(rec.data())) < 0) return;
    if (first_record) {
        std::memset(w.word_field, ' ', sizeof w.word_field);
        std::memcpy(w.word_field, rec.data(), kWord);
        std::memcpy(w.looked_up, w.word_field, sizeof w.looked_up);
        int16_t none = 0;
        to_word(int16_t{110}, none);
    }
    take_candidates(rec.data());
}

// ---- drawing ----

void cell_box(int16_t window, int index, int columns, int rows_per_cell, int columns_per_cell, float b[4]) {
    CADGFA(window);
    const State& s = st();
    const int row = (index - 1) / columns * rows_per_cell, column = (index - 1) % columns * columns_per_cell;
    const auto px0 = static_cast<int16_t>(s.rec.x + column * s.cell_w + 1);
    const auto py0 = static_cast<int16_t>(s.rec.y + row * s.cell_h + 1);
    const auto px1 = static_cast<int16_t>(px0 + columns_per_cell * s.cell_w - 2);
    const auto py1 = static_cast<int16_t>(py0 + rows_per_cell * s.cell_h - 2);
    PLOTRI(px0, py1, b[0], b[1]);
    PLOTRI(px1, py0, b[2], b[3]);
}

void prepare(int16_t window) {
    CADGFA(window);
    const State& s = st();
    CADINI(int16_t{0}, 0.f, 0.f, static_cast<float>(s.rec.width), static_cast<float>(s.rec.height));
    CADCLR(int16_t{0});
}

void draw_grid() {
    if (w.grid <= 0) return;
    prepare(w.grid);
    for (int i = 1; i <= kCandidates; ++i) {
        if (w.candidates[i - 1] <= 0) continue;
        float b[4];
        cell_box(w.grid, i, kGridColumns, 2, 4, b);
        GRFARB(i == w.current ? int16_t{6} : int16_t{2});
        const float cw = b[2] - b[0], ch = b[3] - b[1];
        SYM_VORZEI(w.candidates[i - 1], b[0], b[1], cw, ch);
    }
}

void draw_line() {
    if (w.line <= 0 || w.codes == nullptr) return;
    prepare(w.line);
    for (int i = 0; i < kLine && w.first_shown + i < w.capacity; ++i) {
        const int at = w.first_shown + i;
        float b[4];
        cell_box(w.line, i + 1, kLine, 2, 4, b);
        GRFARB(at == w.cursor ? int16_t{6} : int16_t{1});
        const int16_t code = w.codes[at];
        const float cw = b[2] - b[0], ch = b[3] - b[1];
        if (code >= 1000) {
            SYM_VORZEI(static_cast<int16_t>(code - 1000), b[0], b[1], cw, ch);
        } else if (code == 32 || code <= 0) {
            SYM_VORZEI(kBlankSymbol, b[0], b[1], cw, ch);
        } else {
            const char c = static_cast<char>(code);
            const float x = b[0] + 0.2f * cw, y = b[1] + 0.2f * ch, size = 0.6f * std::min(cw, ch);
            const float none = 0.f, one = 1.f, zero = 0.f;
            SCHAR(x, y, none, &c, 1, int16_t{1}, size, size, one, zero);
        }
    }
}

void redraw_grid() { draw_grid(); }
void redraw_line() { draw_line(); }

void show_cursor() {
    if (w.cursor < w.first_shown || w.cursor >= w.first_shown + kLine)
        w.first_shown = std::max(0, w.cursor - kLine / 2);
    if (w.bar > 0) {
        SCB_AKT(int16_t{3}, w.bar, int32_t{w.first_shown + 1});
        SCB_AKT(int16_t{4}, w.bar, int32_t{w.cursor + 1});
    }
    draw_line();
}

// A key of the text line's scroll bar: the line scrolls, the cursor follows.
void scroll_line(int16_t key) {
    if (w.bar <= 0) return;
    int32_t first = 0, current = 0;
    int16_t bar_code = static_cast<int16_t>(-std::abs(key));  // the bar's fields give negative codes
    SCB_POS(bar_code, w.bar, first, current);
    w.first_shown = std::clamp<int>(first - 1, 0, std::max(w.capacity - 1, 0));
    w.cursor = std::clamp<int>(current - 1, w.first_shown, std::min(w.first_shown + kLine, w.capacity) - 1);
    show_cursor();
}

// ---- editing the codes ----

void insert(int16_t symbol) {
    if (w.capacity < 1 || w.cursor < 0 || w.cursor >= w.capacity) return;
    for (int i = w.capacity - 1; i > w.cursor; --i) w.codes[i] = w.codes[i - 1];
    w.codes[w.cursor] = static_cast<int16_t>(1000 + symbol);
    if (w.cursor < w.capacity - 1) ++w.cursor;
    show_cursor();
}

void erase() {
    if (w.capacity < 1) return;
    // On the last position the cursor first moves left: the code before it goes.
    if (w.cursor >= w.capacity - 1 && w.cursor > 0) w.cursor = w.capacity - 2;
    for (int i = w.cursor; i < w.capacity - 1; ++i) w.codes[i] = w.codes[i + 1];
    w.codes[w.capacity - 1] = 32;
    show_cursor();
}

void move_cursor(int by) {
    const int to = w.cursor + by;
    if (to < 0 || to >= w.capacity) {
        BEEP();
        return;
    }
    w.cursor = to;
    show_cursor();
}

void step_candidate(int by) {
    int c = w.current;
    for (;;) {
        const int next = c + by;
        if (next < 1 || next > kCandidates) return;
        if (by == 1 && (next - 1) % kGridColumns == 0) return;
        if (by == -1 && c % kGridColumns == 1) return;
        c = next;
        if (w.candidates[c - 1] > 0) break;
    }
    w.current = c;
    draw_grid();
}

}  // namespace

}  // namespace cad::chars

void cad::set_dictionary_folder(const char* folder) { chars::g_folder = folder != nullptr ? folder : ""; }

using namespace cad;
using namespace cad::chars;

int16_t EDT_CHINA(const int16_t& dictionary, const int16_t& row, const int16_t& column, int16_t* codes,
                  const int16_t& capacity, int16_t& cursor) {
    w = chars::Window{};
    if (codes == nullptr || capacity < 1 || !open_dictionary(dictionary)) {
        w = chars::Window{};
        return -1;
    }
    w.codes = codes;
    w.capacity = capacity;
    w.cursor = std::clamp<int>(cursor, 0, capacity - 1);
    // Esc hands back the caller's codes and cursor as they came.
    const std::vector<int16_t> given(codes, codes + capacity);
    const int16_t previous_graphics = static_cast<int16_t>(CADINFO(int16_t{10}));
    // The window with a key level of its own: the grid, the text line and
    // its bar do not fit in the level a mask opens.
    int16_t rows = 0, columns = 0;
    const int16_t window = MSK_BLOCK(kMaskText, rows, columns) == 0
                               ? SWIND(row, column, rows, columns, int16_t{3}, int16_t{1})
                               : int16_t{-1};
    if (window > 0) TASTEB(int16_t{0}, int16_t{11}, kKeyFields);
    const int16_t mask = window > 0 ? MSK_NEU(uint16_t{0}, kMaskText, int16_t{0}, int16_t{0}, int32_t{0}) : int16_t{-1};
    int16_t result = -1;
    if (mask > 0) {
        w.mask = mask;
        w.mask_window = window;
        frame_title(kTitle, kLine * 4 + 1);
        const int16_t p = screen::position_of(w.mask_window);
        const WindowRecord* win = p > 0 ? screen::window_at(p) : nullptr;
        const int16_t top = win != nullptr ? static_cast<int16_t>(win->top + 1) : int16_t{0};
        const int16_t left = win != nullptr ? static_cast<int16_t>(win->left + 1) : int16_t{0};
        for (int i = 0; i < kCandidates; ++i)
            TASTDEF(int16_t{1}, static_cast<int16_t>(i / kGridColumns * 2), static_cast<int16_t>(i % kGridColumns * 4),
                    int16_t{2}, int16_t{4}, static_cast<int16_t>(kGridKey + 1 + i));
        for (int i = 0; i < kLine; ++i)
            TASTDEF(int16_t{1}, int16_t{15}, static_cast<int16_t>(i * 4), int16_t{2}, int16_t{4},
                    static_cast<int16_t>(kLineKey + 1 + i));
        w.bar = std::max<int16_t>(SCB_NEU(screen::kScbHorizontal, kBarRow, kBarColumn, kBarLength, kBarKey), 0);
        if (w.bar > 0) {
            SCB_AKT(int16_t{2}, w.bar, int32_t{kLine});
            SCB_AKT(int16_t{1}, w.bar, int32_t{w.capacity});
        }
        // The word: a key field over the word table; a word found while
        // typing is taken at once and looked up.
        static velk::addr32_t word_at = 0, layout_at = 0;
        static const int16_t layout = kWordLayout;
        word_at = velk::to_addr(w.word_field), layout_at = velk::to_addr(&layout);
        const int16_t flags = velk::choice::kStepKeys | velk::choice::kTakeTyped;
        w.word = std::max<int16_t>(EDS_TAB(flags, int16_t{kWord + 1}, word_at, w.words, layout_at, int16_t{1}), 0);
        if (w.word > 0) MSK_FELD(int16_t{1}, w.word, int16_t{1}, mask);
        int16_t step = 0;
        for (int16_t message : {100, 160, 108, 141, 110, 161}) MSK_BEARB(message, mask, step);
        look_up(true);
        to_word(int16_t{120}, step);  // typing replaces the word shown
        const int16_t none = 0, colour = 49, style = 0;
        const velk::addr32_t grid_routine = velk::to_addr(reinterpret_cast<const void*>(&redraw_grid));
        const velk::addr32_t line_routine = velk::to_addr(reinterpret_cast<const void*>(&redraw_line));
        w.grid = CADFNEU(none, top, left, int16_t{12}, int16_t{40}, colour, style, none, grid_routine);
        w.line = CADFNEU(none, static_cast<int16_t>(top + 15), left, int16_t{2}, int16_t{40}, colour, style, none,
                         line_routine);
        w.grid = std::max<int16_t>(w.grid, 0), w.line = std::max<int16_t>(w.line, 0);
        draw_grid();
        show_cursor();
        for (bool done = false; !done;) {
            int16_t key = INKEY(int16_t{36});
            const bool digit = key >= '0' && key <= '9';
            if (key == screen::kKeyEscape) {
                done = true;
            } else if (key == screen::kKeyAltEnter) {  // OK; Enter (13) goes to the word field
                result = 0, done = true;
            } else if (key == '+' || key == screen::kKeyInsert) {
                if (w.current > 0 && w.candidates[w.current - 1] > 0) insert(w.candidates[w.current - 1]);
            } else if (key == '-' || key == screen::kKeyDelete) {
                erase();
            } else if (digit && w.pending_row == 0 && key >= '1' && key <= '6') {
                w.pending_row = key - '0';
                if (w.candidates[(w.pending_row - 1) * kGridColumns] > 0)
                    w.current = (w.pending_row - 1) * kGridColumns + 1;
                draw_grid();
            } else if (digit && w.pending_row > 0) {
                const int c = (w.pending_row - 1) * kGridColumns + (key - '0') + 1;
                if (c <= kCandidates && w.candidates[c - 1] > 0) w.current = c;
                w.pending_row = 0;
                draw_grid();
            } else if (key >= 256 && key <= 259) {
                const int by = key == screen::kKeyUp      ? -kGridColumns
                               : key == screen::kKeyDown  ? kGridColumns
                               : key == screen::kKeyRight ? 1
                                                          : -1;
                to_word(int16_t{121}, key);  // the word field may use it
                if (key != 0) step_candidate(by);
            } else if (-key > kGridKey && -key <= kGridKey + kCandidates) {  // a clicked cell: minus its code
                const int c = -key - kGridKey;
                if (c == w.current && w.candidates[c - 1] > 0)
                    insert(w.candidates[c - 1]);
                else if (w.candidates[c - 1] > 0)
                    w.current = c, draw_grid();
            } else if (-key > kLineKey && -key <= kLineKey + kLine) {
                const int at = w.first_shown - key - kLineKey - 1;
                if (at < w.capacity && w.codes[at] > 0) w.cursor = at, show_cursor();
            } else if (-key >= kBarKey && -key <= kBarKey + 2) {
                scroll_line(key);
            } else if (key == screen::kKeyAltRight || key == screen::kKeyAltLeft) {
                move_cursor(key == screen::kKeyAltRight ? 1 : -1);
            } else {
                // A click on the word field or its switch comes as minus its code.
                if (key < 0) key = static_cast<int16_t>(-key);
                to_word(int16_t{121}, key);
            }
            if (!digit) w.pending_row = 0;
            if (std::memcmp(w.word_field, w.looked_up, kWord) != 0) {
                look_up(false);
                draw_grid();
            }
        }
        if (w.word > 0) POZ_LOE(w.word);
        if (w.bar > 0) POZ_LOE(w.bar);
        // The answers name the window active after each close: nothing to act on.
        if (w.line > 0) (void)CADFZU(int16_t{0}, w.line);
        if (w.grid > 0) (void)CADFZU(int16_t{0}, w.grid);
        MSK_LOE(mask);
    }
    if (window > 0 && BFENAKT(int16_t{1}, window) > 0) RWIND();
    close_dictionary();
    if (previous_graphics > 0) CADGFA(previous_graphics);
    if (result == 0)
        cursor = static_cast<int16_t>(w.cursor);
    else
        std::copy(given.begin(), given.end(), codes);
    w = chars::Window{};
    return result;
}
