// File access: 16-bit handles, failures as negated system error codes, the
// project notation resolved before the disk is touched, text lines, files
// by name and the directory walk. Names are NUL-terminated texts (at most
// 259 characters, code page 850) passed with their field length; most
// routines upper-case the name in place, as the system always did.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace filesys {
// What the file routines answer when memory is refused on the way: the
// negated system code for it, never the answer of a missing file, a size
// or the end of a walk.
constexpr int16_t kRefused = -8;
}  // namespace filesys

// Directory entry record of ENTRY_SUCH and ENTRY_FILEI.
struct [[gnu::packed]] FilesysDirEntry {
    char name[13];        // upper case, NUL-terminated
    uint32_t size;        // bytes, low 32 bits
    uint16_t date;        // last write, packed FAT date, local time
    uint16_t time;        // last write, packed FAT time, local time
    uint16_t attributes;  // attribute word
};
static_assert(sizeof(FilesysDirEntry) == 23, "directory entry record is 23 bytes");

// System time record of GETFTEX.
struct FilesysSystemTime {
    uint16_t year, month, weekday, day, hour, minute, second, millisecond;
};
static_assert(sizeof(FilesysSystemTime) == 16, "system time record is 16 bytes");

// Opening, creating, closing. Results: a handle (> 0) or an error code.
// Open mode: bits 0-2 access (0 read, 1 write, 2 both), bits 4-6 sharing
// (0x20 read, 0x30 write, 0x40 both, else exclusive).
VELK_EXPORT [[nodiscard]] int16_t C_OPEN(char* name, int32_t name_len, const int16_t& mode);
// Flags: attribute bits 0, 1, 2, 5; mode bit 14: write through.
// Disposition: bits 4-6 zero: open only; else bits 0-2: 0 new, 1 existing,
// 2 create or truncate.
VELK_EXPORT [[nodiscard]] int16_t XOPEN(char* name, int32_t name_len, const int16_t& mode, const int16_t& flags,
                                        const int16_t& disposition);
VELK_EXPORT [[nodiscard]] int16_t C_CREAT(char* name, int32_t name_len, const int16_t& attributes);
// 0, or -6 for a handle that is not open.
VELK_EXPORT [[nodiscard]] int16_t C_CLOSE(const int16_t& handle);

// Reading and writing: bytes transferred or an error code. `address` is a
// variable holding the buffer's address. A write of 0 bytes truncates at the
// current position (C_WRITE, C_WRITE4).
VELK_EXPORT [[nodiscard]] int16_t C_READ(const int16_t& handle, const uint32_t& address, const int16_t& count);
VELK_EXPORT [[nodiscard]] int32_t C_READ4(const int16_t& handle, const uint32_t& address, const int32_t& count);
VELK_EXPORT int16_t C_IREAD(const int16_t& handle, void* buffer, const int16_t& count);
VELK_EXPORT [[nodiscard]] int16_t C_WRITE(const int16_t& handle, const uint32_t& address, const int16_t& count);
VELK_EXPORT [[nodiscard]] int32_t C_WRITE4(const int16_t& handle, const uint32_t& address, const int32_t& count);
VELK_EXPORT [[nodiscard]] int16_t C_IWRITE(const int16_t& handle, const void* buffer, const int16_t& count);
// New position, or an error code. Origin 0 start, 1 current, 2 end.
VELK_EXPORT int32_t C_LSEEK(const int16_t& handle, const int32_t& offset, const int16_t& origin);
// Position, then transfer; a failed positioning gives its error code.
VELK_EXPORT [[nodiscard]] int16_t FILESYS_DLES(const int16_t& handle, const int32_t& position, const uint32_t& address,
                                               const int16_t& count);
VELK_EXPORT [[nodiscard]] int16_t FILESYS_DSHR(const int16_t& handle, const int32_t& position, const uint32_t& address,
                                               const int16_t& count);
VELK_EXPORT int32_t FILESYS_DLES4(const int16_t& handle, const int32_t& position, const uint32_t& address,
                                  const int32_t& count);
VELK_EXPORT [[nodiscard]] int32_t FILESYS_DSHR4(const int16_t& handle, const int32_t& position, const uint32_t& address,
                                                const int32_t& count);

// Text lines. C_LREAD: 0 and the line (blank filled to `count`) with its
// length; 1 at the end of the file; or an error code. A line ends at CR LF
// (or a lone CR or LF); a longer line comes in pieces of `count`.
VELK_EXPORT int16_t C_LREAD(const int16_t& handle, char* buffer, const int16_t& count, int16_t& length);
VELK_EXPORT [[nodiscard]] int16_t C_LWRITE(const int16_t& handle, const char* buffer, const int16_t& count);
// Number of CRs plus 1; the file is positioned at its start.
VELK_EXPORT int32_t ZEILZ(const int16_t& handle, char* buffer, const int32_t& count);

// Files by name: 0 or an error code.
VELK_EXPORT [[nodiscard]] int16_t C_UNLINK(char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t C_COPY(char* source, int32_t source_len, char* target, int32_t target_len);
VELK_EXPORT [[nodiscard]] int16_t C_MOVENT(char* source, int32_t source_len, char* target, int32_t target_len);
// attributes 0 reads; else sets (0x1000 becomes 0x80 in the variable).
// Result: the attributes after the call (0x80 as 0) or an error code.
VELK_EXPORT [[nodiscard]] int16_t C_ATTRIB(char* name, int32_t name_len, int16_t& attributes);
// 1 when a file or folder matches (the name may hold "*" and "?"), else 0.
VELK_EXPORT int16_t FILEXI(char* name, int32_t name_len);
// Size of the first match (capped at the largest 32-bit value), or -1.
VELK_EXPORT int32_t GETFS(char* name, int32_t name_len);
// Date (high 16 bits) and time of the first match, or -1. Sets `ignored` to 0.
VELK_EXPORT int32_t GETFDT(int16_t& ignored, char* name, int32_t name_len);
// Mode 0/2 read the last-write time of an open file (0: date word counting
// from 1900), mode 1/3 set it (1: from such a date word).
VELK_EXPORT int16_t FILEDT(const int16_t& mode, const int16_t& handle, int16_t& date, int16_t& time);
// Local last-write date and time of the file: 1, or -1.
VELK_EXPORT int16_t GETFT(const int16_t& mode, char* name, int32_t name_len, int16_t& date, int16_t& time);
VELK_EXPORT int16_t GETFTEX(const int16_t& mode, char* name, int32_t name_len, FilesysSystemTime& systime);

// Directory walk. ENTRY_AUF: a search handle, or 0.
VELK_EXPORT [[nodiscard]] uint32_t ENTRY_AUF(int16_t& ignored, char* pattern, int32_t pattern_len);
// 0 and the next match, or -1 when there is none.
VELK_EXPORT int16_t ENTRY_SUCH(const uint32_t& handle, FilesysDirEntry& record);
VELK_EXPORT [[nodiscard]] int16_t ENTRY_ZU(const uint32_t& handle);
// 0 and the first match's attributes; 1 nothing matches; -1 no handle.
VELK_EXPORT int16_t ENTRY_DA(char* pattern, int32_t pattern_len, int16_t& attributes);
VELK_EXPORT int16_t ENTRY_FILEI(char* pattern, int32_t pattern_len, FilesysDirEntry& record);
