// Damaged indexed record files: flipped bytes, fields set to 0, -1 or huge
// values, cuts and extensions. Every reader answers with a status, never a
// crash (the test build runs under AddressSanitizer), and reading alone
// never changes the file. Fixed seeds and round counts.
#include <gtest/gtest.h>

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

}  // namespace
