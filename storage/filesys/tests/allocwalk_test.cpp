// Refused memory at every allocation of the file routines that take a name
// or keep a walk: the routine answers -8 (the system's code for memory that
// cannot be had; FFIND its own -3), never the answer of a missing file, a file that is not
// there or a walk at its end; no exception leaves it, no handle, search or
// heap block is left behind, and a walk goes on where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "alloc_walk.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "filesys/dirs.h"
#include "filesys/dll.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "filesys_fixture.h"
#include "platform/loader.h"
#include "platform/process.h"

namespace {

using fs_test::Name;
namespace stdfs = std::filesystem;
using plat_test::allocation_walk;
using plat_test::AllocStep;

constexpr int64_t kRefused = filesys::kRefused;

class FilesysAllocWalk : public fs_test::FolderTest {
  protected:
    void TearDown() override {
        plat::alloc_fail_disarm();
        FolderTest::TearDown();
    }
    // The next handle the platform gives: one left open moves it on.
    static int32_t next_handle() {
        plat::OpenSpec spec;
        spec.access = plat::Access::kRead;
        const int32_t h = plat::file_open("A.TXT", spec);
        plat::file_close(h);
        return h;
    }
    struct Row {
        const char* name;
        std::function<void()> setup;  // not counted
        std::function<int64_t()> run;
        std::function<bool(int64_t)> ok;    // the answer of a run that had its memory
        std::function<void(int64_t)> undo;  // gives back what such a run made
        int64_t refused = kRefused;         // the routine's answer to refused memory
    };
    void walk(const Row& row) {
        SCOPED_TRACE(row.name);
        row.setup();
        const int32_t handle = next_handle();
        const int32_t blocks = block::heap_allocation_count();
        const int64_t steps = allocation_walk(row.setup, row.run, [&](const AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << "an exception reached the guard of " << velk::guard_last_routine();
            const bool ok = row.ok(result);
            EXPECT_TRUE(ok || (step.refused && result == row.refused)) << "answered " << result;
            if (ok) row.undo(result);
            EXPECT_EQ(next_handle(), handle) << "a file left open; answered " << result;
            EXPECT_EQ(block::heap_allocation_count(), blocks) << "a heap block left; answered " << result;
        });
        EXPECT_GT(steps, 0);
    }
};

TEST_F(FilesysAllocWalk, RoutinesByName) {
    fs_test::write_file("A.TXT", "alpha\r\n");
    fs_test::write_file(root_ / "VELK" / "FOUND.CNF", "x");
    ASSERT_EQ(plat::env_set("FILESYS_WALK_PATH", (root_ / "OTHER").string() + ";" + (root_ / "VELK").string()), 0);
    const auto nothing = [](int64_t) {};
    const auto none = [] {};
    // The names are made before the walk: only the routines' own memory counts.
    Name full((root_ / "PROJ" / "A.TXT").string()), short_name("A.TXT"), found("FOUND.CNF"), var("FILESYS_WALK_PATH"),
        out, pattern("*.TXT");
    const Row rows[] = {
        {"C_OPEN", none, [&] { return int64_t{C_OPEN(full.buf, sizeof full.buf, int16_t{0})}; },
         [](int64_t r) { return r > 0; }, [](int64_t r) { C_CLOSE(static_cast<int16_t>(r)); }},
        {"FFIND", none,
         [&] {
             return int64_t{
                 FFIND(int16_t{1}, found.buf, sizeof found.buf, var.buf, sizeof var.buf, out.buf, sizeof out.buf)};
         },
         // Its own code for a list that cannot be had: -3.
         [](int64_t r) { return r > 0; }, nothing, filesys::kFfindRefused},
        {"FILEXI", none, [&] { return int64_t{FILEXI(short_name.buf, sizeof short_name.buf)}; },
         [](int64_t r) { return r == 1; }, nothing},
        {"GETFS", none, [&] { return int64_t{GETFS(full.buf, sizeof full.buf)}; }, [](int64_t r) { return r == 7; },
         nothing},
        {"ENTRY_AUF", none,
         [&] {
             int16_t ignored = 0;
             const uint32_t h = ENTRY_AUF(ignored, pattern.buf, sizeof pattern.buf);
             // A search that cannot be had is 0, the walk's own failure.
             return h == 0 ? kRefused : int64_t{h};
         },
         [](int64_t r) { return r > 0; }, [](int64_t r) { ENTRY_ZU(static_cast<uint32_t>(r)); }},
    };
    for (const Row& row : rows) walk(row);
}

// Folders, names, temporary files and libraries: a refusal is -8 (a
// library 0), never "not found", and leaves no current folder changed, no
// temporary file and no library loaded.
TEST_F(FilesysAllocWalk, FoldersNamesAndLibraries) {
    fs_test::write_file(root_ / "VELK" / "FOUND.CNF", "x");
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR "/"); });
    const auto nothing = [](int64_t) {};
    const auto none = [] {};
    const stdfs::path proj = root_ / "PROJ";
    const auto in_proj = [&] { EXPECT_EQ(stdfs::current_path(), proj) << "the current folder was changed"; };
    const auto nothing_loaded = [] { EXPECT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr) << "a library left"; };
    const auto no_temp = [&] {
        for (const auto& e : stdfs::directory_iterator(proj))
            EXPECT_NE(e.path().extension(), ".TMP") << "a temporary file left: " << e.path();
    };
    // A library that cannot be had is 0, the routines' own failure.
    const auto lib = [](uint32_t h) { return h == 0 ? kRefused : int64_t{h}; };
    Name found("FOUND.CNF"), notation("<VELK>FOUND.CNF"), other("..\\OTHER\\..\\OTHER\\..\\OTHER"),
        relative("..\\VELK\\.\\FOUND.CNF"), kind("WLK"), block("_BLOCK.DLL"), conv("CV_POINT.DLL"), out;
    const Row rows[] = {
        {"CPROJEKT", none,
         [&] { return int64_t{CPROJEKT(int16_t{1}, found.buf, sizeof found.buf, out.buf, sizeof out.buf)}; },
         [](int64_t r) { return r > 0; }, nothing},
        {"PROJPFAD", none,
         [&] { return int64_t{PROJPFAD(int16_t{1}, notation.buf, sizeof notation.buf, out.buf, sizeof out.buf)}; },
         [](int64_t r) { return r > 0; }, nothing},
        {"SETPATH", in_proj, [&] { return int64_t{SETPATH(other.buf, sizeof other.buf)}; },
         [](int64_t r) { return r == 0; }, [&](int64_t) { stdfs::current_path(proj); }},
        {"NORMFN", none, [&] { return int64_t{NORMFN(relative.buf, sizeof relative.buf, out.buf, sizeof out.buf)}; },
         [](int64_t r) { return r > 0; }, nothing},
        {"TMPAUF", no_temp, [&] { return int64_t{TMPAUF(int16_t{0}, kind.buf, sizeof kind.buf)}; },
         [](int64_t r) { return r > 0; }, [](int64_t r) { EXPECT_EQ(TMPZU(static_cast<int16_t>(r)), 0); }},
        {"DLL_NAME", none, [&] { return lib(DLL_NAME(int16_t{0}, block.buf, sizeof block.buf)); },
         [](int64_t r) { return r > 0; }, nothing},
        {"DLL_LOAD", nothing_loaded, [&] { return lib(DLL_LOAD(int16_t{0}, conv.buf, sizeof conv.buf)); },
         [](int64_t r) { return r > 0; }, [](int64_t r) { EXPECT_EQ(DLL_FREE(static_cast<uint32_t>(r)), 0); }},
    };
    for (const Row& row : rows) walk(row);
    in_proj();
    nothing_loaded();
    no_temp();
}

// A block set opened by notation whose name cannot be resolved for want of
// memory is refused, never opened empty as if its file were missing (its
// write-back would put the empty set over the file).
TEST_F(FilesysAllocWalk, BlockSetByNotationIsNeverOpenedEmpty) {
    const stdfs::path file = root_ / "VELK" / "DATA.BIN";
    const std::string bytes(4096, 'v');
    fs_test::write_file(file, bytes);
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    const std::string name = "<VELK>DATA.BIN";
    allocation_walk([] {}, [&] { return int64_t{BLKDAUF(int16_t{3}, name.data(), static_cast<int32_t>(name.size()))}; },
                    [&](const AllocStep& step, int64_t set) {
                        EXPECT_EQ(step.guarded, 0);
                        EXPECT_TRUE(set > 0 || step.refused) << "answered " << set;
                        // Written back and closed: a set that could not read its file
                        // refuses the write-back and is closed without it.
                        if (set > 0 && BLKDZU(int16_t{3}, static_cast<int16_t>(set)) != 0) {
                            EXPECT_EQ(BLKDZU(int16_t{2}, static_cast<int16_t>(set)), 0);
                        }
                        EXPECT_EQ(fs_test::read_file(file), bytes) << "the file after the set was written back";
                    });
    _BLKEND(int16_t{0});
}

// A refusal in the middle of a walk leaves it where it was: the next call
// finds the entry the refused one would have, and the walk ends only at its
// true end.
TEST_F(FilesysAllocWalk, DirectoryWalkGoesOnAfterARefusal) {
    fs_test::write_file("A.TXT", "a");
    fs_test::write_file("B.TXT", "b");
    uint32_t h = 0;
    const auto open = [&] {
        if (h != 0) ENTRY_ZU(h);
        Name n("*.TXT");
        int16_t ignored = 0;
        h = ENTRY_AUF(ignored, n.buf, sizeof n.buf);
        ASSERT_NE(h, 0u);
    };
    allocation_walk(
        open,
        [&] {
            FilesysDirEntry rec{};
            return int64_t{ENTRY_SUCH(h, rec)};
        },
        [&](const AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0);
            EXPECT_TRUE(result == 0 || (step.refused && result == kRefused)) << result;
            int found = result == 0 ? 1 : 0;
            FilesysDirEntry rec{};
            while (ENTRY_SUCH(h, rec) == 0) ++found;
            EXPECT_EQ(found, 2) << "entries the walk gave after answering " << result;
        });
    ENTRY_ZU(h);
}

TEST_F(FilesysAllocWalk, LineWrittenWholeOrNotAtAll) {
    int16_t h = 0;
    const auto open = [&] {
        if (h > 0) C_CLOSE(h);
        fs_test::write_file("L.TXT", "first\r\n");
        Name n("L.TXT");
        h = C_OPEN(n.buf, sizeof n.buf, int16_t{2});
        ASSERT_GT(h, 0);
        ASSERT_EQ(C_LSEEK(h, int32_t{0}, int16_t{2}), 7);
    };
    allocation_walk(
        open,
        [&] {
            const char line[] = "a second line of text";
            return int64_t{C_LWRITE(h, line, int16_t{sizeof line - 1})};
        },
        [&](const AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0);
            EXPECT_TRUE(result == 0 || (step.refused && result == kRefused)) << result;
            C_CLOSE(h);
            h = 0;
            EXPECT_EQ(fs_test::read_file("L.TXT"), result == 0 ? "first\r\na second line of text\r\n" : "first\r\n");
        });
}

}  // namespace
