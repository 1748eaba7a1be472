// The library's static state: the last-error and exception cells, the slot
// table of open rasters, the clock of last use, the scratch buffers, and the
// zeroed blocks it hands across its boundary (private heap).
#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "internal.h"
#include "platform/time.h"
#include "raster/handles.h"
#include "velk/le.h"

namespace raster {
namespace {

constexpr int kSlots = 100;

uint8_t g_last_error = 0;
uint8_t g_exception = 0;
CRaster* g_slots[kSlots] = {};
Clock g_clock = nullptr;
std::vector<uint8_t> g_pack;
std::vector<uint8_t> g_read;

}  // namespace

// Returns 0 so that a failing function can end with `return fail(code)`. Both cells are
// overwritten together, and each keeps the low eight bits of the code.
int32_t fail(int32_t code) {
    g_last_error = static_cast<uint8_t>(code);
    g_exception = static_cast<uint8_t>(code);
    return 0;
}

int64_t now() { return g_clock != nullptr ? g_clock() : plat::utc_now(); }

void set_clock(Clock clock) { g_clock = clock; }

// Bytes of one row padded to a multiple of four: a width of 10 at 24 bits gives 30, then 32; a
// width of 5 at 4 bits gives 3, then 4. An unlisted bit depth and a row above kMaxBlock both
// return 0, as does a width of 0, so callers have to check for it.
uint32_t stride_for(int bits, uint32_t width) {
    uint64_t bytes = 0;
    switch (bits) {
        case 1: bytes = (uint64_t{width} + 7) / 8; break;
        case 4: bytes = (uint64_t{width} + 1) / 2; break;
        case 8: bytes = width; break;
        case 24: bytes = uint64_t{width} * 3; break;
        default: return 0;
    }
    bytes = (bytes + 3) & ~uint64_t{3};
    return bytes > kMaxBlock ? 0 : static_cast<uint32_t>(bytes);
}

void* alloc_block(uint32_t size) {
    if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
    velk::addr32_t a = 0;
    if (HEAP_ALLO4(static_cast<int32_t>(size), a) != 0 || a == 0) return nullptr;
    return velk::from_addr(a);
}

namespace {
int32_t saturated(double v) {
    // A NaN differs from itself. It and the out-of-range values must be caught before the cast,
    // since converting them to int32_t is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
}  // namespace

int32_t trunc32(double v) { return saturated(std::trunc(v)); }
int32_t floor32(double v) { return saturated(std::floor(v)); }

std::vector<uint8_t>& pack_scratch() { return g_pack; }
std::vector<uint8_t>& read_scratch() { return g_read; }

// The lowest free slot is taken, so a detached number is handed out again; -1 means that the table
// is full.
int32_t slot_attach(CRaster* r) {
    for (int i = 0; i < kSlots; ++i) {
        if (g_slots[i] == nullptr) {
            g_slots[i] = r;
            return i;
        }
    }
    return -1;
}

void slot_detach(int32_t slot) {
    if (slot >= 0 && slot < kSlots) g_slots[slot] = nullptr;
}

CRaster* slot_raster(int32_t slot) { return slot >= 0 && slot < kSlots ? g_slots[slot] : nullptr; }

void set_background(CRaster* r, uint32_t color) {
    r->header[kHdrBackground] = static_cast<uint8_t>(color);
    r->header[kHdrBackground + 1] = static_cast<uint8_t>(color >> 8);
    r->header[kHdrBackground + 2] = static_cast<uint8_t>(color >> 16);
    r->changed = 1;
}

void reset_state() {
    g_last_error = 0;
    g_exception = 0;
    for (auto& s : g_slots) s = nullptr;
    g_clock = nullptr;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. Pointers into the old bytes do not survive this.
    std::vector<uint8_t>().swap(g_pack);
    std::vector<uint8_t>().swap(g_read);
    reset_memory_cap();
    reset_interface();
}

}  // namespace raster

int32_t R_GetLastRasError() { return raster::g_last_error; }

int32_t R_SetLastRasError(int32_t code) {
    raster::g_last_error = static_cast<uint8_t>(code);
    return code;
}

void setEXCEPTION_CODE(int32_t code) { raster::g_exception = static_cast<uint8_t>(code); }
int32_t getEXCEPTION_CODE() { return raster::g_exception; }

void* calloc_velk(uint32_t size) {
    void* p = raster::alloc_block(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void free_velk(void* block) {
    if (block != nullptr) HEAP_FREE(velk::to_addr(block));
}
