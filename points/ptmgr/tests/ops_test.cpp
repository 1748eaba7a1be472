// Point operations: deleting single and marked points by their references
// and protection, protecting marked points, and copying a point.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "gfxkit/gfxkit.h"
#include "iofail_walk.h"
#include "platform/display.h"
#include "platform/files.h"
#include "pointdb_fixture.h"
#include "ptmgr/ops.h"
#include "screen/textout.h"
#include "sitelib/pointdraw.h"
#include "sitelib/settings.h"

namespace ptmgr_test {
namespace {

class PointOperations : public PointDbTest {
  protected:
    static bool exists(const char* n) {
        const std::string f = field(n, 16);
        return PDB_PEXI(int16_t{0}, f.data(), 16) > 0;
    }
    static void refer(int32_t index) {
        int16_t status = 0;
        ASSERT_EQ(PKT_VZINC(index, int16_t{1}, int16_t{1}, status), 0);
    }
    static void protect(int32_t index, int16_t bits) {
        int16_t value = bits;
        ASSERT_EQ(PDB_PFLG(int16_t{4}, index, int16_t{1}, value), 0);
    }
    static void mark(int32_t index) { PKFLG(int16_t{12}, index, int16_t{1}); }
    // The text of the last message that showed the library's buffer.
    static std::string last_buffer() {
        for (auto it = shown().rbegin(); it != shown().rend(); ++it)
            if (it->text <= 0) return it->insert;
        return {};
    }
};

TEST_F(PointOperations, ReferencedPointIsNeverDeleted) {
    for (const int16_t options : {int16_t{0}, int16_t{7}}) {
        SCOPED_TRACE(options);
        shown().clear();
        const int32_t index = add("R1", 1.0, 1.0);
        refer(index);
        EXPECT_EQ(PVW_OP_LOE(options, index), 0);
        EXPECT_TRUE(exists("R1"));
        EXPECT_EQ(was_shown(7530), options != 0);
        int16_t status = 0;
        PKT_VZINC(index, int16_t{-1}, int16_t{1}, status);
        ASSERT_EQ(PDB_PLOE(int16_t{256}, index), 0);
    }
}

TEST_F(PointOperations, ProtectedPointAsksByItsProtection) {
    struct Case {
        int16_t bits;
        int16_t question;
        int16_t answer;
        int16_t deleted;
    } cases[] = {{16, 7532, 0, 1}, {16, 7532, 1, 0}, {32, 7533, 0, 1}, {48, 7531, 0, 1}, {0, 7534, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        shown().clear();
        const int32_t index = add("S1", 1.0, 1.0);
        if (c.bits != 0) protect(index, c.bits);
        answers() = {c.answer};
        EXPECT_EQ(PVW_OP_LOE(int16_t{3}, index), c.deleted);
        EXPECT_TRUE(was_shown(c.question));
        EXPECT_EQ(exists("S1"), c.deleted == 0);
        if (exists("S1")) PDB_PLOE(int16_t{256}, index);
    }
}

TEST_F(PointOperations, MarkedPointsAllKeptShowTheCountsAndDeleteNothing) {
    const int32_t a = add("1", 1.0, 1.0), b = add("2", 2.0, 2.0), free = add("3", 3.0, 3.0);
    refer(a);
    protect(b, 16);
    mark(a);
    mark(b);
    EXPECT_EQ(PVW_OP_LOEMARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_NE(last_buffer().find("kein Punkt"), std::string::npos);
    EXPECT_TRUE(exists("1") && exists("2"));

    // With a deletable one the question comes and yes deletes only that one.
    mark(free);
    shown().clear();
    answers() = {0};
    EXPECT_EQ(PVW_OP_LOEMARK(int16_t{0}, int16_t{0}), 1);
    EXPECT_NE(last_buffer().find("Sollen die"), std::string::npos);
    EXPECT_TRUE(exists("1") && exists("2"));
    EXPECT_FALSE(exists("3"));
    EXPECT_EQ(PVW_OP_LOEMARK(int16_t{1}, int16_t{0}), -9);
}

// The user deletes the marked points and says yes in the real box: every
// deletable marked point goes, neighbours in number order or not, and the
// answer is the count deleted. When none may go, the counts come in a box
// with a beep.
TEST_F(PointOperations, EveryDeletableMarkedPointIsDeleted) {
    ptmgr::set_message_hook(nullptr);
    struct Case {
        const char* what;
        std::vector<std::string> marked, guarded;
        int32_t deleted;
        const char* line;  // a line of the box
        int32_t beeps;
    } cases[] = {
        {"three neighbours", {"1", "2", "3"}, {}, 3, "Sollen die 3 l", 0},
        {"every second", {"1", "3", "5", "7"}, {}, 4, "Sollen die 4 l", 0},
        {"pairs with a gap", {"2", "3", "5", "6"}, {}, 4, "Sollen die 4 l", 0},
        {"all of them", {"1", "2", "3", "4", "5", "6", "7"}, {}, 7, "Sollen die 7 l", 0},
        {"a protected one among them", {"2", "3", "4", "5"}, {"3"}, 3, "Sollen die 3 l", 0},
        {"none deletable", {"4", "6"}, {"4", "6"}, 0, "Es kann kein Punkt gel", 1},
    };
    const std::vector<std::string> all = {"1", "2", "3", "4", "5", "6", "7"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& n : all) {
            const std::string f = field(n, 16);
            const int32_t old = PDB_PEXI(int16_t{0}, f.data(), 16);
            if (old > 0) {
                ASSERT_EQ(PDB_PLOE(int16_t{256}, old), 0);
            }
        }
        for (const std::string& n : all) {
            const int32_t index = add(n.c_str(), std::stod(n), 1.0);
            for (const std::string& m : c.marked)
                if (m == n) mark(index);
            for (const std::string& m : c.guarded)
                if (m == n) protect(index, 16);
        }
        mask_test::seen().clear();
        script(c.deleted > 0 ? "j" : "<Enter>");
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(PVW_OP_LOEMARK(int16_t{0}, int16_t{0}), c.deleted);
        EXPECT_EQ(screen::beep_count() - beeps, c.beeps);
        bool box = false;
        for (const mask_test::Seen& v : mask_test::seen())
            for (const std::string& r : v.rows) box = box || r.find(c.line) != std::string::npos;
        EXPECT_TRUE(box);
        for (const std::string& n : all) {
            const bool marked = std::find(c.marked.begin(), c.marked.end(), n) != c.marked.end();
            const bool kept = std::find(c.guarded.begin(), c.guarded.end(), n) != c.guarded.end();
            EXPECT_EQ(exists(n.c_str()), !marked || kept) << n;
        }
    }
}

// Deleting the marked points with the points shown while asking: a stop
// while they are counted draws the erased points again (the last drawing
// is in a point colour, not the erasing colour 0) and deletes nothing.
TEST_F(PointOperations, StopWhileCountingDrawsTheErasedPointsAgain) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    GRFAUS(int16_t{0}, 0.f, 0.f, 1200.f, 1200.f);
    int16_t before = 0, all = 1 | 2;
    LAG_GFLAG(int16_t{1}, before);
    LAG_GFLAG(int16_t{2}, all);
    for (int i = 1; i <= 1000; ++i) {
        const int32_t index = add(("P" + std::to_string(i)).c_str(), i, i);
        if (i % 100 == 0) mark(index);
    }
    ptmgr::set_stop_hook([] { return true; });
    EXPECT_EQ(PVW_OP_LOEMARK(int16_t{0}, int16_t{1}), 0);
    EXPECT_NE(GRATTS(int16_t{1}), 0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1000);
    LAG_GFLAG(int16_t{2}, before);
    gfxkit::reset();
}

// A point erased from the graphics for its deletion whose record the store
// refuses: it is drawn again (the last drawing in a point colour, not the
// erasing colour 0) and the deletion is answered as not done.
TEST_F(PointOperations, APointWhoseDeletionFailsIsDrawnAgain) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    GRFAUS(int16_t{0}, 0.f, 0.f, 1200.f, 1200.f);
    int16_t before = 0, all = 1 | 2;
    LAG_GFLAG(int16_t{1}, before);
    LAG_GFLAG(int16_t{2}, all);
    const int32_t index = add("D1", 100.0, 100.0);
    ASSERT_GT(index, 0);
    plat::io_fail_arm(1, plat::IoFault::kFail, "*velkx.pks");
    EXPECT_EQ(PVW_OP_LOE(int16_t{256}, index), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_NE(GRATTS(int16_t{1}), 0) << "the point left erased";
    ptbase::PKT_SATZ kept{};
    EXPECT_EQ(PDB_PLES(int16_t{0}, index, kept), 0);  // the store still holds it
    LAG_GFLAG(int16_t{2}, before);
    gfxkit::reset();
}

// Deleting the marked points shown in the graphics (flag 1) with the
// store's file failing at each call in turn: whatever the store kept is on
// the display again as it was, whatever it deleted is gone; the answer
// counts the deleted ones.
TEST_F(PointOperations, MarkedPointsTheStoreKeepsStayOnTheDisplay) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
    int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
    GRFPOS(int16_t{0}, x, y, w, h, device);
    GRFAUS(int16_t{0}, 0.f, 0.f, 1200.f, 1200.f);
    int16_t before = 0, all = 1 | 2;
    LAG_GFLAG(int16_t{1}, before);
    LAG_GFLAG(int16_t{2}, all);
    const std::vector<std::string> numbers = {"A1", "B1", "C1"};
    // The display with no point: each drawn and erased again, as the
    // graphics erase it.
    std::vector<int32_t> first;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const double at = 300.0 * static_cast<double>(i + 1);
        first.push_back(add(numbers[i].c_str(), at, at));
        PKTDIS(first.back(), int16_t{1});
    }
    for (const int32_t index : first) PKTDIS(index, int16_t{0});
    const std::vector<uint8_t> blank = plat::display_back_buffer().pixels;
    // The display with exactly the points the store holds drawn.
    const auto drawn = [&] {
        std::vector<uint8_t>& pixels = plat::display_back_buffer().pixels;
        const std::vector<uint8_t> now = pixels;
        pixels = blank;
        for (const std::string& n : numbers) {
            const std::string f = field(n, 16);
            const int32_t index = PDB_PEXI(int16_t{0}, f.data(), 16);
            if (index > 0) PKTDIS(index, int16_t{1});
        }
        std::vector<uint8_t> shown = pixels;
        pixels = now;
        return shown;
    };
    const int64_t calls = plat_test::failure_walk({[&] {
                                                       for (size_t i = 0; i < numbers.size(); ++i)
                                                           if (!exists(numbers[i].c_str())) {
                                                               const double at = 300.0 * static_cast<double>(i + 1);
                                                               add(numbers[i].c_str(), at, at);
                                                           }
                                                       PKFLGA(int16_t{12}, int16_t{1});
                                                       plat::display_back_buffer().pixels = blank;
                                                       plat::display_back_buffer().pixels = drawn();
                                                       answers() = {0};
                                                   },
                                                   [] { return int64_t{PVW_OP_LOEMARK(int16_t{0}, int16_t{1})}; },
                                                   [&](bool failed, int64_t deleted) {
                                                       int64_t gone = 0;
                                                       for (const std::string& n : numbers)
                                                           gone += exists(n.c_str()) ? 0 : 1;
                                                       EXPECT_EQ(deleted, gone);
                                                       if (!failed) {
                                                           EXPECT_EQ(gone, 3);
                                                       }
                                                       EXPECT_TRUE(plat::display_back_buffer().pixels == drawn())
                                                           << "a kept point not shown again";
                                                   }},
                                                  plat::IoFault::kFail, "*velkx.pks");
    EXPECT_GT(calls, 0);
    LAG_GFLAG(int16_t{2}, before);
    gfxkit::reset();
}

TEST_F(PointOperations, ProtectionOfMarkedPointsCountsOnlyChanges) {
    const int32_t a = add("1", 1.0, 1.0), b = add("2", 2.0, 2.0);
    mark(a);
    mark(b);
    // Nothing protected: unprotecting asks with 0 and changes nothing.
    EXPECT_EQ(PVW_OP_SCHUTZ(int16_t{2}, int16_t{48}, int16_t{0}), 0);
    EXPECT_NE(last_buffer().find("0 entsch"), std::string::npos);
    protect(a, 16);
    EXPECT_EQ(PVW_OP_SCHUTZ(int16_t{1}, int16_t{16}, int16_t{0}), 1);
    int16_t value = 0;
    ASSERT_EQ(PDB_PFLG(int16_t{1}, b, int16_t{1}, value), 0);
    EXPECT_EQ(value & 16, 16);
    EXPECT_EQ(PVW_OP_SCHUTZ(int16_t{2}, int16_t{16}, int16_t{0}), 2);
    ASSERT_EQ(PDB_PFLG(int16_t{1}, a, int16_t{1}, value), 0);
    EXPECT_EQ(value & 16, 0);
    EXPECT_EQ(PVW_OP_SCHUTZ(int16_t{3}, int16_t{16}, int16_t{0}), -9);
}

TEST_F(PointOperations, CopyTakesANewNumberAndKeepsTheSource) {
    const int32_t source = add("10", 5.0, 6.0, 7.0);
    std::string erase = "<End>\n";
    for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
    script(erase + "77\n<Tab>\n<Alt+Enter>");
    int32_t row = 0;
    EXPECT_EQ(PVW_OP_KOP(int16_t{0}, int16_t{0}, source, row), 1);
    const std::string copy = field("77", 16);
    const int32_t index = PDB_PEXI(int16_t{0}, copy.data(), 16);
    ASSERT_GT(index, 0);
    EXPECT_EQ(row, PDB_PRAG(int16_t{3}, copy.data(), 16));
    ptbase::PKT_SATZ p{}, s{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, index, p), 0);
    ASSERT_EQ(PDB_PLES(int16_t{0}, source, s), 0);
    EXPECT_EQ(std::string(s.number, 16), field("10", 16));
    EXPECT_DOUBLE_EQ(p.easting, 5.0);
    EXPECT_DOUBLE_EQ(p.height, 7.0);
    EXPECT_EQ(PVW_OP_KOP(int16_t{1}, int16_t{0}, source, row), -9);
    // The next point entered is numbered on from the copy.
    script("<Alt+Enter>");
    int32_t entered = 0;
    EXPECT_EQ(PVW_OP_NEU(int16_t{0}, int16_t{0}, entered, row), 1);
    EXPECT_TRUE(exists("78"));
}

// Changing a point from the graphics (flag 1: the graphics buttons) keeps
// its number without asking about it: the number field is the plain one.
TEST_F(PointOperations, ChangeFromTheGraphicsDoesNotAskAboutItsOwnNumber) {
    const int32_t index = add("10", 5.0, 6.0, 7.0);
    script("<Alt+Enter>");
    int32_t row = 0;
    EXPECT_EQ(PVW_OP_AND(int16_t{1}, int16_t{1}, index, row), 1);
    EXPECT_FALSE(was_shown(7231));
    EXPECT_TRUE(shown().empty());
    EXPECT_TRUE(exists("10"));
}

TEST_F(PointOperations, HighlightReportsThePreviousState) {
    const int32_t index = add("1", 1.0, 1.0);
    EXPECT_EQ(PVW_OP_MARKZEI(int16_t{1}, int32_t{0}), -1);
    EXPECT_EQ(PVW_OP_MARKZEI(int16_t{1}, index), 0);
    EXPECT_EQ(PVW_OP_MARKZEI(int16_t{2}, index), 1);
    EXPECT_EQ(PVW_OP_MARKZEI(int16_t{2}, index), 0);
}

}  // namespace
}  // namespace ptmgr_test
