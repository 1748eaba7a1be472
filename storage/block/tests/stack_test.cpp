// Block stacks and re-entrant common areas.
#include "block/stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "platform/memory.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace {

constexpr int16_t kZero = 0;

// The stack object's record: set number at byte 20, top at byte 22.
int16_t set_of(int16_t h) {
    velk::addr32_t a = 0;
    return POZ_ZEIG(h, a) == 0 ? velk::get_i16(velk::from_addr<uint8_t>(a) + 20) : -9999;
}
int32_t top_of(int16_t h) {
    velk::addr32_t a = 0;
    return POZ_ZEIG(h, a) == 0 ? velk::get_i32(velk::from_addr<uint8_t>(a) + 22) : -9999;
}
int16_t open_sets() { return BLKINFO(int16_t{4}, kZero); }

class Stack : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        EXPECT_EQ(_HEAP_INI(), 0);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(kZero), 0);
        screen::registry_reset();
        testing::internal::CaptureStderr();
    }
    // The heap, the block system and the object table are the process's:
    // the next test of the program starts them afresh.
    void TearDown() override {
        protocol_ = testing::internal::GetCapturedStderr();
        screen::registry_reset();
        block::blocks_reset();
        block::heap_reset();
    }
    std::string protocol() {
        protocol_ += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return protocol_;
    }
    std::string protocol_;
};

TEST_F(Stack, PushAndPop) {
    const int16_t h = BLS_INI(kZero, "", 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(set_of(h), 0);
    std::vector<uint8_t> bytes(30);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    EXPECT_EQ(BLS_PUSH(h, velk::to_addr(bytes.data()), int16_t{10}), 10);
    EXPECT_GT(set_of(h), 0);
    EXPECT_EQ(open_sets(), 1);
    EXPECT_EQ(BLS_PUSH(h, velk::to_addr(bytes.data() + 10), int16_t{20}), 20);
    EXPECT_EQ(top_of(h), 30);

    std::vector<uint8_t> out(20, 0);
    EXPECT_EQ(BLS_POP(h, velk::to_addr(out.data()), int16_t{20}), 20);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));
    EXPECT_EQ(top_of(h), 10);

    EXPECT_EQ(BLS_POP(h, velk::to_addr(out.data()), int16_t{40}), 0);  // more than there is
    EXPECT_EQ(top_of(h), 10);
    EXPECT_EQ(BLS_POP(h, velk::addr32_t{0}, int16_t{4}), 0);  // dropped
    EXPECT_EQ(top_of(h), 6);

    const std::string prot = protocol();
    EXPECT_NE(prot.find("BLS_FUNC-101"), std::string::npos);
    EXPECT_NE(prot.find("BLS_FUNC-102"), std::string::npos);

    // Other messages change nothing; deleting the stack closes its set.
    int32_t x = 0;
    for (int16_t m = 103; m <= 109; ++m) EXPECT_EQ(POZ_CALL(m, h, &x, &x), 0);
    EXPECT_EQ(top_of(h), 6);
    EXPECT_EQ(POZ_LOE(h), 0);
    EXPECT_EQ(open_sets(), 0);
}

TEST_F(Stack, TopMovesOnlyWithTheBytes) {
    const int16_t h = BLS_INI(kZero, "", 0);
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(BLS_PUSH(h, velk::to_addr(data), int16_t{8}), 8);
    // The set disappears behind the stack's back: writes and reads fail.
    const int16_t set = set_of(h);
    ASSERT_EQ(BLKDZU(int16_t{2}, set), 0);
    EXPECT_LT(BLS_PUSH(h, velk::to_addr(data), int16_t{8}), 0);
    EXPECT_EQ(top_of(h), 8);
    EXPECT_LT(BLS_POP(h, velk::to_addr(data), int16_t{4}), 0);
    EXPECT_EQ(top_of(h), 8);
}

TEST_F(Stack, FailedOpenIsKept) {
    // Every set number in use: the first push cannot open a set.
    for (int i = 0; i < 2100 && BLKDAUF(kZero, "", 0) > 0; ++i) {}
    const int16_t h = BLS_INI(kZero, "", 0);
    uint8_t data[4] = {};
    const int16_t rc = BLS_PUSH(h, velk::to_addr(data), int16_t{4});
    ASSERT_LT(rc, 0);
    EXPECT_EQ(set_of(h), rc);
    EXPECT_EQ(top_of(h), 0);
    EXPECT_EQ(BLS_PUSH(h, velk::to_addr(data), int16_t{4}), rc);
    EXPECT_EQ(BLS_POP(h, velk::to_addr(data), int16_t{4}), -1);
}

TEST_F(Stack, NamedStacksAreShared) {
    const char name[10] = {'M', 'E', 'N', 'U', 0, ' ', ' ', ' ', ' ', ' '};
    const int16_t a = BLS_INI(kZero, name, 10);
    ASSERT_GT(a, 0);
    EXPECT_EQ(BLS_INI(kZero, name, 10), a);
    EXPECT_EQ(POZ_HAND(kZero, "MENU", 5, kZero), a);
    const int16_t u1 = BLS_INI(kZero, "", 0), u2 = BLS_INI(kZero, "\0abc", 4);
    EXPECT_NE(u1, u2);
    // A ten-character name still ends inside the field.
    const int16_t ten = BLS_INI(kZero, "ABCDEFGHIJ", 10);
    ASSERT_GT(ten, 0);
    EXPECT_EQ(POZ_HAND(kZero, "ABCDEFGHI", 10, kZero), ten);
}

struct Common {
    char area[100];
    int16_t behind;
};

TEST_F(Stack, CommonAreaSurvivesNestedCalls) {
    Common c{};
    std::memset(c.area, 'A', sizeof c.area);
    EXPECT_EQ(BLS_COMMON(block::kBlsEnter, c.area, &c.behind), 0);  // outermost: nothing saved
    const int16_t key = static_cast<int16_t>(velk::to_addr(c.area) >> 16);
    const int16_t h = POZ_HAND(int16_t{3}, "BLS_COM", 8, key);
    ASSERT_GT(h, 0);
    EXPECT_EQ(top_of(h), 0);

    std::memset(c.area, 'B', sizeof c.area);
    EXPECT_GT(BLS_COMMON(block::kBlsEnter, c.area, &c.behind), 0);  // saves the outer call's 'B's
    EXPECT_EQ(top_of(h), 106);
    std::memset(c.area, 'C', sizeof c.area);

    EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), 100);
    EXPECT_EQ(std::string(c.area, 100), std::string(100, 'B'));
    EXPECT_EQ(top_of(h), 0);
    EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), 0);
    EXPECT_EQ(std::string(c.area, 100), std::string(100, 'B'));

    // The user word is now -1: the next enter saves nothing.
    int16_t user = 0, zero = 0;
    POZ_CALL(int16_t{112}, h, &zero, &user);
    EXPECT_EQ(user, -1);
    EXPECT_EQ(BLS_COMMON(block::kBlsEnter, c.area, &c.behind), 0);
    EXPECT_EQ(top_of(h), 0);

    // The same through an address variable and an explicit length.
    velk::addr32_t start = velk::to_addr(c.area);
    int16_t len = 100;
    const int16_t by_var = block::kBlsEnter | block::kBlsAreaIsVariable | block::kBlsEndIsLength;
    EXPECT_GT(BLS_COMMON(by_var, &start, &len), 0);
    EXPECT_EQ(top_of(h), 106);
}

TEST_F(Stack, ForeignMarkIsAStackError) {
    Common c{};
    BLS_COMMON(block::kBlsEnter, c.area, &c.behind);
    const int16_t key = static_cast<int16_t>(velk::to_addr(c.area) >> 16);
    const int16_t h = POZ_HAND(int16_t{3}, "BLS_COM", 8, key);
    ASSERT_GT(h, 0);
    uint8_t junk[6] = {'J', 'U', 'N', 'K', 10, 0};
    ASSERT_EQ(BLS_PUSH(h, velk::to_addr(junk), int16_t{6}), 6);
    std::memset(c.area, 'Z', sizeof c.area);
    EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), -1);
    EXPECT_NE(protocol().find("*** BLS_COMMON:Stackfehler"), std::string::npos);
    EXPECT_EQ(top_of(h), 6);  // left as it was
    EXPECT_EQ(std::string(c.area, 100), std::string(100, 'Z'));

    // A saved length larger than the area would overrun it: refused too.
    uint8_t big[6] = {'B', 'L', 'S', 'C', 0, 1};  // 256 bytes
    ASSERT_EQ(BLS_PUSH(h, velk::to_addr(big), int16_t{6}), 6);
    EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), -1);
    EXPECT_EQ(top_of(h), 12);
}

// A nested call whose save is refused (at every allocation of its enter in
// turn) is told so, and the stack keeps the outer call's save: leaving
// brings back the bytes of the call that is resumed, never another's.
TEST_F(Stack, RefusedSaveLeavesTheStackAsItWas) {
    struct Big {
        // Two saves fill eight blocks, where the set's table is full: the
        // third call's save needs a ninth, its 6-byte mark would still fit.
        char area[30000];
        int16_t behind;
    };
    static Big c{};
    const std::string b(sizeof c.area, 'B'), cs(sizeof c.area, 'C');
    bool fired = true;
    for (int64_t k = 1; fired && k < 200; ++k) {
        screen::registry_reset();
        block::blocks_reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(kZero), 0);
        std::memset(c.area, 'A', sizeof c.area);
        ASSERT_EQ(BLS_COMMON(block::kBlsEnter, c.area, &c.behind), 0);
        std::memset(c.area, 'B', sizeof c.area);
        ASSERT_GT(BLS_COMMON(block::kBlsEnter, c.area, &c.behind), 0);
        const int16_t key = static_cast<int16_t>(velk::to_addr(c.area) >> 16);
        const int16_t h = POZ_HAND(int16_t{3}, "BLS_COM", 8, key);
        ASSERT_EQ(top_of(h), 30006);
        std::memset(c.area, 'C', sizeof c.area);

        plat::alloc_fail_arm(k);
        const int16_t rc = BLS_COMMON(block::kBlsEnter, c.area, &c.behind);
        fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        if (rc < 0) {
            // Told: the call does not run; the one that wrote the 'C's ends.
            EXPECT_EQ(top_of(h), 30006) << k;
            EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), 30000) << k;
            EXPECT_EQ(std::string(c.area, sizeof c.area), b) << k;
        } else {
            EXPECT_EQ(top_of(h), 60012) << k;
            std::memset(c.area, 'D', sizeof c.area);
            EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), 30000) << k;
            EXPECT_EQ(std::string(c.area, sizeof c.area), cs) << k;
            EXPECT_EQ(BLS_COMMON(block::kBlsLeave, c.area, &c.behind), 30000) << k;
            EXPECT_EQ(std::string(c.area, sizeof c.area), b) << k;
        }
        EXPECT_EQ(top_of(h), 0) << k;
    }
    EXPECT_FALSE(fired);
}

}  // namespace
