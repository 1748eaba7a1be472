// The address space the tests run in: libraries, large heap blocks and
// stacks lie above 2 GiB, as in every 32-bit process on Linux, under the
// emulator too (scripts/run32). A routine that reads a 32-bit address as a
// signed number then fails its tests wherever they run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/loader.h"
#include "velk_manifest.h"

namespace {

constexpr uint32_t kTwoGiB = 0x80000000u;

uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(ProcessLayout, LibrariesHeapAndStacksLieAbove2GiB) {
    int error = 0;
    const std::string path = std::string(velk_manifest::kBinDir) + "/_BLOCK.DLL";
    void* lib = plat::lib_load(path, error);
    ASSERT_NE(lib, nullptr) << path << " " << error;
    void* routine = plat::lib_routine(lib, "HEAP_ALLO4");
    ASSERT_NE(routine, nullptr);
    EXPECT_GE(address_of(routine), kTwoGiB) << "a library's routine";

    void* block = std::malloc(1 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(address_of(block), kTwoGiB) << "a heap block of 1 MiB";
    std::free(block);

    int on_stack = 0;
    EXPECT_GE(address_of(&on_stack), kTwoGiB) << "the main thread's stack";
    uint32_t thread_stack = 0;
    std::thread([&thread_stack] {
        int local = 0;
        thread_stack = address_of(&local);
    }).join();
    EXPECT_GE(thread_stack, kTwoGiB) << "a thread's stack";
    plat::lib_release(lib);
}

}  // namespace
