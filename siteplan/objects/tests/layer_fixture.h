// Object tests on the record files of one layer: a layer record written to
// the layer table, a layer object reading it, and data objects bound to it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "../../store/tests/lines_fixture.h"
#include "block/stb.h"
#include "sitelib/layers.h"
#include "sitelib/objects.h"
#include "velk/le.h"

namespace objects_test {

class LayerTest : public lines_test::LineTest {
  protected:
    // The layer's name (at most 12 characters).
    explicit LayerTest(const char* name) : name_(name) {}
    void SetUp() override {
        LineTest::SetUp();
        sitelib::objects_reset();
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        sitelib::LayerRecord r{};
        r.number = 3;
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name_, std::strlen(name_));
        std::memset(r.long_name, ' ', sizeof r.long_name);
        r.flags = 3;
        uint8_t raw[sitelib::kLayerRecordSize];
        sitelib::pack_layer(r, raw);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
        layer_ = LP_SHINEU(kZero);
        ASSERT_GT(layer_, 0);
        ASSERT_EQ(LP_SHILES(kZero, layer_, 1), 0);
    }
    void TearDown() override {
        LP_SHIZU(kZero, layer_);
        // A hatching a test set must not reach the next test.
        sitelib::set_embankment_hatching(nullptr);
        sitelib::objects_reset();
        LineTest::TearDown();
    }
    // An object of the layer, bound to it, with its files open (created
    // when missing).
    int16_t object(int32_t (*creator)(const int16_t&, const int16_t&)) {
        const int32_t h = creator(kZero, layer_);
        EXPECT_GT(h, 0);
        const auto handle = static_cast<int16_t>(h);
        EXPECT_EQ(LP_SHIDAO(kZero, layer_, handle), 0);
        EXPECT_EQ(LP_DAODAUF(int16_t{1}, handle), 0);
        return handle;
    }
    static int16_t counter(int32_t point) {
        int16_t count = -1, mask = 0, status = 0;
        PKT_VZLES(point, count, mask, status);
        return count;
    }
    static constexpr int16_t kZero = 0;
    const char* name_;
    int16_t layer_ = 0;
};

}  // namespace objects_test
