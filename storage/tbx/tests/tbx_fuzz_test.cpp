// Damaged indexed record files: flipped bytes, fields set to 0, -1 or huge
// values, cuts and extensions. Every reader answers with a status, never a
// crash (the test build runs under AddressSanitizer), and reading alone
// never changes the file. Fixed seeds and round counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "file_damage.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "tbx_fixture.h"
#include "velk/le.h"
#include "rounds.h"

namespace {

using file_damage::damage;
using file_damage::read_file;
using file_damage::write_file;

const int16_t k0 = 0;

class TbxFuzzTest : public tbx_test::FolderTest {
  protected:
    static int16_t create(const std::string& name) {
        const int16_t flags = 7;
        return TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "FUZZ", 4, k0);
    }
    static int16_t open(const std::string& name) {
        return TBX_DAT_AUF(k0, name.data(), static_cast<int32_t>(name.size()));
    }
    static int32_t put(int16_t inst, int32_t number, const std::string& data, const std::string& key = "") {
        const velk::addr32_t a = velk::to_addr(data.data());
        const velk::addr32_t k = key.empty() ? 0 : velk::to_addr(key.data());
        const int16_t st = TBX_DS_SHR(k0, inst, number, a, static_cast<int32_t>(data.size()), k);
        return st == 0 ? number : st;
    }

    // A main table with keys, special records, a part-written record and a status table.
    static std::string seed_main() {
        int32_t number = 0;
        const int16_t f = create("MAIN.TBX");
        const int16_t t = TBX_TAB_NEU(k0, f, k0, int16_t{4}, int16_t{3}, int16_t{16}, int16_t{8}, number);
        EXPECT_GT(t, 0);
        for (int i = 0; i < 60; ++i) {
            char key[4];
            velk::put_le32(reinterpret_cast<uint8_t*>(key), static_cast<uint32_t>(i * 3));
            put(t, 0, std::string(static_cast<size_t>(1 + i * 11 % 90), static_cast<char>('a' + i % 26)),
                std::string(key, 4));
        }
        for (int i = 4; i < 60; i += 7) TBX_DS_LOE(k0, t, i);
        put(t, -1, "special one");
        put(t, -3, std::string(200, 's'));
        int32_t part = 0;
        TBX_DO_NEU(k0, t, part, 300, 0);
        const std::string text = "written in parts";
        int32_t count = static_cast<int32_t>(text.size());
        TBX_DO_SHR(k0, t, part, 40, velk::to_addr(text.data()), count);
        const int16_t stb = STB_NEU(int16_t{0}, "", 0, int16_t{8}, int16_t{1}, int16_t{4}, int16_t{0}, int16_t{2});
        for (uint32_t k = 1; k <= 5; ++k) {
            uint8_t rec[8] = {};
            velk::put_le32(rec, k);
            STB_SHR(stb, k0, velk::to_addr(rec));
        }
        int32_t stb_number = 0;
        TBX_STB_SHR(k0, t, stb_number, stb);
        STB_ZU(int16_t{2}, stb);
        POZ_LOE(stb);
        TBX_DAT_ZU(k0, t);
        return read_file("MAIN.TBX");
    }

    // A sub-table table with three sub-tables.
    static std::string seed_subs() {
        int32_t number = 0;
        const int16_t f = create("SUBS.TBX");
        const int16_t top = TBX_TAB_NEU(int16_t{1}, f, k0, k0, k0, k0, k0, number);
        EXPECT_GT(top, 0);
        for (int i = 0; i < 3; ++i) {
            int32_t n = 0;
            const int16_t s = TBX_TAB_NEU(int16_t{2}, top, k0, int16_t{2}, int16_t{1}, int16_t{16}, k0, n);
            for (int r = 0; r < 25; ++r) put(s, 0, "t" + std::to_string(i) + "r" + std::to_string(r), "kk");
            put(s, -1, "sub special");
            TBX_TAB_ZU(k0, s);
        }
        TBX_TAB_ZU(k0, top);
        TBX_DAT_ZU(k0, f);
        return read_file("SUBS.TBX");
    }

    // Every reading routine on one table instance.
    static void read_table(int16_t t) {
        for (int16_t key = 10; key <= 16; ++key) TBX_INFO4(key, t);
        std::vector<char> buf(70000);
        std::vector<char> key(70000);
        const velk::addr32_t k = velk::to_addr(key.data());
        const int32_t cap = static_cast<int32_t>(buf.size());
        int32_t len = 0;
        // Walks, each bounded: a damaged chain must end by itself.
        for (int16_t start : {int16_t{1}, int16_t{2}}) {
            int16_t mode = start;
            int32_t number = 0;
            for (int guard = 0; guard < 400; ++guard) {
                velk::addr32_t a = velk::to_addr(buf.data());
                if (TBX_DS_LES(mode, t, k0, number, a, cap, len, k) != 0) break;
            }
        }
        for (int32_t n : {1, 2, 3, 5, 30, 61, 62, 1000, -1, -2, -3, -4, 0x7fffffff}) {
            int16_t mode = 0;
            int32_t number = n;
            velk::addr32_t a = velk::to_addr(buf.data());
            TBX_DS_LES(mode, t, k0, number, a, cap, len, k);
            // Read into a block of the record's own length.
            velk::addr32_t own = 0;
            mode = 0;
            number = n;
            if (TBX_DS_LES(mode, t, k0, number, own, -1, len, 0) == 0 && own != 0) HEAP_FREE(own);
            mode = 0;
            number = n;
            TBX_TE_LES(mode, t, k0, number, k);
            number = n;
            TBX_DST_LES(k0, t, k0, number, velk::to_addr(buf.data()), cap, len, k);
            number = n;
            TBX_DST_TAB(k0, t, k0, number, k);
            int32_t got = 0;
            TBX_DO_LES(k0, t, n, 0, velk::to_addr(buf.data()), 100, got);
            TBX_DO_LES(k0, t, n, 40, velk::to_addr(buf.data()), 16, got);
            int16_t table = 0;
            if (TBX_STB_LES(k0, t, n, table) == 0 && table > 0) {
                STB_INFO(table, int16_t{7});
                STB_ZU(int16_t{2}, table);
                POZ_LOE(table);
            }
        }
        int16_t mode = 1;
        int32_t number = 0;
        for (int guard = 0; guard < 400; ++guard)
            if (TBX_TE_LES(mode, t, k0, number, k) != 0) break;
    }

    // The data of a record, or the status when it does not read.
    static int16_t get(int16_t inst, int32_t number, std::string& data) {
        int16_t mode = 0;
        int32_t n = number, len = 0;
        velk::addr32_t a = 0;
        const int16_t st = TBX_DS_LES(mode, inst, k0, n, a, -1, len, 0);
        if (st != 0) return st;
        data.assign(velk::from_addr<char>(a), static_cast<size_t>(len));
        HEAP_FREE(a);
        return 0;
    }
    // Every record of the table that reads, by number.
    static std::map<int32_t, std::string> readable(int16_t inst) {
        std::map<int32_t, std::string> out;
        for (int32_t n = 1; n <= TBX_INFO4(int16_t{14}, inst); ++n) {
            std::string d;
            if (get(inst, n, d) == 0) out[n] = d;
        }
        return out;
    }
    static uint32_t le32(const std::string& b, size_t at) {
        return velk::get_le32(reinterpret_cast<const uint8_t*>(&b[at]));
    }
    static void set_le32(std::string& b, size_t at, uint32_t v) {
        velk::put_le32(reinterpret_cast<uint8_t*>(&b[at]), v);
    }

    static void read_file_tables(const std::string& name, bool dump) {
        const int16_t t = open(name);
        if (t <= 0) return;
        read_table(t);
        for (int32_t n : {1, 2, 3, 4, -1, 0x7fffffff}) {
            const int16_t s = TBX_TAB_AUF(int16_t{2}, t, n);
            if (s <= 0) continue;
            read_table(s);
            TBX_TAB_ZU(k0, s);
        }
        if (dump) TBX_DUMP(int16_t{1}, int16_t{3}, t);
        TBX_DAT_ZU(k0, t);
    }
};

TEST_F(TbxFuzzTest, DamagedFilesAreReadWithoutChange) {
    const std::string seeds[] = {seed_main(), seed_subs()};
    std::mt19937 rng(20261213);
    const int rounds = velk_test::rounds(100, 500);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = damage(seeds[round % 2], rng, 600);
        write_file("F.TBX", bad);
        read_file_tables("F.TBX", round % 10 == 0);
        EXPECT_EQ(file_damage::difference(read_file("F.TBX"), bad), "");
    }
}

TEST_F(TbxFuzzTest, DamagedFilesTakeWritesAndStillRead) {
    const std::string seeds[] = {seed_main(), seed_subs()};
    std::mt19937 rng(1312);
    const int rounds = velk_test::rounds(60, 300);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        write_file("W.TBX", damage(seeds[round % 2], rng, 600));
        const int16_t t = open("W.TBX");
        if (t <= 0) continue;
        std::vector<int16_t> tables = {t};
        for (int32_t n : {1, 2, 3}) {
            const int16_t s = TBX_TAB_AUF(int16_t{2}, t, n);
            if (s > 0) tables.push_back(s);
        }
        // Key buffers hold a table's key length; a damaged header may claim
        // any length up to 65535.
        const std::string key(65536, 'n');
        for (int16_t inst : tables) {
            for (int i = 0; i < 4; ++i) {
                put(inst, i % 2 ? 0 : static_cast<int32_t>(1 + rng() % 70), std::string(1 + rng() % 150, 'w'), key);
                TBX_DS_LOE(k0, inst, static_cast<int32_t>(1 + rng() % 70));
            }
            put(inst, -1, "new special");
            int32_t part = 0;
            TBX_DO_NEU(k0, inst, part, 50, 0);
        }
        for (size_t i = 1; i < tables.size(); ++i) TBX_TAB_ZU(k0, tables[i]);
        TBX_DAT_ZU(k0, t);
        read_file_tables("W.TBX", false);
    }
}

// A listing of a file whose table of free space names space outside the
// records: the entry is ignored, and the listing writes nothing back.
TEST_F(TbxFuzzTest, ListingADamagedFreeSpaceTableLeavesTheFileAlone) {
    {
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, create("E.TBX"), k0, k0, k0, k0, k0, number);
        for (int i = 0; i < 20; ++i) put(t, 0, std::string(40, 'e'));
        for (int i = 2; i < 20; i += 3) TBX_DS_LOE(k0, t, i);
        TBX_DAT_ZU(k0, t);
    }
    std::string b = read_file("E.TBX");
    const uint32_t table = velk::get_le32(reinterpret_cast<const uint8_t*>(&b[38]));  // slot 3
    ASSERT_GT(table, 0u);
    ASSERT_NE(velk::get_le32(reinterpret_cast<const uint8_t*>(&b[table + 16])), 0u);
    for (const uint32_t length : {5u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(length);
        velk::put_le32(reinterpret_cast<uint8_t*>(&b[table + 16]), length);
        write_file("E.TBX", b);
        const int16_t t = open("E.TBX");
        ASSERT_GT(t, 0);
        TBX_DUMP(int16_t{1}, int16_t{3}, t);
        TBX_DAT_ZU(k0, t);
        EXPECT_EQ(file_damage::difference(read_file("E.TBX"), b), "");
    }
}

// A table whose odd records up to 239 were deleted in turn: record n holds
// (n - 1) % 50 + 1 bytes of 'a' + (n - 1) % 26.
std::string seed_gaps(int16_t (*create)(const std::string&)) {
    int32_t number = 0;
    const int16_t t = TBX_TAB_NEU(k0, create("GAPS.TBX"), k0, k0, k0, k0, k0, number);
    EXPECT_GT(t, 0);
    for (int n = 1; n <= 260; ++n) {
        const std::string data(static_cast<size_t>((n - 1) % 50 + 1), static_cast<char>('a' + (n - 1) % 26));
        int32_t got = 0;
        TBX_DS_SHR(k0, t, got, velk::to_addr(data.data()), static_cast<int32_t>(data.size()), 0);
        EXPECT_EQ(got, n);
    }
    for (int32_t n = 1; n <= 239; n += 2) EXPECT_EQ(TBX_DS_LOE(k0, t, n), 0);
    EXPECT_EQ(TBX_DAT_ZU(k0, t), 0);
    return read_file("GAPS.TBX");
}

// Eight changed bytes; the one that matters makes record 12 (at 4592) claim
// 6176 bytes, over its neighbours and the empty records between them. It
// still reads, and so must it after new records took space, two records
// were deleted, the file was closed and opened again; so must every other
// record that read.
TEST_F(TbxFuzzTest, NewRecordsNeverTakeSpaceInsideARecordThatReads) {
    std::string b = seed_gaps(create);
    ASSERT_EQ(b.size(), 16656u);
    const std::pair<size_t, uint8_t> changes[] = {{4597, 0x18}, {5322, 0xC2},  {5476, 0xF6},  {6375, 0x75},
                                                  {7842, 0x0C}, {13835, 0x80}, {14449, 0xFC}, {16421, 0x78}};
    for (const auto& [at, to] : changes) b[at] = static_cast<char>(to);
    write_file("G.TBX", b);
    int16_t t = open("G.TBX");
    ASSERT_GT(t, 0);
    const std::map<int32_t, std::string> before = readable(t);
    ASSERT_EQ(before.count(12), 1u);
    ASSERT_EQ(before.at(12).size(), 6156u);
    std::map<int32_t, std::string> added;
    int32_t expect = 239;
    for (const size_t len : {13u, 78u, 58u, 35u, 8u, 32u}) {
        const std::string data(len, static_cast<char>('A' + len % 26));
        int32_t n = 0;
        ASSERT_EQ(TBX_DS_SHR(k0, t, n, velk::to_addr(data.data()), static_cast<int32_t>(len), 0), 0);
        EXPECT_EQ(n, expect);
        expect -= 2;
        added[n] = data;
    }
    EXPECT_EQ(TBX_DS_LOE(k0, t, 38), 0);
    EXPECT_EQ(TBX_DS_LOE(k0, t, 48), 0);
    int32_t part = 0;
    ASSERT_EQ(TBX_DO_NEU(k0, t, part, 100, 0), 0);
    added[part] = std::string(100, '\0');
    EXPECT_EQ(TBX_DAT_ZU(k0, t), 0);
    t = open("G.TBX");
    ASSERT_GT(t, 0);
    for (const auto& [n, data] : before) {
        if (n == 38 || n == 48) continue;
        SCOPED_TRACE(n);
        std::string now;
        ASSERT_EQ(get(t, n, now), 0);
        EXPECT_TRUE(now == data);
    }
    for (const auto& [n, data] : added) {
        SCOPED_TRACE(n);
        std::string now;
        ASSERT_EQ(get(t, n, now), 0);
        EXPECT_TRUE(now == data);
    }
    TBX_DAT_ZU(k0, t);
}

// Deleting a record whose length was damaged to reach over its neighbours
// frees none of their space.
TEST_F(TbxFuzzTest, DeletingARecordThatClaimsItsNeighboursFreesNoneOfThem) {
    int32_t number = 0;
    int16_t t = TBX_TAB_NEU(k0, create("L.TBX"), k0, k0, k0, k0, k0, number);
    for (int i = 0; i < 10; ++i) {
        const std::string data(32, static_cast<char>('a' + i));
        int32_t n = 0;
        TBX_DS_SHR(k0, t, n, velk::to_addr(data.data()), 32, 0);
    }
    TBX_DAT_ZU(k0, t);
    std::string b = read_file("L.TBX");
    const uint32_t table = le32(b, 30);
    const uint32_t third = le32(b, table + 16 + 64 + 8);
    ASSERT_EQ(le32(b, third + 4), 48u);
    set_le32(b, third + 4, 3 * 48);  // over records 4 and 5
    write_file("L.TBX", b);
    t = open("L.TBX");
    ASSERT_GT(t, 0);
    const std::map<int32_t, std::string> before = readable(t);
    ASSERT_EQ(before.size(), 10u);
    ASSERT_EQ(TBX_DS_LOE(k0, t, 3), 0);
    for (int i = 0; i < 6; ++i) {
        const std::string data(8 + 16 * (i % 3), 'N');
        int32_t n = 0;
        ASSERT_EQ(TBX_DS_SHR(k0, t, n, velk::to_addr(data.data()), static_cast<int32_t>(data.size()), 0), 0);
    }
    TBX_DAT_ZU(k0, t);
    t = open("L.TBX");
    ASSERT_GT(t, 0);
    for (const auto& [n, data] : before) {
        if (n == 3) continue;
        SCOPED_TRACE(n);
        std::string now;
        ASSERT_EQ(get(t, n, now), 0);
        EXPECT_EQ(now, data);
    }
    TBX_DAT_ZU(k0, t);
}

// An entry of the empty-record table that was damaged to end where a freed
// record starts, but begins inside records in use: freeing merges nothing
// with it, writes no header into those records and never cuts them off the
// end of the file.
TEST_F(TbxFuzzTest, FreeingNeverMergesWithAnEntryOverRecordsInUse) {
    int32_t number = 0;
    int16_t t = TBX_TAB_NEU(k0, create("M.TBX"), k0, k0, k0, k0, k0, number);
    const std::string first(800, 'f');  // its space takes the empty-record table
    int32_t n = 0;
    TBX_DS_SHR(k0, t, n, velk::to_addr(first.data()), 800, 0);
    for (int i = 0; i < 10; ++i) {
        const std::string data(32, static_cast<char>('a' + i));
        n = 0;
        TBX_DS_SHR(k0, t, n, velk::to_addr(data.data()), 32, 0);
    }
    ASSERT_EQ(TBX_DS_LOE(k0, t, 1), 0);
    ASSERT_EQ(TBX_DS_LOE(k0, t, 10), 0);
    TBX_DAT_ZU(k0, t);
    std::string b = read_file("M.TBX");
    const uint32_t table = le32(b, 30), empties = le32(b, 38);
    ASSERT_EQ(empties, table + le32(b, table + 4));  // where record 1 was
    const uint32_t tenth = table + le32(b, table + 4) + 816 + 8 * 48;
    ASSERT_EQ(le32(b, 18), tenth + 2 * 48);  // record 11 ends the file
    size_t entry = 0;
    for (size_t i = 0; i < 100 && entry == 0; ++i)
        if (le32(b, empties + 16 + 8 * i) == 48 && le32(b, empties + 20 + 8 * i) == tenth) entry = empties + 16 + 8 * i;
    ASSERT_NE(entry, 0u);
    set_le32(b, entry, 4 * 48);  // from record 7 on
    set_le32(b, entry + 4, tenth - 3 * 48);
    write_file("M.TBX", b);
    t = open("M.TBX");
    ASSERT_GT(t, 0);
    const std::map<int32_t, std::string> before = readable(t);
    ASSERT_EQ(before.size(), 9u);
    ASSERT_EQ(TBX_DS_LOE(k0, t, 11), 0);
    const std::string more(32, 'N');
    for (int i = 0; i < 3; ++i) {
        n = 0;
        ASSERT_EQ(TBX_DS_SHR(k0, t, n, velk::to_addr(more.data()), 32, 0), 0);
    }
    TBX_DAT_ZU(k0, t);
    t = open("M.TBX");
    ASSERT_GT(t, 0);
    for (const auto& [k, data] : before) {
        if (k == 11) continue;
        SCOPED_TRACE(k);
        std::string now;
        ASSERT_EQ(get(t, k, now), 0);
        EXPECT_EQ(now, data);
    }
    TBX_DAT_ZU(k0, t);
}

// Whatever the damage, new records never take space of a record that
// reads: after records were added and deleted and the file was opened
// again, every record that read before reads the same. Only a record whose
// length was damaged to reach into the table record is let off: the index
// in there changes with every number handed out.
TEST_F(TbxFuzzTest, RecordsThatReadKeepTheirBytesThroughNewRecords) {
    const std::string seeds[] = {seed_main(), seed_gaps(create)};
    // Where the records of each seed start.
    std::vector<uint32_t> starts[2];
    for (int i = 0; i < 2; ++i)
        for (uint32_t pos = 128; pos < le32(seeds[i], 18); pos += le32(seeds[i], pos + 4)) starts[i].push_back(pos);
    std::mt19937 rng(1160);
    const int rounds = velk_test::rounds(80, 400);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string& seed = seeds[round % 2];
        std::string bad = seed;
        // Lengths of records are what moves space around: every other
        // round one record reaches over its neighbours.
        if (rng() % 2) {
            const std::vector<uint32_t>& at = starts[round % 2];
            const uint32_t pos = at[rng() % at.size()];
            set_le32(bad, pos + 4, le32(bad, pos + 4) + 8 * (1 + rng() % 64));
        }
        bad = damage(bad, rng, bad.size());
        write_file("R.TBX", bad);
        int16_t t = open("R.TBX");
        if (t <= 0) continue;
        const std::map<int32_t, std::string> before = readable(t);
        const uint32_t table = le32(bad, 30);
        if (table == 0 || before.empty() || uint64_t{table} + 80 > bad.size()) {
            TBX_DAT_ZU(k0, t);
            continue;
        }
        const uint32_t table_end = table + le32(bad, table + 4);
        const uint32_t entries = table + 80 + 4u * (le32(bad, table + 20) & 0xFFFF);
        const uint32_t entry_size = 4u + (le32(bad, table + 16) & 0xFFFF);
        std::map<int32_t, std::string> added;
        for (int i = 0; i < 6; ++i) {
            const std::string data(1 + rng() % 90, static_cast<char>('A' + i));
            int32_t n = 0;
            if (TBX_DS_SHR(k0, t, n, velk::to_addr(data.data()), static_cast<int32_t>(data.size()), 0) != 0) continue;
            EXPECT_EQ(before.count(n), 0u) << n;
            added[n] = data;
        }
        std::vector<int32_t> deleted;
        for (int i = 0; i < 2; ++i) {
            auto it = before.begin();
            std::advance(it, rng() % before.size());
            if (TBX_DS_LOE(k0, t, it->first) == 0) deleted.push_back(it->first);
        }
        int32_t part = 0;
        if (TBX_DO_NEU(k0, t, part, 60, 0) == 0) added[part] = std::string(60, '\0');
        TBX_DAT_ZU(k0, t);
        t = open("R.TBX");
        ASSERT_GT(t, 0);
        for (const auto& [n, data] : before) {
            if (std::find(deleted.begin(), deleted.end(), n) != deleted.end()) continue;
            const uint64_t at = entries + uint64_t(n - 1) * entry_size;
            const uint32_t pos = at + 4 <= bad.size() ? le32(bad, at) : 0;
            const uint32_t length = uint64_t{pos} + 8 <= bad.size() ? le32(bad, pos + 4) : 0;
            if (pos < table_end && uint64_t{pos} + length > table) continue;
            SCOPED_TRACE(n);
            std::string now;
            EXPECT_EQ(get(t, n, now), 0);
            EXPECT_TRUE(now == data);
        }
        for (const auto& [n, data] : added) {
            SCOPED_TRACE(n);
            std::string now;
            EXPECT_EQ(get(t, n, now), 0);
            EXPECT_TRUE(now == data);
        }
        TBX_DAT_ZU(k0, t);
    }
}

}  // namespace
