// The private heap. Each allocation carries a header (magic word, size,
// check word) in front of the caller's bytes and a guard word behind them,
// and is listed in a registry, so HEAP_FREE refuses addresses it did not
// hand out and HEAP_CHECK finds overwritten guards. Addresses are 32-bit
// (the process is i386) and are the handles of their allocations.
#include "block/heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>

#include "internal.h"
#include "platform/memory.h"

namespace block {
namespace {

constexpr uint32_t kHeadMagic = 0x4B4C4256u;  // "VBLK"
constexpr uint32_t kTailMagic = 0x50414548u;  // "HEAP"
constexpr uint32_t kHeaderSize = 16;          // keeps the caller's bytes 16-byte aligned
constexpr uint32_t kTailSize = 4;
// Larger requests cannot be met by a 32-bit process; they fail with -1.
constexpr uint32_t kMaxRequest = 0x7FFFFFFFu - kHeaderSize - kTailSize;

struct Heap {
    bool exists = false;
    std::unordered_map<velk::addr32_t, uint32_t> blocks;  // address -> size
};

Heap* g_heap = nullptr;
uint32_t g_limit = 0;  // for tests: larger requests are refused (0: none)

// A request no block can meet: beyond a 32-bit process, or the test limit.
bool too_large(uint32_t size) { return size > kMaxRequest || (g_limit != 0 && size > g_limit); }

// Made on first use and freed, with every block still allocated, when the
// library ends (unloaded, or at the end of the process after every library
// that links this one). A call after that end finds no heap.
Heap& heap() {
    if (g_heap == nullptr) g_heap = new Heap;
    return *g_heap;
}

// The heap's table, made on first use; nullptr when there is no memory to
// make it (nothing is allocated then either).
Heap* heap_table() noexcept {
    try {
        return &heap();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint32_t check_word(velk::addr32_t address, uint32_t size) { return (address ^ size) * 2654435761u; }

void write_guards(uint8_t* base, uint32_t size) {
    const velk::addr32_t address = velk::to_addr(base + kHeaderSize);
    const uint32_t words[4] = {kHeadMagic, size, check_word(address, size), kHeadMagic};
    std::memcpy(base, words, sizeof words);
    std::memcpy(base + kHeaderSize + size, &kTailMagic, kTailSize);
}

bool guards_intact(velk::addr32_t address, uint32_t size) {
    const uint8_t* base = velk::from_addr<uint8_t>(address) - kHeaderSize;
    uint32_t words[4];
    std::memcpy(words, base, sizeof words);
    uint32_t tail;
    std::memcpy(&tail, base + kHeaderSize + size, kTailSize);
    return words[0] == kHeadMagic && words[1] == size && words[2] == check_word(address, size) &&
           words[3] == kHeadMagic && tail == kTailMagic;
}

// Records a block in the table; false (the block freed) when the table
// itself cannot grow.
bool enter(Heap& h, uint8_t* base, uint32_t size) {
    try {
        h.blocks[velk::to_addr(base + kHeaderSize)] = size;
        return true;
    } catch (const std::bad_alloc&) {
        std::free(base);
        return false;
    }
}

int32_t allocate(uint32_t size, velk::addr32_t& address) {
    address = 0;
    Heap* table = heap_table();
    if (table == nullptr) return -1;
    Heap& h = *table;
    if (!h.exists || too_large(size) || plat::alloc_refused()) return -1;
    auto* base = static_cast<uint8_t*>(std::malloc(kHeaderSize + size + kTailSize));
    if (base == nullptr) return -1;
    write_guards(base, size);
    if (!enter(h, base, size)) return -1;
    address = velk::to_addr(base + kHeaderSize);
    return 0;
}

void release(velk::addr32_t address) { std::free(velk::from_addr<uint8_t>(address) - kHeaderSize); }

[[gnu::destructor]] void free_heap() {
    if (g_heap == nullptr) return;
    for (const auto& [address, size] : g_heap->blocks) release(address);
    delete g_heap;
    g_heap = nullptr;
}

// The request is still met: a box that finds no memory for its text is not
// shown, and the allocation goes on as it would after the box.
void zero_request_box(const char* caption) {
    try {
        detail::box(caption, detail::text(detail::kTxtZeroBytes), detail::BoxIcon::kStop);
    } catch (const std::bad_alloc&) {}
}

}  // namespace

void heap_reset() {
    Heap& h = heap();
    for (const auto& [address, size] : h.blocks) release(address);
    h.blocks.clear();
    h.exists = false;
    g_limit = 0;
}

void set_heap_limit(uint32_t bytes) { g_limit = bytes; }

int32_t heap_allocation_count() { return static_cast<int32_t>(heap().blocks.size()); }

}  // namespace block

using block::heap;

int32_t _HEAP_INI() {
    block::Heap* h = block::heap_table();
    if (h == nullptr) return -2;  // the heap could not be made
    if (h->exists) return -1;
    h->exists = true;
    return 0;
}

int32_t _HEAP_END() {
    if (block::g_heap == nullptr || !block::g_heap->exists) return -1;
    block::heap_reset();
    return 0;
}

int32_t HEAP_ALLO(const int16_t& size, velk::addr32_t& address) {
    if (size == 0) block::zero_request_box("HEAP_ALLO");
    // The 16-bit size is sign-extended: a negative one is an impossible request.
    return block::allocate(static_cast<uint32_t>(static_cast<int32_t>(size)), address);
}

int32_t HEAP_ALLO4(const int32_t& size, velk::addr32_t& address) {
    if (size == 0) block::zero_request_box("HEAP_ALLO4");
    return block::allocate(static_cast<uint32_t>(size), address);
}

int32_t HEAP_ALMAX(const int16_t& size, velk::addr32_t& address) {
    if (size < 0) {
        // The refusal is the answer; without memory for its text the box is not shown.
        block::detail::quietly([] {
            block::detail::box("HEAP_ALMAX", block::detail::text(block::detail::kTxtAboveMax),
                               block::detail::BoxIcon::kStop);
        });
        return -1;
    }
    if (size == 0) block::zero_request_box("HEAP_ALMAX");
    const int32_t size4 = size;
    if (HEAP_ALLO4(size4, address) != 0) return -1;
    return size4;
}

int32_t HEAP_REALLO4(const int32_t& size, velk::addr32_t& address) {
    if (size == 0) block::zero_request_box("HEAP_REALLO");
    if (block::g_heap == nullptr) return -1;  // no heap: no block to grow
    block::Heap& h = *block::g_heap;
    const auto it = h.blocks.find(address);
    if (!h.exists || it == h.blocks.end()) return -1;
    const uint32_t new_size = static_cast<uint32_t>(size);
    if (block::too_large(new_size) || plat::alloc_refused()) return -1;
    // realloc may grow in place or move the pages without copying them, so a
    // table grown step by step stays cheap; on failure the old block stands.
    auto* base = std::realloc(velk::from_addr<uint8_t>(address) - block::kHeaderSize,
                              block::kHeaderSize + new_size + block::kTailSize);
    if (base == nullptr) return -1;
    block::write_guards(static_cast<uint8_t*>(base), new_size);
    address = velk::to_addr(static_cast<uint8_t*>(base) + block::kHeaderSize);
    // The entry moves to the new address without a new allocation, which
    // could fail after the block had moved.
    auto entry = h.blocks.extract(it);
    entry.key() = address;
    entry.mapped() = new_size;
    h.blocks.insert(std::move(entry));
    return 0;
}

namespace block {
bool heap_readable(velk::addr32_t address, uint32_t length) {
    if (g_heap == nullptr) return false;
    const Heap& h = *g_heap;
    if (!h.exists || address == 0) return false;
    // Callers mostly ask for a block from its start.
    if (const auto it = h.blocks.find(address); it != h.blocks.end()) return length <= it->second;
    for (const auto& [start, size] : h.blocks) {
        if (address >= start && static_cast<uint64_t>(address) + length <= static_cast<uint64_t>(start) + size)
            return true;
    }
    return false;
}
}  // namespace block

int32_t HEAP_FREE(const velk::addr32_t& address) {
    if (block::g_heap == nullptr) return -1;  // no heap: nothing of it to free
    block::Heap& h = *block::g_heap;
    if (address == 0 || !h.exists) return -1;
    const auto it = h.blocks.find(address);
    if (it == h.blocks.end()) return -1;
    block::release(address);
    h.blocks.erase(it);
    return 0;
}

void HEAP_CHECK() {
    if (block::g_heap == nullptr || !block::g_heap->exists) return;
    for (const auto& [address, size] : block::g_heap->blocks) {
        if (!block::guards_intact(address, size)) {
            // Without memory for its text the box is not shown; the check has no answer to give.
            block::detail::quietly([] {
                block::detail::box("HEAP_CHECK", block::detail::text(block::detail::kTxtHeapDamaged),
                                   block::detail::BoxIcon::kStop);
            });
            return;
        }
    }
}

void HEAP_DUMP(const int32_t& /*ignored*/) {}

int32_t RASTERMEM() {
    plat::MemoryStatus st;
    try {
        plat::memory_status(st);
    } catch (const std::bad_alloc&) {
        return 0;  // no memory even to ask: no budget
    }
    // Truncated toward zero to 32 bits, as the budget always was.
    const double a_real = 0.6 * static_cast<double>(st.avail_physical) + 0.25 * static_cast<double>(st.avail_page_file);
    const double b_real = 0.5 * static_cast<double>(st.avail_virtual);
    constexpr double kLimit = 2147483647.0;
    const int32_t a = static_cast<int32_t>(a_real < kLimit ? a_real : kLimit);
    const int32_t b = static_cast<int32_t>(b_real < kLimit ? b_real : kLimit);
    return a < b ? a : b;
}
