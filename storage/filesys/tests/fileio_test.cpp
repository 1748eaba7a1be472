// File access: handles, errors, text lines, attributes, dates, names found
// whatever their case, the read-only recovery and the directory walk.
#include "filesys/fileio.h"

#include <vector>

#include "filesys_fixture.h"
#include "platform/msgbox.h"

using namespace fs_test;

namespace {

// Runs the file routines on real files in a temporary project folder and compares their status,
// the data they return and what is left on disk. Opening or creating gives a positive handle,
// which the read, write, seek and date calls use until it is closed; other routines take a name,
// which may carry a folder in angle brackets. Numbers of notices shown to the user collect in this
// list through a hook, so it has to be empty before the call under test.
std::vector<int16_t> g_messages;
void record_message(int16_t number, int16_t, std::string_view) { g_messages.push_back(number); }

class FilesysFileio : public FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        g_messages.clear();
        // Must follow the base SetUp, which resets the hooks to their defaults and would drop this
        // recorder.
        filesys::set_message_shower(record_message);
    }
    int16_t open(const std::string& name, int16_t mode) {
        Name n(name);
        return C_OPEN(n.buf, sizeof n.buf, mode);
    }
    int16_t create(const std::string& name) {
        Name n(name);
        const int16_t attrs = 0;
        return C_CREAT(n.buf, sizeof n.buf, attrs);
    }
    struct Line {
        int16_t result;
        std::string text;
    };
    // Reads one line into a buffer of '#' marks, so that bytes the routine left alone show up. On
    // status 0 everything from len to the end must be blank; a line that fills the buffer leaves
    // nothing to check. Any other status returns an empty text.
    Line lread(int16_t h, int16_t count) {
        std::string buf(static_cast<size_t>(count), '#');
        int16_t len = -1;
        const int16_t r = C_LREAD(h, buf.data(), count, len);
        if (r == 0) {
            EXPECT_EQ(buf.find_first_not_of(' ', static_cast<size_t>(len)), std::string::npos) << buf;
        }
        return {r, r == 0 ? buf.substr(0, static_cast<size_t>(len)) : std::string()};
    }
};

TEST_F(FilesysFileio, LreadGivesLinesBlankFilledThenEnd) {
    write_file("TWO.TXT", "AB\r\nCD");
    const int16_t h = open("TWO.TXT", 0);
    ASSERT_GT(h, 0);
    std::string buf(10, '#');
    int16_t len = -1;
    EXPECT_EQ(C_LREAD(h, buf.data(), 10, len), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(buf, "AB        ");
    // The last line has no line end but still counts as a line with status 0. Status 1 comes only
    // on the read after it.
    EXPECT_EQ(C_LREAD(h, buf.data(), 10, len), 0);
    EXPECT_EQ(len, 2);
    EXPECT_EQ(buf.substr(0, 2), "CD");
    EXPECT_EQ(C_LREAD(h, buf.data(), 10, len), 1);
    EXPECT_EQ(C_CLOSE(h), 0);
}

TEST_F(FilesysFileio, LreadGoesOnAfterALineLongerThanTheBuffer) {
    write_file("LONG.TXT", "ABCDEFGHIJKL\r\nVWXYZ\r\nXY\nZ\r\n");
    const int16_t h = open("LONG.TXT", 0);
    ASSERT_GT(h, 0);
    // Twelve letters in a buffer of five come out as 5, 5 and 2. VWXYZ fills the buffer exactly,
    // and its line end must not turn up as an extra empty line. The bare LF after XY ends a line
    // just as CR LF does.
    const std::vector<std::string> want = {"ABCDE", "FGHIJ", "KL", "VWXYZ", "XY", "Z"};
    for (const auto& w : want) {
        const Line l = lread(h, 5);
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.text, w);
    }
    EXPECT_EQ(lread(h, 5).result, 1);
}

TEST_F(FilesysFileio, LwriteEndsLinesWithCrLfAndZeilzCountsThem) {
    const int16_t h = create("OUT.TXT");
    ASSERT_GT(h, 0);
    EXPECT_EQ(C_LWRITE(h, "ONE", 3), 0);
    EXPECT_EQ(C_LWRITE(h, "", 0), 0);
    EXPECT_EQ(C_LWRITE(h, "TWO", 3), 0);
    char buf[4];
    // The count is one more than the three line ends in the file. The file has 12 bytes and the
    // buffer only 4, so counting has to carry on across several reads.
    EXPECT_EQ(ZEILZ(h, buf, 4), 4);
    EXPECT_EQ(C_LSEEK(h, 0, 1), 0);  // positioned at the start again
    EXPECT_EQ(C_CLOSE(h), 0);
    EXPECT_EQ(read_file("OUT.TXT"), "ONE\r\n\r\nTWO\r\n");
}

TEST_F(FilesysFileio, WriteOfZeroBytesTruncatesAtThePosition) {
    write_file("T.DAT", "0123456789");
    const int16_t h = open("T.DAT", 2);
    ASSERT_GT(h, 0);
    EXPECT_EQ(C_LSEEK(h, 4, 0), 4);
    char buf[1] = {0};
    const uint32_t addr = velk::to_addr(buf);
    // A length of zero is not a no-op: it cuts the file at the current position, here from ten
    // bytes to four. A caller with nothing to write must not make this call in the middle of a
    // file. C_LWRITE differs, as an empty line there still writes its CR LF.
    EXPECT_EQ(C_WRITE(h, addr, 0), 0);
    EXPECT_EQ(C_IWRITE(h, buf, 0), 0);
    EXPECT_EQ(C_LSEEK(h, 0, 2), 4);
    C_CLOSE(h);
    EXPECT_EQ(read_file("T.DAT"), "0123");
}

TEST_F(FilesysFileio, PositionedTransfersReportAFailedSeek) {
    write_file("P.DAT", "ABCDEFGH");
    const int16_t h = open("P.DAT", 2);
    ASSERT_GT(h, 0);
    char buf[4] = {};
    const uint32_t addr = velk::to_addr(buf);
    EXPECT_EQ(FILESYS_DLES(h, 2, addr, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "CDE");
    // Writes back the first two bytes of the CDE just read, so offset 6 changes from GH to CD. The
    // final content ABCDEFCD depends on the read coming first.
    EXPECT_EQ(FILESYS_DSHR4(h, 6, addr, 2), 2);
    EXPECT_LT(FILESYS_DLES(h, -1, addr, 3), 0);
    // A negative offset has to stop the call before the transfer. Had the write gone ahead at the
    // old position, the content check after closing would show it.
    EXPECT_LT(FILESYS_DSHR(h, -5, addr, 3), 0);
    EXPECT_LT(FILESYS_DLES4(h, -5, addr, 3), 0);
    C_CLOSE(h);
    EXPECT_EQ(read_file("P.DAT"), "ABCDEFCD");
    EXPECT_EQ(FILESYS_DLES(h, 0, addr, 3), -6);  // closed handle
}

TEST_F(FilesysFileio, FailuresAreNegatedSystemCodes) {
    write_file("A.DAT", "a");
    write_file("B.DAT", "b");
    Name a("A.DAT"), b("B.DAT");
    const int16_t rw_excl = 18, create_new = 0x10, flags = 0;
    struct Case {
        const char* what;
        int32_t got, want;
    };
    // Stays open throughout the table, because the "exclusive twice" row gets its -32 only while
    // this handle holds the file.
    const int16_t first = open("A.DAT", rw_excl);
    ASSERT_GT(first, 0);
    // The calls run while the array is being filled, from top to bottom, and the loop below only
    // compares the results. Rows therefore share the same files: the refused create and the
    // refused move must both leave B.DAT intact, which is checked after the loop.
    const Case cases[] = {
        {"missing file", open("NONE.DAT", 0), -2},
        {"missing folder", open("NODIR\\X.DAT", 0), -3},
        {"exclusive twice", open("A.DAT", 0x40), -32},
        {"create new over a file", XOPEN(b.buf, sizeof b.buf, 2, flags, create_new), -80},
        {"move onto a file", C_MOVENT(b.buf, sizeof b.buf, a.buf, sizeof a.buf), -183},
        {"unknown disposition", XOPEN(b.buf, sizeof b.buf, 2, flags, int16_t{0x17}), -87},
        {"malformed notation", open("<ABCDEFGHIJKLM>X.DAT", 0), -3},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(read_file("B.DAT"), "b");
    // The one exception: a refused close is the positive 6.
    EXPECT_EQ(C_CLOSE(int16_t{4711}), 6);
    EXPECT_EQ(C_CLOSE(first), 0);
    EXPECT_EQ(C_CLOSE(first), 6);
}

TEST_F(FilesysFileio, AttribSetsNormalAndReadsBack) {
    write_file("ATT.DAT", "x");
    Name n("att.dat");
    int16_t attrs = plat::kAttrReadOnly;
    EXPECT_EQ(C_ATTRIB(n.buf, sizeof n.buf, attrs), plat::kAttrReadOnly);
    EXPECT_STREQ(n.buf, "ATT.DAT");  // upper-cased in place
    attrs = 0x1000;
    // The argument is both input and output, and it need not match the result: 0x1000 clears the
    // read-only state with result 0, while attrs comes back as 0x80. Set it again before each
    // call.
    EXPECT_EQ(C_ATTRIB(n.buf, sizeof n.buf, attrs), 0);
    EXPECT_EQ(attrs, 0x80);
    attrs = 0;
    EXPECT_EQ(C_ATTRIB(n.buf, sizeof n.buf, attrs), 0);
    Name missing("NONE.DAT");
    EXPECT_EQ(C_ATTRIB(missing.buf, sizeof missing.buf, attrs), -2);
}

TEST_F(FilesysFileio, FiledtConvertsTheYearTo1900Based) {
    const int16_t h = create("D.DAT");
    ASSERT_GT(h, 0);
    // The year field counts from 1980, so 2001 is 21. The packed word is 21 * 512 + 3 * 32 + 1 =
    // 10849.
    int16_t date = static_cast<int16_t>((21 << 9) | (3 << 5) | 1);  // 1 March 2001, packed
    int16_t time = static_cast<int16_t>(12 << 11);
    EXPECT_EQ(FILEDT(3, h, date, time), 0);
    int16_t d = 0, t = 0;
    EXPECT_EQ(FILEDT(0, h, d, t), 0);
    // Mode 0 returns the year counted from 1900, 21 + 80 = 101, while mode 2 below returns the
    // word as it was set. 101 * 512 exceeds the int16_t range and makes d negative, hence the
    // unsigned cast before shifting.
    EXPECT_EQ((static_cast<uint16_t>(d) >> 9) & 0x7F, 101);
    EXPECT_EQ(static_cast<uint16_t>(d) & 0x1FF, (3 << 5) | 1);
    EXPECT_EQ(t, time);
    EXPECT_EQ(FILEDT(2, h, d, t), 0);
    EXPECT_EQ(d, date);
    // Mode 1 takes the 1900-based word back.
    int16_t sys_date = static_cast<int16_t>(static_cast<uint16_t>(date) + 0xA000);
    EXPECT_EQ(FILEDT(1, h, sys_date, time), 0);
    EXPECT_EQ(FILEDT(2, h, d, t), 0);
    EXPECT_EQ(d, date);
    C_CLOSE(h);
    Name n("d.dat");
    int16_t gd = 0, gt = 0, ignored = 7;
    EXPECT_EQ(GETFT(0, n.buf, sizeof n.buf, gd, gt), 1);
    EXPECT_EQ(gd, date);
    // The date fills the upper 16 bits and the time the lower: 10849 and 24576 give 0x2A616000.
    // Joining them with a plain OR works here because this time is positive; a negative one would
    // spread its sign over the date.
    EXPECT_EQ(GETFDT(ignored, n.buf, sizeof n.buf), (static_cast<int32_t>(date) << 16) | time);
    // The first argument is written as well, from 7 to 0, so it has to be a variable the caller
    // can spare.
    EXPECT_EQ(ignored, 0);
    FilesysSystemTime st{};
    EXPECT_EQ(GETFTEX(0, n.buf, sizeof n.buf, st), 1);
    EXPECT_EQ(st.year, 2001);
    EXPECT_EQ(st.month, 3);
    EXPECT_EQ(st.day, 1);
    EXPECT_EQ(st.weekday, 4);  // a Thursday
    EXPECT_EQ(st.hour, 12);
}

TEST_F(FilesysFileio, NamesAreFoundWhateverTheirCase) {
    const int16_t h = create("ABC.TXT");
    ASSERT_GT(h, 0);
    C_CLOSE(h);
    EXPECT_TRUE(stdfs::exists("ABC.TXT"));
    for (const char* name : {"abc.txt", "Abc.Txt", "ABC.TXT", "a?c.*"}) {
        Name n(name);
        EXPECT_EQ(FILEXI(n.buf, sizeof n.buf), 1) << name;
        // The file was created empty, so 0 is its true size. A name that is not found gives -1,
        // which keeps the two apart.
        EXPECT_EQ(GETFS(n.buf, sizeof n.buf), 0) << name;
    }
    write_file("mixed.Dat", "12345");
    // The handle is not kept but stays open, and the -32 from C_UNLINK below depends on that.
    EXPECT_GT(open("MIXED.DAT", 0), 0);
    Name lower("Mixed.dat");
    EXPECT_EQ(GETFS(lower.buf, sizeof lower.buf), 5);
    EXPECT_EQ(C_UNLINK(lower.buf, sizeof lower.buf), -32);  // still open
    Name missing("none.*");
    EXPECT_EQ(FILEXI(missing.buf, sizeof missing.buf), 0);
    EXPECT_EQ(GETFS(missing.buf, sizeof missing.buf), -1);
}

TEST_F(FilesysFileio, CodePage850NamesBecomeUtf8OnDisk) {
    const int16_t h = create("Gr\x81n.txt");  // "Grün" in code page 850
    ASSERT_GT(h, 0);
    C_CLOSE(h);
    // Creating a file puts the plain letters in upper case but leaves the ü small on disk. The
    // lookups below must therefore treat 0x81 and 0x9A as the same letter.
    EXPECT_TRUE(stdfs::exists(stdfs::path(u8"GRüN.TXT")));
    for (const char* name : {"GR\x81N.TXT", "gr\x81n.txt", "GR\x9AN.TXT"}) {  // ü and Ü
        Name n(name);
        EXPECT_EQ(FILEXI(n.buf, sizeof n.buf), 1);
    }
    EXPECT_GT(open("gr\x9an.TXT", 0), 0);
}

TEST_F(FilesysFileio, ReadOnlyFileOfTheProjectIsMadeWritable) {
    write_file("RO.DAT", "x");
    Name n("RO.DAT");
    int16_t ro = plat::kAttrReadOnly;
    ASSERT_EQ(C_ATTRIB(n.buf, sizeof n.buf, ro), plat::kAttrReadOnly);
    const int16_t h = open("ro.dat", 2);
    EXPECT_GT(h, 0);
    // Exactly one notice is expected for the open. The caller still gets a usable handle, and the
    // attribute stays cleared on the file afterwards.
    EXPECT_EQ(g_messages, std::vector<int16_t>{375});
    int16_t attrs = 0;
    EXPECT_EQ(C_ATTRIB(n.buf, sizeof n.buf, attrs) & plat::kAttrReadOnly, 0);
}

TEST_F(FilesysFileio, ReadOnlyNoticeDefaultsToAMessageBox) {
    filesys::set_message_shower(nullptr);
    // Emptied first, so that the single box counted below can only come from this open. Mode 1
    // brings up the notice just as mode 2 does in the test before.
    plat::clear_recorded_boxes();
    write_file("RO.DAT", "x");
    Name n("RO.DAT");
    int16_t ro = plat::kAttrReadOnly;
    ASSERT_EQ(C_ATTRIB(n.buf, sizeof n.buf, ro), plat::kAttrReadOnly);
    EXPECT_GT(open("RO.DAT", 1), 0);
    ASSERT_EQ(plat::recorded_boxes().size(), 1u);
    // Umlauts are expected as single bytes of code page 850, ü as 0x81 and ö as 0x94, not as
    // UTF-8.
    EXPECT_EQ(plat::recorded_boxes()[0].text,
              "Die Datei RO.DAT ist schreibgesch\x81tzt.\n"
              "Damit eine Bearbeitung im VELKOR-System m\x94glich ist, wird\n"
              "der Schreibschutz entfernt.");
}

// A file of the system folder or of another project is made writable with
// the notice, as one of the current project is.
TEST_F(FilesysFileio, ReadOnlyFileOfAnyFolderIsMadeWritable) {
    write_file(root_ / "VELK" / "RO.DAT", "x");
    write_file(root_ / "OTHER" / "RO.DAT", "x");
    for (const char* name : {"<>RO.DAT", "<OTHER>RO.DAT"}) {
        SCOPED_TRACE(name);
        // Both rounds expect a list of exactly one notice, so the one from the first round has to
        // go.
        g_messages.clear();
        Name n(name);
        int16_t ro = plat::kAttrReadOnly;
        ASSERT_EQ(C_ATTRIB(n.buf, sizeof n.buf, ro), plat::kAttrReadOnly);
        const int16_t h = open(name, 2);
        EXPECT_GT(h, 0);
        int16_t attrs = 0;
        EXPECT_EQ(C_ATTRIB(n.buf, sizeof n.buf, attrs) & plat::kAttrReadOnly, 0);
        EXPECT_EQ(g_messages, std::vector<int16_t>{375});
        if (h > 0) C_CLOSE(h);
    }
}

TEST_F(FilesysFileio, NotationOpensInTheSystemFolder) {
    // Two files share the name and differ only in content, so the text read back tells which
    // folder the notation led to.
    write_file(root_ / "VELK" / "SYS.DAT", "system");
    write_file("SYS.DAT", "project");
    const int16_t h = open("<>sys.dat", 0);
    ASSERT_GT(h, 0);
    char buf[16] = {};
    // Asking for 15 bytes of a 6-byte file returns 6, the number read. The last byte of buf stays
    // zero and ends the string for the comparison.
    EXPECT_EQ(C_IREAD(h, buf, 15), 6);
    EXPECT_STREQ(buf, "system");
    C_CLOSE(h);
    Name src("<VELK>SYS.DAT"), dst("COPY.DAT");
    EXPECT_EQ(C_COPY(src.buf, sizeof src.buf, dst.buf, sizeof dst.buf), 0);
    EXPECT_EQ(read_file("COPY.DAT"), "system");
    Name moved("<OTHER>MOVED.DAT");
    // The text has now passed from the system folder through the project to the sibling folder, so
    // the last check covers both the copy and the move.
    EXPECT_EQ(C_MOVENT(dst.buf, sizeof dst.buf, moved.buf, sizeof moved.buf), 0);
    EXPECT_EQ(read_file(root_ / "OTHER" / "MOVED.DAT"), "system");
}

TEST_F(FilesysFileio, DirectoryWalkGivesShortNamesInOrder) {
    stdfs::create_directories("SUB");
    write_file("b.txt", "12");
    write_file("A.TXT", "1");
    write_file("a_rather_long_name.txt", "");
    int16_t ignored = 0;
    Name pattern("*.*");
    const uint32_t h = ENTRY_AUF(ignored, pattern.buf, sizeof pattern.buf);
    ASSERT_NE(h, 0u);
    std::vector<std::string> names;
    FilesysDirEntry rec{};
    while (ENTRY_SUCH(h, rec) == 0) names.push_back(rec.name);
    // The files were created in another order and partly in lower case, yet the walk gives sorted
    // upper-case names. Folders are listed too, while a_rather_long_name.txt is left out because
    // it does not fit the short 8.3 form.
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "SUB"}));
    // Asking again after the end gives -1 again. The walk still has to be closed, and closing it a
    // second time is refused with -6.
    EXPECT_EQ(ENTRY_SUCH(h, rec), -1);
    EXPECT_EQ(ENTRY_ZU(h), 0);
    EXPECT_EQ(ENTRY_ZU(h), -6);

    Name b("B.*");
    EXPECT_EQ(ENTRY_FILEI(b.buf, sizeof b.buf, rec), 0);
    EXPECT_STREQ(rec.name, "B.TXT");
    EXPECT_EQ(rec.size, 2u);
    int16_t attrs = 0;
    Name none("*.XYZ"), sub("SUB");
    // A pattern without a match answers 1 here, not a negative code; a match answers 0 and fills
    // in the attributes.
    EXPECT_EQ(ENTRY_DA(none.buf, sizeof none.buf, attrs), 1);
    EXPECT_EQ(ENTRY_DA(sub.buf, sizeof sub.buf, attrs), 0);
    EXPECT_NE(attrs & plat::kAttrDirectory, 0);
}

}  // namespace
