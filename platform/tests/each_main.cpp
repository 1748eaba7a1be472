// The main of every test program. Run by hand it is GoogleTest's own main.
// With VELK_TEST_EACH set, as CTest runs the programs, the tests run in
// processes of their own, forked from this one after the libraries are loaded
// and initialised: each starts from the state it would find in a fresh
// process, without paying again for loading the whole library closure (which
// takes seconds under the emulator with the sanitizers).
//
//   VELK_TEST_EACH=suite  one process per test suite (its tests in order)
//   VELK_TEST_EACH=case   one process per test
//   VELK_TEST_SHARD=k/n   runs only every n-th of them, starting at the k-th
//   VELK_TEST_TIMEOUT=s   stops a process after s seconds per test in it
//                         (default 900: a stop for a hang, far above
//                         any test's time on a loaded machine)
//
//   VELK_TEST_WALK=sample  after each process, walks the tests it ran once
//                          more: one step, the k-th allocation refused, the
//                          k-th write or read failing, or the window stack or
//                          the object registry full at the k-th (one test in
//                          eight; kind and k drawn from the test's name,
//                          within what its clean run reached)
//   VELK_TEST_WALK_EVERY=n the sample walks one test in n (default 8)
//   VELK_TEST_WALK_STEPS=m the sample's steps per test walked (default 1),
//                          each of another kind where the test has several
//   VELK_TEST_WALK_SEED=s  draws another sample (default 0)
//   VELK_TEST_WALK_ONLY=p  for a search by hand: runs and walks only the
//                          tests whose name (Suite.Test) starts with p
//   VELK_TEST_WALK=all     every k of every kind, short writes, and every
//                          persistent failure (the k-th write or read and all
//                          after it)
//   VELK_TEST_WALK_KNOWN   a file naming the tests whose walk is known to find
//                          a fault not yet mended: shown, not failed
//
// Only what the libraries ask while a call into an exported routine runs is
// counted and failed: the test's own code and GoogleTest's are left alone.
//
// A failed process's output is shown in full; passed tests get a line each.
//
// A walk step checks invariants only, against the test's clean run: no crash,
// no sanitizer report, no exception caught by an export guard that the clean
// run did not meet, no window, open file or descriptor left and no heap block
// lost (made by the libraries in the test and reached by no pointer, as
// LeakSanitizer judges it natively: heap_watch.h) that the clean run did not
// leave, no record, item or row written after its read failed that the clean
// run did not write (platform/storecheck.h), and a persistent failure ends (a run that meets more failures than
// its budget never would). The test's own assertions are not judged: a
// refused step is expected to fail them.
//
// In every run, a help request that the help window could not show (a
// missing text, page or anchor) fails the test that made it (help_check.h),
// and so does a mask or button row drawn wrong into its window (a line,
// field or button beyond it, an empty row written with length zero, a field
// over a label: platform/layoutcheck.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <cinttypes>
#include <climits>
#include <map>

#include "heap_watch.h"
#include "help_check.h"
#include "layout_check.h"
#include "platform/files.h"
#include "platform/helpcheck.h"
#include "platform/layoutcheck.h"
#include "platform/memory.h"
#include "platform/storecheck.h"
#include "velk/guard.h"

#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::set<int32_t>& help_allowed() {
    static std::set<int32_t> s;
    return s;
}

void on_help_miss(int32_t text, int32_t page, const char* why) {
    if (velk_test::help_outside_the_libraries(text) || help_allowed().count(text) != 0) return;
    ADD_FAILURE() << "help text " << text << ", page or anchor " << page << ": " << why
                  << " (the help window would show \"Hilfetext nicht gefunden!\" or the first page)";
}

std::vector<std::string>& layout_allowed() {
    static std::vector<std::string> v;
    return v;
}

// Layout faults known and not yet mended (VELK_TEST_LAYOUT_KNOWN, a file of
// one text a line that a fault's description contains; '#' starts a
// comment): shown, not failed.
const std::vector<std::string>& layout_known() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        const char* path = std::getenv("VELK_TEST_LAYOUT_KNOWN");
        FILE* f = path != nullptr && *path != '\0' ? std::fopen(path, "r") : nullptr;
        if (f == nullptr) return out;
        char line[1024];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            std::string t = line;
            if (const size_t hash = t.find('#'); hash != std::string::npos) t.erase(hash);
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
            while (!t.empty() && t.front() == ' ') t.erase(0, 1);
            if (!t.empty()) out.push_back(t);
        }
        std::fclose(f);
        return out;
    }();
    return v;
}

void on_layout_fault(const char* what) {
    const std::string w = what;
    for (const std::string& prefix : layout_allowed())
        if (w.compare(0, prefix.size(), prefix) == 0) return;
    for (const std::string& known : layout_known())
        if (w.find(known) != std::string::npos) {
            std::printf("[ LAYOUT   ] known, not yet mended: %s\n", w.c_str());
            return;
        }
    ADD_FAILURE() << "layout: " << w;
}

class HelpAllowanceEnds : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        help_allowed().clear();
        layout_allowed().clear();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        help_allowed().clear();
        layout_allowed().clear();
    }
};

// --- failure walks ---------------------------------------------------------

// One step of a walk: what fails, from which call on.
struct WalkStep {
    std::string kind;  // alloc, write, short, read, window, object; writes, reads: that call and every later one
    int64_t k = 0;
};

// What a test's clean run reached and left.
struct CleanRun {
    int64_t alloc = 0, write = 0, read = 0, window = 0, object = 0;
    int32_t guard = 0, windows = 0, files = 0;
    long long ms = 0;  // how long it took
    int32_t descriptors = 0, lost = 0;
    int32_t store = 0;  // records written after their read failed
};

constexpr int64_t kPersistentBudget = 100000;

// Set in the parent before a fork; the child reads them.
bool g_count_run = false;
bool g_walk_all = false;
// The test is walked (so its clean run is counted): every test in the full
// walk, the sample's share otherwise.
bool walked(const std::string& name);
WalkStep g_step;

// The text windows on the screen's stack, when the program has the screen
// library; -1 when not.
int32_t window_count() {
    using Count = int16_t (*)();
    static const Count fn = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "_ZN6screen12window_countEv"));
    return fn != nullptr ? fn() : -1;
}

// In a step: where an exception ended the program.
[[noreturn]] void on_terminate() {
    std::fprintf(stderr, "terminate: an exception was not caught\n");
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}

// Arms the switches for the clean run's counts or for a step; reports at the
// end what the test left.
class WalkProbe : public testing::EmptyTestEventListener {
    int32_t guard_at_start_ = 0;
    std::chrono::steady_clock::time_point start_;
    bool counting_ = false;
    uint32_t tests_ = 0;
    int32_t store_at_start_ = 0;

    void OnTestStart(const testing::TestInfo& info) override {
        guard_at_start_ = velk::guard_reports();
        plat::store_check_reset();
        store_at_start_ = plat::store_findings();
        start_ = std::chrono::steady_clock::now();
        if (!g_step.kind.empty()) std::set_terminate(on_terminate);
        // Only a test that is walked is counted: the count arms the switches,
        // and a test outside the sample runs as it does without the walk.
        counting_ = g_count_run && walked(std::string(info.test_suite_name()) + "." + info.name());
        if (counting_ || !g_step.kind.empty()) velk_test::heap_watch::test_start(++tests_);
        if (counting_) {
            plat::alloc_fail_arm(INT64_MAX, true);
            plat::io_count_start();
            plat::limit_fail_arm(plat::Limit::kWindows, INT64_MAX);
        } else if (g_step.kind == "alloc") {
            plat::alloc_fail_arm(g_step.k, true);
        } else if (g_step.kind == "write") {
            plat::io_fail_arm_walk(g_step.k, plat::IoFault::kFail);
        } else if (g_step.kind == "short") {
            plat::io_fail_arm_walk(g_step.k, plat::IoFault::kShortWrite);
        } else if (g_step.kind == "read") {
            plat::io_fail_arm_walk(g_step.k, plat::IoFault::kRead);
        } else if (g_step.kind == "window") {
            plat::limit_fail_arm(plat::Limit::kWindows, g_step.k);
        } else if (g_step.kind == "object") {
            plat::limit_fail_arm(plat::Limit::kObjects, g_step.k);
        } else if (g_step.kind == "writes") {
            plat::io_fail_arm_persistent(g_step.k, plat::IoFault::kFail, kPersistentBudget);
        } else if (g_step.kind == "reads") {
            plat::io_fail_arm_persistent(g_step.k, plat::IoFault::kRead, kPersistentBudget);
        }
    }

    void OnTestEnd(const testing::TestInfo& info) override {
        plat::alloc_fail_disarm();
        plat::limit_fail_disarm();
        const bool refused = plat::alloc_fail_fired() || plat::limit_fail_fired();
        int64_t writes = 0, reads = 0;
        bool failed_io = false;
        if (counting_) {
            plat::io_count_stop(writes, reads);
        } else if (!g_count_run) {
            failed_io = plat::io_fail_fired();
            plat::io_fail_disarm();
        }
        const int32_t guard = velk::guard_reports() - guard_at_start_;
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
        int32_t descriptors = 0;
        const int32_t store = plat::store_findings() - store_at_start_;
        velk_test::heap_watch::Lost lost;
        if (counting_ || !g_step.kind.empty()) {
            descriptors = velk_test::heap_watch::open_descriptors();
            lost = velk_test::heap_watch::lost_blocks();
            velk_test::heap_watch::test_start(0);
        }
        if (counting_)
            std::printf(
                "[ WALKINFO ] %s %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %d %d %d %lld %d %d %d\n",
                name.c_str(), plat::alloc_fail_counted(), writes, reads,
                plat::limit_fail_counted(plat::Limit::kWindows), plat::limit_fail_counted(plat::Limit::kObjects), guard,
                window_count(), plat::open_file_count(), ms, descriptors, lost.lost, store);
        else if (!g_step.kind.empty()) {
            std::printf("[ WALKSTEP ] %s %d %d %d %d %d %d %lld %d\n", name.c_str(), (refused || failed_io) ? 1 : 0,
                        guard, window_count(), plat::open_file_count(), descriptors, lost.lost,
                        static_cast<long long>(lost.lost_bytes), store);
            if (store > 0) std::printf("[ WALKSTEP ] written after its read failed: %s\n", plat::store_last_finding());
            if (guard > 0) std::printf("[ WALKSTEP ] the guard of %s caught it\n", velk::guard_last_routine());
        }
        std::fflush(stdout);
    }
};

volatile sig_atomic_t g_alarm = 0;

void on_alarm(int) { g_alarm = 1; }

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What one process runs: a filter and how many tests it selects.
struct Unit {
    std::string filter;
    unsigned tests = 0;
};

// The units that together run what a plain run would run.
std::vector<Unit> units(bool per_suite) {
    std::vector<Unit> out;
    const testing::UnitTest* unit = testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const testing::TestSuite* suite = unit->GetTestSuite(i);
        const std::string suite_name = suite->name();
        if (starts_with(suite_name, "DISABLED_")) continue;
        unsigned count = 0;
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const std::string name = suite->GetTestInfo(j)->name();
            if (starts_with(name, "DISABLED_")) continue;
            ++count;
            if (!per_suite) out.push_back({suite_name + "." + name, 1});
        }
        if (per_suite && count > 0) out.push_back({suite_name + ".*", count});
    }
    return out;
}

// The child: its tests, then out without the program's exit handlers and
// static destructors, which under the emulator cost more than most tests
// (they run once, in the program itself, when it ends). Leaks are still
// looked for where LeakSanitizer works.
[[noreturn]] void child(const std::string& filter, FILE* capture) {
    dup2(fileno(capture), STDOUT_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    std::fclose(capture);
    GTEST_FLAG_SET(filter, filter);
    int rc = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) rc = 1;
#endif
    _exit(rc);
}

struct Outcome {
    std::string failure;  // empty when every test passed
    std::string output;
    long long ms = 0;
    int exit_code = 0;
    int signal = 0;
    bool timed_out = false;
};

Outcome run_forked(const std::string& filter, unsigned timeout) {
    Outcome r;
    FILE* capture = std::tmpfile();
    if (capture == nullptr) {
        r.failure = "no temporary file for its output";
        return r;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::fclose(capture);
        r.failure = "cannot start a process";
        return r;
    }
    if (pid == 0) child(filter, capture);

    g_alarm = 0;
    alarm(timeout);
    int status = 0;
    bool timed_out = false;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fclose(capture);
            r.failure = "lost track of its process";
            return r;
        }
        if (g_alarm && !timed_out) {
            timed_out = true;
            kill(pid, SIGKILL);
        }
    }
    alarm(0);
    r.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

    std::rewind(capture);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) r.output.append(buf, n);
    std::fclose(capture);

    r.timed_out = timed_out;
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (timed_out)
        r.failure = "stopped after " + std::to_string(timeout) + " s";
    else if (WIFSIGNALED(status))
        r.failure = "ended by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        r.failure = "exit code " + std::to_string(WEXITSTATUS(status));
    else if (r.output.find("[  PASSED  ] ") == std::string::npos)
        r.failure = "ended before its tests";  // a test that ends the program with code 0
    return r;
}

// The result lines GoogleTest wrote for the tests that passed or were skipped.
void print_results(const std::string& output) {
    size_t pos = 0;
    while (pos < output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(pos, end - pos);
        if (starts_with(line, "[       OK ] ") || starts_with(line, "[  SKIPPED ] ")) {
            if (line.find(" (") != std::string::npos) std::printf("%s\n", line.c_str());
        }
        pos = end + 1;
    }
}

// The clean runs' reports in a process's output, by test.
std::vector<std::pair<std::string, CleanRun>> clean_runs(const std::string& output) {
    std::vector<std::pair<std::string, CleanRun>> out;
    size_t pos = 0;
    while ((pos = output.find("[ WALKINFO ] ", pos)) != std::string::npos) {
        const size_t end = output.find('\n', pos);
        const std::string line = output.substr(pos + 13, end == std::string::npos ? std::string::npos : end - pos - 13);
        pos = end == std::string::npos ? output.size() : end;
        char name[1024] = {};
        long long a = 0, w = 0, r = 0, wo = 0, oo = 0;
        int g = 0, win = 0, f = 0;
        long long ms = 0;
        int fds = 0, lost = 0, store = 0;
        if (std::sscanf(line.c_str(), "%1023s %lld %lld %lld %lld %lld %d %d %d %lld %d %d %d", name, &a, &w, &r, &wo,
                        &oo, &g, &win, &f, &ms, &fds, &lost, &store) != 13)
            continue;
        out.push_back({name, CleanRun{a, w, r, wo, oo, g, win, f, ms, fds, lost, store}});
    }
    return out;
}

// The tests whose walk is known to find a fault not yet mended: one name a
// line (Suite.Test), '#' starts a comment. Their findings are shown and do
// not fail the run; any other test's do.
std::set<std::string> known_walk_faults(const char* path) {
    std::set<std::string> out;
    if (path == nullptr || *path == '\0') return out;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string s = line;
        if (const size_t hash = s.find('#'); hash != std::string::npos) s.erase(hash);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
        if (!s.empty()) out.insert(s);
    }
    std::fclose(f);
    return out;
}

// What the sample walks: one test in `every`, `steps` steps each.
struct Sample {
    uint32_t every = 8, steps = 1, seed = 0;
} g_sample;

uint32_t positive_env(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    const long n = std::strtol(v, nullptr, 10);
    return n > 0 && n < 1000000 ? static_cast<uint32_t>(n) : fallback;
}

// A fixed hash of a test's name: the sample is the same in every run.
uint32_t name_hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

bool walked(const std::string& name) {
    if (g_walk_all) return true;
    const uint32_t h = name_hash(g_sample.seed == 0 ? name : name + "#" + std::to_string(g_sample.seed));
    return (h >> 16) % g_sample.every == 0;
}

// The steps of a test's walk.
std::vector<WalkStep> steps_of(const std::string& name, const CleanRun& c, bool all) {
    std::vector<WalkStep> out;
    if (all) {
        for (int64_t k = 1; k <= c.alloc; ++k) out.push_back({"alloc", k});
        for (int64_t k = 1; k <= c.write; ++k) out.push_back({"write", k});
        for (int64_t k = 1; k <= c.read; ++k) out.push_back({"read", k});
        for (int64_t k = 1; k <= c.window; ++k) out.push_back({"window", k});
        for (int64_t k = 1; k <= c.object; ++k) out.push_back({"object", k});
        for (int64_t k = 1; k <= c.write; ++k) out.push_back({"short", k});
        for (int64_t k = 1; k <= c.write; ++k) out.push_back({"writes", k});
        for (int64_t k = 1; k <= c.read; ++k) out.push_back({"reads", k});
        return out;
    }
    std::vector<std::pair<const char*, int64_t>> kinds;
    if (c.alloc > 0) kinds.push_back({"alloc", c.alloc});
    if (c.write > 0) kinds.push_back({"write", c.write});
    if (c.read > 0) kinds.push_back({"read", c.read});
    if (c.window > 0) kinds.push_back({"window", c.window});
    if (c.object > 0) kinds.push_back({"object", c.object});
    const uint32_t h = name_hash(g_sample.seed == 0 ? name : name + "#" + std::to_string(g_sample.seed));
    if (kinds.empty() || (h >> 16) % g_sample.every != 0) return out;
    for (uint32_t i = 0; i < g_sample.steps; ++i) {
        const uint32_t hi =
            i == 0 ? h : name_hash(name + "/" + std::to_string(i) + "#" + std::to_string(g_sample.seed));
        const auto& [kind, count] = kinds[(h + i) % kinds.size()];
        const WalkStep step{kind, 1 + static_cast<int64_t>((hi / 7) % static_cast<uint64_t>(count))};
        if (std::none_of(out.begin(), out.end(),
                         [&](const WalkStep& s) { return s.kind == step.kind && s.k == step.k; }))
            out.push_back(step);
    }
    return out;
}

// What a step broke, or empty.
std::string judge_step(const Outcome& r, const CleanRun& clean, bool timed_out_is_failure) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (r.output.find(mark) != std::string::npos) return std::string("sanitizer report (") + mark + ")";
    if (r.exit_code == plat::kIoBudgetExit) return "the run never ends: it meets every later failure again";
    if (r.signal != 0) return "ended by signal " + std::to_string(r.signal);
    if (r.timed_out && timed_out_is_failure) return "still running after its time";
    const size_t at = r.output.find("[ WALKSTEP ] ");
    if (at == std::string::npos) return "ended inside the test (exit code " + std::to_string(r.exit_code) + ")";
    char name[1024] = {};
    int fired = 0, guard = 0, windows = 0, files = 0, descriptors = 0, lost = 0, store = 0;
    long long lost_bytes = 0;
    if (std::sscanf(r.output.c_str() + at + 13, "%1023s %d %d %d %d %d %d %lld %d", name, &fired, &guard, &windows,
                    &files, &descriptors, &lost, &lost_bytes, &store) != 9)
        return "no readable step report";
    std::string why;
    if (guard > clean.guard) why += "an export guard caught an exception; ";
    if (clean.windows >= 0 && windows > clean.windows)
        why += std::to_string(windows - clean.windows) + " window(s) left open; ";
    if (files > clean.files) why += std::to_string(files - clean.files) + " file(s) left open; ";
    if (descriptors > clean.descriptors)
        why += std::to_string(descriptors - clean.descriptors) + " descriptor(s) left open; ";
    if (lost > clean.lost)
        why += std::to_string(lost - clean.lost) + " heap block(s) lost (" + std::to_string(lost_bytes) +
               " bytes, reached by no pointer); ";
    if (store > clean.store)
        why += std::to_string(store - clean.store) + " record(s) written after their read failed; ";
    return why;
}

int run_each(const std::string& mode, const char* shard_spec, const char* timeout_spec) {
    if (mode != "suite" && mode != "case") {
        std::fprintf(stderr, "VELK_TEST_EACH must be suite or case, not \"%s\"\n", mode.c_str());
        return 2;
    }
    unsigned shard = 1, shards = 1;
    if (shard_spec != nullptr && *shard_spec != '\0') {
        if (std::sscanf(shard_spec, "%u/%u", &shard, &shards) != 2 || shards == 0 || shard == 0 || shard > shards) {
            std::fprintf(stderr, "VELK_TEST_SHARD must be k/n with 1 <= k <= n, not \"%s\"\n", shard_spec);
            return 2;
        }
    }
    unsigned timeout = 900;
    if (timeout_spec != nullptr && std::atoi(timeout_spec) > 0)
        timeout = static_cast<unsigned>(std::atoi(timeout_spec));

    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the wait returns when the time is up
    sigaction(SIGALRM, &sa, nullptr);

    const char* walk_spec = std::getenv("VELK_TEST_WALK");
    const std::string walk = walk_spec != nullptr ? walk_spec : "";
    if (!walk.empty() && walk != "sample" && walk != "all") {
        std::fprintf(stderr, "VELK_TEST_WALK must be sample or all, not \"%s\"\n", walk.c_str());
        return 2;
    }

    g_walk_all = walk == "all";
    g_sample.every = positive_env("VELK_TEST_WALK_EVERY", 8);
    g_sample.steps = positive_env("VELK_TEST_WALK_STEPS", 1);
    g_sample.seed = positive_env("VELK_TEST_WALK_SEED", 0);
    const std::set<std::string> known = known_walk_faults(std::getenv("VELK_TEST_WALK_KNOWN"));
    const std::vector<Unit> all = units(mode == "suite");
    std::vector<std::string> failed;
    size_t ran = 0, walked = 0, steps = 0, known_found = 0;
    const char* only_spec = std::getenv("VELK_TEST_WALK_ONLY");
    const std::string only = only_spec != nullptr ? only_spec : "";
    for (size_t i = shard - 1; i < all.size(); i += shards) {
        const std::string& filter = all[i].filter;
        if (!only.empty() && !starts_with(only, filter.substr(0, filter.find('.') + 1).c_str())) continue;
        g_count_run = !walk.empty();
        const Outcome r = run_forked(filter, timeout * all[i].tests);
        g_count_run = false;
        ++ran;
        if (r.failure.empty()) {
            print_results(r.output);
        } else {
            std::printf("[ PROCESS  ] %s\n%s[  FAILED  ] %s (%s, %lld ms)\n", filter.c_str(), r.output.c_str(),
                        filter.c_str(), r.failure.c_str(), r.ms);
            failed.push_back(filter);
        }
        std::fflush(stdout);
        if (walk.empty() || !r.failure.empty()) continue;
        for (const auto& [name, clean] : clean_runs(r.output)) {
            if (!only.empty() && !starts_with(name, only.c_str())) continue;
            const std::vector<WalkStep> walk_steps = steps_of(name, clean, walk == "all");
            if (walk_steps.empty()) continue;
            ++walked;
            const bool is_known = known.count(name) != 0;
            unsigned found = 0;
            for (const WalkStep& step : walk_steps) {
                ++steps;
                g_step = step;
                // A step that fails early is quicker than its clean run; one
                // that takes far longer waits for something that never comes.
                const unsigned limit =
                    std::min<unsigned>(timeout, static_cast<unsigned>(std::max<long long>(120, clean.ms * 10 / 1000)));
                const Outcome s = run_forked(name, limit);
                g_step = WalkStep{};
                const std::string why = judge_step(s, clean, true);
                if (why.empty()) continue;
                ++found;
                std::printf("[ PROCESS  ] %s, %s %" PRId64 "\n%s[%s] %s, %s %" PRId64 ": %s\n", name.c_str(),
                            step.kind.c_str(), step.k, s.output.c_str(), is_known ? "  KNOWN   " : "  WALK    ",
                            name.c_str(), step.kind.c_str(), step.k, why.c_str());
                std::fflush(stdout);
                if (found >= 3) break;  // the first faults of a test say enough
            }
            if (found > 0 && is_known) ++known_found;
            if (found > 0 && !is_known) failed.push_back(name + " (walk)");
            if (found == 0 && is_known)
                std::printf("[  MENDED  ] %s: its walk finds nothing now; take it off the known list\n", name.c_str());
        }
    }
    if (!walk.empty())
        std::printf("[==========] %zu tests walked in %zu steps; %zu known to find a fault.\n", walked, steps,
                    known_found);
    std::printf("[==========] %zu processes, one per test %s.\n", ran, mode.c_str());
    if (failed.empty()) {
        std::printf("[  PASSED  ] all of them.\n");
        return 0;
    }
    std::printf("[  FAILED  ] %zu of them:\n", failed.size());
    for (const std::string& f : failed) std::printf("[  FAILED  ] %s\n", f.c_str());
    return 1;
}

}  // namespace

void velk_test::allow_missing_help(int32_t text) { help_allowed().insert(text); }

void velk_test::allow_layout_faults(const std::string& prefix) { layout_allowed().push_back(prefix); }

namespace velk_test {
// Defined beside the program's operator new (alloc_switch.cpp); asked for
// here, so that the archive's operator new is the program's, not the one a
// library before it on the link line offers.
void alloc_switch_in_place();
}  // namespace velk_test

int main(int argc, char** argv) {
    velk_test::alloc_switch_in_place();
    if (const char* walk = std::getenv("VELK_TEST_WALK"); walk != nullptr && *walk != '\0') {
        const char* each = std::getenv("VELK_TEST_EACH");
        if (each != nullptr && *each != '\0') velk_test::heap_watch::install();
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HelpAllowanceEnds);
    testing::UnitTest::GetInstance()->listeners().Append(new WalkProbe);
    plat::set_help_miss_hook(on_help_miss);
    plat::set_layout_fault_hook(on_layout_fault);
    const char* each = std::getenv("VELK_TEST_EACH");
    // Anything asked of GoogleTest itself (a filter, a listing, repeats) is
    // its own run.
    const bool plain = each == nullptr || *each == '\0' || GTEST_FLAG_GET(filter) != "*" ||
                       GTEST_FLAG_GET(list_tests) || GTEST_FLAG_GET(repeat) != 1 || GTEST_FLAG_GET(shuffle);
    if (plain) return RUN_ALL_TESTS();
    return run_each(each, std::getenv("VELK_TEST_SHARD"), std::getenv("VELK_TEST_TIMEOUT"));
}
