// The tables menu and the menu of one code table on the CAD screen: the
// items by the project's flags and the table's state, the status line, and
// generating the codes of the project's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "sitelib/codes.h"
#include "sitelib/codetables.h"
#include "sitelib/plotrep.h"
#include "sitelib/repdialogs.h"
#include "sitelib/representation.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/settings.h"
#include "sitelib/tablemenus.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "menu_click.h"
#include "moved_texts.h"
#include "spinner_probe.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {
namespace fs = std::filesystem;

// Runs the code-table, line-style and representation menus on real table files in two temporary
// folders, PROJ for the project and VELK for the central one. A test makes its tables, opens the
// object behind a menu, queues steps and calls the menu. Each step brings a key or window events,
// and its check runs while the menu waits, so it stores what the screen shows in locals that are
// compared after the menu has returned. An empty queue afterwards shows that each expected dialog
// came up. Text base, working folder and open objects outlive a call, so tests put them back.
class TableMenus : public cad_test::MenuTest {
  protected:
    // The old folder is noted before the first change so that TearDown can return to it. The
    // resets come before _BLKINI, which then starts on empty stores, and the project flags are
    // zeroed because a test may leave them set.
    void SetUp() override {
        MenuTest::SetUp();
        old_ = fs::current_path();
        fs::create_directory(tmp_.path() + "/PROJ");
        fs::create_directory(tmp_.path() + "/VELK");
        fs::current_path(tmp_.path() + "/PROJ");
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        sitelib::codes_reset();
        velk::runinfo::project().flags = 0;
    }
    // Representation and code tables are closed while the block store and the project folder still
    // exist. The working folder is changed back here because tmp_, a member, is destroyed after
    // TearDown and should not be the current folder then.
    void TearDown() override {
        int16_t handle = 0, status = 0;
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        KTB_ZU(int16_t{1}, int16_t{0});
        sitelib::codes_reset();
        velk::runinfo::project().flags = 0;
        block::mdb_reset();
        block::blocks_reset();
        fs::current_path(old_);
        MenuTest::TearDown();
    }
    std::string central(const std::string& name) const { return tmp_.path() + "/VELK/" + name; }

    // Builds a table without a file: 42-byte records of blanks with the code in the first two
    // bytes, which are the key. The caller owns the handle and closes it. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    static int16_t code_table(const std::vector<int16_t>& codes) {
        const int16_t h = STB_NEU(int16_t{0}, "", 0, int16_t{42}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        for (const int16_t code : codes) {
            uint8_t r[42];
            std::memset(r, ' ', sizeof r);
            velk::put_le16(r, static_cast<uint16_t>(code));
            EXPECT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        return h;
    }
    // Writes the same records as code_table into a file and closes it, so that the menu under test
    // reads it from disk. A failed ASSERT ends just this helper; the test itself goes on.
    static void code_file(const std::string& path, const std::vector<int16_t>& codes) {
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{42}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (const int16_t code : codes) {
            uint8_t r[42];
            std::memset(r, ' ', sizeof r);
            velk::put_le16(r, static_cast<uint16_t>(code));
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    // The menu item of the code (negative while it is disabled), 0 when
    // the menu has none; its label.
    static int16_t item(int16_t code, std::string* label = nullptr) {
        // KENNSU is asked with the positive code and finds disabled items too; the sign comes from
        // menu_slot. The label is 14 characters without a terminator, and it stays as it was when
        // the menu has no such item.
        const int16_t slot = KENNSU(code);
        if (slot <= 0) return 0;
        char l[14];
        int16_t c = 0;
        cad::menu_slot(slot, l, c);
        if (label != nullptr) *label = std::string(l, 14);
        return c;
    }
    static std::string message_line(int16_t row) { return screen::window_row(BFENAKT(int16_t{0}, int16_t{0}), row); }
    // The rows of the topmost window, one after the other.
    static std::string top_window() {
        // The rows are joined without a separator, so a message broken over two rows has to be
        // searched for in pieces. The result is empty when there is no window.
        const WindowRecord* w = screen::window_at(screen::window_count());
        std::string all;
        for (int16_t r = 0; w != nullptr && r < w->bottom - w->top - 2; ++r) all += screen::window_row(w->number, r);
        return all;
    }

    plat_test::TempDir tmp_;
    fs::path old_;
};

TEST_F(TableMenus, CodeMenuItemsFollowTheTable) {
    struct Case {
        const char* name;
        bool central_project;
        int16_t records, flags;
        int16_t view, edit_line, generate, compare;  // item codes, negative: disabled
        const char* line;
    };
    const Case cases[] = {
        {"central table with records", false, 2, 0, 1, 3, -11, -12, "lokal anlegen "},
        {"switched to an empty local table", false, 0, 3, 1, 2, 11, 12, "bearbeiten    "},
        {"local table with records", false, 2, 1, 1, 2, 11, 12, "bearbeiten    "},
        {"no records", false, 0, 1, -1, 3, -11, -12, "lokal anlegen "},
        {"in the central project", true, 2, 1, 1, 2, 11, -12, "bearbeiten    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.central_project) fs::current_path(tmp_.path() + "/VELK");
        EXPECT_GT(CMENU(int16_t{3234}, int16_t{0}, int16_t{0}), 0);
        std::vector<int16_t> codes;
        for (int16_t k = 1; k <= c.records; ++k) codes.push_back(k);
        const int16_t table = code_table(codes);
        // Starts at 7 so that the 0 checked below must have been set by the call.
        int16_t object = 7;
        KTB_MEN_ZEILEN(int16_t{0}, table, c.flags, object);
        EXPECT_EQ(object, 0);
        std::string label;
        EXPECT_EQ(item(1), c.view);
        EXPECT_EQ(item(c.edit_line, &label), c.edit_line);
        EXPECT_EQ(label, c.line);
        // The menu text holds both lines, 2 and 3; the one that does not fit the table must be
        // gone and not just disabled.
        EXPECT_EQ(item(c.edit_line == 2 ? int16_t{3} : int16_t{2}), 0);
        EXPECT_EQ(item(11), c.generate);
        EXPECT_EQ(item(12), c.compare);
        STB_ZU(int16_t{2}, table);
        CMENUR();
        // The last case moved to the central folder. Going back in each pass keeps the cases
        // independent of their order.
        fs::current_path(tmp_.path() + "/PROJ");
    }
}

TEST_F(TableMenus, TablesMenuShowsContourLinesOnlyWithProjectFlag7) {
    for (const bool contours : {false, true}) {
        // The flag is bit 7, so the value is 128. No other bit is set, which ties the contour item
        // to this one.
        velk::runinfo::project().flags = contours ? int16_t{1 << 7} : int16_t{0};
        int16_t with_contours = -1, areas = -1;
        // The check reads the items while the menu is open, then Esc (27) leaves it. Starting at
        // -1 tells a step that did not run from an item that is missing, which gives 0.
        cad_test::steps().push_back({-1, -1, 27, [&] {
                                         with_contours = item(110);
                                         areas = item(115);
                                     }});
        EXPECT_EQ(LP_KTAB(int16_t{0}), 0);
        EXPECT_EQ(with_contours, contours ? 110 : 0);
        EXPECT_EQ(areas, 115);
        // With the flag set the item was there a moment ago, so a 0 now shows that the menu's
        // items went away with its level.
        EXPECT_EQ(item(110), 0);  // the menu level is left
    }
}

TEST_F(TableMenus, CodeMenuOfACentralTableAndItsStatusLine) {
    code_file(central("PUKODE.STB"), {1, 2});
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    int16_t make_local = 0, compare = 0, title = 0;
    std::string status, name;
    cad_test::steps().push_back({-1, -1, 27, [&] {
                                     make_local = item(3);
                                     compare = item(12);
                                     char l[14];
                                     int16_t c = -1;
                                     // Slot 2 is the heading with the data type's name. Its code
                                     // is 0, so it cannot be chosen like an item, and item() could
                                     // not find it; the slot is read directly instead.
                                     cad::menu_slot(2, l, c);
                                     name = std::string(l, 14);
                                     title = c;
                                     status = message_line(1);
                                 }});
    int16_t object = -1;
    EXPECT_EQ(KOD_KPKTMEN(int16_t{0}, object), 0);
    EXPECT_EQ(object, 0);
    EXPECT_EQ(make_local, 3);
    EXPECT_EQ(compare, -12);
    EXPECT_EQ(title, 0);
    EXPECT_EQ(name.substr(0, 6), "Punkte");
    EXPECT_NE(status.find("zentrale Kodetabelle Punkte"), std::string::npos) << status;

    EXPECT_EQ(KTB_MEN(int16_t{0}, int16_t{9}, object), -1);  // triangles have no code table
    EXPECT_EQ(KOD_KPKTMEN(int16_t{1}, object), -1);
    // Closing the object first is the point of the next check: the menu does not open a table by
    // itself and answers -1.
    KTB_ZU(int16_t{1}, int16_t{0});
    EXPECT_EQ(KTB_MEN(int16_t{0}, int16_t{1}, object), -1);  // no object
}

// "lokal anlegen" that cannot make the local table says so and opens no
// editor: the central table, which every project reads, stays as it was and
// stays the menu's table.
TEST_F(TableMenus, ALocalTableThatCannotBeMadeLeavesTheCentralOneAlone) {
    // Both menus go through the same steps, so a case holds just what differs: the file, how to
    // make and open it, how to run the menu and the text of its status line.
    struct Case {
        const char* file;
        std::function<void()> prepare;
        std::function<int16_t()> open;
        const char* status;
    };
    const Case cases[] = {
        {"PUKODE.STB",
         [this] {
             code_file(central("PUKODE.STB"), {1, 2});
             ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
         },
         [] {
             int16_t object = 0;
             const int16_t result = KTB_MEN(int16_t{0}, int16_t{0}, object);
             KTB_ZU(int16_t{1}, int16_t{0});
             return result;
         },
         "zentrale Kodetabelle Punkte"},
        {"LISTIL.STB",
         [this] {
             const std::string path = central("LISTIL.STB");
             // Line styles are keyed by a name of 8 characters, not by a 2-byte code, so code_file
             // cannot make this table.
             const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), int16_t{52},
                                       int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
             ASSERT_GT(h, 0);
             uint8_t r[52];
             std::memset(r, 0, sizeof r);
             std::memcpy(r, "ZAUN    ", 8);
             ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
             ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
             ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
         },
         [] {
             int16_t argument = 1, object = 0;
             const int16_t result = LIS_MEN(int16_t{0}, argument, object);
             LIS_OBJ_ZU(int16_t{0});
             return result;
         },
         "zentrale Linienstiltabelle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The central table is opened before the damaged file is put into the project. In the
        // other order the opening could meet the damaged file itself, and the test would not reach
        // "lokal anlegen" with the central table.
        c.prepare();
        // A damaged file where the project's table would be made.
        std::ofstream(tmp_.path() + "/PROJ/" + c.file, std::ios::binary) << "kaputt";
        const auto central_bytes = [&] {
            std::ifstream in(central(c.file), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        // Taken after prepare() has written the table and before the menu runs, so the comparison
        // at the end covers all the menu did.
        const std::string before = central_bytes();
        std::string question, told, status;
        int16_t edit = 0;
        cad_test::steps().push_back(present_test::click_menu_line(3));                         // "lokal anlegen"
        cad_test::steps().push_back({-1, -1, 'j', [&question] { question = top_window(); }});  // yes
        cad_test::steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
        // After the refusal the menu must still be waiting. This step looks at its lines and its
        // status, and 9999 then ends it.
        cad_test::steps().push_back({-1, -1, 9999, [&] {
                                         edit = item(2);
                                         status = message_line(1);
                                     }});
        EXPECT_EQ(c.open(), 0);
        EXPECT_TRUE(cad_test::steps().empty());
        // Steps left over by a failed case would otherwise be played into the next one.
        cad_test::steps().clear();
        EXPECT_NE(question.find("lokale"), std::string::npos) << question;
        EXPECT_NE(told.find(std::string("Die Datei ") + c.file + " kann nicht geschrieben werden!"), std::string::npos)
            << told;
        EXPECT_EQ(edit, 0);  // the line still reads "lokal anlegen"
        EXPECT_NE(status.find(c.status), std::string::npos) << status;
        EXPECT_EQ(central_bytes(), before);
    }
}

// Menus that insert or remove lines after opening show what they hold:
// the tables menu with "Flächenberech.", the code-table menu with the
// data type's name and "abgleichen", the representation menu of points
// without "Linienstil"; every one down to "zurück", no block mark.
TEST_F(TableMenus, MenusShowTheLinesTheyInserted) {
    code_file(tmp_.path() + "/PROJ/PUKODE.STB", {1});
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    struct Case {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> shown, absent;
    };
    // The German letters are single bytes written as hex escapes. The strings are split behind
    // them because a following c would be read as another hex digit.
    const Case cases[] = {
        {"tables",
         [] { LP_KTAB(int16_t{0}); },
         {"Fl\x84"
          "chenberech.",
          "Gruppen",
          "zur\x81"
          "ck"},
         {}},
        {"code table",
         [] {
             int16_t object = 0;
             KTB_MEN(int16_t{0}, int16_t{0}, object);
         },
         {"Punkte", "abgleichen",
          "zur\x81"
          "ck"},
         {}},
        {"representation",
         [] {
             int16_t object = 0;
             DST_MEN(int16_t{0}, int16_t{0}, object);
         },
         {"Punkte", "aktive Darst.",
          "zur\x81"
          "ck"},
         {"Linienstil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string menu;
        cad_test::steps().push_back({-1, -1, 9999, [&menu] {
                                         // Rows are joined with a bar so that a label cannot be
                                         // found across the end of one row and the start of the
                                         // next. Forty rows are read so that the end of a menu
                                         // that grew is covered too.
                                         for (int16_t r = 0; r < 40; ++r) menu += row_text(menu_window(), r) + "|";
                                     }});
        c.open();
        EXPECT_TRUE(cad_test::steps().empty());
        for (const std::string& line : c.shown) EXPECT_NE(menu.find(line), std::string::npos) << line << ": " << menu;
        for (const std::string& line : c.absent) EXPECT_EQ(menu.find(line), std::string::npos) << line << ": " << menu;
        // In the menu texts a $ with a number marks a block, as in "$3"; one that shows on the
        // screen was not replaced when the lines were put in.
        EXPECT_EQ(menu.find('$'), std::string::npos) << menu;
    }
    KTB_ZU(int16_t{1}, int16_t{0});
}

// A host program that moved the code tables' texts (KOD_PTXNR) finds the
// data type's name in both messages of "abgleichen" too.
TEST_F(TableMenus, ComparingUnderAnotherTextBaseNamesTheDataType) {
    // The presentation's texts once more, 23000 numbers higher.
    constexpr int16_t kBase = 26000;
    constexpr uint32_t kMovedOwner = 4712;

    std::vector<uint8_t> table;
    // The helper fills the vector that stands behind the registered texts, so it is declared in
    // the test and the texts are taken out before it goes. With a base of 26000, text 3234 is
    // found as 26234.
    ASSERT_NO_FATAL_FAILURE(present_test::register_moved_texts(table, kBase, kMovedOwner));
    // Comparing needs both tables: the central one holds codes 1 and 2, the project's just 1. The
    // question names the project VELK as the source.
    code_file(central("PUKODE.STB"), {1, 2});
    code_file(tmp_.path() + "/PROJ/PUKODE.STB", {1});
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    KOD_PTXNR(kBase);
    std::vector<std::string> boxes;
    const auto box = [&boxes] { boxes.push_back(top_window()); };
    cad_test::steps().push_back(present_test::click_menu_line(12));
    cad_test::steps().push_back({-1, -1, 13, box});  // the question: yes
    cad_test::steps().push_back({-1, -1, 13, box});  // the closing message
    cad_test::steps().push_back(key(9999));
    int16_t object = 0;
    const int16_t result = KTB_MEN(int16_t{0}, int16_t{0}, object);
    // Base, object and registered texts are put back before the first comparison. The ASSERT on
    // the number of boxes can leave the test early, and later tests must not find the moved texts.
    KOD_PTXNR(int16_t{3000});
    KTB_ZU(int16_t{1}, int16_t{0});
    velk::texts::unregister_table(kMovedOwner);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    // Fatal, because the lines below index both boxes.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("Kodetabelle"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Punkte aus dem Projekt VELK"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("Kodetabelle Punkte wurde abgeglichen."), std::string::npos) << boxes[1];
}

// A host program that moved the texts (KOD_PTXNR) before the tables were
// opened: the code table's window takes the layout at the moved number and
// F1 in the menu opens the moved help page.
TEST_F(TableMenus, TheCodeTableWindowAndHelpFollowTheTextBase) {
    constexpr int16_t kBase = 26000;
    constexpr uint32_t kMovedOwner = 4714;
    // The moved layout heads its column in capitals, so that the two differ.
    std::vector<uint8_t> table;
    // Text 3220 is the one changed on the way: its column heading goes into capitals, so the
    // window shows which of the two layouts it was built from.
    ASSERT_NO_FATAL_FAILURE(
        present_test::register_moved_texts(table, kBase, kMovedOwner, 3220, "Langbezeichnung", "LANGBEZEICHNUNG"));
    code_file(tmp_.path() + "/PROJ/PUKODE.STB", {1, 2});
    // Set before KTB_AUF, unlike in the comparing test, because here the tables are opened under
    // the moved base.
    KOD_PTXNR(kBase);
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    std::string window;
    int16_t help = 0;
    cad_test::steps().push_back(present_test::click_menu_line(1));  // "ansehen"
    cad_test::steps().push_back({-1, -1, 27, [&window] { window = top_window(); }});
    // IHILFE hands back the current help number while it sets a new one. The check reads it by
    // setting 0 and puts it back with the second call, so the menu goes on with its own page.
    cad_test::steps().push_back({-1, -1, 9999, [&help] {
                                     help = IHILFE(int16_t{0});
                                     IHILFE(help);
                                 }});
    int16_t object = 0;
    const int16_t result = KTB_MEN(int16_t{0}, int16_t{0}, object);
    KOD_PTXNR(int16_t{3000});
    KTB_ZU(int16_t{1}, int16_t{0});
    velk::texts::unregister_table(kMovedOwner);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_NE(window.find("LANGBEZEICHNUNG"), std::string::npos) << window;
    // The page keeps its distance to the base: 26000 + 410 = 26410, where the usual base of 3000
    // gives 3410.
    EXPECT_EQ(help, kBase + 410);
}

// Codes of the symbols of two layers: each new one once, with a blank
// designation; a second run adds nothing. Embankments take the code of
// their definition record. Triangles cannot be generated.
TEST_F(TableMenus, GeneratingAddsEachUsedCodeOnce) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    sitelib::store_reset();
    LVERWI();
    for (int16_t layer = 1; layer <= 2; ++layer) {
        int16_t l = layer;
        const int16_t file = MDVERW(int16_t{1}, int16_t{6}, l, uint8_t{0});
        ASSERT_GT(file, 0);
        for (const int16_t code : {int16_t{4}, int16_t{7}}) {
            sitelib::SymbolRecord s{};
            SYMB_INI(s);
            // Adding the layer makes the codes differ: layer 1 gets 5 and 8, layer 2 gets 6 and 9.
            // Code 5 is already in the table, so generating has to add three.
            s.code = static_cast<int16_t>(code + layer);
            int16_t record = 0;
            ASSERT_GE(SYMB_SHR32(int16_t{0}, file, record, int16_t{3}, s), 0);
        }
    }
    const int16_t table = code_table({5});
    // The second round meets a table that already holds each code. It must ask and report as
    // before and still leave four records.
    for (int round = 0; round < 2; ++round) {
        // Agree, then close the report.
        cad_test::steps().push_back(key(13));
        cad_test::steps().push_back(key(13));
        int16_t status = -9;
        KTB_GENERIEREN(int16_t{0}, int16_t{6}, table, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(STB_INFO(table, int16_t{7}), 4);  // 5 (there), 6, 8, 9
    }
    // Embankments carry their code in the definition record.
    int16_t l = 1;
    const int16_t definitions = MDVERW(int16_t{1}, int16_t{11}, l, uint8_t{0});
    ASSERT_GT(definitions, 0);
    // The definition carries an empty list of 8 zero bytes; what counts here is the 21 handed to
    // BDEF_SHR, the code that generating has to pick up.
    uint8_t list[8] = {};
    const sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{8}, int16_t{8}};
    int16_t record = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, definitions, record, d, int16_t{21}), 0);
    const int16_t embankments = code_table({});
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(key(13));
    int16_t status = -9;
    KTB_GENERIEREN(int16_t{0}, int16_t{11}, embankments, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(embankments, int16_t{7}), 1);
    STB_ZU(int16_t{2}, embankments);

    // No step is queued, so this call must refuse the data type before it asks anything. The table
    // stays open until then because it is passed along.
    KTB_GENERIEREN(int16_t{0}, int16_t{9}, table, status);
    EXPECT_EQ(status, 999);
    STB_ZU(int16_t{2}, table);
    sitelib::store_reset();
    CNF_RESET();
}

// The spinner behind "Daten werden gelesen .." turns once per code read
// (three symbols, two codes); it ends with the closing message, before
// which message lines 0 and 1 are cleared.
TEST_F(TableMenus, GeneratingTurnsTheSpinnerPerCodeRead) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    sitelib::store_reset();
    LVERWI();
    int16_t l = 1;
    const int16_t file = MDVERW(int16_t{1}, int16_t{6}, l, uint8_t{0});
    ASSERT_GT(file, 0);
    // Code 4 comes twice on purpose: three records are read but two codes go into the table. A
    // spinner that turned per new code would stop one figure short.
    for (const int16_t code : {int16_t{4}, int16_t{4}, int16_t{7}}) {
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.code = code;
        int16_t record = 0;
        ASSERT_GE(SYMB_SHR32(int16_t{0}, file, record, int16_t{3}, s), 0);
    }
    const int16_t table = code_table({});
    present_test::SpinnerSeen closing;
    std::string line0 = "?", line1 = "?";
    cad_test::steps().push_back(key(13));
    // This is the step that closes the report. The spinner still exists while the box is up, and
    // the message lines are read from the window beneath it.
    cad_test::steps().push_back({-1, -1, 13, [&] {
                                     closing = present_test::spinner_seen();
                                     line0 = present_test::row_below_top(0);
                                     line1 = present_test::row_below_top(1);
                                 }});
    int16_t status = -9;
    KTB_GENERIEREN(int16_t{0}, int16_t{6}, table, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 2);
    ASSERT_TRUE(closing.exists);
    EXPECT_EQ(closing.line, 0);
    // The spinner stands right behind the text: "Daten werden gelesen .." has 23 characters, and
    // columns count from 0, so the expected column is 23.
    EXPECT_EQ(closing.column, static_cast<int16_t>(std::string("Daten werden gelesen ..").size()));
    // The figure starts at 1 and goes one further per turn: 1, 2, 3, 4 after three records.
    EXPECT_EQ(closing.phase, 4);  // three turns
    EXPECT_EQ(line0.find_first_not_of(' '), std::string::npos) << line0;
    EXPECT_EQ(line1.find_first_not_of(' '), std::string::npos) << line1;
    // After the call the record itself must be gone, not just its picture on the screen.
    EXPECT_FALSE(present_test::spinner_seen().exists);
    STB_ZU(int16_t{2}, table);
    sitelib::store_reset();
    CNF_RESET();
}

// "generieren" in the code-table menu with each allocation after the
// user's yes refused in turn (two new codes among the symbols): the box
// says "wurde generiert" only when the table file reads back with every
// code, and a code that could not go in is told as such.
TEST_F(TableMenus, GeneratingSaysGeneratedOnlyWhenEveryCodeWentIn) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    sitelib::store_reset();
    LVERWI();
    int16_t l = 1;
    const int16_t file = MDVERW(int16_t{1}, int16_t{6}, l, uint8_t{0});
    ASSERT_GT(file, 0);
    // The table file starts with code 5 alone, so 6 and 8 are the two inserts that a refused
    // allocation can hit.
    for (const int16_t code : {int16_t{5}, int16_t{6}, int16_t{8}}) {
        sitelib::SymbolRecord s{};
        SYMB_INI(s);
        s.code = code;
        int16_t record = 0;
        ASSERT_GE(SYMB_SHR32(int16_t{0}, file, record, int16_t{3}, s), 0);
    }
    const std::string path = tmp_.path() + "/PROJ/SYKODE.STB";
    // Opens the table file by its path and does not ask the menu's object, so it sees what reached
    // the file. A file that cannot be opened gives an empty list, which then fails the comparison
    // when the box claimed success.
    const auto stored = [&path] {
        std::vector<int16_t> codes;
        const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
        if (h <= 0) return codes;
        uint8_t r[42];
        for (int16_t n = 1; n <= STB_INFO(h, int16_t{7}); ++n)
            if (STB_LES(h, n, velk::to_addr(r)) > 0) codes.push_back(velk::get_i16(r));
        STB_ZU(int16_t{0}, h);
        return codes;
    };
    const std::vector<int16_t> all = {5, 6, 8};
    const std::string generated = "Kodetabelle Symbole wurde generiert.",
                      incomplete =
                          "Nicht alle Eintr\x84ge wurden in die Kodetabelle Symbole \x81"
                          "bernommen!";
    bool fired = true, told_once = false;
    int64_t refuse = 1;
    // Pass n refuses the nth allocation after the yes. Once n is larger than the number of
    // allocations the work makes, nothing fires and the loop ends with one undisturbed pass. The
    // limit of 5000 keeps it from running on if that does not happen.
    for (; fired && refuse < 5000; ++refuse) {
        SCOPED_TRACE("allocation " + std::to_string(refuse) + " after the yes refused");
        // The object of the last pass is closed before its file is written anew with code 5 alone,
        // so each pass starts from the same table.
        KTB_ZU(int16_t{0}, int16_t{6});
        code_file(path, {5});
        ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
        cad_test::steps().clear();
        cad_test::ran_out() = false;
        std::vector<std::string> boxes;
        const auto box = [&boxes] { boxes.push_back(top_window()); };
        cad_test::steps().push_back(present_test::click_menu_line(11));  // "generieren"
        // The refusal is armed inside the step that answers the question. Opening the menu and
        // building the question make allocations too, and they must not count.
        cad_test::steps().push_back({-1, -1, 13, [&] {                   // the question: yes
                                         box();
                                         plat::alloc_fail_arm(refuse, true);
                                     }});
        cad_test::steps().push_back({-1, -1, 13, box});  // the closing box
        // The leaving step records the top window as well, because a refused allocation may change
        // which window stands there at which step. The boxes are therefore searched by text and
        // not by position.
        cad_test::steps().push_back({-1, -1, 9999, box});
        int16_t object = 0;
        KTB_MEN(int16_t{0}, int16_t{6}, object);
        // Read before disarming, since the loop condition and the checks of the last pass depend
        // on it.
        fired = plat::alloc_fail_fired();
        plat::alloc_fail_disarm();
        // A refusal can make a box fail to appear, which leaves steps unused. That is no error in
        // this test, so the queue is emptied and not checked.
        cad_test::steps().clear();
        bool said = false, told = false;
        for (const std::string& b : boxes) {
            said = said || b.find(generated) != std::string::npos;
            told = told || b.find(incomplete) != std::string::npos;
        }
        told_once = told_once || told;
        const std::vector<int16_t> codes = stored();
        // The rule goes one way: success claimed means each code is in the file. A pass that says
        // nothing, or something else, may leave the table incomplete.
        if (said) {
            EXPECT_EQ(codes, all) << "said generated, but the table lacks codes";
        }
        if (told) {
            EXPECT_FALSE(said);
        }
        // The undisturbed pass must succeed in full. Without this check a menu that did not report
        // success at all would pass.
        if (!fired) {
            EXPECT_TRUE(said);
            EXPECT_EQ(codes, all);
        }
    }
    KTB_ZU(int16_t{0}, int16_t{6});
    EXPECT_FALSE(fired) << "still refused after " << refuse << " allocations";
    // Shows that at least one refusal hit an insert; otherwise the "Nicht alle" message would be
    // untested without anyone noticing.
    EXPECT_TRUE(told_once) << "no refusal met an insert";
    sitelib::store_reset();
    CNF_RESET();
}

// ---- representation menus ----

void empty_table(const std::string& path, int16_t length) {
    // A table file without records, keyed by its first two bytes. The tests use a record length of
    // 12 for points tables and 14 for lines tables.
    const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
}

// DGR_NAM with 1 as its first argument sets the active table, with 0 it reads it. The name goes
// into a field of 30 filled with zeros and is copied without a check, so it must not be longer. A
// handle above 0 means the table was taken.
int16_t make_active(int16_t data_type, const std::string& name) {
    char field[30];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, name.data(), name.size());
    int16_t handle = 0;
    DGR_NAM(int16_t{1}, data_type, handle, field, 30);
    return handle;
}

TEST_F(TableMenus, RepresentationMenuHasLineStylesOnlyForLines) {
    // Type 0 is points and 1 is lines. The folders hold no representation tables, so showing and
    // deleting are there but disabled, while the line-style item depends on the type alone.
    for (const int16_t type : {int16_t{0}, int16_t{1}}) {
        int16_t styles = -1, show = 0, remove = 0;
        cad_test::steps().push_back({-1, -1, 27, [&] {
                                         styles = item(2000);
                                         show = item(3);
                                         remove = item(5);
                                     }});
        int16_t object = -1;
        EXPECT_EQ(DST_MEN(int16_t{0}, type, object), 0);
        EXPECT_EQ(object, 0);
        EXPECT_EQ(styles, type == 1 ? 2000 : 0);
        EXPECT_EQ(show, -3);    // no active table
        EXPECT_EQ(remove, -5);  // no table files
    }
}

TEST_F(TableMenus, CentralTableIsEditedOnlyInTheCentralProject) {
    empty_table(central("Z.PUT"), 12);
    ASSERT_GT(make_active(0, "<VELK>Z.PUT"), 0);
    // The same central table is active in both passes; what changes is the working folder. Showing
    // is allowed from both, editing needs the central folder. The menu is opened directly and
    // DST_MEN_ZEILEN adjusts its items, so no steps are needed.
    for (const bool in_central : {false, true}) {
        if (in_central) fs::current_path(tmp_.path() + "/VELK");
        EXPECT_GT(CMENU(int16_t{3236}, int16_t{0}, int16_t{0}), 0);
        int16_t none = 0;
        DST_MEN_ZEILEN(int16_t{0}, int16_t{0}, none);
        EXPECT_EQ(item(3), 3);
        EXPECT_EQ(item(4), in_central ? 4 : -4);
        CMENUR();
    }
    fs::current_path(tmp_.path() + "/PROJ");
}

TEST_F(TableMenus, ActiveRepresentationItems) {
    empty_table(tmp_.path() + "/PROJ/A.PUT", 12);
    EXPECT_GT(CMENU(int16_t{3238}, int16_t{0}, int16_t{0}), 0);
    int16_t none = 0;
    // The marks are worked out when this is called. The test calls it again after each change,
    // before it looks at the labels.
    DST_AKT_MARK(int16_t{0}, int16_t{0}, none);
    std::string label;
    EXPECT_EQ(item(1000), -1000);  // no group tables anywhere
    EXPECT_EQ(item(101), -101);    // no line tables
    EXPECT_EQ(item(100, &label), 100);
    EXPECT_EQ(label[0], ' ');

    // With A.PUT active the first character of item 100 turns from a blank to a star. Choosing the
    // marked item below switches the table off, so the handle read back is 0.
    ASSERT_GT(make_active(0, "A.PUT"), 0);
    DST_AKT_MARK(int16_t{0}, int16_t{0}, none);
    EXPECT_EQ(item(100, &label), 100);
    EXPECT_EQ(label[0], '*');

    // The marked item switches its table off.
    DST_AKT_WAHL(int16_t{0}, int16_t{100});
    char name[30];
    int16_t handle = -1;
    DGR_NAM(int16_t{0}, int16_t{0}, handle, name, 30);
    EXPECT_EQ(handle, 0);
    DST_AKT_MARK(int16_t{0}, int16_t{0}, none);
    EXPECT_EQ(item(100, &label), 100);
    EXPECT_EQ(label[0], ' ');
    CMENUR();
}

// The active points table named in lower case is the file the overview
// offers in upper case: "löschen" of it, chosen as the user does, leaves
// no active table, and a second "löschen" left with Esc does not make the
// deleted table active again.
TEST_F(TableMenus, ADeletedActiveTableNamedInLowerCaseStaysInactive) {
    empty_table(tmp_.path() + "/PROJ/A.PUT", 12);
    empty_table(tmp_.path() + "/PROJ/B.PUT", 12);
    // The file is A.PUT and the active name a.put. Comparing the two letter by letter would take
    // them for different files and leave the deleted table active.
    ASSERT_GT(make_active(0, "a.put"), 0);
    cad_test::steps().push_back(present_test::click_menu_line(5));  // "löschen"
    cad_test::steps().push_back(key(13));                           // A.PUT, the first file
    cad_test::steps().push_back(key('J'));                          // "gelöscht werden?"
    // The second round is left with Esc. Leaving the overview puts back what was active before,
    // and by then that must be no table.
    cad_test::steps().push_back(present_test::click_menu_line(5));
    cad_test::steps().push_back(key(27));  // the overview left
    cad_test::steps().push_back(key(9999));
    int16_t object = 0;
    EXPECT_EQ(DST_MEN(int16_t{0}, int16_t{0}, object), 0);
    EXPECT_TRUE(cad_test::steps().empty());
    // The first pick must have deleted A.PUT, and the Esc in the second overview must have spared
    // B.PUT.
    EXPECT_FALSE(fs::exists(tmp_.path() + "/PROJ/A.PUT"));
    EXPECT_TRUE(fs::exists(tmp_.path() + "/PROJ/B.PUT"));
    char name[30];
    int16_t handle = -1;
    DGR_NAM(int16_t{0}, int16_t{0}, handle, name, 30);
    EXPECT_EQ(handle, 0);
    // An empty name may come back as zeros or as blanks; both count as no active table.
    EXPECT_TRUE(name[0] == '\0' || name[0] == ' ') << std::string(name, 30);
}

// The lines table a group record names, "<VELK>" form and all.
std::string lines_table_of(const uint8_t* record) {
    // A group record holds its name in bytes 0 to 7, the designation from 8, a 2-byte place at 48
    // and table names of 30 characters from 50. Data type 1, lines, therefore starts at 50 + 30 =
    // 80. A field without a zero byte is kept whole, and one of blanks alone becomes empty because
    // npos + 1 is 0.
    std::string s(reinterpret_cast<const char*>(record + 80), 30);
    s.resize(std::min(s.find('\0'), s.size()));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// In the central project, "lokal" chooses one of the central groups: a new
// lines table entered into it is stored in "<VELK>" form, and another project
// that makes the group active keeps it.
TEST_F(TableMenus, AGroupChosenLocallyInTheCentralProjectIsCentral) {
    fs::current_path(tmp_.path() + "/VELK");
    {
        const std::string groups = central("DSTGRP.STB");
        const int16_t h = STB_NEU(int16_t{1}, groups.c_str(), static_cast<int32_t>(groups.size()), int16_t{290},
                                  int16_t{2}, int16_t{8}, int16_t{0}, int16_t{2});
        ASSERT_GT(h, 0);
        uint8_t v[2];
        velk::put_le16(v, 7500);
        ASSERT_EQ(STB_AHSHR(h, velk::to_addr(v)), 2);
        std::vector<uint8_t> g(290, ' ');
        // The group starts with blank table names. The lines table found in it later can therefore
        // come just from the entry the test makes.
        velk::set_field(reinterpret_cast<char*>(g.data()), 8, "G1");
        velk::put_le16(g.data() + 48, 1);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(g.data())), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    empty_table(central("N.LIT"), 14);
    std::vector<uint8_t> none(290, ' ');
    // A place of -1 means that no group is active, 0 a local one and 1 a central one. Opening with
    // this record lets the menu start without a group.
    velk::put_le16(none.data() + 48, static_cast<uint16_t>(-1));
    // Item 1 takes the groups of the current folder, item 2 those of the central project. The
    // table holds one group, so Enter picks G1 in both cases. The last step ends the menu.
    const auto choose_group = [](int16_t item) {
        cad_test::steps().push_back(present_test::click_menu_line(1000));  // " Darst. Gruppe"
        cad_test::steps().push_back(present_test::click_menu_line(item));  // "lokal" or "Projekt VELK"
        cad_test::steps().push_back(key(13));                              // the first group of the table
        cad_test::steps().push_back(key(9999));
        int16_t object = 0;
        EXPECT_EQ(DST_AKT_MEN(int16_t{0}, object), 0);
        EXPECT_TRUE(cad_test::steps().empty());
    };
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, none.data()), 0);
    choose_group(1);
    uint8_t active[290];
    DGR_AKT(int16_t{0}, active);
    // The choice was "lokal", but the current folder is the central one, so the group must be
    // marked as central (1) and not as local (0).
    EXPECT_EQ(velk::get_i16(active + 48), 1);
    // "neu anlegen" made N.LIT the active lines table; the user enters it into the group.
    ASSERT_GT(make_active(1, "N.LIT"), 0);
    char name[30];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "N.LIT", 5);
    int16_t status = 9;
    std::string question;
    cad_test::steps().push_back({-1, -1, 'j', [&question] { question = top_window(); }});  // yes
    // The name is given plainly as N.LIT. The "<VELK>" form expected in the file has to be added
    // on the way, because the group can be used from other projects, where the plain name would
    // mean a local file.
    DST_NEUF(int16_t{0}, int16_t{1}, "", 0, name, 30, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_NE(question.find("Darstellungsgruppe eingetragen werden?"), std::string::npos) << question;
    // The group object is closed before the file is read back by path in stored().
    EXPECT_EQ(DGR_OBJ_ZU(int16_t{0}), 0);
    const auto stored = [this] {
        const std::string groups = central("DSTGRP.STB");
        const int16_t h = STB_AUF(int16_t{0}, groups.c_str(), static_cast<int32_t>(groups.size()));
        EXPECT_GT(h, 0);
        uint8_t r[290] = {};
        if (h > 0) {
            EXPECT_GT(STB_LES(h, int16_t{1}, velk::to_addr(r)), 0);
            STB_ZU(int16_t{0}, h);
        }
        return lines_table_of(r);
    };
    EXPECT_EQ(stored(), "<VELK>N.LIT");

    // Another project makes the group active: the table stays in it.
    fs::current_path(tmp_.path() + "/PROJ");
    // The state of the central project is dropped after changing the folder, so the group is
    // really looked up again from PROJ and not taken over from before.
    DGR_RESET(int16_t{0}, status);
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, none.data()), 0);
    choose_group(2);
    DGR_AKT(int16_t{0}, active);
    EXPECT_EQ(velk::get_i16(active + 48), 1);
    EXPECT_EQ(lines_table_of(active), "<VELK>N.LIT");
    EXPECT_EQ(DGR_OBJ_ZU(int16_t{0}), 0);
    // Read a second time to show that making the group active from another project did not rewrite
    // its lines table in the central file.
    EXPECT_EQ(stored(), "<VELK>N.LIT");
}

// Fills up with blanks to n characters; a longer string would be cut.
std::string padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// A central table is described in the central project's file index; a
// central group is named by its path in the system folder in project
// notation.
TEST_F(TableMenus, CentralTablesAndGroupsInTheStatusLines) {
    empty_table(central("Z.PUT"), 12);
    // INFOAUF works on the index of the current folder, so the description is written from within
    // VELK. The index is closed again before going back to PROJ.
    fs::current_path(tmp_.path() + "/VELK");
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    char text[40];
    velk::set_field(text, 40, "Zentrale Punkte");
    ASSERT_EQ(INFOTWR(int16_t{0}, "Z.PUT", 5, text, 40), 0);
    INFOZU(int16_t{0});
    fs::current_path(tmp_.path() + "/PROJ");

    // Runs once without and once with the project's own index open. The designation must come from
    // the central index in both cases, and the project's index must still be usable afterwards.
    for (const bool project_index : {false, true}) {
        SCOPED_TRACE(project_index);
        if (project_index) {
            ASSERT_GE(INFOAUF(int16_t{0}), 0);
        }
        char designation[40];
        std::memset(designation, 'x', sizeof designation);
        DST_BEZ(int16_t{0}, "<VELK>Z.PUT", 11, designation, 40);
        EXPECT_EQ(std::string(designation, 40), padded("Zentrale Punkte", 40));
        std::memset(designation, 'x', sizeof designation);
        // A table without a description must give 40 blanks. The buffer is filled with x first, so
        // a call that left it alone would show.
        DST_BEZ(int16_t{0}, "<VELK>Y.PUT", 11, designation, 40);  // not described
        EXPECT_EQ(std::string(designation, 40), std::string(40, ' '));
        if (project_index) INFOZU(int16_t{0});
    }

    const int16_t handle = make_active(0, "<VELK>Z.PUT");
    ASSERT_GT(handle, 0);
    int16_t none = 0;
    DST_STATUS(int16_t{2}, int16_t{0}, handle, none);
    // The name takes 33 characters with its blanks and the designation follows: 33 + 15 = 48, the
    // length compared.
    EXPECT_EQ(message_line(1).substr(0, 48), padded("<VELK>Z.PUT", 33) + "Zentrale Punkte") << message_line(1);

    // A central group "zg" made active.
    std::vector<uint8_t> g(290, ' ');
    velk::set_field(reinterpret_cast<char*>(g.data()), 8, "zg");
    velk::set_field(reinterpret_cast<char*>(g.data() + 8), 40, "Zentrale Gruppe");
    velk::put_le16(g.data() + 48, 1);
    const std::string groups = central("DSTGRP.STB");
    const int16_t h = STB_NEU(int16_t{1}, groups.c_str(), static_cast<int32_t>(groups.size()), int16_t{290}, int16_t{2},
                              int16_t{8}, int16_t{0}, int16_t{2});
    ASSERT_GT(h, 0);
    uint8_t v[2];
    velk::put_le16(v, 7500);
    ASSERT_EQ(STB_AHSHR(h, velk::to_addr(v)), 2);
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(g.data())), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    std::vector<uint8_t> no_group(290, ' ');
    velk::put_le16(no_group.data() + 48, static_cast<uint16_t>(-1));
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, no_group.data()), 0);
    // Called with 1 it makes the given group active, with 0 it copies the active one out. The read
    // that follows confirms the group was taken before its status line is judged.
    DGR_AKT(int16_t{1}, g.data());
    uint8_t active[290];
    DGR_AKT(int16_t{0}, active);
    ASSERT_EQ(velk::get_i16(active + 48), 1);
    DST_STATUS(int16_t{1}, int16_t{0}, int16_t{0}, none);
    // The group was given as "zg" and is shown in capitals. The 26 characters are 6 for "<VELK>",
    // 2 for the name, 3 blanks and 15 for the designation.
    EXPECT_EQ(message_line(0).substr(0, 26), "<VELK>ZG   Zentrale Gruppe") << message_line(0);
    DGR_OBJ_ZU(int16_t{0});
}

// In the active representation menu, a local group's designation stands
// behind its name of 8 characters, whatever the name's length.
TEST_F(TableMenus, LocalGroupNameTakesItsEightCharactersInTheStatusLine) {
    const std::string groups = tmp_.path() + "/PROJ/DSTGRP.STB";
    const int16_t h = STB_NEU(int16_t{1}, groups.c_str(), static_cast<int32_t>(groups.size()), int16_t{290}, int16_t{2},
                              int16_t{8}, int16_t{0}, int16_t{2});
    ASSERT_GT(h, 0);
    uint8_t v[2];
    velk::put_le16(v, 7500);
    ASSERT_EQ(STB_AHSHR(h, velk::to_addr(v)), 2);
    std::vector<std::vector<uint8_t>> records;
    // One name is shorter than its field and one fills it, so a line built from the bare name
    // would put the two designations in different columns.
    for (const auto& [name, designation] : {std::pair<const char*, const char*>{"G1",
                                                                                "Stra\xe1"
                                                                                "en"},
                                            std::pair<const char*, const char*>{"GRUPPE22", "Kanal"}}) {
        std::vector<uint8_t> g(290, ' ');
        velk::set_field(reinterpret_cast<char*>(g.data()), 8, name);
        velk::set_field(reinterpret_cast<char*>(g.data() + 8), 40, designation);
        velk::put_le16(g.data() + 48, 0);
        std::memset(g.data() + 50, 0, 240);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(g.data())), 0);
        records.push_back(g);
    }
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    std::vector<uint8_t> no_group(290, ' ');
    velk::put_le16(no_group.data() + 48, static_cast<uint16_t>(-1));
    ASSERT_EQ(DGR_OBJ_AUF(int16_t{0}, no_group.data()), 0);
    // Both designations start at column 11: 8 characters of name and 3 blanks. "G1" is followed by
    // 9 blanks, "GRUPPE22" by 3. The first string is split because the e after the hex escape
    // would be read as part of it.
    const std::string expected[] = {
        "G1         Stra\xe1"
        "en",
        "GRUPPE22   Kanal"};
    for (size_t k = 0; k < records.size(); ++k) {
        // The menu left the group table open: the next group is found in it.
        DGR_AKT(int16_t{1}, records[k].data());
        uint8_t active[290];
        DGR_AKT(int16_t{0}, active);
        EXPECT_EQ(std::memcmp(active, records[k].data(), 8), 0);
        std::string line;
        cad_test::steps().push_back({-1, -1, 9999, [&line] { line = message_line(0); }});
        int16_t object = -1;
        EXPECT_EQ(DST_AKT_MEN(int16_t{0}, object), 0);
        // One character more than the expected text is compared, and it must be a blank, so the
        // designation is known to end there.
        EXPECT_EQ(line.substr(0, expected[k].size() + 1), expected[k] + " ") << line;
    }
    DGR_OBJ_ZU(int16_t{0});
}

// The import of the line-style menu offers the old line-parameter tables
// (LPK101*.STB) and takes the styles of the one chosen.
TEST_F(TableMenus, LineStyleImportTakesAnOldLineParameterTable) {
    // Two old tables lie in the folder, but just the LPK101 one may be offered. If LPK001A were
    // listed too, it would come first and Enter would bring in LIN001.
    for (const auto& [file, style] : {std::pair<const char*, const char*>{"LPK001A.STB", "LIN001"},
                                      std::pair<const char*, const char*>{"LPK101A.STB", "LIN101"}}) {
        const int16_t h = STB_NEU(int16_t{1}, file, static_cast<int32_t>(std::strlen(file)), int16_t{56}, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        uint8_t r[56] = {};
        velk::put_le16(r, 1);
        std::memset(r + 6, ' ', 16);
        std::memcpy(r + 6, style, 6);
        ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
    // A negative key hands the menu the item's code directly. The delivered menu text has no line
    // for code 20, so there is nothing to click.
    cad_test::steps().push_back(key(-20));
    cad_test::steps().push_back(key(13));  // the first table of the overview
    cad_test::steps().push_back(key(13));  // "Funktion ausgeführt!"
    cad_test::steps().push_back(key(-9999));
    int16_t argument = 1, object = 0;
    EXPECT_EQ(LIS_MEN(int16_t{0}, argument, object), 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    LIS_OBJ_ZU(int16_t{0});
    // Opened by path after LIS_OBJ_ZU, so the names come from the file the import left and not
    // from the menu's object.
    const int16_t styles = STB_AUF(int16_t{0}, "LISTIL.STB", 10);
    ASSERT_GT(styles, 0);
    std::vector<std::string> names;
    uint8_t r[64] = {};
    for (int16_t n = 1; n <= STB_INFO(styles, int16_t{7}); ++n)
        if (STB_LES(styles, n, velk::to_addr(r)) >= 0) names.emplace_back(reinterpret_cast<char*>(r), 6);
    STB_ZU(int16_t{0}, styles);
    EXPECT_EQ(names, std::vector<std::string>{"LIN101"});
}

// Answers message 5 with 12 and other messages with 0. The tests use it just to occupy a handle
// that can be set free at a chosen moment.
int32_t spare_object(const int16_t& message, void*, void*, void*) { return message == 5 ? 12 : 0; }

// The imports of the code-table and line-style menus close their table
// object and make it anew; the menu goes on with the new object, also when
// it got another handle, and shows the imported table.
TEST_F(TableMenus, MenusFollowTheirObjectAfterAnImport) {
    struct Case {
        const char* name;
        std::function<void()> prepare, open;
    };
    const Case cases[] = {
        {"code table",
         [this] {
             code_file(tmp_.path() + "/PROJ/LPK000A.STB", {1, 2});
             ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);  // an empty local table
         },
         [] {
             int16_t object = 0;
             EXPECT_EQ(KTB_MEN(int16_t{0}, int16_t{0}, object), 0);
             KTB_ZU(int16_t{1}, int16_t{0});
         }},
        {"line styles",
         [] {
             const int16_t h =
                 STB_NEU(int16_t{1}, "LPK101A.STB", 11, int16_t{56}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
             ASSERT_GT(h, 0);
             uint8_t r[56] = {};
             velk::put_le16(r, 1);
             std::memset(r + 6, ' ', 16);
             std::memcpy(r + 6, "LIN101", 6);
             ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
             ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
             ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
         },
         [] {
             int16_t argument = 1, object = 0;
             EXPECT_EQ(LIS_MEN(int16_t{0}, argument, object), 0);
             LIS_OBJ_ZU(int16_t{0});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An object older than the table object, gone while the menu waits:
        // the object the import makes takes its place.
        const PozHandler h = spare_object;
        // Made before prepare() opens the table object, so that it holds an earlier handle than
        // that one. A menu that kept using its first handle after the import would then find no
        // table behind it.
        const int16_t spare = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        ASSERT_GT(spare, 0);
        c.prepare();
        int16_t view = 0;
        // The spare object is removed in the check of the import step: the menu is already waiting
        // with its own object by then, and the import has not started.
        cad_test::Step take_over = key(-20);
        take_over.check = [spare] { POZ_LOE(spare); };
        cad_test::steps().push_back(take_over);
        cad_test::steps().push_back(key(13));  // the first table of the overview
        cad_test::steps().push_back(key(13));  // "Funktion ausgeführt!"
        cad_test::steps().push_back({-1, -1, -9999, [&view] { view = item(1); }});
        c.open();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        // A positive 1 means the item is enabled. The table was empty before the import, so this
        // shows that the menu looks at the new object.
        EXPECT_EQ(view, 1);  // "ansehen": the table has entries
    }
}

// A menu text that offers the import (code 20), as a system's own texts
// may where the delivered ones do not: the presentation's texts under
// another base, with "übernehmen" added before the menu's "$3" line.
void texts_offering_the_import(int16_t base, uint32_t owner) {
    std::vector<velk::texttab::Text> moved;
    // Texts are read at their usual numbers, and numbers without a text are skipped. 3234 is the
    // code-table menu and 3260 the line-style menu; each gets the extra line before its "$3" mark,
    // and a missing mark stops the test. With a base of 26000, text 3234 is stored as 26234.
    for (int16_t n = 3000; n < 3600; ++n) {
        std::vector<char> bytes(4096);
        const int16_t got = PTX_LESB(n, int16_t{0}, bytes.data(), int16_t{4096});
        if (got <= 0) continue;
        std::string text(bytes.data(), static_cast<size_t>(got));
        if (n == 3234 || n == 3260) {
            const size_t at = text.find("$3");
            ASSERT_NE(at, std::string::npos) << n;
            text.insert(at, cad_test::item("\x81"
                                           "bernehmen",
                                           20));
        }
        moved.push_back({static_cast<uint32_t>(n - 3000 + base), text});
    }
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(moved, error)) << error;
    // The registered texts point into this vector, so it must outlive the function. The caller
    // takes them out again by the owner number at the end of its test.
    static std::vector<uint8_t> table;
    table = velk::texttab::build_table(moved);
    ASSERT_GE(velk::texts::register_table(owner, table.data(), static_cast<uint32_t>(table.size())), 0);
}

// The same import chosen as the user does: a press on the menu's item, Enter
// in the overview of the old tables and on the message, then the menu
// (its "ansehen" item and its status line) shows the imported table, and
// the table holds the old table's entries. The old table stays as it was.
TEST_F(TableMenus, ImportPressedInTheMenuShowsTheImportedTable) {
    constexpr int16_t kBase = 26000;
    constexpr uint32_t kOfferingOwner = 4713;
    ASSERT_NO_FATAL_FAILURE(texts_offering_the_import(kBase, kOfferingOwner));
    struct Case {
        const char* name;
        const char* old_table;
        std::function<void()> prepare, open;
        std::function<std::vector<std::string>()> stored;
        const char* status;
    };
    // Gives the keys of a table as text: records of 42 bytes are code tables with a number in
    // front, others carry a name of which 6 characters are taken. A handle of 0 or less gives an
    // empty list.
    const auto keys_of = [](int16_t table, int32_t length) {
        std::vector<std::string> keys;
        std::vector<uint8_t> r(static_cast<size_t>(length));
        for (int16_t n = 1; table > 0 && n <= STB_INFO(table, int16_t{7}); ++n)
            if (STB_LES(table, n, velk::to_addr(r.data())) >= 0)
                keys.push_back(length == 42 ? std::to_string(velk::get_i16(r.data()))
                                            : std::string(reinterpret_cast<char*>(r.data()), 6));
        return keys;
    };
    // stored() also closes the object behind the menu, so it has to run once per case. The code
    // table is read through its open object before closing; the line styles are closed first and
    // then read from LISTIL.STB.
    const Case cases[] = {
        {"code table", "LPK000A.STB",
         [this] {
             code_file(tmp_.path() + "/PROJ/LPK000A.STB", {1, 2});
             ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);  // an empty local table
         },
         [] {
             int16_t object = 0;
             EXPECT_EQ(KTB_MEN(int16_t{0}, int16_t{0}, object), 0);
         },
         [&keys_of] {
             int16_t local = 0;
             const std::vector<std::string> keys = keys_of(KOD_STB(int16_t{0}, int16_t{0}, local), 42);
             KTB_ZU(int16_t{1}, int16_t{0});
             return keys;
         },
         "Kodetabelle Punkte"},
        {"line styles", "LPK101A.STB",
         [] {
             const int16_t h =
                 STB_NEU(int16_t{1}, "LPK101A.STB", 11, int16_t{56}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
             ASSERT_GT(h, 0);
             uint8_t r[56] = {};
             velk::put_le16(r, 1);
             std::memset(r + 6, ' ', 16);
             std::memcpy(r + 6, "LIN101", 6);
             ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r)), 0);
             ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
             ASSERT_EQ(LIS_OBJ_AUF(int16_t{0}, int16_t{0}), 0);
         },
         [] {
             int16_t argument = 1, object = 0;
             EXPECT_EQ(LIS_MEN(int16_t{0}, argument, object), 0);
         },
         [&keys_of] {
             LIS_OBJ_ZU(int16_t{0});
             const int16_t styles = STB_AUF(int16_t{0}, "LISTIL.STB", 10);
             const std::vector<std::string> keys = keys_of(styles, 64);
             if (styles > 0) STB_ZU(int16_t{0}, styles);
             return keys;
         },
         "Linienstiltabelle"},
    };
    KOD_PTXNR(kBase);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An object older than the table object, gone while the menu waits:
        // the object the import makes takes its place.
        const PozHandler h = spare_object;
        const int16_t spare = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        ASSERT_GT(spare, 0);
        c.prepare();
        const auto old_bytes = [&c] {
            std::ifstream in(c.old_table, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        const std::string old_before = old_bytes();
        // Builds a step that finds the row with the label on the screen and posts a press there,
        // two columns in from the window's edge. Searching for the row keeps the step right when
        // lines are inserted or removed. If the label is missing, nothing is posted and the test
        // reports it.
        const auto press_row = [](const std::string& label, std::function<void()> also = nullptr) {
            cad_test::Step s{-1, -1, cad_test::kWindowEvents};
            s.check = [label, also] {
                if (also) also();
                const int16_t w = menu_window();
                const std::vector<int16_t> p = place(w);
                for (int r = 0; r < 40; ++r)
                    if (row_text(w, r).find(label) != std::string::npos) return post_press(p[0] + r, p[1] + 2);
                ADD_FAILURE() << "no menu row " << label;
            };
            return s;
        };
        // Stores the window's text before it posts Enter, because the key closes the window that
        // is to be checked.
        const auto press_enter = [](std::string* shown) {
            cad_test::Step s{-1, -1, cad_test::kWindowEvents};
            s.check = [shown] {
                if (shown != nullptr) *shown = top_window();
                plat::InputEvent ev;
                ev.key = plat::Key::kEnter;
                plat::display_post_event(ev);
            };
            return s;
        };
        std::string overview, done, status;
        int16_t view = 0;
        // The order follows the dialogs: the import item, the overview, the message, then
        // "zurück". The spare object goes during the first press, before the import runs, and the
        // last press reads the item and the status line while the menu is still open.
        cad_test::steps().push_back(
            press_row("\x81"
                      "bernehmen",
                      [spare] { POZ_LOE(spare); }));
        cad_test::steps().push_back(press_enter(&overview));  // the first table of the overview
        cad_test::steps().push_back(press_enter(&done));      // "Funktion ausgeführt!"
        cad_test::steps().push_back(
            press_row("zur\x81"
                      "ck",
                      [&view, &status] {
                          view = item(1);
                          status = message_line(1);
                      }));
        c.open();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        // The overview shows name and extension in columns, so the file is looked for as its first
        // 7 characters, two blanks and STB.
        EXPECT_NE(overview.find(std::string(c.old_table, 7) + "  STB"), std::string::npos) << overview;
        EXPECT_NE(done.find("Funktion ausgef\x81hrt!"), std::string::npos) << done;
        EXPECT_EQ(view, 1);  // "ansehen": the table has entries
        EXPECT_NE(status.find(c.status), std::string::npos) << status;
        // The status line of a table without entries would contain "keine"; it must have been
        // drawn anew after the import.
        EXPECT_EQ(status.find("keine"), std::string::npos) << status;
        const std::vector<std::string> stored = c.stored();
        if (std::string(c.name) == "code table")
            EXPECT_EQ(stored, (std::vector<std::string>{"1", "2"}));
        else
            EXPECT_EQ(stored, std::vector<std::string>{"LIN101"});
        // Compared after the object is closed, so a late write into the old table would show too.
        EXPECT_EQ(old_bytes(), old_before);
    }
    KOD_PTXNR(int16_t{3000});
    velk::texts::unregister_table(kOfferingOwner);
}

TEST_F(TableMenus, LineStyleMenuNeverDisablesComparing) {
    struct Case {
        const char* name;
        int16_t records, flags, view, edit_line;
    };
    // The cases repeat flag values of the code-table menu test. There a central table has
    // comparing disabled; here item 12 stays enabled in each of the three cases, while viewing and
    // the edit line behave alike.
    for (const Case& c : {Case{"central table with records", 2, 0, 1, 3}, Case{"switched to local", 0, 3, 1, 2},
                          Case{"no records", 0, 1, -1, 3}}) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(CMENU(int16_t{3260}, int16_t{0}, int16_t{0}), 0);
        std::vector<int16_t> codes;
        for (int16_t k = 1; k <= c.records; ++k) codes.push_back(k);
        const int16_t table = code_table(codes);
        int16_t object = 7;
        LIS_MEN_ZEILEN(int16_t{0}, table, c.flags, object);
        EXPECT_EQ(object, 0);
        EXPECT_EQ(item(1), c.view);
        EXPECT_EQ(item(c.edit_line), c.edit_line);
        EXPECT_EQ(item(12), 12);
        STB_ZU(int16_t{2}, table);
        CMENUR();
    }
    int16_t argument = 0, object = 0;
    // The loop worked on bare tables and did not open a line-style object, so the whole menu has
    // nothing to show and answers -1.
    EXPECT_EQ(LIS_MEN(int16_t{0}, argument, object), -1);  // no line-style object
}

}  // namespace
