// Settings records of point management and the masks of the deviation
// limits and the store check.
#include <gtest/gtest.h>

#include "ptmgr/settings.h"
#include "ptmgr_fixture.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

// Checks that settings records are read, replaced by defaults and written back, both through the
// record routines and through the masks that edit them. In the PVW_EINS routines mode 1 reads a
// record and mode 2 writes it, while the tests that try mode 3 get -99. A read that finds no
// usable record delivers the defaults and stores them at once, which stored() confirms by reading
// the raw bytes past those routines. The mask tests load a key script first, run the mask and then
// read the record again.
class Settings : public PtmgrTest {
  protected:
    // The 300 bytes exceed the longest record here, 256, so a record of the wrong length shows in
    // the size. A failed read gives an empty vector.
    static std::vector<uint8_t> stored(int16_t record) {
        std::vector<uint8_t> b(300, 0);
        const int16_t got = CNFLES(int16_t{2}, record, b.data(), int16_t{300});
        b.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
        return b;
    }
};

TEST_F(Settings, MissingRecordsGetTheirDefaultsWrittenAtOnce) {
    struct Case {
        int16_t record, version, length, defaults;
        size_t offset;  // a word of the defaults
        int16_t value;
    };
    // The word checked is one whose default is not 0, except for 11510, where the 0 is told from
    // an untouched buffer by the fill below.
    const Case cases[] = {
        {11506, 3, 128, 7278, 2, 1},   // numbering: next star number
        {11507, 2, 256, 7288, 40, 1},  // code mode
        {11508, 1, 128, 7298, 2, 1},   // linear deviation on
        {11509, 7, 128, 7308, 2, 6},   // averaging dialog
        {11510, 1, 128, 7447, 2, 0},
    };
    for (const Case& c : cases) {
        // Filled with 0xEE so that a byte the routine leaves alone differs from the zeros expected
        // beyond the defaults.
        std::vector<uint8_t> buffer(static_cast<size_t>(c.length), 0xEE);
        EXPECT_EQ(PVW_CNF_LES(int16_t{0}, c.version, c.record, c.defaults, c.length, velk::to_addr(buffer.data())), 0);
        const std::vector<uint8_t> s = stored(c.record);
        ASSERT_EQ(s.size(), static_cast<size_t>(c.length)) << c.record;
        EXPECT_EQ(velk::get_i16(s.data()), c.version) << c.record;
        EXPECT_EQ(velk::get_i16(s.data() + c.offset), c.value) << c.record;
        EXPECT_EQ(s, buffer) << c.record;
        EXPECT_EQ(s.back(), 0) << c.record;  // beyond the defaults all zero
    }
    // 11509 in full: extra warning, check on, protocol mode -1.
    uint8_t merge[128];
    // The loop has already stored these records, so the reads from here on find them in place.
    EXPECT_EQ(PVW_EINS_11509(int16_t{1}, merge), 0);
    EXPECT_EQ(velk::get_i16(merge + 4), 1);
    EXPECT_EQ(velk::get_i16(merge + 6), 1);
    EXPECT_EQ(velk::get_i16(merge + 8), -1);
    uint8_t limits[128];
    EXPECT_EQ(PVW_EINS_11508(int16_t{1}, limits), 0);
    EXPECT_EQ(velk::get_f64(limits + 44), 0.05);
    uint8_t change[256];
    EXPECT_EQ(PVW_EINS_11507(int16_t{1}, change), 0);
    EXPECT_EQ(velk::get_f64(change + 164), 1.0);
    EXPECT_EQ(PVW_EINS_11507(int16_t{3}, change), -99);
}

TEST_F(Settings, RecordsOfAnotherVersionOrLengthAreReplaced) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool kept;
    };
    // Version 1 and 128 bytes are asked for below. Each of the other three records breaks just one
    // of the two: 140 bytes, 100 bytes, or version 2.
    std::vector<uint8_t> good(128, 0), longer(140, 0), shorter(100, 0), old(128, 0);
    good[0] = longer[0] = shorter[0] = 1;
    old[0] = 2;
    good[2] = longer[2] = shorter[2] = old[2] = 1;  // the switch on, unlike the default
    const Case cases[] = {{good, true}, {longer, false}, {shorter, false}, {old, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11510}, c.bytes.data(), static_cast<int16_t>(c.bytes.size())), 0);
        uint8_t buffer[128];
        EXPECT_EQ(
            PVW_CNF_LES(int16_t{0}, int16_t{1}, int16_t{11510}, int16_t{7447}, int16_t{128}, velk::to_addr(buffer)), 0);
        // The default switch is 0 and every record was stored with 1, so a 1 here means the stored
        // record was kept.
        EXPECT_EQ(buffer[2], c.kept ? 1 : 0) << c.bytes.size();
        EXPECT_EQ(stored(11510).size(), 128u);
    }
    // A mode other than 0 is refused with -9, here with no buffer given.
    EXPECT_EQ(PVW_CNF_LES(int16_t{1}, int16_t{1}, int16_t{11510}, int16_t{7447}, int16_t{128}, 0), -9);
}

TEST_F(Settings, ChangedLimitsStartOneNewProtocolSection) {
    struct Case {
        int16_t before;
        const char* keys;
        int16_t after;
        double limit;
    };
    // The rows depend on their order: only the word at 52 is set anew for each, while the limit
    // carries over. That is why the last two expect 0.6 without typing it.
    const Case cases[] = {
        {3, "<Tab>\n0.5\n<Tab>\n<Alt+Enter>", 13, 0.5},   // a changed limit: the section's tens digit is 1
        {13, "<Tab>\n0.6\n<Tab>\n<Alt+Enter>", 13, 0.6},  // changed again: still 13, not 23
        {13, "<Alt+Enter>", 13, 0.6},                     // stored unchanged: as it was
        {7, "<Alt+Enter>", 7, 0.6},
    };
    for (const Case& c : cases) {
        uint8_t r[128];
        ASSERT_EQ(PVW_EINS_11508(int16_t{1}, r), 0);
        // Changes this word alone and writes the rest back as read, so the limit of the row before
        // survives.
        velk::put_le16(r + 52, static_cast<uint16_t>(c.before));
        ASSERT_EQ(PVW_EINS_11508(int16_t{2}, r), 0);
        script(c.keys);
        EXPECT_EQ(PBH_MSK_ABW(int16_t{0}, int16_t{0}), 1) << c.keys;
        ASSERT_EQ(PVW_EINS_11508(int16_t{1}, r), 0);
        EXPECT_EQ(velk::get_i16(r + 52), c.after) << c.keys;
        EXPECT_EQ(velk::get_f64(r + 4), c.limit) << c.keys;
    }
    // Leaving with Esc returns 0 and drops the typed 0.9; the record still holds 0.6 from the rows
    // above.
    script("<Tab>\n0.9\n<Tab>\n<Esc>");
    EXPECT_EQ(PBH_MSK_ABW(int16_t{0}, int16_t{0}), 0);
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11508(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_f64(r + 4), 0.6);
    EXPECT_EQ(PBH_MSK_ABW(int16_t{0}, int16_t{1}), -9);
}

TEST_F(Settings, StoreCheckMaskWritesItsSwitch) {
    // The record does not exist yet and its default switch is 0, so the 1 read below can only come
    // from the J typed here.
    script("J\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PSPEI(int16_t{0}, int16_t{0}), 1);
    uint8_t r[128];
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{11510}, r, int16_t{128}), 128);
    EXPECT_EQ(velk::get_i16(r + 2), 1);
}

}  // namespace
}  // namespace ptmgr_test

namespace ptmgr_test {
namespace {

// A place n above 0 clears n digits before the point, so place 2 turns 123.456 into 100. A place
// -n keeps n - 1 decimals, so -2 gives 123.4, while -1 and 0 both leave 123.
TEST(Zeroing, DigitsFromTheCursorPlaceOnBecomeZero) {
    struct Case {
        int16_t mode, place;
        double value, zeroed;
    };
    const Case cases[] = {
        {0, 2, 123.456, 100.0},                          // the second digit before the point
        {0, -2, 123.456, 123.4},                         // the second digit after it
        {0, 0, 123.456, 123.0},                          // the point itself
        {0, -1, 123.456, 123.0},  {0, 1, -57.3, -50.0},  // toward zero
        {1, 2, 123.456, 123.456},                        // another mode does nothing
    };
    for (const Case& c : cases) {
        double v = c.value;
        // The value is changed in place through its address; the result is 0 even for the mode
        // that leaves it alone.
        EXPECT_EQ(PVW_NULLEN(c.mode, c.place, velk::to_addr(&v)), 0);
        EXPECT_EQ(v, c.zeroed) << c.place << " " << c.value;
    }
}

TEST_F(Settings, InputRecordsOfAnOldVersionGetTheDefaults) {
    std::vector<uint8_t> old(128, 0);
    // The low byte of the version word: 2, where the routine wants 3.
    old[0] = 2;
    old[10] = 7;  // a cursor place the defaults do not have
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11516}, old.data(), int16_t{128}), 0);
    uint8_t r[128];
    EXPECT_EQ(PVW_EINS_KOOR(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r), 3);
    EXPECT_EQ(velk::get_i16(r + 10), 3);  // easting cursor place
    EXPECT_EQ(velk::get_i16(r + 26), 1);  // zeroing switch
    const std::vector<uint8_t> s = stored(11516);
    ASSERT_EQ(s.size(), 128u);
    // The caller's buffer and the stored record must agree, so the old record was replaced and not
    // just passed over.
    EXPECT_EQ(std::vector<uint8_t>(r, r + 128), s);
    // This record is 132 bytes long, 4 more than the one above, and was never stored, so the read
    // creates it.
    uint8_t h[132];
    EXPECT_EQ(PVW_EINS_HOE(int16_t{1}, h), 0);
    EXPECT_EQ(velk::get_i16(h + 6), 2);
    EXPECT_EQ(stored(11517).size(), 132u);
    // 5 differs from the default 2, so reading it back shows that mode 2 wrote the record and that
    // mode 1 then kept it.
    velk::put_le16(h + 6, 5);
    EXPECT_EQ(PVW_EINS_HOE(int16_t{2}, h), 0);
    uint8_t again[132];
    EXPECT_EQ(PVW_EINS_HOE(int16_t{1}, again), 0);
    EXPECT_EQ(velk::get_i16(again + 6), 5);
    EXPECT_EQ(PVW_EINS_HOE(int16_t{3}, again), -99);
}

}  // namespace
}  // namespace ptmgr_test
