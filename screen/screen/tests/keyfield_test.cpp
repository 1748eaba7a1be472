// Key fields: clicks, per-row codes, disabled fields, window groups, Tab
// and the mark, hot keys, table edits.
#include "screen/keyfield.h"

#include <gtest/gtest.h>

#include "block/heap.h"
#include "platform/display.h"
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
        screen::set_active_window_hook(active_window);
        int16_t a = kCellH, b = kCellW;
        MZPOS(int16_t{102}, a, b);
    }
    void TearDown() override { screen::set_active_window_hook(nullptr); }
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
    EXPECT_EQ(def(3, 0, 1, 1, 54), -1);  // full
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
