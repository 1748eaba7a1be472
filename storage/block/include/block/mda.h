// Older record-file forms. The word-based calls (MDAUF ... MDINFO) are a
// thin layer over the record files of "block/mdb.h" that count lengths in
// 16-bit words. The FB record image is a read-only form addressed in
// 2048-byte units: MDA_AUF opens one, MDA_AUF5 builds one in memory from a
// paragraph record file, MDA_LES reads, MDA_ZU closes; nothing is ever
// written back. FB errors: -1 end of a walk, -3 not found, -5 building
// failed, -9 not an FB file / no file / bad set, -51 too long, -52 checksum.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode 0/1 new file (memory only / written on close), 2 open, 3 open or create.
VELK_EXPORT [[nodiscard]] int16_t MDAUF(const int16_t& mode, const char* name, int32_t name_len);
// Reads a record into `buffer`; `words` out (in for mode 101: the file's
// maximum in words). Mode 1 starts a walk and becomes 2; bit 4 only records
// with flag bit 0 set, bit 5 only those with it clear.
VELK_EXPORT [[nodiscard]] int16_t MDLES(int16_t& mode, const int16_t& set, int16_t& record, void* buffer,
                                        int16_t& words, int16_t& flags);
// Writes `words` words (below 1: deletes the record); record 0 takes a free number.
VELK_EXPORT [[nodiscard]] int16_t MDSHR(const int16_t& mode, const int16_t& set, int16_t& record, const void* buffer,
                                        const int16_t& words, const int16_t& flags);
// 0 compact, write and close; 1 close unwritten; 2 compact, write, keep open.
VELK_EXPORT [[nodiscard]] int16_t MDZU(const int16_t& mode, const int16_t& set);
// MDB_INFO; keys 2 and 3 give the record count.
VELK_EXPORT int32_t MDINFO(const int16_t& key, const int16_t& set);

// Opens an FB file; result the set number.
VELK_EXPORT [[nodiscard]] int16_t MDA_AUF(const int16_t& mode, const char* name, int32_t name_len);
// Builds an FB image in memory from a paragraph record file; result the set.
VELK_EXPORT [[nodiscard]] int16_t MDA_AUF5(const char* name, int32_t name_len);
// Reads a record of an image. Mode: 0 record n, 4 record n keeping the walk,
// 1 start a walk (continues as 2), other sub-functions step forward; bit 4
// skips records with flags 0, bit 5 those with flags not 0, bit 6 entry
// only; 101 sets the maximum length from `length`. `max_length` in bytes.
VELK_EXPORT [[nodiscard]] int16_t MDA_LES(int16_t& mode, const int16_t& set, int16_t& record,
                                          const velk::addr32_t& buffer, const int16_t& max_length, int16_t& length,
                                          int16_t& flags);
// Closes the image's set unwritten and frees its slot.
VELK_EXPORT [[nodiscard]] int16_t MDA_ZU(const int16_t& mode, const int16_t& set);

#pragma GCC visibility push(default)
namespace block {
// For tests: frees both image slots and restarts the round-robin counter.
void mda_reset();
}  // namespace block
#pragma GCC visibility pop
