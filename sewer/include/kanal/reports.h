// The reports of the network file reader: a name that is no valid keyword,
// parameter or value, a syntax error of a line, and the help object behind
// the extra button of their boxes.
#pragma once

#include <cstdint>
#include <string_view>

#include "kanal/keywords.h"
#include "velk/abi.h"

// Help object of the reader's boxes (record of 24 bytes, named "KAN_INFO"):
// message 0 names it and clears its help text and anchor, 5 answers the
// record size, 1001 sets help text (first argument) and anchor (second),
// 91 shows that help page.
VELK_EXPORT int32_t KAN_INFO(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace kanal {

// Reader flag bits that silence name reports.
constexpr int16_t kFlagQuiet = 8;
constexpr int16_t kFlagSilent = 64;
// Error word bit that makes the syntax report do nothing.
constexpr int16_t kErrorsOff = 32;

// Kinds of a name for the invalid-name report.
enum class NameKind : int16_t { kKeyword = 1, kName = 2, kValue = 3 };

// Reports a name KAN_KENL did not find (its status 2, 3 or 4) with the line
// number; silent with flag bit 3 or 6.
void report_invalid_name(int16_t flags, int16_t table, int16_t status, NameKind kind, std::string_view name,
                         int32_t line);

// Reports a syntax error of a line: code 0 an unknown name, 121 to 124
// and 131, 132 positional values, 1 to 5 the parameters of a keyword, 82,
// 84, 85 network settings; reader status the parameter reader's (9 value
// missing, 1 or 11 malformed). Nothing with bit 5 of the error word; any
// other code goes to DOS_ERROR. Result 1.
int16_t report_syntax_error(int16_t error_word, int16_t code, const KAN_ENTRY& entry, std::string_view name,
                            int16_t reader_status, int32_t line, std::string_view line_text);

}  // namespace kanal
#pragma GCC visibility pop
