// Record files: numbered variable-length records kept in a block set.
//
// Layout: a 176-byte header, the record table (slot i at i x entry size,
// record n in slot table start + n) up to the data offset, then the data
// area in 8-byte units: records (u16 length, u16 checksum, i32 number,
// data) and free spaces (u32 length, u32 0). Positions are relative to the
// data area, so the table grows by inserting whole blocks in front of it.
//
// Invariants kept here: only the current file's header is cached; every
// change of the data is written before the table entry that points to it
// and the header bookkeeping is only kept once both are in place, so a
// failing write leaves the file as it was.
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "blockstate.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "mdb_internal.h"
#include "platform/storecheck.h"
#include "runtime/fmtio.h"
#include "velk/le.h"

namespace block::mdb {

// --- state, texts, lines ------------------------------------------------------

State g_state;

std::string txt(int number) { return detail::text(number); }
std::string i_field(int64_t value, int width) { return detail::fmt_int(value, width); }
void protocol_line(std::string_view line) { detail::protocol(line); }

void unit_line(int16_t unit, std::string_view line) {
    if (unit == rt::kProtocolUnit) {
        detail::protocol(line);
        return;
    }
    rt::write(unit, "(A)", {rt::arg(line)});
}

// --- header -------------------------------------------------------------------

void decode_header(const uint8_t* b, Header& h) {
    h.magic = velk::get_le16(b + 0);
    h.version = velk::get_le16(b + 2);
    h.options = velk::get_le16(b + 4);
    h.data_offset = velk::get_i32(b + 6);
    h.table_start = velk::get_i16(b + 10);
    h.free_hint = velk::get_i32(b + 12);
    h.current = velk::get_i32(b + 16);
    h.entry_size = velk::get_le16(b + 20);
    h.zero22 = velk::get_le16(b + 22);
    h.direct_handle = velk::get_i16(b + 24);
    h.max_length = velk::get_i16(b + 26);
    h.count = velk::get_i32(b + 28);
    h.end = velk::get_i32(b + 32);
    h.free_bytes = velk::get_i32(b + 36);
    h.user_word = velk::get_i16(b + 40);
    h.reserved = velk::get_i16(b + 42);
    h.zero44 = velk::get_le16(b + 44);
    h.zero46 = velk::get_le16(b + 46);
    for (int i = 0; i < kPairs; ++i) {
        h.pairs[i].length = velk::get_i32(b + 48 + i * 8);
        h.pairs[i].position = velk::get_i32(b + 52 + i * 8);
    }
}

void encode_header(const Header& h, uint8_t* b) {
    velk::put_le16(b + 0, h.magic);
    velk::put_le16(b + 2, h.version);
    velk::put_le16(b + 4, h.options);
    velk::put_le32(b + 6, static_cast<uint32_t>(h.data_offset));
    velk::put_le16(b + 10, static_cast<uint16_t>(h.table_start));
    velk::put_le32(b + 12, static_cast<uint32_t>(h.free_hint));
    velk::put_le32(b + 16, static_cast<uint32_t>(h.current));
    velk::put_le16(b + 20, h.entry_size);
    velk::put_le16(b + 22, h.zero22);
    velk::put_le16(b + 24, static_cast<uint16_t>(h.direct_handle));
    velk::put_le16(b + 26, static_cast<uint16_t>(h.max_length));
    velk::put_le32(b + 28, static_cast<uint32_t>(h.count));
    velk::put_le32(b + 32, static_cast<uint32_t>(h.end));
    velk::put_le32(b + 36, static_cast<uint32_t>(h.free_bytes));
    velk::put_le16(b + 40, static_cast<uint16_t>(h.user_word));
    velk::put_le16(b + 42, static_cast<uint16_t>(h.reserved));
    velk::put_le16(b + 44, h.zero44);
    velk::put_le16(b + 46, h.zero46);
    for (int i = 0; i < kPairs; ++i) {
        velk::put_le32(b + 48 + i * 8, static_cast<uint32_t>(h.pairs[i].length));
        velk::put_le32(b + 52 + i * 8, static_cast<uint32_t>(h.pairs[i].position));
    }
}

bool header_sane(const Header& h) {
    if (h.magic != kMagic || h.version != kVersion) return false;
    if (h.entry_size != 8 && h.entry_size != 16) return false;
    if (h.data_offset < 0 || h.data_offset % kBlockSize != 0) return false;
    if (h.end < 0 || h.end % 8 != 0 || h.reserved < 0) return false;
    // The slots of the records must lie behind the header.
    return h.table_start == h.reserved + (kHeaderSize - 1) / h.entry_size + 1;
}

int32_t counter(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

void clear_pairs(Header& h) {
    for (FreePair& p : h.pairs) p = FreePair{0, -1};
}

// --- set access -----------------------------------------------------------------

// Bytes that lie in one block of a set are reached in the block's page
// directly, as BLK_DLES and BLK_DSHR would reach them; anything else (a
// range across blocks, past the set's end, a block without a page) goes
// through those routines, which grow the set and give the errors.
namespace {

// The page bytes of [pos, pos + count) of an open set for reading: inside
// its length and one block.
[[gnu::always_inline]] inline const uint8_t* in_page(const detail::BlockSet& s, uint32_t p, uint32_t count) {
    if (p > s.length || count > s.length - p) return nullptr;
    const uint32_t block = p / kBlockSize, offset = p % kBlockSize;
    if (offset + count > kBlockSize || block >= s.blocks.size()) return nullptr;
    const uint32_t page = s.blocks[block].address;
    return page == 0 ? nullptr : velk::from_addr<const uint8_t>(page + offset);
}

// The page bytes of [pos, pos + count) for reading: inside the set's length.
[[gnu::always_inline]] inline const uint8_t* readable(int16_t set, int64_t pos, int32_t count) {
    const detail::BlockSet* s = detail::open_set(set);
    if (s == nullptr || pos < 0 || count <= 0 || pos > s->length) return nullptr;
    return in_page(*s, static_cast<uint32_t>(pos), static_cast<uint32_t>(count));
}

// The page bytes of [pos, pos + count) for writing: inside the set's
// blocks; the block is marked written and the length covers the range.
[[gnu::always_inline]] inline uint8_t* writable(int16_t set, int64_t pos, int32_t count) {
    detail::BlockSet* s = detail::open_set(set);
    if (s == nullptr || pos < 0 || count <= 0 || pos > INT32_MAX - count) return nullptr;
    const auto p = static_cast<uint32_t>(pos);
    const uint32_t block = p / kBlockSize, offset = p % kBlockSize;
    if (offset + static_cast<uint32_t>(count) > kBlockSize || block >= s->blocks.size()) return nullptr;
    detail::Entry& e = s->blocks[block];
    if (e.address == 0) return nullptr;
    e.flags |= detail::kFlagChanged | detail::kFlagWritten;
    s->mode |= detail::kModeChanged;
    const uint32_t end = p + static_cast<uint32_t>(count);
    if (end > s->length) s->length = end;
    return velk::from_addr<uint8_t>(e.address + offset);
}

}  // namespace

int32_t set_read(int16_t set, int64_t pos, void* buffer, int32_t count) {
    if (pos < 0 || pos + count > INT32_MAX || count < 0 || count > 32767) return -1;
    if (const uint8_t* p = readable(set, pos, count)) {
        std::memcpy(buffer, p, static_cast<size_t>(count));
        return count;
    }
    const int32_t p = static_cast<int32_t>(pos);
    const int16_t n = static_cast<int16_t>(count);
    const velk::addr32_t a = velk::to_addr(buffer);
    return BLK_DLES(set, p, a, n);
}

int32_t set_write(int16_t set, int64_t pos, const void* buffer, int32_t count) {
    if (pos < 0 || pos + count > INT32_MAX || count < 0 || count > 32767) return -1;
    if (uint8_t* p = writable(set, pos, count)) {
        std::memcpy(p, buffer, static_cast<size_t>(count));
        return count;
    }
    const int32_t p = static_cast<int32_t>(pos);
    const int16_t n = static_cast<int16_t>(count);
    const velk::addr32_t a = velk::to_addr(buffer);
    return BLK_DSHR(set, p, a, n);
}

int16_t block_count(int16_t set) {
    const int16_t zero = 0, none = -1;
    return BLKLAE(set, zero, none);
}

int32_t set_length(int16_t set) {
    const int16_t mode = 0;
    int32_t length = 0;
    const int16_t rc = BLK_DENDE(mode, set, length);
    return rc < 0 ? rc : length;
}

int32_t read_data(int64_t file_pos, void* buffer, int32_t count) {
    const State& st = state();
    if (st.h.direct_handle > 0) {
        if (file_pos < 0 || file_pos + count > INT32_MAX || count < 0 || count > 32767) return -1;
        const int32_t p = static_cast<int32_t>(file_pos);
        const int16_t n = static_cast<int16_t>(count);
        const velk::addr32_t a = velk::to_addr(buffer);
        const int16_t handle = st.h.direct_handle;
        return FILESYS_DLES(handle, p, a, n);
    }
    return set_read(st.current, file_pos, buffer, count);
}

bool read_record_header(int32_t position, RecordHeader& r) {
    if (position < 0) return false;
    const State& st = state();
    const int64_t at = static_cast<int64_t>(st.h.data_offset) + position;
    uint8_t copy[8];
    const uint8_t* b = st.h.direct_handle > 0 ? nullptr : readable(st.current, at, 8);
    if (b == nullptr) {
        if (read_data(at, copy, 8) != 8) return false;
        b = copy;
    }
    r.length = velk::get_le16(b);
    r.checksum = velk::get_le16(b + 2);
    r.number = velk::get_i32(b + 4);
    r.word0 = velk::get_le32(b);
    return true;
}

// --- the current file -------------------------------------------------------------

namespace {

// Writes the cached header back into its set when it changed.
void flush_header() {
    State& st = state();
    if (st.current > 0 && st.changed) {
        uint8_t b[kHeaderSize];
        encode_header(st.h, b);
        // A header that did not reach the set stays marked changed.
        if (set_write(st.current, 0, b, kHeaderSize) != kHeaderSize) return;
    }
    st.changed = false;
}

// Drops the current file after writing its header back.
void release_current() {
    flush_header();
    state().current = 0;
}

}  // namespace

int16_t switch_current(int16_t set) {
    State& st = state();
    release_current();
    if (set <= 0) return 0;
    uint8_t b[kHeaderSize];
    if (set_read(set, 0, b, kHeaderSize) != kHeaderSize) return kErrMode;
    Header h{};
    decode_header(b, h);
    if (!header_sane(h)) return kErrMode;
    const auto direct = st.direct.find(set);
    h.direct_handle = direct != st.direct.end() ? direct->second : 0;
    st.h = h;
    st.current = set;
    st.changed = false;
    st.pairs_none = false;
    return 0;
}

// --- table --------------------------------------------------------------------------

namespace {

// Entries are 8 or 16 bytes (a sane header says so): a shift.
inline int32_t entry_shift(const Header& h) { return h.entry_size == 16 ? 4 : 3; }

// The slot position of record n in the current file, -1 when it has none.
[[gnu::always_inline]] inline int32_t slot_position(int32_t n) {
    const Header& h = state().h;
    const int32_t shift = entry_shift(h);
    if (n == 0 || n < -static_cast<int32_t>(h.reserved) || n > (h.data_offset >> shift) - h.table_start - 1) return -1;
    return (h.table_start + n) << shift;
}

// The page bytes of the current file's slot at `pos` (never across a
// block: the entry size divides the block size), nullptr when the slot's
// block has no page or lies past the set's length.
[[gnu::always_inline]] inline uint8_t* slot_bytes(int32_t pos, int32_t size) {
    detail::BlockSet* s = detail::open_set(state().current);
    const auto p = static_cast<uint32_t>(pos);
    if (s == nullptr || p + static_cast<uint32_t>(size) > s->length) return nullptr;
    const uint32_t block = p / kBlockSize;
    if (block >= s->blocks.size()) return nullptr;
    const uint32_t page = s->blocks[block].address;
    return page == 0 ? nullptr : velk::from_addr<uint8_t>(page + p % kBlockSize);
}

// The block of a slot marked written, as BLK_DSHR marks it.
[[gnu::always_inline]] inline void slot_written(int32_t pos) {
    detail::BlockSet* s = detail::open_set(state().current);
    s->blocks[static_cast<uint32_t>(pos) / kBlockSize].flags |= detail::kFlagChanged | detail::kFlagWritten;
    s->mode |= detail::kModeChanged;
}

}  // namespace

int32_t highest_number() {
    const Header& h = state().h;
    return (h.data_offset >> entry_shift(h)) - h.table_start - 1;
}

bool entry_pos(int32_t n, int64_t& pos) {
    const int32_t p = slot_position(n);
    if (p < 0) return false;
    pos = p;
    return true;
}

MdbTableEntry unused_entry() { return MdbTableEntry{kUnusedFlags, 0, -1, {0, 0, 0, 0}}; }

namespace {

// An entry in memory has the bytes of the file: flags, length, position
// and box, little-endian, in that order.
static_assert(std::endian::native == std::endian::little && offsetof(MdbTableEntry, length) == 2 &&
                  offsetof(MdbTableEntry, position) == 4 && offsetof(MdbTableEntry, box) == 8,
              "entries are copied as stored");

void decode_entry(const uint8_t* b, int32_t size, MdbTableEntry& e) {
    if (size == 16)
        std::memcpy(&e, b, 16);
    else
        std::memcpy(&e, b, 8);
}

void encode_entry(const MdbTableEntry& e, int32_t size, uint8_t* b) {
    if (size == 16)
        std::memcpy(b, &e, 16);
    else
        std::memcpy(b, &e, 8);
}

// The entry of record n; inline where records are walked, the hot path.
[[gnu::always_inline]] inline int16_t entry_of(int32_t n, MdbTableEntry& e) {
    const State& st = state();
    const int32_t pos = slot_position(n);
    if (pos < 0) return kErrNoRecord;
    const int32_t size = st.h.entry_size;
    if (const uint8_t* p = slot_bytes(pos, size)) {
        decode_entry(p, size, e);
        return 0;
    }
    uint8_t b[16];
    if (set_read(st.current, pos, b, size) != size) return kErrNoRecord;
    decode_entry(b, size, e);
    return 0;
}

}  // namespace

int16_t read_entry(int32_t n, MdbTableEntry& e) { return entry_of(n, e); }

int16_t write_entry(int32_t n, const MdbTableEntry& e) {
    const State& st = state();
    const int32_t pos = slot_position(n);
    if (pos < 0) return kErrNoRecord;
    const int32_t size = st.h.entry_size;
    if (uint8_t* p = slot_bytes(pos, size)) {
        slot_written(pos);
        encode_entry(e, size, p);
        return 0;
    }
    uint8_t b[16];
    encode_entry(e, size, b);
    const int32_t rc = set_write(st.current, pos, b, size);
    return rc == size ? 0 : static_cast<int16_t>(rc < 0 ? rc : kErrNoRecord);
}

int32_t space_of(int32_t length) { return length <= 0 ? 8 : ((length - 1) / 8) * 8 + 16; }

namespace {

// Inline in the record reads and writes, which are the hot path.
[[gnu::always_inline]] inline uint16_t sum_words(const uint8_t* data, int32_t words) {
    // Only the low 16 bits of the word sum count, and they are the same
    // whether the words are taken as signed or unsigned: eight words a load
    // are summed in pairs into 32-bit lanes by a multiply-add with ones.
    static_assert(std::endian::native == std::endian::little, "words are read as stored");
    int32_t i = 0;
    __m128i lanes = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    for (; i + 8 <= words; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * i));
        lanes = _mm_add_epi32(lanes, _mm_madd_epi16(w, ones));
    }
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
    lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0xB1));
    uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
    for (; i + 2 <= words; i += 2) {
        uint32_t w;
        std::memcpy(&w, data + 2 * i, 4);
        sum += w + (w >> 16);
    }
    if (i < words) sum += velk::get_le16(data + 2 * i);
    return static_cast<uint16_t>(sum);
}

}  // namespace

uint16_t checksum(const uint8_t* data, int32_t words) { return sum_words(data, words); }

namespace {

// Copies `length` bytes and gives the sum of their words (an odd last byte
// is copied, not summed): one pass instead of a copy and a sum. Nothing
// past `length` is read or written.
[[gnu::always_inline]] inline uint16_t copy_sum(uint8_t* out, const uint8_t* in, int32_t length) {
    const int32_t even = length & ~1;
    uint32_t sum = 0;
    if (even >= 16) {
        // Whole chunks of eight words, then the chunk that ends with the last
        // word; the words it shares with the chunk before are masked off.
        alignas(16) static const int16_t kMasks[16] = {0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1};
        const __m128i ones = _mm_set1_epi16(1);
        __m128i lanes = _mm_setzero_si128();
        int32_t i = 0;
        for (; i + 16 < even; i += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), w);
            lanes = _mm_add_epi32(lanes, _mm_madd_epi16(w, ones));
        }
        const int32_t last = even - 16;
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + last));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last), w);
        const __m128i mask =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks + 8 - static_cast<uint32_t>(i - last) / 2));
        lanes = _mm_add_epi32(lanes, _mm_madd_epi16(_mm_and_si128(w, mask), ones));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0x4E));
        lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, 0xB1));
        sum = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
    } else {
        int32_t i = 0;
        for (; i + 4 <= even; i += 4) {
            uint32_t w;
            std::memcpy(&w, in + i, 4);
            std::memcpy(out + i, &w, 4);
            sum += w + (w >> 16);
        }
        if (i < even) {
            uint16_t w;
            std::memcpy(&w, in + i, 2);
            std::memcpy(out + i, &w, 2);
            sum += w;
        }
    }
    if (even < length) out[even] = in[even];
    return static_cast<uint16_t>(sum);
}

}  // namespace

namespace {

// --- table growth and free numbers ------------------------------------------------

// Inserts table blocks in front of the data area until record n has a slot.
int16_t grow_table(int32_t n) {
    State& st = state();
    Header& h = st.h;
    const int16_t set = st.current;
    while (n > highest_number()) {
        const int32_t old_offset = h.data_offset;
        int16_t block = 0;
        if (old_offset == 0 && block_count(set) >= 1) {
            block = 1;  // the header's own block becomes the first table block
        } else {
            const int32_t length_before = set_length(set);
            const int16_t at = static_cast<int16_t>(old_offset / kBlockSize + 1);
            const int16_t attributes = kTableBlockAttributes;
            block = BLKNEU(set, at, attributes);
            if (block < 0) return block;
            // The data behind the new block moved up by one block: so did the set's length.
            const int32_t length_after = set_length(set);
            if (length_before > old_offset && length_after == length_before) {
                const int16_t count = block_count(set);
                int32_t grown = std::max<int32_t>(length_before + kBlockSize, (count - 1) * kBlockSize + 1);
                const int16_t mode = 1;
                const int16_t rc = BLK_DENDE(mode, set, grown);
                if (rc < 0) return rc;
            }
        }
        const int32_t old_highest = highest_number();
        h.data_offset = static_cast<int32_t>(block) * kBlockSize;
        st.changed = true;
        // Negative (reserved) records get unused slots too, so they can be written.
        const int32_t first = std::max(old_highest + 1, -static_cast<int32_t>(h.reserved));
        const int32_t last = highest_number();
        if (first > last) continue;
        std::vector<uint8_t> slots(static_cast<size_t>(last - first + 1) * h.entry_size);
        const MdbTableEntry unused = unused_entry();
        for (int32_t k = first; k <= last; ++k)
            encode_entry(unused, h.entry_size, slots.data() + static_cast<size_t>(k - first) * h.entry_size);
        const int64_t pos = (static_cast<int64_t>(h.table_start) + first) * h.entry_size;
        const int32_t rc = set_write(set, pos, slots.data(), static_cast<int32_t>(slots.size()));
        if (rc < 0) return static_cast<int16_t>(rc);
    }
    return 0;
}

// The lowest free record number from the hint on; the table grows as needed.
int16_t next_free(int32_t& number) {
    Header& h = state().h;
    // Every number behind the table is free, so a hint beyond it is damage.
    const int32_t start = std::clamp(h.free_hint, 1, std::max(highest_number() + 1, 1));
    for (int32_t n = start; n > 0 && n < INT32_MAX; ++n) {
        if (n > highest_number()) {
            const int16_t rc = grow_table(n);
            if (rc < 0) return rc;
        }
        MdbTableEntry e{};
        const int16_t rc = read_entry(n, e);
        if (rc < 0) return rc;
        if (e.position == -1) {
            number = n;
            h.free_hint = n;
            state().changed = true;
            return 0;
        }
    }
    return kErrNoRecord;
}

// --- free spaces ---------------------------------------------------------------------

bool pair_valid(const Header& h, const FreePair& p) {
    return p.length > 0 && p.length % 8 == 0 && p.position >= 0 && p.position % 8 == 0 &&
           static_cast<int64_t>(p.position) + p.length <= h.end;
}

bool write_free_header(int32_t position, int32_t length) {
    State& st = state();
    uint8_t b[8];
    velk::put_le32(b, static_cast<uint32_t>(length));
    velk::put_le32(b + 4, 0);
    return set_write(st.current, static_cast<int64_t>(st.h.data_offset) + position, b, 8) == 8;
}

// Where a new record of `space` bytes goes: the best-fitting free space, or
// the end of the data area. `from_pair` tells which pair gave it (-1: end).
void find_space(int32_t space, int32_t& position, int& from_pair) {
    State& st = state();
    Header& h = st.h;
    int best = -1;
    int64_t best_rest = INT64_MAX;
    if (!st.pairs_none) {
        int valid = 0;
        for (int i = 0; i < kPairs; ++i) {
            FreePair& p = h.pairs[i];
            if (!pair_valid(h, p)) {
                p = FreePair{0, -1};
                continue;
            }
            ++valid;
            const int64_t rest = static_cast<int64_t>(p.length) - space;
            if (rest >= 0 && rest < best_rest) {
                best = i;
                best_rest = rest;
            }
        }
        st.pairs_none = valid == 0;
    }
    from_pair = -1;
    if (best >= 0) {
        FreePair& p = h.pairs[best];
        RecordHeader r{};
        if (!read_record_header(p.position, r) || r.number != 0 || r.word0 != static_cast<uint32_t>(p.length)) {
            p = FreePair{0, -1};
            protocol_line(txt(kTxtFreeListRepaired));
        } else {
            position = p.position;
            from_pair = best;
            const int32_t rest = p.length - space;
            if (rest > 0) {
                write_free_header(p.position + space, rest);
                p = FreePair{rest, p.position + space};
            } else {
                p = FreePair{0, -1};
            }
            h.free_bytes = counter(static_cast<int64_t>(h.free_bytes) - space);
            st.changed = true;
            return;
        }
    }
    position = h.end;
    h.end += space;
    st.changed = true;
}

// Returns a record's space to the free list, merged with its free neighbours.
void free_space(int32_t position, int32_t space) {
    State& st = state();
    Header& h = st.h;
    st.pairs_none = false;
    // A damaged entry names no space of the data area: nothing to free.
    if (position < 0 || position % 8 != 0 || static_cast<int64_t>(position) + space > h.end) return;
    const int32_t own = space;
    int32_t p = position, s = space;
    for (FreePair& pair : h.pairs) {
        if (pair_valid(h, pair) && pair.position + pair.length == p) {
            p = pair.position;
            s += pair.length;
            pair = FreePair{0, -1};
            break;
        }
    }
    while (static_cast<int64_t>(p) + s < h.end) {
        RecordHeader r{};
        if (!read_record_header(p + s, r) || r.number != 0 || r.word0 == 0 || r.word0 % 8 != 0 ||
            static_cast<int64_t>(p) + s + r.word0 > h.end)
            break;
        for (FreePair& pair : h.pairs)
            if (pair.length > 0 && pair.position == p + s) pair = FreePair{0, -1};
        s += static_cast<int32_t>(r.word0);
    }
    st.changed = true;
    if (static_cast<int64_t>(p) + s >= h.end) {
        h.end = p;
        return;
    }
    write_free_header(p, s);
    int chosen = -1;
    int32_t bound = s;
    for (int i = 0; i < kPairs; ++i) {
        const FreePair& pair = h.pairs[i];
        if (!pair_valid(h, pair)) {
            chosen = i;
        } else if (pair.length < bound) {
            chosen = i;
            bound = pair.length;
        }
    }
    if (chosen >= 0) h.pairs[chosen] = FreePair{s, p};
    h.free_bytes = counter(static_cast<int64_t>(h.free_bytes) + own);
}

// The box of an entry from four values in metres; no box when inverted.
[[gnu::always_inline]] inline void box_of(const double* v, int16_t out[4]) {
    int32_t b[4];
    // Four quotients well inside 16 bits, the usual case, are made two at a
    // time: the same division and truncation as one at a time.
    const __m128d v01 = _mm_loadu_pd(v), v23 = _mm_loadu_pd(v + 2);
    const __m128d unit = _mm_set1_pd(305.0), low = _mm_set1_pd(-32767.0), high = _mm_set1_pd(32767.0);
    const __m128d q01 = _mm_div_pd(v01, unit), q23 = _mm_div_pd(v23, unit);
    const __m128d inside = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(q01, low), _mm_cmplt_pd(q01, high)),
                                      _mm_and_pd(_mm_cmpgt_pd(q23, low), _mm_cmplt_pd(q23, high)));
    if (_mm_movemask_pd(inside) == 3) {
        const __m128i t = _mm_unpacklo_epi64(_mm_cvttpd_epi32(q01), _mm_cvttpd_epi32(q23));
        // One less for a negative value: the all-ones compare masks as -1.
        const __m128d zero = _mm_setzero_pd();
        const __m128i n01 = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(v01, zero)), 0x08);
        const __m128i n23 = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmplt_pd(v23, zero)), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_add_epi32(t, _mm_unpacklo_epi64(n01, n23)));
        if (b[0] > b[2] || b[1] > b[3]) b[0] = b[2] = 0;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(b[i]);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // The quotient truncated toward zero, one less for a negative value,
        // held to 16 bits; a value that is no number gives 0 as before.
        const double q = v[i] / 305.0;
        if (q > -32767.0 && q < 32767.0) {
            b[i] = static_cast<int32_t>(q) - (v[i] < 0 ? 1 : 0);  // within 16 bits
        } else if (q > -40000.0 && q < 40000.0) {
            const int32_t t = static_cast<int32_t>(q) - (v[i] < 0 ? 1 : 0);
            b[i] = std::clamp<int32_t>(t, -32768, 32767);
        } else if (q >= 40000.0) {
            b[i] = 32767;
        } else if (q <= -40000.0) {
            b[i] = -32768;
        } else {
            b[i] = INT32_MIN;
        }
    }
    if (b[0] > b[2] || b[1] > b[3]) b[0] = b[2] = 0;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int16_t>(b[i]);
}

bool passes_filter(const MdbTableEntry& e) {
    const State& st = state();
    return (e.flags & st.filter_mask) == st.filter_value;
}

bool passes_window(const MdbTableEntry& e) {
    const int16_t* w = state().window;
    if (e.box[0] == 0 && e.box[2] == 0) return true;
    return e.box[2] >= w[0] && e.box[3] >= w[1] && e.box[0] <= w[2] && e.box[1] <= w[3];
}

// An entry that can describe a record of the current file: a length a
// record may have, and a place inside the data in use.
bool entry_usable(const MdbTableEntry& e) {
    return e.length >= 1 && e.length <= kMaxRecord && e.position >= 0 && e.position % 8 == 0 &&
           static_cast<int64_t>(e.position) + space_of(e.length) <= state().h.end;
}

// Checks record n's header against its entry: number and length.
int16_t check_record_header(int32_t n, const MdbTableEntry& e, RecordHeader& r) {
    if (!read_record_header(e.position, r)) return kErrRecordHeader;
    if (r.number != n) {
        protocol_line(txt(kTxtDlesNumber) + i_field(n, 10) + i_field(r.number, 10));
        return kErrRecordHeader;
    }
    if (r.length != e.length) {
        protocol_line(txt(kTxtDlesLength) + i_field(n, 10) + i_field(e.length, 8) + i_field(r.length, 8));
        return kErrRecordHeader;
    }
    return 0;
}

// Reads record n's header and data into the caller's buffer, checking
// number, length and checksum.
int16_t read_record(int32_t n, const MdbTableEntry& e, const velk::addr32_t& data, int16_t max_length) {
    const Header& h = state().h;
    // A sound record whose header and data lie in one page of a file held
    // in block memory is taken from the page; anything else, and every
    // fault, goes the checked way below, which reports it.
    if (h.direct_handle <= 0 && data != 0) {
        const int32_t limit = max_length > 0 ? max_length : h.max_length;
        const int64_t at = static_cast<int64_t>(h.data_offset) + e.position;
        const uint8_t* p = e.length <= limit ? readable(state().current, at, 8 + e.length) : nullptr;
        if (p != nullptr && velk::get_le16(p) == e.length && velk::get_i32(p + 4) == n && e.position >= 0) {
            auto* out = velk::from_addr<uint8_t>(data);
            std::memcpy(out, p + 8, e.length);
            if (sum_words(out, e.length / 2) == velk::get_le16(p + 2)) return 0;
        }
    }
    RecordHeader r{};
    const int16_t rc = check_record_header(n, e, r);
    if (rc < 0) return rc;
    const int32_t limit = max_length > 0 ? max_length : h.max_length;
    if (r.length > limit) return kErrTooLong;
    if (data == 0) return kErrTooLong;
    auto* out = velk::from_addr<uint8_t>(data);
    const int64_t at = static_cast<int64_t>(h.data_offset) + e.position + 8;
    if (read_data(at, out, r.length) != r.length) return kErrRecordHeader;
    const uint16_t sum = checksum(out, r.length / 2);
    if (sum != r.checksum) {
        protocol_line(txt(kTxtDlesChecksum) + i_field(n, 10) + i_field(sum, 8) + i_field(r.checksum, 8));
        return kErrChecksum;
    }
    return 0;
}

// The next entry of a walk that has a record, when every slot up to it lies
// in a page of the set; false (nothing changed) leaves it to the checked way.
[[gnu::always_inline]] inline bool next_in_pages(const detail::BlockSet& s, int32_t& number, MdbTableEntry& e) {
    const Header& h = state().h;
    const int32_t shift = entry_shift(h), top = highest_number();
    const uint32_t size = h.entry_size;
    if (h.current >= top) return false;
    for (int32_t n = h.current + 1; n > 0 && n <= top; ++n) {
        const uint8_t* p = in_page(s, static_cast<uint32_t>(h.table_start + n) << shift, size);
        if (p == nullptr) return false;
        decode_entry(p, static_cast<int32_t>(size), e);
        if (e.length != 0) {
            number = n;
            return true;
        }
    }
    return false;
}

// Record n of a walk copied from its page with its sum checked on the way;
// a record elsewhere or with any fault goes the checked way.
[[gnu::always_inline]] inline int16_t read_in_page(const detail::BlockSet& s, int32_t n, const MdbTableEntry& e,
                                                   const velk::addr32_t& data, int16_t max_length) {
    const Header& h = state().h;
    const int32_t limit = max_length > 0 ? max_length : h.max_length;
    if (e.length <= limit && e.position >= 0) {
        // Both below 2^31: the sum is within 32 bits.
        const uint32_t at = static_cast<uint32_t>(h.data_offset) + static_cast<uint32_t>(e.position);
        const uint8_t* p = in_page(s, at, 8u + e.length);
        if (p != nullptr && velk::get_le16(p) == e.length && velk::get_i32(p + 4) == n &&
            copy_sum(velk::from_addr<uint8_t>(data), p + 8, e.length) == velk::get_le16(p + 2))
            return 0;
    }
    return read_record(n, e, data, max_length);
}

// The next record of a plain walk (mode 2, no filter) of a file held in
// block memory: one lookup of the set, the entry and the record taken from
// their pages, with MDB_LES's effect. False (nothing changed) leaves it to
// the checked way.
[[gnu::always_inline]] inline bool walk_in_pages(const detail::BlockSet& s, int32_t& record, const velk::addr32_t& data,
                                                 int16_t max_length, int16_t& length, int16_t& flags, int16_t& status) {
    State& st = state();
    MdbTableEntry e;
    int32_t n = 0;
    if (!next_in_pages(s, n, e)) return false;
    st.h.current = n;
    st.changed = true;
    record = n;
    length = static_cast<int16_t>(e.length);
    flags = static_cast<int16_t>(e.flags);
    status = read_in_page(s, n, e, data, max_length);
    return true;
}

// A new record under a given number whose slot is unused, put at the data
// end inside one page while no free space is known: the common write, with
// one lookup of the set. False (nothing changed) leaves it to the checked
// way, which also grows the table and the set.
[[gnu::always_inline]] inline bool append_in_pages(int16_t set, int32_t n, const velk::addr32_t& data, int16_t length,
                                                   int16_t flags, const double* box) {
    State& st = state();
    Header& h = st.h;
    if (set != st.current || set <= 0 || (h.options & kOptWrite) == 0 || !st.pairs_none) return false;
    const int32_t slot_at = slot_position(n);
    if (slot_at < 0) return false;
    detail::BlockSet* s = detail::open_set(set);
    if (s == nullptr) return false;
    const uint32_t size = h.entry_size;
    auto* slot = const_cast<uint8_t*>(in_page(*s, static_cast<uint32_t>(slot_at), size));
    if (slot == nullptr) return false;
    MdbTableEntry e{};
    decode_entry(slot, static_cast<int32_t>(size), e);
    if (e.length != 0 || e.position != -1) return false;
    const auto space = static_cast<uint32_t>(space_of(length));
    // Offset and end are not negative: their sum is within 32 bits.
    const uint32_t p = static_cast<uint32_t>(h.data_offset) + static_cast<uint32_t>(h.end);
    if (h.end < 0 || p > static_cast<uint32_t>(INT32_MAX) - space) return false;
    const uint32_t block = p / kBlockSize, offset = p % kBlockSize;
    if (offset + space > kBlockSize || block >= s->blocks.size()) return false;
    detail::Entry& target = s->blocks[block];
    if (target.address == 0) return false;

    // Data first, then the entry, as the checked way writes them.
    target.flags |= detail::kFlagChanged | detail::kFlagWritten;
    s->mode |= detail::kModeChanged;
    if (p + space > s->length) s->length = p + space;
    uint8_t* rec = velk::from_addr<uint8_t>(target.address + offset);
    std::memset(rec + space - 8, 0, 8);
    const uint16_t sum = copy_sum(rec + 8, velk::from_addr<const uint8_t>(data), length);
    // Length, sum and number as stored (little-endian, as asserted above).
    const uint32_t head[2] = {static_cast<uint16_t>(length) | static_cast<uint32_t>(sum) << 16,
                              static_cast<uint32_t>(n)};
    std::memcpy(rec, head, sizeof head);
    MdbTableEntry ne = e;
    ne.flags = static_cast<uint16_t>(flags);
    ne.length = static_cast<uint16_t>(length);
    ne.position = h.end;
    if (size == 16) {
        static const double kNoBox[4] = {0, 0, 0, 0};
        box_of(box != nullptr ? box : kNoBox, ne.box);
    }
    s->blocks[static_cast<uint32_t>(slot_at) / kBlockSize].flags |= detail::kFlagChanged | detail::kFlagWritten;
    encode_entry(ne, static_cast<int32_t>(size), slot);
    h.end += static_cast<int32_t>(space);
    if (n > 0) h.count = h.count < 0 ? 0 : (h.count < INT32_MAX ? h.count + 1 : INT32_MAX);
    st.changed = true;
    return true;
}

// Deletes record n (which has a length and a position): the entry first,
// then its space.
int16_t delete_record(int32_t n, MdbTableEntry e) {
    Header& h = state().h;
    if (e.length == 0 || e.position < 0) return kErrNoRecord;
    const int16_t rc = write_entry(n, unused_entry());
    if (rc < 0) return rc;
    free_space(e.position, space_of(e.length));
    if (n > 0) {
        h.free_hint = std::min(h.free_hint, n);
        h.count = counter(static_cast<int64_t>(h.count) - 1);
    }
    state().changed = true;
    return 0;
}

int32_t count_records() {
    int32_t count = 0;
    const int32_t top = highest_number();
    for (int32_t n = 1; n <= top; ++n) {
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) break;
        if (e.length > 0) ++count;
    }
    return count;
}

// --- compaction ------------------------------------------------------------------------

int16_t buffer_blocks() {
    const int16_t key = 0, none = 0;
    const int16_t in_use = BLKINFO(key, none);
    return static_cast<int16_t>(std::clamp<int32_t>(in_use / 2, 1, 4));
}

// Copies `count` bytes inside the set downward through the buffer.
bool move_down(int16_t set, int64_t from, int64_t to, int32_t count, uint8_t* buffer, int32_t size) {
    while (count > 0) {
        const int32_t n = std::min(count, size);
        if (set_read(set, from, buffer, n) != n) return false;
        if (set_write(set, to, buffer, n) != n) return false;
        from += n;
        to += n;
        count -= n;
    }
    return true;
}

void compact(int16_t set) {
    State& st = state();
    Header& h = st.h;
    block::detail::quietly(
        [&] { protocol_line(txt(kTxtOptiBegin) + i_field(set, 6) + i_field(h.free_bytes, 10) + i_field(h.end, 10)); });
    if (h.direct_handle > 0 || h.end == 0) return;
    if (static_cast<int64_t>(h.free_bytes) * 100 / h.end < 10 || h.free_bytes < 4096) return;
    block::detail::quietly([&] { protocol_line(txt(kTxtOptiCompact)); });

    int16_t k = buffer_blocks();
    velk::addr32_t buffer = 0;
    for (; k > 0; --k) {
        const int16_t size = static_cast<int16_t>(k * kBlockSize);
        if (HEAP_ALLO(size, buffer) == 0) break;
    }
    if (k <= 0) return;
    const int32_t size = k * kBlockSize;
    block::detail::quietly(
        [&] { protocol_line(txt(kTxtOptiBuffer) + " " + detail::fmt_hex(buffer, 8) + i_field(size, 8)); });
    auto* buf = velk::from_addr<uint8_t>(buffer);

    const int64_t base = h.data_offset;
    int32_t read = 0, write = 0;
    bool complete = true;
    while (read < h.end) {
        RecordHeader r{};
        if (!read_record_header(read, r)) {
            complete = false;
            break;
        }
        if (r.number == 0) {
            if (r.word0 == 0 || r.word0 % 8 != 0 || r.word0 > static_cast<uint32_t>(h.end - read)) {
                complete = false;
                break;
            }
            read += static_cast<int32_t>(r.word0);
            continue;
        }
        if (r.length == 0 || space_of(r.length) > h.end - read) {
            complete = false;
            break;
        }
        const int32_t space = space_of(r.length);
        MdbTableEntry e{};
        // Only records that the table points to are kept: others are leftovers.
        if (read_entry(r.number, e) == 0 && e.position == read) {
            if (write != read) {
                if (!move_down(set, base + read, base + write, space, buf, size)) {
                    complete = false;
                    break;
                }
                e.position = write;
                // The entry still points at the record's old place, which
                // no later move may overwrite: the walk stops here.
                if (write_entry(r.number, e) != 0) {
                    complete = false;
                    break;
                }
            }
            write += space;
        }
        read += space;
    }
    clear_pairs(h);
    st.pairs_none = true;
    if (complete) {
        h.end = write;
    } else {
        // Marks the end of the moved records; never over the place where the walk stopped.
        const uint8_t zeros[8] = {};
        // Best effort: what lies behind is leftovers, which no entry points at.
        if (write < read) (void)set_write(set, base + write, zeros, 8);
        block::detail::quietly([&] { protocol_line(txt(kTxtOptiAbort) + i_field(read, 10)); });
    }
    h.free_bytes = 0;
    h.count = count_records();
    st.changed = true;
    const int32_t first_unused =
        static_cast<int32_t>((static_cast<int64_t>(h.end) + h.data_offset - 1) / kBlockSize + 2);
    for (int16_t b = block_count(set); b >= first_unused && b > 0; --b) {
        block::detail::quietly([&] { protocol_line(txt(kTxtOptiDelete) + i_field(b, 6)); });
        BLKLOE(set, b);
    }
    HEAP_FREE(buffer);
    protocol_line(txt(kTxtOptiEnd) + i_field(h.end, 10));
}

bool is_record_file(int16_t set, int16_t& status) {
    for (int16_t bit = 8; bit <= 11; ++bit) {
        const int16_t block = 0;
        const int16_t r = BLKFLAG(set, block, bit);
        if (r < 0) {
            status = r;
            return false;
        }
        if (r != (bit == 8 ? 1 : 0)) {
            status = kErrOpen;
            return false;
        }
    }
    return true;
}

int16_t close_set(int16_t mode, int16_t set) { return BLKDZU(mode, set); }

// Number of open sets, to tell a set opened now from one already open.
// Every record of the current file's table lies inside its data end.
bool records_within_end() {
    const Header& h = state().h;
    const int32_t last = highest_number();
    for (int32_t n = h.reserved > 0 ? -h.reserved : 1; n <= last; ++n) {
        if (n == 0) continue;
        MdbTableEntry e{};
        if (read_entry(n, e) < 0) return false;
        if (e.length == 0 || e.position < 0) continue;
        if (static_cast<int64_t>(e.position) + space_of(e.length) > h.end) return false;
    }
    return true;
}

int16_t open_sets() {
    const int16_t key = 4, none = 0;
    return BLKINFO(key, none);
}

std::string name_field(const char* name, int32_t len) { return velk::field_string(name, len); }

// Opens a file for reading through the file routines (project notation).
int16_t open_file(const std::string& name) {
    std::string buf = name;
    buf.push_back('\0');
    const int16_t mode = 64;
    return C_OPEN(buf.data(), static_cast<int32_t>(buf.size()), mode);
}

bool read_file_header(int16_t handle, Header& h) {
    uint8_t b[kHeaderSize] = {};
    const int32_t zero = 0;
    const int16_t n = kHeaderSize;
    const velk::addr32_t a = velk::to_addr(b);
    if (FILESYS_DLES(handle, zero, a, n) != kHeaderSize) return false;
    decode_header(b, h);
    return header_sane(h);
}

void header_wrong(const std::string& name) {
    std::string field = name.substr(0, 12);
    field.resize(12, ' ');
    protocol_line(txt(kTxtAufHeader) + " " + field);
}

}  // namespace
}  // namespace block::mdb

using namespace block::mdb;

// --- exported routines ------------------------------------------------------------------

int16_t MDB_HEAD(const int16_t& set) { return make_current(set); }

int16_t MDB_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& options,
                const int16_t& max_length, const int16_t& reserved) {
    return block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        const int16_t open_mode = static_cast<int16_t>(mode & 0xFF);
        if (open_mode > 1 || reserved < 0 || reserved > 32000) return kErrMode;
        make_current(0);
        const int16_t word = static_cast<int16_t>(384 + open_mode);
        const int16_t before = open_sets();
        const int16_t set = BLKDAUF(word, name, name_len);
        if (set < 0) return set;
        State& st = state();
        if (open_sets() == before) {
            // A set of that name was open: it starts empty and takes the new
            // file's mode, so a scratch file never overwrites the file read
            // before and a file to be written is written; direct access ends.
            const int16_t one = 1;
            int32_t zero = 0;
            BLK_DENDE(one, set, zero);
            if (block::detail::BlockSet* s = block::detail::open_set(set)) {
                s->mode = static_cast<uint16_t>(word);
                s->image_complete = open_mode == 1;
                s->unreadable = false;
            }
            const auto direct = st.direct.find(set);
            if (direct != st.direct.end()) {
                (void)C_CLOSE(direct->second);  // opened for direct reading: nothing to lose
                st.direct.erase(direct);
            }
        }
        Header h{};
        h.magic = kMagic;
        h.version = kVersion;
        h.entry_size = (options & 1) ? 16 : 8;
        h.options = static_cast<uint16_t>(kOptWrite | ((options & 1) ? kOptBoxEntries : 0));
        h.data_offset = 0;
        h.table_start = static_cast<int16_t>(reserved + (kHeaderSize - 1) / h.entry_size + 1);
        h.free_hint = 1;
        h.max_length = max_length > 0 ? max_length : kDefaultMax;
        h.reserved = reserved;
        clear_pairs(h);
        st.h = h;
        st.pairs_none = true;
        st.current = set;
        st.changed = true;
        // The header goes into the set now, so the set is a record file from the start.
        uint8_t b[kHeaderSize];
        encode_header(h, b);
        if (const int32_t rc = set_write(set, 0, b, kHeaderSize); rc != kHeaderSize) {
            // Not a record file: a set opened for it goes again.
            st.current = 0;
            st.changed = false;
            if (open_sets() != before) (void)close_set(2, set);  // the header's failure is the answer
            return static_cast<int16_t>(rc < 0 ? rc : -1);
        }
        return set;
    });
}

int16_t MDB_AUF(const int16_t& mode, const char* name, int32_t name_len) {
    return block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        const int16_t m = static_cast<int16_t>(mode & 0xFF);
        if (m < 1 || m > 3) return kErrMode;
        const std::string file = name_field(name, name_len);
        State& st = state();
        int16_t set = 0;
        if (m != 3) {
            make_current(0);
            const int16_t before = open_sets();
            const int16_t word = 386;
            set = BLKDAUF(word, name, name_len);
            if (set < 0) return set;
            // A data area reaching past the file's end, or records reaching past
            // the data end (where new records would be put over them), cannot
            // take writes.
            const bool damaged = make_current(set) < 0 ||
                                 (m == 1 && (static_cast<int64_t>(st.h.data_offset) + st.h.end > set_length(set) ||
                                             !records_within_end()));
            if (damaged) {
                make_current(0);
                if (open_sets() != before) close_set(2, set);
                block::detail::quietly([&] { header_wrong(file); });
                return kErrOpen;
            }
        } else {
            make_current(0);
            const int16_t handle = open_file(file);
            if (handle <= 0) return handle;
            Header h{};
            if (!read_file_header(handle, h)) {
                header_wrong(file);
                (void)C_CLOSE(handle);  // opened for reading: nothing to lose
                return kErrOpen;
            }
            const int16_t before = open_sets();
            const int16_t word = 384;
            set = BLKDAUF(word, name, name_len);
            if (set > 0 && open_sets() == before) set = BLKDAUF(word, " ", 1);  // the name is open already
            if (set < 0) {
                (void)C_CLOSE(handle);  // opened for reading: nothing to lose
                return set;
            }
            const int32_t zero = 0;
            const int32_t amount = std::max(h.data_offset, kHeaderSize);
            const int16_t rc = BLK_DLADE(handle, zero, set, zero, amount);
            if (rc < 0 || make_current(set) < 0) {
                (void)C_CLOSE(handle);  // opened for reading: nothing to lose
                close_set(2, set);
                return rc < 0 ? rc : kErrOpen;
            }
            const bool kept = block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
                                  st.direct[set] = handle;
                                  return 0;
                              }) == 0;
            if (!kept) {
                make_current(0);
                (void)C_CLOSE(handle);  // opened for reading: nothing to lose
                close_set(2, set);
                return block::detail::kErrNoPage;
            }
            st.h.direct_handle = handle;
        }
        const uint16_t state_bits = m == 1 ? kOptWrite : (m == 3 ? kOptDirect : 0);
        st.h.options = static_cast<uint16_t>((st.h.options & 0xFF00) | state_bits);
        st.changed = true;
        return set;
    });
}

int16_t MDB_ZU(const int16_t& mode, const int16_t& set) {
    return block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        if (set <= 0) return kErrMode;
        int16_t status = 0;
        if (!is_record_file(set, status)) {
            protocol_line(txt(kTxtZuError) + i_field(status, 8));
            return kErrOpen;
        }
        const int16_t rc = make_current(set);
        if (rc < 0) return rc;
        State& st = state();
        if (st.h.direct_handle > 0) {
            if (mode > 3) return kErrMode;
            if (mode == 1) return 0;
            const int16_t handle = st.h.direct_handle;
            (void)C_CLOSE(handle);  // opened for reading: nothing to lose
            st.direct.erase(set);
            st.changed = false;
            st.current = 0;
            close_set(2, set);
            return 0;
        }
        const bool writable = (st.h.options & kOptWrite) != 0;
        int16_t block_mode = 0;
        switch (mode) {
            case 0:
            case 3:
                // A file opened read-only is closed as it was read.
                if (writable) compact(set);
                block_mode = writable ? 3 : 2;
                break;
            case 1:
                if (!writable) return 0;
                compact(set);
                block_mode = 1;
                break;
            case 2: block_mode = 2; break;
            case 6:
                st.h.options = static_cast<uint16_t>(st.h.options & 0xFF00);
                st.changed = true;
                compact(set);
                block_mode = 1;
                break;
            case 8:
                st.h.options = static_cast<uint16_t>((st.h.options & 0xFF00) | kOptWrite);
                st.changed = true;
                return 0;
            default: return kErrMode;
        }
        const int32_t free_bytes = st.h.free_bytes;
        release_current();
        const int16_t closed = close_set(block_mode, set);
        if (closed != 0) {
            block::detail::quietly([&] { protocol_line(txt(kTxtZuError) + i_field(closed, 8)); });
            return closed;
        }
        block::detail::quietly([&] { protocol_line(txt(kTxtZuFree) + i_field(set, 6) + i_field(free_bytes, 10)); });
        return 0;
    });
}

namespace {

// The store check (tests): a record is keyed by its set's file and number.
// A read by number that memory refused failed; one that went through (or
// found no record) is a read; a write or deletion that went through is a write.
enum class Noted { kRead, kWritten };
void note_record(int16_t set, int32_t record, int16_t rc, Noted what) {
    if (!plat::store_check_on()) return;
    constexpr const char* kStoreName = "record file";
    const block::detail::BlockSet* s = block::detail::open_set(set);
    if (s == nullptr) return;
    block::detail::quietly([&] {
        if (what == Noted::kWritten) {
            if (rc == 0) plat::store_written(kStoreName, s->name, record);
        } else if (rc == block::detail::kErrNoPage) {
            plat::store_read_failed(kStoreName, s->name, record);
        } else if (rc == 0 || rc == kErrNoRecord) {
            plat::store_read_ok(kStoreName, s->name, record);
        }
    });
}

}  // namespace

static int16_t les(int16_t& mode, const int16_t& set, int32_t& record, const velk::addr32_t& data,
                   const int16_t& max_length, int16_t& length, int16_t& flags);
static int16_t loe(const int16_t& mode, const int16_t& set, const int32_t& record);

int16_t MDB_LES(int16_t& mode, const int16_t& set, int32_t& record, const velk::addr32_t& data,
                const int16_t& max_length, int16_t& length, int16_t& flags) {
    const int16_t by_number = mode & 15;
    const int32_t asked = record;
    const int16_t rc = les(mode, set, record, data, max_length, length, flags);
    if (by_number == 0 || by_number == 4) note_record(set, asked, rc, Noted::kRead);
    return rc;
}

static int16_t les(int16_t& mode, const int16_t& set, int32_t& record, const velk::addr32_t& data,
                   const int16_t& max_length, int16_t& length, int16_t& flags) {
    return block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        const int16_t rc = make_current(set);
        if (rc < 0) return rc;
        State& st = state();
        Header& h = st.h;
        int sub = mode & 15;
        if (sub == 1) {
            mode = static_cast<int16_t>((mode & ~15) | 2);
            h.current = 0;
            st.changed = true;
            sub = 2;
        }
        // A plain walk of a file held in block memory: one lookup of the set,
        // the entry and the record taken from their pages. Anything else, and
        // every fault, goes the checked way below.
        if (sub == 2 && (mode & (16 | 32 | 64)) == 0 && h.direct_handle <= 0 && data != 0) {
            int16_t status = 0;
            const block::detail::BlockSet* s = block::detail::open_set(st.current);
            if (s != nullptr && walk_in_pages(*s, record, data, max_length, length, flags, status)) return status;
        }
        const bool use_filter = (mode & 16) != 0;
        const bool use_window = (mode & 32) != 0 && h.entry_size == 16;
        MdbTableEntry e{};
        int32_t n = record;
        switch (sub) {
            case 0:
            case 4: {
                const int16_t r = read_entry(n, e);
                if (r < 0) return r;
                if (e.length == 0) return kErrNoRecord;
                if (sub == 0 && n > 0) {
                    h.current = n;
                    st.changed = true;
                }
                break;
            }
            case 2:
            case 3: {
                const int32_t step = sub == 2 ? 1 : -1;
                n = h.current;
                for (;;) {
                    n += step;
                    const int16_t r = entry_of(n, e);
                    if (r < 0) return r;
                    if (e.length == 0) continue;
                    if (use_filter && !passes_filter(e)) continue;
                    if (use_window && !passes_window(e)) continue;
                    break;
                }
                h.current = n;
                st.changed = true;
                record = n;
                break;
            }
            default: return kErrMode;
        }
        length = static_cast<int16_t>(e.length);
        flags = static_cast<int16_t>(e.flags);
        // The entry only: the record is not read, but the entry must describe a
        // record the file can hold, so a damaged one never hands out a length or
        // place no record can have.
        if (mode & 64) return entry_usable(e) ? int16_t{0} : kErrRecordHeader;
        return read_record(n, e, data, max_length);
    });
}

namespace {

// Every write but the common one of append_in_pages, with all its checks.
[[gnu::noinline]] int16_t write_checked(const int16_t& mode, const int16_t& set, int32_t& record,
                                        const velk::addr32_t& data, const int16_t& length, const int16_t& flags,
                                        const double* box) {
    if (length < 1 || data == 0) {
        protocol_line(txt(kTxtShrmParam) + i_field(set, 6) + i_field(record, 10) + i_field(length, 8) + " " +
                      block::detail::fmt_hex(data, 8));
        return kErrTooLong;
    }
    int16_t rc = make_current(set);
    if (rc < 0) return rc;
    State& st = state();
    Header& h = st.h;
    if (!(h.options & kOptWrite)) {
        if (!(mode & 8)) return kErrReadOnly;
        const int16_t to_write = 8;
        rc = MDB_ZU(to_write, set);
        if (rc < 0) return rc;
    }
    if (length > kMaxRecord) return kErrMode;

    // Bookkeeping to restore when the data cannot be written.
    const int32_t saved_end = h.end, saved_free = h.free_bytes;
    const bool saved_none = st.pairs_none;
    FreePair saved_pairs[kPairs];
    if (!saved_none) std::copy(std::begin(h.pairs), std::end(h.pairs), std::begin(saved_pairs));
    int32_t n = record;
    MdbTableEntry e{};
    bool exists = false;
    int32_t slot_at = -1;
    uint8_t* slot = nullptr;
    if (n == 0) {
        rc = next_free(n);
        if (rc < 0) {
            protocol_line(txt(kTxtShrmTlsu) + i_field(rc, 8));
            return rc;
        }
        e = unused_entry();
    } else {
        if (n > highest_number()) {
            rc = grow_table(n);
            if (rc < 0) {
                protocol_line(txt(kTxtShrmTblk) + i_field(rc, 8));
                return rc;
            }
        }
        // The slot's page is kept for the entry's write below: nothing in
        // between moves a page, only the block table may grow behind it.
        slot_at = slot_position(n);
        slot = slot_at >= 0 ? slot_bytes(slot_at, h.entry_size) : nullptr;
        if (slot != nullptr) {
            decode_entry(slot, h.entry_size, e);
        } else {
            rc = read_entry(n, e);
            if (rc < 0) return rc;
        }
        exists = e.length != 0 || e.position != -1;
        if (exists && (e.length == 0 || e.position < 0)) return kErrNoRecord;
    }

    const int32_t space = space_of(length);
    int32_t position = 0;
    int from_pair = -1;
    FreePair taken{0, -1};
    bool moved = false;
    if (exists && space_of(e.length) == space) {
        position = e.position;
    } else {
        find_space(space, position, from_pair);
        if (from_pair >= 0) taken = saved_pairs[from_pair];
        moved = exists;
    }

    // Data first: record header and data in one write, padded to the whole
    // space so that the set always covers the data area. A record inside
    // one block is put into its page in place.
    const auto* in = velk::from_addr<const uint8_t>(data);
    const int64_t at = static_cast<int64_t>(h.data_offset) + position;
    auto fill_record = [&](uint8_t* rec) {
        // The padding (under 8 bytes) lies in the last word: zeroed first.
        std::memset(rec + space - 8, 0, 8);
        std::memcpy(rec + 8, in, static_cast<size_t>(length));
        velk::put_le16(rec, static_cast<uint16_t>(length));
        velk::put_le16(rec + 2, sum_words(rec + 8, length / 2));
        velk::put_le32(rec + 4, static_cast<uint32_t>(n));
    };
    int32_t wrote = space;
    if (uint8_t* page = writable(st.current, at, space)) {
        fill_record(page);
    } else {
        std::vector<uint8_t> rec(static_cast<size_t>(space));
        fill_record(rec.data());
        wrote = set_write(st.current, at, rec.data(), space);
    }

    MdbTableEntry ne = e;
    ne.flags = static_cast<uint16_t>(flags);
    ne.length = static_cast<uint16_t>(length);
    ne.position = position;
    if (h.entry_size == 16 && (!exists || !(mode & 4))) {
        static const double kNoBox[4] = {0, 0, 0, 0};
        box_of(box != nullptr ? box : kNoBox, ne.box);
    }
    int16_t entry_rc = 0;
    if (wrote == space && slot != nullptr) {
        slot_written(slot_at);
        encode_entry(ne, h.entry_size, slot);
    } else if (wrote == space) {
        entry_rc = write_entry(n, ne);
    }
    if (wrote != space || entry_rc < 0) {
        // Undo the space bookkeeping; a taken free space gets its header back.
        h.end = saved_end;
        h.free_bytes = saved_free;
        if (saved_none)
            clear_pairs(h);
        else
            std::copy(std::begin(saved_pairs), std::end(saved_pairs), std::begin(h.pairs));
        st.pairs_none = saved_none;
        if (from_pair >= 0) write_free_header(taken.position, taken.length);
        st.changed = true;
        return entry_rc < 0 ? entry_rc : static_cast<int16_t>(wrote < 0 ? wrote : kErrRecordHeader);
    }
    if (moved) free_space(e.position, space_of(e.length));
    if (!exists && n > 0) h.count = h.count < 0 ? 0 : (h.count < INT32_MAX ? h.count + 1 : INT32_MAX);
    st.changed = true;
    record = n;
    return 0;
}

}  // namespace

int16_t MDB_SHRM(const int16_t& mode, const int16_t& set, int32_t& record, const velk::addr32_t& data,
                 const int16_t& length, const int16_t& flags, const double* box) {
    const int16_t rc = block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        if (length >= 1 && length <= kMaxRecord && data != 0 && record != 0 &&
            append_in_pages(set, record, data, length, flags, box))
            return 0;
        return write_checked(mode, set, record, data, length, flags, box);
    });
    note_record(set, record, rc, Noted::kWritten);
    return rc;
}

int16_t MDB_SHR(const int16_t& mode, const int16_t& set, int32_t& record, const velk::addr32_t& data,
                const int16_t& length, const int16_t& flags) {
    const int16_t keep_box = static_cast<int16_t>(mode | 4);
    const double zero[4] = {0, 0, 0, 0};
    return MDB_SHRM(keep_box, set, record, data, length, flags, zero);
}

int16_t MDB_LOE(const int16_t& mode, const int16_t& set, const int32_t& record) {
    const int16_t rc = loe(mode, set, record);
    if (mode == 0) note_record(set, record, rc, Noted::kWritten);
    return rc;
}

static int16_t loe(const int16_t& mode, const int16_t& set, const int32_t& record) {
    return block::detail::within_memory(block::detail::kErrNoPage, [&]() -> int16_t {
        const int16_t rc = make_current(set);
        if (rc < 0) return rc;
        if (!(state().h.options & kOptWrite)) return kErrReadOnly;
        if (mode == 0) {
            MdbTableEntry e{};
            const int16_t r = read_entry(record, e);
            if (r < 0) return r;
            return delete_record(record, e);
        }
        if (mode != 7 && mode != 23) return 0;
        for (int32_t n = 1; n <= highest_number(); ++n) {
            MdbTableEntry e{};
            if (read_entry(n, e) < 0) break;
            if (e.length == 0 || e.position < 0) continue;
            if (mode == 23 && !passes_filter(e)) continue;
            const int16_t r = delete_record(n, e);
            if (r < 0) return r;
        }
        return 0;
    });
}

int16_t MDB_FLAG(int16_t& mode, const int16_t& set, int32_t& record, const int16_t& value) {
    const int16_t rc = make_current(set);
    if (rc < 0) return rc;
    State& st = state();
    const int op = (mode >> 8) & 0xFF;
    const auto apply = [&](int32_t n, MdbTableEntry& e) -> int16_t {
        const uint16_t v = static_cast<uint16_t>(value);
        switch (op) {
            case 1: e.flags = v; break;
            case 2: e.flags = static_cast<uint16_t>(e.flags | v); break;
            case 3: e.flags = static_cast<uint16_t>(e.flags ^ v); break;
            case 4: e.flags = static_cast<uint16_t>(e.flags & v); break;
            default: return static_cast<int16_t>(e.flags);
        }
        const int16_t w = write_entry(n, e);
        return w < 0 ? w : static_cast<int16_t>(e.flags);
    };
    int sub = mode & 15;
    if (sub == 1) {
        mode = static_cast<int16_t>((mode & ~15) | 2);
        st.h.current = 0;
        st.changed = true;
        sub = 2;
    }
    const bool use_filter = (mode & 16) != 0;
    MdbTableEntry e{};
    switch (sub) {
        case 0: {
            const int16_t r = read_entry(record, e);
            if (r < 0) return r;
            if (e.length == 0) return kErrNoRecord;
            return apply(record, e);
        }
        case 2: {
            int32_t n = st.h.current;
            for (;;) {
                ++n;
                const int16_t r = read_entry(n, e);
                if (r < 0) return r;
                if (e.length == 0 || (use_filter && !passes_filter(e))) continue;
                break;
            }
            st.h.current = n;
            st.changed = true;
            record = n;
            return apply(n, e);
        }
        case 7:
            for (int32_t n = 1; n <= highest_number(); ++n) {
                if (read_entry(n, e) < 0) break;
                if (e.length == 0 || (use_filter && !passes_filter(e))) continue;
                apply(n, e);
            }
            return 0;
        default: return kErrMode;
    }
}

int16_t MDMARK(const int16_t& mode, const int16_t& set, const int32_t& record, int16_t& value) {
    if (mode < 1 || mode > 3) return kErrMode;
    const int16_t rc = make_current(set);
    if (rc < 0) return rc;
    MdbTableEntry e{};
    const int16_t r = read_entry(record, e);
    if (r < 0) return r;
    if (e.length == 0) return kErrNoRecord;
    if (mode == 1) {
        value = static_cast<int16_t>(e.flags);
        return 0;
    }
    e.flags = mode == 2 ? static_cast<uint16_t>(value) : static_cast<uint16_t>(e.flags ^ 1);
    const int16_t w = write_entry(record, e);
    if (w < 0) return w;
    if (mode == 3) value = static_cast<int16_t>(e.flags);
    return 0;
}

int32_t MDB_INFO(const int16_t& key, const int16_t& set) {
    if (make_current(set) < 0 || set <= 0) return kErrInfo;
    State& st = state();
    Header& h = st.h;
    switch (key) {
        case 1:
            if (h.count == 0) {
                h.count = count_records();
                st.changed = true;
            }
            return h.count;
        case 4: return h.user_word;
        case 6: {
            int32_t n = 0;
            const int16_t rc = next_free(n);
            return rc < 0 ? rc : n;
        }
        case kInfoDataOffset: return h.data_offset;
        case kInfoEnd: return h.end;
        case kInfoDirect: return h.direct_handle;
        default: return kErrInfo;
    }
}

int16_t MDB_ATTR(const int16_t& key, const int16_t& set, const int16_t& value) {
    if (key != 1) return kErrMode;
    const int16_t rc = make_current(set);
    if (rc < 0) return rc;
    if (value > 0) {
        state().h.max_length = value;
        state().changed = true;
    }
    return 0;
}

int16_t MDHSET(const int16_t& key, const int16_t& set, const int16_t& value) {
    if (key != 4) return -219;
    const int16_t rc = make_current(set);
    if (rc < 0) return rc;
    state().h.user_word = value;
    state().changed = true;
    return 0;
}

int16_t MDB_MASK(const int16_t& mask, const int16_t& value) {
    state().filter_mask = static_cast<uint16_t>(mask);
    state().filter_value = static_cast<uint16_t>(value);
    return 0;
}

int16_t MDB_MIMA(const double& x1, const double& y1, const double& x2, const double& y2) {
    const double v[4] = {x1, y1, x2, y2};
    box_of(v, state().window);
    return 0;
}

int16_t MDB_MMLES(const int16_t&, const int16_t& set, const int32_t& record, double* box) {
    const int16_t rc = make_current(set);
    if (rc < 0) return rc;
    if (state().h.entry_size != 16) return kErrMode;
    MdbTableEntry e{};
    const int16_t r = read_entry(record, e);
    if (r < 0) return r;
    if (e.length == 0) return kErrNoRecord;
    for (int i = 0; i < 4; ++i) box[i] = e.box[i] * 305.0;
    return 0;
}

int32_t MDB_HINFO(const int16_t& key, const char* name, int32_t name_len) {
    if (key != 1) return kErrMode;
    const std::string file = name_field(name, name_len);
    const int16_t handle = open_file(file);
    if (handle <= 0) return kErrMode;
    Header h{};
    const bool ok = read_file_header(handle, h);
    (void)C_CLOSE(handle);  // opened for reading: nothing to lose
    if (!ok) return kErrMode;
    if (h.count != 0) return h.count;
    make_current(0);
    const int16_t before = open_sets();
    const int16_t word = 386;
    const int16_t set = BLKDAUF(word, name, name_len);
    if (set < 0) return kErrMode;
    const bool opened_here = open_sets() != before;
    int32_t count = kErrMode;
    if (make_current(set) == 0) {
        count = count_records();
        if (!opened_here) {
            state().h.count = count;
            state().changed = true;
        }
    }
    if (opened_here) {
        state().changed = false;
        state().current = 0;
        close_set(2, set);
    }
    return count;
}

int16_t MDB_TLES(const int32_t& record, MdbTableEntry& entry) {
    if (state().current <= 0) return kErrNoRecord;
    return read_entry(record, entry);
}

int16_t MDB_DRUND(const int16_t& length) { return static_cast<int16_t>(space_of(length)); }

int32_t MDPSUM(const velk::addr32_t& data, const int16_t& words) {
    if (data == 0 || words <= 0) return 0;
    return checksum(velk::from_addr<const uint8_t>(data), words);
}

int16_t MDBSCK() { return 0; }

namespace block {
void mdb_reset() { block::mdb::state() = block::mdb::State{}; }

int32_t mdb_read_run(int16_t& mode, int16_t set, int32_t& record, int16_t max_length, uint8_t* buffer, uint32_t bytes,
                     MdbRunRecord* records, int32_t count, bool& end) {
    using namespace block::mdb;
    end = false;
    const uint32_t room = static_cast<uint32_t>(max_length) + kMdbRunTail;
    if (max_length < 1 || bytes < room) return 0;
    uint32_t used = 0;
    int32_t got = 0;
    const auto fits = [&] { return got < count && used <= bytes - room; };
    const auto keep = [&](int32_t n, int16_t status, int16_t length, int16_t flags) {
        const uint32_t kept =
            status == 0 && length > 0 && length <= max_length ? static_cast<uint32_t>(length) : uint32_t{0};
        std::memset(buffer + used + kept, 0, kMdbRunTail);
        records[got++] = MdbRunRecord{n, status, length, flags, used};
        used += (kept + kMdbRunTail + 7) / 8 * 8;
    };
    while (fits()) {
        // A plain walk of a file held in block memory: the set looked up
        // once, entries and records taken from their pages while they lie
        // in one, with MDB_LES's effect on the walk.
        State& st = state();
        Header& h = st.h;
        const detail::BlockSet* s = nullptr;
        if ((mode & 0x7F) == 2 && set == st.current && set > 0 && h.direct_handle <= 0) s = detail::open_set(set);
        if (s != nullptr) {
            const uint32_t size = h.entry_size, shift = size == 16 ? 4 : 3;
            const int32_t top = highest_number(), first = h.table_start;
            const uint32_t data_offset = static_cast<uint32_t>(h.data_offset), length_of_set = s->length;
            const detail::Entry* blocks = s->blocks.data();
            const auto block_count = static_cast<uint32_t>(s->blocks.size());
            // Bytes [pos, pos + n) inside the set's length and one page.
            const auto page = [&](uint32_t pos, uint32_t n) -> const uint8_t* {
                if (pos > length_of_set || n > length_of_set - pos || pos % kBlockSize + n > kBlockSize ||
                    pos / kBlockSize >= block_count)
                    return nullptr;
                const uint32_t address = blocks[pos / kBlockSize].address;
                return address == 0 ? nullptr : velk::from_addr<const uint8_t>(address + pos % kBlockSize);
            };
            bool checked = false;
            int32_t n = h.current;
            // The slot of n and how many follow it in its page.
            const uint8_t* slot = nullptr;
            uint32_t left = 0;
            while (!checked && fits() && n >= 0 && n < top) {
                MdbTableEntry e{};
                do {
                    ++n;
                    if (left > 0) {
                        slot += size;
                        --left;
                    } else {
                        const uint32_t pos = static_cast<uint32_t>(first + n) << shift;
                        slot = page(pos, size);
                        if (slot == nullptr) break;
                        left = std::min(kBlockSize - pos % kBlockSize, length_of_set - pos) / size - 1;
                    }
                    decode_entry(slot, static_cast<int32_t>(size), e);
                } while (e.length == 0 && n < top);
                if (slot == nullptr || e.length == 0) break;
                h.current = n;
                st.changed = true;
                record = n;
                uint8_t* out = buffer + used;
                const uint8_t* p = e.length <= max_length && e.position >= 0
                                       ? page(data_offset + static_cast<uint32_t>(e.position), 8u + e.length)
                                       : nullptr;
                int16_t status = 0;
                if (p == nullptr || velk::get_le16(p) != e.length || velk::get_i32(p + 4) != n ||
                    copy_sum(out, p + 8, e.length) != velk::get_le16(p + 2)) {
                    // The checked way, which reports; the pages are looked up anew after it.
                    status = read_record(n, e, velk::to_addr(out), max_length);
                    checked = true;
                }
                keep(n, status, static_cast<int16_t>(e.length), static_cast<int16_t>(e.flags));
            }
            if (checked) continue;
        }
        if (!fits()) break;
        int16_t length = 0, flags = 0;
        const int16_t status = MDB_LES(mode, set, record, velk::to_addr(buffer + used), max_length, length, flags);
        if (status == kErrNoRecord) {
            end = true;
            break;
        }
        keep(record, status, length, flags);
    }
    return got;
}
}  // namespace block
