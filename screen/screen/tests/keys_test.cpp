// The accelerator table: its size and order, and the codes it gives.
#include "screen/keys.h"

#include <gtest/gtest.h>

namespace {

using plat::Key;
constexpr uint8_t S = plat::kModShift, C = plat::kModCtrl, A = plat::kModAlt;

plat::InputEvent key(Key k, uint8_t mods = 0, uint8_t ch = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = mods;
    ev.ch = ch;
    return ev;
}

TEST(Keys, TableHas159EntriesEndingWithCtrlF12) {
    const auto t = screen::accelerator_table();
    ASSERT_EQ(t.size(), screen::kAccelEntries);
    EXPECT_EQ(t.front().key, Key::kEscape);
    EXPECT_EQ(t.back().key, Key::kF12);
    EXPECT_EQ(t.back().modifiers, C);
    EXPECT_EQ(t.back().code, screen::kKeyCtrlF12);
    // No key with its modifiers appears twice.
    for (size_t i = 0; i < t.size(); ++i)
        for (size_t j = i + 1; j < t.size(); ++j)
            EXPECT_FALSE(t[i].key == t[j].key && t[i].ch == t[j].ch && t[i].modifiers == t[j].modifiers)
                << i << " " << j;
}

TEST(Keys, Codes) {
    struct Case {
        plat::InputEvent ev;
        int16_t code;
    };
    const Case cases[] = {
        {key(Key::kEscape), 27},
        {key(Key::kEnter, A), 10},
        {key(Key::kTab, S), 398},
        {key(Key::kTab, C), 397},
        {key(Key::kUp, S), 256},
        {key(Key::kDown, S), 385},
        {key(Key::kDown, A), 257},
        {key(Key::kLeft, C), 263},
        {key(Key::kRight, C), 262},
        {key(Key::kInsert, C), 368},
        {key(Key::kHome, C), 390},
        {key(Key::kPageDown, A), 389},
        {key(Key::kBackspace, C), 127},
        {key(Key::kNone, 0, ' '), 32},
        {key(Key::kNone, C, 'a'), 1},
        {key(Key::kNone, C, 26), 26},
        {key(Key::kNone, A, 'z'), 602},
        {key(Key::kNone, A, '0'), 560},
        {key(Key::kF1), 272},
        {key(Key::kF12, S), 299},
        {key(Key::kF1, A), 304},
        {key(Key::kF10, C), 329},
        // No rule: the key yields its character, or nothing.
        {key(Key::kNone, 0, 'a'), 0},
        {key(Key::kUp, C), 0},
        {key(Key::kDelete, C), 0},
        {key(Key::kNone, C, '5'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::accelerator_code(c.ev), c.code)
            << static_cast<int>(c.ev.key) << " mods " << int(c.ev.modifiers) << " ch " << int(c.ev.ch);
}

// Keys the table has no rule for give the character the keyboard gives.
TEST(Keys, CharactersOfKeysWithoutARule) {
    struct Case {
        plat::InputEvent ev;
        int16_t code;
    };
    const Case cases[] = {
        {key(Key::kEnter, C), 10},  // the accept key of masks
        {key(Key::kEnter, C | S), 10},
        {key(Key::kEscape, S), 27},
        {key(Key::kEscape, C), 27},
        {key(Key::kEscape, A), 0},  // a system key
        // Alt with a key the table lacks: a system character, no code.
        {key(Key::kNone, A | S, 'A'), 0},
        {key(Key::kNone, A, ' '), 0},
        {key(Key::kNone, A | S, '!'), 0},
        {key(Key::kNone, A, '\x84'), 0},
        {key(Key::kNone, C | S, 'C'), 3},  // the control code, not the letter
        {key(Key::kNone, C, 'c'), 3},
        {key(Key::kNone, C | A, '@'), '@'},  // AltGr: the keyboard's third character
        {key(Key::kNone, S, 'A'), 'A'},
        {key(Key::kNone, 0, '\x84'), 0x84},
        {key(Key::kUp, C), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen::character_code(c.ev), c.code)
            << static_cast<int>(c.ev.key) << " mods " << int(c.ev.modifiers) << " ch " << int(c.ev.ch);
}

}  // namespace
