// The symbol choice dialog driven by keys: pages of a group, the cells of
// the last page, and a symbol chosen with F2 into a typed text.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "alloc_walk.h"
#include "block/stb.h"
#include "cad/attributes.h"
#include "cad/symbols.h"
#include "menu_fixture.h"
#include "screen/keycodes.h"
#include "test_dir.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/textedit.h"

namespace cad_test {
namespace {

class SymbolChoiceTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        file_ = dir_ / "velk7.syb";
        cad::set_symbol_files(file_.c_str(), (dir_ / "none.syb").c_str());
    }
    void TearDown() override {
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        MenuTest::TearDown();
    }
    // Keys given to the chooser opened on `start`, and the number it ends on.
    struct KeyCase {
        const char* what;
        std::vector<int16_t> keys;
        int16_t start, chosen;
    };
    void expect_choice(const KeyCase& c) {
        for (int16_t k : c.keys) steps().push_back(key(k));
        int16_t num = c.start;
        EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), 0) << c.what;
        EXPECT_EQ(num, c.chosen) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        steps().clear();
    }
    // Symbols first..last (unit squares), and one group when given.
    void build(int16_t first, int16_t last, const char* group = nullptr, int16_t from = 0, int16_t to = 0) {
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        const float square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        for (int16_t n = first; n <= last; ++n) {
            char name[40];
            std::memset(name, ' ', sizeof name);
            std::memcpy(name, "QUADRAT", 7);
            ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{5}, name, 40), 1);
        }
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        if (group != nullptr) {
            int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{16}, int16_t{2}, int16_t{8}, int16_t{0}, int16_t{0});
            uint8_t rec[16];
            std::memset(rec, ' ', 12);
            std::memcpy(rec, group, std::strlen(group));
            velk::put_le16(rec + 12, static_cast<uint16_t>(from));
            velk::put_le16(rec + 14, static_cast<uint16_t>(to));
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
            ASSERT_EQ(SYMF_GRU(int16_t{1}, t), 1);
        }
        ASSERT_EQ(SYMF_CLOSE(), 1);
    }
    plat_test::TempDir dir_;
    std::string file_;
};

TEST_F(SymbolChoiceTest, GroupOfEightySymbolsHasTwoPages) {
    build(100, 179, "BAEUME", 100, 199);
    steps().push_back(key(389));  // the second page: its first cell holds 175
    for (int i = 0; i < 5; ++i) steps().push_back(key(screen::kKeyAltRight));  // the fifth cell is the last one filled
    steps().push_back(key(10));
    int16_t num = 100;
    EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), 0);
    EXPECT_EQ(num, 179);
    EXPECT_FALSE(ran_out());
    // Esc leaves the number as it was.
    steps().push_back(key(screen::kKeyAltRight));
    steps().push_back(key(27));
    EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), -1);
    EXPECT_EQ(num, 179);
    EXPECT_FALSE(ran_out());
}

// Right at the last cell of a row goes on with the next row's first cell,
// Left at a row's first cell back to the previous row's last.
TEST_F(SymbolChoiceTest, RightAndLeftCrossTheEndsOfARow) {
    build(1, 40);
    const KeyCase cases[] = {
        {"right from the last cell of the first row", {386, 10}, 15, 16},
        {"left from the first cell of the second row", {387, 10}, 16, 15},
        {"right twice from the row's second last cell", {386, 386, 10}, 29, 31},
        {"left at the very first cell stays", {387, 387, 10}, 2, 1},
        {"down and up a row", {385, 385, 384, 10}, 5, 20},
    };
    for (const KeyCase& c : cases) expect_choice(c);
}

// Up, Down, Left, Right and the page keys without Alt belong to the mask's
// fields: Left and Right move the cursor in a number being typed, which
// stays, and the cells stay.
TEST_F(SymbolChoiceTest, PlainArrowsAndPageKeysGoToTheFields) {
    build(1, 179);
    const KeyCase cases[] = {
        {"typed 12, Left, 3", {9, '1', '2', 259, '3', 13, 10}, 5, 132},
        {"typed 12, Left, Right, 3", {9, '1', '2', 259, 258, '3', 13, 10}, 5, 123},
        {"Up and Down leave the cell", {256, 257, 257, 10}, 20, 20},
        {"the page keys leave the page", {261, 10}, 20, 20},
    };
    for (const KeyCase& c : cases) expect_choice(c);
}

TEST_F(SymbolChoiceTest, TheGroupFieldAndTheScrollBarChooseWhatIsShown) {
    build(1, 179, "BAEUME", 100, 199);
    const KeyCase cases[] = {
        {"a group typed and left", {'b', 9, 10}, 5, 100},
        {"a group typed and taken with Enter", {'b', 13, 10}, 5, 100},
        {"the bar's forward arrow turns the page", {5102, 10}, 100, 175},
        {"forward then back", {5102, 5101, 10}, 100, 100},
        {"a group name no group has", {'x', 9, 10}, 5, 5},
    };
    for (const KeyCase& c : cases) expect_choice(c);
}

// A group table whose key is longer than the group field's 12 characters
// (here the whole 20-character name, the range behind it) is not offered:
// taking one of its groups wrote the key's bytes over the number and name
// fields, so a group chosen from the table sent the choice to symbol 17741
// ("ME" of the name) and OK gave that number.
TEST_F(SymbolChoiceTest, AGroupTableWithALongerKeyIsNotOffered) {
    ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
    int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    std::vector<int16_t> numbers;
    for (int16_t n = 1; n <= 20; ++n) numbers.push_back(n);
    numbers.push_back(17741);
    for (int16_t n : numbers) {
        char name[40];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, "QUADRAT", 7);
        ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{5}, name, 40), 1);
    }
    ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
    int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{24}, int16_t{2}, int16_t{20}, int16_t{0}, int16_t{0});
    uint8_t rec[24];
    std::memset(rec, ' ', 20);
    std::memcpy(rec, "STRASSENBAEUME", 14);
    velk::put_le16(rec + 20, 1);
    velk::put_le16(rec + 22, 20);
    ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
    ASSERT_EQ(SYMF_GRU(int16_t{1}, t), 1);
    ASSERT_EQ(SYMF_CLOSE(), 1);
    // F2 in the group field, the first row of the table, Enter, OK.
    expect_choice({"a group chosen from the table", {screen::kKeyF2, screen::kKeyUp, 13, 10}, 5, 5});
}

// A group table whose key is the group field's whole 12 characters: two
// groups that differ only after the 8th are two groups, and choosing the
// other one shows it (its first page, its first cell).
TEST_F(SymbolChoiceTest, GroupsThatDifferOnlyInTheLastCharactersAreToldApart) {
    ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
    int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    for (int16_t n = 1; n <= 20; ++n) {
        char name[40];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, "SCHACHT", 7);
        ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{5}, name, 40), 1);
    }
    ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
    int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{16}, int16_t{2}, int16_t{12}, int16_t{0}, int16_t{0});
    for (const auto& [group, from, to] : {std::tuple{"KANAL-SCH001", 1, 10}, std::tuple{"KANAL-SCH002", 11, 20}}) {
        uint8_t rec[16];
        std::memcpy(rec, group, 12);
        velk::put_le16(rec + 12, static_cast<uint16_t>(from));
        velk::put_le16(rec + 14, static_cast<uint16_t>(to));
        ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
    }
    ASSERT_EQ(SYMF_GRU(int16_t{1}, t), 1);
    ASSERT_EQ(SYMF_CLOSE(), 1);
    // F2 in the group field, the second row of the table, Enter, OK.
    expect_choice(
        {"the second group chosen from the table", {screen::kKeyF2, screen::kKeyUp, screen::kKeyDown, 13, 10}, 5, 11});
}

// A number typed into the number field is the symbol chosen: Enter takes
// it (the dialogue goes there) and OK (10) confirms; OK alone takes it too.
TEST_F(SymbolChoiceTest, ANumberTypedIsTakenByEnterAndConfirmed) {
    build(1, 179, "BAEUME", 100, 199);
    const KeyCase cases[] = {
        {"typed, Enter, OK", {9, '1', '2', '0', 13, 10}, 5, 120},
        {"typed, OK", {9, '1', '2', '0', 10}, 5, 120},
    };
    for (const KeyCase& c : cases) expect_choice(c);
}

TEST_F(SymbolChoiceTest, TheTitleStandsInTheFrame) {
    build(1, 20);
    std::string frame;
    Step esc = key(27);
    esc.check = [&] {
        for (int16_t i = 1; i <= screen::window_count(); ++i)
            frame += screen::window_row(screen::window_at(i)->number, -1);  // the top frame lines
    };
    steps().push_back(esc);
    int16_t num = 3;
    EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), -1);
    EXPECT_NE(frame.find(" Symbolauswahl"), std::string::npos) << frame;
    EXPECT_FALSE(ran_out());
}

// The user's presses posted as window events: a press selects a cell, a
// second press on the selected cell confirms it, the bar's arrow turns the
// page. Every one of the 75 cells and the bar answers.
TEST_F(SymbolChoiceTest, PressesOnTheCellsAndTheBar) {
    build(1, 80);
    const auto cell = [](int c) {
        return [c] {
            const auto [top, left] = inner_origin(" Symbolauswahl");
            return std::pair<int, int>{top + 2 + (c - 1) / 15 * 2, left + 1 + (c - 1) % 15 * 4 + 1};
        };
    };
    const auto down_arrow = [] {
        const auto [top, left] = inner_origin(" Symbolauswahl");
        return std::pair<int, int>{top + 2 + 9, left + 61};
    };
    // The bar runs over 10 positions (two pages of 5) on a track of 8 rows:
    // its sixth row puts the position at 8, in the middle of page 2.
    const auto track_row_6 = [] {
        const auto [top, left] = inner_origin(" Symbolauswahl");
        return std::pair<int, int>{top + 2 + 1 + 5, left + 61};
    };
    const struct {
        const char* what;
        std::vector<std::function<std::pair<int, int>()>> presses;
        int16_t chosen;
    } cases[] = {
        {"the first cell twice", {cell(1), cell(1)}, 1},
        {"the last cell twice", {cell(75), cell(75)}, 75},
        {"another cell, then the last twice", {cell(3), cell(75), cell(75)}, 75},
        {"the bar's down arrow, then the page's first cell (selected with the page)", {down_arrow, cell(1)}, 76},
        {"the bar's track in the middle of page 2, then the page's first cell", {track_row_6, cell(1)}, 76},
    };
    for (const auto& c : cases) {
        steps().clear();
        ran_out() = false;
        for (const auto& where : c.presses) steps().push_back(press(where));
        int16_t num = 5;
        const int16_t windows = screen::window_count();
        EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), 0) << c.what;
        EXPECT_EQ(num, c.chosen) << c.what;
        EXPECT_TRUE(steps().empty()) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        EXPECT_EQ(screen::window_count(), windows) << c.what;
    }
}

// Presses on the mask's fields: the group's switch opens the group table
// (its first row is taken, and that group's first symbol selected), a
// press on the number field moves the typing there.
TEST_F(SymbolChoiceTest, PressesOnTheGroupSwitchAndTheNumberField) {
    build(1, 179, "BAEUME", 100, 199);
    const auto at = [](int row, int column) {
        return [row, column] {
            const auto [top, left] = inner_origin(" Symbolauswahl");
            return std::pair<int, int>{top + row, left + column};
        };
    };
    const struct {
        const char* what;
        std::function<std::pair<int, int>()> where;
        std::vector<int16_t> keys;  // after the press
        int16_t chosen;
    } cases[] = {
        {"the group's switch, the table's first row", at(0, 21), {screen::kKeyUp, 13, 10}, 100},
        {"the number field, a number typed", at(0, 31), {'1', '2', '0', 10}, 120},
    };
    for (const auto& c : cases) {
        steps().clear();
        ran_out() = false;
        steps().push_back(press(c.where));
        for (int16_t k : c.keys) steps().push_back(key(k));
        int16_t num = 5;
        EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), 0) << c.what;
        EXPECT_EQ(num, c.chosen) << c.what;
        EXPECT_TRUE(steps().empty()) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
    }
}

TEST_F(SymbolChoiceTest, SymbolChosenWithF2GoesIntoTheText) {
    build(1, 20);
    for (int i = 0; i < 11; ++i) steps().push_back(key(screen::kKeyAltRight));  // from symbol 1 to symbol 12
    steps().push_back(key(10));
    std::string text = "AB CD               ";
    int16_t cursor = 5;
    const auto length = static_cast<int16_t>(text.size());
    EXPECT_EQ(TXT_INP_SYM(int16_t{273}, text.data(), length, length, cursor), 1);
    EXPECT_EQ(text, "AB C$[12]D          ");
    EXPECT_EQ(cursor, 10);
    EXPECT_FALSE(ran_out());
}

// F2 in the drawing-text editor: the cursor stands behind the "]" of the
// reference, so the next character typed follows it in both modes.
TEST_F(SymbolChoiceTest, TheEditorsCursorStandsBehindAReference) {
    build(1, 20);
    velk::lineedit::reset();
    int16_t on = 1, a = 0, b = 0;
    EDSET(on, a, b);
    const struct {
        const char* what;
        bool insert;
        std::string text;
    } cases[] = {
        {"overwrite", false, "AB C$[12]x          "},
        {"insert", true, "AB C$[12]xD         "},
    };
    for (const auto& c : cases) {
        steps().clear();
        ran_out() = false;
        if (c.insert) steps().push_back(key(screen::kKeyInsert));
        for (int i = 0; i < 4; ++i) steps().push_back(key(screen::kKeyRight));  // onto the D
        steps().push_back(key(273));
        for (int i = 0; i < 11; ++i)
            steps().push_back(key(screen::kKeyAltRight));  // in the chooser from symbol 1 to 12
        steps().push_back(key(10));
        steps().push_back(key('x'));
        steps().push_back(key(13));
        std::string text = "AB CD               ";
        const auto n = static_cast<int16_t>(text.size());
        int16_t exit = 0;
        TEDIT_SYM(int16_t{2}, int16_t{5}, int16_t{1}, text.data(), n, n, int16_t{20}, exit);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
    }
    velk::lineedit::reset();
}

TEST_F(SymbolChoiceTest, SymbolTableChoosesARow) {
    build(1, 20);
    steps().push_back(key(257));  // one row down from 5
    steps().push_back(key(13));
    int16_t num = 5;
    EXPECT_EQ(SYMB_POP(int16_t{0}, num), 13);
    EXPECT_EQ(num, 6);
    EXPECT_FALSE(ran_out());
}

// The table chosen from with its k-th allocation refused, the libraries
// opened anew each time: the choice is made, or it answers -2 with the
// number as it was, and no window is left behind.
TEST_F(SymbolChoiceTest, SymbolTableAnswersRefusedMemory) {
    build(1, 20);
    const int16_t windows = screen::window_count();
    int16_t num = 5;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            (void)GR_SYMINI(int16_t{-1});  // whatever the last step left open
            steps().clear();
            ran_out() = false;
            steps().push_back(key(257));
            steps().push_back(key(13));
            num = 5;
        },
        [&] { return int64_t{SYMB_POP(int16_t{0}, num)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << "guard of " << velk::guard_last_routine();
            EXPECT_EQ(screen::window_count(), windows) << "a window left behind";
            if (result == 13) {
                EXPECT_EQ(num, 6);
            } else {
                EXPECT_TRUE(step.refused);
                EXPECT_EQ(result, -2);
                EXPECT_EQ(num, 5);
            }
        });
    EXPECT_GT(calls, 0);
}

// A system library locked for a rebuild keeps both libraries closed: the
// table is not shown at all (no empty list stands in for the symbols), and
// once the lock has cleared the same call shows file 1's and file 2's
// symbols and chooses.
TEST_F(SymbolChoiceTest, ALockedSystemLibraryShowsNoTableUntilItsLockClears) {
    const std::string system = dir_ / "system.syb";
    cad::set_symbol_files(system.c_str(), (dir_ / "none.syb").c_str());
    build(30, 32);
    cad::set_symbol_files(file_.c_str(), system.c_str());
    build(1, 3);
    {
        std::fstream f(system, std::ios::binary | std::ios::in | std::ios::out);
        uint8_t locked[4];
        velk::put_le32(locked, static_cast<uint32_t>(-100000));
        f.seekp(4);
        f.write(reinterpret_cast<const char*>(locked), sizeof locked);
    }
    EXPECT_EQ(GR_SYMINI(int16_t{0}), -5);
    steps().push_back(key(257));
    steps().push_back(key(13));
    int16_t num = 2;
    EXPECT_EQ(SYMB_POP(int16_t{0}, num), -1);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(steps().size(), 2u) << "a table was shown";
    ASSERT_EQ(SYM_LOCK_RESET(int16_t{2}), 0);
    std::string shown;
    steps().clear();
    Step down = key(257);
    down.check = [&] { shown = screen_line_with("QUADRAT"); };
    steps().push_back(down);
    steps().push_back(key(257));
    steps().push_back(key(13));
    EXPECT_EQ(SYMB_POP(int16_t{0}, num), 13);
    EXPECT_EQ(num, 30) << "from 2 down to file 2's first symbol";
    EXPECT_NE(shown.find("QUADRAT"), std::string::npos);
    EXPECT_FALSE(ran_out());
}

TEST_F(SymbolChoiceTest, SymbolFieldChoosesWithF2) {
    build(1, 20);
    static int16_t value = 3;
    const velk::addr32_t at = velk::to_addr(&value);
    const int16_t field = MAF_SYMB(int16_t{16}, at, int16_t{1});
    ASSERT_GT(field, 0);
    steps().push_back(key(screen::kKeyAltRight));
    steps().push_back(key(screen::kKeyAltRight));
    steps().push_back(key(10));
    int16_t a = 0, k = 273;
    POZ_CALL(int16_t{121}, field, &a, &k);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(k, 0) << "the key is used up";
    POZ_LOE(field);
    EXPECT_FALSE(ran_out());
}

int32_t filler_object(const int16_t& message, void*, void*, void*) { return message == 5 ? 12 : 0; }

// A symbol field whose parts cannot be made leaves no object behind: with
// one handle of the registry free the field fails, and that handle is free
// again afterwards.
TEST_F(SymbolChoiceTest, FieldThatCannotBeMadeLeavesNoObject) {
    build(1, 20);
    const PozHandler h = filler_object;
    std::vector<int16_t> filler;
    for (int16_t made = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0}); made > 0;
         made = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0}))
        filler.push_back(made);
    ASSERT_FALSE(filler.empty());
    POZ_LOE(filler.back());
    filler.pop_back();
    static int16_t value = 3;
    EXPECT_LT(MAF_SYMB(int16_t{16}, velk::to_addr(&value), int16_t{1}), 0);
    const int16_t again = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
    EXPECT_GT(again, 0);
    if (again > 0) filler.push_back(again);
    for (const int16_t f : filler) POZ_LOE(f);
}

// The name field next to the number (its text of 40 characters).
std::string name_of(int16_t field) {
    char text[128] = {};
    velk::addr32_t at = velk::to_addr(text);
    int16_t name_field = 2;
    const auto n = static_cast<int32_t>(POZ_CALL(int16_t{158}, field, &at, &name_field));
    std::string s(text, static_cast<size_t>(std::clamp<int32_t>(n, 0, 120)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int16_t type_key(int16_t field, int16_t k) {
    int16_t a = 0;
    POZ_CALL(int16_t{121}, field, &a, &k);
    return k;
}

TEST_F(SymbolChoiceTest, ATypedZeroIsNoSymbolWhereTheFieldAllowsIt) {
    build(1, 20);
    struct Case {
        const char* what;
        int16_t mode, start;
        std::vector<int16_t> keys;
        int16_t value;
    } cases[] = {
        {"0 allowed: F2 chooses 5, then 0 clears it", 16 | 2, 0, {273, '0'}, 0},
        {"0 allowed, but a 0 after a digit is the digit", 16 | 2, 0, {'1', '0'}, 10},
        {"0 not allowed by the mode", 16, 3, {'0'}, 3},
        {"0 allowed only for a field that starts at 0", 16 | 2, 3, {'0'}, 3},
    };
    for (const Case& c : cases) {
        static int16_t value = 0;
        value = c.start;
        const int16_t field = MAF_SYMB(c.mode, velk::to_addr(&value), int16_t{1});
        ASSERT_GT(field, 0) << c.what;
        int16_t none = 0, number = 1;
        POZ_CALL(int16_t{120}, field, &none, &number);  // the number field takes the focus
        if (c.keys.front() == 273)
            for (int16_t k : {386, 386, 386, 386, 10}) steps().push_back(key(k));
        for (int16_t k : c.keys) EXPECT_EQ(type_key(field, k), 0) << c.what << " " << k;
        POZ_CALL(int16_t{128}, field, &none, &number);  // and leaves it
        POZ_CALL(int16_t{110}, field, &none, &none);    // shown again
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(name_of(field), c.value == 0 ? "" : "QUADRAT") << c.what;
        POZ_LOE(field);
        EXPECT_FALSE(ran_out()) << c.what;
    }
}

// Line-type fields share the one name table: the file is read (and its
// absence told) once, and the table goes with the last user.
TEST_F(SymbolChoiceTest, LineTypeFieldsShareTheNameTable) {
    steps().push_back(key(13));  // the message that the line-types file is missing
    static int16_t line_type = 0;
    const int16_t first = MAF_PSTR(int16_t{0}, velk::to_addr(&line_type), int16_t{2});
    const int16_t second = MAF_PSTR(int16_t{0}, velk::to_addr(&line_type), int16_t{3});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_FALSE(ran_out()) << "one message for both fields";
    const int32_t table = STR_TAB(int16_t{1});
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 1) << "the solid line";
    STR_TAB(int16_t{9});
    POZ_LOE(first);
    EXPECT_GT(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 0) << "still the other field's";
    POZ_LOE(second);
    EXPECT_LT(STB_INFO(static_cast<int16_t>(table), int16_t{7}), 0) << "closed with the last field";
}

// The line-type number is two places wide in its mask: the text behind the
// field and its list button stays on the screen.
TEST_F(SymbolChoiceTest, LineTypeFieldKeepsToItsPlaceInTheMask) {
    steps().push_back(key(13));  // the message that the line-types file is missing
    static int16_t line_type = 0;
    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed;
    const int16_t mask = MSK_NEU(flags, int16_t{182}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t one = 1;
    const int16_t field = MAF_PSTR(int16_t{0}, velk::to_addr(&line_type), one);
    ASSERT_GT(field, 0);
    MSK_FELD(one, field, one, mask);
    std::string screen_text;
    Step ok = key(10);
    ok.check = [&] {
        for (int16_t row = 0; row < 30; ++row) {
            for (int16_t column = 0; column < 80; ++column) {
                uint8_t ch = ' ';
                uint16_t a = 0;
                screen_text += screen::screen_cell(row, column, ch, a) ? static_cast<char>(ch) : ' ';
            }
            screen_text += '\n';
        }
    };
    steps().push_back(ok);
    int16_t k = 0;
    MSK_BEARB(int16_t{0}, mask, k);
    // The number at its two places, the list button one column behind them,
    // and the rest of the mask text as it was.
    EXPECT_NE(screen_text.find(std::string(" 0  ") + '\x1f' + "ixel"), std::string::npos) << screen_text;
    EXPECT_EQ(line_type, 0);
    POZ_LOE(field);
    MSK_LOE(mask);
    EXPECT_FALSE(ran_out());
}

TEST_F(SymbolChoiceTest, EmptyLibraryEndsAtOnce) {
    int16_t num = 5;
    EXPECT_EQ(SYMBOLWAHL(int16_t{1000}, int16_t{1000}, num), -1);
    EXPECT_EQ(SYMB_POP(int16_t{0}, num), -1);
    EXPECT_EQ(num, 5);
}

}  // namespace
}  // namespace cad_test
