// Block memory: the area and its pages, making and deleting blocks in a
// table shared by several sets, range checks, flags and information, sets
// backed by files (write-back, reopen, unreadable files), start and end with
// the marker file, and the table protocol.
#include <cstring>
#include <fstream>
#include <vector>

#include "block/blockfile.h"
#include "fixture.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

using block_test::BlockTest;
using block_test::box_texts;
using block_test::pattern;
using block_test::protocol_has;

// Permissions ("rw-p", "---p") of the mapping that holds `address`, from the
// process's own map.
std::string page_permissions(velk::addr32_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long lo = 0, hi = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &lo, &hi, perms) == 3 && address >= lo && address < hi)
            return perms;
    }
    return "";
}

class BlocksTest : public BlockTest {
  protected:
    int16_t new_set() { return open(0, ""); }
    static int16_t add(int16_t set, int16_t block, int16_t attributes = 0) { return BLKNEU(set, block, attributes); }
    static velk::addr32_t addr(int16_t set, int16_t block) {
        velk::addr32_t a = 0;
        const int16_t offset = 0;
        EXPECT_EQ(BLKADR(set, block, offset, a), 4096);
        return a;
    }
    static int16_t flag(int16_t set, int16_t block, int16_t bit) { return BLKFLAG(set, block, bit); }
    static void put(int16_t set, int32_t pos, const std::string& bytes) {
        const velk::addr32_t buf = velk::to_addr(bytes.data());
        const int16_t n = static_cast<int16_t>(bytes.size());
        ASSERT_EQ(BLK_DSHR(set, pos, buf, n), n);
    }
    static std::string get(int16_t set, int32_t pos, int16_t n) {
        std::string out(static_cast<size_t>(n), '\0');
        const velk::addr32_t buf = velk::to_addr(out.data());
        const int16_t got = BLK_DLES(set, pos, buf, n);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    }
    // Writes `bytes` (at most 32767 a piece) into a set from position 0.
    static void fill(int16_t set, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 30000) put(set, static_cast<int32_t>(at), bytes.substr(at, 30000));
    }
    static std::string contents(int16_t set) {
        int32_t length = 0;
        const int16_t mode = 0;
        EXPECT_EQ(BLK_DENDE(mode, set, length), 0);
        std::string out;
        for (int32_t at = 0; at < length; at += 30000)
            out += get(set, at, static_cast<int16_t>(std::min<int32_t>(30000, length - at)));
        return out;
    }
    static int16_t close(int16_t mode, int16_t set) { return BLKDZU(mode, set); }
    static int16_t info(int16_t key, int16_t set) { return BLKINFO(key, set); }
};

TEST_F(BlocksTest, AreaSitsAtItsAddressAndPagesAreReadWriteOnly) {
    EXPECT_EQ(block::block_area_start(), 0x50000000u);
    const int16_t set = new_set();
    ASSERT_EQ(add(set, 1), 1);
    ASSERT_EQ(add(set, 2), 2);
    const velk::addr32_t a1 = addr(set, 1), a2 = addr(set, 2);
    // Every second page slot: consecutive blocks leave a page between them.
    EXPECT_EQ(a2 - a1, 8192u);
    EXPECT_EQ(page_permissions(a1), "rw-p");
    std::memset(velk::from_addr(a1), 0x5A, 4096);
    ASSERT_EQ(BLKLOE(set, 1), 0);
    // Decommitted: no access at all (the emulator does not list such pages).
    const std::string gone = page_permissions(a1);
    EXPECT_TRUE(gone.empty() || gone == "---p") << gone;
    // The next block on that slot starts cleared.
    ASSERT_EQ(add(set, 1), 1);
    const velk::addr32_t again = addr(set, 1);
    EXPECT_EQ(velk::from_addr<uint8_t>(again)[0], 0);
}

TEST_F(BlocksTest, AreaTakenElsewhereIsUsedWhereItLies) {
    block::blocks_reset();
    int32_t err = 0;
    void* squatter = plat::mem_reserve(0x50000000u, 4096, err);
    ASSERT_EQ(velk::to_addr(squatter), 0x50000000u);
    plat::clear_recorded_boxes();
    EXPECT_EQ(_BLKINI(0), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BLKINI: Blocksystem Base-address relocated"});
    EXPECT_NE(block::block_area_start(), 0x50000000u);
    const int16_t set = new_set();
    put(set, 0, "elsewhere");
    EXPECT_EQ(get(set, 0, 9), "elsewhere");
    EXPECT_GE(addr(set, 1), block::block_area_start());
    block::blocks_reset();
    plat::mem_release(squatter, 4096);
}

TEST_F(BlocksTest, NewBlockBeyondTheCountIsAppended) {
    const int16_t set = new_set();
    for (int16_t b = 1; b <= 3; ++b) ASSERT_EQ(add(set, b), b);
    EXPECT_EQ(add(set, 999), 4);
    EXPECT_EQ(info(101, set), 4);
    EXPECT_EQ(add(set, 0), -230);
    EXPECT_EQ(add(2001, 1), -231);
}

TEST_F(BlocksTest, FullTableRefusesMoreBlocksAndSets) {
    const int16_t set = new_set();
    // One header and 31999 blocks: every page slot but one, the odd slots
    // after the even ones.
    for (int i = 1; i < 32000; ++i) ASSERT_EQ(add(set, 32767), i);
    EXPECT_EQ(info(0, 0), 32000);
    plat::clear_recorded_boxes();
    EXPECT_EQ(add(set, 1), -226);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BLKNEU: Alle Blöcke voll"});
    EXPECT_EQ(new_set(), -226);
    EXPECT_EQ(info(101, set), 31999);
    ASSERT_EQ(BLKLOE(set, 5), 0);
    EXPECT_EQ(add(set, 32767), 31999);  // the freed slot is found again
    EXPECT_EQ(close(2, set), 0);
    EXPECT_EQ(info(0, 0), 0);
}

TEST_F(BlocksTest, InsertingMovesTheSetsBehindWithoutChangingTheirPages) {
    const int16_t a = new_set(), b = new_set();
    ASSERT_EQ(add(a, 1), 1);
    ASSERT_EQ(add(a, 2), 2);
    ASSERT_EQ(add(b, 1), 1);
    ASSERT_EQ(add(b, 2), 2);
    const velk::addr32_t a2 = addr(a, 2), b1 = addr(b, 1), b2 = addr(b, 2);
    for (int16_t s : {a, b})
        for (int16_t k = 1; k <= 2; ++k) EXPECT_EQ(flag(s, k, 12), 0);

    ASSERT_EQ(add(a, 2), 2);  // insert in front of a's block 2
    EXPECT_EQ(addr(a, 3), a2);
    EXPECT_EQ(addr(b, 1), b1);
    EXPECT_EQ(addr(b, 2), b2);
    EXPECT_EQ(flag(a, 1, 12), 0);
    EXPECT_EQ(flag(a, 3, 12), 1);
    EXPECT_EQ(flag(b, 1, 12), 1);
    EXPECT_EQ(flag(b, 2, 12), 1);
    // New blocks carry the changed, written and "#" bits and the caller's attributes.
    ASSERT_EQ(add(b, 3, 0x0F0F), 3);
    EXPECT_EQ(flag(b, 3, 16), 0x0FE0);
    EXPECT_EQ(info(2, 0), 2 + 3 + 3);

    // The table protocol shows b's header moved one place up (position 5).
    block_test::protocol_lines().clear();
    BTPROT(31);
    // Flag words in groups of four.
    EXPECT_TRUE(protocol_has("    5   0 1111 1111 1111 1111  Datei   2"));
    EXPECT_TRUE(protocol_has("    8   3 0000 1111 1110 0000 "));
    BLK_CHECK(2, 7);  // a consistent table passes
}

TEST_F(BlocksTest, RangeChecksGiveErrorsInsteadOfTouchingMemory) {
    const int16_t set = new_set();
    ASSERT_EQ(add(set, 1), 1);
    struct Case {
        const char* what;
        int16_t set, block, offset, result;
    };
    const Case cases[] = {
        {"ok", set, 1, 4095, 4096},
        {"offset 4096", set, 1, 4096, -227},
        {"negative offset", set, 1, -1, -227},
        {"block 0", set, 0, 0, -230},
        {"block 2", set, 2, 0, -230},
        {"set not open", 9, 1, 0, -234},
        {"set 2001", 2001, 1, 0, -231},
        {"set 0", 0, 1, 0, -234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velk::addr32_t a = 0;
        EXPECT_EQ(BLKADR(c.set, c.block, c.offset, a), c.result);
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BLKADR: Aufruf mit negativer Dateinummer"});

    EXPECT_EQ(BLKLOE(0, 1), -231);
    EXPECT_EQ(BLKLOE(set, 2), -226);
    EXPECT_EQ(BLKLOE(set, 0), -226);
    EXPECT_EQ(BLKLOE(7, 1), -234);
    EXPECT_EQ(info(101, set), 1);
}

TEST_F(BlocksTest, FlagsAndInformation) {
    const int16_t set = new_set();
    ASSERT_EQ(add(set, 1), 1);
    // Block flags: bits 6 to 11 change, others are only read.
    EXPECT_EQ(flag(set, 1, -6), 0);
    EXPECT_EQ(flag(set, 1, -7), 0);
    EXPECT_EQ(flag(set, 1, 6), 1);
    EXPECT_EQ(flag(set, 1, -5), 1);  // bit 5 only read
    EXPECT_EQ(flag(set, 1, 16), 0x0060);
    EXPECT_EQ(flag(set, 1, -6), 0);
    EXPECT_EQ(flag(set, 0, -7), 0);
    EXPECT_EQ(flag(set, 1, 7), 1);  // bit 7 also sets bit 6 and the set's bit 7
    EXPECT_EQ(flag(set, 1, 16), 0x00E0);
    EXPECT_EQ(flag(set, 0, 7), 1);
    // Mode word: only bits 7 and 14 change.
    EXPECT_EQ(flag(set, 0, 14), 1);
    EXPECT_EQ(flag(set, 0, 3), 0);
    EXPECT_EQ(flag(set, 0, 16), 0x4080);
    EXPECT_EQ(flag(set, 2, 6), -229);
    EXPECT_EQ(flag(set, -1, 6), -229);
    EXPECT_EQ(flag(12, 1, 6), -234);
    EXPECT_EQ(flag(0, 1, 6), -231);

    for (int i = 0; i < 6; ++i) new_set();  // sets 1 to 7
    struct Case {
        int16_t key, set, result;
    };
    const Case cases[] = {{0, 0, 8},      {1, 0, 32000},      {2, 0, 8},     {3, 0, 2000},     {4, 0, 7},
                          {10, 0, 4096},  {100, set, 0x4080}, {101, set, 1}, {102, set, -219}, {103, 7, 7},
                          {103, 8, -219}, {100, 0, -219},     {5, 0, -219}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(info(c.key, c.set), c.result);
    }
}

TEST_F(BlocksTest, LengthOfTheLastBlockAndShiftInsideABlock) {
    const int16_t set = new_set();
    put(set, 0, pattern(5000));
    EXPECT_EQ(BLKLAE(set, 0, -1), 2);
    EXPECT_EQ(BLKLAE(set, 1, -1), 4096);
    EXPECT_EQ(BLKLAE(set, 2, -1), 904);
    EXPECT_EQ(BLKLAE(set, 2, 100), 100);
    EXPECT_EQ(BLKLAE(set, 3, 100), 4096);  // any block but the last, the length kept
    int32_t length = 0;
    EXPECT_EQ(BLK_DENDE(0, set, length), 0);
    EXPECT_EQ(length, 4196);

    const std::string before = get(set, 0, 4096);
    ASSERT_EQ(BLKSHI(set, 1, 10, 6), 0);
    const std::string after = get(set, 0, 4096);
    EXPECT_EQ(after.substr(0, 16), before.substr(0, 16));  // the gap keeps its old bytes
    EXPECT_EQ(after.substr(16, 4080), before.substr(10, 4080));
    EXPECT_EQ(BLKSHI(set, 1, 4096, 1), -227);
    EXPECT_EQ(BLKSHI(set, 3, 0, 1), -230);
    EXPECT_TRUE(protocol_has("*** BLKSHI falsche Block-Nr"));
}

TEST_F(BlocksTest, MemoryMoves) {
    char buf[16] = "abcdefghij";
    const velk::addr32_t a = velk::to_addr(buf);
    const velk::addr32_t b = velk::to_addr(buf + 2);
    EXPECT_EQ(FBMEMS(a, 4, 2), 0);  // overlapping move up
    EXPECT_EQ(std::string(buf, 10), "ababcdghij");
    EXPECT_EQ(FBMEMC(b, a, 3), 0);
    EXPECT_EQ(std::string(buf, 10), "abcbcdghij");
    EXPECT_EQ(FBMEML(a, 2), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(FBMEML(a, -1), 0);  // a negative count does nothing
}

TEST_F(BlocksTest, FileBackedSetRoundTrip) {
    const std::string file = path("DATA.BIN");
    const std::string data = pattern(10000, 3);
    write_file(file, data);
    const int16_t set = open(3, file);
    ASSERT_GT(set, 0);
    EXPECT_EQ(info(101, set), 3);
    EXPECT_TRUE(contents(set) == data);
    EXPECT_EQ(open(2, file), set);  // the same name gives the same set, not a second read

    put(set, 5000, "CHANGED");
    ASSERT_EQ(close(3, set), 0);
    EXPECT_EQ(info(4, 0), 0);
    std::string expect = data;
    expect.replace(5000, 7, "CHANGED");
    expect.resize(3 * 4096, '\0');  // whole pages without mode bit 6
    EXPECT_TRUE(read_file(file) == expect);

    const int16_t again = open(2, file);
    ASSERT_GT(again, 0);
    EXPECT_TRUE(contents(again) == expect);
    ASSERT_EQ(close(2, again), 0);
    EXPECT_TRUE(read_file(file) == expect);  // closing without write-back keeps the file
}

TEST_F(BlocksTest, ExactLengthWithModeBit6) {
    struct Case {
        int16_t mode;
        size_t size;
    };
    for (const Case c : {Case{0x43, 5000}, Case{0x03, 8192}}) {
        const std::string file = path("LEN" + std::to_string(c.mode) + ".BIN");
        const int16_t set = open(c.mode, file);
        ASSERT_GT(set, 0);
        put(set, 0, pattern(5000));
        ASSERT_EQ(close(3, set), 0);
        EXPECT_EQ(read_file(file).size(), c.size);
        EXPECT_TRUE(read_file(file).substr(0, 5000) == pattern(5000));
    }
}

TEST_F(BlocksTest, WriteBackOnlyWhenChanged) {
    const std::string file = path("KEEP.BIN");
    write_file(file, pattern(4096));
    const int16_t set = open(3, file);
    ASSERT_GT(set, 0);
    // Blocks read from the file count as new, so the first mode 1 writes them.
    ASSERT_EQ(close(1, set), 0);
    EXPECT_EQ(flag(set, 1, 16) & 0x40, 0);
    write_file(file, "outside");
    ASSERT_EQ(close(1, set), 0);  // nothing changed: nothing written
    EXPECT_EQ(read_file(file), "outside");
    ASSERT_EQ(close(3, set), 0);  // mode 3 always writes
    EXPECT_TRUE(read_file(file) == pattern(4096));
}

TEST_F(BlocksTest, DeletingAMiddleBlockRewritesTheBlocksBehind) {
    const std::string file = path("MID.BIN");
    const std::string data = pattern(3 * 4096, 5);
    write_file(file, data);
    // Open mode 1 writes in place without reading the file first.
    const int16_t set = open(1, file);
    ASSERT_GT(set, 0);
    fill(set, data);
    ASSERT_EQ(close(1, set), 0);
    ASSERT_EQ(BLKLOE(set, 2), 0);
    ASSERT_EQ(close(3, set), 0);
    EXPECT_TRUE(read_file(file) == data.substr(0, 4096) + data.substr(8192, 4096));
}

// A set goes to its file and back in a few calls, not one a block: the
// failure switch set on the twelfth call never fires for 41 blocks.
TEST_F(BlocksTest, LargeSetsGoToAndFromTheirFileInFewCalls) {
    const std::string data = pattern(40 * 4096 + 1000, 7);
    for (const int16_t mode : {int16_t{0x43}, int16_t{0x03}}) {
        const std::string file = path("BIG" + std::to_string(mode) + ".BIN");
        const int16_t set = open(mode, file);
        ASSERT_GT(set, 0);
        fill(set, data);
        plat::io_fail_arm(12, plat::IoFault::kShortWrite);
        EXPECT_EQ(close(3, set), 0);
        EXPECT_FALSE(plat::io_fail_fired()) << mode;
        plat::io_fail_disarm();
        std::string expect = data;
        if (mode == 0x03) expect.resize(41 * 4096, '\0');  // whole pages without mode bit 6
        EXPECT_TRUE(read_file(file) == expect) << mode;

        plat::io_fail_arm(12, plat::IoFault::kRead);
        const int16_t again = open(2, file);
        EXPECT_FALSE(plat::io_fail_fired()) << mode;
        plat::io_fail_disarm();
        ASSERT_GT(again, 0);
        EXPECT_EQ(info(101, again), 41);
        EXPECT_TRUE(contents(again) == expect) << mode;
        ASSERT_EQ(close(2, again), 0);
    }
}

// Written in place (half pages, mode bit 5): runs of changed blocks land at
// their own places, the blocks between them are not written.
TEST_F(BlocksTest, ChangedRunsAreWrittenInPlace) {
    const std::string file = path("HALF.BIN");
    const int16_t set = open(0x21, file);
    ASSERT_GT(set, 0);
    for (int16_t b = 1; b <= 10; ++b) put(set, (b - 1) * 4096, pattern(2048, static_cast<unsigned>(b)));
    ASSERT_EQ(close(1, set), 0);
    std::string expect;
    for (unsigned b = 1; b <= 10; ++b) expect += pattern(2048, b);
    ASSERT_TRUE(read_file(file) == expect);

    // Blocks 2, 3 and 7 change; what stands in the file for block 5 stays.
    for (const int16_t b : {int16_t{2}, int16_t{3}, int16_t{7}}) {
        put(set, (b - 1) * 4096, pattern(2048, 100u + static_cast<unsigned>(b)));
        expect.replace(static_cast<size_t>(b - 1) * 2048, 2048, pattern(2048, 100u + static_cast<unsigned>(b)));
    }
    std::string outside = expect;
    outside.replace(4 * 2048, 7, "OUTSIDE");
    write_file(file, outside);
    ASSERT_EQ(close(1, set), 0);
    EXPECT_TRUE(read_file(file) == outside);
    ASSERT_EQ(close(2, set), 0);
}

// A closed set's pages lose their access together; the pages of another
// set between them keep theirs and their data.
TEST_F(BlocksTest, ClosingASetLeavesTheSetsBetweenItsPagesAlone) {
    const int16_t a = new_set(), b = new_set();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (int16_t n = 1; n <= 6; ++n) {
        ASSERT_EQ(add(a, n), n);
        ASSERT_EQ(add(b, n), n);
    }
    std::vector<velk::addr32_t> pages_a, pages_b;
    for (int16_t n = 1; n <= 6; ++n) {
        pages_a.push_back(addr(a, n));
        pages_b.push_back(addr(b, n));
        std::memset(velk::from_addr(pages_b.back()), 0x30 + n, 4096);
    }
    ASSERT_EQ(close(2, a), 0);
    for (const velk::addr32_t p : pages_a) {
        const std::string gone = page_permissions(p);
        EXPECT_TRUE(gone.empty() || gone == "---p") << gone;
    }
    for (int16_t n = 1; n <= 6; ++n) {
        const velk::addr32_t p = pages_b[static_cast<size_t>(n - 1)];
        EXPECT_EQ(page_permissions(p), "rw-p");
        EXPECT_EQ(velk::from_addr<uint8_t>(p)[4095], 0x30 + n);
    }
    EXPECT_EQ(info(0, 0), 7);  // b and its six blocks
    ASSERT_EQ(close(2, b), 0);
}

TEST_F(BlocksTest, UnreadableFileStillOpensButIsNeverOverwritten) {
    EXPECT_EQ(open(2, path("MISSING.BIN")), -2);
    EXPECT_EQ(info(4, 0), 0);

    const int16_t fresh = open(3, path("NEW.BIN"));
    ASSERT_GT(fresh, 0);
    EXPECT_EQ(info(101, fresh), 0);
    put(fresh, 0, "new file");
    ASSERT_EQ(close(3, fresh), 0);
    EXPECT_EQ(read_file(path("NEW.BIN")).substr(0, 8), "new file");

    // A folder by that name: opened, read fails.
    std::filesystem::create_directory(path("FOLDER.BIN"));
    const int16_t set = open(3, path("FOLDER.BIN"));
    ASSERT_GT(set, 0);
    EXPECT_EQ(info(101, set), 0);
    put(set, 0, "data");
    EXPECT_LT(close(3, set), 0);
    EXPECT_EQ(info(103, set), set);  // still open: its data is not lost
    EXPECT_TRUE(std::filesystem::is_directory(path("FOLDER.BIN")));
    EXPECT_EQ(close(2, set), 0);
}

TEST_F(BlocksTest, FailedWriteBackKeepsTheSetAndTheFile) {
    const std::string file = path("FAIL.BIN");
    write_file(file, pattern(100));
    const int16_t set = open(3, file);
    ASSERT_GT(set, 0);
    put(set, 0, "XYZ");
    plat::io_fail_arm(1, plat::IoFault::kFail);
    EXPECT_LT(close(3, set), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(get(set, 0, 3), "XYZ");
    EXPECT_TRUE(read_file(file) == pattern(100));
    EXPECT_EQ(close(2, set), 0);
}

std::vector<std::string>& index_calls() {
    static std::vector<std::string> calls;
    return calls;
}

int16_t refusing_index(const char* name, int32_t len) {
    index_calls().emplace_back(name, static_cast<size_t>(len));
    return -1;
}

TEST_F(BlocksTest, WriteBackOfAProjectFileTellsTheFileIndex) {
    index_calls().clear();
    block::set_index_updater(refusing_index);
    const int16_t plain = open(3, "PLAIN.BIN");
    const int16_t folder = open(3, path("SUB.BIN"));
    put(plain, 0, "p");
    put(folder, 0, "f");
    EXPECT_EQ(close(3, folder), 0);  // a name with a folder is not the index's
    EXPECT_TRUE(index_calls().empty());
    EXPECT_EQ(close(3, plain), 0);
    block::set_index_updater(nullptr);
    EXPECT_EQ(index_calls(), std::vector<std::string>{"PLAIN.BIN"});
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BLKDZU: Fehler beim Aktualisieren des DIS"});
    EXPECT_EQ(read_file(path("PLAIN.BIN")).substr(0, 1), "p");
}

TEST_F(BlocksTest, CloseModes) {
    const int16_t set = open(0, "NAMED");
    ASSERT_GT(set, 0);
    put(set, 0, pattern(5000));
    EXPECT_EQ(close(7, set), -219);
    EXPECT_EQ(close(10, set), 0);  // emptied, still open
    EXPECT_EQ(info(101, set), 0);
    EXPECT_EQ(info(103, set), set);
    char name[12];
    EXPECT_EQ(BLK_FILE_NAME(set, name, 12), 5);
    EXPECT_EQ(std::string(name, 12), "NAMED       ");
    EXPECT_EQ(close(2, set), 0);
    EXPECT_EQ(close(2, set), -234);
    EXPECT_EQ(close(2, 0), -234);
    EXPECT_EQ(box_texts(),
              (std::vector<std::string>{"BLKDZU: Blockdatei nicht offen", "BLKDZU: Blockdatei-Handle <= 0"}));
    // The freed number is taken again; the highest number falls back.
    EXPECT_EQ(new_set(), set);
}

TEST_F(BlocksTest, KeepFlagCarriesSetsAcrossAProgramChange) {
    EXPECT_EQ(_BLKINI(3), 0);
    const int16_t set = new_set();
    put(set, 0, "kept");
    EXPECT_EQ(_BLKINI(2), 0);
    _BLKEND(3);  // keep flag set: marker written, sets stay
    const std::string marker = read_file(path("BLOCK.$$$"));
    EXPECT_EQ(marker, std::string("BZ\xEE\x02\0\0\0\0", 8));
    EXPECT_TRUE(protocol_has("BLKEND:Zustand gesichert"));
    EXPECT_EQ(get(set, 0, 4), "kept");

    // The next program without the keep flag closes what was left open.
    EXPECT_EQ(_BLKINI(3), 0);
    EXPECT_TRUE(protocol_has("BLKINI:Zustand wieder hergestellt"));
    EXPECT_EQ(info(4, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("BLOCK.$$$")));
    EXPECT_TRUE(protocol_has("---------BLOCK-System-Tabellen--------"));
}

TEST_F(BlocksTest, StartAndEndModes) {
    block::blocks_reset();
    EXPECT_EQ(_BLKINI(3), -2);
    EXPECT_EQ(_BLKINI(4), -1);
    write_file(path("BLOCK.$$$"), "stale");
    EXPECT_EQ(_BLKINI(0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("BLOCK.$$$")));
    const int16_t set = new_set();
    plat::clear_recorded_boxes();
    _BLKEND(5);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BLKEND: FALSCHER KEY!"});
    EXPECT_EQ(info(103, set), set);
    _BLKEND(3);  // no keep flag: sets closed
    EXPECT_EQ(info(4, 0), 0);
    _BLKEND(0);
    EXPECT_EQ(block::block_area_start(), 0u);
    EXPECT_EQ(_BLKINI(3), -2);
}

}  // namespace
