// The ISYBAU imports through the import driver, with the host's text file
// of the reader registered and the driver's own import protocol.
#include "kanal/isybau.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/reader.h"
#include "kanal_fixture.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/texts_table.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Feeds hand-built text files with fixed columns to the ISYBAU imports and checks the network
// file, the boxes and the error file that come out. Small builders compose the records, the
// fixture writes them into a temporary working directory, and import runs the driver on them; two
// tests call the reader ISYEIN directly and one the name check PKTSYNTA. A key script has to be
// set before a run, because the mask and the boxes wait for input. The shared list seen() then
// holds the windows that waited, so a test with more than one run clears it in between.
constexpr uint32_t kHostTexts = 0x15E1;
// Eight keys, one script item a line, with no line end after the last. A test that appends more
// keys has to start them with its own "\n", or they would run into the eighth <Enter>.
const char* const kMask = "<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>";

// A line with values placed at their columns (from 1).
std::string at(std::string line, std::vector<std::pair<size_t, std::string>> fields) {
    // Fields are placed in list order, so a later one overwrites an earlier one where they
    // overlap. Columns must be at least 1, since column - 1 is unsigned.
    for (const auto& [column, value] : fields) {
        // The line grows with blanks just far enough for the value: "S1" at column 5 of "KS 1"
        // needs 5 - 1 + 2 = 6 characters. Without this, replace would throw for a column well
        // behind the end.
        if (line.size() < column - 1 + value.size()) line.resize(column - 1 + value.size(), ' ');
        line.replace(column - 1, value.size(), value);
    }
    return line;
}

// The values carry their own leading blanks, because the columns are fixed: the eleven characters
// of east fill columns 25 to 35, and north follows directly at 36.
std::string ks1(const char* manhole, const char* east, const char* north, const char* cover) {
    return at("KS 1", {{5, manhole}, {25, east}, {36, north}, {49, cover}});
}

// KH 1 of a pipe: number, start, end, inverts, profile kind, height, length.
std::string kh1(const char* pipe, const char* a, const char* e, const char* kind = " 0",
                const char* length = "   5000") {
    // A length without a decimal point has two implied decimals: the first test passes "  12345"
    // and expects 123.450, so the default "   5000" means 50.00.
    return at(
        "KH 1",
        {{5, pipe}, {25, a}, {35, e}, {45, " 101.000"}, {53, " 100.500"}, {63, kind}, {65, " 300"}, {74, length}});
}
// The pipe number is repeated in KH 2 and KH 3, because the reader matches them to the KH 1 by it;
// a KH 2 of another pipe in between is ignored.
std::string kh2(const char* pipe, const char* state = "0", const char* medium = "S") {
    return at("KH 2", {{5, pipe}, {15, state}, {17, medium}, {21, "STZ"}, {31, "Hauptstrasse"}});
}
// The area name leads to the KT 1 record that has the same name at column 6. The two numbers come
// back as 1FLAE=2.000 and 1BEFE=25, the second being 0.500 / 2.000 in percent.
std::string kh3(const char* pipe, const char* area = "     ") {
    return at("KH 3", {{5, pipe}, {15, area}, {20, " 2.000"}, {26, " 0.500"}});
}

// Carriage returns are dropped so that expected texts can span lines with a plain "\n". A file
// that does not exist gives an empty string, so a check that some text is absent passes then too.
std::string read_all(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());
    return all;
}

class KanalIsybau : public KanalScreen {
  protected:
    // The base class goes first, as it sets dir_ and starts the heap and the screen. The change of
    // directory follows early, because the tests use plain file names.
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        KANVER1(int16_t{0});
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        kanal::isybau_reset();
        // The host's texts of the reader.
        table_ = velk::texttab::build_table({
            {30579, "30.05.97"},
            {30580, "Datei #: keine Haltung (KH 1) gefunden!"},
            {30582, "Haltung # unvollst\x84ndig!"},
            {30584, "ISYBAU-Bericht"},
            {30585, "Schacht # fehlt in der Datei!"},
            {30587, "Datei # nicht vorhanden!"},
            {30588, "EY-Datei # nicht vorhanden!"},
        });
        // Registration takes a pointer and a length, so the bytes stay in the member table_ until
        // TearDown has unregistered them. A # in a text is where the box shows the file, pipe or
        // manhole name.
        ASSERT_GE(velk::texts::register_table(kHostTexts, table_.data(), static_cast<uint32_t>(table_.size())), 0);
        // Stands for the network file of an earlier import of network 4. The tests of failing
        // imports look for exactly this content.
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
    }
    void TearDown() override {
        velk::texts::unregister_table(kHostTexts);
        CNF_RESET();
        KANVER1(int16_t{0});
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    static void file(const char* name, const std::vector<std::string>& lines) {
        std::ofstream out(name, std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    }
    // A K file: its head, the manholes S1 to S3, then the given lines.
    static void kfile(const std::vector<std::string>& rest) {
        std::vector<std::string> lines = {"K  Kopf", "K  Kopf"};
        // S2 has no decimal points: 1050000 is to be read as 1050.000 and 104000 as 104.000, while
        // S1 and S3 carry theirs.
        const char* const names[3][4] = {{"S1", "   1000.500", "   2000.250", "  105.00"},
                                         {"S2", "    1050000", "    2000000", "  104000"},
                                         {"S3", "   1100.000", "   2000.000", " 103.000"}};
        for (const auto& m : names) {
            lines.push_back(ks1(m[0], m[1], m[2], m[3]));
            lines.push_back(at("KS 2", {{5, m[0]}}));
            lines.push_back(at("KS 3", {{5, m[0]}}));
        }
        lines.insert(lines.end(), rest.begin(), rest.end());
        file("NETZ.K", lines);
    }
    // The origin picks the layout: 4 is the new one with a K and an EY file, 3 the old one with a
    // single file. Texts go in with their lengths.
    int16_t import(int16_t origin, const char* name, const char* ey) {
        // Starts at a value that neither outcome uses, 0 for success and 1 for an error, so a
        // status that was never set shows up.
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, origin, name, static_cast<int32_t>(std::strlen(name)), ey,
                  static_cast<int32_t>(std::strlen(ey)), int16_t{4}, "Netz 4", 6, status);
        return status;
    }
    // Looks through the windows recorded since seen() was last cleared. Their rows are joined with
    // line breaks, so a text that a box wraps onto two rows is not found; an expected text has to
    // fit on one row.
    bool box_shows(const std::string& text) const {
        return std::any_of(seen().begin(), seen().end(), [&](const kanal_test::Seen& s) { return s.shows(text); });
    }

    std::vector<uint8_t> table_;
    std::filesystem::path old_cwd_;
};

TEST_F(KanalIsybau, NewLayoutWithHydraulicsBecomesTheNetworkFile) {
    kfile({
        kh1("H1", "S1", "S2", " 2", "  12345"), at(kh2("H2"), {{1, "KH 2"}}),  // another pipe's record between: ignored
        kh2("H1", "1", "R"), kh3("H1", "F1"), kh1("H2", "S2", "S3", " 3", "   12.3"), kh2("H2", "9", "M"), kh3("H2"),
        at("KT 1", {{6, "F1"}, {12, " 45.70"}}),
        at("KT 1", {{6, "F1"}, {12, " 99.00"}}),  // only the first line of an area counts
    });
    // H1 can be traced from here: 0.7500 becomes KBWE=0.750, 0.250 becomes QVOL=250.000 (times
    // 1000), 1.50 becomes VVOL=1.500 and 55.5 becomes AFAK=55.500. H2 has no records here, which
    // causes the warning.
    file("NETZ.EY",
         {"EY 1", "EY 2", "EA 1", "ES 1", at("EH 1", {{5, "H1"}, {15, "  0.7500"}, {23, "  0.250"}, {30, " 1.50"}}),
          at("EH 2", {{5, "H1"}, {15, " 101.200"}, {23, " 100.700"}, {31, " 55.5"}})});
    script(std::string(kMask) + "\n<Enter>");
    const int16_t windows = screen::window_count();
    ASSERT_EQ(import(4, "NETZ.K", "NETZ.EY"), 0) << "a warning still writes the file";
    EXPECT_EQ(screen::window_count(), windows) << "the information window is closed";
    const std::string all = read_all("KAN00400.VLK");
    EXPECT_NE(all.find("SCHA S1,105.000\nRECH=1000.500,HOCH=2000.250"), std::string::npos) << all;
    EXPECT_NE(all.find("SCHA S2,104.000\nRECH=1050.000,HOCH=2000.000"), std::string::npos) << "no point: 3 decimals";
    EXPECT_NE(all.find("HALT S1,S2,101.000,100.500\nNRKA=\" \",NRHA=\"H1\",HLAE=123.450,"), std::string::npos) << all;
    EXPECT_NE(all.find("PROF=\"MAUL\",PKZ =51\nMATE=\"STZ\",HSTA=\"gepl.\""), std::string::npos) << all;
    EXPECT_NE(all.find("MEDI=\"RW\",FLAE=\"F1\",STRA=\"Hauptstrasse\""), std::string::npos) << all;
    EXPECT_NE(all.find("QVOL=250.000,VVOL=1.500,AWSP=101.200,EWSP=100.700"), std::string::npos) << all;
    EXPECT_NE(all.find("KBWE=0.750,AFAK=55.500"), std::string::npos) << all;
    // The 45 is the 45.70 of the first KT 1 line with its fraction cut off; the second line would
    // have given 99.
    EXPECT_NE(all.find("1NRFL=\"F1\",1FLAE=2.000,1BEFE=25,1EINW=45"), std::string::npos) << all;
    // The position of H2 is kept so that the searches below start there and cannot be satisfied by
    // the lines of H1.
    const size_t h2 = all.find("HALT S2,S3,101.000,100.500\nNRKA=\" \",NRHA=\"H2\",HLAE=12.300,");
    ASSERT_NE(h2, std::string::npos) << all;
    EXPECT_NE(all.find("PROF=\"GESCHLOS. RECHTECKPROFIL, B:H=1:1\",PKZ =23", h2), std::string::npos);
    EXPECT_NE(all.find("HSTA=\"vorh.\"", h2), std::string::npos) << "a status above 4 counts as 0";
    EXPECT_NE(all.find("QVOL=0.000,VVOL=0.000,AWSP=0.000,EWSP=0.000", h2), std::string::npos)
        << "no EH records: no hydraulic values";
    EXPECT_NE(all.find("SCHA S3,103.000"), std::string::npos) << "the end manhole";
    EXPECT_FALSE(std::filesystem::exists("NETZ.PRT")) << "the reader's own protocol file stays empty and goes";
    const std::string err = read_all("NETZ.ERR");
    EXPECT_NE(err.find(" Datei 'NETZ.EY': keine Hyd"), std::string::npos) << err;
    EXPECT_NE(err.find("Haltung 'H2'"), std::string::npos) << err;
    EXPECT_EQ(err.find("Haltung 'H1'"), std::string::npos) << err;
    EXPECT_TRUE(box_shows("Probleme beim Importieren der Datei NETZ.K!"));

    VS h;
    std::memset(&h, 0, sizeof h);
    h.NETZ = 4;
    int16_t status = -1;
    KANEIN(kanal::kReadCheck, h, status);
    EXPECT_EQ(status, 0) << "the written file reads back";
    // Three records: the two pipes and one for the end manhole S3. The unary plus hands over a
    // copy of the field instead of a reference to it.
    EXPECT_EQ(+h.NSATZ, 3);
}

TEST_F(KanalIsybau, ReadErrorInTheEyFileKeepsWhatThePipesBeforeGot) {
    kfile({kh1("H1", "S1", "S2"), kh2("H1"), kh3("H1"), kh1("H2", "S2", "S3"), kh2("H2"), kh3("H2")});
    // H1's records in the first piece the reader takes, H2's behind it: the
    // second read of the file fails.
    std::vector<std::string> ey = {"EY 1",
                                   "EY 2",
                                   "EA 1",
                                   "ES 1",
                                   at("EH 1", {{5, "H1"}, {15, "  0.7500"}, {23, "  0.250"}, {30, " 1.50"}}),
                                   at("EH 2", {{5, "H1"}, {15, " 101.200"}, {23, " 100.700"}, {31, " 55.5"}})};
    // A filler line has 79 characters and two for the line end, so 400 of them put 32400 bytes
    // between the records of H1, which end at byte 97, and those of H2.
    for (int i = 0; i < 400; ++i) ey.push_back(at("EA 1", {{5, "X" + std::to_string(i)}, {79, "."}}));
    ey.push_back(at("EH 1", {{5, "H2"}, {15, "  0.5000"}, {23, "  0.300"}, {30, " 2.00"}}));
    ey.push_back(at("EH 2", {{5, "H2"}, {15, " 100.400"}, {23, " 100.000"}, {31, " 44.4"}}));
    file("NETZ.EY", ey);
    ASSERT_GT(std::filesystem::file_size("NETZ.EY"), 16384u);
    script("<Enter>");
    int16_t options = 1, set = -1;
    int32_t failed = -1;
    plat::io_fail_arm(2, plat::IoFault::kRead, "NETZ.EY");
    ISYEIN(options, "NETZ.K", 6, "NETZ.EY", 7, set, failed);
    // Asked before the disarming and checked after it, so a failed check cannot leave the fault
    // armed for the next test.
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    // A read error in the EY file does not fail the reader, because the pipes themselves come from
    // the K file.
    ASSERT_EQ(failed, 0);
    EXPECT_TRUE(box_shows("IS20")) << "the read error is reported";
    IS h1, h2;
    ASSERT_TRUE(kanal::read_record(set, 1, h1));
    ASSERT_TRUE(kanal::read_record(set, 2, h2));
    BLKDZU(int16_t{2}, set);
    // The record is packed: its values are read into aligned copies.
    const auto hydraulics = [](const IS& r) { return std::vector<float>{r.KB, r.QVOLL, r.VVOLL, r.WSA, r.WSE, r.AF}; };
    EXPECT_EQ(std::string(h1.HNR, 2), "H1");
    EXPECT_EQ(hydraulics(h1), (std::vector<float>{0.75f, 250.0f, 1.5f, 101.2f, 100.7f, 55.5f}))
        << "the pipe handled before the error keeps its hydraulic data";
    EXPECT_EQ(std::string(h2.HNR, 2), "H2");
    EXPECT_EQ(hydraulics(h2), std::vector<float>(6, 0.0f)) << "the file is not used from the error on";
}

TEST_F(KanalIsybau, FailedReadsKeepThePreviousFile) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* box;  // empty: the import succeeds
    };
    const Case cases[] = {
        {"no pipe record", {at("KT 1", {{6, "F1"}})}, "keine Haltung (KH 1) gefunden"},
        {"last pipe incomplete",
         {kh1("H1", "S1", "S2"), kh2("H1"), kh3("H1"), kh1("H2", "S2", "S3"), kh2("H2")},
         "Haltung H2 unvollst"},
        {"incomplete pipe in the middle",
         {kh1("H1", "S1", "S2"), kh2("H1"), kh1("H2", "S2", "S3"), kh2("H2"), kh3("H2")},
         ""},
    };
    for (const Case& c : cases) {
        seen().clear();
        // Written anew for each case, as a successful import replaces it.
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
        kfile(c.lines);
        script(std::string(kMask) + "\n<Enter>\n<Enter>");
        const int16_t status = import(4, "NETZ.K", "????????.EY");
        const std::string all = read_all("KAN00400.VLK");
        if (*c.box == '\0') {
            EXPECT_EQ(status, 0) << c.what;
            // H1 still lacks its KH 3 when the KH 1 of H2 begins, and is dropped. The second case
            // shows the difference: there the incomplete pipe is the last one, and the import
            // fails.
            EXPECT_EQ(all.find("HALT S1"), std::string::npos) << c.what << ": the short pipe is dropped";
            EXPECT_NE(all.find("HALT S2,S3"), std::string::npos) << c.what;
            EXPECT_FALSE(box_shows("unvollst")) << c.what << ": dropped without a word";
            continue;
        }
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(all, "alt\n") << c.what;
        EXPECT_TRUE(box_shows(c.box)) << c.what;
    }
}

TEST_F(KanalIsybau, ManholeMissingFromTheFileIsNamed) {
    kfile({kh1("H1", "S1", "S9"), kh2("H1"), kh3("H1")});
    // The extra key comes first here, because the reader reports the manhole before the mask asks
    // for its keys.
    script(std::string("<Enter>\n") + kMask);
    ASSERT_EQ(import(4, "NETZ.K", "????????.EY"), 0);
    EXPECT_TRUE(box_shows("Schacht S9 fehlt in der Datei!"));
    const std::string all = read_all("KAN00400.VLK");
    EXPECT_NE(all.find("HALT S1,S9"), std::string::npos) << "the pipe is built all the same";
    EXPECT_NE(all.find("SCHA S9,0.000\nRECH=0.000,HOCH=0.000"), std::string::npos) << all;
}

TEST_F(KanalIsybau, ReaderNamesMissingFiles) {
    kfile({kh1("H1", "S1", "S2"), kh2("H1"), kh3("H1")});
    struct Case {
        const char* what;
        int16_t options;
        const char* k;
        const char* ey;
        const char* box;
        int32_t failed;
    };
    const Case cases[] = {
        {"EY file missing", 1, "NETZ.K", "FEHLT.EY", "EY-Datei FEHLT.EY nicht vorhanden!", 0},
        {"K file missing", 0, "FEHLT.K", "", "Datei FEHLT.K nicht vorhanden!", 1},
    };
    for (const Case& c : cases) {
        seen().clear();
        script("<Enter>");
        // Fresh variables for each case, since the reader writes to the options: it clears the
        // lowest bit when the EY file is missing.
        int16_t options = c.options, set = -1;
        int32_t failed = -1;
        ISYEIN(options, c.k, static_cast<int32_t>(std::strlen(c.k)), c.ey, static_cast<int32_t>(std::strlen(c.ey)), set,
               failed);
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(options & 1, 0) << c.what << ": no hydraulic data";
        // Stops the test unless there is exactly one box, as the next check indexes the list.
        ASSERT_EQ(seen().size(), 1u) << c.what;
        EXPECT_TRUE(seen()[0].shows(c.box)) << c.what << "\n" << seen()[0].all();
        if (c.failed != 0) {
            EXPECT_EQ(set, 0) << c.what;
            continue;
        }
        int32_t length = 0;
        BLK_DENDE(int16_t{0}, set, length);
        EXPECT_EQ(length, 512) << c.what << ": the pipe is read without hydraulic data";
        BLKDZU(int16_t{2}, set);
    }
}

TEST_F(KanalIsybau, DuplicateManholeIsTakenWhereTheSearchGoesOn) {
    // S1 twice: the second pipe's search goes on behind S2, where the
    // first pipe's search stopped, and meets the second S1 first.
    file("NETZ.K",
         {"K  Kopf", "K  Kopf", ks1("S1", "   1000.000", "   2000.000", " 105.000"), "KS 2", "KS 3",
          ks1("S2", "   2000.000", "   2000.000", " 104.000"), ks1("S1", "   3000.000", "   2000.000", " 103.000"),
          kh1("H1", "S2", "S1"), kh2("H1"), kh3("H1"), kh1("H2", "S1", "S2"), kh2("H2"), kh3("H2")});
    script(kMask);
    ASSERT_EQ(import(4, "NETZ.K", "????????.EY"), 0);
    const std::string all = read_all("KAN00400.VLK");
    EXPECT_NE(all.find("SCHA S2,104.000\nRECH=2000.000"), std::string::npos) << all;
    // The first S1 has cover 105.000 and east 1000, the second 103.000 and 3000. Pipe H2 starts at
    // the second; a search from the top of the file would have found the first.
    EXPECT_NE(all.find("SCHA S1,103.000\nRECH=3000.000"), std::string::npos) << all;
}

// A group of the old layout: six lines, fields at their columns.
std::vector<std::string> group(const char* pipe, const char* a, const char* e, const char* state, const char* profile) {
    // North comes before east in the second line: 2000.00 and 1000.00 for the start, then 2000.00
    // and 1050.00 for the end. A number without a point has two implied decimals, so "  10050" is
    // 100.50. In the third line, 1.50 comes back as KBWE and 3.00 as GEFA.
    return {
        at("K", {{2, pipe},
                 {12, a},
                 {22, e},
                 {32, "Weg"},
                 {48, state},
                 {52, profile},
                 {54, " 300"},
                 {62, "B"},
                 {66, " 101.00"},
                 {73, "  10050"}}),
        at("K", {{12, "  50.00"},
                 {19, "  2000.00"},
                 {30, "  1000.00"},
                 {41, "  2000.00"},
                 {52, "  1050.00"},
                 {66, " 105.00"},
                 {73, " 104.00"}}),
        at("K", {{39, "2"}, {46, " 1.50"}, {56, " 3.00"}}),
        "K 4",
        "K 5",
        "K 6",
    };
}

TEST_F(KanalIsybau, OldLayoutBecomesTheNetworkFile) {
    std::vector<std::string> lines = group("H1", "R 12a", "s2", " 1", " 2");
    // A group whose start manhole is "0" is passed over as a whole, so its end S9 must appear in
    // neither the error file nor the network file.
    const std::vector<std::string> skipped = group("H0", "0", "S9", " 0", " 0");
    lines.insert(lines.end(), skipped.begin(), skipped.end());
    const std::vector<std::string> bad = group("H2", "S2", "S3", "xx", "17");
    lines.insert(lines.end(), bad.begin(), bad.end());
    file("ALT.DAT", lines);
    script(std::string(kMask) + "\n<Enter>");
    ASSERT_EQ(import(3, "ALT.DAT", ""), 1) << "a field that cannot be read is an error";
    EXPECT_EQ(read_all("KAN00400.VLK"), "alt\n");
    const std::string err = read_all("ALT.ERR");
    // The texts are in code page 850, where \x81 and \x84 are the small u and a umlauts. A hex
    // escape takes in all hex digits behind it, so a following letter from a to f would need a
    // split literal.
    EXPECT_NE(err.find(" Die ung\x81ltige Schachtbezeichnung \"R 12a\" wurde in \"R12A\" ge\x84ndert."),
              std::string::npos)
        << err;
    // The third group starts at line 13: the skipped group took six lines.
    EXPECT_NE(err.find("ALT.DAT enh\x84lt ung\x81litige Angaben in Zeile 13/Sp. 48-49."), std::string::npos) << err;
    EXPECT_EQ(err.find("S9"), std::string::npos) << err;

    // Twelve lines are the first two groups; the third, with the unreadable state "xx", is gone
    // and the import can succeed.
    lines.resize(12);
    file("ALT.DAT", lines);
    seen().clear();
    script(std::string(kMask) + "\n<Enter>");
    ASSERT_EQ(import(3, "ALT.DAT", ""), 0);
    const std::string all = read_all("KAN00400.VLK");
    EXPECT_NE(all.find("SCHA R12A,105.000\nRECH=1000.000,HOCH=2000.000"), std::string::npos) << all;
    EXPECT_NE(all.find("HALT R12A,S2,101.000,100.500\nNRKA=\" \",NRHA=\"H1\",HLAE=50.000,GEFA=3.000"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("PROF=\"Maul\",PKZ =2\nMATE=\"B\",HSTA=\"gepl.\""), std::string::npos) << all;
    EXPECT_NE(all.find("MEDI=\"SW\",FLAE=\" \",STRA=\"Weg\""), std::string::npos) << all;
    EXPECT_NE(all.find("KBWE=1.500"), std::string::npos) << all;
    EXPECT_NE(all.find("SCHA S2,104.000"), std::string::npos) << "the end manhole, upper case";
    EXPECT_EQ(all.find("S9"), std::string::npos);
    EXPECT_TRUE(box_shows("Probleme beim Importieren der Datei ALT.DAT!")) << "the renamed manhole is a warning";
}

// The result tells whether a blank stands before or between the characters; trailing blanks do not
// count. Mode 1 then removes the blanks and changes to upper case, mode 0 leaves the name alone.
// Without such a blank nothing is rewritten, so "r12a  " keeps its lower case even in mode 1.
TEST_F(KanalIsybau, NameWithABlankIsPacked) {
    struct Case {
        const char* in;
        int16_t mode;
        int16_t result;
        const char* out;
    };
    const Case cases[] = {
        {"R 12a", 1, 1, "R12A"}, {"R 12a", 0, 1, "R 12a"}, {"r12a  ", 1, 0, "r12a"},
        {"", 1, 0, ""},          {" S 1 ", 1, 1, "S1"},
    };
    for (const Case& c : cases) {
        char name[18];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, c.in, std::strlen(c.in));
        EXPECT_EQ(PKTSYNTA(c.mode, name, sizeof name), c.result) << c.in;
        std::string out(name, sizeof name);
        // For a field of blanks the search gives npos, and npos + 1 is 0, so the erase leaves an
        // empty string.
        out.erase(out.find_last_not_of(' ') + 1);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

}  // namespace
