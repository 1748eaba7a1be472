// Reading units that share their file with other readers.
#pragma once

#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)
namespace rt {

// Opens an existing file for reading with share "DENYWR": other programs
// and other units opened this way may read it at the same time, nobody may
// write it. Writing through the unit fails with kErrIo; a unit opened with
// `open` on the same file is refused with kErrFileInUse, either way round.
int32_t open_shared_read(int32_t unit, std::string_view name);

}  // namespace rt
#pragma GCC visibility pop
