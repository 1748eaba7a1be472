// The character input window: dictionary lookup, candidates put into the
// text by keys, and dictionaries whose records point outside their files.
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "menu_fixture.h"
#include "screen/keycodes.h"
#include "test_dir.h"

namespace cad_test {
namespace {

class CharInputTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);  // the numbers file is read as a block set
        cad::set_symbol_files((dir_ / "velk7.syb").c_str(), (dir_ / "none.syb").c_str());
        cad::set_dictionary_folder(dir_.path().c_str());
        build_symbols();
    }
    void TearDown() override {
        (void)GR_SYMINI(int16_t{-1});  // closing writes nothing; open or not
        cad::set_symbol_files(nullptr, nullptr);
        cad::set_dictionary_folder(nullptr);
        block::blocks_reset();
        MenuTest::TearDown();
    }
    void build_symbols() {
        ASSERT_EQ(SYMF_MAKE(int16_t{1}), 1);
        int16_t her = STB_NEU(int16_t{0}, "", 0, int16_t{4}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_EQ(SYMF_HER(int16_t{1}, her), 1);
        const float square[] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
        char name[40];
        std::memset(name, ' ', sizeof name);
        for (int16_t n = 1; n <= 100; ++n)
            ASSERT_EQ(SYMF_VECSCHR(int16_t{1}, n, int16_t{0}, 0.f, 0.f, 1.f, 1.f, square, int16_t{5}, name, 40), 1);
        ASSERT_EQ(SYMBOL_STB_WRITE(), 1);
        ASSERT_EQ(SYMF_CLOSE(), 1);
    }
    // CHINA.WRD and CHINA.NUM: numbers 21..100 in the numbers file; the
    // word table's key as long as given (another program's file may differ).
    void dictionary(const std::vector<std::tuple<std::string, int32_t, int8_t>>& words, int16_t key_length = 11) {
        std::ofstream num(dir_ / "CHINA.NUM", std::ios::binary);
        for (int16_t n = 21; n <= 100; ++n) num.put(static_cast<char>(n)).put(0);
        num.close();
        const std::string wrd = dir_ / "CHINA.WRD";
        const int16_t t = STB_NEU(int16_t{1}, wrd.c_str(), static_cast<int32_t>(wrd.size()), int16_t{16}, int16_t{2},
                                  key_length, int16_t{0}, int16_t{0});
        ASSERT_GT(t, 0);
        for (const auto& [word, position, count] : words) {
            uint8_t rec[16];
            std::memset(rec, ' ', 11);
            std::memcpy(rec, word.data(), word.size());
            velk::put_le32(rec + 11, static_cast<uint32_t>(position));
            rec[15] = static_cast<uint8_t>(count);
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec)), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, t), 0);
    }
    static int16_t f3(std::string& text, int16_t& cursor) {
        const auto length = static_cast<int16_t>(text.size());
        return TXT_INP_SYM(int16_t{274}, text.data(), length, length, cursor);
    }
    plat_test::TempDir dir_;
};

TEST_F(CharInputTest, FirstWordsCandidateGoesInAtTheCursor) {
    dictionary({{"AAA", 0, 3}});
    steps().push_back(key('+'));
    steps().push_back(key(10));
    std::string text = "AB        ";
    int16_t cursor = 3;
    EXPECT_EQ(f3(text, cursor), 1);
    EXPECT_EQ(text, "AB$[21]   ");
    EXPECT_EQ(cursor, 8);
    // A reference that would push the end of the text out is not taken.
    steps().push_back(key('+'));
    steps().push_back(key(10));
    text = "ABCDEFGH";
    cursor = 1;
    EXPECT_EQ(f3(text, cursor), 0);
    EXPECT_EQ(text, "ABCDEFGH");
    EXPECT_FALSE(ran_out());
}

// A text longer than the window's 120 positions comes back whole: the
// candidate goes in at the cursor and every character behind it stays,
// the last of them included.
TEST_F(CharInputTest, ALongTextKeepsItsEnd) {
    dictionary({{"AAA", 0, 3}});
    std::string words;
    for (int i = 0; words.size() < 130; ++i) words += static_cast<char>('A' + i % 26);
    words.resize(130);
    const struct {
        const char* what;
        int16_t cursor;
        std::string text;
        int16_t cursor_after;
    } cases[] = {
        {"at the start", 1, "$[21]" + words + std::string(15, ' '), 6},
        {"behind the 120th character", 125, words.substr(0, 124) + "$[21]" + words.substr(124) + std::string(15, ' '),
         130},
    };
    for (const auto& c : cases) {
        steps().push_back(key('+'));
        steps().push_back(key(10));
        std::string text = words + std::string(20, ' ');
        int16_t cursor = c.cursor;
        EXPECT_EQ(f3(text, cursor), 1) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(cursor, c.cursor_after) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
    }
}

TEST_F(CharInputTest, TypedWordRowAndColumnDigitsAndBadRecords) {
    dictionary({{"AAA", 0, 3}, {"BBB", 2, 75}, {"CCC", 1000000, 2}});
    for (char c : std::string("BBB")) steps().push_back(key(c));  // replaces the first word shown
    steps().push_back(key('3'));
    steps().push_back(key('5'));  // cell 26
    steps().push_back(key('+'));
    for (char c : std::string("\x08\x08\x08")) steps().push_back(key(c));
    for (char c : std::string("CCC")) steps().push_back(key(c));  // its candidates lie outside the file
    steps().push_back(key('+'));                                  // the current candidate stays cell 26
    steps().push_back(key(10));
    std::string text = "                    ";
    int16_t cursor = 1;
    EXPECT_EQ(f3(text, cursor), 1);
    EXPECT_EQ(text.substr(0, 14), "$[47]$[47]    ");
    EXPECT_FALSE(ran_out());
}

// Enter ends the typed word, not the window: the word's candidates stay
// to be put in, and OK (10) then accepts the text.
TEST_F(CharInputTest, EnterEndsTheWordAndTheWindowStaysOpen) {
    dictionary({{"AAA", 0, 3}, {"BBB", 2, 5}});
    for (int16_t k : {int16_t{'B'}, int16_t{'B'}, int16_t{'B'}, int16_t{13}, int16_t{'+'}, int16_t{10}})
        steps().push_back(key(k));
    std::string text(10, ' ');
    int16_t cursor = 1;
    EXPECT_EQ(f3(text, cursor), 1);
    EXPECT_EQ(text, "$[22]     ");
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// The user's presses posted as window events: a press makes a candidate
// current, a press on the current one puts it in; a press on a text position moves the
// cursor there; the bar's arrow scrolls the line.
TEST_F(CharInputTest, PressesOnCandidatesTextPositionsAndTheBar) {
    dictionary({{"AAA", 0, 60}});  // candidates 21..80
    const auto at = [](int row, int column) {
        return [row, column] {
            const auto [top, left] = inner_origin(" Text-Eingabe ");
            return std::pair<int, int>{top + row, left + column};
        };
    };
    const auto cell = [&](int i) { return at((i - 1) / 10 * 2, (i - 1) % 10 * 4 + 1); };
    const auto position = [&](int j) { return at(15, (j - 1) * 4 + 1); };
    const struct {
        const char* what;
        std::vector<std::function<std::pair<int, int>()>> presses;
        std::vector<int16_t> keys;  // after the presses, before OK
        std::string text;
    } cases[] = {
        {"the first cell, current from the start", {cell(1)}, {}, "$[21]" + std::string(15, ' ')},
        {"the last cell twice", {cell(60), cell(60)}, {}, "$[80]" + std::string(15, ' ')},
        {"the last cell, then the last text position",
         {cell(60), position(10)},
         {'+'},
         std::string(9, ' ') + "$[80]" + std::string(6, ' ')},
        {"the bar's forward arrow", {at(18, 39)}, {'+'}, std::string(10, ' ') + "$[21]" + std::string(5, ' ')},
    };
    for (const auto& c : cases) {
        steps().clear();
        ran_out() = false;
        for (const auto& where : c.presses) steps().push_back(press(where));
        for (int16_t k : c.keys) steps().push_back(key(k));
        steps().push_back(key(10));
        std::string text(20, ' ');
        int16_t cursor = 1;
        EXPECT_EQ(f3(text, cursor), 1) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_TRUE(steps().empty()) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
    }
}

// A press on the word field's switch opens the word table, where Down and
// Enter take the second word, whose first candidate then goes in.
TEST_F(CharInputTest, APressOnTheWordSwitchOpensTheWordTable) {
    dictionary({{"AAA", 0, 3}, {"ABB", 8, 3}, {"BBB", 4, 3}});
    steps().push_back(press([] {
        const auto [top, left] = inner_origin(" Text-Eingabe ");
        return std::pair<int, int>{top + 13, left + 20};  // behind the word's 12 places
    }));
    for (int16_t k : {int16_t{screen::kKeyDown}, int16_t{13}, int16_t{'+'}, int16_t{10}}) steps().push_back(key(k));
    std::string text(20, ' ');
    int16_t cursor = 1;
    EXPECT_EQ(f3(text, cursor), 1);
    EXPECT_EQ(text, "$[25]" + std::string(15, ' ')) << "the first candidate of ABB";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

TEST_F(CharInputTest, TheScrollBarScrollsTheLineAndTheCursorFollows) {
    dictionary({{"AAA", 0, 3}});
    const struct {
        const char* what;
        std::vector<int16_t> keys;
        std::string text;
    } cases[] = {
        {"forward a line of ten", {-5202, '+', 10}, std::string(10, ' ') + "$[21]" + std::string(5, ' ')},
        {"forward and back", {-5202, -5201, '+', 10}, "$[21]" + std::string(15, ' ')},
    };
    for (const auto& c : cases) {
        for (int16_t k : c.keys) steps().push_back(key(k));
        std::string text(20, ' ');
        int16_t cursor = 1;
        EXPECT_EQ(f3(text, cursor), 1) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        steps().clear();
    }
}

TEST_F(CharInputTest, TheNumbersFileIsClosedAgain) {
    dictionary({{"AAA", 0, 3}});
    const int16_t sets = BLKINFO(int16_t{4}, int16_t{0});
    std::string frame;
    Step esc = key(27);
    esc.check = [&] {
        for (int16_t i = 1; i <= screen::window_count(); ++i)
            frame += screen::window_row(screen::window_at(i)->number, -1);  // the top frame lines
    };
    steps().push_back(esc);
    std::string text(10, ' ');
    int16_t cursor = 1;
    EXPECT_EQ(f3(text, cursor), 0);
    EXPECT_EQ(BLKINFO(int16_t{4}, int16_t{0}), sets);
    EXPECT_NE(frame.find(" Text-Eingabe"), std::string::npos) << frame;  // the window's title
    EXPECT_FALSE(ran_out());
}

// Delete takes the code at the cursor; on the last of the 120 positions
// the cursor first moves left, so the code before it goes.
TEST_F(CharInputTest, DeleteTakesTheCodeAtTheCursorOrTheOneBeforeTheLast) {
    dictionary({{"AAA", 0, 3}});
    const struct {
        const char* what;
        int16_t cursor;
        const char* end;  // the last three characters after the delete
    } cases[] = {
        {"on the last but two", 118, "YZ "},
        {"on the last", 120, "XZ "},
    };
    for (const auto& c : cases) {
        steps().push_back(key(screen::kKeyDelete));
        steps().push_back(key(10));
        std::string text = std::string(117, 'A') + "XYZ";
        int16_t cursor = c.cursor;
        EXPECT_EQ(f3(text, cursor), 1) << c.what;
        EXPECT_EQ(text.substr(117), c.end) << c.what;
        EXPECT_EQ(text.substr(0, 117), std::string(117, 'A')) << c.what;
        EXPECT_FALSE(ran_out()) << c.what;
        steps().clear();
    }
}

// References to the highest symbol numbers come back unchanged: a number
// whose code would not fit in 16 bits is kept as plain characters.
TEST_F(CharInputTest, HighSymbolNumbersSurviveTheWindow) {
    dictionary({{"AAA", 0, 3}});
    for (const std::string original : {"X$[32000]Y          ", "$[31767]$[31768]    ", "A$[32767]B          "}) {
        steps().push_back(key(10));
        std::string text = original;
        int16_t cursor = 1;
        EXPECT_EQ(f3(text, cursor), 1) << original;
        EXPECT_EQ(text, original);
        EXPECT_FALSE(ran_out()) << original;
        steps().clear();
    }
}

// Esc leaves the caller's codes and cursor as they were, whatever was
// put in or taken out before it.
TEST_F(CharInputTest, EscapeHandsBackTheCodesAsTheyCame) {
    dictionary({{"AAA", 0, 3}});
    for (int16_t k : {int16_t{'+'}, int16_t{screen::kKeyDelete}, int16_t{'+'}, int16_t{27}}) steps().push_back(key(k));
    std::vector<int16_t> codes(120, 32);
    codes[0] = 'A', codes[1] = 'B', codes[2] = 1012;
    const std::vector<int16_t> given = codes;
    int16_t cursor = 1;
    EXPECT_EQ(EDT_CHINA(int16_t{1}, int16_t{1000}, int16_t{1000}, codes.data(), int16_t{120}, cursor), -1);
    EXPECT_EQ(codes, given);
    EXPECT_EQ(cursor, 1);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// A word table whose key is longer than the word the window looks up (a
// file of another program) is refused as no dictionary: its search would
// compare bytes beyond the word. One of the word's length or shorter works.
TEST_F(CharInputTest, AWordTableWithALongerKeyIsRefused) {
    for (const int16_t key_length : {int16_t{12}, int16_t{14}, int16_t{10}}) {
        SCOPED_TRACE(key_length);
        steps().clear();
        dictionary({{"AAA", 0, 3}, {"BBB", 2, 5}}, key_length);
        for (int16_t k : {int16_t{'B'}, int16_t{'B'}, int16_t{'B'}, int16_t{13}, int16_t{'+'}, int16_t{10}})
            steps().push_back(key(k));
        std::string text(10, ' ');
        int16_t cursor = 1;
        if (key_length > 11) {
            EXPECT_EQ(f3(text, cursor), 0);
            EXPECT_EQ(text, std::string(10, ' '));
            EXPECT_EQ(steps().size(), 6u) << "no window took the keys";
        } else {
            EXPECT_EQ(f3(text, cursor), 1);
            EXPECT_EQ(text, "$[22]     ");
            EXPECT_TRUE(steps().empty());
        }
        EXPECT_FALSE(ran_out());
        std::filesystem::remove(dir_ / "CHINA.WRD");
    }
    steps().clear();
}

TEST_F(CharInputTest, NoDictionaryLeavesTheText) {
    std::string text = "AB        ";
    int16_t cursor = 3;
    EXPECT_EQ(f3(text, cursor), 0);
    EXPECT_EQ(text, "AB        ");
    EXPECT_TRUE(steps().empty());
}

}  // namespace
}  // namespace cad_test
