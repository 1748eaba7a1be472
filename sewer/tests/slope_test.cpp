// Slope hatching written through the plot primitives.
#include "kanal/slope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/plot.h"

namespace {

// The observer below is a lambda without captures, so it reaches the recorded primitives through
// this function.
std::vector<plot::Primitive>& calls() {
    static std::vector<plot::Primitive> c;
    return c;
}

// A stroke or edge as "x1,y1>x2,y2", rounded to hundredths.
std::vector<std::string> lines() {
    // Rounding to whole hundredths keeps small float errors, as in adding up the spacing, out of
    // the comparison.
    auto at = [](float v) { return std::to_string(static_cast<int>(std::lround(v * 100))); };
    std::vector<std::string> out;
    for (size_t i = 0; i + 1 < calls().size(); ++i) {
        const plot::Primitive& a = calls()[i];
        const plot::Primitive& b = calls()[i + 1];
        // A line is a move with the pen up followed directly by a draw with the pen down.
        if (a.kind == 'P' && a.pen <= 0 && b.kind == 'P' && b.pen > 0)
            out.push_back(at(a.v[0]) + "," + at(a.v[1]) + ">" + at(b.v[0]) + "," + at(b.v[1]));
    }
    return out;
}

class KanalSlope : public ::testing::Test {
  protected:
    void SetUp() override {
        calls().clear();
        plot::set_primitive_observer([](const plot::Primitive& p) { calls().push_back(p); });
        // The spacing is left as BOE_INI sets it, and the strokes expected 20 hundredths apart
        // depend on that.
        BOE_INI(0, r_);
        // Top edge along the x axis, 1.0 long; the bottom edge 1.0 below.
        const float direction[4] = {0, 0, 1, 0}, x[4] = {0, 1, 0, 1}, y[4] = {0, 0, -1, -1};
        std::copy(direction, direction + 4, r_.direction);
        std::copy(x, x + 4, r_.x);
        std::copy(y, y + 4, r_.y);
        // The full stroke length; every second stroke is half as long, 50 and 25 hundredths.
        r_.length = 0.5f;
    }
    // Without this the observer would go on recording after the test.
    void TearDown() override { plot::set_primitive_observer(nullptr); }
    BOE_SATZ r_;
};

TEST_F(KanalSlope, EdgesAndAlternatingStrokes) {
    const std::vector<std::string> edges = {"0,0>100,0", "0,-100>100,-100"};
    const std::vector<std::string> strokes = {"0,0>0,-50", "20,0>20,-25", "40,0>40,-50", "60,0>60,-25", "80,0>80,-50"};
    std::vector<std::string> all = edges;
    all.insert(all.end(), strokes.begin(), strokes.end());
    BOE_PLO(0, r_);
    EXPECT_EQ(lines(), all) << "stops at the end of the top edge";

    calls().clear();
    // An argument of 1 leaves out the first stroke, but the alternation goes on as if it were
    // there: the stroke at 20 is still a short one.
    BOE_PLO(1, r_);
    std::vector<std::string> without_first = edges;
    without_first.insert(without_first.end(), strokes.begin() + 1, strokes.end());
    EXPECT_EQ(lines(), without_first);

    calls().clear();
    r_.flags = 2;
    BOE_PLO(0, r_);
    EXPECT_EQ(lines(), strokes) << "strokes only";
}

TEST_F(KanalSlope, StrokesPointTowardsTheBottomEdge) {
    // The bottom edge now lies above the top edge, so the strokes must run upwards. A spacing of
    // 0.5 gives strokes at 0 and 50 and none at the end, 100.
    r_.y[2] = r_.y[3] = 1.0f;
    r_.spacing = 0.5f;
    BOE_PLO(0, r_);
    const std::vector<std::string> expected = {"0,0>100,0", "0,100>100,100", "0,0>0,50", "50,0>50,25"};
    EXPECT_EQ(lines(), expected);
}

TEST_F(KanalSlope, PenAndLineTypesFromTheRecord) {
    r_.pen = 3;
    r_.edge_type = 2;
    r_.hatch_type = 5;
    // Known values to start from, so that a pen or line type changed by the plot shows up.
    PSTIFT(1);
    PSTRI(0);
    BOE_PLO(0, r_);
    EXPECT_EQ(PLG_STF(0, 0), 1) << "flags bit 1 clear: the pen stays";
    EXPECT_EQ(PLG_STR(0, 0), 0);
    // The 2 goes into the call's first argument here, not into r_.flags, where it turns the edges
    // off.
    BOE_PLO(2, r_);
    EXPECT_EQ(PLG_STF(0, 0), 3);
    EXPECT_EQ(PLG_STR(0, 0), 5) << "the strokes' line type last";
}

TEST_F(KanalSlope, DegenerateRecordsPlotSafely) {
    // Start and end of the direction now coincide.
    r_.direction[2] = 0;
    BOE_PLO(0, r_);
    EXPECT_TRUE(calls().empty()) << "no direction: not even the edges";

    r_.direction[2] = 1;
    r_.spacing = 0;
    BOE_PLO(0, r_);
    EXPECT_EQ(lines().size(), 2u) << "no spacing: the edges only";
}

}  // namespace
