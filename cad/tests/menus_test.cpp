// CAD menus: reading menu texts, blocks and paging, the menu column as the
// user sees it, the editing routines, paged lists, menu levels with their
// prompt and status lines.
#include <cstring>

#include "block/blocks.h"
#include "block/vmb.h"
#include "menu_fixture.h"
#include "platform/process.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/exec.h"
#include "velk/modswitch.h"
#include "velk/progtab.h"
#include "velk/startup.h"
#include "velk/texts_table.h"

namespace cad_test {
namespace {

std::string label(int16_t slot) {
    char l[14];
    int16_t code = 0;
    cad::menu_slot(slot, l, code);
    return std::string(l, 14);
}
int16_t code_of(int16_t slot) {
    char l[14];
    int16_t code = 0;
    cad::menu_slot(slot, l, code);
    return code;
}

TEST_F(MenuTest, MenuTextTooLongOrMissingLeavesAnEmptyMenu) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    ASSERT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 5);
    for (int16_t text : {kTooLong, int16_t{20699}}) {
        lines().clear();
        EXPECT_EQ(CAM_EINLES(text), -1) << text;
        EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 0);
        ASSERT_FALSE(lines().empty());
        EXPECT_EQ(lines()[0].rfind("*** CAD-Men\x81 nicht gefunden:", 0), 0u) << lines()[0];
        EXPECT_NE(lines()[0].find(std::to_string(text)), std::string::npos);
    }
}

TEST_F(MenuTest, IndexQueries) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    struct Case {
        int16_t mode, value, result;
    } cases[] = {
        {0, 6, 3},     // by code
        {0, 5, 2},     // a disabled item by its positive code
        {0, 99, 0},    // none
        {5, 2, -5},    // signed code of item 2
        {5, 0, 5},     // item 0: the count
        {10, 0, 120},  // capacity
        {11, 0, 5},    // count
        {12, 121, 5},  // out of range: unchanged
        {12, 3, 3},    // set
        {7, 0, 0},     // other modes
    };
    for (const Case& c : cases) EXPECT_EQ(CAM_INDX(c.mode, c.value), c.result) << c.mode << " " << c.value;
}

TEST_F(MenuTest, SectionMenuShowsItsBlocksInTheMenuColumn) {
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    int16_t rows = 0, s1 = 0, n1 = 0, s2 = 0, n2 = 0, s3 = 0, n3 = 0;
    CAM_TRENN(rows, s1, n1, s2, n2, s3, n3);
    EXPECT_EQ(rows, 36);
    EXPECT_EQ((std::vector<int16_t>{s1, n1, n2, s3, n3}), (std::vector<int16_t>{1, 10, 0, 12, 1}));
    const int16_t w = menu_window();
    EXPECT_EQ(row_text(w, 0), "Ausschnitt    ");
    EXPECT_EQ(row_text(w, 2), "Ausschnitt    ");
    EXPECT_EQ(row_text(w, 35),
              "zur\x81"
              "ck        ")
        << "the way back stands at the bottom";
    EXPECT_EQ(cad::menu_row(36), 12);
    EXPECT_EQ(attribute(w, 0, 0), static_cast<uint16_t>(BFARBE(int16_t{34}))) << "heading";
    EXPECT_EQ(attribute(w, 2, 0), static_cast<uint16_t>(BFARBE(int16_t{33}))) << "item";
    // Without markers the way back follows the other items.
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    EXPECT_EQ(row_text(w, 4),
              "zur\x81"
              "ck        ");
    EXPECT_EQ(attribute(w, 1, 0), static_cast<uint16_t>(BFARBE(int16_t{22}))) << "disabled";
    EXPECT_EQ(row_text(w, 35), std::string(14, ' '));
}

// A dialog greys the menu and shows it again: rows above the first item
// are the normal colour again, not the grey of the hidden menu.
TEST_F(MenuTest, EmptyRowsAboveTheFirstItemAreNotLeftGrey) {
    EXPECT_GT(CMENU(kNoHead, 0, 0), 0);
    ASSERT_EQ(cad::menu_row(1), 0) << "no first block: row 1 is empty";
    const int16_t w = menu_window();
    {
        const cad::MenuHidden hidden;
        EXPECT_EQ(attribute(w, 1, 0), static_cast<uint16_t>(BFARBE(int16_t{22})));
    }
    EXPECT_EQ(attribute(w, 0, 0), static_cast<uint16_t>(BFARBE(int16_t{33})));
    EXPECT_EQ(attribute(w, 1, 0), static_cast<uint16_t>(BFARBE(int16_t{33})));
    EXPECT_EQ(row_text(w, 1), "eins          ");
}

TEST_F(MenuTest, MiddleBlockIsPagedByTheFreeRows) {
    EXPECT_GT(CMENU(kPaged, 0, 0), 0);
    // R 36, block 1 two items, block 3 one: 31 rows for block 2 from row 4.
    EXPECT_EQ(cad::menu_page(), 1);
    EXPECT_EQ(label(cad::menu_row(4)).substr(0, 2), "B1");
    EXPECT_EQ(label(cad::menu_row(34)).substr(0, 3), "B31");
    EXPECT_EQ(cad::menu_row(3), 0) << "no page-up item on the first page";
    EXPECT_EQ(cad::menu_row(35), 124);
    EXPECT_EQ(code_of(124), 30261);
    CAM_AUFT(int16_t{30261});
    EXPECT_EQ(cad::menu_page(), 32);
    EXPECT_EQ(label(cad::menu_row(4)).substr(0, 3), "B32");
    EXPECT_EQ(label(cad::menu_row(12)).substr(0, 3), "B40");
    EXPECT_EQ(cad::menu_row(13), 0);
    EXPECT_EQ(cad::menu_row(3), 123);
    EXPECT_EQ(cad::menu_row(35), 0);
    CAM_AUFT(int16_t{30261});
    EXPECT_EQ(cad::menu_page(), 32) << "no page beyond the last";
    CAM_AUFT(int16_t{30260});
    CAM_AUFT(int16_t{30260});
    EXPECT_EQ(cad::menu_page(), 1);
}

TEST_F(MenuTest, EditingRoutinesStayInsideTheMenu) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    char l[14];
    std::memset(l, ' ', sizeof l);
    std::memcpy(l, "neu", 3);
    int16_t code = 42;
    CAM_ZEILE(int16_t{1}, int16_t{2}, code, l, 14);  // insert before item 2
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 6);
    EXPECT_EQ(KENNSU(int16_t{42}), 2);
    EXPECT_EQ(KENNSU(int16_t{5}), 3);
    CAM_LOEZ(int16_t{2}, int16_t{10});  // more than there are: down to item 1
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 1);
    CAM_BLOCK(int16_t{0}, int16_t{118}, kSmall);  // the last would pass 120
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 1);
    CAM_BLOCK(int16_t{1}, int16_t{1}, kSmall);
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 6);
    EXPECT_EQ(label(6).substr(0, 4), "Kopf");
    // Marks: disable and enable by code, a mark by index, an unknown code.
    const uint8_t off = 0, on = 1;
    CAM_MARK(int16_t{0}, int16_t{6}, off);
    EXPECT_EQ(code_of(3), -6);
    CAM_MARK(int16_t{0}, int16_t{6}, on);
    EXPECT_EQ(code_of(3), 6);
    CAM_MARK(int16_t{256 + 2}, int16_t{4}, on);
    EXPECT_EQ(label(4).substr(0, 2), "**");
    CAM_AUFT(int16_t{0});
    CAM_ANZEIG(int16_t{1});
    const std::string before = row_text(menu_window(), 0);
    CAM_MARK(int16_t{1}, int16_t{777}, on);
    EXPECT_EQ(row_text(menu_window(), 0), before);
}

TEST_F(MenuTest, PagedListPages) {
    CADTA1(int16_t{0}, kTemplate, int16_t{0}, int16_t{100});
    // Block 1 two rows, block 3 one row: M = 36 - 2 - 1 - 2 = 31.
    const int16_t M = 31;
    struct Case {
        int16_t key, first_in, first_out, last_out;
    } cases[] = {
        {0, 50, 1, 31},
        {30261, 1, 32, 62},
        {30260, 10, 1, 31},
        {-1, static_cast<int16_t>(2 * M + 3), static_cast<int16_t>(2 * M + 1), static_cast<int16_t>(3 * M)},
        {-2, 1, 70, 100},
        {30261, 70, 70, 100},  // no page beyond N
    };
    for (const Case& c : cases) {
        int16_t first = c.first_in, last = 0, slot = 0;
        CADTA2(c.key, first, last, slot);
        EXPECT_EQ(first, c.first_out) << c.key;
        EXPECT_EQ(last, c.last_out) << c.key;
        EXPECT_EQ(slot, 5) << "the first slot after the template";
    }
    int16_t first = 0, last = 0, slot = 0;
    CADTA2(int16_t{0}, first, last, slot);
    for (int16_t e = first; e <= last; ++e) {
        char l[14];
        std::memset(l, ' ', sizeof l);
        std::memcpy(l, std::to_string(e).c_str(), std::to_string(e).size());
        int16_t code = e, n = static_cast<int16_t>(slot + e - first);
        CAM_ZEILE(int16_t{0}, n, code, l, 14);
    }
    CADTA3(static_cast<int16_t>(slot + last - first + 1), last);
    EXPECT_EQ(row_text(menu_window(), 3).substr(0, 2), "1 ");
    EXPECT_EQ(cad::menu_row(35), 124) << "entries remain";
    EXPECT_EQ(cad::menu_row(36), 4) << "the way back";
}

// On a tall screen a page of a paged list has more rows than the menu has
// slots after the template: the page holds only the entries the slots
// take, so every row shows an entry and paging on reaches every entry once.
TEST_F(MenuTest, PagedListOnATallScreenShowsEveryEntryOnce) {
    CAD_END(int16_t{0});
    screen_geometry_.rows = 140, screen_geometry_.client_height = 140 * 16;
    geometry_.rows = 140, geometry_.client_height = 140 * 16;
    start(1);
    const int16_t n = 300;
    CADTA1(int16_t{0}, kTemplate, int16_t{0}, n);
    std::vector<int> seen(n + 1, 0);
    int16_t first = 0, key = 0;
    for (int page = 0; page < 20; ++page) {
        int16_t last = 0, slot = 0;
        CADTA2(key, first, last, slot);
        for (int16_t e = first; e <= last; ++e) {
            char l[14];
            std::memset(l, ' ', sizeof l);
            const std::string s = "E" + std::to_string(e);
            std::memcpy(l, s.data(), s.size());
            int16_t code = e, at = static_cast<int16_t>(slot + e - first);
            CAM_ZEILE(int16_t{0}, at, code, l, 14);
        }
        CADTA3(static_cast<int16_t>(slot + last - first + 1), last);
        // The rows between the page marks as the menu window shows them.
        const int16_t w = menu_window();
        const int rows = place(w)[2];
        for (int r = 0; r < rows; ++r) {
            const std::string t = row_text(w, r);
            if (!t.empty() && t[0] == 'E') ++seen[static_cast<size_t>(std::stoi(t.substr(1)))];
            EXPECT_EQ(t.find("$$"), std::string::npos) << "row " << r << " of page " << page;
            EXPECT_EQ(t.find("Optionen"), std::string::npos) << "row " << r << " of page " << page;
        }
        if (last >= n) break;
        // The user pages on with a click on the page-down row (the last
        // row that shows the page mark).
        int down = -1;
        for (int r = 0; r < rows; ++r)
            if (row_text(w, r).rfind(" .....", 0) == 0) down = r;
        ASSERT_GE(down, 0) << "no page-down row on page " << page;
        const std::vector<int16_t> p = place(w);
        steps().push_back(at(p[0] + down, p[1] + 2, 0));
        steps().push_back(at(p[0] + down, p[1] + 2, 901));
        ASSERT_EQ(eing(0), 30261) << "page " << page;
        key = 30261;
    }
    for (int e = 1; e <= n; ++e) EXPECT_EQ(seen[static_cast<size_t>(e)], 1) << "entry " << e;
}

TEST_F(MenuTest, PromptsNestWithinALevel) {
    const int16_t prompt = cad::layout().prompt;
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    CATEXT(int16_t{102}, int16_t{0});
    CATEXT(int16_t{103}, int16_t{0});
    EXPECT_EQ(row_text(prompt, 0).substr(10, 17), "2. Ausschnittecke");
    CATEXR();
    EXPECT_EQ(row_text(prompt, 0).substr(10, 14), "1. Ausschnitte");
    EXPECT_EQ(attribute(prompt, 0, 10), static_cast<uint16_t>(BFARBE(int16_t{41})));
    CATEXR();
    EXPECT_EQ(row_text(prompt, 0), std::string(70, ' '));
}

TEST_F(MenuTest, LevelsRestoreMenuPromptAndStatus) {
    const int16_t status = cad::layout().status;
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    CSTATZ(int16_t{106});
    CATEXT(int16_t{102}, int16_t{0});
    const int16_t level = cad::menu_level();
    // A level that sets its status with mode 0 leaves it on the screen.
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    EXPECT_EQ(cad::menu_level(), level + 1);
    CAM_STATUS(int16_t{0}, int16_t{110});
    CATEXT(int16_t{103}, int16_t{0});
    CMENUR();
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(CAM_INDX(int16_t{11}, int16_t{0}), 5) << "the menu below is back";
    EXPECT_EQ(row_text(menu_window(), 2).substr(0, 5), "sechs");
    EXPECT_EQ(row_text(cad::layout().prompt, 0).substr(10, 14), "1. Ausschnitte");
    EXPECT_EQ(row_text(status, 0).substr(10, 10), "Ausschnitt") << "status of mode 0 stays";
    // With mode 1 the level's end brings the status of the level below back.
    EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    CSTATZ(int16_t{108});
    EXPECT_EQ(row_text(status, 0).substr(10, 8), "zuviele ");
    CMENUR();
    EXPECT_EQ(row_text(status, 0).substr(10, 10), "Ausschnitt");
    EXPECT_EQ(CADINFO(int16_t{201}), 1) << "the menu is enabled after it was drawn";
}

// The program's status line reaches the CAD status window through the
// menu level's status text.
TEST_F(MenuTest, StartUpStatusLineGoesThroughTheMenuLevel) {
    STATUSK(int16_t{102});
    EXPECT_EQ(row_text(cad::layout().status, 0).substr(10, 17), "1. Ausschnittecke");
}

// A module switch with an empty table in a system folder of its own.
class ModuleSwitchTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", dir_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(1), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        int16_t start[7];
        QUER_SINI(kZero, start);
        start[2] = 3000;
        start[3] = 20050;
        switch_ = QUER_INI(kZero, start);
        ASSERT_GT(switch_, 0);
    }
    void TearDown() override {
        QUER_ZU(kZero, switch_);
        block::vmb_reset();
        block::blocks_reset();
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        MenuTest::TearDown();
    }

    static constexpr int16_t kZero = 0;
    plat_test::TempDir dir_;
    std::string old_velk_;
    bool had_velk_ = false;
    int16_t switch_ = 0;
};

// "Konfigurieren" in the module switch's sub-menu runs its dialog and then
// shows the CAD menu again, here greyed before.
TEST_F(ModuleSwitchTest, ConfigurationShowsTheMenuAgain) {
    EXPECT_GT(CMENU(kSmall, 0, 0), 0);
    const auto look = [] {
        std::vector<uint16_t> a;
        for (int r = 0; r < 5; ++r) a.push_back(attribute(menu_window(), r, 1));
        return a;
    };
    const std::vector<uint16_t> shown = look();
    CAM_ANZEIG(int16_t{10});
    ASSERT_NE(look(), shown);

    steps().push_back(key(13));  // the only item: "Konfigurieren"
    steps().push_back(key(27));  // the dialog left unchanged
    const int16_t menu = 5, item = 20;
    EXPECT_EQ(QUER_MEN(menu, switch_, kSmall, item), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(look(), shown);
}

// The module switch opened from a menu item (as the area management does
// with its item 50): the box opens beside the item's row, ends left of the
// menu column, and the prompt line asks for a menu function while it waits.
TEST_F(ModuleSwitchTest, OpensBesideTheChosenItemWithItsPrompt) {
    // The user clicks "sechs" in the menu of text kSmall.
    int16_t clicked = -1;
    click_menu("sechs", &clicked);
    const int16_t code = eing(kSmall);
    ASSERT_EQ(code, 6);

    std::string prompt;
    std::vector<int16_t> box;
    Step look = key(27);
    look.check = [&] {
        prompt = row_text(cad::layout().prompt, 0);
        box = place(screen::window_at(screen::window_count())->number);
    };
    steps().push_back(look);
    EXPECT_EQ(QUER_MEN(int16_t{5}, switch_, kSmall, code), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_NE(prompt.find("Men\x81"
                          "funktion w\x84hlen"),
              std::string::npos)
        << prompt;
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(box[0], clicked - 1) << "the first entry stands in the clicked row";
    EXPECT_EQ(box[1] + box[3], 100 - 12) << "the box ends left of the menu column";
    EXPECT_EQ(row_text(cad::layout().prompt, 0).find("funktion w\x84hlen"), std::string::npos)
        << "the prompt is restored";
}

// The calling program's fixed switch items (start word 5, 46 bytes each)
// and a switch over them and the stored table; the rows of the switch's
// box while it waits; the program requested through the control block.
class ModuleSwitchItemsTest : public ModuleSwitchTest {
  protected:
    static constexpr int16_t kFixed = 20620;
    static constexpr uint32_t kFixedOwner = 4713;
    void TearDown() override {
        _EXECPROC(nullptr);
        velk::texts::unregister_table(kFixedOwner);
        ModuleSwitchTest::TearDown();
    }
    // A new switch (the fixture's goes: message 1020 finds "QSTART" by name)
    // over the stored entries, with a fixed item of menu 5 for the program
    // when one is given.
    void open(const std::vector<velk::modswitch::Entry>& stored, int16_t program = 0, int16_t options = 0) {
        QUER_ZU(kZero, switch_);  // first: closing stores its table
        switch_ = 0;
        programs({{131, "CV_SETUP"}, {132, "CV_INDEX"}});
        if (program > 0) fixed(program, options);
        const std::vector<uint8_t> table = velk::modswitch::encode_table(stored);
        ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{3000}, table.data(), static_cast<int16_t>(table.size())), 0);
        int16_t start[7];
        QUER_SINI(kZero, start);
        start[2] = 3000;
        start[3] = 20050;
        start[5] = program > 0 ? kFixed : int16_t{0};
        switch_ = QUER_INI(kZero, start);
        ASSERT_GT(switch_, 0);
        std::memset(&block_, 0, sizeof block_);
        _EXECPROC(&block_);
    }
    static void programs(const std::vector<std::pair<uint16_t, std::string>>& list) {
        std::vector<uint8_t> table(velk::progtab::kTableBytes, 0);
        for (size_t i = 0; i < list.size(); ++i) {
            uint8_t* p = table.data() + 12 * i;
            p[0] = static_cast<uint8_t>(list[i].first & 0xFF), p[1] = static_cast<uint8_t>(list[i].first >> 8);
            std::memset(p + 4, ' ', 8);
            std::memcpy(p + 4, list[i].second.data(), list[i].second.size());
        }
        ASSERT_EQ(CNFSHR(int16_t{1}, int16_t{velk::progtab::kRecord}, table.data(), static_cast<int16_t>(table.size())),
                  0);
    }
    void fixed(int16_t program, int16_t options) {
        std::string item(46, ' ');
        for (int i = 0; i < 3; ++i) {
            const int16_t w = i == 0 ? int16_t{5} : i == 1 ? program : options;
            item[2 * i] = static_cast<char>(w & 0xFF), item[2 * i + 1] = static_cast<char>(w >> 8);
        }
        item.replace(6, 12, "Projektdatei");
        std::vector<velk::texttab::Text> texts{{kFixed, item}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        fixed_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(kFixedOwner, fixed_.data(), static_cast<uint32_t>(fixed_.size())), 0);
    }
    // Runs the switch's box with one key; its rows as they were shown.
    std::vector<std::string> run(int16_t k, int16_t expected) {
        std::vector<std::string> rows;
        Step s = key(k);
        s.check = [&] {
            const int16_t w = screen::window_at(screen::window_count())->number;
            for (int16_t r = 0; r < 8; ++r) rows.push_back(row_text(w, r));
        };
        steps().push_back(s);
        EXPECT_EQ(QUER_MEN(int16_t{5}, switch_, kSmall, int16_t{6}), expected);
        EXPECT_TRUE(steps().empty());
        EXPECT_FALSE(ran_out());
        return rows;
    }
    static bool has(const std::vector<std::string>& rows, const std::string& text) {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    static velk::modswitch::Entry entry(int16_t menu, int16_t program, const std::string& module,
                                        const std::string& label) {
        velk::modswitch::Entry e;
        e.menu = menu, e.program = program, e.module = module, e.label = label;
        return e;
    }
    std::vector<uint8_t> fixed_;
    velk::exec::ExecBlock block_{};
};

// A fixed item that nobody configured starts its program: program 131 is
// called, and the menu path is recorded unless the item's option bit 1
// says not to.
TEST_F(ModuleSwitchItemsTest, AFixedItemStartsItsProgram) {
    for (const int16_t options : {0, 2}) {
        records().erase({2, 20050});
        open({}, 131, options);
        const std::vector<std::string> rows = run(13, 9999);  // the first item
        EXPECT_TRUE(has(rows, "Projektdatei")) << options;
        EXPECT_EQ(block_.action, 2) << options;
        EXPECT_STREQ(block_.requested, "CV_SETUP.DLL") << options;
        int16_t program = 0, klass = 0;
        EXPECT_EQ(QUER_INFO(kZero, switch_, program, klass), 0);
        EXPECT_EQ(program, 131);
        EXPECT_EQ(records().count({2, 20050}), options == 0 ? 1u : 0u) << "menu path recorded";
        velk::texts::unregister_table(kFixedOwner);
    }
}

// An entry whose program left the program table is not offered; the others
// of the menu are.
TEST_F(ModuleSwitchItemsTest, AnEntryWhoseProgramIsGoneIsNotOffered) {
    open({entry(5, 999, "GONE", "Weggefallen"), entry(5, 132, "", "Dateiindex")});
    const std::vector<std::string> rows = run(27, 0);
    EXPECT_TRUE(has(rows, "Dateiindex"));
    EXPECT_TRUE(has(rows, "Konfigurieren"));
    EXPECT_FALSE(has(rows, "Weggefallen"));
    EXPECT_EQ(block_.action, 0) << "nothing requested";
}

}  // namespace
}  // namespace cad_test
