// Number conversions of the formatted I/O: edit descriptors I, F, E/D, Z on
// output and the numeric fields on input. Internal to the run time.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt::detail {

// Output: each writes exactly `w` characters to `out` (asterisks when the
// value does not fit). `w` is at least 1.
void edit_int(char* out, int32_t w, int32_t m, int64_t v);                         // Iw (m < 0) or Iw.m
void edit_fixed(char* out, int32_t w, int32_t d, double v);                        // Fw.d
void edit_exp(char* out, int32_t w, int32_t d, int32_t e, char letter, double v);  // Ew.d[Ee], Dw.d (e < 0: none)
void edit_hex(char* out, int32_t w, uint64_t bits, int32_t bytes);                 // Zw of the variable's bytes

// Digits of |v| rounded to `d` decimals, halves away from zero, as
// "[digits].[d digits]" with at least one digit before the point. Result:
// length written to `out` (`out` holds kFixedBuf characters); `zero` tells
// whether every digit is 0. Exact for every finite double.
inline constexpr int32_t kFixedBuf = 1400;  // 309 integer digits, the point and d <= 999
int32_t fixed_digits(double av, int32_t d, char* out, bool& zero);

// The first `sig` (1 to kMaxSig) significant digits of av > 0, rounded halves
// away from zero, to `digits`; result the decimal exponent of the first
// digit (av ~ d.ddd x 10^result).
inline constexpr int32_t kMaxSig = 60;  // digits worked out; E fields wider print zeros after them
int32_t sci_round(double av, int32_t sig, char* digits);

// Input: the field as it stands (blanks are zeros). Results kOk or an error Status.
int32_t parse_int(std::string_view field, int64_t& v);
int32_t parse_real(std::string_view field, int32_t d, double& v);
int32_t parse_hex(std::string_view field, uint64_t& v);
int32_t parse_logical(std::string_view field, bool& v);  // [blanks][.]T... or F...; blank is false

}  // namespace rt::detail
