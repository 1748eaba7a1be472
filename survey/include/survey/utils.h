// Number, text and time utilities: decimals by quantity kind, format and
// type texts, text comparison, packed date and time stamps (date word and
// time word of the core services, two-second resolution) and line output
// to a formatted unit.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Decimals shown for a kind of quantity (3 directions, 5 distances); 0 for other kinds.
VELK_EXPORT int16_t V_NK_ANZ(const int16_t& kind);
// "(I5)", "(F10. 3)", "(A40)", "(L2)"; blank for another type or a width or
// decimals out of range.
VELK_EXPORT void MAKE_FRM_STR(char* text, int32_t text_len, const int16_t& type, const int16_t& width,
                              const int16_t& decimals);
// "I*4", "R*8", "C*40", "L*2", zero-terminated; empty for another type or a length out of range.
VELK_EXPORT void MAKE_TYP_STR(char* text, int32_t text_len, const int16_t& type, const int16_t& length);
// 1 when the texts are equal without trailing blanks (mode 1: upper-cased first).
VELK_EXPORT int32_t V_STR_VERGL(const int16_t& mode, const char* text1, int32_t text1_len, const int16_t& length1,
                                const char* text2, int32_t text2_len, const int16_t& length2);
// Advances the stamp by two seconds, carrying into the next day, month and year.
VELK_EXPORT void V_DZ_INC(const int16_t& mode, int16_t& date, int16_t& time, int16_t& status);
// Adds a signed number of seconds (at most 86400) to a time of day.
VELK_EXPORT void V_ZEIT_ADD(const int16_t& mode, const int16_t& hours, const int16_t& minutes, const int16_t& seconds,
                            const int32_t& increment, int16_t& new_hours, int16_t& new_minutes, int16_t& new_seconds,
                            int16_t& day_carry, int16_t& status);
// -1 stamp 1 earlier, 1 later, 0 equal.
VELK_EXPORT int32_t V_DZ_VERGL(const int16_t& mode, const int16_t& date1, const int16_t& time1, const int16_t& date2,
                               const int16_t& time2, int16_t& status);
// 1 when the stamp lies between start and end (mode 1 with both ends).
VELK_EXPORT int32_t V_ZEIT_IN(const int16_t& mode, const int16_t& date, const int16_t& time, const int16_t& start_date,
                              const int16_t& start_time, const int16_t& end_date, const int16_t& end_time,
                              int16_t& status);
// printf into at most 511 characters, written as one line on the unit.
VELK_EXPORT int32_t Uprintf(int32_t unit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes `length` characters of the text (never more than the text holds)
// as one line on the formatted unit: 0, -1 when the write fails or the
// length is above 512 (the first 512 are written).
VELK_EXPORT [[nodiscard]] int16_t U_ZEILE_SHR(const int32_t& unit, const char* text, int32_t text_len,
                                              const int32_t& length);
