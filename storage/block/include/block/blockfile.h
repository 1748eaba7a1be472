// Block files: a block set as a byte-addressed file image. Position p lies
// in block p / 4096 + 1 at offset p mod 4096; the set's byte length is the
// length of the data. Buffers are passed as 32-bit variables holding their
// address; counts are 16-bit. Errors: -219 negative position or unknown
// mode, -227 end beyond a block, -230 block outside the set, -231 set
// number, -237 transfer onto itself, -240 nothing to read or move, and
// those of block memory ("block/blocks.h").
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Reads up to `count` bytes at `position`, never past the byte length.
// Result the bytes read, -240 when the position lies behind the length.
VELK_EXPORT [[nodiscard]] int16_t BLK_DLES(const int16_t& set, const int32_t& position, const velk::addr32_t& buffer,
                                           const int16_t& count);
// Writes `count` bytes at `position`, appending blocks as needed. Result the count.
VELK_EXPORT [[nodiscard]] int16_t BLK_DSHR(const int16_t& set, const int32_t& position, const velk::addr32_t& buffer,
                                           const int16_t& count);
// Sequential reading and writing; the position advances.
VELK_EXPORT [[nodiscard]] int16_t BDLES(const int16_t& set, int32_t& position, const velk::addr32_t& buffer,
                                        const int16_t& count);
VELK_EXPORT [[nodiscard]] int16_t BDSHR(const int16_t& set, int32_t& position, const velk::addr32_t& buffer,
                                        const int16_t& count);
// Mode 0: gives the byte length; mode 1: sets it (the set gets exactly the
// blocks it needs, at least one).
VELK_EXPORT int16_t BLK_DENDE(const int16_t& mode, const int16_t& set, int32_t& length);
// Loads an open file from `file_position` to its end (at most `maximum`
// bytes when it is above 0) into the set at `set_position`. 0 or an error.
VELK_EXPORT [[nodiscard]] int16_t BLK_DLADE(const int16_t& file, const int32_t& file_position, const int16_t& set,
                                            const int32_t& set_position, const int32_t& maximum);
// Saves the set's bytes from `set_position` to its length (at most
// `maximum`) into an open file at `file_position`. 0 or the first error.
VELK_EXPORT [[nodiscard]] int16_t BLK_DSICH(const int16_t& set, const int32_t& set_position, const int16_t& file,
                                            const int32_t& file_position, const int32_t& maximum);
// Moves the data from `position` to the end by `shift` bytes (a gap, or a
// cut when negative); the length changes by `shift`.
VELK_EXPORT int16_t BLK_SCHIEB(const int16_t& set, const int32_t& position, const int32_t& shift);
// Copies bytes out of / into one block. Result 4096 or an error.
VELK_EXPORT [[nodiscard]] int16_t BLKLES(const int16_t& set, const int16_t& block, const int16_t& offset,
                                         const velk::addr32_t& buffer, const int16_t& count);
VELK_EXPORT [[nodiscard]] int16_t BLKSHR(const int16_t& set, const int16_t& block, const int16_t& offset,
                                         const velk::addr32_t& buffer, const int16_t& count);
// Copies bytes inside one set (overlap allowed within one block). 0 or an error.
VELK_EXPORT [[nodiscard]] int16_t BLKKOP(const int16_t& set, const int16_t& source_block, const int16_t& source_offset,
                                         const int16_t& target_block, const int16_t& target_offset,
                                         const int16_t& count);
// Transfers blocks between two sets: mode 1 copies (4: always into new
// blocks), else the blocks themselves move; mode 2 empties the target first.
// Result the number of blocks transferred.
VELK_EXPORT [[nodiscard]] int16_t BLK_TRANS(const int16_t& mode, const int16_t& source, const int16_t& first,
                                            const int16_t& count, const int16_t& target,
                                            const int16_t& target_position);

// Comparison for BLKMERGE: the addresses of two keys, the first from the
// earlier run; not 0 when the second record goes first.
using BlkMergeCompare = int32_t (*)(const velk::addr32_t& first_key, const velk::addr32_t& second_key);
// Sorts `records` fixed-length records packed 4096 / length to a block:
// each block with ALLSORT, then merged block by block through a temporary
// set. A routine that answers "yes" for equal keys is safe (their order is
// then not kept). The mode is not used. 0 or an error.
VELK_EXPORT [[nodiscard]] int16_t BLKMERGE(const int16_t& mode, const int16_t& set, const int32_t& records,
                                           const int16_t& length, const int16_t& key_offset, BlkMergeCompare compare);
