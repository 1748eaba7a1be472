// The network drawing on a headless CAD view of 10 pixels per metre:
// 400 x 400 pixels showing (0, 0) to (40, 40); pixel x = 10 east, pixel
// y = 400 - 10 north. Every polyline handed to the toolkit is recorded.
#include "kanal/netdraw.h"

#include <cstring>
#include <vector>

#include "../../cad/tests/cad_fixture.h"
#include "block/blocks.h"
#include "gfxkit/gfxkit.h"
#include "kanal/drawstate.h"
#include "kanal/geometry.h"

namespace {

struct Line {
    std::vector<int32_t> points;
    uint8_t colour;
};

std::vector<Line>& drawn() {
    static std::vector<Line> l;
    return l;
}

void keep(char kind, const int32_t* points, int count, const uint8_t* attr) {
    if (kind == 'P') drawn().push_back(Line{std::vector<int32_t>(points, points + 2 * count), attr[0]});
}

IS manhole(const char* name, double e, double n, int16_t diameter, int16_t wall) {
    IS r;
    IS_INI(0, r);
    std::memset(r.AKNOT, ' ', 18);
    std::memset(r.EKNOT, ' ', 18);
    std::memcpy(r.AKNOT, name, std::strlen(name));
    std::memcpy(r.EKNOT, "$$END", 5);
    r.R1 = r.R2 = e;
    r.H1 = r.H2 = n;
    r.SLANG = diameter;
    r.SWD = wall;
    r.INP = 1;
    std::memcpy(r.MEDIUM, "SW", 2);
    return r;
}

// The pipe of `from` to the manhole `to`, record `next`.
IS pipe(IS from, const IS& to, int16_t next) {
    std::memcpy(from.EKNOT, to.AKNOT, 18);
    from.R2 = to.R1;
    from.H2 = to.H1;
    from.NNF = 1;
    from.NF[0] = next;
    return from;
}

class KanalNetDraw : public cad_test::CadTest {
  protected:
    void SetUp() override {
        CadTest::SetUp();
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        kanal::drawstate_reset();
        gfxkit::reset();
        ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);
        int16_t x = 0, y = 0, w = 400, h = 400, device = 0;
        GRFPOS(int16_t{0}, x, y, w, h, device);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        GRFAUS(int16_t{0}, 0.f, 0.f, 40.f, 40.f);
        LGR_INI(int16_t{0});
        drawn().clear();
        cad::set_draw_recorder(keep);
    }
    void TearDown() override {
        cad::set_draw_recorder(nullptr);
        LGR_END(int16_t{0});
        kanal::drawstate_reset();
        block::blocks_reset();
        gfxkit::reset();
        CadTest::TearDown();
    }
    VS network(const std::vector<IS>& records, int16_t flag = kanal::kFromFile) {
        VS h;
        std::memset(&h, 0, sizeof h);
        VS_INI(0, h);
        h.NETZ = 1;
        h.FLAG = flag;
        h.LUN = BLKDAUF(int16_t{0}, "", 0);
        EXPECT_GT(+h.LUN, 0);
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_TRUE(kanal::write_record(h.LUN, static_cast<int32_t>(i + 1), records[i]));
        h.NSATZ = static_cast<int32_t>(records.size());
        return h;
    }
    // Polylines drawn by one record (buffered lines flushed).
    static std::vector<Line> draw(const VS& h, const IS& r) {
        drawn().clear();
        GR_POLMOD(int16_t{1});
        KG_NETZ(int16_t{0}, h, r);
        GR_POLMOD(int16_t{-1});
        LGR_POLYU();
        return drawn();
    }
    // The horizontal pipe line at pixel row `y`: its two end columns.
    static bool pipe_line(const std::vector<Line>& lines, int32_t y, int32_t& x1, int32_t& x2) {
        for (const Line& l : lines)
            if (l.points.size() == 4 && l.points[1] == y && l.points[3] == y &&
                std::abs(l.points[2] - l.points[0]) > 10) {
                x1 = l.points[0];
                x2 = l.points[2];
                return true;
            }
        return false;
    }
};

TEST_F(KanalNetDraw, ArrowOnlyWhereThePipeLeavesRoom) {
    // Manholes off: the line alone is one polyline, an arrow adds more.
    struct Case {
        double length;
        int16_t end_diameter, end_wall;
        bool arrow;
    } cases[] = {
        {2.0, 0, 0, false},       // 20 pixels
        {4.0, 400, 0, true},      // 10 pixels after the arrow, 8 free
        {4.0, 1000, 120, false},  // 0.56 m to the middle of the wall leaves 4.4
        {2.6, 0, 0, false},       // 26 pixels, but a quarter is only 6.5 free
        {3.0, 100, 0, true},      // 7.5 - 0.5 = 7 pixels free
    };
    for (const Case& c : cases) {
        const IS end = manhole("B", 5.0 + c.length, 20.0, c.end_diameter, c.end_wall);
        const IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
        const VS h = network({start, end});
        const std::vector<Line> lines = draw(h, start);
        int32_t x1 = 0, x2 = 0;
        ASSERT_TRUE(pipe_line(lines, 200, x1, x2)) << c.length;
        EXPECT_EQ(x1, 50) << "centre to centre without manholes";
        EXPECT_EQ(lines.size() > 1, c.arrow) << c.length << " " << c.end_diameter;
    }
}

TEST_F(KanalNetDraw, ManholesShortenTheLineAndEndsDrawOnlyTheSymbol) {
    kanal::draw_options().manholes = true;
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    const IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
    const VS h = network({start, end});
    int32_t x1 = 0, x2 = 0;
    ASSERT_TRUE(pipe_line(draw(h, start), 200, x1, x2));
    EXPECT_EQ(x1, 56) << "0.62 m off the centre";
    EXPECT_EQ(x2, 244);
    const std::vector<Line> symbol = draw(h, end);
    EXPECT_FALSE(symbol.empty()) << "the manhole symbol";
    EXPECT_FALSE(pipe_line(symbol, 200, x1, x2));
    kanal::draw_options().manholes = false;
    EXPECT_TRUE(draw(h, end).empty());
}

TEST_F(KanalNetDraw, MissingEndManholeOrPointDrawsNoLine) {
    const IS end = manhole("B", 25.0, 20.0, 1000, 120);
    IS start = pipe(manhole("A", 5.0, 20.0, 1000, 120), end, 2);
    VS h = network({start, end});
    for (int16_t next : {int16_t{0}, int16_t{-3}, int16_t{3}, int16_t{32000}}) {
        start.NF[0] = next;
        EXPECT_TRUE(draw(h, start).empty()) << next;
    }
    // Manholes from the point database without a point are not drawn.
    start.NF[0] = 2;
    h.FLAG = kanal::kFromPoints;
    start.INP = 0;
    EXPECT_TRUE(draw(h, start).empty());
    start.INP = 1;
    IS pointless = end;
    pointless.INP = 0;
    kanal::write_record(h.LUN, 2, pointless);
    EXPECT_TRUE(draw(h, start).empty()) << "the end manhole has no point";
    // Both ends off the view on the same side: nothing.
    const IS far_end = manhole("D", 90.0, 20.0, 0, 0);
    const IS far = pipe(manhole("C", 60.0, 20.0, 0, 0), far_end, 2);
    const VS off = network({far, far_end});
    EXPECT_TRUE(draw(off, far).empty());
}

TEST_F(KanalNetDraw, ColourAndStyleByMedium) {
    struct Case {
        const char* medium;
        float af;
        int16_t colour, style;
    } cases[] = {
        {"RW", 0, 70, 1}, {"sw", 0, 48, 0},     {"Mw", 0, 68, 3},
        {"XX", 0, 70, 0}, {"SW", 90.5f, 67, 0}, {"RW", 90.0f, 70, 1},
    };
    for (const Case& c : cases) {
        IS r = manhole("A", 0, 0, 0, 0);
        std::memcpy(r.MEDIUM, c.medium, 2);
        r.AF = c.af;
        EXPECT_EQ(KG_FAME(int16_t{1}, r), c.colour) << c.medium << " " << c.af;
        EXPECT_EQ(KG_FAME(int16_t{2}, r), c.style) << c.medium;
        EXPECT_EQ(KG_FAME(int16_t{3}, r), 0);
    }
}

TEST_F(KanalNetDraw, NetworkDrawsEveryRecordAndStopsAtAReadError) {
    kanal::draw_options().manholes = true;
    const IS c = manhole("C", 35.0, 20.0, 1000, 120);
    const IS b = pipe(manhole("B", 20.0, 20.0, 1000, 120), c, 3);
    const IS a = pipe(manhole("A", 5.0, 20.0, 1000, 120), b, 2);
    VS h = network({a, b, c});
    drawn().clear();
    EXPECT_EQ(KG_ZEICH(int16_t{0}, h), 0);
    LGR_POLYU();
    const size_t all = drawn().size();
    int32_t x1 = 0, x2 = 0;
    EXPECT_TRUE(pipe_line(drawn(), 200, x1, x2));
    // Records behind the end of the block set are a read error: the network
    // ends there, what came before stays drawn.
    h.NSATZ = 5;
    drawn().clear();
    EXPECT_EQ(KG_ZEICH(int16_t{0}, h), 0);
    LGR_POLYU();
    EXPECT_EQ(drawn().size(), all);
    // Single colour: everything in one colour.
    int16_t none = 0;
    KZ_VER(int16_t{31}, none, int16_t{0});
    h.NSATZ = 3;
    drawn().clear();
    KG_ZEICH(int16_t{0}, h);
    LGR_POLYU();
    ASSERT_FALSE(drawn().empty());
    for (const Line& l : drawn()) EXPECT_EQ(l.colour, drawn().front().colour);
}

}  // namespace
