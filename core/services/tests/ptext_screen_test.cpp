// Program texts on the character screen: lines, attribute switches inside
// the buffer, terminal output.
#include "velk/ptext_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "screen/colors.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

// Gives each test a program text table, a window on a fixed screen geometry and no mask hook. The
// tests fill the text buffer, either from a numbered text or through load(), call an output
// routine, and read characters and attributes back from the window's cells.
class PtextScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::texts::reset();
        velk::ptv::reset();
        // The explicit length 24 is needed because the text holds a zero byte, which separates its
        // two lines: 11 + 1 + 12. Built from the literal alone, the string would end after "erste
        // Zeile".
        std::vector<velk::texttab::Text> texts{
            {30110, std::string("erste Zeile\0zweite Zeile", 24)},
            {30111, "Meldung"},
        };
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        // The table is kept in a member because its address is registered. The bytes have to stay
        // in place until TearDown unregisters them.
        table_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(1, table_.data(), static_cast<uint32_t>(table_.size())), 0);
        screen::registry_reset();
        geometry_ = {25, 80, 16, 8, 640, 400, 0};
        screen::set_test_geometry(&geometry_);
        screen::window_reset();
        screen::colors_reset();
        screen::textout_reset();
        // Passing nullptr removes the hook and returns the one set before, which TearDown needs to
        // restore it.
        saved_mask_position_ = velk::ptext_screen::set_mask_position(nullptr);
        const int16_t zero = 0, colour = 1;
        window_ = SWIND(zero, zero, int16_t{10}, int16_t{40}, colour, zero);
        ASSERT_GT(window_, 0);
    }
    void TearDown() override {
        // The mask library's hook, set when it was loaded, comes back.
        velk::ptext_screen::set_mask_position(saved_mask_position_);
        screen::window_reset();
        screen::set_test_geometry(nullptr);
        velk::texts::unregister_table(1);
        velk::texts::reset();
        block::heap_reset();
    }
    void load(const std::string& bytes) {
        // PTVKOP takes a writable pointer, hence the copy. Its first argument 0 loads the bytes
        // into the buffer.
        std::string copy = bytes;
        const int16_t zero = 0, size = static_cast<int16_t>(copy.size());
        PTVKOP(zero, copy.data(), static_cast<int32_t>(copy.size()), size);
    }
    std::string row(int16_t r) const { return screen::window_row(window_, r); }
    uint16_t attr(int16_t r, int16_t c) const {
        uint8_t ch = 0;
        uint16_t a = 0;
        EXPECT_TRUE(screen::window_cell(window_, r, c, ch, a));
        return a;
    }

    std::vector<uint8_t> table_;
    screen::Geometry geometry_;
    int16_t window_ = 0;
    velk::ptext_screen::MaskPosition saved_mask_position_ = nullptr;
};

TEST_F(PtextScreen, WholeTextOneRowPerLine) {
    const int16_t r = 5, c = 3, colour = 2, ignored = 0, n = 30110;
    PTV_TEXT(r, c, colour, ignored, n);
    EXPECT_EQ(row(5).substr(3, 11), "erste Zeile");
    EXPECT_EQ(row(6).substr(3, 12), "zweite Zeile");
    EXPECT_EQ(attr(6, 3), 0x0701);
    const int16_t missing = 30999;
    PTV_TEXT(int16_t{8}, c, colour, ignored, missing);
    // A missing number is no error here: PTV_TEXT returns nothing, and the row must stay blank
    // over its full 40 columns.
    EXPECT_EQ(row(8), std::string(40, ' '));
}

TEST_F(PtextScreen, AttributeSwitchesTakeNoColumn) {
    load(
        std::string("Wert: \x0E\x0C"
                    "123\x0F!",
                    13));
    const int16_t r = 1, c = 0, colour = 2, ignored = 0, none = 0;
    PTV_TEXT(r, c, colour, ignored, none);
    EXPECT_EQ(row(1).substr(0, 10), "Wert: 123!");
    EXPECT_EQ(attr(1, 5), 0x0701);
    EXPECT_EQ(attr(1, 6), 0x020F);  // colour 12
    EXPECT_EQ(attr(1, 8), 0x020F);
    EXPECT_EQ(attr(1, 9), 0x0701);
    // Attribute 27: written as an input field (blanks as "_").
    load(
        std::string("\x0E\x1B"
                    "a b",
                    5));
    PTV_TEXT(int16_t{2}, c, colour, ignored, none);
    EXPECT_EQ(row(2).substr(0, 3), "a_b");
    // ... in the input-field colour 27, not in the window's default.
    const int16_t field_colour = 27;
    // A character written directly in colour 27 serves as the reference, so the test needs no
    // fixed attribute number.
    BTEXTE(int16_t{3}, c, field_colour, "x", 1);
    EXPECT_EQ(attr(2, 0), attr(3, 0));
    EXPECT_EQ(attr(2, 2), attr(3, 0));
    // The counter-check with colour 2 shows that the two colours differ at all; otherwise the
    // equalities above would say nothing.
    BTEXTE(int16_t{4}, c, colour, "x", 1);
    EXPECT_NE(attr(2, 0), attr(4, 0));
}

TEST_F(PtextScreen, LinesAndTerminalOutput) {
    const int16_t n = 30110, next = 0, colour = 8, zero = 0;
    EXPECT_EQ(CPTEXT(int16_t{0}, int16_t{2}, colour, n), 0);
    EXPECT_EQ(row(0).substr(2, 11), "erste Zeile");
    EXPECT_EQ(attr(0, 2), 0x050F);
    // Number 0 asks for the next line of the text loaded by CPTEXT above, so these two calls
    // depend on their order.
    EXPECT_EQ(PTEXTV(int16_t{1}, zero, next), 0);
    EXPECT_EQ(row(1).substr(0, 12), "zweite Zeile");
    EXPECT_NE(CPTEXT(zero, zero, colour, int16_t{30999}), 0);  // missing: status, nothing shown

    CURSOR(int16_t{4}, int16_t{5});
    // Row 99 writes at the cursor, here row 4, column 5, instead of at the column passed.
    // Afterwards the cursor stands at the start of the next row, which the checks below expect as
    // 5 and 0.
    EXPECT_EQ(PTEXTV(int16_t{99}, zero, int16_t{30111}), 0);
    EXPECT_EQ(row(4).substr(5, 7), "Meldung");
    int16_t ar = 0, ac = 0, rr = 0, rc = 0;
    ABSCUR(zero, ar, ac, rr, rc);
    EXPECT_EQ(rr, 5);
    EXPECT_EQ(rc, 0);
}

// Showing the buffer takes no memory of its own: with any allocation
// refused the routines answer for themselves, and a text longer than a
// short string is shown whole.
TEST_F(PtextScreen, RefusedMemoryIsAnsweredByTheRoutines) {
    // The 26 characters exceed what common std::string implementations hold without an allocation,
    // so a hidden copy in a routine would ask for memory. From column 4, the furthest right, the
    // text ends at column 30 and fits the window.
    const std::string text = "Punktnummer nicht gefunden";
    struct Case {
        const char* name;
        int16_t (*show)();
        int16_t row, column;
    };
    // The numbers -1 for PTEXTV and 0 for the other two show the buffer as it was loaded instead
    // of fetching a text.
    const Case cases[] = {
        {"PTEXTV", [] { return PTEXTV(int16_t{1}, int16_t{2}, int16_t{-1}); }, 1, 2},
        {"PTEXTV 99",
         [] {
             CURSOR(int16_t{3}, int16_t{4});
             return PTEXTV(int16_t{99}, int16_t{0}, int16_t{-1});
         },
         3, 4},
        {"CPTEXT", [] { return CPTEXT(int16_t{5}, int16_t{1}, int16_t{2}, int16_t{0}); }, 5, 1},
        {"PTV_TEXT",
         [] {
             // PTV_TEXT has no status, so its entry reports 0 and must therefore show the whole
             // text even when an allocation is refused.
             PTV_TEXT(int16_t{7}, int16_t{3}, int16_t{2}, int16_t{0}, int16_t{0});
             return int16_t{0};
         },
         7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plat_test::allocation_walk(
            [&] {
                // The row is blanked before each pass, so text shown by an earlier pass cannot
                // satisfy the check.
                BTEXT(c.row, int16_t{0}, std::string(40, ' ').data(), int32_t{40});
                load(text);
            },
            [&] { return int64_t{c.show()}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
                // A refusal may be answered by a nonzero status. A routine that reports 0 must
                // have shown the text in full.
                if (step.refused && result != 0) return;
                EXPECT_EQ(result, 0);
                EXPECT_EQ(row(c.row).substr(static_cast<size_t>(c.column), text.size()), text);
            });
    }
}

TEST_F(PtextScreen, MaskFieldPositionsNeedTheMaskLibrary) {
    const int16_t field = 3, negative = -1, colour = 1, n = 30111;
    // A negative column asks the mask hook for the position. SetUp removed the hook, so the call
    // fails with -1.
    EXPECT_EQ(CPTEXT(field, negative, colour, n), -1);
    // The hook changes both values through its references: field 3 becomes row 4, and the column
    // becomes 10, which is where the text is looked for below.
    velk::ptext_screen::set_mask_position([](int16_t& row, int16_t& column) {
        column = 10;
        row = static_cast<int16_t>(row + 1);
        return true;
    });
    EXPECT_EQ(CPTEXT(field, negative, colour, n), 0);
    EXPECT_EQ(row(4).substr(10, 7), "Meldung");
}

}  // namespace
