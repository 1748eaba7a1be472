// Damaged files of the drawing layer: symbol libraries, the dictionaries of
// the character input and the stored section table. Each reader must answer
// with a status and never read or write outside its buffers (the test build
// runs under the sanitizers). Fixed seeds and round counts.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "block/blocks.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "cvmod_fuzz.h"
#include "menu_fixture.h"
#include "velk/le.h"
#include "test_dir.h"

namespace cad_test {
namespace {

using cvmod_fuzz::Bytes;
using cvmod_fuzz::slurp;
using cvmod_fuzz::spit;

// One damage of a sound file, mostly in the heads, where the positions and
// counts are.
Bytes mutate(Bytes b, std::mt19937& rng) {
    static constexpr uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x7FFFu, 0x8000u, 1u};
    return cvmod_fuzz::mutate(std::move(b), rng, 128, 300, kWords);
}

// ---- symbol libraries ----

class SymbolFuzz : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        file1_ = dir_ / "one.syb";
        file2_ = dir_ / "two.syb";
    }
    void TearDown() override {
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        CadTest::TearDown();
    }
    // A library with symbols 1..count (n pairs each) and a group table.
    void build(const std::string& path, int16_t count) {
        cad::set_symbol_files(path.c_str(), (dir_ / "none.syb").c_str());
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        char name[40];
        std::memset(name, 'S', sizeof name);
        for (int16_t n = 1; n <= count; ++n) {
            std::vector<float> e;
            for (int i = 0; i <= n % 7; ++i) e.insert(e.end(), {static_cast<float>(i), static_cast<float>(n)});
            ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, e.data(),
                                   static_cast<int16_t>(e.size() / 2), name, sizeof name),
                      1);
        }
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{16}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
        for (int g = 0; g < 3; ++g) {
            uint8_t rec[16];
            std::memset(rec, ' ', 12);
            rec[0] = static_cast<uint8_t>('A' + g);
            velk::put_le16(rec + 12, static_cast<uint16_t>(1 + g * 5));
            velk::put_le16(rec + 14, static_cast<uint16_t>(5 + g * 5));
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
        }
        ASSERT_EQ(SYMF_GRU(int16_t{1}, t), 1);
        ASSERT_EQ(SYMF_CLOSE(), 1);
    }
    // Every reader of an open library.
    static void read_all() {
        if (GR_SYMINI(int16_t{0}) != 1) return;
        std::vector<float> out(4096);
        for (int16_t num : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{3}, int16_t{7}, int16_t{14}, int16_t{15},
                            int16_t{16}, int16_t{32767}}) {
            velk::addr32_t a = velk::to_addr(out.data());
            int16_t n = 0;
            CACHE_SYM(int16_t{1}, num, a, n);
            char name[40];
            SYM_OBJNAM(num, name, sizeof name);
            int16_t her = 0;
            SYM_HERNUM(num, her);
            float b[4];
            GR_SYMBMM(num, b[0], b[1], b[2], b[3]);
            GR_SYMEXI(num);
            SYM_IM_CACHE(num);
        }
        int16_t handle = 0;
        const int16_t count = SYM_NUM_MERGE(int16_t{0}, handle);
        SYM_NUMMER(int16_t{0});
        for (int16_t i = 1; i <= std::min<int16_t>(count, 20); ++i) SYM_NUMMER(i);
        for (int16_t mode : {int16_t{-1}, int16_t{0}, int16_t{1}}) SYM_INDEX(mode, int16_t{9});
        SYM_GRU_MERGE(int16_t{0}, handle);
        EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    }

    plat_test::TempDir dir_;
    std::string file1_, file2_;
};

// The index's key is the 2-byte number: an index stored with a longer key
// is not taken (its lookups would read past the number).
TEST_F(SymbolFuzz, IndexWithAnotherKeyIsNotTaken) {
    // A library that could not be built (memory refused in a walk) has no
    // head to read the index position from.
    ASSERT_NO_FATAL_FAILURE(build(file1_, 5));
    Bytes b = slurp(file1_);
    ASSERT_GE(b.size(), 24u);
    const int32_t index = velk::get_i32(b.data() + 16);
    ASSERT_GT(index, 24);
    ASSERT_LE(int64_t{index} + 10, static_cast<int64_t>(b.size()));
    ASSERT_EQ(velk::get_i16(b.data() + index + 8), 2);  // the key length in the table's header
    velk::put_le16(b.data() + index + 8, 20);
    spit(file1_, b);
    cad::set_symbol_files(file1_.c_str(), file2_.c_str());
    EXPECT_EQ(GR_SYMINI(int16_t{0}), -5);
    std::vector<float> out(64);
    velk::addr32_t a = velk::to_addr(out.data());
    int16_t n = 0;
    EXPECT_NE(CACHE_SYM(int16_t{1}, int16_t{3}, a, n), 0);
}

TEST_F(SymbolFuzz, DamagedLibrariesGiveAStatusNeverACrash) {
    build(file1_, 15);
    build(file2_, 4);
    const Bytes one = slurp(file1_), two = slurp(file2_);
    cad::set_symbol_files(file1_.c_str(), file2_.c_str());
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        spit(file1_, mutate(one, rng));
        spit(file2_, round % 3 == 0 ? mutate(two, rng) : two);
        read_all();
    }
}

// ---- the dictionaries of the character input ----

class DictionaryFuzz : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        cad::set_symbol_files((dir_ / "velk7.syb").c_str(), (dir_ / "none.syb").c_str());
        cad::set_dictionary_folder(dir_.path().c_str());
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        const float square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        char name[40];
        std::memset(name, ' ', sizeof name);
        for (int16_t n = 1; n <= 40; ++n)
            ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{5}, name, 40), 1);
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        ASSERT_EQ(SYMF_CLOSE(), 1);
    }
    void TearDown() override {
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        cad::set_dictionary_folder(nullptr);
        block::blocks_reset();
        MenuTest::TearDown();
    }
    // CHINA.WRD with records of `length` bytes (16 at least) and CHINA.NUM.
    void dictionary(int16_t length) {
        std::ofstream num(dir_ / "CHINA.NUM", std::ios::binary);
        for (int16_t n = 21; n <= 60; ++n) num.put(static_cast<char>(n)).put(0);
        num.close();
        const std::string wrd = dir_ / "CHINA.WRD";
        std::filesystem::remove(wrd);
        const int16_t t = STB_NEU(int16_t{1}, wrd.c_str(), static_cast<int32_t>(wrd.size()), length, int16_t{2},
                                  int16_t{11}, int16_t{0}, int16_t{0});
        ASSERT_GT(t, 0);
        for (int w = 0; w < 6; ++w) {
            Bytes rec(static_cast<size_t>(length), static_cast<uint8_t>('#'));
            std::memset(rec.data(), ' ', 11);
            std::memset(rec.data(), 'A' + w, 3);
            velk::put_le32(rec.data() + 11, static_cast<uint32_t>(w * 10));
            rec[15] = static_cast<uint8_t>(5 + w);
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec.data())), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    }
    // Runs the input window on the keys (then Enter) over a blank text.
    static int16_t type_keys(std::string& text, const std::string& keys) {
        for (char c : keys) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
        steps().push_back(key(10));
        int16_t cursor = 1;
        const auto length = static_cast<int16_t>(text.size());
        const int16_t rc = TXT_INP_SYM(int16_t{274}, text.data(), length, length, cursor);
        steps().clear();
        return rc;
    }
    plat_test::TempDir dir_;
};

// Records longer than the fields the lookup uses are valid: the lookup reads
// a whole record, whatever its length.
TEST_F(DictionaryFuzz, LongWordRecordsAreReadWhole) {
    for (int16_t length : {int16_t{16}, int16_t{64}, int16_t{65}, int16_t{300}}) {
        SCOPED_TRACE(length);
        dictionary(length);
        std::string text(20, ' ');
        EXPECT_EQ(type_keys(text, "+"), 1);
        EXPECT_EQ(text.substr(0, 5), "$[21]");
        EXPECT_FALSE(ran_out());
        ran_out() = false;
    }
}

TEST_F(DictionaryFuzz, DamagedDictionariesGiveAStatusNeverACrash) {
    dictionary(16);
    const Bytes wrd = slurp(dir_ / "CHINA.WRD"), num = slurp(dir_ / "CHINA.NUM");
    std::mt19937 rng(5150);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        spit(dir_ / "CHINA.WRD", round % 4 == 3 ? wrd : mutate(wrd, rng));
        spit(dir_ / "CHINA.NUM", round % 4 == 3 ? mutate(num, rng) : num);
        std::string text(20, ' ');
        // The first word's candidates, a typed word, a row digit, another word.
        const int16_t rc = type_keys(text, "+CCC2+\x08\x08\x08ZZZ+");
        EXPECT_TRUE(rc == 0 || rc == 1 || rc == -1) << rc;
        ran_out() = false;
    }
}

// ---- the stored section table ----

class SectionFuzz : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        start(1);
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
    }
};

TEST_F(SectionFuzz, DamagedSectionRecordsAreRefusedOrUsableWhole) {
    ASSERT_EQ(CADADEF(int16_t{15}, 10.f, 10.f, 90.f, 90.f), 2);
    ASSERT_EQ(CADADEF(int16_t{15}, 20.f, 20.f, 80.f, 80.f), 3);
    ASSERT_EQ(CADADEF(int16_t{7}, 30.f, 30.f, 40.f, 40.f), 4);
    ASSERT_EQ(CADSTI(int16_t{2}, int16_t{20210}), 0);
    const Bytes good = records()[(std::pair<int16_t, int16_t>{2, 20210})];
    Bytes buffer(static_cast<size_t>(CADAUDS(int16_t{0}, 0, int16_t{0})));
    ASSERT_EQ(CADAUDS(int16_t{20}, velk::to_addr(buffer.data()), static_cast<int16_t>(buffer.size())),
              static_cast<int16_t>(buffer.size()));
    const Bytes good_buffer = buffer;
    std::mt19937 rng(808);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes bad = mutate(good, rng);
        // Mostly whole records, so the table checks are reached.
        if (round % 4 != 0) bad.resize(good.size(), 0);
        records()[{2, 20210}] = bad;
        // Any answer: a damaged record is read or refused, never a crash.
        (void)CADSTI(int16_t{1}, int16_t{20210});
        CADADEF(int16_t{34}, 0.f, 0.f, 10.f, 10.f);
        CADADEF(int16_t{15}, 1.f, 1.f, 9.f, 9.f);
        CADADEF(int16_t{13}, 2.f, 2.f, 3.f, 3.f);
        Bytes b = mutate(good_buffer, rng);
        b.resize(good_buffer.size(), 0);
        const int16_t mode = static_cast<int16_t>(round % 3 == 0 ? 10 : round % 3 == 1 ? 11 : 14);
        CADAUDS(mode, velk::to_addr(b.data()), static_cast<int16_t>(b.size()));
        CADADEF(int16_t{34}, 0.f, 0.f, 10.f, 10.f);
        const std::vector<uint8_t> t = table();
        const int16_t count = word(t, 402), current = word(t, 400);
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 20);
        EXPECT_GE(current, 1);
        EXPECT_LE(current, count);
    }
}

}  // namespace
}  // namespace cad_test
