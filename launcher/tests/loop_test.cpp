// The program loop against a host of our own: programs are functions of
// this test, looked up by name, so every action of the loop is seen exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "loop.h"
#include "platform/msgbox.h"
#include "platform/recovery.h"

namespace {

using namespace velk::exec;
using prjconv::VelkProc;

ExecBlock g_b{};
std::vector<std::string> g_runs;                   // programs in the order they ran
std::map<std::string, std::vector<int>> g_script;  // per program: actions to request in turn
char g_records[kReturnRecords][kReturnRecordSize];

void request(int action, const char* name) {
    g_b.action = static_cast<uint16_t>(action);
    prjconv::set_field_text(g_b.requested, sizeof g_b.requested, name);
}

std::string current() { return prjconv::field_text(g_b.current, sizeof g_b.current); }

// One generic program: logs itself and requests the next action of its script
// (a name is encoded as action*1000 + index into kNames).
const char* const kNames[] = {"CONV75.DLL", "A.DLL", "B.DLL", "C.DLL", "TOOL", "tool.dll"};
int32_t scripted(int32_t*, int32_t*) {
    const std::string me = current();
    g_runs.push_back(me);
    auto& steps = g_script[me];
    if (steps.empty()) {
        request(kActStop, "");
        return 0;
    }
    const int step = steps.front();
    steps.erase(steps.begin());
    if (step < 0) return step;  // a negative return value
    request(step / 1000, kNames[step % 1000]);
    return 0;
}

int32_t jump55(int32_t*, int32_t*) {
    g_runs.push_back(current());
    request(kActGoto, "B.DLL");
    throw plat::ProgramExit{55};
}
int32_t jump0(int32_t*, int32_t*) {
    g_runs.push_back(current());
    request(kActStop, "");
    throw plat::ProgramExit{0};
}
int32_t jump1(int32_t*, int32_t*) {
    g_runs.push_back(current());
    request(kActStop, "");
    throw plat::ProgramExit{1};
}
int32_t crash(int32_t*, int32_t*) {
    g_runs.push_back(current());
    *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1;
    return 0;
}
// The sanitizer would stop the division before the processor faults.
__attribute__((no_sanitize("integer-divide-by-zero"))) int32_t divide(int32_t*, int32_t*) {
    g_runs.push_back(current());
    volatile int zero = 0;
    volatile int quotient = 1 / zero;
    return quotient;
}
__attribute__((no_sanitize("integer-divide-by-zero"))) void divide_probe(void*) {
    volatile int zero = 0;
    volatile int quotient = 1 / zero;
    (void)quotient;
}
// qemu's user-mode emulation lets an integer division by zero through.
bool division_traps() {
    plat::FaultInfo fault;
    return !plat::run_guarded(divide_probe, nullptr, fault);
}
int32_t rerun(int32_t*, int32_t*) {
    g_runs.push_back(current());
    static int n = 0;
    if (++n == 1) return 98;
    request(kActStop, "");
    return 0;
}

class FakeHost final : public prjconv::ProgramHost {
  public:
    std::map<std::string, VelkProc> programs;  // nullptr: a library without VELKPROC
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> load_errors;
    std::vector<std::string> crashes;
    int fonts = 0;
    int released = 0;

    void* load(const std::string& name, int& error) override {
        auto it = programs.find(name);
        if (it == programs.end()) {
            error = 126;
            return nullptr;
        }
        return &it->second;
    }
    VelkProc entry(void* lib) override { return *static_cast<VelkProc*>(lib); }
    void release(void*) override { ++released; }
    bool start(const std::vector<std::string>& argv) override {
        g_runs.push_back(argv[0]);
        started.push_back(argv);
        return true;
    }
    void reinit_fonts() override { ++fonts; }
    void load_error(const std::string& name, int) override { load_errors.push_back(name); }
    void crash_report(const std::string& program, const plat::FaultInfo& f) override {
        crashes.push_back(program + ":" + std::to_string(f.code & 0xFFFFFF));
    }
};

class Loop : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(&g_b, 0, sizeof g_b);
        for (int i = 0; i < kReturnRecords; ++i) g_b.return_records[i] = velk::to_addr(g_records[i]);
        prjconv::set_field_text(g_b.default_program, sizeof g_b.default_program, "CONV75.DLL");
        prjconv::set_field_text(g_b.current, sizeof g_b.current, "CONV75.DLL");
        g_b.prev_action = 2;
        g_runs.clear();
        g_script.clear();
        for (const char* n : {"CONV75.DLL", "A.DLL", "B.DLL", "C.DLL"}) host.programs[n] = scripted;
        plat::install_fault_handler();
    }
    void TearDown() override { plat::remove_fault_handler(); }

    prjconv::LoopResult run() {
        prjconv::ProgramLoop loop(g_b, host);
        return loop.run();
    }

    FakeHost host;
};

using Runs = std::vector<std::string>;

TEST_F(Loop, ActionTable) {
    // default -> call A -> A calls B -> B returns -> A returns -> default goes to C
    // -> C asks for 9 (back to the default program with the stack emptied) -> default stops
    g_script["CONV75.DLL"] = {2001, 1003};
    g_script["A.DLL"] = {2002, 0};
    g_script["B.DLL"] = {0};
    g_script["C.DLL"] = {9000};
    const auto r = run();
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL", "A.DLL", "B.DLL", "A.DLL", "CONV75.DLL", "C.DLL", "CONV75.DLL"}));
    EXPECT_EQ(r.last, 0);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(g_b.depth, 0);
    EXPECT_EQ(g_b.prev_action, kActStop);
    EXPECT_EQ(host.released, 7);
}

TEST_F(Loop, ReturnWithEmptyStackStops) {
    g_script["CONV75.DLL"] = {1001};
    g_script["A.DLL"] = {0};
    run();
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL", "A.DLL"}));
}

TEST_F(Loop, TenStackedNamesAndAction3PushesNothing) {
    g_script["CONV75.DLL"] = {2001};
    g_script["A.DLL"] = std::vector<int>(10, 3001);  // A calls itself with action 3 ...
    g_script["A.DLL"].resize(20, 0);                 // ... then returns as often
    run();
    // 1 + 10 calls; the eleventh call pushed nothing, so ten returns lead back
    // through nine A's to the default program, which stops.
    ASSERT_EQ(g_runs.size(), 1u + 11u + 9u + 1u);
    EXPECT_EQ(g_runs.back(), "CONV75.DLL");
    EXPECT_EQ(g_b.depth, 0);
}

TEST_F(Loop, JumpoutCodes) {
    host.programs["J.DLL"] = jump55;
    prjconv::set_field_text(g_b.current, sizeof g_b.current, "J.DLL");
    g_script["B.DLL"] = {99000};
    run();
    // 55: result code 55, and the action the program had set (go to B) carried out.
    EXPECT_EQ(g_runs, (Runs{"J.DLL", "B.DLL"}));
    EXPECT_EQ(g_b.result, 55);

    for (auto* proc : {jump0, jump1}) {
        SetUp();
        host.programs["J.DLL"] = proc;
        prjconv::set_field_text(g_b.current, sizeof g_b.current, "J.DLL");
        g_b.result = 77;
        const auto r = run();
        EXPECT_EQ(g_b.result, 0);
        EXPECT_EQ(r.last, 0);
    }
}

TEST_F(Loop, NegativeReturnEndsTheLoopAbnormally) {
    g_script["CONV75.DLL"] = {1001};
    g_script["A.DLL"] = {-7};
    const auto r = run();
    EXPECT_EQ(r.last, -7);
    EXPECT_EQ(g_b.result, -7);
    EXPECT_EQ(g_b.run_state, 1);
    EXPECT_EQ(g_b.prev_action, 0);
    EXPECT_EQ(g_b.call_param, 0);
    EXPECT_EQ(r.crashed_program, "A.DLL");
}

TEST_F(Loop, CrashInARequestedProgramIsAnAbnormalEnd) {
    struct Case {
        VelkProc proc;
        int32_t value;  // -(code AND 0xFFFFFF)
    };
    for (const Case& c : {Case{crash, -5}, Case{divide, -148}}) {
        if (c.proc == divide && !division_traps()) continue;
        SetUp();
        host.programs["X.DLL"] = c.proc;
        host.crashes.clear();
        host.released = 0;
        prjconv::set_field_text(g_b.current, sizeof g_b.current, "X.DLL");
        g_b.prev_action = 1;
        const auto r = run();
        EXPECT_EQ(host.crashes, (Runs{"X.DLL:" + std::to_string(-c.value)}));
        EXPECT_EQ(r.last, c.value);
        EXPECT_TRUE(r.crashed);
        EXPECT_EQ(r.crashed_program, "X.DLL");
        EXPECT_EQ(host.released, 1);
        EXPECT_EQ(g_runs, (Runs{"X.DLL"}));
    }
}

TEST_F(Loop, CrashInTheDefaultProgramStopsNormally) {
    host.programs["CONV75.DLL"] = crash;
    const auto r = run();
    EXPECT_EQ(host.crashes.size(), 1u);
    EXPECT_EQ(r.last, 99);
    EXPECT_EQ(g_b.result, -5);
    EXPECT_EQ(g_b.action, kActStop);
    EXPECT_TRUE(r.failed);
}

TEST_F(Loop, ExecutablesStartWithAnArgumentVector) {
    const char args[] = " ,CONV75.DLL /M";
    prjconv::set_field_text(g_b.args, sizeof g_b.args, args);
    g_b.args_len = sizeof args - 1;
    // "TOOL" and "tool.dll" (extension not exactly "DLL") are executables.
    g_script["CONV75.DLL"] = {2004, 2005};
    run();
    ASSERT_EQ(host.started.size(), 2u);
    EXPECT_EQ(host.started[0], (Runs{"TOOL", ",CONV75.DLL", "/M"}));
    EXPECT_EQ(host.started[1][0], "tool.dll");
    // Started without waiting; the loop then returns to the caller.
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL", "TOOL", "CONV75.DLL", "tool.dll", "CONV75.DLL"}));
}

TEST_F(Loop, PathsAreNeverRunOrLoaded) {
    for (const char* name : {"..\\EVIL.DLL", "/bin/sh", "sub/TOOL"}) {
        SetUp();
        host.programs["..\\EVIL.DLL"] = scripted;
        prjconv::set_field_text(g_b.current, sizeof g_b.current, name);
        g_b.prev_action = 0;
        g_script["CONV75.DLL"] = {};
        run();
        EXPECT_TRUE(host.started.empty()) << name;
        EXPECT_EQ(g_runs, (Runs{"CONV75.DLL"})) << name;  // back to the default program
    }
}

TEST_F(Loop, LoadFailures) {
    struct Case {
        const char* first;
        uint16_t prev;
        int32_t depth;
        size_t errors;
        Runs runs;
    };
    const Case cases[] = {
        {"CONV75.DLL", 2, 0, 1, {}},               // the default program: message, stop
        {"MISSING.DLL", 1, 0, 1, {}},              // "go to" with nothing to return to: message, stop
        {"MISSING.DLL", 2, 0, 0, {"CONV75.DLL"}},  // otherwise back to the default program quietly
    };
    for (const Case& c : cases) {
        SetUp();
        if (std::string(c.first) == "CONV75.DLL") host.programs.erase("CONV75.DLL");
        prjconv::set_field_text(g_b.current, sizeof g_b.current, c.first);
        g_b.prev_action = c.prev;
        g_b.depth = c.depth;
        host.load_errors.clear();
        run();
        EXPECT_EQ(host.load_errors.size(), c.errors) << c.first << c.prev;
        EXPECT_EQ(g_runs, c.runs) << c.first << c.prev;
        if (c.errors == 0) {
            EXPECT_EQ(g_b.prev_action, kActStop);
        }
    }
}

TEST_F(Loop, MissingEntry) {
    host.programs["NOENTRY.DLL"] = nullptr;
    prjconv::set_field_text(g_b.current, sizeof g_b.current, "NOENTRY.DLL");
    run();
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL"}));  // action 58: back to the default program
    EXPECT_EQ(g_b.prev_action, kActStop);

    // The default program itself without an entry stops instead of starting again and again.
    SetUp();
    host.programs["CONV75.DLL"] = nullptr;
    const auto r = run();
    EXPECT_EQ(host.load_errors, (Runs{"CONV75.DLL"}));
    EXPECT_TRUE(r.failed);
}

TEST_F(Loop, ReturnValue98RerunsAfterNewFonts) {
    host.programs["CONV75.DLL"] = rerun;
    run();
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL", "CONV75.DLL"}));
    EXPECT_EQ(host.fonts, 1);
}

TEST_F(Loop, StopWordEndsAfterANormalRun) {
    g_script["CONV75.DLL"] = {1001};
    g_b.stop = 1;
    run();
    EXPECT_EQ(g_runs, (Runs{"CONV75.DLL"}));
}

}  // namespace
