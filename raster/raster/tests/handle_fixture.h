// Tests of the handle interface: the store's fixture, and every raster left
// open by a test closed without saving at its end.
#pragma once

#include "raster/handles.h"
#include "raster_fixture.h"

namespace ras_test {

class HandleTest : public RasterTest {
  protected:
    void TearDown() override {
        for (int32_t h = 0; h < kRasterSlots; ++h) {
            CRaster* r = raster::slot_raster(h);
            if (r == nullptr) continue;
            CRaster_DESTRUCTOR(r);
            raster::slot_detach(h);
            free_velk(r);
        }
        RasterTest::TearDown();
    }

    int32_t create(const std::string& name, char type, int bits) {
        const int32_t h = R_CreateRaster(path(name).c_str(), type, bits);
        EXPECT_GE(h, 0) << R_GetLastRasError() << " " << getEXCEPTION_CODE();
        return h;
    }
    int32_t open(const std::string& name) {
        const int32_t h = R_OpenRaster(path(name).c_str());
        EXPECT_GE(h, 0) << R_GetLastRasError() << " " << getEXCEPTION_CODE();
        return h;
    }
    // An 8-bit raster of w x h pixels in quadrants of qw x qh, pixel (y, x)
    // = fn(y, x), closed.
    template <typename Fn>
    void make_indexed(const std::string& name, int32_t w, int32_t h, int32_t qw, int32_t qh, Fn&& fn) {
        const int32_t r = create(name, 'I', 8);
        ASSERT_EQ(R_CreateFrame(r, w, h, qw, qh), 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) ASSERT_EQ(R_SetPixel(r, y, x, fn(y, x)), 1);
        ASSERT_EQ(R_CloseRaster(r), 1);
    }
};

inline uint32_t pixel_of(int32_t handle, int32_t row, int32_t column) {
    uint8_t px[3] = {0, 0, 0};
    if (!R_GetPixel(handle, row, column, px)) return 0xFFFFFFFFu;
    return px[0] | px[1] << 8 | px[2] << 16;
}

}  // namespace ras_test
