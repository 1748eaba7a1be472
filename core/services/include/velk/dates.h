// Dates and times as the system stores and shows them: packed 16-bit words
// in the layout of FAT directory entries, 8-character texts ("24.12.99",
// "13:45:30") and seconds of the day.
//
// Packed date: bits 9-15 year - 1980, bits 5-8 month, bits 0-4 day.
// Packed time: bits 11-15 hours, bits 5-10 minutes, bits 0-4 seconds / 2.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode 0: today into day, month, year (years since 1980) and packed;
// mode 1: packs day, month, year (year normalised: > 1900 minus 1980,
// 81..1900 minus 80, 80 is 0, below 80 plus 20); mode 2: unpacks (year since
// 1900). Other modes do nothing.
VELK_EXPORT void DATINT(const int16_t& mode, int16_t& packed, int16_t& day, int16_t& month, int16_t& year);
// mode 0: now; 1 packs; 2 unpacks; 3 corrects the hour bits of the packed
// time by the time zone; 4 unpacks with that correction.
VELK_EXPORT void ZEIINT(const int16_t& mode, int16_t& packed, int16_t& hours, int16_t& minutes, int16_t& seconds);

// Texts of 8 characters.
VELK_EXPORT void ZEIT(char* text, int32_t text_len);
VELK_EXPORT void DATUMI(char* text, int32_t text_len, const int16_t& packed);  // 0: today
VELK_EXPORT void DATUM(char* text, int32_t text_len);
VELK_EXPORT void ZEITI(char* text, int32_t text_len, const int16_t& packed);  // -1: now

// Reading texts back: the packed word, 0 when the text is not valid.
VELK_EXPORT int16_t IDATUM(const char* text, int32_t text_len);
VELK_EXPORT int16_t IZEIT(const char* text, int32_t text_len);
VELK_EXPORT void SZEIT(const char* text, int32_t text_len, int16_t& packed);

// mode 1: seconds from hours, minutes, seconds of the minute; mode 2 splits
// seconds; other modes take the current time.
VELK_EXPORT void ZEITLT(const int16_t& mode, int32_t& seconds, int16_t& hours, int16_t& minutes, int16_t& second);
// Seconds since midnight (hundredths included) minus t.
VELK_EXPORT float SECNDS(const float& t);
// Waits n hundredths of a second.
VELK_EXPORT void WAIT(const int16_t& n);

// The date-order word (1 = month before day in date texts) is user value 21
// of the run state (KUSER(21)); this sets that word (start-up, tests).
VELK_EXPORT void DAT_SETORDER(const int16_t& order);

namespace velk::dates {

// Current date-order word.
int16_t date_order();

}  // namespace velk::dates
