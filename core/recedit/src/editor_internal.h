// Internal seams between the files of the editor run (not for other parts).
#pragma once

#include <cstdint>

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
void recedit_run(int16_t flags, char* name, int32_t name_len, int16_t partner, int16_t& status);

}  // namespace recedit::ed
