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
//                         (default 300)
//
// A failed process's output is shown in full; passed tests get a line each.
//
// In every run, a help request that the help window could not show (a
// missing text, page or anchor) fails the test that made it (help_check.h).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "help_check.h"
#include "platform/helpcheck.h"

#if defined(__SANITIZE_ADDRESS__)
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

class HelpAllowanceEnds : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { help_allowed().clear(); }
    void OnTestEnd(const testing::TestInfo&) override { help_allowed().clear(); }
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
    unsigned timeout = 300;
    if (timeout_spec != nullptr && std::atoi(timeout_spec) > 0)
        timeout = static_cast<unsigned>(std::atoi(timeout_spec));

    struct sigaction sa {};
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: the wait returns when the time is up
    sigaction(SIGALRM, &sa, nullptr);

    const std::vector<Unit> all = units(mode == "suite");
    std::vector<std::string> failed;
    size_t ran = 0;
    for (size_t i = shard - 1; i < all.size(); i += shards) {
        const std::string& filter = all[i].filter;
        const Outcome r = run_forked(filter, timeout * all[i].tests);
        ++ran;
        if (r.failure.empty()) {
            print_results(r.output);
        } else {
            std::printf("[ PROCESS  ] %s\n%s[  FAILED  ] %s (%s, %lld ms)\n", filter.c_str(), r.output.c_str(),
                        filter.c_str(), r.failure.c_str(), r.ms);
            failed.push_back(filter);
        }
        std::fflush(stdout);
    }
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

namespace velk_test {
// Defined beside the program's operator new (alloc_switch.cpp); asked for
// here, so that the archive's operator new is the program's, not the one a
// library before it on the link line offers.
void alloc_switch_in_place();
}  // namespace velk_test

int main(int argc, char** argv) {
    velk_test::alloc_switch_in_place();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new HelpAllowanceEnds);
    plat::set_help_miss_hook(on_help_miss);
    const char* each = std::getenv("VELK_TEST_EACH");
    // Anything asked of GoogleTest itself (a filter, a listing, repeats) is
    // its own run.
    const bool plain = each == nullptr || *each == '\0' || GTEST_FLAG_GET(filter) != "*" ||
                       GTEST_FLAG_GET(list_tests) || GTEST_FLAG_GET(repeat) != 1 || GTEST_FLAG_GET(shuffle);
    if (plain) return RUN_ALL_TESTS();
    return run_each(each, std::getenv("VELK_TEST_SHARD"), std::getenv("VELK_TEST_TIMEOUT"));
}
