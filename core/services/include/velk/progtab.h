// The program table: record 2190 of the general configuration, 130 entries
// of 12 bytes that map program numbers to program libraries. Names are
// kept as 8-character keys and completed to file names with ".DLL".
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::progtab {

constexpr int kEntries = 130;
constexpr int kRecord = 2190;

struct Entry {
    uint16_t number;  // 0 = not used
    uint16_t flags;   // bit 0: taken out of the default table's control
    char name[8];     // module name, upper case, blank padded
};
static_assert(sizeof(Entry) == 12, "a program table entry is 12 bytes");
constexpr int kTableBytes = kEntries * 12;
// The answer of EXEC_TAB and EXEC_WRT when the configuration could not be
// read: the table is not known to lack anything.
constexpr int16_t kUnreadable = -1;
static_assert(kTableBytes == 1560, "the program table is 1560 bytes");

}  // namespace velk::progtab

// Looks up by number (mode 0) or by the name in `file` (mode 1). 0 with the
// entry's number, flag word and file name ("NAME.DLL", NUL-terminated); -2
// when nothing matches, there is no table of 1560 bytes or the arguments
// are bad; -1 (kUnreadable) when the configuration could not be read.
VELK_EXPORT int16_t EXEC_TAB(const int16_t& mode, const int16_t& number, int16_t& found, int16_t& flags, char* file,
                             int32_t file_len);
// Sets entry `position` (1..130; below 1: the entry holding the number) and
// writes the table back when it changed. 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t EXEC_NEU(const int16_t& position, const int16_t& number, const int16_t& flags,
                                           const char* name, int32_t name_len);
// Changes the current table against the default table (see the source). 0,
// -2 when the default table has no such entry, -1 when the current table
// could not be read (nothing written), or the write's failure.
VELK_EXPORT int16_t EXEC_WRT(const int16_t& mode, const int16_t& number, const int16_t& flags, const char* name,
                             int32_t name_len);
