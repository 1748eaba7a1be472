// Key fields: clicks, per-row codes, disabled fields, window groups, Tab
// and the mark, hot keys, table edits.
#include "screen/keyfield.h"

#include <gtest/gtest.h>

#include "block/heap.h"
#include "platform/display.h"
#include "platform/memory.h"
#include "screen/keylevel.h"
#include "screen/inkey.h"

namespace {

int16_t g_active = 0x0101;
int16_t active_window() { return g_active; }

constexpr int16_t kCellW = 8, kCellH = 16;

void click_cell(int16_t row, int16_t column, uint8_t button = 1) {
    plat::InputEvent ev;
    ev.kind = plat::InputEvent::Kind::kButtonDown;
    ev.button = button;
    ev.x = column * kCellW + kCellW / 2;
    ev.y = row * kCellH + kCellH / 2;
    plat::display_post_event(ev);
}

void type(uint8_t ch, plat::Key k = plat::Key::kNone, uint8_t mods = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.ch = ch;
    ev.modifiers = mods;
    plat::display_post_event(ev);
}

int16_t inkey(int16_t mode = 0x20) { return INKEY(mode); }

int16_t def(int16_t row, int16_t column, int16_t height, int16_t width, int16_t code, uint16_t flags = 0) {
    const int16_t options = static_cast<int16_t>(flags << 8);
    return TASTDEF(options, row, column, height, width, code);
}

int16_t mark(int16_t mode, int16_t code) { return TASTMARK(mode, code); }

class KeyFields : public ::testing::Test {
  protected:
    void SetUp() override {
        _HEAP_INI();
        screen::registry_reset();
        screen::inkey_reset();
        plat::display_reset();
        g_active = 0x0101;
        saved_hook_ = screen::set_active_window_hook(active_window);
        int16_t a = kCellH, b = kCellW;
        MZPOS(int16_t{102}, a, b);
    }
    // The window stack's own hook comes back for the tests after this one.
    void TearDown() override { screen::set_active_window_hook(saved_hook_); }
    screen::ActiveWindowHook saved_hook_ = nullptr;
    static void table(int16_t options = 0, int16_t n = 10) { ASSERT_EQ(TASTEB(int16_t{0}, options, n), 0); }
};

TEST_F(KeyFields, ClicksGiveMinusTheFieldCode) {
    table();
    def(3, 10, 5, 20, 2001, screen::kFieldPerRow);
    def(10, 0, 1, 8, 1005);
    def(11, 0, 1, 8, 1006);
    EXPECT_EQ(mark(20, 1006), 3);  // disabled
    def(12, 0, 1, 8, 1007, screen::kFieldRightPlusOne);
    struct Case {
        int16_t row, column;
        uint8_t button;
        int16_t code;  // 0: swallowed or left alone, the next 'x' comes
    };
    const Case cases[] = {
        {5, 12, 1, -2003}, {3, 10, 1, -2001}, {7, 29, 1, -2005}, {8, 12, 1, 13},  // below: Enter
        {10, 7, 1, -1005}, {11, 0, 1, 0},     {12, 1, 3, -1008}, {10, 1, 3, 902},
    };
    for (const Case& c : cases) {
        click_cell(c.row, c.column, c.button);
        type('x');
        EXPECT_EQ(inkey(), c.code == 0 ? 'x' : c.code) << c.row << "," << c.column;
        if (c.code != 0) {
            EXPECT_EQ(inkey(), 'x');
        }
    }
    // Without mode bit 0x20 the table stays out of it.
    click_cell(10, 1);
    EXPECT_EQ(inkey(0), 13);
}

TEST_F(KeyFields, OnlyTheActiveGroupsTableReacts) {
    table();
    def(1, 1, 1, 5, 10);
    g_active = 0x0201;
    table();
    def(1, 1, 1, 5, 20);
    click_cell(1, 2);
    EXPECT_EQ(inkey(), -20);
    g_active = 0x0102;  // another window of the first group
    click_cell(1, 2);
    EXPECT_EQ(inkey(), -10);
    EXPECT_EQ(TASTER(), 0);
    click_cell(1, 2);
    EXPECT_EQ(inkey(0x24 | 0x80), 901);  // its table is gone
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), 1);
}

// A level of one's own is closed by its token: one that did not open (its
// memory refused, INKEY's input objects full) closes nothing, and one whose
// table is gone closes nothing either, also when another level took its
// handle since.
TEST_F(KeyFields, ALevelClosesItsOwnTableOrNothing) {
    table();
    def(1, 1, 1, 5, 10);  // the caller's level and field
    const auto callers_field_works = [] {
        click_cell(1, 2);
        return inkey() == -10;
    };
    plat::alloc_fail_arm(1);  // the table's record
    const int32_t refused = screen::open_key_level(int16_t{0}, int16_t{0}, int16_t{4});
    plat::alloc_fail_disarm();
    EXPECT_LT(refused, 0);
    EXPECT_EQ(screen::close_key_level(refused), screen::kPozUnknown);
    EXPECT_TRUE(callers_field_works());

    for (int16_t h = 1; INP_OBJ(int16_t{10}, int16_t{0}) < 20; ++h) INP_OBJ(int16_t{2}, static_cast<int16_t>(500 + h));
    const int32_t no_room = screen::open_key_level(int16_t{0}, int16_t{0}, int16_t{4});
    EXPECT_LT(no_room, 0);
    EXPECT_EQ(screen::close_key_level(no_room), screen::kPozUnknown);
    INP_OBJ(int16_t{110}, int16_t{1});  // only the caller's table stays listed
    EXPECT_TRUE(callers_field_works());

    g_active = 0x0201;
    const int32_t gone = screen::open_key_level(int16_t{0}, int16_t{0}, int16_t{4});
    ASSERT_GT(gone, 0);
    const auto handle = static_cast<int16_t>(gone & 0xffff);
    EXPECT_EQ(POZ_LOE(handle), 0);  // as its window closed
    {
        const screen::KeyLevel other(int16_t{0}, int16_t{0}, int16_t{4});
        ASSERT_TRUE(other.opened());
        EXPECT_EQ(other.status() & 0xffff, handle);  // the same handle again
        EXPECT_EQ(screen::close_key_level(gone), screen::kPozUnknown);
        EXPECT_EQ(TASTIX(int16_t{0}, int16_t{0}), 0) << "the other level is still there";
    }
    EXPECT_EQ(TASTIX(int16_t{0}, int16_t{0}), screen::kPozUnknown) << "closed by its own guard";
    g_active = 0x0101;
    EXPECT_TRUE(callers_field_works());
}

TEST_F(KeyFields, TabStepsTheMarkOverMarkableFields) {
    table(screen::kTasEnterTab);
    def(1, 0, 1, 5, 31, screen::kFieldMarkable);
    def(2, 0, 1, 5, 32);
    def(3, 0, 1, 5, 33, screen::kFieldMarkable);
    EXPECT_EQ(mark(5, 31), 1);
    type(9, plat::Key::kTab);
    type('x');
    EXPECT_EQ(inkey(), 'x');
    EXPECT_EQ(mark(15, 0), 33);
    type(9, plat::Key::kTab);
    type(13, plat::Key::kEnter);
    EXPECT_EQ(inkey(), -31);
    type(0, plat::Key::kTab, plat::kModShift);
    type('x');
    EXPECT_EQ(inkey(), 'x');
    EXPECT_EQ(mark(15, 0), 33);
}

TEST_F(KeyFields, HotKeysAndDisabling) {
    table();
    def(1, 0, 1, 5, 41);
    def(2, 0, 1, 5, 42);
    EXPECT_EQ(TASTHOT(int16_t{42}, int16_t{'k'}, int16_t{272}), 2);
    type('K');
    EXPECT_EQ(inkey(), -42);
    type(0, plat::Key::kF1);
    EXPECT_EQ(inkey(), -42);
    EXPECT_EQ(mark(20, 42), 2);  // disabled: hot keys ignored
    type('k');
    EXPECT_EQ(inkey(), 'k');
    EXPECT_EQ(mark(21, 42), 2);
    type('k');
    EXPECT_EQ(inkey(), -42);
}

TEST_F(KeyFields, TableEdits) {
    EXPECT_EQ(def(0, 0, 1, 1, 1), screen::kPozUnknown);  // no table
    table(0, 3);
    EXPECT_EQ(def(0, 0, 1, 1, 51, screen::kFieldInFront), 1);
    EXPECT_EQ(def(1, 0, 1, 1, -52), 1);  // before the kept-in-front field; code made positive
    EXPECT_EQ(mark(0, 51), 2);
    EXPECT_EQ(mark(0, 52), 1);
    EXPECT_EQ(def(2, 0, 1, 1, 53), 2);
    EXPECT_EQ(def(3, 0, 1, 1, 54), -1);            // full
    EXPECT_EQ(TASTIX(int16_t{2}, int16_t{7}), 3);  // larger count: unchanged
    EXPECT_EQ(TASTLOE(int16_t{53}, int16_t{0}), 2);
    EXPECT_EQ(mark(0, 51), 2);
    EXPECT_EQ(TASTAEND(int16_t{10}, int16_t{52}, int16_t{60}, int16_t{0}), 1);  // new code
    EXPECT_EQ(TASTAEND(int16_t{0}, int16_t{60}, int16_t{9}, int16_t{4}), 1);    // moved to 9,4
    click_cell(9, 4);
    EXPECT_EQ(inkey(), -60);
    EXPECT_EQ(TASTIX(int16_t{2}, int16_t{1}), 1);
    EXPECT_EQ(mark(0, 51), 0);
}

}  // namespace

#include <cstring>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "runtime/texttables.h"
#include "screen/textwin.h"
#include "velk/le.h"
#include "velk/texts_table.h"
#include "window_fixture.h"

namespace {

// One button entry, field by field.
void add_button(std::vector<uint8_t>& out, int16_t code, int16_t row, int16_t column, char align, int8_t hot_first,
                int8_t hot_last, int16_t hot1, const char* label) {
    uint8_t e[screen::kButtonEntrySize];
    std::memset(e, 0, sizeof e);
    velk::put_le16(e, static_cast<uint16_t>(code));
    velk::put_le16(e + 2, static_cast<uint16_t>(row));
    velk::put_le16(e + 4, static_cast<uint16_t>(column));
    e[6] = static_cast<uint8_t>(align);
    e[8] = static_cast<uint8_t>(hot_first);
    e[9] = static_cast<uint8_t>(hot_last);
    velk::put_le16(e + 10, static_cast<uint16_t>(hot1));
    std::memset(e + 14, ' ', 20);
    std::memcpy(e + 14, label, std::strlen(label));
    out.insert(out.end(), e, e + sizeof e);
}

class Buttons : public screen_test::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        int16_t a = 16, b = 8;
        MZPOS(int16_t{102}, a, b);
        window_ = swind(0, 0, 12, 60, 0);
        ASSERT_GT(window_, 0);
        ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{10}), 0);
    }
    void TearDown() override {
        if (module_ != 0) velk::texttable_detach(module_);
        ScreenTest::TearDown();
    }
    void click(int16_t row, int16_t column) {
        int16_t ar = 0, ac = 0, rr = row, rc = column;
        ABSCUR(int16_t{2}, ar, ac, rr, rc);
        plat::InputEvent ev;
        ev.kind = plat::InputEvent::Kind::kButtonDown;
        ev.button = 1;
        ev.x = ac * 8 + 4;
        ev.y = ar * 16 + 8;
        plat::display_post_event(ev);
    }
    // Registers a text table holding `bytes` as text 60001.
    void button_text(const std::vector<uint8_t>& bytes) {
        table_ = velk::texttab::build_table({velk::texttab::Text{60001, std::string(bytes.begin(), bytes.end())}});
        module_ = velk::texttable_attach("TESTBTN.DLL", table_.data(), static_cast<uint32_t>(table_.size()));
    }
    int16_t window_ = 0;
    uint32_t module_ = 0;
    std::vector<uint8_t> table_;
};

TEST_F(Buttons, EntriesBecomeLabelledFieldsWithHotKeys) {
    std::vector<uint8_t> entries;
    add_button(entries, 11, 2, 5, ' ', 1, 1, 'O', "OK");
    add_button(entries, 12, 2, 20, 'L', 0, 0, 0, "Abbruch");  // ends at column 20
    add_button(entries, 13, 2, 40, 'M', 0, 0, 0, "Hilfe");    // centred on 40
    EXPECT_EQ(TASTDES(int16_t{0}, entries.data(), int16_t{3}), 3);
    const std::string row = row_text(window_, 2);
    EXPECT_EQ(row.substr(5, 2), "OK");
    EXPECT_EQ(row.substr(13, 7), "Abbruch");
    EXPECT_EQ(row.substr(38, 5), "Hilfe");
    plat::InputEvent o;
    o.ch = 'o';
    plat::display_post_event(o);
    EXPECT_EQ(INKEY(int16_t{0x20}), -11);
    click(2, 19);
    EXPECT_EQ(INKEY(int16_t{0x20}), -12);
    click(2, 20);  // behind the label
    EXPECT_EQ(INKEY(int16_t{0x20 | 0x80}), 901);
}

// Greying a field and giving it back its colour (messages 222, 223) work on
// the field's own cells, wherever its window stands on the screen; other
// text of the window keeps its colour.
TEST_F(Buttons, GreyedFieldIsRecolouredWhereItStands) {
    const int16_t dialog = swind(3, 2, 15, 50, screen::kOptFramed);  // inner area from row 3, column 2
    ASSERT_GT(dialog, 0);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{10}), 0);
    const int16_t plain = 3;
    BTEXTF(int16_t{4}, int16_t{4}, plain, "andere", 6);  // where the field's screen place lies inside
    EXPECT_GT(TASTEX(int16_t{1}, int16_t{2}, int16_t{15}, "Knopf", 5, int16_t{5}, int16_t{31}), 0);
    struct Case {
        int16_t mode, colour;
    } cases[] = {{22, 28}, {23, 15}};
    for (const Case& c : cases) {
        mark(c.mode, 31);
        for (int16_t column = 2; column < 7; ++column)
            EXPECT_EQ(attr_at(dialog, 1, column), static_cast<uint16_t>(BFARBE(c.colour))) << c.mode << " " << column;
        for (int16_t column = 4; column < 10; ++column)
            EXPECT_EQ(attr_at(dialog, 4, column), static_cast<uint16_t>(BFARBE(plain))) << c.mode << " " << column;
    }
}

TEST_F(Buttons, RowLayoutPacksLeftMiddleRight) {
    std::vector<uint8_t> entries;
    add_button(entries, 21, 0, 0, 'L', 0, 0, 0, "Ja");
    add_button(entries, 22, 0, 0, 'M', 0, 0, 0, "Nein");
    add_button(entries, 23, 0, 0, 'R', 0, 0, 0, "Hilfe");
    button_text(entries);
    EXPECT_GT(TASTVERT(int16_t{5}, int16_t{0}, int16_t{40}, int16_t{-5535}, int16_t{2 | 4 | 8}), 0);
    const std::string row = row_text(window_, 5);
    EXPECT_EQ(row.substr(1, 2), "Ja");                     // from left + 1
    EXPECT_EQ(row.substr(16, 4), "Nein");                  // 0 + 3 + (40 - 3 - 5 - 6 + 1) / 2
    EXPECT_EQ(row.substr(34, 5), "Hilfe");                 // ends at left + width
    EXPECT_EQ(TASTDPT(int16_t{0}, int16_t{-5534}), -999);  // no such text
}

// A row laid out while memory is refused is made whole or not at all, and
// TASTVERT answers the refusal itself, not its guard.
TEST_F(Buttons, ARefusedRowIsMadeWholeOrNotAtAll) {
    std::vector<uint8_t> entries;
    add_button(entries, 21, 0, 0, 'L', 0, 0, 0, "Ja");
    add_button(entries, 22, 0, 0, 'M', 0, 0, 0, "Nein, nicht sichern");  // longer than a short string
    add_button(entries, 23, 0, 0, 'R', 0, 0, 0, "Hilfe");
    button_text(entries);
    int16_t before = 0;
    plat_test::allocation_walk(
        [&] {
            TASTER();
            ASSERT_EQ(TASTEB(int16_t{0}, int16_t{0}, int16_t{10}), 0);
            before = TASTIX(int16_t{0}, int16_t{0});
        },
        [&] { return int64_t{TASTVERT(int16_t{5}, int16_t{0}, int16_t{40}, int16_t{-5535}, int16_t{2 | 4 | 8})}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
            EXPECT_EQ(TASTIX(int16_t{0}, int16_t{0}), result < 0 ? before : before + 3) << "answered " << result;
        });
    EXPECT_EQ(row_text(window_, 5).substr(1, 2), "Ja");
}

}  // namespace

namespace {

TEST_F(Buttons, DumpsGoToTheProtocol) {
    TASTDEF(int16_t{0}, int16_t{1}, int16_t{2}, int16_t{1}, int16_t{5}, int16_t{77});
    INP_DUMP(int16_t{0});
    TASTDUMP(int16_t{0});
    const std::string p = protocol();
    EXPECT_NE(p.find("------ INKEY-Objekttabelle -------"), std::string::npos);
    EXPECT_NE(p.find("TAS_FUNC"), std::string::npos);
    EXPECT_NE(p.find(" Nr  Kenn     Min-Pos-Max         Flags               Hotkeys"), std::string::npos);
    EXPECT_NE(p.find(" ----------------Schaltfl\x84"
                     "chen------------------"),
              std::string::npos);
    EXPECT_NE(p.find("     77"), std::string::npos);
}

}  // namespace
