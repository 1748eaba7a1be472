// The private heap: lifecycle, the 16-bit size rules and their boxes, free
// and resize leaving the caller's variable as the rules say, validation,
// and the raster memory budget.
#include <cstring>

#include "alloc_walk.h"
#include "fixture.h"
#include "platform/memory.h"

namespace {

using block_test::BlockTest;
using block_test::box_texts;

using HeapTest = BlockTest;

TEST_F(HeapTest, SecondInitKeepsTheHeapAndEndNeedsOne) {
    velk::addr32_t a = 0;
    const int16_t size = 100;
    ASSERT_EQ(HEAP_ALLO(size, a), 0);
    EXPECT_EQ(_HEAP_INI(), -1);
    EXPECT_EQ(HEAP_FREE(a), 0);  // the first heap is still the one in use
    EXPECT_EQ(_HEAP_END(), 0);
    EXPECT_EQ(_HEAP_END(), -1);
    EXPECT_EQ(HEAP_ALLO(size, a), -1);
    EXPECT_EQ(a, 0u);
}

TEST_F(HeapTest, SizesAndTheirBoxes) {
    struct Case {
        const char* what;
        int which;  // 0 ALLO, 1 ALLO4, 2 ALMAX
        int32_t size;
        int32_t result;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"ALLO 0", 0, 0, 0, {"HEAP_ALLO: 0 Bytes wurden angefordert"}},
        {"ALLO4 0", 1, 0, 0, {"HEAP_ALLO4: 0 Bytes wurden angefordert"}},
        {"ALMAX 0 shows two boxes",
         2,
         0,
         0,
         {"HEAP_ALMAX: 0 Bytes wurden angefordert", "HEAP_ALLO4: 0 Bytes wurden angefordert"}},
        {"ALMAX 40000 as 16 bits", 2, static_cast<int16_t>(40000), -1, {"HEAP_ALMAX: Bereich groesser 32767"}},
        {"ALMAX 1000", 2, 1000, 1000, {}},
        {"ALLO negative is impossible", 0, -5, -1, {}},
        {"ALLO4 beyond the address space", 1, 0x7FFFFFFF, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::clear_recorded_boxes();
        velk::addr32_t a = 0xDEAD;
        const int16_t s16 = static_cast<int16_t>(c.size);
        const int32_t rc = c.which == 0 ? HEAP_ALLO(s16, a) : c.which == 1 ? HEAP_ALLO4(c.size, a) : HEAP_ALMAX(s16, a);
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(box_texts(), c.boxes);
        if (rc >= 0) {
            EXPECT_NE(a, 0u);
            EXPECT_EQ(HEAP_FREE(a), 0);
        } else if (!(c.which == 2 && c.size < 0)) {
            EXPECT_EQ(a, 0u);
        }
    }
}

TEST_F(HeapTest, FreeLeavesTheVariableAndRefusesWhatItDidNotHandOut) {
    velk::addr32_t a = 0;
    ASSERT_EQ(HEAP_ALLO4(64, a), 0);
    const velk::addr32_t kept = a;
    EXPECT_EQ(HEAP_FREE(a), 0);
    EXPECT_EQ(a, kept);
    EXPECT_EQ(HEAP_FREE(a), -1);  // a second free is refused, not a corruption
    const velk::addr32_t zero = 0;
    EXPECT_EQ(HEAP_FREE(zero), -1);
    int local = 0;
    EXPECT_EQ(HEAP_FREE(velk::to_addr(&local)), -1);
    EXPECT_TRUE(plat::recorded_boxes().empty());
}

TEST_F(HeapTest, ReallocKeepsContentsAndAFailureTouchesNothing) {
    velk::addr32_t a = 0;
    ASSERT_EQ(HEAP_ALLO4(16, a), 0);
    std::memcpy(velk::from_addr(a), "0123456789abcdef", 16);
    ASSERT_EQ(HEAP_REALLO4(100000, a), 0);
    EXPECT_EQ(std::memcmp(velk::from_addr(a), "0123456789abcdef", 16), 0);
    const velk::addr32_t before = a;
    EXPECT_EQ(HEAP_REALLO4(0x7FFFFFFF, a), -1);
    EXPECT_EQ(a, before);
    EXPECT_EQ(std::memcmp(velk::from_addr(a), "0123456789abcdef", 16), 0);
    EXPECT_EQ(HEAP_FREE(a), 0);
}

TEST_F(HeapTest, CheckFindsAnOverwrittenGuard) {
    velk::addr32_t a = 0;
    ASSERT_EQ(HEAP_ALLO4(10, a), 0);
    HEAP_CHECK();
    EXPECT_TRUE(plat::recorded_boxes().empty());
    // One byte past the end, as a caller that overruns its buffer would write.
    velk::from_addr<char>(a)[10] = 'X';
    HEAP_CHECK();
    EXPECT_EQ(box_texts(), std::vector<std::string>{"HEAP_CHECK: Heap inkonsistent"});
    velk::from_addr<char>(a)[10] = 'H';  // the guard restored before clean-up
}

TEST_F(HeapTest, RasterBudgetIsTheSmallerShare) {
    constexpr uint64_t MB = 1024 * 1024;
    struct Case {
        uint64_t phys, page, virt;
        int32_t budget;
    };
    const Case cases[] = {
        {100 * MB, 40 * MB, 1000 * MB, static_cast<int32_t>(70 * MB)},
        {1000 * MB, 400 * MB, 200 * MB, static_cast<int32_t>(100 * MB)},
        {64000 * MB, 64000 * MB, 4096 * MB, 2147483647},  // clamped below 2^31
    };
    for (const Case& c : cases) {
        plat::MemoryStatus st;
        st.avail_physical = c.phys;
        st.avail_page_file = c.page;
        st.avail_virtual = c.virt;
        plat::set_memory_status_override(&st);
        EXPECT_EQ(RASTERMEM(), c.budget);
    }
    plat::set_memory_status_override(nullptr);
    EXPECT_GT(RASTERMEM(), 0);
}

// Every allocation of a request refused in turn: the heap's own table and
// the text of the box for 0 bytes live on the C++ heap. A refusal ends the
// call with -1, address 0 and no new block, or, where it fell on the box's
// text, with the block and no box; never with an exception.
TEST_F(HeapTest, EachRefusedAllocationOfARequestEndsItWholeOrNotAtAll) {
    for (const int16_t size : {int16_t{0}, int16_t{64}}) {
        SCOPED_TRACE(size);
        velk::addr32_t a = 0;
        int32_t before = 0;
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                a = 0xDEADBEEF;
                before = block::heap_allocation_count();
            },
            [&] { return HEAP_ALLO(size, a); },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_EQ(step.guarded, 0);
                if (result == 0) {
                    EXPECT_NE(a, 0u);
                    EXPECT_EQ(block::heap_allocation_count(), before + 1);
                    HEAP_FREE(a);
                } else {
                    EXPECT_TRUE(step.refused);
                    EXPECT_EQ(result, -1);
                    EXPECT_EQ(a, 0u);
                    EXPECT_EQ(block::heap_allocation_count(), before);
                }
            });
        EXPECT_GE(steps, 1);
    }
}

}  // namespace
