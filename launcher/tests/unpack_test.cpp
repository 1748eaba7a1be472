// Unpacking into a private folder, clean-up after a failed write, and the
// binding of the base libraries by name.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "launcher.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/termination.h"
#include "test_dir.h"
#include "unpack.h"

namespace fs = std::filesystem;

namespace {

const uint8_t kA[] = {1, 2, 3};
const uint8_t kB[4000] = {9};
// The sizes differ on purpose: 3 bytes, 4000 bytes (a 9 and then zeros) and 1 byte, the last
// borrowing the start of kA. The entry with a null name closes the table.
const prjconv::CarriedFile kTable[] = {
    {"_A.DLL", kA, sizeof kA}, {"_B.DLL", kB, sizeof kB}, {"_C.DLL", kA, 1}, {nullptr, nullptr, 0}};

class Unpack : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        temp_ = dir_.string() + "/";
        plat::msgbox_reset();
    }
    // Counts only the direct entries of dir_, so one unpacked folder is 1 however many files it
    // holds. The empty braces become a default-constructed directory_iterator, which is the end.
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
    std::string temp_;
};

TEST_F(Unpack, WritesEveryFileAndRemovesThemAgain) {
    prjconv::UnpackFolder a(temp_, kTable), b(temp_, kTable);
    ASSERT_TRUE(a.unpack());
    ASSERT_TRUE(b.unpack());  // a second launcher at the same time gets its own folder
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(entries(), 2u);
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_TRUE(e.path().filename().string().starts_with("_VK_CV75"));
    // path() ends in a separator. It is cut off so that the value names the folder itself and a
    // file name can be joined to it.
    const fs::path folder = a.path().substr(0, a.path().size() - 1);
    // Only its owner may enter or change it.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::file_size(folder / "_B.DLL"), sizeof kB);
    std::ifstream in(folder / "_A.DLL", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, std::string("\1\2\3", 3));
    a.remove();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Unpack, AFailedWriteLeavesNothingBehind) {
    // A full file system: the second file's write fails half way.
    int calls = 0;
    prjconv::UnpackFolder u(temp_, kTable);
    // This callback stands in for the real write: call 1 gives 1 < 2, true, and call 2 gives 2 <
    // 2, false. The count of 2 below therefore also proves that the third file is not tried after
    // the failure.
    const bool ok = u.unpack([&](int32_t, const uint8_t*, uint32_t) { return ++calls < 2; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(entries(), 0u);
    EXPECT_TRUE(u.path().empty());
}

// A termination signal while the libraries are written, or later while
// they are in use, deletes the folder; the process still ends by it.
TEST_F(Unpack, TerminationSignalsLeaveNothing) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool while_unpacking : {true, false}) {
            // EXPECT_EXIT runs the block in a child process, so the signal ends the child and the
            // parent can look at the folder afterwards. If the signal does not kill it, _Exit(0)
            // ends the child with the wrong status and, as it runs no destructors, the clean-up
            // cannot come from there.
            EXPECT_EXIT(
                {
                    std::signal(sig, SIG_DFL);  // whatever the test run ignores
                    prjconv::UnpackFolder u(temp_, kTable);
                    int calls = 0;
                    const bool ok = u.unpack([&](int32_t handle, const uint8_t* data, uint32_t size) {
                        // Raised before the second file's bytes are written, so the folder already
                        // exists with the first file in it. In the other round calls stays 0 and
                        // the signal comes only after unpack has succeeded.
                        if (while_unpacking && ++calls == 2) std::raise(sig);
                        return plat::file_write(handle, data, size) == static_cast<int64_t>(size);
                    });
                    if (ok && !while_unpacking) std::raise(sig);
                    std::_Exit(0);
                },
                ::testing::KilledBySignal(sig), "");
            EXPECT_EQ(entries(), 0u) << "signal " << sig << (while_unpacking ? " while unpacking" : " later");
        }
    }
}

// A new start removes the folders of this user's launchers that have ended,
// and nothing else.
TEST_F(Unpack, LeftoversOfEndedLaunchersAreRemovedAtTheNextStart) {
    // A launcher killed outright leaves its whole folder.
    EXPECT_EXIT(
        {
            prjconv::UnpackFolder u(temp_, kTable);
            if (u.unpack()) std::raise(SIGKILL);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    // SIGKILL cannot be caught, so no handler could clean up. This must be an ASSERT: with an
    // empty directory the next line would dereference an end iterator.
    ASSERT_EQ(entries(), 1u);
    const fs::path killed = fs::directory_iterator(dir_)->path();

    const plat::ProcessStamp me = plat::own_process_stamp();
    // Each copy differs from this running process in one field only, so a matching process number
    // alone must not keep a folder alive.
    plat::ProcessStamp reused = me, old_boot = me;
    ++reused.start;  // another process under this number
    old_boot.boot = "boot-before";
    struct Planted {
        const char* name;
        std::string record;  // empty: none
        bool removed;
    };
    // Only a readable record of a process that has ended allows removal. LIVE0001 carries this
    // test's own stamp and stays; a folder with no record or an unreadable one stays too, since
    // nothing shows that its owner is gone.
    const Planted planted[] = {
        {"_VK_CV75_REUSED01", plat::stamp_text(reused), true},
        {"_VK_CV75_OLDBOOT1", plat::stamp_text(old_boot), true},
        {"_VK_CV75_LIVE0001", plat::stamp_text(me), false},
        {"_VK_CV75_NORECORD", "", false},
        {"_VK_CV75_GARBLED1", "12 start", false},
    };
    for (const Planted& p : planted) {
        fs::create_directory(dir_ / p.name);
        std::ofstream(dir_ / p.name / "_A.DLL") << "x";
        if (!p.record.empty()) std::ofstream(dir_ / p.name / "PRJCONV.PID") << p.record << "\n";
    }
    // A link to a dead launcher's folder is not followed.
    const fs::path elsewhere = dir_.string() + "_elsewhere";
    fs::create_directories(elsewhere);
    // The record is one that would get a real folder removed, so the file survives only if the
    // link is not followed.
    std::ofstream(elsewhere / "PRJCONV.PID") << plat::stamp_text(reused) << "\n";
    fs::create_directory_symlink(elsewhere, dir_ / "_VK_CV75_LINK0001");
    prjconv::UnpackFolder live(temp_, kTable);
    ASSERT_TRUE(live.unpack());

    prjconv::UnpackFolder next(temp_, kTable);
    ASSERT_TRUE(next.unpack());
    EXPECT_FALSE(fs::exists(killed));
    for (const Planted& p : planted) EXPECT_EQ(fs::exists(dir_ / p.name), !p.removed) << p.name;
    EXPECT_TRUE(fs::exists(elsewhere / "PRJCONV.PID"));
    // Both objects belong to this running process, so the start of next must leave the folder of
    // live intact.
    for (const prjconv::UnpackFolder* u : {&live, &next})
        EXPECT_TRUE(fs::exists(fs::path(u->path().substr(0, u->path().size() - 1)) / "_A.DLL"));
    // This folder lies beside dir_, not inside it, so removing the fixture's directory does not
    // reach it.
    fs::remove_all(elsewhere);
}

TEST_F(Unpack, MissingTemporaryDirectoryFails) {
    prjconv::UnpackFolder u(temp_ + "nowhere/", kTable);
    EXPECT_FALSE(u.unpack());
}

// The base libraries as a table of names: library -> routines it has.
class Bind : public ::testing::Test {
  protected:
    void SetUp() override { plat::msgbox_reset(); }

    // Runs the binding against fake loader calls: libs decides what exists, while loaded and
    // looked_up record the order of the requests for the tests to check.
    bool bind() {
        prjconv::LoaderOps ops;
        ops.load = [this](const std::string& path, int& error) -> void* {
            const std::string file = path.substr(path.find_last_of('\\') + 1);
            loaded.push_back(file);
            // Asks with count first, because libs[file] would add a missing library as an empty
            // one and the load would then succeed.
            if (!libs.count(file)) {
                error = 126;
                return nullptr;
            }
            // The address of the set serves as the library handle, and routine casts it back. Map
            // elements do not move, so the handle stays valid while other libraries are added or
            // erased.
            return &libs[file];
        };
        ops.routine = [this](void* lib, const char* name) -> void* {
            auto* have = static_cast<std::set<std::string>*>(lib);
            looked_up.push_back(name);
            return have->count(name) ? reinterpret_cast<void*>(&dummy) : nullptr;
        };
        return prjconv::bind_base_libraries("\\T\\", ops, handles, routines);
    }

    std::map<std::string, std::set<std::string>> libs{
        {"_RUNTIME.DLL", {}},
        {"_BLOCK.DLL", {"_HEAP_INI", "_BLKINI", "HEAP_ALLO", "HEAP_FREE", "_BLKEND", "_HEAP_END"}},
        {"_GFXKIT.DLL", {"c_GFXKIT_INITIALIZE", "GFXKIT_INIFONT", "c_GFXKIT_END"}},
        {"_VELK.DLL", {"BIEG_CALLBACK", "CNF_SHR", "CNFZU", "_EXECPROC", "CNFAUF"}},
    };
    std::vector<std::string> loaded, looked_up;
    void* handles[prjconv::kBaseLibs] = {};
    prjconv::BaseRoutines routines;
    static void dummy() {}
};

TEST_F(Bind, AllRoutinesInOrder) {
    ASSERT_TRUE(bind());
    EXPECT_EQ(loaded, (std::vector<std::string>{"_RUNTIME.DLL", "_BLOCK.DLL", "_GFXKIT.DLL", "_VELK.DLL"}));
    // 0 from _RUNTIME, 6 from _BLOCK, 3 from _GFXKIT and 5 from _VELK make 14.
    EXPECT_EQ(looked_up.size(), 14u);
    EXPECT_TRUE(plat::recorded_boxes().empty());
    EXPECT_NE(routines.cnfauf, nullptr);
}

TEST_F(Bind, MissingRoutineNamesLibraryAndIndex) {
    libs["_VELK.DLL"].erase("CNFAUF");
    EXPECT_FALSE(bind());
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].caption, "Systemfehler - PRJCONV");
    // The number in brackets is the routine's place within its library, counted from 1: CNFAUF is
    // the fifth of _VELK, and _BLKINI below the second of _BLOCK.
    EXPECT_EQ(plat::recorded_boxes()[0].text, "Falsche DLL: _VELK.DLL (5)");
    EXPECT_EQ(looked_up.back(), "CNFAUF");  // nothing after it

    // Called by hand to drop the box recorded by the first half, before the second failure is set
    // up in the same test.
    SetUp();
    libs["_VELK.DLL"].insert("CNFAUF");
    libs["_BLOCK.DLL"].erase("_BLKINI");
    loaded.clear();
    EXPECT_FALSE(bind());
    EXPECT_EQ(plat::recorded_boxes().back().text, "Falsche DLL: _BLOCK.DLL (2)");
    EXPECT_EQ(loaded.size(), 2u);  // _GFXKIT and _VELK are not even loaded
}

TEST_F(Bind, LoadErrorTellsWhy) {
    libs.erase("_GFXKIT.DLL");
    EXPECT_FALSE(bind());
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    EXPECT_EQ(plat::recorded_boxes()[0].text, "Ladefehler: \"\\T\\_GFXKIT.DLL\" (-126)\nDLL nicht gefunden!");
    // Binding stops at the library that fails, so the handle of the one after it keeps its initial
    // null.
    EXPECT_EQ(handles[prjconv::kVelk], nullptr);
}

}  // namespace
