// The coordinate field in a mask: zeroing from the stored cursor place,
// display-only fields, and the point index of a position that is edited.
#include <gtest/gtest.h>

#include "pointdb_fixture.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/settings.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr_test {
namespace {

class CoordField : public PointDbTest {
  protected:
    // A mask with the two coordinate fields; the handle of the field object.
    int16_t open_mask(int16_t options, double& e, double& n, int32_t& index) {
        texts({{kMask, mask_test::mask_text(3, 40, {{0, 10, 12}, {1, 10, 12}, {2, 2, 8}, {2, 20, 9}},
                                            {"Rechts:", "Hoch:", ""})}});
        mask_ = mask_new(23, kMask, 0, 0);
        EXPECT_GT(mask_, 0);
        const int16_t h = MAF_KOOR(options, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask_, h, 1, 2);
        return h;
    }
    void finish(const std::string& keys) {
        script(keys);
        run(mask_);
        MSK_LOE(mask_);
    }
    int16_t mask_ = 0;
};

TEST_F(CoordField, ValuesAreZeroedFromTheStoredCursorPlace) {
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, r), 0);
    velk::put_le16(r + 10, 2);                          // easting: the second digit before the point
    velk::put_le16(r + 14, static_cast<uint16_t>(-2));  // northing: the second digit after it
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{2}, r), 0);
    double e = 123.456, n = 123.456;
    int32_t index = 0;
    open_mask(64, e, n, index);
    finish("<Alt+Enter>");
    EXPECT_EQ(e, 100.0);
    EXPECT_EQ(n, 123.4);
    // Without option bit 6 nothing is zeroed.
    e = n = 123.456;
    open_mask(0, e, n, index);
    finish("<Alt+Enter>");
    EXPECT_EQ(e, 123.456);
}

TEST_F(CoordField, DisplayOnlyFieldHasNoBoundsAndStateZero) {
    double e = 1.0e9, n = -1.0e9;  // far outside the database's range
    int32_t index = 0;
    const int16_t h = open_mask(256, e, n, index);
    int16_t a = 0, b = 1;
    EXPECT_EQ(POZ_CALL(velk::msg::kFldState, h, &a, &b) & 0x07, 0);
    finish("<Alt+Enter>");
    EXPECT_EQ(e, 1.0e9);
    EXPECT_EQ(n, -1.0e9);
}

TEST_F(CoordField, EditingThePositionDropsThePointIndex) {
    struct Case {
        const char* keys;
        int32_t index;
    };
    const Case cases[] = {
        {"1000.0005\n<Tab>\n<Alt+Enter>", 77},  // within a millimetre: still that point
        {"1000.002\n<Tab>\n<Alt+Enter>", 0},
    };
    for (const Case& c : cases) {
        double e = 1000.0, n = 2000.0;
        int32_t index = 77;
        open_mask(0, e, n, index);
        finish(c.keys);
        EXPECT_EQ(index, c.index) << c.keys;
    }
}

}  // namespace
}  // namespace ptmgr_test
