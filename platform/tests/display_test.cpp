// The rasteriser, the fonts and the headless window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/process.h"
#include "test_dir.h"

namespace {

using plat::Bitmap;
using plat::Point;
using plat::Rect;

int count(const Bitmap& b, uint8_t v) { return static_cast<int>(std::count(b.pixels.begin(), b.pixels.end(), v)); }

TEST(DisplayRaster, PolygonFillRules) {
    // Joining every second tip makes the edges cross. On row 50 two edges lie left of the centre
    // of pixel (50, 50), at about x = 20.7 and 34.1, and both run upwards: the count is 2, which
    // is even, but the winding is -2, which is not zero. At (50, 20) only one edge lies to the
    // left, so that pixel is inside under either rule.
    const std::vector<Point> star{{50, 0}, {80, 95}, {0, 35}, {100, 35}, {20, 95}};
    Bitmap alt(101, 101), wind(101, 101);
    plat::Canvas(alt).polygon(star, plat::FillRule::kAlternate, true, 1, nullptr);
    plat::Canvas(wind).polygon(star, plat::FillRule::kWinding, true, 1, nullptr);
    EXPECT_EQ(alt.at(50, 50), 0) << "the centre is inside twice";
    EXPECT_EQ(wind.at(50, 50), 1);
    EXPECT_EQ(alt.at(50, 20), 1);
    // A square fills its pixels without the right and bottom edges.
    Bitmap sq(20, 20);
    plat::Canvas(sq).polygon({{2, 2}, {12, 2}, {12, 7}, {2, 7}}, plat::FillRule::kAlternate, true, 1, nullptr);
    EXPECT_EQ(count(sq, 1), 10 * 5);
    EXPECT_EQ(sq.at(2, 2), 1);
    EXPECT_EQ(sq.at(12, 2), 0);
}

// Pixel by pixel what the scan-line fill and the one-pixel outline must
// give: a centre (x + 0.5, y + 0.5) is inside when the edges crossing its
// row left of it or through it count odd (alternate) or wind (winding), in
// exact integers; an outline step i of a segment lies floor((2 i minor +
// major) / (2 major)) off the major axis.
struct Reference {
    // Works on integers alone, so no rounding can blur a centre that lies exactly on an edge. The
    // caller passes the pixel's corner, and the half pixel is folded into the comparison below.
    static bool inside(const std::vector<Point>& pts, plat::FillRule rule, int64_t x, int64_t y) {
        int crossings = 0, winding = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            Point lo = pts[i], hi = pts[(i + 1) % pts.size()];
            int dir = 1;
            if (lo.y == hi.y) continue;
            if (lo.y > hi.y) {
                // Edges are turned to run downwards so that dy is positive and the comparison
                // below can be multiplied by it without changing direction. The original direction
                // survives in dir, which the winding sum needs.
                std::swap(lo, hi);
                dir = -1;
            }
            // The row range is half open: a vertex shared by an upper and a lower edge belongs to
            // the lower one only, so a row starting at that vertex does not count it twice.
            if (y < lo.y || y >= hi.y) continue;
            // Example: for the edge (0, 0) to (4, 2), dy is 2 and dx is 4. On row 0 the left side
            // below is 4 and the right side is 2 for x = 0 and 6 for x = 1, so the edge, at x = 1
            // on that row, counts from pixel 1 onwards.
            const int64_t dy = int64_t{hi.y} - lo.y, dx = int64_t{hi.x} - lo.x;
            // edge x <= centre x, times 2 dy
            if (2 * dy * lo.x + (2 * (y - lo.y) + 1) * dx <= (2 * x + 1) * dy) {
                ++crossings;
                winding += dir;
            }
        }
        return rule == plat::FillRule::kAlternate ? crossings % 2 == 1 : winding != 0;
    }
    // Visits of the closed outline per pixel (the last point of each segment left to the next).
    static std::vector<int> outline(const std::vector<Point>& pts, int32_t w, int32_t h) {
        // Counts visits rather than setting a flag, because in XOR mode a pixel crossed an even
        // number of times ends up unchanged.
        std::vector<int> visits(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (size_t s = 0; s < pts.size(); ++s) {
            const Point a = pts[s], b = pts[(s + 1) % pts.size()];
            const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
            const bool xm = std::llabs(dx) >= std::llabs(dy);
            const int64_t major = xm ? std::llabs(dx) : std::llabs(dy), minor = xm ? std::llabs(dy) : std::llabs(dx);
            // Stops one short of the end point, which the next segment draws as its start; the
            // last segment closes on the first point. Two equal neighbouring points give major =
            // 0, so the loop does not run and the division below never meets a zero.
            for (int64_t i = 0; i < major; ++i) {
                // Rounds to the nearest pixel with halves going away from the start. For major 4
                // and minor 1 the steps 0 to 3 give offsets 0, 0, 1, 1. The sign is applied
                // afterwards, so mirrored segments step alike.
                const int64_t off = (2 * i * minor + major) / (2 * major);
                const int64_t x = xm ? a.x + (dx < 0 ? -i : i) : a.x + (dx < 0 ? -off : off);
                const int64_t y = xm ? a.y + (dy < 0 ? -off : off) : a.y + (dy < 0 ? -i : i);
                if (x >= 0 && y >= 0 && x < w && y < h) ++visits[static_cast<size_t>(y * w + x)];
            }
        }
        return visits;
    }
};

// Random polygons, some reaching past the surface, filled and outlined
// with every path of the rasteriser: the same pixels as the reference.
TEST(DisplayRaster, PolygonsMatchThePixelReference) {
    // The fixed seed repeats the same sequence of polygons on each run, so a round named in a
    // failure can be run again.
    std::mt19937 rng(20261212);
    const int32_t w = 97, h = 83;
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::uniform_int_distribution<int32_t> xd(-30, w + 30), yd(-30, h + 30);
        std::vector<Point> pts(static_cast<size_t>(3 + round % 18));
        for (Point& p : pts) p = {xd(rng), yd(rng)};
        const auto rule = round % 2 == 0 ? plat::FillRule::kAlternate : plat::FillRule::kWinding;
        const std::vector<int> visits = Reference::outline(pts, w, h);
        // Four surfaces take the same polygon: filled only, filled and outlined in copy mode, and
        // twice in XOR, once with equal and once with different colours for inside and outline.
        Bitmap fill(w, h), framed(w, h), xored(w, h, 0), two(w, h, 0);
        plat::Canvas(fill).polygon(pts, rule, true, 1, nullptr);
        const plat::Pen pen{plat::PenStyle::kSolid, 1, 2};
        plat::Canvas(framed).polygon(pts, rule, true, 1, &pen);
        plat::Canvas x(xored);
        x.rop = plat::Rop2::kXorPen;
        const plat::Pen same{plat::PenStyle::kSolid, 1, 4};
        x.polygon(pts, rule, true, 4, &same);  // one coverage: each pixel once
        plat::Canvas t(two);
        t.rop = plat::Rop2::kXorPen;
        t.polygon(pts, rule, true, 1, &pen);  // the inside, then the outline over it
        // The region is limited to the bitmap's rectangle, so it can be compared with the same
        // reference pixel for pixel.
        const plat::Region region = plat::Region::from_polygon(pts, rule, Rect{0, 0, w, h});
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t px = 0; px < w; ++px) {
                const bool in = Reference::inside(pts, rule, px, y);
                const int v = visits[static_cast<size_t>(y * w + px)];
                ASSERT_EQ(fill.at(px, y), in ? 1 : 0) << px << "," << y;
                ASSERT_EQ(region.contains(px, y), in) << px << "," << y;
                // In copy mode the outline covers the fill, however often it passes over a pixel.
                ASSERT_EQ(framed.at(px, y), v > 0 ? 2 : in ? 1 : 0) << px << "," << y;
                // With one colour for both, a pixel that is inside, on the outline or visited
                // several times is still changed once, so it holds 4 and never falls back to 0.
                ASSERT_EQ(xored.at(px, y), in || v > 0 ? 4 : 0) << px << "," << y;
                // With two colours the outline is a second pass over the fill: an inside pixel
                // visited once holds 1 ^ 2 = 3, and one visited twice is back at 1.
                ASSERT_EQ(two.at(px, y), (in ? 1 : 0) ^ (v % 2 == 1 ? 2 : 0)) << px << "," << y;
            }
        }
    }
}

TEST(DisplayRaster, LineWidthsAndStyles) {
    struct Case {
        int32_t width;
        int rows;
    };
    // The thickness is counted in column 30, halfway along the line, where the shape of the ends
    // has no influence.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{7, 7}}) {
        Bitmap b(60, 40);
        plat::Pen pen;
        pen.width = c.width;
        pen.colour = 1;
        plat::Canvas(b).line({10, 20}, {50, 20}, pen);
        int rows = 0;
        for (int32_t y = 0; y < 40; ++y) rows += b.at(30, y) == 1;
        EXPECT_EQ(rows, c.rows) << "width " << c.width;
    }
    Bitmap b(40, 3);
    plat::Pen pen;
    pen.colour = 1;
    pen.style = plat::PenStyle::kAlternate;
    plat::Canvas(b).line({0, 1}, {19, 1}, pen);
    // Pixels 0 to 19 take the pattern steps 0 to 19: the even ones give 10 pixels, and pixel 19,
    // which falls on a gap, is added as the end point.
    EXPECT_EQ(count(b, 1), 11) << "every other pixel, and the end point";
    EXPECT_EQ(b.at(0, 1), 1);
    EXPECT_EQ(b.at(1, 1), 0);
    pen.style = plat::PenStyle::kDot;
    Bitmap d(40, 3);
    plat::Canvas(d).line({0, 1}, {35, 1}, pen);
    // Pixels 0 to 35 hold six full periods of six, which gives 18 pixels. Pixel 35 is the last of
    // a gap and is drawn as the end point, making 19.
    EXPECT_EQ(count(d, 1), 19) << "three on, three off, and the end point";
}

// Random open polylines in every pen style, inside the surface, crossing
// its edges and reaching far past it, against a stepping worked out pixel
// by pixel: in copy mode the pixels drawn, in XOR how often each was drawn.
TEST(DisplayRaster, LinesMatchTheSteppingReference) {
    struct Style {
        plat::PenStyle style;
        std::vector<int> runs;  // on/off lengths, starting with "on"
    };
    const Style styles[] = {{plat::PenStyle::kSolid, {}},
                            {plat::PenStyle::kDot, {3, 3}},
                            {plat::PenStyle::kDash, {18, 6}},
                            {plat::PenStyle::kDashDot, {9, 6, 3, 6}},
                            {plat::PenStyle::kAlternate, {1, 1}}};
    // Tells whether a step of the pattern is drawn: runs at even positions are on, those at odd
    // positions off, and an empty list means solid. With runs 9, 6, 3, 6 the period is 24, so step
    // 40 falls at 16, which is 1 into the third run and therefore on.
    const auto on = [](const std::vector<int>& runs, int64_t step) {
        if (runs.empty()) return true;
        int64_t period = 0;
        for (const int r : runs) period += r;
        int64_t pos = step % period;
        for (size_t k = 0; k < runs.size(); ++k) {
            if (pos < runs[k]) return k % 2 == 0;
            pos -= runs[k];
        }
        return true;
    };
    std::mt19937 rng(7601);
    const int32_t w = 71, h = 53;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Inside only, across the edges, and far beyond them.
        const int32_t reach = round % 3 == 0 ? 0 : round % 3 == 1 ? 40 : 3000;
        std::uniform_int_distribution<int32_t> xd(-reach, w - 1 + reach), yd(-reach, h - 1 + reach);
        std::vector<Point> pts(static_cast<size_t>(2 + round % 5));
        for (Point& p : pts) p = {xd(rng), yd(rng)};
        // When the polyline has only two points, this makes the whole of it a single pixel, which
        // must still be drawn once.
        if (round % 7 == 0) pts[1] = pts[0];  // a segment on one pixel
        const Style& st = styles[static_cast<size_t>(round) % std::size(styles)];
        std::vector<int> visits(static_cast<size_t>(w * h), 0);
        // Points off the surface are dropped here and not in the stepping loop, so the pattern
        // goes on advancing while the line is out of sight.
        const auto visit = [&](int64_t x, int64_t y) {
            if (x >= 0 && y >= 0 && x < w && y < h) ++visits[static_cast<size_t>(y * w + x)];
        };
        // The step counter runs on across the joints: a new segment continues the pattern where
        // the previous one left it instead of starting again with "on".
        int64_t step = 0;
        for (size_t s = 0; s + 1 < pts.size(); ++s) {
            const Point a = pts[s], b = pts[s + 1];
            const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
            const bool xm = std::llabs(dx) >= std::llabs(dy);
            const int64_t major = xm ? std::llabs(dx) : std::llabs(dy), minor = xm ? std::llabs(dy) : std::llabs(dx);
            // Only the last segment includes its end point; at the other joints the following
            // segment draws the shared pixel, so it is visited once.
            const int64_t steps = s + 2 == pts.size() ? major + 1 : major;
            for (int64_t i = 0; i < steps; ++i, ++step) {
                // A segment on one pixel has major = 0 and would divide by zero. It still gets a
                // step when it is the last segment, because steps is then 1.
                const int64_t off = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
                const int64_t x = xm ? a.x + (dx < 0 ? -i : i) : a.x + (dx < 0 ? -off : off);
                const int64_t y = xm ? a.y + (dy < 0 ? -off : off) : a.y + (dy < 0 ? -i : i);
                if (on(st.runs, step)) visit(x, y);
            }
        }
        // The end point is added only when the pattern left it out. Adding it regardless would
        // visit it twice and erase it in XOR mode.
        if (step > 0 && !on(st.runs, step - 1)) visit(pts.back().x, pts.back().y);
        plat::Pen pen;
        pen.style = st.style;
        pen.colour = 5;
        Bitmap copied(w, h, 0), xored(w, h, 0);
        plat::Canvas(copied).polyline(pts, pen);
        plat::Canvas x(xored);
        x.rop = plat::Rop2::kXorPen;
        x.polyline(pts, pen);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t px = 0; px < w; ++px) {
                const int v = visits[static_cast<size_t>(y * w + px)];
                ASSERT_EQ(copied.at(px, y), v > 0 ? 5 : 0) << px << "," << y;
                // XOR with 5 cancels in pairs, so a pixel where the path crosses itself shows only
                // after an odd number of visits.
                ASSERT_EQ(xored.at(px, y), v % 2 == 1 ? 5 : 0) << px << "," << y;
            }
        }
    }
}

// A styled line or polyline draws both of its end points wherever the
// pattern stands there, each once: drawn twice in XOR it leaves nothing.
TEST(DisplayRaster, StyledLinesDrawBothEndPoints) {
    const plat::PenStyle styles[] = {plat::PenStyle::kDot, plat::PenStyle::kDash, plat::PenStyle::kDashDot,
                                     plat::PenStyle::kAlternate};
    const std::vector<std::vector<Point>> paths = {
        {{2, 2}, {40, 2}},
        {{50, 40}, {3, 9}},
        {{7, 7}, {7, 48}},
        {{4, 30}, {20, 30}, {20, 45}, {37, 12}},
    };
    for (const plat::PenStyle style : styles) {
        for (const auto& path : paths) {
            // The longest pattern periods, 18 + 6 and 9 + 6 + 3 + 6, are both 24 steps, hence 24
            // end positions. The minimum below keeps the end on the 60 pixel wide surface, where
            // it can be read.
            for (int32_t extra = 0; extra < 24; ++extra) {  // every phase of the pattern at the end
                std::vector<Point> pts = path;
                pts.back().x = std::min(pts.back().x + extra, 59);
                Bitmap b(60, 60, 0);
                plat::Canvas c(b);
                c.rop = plat::Rop2::kXorPen;
                plat::Pen pen;
                pen.style = style;
                pen.colour = 6;
                c.polyline(pts, pen);
                EXPECT_EQ(b.at(pts.front().x, pts.front().y), 6);
                EXPECT_EQ(b.at(pts.back().x, pts.back().y), 6)
                    << "style " << static_cast<int>(style) << " end " << pts.back().x;
                // Drawing the same path again in XOR must restore each pixel, which shows that
                // both passes touch the same pixels the same number of times.
                c.polyline(pts, pen);
                EXPECT_EQ(count(b, 0), 60 * 60);
            }
        }
    }
}

// Lines are cut to the surface before they are stepped: the pixels on the
// surface (pattern included) are those of the whole line, and coordinates
// out to the 32-bit limits cost no more than the visible part.
TEST(DisplayRaster, FarLinesAreCutBeforeStepping) {
    struct Case {
        Point a, b;
        plat::PenStyle style;
    };
    const Case cases[] = {
        {{-700, -450}, {130, 95}, plat::PenStyle::kSolid},  {{-700, 95}, {900, 10}, plat::PenStyle::kDot},
        {{45, -900}, {60, 900}, plat::PenStyle::kDashDot},  {{900, 700}, {-650, -600}, plat::PenStyle::kDash},
        {{-333, 50}, {-1, 51}, plat::PenStyle::kAlternate}, {{10, 10}, {90, 70}, plat::PenStyle::kDot},
    };
    // The same line on a surface large enough to hold it whole, shifted.
    constexpr int32_t kShift = 1000;
    for (const Case& c : cases) {
        plat::Pen pen;
        pen.style = c.style;
        pen.colour = 1;
        // The case coordinates all lie between -900 and 900, so adding 1000 puts the whole line on
        // the 2000 by 2000 surface, where nothing has to be cut.
        Bitmap small(100, 80, 0), whole(2 * kShift, 2 * kShift, 0);
        plat::Canvas(small).line(c.a, c.b, pen);
        // Both ends are moved by the same amount, so slope, rounding and pattern phase stay equal.
        // A cut line that restarted its pattern at the surface's edge would differ here.
        plat::Canvas(whole).line({c.a.x + kShift, c.a.y + kShift}, {c.b.x + kShift, c.b.y + kShift}, pen);
        for (int32_t y = 0; y < small.height; ++y)
            for (int32_t x = 0; x < small.width; ++x)
                ASSERT_EQ(small.at(x, y), whole.at(x + kShift, y + kShift))
                    << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y << " at " << x << "," << y;
    }
    // The whole 32-bit range: a row, a diagonal, a polyline and frames.
    Bitmap b(64, 48, 0);
    plat::Canvas c(b);
    plat::Pen pen;
    pen.colour = 1;
    // The length of this line, 4294967295, does not fit in a signed 32-bit integer, so the
    // differences and step counts need a wider type.
    c.line({INT32_MIN, 5}, {INT32_MAX, 5}, pen);
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(b.at(x, 5), 1);
    EXPECT_EQ(count(b, 1), 64);
    c.line({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, pen);
    for (int32_t i = 0; i < 48; ++i) EXPECT_EQ(b.at(i, i), 1);
    c.polyline({{-10000000, 40}, {10000000, 40}, {10000000, -10000000}, {30, 10000000}}, pen);
    EXPECT_EQ(b.at(0, 40), 1);
    EXPECT_EQ(b.at(63, 40), 1);
    c.frame_rect({-10000000, -10000000, 10000000, 20}, pen);
    // The right and bottom sides of a rectangle are exclusive, so a bottom of 20 draws row 19. The
    // other three sides lie far outside the surface.
    EXPECT_EQ(b.at(17, 19), 1);
    // The remaining two calls are run for their extent, in XOR mode and with a dotted pen; no
    // pixel is compared after them.
    c.rop = plat::Rop2::kXorPen;
    pen.style = plat::PenStyle::kDot;
    c.frame_rect({INT32_MIN, 30, INT32_MAX, INT32_MAX}, pen);
    c.polygon({{-20000000, 2}, {20000000, 3}, {0, 2000000000}}, plat::FillRule::kWinding, true, 3, &pen);
}

// A polygon region keeps only what lies within its limit, so a polygon of
// any size costs at most a mask of the surface; the pixels inside the limit
// are the polygon's own.
TEST(DisplayRaster, PolygonRegionsAreCutToTheirSurface) {
    const Rect surface{0, 0, 200, 150};
    struct Case {
        std::vector<Point> points;
    };
    const Case cases[] = {
        {{{-32768, -32768}, {32769, -32768}, {32769, 32768}, {-32768, 32768}, {0, 60}}},  // 65537 x 65536 box
        {{{-100000, -100000}, {100000, -90000}, {100000, 100000}, {-100000, 90000}}},
        {{{-2000000000, 2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}}},
        {{{50, -100000}, {150, 100000}, {-100000, 75}}},
    };
    for (const Case& c : cases) {
        const plat::Region r = plat::Region::from_polygon(c.points, plat::FillRule::kWinding, surface);
        const Rect box = r.bounds();
        // An empty box is accepted, since a polygon may leave nothing within the limit; any other
        // box must lie inside the surface.
        EXPECT_TRUE(box.empty() ||
                    (box.left >= 0 && box.top >= 0 && box.right <= surface.right && box.bottom <= surface.bottom));
        // The same polygon filled on a bitmap of the surface's size.
        Bitmap b(surface.right, surface.bottom, 0);
        plat::Canvas(b).polygon(c.points, plat::FillRule::kWinding, true, 1, nullptr);
        for (int32_t y = 0; y < surface.bottom; ++y)
            for (int32_t x = 0; x < surface.right; ++x) ASSERT_EQ(r.contains(x, y), b.at(x, y) == 1) << x << "," << y;
    }
    // The point (350, 320) is inside this triangle but beyond the 200 by 150 limit, so the region
    // must not contain it.
    EXPECT_FALSE(plat::Region::from_polygon({{300, 300}, {400, 300}, {350, 400}}, plat::FillRule::kWinding, surface)
                     .contains(350, 320));
}

TEST(DisplayRaster, PolylineJointsOnceInXor) {
    Bitmap b(50, 50, 0);
    plat::Canvas c(b);
    c.rop = plat::Rop2::kXorPen;
    plat::Pen pen;
    pen.colour = 5;
    // If both segments drew the joint at (30, 5), 5 ^ 5 would leave 0 there. The open path also
    // has to draw its last point, which no later segment would supply.
    c.polyline({{5, 5}, {30, 5}, {30, 30}, {5, 30}}, pen);
    EXPECT_EQ(b.at(30, 5), 5) << "a joint is drawn once, not twice";
    EXPECT_EQ(b.at(5, 30), 5) << "the last point is drawn";
}

TEST(DisplayRaster, RegionsClip) {
    const plat::Region tri =
        plat::Region::from_polygon({{0, 0}, {20, 0}, {0, 20}}, plat::FillRule::kWinding, {0, 0, 30, 30});
    EXPECT_TRUE(tri.contains(2, 2));
    EXPECT_FALSE(tri.contains(18, 18));
    EXPECT_FALSE(tri.is_rect());
    Bitmap b(30, 30);
    plat::Canvas c(b);
    // The canvas is given the address of the region, so the region has to outlive the drawing done
    // through it.
    c.clip = &tri;
    // The fill covers the whole bitmap, so any pixel left at 0 was held back by the clip: (18, 18)
    // lies past the slanted side and (25, 2) past the corner at x = 20.
    c.fill_rect({0, 0, 30, 30}, 3);
    EXPECT_EQ(b.at(2, 2), 3);
    EXPECT_EQ(b.at(18, 18), 0);
    EXPECT_EQ(b.at(25, 2), 0);
}

TEST(DisplayRaster, BlitOverlapEdgesAndTransparency) {
    Bitmap b(10, 1);
    for (int i = 0; i < 10; ++i) b.row(0)[i] = static_cast<uint8_t>(i);
    // Source and target share the row, so the order of copying matters: going left to right would
    // read pixels already overwritten and repeat 0, 1 along the row. The move to the left below
    // needs the opposite order.
    plat::blit(b, 2, 0, b, 0, 0, 8, 1);  // to the right, overlapping
    EXPECT_EQ(b.pixels, (std::vector<uint8_t>{0, 1, 0, 1, 2, 3, 4, 5, 6, 7}));
    plat::blit(b, 0, 0, b, 3, 0, 7, 1);  // to the left, overlapping
    EXPECT_EQ(b.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 5, 6, 7}));
    Bitmap small(3, 1);
    small.pixels = {9, 0, 9};
    // The source's first column falls at x = -1 and is cut off. Its 0 lands on pixel 0, and its
    // last 9 is the transparent index, so pixel 1 keeps the 2 it had.
    plat::blit(b, -1, 0, small, 0, 0, 3, 1, nullptr, 9);  // starts left of the target
    EXPECT_EQ(b.at(0, 0), 0);
    EXPECT_EQ(b.at(1, 0), 2) << "the transparent index keeps the target";
    // Without a transparent index the 9 is copied to pixel 8 and the 0 to pixel 9, while the third
    // source pixel falls off the row.
    plat::blit(b, 8, 0, small, 0, 0, 3, 1);  // runs past the right edge
    EXPECT_EQ(b.at(9, 0), 0);
}

TEST(DisplayRaster, StretchNearestPixel) {
    Bitmap src(2, 2);
    src.pixels = {1, 2, 3, 4};
    Bitmap dst(6, 6);
    // Each source pixel covers two by two target pixels: columns 1 and 2 come from source column
    // 0, and columns 3 and 4 from column 1. Row and column 5 are outside the exclusive edges and
    // stay 0.
    plat::stretch(dst, {1, 1, 5, 5}, src, {0, 0, 2, 2});
    EXPECT_EQ(dst.at(1, 1), 1);
    EXPECT_EQ(dst.at(2, 2), 1);
    EXPECT_EQ(dst.at(3, 1), 2);
    EXPECT_EQ(dst.at(4, 4), 4);
    EXPECT_EQ(dst.at(5, 5), 0);
    EXPECT_EQ(dst.at(0, 0), 0);
}

TEST(DisplayRaster, RasterOperations) {
    struct Case {
        plat::Rop2 rop;
        uint8_t dst, pen, out;
    };
    // The values 0x0F and 0x33 together contain all four pairings of a target bit with a pen bit,
    // so one result byte shows the operation's whole truth table.
    const Case kCases[] = {{plat::Rop2::kCopyPen, 0x0F, 0x33, 0x33},   {plat::Rop2::kXorPen, 0x0F, 0x33, 0x3C},
                           {plat::Rop2::kNotXorPen, 0x0F, 0x33, 0xC3}, {plat::Rop2::kMaskPen, 0x0F, 0x33, 0x03},
                           {plat::Rop2::kMergePen, 0x0F, 0x33, 0x3F},  {plat::Rop2::kNot, 0x0F, 0x33, 0xF0},
                           {plat::Rop2::kNop, 0x0F, 0x33, 0x0F}};
    for (const Case& c : kCases) EXPECT_EQ(plat::apply_rop(c.rop, c.dst, c.pen), c.out);
    plat::Palette pal{};
    pal[7] = {100, 100, 100};
    pal[9] = {100, 100, 100};
    EXPECT_EQ(plat::nearest_index(pal, {98, 101, 100}), 7) << "the first of equal ones";
}

TEST(DisplayFont, CellFontCoversCodePage850) {
    plat::FontSpec spec;
    spec.height = 11;
    spec.charset = 255;
    spec.pitch_family = 1;
    spec.face = "VELKOEM";
    const int32_t f = plat::font_create(spec);
    ASSERT_GT(f, 0);
    const plat::FontMetrics m = plat::font_metrics(f);
    EXPECT_EQ(m.height, 11);
    EXPECT_EQ(m.ascent + m.descent, 11);
    EXPECT_GT(m.ave_char_width, 3);
    EXPECT_EQ(plat::font_face_name(f), "DejaVu Sans Mono");
    // Three characters are exactly three cells wide, as a fixed-pitch font requires.
    EXPECT_EQ(plat::text_width(f, "abc"), 3 * m.ave_char_width);
    // Every printable character of code page 850 (box drawing, accents) leaves ink.
    for (int ch = 0x21; ch < 0x100; ++ch) {
        // 0x7F is a control code and 0xFF the no-break space, so neither is expected to leave ink.
        if (ch == 0x7F || ch == 0xFF) continue;
        // The bitmap is exactly one cell in size, so the ink has to fall inside the character's
        // own cell to be counted.
        Bitmap b(m.ave_char_width, m.height);
        plat::Canvas c(b);
        // The array has no terminating zero, so the length is passed explicitly when the view is
        // made.
        const char s[1] = {static_cast<char>(ch)};
        plat::text_draw(c, f, 0, 0, std::string_view(s, 1), 1, 0, false);
        EXPECT_GT(count(b, 1), 0) << std::hex << ch;
    }
    plat::font_delete(f);
    EXPECT_FALSE(plat::font_exists(f));
}

TEST(DisplayFont, RotatedScalableText) {
    plat::FontSpec spec;
    spec.height = -20;
    spec.face = "Arial";
    const int32_t flat = plat::font_create(spec);
    // The escapement is in tenths of a degree, so 900 is a quarter turn. The rest of the
    // specification is unchanged, and any difference between the two ink boxes comes from the
    // rotation.
    spec.escapement = 900;
    const int32_t up = plat::font_create(spec);
    ASSERT_GT(flat, 0);
    ASSERT_GT(up, 0);
    auto ink_box = [](int32_t font) {
        Bitmap b(200, 200);
        plat::Canvas c(b);
        plat::text_draw(c, font, 100, 100, "HHHHHH", 1, 0, false);
        // The box starts inverted so that the first ink pixel found sets all four sides. Right and
        // bottom are kept one past the last ink pixel.
        Rect r{200, 200, 0, 0};
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (b.at(x, y) == 1)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r;
    };
    const Rect a = ink_box(flat), b = ink_box(up);
    EXPECT_GT(a.width(), a.height());
    EXPECT_GT(b.height(), b.width()) << "turned a quarter left";
    // The bottom is exclusive, so 101 allows ink down to row 100, the row of the start point.
    EXPECT_LE(b.bottom, 101) << "running upwards from the start point";
    plat::font_delete(flat);
    plat::font_delete(up);
}

TEST(DisplayFont, MissingFontFolder) {
    plat_test::TempDir dir;
    // The variable points the font lookup at a folder in which the test has put no font files, so
    // creation must report the missing file rather than hand out a handle.
    plat::env_set("VELK_FONTDIR", dir.path());
    plat::FontSpec spec;
    spec.face = "VELKOEM";
    EXPECT_EQ(plat::font_create(spec), plat::kFontNoFile);
    // The environment belongs to the whole process; left set, the variable would make later font
    // tests look in this folder.
    plat::env_unset("VELK_FONTDIR");
}

TEST(DisplayWindow, HeadlessWindowShowsWhatIsPresented) {
    plat::display_reset();
    EXPECT_EQ(plat::display_choose_backend(plat::DisplayBackend::kAuto), plat::DisplayBackend::kHeadless)
        << "tests never reach a real display";
    plat::WindowSpec spec;
    spec.width = 64;
    spec.height = 32;
    spec.title = "VELKOR \x84";
    ASSERT_EQ(plat::display_open(spec), 0);
    // Only one window can be open at a time: a second open is refused and the first window stays
    // usable.
    EXPECT_EQ(plat::display_open(spec), -1);
    plat::Palette pal{};
    pal[3] = {1, 2, 3};
    plat::display_set_palette(pal);
    plat::Canvas c(plat::display_back_buffer());
    c.fill_rect({0, 0, 64, 32}, 3);
    // Drawing reaches only the back buffer until it is presented. The whole buffer was filled, but
    // just its first 10 by 10 pixels are handed to the window.
    plat::display_present({0, 0, 10, 10});
    std::vector<plat::Rgb> win;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plat::display_read_window(win, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(win[0], (plat::Rgb{1, 2, 3}));
    // The window is read row by row, so index 10 is x = 10 on the first row, the first column past
    // the presented rectangle.
    EXPECT_EQ(win[10], (plat::Rgb{0, 0, 0})) << "not presented yet";
    plat::InputEvent ev;
    ev.ch = 'x';
    plat::display_post_event(ev);
    plat::InputEvent got;
    ASSERT_TRUE(plat::display_next_event(got, 0));
    EXPECT_EQ(got.ch, 'x');
    // The single posted event has been taken, so this call finds the queue empty and gives up
    // after its short timeout.
    EXPECT_FALSE(plat::display_next_event(got, 5));
    // A beep is counted; the headless window stays silent and unchanged.
    plat::display_bell();
    EXPECT_EQ(plat::display_bell_count(), 1);
    ASSERT_TRUE(plat::display_read_window(win, w, h));
    EXPECT_EQ(win[0], (plat::Rgb{1, 2, 3}));
    // A reset closes the window and also clears the bell count, so the count of 1 after the next
    // bell is a fresh one.
    plat::display_reset();
    EXPECT_FALSE(plat::display_is_open());
    EXPECT_EQ(plat::display_bell_count(), 0);
    plat::display_bell();  // no window: nothing to ring, only counted
    EXPECT_EQ(plat::display_bell_count(), 1);
    plat::display_reset();
}

}  // namespace
