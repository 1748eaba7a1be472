// Block files: byte-level access to a block set as a file image, loading
// and saving file regions, shifting, copying, transferring and sorting.
// Every transfer walks block by block: min(4096 - offset, rest) bytes at a
// time, offset 0 after the first block. Reads never go past the set's byte
// length, so no caller ever sees bytes that are not data of the set.
#include "block/blockfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "blockstate.h"
#include "internal.h"
#include "platform/files.h"
#include "velk/sort.h"

using namespace block::detail;

namespace {

// kErrSame answers BLK_TRANS with one set given as both source and target. kErrNothing answers
// reads that start behind the data and shifts that would cut away more bytes than lie behind the
// position.
constexpr int16_t kErrSame = -237;
constexpr int16_t kErrNothing = -240;
// Seven blocks of 4096 bytes. The value must stay below 32768, because BLK_SCHIEB passes it on as
// the 16-bit size of HEAP_ALMAX and as the 16-bit count of BLK_DLES and BLK_DSHR.
constexpr int32_t kShiftBuffer = 28672;

// Called after open_set has found nothing, to tell a number outside 1 to kMaxSets from a valid
// number whose set is not open.
int16_t set_error(int32_t set) { return (set < 1 || set > kMaxSets) ? kErrSet : kErrNotOpen; }

// Narrows a 64-bit file result to a 16-bit status by saturating. A plain cast could turn an error
// into a success: -40000 would wrap to 25536, while here it becomes -32768.
int16_t clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Marks a block as receiving data.
void mark_written(BlockSet& s, int32_t block) {
    // Blocks count from 1 and table entries from 0. Nothing is checked here, so the block must
    // exist; the callers have just made it or had its address from address_of.
    s.blocks[static_cast<size_t>(block - 1)].flags |= kFlagChanged | kFlagWritten;
    s.mode |= kModeChanged;
}

// Appends blocks until the set has `blocks` of them. 0 or an error.
int16_t grow_to(int16_t set, BlockSet& s, int32_t blocks) {
    if (blocks > kMaxEntries) return kErrFull;
    // BLKNEU adds one block behind the last, so the count is read afresh on each pass. A set that
    // is already large enough is left as it is, and blocks added before an error stay.
    while (s.count() < blocks) {
        const int16_t next = static_cast<int16_t>(s.count() + 1);
        const int16_t attributes = 0;
        const int16_t rc = BLKNEU(set, next, attributes);
        if (rc < 0) return rc;
    }
    return 0;
}

// Address of byte `offset` of a block (BLKADR's checks).
int16_t address_of(int16_t set, int32_t block, int32_t offset, uint8_t*& p) {
    velk::addr32_t a = 0;
    // BLKADR takes 16-bit values, so both numbers are narrowed first. The pointer is set even when
    // the status is an error; callers must test the status before using it.
    const int16_t b = static_cast<int16_t>(block), o = static_cast<int16_t>(offset);
    const int16_t rc = BLKADR(set, b, o, a);
    p = velk::from_addr<uint8_t>(a);
    return rc;
}

}  // namespace

// Gives the number of bytes read, which is smaller than count near the end of the data. Exactly at
// the end the result is 0, behind it kErrNothing. With length 5000, position 4000 and count 2000,
// 1000 bytes are available: 96 come from block 1 and 904 from block 2.
int16_t BLK_DLES(const int16_t& set, const int32_t& position, const velk::addr32_t& buffer, const int16_t& count) {
    if (position < 0) return -1;
    const BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    const int64_t avail = static_cast<int64_t>(s->length) - position;
    if (avail < 0 || count < 0) return kErrNothing;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, avail));
    auto* out = velk::from_addr<uint8_t>(buffer);
    int32_t pos = position, done = 0;
    while (done < n) {
        const int32_t block = pos / kBlockSize + 1, offset = pos % kBlockSize;
        const int32_t chunk = std::min(kBlockSize - offset, n - done);
        uint8_t* p = nullptr;
        const int16_t rc = address_of(set, block, offset, p);
        if (rc < 0) return rc;
        std::memcpy(out + done, p, static_cast<size_t>(chunk));
        done += chunk;
        pos += chunk;
    }
    return static_cast<int16_t>(n);
}

// Makes all blocks the range needs before copying. The position may lie behind the present end;
// the bytes between are then part of the set but are not filled here. A count of 0 changes
// nothing, not even the length.
int16_t BLK_DSHR(const int16_t& set, const int32_t& position, const velk::addr32_t& buffer, const int16_t& count) {
    if (position < 0 || count < 0) return kErrKey;
    BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    if (count == 0) return 0;
    const int64_t end = static_cast<int64_t>(position) + count;
    // The last byte written, not the end behind it, decides the number of blocks: an end of 4096
    // needs one block, an end of 4097 needs two.
    const int16_t grown = grow_to(set, *s, static_cast<int32_t>((end - 1) / kBlockSize + 1));
    if (grown < 0) return grown;
    const auto* in = velk::from_addr<const uint8_t>(buffer);
    int32_t pos = position, done = 0;
    while (done < count) {
        const int32_t block = pos / kBlockSize + 1, offset = pos % kBlockSize;
        const int32_t chunk = std::min(kBlockSize - offset, count - done);
        uint8_t* p = nullptr;
        const int16_t rc = address_of(set, block, offset, p);
        if (rc < 0) return rc;
        std::memcpy(p, in + done, static_cast<size_t>(chunk));
        mark_written(*s, block);
        done += chunk;
        pos += chunk;
    }
    // The length is raised after the last chunk, and a write inside the data does not lower it.
    // After an error on the way, chunks already copied stay in their blocks but the length is
    // unchanged.
    s->length = static_cast<uint32_t>(std::max<int64_t>(s->length, end));
    return count;
}

// Sequential form of BLK_DLES that moves the caller's position on by the bytes read. Unlike
// BLK_DLES it answers kErrNothing exactly at the end too, so a reading loop ends with an error
// status and not with 0.
int16_t BDLES(const int16_t& set, int32_t& position, const velk::addr32_t& buffer, const int16_t& count) {
    int32_t length = 0;
    const int16_t mode = 0;
    const int16_t rc = BLK_DENDE(mode, set, length);
    if (rc < 0) return rc;
    if (position < 0) return -1;
    if (position >= length) return kErrNothing;
    const int16_t n = static_cast<int16_t>(std::min<int32_t>(count, length - position));
    const int16_t got = BLK_DLES(set, position, buffer, n);
    if (got > 0) position += got;
    return got;
}

// Sequential form of BLK_DSHR that leaves no gap: a position behind the end is first drawn back to
// the end. With length 100, position 500 and count 20 the bytes go to 100 to 119 and the position
// comes back as 120.
int16_t BDSHR(const int16_t& set, int32_t& position, const velk::addr32_t& buffer, const int16_t& count) {
    int32_t length = 0;
    const int16_t mode0 = 0, mode1 = 1;
    int16_t rc = BLK_DENDE(mode0, set, length);
    if (rc < 0) return rc;
    if (position > length) position = length;
    if (position < 0 || count < 0) return kErrKey;
    // The set is lengthened before the bytes are written, so a lack of blocks is reported while
    // the old data are still untouched.
    if (static_cast<int64_t>(position) + count > length) {
        int32_t new_length = position + count;
        rc = BLK_DENDE(mode1, set, new_length);
        if (rc < 0) return rc;
    }
    rc = BLK_DSHR(set, position, buffer, count);
    if (rc >= 0) position += count;
    return rc;
}

// Mode 0 or below reads the byte length, mode 1 sets it and adds or removes blocks to match.
// Shortening gives up whole blocks behind the new end; the rest of the last block kept is not
// cleared.
int16_t BLK_DENDE(const int16_t& mode, const int16_t& set, int32_t& length) {
    if (set < 1 || set > kMaxSets) return kErrSet;
    BlockSet* s = open_set(set);
    if (s == nullptr) return kErrNotOpen;
    if (mode <= 0) {
        length = static_cast<int32_t>(s->length);
        return 0;
    }
    if (mode != 1 || length < 0) return kErrKey;
    const int32_t needed = (length - 1) / kBlockSize + 1;  // toward zero: length 0 keeps one block
    // Blocks go from the last one backwards, so the numbers of those that stay do not change. If
    // any were removed, the grow_to that follows finds nothing to do.
    while (s->count() > needed) {
        const int16_t last = s->count();
        const int16_t rc = BLKLOE(set, last);
        if (rc < 0) return rc;
    }
    const int16_t rc = grow_to(set, *s, needed);
    if (rc < 0) return rc;
    s->length = static_cast<uint32_t>(length);
    return 0;
}

// Loads a file region into the set, up to the end of the file when maximum is 0 or less. A file
// with nothing at that position gives 0 and leaves the set as it was.
int16_t BLK_DLADE(const int16_t& file, const int32_t& file_position, const int16_t& set, const int32_t& set_position,
                  const int32_t& maximum) {
    if (file_position < 0 || set_position < 0) return kErrKey;
    BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    // Any failed seek is reported as an invalid handle, whatever its real cause was.
    if (plat::file_seek(file, file_position, 0) < 0) return clamp16(-plat::kErrInvalidHandle);
    int64_t left = maximum > 0 ? maximum : INT64_MAX;
    int32_t pos = set_position;
    while (left > 0) {
        const int32_t block = pos / kBlockSize + 1, offset = pos % kBlockSize;
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(kBlockSize - offset, left));
        // Read first, so a file that ends here adds no empty block.
        uint8_t page[kBlockSize];
        const int64_t got = plat::file_read(file, page, static_cast<uint32_t>(chunk));
        if (got < 0) return clamp16(got);
        if (got == 0) break;
        int16_t rc = grow_to(set, *s, block);
        if (rc < 0) return rc;
        uint8_t* p = nullptr;
        rc = address_of(set, block, offset, p);
        if (rc < 0) return rc;
        std::memcpy(p, page, static_cast<size_t>(got));
        mark_written(*s, block);
        pos += static_cast<int32_t>(got);
        left -= got;
        // Fewer bytes than asked for are taken as the end of the file, which saves one more read.
        if (got < chunk) break;
    }
    // Only bytes actually read extend the set.
    if (pos > set_position) s->length = std::max<uint32_t>(s->length, static_cast<uint32_t>(pos));
    return 0;
}

// Writes a region of the set to a file, up to the end of the data when maximum is 0 or less. A
// start at or behind the end gives 0 without touching the file. Bytes of the last block behind the
// set's length are not written.
int16_t BLK_DSICH(const int16_t& set, const int32_t& set_position, const int16_t& file, const int32_t& file_position,
                  const int32_t& maximum) {
    if (set_position < 0 || file_position < 0) return kErrKey;
    const BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    int64_t left = static_cast<int64_t>(s->length) - set_position;
    if (maximum > 0) left = std::min<int64_t>(left, maximum);
    if (left <= 0) return 0;
    if (plat::file_seek(file, file_position, 0) < 0) return clamp16(-plat::kErrInvalidHandle);
    int32_t pos = set_position;
    while (left > 0) {
        const int32_t block = pos / kBlockSize + 1, offset = pos % kBlockSize;
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(kBlockSize - offset, left));
        uint8_t* p = nullptr;
        const int16_t rc = address_of(set, block, offset, p);
        if (rc < 0) return rc;
        const int64_t wrote = plat::file_write(file, p, static_cast<uint32_t>(chunk));
        // A short write without an error code of its own becomes kErrWriteBack, so a partly
        // written region is not taken for success.
        if (wrote != chunk) return wrote < 0 ? clamp16(wrote) : kErrWriteBack;
        pos += chunk;
        left -= chunk;
    }
    return 0;
}

// Moves everything from position to the end by shift bytes. A positive shift opens a gap at
// position, whose old bytes are not cleared; a negative one removes -shift bytes there. With
// length 10000 and position 4000, shift 1000 moves 6000 bytes to 5000, and shift -1000 moves the
// 5000 bytes at 5000 down to 4000.
int16_t BLK_SCHIEB(const int16_t& set, const int32_t& position, const int32_t& shift) {
    if (shift == 0) return 0;
    if (position < 0) return kErrKey;
    const BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    // Kept as a copy, because BLK_DSHR raises the set's own length during an upward shift while
    // the sums below need the old one.
    const int64_t length = s->length;
    const int64_t amount = shift > 0 ? length - position : length - position + shift;
    if (amount < 0) return kErrNothing;
    // The shifted end must stay a position of the block area.
    if (length + shift > int64_t{kMaxEntries} * kBlockSize) return kErrFull;
    if (amount > 0) {
        const int16_t size = static_cast<int16_t>(std::min<int64_t>(amount, kShiftBuffer));
        velk::addr32_t buffer = 0;
        if (HEAP_ALMAX(size, buffer) < 0) return kErrFull;
        int64_t left = amount;
        int16_t rc = 0;
        if (shift > 0) {
            // Upwards the pieces are copied from the end backwards, since the target overlaps the
            // source; starting at the front would overwrite bytes not yet read.
            int64_t source_end = length;
            while (left > 0 && rc >= 0) {
                const int16_t n = static_cast<int16_t>(std::min<int64_t>(size, left));
                const int32_t from = static_cast<int32_t>(source_end - n), to = from + shift;
                rc = BLK_DLES(set, from, buffer, n);
                if (rc >= 0) rc = BLK_DSHR(set, to, buffer, n);
                source_end -= n;
                left -= n;
            }
        } else {
            // Downwards the order is reversed for the same reason: the front piece lands on bytes
            // that are being removed or were already copied.
            int32_t from = position - shift, to = position;
            while (left > 0 && rc >= 0) {
                const int16_t n = static_cast<int16_t>(std::min<int64_t>(size, left));
                rc = BLK_DLES(set, from, buffer, n);
                if (rc >= 0) rc = BLK_DSHR(set, to, buffer, n);
                from += n;
                to += n;
                left -= n;
            }
        }
        HEAP_FREE(buffer);
        if (rc < 0) return rc;
    }
    // Sets the final length and, after a downward shift, gives up the blocks no longer needed.
    // When position left no bytes to move, this is the whole work.
    int32_t new_length = static_cast<int32_t>(length + shift);
    const int16_t mode = 1;
    return BLK_DENDE(mode, set, new_length);
}

// Reads inside one block. The result is the status of BLKADR, not a byte count as in BLK_DLES.
// With a count of 0 the buffer may be 0 and the call still checks block and offset.
int16_t BLKLES(const int16_t& set, const int16_t& block, const int16_t& offset, const velk::addr32_t& buffer,
               const int16_t& count) {
    if (count < 0 || offset + count > kBlockSize) return kErrOffset;
    if (buffer == 0 && count > 0) return kErrKey;
    uint8_t* p = nullptr;
    const int16_t rc = address_of(set, block, offset, p);
    if (rc < 0) return rc;
    if (count > 0) std::memcpy(velk::from_addr(buffer), p, static_cast<size_t>(count));
    return rc;
}

// Writes inside one block and makes all blocks up to it when missing. Offset and block are checked
// before that, so a bad call adds no blocks. A count of 0 still marks the block changed and can
// raise the length.
int16_t BLKSHR(const int16_t& set, const int16_t& block, const int16_t& offset, const velk::addr32_t& buffer,
               const int16_t& count) {
    if (count < 0 || offset < 0 || offset + count > kBlockSize) return kErrOffset;
    if (buffer == 0 && count > 0) return kErrKey;
    BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    if (block < 1) return kErrBlock;
    int16_t rc = grow_to(set, *s, block);
    if (rc < 0) return rc;
    uint8_t* p = nullptr;
    rc = address_of(set, block, offset, p);
    if (rc < 0) return rc;
    if (count > 0) std::memcpy(p, velk::from_addr(buffer), static_cast<size_t>(count));
    mark_written(*s, block);
    // The end as a position in the set: block 3, offset 100 and count 50 give 2 x 4096 + 150 =
    // 8342.
    const uint32_t end = static_cast<uint32_t>(block - 1) * kBlockSize + static_cast<uint32_t>(offset + count);
    s->length = std::max(s->length, end);
    return rc;
}

// Copies between two blocks of one set. It makes no blocks and leaves the set's length alone. Both
// places may lie in the same block and overlap, hence memmove.
int16_t BLKKOP(const int16_t& set, const int16_t& source_block, const int16_t& source_offset,
               const int16_t& target_block, const int16_t& target_offset, const int16_t& count) {
    if (count < 0 || target_offset + count > kBlockSize || source_offset + count > kBlockSize) return kErrOffset;
    BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    uint8_t *from = nullptr, *to = nullptr;
    int16_t rc = address_of(set, source_block, source_offset, from);
    if (rc < 0) return rc;
    rc = address_of(set, target_block, target_offset, to);
    if (rc < 0) return rc;
    std::memmove(to, from, static_cast<size_t>(count));
    mark_written(*s, target_block);
    s->blocks[static_cast<size_t>(source_block - 1)].flags &= static_cast<uint16_t>(~kFlagReading);
    return 0;
}

// Transfers blocks from one set to another and gives their number. Mode bit 0 copies, without it
// the blocks leave the source; bit 1 has BLKDZU treat the target first; bit 2 makes a new block
// for each copy instead of overwriting. A count of 0 or less means up to the source's last block.
int16_t BLK_TRANS(const int16_t& mode, const int16_t& source, const int16_t& first, const int16_t& count,
                  const int16_t& target, const int16_t& target_position) {
    BlockSet* src = open_set(source);
    BlockSet* tgt = open_set(target);
    if (src == nullptr || tgt == nullptr) return kErrSet;
    if (source == target) return kErrSame;
    if (first < 1 || first > src->count()) return kErrBlock;
    int32_t last = src->count();
    if (count > 0) last = std::min<int32_t>(last, first + count - 1);
    if (mode & 2) {
        const int16_t empty = 10;
        const int16_t rc = BLKDZU(empty, target);
        if (rc < 0) return rc;
    }
    // Taken after the BLKDZU call, so it follows the target's count at that time. A target
    // position of 0 or less, or one behind the end, appends.
    int32_t t = tgt->count() + 1;
    if (target_position > 0 && target_position < t) t = target_position;
    int16_t moved = 0;
    if (mode & 1) {
        for (int32_t b = first; b <= last; ++b) {
            // Without bit 2 existing blocks are overwritten until the target ends: three copies to
            // place 4 of a set of five replace blocks 4 and 5 and append a sixth.
            if ((mode & 4) || t > tgt->count()) {
                const int16_t tb = static_cast<int16_t>(t), attributes = 0;
                const int16_t rc = BLKNEU(target, tb, attributes);
                if (rc < 0) return rc;
            }
            uint8_t *from = nullptr, *to = nullptr;
            int16_t rc = address_of(source, b, 0, from);
            if (rc < 0) return rc;
            rc = address_of(target, t, 0, to);
            if (rc < 0) return rc;
            std::memcpy(to, from, kBlockSize);
            const int16_t tb = static_cast<int16_t>(t), bit = 7;
            BLKFLAG(target, tb, bit);
            src->blocks[static_cast<size_t>(b - 1)].flags &= static_cast<uint16_t>(~kFlagReading);
            ++t;
            ++moved;
        }
    } else {
        // Only table entries move; the pages stay where they are.
        settle_moved(*src);
        settle_moved(*tgt);
        // The entries are copied out before the erase destroys them. With first 2 and last 4 the
        // range covers the indexes 1 to 3.
        std::vector<Entry> range(src->blocks.begin() + (first - 1), src->blocks.begin() + last);
        for (Entry& e : range) e.flags |= kFlagChanged;
        src->blocks.erase(src->blocks.begin() + (first - 1), src->blocks.begin() + last);
        // Entries behind the hole now have a lower index than before, so they are marked as moved;
        // the loop after the insert does the same for the target.
        for (size_t i = static_cast<size_t>(first - 1); i < src->blocks.size(); ++i) src->blocks[i].flags |= kFlagMoved;
        tgt->blocks.insert(tgt->blocks.begin() + (t - 1), range.begin(), range.end());
        for (size_t i = static_cast<size_t>(t - 1) + range.size(); i < tgt->blocks.size(); ++i)
            tgt->blocks[i].flags |= kFlagMoved;
        // Every entry between the two places shifted: mark from the earlier set on.
        const auto& order = state().order;
        // The result is used without a test for the end, so the order list must contain at least
        // one of the two sets.
        const int16_t earlier =
            *std::find_if(order.begin(), order.end(), [&](int16_t n) { return n == source || n == target; });
        mark_sets_behind_moved(earlier);
        src->mode |= kModeChanged;
        tgt->mode |= kModeChanged;
        // Both lengths become whole blocks, because any block may now be the last. A source of
        // 5000 bytes that loses its first block is left with 4096, and one that loses all its
        // blocks with 0.
        src->length = static_cast<uint32_t>(src->count()) * kBlockSize;
        moved = static_cast<int16_t>(range.size());
    }
    tgt->length = static_cast<uint32_t>(tgt->count()) * kBlockSize;
    return moved;
}

// The merge sort of BLKMERGE. The records of one block are sorted in place
// with ALLSORT; longer ranges of whole blocks are split in two, each half
// sorted into the other of the two sets, and the halves merged record by
// record into the target. Every block is made before the first record moves,
// so a lack of memory leaves the records as they were.
namespace {

// What stays the same through the whole sort, handed down by reference. Records count from 0 and
// blocks from 1, and each block holds per_block records with no record crossing a block border.
struct Merge {
    int16_t original, temporary;
    int32_t records, per_block;
    int16_t length, key_offset;
    BlkMergeCompare compare;

    int16_t set(bool temporary_set) const { return temporary_set ? temporary : original; }
    // The last block may be partly filled: with 25 records at 10 per block, block 3 holds min(10,
    // 25 - 20) = 5.
    int32_t records_in(int32_t block) const { return std::min(per_block, records - (block - 1) * per_block); }
};

// The caller's routine for ALLSORT, which knows no routine of this form.
BlkMergeCompare g_leaf_compare = nullptr;

// Reduces the answer of the caller's routine to 0 or 1. As in merge_runs, anything but 0 means
// that the second record belongs before the first.
int16_t leaf_compare(const void* first, const void* second) {
    return g_leaf_compare(velk::to_addr(first), velk::to_addr(second)) != 0 ? int16_t{1} : int16_t{0};
}

// Sets or clears flag bit 8 (being read) of a block; a set the compare
// routine closed is left alone.
void mark_reading(int16_t set, int32_t block, bool on) {
    BlockSet* s = open_set(set);
    if (s == nullptr || block < 1 || block > s->count()) return;
    uint16_t& flags = s->blocks[static_cast<size_t>(block - 1)].flags;
    flags = on ? static_cast<uint16_t>(flags | kFlagReading) : static_cast<uint16_t>(flags & ~kFlagReading);
}

// Looks the set up again instead of keeping a pointer, since the compare routine is foreign code
// and may have closed it; the sort then ends with an error.
int16_t written(int16_t set, int32_t block) {
    BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    mark_written(*s, block);
    return 0;
}

// With records of 100 bytes a block holds 40, so record 85 lies in block 3 at offset 500. The last
// 96 bytes of each block stay unused.
int16_t record_at(const Merge& m, int16_t set, int32_t r, uint8_t*& p) {
    return address_of(set, r / m.per_block + 1, (r % m.per_block) * m.length, p);
}

// One block, in the original set: sorted in place, then copied when the
// result belongs into the temporary set.
int16_t sort_block(const Merge& m, int32_t block, bool into_temporary) {
    uint8_t* from = nullptr;
    int16_t rc = address_of(m.original, block, 0, from);
    if (rc < 0) return rc;
    const int16_t n = static_cast<int16_t>(m.records_in(block));
    mark_reading(m.original, block, true);
    // The compare routine may itself start a BLKMERGE. Saving and restoring the outer routine lets
    // the interrupted sort go on with its own.
    const BlkMergeCompare outer = g_leaf_compare;
    g_leaf_compare = m.compare;
    ALLSORT(from, n, m.length, m.key_offset, leaf_compare);
    g_leaf_compare = outer;
    mark_reading(m.original, block, false);
    rc = written(m.original, block);
    if (rc < 0 || !into_temporary) return rc;
    uint8_t* to = nullptr;
    rc = address_of(m.temporary, block, 0, to);
    if (rc < 0) return rc;
    std::memcpy(to, from, static_cast<size_t>(n) * static_cast<size_t>(m.length));
    return written(m.temporary, block);
}

// Merges the sorted runs [a, middle) and [middle, end) of records from one
// set into the same places of the other; on equal terms the earlier run's
// record goes first unless the caller's routine says otherwise.
int16_t merge_runs(const Merge& m, bool from_temporary, int32_t a, int32_t middle, int32_t end) {
    const int16_t from = m.set(from_temporary), to = m.set(!from_temporary);
    int32_t b = middle;
    int32_t reading_a = 0, reading_b = 0;  // blocks now carrying bit 8
    // Moves the bit 8 mark along with a run, changing it just when the run enters another block.
    // Both runs start at block borders, so they do not share a block and clearing one mark cannot
    // remove the other's.
    auto reading = [&](int32_t& now, int32_t r) {
        const int32_t block = r / m.per_block + 1;
        if (block == now) return;
        if (now > 0) mark_reading(from, now, false);
        now = block;
        mark_reading(from, now, true);
    };
    int16_t rc = 0;
    for (int32_t out = a; out < end && rc >= 0; ++out) {
        // Once the first run is used up, the rest comes from the second. If the second ends first
        // this stays false and the first supplies the rest, without further compares.
        bool take_b = a >= middle;
        if (a < middle && b < end) {
            uint8_t *pa = nullptr, *pb = nullptr;
            reading(reading_a, a);
            reading(reading_b, b);
            rc = record_at(m, from, a, pa);
            if (rc >= 0) rc = record_at(m, from, b, pb);
            if (rc < 0) break;
            take_b = m.compare(velk::to_addr(pa + m.key_offset), velk::to_addr(pb + m.key_offset)) != 0;
        }
        const int32_t r = take_b ? b++ : a++;
        uint8_t *source = nullptr, *target = nullptr;
        // The address is fetched again after the compare and pa or pb is not reused, because the
        // caller's routine has run in between.
        rc = record_at(m, from, r, source);
        if (rc >= 0) rc = record_at(m, to, out, target);
        if (rc >= 0) {
            std::memcpy(target, source, static_cast<size_t>(m.length));
            rc = written(to, out / m.per_block + 1);
        }
    }
    // Reached after an error too, so no block keeps the mark of this merge.
    if (reading_a > 0) mark_reading(from, reading_a, false);
    if (reading_b > 0) mark_reading(from, reading_b, false);
    return rc < 0 ? rc : int16_t{0};
}

// Sorts the records of `blocks` blocks from `first` into the original set,
// or into the temporary one.
int16_t sort_range(const Merge& m, int32_t first, int32_t blocks, bool into_temporary) {
    // The recursion ends at one block, which is sorted in the original set and copied over if
    // needed. Each level above asks for its halves in the other set, so a merge does not write
    // over its own input. For three blocks into the original, block 1 and the merged blocks 2 and
    // 3 are first brought into the temporary set, then merged back.
    if (blocks == 1) return sort_block(m, first, into_temporary);
    const int32_t half = blocks / 2;
    int16_t rc = sort_range(m, first, half, !into_temporary);
    if (rc >= 0) rc = sort_range(m, first + half, blocks - half, !into_temporary);
    if (rc < 0) return rc;
    const int32_t a = (first - 1) * m.per_block, middle = (first - 1 + half) * m.per_block;
    // The last block may not be full, so the end is limited to the number of records. The middle
    // needs no limit, as the second half holds at least one record.
    const int32_t end = std::min((first - 1 + blocks) * m.per_block, m.records);
    return merge_runs(m, !into_temporary, a, middle, end);
}

}  // namespace

// The mode has no meaning of its own here: it is accepted and not used.
int16_t BLKMERGE(const int16_t& /*mode*/, const int16_t& set, const int32_t& records, const int16_t& length,
                 const int16_t& key_offset, BlkMergeCompare compare) {
    // Sorts the records at the start of the set in place, with an unnamed second set as work
    // space. The parameters are checked even when there are too few records to sort.
    const BlockSet* s = open_set(set);
    if (s == nullptr) return set_error(set);
    if (length < 1 || length > kBlockSize || key_offset < 0 || key_offset >= length || compare == nullptr)
        return kErrKey;
    if (records <= 1) return 0;
    const int32_t per_block = kBlockSize / length;
    const int32_t blocks = (records - 1) / per_block + 1;
    // The records must lie in blocks that exist; the set's byte length is not consulted.
    if (blocks > s->count()) return kErrBlock;
    const int16_t plain = 0;
    const int16_t temporary = BLKDAUF(plain, "", 0);
    if (temporary < 0) return temporary;
    Merge m{set, temporary, records, per_block, length, key_offset, compare};
    BlockSet* t = open_set(temporary);
    // The work set gets as many blocks as the records occupy, because both sets use the same block
    // and offset for a given record place.
    int16_t rc = t == nullptr ? set_error(temporary) : grow_to(temporary, *t, blocks);
    if (rc >= 0) rc = sort_range(m, 1, blocks, false);
    const int16_t unwritten = 2;
    // the merge's work set, closed unwritten: the sorted records are in the caller's set.
    (void)BLKDZU(unwritten, temporary);
    // Positive statuses from the steps are reduced to 0, so callers see 0 or a negative error. The
    // work set has been closed in both cases.
    return rc < 0 ? rc : int16_t{0};
}
