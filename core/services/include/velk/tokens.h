// Token lines and keyword lines: the two small scanners that the readers of
// text files, parameter files and typed commands share. Each keeps its state
// in static storage of _VELK, one instance per process.
//
// Token line: one line of up to 500 characters handed out token by token
// (words separated by blanks or commas, quoted strings, "|" starts a remark).
// Keyword scanner: walks a caller's line character by character; the caller
// owns the text, which must stay in place while it is scanned.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- Filling the token line (each sets the scan position to 0) ----

// Copies min(length, 500) characters of the text into the line.
VELK_EXPORT void COPLIN(const char* text, int32_t text_len, const int16_t& length);
// Reads one record of a formatted unit into the line (trailing blanks cut);
// status = the I/O status of the read.
VELK_EXPORT void REDLIN(const int16_t& unit, int16_t& status);
// Reads one line of an open file (at most 500 characters); result = the
// status of the line read (0, 1 at the end of the file, or an error).
VELK_EXPORT int16_t LREADL(const int16_t& file);
// Reads a line from the keyboard: Enter ends it, Esc empties it, Backspace
// removes the last character; echo != 0 writes CR LF after Enter.
VELK_EXPORT void GETLIN(const int16_t& echo);

// ---- Reading tokens ----

// mode 0 rewinds; 1 plain; 2 upper-cased; 3 end 3 for a quoted token; 4 a
// zero byte behind the token instead of blanks; 5 a token starting with "*"
// ends the line; -1..-5 read the last token again. end: 0 token, 1 empty
// token, 2 no further token, 3 quoted (mode 3).
VELK_EXPORT void TTOK(const int16_t& mode, char* token, int32_t token_len, const int16_t& size, int16_t& length,
                      int16_t& end);
// The next single character of the line, 0 at its end.
VELK_EXPORT int16_t ITOKC();
// The next token (mode 5) as a number; end as from TTOK, or 10 when the
// token is not a valid number (value unchanged then).
VELK_EXPORT void INTTOK(int16_t& value, int16_t& end);
VELK_EXPORT void RTOK(float& value, int16_t& end);
VELK_EXPORT void DTOK(double& value, int16_t& end);

// ---- Keyword scanner ----

// Sets the line: position 0, saved position 0, comment character default.
VELK_EXPORT void ZEILAD(const char* line, int32_t line_len, const int16_t& length);
// The character at the scan position, 0 at the end of the line (also at CR,
// LF, a zero byte or the comment character); the position moves by step,
// except that a positive step does not move it past the end.
VELK_EXPORT int16_t IZCH(const int16_t& step);
// mode 0: no comment character; 1: back to the default; 2: the character
// becomes the current and the default comment character.
VELK_EXPORT void ZEILKOMZ(const int16_t& mode, const char* character, int32_t character_len);
// Characters before the first CR, LF or zero byte, at most the line length.
VELK_EXPORT int16_t LZEILA();
// Reads a keyword (at most 20 characters, upper-cased) at the scan position.
// delimiter: 1 "=", 2 ":", 3 ";", 4 "(" right behind the keyword, 0 a comma,
// the end of the line or anything else, 9 the line ended before a keyword.
VELK_EXPORT void KENNW(char* keyword, int32_t keyword_len, int16_t& length, int16_t& delimiter);

// For tests: clears both scanners. The keyboard of GETLIN stays as the
// dialog library set it when it was loaded.
VELK_EXPORT void TOK_RESET();

namespace velk::tokens {

// Scan position of the keyword scanner (0-based), for the parameter readers
// and the formula evaluator of this library.
int16_t position();
void set_position(int16_t pos);
// The saved position: save_position() keeps the current one.
void save_position();
int16_t saved_position();
// The current comment character (0 = none), to switch it off inside quotes.
int16_t comment_char();
void set_comment_char(int16_t c);

// Keyboard of GETLIN, set by the dialog library to the screen's input.
// The key source gives the next event code (13 Enter, 27 Esc, 8 Backspace,
// >= 32 a character); default: Esc at once. The echo shows one character;
// default: nothing. Null restores the default. Each gives the routine it
// replaces, which a test that sets its own puts back.
using GetlinKeySource = int16_t (*)();
using GetlinEcho = void (*)(int16_t ch);
#pragma GCC visibility push(default)
GetlinKeySource set_getlin_key_source(GetlinKeySource fn);
GetlinEcho set_getlin_echo(GetlinEcho fn);
#pragma GCC visibility pop

}  // namespace velk::tokens
