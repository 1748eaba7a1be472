// The sketch-set store: set numbers, the element cache, the limits of the
// plain routines, symbol slots and the end of the store.
#include "survey/sketches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "keys_fixture.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "velk/cnf.h"
#include "store_fixture.h"
#include "velk/le.h"

namespace {

using survey::sketch::kLine;
using survey::sketch::kSlot;

// Tests the store of sketch sets, whose elements are lines with up to 100 symbol slots, and the
// routines that fill such records from two configuration arrays. The helpers build raw records
// that go in through the VZS routines and are checked by byte offset. VZS_INI has to come before
// VZS_NEU, and a set must exist before it takes elements. Changes to an element stay in a cache
// until another element is loaded, which writes them to the record file. SketchConfig adds message
// texts and a configuration file as sources for the arrays.
std::vector<uint8_t> line(double e1, double n1, double e2, double n2, int16_t middle = 0) {
    std::vector<uint8_t> l(kLine, 0);
    std::memcpy(l.data() + 4, &e1, 8);
    std::memcpy(l.data() + 12, &n1, 8);
    std::memcpy(l.data() + 20, &e2, 8);
    std::memcpy(l.data() + 28, &n2, 8);
    // A negative value here makes VZS_LI4_NEU and VZS_LI4_PUT refuse the record with -99.
    velk::put_le16(l.data() + 52, static_cast<uint16_t>(middle));
    velk::put_le16(l.data(), 0x30);  // drawn bits, cleared on creation
    return l;
}

// Reads the first easting, which the tests use as a mark to tell which line they got back.
double easting(const std::vector<uint8_t>& l) {
    double v = 0;
    std::memcpy(&v, l.data() + 4, 8);
    return v;
}

// The defaults lie inside the accepted ranges, so they are stored unchanged; the slot test passes
// values outside them to see angle and position clamped. All state bits start set so that their
// clearing is visible.
std::vector<uint8_t> symbol(int16_t code, int16_t size = 6, int16_t angle = 50, double position = 0.5) {
    std::vector<uint8_t> s(kSlot, 0);
    velk::put_le16(s.data(), 0xFFFF);
    std::memcpy(s.data() + 4, &position, 8);
    velk::put_le16(s.data() + 12, static_cast<uint16_t>(code));
    velk::put_le16(s.data() + 16, static_cast<uint16_t>(size));
    velk::put_le16(s.data() + 20, static_cast<uint16_t>(angle));
    return s;
}

class SketchStore : public survey_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        survey::sketch::reset();
    }
    void TearDown() override {
        // Ends the store while the block layer below it is still up; in a test that did not start
        // it this only returns a status, which is ignored.
        VZS_END(int16_t{0});
        survey::sketch::reset();
        StoreTest::TearDown();
    }
};

TEST_F(SketchStore, SetNumbersAreReusedAndTheHighestFollows) {
    EXPECT_EQ(VZS_INI(int16_t{0}, int16_t{0}), -1);
    EXPECT_EQ(VZS_INI(int16_t{0}, int16_t{1501}), -1);
    EXPECT_EQ(VZS_INI(int16_t{1}, int16_t{5}), -1);
    EXPECT_EQ(VZS_NEU(uint16_t{0}, int16_t{0}), -1);  // not started
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{4}), 0);
    EXPECT_EQ(VZS_INI(int16_t{0}, int16_t{4}), -2);
    EXPECT_EQ(VZS_NEU(uint16_t{0}, int16_t{3}), 1);
    // 0x8000 is bit 15, the one that VZS_FLAG reads back below.
    EXPECT_EQ(VZS_NEU(uint16_t{0x8000}, int16_t{0}), 2);
    EXPECT_EQ(VZS_NEU(uint16_t{0}, int16_t{0}), 3);
    EXPECT_EQ(VZS_FLAG(int16_t{2}, int16_t{2}, int16_t{15}), 1);  // excluded from search
    int16_t entry[3] = {};
    ASSERT_EQ(VZS_TAB(int16_t{1}, int16_t{1}, entry), 0);
    // The 3 given to VZS_NEU for set 1 comes back as the second word of its table entry.
    EXPECT_EQ(entry[1], 3);
    EXPECT_EQ(VZS_DEL(int16_t{0}, int16_t{2}), 0);
    EXPECT_EQ(VZS_DEL(int16_t{0}, int16_t{2}), -1);  // not in use
    // Selector 0 counts the sets in use, 2 the free ones (4 - 2 = 2) and 3 gives the highest
    // number, still 3 although only sets 1 and 3 remain.
    EXPECT_EQ(VZS_ANZ(int16_t{0}), 2);
    EXPECT_EQ(VZS_ANZ(int16_t{2}), 2);  // maximum minus sets in use
    EXPECT_EQ(VZS_ANZ(int16_t{3}), 3);
    EXPECT_EQ(VZS_ANZ(int16_t{4}), -1);
    EXPECT_EQ(VZS_NEU(uint16_t{0}, int16_t{0}), 2);  // the hole is filled first
    // The new set 2 does not inherit the search flag of the deleted one.
    EXPECT_EQ(VZS_FLAG(int16_t{2}, int16_t{2}, int16_t{15}), 0);
    EXPECT_EQ(VZS_DEL(int16_t{0}, int16_t{2}), 0);
    EXPECT_EQ(VZS_DEL(int16_t{0}, int16_t{3}), 0);
    // Deleting 3 lets the highest number fall past the hole at 2 straight to 1.
    EXPECT_EQ(VZS_ANZ(int16_t{3}), 1);  // the highest set still in use
    EXPECT_EQ(VZS_NEU(uint16_t{0}, int16_t{0}), 2);
    const int16_t list[] = {2, 0, 9};
    // A refused number does not undo the deletions made before it, so -1 does not mean that
    // nothing changed.
    EXPECT_EQ(VZS_DELX(int16_t{0}, int16_t{3}, list), -1);  // 9 is refused, 2 deleted
    EXPECT_EQ(VZS_ANZ(int16_t{0}), 1);
}

TEST_F(SketchStore, ChangesLiveInTheCacheUntilAnotherElementIsLoaded) {
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{2}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    ASSERT_EQ(set, 1);
    std::vector<uint8_t> a = line(1, 2, 3, 4), b = line(10, 20, 30, 40);
    EXPECT_EQ(VZS_LI4_NEU(set, a.data()), 1);
    EXPECT_EQ(velk::get_le16(a.data()), 0);  // drawn bits cleared
    EXPECT_EQ(VZS_LI4_NEU(set, b.data()), 2);
    std::vector<uint8_t> bad = line(0, 0, 1, 1, -1);
    EXPECT_EQ(VZS_LI4_NEU(set, bad.data()), -99);
    EXPECT_EQ(VZS_LI4_PUT(set, int32_t{1}, bad.data()), -99);
    EXPECT_EQ(VZS_LI4_NEU(int16_t{2}, a.data()), -99);  // no such set

    std::vector<uint8_t> changed = line(100, 2, 3, 4);
    ASSERT_EQ(VZS_LI4_PUT(set, int32_t{1}, changed.data()), 0);
    std::vector<uint8_t> got(kLine);
    // Served from the cache, so the change is visible before it has reached the record file.
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{1}, got.data()), 0);
    EXPECT_EQ(easting(got), 100.0);
    // The record file still holds the old line.
    auto stored_easting = [&](int32_t element) {
        uint8_t r[612] = {};
        int16_t mode = 4, length = 0, flags = 0;
        int32_t n = element;
        // Reads the record file directly, past the cache, to show what has really been written.
        EXPECT_EQ(MDB_LES(mode, VZS_DATEI(set), n, velk::to_addr(r), int16_t{612}, length, flags), 0);
        EXPECT_EQ(flags, set);  // the set number is the flag word
        double v = 0;
        // The line starts 6 bytes into the record, and its first easting 4 bytes into the line.
        std::memcpy(&v, r + 6 + 4, 8);
        return v;
    };
    EXPECT_EQ(stored_easting(1), 1.0);
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{2}, got.data()), 0);  // loading another writes it
    EXPECT_EQ(stored_easting(1), 100.0);

    EXPECT_EQ(VZS_LI4_ANZ(set), 2);
    // Starting from 0 finds the first element; any other start must itself be in use, as the check
    // after the deletion shows.
    EXPECT_EQ(VZS_LI4_NXT(set, int32_t{0}), 1);
    EXPECT_EQ(VZS_LI4_NXT(set, int32_t{1}), 2);
    EXPECT_EQ(VZS_LI4_NXT(set, int32_t{2}), -99);  // after the last
    EXPECT_EQ(VZS_LI4_LOE(set, int32_t{1}), 0);
    EXPECT_EQ(VZS_LI4_NXT(set, int32_t{1}), -99);  // from a deleted element
    EXPECT_EQ(VZS_LI4_LOE(set, int32_t{1}), -99);
    EXPECT_EQ(VZS_LI4_GET(set, int32_t{1}, got.data()), -99);
    EXPECT_EQ(VZS_LI4_LOE(set, int32_t{0}), 0);  // all
    EXPECT_EQ(VZS_LI4_ANZ(set), 0);
    EXPECT_EQ(VZS_LI4_LOE(set, int32_t{0}), -99);  // an empty set
}

TEST_F(SketchStore, AFailedReadKeepsThePreviousElementCached) {
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{2}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    ASSERT_EQ(set, 1);
    // The odd easting 4711.0815 serves as a byte pattern by which element 2's record is found in
    // the pages below.
    std::vector<uint8_t> a = line(1, 2, 3, 4), b = line(4711.0815, 2, 3, 4), c = line(7, 8, 9, 10);
    ASSERT_EQ(VZS_LI4_NEU(set, a.data()), 1);
    ASSERT_EQ(VZS_LI4_NEU(set, b.data()), 2);
    ASSERT_EQ(VZS_LI4_NEU(set, c.data()), 3);
    std::vector<uint8_t> got(kLine);
    // Loading element 3 makes sure that element 2 is read from its record next time, not taken
    // from the cache.
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{3}, got.data()), 0);
    // Damage element 2's record in the set's pages: its checksum fails.
    const int16_t file = VZS_DATEI(set);
    const double mark = 4711.0815;
    bool damaged = false;
    velk::addr32_t page = 0;
    // Walks the file's blocks until BLKADR has no further one; the last start tried in a 4096-byte
    // page is 4088, so the comparison stays inside it.
    for (int16_t block = 1; !damaged && BLKADR(file, block, int16_t{0}, page) > 0; ++block) {
        uint8_t* p = velk::from_addr<uint8_t>(page);
        for (int i = 0; !damaged && i + 8 <= 4096; ++i)
            if (std::memcmp(p + i, &mark, 8) == 0) {
                // One flipped bit is enough: the data no longer agree with the checksum stored
                // beside them.
                p[i] ^= 0x01;
                damaged = true;
            }
    }
    ASSERT_TRUE(damaged);

    std::vector<uint8_t> changed = line(100, 2, 3, 4);
    // Leaves element 1 changed in the cache and not yet written when the failing read comes.
    ASSERT_EQ(VZS_LI4_PUT(set, int32_t{1}, changed.data()), 0);
    std::vector<uint8_t> untouched = line(55, 2, 3, 4);
    // The failed read must touch neither the caller's buffer nor the cache. If the cache took on
    // number 2 before the read had succeeded, the pending change of element 1 would go to the
    // wrong record or be lost.
    EXPECT_EQ(VZS_LI4_GET(set, int32_t{2}, untouched.data()), -99);
    EXPECT_EQ(easting(untouched), 55.0);
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{1}, got.data()), 0);
    EXPECT_EQ(easting(got), 100.0);
    // Loading another element writes element 1 back with its own line.
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{3}, got.data()), 0);
    EXPECT_EQ(easting(got), 7.0);
    ASSERT_EQ(VZS_LI4_GET(set, int32_t{1}, got.data()), 0);
    EXPECT_EQ(easting(got), 100.0);
}

// The VZS_LIN routines work with 16-bit element numbers and stop at 32000, while the VZS_LI4 ones
// go on with 32-bit numbers.
TEST_F(SketchStore, PlainRoutinesStopAt32000) {
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{1}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    std::vector<uint8_t> l = line(0, 0, 1, 1);
    for (int32_t i = 1; i <= survey::sketch::kPlainLimit; ++i) ASSERT_EQ(VZS_LI4_NEU(set, l.data()), i);
    // The refusal must also leave the count alone, or the plain routines could no longer count
    // this set.
    EXPECT_EQ(VZS_LIN_NEU(set, l.data()), -1);
    EXPECT_EQ(VZS_LI4_ANZ(set), 32000);  // no element 32001 is left behind
    EXPECT_EQ(VZS_LIN_ANZ(set), 32000);
    EXPECT_EQ(VZS_LI4_NEU(set, l.data()), 32001);
    // With 32001 elements the plain count reports -1 instead of a number beyond its limit; the
    // step from 32000 to 32001 is refused likewise.
    EXPECT_EQ(VZS_LIN_ANZ(set), -1);
    EXPECT_EQ(VZS_LIN_NXT(set, int16_t{32000}), -1);
}

TEST_F(SketchStore, SymbolSlots) {
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{1}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    std::vector<uint8_t> l = line(0, 0, 10, 0);
    const int32_t element = VZS_LI4_NEU(set, l.data());
    ASSERT_EQ(element, 1);
    std::vector<uint8_t> s = symbol(1, 0);
    EXPECT_EQ(VZS_SY4_NEU(set, element, s.data()), -1);  // size 0
    for (int16_t i = 1; i <= 100; ++i) {
        // Angle 200 and position 1.5 are too large on purpose: they are stored as 150 and 1.0, not
        // refused.
        s = symbol(i, 6, 200, 1.5);
        ASSERT_EQ(VZS_SY4_NEU(set, element, s.data()), i);
    }
    EXPECT_EQ(velk::get_le16(s.data()), 0);        // state bits cleared
    EXPECT_EQ(velk::get_i16(s.data() + 20), 150);  // angle and position clamped
    s = symbol(101);
    EXPECT_EQ(VZS_SY4_NEU(set, element, s.data()), -1);  // the 101st
    EXPECT_EQ(VZS_SY4_INFO(int16_t{2}, set, element), 100);
    // Written back and read again at full length.
    std::vector<uint8_t> other = line(5, 5, 6, 6);
    // Creating element 2 pushes element 1 out of the cache, so the slot read below comes from the
    // record file and shows that all 100 slots were written.
    ASSERT_EQ(VZS_LI4_NEU(set, other.data()), 2);
    std::vector<uint8_t> got(kSlot);
    ASSERT_EQ(VZS_SY4_GET(set, element, int16_t{100}, got.data()), 0);
    EXPECT_EQ(velk::get_i16(got.data() + 12), 100);
    double position = 0;
    std::memcpy(&position, got.data() + 4, 8);
    EXPECT_EQ(position, 1.0);

    // Slot 5 freed and reused; the highest slot falls to the highest in use.
    EXPECT_EQ(VZS_SY4_LOE(set, element, int16_t{5}), 0);
    EXPECT_EQ(VZS_SY4_GET(set, element, int16_t{5}, got.data()), -1);
    EXPECT_EQ(VZS_SY4_LOE(set, element, int16_t{5}), -1);
    s = symbol(55);
    // The freed slot 5 is taken before a new one is appended, which also works with slot 100 in
    // use.
    EXPECT_EQ(VZS_SY4_NEU(set, element, s.data()), 5);
    // Slots 90 to 99 go while 100 still holds the highest number; freeing 100 then drops it past
    // all of them to 89. The count is 89 too: 100 less these 11, with slot 5 filled again.
    for (int16_t n = 90; n <= 99; ++n) ASSERT_EQ(VZS_SY4_LOE(set, element, n), 0);
    EXPECT_EQ(VZS_SY4_LOE(set, element, int16_t{100}), 0);
    EXPECT_EQ(VZS_SY4_INFO(int16_t{2}, set, element), 89);
    EXPECT_EQ(VZS_SY4_ANZ(set, element), 89);
    EXPECT_EQ(VZS_SY4_INFO(int16_t{3}, set, element), -1);
    EXPECT_EQ(VZS_SY4_PUT(set, element, int16_t{95}, s.data()), -1);  // beyond the highest
    s = symbol(7, 4, 5, -1.0);  // its state word says "free": the slot stays in use
    EXPECT_EQ(VZS_SY4_PUT(set, element, int16_t{1}, s.data()), 0);
    ASSERT_EQ(VZS_SY4_GET(set, element, int16_t{1}, got.data()), 0);
    // Angle 5 lies below the range and is raised to its lower end, 10.
    EXPECT_EQ(velk::get_i16(got.data() + 20), 10);
}

TEST_F(SketchStore, EndFreesCacheAndTableEvenAfterABadMode) {
    // Taken before the store starts, so equality after VZS_END means that both cache and table
    // were given back.
    const int32_t before = block::heap_allocation_count();
    EXPECT_EQ(VZS_END(int16_t{0}), -2);  // not started
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{3}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    std::vector<uint8_t> l = line(0, 0, 1, 1);
    ASSERT_EQ(VZS_LI4_NEU(set, l.data()), 1);
    // The bad mode is reported only as a status; the store is ended all the same, so a caller must
    // not call VZS_END again to make up for it.
    EXPECT_EQ(VZS_END(int16_t{2}), -1);
    EXPECT_EQ(block::heap_allocation_count(), before);
    EXPECT_EQ(VZS_ANZ(int16_t{0}), -1);  // not started any more
    EXPECT_EQ(VZS_INI(int16_t{0}, int16_t{3}), 0);
}

}  // namespace

namespace {

// Brings up what the array sources and the sketch sets need together: the mask environment with
// its texts, the block store, and configuration file 2. The test directory becomes current before
// CNFNEU creates that file, and TearDown ends the sketch store before the block store under it is
// reset.
class SketchConfig : public survey_test::KeysTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        survey::sketch::reset();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        VZS_END(int16_t{0});
        survey::sketch::reset();
        CNF_RESET();
        std::filesystem::current_path(old_);
        block::mdb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    std::filesystem::path old_;
};

// Array 1 words 1..17 hold 101..117, array 2 words 1..10 hold 201..210.
void numbered(int16_t* a1, int16_t* a2) {
    // Distinct values let an expected number name its source: 112 is word 12 of array 1, 209 word
    // 9 of array 2.
    for (int i = 0; i < 17; ++i) a1[i] = static_cast<int16_t>(101 + i);
    for (int i = 0; i < 10; ++i) a2[i] = static_cast<int16_t>(201 + i);
}

TEST_F(SketchConfig, ArraysFromTextsAndRecords) {
    // The arrays need 17 * 2 = 34 and 10 * 2 = 20 bytes. The 33-byte text is one short for array 1
    // and too long for array 2, which gives -2 and -1 respectively.
    texts({{30250, std::string(33, 'a')}, {30251, std::string(34, 'b')}, {30252, std::string(20, 'c')}});
    int16_t a1[17] = {}, a2[10] = {};
    EXPECT_EQ(VZU_CFG_PTX(int16_t{30250}, int16_t{30252}, a1, a2), -2);
    EXPECT_EQ(a2[0], 0);  // the second text is not read
    EXPECT_EQ(VZU_CFG_PTX(int16_t{30251}, int16_t{30250}, a1, a2), -1);
    EXPECT_EQ(VZU_CFG_PTX(int16_t{30251}, int16_t{30252}, a1, a2), 0);
    // Two bytes of 'b' (0x62) form one word; checking the last word shows that the array was
    // filled to its end.
    EXPECT_EQ(a1[16], 0x6262);
    EXPECT_EQ(a2[9], 0x6363);

    numbered(a1, a2);
    EXPECT_EQ(VZU_CFG_CNF(int16_t{3}, int16_t{12000}, a1, a2), -1);
    // A negative file number writes the arrays to that file, the positive one reads them back.
    EXPECT_GE(VZU_CFG_CNF(int16_t{-2}, int16_t{12000}, a1, a2), 0);
    int16_t b1[17] = {}, b2[10] = {};
    EXPECT_GT(VZU_CFG_CNF(int16_t{2}, int16_t{12000}, b1, b2), 0);
    EXPECT_EQ(std::memcmp(a1, b1, sizeof a1), 0);
    EXPECT_EQ(std::memcmp(a2, b2, sizeof a2), 0);
    uint8_t r[128];
    ASSERT_EQ(CNF_LES(int16_t{2}, int16_t{12000}, velk::to_addr(r), int16_t{128}), 128);
    EXPECT_EQ(velk::get_i16(r + 64), 201);  // array 2 from byte 64
    // Array 1 ends at byte 34 and array 2 starts at 64; the gap between them is stored as zeros.
    EXPECT_EQ(r[40], 0);
}

TEST_F(SketchConfig, LinesAndSymbolsFromTheConfiguration) {
    int16_t a1[17], a2[10];
    numbered(a1, a2);
    const double e[2] = {1.0, 2.0}, n[2] = {3.0, 4.0};
    const int16_t styles[2] = {1, 2}, lengths[2] = {30, 40};
    // The 0xAA filling shows which bytes VZU_LIN_DO leaves alone and which it sets, down to the
    // zero at 54.
    std::vector<uint8_t> l(kLine, 0xAA);
    VZU_LIN_DO(int16_t{1}, e, n, styles, lengths, a1, a2, l.data());
    EXPECT_EQ(velk::get_le16(l.data()), 0xAAAA);  // drawn bits left alone
    EXPECT_EQ(velk::get_le16(l.data() + 2), 0x8003);
    EXPECT_EQ(velk::get_i16(l.data() + 40), 103);  // gaps
    EXPECT_EQ(velk::get_i16(l.data() + 42), 104);
    // The piece length comes from the caller's lengths, not from the arrays; the colour at byte 50
    // is word 4 of array 2, chosen by style 2.
    EXPECT_EQ(velk::get_i16(l.data() + 46), 40);
    EXPECT_EQ(velk::get_i16(l.data() + 50), 204);
    EXPECT_EQ(velk::get_i16(l.data() + 52), 109);
    EXPECT_EQ(velk::get_i16(l.data() + 54), 0);

    struct Case {
        int16_t end, kind, number;
        uint16_t bits;
        int16_t code, offset, size, colour, angle;
    };
    // For ticks from number 3 on, the offset is the start distance of the end (word 5 or 6) plus
    // word 7 plus number - 3 steps of word 8. Number 5 at end 1 gives 105 + 107 + 2 * 108 = 428,
    // number 3 at end 2 gives 106 + 107 = 213. The second end adds 16 to the bits, so 1 becomes
    // 17.
    const Case cases[] = {
        {1, 0, 5, 1, 2, 105 + 107 + 2 * 108, 112, 201, 30},  // a tick, two steps further
        {2, 3, 3, 17, 2, 106 + 107, 112, 209, 30},
        {1, 1, 1, 1 | 0x2000, 101, 0, 111, 207, 30},
        {2, 0, 2, 17, 114, 106, 113, 202, 116},
        {1, 5, 0, 0x4300, 30, 109, 4, 206, 30},  // the midpoint text
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> s(kSlot, 0);
        velk::put_le16(s.data(), 0x0100);
        VZU_SYM_DO(c.end, c.kind, c.number, a1, a2, s.data());
        EXPECT_EQ(velk::get_le16(s.data()), 0x0100) << c.number;  // state bits left alone
        EXPECT_EQ(velk::get_le16(s.data() + 2), c.bits) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 12), c.code) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 14), c.offset) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 16), c.size) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 18), c.colour) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 20), c.angle) << c.number;
        EXPECT_EQ(velk::get_i16(s.data() + 44), 110) << c.number;
        EXPECT_EQ(s[22], 0);
    }
    std::vector<uint8_t> untouched(kSlot, 0x11);
    // The end must be 1 or 2; with 3 the record stays as it was, byte for byte.
    VZU_SYM_DO(int16_t{3}, int16_t{1}, int16_t{1}, a1, a2, untouched.data());
    EXPECT_EQ(untouched, std::vector<uint8_t>(kSlot, 0x11));
}

TEST_F(SketchConfig, ZoomToASetWithoutElementsKeepsTheView) {
    // Room for two sets but only one created, so number 2 below is within the table and yet not in
    // use.
    ASSERT_EQ(VZS_INI(int16_t{0}, int16_t{2}), 0);
    const int16_t set = VZS_NEU(uint16_t{0}, int16_t{0});
    // "view not set", the interface's own status, not a new one.
    EXPECT_EQ(VZU_ZOOMS(int16_t{0}, set), -99);
    EXPECT_EQ(VZU_ZOOMS(int16_t{0}, int16_t{2}), -99);  // no such set
    EXPECT_EQ(VZU_ZOOMS(int16_t{1}, set), -99);
}

}  // namespace
