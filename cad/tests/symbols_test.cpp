// Symbol libraries built with the writer routines: file 1 hides file 2,
// the cache of ten definitions, the merged number list and its index, the
// use count, locked and damaged libraries.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "cad_fixture.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "test_dir.h"

namespace cad_test {
namespace {

struct Symbol {
    int16_t number;
    std::string name;
    std::vector<float> elements;  // x, y pairs
};

// A square of side s with a pen-up mark first.
std::vector<float> square(float s) { return {1e10f, 0, 0, 0, s, 0, s, s, 0, s, 0, 0}; }

class SymbolsTest : public CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        file1_ = dir_ / "one.syb";
        file2_ = dir_ / "two.syb";
        cad::set_symbol_files(file1_.c_str(), file2_.c_str());
    }
    void TearDown() override {
        // A build a failed step left open is ended, as its caller would; the
        // tests that build check their own close.
        (void)SYMF_CLOSE();
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        CadTest::TearDown();
    }
    // Builds a library at path with the writer routines (they write file 1).
    struct Group {
        std::string name;
        int16_t first, last;
    };
    void build(const std::string& path, const std::vector<Symbol>& symbols, const std::vector<Group>& groups = {}) {
        cad::set_symbol_files(path.c_str(), file2_.c_str());
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(her, 0);
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        for (const Symbol& s : symbols) {
            char name[40];
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, s.name.data(), s.name.size());
            const auto n = static_cast<int16_t>(s.elements.size() / 2);
            ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, s.number, int16_t{0}, 0.f, 0.f, 1.f, 1.f, s.elements.data(), n, name,
                                   sizeof name),
                      1);
        }
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        if (!groups.empty()) {
            int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{16}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
            ASSERT_GT(t, 0);
            for (const Group& gr : groups) {
                uint8_t rec[16];
                std::memset(rec, ' ', 12);
                std::memcpy(rec, gr.name.data(), gr.name.size());
                velk::put_le16(rec + 12, static_cast<uint16_t>(gr.first));
                velk::put_le16(rec + 14, static_cast<uint16_t>(gr.last));
                ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
            }
            ASSERT_EQ(SYMF_GRU(int16_t{1}, t), 1);
        }
        ASSERT_EQ(SYMF_CLOSE(), 1);
        cad::set_symbol_files(file1_.c_str(), file2_.c_str());
    }
    static std::vector<uint8_t> bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void patch(const std::string& path, size_t offset, const std::vector<uint8_t>& b) {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static int32_t state_word(const std::string& path) { return velk::get_i32(bytes(path).data() + 4); }
    static void set_state_word(const std::string& path, int32_t v) {
        std::vector<uint8_t> b(4);
        velk::put_le32(b.data(), static_cast<uint32_t>(v));
        patch(path, 4, b);
    }
    static std::vector<float> elements(int16_t num) {
        std::vector<float> out(64);
        velk::addr32_t a = velk::to_addr(out.data());
        int16_t n = 0;
        if (CACHE_SYM(int16_t{1}, num, a, n) != 0) return {};
        out.resize(static_cast<size_t>(n) * 2);
        return out;
    }
    static velk::addr32_t cached(int16_t num) {
        velk::addr32_t a = 0;
        int16_t n = 0;
        return CACHE_SYM(int16_t{2}, num, a, n) == 0 ? a : 0;
    }

    plat_test::TempDir dir_;
    std::string file1_, file2_;
};

TEST_F(SymbolsTest, FileOneHidesFileTwo) {
    build(file1_, {{5, "FUENF", square(1)}, {12, "ZWOELF EINS", square(2)}});
    build(file2_, {{7, "SIEBEN", square(3)}, {12, "ZWOELF ZWEI", square(4)}});
    ASSERT_EQ(GR_SYMINI(int16_t{0}), 1);
    EXPECT_EQ(GR_SYMINI(int16_t{0}), -3) << "already open";
    EXPECT_EQ(elements(12), square(2));
    EXPECT_EQ(elements(7), square(3));
    EXPECT_TRUE(elements(99).empty());
    int16_t handle = 0;
    EXPECT_EQ(SYM_NUM_MERGE(int16_t{0}, handle), 3) << "12 is listed once";
    char name[40];
    ASSERT_EQ(SYM_OBJNAM(int16_t{12}, name, sizeof name), 1);
    EXPECT_EQ(std::string(name, 11), "ZWOELF EINS");
    EXPECT_EQ(SYM_OBJNAM(int16_t{99}, name, sizeof name), -1);
    // The merged list and its index: 5, 7, 12.
    EXPECT_EQ(SYM_NUMMER(int16_t{0}), 3);
    EXPECT_EQ(SYM_NUMMER(int16_t{2}), 7);
    EXPECT_EQ(SYM_NUMMER(int16_t{4}), -1);
    struct Case {
        int16_t mode, num, position;
    } cases[] = {
        {0, 7, 2}, {0, 6, 0}, {1, 6, 2}, {-1, 6, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 13, -1}, {-1, 13, 3}, {1, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(SYM_INDEX(c.mode, c.num), c.position) << c.mode << " " << c.num;
    float box[4] = {};
    EXPECT_EQ(GR_SYMBMM(int16_t{12}, box[0], box[1], box[2], box[3]), 1);
    EXPECT_EQ(box[2], 1.f);
    EXPECT_EQ(GR_SYMEXI(int16_t{7}), 1);
    EXPECT_EQ(GR_SYMEXI(int16_t{99}), 0);
    EXPECT_EQ(SYM_IM_CACHE(int16_t{99}), 0);
    EXPECT_EQ(state_word(file1_), 1) << "one session has it open";
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    EXPECT_EQ(state_word(file1_), 0);
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), -5);
}

TEST_F(SymbolsTest, GroupTablesAreMergedLikeTheNumbers) {
    build(file1_, {{5, "FUENF", square(1)}}, {{"BAEUME", 100, 199}});
    build(file2_, {{7, "SIEBEN", square(3)}}, {{"BAEUME", 1, 5}, {"SCHACHT", 300, 399}});
    int16_t handle = 0;
    ASSERT_EQ(SYM_GRU_MERGE(int16_t{0}, handle), 2);
    uint8_t rec[16];
    ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(rec)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 6), "BAEUME");
    EXPECT_EQ(velk::get_i16(rec + 12), 100) << "file 1's group wins";
    EXPECT_EQ(elements(5), square(1)) << "the index table ends where the groups begin";
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    build(file1_, {{5, "FUENF", square(1)}});
    build(file2_, {{7, "SIEBEN", square(3)}});
    EXPECT_EQ(SYM_GRU_MERGE(int16_t{0}, handle), -2);
}

// A group table that memory or a read error kept from loading is a failure,
// never "no groups" (-2) nor the other library's groups alone.
TEST_F(SymbolsTest, AGroupTableThatCouldNotBeReadFailsTheMerge) {
    build(file1_, {{5, "FUENF", square(1)}}, {{"BAEUME", 100, 199}});
    build(file2_, {{7, "SIEBEN", square(3)}}, {{"BAEUME", 1, 5}, {"SCHACHT", 300, 399}});
    int16_t handle = 0, merged = 0;
    const auto whole_or_failed = [&] {
        EXPECT_NE(merged, -2) << "a failed read told as no groups";
        if (merged < 0) return;
        ASSERT_EQ(merged, 2);
        uint8_t rec[16];
        ASSERT_GT(STB_LES(handle, int16_t{1}, velk::to_addr(rec)), 0);
        EXPECT_EQ(velk::get_i16(rec + 12), 100) << "file 2's group in place of file 1's";
    };
    const auto reset = [] { (void)GR_SYMINI(int16_t{-1}); };  // open or not
    const auto merge = [&] {
        handle = 0;
        merged = SYM_GRU_MERGE(int16_t{0}, handle);
        return int64_t{merged};
    };
    plat_test::allocation_walk(reset, merge, [&](const plat_test::AllocStep& step, int64_t) {
        EXPECT_EQ(step.guarded, 0) << "a guard caught the refusal";
        whole_or_failed();
    });
    const plat_test::Walk walk{reset, merge, [&](bool, int64_t) { whole_or_failed(); }};
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kRead, "*one.syb"), 0);
}

// A merged number list that memory, a handle or a read error kept from
// being built whole is a failure, never kept as the list: not a part of the
// symbols, nor one with a blank name where a name could not be read.
TEST_F(SymbolsTest, ANumberListThatCouldNotBeMergedWholeFailsTheMerge) {
    build(file1_, {{5, "FUENF", square(1)}, {12, "ZWOELF EINS", square(2)}, {20, "ZWANZIG", square(1)}});
    build(file2_, {{7, "SIEBEN", square(3)}, {12, "ZWOELF ZWEI", square(4)}, {30, "DREISSIG", square(2)}});
    const std::vector<std::pair<int16_t, std::string>> whole = {
        {5, "FUENF"}, {7, "SIEBEN"}, {12, "ZWOELF EINS"}, {20, "ZWANZIG"}, {30, "DREISSIG"}};
    int16_t handle = 0, merged = 0;
    const auto whole_or_failed = [&] {
        if (merged < 0) {
            EXPECT_EQ(SYM_NUMMER(int16_t{1}), -1) << "a failed merge left a current list";
            return;
        }
        ASSERT_EQ(merged, static_cast<int16_t>(whole.size())) << "a list merged in part";
        for (size_t i = 0; i < whole.size(); ++i) {
            uint8_t rec[42];
            ASSERT_GE(STB_LES(handle, static_cast<int16_t>(i + 1), velk::to_addr(rec)), 0);
            EXPECT_EQ(velk::get_i16(rec), whole[i].first);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 2), whole[i].second.size()), whole[i].second)
                << "symbol " << whole[i].first << " without its name";
        }
    };
    const auto reset = [] { (void)GR_SYMINI(int16_t{-1}); };  // open or not
    const auto merge = [&] {
        handle = 0;
        merged = SYM_NUMMER(int16_t{0});
        if (merged >= 0) {
            EXPECT_EQ(SYM_NUM_MERGE(int16_t{0}, handle), merged) << "the list is built once";
        }
        return int64_t{merged};
    };
    plat_test::allocation_walk(reset, merge, [&](const plat_test::AllocStep& step, int64_t) {
        EXPECT_EQ(step.guarded, 0) << "a guard caught the refusal";
        whole_or_failed();
    });
    for (const char* file : {"*one.syb", "*two.syb"}) {
        SCOPED_TRACE(file);
        const plat_test::Walk walk{reset, merge, [&](bool, int64_t) { whole_or_failed(); }};
        EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kRead, file), 0);
    }
    // A failure is not kept: the next call builds the whole list.
    reset();
    merge();
    whole_or_failed();
    EXPECT_EQ(merged, 5);
}

TEST_F(SymbolsTest, EleventhSymbolReplacesTheOneUsedLongestAgo) {
    std::vector<Symbol> symbols;
    for (int16_t i = 1; i <= 11; ++i) symbols.push_back({i, "S" + std::to_string(i), square(i)});
    build(file1_, symbols);
    std::vector<velk::addr32_t> blocks;
    for (int16_t i = 1; i <= 10; ++i) blocks.push_back(cached(i));
    ASSERT_NE(blocks[0], 0u);
    EXPECT_EQ(cached(11), blocks[0]) << "symbol 1's entry is taken, its block reused";
    EXPECT_EQ(cached(2), blocks[1]) << "still cached";
    EXPECT_EQ(cached(1), blocks[2]) << "1 comes back in place of 3, now the oldest";
    EXPECT_EQ(elements(1), square(1));
}

TEST_F(SymbolsTest, UseCountAndLocks) {
    build(file1_, {{5, "FUENF", square(1)}});
    ASSERT_EQ(GR_SYMINI(int16_t{0}), 1);
    EXPECT_EQ(state_word(file1_), 1);
    EXPECT_EQ(SYMF_MAKE(int16_t{1}), -3) << "a session has the library open";
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    // A count left behind by a program that ended without closing keeps
    // the library from a rebuild until the count is reset.
    set_state_word(file1_, 1);
    EXPECT_EQ(SYMF_MAKE(int16_t{1}), -3);
    set_state_word(file1_, -100000);
    EXPECT_EQ(SYMF_MAKE(int16_t{1}), -3) << "a build mark left behind";
    EXPECT_EQ(SYM_LOCK_RESET(int16_t{1}), 0);
    EXPECT_EQ(SYMF_MAKE(int16_t{1}), 1);
    EXPECT_EQ(SYMF_CLOSE(), -1) << "closed without an index table";
    // A library being rebuilt cannot be read, and hides file 2 as well.
    build(file2_, {{7, "SIEBEN", square(3)}});
    build(file1_, {{5, "FUENF", square(1)}});
    set_state_word(file1_, -100000);
    EXPECT_EQ(GR_SYMINI(int16_t{0}), -5);
    EXPECT_TRUE(elements(7).empty());
    EXPECT_EQ(SYM_LOCK_RESET(int16_t{1}), 0);
    EXPECT_EQ(elements(7), square(3));
}

// The close of a rebuild answers 1 only when its header reached the file:
// writes past a file-size limit of 0 fail as on a full disk.
TEST_F(SymbolsTest, CloseFailsWhenTheHeaderCannotBeWritten) {
    build(file1_, {{5, "FUENF", square(1)}});
    ASSERT_EQ(SYMF_MAKE(int16_t{2}), 1);
    ASSERT_EQ(state_word(file1_), -100000);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const int16_t closed = SYMF_CLOSE();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(closed, -1);
    EXPECT_EQ(state_word(file1_), -100000) << "the library is still locked";
}

// A definition that cannot be written leaves no index record behind: its
// number stays missing and the next symbol keeps its own definition.
TEST_F(SymbolsTest, FailedDefinitionWriteEntersNoIndexRecord) {
    ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
    int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(her, 0);
    ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
    char name[40];
    std::memset(name, ' ', sizeof name);
    const auto add = [&](int16_t num, const std::vector<float>& e) {
        return SYMF_VECSCHR(int16_t{1}, num, int16_t{0}, 0.f, 0.f, 1.f, 1.f, e.data(),
                            static_cast<int16_t>(e.size() / 2), name, int32_t{sizeof name});
    };
    ASSERT_EQ(add(5, square(1)), 1);
    const size_t size = bytes(file1_).size();
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = old;
    full.rlim_cur = size;  // a full disk
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const int16_t failed = add(6, square(2));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failed, -3);
    EXPECT_EQ(bytes(file1_).size(), size) << "no part of the record is left";
    ASSERT_EQ(add(7, square(3)), 1);
    ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
    ASSERT_EQ(SYMF_CLOSE(), 1);
    EXPECT_EQ(elements(5), square(1));
    EXPECT_TRUE(elements(6).empty()) << "symbol 6 was never stored";
    EXPECT_EQ(elements(7), square(3));
}

TEST_F(SymbolsTest, DamagedDefinitionIsMissingNotRead) {
    // A library that could not be built (memory refused in a walk) has no
    // head to read the positions from.
    ASSERT_NO_FATAL_FAILURE(build(file1_, {{5, "FUENF", square(1)}, {6, "SECHS", square(2)}}));
    const std::vector<uint8_t> b = bytes(file1_);
    ASSERT_GE(b.size(), 24u);
    const int32_t first = velk::get_i32(&b[8]) + velk::get_i32(&b[12]);  // behind the HER table
    std::vector<uint8_t> count(2);
    velk::put_le16(count.data(), 30000);
    patch(file1_, static_cast<size_t>(first) + 44, count);
    EXPECT_TRUE(elements(5).empty()) << "more elements than the file holds";
    EXPECT_EQ(elements(6), square(2));
    // An index table position past the end of the file: nothing is loaded.
    EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
    std::vector<uint8_t> position(4);
    velk::put_le32(position.data(), 1u << 30);
    patch(file1_, 16, position);
    EXPECT_EQ(GR_SYMINI(int16_t{0}), -5);
}

// A symbol chosen with F2 goes in at the cursor as its reference, only
// when the whole text still fits.
TEST(TextSymbols, ReferenceAtTheCursor) {
    cad::set_symbol_chooser([](int16_t, int16_t, int16_t& number) -> int16_t {
        number = 12;
        return 0;
    });
    struct Case {
        std::string text;
        int16_t cursor, key;
        int16_t result;
        std::string after;
        int16_t cursor_after;
    } cases[] = {
        {"AB CD               ", 5, 273, 1, "AB C$[12]D          ", 10},
        {"AB CD   ", 5, 273, 0, "AB CD   ", 5},          // no room for the reference
        {"ABCDEFGHIJ  ", 3, 273, 0, "ABCDEFGHIJ  ", 3},  // it would push "IJ" out
        {"AB     ", 3, 273, 1, "AB$[12]", 7},            // behind the text: nothing moves
        {"AB CD   ", 5, 274, 0, "AB CD   ", 5},          // not F2
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        int16_t cursor = c.cursor;
        const auto length = static_cast<int16_t>(t.size());
        EXPECT_EQ(TXT_INP_SYM(c.key, t.data(), length, length, cursor), c.result) << c.text;
        EXPECT_EQ(t, c.after);
        EXPECT_EQ(cursor, c.cursor_after) << c.text;
    }
    cad::set_symbol_chooser(nullptr);
    std::string t = "AB CD   ";
    int16_t cursor = 1;
    EXPECT_EQ(TXT_INP_SYM(int16_t{273}, t.data(), 8, int16_t{8}, cursor), 0) << "no library, no symbol";
}

}  // namespace
}  // namespace cad_test

namespace cad_test {
namespace {

// A library built with the k-th call on it failing (and coming back
// short), for every k a clean build makes: the routine whose call failed
// says so and the build stops there; the library then either does not
// open (locked, or without its index) or opens whole with every symbol.
TEST_F(SymbolsTest, ABuildWithAFailingCallDoesNotOpenOrIsWhole) {
    const std::vector<Symbol> symbols = {
        {5, "FUENF", square(1)}, {12, "ZWOELF", square(2)}, {30, "DREISSIG", square(3)}};
    const auto build_steps = [&]() -> int64_t {
        if (const int16_t rc = SYMF_MAKE(int16_t{1}); rc != 1) return rc;
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        if (her <= 0) return -100;
        if (const int16_t rc = SYMF_HER(int16_t{1}, her); rc != 1) return rc;
        for (const Symbol& s : symbols) {
            char name[40];
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, s.name.data(), s.name.size());
            const int16_t rc = SYMF_VECSCHR(int16_t{1}, s.number, int16_t{0}, 0.f, 0.f, 1.f, 1.f, s.elements.data(),
                                            static_cast<int16_t>(s.elements.size() / 2), name, sizeof name);
            if (rc != 1) return rc;
        }
        if (const int16_t rc = SYMBOL_STB_WRITE(); rc != 1) return rc;
        return SYMF_CLOSE();
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const plat_test::Walk walk{[&] {
                                       (void)SYMF_CLOSE();            // what a failed build left open
                                       (void)GR_SYMINI(int16_t{-1});  // open or not
                                       std::filesystem::remove(file1_);
                                   },
                                   build_steps,
                                   [&](bool failed, int64_t result) {
                                       (void)SYMF_CLOSE();  // what a failed build left open
                                       if (!failed) {
                                           EXPECT_EQ(result, 1);
                                       }
                                       if (result != 1) {
                                           EXPECT_LT(result, 0) << "a failure answered as success";
                                       }
                                       // A library that opens (its header written before a flush
                                       // failed, say) holds every symbol; one told as done opens.
                                       const int16_t opened = GR_SYMINI(int16_t{0});
                                       if (result == 1) {
                                           EXPECT_EQ(opened, 1);
                                       }
                                       if (opened != 1) return;
                                       for (const Symbol& s : symbols)
                                           EXPECT_EQ(elements(s.number), s.elements) << s.number;
                                       EXPECT_EQ(GR_SYMINI(int16_t{-1}), 1);
                                   }};
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*one.syb"), 5);
    }
}

// Memory refused anywhere in opening and reading: every routine answers it
// itself, and file 2's symbol never stands in for file 1's.
TEST_F(SymbolsTest, RefusedMemoryNeverShowsFileTwoInPlaceOfFileOne) {
    build(file1_, {{12, "ZWOELF EINS", square(2)}});
    build(file2_, {{7, "SIEBEN", square(3)}, {12, "ZWOELF ZWEI", square(4)}});
    int16_t opened = 0, named = 0, loaded = 0, count = 0;
    char name[40];
    std::vector<float> points;
    plat_test::allocation_walk(
        [&] {
            (void)GR_SYMINI(int16_t{-1});  // open or not
            // A fresh start for each step: a lock the step left is cleared.
            (void)SYM_LOCK_RESET(int16_t{1});
            (void)SYM_LOCK_RESET(int16_t{2});
            std::memset(name, ' ', sizeof name);
            points.assign(64, 0.f);
        },
        [&] {
            velk::addr32_t a = velk::to_addr(points.data());
            int16_t n = 0;
            opened = GR_SYMINI(int16_t{0});
            named = SYM_OBJNAM(int16_t{12}, name, sizeof name);
            loaded = CACHE_SYM(int16_t{1}, int16_t{12}, a, n);
            count = loaded == 0 ? n : 0;
            return int64_t{opened};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << "a guard caught the refusal";
            EXPECT_TRUE(opened == 1 || opened == -5) << opened;
            if (named == 1) {
                EXPECT_EQ(std::string(name, 11), "ZWOELF EINS");
            }
            EXPECT_TRUE(loaded == 0 || loaded == -1 || loaded == -2) << loaded;
            if (loaded == 0) {
                points.resize(static_cast<size_t>(count) * 2);
                EXPECT_EQ(points, square(2));
            }
        });
}

// Memory refused while a library is built: the writer routines answer it
// themselves, and a build that answered success opens whole.
TEST_F(SymbolsTest, RefusedMemoryInABuildIsAnsweredByTheWriters) {
    char name[40];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "FUENF", 5);
    const std::vector<float> points = square(1);
    int16_t made = 0, written = 0, closed = 0;
    plat_test::allocation_walk(
        [&] {
            (void)GR_SYMINI(int16_t{-1});  // open or not
            // A fresh start for each step, whatever the last one left.
            (void)SYMF_CLOSE();
            (void)SYM_LOCK_RESET(int16_t{1});
        },
        [&] {
            made = SYMF_MAKE(int16_t{1});
            int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
            written = closed = 0;
            if (made != 1 || her <= 0 || SYMF_HER(int16_t{1}, her) != 1) return int64_t{made};
            written = SYMF_VECSCHR(int16_t{1}, int16_t{5}, int16_t{0}, 0.f, 0.f, 1.f, 1.f, points.data(), int16_t{6},
                                   name, sizeof name);
            if (written == 1 && SYMBOL_STB_WRITE() == 1) closed = SYMF_CLOSE();
            return int64_t{made};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << "a guard caught the refusal";
            EXPECT_TRUE(made == 1 || made == -1 || made == -2) << made;
            EXPECT_TRUE(written == 0 || written == 1 || written < 0) << written;
            if (closed == 1) {
                EXPECT_EQ(GR_SYMINI(int16_t{0}), 1);
                EXPECT_EQ(elements(5), points);
            }
        });
}

}  // namespace
}  // namespace cad_test
