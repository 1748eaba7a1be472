// Point print runs: the order of the layout phases by the number of points,
// the groups of 800 and the points of a coordinate system.
#include <gtest/gtest.h>

#include <vector>

#include "pointdb_fixture.h"
#include "ptmgr/printjobs.h"
#include "ptmgr/settings.h"
#include "velk/choice.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "screen/registry.h"

namespace ptmgr_test {
namespace {

class PointPrintRuns : public PointDbTest {
  protected:
    void SetUp() override {
        PointDbTest::SetUp();
        ASSERT_EQ(PVW_DRU_INI(int16_t{2}, context_), 0);
    }
    void TearDown() override {
        PVW_DRU_END(context_);
        PointDbTest::TearDown();
    }
    // The phases of a print with the fill count of each "PUNKT".
    std::vector<std::string> phases(int16_t kind) {
        std::vector<std::string> out;
        ptmgr::print_phases(kind, context_, [&](const std::string& phase) {
            out.push_back(phase == "PUNKT" ? phase + " " + std::to_string(context_.fill_count) : phase);
            if (phase == "PUNKT" && context_.fill_count > 0) {
                const velk::addr32_t running = context_.cells[0];
                int32_t first = 0;
                std::memcpy(&first, velk::from_addr<uint8_t>(running), 4);
                firsts_.push_back(first);
            }
            return int16_t{0};
        });
        return out;
    }
    static void add_marked(int n) {
        for (int i = 1; i <= n; ++i) {
            const int32_t index = add(std::to_string(i).c_str(), i, i);
            PKFLG(int16_t{12}, index, int16_t{1});
        }
    }
    PrintContext context_{};
    std::vector<int32_t> firsts_;
};

TEST_F(PointPrintRuns, NoMarkedPointRunsOnlyInitAnEmptyGroupAndEnd) {
    add("1", 1.0, 1.0);
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "PUNKT 0", "ENDE"}));
    const int16_t found = context_.points_found;
    EXPECT_EQ(found, 0);
}

TEST_F(PointPrintRuns, FullGroupIsFollowedByAnEmptyOneAndTheNextGroupRunsOn) {
    add_marked(800);
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 800", "PUNKT 0", "FUSS", "ENDE"}));
    const int16_t found = context_.points_found;
    EXPECT_EQ(found, 1);
    const int32_t index = add("801", 801.0, 801.0);
    PKFLG(int16_t{12}, index, int16_t{1});
    firsts_.clear();
    EXPECT_EQ(phases(1), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 800", "PUNKT 1", "FUSS", "ENDE"}));
    EXPECT_EQ(firsts_, (std::vector<int32_t>{1, 801}));
}

TEST_F(PointPrintRuns, ChangedPrintLeavesTheStoredPoints) {
    add_marked(2);
    uint8_t r[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
    velk::put_le16(r + 2, 1);
    std::memcpy(r + 4, "X               ", 16);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    context_.change_points = 1;
    phases(1);
    const velk::addr32_t numbers = context_.cells[1];
    EXPECT_EQ(std::string(velk::from_addr<char>(numbers), 16), field("X1", 16));
    EXPECT_GT(PDB_PEXI(int16_t{0}, field("1", 16).data(), 16), 0);
    EXPECT_LE(PDB_PEXI(int16_t{0}, field("X1", 16).data(), 16), 0);
}

TEST_F(PointPrintRuns, ChangedPrintTakesTheCodeFromEveryRemark) {
    code_from_remark("REM.TAB");
    const std::pair<const char*, const char*> points[] = {{"1", "Stein"}, {"2", "Baum"}, {"3", "Mauer"}};
    for (const auto& [number, remark] : points) PKFLG(int16_t{12}, add_remarked(number, 1, remark), int16_t{1});
    context_.change_points = 1;
    phases(1);
    const velk::addr32_t codes = context_.cells[2];
    const uint8_t* printed = velk::from_addr<uint8_t>(codes);
    EXPECT_EQ(velk::get_i16(printed), 77);
    EXPECT_EQ(velk::get_i16(printed + 2), 12);
    EXPECT_EQ(velk::get_i16(printed + 4), 30);
}

TEST_F(PointPrintRuns, MainSystemTakesEveryPointAndNoneGivesNothing) {
    add("1", 1.0, 1.0);
    add("2", 2.0, 2.0);
    int16_t answer = 0;
    EXPECT_EQ(PVW_PKT_IM_KSYS(int16_t{1}, int16_t{1}, int32_t{1}, answer), 2);
    EXPECT_EQ(PVW_PKT_IM_KSYS(int16_t{0}, int16_t{1}, int32_t{1}, answer), 0);
    EXPECT_EQ(answer, -1);
    context_.chosen_system = 1;
    EXPECT_EQ(phases(2), (std::vector<std::string>{"INIT", "KOPF", "PUNKT 2", "FUSS", "ENDE"}));
    // Geographic values are off in a system print.
    const int32_t geographic = context_.geographic;
    EXPECT_EQ(geographic, 0);
}

TEST_F(PointPrintRuns, LayoutThatCannotBeOpenedIsNamed) {
    for (const auto& [print, name] :
         {std::pair{&PVW_DRU_MARK, "PUNKTLISTE_MARK"}, {&PVW_DRU_KSYS, "PUNKTLISTE_KSYS"}}) {
        shown().clear();
        script("<Esc>");
        EXPECT_EQ(print(int16_t{0}, int16_t{0}), 0);
        ASSERT_TRUE(was_shown(7506)) << name;
        EXPECT_EQ(shown().front().insert, name);
        EXPECT_EQ(print(int16_t{0}, int16_t{1}), -1);
    }
    shown().clear();
    EXPECT_EQ(PVW_DRU_GRENZE(int16_t{1}, ptmgr::kPrintLimit), 0);
    ASSERT_TRUE(was_shown(7510));
    EXPECT_EQ(shown().front().insert, "100000");
}

TEST_F(PointPrintRuns, MasksCarryTheirButtons) {
    for (const auto& [print, buttons] :
         {std::pair{&PVW_DRU_MARK, std::vector<std::string>{"Parameter", "Drucklayout", "Ergebnisvorschau", "OK"}},
          {&PVW_DRU_KSYS, {"Drucklayout", "Ergebnisvorschau", "OK"}}}) {
        mask_test::seen().clear();
        script("<Esc>");
        EXPECT_EQ(print(int16_t{0}, int16_t{0}), 0);
        std::string all;
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows) all += r + "\n";
        for (const std::string& b : buttons) EXPECT_NE(all.find(b), std::string::npos) << b;
    }
}

TEST_F(PointPrintRuns, ParameterButtonFollowsTheChangeFlag) {
    for (int16_t flag : {int16_t{0}, int16_t{1}}) {
        const int16_t mask = MSK_NEU(uint16_t{23}, int16_t{7501}, int16_t{1000}, int16_t{1000}, int32_t{0});
        ASSERT_GT(mask, 0);
        int16_t change = flag;
        const int16_t zero = 0;
        ASSERT_GE(MSK_FELD(int16_t{1}, MAF_JANE(zero, velk::to_addr(&change), zero, zero), int16_t{2}, mask), 0);
        const int16_t button = PVW_DRU_PARTAST(zero, zero, int16_t{7504}, int16_t{2}, change, int16_t{3});
        ASSERT_GT(button, 0);
        ASSERT_GE(MSK_FELD(int16_t{1}, button, int16_t{3}, mask), 0);
        script("<Esc>");
        int16_t key = 0;
        MSK_BEARB(zero, mask, key);
        int16_t none = 0;
        EXPECT_EQ(POZ_CALL(int16_t{150}, button, &none, &none), flag) << flag;
        // The yes/no field changes: the button follows.
        change = static_cast<int16_t>(1 - flag);
        int16_t watched = 2, own = 3;
        POZ_CALL(int16_t{118}, button, &watched, &own);
        EXPECT_EQ(POZ_CALL(int16_t{150}, button, &none, &none), 1 - flag) << flag;
        MSK_LOE(mask);
    }
}

}  // namespace
}  // namespace ptmgr_test
