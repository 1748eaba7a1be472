// Rubber bands: figures set before a point is asked, drawn while the input
// waits and taken off without a trace; the display of the pointer's values;
// the multi-point rubber band.
#include <cstring>

#include "menu_fixture.h"

namespace cad_test {
namespace {

class RubberTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        EXPECT_GT(CMENU(int16_t{101}, 0, 0), 0);
    }
    void TearDown() override {
        CEZIEH();
        MenuTest::TearDown();
    }
    // Asks for a point at a graphics cell; `during` sees the screen while
    // the input waits.
    static int16_t point(int row, int column, std::vector<uint8_t>* during = nullptr) {
        steps().push_back(at(row, column, 0));
        Step click = at(row, column, 901);
        if (during != nullptr) click.check = [during] { *during = pixels(); };
        steps().push_back(click);
        float x = 0, y = 0;
        int16_t code = 0, kind = -1;
        CADCUR(int16_t{0}, x, y, code, kind);
        return kind;
    }
    // Whether the pixel of a graphic point differs between two screens.
    // Points are chosen off the pointer's row and column, where the input's
    // cross-hair lies.
    static bool changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float gx, float gy) {
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        const size_t i = static_cast<size_t>(py) * plat::display_back_buffer().width + static_cast<size_t>(px);
        return a.at(i) != b.at(i);
    }
    // The graphic point of the pointer.
    static void pointer(float& gx, float& gy) {
        int16_t mx = 0, my = 0;
        MZPOS(int16_t{2}, my, mx);
        PLOTRI(mx, my, gx, gy);
    }
    static std::vector<float> figure(int16_t& kind) {
        std::vector<float> p(8);
        cad::rubber_figure(kind, p.data());
        return p;
    }
};

TEST_F(RubberTest, BandIsDrawnWhileWaitingAndLeavesNoTrace) {
    CLZIEH(int16_t{1}, 10.f, 10.f, int16_t{5});
    const std::vector<uint8_t> before = pixels();
    std::vector<uint8_t> during;
    EXPECT_EQ(point(10, 20, &during), 0);
    float gx = 0, gy = 0;
    pointer(gx, gy);
    EXPECT_TRUE(changed(during, before, (gx + 10.f) / 2, (gy + 10.f) / 2)) << "the line to the pointer is drawn";
    EXPECT_TRUE(pixels() == before) << "and taken off again";
    EXPECT_EQ(CAZ_AOBJ(int16_t{0}), 0) << "the band ended with the input";
}

TEST_F(RubberTest, KeptBandSurvivesTheInput) {
    CLZIEH(int16_t{10001}, 10.f, 10.f, int16_t{5});
    const std::vector<uint8_t> before = pixels();
    EXPECT_EQ(point(10, 20), 0);
    const int16_t object = CAZ_AOBJ(int16_t{0});
    EXPECT_GT(object, 0) << "kept for the next input";
    CAZ_AOBJ(object);
    std::vector<uint8_t> during;
    EXPECT_EQ(point(12, 30, &during), 0);
    float gx = 0, gy = 0;
    pointer(gx, gy);
    EXPECT_TRUE(changed(during, before, (gx + 10.f) / 2, (gy + 10.f) / 2)) << "a second input shows it again";
    CEZIEH();
    EXPECT_EQ(CAZ_AOBJ(int16_t{0}), 0);
    EXPECT_TRUE(pixels() == before);
}

int32_t band_filler(const int16_t& message, void*, void*, void*) { return message == 5 ? 12 : 0; }

// The registry is full when the point is asked, so the band's object cannot
// be made; a handle comes free while the input waits. The input hands back
// no object it did not make: afterwards the registry has every handle that
// came free, and no band object stands.
TEST_F(RubberTest, ABandWhoseObjectCouldNotBeMadeLeavesNoObject) {
    const PozHandler h = band_filler;
    const auto fill = [h] {
        std::vector<int16_t> made;
        for (int16_t o = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0}); o > 0;
             o = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0}))
            made.push_back(o);
        return made;
    };
    std::vector<int16_t> filler = fill();
    ASSERT_FALSE(filler.empty());
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept band" : "band");
        CLZIEH(static_cast<int16_t>(kept ? 10001 : 1), 10.f, 10.f, int16_t{5});
        const std::vector<uint8_t> before = pixels();
        Step free_two = at(10, 20, 0);
        free_two.check = [&filler] {
            for (int i = 0; i < 2 && !filler.empty(); ++i) {
                POZ_LOE(filler.back());
                filler.pop_back();
            }
        };
        steps().push_back(free_two);
        steps().push_back(at(10, 20, 901));
        float x = 0, y = 0;
        int16_t code = 0, kind = -1;
        CADCUR(int16_t{0}, x, y, code, kind);
        EXPECT_EQ(kind, 0) << "the point is taken without the band";
        EXPECT_TRUE(pixels() == before) << "nothing drawn is left";
        const std::vector<int16_t> room = fill();
        EXPECT_EQ(room.size(), 2u) << "a band object was made at the end and left in the registry";
        filler.insert(filler.end(), room.begin(), room.end());
        CEZIEH();
    }
    for (const int16_t f : filler) POZ_LOE(f);
}

TEST_F(RubberTest, FiguresFromTheCodes) {
    int16_t kind = 0;
    CLZIEH(int16_t{2}, 3.f, 4.f, int16_t{5});
    std::vector<float> p = figure(kind);
    EXPECT_EQ(kind, 1) << "code 2 without an active band starts a line";
    EXPECT_EQ(p[0], 3.f);
    CLZIEH(int16_t{1}, 10.f, 10.f, int16_t{5});
    CLZIEH(int16_t{204}, 15.f, 10.f, int16_t{5});
    p = figure(kind);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ((std::vector<float>{p[0], p[1], p[2], p[3]}), (std::vector<float>{0.f, 0.f, 5.f, 0.f}));
    // The figure follows the pointer: with P2 = (5, 5) the middle of the
    // line lies 2.5 units right of and above it.
    CLZIEH(int16_t{1}, 10.f, 10.f, int16_t{5});
    CLZIEH(int16_t{204}, 15.f, 15.f, int16_t{5});
    std::vector<uint8_t> during;
    const std::vector<uint8_t> before = pixels();
    EXPECT_EQ(point(20, 30, &during), 0);
    float gx = 0, gy = 0;
    pointer(gx, gy);
    EXPECT_TRUE(changed(during, before, gx + 2.5f, gy + 2.5f));
    EXPECT_TRUE(pixels() == before);
}

TEST_F(RubberTest, DisplayShowsThePointerAndDirectionNeedsADistance) {
    const int16_t display = cad::layout().display;
    CLZIEH(int16_t{101}, 10.f, 10.f, int16_t{5});
    std::string shown;
    steps().push_back(at(10, 20, 0));
    Step click = at(10, 20, 901);
    click.check = [&] { shown = row_text(display, 0); };
    steps().push_back(click);
    float x = 0, y = 0;
    int16_t code = 0, kind = 0;
    CADCUR(int16_t{0}, x, y, code, kind);
    char expect[40];
    std::snprintf(expect, sizeof expect, "  %12.3f%12.3f", static_cast<double>(x), static_cast<double>(y));
    EXPECT_EQ(shown.substr(0, 26), expect);
    EXPECT_EQ(row_text(display, 0), std::string(30, ' ')) << "cleared when the input ends";
    // Direction with the pointer exactly on P1 writes nothing.
    CLZIEH(int16_t{401}, x, y, int16_t{5});
    shown = "?";
    steps().push_back(at(10, 20, 0));
    click.check = [&] { shown = row_text(display, 0); };
    steps().push_back(click);
    CADCUR(int16_t{0}, x, y, code, kind);
    EXPECT_EQ(shown, std::string(30, ' '));
}

TEST_F(RubberTest, MultiPointBandTakesTenPoints) {
    const int16_t object = CAZ_INI(int16_t{1}, int16_t{0}, int16_t{5}, int16_t{0});
    ASSERT_GT(object, 0);
    CAZ_PKT(object, int16_t{1}, 10.f, 10.f);
    CAZ_PKT(object, int16_t{11}, 90.f, 90.f);  // no such point
    const std::vector<uint8_t> before = pixels();
    std::vector<uint8_t> during;
    int16_t request[12] = {};
    request[10] = object;
    steps().push_back(at(10, 20, 0));
    Step click = at(10, 20, 901);
    click.check = [&] { during = pixels(); };
    steps().push_back(click);
    EXPECT_EQ(CAE_EING(int16_t{0}, request), 30000);
    float gx = 0, gy = 0;
    pointer(gx, gy);
    EXPECT_TRUE(changed(during, before, (gx + 10.f) / 2, (gy + 10.f) / 2));
    EXPECT_TRUE(pixels() == before);
    CAZ_PKT(object, int16_t{0}, 0.f, 0.f);  // drops every point
    steps().push_back(at(10, 20, 0));
    steps().push_back(click);
    EXPECT_EQ(CAE_EING(int16_t{0}, request), 30000);
    EXPECT_FALSE(changed(during, before, (gx + 10.f) / 2, (gy + 10.f) / 2)) << "nothing to draw";
    POZ_LOE(object);
}

}  // namespace
}  // namespace cad_test
