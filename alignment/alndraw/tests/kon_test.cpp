// Alignments and texts as elements of the construction display list.
#include <algorithm>

#include "alndraw_fixture.h"

namespace {

using namespace alndraw_test;

class KonAlignments : public AlnDrawTest {
  protected:
    // The colour of the line (main-point marks have the main-point colour).
    static uint8_t colour_drawn() {
        for (const Call& c : calls())
            if (c.count() == 2) return c.attr[0];
        return 255;
    }
    static int16_t elements() {
        int16_t n = 0;
        uint8_t h[14];
        return KON_LES(int16_t{1}, n, h) > 0 ? int16_t{1} : int16_t{0};
    }
};

TEST_F(KonAlignments, AnAlignmentWithoutMainPointsAddsNothing) {
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{4}, c);
    ASSERT_GT(h, 0);
    AX_ZU(int16_t{0}, h);
    EXPECT_EQ(KON_ACHS(int16_t{0}, int16_t{4}, 0.0f), -9);
    EXPECT_EQ(KON_ACHS(int16_t{0}, int16_t{5}, 0.0f), -9);  // no such alignment
    EXPECT_EQ(elements(), 0);
}

// Erasing the highlight redraws an alignment the site plan shows in its own
// colour; one it does not show is erased.
TEST_F(KonAlignments, ErasingTheHighlightRestoresADrawnAlignment) {
    straight(1, 20, 180, 50);
    straight(2, 20, 180, 80);
    AXZ_LIN(int16_t{1}, int16_t{1}, 0.0f);
    const uint8_t normal = colour_drawn();
    AX_BFLAG(int16_t{1}, int16_t{1}, int16_t{1});
    AXZ_FLAG(int16_t{1}, int16_t{0});
    for (int16_t n : {1, 2}) {
        calls().clear();
        const int16_t e = KON_ACHS(int16_t{0}, n, 0.0f);
        ASSERT_GT(e, 0);
        const uint8_t highlight = colour_drawn();
        EXPECT_NE(highlight, normal);
        calls().clear();
        KON_LOSCH(int16_t{1}, e);
        ASSERT_FALSE(calls().empty());
        if (n == 1)
            EXPECT_EQ(colour_drawn(), normal);
        else
            EXPECT_NE(colour_drawn(), normal);
        int16_t number = 0;
        float offset = 1;
        double from = -1, to = -1;
        EXPECT_LT(KON_AXRD(e, int16_t{0}, number, offset, from, to), 0);  // gone
    }
    // Reading an element back.
    const int16_t e = KON_ACHSB(int16_t{0}, int16_t{2}, -2.5f, 10.0, 60.0);
    int16_t number = 0;
    float offset = 0;
    double from = 0, to = 0;
    EXPECT_GE(KON_AXRD(e, int16_t{0}, number, offset, from, to), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(offset, -2.5f);
    EXPECT_EQ(from, 10.0);
    EXPECT_EQ(to, 60.0);
}

TEST_F(KonAlignments, TextsPlacedByTheirFlags) {
    // Text 8 pixels = 4 m per character: "ABCD" is 16 m long.
    struct Case {
        int16_t flags;
        float c, s;
        double centre_x;  // pixel column of the middle of what is drawn
    } cases[] = {
        {3, 1, 0, 200},       // centred on (100, 100)
        {0, 1, 0, 200 + 16},  // starts at the point
        {int16_t(0x8000 | 3), -1, 0, 200},
    };
    for (const Case& c : cases) {
        calls().clear();
        const int16_t e = KON_TEXT(int16_t{0}, 100.0, 100.0, "ABCD", 4, int16_t{4}, c.flags, c.c, c.s);
        ASSERT_GT(e, 0);
        ASSERT_FALSE(calls().empty());
        int32_t lo = 1 << 30, hi = -(1 << 30);
        for (const Call& call : calls())
            for (int i = 0; i < call.count(); ++i) {
                lo = std::min(lo, call.points[2 * i]);
                hi = std::max(hi, call.points[2 * i]);
            }
        EXPECT_NEAR((lo + hi) / 2.0, c.centre_x, 4) << c.flags;
        KON_LOSCH(int16_t{11}, e);
    }
}

}  // namespace
