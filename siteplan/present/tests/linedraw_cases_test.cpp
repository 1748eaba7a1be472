// Macro lines at their edges: patterns that add up to nothing must end
// without a pen move, and a format error names its line and code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "cad/cad.h"
#include "present_fixture.h"
#include "platform/files.h"
#include "sitelib/files.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/objdraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/present_services.h"
#include "sitelib/representation.h"
#include "sitelib/session.h"
#include "sitelib/settings.h"

using namespace present_test;

namespace {

int& moves() {
    static int n = 0;
    return n;
}
void count_moves(double*, double*, int16_t*) { ++moves(); }

template <typename F>
uint32_t address(F* f) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f));
}

class MacroLineEdges : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::symbol_lines_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 600, h = 600, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        GRFAUS(int16_t{0}, 0.f, 0.f, 60.f, 60.f);
        cad_test::calls().clear();
        cad::set_draw_recorder(cad_test::record);
        moves() = 0;
        SET_TPLOTZ32(address(&count_moves));
    }
    void TearDown() override {
        SET_TPLOTZ32(uint32_t{0});
        cad::set_draw_recorder(nullptr);
        sitelib::symbol_lines_reset();
        gfxkit::reset();
        PresentTest::TearDown();
    }
    void file(const std::string& text) {
        std::ofstream(project("VELK.LIN"), std::ios::binary) << text;
        sitelib::symbol_lines_reset();
    }
    // A stretch of straight elements from (0, 0) to (10, 0) and on to (10, 10).
    static int16_t draw(const std::string& name, float fl, float fw = 1.0f) {
        const double pts[] = {0, 0, 10, 0, 10, 10};
        sitelib::LineWork w{};
        w.element_count = 3;
        for (int k = 0; k < 3; ++k) w.element_end[k] = static_cast<int16_t>(k + 1);
        int16_t status = -1;
        SYM_LINZ_WC(name.c_str(), static_cast<int32_t>(name.size()), int16_t{1}, w.element_count, fl, fw, w, pts,
                    status);
        return status;
    }
};

// Dashes whose pattern has no length, by its values or by the length factor,
// draw nothing and come back; the other kinds still draw their parallels.
TEST_F(MacroLineEdges, PatternsWithoutLengthEnd) {
    file(
        "LNAME STRICH\nLQUER M, 0, 1, 2, 1\n"
        "LNAME NULL\nLQUER M, 0, 1, 0, 0, 0\n"
        "LNAME QNULL\nLQUER Q1, 0, 1, 0, 0\n"
        "LNAME MAUER\nLMAUER 0, 1, 2\n"
        "LNAME REIHE\nLSYMBOL 1, 1, 0\n");
    struct Case {
        const char* name;
        float fl;
        bool moves;
    };
    const Case cases[] = {
        {"STRICH", 1.0f, true}, {"STRICH", 0.0f, false}, {"STRICH", 1e-9f, false}, {"NULL", 1.0f, false},
        {"NULL", 5.0f, false},  {"QNULL", 1.0f, false},  {"MAUER", 0.0f, true},    {"REIHE", 0.0f, true},
    };
    script("<Enter>");  // the one notice that a definition drew nothing
    for (const Case& c : cases) {
        moves() = 0;
        const int16_t status = draw(c.name, c.fl);
        EXPECT_EQ(moves() > 0, c.moves) << c.name << " " << c.fl;
        EXPECT_TRUE(status == 0 || status == 1) << c.name << " " << c.fl << ": " << status;
        EXPECT_LT(moves(), 10000) << c.name << " " << c.fl;
    }
}

TEST_F(MacroLineEdges, FormatErrorNamesItsLineAndCode) {
    file("* remark\nLNAME A\nLQUER M, 0, 1, 1, 1\nLQUER M, 0, 1\n");
    dialog_test::seen().clear();
    script("<Enter>");
    EXPECT_EQ(draw("A", 1.0f), 2);
    ASSERT_EQ(dialog_test::seen().size(), 1u);
    std::string shown;
    for (const std::string& row : dialog_test::seen()[0].rows) shown += row + "\n";
    EXPECT_NE(shown.find("Lesefehler VELK.LIN, Zeile 4, Kode"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Kode   96"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Es werden keine Makrolinien gezeichnet"), std::string::npos) << shown;
    EXPECT_EQ(moves(), 0);
}

// Lines of code 10, whose representation names the macro line ZAUN and
// leaves the line itself undrawn, drawn run by run.
class MacroLineRuns : public MacroLineEdges {
  protected:
    void SetUp() override {
        MacroLineEdges::SetUp();
        sitelib::store_reset();
        sitelib::plotrep_reset();
        sitelib::invalidate_lookups();
        SET_TPLOTZ32(address(&count_moves));  // the store's reset took it
        std::ofstream(project("A.PLV"), std::ios::binary) << "LSYMBOL 10,10,ZAUN\r\n";
        char field[24];
        velk::set_field(field, 24, "A.PLV");
        LAG_PLVDAT(int16_t{2}, field, 24);
        int16_t flags = 256 | 1024, source = 0, status = -99, elements = 0;
        TDATFLG(int16_t{1}, flags, source);
        PLV_LES(int16_t{0}, status);
        ASSERT_EQ(status, 0);
        ASSERT_GT(TDATEI(int16_t{2}, elements), 0);
        ASSERT_EQ(elements & 1, 1);
    }
    void TearDown() override {
        int16_t elements = 0;
        TDATEI(int16_t{4}, elements);
        sitelib::plotrep_reset();
        sitelib::store_reset();
        MacroLineEdges::TearDown();
    }
    // A line through (10, 10), (20, 10), (30, 10) whose last element has the
    // attribute given; the polylines the CAD core drew.
    static std::vector<cad_test::Call> draw_line(int16_t attribute) {
        sitelib::LineWork w{};
        w.words[2] = 10;
        int16_t at = 6;
        for (int k = 0; k < 3; ++k) {
            int16_t word = 0;
            KPOLYE(word, int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0}, k == 2 ? attribute : int16_t{0});
            w.words[at - 1] = word;
            w.element_start[k] = at;
            w.element_end[k] = static_cast<int16_t>(k + 1);
            ++at;
        }
        w.words[at - 1] = 0;
        w.word_count = at;
        w.element_count = 3;
        const double pts[] = {10, 10, 20, 10, 30, 10};
        const sitelib::PolygonHeader h{3, 0, 0, 0, 10};
        const int16_t state = 1, unused = 0, layer = 1;
        cad_test::calls().clear();
        POLML_WC(state, unused, w, h, pts, layer);
        GR_POLMOD(int16_t{0});
        std::vector<cad_test::Call> out;
        for (const cad_test::Call& c : cad_test::calls())
            if (c.count() >= 2) out.push_back(c);
        return out;
    }
};

// An interruption is never a macro line; a macro line that cannot be drawn
// leaves the line drawn plain, and the user is told why.
TEST_F(MacroLineRuns, UndrawableMacroLineLeavesThePlainLine) {
    const std::vector<int32_t> whole{100, 500, 200, 500, 300, 500}, last{200, 500, 300, 500};
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file
        bool locked;
        int16_t attribute;
        bool macro;                  // pen moves of a macro line
        std::vector<int32_t> plain;  // the one polyline drawn, if any
        const char* says;            // the message, if any
    };
    const Case cases[] = {
        {"defined", "LNAME ZAUN\nLMAUER 0, 1, 0\n", false, 0, true, {}, nullptr},
        {"interruption", "LNAME ZAUN\nLMAUER 0, 1, 0\n", false, 1, true, last, nullptr},
        {"undefined", "LNAME ANDERS\nLMAUER 0, 1, 0\n", false, 0, false, whole, "Makrolinie ZAUN"},
        {"no file", nullptr, false, 0, false, whole, "Datei VELK.LIN nicht gefunden"},
        {"locked", "LNAME ZAUN\nLMAUER 0, 1, 0\n", true, 0, false, whole, "Makrolinie ZAUN"},
        {"format error", "LNAME\nLMAUER 0, 1, 0\n", false, 0, false, whole, "Lesefehler VELK.LIN, Zeile 1"},
    };
    for (const Case& c : cases) {
        if (c.text != nullptr)
            file(c.text);
        else
            std::filesystem::remove(project("VELK.LIN"));
        sitelib::symbol_lines_reset();
        int32_t held = 0;
        if (c.locked) {
            plat::OpenSpec exclusive;
            exclusive.access = plat::Access::kReadWrite;
            exclusive.share = plat::Share::kNone;
            held = plat::file_open(project("VELK.LIN"), exclusive);
            ASSERT_GT(held, 0);
        }
        dialog_test::seen().clear();
        if (c.says != nullptr) script("<Enter>");
        moves() = 0;
        const std::vector<cad_test::Call> drawn = draw_line(c.attribute);
        if (held > 0) plat::file_close(held);
        EXPECT_EQ(moves() > 0, c.macro) << c.what;
        if (c.plain.empty()) {
            EXPECT_TRUE(drawn.empty()) << c.what;
        } else {
            ASSERT_EQ(drawn.size(), 1u) << c.what;
            EXPECT_EQ(drawn[0].points, c.plain) << c.what;
        }
        std::string shown;
        for (const auto& box : dialog_test::seen())
            for (const std::string& row : box.rows) shown += row + "\n";
        if (c.says == nullptr)
            EXPECT_TRUE(shown.empty()) << c.what << ": " << shown;
        else
            EXPECT_NE(shown.find(c.says), std::string::npos) << c.what << ": " << shown;
    }
}

// Reading the plot file again (another .PLV chosen) leaves the lookup
// closed; a line highlighted before any redraw still gets its macro line.
TEST_F(MacroLineRuns, LineDrawnRightAfterThePlotFileIsRead) {
    file("LNAME ZAUN\nLMAUER 0, 1, 0\n");
    sitelib::symbol_lines_reset();
    int16_t status = -99, elements = 0;
    PLV_LES(int16_t{0}, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(TDATEI(int16_t{0}, elements), 0);
    dialog_test::seen().clear();
    moves() = 0;
    const std::vector<cad_test::Call> drawn = draw_line(int16_t{0});
    EXPECT_GT(moves(), 0);
    EXPECT_TRUE(drawn.empty()) << drawn.size();
    EXPECT_TRUE(dialog_test::seen().empty());
}

}  // namespace
