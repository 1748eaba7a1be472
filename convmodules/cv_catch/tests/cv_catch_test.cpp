// The catchment area module on catchment area files written here: the
// line pass (parameter block, headings, records, marker), the join of node
// coordinates, failures of single files, a user stop, and commit and
// roll-back.
#include "cv_catch/cv_catch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace fs = std::filesystem;

namespace {

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
// Bound by reference, so "rep = Report{}" in a test clears the fixture's shared report itself and
// not a copy.
Report& rep = cvmod_test::report();

// Read in binary, so line ends stay as they are and whole files can be compared. A file that
// cannot be opened gives an empty text, which the commit test relies on when it looks for the old
// text under two names.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Splits at the line feed and takes off one carriage return. A line end at the very end of the
// text adds no empty line, so "a\r\nb\r\n" counts as two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// A line with texts at their columns (1-based).
std::string line(std::initializer_list<std::pair<size_t, std::string>> parts) {
    // Gaps are filled with blanks and a later part overwrites an earlier one: {1, "05"}, {4, "2"}
    // gives "05 2".
    std::string l;
    for (const auto& [col, t] : parts) {
        if (l.size() < col - 1 + t.size()) l.resize(col - 1 + t.size(), ' ');
        l.replace(col - 1, t.size(), t);
    }
    return l;
}
// The result always has the full width, blank beyond the end of the line, so expected values must
// be padded too: columns 42 to 54 compare with 13 characters.
std::string cols(const std::string& l, size_t from, size_t to) {
    std::string out(to - from + 1, ' ');
    for (size_t c = from; c <= to && c <= l.size(); ++c) out[c - from] = l[c - 1];
    return out;
}

std::string image(int16_t n) {
    char field[200];
    int16_t len = 0;
    PTZEIL(n, field, sizeof field, int16_t{sizeof field}, len);
    return std::string(field, static_cast<size_t>(len > 0 ? len : 0));
}

// Status starts at 77, which no test expects, so a mode that leaves it untouched cannot pass for a
// 0. The tests do not check the value after modes 3 and 4.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_CATCH(mode, status);
    return status;
}

// Gives the size of the list when no line starts with the prefix. Tests compare with that size to
// show a line is absent; the result may be used as an index only where the line is sure to exist.
size_t index_of(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
}

// A catchment area file: a parameter block holding AUSMisch only, the old
// heading of the node records, two node records (one name written with
// zeros), a pipe record, a record of kind 16 naming a node with blanks for
// its zeros, one of kind 41, two markers and an old ruler line.
std::vector<std::string> sample(bool with_zeit = false) {
    // "++STRA;" is the first line after the "+++" block, so it triggers the missing defaults. The
    // record "16" asks for "         10", which equals "00000000010" once blanks count as zeros;
    // its column 17 holds "1" and so selects the field at column 95.
    return {
        "* Kopf",
        "+++AUSMisch: 0.8;",
        with_zeit ? "+++ZEIT: 15;" : "+++KENN: 1;",
        "++STRA;",
        line({{1, "05"}, {4, "2"}, {7, "H1"}, {42, "geplant xyz"}, {60, "REST"}}),
        line({{1, "12"}, {7, "00000000010"}, {82, " 3500 100.5"}, {95, "5600200.25"}}),
        line({{1, "12"}, {7, "S2"}, {82, "3500300"}, {95, "5600400"}}),
        "** S alte Linie",
        line({{1, "16"}, {7, "A"}, {17, "1"}, {18, "         10"}, {81, "ALT"}}),
        line({{1, "41"}, {7, "S2"}, {33, "XYZ"}, {50, "weg"}}),
        "* Umgeformt nach VELKOR-Version  7.000   am 01.01.97 um 08:00",
        "* Umgeformt nach VELKOR-Version  7.100   am 01.01.98 um 08:00",
        line({{1, "07"}, {4, "5"}, {5, "0"}, {6, "X"}}),
    };
}

class CvCatch : public cvmod_test::ModuleTest<cv_catch::set_report_hooks> {
  protected:
    // The file layer and the heap keep state between tests, so both are reset before _HEAP_INI
    // sets the heap up again. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    // Converts one file and gives the new file's lines.
    std::vector<std::string> converted(const std::vector<std::string>& lines) {
        // The survey gives 2 for each unconverted file, so the folder must hold no other one when
        // this is called. The checks are EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        put(file("FLU00100.FLI"), join_lines(lines));
        EXPECT_EQ(run(0), 2);
        EXPECT_EQ(run(1), 0) << ::testing::PrintToString(rep.protocol);
        return lines_of(slurp(file("FLU00100.NEU")));
    }
};

TEST_F(CvCatch, LinePassAndJoin) {
    const std::vector<std::string> got = converted(sample());
    // Counted from the AUSMisch line: +1 is the KENN line, +2 and +3 are the two inserted
    // defaults, +4 is the line that triggered them. Image 18046 is left out because the block
    // already has AUSMisch.
    const size_t mix = index_of(got, "+++AUSMisch");
    ASSERT_LT(mix + 4, got.size());
    // The defaults follow the block; no TFAKtor without ZEIT.
    EXPECT_EQ(got[mix + 2], image(18047));
    EXPECT_EQ(got[mix + 3], image(18048));
    EXPECT_EQ(got[mix + 4], "++STRA;INIT;");
    EXPECT_EQ(index_of(got, "+++TFAKtor"), got.size());

    // Column 4 holds "2", which selects the text for planned. Columns 42 to 54 are blanked first,
    // so nothing of the longer "geplant xyz" is left behind the shorter text.
    const std::string pipe = got[index_of(got, "05")];
    EXPECT_EQ(cols(pipe, 42, 54), "gepl.        ");
    EXPECT_EQ(cols(pipe, 60, 63), "REST");

    // Heading and ruler S come right before the first node record.
    const size_t node = index_of(got, "12");
    // Guards the unsigned node - 2 below, which would wrap round if the heading and ruler were not
    // there.
    ASSERT_GE(node, 2u);
    EXPECT_EQ(cols(got[node - 2], 1, 14), cols(image(18036), 1, 14));
    EXPECT_EQ(cols(got[node - 2], 107, 128), "Rechtswert    Hochwert");
    // The ruler carries 14 characters of each shade from column 107: the first run covers 107 to
    // 120, the second 121 to 134. The two checks look at the outer ends.
    EXPECT_EQ(cols(got[node - 1], 107, 107), std::string(1, static_cast<char>(177)));
    EXPECT_EQ(cols(got[node - 1], 134, 134), std::string(1, static_cast<char>(178)));
    // The field " 3500 100.5" loses its blanks and moves to the left edge of its 12 columns.
    EXPECT_EQ(cols(got[node], 82, 93), "3500100.5   ");

    // The record of kind 16 found node 10 though its name has blanks.
    const std::string k16 = got[index_of(got, "16")];
    ASSERT_EQ(k16.size(), 144u);
    EXPECT_EQ(cols(k16, 81, 92), std::string(12, ' '));
    // The coordinate fills columns 133 to 144 and so replaces the point the line pass put in
    // column 144. The trailing blanks stay because the join writes the record back at its full
    // length; a shorter one would shift the lines after it.
    EXPECT_EQ(cols(k16, 133, 144), "5600200.25  ");
    const std::string k41 = got[index_of(got, "41")];
    ASSERT_EQ(k41.size(), 71u);
    // Text in columns 33 to 45 makes the line pass blank 33 to 70, so "weg" at column 50 goes as
    // well. The join then fills 60 to 71 with the field from column 95 of node S2.
    EXPECT_EQ(cols(k41, 33, 59), std::string(27, ' '));
    EXPECT_EQ(cols(k41, 60, 71), "5600400     ");

    EXPECT_EQ(index_of(got, "** S"), got.size());
    // The first marker replaced, the second dropped, none appended.
    size_t markers = 0;
    for (const std::string& l : got) markers += l.rfind("* Umgeformt", 0) == 0;
    EXPECT_EQ(markers, 1u);
    // Compared up to column 41 only; in the old markers a date and time follow there.
    EXPECT_EQ(got[index_of(got, "* Umgeformt")].substr(0, 41), "* Umgeformt nach VELKOR-Version  7.515   ");
    // Columns 4 and 5 are blanked, the second because it holds "0", and X stays in column 6.
    EXPECT_EQ(got.back().substr(0, 6), "07   X");
}

TEST_F(CvCatch, ParameterDefaults) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> inserted;
    };
    // The closing "05" is needed: defaults are written when the first line without "+++" arrives,
    // so a file ending inside its block would get none.
    const Case cases[] = {
        {{"+++AUSMisch: 1;", "+++ZEIT: 5;", "05"}, {"+++AUSSchmutz", "+++AUSRegen", "+++TFAKtor"}},
        {{"+++AUSSchmutz: 1;", "+++AUSRegen: 1;", "+++TFAK: 2;", "+++ZEIT: 5;", "05"}, {"+++AUSMisch"}},
        {{"05", "12"}, {}},  // no parameter block, no defaults
    };
    for (const Case& c : cases) {
        for (const std::string& n : names()) fs::remove(file(n));
        const std::vector<std::string> got = converted(c.lines);
        // A default counts only if the whole line equals its table image, so the block's own
        // entries, such as "+++AUSMisch: 1;", are not taken for inserted ones.
        std::vector<std::string> defaults;
        for (size_t i = 0; i < got.size(); ++i)
            for (int16_t n = 18046; n <= 18049; ++n)
                if (got[i] == image(n)) defaults.push_back(got[i]);
        std::vector<std::string> heads;
        // Cut at the colon, so the expected list names the parameters and does not depend on their
        // default values.
        for (const std::string& d : defaults) heads.push_back(d.substr(0, d.find(':')));
        EXPECT_EQ(heads, c.inserted) << c.lines[0];
        if (heads.empty()) {
            EXPECT_EQ(index_of(got, "+++TFAKtor"), got.size());
        }
    }
}

TEST_F(CvCatch, HeadingsAndNames) {
    // Output is matched to input by position, so a case here must yield exactly one line: none
    // that is dropped, and no "+++" line or record "12", which would bring in extra lines. The
    // marker appended at the end is why the result may be longer.
    const std::pair<std::string, std::string> cases[] = {
        {"* DECK- alte Eingabe", image(18016)},
        {"++PLOT; 3", "++DECKel;"},
        {cols(image(18038), 1, 15) + "alter Rest", image(18038)},
        {cols(image(18056), 1, 10) + "alt", cols(image(18056), 1, 79) + cols(image(18057), 1, 59)},
        {"*    STZ  0.4", line({{1, "*    STZ  0.4"}, {55, "Steinzeug"}})},
        {"*    G    0.1", line({{1, "*    G    0.1"}, {55, image(18010)}})},
        // Only a material table line (a comment) takes a name: a record whose
        // columns 6 to 9 happen to hold a code keeps its data.
        {line({{1, "05"}, {6, "K"}, {55, "H17 Q 0.250 SAMMLER"}}),
         line({{1, "05"}, {6, "K"}, {55, "H17 Q 0.250 SAMMLER"}})},
        {line({{1, "++XY;"}, {6, "SB"}, {55, "WERT 12"}}), line({{1, "++XY;"}, {6, "SB"}, {55, "WERT 12"}})},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.first);
    const std::vector<std::string> got = converted(lines);
    ASSERT_GE(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The writer drops trailing blanks from lines of these kinds, so the expected text must
        // lose them too.
        std::string want = cases[i].second;
        want.erase(want.find_last_not_of(' ') + 1);
        EXPECT_EQ(got[i], want) << cases[i].first;
    }
}

TEST_F(CvCatch, AMissingNodeFailsTheFile) {
    put(file("FLU00100.FLI"),
        join_lines({line({{1, "12"}, {7, "S1"}, {95, "1.0"}}), line({{1, "41"}, {7, "S9"}})}));  // no node S9
    put(file("FLU00200.FLI"), "* nur Kommentar\r\n");
    put(file("FLUABC00.FLI"), "* keine Nummer\r\n");
    // Two files at two steps each: FLUABC00.FLI is not counted although it fits the wildcards of
    // the pattern.
    ASSERT_EQ(run(0), 4);
    // Status 1 tells that a file failed while the run went on; the new file of the failed one is
    // gone afterwards, that of FLU00200 stays.
    EXPECT_EQ(run(1), 1);
    EXPECT_TRUE(said(rep.protocol, "FLI-Datei FLU00100.FLI kann nicht umgeformt werden!"));
    EXPECT_TRUE(said(rep.protocol, "1 von 2 FLI-Dateien umgeformt"));
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"FLU00100.FLI", "FLU00200.FLI", "FLU00200.NEU", "FLUABC00.FLI"}));
}

// A line of exactly 150 characters is whole and converted; one of 151 fails
// its file, never cut.
TEST_F(CvCatch, ALineOfTheLimitConvertsALongerOneFailsTheFile) {
    // 2 + 147 + 1 characters. The final E is not blank, so trimming cannot shorten the line and a
    // lost last character would show.
    const std::string full = "* " + std::string(147, 'x') + "E";
    ASSERT_EQ(full.size(), 150u);
    put(file("FLU00100.FLI"), join_lines({"* Kopf", full, "* Ende"}));
    put(file("FLU00200.FLI"), join_lines({"* Kopf", full + "Z", "* Ende"}));
    ASSERT_EQ(run(0), 4);  // two steps a file
    run(1);
    const std::vector<std::string> got = lines_of(slurp(file("FLU00100.NEU")));
    EXPECT_NE(std::find(got.begin(), got.end(), full), got.end()) << ::testing::PrintToString(got);
    EXPECT_FALSE(fs::exists(file("FLU00200.NEU")));
    EXPECT_EQ(rep.errors, 1) << ::testing::PrintToString(rep.protocol);
    run(4);
}

TEST_F(CvCatch, AStopInTheJoinLeavesTheNewFileToTheRollBack) {
    const std::vector<std::string> lines = sample();
    put(file("FLU00100.FLI"), join_lines(lines));
    ASSERT_EQ(run(0), 2);
    // The file's step, one per line and one at its end; then the join's first.
    rep.stop_at = 1 + static_cast<int>(lines.size()) + 1 + 1;
    EXPECT_EQ(run(1), -1);
    EXPECT_TRUE(fs::exists(file("FLU00100.NEU")));
    // Also clears stop_at, so the stop does not carry over into the roll-back, and leaves the
    // protocol to the roll-back's own messages.
    rep = Report{};
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"FLU00100.FLI"}));
    EXPECT_TRUE(rep.protocol.empty());
}

TEST_F(CvCatch, UnopenableFileEndsTheModuleAndCommitReplacesTheRest) {
    put(file("FLU00100.FLI"), "* eins\r\n");
    put(file("FLU00200.FLI"), "* zwei\r\n");
    put(file("SPEICHER.PRT"), "alt");
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    // Opened without sharing, so the module's own open of this file fails with -32. The handle
    // must stay open until the conversion has run.
    spec.share = plat::Share::kNone;
    const int32_t h = plat::file_open(file("FLU00200.FLI").string(), spec);
    ASSERT_GT(h, 0);
    ASSERT_EQ(run(0), 4);
    EXPECT_EQ(run(1), -4);
    plat::file_close(h);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann alte Datei FLU00200.FLI nicht öffnen(-32) - Abbruch!"));
    EXPECT_EQ(rep.errors, 1);
    // Set back so that the check after the commit counts the commit's steps alone: one, with one
    // new file to put in place.
    rep.progress = 0;
    run(3);
    EXPECT_EQ(rep.progress, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"FLU00100.FLI", "FLU00200.FLI"}));
    EXPECT_EQ(lines_of(slurp(file("FLU00100.FLI"))).size(), 2u);  // its marker appended
    EXPECT_EQ(slurp(file("FLU00200.FLI")), "* zwei\r\n");
    // Marked now: nothing left to do.
    EXPECT_EQ(run(0), 2);
}

// Whichever file operation of the commit fails, the file is never lost.
TEST_F(CvCatch, AFailingCommitNeverLosesTheFile) {
    const std::string old_text = "* eins\r\n05\r\n";
    EXPECT_GE(plat_test::failure_walk({[&] {
                                           for (const std::string& n : names()) fs::remove(file(n));
                                           put(file("FLU00100.FLI"), old_text);
                                           ASSERT_EQ(run(0), 2);
                                           ASSERT_EQ(run(1), 0);
                                           rep = Report{};
                                       },
                                       [&] {
                                           run(3);
                                           return int64_t{0};
                                       },
                                       [&](bool failed, int64_t) {
                                           // A new file still there means the commit did not get
                                           // through. The old text must then be whole, either
                                           // under its own name or under the aside name it has
                                           // while the files change places.
                                           if (fs::exists(file("FLU00100.NEU"))) {
                                               EXPECT_TRUE(failed);
                                               EXPECT_TRUE(slurp(file("FLU00100.FLI")) == old_text ||
                                                           slurp(file("FLU00100.FL$")) == old_text);
                                               EXPECT_GE(rep.errors, 1);
                                           }
                                           // The commit goes by what it finds in the folder, so a
                                           // second run must finish from wherever the first broke
                                           // off, including an aside file that was not deleted
                                           // yet. The three lines are the two old ones and the
                                           // marker.
                                           run(3);
                                           EXPECT_EQ(names(), (std::vector<std::string>{"FLU00100.FLI"}));
                                           EXPECT_EQ(lines_of(slurp(file("FLU00100.FLI"))).size(), 3u);
                                       }}),
              2);
}

}  // namespace
