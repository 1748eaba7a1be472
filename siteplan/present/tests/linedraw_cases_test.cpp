// Macro lines at their edges: patterns that add up to nothing must end
// without a pen move, and a format error names its line and code.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../../cad/tests/draw_fixture.h"
#include "cad/cad.h"
#include "present_fixture.h"
#include "sitelib/linedraw.h"
#include "sitelib/objdraw.h"
#include "sitelib/present_services.h"
#include "sitelib/session.h"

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

}  // namespace
