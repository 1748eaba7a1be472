// The memory cap shared by every open raster: before a pixel block is made
// the store asks for room, and the least recently used quadrants of all
// open rasters are written back and dropped, 32 per round, until it fits.
#include <algorithm>

#include "internal.h"

namespace raster {
namespace {

constexpr uint32_t kDefaultCap = 10485760;
constexpr int32_t kLowestCap = 5242880;
constexpr int kRound = 32;
constexpr int kSlots = 100;

uint32_t g_cap = kDefaultCap;
uint32_t g_resident = 0;

int64_t budget() { return int64_t{g_cap} - int64_t{g_resident}; }

// Oldest first, equal times in scan order, at most kRound entries.
struct Candidates {
    CQuadrant* q[kRound];
    int n = 0;

    void offer(CQuadrant* c) {
        if (n == kRound && c->last_use >= q[n - 1]->last_use) return;
        int at = n < kRound ? n : kRound - 1;
        while (at > 0 && q[at - 1]->last_use > c->last_use) --at;
        const int last = n < kRound ? n : kRound - 1;
        for (int k = last; k > at; --k) q[k] = q[k - 1];
        q[at] = c;
        if (n < kRound) ++n;
    }
};

template <typename Fn>
void each_frame(Fn&& fn) {
    for (int s = 0; s < kSlots; ++s) {
        CRaster* r = slot_raster(s);
        if (r == nullptr) continue;
        for (int f = 0; f < frame_count(r) && f < kRasterMaxFrames; ++f) {
            if (r->frames[f] != nullptr) fn(r, f, *r->frames[f]);
        }
    }
}

}  // namespace

void resident_add(uint32_t bytes) { g_resident += bytes; }
void resident_sub(uint32_t bytes) { g_resident = bytes > g_resident ? 0 : g_resident - bytes; }

void reset_memory_cap() {
    g_cap = kDefaultCap;
    g_resident = 0;
}

}  // namespace raster

int32_t R_SetMemMax(int32_t bytes) {
    if (bytes <= raster::kLowestCap) return 0;
    raster::g_cap = static_cast<uint32_t>(bytes);
    R_ProvideMemory(0);
    return 1;
}

uint32_t R_GetMemMax() { return raster::g_cap; }

int32_t R_ProvideMemory(uint32_t bytes) {
    using namespace raster;
    if (bytes > g_cap) return 0;
    while (budget() < int64_t{bytes}) {
        Candidates list;
        each_frame([&](CRaster*, int, CFrame& f) {
            const uint64_t n = uint64_t{f.columns} * f.rows;
            for (uint64_t i = 0; i < n; ++i) {
                CQuadrant* q = &f.quads[i];
                if (q->state == kQuadPixels && q->bits != nullptr) list.offer(q);
            }
        });
        if (list.n == 0) break;
        const uint32_t before = g_resident;
        for (int k = 0; k < list.n; ++k) CQuadrant_Purge(list.q[k]);
        // A round that could write nothing back (a full disk) frees nothing: stop.
        if (g_resident == before) break;
    }
    return 1;
}

int32_t R_MemInfo(uint32_t* total, uint32_t* shown, uint32_t* resident, uint32_t* cap) {
    using namespace raster;
    uint64_t all = 0, visible = 0;
    each_frame([&](CRaster* r, int index, CFrame& f) {
        const uint64_t n = uint64_t{f.columns} * f.rows;
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t size = CQuadrant_nativeSize(&f.quads[i]);
            all += size;
            const bool on = index != 0 || r->onoff == nullptr || (r->onoff[i / 8] >> (i % 8)) & 1u;
            if (on) visible += size;
        }
    });
    const auto clamp = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    if (total != nullptr) *total = clamp(all);
    if (shown != nullptr) *shown = clamp(visible);
    if (resident != nullptr) *resident = g_resident;
    if (cap != nullptr) *cap = g_cap;
    return 1;
}
