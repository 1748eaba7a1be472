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

// Two folders watched for names: a write posts nothing; each folder is told
// apart; changes of both are reported one per wait, the first slot first.
TEST(PlatDirWatch, NamesOnlyInTwoFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir / "A");
    std::filesystem::create_directories(dir / "B");
    std::ofstream(dir / "A/OLD") << "x";
    DirWatch w;
    ASSERT_EQ(w.add(to_system_path(dir / "A"), WatchKind::kNamesOnly), 0);
    ASSERT_EQ(w.add(to_system_path(dir / "B"), WatchKind::kNamesOnly), 1);
    int32_t slot = -1;

    // A write in A, then a new file in B: only B is reported (the write was
    // queued first, so it would have come first).
    std::ofstream(dir / "A/OLD", std::ios::app) << "more";
    std::filesystem::create_directories(dir / "A/SUB");  // a folder is no file name
    std::ofstream(dir / "B/NEW") << "x";
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(w.wait(0, &slot), WatchResult::kTimeout);

    // Rename in A, delete in B: A first, then B, then nothing.
    std::filesystem::rename(dir / "A/OLD", dir / "A/RENAMED");
    std::filesystem::remove(dir / "B/NEW");
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(w.wait(0, &slot), WatchResult::kTimeout);

    // A stop request comes before a pending change.
    std::ofstream(dir / "A/THIRD") << "x";
    w.stop();
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kStopped);
    w.reset_stop();
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 0);
}

// A record file rewritten the way the configuration records are (the new
// content under a "$" name beside it, renamed over it) keeps the folder's
// names: nothing is reported. A rename of another file still is.
TEST(PlatDirWatch, NamesOnlyIgnoresAFileReplacedFromBesideIt) {
    TempDir dir;
    std::ofstream(dir / "VELK7.PRD") << "old";
    DirWatch w;
    ASSERT_EQ(w.add(to_system_path(dir.path()), WatchKind::kNamesOnly), 0);
    std::ofstream(dir / "$VELK7.PRD") << "new";
    std::filesystem::rename(dir / "$VELK7.PRD", dir / "VELK7.PRD");
    std::ofstream(dir / "$VELK7.PRD") << "failed";
    std::filesystem::remove(dir / "$VELK7.PRD");
    EXPECT_EQ(w.wait(200), WatchResult::kTimeout);
    std::filesystem::rename(dir / "VELK7.PRD", dir / "OTHER.PRD");
    EXPECT_EQ(w.wait(5000), WatchResult::kChanged);
}

// The same folder in both slots: one change is reported for each.
TEST(PlatDirWatch, SameFolderTwice) {
    TempDir dir;
    DirWatch w;
    ASSERT_EQ(w.add(dir.path(), WatchKind::kNamesOnly), 0);
    ASSERT_EQ(w.add(dir.path(), WatchKind::kNamesOnly), 1);
    std::ofstream(dir / "NEW") << "x";
    int32_t slot = -1;
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(w.wait(5000, &slot), WatchResult::kChanged);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(w.wait(0, &slot), WatchResult::kTimeout);
    EXPECT_EQ(w.add(dir.path(), WatchKind::kNamesOnly), -kErrTooManyOpenFiles);  // two at most
}

TEST(PlatDirWatch, OnlyExistingFoldersCanBeWatched) {
    TempDir dir;
    std::ofstream(dir / "FILE") << "x";
    DirWatch w;
    EXPECT_EQ(w.watch(dir / "NONE"), -kErrPathNotFound);
    EXPECT_EQ(w.watch(dir / "FILE"), -kErrDirectory);
    EXPECT_EQ(w.add(dir / "NONE", WatchKind::kNamesOnly), -kErrPathNotFound);
}

}  // namespace
