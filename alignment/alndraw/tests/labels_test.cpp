// Main-point labels: which texts are drawn where, and which way they read.
#include <string>

#include "alndraw_fixture.h"
#include "velk/exec_info.h"

namespace {

using namespace alndraw_test;

// Checks alignment labels as data instead of pixels: a recorder hooked into the drawing library
// appends each label's text, position and direction to one shared list. The tests write
// alignments, call AXZ_TXALL or AXZ_AXTXT, then search that list by prefix and distance or by
// exact text. The list grows until cleared, so a test that draws again and looks for the same text
// has to empty it first.
struct Label {
    std::string text;
    double e, n;
    float cs, sn;
};

std::vector<Label>& seen() {
    static std::vector<Label> s;
    return s;
}

// The text is copied by its length, so it needs no terminator and the record outlives the call.
void keep(const char* text, int length, double e, double n, float cs, float sn) {
    seen().push_back({std::string(text, static_cast<size_t>(length)), e, n, cs, sn});
}

class Labels : public AlnDrawTest {
  protected:
    void SetUp() override {
        AlnDrawTest::SetUp();
        seen().clear();
        alndraw::set_label_recorder(keep);
    }
    // The recorder goes before the base class tears down, so nothing drawn from then on reaches
    // the list.
    void TearDown() override {
        alndraw::set_label_recorder(nullptr);
        AlnDrawTest::TearDown();
    }
    // Texts starting with `prefix` within `r` metres of (e, n).
    static int near(const std::string& prefix, double e, double n, double r = 15) {
        int k = 0;
        for (const Label& l : seen())
            if (l.text.rfind(prefix, 0) == 0 && std::hypot(l.e - e, l.n - n) < r) ++k;
        return k;
    }
    // Returns the first exact match, or null. The pointer goes into the list, so clearing it or
    // recording further labels invalidates it.
    static const Label* station(const std::string& s) {
        for (const Label& l : seen())
            if (l.text == s) return &l;
        return nullptr;
    }
    static void labelled(int16_t n) { AX_BFLAG(int16_t{1}, n, int16_t{2}); }
};

TEST_F(Labels, OnlyWhileLabelsAreShown) {
    straight(1, 20, 140, 50);
    labelled(1);
    AXZ_TXALL(int16_t{1});
    AXZ_TXALL(int16_t{0});
    EXPECT_TRUE(seen().empty());
    // Marking the alignment was not enough: the same AXZ_TXALL call records labels only after
    // this.
    AXZ_FLAG(int16_t{1}, int16_t{2});
    AXZ_TXALL(int16_t{1});
    EXPECT_FALSE(seen().empty());
}

TEST_F(Labels, InsideTheViewOnlyAndNoBeginningTextAtTheEnd) {
    write(1, {main_point(0, 0, 20, 50, 0, 0), main_point(0, 60, 80, 50, 0, 0), main_point(13, 120, 140, 50, 0, 0)});
    write(2, {main_point(0, 0, 100, 150, 0, 0), main_point(13, 300, 400, 150, 0, 0)});
    AXZ_AXTXT(int16_t{1}, int16_t{1});
    AXZ_AXTXT(int16_t{1}, int16_t{2});
    EXPECT_EQ(near("R=", 20, 50), 1);   // the first: the element beginning there
    EXPECT_EQ(near("R=", 80, 50), 2);   // inner: beginning and ending
    EXPECT_EQ(near("R=", 140, 50), 1);  // the last: only the one ending there
    ASSERT_NE(station("0+120.000"), nullptr);
    EXPECT_EQ(station("0+300.000"), nullptr) << "a main point outside the view";
    // Element lengths beside the middles; none for a middle outside the view.
    EXPECT_EQ(near("l=60.000", 50, 50, 20), 1);
    EXPECT_EQ(near("l=", 250, 150, 60), 0);
}

TEST_F(Labels, TurnedToReadUprightUnlessKeptInStationDirection) {
    const double t = -0.5;  // heading south-east: the leader points down
    write(1,
          {main_point(0, 0, 50, 150, 0, t), main_point(13, 60, 50 + 60 * std::cos(t), 150 + 60 * std::sin(t), 0, t)});
    AXZ_AXTXT(int16_t{1}, int16_t{1});
    const Label* upright = station("0+000.000");
    ASSERT_NE(upright, nullptr);
    // (-sin t, cos t) is the direction t + 90°, here about (0.48, 0.88), so the text reads
    // upwards; the kept label below has both signs reversed.
    EXPECT_NEAR(upright->cs, -std::sin(t), 1e-6);
    EXPECT_NEAR(upright->sn, std::cos(t), 1e-6);
    const int16_t h = AX_AUF(int16_t{10}, int16_t{1});
    ASSERT_GT(h, 0);
    ASSERT_EQ(AX_HDWI2(int16_t{3}, h, int16_t{64}), 0);
    AX_ZU(int16_t{0}, h);
    // Without this, station() would find the upright label of the first drawing again.
    seen().clear();
    AXZ_AXTXT(int16_t{1}, int16_t{1});
    const Label* kept = station("0+000.000");
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(kept->cs, std::sin(t), 1e-6);
    EXPECT_NEAR(kept->sn, -std::cos(t), 1e-6);
}

// The station reads in the project's notation, left-aligned: kilometres
// and metres, or the configured railway notation.
TEST_F(Labels, StationInTheProjectsNotation) {
    struct Case {
        bool railway;
        double station;
        const char* text;
    } cases[] = {
        {false, 1234.567, "1+234.567"},
        {false, 0.0, "0+000.000"},
        {true, 1234.567, "1.2+34.567"},
    };
    int16_t number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ++number;
        write(number, {main_point(0, c.station, 20, 50, 0, 0), main_point(13, c.station + 120, 140, 50, 0, 0)});
        PRP_SET(int16_t{102}, c.railway ? int16_t{1} : int16_t{0});
        seen().clear();
        AXZ_AXTXT(int16_t{1}, number);
        // Reset straight after drawing, so the notation does not carry over.
        PRP_SET(int16_t{102}, int16_t{0});
        EXPECT_NE(station(c.text), nullptr);
    }
}

}  // namespace
