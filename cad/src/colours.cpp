// The colour chooser: 128 colours in cells of 4 columns and 3 rows (two
// rows of the colour, one with its number), 16 cells to a row, the
// selection moved by the arrow keys or taken by a click, and a button row
// for the neutral colour, no colour and no drawing.
#include <cstdio>
#include <cstring>

#include "cad/attributes.h"
#include "internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/help.h"

namespace cad {
namespace {

constexpr int kColours = 128, kPerRow = 16, kCellWidth = 4, kCellHeight = 3;
constexpr int kRows = kColours / kPerRow;
constexpr int16_t kWidth = kPerRow * kCellWidth, kHeight = kCellHeight * kRows + 2;
constexpr int16_t kTxtButtons = 191;
constexpr int16_t kClick = 20000, kNeutral = 20001, kNoColour = 20002, kNoDrawing = 20003;

void number_row(int cell, int first, bool inverted) {
    char text[5];
    const int value = first + cell;
    std::snprintf(text, sizeof text, value < 100 ? " %2d " : " %3d", value);
    const auto row = static_cast<int16_t>(cell / kPerRow * kCellHeight + 2);
    const auto column = static_cast<int16_t>(cell % kPerRow * kCellWidth);
    BTEXT(row, column, text, kCellWidth);
    if (inverted) BATTZ(row, column, int16_t{kCellWidth}, int16_t{-2});
}

void draw_cells(int first) {
    for (int k = 0; k < kColours; ++k) {
        const auto row = static_cast<int16_t>(k / kPerRow * kCellHeight);
        const auto column = static_cast<int16_t>(k % kPerRow * kCellWidth);
        const auto colour = static_cast<int16_t>((first + k) | 256);
        BFBLOCK(row, column, int16_t{2}, int16_t{kCellWidth}, colour, " ", 1);
        number_row(k, first, false);
    }
}

// The cell under the pointer, -1 when the pointer is on no cell.
int cell_at_pointer(int16_t window) {
    const int16_t p = screen::position_of(window);
    const WindowRecord* w = p > 0 ? screen::window_at(p) : nullptr;
    if (w == nullptr) return -1;
    int16_t row = 0, column = 0;
    MZPOS(int16_t{0}, row, column);
    const int r = row - (w->top + 1), c = column - (w->left + 1);
    if (r < 0 || c < 0 || r >= kRows * kCellHeight || c >= kPerRow * kCellWidth) return -1;
    return r / kCellHeight * kPerRow + c / kCellWidth;
}

}  // namespace
}  // namespace cad

int16_t FARBWAHL(const int16_t& mode, const int16_t& row, const int16_t& column, int16_t& colour) {
    using namespace cad;
    if ((mode & 1) != 0) return -1;
    const int first = (mode & 256) != 0 ? 128 : 0;
    const int16_t style = 5, window_colour = 1;
    const int16_t window = SWIND(row, column, kHeight, kWidth, window_colour, style);
    if (window <= 0) return -1;
    const int16_t level = 0, options = 1, capacity = 10;
    TASTEB(level, options, capacity);
    const auto buttons =
        static_cast<int16_t>(((mode & 2) != 0 ? 1 : 0) | ((mode & 4) != 0 ? 2 : 0) | ((mode & 8) != 0 ? 4 : 0) | 8);
    const int16_t button_row = kCellHeight * kRows, left = 0;
    TASTVERT(button_row, left, kWidth, kTxtButtons, buttons);
    TASTDWI(int16_t{0}, kClick);
    TASTDWI(int16_t{1}, int16_t{27});
    draw_cells(first);
    int selected = colour >= first && colour < first + kColours ? colour - first : 0;
    number_row(selected, first, true);
    const auto select = [&](int cell) {
        if (cell < 0 || cell >= kColours || cell == selected) return;
        number_row(selected, first, false);
        selected = cell;
        number_row(selected, first, true);
    };
    int16_t result = -1;
    for (bool done = false; !done;) {
        const int16_t key = INKEY(int16_t{36});
        switch (key) {
            case 13:
                colour = static_cast<int16_t>(first + selected);
                result = 0, done = true;
                break;
            case 27: done = true; break;
            case 272: HILFEW(int16_t{0}); break;
            case 256:
                if (selected >= kPerRow) select(selected - kPerRow);
                break;
            case 257:
                if (selected + kPerRow < kColours) select(selected + kPerRow);
                break;
            case 259:
                if (selected % kPerRow > 0) select(selected - 1);
                break;
            case 258:
                if (selected % kPerRow < kPerRow - 1 && selected + 1 < kColours) select(selected + 1);
                break;
            case kClick: {
                const int cell = cell_at_pointer(window);
                if (cell < 0 || cell >= kColours) break;
                colour = static_cast<int16_t>(first + cell);
                result = 0, done = true;
                break;
            }
            case kNeutral:
                colour = 0;
                result = 0, done = true;
                break;
            case kNoColour:
            case kNoDrawing:
                colour = -1;
                result = 0, done = true;
                break;
            default: break;
        }
    }
    if (BFENAKT(int16_t{1}, window) > 0) RWIND();
    return result;
}
