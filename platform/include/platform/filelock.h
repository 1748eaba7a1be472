// Exclusive advisory locks that tell other processes a file is in use. A
// lock lives on an open file description of its own, so it ends with the
// process that holds it: a file left behind by a crash is never locked, and
// a file that is locked is in use by a live program.
#pragma once

#include <cstdint>
#include <string_view>

#pragma GCC visibility push(default)
namespace plat {

// Takes the lock of the existing, writable file `path` (system notation)
// without waiting. Result: a lock id (> 0); -kErrLockViolation when another
// holder, in this process or another, has it; or a negated error of opening
// the file.
[[nodiscard]] int32_t file_lock(std::string_view path);

// Gives the lock up. 0, or -kErrInvalidHandle for an id that holds none.
[[nodiscard]] int32_t file_unlock(int32_t id);

}  // namespace plat
#pragma GCC visibility pop
