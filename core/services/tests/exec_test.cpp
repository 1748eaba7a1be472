// Program control block accessors and the program table. The block is one
// of the test's own; the table lives in a general configuration of a fresh
// folder found through VELK.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/recovery.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "test_dir.h"
#include "velk/progtab.h"

namespace fs = std::filesystem;

namespace {

using velk::exec::ExecBlock;

class Exec : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(&b, 0, sizeof b);
        velk::exec::exec_reset();
        _EXECPROC(&b);
    }
    void TearDown() override { velk::exec::exec_reset(); }

    static int16_t pg(int16_t action, const std::string& name, int16_t param) {
        const int16_t unused = 0;
        return EXECPG(unused, action, name.data(), static_cast<int32_t>(name.size()), param);
    }
    std::string requested() const { return std::string(b.requested, strnlen(b.requested, sizeof b.requested)); }

    ExecBlock b;
};

TEST_F(Exec, RequestsAndTheirNames) {
    EXPECT_EQ(pg(1, "CONV75.DLL", 33), 0);
    EXPECT_EQ(b.action, 1);
    EXPECT_EQ(b.call_param, 33);
    EXPECT_EQ(requested(), "CONV75.DLL");
    for (int16_t action : {0, 9, 99}) {
        b.call_param = 5;
        EXPECT_EQ(pg(action, "OTHER.DLL", 7), 0);
        EXPECT_EQ(b.action, action);
        EXPECT_EQ(b.call_param, 0);
        EXPECT_EQ(requested(), "CONV75.DLL");  // left unchanged
    }
    // Blank-padded field: the name ends at its last non-blank.
    EXPECT_EQ(pg(2, "CV_POINT.DLL    ", 0), 0);
    EXPECT_EQ(requested(), "CV_POINT.DLL");
    // A name longer than the field is refused, not cut.
    EXPECT_EQ(pg(1, std::string(128, 'X'), 3), -1);
    EXPECT_EQ(requested(), "CV_POINT.DLL");
    EXPECT_EQ(b.action, 2);

    const int16_t option = 0, action = 18;
    EXPECT_EQ(EXEC_NPROG(option, action, "X.DLL", 5), 0);
    EXPECT_EQ(b.action, 18);
    EXPECT_EQ(b.call_param, 16);
    const int16_t option8 = 0x100, action1 = 1;
    EXEC_NPROG(option8, action1, "X.DLL", 5);
    EXPECT_EQ(b.call_param, 16);
}

TEST_F(Exec, ArgumentText) {
    EXPECT_EQ(EXECCL("-cX ,CONV75.DLL", 15), 0);
    EXPECT_EQ(b.args_len, 15);
    char field[500];
    int16_t length = -1;
    COMLIN(field, sizeof field, 500, length);
    EXPECT_EQ(length, 15);
    EXPECT_STREQ(field, "-cX ,CONV75.DLL");

    EXECCL("abcdef", 6);
    COMLIN(field, sizeof field, 500, length);
    EXPECT_EQ(length, 6);
    // A field too short stays blank.
    char small[4];
    COMLIN(small, sizeof small, 4, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::string(small, 4), "    ");
    // 79 characters fit, 80 do not (the text stays as it was).
    EXPECT_EQ(EXECCL(std::string(79, 'a').c_str(), 79), 0);
    EXPECT_EQ(EXECCL(std::string(80, 'b').c_str(), 80), -1);
    EXPECT_EQ(b.args_len, 79);
    EXPECT_EQ(b.args[79], '\0');
}

TEST_F(Exec, DataAreasAndBounds) {
    struct Case {
        int16_t write, read;
        size_t offset;  // of the area in the block
    };
    for (const Case& c : {Case{0, 1, 588}, Case{2, 3, 524}, Case{4, 5, 652}}) {
        char in[8] = "abcdefg", out[8] = {};
        EXPECT_EQ(EXECDI(c.write, 56, in, 8), 0);
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&b) + c.offset + 56, in, 8), 0) << c.write;
        EXPECT_EQ(EXECDI(c.read, 56, out, 8), 0);
        EXPECT_STREQ(out, "abcdefg");
        // Beyond the 64 bytes of the area: refused, nothing copied.
        EXPECT_EQ(EXECDI(c.write, 57, in, 8), -1);
        EXPECT_EQ(EXECDI(c.write, -1, in, 2), -1);
    }
    char x[2] = {};
    EXPECT_EQ(EXECDI(6, 0, x, 2), 0);  // other modes do nothing
}

TEST_F(Exec, BitsStartCodeAndQuestions) {
    int16_t cell = 0;
    const velk::addr32_t at = velk::to_addr(&cell);
    b.result = -126;
    EXPECT_EQ(EXECBITS(1, 1, at, 2), 0);
    EXPECT_EQ(cell, -126);
    cell = 1;
    EXPECT_EQ(EXECBITS(0, 3, at, 2), 0);
    EXPECT_EQ(b.run_state, 1);
    b.word716 = 716;
    EXPECT_EQ(EXECBITS(1, 2, at, 2), 0);
    EXPECT_EQ(cell, 716);
    std::strcpy(b.requested, "CONV75.DLL");
    char name[12] = {};
    EXPECT_EQ(EXECBITS(0, 4, velk::to_addr(name), 11), 0);
    EXPECT_STREQ(name, "CONV75.DLL");
    EXPECT_EQ(EXECBITS(2, 1, at, 2), -1);
    EXPECT_EQ(EXECBITS(1, 5, at, 2), -1);

    struct Case {
        uint16_t start, param;
        int16_t q0, q1, q2, q3, q4, q5;
    };
    for (const Case& c :
         {Case{2, 0x10, 1, 0, 1, 0, 1, 0}, Case{0, 0x20, 0, 1, 0, 0, 0, 1}, Case{1, 0, 1, 0, 0, 0, 0, 0}}) {
        b.prev_action = c.start;
        b.call_param = c.param;
        int16_t param = 0;
        EXPECT_EQ(EXECPI(param), c.start);
        EXPECT_EQ(param, c.param);
        const int16_t got[] = {EXEC_PRF(0), EXEC_PRF(1), EXEC_PRF(2), EXEC_PRF(3), EXEC_PRF(4), EXEC_PRF(5)};
        const int16_t want[] = {c.q0, c.q1, c.q2, c.q3, c.q4, c.q5};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], want[i]) << "start " << c.start << " question " << i;
    }
}

TEST_F(Exec, InfoJumpoutStartFolder) {
    struct Case {
        int16_t mode, number, result;
    };
    for (const Case& c :
         {Case{1, 130, 1}, Case{1, 133, 0}, Case{1, 142, 1}, Case{1, 99, -2}, Case{1, 208, 1}, Case{3, 150, -3}}) {
        EXPECT_EQ(EXEC_INFO(c.mode, c.number), c.result) << c.mode << "," << c.number;
    }

    try {
        const int16_t code = -5;
        _JUMPOUT(code);
    } catch (const plat::ProgramExit& e) {
        EXPECT_EQ(e.code, -5);
    }

    char folder[] = "\\TMP\\_VK_CV75_X\\";
    b.folder = velk::to_addr(folder);
    char field[260];
    EXPECT_EQ(GETSTARTDIR(field, sizeof field), 16);
    EXPECT_EQ(std::string(field, 16), folder);
    EXPECT_EQ(GETSTARTDIR(field, 10), -1);  // does not fit: refused

    const int16_t none = 0, take = 1;
    EXPECT_EQ(BIEG_CALLBACK(none), 0);
    EXPECT_EQ(BIEG_CALLBACK(take), -2);  // no main window
}

class ProgTab : public Exec {
  protected:
    void SetUp() override {
        Exec::SetUp();
        dir_ = tmp_.path();
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_.string());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
    }
    void TearDown() override {
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        Exec::TearDown();
    }
    static int16_t neu(int16_t pos, int16_t number, int16_t flags, const char* name) {
        return EXEC_NEU(pos, number, flags, name, static_cast<int32_t>(std::strlen(name)));
    }
    static int16_t tab(int16_t mode, int16_t number, std::string& file, int16_t& found) {
        char f[14];
        std::memset(f, ' ', sizeof f);
        std::memcpy(f, file.data(), std::min(file.size(), sizeof f));
        int16_t flags = 0;
        const int16_t rc = EXEC_TAB(mode, number, found, flags, f, sizeof f);
        if (rc == 0) file = f;
        return rc;
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(ProgTab, LookUpByNumberAndName) {
    std::string file;
    int16_t found = 0;
    EXPECT_EQ(tab(0, 130, file, found), -2);  // no table yet
    EXPECT_EQ(neu(1, 130, 0, "CONV75"), -1);  // EXEC_NEU needs a table to change

    // Start from the default table, then change it.
    const int16_t clear = 0, number = 142;
    EXPECT_EQ(EXEC_WRT(clear, number, 0, "", 0), 0);  // clears the CV_POINT entry
    EXPECT_EQ(tab(0, 142, file, found), -2);
    file = "conv75.dll";
    EXPECT_EQ(tab(1, 0, file, found), 0);
    EXPECT_EQ(file, "CONV75.DLL");
    EXPECT_EQ(found, 130);
    file.clear();
    EXPECT_EQ(tab(0, 130, file, found), 0);
    EXPECT_EQ(file, "CONV75.DLL");
    EXPECT_EQ(tab(0, 0, file, found), -2);
    EXPECT_EQ(tab(2, 130, file, found), -2);

    // An entry with the number but a blank name is not found.
    EXPECT_EQ(neu(20, 300, 0, "        "), 0);
    EXPECT_EQ(tab(0, 300, file, found), -2);
    EXPECT_EQ(neu(20, 300, 0, "tool.dll"), 0);
    file.clear();
    EXPECT_EQ(tab(0, 300, file, found), 0);
    EXPECT_EQ(file, "TOOL.DLL");
    EXPECT_EQ(neu(131, 300, 0, "X"), -1);
    EXPECT_EQ(neu(0, 999, 0, "X"), -1);  // no entry holds the number

    // A request by number reaches the block with the table's file name.
    const int16_t go = 1, n130 = 130, unknown = 777;
    EXPECT_EQ(EXEC_PROG(go, n130), 0);
    EXPECT_EQ(requested(), "CONV75.DLL");
    EXPECT_EQ(b.action, 1);
    EXPECT_EQ(EXEC_PROG(go, unknown), -2);
    EXPECT_EQ(EXEC_INFO(0, 130), 0);
}

// A program table that could not be read is not one without the number:
// the look-up says so (-1, not -2), a request by number passes it on, and
// EXEC_WRT never puts the default table over the user's changed one. A
// record of another length is no table (-2), as the look-up has it.
TEST_F(ProgTab, AnUnreadableTableIsNoAnswerAndNeverReplaced) {
    const int16_t set_number = 2 | 4, n130 = 130;
    ASSERT_EQ(EXEC_WRT(set_number, n130, 0, "", 0), 0);  // the default table
    ASSERT_EQ(neu(1, 130, 0, "MYCONV"), 0);              // the user's change
    auto table = [] {
        std::vector<uint8_t> t(velk::progtab::kTableBytes + 8, 0);
        const int16_t n = CNFLES(int16_t{1}, int16_t{2190}, t.data(), static_cast<int16_t>(t.size()));
        t.resize(static_cast<size_t>(std::max<int16_t>(n, 0)));
        return t;
    };
    const std::vector<uint8_t> users = table();
    ASSERT_EQ(users.size(), static_cast<size_t>(velk::progtab::kTableBytes));
    std::string file;
    int16_t found = 0;
    const int16_t go = 1, clear = 0;
    const struct {
        const char* what;
        std::function<int16_t()> call;
    } calls[] = {
        {"EXEC_TAB", [&] { return tab(0, 130, file, found); }},
        {"EXEC_PROG", [&] { return EXEC_PROG(go, n130); }},
        {"EXEC_INFO", [&] { return EXEC_INFO(0, 130); }},
        {"EXEC_WRT", [&] { return EXEC_WRT(clear, n130, 0, "", 0); }},
    };
    for (const auto& c : calls) {
        CNF_RESET();
        plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK75.CNF");
        EXPECT_EQ(c.call(), velk::progtab::kUnreadable) << c.what;
        EXPECT_TRUE(plat::io_fail_fired()) << c.what;
        plat::io_fail_disarm();
        CNF_RESET();
        EXPECT_EQ(table(), users) << c.what;
    }
    // A record that is not 1560 bytes: no table.
    ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{2190}, users.data(), int16_t{12}), 0);
    EXPECT_EQ(tab(0, 130, file, found), -2);
    EXPECT_EQ(EXEC_PROG(go, n130), -2);
}

}  // namespace
