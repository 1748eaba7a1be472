// Block files: byte positions across block borders, reads that stop at the
// byte length, sequential access, setting the length, shifting, copying,
// loading and saving file regions, transfers between sets and sorting.
#include <cstring>
#include <vector>

#include "block/blockfile.h"
#include "fixture.h"
#include "platform/files.h"

namespace {

using block_test::BlockTest;
using block_test::pattern;

// Exercises the byte-level calls on block sets by writing known patterns and comparing what comes
// back, along with lengths, block counts and negative error codes. SetUp opens a fresh unnamed set
// for each test and keeps its number in set_; if that open fails, the fatal assertion keeps the
// test body from running. The helpers turn host pointers into 32-bit addresses and pass on the raw
// result, so a test can check refusals as well as byte counts. The sorting tests hand in compare
// routines, which work on key addresses and report misplaced keys through a global flag.
class BlockFileTest : public BlockTest {
  protected:
    void SetUp() override {
        BlockTest::SetUp();
        set_ = open(0, "");
        ASSERT_GT(set_, 0);
    }
    // The size is narrowed to 16 bits, so one call can carry at most 32767 bytes. The result is
    // the number of bytes written or a negative error code.
    int16_t write(int32_t pos, const std::string& bytes) {
        const velk::addr32_t buf = velk::to_addr(bytes.data());
        const int16_t n = static_cast<int16_t>(bytes.size());
        return BLK_DSHR(set_, pos, buf, n);
    }
    // Reads into a buffer prefilled with '.', so bytes not delivered show.
    int16_t read(int32_t pos, int16_t n, std::string& out) {
        // A negative count gives an empty buffer, but n itself is still passed on unchanged.
        out.assign(static_cast<size_t>(n > 0 ? n : 0), '.');
        const velk::addr32_t buf = velk::to_addr(out.data());
        return BLK_DLES(set_, pos, buf, n);
    }
    int32_t length() {
        int32_t len = 0;
        EXPECT_EQ(BLK_DENDE(0, set_, len), 0);
        return len;
    }
    int16_t blocks() { return BLKINFO(101, set_); }
    // Fetches the set in a single read with a 16-bit count, so it suits sets of up to 32767 bytes.
    // EXPECT_LE only records a longer set as a failure and does not stop the read.
    std::string all() {
        std::string out;
        const int32_t len = length();
        EXPECT_LE(len, 32767);
        read(0, static_cast<int16_t>(len), out);
        return out;
    }
    int16_t set_;
};

TEST_F(BlockFileTest, WriteAcrossBlocksAppendsThem) {
    // Position 8190 is offset 4094 of block 2 (8190 - 4096), so two bytes end that block and eight
    // start block 3. The set was empty, so this one write creates all three blocks, and the length
    // is 2 * 4096 + 8 = 8200.
    ASSERT_EQ(write(8190, "0123456789"), 10);
    EXPECT_EQ(blocks(), 3);
    EXPECT_EQ(length(), 8200);
    velk::addr32_t a2 = 0, a3 = 0;
    ASSERT_EQ(BLKADR(set_, 2, 4094, a2), 4096);
    ASSERT_EQ(BLKADR(set_, 3, 0, a3), 4096);
    EXPECT_EQ(std::string(velk::from_addr<char>(a2), 2), "01");
    EXPECT_EQ(std::string(velk::from_addr<char>(a3), 8), "23456789");
    // Key 16 reads the whole flag word. Asking for bit 6 or 7 by its own number would set the bit
    // and so prove nothing.
    EXPECT_EQ(BLKFLAG(set_, 3, 16) & 0x00C0, 0x00C0);
    EXPECT_EQ(write(-1, "x"), -219);
    EXPECT_EQ(write(0, ""), 0);
    EXPECT_EQ(length(), 8200);
}

TEST_F(BlockFileTest, ReadsStopAtTheByteLength) {
    ASSERT_EQ(write(0, pattern(8200)), 8200);
    struct Case {
        int32_t pos;
        int16_t count, result;
    };
    // With 8200 bytes stored, 100 bytes from 8150 are cut to 50. A read at exactly 8200 gives 0,
    // while one that starts beyond it gives -240, even though 8250 still lies inside block 3. The
    // read at 4090 takes 6 bytes from block 1 and 94 from block 2.
    const Case cases[] = {{0, 100, 100},     {4090, 100, 100},  {8150, 100, 50}, {8200, 10, 0},
                          {8250, 100, -240}, {8400, 100, -240}, {-1, 10, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        std::string out;
        EXPECT_EQ(read(c.pos, c.count, out), c.result);
        if (c.result > 0) {
            EXPECT_EQ(out.substr(0, static_cast<size_t>(c.result)),
                      pattern(8200).substr(static_cast<size_t>(c.pos), static_cast<size_t>(c.result)));
            // Nothing past the length reaches the caller's buffer.
            EXPECT_EQ(out.substr(static_cast<size_t>(c.result)),
                      std::string(static_cast<size_t>(c.count - c.result), '.'));
        }
    }
}

TEST_F(BlockFileTest, SequentialAccess) {
    ASSERT_EQ(write(0, "abcdefghij"), 10);
    int32_t pos = 4;
    char buf[8] = {};
    const velk::addr32_t b = velk::to_addr(buf);
    // The position advances by the bytes delivered, not by those asked for: 6 of 8 are left after
    // position 4, so it ends at 10.
    EXPECT_EQ(BDLES(set_, pos, b, 8), 6);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(std::string(buf, 6), "efghij");
    // At the end of the data the sequential read answers -240, where BLK_DLES at the same place
    // answers 0.
    EXPECT_EQ(BDLES(set_, pos, b, 8), -240);

    std::string tail = "XYZ";
    // The starting value 510 has no effect: the three bytes go to the end of the data at 10, and
    // the position comes back as 13.
    int32_t wpos = 510;
    EXPECT_EQ(BDSHR(set_, wpos, velk::to_addr(tail.data()), 3), 3);
    EXPECT_EQ(wpos, 13);
    EXPECT_EQ(all(), "abcdefghijXYZ");
}

TEST_F(BlockFileTest, SettingTheLength) {
    struct Case {
        int32_t length;
        int16_t blocks;
    };
    // The cases run on one set, so its length both grows and shrinks. One byte over two blocks
    // needs a third, 20000 is 4 * 4096 + 3616 and needs five, and length 0 still leaves one block.
    for (const Case c : {Case{8193, 3}, Case{4096, 1}, Case{0, 1}, Case{20000, 5}}) {
        int32_t len = c.length;
        ASSERT_EQ(BLK_DENDE(1, set_, len), 0);
        EXPECT_EQ(blocks(), c.blocks);
        EXPECT_EQ(length(), c.length);
    }
    int32_t len = 5;
    EXPECT_EQ(BLK_DENDE(2, set_, len), -219);
    EXPECT_EQ(BLK_DENDE(0, 2001, len), -231);
}

TEST_F(BlockFileTest, ShiftOpensAndClosesGaps) {
    const std::string data = pattern(5000);
    ASSERT_EQ(write(0, data), 5000);
    // A negative shift pulls the data from the position onwards towards the front: here the first
    // 100 bytes are dropped and byte 100 becomes byte 0.
    int32_t pos = 0, shift = -100;
    ASSERT_EQ(BLK_SCHIEB(set_, pos, shift), 0);
    EXPECT_EQ(length(), 4900);
    EXPECT_TRUE(all() == data.substr(100));

    pos = 1000;
    shift = 5000;  // more than one chunk of the buffer would be moved in pieces
    ASSERT_EQ(BLK_SCHIEB(set_, pos, shift), 0);
    EXPECT_EQ(length(), 9900);
    // Bytes from 1000 on now start at 6000. They match the pattern from 1100 because the first
    // shift already removed 100 bytes. The contents of the gap between them are not checked.
    const std::string after = all();
    EXPECT_EQ(after.substr(0, 1000), data.substr(100, 1000));
    EXPECT_TRUE(after.substr(6000) == data.substr(1100));
    // Only 900 of the 9900 bytes lie behind 9000, so taking out 1000 is refused.
    pos = 9000;
    shift = -1000;
    EXPECT_EQ(BLK_SCHIEB(set_, pos, shift), -240);
    EXPECT_EQ(block::heap_allocation_count(), 0);  // the shift buffer was freed

    // Shifts near the ends of the 32-bit range leave the set as it was.
    const std::string before = all();
    struct Case {
        int32_t pos, shift;
        int16_t result;
    };
    // Adding either large positive shift to the length of 9900 passes INT32_MAX. INT32_MIN has no
    // positive counterpart in 32 bits, and INT32_MIN + 1 asks to remove far more than the set
    // holds.
    for (const Case c : {Case{0, INT32_MAX, -226}, Case{9000, INT32_MAX - 100, -226}, Case{0, INT32_MIN, -240},
                         Case{100, INT32_MIN + 1, -240}}) {
        SCOPED_TRACE(c.shift);
        EXPECT_EQ(BLK_SCHIEB(set_, c.pos, c.shift), c.result);
        EXPECT_EQ(length(), 9900);
    }
    EXPECT_TRUE(all() == before);
}

TEST_F(BlockFileTest, BlockLevelCopiesStayInsideTheirBlock) {
    ASSERT_EQ(write(0, pattern(8192)), 8192);
    struct Case {
        const char* what;
        int16_t sb, so, tb, to, count, result;
    };
    const Case cases[] = {
        {"same block ends at 4100", 1, 0, 1, 4000, 100, -227},
        {"other block ends at 4100", 1, 0, 2, 4000, 100, -227},
        {"source ends at 4100", 1, 4000, 2, 0, 100, -227},
        {"overlap in one block", 1, 0, 1, 10, 100, 0},
        {"to the next block", 1, 0, 2, 0, 16, 0},
        {"block outside", 3, 0, 1, 0, 16, -230},
    };
    // The rows share one set and their order matters: the copy to block 2 picks up what the
    // overlapping copy before it left in block 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BLKKOP(set_, c.sb, c.so, c.tb, c.to, c.count), c.result);
    }
    std::string out;
    read(0, 110, out);
    // An overlapping copy must act like a move. Copying byte by byte from the front would repeat
    // the first ten bytes instead of keeping all 100.
    EXPECT_EQ(out.substr(10, 100), pattern(100));
    read(4096, 16, out);
    EXPECT_EQ(out, pattern(10) + pattern(6));  // bytes 10.. of block 1 held its first bytes

    char buf[8] = {};
    EXPECT_EQ(BLKLES(set_, 2, 4090, velk::to_addr(buf), 8), -227);
    EXPECT_EQ(BLKSHR(set_, 2, 4090, velk::to_addr(buf), 8), -227);
    // Writing to block 4 of a two-block set adds the blocks up to it. The call answers 4096, not
    // the 8 bytes written, and the last block then counts 10 + 8 = 18 bytes.
    EXPECT_EQ(BLKSHR(set_, 4, 10, velk::to_addr("abcdefgh"), 8), 4096);
    EXPECT_EQ(blocks(), 4);
    EXPECT_EQ(length(), 3 * 4096 + 18);
    EXPECT_EQ(BLKLES(set_, 4, 10, velk::to_addr(buf), 8), 4096);
    EXPECT_EQ(std::string(buf, 8), "abcdefgh");
    // No bytes need no buffer; bytes do.
    EXPECT_EQ(BLKSHR(set_, 4, 10, velk::addr32_t{0}, 0), 4096);
    EXPECT_EQ(BLKLES(set_, 4, 10, velk::addr32_t{0}, 0), 4096);
    EXPECT_EQ(BLKSHR(set_, 4, 10, velk::addr32_t{0}, 8), -219);
    EXPECT_EQ(BLKLES(set_, 4, 10, velk::addr32_t{0}, 8), -219);
    EXPECT_EQ(length(), 3 * 4096 + 18);
}

TEST_F(BlockFileTest, LoadAndSaveFileRegions) {
    const std::string data = pattern(9000, 4);
    write_file(path("IN.BIN"), data);
    // The test's own files are closed on every way out, a failed assertion included.
    struct Closer {
        int32_t h = 0;
        ~Closer() {
            if (h > 0) (void)plat::file_close(h);
        }
    } in_file, out_file;
    const int32_t in = plat::file_open(path("IN.BIN"), plat::OpenSpec{});
    ASSERT_GT(in, 0);
    in_file.h = in;
    const int16_t fin = static_cast<int16_t>(in);
    // A count of 0 takes everything to the end of the file: 9000 - 1000 = 8000 bytes placed at
    // 100, which makes the length 8100.
    ASSERT_EQ(BLK_DLADE(fin, 1000, set_, 100, 0), 0);
    EXPECT_EQ(length(), 8100);
    std::string out;
    read(100, 8000, out);
    EXPECT_TRUE(out == data.substr(1000));
    ASSERT_EQ(BLK_DLADE(fin, 0, set_, 0, 50), 0);  // at most 50 bytes
    read(0, 60, out);
    EXPECT_EQ(out.substr(0, 50), data.substr(0, 50));
    // Nothing left in the file: the set keeps its length and blocks.
    ASSERT_EQ(BLK_DLADE(fin, 9000, set_, 20000, 0), 0);
    EXPECT_EQ(length(), 8100);
    EXPECT_EQ(blocks(), 2);
    plat::file_close(in);
    // Clearing the handle keeps the Closer destructor from closing it a second time.
    in_file.h = 0;

    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.disposition = plat::Disposition::kCreateAlways;
    const int32_t outh = plat::file_open(path("OUT.BIN"), spec);
    ASSERT_GT(outh, 0);
    out_file.h = outh;
    const int16_t fout = static_cast<int16_t>(outh);
    // Count 0 saves up to the set's byte length, so 8000 bytes are written without page padding.
    // The second call puts the ten bytes from the same set position behind them, at file position
    // 8000.
    ASSERT_EQ(BLK_DSICH(set_, 100, fout, 0, 0), 0);
    ASSERT_EQ(BLK_DSICH(set_, 100, fout, 8000, 10), 0);
    plat::file_close(outh);
    out_file.h = 0;
    EXPECT_TRUE(read_file(path("OUT.BIN")) == data.substr(1000) + data.substr(1000, 10));
}

TEST_F(BlockFileTest, TransferMovesOrCopiesBlocks) {
    ASSERT_EQ(write(0, pattern(3 * 4096, 6)), 3 * 4096);
    const int16_t target = open(0, "");
    const int16_t last = open(0, "");
    ASSERT_GT(last, 0);
    velk::addr32_t page2 = 0;
    ASSERT_EQ(BLKADR(set_, 2, 0, page2), 4096);

    // Three refusals: source and target are the same set, the first block lies beyond the source's
    // three, and the target set is not open.
    EXPECT_EQ(BLK_TRANS(0, set_, 1, 1, set_, 0), -237);
    EXPECT_EQ(BLK_TRANS(0, set_, 4, 1, target, 0), -230);
    EXPECT_EQ(BLK_TRANS(0, set_, 1, 1, 99, 0), -231);

    // Move blocks 2 and 3: the entries go, the pages stay.
    EXPECT_EQ(BLK_TRANS(0, set_, 2, 0, target, 0), 2);
    EXPECT_EQ(blocks(), 1);
    EXPECT_EQ(length(), 4096);
    EXPECT_EQ(BLKINFO(101, target), 2);
    velk::addr32_t moved = 0;
    ASSERT_EQ(BLKADR(target, 1, 0, moved), 4096);
    EXPECT_EQ(moved, page2);
    EXPECT_EQ(BLKFLAG(target, 1, 6), 1);

    // Copy block 1 in front of the target's blocks (mode 1 + 4: new block).
    EXPECT_EQ(BLK_TRANS(5, set_, 1, 1, target, 1), 1);
    EXPECT_EQ(BLKINFO(101, target), 3);
    std::string out(4096, '\0');
    ASSERT_EQ(BLK_DLES(target, 0, velk::to_addr(out.data()), 4096), 4096);
    EXPECT_TRUE(out == pattern(3 * 4096, 6).substr(0, 4096));
    int32_t len = 0;
    ASSERT_EQ(BLK_DENDE(0, target, len), 0);
    EXPECT_EQ(len, 3 * 4096);
    BLK_CHECK(2, 1);
}

// Answers 1 when the second key belongs before the first. The addresses already point at the key
// byte, at offset 5 in the records below, not at the start of the record.
int32_t by_first_byte(const velk::addr32_t& first, const velk::addr32_t& second) {
    return *velk::from_addr<uint8_t>(second) < *velk::from_addr<uint8_t>(first) ? 1 : 0;
}

TEST_F(BlockFileTest, MergeSortsRecordsAcrossBlocks) {
    // Records of 1000 bytes: four to a block, the last 96 bytes unused.
    constexpr int kRecords = 10;
    const int keys[kRecords] = {9, 3, 7, 3, 1, 8, 2, 6, 5, 4};
    for (int r = 0; r < kRecords; ++r) {
        std::string rec(1000, static_cast<char>('a' + r));
        rec[5] = static_cast<char>(keys[r]);
        // Records do not straddle blocks: record 6 goes to block 2, slot 2, at 4096 + 2000 = 6096.
        ASSERT_EQ(write((r / 4) * 4096 + (r % 4) * 1000, rec), 1000);
    }
    ASSERT_EQ(BLKMERGE(0, set_, kRecords, 1000, 5, by_first_byte), 0);
    std::string order;
    for (int r = 0; r < kRecords; ++r) {
        std::string rec;
        read((r / 4) * 4096 + (r % 4) * 1000, 1000, rec);
        order += rec[0];
        // The first and last bytes must still agree, which shows that the record moved as a whole.
        EXPECT_EQ(rec[999], rec[0]);
    }
    EXPECT_EQ(order, "egbdjihcfa");  // keys 1,2,3(b),3(d),4,5,6,7,8,9; equal keys keep their order
}

// Every key the compare routine is handed lies in a block of an open set
// that carries flag bit 8 (being read); cleared when one is found outside.
bool g_keys_in_read_blocks = true;

// Looks for the page that holds the key in sets 1 to 64; a set whose block count is not positive
// is skipped. A key found in no page also counts as a failure. The flag is only ever cleared here,
// so one bad call in a whole merge is enough to show.
void check_key_is_being_read(velk::addr32_t key) {
    for (int16_t set = 1; set <= 64; ++set) {
        const int16_t count = BLKINFO(101, set);
        for (int16_t b = 1; b <= count; ++b) {
            velk::addr32_t page = 0;
            if (BLKADR(set, b, 0, page) < 0 || key < page || key - page >= 4096) continue;
            // Asking for bit 8 by its own number would set it, and this check could then never
            // fail.
            if ((BLKFLAG(set, b, 16) & 0x0100) == 0) g_keys_in_read_blocks = false;  // 16: the whole word
            return;
        }
    }
    g_keys_in_read_blocks = false;
}

int32_t strictly_less(const velk::addr32_t& first, const velk::addr32_t& second) {
    check_key_is_being_read(first);
    check_key_is_being_read(second);
    return *velk::from_addr<uint8_t>(second) < *velk::from_addr<uint8_t>(first) ? 1 : 0;
}

// Answers "yes" for equal keys as well.
int32_t less_or_equal(const velk::addr32_t& first, const velk::addr32_t& second) {
    check_key_is_being_read(first);
    check_key_is_being_read(second);
    return *velk::from_addr<uint8_t>(second) <= *velk::from_addr<uint8_t>(first) ? 1 : 0;
}

TEST_F(BlockFileTest, MergeKeepsEveryRecordWhateverTheRoutineAnswersForEqualKeys) {
    // 300 records of 100 bytes: 40 to a block, 8 blocks, 96 bytes unused in
    // each; keys 0 to 19 repeat, bytes 1-2 number the record.
    constexpr int kRecords = 300, kLength = 100, kPerBlock = 40;
    for (const BlkMergeCompare compare : {strictly_less, less_or_equal}) {
        // Each routine gets a fresh set; set_ is replaced so that the helpers work on the new one.
        ASSERT_EQ(BLKDZU(int16_t{2}, set_), 0);
        set_ = open(0, "");
        ASSERT_GT(set_, 0);
        // The 'z' filling makes any write into the unused end of a block visible after the merge.
        for (int b = 0; b < 8; ++b) ASSERT_EQ(write(b * 4096, std::string(4096, 'z')), 4096);
        uint32_t seed = 12345;
        for (int r = 0; r < kRecords; ++r) {
            // The fixed seed gives the same keys on every run. The key comes from the upper bits
            // because the low bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            std::string rec(kLength, 'r');
            rec[0] = static_cast<char>((seed >> 16) % 20);
            // The record number needs two bytes: 299 is stored as 0x2B and 1.
            rec[1] = static_cast<char>(r & 0xff);
            rec[2] = static_cast<char>(r >> 8);
            ASSERT_EQ(write((r / kPerBlock) * 4096 + (r % kPerBlock) * kLength, rec), kLength);
        }
        // Set again for each routine, so that a failure with the first does not carry over to the
        // second.
        g_keys_in_read_blocks = true;
        ASSERT_EQ(BLKMERGE(0, set_, kRecords, kLength, 0, compare), 0);
        EXPECT_TRUE(g_keys_in_read_blocks);
        std::vector<int> seen(kRecords, 0);
        int previous = -1;
        for (int r = 0; r < kRecords; ++r) {
            std::string rec;
            read((r / kPerBlock) * 4096 + (r % kPerBlock) * kLength, kLength, rec);
            const int key = static_cast<uint8_t>(rec[0]);
            // Only the key order is checked, not the order among equal keys, since less_or_equal
            // answers yes for those too.
            EXPECT_LE(previous, key) << r;
            previous = key;
            // The casts to uint8_t come first because char may be signed, and a stored byte such
            // as 200 would otherwise turn negative.
            const int id = static_cast<uint8_t>(rec[1]) | static_cast<uint8_t>(rec[2]) << 8;
            // Stops the test before a damaged record number could index past the end of seen.
            ASSERT_LT(id, kRecords);
            ++seen[static_cast<size_t>(id)];
            EXPECT_EQ(rec.substr(3), std::string(kLength - 3, 'r'));
        }
        // A count of 0 means a lost record, and 2 or more a duplicated one.
        for (int id = 0; id < kRecords; ++id) EXPECT_EQ(seen[static_cast<size_t>(id)], 1) << id;
        for (int b = 0; b < 8; ++b) {
            std::string tail;
            read(b * 4096 + kPerBlock * kLength, 4096 - kPerBlock * kLength, tail);
            EXPECT_EQ(tail, std::string(4096 - kPerBlock * kLength, 'z')) << "block " << b + 1;
            EXPECT_EQ(BLKFLAG(set_, static_cast<int16_t>(b + 1), 16) & 0x0100, 0) << "no block is left marked as read";
        }
    }
}

}  // namespace
