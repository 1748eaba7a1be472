// Where the interpreter's characters come from: stacked line sources over a
// file of the editor line store, a plain file or a text in memory, the word
// reader and keyword tables, and the message insert of error reports.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace symcalc {

// Source kinds.
constexpr int16_t kSourceEditor = 0;
constexpr int16_t kSourceFile = 1;
constexpr int16_t kSourceMemory = 100;

constexpr int kLineMax = 500;

#pragma pack(push, 2)
// Description of a line source: editor file handle and line number, a plain
// file's handle and start mode, or a memory text's length and address.
struct SourceDesc {
    int16_t kind;
    int16_t handle;
    int32_t position;
};
#pragma pack(pop)
static_assert(sizeof(SourceDesc) == 8, "source description layout");

}  // namespace symcalc

VELK_EXPORT [[nodiscard]] int16_t ZCH_NEU(const symcalc::SourceDesc& source);
VELK_EXPORT int16_t ZCH_NEU2(const int16_t& kind, const int16_t& handle, const int32_t& position);
// handle <= 0: back to the previous source; > 0: to that source. Result the
// new current source, -1 when none was current.
VELK_EXPORT [[nodiscard]] int16_t ZCH_END(const int16_t& handle);
// mode 0 the current line again, 1 the next. 0, or non-zero at the end.
VELK_EXPORT [[nodiscard]] int16_t ZCH_LES(const int16_t& mode);
// mode 0: the current position; otherwise reads the line at `position`.
VELK_EXPORT int32_t ZCH_POS(const int16_t& mode, const int32_t& position);
// step 1 next character and advance, 0 look, negative move back.
VELK_EXPORT int16_t IZCH75(const int16_t& step);
// Copies the current line (at most `length` characters); its length.
VELK_EXPORT int16_t ZCH_TEXT(char* text, int32_t text_len, const int16_t& length);
// The next word (at most 20 characters, upper case), its length and what
// followed it: 1 "=", 2 ":", 3 ";", 4 "(", 7 ")", 0 ",", another
// character or end after a word, 9 nothing read.
VELK_EXPORT void KENNW75(char* word, int32_t word_len, int16_t& length, int16_t& status);
// Keyword table from program text n: the number of keywords (table handle
// in `table`), or -1 (table 0).
VELK_EXPORT [[nodiscard]] int16_t KENNW_LES(const int16_t& n, int16_t& table);
// Code of the first keyword (in key order) that begins with the word, -1.
VELK_EXPORT int16_t KENNW_NR(const int16_t& table, const char* word, int32_t word_len, const int16_t& length);

// The message insert: a text of up to 20 characters for the next "#".
VELK_EXPORT void PRFTXT75(const char* text, int32_t text_len, const int16_t& length);
VELK_EXPORT void PRFNUM75(const int16_t& value);
VELK_EXPORT void PRFWERT75(const double& value);
VELK_EXPORT void PRF75_PTV();
VELK_EXPORT void PRF75_INI();

#pragma GCC visibility push(default)
namespace symcalc {

// Reads line `line` of editor file `file` from column 1 into `buffer` (at
// most `max` characters); answers the line store's status, non-zero past
// the last line. Default: the editor line store's CDELES.
using EditorLineReader = int16_t (*)(int16_t file, int32_t line, char* buffer, int16_t max, int16_t& length);
void set_editor_line_reader(EditorLineReader fn);

// Shows an error report: the text-with-variables buffer holds it. Default:
// MLD_ALLG kind 0 at position 1000 with the buffer as text.
using ReportShower = void (*)();
void set_report_shower(ReportShower fn);

// Protocol lines (code page 850). Default: unit 99.
using ProtocolSink = void (*)(const std::string& line);
void set_protocol_sink(ProtocolSink fn);

// Reports error n of the current line (n > 0): text 5090 with the number,
// the line number, the error text with the insert and the line.
void report_error(int16_t n);

// The message insert as it stands.
std::string insert();

// For tests: forgets the current source (objects are not deleted), the
// insert, the symbol chain and the hooks.
void reset();

}  // namespace symcalc
#pragma GCC visibility pop
