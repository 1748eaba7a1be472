// Folder change notification: changes, stop requests from another thread, timeouts.
#include "platform/dirwatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "test_dir.h"

namespace {

using namespace plat;
using plat_test::TempDir;

TEST(PlatDirWatch, ReportsChangesOfTheFolder) {
    TempDir dir;
    DirWatch w;
    ASSERT_EQ(w.watch(to_system_path(dir.path())), 0);
    EXPECT_EQ(w.wait(50), WatchResult::kTimeout);
    std::ofstream(dir / "NEW") << "x";
    EXPECT_EQ(w.wait(5000), WatchResult::kChanged);
    EXPECT_EQ(w.wait(50), WatchResult::kTimeout);  // the changes were used up
    std::filesystem::rename(dir / "NEW", dir / "OLD");
    EXPECT_EQ(w.wait(5000), WatchResult::kChanged);
    std::filesystem::remove(dir / "OLD");
    EXPECT_EQ(w.wait(5000), WatchResult::kChanged);
}

TEST(PlatDirWatch, StopWakesTheWaitingThread) {
    TempDir dir;
    DirWatch w;
    ASSERT_EQ(w.watch(dir.path()), 0);
    WatchResult result = WatchResult::kError;
    std::thread waiter([&] { result = w.wait(-1); });
    w.stop();
    waiter.join();
    EXPECT_EQ(result, WatchResult::kStopped);
    EXPECT_EQ(w.wait(0), WatchResult::kStopped);  // stays until reset
    w.reset_stop();
    EXPECT_EQ(w.wait(0), WatchResult::kTimeout);
}

TEST(PlatDirWatch, OnlyExistingFoldersCanBeWatched) {
    TempDir dir;
    std::ofstream(dir / "FILE") << "x";
    DirWatch w;
    EXPECT_EQ(w.watch(dir / "NONE"), -kErrPathNotFound);
    EXPECT_EQ(w.watch(dir / "FILE"), -kErrDirectory);
}

}  // namespace
