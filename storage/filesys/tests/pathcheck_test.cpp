// The path check: splitting, the short-name rules, the parts a mode
// forbids, drive and existence checks, and overlong paths.
#include <gtest/gtest.h>

#include <string>

#include "alloc_walk.h"
#include "block/heap.h"
#include "filesys/pathcheck.h"
#include "filesys_fixture.h"
#include "screen/registry.h"

namespace {

using namespace filesys;

class PathCheck : public fs_test::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        screen::registry_reset();
    }
    static int16_t check(int mode, const std::string& path, int32_t short_form = 1) {
        std::string buf = path + '\0';
        const auto m = static_cast<int16_t>(mode);
        return VALIDPATH(m, buf.data(), static_cast<int32_t>(buf.size()), short_form);
    }
};

TEST_F(PathCheck, PartsAndShortNameRules) {
    struct Row {
        int mode;
        const char* path;
        int32_t short_form;
        int16_t result;
    };
    const int all = kCheckExt | kCheckName | kCheckDir | kCheckRoot;
    const Row rows[] = {
        {all, "C:\\DIR\\FILE.TXT", 1, 0},
        {0, "A.B.C", 0, kBadName},  // two dots, whatever the mode
        {all, "C:\\DIR\\A.B.C", 1, kBadName | kBadExt},
        {kCheckDir, "FILE.TXT", 1, kBadDir},  // no directory at all
        {kCheckDir, "\\LONGDIRECTORYNAME\\F.TXT", 1, kBadDir},
        {kCheckDir, "\\LONGDIRECTORYNAME\\F.TXT", 0, 0},
        {kCheckDir, "\\DIR\\..\\F.TXT", 1, kBadDir},
        {kCheckDir, "\\D+R\\F.TXT", 1, kBadDir},
        {kCheckDir, "\\DIR.X\\F.TXT", 1, 0},
        {kCheckName, "TOOLONGNAME.TXT", 1, kBadName},
        {kCheckName, "TOOLONGNAME.TXT", 0, 0},
        {kCheckName, ".TXT", 1, kBadName},
        {kCheckName, "F*.TXT", 1, kBadName},
        {kCheckName | kNameWild, "F*.TXT", 1, 0},
        {kCheckName, "F~1.TXT", 1, kBadName},
        {kCheckExt, "F.TEXT", 1, kBadExt},
        {kCheckExt, "F", 1, kBadExt},
        {kCheckExt, "F.T?T", 1, kBadExt},
        {kCheckExt | kExtWild, "F.T?T", 1, 0},
        {kExtWild, "F.TXT", 0, kBadExt},  // no extension allowed
        {kNameWild, "F", 0, kBadName},    // no base name allowed
        {kNoRoot, "C:F.TXT", 0, kBadRoot},
        {kNoRoot, "\\\\SRV\\SHARE\\F.TXT", 0, kBadRoot},
        {kNoDir, "\\DIR\\F.TXT", 0, kBadRoot},
        {kNoDir, "C:F.TXT", 0, 0},
        {kCheckRoot, "\\F.TXT", 0, kBadRoot},    // no root
        {kCheckRoot, "Q:\\F.TXT", 0, kBadRoot},  // a drive that is not ready
        {kCheckRoot, "C:\\F.TXT", 0, 0},
        {kCheckRoot, "\\\\SRV\\SHARE\\F.TXT", 0, kBadRoot},                 // no network drive here
        {kCheckDir | kCheckName, "\\\\SRV\\SHARE", 1, kBadDir | kBadName},  // all root
        {kCheckDir | kCheckName, "\\\\SRV\\SHARE\\D\\F", 1, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(check(r.mode, r.path, r.short_form), r.result) << r.path << " mode " << r.mode;
    EXPECT_EQ(block::heap_allocation_count(), 0);  // the object and its parts are gone
}

TEST_F(PathCheck, PathIsNormalisedInPlace) {
    fs_test::Name n("c:\\ my dir\\f i le.txt");
    const int16_t mode = 0;
    const int32_t short_form = 1;
    EXPECT_EQ(VALIDPATH(mode, n.buf, sizeof n.buf, short_form), 0);
    EXPECT_EQ(n.str(), "C:\\MYDIR\\FILE.TXT");
}

TEST_F(PathCheck, OverlongPaths) {
    const std::string ok = "\\" + std::string(255, 'A') + ".TXT";  // 260 characters
    EXPECT_EQ(check(0, ok, 0), 0);
    EXPECT_EQ(check(0, ok + "X", 0), kTooLong);
    // Blanks do not count: they are removed first.
    EXPECT_EQ(check(0, "   " + ok, 0), 0);
    std::string big(400, 'A');
    big[300] = '\0';
    EXPECT_EQ(VALIDPATH(int16_t{0}, big.data(), static_cast<int32_t>(big.size()), int32_t{0}), kTooLong);
}

TEST_F(PathCheck, Existence) {
    fs_test::write_file(root_ / "PROJ" / "DATEN.TXT", "x");
    const std::string proj = sys_upper(root_ / "PROJ") + "\\";
    const std::string before = sys_upper(std::filesystem::current_path());
    struct Row {
        int mode;
        std::string path;
        int16_t result;
    };
    const Row rows[] = {
        {kDirExists, proj + "DATEN.TXT", 0},
        {kDirExists, proj + "NIX\\DATEN.TXT", kNoDirectory},
        {kDirExists, "DATEN.TXT", kNoDirectory},  // no directory to look in
        {kDirExists | kFileExists, proj + "DATEN.TXT", 0},
        {kDirExists | kFileExists, proj + "daten.txt", 0},
        {kDirExists | kFileExists, proj + "FEHLT.TXT", kNoFile},
        {kDirExists | kFileExists, proj + "NIX\\FEHLT.TXT", kNoDirectory},
        {kFileExists, proj + "FEHLT.TXT", 0},  // only with the directory check
    };
    for (const Row& r : rows) {
        EXPECT_EQ(check(r.mode, r.path, 0), r.result) << r.path;
        EXPECT_EQ(sys_upper(std::filesystem::current_path()), before) << "current directory not restored";
    }
}

// Refused memory at every step of the check: a path the check could not
// finish is never acceptable, the guard catches nothing, and the current
// directory and the heap are left as they were.
TEST_F(PathCheck, APathThatCouldNotBeCheckedIsNeverAccepted) {
    fs_test::write_file(root_ / "PROJ" / "DATEN.TXT", "x");
    const std::string proj = sys_upper(root_ / "PROJ") + "\\";
    const std::string before = sys_upper(std::filesystem::current_path());
    const int all = kCheckExt | kCheckName | kCheckDir | kDirExists | kFileExists;
    struct Row {
        std::string path;
        int16_t result;  // with all its memory
    };
    const Row rows[] = {
        {proj + "FEHLT.TXT", kNoFile},
        {proj + "NIX\\DATEN.TXT", kNoDirectory},
        {proj + "DATEN.TXT", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const int32_t blocks = block::heap_allocation_count();
        std::string buf;
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                screen::registry_reset();
                buf = r.path + '\0';
            },
            [&] {
                return int64_t{
                    VALIDPATH(static_cast<int16_t>(all), buf.data(), static_cast<int32_t>(buf.size()), int32_t{0})};
            },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0) << "an exception reached the guard of " << velk::guard_last_routine();
                if (step.refused) {
                    // A path that is wrong is never accepted; one that is
                    // right may be, when the check got over the refusal.
                    if (r.result != 0) {
                        EXPECT_NE(result, 0) << "a path not checked was accepted";
                    }
                } else {
                    EXPECT_EQ(result, r.result);
                }
                EXPECT_EQ(sys_upper(std::filesystem::current_path()), before) << "current directory not restored";
                EXPECT_EQ(block::heap_allocation_count(), blocks);
            });
        EXPECT_GT(steps, 0);
    }
}

}  // namespace
