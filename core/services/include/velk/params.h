// Parameter lines: the values behind the keywords of parameter files, read
// at the scan position of the keyword scanner (ZEILAD, KENNW) and leaving it
// after the parameter. Numbers are formulas; texts are plain words or text
// expressions of quoted strings and text symbols joined by "+" (append),
// "&" (overlay) and "@" (fill).
//
// Status codes: 0 success, 1 empty parameter, 9 end of line before it,
// 14 syntax error, 15 memory refused (kNoMemory: nothing was read; the value
// is left as it was, the text's length is 0), others from the evaluator or
// the symbol table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::params {
// Status of a reader whose work memory was refused: above 9, so callers that
// take 1 to 9 as "no value here" see an error, and used by no other status.
constexpr int16_t kNoMemory = 15;
// Flag bits of PAR_TEXT.
constexpr int16_t kSkipBlanks = 1;
constexpr int16_t kUpperCase = 2;
constexpr int16_t kZeroByte = 4;         // a zero byte behind the result (usable size one less)
constexpr int16_t kLiteral = 256;        // quotes and "!" taken literally
constexpr int16_t kCloseBracket = 4096;  // a ")" ends the parameter, left for the caller
}  // namespace velk::params

// Text parameter (PAR_TEXT with flags 0) and keyword parameter (flags 1).
VELK_EXPORT void TPAR(char* field, int32_t field_len, const int16_t& size, int16_t& length, int16_t& status);
VELK_EXPORT void KPAR(char* field, int32_t field_len, const int16_t& size, int16_t& length, int16_t& status);
// Numeric parameters: the next formula evaluated; a ")" that ended it is
// left for the caller. IPAR and JPAR truncate toward zero (a value outside
// the integer's range gives status 20 and leaves it unchanged).
VELK_EXPORT void DPAR(double& value, int16_t& status);
VELK_EXPORT void RPAR(float& value, int16_t& status);
VELK_EXPORT void IPAR(int16_t& value, int16_t& status);
VELK_EXPORT void JPAR(int32_t& value, int16_t& status);
// Skips the next numeric parameter; result the character that ended it
// (0 end of line, "," consumed, or the start of the next item, unread).
VELK_EXPORT int16_t DPARD(int16_t& status);
// The text parameter reader (flags above).
VELK_EXPORT void PAR_TEXT(const int16_t& flags, char* field, int32_t field_len, const int16_t& size, int16_t& length,
                          int16_t& status);
// Copies the text of the next numeric parameter (not its value); flag 1
// reads a text parameter instead when one follows, flag 2 makes a second
// operand after a blank an error.
VELK_EXPORT void PAR_AUSDR(const int16_t& flags, char* field, int32_t field_len, const int16_t& size, int16_t& length,
                           int16_t& status);
// Expects a closing ")": 0 (consumed), 9 end of line, 14 anything else.
VELK_EXPORT void PAR_KLAZU(int16_t& status);
// 1 when a text parameter follows ("!", a quote), plus 16 after a "[" (consumed).
VELK_EXPORT int16_t SYM_TYP(const int16_t& ignored);
// Combines an operand into a text result: "+" or blank appends, "&"
// overlays, "@" fills; the operator is blank afterwards.
VELK_EXPORT void PAR_TXADD(char* op, int32_t op_len, char* result, int32_t result_len, int16_t& length,
                           const int16_t& size, const char* operand, int32_t operand_len,
                           const int16_t& operand_length);
// Converts escape sequences in place; length 0: up to a zero byte, at most
// 100 characters. Result the new length.
VELK_EXPORT int16_t C2ASC(char* text, int32_t text_len, const int16_t& length);

// The keyword scanner and the readers above without their export guard, for
// another library's loop over many parameter lines (the sewer network
// reader: some thirty calls a manhole). Same behaviour as the exported
// routines, but a refused allocation (a text expression's work memory) is
// not turned into kNoMemory here: it reaches the caller as bad_alloc, which
// must answer it itself (the sewer reader abandons the whole network).
#pragma GCC visibility push(default)
namespace velk::params::direct {
void line(const char* text, int32_t text_len, int16_t length);                              // ZEILAD
void keyword(char* keyword, int32_t keyword_len, int16_t& length, int16_t& delimiter);      // KENNW
void text(char* field, int32_t field_len, int16_t size, int16_t& length, int16_t& status);  // TPAR
void real8(double& value, int16_t& status);                                                 // DPAR
void real4(float& value, int16_t& status);                                                  // RPAR
void int2(int16_t& value, int16_t& status);                                                 // IPAR
}  // namespace velk::params::direct
#pragma GCC visibility pop
