// The record and text editor: a full-screen editor for one or two text
// files of a project, with a pull-down menu, status line, scroll bars,
// block marks, the clipboard, search and replace, undo and a partner
// object that may colour lines, add menus and take its own commands. All
// arguments by reference; names are zero-terminated in 60-character fields.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// Entry routines. RECEDIT flags: bit 0 open the file, 1 full screen, 3 keep
// "Ende", 4 the file is fixed, 5 the clipboard store is kept.
VELK_EXPORT void RECEDIT(const int16_t& flags, char* name, int32_t name_len, int16_t& status);
VELK_EXPORT void RECEDIT_OBJ(const int16_t& flags, char* name, int32_t name_len, const int16_t& partner,
                             int16_t& status);
VELK_EXPORT void CEEDIN(const int16_t& options1, const int16_t& options2, const int16_t& window_options,
                        const int16_t& top, const int16_t& left, const int16_t& height, const int16_t& width,
                        int16_t& status);
VELK_EXPORT int16_t CEED_OBJ(const int16_t& options1, const int16_t& options2, const int16_t& window_options,
                             const int16_t& top, const int16_t& left, const int16_t& height, const int16_t& width,
                             const int16_t& partner);
// Mode 1 first slot, 2 second slot, 3 reopen in the active slot.
VELK_EXPORT void CEDAUF(const int16_t& mode, char* name, int32_t name_len, int16_t& handle, int32_t& count,
                        int16_t& status);
// Result: bit 0 the first file was changed, plus 8 when left with "Ende".
VELK_EXPORT void CE_EDIT(int16_t& status);
VELK_EXPORT void CEDEND();
VELK_EXPORT void CEFEIN(const int16_t& part);
VELK_EXPORT void CESICH(const int16_t& mode, const int16_t& slot);
VELK_EXPORT void CEFMEN_WC(const int16_t& menu_bar, const int8_t& insert);
VELK_EXPORT void CE_VERSIO(char* text, int32_t text_len, const int16_t& key);

// Cursor and current line, for partner objects.
VELK_EXPORT int16_t CEE_POS(const int16_t& mode, const int16_t& placement, const int16_t& handle, int32_t& line,
                            int16_t& column);
VELK_EXPORT int16_t CEE_INS(const int16_t& flags, const char* text, int32_t text_len, const int16_t& length);
VELK_EXPORT void CEE_DEL(const int16_t& flags, const int16_t& column, const int16_t& count);
// 0 first line shown, 1 cursor line, 2 mark 1, 3 mark 2, 10 first column
// shown, 11 number column width, 12 cursor column, 30 insert mode.
VELK_EXPORT int32_t CEEIZ(const int16_t& key);
VELK_EXPORT int16_t CEEI(const int16_t& a, const int16_t& b);
VELK_EXPORT int32_t CEEJ(const int32_t& line, const int32_t& count);
VELK_EXPORT void CEBNUM(int16_t& width);
// Status line messages (a stack of two).
VELK_EXPORT void CEBTXTA(const int16_t& mode, const int16_t& number, const char* text, int32_t text_len,
                         const int16_t& length, const int16_t& attribute);
VELK_EXPORT void CEBTXTR();
VELK_EXPORT int16_t CEBFEHL(const char* text, int32_t text_len, const int16_t& help, const int16_t& object);
VELK_EXPORT int16_t CEBFRAG_WC(const char* text, int32_t text_len, int16_t& answer);
VELK_EXPORT void CEBPO();
VELK_EXPORT void CEBINS();
VELK_EXPORT void CEBABL();

// The clipboard of the editor.
VELK_EXPORT void CEAINI(int16_t& status);
VELK_EXPORT void CEAEND(int16_t& status);
VELK_EXPORT void CEAKOP(const int16_t& handle, const int32_t& first, const int32_t& last, int16_t& status);
VELK_EXPORT void CEADEL(const int16_t& handle, const int32_t& first, const int32_t& last, int32_t& lines,
                        int32_t& bytes, int16_t& status);
VELK_EXPORT void CEAINS(const int16_t& handle, const int32_t& line, int32_t& lines, int32_t& bytes, int16_t& status);
VELK_EXPORT int32_t CEAINF(const int16_t& mode);
VELK_EXPORT void CEAROT();
VELK_EXPORT int16_t CEALAE();
// Word (mode 0) or line case change at the column.
VELK_EXPORT void CEGRKL_WC(const int16_t& mode, char* text, int32_t text_len, const int16_t& column,
                           const int16_t& length, int8_t& changed);

#pragma GCC visibility push(default)
namespace recedit {
// For tests: forgets the editor run (state, window, menu bar).
void editor_reset();
// For tests: the seed of the locked screen's random columns (0: the clock).
void set_lock_seed(uint32_t seed);
// Replaces every match of `what` in lines first..last of a file of the
// line store (a match lies within the first 1024 columns; a line that fits
// is cut at 1024). The number of replacements, -1 on a block fault.
int32_t replace_all(int16_t handle, const std::string& what, const std::string& with, bool ignore_case, int32_t first,
                    int32_t last, bool progress);
}  // namespace recedit
#pragma GCC visibility pop
