// Print layouts: loading a group's files, running phases into the preview
// and an ASCII file, the print statements and layout functions, and the
// group shared by two layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/vmb.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "gdiprn/device.h"
#include "alloc_walk.h"
#include "iofail_walk.h"
#include "layout/layout.h"
#include "recedit/editor.h"
#include "recedit/filecmds.h"
#include "recedit/linestore.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "symcalc/source.h"
#include "symcalc/symbols.h"
#include "../../druck/tests/druck_fixture.h"
#include "velk/angles.h"
#include "velk/menus.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_preview;   // lines of every preview shown
std::vector<std::string> g_messages;  // buffer texts or numbers of the boxes
std::vector<std::string> g_reports;

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string buffer_text() {
    std::string all;
    char buf[200];
    for (int16_t mode = 11;; mode = 12) {
        const int16_t n = PTVKOP(mode, buf, sizeof buf, int16_t{200});
        if (n <= 0) break;
        std::string line(buf, static_cast<size_t>(n));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        all += line + "\n";
    }
    return all;
}

// A text table of the test, registered while it lives.
struct TestTexts {
    uint32_t owner;
    std::vector<uint8_t> table;
    bool registered = false;
    TestTexts(uint32_t o, const std::vector<velk::texttab::Text>& texts)
        : owner(o), table(velk::texttab::build_table(texts)) {
        registered = velk::texts::register_table(owner, table.data(), static_cast<uint32_t>(table.size())) >= 0;
    }
    ~TestTexts() { velk::texts::unregister_table(owner); }
};

class Layout : public druck_test::DruckTest {
  protected:
    void SetUp() override {
        druck_test::DruckTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        recedit::reset();
        write_configuration({"Ingenieurbuero Muster"});
        write_project();
        symcalc::reset();
        layout::reset();
        symcalc::set_protocol_sink([](const std::string&) {});
        symcalc::set_report_shower([] { g_reports.push_back(buffer_text()); });
        layout::set_preview_shower([](const std::string& name) {
            for (const auto& l : read_lines(name)) g_preview.push_back(l);
        });
        layout::set_message_shower(
            [](int16_t, int16_t n) { g_messages.push_back(n == -1 ? buffer_text() : std::to_string(n)); });
        g_preview.clear();
        g_messages.clear();
        g_reports.clear();
    }
    void TearDown() override {
        symcalc::reset();
        layout::reset();
        recedit::reset();
        block::vmb_reset();
        block::blocks_reset();
        druck_test::DruckTest::TearDown();
    }

    void konf(const std::vector<std::pair<std::string, std::string>>& rows) {
        std::string name = "DLY_KONF.STB";
        const int16_t t = STB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()) + 1, int16_t{40},
                                  int16_t{2}, int16_t{16}, int16_t{0}, int16_t{0});
        ASSERT_GT(t, 0);
        for (const auto& [group, file] : rows) {
            char rec[40];
            std::memset(rec, ' ', sizeof rec);
            std::memcpy(rec, group.data(), group.size());
            std::memcpy(rec + 16, file.data(), file.size());
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
        }
        int16_t close = t;
        STB_ZU(int16_t{0}, close);
    }
    void file(const std::string& name, const std::vector<std::string>& lines) {
        std::ofstream out(name, std::ios::binary);
        for (const auto& l : lines) out << l << "\r\n";
    }
    int16_t open(const char* group, const char* name) {
        return DLY_AUF(int16_t{0}, group, static_cast<int32_t>(std::strlen(group)), name,
                       static_cast<int32_t>(std::strlen(name)));
    }
    int16_t phase(int16_t h, const char* name) {
        return DLY_PHASE(int16_t{0}, h, name, static_cast<int32_t>(std::strlen(name)));
    }
    void value(int16_t h, const char* name, double v) {
        ASSERT_EQ(DLY_SYMBOL(int16_t{1}, h, name, static_cast<int32_t>(std::strlen(name)) + 1, "R*8", 4, int16_t{0},
                             int16_t{0}, velk::to_addr(&v)),
                  0);
    }
};

const std::vector<std::string> kPointLayout = {
    "ABSCHNITT INHALT",
    "GRUPPE PUNKTE",
    "ENDE",
    "ABSCHNITT BL\x99"
    "CKE",
    "FUNKTION FORM(X)",
    "ZURUECK RUNDE(X, 2)",
    "ENDE FUNKTION",
    "ENDE ABSCHNITT BL\x99"
    "CKE",
    "ABSCHNITT VORGANG LISTE",
    "SYMBOLE",
    "N = 0, !TITEL = \"Punktliste\"",
    "ENDE SYMBOLE",
    "FUNKTION INIT",
    "DR_ZIEL 3, OUT.TXT, Test",
    "ENDE FUNKTION",
    "FUNKTION KOPF",
    "DR_TEXT",
    "!TITEL",
    "\"Nr  | Wert\"",
    "ENDE DR_TEXT",
    "ENDE FUNKTION",
    "FUNKTION PUNKT",
    "N = N + 1",
    "DR_TEST \"###  ####.##\", N, FORM(Y)",
    "ENDE FUNKTION",
    "FUNKTION FUSS",
    "DR_LEER",
    "DR_TEST \"Summe ###\", N",
    "ENDE FUNKTION",
    "FUNKTION ENDE",
    "ENDE FUNKTION",
    "ENDE ABSCHNITT VORGANG",
};

TEST_F(Layout, PhasesWriteExactlyTheExpectedLines) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    const int16_t h = open("PUNKTE", "LISTE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    EXPECT_EQ(DLY_VORSCHAU(int16_t{0}, h), 0);
    EXPECT_EQ(phase(h, "KOPF"), 0);
    const double ys[] = {1.25, 22.5, -3.14159};
    for (double y : ys) {
        value(h, "Y", y);
        EXPECT_EQ(phase(h, "PUNKT"), 0);
    }
    EXPECT_EQ(phase(h, "FUSS"), 0);
    EXPECT_EQ(phase(h, "ENDE"), 0);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    const std::vector<std::string> expect = {"Punktliste",   "Nr  | Wert", "  1     1.25", "  2    22.50",
                                             "  3    -3.14", " ",          "Summe   3"};
    EXPECT_EQ(g_preview, expect);
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    EXPECT_EQ(DLY_ZU(h), 0);
    // The ASCII file holds the same lines in the same order.
    const auto out = read_lines("OUT.TXT");
    size_t at = 0;
    for (const auto& want : expect) {
        if (want == " ") continue;
        while (at < out.size() && out[at].find(want) == std::string::npos) ++at;
        EXPECT_LT(at, out.size()) << want;
    }
    EXPECT_FALSE(fs::exists("VORS" + std::string(4 - std::to_string(h).size(), '0') + std::to_string(h) + ".TMP"));
}

// A folder stands where the ASCII target should be written: the phase that
// prints first reports 5234 and answers that the run was stopped.
TEST_F(Layout, AnOutputThatCannotBeOpenedStopsThePhase) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    fs::create_directory("OUT.TXT");
    const int16_t h = open("PUNKTE", "LISTE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    EXPECT_EQ(phase(h, "KOPF"), 1);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("Die Ausgabedatei OUT.TXT"), std::string::npos) << g_messages[0];
    value(h, "Y", 1.0);
    EXPECT_EQ(phase(h, "PUNKT"), 1);
    EXPECT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    EXPECT_EQ(DLY_ZU(h), 0);
    EXPECT_TRUE(fs::is_directory("OUT.TXT"));
}

// A table head of two lines defined after the first printed line reaches a
// print control file whole, as one defined before it does.
TEST_F(Layout, TableHeadOfSeveralLinesIsRecordedWholeInAControlFile) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {
                      "ABSCHNITT VORGANG L",
                      "FUNKTION INIT",
                      "DR_ZIEL 0, OUT.DRU, Test",
                      "ENDE FUNKTION",
                      "FUNKTION TITEL",
                      "DR_TEST \"Titel\"",
                      "ENDE FUNKTION",
                      "FUNKTION KOPF",
                      "DR_KOPF",
                      "\"Nr  | Wert\"",
                      "\"----+-----\"",
                      "ENDE DR_KOPF",
                      "ENDE FUNKTION",
                      "FUNKTION PUNKT",
                      "DR_TEST \"1   |    7\"",
                      "ENDE FUNKTION",
                      "ENDE ABSCHNITT VORGANG",
                  });
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    for (const char* p : {"TITEL", "KOPF", "PUNKT"}) EXPECT_EQ(phase(h, p), 0) << p;
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    EXPECT_EQ(DLY_ZU(h), 0);
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    const std::vector<std::string> out = read_lines("OUT.DRU");
    const auto start = std::find(out.begin(), out.end(), ".TA");
    ASSERT_NE(start, out.end());
    const auto end = std::find(start, out.end(), ".TE");
    ASSERT_NE(end, out.end());
    EXPECT_EQ(std::vector<std::string>(start + 1, end), (std::vector<std::string>{" Nr  | Wert", " ----+-----"}));
    EXPECT_NE(std::find(end, out.end(), " 1   |    7"), out.end());
}

TEST_F(Layout, MissingGroupsFilesAndPhases) {
    EXPECT_EQ(open("PUNKTE", "LISTE"), -1);  // no DLY_KONF.STB
    konf({{"PUNKTE", "PUNKTE.DLY"}, {"WEG", "FEHLT.DLY"}});
    EXPECT_EQ(open("ANDERE", "LISTE"), -1);
    EXPECT_EQ(open("WEG", "LISTE"), -2001);
    EXPECT_EQ(DLY_AUF(int16_t{1}, "PUNKTE", 6, "LISTE", 5), -1);
    file("PUNKTE.DLY", kPointLayout);
    const int16_t h = open("PUNKTE", "LISTE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "GIBTSNICHT"), -1);
    EXPECT_EQ(phase(h, "PUNKT"), 0);  // still usable
    EXPECT_EQ(DLY_PHASE(int16_t{0}, int16_t{0}, "X", 1), 0);
    EXPECT_EQ(DLY_ZU(h), 0);
}

TEST_F(Layout, LayoutTheGroupDoesNotHoldGetsNoHandle) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    // Another name, a part of the layout's name, no name: no layout, and
    // neither a layout nor a group object left behind.
    for (const char* name : {"FEHLT", "LIST", ""}) {
        EXPECT_EQ(open("PUNKTE", name), 0) << name;
        EXPECT_EQ(POZ_HANDI("DLY-", 5, int16_t{0}), 0) << name;
        EXPECT_EQ(POZ_HANDI("LDY:", 5, int16_t{0}), 0) << name;
    }
    const int16_t h = open("PUNKTE", "liste");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(DLY_ZU(h), 0);
}

TEST_F(Layout, IncludesLoadOnceAndAt20FilesStop) {
    konf({{"G", "MAIN.DLY"}});
    std::vector<std::string> main = {
        "BENUTZE \"INC1.DLY\"", "BENUTZE MAIN.DLY", "ABSCHNITT VORGANG L", "FUNKTION P",    "R = F1(1) + F19(1)",
        "ENDE FUNKTION",        "FUNKTION Q",       "R = F20(1)",          "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"};
    file("MAIN.DLY", main);
    for (int i = 1; i <= 20; ++i) {
        std::vector<std::string> inc = {"BENUTZE INC" + std::to_string(i + 1) + ".DLY",
                                        "BENUTZE INC1.DLY",
                                        "ABSCHNITT BL\x99"
                                        "CKE",
                                        "FUNKTION F" + std::to_string(i) + "(X)",
                                        "ZURUECK X",
                                        "ENDE FUNKTION",
                                        "ENDE ABSCHNITT BL\x99"
                                        "CKE"};
        file("INC" + std::to_string(i) + ".DLY", inc);
    }
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "P"), 0);  // the 19 included files are there
    EXPECT_EQ(phase(h, "Q"), -1);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("Symbol F20 nicht definiert"), std::string::npos) << g_reports[0];
    EXPECT_EQ(phase(h, "P"), -1);  // faulty from now on
    DLY_ZU(h);
}

// A section ends only at the end line naming its kind: an example section
// that quotes a layout's end line, and a stray end line of another kind in a
// layout, end nothing.
TEST_F(Layout, ASectionEndsOnlyAtTheEndLineOfItsKind) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT BEISPIEL", "ABSCHNITT VORGANG L", "FUNKTION Q", "R = GIBTSNICHT(1)", "ENDE FUNKTION",
                   "ENDE ABSCHNITT VORGANG", "BENUTZE FEHLT.DLY", "ENDE ABSCHNITT BEISPIEL", "ABSCHNITT VORGANG L",
                   "FUNKTION INIT", "R = 1", "ENDE FUNKTION",
                   "ENDE ABSCHNITT BL\x99"
                   "CKE",
                   "FUNKTION P", "R = 2", "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"});
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);  // the example's include names no file of the group
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(phase(h, "P"), 0);   // behind the stray end line
    EXPECT_EQ(phase(h, "Q"), -1);  // the example's layout was not loaded
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    EXPECT_EQ(DLY_ZU(h), 0);
}

TEST_F(Layout, StatementsBeforeStartWindowsWidthsAndPageRules) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {
                      "ABSCHNITT VORGANG L",
                      "SYMBOLE",
                      "WERT = 0, !T;",
                      "ENDE SYMBOLE",
                      "FUNKTION A",
                      "PAUSE \"halt\"",
                      "MELDE \"###\", 1",
                      "DR_TEST \"vorher\"",
                      "ENDE FUNKTION",
                      "FUNKTION B",
                      "DR_BREITE 80, 1",
                      "DR_ZIEL 3, B.TXT",
                      "DR_TEST \"" + std::string(95, 'x') + "\"",
                      "DR_SEITE 3",
                      "DR_TEST \"a\"",
                      "DR_SEITE",
                      "DR_TEST \"b\"",
                      "WERT = RUNDE(-2.5, 0) + RUNDE(2.5, 0) * 10",
                      "TEXTGEN !T, \"#.## #\", 1.5, !_TEIL(\"abcdef\", 0, 2)",
                      "ENDE FUNKTION",
                      "ENDE ABSCHNITT VORGANG",
                  });
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "A"), 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_FALSE(fs::exists("B.TXT"));
    ASSERT_EQ(DLY_VORSCHAU(int16_t{0}, h), 0);
    EXPECT_EQ(phase(h, "B"), 0);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    ASSERT_EQ(g_preview.size(), 4u);
    EXPECT_EQ(g_preview[1], "a");
    EXPECT_NE(g_preview[2].find("Seite"), std::string::npos);  // only the page change without a count
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("80 Spalten"), std::string::npos);
    EXPECT_NE(g_messages[0].find("95 Spalten"), std::string::npos);
    double v = 0;
    int16_t st = 0;
    GSYMD75("WERT", 4, v, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, -3 + 30);
    char buf[40];
    int16_t len = 0;
    EXPECT_EQ(SYM75_TXTAUS("!T", 2, buf, sizeof buf, int16_t{40}, len), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "1.50 ab");
    DLY_ZU(h);
}

// "!_SCHIEB" moves a text inside the function's result field, not inside
// the text's own length: a right shift keeps every character, a shift past
// the field right-aligns in it, and a left shift drops what leaves the left.
TEST_F(Layout, ShiftMovesTheTextInsideTheResultField) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT VORGANG L", "FUNKTION P", "DR_ZIEL 3, S.TXT", "DR_TEST \"[#]\", !_SCHIEB('ABC', 2)",
                   "DR_TEST \"[#]\", !_SCHIEB('AB', 3)", "DR_TEST \"[#]\", !_SCHIEB('  ABC', -2)",
                   "DR_TEST \"[#]\", !_SCHIEB('ABC', -1)", "DR_TEST \"[#]\", !_SCHIEB('AB', 0)",
                   "DR_TEST \"#\", T_LANG(!_SCHIEB('AB', 999))", "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"});
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    ASSERT_EQ(DLY_VORSCHAU(int16_t{0}, h), 0);
    EXPECT_EQ(phase(h, "P"), 0);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
    const std::vector<std::string> expect = {"[  ABC]", "[   AB]", "[ABC  ]", "[BC ]", "[AB]", "200"};
    EXPECT_EQ(g_preview, expect);
    EXPECT_EQ(DLY_ZU(h), 0);
    auto printed = read_lines("S.TXT");
    for (auto& l : printed)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    for (const auto& want : expect) EXPECT_NE(std::find(printed.begin(), printed.end(), want), printed.end()) << want;
}

// "TEXTGEN" takes the whole name of a text symbol, up to its 22 characters,
// upper-cased: the program's 21- and 22-character symbols are filled (the
// bound variable of the program receives its text), and no namesake cut to
// 20 characters is made.
TEST_F(Layout, TextgenFillsASymbolOfItsWholeName) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT VORGANG L", "FUNKTION P", "TEXTGEN !abcdefghijklmnopqrst, \"einundzwanzig\"",
                   "TEXTGEN !ABCDEFGHIJKLMNOPQRSTU , \"# Zeichen\", 22", "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"});
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    const std::string name21 = "!ABCDEFGHIJKLMNOPQRST", name22 = "!ABCDEFGHIJKLMNOPQRSTU";
    char bound[31] = {};  // the program's variable, 30 characters
    std::memset(bound, '-', 30);
    const char blank = ' ';
    ASSERT_EQ(DLY_SYMBOL(int16_t{1}, h, name21.c_str(), static_cast<int32_t>(name21.size()) + 1, "C*1", 4, int16_t{0},
                         int16_t{0}, velk::to_addr(&blank)),
              0);
    ASSERT_EQ(DLY_SYMBOL(int16_t{0}, h, name22.c_str(), static_cast<int32_t>(name22.size()) + 1, "C*30", 5, int16_t{0},
                         int16_t{1}, velk::to_addr(bound)),
              0);
    EXPECT_EQ(phase(h, "P"), 0);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(std::string(bound, 30), "22 Zeichen" + std::string(20, ' '));
    char buf[40];
    int16_t len = 0;
    EXPECT_EQ(SYM75_TXTAUS(name21.data(), static_cast<int32_t>(name21.size()), buf, sizeof buf, int16_t{40}, len), 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(len, 0))), "einundzwanzig");
    const std::string cut = "!ABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(SYM75_SUCH(int16_t{0}, cut.data(), static_cast<int32_t>(cut.size())), 18);
    DLY_ZU(h);
}

// "FENSTER" opens its message window framed.
TEST_F(Layout, TheMessageWindowIsFramed) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT VORGANG L", "FUNKTION P", "FENSTER", "MELDE \"Hallo\"", "ENDE FUNKTION",
                   "ENDE ABSCHNITT VORGANG"});
    const int16_t before = screen::window_count();
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "P"), 0);
    ASSERT_EQ(screen::window_count(), before + 1);
    const WindowRecord w = *screen::window_at(screen::window_count());
    EXPECT_NE(w.flags & screen::kWinFramed, 0);
    uint8_t corner = 0;
    uint16_t attribute = 0;
    ASSERT_TRUE(screen::screen_cell(w.top, w.left, corner, attribute));
    EXPECT_EQ(corner, 0xC9);
    EXPECT_NE(druck_test::screen_text().find("Hallo"), std::string::npos);
    DLY_ZU(h);
}

// "MELDE" writes into the window "FENSTER" opened, also when the caller has
// made a window of its own active since; that window keeps its text and
// stays active.
TEST_F(Layout, MessagesGoIntoTheMessageWindowNotTheActiveOne) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT VORGANG L", "FUNKTION A", "FENSTER", "MELDE \"Erste\"", "ENDE FUNKTION", "FUNKTION B",
                   "MELDE \"Zweite\"", "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"});
    const auto shown_in = [](int16_t number) {
        const WindowRecord* w = screen::window_at(screen::position_of(number));
        std::string s;
        if (w == nullptr) return s;
        for (int16_t row = w->top; row <= w->bottom; ++row) {
            for (int16_t col = w->left; col <= w->right; ++col) {
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                s += screen::screen_cell(row, col, ch, attribute) ? static_cast<char>(ch) : ' ';
            }
            s += '\n';
        }
        return s;
    };
    const int16_t h = open("G", "L");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "A"), 0);
    const int16_t message_window = screen::window_at(screen::window_count())->number;
    const int16_t own = SWIND(int16_t{1}, int16_t{64}, int16_t{3}, int16_t{12}, int16_t{1}, int16_t{1});
    ASSERT_GT(own, 0);
    EXPECT_EQ(phase(h, "B"), 0);
    const std::string message_text = shown_in(message_window);
    EXPECT_NE(message_text.find("Erste"), std::string::npos) << message_text;
    EXPECT_NE(message_text.find("Zweite"), std::string::npos) << message_text;
    EXPECT_EQ(shown_in(own).find("Zweite"), std::string::npos) << shown_in(own);
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), own);
    RWIND();
    DLY_ZU(h);
}

// Ending the output or closing the layout closes the message window of
// "FENSTER", also when the caller made a window of its own active since;
// that window stays open and active. Left active, the message window gives
// way to the window active before it.
TEST_F(Layout, EndAndCloseTakeOnlyTheMessageWindow) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {"ABSCHNITT VORGANG L", "FUNKTION P", "FENSTER", "MELDE \"Hallo\"", "ENDE FUNKTION",
                   "ENDE ABSCHNITT VORGANG"});
    for (const bool by_end : {true, false}) {
        for (const bool caller_window : {true, false}) {
            SCOPED_TRACE(std::string(by_end ? "DLY_ENDE" : "DLY_ZU") + (caller_window ? ", caller's window" : ""));
            const int16_t before = screen::window_count();
            const int16_t active_before = BFENAKT(int16_t{0}, int16_t{0});
            const int16_t h = open("G", "L");
            ASSERT_GT(h, 0);
            EXPECT_EQ(phase(h, "P"), 0);
            ASSERT_EQ(screen::window_count(), before + 1);
            const int16_t message_window = screen::window_at(screen::window_count())->number;
            int16_t own = 0;
            if (caller_window) {
                own = SWIND(int16_t{2}, int16_t{2}, int16_t{3}, int16_t{20}, int16_t{1}, int16_t{1});
                ASSERT_GT(own, 0);
            }
            if (by_end) {
                EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
            }
            DLY_ZU(h);
            EXPECT_EQ(screen::position_of(message_window), 0) << "the message window is closed";
            if (caller_window) {
                EXPECT_NE(screen::position_of(own), 0) << "the caller's window stays";
                EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), own);
                RWIND();
            } else {
                EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), active_before);
            }
            EXPECT_EQ(screen::window_count(), before);
        }
    }
}

TEST_F(Layout, TheAngleUnitsNameAndFileExistence) {
    konf({{"G", "L.DLY"}});
    file("L.DLY", {
                      "ABSCHNITT VORGANG L",
                      "SYMBOLE",
                      "DA = 9, NICHT = 9, !W;",
                      "ENDE SYMBOLE",
                      "FUNKTION P",
                      "DA = DAT_EXI(-1, \"l.dly\")",
                      "NICHT = DAT_EXI(-1, \"NIRGENDS.TXT\")",
                      "!W = !_WINKEL + \"|\"",
                      "ENDE FUNKTION",
                      "ENDE ABSCHNITT VORGANG",
                  });
    const int16_t old_unit = WNK_GETEINH();
    // Unit names of our own, 8 characters each: one of 8 and an empty one.
    const TestTexts names(0x574E4B31, {{920, std::string("Gon\0    Gradzahl\0       ", 24), "test"}});
    ASSERT_TRUE(names.registered);
    // A name longer than 7 characters or an empty one gives "C*7".
    struct Case {
        int16_t unit;
        const char* shown;
    } cases[] = {{0, "Gon|"}, {1, "Gradzah|"}, {2, "       |"}, {99, "       |"}};
    for (const Case& c : cases) {
        WNK_SETEINH(c.unit);
        const int16_t h = open("G", "L");
        ASSERT_GT(h, 0);
        EXPECT_EQ(phase(h, "P"), 0);
        char buf[40];
        int16_t len = 0;
        ASSERT_EQ(SYM75_TXTAUS("!W", 2, buf, sizeof buf, int16_t{40}, len), 0);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), c.shown) << c.unit;
        double v = 0;
        int16_t st = 0;
        GSYMD75("DA", 2, v, st);
        EXPECT_EQ(v, 1);
        GSYMD75("NICHT", 5, v, st);
        EXPECT_EQ(v, 0);
        DLY_ZU(h);
    }
    WNK_SETEINH(old_unit);
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
}

TEST_F(Layout, TwoLayoutsShareTheGroupUntilTheLastCloses) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    const int16_t a = open("PUNKTE", "LISTE");
    const int16_t b = open("PUNKTE", "LISTE");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(DLY_ZU(a), 0);
    EXPECT_EQ(phase(b, "PUNKT"), 0);  // the group is still there
    EXPECT_EQ(DLY_ZU(b), 0);
}

TEST_F(Layout, ThePreviewFileIsNeverTakenOver) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    const int16_t h = open("PUNKTE", "LISTE");
    ASSERT_GT(h, 0);
    char name[16];
    std::snprintf(name, sizeof name, "VORS%04d.TMP", h);
    file(name, {"fremd"});
    ASSERT_EQ(DLY_VORSCHAU(int16_t{0}, h), 0);
    EXPECT_EQ(phase(h, "KOPF"), 0);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    EXPECT_EQ(read_lines(name), std::vector<std::string>{"fremd"});
    EXPECT_EQ(g_preview.size(), 2u);
    DLY_ZU(h);
}

TEST_F(Layout, TheGroupCheckReadsTheFirstContentsWithinFiftyLines) {
    file("ZWEI.DLY",
         {"* Kopf", "ABSCHNITT INHALT", "GRUPPE ERSTE", "ENDE", "ABSCHNITT INHALT", "GRUPPE ZWEITE", "ENDE"});
    EXPECT_TRUE(layout::file_has_group("ZWEI.DLY", "erste"));
    EXPECT_FALSE(layout::file_has_group("ZWEI.DLY", "ZWEITE"));
    for (int at : {50, 51}) {
        std::vector<std::string> lines(static_cast<size_t>(at - 3), "* Kommentar");
        lines.insert(lines.begin(), "ABSCHNITT INHALT");
        lines.push_back("");
        lines.push_back("GRUPPE SPAET");  // line `at`
        lines.push_back("ENDE");
        file("SPAET.DLY", lines);
        EXPECT_EQ(layout::file_has_group("SPAET.DLY", "SPAET"), at == 50) << at;
    }
    EXPECT_FALSE(layout::file_has_group("FEHLT.DLY", "SPAET"));
}

// Keys for the dialogs, one each time they wait (Esc once used up).
void type(const std::string& text) {
    for (char c : text) {
        plat::InputEvent ev;
        ev.ch = static_cast<uint8_t>(c);
        druck_test::scripted_keys().push_back(ev);
    }
}
void press(plat::Key k, uint8_t modifiers = 0, uint8_t ch = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.ch = ch;
    ev.modifiers = modifiers;
    druck_test::scripted_keys().push_back(ev);
}
void clear_field() { press(plat::Key::kNone, plat::kModCtrl, 'Y'); }
void confirm() { press(plat::Key::kEnter, plat::kModAlt); }

std::vector<std::string> konf_rows() {
    std::string name = "DLY_KONF.STB";
    const int16_t t = STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()) + 1);
    std::vector<std::string> rows;
    if (t <= 0) return rows;
    for (int16_t i = 1; i <= STB_INFO(t, int16_t{7}); ++i) {
        char rec[40];
        if (STB_LES(t, i, velk::to_addr(rec)) == i) rows.emplace_back(rec, 40);
    }
    int16_t close = t;
    STB_ZU(int16_t{0}, close);
    return rows;
}

std::vector<std::string> g_edited;

TEST_F(Layout, TheAssignmentMaskCopiesTheCentralTableOnlyWhenConfirmed) {
    fs::create_directory("VELK");  // the system project beside the project
    fs::create_directory("PRJ");
    ASSERT_EQ(plat::set_current_dir(dir_ + "/VELK"), 0);
    konf({{"PUNKTE", "PUNKTE.DLY"}, {"FLAECHE", "<X>F.DLY"}, {"DRITTE", "D.DLY"}});
    ASSERT_EQ(plat::set_current_dir(dir_ + "/PRJ"), 0);
    file("EIGEN.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    file("ANDERS.DLY", {"ABSCHNITT INHALT", "GRUPPE FLAECHE", "ENDE"});
    DLY_GRUMSK("PUNKTE", 6);                   // Esc
    EXPECT_FALSE(fs::exists("DLY_KONF.STB"));  // cancelled: no table left
    EXPECT_TRUE(g_messages.empty());

    // A file without the group is refused, then one with it (the pattern
    // gives it its extension) is taken.
    clear_field();
    type("ANDERS.DLY");
    confirm();
    clear_field();
    type("eigen");
    confirm();
    DLY_GRUMSK("punkte", 6);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("nicht die Layoutgruppe PUNKTE!"), std::string::npos) << g_messages[0];
    EXPECT_EQ(konf_rows(), (std::vector<std::string>{"DRITTE          <VELK>D.DLY             ",
                                                     "FLAECHE         <X>F.DLY                ",
                                                     "PUNKTE          EIGEN.DLY               "}));
}

// The file name takes all 24 characters of the table: a central name of 18
// more characters is shown, checked and saved whole, and a short name typed
// over it leaves nothing of it behind. The other group keeps its record.
TEST_F(Layout, TheMaskTakesACentralNameOfTwentyFourCharacters) {
    fs::create_directory("VELK");
    fs::create_directory("PRJ");
    ASSERT_EQ(plat::set_current_dir(dir_ + "/VELK"), 0);
    konf({{"DRITTE", "D.DLY"}});
    file("PUNKTLISTE_LNG.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    ASSERT_EQ(plat::set_current_dir(dir_ + "/PRJ"), 0);
    file("EIGEN.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    const std::string central = "<VELK>PUNKTLISTE_LNG.DLY";
    ASSERT_EQ(central.size(), 24u);
    std::string shown;
    druck_test::on_wait() = [&] { shown = druck_test::screen_text(); };
    clear_field();
    type(central);
    confirm();
    DLY_GRUMSK("PUNKTE", 6);
    EXPECT_TRUE(g_messages.empty()) << g_messages[0];
    EXPECT_NE(shown.find(central), std::string::npos) << shown;
    EXPECT_EQ(konf_rows(),
              (std::vector<std::string>{"DRITTE          <VELK>D.DLY             ", "PUNKTE          " + central}));
    // The whole name is shown again, and typing replaces all of it.
    type("EIGEN.DLY");
    confirm();
    DLY_GRUMSK("PUNKTE", 6);
    druck_test::on_wait() = nullptr;
    EXPECT_TRUE(g_messages.empty()) << g_messages[0];
    EXPECT_EQ(konf_rows(), (std::vector<std::string>{"DRITTE          <VELK>D.DLY             ",
                                                     "PUNKTE          EIGEN.DLY               "}));
}

TEST_F(Layout, TheMaskSearchesTheGroupsFilesAndEditsTheChosenOne) {
    fs::create_directory("VELK");
    fs::create_directory("PRJ");
    ASSERT_EQ(plat::set_current_dir(dir_ + "/VELK"), 0);
    file("ZENTRAL.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    file("FREMD.DLY", {"ABSCHNITT INHALT", "GRUPPE FLAECHE", "ENDE"});
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);  // the central file index
    ASSERT_EQ(INFOZU(int16_t{1}), 0);
    ASSERT_EQ(plat::set_current_dir(dir_ + "/PRJ"), 0);
    file("EIGEN.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    file("ANDERS.DLY", {"ABSCHNITT INHALT", "GRUPPE FLAECHE", "ENDE"});
    layout::set_file_editor([](int16_t mode, const std::string& f) { g_edited.push_back(std::to_string(mode) + f); });
    g_edited.clear();
    // The list holds "<VELK>ZENTRAL.DLY" and "EIGEN.DLY" in that order:
    // the second is taken, edited, and saved.
    press(plat::Key::kNone, plat::kModAlt, 'S');
    press(plat::Key::kDown);
    press(plat::Key::kEnter);
    press(plat::Key::kNone, plat::kModAlt, 'E');
    confirm();
    DLY_GRUMSK("PUNKTE", 6);
    EXPECT_TRUE(g_messages.empty()) << g_messages[0];
    EXPECT_EQ(g_edited, std::vector<std::string>{"1EIGEN.DLY"});
    EXPECT_EQ(konf_rows(), std::vector<std::string>{"PUNKTE          EIGEN.DLY               "});
    // The first entry is the central file.
    press(plat::Key::kNone, plat::kModAlt, 'S');
    press(plat::Key::kEnter);
    confirm();
    DLY_GRUMSK("PUNKTE", 6);
    EXPECT_TRUE(g_messages.empty()) << g_messages[0];
    EXPECT_EQ(konf_rows(), std::vector<std::string>{"PUNKTE          <VELK>ZENTRAL.DLY       "});
}

// A layout file edited while a layout of its group is open: the next
// DLY_AUF runs the edited file, the layout already open keeps running the
// group it was opened on.
TEST_F(Layout, AnEditedGroupIsReadAnewByTheNextOpen) {
    konf({{"G", "L.DLY"}});
    file("L.DLY",
         {"ABSCHNITT VORGANG L", "FUNKTION P", "TEXTGEN !T, \"alt\"", "ENDE FUNKTION", "ENDE ABSCHNITT VORGANG"});
    layout::set_file_editor([](int16_t, const std::string& f) {
        std::ofstream(f, std::ios::binary) << "ABSCHNITT VORGANG L\r\nFUNKTION P\r\nTEXTGEN !T, \"neu\"\r\n"
                                              "ENDE FUNKTION\r\nENDE ABSCHNITT VORGANG\r\n";
    });
    const auto text_of = [this](int16_t h) {
        char bound[31] = {};
        std::memset(bound, '-', 30);
        EXPECT_EQ(DLY_SYMBOL(int16_t{0}, h, "!T", 3, "C*30", 5, int16_t{0}, int16_t{1}, velk::to_addr(bound)), 0);
        EXPECT_EQ(phase(h, "P"), 0);
        std::string t(bound, 30);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    const int16_t first = open("G", "L");
    ASSERT_GT(first, 0);
    DLY_DATEDIT(int16_t{0}, "G", 1);
    const int16_t second = open("G", "L");
    ASSERT_GT(second, 0);
    EXPECT_EQ(text_of(second), "neu");
    EXPECT_EQ(text_of(first), "alt");
    DLY_ZU(second);
    DLY_ZU(first);
    const int16_t third = open("G", "L");
    ASSERT_GT(third, 0);
    EXPECT_EQ(text_of(third), "neu");
    DLY_ZU(third);
}

TEST_F(Layout, CentralFilesAreEditedOnlyInTheSystemProject) {
    layout::set_file_editor([](int16_t mode, const std::string& f) { g_edited.push_back(std::to_string(mode) + f); });
    g_edited.clear();
    DLY_ALGEDIT(int16_t{1}, "<VELK>PUNKTE.DLY", 16);
    EXPECT_TRUE(g_edited.empty());
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Die zentrale Datei <VELK>PUNKTE.DLY\nkann nur im Projekt <VELK> bearbeitet werden!\n");
    DLY_DATEDIT(int16_t{100}, "EIGEN.DLY", 9);
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    DLY_DATEDIT(int16_t{0}, "PUNKTE", 6);
    DLY_DATEDIT(int16_t{0}, "KEINE", 5);
    EXPECT_EQ(g_edited, (std::vector<std::string>{"1EIGEN.DLY", "1PUNKTE.DLY"}));
    EXPECT_EQ(CTEST1(), 12345);
}

// ---- the layout mode of the editor ----

#pragma pack(push, 1)
struct LineRec {
    int32_t line;
    int16_t flags, capacity, length;
    velk::addr32_t text;
};
struct DisplayRec {
    LineRec line;
    int16_t length, attribute_capacity;
    velk::addr32_t attributes;
};
#pragma pack(pop)

int32_t send(int16_t message, int16_t object, void* a = nullptr, void* b = nullptr) {
    return POZ_CALL(message, object, a, b);
}
int32_t key(int16_t object, int16_t& event) { return send(621, object, nullptr, &event); }

// The colours of a line (one digit a character, 'D' for 13), or the answer
// when it is not 2.
std::string colours(int16_t object, const std::string& line) {
    char text[100] = {};
    std::memcpy(text, line.data(), line.size());
    int8_t attr[100] = {};
    DisplayRec d{{1, 1, 100, static_cast<int16_t>(line.size()), velk::to_addr(text)},
                 static_cast<int16_t>(line.size()),
                 100,
                 velk::to_addr(attr)};
    const int32_t r = send(630, object, &d);
    if (r != 2) return "answer " + std::to_string(r);
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) out.push_back(attr[i] == 13 ? 'D' : static_cast<char>('0' + attr[i]));
    return out;
}

int16_t g_object = 0;
std::vector<std::string> g_previewed;
const std::vector<std::string> g_preview_lines = {"DR_TEXT", "  \"Nr  | Wert\", 'x'", "ENDE DR_TEXT", "   \"\""};
std::vector<std::string> g_inserted;

TEST_F(Layout, TheExtensionObjectGivesLayoutFilesTheirLineObject) {
    const int16_t ext = layout::new_editor_extension();
    ASSERT_GT(ext, 0);
    EXPECT_EQ(send(5, ext), 10);
    char other[80] = "<VELK>PLAN.TXT";
    EXPECT_EQ(send(504, ext, other), 0);
    char name[80] = "<VELK>PUNKTE.dly";
    const auto obj = static_cast<int16_t>(send(504, ext, name));
    ASSERT_GT(obj, 0);
    // The version handshake goes to the protocol; a wrong version is told.
    int16_t words[3] = {6999, 0, 0};
    send(603, obj, words);
    rt::flush(rt::kProtocolUnit);
    const std::string proto = druck_test::DruckTest::file("protocol.txt");
    EXPECT_NE(proto.find("DLY_EDIT_F-Version 6999"), std::string::npos) << proto;
    EXPECT_NE(proto.find("*** DLY_EDIT_F: Version pa\xE1t nicht"), std::string::npos) << proto;
    int16_t none = 0;
    send(505, ext, name, &none);
    int16_t handle = obj;
    send(505, ext, name, &handle);
    velk::addr32_t at = 0;
    EXPECT_LT(POZ_ZEIG(obj, at), 0);  // deleted
    POZ_LOE(ext);
}

TEST_F(Layout, LayoutLinesAreColouredAndPreviewedAsPrinted) {
    const int16_t ext = layout::new_editor_extension();
    char name[80] = "PUNKTE.DLY";
    g_object = static_cast<int16_t>(send(504, ext, name));
    ASSERT_GT(g_object, 0);
    struct Case {
        const char* line;
        const char* colours;
    } cases[] = {
        {"DR_TEST \"a|b\", N+1.5 | Rest", "5555555099999700D9990333333"},
        {"  * Kommentar \"x\"", "33333333333333333"},
        {"X1 = RUNDE(-2.5, F20) ^ 'q'", "55070000007D9997000070D0999"},
    };
    for (const Case& c : cases) EXPECT_EQ(colours(g_object, c.line), c.colours) << c.line;
    // The help key shows the layout language's help page (left with Esc).
    const int waits = druck_test::key_waits();
    int16_t help = 272;
    key(g_object, help);
    EXPECT_EQ(help, 0);
    EXPECT_GT(druck_test::key_waits(), waits);
    int16_t event = 4001;  // colours off, then on again
    EXPECT_EQ(key(g_object, event) & 1, 1);
    EXPECT_EQ(event, 0);
    EXPECT_EQ(colours(g_object, "ENDE"), "answer 0");
    event = 4001;
    key(g_object, event);
    EXPECT_EQ(colours(g_object, "ENDE"), "5555");

    // The preview shows the texts inside the quotes of quoted lines (the
    // editor steps through the lines without their text first); Enter ends
    // it.
    file("VORSCHAU.DLY", g_preview_lines);
    std::string field = "VORSCHAU.DLY";
    field.resize(80, '\0');
    int16_t store = 0, status = 0;
    int32_t count = 0;
    CDDLES(int16_t{3}, store, field.data(), static_cast<int32_t>(field.size()), count, status);
    ASSERT_EQ(status, 0);
    int16_t words[3] = {7000, store, 0};
    send(603, g_object, words);
    g_previewed.clear();
    layout::set_preview_runner([] {
        EXPECT_EQ(send(635, g_object), 2);
        for (size_t n = 0; n < g_preview_lines.size(); ++n) {
            LineRec step{static_cast<int32_t>(n + 1), 0, 100, 0, 0};
            if (send(633, g_object, &step) & 4) continue;
            const std::string& line = g_preview_lines[n];
            char text[100] = {};
            std::memcpy(text, line.data(), line.size());
            LineRec l{static_cast<int32_t>(n + 1), 0, 100, static_cast<int16_t>(line.size()), velk::to_addr(text)};
            DisplayRec d{l, l.length, 0, 0};
            if (send(630, g_object, &d) < 0) continue;
            g_previewed.emplace_back(text, static_cast<size_t>(d.line.length));
        }
        int16_t enter = 13;
        key(g_object, enter);
        EXPECT_EQ(enter, 0);  // swallowed
        EXPECT_EQ(send(636, g_object), 0);
    });
    event = 4003;
    key(g_object, event);
    EXPECT_EQ(g_previewed, (std::vector<std::string>{"Nr  | Wertx", ""}));
    EXPECT_EQ(send(635, g_object), 0);
    POZ_LOE(g_object);
    POZ_LOE(ext);
    CDDZU(int16_t{0}, store, status);
}

std::string le16(int16_t v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string sub_entry(const std::string& label, int16_t code) {
    std::string l = label;
    l.resize(52, ' ');
    return l + le16(4) + le16(0) + le16(0) + le16(0) + le16(code);
}
std::string bar_entry(const std::string& label, int16_t sub) {
    std::string l = label;
    l.resize(52, ' ');
    return l + std::string{2, '\0'} + le16(0) + le16(0) + le16(0) + le16(0) + le16(sub);
}

TEST_F(Layout, TheMenuEntriesComeBeforeEachKeyCycleAndGoAfterIt) {
    const TestTexts menus(0x444C594D, {{30401, sub_entry("Einf\x81gen vor &Spalte", 2208), "test"},
                                       {30402, sub_entry("&Zeilennummern", 2406), "test"},
                                       {30403, bar_entry("&Block", 30401) + bar_entry("&Anzeigen", 30402), "test"}});
    ASSERT_TRUE(menus.registered);
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, int16_t{0}), 0);
    const int16_t zero = 0;
    int16_t bar = PME_NEU(zero, int16_t{30403}, zero, zero, zero, int16_t{60}, zero, int16_t{30000});
    ASSERT_GT(bar, 0);
    ASSERT_EQ(PME_ZEIG(zero, bar), 0);
    const int16_t ext = layout::new_editor_extension();
    char name[80] = "M.DLY";
    const auto obj = static_cast<int16_t>(send(504, ext, name));
    int16_t words[3] = {7000, 0, bar};
    send(603, obj, words);
    // As the editor sends them: the bar with 610, in the second argument with 611.
    int16_t none = 0;
    send(610, obj, &bar, &none);
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4004}), 1);  // the separator
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{4002}), 1);  // automatic indenting
    send(611, obj, &none, &bar);
    for (int16_t code : {4001, 4003}) EXPECT_EQ(PME_DEL(zero, bar, code), 0) << code;
    for (int cycle = 0; cycle < 3; ++cycle) {
        send(610, obj, &bar, &none);
        send(611, obj, &none, &bar);
    }
    for (int16_t code : {4001, 4002, 4003, 4004}) EXPECT_EQ(PME_DEL(zero, bar, code), 0) << code;
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{2406}), 1);  // the editor's own entries stay
    EXPECT_EQ(PME_DEL(zero, bar, int16_t{2208}), 1);
    POZ_LOE(obj);
    POZ_LOE(ext);
}

// The editor's handshake (the file's name, then the interface version with
// the store and the menu bar) with the k-th allocation refused: the object
// answers for itself; its protocol lines are a trace.
TEST_F(Layout, RefusedMemoryInTheHandshakeIsAnsweredByTheObject) {
    const int16_t ext = layout::new_editor_extension();
    ASSERT_GT(ext, 0);
    const int64_t calls =
        plat_test::allocation_walk([] {},
                                   [&] {
                                       char name[80] = "C:\\PROJEKTE\\VORLAGEN\\EINE_LANGE_VORLAGE.DLY";
                                       const auto obj = static_cast<int16_t>(send(504, ext, name));
                                       if (obj > 0) {
                                           int16_t words[3] = {7000, 0, 0};
                                           send(603, obj, words);
                                           POZ_LOE(obj);
                                       }
                                       return int64_t{obj};
                                   },
                                   [](const plat_test::AllocStep& step, int64_t) {
                                       EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
                                   });
    EXPECT_GT(calls, 0);
    POZ_LOE(ext);
}

TEST_F(Layout, TheKeyRecorderKeepsAHundredKeysAndReplaysThemOneACycle) {
    const int16_t ext = layout::new_editor_extension();
    char name[80] = "A.DLY";
    const auto obj = static_cast<int16_t>(send(504, ext, name));
    ASSERT_GT(obj, 0);
    int16_t event = 278;
    key(obj, event);
    for (int16_t k = 1; k <= 105; ++k) {
        int16_t e = static_cast<int16_t>(1000 + k);
        key(obj, e);
        EXPECT_EQ(e, 1000 + k);  // recorded keys still reach the editor
    }
    event = 279;
    key(obj, event);
    std::vector<int16_t> replayed;
    for (int cycle = 0; cycle < 120; ++cycle) {
        int16_t e = 0;
        LineRec l{5, 1, 100, 0, 0};
        const int32_t r = send(620, obj, &l, &e);
        if ((r & 16) == 0) break;
        replayed.push_back(e);
    }
    ASSERT_EQ(replayed.size(), 100u);
    EXPECT_EQ(replayed.front(), 1001);
    EXPECT_EQ(replayed.back(), 1100);
    // Recording again restarts the list.
    event = 278;
    key(obj, event);
    event = 65;
    key(obj, event);
    event = 279;
    key(obj, event);
    int16_t e = 0;
    LineRec l{5, 1, 100, 0, 0};
    EXPECT_EQ(send(620, obj, &l, &e), 16);
    EXPECT_EQ(e, 65);
    EXPECT_EQ(send(620, obj, &l, &e), 0);
    POZ_LOE(obj);
    POZ_LOE(ext);
}

TEST_F(Layout, EnterIndentsTheNewLineLikeTheLineAboveWhenSwitchedOn) {
    file("EINR.DLY", {"FUNKTION A", "    DR_TEST \"x\"", ""});
    std::string field = "EINR.DLY";
    field.resize(80, '\0');
    int16_t store = 0, status = 0;
    int32_t count = 0;
    CDDLES(int16_t{3}, store, field.data(), static_cast<int32_t>(field.size()), count, status);
    ASSERT_EQ(status, 0);
    const int16_t ext = layout::new_editor_extension();
    char name[80] = "EINR.DLY";
    const auto obj = static_cast<int16_t>(send(504, ext, name));
    int16_t words[3] = {7000, store, 0};
    send(603, obj, words);
    g_inserted.clear();
    layout::set_indent_inserter([](const std::string& blanks) { g_inserted.push_back(blanks); });
    LineRec third{3, 1, 100, 0, 0};
    int16_t event = 13;
    key(obj, event);
    int16_t e = 0;
    send(620, obj, &third, &e);
    EXPECT_TRUE(g_inserted.empty());  // off at first
    event = 4002;
    key(obj, event);
    event = 13;
    key(obj, event);
    EXPECT_EQ(event, 13);
    send(620, obj, &third, &e);
    send(620, obj, &third, &e);  // once per Enter
    EXPECT_EQ(g_inserted, std::vector<std::string>{"    "});
    POZ_LOE(obj);
    POZ_LOE(ext);
    CDDZU(int16_t{0}, store, status);
}

TEST_F(Layout, LayoutFilesAreEditedInTheLayoutModeOfTheEditor) {
    recedit::editor_reset();
    file("ED.DLY", {"ABSCHNITT VORGANG L", "FUNKTION A", "DR_TEXT", "  \"Nr | Wert\"", "ENDE DR_TEXT", "ENDE FUNKTION",
                    "ENDE ABSCHNITT VORGANG"});
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, int16_t{0}), 0);
    const auto handshakes = [this] {
        rt::flush(rt::kProtocolUnit);
        const std::string proto = druck_test::DruckTest::file("protocol.txt");
        int n = 0;
        for (size_t at = proto.find("DLY_EDIT_F-Version 7000"); at != std::string::npos;
             at = proto.find("DLY_EDIT_F-Version 7000", at + 1))
            ++n;
        return n;
    };
    press(plat::Key::kNone, plat::kModAlt, 'X');  // leaves the editor
    DLY_ALGEDIT(int16_t{1}, "ED.DLY", 6);
    EXPECT_EQ(handshakes(), 1);  // the file's line object of the layout mode
    press(plat::Key::kNone, plat::kModAlt, 'X');
    DLY_ALGEDIT(int16_t{0}, "ED.DLY", 6);
    EXPECT_EQ(handshakes(), 1);  // as plain text
    // "Vorschau" in the view menu shows the texts that print.
    recedit::files::set_lister_hook([](const std::string& name) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        for (const auto& l : read_lines(path)) g_preview.push_back(l);
    });
    press(plat::Key::kNone, plat::kModAlt, 'A');
    press(plat::Key::kDown);  // past "Gehe zu ..." (the mark's entry is greyed)
    press(plat::Key::kEnter);
    press(plat::Key::kNone, plat::kModAlt, 'X');
    DLY_ALGEDIT(int16_t{1}, "ED.DLY", 6);
    EXPECT_EQ(g_preview, std::vector<std::string>{"Nr | Wert"});
    recedit::files::set_lister_hook(nullptr);
    recedit::editor_reset();
}

// In the editor's file menus the layout entry has a hot letter of its own:
// "D" in "Öffnen lokal" opens the overview of the layout files, while "L"
// still picks the editor's "Plotvereinbarung".
TEST_F(Layout, TheLayoutEntryOfTheFileMenusHasAHotLetterOfItsOwn) {
    recedit::editor_reset();
    file("ED.DLY", {"ABSCHNITT VORGANG L", "ENDE ABSCHNITT VORGANG"});
    file("ANDERE.DLY", {"ABSCHNITT VORGANG A", "ENDE ABSCHNITT VORGANG"});
    file("ANDERE.PLV", {"* Plot"});
    ASSERT_GT(SWIND(int16_t{0}, int16_t{0}, int16_t{25}, int16_t{80}, int16_t{1}, int16_t{0}), 0);
    for (const char letter : {'d', 'l'}) {
        SCOPED_TRACE(letter);
        std::string shown;
        druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
        press(plat::Key::kNone, plat::kModAlt, 'D');  // "Datei"
        press(plat::Key::kDown);                      // "Öffnen lokal"
        press(plat::Key::kEnter);
        press(plat::Key::kNone, 0, static_cast<uint8_t>(letter));
        press(plat::Key::kEscape);  // leaves the overview or its pattern
        press(plat::Key::kNone, plat::kModAlt, 'X');
        DLY_ALGEDIT(int16_t{1}, "ED.DLY", 6);
        druck_test::on_wait() = nullptr;
        EXPECT_TRUE(druck_test::scripted_keys().empty());
        // The layout overview lists the layout files; the plot agreements'
        // asks for its pattern first.
        const bool layouts = shown.find("ANDERE   DLY") != std::string::npos;
        const bool plots = shown.find("*.PLV") != std::string::npos;
        EXPECT_EQ(layouts, letter == 'd');
        EXPECT_EQ(plots, letter == 'l');
    }
    druck_test::scripted_keys().clear();
    recedit::editor_reset();
}

std::string g_dat_bez;

TEST_F(Layout, AStartAfterTheEndContinuesTheJobUntilClosed) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    std::vector<std::string> lines = kPointLayout;
    lines.insert(lines.end() - 1, {"FUNKTION BEZ", "!D = !DAT_BEZ(\"NIRGENDS.DAT\") + \"|\"", "ENDE FUNKTION"});
    lines[10] = "N = 0, !TITEL = \"Punktliste\", !D;";
    file("PUNKTE.DLY", lines);
    const int16_t h = open("PUNKTE", "LISTE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(phase(h, "INIT"), 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    value(h, "Y", 1);
    EXPECT_EQ(phase(h, "PUNKT"), 0);
    EXPECT_EQ(DLY_ENDE(int16_t{0}, h), 0);
    EXPECT_EQ(DLY_START(int16_t{0}, h), 0);
    value(h, "Y", 2);
    EXPECT_EQ(phase(h, "PUNKT"), 0);
    EXPECT_EQ(phase(h, "BEZ"), 0);
    char buf[40];
    int16_t len = 0;
    ASSERT_EQ(SYM75_TXTAUS("!D", 2, buf, sizeof buf, int16_t{40}, len), 0);
    g_dat_bez.assign(buf, static_cast<size_t>(len));
    EXPECT_EQ(DLY_ZU(h), 0);
    const auto out = read_lines("OUT.TXT");
    int points = 0;
    for (const auto& l : out)
        points += l.find("  1     1.00") != std::string::npos || l.find("  2     2.00") != std::string::npos;
    EXPECT_EQ(points, 2);  // both rounds in the one file
    // A file without a description gives one blank.
    EXPECT_EQ(g_dat_bez, " |");
    EXPECT_TRUE(g_reports.empty()) << (g_reports.empty() ? "" : g_reports[0]);
}

TEST_F(Layout, MutatedLayoutFilesNeverCrash) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    const std::string alphabet = "=:;(),!\"'|*+-/#. 0123456789ENDFUKTIOSABCHLGRPV_";
    std::mt19937 rng(4521);
    int opened = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<std::string> prog = kPointLayout;
        const int edits = 1 + static_cast<int>(rng() % 5);
        for (int e = 0; e < edits; ++e) {
            std::string& l = prog[rng() % prog.size()];
            const size_t at = l.empty() ? 0 : rng() % (l.size() + 1);
            switch (rng() % 5) {
                case 0: l.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                case 1:
                    if (!l.empty()) l.erase(std::min(at, l.size() - 1), 1 + rng() % 5);
                    break;
                case 2: std::swap(l, prog[rng() % prog.size()]); break;
                case 3: l.insert(at, std::string(rng() % 700, 'x')); break;
                default:
                    if (prog.size() > 1) prog.erase(prog.begin() + static_cast<long>(rng() % prog.size()));
                    break;
            }
        }
        file("PUNKTE.DLY", prog);
        const int16_t h = open("PUNKTE", "LISTE");
        if (h <= 0) continue;
        ++opened;
        phase(h, "INIT");
        DLY_START(int16_t{0}, h);
        DLY_VORSCHAU(int16_t{0}, h);
        for (const char* p : {"KOPF", "PUNKT", "PUNKT", "FUSS", "ENDE"}) {
            value(h, "Y", 1.5);
            phase(h, p);
        }
        DLY_ENDE(int16_t{0}, h);
        EXPECT_EQ(DLY_ZU(h), 0);
        EXPECT_EQ(ZCH_POS(int16_t{0}, int32_t{0}), -1) << "no line source left: " << round;
    }
    EXPECT_GT(opened, 100);
}

}  // namespace

namespace {

// The assignment of a group to its file, confirmed while each write,
// rename and close of the project's table fails in turn or is cut short:
// the table holds the old assignment or the new one, whole; an assignment
// not stored is told, never dropped silently.
TEST_F(Layout, AnAssignmentThatCannotBeStoredIsTold) {
    file("ALT.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    file("EIGEN.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    const std::vector<std::string> older = {"PUNKTE          ALT.DLY                 "};
    const std::vector<std::string> newer = {"PUNKTE          EIGEN.DLY               "};
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        plat_test::Walk walk;
        walk.setup = [&] {
            fs::remove("DLY_KONF.STB");
            konf({{"PUNKTE", "ALT.DLY"}});
            g_messages.clear();
            clear_field();
            type("EIGEN.DLY");
            confirm();
        };
        walk.run = [] {
            DLY_GRUMSK("PUNKTE", 6);
            return int64_t{0};
        };
        walk.check = [&](bool failed, int64_t) {
            const std::vector<std::string> rows = konf_rows();
            if (rows == newer) {
                // The table's close may report a failure of a call after
                // the new table was in place: told, though stored.
                EXPECT_LE(g_messages.size(), failed ? 1u : 0u);
                return;
            }
            EXPECT_TRUE(failed);
            EXPECT_EQ(rows, older);
            ASSERT_EQ(g_messages.size(), 1u);
            EXPECT_NE(g_messages[0].find("nicht gespeichert"), std::string::npos) << g_messages[0];
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*DLY_KONF*"), 0);
    }
}

// A project DLY_KONF.STB that is there but cannot be read (damaged, or its
// read failing): the assignment mask tells it and leaves the table byte for
// byte as it was, whether the user would cancel or confirm; and a layout of
// the group is not taken from the central table in its place.
TEST_F(Layout, AProjectTableThatCannotBeReadIsToldAndNeverReplaced) {
    fs::create_directory("VELK");
    fs::create_directory("PRJ");
    ASSERT_EQ(plat::set_current_dir(dir_ + "/VELK"), 0);
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    ASSERT_EQ(plat::set_current_dir(dir_ + "/PRJ"), 0);
    file("EIGEN.DLY", {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE"});
    const auto bytes = [] {
        std::ifstream in("DLY_KONF.STB", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const struct {
        const char* what;
        bool damaged;  // else a good table whose first read fails
        bool confirm;
    } cases[] = {
        {"damaged, cancelled", true, false},
        {"damaged, confirmed", true, true},
        {"read error, cancelled", false, false},
        {"read error, confirmed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("DLY_KONF.STB");
        if (c.damaged) {
            std::ofstream("DLY_KONF.STB", std::ios::binary) << "kaputt";
        } else {
            konf({{"PUNKTE", "EIGEN.DLY"}, {"FLAECHE", "F.DLY"}});
        }
        const std::string before = bytes();
        g_messages.clear();
        druck_test::scripted_keys().clear();
        if (c.confirm) {
            clear_field();
            type("EIGEN.DLY");
            confirm();
        }
        if (!c.damaged) plat::io_fail_arm(1, plat::IoFault::kRead, "*DLY_KONF.STB");
        DLY_GRUMSK("PUNKTE", 6);
        plat::io_fail_disarm();
        druck_test::scripted_keys().clear();
        EXPECT_TRUE(fs::exists("DLY_KONF.STB"));
        EXPECT_EQ(bytes(), before);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_NE(g_messages[0].find("DLY_KONF.STB konnte nicht gelesen werden"), std::string::npos) << g_messages[0];

        g_messages.clear();
        if (!c.damaged) plat::io_fail_arm(1, plat::IoFault::kRead, "*DLY_KONF.STB");
        const int16_t h = open("PUNKTE", "LISTE");
        plat::io_fail_disarm();
        EXPECT_EQ(h, -1);
        if (h > 0) DLY_ZU(h);
        EXPECT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(bytes(), before);
    }
    // A project without a table still takes the central one.
    fs::remove("DLY_KONF.STB");
    g_messages.clear();
    const int16_t h = open("PUNKTE", "LISTE");
    EXPECT_GT(h, 0);
    if (h > 0) DLY_ZU(h);
    EXPECT_TRUE(g_messages.empty());
}

// A layout opened, run through its phases into an ASCII file and closed,
// with each allocation refused in turn: no exception leaves a layout
// routine, a layout half opened is not left to the next open, and after the
// close no print job runs, no window and no preview file is left; a run
// that meets no refusal writes its lines.
TEST_F(Layout, ARunAnswersRefusedMemory) {
    konf({{"PUNKTE", "PUNKTE.DLY"}});
    file("PUNKTE.DLY", kPointLayout);
    const int16_t windows = screen::window_count();
    plat_test::allocation_walk(
        [&] {
            symcalc::reset();
            layout::reset();
            druck::test::reset();
            g_preview.clear();
            g_messages.clear();
            g_reports.clear();
            fs::remove("OUT.TXT");
        },
        [&] {
            const int16_t h = open("PUNKTE", "LISTE");
            if (h <= 0) return int64_t{-1};
            int64_t sum = phase(h, "INIT");
            sum += DLY_START(int16_t{0}, h);
            sum += phase(h, "KOPF");
            double y = 1.25;
            sum += DLY_SYMBOL(int16_t{1}, h, "Y", 2, "R*8", 4, int16_t{0}, int16_t{0}, velk::to_addr(&y));
            sum += phase(h, "PUNKT");
            sum += phase(h, "FUSS");
            sum += phase(h, "ENDE");
            sum += DLY_ENDE(int16_t{0}, h);
            sum += DLY_ZU(h);
            return sum;
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) {
                EXPECT_NE(std::string(velk::guard_last_routine()).rfind("DLY_", 0), 0u) << velk::guard_last_routine();
            }
            if (!step.refused) {
                EXPECT_EQ(result, 0);
                EXPECT_FALSE(read_lines("OUT.TXT").empty());
            }
            EXPECT_EQ(DRU_JOBRUNNING(), 0);
            // A box or window that MLD_ALLG or SWIND leaves when its own
            // memory is refused (their guard answers) is the dialog and
            // screen libraries'.
            if (step.guarded == 0) {
                EXPECT_EQ(screen::window_count(), windows);
            }
            while (screen::window_count() > windows) RWIND();
            for (const auto& e : fs::directory_iterator(".")) {
                EXPECT_NE(e.path().filename().string().rfind("VORS", 0), 0u) << e.path();
            }
        });
}

}  // namespace
