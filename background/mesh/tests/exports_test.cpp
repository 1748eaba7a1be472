// Routines of _MESH called through their exported symbols with the argument
// forms the system passes: integers and reals by reference at their widths,
// texts as their characters followed by a 32-bit length that bounds them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "../../../cad/tests/draw_fixture.h"
#include "filesys/dll.h"
#include "mesh/labels.h"
#include "vecdraw/texts.h"

namespace {

template <typename F>
F bound(const char* name) {
    const uint32_t at = filesys::loaded_routine("_MESH.DLL", name);
    EXPECT_NE(at, 0u) << name;
    return reinterpret_cast<F>(static_cast<uintptr_t>(at));
}

// value, type (I2), pattern and its length, result field and its length,
// result length (I2), status (I2 out).
using Var2Text = void (*)(const void*, const int16_t&, const char*, int32_t, char*, int32_t, const int16_t&, int16_t&);
// easting, northing (R8), text and its length, the label's text
// parameters, the corners' eastings and northings (4 R8 each, out).
using TextBox = void (*)(const double&, const double&, const char*, int32_t, const mesh::LabelText&, double*, double*);

TEST(MeshExports, ThePatternAndTheResultAreBoundedByTheirLengths) {
    const auto format = bound<Var2Text>("VAR2TEXT");
    ASSERT_NE(format, nullptr);
    struct Case {
        const char* what;
        std::string pattern;
        int32_t pattern_len, field;
        int16_t result_len;
        std::string field_after;  // the whole field, 'x' where nothing was written
        int16_t status;
    };
    const Case cases[] = {
        {"terminated within the field", "##.##", 5, 8, 7, std::string("12.25\0xx", 8), 0},
        {"the pattern ends at its length", "##.##999", 5, 8, 7, std::string("12.25\0xx", 8), 0},
        {"the pattern ends at a zero before its length", std::string("##.##\0##", 8), 8, 8, 7,
         std::string("12.25\0xx", 8), 0},
        {"a field of exactly the result's length", "##.##", 5, 5, 5, "12.25", 0},
        {"a field shorter than the result length", "##.##", 5, 3, 5, "12.", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double value = 12.25;
        char field[16];
        std::memset(field, 'x', sizeof field);
        int16_t status = -9;
        format(&value, int16_t{5}, c.pattern.data(), c.pattern_len, field, c.field, c.result_len, status);
        EXPECT_EQ(std::string(field, static_cast<size_t>(c.field)), c.field_after);
        EXPECT_EQ(field[c.field], 'x') << "nothing beyond the field";
        EXPECT_EQ(status, c.status);
    }
}

// The box is measured with the plot text layout: a stroke font whose
// characters are one height wide.
int16_t any_font(int16_t) { return 1; }
int16_t full_width(int16_t, int16_t) { return 100; }
void no_strokes(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                PointOutput) {}
const vecdraw::FontService kFont{any_font, any_font, full_width, no_strokes};

class MeshExportsDrawn : public cad_test::DrawFixture {
  protected:
    void SetUp() override {
        DrawFixture::SetUp();
        vecdraw::set_font_service(&kFont);
    }
    void TearDown() override {
        vecdraw::set_font_service(nullptr);
        DrawFixture::TearDown();
    }
};

TEST_F(MeshExportsDrawn, TheTextBoxMeasuresTheCharactersItsLengthGives) {
    const auto box = bound<TextBox>("LGR_TRECT");
    ASSERT_NE(box, nullptr);
    mesh::LabelText style;
    style.height = 1.0;
    style.width = 1.0;
    auto width = [&](const char* text, int32_t length) {
        double xs[4] = {}, ys[4] = {};
        box(10.0, 10.0, text, length, style, xs, ys);
        return xs[1] - xs[0];
    };
    EXPECT_DOUBLE_EQ(width("ABCD", 2), width("AB", 2));
    EXPECT_GT(width("ABCD", 4), width("AB", 2));
    EXPECT_EQ(width("ABCD", 0), width("", 0));
}

}  // namespace
