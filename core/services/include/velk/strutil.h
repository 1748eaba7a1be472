// Small routines on fixed-length text fields (blank-filled, code page 850),
// zero-terminated texts, bytes and bits of 16-bit words, two checks of
// floating-point values, a checksum and the data-file name builder.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Case (letters: a-z, "}", ä, ö, ü, ß and A-Z, "]", Ä, Ö, Ü).
VELK_EXPORT void GROSS(char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT void GROSS_ZG(const velk::addr32_t& address, const int16_t& n);
VELK_EXPORT void KLEIN(char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT int16_t LBUCHK(const char* c, int32_t c_len);
VELK_EXPORT int16_t LBUCHG(const char* c, int32_t c_len);
VELK_EXPORT int16_t LBUCH(const char* c, int32_t c_len);

// Blanks and lengths.
VELK_EXPORT void NORMTX(char* text, int32_t text_len, const int16_t& n, int16_t& new_length);
VELK_EXPORT int16_t TXPACK(char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT int16_t LENG(const char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT int16_t LENGS(const char* text, int32_t text_len, const int16_t& n);
VELK_EXPORT int16_t LENGA(const char* text, int32_t text_len, const int16_t& n);

// Searching, joining, shifting, comparing.
VELK_EXPORT int16_t INSTR(const char* text, int32_t text_len, const int16_t& n, const int16_t& start,
                          const char* pattern, int32_t pattern_len, const int16_t& m);
VELK_EXPORT int16_t INSTX(const char* c, int32_t c_len, const char* set, int32_t set_len, const int16_t& m);
VELK_EXPORT int16_t ADDSTR(char* text, int32_t text_len, int16_t& n, const char* addition, int32_t addition_len,
                           int16_t& m);
VELK_EXPORT int16_t TXSHFT(char* text, int32_t text_len, const int16_t& n, const int16_t& count);
VELK_EXPORT int16_t TXCMP(const char* a, int32_t a_len, const char* b, int32_t b_len, const int16_t& n);
VELK_EXPORT int16_t TXCMP0(const char* a, int32_t a_len, const char* b, int32_t b_len);
VELK_EXPORT int16_t SEQ(const char* a, int32_t a_len, const int16_t& n, const char* b, int32_t b_len, const int16_t& m);
VELK_EXPORT void TAUSCH(void* a, void* b, const int16_t& n);

// Values, bytes and bits.
VELK_EXPORT int16_t FURI(const int16_t& a, int16_t& b);
VELK_EXPORT int16_t IBYTE(const char* text, int32_t text_len, const int16_t& i);
VELK_EXPORT void BYTES(char* text, int32_t text_len, const int16_t& i, const int16_t& value);
VELK_EXPORT int16_t IBIT(const int16_t& word, const int16_t& i);
VELK_EXPORT void BITS(int16_t& word, const int16_t& i, const int16_t& flag);
VELK_EXPORT int16_t BINI2(const char* text, int32_t text_len);
VELK_EXPORT int16_t CHKSUM(const velk::addr32_t& address, const int16_t& n);
VELK_EXPORT int16_t CHKREAL(const int16_t& ignored, const int16_t& length, const velk::addr32_t& address);
VELK_EXPORT int16_t CHK_REAL(const int16_t& ignored, const int16_t& length, const velk::addr32_t& address);

// Bytes as readable text ('AB',13,10) and back. TOASCII gives the length
// written; TODEZI gives the count (-1 a bad item, -2 more than max bytes).
VELK_EXPORT int16_t TOASCII(const void* bytes, const int16_t& n, char* text, int32_t text_len, const int16_t& size);
VELK_EXPORT int16_t TODEZI(const char* text, int32_t text_len, const int16_t& n, void* bytes, int16_t& count,
                           const int16_t& max);

// Data-file name: kind + first (3 digits, "???" when negative) + second
// (2 digits, "??") + ".VLK" + a blank (mode 0: a zero byte) in 13 characters.
VELK_EXPORT void VLKNAM(const int16_t& mode, const char* kind, int32_t kind_len, const int16_t& first,
                        const int16_t& second, char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace velk::strutil {
// The case mappings of the routines above, for the other routines of the library.
uint8_t upper(uint8_t c);
uint8_t lower(uint8_t c);
}  // namespace velk::strutil
#pragma GCC visibility pop
