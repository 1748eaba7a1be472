// Progress bar: the display, when adding redraws (more than one percent
// since the last drawing), setting, completion, the cap at the total, and
// totals that create nothing.
#include "velk/progress.h"

#include <string>

#include "alloc_walk.h"
#include "dialog_fixture.h"
#include "screen/colors.h"

namespace {

using dialog_test::DialogTest;

constexpr int16_t kRow = 2, kStart = 5, kLength = 50;
// The whole display is 50 wide: "0% " at 5, the bar from 8 (42 cells),
// " 100%" at 50 to 54, the percentage at 28.
constexpr int16_t kBar = 8, kWidth = 42, kPercent = 28;

class ProgressBar : public DialogTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DialogTest::SetUp());
        window_ = screen::window_at(screen::window_count())->number;
        // The attribute of colour 18, as the bar's done cells get it.
        BATTZ(int16_t{20}, int16_t{0}, int16_t{1}, int16_t{18});
        done_ = attribute(20, 0);
    }
    int16_t make(int32_t total) const {
        const int16_t ignored = 0;
        return PROZ_INI(ignored, total, kRow, kStart, kLength);
    }
    static int16_t add(int16_t mode, int16_t handle, int32_t amount) { return PROZ_ADD(mode, handle, amount); }
    uint16_t attribute(int16_t row, int16_t column) const {
        uint8_t ch = 0;
        uint16_t a = 0;
        EXPECT_TRUE(screen::window_cell(window_, row, column, ch, a));
        return a;
    }
    std::string row() const { return screen::window_row(window_, kRow); }
    std::string percent() const { return row().substr(kPercent, 3); }
    // Cells of the bar in the done colour.
    int done_cells() const {
        int n = 0;
        for (int16_t c = kBar; c < kBar + kWidth + 2; ++c) n += attribute(kRow, c) == done_ ? 1 : 0;
        return n;
    }
    int16_t window_ = 0;
    uint16_t done_ = 0;
};

TEST_F(ProgressBar, DrawsItsFrameAndRedrawsOncePerPercent) {
    const int16_t h = make(1000);
    ASSERT_GT(h, 0);
    const std::string blocks(kWidth, '\xDB');
    EXPECT_EQ(row().substr(kStart, kLength + 1), "0% " + blocks + " 100% ");
    for (int i = 0; i < 10; ++i) add(0, h, 1);
    EXPECT_EQ(percent(), "\xDB\xDB\xDB");  // ten units: nothing drawn yet
    EXPECT_EQ(done_cells(), 0);
    add(0, h, 2);  // twelve: 12 > 10
    EXPECT_EQ(percent(), "01\xDB");
    EXPECT_EQ(done_cells(), 1);  // round(12 x 42 / 1000)
    EXPECT_EQ(attribute(kRow, kBar), done_);
}

// Memory refused at each allocation while a bar is made: it is made and
// drawn whole, or not made at all; never does a refusal reach the guard
// half way through the drawing of a long job's bar.
TEST_F(ProgressBar, ARefusedAllocationMakesNoHalfBar) {
    const std::string frame = "0% " + std::string(kWidth, '\xDB') + " 100% ";
    const std::string blank = row();
    const int64_t steps =
        plat_test::allocation_walk([&] { BTEXT(kRow, int16_t{0}, blank.data(), static_cast<int32_t>(blank.size())); },
                                   [&] { return int64_t{make(1000)}; },
                                   [&](const plat_test::AllocStep& step, int64_t h) {
                                       EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                                       EXPECT_TRUE(h > 0 || step.refused) << h;
                                       if (h <= 0) return;
                                       EXPECT_EQ(row().substr(kStart, kLength + 1), frame);
                                       PROZ_END(int16_t{0}, static_cast<int16_t>(h));
                                   });
    EXPECT_GE(steps, 0);
}

TEST_F(ProgressBar, SetCapAndComplete) {
    const int16_t h = make(1000);
    add(-1, h, 500);
    EXPECT_EQ(percent(), "50\xDB");
    EXPECT_EQ(done_cells(), kWidth / 2);
    add(0, h, 5000);  // beyond the total: 100 and the full bar, never more
    EXPECT_EQ(percent(), "100");
    EXPECT_EQ(done_cells(), kWidth);
    EXPECT_EQ(row().substr(kBar + kWidth, 5), " 100%");

    const int16_t g = make(1000);
    add(1, g, 0);
    EXPECT_EQ(percent(), "100");
    EXPECT_EQ(done_cells(), kWidth);
    add(0, g, 11);  // completion starts again from 0
    EXPECT_EQ(percent().substr(0, 2), "01");
}

// The global replace's window (mask 540: 44 columns) with its bar of 40
// from column 1: the whole display stays inside the window.
TEST_F(ProgressBar, TheDisplayFitsTheLengthGiven) {
    const int16_t w = SWIND(int16_t{1000}, int16_t{1000}, int16_t{3}, int16_t{44}, int16_t{3}, int16_t{1});
    ASSERT_GT(w, 0);
    ASSERT_GT(PROZ_INI(int16_t{0}, int32_t{100}, int16_t{1}, int16_t{1}, int16_t{40}), 0);
    const std::string line = screen::window_row(w, 1);
    EXPECT_EQ(line.substr(1, 3), "0% ");
    EXPECT_EQ(line.substr(36, 5), " 100%") << line;
    EXPECT_EQ(line.substr(41), "   ") << line;
    RWIND();
}

TEST_F(ProgressBar, LargeTotalsKeepTheirPercentage) {
    const int16_t h = make(2'000'000'000);
    add(0, h, 1'999'999'999);
    EXPECT_EQ(percent().substr(0, 2), "99");
    add(0, h, 2'000'000'000);  // the sum does not wrap
    EXPECT_EQ(percent(), "100");
}

TEST_F(ProgressBar, NoTotalNoBarAndItGoesWithItsWindow) {
    EXPECT_EQ(make(0), -1);
    EXPECT_EQ(make(-5), -1);
    EXPECT_LT(add(0, -1, 1), 0);  // the registry rejects the handle
    const int16_t h = make(10);
    PROZ_END(int16_t{1}, h);
    EXPECT_EQ(add(0, h, 1), 0);
    PROZ_END(int16_t{0}, h);
    EXPECT_LT(add(0, h, 1), 0);

    ASSERT_GT(SWIND(int16_t{5}, int16_t{5}, int16_t{3}, int16_t{60}, int16_t{1}, int16_t{1}), 0);
    const int16_t in_window = make(100);
    ASSERT_GT(in_window, 0);
    RWIND();
    EXPECT_LT(add(0, in_window, 1), 0);
}

}  // namespace
