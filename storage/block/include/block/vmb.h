// Virtual memory blocks: reservations of 1 to 16 units of 256 bytes inside
// the blocks of one shared block set ("VMB", up to 50 blocks), named by a
// 16-bit handle = block x 256 + (units - 1) x 16 + first unit. Owners keep
// the handle, fix it for each use to get the address and release it after.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Reserves room for `bytes` (1 to 4096). Result the handle, -1 (size), -2
// (all 50 blocks full), or an error of block memory.
VELK_EXPORT int16_t VMB_RES(const int16_t& bytes);
// The address of the reservation's first byte. 0, -8 (bad handle) or an error.
VELK_EXPORT int16_t VMB_FIX(const int16_t& handle, velk::addr32_t& address);
// Ends a use; `changed` not 0 marks the block written. 0 or -8.
VELK_EXPORT int16_t VMB_FLY_WC(const int16_t& handle, const uint8_t& changed);
// Gives a reservation back. 0, or -8 when the handle is not reserved.
VELK_EXPORT [[nodiscard]] int16_t VMB_DEL(const int16_t& handle);
// Mode 0 closes the VMB set; other modes only end the current table.
VELK_EXPORT void VMB_END(const int16_t& mode);
// The table on unit 99.
VELK_EXPORT void VMB_DUMP(const int16_t& unused);

#pragma GCC visibility push(default)
namespace block {
// For tests: forgets the table (the set itself goes with blocks_reset).
void vmb_reset();
}  // namespace block
#pragma GCC visibility pop
