// Date, time, angle and colour fields.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "gfxkit/gfxkit.h"
#include "gfxkit/raster.h"
#include "mask_fixture.h"
#include "screen/keyfield.h"
#include "velk/angles.h"
#include "velk/datefields.h"
#include "velk/dates.h"

namespace mask_test {
namespace {

const std::string kFields =
    mask_text(3, 40, {{0, 10, 10}, {1, 10, 3}, {1, 15, 3}, {1, 20, 3}, {2, 10, 10}}, {"Wert:", "Farbe:", " "});

class ValueFields : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        texts({{kMask, kFields}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
        unit_ = WNK_GETEINH();
    }
    void TearDown() override {
        WNK_SETEINH(unit_);
        MSK_LOE(mask_);
        MaskTest::TearDown();
    }
    void set_up_mask() {
        int16_t zero = 0;
        for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
    }
    // Whether a window with `text` in one of its rows was on top while INKEY waited.
    static bool shown_window(const std::string& text) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    int16_t mask_ = 0;
    int16_t unit_ = 1;
};

TEST_F(ValueFields, AngleFieldShowsAndTakesTheProjectUnit) {
    struct Case {
        int16_t unit, flags;
        double radians;
        const char* shown;
        const char* name;
    } cases[] = {
        {1, 0, std::numbers::pi, "__200.0000", "Gon"},  // a plain angle, not a direction
        {1, velk::datefields::kNumberForm, std::numbers::pi / 2, "_-100.0000", "Gon"},
        {2, 0, std::numbers::pi / 2, "___90.0000", "Grad"},
    };
    for (const Case& c : cases) {
        WNK_SETEINH(c.unit);
        double v = c.radians;
        const int16_t h = MAF_WINK(c.flags, velk::to_addr(&v), int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1);
        set_up_mask();
        EXPECT_EQ(row(0).substr(10, 10), c.shown) << c.unit;
        EXPECT_NE(row(0).substr(21, 8).find(c.name), std::string::npos) << row(0);
        EXPECT_EQ(v, c.radians);  // showing never writes
        bind(mask_, 0, 1);
        POZ_LOE(h);
    }
}

TEST_F(ValueFields, TypedAngleIsCheckedAndConverted) {
    WNK_SETEINH(1);
    double v = std::numbers::pi;
    const int16_t h = MAF_WINK(int16_t{0}, velk::to_addr(&v), int16_t{1});
    bind(mask_, h, 1);
    script("50\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_NEAR(v, std::numbers::pi / 4, 1e-12);
    // 500 gon is no angle: the message, the focus stays, the value too.
    v = 1.0;
    seen().clear();
    script("500\n<Alt+Enter>\n<Enter>\n<Esc>");
    run(mask_);
    EXPECT_TRUE(shown_window("Winkelwert unzul"));
    EXPECT_EQ(v, 1.0);
}

TEST_F(ValueFields, DateFieldRefusesWhatDoesNotReadAsADate) {
    int16_t date = IDATUM("01.02.24", 8);
    ASSERT_NE(date, 0);
    const int16_t start = date;
    const int16_t h = MAF_DAZE(int16_t{0}, velk::to_addr(&date), int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    set_up_mask();
    char text[8];
    DATUMI(text, 8, start);
    EXPECT_EQ(row(0).substr(10, 8), std::string(text, 8));
    // Cleared and left: text 922 with a blank insert, and the focus stays.
    script("<F10>\n<Alt+Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(run(mask_), velk::mask::kCancelled);
    EXPECT_TRUE(shown_window("Eingabe          unzul"));
    EXPECT_EQ(date, start);
    script("15.03.25\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(date, IDATUM("15.03.25", 8));
}

TEST_F(ValueFields, TimeOfDayUsesTheTimeTexts) {
    int16_t time = IZEIT("12:30:00", 8);
    ASSERT_NE(time, 0);
    const int16_t h = MAF_DAZE(velk::datefields::kTimeOfDay, velk::to_addr(&time), int16_t{1});
    bind(mask_, h, 1);
    script("08:15:00\n<Alt+Enter>");
    run(mask_);
    EXPECT_EQ(time, IZEIT("08:15:00", 8));
}

// The colour button opens the colour dialog on the three variables: the
// typed field is stored first, so the dialog starts from it; red, green
// and blue are typed freely, a basic or a custom colour is taken over, the
// current colour is added to the custom colours, which stay for the run;
// a cancelled dialog changes nothing.
TEST_F(ValueFields, ColourButtonOpensTheColourDialog) {
    gfxkit::reset();  // the custom colours of a new run: all 0, 0, 255
    int16_t rgb[3] = {1, 2, 3};
    const int16_t h = MAF_RGBCOL(int16_t{0}, velk::to_addr(&rgb[0]), velk::to_addr(&rgb[1]), velk::to_addr(&rgb[2]),
                                 int16_t{0}, int16_t{2});
    ASSERT_GT(h, 0);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{3}, int16_t{10}), 0);  // the key fields of the window
    EXPECT_EQ(bind(mask_, h, 2, 4), 6);
    set_up_mask();
    EXPECT_NE(row(2).find("Farbe..."), std::string::npos) << row(2);

    script("12\n<Click 2 12>\n<Esc>\n<Alt+Enter>");
    run(mask_);
    EXPECT_EQ(rgb[0], 12);
    EXPECT_EQ(rgb[1], 2);
    EXPECT_TRUE(shown_window(" Rot:  12 "));

    seen().clear();
    script(
        "<Click 2 12>\n200\n<Enter>\n100\n<Enter>\n50\n<Alt+H>\n<Alt+G>\n<Down>\n<Enter>\n<Alt+E>\n"
        "<Enter>\n<Alt+Enter>\n<Alt+Enter>");
    run(mask_);
    EXPECT_TRUE(shown_window("Dunkelblau      0   0 168"));
    EXPECT_TRUE(shown_window("  1  200 100  50"));
    EXPECT_TRUE(shown_window("  2    0   0 255"));
    EXPECT_EQ(rgb[0], 200);
    EXPECT_EQ(rgb[1], 100);
    EXPECT_EQ(rgb[2], 50);
    EXPECT_EQ(row(1).substr(10, 13), "200  100  _50");
    EXPECT_NE(protocol().find("RGBBUTTON_FUNK-Ende     1"), std::string::npos);

    // The basic colour taken over shows in the fields before the dialog ends.
    seen().clear();
    script("<Click 2 12>\n<Alt+G>\n<Down>\n<Enter>\n<Alt+Enter>\n<Alt+Enter>");
    run(mask_);
    EXPECT_TRUE(shown_window(" Rot:  __0   Gr\x81n: __0   Blau: 168"));
    EXPECT_EQ(rgb[2], 168);

    seen().clear();
    script("<Click 2 12>\n<Alt+E>\n<Down>\n<Enter>\n<Esc>\n<Alt+Enter>");
    run(mask_);
    EXPECT_TRUE(shown_window("  1  200 100  50")) << "custom colours stay for the run";
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 168);
    gfxkit::reset();
}

}  // namespace
}  // namespace mask_test
