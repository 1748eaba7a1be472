// Number fields of the exchange lines without going through a format: the
// run time's Iw and Fw.d output character for character, and plain decimal
// input rounded as strtod rounds it. Each converts millions of fields per
// file, so the common cases are done here and the rest handed back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sitelib {

// Iw of the run time: right-justified, asterisks when it does not fit.
__attribute__((visibility("default"))) void edit_int(char* out, int32_t w, int32_t v);

// Fw.d of the run time; false (nothing written) for values it leaves to the
// run time: not finite, more than 4 decimals or 1e15 and above.
__attribute__((visibility("default"))) bool edit_fixed(char* out, int32_t w, int32_t d, double v);

// "[sign]digits[.digits]" (at least one digit, nothing else) to the nearest
// double; false for any other text and for digits too many to convert
// exactly here.
__attribute__((visibility("default"))) bool parse_decimal(const char* s, size_t n, double& v);

// A number field of a line, its blanks ignored wherever they stand: 1 read,
// 0 all blank (v = 0), -1 when it is not a plain number of up to 15
// significant digits (the caller then reads it the general way).
// `had_point`, when given, tells of a number read whether it had a point.
__attribute__((visibility("default"))) int field_decimal(const char* field, int32_t width, double& v,
                                                         bool* had_point = nullptr);
__attribute__((visibility("default"))) int field_integer(const char* field, int32_t width, int32_t& v);

}  // namespace sitelib
