// Memory: reservation at a fixed address (and elsewhere when it is taken),
// commit read/write without execute, decommit dropping the contents, and
// the memory status of the machine and of this 32-bit process.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>

namespace {

constexpr uintptr_t kWanted = 0x68000000u;
constexpr size_t kSize = 16 * plat::kPageSize;

// Permissions of the mapping holding `p` in the process's own map ("" when
// it is not listed, as the emulator does for inaccessible pages).
std::string permissions(const void* p) {
    const auto a = reinterpret_cast<uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long lo = 0, hi = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &lo, &hi, perms) == 3 && a >= lo && a < hi) return perms;
    }
    return "";
}

TEST(MemoryTest, ReserveCommitDecommitRelease) {
    int32_t err = -1;
    void* area = plat::mem_reserve(kWanted, kSize, err);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(area), kWanted);

    // The same range again is taken: the reservation lands elsewhere and
    // leaves the first one alone.
    void* other = plat::mem_reserve(kWanted, kSize, err);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, area);
    EXPECT_EQ(plat::mem_release(other, kSize), 0);

    auto* page = static_cast<uint8_t*>(area) + 3 * plat::kPageSize;
    ASSERT_EQ(plat::mem_commit(page, plat::kPageSize), 0);
    std::memset(page, 0xA5, plat::kPageSize);
    EXPECT_EQ(page[4095], 0xA5);
    const std::string perms = permissions(page);
    EXPECT_EQ(perms.substr(0, 3), "rw-");  // never executable

    ASSERT_EQ(plat::mem_decommit(page, plat::kPageSize), 0);
    const std::string gone = permissions(page);
    EXPECT_TRUE(gone.empty() || gone.substr(0, 3) == "---") << gone;
    ASSERT_EQ(plat::mem_commit(page, plat::kPageSize), 0);
    EXPECT_EQ(page[0], 0);  // the old contents were dropped

    EXPECT_EQ(plat::mem_release(area, kSize), 0);
}

TEST(MemoryTest, StatusOfMachineAndProcess) {
    plat::MemoryStatus st;
    plat::memory_status(st);
    EXPECT_GT(st.total_physical, 0u);
    EXPECT_GT(st.avail_physical, 0u);
    EXPECT_LE(st.avail_physical, st.total_physical);
    EXPECT_LE(st.avail_page_file, st.total_page_file);
    EXPECT_EQ(st.total_virtual, 0x100000000ull);
    EXPECT_GT(st.avail_virtual, 0u);
    EXPECT_LT(st.avail_virtual, st.total_virtual);

    // Mapped memory uses up address space (committed, as the emulator does
    // not list inaccessible ranges; nothing is touched).
    int32_t err = 0;
    void* big = plat::mem_reserve(0, 64u << 20, err);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(plat::mem_commit(big, 64u << 20), 0);
    plat::MemoryStatus after;
    plat::memory_status(after);
    EXPECT_LE(after.avail_virtual + (64u << 20), st.avail_virtual + (8u << 20));
    plat::mem_release(big, 64u << 20);

    plat::MemoryStatus fixed;
    fixed.avail_physical = 123;
    plat::set_memory_status_override(&fixed);
    plat::memory_status(after);
    EXPECT_EQ(after.avail_physical, 123u);
    plat::set_memory_status_override(nullptr);
    plat::memory_status(after);
    EXPECT_NE(after.avail_physical, 123u);
}

// Callers ask for the status when memory runs short (a bitmap page start):
// it is read without heap memory, so no refusal reaches them.
TEST(MemoryTest, StatusIsReadWithoutHeapMemory) {
    plat::MemoryStatus st;
    plat::alloc_fail_arm(1);
    plat::memory_status(st);
    const int64_t asked = plat::alloc_fail_counted();
    plat::alloc_fail_disarm();
    EXPECT_EQ(asked, 0);
    EXPECT_GT(st.total_physical, 0u);
    EXPECT_GT(st.avail_virtual, 0u);
    EXPECT_LT(st.avail_virtual, st.total_virtual);
}

// The allocation switch counts the arming thread's allocations, C++ and
// private alike (alloc_refused is what the private heap asks), refuses the
// nth one only, and leaves every other thread alone.
// The address leaves the optimiser's sight, so a new whose result is not
// used otherwise is still made and counted.
template <typename T>
T* kept(T* p) {
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

TEST(AllocSwitch, RefusesTheNthAllocationOfTheArmingThreadOnly) {
    plat::alloc_fail_arm(3);
    auto* first = kept(new int(1));
    EXPECT_FALSE(plat::alloc_refused());  // the second one counted
    EXPECT_FALSE(plat::alloc_fail_fired());
    bool thrown = false;
    try {
        auto* third = kept(new int(3));
        delete third;
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(plat::alloc_fail_fired());
    auto* fourth = kept(new int(4));  // later ones are granted
    plat::alloc_fail_disarm();
    delete first;
    delete fourth;

    plat::alloc_fail_arm(1);
    EXPECT_EQ(kept(new (std::nothrow) char[16]), nullptr);  // the nothrow form gives nullptr
    std::atomic<int> stage{0};
    bool other_refused = true;
    std::thread other([&] {
        while (stage.load() == 0) std::this_thread::yield();
        other_refused = plat::alloc_refused();
        delete kept(new int(0));
        stage.store(2);
    });
    plat::alloc_fail_arm(1);
    stage.store(1);
    while (stage.load() != 2) std::this_thread::yield();
    EXPECT_FALSE(other_refused);
    EXPECT_FALSE(plat::alloc_fail_fired());
    EXPECT_TRUE(plat::alloc_refused());
    plat::alloc_fail_disarm();
    other.join();
    EXPECT_FALSE(plat::alloc_refused());
}

}  // namespace
