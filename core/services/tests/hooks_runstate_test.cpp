// Services that follow the run state as loaded: chainages in the project's
// station notation, date texts in the user's date order, and the general
// configuration found in the launcher's start folder when VELK is not set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "runtime/text.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec.h"
#include "velk/exec_info.h"
#include "test_dir.h"
#include "velk/numfmt.h"

namespace fs = std::filesystem;

namespace {

std::string trimmed(const char* field, size_t n) { return velk::stripped_blanks({field, n}); }

class RunState : public ::testing::Test {
  protected:
    void SetUp() override { velk::runinfo::runinfo_reset(); }
    void TearDown() override { velk::runinfo::runinfo_reset(); }
};

TEST_F(RunState, ChainagesFollowProjectFlagTwo) {
    struct Case {
        double value;
        const char* kilometres;
        const char* hectometres;
    };
    const int16_t flag = 102, on = 1, off = 0, left = 2;
    for (const Case& c : {Case{1234.567, "1+234.567", "1.2+34.567"}, Case{-5.5, "0-005.500", "-0.0-5.500"}}) {
        for (const int16_t set : {on, off}) {
            PRP_SET(flag, set);  // project flag bit 2
            char field[16];
            STBFORM(left, c.value, field, sizeof field);
            EXPECT_EQ(trimmed(field, sizeof field), set ? c.hectometres : c.kilometres) << c.value << " " << set;
        }
    }
    // Another flag bit does not switch the notation.
    velk::runinfo::project().flags = 0xFFFB;
    char field[16];
    STBFORM(left, 1234.567, field, sizeof field);
    EXPECT_EQ(trimmed(field, sizeof field), "1+234.567");
}

TEST_F(RunState, DateOrderIsUserValue21) {
    int16_t packed = 0, day = 24, month = 12, year = 99;
    DATINT(1, packed, day, month, year);
    char text[8];
    DATUMI(text, sizeof text, packed);
    EXPECT_EQ(std::string(text, 8), "24.12.99");

    // The start-up fills the user block; dates follow it.
    velk::runinfo::user().date_order = 1;
    EXPECT_EQ(KUSER(21), 1);
    DATUMI(text, sizeof text, packed);
    EXPECT_EQ(std::string(text, 8), "12.24.99");
    EXPECT_EQ(IDATUM("12.24.99", 8), packed);
    EXPECT_EQ(IDATUM("24.12.99", 8), 0);

    // DAT_SETORDER sets the same word.
    DAT_SETORDER(0);
    EXPECT_EQ(KUSER(21), 0);
    EXPECT_EQ(IDATUM("24.12.99", 8), packed);
    DAT_SETORDER(1);
    EXPECT_EQ(KUSER(21), 1);
}

class StartFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        fs::create_directories(dir_ / "start");
        fs::create_directories(dir_ / "empty");
        had_velk_ = plat::env_get("VELK", old_velk_);
        // A general configuration with one record in the start folder.
        plat::env_set("VELK", (dir_ / "start").string());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
        ASSERT_EQ(CNFSHR(1, 1100, "SITE", 4), 0);
        CNF_RESET();
        plat::env_unset("VELK");
        std::memset(&b_, 0, sizeof b_);
        velk::exec::exec_reset();
    }
    void TearDown() override {
        CNF_RESET();
        velk::exec::exec_reset();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
    }
    void start_in(const std::string& folder) {
        std::memset(folder_, 0, sizeof folder_);
        std::memcpy(folder_, folder.data(), std::min(folder.size(), sizeof folder_ - 1));
        b_.folder = velk::to_addr(folder_);
        _EXECPROC(&b_);
    }
    static std::string record_1100() {
        char buf[8] = {};
        const int16_t n = CNFLES(1, 1100, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "#" + std::to_string(n);
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    velk::exec::ExecBlock b_;
    char folder_[260];
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(StartFolder, GeneralConfigurationFoundThereWithoutVelk) {
    // With and without the closing separator.
    for (const std::string& folder : {(dir_ / "start").string() + "/", (dir_ / "start").string()}) {
        start_in(folder);
        EXPECT_EQ(record_1100(), "SITE") << folder;
        CNF_RESET();
    }
}

TEST_F(StartFolder, NotTriedWhenVelkIsSetOrThereIsNoBlock) {
    EXPECT_EQ(record_1100(), "#-301");  // no control block: no start folder
    CNF_RESET();
    start_in((dir_ / "empty").string() + "/");
    EXPECT_EQ(record_1100(), "#-301");  // not in the start folder
    CNF_RESET();
    start_in((dir_ / "start").string() + "/");
    plat::env_set("VELK", (dir_ / "empty").string());
    EXPECT_EQ(record_1100(), "#-301");  // VELK names folders without it
}

}  // namespace
