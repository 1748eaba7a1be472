// The coordinate index velkx.pkf: a region quadtree kept in its file.
// Invariants:
// - Level 1 is the root square [0, 2^30)^2 of tree coordinates (1/64 m);
//   inner nodes exist from the root down to at least level 9, leaves at
//   levels 9 to 30. Every position the index accepts lies inside the root
//   square, so every entry offset fits 32 bits.
// - The path of the last descent is kept with each node's four children;
//   a level within `valid` matches the file and is not read again. Any
//   change of the tree writes the cell it changed at once, and the copy in
//   the path with it.
// - Every reference read from a cell is checked against the file before it
//   is followed, a page head before it is used; a reference that cannot be
//   right, or a page that is no leaf, marks the index damaged (version -99),
//   so the database rebuilds it.
// - The one page buffer is written back when another page is needed and at
//   close; a page that becomes free is forgotten first.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coordindex_internal.h"
#include "pfile.h"
#include "platform/files.h"
#include "ptbase/records.h"
#include "screen/registry_record.h"
#include "screen/textout.h"
#include "store_internal.h"
#include "support.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"

namespace ptbase::coord {
namespace {

constexpr int16_t kVersion = 7100;
constexpr int16_t kDamagedRev = -99;
constexpr int32_t kHeadOffset = 32;
constexpr int32_t kMaxBlocks = INT32_MAX / kBlock;  // offsets are 32-bit
constexpr int16_t kNoIndex = -1;
constexpr int16_t kMoveFailed = -300;
constexpr int16_t kMessageText = 22470;  // a point refused for a full cell

// Protocol lines.
enum CoordText : int {
    kTextOpenStart = 22450,
    kTextOpenOld = 22451,
    kTextOpenNew = 22452,
    kTextOpenKenn = 22453,
    kTextOpenRev = 22454,
    kTextOpenKp4 = 22455,
    kTextOpenEnd = 22456,
    kTextCloseCut = 22457,
    kTextCloseBytes = 22458,
    kTextCloseHandle = 22459,
    kTextCloseResult = 22460,
    kTextAufKey = 22461,
    kTextAufHandle = 22462,
    kTextAufRefused = 22463,
    kTextZuResult = 22464,
};

int16_t g_open = kNoIndex;
CoordMessageWriter g_message = nullptr;

// Node cells read lately, written through: a walk down the tree reads the
// cells of its path from memory. The cells are kept by the block of the file
// they lie in (of one file at a time; a leaf page has none), and a node whose
// children were found sound is marked so until it is written again: the file
// does not shrink while it is open. Emptied whenever an index file is opened
// or closed.
enum CellState : uint8_t { kNotHeld = 0, kHeld = 1, kChildrenSound = 2 };
struct CellBlock {
    uint8_t state[kBlock / kCell] = {};
    uint8_t bytes[kBlock];
};
int16_t g_cells_of = 0;  // the handle of the file whose cells are kept
std::vector<std::unique_ptr<CellBlock>> g_cell_blocks;

void cells_forget() {
    g_cells_of = 0;
    g_cell_blocks.clear();
}

// The block of the cells at `offset` when some of them are kept.
CellBlock* cell_block(int16_t handle, int64_t offset) {
    if (handle != g_cells_of || offset < 0) return nullptr;
    // Offsets of the file are 32-bit.
    if (offset <= INT32_MAX) {
        const uint32_t b = static_cast<uint32_t>(offset) / kBlock;
        return b < g_cell_blocks.size() ? g_cell_blocks[b].get() : nullptr;
    }
    const uint64_t b = static_cast<uint64_t>(offset) / kBlock;
    return b < g_cell_blocks.size() ? g_cell_blocks[static_cast<size_t>(b)].get() : nullptr;
}

int cell_index(int64_t offset) { return static_cast<int>((static_cast<uint64_t>(offset) % kBlock) / kCell); }

// The held cell of the node at `ref` (> 0, in the file whose cells are kept)
// when its children were found sound; nullptr otherwise.
inline const uint8_t* sound_cell(int32_t ref) {
    const auto at = static_cast<uint32_t>(ref);
    if (at / kBlock >= g_cell_blocks.size()) return nullptr;
    const CellBlock* k = g_cell_blocks[at / kBlock].get();
    if (k == nullptr || k->state[at % kBlock / kCell] != kChildrenSound) return nullptr;
    return k->bytes + at % kBlock;
}

void cell_keep(int16_t handle, int64_t offset, const void* bytes) {
    if (handle != g_cells_of) {
        cells_forget();
        g_cells_of = handle;
    }
    const auto b = static_cast<size_t>(offset / kBlock);
    // Without memory for its block the cell is not kept: it is read from
    // the file when it is needed.
    try {
        if (b >= g_cell_blocks.size()) g_cell_blocks.resize(b + 1);
        if (!g_cell_blocks[b]) g_cell_blocks[b] = std::make_unique<CellBlock>();
    } catch (const std::bad_alloc&) {
        return;
    }
    CellBlock& k = *g_cell_blocks[b];
    std::memcpy(k.bytes + offset % kBlock, bytes, kCell);
    k.state[cell_index(offset)] = kHeld;
}

// The cells inside [offset, offset + count) take the bytes written, or are
// dropped when the write failed and the file's bytes are unknown.
void cells_written(const PkfObj& o, int64_t offset, const void* buf, uint32_t count, bool ok) {
    if (o.handle != g_cells_of) return;
    const int64_t end = offset + count;
    for (int64_t b = offset / kBlock; b * kBlock < end; ++b) {
        if (b >= static_cast<int64_t>(g_cell_blocks.size()) || !g_cell_blocks[static_cast<size_t>(b)]) continue;
        CellBlock& k = *g_cell_blocks[static_cast<size_t>(b)];
        const int64_t from = std::max(offset, b * kBlock), to = std::min(end, (b + 1) * kBlock);
        for (int64_t c = from / kCell * kCell; c < to; c += kCell) {
            uint8_t& state = k.state[cell_index(c)];
            if (state == kNotHeld) continue;
            if (!ok || c < offset || c + kCell > end) {
                state = kNotHeld;
                continue;
            }
            std::memcpy(k.bytes + c % kBlock, static_cast<const uint8_t*>(buf) + (c - offset), kCell);
            state = kHeld;
        }
    }
}

// File transfers at absolute offsets on the record's handle.
bool file_read(PkfObj& o, int64_t offset, void* buf, uint32_t count) {
    if (o.handle <= 0) return false;
    const bool cell = count == kCell && (offset & (kCell - 1)) == 0;
    if (cell) {
        if (const CellBlock* k = cell_block(o.handle, offset); k != nullptr && k->state[cell_index(offset)] != 0) {
            std::memcpy(buf, k->bytes + offset % kBlock, kCell);
            return true;
        }
    }
    PositionedFile f{o.handle, -1};
    if (!f.read(offset, buf, count)) return false;
    if (cell) cell_keep(o.handle, offset, buf);
    return true;
}
bool file_write(PkfObj& o, int64_t offset, const void* buf, uint32_t count) {
    if (o.handle <= 0) return false;
    PositionedFile f{o.handle, -1};
    const bool ok = f.write(offset, buf, count);
    if (!g_cell_blocks.empty()) cells_written(o, offset, buf, count, ok);
    return ok;
}

void encode_header(const FileHeader& h, uint8_t* p) {
    std::memset(p, 0, 32);
    std::memcpy(p, h.kenn, 2);
    velk::put_le16(p + 2, static_cast<uint16_t>(h.rev));
    velk::put_le32(p + 4, static_cast<uint32_t>(h.kp4));
    velk::put_le32(p + 8, static_cast<uint32_t>(h.free_page));
    velk::put_le32(p + 12, static_cast<uint32_t>(h.free_cell));
    velk::put_le32(p + 16, static_cast<uint32_t>(h.tree_head));
}

void decode_header(const uint8_t* p, FileHeader& h) {
    std::memcpy(h.kenn, p, 2);
    h.rev = velk::get_i16(p + 2);
    h.kp4 = velk::get_i32(p + 4);
    h.free_page = velk::get_i32(p + 8);
    h.free_cell = velk::get_i32(p + 12);
    h.tree_head = velk::get_i32(p + 16);
    std::memset(h.reserved, 0, sizeof h.reserved);
}

bool write_header(PkfObj& o) {
    uint8_t b[32];
    encode_header(o.sh, b);
    return file_write(o, 0, b, 32);
}

bool write_head(PkfObj& o) {
    uint8_t b[kCell] = {};
    velk::put_le16(b, static_cast<uint16_t>(o.head.tree));
    velk::put_le32(b + 8, static_cast<uint32_t>(o.head.root));
    velk::put_le32(b + 12, static_cast<uint32_t>(o.head.next));
    return file_write(o, o.head_offset, b, kCell);
}

int64_t file_end(const PkfObj& o) { return static_cast<int64_t>(o.sh.kp4) * kBlock; }

// A cell reference the file can hold: on a cell boundary past the header,
// inside the file.
bool cell_sound(const PkfObj& o, int64_t off) {
    return off >= kHeadOffset && off % kCell == 0 && off + kCell <= file_end(o);
}
bool page_sound(const PkfObj& o, int64_t off) { return off >= kBlock && off % kBlock == 0 && off < file_end(o); }

// A child reference of a node (a cell, or minus a page) in a file of `end`
// bytes: cell_sound() or page_sound() of it.
bool ref_sound(int64_t end, int32_t c) {
    if (c > 0) return c >= kHeadOffset && (c & (kCell - 1)) == 0 && c + int64_t{kCell} <= end;
    const int64_t p = -int64_t{c};
    return p >= kBlock && (p & (kBlock - 1)) == 0 && p < end;
}

// The record is packed: its fields are used by value, never through a
// reference or pointer.
void clear_children(PathEntry& e) {
    for (int q = 0; q < 4; ++q) e.child[q] = 0;
}

bool has_children(const PathEntry& e) {
    return e.child[0] != 0 || e.child[1] != 0 || e.child[2] != 0 || e.child[3] != 0;
}

bool write_node(PkfObj& o, const PathEntry& e) {
    uint8_t b[kCell];
    for (int q = 0; q < 4; ++q) velk::put_le32(b + 4 * q, static_cast<uint32_t>(e.child[q]));
    return file_write(o, e.ref, b, kCell);
}

// A free cell or page: "leer", 8 zero bytes, the next of the chain.
bool write_free(PkfObj& o, int32_t off, int32_t next) {
    uint8_t b[kCell] = {'l', 'e', 'e', 'r'};
    velk::put_le32(b + 12, static_cast<uint32_t>(next));
    return file_write(o, off, b, kCell);
}

// Takes the head of a free chain; 0 when it is empty, negative on error.
int32_t take_free(PkfObj& o, bool page) {
    const int32_t off = page ? o.sh.free_page : o.sh.free_cell;
    if (off == 0) return 0;
    if (!(page ? page_sound(o, off) : cell_sound(o, off))) {
        mark_damaged(o);
        return kDamagedPage;
    }
    uint8_t b[kCell];
    if (!file_read(o, off, b, kCell)) return kTransferFailed;
    const int32_t next = velk::get_i32(b + 12);
    if (std::memcmp(b, "leer", 4) != 0 || next < 0) {
        mark_damaged(o);
        return kDamagedPage;
    }
    if (page)
        o.sh.free_page = next;
    else
        o.sh.free_cell = next;
    return write_header(o) ? off : kTransferFailed;
}

int32_t new_cell(PkfObj& o) {
    const int32_t taken = take_free(o, false);
    if (taken != 0) return taken;
    if (o.sh.kp4 >= kMaxBlocks) return kTransferFailed;
    // A new block cut into cells: the first is handed out, the others are
    // chained lowest first; in block 0 the header holds the first two.
    const int32_t block = o.sh.kp4 * kBlock;
    const int32_t first = block == 0 ? kHeadOffset : block;
    uint8_t buf[kBlock] = {};
    for (int32_t c = first + kCell; c < block + kBlock; c += kCell) {
        uint8_t* p = buf + (c - block);
        std::memcpy(p, "leer", 4);
        velk::put_le32(p + 12, static_cast<uint32_t>(c + kCell < block + kBlock ? c + kCell : 0));
    }
    if (!file_write(o, first, buf + (first - block), static_cast<uint32_t>(block + kBlock - first)))
        return kTransferFailed;
    o.sh.kp4 += 1;
    o.sh.free_cell = first + kCell;
    return write_header(o) ? first : kTransferFailed;
}

int32_t new_page(PkfObj& o) {
    const int32_t taken = take_free(o, true);
    if (taken != 0) return taken;
    if (o.sh.kp4 >= kMaxBlocks) return kTransferFailed;
    o.sh.kp4 += 1;
    const int32_t off = (o.sh.kp4 - 1) * kBlock;
    return write_header(o) ? off : kTransferFailed;
}

// The leaf page of a file with a bulk cache goes over only as far as its
// entries reach: past them the page and the buffer both hold zeros (a page is
// written whole when it is made, and a slot that empties is zeroed). The
// count it came with tells how far the file's entries reach when it goes
// back; a page changed only by entries added (page_changed 2) goes back as
// its head cell and those entries.
struct LoadedPage {
    const PkfObj* o = nullptr;
    int32_t offset = 0;
    int count = 0;
};
LoadedPage g_loaded;

bool read_page(PkfObj& o, int32_t off) {
    bulk::Cache* c = bulk::find(o.handle);
    if (c == nullptr) return file_read(o, off, o.page, kBlock);
    const int before = page_count(o), held = before >= 1 && before <= kSlots ? before : kSlots;
    g_loaded = LoadedPage{};
    if (!bulk::read(*c, off, o.page, kCell)) return false;
    const int count = page_count(o);
    // No leaf: read whole, as the check after it expects.
    if (count < 1 || count > kSlots) return bulk::read(*c, off, o.page, kBlock);
    if (!bulk::read(*c, off + kCell, o.page + kCell, static_cast<uint32_t>(kCell * (count - 1)))) return false;
    if (held > count) std::memset(o.page + kCell * count, 0, static_cast<size_t>(kCell * (held - count)));
    g_loaded = LoadedPage{&o, off, count};
    return true;
}

bool write_page(PkfObj& o) {
    if (o.page_offset == 0 || o.page_changed == 0) return true;
    bool ok;
    bulk::Cache* c = bulk::find(o.handle);
    if (c == nullptr || g_loaded.o != &o || g_loaded.offset != o.page_offset) {
        ok = file_write(o, o.page_offset, o.page, kBlock);
    } else {
        const int count = page_count(o);
        if (o.page_changed == 2 && count >= g_loaded.count) {
            const int32_t from = kCell * g_loaded.count;
            ok = file_write(o, o.page_offset, o.page, kCell) &&
                 file_write(o, o.page_offset + from, o.page + from, static_cast<uint32_t>(kCell * count - from));
        } else {
            const int reach = std::clamp(std::max(count, g_loaded.count), 1, kSlots);
            ok = file_write(o, o.page_offset, o.page, static_cast<uint32_t>(kCell * reach));
        }
        if (ok) g_loaded.count = count;
    }
    if (!ok) return false;
    o.page_changed = 0;
    return true;
}

void forget_page(PkfObj& o) {
    o.page_offset = 0;
    o.page_changed = 0;
}

// Reads the page `off` for the current square; a page that is no leaf of
// this square is damage.
int load_page(PkfObj& o, int32_t off) {
    if (o.page_offset == off) return kLeaf;
    if (!write_page(o)) return kTransferFailed;
    forget_page(o);
    if (!read_page(o, off)) return kTransferFailed;
    const int count = velk::get_i16(o.page + 2);
    const int64_t ox = velk::get_i32(o.page + 8), oy = velk::get_i32(o.page + 12);
    const int64_t reach = int64_t{1} << (31 - kLeafLevel);
    if (std::memcmp(o.page, "PK", 2) != 0 || count < 1 || count > kSlots || ox > o.sq.xmin || oy > o.sq.ymin ||
        o.sq.xmax - ox > reach || o.sq.ymax - oy > reach) {
        mark_damaged(o);
        return kDamagedPage;
    }
    o.page_offset = off;
    return kLeaf;
}

// The head of a leaf reached without loading it, as check_leaf() read it.
struct LeafHead {
    int32_t offset = 0;
    uint8_t bytes[kCell] = {};
    uint8_t* page = nullptr;  // the page in the cache, marked changed; until the next transfer
};
LeafHead g_head;

// Checks the head of page `off` as load_page() checks the page, without
// loading it (a file with a bulk cache: the head comes from memory).
int check_leaf(PkfObj& o, int32_t off) {
    bulk::Cache* c = bulk::find(o.handle);
    g_head.offset = 0;
    if (c == nullptr) return kTransferFailed;
    // Only an insert checks a leaf so: it changes the page.
    g_head.page = bulk::bytes_at(*c, off, kBlock, true);
    if (g_head.page != nullptr)
        std::memcpy(g_head.bytes, g_head.page, kCell);
    else if (!bulk::read(*c, off, g_head.bytes, kCell))
        return kTransferFailed;
    const uint8_t* h = g_head.bytes;
    const int count = velk::get_i16(h + 2);
    const int64_t ox = velk::get_i32(h + 8), oy = velk::get_i32(h + 12);
    const int64_t reach = int64_t{1} << (31 - kLeafLevel);
    if (std::memcmp(h, "PK", 2) != 0 || count < 1 || count > kSlots || ox > o.sq.xmin || oy > o.sq.ymin ||
        o.sq.xmax - ox > reach || o.sq.ymax - oy > reach) {
        mark_damaged(o);
        return kDamagedPage;
    }
    g_head.offset = off;
    return kLeaf;
}

Square root_square() { return Square{0, 0, kRootSide, kRootSide}; }

Square quadrant_square(const Square& s, int q) {
    const int32_t mx = (s.xmin + s.xmax) / 2, my = (s.ymin + s.ymax) / 2;
    Square r = s;
    if (q & 1)
        r.xmin = mx;
    else
        r.xmax = mx;
    if (q & 2)
        r.ymin = my;
    else
        r.ymax = my;
    return r;
}

int quadrant_of(const Square& s, int32_t hx, int32_t hy) {
    const int32_t mx = (s.xmin + s.xmax) / 2, my = (s.ymin + s.ymax) / 2;
    return (hx >= mx ? 1 : 0) + (hy >= my ? 2 : 0);
}

// Entry offset of a position from a leaf origin (unit 1/16384 m).
int32_t entry_offset(double v, int32_t origin) { return static_cast<int32_t>(((v + kShift) * 64.0 - origin) * 256.0); }

// The 16 bytes of an entry at its offsets from the leaf origin.
inline void put_entry(uint8_t* p, const PKF_TREFFER& entry, int32_t ex, int32_t ey) {
    velk::put_le32(p, static_cast<uint32_t>(entry.record));
    velk::put_le16(p + 4, static_cast<uint16_t>(entry.code));
    velk::put_le16(p + 6, static_cast<uint16_t>(entry.flags));
    velk::put_le32(p + 8, static_cast<uint32_t>(ex));
    velk::put_le32(p + 12, static_cast<uint32_t>(ey));
}

// Writes the node of level `level` and links it into its parent (a new cell
// when it has none).
int write_level_node(PkfObj& o, int level) {
    PathEntry& e = o.path[level - 1];
    if (e.ref <= 0) {
        const int32_t cell = new_cell(o);
        if (cell < 0) return cell;
        e.ref = cell;
        if (level == 1) {
            o.head.root = cell;
            if (!write_head(o)) return kTransferFailed;
        } else {
            PathEntry& parent = o.path[level - 2];
            parent.child[e.quadrant] = cell;
            if (!write_node(o, parent)) return kTransferFailed;
        }
    }
    return write_node(o, e) ? 0 : kTransferFailed;
}

// A new leaf for the current (empty) square.
int new_leaf(PkfObj& o) {
    if (!write_page(o)) return kTransferFailed;
    forget_page(o);
    PathEntry& e = o.path[o.depth - 1];
    clear_children(e);
    std::memset(o.page, 0, kBlock);
    std::memcpy(o.page, "PK", 2);
    velk::put_le16(o.page + 2, 1);
    velk::put_le32(o.page + 8, static_cast<uint32_t>(o.sq.xmin));
    velk::put_le32(o.page + 12, static_cast<uint32_t>(o.sq.ymin));
    const int32_t page = new_page(o);
    if (page < 0) return page;
    if (!file_write(o, page, o.page, kBlock)) return kTransferFailed;
    PathEntry& parent = o.path[o.depth - 2];
    parent.child[e.quadrant] = -page;
    if (!write_node(o, parent)) return kTransferFailed;
    e.ref = -page;
    o.page_offset = page;
    g_loaded = LoadedPage{&o, page, 1};
    o.cursor = 1;
    return 0;
}

// Splits the full leaf of the current level; the leaf of (hx, hy) one level
// deeper is loaded afterwards.
int split(PkfObj& o, int32_t hx, int32_t hy) {
    const int level = o.depth;
    PathEntry& e = o.path[level - 1];
    const int32_t page = -e.ref;
    e.ref = 0;
    clear_children(e);
    o.valid = static_cast<int16_t>(level);
    const int wanted = quadrant_of(o.sq, hx, hy);
    const int32_t mx = (o.sq.xmin + o.sq.xmax) / 2, my = (o.sq.ymin + o.sq.ymax) / 2;
    const int64_t ox = velk::get_i32(o.page + 8), oy = velk::get_i32(o.page + 12);
    const int64_t cut_x = (mx - ox) * 256, cut_y = (my - oy) * 256;
    const int count = page_count(o);
    bool first = true;
    uint8_t scratch[kBlock];
    for (int q = 0; q < 4; ++q) {
        std::memset(scratch, 0, kBlock);
        std::memcpy(scratch, o.page, kCell);
        int n = 1;
        for (int s = 2; s <= count; ++s) {
            const uint8_t* p = o.page + kCell * (s - 1);
            const int eq = (velk::get_i32(p + 8) >= cut_x ? 1 : 0) + (velk::get_i32(p + 12) >= cut_y ? 2 : 0);
            if (eq != q) continue;
            std::memcpy(scratch + kCell * n, p, kCell);
            ++n;
        }
        if (n == 1 && q != wanted) continue;
        velk::put_le16(scratch + 2, static_cast<uint16_t>(n));
        int32_t off = page;
        if (!first) {
            off = new_page(o);
            if (off < 0) return off;
        }
        first = false;
        if (!file_write(o, off, scratch, kBlock)) return kTransferFailed;
        e.child[q] = -off;
    }
    const int r = write_level_node(o, level);
    if (r < 0) return r;
    forget_page(o);
    const int down = step_down(o, wanted);
    return down < 0 ? down : 0;
}

// Removes slot s of the loaded leaf; an emptied leaf frees its page and
// every node it leaves empty, the root excepted.
int remove_slot(PkfObj& o, int s) {
    const int count = page_count(o);
    if (count > 2) {
        std::memmove(o.page + kCell * (s - 1), o.page + kCell * s, static_cast<size_t>(kCell * (count - s)));
        std::memset(o.page + kCell * (count - 1), 0, kCell);
        velk::put_le16(o.page + 2, static_cast<uint16_t>(count - 1));
        o.page_changed = 1;
        const Square& sq = o.sq;
        if (std::memcmp(&o.saved, &sq, sizeof sq) == 0 && o.saved_slot >= s)
            o.saved_slot = static_cast<int16_t>(std::max(0, o.saved_slot - 1));
        return 0;
    }
    const int32_t page = o.page_offset;
    forget_page(o);
    if (!write_free(o, page, o.sh.free_page)) return kTransferFailed;
    o.sh.free_page = page;
    for (int level = o.depth; level > 1; --level) {
        PathEntry& parent = o.path[level - 2];
        parent.child[o.path[level - 1].quadrant] = 0;
        const bool others = has_children(parent);
        if (others || level - 1 == 1) {
            if (!write_node(o, parent)) return kTransferFailed;
            break;
        }
        if (!write_free(o, parent.ref, o.sh.free_cell)) return kTransferFailed;
        o.sh.free_cell = parent.ref;
    }
    o.depth = 0;
    o.valid = 0;
    o.sq = root_square();
    if (!write_head(o) || !write_header(o)) return kTransferFailed;
    return 0;
}

std::string position_field(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%12.4f", v);
    std::string f(buf);
    if (f.size() == 12 && f[6] == ' ') f[6] = '0';
    int16_t n = static_cast<int16_t>(f.size()), len = 0;
    NORMTX(f.data(), static_cast<int32_t>(f.size()), n, len);
    f.resize(static_cast<size_t>(std::max<int16_t>(len, 0)));
    return f;
}

void show_refused(double x, double y) {
    // Without memory for the position the message is shown without it.
    std::string text;
    try {
        text = coord_position_text(x, y);
    } catch (const std::bad_alloc&) {
        text.clear();
    }
    if (g_message != nullptr) {
        g_message(text.data(), static_cast<int32_t>(text.size()));
        return;
    }
    const int16_t kind = 1, position = 0, n = kMessageText, length = static_cast<int16_t>(text.size()), help = -1,
                  object = 0;
    MLD_ALLG(kind, position, n, text.data(), static_cast<int32_t>(text.size()), length, help, object);
}

// The number of points of the store (-1 while it is closed).
int32_t store_points() { return store::is_open() ? store::memory_header().npkt4 : -1; }

void flag_coord_rebuild() {
    if (store::is_open())
        store::memory_header().sflg = static_cast<int16_t>(store::memory_header().sflg | kRebuildCoordIndex);
}

// Opening and closing, on the object record.
int16_t open_file(int16_t mode, PkfObj& o) {
    protocol_values(kTextOpenStart, {mode});
    const std::string name = velk::field_string(o.name, sizeof o.name);
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kReadWrite;
    int32_t h = -plat::kErrFileNotFound;
    if (mode != 1) {
        spec.disposition = plat::Disposition::kOpenExisting;
        h = name.empty() ? -plat::kErrFileNotFound : plat::file_open(name, spec);
        protocol_values(kTextOpenOld, {h});
    }
    const bool created = h <= 0;
    if (created) {
        // Only a missing file is made anew: a file that exists but cannot be
        // opened is left as it is.
        if (mode == 2 || (mode != 1 && h != -plat::kErrFileNotFound)) return -1;
        spec.disposition = mode == 1 ? plat::Disposition::kCreateAlways : plat::Disposition::kCreateNew;
        h = name.empty() ? -plat::kErrFileNotFound : plat::file_open(name, spec);
        protocol_values(kTextOpenNew, {h});
        if (h <= 0) return static_cast<int16_t>(h < -32767 ? -32767 : h);
    }
    o.handle = static_cast<int16_t>(h);
    bulk::attach(h);
    cells_forget();
    forget_page(o);
    o.depth = 0;
    o.valid = 0;
    o.sq = root_square();
    bool valid = true;
    if (created) {
        o.sh = FileHeader{{'P', 'F'}, kVersion, 0, 0, 0, 0, {}};
        o.head = TreeHead{};
        const int32_t cell = new_cell(o);
        o.head_offset = cell;
        o.sh.tree_head = cell;
        valid = cell == kHeadOffset && write_head(o) && write_header(o);
    } else {
        uint8_t b[32];
        uint8_t c[kCell];
        valid = file_read(o, 0, b, 32);
        if (valid) decode_header(b, o.sh);
        valid = valid && std::memcmp(o.sh.kenn, "PF", 2) == 0 && o.sh.rev == kVersion && o.sh.kp4 >= 1 &&
                bulk::size(h) >= file_end(o) && cell_sound(o, o.sh.tree_head) && file_read(o, o.sh.tree_head, c, kCell);
        if (valid) {
            o.head_offset = o.sh.tree_head;
            o.head.tree = velk::get_i16(c);
            o.head.root = velk::get_i32(c + 8);
            o.head.next = velk::get_i32(c + 12);
            valid = o.head.root == 0 || cell_sound(o, o.head.root);
        }
    }
    protocol_of([&] { return text(kTextOpenKenn) + std::string(o.sh.kenn, 2); });
    protocol_values(kTextOpenRev, {o.sh.rev});
    protocol_values(kTextOpenKp4, {o.sh.kp4});
    o.page_changed = 0;
    o.cursor = 0;
    o.saved = root_square();
    o.saved_slot = 0;
    o.mask_kind = 0;
    o.mask_param = 0;
    o.window[0] = o.window[1] = -1.0e10;
    o.window[2] = o.window[3] = 1.0e10;
    window_changed();
    int16_t result = 1;
    if (!valid) {
        // Not an index: closed at once and left as it is.
        (void)bulk::detach(o.handle);
        // Not written to: nothing to lose in closing it.
        (void)plat::file_close(o.handle);
        o.handle = 0;
        cells_forget();
        result = -1;
    }
    protocol_values(kTextOpenEnd, {result});
    return result;
}

int32_t close_file(PkfObj& o) {
    if (o.handle <= 0) return 0;
    const bool page = write_page(o);
    int32_t result = bulk::detach(o.handle) && page ? 0 : kTransferFailed;
    const int64_t end = file_end(o);
    if (plat::file_seek(o.handle, end, 0) == end && plat::file_truncate(o.handle) == 0)
        protocol_of([&] { return text(kTextCloseCut) + " " + std::to_string(end) + text(kTextCloseBytes); });
    const int32_t closed = plat::file_close(o.handle);
    if (result == 0) result = closed;
    protocol_of([&] {
        return text(kTextCloseHandle) + " " + std::to_string(o.handle) + text(kTextCloseResult) + " " +
               std::to_string(result);
    });
    o.handle = 0;
    cells_forget();
    forget_page(o);
    return result;
}

}  // namespace

uint32_t g_window_changes = 0;

PkfObj* record_of(int16_t handle) {
    if (handle <= 0) return nullptr;
    // Every search step looks the object up: the table is read without the export guard.
    const velk::addr32_t addr = screen::registry_record(handle);
    if (addr == 0) return nullptr;
    auto* o = velk::from_addr<PkfObj>(addr);
    if (o->poz.handler != velk::to_addr(reinterpret_cast<const void*>(&PKF_HAND))) return nullptr;
    return o;
}

PkfObj* open_index() {
    PkfObj* o = record_of(g_open);
    return o != nullptr && o->handle > 0 ? o : nullptr;
}

int32_t tree_coord(double v) { return static_cast<int32_t>((v + kShift) * 64.0); }

bool in_range(double x, double y) {
    // Below -4,194,304 a position lies outside the tree's square.
    return std::fabs(x) <= kLimit && std::fabs(y) <= kLimit && x >= -kShift && y >= -kShift;
}

void set_slot_flags(PkfObj& o, int slot, uint16_t flags) {
    velk::put_le16(o.page + kCell * (slot - 1) + 6, flags);
    o.page_changed = 1;
}

int step_down(PkfObj& o, int q, bool load) {
    o.cursor = 0;
    int level;
    int32_t ref;
    int16_t entered;
    if (q < 0 || o.depth == 0) {
        level = 1;
        o.sq = root_square();
        ref = o.head.root;
        entered = -1;
    } else {
        level = o.depth + 1;
        if (level > kMaxLevel) {
            mark_damaged(o);
            return kDamagedPage;
        }
        ref = o.path[o.depth - 1].child[q];
        o.sq = quadrant_square(o.sq, q);
        entered = static_cast<int16_t>(q);
    }
    o.depth = static_cast<int16_t>(level);
    PathEntry& e = o.path[level - 1];
    if (level <= o.valid && e.quadrant == entered && e.ref == ref) {
        if (ref > 0) return kNode;
        if (ref < 0) return load || o.page_offset == -ref ? load_page(o, -ref) : check_leaf(o, -ref);
        return kEmpty;
    }
    e.quadrant = entered;
    e.ref = ref;
    o.valid = static_cast<int16_t>(level);
    if (ref == 0) {
        clear_children(e);
        return kEmpty;
    }
    const bool node = ref > 0;
    if ((node && (level >= kMaxLevel || !cell_sound(o, ref))) ||
        (!node && (level < kLeafLevel || !page_sound(o, -ref)))) {
        e.ref = 0;
        o.valid = static_cast<int16_t>(level - 1);
        mark_damaged(o);
        return kDamagedPage;
    }
    if (!node) {
        clear_children(e);
        if (!load && o.page_offset != -ref) return check_leaf(o, -ref);
        const int r = load_page(o, -ref);
        if (r == kLeaf) o.cursor = 1;
        return r;
    }
    uint8_t b[kCell];
    if (!file_read(o, ref, b, kCell)) {
        o.valid = static_cast<int16_t>(level - 1);
        return kTransferFailed;
    }
    CellBlock* k = cell_block(o.handle, ref);
    uint8_t* state = k != nullptr ? &k->state[cell_index(ref)] : nullptr;
    const bool sound = state != nullptr && *state == kChildrenSound;
    const int64_t end = file_end(o);
    for (int i = 0; i < 4; ++i) {
        const int32_t c = velk::get_i32(b + 4 * i);
        e.child[i] = c;
        if (!sound && c != 0 && !ref_sound(end, c)) {
            o.valid = static_cast<int16_t>(level - 1);
            mark_damaged(o);
            return kDamagedPage;
        }
    }
    if (state != nullptr && *state == kHeld) *state = kChildrenSound;
    return kNode;
}

int step_up(PkfObj& o) {
    if (o.depth <= 1) {
        o.depth = 0;
        o.sq = root_square();
        return -1;
    }
    const int q = o.path[o.depth - 1].quadrant;
    const int32_t side = o.sq.xmax - o.sq.xmin;
    if (q & 1)
        o.sq.xmin -= side;
    else
        o.sq.xmax += side;
    if (q & 2)
        o.sq.ymin -= side;
    else
        o.sq.ymax += side;
    o.depth = static_cast<int16_t>(o.depth - 1);
    return q;
}

int find_leaf(PkfObj& o, double x, double y, bool load) {
    if (!in_range(x, y)) return kEmpty;
    const int32_t hx = tree_coord(x), hy = tree_coord(y);
    // The squares are aligned: the quadrant entered at level L is bit
    // 31 - L of the tree coordinates. The levels of the kept path above the
    // highest bit in which the position and the current square differ hold
    // the position and match the file: they are passed as they are. Below
    // them, nodes whose cells are held and whose children were found sound
    // are entered as step_down() enters them, from memory; only depth,
    // square and cursor change for the levels passed.
    int depth = 0;
    if (o.valid >= 1 && o.path[0].quadrant == -1 && o.path[0].ref == o.head.root && o.head.root > 0) {
        depth = 1;
        const int kept = std::min<int>(o.depth, o.valid);
        if (kept >= 2) {
            const auto diff = static_cast<uint32_t>((hx ^ o.sq.xmin) | (hy ^ o.sq.ymin));
            const int shared = diff == 0 ? kept : std::min(kept, std::countl_zero(diff) - 1);
            while (depth < shared && o.path[depth].ref > 0) ++depth;
        }
        const bool held = o.handle == g_cells_of;
        // The bit of the next level at the top.
        uint32_t tx = static_cast<uint32_t>(hx) << (depth + 1), ty = static_cast<uint32_t>(hy) << (depth + 1);
        for (int level = depth + 1; level < kMaxLevel; ++level, tx <<= 1, ty <<= 1) {
            const int q = static_cast<int>((tx >> 31) | ((ty >> 30) & 2u));
            const int32_t ref = o.path[level - 2].child[q];
            if (ref <= 0) break;
            PathEntry& e = o.path[level - 1];
            if (level > o.valid || e.quadrant != q || e.ref != ref) {
                const uint8_t* b = held ? sound_cell(ref) : nullptr;
                if (b == nullptr) break;
                e.quadrant = static_cast<int16_t>(q);
                e.ref = ref;
                e.child[0] = velk::get_i32(b);
                e.child[1] = velk::get_i32(b + 4);
                e.child[2] = velk::get_i32(b + 8);
                e.child[3] = velk::get_i32(b + 12);
                o.valid = static_cast<int16_t>(level);
            }
            depth = level;
        }
    }
    // The leaf one level down, to be checked by its head alone, is entered
    // as step_down() enters it.
    if (depth > 0 && !load && depth + 1 >= kLeafLevel && depth + 1 <= kMaxLevel) {
        const int level = depth + 1, bit = 31 - level;
        const int q = ((hx >> bit) & 1) | (((hy >> bit) & 1) << 1);
        const int32_t ref = o.path[depth - 1].child[q];
        if (ref < 0 && o.page_offset != -ref) {
            const int32_t side = kRootSide >> (level - 1), low = ~(side - 1);
            o.cursor = 0;
            o.depth = static_cast<int16_t>(level);
            o.sq = Square{hx & low, hy & low, (hx & low) + side, (hy & low) + side};
            PathEntry& e = o.path[level - 1];
            if (level > o.valid || e.quadrant != q || e.ref != ref) {
                e.quadrant = static_cast<int16_t>(q);
                e.ref = ref;
                o.valid = static_cast<int16_t>(level);
                if (!page_sound(o, -ref)) {
                    e.ref = 0;
                    o.valid = static_cast<int16_t>(level - 1);
                    mark_damaged(o);
                    return kDamagedPage;
                }
                clear_children(e);
            }
            return check_leaf(o, -ref);
        }
    }
    int r;
    if (depth == 0) {
        r = step_down(o, -1);
    } else {
        const int32_t side = kRootSide >> (depth - 1), low = ~(side - 1);
        o.cursor = 0;
        o.depth = static_cast<int16_t>(depth);
        o.sq = Square{hx & low, hy & low, (hx & low) + side, (hy & low) + side};
        r = kNode;
    }
    while (r == kNode) r = step_down(o, quadrant_of(o.sq, hx, hy), load);
    return r;
}

int insert(PkfObj& o, const PKF_TREFFER& entry) {
    if (!in_range(entry.x, entry.y)) return -17;
    const int32_t hx = tree_coord(entry.x), hy = tree_coord(entry.y);
    // With a bulk cache an entry is added to its leaf in memory where it
    // lies: no page goes over for it unless the leaf must split.
    bulk::Cache* const cache = bulk::find(o.handle);
    int r = find_leaf(o, entry.x, entry.y, cache == nullptr);
    if (r < 0) return r;
    if (r == kLeaf && o.page_offset != -o.path[o.depth - 1].ref) {
        const int32_t page = -o.path[o.depth - 1].ref;
        const uint8_t* h = g_head.bytes;
        const int count = g_head.offset == page ? velk::get_i16(h + 2) : 0;
        if (count < 1) return kTransferFailed;
        if (count < kSlots) {
            const int32_t ex = entry_offset(entry.x, velk::get_i32(h + 8));
            const int32_t ey = entry_offset(entry.y, velk::get_i32(h + 12));
            g_head.offset = 0;
            // A page none of whose cells are held is changed in the cache.
            uint8_t* bytes = cell_block(o.handle, page) == nullptr ? g_head.page : nullptr;
            g_head.page = nullptr;
            if (bytes != nullptr) {
                put_entry(bytes + kCell * count, entry, ex, ey);
                velk::put_le16(bytes + 2, static_cast<uint16_t>(count + 1));
                return 0;
            }
            uint8_t p[kCell];
            put_entry(p, entry, ex, ey);
            uint8_t n[2];
            velk::put_le16(n, static_cast<uint16_t>(count + 1));
            if (!file_write(o, page + int64_t{kCell} * count, p, kCell) || !file_write(o, page + 2, n, 2))
                return kTransferFailed;
            return 0;
        }
        g_head.page = nullptr;
        r = load_page(o, page);
        if (r < 0) return r;
        o.cursor = 1;
    }
    if (r == kEmpty) {
        while (o.depth < kLeafLevel) {
            r = write_level_node(o, o.depth);
            if (r < 0) return r;
            r = step_down(o, quadrant_of(o.sq, hx, hy));
            if (r < 0) return r;
        }
        r = new_leaf(o);
        if (r < 0) return r;
    }
    for (;;) {
        const int count = page_count(o);
        if (count < kSlots) {
            uint8_t* p = o.page + kCell * count;
            velk::put_le32(p, static_cast<uint32_t>(entry.record));
            velk::put_le16(p + 4, static_cast<uint16_t>(entry.code));
            velk::put_le16(p + 6, static_cast<uint16_t>(entry.flags));
            velk::put_le32(p + 8, static_cast<uint32_t>(entry_offset(entry.x, velk::get_i32(o.page + 8))));
            velk::put_le32(p + 12, static_cast<uint32_t>(entry_offset(entry.y, velk::get_i32(o.page + 12))));
            velk::put_le16(o.page + 2, static_cast<uint16_t>(count + 1));
            if (o.page_changed != 1) o.page_changed = 2;
            return 0;
        }
        if (o.depth >= kMaxLevel) return -15;
        r = split(o, hx, hy);
        if (r < 0) return o.depth >= kMaxLevel ? -16 : r;
    }
}

int find_entry(PkfObj& o, double x, double y, int32_t record) {
    const int r = find_leaf(o, x, y);
    if (r != kLeaf) return r < 0 ? r : 0;
    const int count = page_count(o);
    for (int s = 2; s <= count; ++s) {
        if (velk::get_i32(o.page + kCell * (s - 1)) == record) {
            o.cursor = static_cast<int16_t>(s);
            return s;
        }
    }
    return 0;
}

int mark(PkfObj& o, int16_t rev) {
    uint8_t b[2];
    velk::put_le16(b, static_cast<uint16_t>(rev));
    o.sh.rev = rev;
    return file_write(o, 2, b, 2) ? 0 : -1;
}

void mark_damaged(PkfObj& o) { mark(o, kDamagedRev); }

}  // namespace ptbase::coord

namespace co = ptbase::coord;
using ptbase::PKF_TREFFER;

namespace ptbase {

void set_coord_message_writer(CoordMessageWriter writer) { co::g_message = writer; }

std::string coord_position_text(double x, double y) {
    return "(" + co::position_field(x) + "," + co::position_field(y) + ")";
}

void coordindex_reset() {
    // The open index's file is closed without its page written back, as
    // the reset of the store and the number index closes theirs.
    if (co::PkfObj* o = co::record_of(co::g_open); o != nullptr && o->handle > 0) {
        co::forget_page(*o);
        (void)bulk::detach(o->handle);  // a test's reset: what is not written is meant to be lost
        (void)plat::file_close(o->handle);
        o->handle = 0;
        co::cells_forget();
    }
    co::g_open = co::kNoIndex;
    co::g_message = nullptr;
}

}  // namespace ptbase

int32_t PKF_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto* o = static_cast<co::PkfObj*>(record);
    switch (message) {
        case 5: return co::kRecordBytes;
        case 9: return o == nullptr ? 0 : co::close_file(*o);
        case co::kPkfOpen:
            if (o == nullptr || a == nullptr || b == nullptr) return -1;
            std::memcpy(o->name, a, sizeof o->name);
            return PKF_DAUF(*static_cast<const int16_t*>(b), record);
        case co::kPkfName:
            if (o != nullptr && a != nullptr) std::memcpy(a, o->name, sizeof o->name);
            return 0;
        case co::kPkfMask:
            if (o != nullptr && a != nullptr && b != nullptr) {
                o->mask_kind = *static_cast<const int16_t*>(a);
                o->mask_param = *static_cast<const int16_t*>(b);
            }
            return 0;
        case co::kPkfWindow:
            if (o != nullptr && a != nullptr) {
                std::memcpy(o->window, a, sizeof o->window);
                co::window_changed();
            }
            return 0;
        default: return 0;
    }
}

int16_t PKF_DAUF(const int16_t& mode, void* record) {
    if (record == nullptr) return -1;
    return co::open_file(mode, *static_cast<co::PkfObj*>(record));
}

int16_t PKF_AUF(const int16_t& key, const char* name, int32_t name_len) {
    ptbase::protocol_values(co::kTextAufKey, {key});
    const int16_t zero = 0;
    const PozHandler handler = PKF_HAND;
    const int16_t handle = POZ_NEU(zero, handler, zero, zero, co::kRecordBytes);
    ptbase::protocol_values(co::kTextAufHandle, {handle});
    if (handle <= 0) return -9;
    co::PkfObj* o = co::record_of(handle);
    if (o == nullptr) return -9;
    std::memset(reinterpret_cast<uint8_t*>(o) + sizeof(screen::PozHeader), 0,
                sizeof(co::PkfObj) - sizeof(screen::PozHeader));
    char field[14];
    velk::set_field(field, sizeof field, velk::field_string(name, name_len));
    int16_t mode = key;
    const int16_t open_message = 100;
    const int32_t r = POZ_CALL(open_message, handle, field, &mode);
    if (static_cast<int16_t>(r) != 1) {
        ptbase::protocol_text(co::kTextAufRefused);
        // The object that refused to open holds nothing written.
        (void)PKF_ZU(handle);
        return -9;
    }
    return handle;
}

int16_t PKF_ZU(const int16_t& handle) {
    if (handle <= 0) return -1;
    // The file is closed before the object goes, so that a page that cannot
    // be written back is reported rather than lost with the object.
    co::PkfObj* o = co::record_of(handle);
    const int32_t closed = o == nullptr ? 0 : co::close_file(*o);
    const int16_t r = POZ_LOE(handle);
    if (r < 0 || closed != 0) return -1;
    ptbase::protocol_values(co::kTextZuResult, {r});
    return 0;
}

int16_t PKF_AUF_W(const int16_t& key, const char* name, int32_t name_len) {
    const int16_t h = PKF_AUF(key, name, name_len);
    if (h < 0) return -9;
    co::g_open = h;
    return 0;
}

int16_t PKF_ZU_W(const int16_t& key, const char*, int32_t) {
    if (key != 0) return -1;
    const int16_t h = co::g_open;
    co::g_open = co::kNoIndex;
    return PKF_ZU(h);
}

int16_t PKF_EIN(const int16_t& mode, const int16_t& handle, const PKF_TREFFER& entry) {
    if (mode != 0) return -19;
    co::PkfObj* o = co::record_of(handle);
    if (o == nullptr || o->handle <= 0) return -1;
    return static_cast<int16_t>(co::insert(*o, entry));
}

int16_t PKFNEU(const int16_t& key, const double& x, const double& y, const int16_t& flags, const int16_t& code,
               const int32_t& record) {
    const PKF_TREFFER entry{record, code, flags, x, y};
    const int16_t mode = 0;
    const int16_t r = PKF_EIN(mode, co::g_open, entry);
    if ((key & 2) != 0 && (r == -15 || r == -16)) co::show_refused(x, y);
    return r;
}

int16_t PKF_PUNKT(const int16_t& mode, const int16_t& handle, PKF_TREFFER& entry) {
    co::PkfObj* o = co::record_of(handle);
    if (o == nullptr || o->handle <= 0) return -1;
    const int s = co::find_entry(*o, entry.x, entry.y, entry.record);
    if (s < 0) return static_cast<int16_t>(s);
    if (s == 0) return 1;
    if (mode == 9) {
        const int r = co::remove_slot(*o, s);
        return static_cast<int16_t>(r < 0 ? r : 0);
    }
    uint8_t* p = o->page + co::kCell * (s - 1);
    const uint16_t stored = velk::get_le16(p + 6);
    const uint16_t given = static_cast<uint16_t>(entry.flags);
    switch (mode) {
        case 1:
            velk::put_le16(p + 4, static_cast<uint16_t>(entry.code));
            o->page_changed = 1;
            break;
        case 4: co::set_slot_flags(*o, s, given); break;
        case 5: co::set_slot_flags(*o, s, static_cast<uint16_t>(stored & given)); break;
        case 6: co::set_slot_flags(*o, s, static_cast<uint16_t>(stored | given)); break;
        case 7: co::set_slot_flags(*o, s, static_cast<uint16_t>(stored ^ given)); break;
        default: break;
    }
    entry.code = velk::get_i16(p + 4);
    entry.flags = velk::get_i16(p + 6);
    return 0;
}

int16_t PKF_VERS(const int16_t&, const int16_t& handle, PKF_TREFFER& entry, const double& x2, const double& y2) {
    co::PkfObj* o = co::record_of(handle);
    if (o == nullptr || o->handle <= 0) return -1;
    const int s = co::find_entry(*o, entry.x, entry.y, entry.record);
    if (s < 0) return static_cast<int16_t>(s);
    if (s == 0) return 1;
    uint8_t* p = o->page + co::kCell * (s - 1);
    if (co::in_range(x2, y2)) {
        const int32_t hx = co::tree_coord(x2), hy = co::tree_coord(y2);
        if (hx >= o->sq.xmin && hx < o->sq.xmax && hy >= o->sq.ymin && hy < o->sq.ymax) {
            velk::put_le32(p + 8, static_cast<uint32_t>(co::entry_offset(x2, velk::get_i32(o->page + 8))));
            velk::put_le32(p + 12, static_cast<uint32_t>(co::entry_offset(y2, velk::get_i32(o->page + 12))));
            o->page_changed = 1;
            return 0;
        }
    } else {
        return -17;
    }
    const PKF_TREFFER moved{entry.record, velk::get_i16(p + 4), velk::get_i16(p + 6), x2, y2};
    const int r = co::remove_slot(*o, s);
    if (r < 0) return static_cast<int16_t>(r);
    return static_cast<int16_t>(co::insert(*o, moved));
}

int16_t PKF_DEL(const double& x, const double& y, const int32_t& record) {
    const int32_t points = co::store_points();
    if (points <= 0) return 0;
    if (points == 1) {
        co::PkfObj* o = co::record_of(co::g_open);
        if (o == nullptr) return 0;
        char name[14];
        std::memcpy(name, o->name, sizeof name);
        const int16_t zero = 0, create = 1;
        PKF_ZU_W(zero, name, sizeof name);
        return PKF_AUF_W(create, name, sizeof name);
    }
    PKF_TREFFER entry{record, 0, 0, x, y};
    const int16_t remove = 9;
    const int16_t r = PKF_PUNKT(remove, co::g_open, entry);
    if (r == 1) return co::kMoveFailed;
    return r;
}

int ptbase::coord::remove_exact(double x, double y, int32_t record, int16_t& flags) {
    PKF_TREFFER entry{record, 0, 0, x, y};
    const int16_t read = 0, remove = 9;
    const int16_t r = PKF_PUNKT(read, g_open, entry);
    if (r != 0) return r;
    flags = entry.flags;
    return PKF_PUNKT(remove, g_open, entry);
}

int16_t PKF_MOVE(const double& x1, const double& y1, const int32_t& record, const double& x2, const double& y2,
                 const int16_t&) {
    if (co::store_points() <= 0) return co::kMoveFailed;
    PKF_TREFFER entry{record, 0, 0, x1, y1};
    const int16_t mode = 0;
    const int16_t r = PKF_VERS(mode, co::g_open, entry, x2, y2);
    if (r == 0) return 0;
    // The point is not indexed where it is now: the index must be rebuilt.
    co::flag_coord_rebuild();
    return co::kMoveFailed;
}

int16_t PKF_UPD(const double& x, const double& y, const int32_t& record, const int16_t& code) {
    if (co::store_points() <= 0) return co::kMoveFailed;
    PKF_TREFFER entry{record, code, 0, x, y};
    const int16_t mode = 1;
    return PKF_PUNKT(mode, co::g_open, entry) == 0 ? 0 : co::kMoveFailed;
}

int16_t PKF_DEFEKT(const int16_t& mode) {
    if (mode < 0 || mode > 2) return -1;
    co::PkfObj* o = co::open_index();
    if (o == nullptr) return -1;
    const int r = co::mark(*o, mode == 0 ? co::kVersion : co::kDamagedRev);
    if (mode == 2) BEEP();
    return static_cast<int16_t>(r);
}
