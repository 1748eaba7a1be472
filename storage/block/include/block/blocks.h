// Block memory: pages of 4096 bytes ("blocks") of one address range reserved
// at 0x50000000, grouped into numbered block sets (1 to 2000) that may be
// backed by a file. The state is static in _BLOCK.DLL, so block sets outlive
// the change from one program library to the next.
//
// Call order: _BLKINI 0 once (after _HEAP_INI), per program run _BLKINI 3 ...
// _BLKEND 3, finally _BLKEND 0. Results are 16-bit statuses: 0 or a positive
// number on success, -218 to -249 for errors of the block system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "velk/abi.h"

// Starts the block system (modes 0 to 3). 0, -218, -2 (mode 3 before 0), -1.
VELK_EXPORT int16_t _BLKINI(const int16_t& mode);
// Ends it (modes 0 to 3).
VELK_EXPORT void _BLKEND(const int16_t& mode);

// Opens a set: mode word (low four bits: 2 read the file, 3 read it when it
// can be read), file name (may be blank). Result the set number or an error.
VELK_EXPORT [[nodiscard]] int16_t BLKDAUF(const int16_t& mode, const char* name, int32_t name_len);
// Writes back and/or closes a set (modes 1, 2, 3, 10). 0 or an error.
VELK_EXPORT [[nodiscard]] int16_t BLKDZU(const int16_t& mode, const int16_t& set);
// Makes a block at position `block` (beyond the count: appended). Result its number.
VELK_EXPORT [[nodiscard]] int16_t BLKNEU(const int16_t& set, const int16_t& block, const int16_t& attributes);
// Deletes a block; the blocks behind it move down. 0 or an error.
VELK_EXPORT int16_t BLKLOE(const int16_t& set, const int16_t& block);
// Address of byte `offset` (0 to 4095) of a block. 4096 or an error.
VELK_EXPORT int16_t BLKADR(const int16_t& set, const int16_t& block, const int16_t& offset, velk::addr32_t& address);
// Reads or changes a flag bit of a block (block 0: of the set's mode word).
VELK_EXPORT int16_t BLKFLAG(const int16_t& set, const int16_t& block, const int16_t& bit);
// Information by key (0, 1, 2, 3, 4, 10, 100, 101, 103).
VELK_EXPORT int16_t BLKINFO(const int16_t& key, const int16_t& set);
// Block count, bytes in use of the last block (and setting them), or 4096.
VELK_EXPORT int16_t BLKLAE(const int16_t& set, const int16_t& block, const int16_t& length);
// Opens a gap of `count` bytes at `offset` inside one block.
VELK_EXPORT int16_t BLKSHI(const int16_t& set, const int16_t& block, const int16_t& offset, const int16_t& count);
// Table protocol on unit 99 (key bits 1, 2, 8, 16).
VELK_EXPORT void BTPROT(const int16_t& key);
// Consistency check: key 0 off, 1 on, negative only when on, else now.
VELK_EXPORT void BLK_CHECK(const int16_t& key, const int16_t& where);
// Memory moves on addresses held in 32-bit variables; counts of 0 or less do nothing.
VELK_EXPORT int16_t FBMEMC(const velk::addr32_t& from, const velk::addr32_t& to, const int16_t& count);
VELK_EXPORT int16_t FBMEMS(const velk::addr32_t& address, const int16_t& count, const int16_t& shift);
VELK_EXPORT int16_t FBMEML(const velk::addr32_t& address, const int16_t& count);
// The set's file name into a blank-padded field; result its length (0: none).
VELK_EXPORT int16_t BLK_FILE_NAME(const int16_t& set, char* buffer, int32_t buffer_len);

#pragma GCC visibility push(default)
namespace block {

// Hooks of the libraries above _BLOCK, registered when they are loaded.
// Unit 99 (line in code page 850, without line end); default: the run time's unit 99.
using ProtocolWriter = void (*)(const char* line, int32_t len);
void set_protocol_writer(ProtocolWriter writer);
// The project file index's update of a written file (UPDEINT with number 0);
// negative when it failed. Default: no index, nothing to do.
using IndexUpdater = int16_t (*)(const char* name, int32_t len);
void set_index_updater(IndexUpdater updater);
// Resolution of project notation in file names; default: the name as given.
using NameResolver = std::string (*)(std::string_view name);
void set_name_resolver(NameResolver resolver);
// The run time's stop (it does not return); default: message and exit.
using StopHandler = void (*)(const char* stop_text, int32_t len);
void set_stop_handler(StopHandler handler);

// For tests: closes everything, releases the area, clears every flag.
void blocks_reset();
// The start of the block area (0 when it is not reserved).
velk::addr32_t block_area_start();

}  // namespace block
#pragma GCC visibility pop
