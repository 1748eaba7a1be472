// What a real window shows: a three-line title in the status line, a mask
// of text beside a table and the buttons of a question with the mark of the
// chosen one, drawn through the X11 back end under a virtual X server that
// the test starts, and read back from the window. Each cell of the picture
// is compared, as the shape of its glyph, with the character the layout
// puts there drawn by itself. Without Xvfb the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gfxkit/gfxkit.h"
#include "runtime/texttables.h"
#include "velk/mask.h"
#include "velk/startup.h"
#include "velk/texts_table.h"
#include "xvfb_server.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::seen;

constexpr int16_t kTitle = 20650, kHelpBox = 20651;

// The mask text of the help box beside the selection: 3 rows of 47 columns,
// the first line as long as the box is wide.
std::string help_box_text() {
    std::string t = "MK";
    for (int v : {3, 47, 0, 0, 0}) {
        t += static_cast<char>(v & 0xFF);
        t += static_cast<char>(v >> 8);
    }
    for (const char* line : {"  Markieren Sie die zu konvertierenden Projekte", "  mit der Einfg-Taste.", " "}) {
        t += line;
        t += '\0';
    }
    return t;
}

class RealWindow : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        const std::string why = xvfb_.start(300);
        if (!why.empty()) GTEST_SKIP() << why;
        // The graphics toolkit opens its window and font as the launcher
        // does, on the virtual server: a run that is no test run.
        unsetenv("VELK_TEST");
        setenv("DISPLAY", xvfb_.name().c_str(), 1);
        const int32_t opened = c_GFXKIT_INITIALIZE(10, 0);
        const int16_t create = 1;
        const int16_t font = opened == 0 ? GFXKIT_INIFONT(create) : int16_t{-1};
        setenv("VELK_TEST", "1", 1);
        ASSERT_EQ(opened, 0);
        if (font != 0) GTEST_SKIP() << "no screen font";
        ASSERT_EQ(plat::display_backend(), plat::DisplayBackend::kX11);
        // The screen in the window's own cells, with one plain base window.
        screen::set_test_geometry(nullptr);
        const int16_t reserved = 0, with_window = 0x10;
        BFINI(reserved, with_window);
        cell_w_ = static_cast<int>(c_GFXKIT_CONF(6));
        cell_h_ = static_cast<int>(c_GFXKIT_CONF(5));
        ASSERT_GT(cell_w_, 0);
        ASSERT_GT(cell_h_, 0);
        ASSERT_GE(c_GFXKIT_CONF(3), 80);
        static constexpr char kTitleText[] =
            "CONV75\0VELKOR - Datenumformung Version 7.0 nach 7.5\0"
            "Konvertierung der Projektdaten auf die Formate der Version 7.5";
        std::vector<velk::texttab::Text> list = {
            {1, "13.12.26"}, {kTitle, std::string(kTitleText, sizeof kTitleText - 1)}, {kHelpBox, help_box_text()}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(list, error)) << error;
        table_ = velk::texttab::build_table(list);
        module_ = velk::texttable_attach("TREAL.DLL", table_.data(), static_cast<uint32_t>(table_.size()));
        ASSERT_NE(module_, 0u);
    }
    void TearDown() override {
        if (module_ != 0) velk::texttable_detach(module_);
        c_GFXKIT_END();
        plat::display_reset();
        xvfb_.stop();
        DialogTest::TearDown();
    }

    // The window as the X server holds it.
    struct Picture {
        std::vector<plat::Rgb> pixels;
        int32_t width = 0, height = 0;
    };
    static Picture capture() {
        plat::display_present_all();
        Picture p;
        EXPECT_TRUE(plat::display_read_window(p.pixels, p.width, p.height));
        return p;
    }
    // The shape of a cell: its pixels nearer to the cell's ink than to its
    // background (the most common colour; the ink the colour farthest from
    // it), so that smoothed edges count alike in any pair of colours.
    std::string shape(const Picture& p, int row, int column) const {
        auto at = [&](int x, int y) {
            return p.pixels[static_cast<size_t>((row * cell_h_ + y) * p.width + column * cell_w_ + x)];
        };
        auto key = [](const plat::Rgb& c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; };
        auto distance = [](const plat::Rgb& a, const plat::Rgb& b) {
            const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
            return dr * dr + dg * dg + db * db;
        };
        std::map<uint32_t, int> count;
        for (int y = 0; y < cell_h_; ++y)
            for (int x = 0; x < cell_w_; ++x) ++count[key(at(x, y))];
        plat::Rgb background{};
        int most = -1;
        for (int y = 0; y < cell_h_; ++y)
            for (int x = 0; x < cell_w_; ++x)
                if (count[key(at(x, y))] > most) most = count[key(at(x, y))], background = at(x, y);
        int far = 0;
        for (int y = 0; y < cell_h_; ++y)
            for (int x = 0; x < cell_w_; ++x) far = std::max(far, distance(at(x, y), background));
        std::string s;
        for (int y = 0; y < cell_h_; ++y)
            for (int x = 0; x < cell_w_; ++x) s += far > 0 && 4 * distance(at(x, y), background) > far ? '#' : '.';
        return s;
    }
    // `expected` drawn by itself in the free bottom row, compared cell by
    // cell with the picture from (row, column) on.
    void expect_cells(const Picture& p, int row, int column, const std::string& expected) const {
        const auto bottom = static_cast<int16_t>(c_GFXKIT_CONF(4) - 1);
        const int16_t colour = 15;
        GRTEXT(bottom, int16_t{0}, colour, expected.data(), static_cast<int32_t>(expected.size()));
        const Picture ref = capture();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(shape(p, row, column + static_cast<int>(i)), shape(ref, bottom, static_cast<int>(i)))
                << "cell " << i << " of \"" << expected << "\" at row " << row << ", column " << column;
        const std::string blanks(expected.size(), ' ');
        GRTEXT(bottom, int16_t{0}, colour, blanks.data(), static_cast<int32_t>(blanks.size()));
    }

    plat_test::XvfbServer xvfb_;
    int cell_w_ = 0, cell_h_ = 0;
    std::vector<uint8_t> table_;
    uint32_t module_ = 0;
};

// Each line of the title on its own row of the status window; the project
// line behind the first; no line break drawn, no line cut.
TEST_F(RealWindow, StatusLineShowsTheTitleLineByLine) {
    STATUSK(kTitle);
    const Picture p = capture();
    expect_cells(p, 0, 0, "CONV75  Projekt:");
    expect_cells(p, 1, 0, "VELKOR - Datenumformung Version 7.0 nach 7.5  ");
    expect_cells(p, 2, 0, "Konvertierung der Projektdaten auf die Formate der Version 7.5  ");
}

// The box beside the table holds its longest line up to the last letter.
TEST_F(RealWindow, HelpBoxHoldsItsLongestLine) {
    ASSERT_EQ(MASKEL(uint16_t{1}, kHelpBox, int16_t{3}, int16_t{29}, int32_t{520}), 0);
    const Picture p = capture();
    expect_cells(p, 3, 29, "  Markieren Sie die zu konvertierenden Projekte");
    // The box the screen layer reports holds every cell of that line.
    int16_t top = 0, left = 0, height = 0, width = 0;
    ASSERT_EQ(BFGROS(int16_t{-1}, int16_t{0}, top, left, height, width), 0);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(left, 29);
    EXPECT_GE(left + width, 29 + 47);
    MASKER();
}

// The question's buttons read "ja" and "nein"; the mark of the chosen one
// stands beside its label, no letter hidden.
TEST_F(RealWindow, QuestionButtonsKeepTheirLabelsBesideTheMark) {
    Picture p;
    int row = 0;
    std::string cells;
    dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
        p = capture();
        row = s.top + 1 + 2;  // the buttons stand in the bottom frame line
        cells = s.row(2);
        dialog_test::DialogTest::post_key(plat::Key::kEscape);
    });
    const int16_t kind = 2, position = 0, n = 748, length = 0, help = -1, object = 0;
    MLD_ALLG(kind, position, n, "", 0, length, help, object);
    ASSERT_FALSE(cells.empty());
    const size_t ja = cells.find("ja"), nein = cells.find("nein");
    ASSERT_NE(ja, std::string::npos) << cells;
    ASSERT_NE(nein, std::string::npos) << cells;
    const int left = seen().back().left + 1;
    // "  ja" is marked first: the marks in its leading blank and behind it.
    expect_cells(p, row, left + static_cast<int>(ja) - 2, "\xaf ja\xae");
    expect_cells(p, row, left + static_cast<int>(nein) - 1, " nein\xcd");
}

}  // namespace
