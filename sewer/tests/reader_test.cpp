// The network file reader and the network store on small network files
// written here, in a project folder of the test's own.
#include "kanal/reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "dindex/dindex.h"
#include "kanal/drawstate.h"
#include "kanal/editor.h"
#include "kanal/geometry.h"
#include "alloc_walk.h"
#include "kanal_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "platform/files.h"
#include "velk/tokens.h"

namespace stdfs = std::filesystem;

namespace kanal_test {

// Runs the network reader on small files in a folder of its own. A test writes a text with kan(),
// reads it with read(), looks at the outcome with stored(), which opens the block file itself
// rather than asking the store, and compares fields with text(). Message boxes are answered by
// keys queued with script() and listed by seen(). Registered networks, block files, the network
// directory and faulty marks all outlast a read, so a test that uses a network number twice must
// drop them or count on them.
class KanalProject : public KanalScreen {
  protected:
    // The base class comes first because dir_ is its member. The block sets are reset before
    // _BLKINI starts them, and the change of directory comes last, so that the bare names used by
    // the tests, such as KAN00400.FLA, resolve inside dir_.
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        TOK_RESET();
        KANVER1(int16_t{0});
        kanal::drawstate_reset();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(dir_);
    }
    // Undoes SetUp in reverse. The networks are dropped while the process is still in the project
    // folder and the block sets still exist. The old directory is back before the base class tears
    // down, so nothing there runs from inside the test folder.
    void TearDown() override {
        KANVER1(int16_t{0});
        kanal::drawstate_reset();
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
        stdfs::current_path(old_cwd_);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    // A network file with CR LF line ends.
    static void kan(int16_t network, const std::string& lines) {
        // Each line of the argument gets CR LF, a last one without a line feed included. Binary
        // mode keeps the two characters as written on any platform. The stream is a temporary, so
        // the file is complete and closed when the statement ends, and a second call for the same
        // network replaces the text.
        std::string text;
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) text += l + "\r\n";
        std::ofstream(kanal::kan_name(network), std::ios::binary) << text;
    }
    // The header goes in zeroed but for the network number. The status starts at -1, so a KANEIN
    // that set none would match neither 0 (read) nor 1 (not read). The header is handed out after
    // a failed read too, so a caller checks the status before using it.
    static int16_t read(int16_t network, int16_t flags, VS* out = nullptr) {
        VS h;
        std::memset(&h, 0, sizeof h);
        h.NETZ = network;
        int16_t status = -1;
        KANEIN(flags, h, status);
        if (out != nullptr) *out = h;
        return status;
    }
    // Record n of the stored block file.
    static IS stored(int16_t network, int32_t n) {
        IS r;
        // A block file that is missing or too short leaves zeros here rather than stack contents,
        // so the expectations fail in the same way each time.
        std::memset(&r, 0, sizeof r);
        std::string name = kanal::kan_name(network);
        // Swaps the last three characters of the name, KAN00200.VLK becoming KAN00200.BLK.
        name.replace(name.size() - 3, 3, "BLK");
        std::ifstream in(name, std::ios::binary);
        // Record numbers count from 1, as the neighbour lists in the records do; record_position
        // turns them into byte offsets.
        in.seekg(static_cast<std::streamoff>(kanal::record_position(n)));
        in.read(reinterpret_cast<char*>(&r), sizeof r);
        return r;
    }
    // Fields have a fixed width and need not end in a NUL, so the width is passed in. Blanks and
    // NULs are cut at the end only, and a field of nothing else gives an empty string.
    static std::string text(const char* field, size_t n) {
        std::string s(field, n);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
        return s;
    }
    stdfs::path old_cwd_;
};

}  // namespace kanal_test

namespace {

using kanal_test::KanalProject;
using kanal_test::seen;

const char* const kNet = "NETZ\n SHERKUNFT=KAN-DATEI\n";

using KanalReader = KanalProject;

// A file with heads but no manhole gives status 1, and no box explains it.
TEST_F(KanalReader, OnlyProjectAndNetworkIsNoNetwork) {
    kan(1, std::string("PROJEKT\n AGEBER=\"Stadt\", PNUMMER=7\n") + kNet);
    EXPECT_EQ(read(1, 0), 1);
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(stdfs::exists("KAN00100.BLK")) << "a failed read leaves no block file";
}

// No pipe leaves B, yet it has a record of its own, with $$END as its end manhole and the end
// invert of A-B, 100.5, as its SA. B is also defined after the pipe that names it, so the reader
// has to settle that reference later.
TEST_F(KanalReader, OutfallTakesTheInvertOfItsInflow) {
    kan(2, std::string(kNet) +
               "SCHACHT A, 105.0\n RECHTS=0, HOCH=0\n"
               "HALTUNG A, B, 101.0, 100.5\n NENNWEITE=300, PRO=\"Kreis\"\n"
               "SCHACHT B, 104.0\n RECHTS=50, HOCH=0\n");
    VS h;
    ASSERT_EQ(read(2, 0, &h), 0);
    // The unary plus here and below hands the macro a copy of the value, where the bare field
    // would be bound by reference.
    EXPECT_EQ(+h.NSATZ, 2);
    // Both bits must be set; the mask lets other bits of FLAG be what they are.
    EXPECT_EQ(+h.FLAG & (kanal::kFromFile | kanal::kCentre), kanal::kFromFile | kanal::kCentre);
    const IS a = stored(2, 1), b = stored(2, 2);
    EXPECT_EQ(text(a.AKNOT, 18), "A");
    EXPECT_EQ(text(a.EKNOT, 18), "B");
    EXPECT_EQ(text(b.EKNOT, 18), "$$END");
    EXPECT_FLOAT_EQ(+b.SA, 100.5f);
    // No RWAND is given, so 30 is worked out by the reader, a tenth of the nominal width 300. The
    // overflow test below shows that a given thickness is kept.
    EXPECT_EQ(+a.HWD, 30);
    EXPECT_EQ(+a.BPROF, 300);
    EXPECT_DOUBLE_EQ(+a.R2, 50.0);
    EXPECT_DOUBLE_EQ(+a.HLEN, 50.0);
    // The invert falls from 101.0 to 100.5, which is 0.5 over the length of 50, or 10 per
    // thousand.
    EXPECT_NEAR(+a.GEF, 10.0f, 1e-4);
    EXPECT_EQ(+a.NNF, 1);
    // Neighbours are kept as record numbers: A points on to record 2, and B points back to record
    // 1.
    EXPECT_EQ(+a.NF[0], 2);
    EXPECT_EQ(+b.NVG, 1);
    EXPECT_EQ(+b.VG[0], 1);
    EXPECT_EQ(+a.SLANG, 1000);
    EXPECT_NEAR(+a.UFS, 101.0f - 0.30f - 0.030f, 1e-4);
    EXPECT_EQ(std::string(a.ISVER, 4), "V007");
    EXPECT_EQ(text(a.PROART, 40), "Kreis") << "PRO in a pipe block is its profile";
}

// Three pipes leave A and take records 1 to 3 in file order. Each of them lists all three, itself
// included, in NFS. FLAG is 100 on the first two and 1 on the last, whatever keyword brought the
// pipe in. The comment line inside the first pipe must not end its block, or RWAND=12 would be
// lost.
TEST_F(KanalReader, OverflowsOfOneManhole) {
    kan(3, std::string(kNet) +
               "SCHACHT A, 105\n"
               "HALTUNG A, B, 101, 100\n NENNWEITE=300\n* a comment between parameter lines\n RWAND=12\n"
               "ENTLASTUNG A, C, 101, 100\n"
               "* a comment between blocks\n"
               "ENTLASTUNG A, D, 101, 100\n"
               "SCHACHT B, 104\nSCHACHT C, 104\nSCHACHT D, 104\n");
    ASSERT_EQ(read(3, 0), 0);
    const int16_t flags[3] = {100, 100, 1};
    for (int32_t n = 1; n <= 3; ++n) {
        const IS r = stored(3, n);
        EXPECT_EQ(+r.FLAG, flags[n - 1]) << n;
        ASSERT_EQ(+r.NNS, 3) << n;
        EXPECT_EQ(+r.NFS[0], 1);
        EXPECT_EQ(+r.NFS[1], 2);
        EXPECT_EQ(+r.NFS[2], 3);
        EXPECT_EQ(text(r.SKNOT, 18), "A");
    }
    EXPECT_EQ(+stored(3, 1).HWD, 12) << "a wall thickness read stays";
    EXPECT_EQ(text(stored(3, 3).EKNOT, 18), "D");
}

// The last area of a pipe stays in its record and the ones before it go to the area file at 16
// bytes each. In the first case F1 and F2 are filed, 2 entries and 32 bytes. In the second F2 has
// zero values and is left out, so 1 entry and 16 bytes remain. F3 is in the record both times.
TEST_F(KanalReader, AreasBeyondThePipesLastGoToTheAreaFile) {
    struct Case {
        const char* areas;
        int16_t count;
        uintmax_t bytes;
    };
    const Case cases[] = {
        {" 1NRFL=F1, 1FL=0.5, 1BEF=40, 1EIN=10\n 2NRFL=F2, 2FL=0.7\n 3NRFL=F3, 3FL=1.5\n", 2, 32},
        {" 1NRFL=F1, 1FL=0.5\n 2NRFL=F2, 2FL=0, 2EIN=0\n 3NRFL=F3, 3FL=1.5\n", 1, 16},
    };
    for (const Case& c : cases) {
        kan(4, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\n" + c.areas + "SCHACHT B, 104\n");
        VS h;
        ASSERT_EQ(read(4, 0, &h), 0) << c.areas;
        const IS r = stored(4, 1);
        EXPECT_EQ(+r.FLANZ, c.count);
        // The position counts from 0: this pipe's areas start at the head of the area file.
        EXPECT_EQ(+r.FLPOS, 0);
        EXPECT_EQ(text(r.FLNR, 5), "F3");
        EXPECT_FLOAT_EQ(+r.FLGR, 1.5f);
        EXPECT_NE(+h.FLAG & kanal::kHasAreas, 0);
        ASSERT_EQ(stdfs::file_size("KAN00400.FLA"), c.bytes);
        std::ifstream in("KAN00400.FLA", std::ios::binary);
        char first[16];
        in.read(first, sizeof first);
        // The number is padded with blanks to five characters in the file, so the comparison is by
        // length and not up to a NUL.
        EXPECT_EQ(std::string(first, 5), "F1   ");
        // The next case uses network 4 again. The registered network is dropped before its block
        // file is deleted, and with both gone the next read has to take the new text.
        KANVER1(int16_t{0});
        stdfs::remove("KAN00400.BLK");
    }
}

TEST_F(KanalReader, UnknownNamesInLoadAndCheckMode) {
    const std::string sart = std::string(kNet) + "SCHACHT A, 105\n SART=3\n";
    kan(5, sart);
    EXPECT_EQ(read(5, 0), 1);
    EXPECT_TRUE(seen().empty()) << "no message in load mode";
    script("<Enter>");
    EXPECT_EQ(read(5, kanal::kReadCheck), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: unbekanntes Kennwort bzw. Parameter SART.")) << seen()[0].all();

    kan(5, std::string(kNet) + "SCHACHT A, 105\n QQQ=3\n");
    for (int16_t flags : {int16_t{0}, kanal::kReadCheck}) {
        // The boxes add up over reads, so the list is emptied before each one whose boxes are
        // counted.
        seen().clear();
        script("<Enter>");
        EXPECT_EQ(read(5, flags), 1);
        ASSERT_EQ(seen().size(), 1u) << flags;
        // The \x81 is the u with umlaut of the DOS code page. The escape ends before the l because
        // that is no hexadecimal digit; a letter from a to f there would be drawn into the number.
        EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: QQQ ist ung\x81ltiges Kennwort oder Parametername!"))
            << seen()[0].all();
    }
    seen().clear();
    EXPECT_EQ(read(5, kanal::kReadQuiet), 1);
    EXPECT_EQ(read(5, kanal::kReadSilent), 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(KanalReader, Duplicates) {
    kan(6, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nENTLASTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    script("<Enter>");
    EXPECT_EQ(read(6, 0), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 5: Haltung A-B")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows("bereits in Zeile 4 definiert!")) << seen()[0].all();

    kan(6, std::string(kNet) + "SCHACHT A, 105\nSCHACHT A, 104\n");
    seen().clear();
    EXPECT_EQ(read(6, 0), 1);
    EXPECT_TRUE(seen().empty()) << "a duplicate manhole is silent in load mode";
    script("<Enter>");
    EXPECT_EQ(read(6, kanal::kReadCheck), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 4: Schacht A")) << seen()[0].all();
}

// Z stands first in the file and has record 1, so the pipe from M1 has record 2 and the one from
// M9 has record 10. VG has room for eight numbers, 2 to 9. The ninth pipe must change neither the
// count nor the memory behind the list.
TEST_F(KanalReader, NinthNeighbourStaysOutOfTheLists) {
    std::string lines = std::string(kNet) + "SCHACHT Z, 100\n";
    for (int i = 1; i <= 9; ++i)
        lines += "SCHACHT M" + std::to_string(i) + ", 105\nHALTUNG M" + std::to_string(i) + ", Z, 101, 100\n";
    kan(7, lines);
    ASSERT_EQ(read(7, 0), 0);
    const IS z = stored(7, 1);
    EXPECT_EQ(+z.NVG, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(+z.VG[i], i + 2);
    EXPECT_EQ(+z.NNF, 0) << "the word after the list is untouched";
}

TEST_F(KanalReader, MoreRecordsThanSixteenBitsNeverWritten) {
    std::string lines = "NETZ\n SHERKUNFT=OHNE\n";
    // One manhole more than 32767, the largest value of a signed 16-bit record number. Such a
    // network is refused as a whole instead of being stored with numbers that have wrapped round.
    for (int i = 1; i <= 32768; ++i) lines += "SCHACHT S" + std::to_string(i) + ", 1\n";
    kan(8, lines);
    script("<Enter>");
    EXPECT_EQ(read(8, 0), 1);
    EXPECT_FALSE(stdfs::exists("KAN00800.BLK"));
}

// Follows the faulty mark of one network through four reads. The bad height sets it, a plain read
// of the mended file is then refused, a check read takes the file and clears the mark, and the
// mark is seen to be gone.
TEST_F(KanalReader, MissingFileAndFaultyMark) {
    script("<Enter>");
    EXPECT_EQ(read(9, 0), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Datei KAN00900.VLK wurde nicht gefunden!")) << seen()[0].all();
    seen().clear();
    EXPECT_EQ(read(9, kanal::kReadQuiet), 1);
    EXPECT_TRUE(seen().empty());

    // KZ_VER is given a variable for the network number here and in the tests below, not a
    // literal.
    int16_t n = 9;
    KZ_VER(int16_t{1}, n, int16_t{0});
    kan(9, std::string(kNet) + "SCHACHT A, x\n");
    EXPECT_EQ(read(9, 0), 1);
    // Bit 4 of the value KZ_VER gives in mode 10 is the faulty mark; the mask leaves the other
    // bits out of the test.
    EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}) & 4, 4);
    kan(9, std::string(kNet) + "SCHACHT A, 1\n");
    EXPECT_EQ(read(9, 0), 1) << "a faulty file is read in check mode only";
    EXPECT_EQ(read(9, kanal::kReadCheck), 0);
    EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}) & 4, 0);
}

// A network file another program holds open ends the read quietly: no box,
// the network not marked faulty, and it reads once the program lets go.
TEST_F(KanalReader, FileHeldByAnotherProgramEndsTheReadQuietly) {
    kan(15, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    int16_t n = 15;
    KZ_VER(int16_t{1}, n, int16_t{0});
    // A full path, so the child's open does not depend on its current directory.
    const std::string path = (stdfs::current_path() / "KAN01500.VLK").string();
    // One pipe for each direction: the child reports on ready that it has the file, and the parent
    // releases it on done.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // A second process is needed because the hold has to belong to another program; a handle
    // opened by the test itself would be the reader's own process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the other program's own handle, held until the test lets go.
        plat::files_reset();
        plat::OpenSpec spec;
        spec.access = plat::Access::kReadWrite;
        spec.share = plat::Share::kNone;
        // The outcome is sent to the parent, so a child that failed to get the file cannot pass
        // for one that holds it.
        const char held = plat::file_open(path, spec) > 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        // The child waits here with the file open. It has its own copy of the write end of done,
        // so closing that end in the parent would not wake it; the byte must be written.
        char c = 0;
        (void)!::read(done[0], &c, 1);
        // Leaves without running destructors or exit handlers, which belong to the parent's test
        // run and would otherwise run twice.
        _exit(0);
    }
    char held = 0;
    // Blocks until the child has tried the open, so the read below cannot start before the file is
    // held.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    seen().clear();
    // Keys for boxes that should not come: if one did, it would be answered and then be listed by
    // seen().
    script("<Enter>\n<Enter>\n<Enter>");
    // The status is kept and compared further down, after the child has been released and waited
    // for.
    const int16_t status = read(15, kanal::kReadShowFile);
    const char c = 'x';
    (void)!::write(done[1], &c, 1);
    int wstatus = 0;
    // Once the child has ended, its handle is closed by the system, which the last read of this
    // test depends on.
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    EXPECT_EQ(status, 1);
    // The text after the macro is evaluated only when the expectation fails, and then the list is
    // not empty, so front() has an element.
    EXPECT_TRUE(seen().empty()) << seen().front().all();
    EXPECT_EQ(KZ_VER(int16_t{10}, n, int16_t{0}) & 4, 0) << "the faulty mark is left as it was";
    EXPECT_EQ(read(15, 0), 0) << "read once the other program let go";
}

// A line ends at its carriage return, and the character after it is passed
// over; a line feed alone ends no line, so a file of line feeds only is one
// faulty line.
TEST_F(KanalReader, LinesEndAtTheCarriageReturn) {
    // The texts are written out with their line ends, since kan() would put CR LF on every line.
    const struct {
        const char* what;
        std::string text;
        int16_t status;
        int16_t records;
    } cases[] = {
        {"CR LF", "NETZ\r\n SHERKUNFT=KAN-DATEI\r\nSCHACHT A, 105\r\nHALTUNG A, B, 101, 100\r\nSCHACHT B, 104\r\n", 0,
         2},
        {"lone CR", "NETZ\rX SHERKUNFT=KAN-DATEI\rXSCHACHT A, 105\rXHALTUNG A, B, 101, 100\r\nSCHACHT B, 104", 0, 2},
        {"LF only", "NETZ\n SHERKUNFT=KAN-DATEI\nSCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share network 16, so the one read before is dropped first.
        KANVER1(int16_t{0});
        std::ofstream(kanal::kan_name(16), std::ios::binary | std::ios::trunc) << c.text;
        VS h;
        EXPECT_EQ(read(16, kanal::kReadQuiet, &h), c.status);
        if (c.status == 0) {
            EXPECT_EQ(+h.NSATZ, c.records);
        }
    }
}

// The reader must take the lines held by the editor and not those on disk. The file still says A
// when it is read, so a Q in the stored record can have come from the editor alone.
TEST_F(KanalReader, TextInTheEditorIsRead) {
    kan(14, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    char name[] = "KAN01400.VLK";
    int16_t handle = 0, status = -1;
    int32_t count = 0;
    CDDLES(int16_t{0}, handle, name, sizeof name, count, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(count, 5);
    // Edited in the editor, not yet saved.
    CDEWRT(handle, 3, "SCHACHT Q, 105", 14, int16_t{14}, status);
    // The pipe is changed together with the manhole, because its start has to name a manhole that
    // the text defines. The 14 and 22 are the lengths of the two new lines.
    CDEWRT(handle, 4, "HALTUNG Q, B, 101, 100", 22, int16_t{22}, status);
    ASSERT_EQ(read(14, 0), 0);
    EXPECT_EQ(text(stored(14, 1).SKNOT, 18), "Q");
    CDDZU(int16_t{0}, handle, status);
}

// A read that fails leaves the editor that holds the file at the line
// where reading stopped: the faulty line, or the keyword line of a block
// whose structure is wrong. Not so for a quiet or silent read, nor when the
// fault is told in a box of its own.
TEST_F(KanalReader, FailedReadLeavesTheEditorAtTheLineWhereItStopped) {
    const std::string faulty = std::string(kNet) + "SCHACHT A, 105\nSCHACHT B, x\nSCHACHT C, 103\n";
    const std::string loop =
        std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, A, 101, 100\n NENNWEITE=300\nSCHACHT B, 104\n";
    const std::string good = std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n";
    struct Case {
        int16_t network;
        // A reference to one of the three strings above, which outlive the table.
        const std::string& text;
        int16_t flags;
        int32_t line;
    };
    // Each case has a network number of its own, because a failed read may leave the network
    // marked as faulty and a plain read would then be refused before it reached a line.
    const Case cases[] = {
        {21, faulty, 0, 4},
        {22, faulty, kanal::kReadQuiet, 1},
        {23, faulty, kanal::kReadSilent, 1},
        {24, faulty, kanal::kReadShowFile, 1},
        {25, loop, kanal::kReadCheck, 4},  // reading had gone on to line 6
        {26, good, 0, 1},
    };
    for (const Case& c : cases) {
        recedit::reset();
        recedit::editor_reset();
        kan(c.network, c.text);
        std::string name = kanal::kan_name(c.network);
        // The name is handed over as a field of 60 characters filled up with NULs, and the length
        // passed is that of the field.
        name.resize(60, '\0');
        int16_t handle = 0, status = -1;
        int32_t count = 0;
        CEDAUF(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), handle, count, status);
        ASSERT_EQ(status, 0);
        int32_t line = 1;
        int16_t column = 1;
        CEE_POS(int16_t{257}, int16_t{0}, handle, line, column);
        script("<Enter>");
        read(c.network, c.flags);
        CEE_POS(int16_t{0}, int16_t{0}, handle, line, column);
        EXPECT_EQ(line, c.line) << c.network;
        if (c.line != 1) {
            // Starts zeroed, so a line number of 4 must have been put there by the call.
            RecLineBuffer b{};
            COEDZINFO(int16_t{1}, &b);
            EXPECT_EQ(b.line, c.line) << "that line in the line buffer";
        }
        CEDEND();
    }
    recedit::editor_reset();
}

// Two equal files, so the marks alone can make the difference: both networks are shown, and 12 is
// marked faulty as well. KANALL has to pass over both while the drawing is off and over 12 once it
// is on.
TEST_F(KanalReader, RedrawReadsOnlyShownGoodNetworks) {
    kan(11, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    kan(12, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    int16_t shown = 11, faulty = 12;
    KZ_VER(int16_t{3}, shown, int16_t{0});
    KZ_VER(int16_t{3}, faulty, int16_t{0});
    KZ_VER(int16_t{8}, faulty, int16_t{0});
    KANALL();
    EXPECT_EQ(kanal::registry_count(), 0) << "the sewer drawing is off";
    kanal::set_drawing(true);
    KANALL();
    EXPECT_EQ(kanal::registry_count(), 1);
    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 12;
    // Starts at 0, the answer for a registered network, so the expected 1 must come from KANVER.
    int16_t status = 0;
    KANVER(int16_t{1}, h, status);
    EXPECT_EQ(status, 1) << "the faulty network is not read";
}

// Work memory refused anywhere in a read: the network is read whole or not
// at all, no exception reaches the reader's guard, and neither the network
// file nor the work set it opened stays open.
TEST_F(KanalReader, RefusedMemoryEndsTheReadWithNothingLeftOpen) {
    // The pipe has an area, so the walk covers the allocations made for areas as well.
    kan(4, std::string(kNet) +
               "SCHACHT A, 105.0\n RECHTS=0, HOCH=0\n"
               "HALTUNG A, B, 101.0, 100.5\n NENNWEITE=300, 1NRFL=F1, 1FL=0.5, 1BEF=40\n"
               "SCHACHT B, 104.0\n RECHTS=50, HOCH=0\n");
    // Taken before the first read; each step has to come back to this number of open files.
    const int32_t files = plat::open_file_count();
    // The first function prepares each step, the second is the read that has an allocation
    // refused, and the third judges it. The preparation drops the network and deletes its block
    // file, so each step works from the text and not from the stored form.
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            KANVER1(int16_t{0});
            stdfs::remove("KAN00400.BLK");
            script("<Enter>\n<Enter>");
        },
        [&] {
            VS h;
            // Status 0 with a record count other than 2 becomes -100, which the check below
            // rejects. A network read in part thus cannot pass for a good one, while a plain
            // refusal comes through as 1.
            const int16_t r = read(4, kanal::kReadQuiet, &h);
            // A network read is held whole (its stored form is only a cache).
            return r == 0 && h.NSATZ == 2 ? int64_t{0} : r == 0 ? int64_t{-100} : int64_t{r};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // A guard further down may have caught the refusal, but the last one to act must not
            // be that of KANEIN.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "KANEIN");
            }
            EXPECT_TRUE(result == 0 || result == 1) << result;
            // A good read keeps its work set open, so the network is dropped before the files are
            // counted.
            KANVER1(int16_t{0});
            EXPECT_EQ(plat::open_file_count(), files);
        });
    // A walk that met no allocation would have tested nothing.
    EXPECT_GT(allocations, 0);
}

using KanalStore = KanalProject;

// A fixed base: the stored date stamp has a resolution of two seconds, and
// two stamps taken from the clock a moment apart could fall either side.
void set_time(const char* name, int hours) {
    // Fields not set below stay zero. The year counts from 1900 and the month from 0, and -1 for
    // tm_isdst leaves summer time to mktime.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_hour = 9;
    t.tm_isdst = -1;
    // File times have a clock of their own in the library, so the system time is converted before
    // the hours are added.
    const auto base = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    stdfs::last_write_time(name, base + std::chrono::hours(hours));
}

// The two texts differ in names but not in length, so size and date stamp can be made equal and
// the store cannot tell them apart. The name in record 1 then shows where the network came from: A
// from the store, X from the new text.
TEST_F(KanalStore, NewDateStampReadsTheFileAgain) {
    const std::string first = std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n";
    const std::string other = std::string(kNet) + "SCHACHT X, 105\nHALTUNG X, Y, 101, 100\nSCHACHT Y, 104\n";
    kan(10, first);
    set_time("KAN01000.VLK", 0);
    ASSERT_EQ(read(10, 0), 0);
    ASSERT_TRUE(stdfs::exists("KANALNTZ.VLK"));
    // Without this the network would still be registered, and the next read would not put the
    // directory to the test.
    KANVER1(int16_t{0});

    // Same size and date stamp: the stored network is used.
    kan(10, other);
    set_time("KAN01000.VLK", 0);
    VS h;
    ASSERT_EQ(read(10, 0, &h), 0);
    EXPECT_EQ(text(stored(10, 1).AKNOT, 18), "A");
    // A network taken from the store comes with an open block set too, and its records can be read
    // through LUN.
    EXPECT_GT(+h.LUN, 0);
    IS r;
    ASSERT_TRUE(kanal::read_record(h.LUN, 1, r));
    EXPECT_EQ(text(r.AKNOT, 18), "A");
    KANVER1(int16_t{0});

    // Two days later with the same size: the date stamp alone must make the reader go back to the
    // text.
    set_time("KAN01000.VLK", 48);
    ASSERT_EQ(read(10, 0), 0);
    EXPECT_EQ(text(stored(10, 1).AKNOT, 18), "X");
}

// A network whose coordinates come from the point database goes out of date when points change,
// even if its own file does not. The three reads give A from the text, A from the store, and X
// once a point has been added.
TEST_F(KanalStore, PointAddedReadsTheNetworkAgain) {
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    const auto add = [](const char* number, double e, double n) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        // The number is a field filled with blanks, not a C string, so the characters are copied
        // over the blanks without the closing NUL.
        std::memset(p.number, ' ', sizeof p.number);
        std::memcpy(p.number, number, std::strlen(number));
        p.easting = e;
        p.northing = n;
        return PDB_PNEU(db, int16_t{0x0131}, p);
    };
    // The points of both texts exist before the first read, so Z is the one change to the database
    // between the later reads.
    for (const char* m : {"A", "X"}) ASSERT_GT(add(m, 0, 0), 0);
    for (const char* m : {"B", "Y"}) ASSERT_GT(add(m, 50, 0), 0);
    // Manhole points from the point database: no NETZ line.
    kan(13, "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    set_time("KAN01300.VLK", 0);
    ASSERT_EQ(read(13, 0), 0);
    // The file gives no coordinates; the 50 is the easting of point B.
    EXPECT_DOUBLE_EQ(+stored(13, 1).R2, 50.0);
    EXPECT_GT(+stored(13, 1).INP, 0);
    KANVER1(int16_t{0});

    kan(13, "SCHACHT X, 105\nHALTUNG X, Y, 101, 100\nSCHACHT Y, 104\n");
    set_time("KAN01300.VLK", 0);
    ASSERT_EQ(read(13, 0), 0);
    EXPECT_EQ(text(stored(13, 1).AKNOT, 18), "A") << "taken from the store";
    KANVER1(int16_t{0});

    // Z is not a manhole of either text. A new point anywhere is enough to make the stored form
    // stale.
    ASSERT_GT(add("Z", 7, 7), 0);
    ASSERT_EQ(read(13, 0), 0);
    EXPECT_EQ(text(stored(13, 1).AKNOT, 18), "X") << "read again after the point was added";
    KANVER1(int16_t{0});
    PDB_ZU(int16_t{0});
}

TEST_F(KanalStore, DamagedStoredFormIsReadAgain) {
    kan(15, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    set_time("KAN01500.VLK", 0);
    ASSERT_EQ(read(15, 0), 0);
    KANVER1(int16_t{0});
    // A block file cut short, and a directory with a torn last record.
    stdfs::resize_file("KAN01500.BLK", 100);
    // The first entry of 128 bytes stays whole and the one after it is cut at 60, so the end of
    // the directory can no longer be recognised.
    stdfs::resize_file("KANALNTZ.VLK", 128 + 60);
    script("<Enter>");
    VS h;
    ASSERT_EQ(read(15, 0, &h), 0);
    EXPECT_EQ(+h.NSATZ, 2);
    EXPECT_EQ(stdfs::file_size("KAN01500.BLK"), 1024u);
    EXPECT_EQ(stdfs::file_size("KANALNTZ.VLK"), 256u) << "the header and a new end record";
    KANVER1(int16_t{0});

    // A header that claims more records than its block file holds.
    std::string dir;
    {
        std::ifstream in("KANALNTZ.VLK", std::ios::binary);
        dir.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The entry is copied out, changed and copied back, since the bytes of a string need not be
    // aligned for a VS.
    VS v;
    std::memcpy(&v, dir.data(), sizeof v);
    // The text file keeps its size and stamp, so the count is the only sign that the stored form
    // is wrong. The reader has to compare it with the block file and come back with 2.
    v.NSATZ = 40000;
    std::memcpy(dir.data(), &v, sizeof v);
    std::ofstream("KANALNTZ.VLK", std::ios::binary) << dir;
    ASSERT_EQ(read(15, 0, &h), 0);
    EXPECT_EQ(+h.NSATZ, 2);
}

// A read from the stored form with each allocation refused in turn: the
// store answers the refusal itself (never its guard) and no file of it, the
// network directory among them, stays open.
TEST_F(KanalStore, RefusedMemoryLeavesNoFileOfTheStoreOpen) {
    // A first read makes the stored form that the walk works on; dropping the network then gives
    // the count of files with nothing held.
    kan(16, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    set_time("KAN01600.VLK", 0);
    ASSERT_EQ(read(16, kanal::kReadQuiet), 0);
    KANVER1(int16_t{0});
    const int32_t files = plat::open_file_count();
    // Each step first reads the network in full to restore the stored form, then drops it, so the
    // read under test finds a good block file and directory entry but no registered network.
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            // The stored form as a good read leaves it, a refused one removes it.
            KANVER1(int16_t{0});
            script("<Enter>\n<Enter>\n<Enter>");
            EXPECT_EQ(read(16, kanal::kReadQuiet), 0);
            KANVER1(int16_t{0});
        },
        [&] {
            VS h;
            const int16_t r = read(16, kanal::kReadQuiet, &h);
            return r == 0 && h.NSATZ == 2 ? int64_t{0} : r == 0 ? int64_t{-100} : int64_t{r};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // Stricter than the walk over the text: here no guard at all may have acted.
            EXPECT_EQ(step.guarded, 0);
            EXPECT_TRUE(result == 0 || result == 1) << result;
            KANVER1(int16_t{0});
            EXPECT_EQ(plat::open_file_count(), files);
        });
    EXPECT_GT(allocations, 0);
}

// A new network goes where the end record was, and a fresh end record follows it. The order is
// that of arrival, 3, 7, 5, not that of the numbers. With four records of 128 bytes the end record
// starts at byte 384.
TEST_F(KanalStore, DirectoryEntryOverTheEndRecord) {
    std::string dir;
    for (int16_t n : {int16_t{3}, int16_t{7}}) {
        VS v;
        std::memset(v.NTEXT, ' ', sizeof v.NTEXT);
        VS_INI(0, v);
        v.NETZ = n;
        dir.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // The end record is 128 bytes of 0xFF, as long as an entry.
    dir.append(128, static_cast<char>(0xFF));
    std::ofstream("KANALNTZ.VLK", std::ios::binary) << dir;
    VS h;
    std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
    VS_INI(0, h);
    h.NETZ = 5;
    int16_t status = 0;
    // The 12 is the length of the file name, without its NUL.
    EXPECT_EQ(KAN_NTZ(int16_t{1}, h, "KAN00500.VLK", 12, int16_t{5}, status), 0);
    std::ifstream in("KANALNTZ.VLK", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(got.size(), 4u * 128);
    const int16_t want[3] = {3, 7, 5};
    for (int i = 0; i < 3; ++i) {
        VS v;
        std::memcpy(&v, got.data() + i * 128, 128);
        EXPECT_EQ(+v.NETZ, want[i]);
    }
    EXPECT_EQ(got.substr(384), std::string(128, static_cast<char>(0xFF)));
}

TEST_F(KanalStore, RegistryRemovesAndClears) {
    VS a;
    std::memset(&a, 0, sizeof a);
    a.NETZ = 4;
    // No block set belongs to this network, so removing it has nothing to close.
    a.LUN = 0;
    int16_t status = 0;
    // Mode 2 enters the network, mode 1 asks for it with status 0 for found and 1 for not found,
    // and mode 8 takes it out.
    KANVER(int16_t{2}, a, status);
    EXPECT_EQ(kanal::registry_count(), 1);
    VS ask;
    std::memset(&ask, 0, sizeof ask);
    ask.NETZ = 4;
    KANVER(int16_t{1}, ask, status);
    EXPECT_EQ(status, 0);
    KANVER(int16_t{8}, ask, status);
    EXPECT_EQ(kanal::registry_count(), 0);

    VS unknown;
    // Filled with a pattern, so bytes left alone by the call would show up in the comparison with
    // zeros. Removing a network that is not registered has to clear the whole header as well.
    std::memset(&unknown, 0x5A, sizeof unknown);
    unknown.NETZ = 6;
    KANVER(int16_t{8}, unknown, status);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&unknown), sizeof unknown), std::string(128, '\0'));
    // The header is all zero by now, so this asks for network 0.
    KANVER(int16_t{1}, unknown, status);
    EXPECT_EQ(status, 1);
}

}  // namespace

namespace {

TEST_F(KanalStore, BlockFileAndDirectoryAreDescribedInTheFileIndex) {
    // The index has to be open before the read, since it is the read that enters the descriptions.
    ASSERT_GE(INFOAUF(int16_t{1}), 0);
    kan(5, std::string(kNet) + "SCHACHT A, 105\nHALTUNG A, B, 101, 100\nSCHACHT B, 104\n");
    ASSERT_EQ(read(5, 0), 0);
    struct Case {
        const char *file, *description;
    };
    for (const Case c : {Case{"KAN00500.BLK", "Kanalnetz 5"}, Case{"KANALNTZ.VLK", "Kanalnetze"}}) {
        std::string name = c.file;
        // One character more than the 40 passed on, so the text keeps a NUL at its end.
        char description[41] = {};
        ASSERT_EQ(INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, 40), 0) << c.file;
        EXPECT_EQ(text(description, 40), c.description);
        uint8_t record[dindex::kRecordSize];
        ASSERT_EQ(INFORD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), int16_t{0}, record), 0);
        // A 16-bit number with the low byte first. The shift binds tighter than the or, so no
        // brackets are needed.
        EXPECT_EQ(record[12] | record[13] << 8, 1) << c.file << " is a binary file";
    }
    INFOZU(int16_t{1});
}

}  // namespace

namespace {

// A network file of fixed-seed values in every form the reader takes:
// plain numbers with signs, blanks and long digit strings, formulas, plain
// and quoted texts (commas inside quotes, joined strings), abbreviated and
// lower-case names, index digits, comment and empty lines.
class Generated {
  public:
    explicit Generated(uint32_t seed) : seed_(seed) {}

    // The manholes form a chain on a grid seven wide: number 9 lies in column 2, row 1. A pipe
    // leads to the next manhole, and some get an overflow to the one after that if it exists. The
    // last manhole ends the loop before a pipe is made and so becomes the outfall.
    std::string network(int manholes, const std::string& settings) {
        std::string s = "* generated network\nPROJEKT\n AGEBER=\"Stadt, Bauamt\", PNUMMER=P-7\n PTEXT='Netz'+' Nord'\n";
        s += "NETZ\n NTEXT=\"Kanalnetz, Nord\", SHERKUNFT=KAN-DATEI, DHERKUNFT=FLUT\n" + settings;
        for (int i = 1; i <= manholes; ++i) {
            s += pick({"SCHACHT", "sch", "BAUW", "Schacht"}) + " " + manhole_name(i) + ", " + real() + "\n";
            s += " RECHTS=" + coordinate(i % 7) + ", HOCH=" + coordinate(i / 7) + "\n";
            if (i % 3 == 0) s += "* a comment between parameter lines\n\n";
            s += " " + pick({"SFUND", "FUNDAMENTS", "SSOHLE", "sf"}) + "=" + real() + ", SWAND = " + integer() +
                 ", STYP=" + text() + ", LEER=" + text() + "\n";
            if (i % 4 == 1) s += " SLAENGE=" + pick({"-1", "1000", "1200", "2*600"}) + "\n";
            if (i == manholes) break;
            s += pipe("HALTUNG", i, i + 1);
            if (i % 5 == 2 && i + 2 <= manholes) s += pipe(pick({"ENTLASTUNG", "ENTL", "en"}), i, i + 2);
        }
        return s;
    }

  private:
    // A small generator of its own, because the standard distributions may give different numbers
    // in different libraries. Unsigned arithmetic wraps as defined, and the upper bits are used,
    // giving 0 to 32767. Each draw moves the state, so adding or dropping one anywhere changes
    // everything after it, and with it the expected hashes.
    uint32_t next() {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 16) & 0x7FFF;
    }
    std::string pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + next() % choices.size());
    }
    // Gives 0 to max - 1, so max must not be 0. Leading zeros are not written: a 7 used as
    // decimals means .7, not .007.
    std::string digits(uint32_t max) { return std::to_string(next() % max); }
    static std::string manhole_name(int i) { return "S" + std::to_string(i); }
    // A pipe's start manhole is compared upper-cased and without blanks.
    std::string start(int i) {
        const std::string n = std::to_string(i);
        switch (next() % 4) {
            case 0: return "s" + n;
            case 1: return "S" + n;
            case 2: return "'S" + n + "'";
            default: return "' S" + n + "'";
        }
    }
    // Grid lines are 40 apart and the decimals add less than 1, so two manholes cannot fall on the
    // same point and no pipe has length zero.
    std::string coordinate(int cell) { return std::to_string(cell * 40) + "." + digits(1000); }
    // The divisor runs from 1 to 7 and the root is taken of nothing negative, so each formula has
    // a value. The last form has a comma inside brackets that must not end the parameter: MAX(1,
    // 42.125) - 0.5 is 41.625.
    std::string real() {
        switch (next() % 12) {
            case 0: return digits(200) + "." + digits(100);
            case 1: return "-" + digits(50) + "." + digits(10);
            case 2: return "+" + digits(300) + ".25";
            case 3: return "  " + digits(100) + "." + digits(1000) + "  ";
            case 4: return digits(100) + "+" + digits(10) + ".5";
            case 5: return "(" + digits(300) + ".5)/" + std::to_string(1 + next() % 7);
            case 6: return "SQRT(" + digits(10000) + ")";
            case 7: return "100.000000000000017";  // beyond the exact digits
            case 8: return "." + digits(100);
            case 9: return digits(100) + ".";
            case 10: return "--" + digits(10) + ".5";
            default: return "MAX(1, " + digits(99) + ".125) - 0.5";
        }
    }
    // Integer parameters also get fractions, signs and formulas, so the hashes fix how those are
    // turned into whole numbers.
    std::string integer() {
        switch (next() % 5) {
            case 0: return digits(400);
            case 1: return digits(300) + ".7";
            case 2: return "-" + digits(20);
            case 3: return "2*" + digits(150);
            default: return "+" + digits(30);
        }
    }
    // The last form puts a backslash and a t into the file, not a tab, because the backslash is
    // doubled here.
    std::string text() {
        switch (next() % 6) {
            case 0: return "B" + digits(10);
            case 1: return "'Beton " + digits(100) + "'";
            case 2: return "\"Kreis, DN " + digits(1000) + "\"";
            case 3: return "'Haupt' + 'strasse " + digits(10) + "'";
            case 4: return "Steinzeug glasiert";
            default: return "'a\\tb'C";
        }
    }
    std::string pipe(const std::string& keyword, int from, int to) {
        std::string s = keyword + " " + start(from) + ", " + manhole_name(to) + ", " + real() + ", " + real() + "\n";
        s += " NRHALTUNG=H" + digits(1000) + ", NRKANAL=" + text() + ", " + pick({"GEF", "GEFAELLE", "ge"}) + "=" +
             real() + ", HL=" + real() + "\n";
        s += " HTYP=" + text() + ", HBREITE=" + integer() + ", MAT=" + text() + ", NENN=" + integer() +
             ", PRO=" + text() + ", STR=" + text() + "\n";
        s += " FL=" + text() + ", MEDIUM=" + pick({"MW", "RW", "'SW'"}) + ", AWSP=" + real() + ", EWSP=" + real() +
             ", QVOLL=" + real() + ", VVOLL=" + real() + ", QTEIL=" + real() + ", VTEIL=" + real() + "\n";
        s += " AENERGIEL=" + real() + ", EENERGIEL=" + real() + ", PKZ=" + integer() + ", AUSHUB=" + real() +
             ", HSTATUS=" + text() + ", KB=" + real() + ", AF=" + real() + ", LEER=" + text() + "\n";
        if (next() % 2 == 0) s += " RWAND=" + integer() + "\n";
        // The limit is drawn afresh on each turn. A first area comes in three of four draws, a
        // second then in two of four and a third in one of four; a fourth is impossible, since the
        // limit is at most 3.
        for (int a = 1; a <= static_cast<int>(next() % 4); ++a) {
            const std::string n = std::to_string(a);
            s += " " + n + "NRFL=F" + digits(100) + ", " + n + "FL=" + real() + ", " + n + "BEF=" + integer() + ", " +
                 n + "EIN=" + integer() + "\n";
        }
        return s;
    }

    uint32_t seed_;
};

// Takes the hash so far and carries on from it, so feeding in the records one by one gives the
// same value as one pass over all their bytes.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211u;
    return h;
}
// Also the result for no data at all, which is what a missing area file would hash to.
constexpr uint64_t kFnvStart = 14695981039346656037u;

struct Field {
    const char* name;
    size_t offset, size;
};
// Name, offset and size come from one identifier and cannot drift apart. The name is also the key
// looked up in the table of expected values.
#define KANAL_FIELD(f) \
    Field { #f, offsetof(IS, f), sizeof(IS::f) }
// WI is not in the table, as its last bit may vary; the test compares it with a fresh calculation
// instead.
const Field kFields[] = {
    KANAL_FIELD(AKNOT),     KANAL_FIELD(EKNOT),     KANAL_FIELD(HNR),    KANAL_FIELD(HSTAT),     KANAL_FIELD(SA),
    KANAL_FIELD(SE),        KANAL_FIELD(HLEN),      KANAL_FIELD(LENEIN), KANAL_FIELD(RLEN),      KANAL_FIELD(GEF),
    KANAL_FIELD(GEFEIN),    KANAL_FIELD(MAT),       KANAL_FIELD(PROART), KANAL_FIELD(PKZ),       KANAL_FIELD(HPROF),
    KANAL_FIELD(BPROF),     KANAL_FIELD(STR),       KANAL_FIELD(AEZNR),  KANAL_FIELD(MEDIUM),    KANAL_FIELD(WSA),
    KANAL_FIELD(WSE),       KANAL_FIELD(QVOLL),     KANAL_FIELD(VVOLL),  KANAL_FIELD(QTEIL),     KANAL_FIELD(VTEIL),
    KANAL_FIELD(EHA),       KANAL_FIELD(EHE),       KANAL_FIELD(KB),     KANAL_FIELD(AF),        KANAL_FIELD(AUSHUB),
    KANAL_FIELD(HWD),       KANAL_FIELD(NRKA),      KANAL_FIELD(HTYP),   KANAL_FIELD(SKNOT),     KANAL_FIELD(SWD),
    KANAL_FIELD(OKD),       KANAL_FIELD(reserved1), KANAL_FIELD(UFS),    KANAL_FIELD(SLANG),     KANAL_FIELD(R1),
    KANAL_FIELD(H1),        KANAL_FIELD(Z1),        KANAL_FIELD(R2),     KANAL_FIELD(H2),        KANAL_FIELD(Z2),
    KANAL_FIELD(SI),        KANAL_FIELD(CO),        KANAL_FIELD(STYP),   KANAL_FIELD(FLAG),      KANAL_FIELD(FLAG2),
    KANAL_FIELD(reserved2), KANAL_FIELD(INP),       KANAL_FIELD(VG),     KANAL_FIELD(NVG),       KANAL_FIELD(NF),
    KANAL_FIELD(NNF),       KANAL_FIELD(reserved3), KANAL_FIELD(NFS),    KANAL_FIELD(NNS),       KANAL_FIELD(FLNR),
    KANAL_FIELD(FLGR),      KANAL_FIELD(FLBEF),     KANAL_FIELD(FLEW),   KANAL_FIELD(reserved4), KANAL_FIELD(FLPOS),
    KANAL_FIELD(FLANZ),     KANAL_FIELD(reserved5), KANAL_FIELD(ISVER),
};
#undef KANAL_FIELD

// Each field of every record, the header without its file stamp and block
// set, and the area file, as read by the reader before it was made faster:
// a changed byte names the field it is in.
TEST_F(KanalReader, ValuesOfEveryFormReadAsBefore) {
    // One row for each field, with the hashes for the two settings. They differ for GEF, RLEN and
    // the header; elsewhere the place where the invert is measured makes no difference.
    struct Expected {
        const char* field;
        uint64_t mitte, rand;
    };
    const Expected expected[] = {
        {"AEZNR", 0xf27f95efde55746bu, 0xf27f95efde55746bu},
        {"AF", 0x9411a32cea8a9e14u, 0x9411a32cea8a9e14u},
        {"AKNOT", 0x00b46186db401f17u, 0x00b46186db401f17u},
        {"AUSHUB", 0x18dc6c7f61c2ea24u, 0x18dc6c7f61c2ea24u},
        {"BPROF", 0x1b321395cc9acfaau, 0x1b321395cc9acfaau},
        {"CO", 0x6a2a286ef45ee602u, 0x6a2a286ef45ee602u},
        {"EHA", 0xc3af85395e77af1cu, 0xc3af85395e77af1cu},
        {"EHE", 0x37d966496447f02bu, 0x37d966496447f02bu},
        {"EKNOT", 0xcd7ae9c6e2e16670u, 0xcd7ae9c6e2e16670u},
        {"FLAG", 0x7c57fa35b05d2985u, 0x7c57fa35b05d2985u},
        {"FLAG2", 0x36fe4d3f1c233d25u, 0x36fe4d3f1c233d25u},
        {"FLANZ", 0x189be1f4895aa21eu, 0x189be1f4895aa21eu},
        {"FLBEF", 0xa75a4c0f4fb55270u, 0xa75a4c0f4fb55270u},
        {"FLEW", 0xcff8379804d84503u, 0xcff8379804d84503u},
        {"FLGR", 0xb47d48251a69fef8u, 0xb47d48251a69fef8u},
        {"FLNR", 0x333b923277fc801eu, 0x333b923277fc801eu},
        {"FLPOS", 0x4f5eb7aac89da9fau, 0x4f5eb7aac89da9fau},
        {"GEF", 0x45702095b294f40au, 0xcbbb023bee99d5e9u},
        {"GEFEIN", 0x4d35031529416694u, 0x4d35031529416694u},
        {"H1", 0x209537d090b81a27u, 0x209537d090b81a27u},
        {"H2", 0xca5d7f7d01181ec7u, 0xca5d7f7d01181ec7u},
        {"HLEN", 0xa6e3840a27e9a34cu, 0xa6e3840a27e9a34cu},
        {"HNR", 0x3ed570270dc97f44u, 0x3ed570270dc97f44u},
        {"HPROF", 0x488b12fe8e68665du, 0x488b12fe8e68665du},
        {"HSTAT", 0xd7df91bebab64574u, 0xd7df91bebab64574u},
        {"HTYP", 0x7cef02b0ca448d82u, 0x7cef02b0ca448d82u},
        {"HWD", 0x5a997320e50fae7bu, 0x5a997320e50fae7bu},
        {"INP", 0x66e368127e9e89a5u, 0x66e368127e9e89a5u},
        {"ISVER", 0x953ce843ea46fe15u, 0x953ce843ea46fe15u},
        {"KB", 0x74c09b810a45ae6eu, 0x74c09b810a45ae6eu},
        {"LENEIN", 0x72b42607d2a31b09u, 0x72b42607d2a31b09u},
        {"MAT", 0xb95abafa45a4b0a6u, 0xb95abafa45a4b0a6u},
        {"MEDIUM", 0xfd578604d74568e4u, 0xfd578604d74568e4u},
        {"NF", 0x23166ebf577ae7b4u, 0x23166ebf577ae7b4u},
        {"NFS", 0x53bbefe4ca72e1cdu, 0x53bbefe4ca72e1cdu},
        {"NNF", 0xe982dc0c6b30fa5cu, 0xe982dc0c6b30fa5cu},
        {"NNS", 0xa5f9d5cd32f0fda5u, 0xa5f9d5cd32f0fda5u},
        {"NRKA", 0x3de273d7660c3c51u, 0x3de273d7660c3c51u},
        {"NVG", 0xac53ddb4aeb10d84u, 0xac53ddb4aeb10d84u},
        {"OKD", 0xd166581c4fff8b7du, 0xd166581c4fff8b7du},
        {"PKZ", 0xe8969b2e6e50cd2fu, 0xe8969b2e6e50cd2fu},
        {"PROART", 0x884bfe98210d02abu, 0x884bfe98210d02abu},
        {"QTEIL", 0x91b68f5115755a59u, 0x91b68f5115755a59u},
        {"QVOLL", 0x88a683dc01769e52u, 0x88a683dc01769e52u},
        {"R1", 0x17942b06ea0b8849u, 0x17942b06ea0b8849u},
        {"R2", 0x194d6f87638b6c94u, 0x194d6f87638b6c94u},
        {"RLEN", 0xbddb46425e074d1au, 0x364f5059d73c9ac3u},
        {"SA", 0x65aac941c3fa861du, 0x65aac941c3fa861du},
        {"SE", 0xef19c142ee9f65eau, 0xef19c142ee9f65eau},
        {"SI", 0xd192763d2e43bcc8u, 0xd192763d2e43bcc8u},
        {"SKNOT", 0x00b46186db401f17u, 0x00b46186db401f17u},
        {"SLANG", 0x5410b602f11e17d9u, 0x5410b602f11e17d9u},
        {"STR", 0xb5ad104c6c24a55du, 0xb5ad104c6c24a55du},
        {"STYP", 0x1710c299364925cfu, 0x1710c299364925cfu},
        {"SWD", 0x1d4b1d3ca9fcd356u, 0x1d4b1d3ca9fcd356u},
        {"UFS", 0x281fae7763bf772au, 0x281fae7763bf772au},
        {"VG", 0x70b856fd0be9b00du, 0x70b856fd0be9b00du},
        {"VTEIL", 0xde0f2489be891a26u, 0xde0f2489be891a26u},
        {"VVOLL", 0x4c66331c9863516eu, 0x4c66331c9863516eu},
        {"WSA", 0xfd6d906386dad27cu, 0xfd6d906386dad27cu},
        {"WSE", 0xf5bcee220938bdd3u, 0xf5bcee220938bdd3u},
        {"Z1", 0xb9d0059d61083025u, 0xb9d0059d61083025u},
        {"Z2", 0xb9d0059d61083025u, 0xb9d0059d61083025u},
        {"areas", 0xe7a0a126354b56d8u, 0xe7a0a126354b56d8u},
        {"header", 0x55e90c770e213a6du, 0xb4be0c0185adfddfu},
        {"reserved1", 0x66e368127e9e89a5u, 0x66e368127e9e89a5u},
        {"reserved2", 0x66e368127e9e89a5u, 0x66e368127e9e89a5u},
        {"reserved3", 0xe120542310fbb4e5u, 0xe120542310fbb4e5u},
        {"reserved4", 0xec32669a74fcae65u, 0xec32669a74fcae65u},
        {"reserved5", 0x5f6a7ce1bb1ca285u, 0x5f6a7ce1bb1ca285u},
    };
    // Parameter lines that continue the NETZ block, put in right after its own.
    const char* const settings[] = {" SOHLENART=MITTE\n", " SOHLENART=RAND, BERECHNUNG=NEIN\n"};
    std::map<std::string, uint64_t> got[2];
    for (int s = 0; s < 2; ++s) {
        // A new generator with the same seed for each pass, so the two texts differ in the
        // settings line alone.
        kan(16, Generated(20250301u).network(60, settings[s]));
        VS h;
        ASSERT_EQ(read(16, kanal::kReadQuiet, &h), 0) << settings[s];
        for (const Field& f : kFields) {
            uint64_t hash = kFnvStart;
            for (int32_t n = 1; n <= h.NSATZ; ++n) {
                const IS r = stored(16, n);
                hash = fnv(hash, reinterpret_cast<const char*>(&r) + f.offset, f.size);
            }
            got[s][f.name] = hash;
        }
        // The bearing comes from the mathematics library, whose last bit may
        // differ between machines: it must be that of the stored points.
        for (int32_t n = 1; n <= h.NSATZ; ++n) {
            const IS r = stored(16, n);
            double sine = 0, cosine = 0, bearing = 0;
            // An exact comparison is right here: both values come from the same function and the
            // same stored points on the same machine.
            DWINK(+r.R1, +r.H1, +r.R2, +r.H2, sine, cosine, bearing);
            EXPECT_EQ(bearing, +r.WI) << n;
        }
        VS header = h;
        // The block set number and the stamp and size of the file are no result of reading the
        // values, and the first two can change from run to run.
        header.LUN = 0;
        header.KDATUM = header.KGROESSE = 0;
        got[s]["header"] = fnv(kFnvStart, &header, sizeof header);
        std::ifstream in("KAN01600.FLA", std::ios::binary);
        const std::string areas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        got[s]["areas"] = fnv(kFnvStart, areas.data(), areas.size());
        // With the network, its block file and the directory gone, the second pass cannot be
        // served from the first one's stored form.
        KANVER1(int16_t{0});
        stdfs::remove("KAN01600.BLK");
        stdfs::remove("KANALNTZ.VLK");
    }
    std::string all;
    for (const auto& [name, hash] : got[0]) {
        char line[96];
        // Writes a row in the form of the table above, so new values can be copied in. The map
        // runs in the order of the names, which is also the order of the table. A name of nine
        // letters makes 57 characters, well inside the buffer.
        std::snprintf(line, sizeof line, "{\"%s\", 0x%016llxu, 0x%016llxu},\n", name.c_str(),
                      static_cast<unsigned long long>(hash), static_cast<unsigned long long>(got[1][name]));
        all += line;
    }
    // The lookups below would quietly add a 0 for an unknown name. Comparing the counts first
    // stops the test when a field was added to one table and not the other, and prints the full
    // set of rows.
    ASSERT_EQ(std::size(expected), got[0].size()) << all;
    for (const Expected& e : expected) {
        EXPECT_EQ(got[0][e.field], e.mitte) << e.field << " (inverts at the centre)";
        EXPECT_EQ(got[1][e.field], e.rand) << e.field << " (inverts at the wall)";
    }
}

}  // namespace
