// The colour dialog as the user meets it: its buttons pressed with the
// mouse in the window, the caller's help shown from inside it.
#include <string>
#include <vector>

#include "../../../core/dialogs/tests/dialog_fixture.h"
#include "gfxkit/gfxkit.h"
#include "gfxkit/raster.h"
#include "runtime/texttables.h"
#include "velk/le.h"
#include "velk/texts_table.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::Seen;
using dialog_test::seen;
using dialog_test::steps;

constexpr int16_t kCallerHelp = 20670;

// A help page of one line: rows, columns and three words, then the line.
std::string help_page(const std::string& line) {
    uint8_t header[10];
    const uint16_t words[5] = {10, 40, 5, 3, 10};
    for (int i = 0; i < 5; ++i) velk::put_le16(header + 2 * i, words[i]);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + line + '\0';
}

bool contains(const std::string& row, const std::string& part) { return row.find(part) != std::string::npos; }

class ColourDialog : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        gfxkit::reset();
        table_ = velk::texttab::build_table({{kCallerHelp, help_page("Farben der Linien")}});
        module_ = velk::texttable_attach("TCOLHLP.DLL", table_.data(), static_cast<uint32_t>(table_.size()));
        ASSERT_NE(module_, 0u);
    }
    void TearDown() override {
        velk::texttable_detach(module_);
        gfxkit::reset();
        DialogTest::TearDown();
    }
    std::vector<uint8_t> table_;
    uint32_t module_ = 0;
};

// The help button shows the caller's help page and leaves the dialog open
// with what the user typed; OK then returns it. The caller's help context
// and the run's custom colours stay as they were.
TEST_F(ColourDialog, HelpButtonShowsTheCallersHelpAndKeepsTheValues) {
    HILFE(kCallerHelp);
    const int16_t windows = screen::window_count();
    int mask_window = 0;
    steps().push_back([&](const Seen& s) {
        mask_window = s.number;
        EXPECT_TRUE(contains(s.row(2), "Rot:  10")) << s.row(2);
        const std::string& buttons = s.row(6);
        EXPECT_LT(buttons.find("OK"), buttons.find("Abbruch")) << buttons;
        EXPECT_LT(buttons.find("Abbruch"), buttons.find("Hilfe F1")) << buttons;
        EXPECT_NE(buttons.find("Hilfe F1"), std::string::npos) << buttons;
        DialogTest::post_key(plat::Key::kNone, '2');  // red typed over: 200, not yet confirmed
    });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kNone, '0'); });
    steps().push_back([](const Seen&) { DialogTest::post_key(plat::Key::kNone, '0'); });
    steps().push_back([](const Seen& s) { DialogTest::click_label(s, 6, "Hilfe F1"); });
    steps().push_back([&](const Seen& s) {
        EXPECT_NE(s.number, mask_window) << "no help window";
        EXPECT_EQ(s.row(0).substr(0, 17), "Farben der Linien") << s.row(0);
        DialogTest::post_key(plat::Key::kEscape);
    });
    steps().push_back([&](const Seen& s) {
        EXPECT_EQ(s.number, mask_window) << "the dialog is still open";
        EXPECT_TRUE(contains(s.row(2), "Rot:  200")) << s.row(2);
        EXPECT_TRUE(contains(s.row(2), "Blau: _30")) << s.row(2);
        DialogTest::click_label(s, 6, "OK");
    });
    steps().push_back([](const Seen&) {
        ADD_FAILURE() << "OK did not end the dialog";
        DialogTest::post_key(plat::Key::kEscape);
    });

    int16_t red = 10, green = 20, blue = 30;
    EXPECT_EQ(GFXKIT_RGBCOL(int16_t{0}, red, green, blue), 1);
    EXPECT_EQ(red, 200);
    EXPECT_EQ(green, 20);
    EXPECT_EQ(blue, 30);
    EXPECT_EQ(steps().size(), 1u);
    EXPECT_EQ(screen::window_count(), windows) << "the dialog and the help are closed";
    EXPECT_EQ(HLF_INFO(int16_t{1}), kCallerHelp);

    // The custom colours were not touched: the list still offers 0, 0, 255.
    steps().clear();
    seen().clear();
    steps().push_back([](const Seen& s) { DialogTest::click_label(s, 4, "Eigene Farben"); });
    steps().push_back([](const Seen& s) {
        EXPECT_TRUE(contains(s.row(0), "  1    0   0 255")) << s.row(0);
        DialogTest::post_key(plat::Key::kEscape);
    });
    steps().push_back([](const Seen& s) { DialogTest::click_label(s, 6, "Abbruch"); });
    EXPECT_EQ(GFXKIT_RGBCOL(int16_t{0}, red, green, blue), 0);
    EXPECT_EQ(red, 200);
    EXPECT_TRUE(steps().empty());
}

}  // namespace
