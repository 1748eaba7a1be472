// The key script format: keys, modifiers, clicks, messages, text, errors.
#include "platform/keyscript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::InputEvent;
using plat::Key;

// Feeds short scripts to keyscript_parse and compares the items that come back. One test maps
// single lines to the fields of their first event, one joins typed characters across several
// lines, one uses the overload that also collects box answers, and the last wants malformed lines
// refused with their line number. The tests share no state: each parse gets fresh output vectors
// and its own `bad`.
TEST(KeyScript, Lines) {
    struct Case {
        const char* line;
        InputEvent::Kind kind;
        Key key;
        uint8_t ch, mods, button;
        int32_t x, y, user;
    };
    const Case cases[] = {
        {"<Enter>", InputEvent::Kind::kKey, Key::kEnter, 13, 0, 0, 0, 0, 0},
        {"<esc>", InputEvent::Kind::kKey, Key::kEscape, 27, 0, 0, 0, 0, 0},
        {"<Ctrl+Left>", InputEvent::Kind::kKey, Key::kLeft, 0, plat::kModCtrl, 0, 0, 0, 0},
        {"<Shift+Alt+F12>", InputEvent::Kind::kKey, Key::kF12, 0, plat::kModShift | plat::kModAlt, 0, 0, 0, 0},
        {"<Alt+x>", InputEvent::Kind::kKey, Key::kNone, 'x', plat::kModAlt, 0, 0, 0, 0},
        {"<Alt>", InputEvent::Kind::kKey, Key::kAlt, 0, 0, 0, 0, 0, 0},
        {"<Space>", InputEvent::Kind::kKey, Key::kNone, ' ', 0, 0, 0, 0, 0},
        {"<Click 5 10>", InputEvent::Kind::kButtonDown, Key::kNone, 0, 0, 1, 10, 5, 0},
        {"<RClick 0 3>", InputEvent::Kind::kButtonDown, Key::kNone, 0, 0, 3, 3, 0, 0},
        {"<User 2>", InputEvent::Kind::kUser, Key::kNone, 0, 0, 0, 0, 0, 2},
        {"<Close>", InputEvent::Kind::kClose, Key::kNone, 0, 0, 0, 0, 0, 0},
        {"'<Enter>", InputEvent::Kind::kKey, Key::kNone, '<', 0, 0, 0, 0, 0},
        {"\xc3\xa4", InputEvent::Kind::kKey, Key::kNone, 0x84, 0, 0, 0, 0, 0},  // UTF-8 a-umlaut
    };
    for (const Case& c : cases) {
        std::vector<plat::ScriptItem> items;
        int32_t bad = -1;
        ASSERT_TRUE(plat::keyscript_parse(c.line, items, bad)) << c.line;
        ASSERT_FALSE(items.empty()) << c.line;
        // Just the first item is compared, since a text line can give more: "'<Enter>" must start
        // with a plain '<', which shows that the leading quote turns the key name into text.
        const InputEvent& e = items[0].event;
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.key, c.key) << c.line;
        EXPECT_EQ(e.ch, c.ch) << c.line;
        EXPECT_EQ(e.modifiers, c.mods) << c.line;
        EXPECT_EQ(e.button, c.button) << c.line;
        EXPECT_EQ(e.x, c.x) << c.line;
        // Clicks are written row first: "<Click 5 10>" has to arrive as y 5 and x 10.
        EXPECT_EQ(e.y, c.y) << c.line;
        EXPECT_EQ(e.user, c.user) << c.line;
        EXPECT_EQ(items[0].in_cells, c.kind == InputEvent::Kind::kButtonDown) << c.line;
    }
}

TEST(KeyScript, TextCommentsAndBlankLines) {
    std::vector<plat::ScriptItem> items;
    int32_t bad = -1;
    // The comment, its CRLF ending and the empty line must add no items, and neither may the line
    // break after "ab c", or `typed` would hold more than "ab c|".
    ASSERT_TRUE(plat::keyscript_parse("# a comment\r\n\nab c\r\n<Tab>", items, bad));
    std::string typed;
    for (const auto& i : items) typed += i.event.key == Key::kTab ? '|' : static_cast<char>(i.event.ch);
    EXPECT_EQ(typed, "ab c|");
}

TEST(KeyScript, BoxAnswersAreKeptApart) {
    std::vector<plat::ScriptItem> items;
    std::vector<plat::Answer> answers;
    int32_t bad = -1;
    // The two spellings differ in case on purpose; the one item left is the key x.
    ASSERT_TRUE(plat::keyscript_parse("<Box Yes>\nx\n<box no>\n", items, answers, bad));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(answers, (std::vector<plat::Answer>{plat::Answer::kYes, plat::Answer::kNo}));
}

TEST(KeyScript, BadLinesAreNamed) {
    // A valid first line precedes each bad one, so the expected 2 proves that lines are counted
    // from 1 and that parsing got past "ok".
    for (const char* text : {"ok\n<Nope>", "ok\n<Box Maybe>", "ok\n<Click 1>", "ok\n<Click -1 2>", "ok\n<User x>",
                             "ok\n<F13>", "ok\n<Ctrl+>", "ok\n\xff"}) {
        std::vector<plat::ScriptItem> items;
        int32_t bad = 0;
        EXPECT_FALSE(plat::keyscript_parse(text, items, bad)) << text;
        EXPECT_EQ(bad, 2) << text;
    }
}

}  // namespace
