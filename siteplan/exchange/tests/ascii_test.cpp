// The ASCII exchange object on files made here: opening and names, raw
// lines, protocol lines, the header written and read back, replacing a file
// only when it is closed, and damaged headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../../tests/support/file_damage.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "sitelib/ascii.h"
#include "ptbase/records.h"
#include "sitelib/asciirecords.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a directory of its own that is also the working directory, so bare names such
// as "X.ASC" reach the object unchanged and the tests can look at the same files directly. The
// static helpers pass status codes through, so a test sees exactly what the exchange calls
// returned.
class AsciiExchange : public ::testing::Test {
  protected:
    // The process id and the test name in the directory name keep tests apart that run at the same
    // time, and removing the directory first clears what a broken run left behind. The resets come
    // before _HEAP_INI and _BLKINI, which set up the heap and the blocks anew. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("asc_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        screen::registry_reset();
        block::blocks_reset();
        block::heap_reset();  // every test starts its own heap, also in one process
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    // The old working directory is restored before the removal, because some platforms refuse to
    // delete a directory that is still current.
    void TearDown() override {
        rt::reset_io();
        screen::registry_reset();
        block::blocks_reset();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Binary mode keeps "\n" and "\r\n" as given, which matters for tests that compare line ends.
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the next call opens the file.
    static void put(const std::string& name, const std::string& content) {
        std::ofstream(name, std::ios::binary) << content;
    }
    // A missing file gives the same empty string as an empty one, so a comparison with "" does not
    // tell the two apart. Carriage returns stay in the result.
    static std::string get(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Returns a handle above 0 or a negative status. In these tests mode 0 reads, mode 1 writes
    // without a header and mode 2 writes with one. The name goes over with its length, without
    // counting the terminator.
    static int16_t open(int16_t mode, const char* name) {
        return ASC_AUF(mode, name, static_cast<int32_t>(std::strlen(name)));
    }
    // Gives the status and puts the line in out without the blanks that fill the field at its end;
    // leading blanks stay. The field has 40 characters, so lines compared through this helper must
    // be shorter than that.
    static int16_t line(int16_t handle, std::string& out) {
        char buf[40];
        const int16_t rc = ASC_ZLLES(int16_t{0}, handle, buf, sizeof buf);
        out = velk::field_string(buf, sizeof buf);
        return rc;
    }
    // The text goes over without a line end; the object adds "\r\n" itself, as the file
    // comparisons show.
    static int16_t write(int16_t handle, const std::string& text) {
        return ASC_ZLSHR(int16_t{0}, handle, text.data(), static_cast<int32_t>(text.size()));
    }
    // For a written file the status matters: the target is replaced at this point, and -2 means
    // that it could not be.
    static int16_t close(int16_t handle) { return ASC_ZU(int16_t{0}, handle); }

    fs::path old_, dir_;
};

// Two kinds of refusal are kept apart: -1 for a mode outside the known ones or a bad handle, -2
// for a name or file that cannot be opened in that mode.
TEST_F(AsciiExchange, NamesModesAndKinds) {
    put("X.ASC", "1\n");
    put("P.PRT", "");
    struct Case {
        int16_t mode;
        const char* name;
        int16_t expected;  // > 0: a handle
    };
    // The name is taken with its case, so "x.asc" fails although X.ASC exists. A path or a drive
    // in the name is refused also for writing. P.PRT exists, yet modes 0 and 2 give -2 for it; the
    // protocols in the other tests are opened with mode 1. The 1 for X.ASC just stands for any
    // handle above 0.
    const Case cases[] = {
        {0, "x.asc", -2},    {0, "X.ASC", 1},       {3, "X.ASC", -1},   {-1, "X.ASC", -1},
        {0, "X.TXT", -2},    {0, "NOFILE.ASC", -2}, {0, "P.PRT", -2},   {2, "P.PRT", -2},
        {1, "../X.ASC", -2}, {1, "SUB/X.ASC", -2},  {1, "C:X.ASC", -2},
    };
    for (const Case& c : cases) {
        const int16_t h = open(c.mode, c.name);
        if (c.expected > 0) {
            EXPECT_GT(h, 0) << c.name;
            // Closed inside the loop, so that no case finds the file still held by an earlier one.
            EXPECT_EQ(close(h), 0);
        } else {
            EXPECT_EQ(h, c.expected) << c.mode << " " << c.name;
        }
    }
    // The refused write to "../X.ASC" must not have left a file in the directory above.
    EXPECT_FALSE(fs::exists("../X.ASC"));
    EXPECT_EQ(close(0), -1);
    // ASC_ERREND sorts a status for the caller's loop: the end of the file, -1, becomes 2, the
    // error -13 becomes 1, and success stays 0.
    EXPECT_EQ(ASC_ERREND(int16_t{-1}), 2);
    EXPECT_EQ(ASC_ERREND(int16_t{-13}), 1);
    EXPECT_EQ(ASC_ERREND(int16_t{0}), 0);
}

TEST_F(AsciiExchange, RawLinesBackRewindAndQueries) {
    // Two empty lines, four header lines and three data lines make nine. The header opens with the
    // shortened word DATEIH, which is accepted as its start.
    put("L.POL", "\n\nDATEIH\n  VERSION \"3\"\n  KOMMENTAR \"a, b\"\nDATEIHEADER-ENDE\nfirst\nsecond\nthird\n");
    const int16_t h = open(0, "L.POL");
    ASSERT_GT(h, 0);
    // Stepping back needs a line that was read; before the first one the answer is -2.
    EXPECT_EQ(ASC_ZLBACK(int16_t{0}, h), -2);  // nothing read yet
    std::string s;
    EXPECT_EQ(line(h, s), 0);
    EXPECT_EQ(s, "first");
    // Query 3 tells whether the file has a header: 1 here, 0 for N.POL below.
    EXPECT_EQ(ASC_INFO(int16_t{3}, h), 1);
    EXPECT_EQ(line(h, s), 0);
    EXPECT_EQ(line(h, s), 0);
    EXPECT_EQ(s, "third");
    // Query 1 counts lines of the file, 2 + 4 + 3 = 9, while query 2 counts data lines, 3. The
    // number 7 names no query and gives -1.
    EXPECT_EQ(ASC_INFO(int16_t{1}, h), 9);  // the two empty lines are header lines
    EXPECT_EQ(ASC_INFO(int16_t{2}, h), 3);
    EXPECT_EQ(ASC_INFO(int16_t{7}, h), -1);
    EXPECT_EQ(line(h, s), -1);
    // Rewinding after the end goes back to the first data line, not to the header, so the next
    // read gives "first" again.
    EXPECT_EQ(ASC_REWIND(int16_t{0}, h), 0);
    EXPECT_EQ(line(h, s), 0);
    EXPECT_EQ(s, "first");
    // One step back makes the next read return the same line once more.
    EXPECT_EQ(ASC_ZLBACK(int16_t{0}, h), 0);
    EXPECT_EQ(line(h, s), 0);
    EXPECT_EQ(s, "first");
    char comment[10];
    // With 0 the first comment is fetched, with 1 the next one; -3 says that there is none. The
    // four characters "a, b" are filled with six blanks to the ten of the field, and no terminator
    // is set, so the string is built with its length.
    EXPECT_EQ(ASC_HEAKOLES(int16_t{0}, h, comment, sizeof comment), 0);
    EXPECT_EQ(std::string(comment, 10), "a, b      ");
    EXPECT_EQ(ASC_HEAKOLES(int16_t{1}, h, comment, sizeof comment), -3);
    // A caller that asks for more than the line holds gets the line only.
    int16_t huge = 30000;
    // The buffer is filled with '#' to show how far the call writes. The line read is "second",
    // padded with blanks: index 299 is the last blank and index 300 still holds '#', so 300
    // characters are the limit although 30000 were asked for.
    std::vector<char> big(30000, '#');
    EXPECT_EQ(POZ_CALL(sitelib::kAscMsgReadLine, h, big.data(), &huge), 0);
    EXPECT_EQ(big[299], ' ');
    EXPECT_EQ(big[300], '#');
    EXPECT_EQ(close(h), 0);

    // Without header the first line is a data line.
    put("N.POL", "\n  1 2\n");
    // The empty line before the data is skipped and not counted: one data line is reported, and
    // its two leading blanks are kept.
    const int16_t n = open(0, "N.POL");
    EXPECT_EQ(ASC_INFO(int16_t{3}, n), 0);
    EXPECT_EQ(line(n, s), 0);
    EXPECT_EQ(s, "  1 2");
    EXPECT_EQ(ASC_INFO(int16_t{2}, n), 1);
    EXPECT_EQ(close(n), 0);
}

TEST_F(AsciiExchange, HeaderVersionsAndRepeatedStatements) {
    struct Case {
        const char* text;
        int16_t first, second;
    };
    // Opening succeeds for all four; the fault of the header shows in the first read. A version
    // "2" gives -4, a missing version -3, and a header without an end swallows the data line, so
    // the first read is already at the end. The unquoted 30 is accepted, and "x" is read before
    // the end comes.
    const Case cases[] = {
        {"DATEIHEADER-ANFANG\n  VERSION \"2\"\nDATEIHEADER-ENDE\nx\n", -4, -1},
        {"DATEIHEADER-ANFANG\n  SCHICHT \"A\"\nDATEIHEADER-ENDE\nx\n", -3, -1},
        {"DATEIHEADER-ANFANG\n  VERSION \"3\"\nx\n", -1, -1},  // no end: read to the end
        {"DATEIHEADER-ANFANG\n  VERSION 30\nDATEIHEADER-ENDE\nx\n", 0, -1},
    };
    for (const Case& c : cases) {
        put("V.ASC", c.text);
        const int16_t h = open(0, "V.ASC");
        std::string s;
        EXPECT_EQ(line(h, s), c.first) << c.text;
        EXPECT_EQ(line(h, s), c.second) << c.text;
        // This covers the -4 and -3 cases. Rewinding reports success, but it does not revive a
        // file whose header was refused.
        if (c.first < -1) {
            EXPECT_EQ(ASC_REWIND(int16_t{0}, h), 0);
            EXPECT_EQ(line(h, s), -1) << "failed stays failed";
        }
        close(h);
    }

    put("T.BAA",
        "DATEIHEADER-ANFANG\n  VERSION \"3\"\n  SCHICHT \"ERSTE\", \"Lang\"\n  SCHICHT \"ZWEITE\"\n"
        "  UNSINN 1\n\n  MASSSTAB\n  KOORDINATENSYSTEM 7, , \"Netz\"\n  VERSION \"3\"\nDATEIHEADER-ENDE\n");
    put("E.PRT", "old");
    int16_t protocol = open(1, "E.PRT");
    const int16_t h = open(0, "T.BAA");
    ASSERT_GT(protocol, 0);
    // The protocol must be attached before the first call that needs the header. The header is
    // read on demand and not by open, so its messages still reach the protocol here.
    EXPECT_EQ(ASC_PRTHD(int16_t{1}, h, protocol), 0);
    sitelib::AscHeaderLayer layer;
    EXPECT_EQ(ASC_HEAISLES(int16_t{0}, h, layer), 0);
    // Flags 3 say that name and long name are present. The first SCHICHT wins; "ZWEITE" is
    // reported and dropped.
    EXPECT_EQ(+layer.flags, 3);
    EXPECT_EQ(std::string(layer.name, 6), "ERSTE ");
    float scale = -1;
    // A statement with a syntax error counts as absent, so no scale can be fetched.
    EXPECT_EQ(ASC_HEAMALES(int16_t{0}, h, scale), -3);
    sitelib::AscHeaderSystem system;
    EXPECT_EQ(ASC_HEAKSLES(int16_t{0}, h, system), 0);
    EXPECT_EQ(+system.number, 7);
    EXPECT_EQ(+system.flags, 5);  // the empty short name stays blank and unflagged
    EXPECT_EQ(std::string(system.short_name, 8), "        ");
    EXPECT_EQ(std::string(system.name, 4), "Netz");
    struct {
        int16_t handle, message;
    } report{h, 0};
    // The parameter block holds just the address of report, which therefore has to live until the
    // call returns.
    sitelib::AscParams p{velk::to_addr(&report), 0, 0};
    int16_t kind = sitelib::kAscProtocol;
    EXPECT_EQ(POZ_CALL(sitelib::kAscMsgWrite, protocol, &p, &kind), -3);  // message 0 is refused
    EXPECT_EQ(close(h), 0);
    // The protocol is a written file like the others: E.PRT holds "old" until this close puts the
    // messages in its place.
    EXPECT_EQ(close(protocol), 0);
    // Each message goes out when the next line is read, and carries its
    // number: an empty line too, and the end of the header.
    EXPECT_EQ(get("E.PRT"),
              "000000005  T.BAA          Anweisung bereits vorhanden\r\n"
              "000000006  T.BAA          Anweisung unbekannt\r\n"
              "000000008  T.BAA          Syntaxfehler\r\n"
              "000000010  T.BAA          Anweisung bereits vorhanden\r\n");
}

TEST_F(AsciiExchange, HeaderWrittenAndReadBack) {
    const int16_t h = open(2, "W.ASC");
    ASSERT_GT(h, 0);
    sitelib::AscHeaderGeneral g;
    ASC_HEAINI(int16_t{0}, g);
    // Bits 2 and 4 ask for the program and its version. As the blank name suppresses that line,
    // reading back gives 1 | 64 | 128 without them. Bits 64 and 128 are the project and its
    // description.
    g.flags = 1 | 2 | 4 | 64 | 128;
    g.version[0] = '3';
    std::memset(g.program, ' ', 8);  // a blank program name writes no PROGRAMM line
    // The text fields carry no terminator. Copying just the characters works because the
    // initialising call has filled the rest, and the blanks at the end do not appear in the file.
    std::memcpy(g.program_version, "7.5", 3);
    std::memcpy(g.project, "BAU", 3);
    std::memcpy(g.project_description, "Ring", 4);
    EXPECT_EQ(ASC_HEASHR(int16_t{0}, h, g), 0);
    // The general part may stand once in a header, and the same holds for the layer below; a
    // second one is refused with -3 and adds no line.
    EXPECT_EQ(ASC_HEASHR(int16_t{0}, h, g), -3);
    sitelib::AscHeaderLayer layer;
    ASC_HEAISINI(int16_t{0}, layer);
    layer.flags = 1;
    std::memcpy(layer.name, "STRASSE", 7);
    EXPECT_EQ(ASC_HEAISSHR(int16_t{0}, h, layer), 0);
    EXPECT_EQ(ASC_HEAISSHR(int16_t{0}, h, layer), -3);
    EXPECT_EQ(ASC_HEAMASHR(int16_t{0}, h, 1000.0f), 0);
    const char comment[] = "zweite Fassung";
    EXPECT_EQ(ASC_HEAKOSHR(int16_t{0}, h, comment, sizeof comment - 1), 0);
    // A comment fits the 300-character line up to 286 characters; a longer
    // one is refused, not written to be read back cut.
    for (const size_t n : {size_t{287}, size_t{300}, size_t{286}}) {
        const std::string c(n, static_cast<char>('a' + n % 26));
        EXPECT_EQ(ASC_HEAKOSHR(int16_t{0}, h, c.data(), static_cast<int32_t>(n)), n == 286 ? 0 : -3) << n;
    }
    sitelib::AscHeaderModel model;
    ASC_HEAMOINI(int16_t{0}, model);
    model.flags = 1;
    model.number = 1000;
    // The number 1000 is refused, and no MODELL line appears in the file.
    EXPECT_EQ(ASC_HEAMOSHR(int16_t{0}, h, model), -3);
    sitelib::AscHeaderSystem ks;
    ASC_HEAKSINI(int16_t{0}, ks);
    // Eight bits for eight values: number, short name, name, kind and the four limits. All of them
    // have to come back as 0xFF.
    ks.flags = 0xFF;
    ks.number = 1;
    std::memcpy(ks.short_name, "GK", 2);
    std::memcpy(ks.name, "Gauss", 5);
    ks.system_kind = 1;
    ks.east_min = 3500000.0;
    ks.east_max = 3600000.0;
    ks.north_min = 5400000.0;
    ks.north_max = 5500000.25;
    EXPECT_EQ(ASC_HEAKSSHR(int16_t{0}, h, ks), 0);
    // The first data line ends the header: DATEIHEADER-ENDE is written before it, and header parts
    // after it are refused.
    EXPECT_EQ(write(h, "  12.5"), 0);
    EXPECT_EQ(ASC_HEAMASHR(int16_t{0}, h, 5.0f), -3);  // header closed by the data line
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(get("W.ASC"),
              "DATEIHEADER-ANFANG\r\n"
              "  VERSION \"3\"\r\n"
              "  PROJEKT \"BAU\",\"Ring\"\r\n"
              "  SCHICHT \"STRASSE\"\r\n"
              "  MASSSTAB 1000.0\r\n"
              "  KOMMENTAR \"zweite Fassung\"\r\n"
              "  KOMMENTAR \"" +
                  std::string(286, 'a') +
                  "\"\r\n"
                  "  KOORDINATENSYSTEM 1, \"GK\", \"Gauss\", 1, 3500000.0000, 3600000.0000, 5400000.0000, "
                  "5500000.2500\r\n"
                  "DATEIHEADER-ENDE\r\n"
                  "  12.5\r\n");

    const int16_t r = open(0, "W.ASC");
    std::string s;
    EXPECT_EQ(line(r, s), 0);
    EXPECT_EQ(s, "  12.5");
    float scale = 0;
    // The header stays available after data lines have been read, so its parts can be fetched in
    // any order and at any time.
    EXPECT_EQ(ASC_HEAMALES(int16_t{0}, r, scale), 0);
    EXPECT_EQ(scale, 1000.0f);
    sitelib::AscHeaderGeneral back;
    EXPECT_EQ(ASC_HEALES(int16_t{0}, r, back), 0);
    EXPECT_EQ(+back.flags, 1 | 64 | 128);
    sitelib::AscHeaderSystem kb;
    EXPECT_EQ(ASC_HEAKSLES(int16_t{0}, r, kb), 0);
    EXPECT_EQ(+kb.flags, 0xFF);
    EXPECT_EQ(+kb.east_max, 3600000.0);
    // The height system uses the same record type as the coordinate system but is a statement of
    // its own. None was written, so -3 comes although kb was filled a moment ago.
    EXPECT_EQ(ASC_HEAHSLES(int16_t{0}, r, kb), -3);
    char back_comment[300];
    EXPECT_EQ(ASC_HEAKOLES(int16_t{0}, r, back_comment, sizeof back_comment), 0);
    EXPECT_EQ(ASC_HEAKOLES(int16_t{1}, r, back_comment, sizeof back_comment), 0);
    EXPECT_EQ(velk::field_string(back_comment, sizeof back_comment), std::string(286, 'a'));
    // Two comments were written, the second of 286 characters; the two refused ones left nothing
    // behind to be found here.
    EXPECT_EQ(ASC_HEAKOLES(int16_t{1}, r, back_comment, sizeof back_comment), -3);
    // A file opened for reading takes no header part; the status -12 differs from the -3 for bad
    // content.
    EXPECT_EQ(ASC_HEAISSHR(int16_t{0}, r, layer), -12);
    close(r);

    // Without header a header part is refused; a raw line with header
    // brings the default general part.
    const int16_t plain = open(1, "P.ASC");
    // The status -15 says that this file has no header at all, unlike -3 for a part that is
    // refused or absent.
    EXPECT_EQ(ASC_HEAMASHR(int16_t{0}, plain, 5.0f), -15);
    close(plain);
    const int16_t d = open(2, "D.ASC");
    EXPECT_EQ(write(d, "x"), 0);
    // The header lines made for this file are not counted; the answer is the one data line.
    EXPECT_EQ(ASC_INFO(int16_t{2}, d), 1);
    close(d);
    const std::string text = get("D.ASC");
    // The rfind from position 0 tests that the text begins this way. What stands between the
    // version and the end of the header is left open, so further default lines do not break the
    // test.
    EXPECT_EQ(text.rfind("DATEIHEADER-ANFANG\r\n  VERSION \"3\"\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nDATEIHEADER-ENDE\r\nx\r\n"), std::string::npos) << text;
}

// A scale its field cannot hold is refused and nothing is written for it,
// in the header and in a collection statement: asterisks would not read back.
TEST_F(AsciiExchange, ScaleFields) {
    const struct {
        float scale;
        // The limit is seven characters at one decimal: "99999.0" fits, "100000.0" has eight.
        // 99999.95f is below 100000 but rounds up to it when printed, so the printed width decides
        // and not the value.
        const char* text;  // nullptr: refused
    } cases[] = {{500.0f, "500.0"},    {0.5f, "0.5"},        {1000.0f, "1000.0"}, {99999.0f, "99999.0"},
                 {100000.0f, nullptr}, {99999.95f, nullptr}, {NAN, nullptr},      {INFINITY, nullptr}};
    for (const auto& c : cases) {
        const int16_t h = open(2, "S.TXA");
        EXPECT_EQ(ASC_HEAMASHR(int16_t{0}, h, c.scale), c.text ? 0 : -3) << c.scale;
        // A refused part leaves the object usable, and the close still succeeds.
        EXPECT_EQ(close(h), 0);
        const std::string file = get("S.TXA");
        if (c.text) {
            EXPECT_NE(file.find(std::string("  MASSSTAB ") + c.text + "\r\n"), std::string::npos) << c.text;
        } else {
            EXPECT_EQ(file.find("MASSSTAB"), std::string::npos) << file;
        }
        const int16_t r = open(0, "S.TXA");
        float back = 0;
        EXPECT_EQ(ASC_HEAMALES(int16_t{0}, r, back), c.text ? 0 : -3) << c.scale;
        if (c.text) {
            // Exact comparison is possible because each accepted scale is a float without rounding
            // at one decimal.
            EXPECT_EQ(back, c.scale);
        }
        close(r);

        // The collection entry gets an existing text file to name.
        put("N.TXA", "x\n");
        const int16_t w = open(1, "S.LDA");
        sitelib::AscCollectionEntry e;
        ASC_SAMINI(int16_t{0}, w, e);
        e.flags = 1 | 2 | 4;
        // The file name ends with a zero byte, hence six bytes for five characters, while the
        // layer is a field filled with blanks.
        std::memcpy(e.file, "N.TXA\0", 6);
        std::memcpy(e.layer, "L", 1);
        e.scale = c.scale;
        EXPECT_EQ(ASC_SAMSHR(int16_t{0}, w, e), c.text ? 0 : -3) << c.scale;
        EXPECT_EQ(close(w), 0);
        // A refused entry leaves no part of its line behind, not even the file name. The layer is
        // filled up with blanks before the comma.
        EXPECT_EQ(get("S.LDA"), c.text ? std::string("DATEI,N.TXA,L             ,") + c.text + "\r\n" : std::string());
    }
}

// Header texts holding a double quote are written in single quotes and read
// back whole; a text holding both quotes is refused with nothing written.
TEST_F(AsciiExchange, HeaderTextsWithQuotesReadBackWhole) {
    const int16_t h = open(2, "Q.ASC");
    ASSERT_GT(h, 0);
    sitelib::AscHeaderGeneral g;
    ASC_HEAINI(int16_t{0}, g);
    g.flags = 1 | 32 | 64 | 128;
    g.version[0] = '3';
    std::memcpy(g.description, "Plan 'B'", 8);
    std::memcpy(g.project, "BAU", 3);
    std::memcpy(g.project_description, "Ring \"Nord\" 'alt'", 17);
    // The description holds both kinds of quotes, so no quote is left to enclose it. The whole
    // general part is refused, including the good description and project, and it does not count
    // as written: the corrected one is accepted below.
    EXPECT_EQ(ASC_HEASHR(int16_t{0}, h, g), -3);  // nothing of it written
    // Without blanking the field first, the end of the longer text would stay behind the eleven
    // characters copied next.
    std::memset(g.project_description, ' ', sizeof g.project_description);
    std::memcpy(g.project_description, "Ring \"Nord\"", 11);
    EXPECT_EQ(ASC_HEASHR(int16_t{0}, h, g), 0);
    const std::string comment = "Messung \"A\" fertig";
    // The double quotes in the text make the writer choose single ones around it.
    EXPECT_EQ(ASC_HEAKOSHR(int16_t{0}, h, comment.data(), static_cast<int32_t>(comment.size())), 0);
    const std::string both = "Messung \"A\" 'B'";
    EXPECT_EQ(ASC_HEAKOSHR(int16_t{0}, h, both.data(), static_cast<int32_t>(both.size())), -3);
    sitelib::AscHeaderLayer layer;
    ASC_HEAISINI(int16_t{0}, layer);
    layer.flags = 3;
    std::memcpy(layer.name, "STR", 3);
    // The literal is split because a hexadecimal escape takes every following hexadecimal digit,
    // and the 'e' would become part of it. Together the pieces have 13 characters.
    std::memcpy(layer.long_name,
                "Stra\x9A"
                "e \"West\"",
                13);
    EXPECT_EQ(ASC_HEAISSHR(int16_t{0}, h, layer), 0);
    EXPECT_EQ(write(h, "x"), 0);
    EXPECT_EQ(close(h), 0);
    // The lines follow the order of the calls, so the comment stands before the layer. The quote
    // is chosen for each text alone: PROJEKT has double quotes around its first text and single
    // ones around its second.
    EXPECT_EQ(get("Q.ASC"),
              "DATEIHEADER-ANFANG\r\n"
              "  VERSION \"3\"\r\n"
              "  DATEIBEZEICHNUNG \"Plan 'B'\"\r\n"
              "  PROJEKT \"BAU\",'Ring \"Nord\"'\r\n"
              "  KOMMENTAR 'Messung \"A\" fertig'\r\n"
              "  SCHICHT \"STR\", 'Stra\x9A"
              "e \"West\"'\r\n"
              "DATEIHEADER-ENDE\r\n"
              "x\r\n");

    const int16_t r = open(0, "Q.ASC");
    sitelib::AscHeaderGeneral back;
    EXPECT_EQ(ASC_HEALES(int16_t{0}, r, back), 0);
    EXPECT_EQ(velk::field_string(back.description, sizeof back.description), "Plan 'B'");
    EXPECT_EQ(velk::field_string(back.project_description, sizeof back.project_description), "Ring \"Nord\"");
    char text[300];
    EXPECT_EQ(ASC_HEAKOLES(int16_t{0}, r, text, sizeof text), 0);
    EXPECT_EQ(velk::field_string(text, sizeof text), comment);
    // Just one comment is found; the refused one with both quotes left no line.
    EXPECT_EQ(ASC_HEAKOLES(int16_t{1}, r, text, sizeof text), -3);
    sitelib::AscHeaderLayer lb;
    EXPECT_EQ(ASC_HEAISLES(int16_t{0}, r, lb), 0);
    EXPECT_EQ(velk::field_string(lb.long_name, sizeof lb.long_name),
              "Stra\x9A"
              "e \"West\"");
    close(r);
}

TEST_F(AsciiExchange, AWrittenFileReplacesTheOldOneOnlyWhenClosed) {
    put("K.POL", "old\n");
    const int16_t h = open(1, "K.POL");
    ASSERT_GT(h, 0);
    EXPECT_EQ(write(h, "new"), 0);
    // While the object writes, the new lines are kept apart and the target still shows its old
    // content.
    EXPECT_EQ(get("K.POL"), "old\n");
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(get("K.POL"), "new\r\n");
    // After the close no working file may remain beside the target.
    for (const auto& e : fs::directory_iterator(".")) EXPECT_TRUE(e.path().filename() == "K.POL") << e.path();

    // A refused open leaves the old file as it was.
    EXPECT_EQ(open(1, "k.pol"), -2);
    EXPECT_EQ(get("K.POL"), "new\r\n");

    // A second writer of the same file is refused while the first writes.
    const int16_t first = open(1, "K.POL");
    // The second open fails without disturbing the first writer, whose line arrives as usual.
    EXPECT_EQ(open(1, "K.POL"), -2);
    EXPECT_EQ(write(first, "newer"), 0);
    EXPECT_EQ(close(first), 0);
    EXPECT_EQ(get("K.POL"), "newer\r\n");
}

// An export whose target cannot be replaced is a failure the caller hears
// of, and nothing written is lost.
TEST_F(AsciiExchange, ATargetThatCannotBeReplacedIsReportedAndNothingIsLost) {
    put("R.ASC", "old\n");
    ASSERT_EQ(plat::file_set_attributes("R.ASC", plat::kAttrReadOnly), 0);
    EXPECT_EQ(open(1, "R.ASC"), -2);  // refused before anything is written
    EXPECT_EQ(get("R.ASC"), "old\n");
    // The name with ".$$$" added is the working file; a refused open must not leave one.
    EXPECT_FALSE(fs::exists("R.ASC.$$$"));

    // Made read-only while being written: the close says so and keeps both.
    put("W.ASC", "old\n");
    const int16_t h = open(2, "W.ASC");
    ASSERT_GT(h, 0);
    EXPECT_EQ(write(h, "new"), 0);
    ASSERT_EQ(plat::file_set_attributes("W.ASC", plat::kAttrReadOnly), 0);
    // The close reports -2, the target keeps the old content, and the new lines remain in the
    // working file, from which they can still be fetched.
    EXPECT_EQ(close(h), -2);
    EXPECT_EQ(get("W.ASC"), "old\n");
    EXPECT_NE(get("W.ASC.$$$").find("new\r\n"), std::string::npos);
    ASSERT_EQ(plat::file_set_attributes("W.ASC", plat::kAttrNormal), 0);
}

// Two reading objects on one file read it side by side; a writer of that
// file is refused while they hold it.
TEST_F(AsciiExchange, TwoReadersShareAFile) {
    put("S.POL", "eins\nzwei\n");
    const int16_t a = open(0, "S.POL");
    ASSERT_GT(a, 0);
    const int16_t b = open(0, "S.POL");
    ASSERT_GT(b, 0);
    std::string t;
    EXPECT_EQ(line(a, t), 0);
    EXPECT_EQ(t, "eins");
    EXPECT_EQ(line(a, t), 0);
    EXPECT_EQ(t, "zwei");
    // Each object has its own position: a has read both lines, yet b starts with the first.
    EXPECT_EQ(line(b, t), 0);
    EXPECT_EQ(t, "eins");
    EXPECT_EQ(write(a, "x"), -12);
    EXPECT_EQ(close(a), 0);
    // Closing a neither closes the file for b nor moves the position of b.
    EXPECT_EQ(line(b, t), 0);
    EXPECT_EQ(t, "zwei");
    EXPECT_EQ(close(b), 0);
    EXPECT_EQ(get("S.POL"), "eins\nzwei\n");
}

// A line with texts placed at columns counted from 1.
std::string columns(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string line;
    for (const auto& [from, text] : fields) {
        if (line.size() < static_cast<size_t>(from - 1)) line.resize(static_cast<size_t>(from - 1), ' ');
        line.replace(static_cast<size_t>(from - 1), text.size(), text);
    }
    return line;
}

const std::string kHeader = "DATEIHEADER-ANFANG\n  VERSION \"3\"\nDATEIHEADER-ENDE\n";

TEST_F(AsciiExchange, PointLinesWithHeader) {
    // Four lines: NS, which is refused, NK, a full HS point, and an HS point with an easting but
    // no northing and a character far to the right at column 214.
    put("P.ASC", kHeader + columns({{1, "NS"}, {4, "100"}}) + "\n" + columns({{1, "NK"}, {4, "101"}}) + "\n" +
                     columns({{1, "HS"},
                              {4, "102"},
                              {21, "  1"},
                              {25, "  2"},
                              {29, "  1000.5"},
                              {42, "2000.25"},
                              {55, "     3.0"}}) +
                     "\n" + columns({{1, "HS"}, {4, "103"}, {29, "5"}, {214, "X"}}) + "\n");
    const int16_t h = open(0, "P.ASC");
    sitelib::AscPoint r;
    // A refused line is used up; the next call goes on with the line after it.
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), -3);
    EXPECT_EQ(+r.line_kind, 0);
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(+r.line_kind, 2);
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), 0);
    // The first seven bits are kind, number, the two systems, easting, northing and height. While
    // columns tells which fields of the line were filled, present tells what the point has: 49 is
    // 1 for the number, 16 for the position and 32 for the height.
    EXPECT_EQ(+r.columns, 0x7F);
    EXPECT_EQ(+r.present, 49);
    EXPECT_EQ(+r.position_origin, 11);
    EXPECT_EQ(+r.height_origin, 11);
    EXPECT_EQ(+r.easting, 1000.5);
    EXPECT_EQ(+r.northing, 2000.25);
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(+r.present, 1);  // easting without northing is no position
    // Bits 0 and 1 for kind and number, bit 4 for the easting, and bit 27 for the text at column
    // 214.
    EXPECT_EQ(+r.columns, 0x3 | 0x10 | (1 << 27));
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), -1);
    close(h);

    // Written and read back.
    const int16_t w = open(2, "Q.ASC");
    ASC_PKTINI(int16_t{0}, r);
    r.columns = 0x7F | (1 << 26);
    r.line_kind = 1;
    std::memcpy(r.number, "A1", 2);
    r.position_system = 1;
    r.height_system = 2;
    // Four decimals are written, so this becomes 1234567.1235, which fills the twelve characters
    // of its column. The tiny negative northing below becomes 0.0000, without a minus sign.
    r.easting = 1234567.12345;
    r.northing = -0.00001;
    r.height = 99.5;
    std::memcpy(r.remark, "Mast", 4);
    EXPECT_EQ(ASC_PKTSHR(int16_t{0}, w, r), 0);
    r.line_kind = 3;
    // Kinds 1 and 2 exist as HS and NK; kind 3 has no letters to write and is refused.
    EXPECT_EQ(ASC_PKTSHR(int16_t{0}, w, r), -3);
    close(w);
    const std::string text = get("Q.ASC");
    EXPECT_NE(text.find("\r\nHS A1                 1   2 1234567.1235       0.0000      99.5000"), std::string::npos)
        << text;
    const int16_t b = open(0, "Q.ASC");
    sitelib::AscPoint back;
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, b, back), 0);
    EXPECT_EQ(+back.columns, 0x7F | (1 << 26));
    // The sum now also contains 256 for the remark.
    EXPECT_EQ(+back.present, 1 | 16 | 32 | 256);
    EXPECT_EQ(std::string(back.remark, 4), "Mast");
    close(b);
}

TEST_F(AsciiExchange, PointLinesWithoutHeader) {
    // The old layout has no kind letters: the number starts at column 1 and the coordinates at 13,
    // 25 and 37. The second line has no number and must be refused.
    put("O.ASC", columns({{1, "P7"}, {13, "10.0"}, {25, "20.0"}, {37, "30.0"}, {49, "12288"}, {54, " 3"}, {60, " 2"}}) +
                     "\n" + columns({{13, "1.0"}}) + "\n");
    const int16_t h = open(0, "O.ASC");
    sitelib::AscPoint r;
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), 0);
    // The 12288 at column 49 is 48 times 256, and 48 arrives in both fields.
    EXPECT_EQ(+r.changed, 48);
    EXPECT_EQ(+r.protection, 48);
    // The " 3" at column 54 is the origin in this line, and the height takes it over as well.
    EXPECT_EQ(+r.height_origin, 3);
    EXPECT_EQ(r.columns & (1 << 26), 0);  // blank remark
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, h, r), -3);
    close(h);

    const struct {
        int16_t origin;
        const char* column;
    } cases[] = {{150, " 8"}, {250, " 5"}, {42, "42"}, {300, " 0"}};
    for (const auto& c : cases) {
        const int16_t w = open(1, "W.ASC");
        ASC_PKTINI(int16_t{0}, r);
        r.columns = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 10) | (1 << 12) | (1 << 13) |
                    (1 << 14) | (1 << 23) | (1 << 26);
        r.position_origin = c.origin;
        std::memcpy(r.number, "123456789012", 12);
        EXPECT_EQ(ASC_PKTSHR(int16_t{0}, w, r), 0);
        r.number[12] = '3';  // thirteen characters do not fit the old layout
        EXPECT_EQ(ASC_PKTSHR(int16_t{0}, w, r), -3);
        close(w);
        // Position 53 counted from 0 is column 54. The first line is the one looked at, and the
        // refused point has added no second one.
        EXPECT_EQ(get("W.ASC").substr(53, 2), c.column) << c.origin;
    }
}

TEST_F(AsciiExchange, DatabasePointsConverted) {
    ptbase::PKT_SATZ p;
    // The numbers may start at zero, but the text fields must hold blanks, so number and remark
    // are filled again after the clearing.
    std::memset(&p, 0, sizeof p);
    std::memset(p.number, ' ', sizeof p.number);
    std::memcpy(p.number, "7001", 4);
    p.easting = 10.0;
    p.northing = 20.0;
    p.height = 5.0;
    // The content bits decide and not the values: height holds 5.0, yet without the bit 32 the
    // point counts as having no height.
    p.content = 1 | 16;  // no height
    p.origin_position = 250;
    p.create_date = 100;  // time 0: no creation stamp
    std::memcpy(p.create_user, "AB", 2);
    std::memset(p.remark, ' ', sizeof p.remark);
    sitelib::AscPoint a;
    int16_t kind = 1, position = 1, height = 2;
    double ae = 0, an = 0, ah = 0;
    // With 1 the database record is turned into an exchange point, with 0 below the other way
    // round.
    EXPECT_EQ(ASC_PKTDAT(int16_t{1}, a, kind, p, position, height, ae, an, ah), 0);
    // Starting from all 28 bits, the height bit 0x40, three groups of three bits and bit 27 are
    // missing. The absent creation stamp is part of this, as its time is 0.
    EXPECT_EQ(+a.columns, 0x0FFFFFFF & ~(0x40 | 0x380 | (7 << 16) | (7 << 19) | (1 << 27)));
    EXPECT_EQ(+a.position_origin, 250);

    // Without header a point without height is refused; with header the
    // height column stays blank.
    const int16_t old = open(1, "O.ASC");
    EXPECT_EQ(ASC_PKTSHR(int16_t{0}, old, a), -3);
    close(old);
    const int16_t w = open(2, "N.ASC");
    EXPECT_EQ(ASC_PKTSHR(int16_t{0}, w, a), 0);
    EXPECT_EQ(ASC_PDBSHR(int16_t{0}, w, int32_t{1}), -99);  // no point database open
    close(w);
    const int16_t r = open(0, "N.ASC");
    sitelib::AscPoint back;
    EXPECT_EQ(ASC_PKTLES(int16_t{0}, r, back), 0);
    close(r);
    ptbase::PKT_SATZ q;
    EXPECT_EQ(ASC_PKTDAT(int16_t{0}, back, kind, q, position, height, ae, an, ah), 0);
    EXPECT_EQ(std::string(q.number, 4), "7001");
    EXPECT_EQ(+q.easting, 10.0);
    EXPECT_EQ(+q.origin_position, 250);
    // The 5.0 of the first record is gone after the way through the file, because the height
    // column was blank; content is 17 again, that is 1 and 16.
    EXPECT_EQ(+q.height, 0.0);
    EXPECT_EQ(+q.content, 17);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(height, 2);
}

TEST_F(AsciiExchange, LineFiles) {
    put("L.POL", kHeader + "P1\n" + columns({{1, "P2"}, {18, "   7"}, {23, "   3"}, {28, "   0"}, {33, "*"}}) + "\n" +
                     columns({{1, "P3"}, {23, "   2"}, {33, "    0.0005"}}) + "\n" +
                     columns({{1, "P4"}, {23, "   4"}, {33, "     60000"}}) + "\n" +
                     columns({{1, "P5"}, {23, "   5"}, {33, "    12.5"}}) + "\n" +
                     columns({{27, "GRUPPE"}, {36, "  12"}}) + "\n\n" + "P6\n" + columns({{27, "GRP2"}, {36, "  x1"}}) +
                     "\n");
    int16_t protocol = open(1, "L.PRT");
    const int16_t h = open(0, "L.POL");
    ASSERT_EQ(ASC_PRTHD(int16_t{1}, h, protocol), 0);
    sitelib::AscLinePoint p;
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
    // P1 has nothing but its number; bit 2 is set all the same because the element gets the
    // default 1.
    EXPECT_EQ(+p.columns, 5);
    EXPECT_EQ(+p.element, 1);
    const struct {
        int16_t element;
        float radius;
    } expected[] = {{1, 50001.0f}, {1, 0.0005f}, {1, 60000.0f}, {5, 12.5f}};
    for (const auto& e : expected) {
        EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
        EXPECT_EQ(+p.columns, 0x1F);
        EXPECT_EQ(+p.element, e.element);
        EXPECT_EQ(+p.radius, e.radius);
    }
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
    // Success with no columns means that the line is no point line. The caller then asks for the
    // same line as a group, which still works because it was the last one read.
    EXPECT_EQ(+p.columns, 0);
    sitelib::AscLineGroup g;
    EXPECT_EQ(ASC_POLGRLES(int16_t{0}, h, g), 0);
    EXPECT_EQ(+g.number, 12);
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
    EXPECT_EQ(ASC_POLGRLES(int16_t{0}, h, g), -3);  // the empty separator line
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), 0);
    EXPECT_EQ(ASC_POLGRLES(int16_t{0}, h, g), -3);  // a group number that does not read
    // Taken directly after the failed read, before the next call moves on. The protocol must name
    // this line, the twelfth of the file.
    const int32_t bad_line = ASC_INFO(int16_t{1}, h);
    EXPECT_EQ(ASC_POLLES(int16_t{0}, h, p), -1);
    close(h);
    close(protocol);
    // Only the group line is a syntax error; the separator is none.
    char number[10];
    // Nine digits with leading zeros, as in the protocol; with the terminator they fill the ten
    // characters.
    std::snprintf(number, sizeof number, "%09d", bad_line);
    EXPECT_EQ(get("L.PRT"), std::string(number) + "  L.POL          Syntaxfehler\r\n");

    const int16_t w = open(1, "M.POL");
    for (int16_t i = 0; i < 3; ++i) {
        // The call before the first line writes nothing; later ones put an empty line between the
        // lines of points. Three calls therefore give two empty lines.
        EXPECT_EQ(ASC_POLNEU(int16_t{0}, w), 0);
        ASC_POLINI(int16_t{0}, p);
        p.columns = 0x1F;
        p.number[0] = static_cast<char>('A' + i);
        // The middle record gets element 3 and the others 1. All three carry the radius 12.5, but
        // it is written for element 3 alone.
        p.element = static_cast<int16_t>(i == 1 ? 3 : 1);
        p.radius = 12.5f;
        EXPECT_EQ(ASC_POLSHR(int16_t{0}, w, p), 0);
    }
    ASC_POLGRINI(int16_t{0}, g);
    // A group fresh from its initialising call is refused, and the file ends with C.
    EXPECT_EQ(ASC_POLGRSHR(int16_t{0}, w, g), -3);
    close(w);
    EXPECT_EQ(get("M.POL"),
              "A              0   1   0\r\n\r\n"
              "B              0   3   0    12.500\r\n\r\n"
              "C              0   1   0\r\n");
}

TEST_F(AsciiExchange, Texts) {
    // In the old layout a text takes two lines: this one with position, offsets, sizes, angle and
    // attribute, and then the text itself. The parameters are the values in which the four records
    // below differ.
    const auto old_text = [](const char* off_e, const char* attribute, const char* angle, const char* width) {
        return columns({{1, "100.0"},
                        {13, "200.0"},
                        {25, off_e},
                        {31, "0"},
                        {37, width},
                        {43, "1.0"},
                        {49, angle},
                        {71, attribute}});
    };
    put("O.TXA", old_text("0", "0", "0", "1.0") + "\na@b\n" + old_text("2", "1", "100", "1.0") + "\nx\n" +
                     old_text("2", "0", "100", "0") + "\n\n" + old_text("0", "-99999", "0", "1.0") + "\ny\n");
    const int16_t h = open(0, "O.TXA");
    float scale = 0.5f;
    sitelib::AscText r;
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, h, scale, r), 0);
    // The attribute 0 of the old line arrives as 2063, and "@" in the text becomes "$Q".
    EXPECT_EQ(+r.attribute, 2063);
    EXPECT_EQ(+r.easting, 100.0);
    EXPECT_EQ(std::string(r.text, 5), "a$Qb ");
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, h, scale, r), 0);  // right of the position: easting offset dropped
    EXPECT_EQ(+r.easting, 100.0);
    EXPECT_EQ(+r.northing, 200.0);
    scale = 1.0f;
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, h, scale, r), 0);
    // The offset is turned by the angle with rounding, so the comparison allows a small
    // difference.
    EXPECT_NEAR(+r.easting, 100.0, 1e-9);
    EXPECT_NEAR(+r.northing, 198.0, 1e-9);  // 2 units south at 100 gon
    EXPECT_EQ(r.columns & (1 << 12), 0);    // blank text
    EXPECT_EQ(r.attribute & (1 << 13), 1 << 13);
    // The last record has the attribute -99999 and is refused.
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, h, scale, r), -3);
    close(h);

    // Written without header and read back: the position stays exact.
    const int16_t w = open(1, "W.TXA");
    ASC_TXTINI(int16_t{0}, r);
    r.columns = 0x1FFF;
    r.easting = 123.456;
    r.northing = 654.321;
    r.reference_easting = 1.0;
    r.width = 1.5f;
    r.height = 2.5f;
    r.attribute = 5;
    std::memcpy(r.text, "x@y", 3);
    EXPECT_EQ(ASC_TXTSHR(int16_t{0}, w, r), 0);
    close(w);
    const int16_t b = open(0, "W.TXA");
    sitelib::AscText back;
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, b, scale, back), 0);
    EXPECT_EQ(+back.easting, 123.456);
    EXPECT_EQ(+back.northing, 654.321);
    EXPECT_EQ(+back.attribute, 5);
    close(b);

    // With header the "@" stays.
    const int16_t hw = open(2, "H.TXA");
    EXPECT_EQ(ASC_TXTSHR(int16_t{0}, hw, r), 0);
    // Without bit 5 the record lacks a part it needs, and it is refused although the values are
    // still in it.
    r.columns &= ~(1 << 5);
    EXPECT_EQ(ASC_TXTSHR(int16_t{0}, hw, r), -3);
    close(hw);
    const int16_t hr = open(0, "H.TXA");
    EXPECT_EQ(ASC_TXTLES(int16_t{0}, hr, scale, back), 0);
    EXPECT_EQ(std::string(back.text, 4), "x@y ");
    EXPECT_EQ(+back.reference_easting, 0.0);  // no reference point: not written
    close(hr);
}

TEST_F(AsciiExchange, CollectionFiles) {
    put("P.ASC", kHeader);
    put("K.ASC", "DATEIHEADER-ANFANG\n  VERSION \"3\"\n  KOORDINATENSYSTEM 3\nDATEIHEADER-ENDE\n");
    put("T.TXA", "DATEIHEADER-ANFANG\n  VERSION \"3\"\n  MASSSTAB 250\nDATEIHEADER-ENDE\n");
    put("S.LDA", kHeader + "DATEI MISSING.ASC\n  DATEI\nDATEI p.asc\nDATEI K.ASC\nDATEI T.TXA, \"STR\"\n");
    int16_t protocol = open(1, "C.PRT");
    const int16_t h = open(0, "S.LDA");
    ASSERT_EQ(ASC_PRTHD(int16_t{1}, h, protocol), 0);
    sitelib::AscCollectionEntry e;
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, h, e), -3);
    EXPECT_EQ(ASC_INFO(int16_t{1}, h), 4);  // the first failing statement
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, h, e), 0);
    EXPECT_EQ(std::string(e.file), "P.ASC");
    EXPECT_EQ(ASC_INFO(int16_t{1}, h), 6);
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, h, e), 0);
    EXPECT_EQ(std::string(e.file), "T.TXA");
    EXPECT_EQ(+e.flags, 7);
    // The statement has no scale; 250 comes from the MASSSTAB line in the header of T.TXA. Flags 7
    // mean that file, layer and scale are all set.
    EXPECT_EQ(+e.scale, 250.0f);
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, h, e), -1);
    EXPECT_EQ(ASC_REWIND(int16_t{0}, h), 0);
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, h, e), 0);
    EXPECT_EQ(std::string(e.file), "P.ASC");
    close(h);
    close(protocol);
    EXPECT_EQ(get("C.PRT"),
              "000000004  S.LDA          Datei nicht gefunden\r\n"
              "000000005  S.LDA          Syntaxfehler\r\n"
              "000000007  S.LDA          Punkte nicht aus Hauptsystem\r\n");

    // Without header: layer and scale written and read back.
    put("N.TXA", "x\ny\n");
    const int16_t w = open(1, "W.LDA");
    ASC_SAMINI(int16_t{0}, w, e);
    e.flags = 1 | 2 | 4;
    std::memcpy(e.file, "N.TXA\0", 6);
    std::memcpy(e.layer, "layer", 5);
    e.scale = 500.0f;
    EXPECT_EQ(ASC_SAMSHR(int16_t{0}, w, e), 0);
    // A layer name with a blank or a comma is kept whole in quotes.
    const char* const spaced[] = {"MY LAYER", "A,B", "X|Y \"Z\""};
    for (const char* layer : spaced) {
        // The field is blanked before each name, so that nothing of a longer earlier name stays
        // behind a shorter one.
        std::memset(e.layer, ' ', sizeof e.layer);
        std::memcpy(e.layer, layer, std::strlen(layer));
        EXPECT_EQ(ASC_SAMSHR(int16_t{0}, w, e), 0) << layer;
    }
    e.flags = 1;  // a text file needs its layer
    EXPECT_EQ(ASC_SAMSHR(int16_t{0}, w, e), -3);
    close(w);
    // A plain name is filled with blanks, a quoted one is not. The name that contains double
    // quotes gets single ones around it.
    EXPECT_EQ(get("W.LDA"),
              "DATEI,N.TXA,layer         ,500.0\r\nDATEI,N.TXA,\"MY LAYER\",500.0\r\n"
              "DATEI,N.TXA,\"A,B\",500.0\r\nDATEI,N.TXA,'X|Y \"Z\"',500.0\r\n");
    const int16_t r = open(0, "W.LDA");
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, r, e), 0);
    EXPECT_EQ(std::string(e.layer, 6), "layer ");
    EXPECT_EQ(+e.scale, 500.0f);
    EXPECT_EQ(+e.flags, 7);
    for (const char* layer : spaced) {
        EXPECT_EQ(ASC_SAMLES(int16_t{0}, r, e), 0) << layer;
        EXPECT_EQ(velk::field_string(e.layer, sizeof e.layer), layer);
        EXPECT_EQ(+e.scale, 500.0f);
        EXPECT_EQ(+e.flags, 7);
    }
    EXPECT_EQ(ASC_SAMLES(int16_t{0}, r, e), -1);
    close(r);
}

TEST_F(AsciiExchange, Symbols) {
    // The first symbol has no coordinates but the point P9 and is accepted. The second has an
    // easting without a northing, and the third has symbol 0 and names an object path at column
    // 81.
    put("H.SYA", kHeader + columns({{27, "P9"}, {44, "    5"}, {55, "   1.000"}, {64, "   1.000"}}) + "\n" +
                     columns({{1, "1.0"}, {44, "    5"}}) + "\n" +
                     columns({{1, "1.0"}, {14, "2.0"}, {44, "    0"}, {55, "1"}, {64, "1"}, {81, "obj/baum"}}) + "\n");
    sitelib::AscSymbol r;
    int16_t h = open(0, "H.SYA");
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), 0);  // on its point
    EXPECT_EQ(+r.symbol, 5);
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), -3);  // easting only, no point
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(std::string(r.path), "obj/baum");
    EXPECT_NE(r.columns & (1 << 8), 0);
    close(h);

    // The old layout has two symbol columns, at 37 and at 60. If both are empty or 0, the next
    // line of the file holds the path.
    const auto old_line = [](const char* low, const char* high) {
        return columns({{1, "1.0"}, {13, "2.0"}, {37, low}, {45, "1.5"}, {60, high}});
    };
    put("O.SYA", old_line("   0", "12000") + "\n" + old_line("   0", "25000") + "\n" + old_line("  12", "") + "\n" +
                     old_line("   0", "") + "\nobj/pfad\n" + old_line("   0", "") + "\n\n");
    h = open(0, "O.SYA");
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(+r.symbol, 12000);
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), -3);  // 25000 is no symbol
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(+r.symbol, 12);
    EXPECT_EQ(+r.height_factor, 1.5f);
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), 0);
    EXPECT_EQ(std::string(r.path), "obj/pfad");
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, h, r), -3);  // an empty path line
    close(h);

    const int16_t w = open(2, "W.SYA");
    ASC_SYMINI(int16_t{0}, r);
    r.columns = 0xFF;
    r.symbol = 7;
    // With 12.3456 below it shows the decimals chosen: this one is written as 1234.50 and the
    // other as 12.346.
    r.width_factor = 1234.5f;
    r.height_factor = 12.3456f;
    EXPECT_EQ(ASC_SYMSHR(int16_t{0}, w, r), 0);
    r.symbol = 0;  // an object needs its path
    EXPECT_EQ(ASC_SYMSHR(int16_t{0}, w, r), -3);
    close(w);
    const std::string text = get("W.SYA");
    EXPECT_NE(text.find("    7    0  1234.50   12.346    0.00\r\n"), std::string::npos) << text;

    const int16_t v = open(1, "V.SYA");
    r.symbol = 15000;
    // Without a header 15000 is a valid symbol and comes back unchanged below.
    EXPECT_EQ(ASC_SYMSHR(int16_t{0}, v, r), 0);
    r.symbol = 0;
    std::strcpy(r.path, "obj/x");
    // The path counts only together with its bit 8, which the mask 0xFF above does not contain.
    r.columns |= 1 << 8;
    EXPECT_EQ(ASC_SYMSHR(int16_t{0}, v, r), 0);
    close(v);
    const int16_t back = open(0, "V.SYA");
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, back, r), 0);
    EXPECT_EQ(+r.symbol, 15000);
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, back, r), 0);
    EXPECT_EQ(std::string(r.path), "obj/x");
    // The path line was taken together with its record, so two reads use up the file.
    EXPECT_EQ(ASC_SYMLES(int16_t{0}, back, r), -1);
    close(back);
}

TEST_F(AsciiExchange, ASyntaxErrorInLineTwelveOfATreeFile) {
    const std::string good = "       1.000       2.000B1             7    0  3.00  0.30\n";
    std::string text;
    for (int i = 0; i < 11; ++i) text += good;
    text += "       1.000       2.000B2             7    0  0.00  0.30\n" + good;
    put("TREES.BAA", text);
    int16_t protocol = open(1, "R.PRT");
    const int16_t h = open(0, "TREES.BAA");
    ASSERT_EQ(ASC_PRTHD(int16_t{1}, h, protocol), 0);
    int16_t got = 0;
    // With 0 the call hands back the attached protocol instead of setting one.
    EXPECT_EQ(ASC_PRTHD(int16_t{0}, h, got), 0);
    EXPECT_EQ(got, protocol);
    sitelib::AscTree t;
    for (int i = 0; i < 11; ++i) ASSERT_EQ(ASC_BAMLES(int16_t{0}, h, t), 0);
    EXPECT_EQ(ASC_BAMLES(int16_t{0}, h, t), -3);
    // The bit of the bad crown is cleared, so a caller can see which field failed.
    EXPECT_EQ(t.columns & (1 << 6), 0);
    EXPECT_EQ(ASC_BAMLES(int16_t{0}, h, t), 0);  // reading goes on
    struct {
        int16_t handle, message;
    } report{h, 0};
    sitelib::AscParams p{velk::to_addr(&report), 0, 0};
    int16_t kind = sitelib::kAscProtocol;
    EXPECT_EQ(POZ_CALL(sitelib::kAscMsgWrite, protocol, &p, &kind), -3);  // message 0 is refused
    kind = sitelib::kAscPoints;
    // The target is a protocol and the kind asks for a point, which gives -11 and not the -3 for
    // bad content.
    EXPECT_EQ(POZ_CALL(sitelib::kAscMsgWrite, protocol, &p, &kind), -11);
    close(h);
    close(protocol);
    EXPECT_EQ(get("R.PRT"), "000000012  TREES.BAA      Syntaxfehler\r\n");
}

TEST_F(AsciiExchange, TreesAndHatching) {
    put("H.BAA",
        kHeader + columns({{1, "       1.0"}, {27, "T1"}, {49, "     3"}, {63, "  2.00"}, {70, "  0.20"}}) + "\n");
    put("O.BAA",
        columns(
            {{1, "       1.000"}, {13, "       2.000"}, {37, "    7"}, {47, "  3.00"}, {53, "  0.30"}, {59, "a@b"}}) +
            "\n");
    sitelib::AscTree t;
    int16_t h = open(0, "H.BAA");
    EXPECT_EQ(ASC_BAMLES(int16_t{0}, h, t), -3);
    EXPECT_EQ(+t.columns, 0x1 | 0x4 | 0x40 | 0x80);  // attribute 1 not 0: its bit cleared
    close(h);
    h = open(0, "O.BAA");
    EXPECT_EQ(ASC_BAMLES(int16_t{0}, h, t), 0);
    EXPECT_EQ(+t.columns, 0x1FFF & ~0x4);  // blank point number
    // Without a header "@" is translated in a tree's remark as in the old texts.
    EXPECT_EQ(std::string(t.remark, 5), "a$Qb ");
    close(h);

    const int16_t w = open(2, "S.BSA");
    for (int16_t e = 1; e <= 2; ++e) {
        sitelib::AscHatchCode c{1, static_cast<int16_t>(10 * e)};
        EXPECT_EQ(ASC_BOEKDSHR(int16_t{0}, w, c), 0);
        sitelib::AscHatchStroke s{15, 1.0, 2.0, 3.0, 4.0};
        EXPECT_EQ(ASC_BOESHSHR(int16_t{0}, w, s), 0);
        // Flags 15 stand for all four coordinates; with 7 the last is missing and the stroke is
        // refused.
        s.flags = 7;
        EXPECT_EQ(ASC_BOESHSHR(int16_t{0}, w, s), -3);
    }
    close(w);
    const std::string text = get("S.BSA");
    // DATEIHEADER-ENDE with its line end has 18 characters, so body starts with the first data
    // line, whatever the default header contains.
    const std::string body = text.substr(text.find("DATEIHEADER-ENDE\r\n") + 18);
    EXPECT_EQ(body,
              "    10\r\n       1.000        2.000        3.000        4.000\r\n\r\n"
              "    20\r\n       1.000        2.000        3.000        4.000\r\n");
    const int16_t r = open(0, "S.BSA");
    sitelib::AscHatchCode c;
    sitelib::AscHatchStroke s;
    EXPECT_EQ(ASC_BOEKDLES(int16_t{0}, r, c), 0);
    EXPECT_EQ(+c.code, 10);
    EXPECT_EQ(ASC_BOESHLES(int16_t{0}, r, s), 0);
    EXPECT_EQ(+s.flags, 15);
    EXPECT_EQ(+s.northing2, 4.0);
    EXPECT_EQ(ASC_BOESHLES(int16_t{0}, r, s), 0);
    EXPECT_EQ(+s.flags, 0);  // the empty line ends the strokes
    // The stroke read before it has used up the empty line, so the next line is the code of the
    // second block.
    EXPECT_EQ(ASC_BOEKDLES(int16_t{0}, r, c), 0);
    EXPECT_EQ(+c.code, 20);
    close(r);
}

TEST_F(AsciiExchange, DamagedFilesOfEveryKindGiveAStatus) {
    // The header carries many kinds of statement, so that damage can strike each of their readers,
    // not just the data lines behind them.
    const std::string header =
        "\nDATEIHEADER-ANFANG\n  VERSION \"3\"\n  PROGRAMM \"P\", \"1\"\n  DATUM \"01.01.99\", \"12:00:00\"\n"
        "  SCHICHT \"A\", \"B\"\n  MASSSTAB 500.0\n  KOMMENTAR \"c\"\n  MODELL 3, \"M\"\n"
        "  KOORDINATENSYSTEM 1, \"K\", \"N\", 1, 1.0, 2.0, 3.0, 4.0, \"R\"\n  H\x99HENSYSTEM 2\n"
        "DATEIHEADER-ENDE\n";
    const std::string point =
        columns({{1, "HS"}, {4, "7"}, {29, "1.5"}, {42, "2.5"}, {55, "3.5"}, {134, "12:00:00"}, {143, "01.01.99"}});
    const std::string old_point = columns({{1, "P7"}, {13, "10.0"}, {25, "20.0"}, {37, "30.0"}, {49, "12288"}});
    const std::string line_point = columns({{1, "P1"}, {18, "   1"}, {23, "   3"}, {33, "   12.5"}});
    const std::string tree = columns({{1, "1.0"}, {27, "T1"}, {63, "  2.00"}, {70, "  0.20"}});
    const std::string stroke = columns({{1, "1.0"}, {14, "2.0"}, {27, "3.0"}, {40, "4.0"}});
    const std::string symbol = columns({{1, "1.0"}, {14, "2.0"}, {44, "0"}, {55, "1"}, {64, "1"}, {81, "obj/a"}});
    const std::string old_symbol = columns({{1, "1.0"}, {13, "2.0"}, {37, "   0"}, {45, "1.5"}});
    const std::string text = columns({{1, "1.0"}, {14, "2.0"}, {70, "1.0"}, {77, "1.0"}, {110, "2048"}, {117, "t"}});
    const std::string old_text = columns({{1, "100.0"}, {13, "200.0"}, {25, "2"}, {37, "1.0"}, {49, "50"}});
    const struct {
        const char* name;
        // Names with F mostly have the header in front and those with G use the old layout. The
        // order counts: F.LDA comes last and names G.TXA, which the rounds before have left on
        // disk in a damaged state, P.ASC, which is empty, and Q.ASC, which does not exist.
        std::string sound;
    } files[] = {
        {"F.ASC", header + point + "\n" + point + "\n"},
        {"G.ASC", old_point + "\n" + old_point + "\n"},
        {"F.POL", header + line_point + "\nP2\n" + columns({{27, "G"}, {36, "1"}}) + "\n\n" + line_point + "\n"},
        {"F.BAA", header + tree + "\n" + tree + "\n"},
        {"F.BSA", header + "    10\n" + stroke + "\n\n    20\n" + stroke + "\n"},
        {"F.SYA", header + symbol + "\n" + symbol + "\n"},
        {"G.SYA", old_symbol + "\nobj/pfad\n" + old_symbol + "\nobj/pfad\n"},
        {"F.TXA", header + text + "\n"},
        {"G.TXA", old_text + "\na@b\n" + old_text + "\nc\n"},
        {"F.LDA", "DATEI P.ASC\nDATEI G.TXA, L, 500.0, \"Lang\"\nDATEI Q.ASC\n"},
    };
    put("P.ASC", "");
    // The fixed start value gives the same damage on each run, so a failure can be repeated. All
    // files and rounds draw from this one generator, so a changed order or count changes the
    // damage that follows.
    std::mt19937 rng(4711);
    for (const auto& f : files) {
        for (int round = 0; round < 150; ++round) {
            put(f.name, file_damage::damage(f.sound, rng));
            const int16_t h = open(0, f.name);
            // Damage never makes the open fail, because the header is looked at later.
            ASSERT_GT(h, 0);
            int16_t rc = 0;
            // A refused line does not end the loop, just the end of the file does. The limit of 40
            // keeps a reader that never reaches the end from hanging the test.
            for (int i = 0; i < 40 && rc != -1; ++i) {
                const std::string ext = std::string(f.name).substr(2);
                if (ext == "ASC") {
                    sitelib::AscPoint r;
                    rc = ASC_PKTLES(int16_t{0}, h, r);
                } else if (ext == "POL") {
                    sitelib::AscLinePoint r;
                    sitelib::AscLineGroup g;
                    rc = ASC_POLLES(int16_t{0}, h, r);
                    // A line that is no point is offered to the group reader, as a real caller
                    // would do.
                    if (rc == 0 && r.columns == 0) rc = ASC_POLGRLES(int16_t{0}, h, g);
                } else if (ext == "SYA") {
                    sitelib::AscSymbol r;
                    rc = ASC_SYMLES(int16_t{0}, h, r);
                } else if (ext == "TXA") {
                    sitelib::AscText r;
                    float scale = 0.5f;
                    rc = ASC_TXTLES(int16_t{0}, h, scale, r);
                } else if (ext == "LDA") {
                    sitelib::AscCollectionEntry r;
                    rc = ASC_SAMLES(int16_t{0}, h, r);
                    EXPECT_NE(rc, -13);
                } else if (ext == "BAA") {
                    sitelib::AscTree r;
                    rc = ASC_BAMLES(int16_t{0}, h, r);
                } else {
                    sitelib::AscHatchCode c;
                    sitelib::AscHatchStroke r;
                    // Codes are asked for at 0, 3, 6 and so on and strokes in between, whatever
                    // the file holds, so both readers also meet lines of the other kind.
                    rc = i % 3 == 0 ? ASC_BOEKDLES(int16_t{0}, h, c) : ASC_BOESHLES(int16_t{0}, h, r);
                }
                // Together the two checks allow 0 to -4; a positive value or another error fails.
                EXPECT_LE(rc, 0);
                EXPECT_GE(rc, -4);
            }
            sitelib::AscHeaderSystem y;
            for (int16_t next = 0; next < 2; ++next) {
                // The header must still answer after all the data lines: found, not found, at the
                // end, or -15 where the file has none.
                rc = ASC_HEAKSLES(next, h, y);
                EXPECT_TRUE(rc == 0 || rc == -1 || rc == -3 || rc == -15) << rc;
            }
            // The next round writes the same name again, so the handle must be given back here.
            EXPECT_EQ(close(h), 0);
        }
    }
}

// A value too wide for its column cannot be written: the record is refused
// with -3 and nothing of it is written, where the line would otherwise
// carry asterisks that no reader takes back. The file goes on: the next
// record is written and is the only one read back.
TEST_F(AsciiExchange, ValuesTooWideForTheirColumnsAreRefused) {
    const int16_t k0 = 0;
    const double kWide = 2505611984.2;  // 15 characters at four decimals
    struct Case {
        const char* what;
        const char* file;
        int16_t mode;
        // With fits false exactly one field is too wide and all others stay good, so a -3 can only
        // come from that field.
        std::function<int16_t(int16_t handle, bool fits)> write;
        std::function<int16_t(int16_t handle)> read;
        std::function<void(int16_t handle)> prepare = nullptr;
    };
    const auto point = [](int32_t columns) {
        sitelib::AscPoint r;
        ASC_PKTINI(int16_t{0}, r);
        r.columns = columns;
        r.line_kind = 1;
        std::memcpy(r.number, "P1", 2);
        std::memcpy(r.remark, "Mast", 4);
        return r;
    };
    // The fields the old layout is given here; with 0x73 or fewer bits the cases with a header
    // name just what they need.
    const int32_t old_point = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 10) | (1 << 12) | (1 << 13) |
                              (1 << 14) | (1 << 23) | (1 << 26);
    const auto read_point = [](int16_t h) {
        sitelib::AscPoint r;
        return ASC_PKTLES(int16_t{0}, h, r);
    };
    // With fits false both code and radius are taken from the arguments. A caller passes a good
    // value for the one it does not test, such as 7 or 25.0.
    const auto line_point = [](bool fits, int16_t code, float radius) {
        sitelib::AscLinePoint r;
        ASC_POLINI(int16_t{0}, r);
        r.columns = 0x1F;
        std::memcpy(r.number, "P1", 2);
        r.line_code = fits ? int16_t{7} : code;
        r.element = 2;
        r.radius = fits ? 25.0f : radius;
        return r;
    };
    const auto symbol = [](int32_t columns) {
        sitelib::AscSymbol r;
        ASC_SYMINI(int16_t{0}, r);
        r.columns = columns;
        r.easting = 4500.0;
        r.northing = 5600.0;
        r.symbol = 5;
        r.width_factor = r.height_factor = 1.5f;
        return r;
    };
    const auto read_symbol = [](int16_t h) {
        sitelib::AscSymbol r;
        return ASC_SYMLES(int16_t{0}, h, r);
    };
    const auto text = [](int32_t columns) {
        sitelib::AscText r;
        ASC_TXTINI(int16_t{0}, r);
        r.columns = columns;
        r.easting = r.reference_easting = 10.0;
        r.northing = r.reference_northing = 20.0;
        r.width = 0.3f;
        r.height = 0.35f;
        r.font = 1;
        r.attribute = 5;
        std::memcpy(r.text, "Hallo", 5);
        return r;
    };
    const auto read_text = [](int16_t h) {
        sitelib::AscText r;
        float scale = 1.0f;
        return ASC_TXTLES(int16_t{0}, h, scale, r);
    };
    const auto tree = [](int32_t columns) {
        sitelib::AscTree r;
        ASC_BAMINI(int16_t{0}, r);
        r.columns = columns;
        r.easting = 4500.0;
        r.northing = 5600.0;
        std::memcpy(r.number, "B1", 2);
        r.crown = 4.0f;
        r.trunk = 0.3f;
        return r;
    };
    const auto read_tree = [](int16_t h) {
        sitelib::AscTree r;
        return ASC_BAMLES(int16_t{0}, h, r);
    };
    const Case cases[] = {
        {"height F12.4 with header", "P.ASC", 2,
         [&](int16_t h, bool fits) {
             auto r = point(0x73);
             // The mask 0x73 selects kind, number, easting, northing and height. The 15 characters
             // of kWide do not go into the twelve of F12.4.
             r.height = fits ? 84.2 : kWide;
             return ASC_PKTSHR(k0, h, r);
         },
         read_point},
        {"point code I4 with header", "C.ASC", 2,
         [&](int16_t h, bool fits) {
             auto r = point(0x3 | (1 << 12));
             // Five digits for a column of four.
             r.code = fits ? int16_t{123} : int16_t{12345};
             return ASC_PKTSHR(k0, h, r);
         },
         read_point},
        {"easting F12.4 without header", "O.ASC", 1,
         [&](int16_t h, bool fits) {
             auto r = point(old_point);
             // At four decimals 1.0e9 needs 10 + 1 + 4 = 15 characters, and the column has twelve.
             r.easting = fits ? 450000.12 : 1.0e9;
             return ASC_PKTSHR(k0, h, r);
         },
         read_point},
        {"survey-mark depth I3 without header", "D.ASC", 1,
         [&](int16_t h, bool fits) {
             auto r = point(old_point);
             r.mark_depth = fits ? int16_t{120} : int16_t{1200};
             return ASC_PKTSHR(k0, h, r);
         },
         read_point},
        {"radius F10.3", "R.POL", 2,
         [&](int16_t h, bool fits) { return ASC_POLSHR(k0, h, line_point(fits, 7, 1.0e8f)); },
         [](int16_t h) {
             sitelib::AscLinePoint r;
             return ASC_POLLES(int16_t{0}, h, r);
         }},
        {"line code I4 without header", "L.POL", 1,
         [&](int16_t h, bool fits) { return ASC_POLSHR(k0, h, line_point(fits, -1000, 25.0f)); },
         [](int16_t h) {
             sitelib::AscLinePoint r;
             return ASC_POLLES(int16_t{0}, h, r);
         }},
        {"group number I4", "G.POL", 2,
         [&](int16_t h, bool fits) {
             sitelib::AscLineGroup g{3, {'G', 'R', 'U', 'P', 'P', 'E', ' ', ' '}, fits ? int16_t{12} : int16_t{-1000}};
             return ASC_POLGRSHR(k0, h, g);
         },
         [](int16_t h) {
             // A group line is no point line; it is then read as a group.
             sitelib::AscLinePoint p;
             const int16_t rc = ASC_POLLES(int16_t{0}, h, p);
             // The end or an error is passed on as it is, while a line that turns out to be a
             // point gives -3. A group is thus counted as read only if its line really is one.
             if (rc != 0 || p.columns != 0) return rc != 0 ? rc : int16_t{-3};
             sitelib::AscLineGroup g;
             return ASC_POLGRLES(int16_t{0}, h, g);
         }},
        {"symbol factor F8.2 with header", "S.SYA", 2,
         [&](int16_t h, bool fits) {
             auto r = symbol(0x7B);
             // 123456.00 has nine characters for a column of eight.
             r.width_factor = fits ? 1.5f : 123456.0f;
             return ASC_SYMSHR(k0, h, r);
         },
         read_symbol},
        {"symbol easting F12.3 without header", "Y.SYA", 1,
         [&](int16_t h, bool fits) {
             auto r = symbol(0xBF);
             r.easting = fits ? 4500.0 : 1.0e10;
             return ASC_SYMSHR(k0, h, r);
         },
         read_symbol},
        {"text height F6.2 with header", "T.TXA", 2,
         [&](int16_t h, bool fits) {
             auto r = text(0x3 | 0x60 | (1 << 12));
             // 1000.00 has seven characters for a column of six.
             r.height = fits ? 0.35f : 1000.0f;
             return ASC_TXTSHR(k0, h, r);
         },
         read_text},
        {"text angle F7.2 without header", "U.TXA", 1,
         [&](int16_t h, bool fits) {
             auto r = text(0x1FFF);
             r.angle = fits ? 50.0 : 123456.0;
             return ASC_TXTSHR(k0, h, r);
         },
         read_text},
        // A point number of 13 characters in the old layout's 12 would name
        // another point when read back.
        {"line point number A12 without header", "M.POL", 1,
         [&](int16_t h, bool fits) {
             auto r = line_point(true, 7, 25.0f);
             // The thirteenth character alone makes the number too long; cut to twelve it would
             // equal the good number.
             std::memcpy(r.number, fits ? "ABCDEFGHIJKL" : "ABCDEFGHIJKLM", fits ? 12 : 13);
             return ASC_POLSHR(k0, h, r);
         },
         [](int16_t h) {
             sitelib::AscLinePoint r;
             return ASC_POLLES(int16_t{0}, h, r);
         }},
        {"symbol point number A12 without header", "Z.SYA", 1,
         [&](int16_t h, bool fits) {
             auto r = symbol(0xBF);
             std::memcpy(r.number, fits ? "ABCDEFGHIJKL" : "ABCDEFGHIJKLM", fits ? 12 : 13);
             return ASC_SYMSHR(k0, h, r);
         },
         read_symbol},
        {"text reference number A12 without header", "V.TXA", 1,
         [&](int16_t h, bool fits) {
             auto r = text(0x1FFF);
             std::memcpy(r.reference_number, fits ? "ABCDEFGHIJKL" : "ABCDEFGHIJKLM", fits ? 12 : 13);
             return ASC_TXTSHR(k0, h, r);
         },
         read_text},
        {"tree point number A12 without header", "W.BAA", 1,
         [&](int16_t h, bool fits) {
             auto r = tree(0x7 | 0xC0);
             std::memcpy(r.number, fits ? "ABCDEFGHIJKL" : "ABCDEFGHIJKLM", fits ? 12 : 13);
             return ASC_BAMSHR(k0, h, r);
         },
         read_tree},
        {"crown F6.2 with header", "B.BAA", 2,
         [&](int16_t h, bool fits) {
             auto r = tree(0x7 | 0xC0);
             r.crown = fits ? 4.0f : 1000.0f;
             return ASC_BAMSHR(k0, h, r);
         },
         read_tree},
        {"an infinite crown", "I.BAA", 2,
         [&](int16_t h, bool fits) {
             auto r = tree(0x7 | 0xC0);
             // An infinite value has no digits to print in any width, so it must be refused like
             // one that is too wide.
             r.crown = fits ? 4.0f : HUGE_VALF;
             return ASC_BAMSHR(k0, h, r);
         },
         read_tree},
        {"tree northing F12.3 without header", "N.BAA", 1,
         [&](int16_t h, bool fits) {
             auto r = tree(0x7 | 0xC0);
             r.northing = fits ? 5600.0 : 1.0e10;
             return ASC_BAMSHR(k0, h, r);
         },
         read_tree},
        {"stroke F12.3", "H.BSA", 2,
         [&](int16_t h, bool fits) {
             sitelib::AscHatchStroke s{15, fits ? 1.0 : 1.0e10, 2.0, 3.0, 4.0};
             return ASC_BOESHSHR(k0, h, s);
         },
         [](int16_t h) {
             sitelib::AscHatchStroke s;
             const int16_t rc = ASC_BOESHLES(int16_t{0}, h, s);
             // The stroke reader reports the end of a block as success with no flags. Here this is
             // turned into -1, so the loop below can treat strokes like all other records.
             return rc == 0 && s.flags == 0 ? int16_t{-1} : rc;  // the strokes end at the file's end
         },
         [&](int16_t h) {
             const sitelib::AscHatchCode c{1, 10};
             // The strokes need their code line first. The ASSERT leaves just this lambda; the
             // loop goes on after it.
             ASSERT_EQ(ASC_BOEKDSHR(k0, h, c), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t w = open(c.mode, c.file);
        ASSERT_GT(w, 0);
        if (c.prepare) c.prepare(w);
        // The bad record goes first and the good one follows on the same handle, which shows that
        // a refusal leaves neither a partial line nor a blocked object.
        EXPECT_EQ(c.write(w, false), -3);
        EXPECT_EQ(c.write(w, true), 0);
        EXPECT_EQ(close(w), 0);
        EXPECT_EQ(get(c.file).find('*'), std::string::npos) << get(c.file);
        const int16_t r = open(0, c.file);
        ASSERT_GT(r, 0);
        // The code line written by prepare must be taken off first, or the stroke reader would
        // meet it.
        if (c.prepare) {
            sitelib::AscHatchCode code;
            EXPECT_EQ(ASC_BOEKDLES(k0, r, code), 0);
        }
        EXPECT_EQ(c.read(r), 0);
        EXPECT_EQ(c.read(r), -1);  // the refused record left no line
        close(r);
    }
}

}  // namespace
