// The height field in a mask: zeroing from the project's cursor place and
// the height taken from the point table.
#include <gtest/gtest.h>

#include "pointdb_fixture.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/settings.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

class HeightField : public PointDbTest {
  protected:
    double run_field(int16_t options, double start, const std::string& keys) {
        texts({{kMask, mask_test::mask_text(2, 40, {{0, 10, 12}, {1, 2, 8}, {1, 20, 9}}, {"Höhe:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask, 0);
        double h = start;
        const int16_t f = MAF_HOE(options, int16_t{7}, velk::to_addr(&h), int16_t{1});
        EXPECT_GT(f, 0);
        bind(mask, f, 1);
        script(keys);
        run(mask);
        MSK_LOE(mask);
        return h;
    }
};

TEST_F(HeightField, ZeroedFromTheCursorPlaceInAFreshMask) {
    // The project's defaults: cursor and zeroing on at place 2.
    EXPECT_EQ(run_field(64, 123.456, "<Alt+Enter>"), 100.0);
    uint8_t r[132];
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    velk::put_le16(r + 6, static_cast<uint16_t>(-2));
    ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, r), 0);
    EXPECT_EQ(run_field(64, 123.456, "<Alt+Enter>"), 123.4);
    EXPECT_EQ(run_field(0, 123.456, "<Alt+Enter>"), 123.456);
}

// F6 keeps the cursor's place as the project's place (switch on), F7 turns
// the switch off; both in record 11517, as the coordinate field does.
TEST_F(HeightField, F6KeepsTheCursorPlaceAndF7DropsIt) {
    uint8_t r[132];
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    velk::put_le16(r + 2, 0);
    velk::put_le16(r + 6, 5);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{2}, r), 0);
    EXPECT_EQ(run_field(64, 123.456, "<Home>\n<Right>\n<F6>\n<Alt+Enter>"), 123.456);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 1);
    EXPECT_NE(velk::get_i16(r + 6), 5);
    run_field(64, 123.456, "<F7>\n<Alt+Enter>");
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 0);
}

TEST_F(HeightField, TableButtonTakesThePointsHeight) {
    add("100", 1, 1, 12.5);
    add("200", 2, 2, 47.25);
    EXPECT_EQ(run_field(1, 0.0, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Esc>"), 47.25);
    // Without option bit 0 there is no table.
    EXPECT_EQ(run_field(0, 0.0, "<F2>\n<Down>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>"), 0.0);
}

}  // namespace
}  // namespace ptmgr_test
