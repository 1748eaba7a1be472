// The contour code list: order of its entries and the entry of a height.
#include <gtest/gtest.h>

#include "block/heap.h"
#include "block/stb.h"
#include "mesh/codelist.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

// Builds a fresh contour code list for each test, fills it with hand-packed entries and asks which
// entry a height falls on. Set-up starts the heap before the list is made, and every add and
// lookup goes through the one handle kept in list_. The range test at the end needs no list and
// calls the height check directly.
class CodeList : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        list_ = mesh::code_list_new();
        ASSERT_GT(list_, 0);
    }
    void TearDown() override {
        screen::registry_reset();
        block::heap_reset();
    }
    // Packs the entry little-endian: usable flag at byte 0, range at 2 and 10, interval at 18,
    // colour at 26; the rest stays zero.
    void add(double lower, double upper, double interval, int16_t colour, int16_t usable = 1) {
        uint8_t e[mesh::kCodeEntrySize] = {};
        velk::put_le16(e, static_cast<uint16_t>(usable));
        velk::put_f64(e + 2, lower);
        velk::put_f64(e + 10, upper);
        velk::put_f64(e + 18, interval);
        velk::put_le16(e + 26, static_cast<uint16_t>(colour));
        ASSERT_GE(mesh::code_list_add(list_, e), 0);
    }
    // A failed lookup gives -99, a colour no entry here uses.
    int16_t colour_of(double h) {
        uint8_t colours[14] = {}, label[56] = {};
        if (LDR_HOEATM(h, colours, label, list_) != 0) return -99;
        return velk::get_i16(colours);
    }
    int16_t list_ = 0;
};

TEST_F(CodeList, AHeightTakesTheLargerIntervalOfItsRange) {
    // 100 lies on both intervals and takes 55, though 11 was added first; 101 is no multiple of 5,
    // so 11 remains.
    add(0.0, 1000.0, 1.0, 11);
    add(0.0, 1000.0, 5.0, 55);
    add(1000.0, 2000.0, 10.0, 77);
    add(2000.0, 3000.0, 10.0, 88, 0);  // not usable
    const struct {
        double h;
        int16_t colour;
    } cases[] = {{100.0, 55},  {101.0, 11},    {100.0004, 55},
                 {101.5, -99}, {999.9996, 77},  // not below 1000 - 0.0005: the next range
                 {1010.0, 77}, {2010.0, -99},  {-1.0, -99}};
    for (const auto& c : cases) EXPECT_EQ(colour_of(c.h), c.colour) << c.h;
}

TEST(CodeListRange, HeightsOnTheIntervalWithinTheRange) {
    // The upper limit is 1000 - 0.0005 = 999.9995, so 999.9996 is already outside.
    EXPECT_EQ(LDR_HOEIMRAS(999.9996, 0.0, 1000.0, 1.0), 0);
    EXPECT_EQ(LDR_HOEIMRAS(999.0004, 0.0, 1000.0, 1.0), 1);
    EXPECT_EQ(LDR_HOEIMRAS(-0.0004, 0.0, 1000.0, 1.0), 1);
    EXPECT_EQ(LDR_HOEIMRAS(5.0, 0.0, 1000.0, 0.0), 0);  // no interval, no lines
    EXPECT_EQ(LDR_HOEIMRAS(2.5, 0.0, 1000.0, 0.5), 1);
}

}  // namespace
