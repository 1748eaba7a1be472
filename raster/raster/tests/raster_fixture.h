// The raster store's tests: a heap, a temporary folder, rasters made and
// attached to the slot table as the handle interface does, a settable
// clock, and readers of the file's own bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "block/heap.h"
#include "file_damage.h"
#include "platform/files.h"
#include "raster/raster.h"
#include "test_dir.h"
#include "velk/le.h"

namespace ras_test {

using Bytes = std::vector<uint8_t>;

inline int64_t g_tick = 1000;
inline int64_t fixed_clock() { return g_tick; }
inline int64_t counting_clock() { return g_tick++; }

class RasterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        raster::reset_state();
        g_tick = 1000;
    }
    void TearDown() override {
        for (auto& [r, slot] : made_) {
            CRaster_DESTRUCTOR(r);
            raster::slot_detach(slot);
            free_velk(r);
        }
        made_.clear();
        plat::io_fail_disarm();
        raster::reset_state();
        plat::files_reset();
        block::heap_reset();
    }

    std::string path(const std::string& name) const { return dir_ / name; }

    // A made record in a slot, as the handle interface keeps it.
    CRaster* make() {
        auto* r = static_cast<CRaster*>(calloc_velk(sizeof(CRaster)));
        // A refused record ends the test here: the routines take a made record.
        if (r == nullptr) throw std::runtime_error("the raster record's memory was refused");
        CRaster_CRaster(r);
        made_.push_back({r, raster::slot_attach(r)});
        return r;
    }
    CRaster* create(const std::string& name, char type, int bits) {
        CRaster* r = make();
        EXPECT_EQ(CRaster_Create(r, path(name).c_str(), type, bits), 1) << R_GetLastRasError();
        return r;
    }
    CRaster* open(const std::string& name) {
        CRaster* r = make();
        EXPECT_EQ(CRaster_Open(r, path(name).c_str()), 1) << R_GetLastRasError();
        return r;
    }
    // Destroys a record early (its file closed), freeing its slot.
    void destroy(CRaster* r) {
        for (size_t i = 0; i < made_.size(); ++i) {
            if (made_[i].first != r) continue;
            CRaster_DESTRUCTOR(r);
            raster::slot_detach(made_[i].second);
            free_velk(r);
            made_.erase(made_.begin() + static_cast<long>(i));
            return;
        }
    }

    Bytes file(const std::string& name) const {
        const std::string s = file_damage::read_file(path(name));
        return Bytes(s.begin(), s.end());
    }
    void put_file(const std::string& name, const Bytes& b) const {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    static uint32_t u32(const Bytes& b, size_t at) { return velk::get_le32(b.data() + at); }
    static uint32_t hdr(const CRaster* r, int field) { return velk::get_le32(r->header + field); }

    // A block of a quadrant filled by `fn(block row, byte)`.
    template <typename Fn>
    // None for a quadrant a refused open never made.
    static Bytes block_of(const CQuadrant* q, Fn&& fn) {
        if (q == nullptr) return {};
        Bytes b(CQuadrant_nativeSize(q));
        for (uint32_t y = 0; y < q->height; ++y)
            for (uint32_t x = 0; x < q->stride; ++x) b[y * q->stride + x] = static_cast<uint8_t>(fn(y, x));
        return b;
    }

    plat_test::TempDir dir_;
    std::vector<std::pair<CRaster*, int32_t>> made_;
};

inline uint32_t pixel(CRaster* r, int frame, int row, int column) {
    uint8_t px[3] = {0, 0, 0};
    if (!CFrame_GetPixel(CRaster_GetFrame(r, frame), row, column, px)) return 0xFFFFFFFFu;
    return px[0] | px[1] << 8 | px[2] << 16;
}

}  // namespace ras_test
