// The choice grid EDMENU.
#include "velk/choicegrid.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/textout.h"
#include "velk/lineedit.h"
#include "velk/mask.h"

namespace {

// Paints a table of fixed-width entries at a field's position and lets the keys move an inverted
// bar through it, entry 1 being at the top left. Grid turns entry numbers into screen cells and
// does the painting, while EDMENU runs the key loop and keeps bar and cursor on the same entry.
// The line editor's settings decide whether keys are read at all, and they receive the change
// marks at the end.
constexpr int16_t kFieldColour = 4;

struct Grid {
    int16_t row, column, n, columns, width;
    const char* texts;
    int32_t texts_len;

    // Entries run along the rows from 1. With 3 columns of width 10, entry 5 lands one row down (4
    // / 3) and 10 characters to the right (4 % 3 = 1).
    void place(int16_t i, int16_t& r, int16_t& c) const {
        r = static_cast<int16_t>(row + (i - 1) / columns);
        c = static_cast<int16_t>(column + ((i - 1) % columns) * width);
    }
    void draw(int16_t i) const {
        std::string t(static_cast<size_t>(width), ' ');
        const int64_t from = int64_t{i - 1} * width;
        // Stops at texts_len, so entries beyond a short text buffer stay blank.
        for (int k = 0; k < width && from + k < texts_len; ++k) t[static_cast<size_t>(k)] = texts[from + k];
        int16_t r = 0, c = 0;
        place(i, r, c);
        BTEXTF(r, c, kFieldColour, t.data(), static_cast<int32_t>(t.size()));
    }
    // EDMENU relies on a second call for the same entry undoing the first.
    void invert(int16_t i) const {
        int16_t r = 0, c = 0;
        place(i, r, c);
        const int16_t swap = -2;
        BATTZ(r, c, width, swap);
    }
};

}  // namespace

void EDMENU(const int16_t& mask, const int16_t& field, const char* texts, int32_t texts_len, const int16_t& n,
            const int16_t& columns, const int16_t& width, int16_t& choice, int16_t& exit_code) {
    (void)mask;
    exit_code = 0;
    if (n < 1 || columns < 1 || width < 1 || texts == nullptr) return;
    int16_t row = 0, column = 0;
    const int16_t by_field = -1;
    MASKEP(field, by_field, row, column);
    FLUSH();
    const Grid g{row, column, n, columns, width, texts, std::max(texts_len, int32_t{0})};
    // The counter is wider than n: a 16-bit one could not pass n = 32767 to end the loop.
    for (int32_t i = 1; i <= n; ++i) g.draw(i);
    int16_t current = choice >= 1 && choice <= n ? choice : int16_t{1};
    g.invert(current);
    int16_t r = 0, c = 0;
    g.place(current, r, c);
    CURSOR(r, c);
    velk::lineedit::Settings& s = velk::lineedit::settings();
    if (s.mode <= 0) return;  // the grid is only shown
    // Keeps the choice as passed in, so a 0 that started on entry 1 counts as changed even after
    // an immediate Enter.
    const int16_t at_entry = choice;
    for (;;) {
        const int16_t mode = 2;
        const int16_t k = INKEY(mode);
        int16_t next = current;
        if (k == screen::kKeyEnter || k == screen::kKeyTab) {
            exit_code = 2;
        } else if (k == screen::kKeyShiftTab) {
            exit_code = 1;
        } else if (k == screen::kKeyAltEnter) {
            exit_code = 3;
        } else if (k == screen::kKeyEscape) {
            exit_code = 4;
        } else if (k == screen::kKeyUp) {
            if (current - columns < 1)
                exit_code = 1;
            else
                next = static_cast<int16_t>(current - columns);
        } else if (k == screen::kKeyDown) {
            // With 3 columns and 8 entries, Down from 6 leaves the grid, since 9 exceeds 8,
            // although entries 7 and 8 lie in a lower row.
            if (current + columns > n)
                exit_code = 2;
            else
                next = static_cast<int16_t>(current + columns);
        } else if (k == screen::kKeyRight) {
            next = current == n ? int16_t{1} : static_cast<int16_t>(current + 1);
        } else if (k == screen::kKeyLeft) {
            next = current == 1 ? n : static_cast<int16_t>(current - 1);
        } else {
            // The line editor's special functions (help and the program's
            // own keys); anything else is refused.
            char work[velk::lineedit::kWorkBuffer];
            std::memset(work, ' ', sizeof work);
            int16_t key = k;
            if (EDITSF(key, work, velk::lineedit::kWorkBuffer, width) == 0) BEEP();
            continue;
        }
        if (exit_code != 0) break;
        if (next != current) {
            g.invert(current);
            current = next;
            g.invert(current);
            g.place(current, r, c);
            CURSOR(r, c);
        }
    }
    choice = std::min(current, n);
    const bool changed = choice != at_entry;
    // The modified mark accumulates over calls; last_changed describes this call alone.
    s.modified = static_cast<uint8_t>(s.modified | (changed ? 1 : 0));
    s.last_changed = changed ? 1 : 0;
}
