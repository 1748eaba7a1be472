// The block tables and the private heap belong to the library: unloading a
// copy of _BLOCK.DLL that used both leaves nothing behind that no one can
// reach, and the copy really goes (it defines no symbol that would pin it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/loader.h"
#include "test_dir.h"
#include "velk/abi.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using HeapIni = int32_t (*)();
using HeapAllo = int32_t (*)(const int16_t&, velk::addr32_t&);
using BlkInfo = int16_t (*)(const int16_t&, const int16_t&);

TEST(UnloadTest, TablesAndHeapGoWithTheLibrary) {
    plat_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // A copy is a library of its own; the one the test program links stays.
    const std::string copy = dir / "_BLOCK.DLL";
    std::filesystem::copy_file(std::string(VELK_BIN_DIR) + "/_BLOCK.DLL", copy);
    int err = 0;
    plat::LibHandle h = plat::lib_load(copy, err);
    ASSERT_NE(h, nullptr) << plat::lib_last_error();
    auto heap_ini = reinterpret_cast<HeapIni>(plat::lib_routine(h, "_HEAP_INI"));
    auto heap_allo = reinterpret_cast<HeapAllo>(plat::lib_routine(h, "HEAP_ALLO"));
    auto blkinfo = reinterpret_cast<BlkInfo>(plat::lib_routine(h, "BLKINFO"));
    ASSERT_TRUE(heap_ini != nullptr && heap_allo != nullptr && blkinfo != nullptr);

    const int16_t key = 4, none = 0, size = 1000;
    EXPECT_EQ(blkinfo(key, none), 0);  // the block tables exist now
    ASSERT_EQ(heap_ini(), 0);
    velk::addr32_t kept = 0;
    ASSERT_EQ(heap_allo(size, kept), 0);  // still allocated when the library goes
    ASSERT_NE(kept, 0u);

    ASSERT_TRUE(plat::lib_release(h));
    EXPECT_EQ(plat::lib_find_loaded(copy), nullptr);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
