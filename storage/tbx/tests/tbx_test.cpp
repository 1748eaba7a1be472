// Indexed record tables: file format, records, tables, sub-tables, damage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "runtime/fmtio.h"
#include "tbx/tbx.h"
#include "tbx_fixture.h"
#include "velk/le.h"
#include "rounds.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const int16_t k0 = 0;

class TbxTest : public tbx_test::FolderTest {
  protected:
    static Bytes file_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::string protocol() {
        rt::flush(99);
        const Bytes b = file_bytes("PROT.TXT");
        return std::string(b.begin(), b.end());
    }

    static int16_t create(const std::string& name) {
        const int16_t flags = 7;
        return TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "TEST", 4, k0);
    }
    static int16_t open(const std::string& name) {
        return TBX_DAT_AUF(k0, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t new_table(int16_t handle, int16_t kind, int16_t key = 0, int16_t slots = 0, int16_t block = 0,
                             int16_t ext = 0) {
        int32_t number = 0;
        return TBX_TAB_NEU(kind, handle, k0, key, slots, block, ext, number);
    }
    static int32_t put(int16_t inst, int32_t number, const std::string& data, const std::string& key = "") {
        const velk::addr32_t a = velk::to_addr(data.data());
        const velk::addr32_t k = key.empty() ? 0 : velk::to_addr(key.data());
        const int32_t len = static_cast<int32_t>(data.size());
        const int16_t st = TBX_DS_SHR(k0, inst, number, a, len, k);
        return st == 0 ? number : st;
    }
    static std::string get(int16_t inst, int32_t number, int16_t* status = nullptr) {
        char buf[256] = {};
        velk::addr32_t a = velk::to_addr(buf);
        int16_t mode = 0;
        int32_t len = 0;
        const int32_t cap = sizeof buf;
        const int16_t st = TBX_DS_LES(mode, inst, k0, number, a, cap, len, 0);
        if (status) *status = st;
        return st == 0 ? std::string(buf, static_cast<size_t>(len)) : std::string();
    }
};

TEST_F(TbxTest, NewFileHeaderAndFirstRecord) {
    const int16_t f = create("A.TBX");
    ASSERT_GT(f, 0);
    ASSERT_EQ(TBX_DAT_ZU(k0, f), 0);
    const Bytes b = file_bytes("A.TBX");
    ASSERT_EQ(b.size(), 128u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TBX_");
    EXPECT_EQ(velk::get_le16(&b[4]), 7500);
    EXPECT_EQ(velk::get_le16(&b[6]), 7);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 18), "TEST      ");
    EXPECT_EQ(velk::get_le32(&b[18]), 128u);  // logical length
    EXPECT_EQ(velk::get_le32(&b[26]), 128u);  // first record
}

TEST_F(TbxTest, NameRulesAndDoubleCreate) {
    EXPECT_EQ(create(std::string(23, 'N')), -912);
    EXPECT_EQ(create(""), -912);
    const int16_t f = create(std::string(22, 'N'));
    ASSERT_GT(f, 0);
    EXPECT_EQ(create(std::string(22, 'N')), -902);
}

TEST_F(TbxTest, RecordLengthsAndDefaultBlock) {
    const int16_t f = create("B.TBX");
    const int16_t t = new_table(f, 0);
    ASSERT_GT(t, 0);
    EXPECT_EQ(TBX_INFO2(16, t), 1);
    for (int len = 1; len <= 8; ++len) ASSERT_GT(put(t, 0, std::string(static_cast<size_t>(len), 'x')), 0);
    EXPECT_EQ(TBX_INFO2(14, t), 1024);  // K = 0, B = 0: 1024 entries per block
    EXPECT_EQ(TBX_INFO2(10, t), 8);
    TBX_DUMP(1, 0, t);
    const std::string prot = protocol();
    // Eight data records of 1 to 8 bytes, each 24 bytes long.
    size_t n = 0;
    for (size_t p = prot.find("Datensatz"); p != std::string::npos; p = prot.find("Datensatz", p + 1)) {
        const std::string line = prot.substr(p, prot.find('\n', p) - p);
        EXPECT_NE(line.find("        24"), std::string::npos) << line;
        ++n;
    }
    EXPECT_EQ(n, 8u);
}

TEST_F(TbxTest, DeletedNumberIsReusedFirst) {
    const int16_t t = new_table(create("C.TBX"), 0);
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(put(t, 0, "r" + std::to_string(i)), i);
    ASSERT_EQ(TBX_DS_LOE(k0, t, 5), 0);
    int16_t st = 0;
    get(t, 5, &st);
    EXPECT_EQ(st, -903);
    EXPECT_EQ(put(t, 0, "new"), 5);
    EXPECT_EQ(get(t, 5), "new");
}

TEST_F(TbxTest, ReadErrorsAndWalks) {
    const int16_t t = new_table(create("D.TBX"), 0, 0, 2);
    int16_t st = 0;
    get(t, 0, &st);
    EXPECT_EQ(st, -903);
    get(t, 99999, &st);
    EXPECT_EQ(st, -903);
    // An empty table walked from the start ends at once.
    char buf[16];
    velk::addr32_t a = velk::to_addr(buf);
    int16_t mode = 1;
    int32_t number = 0, len = 0;
    EXPECT_EQ(TBX_DS_LES(mode, t, k0, number, a, 16, len, 0), -901);
    // Special records: slot 1 created, slot 3 out of range.
    EXPECT_EQ(put(t, -1, "special"), -1);
    EXPECT_EQ(get(t, -1), "special");
    EXPECT_EQ(put(t, -3, "x"), -931);
    // A walk visits records in number order and ends with -901.
    put(t, 0, "one");
    put(t, 0, "two");
    put(t, 0, "three");
    TBX_DS_LOE(k0, t, 2);
    std::vector<std::string> seen;
    mode = 1;
    while (TBX_DS_LES(mode, t, k0, number, a, 16, len, 0) == 0) seen.emplace_back(buf, static_cast<size_t>(len));
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "three"}));
    EXPECT_NE(protocol().find(" TBX-Satz nicht gefunden in TBX_DS_LES, KEY=   0"), std::string::npos);
}

// The status-table routines write their failure lines under their own
// names, also when the failure lies in the record read or the table.
TEST_F(TbxTest, StatusTableRecordFailuresNameTheirRoutine) {
    const int16_t t = new_table(create("Q.TBX"), 0);
    ASSERT_GT(t, 0);
    int16_t table = 0;
    EXPECT_EQ(TBX_STB_LES(k0, t, int32_t{77}, table), -903);
    int32_t number = 0;
    const int16_t not_open = 1999;
    EXPECT_LT(TBX_STB_SHR(k0, t, number, not_open), 0);
    const std::string prot = protocol();
    EXPECT_NE(prot.find(" TBX-Satz nicht gefunden in TBX_STB_LES, KEY=   0"), std::string::npos) << prot;
    EXPECT_NE(prot.find(" in TBX_STB_SHR, KEY=   0"), std::string::npos) << prot;
    EXPECT_EQ(prot.find("TBX_DS_"), std::string::npos) << prot;
}

TEST_F(TbxTest, CapacityMinusOneAllocatesTheDataLength) {
    const int16_t t = new_table(create("E.TBX"), 0);
    put(t, 0, "exactly17bytes!!!");
    velk::addr32_t a = 0;
    int16_t mode = 0;
    int32_t number = 1, len = 0;
    ASSERT_EQ(TBX_DS_LES(mode, t, k0, number, a, -1, len, 0), 0);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(len, 17);
    EXPECT_EQ(std::string(velk::from_addr<char>(a), 17), "exactly17bytes!!!");
    HEAP_FREE(a);
    char small[4];
    velk::addr32_t s = velk::to_addr(small);
    EXPECT_EQ(TBX_DS_LES(mode, t, k0, number, s, 4, len, 0), -924);
}

TEST_F(TbxTest, KeysSurviveCloseAndReopen) {
    {
        const int16_t f = create("K.TBX");
        const int16_t t = new_table(f, 0, 4);
        for (int i = 0; i < 3000; ++i) {
            char key[4];
            velk::put_le32(reinterpret_cast<uint8_t*>(key), static_cast<uint32_t>(i * 7));
            ASSERT_EQ(put(t, 0, "data" + std::to_string(i), std::string(key, 4)), i + 1);
        }
        // Rewrites that grow and shrink records move them around.
        for (int i = 1; i <= 3000; i += 3) ASSERT_EQ(put(t, i, std::string(40, 'g') + std::to_string(i)), i);
        for (int i = 2; i <= 3000; i += 3) ASSERT_EQ(put(t, i, "s" + std::to_string(i)), i);
        TBX_TAB_ZU(k0, t);
        TBX_DAT_ZU(k0, f);
    }
    const int16_t t = open("K.TBX");
    ASSERT_GT(t, 0);
    EXPECT_EQ(TBX_INFO4(10, t), 3000);
    EXPECT_EQ(TBX_INFO2(11, t), 4);
    for (int i = 1; i <= 3000; ++i) {
        char key[4];
        int16_t mode = 0;
        int32_t number = i;
        const velk::addr32_t k = velk::to_addr(key);
        ASSERT_EQ(TBX_TE_LES(mode, t, k0, number, k), 0);
        EXPECT_EQ(velk::get_le32(reinterpret_cast<uint8_t*>(key)), static_cast<uint32_t>((i - 1) * 7));
        const std::string want = i % 3 == 1   ? std::string(40, 'g') + std::to_string(i)
                                 : i % 3 == 2 ? "s" + std::to_string(i)
                                              : "data" + std::to_string(i - 1);
        ASSERT_EQ(get(t, i), want) << i;
    }
}

TEST_F(TbxTest, FreeingSpaceMergesAndShortens) {
    const int16_t f = create("F.TBX");
    const int16_t t = new_table(f, 0);
    put(t, 0, std::string(100, 'a'));
    put(t, 0, std::string(100, 'b'));
    put(t, 0, std::string(100, 'c'));
    TBX_DS_LOE(k0, t, 1);
    TBX_DS_LOE(k0, t, 2);
    TBX_DUMP(1, 0, t);
    std::string prot = protocol();
    // Two neighbours freed: one empty record of their combined length (2 x 120).
    EXPECT_NE(prot.find("Leersatz          120  0     0       240"), std::string::npos) << prot;
}

// A small record taken from an empty record leaves the rest as an empty
// record on disk: after a reopen the next one is cut from that rest, read
// back from the file, and the file does not grow.
TEST_F(TbxTest, RestOfATakenEmptyRecordServesAfterReopen) {
    const int16_t f = create("R.TBX");
    const int16_t t = new_table(f, 0);
    put(t, 0, std::string(100, 'a'));
    put(t, 0, std::string(100, 'b'));
    put(t, 0, std::string(100, 'c'));
    TBX_DS_LOE(k0, t, 2);
    ASSERT_EQ(put(t, 0, "x"), 2);  // 24 bytes of the 120 freed
    TBX_DAT_ZU(k0, t);
    const Bytes before = file_bytes("R.TBX");
    const int16_t again = open("R.TBX");
    ASSERT_GT(again, 0);
    ASSERT_EQ(put(again, 0, "y"), 4);
    TBX_DAT_ZU(k0, again);
    const Bytes after = file_bytes("R.TBX");
    EXPECT_EQ(velk::get_le32(&after[18]), velk::get_le32(&before[18]));  // logical length
    EXPECT_EQ(velk::get_le32(&after[22]), 72u);                          // 120 - 2 x 24 still empty
    const int16_t check = open("R.TBX");
    EXPECT_EQ(get(check, 1), std::string(100, 'a'));
    EXPECT_EQ(get(check, 2), "x");
    EXPECT_EQ(get(check, 3), std::string(100, 'c'));
    EXPECT_EQ(get(check, 4), "y");
    TBX_DAT_ZU(k0, check);
}

TEST_F(TbxTest, FreeingTheLastRecordShortensTheFile) {
    const int16_t f = create("L.TBX");
    const int16_t t = new_table(f, 0);
    put(t, 0, std::string(100, 'a'));
    TBX_DS_LOE(k0, t, 1);
    TBX_DAT_ZU(k0, t);
    std::ifstream in("L.TBX", std::ios::binary);
    const Bytes b((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(b.size(), 34u);
    const uint32_t table = velk::get_le32(&b[30]);
    ASSERT_GE(b.size(), static_cast<uint64_t>(table) + 8);
    const uint32_t table_len = velk::get_le32(&b[table + 4]);
    EXPECT_EQ(velk::get_le32(&b[18]), table + table_len);  // logical length ends with the table
    EXPECT_EQ(velk::get_le32(&b[22]), 0u);                 // nothing held by empty records
}

TEST_F(TbxTest, SubTables) {
    const int16_t f = create("S.TBX");
    const int16_t top = new_table(f, 1);
    ASSERT_GT(top, 0);
    EXPECT_EQ(TBX_INFO2(16, top), 2);
    std::vector<int32_t> numbers;
    std::vector<int16_t> subs;
    for (int i = 0; i < 3; ++i) {
        int32_t n = 0;
        const int16_t s = TBX_TAB_NEU(2, top, k0, 0, 1, 16, 0, n);
        ASSERT_GT(s, 0);
        EXPECT_EQ(TBX_INFO2(16, s), 100);
        numbers.push_back(n);
        subs.push_back(s);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3}));
    // Enough records to move the sub-table records around.
    for (int r = 0; r < 40; ++r)
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(put(subs[i], 0, "t" + std::to_string(i) + "r" + std::to_string(r)), r + 1);
    for (int16_t s : subs) TBX_TAB_ZU(k0, s);
    TBX_TAB_ZU(k0, top);
    TBX_DAT_ZU(k0, f);

    const int16_t again = open("S.TBX");
    ASSERT_GT(again, 0);
    EXPECT_EQ(TBX_INFO2(14, again) >= 3, true);
    for (int i = 0; i < 3; ++i) {
        const int16_t s = TBX_TAB_AUF(2, again, numbers[i]);
        ASSERT_GT(s, 0);
        EXPECT_EQ(TBX_INFO2(15, s), numbers[i]);
        for (int r = 0; r < 40; ++r) ASSERT_EQ(get(s, r + 1), "t" + std::to_string(i) + "r" + std::to_string(r));
        TBX_TAB_ZU(k0, s);
    }
    EXPECT_LT(TBX_TAB_AUF(2, again, 99), 0);
    EXPECT_EQ(TBX_TAB_AUF(7, again, 1), -932);
}

TEST_F(TbxTest, FileStaysOpenWhileATableIsHeld) {
    {
        const int16_t t = new_table(create("O.TBX"), 0);
        put(t, 0, "kept");
        TBX_DAT_ZU(k0, t);
    }
    const int16_t first = open("O.TBX");
    const int16_t second = TBX_TAB_AUF(0, first, 0);
    ASSERT_GT(second, 0);
    TBX_DAT_ZU(k0, first);
    EXPECT_EQ(get(second, 1), "kept");
    EXPECT_EQ(put(second, 0, "more"), 2);
    TBX_TAB_ZU(k0, second);
    // Closed now: it can be created anew.
    EXPECT_GT(create("O.TBX"), 0);
}

int32_t reject_all(const int16_t& message, void*, void*, void*) { return message == 2902 ? 1 : 0; }

TEST_F(TbxTest, FilterThatRejectsEverything) {
    const int16_t t = new_table(create("R.TBX"), 0, 2);
    put(t, 0, "a", "aa");
    put(t, 0, "b", "bb");
    const PozHandler h = reject_all;
    const int16_t filter = POZ_NEU(k0, h, k0, k0, 12);
    ASSERT_GT(filter, 0);
    ASSERT_EQ(TBX_FLT_SET(t, filter), 0);
    char buf[8];
    velk::addr32_t a = velk::to_addr(buf);
    int16_t mode = 1;
    int32_t number = 0, len = 0;
    EXPECT_EQ(TBX_DS_LES(mode, t, k0, number, a, 8, len, 0), -901);
    POZ_LOE(filter);
}

TEST_F(TbxTest, DamagedFilesGiveAStatus) {
    {
        const int16_t t = new_table(create("G.TBX"), 0);
        for (int i = 0; i < 50; ++i) put(t, 0, std::string(30, 'x'));
        TBX_DAT_ZU(k0, t);
    }
    const Bytes good = file_bytes("G.TBX");
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"truncated header", [](Bytes& b) { b.resize(60); }},
        {"truncated data", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"wrong kind", [](Bytes& b) { b[0] = 'X'; }},
        {"wrong version", [](Bytes& b) { velk::put_le16(&b[4], 7000); }},
        {"table slot past the end", [](Bytes& b) { velk::put_le32(&b[30], 0x7FFFFFF8u); }},
        {"table slot misaligned", [](Bytes& b) { velk::put_le32(&b[30], 131); }},
        // Every record's rest would overflow its 16 bits: writes would make
        // all records unreadable.
        {"table extension 0xFFFF", [](Bytes& b) { velk::put_le16(&b[velk::get_le32(&b[30]) + 16 + 2], 0xFFFF); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        std::ofstream("BAD.TBX", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        EXPECT_LT(open("BAD.TBX"), 0) << c.what;
    }
    // A bad index entry: the record behind it does not match.
    Bytes bad = good;
    const uint32_t table = velk::get_le32(&bad[30]);
    velk::put_le32(&bad[table + 16 + 64 + 4 * 3], 136);  // entry 4 points at the table itself
    std::ofstream("IDX.TBX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
    const int16_t t = open("IDX.TBX");
    ASSERT_GT(t, 0);
    int16_t st = 0;
    get(t, 4, &st);
    EXPECT_EQ(st, -910);
    EXPECT_EQ(get(t, 3), std::string(30, 'x'));
    TBX_DAT_ZU(k0, t);
}

TEST_F(TbxTest, DamagedRecordsAndBoundaryNumbers) {
    {
        const int16_t t = new_table(create("H.TBX"), 0);
        for (int i = 0; i < 5; ++i) put(t, 0, std::string(30, 'x'));
        TBX_DAT_ZU(k0, t);
    }
    Bytes b = file_bytes("H.TBX");
    const uint32_t table = velk::get_le32(&b[30]);
    const uint32_t third = velk::get_le32(&b[table + 16 + 64 + 4 * 2]);
    velk::put_le32(&b[third + 4], 0xFFFFFFF0u);        // record 3 runs far past the file
    velk::put_le32(&b[table + 16 + 16], 0x80000000u);  // free chain head -2^31
    std::ofstream("H.TBX", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));

    const int16_t t = open("H.TBX");
    ASSERT_GT(t, 0);
    int16_t st = 0;
    get(t, 3, &st);
    EXPECT_EQ(st, -910);
    velk::addr32_t a = 0;
    int16_t mode = 0;
    int32_t number = 3, len = 0;
    EXPECT_EQ(TBX_DS_LES(mode, t, k0, number, a, -1, len, 0), -910);
    EXPECT_EQ(a, 0u);
    get(t, INT32_MIN, &st);
    EXPECT_EQ(st, -931);
    EXPECT_EQ(TBX_DS_LOE(k0, t, INT32_MIN), -931);
    EXPECT_EQ(get(t, 2), std::string(30, 'x'));
    // The broken free chain is dropped; a new record gets a fresh number.
    const int32_t fresh = put(t, 0, "fresh");
    EXPECT_GT(fresh, 5);
    TBX_DAT_ZU(k0, t);
    const int16_t again = open("H.TBX");
    ASSERT_GT(again, 0);
    EXPECT_EQ(get(again, fresh), "fresh");
    EXPECT_EQ(get(again, 4), std::string(30, 'x'));
}

TEST_F(TbxTest, DamagedFileThatTookWritesStillOpens) {
    {
        const int16_t t = new_table(create("M.TBX"), 0, 4, 2);
        for (int i = 0; i < 40; ++i) put(t, 0, std::string(static_cast<size_t>(5 + i * 7 % 50), 'a'), "kkkk");
        for (int i = 3; i < 40; i += 5) TBX_DS_LOE(k0, t, i);
        TBX_DAT_ZU(k0, t);
    }
    const Bytes good = file_bytes("M.TBX");
    std::mt19937 rng(1712);
    const int rounds = velk_test::rounds(200, 1000);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        Bytes bad = good;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
            const size_t at = rng() % 2 ? rng() % 400 : rng() % bad.size();
            bad[at] = static_cast<uint8_t>(rng());
        }
        std::ofstream("F.TBX", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        const int16_t t = open("F.TBX");
        if (t <= 0) continue;
        int written = 0;
        for (int i = 0; i < 6; ++i) {
            int16_t st = 0;
            get(t, static_cast<int32_t>(1 + rng() % 45), &st);
            if (put(t, i % 2 ? 0 : static_cast<int32_t>(1 + rng() % 45), std::string(1 + rng() % 120, 'w'), "nnnn") > 0)
                ++written;
            TBX_DS_LOE(k0, t, static_cast<int32_t>(1 + rng() % 45));
        }
        TBX_DAT_ZU(k0, t);
        if (written == 0) continue;
        const int16_t again = open("F.TBX");
        EXPECT_GT(again, 0);
        if (again > 0) TBX_DAT_ZU(k0, again);
    }
}

// Every data record written again tells its new and old length, in its
// shape or another; a new record tells nothing.
TEST_F(TbxTest, RewrittenDataRecordTellsItsLengths) {
    const int16_t t = new_table(create("L.TBX"), 0);
    ASSERT_GT(t, 0);
    const auto lengths = [&] {
        std::vector<std::pair<long, long>> out;
        const std::string p = protocol();
        const std::string label = "TBX_TD_UEB:L\x84ngen";
        for (size_t at = p.find(label); at != std::string::npos; at = p.find(label, at + 1)) {
            char* end = nullptr;
            const long a = std::strtol(p.c_str() + at + label.size(), &end, 10);
            out.emplace_back(a, std::strtol(end, nullptr, 10));
        }
        return out;
    };
    const size_t before = lengths().size();
    const int32_t n = put(t, 0, "eins");
    ASSERT_GT(n, 0);
    // A new record may grow its table's record, which tells its own.
    const size_t start = lengths().size();
    EXPECT_GE(start, before);
    EXPECT_EQ(put(t, n, "zwei"), n);
    ASSERT_EQ(lengths().size(), start + 1);
    const auto same = lengths()[start];
    EXPECT_EQ(same.first, same.second);
    EXPECT_EQ(put(t, n, std::string(100, 'x')), n);
    ASSERT_EQ(lengths().size(), start + 2);
    const auto grown = lengths()[start + 1];
    EXPECT_GT(grown.first, grown.second);
    EXPECT_EQ(grown.second, same.first);
    EXPECT_EQ(get(t, n), std::string(100, 'x'));
    // The record that grew moved: new space, its new place, the old given back.
    const std::string p = protocol();
    const size_t moved = p.rfind("TBX_TD_UEB:L\x84ngen");
    const size_t longer = p.find("TBX_TD_UEB:Verl\x84ngern", moved);
    const size_t position = p.find("TBX_TD_UEB:Position", moved);
    const size_t empty = p.find("TBX_TD_UEB: Leersatz schreiben", moved);
    ASSERT_NE(longer, std::string::npos) << p.substr(moved);
    ASSERT_NE(position, std::string::npos) << p.substr(moved);
    ASSERT_NE(empty, std::string::npos) << p.substr(moved);
    EXPECT_LT(longer, position);
    EXPECT_LT(position, empty);
    char* end = nullptr;
    const long from = std::strtol(p.c_str() + position + std::strlen("TBX_TD_UEB:Position"), &end, 10);
    const long to = std::strtol(end, nullptr, 10);
    EXPECT_GT(from, 0);
    EXPECT_NE(to, from);
}

// The protocol is code page 850: "ä" is 0x84, never UTF-8's C3 A4.
TEST_F(TbxTest, DumpLinesAreCodePage850) {
    const int16_t t = new_table(create("U.TBX"), 0, 0, 1);
    put(t, 0, "eins");
    TBX_DUMP(1, 3, t);
    const std::string p = protocol();
    EXPECT_NE(p.find("   Dateil\x84nge  :"), std::string::npos) << p;
    EXPECT_NE(p.find(" Sonders\x84tze   :"), std::string::npos);
    EXPECT_NE(p.find("Datensatz"), std::string::npos);
    EXPECT_EQ(p.find("\xC3"), std::string::npos);
}

// A record the listing cannot name, or whose length ends the walk, beeps;
// the protocol holds no bell character.
TEST_F(TbxTest, DumpBeepsAtRecordsItCannotList) {
    struct Case {
        const char* what;
        size_t offset;  // in the first data record
        uint8_t byte;
    };
    for (const Case& c : {Case{"unknown type", 0, 99}, Case{"length 0", 4, 0}}) {
        SCOPED_TRACE(c.what);
        const int16_t t = new_table(create("B.TBX"), 0);
        put(t, 0, "eins");
        put(t, 0, "zwei");
        TBX_DAT_ZU(k0, t);
        Bytes b = file_bytes("B.TBX");
        // A write that failed leaves a shorter file: nothing is patched beyond it.
        ASSERT_GE(b.size(), 34u);
        const uint32_t table = velk::get_le32(&b[30]);
        ASSERT_LE(uint64_t{table} + 16 + 64 + 4, b.size());
        const uint32_t first = velk::get_le32(&b[table + 16 + 64]);
        ASSERT_LT(uint64_t{first} + c.offset, b.size());
        b[first + c.offset] = c.byte;
        std::ofstream("B.TBX", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        const int16_t again = open("B.TBX");
        ASSERT_GT(again, 0);
        const int32_t beeps = screen::beep_count();
        TBX_DUMP(1, 0, again);
        EXPECT_EQ(screen::beep_count(), beeps + 1);
        TBX_DAT_ZU(k0, again);
        EXPECT_EQ(protocol().find('\a'), std::string::npos);
    }
}

// Closing a file whose tables are still open warns and beeps. Given back by
// its caller, the file stays open for the table; deleted through the
// registry, it is closed with the table's header written, and the table
// answers without a file from then on.
TEST_F(TbxTest, ClosingAFileWithTablesOpenBeeps) {
    const std::string warning = "*** es sind noch Instanzen offen!";
    {
        const int16_t f = create("C.TBX");
        const int16_t t = new_table(f, 0);
        const int32_t beeps = screen::beep_count();
        EXPECT_EQ(TBX_DAT_ZU(k0, f), 0);
        EXPECT_EQ(screen::beep_count(), beeps + 1);
        EXPECT_NE(protocol().find(warning), std::string::npos);
        EXPECT_EQ(put(t, 0, "still open"), 1);
        TBX_TAB_ZU(k0, t);
        EXPECT_EQ(screen::beep_count(), beeps + 1);
    }
    {
        const int16_t f = create("D.TBX");
        const int16_t t = new_table(f, 0);
        ASSERT_EQ(put(t, 0, "kept"), 1);
        const std::string before = protocol();
        const int32_t beeps = screen::beep_count();
        POZ_LOE(f);
        EXPECT_EQ(screen::beep_count(), beeps + 1);
        const std::string lines = protocol().substr(before.size());
        EXPECT_NE(lines.find(warning), std::string::npos) << lines;
        EXPECT_NE(lines.find("TBX_DT_ZU-Datei geschlossen:"), std::string::npos) << lines;
        EXPECT_EQ(put(t, 0, "no file"), -933);
        TBX_TAB_ZU(k0, t);
    }
    const int16_t t = open("D.TBX");
    ASSERT_GT(t, 0);
    EXPECT_EQ(get(t, 1), "kept");
    EXPECT_EQ(TBX_INFO4(10, t), 1);
    TBX_DAT_ZU(k0, t);
}

TEST_F(TbxTest, VersionLineOnFirstUse) {
    create("V.TBX");
    EXPECT_NE(protocol().find(" _TBX.DLL Version  7.515  "), std::string::npos);
}

}  // namespace

namespace {

TEST_F(TbxTest, ProjectNotationNamesASibling) {
    fs::create_directories(dir_ / "PROJ");
    fs::create_directories(dir_ / "OTHER");
    fs::current_path(dir_ / "PROJ");
    const int16_t t = new_table(create("<OTHER>N.TBX"), 0);
    ASSERT_GT(t, 0);
    EXPECT_EQ(put(t, 0, "there"), 1);
    TBX_DAT_ZU(k0, t);
    EXPECT_TRUE(fs::exists(dir_ / "OTHER" / "N.TBX"));
    EXPECT_EQ(create("<../X>N.TBX"), -912);
}

}  // namespace

namespace {

TEST_F(TbxTest, PartialReadsAndWritesStayInsideTheData) {
    const int16_t t = new_table(create("P.TBX"), 0);
    int32_t number = 0;
    ASSERT_EQ(TBX_DO_NEU(k0, t, number, 10, 0), 0);
    ASSERT_EQ(number, 1);
    EXPECT_EQ(get(t, 1), std::string(10, '\0'));
    const char* text = "ABCDE";
    int32_t count = 5;
    ASSERT_EQ(TBX_DO_SHR(k0, t, 1, 8, velk::to_addr(text), count), 0);
    EXPECT_EQ(count, 2);  // only two bytes are left before the end
    char buf[32] = {};
    int32_t got = 0;
    ASSERT_EQ(TBX_DO_LES(k0, t, 1, 0, velk::to_addr(buf), 100, got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::string(buf + 8, 2), "AB");
    EXPECT_EQ(TBX_DO_LES(k0, t, 1, 10, velk::to_addr(buf), 4, got), -924);
    EXPECT_EQ(TBX_DO_LES(k0, t, 1, -1, velk::to_addr(buf), 4, got), -931);
    // Resizing keeps what fits.
    put(t, 1, "0123456789");
    ASSERT_EQ(TBX_DO_NEU(k0, t, number, 4, 0), 0);
    EXPECT_EQ(get(t, 1), "0123");
}

}  // namespace

namespace {

// With all 100 entries of the empty-record table in use, a record freed at
// the end of the file only shortens the file: every empty record listed
// before stays listed, so the bytes held by empty records are still the
// sum of the entries.
TEST_F(TbxTest, FreeingAtTheEndWithAFullEmptyTableKeepsEveryEntry) {
    const int16_t t = new_table(create("E.TBX"), 0);
    ASSERT_EQ(put(t, 0, "small"), 1);  // 24 bytes: the smallest empty record later
    for (int i = 2; i <= 201; ++i) ASSERT_EQ(put(t, 0, std::string(100, 'x')), i);
    for (int i = 1; i <= 199; i += 2) ASSERT_EQ(TBX_DS_LOE(k0, t, i), 0) << i;  // 100 separate empty records
    // A record too long for any empty record goes to the end, behind the
    // empty-record table; freeing it has no empty neighbour.
    ASSERT_EQ(put(t, 0, std::string(500, 'y')), 199);
    ASSERT_EQ(TBX_DS_LOE(k0, t, 199), 0);
    TBX_DAT_ZU(k0, t);

    const Bytes b = file_bytes("E.TBX");
    ASSERT_GE(b.size(), 128u);
    const uint32_t logical = velk::get_le32(&b[18]);
    const uint32_t held = velk::get_le32(&b[22]);
    const uint32_t table = velk::get_le32(&b[38]);
    ASSERT_NE(table, 0u);
    ASSERT_LE(table + 16u + 800u, b.size());
    uint32_t listed = 0;
    int entries = 0;
    bool small_listed = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t len = velk::get_le32(&b[table + 16 + i * 8]);
        if (len == 0) continue;
        ++entries;
        listed += len;
        if (len == 24) small_listed = true;
    }
    EXPECT_EQ(entries, 100);
    EXPECT_TRUE(small_listed);
    EXPECT_EQ(held, listed);
    EXPECT_EQ(logical, table + velk::get_le32(&b[table + 4]));  // the file ends with the empty-record table
}

}  // namespace

namespace {

// Index growth: a table at the end of the file grows in place, one that
// has to move is moved; each grows one block at a time. Every record keeps
// its number and data across close and reopen, numbers are handed out in
// ascending order, and the index always holds whole blocks.
TEST_F(TbxTest, IndexGrowthKeepsEveryRecord) {
    const int16_t f = create("G.TBX");
    ASSERT_GT(f, 0);
    const int16_t top = new_table(f, 1);
    int32_t numbers[3] = {};
    const int16_t alone = TBX_TAB_NEU(2, top, k0, 0, 0, 4, 0, numbers[0]);  // grows at the end of the file
    const int16_t a = TBX_TAB_NEU(2, top, k0, 4, 1, 4, 0, numbers[1]);      // these two alternate: each moves
    const int16_t b = TBX_TAB_NEU(2, top, k0, 0, 0, 8, 0, numbers[2]);
    ASSERT_GT(alone, 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::mt19937 rng(48);
    const auto text_of = [](char table, int n) { return std::string(1, table) + std::to_string(n * 7919); };
    for (int i = 1; i <= 600; ++i) ASSERT_EQ(put(alone, 0, text_of('s', i)), i);
    for (int i = 1; i <= 1500; ++i) {
        const std::string key = "k" + std::to_string(i % 1000);
        ASSERT_EQ(put(a, 0, text_of('a', i) + std::string(rng() % 40, '.'), key.substr(0, 4)), i);
        ASSERT_EQ(put(b, 0, text_of('b', i)), i);
    }
    const int32_t highest_a = TBX_INFO4(14, a), highest_b = TBX_INFO4(14, b);
    // One block at a time, moved or not.
    EXPECT_EQ(highest_a, 1500);
    EXPECT_EQ(highest_b, 1504);
    EXPECT_EQ(TBX_INFO4(14, alone), 600);
    for (int16_t t : {alone, a, b, top}) TBX_TAB_ZU(k0, t);
    ASSERT_EQ(TBX_DAT_ZU(k0, f), 0);

    const int16_t g = open("G.TBX");
    ASSERT_GT(g, 0);
    const int16_t r_alone = TBX_TAB_AUF(2, g, numbers[0]);
    const int16_t r_a = TBX_TAB_AUF(2, g, numbers[1]);
    const int16_t r_b = TBX_TAB_AUF(2, g, numbers[2]);
    ASSERT_GT(r_alone, 0);
    ASSERT_GT(r_a, 0);
    ASSERT_GT(r_b, 0);
    for (int i = 1; i <= 600; ++i) ASSERT_EQ(get(r_alone, i), text_of('s', i)) << i;
    rng.seed(48);
    for (int i = 1; i <= 1500; ++i) {
        ASSERT_EQ(get(r_a, i), text_of('a', i) + std::string(rng() % 40, '.')) << i;
        ASSERT_EQ(get(r_b, i), text_of('b', i)) << i;
    }
    EXPECT_EQ(TBX_INFO4(10, r_a), 1500);
    EXPECT_EQ(TBX_INFO4(14, r_a), highest_a);
    // The numbers taken at once stay free and come next.
    EXPECT_EQ(put(r_a, 0, "next", "next"), 1501);
}

}  // namespace
