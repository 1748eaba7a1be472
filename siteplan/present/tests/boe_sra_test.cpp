// Embankment hatching: the geometric primitives, the preparation of the
// edges and their vertex classes, spacing and stepping, the perpendicular
// strokes, and the entry that reads the edges from the site plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../../store/tests/lines_fixture.h"
#include "../src/sra_internal.h"
#include "block/lvs.h"
#include "sitelib/boe_sra.h"
#include "sitelib/linerecords.h"
#include "velk/ptv.h"

using namespace sitelib::sra;

namespace {

// Two edges in working arrays and a stroke list of full size.
struct Job {
    std::vector<Vertex> top = std::vector<Vertex>(kVertexRoom + 1);
    std::vector<Vertex> bottom = std::vector<Vertex>(kVertexRoom + 1);
    std::vector<sitelib::Stroke> strokes = std::vector<sitelib::Stroke>(kMaxStrokes);
    sitelib::HatchingHeader head{};
    Status st;
    int16_t nt = 0, nb = 0;
    Edges e{};  // after prepare()
    double eps = 0, base = 0;
    int16_t side = 0;

    Strokes list() { return {strokes.data(), &head}; }
    void edges(const std::vector<Pt>& t, const std::vector<Pt>& b) {
        nt = static_cast<int16_t>(t.size());
        nb = static_cast<int16_t>(b.size());
        for (size_t i = 0; i < t.size(); ++i) top[i + 1] = {t[i].x, t[i].y, 0};
        for (size_t i = 0; i < b.size(); ++i) bottom[i + 1] = {b[i].x, b[i].y, 0};
    }
    void run(const Params& p) { SRA_COMPUTE(top.data(), bottom.data(), nt, nb, p, list(), st); }
    // The preparation phase alone, on the edges as the driver hands them on.
    void prepare(int16_t kind) {
        e = {top.data(), bottom.data(), nt, static_cast<int16_t>(nb + 1)};
        SRA_PREPARE(e, kind, eps, base, side, list(), st);
    }
    const sitelib::Stroke& stroke(int i) const { return strokes.at(static_cast<size_t>(i - 1)); }
};

// Parallel straight edges 10 apart, the bottom to the right of the top.
void parallel(Job& j, double length = 100) { j.edges({{0, 0}, {length, 0}}, {{0, -10}, {length, -10}}); }

Params entered(int16_t kind, double spacing) {
    Params p;
    p.kind = kind;
    p.spacing_kind = 3;
    p.factor = spacing;
    p.min_spacing = 0.1;
    p.max_spacing = 100;
    return p;
}

// ---- primitives ----

TEST(EmbankmentHatchGeometry, SegmentCrossingCodes) {
    const double eps = 1e-6;
    struct Case {
        Pt p1, p2, q1, q2;
        int16_t code;
        Pt x;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {2, 0}, {20, 0}, 2, {}},                  // collinear, Q's first end inside P
        {{0, 0}, {10, 0}, {20, 0}, {2, 0}, 2, {}},                  // only Q's second end inside P
        {{0, 0}, {10, 0}, {10 + eps / 2, 0}, {20, 0}, 1, {10, 0}},  // end to end within eps: P's end
        {{0, 0}, {10, 0}, {-5, 0}, {0, 0}, 1, {0, 0}},              // meeting at P's first end
        {{0, 0}, {10, 0}, {11, 0}, {20, 0}, 0, {}},                 // collinear but apart
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, {}},                  // parallel, not collinear
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},            // a plain crossing
        {{0, 0}, {10, 0}, {5, 1}, {5, 0.5}, 0, {}},                 // would cross beyond Q
    };
    for (const Case& c : cases) {
        Pt x{-99, -99};
        EXPECT_EQ(SRA_SEG_CROSS(c.p1, c.p2, c.q1, c.q2, eps, x), c.code) << c.q1.x << "," << c.q2.x;
        if (c.code == 1) {
            EXPECT_NEAR(x.x, c.x.x, 1e-9);
            EXPECT_NEAR(x.y, c.x.y, 1e-9);
        }
    }
}

TEST(EmbankmentHatchGeometry, AnglesPointsAndArea) {
    EXPECT_NEAR(SRA_DEFLECT({0, 0}, {1, 0}, {2, 0}), 0, 1e-9);
    EXPECT_NEAR(SRA_DEFLECT({0, 0}, {1, 0}, {0, 0}), 200, 1e-7);
    EXPECT_NEAR(SRA_DEFLECT({1, 0}, {0, 0}, {1, 0}), -200, 1e-7);
    EXPECT_NEAR(SRA_DEFLECT({0, 0}, {0, 1}, {1, 1}), 100, 0.1);  // a right turn is positive
    EXPECT_NEAR(SRA_BEARING({3, 3}, {3, 3}), 100, 1e-7);

    Pt b, q;
    SRA_POINT_AT({0, 0}, {0, 10}, 15, 2, b, q);  // beyond: the segment's end
    EXPECT_NEAR(b.x, 0, 1e-12);
    EXPECT_NEAR(b.y, 10, 1e-12);
    EXPECT_NEAR(q.x, 2, 1e-12);  // offset to the right of a northward segment
    SRA_POINT_AT({4, 5}, {4, 5 + 1e-7}, 3, 2, b, q);
    EXPECT_EQ(b.x, 4);
    EXPECT_EQ(b.y, 5);
    EXPECT_EQ(q.x, 4);
    EXPECT_EQ(q.y, 5);

    Job j;
    j.edges({{0, 0}, {10, 0}, {20, 0}}, {});
    for (int i = 1; i <= 3; ++i) j.bottom[i + 1] = j.top[i];
    EXPECT_EQ(SRA_AREA({j.top.data(), j.bottom.data(), 3, 4}), 0.0001);
}

TEST(EmbankmentHatchGeometry, StrokeListAddAndDelete) {
    Job j;
    Strokes l = j.list();
    j.head.strokes = 5;
    for (int i = 1; i <= 5; ++i) l[i] = {double(i), 0, double(i), 1};
    Walk& w = walk();
    for (int i = 1; i <= 5; ++i) w.marker[i] = static_cast<int16_t>(i);

    SRA_STROKE_DEL(4, 6, l);  // beyond the count: nothing
    EXPECT_EQ(j.head.strokes, 5);
    EXPECT_EQ(l[5].x1, 5);

    SRA_STROKE_DEL(2, 3, l);
    EXPECT_EQ(j.head.strokes, 3);
    EXPECT_EQ(l[2].x1, 4);
    EXPECT_EQ(l[3].x1, 5);
    const int16_t markers[] = {1, 1, 1, 2, 3};  // within: from - 1; beyond: moved down
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(w.marker[i], markers[i - 1]) << i;

    Status st;
    j.strokes.back() = {7, 7, 7, 7};
    int16_t index = kMaxStrokes + 1;
    SRA_STROKE_ADD({1, 1}, {2, 2}, index, l, st);
    EXPECT_EQ(index, kMaxStrokes);
    EXPECT_EQ(st.value, 12);
    EXPECT_EQ(j.strokes.back().x1, 7);
}

// ---- driver ----

TEST(EmbankmentHatchDriver, ParameterAndSizeErrors) {
    struct Case {
        int16_t spacing_kind, options, kind, n_top, code;
    };
    const Case cases[] = {{6, 0, 3, 2, 1}, {1, 8, 3, 2, 2}, {1, -1, 3, 2, 2},
                          {1, 0, 5, 2, 7}, {1, 0, 0, 2, 7}, {1, 0, 3, 1, 4}};
    for (const Case& c : cases) {
        Job j;
        parallel(j);
        j.nt = c.n_top;
        Params p = entered(c.kind, 2);
        p.spacing_kind = c.spacing_kind;
        p.options = c.options;
        j.run(p);
        EXPECT_EQ(j.st.value, c.code);
        EXPECT_EQ(j.head.strokes, 0);
    }
}

TEST(EmbankmentHatchDriver, LongEdgesAreCutWithWarning) {
    Job j;
    std::vector<Pt> t, b;
    for (int i = 0; i < 3000; ++i) {
        t.push_back({i * 0.05, 0});
        b.push_back({i * 0.05, -10});
    }
    j.edges(t, b);
    j.run(entered(3, 4));
    EXPECT_EQ(j.st.value, 11);
    EXPECT_GT(j.head.strokes, 10);
    // The kept top edge ends at vertex 2045.
    EXPECT_LT(j.stroke(j.head.strokes).x1, 2045 * 0.05);
}

TEST(EmbankmentHatchDriver, FullListStopsWithTwelveEvenAfterAWarning) {
    // Too many top vertices (warning 11), most of them one point in the
    // middle (removed again, 22), on an embankment long enough to fill the list.
    Job j;
    std::vector<Pt> t{{0, 0}};
    for (int i = 0; i < 2043; ++i) t.push_back({2500 + i * 1e-8, 0});
    for (int i = 0; i < 10; ++i) t.push_back({5000.0 + i, 0});
    j.edges(t, {{0, -10}, {5000, -10}});
    j.run(entered(3, 1));
    EXPECT_TRUE(j.st.has(22));
    EXPECT_TRUE(j.st.has(12));
    EXPECT_EQ(j.st.value, 11);
    EXPECT_EQ(j.head.strokes, kMaxStrokes - 3);
    EXPECT_EQ(hatch_result(j.st, j.head.strokes), 12);
    EXPECT_EQ(hatch_result(Status{}, 1), 0);
    Status warned;
    warned.raise(19);
    EXPECT_EQ(hatch_result(warned, 1), 0);
    EXPECT_EQ(hatch_result(warned, 0), 19);
}

// ---- edges ----

TEST(EmbankmentHatchEdges, ReversedBottomGivesTheSameStrokes) {
    Job same, reversed;
    parallel(same);
    reversed.edges({{0, 0}, {50, 0}, {100, 0}}, {{100, -10}, {50, -10}, {0, -10}});
    same.edges({{0, 0}, {50, 0}, {100, 0}}, {{0, -10}, {50, -10}, {100, -10}});
    same.run(entered(3, 2));
    reversed.run(entered(3, 2));
    EXPECT_FALSE(same.st.has(24));
    EXPECT_TRUE(reversed.st.has(24));
    ASSERT_EQ(same.head.strokes, reversed.head.strokes);
    for (int i = 1; i <= same.head.strokes; ++i) {
        EXPECT_NEAR(same.stroke(i).x1, reversed.stroke(i).x1, 1e-6);
        EXPECT_NEAR(same.stroke(i).y2, reversed.stroke(i).y2, 1e-6);
    }
}

TEST(EmbankmentHatchEdges, CutsAtCrossingsButNotAtTouchingEnds) {
    Job j;
    // The top edge dips through the bottom edge at x = 75.
    j.edges({{0, 0}, {50, 0}, {100, -20}}, {{0, -10}, {100, -10}});
    j.prepare(3);
    EXPECT_TRUE(j.st.has(16));
    EXPECT_EQ(j.e.n_top, 3);
    EXPECT_NEAR(j.top[3].x, 75, 1e-9);
    EXPECT_NEAR(j.top[3].y, -10, 1e-9);
    EXPECT_EQ(j.top[3].cls, 3);
    EXPECT_EQ(j.e.m, 3);
    EXPECT_NEAR(j.bottom[3].x, 75, 1e-9);
    EXPECT_EQ(j.bottom[3].cls, 3);
    EXPECT_EQ(j.bottom[1].cls, 2);  // start connector, none at the crossing
    EXPECT_EQ(j.bottom[4].cls, 0);

    // A lens: the edges meet at both ends and are not cut there; no connectors.
    Job lens;
    lens.edges({{0, 0}, {50, 10}, {100, 0}}, {{0, 0}, {50, -10}, {100, 0}});
    lens.prepare(3);
    EXPECT_FALSE(lens.st.has(16));
    EXPECT_EQ(lens.st.value, 99);
    EXPECT_EQ(lens.e.n_top, 3);
    EXPECT_EQ(lens.e.m, 4);
    EXPECT_EQ(lens.bottom[1].cls, 0);
    EXPECT_EQ(lens.bottom[5].cls, 0);
    EXPECT_EQ(lens.bottom[2].cls, 1);
    EXPECT_EQ(lens.bottom[4].cls, 1);
}

TEST(EmbankmentHatchEdges, SelfCrossings) {
    struct Case {
        std::vector<Pt> line;
        int16_t n;
        bool warned;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 5, true},  // back to its start: kept whole
        {{{0, 0}, {10, 0}, {10, 10}, {5, -5}}, 3, true},          // crossing: ends where segment 3 starts
        {{{0, 0}, {10, 0}, {10, 10}, {20, 10}}, 4, false},
    };
    for (const Case& c : cases) {
        Job j;
        j.edges(c.line, {});
        int16_t n = j.nt;
        Status st;
        SRA_SELF_CUT(j.top.data(), 1, n, 1e-7, st);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(st.has(17), c.warned);
    }
}

TEST(EmbankmentHatchEdges, DamagedCoordinatesGiveNoStrokes) {
    for (int where = 0; where < 4; ++where) {
        for (int16_t kind : {1, 3}) {
            Job j;
            std::vector<Pt> t{{0, 0}, {50, 0}, {100, 0}}, b{{0, -10}, {50, -10}, {100, -10}};
            const double bad = where % 2 != 0 ? NAN : INFINITY;
            if (where < 2) {
                t[1].y = bad;
            } else {
                b[1].x = bad;
            }
            j.edges(t, b);
            j.run(entered(kind, 2));
            EXPECT_LT(j.st.value, 10) << where << " " << kind;
            EXPECT_EQ(j.head.strokes, 0);
        }
    }
}

TEST(EmbankmentHatchEdges, CloseVerticesAndUnreachableBottom) {
    Job j;
    j.edges({{0, 0}, {50, 0}, {50 + 1e-9, 0}, {100, 0}}, {{0, -10}, {100, -10}});
    j.run(entered(3, 2));
    EXPECT_EQ(j.st.value, 22);
    EXPECT_GT(j.head.strokes, 10);

    Job far;
    far.edges({{0, 0}, {10, 0}}, {{1000, 1000}, {1010, 1000}});
    far.run(entered(3, 2));
    EXPECT_EQ(far.st.value, 9);
    EXPECT_EQ(far.head.strokes, 0);
}

// ---- vertex classes ----

TEST(EmbankmentHatchClasses, ThresholdsOfThePasses) {
    double corner[11], arc[11];
    ASSERT_EQ(sra_passes(corner, arc), 6);
    const double corners[] = {30, 20.69, 14.27, 9.84, 6.79, 4.8};
    const double arcs[] = {54, 37.24, 25.68, 17.71, 12.22, 8.42};
    for (int p = 0; p < 6; ++p) {
        EXPECT_NEAR(corner[p], corners[p], 0.005) << p;
        EXPECT_NEAR(arc[p], arcs[p], 0.005) << p;
    }
}

// A top edge along y = 0 with a bend at x = 50 turning towards the bottom
// edge by the given gon, the bottom edge 20 below.
void bent(Job& j, double turn) {
    const double w = (100 + turn) / kGonPerRadian;
    j.edges({{0, 0}, {50, 0}, {50 + 20 * std::sin(w), 20 * std::cos(w)}}, {{0, -20}, {120, -20}});
}

TEST(EmbankmentHatchClasses, CornersOnlyForKindsOnInnerArcs) {
    struct Case {
        int16_t kind;
        double turn;
        int16_t cls;
    };
    const Case cases[] = {{1, 40, 6}, {2, -40, 7}, {3, 40, 0}, {4, -40, 0}, {1, 3, 0}};
    for (const Case& c : cases) {
        Job j;
        bent(j, c.turn);
        j.prepare(c.kind);
        ASSERT_EQ(j.st.value, 99) << c.kind;
        EXPECT_EQ(j.top[2].cls, c.cls) << c.kind << " " << c.turn;
    }
    double corner[11], arc[11];
    sra_passes(corner, arc);
    Job j;
    bent(j, 40);
    j.prepare(3);
    SRA_MARK_CORNERS(j.top.data(), 1, 3, corner[0], j.list());
    EXPECT_EQ(j.top[2].cls, 6);  // from the first pass on
}

TEST(EmbankmentHatchClasses, CornerRunsStayInTheirRange) {
    Job j;
    Strokes l = j.list();
    // Bends at 2 and 4, 0.6 apart on an embankment 10 wide.
    j.edges({{0, 0}, {10, 0}, {10.3, 0}, {10.6, 0}, {20, 0}}, {});
    const int16_t classes[] = {1, 6, 0, 6, 1};
    for (int i = 1; i <= 5; ++i) {
        j.top[i].cls = classes[i - 1];
        l[i] = {0, 0, 10, 0};
    }
    SRA_CORNER_RUNS(j.top.data(), 1, 5, l);
    EXPECT_EQ(j.top[2].cls, 6);
    EXPECT_EQ(j.top[3].cls, 8);
    EXPECT_EQ(j.top[4].cls, 10);

    // A corner next to the range's last vertex never reaches a vertex after it.
    const int16_t beyond[] = {1, 0, 6, 1, 6};
    for (int i = 1; i <= 5; ++i) j.top[i].cls = beyond[i - 1];
    SRA_CORNER_RUNS(j.top.data(), 1, 4, l);
    EXPECT_EQ(j.top[4].cls, 1);
    EXPECT_EQ(j.top[5].cls, 6);
}

TEST(EmbankmentHatchClasses, ArcsAndSpikes) {
    // The top edge bends by 3 gon at each of 30 vertices 1 apart, away
    // from the bottom edge: an arc of positive deflection.
    Job j;
    std::vector<Pt> t{{0, 0}};
    double b = 100;
    for (int i = 0; i < 60; ++i) {
        if (i >= 15 && i < 45) b -= 3;
        const double w = b / kGonPerRadian;
        t.push_back({t.back().x + std::sin(w), t.back().y + std::cos(w)});
    }
    j.edges(t, {{0, -20}, {40, -20}, {80, -20}});
    j.prepare(1);
    ASSERT_LT(j.st.value, 99 + 1);
    int arcs = 0;
    for (int i = 2; i < j.e.n_top; ++i) arcs += j.top[i].cls == 5;
    EXPECT_GE(arcs, 20);
    EXPECT_EQ(j.top[5].cls, 0);

    Job spike;
    spike.edges({{0, 0}, {50, 0}, {30, 0.001}, {30, 5}, {60, 5}}, {{0, -10}, {60, -10}});
    spike.run(entered(3, 2));
    EXPECT_EQ(spike.st.value, 5);
    EXPECT_EQ(spike.head.strokes, 0);
}

// ---- spacing and stepping ----

class EmbankmentHatchSpacing : public ::testing::Test {
  protected:
    // Prepared parallel edges, then the stroke phase with the parameters.
    void phase(Params p) {
        parallel(j_);
        j_.prepare(3);
        ASSERT_EQ(j_.st.value, 99);
        factor_ = p.factor;
        SRA_STROKE_PHASE(j_.e, p, factor_, j_.eps, j_.base, j_.side, j_.list(), j_.st);
    }
    double spacing() const { return std::fabs(walk().offset); }
    Job j_;
    double factor_ = 0;
};

TEST_F(EmbankmentHatchSpacing, KindsAndLimits) {
    Params p = entered(3, 2);
    p.min_spacing = 50;
    p.max_spacing = 0.5;
    phase(p);
    const double base = j_.base;
    EXPECT_EQ(walk().min_spacing, 0.5);  // exchanged, then combined
    EXPECT_NEAR(walk().max_spacing, 10 * base, 1e-12);
    EXPECT_NEAR(spacing(), 2, 1e-12);
    EXPECT_FALSE(j_.st.has(19));

    struct Case {
        int16_t kind;
        double factor, max;
        double spacing_in_base, factor_after;
        bool warned;
    };
    const Case cases[] = {
        {2, 20, 100, 10, 10, true},  // limited to 10
        {2, 5, 0, 5, 5, false},      // the maximum does not apply with a factor
        {1, 7, 100, 1, 1, false},    // computed: factor 1
        {3, 0.01, 100, 0.1, 0.01, true},
    };
    for (const Case& c : cases) {
        Job fresh;
        j_ = fresh;
        p = entered(3, c.factor);
        p.spacing_kind = c.kind;
        p.min_spacing = 0;
        p.max_spacing = c.max == 0 ? 2 * base : c.max;
        phase(p);
        EXPECT_NEAR(spacing(), c.spacing_in_base * base, 1e-9) << c.kind << " " << c.factor;
        EXPECT_EQ(factor_, c.factor_after);
        EXPECT_EQ(j_.st.has(19), c.warned);
        EXPECT_GT(j_.head.strokes, 3);
    }
}

TEST_F(EmbankmentHatchSpacing, FirstStrokeStepsAndMisses) {
    phase(entered(3, 2));
    // With a start connector the first stroke is sought in steps of base / 20.
    EXPECT_NEAR(j_.stroke(4).x1, j_.base / 20, 1e-9);
    EXPECT_NEAR(j_.stroke(4).y2, -10, 1e-9);

    // Rays too short for the bottom edge: no first stroke.
    walk().search = 5;
    j_.head.strokes = 3;
    Status st;
    SRA_FIRST_STROKE(j_.e, 3, j_.eps, j_.base, 2, j_.list(), st);
    EXPECT_EQ(st.value, 13);
    EXPECT_EQ(j_.head.strokes, 3);

    // A step far below the edge's length gives up instead of running on.
    Status tiny;
    SRA_FIRST_STROKE(j_.e, 3, j_.eps, 1e-9, 2, j_.list(), tiny);
    EXPECT_EQ(tiny.value, 13);
}

TEST(EmbankmentHatchStepping, FanSweepAndSmoothing) {
    Job j;
    j.edges({{-10, 0}, {10, 0}}, {});
    double fx[3] = {0, 0, 0}, fy[3] = {5, 1, -3};
    double angle = 30;
    int16_t found = -1;
    SRA_FAN_SWEEP(1, j.top.data(), 1, 2, 1e-9, 2, angle, 3, fx, fy, found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(fx[2], 0);
    EXPECT_EQ(fy[2], -3);

    // Bearings 399, 1 and 3: the middle stroke keeps its direction.
    Job s;
    s.edges({{-20, 0}, {20, 0}}, {{-20, 10}, {-20, 10}, {20, 10}});
    Edges e{s.top.data(), s.bottom.data(), 2, 3};
    Strokes l = s.list();
    const double bearings[] = {399, 1, 3};
    for (int i = 1; i <= 3; ++i) {
        const double w = bearings[i - 1] / kGonPerRadian, x = (i - 2) * 2.0;
        l[i] = {x, 0, x + 10 * std::tan(w), 10};
    }
    s.head.strokes = 3;
    Walk& w = walk();
    w.top_smooth = w.top_index = 1;
    w.bottom_smooth = w.bottom_index = 2;
    w.toggle = false;
    SRA_SMOOTH(e, 3, 1e-9, l, s.st);
    ASSERT_EQ(s.head.strokes, 4);
    EXPECT_NEAR(SRA_BEARING({l[4].x1, l[4].y1}, {l[4].x2, l[4].y2}), 1, 1e-6);
    EXPECT_NEAR(l[4].y1, 0, 1e-9);
    EXPECT_NEAR(l[4].y2, 10, 1e-9);
}

TEST(EmbankmentHatchStepping, VariableSpacingFollowsTheStrokes) {
    Job j;
    j.edges({{0, 0}, {100, 0}}, {{0, -8}, {0, -8}, {100, -8}});
    Edges e{j.top.data(), j.bottom.data(), 2, 3};
    Walk& w = walk();
    w.cur1 = {10, 0};
    w.cur2 = {10, -8};
    w.offset = -2;
    w.search = 20;
    w.min_spacing = 1;
    w.max_spacing = 20;
    w.top_index = 1;
    w.bottom_index = 2;
    SRA_VAR_SPACING(e, 2, 1e-9, 2, 7);
    EXPECT_NEAR(w.offset, -8, 1e-9);
    EXPECT_EQ(w.search, 20);
}

// Edges that no ray of the fan reaches: whatever the factor, the spacing is
// the maximum, with the sign of the offset.
TEST(EmbankmentHatchStepping, VariableSpacingWithoutARayIsTheMaximum) {
    for (const double factor : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(factor);
        Job j;
        j.edges({{1000, 0}, {1001, 0}}, {{1000, -8}, {1000, -8}, {1001, -8}});
        Edges e{j.top.data(), j.bottom.data(), 2, 3};
        Walk& w = walk();
        w.cur1 = {10, 0};
        w.cur2 = {10, -8};
        w.offset = -2;
        w.search = 20;
        w.min_spacing = 1;
        w.max_spacing = 20;
        w.top_index = 1;
        w.bottom_index = 2;
        SRA_VAR_SPACING(e, factor, 1e-9, 2, 7);
        EXPECT_EQ(w.offset, -20);
        EXPECT_EQ(w.search, 20);
    }
}

// ---- perpendicular strokes ----

TEST(EmbankmentHatchPerpendicular, ParallelEdgesLongAndShortInTurn) {
    for (int16_t kind : {3, 4}) {
        Job j;
        parallel(j);
        j.run(entered(kind, 2));
        EXPECT_EQ(j.st.value, 99) << kind;
        ASSERT_EQ(j.head.strokes, 50);
        for (int i = 1; i <= j.head.strokes; ++i) {
            const sitelib::Stroke& s = j.stroke(i);
            EXPECT_NEAR(s.x1, s.x2, 0.01) << i;
            if (i > 1) {
                EXPECT_NEAR(s.x1 - j.stroke(i - 1).x1, 2, 0.01) << i;
            }
            const bool is_short = i % 2 == 0;
            const double y1 = is_short && kind == 4 ? -5 : 0;
            const double y2 = is_short && kind == 3 ? -5 : -10;
            EXPECT_NEAR(s.y1, y1, 1e-6) << kind << " " << i;
            EXPECT_NEAR(s.y2, y2, 1e-6) << kind << " " << i;
        }
        // The last stroke lies within one spacing of the end.
        EXPECT_GT(j.stroke(j.head.strokes).x1, 98);
    }
}

TEST(EmbankmentHatchPerpendicular, ShortEmbankment) {
    Job j;
    parallel(j, 8);
    j.run(entered(3, 10));
    // Shorter than two spacings: no second stroke.
    EXPECT_EQ(j.head.strokes, 1);
    EXPECT_EQ(j.st.value, 13);
    EXPECT_EQ(hatch_result(j.st, j.head.strokes), 0);
}

// ---- fixed and guide strokes ----

// A straight band for hand-made strokes and classes: the top edge along
// y = 0 with a vertex every 10 (vertex k at x = 10 (k - 1)), the bottom edge
// 10 below, prepared without classes.
struct Band : Job {
    Band() {
        std::vector<Pt> t, b;
        for (int i = 0; i <= 10; ++i) {
            t.push_back({10.0 * i, 0});
            b.push_back({10.0 * i, -10});
        }
        edges(t, b);
        prepare(3);
        Walk& w = walk();
        for (int i = 1; i <= 5; ++i) w.marker[i] = 4;
        w.search = 10 * base * side;
        w.offset = -2.0 * side;
        w.min_spacing = 0.1;
        w.max_spacing = 100;
        w.min_length = 10 * eps;
        w.top_index = w.top_smooth = 1;
        w.bottom_index = w.bottom_smooth = 2;
        w.along_top = true;
        head.strokes = 3;
        add({5, 0}, {5, -10});  // the first stroke, 4
    }
    int add(Pt a, Pt b) {
        ++head.strokes;
        list()[head.strokes] = {a.x, a.y, b.x, b.y};
        return head.strokes;
    }
    static void markers(int m3, int m4, int m5) {
        walk().marker[3] = static_cast<int16_t>(m3);
        walk().marker[4] = static_cast<int16_t>(m4);
        walk().marker[5] = static_cast<int16_t>(m5);
    }
};

double bearing_of(const sitelib::Stroke& s) { return SRA_BEARING({s.x1, s.y1}, {s.x2, s.y2}); }

TEST(EmbankmentHatchFixed, SideClassesAndCornerStrokes) {
    // Inner and outer exchange with the side of the other edge.
    Job j;
    for (int i = 1; i <= 8; ++i) j.top[i].cls = static_cast<int16_t>(i + 3);
    SRA_SIDE_CLASSES(j.top.data(), 1, 8, 1);
    const int16_t plus[] = {55, 54, 57, 56, 59, 58, 61, 60};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(j.top[i].cls, plus[i - 1]);
    SRA_SIDE_CLASSES(j.top.data(), 1, 8, -1);  // classes above 11 stay
    EXPECT_EQ(j.top[1].cls, 55);

    // The L-shaped band: the bottom edge's inner corner faces the top
    // edge's outer corner; with bit 2 one stroke joins them.
    for (int16_t options : {0, 4}) {
        Job l;
        l.edges({{0, 0}, {50, 0}, {50, -50}}, {{0, -10}, {40, -10}, {40, -50}});
        l.prepare(1);
        ASSERT_EQ(l.st.value, 99);
        Walk& w = walk();
        for (int i = 1; i <= 5; ++i) w.marker[i] = 3;
        l.head.strokes = 3;
        w.search = 10 * l.base * l.side;
        w.offset = -2.0 * l.side;
        w.min_length = 10 * l.eps;
        SRA_FIRST_STROKE(l.e, 3, l.eps, l.base, 2, l.list(), l.st);
        SRA_FIXED_STROKES(l.e, options, l.eps, l.side, w.search, l.list(), l.st);
        const int fixed = w.marker[3] - w.marker[2];
        if (options == 0) {
            EXPECT_EQ(fixed, 0);
            EXPECT_EQ(l.bottom[3].cls, 73);  // a corner with guides instead
        } else {
            ASSERT_EQ(fixed, 1);
            const sitelib::Stroke& s = l.stroke(5);
            EXPECT_EQ(s.x1, 40);
            EXPECT_EQ(s.y1, -10);
            EXPECT_EQ(s.x2, 50);
            EXPECT_EQ(s.y2, 0);
            EXPECT_EQ(l.bottom[3].cls, 70);
            EXPECT_EQ(l.top[2].cls, 72);
        }
    }
}

TEST(EmbankmentHatchFixed, BisectorStrokeOnlyToOuterArcs) {
    for (int16_t cls : {55, 0}) {
        Band j;
        // Bend the top edge up at vertex 6 (x = 50): an inner corner.
        for (int i = 7; i <= 11; ++i) j.top[i].y = (i - 6) * 5.0;
        j.top[6].cls = 56;
        for (int i = 3; i <= 11; ++i) j.bottom[i].cls = cls;
        Band::markers(4, 4, 4);
        SRA_INNER_CORNERS(j.top.data(), j.bottom.data(), 1, 2, j.e.n_top, j.e.m, j.eps, walk().search, j.list(), j.st);
        if (cls == 55) {
            ASSERT_EQ(j.head.strokes, 5);
            EXPECT_EQ(j.stroke(5).x1, 50);
            EXPECT_NEAR(j.stroke(5).y2, -10, 1e-9);
            EXPECT_EQ(j.top[6].cls, 70);
        } else {
            EXPECT_EQ(j.head.strokes, 4);
            EXPECT_EQ(j.top[6].cls, 56);
        }
    }
}

TEST(EmbankmentHatchFixed, CornerRunMiddles) {
    struct Case {
        int from, to, middle;
    };
    for (const Case& c : {Case{10, 12, 11}, Case{10, 13, 12}, Case{10, 10, 10}}) {
        Job j;
        std::vector<Pt> b;
        for (int i = 0; i < 20; ++i) b.push_back({double(i), -10});
        j.edges({{0, 0}, {20, 0}}, b);
        for (int i = c.from; i < c.to; ++i) j.bottom[i].cls = 59;
        j.bottom[c.to].cls = c.from == c.to ? int16_t{57} : int16_t{61};
        for (int i = 1; i <= 5; ++i) walk().marker[i] = 3;
        j.head.strokes = 3;
        EXPECT_EQ(SRA_CORNER_PAIR(j.top.data(), j.bottom.data(), 1, 2, 19, j.list(), j.st), 1);
        EXPECT_EQ(j.stroke(4).x2, j.bottom[c.middle].x);
        EXPECT_EQ(j.bottom[c.middle].cls, 72);
        EXPECT_EQ(j.top[1].cls, 70);
    }
}

TEST(EmbankmentHatchFixed, CrossingStrokesAndConnectors) {
    struct Case {
        double first, second, ratio;
        bool first_stays;
    };
    // Two crossing new strokes: with 1.33 the earlier stays unless it is
    // more than 1.33 times as long; then the shorter stays.
    const Case cases[] = {{5, 4, 1.33, true}, {4, 5, 1.33, true}, {4, 6, 1.33, true}, {6, 4, 1.33, false}};
    for (const Case& c : cases) {
        Band j;
        const int a = j.add({50 - c.first / 2, -5}, {50 + c.first / 2, -5});
        j.add({50, -5 + c.second / 2}, {50, -5 - c.second / 2});
        SRA_CONFLICTS(1, j.bottom.data(), j.e.m, 4, j.eps, c.ratio, j.list());
        ASSERT_EQ(j.head.strokes, 5);
        EXPECT_EQ(j.stroke(5).y1, c.first_stays ? j.stroke(a).y1 : -5 + c.second / 2) << c.first << " " << c.second;
    }
    // A new stroke across the start connector, away from its ends, goes.
    Band j;
    ASSERT_EQ(j.bottom[1].cls, 2);
    j.add({-2, -5}, {3, -5});
    j.add({20, 0}, {20, -10});
    SRA_CONFLICTS(1, j.bottom.data(), j.e.m, 4, j.eps, 1.0, j.list());
    ASSERT_EQ(j.head.strokes, 5);
    EXPECT_EQ(j.stroke(5).x1, 20);
}

TEST(EmbankmentHatchGuides, InnerCornerGuides) {
    Band j;
    for (int i = 7; i <= 11; ++i) j.top[i].y = (i - 6) * 5.0;
    j.top[6].cls = 70;
    const double turn = SRA_ANGLE(pt(j.top[5]), pt(j.top[6]), pt(j.top[6]), pt(j.top[7]));
    Pt ends[3];
    SRA_BISECTOR(j.top.data(), 6, 6, 6, walk().search, 0, ends);
    Pt x;
    ASSERT_NE(SRA_POLY_CROSS(0, j.bottom.data(), 2, j.e.m, {50, 0}, ends[0], j.eps, x), 0);
    j.add({50, 0}, x);  // the fixed stroke along the bisector
    Band::markers(5, 5, 5);
    SRA_CORNER_GUIDES(j.top.data(), j.bottom.data(), 1, 2, j.e.n_top, j.e.m, j.eps, walk().search, j.list(), j.st);
    ASSERT_EQ(j.head.strokes, 7);
    const double b0 = bearing_of(j.stroke(5)), b1 = bearing_of(j.stroke(6)), b2 = bearing_of(j.stroke(7));
    EXPECT_EQ(j.stroke(6).x1, 50);
    EXPECT_EQ(j.stroke(7).x1, 50);
    // Bearings near the axis are held 0.03 gon off it.
    EXPECT_NEAR(std::fabs(b1 - b0), turn / 2, 0.05);
    EXPECT_NEAR(std::fabs(b2 - b0), turn / 2, 0.05);
    EXPECT_NEAR(std::fabs(b1 - b2), turn, 0.05);

    // Without its fixed stroke the corner gets no guides and its class back.
    Band bare;
    for (int i = 7; i <= 11; ++i) bare.top[i].y = (i - 6) * 5.0;
    bare.top[6].cls = 70;
    Band::markers(4, 4, 4);
    SRA_CORNER_GUIDES(bare.top.data(), bare.bottom.data(), 1, 2, bare.e.n_top, bare.e.m, bare.eps, walk().search,
                      bare.list(), bare.st);
    EXPECT_EQ(bare.head.strokes, 4);
    EXPECT_EQ(bare.top[6].cls, 56);
}

TEST(EmbankmentHatchGuides, OuterCornerAndArcRunGuides) {
    Band j;
    j.top[6].cls = 71;
    j.add({50, 0}, {50, -10});
    Band::markers(5, 5, 5);
    SRA_OUTER_GUIDES(j.top.data(), 1, j.e.n_top, 6, j.eps, j.list(), j.st);
    ASSERT_EQ(j.head.strokes, 7);
    for (int i : {6, 7}) {
        EXPECT_EQ(j.stroke(i).x2, 50);  // both end at the stroke's far end
        EXPECT_EQ(j.stroke(i).y2, -10);
        EXPECT_NEAR(j.stroke(i).y1, 0, 1e-9);
    }
    EXPECT_LT((j.stroke(6).x1 - 50) * (j.stroke(7).x1 - 50), 0);  // one to either side

    // An inner arc run 5..9 on a bent top edge: a guide along the normal of
    // segment 4-5 at vertex 5 and one along the normal of 9-10 at vertex 9.
    Band arc;
    for (int i = 1; i <= 11; ++i) arc.top[i].y = 0.05 * (i - 6) * (i - 6);
    for (int i = 5; i <= 9; ++i) arc.top[i].cls = 54;
    Band::markers(4, 4, 4);
    SRA_ARC_GUIDES(arc.top.data(), arc.bottom.data(), 1, 2, arc.e.n_top, arc.e.m, arc.eps, walk().search, arc.list(),
                   arc.st);
    ASSERT_EQ(arc.head.strokes, 6);
    EXPECT_EQ(arc.top[5].cls, 74);
    EXPECT_EQ(arc.top[9].cls, 74);
    for (int i = 6; i <= 8; ++i) EXPECT_EQ(arc.top[i].cls, 54);
    auto normal_to = [&](const sitelib::Stroke& s, int a, int b) {
        const double dx = arc.top[b].x - arc.top[a].x, dy = arc.top[b].y - arc.top[a].y;
        return ((s.x2 - s.x1) * dx + (s.y2 - s.y1) * dy) / SRA_DIST({s.x1, s.y1}, {s.x2, s.y2}) / std::hypot(dx, dy);
    };
    EXPECT_EQ(arc.stroke(5).x1, arc.top[5].x);
    EXPECT_NEAR(normal_to(arc.stroke(5), 4, 5), 0, 1e-9);
    EXPECT_EQ(arc.stroke(6).x1, arc.top[9].x);
    EXPECT_NEAR(normal_to(arc.stroke(6), 9, 10), 0, 1e-9);

    Band single;
    single.top[5].cls = 54;
    Band::markers(4, 4, 4);
    SRA_ARC_GUIDES(single.top.data(), single.bottom.data(), 1, 2, single.e.n_top, single.e.m, single.eps, walk().search,
                   single.list(), single.st);
    EXPECT_EQ(single.head.strokes, 4);
}

// ---- the walk over the gaps ----

TEST(EmbankmentHatchGaps, CasesOfTheGaps) {
    struct Stroke2 {
        Pt a, b;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int16_t>> classes;  // top vertex, class
        Stroke2 current, next;
        int marker3;  // 5 or 6: the strokes up to it are fixed
        int16_t gap_case;
        bool fails;
    };
    const Case cases[] = {
        {"one corner, two guides", {{4, 73}}, {{30, 0}, {25, -10}}, {{30, 0}, {35, -10}}, 4, 2, false},
        {"guide, then outer corner", {{6, 71}}, {{30, 0}, {30, -10}}, {{50, 0}, {45, -10}}, 6, 4, false},
        {"inner corner, then guide", {{4, 70}}, {{30, 0}, {30, -10}}, {{50, 0}, {50, -10}}, 5, 5, false},
        {"ends of an arc run",
         {{4, 74}, {5, 54}, {6, 54}, {7, 74}},
         {{30, 0}, {30, -10}},
         {{60, 0}, {60, -10}},
         4,
         3,
         false},
        {"two inner corner strokes", {{4, 70}}, {{30, 0}, {25, -10}}, {{30, 0}, {35, -10}}, 6, 6, false},
        {"inner, then outer corner", {{4, 70}, {6, 71}}, {{30, 0}, {30, -10}}, {{50, 0}, {50, -10}}, 6, 1, true},
    };
    for (const Case& c : cases) {
        Band j;
        for (const auto& [v, cl] : c.classes) j.top[v].cls = cl;
        const int cur = j.add(c.current.a, c.current.b);
        const int next = j.add(c.next.a, c.next.b);
        Band::markers(c.marker3, 6, 6);
        walk().current_fixed = static_cast<int16_t>(cur);
        int16_t gap_case = 0;
        SRA_GAP_KIND(j.e, j.eps, gap_case, j.list(), j.st);
        EXPECT_EQ(walk().next_fixed, next) << c.name;
        EXPECT_EQ(j.st.has(13), c.fails) << c.name;
        if (!c.fails) {
            EXPECT_EQ(gap_case, c.gap_case) << c.name;
        }
    }
}

TEST(EmbankmentHatchGaps, NextFixedTiesGoToTheNearerAlongTheBottom) {
    for (bool nearer_first : {true, false}) {
        Band j;
        const Pt far{35, -10}, near{32, -10};
        j.add({30, 0}, nearer_first ? near : far);
        j.add({30, 0}, nearer_first ? far : near);
        const int expected = nearer_first ? 5 : 6;
        EXPECT_EQ(SRA_NEXT_FIXED(j.e, j.eps, 4, 5, 6, j.list()), expected);
    }
}

TEST(EmbankmentHatchGaps, RunGapWithoutTheRunEndChangesNothing) {
    Band j;
    j.top[4].cls = 74;
    j.add({30, 0}, {30, -10});
    const int next = j.add({50, 0}, {50, -10});
    const int behind = j.add({20, 0}, {20, -10});  // a partner the walk never reaches
    Band::markers(4, 7, 7);
    walk().next_fixed = static_cast<int16_t>(next);
    int16_t side = 1, gap_case = 1;
    SRA_RUN_GAP(j.e, j.eps, behind, side, gap_case, j.list());
    EXPECT_EQ(walk().next_fixed, next);
    EXPECT_EQ(gap_case, 1);
}

TEST(EmbankmentHatchGaps, FillersOfTheirCases) {
    // Between two inner corner strokes from one vertex whose far ends lie
    // 1.2 spacings apart: one stroke, half a spacing from the first's end.
    Band between;
    const int f0 = between.add({30, 0}, {24, -10});
    const int f2 = between.add({30, 0}, {26.4, -10});
    walk().current_fixed = static_cast<int16_t>(f0);
    walk().next_fixed = static_cast<int16_t>(f2);
    walk().toggle = false;  // a long stroke
    SRA_FILL_BETWEEN(between.e, 3, 1, 3, between.eps, between.list(), between.st);
    ASSERT_EQ(between.head.strokes, 7);
    EXPECT_NEAR(between.stroke(7).x1, 25, 1e-9);
    EXPECT_NEAR(between.stroke(7).x2, 25, 1e-9);
    EXPECT_NEAR(between.stroke(7).y2, -10, 1e-9);

    // A fan between two guides from one corner point: every stroke lies on
    // a line through that point.
    Band fan;
    fan.top[4].cls = 73;
    const int g0 = fan.add({30, 0}, {20, -10});
    const int g2 = fan.add({30, 0}, {40, -10});
    Band::markers(4, 6, 6);
    Walk& w = walk();
    w.current_fixed = static_cast<int16_t>(g0);
    w.next_fixed = static_cast<int16_t>(g2);
    w.cur1 = {30, 0};
    w.cur2 = {20, -10};
    w.offset = -2;
    SRA_FILL_FAN(fan.e, 3, 1, 1, fan.eps, fan.list(), fan.st);
    EXPECT_FALSE(fan.st.has(13));
    ASSERT_GE(fan.head.strokes, 8);
    for (int i = 7; i <= fan.head.strokes; ++i) {
        const sitelib::Stroke& s = fan.stroke(i);
        const double cross = (s.x2 - s.x1) * (0 - s.y1) - (s.y2 - s.y1) * (30 - s.x1);
        EXPECT_NEAR(cross, 0, 1e-6) << i;
    }

    // The last gap when the current stroke is already at the end: the
    // remaining guides go, nothing is added.
    Band last;
    last.add({40, 0}, {40, -10});
    Band::markers(4, 4, 5);
    w.next_fixed = 0;
    w.current_fixed = 4;
    w.cur1 = {99, 0};
    w.cur2 = {99, -10};
    SRA_FILL_WALK(last.e, 3, 1, 1, last.eps, 3, last.list(), last.st);
    EXPECT_EQ(last.head.strokes, 4);
    EXPECT_EQ(w.marker[5], 4);
}

TEST(EmbankmentHatchGaps, TurningFillerAcrossOneSpacing) {
    // From an upright stroke to one leaning by about 12.6 gon, one spacing
    // ahead: at least two steps are planned, so the one stroke made turns
    // by half of it.
    Band j;
    const int f0 = j.add({30, 0}, {30, -10});
    const int f2 = j.add({32, 0}, {34, -10});
    Band::markers(6, 6, 6);
    Walk& w = walk();
    w.current_fixed = static_cast<int16_t>(f0);
    w.next_fixed = static_cast<int16_t>(f2);
    w.cur1 = {30, 0};
    w.cur2 = {30, -10};
    w.toggle = false;
    SRA_FILL_TURN(j.e, 3, 1, 1, j.eps, j.list(), j.st);
    EXPECT_FALSE(j.st.has(13));
    ASSERT_EQ(j.head.strokes, 7);
    const double total = bearing_of(j.stroke(f2)) - bearing_of(j.stroke(f0));
    EXPECT_NEAR(bearing_of(j.stroke(7)) - bearing_of(j.stroke(f0)), total / 2, 0.05);
    EXPECT_NEAR(j.stroke(7).y1, 0, 1e-9);
    EXPECT_NEAR(j.stroke(7).y2, -10, 1e-9);
}

// Bounding strokes that cross inside the band: the fan keeps swinging clear
// of them. The first step ends its swings on the negative side; the second
// step starts its own swings positive again, which puts its stroke to the
// right of the crossing (carried over, it stood at 30.65).
TEST(EmbankmentHatchGaps, TurningFillerSwingsEachStepFromPlus) {
    Band j;
    const int f0 = j.add({30, 0}, {26, -10});
    const int f2 = j.add({35, 0}, {25, -10});
    Band::markers(6, 6, 6);
    Walk& w = walk();
    w.current_fixed = static_cast<int16_t>(f0);
    w.next_fixed = static_cast<int16_t>(f2);
    w.cur1 = {30, 0};
    w.cur2 = {26, -10};
    w.offset = -0.5;
    w.toggle = false;
    SRA_FILL_TURN(j.e, 3, 1, 1, j.eps, j.list(), j.st);
    EXPECT_FALSE(j.st.has(13));
    ASSERT_EQ(j.head.strokes, 9);
    EXPECT_NEAR(j.stroke(7).x1, 30.334223, 1e-5);
    EXPECT_NEAR(j.stroke(8).x1, 33.204041, 1e-5);
    EXPECT_NEAR(j.stroke(8).x2, 29.139435, 1e-5);
}

TEST(EmbankmentHatchGaps, StrokesFromACornerStartHalfASpacingBeforeTheNext) {
    // A corner stroke leaning under the top edge and the next stroke 20
    // ahead: the strokes are made backwards from the next one, the first
    // half a spacing from it, each from the top edge to the corner stroke.
    Band j;
    j.top[4].cls = 70;
    const int f0 = j.add({30, 0}, {50, -10});
    const int f2 = j.add({50, 0}, {50, -10});
    Band::markers(5, 6, 6);
    Walk& w = walk();
    w.current_fixed = static_cast<int16_t>(f0);
    w.next_fixed = static_cast<int16_t>(f2);
    w.offset = -2;
    SRA_FILL_FROM_CORNER(j.e, 3, 1, 3, j.eps, j.list(), j.st);
    ASSERT_GE(j.head.strokes, 9);
    for (int i = 7; i <= 9; ++i) {
        EXPECT_NEAR(j.stroke(i).x1, 49 - 2.0 * (i - 7), 1e-6) << i;
        EXPECT_NEAR(j.stroke(i).y1, 0, 1e-9);
    }
    EXPECT_NEAR(j.stroke(7).y2, -(49 - 30) / 2.0, 1e-6);  // long ones end on the corner stroke
    EXPECT_NEAR(j.stroke(9).y2, -(45 - 30) / 2.0, 1e-6);
    EXPECT_EQ(w.offset, -2);          // restored
    EXPECT_NEAR(w.cur1.x, 49, 1e-6);  // the gap's first stroke
}

TEST(EmbankmentHatchGaps, NoGuideIsLeftInTheResult) {
    auto l_band = [](Job& l) { l.edges({{0, 0}, {50, 0}, {50, -50}}, {{0, -10}, {40, -10}, {40, -50}}); };
    // The guides as the fixed-stroke step places them.
    Job g;
    l_band(g);
    g.prepare(1);
    Walk& w = walk();
    for (int i = 1; i <= 5; ++i) w.marker[i] = 3;
    g.head.strokes = 3;
    w.search = 10 * g.base * g.side;
    w.offset = -2.0 * g.side;
    w.min_length = 10 * g.eps;
    SRA_FIRST_STROKE(g.e, 3, g.eps, g.base, 2, g.list(), g.st);
    SRA_FIXED_STROKES(g.e, 0, g.eps, g.side, w.search, g.list(), g.st);
    std::vector<sitelib::Stroke> guides;
    for (int i = w.marker[3] + 1; i <= w.marker[5]; ++i) guides.push_back(g.stroke(i));
    ASSERT_EQ(guides.size(), 2u);

    Job l;
    l_band(l);
    l.run(entered(1, 2));
    for (int i = 1; i <= l.head.strokes; ++i)
        for (const sitelib::Stroke& s : guides)
            EXPECT_FALSE(std::fabs(s.x1 - l.stroke(i).x1) < 1e-9 && std::fabs(s.y1 - l.stroke(i).y1) < 1e-9 &&
                         std::fabs(s.x2 - l.stroke(i).x2) < 1e-9 && std::fabs(s.y2 - l.stroke(i).y2) < 1e-9)
                << i;
}

TEST(EmbankmentHatchGaps, KindsOnInnerArcsFillTheBand) {
    // Straight parallel edges: no fixed or guide strokes, the walk steps
    // from the first stroke to the end like the perpendicular method.
    Job straight;
    parallel(straight);
    straight.run(entered(1, 2));
    EXPECT_EQ(straight.st.value, 99);
    EXPECT_EQ(straight.head.strokes, 50);
    EXPECT_NEAR(straight.stroke(50).x1, straight.stroke(1).x1 + 98, 0.05);

    // The L-shaped band, with and without strokes into the inner corner:
    // the whole band is hatched, no stroke crosses another away from their
    // ends, and no guide is left.
    for (int16_t options : {0, 4, 6}) {
        Job l;
        l.edges({{0, 0}, {50, 0}, {50, -50}}, {{0, -10}, {40, -10}, {40, -50}});
        Params p = entered(options == 6 ? 2 : 1, 2);
        p.options = options & 4;
        l.run(p);
        EXPECT_EQ(l.st.value, 99) << options;
        const int n = l.head.strokes;
        EXPECT_GT(n, 40);
        EXPECT_LT(l.stroke(n).y1, -45);
        for (int a = 1; a <= n; ++a) {
            const Pt a1{l.stroke(a).x1, l.stroke(a).y1}, a2{l.stroke(a).x2, l.stroke(a).y2};
            EXPECT_EQ(SRA_STROKE_HIT(1, a1, a2, a + 1, n, 1e-6, l.list()), 0) << options << " " << a;
        }
    }
}

TEST(EmbankmentHatchGaps, CurvedBandFollowsItsArcs) {
    // Half rings, the bottom edge inside (radius 50) or outside (70) of the
    // top edge (60): the edge on the inside of the bend is an inner arc run
    // with guides at both its ends, the other an outer arc; no two strokes
    // cross.
    for (double radius : {50.0, 70.0}) {
        Job j;
        std::vector<Pt> t, b;
        for (int i = 0; i <= 40; ++i) {
            const double a = M_PI * i / 40;
            t.push_back({60 * std::cos(a), 60 * std::sin(a)});
            b.push_back({radius * std::cos(a), radius * std::sin(a)});
        }
        j.edges(t, b);
        j.run(entered(1, 2));
        EXPECT_EQ(j.st.value, 99) << radius;
        EXPECT_GT(j.head.strokes, 80);
        auto inner_class = [&](int i) { return radius < 60 ? j.bottom[i + 1].cls : j.top[i].cls; };
        auto outer_class = [&](int i) { return radius < 60 ? j.top[i].cls : j.bottom[i + 1].cls; };
        EXPECT_EQ(inner_class(2), 74);
        EXPECT_EQ(inner_class(40), 74);
        for (int i = 3; i <= 39; ++i) EXPECT_EQ(inner_class(i), 54) << radius << " " << i;
        for (int i = 2; i <= 40; ++i) EXPECT_EQ(outer_class(i), 55) << radius << " " << i;
        for (int a = 1; a <= j.head.strokes; ++a) {
            const Pt a1{j.stroke(a).x1, j.stroke(a).y1}, a2{j.stroke(a).x2, j.stroke(a).y2};
            EXPECT_EQ(SRA_STROKE_HIT(1, a1, a2, a + 1, j.head.strokes, 1e-6, j.list()), 0) << radius << " " << a;
        }
    }
}

TEST(EmbankmentHatchGaps, OddShapesEndWithAStatus) {
    // Random zigzag edges, crossings and spikes, every kind and option: the
    // computation ends, keeps within the list and leaves finite strokes.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int round = 0; round < 120; ++round) {
        Job j;
        std::vector<Pt> t, b;
        const int nt = 2 + static_cast<int>(next() * 12), nb = 2 + static_cast<int>(next() * 12);
        const double wobble = round % 3 == 0 ? 40 : 5;
        for (int i = 0; i < nt; ++i) t.push_back({i * 10 + next() * wobble, next() * wobble});
        for (int i = 0; i < nb; ++i) b.push_back({i * 10 + next() * wobble, -15 + next() * wobble});
        if (round % 7 == 0) std::reverse(b.begin(), b.end());
        j.edges(t, b);
        Params p = entered(static_cast<int16_t>(1 + round % 4), 1 + next() * 4);
        p.spacing_kind = static_cast<int16_t>(round % 6);
        p.factor = 0.5 + next() * 2;
        p.options = static_cast<int16_t>(round % 8);
        j.run(p);
        EXPECT_GT(j.st.value, 0) << round;
        ASSERT_LE(j.head.strokes, kMaxStrokes) << round;
        ASSERT_GE(j.head.strokes, 0) << round;
        for (int i = 1; i <= j.head.strokes; ++i) {
            const sitelib::Stroke& s = j.stroke(i);
            ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2))
                << round << " " << i;
        }
    }
}

// ---- start and end strokes ----

TEST(EmbankmentHatchEnds, ClosingStrokesAndFillers) {
    Params p = entered(3, 2);
    p.options = 3;
    // Square ends lie behind the stepping: the connectors only, stored whole.
    Job square;
    parallel(square);
    square.run(p);
    EXPECT_EQ(square.st.value, 99);
    ASSERT_EQ(square.head.strokes, 52);
    const sitelib::Stroke& end = square.stroke(51);
    const sitelib::Stroke& start = square.stroke(52);
    EXPECT_EQ(end.x1, 100);
    EXPECT_EQ(end.y1, 0);
    EXPECT_EQ(end.x2, 100);
    EXPECT_EQ(end.y2, -10);
    EXPECT_EQ(start.x1, 0);
    EXPECT_EQ(start.y2, -10);

    // Slanted ends: strokes from the top edge to each connector, one spacing
    // apart, then the connector.
    Job slanted;
    slanted.edges({{0, 0}, {100, 0}}, {{10, -10}, {90, -10}});
    slanted.run(p);
    EXPECT_EQ(slanted.st.value, 99);
    const int n = slanted.head.strokes;
    // Each filler reaches its connector, or half way when it is a short one.
    auto on_or_half = [](double y2, double full) {
        return std::fabs(y2 - full) < 1e-3 || std::fabs(y2 - full / 2) < 1e-3;
    };
    int at_end = 0, at_start = 0;
    for (int i = 1; i <= n; ++i) {
        const sitelib::Stroke& s = slanted.stroke(i);
        EXPECT_NEAR(s.y1, 0, 1e-6) << i;
        if (s.x1 > 90 && s.x1 < 100) {
            ++at_end;
            EXPECT_TRUE(on_or_half(s.y2, s.x1 - 100)) << i;
        }
        if (s.x1 > 0 && s.x1 < 10) {
            ++at_start;
            EXPECT_TRUE(on_or_half(s.y2, -s.x1)) << i;
        }
    }
    EXPECT_GE(at_end, 4);
    EXPECT_GE(at_start, 4);
    EXPECT_EQ(slanted.stroke(n).x1, 0);
    EXPECT_EQ(slanted.stroke(n).x2, 10);
    EXPECT_EQ(slanted.stroke(n).y2, -10);
    EXPECT_NEAR(slanted.stroke(n - 1).x1, slanted.stroke(n - 2).x1 - 2, 0.01);

    // Edges that meet at both ends have no connectors to close.
    Job lens;
    lens.edges({{0, 0}, {50, 10}, {100, 0}}, {{0, 0}, {50, -10}, {100, 0}});
    lens.run(p);
    EXPECT_EQ(lens.st.value, 15);
    EXPECT_GT(lens.head.strokes, 10);
    EXPECT_EQ(hatch_result(lens.st, lens.head.strokes), 0);
}

// ---- the entry ----

class EmbankmentHatchEntry : public lines_test::LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        buffer_.assign(400, 0);
        ASSERT_EQ(LVS_INI(list_, velk::to_addr(buffer_.data()), int16_t{400}), 0);
    }
    // A stored line through the points on the layer; its record number.
    int16_t line(int16_t layer, const std::vector<int32_t>& points) {
        const int16_t definitions = open(int16_t{1}, int16_t{1}, layer);
        const int16_t polygons = open(int16_t{1}, int16_t{101}, layer);
        lines_test::Line l;
        for (int32_t p : points) l.add(lines_test::kStraight, p);
        l.end();
        sitelib::PolygonHeader h{};
        h.file = polygons;
        std::vector<double> pts(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, definitions, record, l.work(), h, pts.data(), int16_t{1}), 0);
        return record;
    }
    void lines_entry(int16_t top_layer, int16_t top, int32_t t1, int32_t t2, int16_t bottom_layer, int16_t bottom,
                     int32_t b1, int32_t b2) {
        uint8_t d[80] = {};
        auto put16 = [&d](int o, int16_t v) { std::memcpy(d + o, &v, 2); };
        auto put32 = [&d](int o, int32_t v) { std::memcpy(d + o, &v, 4); };
        put16(2, top_layer);
        put32(4, top);
        put16(34, bottom_layer);
        put32(36, bottom);
        put32(64, t1);
        put32(68, t2);
        put32(72, b1);
        put32(76, b2);
        ASSERT_GT(LVS_ALLG(int16_t{0x202}, list_, int16_t{0}, int16_t{1}, velk::to_addr(d), int16_t{80}), 0);
    }
    void hatch_entry(int16_t spacing_kind, float value, int16_t kind) {
        uint8_t d[20] = {};
        const float lo = 0.1f, hi = 100;
        std::memcpy(d + 4, &spacing_kind, 2);
        std::memcpy(d + 6, &value, 4);
        std::memcpy(d + 10, &lo, 4);
        std::memcpy(d + 14, &hi, 4);
        std::memcpy(d + 18, &kind, 2);
        ASSERT_GT(LVS_ALLG(int16_t{0x202}, list_, int16_t{0}, int16_t{10}, velk::to_addr(d), int16_t{20}), 0);
    }
    int16_t hatch() {
        int16_t status = -999;
        BOE_SRA_WC(int16_t{0}, int16_t{0}, list_, head_, strokes_.data(), status);
        return status;
    }
    std::vector<uint8_t> buffer_;
    LvsControl list_{};
    sitelib::HatchingHeader head_{};
    std::vector<sitelib::Stroke> strokes_ = std::vector<sitelib::Stroke>(kMaxStrokes);
};

TEST_F(EmbankmentHatchEntry, SectionsBetweenTheNamedPoints) {
    const int32_t a = point(0, 0), b = point(20, 0), c = point(40, 0), d = point(60, 0);
    const int32_t e = point(0, -10), f = point(20, -10), g = point(40, -10), h = point(60, -10);
    const int16_t top = line(1, {a, b, c, d}), bottom = line(1, {e, f, g, h});
    hatch_entry(3, 2.0f, 3);
    // The top edge named backwards (c before b): still b to c. The bottom
    // edge with equal points: the whole line, cut at the end connector.
    lines_entry(1, top, c, b, 1, bottom, e, e);
    ASSERT_EQ(hatch(), 0);
    ASSERT_GT(head_.strokes, 10);
    EXPECT_GT(strokes_[0].x1, 20);
    EXPECT_LT(strokes_[static_cast<size_t>(head_.strokes - 1)].x1, 40);
    // The entered spacing counts half.
    EXPECT_NEAR(strokes_[1].x1 - strokes_[0].x1, 1.0, 0.01);
    EXPECT_NEAR(strokes_[0].y2, -10, 1e-6);

    // The message shown while the strokes are computed.
    ASSERT_GT(PTV_EIN(int16_t{2100}), 0);
    char text[100] = {};
    const int16_t n = PTVKOP(int16_t{1}, text, int32_t{sizeof text - 1}, int16_t{sizeof text - 1});
    EXPECT_NE(std::string(text, static_cast<size_t>(std::max<int16_t>(n, 0))).find("werden gerechnet"),
              std::string::npos);
}

TEST_F(EmbankmentHatchEntry, BadDefinitions) {
    const int32_t a = point(0, 0), b = point(20, 0), e = point(0, -10), f = point(20, -10), x = point(5, 5);
    const int16_t top = line(1, {a, b}), bottom = line(1, {e, f});
    lines_entry(1, top, a, b, 1, bottom, e, f);
    EXPECT_EQ(hatch(), block::kLvsNotFound);  // no parameter entry
    EXPECT_EQ(head_.strokes, 0);

    hatch_entry(3, 2.0f, 3);
    lines_entry(1, top, a, b, 2, bottom, e, f);  // layer 2 has no line files
    EXPECT_EQ(hatch(), 999);
    lines_entry(1, top, a, x, 1, bottom, e, f);  // x is not on the top line
    EXPECT_EQ(hatch(), -250);
    lines_entry(1, top, a, b, 1, bottom, e, f);
    const int32_t held = block::heap_allocation_count();
    EXPECT_EQ(hatch(), 0);
    EXPECT_EQ(block::heap_allocation_count(), held);
}

}  // namespace
