// Record files (MDB files): numbered variable-length records in a block set,
// a record table mapping numbers to positions, up to 16 remembered free
// spaces, compaction on close; plus the whole-file check, test, dump and
// reorganisation. The header of one file, the current one, is cached.
//
// Data are passed as 32-bit variables holding the data's address. Results
// are 16-bit statuses unless noted: -250 no such record, -256 too long or
// bad parameters, -258 unknown mode/key or not a record file, -259 file not
// open for writing, -261 record header does not match its entry, -262
// checksum mismatch, -263 wrong header on opening, -999 MDB_INFO failure.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A record-table entry as MDB_TLES hands it out. 8-byte entries leave the
// box untouched.
struct MdbTableEntry {
    uint16_t flags;    // 0xFFFF in an unused entry
    uint16_t length;   // bytes; 0 = no record
    int32_t position;  // relative to the data area; -1 = none
    int16_t box[4];    // x1, y1, x2, y2 in units of 305 m (16-byte entries)
};
static_assert(sizeof(MdbTableEntry) == 16, "a table entry is 16 bytes");

// Creates a file (mode 0 memory only, 1 written on close); options bit 0:
// entries with a box. Result the set number.
VELK_EXPORT [[nodiscard]] int16_t MDB_NEU(const int16_t& mode, const char* name, int32_t name_len,
                                          const int16_t& options, const int16_t& max_length, const int16_t& reserved);
// Opens a file: mode 1 read/write, 2 read only, 3 direct read. Result the set.
VELK_EXPORT [[nodiscard]] int16_t MDB_AUF(const int16_t& mode, const char* name, int32_t name_len);
// Closes or saves: 0/3 compact, write, close; 1 compact, write, keep open;
// 2 close unwritten; 6 read-only + compact + write; 8 switch to writing.
// A file open read-only is never written by 0, 1 or 3.
VELK_EXPORT [[nodiscard]] int16_t MDB_ZU(const int16_t& mode, const int16_t& set);
// Reads a record. Mode: low four bits 0 read n, 1 start a walk (becomes 2),
// 2 next, 3 previous, 4 read n keeping the walk; bit 4 flag filter, bit 5
// box filter, bit 6 entry only. max_length <= 0: the file's maximum.
VELK_EXPORT [[nodiscard]] int16_t MDB_LES(int16_t& mode, const int16_t& set, int32_t& record,
                                          const velk::addr32_t& data, const int16_t& max_length, int16_t& length,
                                          int16_t& flags);
// Writes a record (MDB_SHRM with mode bit 2 and no box).
VELK_EXPORT [[nodiscard]] int16_t MDB_SHR(const int16_t& mode, const int16_t& set, int32_t& record,
                                          const velk::addr32_t& data, const int16_t& length, const int16_t& flags);
// Writes a record; record 0 takes a free number and returns it. Mode bit 2
// keeps an existing box, bit 3 switches a read-only file to writing. `box`
// holds four values x1, y1, x2, y2 (metres).
VELK_EXPORT [[nodiscard]] int16_t MDB_SHRM(const int16_t& mode, const int16_t& set, int32_t& record,
                                           const velk::addr32_t& data, const int16_t& length, const int16_t& flags,
                                           const double* box);
// Deletes record n (mode 0), every record (7) or those passing the flag filter (23).
VELK_EXPORT [[nodiscard]] int16_t MDB_LOE(const int16_t& mode, const int16_t& set, const int32_t& record);
// Changes entry flags: high byte 1 assign, 2 OR, 3 XOR, 4 AND; low four bits
// 0 record n, 1 start a walk (becomes 2), 2 next, 7 all. Result the new flags.
VELK_EXPORT [[nodiscard]] int16_t MDB_FLAG(int16_t& mode, const int16_t& set, int32_t& record, const int16_t& value);
// 1 reads the entry's flags into value, 2 sets them, 3 toggles bit 0.
VELK_EXPORT [[nodiscard]] int16_t MDMARK(const int16_t& mode, const int16_t& set, const int32_t& record,
                                         int16_t& value);
// 1 record count, 4 user word, 6 next free number, 101 data offset, 102 end
// of data, 103 direct-access handle; -999 otherwise.
VELK_EXPORT int32_t MDB_INFO(const int16_t& key, const int16_t& set);
// Key 1: the maximum record length.
VELK_EXPORT int16_t MDB_ATTR(const int16_t& key, const int16_t& set, const int16_t& value);
// Key 4: the user word.
VELK_EXPORT [[nodiscard]] int16_t MDHSET(const int16_t& key, const int16_t& set, const int16_t& value);
// Flag filter: records pass when flags AND mask = value.
VELK_EXPORT int16_t MDB_MASK(const int16_t& mask, const int16_t& value);
// Search window of the box filter (metres).
VELK_EXPORT int16_t MDB_MIMA(const double& x1, const double& y1, const double& x2, const double& y2);
// The entry's box in metres (four values); -258 for 8-byte entries.
VELK_EXPORT [[nodiscard]] int16_t MDB_MMLES(const int16_t& ignored, const int16_t& set, const int32_t& record,
                                            double* box);
// Key 1: record count of a file by name (need not be open).
VELK_EXPORT int32_t MDB_HINFO(const int16_t& key, const char* name, int32_t name_len);
// Makes the file current (0: only writes the old header back).
VELK_EXPORT [[nodiscard]] int16_t MDB_HEAD(const int16_t& set);
// Table entry of a record of the current file.
VELK_EXPORT [[nodiscard]] int16_t MDB_TLES(const int32_t& record, MdbTableEntry& entry);
// Space a record of this length takes in the data area.
VELK_EXPORT int16_t MDB_DRUND(const int16_t& length);
// Sum of `words` little-endian 16-bit words (low 16 bits used).
VELK_EXPORT int32_t MDPSUM(const velk::addr32_t& data, const int16_t& words);
// Kept as an entry point; does nothing.
VELK_EXPORT int16_t MDBSCK();

// Checks every record (mode bit 0: data and checksums too); lines on
// `unit` when it is above 0. Result the number of faulty records.
VELK_EXPORT int16_t MDB_CHK(const int16_t& mode, const int16_t& set, const int16_t& unit);
// Rebuilds the data area from the good records. 0 or -1.
VELK_EXPORT [[nodiscard]] int16_t MDB_REORG(const int16_t& set, const int16_t& unit);
// Checks table against data area; dumps the file on a fault. 0 or -1.
VELK_EXPORT int16_t MDB_TEST(const int16_t& set, const int16_t& caller);
// Lists the file on unit 99: bit 0 header, 1 table (2 with unused entries,
// 6 with record headers), 3 data area, 4 free list.
VELK_EXPORT void MDB_DUMP(const int16_t& mode, const int16_t& set);

#pragma GCC visibility push(default)
namespace block {
// For tests: forgets the current file, the filter, the window.
void mdb_reset();

// A record read by mdb_read_run: what MDB_LES gave back for it and where
// its data lie in the buffer.
struct MdbRunRecord {
    int32_t number;
    int16_t status, length, flags;
    uint32_t at;
};
// Reads a run of records as MDB_LES(mode, set, record, ..., max_length,
// ...) called again and again would (`mode` and `record` are its own),
// into `buffer` of `bytes`: each record's data at an 8-byte boundary,
// followed by kMdbRunTail zero bytes (no data when its status is not 0 or
// its length not 1 to max_length). Stops after `count` records, when no
// max_length + kMdbRunTail bytes are left, or at the walk's end (-250, not
// a record of the run: `end` is set). Result the records of the run.
constexpr uint32_t kMdbRunTail = 8;
int32_t mdb_read_run(int16_t& mode, int16_t set, int32_t& record, int16_t max_length, uint8_t* buffer, uint32_t bytes,
                     MdbRunRecord* records, int32_t count, bool& end);
}  // namespace block
#pragma GCC visibility pop
