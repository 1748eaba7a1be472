// Multi-list files and their lists: the file layout, the directory, the
// block chains, the list states and damaged files.
#include <fstream>
#include <random>
#include <tuple>

#include "alloc_walk.h"
#include "aln_fixture.h"
#include "platform/loader.h"
#include "screen/registry.h"

using namespace aln_test;

namespace {

constexpr int kB = 1024;

// Outside the file: a value no field holds, so a failed step (a walk's
// refusal) fails the expectations instead of reading past the bytes.
int16_t i16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? velk::get_i16(&b[at]) : int16_t{-32768};
}
size_t block_at(int block) { return 32 + static_cast<size_t>(block - 1) * kB; }

class MdsTest : public AlnTest {
  protected:
    int16_t create(const std::string& list, int16_t number, int16_t mode = 0, int16_t header = 186,
                   int16_t record = 114) {
        Field l(list), f(file_);
        return MDS_LSTNEU(mode, l.buf, sizeof l.buf, f.buf, sizeof f.buf, int16_t{kB}, number, int16_t{0}, header,
                          record, int16_t{0});
    }
    int16_t open(const std::string& list, int16_t number, int16_t mode = 1) {
        Field l(list), f(file_);
        return MDS_LSTAUF(mode, l.buf, sizeof l.buf, number, f.buf, sizeof f.buf, int16_t{0});
    }
    int16_t clear(const std::string& list, int16_t number) {
        Field l(list), f(file_);
        return MDS_LSTCLR(int16_t{1}, int16_t{0}, int16_t{0}, l.buf, sizeof l.buf, number, f.buf, sizeof f.buf);
    }
    static int16_t append(int16_t h, int16_t value) {
        std::array<uint8_t, 114> r{};
        velk::put_le16(r.data(), static_cast<uint16_t>(value));
        int16_t n = 0;
        const int16_t st = LST_WRITE(int16_t{0}, h, n, velk::to_addr(r.data()));
        return st < 0 ? st : n;
    }
    // A list with `records` records numbered in their first word.
    void make_list(const std::string& list, int16_t number, int records) {
        const int16_t h = create(list, number);
        ASSERT_GT(h, 0);
        std::vector<uint8_t> user(186, 'U');
        ASSERT_EQ(LST_HWRITE(h, velk::to_addr(user.data())), 0);
        for (int i = 1; i <= records; ++i) ASSERT_EQ(append(h, static_cast<int16_t>(i)), i);
        ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    }
    // Record by direction: the value in its first word, or the status.
    static int16_t read(int16_t h, int16_t direction, int16_t number = 0) {
        std::array<uint8_t, 114> r{};
        int16_t n = number;
        const int16_t st = LST_READ(direction, n, h, velk::to_addr(r.data()));
        return st < 0 ? st : velk::get_i16(r.data());
    }
    std::vector<uint8_t> bytes() const { return read_file(proj() / file_); }
    std::string file_ = "T.MDS";
};

TEST_F(MdsTest, NewFileHeaderBytes) {
    Field f("H.MDS");
    const int16_t fh = MDS_AUF(int16_t{1}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    const std::vector<uint8_t> b = read_file(proj() / "H.MDS");
    ASSERT_EQ(b.size(), 32u);
    const std::vector<uint8_t> want = {'M', 'D', 0, 0, 1, 0, 32, 0, 0, 8};
    EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin()));
    EXPECT_TRUE(std::all_of(b.begin() + 10, b.end(), [](uint8_t c) { return c == 0; }));
    // Nothing stored: the last user's close deletes the file.
    ASSERT_EQ(MDS_REGLST(int16_t{1}, fh), 0);
    ASSERT_EQ(MDS_REGLST(int16_t{0}, fh), 0);
    EXPECT_FALSE(stdfs::exists(proj() / "H.MDS"));
}

TEST_F(MdsTest, HandFindsAnOpenFileWithoutOpeningOne) {
    Field f("H.MDS"), lower("h.mds");
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), 0);
    const int16_t fh = MDS_AUF(int16_t{1}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    EXPECT_EQ(MDS_HAND(lower.buf, sizeof lower.buf), fh);
    ASSERT_EQ(MDS_REGLST(int16_t{1}, fh), 0);
    ASSERT_EQ(MDS_REGLST(int16_t{0}, fh), 0);
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), 0);
}

TEST_F(MdsTest, DirtyFlagAndSerialInTheHeader) {
    const int16_t h = create("L", 1);
    ASSERT_GT(h, 0);
    std::vector<uint8_t> b = bytes();
    EXPECT_EQ(i16(b, 2), 1);   // directory changed, not yet closed
    EXPECT_EQ(i16(b, 8), kB);  // block size
    EXPECT_EQ(i16(b, 16), 1);  // lists
    EXPECT_EQ(i16(b, 20), 1);  // last serial
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    b = bytes();
    EXPECT_EQ(i16(b, 2), 0);
    EXPECT_EQ(i16(b, 10), 2);            // directory block and the list's first block
    EXPECT_EQ(i16(b, block_at(1)), -2);  // block 1 is the first directory block
}

TEST_F(MdsTest, RecordsFillTheFirstBlockThenWholeBlocks) {
    make_list("L", 1, 16);
    const std::vector<uint8_t> b = bytes();
    const int16_t first = i16(b, block_at(1) + 16 + 24);
    ASSERT_GT(first, 1);
    const int16_t second = i16(b, block_at(first) + 2), third = i16(b, block_at(second) + 2);
    ASSERT_GT(third, 0);
    EXPECT_EQ(i16(b, block_at(third) + 2), 0);
    EXPECT_EQ(i16(b, block_at(third) + 4), second);
    for (int16_t blk : {first, second, third}) EXPECT_EQ(i16(b, block_at(blk)), i16(b, block_at(1) + 16));
    const size_t records1 = block_at(first) + 16 + 16 + 186;
    EXPECT_EQ(i16(b, records1), 1);
    EXPECT_EQ(i16(b, records1 + 6 * 114), 7);
    EXPECT_EQ(i16(b, block_at(second) + 16), 8);
    EXPECT_EQ(i16(b, block_at(second) + 16 + 7 * 114), 15);
    EXPECT_EQ(i16(b, block_at(third) + 16), 16);
    // List header: H, R, records, last block, records in it, free slots.
    const size_t lh = block_at(first) + 16;
    const int16_t want[] = {186, 114, 16, third, 1, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(i16(b, lh + 2 * static_cast<size_t>(i)), want[i]) << i;
    ASSERT_GE(b.size(), block_at(1) + 16 + 80) << "the directory block is cut short";
    EXPECT_EQ(velk::get_i32(&b[block_at(1) + 16 + 76]), 16 + 186 + 16 * 114);

    const int16_t h = open("L", 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read(h, 0, 16), 16);
    EXPECT_EQ(read(h, 2), -108);  // past the last: the position stays
    EXPECT_EQ(LST_INFO(int16_t{4}, h), 16);
    EXPECT_EQ(read(h, 0, 8), 8);
    EXPECT_EQ(read(h, 3), 7);  // back into the first block, on its last slot
    EXPECT_EQ(read(h, 0, 7), 7);
    EXPECT_EQ(read(h, 1), 1);
    EXPECT_EQ(read(h, 3), -108);
    EXPECT_EQ(read(h, 4), 16);
    EXPECT_EQ(read(h, 7), -109);
    EXPECT_EQ(LST_INFO(int16_t{3}, h), 16);
    EXPECT_EQ(LST_INFO(int16_t{1}, h), 186);
    EXPECT_EQ(LST_INFO(int16_t{9}, h), -5);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
}

TEST_F(MdsTest, OverwritingARecordInAFurtherBlock) {
    const int16_t h = create("L", 1);
    ASSERT_GT(h, 0);
    for (int16_t i = 1; i <= 20; ++i) ASSERT_EQ(append(h, i), i);
    std::array<uint8_t, 114> r{};
    velk::put_le16(r.data(), 999);
    int16_t n = 16;
    ASSERT_EQ(LST_WRITE(int16_t{1}, h, n, velk::to_addr(r.data())), 0);
    n = 21;
    EXPECT_EQ(LST_WRITE(int16_t{1}, h, n, velk::to_addr(r.data())), -1);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    const int16_t g = open("L", 1);
    EXPECT_EQ(read(g, 0, 16), 999);
    EXPECT_EQ(read(g, 2), 17);
    EXPECT_EQ(LST_INFO(int16_t{3}, g), 20);
    MDS_LSTZU(int16_t{0}, g);
}

TEST_F(MdsTest, EighthListStartsASecondDirectoryBlockAndCompactionDropsIt) {
    Field f(file_);
    const int16_t fh = MDS_AUF(int16_t{1}, f.buf, sizeof f.buf, int16_t{kB});
    ASSERT_EQ(MDS_REGLST(int16_t{1}, fh), 0);
    for (int16_t n = 1; n <= 7; ++n) make_list("L", n, 1);
    std::vector<uint8_t> b = bytes();
    EXPECT_EQ(i16(b, block_at(1) + 2), 0);
    make_list("L", 8, 1);
    b = bytes();
    const int16_t dir2 = i16(b, block_at(1) + 2);
    ASSERT_GT(dir2, 1);
    EXPECT_EQ(i16(b, block_at(dir2)), -2);
    EXPECT_EQ(i16(b, block_at(dir2) + 4), 1);
    EXPECT_EQ(i16(b, block_at(dir2) + 16 + 2), 8);  // entry 8 in its first slot
    // Two lists deleted: at the close the directory holds the six live
    // entries in key order and needs its first block only.
    ASSERT_EQ(clear("L", 2), 0);
    ASSERT_EQ(clear("L", 5), 0);
    ASSERT_EQ(MDS_REGLST(int16_t{0}, fh), 0);
    b = bytes();
    EXPECT_EQ(i16(b, 16), 6);
    EXPECT_EQ(i16(b, 18), 0);
    EXPECT_EQ(i16(b, block_at(1) + 2), 0);
    const int16_t order[] = {1, 3, 4, 6, 7, 8};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(i16(b, block_at(1) + 16 + 128 * static_cast<size_t>(s) + 2), order[s]);
    // The blocks of the deleted lists and the second directory block are free or cut off.
    const int16_t blocks = i16(b, 10), free_blocks = i16(b, 12);
    EXPECT_EQ(b.size(), 32u + static_cast<size_t>(blocks) * kB);
    EXPECT_EQ(blocks - free_blocks, 1 + 6);
}

TEST_F(MdsTest, ShorterNameSortsFirstForOneNumber) {
    make_list("A1", 5, 0);
    make_list("B", 5, 0);
    make_list("A", 4, 0);
    Field f(file_);
    std::array<uint8_t, 128> e{};
    std::vector<std::string> seen;
    for (int16_t mode = 1; MDS_ENTRY(mode, f.buf, sizeof f.buf, int16_t{2}, int16_t{1}, int16_t{0}, e.data()) == 0;
         mode = 2)
        seen.push_back(std::to_string(i16(std::vector<uint8_t>(e.begin(), e.end()), 2)) +
                       reinterpret_cast<char*>(&e[4]));
    EXPECT_EQ(seen, (std::vector<std::string>{"4A", "5B", "5A1"}));
}

// A list name with a blank inside is one name: created, listed, found and
// opened whole, beside the list named by its first word.
TEST_F(MdsTest, ListNamesKeepTheirInnerBlanks) {
    make_list("HL 0.5", 3, 2);
    make_list("HL", 3, 1);
    Field f(file_), inner("HL 0.5"), word("HL"), other("HL 0.7");
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, inner.buf, sizeof inner.buf, int16_t{3}), 1);
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, other.buf, sizeof other.buf, int16_t{3}), 0);
    std::array<uint8_t, 128> e{};
    std::vector<std::string> seen;
    for (int16_t mode = 1; MDS_ENTRY(mode, f.buf, sizeof f.buf, int16_t{2}, int16_t{1}, int16_t{0}, e.data()) == 0;
         mode = 2)
        seen.emplace_back(reinterpret_cast<char*>(&e[4]));
    EXPECT_EQ(seen, (std::vector<std::string>{"HL", "HL 0.5"}));
    for (const auto& [name, last] : {std::pair<std::string, int16_t>{"HL 0.5", 2}, {"HL", 1}}) {
        const int16_t h = open(name, 3);
        ASSERT_GT(h, 0) << name;
        EXPECT_EQ(read(h, 4), last) << name;
        EXPECT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    }
    EXPECT_EQ(clear("HL 0.5", 3), 0);
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, inner.buf, sizeof inner.buf, int16_t{3}), 0);
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, word.buf, sizeof word.buf, int16_t{3}), 1);
}

TEST_F(MdsTest, NotAMultiListFileIsRefusedAndLeftAlone) {
    std::vector<uint8_t> junk(100, 0x41);
    junk[0] = 'M';
    junk[1] = 'X';
    write_file(proj() / file_, junk);
    Field f(file_);
    EXPECT_EQ(MDS_AUF(int16_t{1}, f.buf, sizeof f.buf, int16_t{kB}), -106);
    EXPECT_EQ(create("L", 1), -106);
    EXPECT_EQ(bytes(), junk);
}

TEST_F(MdsTest, SerialsNeverTakeTheOwnerMarks) {
    make_list("L", 1, 0);
    struct Case {
        int16_t before, expected;
    } cases[] = {
        {-3, 0},          // -2 and -1 mark directory and free blocks
        {32767, -32767},  // wraps past -32768
        {-32767, -32766},
    };
    int16_t number = 2;
    for (const Case& c : cases) {
        std::vector<uint8_t> b = bytes();
        velk::put_le16(&b[20], static_cast<uint16_t>(c.before));
        write_file(proj() / file_, b);
        make_list("L", number, 0);
        const Field f(file_), l("L");
        std::array<uint8_t, 128> e{};
        Field ff(file_), ll("L");
        ASSERT_EQ(MDS_ENTRYR(int16_t{0}, ff.buf, sizeof ff.buf, ll.buf, sizeof ll.buf, number, e.data()), 0);
        EXPECT_EQ(velk::get_i16(e.data()), c.expected) << c.before;
        // The file object stays after a look-up without a user: close it.
        alnbase::reset();
        ++number;
    }
}

TEST_F(MdsTest, OpenListsRefuseFurtherOpensAndReplacement) {
    const int16_t h = create("L", 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(open("L", 1, 1), -101);
    EXPECT_EQ(open("L", 1, 0), -102);
    EXPECT_EQ(create("L", 1), -101);
    EXPECT_EQ(LST_INFO(int16_t{3}, h), -11);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    EXPECT_EQ(create("L", 1, 0), -101);       // exists
    const int16_t again = create("L", 1, 1);  // replaces it
    ASSERT_GT(again, 0);
    ASSERT_EQ(append(again, 5), 1);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, again), 0);
    // Readers share one handle; each close removes one share.
    const int16_t r1 = open("L", 1), r2 = open("L", 1);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(open("L", 1, 0), -102);
    EXPECT_EQ(MDS_LSTZU(int16_t{1}, r1), 0);
    EXPECT_EQ(read(r1, 1), 5);
    EXPECT_EQ(MDS_LSTZU(int16_t{1}, r1), 0);
    EXPECT_EQ(LST_INFO(int16_t{3}, r1), -1);
    // A list marked as deleted cannot be opened.
    Field ff(file_), ll("L");
    std::array<uint8_t, 128> e{};
    ASSERT_EQ(MDS_ENTRYR(int16_t{0}, ff.buf, sizeof ff.buf, ll.buf, sizeof ll.buf, int16_t{1}, e.data()), 0);
    velk::put_le16(&e[24], static_cast<uint16_t>(-1));
    ASSERT_EQ(MDS_ENTRYW(int16_t{0}, ff.buf, sizeof ff.buf, e.data()), 0);
    EXPECT_EQ(open("L", 1), -107);
}

TEST_F(MdsTest, RenameAndFlagWords) {
    make_list("OLD", 1, 2);
    make_list("NEW", 2, 0);
    Field f(file_), o("OLD"), n("NEW");
    EXPECT_EQ(
        MDS_LSTREN(int16_t{0}, o.buf, sizeof o.buf, int16_t{1}, n.buf, sizeof n.buf, int16_t{2}, f.buf, sizeof f.buf),
        -103);
    EXPECT_EQ(
        MDS_LSTREN(int16_t{0}, n.buf, sizeof n.buf, int16_t{9}, o.buf, sizeof o.buf, int16_t{3}, f.buf, sizeof f.buf),
        -104);
    ASSERT_EQ(
        MDS_LSTREN(int16_t{0}, o.buf, sizeof o.buf, int16_t{1}, n.buf, sizeof n.buf, int16_t{7}, f.buf, sizeof f.buf),
        0);
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, o.buf, sizeof o.buf, int16_t{1}), 0);
    EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, n.buf, sizeof n.buf, int16_t{7}), 1);
    const int16_t h = open("NEW", 7);
    EXPECT_EQ(read(h, 4), 2);
    MDS_LSTZU(int16_t{0}, h);
    ASSERT_EQ(MDS_BFSHR(int16_t{2}, f.buf, sizeof f.buf, n.buf, sizeof n.buf, int16_t{7}, int16_t{33}, int16_t{44}), 0);
    int16_t v1 = 0, v2 = 0;
    ASSERT_EQ(MDS_BFLES(int16_t{2}, f.buf, sizeof f.buf, n.buf, sizeof n.buf, int16_t{7}, v2, v1), 0);
    EXPECT_EQ(v1, 44);
    EXPECT_EQ(v2, 33);
    EXPECT_EQ(MDS_BFLES(int16_t{2}, f.buf, sizeof f.buf, o.buf, sizeof o.buf, int16_t{1}, v2, v1), -1);
}

// A file information record stored in a directory entry and built back
// from it: description, dates, user, program and kind go in, the size of
// the list comes out.
TEST_F(MdsTest, FileInformationRecordsMirrorTheEntry) {
    make_list("L", 4, 3);
    Field f(file_), l("L");
    const int16_t fh = MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    std::array<uint8_t, 96> in{};
    for (size_t i = 0; i < 96; ++i) in[i] = static_cast<uint8_t>('a' + i % 26);
    EXPECT_EQ(MDS_DISSET(int16_t{0}, fh, int16_t{0}, l.buf, sizeof l.buf, int16_t{4}, in.data()), -1);
    ASSERT_EQ(MDS_DISSET(int16_t{1}, fh, int16_t{0}, l.buf, sizeof l.buf, int16_t{4}, in.data()), 0);
    std::array<uint8_t, 96> out{};
    ASSERT_EQ(MDS_DISGET(int16_t{0}, fh, int16_t{1}, l.buf, sizeof l.buf, int16_t{4}, out.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), 2), std::string("L\0", 2));
    EXPECT_EQ(velk::get_i16(&out[12]), 1);
    EXPECT_TRUE(std::equal(in.begin() + 14, in.begin() + 62, out.begin() + 14));  // description, dates
    EXPECT_EQ(velk::get_i32(&out[62]), 16 + 186 + 3 * 114);
    EXPECT_TRUE(std::equal(in.begin() + 66, in.begin() + 94, out.begin() + 66));  // user, program, kind
    EXPECT_EQ(velk::get_i16(&out[94]), 0);
}

TEST_F(MdsTest, FreedBlocksAreTakenBackAndTheLastOneIsCutOff) {
    make_list("A", 1, 20);  // three blocks
    make_list("B", 2, 1);
    const size_t size = bytes().size();
    ASSERT_EQ(clear("A", 1), 0);
    std::vector<uint8_t> b = bytes();
    EXPECT_EQ(i16(b, 12), 3);
    EXPECT_EQ(b.size(), size);
    make_list("C", 3, 20);
    b = bytes();
    EXPECT_EQ(i16(b, 12), 0);
    EXPECT_EQ(b.size(), size);
    ASSERT_EQ(clear("B", 2), 0);  // B's block was the last one of the file
    EXPECT_EQ(bytes().size(), size - kB);
}

// Counts and links of the header and the directory that do not fit the
// file: the file opens with what can be read of it, nothing is written, and
// only a block size that locates no block refuses the open.
TEST_F(MdsTest, DamagedHeaderOrDirectoryIsReadButNeverWritten) {
    for (int16_t n = 1; n <= 9; ++n) make_list("L", n, 1);
    const std::vector<uint8_t> good = bytes();
    const int16_t dir2 = i16(good, block_at(1) + 2);
    ASSERT_GT(dir2, 1);
    struct Case {
        const char* what;
        size_t at;
        int16_t value;
        int16_t open;  // > 0: opens
        bool first_list_reads;
    } cases[] = {
        {"more blocks than the file holds", 10, 30, 1, true},
        {"more entries than the directory blocks hold", 16, 200, 1, true},
        {"free chain head beyond the blocks", 14, 40, 1, true},
        {"free count without a head", 12, 1, 1, true},
        {"block size too small for two entries", 8, 200, -110, false},
        {"first directory block owned by a list", block_at(1), 1, 1, false},
        {"directory chain leaves the file", block_at(1) + 2, 99, 1, true},
        {"first directory block chained to itself", block_at(1) + 2, 1, 1, true},
        {"second directory block marked free", block_at(dir2), -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = good;
        velk::put_le16(&b[c.at], static_cast<uint16_t>(c.value));
        write_file(proj() / file_, b);
        Field f(file_);
        const int16_t fh = MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0});
        if (c.open < 0) {
            EXPECT_EQ(fh, c.open);
        } else {
            EXPECT_GT(fh, 0);
        }
        const int16_t h = open("L", 1);
        if (c.first_list_reads) {
            ASSERT_GT(h, 0);
            EXPECT_EQ(read(h, 1), 1);
            MDS_LSTZU(int16_t{0}, h);
        } else {
            EXPECT_LT(h, 0);
        }
        EXPECT_EQ(create("N", 20), -110);
        EXPECT_EQ(clear("L", 1), c.first_list_reads ? -110 : -104);
        EXPECT_EQ(bytes(), b);
        alnbase::reset();
    }
}

// A file cut short or with its free chain outside the file: every intact
// list opens and reads, the damaged one answers -119, and nothing is
// written, neither by the readers nor by a list asked to be created.
TEST_F(MdsTest, EveryIntactListOfADamagedFileReads) {
    make_list("A", 1, 20);  // blocks 2 to 4
    make_list("B", 2, 3);   // block 5
    make_list("C", 3, 7);   // block 6: its seventh record ends 8 bytes before the end
    const std::vector<uint8_t> good = bytes();
    ASSERT_EQ(good.size(), block_at(7));
    struct Case {
        const char* what;
        size_t cut;
        int16_t free_head;  // 0 keeps it
        int16_t c_open;     // status of opening C, 0 opens
        int c_records;      // records of C that read, the next answers -119
    } cases[] = {
        {"cut by 1 byte", 1, 0, 0, 7},
        {"cut by 16 bytes", 16, 0, 0, 6},
        {"cut by 1024 bytes", 1024, 0, -119, 0},
        {"free chain outside the file", 0, 40, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b(good.begin(), good.end() - static_cast<std::ptrdiff_t>(c.cut));
        if (c.free_head != 0) {
            velk::put_le16(&b[12], 1);
            velk::put_le16(&b[14], static_cast<uint16_t>(c.free_head));
        }
        write_file(proj() / file_, b);
        for (const auto& [name, number, records] : {std::tuple{"A", 1, 20}, std::tuple{"B", 2, 3}}) {
            const int16_t h = open(name, static_cast<int16_t>(number));
            ASSERT_GT(h, 0) << name;
            for (int i = 1; i <= records; ++i) EXPECT_EQ(read(h, i == 1 ? 1 : 2), i) << name;
            EXPECT_EQ(read(h, 2), -108);
            ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
        }
        const int16_t h = open("C", 3);
        if (c.c_open != 0) {
            EXPECT_EQ(h, c.c_open);
        } else {
            ASSERT_GT(h, 0);
            for (int i = 1; i <= c.c_records; ++i) EXPECT_EQ(read(h, i == 1 ? 1 : 2), i);
            if (c.c_records < 7) {
                EXPECT_EQ(read(h, 2), -119);
            }
            ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
        }
        EXPECT_EQ(create("N", 20), -110);
        EXPECT_EQ(bytes(), b);
        alnbase::reset();
        EXPECT_EQ(bytes(), b);
    }
}

// Second live entries under the key of another are left out of the key
// index; the rewrite at the close drops them and frees the directory block
// no longer needed, and the header counts the lists it wrote, so the file
// opens whole again with every list written in the run.
TEST_F(MdsTest, ListsWrittenBesideDuplicateEntriesSurviveTheClose) {
    for (int16_t n = 1; n <= 8; ++n) make_list("L", n, 1);  // two directory blocks
    std::vector<uint8_t> b = bytes();
    for (size_t e : {1, 2}) velk::put_le16(&b[block_at(1) + 16 + 128 * e + 2], 1);  // entries 2, 3 say list 1
    write_file(proj() / file_, b);
    make_list("M", 30, 2);
    b = bytes();
    EXPECT_EQ(i16(b, 16), 7);  // L1, L4 to L8, M30
    EXPECT_EQ(i16(b, 18), 0);
    for (int16_t n : {1, 4, 8}) {
        const int16_t h = open("L", n);
        ASSERT_GT(h, 0) << n;
        EXPECT_EQ(read(h, 1), 1);
        MDS_LSTZU(int16_t{0}, h);
    }
    const int16_t h = open("M", 30);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read(h, 4), 2);
    MDS_LSTZU(int16_t{0}, h);
    make_list("M", 31, 1);  // the file takes new lists again
    EXPECT_EQ(i16(bytes(), 16), 8);
}

// The system refusing the file's close (a device error) fails the last
// user's close, though every write before it went through.
TEST_F(MdsTest, AFileTheSystemDoesNotCloseFailsTheLastClose) {
    make_list("L", 1, 3);
    const std::vector<uint8_t> before = bytes();
    const int16_t h = open("L", 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read(h, 1), 1);
    plat::io_fail_arm(1, plat::IoFault::kFail, "*T.MDS");
    EXPECT_LT(MDS_LSTZU(int16_t{0}, h), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(bytes(), before);
}

// A list object made through the export over an entry of an open file
// reads that list, and the file closes with its last user.
TEST_F(MdsTest, ListObjectOverAnEntryThroughTheExport) {
    make_list("A", 1, 3);
    make_list("B", 2, 2);
    using Ini = int16_t (*)(const int16_t&, char*, int32_t, const int16_t&, const int16_t&, const int16_t&,
                            const int16_t&, const int16_t&, const int16_t&);
    plat::LibHandle lib = plat::lib_find_loaded("_ALNBASE.DLL");
    ASSERT_NE(lib, nullptr);
    const auto ini = reinterpret_cast<Ini>(plat::lib_routine(lib, "MDS_LSTINI"));
    ASSERT_NE(ini, nullptr);
    const std::vector<uint8_t> b = bytes();
    const size_t entry2 = block_at(1) + 16 + 128;  // list B
    const int16_t serial = i16(b, entry2), first = i16(b, entry2 + 24);
    Field f(file_), name("B");
    const int16_t fh = MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    EXPECT_EQ(
        ini(int16_t{0}, name.buf, sizeof name.buf, int16_t{2}, serial, int16_t{2}, first, int16_t{-5}, int16_t{0}), -1);
    const int16_t h = ini(int16_t{0}, name.buf, sizeof name.buf, int16_t{2}, serial, int16_t{2}, first, fh, int16_t{8});
    ASSERT_GT(h, 0);
    std::vector<uint8_t> user(186);
    EXPECT_EQ(LST_HREAD(h, velk::to_addr(user.data())), 0);
    EXPECT_EQ(user[0], 'U');
    EXPECT_EQ(LST_INFO(int16_t{3}, h), 2);
    EXPECT_EQ(read(h, 1), 1);
    EXPECT_EQ(read(h, 2), 2);
    EXPECT_EQ(read(h, 2), -108);
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), fh);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), 0);  // its only user left
    EXPECT_EQ(bytes(), b);
}

// The record and handler of a registry object.
const uint8_t* record_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<uint8_t>(at);
}
bool handled_by(int16_t handle, int32_t (*handler)(const int16_t&, void*, void*, void*)) {
    const uint8_t* r = record_of(handle);
    return r != nullptr && reinterpret_cast<const screen::PozHeader*>(r)->handler ==
                               velk::to_addr(reinterpret_cast<const void*>(handler));
}
int16_t message(int16_t msg, int16_t handle, void* a, int16_t b) {
    return static_cast<int16_t>(POZ_CALL(msg, handle, a, &b));
}

// An open file is an object of the registry named by the file: its record
// shows the header, the handle and the users, and it answers the file
// messages; the last user deletes it.
TEST_F(MdsTest, OpenFileIsANamedObjectWithItsMessages) {
    make_list("A", 1, 3);
    make_list("BB", 1, 1);
    Field f(file_);
    const int16_t fh = MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    ASSERT_EQ(MDS_REGLST(int16_t{1}, fh), 0);
    EXPECT_TRUE(handled_by(fh, MDS_DAT));
    EXPECT_EQ(POZ_HAND(int16_t{0}, "T.MDS", 6, int16_t{0}), fh);
    const uint8_t* r = record_of(fh);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 10)), "T.MDS");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 24), 2), "MD");
    EXPECT_EQ(velk::get_i16(r + 24 + 16), 2) << "lists in the header copy";
    EXPECT_GT(velk::get_i16(r + 56), 0) << "the file is open";
    EXPECT_EQ(velk::get_i16(r + 58), 1) << "one user";
    EXPECT_EQ(velk::get_i16(r + 60), 7) << "entries per 1024-byte block";

    int16_t words[3] = {};
    EXPECT_EQ(message(105, fh, words, 0), 0);
    EXPECT_EQ(words[0], velk::get_i16(r + 56));
    EXPECT_EQ(words[1], 32);
    EXPECT_EQ(words[2], kB);
    char name[] = "BB";
    const int16_t entry = message(125, fh, name, 1);
    EXPECT_GT(entry, 0);
    char none[] = "C";
    EXPECT_EQ(message(125, fh, none, 1), 0);
    std::array<uint8_t, 128> e{};
    ASSERT_EQ(message(121, fh, e.data(), entry), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[4])), "BB");
    EXPECT_EQ(message(121, fh, e.data(), 9), -1);
    int16_t flag = 77;
    EXPECT_EQ(message(201, fh, &flag, entry), 0);
    flag = 0;
    EXPECT_EQ(message(203, fh, &flag, entry), 0);
    EXPECT_EQ(flag, 77);
    EXPECT_EQ(r[68], 1) << "the index changed in memory";
    // The key-index walk: the shorter name first, then past the end.
    std::array<uint8_t, 128> w{};
    EXPECT_EQ(message(120, fh, w.data(), 11), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[4])), "A");
    EXPECT_EQ(message(120, fh, w.data(), 12), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&w[4])), "BB");
    EXPECT_EQ(velk::get_i16(&w[18]), 77) << "the head carries the current flag word";
    EXPECT_EQ(message(120, fh, w.data(), 12), -1);
    int16_t serial = 0;
    EXPECT_EQ(POZ_CALL(int16_t{130}, fh, nullptr, &serial), 0);
    EXPECT_EQ(serial, 3);

    // The indexes are rebuilt and the directory rewritten from the record;
    // another object's record is refused.
    EXPECT_EQ(MDS_STBSYNC(int16_t{0}, const_cast<uint8_t*>(r)), 0);
    EXPECT_EQ(MDS_STBRD(int16_t{0}, const_cast<uint8_t*>(r)), 0);
    EXPECT_EQ(message(125, fh, name, 1), 2);
    EXPECT_EQ(MDS_STBRD(int16_t{0}, nullptr), -1);
    const int16_t h = open("A", 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(MDS_STBRD(int16_t{0}, const_cast<uint8_t*>(record_of(h))), -1);
    EXPECT_EQ(velk::get_i16(record_of(fh) + 58), 2) << "the open list is a user";
    EXPECT_EQ(MDS_LSTZU(int16_t{0}, h), 0);

    EXPECT_EQ(MDS_REGLST(int16_t{0}, fh), 0);
    EXPECT_EQ(record_of(fh), nullptr) << "the last user deleted the object";
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), 0);
    const std::vector<uint8_t> b = bytes();
    EXPECT_EQ(i16(b, 2), 0) << "closed clean";
    EXPECT_EQ(i16(b, block_at(1) + 16 + 128 + 18), 77) << "the flag word of BB was written";
}

// A missing file asked for without the create flag leaves no object behind.
TEST_F(MdsTest, MissingFileLeavesNoObject) {
    Field f("NONE.MDS");
    EXPECT_EQ(MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0}), -1);
    EXPECT_EQ(POZ_HAND(int16_t{0}, "NONE.MDS", 9, int16_t{0}), 0);
    EXPECT_EQ(POZ_HAND(int16_t{0}, "XXX", 4, int16_t{0}), 0);
}

// An open list is an object named by the list, its window word the list
// number; its record and messages carry the list's state, and sharing
// opens count in it.
TEST_F(MdsTest, OpenListIsAnObjectWithItsMessages) {
    const int16_t w = create("L", 5);
    ASSERT_GT(w, 0);
    EXPECT_TRUE(handled_by(w, MDS_LST));
    EXPECT_EQ(POZ_HAND(int16_t{3}, "L", 2, int16_t{5}), w);
    EXPECT_EQ(POZ_HAND(int16_t{3}, "L", 2, int16_t{6}), 0);
    const uint8_t* r = record_of(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 10)), "L");
    EXPECT_EQ(velk::get_i16(r + 24), 5);
    EXPECT_EQ(velk::get_i16(r + 32), 1) << "being created";
    EXPECT_EQ(velk::get_i16(r + 54), 186);
    EXPECT_EQ(velk::get_i16(r + 56), 114);
    std::vector<uint8_t> user(186, 'U');
    ASSERT_EQ(LST_HWRITE(w, velk::to_addr(user.data())), 0);
    for (int16_t i = 1; i <= 9; ++i) ASSERT_EQ(append(w, i), i);
    std::array<uint8_t, 16> lh{};
    EXPECT_EQ(POZ_CALL(int16_t{105}, w, lh.data(), nullptr), 0);
    EXPECT_EQ(velk::get_i16(&lh[4]), 9);
    EXPECT_EQ(velk::get_i16(r + 58), 9) << "the record's copy of the list header";
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, w), 0);
    EXPECT_EQ(record_of(w), nullptr);

    const int16_t h = open("L", 5), again = open("L", 5);
    ASSERT_GT(h, 0);
    EXPECT_EQ(again, h);
    r = record_of(h);
    EXPECT_EQ(velk::get_i16(r + 34), 2) << "two shares";
    EXPECT_EQ(velk::get_i16(r + 32), 0) << "read only";
    EXPECT_EQ(read(h, 0, 8), 8);
    EXPECT_EQ(velk::get_i16(r + 42), 8) << "the read position";
    uint8_t fields[38];
    EXPECT_EQ(POZ_CALL(int16_t{102}, h, fields, nullptr), 0);
    EXPECT_EQ(velk::get_i16(fields + 32), 8);
    EXPECT_EQ(MDS_LSTZU(int16_t{1}, h), 0);
    EXPECT_EQ(velk::get_i16(record_of(h) + 34), 1);
    EXPECT_EQ(MDS_LSTZU(int16_t{1}, h), 0);
    EXPECT_EQ(record_of(h), nullptr);
    Field f(file_);
    EXPECT_EQ(MDS_HAND(f.buf, sizeof f.buf), 0) << "the file closed with its last list";
    // The size the handler asks for a record with an in-memory block.
    int16_t negated = -100;
    int32_t zero = 0;
    EXPECT_EQ(MDS_LST(int16_t{5}, nullptr, &zero, &negated), 170);
}

// Blocks and entries through the file object's messages: an appended block
// is cut off again when freed, block 1 never goes, a deleted entry is gone
// from the index, and the rewrite numbers the entries in key order. A list
// object reads by direction through its own message.
TEST_F(MdsTest, BlocksEntriesAndRecordsThroughTheMessages) {
    make_list("A", 1, 3);
    make_list("B", 2, 1);
    Field f(file_);
    const int16_t fh = MDS_AUF(int16_t{0}, f.buf, sizeof f.buf, int16_t{0});
    ASSERT_GT(fh, 0);
    ASSERT_EQ(MDS_REGLST(int16_t{1}, fh), 0);
    const int16_t h = open("A", 1);
    ASSERT_GT(h, 0);
    std::array<uint8_t, 114> r{};
    int16_t direction = 1;
    EXPECT_EQ(POZ_CALL(int16_t{117}, h, r.data(), &direction), 0);
    EXPECT_EQ(velk::get_i16(r.data()), 1);
    direction = 2;
    EXPECT_EQ(POZ_CALL(int16_t{117}, h, r.data(), &direction), 0);
    EXPECT_EQ(velk::get_i16(r.data()), 2);
    direction = 9;
    EXPECT_EQ(static_cast<int16_t>(POZ_CALL(int16_t{117}, h, r.data(), &direction)), -109);
    ASSERT_EQ(MDS_LSTZU(int16_t{0}, h), 0);

    const size_t size = bytes().size();
    const int16_t blocks = static_cast<int16_t>((size - 32) / kB);
    uint8_t offset[4] = {};
    int16_t block = 0;
    ASSERT_EQ(POZ_CALL(int16_t{115}, fh, offset, &block), 0);
    EXPECT_EQ(block, blocks + 1);
    EXPECT_EQ(velk::get_le32(offset), 32u + static_cast<uint32_t>(blocks) * kB);
    EXPECT_EQ(bytes().size(), size + kB);
    EXPECT_EQ(message(116, fh, nullptr, block), 0);
    EXPECT_EQ(bytes().size(), size) << "the last block is cut off";
    EXPECT_EQ(message(116, fh, nullptr, 1), -1);

    char a[] = "A", b[] = "B";
    const int16_t entry = message(125, fh, a, 1);
    ASSERT_EQ(entry, 1);
    EXPECT_EQ(message(199, fh, nullptr, entry), 0);
    EXPECT_EQ(message(125, fh, a, 1), 0);
    EXPECT_EQ(message(125, fh, b, 2), 2);
    EXPECT_EQ(velk::get_i16(record_of(fh) + 24 + 16), 1) << "one list left";
    EXPECT_EQ(POZ_CALL(int16_t{200}, fh, nullptr, nullptr), 0);
    EXPECT_EQ(message(125, fh, b, 2), 1) << "renumbered in key order";
    EXPECT_EQ(MDS_REGLST(int16_t{0}, fh), 0);
    const std::vector<uint8_t> after = bytes();
    EXPECT_EQ(i16(after, 16), 1);
    EXPECT_EQ(i16(after, 18), 0);
    ASSERT_GE(after.size(), block_at(1) + 16 + 20) << "the directory block is cut short";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[block_at(1) + 16 + 4])), "B");
}

// A free chain that points back at its own head: the allocation is refused
// and the chain on disk stays as it was.
TEST_F(MdsTest, LoopingFreeChainIsRefused) {
    make_list("A", 1, 20);
    make_list("B", 2, 1);
    ASSERT_EQ(clear("A", 1), 0);
    std::vector<uint8_t> b = bytes();
    const int16_t head = i16(b, 14);
    ASSERT_GT(head, 1);
    velk::put_le16(&b[block_at(head) + 2], static_cast<uint16_t>(head));
    write_file(proj() / file_, b);
    const int16_t h = create("C", 3);
    ASSERT_GT(h, 0);
    EXPECT_EQ(append(h, 1), -110);
    MDS_LSTZU(int16_t{0}, h);
    const std::vector<uint8_t> after = bytes();
    EXPECT_EQ(i16(after, 14), head);
    EXPECT_EQ(i16(after, 12), 3);
    EXPECT_EQ(i16(after, block_at(head) + 2), head);
}

// A list chain whose link leads into another list's block.
TEST_F(MdsTest, ForeignBlockInAListChainIsDamage) {
    make_list("A", 1, 20);
    make_list("B", 2, 20);
    std::vector<uint8_t> b = bytes();
    const int16_t a_first = i16(b, block_at(1) + 16 + 24), b_first = i16(b, block_at(1) + 128 + 16 + 24);
    velk::put_le16(&b[block_at(a_first) + 2], static_cast<uint16_t>(b_first));
    write_file(proj() / file_, b);
    const int16_t h = open("A", 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read(h, 0, 7), 7);
    EXPECT_EQ(read(h, 2), -110);
    MDS_LSTZU(int16_t{0}, h);
    EXPECT_EQ(clear("A", 1), 0);  // frees its own first block only
    b = bytes();
    EXPECT_EQ(i16(b, block_at(b_first)), i16(b, block_at(1) + 16));  // B's block still B's
}

// Random damage to a good file: every operation ends with a status, none
// loops, and the free chain never takes a block that is not free.
TEST_F(MdsTest, RandomlyDamagedFilesGiveStatuses) {
    make_list("A", 1, 20);
    make_list("B", 2, 9);
    make_list("C", 3, 1);
    ASSERT_EQ(clear("B", 2), 0);
    const std::vector<uint8_t> good = bytes();
    std::mt19937 rng(20261212);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> b = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            // Mostly header, links and directory heads, where counts live.
            const size_t region = rng() % 3;
            size_t at = region == 0   ? rng() % 32
                        : region == 1 ? block_at(1 + static_cast<int>(rng() % 4)) + rng() % 16
                                      : block_at(1) + 16 + rng() % (3 * 128);
            if (at >= b.size()) at = rng() % b.size();
            b[at] = static_cast<uint8_t>(rng());
        }
        write_file(proj() / file_, b);
        for (int16_t n = 1; n <= 3; ++n) {
            const std::string name(1, static_cast<char>('A' + n - 1));
            const int16_t h = open(name, n);
            if (h <= 0) continue;
            int steps = 0;
            for (int16_t dir = 1; read(h, dir) >= -100 && steps < 40000; dir = 2) ++steps;
            EXPECT_LT(steps, 40000);
            read(h, 0, 20);
            MDS_LSTZU(int16_t{0}, h);
        }
        const int16_t h = create("D", 4, 1);
        if (h > 0) {
            for (int16_t i = 1; i <= 10; ++i) append(h, i);
            MDS_LSTZU(int16_t{0}, h);
        }
        clear("A", 1);
        alnbase::reset();
    }
}

}  // namespace

namespace {

// A list that memory is refused for is not made: the call fails, no entry of
// its name is left in the directory, and it can be made afterwards.
TEST_F(MdsTest, AListRefusedMemoryLeavesNoEntryOfItsName) {
    make_list("A", 1, 2);
    const std::vector<uint8_t> before = bytes();
    Field l("B"), f(file_);
    plat_test::allocation_walk(
        [&] {
            alnbase::reset();
            std::ofstream(file_, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
        },
        [&] { return int64_t{create("B", 2)}; },
        [&](const plat_test::AllocStep& step, int64_t h) {
            EXPECT_EQ(step.guarded, 0);
            if (h > 0) {
                EXPECT_EQ(MDS_LSTZU(int16_t{0}, static_cast<int16_t>(h)), 0);
                return;
            }
            EXPECT_TRUE(step.refused);
            EXPECT_EQ(LST_EXIST(f.buf, sizeof f.buf, l.buf, sizeof l.buf, int16_t{2}), 0) << "no entry left";
            const int16_t again = create("B", 2);
            EXPECT_GT(again, 0) << "the name is free";
            if (again > 0) {
                EXPECT_EQ(MDS_LSTZU(int16_t{0}, again), 0);
            }
        });
}

}  // namespace
