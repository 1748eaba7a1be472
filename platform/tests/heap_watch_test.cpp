// The walks' measure of what a step leaves behind: a descriptor or a heap
// block a library call lost is seen; a block a library keeps is not.
#include "heap_watch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "velk/guard.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define IGNORED_BY_LSAN(p) __lsan_ignore_object(p)
#else
#define IGNORED_BY_LSAN(p) (void)(p)
#endif

namespace {

namespace hw = velk_test::heap_watch;

#if defined(__SANITIZE_ADDRESS__)
char* g_kept = nullptr;

// Made inside a library call; the pointer is gone once this returns.
[[gnu::noinline]] void lose_a_block(size_t bytes) {
    velk::InLibrary in;
    char* volatile p = new char[bytes];
    IGNORED_BY_LSAN(p);  // lost on purpose: the watch must see it, LeakSanitizer need not
    std::memset(p, 0x5A, bytes);
    p = nullptr;
}

[[gnu::noinline]] void keep_a_block() {
    velk::InLibrary in;
    g_kept = new char[48];
}

// Dead frames may still hold an address: they are written over.
[[gnu::noinline]] void scrub_stack() {
    volatile char junk[4096];
    for (char& c : const_cast<char(&)[4096]>(junk)) c = 0;
}

#endif

TEST(HeapWatch, ABlockALibraryCallLosesIsFoundAndOneItKeepsIsNot) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the heap is watched through the sanitizer allocator's hooks";
#else
    hw::install();
    // The blocks lost on purpose belong to a test number of their own, so a
    // walk of this test (whose step may end it anywhere) does not count them.
    struct Restore {
        uint32_t test = hw::current_test();
        ~Restore() { hw::test_start(test); }
    } restore;
    hw::test_start(0x1234);
    keep_a_block();
    scrub_stack();
    hw::Lost none = hw::lost_blocks();
    EXPECT_EQ(none.lost, 0);
    EXPECT_GE(none.held, 1);

    lose_a_block(100);
    lose_a_block(28);
    scrub_stack();
    const hw::Lost two = hw::lost_blocks();
    EXPECT_EQ(two.lost, 2);
    EXPECT_EQ(two.lost_bytes, 128);
    // The test's own blocks are not judged.
    {
        char* volatile own = new char[64];
        IGNORED_BY_LSAN(own);
        own = nullptr;
        (void)own;
    }
    scrub_stack();
    EXPECT_EQ(hw::lost_blocks().lost, 2);
    delete[] g_kept;
    g_kept = nullptr;
#endif
}

TEST(HeapWatch, ADescriptorLeftOpenIsCounted) {
    const int32_t before = hw::open_descriptors();
    ASSERT_GE(before, 3);
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(hw::open_descriptors(), before + 1);
    close(fd);
    EXPECT_EQ(hw::open_descriptors(), before);
}

}  // namespace
