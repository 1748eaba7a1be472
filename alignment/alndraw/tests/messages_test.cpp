// Messages of the library: the text number mapping of GCFEHL.
#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "alndraw/alndraw.h"

namespace {

using dialog_test::seen;

// Calls GCFEHL with scripted key presses and searches the rows of the recorded message boxes,
// which are numbered in the order of the calls.
class Messages : public dialog_test::DialogTest {
  protected:
    static bool box_says(size_t n, const std::string& text) {
        // A box that never appeared counts as not saying the text.
        if (n >= seen().size()) return false;
        for (const std::string& row : seen()[n].rows)
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Messages, TextNumbersUpTo8000AreTheSystemsOwn) {
    script("<Enter>\n<Enter>\n<Enter>");
    // Numbers up to 8000 are raised by 10000, so 130 becomes 10130; 8130 and 8002 stay as they
    // are.
    EXPECT_EQ(GCFEHL(int16_t{130}, " ", 1, int16_t{0}), 1);
    EXPECT_EQ(GCFEHL(int16_t{8130}, " ", 1, int16_t{0}), 1);
    EXPECT_EQ(GCFEHL(int16_t{8002}, "17", 2, int16_t{2}), 1);
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_TRUE(box_says(0, "10130"));  // no such text: the number is shown
    EXPECT_TRUE(box_says(1, "Maximale Rekursivit\x84t"));
    EXPECT_TRUE(box_says(2, "Achse 17 existiert nicht!"));
}

}  // namespace
