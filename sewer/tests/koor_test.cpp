// The manhole export of an import: point and polyline lines, the mask with
// its cancel, a failed run keeping the previous files, and the diagnostic
// line file.
#include "kanal/koor.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "dindex/dindex.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "kanal/geometry.h"
#include "kanal/import.h"
#include "kanal/isybau.h"
#include "kanal/record.h"
#include "kanal_fixture.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "velk/cnf.h"
#include "velk/guard.h"
#include "velk/texts_table.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// Builds a small network as a record set and checks the two text files that its export makes, one
// of points and one of polylines. KOOR_SHR is called directly for file contents and failures,
// KOOR_MSK for the mask in front of it, and SC_RAHMEN for the export that follows an import. The
// tests that expect previous files to be kept write them with code 1 first and then export with
// code 2, so that old and new content differ. The fixture works in a temporary directory and
// shares one record set, h_, between its helpers.
constexpr uint32_t kHostTexts = 0x15E2;

// A mask text: rows, columns, the fields (row, column, length) and the lines.
std::string mask_text(int16_t rows, int16_t columns, const std::vector<std::vector<int16_t>>& fields,
                      const std::vector<std::string>& lines) {
    // The layout is "MK", three words for rows, columns and number of fields, four zero bytes,
    // then eight bytes a field and at last the lines, each ended by a zero. The six fields of the
    // export's mask take 48 bytes behind a head of 12.
    std::string s = "MK";
    // Writes the low byte first: the 57 columns of the mask become 0x39 0x00.
    const auto word = [&s](int16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    word(rows);
    word(columns);
    word(static_cast<int16_t>(fields.size()));
    s.append(4, '\0');
    for (const auto& f : fields) {
        word(f[0]);
        word(f[1]);
        word(0);
        s += static_cast<char>(f[2]);
        s += static_cast<char>(0xFF);
    }
    for (const std::string& l : lines) s += l + '\0';
    return s;
}

// A keyed message entry: key, no help, 80 characters.
std::string message_entry(int16_t key, const std::string& text) {
    // An entry is always 84 bytes long, so entries can simply be joined with +: two bytes for the
    // key, low byte first (1003 is 0xEB 0x03), two zeros, and the text padded with blanks. A text
    // over 80 characters would be cut.
    std::string s;
    s += static_cast<char>(key & 0xFF);
    s += static_cast<char>((key >> 8) & 0xFF);
    s.append(2, '\0');
    s += text;
    s.resize(84, ' ');
    return s;
}

// The reference to an array fixes the field size at 18. The value gets no terminating zero and
// must not be longer than the field, as memcpy does not check.
void put(char (&field)[18], const char* value) {
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, value, std::strlen(value));
}

IS record(const char* start, const char* end, double east, double north, float cover, int16_t flag) {
    IS r;
    // Has to come first: it sets up the whole record, and the assignments below replace single
    // fields of it.
    IS_INI(0, r);
    put(r.AKNOT, start);
    put(r.SKNOT, start);
    put(r.EKNOT, end);
    r.R1 = east;
    r.H1 = north;
    r.OKD = cover;
    r.FLAG = flag;
    return r;
}

// Takes the carriage return off, so expected lines are written without it. A missing file gives an
// empty list, just as an empty file does.
std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(name, std::ios::binary);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// Gives the raw bytes, so comparing two contents also notices changed line ends, which lines_of
// hides.
std::string content(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class KanalKoor : public KanalScreen {
  protected:
    void SetUp() override {
        KanalScreen::SetUp();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        kanal::koor_reset();
        // Closed again by INFOZU in TearDown. The first test reads the description of the exported
        // file back from here through INFOTRD.
        ASSERT_GE(INFOAUF(int16_t{1}), 0);
        // The host's texts of the export: message, description, mask.
        table_ = velk::texttab::build_table({
            {15015, message_entry(1003, "Kein Weg") + message_entry(1019, "Punktdatei # geschrieben.")},
            {15026, "Schachtpunkte"},
            {15029, mask_text(9, 57, {{2, 15, 12}, {3, 15, 40}, {4, 15, 4}, {5, 15, 40}, {7, 14, 1}, {7, 32, 1}},
                              {" Schachtpunkte exportieren", " ",
                               " Punktdatei:", " Bezeichnung:", " Datenkennung:", " ", " ", " ", " "})},
        });
        ASSERT_GE(velk::texts::register_table(kHostTexts, table_.data(), static_cast<uint32_t>(table_.size())), 0);
    }
    // The record set is closed before the blocks are reset, and just when network() has opened
    // one: h_ starts zeroed, so LUN is still 0 in a test without a network.
    void TearDown() override {
        kanal::koor_reset();
        velk::texts::unregister_table(kHostTexts);
        INFOZU(int16_t{1});
        if (h_.LUN > 0) BLKDZU(int16_t{2}, int16_t{h_.LUN});
        block::blocks_reset();
        std::filesystem::current_path(old_cwd_);
        KanalScreen::TearDown();
    }
    // Pipes A->B and A->C (an outlet of A), B->D, and the end manholes.
    void network() {
        // The order matters for the polylines: A, B and D follow one another, while C comes last
        // and stands alone. "$$END" in place of an end name makes a record that stands for an end
        // manhole only. The flag 1 marks the second pipe of A as the outlet.
        const std::vector<IS> records = {
            record("A", "B", 1000.5, 2000.25, 105.5F, 100), record("A", "C", 1000.5, 2000.25, 105.5F, 1),
            record("B", "D", 1010.0, 2000.0, 104.25F, 0),   record("D", "$$END", 1020.0, 2005.0, 103.0F, 0),
            record("C", "$$END", 990.0, 1990.0, 102.0F, 0),
        };
        h_.LUN = BLKDAUF(int16_t{0}, "", 0);
        ASSERT_GT(+h_.LUN, 0);
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(kanal::write_record(h_.LUN, static_cast<int32_t>(i + 1), records[i]));
        // The export goes by this count. A test raises it to make the export ask for records that
        // the set does not hold.
        h_.NSATZ = static_cast<int32_t>(records.size());
    }
    // One text carries both values: the name in the first 13 characters and the description in the
    // next 40, 53 in all.
    static std::string name_and_description(const std::string& name, const std::string& description) {
        std::string s = name;
        s.resize(13, ' ');
        s += description;
        s.resize(53, ' ');
        return s;
    }
    int16_t export_as(const std::string& name, int16_t code) {
        const std::string s = name_and_description(name, "Schachtpunkte Netz 4");
        return KOOR_SHR(int16_t{0}, h_, s.data(), static_cast<int32_t>(s.size()), code);
    }

    VS h_{};
    std::vector<uint8_t> table_;
    std::filesystem::path old_cwd_;
};

TEST_F(KanalKoor, ManholesBecomePointAndPolylineLines) {
    network();
    ASSERT_EQ(export_as("NETZ.ASC", 17), 0);
    // The outlet record of A gives neither a point nor a vertex.
    const std::vector<std::string> points = {
        "A              1000.5000   2000.2500    105.5000    0 0  17 0  0  0            ",
        "B              1010.0000   2000.0000    104.2500    0 0  17 0  0  0            ",
        "D              1020.0000   2005.0000    103.0000    0 0  17 0  0  0            ",
        "C               990.0000   1990.0000    102.0000    0 0  17 0  0  0            ",
    };
    EXPECT_EQ(lines_of("NETZ.ASC"), points);
    const std::vector<std::string> polylines = {
        "A             17   1   0", "B             17   1   0",
        "D             17   1   0", "",
        "C             17   1   0", "",
    };
    // An empty line ends a polyline. A, B and D form the first; C, which no exported pipe leads
    // to, is a second one with a single vertex.
    EXPECT_EQ(lines_of("NETZ.POL"), polylines);
    char description[40];
    std::string name = "NETZ.ASC";
    ASSERT_EQ(INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, 40), 0);
    // The buffer is compared by length, without relying on a terminating zero; 20 is the length of
    // the expected text.
    EXPECT_EQ(std::string(description, 20), "Schachtpunkte Netz 4");
    EXPECT_FALSE(std::filesystem::exists("NETZ.AS$"));
    EXPECT_FALSE(std::filesystem::exists("NETZ.PO$"));
}

TEST_F(KanalKoor, FailedExportKeepsThePreviousFiles) {
    network();
    ASSERT_EQ(export_as("NETZ.ASC", 1), 0);
    const std::string points = content("NETZ.ASC"), polylines = content("NETZ.POL");
    const int32_t records = h_.NSATZ;
    struct Case {
        const char* what;
        int32_t extra_records;     // records the set does not hold
        const char* failing_file;  // a write or close of it fails
    };
    for (const Case c : {Case{"unreadable record", 3, nullptr}, Case{"point file not written", 0, "*.AS$"},
                         Case{"polyline file not written", 0, "*.PO$"}}) {
        SCOPED_TRACE(c.what);
        // Five records plus three make the export ask for record 6, which is not there. The count
        // starts from the saved value in each round, so the other cases run with the right one.
        h_.NSATZ = records + c.extra_records;
        if (c.failing_file != nullptr) plat::io_fail_arm(1, plat::IoFault::kFail, c.failing_file);
        script("<Enter>\n<Enter>\n<Enter>");
        EXPECT_EQ(export_as("NETZ.ASC", 2), 1);
        // The fault must have fired exactly where one was armed, or the answer 1 would have some
        // other cause.
        EXPECT_EQ(plat::io_fail_fired(), c.failing_file != nullptr);
        plat::io_fail_disarm();
        EXPECT_EQ(content("NETZ.ASC"), points);
        EXPECT_EQ(content("NETZ.POL"), polylines);
        EXPECT_FALSE(std::filesystem::exists("NETZ.AS$"));
        EXPECT_FALSE(std::filesystem::exists("NETZ.PO$"));
    }
}

// Every write, close and move of the two export files fails or writes half
// in turn: the export answers 1 and keeps both previous files whole, or
// writes both new ones; never one new beside one old, never a work file.
TEST_F(KanalKoor, EveryFailingWriteOfTheExportKeepsBothPreviousFiles) {
    network();
    ASSERT_EQ(export_as("NETZ.ASC", 1), 0);
    const std::string old_points = content("NETZ.ASC"), old_polylines = content("NETZ.POL");
    ASSERT_EQ(export_as("NETZ.ASC", 2), 0);
    const std::string new_points = content("NETZ.ASC"), new_polylines = content("NETZ.POL");
    // If both codes gave the same bytes, the comparisons below could not tell a kept file from a
    // replaced one.
    ASSERT_NE(new_points, old_points);
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 // Puts the old files back, since the run before may have replaced them.
                 ASSERT_EQ(export_as("NETZ.ASC", 1), 0);
                 kanal_test::seen().clear();
                 script("<Enter>\n<Enter>\n<Enter>");
             },
             [&] { return int64_t{export_as("NETZ.ASC", 2)}; },
             [&](bool failed, int64_t result) {
                 EXPECT_FALSE(std::filesystem::exists("NETZ.AS$"));
                 EXPECT_FALSE(std::filesystem::exists("NETZ.PO$"));
                 // An answer of 0 commits the export to both new files, even if a fault was met on
                 // the way.
                 if (result == 0) {
                     EXPECT_EQ(content("NETZ.ASC"), new_points);
                     EXPECT_EQ(content("NETZ.POL"), new_polylines);
                     return;
                 }
                 EXPECT_TRUE(failed);
                 EXPECT_EQ(result, 1);
                 const bool boxed = std::any_of(kanal_test::seen().begin(), kanal_test::seen().end(),
                                                [](const kanal_test::Seen& v) { return v.shows("KOOR_SHR"); });
                 EXPECT_TRUE(boxed);
                 EXPECT_EQ(content("NETZ.ASC"), old_points);
                 EXPECT_EQ(content("NETZ.POL"), old_polylines);
             }},
            fault, "NETZ.*");
        // A walk that met no file call would pass without having checked anything.
        EXPECT_GE(calls, 2);
    }
}

// The export with its k-th allocation refused: no exception leaves it, and
// it answers 1 with both previous files kept or 0 with both new ones.
TEST_F(KanalKoor, RefusedMemoryKeepsBothPreviousFilesOrWritesBoth) {
    network();
    ASSERT_EQ(export_as("NETZ.ASC", 1), 0);
    const std::string old_points = content("NETZ.ASC"), old_polylines = content("NETZ.POL");
    ASSERT_EQ(export_as("NETZ.ASC", 2), 0);
    const std::string new_points = content("NETZ.ASC"), new_polylines = content("NETZ.POL");
    // Built outside the walk, because export_as makes strings of its own: a refused allocation
    // there would throw in the test and not in the export.
    const std::string argument = name_and_description("NETZ.ASC", "Schachtpunkte Netz 4");
    const int16_t two = 2;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            ASSERT_EQ(export_as("NETZ.ASC", 1), 0);
            script("<Enter>\n<Enter>\n<Enter>");
        },
        [&] { return int64_t{KOOR_SHR(int16_t{0}, h_, argument.data(), static_cast<int32_t>(argument.size()), two)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            // If a guard caught something in this step, the last routine it names must be another
            // one than KOOR_SHR.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "KOOR_SHR");
            }
            EXPECT_FALSE(std::filesystem::exists("NETZ.AS$"));
            EXPECT_FALSE(std::filesystem::exists("NETZ.PO$"));
            const bool old_ones = content("NETZ.ASC") == old_points && content("NETZ.POL") == old_polylines;
            const bool new_ones = content("NETZ.ASC") == new_points && content("NETZ.POL") == new_polylines;
            // Result 0 goes with the new pair and 1 with the old pair; any other result fails.
            // Comparing the files as pairs also catches one new file beside an old one.
            EXPECT_TRUE(result == 0 ? new_ones : result == 1 && old_ones) << result;
        });
    EXPECT_GT(allocations, 0);
}

// Two ways to cancel: <Esc> after a name was typed, and <Tab> past the OK field followed by
// <Enter>.
TEST_F(KanalKoor, CancelledMaskWritesNothing) {
    network();
    for (const char* keys : {"X.ASC\n<Esc>", "<Enter>\n<Enter>\n<Enter>\n<Tab>\n<Enter>"}) {
        SCOPED_TRACE(keys);
        script(keys);
        EXPECT_EQ(KOOR_MSK(int16_t{0}, h_, "NETZ.K", 6), 1);
        for (const char* name : {"NETZ.ASC", "NETZ.POL", "X.ASC", "X.POL"})
            EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    const std::string p = protocol();
    EXPECT_NE(p.find("...Anfang KOOR_MSK---"), std::string::npos);
    EXPECT_NE(p.find("...Ende KOOR_MSK---"), std::string::npos);
}

// The window stack or the object registry full at each place in turn: a
// point file is written only after the user saw the mask and took OK; a
// mask that could not run exports nothing and answers 1.
TEST_F(KanalKoor, MaskThatCouldNotRunExportsNothing) {
    network();
    // Counts the runs in which the mask never appeared. The check at the end makes sure that this
    // case was really met.
    int unshown = 0;
    for (const plat::Limit limit : {plat::Limit::kWindows, plat::Limit::kObjects}) {
        // Each round moves the refusal one place further. The first run that does not meet it ends
        // the loop, and the bound of 100 stops a refusal that would never cease to fire.
        for (int64_t k = 1;; ++k) {
            SCOPED_TRACE(k);
            ASSERT_LT(k, 100);
            // Files left by the round before would otherwise pass for results of this one.
            std::filesystem::remove("NETZ.ASC");
            std::filesystem::remove("NETZ.POL");
            seen().clear();
            script("<Enter>\n<Enter>\n23\n<Enter>\n<Enter>\n<Esc>\n<Esc>\n<Esc>");
            const int16_t windows = screen::window_count();
            plat::limit_fail_arm(limit, k);
            const int16_t result = KOOR_MSK(int16_t{0}, h_, "NETZ.K      ", 12);
            const bool fired = plat::limit_fail_fired();
            plat::limit_fail_disarm();
            EXPECT_EQ(screen::window_count(), windows);
            // The mask's title; a window that could not open at its size is
            // opened small, where the title is cut.
            const bool shown = std::any_of(seen().begin(), seen().end(), [](const kanal_test::Seen& v) {
                // The second condition keeps the closing message about the written file from
                // counting as the mask.
                return v.shows(" Schacht") && !v.shows("geschrieben");
            });
            if (result == 0) {
                EXPECT_TRUE(shown);
                EXPECT_EQ(lines_of("NETZ.ASC").size(), 4U);
            } else {
                EXPECT_EQ(result, 1);
                if (!shown) {
                    ++unshown;
                    EXPECT_FALSE(std::filesystem::exists("NETZ.ASC"));
                    EXPECT_FALSE(std::filesystem::exists("NETZ.POL"));
                }
            }
            if (!fired) break;
        }
    }
    EXPECT_GT(unshown, 0);
}

TEST_F(KanalKoor, MaskProposesTheImportNameAndShowsTheFile) {
    network();
    // Name and description as proposed, code 23, OK; "Info F2" of the box
    // lists the point file.
    script("<Enter>\n<Enter>\n23\n<Enter>\n<Enter>\n<F2>\n<Esc>\n<Esc>");
    // The import name comes padded with blanks to 12 characters, and the proposal must still be
    // NETZ.ASC.
    EXPECT_EQ(KOOR_MSK(int16_t{0}, h_, "NETZ.K      ", 12), 0);
    ASSERT_GE(seen().size(), 2U);
    EXPECT_TRUE(seen().front().shows("NETZ.ASC"));
    EXPECT_TRUE(seen().front().shows("Schachtpunkte"));
    EXPECT_TRUE(seen().back().shows("Punktdatei NETZ.ASC geschrieben."));
    // The list opened by <F2> is the last window but one: when <Esc> closes it, the message box
    // waits for a key again and is recorded a second time.
    EXPECT_TRUE(seen()[seen().size() - 2].shows("A              1000.5000"));
    const std::vector<std::string> points = lines_of("NETZ.ASC");
    ASSERT_EQ(points.size(), 4U);
    EXPECT_EQ(points[0].substr(0, 12), "A           ");
    // Position 48 lies behind the name and three numbers of 12 characters each. The code typed
    // into the mask, 23, stands in the part that follows.
    EXPECT_EQ(points[0].substr(48, 20), "    0 0  23 0  0  0 ");
    const std::string p = protocol();
    const size_t start = p.find("...Anfang KOOR_MSK---"), end = p.find("...Ende KOOR_MSK---");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(start, end);
}

// The first diagnostic line replaces an existing KANAL.PRT and puts a heading on top; the second
// is added below it, which makes three lines.
TEST_F(KanalKoor, DiagnosticLinesStartAFreshFile) {
    std::ofstream("KANAL.PRT") << "alt\n";
    KOORDPRT(1.5, 2.25, -3.0, 4.0, 0.5, 0.25F, -1.0F);
    KOORDPRT(100.0, 200.0, 300.0, 400.0, 1.0, 0.0F, 1.0F);
    kanal::koor_reset();
    const std::vector<std::string> lines = lines_of("KANAL.PRT");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "R1               H1               R2               H2               WI         SI         CO");
    EXPECT_EQ(lines[1],
              "           1.50000000       2.25000000      -3.00000000       4.00000000    0.50000000 "
              "0.25000000-1.00000000");
    EXPECT_EQ(lines[2].substr(0, 21), "         100.00000000");

    // Unit 98 taken by another writer: its file is left alone.
    ASSERT_EQ(rt::open(98, "OTHER.TXT"), rt::kOk);
    // KOORDPRT writes through unit 98 itself. When it finds the unit open for another file it
    // writes nothing: OTHER.TXT stays empty and KANAL.PRT keeps its three lines.
    KOORDPRT(1.0, 1.0, 1.0, 1.0, 1.0, 1.0F, 1.0F);
    rt::close(98);
    EXPECT_EQ(lines_of("KANAL.PRT").size(), 3U);
    EXPECT_TRUE(lines_of("OTHER.TXT").empty());
}

// The old ISYBAU layout through the import driver: the export follows the
// network file and proposes the import's name.
class KanalKoorImport : public KanalKoor {
  protected:
    void SetUp() override {
        KanalKoor::SetUp();
        KANVER1(int16_t{0});
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        kanal::isybau_reset();
        std::ofstream("KAN00400.VLK", std::ios::binary) << "alt\r\n";
        // One pipe S1 -> S2 in six lines: pipe, manholes, coordinates, rest.
        std::string l1 = "K" + std::string(78, ' '), l2 = l1;
        // Overwrites without making the line longer. The lines have 79 characters from the start,
        // so a value at column 73 has room for seven; a longer one would lengthen the line.
        const auto put_at = [](std::string& l, size_t column, const std::string& v) {
            l.replace(column - 1, v.size(), v);
        };
        put_at(l1, 2, "H1");
        put_at(l1, 12, "S1");
        put_at(l1, 22, "S2");
        put_at(l1, 48, " 0");
        put_at(l1, 52, " 0");
        put_at(l1, 54, " 300");
        put_at(l1, 66, " 101.00");
        put_at(l1, 73, " 100.50");
        put_at(l2, 12, "  50.00");
        // North stands before east in this layout: 2000.25 and then 1000.50 come out as 1000.5000
        // and 2000.2500 in the point line of S1.
        put_at(l2, 19, "  2000.25");
        put_at(l2, 30, "  1000.50");
        put_at(l2, 41, "  2000.00");
        put_at(l2, 52, "  1050.00");
        put_at(l2, 66, " 105.00");
        put_at(l2, 73, " 104.00");
        // The stream is closed when SetUp ends, which completes the file before a test imports it.
        std::ofstream out("ALT.DAT", std::ios::binary);
        for (const std::string& l : {l1, l2, std::string("K"), std::string("K"), std::string("K"), std::string("K")})
            out << l << "\r\n";
    }
    void TearDown() override {
        CNF_RESET();
        KANVER1(int16_t{0});
        KanalKoor::TearDown();
    }
    static int16_t import() {
        int16_t status = -1;
        SC_RAHMEN(int16_t{0}, int16_t{3}, "ALT.DAT", 7, "", 0, int16_t{4}, "Netz 4", 6, status);
        return status;
    }
};

TEST_F(KanalKoorImport, ExportFollowsTheNetworkFile) {
    // Seven keys lead through the import's parameters; what a script adds behind them goes to the
    // mask of the export.
    const std::string parameters = "<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n<Enter>\n";
    // Cancelled: the network file is written all the same, no point file.
    script(parameters + "<Esc>\n<Enter>");
    EXPECT_EQ(import(), 0);
    EXPECT_NE(content("KAN00400.VLK").find("HALT S1,S2,101.000,100.500"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("ALT.ASC"));
    EXPECT_NE(protocol().find("...Anfang KOOR_MSK---"), std::string::npos);

    script(parameters + "<Enter>\n<Enter>\n7\n<Enter>\n<Enter>\n<Esc>\n<Enter>");
    EXPECT_EQ(import(), 0);
    const std::vector<std::string> points = {
        "S1             1000.5000   2000.2500    105.0000    0 0   7 0  0  0            ",
        "S2             1050.0000   2000.0000    104.0000    0 0   7 0  0  0            ",
    };
    // S2 starts no pipe and still gets a point, with the coordinates and cover level given for the
    // end of the pipe S1 to S2.
    EXPECT_EQ(lines_of("ALT.ASC"), points);
    const std::vector<std::string> polyline = {"S1             7   1   0", "S2             7   1   0", ""};
    EXPECT_EQ(lines_of("ALT.POL"), polyline);
}

}  // namespace
