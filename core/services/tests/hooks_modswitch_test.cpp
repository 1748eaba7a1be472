// The module switch as loaded: its program look-ups and requests go to the
// real program table (record 2190 of a general configuration in a fresh
// folder) and the real program control block, with nothing set by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "platform/keyscript.h"
#include "platform/process.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen_fixture.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/le.h"
#include "velk/modswitch.h"
#include "velk/progtab.h"
#include "test_dir.h"
#include "velk/symtab.h"

namespace fs = std::filesystem;

namespace {

using velk::modswitch::Entry;

// Opens the module switch, asks it to start programs or return, and reads the outcome from the
// control block b_ or from the stored record. The set-up points VELK to a temporary folder,
// creates the general configuration with a program table, and registers b_. A test calls store()
// before open_switch(), since entries are read on loading, and ends with QUER_ZU. The environment,
// the configuration and the control block are global to the process, so the tear-down restores
// each of them.
constexpr int16_t kSwitchRecord = 3000;
constexpr int16_t kCadRecord = 20050;
constexpr int16_t kMsgStart = 1060;

Entry entry(int16_t menu, int16_t program, const std::string& module, const std::string& label) {
    Entry e;
    e.menu = menu;
    e.program = program;
    e.module = module;
    e.label = label;
    return e;
}

class SwitchWiring : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        // Remembers whether VELK was set at all, so that the tear-down can tell an empty value
        // from none.
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_.string());
        // Drops what was open under the former VELK, so that CNFNEU creates the configuration in
        // the temporary folder.
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
        write_program_table({{120, "LAGEPLAN"}, {130, "SURVEY"}});

        std::memset(&b_, 0, sizeof b_);
        // With a start code of 2 the switch does not replay the menu path; the test of that path
        // sets its own codes.
        b_.prev_action = 2;
        velk::exec::exec_reset();
        // Requests are written straight into b_ from here on, so it must stay alive until
        // exec_reset() in the tear-down.
        _EXECPROC(&b_);

        ASSERT_EQ(_HEAP_INI(), 0);
        const int16_t zero = 0;
        ASSERT_EQ(_BLKINI(zero), 0);
        screen::registry_reset();
        velk::symtab::set_protocol_sink([](const std::string&) {});
    }
    void TearDown() override {
        velk::symtab::set_protocol_sink(nullptr);
        block::vmb_reset();
        block::blocks_reset();
        block::heap_reset();
        velk::exec::exec_reset();
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
    }

    // Entries are 12 bytes: the number in the first two, the name from byte 4, padded with blanks
    // to 8. Names may have at most 8 characters, or they would run into the next entry. Unused
    // entries stay zero.
    static void write_program_table(const std::vector<std::pair<uint16_t, std::string>>& programs) {
        std::vector<uint8_t> table(velk::progtab::kTableBytes, 0);
        for (size_t i = 0; i < programs.size(); ++i) {
            uint8_t* p = table.data() + 12 * i;
            velk::put_le16(p, programs[i].first);
            std::memset(p + 4, ' ', 8);
            std::memcpy(p + 4, programs[i].second.data(), programs[i].second.size());
        }
        ASSERT_EQ(CNFSHR(1, velk::progtab::kRecord, table.data(), static_cast<int16_t>(table.size())), 0);
    }
    static void store(const std::vector<Entry>& entries) {
        const std::vector<uint8_t> rec = velk::modswitch::encode_table(entries);
        ASSERT_EQ(CNFSHR(1, kSwitchRecord, rec.data(), static_cast<int16_t>(rec.size())), 0);
    }
    static std::vector<Entry> stored() {
        std::vector<uint8_t> rec(velk::modswitch::kMaxEntries * velk::modswitch::kEntrySize, 0);
        const int16_t n = CNFLES(1, kSwitchRecord, rec.data(), static_cast<int16_t>(rec.size()));
        return velk::modswitch::decode_table(rec.data(), n);
    }
    // QUER_SINI fills in a valid start block first; only the parameter word and the two record
    // numbers are then replaced. A result above 0 is the handle that the other QUER calls and
    // QUER_ZU need.
    static int16_t open_switch(int16_t param_word = 0) {
        int16_t start[7];
        const int16_t zero = 0;
        QUER_SINI(zero, start);
        start[1] = param_word;
        start[2] = kSwitchRecord;
        start[3] = kCadRecord;
        return QUER_INI(zero, start);
    }
    // The field may be filled to its last byte without a closing zero, so the length is bounded by
    // its size.
    std::string requested() const { return std::string(b_.requested, strnlen(b_.requested, sizeof b_.requested)); }

    velk::exec::ExecBlock b_;
    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(SwitchWiring, LoadingTakesModuleNamesFromTheProgramTable) {
    store({entry(5, 120, "OLDNAME", "Lageplan"), entry(5, 999, "GONE", "Weg")});
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    QUER_ZU(0, h);
    // Read back from the configuration after closing, so the check covers what was saved, not just
    // what the switch held in memory.
    const std::vector<Entry> e = stored();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].program, 120);
    EXPECT_EQ(e[0].module, "LAGEPLAN");
    EXPECT_EQ(e[1].program, 0);  // not in the program table
}

TEST_F(SwitchWiring, StartByNumberReachesTheControlBlock) {
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    const int16_t zero = 0, go = 1, known = 130, unknown = 777;
    // The refused number goes first, while b_.action is still 0 from the set-up; after the
    // accepted one, an unchanged action would prove nothing.
    EXPECT_EQ(QUER_IPRO(zero, h, go, unknown), 0);  // EXEC_INFO(0) refuses it: nothing requested
    EXPECT_EQ(b_.action, 0);
    EXPECT_EQ(QUER_IPRO(zero, h, go, known), 9999);
    EXPECT_EQ(b_.action, 1);
    EXPECT_EQ(requested(), "SURVEY.DLL");
    QUER_ZU(0, h);
}

TEST_F(SwitchWiring, PendingEntriesAreRequestedByNumberOrByName) {
    store({entry(5, 130, "", "Messung"), entry(5, 0, "CV_POINT", "Punkte")});
    const int16_t h = open_switch(1);  // class-1 programs get call parameter bit 8
    ASSERT_GT(h, 0);
    const int16_t zero = 0, mark = 0, menu = 5;
    int16_t m = 0, none = 0;

    // Program 130 is of class 1 (EXEC_INFO(1)): called with the parameter flag.
    const int16_t first = 20001;
    // QUER_KENN makes an entry pending, QUER_INFO reports its program and class, and the start
    // message then turns it into a request. 20001 stands for the first entry of menu 5, 20002 for
    // the second.
    ASSERT_EQ(QUER_KENN(mark, h, menu, first), 9);
    int16_t program = 0, klass = 0;
    EXPECT_EQ(QUER_INFO(zero, h, program, klass), 0);
    EXPECT_EQ(program, 130);
    EXPECT_EQ(klass, 1);
    EXPECT_EQ(POZ_CALL(kMsgStart, h, &m, &none), 0);
    EXPECT_EQ(b_.action, 2);
    EXPECT_EQ(b_.call_param, 16);
    EXPECT_EQ(requested(), "SURVEY.DLL");

    // An entry without a program number is requested by its module name.
    const int16_t second = 20002;
    ASSERT_EQ(QUER_KENN(mark, h, menu, second), 9);
    EXPECT_EQ(POZ_CALL(kMsgStart, h, &m, &none), 0);
    EXPECT_EQ(b_.action, 2);
    // Shows that the flag of the first request is not carried over to the next one.
    EXPECT_EQ(b_.call_param, 0);
    EXPECT_EQ(requested(), "CV_POINT.DLL");
    QUER_ZU(0, h);
}

TEST_F(SwitchWiring, ReturnIsRequestedWhenNothingIsPending) {
    // No entries were stored and none was chosen, so the key can only lead to a return, action 9.
    const int16_t h = open_switch();
    ASSERT_GT(h, 0);
    const int16_t zero = 0, key = 9999;
    EXPECT_EQ(QUER_PEND(zero, h, key), 1);
    EXPECT_EQ(b_.action, 9);
    QUER_ZU(0, h);
}

// Global because the hook below captures nothing and needs somewhere to record its calls.
std::vector<std::pair<int16_t, int16_t>> g_cad;

TEST_F(SwitchWiring, MenuPathIsReplayedOnlyAfterAReturn) {
    // The CAD library adds its menu path over the core services.
    velk::modswitch::set_cad_path_hook([](int16_t mode, int16_t value) -> int16_t {
        g_cad.emplace_back(mode, value);
        return 0;
    });
    for (const uint16_t start : {0, 1, 2}) {
        g_cad.clear();
        // Must be set before the switch is opened, which is when it decides on the replay. Only
        // code 0 gives the two calls, first (1, 20050), then (0, 1).
        b_.prev_action = start;
        const int16_t h = open_switch();
        ASSERT_GT(h, 0);
        const auto want = start == 0 ? std::vector<std::pair<int16_t, int16_t>>{{1, kCadRecord}, {0, 1}}
                                     : std::vector<std::pair<int16_t, int16_t>>{};
        EXPECT_EQ(g_cad, want) << "start code " << start;
        QUER_ZU(0, h);
    }
    // The hook outlives the test unless removed, and later switches would go on calling it.
    velk::modswitch::set_cad_path_hook(nullptr);
}

// A start block that is not ready waits for a key of the user (here the
// key script's first) before the switch refuses to start.
TEST_F(SwitchWiring, BadStartBlockWaitsForAKey) {
    screen::Geometry geometry;
    screen_test::start_screen(geometry);
    const fs::path keys = dir_ / "keys.txt";
    {
        std::ofstream out(keys, std::ios::binary);
        out << "A\nB\n";
    }
    // Set before keyscript_reset(), so that the script is taken up afresh from this file. The same
    // order at the end drops it again.
    plat::env_set("VELK_INPUT", keys.string());
    plat::keyscript_reset();
    int16_t start[7];
    const int16_t zero = 0;
    QUER_SINI(zero, start);
    // Marks the otherwise valid start block as not ready.
    start[0] = 0;
    EXPECT_EQ(QUER_INI(zero, start), -1);
    // Getting "B" proves that exactly one key was consumed: with no wait "A" would still be first.
    EXPECT_EQ(INKEY(zero), 'B') << "the first key was taken by the switch";
    plat::env_unset("VELK_INPUT");
    plat::keyscript_reset();
    screen_test::stop_screen();
}

}  // namespace
