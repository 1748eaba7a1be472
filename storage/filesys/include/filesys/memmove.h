// Memory moves on address variables (PM...) and on buffers (FM...), text
// field conversions, a beep and a message box.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Memory given by variables holding 32-bit addresses. Counts below 0 move
// nothing. Results 0 unless stated.
VELK_EXPORT int16_t PMEMCO(const uint32_t& source, const uint32_t& target, const int16_t& count);
VELK_EXPORT int16_t PMEMCO4(const uint32_t& source, const uint32_t& target, const int32_t& count);
VELK_EXPORT int16_t PMEMMOV(const uint32_t& source, const uint32_t& target, const int32_t& count);
// Moves `count` bytes at the address by `shift` bytes (negative: down).
VELK_EXPORT int16_t PMEMSH(const uint32_t& address, const int16_t& count, const int16_t& shift);
VELK_EXPORT int16_t PMEMSH4(const uint32_t& address, const int32_t& count, const int16_t& shift);
VELK_EXPORT int16_t PMEMLO(const uint32_t& address, const int16_t& count);
VELK_EXPORT int16_t PMEMLO4(const uint32_t& address, const int32_t& count);
VELK_EXPORT int16_t PMFILL(const uint32_t& address, const int16_t& count, const int16_t& byte);
VELK_EXPORT int16_t PMFILL4(const uint32_t& address, const int32_t& count, const int16_t& byte);
// Swaps the two areas; -1 when no memory is left for the swap buffer.
VELK_EXPORT int16_t PMTAUSCH(const uint32_t& first, const uint32_t& second, const int16_t& count);
// 1 when equal, else 0.
VELK_EXPORT int16_t PMEMEQ(const uint32_t& first, const uint32_t& second, const int32_t& count);
// count > 0: byte comparison (-1, 0, 1); 0: NUL-terminated texts compared
// with the user's locale; < 0: -4711.
VELK_EXPORT int32_t PMEMCMP(const uint32_t& first, const uint32_t& second, const int32_t& count);
VELK_EXPORT int16_t PM_BYTE(const uint32_t& address);
VELK_EXPORT int16_t PM_WORT(const uint32_t& address);

VELK_EXPORT int16_t FMEMCO(const void* source, void* target, const int16_t& count);
VELK_EXPORT int16_t FMEMCO4(const void* source, void* target, const int32_t& count);

// Text fields: blank-filled fields of the given length; texts: NUL-terminated.
// Field to text: trailing blanks become NULs. Result: the text's length.
VELK_EXPORT int16_t ASCIZ(char* field, const int16_t& length);
// Text to field: from the NUL up to the length every byte becomes a blank.
VELK_EXPORT void ASCIB(char* field, const int16_t& length);
// 1 when a NUL lies within the length, else 0.
VELK_EXPORT int16_t ISASCIZ(const char* field, const int16_t& length);
// Length of the text (scanned no further than the field's length).
VELK_EXPORT int32_t LENGC(const char* text, int32_t text_len);
// Upper-cases a to z in place (up to the NUL or the field's length).
VELK_EXPORT void UPSTR(char* text, int32_t text_len);
// Position (from 0) of the part in the text, both NUL-terminated and given
// by address variables; -1 not found, -2 empty part.
VELK_EXPORT int32_t SZSUSTR(const int16_t& ignored, const uint32_t& text, const uint32_t& part);

// Sounds the loudspeaker (frequency in hertz, duration in milliseconds).
VELK_EXPORT void FBEEP(const int16_t& frequency, const int16_t& duration);
// Message box with one OK button; returns when it is closed.
VELK_EXPORT void FILESYS_WINMLD(char* caption, int32_t caption_len, char* text, int32_t text_len);
