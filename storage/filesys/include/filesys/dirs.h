// Current directory, folders, drives, disk space and temporary files.
// The host has one tree: drive number 0 (current) and 3 ("C") both name the
// file system of the current directory; other drive numbers do not exist
// (-15). There are no network shares.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The current directory, full and upper case ("\HOME\PROJ"). Result: length.
VELK_EXPORT int16_t GETPATH(char* path, int32_t path_len);
// The current directory of the drive without its root. 0 or an error code.
VELK_EXPORT int16_t CURDIR(const int16_t& drive, char* path, int32_t path_len);
// Mode must be 0 (else -1). Result: the drive number of the current directory.
VELK_EXPORT int16_t CURDSK(const int16_t& mode);
// Mode must be 0 (else -1). The root of the current directory (empty: the
// host's tree has no drive or share in front). Result 0.
VELK_EXPORT int16_t CURSDSK(const int16_t& mode, char* root, int32_t root_len);
VELK_EXPORT int16_t SETDSK(const int16_t& drive);
// Upper-cases the path in place and makes it the current directory.
VELK_EXPORT int16_t SETPATH(char* path, int32_t path_len);
VELK_EXPORT int16_t CHDIR(char* path, int32_t path_len);
VELK_EXPORT [[nodiscard]] int16_t MKDIR(char* path, int32_t path_len);
VELK_EXPORT int16_t REMDIR(char* path, int32_t path_len);
// Drive number of the name's first character when it holds a ":", else 0.
VELK_EXPORT int16_t GIDISK(char* name, int32_t name_len);

// Free space in units of 1024 bytes, computed in 64 bits and capped at the
// largest 32-bit value; or an error code.
VELK_EXPORT int32_t AVAILX(const int16_t& drive);
// 0 when the drive is ready, else -1.
VELK_EXPORT int16_t TDISK(const int16_t& drive);
// Geometry of the drive (512-byte sectors, 8 to a cluster; counts capped).
VELK_EXPORT int16_t DSKPROPS(const int16_t& drive, int32_t& sectors_per_cluster, int32_t& free_clusters,
                             int32_t& bytes_per_sector, int32_t& total_clusters);
// 1 when the volume keeps universal file times and access rights (every
// host file system), -1 when the root cannot be asked.
VELK_EXPORT int16_t ISNTFS(char* root, int32_t root_len);
// 0 for a network drive; the host has none: -1.
VELK_EXPORT int16_t FILESYS_NETDREXI(char* root, int32_t root_len);

// Creates a new, empty file with a unique name in the folder and writes its
// full name back. Result 1 or an error code.
VELK_EXPORT int16_t TMPFN(char* path, int32_t path_len, const int16_t& attributes);
// The temporary folder joined with the name; -1 when longer than 259.
VELK_EXPORT int16_t C_TMPNAM(char* name, int32_t name_len, char* path, int32_t path_len);
// Name of a temporary data file: kind, folder digit, four digits, ".TMP".
// -400 for a folder number outside 0 to 2.
VELK_EXPORT int16_t TMPDNAM(const int16_t& folder, char* kind, int32_t kind_len, char* path, int32_t path_len);
// Creates that file (never over an existing one) and registers it.
// Result: the handle, or a negative result.
VELK_EXPORT [[nodiscard]] int16_t TMPAUF(const int16_t& folder, char* kind, int32_t kind_len);
// Closes; a registered file is deleted. Result: of the close or the deletion.
VELK_EXPORT [[nodiscard]] int16_t TMPZU(const int16_t& handle);

#pragma GCC visibility push(default)
namespace filesys {
// Free bytes as AVAILX reports them: KiB, capped at the largest 32-bit value.
int32_t free_kib(uint64_t free_bytes);
}  // namespace filesys
#pragma GCC visibility pop
