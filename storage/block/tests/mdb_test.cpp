// Record files: the stored format, space rounding, checksums checked on
// every read, write protection, compaction, table growth, space reuse and
// the bookkeeping after a failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "mdb_fixture.h"

using namespace mdb_test;

TEST_F(MdbTest, HeaderAndRecordLayoutOnDisk) {
    const int16_t set = neu(1, "T.MDB");
    ASSERT_GT(set, 0);
    ASSERT_EQ(put(set, 0, "12345678", 5), 0);  // record 0 takes the first free number
    std::string out;
    ASSERT_EQ(get(set, 1, out), 0);
    ASSERT_EQ(zu(0, set), 0);

    const std::string f = read_file(path("T.MDB"));
    ASSERT_EQ(f.size(), 8192u);  // header block with table, one data block
    EXPECT_EQ(u16_at(f, 0), 25709);
    EXPECT_EQ(f.substr(0, 2), "md");
    EXPECT_EQ(u16_at(f, 2), 7);
    EXPECT_EQ(i32_at(f, 6), 4096);    // data offset
    EXPECT_EQ(u16_at(f, 10), 22);     // table start: 175 / 8 + 1
    EXPECT_EQ(i32_at(f, 12), 1);      // free-number hint
    EXPECT_EQ(u16_at(f, 20), 8);      // entry size
    EXPECT_EQ(u16_at(f, 26), 32600);  // default maximum length
    EXPECT_EQ(i32_at(f, 28), 1);      // records
    EXPECT_EQ(i32_at(f, 32), 16);     // end of data: a record of 8 bytes takes 16
    for (int i = 0; i < 16; ++i) {    // free-space pairs from offset 48
        EXPECT_EQ(i32_at(f, 48 + 8 * i), 0);
        EXPECT_EQ(i32_at(f, 52 + 8 * i), -1);
    }
    // Entry of record 1 in slot 23, the record itself at the data offset.
    EXPECT_EQ(u16_at(f, 23 * 8), 5);
    EXPECT_EQ(u16_at(f, 23 * 8 + 2), 8);
    EXPECT_EQ(i32_at(f, 23 * 8 + 4), 0);
    EXPECT_EQ(u16_at(f, 24 * 8), 0xFFFF);  // next slot unused
    EXPECT_EQ(i32_at(f, 24 * 8 + 4), -1);
    EXPECT_EQ(u16_at(f, 4096), 8);
    EXPECT_EQ(u16_at(f, 4098), (0x3231 + 0x3433 + 0x3635 + 0x3837) & 0xFFFF);
    EXPECT_EQ(i32_at(f, 4100), 1);
    EXPECT_EQ(f.substr(4104, 8), "12345678");
}

TEST_F(MdbTest, BoxEntriesAreSixteenBytes) {
    const int16_t set = neu(0, "B.MDB", 1);
    EXPECT_EQ(info(101, set), 0);
    int32_t n = 3;
    const std::string data = "abc";
    const double box[4] = {-10.0, 610.0, 1000.0, 2000.0};
    const int16_t mode = 0, flags = 0, len = 3;
    const velk::addr32_t a = velk::to_addr(data.data());
    ASSERT_EQ(MDB_SHRM(mode, set, n, a, len, flags, box), 0);
    MdbTableEntry e{};
    ASSERT_EQ(MDB_TLES(n, e), 0);
    EXPECT_EQ(e.box[0], -1);  // -10 / 305 truncates to 0, minus 1 when negative
    EXPECT_EQ(e.box[1], 2);
    EXPECT_EQ(e.box[2], 3);
    EXPECT_EQ(e.box[3], 6);
    double back[4] = {};
    const int16_t ignored = 0;
    ASSERT_EQ(MDB_MMLES(ignored, set, n, back), 0);
    EXPECT_DOUBLE_EQ(back[0], -305.0);
    EXPECT_DOUBLE_EQ(back[3], 1830.0);
    // The box filter walks only records whose box meets the window.
    int32_t far = 4;
    const double away[4] = {10000.0, 10000.0, 11000.0, 11000.0};
    ASSERT_EQ(MDB_SHRM(mode, set, far, a, len, flags, away), 0);
    MDB_MIMA(0.0, 0.0, 700.0, 700.0);
    EXPECT_EQ(walk(set, 32), (std::vector<int32_t>{3}));
    EXPECT_EQ(walk(set), (std::vector<int32_t>{3, 4}));
    zu(2, set);
}

// Entry boxes: metres over 305 truncated, one less for a negative value,
// held to 16 bits; an inverted box is none, a value that is no number 0.
TEST_F(MdbTest, EntryBoxesAtTheirLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v[4];
        int16_t box[4];
    } cases[] = {
        {{-10.0, 610.0, 1000.0, 2000.0}, {-1, 2, 3, 6}},
        {{-0.0, -305.0, 305.0, 0.0}, {0, -2, 1, 0}},
        {{-304.9, -610.0, -0.5, -1e-300}, {-1, -3, -1, -1}},
        {{3541000.0, 5612000.0, 3541900.0, 5612900.0}, {11609, 18400, 11612, 18402}},
        {{9993904.5, -9993904.5, 9993904.5, 9993904.5}, {32766, -32767, 32766, 32766}},
        {{9993904.5, -9993904.5, 9993935.0, 9993935.0}, {32766, -32767, 32767, 32767}},
        {{-12e6, -13e6, 12e6, 13e6}, {-32768, -32768, 32767, 32767}},
        {{nan, 0.0, 610.0, 610.0}, {0, 0, 2, 2}},
        {{1000.0, 0.0, 0.0, 1000.0}, {0, 0, 0, 3}},
    };
    const int16_t set = neu(0, "BOX.MDB", 1);
    const std::string data = "abc";
    const velk::addr32_t a = velk::to_addr(data.data());
    const int16_t mode = 0, flags = 0, len = 3;
    int32_t number = 0;
    for (const auto& c : cases) {
        int32_t n = ++number;
        ASSERT_EQ(MDB_SHRM(mode, set, n, a, len, flags, c.v), 0);
        MdbTableEntry e{};
        ASSERT_EQ(MDB_TLES(n, e), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.box[i], c.box[i]) << "case " << number << " value " << i;
    }
    zu(2, set);
}

TEST_F(MdbTest, SpaceOfRecordLengths) {
    const struct {
        int16_t length;
        int16_t space;
    } cases[] = {{0, 8}, {1, 16}, {7, 16}, {8, 16}, {9, 24}, {16, 24}, {17, 32}, {32752, 32760}};
    for (const auto& c : cases) EXPECT_EQ(MDB_DRUND(c.length), c.space) << c.length;

    const int16_t set = neu(0, "S.MDB");
    put(set, 1, std::string(9, 'x'));
    EXPECT_EQ(info(102, set), 24);
    put(set, 2, std::string(8, 'y'));
    EXPECT_EQ(info(102, set), 40);
    zu(2, set);
}

// The sum of the little-endian words, low 16 bits, at every length and
// alignment the wide summing splits differently (words with the top bit set
// included).
TEST_F(MdbTest, ChecksumOfEveryLengthAndAlignment) {
    std::mt19937 rng(7);
    std::vector<uint8_t> bytes(2 * 80 + 8);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    for (int offset = 0; offset < 4; ++offset) {
        for (int16_t words = 0; words <= 80; ++words) {
            uint32_t sum = 0;
            for (int i = 0; i < words; ++i)
                sum += static_cast<uint32_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
            const velk::addr32_t at = velk::to_addr(bytes.data() + offset);
            EXPECT_EQ(MDPSUM(at, words), static_cast<int32_t>(sum & 0xFFFF)) << offset << " " << words;
        }
    }
}

TEST_F(MdbTest, DamagedRecordIsReportedNotDelivered) {
    const int16_t set = neu(1, "D.MDB");
    put(set, 1, "first record");
    put(set, 2, "second record");
    put(set, 3, "third record");
    ASSERT_EQ(zu(0, set), 0);
    std::string f = read_file(path("D.MDB"));
    const int32_t pos2 = i32_at(f, (22 + 2) * 8 + 4);
    f[static_cast<size_t>(4096 + pos2 + 8 + 3)] ^= 0x40;  // data of record 2
    const int32_t pos3 = i32_at(f, (22 + 3) * 8 + 4);
    f[static_cast<size_t>(4096 + pos3 + 4)] = 9;  // number of record 3
    write_file(path("D.MDB"), f);

    const int16_t again = auf(1, "D.MDB");
    ASSERT_GT(again, 0);
    std::string out;
    EXPECT_EQ(get(again, 1, out), 0);
    EXPECT_EQ(out, "first record");
    EXPECT_EQ(get(again, 2, out), -262);
    EXPECT_TRUE(block_test::protocol_has("*** MDB_DLES-Prüfsumme"));
    EXPECT_EQ(get(again, 3, out), -261);
    EXPECT_TRUE(block_test::protocol_has("*** MDB_DLES-Satznummer"));
    EXPECT_EQ(get(again, 4, out), -250);
    EXPECT_EQ(get(again, 0, out), -250);
    EXPECT_EQ(get(again, 1, out, 5), -256);  // longer than the caller's maximum
    // Entry only: the record is not read, so a damaged one still gives its
    // entry's length and flags; only a missing entry fails.
    for (const auto& [n, result] : {std::pair{1, 0}, std::pair{2, 0}, std::pair{3, 0}}) {
        SCOPED_TRACE(n);
        int16_t mode = 64, len = 0, flags = 0;
        int32_t record = n;
        EXPECT_EQ(MDB_LES(mode, again, record, velk::addr32_t{0}, 0, len, flags), result);
        EXPECT_GT(len, 11);
    }
    int16_t mode = 64, len = 0, flags = 0;
    int32_t record = 4;
    EXPECT_EQ(MDB_LES(mode, again, record, velk::addr32_t{0}, 0, len, flags), -250);
    zu(2, again);
}

// Entry only, on a damaged entry: an answer of 0 comes only with a length a
// record may have and a place inside the data; anything else is reported,
// also inside a walk, and the sound records around it still answer.
TEST_F(MdbTest, EntryOnlyReadsOfDamagedEntriesAreReported) {
    const int16_t set = neu(1, "E.MDB");
    for (int32_t n = 1; n <= 3; ++n) put(set, n, record_data(n, 20));
    ASSERT_EQ(zu(0, set), 0);
    const std::string sound = read_file(path("E.MDB"));
    const size_t entry2 = (22 + 2) * 8;
    const int32_t end = i32_at(sound, 32);
    const struct {
        const char* what;
        size_t at;  // in the entry
        int32_t value, width;
    } cases[] = {
        {"length taken as -256", 2, 0xFF00, 2}, {"length past the longest record", 2, 32760, 2},
        {"place before the data", 4, -8, 4},    {"place behind the data in use", 4, end, 4},
        {"place off the 8-byte grid", 4, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = sound;
        if (c.width == 2)
            put16(f, entry2 + c.at, c.value);
        else
            put32(f, entry2 + c.at, c.value);
        write_file(path("E.MDB"), f);
        const int16_t again = auf(2, "E.MDB");
        ASSERT_GT(again, 0);
        for (const auto& [n, result] : {std::pair{1, 0}, std::pair{2, -261}, std::pair{3, 0}}) {
            int16_t mode = 64, len = 0, flags = 0;
            int32_t record = n;
            EXPECT_EQ(MDB_LES(mode, again, record, velk::addr32_t{0}, 0, len, flags), result) << n;
            if (result == 0) {
                EXPECT_EQ(len, 20) << n;
            }
        }
        // A walk of entries reports it in its place and goes on behind it.
        int16_t mode = 1 | 64, len = 0, flags = 0;
        int32_t record = 0;
        std::vector<int> answers;
        for (int i = 0; i < 4; ++i) answers.push_back(MDB_LES(mode, again, record, velk::addr32_t{0}, 0, len, flags));
        EXPECT_EQ(answers, (std::vector<int>{0, -261, 0, -250}));
        zu(2, again);
    }
}

// Counters of the header come from the file: extreme values saturate.
TEST_F(MdbTest, HeaderCountersAtTheirLimits) {
    const int16_t set = neu(1, "C.MDB");
    for (int32_t n = 1; n <= 4; ++n) put(set, n, record_data(n, 40));
    ASSERT_EQ(zu(0, set), 0);
    const std::string good = read_file(path("C.MDB"));
    for (const int32_t value : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(value);
        std::string f = good;
        put32(f, 28, value);  // record count
        put32(f, 36, value);  // freed bytes
        write_file(path("C.MDB"), f);
        const int16_t rw = auf(1, "C.MDB");
        ASSERT_GT(rw, 0);
        EXPECT_EQ(del(rw, 2), 0);  // frees its space
        EXPECT_EQ(put(rw, 5, record_data(5, 40)), 0);
        EXPECT_EQ(put(rw, 3, record_data(3, 16)), 0);                // takes freed space
        EXPECT_EQ(info(1, rw), value == INT32_MAX ? INT32_MAX : 1);  // a negative count reads as none
        EXPECT_GE(info(102, rw), 0);
        std::string out;
        EXPECT_EQ(get(rw, 5, out), 0);
        EXPECT_EQ(out, record_data(5, 40));
        EXPECT_EQ(zu(2, rw), 0);
    }
}

TEST_F(MdbTest, DataEndBelowARecordRefusesWrites) {
    const int16_t set = neu(1, "E.MDB");
    put(set, 1, "first record");
    put(set, 2, "second record");
    ASSERT_EQ(zu(0, set), 0);
    std::string f = read_file(path("E.MDB"));
    put32(f, 32, i32_at(f, (22 + 2) * 8 + 4));  // data end at record 2
    write_file(path("E.MDB"), f);

    // A record written now would be put over record 2.
    EXPECT_EQ(auf(1, "E.MDB"), -263);
    EXPECT_TRUE(block_test::protocol_has("*** MDB_AUF:Header falsch"));
    EXPECT_EQ(read_file(path("E.MDB")), f);
    EXPECT_EQ(BLKINFO(4, 0), 0);
    const int16_t ro = auf(2, "E.MDB");
    ASSERT_GT(ro, 0);
    std::string out;
    EXPECT_EQ(get(ro, 2, out), 0);
    EXPECT_EQ(out, "second record");
    zu(2, ro);
}

TEST_F(MdbTest, WritingNeedsAFileOpenForWriting) {
    const int16_t set = neu(1, "R.MDB");
    put(set, 1, "keep");
    ASSERT_EQ(zu(0, set), 0);
    const auto before = read_file(path("R.MDB"));

    const int16_t ro = auf(2, "R.MDB");
    ASSERT_GT(ro, 0);
    int32_t n = 2;
    EXPECT_EQ(put(ro, n, "new"), -259);
    EXPECT_EQ(del(ro, 1), -259);
    std::string out;
    EXPECT_EQ(get(ro, 1, out), 0);
    ASSERT_EQ(zu(0, ro), 0);
    EXPECT_EQ(read_file(path("R.MDB")), before);  // closing a read-only file writes nothing

    const int16_t again = auf(2, "R.MDB");
    EXPECT_EQ(put(again, n, "new", 0, 8), 0);  // mode bit 3 switches to writing
    ASSERT_EQ(zu(0, again), 0);
    const int16_t check = auf(2, "R.MDB");
    EXPECT_EQ(get(check, 2, out), 0);
    EXPECT_EQ(out, "new");
    zu(2, check);
}

TEST_F(MdbTest, BadOpenAndModeArguments) {
    write_file(path("JUNK.MDB"), std::string(300, 'j'));
    EXPECT_EQ(auf(1, "JUNK.MDB"), -263);
    EXPECT_TRUE(block_test::protocol_has("*** MDB_AUF:Header falsch"));
    EXPECT_EQ(auf(3, "JUNK.MDB"), -263);
    EXPECT_EQ(auf(4, "JUNK.MDB"), -258);
    EXPECT_LT(auf(1, "NONE.MDB"), 0);
    EXPECT_EQ(neu(2, "X.MDB"), -258);
    const int16_t set = neu(0, "M.MDB");
    EXPECT_EQ(zu(5, set), -258);
    EXPECT_EQ(info(99, set), -999);
    EXPECT_EQ(MDB_ATTR(2, set, 5), -258);
    EXPECT_EQ(MDHSET(3, set, 5), -219);
    int32_t n = 1;
    const std::string d = "x";
    EXPECT_EQ(MDB_SHR(0, set, n, velk::to_addr(d.data()), 0, 0), -256);
    EXPECT_TRUE(block_test::protocol_has("*** MDB_SHRM:Parameterfehler"));
    EXPECT_EQ(MDB_SHR(0, set, n, 0, 1, 0), -256);
    const int16_t blank = BLKDAUF(0, " ", 1);
    EXPECT_EQ(zu(0, blank), -263);  // not a record file
    BLKDZU(2, blank);
    zu(2, set);
}

TEST_F(MdbTest, CompactionOnCloseNeedsTenPercentAndABlockFree) {
    // 100 records of 1000 bytes take 1008 bytes each.
    const struct {
        int every;       // delete every n-th record (0: none)
        int32_t length;  // record length
        bool compacted;
    } cases[] = {{5, 1000, true}, {19, 1000, false}, {3, 100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.every);
        const int16_t set = neu(1, "C.MDB");
        for (int32_t n = 1; n <= 100; ++n) put(set, n, record_data(n, static_cast<size_t>(c.length)));
        ASSERT_EQ(zu(1, set), 0);
        const auto full = read_file(path("C.MDB")).size();
        const int32_t end_full = info(102, set);
        int32_t deleted = 0;  // never the last record, so only compaction shortens the data
        for (int32_t n = c.every; n < 100; n += c.every, ++deleted) ASSERT_EQ(del(set, n), 0);
        block_test::protocol_lines().clear();
        ASSERT_EQ(zu(0, set), 0);
        EXPECT_EQ(block_test::protocol_has("MDB_OPTI-Datei zusammenschieben"), c.compacted);
        const std::string f = read_file(path("C.MDB"));
        const int32_t space = MDB_DRUND(static_cast<int16_t>(c.length));
        if (c.compacted) {
            EXPECT_LT(f.size(), full);
            EXPECT_EQ(i32_at(f, 32), (100 - deleted) * space);
            EXPECT_EQ(i32_at(f, 36), 0);
        } else {
            EXPECT_EQ(i32_at(f, 32), end_full);
        }
        const int16_t again = auf(2, "C.MDB");
        for (int32_t n = 1; n <= 100; ++n) {
            std::string out;
            const int16_t rc = get(again, n, out);
            if (n % c.every == 0 && n < 100) {
                EXPECT_EQ(rc, -250) << n;
            } else {
                EXPECT_EQ(rc, 0) << n;
                EXPECT_EQ(out, record_data(n, static_cast<size_t>(c.length))) << n;
            }
        }
        EXPECT_EQ(info(1, again), 100 - deleted);
        zu(2, again);
    }
}

TEST_F(MdbTest, WrittenClosedAndReopenedReturnsEveryRecord) {
    // 1500 records grow the table over several blocks; lengths vary.
    std::mt19937 rng(7);
    std::map<int32_t, std::string> expect;
    const int16_t set = neu(1, "RT.MDB", 0, 0, 3);
    for (int32_t i = 0; i < 1500; ++i) {
        const std::string d = record_data(i, 1 + rng() % 300);
        const int32_t n = put_new(set, d);
        ASSERT_GT(n, 0) << i;
        expect[n] = d;
    }
    for (int32_t n = -3; n <= -1; ++n) {
        ASSERT_EQ(put(set, n, record_data(n, 40)), 0);
        expect[n] = record_data(n, 40);
    }
    // Rewrites (shorter, longer) and deletes in between.
    for (int32_t n = 1; n <= 1500; n += 7) {
        expect[n] = record_data(n + 1, 1 + rng() % 600);
        ASSERT_EQ(put(set, n, expect[n]), 0);
    }
    for (int32_t n = 2; n <= 1500; n += 11) {
        ASSERT_EQ(del(set, n), 0);
        expect.erase(n);
    }
    ASSERT_EQ(zu(0, set), 0);

    const int16_t again = auf(1, "RT.MDB");
    ASSERT_GT(again, 0);
    for (const auto& [n, d] : expect) {
        std::string out;
        ASSERT_EQ(get(again, n, out), 0) << n;
        EXPECT_EQ(out, d) << n;
    }
    int16_t end = 0;
    const auto seen = walk(again, 0, &end);
    EXPECT_EQ(end, -250);
    std::vector<int32_t> positive;
    for (const auto& [n, d] : expect)
        if (n > 0) positive.push_back(n);
    EXPECT_EQ(seen, positive);
    EXPECT_EQ(info(1, again), static_cast<int32_t>(positive.size()));
    EXPECT_EQ(MDB_CHK(1, again, 0), 0);
    EXPECT_EQ(MDB_TEST(again, 1), 0);
    zu(2, again);
}

TEST_F(MdbTest, TableGrowsForAHighNumber) {
    const int16_t set = neu(0, "G.MDB");
    put(set, 1, "one");
    put(set, 2, "two");
    EXPECT_EQ(info(101, set), 4096);
    ASSERT_EQ(put(set, 600, "six hundred"), 0);
    EXPECT_EQ(info(101, set), 8192);
    ASSERT_EQ(put(set, 5000, "five thousand"), 0);
    EXPECT_EQ(info(101, set) % 4096, 0);
    std::string out;
    for (const auto& [n, d] :
         std::map<int32_t, std::string>{{1, "one"}, {2, "two"}, {600, "six hundred"}, {5000, "five thousand"}}) {
        EXPECT_EQ(get(set, n, out), 0);
        EXPECT_EQ(out, d);
    }
    EXPECT_EQ(info(6, set), 3);  // next free number
    zu(2, set);
}

TEST_F(MdbTest, FreedSpaceIsReused) {
    const int16_t set = neu(0, "F.MDB");
    put(set, 1, std::string(40, 'a'));
    put(set, 2, std::string(40, 'b'));
    put(set, 3, std::string(40, 'c'));
    const int32_t end = info(102, set);
    MdbTableEntry e{};
    MDB_TLES(2, e);
    const int32_t pos2 = e.position;
    // Shorter but the same space: same place.
    put(set, 2, std::string(35, 'B'));
    MDB_TLES(2, e);
    EXPECT_EQ(e.position, pos2);
    // Longer: moves to the end, its old space goes to the free list ...
    put(set, 2, std::string(100, 'L'));
    MDB_TLES(2, e);
    EXPECT_EQ(e.position, end);
    // ... and a later record of fitting size takes it.
    const int32_t n = put_new(set, std::string(20, 'n'));
    MDB_TLES(n, e);
    EXPECT_EQ(e.position, pos2);
    std::string out;
    get(set, 2, out);
    EXPECT_EQ(out, std::string(100, 'L'));
    EXPECT_EQ(MDB_CHK(1, set, 0), 0);
    EXPECT_EQ(MDB_TEST(set, 2), 0);
    // Deleting the last record shortens the data area.
    const int32_t before = info(102, set);
    del(set, 2);
    EXPECT_EQ(info(102, set), before - MDB_DRUND(100));
    zu(2, set);
}

TEST_F(MdbTest, FlagsWalksAndDeletes) {
    const int16_t set = neu(0, "W.MDB");
    for (int32_t n = 1; n <= 6; ++n) put(set, n, record_data(n, 10), static_cast<int16_t>(n % 2));
    MDB_MASK(1, 1);
    EXPECT_EQ(walk(set, 16), (std::vector<int32_t>{1, 3, 5}));
    int16_t v = 0;
    EXPECT_EQ(MDMARK(3, set, 2, v), 0);  // toggle bit 0
    EXPECT_EQ(v, 1);
    v = 7;  // the new flags come back, also when the bit goes
    EXPECT_EQ(MDMARK(3, set, 3, v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(MDMARK(3, set, 3, v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(walk(set, 16), (std::vector<int32_t>{1, 2, 3, 5}));
    int16_t mode = 0x0207;  // OR 4 into every record
    int32_t n = 0;
    EXPECT_EQ(MDB_FLAG(mode, set, n, 4), 0);
    MDMARK(1, set, 6, v);
    EXPECT_EQ(v, 4);
    mode = 0x0100;  // assign
    n = 6;
    EXPECT_EQ(MDB_FLAG(mode, set, n, 9), 9);
    // Backward reading from record 4.
    std::string out;
    get(set, 4, out);
    int16_t back = 3, len = 0, flags = 0;
    std::vector<char> buf(64);
    n = 0;
    ASSERT_EQ(MDB_LES(back, set, n, velk::to_addr(buf.data()), 0, len, flags), 0);
    EXPECT_EQ(n, 3);
    // Mode 23 deletes the records passing the filter.
    MDB_MASK(1, 0);
    EXPECT_EQ(del(set, 0, 23), 0);
    EXPECT_EQ(walk(set), (std::vector<int32_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(del(set, 0, 7), 0);
    EXPECT_TRUE(walk(set).empty());
    EXPECT_EQ(info(102, set), 0);
    MDB_MASK(0, 0);
    zu(2, set);
}

TEST_F(MdbTest, DirectReadAccess) {
    const int16_t set = neu(1, "DA.MDB");
    for (int32_t n = 1; n <= 50; ++n) put(set, n, record_data(n, 200));
    ASSERT_EQ(zu(0, set), 0);
    const int16_t d = auf(3, "DA.MDB");
    ASSERT_GT(d, 0);
    EXPECT_GT(info(103, d), 0);
    std::string out;
    ASSERT_EQ(get(d, 37, out), 0);
    EXPECT_EQ(out, record_data(37, 200));
    EXPECT_EQ(walk(d).size(), 50u);
    EXPECT_EQ(MDB_HINFO(1, "DA.MDB", 6), 50);
    EXPECT_EQ(zu(5, d), -258);
    EXPECT_EQ(zu(0, d), 0);
    // A header that holds no count yet: the file is counted, opened and closed unwritten.
    std::string f = read_file(path("DA.MDB"));
    velk::put_le32(reinterpret_cast<uint8_t*>(f.data()) + 28, 0);
    write_file(path("DA.MDB"), f);
    EXPECT_EQ(MDB_HINFO(1, "DA.MDB", 6), 50);
    EXPECT_EQ(BLKINFO(4, 0), 0);
    EXPECT_EQ(read_file(path("DA.MDB")), f);
    EXPECT_EQ(MDB_HINFO(2, "DA.MDB", 6), -258);
    EXPECT_EQ(MDB_HINFO(1, "NONE.MDB", 8), -258);
}

// A new file on the name of a file that is open takes the new file's mode:
// a scratch file never replaces the file read before, a file to be written
// is written, and a file open for direct reading becomes a plain new one.
TEST_F(MdbTest, ANewFileOnTheNameOfAnOpenOneTakesItsMode) {
    const int16_t first = neu(1, "OLD.MDB");
    for (int32_t n = 1; n <= 5; ++n) put(first, n, record_data(n, 300));
    ASSERT_EQ(zu(0, first), 0);
    const std::string old_bytes = read_file(path("OLD.MDB"));
    std::string out;
    for (const int16_t open_mode : {1, 2, 3}) {
        SCOPED_TRACE(open_mode);
        const int16_t read = auf(open_mode, "OLD.MDB");
        ASSERT_GT(read, 0);
        const int16_t scratch = neu(0, "OLD.MDB");
        ASSERT_EQ(scratch, read);
        EXPECT_EQ(info(103, scratch), 0);  // no direct access left
        ASSERT_EQ(put(scratch, 1, "scratch"), 0);
        ASSERT_EQ(get(scratch, 1, out), 0);
        EXPECT_EQ(out, "scratch");
        EXPECT_EQ(zu(0, scratch), 0);
        EXPECT_TRUE(read_file(path("OLD.MDB")) == old_bytes);
        EXPECT_EQ(BLKINFO(4, 0), 0);
    }
    // Opened for direct reading, then made anew to be written: the file is
    // replaced by the new records.
    const int16_t direct = auf(3, "OLD.MDB");
    ASSERT_GT(direct, 0);
    const int16_t fresh = neu(1, "OLD.MDB");
    ASSERT_EQ(fresh, direct);
    ASSERT_EQ(put(fresh, 7, "seven"), 0);
    EXPECT_EQ(zu(0, fresh), 0);
    EXPECT_EQ(BLKINFO(4, 0), 0);
    // A scratch file made anew to be written reaches its file.
    const int16_t memory = neu(0, "NEW.MDB");
    ASSERT_GT(memory, 0);
    ASSERT_EQ(put(memory, 3, "memory only"), 0);
    const int16_t kept = neu(1, "NEW.MDB");
    ASSERT_EQ(kept, memory);
    ASSERT_EQ(put(kept, 2, "written"), 0);
    EXPECT_EQ(zu(0, kept), 0);
    for (const char* name : {"OLD.MDB", "NEW.MDB"}) {
        const int16_t back = auf(2, name);
        ASSERT_GT(back, 0) << name;
        const bool is_old = std::string(name) == "OLD.MDB";
        EXPECT_EQ(walk(back), std::vector<int32_t>{is_old ? 7 : 2}) << name;
        ASSERT_EQ(get(back, is_old ? 7 : 2, out), 0);
        EXPECT_EQ(out, is_old ? "seven" : "written");
        EXPECT_EQ(zu(0, back), 0);
    }
}

TEST_F(MdbTest, FailedWriteLeavesTheBookkeeping) {
    const int16_t set = neu(0, "FW.MDB");
    put(set, 1, record_data(1, 100));
    put(set, 2, record_data(2, 100));
    put(set, 3, record_data(3, 100));
    ASSERT_EQ(del(set, 2), 0);  // one free pair
    const int32_t end = info(102, set);
    // Take every block the system has left, so the data cannot grow.
    const int16_t filler = BLKDAUF(0, " ", 1);
    while (BLKNEU(filler, 9999, 0) > 0) {}
    int32_t n = 4;
    EXPECT_LT(put(set, n, record_data(4, 4000)), 0);
    EXPECT_EQ(info(102, set), end);
    std::string out;
    EXPECT_EQ(get(set, 4, out), -250);
    EXPECT_EQ(get(set, 1, out), 0);
    // The free space still serves a fitting record afterwards.
    n = 5;
    ASSERT_EQ(put(set, n, record_data(5, 90)), 0);
    EXPECT_EQ(info(102, set), end);
    BLKDZU(2, filler);
    n = 4;
    EXPECT_EQ(put(set, n, record_data(4, 4000)), 0);
    EXPECT_EQ(MDB_CHK(1, set, 0), 0);
    zu(2, set);
}

// A fixed run of writes, rewrites, deletes, reads and walks on files with
// both entry sizes and reserved records, closed with compaction and read
// back: the file bytes and everything the routines gave back must stay
// exactly as they were (sums taken from a known-good build).
TEST_F(MdbTest, AFixedRunOfChangesGivesTheSameBytesAndAnswers) {
    auto fnv = [](uint64_t h, const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
        return h;
    };
    auto mix = [&](uint64_t h, int64_t v) { return fnv(h, &v, sizeof v); };
    const struct {
        int16_t options;
        uint64_t file, answers;
    } cases[] = {{0, 16433012897333449763ull, 7675209685622270593ull},
                 {1, 3920544858735837091ull, 11968532429411191620ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::mt19937 rng(1104u + static_cast<uint32_t>(c.options));
        const std::string name = "RUN" + std::to_string(c.options) + ".MDB";
        const int16_t set = neu(1, name, c.options, 0, 3);
        ASSERT_GT(set, 0);
        uint64_t answers = 0xcbf29ce484222325ull;
        std::vector<int32_t> live;
        for (int step = 0; step < 4000; ++step) {
            const uint32_t what = rng() % 100;
            // Mostly short records, some spanning blocks.
            const int32_t length =
                rng() % 10 == 0 ? 1 + static_cast<int32_t>(rng() % 9000) : 1 + static_cast<int32_t>(rng() % 300);
            const std::string data = record_data(static_cast<int32_t>(rng() % 5000), static_cast<size_t>(length));
            const int16_t flags = static_cast<int16_t>(rng() % 8);
            const double box[4] = {static_cast<double>(rng() % 200000) - 50000.0,
                                   static_cast<double>(rng() % 200000) - 50000.0,
                                   static_cast<double>(rng() % 200000) - 50000.0 + 900.0,
                                   static_cast<double>(rng() % 200000) - 50000.0 + 900.0};
            int32_t n = 0;
            int16_t rc = 0;
            if (what < 35) {  // under a free number
                rc = MDB_SHRM(int16_t{0}, set, n, velk::to_addr(data.data()), static_cast<int16_t>(length), flags, box);
            } else if (what < 55) {  // under a given number, new or rewritten
                n = static_cast<int32_t>(rng() % 2500) - 3;
                if (n == 0) n = 1;
                const int16_t mode = rng() % 2 == 0 ? int16_t{0} : int16_t{4};
                rc = MDB_SHRM(mode, set, n, velk::to_addr(data.data()), static_cast<int16_t>(length), flags, box);
            } else if (what < 65 && !live.empty()) {  // rewrite a live one, keeping its box
                n = live[rng() % live.size()];
                rc = put(set, n, data, flags);
            } else if (what < 80 && !live.empty()) {
                const size_t k = rng() % live.size();
                n = live[k];
                rc = del(set, n);
            } else if (what < 90) {
                std::string out;
                n = static_cast<int32_t>(rng() % 2600) - 3;
                rc = get(set, n, out, rng() % 4 == 0 ? int16_t{100} : int16_t{0});
                answers = fnv(answers, out.data(), out.size());
            } else if (what < 95) {
                int16_t flag = 0;
                n = live.empty() ? 1 : live[rng() % live.size()];
                rc = MDMARK(int16_t{3}, set, n, flag);
                answers = mix(answers, flag);
            } else {
                answers = mix(answers, info(1, set));
                answers = mix(answers, info(6, set));
                answers = mix(answers, info(102, set));
            }
            answers = mix(answers, rc);
            answers = mix(answers, n);
            if (rc == 0 && what < 65 && n > 0 && std::find(live.begin(), live.end(), n) == live.end())
                live.push_back(n);
            if (rc == 0 && what >= 65 && what < 80) live.erase(std::find(live.begin(), live.end(), n));
        }
        // Every third record goes, so the close compacts the file.
        for (size_t k = 0; k < live.size(); k += 3) answers = mix(answers, del(set, live[k]));
        MDB_MASK(int16_t{1}, int16_t{1});
        MDB_MIMA(0.0, 0.0, 40000.0, 40000.0);
        for (const int16_t extra : {int16_t{0}, int16_t{16}, int16_t{32}, int16_t{48}})
            for (const int32_t n : walk(set, extra)) answers = mix(answers, n);
        ASSERT_EQ(zu(0, set), 0);
        const int16_t again = auf(1, name);
        ASSERT_GT(again, 0);
        std::vector<char> buf(32768);
        int16_t mode = 1;
        int32_t n = 0;
        for (int16_t len = 0, flags = 0;
             MDB_LES(mode, again, n, velk::to_addr(buf.data()), int16_t{0}, len, flags) == 0;) {
            answers = mix(answers, n);
            answers = mix(answers, flags);
            answers = fnv(answers, buf.data(), static_cast<size_t>(len));
        }
        ASSERT_EQ(zu(2, again), 0);
        const std::string bytes = read_file(path(name));
        EXPECT_TRUE(block_test::protocol_has("MDB_OPTI-Datei zusammenschieben"));
        EXPECT_EQ(fnv(0xcbf29ce484222325ull, bytes.data(), bytes.size()), c.file);
        EXPECT_EQ(answers, c.answers);
    }
}

// Records of every length from 1 to 120 bytes, from buffers at every
// alignment, written under their numbers: the sum stored with each is the
// sum of its words (an odd last byte left out), and a walk of the file
// read back gives every byte.
TEST_F(MdbTest, RecordsOfEveryLengthKeepTheirSums) {
    std::mt19937 rng(11);
    std::vector<std::string> written(121);
    for (const int16_t options : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(options);
        const std::string name = "LEN" + std::to_string(options) + ".MDB";
        const int16_t set = neu(1, name, options);
        ASSERT_GT(set, 0);
        std::vector<uint8_t> buffer(128 + 4);
        for (int32_t n = 1; n <= 120; ++n) {
            written[static_cast<size_t>(n)].resize(static_cast<size_t>(n));
            for (char& c : written[static_cast<size_t>(n)]) c = static_cast<char>(rng());
            uint8_t* at = buffer.data() + n % 4;
            std::memcpy(at, written[static_cast<size_t>(n)].data(), static_cast<size_t>(n));
            int32_t record = n;
            const double box[4] = {0, 0, 0, 0};
            ASSERT_EQ(MDB_SHRM(int16_t{0}, set, record, velk::to_addr(at), static_cast<int16_t>(n), int16_t{0}, box),
                      0);
        }
        ASSERT_EQ(zu(0, set), 0);
        const std::string f = read_file(path(name));
        const int32_t data = i32_at(f, 6), size = options == 1 ? 16 : 8;
        for (int32_t n = 1; n <= 120; ++n) {
            const size_t at =
                static_cast<size_t>(data + i32_at(f, static_cast<size_t>((175 / size + 1 + n) * size + 4)));
            uint32_t sum = 0;
            for (int32_t i = 0; i + 1 < n; i += 2) sum += u16_at(f, at + 8 + static_cast<size_t>(i));
            EXPECT_EQ(u16_at(f, at + 2), sum & 0xFFFF) << n;
            EXPECT_EQ(f.substr(at + 8, static_cast<size_t>(n)), written[static_cast<size_t>(n)]) << n;
        }
        const int16_t again = auf(2, name);
        ASSERT_GT(again, 0);
        std::vector<char> out(200);
        int16_t mode = 1, length = 0, flags = 0;
        int32_t n = 0;
        for (int32_t expect = 1; expect <= 120; ++expect) {
            std::fill(out.begin(), out.end(), '#');
            ASSERT_EQ(MDB_LES(mode, again, n, velk::to_addr(out.data()), int16_t{0}, length, flags), 0);
            ASSERT_EQ(n, expect);
            EXPECT_EQ(std::string(out.data(), static_cast<size_t>(length)), written[static_cast<size_t>(n)]);
            EXPECT_EQ(out[static_cast<size_t>(length)], '#') << "wrote past the record " << n;
        }
        EXPECT_EQ(MDB_LES(mode, again, n, velk::to_addr(out.data()), int16_t{0}, length, flags), -250);
        zu(2, again);
    }
}

// A run read gives exactly what record after record of the same walk
// gives: numbers, statuses, lengths, flags and data, over gaps, reserved
// records, records across blocks, records longer than the caller takes
// and damaged ones, in block memory and in direct reading, with runs cut
// by their count and by their buffer.
TEST_F(MdbTest, RunReadsGiveWhatRecordWalksGive) {
    std::mt19937 rng(1104);
    const int16_t set = neu(1, "RUN.MDB", 0, 0, 2);
    ASSERT_GT(set, 0);
    for (int32_t n = -2; n <= 600; ++n) {
        if (n == 0 || n % 13 == 0) continue;
        const size_t length = n % 50 == 0 ? 2500 + rng() % 1500 : 1 + rng() % 120;
        ASSERT_EQ(put(set, n, record_data(n, length), static_cast<int16_t>(n & 7)), 0) << n;
    }
    ASSERT_EQ(zu(0, set), 0);
    std::string f = read_file(path("RUN.MDB"));
    const int32_t data = i32_at(f, 6);
    const auto record_at = [&](int32_t n) { return static_cast<size_t>(data + i32_at(f, (24 + n) * 8 + 4)); };
    f[record_at(77) + 9] ^= 0x21;   // data of 77: its sum no longer fits
    f[record_at(301) + 4] ^= 0x01;  // number of 301
    write_file(path("RUN.MDB"), f);

    struct Got {
        int32_t number;
        int16_t status, length, flags;
        std::string bytes;
        bool operator==(const Got&) const = default;
    };
    constexpr int16_t kMax = 2000;
    for (const int16_t open : {int16_t{2}, int16_t{3}}) {
        SCOPED_TRACE(open);
        const int16_t h = auf(open, "RUN.MDB");
        ASSERT_GT(h, 0);
        std::vector<Got> one;
        std::vector<char> buf(32768);
        int16_t mode = 1;
        int32_t number = 0;
        for (;;) {
            int16_t length = 0, flags = 0;
            const int16_t st = MDB_LES(mode, h, number, velk::to_addr(buf.data()), kMax, length, flags);
            if (st == -250) break;
            const size_t kept = st == 0 && length > 0 && length <= kMax ? static_cast<size_t>(length) : 0;
            one.push_back(Got{number, st, length, flags, std::string(buf.data(), kept)});
        }
        ASSERT_GT(one.size(), 500u);
        for (const auto& [count, bytes] : {std::pair{7, 2 * (kMax + 8)}, std::pair{256, 65536}}) {
            SCOPED_TRACE(count);
            std::vector<Got> runs;
            std::vector<uint8_t> buffer(static_cast<size_t>(bytes), 0xEE);
            std::vector<block::MdbRunRecord> records(static_cast<size_t>(count));
            mode = 1;
            number = 0;
            bool end = false;
            for (int guard = 0; !end && guard < 1000; ++guard) {
                const int32_t got =
                    block::mdb_read_run(mode, h, number, kMax, buffer.data(), static_cast<uint32_t>(buffer.size()),
                                        records.data(), count, end);
                ASSERT_TRUE(got > 0 || end);
                for (int32_t i = 0; i < got; ++i) {
                    const block::MdbRunRecord& r = records[static_cast<size_t>(i)];
                    const size_t kept =
                        r.status == 0 && r.length > 0 && r.length <= kMax ? static_cast<size_t>(r.length) : 0;
                    ASSERT_EQ(r.at % 8, 0u);
                    ASSERT_LE(r.at + kept + block::kMdbRunTail, buffer.size());
                    const auto* d = buffer.data() + r.at;
                    EXPECT_TRUE(std::all_of(d + kept, d + kept + block::kMdbRunTail, [](uint8_t b) { return b == 0; }));
                    runs.push_back(Got{r.number, r.status, r.length, r.flags, std::string(d, d + kept)});
                }
            }
            EXPECT_TRUE(end);
            EXPECT_TRUE(runs == one);
        }
        const auto status_of = [&](int32_t n) {
            for (const Got& g : one)
                if (g.number == n) return g.status;
            return int16_t{1};
        };
        EXPECT_EQ(status_of(77), -262);
        EXPECT_EQ(status_of(301), -261);
        EXPECT_EQ(status_of(50), -256);
        EXPECT_EQ(status_of(26), 1);  // a gap: not in the walk
        zu(2, h);
    }
}
