// The background files of the site plan: the recorded list at session start
// and end (names outside the folder passed over, at most 199 files), the
// file table, drawing all of them, and saving a drawing under a new name.
#include <filesystem>
#include <fstream>

#include "../../../cad/tests/draw_fixture.h"
#include "../../../cad/tests/menu_fixture.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "drwdata/draw.h"
#include "drwdata_fixture.h"
#include "runtime/text.h"
#include "screen/keycodes.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"

namespace drw_test {
namespace {

using namespace drwdata;
using cad_test::steps;

constexpr int16_t kAccept = 10;

class ManagerTest : public cad_test::MenuTest, public Grd {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        area_.start();
        set_manager_config_hooks(cad_test::read_record, cad_test::write_record);
        set_manager_state({0, 0, 0});
    }
    void TearDown() override {
        for (int16_t h = next(0); h > 0; h = next(0)) close(h);
        dindex::reset();
        set_manager_config_hooks(nullptr, nullptr);
        area_.stop();
        MenuTest::TearDown();
    }
    static int16_t next(int16_t after) { return POZ_HANDI("GRD_Datei", 10, after); }
    // Creates a file holding one line in section "GRF_Schichtdaten".
    static void make_file(const std::string& name, double x1 = 0, double y1 = 0, double x2 = 10, double y2 = 10) {
        const int16_t h = open(1, name);
        ASSERT_GT(h, 0) << name;
        ASSERT_GT(new_section(h, "GRF_Schichtdaten"), 0);
        add_line(h, x1, y1, x2, y2);
        ASSERT_EQ(close(h), 0);
    }
    static int16_t open_background(const std::string& name) {
        const int16_t h = open(2, name);
        int16_t code = kBackgroundCode;
        GRD_KODE(k0, h, code);
        return h;
    }
    static std::vector<std::string> backgrounds() {
        std::vector<std::string> out;
        for (int16_t h = next(0); h > 0; h = next(h)) {
            int16_t code = 0;
            GRD_KODE(int16_t{1}, h, code);
            if (code != kBackgroundCode) continue;
            char name[24];
            GRD_NAME(k0, h, name, 24);
            out.emplace_back(name, static_cast<size_t>(velk::field_length(name, 24)));
        }
        return out;
    }
    // The text of the top window.
    static std::string top_window() {
        std::string shown;
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top; ++r) shown += screen::window_row(w.number, r);
        return shown;
    }
    static void store_list(const std::vector<std::string>& names, int16_t display = 1) {
        std::vector<uint8_t> r(14 * (names.size() + 1), 0);
        velk::put_le16(&r[0], static_cast<uint16_t>(display));
        velk::put_le16(&r[4], 0xFFFF);
        for (size_t i = 0; i < names.size(); ++i) std::memcpy(&r[14 * (i + 1)], names[i].data(), names[i].size());
        cad_test::records()[{2, 11390}] = r;
    }
    FileArea area_;
};

TEST_F(ManagerTest, WithoutARecordTheDisplayIsOffAndEveryKindOn) {
    set_manager_state({1, 1, 3});
    EXPECT_EQ(GRF_LINI(k0), 0);
    const ManagerState s = manager_state();
    EXPECT_EQ(s.display, 0);
    EXPECT_EQ(s.colour, 0);
    EXPECT_EQ(s.options, static_cast<int16_t>(0xFFFF));
    EXPECT_TRUE(backgrounds().empty());
}

TEST_F(ManagerTest, TheRecordedFilesOfTheFolderAreReopened) {
    make_file("A.GRF");
    std::filesystem::create_directory("SUB");
    make_file("SUB/B.GRF");
    store_list({"A.GRF", "SUB/B.GRF", "..\\A.GRF", "C:A.GRF", "GONE.GRF"});
    EXPECT_EQ(GRF_LINI(k0), 0);
    EXPECT_EQ(backgrounds(), (std::vector<std::string>{"A.GRF"}));
    EXPECT_EQ(manager_state().display, 1);
    char section[40];
    GRD_ANAM(k0, next(0), section, 40);
    EXPECT_EQ(std::string(section, 16), "GRF_Schichtdaten");
}

TEST_F(ManagerTest, TheSessionEndRecordsTheFirst199Files) {
    for (int i = 0; i < 250; ++i) {
        const std::string name = "F" + std::to_string(i) + ".GRF";
        make_file(name);
        ASSERT_GT(open_background(name), 0);
    }
    make_file("P.GRF");
    const int16_t plain = open(2, "P.GRF");  // not a background file
    set_manager_state({1, 0, 5});
    EXPECT_EQ(GRF_LINI(int16_t{1}), 0);
    const std::vector<uint8_t>& r = cad_test::records()[{2, 11390}];
    ASSERT_EQ(r.size(), 200u * 14u);
    EXPECT_EQ(velk::get_i16(&r[0]), 1);
    EXPECT_EQ(velk::get_i16(&r[4]), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[14])), "F0.GRF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[14 * 199])), "F198.GRF");
    EXPECT_EQ(backgrounds().size(), 51u) << "the others stay open";
    EXPECT_EQ(close(plain), 0);
}

// The list in the project file that cannot be read is not taken as none:
// the user is told at the start, and the end of the session closes the
// files without writing the session's files over the list. A list that
// cannot be written is told and answered as a failure.
TEST_F(ManagerTest, AListThatCannotBeReadOrWrittenIsToldAndKept) {
    set_manager_config_hooks(nullptr, nullptr);  // the real project file
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    for (const char* n : {"A.GRF", "B.GRF"}) make_file(n);
    std::vector<uint8_t> list(28, 0);
    velk::put_le16(&list[0], 1);
    velk::put_le16(&list[4], 0xFFFF);
    std::memcpy(&list[14], "A.GRF", 5);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{11390}, list.data(), int16_t{28}), 0);
    // What the project file holds, read afresh (a read error leaves the
    // open file unusable until it is opened again).
    const auto stored = [] {
        CNF_RESET();
        std::vector<uint8_t> r(2800, 0xEE);
        const int16_t n = CNFLES(int16_t{2}, int16_t{11390}, r.data(), int16_t{2800});
        r.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return r;
    };
    struct Case {
        const char* what;
        plat::IoFault start_fault, end_fault;
        const char* told_start;
        const char* told_end;
    } cases[] = {
        {"the list cannot be read", plat::IoFault::kRead, plat::IoFault::kFail, "nicht lesbar", nullptr},
        {"the list cannot be written", plat::IoFault::kFail, plat::IoFault::kFail, nullptr, "nicht gespeichert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNF_RESET();
        steps().clear();
        std::string told;
        if (c.told_start != nullptr) {
            steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
            plat::io_fail_arm(1, c.start_fault, "*VELK7.PRD");
        }
        const int16_t started = GRF_LINI(k0);
        plat::io_fail_disarm();
        EXPECT_TRUE(steps().empty());
        if (c.told_start != nullptr) {
            EXPECT_LT(started, 0);
            EXPECT_NE(told.find(c.told_start), std::string::npos) << told;
            EXPECT_TRUE(backgrounds().empty());
        } else {
            EXPECT_EQ(backgrounds(), (std::vector<std::string>{"A.GRF"}));
        }
        ASSERT_GT(open_background("B.GRF"), 0);  // chosen during the session
        told.clear();
        if (c.told_end != nullptr) {
            steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
            plat::io_fail_arm(1, c.end_fault, "*VELK7.PRD");
        }
        EXPECT_LT(GRF_LINI(int16_t{1}), 0);
        plat::io_fail_disarm();
        EXPECT_TRUE(steps().empty());
        if (c.told_end != nullptr) {
            EXPECT_NE(told.find(c.told_end), std::string::npos) << told;
        }
        EXPECT_EQ(stored(), list) << "the user's list is as it was";
        EXPECT_TRUE(backgrounds().empty()) << "the files are closed all the same";
    }
    CNF_RESET();
}

// A background file whose changes cannot be written back when the session
// ends (a full disk) is told by its name; the list is recorded all the same.
TEST_F(ManagerTest, ABackgroundFileNotWrittenBackAtTheEndIsTold) {
    make_file("A.GRF");
    const int16_t a = open_background("A.GRF");
    ASSERT_GT(a, 0);
    add_line(a, 1.0, 1.0, 2.0, 2.0);  // not yet written back
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    plat::io_fail_arm(1, plat::IoFault::kFail, "A.GRF");
    EXPECT_LT(GRF_LINI(int16_t{1}), 0);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(told.find("A.GRF"), std::string::npos) << told;
    const std::vector<uint8_t>& r = cad_test::records()[{2, 11390}];
    ASSERT_GE(r.size(), 28u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[14])), "A.GRF");
}

// The record 11390 as stored: its names in order.
std::vector<std::string> recorded_names() {
    const std::vector<uint8_t>& r = cad_test::records()[{2, 11390}];
    std::vector<std::string> names;
    for (size_t at = 14; at + 14 <= r.size(); at += 14)
        names.emplace_back(reinterpret_cast<const char*>(&r[at]), strnlen(reinterpret_cast<const char*>(&r[at]), 14));
    return names;
}

// A recorded file that cannot be opened at the session start (damaged, of
// another version) stops the opening of the names after it: the user is
// told which file, and the session's end records all of them again after
// the files open then. Only unchecking it in the file table takes a name
// out of the list; the others stay chosen there.
TEST_F(ManagerTest, AFileThatCannotBeOpenedAtTheStartKeepsItsNamesInTheList) {
    for (const char* n : {"A.GRF", "C.GRF", "D.GRF"}) make_file(n);
    {
        std::ofstream damaged("B.GRF", std::ios::binary);
        damaged << std::string(300, 'x');
    }
    store_list({"A.GRF", "B.GRF", "C.GRF", "GONE.GRF", "D.GRF"}, 0);
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    EXPECT_LT(GRF_LINI(k0), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(told.find("B.GRF kann nicht"), std::string::npos) << told;
    EXPECT_EQ(backgrounds(), (std::vector<std::string>{"A.GRF"}));
    EXPECT_EQ(GRF_LINI(int16_t{1}), 0);
    EXPECT_EQ(recorded_names(), (std::vector<std::string>{"A.GRF", "B.GRF", "C.GRF", "D.GRF"}));
    EXPECT_TRUE(backgrounds().empty());

    // The next session: the table shows B, C and D chosen; C unchecked and
    // the table accepted opens D, and B (still damaged) stays in the list.
    steps().push_back({-1, -1, 13});
    EXPECT_LT(GRF_LINI(k0), 0);
    for (const int16_t k : {screen::kKeyDown, screen::kKeyDown, screen::kKeyDelete, int16_t{13}})
        steps().push_back(key(k));
    GRF_ZEICH(int16_t{800});
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(backgrounds(), (std::vector<std::string>{"A.GRF", "D.GRF"}));
    EXPECT_EQ(GRF_LINI(int16_t{1}), 0);
    EXPECT_EQ(recorded_names(), (std::vector<std::string>{"A.GRF", "D.GRF", "B.GRF"}));
}

// A background file taken out of the table whose changes cannot be written
// back (a full disk) is told by its name.
TEST_F(ManagerTest, ABackgroundFileUnmarkedButNotWrittenBackIsTold) {
    make_file("A.GRF");
    const int16_t a = open_background("A.GRF");
    ASSERT_GT(a, 0);
    add_line(a, 1.0, 1.0, 2.0, 2.0);  // not yet written back
    const int16_t table = background_table();
    ASSERT_GT(table, 0);
    uint8_t row[58];
    ASSERT_EQ(STB_LES(table, int16_t{1}, velk::to_addr(row)), 1);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(row)), "A.GRF");
    velk::put_le16(row + 54, 0);
    ASSERT_EQ(STB_SHR(table, int16_t{1}, velk::to_addr(row)), 1);
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    plat::io_fail_arm(1, plat::IoFault::kFail, "A.GRF");
    apply_background_table(table);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(told.find("A.GRF"), std::string::npos) << told;
    EXPECT_TRUE(backgrounds().empty());
    STB_ZU(k0, table);
}

TEST_F(ManagerTest, TheTableOffersTheFolderWithTheBackgroundFilesMarked) {
    for (const char* n : {"A.GRF", "B.GRF", "C.GRF", "E.GRF", "F.GRF"}) make_file(n);
    std::filesystem::create_directory("SUB");
    make_file("SUB/D.GRF");
    const int16_t a = open_background("A.GRF");
    const int16_t b = open(2, "B.GRF");
    open_background("SUB/D.GRF");
    // Files of this folder held open under a path: E as a background file,
    // F as another file object.
    const int16_t e = open_background("SUB/../E.GRF");
    const int16_t f = open(2, "./F.GRF");
    ASSERT_GT(e, 0);
    ASSERT_GT(f, 0);
    const int16_t table = background_table();
    ASSERT_GT(table, 0);
    ASSERT_EQ(STB_INFO(table, int16_t{7}), 3) << "F is not offered";
    {
        uint8_t row[58];
        STB_LES(table, int16_t{3}, velk::to_addr(row));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), "E.GRF");
        EXPECT_EQ(velk::get_i16(row + 54), 1) << "marked as the background file it is";
        EXPECT_EQ(velk::get_i16(row + 56), e);
        velk::put_le16(row + 54, 0);  // dropped below with A
        STB_SHR(table, int16_t{3}, velk::to_addr(row));
        EXPECT_EQ(close(f), 0);
    }
    uint8_t row[58];
    STB_LES(table, int16_t{1}, velk::to_addr(row));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), "A.GRF");
    EXPECT_EQ(velk::get_i16(row + 54), 1);
    EXPECT_EQ(velk::get_i16(row + 56), a);
    STB_LES(table, int16_t{2}, velk::to_addr(row));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), "C.GRF");
    EXPECT_EQ(velk::get_i16(row + 54), 0);
    // Choosing C and dropping A.
    velk::put_le16(row + 54, 1);
    STB_SHR(table, int16_t{2}, velk::to_addr(row));
    STB_LES(table, int16_t{1}, velk::to_addr(row));
    velk::put_le16(row + 54, 0);
    STB_SHR(table, int16_t{1}, velk::to_addr(row));
    apply_background_table(table);
    std::vector<std::string> now = backgrounds();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string>{"C.GRF", "SUB/D.GRF"}));
    STB_ZU(k0, table);
    EXPECT_EQ(close(b), 0);
}

// The menu item runs the file table in the table window: rows are marked
// and unmarked, the toggle menu switches the colour and the element kinds,
// and only an accepted table opens and closes files and takes the words.
TEST_F(ManagerTest, TheFileTableIsEditedInTheTableWindow) {
    for (const char* n : {"A.GRF", "B.GRF", "C.GRF"}) make_file(n);
    struct Case {
        const char* what;
        int16_t end;
        std::vector<std::string> backgrounds;
        int16_t colour, options;
    };
    const Case cases[] = {
        {"accepted", 13, {"A.GRF"}, 1, 7},
        {"cancelled", 27, {"B.GRF"}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int16_t h = next(0); h > 0; h = next(0)) close(h);
        open_background("B.GRF");
        set_manager_state({0, 0, 3});
        // Row 1 (A) marked, row 2 (B) unmarked (each moves on a row), "nach
        // Element" and "Texte".
        for (const int16_t k : {screen::kKeyInsert, screen::kKeyDelete, int16_t{5800}, int16_t{5902}, c.end})
            steps().push_back(key(k));
        GRF_ZEICH(int16_t{800});
        EXPECT_TRUE(steps().empty());
        EXPECT_EQ(manager_state().display, 1);
        EXPECT_EQ(backgrounds(), c.backgrounds);
        EXPECT_EQ(manager_state().colour, c.colour);
        EXPECT_EQ(manager_state().options, c.options);
        GRF_ZEICH(int16_t{800});  // the display off again: no table
    }
}

// The toggle entries of the table's bar open with Alt and their marked
// letter, as the table's own entries do; a pull-down item is taken by its
// letter.
TEST_F(ManagerTest, TheToggleEntriesOpenWithAltAndTheirLetter) {
    make_file("A.GRF");
    set_manager_state({0, 0, 3});
    std::string colour_menu, option_menu;
    steps().push_back(key(screen::alt_key('F')));
    steps().push_back({-1, -1, 'e', [&colour_menu] { colour_menu = top_window(); }});
    steps().push_back(key(screen::alt_key('E')));
    steps().push_back({-1, -1, 't', [&option_menu] { option_menu = top_window(); }});
    steps().push_back(key(13));
    GRF_ZEICH(int16_t{800});
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(colour_menu.find("nach Element"), std::string::npos) << colour_menu;
    EXPECT_NE(option_menu.find("Schraffen"), std::string::npos) << option_menu;
    EXPECT_EQ(manager_state().colour, 1);
    EXPECT_EQ(manager_state().options, 7);
    EXPECT_TRUE(backgrounds().empty()) << "no row was marked";
}

TEST_F(ManagerTest, AllBackgroundFilesAreDrawnWhileTheDisplayIsOn) {
    make_file("A.GRF", 1, 1, 2, 2);
    make_file("B.GRF", 3, 3, 4, 4);
    make_file("C.GRF", 5, 5, 6, 6);
    for (const char* n : {"A.GRF", "B.GRF"}) GRD_AAUF(k0, open_background(n), "GRF_Schichtdaten", 16);
    const int16_t other = open(2, "C.GRF");
    GRD_AAUF(k0, other, "GRF_Schichtdaten", 16);
    std::vector<cad_test::Call>& calls = cad_test::calls();
    cad::set_draw_recorder(cad_test::record);
    calls.clear();
    GRF_LALL();
    EXPECT_TRUE(calls.empty()) << "display off";
    set_manager_state({1, 0, static_cast<int16_t>(0xFFFF)});
    GRF_LALL();
    EXPECT_EQ(calls.size(), 2u);
    cad::set_draw_recorder(nullptr);
    close(other);
}

TEST_F(ManagerTest, TheMenuItemFollowsThePlotOverlayAndShowsTheDisplay) {
    std::vector<velk::texttab::Text> texts{
        {20690, cad_test::item("Kopf", 0) + cad_test::item("Plot", 401) + cad_test::item("Ende", 9999)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(4712, table.data(), static_cast<uint32_t>(table.size())), 0);
    EXPECT_GT(CMENU(int16_t{20690}, 0, 0), 0);
    set_manager_state({1, 0, static_cast<int16_t>(0xFFFF)});
    GRF_ZEICH(k0);
    GRF_ZEICH(k0);
    EXPECT_EQ(KENNSU(int16_t{800}), 3) << "once, right after the plot overlay";
    EXPECT_EQ(KENNSU(int16_t{9999}), 4);
    char label[15] = {};
    int16_t code = 0;
    cad::menu_slot(3, label, code);
    EXPECT_EQ(label[0], '*');
    GRF_ZEICH(int16_t{800});
    EXPECT_EQ(manager_state().display, 0);
    cad::menu_slot(3, label, code);
    EXPECT_EQ(label[0], ' ');
    velk::texts::unregister_table(4712);
}

TEST_F(ManagerTest, SavingProposesTheRangeInFiftiesAndMovesTheFile) {
    int16_t none = 0;
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    EXPECT_EQ(GRF_SAVEAS(int16_t{1}, k0, none), -2);
    EXPECT_EQ(GRF_SAVEAS(k0, k0, none), -1);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    int16_t h = open(2, "IMPORT.TMP");
    std::string shown;
    steps().push_back({-1, -1, kAccept, [&shown] { shown = top_window(); }});
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), 0);
    for (const char* v : {"1000.000", "2000.000", "1100.000", "2050.000", "IMPORT.GRF", "Fremddatendatei"})
        EXPECT_NE(shown.find(v), std::string::npos) << v << " in " << shown;
    EXPECT_TRUE(exists("IMPORT.GRF"));
    EXPECT_FALSE(exists("IMPORT.TMP"));
    ASSERT_GT(h, 0);
    char name[24];
    GRD_NAME(k0, h, name, 24);
    EXPECT_EQ(std::string(name, 10), "IMPORT.GRF");
    EXPECT_EQ(numbers_from_start(h).size(), 1u) << "the section is selected again";
    close(h);
}

// The save mask shows OK and Abbruch on its last row: a click on Abbruch
// leaves the drawing under its name, one on OK saves it.
TEST_F(ManagerTest, TheSaveMasksButtonsStandOnItsLastRowAndTakeTheirClicks) {
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    struct Case {
        const char* label;
        int16_t result;
        bool saved;
    } cases[] = {{" Abbruch", -1, false}, {"OK", 0, true}};
    for (const Case& c : cases) {
        steps().clear();
        cad_test::ran_out() = false;
        int16_t h = open(2, "IMPORT.TMP");
        ASSERT_GT(h, 0);
        bool on_last_row = false;
        const std::string label = c.label;
        steps().push_back(press([&on_last_row, label] { return displayed_button(label, on_last_row); }));
        EXPECT_EQ(GRF_SAVEAS(k0, k0, h), c.result) << label;
        EXPECT_TRUE(on_last_row) << label;
        EXPECT_FALSE(cad_test::ran_out()) << label << ": the click did not end the mask";
        EXPECT_EQ(exists("IMPORT.GRF"), c.saved) << label;
        EXPECT_EQ(exists("IMPORT.TMP"), !c.saved) << label;
        close(h);
    }
}

// A drawing that cannot take its new name stays under its old one and a
// file of the new name keeps its bytes; the user is told. A file of the new
// name is replaced only once the drawing has its place, and the description
// goes to the file saved, also when the name was kept in another case.
TEST_F(ManagerTest, SavingLosesNoFileAndDescribesTheFileSaved) {
    struct Case {
        const char* what;
        const char* opened_as;
        bool target_there;       // a file IMPORT.GRF (the name proposed) is there
        int64_t failing_rename;  // the nth rename onto IMPORT.GRF fails; 0 none
        int16_t result;
    } cases[] = {
        {"no file of the new name, the move fails", "IMPORT.TMP", false, 1, kSaveFailed},
        {"the move after putting the old file aside fails", "IMPORT.TMP", true, 2, kSaveFailed},
        {"a file of the new name is replaced", "IMPORT.TMP", true, 0, 0},
        {"the name kept, written in small letters", "import.grf", true, 0, 0},
    };
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps().clear();
        for (const char* f : {"IMPORT.TMP", "IMPORT.GRF"}) std::filesystem::remove(f);
        INFODEL(k0, "IMPORT.GRF", 10);
        const bool kept = velk::upper(c.opened_as) == "IMPORT.GRF";
        const std::string source = velk::upper(c.opened_as);
        make_file(source, 1012.3, 2007.9, 1077.0, 2031.0);
        if (c.target_there && !kept) make_file("IMPORT.GRF", 0, 0, 10, 10);
        const Bytes drawing = file_bytes(source), old = c.target_there ? file_bytes("IMPORT.GRF") : Bytes{};
        int16_t h = open(2, c.opened_as);
        ASSERT_GT(h, 0);
        steps().push_back(key(kAccept));
        // The name field asks whether to overwrite the file there, on leaving
        // the field and on the mask's check.
        if (c.target_there)
            for (int i = 0; i < 2; ++i) steps().push_back(key('j'));
        std::string told;
        if (c.result != 0) steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
        if (c.failing_rename > 0) plat::io_fail_arm(c.failing_rename, plat::IoFault::kFail, "IMPORT.GRF");
        EXPECT_EQ(GRF_SAVEAS(k0, k0, h), c.result);
        plat::io_fail_disarm();
        EXPECT_TRUE(steps().empty());
        ASSERT_GT(h, 0) << "the drawing is open again";
        char name[24];
        GRD_NAME(k0, h, name, 24);
        close(h);
        EXPECT_FALSE(exists("GRFSAV00.TMP")) << "nothing left aside";
        char description[40];
        const int16_t described = INFOTRD(k0, "IMPORT.GRF", 10, description, 40);
        if (c.result == kSaveFailed) {
            EXPECT_NE(told.find("nicht als IMPORT.GRF gesichert"), std::string::npos) << told;
            EXPECT_EQ(std::string(name, source.size()), source);
            EXPECT_EQ(file_bytes(source), drawing);
            EXPECT_EQ(exists("IMPORT.GRF"), c.target_there);
            if (c.target_there) {
                EXPECT_EQ(file_bytes("IMPORT.GRF"), old);
            }
            EXPECT_NE(described, 0) << "nothing saved, nothing described";
        } else {
            EXPECT_EQ(file_bytes("IMPORT.GRF"), drawing);
            EXPECT_TRUE(kept || !exists(source));
            ASSERT_EQ(described, 0);
            EXPECT_EQ(std::string(description, 15), "Fremddatendatei");
        }
    }
}

// A name typed in small letters is the file the folder lists in capitals,
// its accented letters included: the background file open under it is
// closed before the drawing takes its place, and the table marks a
// background file opened under such a name and offers no file another
// object holds so.
TEST_F(ManagerTest, ANameInSmallLettersIsTheFolderFileAccentsIncluded) {
    const std::string gruen = "GR\x9AN.GRF", typed = "gr\x81n.grf", host = "GR\u00DCN.GRF";
    const std::string cafe = "CAF\x90.GRF", creme = "CR\x90ME.GRF";
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    for (const std::string& n : {gruen, cafe, creme}) make_file(n, 0, 0, 10, 10);
    ASSERT_TRUE(exists(host));
    {
        const int16_t bg = open_background("caf\x82.grf");
        const int16_t other = open(2, "cr\x82me.grf");
        ASSERT_GT(bg, 0);
        ASSERT_GT(other, 0);
        const int16_t table = background_table();
        ASSERT_GT(table, 0);
        EXPECT_EQ(STB_INFO(table, int16_t{7}), 2) << "the file held by another caller is not offered";
        uint8_t row[58];
        ASSERT_EQ(STB_LES(table, int16_t{1}, velk::to_addr(row)), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row)), cafe);
        EXPECT_EQ(velk::get_i16(row + 54), 1) << "marked as the background file it is";
        EXPECT_EQ(velk::get_i16(row + 56), bg);
        STB_ZU(k0, table);
        EXPECT_EQ(close(other), 0);
        EXPECT_EQ(close(bg), 0);
    }
    ASSERT_GT(open_background(gruen), 0);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    const Bytes drawing = file_bytes("IMPORT.TMP");
    int16_t h = open(2, "IMPORT.TMP");
    ASSERT_GT(h, 0);
    for (const char c : typed) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
    steps().push_back(key(kAccept));
    // The name field asks whether to overwrite the file there, on leaving
    // the field and on the mask's check.
    for (int i = 0; i < 2; ++i) steps().push_back(key('j'));
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), 0) << told;
    steps().clear();
    EXPECT_TRUE(told.empty()) << told;
    EXPECT_TRUE(backgrounds().empty()) << "the background file of that name was closed";
    ASSERT_GT(h, 0);
    char name[24];
    GRD_NAME(k0, h, name, 24);
    EXPECT_EQ(std::string(name, gruen.size()), gruen);
    close(h);
    EXPECT_EQ(file_bytes(host), drawing);
    EXPECT_FALSE(exists("IMPORT.TMP"));
    EXPECT_FALSE(exists("GRFSAV00.TMP")) << "nothing left aside";
}

// A drawing that cannot be written back (a full disk) is not saved: the
// user is told, nothing takes the new name and nothing is described. A CAD
// menu the caller had greyed stays greyed.
TEST_F(ManagerTest, SavingOntoAFullDiskIsNoSave) {
    std::vector<velk::texttab::Text> texts{{20690, cad_test::item("Kopf", 0) + cad_test::item("Ende", 9999)}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    ASSERT_GE(velk::texts::register_table(4712, table.data(), static_cast<uint32_t>(table.size())), 0);
    EXPECT_GT(CMENU(int16_t{20690}, 0, 0), 0);
    CAM_ANZEIG(int16_t{10});
    const int32_t greyed = CADINFO(int16_t{201});
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    int16_t h = open(2, "IMPORT.TMP");
    ASSERT_GT(h, 0);
    add_line(h, 1020.0, 2010.0, 1030.0, 2020.0);  // not yet written back
    steps().push_back(key(kAccept));
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    plat::io_fail_arm(1, plat::IoFault::kFail, "IMPORT.TMP");
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), kSaveFailed);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_NE(told.find("nicht als IMPORT.GRF gesichert"), std::string::npos) << told;
    EXPECT_FALSE(exists("IMPORT.GRF"));
    char description[40];
    EXPECT_NE(INFOTRD(k0, "IMPORT.GRF", 10, description, 40), 0) << "nothing saved, nothing described";
    if (h > 0) close(h);
    EXPECT_EQ(CADINFO(int16_t{201}), greyed) << "the menu greyed before stays greyed";
    velk::texts::unregister_table(4712);
}

// A drawing saved whose description the file index refuses is told and
// not answered as saved as asked: it is under its new name, open in the
// handle.
TEST_F(ManagerTest, ADescriptionThatCannotBeRecordedIsTold) {
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    int16_t h = open(2, "IMPORT.TMP");
    ASSERT_GT(h, 0);
    steps().push_back(key(kAccept));
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), kNotDescribed);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(told.find("Bezeichnung von IMPORT.GRF"), std::string::npos) << told;
    EXPECT_TRUE(exists("IMPORT.GRF"));
    ASSERT_GT(h, 0);
    char name[24];
    GRD_NAME(k0, h, name, 24);
    EXPECT_EQ(std::string(name, 10), "IMPORT.GRF");
    close(h);
}

// Each coordinate of the range has a choice list of the file's, the
// project's and the view's value; a chosen line puts its value into the
// field.
TEST_F(ManagerTest, EachCoordinateOffersTheFileTheProjectAndTheView) {
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    make_file("IMPORT.TMP", 1012.3, 2007.9, 1077.0, 2031.0);
    uint8_t project[34] = {};
    const double box[4] = {4321.5, 6000.25, 4800.0, 6400.0};
    for (int i = 0; i < 4; ++i) velk::put_f64(project + 8 * i, box[i]);
    PRJKORINFO(int16_t{2}, velk::to_addr(project));
    int16_t h = open(2, "IMPORT.TMP");
    // To the minimum easting, its list open, the project's line chosen.
    std::string list, shown;
    for (const int16_t k : {int16_t{9}, int16_t{9}, screen::kKeyF2}) steps().push_back(key(k));
    steps().push_back({-1, -1, 1002, [&list] { list = top_window(); }});
    steps().push_back({-1, -1, kAccept, [&shown] { shown = top_window(); }});
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), 0);
    for (const char* line : {"    1000.000 (Fremddatendatei", "    4321.500 (Projekt)", "(Ausschnitt)"})
        EXPECT_NE(list.find(line), std::string::npos) << line << " in " << list;
    EXPECT_NE(shown.find("4321.500"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("1000.000"), std::string::npos) << "the file's minimum easting was replaced";
    std::memset(project, 0, sizeof project);
    PRJKORINFO(int16_t{2}, velk::to_addr(project));
    close(h);
}

TEST_F(ManagerTest, ARangeBelowFiftyMetresKeepsTheMaskOpen) {
    make_file("IMPORT.TMP", 0, 0, 90, 90);
    int16_t h = open(2, "IMPORT.TMP");
    // To the maximum easting: 40; to the flag: set; accept; then cancel.
    for (int i = 0; i < 4; ++i) steps().push_back(key(9));
    for (const char c : std::string("40")) steps().push_back(key(c));
    steps().push_back(key(9));
    steps().push_back(key(9));
    steps().push_back(key(' '));
    steps().push_back(key(kAccept));
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    std::string after;
    steps().push_back({-1, -1, 27, [&after] { after = top_window(); }});
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), -1);
    EXPECT_NE(told.find("mindestens 50.0 m"), std::string::npos) << told;
    EXPECT_NE(after.find("Sichern der Fremddaten"), std::string::npos) << after;
    EXPECT_TRUE(exists("IMPORT.TMP"));
    close(h);
}

// The description's 40 characters all stand inside the mask's window, and
// the choice buttons of the first coordinates leave the labels whole.
TEST_F(ManagerTest, AFullDescriptionFitsTheSaveMask) {
    make_file("IMPORT.TMP", 0, 0, 90, 90);
    int16_t h = open(2, "IMPORT.TMP");
    const std::string text = "Lageplan Nordring Abschnitt 3 Stand 2026";
    ASSERT_EQ(text.size(), 40u);
    steps().push_back(key(9));
    for (const char c : text) steps().push_back(key(c));
    std::string shown;
    steps().push_back({-1, -1, 27, [&shown] { shown = top_window(); }});
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), -1);
    EXPECT_NE(shown.find(text), std::string::npos) << shown;
    EXPECT_NE(shown.find("Hoch min"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Hoch max"), std::string::npos) << shown;
    close(h);
}

TEST_F(ManagerTest, ANameOutsideTheFolderIsRefused) {
    make_file("IMPORT.TMP");
    int16_t h = open(2, "IMPORT.TMP");
    for (const char c : std::string("..\\X.GRF")) steps().push_back(key(c));
    steps().push_back(key(kAccept));
    std::string told;
    steps().push_back({-1, -1, 13, [&told] { told = top_window(); }});
    steps().push_back(key(27));
    EXPECT_EQ(GRF_SAVEAS(k0, k0, h), -1);
    EXPECT_NE(told.find("X.GRF"), std::string::npos) << told;
    EXPECT_TRUE(exists("IMPORT.TMP"));
    close(h);
}

}  // namespace
}  // namespace drw_test
