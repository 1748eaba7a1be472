// Completing and taking over code tables: the local table from the central
// one, and a code-table file the user chooses merged into the project's.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Inserts the central codes the local table lacks and fills blank local
// designations; other local entries stay. status -1 when a handle is below
// 1, else 0.
VELK_EXPORT void KTB_ABGLEICH(const int16_t& data_type, const int16_t& local, const int16_t& central, int16_t& status);
// The user chooses a code-table file of the data type ("LPKnnn*.STB") in
// the file overview; its codes the project's table lacks are added. status
// 0 merged or nothing chosen, -1 a file of another layout (nothing read),
// else the storage status. KTB_KOPIE also hands back the chosen name (14).
VELK_EXPORT void KTB_UEBERNAHME(const int16_t& mode, const int16_t& data_type, int16_t& status);
VELK_EXPORT void KTB_KOPIE(const int16_t& mode, const int16_t& data_type, char* file, int32_t file_len,
                           int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// Merges the code-table file into the project's table of the data type:
// 0, -1 for a table of another layout, or a storage status.
int16_t merge_code_file(int16_t data_type, const char* file, int32_t file_len);
}  // namespace sitelib
#pragma GCC visibility pop
