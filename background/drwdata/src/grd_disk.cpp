// The disk object of a graphic data file ("_GRD_", GRD_DISK_PROC): the open
// file, its header image, the directory block in hand, the reading window
// and the filters. Invariants kept by every operation:
//  - A directory block becomes the block in hand only after its first number
//    is the one its place in the chain demands and it lies inside the file.
//    Every step along the chain moves the first number by 1000 towards the
//    wanted element, so a damaged chain ends in a status, never in a loop.
//  - An element or directory entry is used only when its data lie inside
//    the file; reads never go past the file's end.
//  - A file opens only when its element count lies inside its directory,
//    so a writer never chains more than the one block its element needs.
//  - An element's data are written before its directory entry and the
//    header's count; a failed write leaves both as they were.
//  - Only a session that changed the file writes its header back: reading
//    (also selecting sections) leaves every byte as it was.
//  - A reopened file's stored section table stays where it is: new elements
//    go behind it, so the header on disk points at an intact table until
//    the closing writes the new one.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "block/heap.h"
#include "block/stb.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "platform/files.h"
#include "velk/le.h"

namespace drwdata {
namespace {

constexpr int16_t kDiskFull = -plat::kErrDiskFull;
constexpr int32_t kNextLink = 20020;

// The part of the record that push and pop save and restore as one piece.
struct DiskSaved {
    velk::addr32_t link;  // the state saved before this one
    GrdHeader header;
    int16_t window[4];  // lower column, lower row, upper column, upper row
    int16_t type_filter;
    int16_t mask_value;
    int16_t mask_bits;
    int16_t section;    // current section id
    int32_t block_pos;  // 0: no block in hand
    uint8_t block[kGrdBlockSize];
    int32_t block_changed;
    int32_t current;  // current element number
    uint8_t entry[kGrdEntrySize];
    uint32_t writes;  // the record's write count when it was saved
};

// A pop whose block write failed restores the fields before `block_pos`
// and those after `block_changed`, and keeps the block in hand.
static_assert(offsetof(DiskSaved, block_pos) < offsetof(DiskSaved, block) &&
                  offsetof(DiskSaved, block) < offsetof(DiskSaved, block_changed) &&
                  offsetof(DiskSaved, block_changed) < offsetof(DiskSaved, current),
              "the block in hand lies between the restored parts");

struct DiskRecord {
    PozHeader poz;
    char name[12];  // "_GRD_"
    char file[kGrdFileName];
    int16_t code;
    int16_t keep;    // 0: the file is deleted when the object is
    int16_t handle;  // 0: closed
    int32_t position;
    int16_t depth;
    int64_t file_size;
    uint32_t writes;  // elements written or rewritten since the open
    bool dirty;       // the header must be written back
    DiskSaved s;
};
static_assert(offsetof(DiskRecord, name) == sizeof(PozHeader), "object name follows the header");
static_assert(sizeof(DiskRecord) < 32767, "a registry record is at most 32767 bytes");

// Directory entry fields.
namespace entry {
constexpr int kPos = 0, kLowCol = 4, kLowRow = 6, kHighCol = 8, kHighRow = 10, kType = 12, kSection = 14, kFlags = 16,
              kLength = 18;
}

int32_t first_of(const uint8_t* b) { return velk::get_i32(b + 4); }
int32_t prev_of(const uint8_t* b) { return velk::get_i32(b); }
int32_t next_of(const uint8_t* b) { return velk::get_i32(b + kNextLink); }
uint8_t* entry_of(uint8_t* b, int32_t number) { return b + kGrdEntrySize * (number - first_of(b) + 1); }

int32_t free_position(const GrdHeader& h) { return h.next_free < kGrdHeaderSize ? kGrdHeaderSize : h.next_free; }

int32_t read_at(DiskRecord& r, int64_t pos, void* buffer, int32_t n) {
    const int64_t got = plat::file_read_at(r.handle, pos, buffer, static_cast<uint32_t>(n));
    if (got < 0) return static_cast<int32_t>(got);
    r.position = static_cast<int32_t>(pos + got);
    return static_cast<int32_t>(got);
}

int16_t write_at(DiskRecord& r, int64_t pos, const void* data, int32_t n) {
    if (pos + n > INT32_MAX) return kDiskFull;
    const int64_t put = plat::file_write_at(r.handle, pos, data, static_cast<uint32_t>(n));
    if (put < 0) return static_cast<int16_t>(put);
    if (put != n) return kDiskFull;
    r.position = static_cast<int32_t>(pos + n);
    r.file_size = std::max(r.file_size, pos + n);
    return 0;
}

int16_t flush_block(DiskRecord& r) {
    if (r.s.block_changed == 0 || r.s.block_pos == 0) return 0;
    if (const int16_t st = write_at(r, r.s.block_pos, r.s.block, kGrdBlockSize); st < 0) return st;
    r.s.block_changed = 0;
    return 0;
}

// Makes the block at `pos`, whose first number must be `first`, the block in
// hand. A block that fails its checks leaves no block in hand.
int16_t load_block(DiskRecord& r, int32_t pos, int64_t first) {
    if (pos == r.s.block_pos && pos != 0) return first_of(r.s.block) == first ? 0 : kGrdNoElement;
    if (pos < kGrdFirstBlock || int64_t{pos} + kGrdBlockSize > r.file_size) return kGrdNoElement;
    if (const int16_t st = flush_block(r); st < 0) return st;
    r.s.block_pos = 0;
    r.s.block_changed = 0;
    const int32_t got = read_at(r, pos, r.s.block, kGrdBlockSize);
    if (got < 0) return static_cast<int16_t>(got);
    if (got != kGrdBlockSize || first_of(r.s.block) != first) return kGrdNoElement;
    r.s.block_pos = pos;
    return 0;
}

void mark_grid(DiskRecord& r, double x, double y) {
    GrdHeader& h = r.s.header;
    if (h.grid != 0) return;
    h.grid = 1;
    h.cell = kGrdCellSize;
    h.ref_x = x;
    h.ref_y = y;
}

// The first block of the file, empty, at 96.
int16_t set_up_first_block(DiskRecord& r) {
    uint8_t fresh[kGrdBlockSize] = {};
    velk::put_le32(fresh + 4, 1);
    if (const int16_t st = write_at(r, kGrdFirstBlock, fresh, kGrdBlockSize); st < 0) return st;
    std::memcpy(r.s.block, fresh, kGrdBlockSize);
    r.s.block_pos = kGrdFirstBlock;
    r.s.block_changed = 0;
    GrdHeader& h = r.s.header;
    h.next_free = std::max(free_position(h), kGrdFirstBlock + kGrdBlockSize);
    r.dirty = true;
    return 0;
}

// Chains a new block behind the block in hand at the next free position and
// makes it the block in hand. The new block is on disk before the link to it.
int16_t chain_block(DiskRecord& r) {
    GrdHeader& h = r.s.header;
    const int32_t pos = free_position(h);
    const int64_t first = int64_t{first_of(r.s.block)} + kGrdEntriesPerBlock;
    if (first > INT32_MAX || int64_t{pos} + kGrdBlockSize > INT32_MAX) return kDiskFull;
    uint8_t fresh[kGrdBlockSize] = {};
    velk::put_le32(fresh, static_cast<uint32_t>(r.s.block_pos));
    velk::put_le32(fresh + 4, static_cast<uint32_t>(first));
    if (const int16_t st = write_at(r, pos, fresh, kGrdBlockSize); st < 0) return st;
    const int32_t old_next = next_of(r.s.block);
    velk::put_le32(r.s.block + kNextLink, static_cast<uint32_t>(pos));
    r.s.block_changed = 1;
    if (const int16_t st = flush_block(r); st < 0) {
        velk::put_le32(r.s.block + kNextLink, static_cast<uint32_t>(old_next));
        return st;
    }
    std::memcpy(r.s.block, fresh, kGrdBlockSize);
    r.s.block_pos = pos;
    r.s.block_changed = 0;
    h.next_free = pos + kGrdBlockSize;
    r.dirty = true;
    return 0;
}

// Brings the block that holds entry `number` into hand, walking the chain
// from the block in hand, or from the first block when `restart` is set,
// when there is none, or when the number lies nearer to element 1 than to
// the block in hand. `grow` chains new blocks (a writer) and replaces a link
// that leads nowhere. Result 0, 1 when the chain ends before the number, or
// a negative status.
int16_t locate(DiskRecord& r, int32_t number, bool grow, bool restart) {
    if (restart || r.s.block_pos == 0 ||
        (number < first_of(r.s.block) && int64_t{first_of(r.s.block)} - number > number)) {
        if (const int16_t st = load_block(r, kGrdFirstBlock, 1); st < 0) return st;
    }
    for (;;) {
        const int32_t first = first_of(r.s.block);
        if (number < first) {
            const int32_t prev = prev_of(r.s.block);
            if (prev == 0) return 1;
            if (const int16_t st = load_block(r, prev, int64_t{first} - kGrdEntriesPerBlock); st < 0) return st;
        } else if (int64_t{number} - first >= kGrdEntriesPerBlock) {
            const int32_t next = next_of(r.s.block), here = r.s.block_pos;
            int16_t st = next == 0 ? int16_t{1} : load_block(r, next, int64_t{first} + kGrdEntriesPerBlock);
            if (st == 0) continue;
            if (!grow || (st < 0 && st != kGrdNoElement)) return st;
            // The writer's element is the file's last: a link that leads
            // nowhere (a run that ended before its header was written) is
            // replaced by a new block.
            if (r.s.block_pos == 0 && (st = load_block(r, here, first)) < 0) return st;
            if ((st = chain_block(r)) < 0) return st;
        } else {
            return 0;
        }
    }
}

// The filters of a sequential reading, copied out of the record so that
// the scan over a block's entries keeps them in registers.
struct Filters {
    int16_t active, low_col, low_row, high_col, high_row, bits, value, type;
    Filters(const DiskSaved& s, int16_t filters)
        : active(filters),
          low_col(s.window[0]),
          low_row(s.window[1]),
          high_col(s.window[2]),
          high_row(s.window[3]),
          bits(s.mask_bits),
          value(static_cast<int16_t>(s.mask_value & s.mask_bits)),
          type(s.type_filter) {}
    bool in_window(const uint8_t* e) const {
        return velk::get_i16(e + entry::kHighCol) >= low_col && velk::get_i16(e + entry::kLowCol) <= high_col &&
               velk::get_i16(e + entry::kHighRow) >= low_row && velk::get_i16(e + entry::kLowRow) <= high_row;
    }
    bool pass(const uint8_t* e) const {
        if ((active & kGrdWindowFilter) && !in_window(e)) return false;
        if ((active & kGrdMaskFilter) && (velk::get_i16(e + entry::kFlags) & bits) != value) return false;
        if ((active & kGrdTypeFilter) && velk::get_i16(e + entry::kType) != type) return false;
        return true;
    }
};

// Finds element `wanted` or, in the sequential modes, the next one that
// passes the filters (GRD_ESUCH). Result 0 with the entry in the block in
// hand and `wanted` set, -1 (sequential) or -302 (direct) when there is
// none, or another negative status.
int16_t search(DiskRecord& r, int64_t& wanted, int low, int16_t filters, bool restart) {
    const bool sequential = low == kGrdFirst || low == kGrdNext || low == kGrdPrevious || low == kGrdFrom;
    const int16_t none = sequential ? kGrdEnd : kGrdNoElement;
    const int step = low == kGrdPrevious ? -1 : 1;
    const int32_t count = r.s.header.count;
    const Filters filter(r.s, filters);
    for (;;) {
        if (wanted < 1 || wanted > count) return none;
        int32_t n = static_cast<int32_t>(wanted);
        // The chain is walked only when the block in hand does not hold it.
        if (restart || r.s.block_pos == 0 || n < first_of(r.s.block) ||
            int64_t{n} - first_of(r.s.block) >= kGrdEntriesPerBlock) {
            const int16_t st = locate(r, n, false, restart);
            restart = false;
            if (st == 1) return none;
            if (st < 0) return st;
        }
        // The entries of the block in hand, without walking the chain again.
        const int32_t first = first_of(r.s.block);
        if (first < 1) return kGrdNoElement;
        const int32_t high = count - first + 1 < kGrdEntriesPerBlock ? count - first + 1 : kGrdEntriesPerBlock;
        int32_t k = n - first + 1;
        const uint8_t* e = r.s.block + kGrdEntrySize * k;
        const int32_t stride = kGrdEntrySize * step;
        if (filters == kGrdWindowFilter && step == 1) {
            // The drawing's reading: most entries fail the window, so they
            // are passed over before anything else is looked at.
            while (k <= high && velk::get_i16(e + entry::kLength) > 0 && !filter.in_window(e)) ++k, e += kGrdEntrySize;
        }
        for (; k >= 1 && k <= high; k += step, e += stride) {
            const int16_t length = velk::get_i16(e + entry::kLength);
            if (length < 0) {
                if (!sequential) return kGrdNoElement;
                continue;
            }
            if (length == 0) return none;
            if (filters != 0 && !filter.pass(e)) continue;
            wanted = first + k - 1;
            return velk::get_i16(e + entry::kSection) == r.s.section ? int16_t{0} : none;
        }
        wanted = int64_t{first} + k - 1;
    }
}

// Read (GRD_ELES): the element's data into the caller's buffer.
int32_t read_element(DiskRecord& r, GrdReadBlock& rb, int16_t& mode) {
    if (r.handle <= 0) return kGrdNoElement;
    const int low = mode & 0xFF;
    if (low > kGrdFrom) return kGrdNoElement;
    const bool sequential = low == kGrdFirst || low == kGrdNext || low == kGrdPrevious || low == kGrdFrom;
    const int16_t filters = sequential ? static_cast<int16_t>(mode & 0x0700) : int16_t{0};
    int64_t wanted = 0;
    bool restart = false;
    switch (low) {
        case kGrdFirst:
            wanted = 1;
            restart = true;
            break;
        case kGrdNext: wanted = int64_t{r.s.current} + 1; break;
        case kGrdPrevious: wanted = int64_t{r.s.current} - 1; break;
        default: wanted = rb.number; restart = int64_t{r.s.current} - wanted > wanted;
    }
    if (const int16_t st = search(r, wanted, low, filters, restart); st < 0) return st;
    uint8_t* e = entry_of(r.s.block, static_cast<int32_t>(wanted));
    const int16_t length = velk::get_i16(e + entry::kLength);
    const int32_t pos = velk::get_i32(e + entry::kPos);
    if (pos < kGrdHeaderSize || int64_t{pos} + length > r.file_size) return kGrdNoElement;
    int32_t n = rb.size > 0 && rb.size < length ? rb.size : length;
    if (rb.buffer == 0) n = 0;
    if (n > 0) {
        const int32_t got = read_at(r, pos, velk::from_addr(rb.buffer), n);
        if (got != n) {
            // The failed read is answered below; every read is positioned.
            (void)plat::file_seek(r.handle, kGrdHeaderSize, 0);
            r.position = kGrdHeaderSize;
            return got < 0 ? got : kGrdNoElement;
        }
    }
    if (low != kGrdDirectKeep) {
        r.s.current = static_cast<int32_t>(wanted);
        std::memcpy(r.s.entry, e, kGrdEntrySize);
    }
    rb.number = static_cast<int32_t>(wanted);
    rb.type = velk::get_i16(e + entry::kType);
    rb.flags = velk::get_i16(e + entry::kFlags);
    rb.length = static_cast<int16_t>(n);
    return n;
}

void write_failed(int16_t st) { protocol(kTxtWriteFailed, {rt::arg(st)}); }

// Write (GRDI_SHR): a new element at the end, or element `number` again.
int32_t write_element(DiskRecord& r, GrdWriteBlock& wb, int16_t mode) {
    if (mode != 0) return kGrdBadMode;
    if (r.handle <= 0) return kGrdNoElement;
    const int16_t length = wb.length;
    if (length < 1) return kGrdTooLong;
    GrdHeader& h = r.s.header;
    const velk::addr32_t data = wb.data;
    int32_t number = 0, pos = 0;
    if (wb.number == 0) {
        if (h.count < 0 || h.count == INT32_MAX) return kGrdNoElement;
        number = h.count + 1;
        int16_t st = h.count == 0 ? set_up_first_block(r) : locate(r, number, true, false);
        if (st == 1) st = kGrdNoElement;
        if (st < 0) {
            write_failed(st);
            return st;
        }
        pos = free_position(h);
        if ((st = write_at(r, pos, velk::from_addr(data), length)) < 0) return st;
        h.count = number;
        h.next_free = pos + length;
    } else {
        int64_t wanted = wb.number;
        if (const int16_t st = search(r, wanted, kGrdDirect, 0, false); st < 0) {
            write_failed(st);
            return st;
        }
        number = static_cast<int32_t>(wanted);
        const uint8_t* e = entry_of(r.s.block, number);
        const int16_t old_length = velk::get_i16(e + entry::kLength);
        const bool moves = old_length < length;
        pos = moves ? free_position(h) : velk::get_i32(e + entry::kPos);
        if (const int16_t st = write_at(r, pos, velk::from_addr(data), length); st < 0) return st;
        if (moves) h.next_free = pos + length;
        const int64_t changes = int64_t{h.changes} + std::abs(int32_t{length} - old_length);
        h.changes = static_cast<int32_t>(std::min<int64_t>(changes, INT32_MAX));
    }
    double box[4];
    std::memcpy(box, wb.box, sizeof box);  // the block is packed
    const double x1 = box[0] < box[2] ? box[0] : box[2], x2 = box[0] < box[2] ? box[2] : box[0];
    const double y1 = box[1] < box[3] ? box[1] : box[3], y2 = box[1] < box[3] ? box[3] : box[1];
    mark_grid(r, x1, y1);
    if (x1 < h.extent[0]) h.extent[0] = x1;
    if (y1 < h.extent[1]) h.extent[1] = y1;
    if (x2 > h.extent[2]) h.extent[2] = x2;
    if (y2 > h.extent[3]) h.extent[3] = y2;
    if (length > h.max_length) h.max_length = length;
    uint8_t* e = entry_of(r.s.block, number);
    velk::put_le32(e + entry::kPos, static_cast<uint32_t>(pos));
    velk::put_le16(e + entry::kLowCol, static_cast<uint16_t>(cell_of(x1, h.cell, false)));
    velk::put_le16(e + entry::kLowRow, static_cast<uint16_t>(cell_of(y1, h.cell, false)));
    velk::put_le16(e + entry::kHighCol, static_cast<uint16_t>(cell_of(x2, h.cell, false)));
    velk::put_le16(e + entry::kHighRow, static_cast<uint16_t>(cell_of(y2, h.cell, false)));
    velk::put_le16(e + entry::kType, static_cast<uint16_t>(wb.type));
    velk::put_le16(e + entry::kSection, static_cast<uint16_t>(r.s.section));
    velk::put_le16(e + entry::kFlags, static_cast<uint16_t>(wb.flags));
    velk::put_le16(e + entry::kLength, static_cast<uint16_t>(length));
    r.s.block_changed = 1;
    r.dirty = true;
    ++r.writes;
    wb.number = number;
    return 0;
}

void set_window(DiskRecord& r, const double* w) {
    const double x1 = w[0] - 1.0, y1 = w[1] - 1.0, x2 = w[2] + 1.0, y2 = w[3] + 1.0;
    mark_grid(r, w[0], w[1]);
    const double cell = r.s.header.cell;
    r.s.window[0] = cell_of(x1, cell, false);
    r.s.window[1] = cell_of(y1, cell, false);
    r.s.window[2] = cell_of(x2, cell, true);
    r.s.window[3] = cell_of(y2, cell, true);
}

// The header's element count must lie inside the directory: the blocks up
// to the one of the last element chained forwards from the first, each in
// the file, and the last element's entry written. A count beyond it would
// let the next writer chain empty blocks up to it until the disk is full.
int16_t check_count(DiskRecord& r) {
    const int32_t count = r.s.header.count;
    if (count == 0) return 0;
    const int64_t blocks = (int64_t{count} - 1) / kGrdEntriesPerBlock + 1;
    if (kGrdFirstBlock + blocks * kGrdBlockSize > r.file_size) return kGrdBadHeader;
    int64_t pos = kGrdFirstBlock;
    for (int64_t b = 1; b < blocks; ++b) {
        uint8_t link[4], head[8];
        if (read_at(r, pos + kNextLink, link, 4) != 4) return kGrdBadHeader;
        const int64_t next = velk::get_i32(link);
        if (next < kGrdFirstBlock || next + kGrdBlockSize > r.file_size) return kGrdBadHeader;
        if (read_at(r, next, head, 8) != 8 || velk::get_i32(head + 4) != b * kGrdEntriesPerBlock + 1)
            return kGrdBadHeader;
        pos = next;
    }
    const int64_t k = int64_t{count} - (blocks - 1) * kGrdEntriesPerBlock;
    uint8_t e[kGrdEntrySize];
    if (read_at(r, pos + kGrdEntrySize * k, e, kGrdEntrySize) != kGrdEntrySize) return kGrdBadHeader;
    return velk::get_i16(e + entry::kLength) == 0 ? kGrdBadHeader : int16_t{0};
}

int32_t open_file(DiskRecord& r, const char* name, int16_t mode) {
    if (mode < 0 || mode > 3) return kGrdBadMode;
    std::memset(r.file, 0, sizeof r.file);
    size_t n = 0;
    while (name != nullptr && n < sizeof r.file && name[n] != '\0') ++n;
    std::memcpy(r.file, name, n);
    r.keep = mode;
    char path[kGrdFileName + 1];
    auto path_of = [&]() {
        std::memcpy(path, r.file, sizeof r.file);
        path[kGrdFileName] = '\0';
        return path;
    };
    int16_t h = 0;
    bool created = false;
    if (mode == 2 || mode == 3) {
        h = C_OPEN(path_of(), static_cast<int32_t>(sizeof path), int16_t{0x22});
        if (mode == 3 && h == -plat::kErrFileNotFound) mode = 1;
    }
    if (mode == 0 || mode == 1) {
        // the create below makes the file anew in any case and answers for it.
        (void)C_UNLINK(path_of(), static_cast<int32_t>(sizeof path));
        h = C_CREAT(path_of(), static_cast<int32_t>(sizeof path), int16_t{0});
        created = true;
    }
    if (h <= 0) return h;
    r.handle = h;
    uint8_t raw[kGrdHeaderSize];
    int16_t st = 0;
    if (created) {
        encode_header(r.s.header, raw);
        r.file_size = 0;
        st = write_at(r, 0, raw, kGrdHeaderSize);
    } else {
        r.file_size = plat::file_size(h);
        const int32_t got = read_at(r, 0, raw, kGrdHeaderSize);
        st = got < 0 ? static_cast<int16_t>(got) : decode_header(raw, got, r.s.header);
        GrdHeader& hd = r.s.header;
        if (st == 0 && hd.count < 0) st = kGrdBadHeader;
        if (st == 0) st = check_count(r);
        if (st == 0) {
            hd.next_free = free_position(hd);
            if (hd.count > 0) hd.next_free = std::max(hd.next_free, kGrdFirstBlock + kGrdBlockSize);
            // The stored section table stays intact until a new one is
            // written: new elements go behind it.
            const int64_t table_end = int64_t{hd.table_pos} + hd.table_len;
            if (hd.table_len > 0 && hd.table_pos >= kGrdHeaderSize && table_end <= r.file_size &&
                table_end <= INT32_MAX)
                hd.next_free = std::max(hd.next_free, static_cast<int32_t>(table_end));
            if (hd.count > 0) st = load_block(r, kGrdFirstBlock, 1) < 0 ? kGrdBadHeader : int16_t{0};
        }
    }
    if (st < 0) {
        // closing a file opened for reading (or given up): nothing to lose.
        (void)C_CLOSE(h);
        r.handle = 0;
        // best effort: removing a temporary or partial file of this call.
        if (created) (void)C_UNLINK(path_of(), static_cast<int32_t>(sizeof path));
        r.keep = 1;  // nothing of ours to delete
        return st;
    }
    r.position = kGrdHeaderSize;
    return h;
}

int16_t push(DiskRecord& r) {
    velk::addr32_t a = 0;
    if (const int32_t st = HEAP_ALLO4(static_cast<int32_t>(sizeof(DiskSaved)), a); st != 0 || a == 0)
        return static_cast<int16_t>(st < 0 ? st : -1);
    r.s.writes = r.writes;
    std::memcpy(velk::from_addr(a), &r.s, sizeof(DiskSaved));
    r.s.link = a;
    ++r.depth;
    return 0;
}

// Restores the reading state saved last. Writes made since then are kept:
// the header stays as it is and the block in hand is read again. A block in
// hand whose write fails stays in hand, changed, while the rest of the state
// comes back: the close writes it again, and writes no header that counts
// its entries unless it is on the file. The failure is the answer.
int16_t pop(DiskRecord& r) {
    if (r.depth <= 0 || r.s.link == 0) return 0;
    const velk::addr32_t a = r.s.link;
    const auto* saved = velk::from_addr<const DiskSaved>(a);
    const bool wrote = saved->writes != r.writes;
    const int16_t flushed = wrote ? flush_block(r) : int16_t{0};
    const GrdHeader now = r.s.header;
    if (flushed < 0) {
        std::memcpy(static_cast<void*>(&r.s), saved, offsetof(DiskSaved, block_pos));
        r.s.current = saved->current;
        std::memcpy(r.s.entry, saved->entry, sizeof r.s.entry);
        r.s.writes = saved->writes;
    } else {
        std::memcpy(&r.s, saved, sizeof(DiskSaved));
    }
    HEAP_FREE(a);
    --r.depth;
    if (wrote) {
        r.s.header = now;
        if (flushed == 0) {
            const int32_t pos = r.s.block_pos;
            const int32_t first = first_of(r.s.block);
            r.s.block_pos = 0;
            r.s.block_changed = 0;
            if (load_block(r, pos, first) < 0) r.s.block_pos = 0;
        }
    }
    return flushed;
}

int32_t close_file(DiskRecord& r) {
    // A block a pop could not write stays in hand: it is written below, and
    // its failure is the close's answer.
    while (r.depth > 0) (void)pop(r);
    if (r.handle <= 0) return 0;
    int16_t st = flush_block(r);
    if (st == 0 && r.dirty) {
        uint8_t raw[kGrdHeaderSize];
        encode_header(r.s.header, raw);
        st = write_at(r, 0, raw, kGrdHeaderSize);
        if (st == 0) r.dirty = false;
    }
    if (const int16_t closed = C_CLOSE(r.handle); closed != 0 && st == 0) st = closed < 0 ? closed : -closed;
    r.handle = 0;
    if (r.keep == 0) {
        char path[kGrdFileName + 1];
        std::memcpy(path, r.file, sizeof r.file);
        path[kGrdFileName] = '\0';
        // best effort: removing a temporary or partial file of this call.
        (void)C_UNLINK(path, static_cast<int32_t>(sizeof path));
    }
    return st;
}

// Appends the section table at the next free position. A file without
// elements gets its first block first, so that the table never lies where
// the first block will be.
int32_t append_table(DiskRecord& r, int16_t table) {
    if (r.handle <= 0 || table <= 0) return kGrdNoElement;
    GrdHeader& h = r.s.header;
    if (h.count == 0 && free_position(h) < kGrdFirstBlock + kGrdBlockSize)
        if (const int16_t st = set_up_first_block(r); st < 0) return st;
    int32_t pos = free_position(h), length = 0;
    const int16_t st = STB_ANHANG(int16_t{0}, table, r.handle, pos, length);
    if (st < 0) return st;
    r.file_size = std::max(r.file_size, int64_t{pos} + length);
    h.table_pos = pos;
    h.table_len = length;
    h.next_free = pos;
    r.dirty = true;
    return 0;
}

// The stored section table, when there is a usable one: its handle, else 0.
int32_t load_table(DiskRecord& r) {
    const GrdHeader& h = r.s.header;
    if (r.handle <= 0 || h.table_len < 16 || h.table_pos < kGrdHeaderSize ||
        int64_t{h.table_pos} + h.table_len > r.file_size)
        return 0;
    // A table the header names but that cannot be had is no missing table:
    // a fresh one written at the close would lose every section.
    int32_t pos = h.table_pos;
    const int16_t t = STB_LADE(int16_t{0}, r.handle, pos, h.table_len);
    if (t <= 0) return kGrdBadHeader;
    if (STB_INFO(t, int16_t{3}) != kGrdSectionSize || STB_INFO(t, int16_t{4}) != 3 ||
        STB_INFO(t, int16_t{5}) != kGrdSectionName || STB_INFO(t, int16_t{6}) != 0 || STB_INFO(t, int16_t{8}) != 0) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, t);
        return kGrdBadHeader;
    }
    return t;
}

void list_directory(DiskRecord& r) {
    try {
        protocol_line(text(kTxtDirHead));
        uint8_t other[kGrdBlockSize];
        int32_t pos = r.s.header.count > 0 ? kGrdFirstBlock : 0;
        int64_t first = 1;
        const int64_t blocks = int64_t{r.s.header.count} / kGrdEntriesPerBlock + 1;
        for (int32_t ordinal = 1; pos != 0 && ordinal <= blocks; ++ordinal, first += kGrdEntriesPerBlock) {
            const uint8_t* b = r.s.block;
            if (pos != r.s.block_pos) {
                if (int64_t{pos} + kGrdBlockSize > r.file_size ||
                    read_at(r, pos, other, kGrdBlockSize) != kGrdBlockSize)
                    break;
                b = other;
            }
            if (first_of(b) != first) break;
            protocol(kTxtDirBlock, {rt::arg(ordinal), rt::arg(pos)});
            protocol_line(text(kTxtDirColumns));
            for (int32_t k = 1; k <= kGrdEntriesPerBlock; ++k) {
                const uint8_t* e = b + kGrdEntrySize * k;
                const int16_t length = velk::get_i16(e + entry::kLength);
                if (length == 0) break;
                const int32_t number = static_cast<int32_t>(first) + k - 1;
                const int16_t flags = velk::get_i16(e + entry::kFlags);
                const int32_t pos = velk::get_i32(e + entry::kPos);
                // A value too wide for its column would show as stars.
                const bool fits = number <= 9999 && flags >= -9999 && pos >= -9999999 && pos <= 99999999;
                protocol(fits ? kTxtDirEntry : kTxtDirEntryWide,
                         {rt::arg(number), rt::arg(velk::get_i16(e + entry::kSection)),
                          rt::arg(velk::get_i16(e + entry::kType)), rt::arg(flags), rt::arg(length), rt::arg(pos),
                          rt::arg(velk::get_i16(e + entry::kLowCol)), rt::arg(velk::get_i16(e + entry::kLowRow)),
                          rt::arg(velk::get_i16(e + entry::kHighCol)), rt::arg(velk::get_i16(e + entry::kHighRow))});
            }
            pos = next_of(b);
        }
        protocol_line(text(kTxtDirEnd));
    } catch (const std::bad_alloc&) {
        // a protocol listing only: without memory for its lines it is left out.
    }
}

void create(DiskRecord* r) {
    const PozHeader poz = r->poz;
    new (r) DiskRecord{};
    r->poz = poz;
    std::memcpy(r->name, "_GRD_", 6);
    r->s.header = GrdHeader{};
}

int16_t& i16(void* p) { return *static_cast<int16_t*>(p); }

}  // namespace

int32_t disk_proc(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(DiskRecord));
    auto* r = static_cast<DiskRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: create(r); return 0;
        case screen::kPozMsgDeleted:
        case kGrdClose: return close_file(*r);
        case kGrdOpen: return open_file(*r, static_cast<const char*>(a), i16(b));
        case kGrdRead: return read_element(*r, *static_cast<GrdReadBlock*>(a), i16(b));
        case kGrdWrite: return write_element(*r, *static_cast<GrdWriteBlock*>(a), i16(b));
        case kGrdWindow: set_window(*r, static_cast<const double*>(a)); return 0;
        case kGrdExtent: std::memcpy(a, r->s.header.extent, sizeof r->s.header.extent); return 0;
        case kGrdMask:
            r->s.mask_bits = i16(a);
            r->s.mask_value = i16(b);
            return 0;
        case kGrdType: r->s.type_filter = i16(a); return 0;
        case kGrdReference: {
            const auto* p = static_cast<const double*>(a);
            if (r->s.header.grid == 0) {
                mark_grid(*r, p[0], p[1]);
                r->dirty = true;
            }
            return 0;
        }
        case kGrdFactor:
            if (i16(b) == 0) {
                r->s.header.scale = *static_cast<const double*>(a);
                r->dirty = true;
            } else {
                *static_cast<double*>(a) = r->s.header.scale;
            }
            return 0;
        case kGrdInfo:
            *static_cast<int32_t*>(a) = i16(b) == 0 ? r->s.header.count : int32_t{r->s.header.max_length};
            return 0;
        case kGrdName: std::memcpy(a, r->file, sizeof r->file); return 0;
        case kGrdList: list_directory(*r); return 0;
        case kGrdPush: return push(*r);
        case kGrdPop: return pop(*r);
        case kGrdSelectSection: {
            const auto* s = static_cast<const uint8_t*>(a);
            r->s.section = velk::get_i16(s + section::kId);
            for (int i = 0; i < 4; ++i) r->s.header.extent[i] = velk::get_f64(s + section::kExtent + 8 * i);
            return 0;
        }
        case kGrdAppendTable: return append_table(*r, i16(b));
        case kGrdLoadTable: return load_table(*r);
        case kGrdCode:
            if (i16(a) == 0)
                r->code = i16(b);
            else
                i16(b) = r->code;
            return 0;
        case kGrdKeep: r->keep = i16(b); return 0;
        default: return 0;
    }
}

}  // namespace drwdata
