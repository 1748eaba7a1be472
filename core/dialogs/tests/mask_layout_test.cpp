// The layout check of masks and button rows: the rules on small texts of
// our own, the check as the test programs meet it (a mask or a button drawn
// wrong into its window is told, naming it), and every mask text that the
// libraries ship, laid out in the window of its own size.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layout_check.h"
#include "platform/cp850.h"
#include "mask_fixture.h"
#include "platform/layoutcheck.h"
#include "screen/keyfield.h"
#include "velk/masklayout.h"

namespace mask_test {
namespace {

using velk::mask::LayoutPlace;

std::vector<std::string> faults_of(const std::string& text, LayoutPlace place) {
    return velk::mask::layout_faults(reinterpret_cast<const uint8_t*>(text.data()), text.size(), place);
}

std::string joined(const std::vector<std::string>& v) {
    std::string all;
    for (const std::string& s : v) all += s + "\n";
    return all;
}

// Each case: a mask text, where it is drawn, and the fault it must show
// (empty: none). The texts start, as the compiled ones do, with the zero
// byte that ends the field table.
TEST(MaskLayout, TheRulesOfTheLayout) {
    const LayoutPlace own{0, 0, 5, 30};
    struct Case {
        const char* name;
        std::string text;
        LayoutPlace place;
        const char* fault;
    } cases[] = {
        {"right", mask_text(5, 30, {{2, 15, 10}, {4, 3, 1}}, {"", " Titel", " ", " Name:", " ", " "}), own, ""},
        {"empty row of length zero",
         mask_text(5, 30, {{2, 15, 10}, {3, 15, 6}}, {"", " Titel", "", " Name:", " Höhe [cm]"}), own,
         "an empty row written with length zero before row 1: the rows below it move up; field 1 (row 2, column 15, "
         "length 10) stands beside \"Höhe [cm]\" instead of \"Name:\"; field 2 (row 3, column 15, length 6) stands "
         "on a row without its label \"Höhe [cm]\""},
        {"trailing empty lines are harmless", mask_text(5, 30, {{2, 15, 10}}, {"", " Titel", " ", " Name:", "", ""}),
         own, ""},
        {"field over a label",
         mask_text(2, 58, {{1, 37, 2}}, {"", " Achse:", " geändert am:            um          von"}),
         LayoutPlace{0, 0, 2, 58}, "field 1 (row 1, column 37, length 2) lies over the label text \"vo\""},
        {"line beyond the window",
         mask_text(1, 69, {{0, 17, 16}}, {"", " Punktnummer von                     bis                  demarkieren"}),
         LayoutPlace{0, 0, 1, 66}, "runs to column 69, beyond the window's 66 columns"},
        {"field beyond the window", mask_text(1, 66, {{0, 60, 10}}, {"", " Von"}), LayoutPlace{0, 0, 1, 66},
         "field 1 (row 0, column 60, length 10) lies beyond the window of 1 x 66 cells"},
        {"drawn below the window", mask_text(3, 20, {}, {"", " Eins", " Zwei", " Drei"}), LayoutPlace{2, 0, 4, 20},
         "row 2 \" Drei\" lies beyond the window's 4 rows"},
        {"line longer than the mask", mask_text(2, 8, {}, {"", " Titel und mehr"}), LayoutPlace{0, 0, 2, 8},
         "beyond the mask's 8 columns, and is cut"},
        {"more lines than rows", mask_text(1, 20, {}, {"", " Eins", " Zwei"}), LayoutPlace{0, 0, 1, 20},
         "row 1 \" Zwei\" lies below the mask's 1 rows and is not drawn"},
    };
    for (Case& c : cases) {
        // The fixture's texts are UTF-8 here; the check reads code page 850.
        c.text = plat::utf8_to_cp850(c.text);
        const std::string all = joined(faults_of(c.text, c.place));
        if (std::string(c.fault).empty())
            EXPECT_EQ(all, "") << c.name;
        else
            EXPECT_NE(all.find(c.fault), std::string::npos) << c.name << ":\n" << all;
    }
}

// Every mask text of every library, laid out in a window of its own size
// (the mask's own window; a mask drawn into a window of the program must
// fit it as well, which its drawing in the tests checks).
TEST(MaskLayout, EveryMaskTextOfEveryLibraryFitsItsOwnWindow) {
    namespace fs = std::filesystem;
    std::string found;
    int masks = 0;
    std::vector<fs::path> sources;
    for (const auto& top : fs::directory_iterator(VELK_SOURCE_DIR)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.rfind("build", 0) == 0 || name[0] == '.') continue;
        for (const auto& f : fs::recursive_directory_iterator(top.path()))
            if (f.path().extension() == ".vtx" && f.path().parent_path().filename() == "texts")
                sources.push_back(f.path());
    }
    for (const fs::path& p : sources) {
        const std::string rel = fs::relative(p, VELK_SOURCE_DIR).string();
        std::ifstream in(p, std::ios::binary);
        const std::string source((std::istreambuf_iterator<char>(in)), {});
        std::vector<velk::texttab::Text> texts;
        std::string error;
        ASSERT_TRUE(velk::texttab::parse_source(source, rel, texts, error)) << error;
        for (const velk::texttab::Text& t : texts) {
            const auto* b = reinterpret_cast<const uint8_t*>(t.bytes.data());
            if (t.bytes.size() < 12 || b[0] != 'M' || b[1] != 'K') continue;
            ++masks;
            const LayoutPlace own{0, 0, velk::get_le16(b + 2), velk::get_le16(b + 4)};
            for (const std::string& fault : faults_of(t.bytes, own))
                found += "mask " + std::to_string(t.number) + " (" + t.origin + "): " + fault + "\n";
        }
    }
    EXPECT_GT(masks, 0);
    EXPECT_EQ(found, "");
}

// The check as the test programs meet it: drawing a mask or a button beyond
// its window tells the hook, naming the mask or the button.
class LayoutCheckTest : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        before_ = plat::layout_fault_hook();
        heard().clear();
        plat::set_layout_fault_hook([](const char* what) { heard().emplace_back(what); });
    }
    void TearDown() override {
        plat::set_layout_fault_hook(before_);
        MaskTest::TearDown();
    }
    static std::vector<std::string>& heard() {
        static std::vector<std::string> h;
        return h;
    }
    plat::LayoutFaultHook before_ = nullptr;
};

TEST_F(LayoutCheckTest, AMaskDrawnWrongIntoTheActiveWindowIsTold) {
    // A one-row mask of 69 columns drawn into an input window of 66.
    const int16_t input = SWIND(int16_t{20}, int16_t{2}, int16_t{1}, int16_t{66}, int16_t{1}, screen::kOptNoSave);
    ASSERT_GT(input, 0);
    texts({{kMask, mask_text(1, 69, {{0, 17, 16}, {0, 41, 16}},
                             {"", " Punktnummer von                     bis                  demarkieren"})},
           {30203, mask_text(3, 40, {{2, 12, 8}}, {"", " Titel", "", " Name:"})}});
    ASSERT_GT(mask_new(0, kMask, 0, 0), 0);
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0].rfind("mask 30200 (at row 0, column 0 of a window of 1 x 66): row 0", 0), 0u) << heard()[0];
    EXPECT_NE(heard()[0].find("beyond the window's 66 columns"), std::string::npos) << heard()[0];
    RWIND();

    // An empty row written with length zero in a mask of its own window.
    heard().clear();
    ASSERT_GT(mask_new(velk::mask::kOwnWindow, 30203, 1000, 1000), 0);
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_NE(heard()[0].find("mask 30203 (at row 0, column 0 of a window of 3 x 40): an empty row written"),
              std::string::npos)
        << heard()[0];
    MASKER();
}

TEST_F(LayoutCheckTest, AButtonBeyondItsWindowIsToldAndOneInsideIsNot) {
    const int16_t input = SWIND(int16_t{20}, int16_t{2}, int16_t{1}, int16_t{66}, int16_t{1}, screen::kOptNoSave);
    ASSERT_GT(input, 0);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{1}, int16_t{4}), 0);
    auto entry = [](int16_t key, int16_t row, int16_t column, const char* label) {
        std::vector<uint8_t> e(screen::kButtonEntrySize, ' ');
        velk::put_le16(e.data(), static_cast<uint16_t>(key));
        velk::put_le16(e.data() + 2, static_cast<uint16_t>(row));
        velk::put_le16(e.data() + 4, static_cast<uint16_t>(column));
        e[6] = ' ', e[7] = 0, e[8] = 1, e[9] = 1;
        velk::put_le16(e.data() + 10, 0);
        velk::put_le16(e.data() + 12, 0);
        std::memcpy(e.data() + 14, label, std::strlen(label));
        return e;
    };
    const auto inside = entry(10300, 0, 60, "Info");
    EXPECT_GE(TASTDES(int16_t{0}, inside.data(), int16_t{1}), 0);
    EXPECT_TRUE(heard().empty()) << joined(heard());
    const auto beyond = entry(10301, 0, 70, "Info");
    TASTDES(int16_t{0}, beyond.data(), int16_t{1});
    ASSERT_EQ(heard().size(), 1u);
    EXPECT_EQ(heard()[0],
              "button \"Info\" (key 10301) at row 0, columns 70 to 73, lies beyond the window of 1 x 66 cells");
    TASTER();
    RWIND();
}

}  // namespace
}  // namespace mask_test
