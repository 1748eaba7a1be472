// Completion of an imported network before its file is written: end
// manholes, outlets of branching manholes, manhole points; and the small
// value routines the imports share. All arguments by reference.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Appends an end manhole record for every pipe whose end manhole starts no
// pipe. Result 0; 1 when a record could not be read or written or memory
// was refused (reported; the header counts the records appended).
VELK_EXPORT int16_t SC_ENDS(const int16_t& mode, VS& header);
// Marks the outlets of manholes with several (first 100, the others 1, 2,
// ...) and puts them after the first one; the header then holds a new
// block set. Result 0, 1 when no new set could be made.
VELK_EXPORT int16_t SC_VERZW(const int16_t& mode, VS& header);
// Looks every manhole up in the point database (not with mode 1); when
// none is there the network has no coordinates. Result the count of
// missing manholes.
VELK_EXPORT int16_t SC_SPKT(const int16_t& mode, VS& header);
// 1 when the point database has no point of the manhole's number, else 0.
VELK_EXPORT int16_t SCHA_PKT(const int16_t& mode, const char* name, int32_t name_len);
// Normalises a sewer number aa.bb.cc.dd in place (13 characters).
VELK_EXPORT void K_NUMMER(const int16_t& mode, char* number, int32_t number_len);
// The name of the code in a text of 42-byte entries (code, 40 characters);
// flag bit 0 packs its blanks. Result 1 found, 0 not (name blank).
VELK_EXPORT [[nodiscard]] int16_t PKZ_LES(const int16_t& flags, const int16_t& text, const int16_t& code, char* name,
                                          int32_t name_len, int16_t& length);
// ((last - first) << 9) | first; a width above 127 or a first column above
// 511 is reported.
VELK_EXPORT void SC_SPALTEN(const int16_t& first, const int16_t& last, int16_t& packed);
// Kept for the host programs; does nothing.
VELK_EXPORT void TZEIT(const int16_t& ignored);
