// What a marked-point field holds lives on the private heap with its
// record: a field its caller never deleted (a mask run that met a refusal
// and a caller that gave up, or the program's end) goes whole with the
// heap and the registry.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "platform/memory.h"
#include "velk/guard.h"
#include "block/heap.h"
#include "../../../core/dialogs/tests/mask_fixture.h"
#include "ptmgr/pointfield.h"
#include "screen/registry.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer allocator's own count (its header is not installed here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ptmgr_test {
namespace {

// Bytes the process's C heap holds (the private heap's blocks among them).
size_t c_heap_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The registry and the heap given up as a whole, as the fixtures and the
// program's end do: no object is told.
void drop_registry_and_heap() {
    screen::registry_reset();
    block::heap_reset();
    ASSERT_EQ(_HEAP_INI(), 0);
}

// The screen and the heap only: nothing else of the test lives on the heap
// given up.
class MarkedPointMemory : public mask_test::MaskTest {};

TEST_F(MarkedPointMemory, AFieldLeftUndeletedGoesWithTheHeapAtEveryRefusal) {
    double e = 1000.0, n = 2000.0, h = 0;
    int16_t code = 0;
    int32_t index = 0;
    const auto make = [&] {
        return int64_t{MAF_VPKT(int16_t{0}, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&h),
                                velk::to_addr(&code), velk::to_addr(&index), int16_t{0}, int16_t{1})};
    };
    // Each step twice, counted the second time: what the libraries keep for
    // the process on that way (a text read for a message) is made by then.
    int made = 0;
    for (int64_t k = 1; k < 1000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        size_t before = 0;
        bool refused = false;
        int64_t f = 0;
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_FATAL_FAILURE(drop_registry_and_heap());
            before = c_heap_bytes();
            velk::guard_reset();
            plat::alloc_fail_arm(k);
            f = make();
            refused = plat::alloc_fail_fired();
            plat::alloc_fail_disarm();
            EXPECT_EQ(velk::guard_reports(), 0);
            ASSERT_NO_FATAL_FAILURE(drop_registry_and_heap());
        }
        made += f > 0;
        EXPECT_EQ(c_heap_bytes(), before) << "field " << f;
        if (!refused) break;
    }
    EXPECT_GT(made, 0) << "no step made the field";
}

}  // namespace
}  // namespace ptmgr_test
