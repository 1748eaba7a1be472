// Configuration record files: the general configuration VELK75.CNF (kind 1,
// found through the environment variable VELK) and the project file
// VELK7.PRD (kind 2, in the current folder). Every library keeps its
// settings there as numbered records of up to 32767 bytes.
//
// File layout (little-endian): format word 700, entry count (500), next
// free offset, 8 reserved bytes, then the directory of 8-byte entries
// (record number, length, offset) and the record data from 16 + 8 x count.
//
// Results: 0 or a positive count/handle; -1 a bad kind; -300 - kind the
// file cannot be opened; -302 - kind the directory could not be written;
// -304 - kind the data could not be written; -306 - kind the directory is
// full; -308 - kind the record lies beyond the data or cannot be read.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// On-disk header and directory entry (read and written field by field).
struct CnfHeader {
    uint16_t format;     // 700
    uint16_t count;      // directory entries (500 in a current file)
    uint32_t next_free;  // end of the record data
    uint8_t reserved[8];
};
static_assert(sizeof(CnfHeader) == 16, "configuration file header is 16 bytes");

struct CnfEntry {
    uint16_t number;  // 0 = free
    int16_t length;
    uint32_t offset;
};
static_assert(sizeof(CnfEntry) == 8, "configuration directory entry is 8 bytes");

// Opens the file of kind AND 3 (or reports its state with + 4; + 16 keeps
// it open across a plain CNFZU). Result: the handle, -300, or the open
// error minus 300.
VELK_EXPORT [[nodiscard]] int16_t CNFAUF(const int16_t& kind);
// Closes a file opened without keep-open (with kind + 16 any open file).
VELK_EXPORT [[nodiscard]] int16_t CNFZU(const int16_t& kind);

// Reads a record into the buffer whose address the third argument holds:
// bytes copied (the smaller of stored and given length); a length of 0 or
// less gives the stored length; 0 when the record does not exist.
VELK_EXPORT [[nodiscard]] int16_t CNF_LES(const int16_t& kind, const int16_t& record, const velk::addr32_t& buffer,
                                          const int16_t& length);
VELK_EXPORT [[nodiscard]] int16_t CNFLES(const int16_t& kind, const int16_t& record, void* buffer,
                                         const int16_t& length);
// Writes, replaces (length > 0) or deletes (length <= 0) a record.
VELK_EXPORT [[nodiscard]] int16_t CNF_SHR(const int16_t& kind, const int16_t& record, const velk::addr32_t& buffer,
                                          const int16_t& length);
VELK_EXPORT [[nodiscard]] int16_t CNFSHR(const int16_t& kind, const int16_t& record, const void* buffer,
                                         const int16_t& length);
// Reads a record of the configuration file at a path (NUL-terminated, e.g.
// another project's VELK7.PRD) into the buffer, without touching the open
// files.
VELK_EXPORT [[nodiscard]] int16_t CNF_PLES(const int16_t& ignored, const char* path, int32_t path_len,
                                           const int16_t& record, void* buffer, const int16_t& length);

// Compacts a file (dead space of replaced and deleted records removed).
VELK_EXPORT int16_t CNF_OPTI(const int16_t& kind);
// 1 when a > b, else 0: the compare routine of the compaction's sort.
VELK_EXPORT int16_t CNF_I4SORT(const int32_t& a, const int32_t& b);
// Widens a file whose directory has fewer than 500 entries.
VELK_EXPORT [[nodiscard]] int16_t CNF_EXPAND(const int16_t& kind);
// Creates the file of that kind when it cannot be opened: 0, -1 no place
// for a new general configuration, -2 creating failed.
VELK_EXPORT [[nodiscard]] int16_t CNFNEU(const int16_t& kind);
// Copies the records listed in program text n from the system project's
// project file into the current one.
VELK_EXPORT [[nodiscard]] int16_t CNF_NEUPRO(const int16_t& text);

// For tests: closes both files and forgets every state.
VELK_EXPORT void CNF_RESET();
