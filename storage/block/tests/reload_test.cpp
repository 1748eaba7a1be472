// Block memory outlives a program library: a library that keeps its data in
// a block set is loaded, unloaded and loaded again while _BLOCK.DLL stays.
#include <string>

#include "fixture.h"
#include "platform/loader.h"

namespace {

using block_test::BlockTest;

using ReloadTest = BlockTest;

using WriteFn = int16_t (*)(const char*, int32_t);
using ReadFn = int16_t (*)(char*, int32_t);

TEST_F(ReloadTest, BlockSetSurvivesUnloadAndReloadOfAProgram) {
    const std::string lib = std::string(VELK_BIN_DIR) + "/BLKPROG.DLL";
    int err = 0;
    plat::LibHandle h = plat::lib_load(lib, err);
    ASSERT_NE(h, nullptr) << plat::lib_last_error();
    auto write = reinterpret_cast<WriteFn>(plat::lib_routine(h, "BLKPROG_WRITE"));
    ASSERT_NE(write, nullptr);
    const int16_t set = write("survives the change", 19);
    ASSERT_GT(set, 0);
    ASSERT_TRUE(plat::lib_release(h));
    EXPECT_EQ(plat::lib_find_loaded(lib), nullptr);

    h = plat::lib_load(lib, err);
    ASSERT_NE(h, nullptr);
    auto read = reinterpret_cast<ReadFn>(plat::lib_routine(h, "BLKPROG_READ"));
    ASSERT_NE(read, nullptr);
    char buf[32] = {};
    EXPECT_EQ(read(buf, 19), 19);
    EXPECT_EQ(std::string(buf, 19), "survives the change");
    EXPECT_EQ(BLKINFO(4, 0), 1);
    plat::lib_release(h);
}

}  // namespace
