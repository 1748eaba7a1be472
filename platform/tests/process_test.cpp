// Programs, environment, pauses and time.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "test_dir.h"

namespace {

using namespace plat;
using plat_test::TempDir;

// Started as a child by the tests below, this program ends at once with the
// code the parent asks for.
[[maybe_unused]] const int g_child_mode = [] {
    // This runs while globals are initialised, before main, so gtest never starts in a child.
    // _Exit skips destructors and exit handlers. With the variable unset, the tests run as usual.
    if (const char* code = std::getenv("VELK_PLAT_CHILD_EXIT")) std::_Exit(std::atoi(code));
    return 0;
}();

// A program that exits gives its own code, and one ended by a signal gives 128 plus the signal
// number, so SIGKILL gives 137.
TEST(PlatProcess, WaitsAndGivesTheExitCode) {
    int32_t code = -1;
    ASSERT_EQ(process_start({"/bin/sh", "-c", "exit 7"}, true, &code), 0);
    EXPECT_EQ(code, 7);
    ASSERT_EQ(process_start({"true"}, true, &code), 0);  // found on PATH
    EXPECT_EQ(code, 0);
    ASSERT_EQ(process_start({"/bin/sh", "-c", "kill -9 $$"}, true, &code), 0);
    EXPECT_EQ(code, 128 + 9);
}

TEST(PlatProcess, ArgumentsReachTheProgramUnchanged) {
    TempDir dir;
    // Nothing in an argument is interpreted: the program sees it as it stands.
    const std::string marker = dir / "TOUCHED";
    // The blanks, the double quote and the $(touch ...) would each show a trip through a shell:
    // the argument would be split or cut, or the marker file would appear.
    const std::string arg = "a b\"c $(touch " + marker + ")";
    int32_t code = -1;
    // The word "sh" fills $0, so arg arrives as $1. The script holds the expected text in single
    // quotes, where the shell expands nothing, and the result of "$1" is not expanded a second
    // time.
    ASSERT_EQ(process_start({"/bin/sh", "-c", "test \"$1\" = '" + arg + "'", "sh", arg}, true, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PlatProcess, FailuresToStartAreSystemCodes) {
    TempDir dir;
    // NOTPROG may be executed but has neither a #! line nor a binary header, while NOEXEC is a
    // proper script without the execute bit. That separates a bad format from denied access.
    std::ofstream(dir / "NOTPROG") << "just text\n";
    std::filesystem::permissions(dir / "NOTPROG", std::filesystem::perms::owner_all);
    std::ofstream(dir / "NOEXEC") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "NOEXEC", std::filesystem::perms::owner_read);
    const struct {
        std::vector<std::string> argv;
        int32_t expected;
    } cases[] = {
        {{dir / "MISSING"}, -kErrFileNotFound},        {{dir / "NODIR/PROG"}, -kErrPathNotFound},
        {{"velk-no-such-program"}, -kErrFileNotFound}, {{dir / "NOTPROG"}, -kErrBadFormat},
        {{dir / "NOEXEC"}, -kErrAccessDenied},         {{}, -kErrInvalidParameter},
    };
    // A missing file in an existing folder and a missing folder must give different codes,
    // although the system reports ENOENT for both. An empty argv has no name to print, hence the
    // test before argv[0].
    for (const auto& c : cases) {
        int32_t code = -1;
        EXPECT_EQ(process_start(c.argv, true, &code), c.expected) << (c.argv.empty() ? "" : c.argv[0]);
    }
}

TEST(PlatProcess, TheProgramInheritsNoOpenFiles) {
    TempDir dir;
    // A descriptor opened without close-on-exec, as other code may leave one.
    const int fd = open((dir / "OPEN").c_str(), O_CREAT | O_RDWR, 0600);
    // 0 to 2 are the standard streams, which the child has anyway, so a lower number would prove
    // nothing.
    ASSERT_GE(fd, 3);
    int32_t code = -1;
    // An inherited descriptor keeps its number, so the shell looks for that same number among its
    // own open files. The parent must hold it open until the child has ended.
    ASSERT_EQ(process_start({"/bin/sh", "-c", "test ! -e /proc/self/fd/$1", "sh", std::to_string(fd)}, true, &code), 0);
    EXPECT_EQ(code, 0);
    close(fd);
}

TEST(PlatProcess, DetachedStartReturnsAtOnce) {
    TempDir dir;
    const std::string go = dir / "GO", done = dir / "DONE";
    // The program ends only after the caller has gone on and said so (or,
    // when the start waited for its end, gives up after ten seconds without
    // writing anything).
    const char* script =
        "i=0; while [ ! -e \"$1\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
        "[ -e \"$1\" ] && : > \"$2\"";
    // No exit code is asked for, since the program is still running when the call returns. GO is
    // created only after this line, so DONE can appear only if the start did not wait.
    ASSERT_EQ(process_start({"/bin/sh", "-c", script, "sh", go, done}, false), 0);
    std::ofstream(go) << "";
    // Nothing reports the end of a detached program, so its file is polled for up to 200 x 50 ms,
    // ten seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(done); ++i) sleep_ms(50);
    EXPECT_TRUE(std::filesystem::exists(done));
}

TEST(PlatProcess, OurOwnI386ProgramsStartWhereverTheHostCannotRunThem) {
    // This test program itself is one: on a host without 32-bit execution it
    // goes through the emulator.
    const std::string self = own_executable_path();
    // The path is in the program's own notation: std::filesystem needs it converted, while
    // process_start below takes it as it is.
    ASSERT_TRUE(std::filesystem::exists(to_host_path(self))) << self;
    // The child gets the variable through the inherited environment, and its g_child_mode then
    // ends it with 5.
    ASSERT_EQ(env_set("VELK_PLAT_CHILD_EXIT", "5"), 0);
    int32_t code = -1;
    // If the child missed the variable, the flag would make it list its tests and exit with 0,
    // instead of running them all and starting itself again.
    const int32_t rc = process_start({self, "--gtest_list_tests"}, true, &code);
    // Unset before the checks, because a failing ASSERT leaves the test at once and later children
    // of this program would still exit with 5.
    env_unset("VELK_PLAT_CHILD_EXIT");
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(code, 5);
}

TEST(PlatProcess, CommandLinesSplitAsTheSystemWritesThem) {
    const struct {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"PROG.EXE a  b", {"PROG.EXE", "a", "b"}},
        {"  \"C:\\Program Files\\X.EXE\" -c C:\\V ", {"C:\\Program Files\\X.EXE", "-c", "C:\\V"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"", {}},
    };
    // Runs of blanks separate once, and quotes may open in the middle of a word: a"b c"d is the
    // one argument ab cd. A doubled quote inside quotes stands for one quote, and "" is an empty
    // argument, while an empty line has none.
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

TEST(PlatEnvironment, SetGetUnsetInCodePage850) {
    std::string v;
    EXPECT_FALSE(env_get("VELK_PLAT_TEST", v));
    ASSERT_EQ(env_set("VELK_PLAT_TEST", "M\x81nchen"), 0);  // ü in code page 850
    // The environment itself holds UTF-8: the single byte 81 becomes C3 BC when set, and env_get
    // turns it back.
    EXPECT_STREQ(std::getenv("VELK_PLAT_TEST"), "M\xC3\xBCnchen");
    ASSERT_TRUE(env_get("VELK_PLAT_TEST", v));
    EXPECT_EQ(v, "M\x81nchen");
    ASSERT_EQ(env_unset("VELK_PLAT_TEST"), 0);
    EXPECT_FALSE(env_get("VELK_PLAT_TEST", v));
    EXPECT_EQ(env_set("", "x"), -kErrInvalidParameter);
    // An equals sign ends the name in an environment entry, so a name containing one could not be
    // told from its value.
    EXPECT_EQ(env_set("A=B", "x"), -kErrInvalidParameter);
    EXPECT_EQ(env_unset("A=B"), -kErrInvalidParameter);
}

TEST(PlatTime, SleepAndTicks) {
    const uint64_t t0 = tick_ms64();
    const uint32_t s0 = tick_ms();
    sleep_ms(60);
    EXPECT_GE(tick_ms64() - t0, 60u);
    // The 32-bit counter may wrap between the two readings. The cast keeps the difference right:
    // from 4294967290 to 54 is 60. Only a lower bound is checked, as a sleep may last longer on a
    // busy machine.
    EXPECT_GE(static_cast<uint32_t>(tick_ms() - s0), 60u);
}

// TZ belongs to the whole process, so the fixture puts back the earlier value, or its absence, for
// the tests that follow.
class PlatTimeZone : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        // Copied, because the setenv below may invalidate the pointer that getenv returned.
        if (had_) saved_ = tz;
        // In this notation, -1 means one hour ahead of UTC. Summer time runs from the last Sunday
        // of March to the last Sunday of October.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has read, so it must read TZ again after the change.
        tzset();
    }

  private:
    bool had_ = false;
    std::string saved_;
};

TEST_F(PlatTimeZone, LocalTimeConversionsFollowTheRulesOfTheDate) {
    const struct {
        int64_t utc;
        LocalTime local;
        int32_t offset;
    } cases[] = {
        // 1 March 2001 12:34:56 UTC, a Thursday, winter time
        {983450096, {2001, 3, 1, 13, 34, 56, 0, 4}, 3600},
        // 1 July 2030 10:00 UTC, a Monday, summer time
        {1909130400, {2030, 7, 1, 12, 0, 0, 0, 1}, 7200},
        // after 2038: 64-bit times
        {2240611200, {2041, 1, 1, 1, 0, 0, 0, 2}, 3600},
    };
    // Each row is converted both ways. 12:34:56 UTC in March is 13:34:56 local with offset 3600,
    // and 10:00 UTC in July is 12:00 with 7200. Weekdays count from Sunday as 0, so Thursday is 4.
    for (const auto& c : cases) {
        const LocalTime t = local_from_utc(c.utc);
        EXPECT_EQ(t.year, c.local.year);
        EXPECT_EQ(t.month, c.local.month);
        EXPECT_EQ(t.day, c.local.day);
        EXPECT_EQ(t.hour, c.local.hour);
        EXPECT_EQ(t.minute, c.local.minute);
        EXPECT_EQ(t.second, c.local.second);
        EXPECT_EQ(t.weekday, c.local.weekday);
        EXPECT_EQ(utc_from_local(c.local), c.utc);
        EXPECT_EQ(utc_offset_seconds(c.utc), c.offset);
    }
    const LocalTime now = local_now();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    // The two clock readings are taken at different moments, so a difference of up to two seconds
    // is allowed.
    EXPECT_LE(std::abs(utc_from_local(now) - utc_now()), 2);
}

}  // namespace
