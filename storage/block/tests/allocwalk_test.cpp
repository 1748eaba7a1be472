// Refused memory at every allocation of the storage kernel's routines that
// allocate: status tables, record files, block sets, block stacks, the
// list store. A refusal is answered with the routine's failure status
// (never an exception out of it), and whatever the routine made on the way
// is given back: registry objects, heap blocks, block sets and open files
// are what they were before the call. A run that copes answers success and
// is undone by the row's own step.
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "alloc_walk.h"
#include "block/heap.h"
#include "block/lvs.h"
#include "block/stack.h"
#include "block/stb.h"
#include "mdb_fixture.h"
#include "platform/files.h"
#include "screen/registry.h"

namespace {

using plat_test::allocation_walk;
using plat_test::AllocStep;

// What a routine may leave behind.
struct Held {
    int objects = 0;
    int32_t heap_blocks = 0;
    int32_t sets = 0;
    int32_t next_handle = 0;  // the lowest free file handle
    int temporary_files = 0;  // BLK*.TMP of write-backs, in the sets' folder
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Held& h) {
    return o << "objects " << h.objects << ", heap blocks " << h.heap_blocks << ", sets " << h.sets
             << ", next file handle " << h.next_handle << ", temporary files " << h.temporary_files;
}

class AllocWalk : public mdb_test::MdbTest {
  protected:
    void SetUp() override {
        MdbTest::SetUp();
        screen::registry_reset();
        probe_ = path("PROBE");
        write_file(probe_, "p");
    }
    void TearDown() override {
        plat::alloc_fail_disarm();
        screen::registry_reset();
        MdbTest::TearDown();
    }
    Held held() const {
        Held h;
        for (int16_t n = 1; n < 300; ++n) {
            velk::addr32_t a = 0;
            if (POZ_ZEIG(n, a) == 0) ++h.objects;
        }
        h.heap_blocks = block::heap_allocation_count();
        h.sets = BLKINFO(int16_t{4}, int16_t{0});
        plat::OpenSpec spec;
        spec.access = plat::Access::kRead;
        h.next_handle = plat::file_open(probe_, spec);
        plat::file_close(h.next_handle);
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n.starts_with("BLK") && n.ends_with(".TMP")) ++h.temporary_files;
        }
        return h;
    }

    // One routine of the table: `run` with the refusal armed; `ok` tells its
    // success; `undo` gives back what a successful run made.
    struct Row {
        const char* name;
        std::function<int64_t()> run;
        std::function<bool(int64_t)> ok;
        std::function<void(int64_t)> undo;
        std::function<void()> setup = [] {};               // before each run, not counted
        std::function<void(bool ok)> check = [](bool) {};  // what the store reads back
    };
    void walk(const Row& row) {
        SCOPED_TRACE(row.name);
        row.setup();
        const Held before = held();
        const int64_t steps = allocation_walk(row.setup, row.run, [&](const AllocStep& step, int64_t result) {
            const bool ok = row.ok(result);
            EXPECT_TRUE(ok || result < 0) << "a failure answered " << result;
            row.check(ok);
            if (ok) row.undo(result);
            EXPECT_EQ(held(), before) << "result " << result;
            EXPECT_EQ(step.guarded, 0) << "an exception reached the guard; result " << result;
        });
        EXPECT_GT(steps, 0);
    }

    static int16_t stb_new(const std::string& name, int16_t mode) {
        return STB_NEU(mode, name.data(), static_cast<int32_t>(name.size()), int16_t{12}, int16_t{1}, int16_t{4},
                       int16_t{2}, int16_t{0});
    }
    static int16_t stb_add(int16_t h, uint32_t key) {
        uint8_t rec[12];
        std::memset(rec, static_cast<int>(key & 0xFF), sizeof rec);
        std::memcpy(rec + 2, &key, 4);
        return STB_SHR(h, int16_t{0}, velk::to_addr(rec));
    }
    static void stb_drop(int16_t h, uint32_t key) {
        const int16_t at = STB_SUCH(h, velk::to_addr(&key));
        if (at > 0) STB_LOE(h, at);
    }

    std::string probe_;
};

const auto positive = [](int64_t r) { return r > 0; };
const auto zero = [](int64_t r) { return r == 0; };
const auto nothing = [](int64_t) {};
const auto delete_object = [](int64_t r) { POZ_LOE(static_cast<int16_t>(r)); };

// A long name: the routines' texts of it do not fit a string's own room.
std::string long_name(const std::string& folder, const std::string& file) {
    return folder + "/" + std::string(40, 'N') + file;
}

TEST_F(AllocWalk, StatusTables) {
    const std::string file = long_name(dir_.string(), ".STB");
    {
        const int16_t h = stb_new(file, int16_t{1});
        ASSERT_GT(h, 0);
        for (uint32_t k = 1; k <= 20; ++k) ASSERT_GT(stb_add(h, k * 2), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    const std::string stored = read_file(file);
    const std::string other = long_name(dir_.string(), ".NEW");
    // A full table (its image holds 200 records) and a changed one on file.
    const int16_t full = stb_new("", int16_t{0});
    for (uint32_t k = 1; k <= static_cast<uint32_t>(block::kStbGrowth); ++k) ASSERT_GT(stb_add(full, k * 2), 0);
    const int16_t open = STB_AUF(int16_t{1}, file.data(), static_cast<int32_t>(file.size()));
    ASSERT_GT(open, 0);
    velk::addr32_t image = 0;
    int32_t size = 0;
    ASSERT_GE(STB_INFMEM(int16_t{0}, full, image, size), 0);

    const Row rows[] = {
        {"STB_NEU in memory", [] { return int64_t{stb_new("", int16_t{0})}; }, positive, delete_object},
        {"STB_NEU with its file", [&] { return int64_t{stb_new(other, int16_t{1})}; }, positive, delete_object},
        {"STB_AUF", [&] { return int64_t{STB_AUF(int16_t{1}, file.data(), static_cast<int32_t>(file.size()))}; },
         positive, delete_object},
        {"STB_AUFMEM with a long name",
         [&] { return int64_t{STB_AUFMEM(int16_t{1}, other.data(), static_cast<int32_t>(other.size()), image, size)}; },
         positive, delete_object},
        {"STB_DOPP",
         [&] {
             int16_t target = 0;
             const int16_t rc = STB_DOPP(full, target);
             return rc < 0 ? int64_t{rc} : int64_t{target};
         },
         positive, delete_object},
        {"STB_SHR growing the image", [&] { return int64_t{stb_add(full, 1)}; }, positive,
         [&](int64_t) { stb_drop(full, 1); }},
        {"STB_ZU storing", [&] { return int64_t{STB_ZU(int16_t{1}, open)}; }, zero, nothing,
         [&] {
             stb_drop(open, 99);
             ASSERT_EQ(STB_ZU(int16_t{1}, open), 0);
             ASSERT_GT(stb_add(open, 99), 0);
         },
         [&](bool ok) {
             // The file holds the table before or after, and a table not
             // stored keeps its change.
             EXPECT_EQ(read_file(file).size(), stored.size() + (ok ? 12 : 0));
             EXPECT_EQ(STB_INFO(open, int16_t{10}), ok ? 0 : 1);
         }},
    };
    for (const Row& row : rows) walk(row);
    POZ_LOE(full);
    POZ_LOE(open);
}

TEST_F(AllocWalk, RecordFilesBlockSetsStacksAndLists) {
    const std::string file = long_name(dir_.string(), ".MDB");
    {
        const int16_t set = neu(1, file);
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 40; ++n) ASSERT_EQ(put(set, n, mdb_test::record_data(n, 300)), 0);
        for (int32_t n = 1; n <= 40; n += 2) ASSERT_EQ(del(set, n), 0);
        ASSERT_EQ(zu(1, set), 0);  // written without a compaction: half of it is free
        ASSERT_EQ(zu(2, set), 0);
    }
    const std::string stored = read_file(file);
    const std::string created = long_name(dir_.string(), ".NEU");
    const std::string blocks = long_name(dir_.string(), ".BLK");
    write_file(blocks, std::string(3 * 4096 + 100, 'b'));
    std::string record(200, 'r');
    int16_t open_set = 0;
    // A stack whose set holds its first push already.
    const int16_t stack = BLS_INI(int16_t{0}, "", 0);
    ASSERT_GT(stack, 0);
    ASSERT_EQ(BLS_PUSH(stack, velk::to_addr(record.data()), int16_t{200}), 200);
    ASSERT_EQ(BLS_POP(stack, velk::addr32_t{0}, int16_t{200}), 0);

    // A list with a point number in its section 1.
    std::vector<uint8_t> list_bytes(200, 0);
    LvsControl list{};
    ASSERT_EQ(LVS_INI(list, velk::to_addr(list_bytes.data()), int16_t{200}), 0);
    int16_t section = 1;
    ASSERT_EQ(LVS_ANEU(list, int16_t{9}, int16_t{0}, section), 0);

    const Row rows[] = {
        {"MDB_AUF", [&] { return int64_t{auf(1, file)}; }, positive, [](int64_t r) { zu(2, static_cast<int16_t>(r)); }},
        {"MDB_NEU", [&] { return int64_t{neu(1, created)}; }, positive,
         [](int64_t r) { zu(2, static_cast<int16_t>(r)); }},
        {"MDB_SHR growing the record table", [&] { return int64_t{put(open_set, 900, record)}; }, zero,
         [&](int64_t) { del(open_set, 900); },
         [&] {
             if (open_set <= 0) open_set = auf(1, file);
             ASSERT_GT(open_set, 0);
         }},
        {"MDB_ZU compacting and writing back", [&] { return int64_t{zu(0, open_set)}; }, zero,
         [&](int64_t) { open_set = auf(1, file); },
         [&] {
             if (open_set > 0) zu(2, open_set);
             write_file(file, stored);
             open_set = auf(1, file);
             ASSERT_GT(open_set, 0);
             // Enough space freed for a compaction, records left to move.
             for (int32_t n = 2; n <= 28; n += 2) ASSERT_EQ(del(open_set, n), 0);
         },
         [&](bool ok) {
             // The old file, or the new one without the records; a set not
             // written stays open with its changes.
             if (ok) {
                 const int16_t again = auf(2, file);
                 std::string out;
                 EXPECT_EQ(get(again, 2, out), -250);
                 zu(2, again);
                 EXPECT_LT(read_file(file).size(), stored.size());
             } else {
                 EXPECT_EQ(read_file(file), stored);
                 std::string out;
                 EXPECT_EQ(get(open_set, 2, out), -250);
             }
         }},
        {"MDB_CHK", [&] { return int64_t{MDB_CHK(int16_t{1}, open_set, int16_t{99})}; }, zero, nothing,
         [&] {
             if (open_set <= 0) open_set = auf(1, file);
         }},
        {"BLKDAUF", [&] { return int64_t{open(3, blocks)}; }, positive,
         [](int64_t r) { BLKDZU(int16_t{2}, static_cast<int16_t>(r)); }},
        {"BLS_INI", [] { return int64_t{BLS_INI(int16_t{0}, "STAPEL", 6)}; }, positive,
         [](int64_t r) { POZ_LOE(static_cast<int16_t>(r)); }},
        {"BLS_PUSH", [&] { return int64_t{BLS_PUSH(stack, velk::to_addr(record.data()), int16_t{200})}; }, positive,
         [&](int64_t) { BLS_POP(stack, velk::addr32_t{0}, int16_t{200}); }},
        {"LVS_PKTS replacing a point number",
         [&] { return int64_t{LVS_PKTS(list, int16_t{1}, int16_t{20}, "NEU0001", 7, int16_t{0})}; },
         [](int64_t r) { return r >= 0; }, nothing,
         [&] { ASSERT_GE(LVS_PKTS(list, int16_t{1}, int16_t{20}, "ALT9", 4, int16_t{0}), 0); },
         [&](bool ok) {
             // The list holds the old number or the new one, never none.
             char back[21] = {};
             LVS_PKTL(list, int16_t{1}, int16_t{20}, back, 20);
             EXPECT_STREQ(back, ok ? "NEU0001" : "ALT9");
         }},
    };
    for (const Row& row : rows) walk(row);
    if (open_set > 0) zu(2, open_set);
    POZ_LOE(stack);
}

}  // namespace
