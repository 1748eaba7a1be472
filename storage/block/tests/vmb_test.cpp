// Virtual memory blocks: handles and best fit, size limits, the 50-block
// limit, fix counts, release marks, giving back and the end.
#include "block/blocks.h"
#include "block/vmb.h"
#include "fixture.h"

namespace {

using block_test::BlockTest;
using block_test::protocol_has;

using VmbTest = BlockTest;

int16_t res(int16_t bytes) { return VMB_RES(bytes); }

TEST_F(VmbTest, HandlesNameBlockUnitsAndFirstUnit) {
    EXPECT_EQ(res(300), 272);   // block 1, 2 units from unit 0
    EXPECT_EQ(res(256), 258);   // block 1, unit 2
    EXPECT_EQ(res(4096), 752);  // no room: block 2, 16 units
    velk::addr32_t a = 0, b = 0;
    ASSERT_EQ(VMB_FIX(258, a), 0);
    ASSERT_EQ(VMB_FIX(272, b), 0);
    EXPECT_EQ(a - b, 512u);
    const uint8_t changed = 0;
    EXPECT_EQ(VMB_FLY_WC(258, changed), 0);
    EXPECT_EQ(VMB_FLY_WC(272, changed), 0);
}

TEST_F(VmbTest, SmallestFreeRunThatFitsWins) {
    // Block 1: units 0-4 free, 5-9 taken, 10-12 free, 13-15 taken.
    const int16_t h1 = res(5 * 256), h2 = res(5 * 256), h3 = res(3 * 256), h4 = res(3 * 256);
    ASSERT_EQ(h1, 256 + 4 * 16 + 0);
    ASSERT_EQ(h2, 256 + 4 * 16 + 5);
    ASSERT_EQ(h3, 256 + 2 * 16 + 10);
    ASSERT_EQ(h4, 256 + 2 * 16 + 13);
    ASSERT_EQ(VMB_DEL(h1), 0);
    ASSERT_EQ(VMB_DEL(h3), 0);
    EXPECT_EQ(res(2 * 256), 256 + 16 + 10);
    EXPECT_EQ(res(2 * 256), 256 + 16 + 0);  // the 1-unit rest at 12 is too small
}

TEST_F(VmbTest, SizeLimitsAndTheFirstCallOpensTheSet) {
    EXPECT_EQ(BLKINFO(4, 0), 0);
    EXPECT_EQ(res(0), -1);
    EXPECT_EQ(BLKINFO(4, 0), 1);  // the VMB set is open all the same
    EXPECT_EQ(res(4097), -1);
    char name[4];
    EXPECT_EQ(BLK_FILE_NAME(1, name, 4), 3);
    EXPECT_EQ(std::string(name, 3), "VMB");
    EXPECT_EQ(BLKINFO(101, 1), 0);
}

TEST_F(VmbTest, FiftyBlocksAtMost) {
    for (int i = 1; i <= 50; ++i) ASSERT_EQ(res(4096), i * 256 + 15 * 16);
    EXPECT_EQ(res(1), -2);
    EXPECT_TRUE(protocol_has("*** VMB_RES:zuviele Blöcke 50"));
}

TEST_F(VmbTest, BadHandlesChangeNothing) {
    const int16_t h = res(100);
    ASSERT_EQ(h, 256);
    for (int16_t bad : {int16_t{0}, int16_t{255}, int16_t{2 * 256}, int16_t{-5}}) {
        SCOPED_TRACE(bad);
        velk::addr32_t a = 0;
        EXPECT_EQ(VMB_FIX(bad, a), -8);
        EXPECT_EQ(VMB_FLY_WC(bad, 1), -8);
        EXPECT_EQ(VMB_DEL(bad), -8);
    }
    EXPECT_EQ(VMB_DEL(256 + 1), -8);  // unit 1 is not reserved
    EXPECT_EQ(VMB_DEL(h), 0);
    EXPECT_EQ(VMB_DEL(h), -8);
    // Nothing was fixed, so the end reports no fix errors.
    VMB_END(0);
    EXPECT_TRUE(protocol_has("VMB-System max 1 Blöcke"));
    EXPECT_FALSE(protocol_has("*** VMB-Fix-Fehler"));
}

TEST_F(VmbTest, ReleaseMarksTheBlockOnlyWhenChanged) {
    const int16_t h = res(100);
    velk::addr32_t a = 0;
    ASSERT_EQ(BLKFLAG(1, 1, -7), 0);
    ASSERT_EQ(BLKFLAG(1, 1, -6), 0);
    ASSERT_EQ(VMB_FIX(h, a), 0);
    EXPECT_EQ(VMB_FLY_WC(h, 0), 0);
    EXPECT_EQ(BLKFLAG(1, 1, 16) & 0xC0, 0);
    ASSERT_EQ(VMB_FIX(h, a), 0);
    EXPECT_EQ(VMB_FLY_WC(h, 1), 0);
    EXPECT_EQ(BLKFLAG(1, 1, 16) & 0xC0, 0xC0);
}

TEST_F(VmbTest, EndCountsBlocksStillFixed) {
    const int16_t h1 = res(100), h2 = res(4096);
    velk::addr32_t a = 0;
    ASSERT_EQ(VMB_FIX(h1, a), 0);
    ASSERT_EQ(VMB_FIX(h2, a), 0);
    ASSERT_EQ(VMB_FLY_WC(h2, 0), 0);
    VMB_DUMP(0);
    EXPECT_TRUE(protocol_has("--------------------- VMB-Dump ------------------"));
    // Unit map in groups of four, then the fix count.
    EXPECT_TRUE(protocol_has("   1 0000 0000 0000 0001    1"));
    EXPECT_TRUE(protocol_has("   2 1111 1111 1111 1111    0"));
    VMB_END(0);
    EXPECT_TRUE(protocol_has("VMB-System max 2 Blöcke"));
    EXPECT_TRUE(protocol_has("*** VMB-Fix-Fehler 1"));
    EXPECT_EQ(BLKINFO(4, 0), 0);
    // A fresh start opens the set again.
    EXPECT_EQ(res(100), 256);
}

TEST_F(VmbTest, EndWithOtherModeKeepsTheBlocksBehindNewOnes) {
    ASSERT_EQ(res(4096), 256 + 240);
    velk::addr32_t old_block = 0;
    ASSERT_EQ(VMB_FIX(256 + 240, old_block), 0);
    VMB_END(1);
    ASSERT_EQ(res(100), 256);  // a fresh table: block 1 is a new block in front
    EXPECT_EQ(BLKINFO(101, 1), 2);
    velk::addr32_t second = 0;
    ASSERT_EQ(BLKADR(1, 2, 0, second), 4096);
    EXPECT_EQ(second, old_block);
}

}  // namespace
