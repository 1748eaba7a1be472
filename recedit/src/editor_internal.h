// Internal seams between the files of the editor run (not for other parts).
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace recedit::ed {

void write_config();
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
// closed: the mask's result, or cancelled when the field cannot be made.
int16_t run_number_mask(int16_t mask, velk::addr32_t value, velk::addr32_t lowest, velk::addr32_t highest,
                        int16_t bytes, int16_t display);
void undo_key();
void delete_key();
std::string text_line(int16_t number, int index);
void recedit_run(int16_t flags, char* name, int32_t name_len, int16_t partner, int16_t& status);

}  // namespace recedit::ed
