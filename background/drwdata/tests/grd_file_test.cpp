// The graphic data file's layout: header, directory blocks and their chain,
// rewrites, cell keys, header checks, damaged chains, and a reopened file's
// stored sections surviving a run that never closed.
#include "drwdata_fixture.h"
#include "alloc_walk.h"
#include "iofail_walk.h"

namespace drw_test {
namespace {

using namespace drwdata;

// Writes small graphic data files through the file routines, then checks the raw bytes on disk and
// what a reopened handle reads back. The offsets follow one layout: a 96-byte header, then
// directory blocks of 20040 bytes linked in both directions, whose 20-byte entries point at
// element records elsewhere in the file. Opening mode 1 creates a file and mode 2 takes an
// existing one, so a test usually builds, closes, inspects or damages the bytes, and opens again.
// Tests of a run that never closes copy the bytes aside while the first handle is still open.
class GrdFileTest : public DrwTest {};

TEST_F(GrdFileTest, NewFileClosedEmptyIsTheHeaderAlone) {
    const int16_t h = open(1, "NEW.GRF");
    ASSERT_GT(h, 0);
    EXPECT_EQ(close(h), 0);
    const Bytes b = file_bytes("NEW.GRF");
    // No directory block is written for a file without elements; the next free position 96 is
    // where the first block will go.
    ASSERT_EQ(b.size(), 96u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 2), "GD");
    EXPECT_EQ(i16(b, 2), 7500);
    EXPECT_EQ(f64(b, 8), 1.0);
    EXPECT_EQ(i32(b, 16), 0) << "element count";
    EXPECT_EQ(i32(b, 24), 96) << "next free position";
    // The empty extent is stored inside out, lower corner at 1.0E11 and upper corner at -1.0E11,
    // so the minimum and maximum with a first element's box give that box itself.
    EXPECT_EQ(f64(b, 56), 1.0E11);
    EXPECT_EQ(f64(b, 64), 1.0E11);
    EXPECT_EQ(f64(b, 72), -1.0E11);
    EXPECT_EQ(f64(b, 80), -1.0E11);
    EXPECT_EQ(i32(b, 88), 0);
    EXPECT_EQ(i32(b, 92), 0);
}

// One block holds 1000 entries, so 1001 elements are the smallest number that needs a second block
// and both links.
TEST_F(GrdFileTest, ElementThousandAndOneStartsASecondBlockLinkedBothWays) {
    const int16_t h = open(1, "TWO.GRF");
    for (int i = 1; i <= 1001; ++i) ASSERT_EQ(add_line(h, i, 0, i + 1, 1), i);
    ASSERT_EQ(close(h), 0);
    const Bytes b = file_bytes("TWO.GRF");
    EXPECT_EQ(i32(b, 16), 1001);
    // Block 1 at 96: previous 0, first 1, next = block 2.
    EXPECT_EQ(i32(b, 96), 0);
    EXPECT_EQ(i32(b, 100), 1);
    // The link to the next block lies behind the entries: 20 bytes of block head and 1000 entries
    // of 20 bytes make 20020.
    const int32_t second = i32(b, 96 + 20020);
    ASSERT_GT(second, 96 + 20040);
    EXPECT_EQ(i32(b, second), 96) << "the second block links back";
    EXPECT_EQ(i32(b, second + 4), 1001);
    // A next link of 0 ends the chain, as a previous link of 0 marks its first block.
    EXPECT_EQ(i32(b, second + 20020), 0);
    // Element 1000 is the first block's last entry, 1001 the second's first.
    EXPECT_EQ(i16(b, 96 + 20 * 1000 + 18), 60);
    // The first entry of a block starts 20 bytes into it, and its first four bytes are the
    // position of the element's record in the file.
    const int32_t data = i32(b, second + 20);
    EXPECT_EQ(i16(b, second + 20 + 12), 20) << "type";
    EXPECT_EQ(f64(b, data + 10), 1001.0);
    EXPECT_EQ(i32(b, 24), data + 60) << "next free position behind the last element";

    const int16_t again = open(2, "TWO.GRF");
    // The mode is passed by reference and the routine may change it, so it is set anew before each
    // direct read.
    int16_t mode = kGrdDirect;
    const Read r = read(again, mode, 1001);
    EXPECT_EQ(r.status, 60);
    EXPECT_EQ(f64(r.data, 10), 1001.0);
    mode = kGrdDirect;
    EXPECT_EQ(read(again, mode, 1).number, 1) << "back to the first block";
    close(again);
}

// Rewriting goes by the element's number: 0 appends, the number of an existing element replaces
// it. The directory entry keeps its place, and what may change is the position and length stored
// in it.
TEST_F(GrdFileTest, ShorterRewriteStaysLongerMovesToTheEnd) {
    const int16_t h = open(1, "RE.GRF");
    add_line(h, 0, 0, 1, 1, 0, 20);  // 80 bytes
    add_line(h, 5, 5, 6, 6);
    ASSERT_EQ(close(h), 0);
    const Bytes before = file_bytes("RE.GRF");
    const int32_t first_pos = i32(before, 96 + 20);
    // The next free position before the rewrites is where a record that no longer fits must land.
    const int32_t end = i32(before, 24);

    const int16_t w = open(2, "RE.GRF");
    const Box box{0, 0, 1, 1};
    int32_t n = 1;
    const Bytes shorter = line(7, 7, 8, 8);  // 60 bytes
    ASSERT_EQ(GRF_GRA(k0, w, n, shorter.data(), k0, box.data()), 0);
    EXPECT_EQ(n, 1);
    // The number is an in/out argument, so it is set again before the second rewrite of the same
    // element.
    n = 1;
    const Bytes longer = line(9, 9, 10, 10, 40);  // 100 bytes
    ASSERT_EQ(GRF_GRA(k0, w, n, longer.data(), k0, box.data()), 0);
    ASSERT_EQ(close(w), 0);

    const Bytes after = file_bytes("RE.GRF");
    EXPECT_EQ(i32(after, 96 + 20), end) << "the longer element moved to the end";
    EXPECT_EQ(i16(after, 96 + 20 + 18), 100);
    EXPECT_EQ(f64(after, end + 10), 9.0);
    EXPECT_EQ(f64(after, first_pos + 10), 7.0) << "the shorter rewrite stayed, its bytes left behind";
    // The field at 20 adds up absolute differences: 80 to 60 bytes gives 20, 60 to 100 gives 40,
    // together 60. A signed sum would give 20.
    EXPECT_EQ(i32(after, 20), 20 + 40) << "sum of the length changes";
    // The free position moves by the 100 bytes of the longer record alone; the shorter rewrite
    // took no new room.
    EXPECT_EQ(i32(after, 24), end + 100);
}

TEST_F(GrdFileTest, HeaderChecksInOrder) {
    // Apart from magic and version the header is all zeros, so its element count is 0 and no
    // directory is needed for it to open.
    Bytes good(96, 0);
    good[0] = 'G';
    good[1] = 'D';
    velk::put_le16(&good[2], 7500);
    struct Case {
        const char* what;
        Bytes bytes;
        int16_t status;
    };
    // Each variant differs from the sound header in one field, so a status can be traced to one
    // check. 0xFFFFFFFF reads back as a count of -1.
    Bytes bad_magic = good, other_version = good, negative_count = good;
    bad_magic[1] = 'X';
    velk::put_le16(&other_version[2], 7000);
    velk::put_le32(&negative_count[16], 0xFFFFFFFFu);
    // The order shows where two faults meet: 50 bytes with a wrong magic report the magic, 50
    // bytes with the right one report the header. An empty file has no magic to compare and counts
    // as a bad magic.
    const Case cases[] = {
        {"sound header", good, 0},
        {"no magic", bad_magic, kGrdBadMagic},
        {"empty file", {}, kGrdBadMagic},
        {"under 96 bytes", Bytes(good.begin(), good.begin() + 50), kGrdBadHeader},
        {"magic tested first", Bytes(bad_magic.begin(), bad_magic.begin() + 50), kGrdBadMagic},
        {"version 7000", other_version, kGrdBadHeader},
        {"negative count", negative_count, kGrdBadHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file_damage::write_file("H.GRF", std::string(c.bytes.begin(), c.bytes.end()));
        const int16_t h = open(2, "H.GRF");
        if (c.status == 0) {
            EXPECT_GT(h, 0);
            close(h);
        } else {
            EXPECT_EQ(h, c.status);
        }
        // This holds for the sound header too: opening and closing without a change writes nothing
        // back.
        EXPECT_EQ(file_bytes("H.GRF"), c.bytes) << "a refused file is left alone";
    }
    // A missing file gives the negated platform error, not one of the file format's own statuses.
    EXPECT_EQ(open(2, "NONE.GRF"), -plat::kErrFileNotFound);
}

TEST_F(GrdFileTest, CellKeysOfElementsAndOfTheReadingWindow) {
    const int16_t h = open(1, "CELL.GRF");
    // Cell size 300: columns 0 (crossing easting 0), 1, 2 and 3.
    const int32_t c0 = add_line(h, -299, 0, 299, 10);
    const int32_t c1 = add_line(h, 310, 0, 320, 10);
    const int32_t c2 = add_line(h, 600, 0, 600, 10);
    const int32_t c3 = add_line(h, 950, 0, 960, 10);
    close(h);
    const Bytes b = file_bytes("CELL.GRF");
    // Bytes 4 and 8 of an entry hold the columns of the element's lower and upper corner.
    const auto cols = [&](int32_t n) { return std::pair{i16(b, 96 + 20 * n + 4), i16(b, 96 + 20 * n + 8)}; };
    // Columns are cut towards zero: -299 / 300 gives 0, where rounding down would give -1. Column
    // 0 is therefore twice as wide as the others.
    EXPECT_EQ(cols(c0), (std::pair<int16_t, int16_t>{0, 0})) << "-299.0 and 299.0 both in column 0";
    EXPECT_EQ(cols(c2), (std::pair<int16_t, int16_t>{2, 2})) << "600.0 is column 2 as either corner";
    EXPECT_EQ(f64(b, 32), 300.0);
    EXPECT_EQ(i16(b, 30), 1);

    // The window widens by 1.0 on each side: x2 = 599.5 keys 600.5 as its
    // upper corner, raised to column 3; x1 = 601.5 keys 600.5 as its lower
    // corner, column 2.
    struct Case {
        double x1, x2;
        std::vector<int32_t> found;
    };
    // The filter compares columns, not coordinates. An upper edge of 599.0 widens to 600.0, which
    // is column 2, so the element in column 3 stays out. A lower edge of 601.0 widens to 600.0,
    // still column 2, while 600.0 widens to 599.0, column 1, and brings in the element at 310 to
    // 320.
    const Case cases[] = {
        {0.0, 599.0, {c0, c1, c2}}, {0.0, 599.5, {c0, c1, c2, c3}}, {601.5, 2000.0, {c2, c3}},
        {601.0, 2000.0, {c2, c3}},  {600.0, 2000.0, {c1, c2, c3}},
    };
    const int16_t r = open(2, "CELL.GRF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1);
        SCOPED_TRACE(c.x2);
        // The window belongs to the handle and must be set before the filtered reading that uses
        // it.
        GRD_AUS(k0, r, c.x1, 0.0, c.x2, 5.0);
        EXPECT_EQ(numbers_from_start(r, kGrdWindowFilter), c.found);
    }
    close(r);
}

// The header's element count must lie inside the directory: a count the
// chain of blocks cannot hold (a damaged count or a damaged forward link)
// refuses the file at opening, before a writer could chain empty blocks up
// to it. A smaller count (a run that ended before its header was written)
// opens.
TEST_F(GrdFileTest, ACountBeyondTheDirectoryRefusesTheFile) {
    const int16_t h = open(1, "COUNT.GRF");
    // 2500 elements make three blocks: 1 to 1000, 1001 to 2000, and 2001 to 2500 with 500 free
    // entries behind them.
    for (int i = 1; i <= 2500; ++i) add_line(h, i, 0, i, 1);
    close(h);
    const Bytes good = file_bytes("COUNT.GRF");
    const int32_t second = i32(good, 96 + 20020);
    const int32_t third = i32(good, second + 20020);
    struct Case {
        const char* what;
        int32_t at;
        uint32_t value;
        int16_t status;  // of the opening
    };
    // A count of 3500 exceeds the 3000 entries of the chain; 2600 lies within the third block but
    // on an entry never filled. The links to the block itself and to the first block would make a
    // walk go round without end, and a wrong first number breaks the rule that block k starts at
    // 1000 * (k - 1) + 1.
    const Case cases[] = {
        {"count 0x10000000", 16, 0x10000000u, kGrdBadHeader},
        {"count beyond the last block", 16, 3500, kGrdBadHeader},
        {"count on a free entry of the last block", 16, 2600, kGrdBadHeader},
        {"third block's first number", third + 4, 1, kGrdBadHeader},
        {"second block's next link to itself", second + 20020, static_cast<uint32_t>(second), kGrdBadHeader},
        {"second block's next link to the first", second + 20020, 96, kGrdBadHeader},
        {"second block's first number", second + 4, 5001, kGrdBadHeader},
        {"next link beyond the file", 96 + 20020, 0x7FFFFFF0u, kGrdBadHeader},
        {"next link into the header", 96 + 20020, 8, kGrdBadHeader},
        {"count below the directory", 16, 2000, 0},
        {"count 2500", 16, 2500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy of the sound bytes, so the four changed bytes are the one
        // difference.
        Bytes bad = good;
        velk::put_le32(&bad[static_cast<size_t>(c.at)], c.value);
        file_damage::write_file("COUNT.GRF", std::string(bad.begin(), bad.end()));
        const int16_t r = open(2, "COUNT.GRF");
        if (c.status != 0) {
            EXPECT_EQ(r, c.status);
            EXPECT_EQ(file_bytes("COUNT.GRF"), bad) << "a refused file is left alone";
            continue;
        }
        ASSERT_GT(r, 0);
        // The cases that open have the count itself changed, so the value written is also the
        // number of elements to be read, and the next element gets the number behind it. With a
        // count of 2000 the stored elements 2001 to 2500 are no longer seen.
        EXPECT_EQ(numbers_from_start(r).size(), static_cast<size_t>(c.value));
        EXPECT_EQ(add_line(r, 0, 0, 1, 1), static_cast<int32_t>(c.value) + 1);
        EXPECT_EQ(close(r), 0);
        // The bound leaves room for one directory block of 20040 bytes and the new 60-byte line.
        EXPECT_LT(file_bytes("COUNT.GRF").size(), bad.size() + 20040 + 100) << "at most one block more";
    }
}

// Damage the opening cannot see (a link walked backwards) ends a reading in
// a status, and reading writes nothing.
TEST_F(GrdFileTest, DamagedChainsEndInAStatus) {
    const int16_t h = open(1, "CHAIN.GRF");
    // With three blocks, going from the last to element 1500 takes one step back, over the third
    // block's previous link.
    for (int i = 1; i <= 2500; ++i) add_line(h, i, 0, i, 1);
    close(h);
    const Bytes good = file_bytes("CHAIN.GRF");
    const int32_t second = i32(good, 96 + 20020);
    const int32_t third = i32(good, second + 20020);
    struct Case {
        const char* what;
        int32_t at;
        uint32_t value;
        int16_t far;   // direct read of element 2400, then
        int16_t back;  // of element 1500
    };
    // Element 2400 lies in the block where the sequential reading ended and needs no link. Element
    // 1500 needs the third block's previous link, which the first two cases break. The third case
    // breaks the second block's previous link, which the way to 1500 does not use, so that read
    // succeeds.
    const Case cases[] = {
        {"third block's previous link to itself", third, static_cast<uint32_t>(third), 60, kGrdNoElement},
        {"third block's previous link into the header", third, 8, 60, kGrdNoElement},
        {"second block's previous link beyond the file", second, 0x7FFFFFF0u, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        velk::put_le32(&bad[static_cast<size_t>(c.at)], c.value);
        file_damage::write_file("CHAIN.GRF", std::string(bad.begin(), bad.end()));
        const int16_t r = open(2, "CHAIN.GRF");
        ASSERT_GT(r, 0);
        int16_t end = 0;
        // Sequential reading follows the next links, so the broken previous links do not disturb
        // it and it ends in the regular end status.
        EXPECT_EQ(numbers_from_start(r, 0, &end).size(), 2500u);
        EXPECT_EQ(end, kGrdEnd);
        int16_t mode = kGrdDirect;
        EXPECT_EQ(read(r, mode, 2400).status, c.far);
        mode = kGrdDirect;
        EXPECT_EQ(read(r, mode, 1500).status, c.back);
        close(r);
        EXPECT_EQ(file_bytes("CHAIN.GRF"), bad) << "reading wrote nothing";
    }
}

TEST_F(GrdFileTest, AReopenedFileKeepsItsStoredSectionsUntilTheNewTableIsWritten) {
    int16_t h = open(1, "KEEP.GRF");
    ASSERT_EQ(new_section(h, "ALT"), 1);
    for (int i = 0; i < 3; ++i) add_line(h, i, 0, i, 1);
    ASSERT_EQ(close(h), 0);
    const Bytes closed = file_bytes("KEEP.GRF");
    // The header holds the position of the section table at 88 and its length at 92; both are 0 in
    // a file without sections.
    const int32_t table = i32(closed, 88);
    ASSERT_GT(table, 0);
    ASSERT_EQ(i32(closed, 92), 16 + 84);

    h = open(2, "KEEP.GRF");
    ASSERT_EQ(new_section(h, "NEU"), 2);
    for (int i = 0; i < 5; ++i) add_line(h, 100 + i, 0, 100 + i, 1);
    // The run ends here without closing: what is on disk must still open
    // with its old sections intact.
    const Bytes died = file_bytes("KEEP.GRF");
    // The new elements must go behind the old table, not over it, because the header on disk still
    // points there until the file is closed.
    EXPECT_TRUE(std::equal(closed.begin() + table, closed.end(), died.begin() + table))
        << "the stored table was not overwritten";
    // The bytes go to a second file because the first handle is still open and is closed in the
    // regular way further down.
    file_damage::write_file("DIED.GRF", std::string(died.begin(), died.end()));
    const int16_t d = open(2, "DIED.GRF");
    ASSERT_GT(d, 0);
    EXPECT_EQ(select(d, "ALT"), 1);
    EXPECT_EQ(numbers_from_start(d), (std::vector<int32_t>{1, 2, 3}));
    close(d);

    // Closing writes the table with both sections, so the reopened file shows the old section and
    // the new one.
    ASSERT_EQ(close(h), 0);
    h = open(2, "KEEP.GRF");
    EXPECT_EQ(select(h, "ALT"), 1);
    EXPECT_EQ(numbers_from_start(h).size(), 3u);
    EXPECT_EQ(select(h, "NEU"), 2);
    EXPECT_EQ(numbers_from_start(h).size(), 5u);
    close(h);
}

TEST_F(GrdFileTest, AReadingSessionChangesNoByte) {
    int16_t h = open(1, "READ.GRF");
    new_section(h, "A");
    // 1200 elements put the section across two blocks, and B's one element becomes number 1201 in
    // the second. Reading B before A therefore also makes the reader go back to the first block.
    for (int i = 0; i < 1200; ++i) add_line(h, i, 0, i, 1, static_cast<int16_t>(i % 3));
    new_section(h, "B");
    add_line(h, 5, 5, 6, 6);
    ASSERT_EQ(close(h), 0);
    const Bytes before = file_bytes("READ.GRF");
    h = open(2, "READ.GRF");
    // The section X does not exist; a failed selection must leave the file unchanged as well.
    for (const char* s : {"B", "A", "X"}) {
        select(h, s);
        numbers_from_start(h, kGrdWindowFilter);
        numbers_from_start(h);
        extent_of(h, s);
    }
    GRD_AUS(k0, h, 10.0, 0.0, 20.0, 1.0);
    GRD_DUMP(k0, h);
    ASSERT_EQ(close(h), 0);
    EXPECT_EQ(file_bytes("READ.GRF"), before);
}

TEST_F(GrdFileTest, NamesTooLongForTheFieldAreRefusedNotCut) {
    // The name field holds 24 characters. The name cut to that length would be a valid one, so a
    // routine that cut it would create a different file from the one asked for.
    const std::string name = "ABCDEFGHIJKLMNOPQRST.GRF1";  // 25 characters
    EXPECT_EQ(open(1, name), -plat::kErrFilenameTooLong);
    EXPECT_FALSE(exists(name.substr(0, 24)));
    EXPECT_GT(open(1, name.substr(0, 24)), 0);
}

TEST_F(GrdFileTest, FailedWritesNeverCostTheStoredSections) {
    // Section A fills the first block but for two entries: the session's
    // five lines chain a second block.
    int16_t h = open(1, "WALK.GRF");
    new_section(h, "A");
    // With 998 entries used, the session's lines become 999 to 1003: two fill the first block and
    // the third needs a new one.
    for (int i = 0; i < 998; ++i) add_line(h, i, 0, i, 1);
    ASSERT_EQ(close(h), 0);
    const Bytes sound = file_bytes("WALK.GRF");
    // Every write failing, and every write coming short.
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short writes");
        // Each step restores the sound file, runs the whole session and then checks what is left.
        // The session returns 0 when everything succeeded and a negative status otherwise.
        const int64_t calls = plat_test::failure_walk(
            {[&] { file_damage::write_file("WALK.GRF", std::string(sound.begin(), sound.end())); },
             [&]() -> int64_t {
                 const int16_t w = open(2, "WALK.GRF");
                 if (w <= 0) return w;
                 int16_t worst = 0;
                 if (new_section(w, "B") != 2) worst = -1;
                 const Box box{0, 0, 1, 1};
                 for (int i = 0; i < 5; ++i) {
                     const Bytes r = line(i, 0, i, 1);
                     int32_t n = 0;
                     // The lowest status is kept, so a success that follows does not hide an
                     // earlier failure. The routine is called directly because add_line expects a
                     // success and would fail the test at a refused write.
                     worst = std::min(worst, GRF_GRA(k0, w, n, r.data(), k0, box.data()));
                 }
                 // The section table and the header are written on closing, so its status counts
                 // as much as those of the lines.
                 return std::min(worst, close(w));
             },
             [&](bool failed, int64_t result) {
                 EXPECT_EQ(result < 0, failed) << "a failed write is reported";
                 const int16_t r = open(2, "WALK.GRF");
                 ASSERT_GT(r, 0);
                 EXPECT_EQ(select(r, "A"), 1);
                 EXPECT_EQ(numbers_from_start(r).size(), 998u) << "section A is whole";
                 // After a failed write the new section may be missing; its five elements are
                 // required when every write went through.
                 if (!failed) {
                     EXPECT_EQ(select(r, "B"), 2);
                     EXPECT_EQ(numbers_from_start(r).size(), 5u);
                 }
                 close(r);
             }},
            fault, "WALK.GRF");
        EXPECT_GE(calls, fault == plat::IoFault::kFail ? 7 : 4) << "block, lines, table and header were all written";
    }
}

// The same session with each of its allocations refused in turn: a failure
// status (never a success for elements that are not there), section A whole,
// and the file free to be opened again.
TEST_F(GrdFileTest, RefusedMemoryNeverCostsTheStoredSections) {
    int16_t h = open(1, "ALLOC.GRF");
    new_section(h, "A");
    for (int i = 0; i < 50; ++i) add_line(h, i, 0, i, 1);
    ASSERT_EQ(close(h), 0);
    const Bytes sound = file_bytes("ALLOC.GRF");
    // The names and records are built before the walk and the routines are called without the
    // string helpers, so the session prepares no data of its own while allocations are being
    // refused.
    const std::string file = "ALLOC.GRF", section = "B";
    std::vector<Bytes> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(line(i, 0, i, 1));
    const Box box{0, 0, 1, 1};
    const int64_t allocations = plat_test::allocation_walk(
        [&] { file_damage::write_file("ALLOC.GRF", std::string(sound.begin(), sound.end())); },
        [&]() -> int64_t {
            const int16_t w = GRD_AUF(int16_t{2}, file.data(), static_cast<int32_t>(file.size()));
            // A result of 0 stands for a complete session, so a handle of 0 is turned into -1 and
            // cannot pass as one.
            if (w <= 0) return w < 0 ? w : -1;
            int16_t worst = 0;
            if (GRD_ANEU(k0, w, section.data(), static_cast<int32_t>(section.size())) != 2) worst = -1;
            for (const Bytes& r : lines) {
                int32_t n = 0;
                worst = std::min(worst, GRF_GRA(k0, w, n, r.data(), k0, box.data()));
            }
            return std::min(worst, GRD_ZU(k0, w));
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // A refused allocation may still end in 0 if the routines managed without it. The
            // check further down then demands the complete section B, so a reported success has to
            // be a real one.
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            const int16_t r = open(2, "ALLOC.GRF");
            ASSERT_GT(r, 0) << "the file is not held by a handle left behind";
            EXPECT_EQ(select(r, "A"), 1);
            EXPECT_EQ(numbers_from_start(r).size(), 50u) << "section A is whole";
            if (result == 0) {
                EXPECT_EQ(select(r, "B"), 2);
                EXPECT_EQ(numbers_from_start(r).size(), 5u);
            }
            close(r);
        });
    // A walk that met no allocation would have tested nothing.
    EXPECT_GT(allocations, 0);
}

TEST_F(GrdFileTest, SectionsOfAFileWithoutElementsSurviveItsFirstElement) {
    int16_t h = open(1, "EMPTY.GRF");
    ASSERT_EQ(new_section(h, "A"), 1);
    // The file now holds a section table but no directory block, as no element was ever added.
    ASSERT_EQ(close(h), 0);
    h = open(2, "EMPTY.GRF");
    ASSERT_EQ(select(h, "A"), 1);
    add_line(h, 0, 0, 1, 1);
    // The first block goes to 96 whatever lies there: the table must not.
    const Bytes died = file_bytes("EMPTY.GRF");
    // The copy is the state of a run that ended before closing: the first block and its element
    // are on disk, and the section must still be found through the old table.
    file_damage::write_file("DIED.GRF", std::string(died.begin(), died.end()));
    const int16_t d = open(2, "DIED.GRF");
    EXPECT_EQ(select(d, "A"), 1);
    close(d);
    ASSERT_EQ(close(h), 0);
    h = open(2, "EMPTY.GRF");
    EXPECT_EQ(select(h, "A"), 1);
    close(h);
}

TEST_F(GrdFileTest, ScaleFactorReferencePointAndCode) {
    int16_t h = open(1, "SET.GRF");
    double factor = 2.5;
    ASSERT_EQ(GRD_FAKT(k0, h, factor), 0);
    ASSERT_EQ(GRD_BEZ(k0, h, 1000.0, 2000.0), 0);
    // The second call succeeds but must not move the reference point; the header later shows 1000
    // and 2000, not 5 and 6.
    ASSERT_EQ(GRD_BEZ(k0, h, 5.0, 6.0), 0);  // the grid is set: no change
    add_line(h, 10, 10, 20, 20);
    int16_t code = -1000;
    ASSERT_EQ(GRD_KODE(k0, h, code), 0);
    // Cleared first, so that the -1000 checked below can come from the file routine alone. The
    // factor is set to 0 before its reading for the same reason.
    code = 0;
    GRD_KODE(int16_t{1}, h, code);
    EXPECT_EQ(code, -1000);
    EXPECT_EQ(GRD_INFO(k0, h), 1);
    EXPECT_EQ(GRD_INFO(int16_t{1}, h), 60) << "largest element";
    char name[30];
    GRD_NAME(k0, h, name, 30);
    EXPECT_EQ(std::string(name, 7), "SET.GRF");
    ASSERT_EQ(close(h), 0);
    const Bytes b = file_bytes("SET.GRF");
    EXPECT_EQ(f64(b, 8), 2.5);
    EXPECT_EQ(f64(b, 40), 1000.0);
    EXPECT_EQ(f64(b, 48), 2000.0);
    h = open(2, "SET.GRF");
    factor = 0;
    GRF_FAKT(int16_t{1}, h, factor);
    EXPECT_EQ(factor, 2.5);
    close(h);
}

TEST_F(GrdFileTest, ListingsGoToTheProtocol) {
    int16_t h = open(1, "LIST.GRF");
    new_section(h, "ERSTER");
    add_line(h, 10, 10, 20, 20);
    new_section(h, "LEER");
    close(h);
    // What was listed so far is dropped, so the lines that follow come from the reopening alone.
    cad_test::lines().clear();
    h = open(2, "LIST.GRF");
    // Taken as a copy, because the collected lines are cleared again before the dump. Opening
    // lists a title, one line for each of the two sections, and an end line.
    const std::vector<std::string> at_open = cad_test::lines();
    ASSERT_EQ(at_open.size(), 4u);
    EXPECT_EQ(at_open[0], "---------------- GRD-Abschnitte ---------------");
    EXPECT_NE(at_open[1].find("ERSTER"), std::string::npos);
    EXPECT_NE(at_open[1].find("10.000"), std::string::npos);
    EXPECT_NE(at_open[2].find("leer"), std::string::npos);
    EXPECT_NE(at_open[2].find("nicht vorh. LEER"), std::string::npos);
    EXPECT_EQ(at_open[3], "---------------- GRD-Abschnitte Ende ----------");
    cad_test::lines().clear();
    GRD_DUMP(k0, h);
    const std::vector<std::string> dump = cad_test::lines();
    // Four lines come before the dump's own five: title, section line, column headings, the one
    // element, and the closing line.
    ASSERT_EQ(dump.size(), 4u + 5u);
    EXPECT_EQ(dump[4], " ------------ GRD-Fremddatendatei -----------------");
    EXPECT_NE(dump[5].find("Tabellenabschnitt:"), std::string::npos);
    EXPECT_EQ(dump[6], "Satz   IAB   Typ Flag  L\x84nge     Pos    Xi    Yi    Xa    Ya ");
    EXPECT_EQ(dump[8], "------------ GRD-Fremddatendatei -----------------");
    // Each value ends where its heading ends.
    const auto ends = [](const std::string& s) {
        std::vector<size_t> out;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != ' ' && (i + 1 == s.size() || s[i + 1] == ' ')) out.push_back(i);
        return out;
    };
    EXPECT_EQ(ends(dump[7]), ends(dump[6])) << dump[7];
    // A rewrite the directory cannot take is reported there too.
    cad_test::lines().clear();
    select(h, "ERSTER");
    const Bytes r = line(0, 0, 1, 1);
    const Box box{0, 0, 1, 1};
    // The file holds one element, so number 2 is neither an append nor an existing entry, and the
    // rewrite is refused with one line in the protocol.
    int32_t n = 2;
    EXPECT_EQ(GRF_GRA(k0, h, n, r.data(), k0, box.data()), kGrdNoElement);
    ASSERT_EQ(cad_test::lines().size(), 1u);
    EXPECT_EQ(cad_test::lines()[0], "GRDI_SHR Fehler beim Schreiben:   -302");
    close(h);
    // A value too wide for its heading is listed whole, in wider columns.
    h = open(1, "WIDE.GRF");
    new_section(h, "A");
    // The -20000 is the element's flags. With its sign it takes six characters, more than the four
    // of the heading "Flag".
    add_line(h, 0, 0, 1, 1, int16_t{-20000});
    cad_test::lines().clear();
    GRD_DUMP(k0, h);
    const std::vector<std::string> wide = cad_test::lines();
    ASSERT_GE(wide.size(), 2u);
    // The last line closes the listing, so the element's line is the one before it.
    const std::string entry = wide[wide.size() - 2];
    EXPECT_NE(entry.find(" -20000"), std::string::npos) << entry;
    // An asterisk would mean that the column was filled with marks in place of the number.
    EXPECT_EQ(entry.find('*'), std::string::npos) << entry;
    close(h);
}

}  // namespace
}  // namespace drw_test
