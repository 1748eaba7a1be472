// The project coordinates mask: confirmed values, refused values, Esc, the
// help id around it and the project file record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "help_check.h"
#include "mask_fixture.h"
#include "platform/files.h"
#include "platform/process.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/project_coords.h"

namespace mask_test {
namespace {

class ProjectCoords : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        velk::runinfo::runinfo_reset();
        velk::help::reset();
        velk::runinfo::coords() = {1000.0, 2000.0, 5000.0, 8000.0, 1};
        plat::current_dir(old_cwd_);
        ASSERT_EQ(plat::set_current_dir(dir_), 0);
        CNF_RESET();
    }
    void TearDown() override {
        CNF_RESET();
        plat::set_current_dir(old_cwd_);
        velk::runinfo::runinfo_reset();
        MaskTest::TearDown();
    }
    bool shown(const std::string& text) const {
        return std::any_of(seen().begin(), seen().end(), [&](const Seen& s) {
            return std::any_of(s.rows.begin(), s.rows.end(),
                               [&](const std::string& r) { return r.find(text) != std::string::npos; });
        });
    }
    std::string old_cwd_;
    double max_e = -1, max_n = -1, min_e = -1, min_n = -1;
};

TEST_F(ProjectCoords, ConfirmedProjectValuesComeBackAndTheHelpIdIsRestored) {
    velk_test::allow_missing_help(4711);  // any id: only that it comes back counts
    IHILFE(int16_t{4711});
    script("<Alt+Enter>");
    EXPECT_EQ(PROJ_AUSD(int16_t{1}, max_e, max_n, min_e, min_n), 0);
    EXPECT_EQ(min_e, 1000.0);
    EXPECT_EQ(min_n, 2000.0);
    EXPECT_EQ(max_e, 5000.0);
    EXPECT_EQ(max_n, 8000.0);
    EXPECT_EQ(IHILFE(int16_t{0}), 4711);
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_TRUE(shown("Projektkoordinaten"));
    EXPECT_TRUE(shown("  OK"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/VELK7.PRD"));  // mode 1 leaves the project file alone
}

// Defaults 0, 0, 100, 100; the user types both maxima.
TEST_F(ProjectCoords, TypedValuesAreGivenBack) {
    script("<Tab>\n<Tab>\n5000\n<Tab>\n6000,5\n<Alt+Enter>");
    EXPECT_EQ(PROJ_AUSD(int16_t{0}, max_e, max_n, min_e, min_n), 0);
    EXPECT_EQ(min_e, 0.0);
    EXPECT_EQ(min_n, 0.0);
    EXPECT_EQ(max_e, 5000.0);
    EXPECT_EQ(max_n, 6000.5);
}

// An easting extent of 50 is refused with message 722 and the mask stays.
TEST_F(ProjectCoords, InvalidCoordinatesKeepTheMaskOpen) {
    min_e = 0, max_e = 50, min_n = 0, max_n = 500;
    script("<Alt+Enter>\n<Enter>\n<Tab>\n<Tab>\n500\n<Alt+Enter>");
    EXPECT_EQ(PROJ_AUSD(int16_t{2}, max_e, max_n, min_e, min_n), 0);
    EXPECT_TRUE(shown("Projektkoordinaten nicht zul\x84ssig!"));
    EXPECT_EQ(max_e, 500.0);
}

TEST_F(ProjectCoords, EscLeavesEverythingAsItWas) {
    velk_test::allow_missing_help(12);  // any id: only that it comes back counts
    IHILFE(int16_t{12});
    min_e = 1, max_e = 2, min_n = 3, max_n = 4;
    script("123\n<Esc>");
    EXPECT_EQ(PROJ_AUSD(static_cast<int16_t>(0x8002), max_e, max_n, min_e, min_n), -2);
    EXPECT_EQ(min_e, 1.0);
    EXPECT_EQ(max_n, 4.0);
    EXPECT_EQ(velk::runinfo::coords().min_east, 1000.0);
    EXPECT_EQ(IHILFE(int16_t{0}), 12);
}

// Inside a dialog that pushed its own help, F1 in the mask shows the
// project coordinates' page; the dialog's context is back afterwards.
TEST_F(ProjectCoords, HelpInTheMaskIsItsOwnInsideAnotherDialog) {
    constexpr int16_t kDialogHelp = 30256;
    const std::string head("\x08\x00\x28\x00\x05\x00\x03\x00\x0a\x00", 10);
    texts({{kDialogHelp, head + " Hilfe des Dialogs" + std::string(1, '\0')}});
    const int16_t depth = HLF_NEU(kDialogHelp, int16_t{1});
    ASSERT_GT(depth, 0);
    script("<F1>\n<Esc>\n<Esc>");
    EXPECT_EQ(PROJ_AUSD(int16_t{1}, max_e, max_n, min_e, min_n), -2);
    EXPECT_TRUE(shown("Die Projektkoordinaten begrenzen"));
    EXPECT_FALSE(shown("Hilfe des Dialogs"));
    EXPECT_EQ(HLF_INFO(int16_t{1}), kDialogHelp);
    EXPECT_EQ(HLF_ALT(), depth - 1);
}

// With bit 15 the confirmed values become the project's and record 20020.
TEST_F(ProjectCoords, Bit15StoresTheRecord) {
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    script("-500\n<Alt+Enter>");
    EXPECT_EQ(PROJ_AUSD(static_cast<int16_t>(0x8001), max_e, max_n, min_e, min_n), 0);
    EXPECT_EQ(min_e, -500.0);
    EXPECT_EQ(velk::runinfo::coords().min_east, -500.0);
    EXPECT_EQ(velk::runinfo::coords().write_back, 0);
    velk::runinfo::ProjectCoords stored{};
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{20020}, &stored, int16_t{34}), 34);
    EXPECT_EQ(double{stored.min_east}, -500.0);
    EXPECT_EQ(double{stored.max_north}, 8000.0);
}

// A project file that cannot be written: the values are the project's all
// the same, and the record stays marked for the write at the program's end.
TEST_F(ProjectCoords, Bit15WithAProjectFileThatCannotBeWrittenKeepsTheWriteBack) {
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    velk::runinfo::coords().write_back = 0;
    script("-500\n<Alt+Enter>");
    plat::io_fail_arm(1, plat::IoFault::kFail, "VELK7.PRD");
    EXPECT_EQ(PROJ_AUSD(static_cast<int16_t>(0x8001), max_e, max_n, min_e, min_n), 0);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired) << "record 20020 was to be written";
    EXPECT_EQ(velk::runinfo::coords().min_east, -500.0);
    EXPECT_EQ(velk::runinfo::coords().write_back & 1, 1) << "written again at the end";
}

// The registry full at each object PROJ_AUSD makes (its mask, its key
// level, each of its four fields ...), and OK typed. Confirmed are only
// values the user saw: the mask waited with all four fields shown, and the
// record 20020 holds them (mode 0x8000: the defaults). A mask that could
// not be made whole confirms nothing, stores nothing and does not ask 722
// about values it never showed.
TEST_F(ProjectCoords, AMaskThatCouldNotBeMadeWholeConfirmsAndStoresNothing) {
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    bool whole = false;
    int failed = 0;
    for (int64_t k = 1; !whole && k < 40; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20020}, "", int16_t{0}), 0);
        velk::runinfo::coords() = {1000.0, 2000.0, 5000.0, 8000.0, 0};
        seen().clear();
        script("<Alt+Enter>");
        max_e = max_n = min_e = min_n = -1;
        plat::limit_fail_arm(plat::Limit::kObjects, k);
        const int16_t result = PROJ_AUSD(static_cast<int16_t>(0x8000), max_e, max_n, min_e, min_n);
        whole = !plat::limit_fail_fired();
        plat::limit_fail_disarm();
        velk::runinfo::ProjectCoords stored{};
        const int16_t got = CNFLES(int16_t{2}, int16_t{20020}, &stored, int16_t{34});
        EXPECT_EQ(screen::window_count(), 1);
        EXPECT_FALSE(shown("Projektkoordinaten nicht zul\x84ssig!"));
        if (result == 0) {
            ASSERT_FALSE(seen().empty());
            const std::vector<std::string>& rows = seen().back().rows;
            ASSERT_GE(rows.size(), 5u);
            EXPECT_NE(rows[3].find("0.000"), rows[3].rfind("0.000")) << rows[3];  // both minima shown
            EXPECT_NE(rows[4].find("100.000"), rows[4].rfind("100.000")) << rows[4];
            EXPECT_EQ(got, 34);
            EXPECT_EQ(double{stored.max_north}, 100.0);
            EXPECT_EQ(max_n, 100.0);
            continue;
        }
        ++failed;
        EXPECT_LT(result, 0);
        EXPECT_NE(result, -2);  // not "left with Esc" either
        EXPECT_EQ(max_e, -1.0);
        EXPECT_EQ(got, 0) << "record 20020 written";
        EXPECT_EQ(velk::runinfo::coords().min_east, 1000.0);
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace mask_test
