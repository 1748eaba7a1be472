// The launcher as a program: the test launcher carries the libraries with
// the test program libraries (its CONV75.DLL is a scripted test program) and
// runs as a child process in a folder of this test, with its temporary
// directory there too. Its message boxes arrive on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t count(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

class Run : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variables the tests set are put back at the end: the folder a
        // test's temporary directory names is gone after it.
        for (const char* v : {"TMP", "TEMP", "TMPDIR", "VELK"}) {
            std::string value;
            saved_env_.emplace_back(v, plat::env_get(v, value) ? std::optional<std::string>(value) : std::nullopt);
        }
        plat::current_dir(old_cwd_);
        dir_ = fs::temp_directory_path() /
               ("prjconv_run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "work");
        for (const char* v : {"TMP", "TEMP", "TMPDIR"}) plat::env_set(v, (dir_ / "tmp").string());
        plat::set_current_dir((dir_ / "work").string());
        // The children write their boxes to our standard error: send it to a file.
        ASSERT_NE(std::freopen((dir_ / "stderr.txt").string().c_str(), "w", stderr), nullptr);
    }
    void TearDown() override {
        plat::set_current_dir(old_cwd_);
        for (const auto& [name, value] : saved_env_) {
            if (value)
                plat::env_set(name, *value);
            else
                plat::env_unset(name);
        }
        fs::remove_all(dir_);
    }

    int launch(std::vector<std::string> args) {
        args.insert(args.begin(), PRJCONV_TEST_LAUNCHER);
        int32_t code = -1;
        EXPECT_EQ(plat::process_start(args, true, &code), 0);
        std::fflush(stderr);
        return code;
    }
    void script(const std::string& s) { std::ofstream(dir_ / "work" / "script.txt") << s; }
    std::string log() const { return slurp(dir_ / "work" / "run.log"); }
    std::string boxes() const {
        std::fflush(stderr);
        return slurp(dir_ / "stderr.txt");
    }
    size_t unpacked() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "tmp"), {})); }

    // Waits for a detached copy of the launcher to finish its work.
    bool wait_for(const std::function<bool()>& done) const {
        for (int i = 0; i < 1200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fs::path dir_;
    std::string old_cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(Run, VersionRequestShowsOnlyTheVersion) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{","}, {", "}, {",?"}, {",", "x"}}) {
        EXPECT_EQ(launch(args), 0);
        EXPECT_EQ(unpacked(), 0u);
    }
    EXPECT_EQ(count(boxes(), "== VELKOR Information ==\nPRJCONV Version 7.500*b\n"), 4u);
    EXPECT_EQ(count(boxes(), "=="), 8u);  // nothing else
    EXPECT_FALSE(fs::exists(dir_ / "work" / "run.log"));
}

TEST_F(Run, FirstProgramAndConfigurationOption) {
    plat::env_set("VELK", "from-caller");
    EXPECT_EQ(launch({",conv75.dll", "-cfirst", "-Csecond"}), 0);
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(log(),
              "CONV75 step=0 prev=1 param=0 result=0 velk=second args=[,conv75.dll -cfirst -Csecond ,CONV75.DLL /M] "
              "folder=1\n"
              "CONV75 step=0 prev=2 param=0 result=0 velk=(none) args=[ ,CONV75.DLL /M] folder=1\n");
    EXPECT_EQ(unpacked(), 0u);  // the unpack folder is gone after a normal end
    EXPECT_EQ(boxes(), "");
}

TEST_F(Run, ChainingAndJumpout) {
    script("goto TJUMP.DLL\nstop\n");
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(log(),
              "CONV75 step=0 prev=2 param=0 result=0 velk=(none) args=[ ,CONV75.DLL /M] folder=1\n"
              "TJUMP prev=1 param=7\n"
              "CONV75 step=1 prev=1 param=0 result=55 velk=(none) args=[ ,CONV75.DLL /M] folder=1\n");
    EXPECT_EQ(unpacked(), 0u);
}

TEST_F(Run, CrashInTheDefaultProgramEndsNormally) {
    script("crash\n");
    EXPECT_EQ(launch({}), 1);
    const std::string b = boxes();
    EXPECT_EQ(count(b, "== Systemfehler - PRJCONV ==\nModul: CONV75.DLL\n"), 1u);
    EXPECT_EQ(count(b, "Code: 0xc0000005"), 1u);
    EXPECT_EQ(count(log(), "CONV75 step="), 1u);  // no restart
    EXPECT_EQ(unpacked(), 0u);
}

TEST_F(Run, CrashInARequestedProgramRestartsOnce) {
    script("goto TCRASH.DLL\n");
    EXPECT_EQ(launch({"-cx"}), 1);
    // The fresh copy runs the same line, crashes in the same program and ends.
    ASSERT_TRUE(wait_for([&] { return count(log(), "TCRASH") == 2 && unpacked() == 0; })) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(count(log(), "TCRASH"), 2u);
    EXPECT_EQ(count(log(), "velk=x"), 2u);
    EXPECT_EQ(count(boxes(), "Modul: TCRASH.DLL\n"), 2u);
}

TEST_F(Run, TooLongCommandLineIsRefused) {
    EXPECT_EQ(launch({std::string(70, 'a')}), 1);
    EXPECT_NE(boxes().find("Befehlszeile zu lang"), std::string::npos);
    EXPECT_EQ(unpacked(), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "work" / "run.log"));
}

// Told to end from outside while a program runs, the launcher deletes its
// unpack folder and ends by the signal. Killed outright, it leaves the
// folder, and the next start removes it.
TEST_F(Run, EndedFromOutsideItLeavesNoUnpackFolder) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        script("signal " + std::to_string(sig) + "\n");
        EXPECT_EQ(launch({}), 128 + sig);
        EXPECT_EQ(unpacked(), 0u) << sig;
    }
    script("kill\n");
    EXPECT_EQ(launch({}), 128 + SIGKILL);
    EXPECT_EQ(unpacked(), 1u);
    script("stop\n");
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(unpacked(), 0u);
}

TEST_F(Run, UnpackFailureIsReportedAndLeavesNothing) {
    // A temporary directory that cannot take the folder.
    for (const char* v : {"TMP", "TEMP", "TMPDIR"}) plat::env_set(v, (dir_ / "tmp" / "missing").string());
    EXPECT_EQ(launch({}), 1);
    EXPECT_EQ(boxes(),
              "== Systemfehler - PRJCONV ==\n"
              "Fehler beim Schreiben in TEMP-Verzeichnis.\nBen\xc3\xb6tige 6 MB freien Platz!\n");
    EXPECT_EQ(unpacked(), 0u);
    EXPECT_FALSE(fs::exists(dir_ / "work" / "run.log"));
}

}  // namespace
