// The coordinate field in a mask: zeroing from the stored cursor place,
// display-only fields, and the point index of a position that is edited.
#include <gtest/gtest.h>

#include "pointdb_fixture.h"
#include "velk/mask.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/heightfield.h"
#include "ptmgr/hooks.h"
#include "ptmgr/settings.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr_test {
namespace {

// Drives the coordinate and height fields through scripted masks and checks what ends up in the
// caller's variables. A test installs the mask text, creates the mask, makes a field object over
// the addresses of local variables and binds it to the mask's fields. It then queues keys, runs
// the mask and deletes it. Results come back through those addresses, so the locals must live
// until the run is over. The picking tests add a hook that stands in for the graphics and answers
// from a global set beforehand.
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
        // The last argument matches the number of values the object serves: two here, four for
        // coordinates with both switches, three for a height with both.
        bind(mask_, h, 1, 2);
        return h;
    }
    // The keys must be queued before the run that consumes them. The mask is deleted afterwards,
    // so each further run needs a new one.
    void finish(const std::string& keys) {
        script(keys);
        run(mask_);
        MSK_LOE(mask_);
    }
    int16_t mask_ = 0;
};

TEST_F(CoordField, ValuesAreZeroedFromTheStoredCursorPlace) {
    uint8_t r[128];
    // The record is read first and stored back whole, so that patching two of its values leaves
    // the rest as they were.
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, r), 0);
    velk::put_le16(r + 10, 2);                          // easting: the second digit before the point
    velk::put_le16(r + 14, static_cast<uint16_t>(-2));  // northing: the second digit after it
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{2}, r), 0);
    double e = 123.456, n = 123.456;
    int32_t index = 0;
    open_mask(64, e, n, index);
    finish("<Alt+Enter>");
    // Place 2 clears the tens digit and all after it, 123.456 to 100.0; place -2 clears from the
    // second decimal on, 123.456 to 123.4.
    EXPECT_EQ(e, 100.0);
    EXPECT_EQ(n, 123.4);
    // Without option bit 6 nothing is zeroed.
    e = n = 123.456;
    // The stored places are still 2 and -2 here, so the different outcome comes from the option
    // alone.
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
    // Compared exactly: the value must be neither clamped to the database's range nor rewritten by
    // the display.
    EXPECT_EQ(e, 1.0e9);
    EXPECT_EQ(n, -1.0e9);
}

// The typed eastings lie 0.5 mm and 2 mm from the stored 1000.0, one on each side of the limit.
// The northing is left alone, so the easting by itself decides whether index 77 survives.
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

struct PickAnswer {
    int16_t status;
    double e, n;
    int32_t index;
};
// The hook's parameters leave no room for a test's own data, so the answer travels through this
// global; set it before the mask runs.
PickAnswer g_pick{};
// The outputs are written even with a cancelling status, so a field that ignored the status would
// be caught taking them over.
int16_t pick_position(double& e, double& n, int32_t& index) {
    e = g_pick.e;
    n = g_pick.n;
    index = g_pick.index;
    return g_pick.status;
}

class CoordPick : public CoordField {
  protected:
    // Masks offer picking in the graphics only while the CAD screen is open.
    void SetUp() override {
        CoordField::SetUp();
        velk::mask::set_cad_services({[] { return int16_t{1}; }, nullptr});
    }
    void TearDown() override {
        // The services and the hook outlive a single mask, so both are reset here to keep picking
        // out of later tests.
        velk::mask::set_cad_services({});
        ptmgr::set_position_pick_hook(nullptr);
        CoordField::TearDown();
    }
};

TEST_F(CoordPick, EditingAPickedPositionDropsItsPointIndex) {
    ptmgr::set_position_pick_hook(pick_position);
    struct Case {
        const char* keys;  // after the pick, typed into the easting
        int32_t index;
        double e;
    };
    // Home and Shift+End select the whole picked text, so the typed number replaces it instead of
    // being inserted into it.
    const Case cases[] = {
        {"<Alt+Enter>", 55, 1000.0},
        {"<Home>\n<Shift+End>\n1000.0005\n<Tab>\n<Alt+Enter>", 55, 1000.0005},  // within a millimetre
        {"<Home>\n<Shift+End>\n1000.002\n<Tab>\n<Alt+Enter>", 0, 1000.002},
    };
    for (const Case& c : cases) {
        g_pick = {0, 1000.0, 2000.0, 55};
        // The starting values differ from the picked ones, so an unchanged field cannot pass for a
        // successful pick.
        double e = 5.0, n = 6.0;
        int32_t index = 0;
        texts({{kMask, mask_test::mask_text(3, 40, {{0, 10, 12}, {1, 10, 12}, {2, 2, 8}, {2, 20, 9}},
                                            {"Rechts:", "Hoch:", ""})}});
        // Built by hand because open_mask fixes its own arguments for mask_new.
        mask_ = mask_new(55, kMask, 5, 10);
        const int16_t h = MAF_KOOR(16, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1, 2);
        finish(std::string("<F3>\n") + c.keys);
        EXPECT_EQ(index, c.index) << c.keys;
        // 1000.0005 may come back as 1000.000 or 1000.001, either 0.0005 away, which the tolerance
        // of 0.0006 just admits.
        EXPECT_NEAR(e, c.e, 0.0006) << c.keys;  // three decimals shown
        EXPECT_EQ(n, 2000.0) << c.keys;
    }
    // A cancelled pick changes nothing.
    g_pick = {9999, 1.0, 1.0, 9};
    double e = 5.0, n = 6.0;
    int32_t index = 3;
    // Uses the mask text installed in the loop; finish deleted only the mask.
    mask_ = mask_new(55, kMask, 5, 10);
    const int16_t h = MAF_KOOR(16, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{1});
    bind(mask_, h, 1, 2);
    finish("<F3>\n<Alt+Enter>");
    // The hook did write index 9 and easting 1.0, so 3 and 5.0 show that status 9999 made the
    // field discard them.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(e, 5.0);
}

TEST_F(CoordPick, NoGraphicsButtonAfterTheMainSystemChangedUntilTold) {
    ptmgr::set_position_pick_hook(pick_position);
    g_pick = {0, 1000.0, 2000.0, 55};
    for (const bool told : {false, true}) {
        double e = 5.0, n = 6.0;
        int32_t index = 0;
        texts({{kMask, mask_test::mask_text(3, 40, {{0, 10, 12}, {1, 10, 12}, {2, 2, 8}, {2, 20, 9}},
                                            {"Rechts:", "Hoch:", ""})}});
        mask_ = mask_new(55, kMask, 5, 10);
        const int16_t h = MAF_KOOR(16, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index), int16_t{1});
        ASSERT_GT(h, 0);
        // The field was made while another main position system was in force.
        int16_t other = 7, none = 0;
        POZ_CALL(int16_t{1000}, h, &other, &none);
        // Has to follow the message above, whose effect it undoes: untold, F3 leaves 5.0 and index
        // 0; told, the pick brings 1000.0 and 55.
        if (told) {
            EXPECT_EQ(MAF_KOOR_SETZ(int16_t{0}, h), 0);
        }
        bind(mask_, h, 1, 2);
        finish("<F3>\n<Alt+Enter>");
        EXPECT_EQ(index, told ? 55 : 0) << told;
        EXPECT_EQ(e, told ? 1000.0 : 5.0) << told;
    }
}

class SwitchFields : public PointDbTest {};

TEST_F(SwitchFields, ValuesTakeInputOnlyWhileValidAndNotProtected) {
    texts(
        {{kMask, mask_test::mask_text(5, 40, {{0, 10, 12}, {1, 10, 12}, {2, 10, 4}, {3, 10, 4}, {4, 2, 8}, {4, 20, 9}},
                                      {"Rechts:", "Hoch:", "Schutz:", "Gültig:", ""})}});
    struct Case {
        int16_t protection, validity;
        const char* keys;
        double e;
        int16_t protection_after;
    };
    // In the last case N clears the protection and Tab moves on to the validity; three Ups then
    // pass protection and northing to reach the easting, which takes the 7.
    const Case cases[] = {
        {0, 1, "7\n<Tab>\n<Alt+Enter>", 7.0, 0},  // open: typed
        {1, 1, "7\n<Tab>\n<Alt+Enter>", 1.0, 1},  // protected: the cursor starts past the values
        {0, 0, "7\n<Tab>\n<Alt+Enter>", 1.0, 0},  // not valid
        {1, 1, "N\n<Tab>\n<Up>\n<Up>\n<Up>\n7\n<Tab>\n<Alt+Enter>", 7.0, 0},  // unprotected, then typed
    };
    for (const Case& c : cases) {
        double e = 1.0, n = 2.0;
        int32_t index = 0;
        // Copies, because the field writes the switches back through their addresses and the table
        // of cases is const.
        int16_t protection = c.protection, validity = c.validity;
        const int16_t mask = mask_new(23, kMask, 0, 0);
        const int16_t h = MAF_KOOR_S(int16_t{0x3000}, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&index),
                                     velk::to_addr(&protection), velk::to_addr(&validity), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask, h, 1, 4);
        script(c.keys);
        run(mask);
        MSK_LOE(mask);
        EXPECT_NEAR(e, c.e, 0.0006) << c.keys;  // three decimals shown
        // The switch is checked as well as the value: 1 must stay 1 when nothing unprotects it,
        // and N must bring it to 0.
        EXPECT_EQ(protection, c.protection_after) << c.keys;
    }
}

TEST_F(SwitchFields, HeightWithItsSwitches) {
    texts({{kMask, mask_test::mask_text(4, 40, {{0, 10, 12}, {1, 10, 4}, {2, 10, 4}, {3, 2, 8}, {3, 20, 9}},
                                        {"Höhe:", "Schutz:", "Gültig:", ""})}});
    for (const int16_t protection_start : {int16_t{0}, int16_t{1}}) {
        double h = 1.0;
        int16_t protection = protection_start, validity = 1;
        const int16_t mask = mask_new(23, kMask, 0, 0);
        const int16_t f =
            MAF_HOE_S(int16_t{48}, velk::to_addr(&h), velk::to_addr(&protection), velk::to_addr(&validity), int16_t{1});
        ASSERT_GT(f, 0);
        bind(mask, f, 1, 3);
        // Both rounds get the same keys, so only the starting protection decides whether the
        // height becomes 7.0 or stays 1.0.
        script("7\n<Tab>\n<Alt+Enter>");
        run(mask);
        MSK_LOE(mask);
        EXPECT_EQ(h, protection_start == 0 ? 7.0 : 1.0) << protection_start;
    }
}

}  // namespace
}  // namespace ptmgr_test
