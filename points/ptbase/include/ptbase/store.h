// The point store velkx.pks: a 52-byte header HD, then records of 134 bytes
// addressed by record index (1 to 16,000,000). One store is open per
// process; its header lives in memory while it is open and reaches the file
// when it is closed. The first change writes "IA" into the file, a proper
// close "PS", so a store left by a crash is known at the next open. A live
// store is also held by an advisory lock, so another process never takes a
// store in use for one left by a crash.
#pragma once

#include <cstdint>

#include "ptbase/records.h"
#include "velk/abi.h"

// Opens (or creates) the store `name` (text 14). mode 0. `state` receives
// SFLG, or -1. 0; -9 bad mode, cannot be opened or created, or in use by
// another program; -8 header I/O; -7 not "PS"; -6 not version 7512.
VELK_EXPORT [[nodiscard]] int16_t PKS_AUFI(const int16_t& mode, const char* name, int32_t name_len, int16_t& state);
// Writes "PS" and the header and closes. 0; -2 SFLG not 0; -5 header not
// written; -7 not open; -99 mode not 0.
VELK_EXPORT int16_t PKS_ZUI(const int16_t& mode);
// Header transfers (mode bits in this order): LES 0x1 file to buffer, 0x2
// memory to buffer, 0x4 file to memory; SHR 0x1 memory to file, 0x2 buffer
// to memory, 0x4 buffer to file. 1 done, 0 no bit, -1 a transfer failed.
VELK_EXPORT [[nodiscard]] int16_t PKS_HD_LES(const int16_t& mode, ptbase::HD& buffer);
VELK_EXPORT [[nodiscard]] int16_t PKS_HD_SHR(const int16_t& mode, const ptbase::HD& buffer);
// Record `index`: mode 1 read, 2 write. 0; -1 the record read is deleted;
// -5 bad index or a transfer failed; -9 bad mode.
VELK_EXPORT [[nodiscard]] int16_t PKS_CACHE(const int16_t& mode, const int32_t& index, ptbase::PKS_SATZ& record);
// mode 1: the masked fields of `point` into `record`; mode 2: `record` into
// `point`. 0; -5 number not valid; -9 a value out of range; -99 bad mode.
VELK_EXPORT int16_t PKS_WANDL(const int16_t& mode, const int16_t& mask, ptbase::PKT_SATZ& point,
                              ptbase::PKS_SATZ& record);
// Marks the open store as in use ("IA"), once per open. 0, or -8 when the
// mark could not be written.
VELK_EXPORT [[nodiscard]] int16_t PKS_HD_MARK();

#pragma GCC visibility push(default)
namespace ptbase {

// Protocol lines (unit 99 by default); tests catch them here. nullptr
// restores the default.
using ProtocolWriter = void (*)(const char* line, int32_t length);
void set_protocol_writer(ProtocolWriter writer);

// For tests: closes an open store without writing it and forgets all state.
void store_reset();

}  // namespace ptbase
#pragma GCC visibility pop
