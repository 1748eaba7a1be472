// Shared helpers and text numbers of the sewer library's own sources.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

#include "kanal/network.h"

namespace kanal {

// Texts of the library's table.
constexpr int16_t kTxtDate = 9500;
constexpr int16_t kTxtInvalidName = 9581;    // "... # ist #!" for a name not found
constexpr int16_t kTxtAmbiguousName = 9582;  // for a name differing in its rest
constexpr int16_t kTxtKindKeyword = 9590;
constexpr int16_t kTxtKindFile = 9605;
constexpr int16_t kTxtCheckMessages = 9606;
constexpr int16_t kTxtTooOld = 9644;
constexpr int16_t kTxtNoEntry = 9646;
constexpr int16_t kTxtSyntax = 9651;
constexpr int16_t kTxtFatal = 9700;
constexpr int16_t kHelpFatal = 9701;
constexpr int16_t kTxtFileTooOld = 9702;
constexpr int16_t kHelpKan = 9903;
// Texts of the system's table.
constexpr int16_t kTxtSysError = 30101;
constexpr int16_t kTxtDbError = 31761;
constexpr int16_t kTxtDbLocked = 31765;

// The text up to its first zero byte and at most max characters, trailing
// blanks removed.
std::string trimmed(const char* text, int32_t len, int32_t max);
// Makes the text the message text of the text-with-variables buffer.
void load_message(const std::string& text);
// Fills the next "#" place; an empty text as one blank.
void fill(const std::string& text);
// A box of the buffer (n -1) or of text n.
int16_t show(int16_t kind, int16_t position, int16_t n, int16_t help, int16_t object);
// One line on the protocol unit.
void protocol(const std::string& line);

// Import file helpers. Columns first..last (from 1) of a line, blank where
// it is short.
std::string field_of(const std::string& line, size_t first, size_t last);
// A number in a Fortran field: blanks read as 0; without a decimal point the
// last `decimals` digits are the decimals. False when it is no number.
bool read_number(const std::string& text, int decimals, double& value);
// A manhole name of an import file: blanks removed, upper case.
std::string manhole_name(const std::string& s);
// The value blank-padded (or cut) into a text field.
void put_text(char* target, size_t size, const std::string& value);
// A field that could not be read, for the import protocol.
void report_field(int16_t message, int16_t line, int16_t first, int16_t last);

// The point of a manhole number (blank-padded field) from the point
// database: its index and coordinates; the database's status, 0 found.
int16_t manhole_point(char* number, int32_t number_len, int32_t& index, double& x, double& y, double& z);

// A line of the information window's text table, trailing blanks cut.
std::string info_text(int16_t message);
// The label and a running number in the open information window, if any.
void info_progress(const std::string& label, int32_t number);

}  // namespace kanal
