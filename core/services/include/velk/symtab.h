// Symbol tables: named values of the parameter files and formulas. Tables
// are objects of the object registry and nest: a new table becomes the
// current one, and a lookup that fails there goes on in the table that was
// current before it, out to the outermost.
//
// Status codes: 0 success; 14 syntax error; 16 symbol already defined (for
// an element assignment: not found); 17 table full; 18 symbol not found or
// of the wrong kind; 19 bad name or a text symbol where a number is wanted;
// 20 division by zero or a value out of range; 22 bad array size or index;
// others from the formula evaluator.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// Creates a table (capacity 0 = 256), makes it current and clears the
// message field. Result: its handle, or the registry's negative status.
VELK_EXPORT [[nodiscard]] int16_t SYM_INI(const int16_t& capacity);
// mode <= 0 deletes every table from the current one outwards, 1 only the
// current one. Result: the handle current afterwards (0 = none).
VELK_EXPORT [[nodiscard]] int16_t SYM_END(const int16_t& mode);

// Sets a numeric symbol (new in the current table when absent), or writes
// the program's cell or array it is linked to.
VELK_EXPORT void DSYMD(const char* name, int32_t name_len, const double& value, int16_t& status);
VELK_EXPORT void DSYMR(const char* name, int32_t name_len, const float& value, int16_t& status);
// Reads a numeric symbol, a linked cell, or the value of a g routine.
VELK_EXPORT void GSYMD(const char* name, int32_t name_len, double& value, int16_t& status);
VELK_EXPORT void GSYMR(const char* name, int32_t name_len, float& value, int16_t& status);

// Defines a link symbol in the current table. kind 100 (an object): a in
// value bytes 0-1, b in 2-3, c in 4-5; other kinds: b in bytes 0-1 and a
// (an address) in bytes 2-5.
VELK_EXPORT int16_t SYM_DEF(const char* name, int32_t name_len, const int16_t& kind, const int32_t& a, const int16_t& b,
                            const int16_t& c);
// Defines `fresh` in the current table as a reference to `existing`.
VELK_EXPORT int16_t SYM_REF(const char* existing, int32_t existing_len, const char* fresh, int32_t fresh_len);
// The kind letter of a symbol (0 for a number) and, for arrays, its size.
VELK_EXPORT int16_t SYM_PARA(const char* name, int32_t name_len, int16_t& kind, int16_t& count);
// Checks a name and gives it upper-cased: mode 0 any name, 1 no "!", 2 it
// must begin with "!". 19 for a bad name.
VELK_EXPORT int16_t SYM_NAME(const int16_t& mode, const char* name, int32_t name_len, char* normal, int32_t normal_len);
// A generated name: "____" and four digits; mode 1 puts "!" first.
VELK_EXPORT void SYM_TNAM(const int16_t& mode, const int16_t& number, char* name, int32_t name_len);
// Sets a text symbol (name with "!", at most 4080 characters).
VELK_EXPORT int16_t SYM_TXTEIN(const char* name, int32_t name_len, const char* text, int32_t text_len,
                               const int16_t& length);
// Reads a text symbol: length = min(stored length, size).
VELK_EXPORT int16_t SYM_TXTAUS(const char* name, int32_t name_len, char* field, int32_t field_len, const int16_t& size,
                               int16_t& length);
// Executes the rest of an assignment whose first name and delimiter the
// caller read with KENNW from the keyword scanner's line.
VELK_EXPORT void SYM_ZUW(const char* name, int32_t name_len, const int16_t& delimiter, int16_t& status);
// Writes every table from the current one outwards to the protocol unit.
VELK_EXPORT void SYM_PROT(const int16_t& ignored);

// The message field (40 characters, zero-terminated).
VELK_EXPORT void PRF_INI();
VELK_EXPORT void PRFTXT(const char* text, int32_t text_len, const int16_t& length);
VELK_EXPORT void PRFNUM(const int16_t& value);
VELK_EXPORT void PRFWERT(const double& value);
// Puts the field's text into the next place of the text-with-variables
// buffer and clears the field.
VELK_EXPORT void PRF_PTV();

#pragma GCC visibility push(default)
namespace velk::symtab {
// The message field's text (up to its zero byte).
std::string message();
// The current table (0 = none).
int16_t current_table();
// Where protocol lines go (unit 99); the default writes to standard error.
using ProtocolSink = void (*)(const std::string& line);
void set_protocol_sink(ProtocolSink sink);
// For tests: forgets every table (without deleting objects) and the field.
void reset();
}  // namespace velk::symtab
#pragma GCC visibility pop
