// The module frame every converter module carries (built into this test
// program, since each module keeps its copy hidden): a file is put in place
// of another without a moment in which the target's name lacks a complete
// file, a backup is put back from whatever a stopped run left, small values
// are kept as whole files, and actions go to the module's steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "conv/conv75.h"
#include "cvmod/backup.h"
#include "cvmod/frame.h"
#include "cvmod/replace.h"
#include "filesys/fileio.h"
#include "test_dir.h"

// The modules read the file services' refusal by its number.
static_assert(cvmod::kFilesRefused == filesys::kRefused);

namespace {

namespace fs = std::filesystem;

class ModuleFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        fs::current_path(tmp_.path());
    }
    void TearDown() override { fs::current_path(old_cwd_); }

    // The file's bytes, or "-" when there is none.
    static std::string content(const char* name) {
        if (!fs::exists(name)) return "-";
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Lays out the three files; "-" for none.
    static void lay(const std::string& target, const std::string& other, const std::string& aside) {
        for (const auto& [name, text] : {std::pair{"T.DAT", target}, {"N.DAT", other}, {"T.AS$", aside}}) {
            fs::remove(name);
            if (text != "-") std::ofstream(name, std::ios::binary) << text;
        }
    }

    plat_test::TempDir tmp_;
    fs::path old_cwd_;
};

TEST_F(ModuleFrame, ReplacingNeverLosesTheTarget) {
    using cvmod::Replaced;
    const struct {
        const char* what;
        std::string target, replacement, aside;
        Replaced result;
        std::string target_after, replacement_after, aside_after;
    } cases[] = {
        {"plain", "old", "new", "-", Replaced::kDone, "new", "-", "-"},
        {"no target", "-", "new", "-", Replaced::kDone, "new", "-", "-"},
        {"aside of an earlier run", "old", "new", "older", Replaced::kDone, "new", "-", "-"},
        {"stopped after the target went aside", "-", "new", "old", Replaced::kDone, "new", "-", "-"},
        {"no replacement", "old", "-", "-", Replaced::kFailed, "old", "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay(c.target, c.replacement, c.aside);
        EXPECT_EQ(cvmod::replace_file("T.DAT", "N.DAT", "T.AS$"), c.result);
        EXPECT_EQ(content("T.DAT"), c.target_after);
        EXPECT_EQ(content("N.DAT"), c.replacement_after);
        EXPECT_EQ(content("T.AS$"), c.aside_after);
    }
}

TEST_F(ModuleFrame, RestoringTakesWhatAStoppedRunLeft) {
    using cvmod::Restored;
    const struct {
        const char* what;
        std::string target, backup, aside;
        Restored result;
        std::string target_after;
    } cases[] = {
        {"backup", "converted", "original", "-", Restored::kDone, "original"},
        {"nothing to restore", "converted", "-", "-", Restored::kNothing, "converted"},
        {"stopped with the target aside", "-", "-", "original", Restored::kDone, "original"},
        {"stopped with the backup in place", "original", "-", "converted", Restored::kDone, "original"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay(c.target, c.backup, c.aside);
        EXPECT_EQ(cvmod::restore_backup("T.DAT", "N.DAT", "T.AS$"), c.result);
        EXPECT_EQ(content("T.DAT"), c.target_after);
        EXPECT_EQ(content("N.DAT"), "-");
        EXPECT_EQ(content("T.AS$"), "-");
    }
}

TEST_F(ModuleFrame, KeptValuesAreWholeFilesOfTheirSize) {
    const uint8_t values[5] = {1, 2, 0, 255, 7};
    ASSERT_EQ(cvmod::save_bytes("KEPT.DAT", "KEPT.TMP", values, sizeof values), 0);
    EXPECT_EQ(content("KEPT.TMP"), "-");
    uint8_t back[5] = {};
    ASSERT_TRUE(cvmod::load_bytes("KEPT.DAT", back, sizeof back));
    EXPECT_EQ(std::string(back, back + 5), std::string(values, values + 5));
    uint8_t longer[6] = {};
    EXPECT_FALSE(cvmod::load_bytes("KEPT.DAT", longer, sizeof longer));
    EXPECT_FALSE(cvmod::load_bytes("NONE.DAT", back, sizeof back));
}

TEST_F(ModuleFrame, ActionsGoToTheirSteps) {
    static int16_t ran = 0;
    cvmod::Steps steps;
    steps.survey = [](int16_t& s) {
        ran = 1;
        s = 11;
    };
    steps.convert = [](int16_t& s) {
        ran = 2;
        s = 12;
    };
    steps.commit = [](int16_t&) { ran = 3; };
    steps.unknown = -9;
    const struct {
        int16_t action, ran, status;
    } cases[] = {
        {conv::kActionSurvey, 1, 11},
        {conv::kActionConvert, 2, 12},
        {conv::kActionCommit, 3, 0},
        {conv::kActionRollBack, 0, 0},  // no step: nothing runs
        {2, 0, -9},                     // an action the frame does not know
    };
    for (const auto& c : cases) {
        ran = 0;
        int16_t status = 77;
        cvmod::run(c.action, status, steps);
        EXPECT_EQ(ran, c.ran) << c.action;
        EXPECT_EQ(status, c.status) << c.action;
    }
    // A module whose closing steps keep the status: only survey and convert clear it.
    steps.closing_keeps_status = true;
    for (const auto& c : cases) {
        int16_t status = 77;
        cvmod::run(c.action, status, steps);
        const bool opening = c.action == conv::kActionSurvey || c.action == conv::kActionConvert;
        EXPECT_EQ(status, opening ? c.status : 77) << c.action;
    }
}

// A step whose work memory cannot be had answers the fatal status in every
// mode; no exception reaches the converter.
TEST_F(ModuleFrame, RefusedMemoryIsAStatus) {
    cvmod::Steps steps;
    steps.survey = steps.convert = steps.commit = steps.roll_back = [](int16_t& s) {
        s = 5;
        throw std::bad_alloc();
    };
    for (const int16_t action :
         {conv::kActionSurvey, conv::kActionConvert, conv::kActionCommit, conv::kActionRollBack}) {
        for (const bool keeps : {false, true}) {
            steps.closing_keeps_status = keeps;
            int16_t status = 77;
            EXPECT_NO_THROW(cvmod::run(action, status, steps));
            EXPECT_EQ(status, cvmod::kNoMemory) << action;
        }
    }
}

}  // namespace
