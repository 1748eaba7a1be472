// Binding libraries by name and starting programs.
#include "filesys/dll.h"

#include <chrono>
#include <thread>

#include "filesys_fixture.h"
#include "platform/loader.h"

using namespace fs_test;

namespace {

// Follows library handles through loading, lookup by name, routine lookup and release, then checks
// from the files that child processes leave behind whether a program start waited. Loaded
// libraries belong to the whole process, not to one test. Tests using CV_POINT.DLL therefore first
// assert that it is not loaded, and the one that loads it must release it as often as it loaded
// it. SetUp points the start folder at the build's binaries, which is where names such as
// _BLOCK.DLL are looked for.
class FilesysDll : public FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR "/"); });
    }
};

TEST_F(FilesysDll, LoadFindAndRelease) {
    Name block("_BLOCK.DLL"), routine("HEAP_ALLO"), missing("NO_SUCH_ROUTINE");
    // A first argument of 1 gives 0 for the same name that loads with 0 on the next line, so the
    // refusal comes from the argument and not from the name.
    EXPECT_EQ(DLL_LOAD(1, block.buf, sizeof block.buf), 0u);
    const uint32_t lib = DLL_LOAD(0, block.buf, sizeof block.buf);
    ASSERT_NE(lib, 0u);
    // The address must equal that of the HEAP_ALLO this test calls itself. A second copy of the
    // library would have its own heap state and a different address.
    EXPECT_EQ(DLL_ROUTINE(0, lib, routine.buf, sizeof routine.buf), velk::to_addr(reinterpret_cast<void*>(&HEAP_ALLO)));
    EXPECT_EQ(DLL_ROUTINE(0, lib, missing.buf, sizeof missing.buf), 0u);
    EXPECT_EQ(DLL_ROUTINE(1, lib, routine.buf, sizeof routine.buf), 0u);
    EXPECT_EQ(DLL_NAME(0, block.buf, sizeof block.buf), lib);
    EXPECT_EQ(DLL_NAME(1, block.buf, sizeof block.buf), 0u);
    EXPECT_EQ(DLL_FREE(lib), 0);
    Name absent("NOSUCH.DLL");
    EXPECT_EQ(DLL_LOAD(0, absent.buf, sizeof absent.buf), 0u);
}

TEST_F(FilesysDll, NameOfALibraryNotLoadedLeavesItUnloaded) {
    Name conv("CV_POINT.DLL");
    ASSERT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
    EXPECT_EQ(DLL_NAME(0, conv.buf, sizeof conv.buf), 0u);
    EXPECT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
}

TEST_F(FilesysDll, LoadedRoutineFindsOnlyInLibrariesAlreadyLoaded) {
    EXPECT_EQ(filesys::loaded_routine("_BLOCK.DLL", "HEAP_ALLO"), velk::to_addr(reinterpret_cast<void*>(&HEAP_ALLO)));
    // A missing routine in a loaded library and a library that is not loaded both give 0, so the
    // caller cannot tell them apart by the result.
    EXPECT_EQ(filesys::loaded_routine("_BLOCK.DLL", "NO_SUCH_ROUTINE"), 0u);
    ASSERT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
    EXPECT_EQ(filesys::loaded_routine("CV_POINT.DLL", "VERS_CV_POINT"), 0u);
    EXPECT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
}

TEST_F(FilesysDll, ReleasedOrUnknownHandlesAreRefused) {
    Name conv("CV_POINT.DLL"), routine("VERS_CV_POINT");
    ASSERT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
    // Loaded twice, released twice: the handle lives until the last release.
    const uint32_t lib = DLL_LOAD(0, conv.buf, sizeof conv.buf);
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(DLL_LOAD(0, conv.buf, sizeof conv.buf), lib);
    EXPECT_EQ(DLL_FREE(lib), 0);
    // One of two references is gone, yet the routine still resolves. Only the second release
    // unloads the library and makes the handle invalid.
    EXPECT_NE(DLL_ROUTINE(0, lib, routine.buf, sizeof routine.buf), 0u);
    EXPECT_EQ(DLL_FREE(lib), 0);
    ASSERT_EQ(plat::lib_find_loaded("CV_POINT.DLL"), nullptr);
    EXPECT_EQ(DLL_ROUTINE(0, lib, routine.buf, sizeof routine.buf), 0u);
    EXPECT_EQ(DLL_FREE(lib), -1);
    // A handle found by name is good while its library stays loaded.
    Name block("_BLOCK.DLL"), heap("HEAP_ALLO");
    const uint32_t found = DLL_NAME(0, block.buf, sizeof block.buf);
    ASSERT_NE(found, 0u);
    EXPECT_NE(DLL_ROUTINE(0, found, heap.buf, sizeof heap.buf), 0u);
    EXPECT_EQ(DLL_FREE(found), -1);  // the finder holds no reference to give back
    // Handles the loader never gave out.
    for (uint32_t bogus : {1u, 0x1000u, velk::to_addr(&conv)}) {
        SCOPED_TRACE(bogus);
        EXPECT_EQ(DLL_ROUTINE(0, bogus, routine.buf, sizeof routine.buf), 0u);
        EXPECT_EQ(DLL_FREE(bogus), -1);
    }
}

TEST_F(FilesysDll, LoadexeWaitsOnlyWhenAskedTo) {
    const std::string marker = (root_ / "DONE").string();
    Name waited("/bin/sh -c \"sleep 0.3; echo x > " + marker + "\"");
    EXPECT_EQ(_LOADEXE(0, waited.buf, sizeof waited.buf), 0);
    // The child writes the marker only after 0.3 seconds, so finding it right after the call shows
    // that the call waited.
    EXPECT_TRUE(stdfs::exists(marker));

    const std::string later = (root_ / "LATER").string();
    // Long enough that a loaded machine returns from the start before it.
    Name detached("/bin/sh -c \"sleep 3; echo x > " + later + "\"");
    EXPECT_EQ(_LOADEXE(1, detached.buf, sizeof detached.buf), 0);
    EXPECT_FALSE(stdfs::exists(later));
    // Polls for up to 400 times 50 ms, 20 seconds, against the child's 3 seconds. It also keeps
    // the test folder in place until the child has written.
    for (int i = 0; i < 400 && !stdfs::exists(later); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(stdfs::exists(later));

    // The command line is split into arguments, never given to a shell.
    Name no_shell("echo x > " + marker + "2; true");
    // The result is not checked, because the missing file alone decides: a shell would have obeyed
    // the redirection and created DONE2.
    _LOADEXE(0, no_shell.buf, sizeof no_shell.buf);
    EXPECT_FALSE(stdfs::exists(marker + "2"));
    Name missing("/no/such/program"), unknown("no_such_program_of_ours");
    EXPECT_EQ(_LOADEXE(0, unknown.buf, sizeof unknown.buf), -2);
    EXPECT_LT(_LOADEXE(0, missing.buf, sizeof missing.buf), 0);
}

}  // namespace
