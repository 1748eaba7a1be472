// Button rows, field switches, the folder button and the folder choice.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "mask_fixture.h"
#include "screen/keyfield.h"
#include "velk/buttons.h"
#include "velk/edit.h"

namespace mask_test {
namespace {

// A button-row entry: code, field word, bind word, placement, label.
std::string entry(uint16_t code, uint16_t field, uint16_t bind, char place, const std::string& label) {
    std::string e(34, '\0');
    auto* p = reinterpret_cast<uint8_t*>(e.data());
    velk::put_le16(p, code);
    velk::put_le16(p + 2, field);
    velk::put_le16(p + 4, bind);
    velk::put_le16(p + 6, static_cast<uint8_t>(place));
    std::string l = label;
    l.resize(20, ' ');
    std::memcpy(p + 14, l.data(), 20);
    return e;
}

const std::string kThreeFields = mask_text(4, 40, {{1, 10, 8}, {3, 10, 1}, {3, 25, 1}}, {"Knopf", "Wert:", " ", " "});

TEST_F(MaskTest, ButtonRowsBindOnlyTheEntriesThatAskForIt) {
    texts({{kMask, kThreeFields},
           {30210, entry(1001, 2, 0, 'X', "Frei")},  // placed at row 2, column 0 as it stands
           {30211, "kurz"}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{3}, int16_t{10}), 0);
    struct Case {
        int16_t text, first, result;
    } cases[] = {
        {30210, 2, 0},                  // nothing bound
        {30211, 2, -999},               // no whole entry
        {30299, 2, -999},               // no text
        {-1, 2, 0},       {770, 2, 4},  // "OK" and "Abbruch" bound to fields 2 and 3
    };
    for (const Case& c : cases) EXPECT_EQ(MSK_TAST(int16_t{0}, c.text, c.first, mask), c.result) << c.text;
    EXPECT_EQ(row(2).substr(0, 4), "Frei");
    EXPECT_EQ(row(3).substr(8, 4), "  OK");
    EXPECT_EQ(row(3).substr(21, 8), " Abbruch");
    EXPECT_EQ(bind(mask, 0, 0, 0), 3);
    EXPECT_EQ(MSK_TAST(int16_t{0}, int16_t{770}, int16_t{2}, int16_t{999}), 0);  // no such mask
}

TEST_F(MaskTest, FieldSwitchesStandBesideTheField) {
    texts({{kMask, kThreeFields}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{3}, int16_t{10}), 0);
    int16_t v = 1;
    const int16_t zero = 0, options = velk::edit::kEnabled, size = 2, field = 1;
    const int16_t h = EDT_INT(zero, int16_t{8}, options, velk::to_addr(&v), size, field);
    bind(mask, h, 1);
    int16_t key = 0;
    MSK_BEARB(int16_t{100}, mask, key);  // the field learns its place: row 1, columns 10 to 17
    EXPECT_GT(MSK_SCHALT(int16_t{108}, int16_t{2}, h, field), 0);
    EXPECT_GT(MSK_SCHALT(int16_t{108}, int16_t{3}, h, field), 0);
    EXPECT_EQ(MSK_SCHALT(int16_t{108}, int16_t{1}, h, field), 0);  // kind 1 does nothing
    EXPECT_EQ(static_cast<uint8_t>(row(1)[19]), 31);
    EXPECT_EQ(row(1)[20], 'G');  // one column further: key 2001 exists
    EXPECT_GT(TASTMARK(int16_t{0}, int16_t{2001}), 0);
    EXPECT_GT(TASTMARK(int16_t{0}, int16_t{3001}), 0);
    MSK_SCHALT(int16_t{109}, int16_t{2}, h, field);
    EXPECT_EQ(TASTMARK(int16_t{0}, int16_t{2001}), 0);
}

class FolderChoice : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        std::filesystem::create_directories(dir_ + "/alpha/inner");
        std::filesystem::create_directories(dir_ + "/beta");
        std::ofstream(dir_ + "/file.txt") << "x";
        folder_ = dir_;
        for (char& c : folder_)
            if (c == '/') c = '\\';
    }
    std::string folder_;  // system notation
};

TEST_F(FolderChoice, ChoosesOpensAndCancels) {
    struct Case {
        const char* keys;
        int16_t mode, capacity, result;
        std::string expected;  // "" : the path as it was
    } cases[] = {
        {"<Down>\n<Enter>\n<Alt+Enter>", 1, 200, 1, "\\alpha"},
        {"<Down>\n<Down>\n<Enter>\n<Alt+Enter>", 1, 200, 1, "\\beta"},
        {"<Down>\n<Enter>\n<Down>\n<Enter>\n<Enter>\n<Alt+Enter>", 1, 200, 1, "\\alpha"},  // in and out again
        {"<Down>\n<Enter>\n<Esc>", 1, 200, 27, ""},
        {"", 2, 200, 0, ""},  // no network neighbourhood here
        {"", 0, 200, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> path(static_cast<size_t>(c.capacity), '\0');
        std::memcpy(path.data(), folder_.data(), folder_.size());
        if (*c.keys != 0) script(c.keys);
        EXPECT_EQ(velk::buttons::choose_folder(c.mode, path.data(), c.capacity, "Test"), c.result) << c.keys;
        EXPECT_EQ(std::string(path.data()), folder_ + c.expected) << c.keys;
        EXPECT_EQ(screen::window_count(), 1);
    }
}

// A path longer than the buffer is cut to capacity - 1 and a zero.
TEST_F(FolderChoice, LongPathIsCutToTheBuffer) {
    std::string start = folder_ + "\\alpha";
    const int16_t capacity = static_cast<int16_t>(start.size() + 3);
    std::vector<char> path(static_cast<size_t>(capacity), 'x');
    std::memcpy(path.data(), start.data(), start.size());
    path[start.size()] = '\0';
    script("<Down>\n<Enter>\n<Alt+Enter>");  // into "inner"
    EXPECT_EQ(velk::buttons::choose_folder(1, path.data(), capacity, ""), 1);
    EXPECT_EQ(std::string(path.data(), path.size()), (start + "\\i").append(1, '\0'));
}

// The folder button in a mask (its number is its mask field): Enter on it
// opens the choice; the field it names is loaded again with the folder.
TEST_F(FolderChoice, FolderButtonInAMask) {
    texts({{kMask, kThreeFields}});
    char path[120] = {};
    std::memcpy(path, folder_.data(), folder_.size());
    const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask, 2, 2);
    ASSERT_GT(mask, 0);
    const int16_t ignored = 0, options = velk::edit::kEnabled, field = 1;
    const int16_t shows =
        EDT_TEXT(ignored, int16_t{8}, velk::edit::kZeroTerminated, options, velk::to_addr(path), int16_t{119}, field);
    const int16_t button = BUT_BROWSE(int16_t{0}, velk::to_addr(path), int16_t{120}, shows, int16_t{0}, int16_t{2});
    ASSERT_GT(button, 0);
    bind(mask, shows, 1);
    bind(mask, button, 2);
    script("<Tab>\n<Enter>\n<Down>\n<Down>\n<Enter>\n<Alt+Enter>\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 0);
    EXPECT_EQ(std::string(path), folder_ + "\\beta");
    ASSERT_FALSE(seen().empty());
    EXPECT_NE(seen().front().rows.at(3).find("Auswahl"), std::string::npos) << seen().front().rows.at(3);
    MSK_LOE(mask);
}

}  // namespace
}  // namespace mask_test
