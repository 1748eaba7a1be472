// The check of a network's records, pipe and manhole geometry, and the
// editor helpers.
#include "kanal/check.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "kanal/drawstate.h"
#include "kanal/frame.h"
#include "kanal/editor.h"
#include "kanal/geometry.h"
#include "kanal/menus.h"
#include "kanal/progress.h"
#include "kanal/reports.h"
#include "kanal/reader.h"
#include "kanal_fixture.h"
#include "recedit/editor.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "velk/messages.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

// A pipe from `a` at the origin to `b` at (length, 0) with the given
// length and slope as read from the file.
IS pipe(const char* a, const char* b, double length, double read_length, float slope, float read_slope) {
    IS r;
    IS_INI(0, r);
    // The name fields hold 18 characters, blank filled and without a terminator, so a and b must
    // not be longer than that.
    std::memset(r.AKNOT, ' ', 18);
    std::memset(r.EKNOT, ' ', 18);
    std::memcpy(r.AKNOT, a, std::strlen(a));
    std::memcpy(r.EKNOT, b, std::strlen(b));
    std::memcpy(r.SKNOT, r.AKNOT, 18);
    // R2 and GEF are the computed values that KANTEST holds against LENEIN and GEFEIN, the ones
    // read from the file. A test provokes a warning by making a pair differ.
    r.R2 = length;
    r.LENEIN = read_length;
    r.GEF = slope;
    r.GEFEIN = read_slope;
    r.SA = 101;
    r.SE = 100;
    // Below both inverts, 101 and 100, so the foundation check stays quiet unless a test raises
    // it.
    r.UFS = 99;
    return r;
}

// The closing record of a network: it stands for the last manhole and has "$$END" in place of an
// end manhole.
IS outfall(const char* a) {
    IS r = pipe(a, "$$END", 0, 0, 0, 0);
    return r;
}

// Gives each test a fresh block store and its own working directory. Networks are built straight
// from records with network(), or read from a file the test writes into that directory.
class KanalCheck : public KanalScreen {
  protected:
    // The block store is reset before _BLKINI sets it up again. The old directory is noted before
    // the change, and KAN00100.VLK is made with a lone comment line so that the name exists; tests
    // that need content overwrite it.
    void SetUp() override {
        KanalScreen::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        KANVER1(int16_t{0});
        kanal::drawstate_reset();
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::ofstream("KAN00100.VLK") << "*\r\n";
    }
    // The old directory is restored before the base class finishes, so the process no longer
    // stands in dir_ at that point.
    void TearDown() override {
        KANVER1(int16_t{0});
        std::filesystem::current_path(old_cwd_);
        block::blocks_reset();
        KanalScreen::TearDown();
    }
    // A network of the records, linked as listed: each pipe's successor is
    // the record given in `next` (0 none).
    VS network(std::vector<IS> records, const std::vector<int16_t>& next, int16_t flag = kanal::kFromFile | 32) {
        // The records come by value because linking changes them. Record numbers start at 1, so
        // {2, 3} links the first record to the second and the second to the third. A list shorter
        // than the records leaves the rest without a successor.
        VS h;
        std::memset(h.NTEXT, ' ', sizeof h.NTEXT);
        VS_INI(0, h);
        h.NETZ = 1;
        h.FLAG = flag;
        h.LUN = BLKDAUF(int16_t{0}, "", 0);
        EXPECT_GT(+h.LUN, 0);
        for (size_t i = 0; i < records.size(); ++i) {
            if (i < next.size() && next[i] > 0) {
                records[i].NNF = 1;
                records[i].NF[0] = next[i];
            }
            EXPECT_TRUE(kanal::write_record(h.LUN, static_cast<int32_t>(i + 1), records[i]));
        }
        h.NSATZ = static_cast<int32_t>(records.size());
        return h;
    }
    std::filesystem::path old_cwd_;
};

TEST_F(KanalCheck, LengthAndSlopeTolerances) {
    struct Case {
        double length;
        float slope, read_slope;
        size_t warnings;
    };
    const Case cases[] = {
        {50.005, 2.0f, 2.0f, 0},  // 5 mm apart
        {50.02, 2.0f, 2.0f, 1},   // 2 cm apart
        {50.0, 2.95f, 2.4f, 1},
        {50.0, 2.85f, 2.4f, 0},
    };
    for (const Case& c : cases) {
        seen().clear();
        script("j");
        VS h = network({pipe("A", "B", c.length, 50.0, c.slope, c.read_slope), outfall("B")}, {2});
        EXPECT_EQ(KANTEST(int16_t{0}, h), 0);
        EXPECT_EQ(seen().size(), c.warnings) << c.length << " " << c.slope;
        // Closed in each round, as network() opens a new set for every case.
        BLKDZU(int16_t{2}, int16_t{h.LUN});
    }
}

// The answer "n" has to be remembered per kind of warning: after it the second pipe's slope is
// silent while its length still asks. Three boxes for four differences prove it.
TEST_F(KanalCheck, NoSilencesOnlyItsOwnKind) {
    // Two pipes, each with a slope and a length warning.
    VS h = network({pipe("A", "B", 50.1, 50, 3, 2), pipe("B", "C", 50.1, 50, 3, 2), outfall("C")}, {2, 3});
    // Length: yes; slope: no; length again: yes; the second slope is silent.
    script("j\nn\nj");
    EXPECT_EQ(KANTEST(int16_t{0}, h), 0);
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_TRUE(seen()[0].shows("Berechnete L\x84nge")) << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("Berechnetes Gef\x84lle")) << seen()[1].all();
    EXPECT_TRUE(seen()[2].shows("Berechnete L\x84nge")) << seen()[2].all();
    // The first run marked the header as checked, so the same network is not gone through again
    // and the answer is 3.
    EXPECT_EQ(KANTEST(int16_t{0}, h), 3) << "checked once";

    seen().clear();
    // A foundation at 102 lies above both inverts. Both pipes have the fault, but the "n" to the
    // first box silences the second.
    IS low = pipe("A", "B", 50, 50, 2, 2);
    low.UFS = 102;
    IS low2 = pipe("B", "C", 50, 50, 2, 2);
    low2.UFS = 102;
    VS f = network({low, low2, outfall("C")}, {2, 3});
    script("n");
    EXPECT_EQ(KANTEST(int16_t{0}, f), 0);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Schachtfundamentsohle")) << seen()[0].all();
}

// With kValuesRead the differences of 50.1 to 50 and 3 to 2, which warn elsewhere, bring no box. A
// read length of 0 is an error and not a warning, so it is still shown and KANTEST answers 1.
TEST_F(KanalCheck, ComputationOffKeepsOnlyErrors) {
    VS h = network({pipe("A", "B", 50.1, 50, 3, 2), outfall("B")}, {2}, kanal::kFromFile | 32 | kanal::kValuesRead);
    EXPECT_EQ(KANTEST(int16_t{0}, h), 0);
    EXPECT_TRUE(seen().empty());

    IS missing = pipe("A", "B", 50, 0, 2, 2);
    VS m = network({missing, outfall("B")}, {2}, kanal::kNoCoords | 32 | kanal::kValuesRead);
    script("<Enter>");
    EXPECT_EQ(KANTEST(int16_t{0}, m), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die Haltungsl\x84nge fehlt in der KAN-Datei!")) << seen()[0].all();
    int16_t n = 1;
    KZ_VER(int16_t{1}, n, int16_t{0});
}

// The links 1 to 2 and 2 to 1 close a ring with no outfall. It is reported once, under the first
// manhole A, and not once per pipe.
TEST_F(KanalCheck, PipesLeadingIntoEachOtherAreAStructureError) {
    VS h = network({pipe("A", "B", 50, 50, 2, 2), pipe("B", "A", 50, 50, 2, 2)}, {2, 1});
    script("<Enter>");
    EXPECT_EQ(KANTEST(int16_t{0}, h), 1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Die logische Struktur des Kanalnetzes ist falsch!")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows("Fehler! In der Datei \"KAN00100.VLK\" bei Schacht A:")) << seen()[0].all();
}

// The file agrees with itself: the manholes lie 50 apart, and a fall of 101 to 100.5 over 50 gives
// the slope of 10 it states. So the check has nothing to report but its closing box, and that
// appears for both runs.
TEST_F(KanalCheck, CheckDriverReadsTheFileFirst) {
    std::ofstream("KAN00100.VLK", std::ios::binary)
        << "NETZ\r\n SHERKUNFT=KAN-DATEI\r\nSCHACHT A, 105\r\n RECHTS=0, HOCH=0\r\n"
           "HALTUNG A, B, 101, 100.5\r\n HLAENGE=50, GEFAELLE=10\r\nSCHACHT B, 104\r\n RECHTS=50, HOCH=0\r\n";
    script("o\no");
    EXPECT_EQ(KAN_PRF(int16_t{0}, int16_t{1}), 0);
    EXPECT_EQ(KAN_PRF(int16_t{0}, int16_t{1}), 0) << "read again, so checked again";
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[1].shows("Keine Fehler gefunden.")) << seen()[1].all();
}

// With no window left to open (the stack is full) the check from the menu
// bar runs without its progress window and its boxes, and closes none of
// the host's windows; so does the database notice that waits in a box.
TEST_F(KanalCheck, FullWindowStackClosesNoWindowOfTheHost) {
    std::ofstream("KAN00100.VLK", std::ios::binary)
        << "NETZ\r\n SHERKUNFT=KAN-DATEI\r\nSCHACHT A, 105\r\n RECHTS=0, HOCH=0\r\n"
           "HALTUNG A, B, 101, 100.5\r\n HLAENGE=50, GEFAELLE=10\r\nSCHACHT B, 104\r\n RECHTS=50, HOCH=0\r\n";
    script("<Enter>\n<Enter>\n<Enter>");
    std::vector<int16_t> host;
    // Opens small windows until SWIND gives no more, which fills the stack whatever its size is.
    // The numbers are kept so that all of them can be closed at the end.
    for (int16_t w; (w = SWIND(int16_t{1}, int16_t{1}, int16_t{3}, int16_t{10}, int16_t{1}, screen::kOptNoSave)) > 0;)
        host.push_back(w);
    ASSERT_FALSE(host.empty());
    // Compares window numbers in stacking order, not just their count, so a host window closed and
    // replaced by another would show.
    const auto stack = [] {
        std::vector<int16_t> n;
        for (int16_t i = 1; i <= screen::window_count(); ++i) n.push_back(screen::window_at(i)->number);
        return n;
    };
    const std::vector<int16_t> before = stack();
    EXPECT_EQ(KANFKT(int16_t{0}, int16_t{4005}, "KAN00100.VLK", 12), 0);
    EXPECT_EQ(stack(), before) << "the check";
    EXPECT_EQ(KAN_PRF(int16_t{1}, int16_t{1}), 0) << "checked without a finding";
    // DBERROR also translates the status it is given, here -10803 into -10340, and must do so even
    // when its box cannot open.
    int16_t status = -10803;
    DBERROR(status, "PUNKTE", 6);
    EXPECT_EQ(status, -10340);
    EXPECT_EQ(stack(), before) << "the database notice";
    // Closed from the top down, in the reverse of the order they were opened.
    for (auto w = host.rbegin(); w != host.rend(); ++w) BFENZU(int16_t{0}, *w);
}

// DWINK mixes two conventions: from the origin to (-1, 1) the bearing counts clockwise from north
// and is -45 degrees, while the sine and cosine, 0.707 and -0.707, belong to the angle of 135
// degrees from east.
TEST(KanalGeometry, BearingsSlopesAndSizes) {
    double s = 9, c = 9, b = 9;
    DWINK(0, 0, -1, 1, s, c, b);
    EXPECT_NEAR(b, -std::acos(-1.0) / 4, 1e-12);
    EXPECT_NEAR(s, 0.70710678, 1e-8);
    EXPECT_NEAR(c, -0.70710678, 1e-8);
    DWINK(3, 3, 3, 3, s, c, b);
    EXPECT_NEAR(b, -std::acos(-1.0) / 4, 1e-12) << "coinciding points write nothing";
    float g = -1;
    // The slope is per thousand: 0.5 over 50 gives 10. A length of 0 gives a slope of 0 instead of
    // a division by zero.
    GEFA(101.0, 100.5, 50, g);
    EXPECT_FLOAT_EQ(g, 10.0f);
    GEFA(101.0, 100.5, 0, g);
    EXPECT_EQ(g, 0.0f);
    // Pairs of pipe size and manhole size. 300 and 600 share 1000, and 700 is already in the next
    // step.
    const int16_t sizes[][2] = {{300, 1000}, {600, 1000}, {700, 1200}, {1000, 1500}, {1400, 1900}};
    for (const auto& p : sizes) EXPECT_EQ(KANSLA(p[0]), p[1]) << p[0];
}

// The inflow heads east and the outflow north, a bend of 90 degrees. The outflow is changed in a
// local copy handed to KANDURCH, while the inflow is found by its number in VG and so has to be
// written to the set after each change.
TEST_F(KanalCheck, FoundationAndManholeSizeOfABend) {
    // An inflow from the west ending at B, an outflow to the north.
    IS in = pipe("A", "B", 10, 10, 0, 0);
    in.HPROF = 800;
    in.SE = 100.0f;
    in.WI = std::acos(-1.0) / 2;  // east
    IS out = pipe("B", "C", 10, 10, 0, 0);
    out.HPROF = 800;
    out.SA = 100.0f;
    out.WI = 0;  // north
    out.NVG = 1;
    out.VG[0] = 1;
    out.NNS = 1;
    out.NFS[0] = 2;
    out.SLANG = -1;
    out.HWD = 150;
    VS h = network({in, out, outfall("C")}, {2, 3});
    out.NNF = 1;
    out.NF[0] = 3;
    // From 0.10 m above the inflow's invert the outlet is no bend: 1300, sized 1500.
    const struct {
        float sa;
        int16_t d;
    } outlets[] = {{100.0f, 1700}, {100.09f, 1700}, {100.10f, 1500}, {100.25f, 1500}};
    // The height limit belongs to the upper side: 0.09 above the invert still counts as a bend
    // with 1700, 0.10 does not and gives 1500.
    for (const auto& o : outlets) {
        out.SA = o.sa;
        EXPECT_EQ(KANDURCH(int16_t{0}, h, out), o.d) << o.sa;
    }
    out.SA = 100.0f;
    in.WI = 0;
    kanal::write_record(h.LUN, 1, in);
    // Inflow 0 and outflow at half a turn point in opposite directions. The result has to be the
    // plain 1500 of this size, not a value from an unbounded tangent.
    out.WI = std::acos(-1.0);  // straight back: a reversal has no tangent
    EXPECT_EQ(KANDURCH(int16_t{0}, h, out), 1500) << "a reversal has no bend";
    in.HPROF = 300;
    kanal::write_record(h.LUN, 1, in);
    out.HPROF = 300;
    out.WI = 0;
    EXPECT_EQ(KANDURCH(int16_t{0}, h, out), 1000) << "straight through DN 300";
    out.HPROF = 800;
    out.UFS = -9999.0f;
    out.SA = 100.0f;
    out.NVG = 0;
    // FUSOHLE finds the outlet by its number in NFS, which is 2, so the changed record must be
    // stored first. With no inflow left the result is 100.00 less 0.30 and 0.15, that is 99.55.
    IS self = out;
    kanal::write_record(h.LUN, 2, self);
    EXPECT_NEAR(FUSOHLE(int16_t{0}, +h.LUN, out), 100.0f - 0.30f - 0.15f, 1e-4);
}

// The kind is told by the first three letters or the extension, in either case of letters, as
// "sta00100.vlk" shows. A name of no known kind gets the same page as a KAN file.
TEST(KanalEditor, HelpOfAFileKind) {
    struct Case {
        const char* name;
        int16_t help;
    };
    const Case cases[] = {{"SOL01203.VLK", 9930}, {"KAN01200.VLK", 9900}, {"ABC.KPL", 30700},
                          {"sta00100.vlk", 9940}, {"KRZ00100.VLK", 9950}, {"LIS00100.VLK", 9960},
                          {"KAN01201.VLK", 9900}, {"XYZ.VLK", 9900}};
    for (const Case& c : cases)
        EXPECT_EQ(DATHILFE(0, c.name, static_cast<int32_t>(std::strlen(c.name))), c.help) << c.name;
}

// All names lead to page 9903 and the anchor picks the part of it. Shortened names count too:
// SHERK finds the part on the network. A cursor in a value belongs to the name before the equals
// sign, and a line without one is judged by its keyword.
TEST(KanalEditor, HelpPageOfTheNameAtTheCursor) {
    struct Case {
        const char* line;
        int column;
        bool found;
        int16_t anchor;
    };
    const Case cases[] = {
        {" NENN=300", 7, true, 130},           // in the value of a pipe parameter
        {" MAT=B, SWAND=240", 12, true, 120},  // the second piece, a manhole parameter
        {" PNUMMER=7", 3, true, 100},
        {" SHERK=OHNE", 9, true, 110},
        {"ENTLASTUNG A, B, 1, 2", 12, true, 140},  // no "=": the line's keyword
        {"BAUWERK X, 3", 2, true, 120},
        {" =300", 3, false, 0},
        {" QQ", 2, false, 0},
    };
    for (const Case& c : cases) {
        int16_t help = 0, anchor = 0;
        EXPECT_EQ(kanal::parameter_help(c.line, c.column, help, anchor), c.found) << c.line;
        // For a line with no known name the two outputs are not looked at, because parameter_help
        // promises nothing about them here.
        if (!c.found) continue;
        EXPECT_EQ(help, 9903) << c.line;
        EXPECT_EQ(anchor, c.anchor) << c.line;
    }
}

TEST(KanalEditor, RunRecordStartsEmpty) {
    STRANG run;
    // Filled with a pattern first, so a field that STR_INI leaves untouched would fail the
    // comparisons. The names must come out blank, the numbers and the reserved bytes zero.
    std::memset(&run, 0x77, sizeof run);
    EXPECT_EQ(STR_INI(0, run), 0);
    EXPECT_EQ(+run.number, 0);
    EXPECT_EQ(std::string(run.start, 18), std::string(18, ' '));
    EXPECT_EQ(std::string(run.end, 18), std::string(18, ' '));
    EXPECT_EQ(+run.value, 0);
    EXPECT_EQ(std::string(run.reserved, 14), std::string(14, '\0'));
}

TEST_F(KanalCheck, ProgressLineAndBar) {
    {
        // The inner block ends the object's life before the window count is taken again: two
        // windows while it lives, one after. No # may be left in the text, as that would be a
        // placeholder not filled in.
        kanal::Progress progress(9639, 1, 12, 1000, {"POZ_N", "KANE_60", "POZ_L", "KANE_190"});
        ASSERT_EQ(screen::window_count(), 2);
        const WindowRecord& w = *screen::window_at(2);
        std::string rows;
        for (int16_t r = -1; r <= 2; ++r) rows += screen::window_row(w.number, r) + "\n";
        EXPECT_NE(rows.find("Daten des Kanalnetzes 12 werden gelesen "), std::string::npos) << rows;
        EXPECT_EQ(rows.find('#'), std::string::npos) << rows;
        progress.advance(500);
    }
    EXPECT_EQ(screen::window_count(), 1) << "the text goes with the object";
    EXPECT_EQ(KAN_INFO(int16_t{5}, nullptr, nullptr, nullptr), 24);
    EXPECT_EQ(K_BALKEN(int16_t{5}, nullptr, nullptr, nullptr), 114);
}

// A bar that cannot be made is reported under the name of the run that
// wanted it; a bar gone before its run ends is reported by a run that
// names the deletion.
TEST_F(KanalCheck, ProgressFailuresNameTheirRun) {
    VS h = network({outfall("S1")}, {});
    h.FLAG2 |= kanal::kUnchecked;
    script("<Enter>");
    // A registry with no handle left.
    std::vector<int16_t> filler;
    const PozHandler plain = kanal_test::watcher;
    // Takes handles until POZ_NEU gives none, so the check cannot make its bar. The check itself
    // must still succeed with 0, and one box names KANTEST as the caller.
    for (int16_t o; (o = POZ_NEU(int16_t{0}, plain, int16_t{0}, int16_t{0}, int16_t{10})) > 0;) filler.push_back(o);
    EXPECT_EQ(KANTEST(int16_t{0}, h), 0);
    // Given back before the second half, which needs a free handle for its own bar.
    for (const int16_t o : filler) POZ_LOE(o);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler \"POZ_NEU\"(KANTEST)")) << seen()[0].all();

    seen().clear();
    script("<Enter>");
    {
        kanal::Progress progress(9639, 1, 12, 1000, {"POZ_N", "KANE_60", "POZ_L", "KANE_190"});
        int16_t bar = 0;
        velk::addr32_t a = 0;
        // The bar's handle is not handed out, so it is found by walking the handles and comparing
        // each object's handler with K_BALKEN.
        for (int16_t o = 1; o < 100 && bar == 0; ++o)
            if (POZ_ZEIG(o, a) == 0 && velk::from_addr<screen::PozHeader>(a)->handler ==
                                           velk::to_addr(reinterpret_cast<const void*>(&K_BALKEN)))
                bar = o;
        ASSERT_GT(bar, 0);
        // Deletes the bar behind the object's back. The report comes when progress goes out of
        // scope and uses the last two names it was made with, so seen() is checked after the
        // block.
        POZ_LOE(bar);
    }
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(seen()[0].shows("Fehler \"KANE_190\"(POZ_L)")) << seen()[0].all();
}

// Three outcomes in turn: with the path set to dir_ the file made by SetUp is found and a strange
// name is not, and with no path at all the missing variable itself is reported.
TEST_F(KanalCheck, ProgramFileTimeInTheProtocol) {
    const char* old = std::getenv("PATH");
    // Copied at once, because the pointer from getenv may no longer hold after setenv. A variable
    // that did not exist before simply stays unset at the end.
    const std::string saved = old != nullptr ? old : "";
    setenv("PATH", dir_.c_str(), 1);
    PROGTIM("KAN00100.VLK", 12);
    PROGTIM("NOWHERE.EXE", 11);
    unsetenv("PATH");
    PROGTIM("NOWHERE.EXE", 11);
    if (old != nullptr) setenv("PATH", saved.c_str(), 1);
    const std::string p = protocol();
    EXPECT_NE(p.find("PROGTIM :  PN:   KAN00100.VLK\r\nPROGTIM :  Datum: "), std::string::npos) << p;
    EXPECT_NE(p.find("PROGTIM :  Zeit:  "), std::string::npos) << p;
    EXPECT_NE(p.find("PROGTIM :  Datei NOWHERE.EXE nicht gefunden!"), std::string::npos) << p;
    EXPECT_NE(p.find("PROGTIM :  Pfad PATH nicht gefunden!"), std::string::npos) << p;
}

// Four calls but two boxes: mode 32 keeps the first message quiet, and code 7 has no message. The
// texts show that codes 1 and 4 each insert the point's name.
TEST_F(KanalCheck, PointDatabaseMessages) {
    script("<Enter>\n<Enter>");
    PKTFEHL(int16_t{0}, int16_t{1}, "P17", 3);
    PKTFEHL(int16_t{0}, int16_t{4}, "P/18", 4);
    PKTFEHL(int16_t{32}, int16_t{1}, "P17", 3);
    PKTFEHL(int16_t{0}, int16_t{7}, "P17", 3);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[0].shows("Der Punkt P17 wurde in der VELKOR-Punktdatenbank nicht gefunden.")) << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("Die Punktnummer P/18 ist unzul\x84ssig.")) << seen()[1].all();
}

TEST_F(KanalCheck, RegistryOfOpenInvertFiles) {
    // Builds a registry entry of 128 bytes: the set number and the two keys in the first six, the
    // fill character in the rest. The fill tells entries apart when a whole one is compared.
    const auto entry = [](int16_t set, int16_t k1, int16_t k2, char fill) {
        std::vector<char> r(128, fill);
        std::memcpy(&r[0], &set, 2);
        std::memcpy(&r[2], &k1, 2);
        std::memcpy(&r[4], &k2, 2);
        return r;
    };
    const int16_t own = 0x40;
    const int16_t a = BLKDAUF(own, "", 0), b = BLKDAUF(own, "", 0);
    int16_t status = -1;
    std::vector<char> r = entry(a, 1, 7, 'a');
    SOLVER(int16_t{4 | 2}, r.data(), status);
    EXPECT_EQ(status, 0);
    r = entry(b, 2, 7, 'b');
    SOLVER(int16_t{2}, r.data(), status);
    // Asked with set 0 and blanks, so set number and content can only come from the registry. The
    // whole entry must match the one stored under keys 2 and 7.
    std::vector<char> ask = entry(0, 2, 7, ' ');
    SOLVER(int16_t{1}, ask.data(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ask, entry(b, 2, 7, 'b'));
    ask = entry(0, 7, 2, ' ');
    SOLVER(int16_t{1}, ask.data(), status);
    EXPECT_EQ(status, 1) << "the keys in the other order are another file";
    // Clears the registry and also closes the block file sets it held, which is why both numbers
    // are tested for being open.
    EXPECT_EQ(SOL_VER(int16_t{0}), 0);
    EXPECT_FALSE(kanal::set_open(a));
    EXPECT_FALSE(kanal::set_open(b));
    SOLVER(int16_t{1}, ask.data(), status);
    EXPECT_EQ(status, 1) << "an empty registry";
}

// Nine calls for eight characters: the ninth has to show the first one again. The character stands
// in column 6, right behind the five letters of the text.
TEST_F(KanalCheck, SpinnerCyclesItsEightCharacters) {
    ASSERT_GT(SWIND(int16_t{5}, int16_t{5}, int16_t{6}, int16_t{40}, int16_t{1}, int16_t{0}), 0);
    // The number is taken from the top of the stack, where the window just opened lies.
    const int16_t window = screen::window_at(screen::window_count())->number;
    const std::string expect = std::string("\x11\\\x1e/\x10\\\x1f/") + "\x11";
    std::string got;
    for (int i = 0; i < 9; ++i) {
        PRUEGEL(int16_t{0}, int16_t{1}, window, "Lesen", 5);
        got += screen::window_row(window, 3).at(6);
    }
    EXPECT_EQ(screen::window_row(window, 3).substr(1, 5), "Lesen");
    EXPECT_EQ(got, expect);
    PRUEGEL(int16_t{1}, int16_t{1}, window, "", 0);
}

}  // namespace

namespace {

// A network file opened in the editor (not run), lines ending CR LF.
int16_t open_in_editor(const char* name, const std::vector<std::string>& lines) {
    // The endings are added here and the file is opened in binary, so CR LF reaches the disk
    // unchanged. Callers pass lines without endings.
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    std::ofstream(name, std::ios::binary) << text;
    char field[60];
    // The name field has a fixed width of 60 and is zero filled, so the name must be shorter than
    // that.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name, std::strlen(name));
    int16_t handle = 0, status = -1;
    int32_t count = 0;
    CEDAUF(int16_t{1}, field, sizeof field, handle, count, status);
    EXPECT_EQ(status, 0);
    return handle;
}

// What a menu bar was told of its items' states: code to mark mode, the
// last one told (0: none). Fixed places: the bar's handler runs inside the
// library's routine, where an allocation of the test would count as one of
// the library's under the walk.
struct ItemStates {
    std::array<std::pair<int16_t, int16_t>, 64> told{};
    size_t n = 0;
    void clear() { n = 0; }
    void set(int16_t code, int16_t mode) {
        // Beyond 64 entries further calls are dropped, so clear() belongs before each new round.
        if (n < told.size()) told[n++] = {code, mode};
    }
    int16_t of(int16_t code) const {
        // Goes through all entries without stopping, so the last one told wins: 4 and then 5 for
        // the same code gives 5.
        int16_t mode = 0;
        for (size_t i = 0; i < n; ++i)
            if (told[i].first == code) mode = told[i].second;
        return mode;
    }
};
// A single shared instance, since the handler below is a plain function and has no other way to
// reach the test.
ItemStates& item_states() {
    static ItemStates states;
    return states;
}

// Stands in for a real menu bar. It must answer the size question, as the object is made to that
// size, and it records the mark messages, where a points to the mode and b to the code.
int32_t menu_bar(const int16_t& message, void*, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == velk::msg::kBarMark) item_states().set(*static_cast<int16_t*>(b), *static_cast<int16_t*>(a));
    return 0;
}

// CEE_POS with a first argument of 0 asks for the position and fills line and column; the tests
// pass 1 or 257 there to set it.
int32_t cursor_line() {
    int32_t line = 0;
    int16_t column = 0;
    CEE_POS(int16_t{0}, int16_t{0}, int16_t{0}, line, column);
    return line;
}

}  // namespace

// The network file holds near misses on purpose, such as S12 for S1 and S10 after S1, so a search
// for mere parts of a name would stop on the wrong line.
TEST_F(KanalCheck, EditorGoesToTheLineNamingBothManholes) {
    recedit::reset();
    recedit::editor_reset();
    int16_t status = -1;
    KANZEILE(int16_t{0}, pipe("S1", "S2", 1, 1, 0, 0), int16_t{1}, status);
    EXPECT_EQ(status, 0) << "no file in the editor: nothing to do";
    open_in_editor("KAN00200.VLK", {"NETZ", "HALTUNG S12, S2, 101, 100", "HALTUNG S1, S10, 101, 100", "* Anmerkung",
                                    "SCHACHT S2, 104", "HALTUNG s1 , S2, 101, 100", "SCHACHT S1, 105"});
    struct Case {
        const char *a, *b;
        int16_t kind;
        int32_t line;
    };
    const Case cases[] = {
        {"S1", "S2", 1, 6},   // not the S1 inside S12; case and a blank before the comma ignored
        {"S1", "S2", 2, 3},   // three lines higher
        {"S1", "S10", 1, 3},  // S10, not S1 of its prefix
        {"S12", "S2", 2, 1},  // never above the first line
    };
    for (const Case& c : cases) {
        int32_t start = 7;
        int16_t first = 1;
        CEE_POS(int16_t{257}, int16_t{0}, int16_t{0}, start, first);
        KANZEILE(int16_t{0}, pipe(c.a, c.b, 1, 1, 0, 0), c.kind, status);
        EXPECT_EQ(status, 0) << c.a << "-" << c.b;
        EXPECT_EQ(cursor_line(), c.line) << c.a << "-" << c.b << " kind " << c.kind;
    }
    int32_t at = 5;
    int16_t column = 1;
    CEE_POS(int16_t{257}, int16_t{0}, int16_t{0}, at, column);
    KANZEILE(int16_t{0}, pipe("S9", "S2", 1, 1, 0, 0), int16_t{1}, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(cursor_line(), 5) << "a record not in the file leaves the cursor";
    // Ends the editor and resets it, so the next test does not find this file still open.
    CEDEND();
    recedit::editor_reset();
}

// The parameter help of the editor's menu bar (code 4000) shows the help
// page of the name at the editor's cursor.
TEST_F(KanalCheck, MenuBarHelpShowsThePageOfTheNameAtTheCursor) {
    recedit::reset();
    recedit::editor_reset();
    const int16_t handle = open_in_editor(
        "KAN00100.VLK", {"NETZ", " SHERK=OHNE", "SCHACHT A, 105", "HALTUNG A, B, 101, 100", " HLAE=50.0, NENN=300"});
    struct Case {
        int32_t line;
        int16_t column;
        const char* page;  // the first line of the part shown
    };
    // Columns count from 1: in the last line NENN starts at 13 and its value at 18. The first case
    // therefore needs the second piece of the line, after the comma.
    const Case cases[] = {
        {5, 18, "HALTUNG: Haltung vom Schacht davor"},  // in the value of NENN=300
        {2, 3, "NETZ: Einstellungen des Kanalnetzes"},
        {3, 2, "SCHACHT: Schacht oder Bauwerk"},  // the line's keyword
    };
    for (const Case& c : cases) {
        int32_t line = c.line;
        int16_t column = c.column, status = -1;
        CEE_POS(int16_t{1}, int16_t{0}, int16_t{0}, line, column);
        CDERED(handle, c.line, status);  // the editor's line buffer holds the cursor's line
        ASSERT_EQ(status, 0);
        seen().clear();
        script("<Esc>");
        EXPECT_EQ(KANFKT(int16_t{0}, int16_t{4000}, "KAN00100.VLK", 12), 0);
        ASSERT_EQ(seen().size(), 1u) << c.page;
        EXPECT_TRUE(seen()[0].shows(c.page)) << seen()[0].all();
    }
    CEDEND();
    recedit::editor_reset();
}

TEST_F(KanalCheck, CheckStopsWithTheEditorAtTheFaultyPipe) {
    recedit::reset();
    recedit::editor_reset();
    open_in_editor("KAN00100.VLK", {"NETZ", " SHERKUNFT=KAN-DATEI", "SCHACHT A, 105", "SCHACHT B, 104",
                                    "SCHACHT C, 103", "HALTUNG A, B, 101, 100", "HALTUNG B, C, 100, 99"});
    struct Case {
        int16_t tests;
        int32_t line;  // missing coordinates: three lines above the pipe; missing length: on it
    };
    for (const Case c : {Case{1, 3}, Case{16, 6}}) {
        VS h = network({pipe("A", "B", 0, 0, 0, 0), pipe("B", "C", 0, 0, 0, 0), outfall("C")}, {2, 3, 0});
        // The mark asks for a check, so that KANTEST does not pass the network over as already
        // done.
        h.FLAG2 = static_cast<int16_t>(h.FLAG2 | kanal::kUnchecked);
        script("<Enter>");
        EXPECT_EQ(KANTEST(c.tests, h), 1);
        EXPECT_EQ(cursor_line(), c.line) << "test word " << c.tests;
        BLKDZU(int16_t{2}, int16_t{h.LUN});
    }
    CEDEND();
    recedit::editor_reset();
}

TEST_F(KanalCheck, CheckSeesTheEditorsOpenLine) {
    recedit::reset();
    recedit::editor_reset();
    const int16_t handle = open_in_editor(
        "KAN00100.VLK", {"NETZ", " SHERKUNFT=KAN-DATEI", "SCHACHT A, 105", " RECHTS=0, HOCH=0",
                         "HALTUNG A, B, 101, 100.5", " HLAENGE=50, GEFAELLE=10", "SCHACHT B, x", " RECHTS=50, HOCH=0"});
    // The faulty line mended on the screen and not yet stored: the line the
    // editor has open.
    const std::string mended = "SCHACHT B, 104";
    RecLineBuffer open{};
    std::memset(open.text, ' ', sizeof open.text);
    std::memcpy(open.text, mended.data(), mended.size());
    open.length = static_cast<int16_t>(mended.size());
    open.handle = handle;
    open.line = 7;
    open.changed = 1;
    COEDZINFO(int16_t{2}, &open);
    script("<Enter>");
    EXPECT_EQ(KAN_PRF(int16_t{1}, int16_t{1}), 0);
    EXPECT_TRUE(seen().empty()) << seen().front().all();
    char text[1024];
    int16_t length = 0, status = -1;
    CDELES(handle, int32_t{7}, int16_t{1}, text, sizeof text, int16_t{sizeof text}, length, status);
    EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<int16_t>(length, 0))), mended) << "stored first";
    CEDEND();
    recedit::editor_reset();
}

// Three runs of the mask: cancelled, refused and then cancelled, and accepted. 9 is the answer for
// a cancelled mask, and the name changes when one is accepted.
TEST_F(KanalCheck, NewNetworkFileMask) {
    char name[13] = "KAN00900.VLK";
    script("<Esc>");
    EXPECT_EQ(KAN_MSK(int16_t{0}, name, sizeof name), 9);
    EXPECT_STREQ(name, "KAN00900.VLK") << "a cancelled mask keeps the name";
    ASSERT_FALSE(seen().empty());
    EXPECT_TRUE(seen().front().shows("Kanaldatei erzeugen"));
    std::memset(name, 0, sizeof name);
    script("ABC.VLK\n<Enter>\n<Enter>\n<Esc>");
    seen().clear();
    EXPECT_EQ(KAN_MSK(int16_t{0}, name, sizeof name), 9);
    // The refusal may be any of the screens seen, so all are searched for the pattern. ABC.VLK
    // does not match it, while KAN00700.VLK does with 007 in the open places.
    bool refused = false;
    for (const auto& s : seen()) refused = refused || s.shows("KAN???00.VLK");
    EXPECT_TRUE(refused) << "a name outside the pattern is refused";
    script("KAN00700.VLK\n<Enter>\n<Enter>\n<Enter>");
    EXPECT_NE(KAN_MSK(int16_t{0}, name, sizeof name), 9);
    EXPECT_STREQ(name, "KAN00700.VLK");
}

// Item 4000 is for network files and item 272 for files with a help page of their own kind.
// KAN00101.VLK gets neither because its number does not end in 00, while SOL and KRZ files get the
// second.
TEST_F(KanalCheck, EditorMenuHelpItemsFollowTheFileKind) {
    const PozHandler handler = menu_bar;
    const int16_t bar = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{sizeof(screen::PozHeader)});
    ASSERT_GT(bar, 0);
    struct Case {
        const char* name;
        int16_t network_item, help_item;  // 5 available, 4 not
    };
    const Case cases[] = {{"KAN00100.VLK", 5, 5}, {"abc.kpl", 5, 5},      {"SOL00100.VLK", 4, 5},
                          {"KRZ1.TXT", 4, 5},     {"KAN00101.VLK", 4, 4}, {"TEXT.TXT", 4, 4}};
    for (const Case& c : cases) {
        // Without this an answer from the file before would count for one that sets nothing.
        item_states().clear();
        EXPECT_EQ(KANHLF(int16_t{0}, bar, c.name, static_cast<int32_t>(std::strlen(c.name))), 0);
        EXPECT_EQ(item_states().of(4000), c.network_item) << c.name;
        EXPECT_EQ(item_states().of(272), c.help_item) << c.name;
    }
    POZ_LOE(bar);
}

// MWINK counts from east against the clock and stays between 0 and a full turn, so (1, -1) gives
// 315 degrees and not -45. The tolerance is wide because 0.866 is itself rounded.
TEST(KanalGeometry, DirectionsInterpolationAndUnits) {
    const float pi = static_cast<float>(std::acos(-1.0));
    struct Case {
        double x, y;
        float angle;
    };
    for (const Case c :
         {Case{-0.866, 0.5, 150 * pi / 180}, Case{1, -1, 7 * pi / 4}, Case{0, 1, pi / 2}, Case{-1, 0, pi}}) {
        float s = 9, co = 9, a = 9;
        MWINK(int16_t{0}, 0.0, 0.0, c.x, c.y, s, co, a);
        EXPECT_NEAR(a, c.angle, 2e-4) << c.x << "," << c.y;
    }
    float s = 9, co = 9, a = 9;
    MWINK(int16_t{0}, 1.0, 1.0, 1.0, 1.0, s, co, a);
    EXPECT_EQ(a, 9.0f) << "coinciding points write nothing";
    EXPECT_FLOAT_EQ(HPOL(10.0f, 100.0f, 10.0f, 101.0f, 12.0f), 100.5f) << "equal stations give the mean";
    EXPECT_FLOAT_EQ(HPOL(0.0f, 100.0f, 50.0f, 101.0f, 25.0f), 100.5f);
    float x = 0, y = 0;
    // Mode 0 measures the 3 from the first point, mode 1 from the second, which gives 10 - 3 = 7.
    LIN_TEI4(int16_t{0}, 3.0f, 0.0f, 0.0f, 10.0f, 0.0f, x, y);
    EXPECT_FLOAT_EQ(x, 3.0f);
    LIN_TEI4(int16_t{1}, 3.0f, 0.0f, 0.0f, 10.0f, 0.0f, x, y);
    EXPECT_FLOAT_EQ(x, 7.0f);
    float d = 0;
    PABST(0.0f, 0.0f, 0.0f, 10.0f, 2.0f, 5.0f, d);
    EXPECT_FLOAT_EQ(d, 2.0f) << "right of a line to the north";
    int16_t flag = 0;
    // The flag tells whether there is a crossing: parallel lines give 1, and the second pair,
    // along y = 0 and x = 5, gives 0 and the point (5, 0).
    FM_SPK(0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, x, y, flag);
    EXPECT_EQ(flag, 1) << "parallel lines";
    FM_SPK(0.0f, 0.0f, 10.0f, 0.0f, 5.0f, -5.0f, 5.0f, 5.0f, x, y, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6);
    EXPECT_NEAR(KBOGO(0.0f), 100.0f, 1e-5) << "east is 100 gon";
    EXPECT_NEAR(BOGGR(pi), 180.0f, 1e-4);
    float sa = 0;
    // The reverse of GEFA: a slope of 10 per thousand over 50 rises 0.5, from 100.5 to 101.
    ASOHLE(10.0f, 50.0f, 100.5f, sa);
    EXPECT_FLOAT_EQ(sa, 101.0f);
}

// The inflow counts with its end invert and the outlets with their start inverts. The other ends
// lie lower, at 101 and 100 from pipe(), so the expected 101.10 also shows that they are not
// taken. With no pipes the answer is 0.
TEST_F(KanalCheck, ManholeBottomIsTheLowestInvert) {
    IS in = pipe("A", "B", 10, 10, 0, 0);
    in.SE = 101.20f;
    IS out1 = pipe("B", "C", 10, 10, 0, 0);
    out1.SA = 101.10f;
    IS out2 = pipe("B", "D", 10, 10, 0, 0);
    out2.SA = 101.30f;
    VS h = network({in, out1, out2}, {});
    IS b = out1;
    b.NVG = 1;
    b.VG[0] = 1;
    b.NNS = 2;
    b.NFS[0] = 2;
    b.NFS[1] = 3;
    EXPECT_FLOAT_EQ(UK_SCH(+h.LUN, b), 101.10f);
    b.NVG = 0;
    b.NNS = 0;
    EXPECT_FLOAT_EQ(UK_SCH(+h.LUN, b), 0.0f) << "no pipes";
    BLKDZU(int16_t{2}, int16_t{h.LUN});
}
