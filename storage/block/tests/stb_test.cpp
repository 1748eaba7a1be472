// Status tables: the .STB image, searching, writing records, files.
#include "block/stb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/files.h"
#include "no_new_files.h"
#include "test_dir.h"
#include "screen/registry.h"

namespace fs = std::filesystem;

namespace {

// Exercises the status tables from creation to reload: a 16-byte header, an appendix and
// fixed-length records in one image that is searched by key and stored to a file byte for byte.
// Each test starts from a fresh heap and object registry and a temporary folder, gets a handle
// from create, open or load, and passes it to the calls that insert, read, search, delete and
// close. Closing ends a handle's life, so tests reopen the file to see what was stored. Results
// arrive as positions from 1 or as status codes, and the zero constant serves as mode, as insert
// position and as empty length.
constexpr int16_t kZero = 0;

// Record of the test tables: 2 bytes of data, a 4-byte key, 6 more bytes.
struct Rec {
    // A plain byte array has no padding and needs no alignment, so its 12 bytes are exactly what
    // lands in the image. The key at offset 2 is unaligned for a 4-byte integer and must go
    // through memcpy.
    uint8_t bytes[12];
};

// The fill goes in first and the key over it, so bytes 0, 1 and 6 to 11 keep the fill. Tests read
// bytes[0] back to tell which of two records with the same key is stored.
Rec make_rec(uint32_t key, uint8_t fill = 0) {
    Rec r;
    std::memset(r.bytes, fill, sizeof r.bytes);
    std::memcpy(r.bytes + 2, &key, 4);
    return r;
}

uint32_t key_of(const Rec& r) {
    uint32_t k;
    std::memcpy(&k, r.bytes + 2, 4);
    return k;
}

// Takes a non-const reference, so a temporary does not bind and the address belongs to a named
// object, which must live until the call that uses it returns.
template <typename T>
velk::addr32_t addr(T& v) {
    return velk::to_addr(&v);
}

// A file that cannot be opened gives an empty vector, the same as an empty file. Callers that
// expect contents compare the bytes or the size.
std::vector<uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so a shorter image leaves no tail of an earlier one. The stream closes on
// return, and the bytes are in the file before a table call opens it.
void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Asks the registry about handles 1 to 199 and counts those it answers with status 0. A result of
// 0 means that a close or a refused open left no object in that range; higher handles would go
// unnoticed.
int live_objects() {
    int n = 0;
    for (int16_t h = 1; h < 200; ++h) {
        velk::addr32_t a = 0;
        if (POZ_ZEIG(h, a) == 0) ++n;
    }
    return n;
}

class Stb : public ::testing::Test {
  protected:
    // A fatal assertion here keeps the test body from running, so no table is created on a heap
    // that failed to start.
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        dir_ = tmp_.path();
    }
    // The heap and the object table are the process's: the next test of the
    // program starts them afresh.
    void TearDown() override {
        // Several tests return with tables still open, the empty table search for one. Resetting
        // the registry and then the heap ends them here instead of in the next test.
        screen::registry_reset();
        block::heap_reset();
    }

    // The name may hold a subfolder, as in "ONE/" plus a file name, but the folder must exist
    // already: nothing is created here.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Sorted table, key kind 1 (unsigned, 4 bytes at offset 2), appendix 6.
    int16_t new_table(int16_t mode, const std::string& name, int16_t key_type = 1) {
        // The name length passed on is size + 1, so it includes the terminating zero of c_str().
        // The key fills bytes 2 to 5 of each 12-byte record. Tests that read the file back use
        // mode 1.
        const int16_t reclen = sizeof(Rec), keylen = 4, keyoff = 2, applen = 6;
        return STB_NEU(mode, name.c_str(), static_cast<int32_t>(name.size()) + 1, reclen, key_type, keylen, keyoff,
                       applen);
    }

    // Position 0 asks the table to choose the place: by key in a sorted table, at the end in an
    // unsorted one. The result is the position taken, or a status such as the one for an existing
    // key.
    int16_t insert(int16_t h, uint32_t key, uint8_t fill = 0) {
        Rec r = make_rec(key, fill);
        return STB_SHR(h, kZero, addr(r));
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
};

TEST_F(Stb, FileIsTheImageByteForByte) {
    const std::string file = path("CODES.STB");
    const int16_t h = new_table(1, file);
    ASSERT_GT(h, 0);
    char appendix[6] = {'A', 'P', 'P', 'X', 1, 2};
    // The return value is the number of appendix bytes copied, here the whole 6, and not a 0 for
    // success.
    EXPECT_EQ(STB_AHSHR(h, velk::to_addr(appendix)), 6);
    // Inserted out of order on purpose: 30 takes position 1, 10 goes in front of it and takes 1 as
    // well, and 20 fits between them at 2.
    EXPECT_EQ(insert(h, 30, 0x33), 1);
    EXPECT_EQ(insert(h, 10, 0x11), 1);
    EXPECT_EQ(insert(h, 20, 0x22), 2);
    ASSERT_EQ(STB_ZU(kZero, h), 0);

    const std::vector<uint8_t> bytes = read_file(file);
    // The header is eight little-endian 16-bit words: the magic "ST", a zero word, record length
    // 12, key type 1, key length 4, key offset 2, count 3 and appendix length 6. The appendix
    // follows at byte 16 and the records at byte 22.
    std::vector<uint8_t> expected = {'S', 'T', 0, 0, 12, 0, 1, 0, 4, 0, 2, 0, 3, 0, 6, 0, 'A', 'P', 'P', 'X', 1, 2};
    for (uint32_t k : {10u, 20u, 30u}) {
        // Rebuilds the fill used at insertion from the key: 10 gives 0x11, 20 gives 0x22 and 30
        // gives 0x33.
        const Rec r = make_rec(k, static_cast<uint8_t>(0x11 * (k / 10)));
        expected.insert(expected.end(), r.bytes, r.bytes + sizeof r.bytes);
    }
    EXPECT_EQ(bytes, expected);

    // Reloaded, the image handed out is the file.
    const int16_t again = STB_AUF(kZero, file.c_str(), static_cast<int32_t>(file.size()) + 1);
    ASSERT_GT(again, 0);
    // Item 7 is the record count and item 10 the flag for unsaved changes. The other tests use
    // both numbers in the same sense.
    EXPECT_EQ(STB_INFO(again, int16_t{7}), 3);
    EXPECT_EQ(STB_INFO(again, int16_t{10}), 0);  // loading is no change
    velk::addr32_t image = 0;
    int32_t size = 0;
    EXPECT_EQ(STB_INFMEM(kZero, again, image, size), 0);
    ASSERT_EQ(size, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::memcmp(velk::from_addr(image), expected.data(), expected.size()), 0);
    char app_back[6] = {};
    EXPECT_EQ(STB_AHLES(again, velk::to_addr(app_back)), 6);
    EXPECT_EQ(std::memcmp(app_back, appendix, 6), 0);

    // Closing an unchanged table leaves the file alone.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The time was set one hour back so that even a rewrite with identical bytes would show. It is
    // read back because a file system may round the value it was given.
    const auto stamp = fs::last_write_time(file);
    ASSERT_EQ(STB_ZU(kZero, again), 0);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_EQ(read_file(file), expected);
    EXPECT_EQ(live_objects(), 0);
}

TEST_F(Stb, BinarySearchGivesTheInsertPosition) {
    const int16_t h = new_table(0, "MEM");
    for (uint32_t k : {10u, 20u, 30u}) ASSERT_GT(insert(h, k), 0);
    // A missing key yields the position where it would be inserted: 15 belongs between 10 and 20,
    // so 2, and 35 lies behind the last record, so count + 1 = 4.
    struct Case {
        uint32_t key;
        int16_t status, position;
    } cases[] = {{5, block::kStbNotFound, 1},
                 {35, block::kStbNotFound, 4},
                 {25, block::kStbNotFound, 3},
                 {15, block::kStbNotFound, 2},
                 {20, 0, 2},
                 {10, 0, 1},
                 {30, 0, 3}};
    // The last position read is tried first: every start must agree.
    for (int16_t last = 1; last <= 3; ++last) {
        Rec r{};
        // Reading a record is what sets the remembered position. The seven searches then start
        // from 1, 2 and 3 in turn, though later keys of a round start from wherever the search
        // before them ended.
        ASSERT_EQ(STB_LES(h, last, addr(r)), last);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " last " << last);
            uint32_t key = c.key;
            // No search can answer -9, so a call that leaves the position unwritten is noticed.
            int16_t pos = -9;
            EXPECT_EQ(STB_ESUCH(h, addr(key), pos), c.status);
            EXPECT_EQ(pos, c.position);
            // The short form of the search folds both results into one number: the position when
            // found, 0 when not.
            EXPECT_EQ(STB_SUCH(h, addr(key)), c.status == 0 ? c.position : 0);
        }
    }
    STB_ZU(kZero, h);
}

TEST_F(Stb, EmptyTableSearch) {
    const int16_t h = new_table(0, "MEM");
    uint32_t key = 7;
    int16_t pos = 0;
    // With no records the insert position is 1. It starts as 0 here, so the call must have set it
    // even though it reports not found.
    EXPECT_EQ(STB_ESUCH(h, addr(key), pos), block::kStbNotFound);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(STB_SUCH(h, addr(key)), 0);
}

TEST_F(Stb, WritingRecords) {
    const int16_t h = new_table(0, "MEM");
    for (uint32_t k : {10u, 20u, 30u}) ASSERT_GT(insert(h, k), 0);

    // A sorted table refuses a second record with key 20. The stored one keeps its fill of 0,
    // which shows that the refused 0x77 record was not written over it.
    EXPECT_EQ(insert(h, 20, 0x77), block::kStbKeyExists);
    Rec r{};
    ASSERT_EQ(STB_LES(h, int16_t{2}, addr(r)), 2);
    EXPECT_EQ(r.bytes[0], 0);  // unchanged

    // Key 21 would still sort between 10 and 30, yet it is refused: writing to an existing
    // position of a sorted table must bring the key already held there. Other bytes may change, as
    // the 0x55 record shows.
    Rec other = make_rec(21);
    EXPECT_EQ(STB_SHR(h, int16_t{2}, addr(other)), block::kStbKeyDiffers);
    Rec same = make_rec(20, 0x55);
    EXPECT_EQ(STB_SHR(h, int16_t{2}, addr(same)), 2);
    ASSERT_EQ(STB_LES(h, int16_t{2}, addr(r)), 2);
    EXPECT_EQ(r.bytes[0], 0x55);

    // 4 is the first position behind the three records and 100 is far beyond. Writing, reading and
    // deleting give the same status for both.
    for (int16_t bad : {int16_t{4}, int16_t{100}}) {
        EXPECT_EQ(STB_SHR(h, bad, addr(same)), block::kStbBadPosition);
        EXPECT_EQ(STB_LES(h, bad, addr(r)), block::kStbBadPosition);
        EXPECT_EQ(STB_LOE(h, bad), block::kStbBadPosition);
    }
    // Position 0 means "insert" for a write but names no record for a read.
    EXPECT_EQ(STB_LES(h, kZero, addr(r)), block::kStbBadPosition);

    // Deleting closes the gap: with 10 gone, 20 moves from position 2 to 1 and 30 from 3 to 2, and
    // the search must follow.
    EXPECT_EQ(STB_LOE(h, int16_t{1}), 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 2);
    ASSERT_EQ(STB_LES(h, int16_t{1}, addr(r)), 1);
    EXPECT_EQ(key_of(r), 20u);
    uint32_t key = 30;
    EXPECT_EQ(STB_SUCH(h, addr(key)), 2);
}

TEST_F(Stb, UnsortedTableWritesOnlyExistingPositions) {
    // The low byte of the type is still key kind 1; the high byte 1 makes the table unsorted.
    // Inserts then append, so 30, 10, 30 stay at 1, 2 and 3.
    const int16_t h = new_table(0, "MEM", int16_t(0x0101));
    EXPECT_EQ(insert(h, 30), 1);
    EXPECT_EQ(insert(h, 10), 2);
    EXPECT_EQ(insert(h, 30), 3);  // duplicates are fine here
    uint32_t key = 10;
    EXPECT_EQ(STB_SUCH(h, addr(key)), 2);
    // Position 3 holds key 30 and takes key 99 without complaint. Here a sorted table would report
    // a differing key.
    Rec r = make_rec(99);
    EXPECT_EQ(STB_SHR(h, int16_t{3}, addr(r)), 3);
    // Behind the count nothing is written (0); a negative position would
    // have written into the header and is refused.
    const std::vector<uint8_t> before = [&] {
        // Copies the bytes out, since the handed-out address points at the table's image and a
        // later write there would alter both sides of the comparison.
        velk::addr32_t image = 0;
        int32_t size = 0;
        STB_INFMEM(kZero, h, image, size);
        const auto* p = velk::from_addr<uint8_t>(image);
        return std::vector<uint8_t>(p, p + size);
    }();
    EXPECT_EQ(STB_SHR(h, int16_t{-1}, addr(r)), block::kStbBadPosition);
    EXPECT_EQ(STB_SHR(h, int16_t{4}, addr(r)), 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 3);
    velk::addr32_t image = 0;
    int32_t size = 0;
    STB_INFMEM(kZero, h, image, size);
    EXPECT_EQ(std::vector<uint8_t>(velk::from_addr<uint8_t>(image), velk::from_addr<uint8_t>(image) + size), before);
}

TEST_F(Stb, TextKeysIgnoreCaseWithUmlauts) {
    const std::string name = "TXT";
    // Key kind 3 is text: 8 bytes at offset 0, followed by 2 bytes of data. The name length 4 is
    // "TXT" with its zero.
    const int16_t h = STB_NEU(kZero, name.c_str(), 4, int16_t{10}, int16_t{3}, int16_t{8}, kZero, kZero);
    ASSERT_GT(h, 0);
    char rec1[10] = {'s', 'c', 'h', 'i', 'c', 'h', 't', 'a', 'x', 'x'};
    char rec2[10] = {'m', '\x94', 'w', 'e', ' ', ' ', ' ', ' ', 'y', 'y'};  // o-umlaut lower case
    ASSERT_GT(STB_SHR(h, kZero, velk::to_addr(rec1)), 0);
    ASSERT_GT(STB_SHR(h, kZero, velk::to_addr(rec2)), 0);
    char key1[8] = {'S', 'C', 'H', 'I', 'C', 'H', 'T', 'A'};
    char key2[8] = {'M', '\x99', 'W', 'E', ' ', ' ', ' ', ' '};  // O-umlaut upper case
    // The record starting with 'm' was inserted second but sorts before the one starting with 's',
    // so it takes position 1 and pushes the first record to 2. Both are found by keys in the
    // opposite case, blanks included.
    EXPECT_EQ(STB_SUCH(h, velk::to_addr(key1)), 2);
    EXPECT_EQ(STB_SUCH(h, velk::to_addr(key2)), 1);
}

TEST_F(Stb, TextKeysUpperCaseOnlyLettersAndUmlauts) {
    // e-acute and E-acute make two keys; a-grave (0x85) sorts before U-umlaut (0x9A).
    const std::string name = "ACC";
    const int16_t h = STB_NEU(kZero, name.c_str(), 4, int16_t{8}, int16_t{3}, int16_t{4}, kZero, kZero);
    ASSERT_GT(h, 0);
    // The literals are split because a hex escape takes every hex digit that follows: "\x822222"
    // would be one oversized character. "\x85Z" needs no split, as Z is no hex digit.
    const std::string e_acute = std::string("CAF\x82") + "2222", e_capital = std::string("caf\x90") + "3333",
                      a_grave = "\x85Z  4444", u_umlaut = "\x9AZ  1111";
    for (const std::string* rec : {&u_umlaut, &e_acute, &e_capital, &a_grave})
        EXPECT_GT(STB_SHR(h, kZero, velk::to_addr(rec->data())), 0) << *rec;
    ASSERT_EQ(STB_INFO(h, int16_t{7}), 4);
    // After upper-casing, the order is decided by byte values: 'C' is 0x43 and precedes 0x85 and
    // 0x9A, and behind "CAF" 0x82 precedes 0x90. Folding e-acute to its capital would make the
    // second insert a duplicate; folding a-grave to 'A' would put it first.
    const std::vector<std::string> order = {e_acute, e_capital, a_grave, u_umlaut};
    for (int16_t i = 1; i <= 4; ++i) {
        char rec[8] = {};
        ASSERT_EQ(STB_LES(h, i, velk::to_addr(rec)), i);
        EXPECT_EQ(std::string(rec, 8), order[static_cast<size_t>(i - 1)]) << i;
    }
    // The stored record has "caf" in lower case, so this match rests on folding the letters while
    // the accented byte must be equal.
    EXPECT_EQ(STB_SUCH(h, velk::to_addr("CAF\x90")), 2);
    EXPECT_EQ(STB_SUCH(h, velk::to_addr("caf\x82")), 1);
}

// Swaps the sign of memcmp and reduces it to -1, 0 or 1. The length comes by reference because the
// StbCompare type asks for it.
int32_t reverse_compare(const void* a, const void* b, const int16_t& len) {
    const int c = std::memcmp(a, b, static_cast<size_t>(len));
    return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

TEST_F(Stb, UserCompareKind) {
    const int16_t h = new_table(0, "MEM", 0);
    Rec r{};
    // Key kind 0 leaves comparing to a routine of the caller. The first record still goes in
    // without one, as there is nothing to compare it with, but reading it is refused until a
    // routine is set.
    ASSERT_EQ(insert(h, 5), 1);
    EXPECT_EQ(STB_LES(h, int16_t{1}, addr(r)), block::kStbNoCompare);
    const StbCompare none = nullptr;
    // A null routine is turned down with the same status as a missing one, so the table stays
    // unreadable until the real routine is handed over.
    EXPECT_EQ(STB_XUP(h, none), block::kStbNoCompare);
    const StbCompare mine = reverse_compare;
    EXPECT_EQ(STB_XUP(h, mine), 0);
    EXPECT_EQ(STB_LES(h, int16_t{1}, addr(r)), 1);
    EXPECT_EQ(key_of(r), 5u);

    // A copy keeps the routine.
    int16_t copy = 0;
    EXPECT_EQ(STB_DOPP(h, copy), 0);
    ASSERT_GT(copy, 0);
    // No routine is set on the copy itself, so this read succeeds just because the copy took it
    // over from the source.
    EXPECT_EQ(STB_LES(copy, int16_t{1}, addr(r)), 1);
    EXPECT_EQ(STB_INFO(copy, int16_t{7}), 1);
    EXPECT_EQ(STB_INFO(h, int16_t{10}), 1);  // the source still has unsaved changes

    EXPECT_EQ(new_table(0, "BAD", int16_t{5}), block::kStbBadKind);
}

TEST_F(Stb, ImageGrowsBy200Records) {
    const int16_t h = new_table(0, "MEM");
    testing::internal::CaptureStderr();
    // Keys go in from 600 down to 3, so each belongs in front and takes position 1. Every insert
    // shifts the records already there, and 200 of them must fit without a reallocation message.
    for (uint32_t k = 200; k >= 1; --k) ASSERT_EQ(insert(h, k * 3), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("REALLO"), std::string::npos);
    testing::internal::CaptureStderr();
    // The 201st record is the first that needs a larger image. Its key is above the rest, so it
    // goes last, and the growth message must show up on stderr.
    EXPECT_EQ(insert(h, 1000), 201);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("REALLO alt"), std::string::npos) << out;
    EXPECT_NE(out.find("       neu"), std::string::npos) << out;
    // Growing may move the image, so every record is read again: position n holds key 3 * n, up to
    // 600 at position 200, with 1000 behind it.
    for (int16_t n = 1; n <= 201; ++n) {
        Rec r{};
        ASSERT_EQ(STB_LES(h, n, addr(r)), n);
        EXPECT_EQ(key_of(r), n == 201 ? 1000u : static_cast<uint32_t>(n) * 3);
    }
}

TEST_F(Stb, SharedByFullPathNotByNameTail) {
    // The name has 31 characters, so the two paths have the same last 31 and differ just in the
    // folder. A comparison of the last 23 would take them for one table.
    const std::string name = "A_TABLE_NAME_LONGER_THAN_23.STB";
    fs::create_directories(dir_ / "ONE");
    fs::create_directories(dir_ / "TWO");
    const std::string one = path("ONE/" + name), two = path("TWO/" + name);
    for (const std::string& f : {one, two}) {
        const int16_t h = new_table(1, f);
        // Key 1 marks the table in ONE and key 2 the one in TWO, so a single record read later
        // shows which file a handle belongs to.
        ASSERT_GT(insert(h, f == one ? 1 : 2), 0);
        ASSERT_EQ(STB_ZU(kZero, h), 0);
    }
    const int16_t h1 = STB_AUF(kZero, one.c_str(), static_cast<int32_t>(one.size()) + 1);
    const int16_t h1b = STB_AUF(kZero, one.c_str(), static_cast<int32_t>(one.size()) + 1);
    const int16_t h2 = STB_AUF(kZero, two.c_str(), static_cast<int32_t>(two.size()) + 1);
    ASSERT_GT(h1, 0);
    // Opening the same path again hands out the existing handle, whereas the equally named file in
    // the other folder gets one of its own.
    EXPECT_EQ(h1b, h1);
    ASSERT_GT(h2, 0);
    EXPECT_NE(h2, h1);
    Rec r{};
    ASSERT_EQ(STB_LES(h2, int16_t{1}, addr(r)), 1);
    EXPECT_EQ(key_of(r), 2u);
}

TEST_F(Stb, DamagedFilesAreRefused) {
    const std::string file = path("GOOD.STB");
    const int16_t h = new_table(1, file);
    for (uint32_t k : {1u, 2u, 3u}) insert(h, k);
    ASSERT_EQ(STB_ZU(kZero, h), 0);
    const std::vector<uint8_t> good = read_file(file);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Each case starts again from the intact 58 bytes (16 header, 6 appendix, 3 * 12 records), so
    // a refusal can be traced to one kind of damage.
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    cases.push_back({"magic", b});
    b = good;
    b[2] = 1;
    cases.push_back({"second word", b});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    b = good;
    // With a count of 64 the image would need 16 + 6 + 64 * 12 = 790 bytes, but the file has 58.
    b[12] = 0x40;  // count 64: far beyond the file
    cases.push_back({"count", b});
    b = good;
    b[8] = 12;  // key offset 2 + key length 12 > record length
    cases.push_back({"key beyond record", b});
    b = good;
    // Byte 15 is the high byte of the appendix length: 0xff06 read as a signed word is -250.
    b[15] = 0xff;  // negative appendix
    cases.push_back({"appendix", b});
    b = good;
    b[4] = 5;  // record length 5 < key offset 2 + key length 4
    cases.push_back({"record shorter than its key", b});
    b = good;
    b[6] = 8;  // double keys with a key length of 4
    cases.push_back({"short double key", b});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index comes from the distance between c and the start of the vector, which works
        // because c is a reference to the element and not a copy.
        const std::string f = path(std::string("BAD_") + std::to_string(&c - cases.data()) + ".STB");
        write_file(f, c.bytes);
        EXPECT_EQ(STB_AUF(kZero, f.c_str(), static_cast<int32_t>(f.size()) + 1), block::kStbBadHeader);
        EXPECT_EQ(live_objects(), 0);
        EXPECT_EQ(read_file(f), c.bytes);
    }
    const std::string missing = path("NONE.STB");
    EXPECT_EQ(STB_AUF(kZero, missing.c_str(), static_cast<int32_t>(missing.size()) + 1), block::kStbBadPath);
    EXPECT_EQ(live_objects(), 0);
}

TEST_F(Stb, FailedStoreKeepsChangesAndTheOldFile) {
    const std::string file = path("KEEP.STB");
    int16_t h = new_table(1, file);
    insert(h, 1);
    ASSERT_EQ(STB_ZU(kZero, h), 0);
    const std::vector<uint8_t> before = read_file(file);

    h = STB_AUF(kZero, file.c_str(), static_cast<int32_t>(file.size()) + 1);
    ASSERT_GT(h, 0);
    insert(h, 2);
    // Something blocks the new file: the store fails, nothing is lost.
    fs::create_directories(file + ".$ST");
    // Mode 1 stores and leaves the table open. The new contents go to the name with ".$ST"
    // appended, and a folder of that name now stands in the way.
    const int16_t rc = STB_ZU(int16_t{1}, h);
    EXPECT_EQ(rc, block::kStbCannotCreate);
    // The change flag must survive the failure, or a later store would take the table for
    // unchanged and skip the new record.
    EXPECT_EQ(STB_INFO(h, int16_t{10}), 1);
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(STB_ZU(kZero, h), block::kStbCannotCreate);  // closing fails too: the table stays
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 2);
    fs::remove(file + ".$ST");
    // A read-only table file is not replaced either.
    ASSERT_EQ(plat::file_set_attributes(file, plat::kAttrReadOnly), 0);
    EXPECT_EQ(STB_ZU(int16_t{1}, h), block::kStbCannotCreate);
    EXPECT_EQ(read_file(file), before);
    ASSERT_EQ(plat::file_set_attributes(file, plat::kAttrNormal), 0);
    // With both obstacles gone, the same handle stores successfully, and just then does the change
    // flag drop to 0.
    EXPECT_EQ(STB_ZU(int16_t{1}, h), 0);
    EXPECT_EQ(STB_INFO(h, int16_t{10}), 0);
    EXPECT_NE(read_file(file), before);
}

// A folder that takes no new file, the table writable: the store writes
// the table in place, and it reads back.
TEST_F(Stb, AFolderThatTakesNoNewFileIsStoredInPlace) {
    const std::string file = path("SHARED.STB");
    int16_t h = new_table(1, file);
    for (uint32_t k : {1u, 2u, 3u}) insert(h, k, 0x11);
    ASSERT_EQ(STB_ZU(kZero, h), 0);
    const plat_test::NoNewFiles folder(dir_.string());

    h = STB_AUF(kZero, file.c_str(), static_cast<int32_t>(file.size()) + 1);
    ASSERT_GT(h, 0);
    insert(h, 4, 0x44);
    // Armed after the table has been opened and changed, so that the refusal meets the store and
    // not the steps before it.
    folder.arm();
    EXPECT_EQ(STB_ZU(kZero, h), 0);
    // Shows that a new file was really attempted and refused; otherwise an ordinary store would
    // pass the same checks.
    EXPECT_TRUE(folder.refused());
    plat::io_fail_disarm();
    EXPECT_FALSE(fs::exists(file + ".$ST"));

    h = STB_AUF(kZero, file.c_str(), static_cast<int32_t>(file.size()) + 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(STB_INFO(h, int16_t{7}), 4);
    Rec r{};
    EXPECT_EQ(STB_LES(h, int16_t{4}, addr(r)), 4);
    EXPECT_EQ(key_of(r), 4u);
    EXPECT_EQ(r.bytes[0], 0x44);
    ASSERT_EQ(STB_ZU(kZero, h), 0);
    // 16 + 6 + 4 * 12 = 70 bytes, 12 more than the first store: writing in place must extend the
    // file to its exact new length.
    EXPECT_EQ(read_file(file).size(), 16u + 6u + 4u * sizeof(Rec));
}

TEST_F(Stb, AppendedInsideAnotherFile) {
    const int16_t h = new_table(0, "MEM");
    for (uint32_t k : {4u, 8u, 15u, 16u}) insert(h, k);
    const std::string file = path("HOST.DAT");
    write_file(file, std::vector<uint8_t>(100, 0xAB));

    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    const int32_t fh32 = plat::file_open(file, spec);
    ASSERT_GT(fh32, 0);
    // The platform layer returns a 32-bit handle while the table calls take 16 bits. It is
    // narrowed after the check that it is positive.
    const int16_t fh = static_cast<int16_t>(fh32);
    // The test's own handle is closed on every way out, an assertion's too.
    struct Closed {
        int16_t fh;
        ~Closed() { (void)plat::file_close(fh); }  // opened for this test only
    } closed{fh};
    // The table needs 70 bytes from offset 40, so it runs to 110 and lengthens the 100-byte host
    // file. The position stays at 40 and the length is filled in.
    int32_t pos = 40, len = 0;
    EXPECT_EQ(STB_ANHANG(kZero, h, fh, pos, len), 0);
    EXPECT_EQ(pos, 40);
    EXPECT_EQ(len, 16 + 6 + 4 * 12);
    EXPECT_EQ(live_objects(), 0);  // mode 0 closed the table

    int32_t at = 40;
    const int16_t back = STB_LADE(kZero, fh, at, len);
    ASSERT_GT(back, 0);
    // Unlike appending, loading moves the position on to the byte behind the table, 40 + 70 = 110.
    // That is why it is set anew before each further attempt.
    EXPECT_EQ(at, 40 + len);
    EXPECT_EQ(STB_INFO(back, int16_t{7}), 4);
    uint32_t key = 15;
    EXPECT_EQ(STB_SUCH(back, addr(key)), 3);

    // Byte 30 lies in the 0xAB filler in front of the table, so the magic is missing there.
    at = 30;  // not a table there
    EXPECT_EQ(STB_LADE(kZero, fh, at, len), block::kStbBadHeader);
    at = 90;  // runs past the end of the file
    EXPECT_EQ(STB_LADE(kZero, fh, at, len), block::kStbBadHeader);
}

// A sorted table whose file holds its records out of key order is put in
// order when it is loaded (from its own file or from inside another), so
// that every key is found. Loading is no change: a reader's store, close or
// delete leaves the file byte for byte as it was; the first change writes
// the whole table in order. An unsorted table keeps its order.
TEST_F(Stb, RecordsOutOfKeyOrderArePutInOrderWhenLoaded) {
    // Builds a file image by hand, since inserting would sort the keys. The appendix is empty, so
    // records start at byte 16. The fill counts up from 1 in file order and thus records where
    // each key stood originally.
    const auto image = [](int16_t key_type, std::initializer_list<uint32_t> keys) {
        std::vector<uint8_t> bytes = {'S',
                                      'T',
                                      0,
                                      0,
                                      12,
                                      0,
                                      static_cast<uint8_t>(key_type & 0xff),
                                      static_cast<uint8_t>(key_type >> 8),
                                      4,
                                      0,
                                      2,
                                      0,
                                      static_cast<uint8_t>(keys.size()),
                                      0,
                                      0,
                                      0};
        uint8_t fill = 1;
        for (const uint32_t k : keys) {
            const Rec r = make_rec(k, fill++);
            bytes.insert(bytes.end(), r.bytes, r.bytes + sizeof r.bytes);
        }
        return bytes;
    };
    const auto keys_of = [](int16_t h) {
        std::vector<uint32_t> keys;
        for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n) {
            Rec r{};
            EXPECT_EQ(STB_LES(h, n, addr(r)), n);
            keys.push_back(key_of(r));
        }
        return keys;
    };
    const std::string file = path("ORDER.STB");
    // Carries its own terminating zero, so size() already is the length that other tests write as
    // size() + 1.
    const std::string z = file + std::string(1, '\0');
    write_file(file, image(1, {30, 10, 20, 10, 5}));
    const std::vector<uint8_t> as_found = read_file(file);
    const auto open = [&z] { return STB_AUF(kZero, z.data(), static_cast<int32_t>(z.size())); };
    const int16_t h = open();
    ASSERT_GT(h, 0);
    EXPECT_EQ(keys_of(h), (std::vector<uint32_t>{5, 10, 10, 20, 30}));
    Rec first_ten{};
    ASSERT_EQ(STB_LES(h, int16_t{2}, addr(first_ten)), 2);
    // In the file the two tens carry the fills 2 and 4. After sorting to 5, 10, 10, 20, 30 the one
    // at position 2 must still be the earlier.
    EXPECT_EQ(first_ten.bytes[0], 2);  // equal keys keep their order
    for (uint32_t key : {5u, 10u, 20u, 30u}) EXPECT_GT(STB_SUCH(h, addr(key)), 0) << key;
    EXPECT_EQ(STB_INFO(h, int16_t{10}), 0);
    EXPECT_EQ(STB_INFO(h, int16_t{1}) & 1, 0);
    ASSERT_EQ(STB_ZU(int16_t{1}, h), 0);
    EXPECT_EQ(read_file(file), as_found) << "a store without a change";
    ASSERT_EQ(STB_ZU(kZero, h), 0);
    EXPECT_EQ(read_file(file), as_found) << "closed by a reader";
    const int16_t dropped = open();
    ASSERT_GT(dropped, 0);
    // Deletes the object through the registry instead of closing the table, a second way out that
    // must not write the sorted order back.
    POZ_LOE(dropped);
    EXPECT_EQ(read_file(file), as_found) << "deleted by the registry";

    const int16_t writer = open();
    ASSERT_GT(writer, 0);
    // Among 5, 10, 10, 20, 30 the new key 25 belongs behind 20, at position 5. This change is what
    // makes the close write the file.
    EXPECT_EQ(insert(writer, 25), 5);
    EXPECT_EQ(STB_INFO(writer, int16_t{10}), 1);
    ASSERT_EQ(STB_ZU(kZero, writer), 0);
    const std::vector<uint8_t> stored = read_file(file);
    std::vector<uint32_t> stored_keys;
    for (size_t at = 16; at + 12 <= stored.size(); at += 12) {
        uint32_t k = 0;
        std::memcpy(&k, &stored[at + 2], 4);
        stored_keys.push_back(k);
    }
    EXPECT_EQ(stored_keys, (std::vector<uint32_t>{5, 10, 10, 20, 25, 30}));

    // Inside another file.
    const std::string host = path("HOST.DAT");
    std::vector<uint8_t> bytes(8, 0xAB);
    const std::vector<uint8_t> table = image(1, {9, 3, 6});
    bytes.insert(bytes.end(), table.begin(), table.end());
    write_file(host, bytes);
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    const int32_t fh = plat::file_open(host, spec);
    ASSERT_GT(fh, 0);
    int32_t at = 8, length = static_cast<int32_t>(table.size());
    const int16_t loaded = STB_LADE(kZero, static_cast<int16_t>(fh), at, length);
    // The host file is closed before the table is looked at, so the loaded table must hold its own
    // copy of the records.
    plat::file_close(fh);
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(keys_of(loaded), (std::vector<uint32_t>{3, 6, 9}));
    uint32_t three = 3;
    EXPECT_EQ(STB_SUCH(loaded, addr(three)), 1);
    velk::addr32_t handed = 0;
    int32_t handed_size = 0;
    EXPECT_EQ(STB_INFMEM(kZero, loaded, handed, handed_size), 0) << "loading is no change";
    ASSERT_EQ(STB_ZU(kZero, loaded), 0);

    write_file(file, image(0x101, {30, 10, 20}));
    const int16_t unsorted = STB_AUF(kZero, z.data(), static_cast<int32_t>(z.size()));
    ASSERT_GT(unsorted, 0);
    EXPECT_EQ(keys_of(unsorted), (std::vector<uint32_t>{30, 10, 20}));
    EXPECT_EQ(STB_INFO(unsorted, int16_t{10}), 0);
    ASSERT_EQ(STB_ZU(kZero, unsorted), 0);
    EXPECT_EQ(live_objects(), 0);
}

// Random damage to tables of every key kind: whatever opens can be read,
// searched, written and stored without touching memory outside the image.
TEST_F(Stb, RandomlyDamagedTablesGiveAStatus) {
    struct Kind {
        int16_t type, keylen, keyoff;
    };
    // Every key ends within the 12-byte record, for example 4 + 6 = 10 for the text key, so each
    // seed is valid before it is damaged.
    const Kind kinds[] = {{1, 4, 2}, {2, 3, 0}, {3, 6, 4}, {8, 8, 2}, {0x101, 4, 2}};
    std::vector<std::vector<uint8_t>> seeds;
    for (const Kind& k : kinds) {
        const std::string file = path("SEED.STB");
        const std::string z = file + std::string(1, '\0');
        const int16_t h = STB_NEU(int16_t{1}, z.data(), static_cast<int32_t>(z.size()), int16_t{12}, k.type, k.keylen,
                                  k.keyoff, int16_t{6});
        ASSERT_GT(h, 0);
        for (uint32_t key = 1; key <= 9; ++key) {
            Rec r = make_rec(key * 77, static_cast<uint8_t>(key));
            // The low byte gives the kind whether or not the table is sorted. For double keys a
            // real number from 1.5 to 13.5 replaces the integer bytes.
            if ((k.type & 0xff) == 8) {
                const double d = key * 1.5;
                std::memcpy(r.bytes + 2, &d, 8);
            }
            STB_SHR(h, kZero, addr(r));
        }
        ASSERT_EQ(STB_ZU(kZero, h), 0);
        seeds.push_back(read_file(file));
    }
    std::mt19937 rng(4242);
    // Reads copy a whole record and the appendix into this buffer. Their lengths are 16-bit fields
    // that damage can raise, and 70000 bytes exceed even 65535.
    std::vector<uint8_t> buffer(70000);
    const velk::addr32_t buf = velk::to_addr(buffer.data());
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> bytes = seeds[rng() % seeds.size()];
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            // About one change in four cuts the file to a random length, possibly 0. The others
            // overwrite one byte, half of them within the 16 header bytes, where damage matters
            // most; the minimum keeps the index inside a shortened file.
            if (rng() % 4 == 0)
                bytes.resize(rng() % (bytes.size() + 1));
            else if (!bytes.empty())
                bytes[rng() % std::min<size_t>(bytes.size(), rng() % 2 ? 16 : bytes.size())] =
                    static_cast<uint8_t>(rng());
        }
        const std::string file = path("F.STB");
        write_file(file, bytes);
        const std::string z = file + std::string(1, '\0');
        const int16_t h = STB_AUF(kZero, z.data(), static_cast<int32_t>(z.size()));
        if (h <= 0) {
            EXPECT_EQ(live_objects(), 0);
            continue;
        }
        const int16_t count = STB_INFO(h, int16_t{7});
        // Refilled each round so that nothing from the previous table remains. The buffer first
        // receives records and then serves as search key, appendix target and new record.
        std::memset(buffer.data(), 0x5A, buffer.size());
        for (int16_t n = 1; n <= count && n <= 40; ++n) STB_LES(h, n, buf);
        // These statuses are ignored on purpose: a damaged table may refuse a call, but it has to
        // come back from it and let the table be closed.
        STB_SUCH(h, buf);
        STB_AHLES(h, buf);
        STB_SHR(h, kZero, buf);
        if (count > 0) STB_LOE(h, int16_t{1});
        STB_ZU(kZero, h);
        EXPECT_EQ(live_objects(), 0);
    }
}

TEST_F(Stb, CreationErrors) {
    EXPECT_EQ(new_table(2, "X"), block::kStbBadMode);
    uint8_t tiny[8] = {};
    // 8 bytes cannot hold the 16-byte header, and address 0 in the next call is refused with the
    // same status.
    EXPECT_EQ(STB_AUFMEM(kZero, "M", 2, velk::to_addr(tiny), int32_t{8}), block::kStbBadMode);
    EXPECT_EQ(STB_AUFMEM(kZero, "M", 2, velk::addr32_t{0}, int32_t{100}), block::kStbBadMode);
    // A double key shorter than a double.
    EXPECT_EQ(STB_NEU(kZero, "D", 2, int16_t{12}, int16_t{8}, int16_t{4}, int16_t{2}, kZero), block::kStbBadHeader);
    const int16_t d = STB_NEU(kZero, "D", 2, int16_t{12}, int16_t{8}, int16_t{8}, int16_t{2}, kZero);
    EXPECT_GT(d, 0);
    STB_ZU(kZero, d);
    // An image smaller than its header says.
    uint8_t image[16] = {'S', 'T', 0, 0, 4, 0, 1, 0, 4, 0, 0, 0, 2, 0, 0, 0};
    // The header announces 2 records of 4 bytes, so the image would need 16 + 8 = 24 bytes, more
    // than the 16 it is given.
    EXPECT_EQ(STB_AUFMEM(int16_t{1}, "M", 2, velk::to_addr(image), int32_t{16}), block::kStbNoMemory);
    EXPECT_EQ(live_objects(), 0);
}

}  // namespace
