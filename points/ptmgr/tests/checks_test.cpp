// Point-number checks, the last point number, next free numbers, range
// tests and the statistics of the point database.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "pointdb_fixture.h"
#include "ptbase/numbers.h"
#include "ptmgr/checks.h"
#include "screen/textout.h"
#include "velk/exec_info.h"

namespace ptmgr_test {
namespace {

class Checks : public PointDbTest {
  protected:
    static int16_t check(int16_t options, const std::string& number) {
        const std::string f = field(number, 16);
        return PNR_CHECK(options, f.data(), 16);
    }
};

TEST_F(Checks, NumberChecksByTheirOptions) {
    add("100", 1, 1);
    struct Case {
        int16_t options;
        const char* number;
        std::vector<int16_t> answers;
        int16_t result;
        int16_t message;  // 0: none
    };
    const Case cases[] = {
        {6, "", {}, -2, 0},  // contradicting options, the number is not looked at
        {0x106, "?!", {}, -2, 0},
        {2, "100", {}, 0, 0},
        {2, "101", {}, -10, 0},
        {2 + 512, "101", {0}, -110, 7194},  // asked: yes goes on
        {2 + 512, "101", {1}, -10, 7194},   // no
        {2 + 256, "101", {}, -10, 7193},    // reported
        {4, "100", {}, -20, 0},
        {4 + 512, "100", {0}, -120, 7192},
        {4 + 256 + 512, "100", {}, -20, 7191},  // a report, never the question
        {4, "101", {}, 0, 0},
        {1, "ABC", {}, -4, 0},  // not countable
        {1 + 256, "ABC", {}, -4, 7195},
        {1, "A7", {}, 0, 0},
    };
    for (const Case& c : cases) {
        shown().clear();
        answers() = c.answers;
        EXPECT_EQ(check(c.options, c.number), c.result) << c.options << " " << c.number;
        if (c.message == 0) {
            EXPECT_TRUE(shown().empty()) << c.options << " " << c.number;
        } else {
            ASSERT_EQ(shown().size(), 1u) << c.options << " " << c.number;
            EXPECT_EQ(shown()[0].text, c.message);
            EXPECT_EQ(shown()[0].insert, c.number);
        }
    }
    // A bad number gives its syntax status, with a report when asked.
    shown().clear();
    EXPECT_EQ(check(0x100, ""), -3);
    EXPECT_TRUE(was_shown(7190));
}

// A number the check refuses is reported with the help of point numbers:
// F1 in the box shows it.
// Messages of several lines in the real box: every line of the text on a
// row of its own, none cut off at the box's edge.
TEST_F(Checks, MessagesShowEachLineOfTheirText) {
    ptmgr::set_message_hook(nullptr);
    const std::string given = field("100", 16);
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<std::string> lines;  // a part of each row in order
    };
    const Case cases[] = {
        {"not countable",
         [] { check(1 + 256, "ABC"); },
         {"Die Punktnummer ABC kann nicht hochgez", "automatische Erzeugung von fortlaufenden",
          "eingegebene Punktnummer mit", "einer Zahl enden!"}},
        {"a question of two lines",
         [&] { PVW_MELD(int16_t{0}, int16_t{1}, int16_t{7192}, given.data(), 16); },
         {"Der Punkt 100 ist bereits vorhanden.", "Trotzdem weiter?"}},
        {"the failures of a change of marked points",
         [&] { PVW_MELD(int16_t{0}, int16_t{0}, int16_t{7405}, given.data(), 16); },
         {"Die Punkte konnten nicht vollst", "Punkte wurden in die Datei", "Diese Datei wird beim n",
          "jetzt ansehen oder bearbeiten ?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mask_test::seen().clear();
        script("<Enter>");
        c.show();
        ASSERT_FALSE(mask_test::seen().empty());
        const std::vector<std::string>& rows = mask_test::seen().front().rows;
        ASSERT_GE(rows.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_NE(rows[i].find(c.lines[i]), std::string::npos) << rows[i];
    }
}

TEST_F(Checks, RefusedNumbersOfferTheHelpOfPointNumbers) {
    ptmgr::set_message_hook(nullptr);
    struct Case {
        int16_t options;
        const char* number;
        const char* message;  // a line of the box
    };
    const Case cases[] = {
        {0x100, "", "ist nicht zul"},              // 7190, the syntax
        {1 + 0x100, "ABC", "kann nicht hochgez"},  // 7195, not countable
    };
    for (const Case& c : cases) {
        mask_test::seen().clear();
        script("<F1>\n<Esc>\n<Enter>");
        check(c.options, c.number);
        bool box = false, help = false;
        for (const mask_test::Seen& s : mask_test::seen())
            for (const std::string& row : s.rows) {
                box = box || row.find(c.message) != std::string::npos;
                help = help || row.find("Eine Punktnummer hat bis zu 16 Zeichen") != std::string::npos;
            }
        EXPECT_TRUE(box) << c.number;
        EXPECT_TRUE(help) << c.number;
    }
}

// The existence questions in the real box: yes/no with a beep; "j" goes on.
TEST_F(Checks, ExistenceQuestionsAreYesNoBoxesWithABeep) {
    add("100", 1, 1);
    ptmgr::set_message_hook(nullptr);
    struct Case {
        int16_t options;
        const char* number;
        int16_t result;
        const char* line;  // the box's first line
    };
    const Case cases[] = {
        {2 + 512, "101", -110, "Der Punkt 101 ist nicht vorhanden."},
        {4 + 512, "100", -120, "Der Punkt 100 ist bereits vorhanden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        mask_test::seen().clear();
        script("j");
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(check(c.options, c.number), c.result);
        EXPECT_EQ(screen::beep_count() - beeps, 1);
        ASSERT_FALSE(mask_test::seen().empty());
        ASSERT_FALSE(mask_test::seen().front().rows.empty());
        EXPECT_NE(mask_test::seen().front().rows[0].find(c.line), std::string::npos);
    }
}

TEST_F(Checks, DatabaseIsLeftAsItWasFound) {
    add("100", 1, 1);
    PDB_ZU(int16_t{0});
    EXPECT_EQ(check(2, "100"), 0);
    EXPECT_EQ(PDB_INFO(int16_t{1}), 0);
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
}

TEST_F(Checks, LastNumberIsKeptInTheProject) {
    char number[16];
    std::memset(number, 'x', sizeof number);
    EXPECT_EQ(PNR_PSAVE(int16_t{1}, number, 16), 0);
    EXPECT_EQ(std::string(number, 16), field("", 16));
    std::string given = field("4711", 16);
    EXPECT_EQ(PNR_PSAVE(int16_t{2}, given.data(), 16), 0);
    EXPECT_EQ(PNR_PSAVE(int16_t{1}, number, 16), 0);
    EXPECT_EQ(std::string(number, 16), given);
    EXPECT_EQ(PNR_PSAVE(int16_t{3}, number, 16), -99);
}

TEST_F(Checks, NextFreeNumbers) {
    char result[16];
    const std::string none = field("", 16);
    EXPECT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{1}, none.data(), 16, result, 16), 0);
    EXPECT_EQ(result[0], '*');
    add("A1", 1, 1);
    const std::string base = field("A", 16);
    EXPECT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{2}, base.data(), 16, result, 16), 0);
    EXPECT_EQ(std::string(result, 16), field("A2", 16));
    EXPECT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{3}, base.data(), 16, result, 16), 0);
    EXPECT_EQ(std::string(result, 16), none);
    // A range whose numbers cannot grow past 16 characters has no free number.
    add("ABCDEFGHIJKLMNOP", 2, 2);
    const std::string full = field("ABCDEFGHIJKLMNOP", 16);
    std::memset(result, 'x', sizeof result);
    EXPECT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{2}, full.data(), 16, result, 16), -99);
    EXPECT_EQ(std::string(result, 16), none);
    EXPECT_EQ(PVW_PNR_STERN(int16_t{1}, int16_t{1}, none.data(), 16, result, 16), -99);
    EXPECT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{4}, none.data(), 16, result, 16), -99);
}

// Memory refused at each allocation of the search (it needs none of its
// own): the answer is the clean run's number or -99 with a blank result,
// never an exception at a guard.
TEST_F(Checks, NextFreeNumbersUnderRefusedMemory) {
    add("A1", 1, 1);
    const std::string base = field("A", 16), none = field("", 16);
    struct Case {
        int16_t kind;
        std::string number;  // the clean run's
    };
    const Case cases[] = {{1, field("*00000001", 16)}, {2, field("A2", 16)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        char result[16];
        const auto setup = [&] { std::memset(result, 'x', sizeof result); };
        const auto search = [&] { return int64_t{PVW_PNR_STERN(int16_t{0}, c.kind, base.data(), 16, result, 16)}; };
        const auto check = [&](const plat_test::AllocStep& step, int64_t answer) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (answer == 0) {
                EXPECT_EQ(std::string(result, 16), c.number);
            } else {
                EXPECT_TRUE(step.refused);
                EXPECT_EQ(answer, -99);
                EXPECT_EQ(std::string(result, 16), none);
            }
        };
        plat_test::allocation_walk(setup, search, check);
    }
}

TEST_F(Checks, RangeTestsIncludeTheirBounds) {
    velk::runinfo::ProjectCoords box{};
    box.min_east = 1000.0;
    box.min_north = 2000.0;
    box.max_east = 5000.0;
    box.max_north = 6000.0;
    PRJKORINFO(int16_t{2}, velk::to_addr(&box));
    struct Case {
        double e, n;
        int16_t inside;
    };
    const Case cases[] = {{5000.0, 3000.0, 1}, {1000.0, 2000.0, 1}, {5000.0001, 3000.0, 0}, {3000.0, 1999.999, 0}};
    for (const Case& c : cases) EXPECT_EQ(PRJ_INOUT(c.e, c.n), c.inside) << c.e << " " << c.n;
    EXPECT_EQ(PVW_PUNKT_IM_PRJ(PDB_MIMA(int16_t{2}), PDB_MIMA(int16_t{3})), 1);
    EXPECT_EQ(PVW_PUNKT_IM_PRJ(PDB_MIMA(int16_t{2}) + 1.0, 0.0), 0);
    EXPECT_EQ(PVW_HOE_IM_PRJ(9999.999), 1);
    EXPECT_EQ(PVW_HOE_IM_PRJ(-9999.999), 1);
    EXPECT_EQ(PVW_HOE_IM_PRJ(10000.0), 0);
    box = velk::runinfo::ProjectCoords{};
    PRJKORINFO(int16_t{2}, velk::to_addr(&box));
}

// Per progress display: the steps it was opened for and the steps it was advanced.
std::vector<std::pair<int32_t, int32_t>>& progress_log() {
    static std::vector<std::pair<int32_t, int32_t>> log;
    return log;
}
int16_t count_progress(int16_t what, int16_t, int32_t value) {
    if (what == 0) progress_log().emplace_back(value, 0);
    if (what == 1) progress_log().back().second += value;
    return 1;
}

TEST_F(Checks, StatisticsOfTwelveThousandPointsShowTwentyFourSteps) {
    for (int32_t i = 1; i <= 12000; ++i)
        ASSERT_GT(add(std::to_string(i).c_str(), i, i, 0, i % 2 == 0 ? 0x0031 : 0x0011), 0);
    ASSERT_GE(PDB_KOSY_INI(int16_t{0}), 0);
    progress_log().clear();
    ptmgr::set_progress_hook(count_progress);
    script("<Esc>");
    EXPECT_EQ(MSK_PINFO(int16_t{0}, int16_t{0}), 0);
    // Opened for 24 steps and advanced 24 times.
    EXPECT_EQ(progress_log(), (std::vector<std::pair<int32_t, int32_t>>{{24, 24}}));
    const std::vector<std::string>& rows = mask_test::seen().back().rows;
    EXPECT_NE(rows[5].find("12000"), std::string::npos);
    EXPECT_NE(rows[8].find("6000"), std::string::npos);  // with and without a height
    EXPECT_EQ(MSK_PINFO(int16_t{1}, int16_t{0}), -99);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

TEST_F(Checks, NumberMaskAsksByKind) {
    add("100", 1, 1);
    std::string number = field("", 16);
    // Kind 1 wants an existing point: 300 is refused, 100 taken.
    answers() = {};
    script("300\n<Tab>\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(PVW_PNR_MSK(int16_t{1}, int16_t{2}, int16_t{7136}, int16_t{0}, velk::to_addr(number.data())), 0);
    EXPECT_TRUE(was_shown(7232));
    script("100\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(PVW_PNR_MSK(int16_t{1}, int16_t{2}, int16_t{7136}, int16_t{0}, velk::to_addr(number.data())), 1);
    EXPECT_EQ(number, field("100", 16));
    script("<Esc>");
    EXPECT_EQ(PVW_PNR_MSK(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0}, velk::to_addr(number.data())), 0);
}

}  // namespace
}  // namespace ptmgr_test
