// Older record-file forms: the word-based calls over record files, FB
// record images opened from a file or built from a paragraph record file.
#include <gtest/gtest.h>

#include <functional>

#include "mdb_fixture.h"
#include "platform/files.h"
#include "platform/memory.h"

using namespace mdb_test;

namespace {

class MdaTest : public MdbTest {
  protected:
    static int16_t mdauf(int16_t mode, const std::string& name) {
        return MDAUF(mode, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t mda_auf(const std::string& name) {
        const int16_t mode = 0;
        return MDA_AUF(mode, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t mda_auf5(const std::string& name) {
        return MDA_AUF5(name.data(), static_cast<int32_t>(name.size()));
    }
    // One MDA_LES call; the data in `out`.
    static int16_t mda_les(int16_t& mode, int16_t set, int16_t& record, std::string& out, int16_t max = 4000,
                           int16_t* flags_out = nullptr) {
        std::vector<char> buf(4096, '\0');
        int16_t length = 0, flags = 0;
        const int16_t rc = MDA_LES(mode, set, record, velk::to_addr(buf.data()), max, length, flags);
        out.assign(buf.data(), rc == 0 ? static_cast<size_t>(length) : 0);
        if (flags_out != nullptr) *flags_out = flags;
        return rc;
    }
    // Record numbers of a walk (mode 1, continued as returned) up to -1.
    static std::vector<int16_t> mda_walk(int16_t set, int16_t extra = 0, int limit = 1000) {
        std::vector<int16_t> seen;
        int16_t mode = static_cast<int16_t>(1 | extra), record = 0;
        std::string out;
        for (int i = 0; i < limit && mda_les(mode, set, record, out) == 0; ++i) seen.push_back(record);
        return seen;
    }
};

std::vector<OldRecord> numbered(int count, int32_t checksum = 0) {
    std::vector<OldRecord> r;
    for (int n = 1; n <= count; ++n)
        r.push_back(OldRecord{static_cast<int16_t>(n), record_data(n, static_cast<size_t>(4 + n % 9)),
                              static_cast<int16_t>(n % 3), checksum});
    return r;
}

}  // namespace

// Mode 3 makes a file anew only when there is none: a damaged or held one
// is left byte for byte with the open's failure, for a reorganisation to
// repair or a second try to open.
TEST_F(MdaTest, ModeThreeMakesOnlyAMissingFileAnew) {
    struct Case {
        const char* what;
        std::function<int32_t()> spoil;  // a handle to close afterwards, or 0
    };
    const Case cases[] = {
        {"damaged",
         [&] {
             std::string bytes = read_file("D.MDB");
             write_file("D.MDB", bytes.substr(0, bytes.size() / 2));
             return 0;
         }},
        {"held",
         [&] {
             plat::OpenSpec spec;
             spec.access = plat::Access::kReadWrite;
             spec.share = plat::Share::kNone;
             return plat::file_open("D.MDB", spec);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t set = neu(1, "D.MDB");
        ASSERT_GT(set, 0);
        for (int32_t n = 1; n <= 30; ++n) ASSERT_EQ(put(set, n, std::string(200, static_cast<char>('A' + n))), 0);
        ASSERT_EQ(zu(0, set), 0);
        const int32_t held = c.spoil();
        ASSERT_GE(held, 0);
        const std::string before = read_file("D.MDB");
        EXPECT_LT(mdauf(3, "D.MDB"), 0);
        EXPECT_EQ(read_file("D.MDB"), before);
        if (held > 0) {
            EXPECT_EQ(plat::file_close(held), 0);
        }
        EXPECT_EQ(read_file("D.MDB"), before);
    }
    const int16_t set = mdauf(3, "NEW.MDB");
    ASSERT_GT(set, 0);
    ASSERT_EQ(put(set, 1, "first"), 0);
    ASSERT_EQ(zu(0, set), 0);
    const int16_t again = mdauf(3, "NEW.MDB");
    ASSERT_GT(again, 0);
    std::string data;
    EXPECT_EQ(get(again, 1, data), 0);
    EXPECT_EQ(data, "first");
    EXPECT_EQ(zu(2, again), 0);
}

TEST_F(MdaTest, WordCallsOverRecordFiles) {
    const int16_t set = mdauf(1, "W.MDB");
    ASSERT_GT(set, 0);
    int16_t n = 0;
    const std::string seven = "1234567";
    ASSERT_EQ(MDSHR(0, set, n, seven.data(), 4, 1), 0);  // 4 words: 8 bytes
    EXPECT_EQ(n, 1);
    const char twenty[20] = "twenty bytes here..";
    n = 0;
    ASSERT_EQ(MDSHR(0, set, n, twenty, 10, 0), 0);
    EXPECT_EQ(n, 2);
    // A 7-byte record read through the word calls gives 4 words.
    int32_t seven_rec = 3;
    put(set, seven_rec, seven);
    char buf[64] = {};
    int16_t mode = 0, words = 0, flags = 0, record = 3;
    ASSERT_EQ(MDLES(mode, set, record, buf, words, flags), 0);
    EXPECT_EQ(words, 4);
    EXPECT_EQ(std::string(buf, 7), seven);
    record = 2;
    ASSERT_EQ(MDLES(mode, set, record, buf, words, flags), 0);
    EXPECT_EQ(words, 10);
    EXPECT_EQ(std::string(buf, 20), std::string(twenty, 20));
    // A walk: the mode becomes 2 after the first record, the end gives -1.
    std::vector<int16_t> seen;
    mode = 1;
    record = 0;
    for (int i = 0; i < 10; ++i) {
        const int16_t rc = MDLES(mode, set, record, buf, words, flags);
        if (rc != 0) {
            EXPECT_EQ(rc, -1);
            break;
        }
        EXPECT_EQ(mode, 2);
        seen.push_back(record);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3}));
    // Mode bit 4 only records with flag bit 0 set, bit 5 only those with it clear.
    mode = 1 | 16;
    record = 0;
    ASSERT_EQ(MDLES(mode, set, record, buf, words, flags), 0);
    EXPECT_EQ(record, 1);
    EXPECT_EQ(MDLES(mode, set, record, buf, words, flags), -1);
    mode = 1 | 32;
    ASSERT_EQ(MDLES(mode, set, record, buf, words, flags), 0);
    EXPECT_EQ(record, 2);
    // Missing records: -3 for a direct read.
    mode = 0;
    record = 9;
    EXPECT_EQ(MDLES(mode, set, record, buf, words, flags), -3);
    // Zero words delete.
    record = 2;
    EXPECT_EQ(MDSHR(0, set, record, buf, 0, 0), 0);
    EXPECT_EQ(MDINFO(2, set), 2);
    // Mode 101 sets the maximum (in words).
    mode = 101;
    words = 2;
    EXPECT_EQ(MDLES(mode, set, record, buf, words, flags), 0);
    mode = 0;
    record = 1;
    EXPECT_EQ(MDLES(mode, set, record, buf, words, flags), -256);
    EXPECT_EQ(MDZU(5, set), -258);  // left open
    EXPECT_EQ(MDINFO(3, set), 2);
    ASSERT_EQ(MDZU(0, set), 0);
    EXPECT_FALSE(read_file(path("W.MDB")).empty());
    EXPECT_EQ(mdauf(9, "W.MDB"), -258);
    const int16_t reopened = mdauf(3, "W.MDB");
    EXPECT_EQ(MDINFO(1, reopened), 2);
    EXPECT_EQ(MDZU(1, reopened), 0);
    const int16_t created = mdauf(3, "NEW.MDB");
    ASSERT_GT(created, 0);
    EXPECT_EQ(MDINFO(1, created), 0);
    EXPECT_EQ(MDZU(0, created), 0);
    EXPECT_TRUE(std::filesystem::exists(path("NEW.MDB")));
}

TEST_F(MdaTest, OpensOnlyFbFiles) {
    write_file(path("GOOD.DAT"), make_fb(numbered(3), 3));
    write_file(path("BAD.DAT"), "XB" + std::string(100, '\0'));
    write_file(path("ONE.DAT"), "F");
    const int16_t sets_before = BLKINFO(4, 0);
    EXPECT_EQ(mda_auf("BAD.DAT"), -9);
    EXPECT_TRUE(block_test::protocol_has(" *** MDA_AUF"));
    EXPECT_EQ(mda_auf("ONE.DAT"), -9);
    EXPECT_EQ(BLKINFO(4, 0), sets_before);  // nothing left open
    const int16_t set = mda_auf("GOOD.DAT");
    ASSERT_GT(set, 0);
    EXPECT_EQ(mda_walk(set), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(MDA_ZU(0, set), 0);
    EXPECT_EQ(BLKINFO(4, 0), sets_before);
}

TEST_F(MdaTest, ImageBuiltFromAParagraphFile) {
    std::vector<OldRecord> records;
    for (int i = 1; i <= 200; ++i) {
        records.push_back(OldRecord{static_cast<int16_t>(i), record_data(i, static_cast<size_t>(2 + i % 50)),
                                    static_cast<int16_t>(i % 2)});
        if (i % 40 == 0) records.push_back(OldRecord{0, "", 0});  // empty entries take no place
    }
    write_file(path("OLD.PAR"), make_paragraph(records, 250));
    const int16_t set = mda_auf5("OLD.PAR");
    ASSERT_GT(set, 0);
    const auto image_entry = [&](int unit, int i) {
        uint8_t e[12] = {};
        BLK_DLES(set, (unit - 1) * 2048 + (i - 1) * 12, velk::to_addr(e), 12);
        return std::vector<int16_t>{velk::get_i16(e), velk::get_i16(e + 2), velk::get_i16(e + 4), velk::get_i16(e + 6),
                                    velk::get_i16(e + 10)};
    };
    uint8_t head[32] = {};
    BLK_DLES(set, 0, velk::to_addr(head), 32);
    EXPECT_EQ(velk::get_i16(head + 16), 2);      // table units
    EXPECT_EQ(velk::get_i16(head + 20), 32000);  // maximum
    EXPECT_EQ(velk::get_i16(head + 24), 250);    // highest, from the file
    EXPECT_EQ(velk::get_i16(head + 26), 200);    // records
    EXPECT_EQ(head[0], 0);                       // no magic in a built image
    // Unit 1: entries 4 to 170 (167 records), unit 2 the other 33.
    EXPECT_EQ(image_entry(1, 4)[0], 1);
    EXPECT_EQ(image_entry(1, 170)[0], 167);
    EXPECT_EQ(image_entry(2, 1)[0], 168);
    EXPECT_EQ(image_entry(2, 33)[0], 200);
    EXPECT_EQ(image_entry(2, 34)[0], 0);
    // The data start at 4096: unit 2 at offset 2048 (a unit boundary).
    EXPECT_EQ(image_entry(1, 4)[1], 2);
    EXPECT_EQ(image_entry(1, 4)[2], 2048);
    EXPECT_EQ(image_entry(1, 4)[4], 0);  // no checksum
    EXPECT_EQ(image_entry(1, 5)[1], 3);
    EXPECT_EQ(image_entry(1, 5)[2], 4);  // record 1: 3 bytes padded to 2 words
    // Every record reads back.
    std::string out;
    for (int16_t i = 1; i <= 200; ++i) {
        int16_t mode = 0, record = i;
        ASSERT_EQ(mda_les(mode, set, record, out), 0) << i;
        std::string want = record_data(i, static_cast<size_t>(2 + i % 50));
        if (want.size() % 2) want.push_back('\0');
        EXPECT_EQ(out, want) << i;
    }
    EXPECT_EQ(mda_walk(set).size(), 200u);
    EXPECT_EQ(mda_walk(set, 16).size(), 100u);  // flags not 0
    EXPECT_EQ(mda_walk(set, 32).size(), 100u);  // flags 0
    EXPECT_EQ(MDA_ZU(0, set), 0);
    EXPECT_EQ(read_file(path("OLD.PAR")), make_paragraph(records, 250));  // the source is untouched
}

TEST_F(MdaTest, BuildingFailsCleanly) {
    const int16_t sets_before = BLKINFO(4, 0);
    EXPECT_EQ(mda_auf5("MISSING.PAR"), -9);
    std::string cut = make_paragraph(numbered(20), 20);
    cut.resize(cut.size() - 14);  // 6 data bytes and 10 padding: the last record is short
    write_file(path("CUT.PAR"), cut);
    EXPECT_EQ(mda_auf5("CUT.PAR"), -5);
    EXPECT_TRUE(block_test::protocol_has(" *** MDA_AUF5"));
    write_file(path("HEAD.PAR"), std::string(10, '\0'));
    EXPECT_EQ(mda_auf5("HEAD.PAR"), -5);
    EXPECT_EQ(BLKINFO(4, 0), sets_before);
}

// Building an image with the k-th allocation refused: a whole image that
// reads back every record, or a failure that leaves no set open and no
// slot taken (two other images still keep their walks in turn).
TEST_F(MdaTest, ABuildWithoutMemoryIsWholeOrLeavesNothing) {
    write_file(path("OLD.PAR"), make_paragraph(numbered(40), 40));
    for (const char* name : {"A.DAT", "B.DAT"}) write_file(path(name), make_fb(numbered(4), 4));
    const int16_t sets_before = BLKINFO(4, 0);
    int refused = 0;
    for (int64_t k = 1; k < 400; ++k) {
        plat::alloc_fail_arm(k);
        const int16_t set = mda_auf5("OLD.PAR");
        const bool fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        if (!fired) {
            ASSERT_GT(set, 0);
            EXPECT_EQ(MDA_ZU(0, set), 0);
            break;
        }
        ++refused;
        if (set > 0) {
            EXPECT_EQ(mda_walk(set).size(), 40u) << k;
            EXPECT_EQ(MDA_ZU(0, set), 0) << k;
        }
        EXPECT_EQ(BLKINFO(4, 0), sets_before) << k;
        const int16_t a = mda_auf("A.DAT"), b = mda_auf("B.DAT");
        ASSERT_GT(a, 0) << k;
        ASSERT_GT(b, 0) << k;
        int16_t modes[2] = {1, 1}, records[2] = {};
        std::string out;
        for (int16_t step = 1; step <= 4; ++step)
            for (int i = 0; i < 2; ++i) {
                ASSERT_EQ(mda_les(modes[i], i == 0 ? a : b, records[i], out), 0) << k;
                EXPECT_EQ(records[i], step) << k;
            }
        MDA_ZU(0, a);
        MDA_ZU(0, b);
    }
    EXPECT_GT(refused, 0);
}

TEST_F(MdaTest, CursorOfDirectReads) {
    write_file(path("C.DAT"), make_fb(numbered(8), 8));
    const int16_t set = mda_auf("C.DAT");
    std::string out;
    int16_t mode = 1, record = 0;
    ASSERT_EQ(mda_les(mode, set, record, out), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(record, 1);
    int16_t direct = 4;
    record = 6;
    ASSERT_EQ(mda_les(direct, set, record, out), 0);  // mode 4 leaves the cursor
    ASSERT_EQ(mda_les(mode, set, record, out), 0);
    EXPECT_EQ(record, 2);
    direct = 0;
    record = 6;
    ASSERT_EQ(mda_les(direct, set, record, out), 0);  // mode 0 moves it
    ASSERT_EQ(mda_les(mode, set, record, out), 0);
    EXPECT_EQ(record, 7);
    record = 9;
    EXPECT_EQ(mda_les(direct, set, record, out), -3);
    record = -2;
    EXPECT_EQ(mda_les(direct, set, record, out), -3);
    EXPECT_TRUE(block_test::protocol_has(" *** MDA_LES"));
    record = 5;
    EXPECT_EQ(mda_les(direct, set, record, out, 4), -51);
    EXPECT_TRUE(block_test::protocol_has(" *** MDA_LES_Sätzlänge"));
    int16_t set_max = 101, value = 100;
    int16_t zero = 0;
    std::vector<char> buf(8);
    int16_t flags = 0;
    EXPECT_EQ(MDA_LES(set_max, set, zero, velk::to_addr(buf.data()), 0, value, flags), 0);
    EXPECT_TRUE(block_test::protocol_has(" MDA_LES-max-Satzlänge "));
    int16_t bad_mode = 0;
    record = 1;
    EXPECT_EQ(MDA_LES(bad_mode, 0, record, velk::to_addr(buf.data()), 8, value, flags), -9);
    MDA_ZU(0, set);
}

TEST_F(MdaTest, ChecksumsAndReadErrors) {
    auto records = numbered(3, -1);
    records[1].checksum = 0;   // not checked
    records[2].checksum = 77;  // wrong
    std::string fb = make_fb(records, 5);
    // Record 4 points behind the end of the image.
    const size_t at = 6 * 12;
    put16(fb, at, 4);
    put16(fb, at + 2, 40);
    put16(fb, at + 4, 0);
    put16(fb, at + 6, 10);
    write_file(path("S.DAT"), fb);
    const int16_t set = mda_auf("S.DAT");
    std::string out;
    int16_t mode = 0;
    for (int16_t n : {1, 2}) {
        int16_t record = n;
        EXPECT_EQ(mda_les(mode, set, record, out), 0) << n;
    }
    int16_t record = 3;
    std::vector<char> buf(64, '\0');
    int16_t length = 0, flags = 0;
    EXPECT_EQ(MDA_LES(mode, set, record, velk::to_addr(buf.data()), 64, length, flags), -52);
    EXPECT_EQ(std::string(buf.data(), records[2].data.size()), records[2].data);  // read before the check
    EXPECT_TRUE(block_test::protocol_has("*** MD-Prüfsummenfehler"));
    record = 4;
    EXPECT_LT(mda_les(mode, set, record, out), 0);
    MDA_ZU(0, set);
}

TEST_F(MdaTest, ThreeImagesReadInTurnKeepTheirPlace) {
    const char* names[] = {"A.DAT", "B.DAT", "C.DAT"};
    int16_t sets[3] = {};
    for (int i = 0; i < 3; ++i) {
        write_file(path(names[i]), make_fb(numbered(6), 6));
        sets[i] = mda_auf(names[i]);
    }
    int16_t modes[3] = {1, 1, 1};
    int16_t records[3] = {};
    std::string out;
    // Each image's walk goes on where it stopped although the slots change hands.
    for (int16_t step = 1; step <= 6; ++step)
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(mda_les(modes[i], sets[i], records[i], out), 0);
            EXPECT_EQ(records[i], step) << i;
        }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mda_les(modes[i], sets[i], records[i], out), -1);
        MDA_ZU(0, sets[i]);
    }
}
