// Values put into a keyword line as one parameter, and the insert-menu
// object: its item records, the data-file texts it prepares and the
// bounds of its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block/heap.h"
#include "recedit/insert.h"
#include "screen_fixture.h"

namespace {

using recedit::insert::ParameterEdit;
using recedit::insert::plan_parameter;

// What the line looks like after the planned edit.
std::string apply(std::string line, const ParameterEdit& p, int16_t cursor) {
    if (p.remove_count > 0) line.erase(static_cast<size_t>(p.remove_from - 1), static_cast<size_t>(p.remove_count));
    const int16_t at = p.remove_count > 0 ? p.remove_from : cursor;
    if (static_cast<int>(line.size()) < at - 1) line.resize(static_cast<size_t>(at - 1), ' ');
    line.insert(static_cast<size_t>(at - 1), p.text);
    return line;
}

TEST(InsertParameter, SeparatorsFollowTheNeighbouringText) {
    struct Case {
        int16_t flags;
        const char* line;
        int16_t cursor;
        bool overwrite;
        const char* text;
        const char* inserted;
        const char* after;
    } cases[] = {
        // A blank separates the first parameter from the keyword.
        {115, "KEY", 4, false, "VALUE", " VALUE", "KEY VALUE"},
        {16, "A", 2, false, "VALUE", ",VALUE", "A,VALUE"},
        {16, "A,", 3, false, "VALUE", "VALUE", "A,VALUE"},
        {16, "", 1, false, "VALUE", "VALUE", "VALUE"},
        // Behind a later parameter of a keyword line: a comma.
        {115, "KEY A", 6, false, "B", ",B", "KEY A,B"},
        // Blanks already stand between keyword and cursor: nothing more.
        {115, "KEY", 7, false, "VALUE", "VALUE", "KEY   VALUE"},
        // A comma behind when a parameter follows.
        {32, "KEY B", 5, false, "A", "A,", "KEY A,B"},
        {32, "KEY ,B", 5, false, "A", "A", "KEY A,B"},
        // Trimming: bits 0 and 1.
        {3, "", 1, false, "  X  ", "X", "X"},
        {0, "", 1, false, " X ", " X ", " X "},
    };
    for (const Case& c : cases) {
        const ParameterEdit p = plan_parameter(c.flags, c.line, c.cursor, c.overwrite, c.text);
        EXPECT_EQ(p.text, c.inserted) << c.line << " | " << c.cursor;
        EXPECT_EQ(p.result, static_cast<int16_t>(std::strlen(c.inserted)));
        EXPECT_EQ(apply(c.line, p, c.cursor), c.after) << c.line;
    }
}

TEST(InsertParameter, OverwriteReplacesTheParameterUnderTheCursor) {
    struct Case {
        int16_t flags;
        const char* line;
        int16_t cursor;
        const char* text;
        const char* after;
    } cases[] = {
        {0, "KEY A,BBB,C", 8, "X", "KEY A,X,C"},
        // Inside a quoted string: the string with its quotes.
        {0, "KEY A,'B,C',D", 9, "X", "KEY A,X,D"},
        // The keyword stays: the parameter starts behind it.
        {64, "KEY ABC,D", 6, "X", "KEY X,D"},
        // Bit 2: only the character under the cursor.
        {4, "KEY ABC", 6, "X", "KEY AXC"},
        // On a separator that follows another the parameter is empty: nothing goes.
        {0, "A,,B", 3, "X", "A,X,B"},
    };
    for (const Case& c : cases) {
        const ParameterEdit p = plan_parameter(c.flags, c.line, c.cursor, true, c.text);
        EXPECT_EQ(apply(c.line, p, c.cursor), c.after) << c.line << " | " << c.cursor;
    }
    // Behind the line end nothing is removed.
    const ParameterEdit p = plan_parameter(0, "AB", 5, true, "X");
    EXPECT_EQ(p.remove_count, 0);
}

TEST(InsertParameter, QuotingTakesTheOtherQuoteOrNone) {
    struct Case {
        const char* text;
        const char* inserted;
    } cases[] = {
        {"ABC", "'ABC'"},
        {"IT'S", "\"IT'S\""},
        {"'ABC'", "'ABC'"},      // already quoted
        {"\"ABC\"", "\"ABC\""},  // already quoted
    };
    for (const Case& c : cases) EXPECT_EQ(plan_parameter(128, "", 1, false, c.text).text, c.inserted);
}

TEST(InsertParameter, EmptyTextsInsertNothingAndLongOnesStayInTheWorkBuffer) {
    for (int16_t flags : {0, 3, 115}) {
        const ParameterEdit p = plan_parameter(flags, "KEY", 4, false, flags & 3 ? "   " : "");
        EXPECT_TRUE(p.text.empty());
        EXPECT_EQ(p.result, 0);
    }
    const std::string long_text(1000, 'X');
    const ParameterEdit p = plan_parameter(128 | 115, "KEY A", 6, false, long_text);
    EXPECT_EQ(p.text.size(), 400u);
    EXPECT_EQ(p.text.substr(0, 2), ",'");
    EXPECT_EQ(p.text.back(), '\'');
}

TEST(InsertTexts, DataFileChoiceAndLineHelp) {
    using recedit::insert::data_file_text;
    EXPECT_EQ(data_file_text(0x1800, 12, 4), "01204");
    EXPECT_EQ(data_file_text(0x1800 | 0x0100, 12, 4), "4");  // alignment held
    EXPECT_EQ(data_file_text(0x3C04, 7, 0), "7");            // the alignment itself
    EXPECT_EQ(data_file_text(0x1800, 5, 3), "00503");

    using recedit::insert::line_help_text;
    EXPECT_EQ(line_help_text("FARBE", "1,2"), "FARBE 1,2");
    const std::string help = line_help_text(std::string(60, 'K'), std::string(80, 'P'));
    EXPECT_EQ(help.size(), 99u);  // the 100-character buffer with its zero byte
    EXPECT_EQ(help.substr(59, 3), "K P");
}

TEST(InsertTexts, StyleLines) {
    recedit::insert::Style s{};
    ASSERT_TRUE(recedit::insert::parse_style("norm, 'Normschrift', 1, 2, 0.5, 2.5, 0", s));
    EXPECT_EQ(std::string(s.name, 12), "NORM        ");
    EXPECT_EQ(std::string(s.description, 11), "Normschrift");
    EXPECT_EQ(+s.font, 1);
    EXPECT_EQ(+s.stroke, 2);
    EXPECT_FLOAT_EQ(float{s.height}, 2.5f);
    EXPECT_FALSE(recedit::insert::parse_style("* Kommentar", s));
    EXPECT_FALSE(recedit::insert::parse_style("", s));
}

class InsertMenuObject : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen_test::start_screen(geometry_);
        recedit::insert::reset_hooks();
    }
    void TearDown() override {
        recedit::insert::reset_hooks();
        screen_test::stop_screen();
        block::heap_reset();
    }
    screen::Geometry geometry_;
};

int16_t g_menu_alignment = 0;
int16_t choose_alignment_12_file_4(int16_t flags, const RecInsertItem&, int16_t& alignment, int16_t& file) {
    g_menu_alignment = (flags & 0x0100) ? alignment : int16_t{-1};
    alignment = 12;
    file = 4;
    return 1;
}

TEST_F(InsertMenuObject, CreationAndItemRecords) {
    EXPECT_EQ(CEM_EINF(int16_t{1}, int16_t{0}, int16_t{0}), -2);
    EXPECT_EQ(CEM_EINF(int16_t{0}, int16_t{0}, int16_t{1}), -3);
    const int16_t h = CEM_EINF(int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    RecInsertItem item{};
    int16_t command = 5613;
    EXPECT_EQ(POZ_CALL(int16_t{1000}, h, &item, &command), 68);
    EXPECT_EQ(+item.kind, 3);
    EXPECT_EQ(+item.flags, 0x1800);
    EXPECT_STREQ(item.label, "Gradiente");
    EXPECT_STREQ(item.letters, "GRA");
    command = 5636;
    EXPECT_EQ(POZ_CALL(int16_t{1000}, h, &item, &command), 68);
    EXPECT_EQ(+item.kind, 2);
    EXPECT_STREQ(item.pattern, "*.BAU");
    command = 5650;  // a table item has no record
    EXPECT_EQ(POZ_CALL(int16_t{1000}, h, &item, &command), 0);
    EXPECT_EQ(+item.kind, 0);
    POZ_LOE(h);
}

TEST_F(InsertMenuObject, DataFileChoicePreparesItsText) {
    recedit::insert::set_data_menu_hook(choose_alignment_12_file_4);
    const int16_t h = CEM_EINF(int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    auto prepared = [h](int16_t command) {
        RecInsertRequest r{};
        std::memcpy(r.owner, "OWNER-BYTES-14", 14);
        if (POZ_CALL(int16_t{622}, h, &r, &command) != 9) return std::string("<none>");
        EXPECT_EQ(std::string(r.owner, 14), "OWNER-BYTES-14");
        return std::string(velk::from_addr<const char>(r.text));
    };
    EXPECT_EQ(prepared(5614), "01204");
    EXPECT_EQ(g_menu_alignment, -1);  // no alignment held yet: chosen in the menu
    int16_t zero = 0, twelve = 12;
    EXPECT_EQ(POZ_CALL(int16_t{624}, h, &zero, &twelve), 0);
    EXPECT_EQ(prepared(5614), "4");
    EXPECT_EQ(g_menu_alignment, 12);
    // Items that prepare nothing answer with the look-up.
    RecInsertRequest r{};
    int16_t pen = 5600;
    EXPECT_EQ(POZ_CALL(int16_t{622}, h, &r, &pen), 68);
    EXPECT_EQ(velk::addr32_t{r.text}, 0u);
    POZ_LOE(h);
}

}  // namespace
