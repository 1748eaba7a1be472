// Point numbers: the syntax check, the sortable key PNR_KEY, the display
// form, star numbers and their counter, the successor of a number and the
// helpers of the number index. Number and key fields are texts of 16
// characters passed as (characters, length); a shorter field is read as if
// blank-padded to 16, and only the first 16 characters of a longer one count.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode 0..3 (0x1 the prefix "ERR" allowed, 0x2 star value 0 allowed).
// 0 valid, -3 empty, -4 "ERR", -1 bad star number, > 0 the position of the
// first bad character; `out` receives the compacted upper-case text.
VELK_EXPORT int16_t PNR_SYNTX(const int16_t& mode, const char* number, int32_t number_len, char* out, int32_t out_len);
// The key of a number: its kind 0..5, -7 not valid or empty, -99 bad mode.
VELK_EXPORT int16_t PNR_EIN(const int16_t& mode, const char* number, int32_t number_len, char* key, int32_t key_len);
// The key for callers that always need one: 0, or 4 with the number copied.
VELK_EXPORT int16_t NREIN_K(const char* number, int32_t number_len, char* key, int32_t key_len);
VELK_EXPORT int16_t PNR_NORM_TEST(const char* number, int32_t number_len, char* key, int32_t key_len);
// The display form of a key, in place.
VELK_EXPORT int16_t PNR_AUS(char* key, int32_t key_len);
VELK_EXPORT int16_t NRAUS_K(char* key, int32_t key_len);
// -1, 0, 1 in number order; 16, 32, 48 when a, b or both are not valid.
VELK_EXPORT int16_t PNR_VGL(const char* a, int32_t a_len, const char* b, int32_t b_len);
// Star numbers against the counter of the store header (modes 0..6).
VELK_EXPORT int16_t PNR_STAR(const int16_t& mode, char* number, int32_t number_len);
// The successor of a number, in place: 0, -1 no digit at the end, -2 none, -4 not valid.
VELK_EXPORT int16_t NRADD(char* number, int32_t number_len);
// The next number after `start` ("*": after the star counter) that no point
// has: 0 with `result`; 1 none, the database not open, or mode not 0.
VELK_EXPORT int16_t PNR_NFREI(const int16_t& mode, const char* start, int32_t start_len, char* result,
                              int32_t result_len);
// The first free number of a range given by its beginning ("A" gives A1,
// then A2 once A1 is stored): 0 with `result`, -99 none or mode not 0.
VELK_EXPORT int16_t PNR_BFREI(const int16_t& mode, const char* range, int32_t range_len, char* result,
                              int32_t result_len);
// mode 1 puts the prefix in front, mode 2 takes it away: 1 done, 0 nothing
// to do, -1 longer than 16, -99 bad mode.
VELK_EXPORT int16_t PNR_PRAE(const int16_t& mode, const char* prefix, int32_t prefix_len, char* number,
                             int32_t number_len);
// The release-7.0 form (text 12): 0, -9 syntax, -7 empty, -5 too long, -3 star value.
VELK_EXPORT int16_t PNR_F70(const int16_t& mode, const char* number, int32_t number_len, char* old, int32_t old_len);
// Leading characters in which the first na of a and the first nb of b agree.
VELK_EXPORT int16_t PNR_VGL_KEY(const int16_t& mode, const char* a, int32_t a_len, const char* b, int32_t b_len,
                                const int16_t& na, const int16_t& nb);
// Copies n characters of a to b closing the first blank gap: its position, or 0.
VELK_EXPORT int16_t PNR_MUSTER(const int16_t& mode, const char* a, int32_t a_len, const int16_t& n, char* b,
                               int32_t b_len);

#pragma GCC visibility push(default)
namespace ptbase {
// For tests: forgets the last range and result of PNR_BFREI.
void lookup_reset();
}  // namespace ptbase
#pragma GCC visibility pop
