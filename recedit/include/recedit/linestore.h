// The editor line store: text files held in block sets as one stream of
// lines ended by CR LF, the text closed by one byte 26; a table of up to 20
// open files with their line cursor and counts; the routines that find,
// read, write, insert, delete, split, join and search lines. Positions count
// bytes from 1; handles are block-set numbers. Names are zero-terminated in
// blank-padded fields. All arguments by reference.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// The one line buffer (CDERED fills it, CDEUPD writes it back).
struct [[gnu::packed]] RecLineBuffer {
    char text[1024];
    int16_t length;
    int16_t handle;
    int32_t line;
    int8_t changed;
};
static_assert(sizeof(RecLineBuffer) == 1033, "line buffer is 1033 bytes");

// Table routines. Statuses: -104 empty table, -100 unknown handle, -101
// table full, -103 handle already entered.
VELK_EXPORT void CDTINI(const int16_t& mode, int16_t& status);
VELK_EXPORT void CDTEND(int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t CDTNEU_WC(const int16_t& handle, const char* name, int32_t name_len,
                                            const int32_t& cursor_line, const int32_t& cursor_position,
                                            const int32_t& line_count, const int32_t& last_line_position,
                                            const int32_t& length, const int8_t& changed, const int16_t& flags);
VELK_EXPORT void CDTDEL(const int16_t& handle, int16_t& status);
// Value 1 cursor line, 2 cursor position, 3 line count, 4 last line
// position, 5 length (position of the byte 26).
VELK_EXPORT int32_t CDTIZ(const int16_t& value, const int16_t& handle);
// Positive value number adds, negative sets; returns the field.
VELK_EXPORT int32_t CDTWZ(const int16_t& value, const int16_t& handle, const int32_t& amount);
// 0 stored name out, 10 expanded, 11 normalised, 1 stores a new name.
VELK_EXPORT void CDTNAM(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len, int16_t& status);
// `values` holds the five values of CDTIZ.
VELK_EXPORT void CDTINFO_WC(const int16_t& handle, char* name, int32_t name_len, int32_t* values, int8_t& changed,
                            int16_t& flags, int16_t& status);
VELK_EXPORT void CDTTWR_WC(const int16_t& handle, const char* name, int32_t name_len, const int32_t* values,
                           const int8_t& changed, const int16_t& flags, int16_t& status);
// Changed flag: 1 set, 2 clear, 3 toggle, other read.
VELK_EXPORT int16_t CDTWMO_WC(const int16_t& mode, const int16_t& handle, int8_t& changed, int16_t& status);
// Flag word: 0 read, 1 read masked, 10 set, 11 and, 12 or, 13 xor (bit 15 never).
VELK_EXPORT int16_t CDTFLG(const int16_t& mode, const int16_t& handle, const int16_t& value);
VELK_EXPORT void CD_VERSIO(char* text, int32_t text_len);

// Files. CDDLES flags: bit 0 must exist (99 when not), bit 1 share-read
// open, bit 8 no cursor following. CDDWRT flags: bit 0 bare name in the
// index, bit 3 write under the given name (also when unchanged).
VELK_EXPORT void CDDLES(const int16_t& flags, int16_t& handle, char* name, int32_t name_len, int32_t& line_count,
                        int16_t& status);
VELK_EXPORT void CDDWRT(const int16_t& flags, const int16_t& handle, char* name, int32_t name_len, int16_t& status);
// Flags bit 15 all files, bit 0 write changed files first.
VELK_EXPORT void CDDZU(const int16_t& flags, const int16_t& handle, int16_t& status);
VELK_EXPORT void CDDLA(const int16_t& handle, int16_t& status);
VELK_EXPORT void CDDNEU(const int16_t& handle, int16_t& last_block, int32_t& line_count);

// Byte moves and positions.
VELK_EXPORT void CDMPUF(const int16_t& mode, const int16_t& handle, const int32_t& position, const int32_t& count,
                        int16_t& status);
VELK_EXPORT void CDMIND(const int32_t& position, int16_t& block, int16_t& offset);
VELK_EXPORT void CDMBLK(int32_t& position, const int16_t& block, const int16_t& offset);
VELK_EXPORT int32_t CDMMAX(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int32_t CDBKOP(const int16_t& source, const int32_t& source_position, const int16_t& target,
                                         const int32_t& target_position, const int32_t& count);
VELK_EXPORT void CDBATTR(const int16_t& row, const int16_t& column, const int8_t* attributes, const char* text,
                         int32_t text_len, const int16_t& length);

// Lines.
VELK_EXPORT void CDEGET(const int16_t& handle, const int32_t& line, int16_t& block, int16_t& offset, int32_t& position,
                        int16_t& status);
VELK_EXPORT void CDEIND(const int16_t& mode, int32_t& line, const int16_t& handle, int16_t& status);
VELK_EXPORT int16_t CDELEN(const int16_t& handle, const int32_t& line);
VELK_EXPORT void CDELES(const int16_t& handle, const int32_t& line, const int16_t& column, char* text, int32_t text_len,
                        const int16_t& maximum, int16_t& length, int16_t& status);
VELK_EXPORT void CDERED(const int16_t& handle, const int32_t& line, int16_t& status);
VELK_EXPORT void COEDZINFO(const int16_t& mode, void* area);
VELK_EXPORT int16_t PRENTZ(const int16_t& handle, const int16_t& line);
VELK_EXPORT void CDEUPD(int16_t& status);
VELK_EXPORT void CDEWRT(const int16_t& handle, const int32_t& line, const char* text, int32_t text_len,
                        const int16_t& length, int16_t& status);
VELK_EXPORT void CDENEU(const int16_t& handle, const int32_t& line, const char* text, int32_t text_len,
                        const int16_t& length, int16_t& status);
VELK_EXPORT void CDEDEL(const int16_t& handle, const int32_t& line, int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t CDEPTX(const int16_t& handle, const int32_t& line, const int16_t& text_number);
VELK_EXPORT void CDEIUM(const int16_t& handle, const int32_t& line, const int16_t& column, int16_t& status);
VELK_EXPORT void CDEDUM(const int16_t& handle, const int32_t& line, int16_t& status);
VELK_EXPORT int16_t CDEMOD(const int16_t& mode, const int16_t& handle);
VELK_EXPORT void CDEISPA(const int16_t& flags, const int16_t& handle, const char* text, int32_t text_len,
                         const int16_t& length, const int16_t& column, const int32_t& first, const int32_t& last,
                         int16_t& status);
VELK_EXPORT void CDEDSPA(const int16_t& flags, const int16_t& handle, const int16_t& count, const int16_t& column,
                         const int32_t& first, const int32_t& last, int16_t& status);
VELK_EXPORT void CDESUCH(const int16_t& mode, const int16_t& handle, const char* text, int32_t text_len,
                         const int16_t& length, const int32_t& start_line, const int16_t& start_column,
                         int32_t& found_line, int16_t& found_column, int16_t& status);

#pragma GCC visibility push(default)
namespace recedit {

// Range operations the editor uses.
// Deletes lines first..last (a one-line file becomes one blank line; the
// final line end and byte 26 stay). 0 or a status.
int16_t delete_lines(int16_t handle, int32_t first, int32_t last);
// Removes trailing blanks and tabs from lines first..last.
int16_t trim_lines(int16_t handle, int32_t first, int32_t last);
// Longest line of the range in bytes; -1 when last < first.
int32_t longest_line(int16_t handle, int32_t first, int32_t last);
// Protocol dumps of the whole table and of one entry (unit 99); without
// memory for their lines they are left out, never thrown to the caller.
void dump_table();
void dump_entry(int16_t handle);

// Messages of the store (533, 536, 537): text number, kind, the inserts
// for the "#" places; the answer of the box. Default: the text-with-
// variables buffer shown with MLD_ALLG at position 1000.
using MessageHook = int16_t (*)(int16_t kind, int16_t text, const std::string& name, int32_t value, bool has_value);
void set_message_hook(MessageHook fn);
// New file name after a failed write (pattern, name field in/out): 0 when a
// name was given. Default: the file index's DIS_EDNEU when it is loaded,
// else cancelled.
using NewNameHook = int16_t (*)(char* name, int32_t name_len);
void set_new_name_hook(NewNameHook fn);
// Registration of a written file in the project's file index: the full
// name and whether it was written under its bare name. Default: the file
// index routines.
using IndexHook = void (*)(const std::string& name, bool bare);
void set_index_hook(IndexHook fn);

// For tests: closes every file, clears the table, the line buffer and the hooks.
void reset();

}  // namespace recedit
#pragma GCC visibility pop
