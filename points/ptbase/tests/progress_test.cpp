// The progress display of a rebuild on the real screen when no window can be
// opened any more: the rebuild runs without it, and the caller's windows
// stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "box_watch.h"
#include "pdb_fixture.h"
#include "ptbase/pdb.h"
#include "screen/textwin.h"
#include "screen/window.h"

using namespace ptbase_test;

namespace progress_test {

class Progress : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        screen_.start(dir_.string());
    }
    void TearDown() override {
        forget();
        screen_.stop();
        PdbTest::TearDown();
    }
    // Opens windows until the stack is full; the caller's top window is
    // the last one opened.
    static void fill_window_stack() {
        while (BF_INFO(int16_t{100}) < screen::kMaxWindows)
            ASSERT_GT(SWIND(int16_t{2}, int16_t{2}, int16_t{3}, int16_t{20}, int16_t{1}, int16_t{0}), 0);
    }
    box_watch::Screen screen_;
};

TEST_F(Progress, WithoutARoomForItsWindowNoneOfTheCallersIsClosed) {
    fill_window_stack();
    const int16_t depth = BF_INFO(int16_t{100}), active = BF_INFO(int16_t{0});
    EXPECT_EQ(PRO_NEU(int32_t{10}), -99);
    EXPECT_EQ(BF_INFO(int16_t{100}), depth);
    EXPECT_EQ(BF_INFO(int16_t{0}), active);
}

// A store left in use is rebuilt on opening, under a progress display from
// 250 points: with the window stack full it is rebuilt all the same.
TEST_F(Progress, ARebuildUnderAFullWindowStackLeavesTheCallersWindows) {
    ASSERT_EQ(open_db(), 0);
    for (int i = 1; i <= 300; ++i) {
        const std::string n = "P" + std::to_string(i);
        ASSERT_EQ(add(n.c_str(), 1000.0 + i, 2000.0 + i), i);
    }
    ASSERT_EQ(close_db(), 0);
    std::string bytes = read_file("velkx.pks");
    bytes[0] = 'I';
    bytes[1] = 'A';
    write_file("velkx.pks", bytes);
    forget();

    fill_window_stack();
    const int16_t depth = BF_INFO(int16_t{100}), active = BF_INFO(int16_t{0});
    ASSERT_EQ(open_db(), 0);
    EXPECT_TRUE(was_shown(7030));
    EXPECT_EQ(BF_INFO(int16_t{100}), depth) << "a window of the caller closed";
    EXPECT_EQ(BF_INFO(int16_t{0}), active);
    EXPECT_EQ(find("P1"), 1);
    EXPECT_EQ(find("P300"), 300);
    EXPECT_EQ(close_db(), 0);
    EXPECT_EQ(read_file("velkx.pks").substr(0, 2), "PS");
}

}  // namespace progress_test
