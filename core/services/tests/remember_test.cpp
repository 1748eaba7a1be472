// Remembered entry lists: the order of remembered entries, loading and
// storing the list record.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "test_dir.h"
#include "velk/remember.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

// Configuration records kept in memory: (kind, number) -> bytes.
std::map<std::pair<int, int>, std::vector<uint8_t>> g_records;
// Counts calls of mem_write, refused ones included, so a test can tell that deleting a list wrote
// nothing at all.
int g_writes = 0;

// Returns the number of bytes copied, at most length, and 0 for a record that does not exist. A
// 24-byte record read with length 20 gives 20. The length must not be negative, since the cast to
// size_t would turn it into a huge limit.
int16_t mem_read(int16_t kind, int16_t record, void* buffer, int16_t length) {
    const auto it = g_records.find({kind, record});
    if (it == g_records.end()) return 0;
    const auto n = std::min<size_t>(it->second.size(), static_cast<size_t>(length));
    std::memcpy(buffer, it->second.data(), n);
    return static_cast<int16_t>(n);
}
// Answers a refusal as the settings store does (not written), as the walk's
// refusals reach it too.
int16_t mem_write(int16_t kind, int16_t record, const void* buffer, int16_t length) try {
    ++g_writes;
    const auto* p = static_cast<const uint8_t*>(buffer);
    // The vector is built before the map is touched and then replaces the old record whole. A
    // refused allocation therefore leaves the earlier record as it was, and a shorter list keeps
    // no tail of a longer one.
    g_records[{kind, record}] = std::vector<uint8_t>(p, p + length);
    return 0;
} catch (const std::bad_alloc&) {
    // Caught here so that the exception does not unwind through the list code that called the
    // writer; that code sees only a negative status.
    return -8;
}

// Entries are blank-padded to this width, so "A" comes back as "A   ", and the literal list data
// in the tests is cut into groups of four.
constexpr int16_t kWidth = 4;

// Gives each test a fresh registry and an empty in-memory record store behind the list's reader
// and writer. Tests that need the real project file take these two hooks out again.
class Remember : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no list is defined
        // on a heap that did not start.
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        g_records.clear();
        g_writes = 0;
        velk::remember::set_record_reader(mem_read);
        velk::remember::set_record_writer(mem_write);
    }
    void TearDown() override {
        velk::remember::set_record_reader(nullptr);
        velk::remember::set_record_writer(nullptr);
        _HEAP_END();
    }
    // Defines a list under kind 2 and, by default, record 4711, the key under which tests plant
    // and look up g_records. A result above 0 is the handle; a refused definition gives a negative
    // value.
    static int16_t make(int16_t maximum, int16_t record = 4711) {
        const int16_t caller = 9, kind = 2, flags = 0;
        return EDM_CNF(caller, kind, record, maximum, kWidth, flags);
    }
    // Returns void because ASSERT_EQ needs it. A failure leaves only this helper, and the calling
    // test goes on. The text is passed without its terminating zero.
    static void remember(int16_t h, const char* text) {
        const int16_t zero = 0;
        ASSERT_EQ(EDM_MERK(zero, h, text, static_cast<int32_t>(std::strlen(text)), zero), 0) << text;
    }
    // Reads the list object in place through its address. Entries lie back to back without
    // terminators: with width 4, entry 1 starts at byte 4. The strings are copies and keep their
    // padding, so they stay valid after the list is deleted.
    static std::vector<std::string> entries(int16_t h) {
        velk::addr32_t addr = 0;
        EXPECT_EQ(POZ_ZEIG(h, addr), 0);
        if (addr == 0) return {};  // no such object (told above)
        const auto& r = *velk::from_addr<velk::remember::ListRecord>(addr);
        std::vector<std::string> out;
        for (int i = 0; i < r.count; ++i)
            out.emplace_back(velk::from_addr<char>(r.entries) + i * r.width, static_cast<size_t>(r.width));
        return out;
    }
    // Builds a list record: count, maximum and width as little-endian words at bytes 0, 2 and 4,
    // bytes 6 and 7 zero, entries from byte 8. The count is not checked against the data, which
    // lets tests build records that contradict themselves.
    static std::vector<uint8_t> stored_list(int16_t count, int16_t maximum, int16_t width, const std::string& data) {
        std::vector<uint8_t> rec(8 + data.size());
        velk::put_le16(rec.data(), static_cast<uint16_t>(count));
        velk::put_le16(rec.data() + 2, static_cast<uint16_t>(maximum));
        velk::put_le16(rec.data() + 4, static_cast<uint16_t>(width));
        std::memcpy(rec.data() + 8, data.data(), data.size());
        return rec;
    }
};

TEST_F(Remember, MostRecentFirstWithoutDuplicates) {
    const int16_t h = make(5);
    ASSERT_GT(h, 0);
    remember(h, "A");
    remember(h, "B");
    remember(h, "A");
    EXPECT_EQ(entries(h), (std::vector<std::string>{"A   ", "B   "}));
    POZ_LOE(h);
}

TEST_F(Remember, FullListDropsTheOldestAndIsStoredOnDeletion) {
    const int16_t h = make(3);
    ASSERT_GT(h, 0);
    // With a maximum of 3, remembering D pushes out A, the oldest.
    for (const char* t : {"A", "B", "C", "D"}) remember(h, t);
    EXPECT_EQ(entries(h), (std::vector<std::string>{"D   ", "C   ", "B   "}));
    remember(h, "B");  // found: moves to the front, nothing falls out
    EXPECT_EQ(entries(h), (std::vector<std::string>{"B   ", "D   ", "C   "}));
    ASSERT_EQ(POZ_LOE(h), 0);
    EXPECT_EQ(g_records.at({2, 4711}), stored_list(3, 3, kWidth, "B   D   C   "));
    // Deletion must give back every heap block, including whatever storing the list needed.
    EXPECT_EQ(block::heap_allocation_count(), 0);
}

TEST_F(Remember, StoredListIsLoadedAtDefinition) {
    g_records[{2, 4711}] = stored_list(4, 4, kWidth, "WWWWXXXXYYYYZZZZ");
    const int16_t h = make(3);  // a smaller maximum keeps the newest three
    EXPECT_EQ(entries(h), (std::vector<std::string>{"WWWW", "XXXX", "YYYY"}));
    POZ_LOE(h);
}

TEST_F(Remember, UnfitStoredListsAreIgnored) {
    struct Row {
        const char* what;
        std::vector<uint8_t> rec;
    };
    const Row rows[] = {
        {"another width", stored_list(2, 3, 5, "aaaaabbbbb     ")},
        {"count 0", stored_list(0, 3, kWidth, "aaaabbbbcccc")},
        {"negative count", stored_list(-2, 3, kWidth, "aaaabbbbcccc")},
        {"cut short", stored_list(3, 3, kWidth, "aaaa")},
        {"head only", std::vector<uint8_t>{3, 0}},
    };
    for (const Row& r : rows) {
        // Planted anew in each pass, because deleting a list that is not empty stores it over this
        // record.
        g_records[{2, 4711}] = r.rec;
        const int16_t h = make(3);
        ASSERT_GT(h, 0) << r.what;
        const auto e = entries(h);
        // The head claims three entries, but the data holds only "aaaa", so the one complete entry
        // is kept. The branch depends on the row's label, so both must be changed together.
        if (std::string(r.what) == "cut short") {
            EXPECT_EQ(e, std::vector<std::string>{"aaaa"}) << r.what;
        } else {
            EXPECT_TRUE(e.empty()) << r.what;
        }
        g_writes = 0;
        POZ_LOE(h);
    }
}

TEST_F(Remember, EmptyListWritesNothing) {
    const int16_t h = make(3);
    ASSERT_EQ(POZ_LOE(h), 0);
    EXPECT_EQ(g_writes, 0);
    EXPECT_TRUE(g_records.empty());
}

TEST_F(Remember, BadDefinitionsAndHandles) {
    EXPECT_LT(make(0), 0);
    EXPECT_LT(make(-3), 0);
    const int16_t zero = 0;
    EXPECT_EQ(EDM_MERK(zero, 77, "A", 1, zero), screen::kPozUnknown);
    // The refused definitions and the unknown handle must leave nothing allocated.
    EXPECT_EQ(block::heap_allocation_count(), 0);
}

// The list kept in a real project file (VELK7.PRD in the current folder).
TEST_F(Remember, ListSurvivesInTheProjectFile) {
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
    plat_test::TempDir tmp;

    const std::filesystem::path dir = tmp.path();
    const auto old_cwd = std::filesystem::current_path();
    // The project file is created in the current folder, so the change comes before CNFNEU.
    std::filesystem::current_path(dir);
    CNF_RESET();
    const int16_t project = 2;
    ASSERT_EQ(CNFNEU(project), 0);

    int16_t h = make(3);
    ASSERT_GT(h, 0);
    for (const char* t : {"A", "B", "C", "D"}) remember(h, t);
    ASSERT_EQ(POZ_LOE(h), 0);
    h = make(3);
    EXPECT_EQ(entries(h), (std::vector<std::string>{"D   ", "C   ", "B   "}));
    POZ_LOE(h);

    CNF_RESET();
    std::filesystem::current_path(old_cwd);
}

// A stored list that cannot be read (a read error on the k-th read of the
// project file, or the memory for it refused) is not "none": the list
// starts empty, and its deletion writes nothing over the stored list.
TEST_F(Remember, AListThatCouldNotBeReadIsNeverWrittenOver) {
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
    plat_test::TempDir tmp;
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    int16_t h = make(3);
    for (const char* t : {"B", "C", "D"}) remember(h, t);
    ASSERT_EQ(POZ_LOE(h), 0);
    const std::vector<std::string> stored{"D   ", "C   ", "B   "};

    int refused = 0;
    for (int kind = 0; kind < 2; ++kind) {
        // Step k makes the k-th read or allocation fail, so the fault moves through the whole
        // definition, one place per pass.
        for (int k = 1; k < 40; ++k) {
            CNF_RESET();  // the file is opened and its directory read anew
            if (kind == 0)
                plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK7.PRD");
            else
                plat::alloc_fail_arm(k);
            h = make(3);
            const bool fired = kind == 0 ? plat::io_fail_fired() : plat::alloc_fail_fired();
            // Both faults are disarmed before the list is examined, so only the definition runs
            // under them.
            plat::io_fail_disarm();
            plat::alloc_fail_disarm();
            if (h <= 0) continue;  // the object itself was refused: nothing to store
            const std::vector<std::string> read = entries(h);
            if (read.empty()) ++refused;
            // An empty list is not written on deletion anyway. Only with an entry in it does the
            // deletion show whether the stored list is protected.
            remember(h, "X");
            ASSERT_EQ(POZ_LOE(h), 0);
            CNF_RESET();
            h = make(3);
            // A list that started empty must leave D, C, B in the file. One that was read takes X
            // at the front and drops B, giving X, D, C.
            if (read.empty())
                EXPECT_EQ(entries(h), stored) << kind << " " << k;
            else
                EXPECT_EQ(entries(h), (std::vector<std::string>{"X   ", "D   ", "C   "})) << kind << " " << k;
            // Back to the stored list for the next step.
            for (const char* t : {"B", "C", "D"}) remember(h, t);
            // Both outcomes lead back to D, C, B. From X, D, C the steps give B, X, D, then C, B,
            // X, then D, C, B.
            ASSERT_EQ(POZ_LOE(h), 0);
            // No fault fired, so k is past the last read or allocation of the definition and
            // larger values would test nothing new.
            if (!fired) break;
        }
    }
    EXPECT_GT(refused, 1);  // both a read error and a refusal reached the list
    CNF_RESET();
    std::filesystem::current_path(old_cwd);
}

}  // namespace
