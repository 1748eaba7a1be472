// The turnout files: the project turnouts PWEICHEN.MD7 (168-byte records)
// and the turnout library BWEICHEN.MD7 (100-byte records), record files
// whose record 1 holds the version tag and the turnout count. One file of
// each kind is open at a time; "file" is 1 for the project, 2 for the
// library. Records are buffers of the caller.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// flags bit 0 the project file, else bit 1 the library (bit 2: create a
// missing library). status 0, -1 not opened or created, -2 header of a new
// file not written, -10 no library.
VELK_EXPORT void EWAUF(const int16_t& flags, int16_t& status);
// mode 0 save and close, 1 close unsaved, 2 save and keep open. status 0,
// -2 header not written, -3 close failed.
VELK_EXPORT void EWZU(const int16_t& file, const int16_t& mode, int16_t& status);
// item 1 the handle, 2 the turnout count, 3 the last record number; 0 when
// the value is not 0, else -1.
VELK_EXPORT int32_t EW_HDRD(const int16_t& file, const int16_t& item, int32_t& value);
// The 13-character name of the file of that kind.
VELK_EXPORT void EW_DNAM(const int16_t& file, char* name, int32_t name_len);
// flags bit 2: walks only records in the window of MDB_MIMA. mode 0 record
// n, 1 first (mode becomes 2), 2 next, 3 previous. 0, -1 no such turnout,
// -3 read error.
VELK_EXPORT int16_t EW_LESP(const int16_t& flags, int16_t& mode, int32_t& record_number, void* record);
VELK_EXPORT int16_t EW_LESB(int16_t& mode, int32_t& record_number, void* record);
// Record number 0 writes a new record and returns its number. 0 or -2.
VELK_EXPORT [[nodiscard]] int16_t EW_SHRP(int32_t& record_number, const void* record);
VELK_EXPORT [[nodiscard]] int16_t EW_SHRB(int32_t& record_number, const void* record);
VELK_EXPORT void EW_LOE(const int16_t& file, const int32_t& record_number, int16_t& status);
VELK_EXPORT void EWDINIP(void* record);
VELK_EXPORT void EWDINIB(void* record);
// The record's fields on the protocol unit.
VELK_EXPORT void EWDATP(const int16_t& file, const void* record);
// The message of an EWAUF/EWZU status.
VELK_EXPORT void EWDERR(const int16_t& file, const int16_t& status);
// 1 when a project turnout other than the last one read or written carries
// the number.
VELK_EXPORT int16_t WNR_EXI(const char* number, int32_t number_len);
VELK_EXPORT void VERS_WEICHE(char* text, int32_t text_len, const int16_t& mode);

#pragma GCC visibility push(default)
namespace weiche {
// For tests: forgets the open files and the list without writing them.
void reset();
}  // namespace weiche
#pragma GCC visibility pop
