// The ISYBAU imports: sewer master data of type K (with the hydraulic
// results of type EY) or of the old six-line layout become working records,
// from which the network file is written. All arguments by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// "ISYBAU neu": option bit 0 an EY file is given, bit 1 report mode. The
// information text becomes the network description. Result 0, 1 when the
// reader failed or nothing was written.
VELK_EXPORT void SC_ISY(const int16_t& options, const char* kfile, int32_t kfile_len, const char* eyfile,
                        int32_t eyfile_len, const char* text, int32_t text_len, int16_t& result);
// "ISYBAU alt": groups of six lines per pipe. Result as SC_ISY.
VELK_EXPORT void SC_ISYBA(const int16_t& options, const char* file, int32_t file_len, const char* text,
                          int32_t text_len, int16_t& result);
// Reads the K (and EY) file into a new record set of 512-byte working
// records; its byte length / 512 is the record count. failed 1: the set is
// closed (set 0).
VELK_EXPORT void ISYEIN(int16_t& options, const char* kfile, int32_t kfile_len, const char* eyfile, int32_t eyfile_len,
                        int16_t& set, int32_t& failed);
// 1 when the name (without trailing blanks) holds a blank, else 0; mode bit
// 0 then removes every blank and upper-cases the name.
VELK_EXPORT int16_t PKTSYNTA(const int16_t& mode, char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace kanal {
// For tests: the running pipe number starts at 0 again.
void isybau_reset();
}  // namespace kanal
#pragma GCC visibility pop
