// The point table in editing mode: its result, single and full marking,
// entering and copying points, and the menus the extended options change.
#include <gtest/gtest.h>

#include "displayed_screen.h"
#include "object_walk.h"
#include "pointdb_fixture.h"
#include "ptbase/coordindex.h"
#include "ptmgr/pointtable.h"
#include "velk/cnf.h"

namespace ptmgr_test {
namespace {

class TableEdit : public PointDbTest {
  protected:
    int16_t edit(const std::string& keys, int16_t options = 0, int32_t start = 0) {
        script(keys);
        return PKT_EDIT(options, start);
    }
    static bool marked(int32_t index) { return PKFLG(int16_t{1}, index, int16_t{1}) == 1; }
    static int16_t stored_marking_switch() {
        uint8_t back[16] = {};
        if (CNFLES(int16_t{2}, int16_t{11505}, back, int16_t{16}) != 10) return -1;
        return back[2];
    }
    // Every screen row seen while the table ran, joined.
    static std::string everything_seen() {
        std::string all;
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows) all += r + "\n";
        return all;
    }
};

TEST_F(TableEdit, ResultSaysWhetherAnythingChanged) {
    // An empty database is edited too: the first point can be entered.
    EXPECT_EQ(edit("<Esc>"), 0);
    EXPECT_EQ(edit("<Alt+B>\n<Enter>\n<Alt+Enter>\n<Esc>\n<Esc>"), 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
    PKFLGA(int16_t{11}, int16_t{-2});
    const int32_t a = PDB_PIDX(int16_t{3}, int32_t{1}, field("", 16).data(), 16), b = add("2", 2, 2);
    EXPECT_EQ(edit("<Esc>"), 0);
    EXPECT_EQ(stored_marking_switch(), 0);
    // "alle": every point marked, and the marking display switched on.
    EXPECT_EQ(edit("<Alt+M>\n<Down>\n<Enter>\n<Esc>"), 1);
    EXPECT_TRUE(marked(a));
    EXPECT_TRUE(marked(b));
    EXPECT_EQ(stored_marking_switch(), 1);
    // "Markierung umkehren" is a change too.
    EXPECT_EQ(edit("<Alt+M>\nu\n<Esc>"), 1);
    EXPECT_FALSE(marked(a));
    PDB_ZU(int16_t{0});
    EXPECT_EQ(PKT_EDIT(int16_t{0}, int32_t{0}), -7);
}

TEST_F(TableEdit, SingleMarkingMarksAndMovesOnButNotPastTheLastRow) {
    const int32_t p[3] = {add("1", 1, 1), add("2", 2, 2), add("3", 3, 3)};
    const std::string mark = "<Alt+M>\n<Enter>\n",
                      unmark = "<Alt+M>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Enter>\n";
    struct Case {
        int start;
        std::string keys;
        bool expected[3];
    };
    const Case cases[] = {
        {0, mark + mark, {true, true, false}},
        // On the last row the second marking key stays there: unmarking
        // then finds the same point.
        {2, mark + unmark, {false, false, false}},
        {2, mark, {false, false, true}},
    };
    for (const Case& c : cases) {
        PKFLGA(int16_t{11}, int16_t{-2});
        EXPECT_EQ(edit(c.keys + "<Esc>", 0, p[c.start]), 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(marked(p[i]), c.expected[i]) << c.start << " " << i;
    }
}

TEST_F(TableEdit, EnteringRepeatsUntilCancelledAndCopyingStoresOnce) {
    add("1", 1, 1);
    // Two points stored through the input mask, the third mask cancelled.
    EXPECT_EQ(edit("<Alt+B>\n<Enter>\n<Alt+Enter>\n<Alt+Enter>\n<Esc>\n<Esc>"), 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
    std::string erase = "<End>\n";
    for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
    const int32_t source = add("10", 5, 6, 7);
    EXPECT_EQ(edit("<Alt+B>\n<Down>\n<Enter>\n" + erase + "77\n<Tab>\n<Alt+Enter>\n<Esc>", 0, source), 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 5);
    const std::string copy = field("77", 16);
    EXPECT_GT(PDB_PEXI(int16_t{0}, copy.data(), 16), 0);
}

TEST_F(TableEdit, ProtectionOfMarkedPointsAndDeletionOfTheCurrentOne) {
    const int32_t a = add("1", 1, 1), b = add("2", 2, 2), c = add("3", 3, 3);
    PKFLG(int16_t{12}, a, int16_t{1});
    PKFLG(int16_t{12}, b, int16_t{1});
    const auto protection = [](int32_t index) {
        int16_t value = -1;
        PDB_PFLG(int16_t{1}, index, int16_t{1}, value);
        return value;
    };
    // Both switches preset to yes: position and height protected.
    EXPECT_EQ(edit("<Alt+B>\ns\n<Alt+Enter>\n<Esc>"), 1);
    EXPECT_EQ(protection(a), 48);
    EXPECT_EQ(protection(b), 48);
    EXPECT_EQ(protection(c), 0);
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().kind, 2);
    // Cancelling the mask changes nothing.
    EXPECT_EQ(edit("<Alt+B>\na\n<Esc>\n<Esc>"), 0);
    EXPECT_EQ(protection(a), 48);
    EXPECT_EQ(edit("<Alt+B>\na\n<Alt+Enter>\n<Esc>"), 1);
    EXPECT_EQ(protection(a), 0);
    // "löschen" deletes the current point after the question.
    shown().clear();
    EXPECT_EQ(edit("<Alt+B>\nl\n<Esc>", 0, c), 1);
    EXPECT_TRUE(was_shown(7534));
    EXPECT_EQ(PDB_INFO(int16_t{5}), 2);
    ptbase::PKT_SATZ p{};
    EXPECT_NE(PDB_PLES(int16_t{0}, c, p), 0);
}

// Protecting the marked points from the table: only a "yes" the user saw
// in the question with the counts changes their protection. With the
// registry full at each object in turn, a box that could not be shown
// changes nothing; a point not marked never changes.
TEST_F(TableEdit, ProtectionChangesOnlyAfterAYesTheUserSaw) {
    ptmgr::set_message_hook(nullptr);
    ASSERT_NO_FATAL_FAILURE(watch_the_screen());
    const int32_t a = add("1", 1, 1), b = add("2", 2, 2), c = add("3", 3, 3);
    const auto protection = [](int32_t index) {
        int16_t value = -1;
        PDB_PFLG(int16_t{1}, index, int16_t{1}, value);
        return value;
    };
    bool refused_seen = false;
    object_walk(
        [&] {
            for (const int32_t p : {a, b, c}) {
                int16_t none = static_cast<int16_t>(~48);
                ASSERT_EQ(PDB_PFLG(int16_t{3}, p, int16_t{1}, none), 0);
            }
            PKFLGA(int16_t{11}, int16_t{-2});
            PKFLG(int16_t{12}, a, int16_t{1});
            PKFLG(int16_t{12}, b, int16_t{1});
            screens_seen().clear();
            // "schützen", OK, "ja" in the box.
            script("<Alt+B>\ns\n<Alt+Enter>\nj\n<Esc>\n<Esc>\n<Esc>");
        },
        [] { return int64_t{PKT_EDIT(int16_t{0}, int32_t{0})}; },
        [&](bool fired, int64_t) {
            EXPECT_EQ(protection(c), 0);
            EXPECT_EQ(protection(a), protection(b));
            if (protection(a) == 48) {
                EXPECT_TRUE(was_displayed("Von 2 markierten Punkten werden 2 gesch")) << "protected unasked";
                return;
            }
            EXPECT_TRUE(fired);
            EXPECT_EQ(protection(a), 0);
            refused_seen = true;
        });
    EXPECT_TRUE(refused_seen);
}

// The protection mask with the registry full at each object the table and
// the mask make: a mask short of a switch never runs, so OK never protects
// what the user was not asked about (the height, preset yes); a mask the
// user saw protects as chosen.
TEST_F(TableEdit, ProtectionMaskShortOfASwitchProtectsNothing) {
    const int32_t a = add("1", 1, 1), b = add("2", 2, 2), c = add("3", 3, 3);
    const auto protection = [](int32_t index) {
        int16_t value = -1;
        PDB_PFLG(int16_t{1}, index, int16_t{1}, value);
        return value;
    };
    bool failed_seen = false;
    object_walk(
        [&] {
            for (const int32_t p : {a, b, c}) {
                int16_t none = static_cast<int16_t>(~48);
                ASSERT_EQ(PDB_PFLG(int16_t{3}, p, int16_t{1}, none), 0);
            }
            PKFLGA(int16_t{11}, int16_t{-2});
            PKFLG(int16_t{12}, a, int16_t{1});
            PKFLG(int16_t{12}, b, int16_t{1});
            // "schützen", the height "nein", OK; the question answered yes.
            script("<Alt+B>\ns\n<Tab>\nN\n<Alt+Enter>\n<Esc>\n<Esc>");
        },
        [] { return int64_t{PKT_EDIT(int16_t{0}, int32_t{0})}; },
        [&](bool fired, int64_t) {
            EXPECT_EQ(protection(c), 0);
            EXPECT_EQ(protection(a), protection(b));
            if (protection(a) != 0) {
                EXPECT_EQ(protection(a), 16) << "protected what the user was not asked about";
                return;
            }
            EXPECT_TRUE(fired);
            failed_seen = true;
        });
    EXPECT_TRUE(failed_seen);
}

TEST_F(TableEdit, ExtendedOptionsAddChangeAndPrintEntries) {
    add("1", 1, 1);
    const std::string open_menus = "<Alt+T>\n<Esc>\n<Alt+B>\n<Esc>\n<Alt+E>\n<Esc>\n<Esc>";
    EXPECT_EQ(edit(open_menus), 0);
    std::string seen = everything_seen();
    EXPECT_EQ(seen.find("ver\x84ndern"), std::string::npos);
    EXPECT_EQ(seen.find("drucken"), std::string::npos);
    EXPECT_EQ(seen.find("Drucklayout"), std::string::npos);
    mask_test::seen().clear();
    EXPECT_EQ(edit(open_menus, 256), 0);
    seen = everything_seen();
    EXPECT_NE(seen.find("ver\x84ndern"), std::string::npos);
    EXPECT_NE(seen.find("drucken"), std::string::npos);
    EXPECT_NE(seen.find("Koordinatensystem"), std::string::npos);
    EXPECT_NE(seen.find("Drucklayout"), std::string::npos);
}

}  // namespace
}  // namespace ptmgr_test
