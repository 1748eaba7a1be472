// The text-with-variables buffer: one process-wide 5120-byte buffer into
// which a numbered text is loaded and whose "#" places are filled from left
// to right, then shown, copied out or written. Not re-entrant: PTS_PUFFER
// saves and restores it on the override text stack.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Loading. PTVEIN: one line of text n (n = 0: the next line of the text last
// read); 0, or 9 when the buffer is empty afterwards. PTV_EIN: the whole
// text; its length, or -1 (buffer unchanged).
VELK_EXPORT int16_t PTVEIN(const int16_t& n);
VELK_EXPORT int16_t PTV_EIN(const int16_t& n);

// Filling the next place: 0, or 9 when none is left or the value cannot be
// written. A length of 0 takes the text as zero-terminated.
VELK_EXPORT int16_t PTVTXT(const char* text, int32_t text_len, const int16_t& length);
VELK_EXPORT int16_t PTVI2(const int16_t& value);
VELK_EXPORT int16_t PTVI4(const int32_t& value);
VELK_EXPORT int16_t PTVR4(const float& value);
VELK_EXPORT int16_t PTVR8(const double& value);
// The next place: 1-based position (0 none), width, decimals. Flags: 1 blank
// the run, 2 keep the scan position, 256 add optional decimals x 256.
VELK_EXPORT void PTVIND(const int16_t& flags, int16_t& position, int16_t& width, int16_t& decimals);
// Puts a text at position in place of width characters.
VELK_EXPORT void PTVTXI(const int16_t& position, const int16_t& width, const char* text, int32_t text_len,
                        const int16_t& length);

// Reading back. PTVKOP modes: 0 load from the field, -1 length, 1 copy all,
// 11 first line, 12 next line.
VELK_EXPORT int16_t PTVKOP(const int16_t& mode, char* field, int32_t field_len, const int16_t& size);
// 0 length, 1 scan position, 2 capacity.
VELK_EXPORT int16_t PTV_LENG(const int16_t& mode);
VELK_EXPORT void PTV_BLOCK(int16_t& lines, int16_t& width);
VELK_EXPORT int16_t PTV_ZEIL(int16_t& start, int16_t& length);
// Writes every line as one record (CR LF) to the open file; status of the last write.
VELK_EXPORT [[nodiscard]] int16_t PTV_WRITE(const int16_t& file);
// The buffer on the override text stack: 1 push as n, 2 pop, 3 copy n, 9 pop down to n.
VELK_EXPORT int16_t PTS_PUFFER(const int16_t& mode, const int16_t& n);

// mode 1: wraps every place of the buffer in attribute switches (14 and the
// attribute byte before it, 15 after it), so the values filled in appear in
// that attribute; the scan position starts again. Other modes do nothing.
VELK_EXPORT void PTV_ATTR(const int16_t& mode, const int16_t& attribute, const int16_t& ignored);

#pragma GCC visibility push(default)
namespace velk::ptv {
// For tests: empties the buffer and forgets the line cursor.
void reset();
}  // namespace velk::ptv
#pragma GCC visibility pop
