// The reading window of the host programs.
#include "kanal/progress.h"

#include <string>

#include "kanal_fixture.h"
#include "velk/progress.h"

namespace {

using KanalReadingWindow = kanal_test::KanalScreen;

// Joins the rows of the topmost window, one per line, starting at row -1; with top 10 and bottom
// 14 these are rows -1 to 2. At least one window must be open.
std::string top_window() {
    const WindowRecord& w = *screen::window_at(screen::window_count());
    std::string rows;
    for (int16_t r = -1; r <= w.bottom - w.top - 2; ++r) rows += screen::window_row(w.number, r) + "\n";
    return rows;
}

TEST_F(KanalReadingWindow, LineAndBarNearTheBottom) {
    struct Case {
        int16_t flags;
        int32_t total;
        // The literal with \x81 is split because the hex escape would otherwise take in the
        // following f.
        const char* line;
    } const cases[] = {
        {0, 250, "Daten des Kanalnetzes   werden gelesen"},
        {1, 0,
         "Daten des Kanalnetzes   werden gepr\x81"
         "ft"},
    };
    for (const Case& c : cases) {
        const int16_t before = screen::window_count();
        // Starting from -7 proves that BALKEN itself sets the handle to 0 when the total is 0.
        int16_t handle = -7;
        BALKEN(0, c.flags, handle, c.total);
        ASSERT_EQ(screen::window_count(), before + 1);
        const std::string rows = top_window();
        EXPECT_NE(rows.find(c.line), std::string::npos) << rows;
        EXPECT_EQ(rows.find('#'), std::string::npos) << rows;
        if (c.total > 0) {
            EXPECT_GT(handle, 0);
            EXPECT_GE(PROZ_ADD(int16_t{0}, handle, int32_t{125}), 0);
        } else {
            EXPECT_EQ(handle, 0) << "no bar";
        }
        // The closing call gets the handle from the opening one, and the window count must return
        // to its earlier value with or without a bar.
        BALKEN(1, c.flags, handle, c.total);
        EXPECT_EQ(screen::window_count(), before);
    }
    int16_t handle = 0;
    BALKEN(1, 0, handle, 0);
    EXPECT_EQ(screen::window_count(), 1) << "closing again leaves the host's window";
    EXPECT_TRUE(kanal_test::seen().empty());
}

}  // namespace
