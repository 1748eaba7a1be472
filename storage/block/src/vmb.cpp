// Virtual memory blocks: a table of 50 unit maps (bit j = unit j of 256
// bytes reserved) and fix counts over the blocks of the one "VMB" set.
// Blocks are never given back while the set is open; an empty block takes
// later reservations.
#include "block/vmb.h"

#include <array>
#include <string>

#include "block/blocks.h"
#include "internal.h"

namespace block {
namespace {

constexpr int kMaxBlocks = 50;
constexpr int kUnits = 16;
constexpr int kUnitSize = 256;
// Answer to a handle that names no block given out and, in VMB_DEL, to one whose units are not all
// reserved.
constexpr int16_t kErrHandle = -8;
constexpr char kSetName[] = "VMB";

struct VmbEntry {
    uint16_t units = 0;
    // Counted for the whole block: fixes of different handles in one block add up here.
    uint8_t fixes = 0;
};

struct VmbState {
    std::array<VmbEntry, kMaxBlocks + 1> table{};  // index 0 unused
    int16_t blocks = 0;
    // 0 means that no set is open; VMB_END and VMB_DUMP then return at once.
    int16_t set = 0;
    bool started = false;
};

VmbState& vmb() {
    static VmbState v;
    return v;
}

// The cast keeps a negative handle from giving a negative block: -1 becomes 65535 and so block
// 255, which block_valid refuses.
int block_of(int16_t handle) { return static_cast<uint16_t>(handle) / 256; }
bool block_valid(int b) { return b >= 1 && b <= vmb().blocks; }

}  // namespace

// Only forgets the state; a set that is still open is not closed here.
void vmb_reset() { vmb() = VmbState{}; }

}  // namespace block

using block::vmb;
using namespace block::detail;

// Reserves units in the smallest free run that fits and answers a handle; a block is added only
// when no run is long enough. The first call opens the set, even before the size is checked.
// Failures are negative: -1 for a size outside 1 to 4096, -2 for a full table, otherwise the
// status of BLKDAUF or BLKNEU.
int16_t VMB_RES(const int16_t& bytes) {
    block::VmbState& v = vmb();
    if (!v.started) {
        v.blocks = 0;
        const int16_t mode = 0;
        const int16_t set = BLKDAUF(mode, block::kSetName, 3);
        if (set < 0) {
            protocol(text(kTxtVmbOpenFailed) + " " + std::to_string(set));
            return set;
        }
        v.set = set;
        v.table.fill({});
        // Set last, so that a failed opening is tried again at the next call.
        v.started = true;
    }
    if (bytes < 1 || bytes > 4096) return -1;
    // Rounded up to whole units: 256 bytes take one, 257 take two, 4096 take all 16.
    const int units = (bytes - 1) / block::kUnitSize + 1;
    int best_block = 0, best_first = 0, best_len = 99;
    for (int b = 1; b <= v.blocks; ++b) {
        const uint16_t map = v.table[static_cast<size_t>(b)].units;
        if (map == 0xFFFF) continue;
        int run = 0;
        // Goes one step past the last unit, so that a run reaching unit 15 is closed and compared
        // too. Of equally long runs the first one found stays.
        for (int pos = 0; pos <= block::kUnits; ++pos) {
            if (pos < block::kUnits && !(map & (1u << pos))) {
                ++run;
                continue;
            }
            if (run >= units && run < best_len) {
                best_block = b;
                best_first = pos - run;
                best_len = run;
            }
            run = 0;
        }
    }
    if (best_block == 0) {
        if (v.blocks >= block::kMaxBlocks) {
            protocol(text(kTxtVmbTooMany) + " " + std::to_string(v.blocks));
            return -2;
        }
        const int16_t position = static_cast<int16_t>(v.blocks + 1), attributes = 0;
        const int16_t rc = BLKNEU(v.set, position, attributes);
        if (rc < 0) return rc;
        // Counted only after BLKNEU succeeded, which keeps table index and block number in step.
        ++v.blocks;
        best_block = v.blocks;
        best_first = 0;
    }
    const uint16_t bits = static_cast<uint16_t>(((1u << units) - 1u) << best_first);
    v.table[static_cast<size_t>(best_block)].units |= bits;
    // The high byte holds the block, bits 4 to 7 the units less one, bits 0 to 3 the first unit:
    // 600 bytes at the start of block 1 give 256 + 2 * 16 + 0 = 288.
    return static_cast<int16_t>(best_block * 256 + (units - 1) * 16 + best_first);
}

int16_t VMB_FIX(const int16_t& handle, velk::addr32_t& address) {
    block::VmbState& v = vmb();
    const int b = block::block_of(handle);
    if (!block::block_valid(b)) return block::kErrHandle;
    // The offset comes from the first unit alone: handle 275 (block 1, two units from unit 3)
    // gives 3 * 256 = 768.
    const int16_t blk = static_cast<int16_t>(b), offset = static_cast<int16_t>((handle & 15) * block::kUnitSize);
    const int16_t rc = BLKADR(v.set, blk, offset, address);
    if (rc < 0) return rc;
    ++v.table[static_cast<size_t>(b)].fixes;
    return 0;
}

int16_t VMB_FLY_WC(const int16_t& handle, const uint8_t& changed) {
    block::VmbState& v = vmb();
    const int b = block::block_of(handle);
    if (!block::block_valid(b)) return block::kErrHandle;
    --v.table[static_cast<size_t>(b)].fixes;
    if (changed != 0) {
        const int16_t blk = static_cast<int16_t>(b), bit = 7;
        BLKFLAG(v.set, blk, bit);
    }
    return 0;
}

int16_t VMB_DEL(const int16_t& handle) {
    block::VmbState& v = vmb();
    const int b = block::block_of(handle);
    // A handle of a block never given out touches nothing.
    if (!block::block_valid(b)) return block::kErrHandle;
    const int first = handle & 15, units = ((handle & 0xF0) >> 4) + 1;
    // Handle 319 would mean four units from unit 15, past the end of the block.
    if (first + units > block::kUnits) return block::kErrHandle;
    const uint16_t bits = static_cast<uint16_t>(((1u << units) - 1u) << first);
    block::VmbEntry& e = v.table[static_cast<size_t>(b)];
    // Units already free are refused, so deleting a handle twice in a row fails the second time.
    if ((e.units & bits) != bits) return block::kErrHandle;
    e.units = static_cast<uint16_t>(e.units & ~bits);
    // The count belongs to the block, so leftover fixes show only when its last unit is freed.
    if (e.units == 0 && e.fixes != 0) {
        protocol(text(kTxtVmbDelFixed) + " " + std::to_string(handle));
        e.fixes = 0;
    }
    return 0;
}

void VMB_END(const int16_t& mode) {
    block::VmbState& v = vmb();
    if (v.set == 0) return;
    if (mode == 0) {
        const int16_t close = 2;
        // the virtual blocks live in work memory only: closed unwritten at the end.
        (void)BLKDZU(close, v.set);
        protocol(text(kTxtVmbMax) + " " + std::to_string(v.blocks) + text(kTxtVmbBlocks));
        int fixed = 0;
        for (int b = 1; b <= v.blocks; ++b)
            if (v.table[static_cast<size_t>(b)].fixes != 0) ++fixed;
        if (fixed > 0) protocol(text(kTxtVmbFixErrors) + " " + std::to_string(fixed));
        v.set = 0;
        // With no blocks, handles from before are refused; the table itself is cleared at the next
        // opening.
        v.blocks = 0;
    }
    v.started = false;
}

namespace {
void dump(const block::VmbState& v);
}  // namespace

void VMB_DUMP(const int16_t& /*unused*/) {
    const block::VmbState& v = vmb();
    if (v.set == 0) return;
    // A dump without memory for its lines is left out: it changes nothing.
    block::detail::quietly([&] { dump(v); });
}

namespace {

void dump(const block::VmbState& v) {
    protocol(text(kTxtVmbDumpBegin));
    protocol(text(kTxtVmbDumpSet) + std::to_string(v.set));
    protocol(text(kTxtVmbDumpCount) + std::to_string(v.blocks));
    protocol("");
    for (int b = 1; b <= v.blocks; ++b) {
        const block::VmbEntry& e = v.table[static_cast<size_t>(b)];
        protocol(fmt_int(b, 4) + " " + fmt_bits(e.units) + fmt_int(e.fixes, 4));
    }
    protocol(text(kTxtVmbDumpEnd));
}

}  // namespace
