// The coordinate index as its two halves share it: the object record with
// the tree path and the one page buffer, and the tree steps the searches use.
#pragma once

#include <cstdint>

#include "ptbase/coordindex.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptbase::coord {

// Messages of PKF_HAND beyond the registry's own.
constexpr int16_t kPkfOpen = 100, kPkfName = 102, kPkfMask = 111, kPkfWindow = 112;

constexpr int16_t kRecordBytes = 4922;
constexpr int32_t kBlock = 4096;
constexpr int32_t kCell = 16;
constexpr int kSlots = 256;  // slots of a page, the head included
constexpr int kLeafLevel = 9;
constexpr int kMaxLevel = 30;
constexpr int32_t kRootSide = 1 << 30;
constexpr double kShift = 4194304.0;
constexpr double kLimit = 12582800.0;

// Results of the tree steps.
constexpr int kEmpty = 0;
constexpr int kLeaf = 1;
constexpr int kNode = 2;
constexpr int kDamagedPage = -2;  // a page or cell that cannot be what it claims
constexpr int kTransferFailed = -8;

#pragma pack(push, 2)
struct Square {
    int32_t xmin, ymin, xmax, ymax;
};
struct FileHeader {
    char kenn[2];
    int16_t rev;
    int32_t kp4;
    int32_t free_page;
    int32_t free_cell;
    int32_t tree_head;
    uint8_t reserved[12];
};
struct TreeHead {
    int16_t tree;
    uint8_t reserved[6];
    int32_t root;
    int32_t next;
};
struct PathEntry {
    int16_t quadrant;  // by which the level was entered (-1 the root)
    int32_t ref;       // node cell, minus a page, or 0
    int32_t child[4];
};
// The object record, in the order of its fields; the search fields belong to
// the searches.
struct PkfObj {
    screen::PozHeader poz;
    char name[14];
    FileHeader sh;
    int16_t handle;
    int32_t head_offset;
    TreeHead head;
    Square sq;
    int16_t depth;
    int16_t valid;  // deepest level of the path that matches the file
    PathEntry path[kMaxLevel];
    uint8_t page[kBlock];
    int32_t page_offset;  // 0: none loaded
    int32_t page_changed;
    int16_t cursor;
    Square saved;
    int16_t saved_slot;  // -1: the stepping search has ended
    double window[4];
    int16_t mask_kind;
    int16_t mask_param;
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == 32 && sizeof(TreeHead) == 16 && sizeof(PathEntry) == 22, "cell layouts");
static_assert(sizeof(PkfObj) <= kRecordBytes, "the index record fits its size");

// Counts the changes of the search window of any index object: what a search
// derives from a window is kept with the object and the count it was found
// at. Every write of PkfObj::window calls window_changed().
extern uint32_t g_window_changes;
inline void window_changed() { ++g_window_changes; }

// The record of the open index, nullptr when none is open.
PkfObj* open_index();
// The record of an index object.
PkfObj* record_of(int16_t handle);

// Tree coordinate of a position (unit 1/64 m).
int32_t tree_coord(double v);
// A position from a leaf origin and an entry offset (exact: unit 1/16384 m).
inline double decode(int32_t origin, int32_t d) { return (static_cast<double>(origin) * 256.0 + d) / 16384.0 - kShift; }
// A tree coordinate in metres.
inline double metres(int64_t h) { return static_cast<double>(h) / 64.0 - kShift; }
// Whether the position lies in the tree's range.
bool in_range(double x, double y);

// Tree steps: go down into quadrant q (q < 0: the root); up (the quadrant
// left, -1 above the root); down to the leaf of a position. Without `load`
// a leaf reached is checked by its head only and stays in the file unless it
// is the page loaded (files with a bulk cache only).
int step_down(PkfObj& o, int q, bool load = true);
int step_up(PkfObj& o);
int find_leaf(PkfObj& o, double x, double y, bool load = true);

// The loaded page: slots in use, entry of a slot (2..count) decoded (inline:
// the searches call them for every entry).
inline int page_count(const PkfObj& o) { return velk::get_i16(o.page + 2); }
inline void read_slot(const PkfObj& o, int slot, PKF_TREFFER& entry) {
    const uint8_t* p = o.page + kCell * (slot - 1);
    entry.record = velk::get_i32(p);
    entry.code = velk::get_i16(p + 4);
    entry.flags = velk::get_i16(p + 6);
    entry.x = decode(velk::get_i32(o.page + 8), velk::get_i32(p + 8));
    entry.y = decode(velk::get_i32(o.page + 12), velk::get_i32(p + 12));
}
inline uint16_t slot_flags(const PkfObj& o, int slot) { return velk::get_le16(o.page + kCell * (slot - 1) + 6); }
void set_slot_flags(PkfObj& o, int slot, uint16_t flags);

int insert(PkfObj& o, const PKF_TREFFER& entry);
// Finds `record` in the leaf of (x, y): its slot, 0 when not there, or a
// negative error.
int find_entry(PkfObj& o, double x, double y, int32_t record);

// Removes `record` at (x, y) from the open index whatever the store counts
// (PKF_DEL recreates the file when the store holds one point); `flags`
// receives the entry's flag word. 0 removed, 1 not found, or negative.
int remove_exact(double x, double y, int32_t record, int16_t& flags);

// Marks the index damaged in its file (mode 1) or sound (0).
int mark(PkfObj& o, int16_t rev);
void mark_damaged(PkfObj& o);

}  // namespace ptbase::coord
