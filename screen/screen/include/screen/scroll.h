// Scroll bars for lists (a bar object that keeps the list position and
// turns cursor keys, page keys and clicks on the bar into a new current
// and first visible item) and the shifting of screen blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/registry.h"
#include "velk/abi.h"

namespace screen {

#pragma pack(push, 2)
struct ScrollBar {
    PozHeader head;
    uint16_t options;
    int16_t window;
    int16_t code;          // the track; code + 1 back arrow, code + 2 forward arrow
    int16_t row, column;   // the bar's first cell (its back arrow), relative to the window
    int16_t track_length;  // cells between the arrows
    int16_t thumb;         // cell of the thumb in the track, -1 = none drawn yet
    int16_t page;
    int32_t items;
    int32_t current;  // from 1
    int32_t first;    // from 1
};

// The window-shift object: drags its window with the mouse or the cursor
// keys once its trigger key arrives (an input object of INKEY).
struct WindowShift {
    PozHeader head;
    uint16_t options;
    int16_t mouse_row, mouse_column;  // the last mouse cell
    int16_t top, left;                // the window's corner
    int16_t new_top, new_left;
    int16_t height, width;
    int16_t offset_row, offset_column;  // from the mouse to the corner
    uint8_t rows, columns;              // the screen
    int16_t trigger;
    uint8_t shifting;
    uint8_t outline;  // the outline is drawn
};
#pragma pack(pop)
static_assert(sizeof(ScrollBar) == 38, "scroll bar layout");
static_assert(sizeof(WindowShift) == 38, "window shift layout");
static_assert(offsetof(ScrollBar, options) == 10 && offsetof(ScrollBar, code) == 14 && offsetof(ScrollBar, row) == 16 &&
                  offsetof(ScrollBar, page) == 24 && offsetof(ScrollBar, items) == 26 &&
                  offsetof(ScrollBar, current) == 30 && offsetof(ScrollBar, first) == 34,
              "scroll bar offsets");

constexpr uint16_t kScbHorizontal = 0x0001;
constexpr uint16_t kScbDisableWhenFits = 0x0002;
constexpr uint16_t kScbDisabledNow = 0x0100;

}  // namespace screen

VELK_EXPORT [[nodiscard]] int16_t SCB_NEU(const int16_t& options, const int16_t& row, const int16_t& column,
                                          const int16_t& length, const int16_t& code);
VELK_EXPORT int16_t SCB_AKT(const int16_t& mode, const int16_t& handle, const int32_t& value);
VELK_EXPORT int16_t SCB_POS(int16_t& key, const int16_t& handle, int32_t& first, int32_t& current);
VELK_EXPORT int16_t BF_SCHIEB(const int16_t& reserved, const int16_t& code);
VELK_EXPORT void SCR_HORZ(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                          const int16_t& shift);
VELK_EXPORT int16_t BF_MAP_HSCR(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                                const int16_t& shift);
VELK_EXPORT int16_t BF_MAP_VSCR(const int16_t& row, const int16_t& column, const int16_t& rows, const int16_t& columns,
                                const int16_t& shift);
