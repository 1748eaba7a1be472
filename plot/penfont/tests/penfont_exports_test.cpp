// The character drawing of _PENFONT called through its exported symbol
// with the argument forms the system gives it: numbers and logical bytes by
// reference, the transform, pen and fill routines as their addresses, so a
// fill routine of the scan-line hatching's form can be handed in directly.
#include <string>
#include <vector>

#include "penfont_fixture.h"
#include "platform/loader.h"

namespace {

using penfont_test::font_record;
using penfont_test::Glyph;
using penfont_test::PenFontTest;
using penfont_test::put_record;

using Transform = void (*)(const float& x, const float& y, float& out_x, float& out_y);
using Pen = void (*)(const float& x, const float& y, const int16_t& pen);
// The hatching's own form: kind, line mode, spacing, direction, the x and
// y lists, their count and the output routine.
using Fill = void (*)(const int16_t&, const int16_t&, const float&, const float&, const float&, const float*,
                      const float*, const int16_t&, Pen);
using I2 = const int16_t&;
using R4 = const float&;
using L1 = const uint8_t&;
using ChrZei = void (*)(I2, float&, float&, R4, R4, R4, R4, L1, R4, L1, I2, I2, Transform, Pen, L1, R4, Fill);

struct Point {
    float x, y;
    int16_t pen;
};
std::vector<Point>& points() {
    static std::vector<Point> p;
    return p;
}
std::vector<int16_t>& filled() {
    static std::vector<int16_t> f;
    return f;
}
void shift(const float& x, const float& y, float& ox, float& oy) {
    ox = x + 100.0f;
    oy = y;
}
void keep(const float& x, const float& y, const int16_t& pen) { points().push_back({x, y, pen}); }
void hatch(const int16_t& kind, const int16_t& mode, const float& spacing, const float& cosine, const float& sine,
           const float* xs, const float*, const int16_t& count, Pen out) {
    if (kind == 0 && mode == 1 && spacing == 0.25f && cosine == 0.0f && sine == 1.0f && xs[0] == 1e10f)
        filled().push_back(count);
    out(0.0f, 0.0f, int16_t{9});
}

// Font 5 with a closed square whose figure has a second contour: its
// variant 15 is drawn filled.
class PenFontExports : public PenFontTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PenFontTest::SetUp());
        std::map<int, Glyph> glyphs;
        glyphs['O'] = Glyph{100,
                            {{-5000, 0, 1},
                             {5000, 0, 0},
                             {5000, 10000, 0},
                             {-5000, 10000, 0},  //
                             {-2000, 2000, 2},
                             {2000, 2000, 0},
                             {2000, 8000, 0}}};
        ASSERT_NO_FATAL_FAILURE(put_record(9005, font_record("Gefuellt", 1, glyphs)));
        points().clear();
        filled().clear();
    }
};

TEST_F(PenFontExports, CharacterThroughItsSymbol) {
    const plat::LibHandle lib = plat::lib_find_loaded(std::string(VELK_BIN_DIR) + "/_PENFONT.DLL");
    ASSERT_NE(lib, nullptr);
    const auto chr_zei = reinterpret_cast<ChrZei>(plat::lib_routine(lib, "CHR_ZEI"));
    ASSERT_NE(chr_zei, nullptr);
    ASSERT_EQ(FNT_LES(int16_t{15}), 1);
    const int16_t code = 'O', normal = 0, none = 0;
    const uint8_t no = 0, yes = 1;
    float x = 0, y = 0;
    chr_zei(code, x, y, 1.0f, 10.0f, 1.0f, 0.0f, no, 0.0f, no, normal, none, shift, keep, yes, 0.25f, hatch);
    EXPECT_FLOAT_EQ(x, 10.0f) << "one height wide";
    EXPECT_FLOAT_EQ(y, 0.0f);
    ASSERT_EQ(filled().size(), 1u);
    EXPECT_EQ(filled()[0], 1 + 4 + 1 + 3) << "two contours, each led by its separator";
    // The glyph's points, transformed, reach the pen routine; the fill's
    // output is the same pen routine.
    ASSERT_FALSE(points().empty());
    EXPECT_FLOAT_EQ(points()[0].x, 100.0f + 5.0f - 2.0f);
    EXPECT_EQ(points()[0].pen, 0);
    int from_fill = 0;
    for (const Point& p : points()) from_fill += p.pen == 9 ? 1 : 0;
    EXPECT_EQ(from_fill, 1);
}

}  // namespace
