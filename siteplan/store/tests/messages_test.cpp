// Messages, the abort test and the spinner on the headless screen.
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/messages.h"
#include "store_fixture.h"
#include "velk/ptv.h"

namespace {

using dialog_test::seen;
using store_test::StoreTest;
using Messages = StoreTest;

// Checks what the message functions leave on a headless screen. Output is read back either as a
// whole window row through line_of or as the message boxes that the dialog fixture records.
// Answers to a box have to be queued before the call that shows it.
constexpr int16_t kLine = 3;

std::string line_of(int16_t window) { return screen::window_row(window, kLine); }

TEST_F(Messages, SpinnerTurnsRightAfterTheMessageText) {
    const int16_t window = BFENAKT(int16_t{0}, int16_t{0});
    const std::string text = "Funktion abbrechen?";
    BTEXT(kLine, int16_t{0}, text.data(), static_cast<int32_t>(text.size()));
    // Message 2007 has the same text as the one written above, and the spinner takes its column
    // from that length: 19 characters, so column 19 counted from 0.
    const int16_t h = KRSL_START(int16_t{2007}, kLine);
    ASSERT_GT(h, 0);
    EXPECT_GT(POZ_HAND(int16_t{0}, "KREISEL", 8, int16_t{0}), 0);
    EXPECT_EQ(KRSL_START(int16_t{2007}, kLine), 0);  // one spinner at a time

    for (const char* c : {"|", "/", "-", "\\"}) {
        KRSL();
        EXPECT_EQ(line_of(window).substr(0, text.size() + 2), text + c + " ");
    }

    // Another window active: nothing is written, the phase stays.
    const int16_t other = SWIND(int16_t{5}, int16_t{5}, int16_t{5}, int16_t{20}, int16_t{1}, int16_t{0});
    ASSERT_GT(other, 0);
    const std::string before = line_of(window);
    KRSL();
    const std::string covered = line_of(other);
    RWIND();
    EXPECT_EQ(line_of(window), before);
    EXPECT_EQ(covered.find_first_of("|/-\\"), std::string::npos);
    // The four turns ended on the backslash, so a phase that stood still while the other window
    // was active goes on with the bar.
    KRSL();
    EXPECT_EQ(line_of(window)[text.size()], '|');

    KRSL_ENDE(static_cast<int16_t>(h + 1));  // not the spinner: nothing
    KRSL();
    EXPECT_EQ(line_of(window)[text.size()], '/');
    KRSL_ENDE(h);
    EXPECT_LE(POZ_HAND(int16_t{0}, "KREISEL", 8, int16_t{0}), 0);
    KRSL();  // no spinner: nothing
    EXPECT_EQ(line_of(window)[text.size()], '/');
    const int16_t next = KRSL_START(int16_t{0}, kLine);  // without a text at column 0
    ASSERT_GT(next, 0);
    KRSL();
    EXPECT_EQ(line_of(window)[0], '|');
    KRSL_ENDE(next);
    // -1: the text the caller loaded (and shows); the spinner stands after it.
    PTV_EIN(int16_t{2007});
    const int16_t loaded = KRSL_START(int16_t{-1}, kLine);
    ASSERT_GT(loaded, 0);
    KRSL();
    EXPECT_EQ(line_of(window)[text.size()], '|');
    KRSL_ENDE(loaded);
}

TEST_F(Messages, StopAsksOnlyWhenInputIsPending) {
    EXPECT_EQ(ISTOP(int16_t{0}), 0);
    EXPECT_EQ(boxes(), 0);

    struct Case {
        char answer;
        int16_t result;
    };
    for (const Case& c : {Case{'j', 1}, Case{'n', 0}}) {
        seen().clear();
        post_key(plat::Key::kNone, 'x');
        // The x only makes input pending. The answer is posted from a step, which runs once the
        // box is up, because a key posted earlier would be dropped with the pending input. The
        // step copies c, so it does not depend on the loop variable.
        dialog_test::steps().push_back([c](const dialog_test::Seen&) { post_key(plat::Key::kNone, c.answer); });
        EXPECT_EQ(ISTOP(int16_t{0}), c.result);
        ASSERT_EQ(boxes(), 1);
        EXPECT_TRUE(box_says(0, "Funktion abbrechen?"));
        EXPECT_EQ(ISTOP(int16_t{0}), 0);  // the pending key was dropped
    }
}

TEST_F(Messages, FehlanzShowsByKind) {
    script("<Enter>\n<Enter>");
    EXPECT_EQ(FEHLANZ(int16_t{0}, int16_t{2007}, int16_t{1}), 1);
    PTV_EIN(int16_t{2010});
    PTVTXT("LSD00101.MD7", 12, int16_t{12});
    EXPECT_EQ(FEHLANZ(int16_t{0}, int16_t{-1}, int16_t{2}), 1);  // the buffer as the caller filled it
    ASSERT_EQ(boxes(), 2);
    EXPECT_TRUE(box_says(0, "Funktion abbrechen?"));
    EXPECT_TRUE(box_says(1, "Fehler beim Dateienhandling! LSD00101.MD7"));
    const int16_t windows = screen::window_count();
    // Kind 3 returns 1 like the other two but adds no box and leaves no window open.
    EXPECT_EQ(FEHLANZ(int16_t{0}, int16_t{2007}, int16_t{3}), 1);
    EXPECT_EQ(boxes(), 2);
    EXPECT_EQ(screen::window_count(), windows);
}

TEST_F(Messages, ClrzeiBlanksTheLine) {
    const int16_t window = BFENAKT(int16_t{0}, int16_t{0});
    BTEXT(kLine, int16_t{10}, "Text", 4);
    CLRZEI(kLine);
    // All 80 columns must be blank, not just the four written from column 10.
    EXPECT_EQ(line_of(window), std::string(80, ' '));
}

}  // namespace
