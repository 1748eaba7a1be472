// Point print runs: the order of the layout phases by the number of points,
// the groups of 800 and the points of a coordinate system.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "../../../bench/layout_support.h"
#include "foreign_button.h"
#include "pointdb_fixture.h"
#include "ptmgr/korsys.h"
#include "ptmgr/printjobs.h"
#include "ptmgr/settings.h"
#include "velk/choice.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "screen/registry.h"
#include "screen/textout.h"

namespace ptmgr_test {
namespace {

// Runs prints against a test database without a layout. The callback given to print_phases stands
// in for the layout functions: it records each phase as text and returns the answer a layout would
// give, so a test compares the whole run as one list of strings.
class PointPrintRuns : public PointDbTest {
  protected:
    void SetUp() override {
        PointDbTest::SetUp();
        // Comes after the base has opened the database, and TearDown ends the context before the
        // base closes it again.
        ASSERT_EQ(PVW_DRU_INI(int16_t{2}, context_), 0);
    }
    void TearDown() override {
        PVW_DRU_END(context_);
        PointDbTest::TearDown();
    }
    // The phases of a print with the fill count of each "PUNKT" and, for
    // each "KOORSYS_TAB", the kind, number, index and count of its system.
    // "KOORSYS_TAB" answers from `system_answers`, 0 when none is left.
    std::vector<std::string> phases(int16_t kind, std::vector<int16_t> system_answers = {}) {
        std::vector<std::string> out;
        // The callback reads the context while the phase is running, because the cells are filled
        // anew for the next group or system. What it returns steers the run: 0 goes on.
        ptmgr::print_phases(kind, context_, [&](const std::string& phase) {
            if (phase == "KOORSYS_TAB") {
                // The text is built as kind, number, index/count, so "KOORSYS_TAB 1 2 1/3" would
                // be kind 1, system 2, the first of three. The cells are not in that order: 30,
                // 33, 32, 31.
                out.push_back(phase + " " + std::to_string(scalar(30)) + " " + std::to_string(scalar(33)) + " " +
                              std::to_string(scalar(32)) + "/" + std::to_string(scalar(31)));
                if (system_answers.empty()) return int16_t{0};
                // The answers are used up from the front, one for each system. The vector is the
                // helper's own copy, so the caller's list of cases stays whole.
                const int16_t answer = system_answers.front();
                system_answers.erase(system_answers.begin());
                return answer;
            }
            out.push_back(phase == "PUNKT" ? phase + " " + std::to_string(context_.fill_count) : phase);
            // An empty group has no first entry, so only filled groups add to firsts_.
            if (phase == "PUNKT" && context_.fill_count > 0) {
                // The cell holds a 32-bit address, not the value. It leads to an array of 4-byte
                // numbers, one for each point of the group, of which the first is kept.
                const velk::addr32_t running = context_.cells[0];
                int32_t first = 0;
                std::memcpy(&first, velk::from_addr<uint8_t>(running), 4);
                firsts_.push_back(first);
            }
            return int16_t{0};
        });
        return out;
    }
    // A 2-byte scalar symbol kept in value cell `cell`.
    int16_t scalar(int cell) const {
        // Unlike the arrays for points, the address in this cell leads to a single value, so no
        // entry offset is added.
        const velk::addr32_t at = context_.cells[cell];
        return velk::get_i16(velk::from_addr<uint8_t>(at));
    }
    // Adds points numbered "1" to n and sets flag 12 on each, the mark by which print kind 1 picks
    // its points. The flag is set through the index that add returns, not through the number.
    static void add_marked(int n) {
        for (int i = 1; i <= n; ++i) {
            const int32_t index = add(std::to_string(i).c_str(), i, i);
            PKFLG(int16_t{12}, index, int16_t{1});
        }
    }
    PrintContext context_{};
    // Grows over successive calls of phases; a test that looks at a second run has to clear it
    // first.
    std::vector<int32_t> firsts_;
};

TEST_F(PointPrintRuns, NoMarkedPointRunsOnlyInitAnEmptyGroupAndEnd) {
    // The point is stored but not marked, so a print of kind 1 finds nothing. "PUNKT" still runs
    // once with 0, while "KOPF", "FUSS" and the system table are left out.
    add("1", 1.0, 1.0);
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "PUNKT 0", "ENDE"}));
    const int16_t found = context_.points_found;
    EXPECT_EQ(found, 0);
}

TEST_F(PointPrintRuns, FullGroupIsFollowedByAnEmptyOneAndTheNextGroupRunsOn) {
    // 800 points fill one group exactly, and a group of 0 follows it. With 801 the second group
    // holds 1 point and no empty one comes after it, since a group short of 800 is the last.
    add_marked(800);
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 800", "PUNKT 0", "FUSS",
                                                   "KOORSYS_TAB 1 1 1/1", "KOORSYS_TAB 2 2 1/1", "ENDE"}));
    // The value is 1 after 800 points and 0 after none: it tells whether points were found, not
    // how many.
    const int16_t found = context_.points_found;
    EXPECT_EQ(found, 1);
    const int32_t index = add("801", 801.0, 801.0);
    PKFLG(int16_t{12}, index, int16_t{1});
    firsts_.clear();
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 800", "PUNKT 1", "FUSS",
                                                   "KOORSYS_TAB 1 1 1/1", "KOORSYS_TAB 2 2 1/1", "ENDE"}));
    // The second group begins with 801, not with 1 again: the numbers run on across groups.
    EXPECT_EQ(firsts_, (std::vector<int32_t>{1, 801}));
}

// The stop key during the collection ends the print: the group being
// collected and every later phase are left out.
TEST_F(PointPrintRuns, StopWhileCollectingEndsThePrint) {
    // 1200 points make a full group of 800 and a rest of 400. The first group is printed, then the
    // stop falls into the collection of the second, so neither its 400 points nor "FUSS" and
    // "ENDE" appear.
    add_marked(1200);
    int polled = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer,
    // which is set again whenever the test runs.
    static int* counter = nullptr;
    counter = &polled;
    ptmgr::set_stop_hook([] {
        ++*counter;
        return true;
    });
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 800"}));
    // One poll that answers true is enough; the run does not ask again after it.
    EXPECT_EQ(polled, 1);
}

TEST_F(PointPrintRuns, ChangedPrintLeavesTheStoredPoints) {
    add_marked(2);
    uint8_t r[256];
    // The settings record is read whole with 1, changed in place and stored with 2, so bytes that
    // are not touched here keep their values.
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
    // Only the change at offset 2 is switched on, with the 16-character, blank-filled text "X"
    // behind it. It is put before the number: "1" is printed as "X1".
    velk::put_le16(r + 2, 1);
    std::memcpy(r + 4, "X               ", 16);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    // Without this flag the stored settings would not be applied to the print.
    context_.change_points = 1;
    phases(1);
    const velk::addr32_t numbers = context_.cells[1];
    EXPECT_EQ(std::string(velk::from_addr<char>(numbers), 16), field("X1", 16));
    // The change is made on the values handed to the layout only: the database still finds "1" and
    // knows no "X1".
    EXPECT_GT(PDB_PEXI(int16_t{0}, field("1", 16).data(), 16), 0);
    EXPECT_LE(PDB_PEXI(int16_t{0}, field("X1", 16).data(), 16), 0);
}

TEST_F(PointPrintRuns, ChangedPrintTakesTheCodeFromEveryRemark) {
    code_from_remark("REM.TAB");
    const std::pair<const char*, const char*> points[] = {{"1", "Stein"}, {"2", "Baum"}, {"3", "Mauer"}};
    // The points start with code 1, a value the table does not give, so a point left out of the
    // conversion would show up as 1.
    for (const auto& [number, remark] : points) PKFLG(int16_t{12}, add_remarked(number, 1, remark), int16_t{1});
    context_.change_points = 1;
    phases(1);
    const velk::addr32_t codes = context_.cells[2];
    const uint8_t* printed = velk::from_addr<uint8_t>(codes);
    // The codes lie 2 bytes apart in the order of the points: Stein gives 77, Baum 12 and Mauer
    // 30.
    EXPECT_EQ(velk::get_i16(printed), 77);
    EXPECT_EQ(velk::get_i16(printed + 2), 12);
    EXPECT_EQ(velk::get_i16(printed + 4), 30);
}

TEST_F(PointPrintRuns, MainSystemTakesEveryPointAndNoneGivesNothing) {
    add("1", 1.0, 1.0);
    add("2", 2.0, 2.0);
    int16_t answer = 0;
    // The result is the number of points in the system. Both points count for main system 1,
    // though neither was given a system of its own.
    EXPECT_EQ(PVW_PKT_IM_KSYS(int16_t{1}, int16_t{1}, int32_t{1}, answer), 2);
    EXPECT_EQ(PVW_PKT_IM_KSYS(int16_t{0}, int16_t{1}, int32_t{1}, answer), 0);
    EXPECT_EQ(answer, -1);
    // A print of kind 2 picks by this system and not by the mark: the two points are unmarked and
    // still come as "PUNKT 2".
    context_.chosen_system = 1;
    EXPECT_EQ(phases(2), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 2", "FUSS", "KOORSYS_TAB 1 1 1/1",
                                                   "KOORSYS_TAB 2 2 1/1", "ENDE"}));
    // Geographic values are off in a system print.
    const int32_t geographic = context_.geographic;
    EXPECT_EQ(geographic, 0);
}

// The system table lists the main systems beside the secondary ones in use;
// an answer other than 0 ends it, and only 1 (the user stopped) skips "ENDE".
TEST_F(PointPrintRuns, SystemTableHoldsTheMainSystemsAndEndsOnAnAnswer) {
    const std::string s = field("NEB", 8), l = field("Nebensystem", 40);
    const int16_t secondary = KOSY_AUTO(int16_t{0}, int16_t{1}, s.data(), 8, l.data(), 40);
    ASSERT_GT(secondary, 2);
    const std::string hs = field("HNEB", 8), hl = field("Hoehen Neben", 40);
    // A height system is created with 4 here but appears in the table as kind 2. Numbers 1 and 2
    // belong to the main systems, so new ones lie above 2.
    const int16_t secondary_height = KOSY_AUTO(int16_t{0}, int16_t{4}, hs.data(), 8, hl.data(), 40);
    ASSERT_GT(secondary_height, secondary);
    add_marked(2);
    // The table lists a secondary system only if a printed point uses it, so point 2 gets a
    // secondary position and point 1 a secondary height.
    ASSERT_EQ(PDB_PKO_WR(int16_t{1}, int32_t{2}, int16_t{-1}, secondary, 5.0, 6.0), 1);
    ASSERT_EQ(PDB_PHO_WR(int16_t{1}, int32_t{1}, int16_t{-1}, secondary_height, 7.5), 1);
    // Index and count run separately for each kind: two position systems as 1/2 and 2/2, then two
    // height systems as 1/2 and 2/2.
    const std::string first = "KOORSYS_TAB 1 1 1/2", second = "KOORSYS_TAB 1 " + std::to_string(secondary) + " 2/2",
                      height = "KOORSYS_TAB 2 2 1/2",
                      second_height = "KOORSYS_TAB 2 " + std::to_string(secondary_height) + " 2/2";
    const std::vector<std::string> points = {"INIT", "KOPF", "PUNKT 2", "FUSS"};
    const auto then = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = points;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    // Each case pairs the answers with the phases expected after the points. With {0, 0, -1} two
    // systems go on, the third answer ends the table before the second height system, and "ENDE"
    // still runs; with {1} even "ENDE" is missing.
    const std::pair<std::vector<int16_t>, std::vector<std::string>> cases[] = {
        {{}, then({first, second, height, second_height, "ENDE"})},
        {{1}, then({first})},
        {{0, 1}, then({first, second})},
        {{2}, then({first, "ENDE"})},
        {{0, 0, -1}, then({first, second, height, "ENDE"})},
    };
    for (const auto& [answers, expected] : cases) {
        SCOPED_TRACE(::testing::PrintToString(answers));
        EXPECT_EQ(phases(1, answers), expected);
    }
    // The points carry their secondary values and systems.
    const auto value = [&](int cell, int16_t entry, auto zero) {
        const velk::addr32_t at = context_.cells[cell];
        std::memcpy(&zero, velk::from_addr<uint8_t>(at) + (entry - 1) * sizeof zero, sizeof zero);
        return zero;
    };
    // Cells 25 and 28 hold the secondary position value and its system, cells 27 and 29 the same
    // for the height. They are read after the last run, while the context still holds its group.
    EXPECT_EQ(value(25, 2, 0.0), 5.0);
    EXPECT_EQ(value(28, 2, int16_t{0}), secondary);
    EXPECT_EQ(value(27, 1, 0.0), 7.5);
    EXPECT_EQ(value(29, 1, int16_t{0}), secondary_height);
}

// The user prints the marked points through the mask and the layout of the
// group: the system table lists both main systems with their names and
// the secondary system one point uses.
TEST_F(PointPrintRuns, PrintedListCarriesTheSystemTable) {
    // The print configuration, the group PUNKTE and its layout, which lists
    // into LISTE.TXT.
    layout_bench::configure(
        "ABSCHNITT VORGANG PUNKTLISTE_MARK\r\n"
        "FUNKTION INIT\r\nDR_ZIEL 3, LISTE.TXT, Punkte\r\nENDE FUNKTION\r\n"
        "FUNKTION KOPF\r\nENDE FUNKTION\r\n"
        "FUNKTION PUNKT\r\nSCHLEIFE K = 1, N_FILL\r\nDR_TEST \"PUNKT ###\", I_P(K)\r\nENDE SCHLEIFE\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION FUSS\r\nENDE FUNKTION\r\n"
        "FUNKTION KOORSYS_TAB\r\nDR_TEST \"SYSTEM # ## #/#\", LAGE_HOE_ART_SYS, NR_SYS, I_SYS, N_SYS\r\n"
        "DR_TEXT\r\n!BEZ_SYS\r\nENDE DR_TEXT\r\nENDE FUNKTION\r\n"
        "FUNKTION ENDE\r\nDR_TEST \"ENDE\"\r\nENDE FUNKTION\r\n"
        "ENDE ABSCHNITT VORGANG\r\n");
    // The short name is left blank, so the long name alone identifies the new system; it is also
    // the name the printed table has to show.
    const std::string s = field("", 8), l = field("Nebensystem Ost", 40);
    const int16_t by_long_name = 1;
    const int16_t secondary = KOSY_AUTO(by_long_name, int16_t{1}, s.data(), 8, l.data(), 40);
    ASSERT_GT(secondary, 2);
    char secondary_line[32];
    // "%2d" pads as the "##" of the layout does: system 3 would give "SYSTEM 1  3 2/2".
    std::snprintf(secondary_line, sizeof secondary_line, "SYSTEM 1 %2d 2/2", static_cast<int>(secondary));
    add_marked(3);
    ASSERT_EQ(PDB_PKO_WR(int16_t{1}, int32_t{3}, int16_t{-1}, secondary, 5.0, 6.0), 1);
    script("<Alt+Enter>");
    EXPECT_EQ(PVW_DRU_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_FALSE(was_shown(7506));
    std::ifstream in(proj() / "LISTE.TXT", std::ios::binary);
    // The lines of the list below its page head, trimmed.
    std::string printed;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t from = line.find_first_not_of(' ');
        // Until the first "PUNKT" line is found, everything is skipped as page head; after that
        // only blank lines are dropped.
        if (from == std::string::npos || (printed.empty() && line.compare(from, 5, "PUNKT") != 0)) continue;
        printed += line.substr(from) + "\n";
        // Stops here so that nothing printed below the list gets into the comparison.
        if (line.substr(from) == "ENDE") break;
    }
    // Position systems count 1/2 and 2/2 because point 3 uses the secondary one, while the height
    // has only its main system, 1/1. The byte 0x94 is the o umlaut of the DOS code pages.
    EXPECT_EQ(printed,
              "PUNKT   1\n"
              "PUNKT   2\n"
              "PUNKT   3\n"
              "SYSTEM 1  1 1/2\n"
              "Hauptlagesystem\n" +
                  std::string(secondary_line) +
                  "\n"
                  "Nebensystem Ost\n"
                  "SYSTEM 2  2 1/1\n"
                  "Haupth\x94hensystem\n"
                  "ENDE\n");
}

// Only OK prints: a click on another button (code 10001) while the mask
// waits leaves it open, so Esc after it prints nothing; OK after it prints.
TEST_F(PointPrintRuns, AForeignButtonNeitherPrintsNorEndsTheMask) {
    layout_bench::configure(
        "ABSCHNITT VORGANG PUNKTLISTE_MARK\r\n"
        "FUNKTION INIT\r\nDR_ZIEL 3, LISTE.TXT, Punkte\r\nENDE FUNKTION\r\n"
        "FUNKTION PUNKT\r\nSCHLEIFE K = 1, N_FILL\r\nDR_TEST \"PUNKT ###\", I_P(K)\r\nENDE SCHLEIFE\r\n"
        "ENDE FUNKTION\r\n"
        "FUNKTION KOPF\r\nENDE FUNKTION\r\nFUNKTION FUSS\r\nENDE FUNKTION\r\n"
        "FUNKTION KOORSYS_TAB\r\nENDE FUNKTION\r\nFUNKTION ENDE\r\nDR_TEST \"ENDE\"\r\nENDE FUNKTION\r\n"
        "ENDE ABSCHNITT VORGANG\r\n");
    add_marked(2);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(foreign_button_object));
    // Taken before the mask opens, so that it serves both to set up the click and to check
    // afterwards that the mask has closed.
    const int16_t windows = screen::window_count();
    const std::filesystem::path list = proj() / "LISTE.TXT";
    foreign_button() = ForeignButton{windows};
    script("<Esc>");
    EXPECT_EQ(PVW_DRU_MARK(int16_t{0}, int16_t{0}), 0);
    // Without this check the test would also pass if the click never came.
    EXPECT_TRUE(foreign_button().clicked);
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(screen::window_count(), windows);
    // Set up afresh, so the second run has its own click and its check does not rest on the first
    // one.
    foreign_button() = ForeignButton{windows};
    script("<Alt+Enter>");
    EXPECT_EQ(PVW_DRU_MARK(int16_t{0}, int16_t{0}), 0);
    EXPECT_TRUE(foreign_button().clicked);
    std::ifstream in(list, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("PUNKT   2"), std::string::npos) << printed;
}

TEST_F(PointPrintRuns, LayoutThatCannotBeOpenedIsNamed) {
    // No print configuration is written in this test, so neither layout can be found. Both prints
    // are run through a function pointer beside the layout name the message must carry.
    for (const auto& [print, name] :
         {std::pair{&PVW_DRU_MARK, "PUNKTLISTE_MARK"}, {&PVW_DRU_KSYS, "PUNKTLISTE_KSYS"}}) {
        shown().clear();
        script("<Esc>");
        EXPECT_EQ(print(int16_t{0}, int16_t{0}), 0);
        ASSERT_TRUE(was_shown(7506)) << name;
        EXPECT_EQ(shown().front().insert, name);
        // With 1 as the second argument the missing layout comes back as -1, where 0 gave 0 once
        // the mask was left with Esc.
        EXPECT_EQ(print(int16_t{0}, int16_t{1}), -1);
    }
    shown().clear();
    EXPECT_EQ(PVW_DRU_GRENZE(int16_t{1}, ptmgr::kPrintLimit), 0);
    ASSERT_TRUE(was_shown(7510));
    EXPECT_EQ(shown().front().insert, "100000");
}

// OK without a layout prints nothing and is not taken as a print: the user
// is told again, and the mask stays until Esc.
TEST_F(PointPrintRuns, OkWithoutALayoutIsToldAndKeepsTheMask) {
    add_marked(2);
    const int16_t windows = screen::window_count();
    for (const auto& [print, name] :
         {std::pair{&PVW_DRU_MARK, "PUNKTLISTE_MARK"}, {&PVW_DRU_KSYS, "PUNKTLISTE_KSYS"}}) {
        shown().clear();
        // The OK is refused and leaves the mask open, so the Esc is needed to get out of it.
        script("<Alt+Enter>\n<Esc>");
        EXPECT_EQ(print(int16_t{0}, int16_t{0}), 0);
        int told = 0;
        for (const Shown& s : shown()) {
            // Only the message about the missing layout is counted; others may stand between the
            // two.
            if (s.text != 7506) continue;
            ++told;
            EXPECT_EQ(s.insert, name);
        }
        EXPECT_EQ(told, 2) << name << ": once when the job is set up, once for OK";
        EXPECT_EQ(screen::window_count(), windows);
    }
    EXPECT_FALSE(std::filesystem::exists(proj() / "LISTE.TXT"));
}

// The limit of a print comes to the user as a notice with a beep.
TEST_F(PointPrintRuns, LimitIsANoticeWithABeep) {
    // Without the hook, messages go to the real box instead of shown(), so the text is looked for
    // among the windows seen and Enter has to close the box.
    ptmgr::set_message_hook(nullptr);
    mask_test::seen().clear();
    script("<Enter>");
    // The beep counter runs on through the whole program, so only its difference counts.
    const int32_t beeps = screen::beep_count();
    EXPECT_EQ(PVW_DRU_GRENZE(int16_t{1}, ptmgr::kPrintLimit), 0);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    ASSERT_EQ(mask_test::seen().size(), 1u);
    std::string box;
    for (const std::string& row : mask_test::seen()[0].rows) box += row + "\n";
    EXPECT_NE(box.find("Es wurden nicht alle Punkte ausgegeben, sondern nur 100000 Punkte."), std::string::npos) << box;
}

TEST_F(PointPrintRuns, MasksCarryTheirButtons) {
    for (const auto& [print, buttons] :
         {std::pair{&PVW_DRU_MARK, std::vector<std::string>{"Parameter", "Drucklayout", "Ergebnisvorschau", "OK"}},
          {&PVW_DRU_KSYS, {"Drucklayout", "Ergebnisvorschau", "OK"}}}) {
        mask_test::seen().clear();
        script("<Esc>");
        EXPECT_EQ(print(int16_t{0}, int16_t{0}), 0);
        std::string all;
        // The rows of all windows seen are joined, so a button is found whatever row it stands in.
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows) all += r + "\n";
        for (const std::string& b : buttons) EXPECT_NE(all.find(b), std::string::npos) << b;
    }
}

TEST_F(PointPrintRuns, ParameterButtonFollowsTheChangeFlag) {
    for (int16_t flag : {int16_t{0}, int16_t{1}}) {
        const int16_t mask = MSK_NEU(uint16_t{23}, int16_t{7501}, int16_t{1000}, int16_t{1000}, int32_t{0});
        ASSERT_GT(mask, 0);
        // The yes/no field gets the address of this variable, so it has to outlive the mask, which
        // is released at the end of the pass.
        int16_t change = flag;
        const int16_t zero = 0;
        ASSERT_GE(MSK_FELD(int16_t{1}, MAF_JANE(zero, velk::to_addr(&change), zero, zero), int16_t{2}, mask), 0);
        // The button stands on field 3 and watches field 2, the yes/no field placed above.
        const int16_t button = PVW_DRU_PARTAST(zero, zero, int16_t{7504}, int16_t{2}, change, int16_t{3});
        ASSERT_GT(button, 0);
        ASSERT_GE(MSK_FELD(int16_t{1}, button, int16_t{3}, mask), 0);
        // Esc ends the input at once, but the mask stays in memory until MSK_LOE, so the button
        // can still be asked for its state.
        script("<Esc>");
        int16_t key = 0;
        MSK_BEARB(zero, mask, key);
        int16_t none = 0;
        // Message 150 asks the button whether it can be used; the answer equals the flag, 0 or 1.
        EXPECT_EQ(POZ_CALL(int16_t{150}, button, &none, &none), flag) << flag;
        // The yes/no field changes: the button follows.
        change = static_cast<int16_t>(1 - flag);
        int16_t watched = 2, own = 3;
        // Message 118 tells the button in field 3 that field 2 has changed. The variable was set
        // directly, without input in the mask, so the test has to send it itself.
        POZ_CALL(int16_t{118}, button, &watched, &own);
        EXPECT_EQ(POZ_CALL(int16_t{150}, button, &none, &none), 1 - flag) << flag;
        MSK_LOE(mask);
    }
}

}  // namespace
}  // namespace ptmgr_test
