// The point table: results, quick search, the search mask, the marking
// setting of the project and the row list of PKT_KLIST.
#include <gtest/gtest.h>

#include "iofail_walk.h"
#include "platform/files.h"
#include "pointdb_fixture.h"
#include "ptmgr/pointtable.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/cnf.h"

namespace ptmgr_test {
namespace {

class PointTable : public PointDbTest {
  protected:
    int32_t list(const std::string& keys, int16_t options = 0, int32_t start = 0) {
        script(keys);
        return PKT_LIST(options, start);
    }
    // The text of the quick-search field as last seen.
    std::string search_field() const {
        for (auto s = mask_test::seen().rbegin(); s != mask_test::seen().rend(); ++s)
            for (const std::string& r : s->rows)
                if (r.find("Punktanzahl") != std::string::npos) return r.substr(0, 16);
        return "?";
    }
};

TEST_F(PointTable, NoDatabaseNoPointAndOnePoint) {
    PDB_ZU(int16_t{0});
    EXPECT_EQ(PKT_LIST(int16_t{0}, int32_t{0}), -1);
    const int16_t systems[1] = {1};
    EXPECT_EQ(PKT_KLIST(int16_t{0}, int16_t{0}, int32_t{0}, systems, int16_t{1}), -1);
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    EXPECT_EQ(PKT_LIST(int16_t{0}, int32_t{0}), -2);
    EXPECT_EQ(PKT_KLIST(int16_t{0}, int16_t{0}, int32_t{0}, systems, int16_t{1}), -2);

    const int32_t p = add("100", 1000.0, 2000.0, 50.0);
    ASSERT_GT(p, 0);
    EXPECT_EQ(list("<Esc>"), 0);
    EXPECT_EQ(list("<Enter>"), p);
}

TEST_F(PointTable, QuickSearchFindsTheFirstNumberBeginningWithTheText) {
    const int32_t p100 = add("100", 1, 1), p200 = add("200", 2, 2);
    const int32_t pp = add("ABCDEFGHIJKLMNOP", 3, 3), pq = add("ABCDEFGHIJKLMNOQ", 4, 4);
    ASSERT_GT(pq, 0);
    EXPECT_EQ(list("2\n<Enter>"), p200);
    // A blank only beeps.
    int32_t beeps = screen::beep_count();
    EXPECT_EQ(list("<Space>\n<Enter>", 0, p100), p100);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    // "X" after "1": no number begins with "1X"; the field stays "1".
    beeps = screen::beep_count();
    EXPECT_EQ(list("1\nX\n<Esc>"), 0);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(search_field(), std::string("1") + std::string(15, ' '));
    EXPECT_EQ(list("1\nX\n<Enter>", 0, p200), p100);
    // A 17th character replaces the 16th, and is looked up.
    EXPECT_EQ(list("abcdefghijklmnop\n<Enter>"), pp);
    EXPECT_EQ(list("ABCDEFGHIJKLMNOPQ\n<Enter>"), pq);
}

// Where the cursor of the table's window stands while the user types.
std::vector<std::pair<int16_t, int16_t>>& cursors() {
    static std::vector<std::pair<int16_t, int16_t>> c;
    return c;
}
int32_t cursor_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || screen::window_count() == 0) return 0;
    int16_t row = 0, column = 0, relative_row = 0, relative_column = 0;
    ABSCUR(int16_t{0}, row, column, relative_row, relative_column);
    cursors().emplace_back(relative_row, relative_column);
    return 0;
}

TEST_F(PointTable, QuickSearchCursorStandsBehindTheTypedCharacters) {
    const int32_t p100 = add("100", 1, 1);
    add("123", 2, 2);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(cursor_watcher));
    cursors().clear();
    EXPECT_EQ(list("1\n2\n<Backspace>\n<Enter>"), p100);
    ASSERT_EQ(cursors().size(), 4u);
    // On the search field's row, behind what is typed: nothing, "1", "12", "1".
    const int16_t row = cursors()[0].first;
    EXPECT_GT(row, 0);
    const int16_t behind[4] = {0, 1, 2, 1};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cursors()[i], std::make_pair(row, behind[i])) << i;
}

TEST_F(PointTable, SearchMaskLandsOnTheNextStoredNumber) {
    add("100", 1, 1);
    const int32_t p200 = add("200", 2, 2);
    const int32_t p300 = add("300", 3, 3);
    EXPECT_EQ(list("<Alt+S>\n150\n<Alt+Enter>\n<Enter>"), p200);
    const int32_t beeps = screen::beep_count();
    EXPECT_EQ(list("<Alt+S>\n999\n<Alt+Enter>\n<Enter>", 0, p300), p300);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
}

TEST_F(PointTable, MarkingSwitchIsReadAndWrittenInTheProject) {
    add("100", 1, 1);
    struct Case {
        std::vector<uint8_t> stored;  // empty: no record
        int16_t options;
        int16_t written;
    };
    const Case cases[] = {
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 1},        // on stays on
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},        // option bit 0 shows marks and stores the switch on
        {{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},  // another length reads as zeros
        {{2, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 0},        // another version too
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        const int16_t kind = 2, record = 11505;
        uint8_t none = 0;
        CNFSHR(kind, record, &none, int16_t{0});
        if (!c.stored.empty()) {
            ASSERT_EQ(CNFSHR(kind, record, c.stored.data(), static_cast<int16_t>(c.stored.size())), 0);
        }
        EXPECT_EQ(list("<Esc>", c.options), 0);
        uint8_t back[16] = {};
        ASSERT_EQ(CNFLES(kind, record, back, int16_t{16}), 10);
        EXPECT_EQ(back[0], 1);
        EXPECT_EQ(back[2], c.written) << int(c.options) << " " << c.stored.size();
    }
}

// The marking switch written with the k-th call on the project file
// failing (and coming back short): the user is told, and the record reads
// back as before or as written.
TEST_F(PointTable, AMarkingSwitchThatCannotBeWrittenIsTold) {
    add("100", 1, 1);
    const int16_t kind = 2, record = 11505;
    const std::vector<uint8_t> off = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const plat_test::Walk walk{[&] {
                                       ASSERT_EQ(CNFSHR(kind, record, off.data(), static_cast<int16_t>(off.size())), 0);
                                       shown().clear();
                                   },
                                   // Option bit 0 shows the marks and stores the switch on.
                                   [&] { return int64_t{list("<Esc>", 1)}; },
                                   [&](bool failed, int64_t) {
                                       uint8_t back[16] = {};
                                       const int16_t got = CNFLES(kind, record, back, int16_t{16});
                                       const bool on = got == 10 && back[0] == 1 && back[2] == 1;
                                       const bool before = got == 10 && back[0] == 1 && back[2] == 0;
                                       EXPECT_TRUE(on || before) << "the record reads back as neither";
                                       bool told = false;
                                       for (const Shown& m : shown()) told = told || m.text == 23607;
                                       if (failed && !on) {
                                           EXPECT_TRUE(told) << "the switch was lost without a word";
                                       }
                                       if (!failed) {
                                           EXPECT_TRUE(on);
                                       }
                                   }};
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK7.PRD"), 0);
    }
}

TEST_F(PointTable, RowListTakesPointsByTheirSystems) {
    const int32_t both = add("1", 1, 1, 1, 0x0031);
    const int32_t height = add("2", 0, 0, 2, 0x0021);
    const int32_t position = add("3", 3, 3, 0, 0x0011);
    const int32_t nothing = add("4", 0, 0, 0, 0x0001);
    ASSERT_GT(nothing, 0);
    const int16_t systems[2] = {1, 2};
    std::vector<int32_t> rows;
    int32_t start_row = -1;
    ptmgr::build_row_list(int16_t{0}, position, systems, int16_t{2}, rows, start_row);
    EXPECT_EQ(rows, std::vector<int32_t>({both}));
    EXPECT_EQ(start_row, 0);
    ptmgr::build_row_list(int16_t{1}, position, systems, int16_t{2}, rows, start_row);
    EXPECT_EQ(rows, std::vector<int32_t>({both, height, position}));
    EXPECT_EQ(start_row, 3);
    // The table opens on the start point's row; the search mask searches the rows.
    script("<Enter>");
    EXPECT_EQ(PKT_KLIST(int16_t{0}, int16_t{1}, position, systems, int16_t{2}), position);
    script("<Alt+S>\n2\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(PKT_KLIST(int16_t{0}, int16_t{1}, both, systems, int16_t{2}), height);
    script("<Alt+S>\n4\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(PKT_KLIST(int16_t{0}, int16_t{1}, both, systems, int16_t{2}), both);
}

}  // namespace
}  // namespace ptmgr_test
