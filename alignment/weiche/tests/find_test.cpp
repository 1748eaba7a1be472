// Finding a project turnout by a picked position.
#include "draw_fixture.h"
#include "weiche/geometry.h"

namespace {

using namespace weiche_draw;
using weiche_test::f32;
using weiche_test::simple_turnout;

class TurnoutPick : public TurnoutView {
  protected:
    void SetUp() override {
        TurnoutView::SetUp();
        WZFLAG(int16_t{1}, int16_t{0});
    }
    struct Pt {
        double e, n, t;
    };
    static Pt point(int16_t i, const Record& r) {
        double e = 0, n = 0, t = 0;
        int16_t st = 0;
        EWEPKT(i, r.data(), e, n, t, st);
        return Pt{e, n, t};
    }
    // The record number found at (x, y), 0 for none.
    static std::string found_at(double x, double y) {
        Record r(168);
        int16_t found = 0;
        EWFIND(x, y, found, r.data());
        return found == 1 ? std::string(reinterpret_cast<const char*>(r.data()), 1) : "";
    }
};

TEST_F(TurnoutPick, InsideATriangleWinsOverANearerEdge) {
    const Record a = simple_turnout("A", 1, 2, 100, 50, 0);
    const Pt p0 = point(0, a), p2 = point(2, a);
    const double x = (100 + p0.e + p2.e) / 3, y = (50 + p0.n + p2.n) / 3;
    // B, read first, starts 0.2 m from the position and runs away from it.
    const Record b = simple_turnout("B", 1, 2, x, y - 0.2, kPi);
    project({b, a});
    EXPECT_EQ(found_at(x, y), "A");
    EXPECT_EQ(found_at(x, y - 0.3), "B");  // behind A's start: B's corner
}

TEST_F(TurnoutPick, TiesGoToTheLaterEdgeAndTheEarlierCorner) {
    // Mirror images about x = 103: equal distances to their branch edges.
    Record a = simple_turnout("A", 1, 2, 100, 50, 0);
    Record b = simple_turnout("B", 1, 2, 106, 50, 0);
    f32(b, weiche_test::kWENEIL, -9);
    ASSERT_LT(point(2, a).e, 103);
    ASSERT_GT(point(2, b).e, 103);
    project({a, b});
    EXPECT_EQ(found_at(103, 60), "B");
    // Halfway between two starts facing away from each other.
    Record c = simple_turnout("C", 1, 2, 40, 50, 0);
    Record d = simple_turnout("D", 1, 2, 40, 46, kPi);
    project({c, d});
    EXPECT_EQ(found_at(40, 48), "C");
}

TEST_F(TurnoutPick, NothingWhileTurnoutsAreOffOrOutOfView) {
    project({simple_turnout("A", 1, 2, 700, 650, 0)});
    EXPECT_EQ(found_at(700.5, 655), "");  // the view shows (0, 0) to (200, 200)
    GRFAUS(int16_t{0}, 600.f, 600.f, 800.f, 800.f);
    EXPECT_EQ(found_at(700.5, 655), "A");
    WZFLAG(int16_t{2}, int16_t{0});
    EXPECT_EQ(found_at(700.5, 655), "");
}

TEST_F(TurnoutPick, OnlyTurnoutsWhoseBoxMeetsTheView) {
    // All in the view's coarse cell; the view shows (0, 0) to (200, 200).
    project({simple_turnout("A", 1, 2, 250, 100, 0), simple_turnout("B", 1, 2, 190, 150, kPi / 2)});
    struct Case {
        double x, y;
        const char* found;
    } cases[] = {
        {250.5, 105, ""},   // on A, which lies wholly outside the view
        {210, 150.2, "B"},  // on B outside the view: B reaches into it
        {195, 150.2, "B"},
    };
    for (const Case& c : cases) EXPECT_EQ(found_at(c.x, c.y), c.found) << c.x << " " << c.y;
    GRFAUS(int16_t{0}, 0.f, 0.f, 300.f, 300.f);
    EXPECT_EQ(found_at(250.5, 105), "A");
}

}  // namespace
