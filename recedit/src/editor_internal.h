// Internal seams between the files of the editor run (not for other parts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

namespace recedit::ed {

// Writes configuration record 12110; false when it could not be written.
[[nodiscard]] bool write_config();
void activate_window();
// One run of the key dispatcher: the first command that is not its own.
int16_t dispatch();
void clipboard_start();
void clipboard_end();
void screen_reset();
void reset();
// Block, search and screen commands of the dispatcher: true when taken.
bool block_command(int16_t code);
bool search_command(int16_t code);
// The search highlight (line 0: none).
void set_found(int32_t line, int16_t column, int16_t length);
// A search or column text as typed: quotes keep leading and trailing
// blanks; a replacement without its closing quote is empty.
std::string search_text(const std::string& typed, bool replacement);
void go_to(int32_t line);
// A mask of one integer field (of 2 or 4 bytes) within its bounds, run and
// closed: the mask's result, negative when the field cannot be made.
int16_t run_number_mask(int16_t mask, velk::addr32_t value, velk::addr32_t lowest, velk::addr32_t highest,
                        int16_t bytes, int16_t display);
void undo_key();
void delete_key();
std::string text_line(int16_t number, int index);
// One area of the window layout, in cells of the window's inner area
// (bottom and right inclusive): the character drawn (0 none), its colour,
// the event code (0 no key field) and how the code counts on.
constexpr int16_t kLayoutPerRow = 1;     // code + the row within the area
constexpr int16_t kLayoutPerColumn = 2;  // code + the column within the area
constexpr int16_t kLayoutWindowRow = 4;  // code + the row within the window
struct LayoutField {
    uint8_t ch = 0;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int16_t colour = 0, code = 0, flags = 0;
};
// The areas of the active window part's layout for the window's size: held
// in place, so that drawing and clicks need no memory.
constexpr int kLayoutAreas = 12;
struct LayoutFields {
    LayoutField items[kLayoutAreas];
    int count = 0;
    const LayoutField* begin() const { return items; }
    const LayoutField* end() const { return items + count; }
};
LayoutFields layout_fields();
// The row of the line between the two halves.
int16_t split_row();
// Makes the layout's key fields anew for the active window part.
void mouse_fields();
// A code of an area counted by columns, with the column of the mouse.
int16_t mouse_code(int16_t code);
// The mouse cell within the editor window's inner area; false outside.
bool mouse_cell(int16_t& row, int16_t& column);
void layout_reset();
void recedit_run(int16_t flags, char* name, int32_t name_len, int16_t partner, int16_t& status);

}  // namespace recedit::ed
