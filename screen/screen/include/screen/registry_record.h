// The record of a registry handle, for a library's hot path that looks its
// own object up on every call: a plain read of the table that cannot throw,
// so it needs no export guard (POZ_ZEIG is the same read behind one).
#pragma once

#include "velk/abi.h"

namespace screen {

// The record address of `handle`, 0 when the handle is not in use.
__attribute__((visibility("default"))) velk::addr32_t registry_record(int16_t handle) noexcept;

}  // namespace screen
