// Text output: clipping at the window edge and its frame, terminal output
// with wrap and scroll, input-field texts, attributes and the cursor.
#include "screen/textout.h"

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "velk/guard.h"
#include "window_fixture.h"

namespace {

using screen::kOptFramed;
using screen_test::ScreenTest;

// The tests write through the output calls and read the result back from the window's cell store
// with row_text, char_at and attr_at, so they check stored characters and attributes, not pixels.
class TextOutput : public ScreenTest {
  protected:
    // Mode 0 asks ABSCUR for the active window's cursor. Its result is dropped on purpose: it is 0
    // when the cursor stands just past the last column, a position these tests reach.
    static void cursor(int16_t& row, int16_t& column) {
        int16_t ar = 0, ac = 0;
        ABSCUR(int16_t{0}, ar, ac, row, column);
    }
    // Goes character by character, so a wrap left pending by one call carries over into the next.
    static void out(const std::string& s) {
        for (char c : s) OUTCHR(c);
    }
};

TEST_F(TextOutput, BtextClipsAtTheWindowEdgeAndMayUseTheFrame) {
    struct Case {
        int16_t options;
        std::string shown;
        // Ten characters start at column 70 of a 75 column window. Columns 70 to 74 take "01234";
        // with a frame, column 75 takes a sixth character. The cursor ends after the last one
        // kept.
        int16_t cursor_column;
    } cases[] = {{0, "01234", 75}, {kOptFramed, "012345", 76}};
    for (const Case& c : cases) {
        const int16_t w = swind(2, 1, 5, 75, c.options);
        ASSERT_GT(w, 0);
        BTEXT(int16_t{1}, int16_t{70}, "0123456789", 10);
        std::string seen;
        // The flag itself serves as the count of extra columns, which works because kOptFramed is
        // 1.
        for (int16_t col = 70; col < 75 + (c.options & kOptFramed); ++col) seen += char_at(w, 1, col);
        EXPECT_EQ(seen, c.shown);
        int16_t row = 0, column = 0;
        cursor(row, column);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(column, c.cursor_column);
        // A text that keeps no character writes nothing and notes nothing.
        BTEXT(int16_t{1}, int16_t{80}, "x", 1);
        RWIND();
    }
    // Text cut at the right edge is normal and leaves no note, unlike a row outside the window.
    EXPECT_EQ(protocol().find("*** BTEXT"), std::string::npos);
}

TEST_F(TextOutput, RowOutsideTheWindowIsNotedUnlessItIsTheFrame) {
    const int16_t framed = swind(2, 2, 3, 10, kOptFramed);
    BTEXT(int16_t{-1}, int16_t{0}, "Titel", 5);
    EXPECT_EQ(char_at(framed, -1, 0), 'T');
    // Has to come before the unframed window, whose writes put this very note into the protocol.
    EXPECT_EQ(protocol().find("*** BTEXT"), std::string::npos);
    const int16_t plain = swind(10, 2, 3, 10, 0);
    BTEXT(int16_t{-1}, int16_t{0}, "Titel", 5);
    // Height 3 means rows 0 to 2, so row 3 is the first one below. The neighbouring rows 0 and 2
    // must stay blank: a bad row is dropped, not moved to the nearest valid one.
    BTEXT(int16_t{3}, int16_t{0}, "Titel", 5);
    EXPECT_NE(protocol().find("*** BTEXT: Text ausserhalb Fenster"), std::string::npos);
    EXPECT_EQ(row_text(plain, 0), std::string(10, ' '));
    EXPECT_EQ(row_text(plain, 2), std::string(10, ' '));
}

TEST_F(TextOutput, ColourFlagsAndFixedAttributes) {
    const int16_t w = swind(0, 0, 5, 20, 0);
    BTEXTF(int16_t{1}, int16_t{2}, int16_t{5 + 0x1000}, "ab", 2);
    int16_t row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(column, 0);  // bit 0x1000: the cursor stays
    EXPECT_EQ(attr_at(w, 1, 2), 0x0701);
    // BTEXTFD stores the given attribute unchanged, while BTEXTF above takes a colour number and
    // turns it into one.
    BTEXTFD(int16_t{2}, int16_t{0}, int16_t{0x0C0E}, "cd", 2);
    EXPECT_EQ(attr_at(w, 2, 1), 0x0C0E);
    char zero_terminated[] = "xyz\0tail";
    // Length 0 means the text runs to its zero byte; the blanks after "xyz" show that "tail" was
    // not read.
    BTEXT(int16_t{3}, int16_t{0}, zero_terminated, 0);
    EXPECT_EQ(row_text(w, 3).substr(0, 5), "xyz  ");
}

TEST_F(TextOutput, TerminalOutputWrapsAndScrolls) {
    const int16_t w = swind(0, 0, 3, 4, 0);
    out("abcd");
    int16_t row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(column, 4);  // the wrap waits for the next character
    // The carriage return cancels the pending wrap: the cursor goes back to column 0 of row 0, not
    // of row 1.
    OUTCHR('\r');
    cursor(row, column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    out("\n\nlast");
    EXPECT_EQ(row_text(w, 2), "last");
    OUTCHR('\r');
    OUTCHR('\n');  // at the last row: scrolls by one
    cursor(row, column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 0);
    // "abcd" has scrolled out at the top, and "last" has moved up from row 2 to row 1.
    EXPECT_EQ(row_text(w, 0), "    ");
    EXPECT_EQ(row_text(w, 1), "last");
    EXPECT_EQ(row_text(w, 2), "    ");

    // A line feed after the last column of the last row scrolls by two.
    out("wxyz\n");
    // The pending wrap scrolls once and the line feed once more, so "wxyz" goes from row 2 to row
    // 0 and "last" is lost. The mark shows that output goes on at column 0 of the last row.
    out("!");
    EXPECT_EQ(row_text(w, 0), "wxyz");
    EXPECT_EQ(row_text(w, 1), "    ");
    EXPECT_EQ(row_text(w, 2), "!   ");
}

TEST_F(TextOutput, TnouaStopsAtBackquoteAndItextAligns) {
    const int16_t w = swind(0, 0, 3, 20, 0);
    TNOUA("ab`cd", 5);
    EXPECT_EQ(row_text(w, 0).substr(0, 4), "ab  ");
    // Prints no character, yet the number that follows lands on row 1.
    TNOU("", 0);
    const int16_t value = -42, width = 6;
    ITEXT(value, width);
    EXPECT_EQ(row_text(w, 1).substr(0, 6), "   -42");
    TONL();
    const int16_t big = 12345, narrow = 3;
    ITEXT(big, narrow);
    // Five digits do not fit a width of 3: the field is filled with asterisks rather than showing
    // a shortened, wrong number.
    EXPECT_EQ(row_text(w, 2).substr(0, 4), "*** ");
}

TEST_F(TextOutput, InputFieldTextsShowBlanksAndMasks) {
    const int16_t w = swind(0, 0, 3, 6, 0);
    BTEXTE(int16_t{0}, int16_t{0}, int16_t{1}, "a b", 3);
    EXPECT_EQ(row_text(w, 0).substr(0, 3), "a_b");
    // Row -30101 is no position but sets the mask character. From then on each character of a
    // field text, blanks included, shows as "#", until row -30100 ends it.
    BTEXTE(int16_t{-30101}, int16_t{0}, int16_t{1}, "#", 1);
    BTEXTE(int16_t{1}, int16_t{0}, int16_t{1}, "a b", 3);
    EXPECT_EQ(row_text(w, 1).substr(0, 3), "###");
    BTEXTE(int16_t{-30100}, int16_t{0}, int16_t{1}, "", 0);
    BTEXTE(int16_t{2}, int16_t{4}, int16_t{1}, "xyz", 3);  // cut at the inner edge
    EXPECT_EQ(row_text(w, 2), "    xy");
    BTEXTE(int16_t{3}, int16_t{0}, int16_t{1}, "x", 1);
    EXPECT_NE(protocol().find("*** BTEXTE: Text ausserhalb Fenster"), std::string::npos);
}

// A field text whose work buffer cannot be had: the "Fatal Error" box, the
// answer -1, the field as it was, and nothing for the export guard.
TEST_F(TextOutput, InputFieldTextWithoutMemoryShowsTheFatalErrorBox) {
    const int16_t w = swind(0, 0, 3, 30, 0);
    const std::string before(24, 'x'), typed = "Bahnhof Nord Ost Gleis 4";  // longer than a short string
    // Fills the field with known text first, so that a partial write by the failing call would
    // show.
    BTEXTE(int16_t{0}, int16_t{0}, int16_t{1}, before.data(), 24);
    plat::clear_recorded_boxes();
    velk::guard_reset();
    // Armed only after both strings are built, so the refused allocation falls into BTEXTE and not
    // into the test's own setup.
    plat::alloc_fail_arm(1);
    const int16_t rc = BTEXTE(int16_t{0}, int16_t{0}, int16_t{1}, typed.data(), 24);
    const bool refused = plat::alloc_fail_fired();
    // Disarmed before the first check, because the checks may allocate and a failed ASSERT leaves
    // the test at once.
    plat::alloc_fail_disarm();
    // Without a refused allocation the checks below would prove nothing about the failure path.
    ASSERT_TRUE(refused);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(velk::guard_reports(), 0);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "Fatal Error");
    EXPECT_EQ(row_text(w, 0).substr(0, 24), before);
}

TEST_F(TextOutput, CursorAttributesAndBlocks) {
    const int16_t w = swind(0, 0, 4, 10, kOptFramed);
    CURSOR(int16_t{2}, int16_t{3});
    // This position and the next lie on the frame, outside the inner area, so both calls are
    // ignored and the cursor stays at 2, 3.
    CURSOR(int16_t{-1}, int16_t{0});
    CURSOR(int16_t{0}, int16_t{10});
    int16_t row = 0, column = 0;
    cursor(row, column);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 3);

    BTEXTFD(int16_t{1}, int16_t{0}, int16_t{0x0102}, "ab", 2);
    const int16_t inverse = -2;  // 65534
    // The inverse value swaps the two attribute bytes: 0x0102 becomes 0x0201.
    BATTZ(int16_t{1}, int16_t{0}, int16_t{2}, inverse);
    EXPECT_EQ(attr_at(w, 1, 0), 0x0201);
    // Columns 8 to 11 would pass the frame at column 10. The call is dropped whole, not clipped as
    // a text would be, so even column 8 keeps its attribute.
    BATTZ(int16_t{1}, int16_t{8}, int16_t{4}, int16_t{3});  // would end beyond the frame: nothing
    EXPECT_EQ(attr_at(w, 1, 8), 0x0107);

    BFBLOCK(int16_t{2}, int16_t{5}, int16_t{0}, int16_t{0}, int16_t{3}, "*", 1);
    EXPECT_EQ(row_text(w, 3), "     *****");
    EXPECT_EQ(char_at(w, 4, 5), '\xCD');  // rows of 0 stop at the inner edge

    SCLR();
    EXPECT_EQ(row_text(w, 1), std::string(10, ' '));
    EXPECT_EQ(attr_at(w, 1, 0), 0x0107);

    swind(10, 0, 2, 5, screen::kOptNoStore);
    BATTZ(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{3});  // no store: nothing, no fault
    uint8_t ch = 0;
    uint16_t a = 0;
    EXPECT_FALSE(screen::screen_cell(10, 0, ch, a));
}

TEST_F(TextOutput, OtherWindowsAndBeep) {
    const int16_t a = swind(0, 0, 3, 10, 0);
    const int16_t b = swind(5, 0, 3, 10, 0);
    BFTEXT(a, int16_t{0}, int16_t{0}, int16_t{1}, "to a", 4);
    EXPECT_EQ(row_text(a, 0).substr(0, 4), "to a");
    // Writing into another window does not make it the active one.
    EXPECT_EQ(info(0), b);
    BFATTZ(a, int16_t{0}, int16_t{0}, int16_t{1}, int16_t{2});
    EXPECT_EQ(attr_at(a, 0, 0), 0x0701);
    BFLOEF(a);
    EXPECT_EQ(row_text(a, 0), std::string(10, ' '));
    // Names no window, so it writes to the active one, b.
    OUTBYTE(int16_t{1}, int16_t{1}, "zz", 2, int16_t{0x0304}, int16_t{2});
    EXPECT_EQ(row_text(b, 1).substr(0, 3), " zz");
    // Both counters are compared with their values from before, so beeps of earlier tests do not
    // matter.
    const int32_t beeps = screen::beep_count();
    const int32_t bells = plat::display_bell_count();
    OUTCHR('\a');
    BEEP();
    EXPECT_EQ(screen::beep_count(), beeps + 2);
    EXPECT_EQ(plat::display_bell_count(), bells + 2) << "each beep rings the display's bell";
}

}  // namespace

namespace {

// Needs the real back buffer, because a drawn cursor shows in the pixels.
class TextCursorOnScreen : public screen_test::BackBufferTest {};

// A cursor a caller drew is gone while INKEY waits without the cursor bit;
// with the bit INKEY draws its own and takes it away again.
TEST_F(TextCursorOnScreen, AWaitTakesACursorLeftDrawnAway) {
    swind(3, 5, 4, 20, kOptFramed, 8);
    BTEXT(int16_t{1}, int16_t{2}, "Feld", 4);
    CURSOR(int16_t{1}, int16_t{3});
    // Taken after the cursor is placed but before it is drawn, so the drawn cursor is the only
    // difference.
    const std::vector<uint8_t> plain = pixels();
    for (const int16_t mode : {int16_t{0}, int16_t{2}}) {
        BCURMD(int16_t{12});
        // Makes sure a cursor really is visible; otherwise the comparison after INKEY would hold
        // trivially.
        ASSERT_FALSE(pixels() == plain);
        plat::InputEvent ev;
        ev.ch = 'a';
        plat::display_post_event(ev);
        EXPECT_EQ(INKEY(mode), 'a');
        EXPECT_TRUE(pixels() == plain) << "mode " << mode;
    }
}

}  // namespace
