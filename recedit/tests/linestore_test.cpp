// The line store: loading repairs any file into lines ended by CR LF and one
// byte 26; the table's levels and entries; writing replaces a file only
// when the whole image was written; the line routines kept consistent with
// a model through a fixed-seed run of inserts, deletes, breaks and joins.
#include <filesystem>
#include <random>

#include "fixture.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "recedit/editor.h"

namespace recedit_test {
namespace {

// Drives the line store through its calls: text is loaded under a handle, changed line by line,
// then written, reloaded or closed, and compared as an image, as lines and on disk. A table entry
// for each handle holds the line count (value 3), the position of the last line (4) and the length
// including the byte 26 (5); these have to follow every change to the image. Lines, columns and
// positions count from 1. Single lines are read through one shared buffer: CDERED fills it,
// COEDZINFO copies it out and in, CDEUPD writes it back.
const std::string kEnd = "\r\n\x1a";

TEST_F(StoreTest, LoadRepairsTheEndOfAnyFile) {
    struct Case {
        const char* what;
        std::string file, image;
        int32_t count;
    } cases[] = {
        {"last line without line end gains CR LF", "a\r\nb", "a\r\nb" + kEnd, 2},
        {"trailing blank lines, blanks and 26 bytes go", "a\r\nb  \r\n\r\n   \r\n\x1a\x1a", "a\r\nb" + kEnd, 2},
        {"an empty file is one blank line", "", kEnd, 1},
        {"a file of blanks is one blank line", "   \r\n \r\n", kEnd, 1},
        {"leading empty lines stay", "\r\n\r\nx", "\r\n\r\nx" + kEnd, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("A.TXT"), c.file);
        int16_t status = -1;
        int32_t count = 0;
        const int16_t h = load("A.TXT", 0, status, count);
        ASSERT_GT(h, 0);
        EXPECT_EQ(image(h), c.image);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(CDTIZ(int16_t{3}, h), c.count);
        EXPECT_EQ(CDTFLG(int16_t{0}, h, int16_t{0}), 2);
        // The last line position is the first byte of the last line.
        const std::string img = image(h);
        // The search starts before the last line's own CR. For the lines a and b it finds the CR
        // at index 1, and 1 + 3 is position 4, that of b. The bare three-byte image must skip the
        // search: size() - 4 would wrap around, and the CR that ends the only line would be found.
        const size_t last_cr = img.size() < 4 ? std::string::npos : img.rfind('\r', img.size() - 4);
        EXPECT_EQ(CDTIZ(int16_t{4}, h), last_cr == std::string::npos ? 1 : static_cast<int32_t>(last_cr) + 3);
        int16_t st = 0;
        CDDZU(int16_t{0}, h, st);
    }
}

TEST_F(StoreTest, MissingFileIsOneBlankLineOrStatus99) {
    int16_t status = -1;
    int32_t count = -1;
    const int16_t h = load("NONE.TXT", 0, status, count);
    ASSERT_GT(h, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CDTIZ(int16_t{5}, h), 3);
    EXPECT_EQ(image(h), kEnd);
    // Value 2 is what an ordinary load sets and 1 marks a file that was not there, which makes 3;
    // with 0x100 the 2 is left out and 1 remains.
    EXPECT_EQ(CDTFLG(int16_t{0}, h, int16_t{0}), 3);
    EXPECT_EQ(CDELEN(h, int32_t{1}), 0);
    // Flag bit 0: the file must exist.
    EXPECT_EQ(load("NONE.TXT", 1, status, count), 0);
    EXPECT_EQ(status, 99);
    // Bit 8 leaves the cursor where it is.
    EXPECT_GT(load("NONE2.TXT", 0x100, status, count), 0);
    EXPECT_EQ(CDTFLG(int16_t{0}, load("NONE3.TXT", 0x100, status, count), int16_t{0}), 1);
}

TEST_F(StoreTest, FullFirstBlockPutsLineEndIntoSecond) {
    const std::string body(4096, 'x');
    const int16_t h = load_text(body);
    // 4096 characters fill one 4 KB block exactly, so CR LF and the byte 26 open a second one and
    // the length becomes 4096 + 3.
    EXPECT_EQ(BLKINFO(int16_t{101}, h), 2);
    EXPECT_EQ(CDTIZ(int16_t{5}, h), 4099);
    EXPECT_EQ(image(h), body + kEnd);
    EXPECT_EQ(CDELEN(h, int32_t{1}), 4096);
    // A line longer than the buffer is read up to 1024 characters.
    int16_t status = 0;
    CDERED(h, int32_t{1}, status);
    RecLineBuffer buf{};
    COEDZINFO(int16_t{1}, &buf);
    EXPECT_EQ(int{buf.length}, 1024);
}

TEST_F(StoreTest, EndOfLevelClosesOnlyItsFiles) {
    const int16_t a = load_text("a");
    int16_t status = -1;
    // Opens a second level; the next CDTEND closes only what was loaded since. A closed handle
    // gives -100 while the table still holds other files and -104 once it is empty.
    CDTINI(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    write_file(path("B.TXT"), "b");
    const int16_t b = load("B.TXT");
    CDTEND(status);
    EXPECT_EQ(CDTIZ(int16_t{3}, a), 1);
    EXPECT_EQ(CDTIZ(int16_t{3}, b), -100);
    CDTEND(status);
    EXPECT_EQ(CDTIZ(int16_t{3}, a), -104);
    CDTINI(int16_t{7}, status);
    EXPECT_EQ(status, 7);
}

TEST_F(StoreTest, TableReusesFreedEntriesAndRefusesDuplicates) {
    int16_t status = 0;
    CDTINI(int16_t{0}, status);
    const int32_t one = 1;
    const int8_t no = 0;
    const int16_t flags = 0;
    auto enter = [&](int16_t h) { return CDTNEU_WC(h, "X", 1, one, one, one, one, one, no, flags); };
    for (int16_t h = 501; h <= 520; ++h) ASSERT_EQ(enter(h), 0);
    EXPECT_EQ(enter(521), -101);
    // The duplicate is reported as -103 although the table is full with its 20 entries, so that
    // check comes before the one for room.
    EXPECT_EQ(enter(505), -103);
    CDTDEL(int16_t{505}, status);  // a lower entry
    CDTDEL(int16_t{520}, status);  // the last one: the high-water mark goes down
    EXPECT_EQ(enter(530), 0);
    EXPECT_EQ(enter(531), 0);
    EXPECT_EQ(enter(532), -101);
    EXPECT_EQ(CDTIZ(int16_t{1}, 999), -100);
    // A positive number adds to the value and a negative one sets it: 1 + 4 gives 5, then -3
    // stores 2.
    EXPECT_EQ(CDTWZ(int16_t{3}, 530, int32_t{4}), 5);
    EXPECT_EQ(CDTWZ(int16_t{-3}, 530, int32_t{2}), 2);
    EXPECT_EQ(CDTFLG(int16_t{10}, 530, int16_t(-1)), 0x7FFF);
    EXPECT_EQ(CDTFLG(int16_t{13}, 530, int16_t{1}), 0x7FFE);
    for (int16_t h = 501; h <= 532; ++h) CDTDEL(h, status);
    EXPECT_EQ(CDTIZ(int16_t{1}, 530), -104);
}

TEST_F(StoreTest, WriteReplacesTheFileAndRegistersIt) {
    const int16_t h = load_text("one\r\ntwo");
    // Unchanged and without flag bit 3: nothing is written.
    std::filesystem::remove(path("T.TXT"));
    EXPECT_EQ(write(h, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("T.TXT")));
    int16_t status = 0;
    CDEWRT(h, int32_t{2}, "zwei", 4, int16_t{4}, status);
    ASSERT_EQ(status, 0);
    // CDEMOD(0) reads the changed flag and CDEMOD(1) sets it; a write under the file's own name
    // clears it.
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 1);
    EXPECT_EQ(write(h, 0), 0);
    EXPECT_EQ(read_file(path("T.TXT")), "one\r\nzwei\r\n");
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 0);
    EXPECT_EQ(g_indexed, std::vector<std::string>{"T.TXT"});
    // Flag bit 3: under another name, the changed flag stays as it was.
    CDEMOD(int16_t{1}, h);
    EXPECT_EQ(write(h, 8, "COPY.TXT"), 0);
    EXPECT_EQ(read_file(path("COPY.TXT")), "one\r\nzwei\r\n");
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 1);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

// A bare name longer than 14 characters is written under that name, also
// under a new one (flag 9), and no file of its first 14 characters appears.
TEST_F(StoreTest, LongBareNameIsWrittenUnderItsWholeName) {
    write_file(path("STATIONEN_NEU.TXT"), "alt\r\n");
    const int16_t h = load("STATIONEN_NEU.TXT");
    int16_t status = 0;
    CDEWRT(h, int32_t{1}, "neu", 3, int16_t{3}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(write(h, 1), 0);
    EXPECT_EQ(read_file(path("STATIONEN_NEU.TXT")), "neu\r\n");
    EXPECT_EQ(write(h, 9, "STATIONEN_KOPIE.TXT"), 0);
    EXPECT_EQ(read_file(path("STATIONEN_KOPIE.TXT")), "neu\r\n");
    EXPECT_FALSE(std::filesystem::exists(path("STATIONEN_NEU.")));
    EXPECT_FALSE(std::filesystem::exists(path("STATIONEN_KOPI")));
}

TEST_F(StoreTest, FailedWriteKeepsOldFileAndChangedFlag) {
    const int16_t h = load_text("old");
    int16_t status = 0;
    CDEWRT(h, int32_t{1}, "new", 3, int16_t{3}, status);
    // A read-only file brings the write to a failure; the answer 1 then declines a new name, so
    // write gives up with a negative result after the two messages.
    std::filesystem::permissions(path("T.TXT"), std::filesystem::perms::owner_read);
    g_answer = 1;  // no new name
    EXPECT_LT(write(h, 0), 0);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0].text, 536);
    EXPECT_EQ(g_messages[0].kind, 5);
    EXPECT_EQ(g_messages[1].text, 537);
    EXPECT_EQ(g_messages[1].kind, 4);
    // The old text has no line end; a rewrite from the store would have added CR LF.
    EXPECT_EQ(read_file(path("T.TXT")), "old");
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 1);
    EXPECT_TRUE(g_indexed.empty());
    // Yes, and a new name: written there, the changed flag cleared.
    g_answer = 0;
    g_new_name = "OTHER.TXT";
    EXPECT_EQ(write(h, 0), 0);
    EXPECT_EQ(read_file(path("OTHER.TXT")), "new\r\n");
    EXPECT_EQ(read_file(path("T.TXT")), "old");
    // Unlike a copy under flag bit 3, a write under a name given after a failure counts as saving
    // the text.
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 0);
}

TEST_F(StoreTest, WriteFailingAtAnyStepLeavesOldOrNewFile) {
    std::string body;
    // Makes 31,890 bytes, which need eight 4 KB blocks, so the image does not go out of a single
    // block.
    for (int i = 0; i < 3000; ++i) body += "line " + std::to_string(i) + "\r\n";
    int16_t h = 0;
    const plat_test::Walk walk{[&] {
                                   // Builds the same state whenever it is called: the store is
                                   // reset, the hooks are set again, the file gets its old content
                                   // back, and an inserted line gives the write something to do.
                                   recedit::reset();
                                   recedit::set_message_hook(record_message);
                                   recedit::set_new_name_hook(give_new_name);
                                   recedit::set_index_hook(record_index);
                                   write_file(path("W.TXT"), body);
                                   h = load("W.TXT");
                                   int16_t status = 0;
                                   CDENEU(h, int32_t{1}, "first", 5, int16_t{5}, status);
                               },
                               [&] { return int64_t{write(h, 0)}; },
                               [&](bool failed, int64_t result) {
                                   const std::string now = read_file(path("W.TXT"));
                                   // A failure may still end in success, and then the whole new
                                   // file is required; a negative result requires the whole old
                                   // one with the changed flag still set. A mixture passes in
                                   // neither case.
                                   if (failed && result < 0) {
                                       EXPECT_EQ(now, body);
                                       EXPECT_EQ(CDEMOD(int16_t{0}, h), 1);
                                   } else {
                                       EXPECT_EQ(result, 0);
                                       EXPECT_EQ(now, "first\r\n" + body);
                                   }
                               }};
    plat_test::failure_walk(walk);
}

TEST_F(StoreTest, ReloadReturnsToTheFileOnDisk) {
    const int16_t h = load_text("a\r\nb");
    int16_t status = 0;
    CDEDEL(h, int32_t{1}, status);
    write_file(path("T.TXT"), "x\r\ny\r\nz");
    CDDLA(h, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines(h), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 0);
    EXPECT_EQ(CDTFLG(int16_t{0}, h, int16_t{0}), 0);
    std::filesystem::remove(path("T.TXT"));
    CDDLA(h, status);
    EXPECT_EQ(image(h), kEnd);
    EXPECT_EQ(CDTFLG(int16_t{0}, h, int16_t{0}), 1);
    // A file the editor fixed stays fixed: it is still open there.
    write_file(path("T.TXT"), "x");
    // Of 4 + 2 only the 4 outlives the reload; the 1 from the missing file is gone as well, since
    // the file exists again.
    CDTFLG(int16_t{10}, h, int16_t{4 | 2});
    CDDLA(h, status);
    EXPECT_EQ(CDTFLG(int16_t{0}, h, int16_t{0}), 4);
}

TEST_F(StoreTest, LineRoutinesAtTheirEdges) {
    int16_t status = 0;
    const int16_t h = load_text("abc\r\nxy");
    // The last line: distance to the byte 26 minus 2.
    EXPECT_EQ(CDELEN(h, int32_t{2}), CDTIZ(int16_t{5}, h) - CDTIZ(int16_t{4}, h) - 2);
    EXPECT_EQ(CDELEN(h, int32_t{-1}), 5);
    // Beyond the count + 3: two empty lines, then the text.
    CDEWRT(h, int32_t{5}, "end", 3, int16_t{3}, status);
    EXPECT_EQ(lines(h), (std::vector<std::string>{"abc", "xy", "", "", "end"}));
    // Into an empty line at column 5: four blanks and the text.
    CDEISPA(int16_t{0}, h, "ins", 3, int16_t{3}, int16_t{5}, int32_t{3}, int32_t{3}, status);
    EXPECT_EQ(line(h, 3), "    ins");
    // Written lines lose trailing blanks and are cut to 1022 characters.
    const std::string longer(1500, 'q');
    CDEWRT(h, int32_t{4}, (longer + "  ").c_str(), 1502, int16_t{1502}, status);
    EXPECT_EQ(CDELEN(h, int32_t{4}), 1022);
    EXPECT_EQ(image(h).back(), '\x1a');
    // CDEGET outside the text.
    int16_t block = 0, offset = 0;
    int32_t pos = 0;
    CDEGET(h, int32_t{99}, block, offset, pos, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pos, CDTIZ(int16_t{5}, h));
    CDEGET(h, int32_t{0}, block, offset, pos, status);
    EXPECT_EQ(status, -2);
    // Joining the last line and beyond.
    CDEDUM(h, int32_t{5}, status);
    EXPECT_EQ(status, 1);
    CDEDSPA(int16_t{2}, h, int16_t{2}, int16_t{1}, int32_t{0}, int32_t{0}, status);
    EXPECT_EQ(lines(h)[0], "c");
    EXPECT_EQ(lines(h)[2], "  ins");
}

TEST_F(StoreTest, TabsReadBecomeBlanksInTheStore) {
    const int16_t h = load_text("a\tb\r\nc");
    int16_t status = 0;
    CDERED(h, int32_t{1}, status);
    RecLineBuffer buf{};
    COEDZINFO(int16_t{1}, &buf);
    EXPECT_EQ(std::string(buf.text, 3), "a b");
    EXPECT_EQ(image(h).substr(0, 3), "a b");
    // The buffer written back after a change.
    buf.text[0] = 'Z';
    // The changed mark is set in the copy before it goes back. CDEUPD gets neither handle nor line
    // and works on the line that CDERED read last, so no other read may come between.
    buf.changed = 1;
    COEDZINFO(int16_t{2}, &buf);
    CDEUPD(status);
    EXPECT_EQ(line(h, 1), "Z b");
    EXPECT_EQ(CDEMOD(int16_t{0}, h), 1);
}

TEST_F(StoreTest, SearchForwardBackwardAndCaseBlind) {
    const int16_t h = load_text("xx ab\r\nab Ab cd\r\nend");
    struct Case {
        const char* what;
        int16_t mode;
        const char* text;
        int32_t line;
        int16_t column;
        int16_t status;
        int32_t found_line;
        int16_t found_column;
    } cases[] = {
        {"forward from the start", 1, "ab", 1, 1, 0, 1, 4},
        {"forward after a match", 1, "ab", 1, 5, 0, 2, 1},
        {"exact skips other case", 1, "Ab", 2, 2, 0, 2, 4},
        {"case-blind", 2, "AB", 2, 2, 0, 2, 4},
        {"backward finds before the start column first", -1, "ab", 2, 9, 0, 2, 1},
        {"backward case-blind", -2, "ab", 2, 9, 0, 2, 4},
        {"backward into the previous line", -1, "ab", 2, 1, 0, 1, 4},
        {"not found gives the start", 1, "zz", 1, 1, -100, 1, 1},
        {"longer than any line", 1, "abcdefghijklmnopq", 1, 1, -100, 1, 1},
        {"start beyond the count", 1, "ab", 9, 1, -1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t line = 0;
        int16_t column = 0, status = 0;
        const int16_t len = static_cast<int16_t>(std::strlen(c.text));
        CDESUCH(c.mode, h, c.text, len, len, c.line, c.column, line, column, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(line, c.found_line);
        EXPECT_EQ(column, c.found_column);
    }
}

TEST_F(StoreTest, DamagedTableEndsWalksWithStatus) {
    const int16_t h = load_text("a\r\nb\r\nc\r\nd\r\ne");
    // The table claims more lines than the image holds.
    CDTWZ(int16_t{-3}, h, int32_t{50});
    CDTWZ(int16_t{-4}, h, int32_t{3});
    int16_t status = 0;
    CDERED(h, int32_t{30}, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(CDELEN(h, int32_t{40}), -1);
    CDTWZ(int16_t{-5}, h, int32_t{100000});  // a length beyond the blocks
    CDERED(h, int32_t{20}, status);
    EXPECT_NE(status, 0);
}

TEST_F(StoreTest, LinesLongerThanTheBufferKeepTheirTail) {
    std::string longline;
    for (int i = 0; i < 3000; ++i) longline += static_cast<char>('a' + i % 26);
    // These are indexes 1018 to 1025: six blanks end the 1024 characters of the buffer and two
    // follow it. If the buffer's trailing blanks were trimmed on writing back, the line would lose
    // those six; the length of 3000 below rules that out.
    longline.replace(1018, 8, "        ");  // blanks inside, around the buffer's end
    const int16_t h = load_text("head\r\n" + longline + "\r\ntail");
    int16_t status = 0;
    // Through the line buffer: the first 1024 characters change, the rest stays.
    CDERED(h, int32_t{2}, status);
    RecLineBuffer buf{};
    COEDZINFO(int16_t{1}, &buf);
    buf.text[0] = 'Z';
    buf.changed = 1;
    COEDZINFO(int16_t{2}, &buf);
    CDEUPD(status);
    ASSERT_EQ(status, 0);
    std::string expect = "Z" + longline.substr(1);
    EXPECT_EQ(CDELEN(h, int32_t{2}), 3000);
    // Column insert, column delete and trimming work in place.
    CDEISPA(int16_t{0}, h, "ins", 3, int16_t{3}, int16_t{2}, int32_t{2}, int32_t{2}, status);
    CDEDSPA(int16_t{0}, h, int16_t{1}, int16_t{2}, int32_t{2}, int32_t{2}, status);
    expect.erase(1, 1);
    ASSERT_EQ(recedit::trim_lines(h, 1, 3), 0);
    EXPECT_EQ(recedit::longest_line(h, 1, 3), 2999);
    EXPECT_EQ(write(h, 0), 0);
    EXPECT_EQ(read_file(path("T.TXT")), "head\r\n" + expect + "\r\ntail\r\n");
}

TEST_F(StoreTest, ClosingAllWritesChangedFilesAndStopsAtAFailure) {
    const int16_t a = load_text("a");
    write_file(path("B.TXT"), "b");
    const int16_t b = load("B.TXT");
    // Program text lines go in as store lines (537 has two).
    EXPECT_EQ(CDEPTX(a, int32_t{1}, int16_t{537}), 2);
    EXPECT_EQ(CDTIZ(int16_t{3}, a), 3);
    int16_t status = 0;
    CDEWRT(b, int32_t{1}, "B", 1, int16_t{1}, status);
    std::filesystem::permissions(path("B.TXT"), std::filesystem::perms::owner_read);
    // 0x8001 does not fit int16_t, so braces would be refused as narrowing. Handle 0 stands where
    // other calls name a single file, and the call goes over the open files.
    CDDZU(int16_t(0x8001), 0, status);
    EXPECT_LT(status, 0);
    EXPECT_EQ(read_file(path("B.TXT")), "b");
    EXPECT_EQ(CDTIZ(int16_t{3}, b), 1);  // still open, still changed
    EXPECT_EQ(CDEMOD(int16_t{0}, b), 1);
    std::filesystem::permissions(path("B.TXT"), std::filesystem::perms::owner_all);
    // Once the file can be written, a second call finishes the job: both files are on disk and the
    // table is empty, hence the -104.
    CDDZU(int16_t(0x8001), 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path("B.TXT")), "B\r\n");
    EXPECT_EQ(read_file(path("T.TXT")).substr(0, 9), "Die Datei");
    EXPECT_EQ(CDTIZ(int16_t{3}, a), -104);
}

// A fixed-seed run of line operations against a model of the lines.
TEST_F(StoreTest, LineOperationsMatchAModel) {
    std::string body;
    std::vector<std::string> model;
    for (int i = 0; i < 400; ++i) {
        // The 400 lines have different lengths and make 10,985 bytes, more than two 4 KB blocks,
        // so the edits meet lines at many places within a block.
        model.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), '.'));
        body += model.back() + "\r\n";
    }
    const int16_t h = load_text(body);
    // The standard fixes the sequence of mt19937 for a given seed, so a failure comes back in the
    // same round with any library; plain modulo avoids the distributions, whose results may
    // differ.
    std::mt19937 rng(42);
    int16_t status = 0;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int32_t count = static_cast<int32_t>(model.size());
        const int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(count)) + 1;
        const std::string text = "t" + std::to_string(round) + std::string(rng() % 60, 'w');
        const int16_t len = static_cast<int16_t>(text.size());
        switch (rng() % 7) {
            case 0:
                CDENEU(h, n, text.c_str(), len, len, status);
                model.insert(model.begin() + (n - 1), text);
                break;
            case 1:
                // The only remaining line is not deleted: a model without lines would make the
                // modulo above divide by zero, and the store keeps a blank line where the model
                // would have none.
                if (count > 1) {
                    CDEDEL(h, n, status);
                    model.erase(model.begin() + (n - 1));
                }
                break;
            case 2:
                CDEWRT(h, n, text.c_str(), len, len, status);
                model[static_cast<size_t>(n - 1)] = text;
                break;
            case 3: {
                const int16_t col = static_cast<int16_t>(rng() % 50 + 1);
                CDEIUM(h, n, col, status);
                std::string& s = model[static_cast<size_t>(n - 1)];
                const size_t at = std::min(static_cast<size_t>(col - 1), s.size());
                const std::string rest = s.substr(at);
                s.resize(at);
                model.insert(model.begin() + n, rest);
                break;
            }
            case 4:
                if (n < count) {
                    CDEDUM(h, n, status);
                    model[static_cast<size_t>(n - 1)] += model[static_cast<size_t>(n)];
                    model.erase(model.begin() + n);
                }
                break;
            case 5: {
                const int32_t last = std::min(count, n + static_cast<int32_t>(rng() % 5));
                // Skipped when the range covers all lines, for the same reason as the single
                // delete.
                if (last - n + 1 < count) {
                    ASSERT_EQ(recedit::delete_lines(h, n, last), 0);
                    model.erase(model.begin() + (n - 1), model.begin() + last);
                }
                break;
            }
            default: EXPECT_EQ(line(h, n), model[static_cast<size_t>(n - 1)]); break;
        }
        ASSERT_EQ(status, 0);
        ASSERT_EQ(CDTIZ(int16_t{3}, h), static_cast<int32_t>(model.size()));
        // The count is checked in each round, the whole text only in every 50th and in the last
        // nine, 1491 to 1499; damage that leaves the count right can therefore show up to 50
        // rounds after the step that did it.
        if (round % 50 == 0 || round > 1490) {
            ASSERT_EQ(lines(h), model);
            std::string expect;
            for (const auto& s : model) expect += s + "\r\n";
            ASSERT_EQ(image(h), expect + "\x1a");
        }
    }
}

// Global replacement in the store: lines without a match and the text
// before the first change stay as they are, and the last line's position
// follows the lengths that changed. Lines span several 4 KB blocks.
TEST_F(StoreTest, ReplaceAllOverLinesAndBlocks) {
    // Two such lines exceed one 4 KB block, so the text after them lies in another block than the
    // first line.
    const std::string pad(3000, 'p');
    struct Case {
        const char* what;
        std::string text, find, with;
        bool ignore_case;
        int32_t first, last;
        std::string image;
        int32_t replaced;
    } cases[] = {
        {"matches among untouched lines", pad + "\r\nb ALT c\r\n" + pad + "\r\nALT ALT\r\ne", "ALT", "NEU_LANG", false,
         1, 99, pad + "\r\nb NEU_LANG c\r\n" + pad + "\r\nNEU_LANG NEU_LANG\r\ne" + kEnd, 3},
        {"an empty replacement drops the blanks before it", "xx\r\nab  X\r\nyy", "X", "", false, 1, 99,
         "xx\r\nab\r\nyy" + kEnd, 1},
        {"case ignored", "alt ALT aLt\r\n" + pad, "alt", "n", true, 1, 99, "n n n\r\n" + pad + kEnd, 3},
        {"only the lines of the range", "ALT\r\nALT\r\nALT", "ALT", "x", false, 2, 2, "ALT\r\nx\r\nALT" + kEnd, 1},
        {"no match changes nothing", pad + "\r\nabc", "ALT", "x", false, 1, 99, pad + "\r\nabc" + kEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t h = load_text(c.text);
        ASSERT_GT(h, 0);
        // A range of 1 to 99 may reach past the last line. The result counts matches, not lines:
        // the line ALT ALT adds two.
        EXPECT_EQ(recedit::replace_all(h, c.find, c.with, c.ignore_case, c.first, c.last, false), c.replaced);
        const std::string img = image(h);
        EXPECT_EQ(img, c.image);
        EXPECT_EQ(CDTIZ(int16_t{5}, h), static_cast<int32_t>(c.image.size()));
        const size_t last_cr = img.rfind('\r', img.size() - 4);
        // When the middle one of three ALT lines becomes x, the last line moves from position 11
        // to 9: the CR before it is then at index 6.
        EXPECT_EQ(CDTIZ(int16_t{4}, h), last_cr == std::string::npos ? 1 : static_cast<int32_t>(last_cr) + 3);
        int16_t st = 0;
        CDDZU(int16_t{0}, h, st);
    }
}

TEST_F(StoreTest, DeletingEveryLineLeavesOneBlankLine) {
    const int16_t h = load_text("a\r\nb\r\nc");
    ASSERT_EQ(recedit::delete_lines(h, 2, 3), 0);
    EXPECT_EQ(image(h), "a" + kEnd);
    EXPECT_EQ(CDTIZ(int16_t{4}, h), 1);
    // Deleting the only line empties it instead of removing it, so the count stays 1.
    ASSERT_EQ(recedit::delete_lines(h, 1, 1), 0);
    EXPECT_EQ(image(h), kEnd);
    EXPECT_EQ(CDTIZ(int16_t{3}, h), 1);
    EXPECT_EQ(recedit::longest_line(h, 1, 1), 0);
    // A range whose first line lies after its last gives -1, which keeps it apart from the 0 of a
    // blank line.
    EXPECT_EQ(recedit::longest_line(h, 2, 1), -1);
}

}  // namespace
}  // namespace recedit_test
