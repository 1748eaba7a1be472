// Undo steps: every kind of change taken back to the image it started
// from, the ten-step window, shared sets and the marks of the menu item.
#include <functional>

#include "fixture.h"
#include "platform/memory.h"
#include "recedit/undo.h"

namespace recedit_test {
namespace {

// Mode and code of each mark in the order reported; the tests look at the last entry, the mark now
// in force.
std::vector<std::pair<int16_t, int16_t>> g_marks;
// The test's own record, though the library calls it: a walk refuses nothing
// of what it keeps (as the editor fixture's watcher).
void record_mark(int16_t mode, int16_t code) {
    const int32_t saved = plat::g_library_calls;
    plat::g_library_calls = 0;
    g_marks.emplace_back(mode, code);
    plat::g_library_calls = saved;
}

class UndoTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        recedit::undo_reset();
        // Cleared after the reset and before the hook is set and CEUINI runs, so that what the
        // list holds at the start of a test comes from this set-up alone.
        g_marks.clear();
        recedit::set_menu_mark_hook(record_mark);
        CEUINI();
    }
    void TearDown() override {
        recedit::undo_reset();
        StoreTest::TearDown();
    }
    static void record(int16_t kind, int16_t h, int32_t first, int32_t last, int16_t column = 0, int16_t width = 0) {
        // Fixed screen values to fill the call; undo() receives their counterparts and drops them,
        // so no test here depends on them.
        const int32_t shown = 7;
        const int16_t row = 3, col = 4, first_col = 1;
        const int8_t changed = 1;
        CEUSIC_WC(kind, first, last, column, width, shown, row, col, first_col, h, changed);
    }
    // The result is 0 when a step was taken back and 1 when the file has none left or has no undo
    // set.
    static int16_t undo(int16_t h) {
        int32_t shown = 0;
        int16_t row = 0, col = 0, first_col = 0, status = 0;
        CEUHOL_WC(h, int16_t{0}, shown, row, col, first_col, status);
        return status;
    }
    // Changes line n through the line buffer, as the editor does.
    static void change_line(int16_t h, int32_t n, const std::string& text) {
        int16_t status = 0;
        // Reading line n first makes it the buffer's line: CDEUPD below gets neither a handle nor
        // a line number.
        CDERED(h, n, status);
        RecLineBuffer b{};
        COEDZINFO(int16_t{1}, &b);
        // Blanks over the whole field first, so nothing of a longer old line stays behind the new
        // text. The text must fit into b.text, as the copy does not check it.
        std::memset(b.text, ' ', sizeof b.text);
        std::memcpy(b.text, text.data(), text.size());
        b.length = static_cast<int16_t>(text.size());
        b.changed = 1;
        COEDZINFO(int16_t{2}, &b);
        // Recorded before CDEUPD stores the buffer, while the image still holds the old line that
        // undo has to bring back.
        record(1, h, n, n);
        CDEUPD(status);
    }
    int16_t open_with_undo(const std::string& body) {
        const int16_t h = load_text(body);
        // Starts at -1 so that a call that leaves the status alone does not pass for success.
        int16_t status = -1;
        CEUNEU(int16_t{0}, h, status);
        EXPECT_EQ(status, 0);
        return h;
    }
};

TEST_F(UndoTest, EveryKindIsTakenBack) {
    const std::string body = "alpha\r\nbeta\r\ngamma\r\ndelta\r\nepsilon";
    struct Case {
        const char* what;
        std::function<void(int16_t)> change;
    } cases[] = {
        {"line changed", [](int16_t h) { change_line(h, 2, "BETA changed"); }},
        {"line broken",
         [](int16_t h) {
             record(2, h, 3, 3);
             int16_t st = 0;
             CDEIUM(h, int32_t{3}, int16_t{3}, st);
         }},
        {"lines joined",
         [](int16_t h) {
             record(3, h, 1, 1);
             int16_t st = 0;
             CDEDUM(h, int32_t{1}, st);
         }},
        {"lines deleted in the middle",
         [](int16_t h) {
             record(4, h, 2, 3);
             recedit::delete_lines(h, 2, 3);
         }},
        {"the last lines deleted",
         [](int16_t h) {
             record(4, h, 3, 5);
             recedit::delete_lines(h, 3, 5);
         }},
        {"every line deleted",
         [](int16_t h) {
             record(4, h, 1, 5);
             recedit::delete_lines(h, 1, 5);
         }},
        {"lines inserted",
         [](int16_t h) {
             int16_t st = 0;
             record(5, h, 2, 2);
             CDENEU(h, int32_t{2}, "new one", 7, int16_t{7}, st);
             CDENEU(h, int32_t{3}, "new two", 7, int16_t{7}, st);
             recedit::undo_set_last_line(3);
         }},
        {"column inserted",
         [](int16_t h) {
             int16_t st = 0;
             record(6, h, 1, 4, 3, 2);
             CDEISPA(int16_t{0}, h, "##", 2, int16_t{2}, int16_t{3}, int32_t{1}, int32_t{4}, st);
         }},
        {"column overwritten",
         [](int16_t h) {
             // Columns count from 1 and string positions from 0: column 2, width 3 is replace(1,
             // 3), which turns "gamma" into "g***a" and keeps the length.
             record(7, h, 2, 4, 2, 3);
             for (int32_t n = 2; n <= 4; ++n) {
                 std::string s = line(h, n);
                 s.replace(1, 3, "***");
                 int16_t st = 0;
                 CDEWRT(h, n, s.data(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()), st);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t h = open_with_undo(body);
        const std::string before = image(h);
        const int32_t count = CDTIZ(int16_t{3}, h), last = CDTIZ(int16_t{4}, h);
        c.change(h);
        // Without this a change that did nothing would pass the comparisons after the undo.
        ASSERT_NE(image(h), before);
        EXPECT_EQ(undo(h), 0);
        EXPECT_EQ(image(h), before);
        EXPECT_EQ(CDTIZ(int16_t{3}, h), count);
        EXPECT_EQ(CDTIZ(int16_t{4}, h), last);
        EXPECT_EQ(CDTIZ(int16_t{5}, h), static_cast<int32_t>(before.size()));
        // One change is one step even when it touched several lines, so a second undo finds
        // nothing.
        EXPECT_EQ(undo(h), 1);
        int16_t st = 0;
        CEUZU(int16_t{0}, h, st);
        CDDZU(int16_t{0}, h, st);
    }
}

TEST_F(UndoTest, TenStepsAreKept) {
    const int16_t h = open_with_undo("v0\r\nrest");
    // Eleven changes for ten places: the step from v0 to v1 drops out. The undos give v10 down to
    // v1, and v0 cannot be reached any more.
    for (int i = 1; i <= 11; ++i) change_line(h, 1, "v" + std::to_string(i));
    EXPECT_EQ(recedit::undo_steps(h), 10);
    for (int i = 10; i >= 1; --i) {
        EXPECT_EQ(undo(h), 0);
        EXPECT_EQ(line(h, 1), "v" + std::to_string(i));
    }
    EXPECT_EQ(undo(h), 1);
    EXPECT_EQ(line(h, 1), "v1");
    EXPECT_EQ(line(h, 2), "rest");
}

TEST_F(UndoTest, SharedSetsAndMenuMarks) {
    ASSERT_FALSE(g_marks.empty());
    EXPECT_EQ(g_marks.back(), std::make_pair(int16_t{4}, int16_t{2200}));
    const int16_t h = open_with_undo("a\r\nb");
    int16_t status = -1;
    // Asking again for the same file shares its set, so the first CEUZU below leaves the step in
    // place and only the second one ends the set.
    CEUNEU(int16_t{0}, h, status);
    EXPECT_EQ(status, 0);
    change_line(h, 1, "A");
    // Mode 5 comes once there is a step to take back, mode 4 when there is none.
    EXPECT_EQ(g_marks.back(), std::make_pair(int16_t{5}, int16_t{2200}));
    CEUZU(int16_t{0}, h, status);
    EXPECT_EQ(recedit::undo_steps(h), 1);
    // A second and a third file: the third has no set and changes without undo.
    write_file(path("B.TXT"), "b");
    write_file(path("C.TXT"), "c");
    const int16_t b = load("B.TXT"), c = load("C.TXT");
    CEUNEU(int16_t{0}, b, status);
    EXPECT_EQ(status, 0);
    CEUNEU(int16_t{0}, c, status);
    EXPECT_EQ(status, -101);
    CEUNEU(int16_t{3}, c, status);
    EXPECT_EQ(status, -100);
    CEUIND(int16_t{0}, c, status);
    EXPECT_EQ(status, -104);
    change_line(c, 1, "C");
    EXPECT_EQ(undo(c), 1);
    // The change in the file without a set has neither used up nor pushed out this file's step.
    EXPECT_EQ(undo(h), 0);
    EXPECT_EQ(g_marks.back(), std::make_pair(int16_t{4}, int16_t{2200}));
    CEUFKT(h);
    EXPECT_EQ(g_marks.back(), std::make_pair(int16_t{4}, int16_t{2200}));
    CEUZU(int16_t{0}, h, status);
    // -1 means the file has no set, unlike 0 for a set without steps.
    EXPECT_EQ(recedit::undo_steps(h), -1);
}

}  // namespace
}  // namespace recedit_test
