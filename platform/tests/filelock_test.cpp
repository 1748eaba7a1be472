#include "platform/filelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"
#include "test_dir.h"

using namespace plat;

namespace {

// Runs `body` in a child process and returns its exit code.
template <typename F>
int in_child(F body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class PlatFileLock : public ::testing::Test {
  protected:
    void SetUp() override { std::ofstream(dir / "STORE") << "data"; }
    plat_test::TempDir dir;
};

TEST_F(PlatFileLock, AnotherProcessIsRefusedWhileTheLockIsHeld) {
    const std::string path = dir / "STORE";
    const int32_t id = file_lock(path);
    ASSERT_GT(id, 0);
    EXPECT_EQ(in_child([&] { return file_lock(path) == -kErrLockViolation ? 0 : 1; }), 0);
    // A second holder in this process is refused as well.
    EXPECT_EQ(file_lock(path), -kErrLockViolation);
    // The lock keeps no one from the data.
    OpenSpec spec;
    spec.access = Access::kReadWrite;
    const int32_t h = file_open(path, spec);
    EXPECT_GT(h, 0);
    file_close(h);
    ASSERT_EQ(file_unlock(id), 0);
    EXPECT_EQ(in_child([&] { return file_lock(path) > 0 ? 0 : 1; }), 0);
    EXPECT_EQ(file_unlock(id), -kErrInvalidHandle);
}

TEST_F(PlatFileLock, TheLockEndsWithTheProcessThatHeldIt) {
    const std::string path = dir / "STORE";
    // The child takes the lock and ends without giving it up, as a crash would.
    ASSERT_EQ(in_child([&] { return file_lock(path) > 0 ? 0 : 1; }), 0);
    const int32_t id = file_lock(path);
    EXPECT_GT(id, 0);
    file_unlock(id);
}

TEST_F(PlatFileLock, AMissingFileIsAnError) { EXPECT_EQ(file_lock(dir / "NONE"), -kErrFileNotFound); }

}  // namespace
