// Block stacks: last-in, first-out stacks of bytes kept in a block set of
// their own and reached through an object of the object registry; and
// BLS_COMMON, which lets a routine that keeps its state in a common area be
// entered again while it runs (the outer call's contents are saved on entry
// and restored on exit).
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace block {
// BLS_COMMON mode bits.
constexpr int16_t kBlsEnter = 1;
constexpr int16_t kBlsLeave = 2;
constexpr int16_t kBlsSetLength = 3;
constexpr int16_t kBlsAreaIsVariable = 0x100;  // area argument holds the area's address
constexpr int16_t kBlsEndIsLength = 0x200;     // end argument is an i16 length
}  // namespace block

// name: 10 characters; the name proper ends at its first zero byte; an
// empty name makes an unnamed stack. A named stack that exists is shared.
VELK_EXPORT [[nodiscard]] int16_t BLS_INI(const int16_t& x, const char* name, int32_t name_len);
// data: 32-bit variable holding the address of the bytes.
VELK_EXPORT [[nodiscard]] int16_t BLS_PUSH(const int16_t& handle, const velk::addr32_t& data, const int16_t& count);
// target: 32-bit variable holding the target address, 0 to drop the bytes.
VELK_EXPORT int16_t BLS_POP(const int16_t& handle, const velk::addr32_t& target, const int16_t& count);
// area: the area itself, or (mode bit 8) a 32-bit variable holding its
// address; end: the variable behind the area, or (mode bit 9) an i16 length.
VELK_EXPORT int16_t BLS_COMMON(const int16_t& mode, void* area, void* end);
