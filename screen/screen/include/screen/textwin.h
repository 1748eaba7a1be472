// Text windows: framed or plain rectangles of character cells on the window
// stack, each with a cursor, a colour and a store of its characters and
// attributes from which it repaints itself when it is uncovered. The text
// output always writes into the current text window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/window.h"
#include "velk/abi.h"

namespace screen {

// Text flags.
constexpr uint16_t kTextFramed = 0x0001;
constexpr uint16_t kTextStore = 0x0040;

// Options of SWIND and DWIND.
constexpr int16_t kOptFramed = 0x0001;
constexpr int16_t kOptNoSave = 0x0010;
constexpr int16_t kOptNoStore = 0x0040;
constexpr int16_t kOptBackground = 0x1000;

#pragma pack(push, 2)
// Window data of a text window (a heap block; freed when the window closes).
struct TextWindowData {
    int16_t number;
    uint16_t text_flags;
    int16_t cursor_row, cursor_column;
    int16_t colour;
    uint16_t attribute;    // the current attribute
    velk::addr32_t store;  // cell store, only with kTextStore
    uint8_t reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(TextWindowData) == 20, "text window data layout");
static_assert(offsetof(TextWindowData, colour) == 8 && offsetof(TextWindowData, attribute) == 10 &&
                  offsetof(TextWindowData, store) == 12,
              "text window data offsets");

// The state of the current text window.
struct TextState {
    TextWindowData data{};  // the first 16 bytes are the working copy
    CellRect outer;         // the window's rectangle (the store's cells)
    CellRect inner;         // absolute cells
    int16_t frame = 0;
    bool has_store = false;
    bool partly = false;
    int16_t window = -1;  // -1: no text window is current

    int16_t height() const { return static_cast<int16_t>(inner.bottom - inner.top); }
    int16_t width() const { return static_cast<int16_t>(inner.right - inner.left); }
};

TextState& text_state();
bool text_current();
void textwin_reset();

// Output into the current text window at absolute cells: drawn unless
// covered, and kept in the cell store.
void put_cells(int16_t row, int16_t column, uint16_t attribute, const char* text, int32_t count);
// Store only.
void store_cells(int16_t row, int16_t column, uint16_t attribute, const char* text, int32_t count);
void store_fill(const CellRect& block, char ch, uint16_t attribute);
// Attribute of a run; kInverse swaps foreground and background per cell.
constexpr uint16_t kInverse = 65534;
void store_attribute(int16_t row, int16_t column, int32_t count, uint16_t attribute);
// Shifts the rows of a block up (negative) or down, cut to the store.
void store_shift_rows(const CellRect& block, int16_t by);
bool store_read(int16_t row, int16_t column, uint8_t& ch, uint16_t& attribute);
// Draws a block of the current window from its store (covered cells stay).
void redraw_from_store(const CellRect& block);
// Whether output into the rectangle must stay in the store only.
bool output_covered(const CellRect& r);
void draw_frame();

// For tests: what a window's store holds at (row, column) of its inner area
// (the frame of a framed window is row or column -1 and height or width).
__attribute__((visibility("default"))) bool window_cell(int16_t window, int16_t row, int16_t column, uint8_t& ch,
                                                        uint16_t& attribute);
// The characters of one inner row of a window's store.
__attribute__((visibility("default"))) std::string window_row(int16_t window, int16_t row);
// The cell a user sees at an absolute position: that of the topmost window
// containing it (false when that window keeps no store, or there is none).
__attribute__((visibility("default"))) bool screen_cell(int16_t row, int16_t column, uint8_t& ch, uint16_t& attribute);

}  // namespace screen

VELK_EXPORT [[nodiscard]] int16_t SWIND(const int16_t& row_code, const int16_t& column_code, const int16_t& height,
                                        const int16_t& width, const int16_t& colour, const int16_t& options);
VELK_EXPORT int16_t DWIND(const int16_t& row_code, const int16_t& column_code, const int16_t& height,
                          const int16_t& width, const int16_t& colour, const int16_t& options);
VELK_EXPORT int16_t NWIND(const int16_t& level);
VELK_EXPORT void RWIND();
VELK_EXPORT int16_t ABSCUR(const int16_t& mode, int16_t& absolute_row, int16_t& absolute_column, int16_t& relative_row,
                           int16_t& relative_column);
VELK_EXPORT int16_t WINPOS(const int16_t& mode, int16_t& row, int16_t& column, const int16_t& height,
                           const int16_t& width);
