// The module switch's configuration dialog: rows added in the editor come
// back as switch entries; leaving without a change changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "platform/process.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/menus.h"
#include "velk/modswitch_dialog.h"
#include "velk/progtab.h"

namespace {

using mask_test::MaskTest;
namespace ms = velk::modswitch;

class SwitchDialogTest : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    void TearDown() override {
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static std::vector<ms::Entry> two() {
        ms::Entry a, b;
        a.menu = 3;
        a.label = "Lageplan";
        a.module = "LAGEPL";
        b.menu = 5;
        b.label = "Gradiente";
        b.module = "GRADI";
        return {a, b};
    }
    bool saw(const std::string& text) {
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SwitchDialogTest, LeavingUnchangedKeepsTheEntries) {
    std::vector<ms::Entry> entries = two();
    script("<Alt+T>\ns");  // "Tabelle", "schließen"
    EXPECT_EQ(ms::dialog::configure(entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(
        saw("Men\x81"
            "eintrag"));  // the column headings
    EXPECT_TRUE(saw("LAGEPL"));
    EXPECT_TRUE(saw("Gradiente"));
    EXPECT_EQ(screen::window_count(), 1);
}

// With a program table (the default one) in a general configuration.
class SwitchDialogWithPrograms : public SwitchDialogTest {
  protected:
    void SetUp() override {
        SwitchDialogTest::SetUp();
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{1}), 0);
        ASSERT_EQ(EXEC_WRT(int16_t{0}, int16_t{142}, int16_t{0}, "", 0), 0);  // the default table
    }
    // The switch's start words for a table in configuration record
    // `record`, with the hooks as _VELK registers them (another test may
    // have reset them).
    static void start_words(int16_t record, int16_t (&start)[7]) {
        ms::set_choose_hook(velk::menus::choose_cad_items);
        ms::set_configure_hook(ms::dialog::configure);
        const int16_t zero = 0;
        QUER_SINI(zero, start);
        start[2] = record;
    }
    void TearDown() override {
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        SwitchDialogTest::TearDown();
    }
    std::string old_velk_;
    bool had_velk_ = false;
};

TEST_F(SwitchDialogWithPrograms, AnInsertedRowBecomesAnEntry) {
    std::vector<ms::Entry> entries = two();
    // A program the table does not know is refused (the dialog is then
    // cancelled); a known one is taken. The table is left with "schließen".
    script(
        "<Alt+I>\n4\n<Tab>\nneuprog\n<Tab>\n<Enter>\n<Esc>\n"
        "<Alt+I>\n4\n<Tab>\nconv75\n<Tab>\nNeues Programm\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns");
    EXPECT_EQ(ms::dialog::configure(entries), 1);
    EXPECT_TRUE(saw("Eingabe der Parameter f"));
    EXPECT_TRUE(saw("Mit diesem Programm k"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].menu, 4);  // the rows in the order of menu and program
    EXPECT_EQ(entries[1].module, "CONV75");
    EXPECT_EQ(entries[1].program, 130);
    EXPECT_EQ(entries[1].label, "Neues Programm");
    EXPECT_EQ(entries[2].module, "GRADI");
}

// "Konfigurieren" in the switch's sub-menu, a row added, and the table's
// store refused by the file: the user is told, the caller gets the failure
// and the stored table is the one before. The entries stay in use and the
// switch's deletion stores them.
TEST_F(SwitchDialogWithPrograms, ATableThatIsNotStoredIsToldAndNotTakenAsDone) {
    static constexpr int16_t kRecord = 3000;
    ms::Entry conv;
    conv.menu = 3;
    conv.program = 130;
    conv.label = "Konverter";
    const std::vector<uint8_t> before = ms::encode_table({conv});
    ASSERT_EQ(CNFSHR(int16_t{1}, kRecord, before.data(), static_cast<int16_t>(before.size())), 0);
    const auto stored = [] {
        std::vector<uint8_t> rec(ms::kMaxEntries * ms::kEntrySize, 0);
        const int16_t n = CNFLES(int16_t{1}, kRecord, rec.data(), static_cast<int16_t>(rec.size()));
        std::vector<std::pair<int16_t, std::string>> out;
        for (const ms::Entry& e : ms::decode_table(rec.data(), n)) out.emplace_back(e.menu, e.label);
        return out;
    };
    int16_t start[7];
    start_words(kRecord, start);
    const int16_t zero = 0, menu = 3, trigger = 50;
    const int16_t h = QUER_INI(zero, start);
    ASSERT_GT(h, 0);
    const int16_t windows = screen::window_count();
    // The sub-menu: the entry, then "Konfigurieren"; the dialog: a row
    // for menu 4 added, the table left with "schließen"; then the box.
    script(
        "<Down>\n<Enter>\n"
        "<Alt+I>\n4\n<Tab>\nconv75\n<Tab>\nNeues Programm\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns\n<Enter>");
    // The first write to the configuration is the table's store.
    plat::io_fail_arm(1, plat::IoFault::kShortWrite, "*VELK75.CNF");
    const int16_t answer = QUER_MEN(menu, h, zero, trigger);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_LT(answer, 0) << "a table not stored is not answered as done";
    EXPECT_TRUE(saw("Neues Programm"));
    EXPECT_TRUE(saw("Die Tabelle konnte nicht gespeichert werden!"));
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_EQ(stored(), (std::vector<std::pair<int16_t, std::string>>{{3, "Konverter"}}));
    // Nothing of the edit is lost: the deletion stores the entries in use.
    QUER_ZU(zero, h);
    EXPECT_EQ(stored(), (std::vector<std::pair<int16_t, std::string>>{{3, "Konverter"}, {4, "Neues Programm"}}));
}

// "Konfigurieren" and "schließen" without a change, while the k-th read of
// the general configuration fails: a program table that could not be read
// makes no entry "not usable", a row left as it was keeps its program. The
// stored table stays as it was and the sub-menu and the dialog leave no
// window.
TEST_F(SwitchDialogWithPrograms, AProgramTableThatCannotBeReadLeavesTheStoredTable) {
    static constexpr int16_t kRecord = 3000;
    ms::Entry conv, setup;
    conv.menu = 3;
    conv.program = 130;
    conv.module = "CONV75";
    conv.label = "Konverter";
    setup.menu = 4;
    setup.program = 131;
    setup.module = "CV_SETUP";
    setup.label = "Einrichten";
    const std::vector<uint8_t> before = ms::encode_table({conv, setup});
    ASSERT_EQ(CNFSHR(int16_t{1}, kRecord, before.data(), static_cast<int16_t>(before.size())), 0);
    const auto stored = [] {
        std::vector<uint8_t> rec(ms::kMaxEntries * ms::kEntrySize, 0);
        const int16_t n = CNFLES(int16_t{1}, kRecord, rec.data(), static_cast<int16_t>(rec.size()));
        rec.resize(static_cast<size_t>(std::max<int16_t>(n, 0)));
        return rec;
    };
    int16_t start[7];
    start_words(kRecord, start);
    const int16_t zero = 0, menu = 3, trigger = 50;
    int failed = 0;
    for (int k = 1; k < 40; ++k) {
        CNF_RESET();
        const int16_t h = QUER_INI(zero, start);
        ASSERT_GT(h, 0);
        const int16_t windows = screen::window_count();
        mask_test::seen().clear();
        script("<Down>\n<Enter>\n<Alt+T>\ns\n<Enter>");
        plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK75.CNF");
        (void)QUER_MEN(menu, h, zero, trigger);  // the disk is what counts, checked below
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        EXPECT_TRUE(saw("Einrichten")) << k;
        EXPECT_EQ(screen::window_count(), windows) << k;
        QUER_ZU(zero, h);
        CNF_RESET();
        EXPECT_EQ(stored(), before) << k;
        if (!fired) break;
        ++failed;
    }
    EXPECT_GT(failed, 2);
}

std::vector<std::pair<int16_t, int16_t>> g_requests;
int16_t capture_request(int16_t action, int16_t number) {
    g_requests.emplace_back(action, number);
    return 0;
}

// A table of 75 entries (none for menu 3) and the calling program's fixed
// item "Konverter" for every menu: chosen in the switch's sub-menu with the
// keys, it starts its program, and the stored table stays as it was.
TEST_F(SwitchDialogWithPrograms, AFixedItemStartsItsProgramBesideAFullTable) {
    static constexpr int16_t kRecord = 3000, kFixedItems = 30270;
    std::string item(46, ' ');
    velk::put_le16(reinterpret_cast<uint8_t*>(item.data()), 0);  // every menu
    velk::put_le16(reinterpret_cast<uint8_t*>(item.data()) + 2, 130);
    velk::put_le16(reinterpret_cast<uint8_t*>(item.data()) + 4, 0);
    item.replace(6, 9, "Konverter");
    texts({{kFixedItems, item}});
    std::vector<ms::Entry> full(ms::kMaxEntries);
    for (size_t i = 0; i < full.size(); ++i) {
        full[i].menu = 9;
        full[i].program = 130;
        full[i].module = "CONV75";
        full[i].label = "Eintrag " + std::to_string(i + 1);
    }
    const std::vector<uint8_t> before = ms::encode_table(full);
    ASSERT_EQ(CNFSHR(int16_t{1}, kRecord, before.data(), static_cast<int16_t>(before.size())), 0);
    int16_t start[7];
    start_words(kRecord, start);
    start[5] = kFixedItems;
    ms::set_request_hook(capture_request);
    g_requests.clear();
    const int16_t zero = 0, menu = 3, trigger = 50;
    const int16_t h = QUER_INI(zero, start);
    ASSERT_GT(h, 0);
    script("<Enter>");  // the first item of the sub-menu
    EXPECT_EQ(QUER_MEN(menu, h, zero, trigger), 9999);
    EXPECT_TRUE(saw("Konverter"));
    EXPECT_EQ(g_requests, (std::vector<std::pair<int16_t, int16_t>>{{2, 130}}));
    int16_t program = 0, klass = 0;
    EXPECT_EQ(QUER_INFO(zero, h, program, klass), 0);
    EXPECT_EQ(program, 130);
    QUER_ZU(zero, h);
    ms::set_request_hook(nullptr);
    std::vector<uint8_t> after(before.size() + ms::kEntrySize, 0);
    EXPECT_EQ(CNFLES(int16_t{1}, kRecord, after.data(), static_cast<int16_t>(after.size())),
              static_cast<int16_t>(before.size()));
    after.resize(before.size());
    EXPECT_EQ(after, before);
}

TEST_F(SwitchDialogWithPrograms, ARowOfAMenuAndProgramThatHaveOneAsksToChangeIt) {
    // Menu 3 already starts CONV75; the program typed in lower case is the
    // same program. Answering no keeps the dialog open, yes writes the row
    // over the old one.
    const struct {
        const char* answer;
        const char* label;
        bool changed;
    } cases[] = {{"n\n<Esc>", "Lageplan", false}, {"j\n<Esc>", "Nochmal", true}};
    for (const auto& c : cases) {
        std::vector<ms::Entry> entries = two();
        entries[0].module = "CONV75";
        entries[0].program = 130;
        script(std::string("<Alt+I>\n3\n<Tab>\nconv75\n<Tab>\nNochmal\n<Alt+Enter>\n") + c.answer + "\n<Alt+T>\ns");
        EXPECT_EQ(ms::dialog::configure(entries), c.changed ? 1 : 0) << c.answer;
        EXPECT_TRUE(
            saw("3 Men\x81"
                "eintrag f\x81r Programm CONV75!"))
            << c.answer;
        EXPECT_TRUE(saw("Wollen Sie den Eintrag \x84ndern?")) << c.answer;
        EXPECT_FALSE(saw("Datensatz mit gleichen Index")) << c.answer;
        ASSERT_EQ(entries.size(), 2u) << c.answer;
        EXPECT_EQ(entries[0].label, c.label) << c.answer;
        EXPECT_EQ(entries[0].module, "CONV75") << c.answer;
        mask_test::seen().clear();
    }
}

TEST_F(SwitchDialogWithPrograms, ChangingARowToAnotherRowsProgramLeavesOneRow) {
    // Rows in key order: (3, CONV75), (3, LAGEPL), (5, GRADI). The second
    // row is changed to CONV75 and replaces the first; the third stays.
    std::vector<ms::Entry> entries = two();
    ms::Entry conv;
    conv.menu = 3;
    conv.label = "Konverter";
    conv.module = "CONV75";
    conv.program = 130;
    entries.insert(entries.begin(), conv);
    script("<Down>\n<Enter>\n<Tab>\nCONV75\n<Alt+Enter>\nj\n<Alt+T>\ns");
    EXPECT_EQ(ms::dialog::configure(entries), 1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].module, "CONV75");
    EXPECT_EQ(entries[0].label, "Lageplan");
    EXPECT_EQ(entries[1].module, "GRADI");
    EXPECT_EQ(entries[1].label, "Gradiente");
}

// The program's menus from a menu file in the current directory and from a
// program text of menu names.
class SwitchDialogWithMenus : public SwitchDialogWithPrograms {
  protected:
    void SetUp() override {
        SwitchDialogWithPrograms::SetUp();
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::ofstream(dir_ + "/VELK.MEN", std::ios::binary) << "; Men\x81s des Programms\r\n"
                                                               "3 Lageplan\r\n"
                                                               "  5   Laengsschnitt  \r\n"
                                                               "7\r\n"          // no name
                                                               "9x Falsch\r\n"  // no number
                                                               "70000 Zu gross\r\n"
                                                               "3 Doppelt\r\n"
                                                               "6 Querprofile mit langem Namen";
    }
    void TearDown() override {
        ms::dialog::set_menu_text(0);
        std::filesystem::current_path(old_dir_);
        SwitchDialogWithPrograms::TearDown();
    }
    std::filesystem::path old_dir_;
};

TEST_F(SwitchDialogWithMenus, MenusComeFromTheMenuFileAndTheMenuText) {
    // Menu text entries: a menu number and 14 characters.
    std::string table;
    for (const auto& [n, name] : std::vector<std::pair<int, std::string>>{{8, "Deckblatt"}, {5, "Anders"}}) {
        table += static_cast<char>(n & 0xff);
        table += static_cast<char>(n >> 8);
        table += (name + std::string(14, ' ')).substr(0, 14);
    }
    texts({{30210, table}});
    ms::dialog::set_menu_text(30210);
    const std::vector<std::pair<int16_t, std::string>> want = {
        {3, "Lageplan"}, {5, "Laengsschnitt"}, {6, "Querprofile mi"}, {8, "Deckblatt"}};
    const auto got = ms::dialog::menus();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].number, want[i].first) << i;
        EXPECT_EQ(got[i].name, want[i].second) << i;
    }
    std::filesystem::remove(dir_ + "/VELK.MEN");
    EXPECT_EQ(ms::dialog::menus().size(), 2u);  // the text alone
}

TEST_F(SwitchDialogWithMenus, TheMenuIsChosenByName) {
    std::vector<ms::Entry> entries = two();
    // A new row: leaving the menu blank is refused, then "q" picks
    // "Querprofile"; a blank label is refused; the label given, the row is
    // taken.
    script("<Alt+I>\n<Tab>\n<Enter>\nq\n<Tab>\nconv75\n<Tab>\n<Tab>\n<Enter>\nProfile\n<Alt+Enter>\n<Esc>\n<Alt+T>\ns");
    EXPECT_EQ(ms::dialog::configure(entries), 1);
    EXPECT_TRUE(saw("In diesem Men"));
    EXPECT_TRUE(
        saw("Sie m\x81ssen einen Men\x81"
            "eintrag eingeben!"));
    EXPECT_TRUE(saw("Laengsschnitt"));  // the menus by name in the table
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].menu, 3);
    EXPECT_EQ(entries[1].menu, 5);
    EXPECT_EQ(entries[2].menu, 6);
    EXPECT_EQ(entries[2].module, "CONV75");
    EXPECT_EQ(entries[2].program, 130);
    EXPECT_EQ(entries[2].label, "Profile");
}

}  // namespace
