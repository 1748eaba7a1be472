// Numbers into fixed-length text fields: decimals with a chosen width,
// integers, hexadecimal and binary words, and chainages in kilometre or
// hectometre notation.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Writes the value right-aligned in width (1 to 99) characters. mode: units
// digit 1 left-aligns (result = the text's length, else the width), tens
// digit 1 puts "+" before positive values. decimals: tens digit d = decimals,
// units digit k = decimals always kept; 0 = rounded to an integer. A width
// outside 1..99 or below d + 2 writes nothing and gives 0.
VELK_EXPORT int16_t FORMR8(const int16_t& mode, const double& value, char* field, int32_t field_len,
                           const int16_t& width, const int16_t& decimals);
VELK_EXPORT int16_t FORMR4(const int16_t& mode, const float& value, char* field, int32_t field_len,
                           const int16_t& width, const int16_t& decimals);
// 10 characters: right-aligned; mode 1 left-aligned; mode 2 left-aligned
// with a zero byte behind the digits.
VELK_EXPORT void FORM_INT2(char* field, int32_t field_len, const int16_t& mode, const int16_t& value);
// Upper-case hexadecimal: 32 bits right-aligned in 10 characters; 16 bits
// without sign, left-aligned in 5.
VELK_EXPORT void FORM_HEXA(char* field, int32_t field_len, const int32_t& value);
VELK_EXPORT void FORM_HEX2(char* field, int32_t field_len, const int16_t& value);
// The 16 bits, bit 15 first, in four groups of four ("0000 0001 0010 1111").
VELK_EXPORT void FORM_BIT2(char* field, int32_t field_len, const int16_t& word);
// Chainage in 12 characters, kilometres "+" metres ("   1+234.567").
VELK_EXPORT void STFORM(const double& value, char* field, int32_t field_len);
// Chainage in 16 characters (mode bit 1, value 2: left-aligned), in the notation the
// project's station switch chooses.
VELK_EXPORT void STBFORM(const int16_t& mode, const double& value, char* field, int32_t field_len);

#pragma GCC visibility push(default)
namespace velk::numfmt {
// The station notation switch (project flag 2): hectometre notation when it
// answers true. The program settings install it; without one, kilometres.
using StationSwitch = bool (*)();
void set_station_switch(StationSwitch query);
}  // namespace velk::numfmt
#pragma GCC visibility pop
