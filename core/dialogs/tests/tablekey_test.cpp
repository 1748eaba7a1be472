// Table key fields over a status table with integer keys and one with text
// keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/stb.h"
#include "mask_fixture.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/mask.h"

namespace mask_test {
namespace {

// One input field at row 1, column 10, six characters wide. shown() cuts the same columns from the
// screen, so the two must be changed together.
const std::string kOneField = mask_text(3, 30, {{1, 10, 6}}, {"Tabelle", "Feld:", " "});

// Each test gets a fresh mask and two filled tables. field() puts a key field over one of the
// tables into the mask's single position; the tests then drive it through run() or by sending
// messages straight to the field.
class TableKeyField : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        texts({{kMask, kOneField}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
        // Records of 10 bytes keyed by a u16 at offset 0.
        numbers_ = STB_NEU(int16_t{0}, "", 0, int16_t{10}, int16_t{1}, int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(numbers_, 0);
        // Stored out of order on purpose: the tests expect stepping in ascending order 5, 12, 17,
        // 120, which differs from this one.
        for (uint16_t k : {120, 5, 17, 12}) {
            uint8_t r[10] = {};
            velk::put_le16(r, k);
            ASSERT_GT(STB_SHR(numbers_, int16_t{0}, velk::to_addr(r)), 0);
        }
        // Records of 12 bytes keyed by a 6-character text at offset 2.
        names_ = STB_NEU(int16_t{0}, "", 0, int16_t{12}, int16_t{3}, int16_t{6}, int16_t{2}, int16_t{0});
        ASSERT_GT(names_, 0);
        for (const char* k : {"BRAVO ", "ALPHA ", "BETA  "}) {
            char r[12] = {};
            // Exactly six characters without a terminator, hence the blanks that pad the shorter
            // names.
            std::memcpy(r + 2, k, 6);
            ASSERT_GT(STB_SHR(names_, int16_t{0}, velk::to_addr(r)), 0);
        }
    }
    void TearDown() override {
        MSK_LOE(mask_);
        STB_ZU(int16_t{0}, numbers_);
        STB_ZU(int16_t{0}, names_);
        MaskTest::TearDown();
    }
    // The field works on the caller's variable by address, so the variable must outlive the
    // field's use. A second call binds the new field at position 1 in place of the former one.
    // EXPECT_GT is used because the ASSERT macros need a function returning void.
    int16_t field(int16_t table, void* variable, int16_t flags = 0) {
        const int16_t h = EDS_TAB(flags, int16_t{6}, velk::to_addr(variable), table, velk::addr32_t{0}, int16_t{1});
        EXPECT_GT(h, 0);
        bind(mask_, h, 1);
        return h;
    }
    // Brings the bound field to the screen without running the input loop, then reads back its six
    // columns. Unfilled positions appear as underscores, so "BETA  " reads "BETA__".
    std::string shown() {
        int16_t zero = 0;
        for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
        return row(1).substr(10, 6);
    }
    int16_t mask_ = 0, numbers_ = 0, names_ = 0;
};

TEST_F(TableKeyField, LoadingShowsTheKey) {
    uint16_t number = 120;
    field(numbers_, &number);
    EXPECT_EQ(shown(), "120___");  // integer keys in decimal
    char name[6] = {'B', 'E', 'T', 'A', ' ', ' '};
    field(names_, name);
    EXPECT_EQ(shown(), "BETA__");
    // A key that is not in the table is still shown and left as it is.
    uint16_t missing = 13;
    field(numbers_, &missing);
    EXPECT_EQ(shown(), "13____");
    EXPECT_EQ(missing, 13);
}

TEST_F(TableKeyField, TypingFindsTheFirstKeyWithThatBeginning) {
    // Where a beep is expected, the stored value is the starting one, 5 or ALPHA: a character that
    // matches no key leaves the variable alone.
    struct Case {
        bool text;
        const char* keys;
        const char* stored;
        bool beeps;
    } cases[] = {
        {false, "1\n<Alt+Enter>", "12", false},  // 12 comes before 120 and 17
        {false, "1\n7\n<Alt+Enter>", "17", false},    {false, "9\n<Alt+Enter>", "5", true},  // no key begins with 9
        {true, "b\n<Alt+Enter>", "BETA  ", false},                                           // case ignored
        {true, "b\nr\n<Alt+Enter>", "BRAVO ", false}, {true, "x\n<Alt+Enter>", "ALPHA ", true},
    };
    for (const Case& c : cases) {
        uint16_t number = 5;
        char name[6] = {'A', 'L', 'P', 'H', 'A', ' '};
        const int16_t h = c.text ? field(names_, name) : field(numbers_, &number);
        // The counter runs on across cases, so only its growth during this run counts.
        const int32_t beeps = screen::beep_count();
        script(c.keys);
        run(mask_);
        const std::string stored = c.text ? std::string(name, 6) : std::to_string(number);
        EXPECT_EQ(stored, c.stored) << c.keys;
        EXPECT_EQ(screen::beep_count() > beeps, c.beeps) << c.keys;
        // Position 1 is emptied before the field is deleted, so that the mask doesn't keep the
        // handle of a deleted field.
        bind(mask_, 0, 1);
        POZ_LOE(h);
    }
}

TEST_F(TableKeyField, StepKeysMoveThroughTheRecords) {
    uint16_t number = 12;
    const int16_t h = field(numbers_, &number, int16_t{velk::choice::kStepKeys});
    shown();
    int16_t zero = 0;
    // Starting from 12, 261 goes to 17 and 120 and then stays there; 260 goes back through 17 and
    // 12 to 5 and stays. The ends don't wrap around.
    struct Step {
        int16_t key;
        uint16_t after;
        const char* shown;
    } steps[] = {{261, 17, "17____"}, {261, 120, "120___"}, {261, 120, "120___"}, {260, 17, "17____"},
                 {260, 12, "12____"}, {260, 5, "5_____"},   {260, 5, "5_____"}};
    for (const Step& s : steps) {
        // A copy, because the handler gets the key by address and may change it.
        int16_t key = s.key;
        POZ_CALL(int16_t{121}, h, &zero, &key);
        EXPECT_EQ(number, s.after) << s.key;
        EXPECT_EQ(row(1).substr(10, 6), s.shown);
    }
    EXPECT_NE(POZ_CALL(int16_t{150}, h, nullptr, nullptr) & velk::edit::kChanged, 0);
    // Without the flag the keys are left to the mask.
    uint16_t other = 12;
    const int16_t plain = field(numbers_, &other);
    shown();
    int16_t key = 261;
    POZ_CALL(int16_t{121}, plain, &zero, &key);
    // An unchanged key is the sign that the field did not use it.
    EXPECT_EQ(key, 261);
    EXPECT_EQ(other, 12);
}

// A layout text for the names: a row mask and the key column.
std::string name_layout(int16_t row_mask) {
    // Low byte first: 30210 is 0x7602 and gives the bytes 02 76. Building from a character list
    // keeps zero bytes, which a C string would cut off.
    auto words = [](std::initializer_list<int16_t> w) {
        std::string s;
        for (int16_t v : w) s += std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
        return s;
    };
    const std::vector<std::vector<std::pair<char, std::string>>> sections = {
        {{20, words({row_mask})}, {25, "Namen"}},
        {{2, words({0, 6, 2})}, {25, "Name"}},
    };
    std::string out;
    for (size_t i = 0; i < sections.size(); ++i) {
        // A section opens with its own length of 3, the marker 255 and its index.
        out += std::string{3, static_cast<char>(255), static_cast<char>(i)};
        // The length byte counts itself and the type byte: "Namen" has 5 characters, so its entry
        // starts with 7.
        for (const auto& [type, data] : sections[i])
            out += std::string{static_cast<char>(data.size() + 2), type} + data;
    }
    // A zero where the next length would stand ends the text. Appending the literal "\0" would add
    // nothing.
    return out + std::string(1, '\0');
}

TEST_F(TableKeyField, TableEditorChoosesTheKey) {
    constexpr int16_t kRowMask = 30210, kLayout = 30211;
    texts({{kMask, kOneField},
           {kRowMask, mask_text(3, 30, {{1, 10, 6}}, {" Zeile", " Name:", " "})},
           {kLayout, name_layout(kRowMask)}});
    char name[6] = {'A', 'L', 'P', 'H', 'A', ' '};
    int16_t layout = kLayout;
    const int16_t h = EDS_TAB(int16_t{0}, int16_t{6}, velk::to_addr(name), names_, velk::to_addr(&layout), int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    // The editor starts on ALPHA, Down moves to BETA and Enter takes it; Alt+Enter then ends the
    // mask itself.
    script("<F2>\n<Down>\n<Enter>\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(std::string(name, 6), "BETA  ");
    // With the switch turned off the key is left to the mask.
    const int16_t off = EDS_TAB(int16_t{velk::choice::kNoTableSwitch}, int16_t{6}, velk::to_addr(name), names_,
                                velk::to_addr(&layout), int16_t{1});
    bind(mask_, off, 1);
    shown();
    int16_t zero = 0, key = 273;
    POZ_CALL(int16_t{121}, off, &zero, &key);
    EXPECT_EQ(key, 273);
}

TEST_F(TableKeyField, TablesWithoutAValidKeyTypeGiveNoField) {
    uint16_t number = 0;
    const int16_t negative =
        STB_NEU(int16_t{0}, "", 0, int16_t{10}, static_cast<int16_t>(0x8001), int16_t{2}, int16_t{0}, int16_t{0});
    // The table itself can be created with this key type; the refusal tested below comes from
    // EDS_TAB.
    ASSERT_GT(negative, 0);
    for (int16_t table : {negative, int16_t{999}})
        EXPECT_EQ(EDS_TAB(int16_t{0}, int16_t{6}, velk::to_addr(&number), table, velk::addr32_t{0}, int16_t{1}), -1);
    STB_ZU(int16_t{0}, negative);
}

}  // namespace
}  // namespace mask_test
