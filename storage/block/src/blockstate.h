// The static tables of block memory, shared by the block routines, block
// files and virtual memory blocks. The block table of the system (one array
// of headers and blocks in set order) is kept as one vector per set plus the
// sets' creation order: a block inserted into one set then costs a shift
// inside that set and a mark per set behind it, not a shift of the whole
// table. Table positions are derived from the order when they are shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace block::detail {

// Keys of BLKINFO about one set: its mode word, its block count, the set.
constexpr int16_t kBlkInfoMode = 100, kBlkInfoCount = 101, kBlkInfoSet = 103;

constexpr int32_t kBlockSize = 4096;
constexpr int32_t kMaxEntries = 32000;
constexpr int32_t kPageSlots = 32000;
constexpr int32_t kMaxSets = 2000;
constexpr uint32_t kAreaAddress = 0x50000000u;
constexpr uint32_t kAreaSize = 131072000u;

// Flag bits of a block.
constexpr uint16_t kFlagState = 0x0007;
constexpr uint16_t kFlagHash = 0x0020;
constexpr uint16_t kFlagChanged = 0x0040;
constexpr uint16_t kFlagWritten = 0x0080;
constexpr uint16_t kFlagAttributes = 0x0F00;
constexpr uint16_t kFlagReading = 0x0100;
constexpr uint16_t kFlagMoved = 0x1000;
constexpr uint16_t kFlagsNew = 0x00E0;
constexpr uint16_t kHeaderFlags = 0xFFFF;

// Mode-word bits of a set.
constexpr uint16_t kModeOpenMask = 0x000F;
constexpr uint16_t kModeHalfUnit = 0x0020;
constexpr uint16_t kModeExactLength = 0x0040;
constexpr uint16_t kModeChanged = 0x0080;
constexpr uint16_t kModeMark = 0x4000;

// Error codes.
constexpr int16_t kErrNoArea = -218;
constexpr int16_t kErrKey = -219;
constexpr int16_t kErrFull = -226;
constexpr int16_t kErrOffset = -227;
constexpr int16_t kErrFlagBlock = -229;
constexpr int16_t kErrBlock = -230;
constexpr int16_t kErrSet = -231;
constexpr int16_t kErrWriteBack = -233;
constexpr int16_t kErrNotOpen = -234;
constexpr int16_t kErrNoPage = -249;

// One entry of the block table.
struct Entry {
    uint16_t flags;
    uint32_t address;  // of the block's page; 0 when none could be had
};
static_assert(sizeof(Entry) == 8, "flags and a 32-bit address");

struct BlockSet {
    bool open = false;
    uint16_t mode = 0;
    std::string name;
    uint32_t length = 0;          // byte length
    std::vector<Entry> blocks;    // blocks 1 to count
    bool all_moved = false;       // every entry carries the moved bit (not yet written into them)
    bool image_complete = false;  // the set holds the whole file it was read from
    bool unreadable = false;      // the file exists but could not be read: never written back

    int16_t count() const { return static_cast<int16_t>(blocks.size()); }
};

struct BlockState {
    uint8_t* area = nullptr;
    bool started = false;
    bool keep = false;
    bool check_on = false;
    uint16_t search = 0;
    std::array<uint8_t, kPageSlots> slots{};
    std::array<BlockSet, kMaxSets + 1> sets{};  // index 0 unused
    std::vector<int16_t> order;                 // open sets in creation order
    int32_t entries = 0;                        // headers and blocks in use
    int16_t highest = 0;                        // highest set number in use
};

// Made on first use (make_state); every block and record routine reaches
// it, so the accessors are inline.
extern BlockState* g_state;
BlockState& make_state();
inline BlockState& state() { return g_state != nullptr ? *g_state : make_state(); }

// The set when `set` is a number 1 to 2000 of an open set, else nullptr.
inline BlockSet* open_set(int32_t set) {
    if (set < 1 || set > kMaxSets) return nullptr;
    BlockSet& s = state().sets[static_cast<size_t>(set)];
    return s.open ? &s : nullptr;
}
// Writes the pending moved mark into every entry of the set.
void settle_moved(BlockSet& s);
// Table position (1-based) of the set's header.
int32_t header_position(int16_t set);
// Marks every set behind `set` (in table order) as moved.
void mark_sets_behind_moved(int16_t set);
// Takes a page slot and commits it; 0 with the slot taken, or an error.
[[nodiscard]] int16_t new_page(uint32_t& address);
// Decommits a block's page and frees its slot (0 address: nothing to do).
void free_page(uint32_t address, const char* caption);

}  // namespace block::detail
