// Turnout labels beside their alignment: placement, upright text, sides.
#include "draw_fixture.h"
#include "weiche/designation.h"
#include "weiche/fitting.h"
#include "weiche/geometry.h"

namespace {

using namespace weiche_draw;
using weiche_test::f32;
using weiche_test::simple_turnout;

struct Seen {
    std::string text;
    double e, n;
    float cs, sn;
};

std::vector<Seen>& seen_labels() {
    static std::vector<Seen> s;
    return s;
}

class TurnoutLabel : public TurnoutView {
  protected:
    void SetUp() override {
        TurnoutView::SetUp();
        seen_labels().clear();
        weiche::set_label_seen([](const char* t, int n, double e, double no, float cs, float sn) {
            seen_labels().push_back(Seen{std::string(t, static_cast<size_t>(n)), e, no, cs, sn});
        });
    }
    void TearDown() override {
        weiche::set_label_seen(nullptr);
        TurnoutView::TearDown();
    }
};

TEST_F(TurnoutLabel, DesignationAndNumberKeepUprightBesideTheAlignment) {
    const double c = std::sqrt(0.5);
    struct Case {
        double e0, n0, bearing;  // alignment start and bearing
        float ratio;             // sign: side of the branch
        int16_t situation;
        bool designation_at_end;  // the text starts w further on
        bool number_at_end;       // likewise the number
        double number_side;       // +1 right of the text direction, -1 left
    } cases[] = {
        // North-east, laid along it, branch to the left.
        {20, 20, kPi / 4, -9, 1, false, false, -1},
        // South-west, laid along it, branch to the right: turned by pi.
        {180, 180, 5 * kPi / 4, 9, 2, true, true, -1},
    };
    for (const Case& k : cases) {
        const double ue = std::sin(k.bearing), un = std::cos(k.bearing);
        straight(1, k.e0, k.n0, kPi / 2 - k.bearing, 150);
        Record r = simple_turnout("12", 1, 2, k.e0 + 20 * ue, k.n0 + 20 * un, k.bearing);
        f32(r, weiche_test::kWENEIL, k.ratio);
        f32(r, weiche_test::kWENEIR, k.ratio);
        int16_t p = 0;
        WE_ZGPOS(r.data(), p);
        ASSERT_EQ(p, k.situation);
        double s1 = 0, s2 = 0, s3 = 0;
        int16_t st = 0;
        WE_STAT(int16_t{0}, r.data(), int16_t{1}, s1, s2, s3, st);
        ASSERT_EQ(st, 0);
        seen_labels().clear();
        WE_TEXT(int16_t{3}, r.data());
        ASSERT_EQ(seen_labels().size(), 2u);
        const Seen& d = seen_labels()[0];
        const double w = 1.5 * static_cast<double>(d.text.size());
        EXPECT_EQ(d.text.substr(0, 3), "54-");
        // Upright: the text runs north-east whichever way the alignment runs.
        EXPECT_NEAR(d.cs, c, 1e-6);
        EXPECT_NEAR(d.sn, c, 1e-6);
        const double s = (s1 + s2 - w) / 2 + (k.designation_at_end ? w : 0);
        // 2.0 below the text line when turned, and 1.32 to the right of it.
        EXPECT_NEAR(d.e, k.e0 + s * ue + 3.32 * c, 1e-6);
        EXPECT_NEAR(d.n, k.n0 + s * un - 3.32 * c, 1e-6);
        const Seen& n = seen_labels()[1];
        EXPECT_EQ(n.text, "12");
        const double sn = s1 + (k.number_at_end ? 3.0 : 0.0);
        EXPECT_NEAR(n.cs, c, 1e-6);
        EXPECT_NEAR(n.e, k.e0 + sn * ue + k.number_side * 1.32 * c, 1e-6) << k.bearing;
        EXPECT_NEAR(n.n, k.n0 + sn * un - k.number_side * 1.32 * c, 1e-6) << k.bearing;
        AX_CLR(int16_t{0}, int16_t{1});
    }
}

TEST_F(TurnoutLabel, NoLabelWhenItsAlignmentIsMissing) {
    WE_TEXT(int16_t{3}, simple_turnout("12", 4, 5).data());
    EXPECT_TRUE(seen_labels().empty());
}

}  // namespace
