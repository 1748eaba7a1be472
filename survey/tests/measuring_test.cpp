// Measuring objects in a running CAD session: the display line for the
// pointer over the graphics window, and the figure drawn in exclusive-or
// (seen on the graphics window's pixels) and taken away again.
#include "survey/measuring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "velk/angles.h"
#include "velk/exec_info.h"

namespace {

TEST(MeasuringPlane, DirectionAndSignedDistance) {
    const double pi = WNK_PI();
    struct Dir {
        double e, n, t;
    };
    const Dir dirs[] = {{0, 0, 0}, {5, 0, 0}, {0, 5, pi / 2}, {-5, 0, pi}, {0, -5, 1.5 * pi}, {3, -3, 1.75 * pi}};
    for (const Dir& d : dirs) EXPECT_NEAR(LGZ_WI2P(10.0, 20.0, 10.0 + d.e, 20.0 + d.n), d.t, 1e-12) << d.e << d.n;
    // A line running north-east through (10, 20): right of it is south-east.
    const double s = std::sqrt(0.5), c = std::sqrt(0.5);
    struct Off {
        double e, n, v;
    };
    const Off offs[] = {{0, 0, 0}, {4, 4, 0}, {1, -1, std::sqrt(2.0)}, {-2, 2, -2 * std::sqrt(2.0)}};
    for (const Off& o : offs) EXPECT_NEAR(LGZ_ABST(10.0, 20.0, s, c, 10.0 + o.e, 20.0 + o.n), o.v, 1e-12) << o.e;
}

class MeasuringObjects : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        unit_ = PRP_INFO(int16_t{1});
        point_at(0, 0);
    }
    void TearDown() override {
        PRP_SET(int16_t{102}, int16_t{0});
        PRP_SET(int16_t{1}, unit_);
        MenuTest::TearDown();
    }
    // The pointer dx, dy pixels from the middle of the graphics window.
    void point_at(int dx, int dy) {
        const cad::Layout l = cad::layout();
        int16_t y = static_cast<int16_t>((l.graphics_top + l.graphics_height / 2) * 16 + 8 + dy);
        int16_t x = static_cast<int16_t>((l.graphics_left + l.graphics_width / 2) * 8 + 4 + dx);
        MZPOS(int16_t{3}, y, x);
        ASSERT_GT(LGR_MZKOOR(e_, n_), 0);
    }
    static int32_t send(int16_t message, int16_t object) {
        int16_t a = 0, b = 0;
        return POZ_CALL(message, object, &a, &b);
    }
    static std::string display() { return screen::window_row(cad::layout().display, int16_t{0}); }
    // The number after the label in the display line.
    static double shown(const std::string& label) {
        const std::string d = display();
        const size_t at = d.find(label);
        if (at == std::string::npos) return -1.0e99;
        return std::strtod(d.c_str() + at + label.size(), nullptr);
    }
    static int decimals(const std::string& label) {
        const std::string d = display();
        const size_t at = d.find('.', d.find(label));
        size_t end = at + 1;
        while (end < d.size() && d[end] >= '0' && d[end] <= '9') ++end;
        return static_cast<int>(end - at - 1);
    }
    // The pixels of the graphics window.
    static std::vector<uint8_t> graphics() {
        const cad::Layout l = cad::layout();
        const plat::Bitmap& b = plat::display_back_buffer();
        std::vector<uint8_t> out;
        for (int y = l.graphics_top * 16; y < (l.graphics_top + l.graphics_height) * 16 && y < b.height; ++y)
            for (int x = l.graphics_left * 8; x < (l.graphics_left + l.graphics_width) * 8 && x < b.width; ++x)
                out.push_back(b.at(x, y));
        return out;
    }
    // Pixels changed against `before` on a ring of `radius` pixels around
    // the site-plan point.
    static int ring_changes(const std::vector<uint8_t>& before, double e, double n, int radius) {
        const cad::Layout l = cad::layout();
        float gx = 0, gy = 0;
        LGR_LAG_GRA(e, n, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        const std::vector<uint8_t> now = graphics();
        const int x0 = l.graphics_left * 8, y0 = l.graphics_top * 16, w = l.graphics_width * 8;
        int count = 0;
        for (int y = py - radius - 3; y <= py + radius + 3; ++y)
            for (int x = px - radius - 3; x <= px + radius + 3; ++x) {
                const double r = std::hypot(x - px, y - py);
                if (std::fabs(r - radius) > 2.5 || x < x0 || y < y0 || x >= x0 + w) continue;
                const size_t i = static_cast<size_t>(y - y0) * static_cast<size_t>(w) + static_cast<size_t>(x - x0);
                if (i < now.size() && now[i] != before[i]) ++count;
            }
        return count;
    }
    int16_t unit_ = 0;
    double e_ = 0, n_ = 0;
};

TEST_F(MeasuringObjects, DisplayLineShowsTheValueAtThePointer) {
    struct Case {
        int16_t object;
        const char* label;
        double value;
    };
    // A circle through two points 6 m apart on either side of the pointer's
    // northing: its centre is the pointer's foot on their bisector.
    const int16_t through = POZ_NEU(int16_t{0}, LGZ_MESSOBJ, int16_t{0}, int16_t{0}, int16_t{0});
    double two[4] = {e_ - 3.0, n_ - 4.0, e_ + 3.0, n_ - 4.0};
    int16_t four = 4;
    POZ_CALL(int16_t{100}, through, two, &four);
    const Case cases[] = {
        {LGZ_KOORD(int16_t{0}), "X=", n_},
        {through, "Radius=", 5.0},
        {LGZ_RIWI(int16_t{0}, e_, n_), "Winkel=", WNK_AUSA(0.0)},  // on the reference point: east
        {LGZ_ABSG(int16_t{0}, e_, n_, 0.6, 0.8), "Abstand=", 0.0},
        {LGZ_KREIS(int16_t{0}, e_ + 3.0, n_ - 4.0), "Radius=", 5.0},
    };
    for (const Case& c : cases) {
        ASSERT_GT(c.object, 0);
        send(10, c.object);
        send(11, c.object);
        EXPECT_NEAR(shown(c.label), c.value, 0.0011) << c.label << " in '" << display() << "'";
        send(12, c.object);
        POZ_LOE(c.object);
    }
}

TEST_F(MeasuringObjects, ProjectFlagBit2AddsADecimalToEveryTemplate) {
    for (const int16_t finer : {int16_t{0}, int16_t{1}}) {
        PRP_SET(int16_t{102}, finer);
        struct Case {
            int16_t object;
            const char* label;
            int places;
        };
        const Case cases[] = {
            {LGZ_KOORD(int16_t{0}), "Y=", 3},
            {LGZ_RIWI(int16_t{0}, e_ - 10.0, n_), "Winkel=", 5},
            {LGZ_ABSG(int16_t{0}, e_, n_ + 2.0, 0.0, 1.0), "Abstand=", 3},
            {LGZ_KREIS(int16_t{0}, e_ + 1.0, n_), "Radius=", 3},
        };
        for (const Case& c : cases) {
            send(10, c.object);
            send(11, c.object);
            EXPECT_EQ(decimals(c.label), c.places + finer) << c.label << " in '" << display() << "'";
            send(12, c.object);
            POZ_LOE(c.object);
        }
    }
}

TEST_F(MeasuringObjects, FigureIsTakenAwayByDrawingItAgain) {
    const int16_t objects[] = {LGZ_RIWI(int16_t{0}, e_ - 10.0, n_ - 5.0), LGZ_ABSG(int16_t{0}, e_, n_ + 2.0, 0.0, 1.0),
                               LGZ_KREIS(int16_t{0}, e_ + 8.0, n_)};
    for (const int16_t h : objects) {
        ASSERT_GT(h, 0);
        const std::vector<uint8_t> before = graphics();
        send(10, h);
        send(12, h);  // nothing drawn yet: nothing to take away
        EXPECT_EQ(graphics(), before) << h;
        send(11, h);
        EXPECT_NE(graphics(), before) << h;
        send(12, h);
        EXPECT_EQ(graphics(), before) << h;
        send(12, h);
        EXPECT_EQ(graphics(), before) << h;
        POZ_LOE(h);
    }
    // Coordinates never draw.
    const int16_t h = LGZ_KOORD(int16_t{0});
    const std::vector<uint8_t> before = graphics();
    send(10, h);
    send(11, h);
    EXPECT_EQ(graphics(), before);
    send(12, h);
    EXPECT_EQ(graphics(), before);
    POZ_LOE(h);
}

TEST_F(MeasuringObjects, PointerOutsideTheGraphicsShowsNothing) {
    const int16_t h = LGZ_KREIS(int16_t{0}, e_ + 8.0, n_);
    send(10, h);
    send(11, h);
    const std::string line = display();
    send(12, h);
    const std::vector<uint8_t> before = graphics();
    int16_t y = 4, x = 4;  // the top left corner of the screen
    MZPOS(int16_t{3}, y, x);
    send(11, h);
    EXPECT_EQ(graphics(), before);
    EXPECT_EQ(display(), line);
    POZ_LOE(h);
}

TEST_F(MeasuringObjects, ArcFromTheReferenceDirection) {
    // The pointer 40 pixels from the reference point; the arc has 70 pixels.
    const double step = PIXFAK(int16_t{40});
    struct Case {
        int16_t unit;
        double de, dn;  // the reference point from the pointer
        bool full;
    };
    const Case cases[] = {
        {1, 0.0, -step, true},           // due north: start and end equal, a full circle
        {3, -step, 0.0, true},           // counted from east: due east is the full circle
        {1, -step * 0.2, -step, false},  // a little east of north: a short arc
    };
    for (const Case& c : cases) {
        PRP_SET(int16_t{1}, c.unit);
        const double re = e_ + c.de, rn = n_ + c.dn;
        const int16_t h = LGZ_RIWI(int16_t{0}, re, rn);
        ASSERT_GT(h, 0);
        const std::vector<uint8_t> before = graphics();
        send(10, h);
        send(11, h);
        const int changed = ring_changes(before, re, rn, 70);
        if (c.full)
            EXPECT_GT(changed, 300) << c.unit;
        else
            EXPECT_LT(changed, 150) << c.unit;
        send(12, h);
        POZ_LOE(h);
    }
}

}  // namespace
