// The alignment corridor: the search areas of straights, arcs and kinks,
// and the marking along an alignment written through the alignment file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "block/stb.h"
#include "platform/files.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/corridor.h"
#include "sitelib/lines.h"
#include "sitelib/marks.h"
#include "symbol_probe.h"
#include "velk/le.h"

namespace {

const double kPi = std::acos(-1.0);

using Record = std::array<uint8_t, 114>;

Record main_point(int16_t type, double station, double east, double north, double direction, int16_t flags = 0,
                  double radius = 0, double length = 0, double end_direction = 0) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_le16(&r[4], static_cast<uint16_t>(flags));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[24], length);
    velk::put_f64(&r[32], east);
    velk::put_f64(&r[40], north);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], direction);
    velk::put_f64(&r[84], end_direction);
    return r;
}

bool inside(const std::vector<float>& xy, int16_t n, double e, double no) {
    return sitelib::PKT_IN_POL(xy.data(), n, static_cast<float>(e), static_cast<float>(no)) == 1;
}

// The rectangle of a straight: a positive offset lies to the right of the
// direction of travel; a straight shorter than 0.001 gives none.
TEST(CorridorAreas, StraightRectangle) {
    std::vector<float> xy(18, 0.f);
    double w = 0, s = 0, e = 0, n = 0;
    int16_t count = 0;
    ASSERT_EQ(KORR_GERADE(0.0, 0.0, 10.0, 0.0, -2.0, 3.0, w, s, e, n, count, xy.data()), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::vector<float>(xy.begin(), xy.begin() + 8), (std::vector<float>{0, 2, 0, -3, 10, -3, 10, 2}));
    EXPECT_EQ(std::vector<double>({w, s, e, n}), (std::vector<double>{0, -3, 10, 2}));
    count = 7;
    EXPECT_EQ(KORR_GERADE(5.0, 5.0, 5.0005, 5.0, -2.0, 3.0, w, s, e, n, count, xy.data()), 1);
    EXPECT_EQ(count, 7);
}

// An arc of more than half a circle is searched by its box alone; a short
// arc is covered between its offsets, its bulge included.
TEST(CorridorAreas, ArcAreas) {
    std::vector<float> xy(18, 0.f);
    double w = 0, s = 0, e = 0, n = 0;
    int16_t count = -1;
    // Three quarters of a right turn of radius 10 from (0, 0) heading north.
    ASSERT_EQ(
        KORR_BOGEN(0.0, 0.0, 10.0, 10.0, kPi / 2, kPi, 10.0, 1.5 * kPi * 10, -1.0, 2.0, w, s, e, n, count, xy.data()),
        0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::vector<double>({w, s, e, n}), (std::vector<double>{-22, -22, 32, 32}));
    // A quarter of a right turn of radius 10: from (0, 0) heading north to
    // (10, 10) heading east, the centre at (10, 0).
    ASSERT_EQ(KORR_BOGEN(0.0, 0.0, 10.0, 10.0, kPi / 2, 0.0, 10.0, kPi * 5, -1.0, 2.0, w, s, e, n, count, xy.data()),
              0);
    EXPECT_EQ(count, 8);
    for (double t : {0.1, 0.4, 0.785, 1.2, 1.5})
        for (double off : {-0.99, 0.0, 1.99}) {
            const double rad = 10 - off;  // offsets to the right move towards the centre
            EXPECT_TRUE(inside(xy, count, 10 - rad * std::cos(t), rad * std::sin(t))) << t << " " << off;
        }
    EXPECT_FALSE(inside(xy, count, 10 - 12 * std::cos(0.785), 12 * std::sin(0.785)));
    EXPECT_EQ(KORR_BOGEN(1.0, 1.0, 1.0, 1.0005, 0.0, 0.0, 10.0, 0.0005, -1.0, 2.0, w, s, e, n, count, xy.data()), 1);
    // A closed circle (no chord) and a radius of 0 give the box, never a
    // division by zero.
    count = -1;
    ASSERT_EQ(KORR_BOGEN(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 2 * kPi * 10, -1.0, 2.0, w, s, e, n, count, xy.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(std::vector<double>({w, s, e, n}), (std::vector<double>{-22, -22, 22, 22}));
    ASSERT_EQ(KORR_BOGEN(0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 0.0, 10.0, -1.0, 2.0, w, s, e, n, count, xy.data()), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::isfinite(w) && std::isfinite(e));
}

class Corridor : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
    }
    void TearDown() override {
        for (int16_t t : tables_) STB_ZU(int16_t{0}, t);
        AX_END(int16_t{0});
        forget_points();
        SitePlanScreen::TearDown();
    }
    int16_t table(const std::vector<Record>& points) {
        const int16_t t = STB_NEU(int16_t{0}, "", 0, int16_t{116}, static_cast<int16_t>(block::kStbUnsorted | 1),
                                  int16_t{2}, int16_t{0}, int16_t{0});
        EXPECT_GT(t, 0);
        tables_.push_back(t);
        int16_t k = 0;
        for (const Record& r : points) {
            std::array<uint8_t, 116> rec{};
            velk::put_le16(rec.data(), static_cast<uint16_t>(++k));
            std::memcpy(&rec[2], r.data(), r.size());
            EXPECT_GE(STB_SHR(t, int16_t{0}, velk::to_addr(rec.data())), 0);
        }
        return t;
    }
    static void alignment(int16_t number, const std::vector<Record>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        for (const Record& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    static int32_t point(int k, double e, double n, int16_t flags = 0) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::string number = std::to_string(k);
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = e;
        p.northing = n;
        const int32_t r = PDB_PNEU(int16_t{0}, int16_t{0x0011}, p);
        if (flags != 0) PKFLG(int16_t{10}, r, flags);
        return r;
    }
    static std::string words(const std::vector<int32_t>& points) {
        std::string s;
        for (int32_t p : points) s += std::to_string(PKFLG(int16_t{1}, p, int16_t{-1}) & 0x7FFF);
        return s;
    }
    std::vector<int16_t> tables_;
};

// Two straights with a direction jump between them, in four orientations
// of the turn and the four cases of the offsets: the wedge's fan points lie
// on the circle of the outer offset about the kink, between the corners of
// the two rectangles, so the polygon covers the gap on the outer side and
// nothing beyond the corridor.
TEST_F(Corridor, KinkWedgeInEveryOrientation) {
    struct Case {
        double heading, turn, o1, o2;
        bool wedge;
    };
    const Case cases[] = {
        {0.3, 0.7, -2, 3, true},
        {1.9, 0.7, -2, 3, true},
        {3.5, 0.7, 1, 3, true},
        {5.1, 0.7, 0, 3, false},
        {0.3, -0.7, -2, 3, true},
        {2.5, -0.7, -3, -1, true},
        {4.2, -0.7, -3, 0, true},
        {5.9, -0.7, -2, 3, true},
        {0.3, 0.7, -3, -1, false},
        {3.9, -0.7, 1, 3, false},
        // Sharp turns, where a fan out of order leaves part of the gap out.
        {0.3, 2.0, -2, 3, true},
        {0.3, -2.0, -2, 3, true},
        {2.5, -2.0, -3, -1, true},
        {3.5, 2.0, 1, 3, true},
    };
    for (const Case& c : cases) {
        const double a = c.heading, b = c.heading + c.turn;
        const double e1 = 100 + 20 * std::cos(a), n1 = 100 + 20 * std::sin(a);
        const double e2 = e1 + 20 * std::cos(b), n2 = n1 + 20 * std::sin(b);
        const int16_t t = table({main_point(0, 0, 100, 100, a, 0, 0, 20, a), main_point(0, 20, e1, n1, b, 1, 0, 20, b),
                                 main_point(13, 40, e2, n2, b)});
        std::vector<float> xy(18, 0.f);
        int16_t piece = 1, type = -1, count = 0;
        double middle = 0, w = 0, s = 0, e = 0, n = 0;
        ASSERT_EQ(KORR_STUECK(t, piece, c.o1, c.o2, type, middle, w, s, e, n, count, xy.data()), 0);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(middle, 10);
        SCOPED_TRACE(testing::Message() << c.heading << " " << c.turn << " " << c.o1 << " " << c.o2);
        ASSERT_EQ(count, c.wedge ? 9 : 4);
        if (!c.wedge) continue;
        // The outer side: right of travel (positive offsets) on a left turn.
        const double r = c.turn > 0 ? c.o2 : c.o1;
        const double n1e = std::sin(a), n1n = -std::cos(a), n2e = std::sin(b), n2n = -std::cos(b);
        double be = n1e + n2e, bn = n1n + n2n;
        const double len = std::hypot(be, bn);
        be /= len, bn /= len;
        EXPECT_TRUE(inside(xy, count, e1 + 0.95 * r * be, n1 + 0.95 * r * bn));
        // Near either rectangle's corner the fan runs in order: the whole
        // gap is covered, not crossed by the outline.
        for (const double f : {0.1, 0.2, 0.8, 0.9}) {
            const double t = a + f * c.turn;
            EXPECT_TRUE(inside(xy, count, e1 + 0.95 * r * std::sin(t), n1 - 0.95 * r * std::cos(t))) << f;
        }
        EXPECT_FALSE(inside(xy, count, e1 + 1.1 * r * be, n1 + 1.1 * r * bn));
        for (int k = 0; k < 9; ++k) {
            EXPECT_LE(xy[2 * k], e + 1e-3);
            EXPECT_GE(xy[2 * k], w - 1e-3);
        }
        const int fan = c.turn > 0 ? 3 : 5;  // after V3, or after W1
        for (int k = fan; k < fan + 3; ++k)
            EXPECT_NEAR(std::hypot(xy[2 * k] - e1, xy[2 * k + 1] - n1), std::fabs(r), 1e-3) << k;
    }
    // Without a direction jump, or a straight followed by an arc: no wedge.
    const int16_t plain = table({main_point(0, 0, 0, 0, 0, 0, 0, 10, 0), main_point(0, 10, 10, 0, 0.5, 0, 0, 10, 0.5),
                                 main_point(13, 20, 10 + 10 * std::cos(0.5), 10 * std::sin(0.5), 0.5)});
    std::vector<float> xy(18, 0.f);
    int16_t piece = 1, type = -1, count = 0;
    double middle = 0, w = 0, s = 0, e = 0, n = 0;
    ASSERT_EQ(KORR_STUECK(plain, piece, -2.0, 3.0, type, middle, w, s, e, n, count, xy.data()), 0);
    EXPECT_EQ(count, 4);
}

// An element of length 0 is passed over, the piece number advancing.
TEST_F(Corridor, ZeroLengthElementIsSkipped) {
    const int16_t t = table(
        {main_point(0, 0, 0, 0, 0, 0, 0, 0, 0), main_point(0, 0, 0, 0, 0, 0, 0, 10, 0), main_point(13, 10, 10, 0, 0)});
    std::vector<float> xy(18, 0.f);
    int16_t piece = 1, type = -1, count = 0;
    double middle = 0, w = 0, s = 0, e = 0, n = 0;
    ASSERT_EQ(KORR_STUECK(t, piece, -1.0, 1.0, type, middle, w, s, e, n, count, xy.data()), 0);
    EXPECT_EQ(piece, 2);
    EXPECT_EQ(middle, 5);
    piece = 3;
    EXPECT_EQ(KORR_STUECK(t, piece, -1.0, 1.0, type, middle, w, s, e, n, count, xy.data()), 1);
}

// A straight alignment from (20, 100) east: the stations and offsets given
// falling are exchanged; a point exactly on a bound is marked; a point
// already marked keeps its whole word; a second run changes nothing.
TEST_F(Corridor, MarksBetweenStationsAndOffsets) {
    alignment(1, {main_point(0, 0, 20, 100, 0), main_point(13, 150, 170, 100, 0)});
    const std::vector<int32_t> p = {
        point(1, 70, 100),      // on the axis
        point(2, 70, 95),       // offset exactly 5 (right)
        point(3, 70, 102),      // offset -2, exactly on the other bound
        point(4, 70, 94.99),    // offset 5.01: outside
        point(5, 40, 100),      // station exactly 20
        point(6, 39.9, 100),    // station 19.9: outside
        point(7, 100, 101, 6),  // other bits, unmarked
        point(8, 100, 99, 7),   // already marked with other bits
    };
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 80.0, 20.0, 5.0, -2.0), 0);
    EXPECT_EQ(words(p), "11101017");
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 80.0, -2.0, 5.0), 0);
    EXPECT_EQ(words(p), "11101017");
    // Unmarking sets the whole word to 0, only where the mark is set.
    PKFLG(int16_t{10}, p[5], int16_t{6});
    EXPECT_EQ(KORR_MARK(uint8_t{0}, int16_t{1}, 20.0, 80.0, -2.0, 5.0), 0);
    EXPECT_EQ(words(p), "00000600");
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{2}, 20.0, 80.0, -2.0, 5.0), 100);
}

// A corridor along an alignment of more main points than the main-point
// table holds before it grows: with the growth refused by the private heap
// nothing is marked and the answer is 102, never 0 with the corridor
// marked in part; with the heap back every point of it is marked.
TEST_F(Corridor, AMainPointTableNotFilledWholeMarksNothing) {
    std::vector<Record> mains;
    for (int k = 0; k <= 250; ++k) mains.push_back(main_point(k == 250 ? 13 : 0, 2.0 * k, 20.0 + 2.0 * k, 100, 0));
    alignment(1, mains);
    std::vector<int32_t> p;
    for (int k = 0; k < 6; ++k) p.push_back(point(k + 1, 45.0 + 80.0 * k, 101));
    struct Limit {
        ~Limit() { block::set_heap_limit(0); }
    } limit;
    block::set_heap_limit(30000u);  // the table's first image, not its growth
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 490.0, -2.0, 5.0), 102);
    EXPECT_EQ(words(p), "000000");
    block::set_heap_limit(0);
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 490.0, -2.0, 5.0), 0);
    EXPECT_EQ(words(p), "111111");
}

// A fixed-seed cloud of points along straight, left arc, kinked straight:
// the points marked are pinned, so a faster path to the same feet must
// mark exactly these; a second run and an unmarking agree with the first.
TEST_F(Corridor, FixedCloudMarksTheSamePoints) {
    const double d0 = 0.3, radius = 80, arc = 60, turn = arc / radius, jump = 0.5;
    const double e0 = 1000, n0 = 1000, e1 = e0 + 100 * std::cos(d0), n1 = n0 + 100 * std::sin(d0);
    const double ce = e1 - radius * std::sin(d0), cn = n1 + radius * std::cos(d0), d1 = d0 + turn;
    const double e2 = ce + radius * std::sin(d1), n2 = cn - radius * std::cos(d1);
    const double e3 = e2 + 80 * std::cos(d1), n3 = n2 + 80 * std::sin(d1), d2 = d1 + jump;
    const double e4 = e3 + 70 * std::cos(d2), n4 = n3 + 70 * std::sin(d2);
    alignment(1, {main_point(0, 0, e0, n0, d0, 0, 0, 100, d0), main_point(1, 100, e1, n1, d0, 0, -radius, arc, d1),
                  main_point(0, 160, e2, n2, d1, 0, 0, 80, d1), main_point(0, 240, e3, n3, d2, 1, 0, 70, d2),
                  main_point(13, 310, e4, n4, d2)});
    std::mt19937 rng(1975);
    std::uniform_real_distribution<double> east(e0 - 30, std::max(e3, e4) + 30), north(n0 - 30, std::max(n3, n4) + 30);
    std::vector<int32_t> p;
    for (int k = 1; k <= 3000; ++k) {
        const double e = east(rng), n = north(rng);
        p.push_back(point(k, e, n));
    }
    const auto marked = [&] {
        std::vector<int> m;
        for (size_t i = 0; i < p.size(); ++i)
            if ((PKFLG(int16_t{1}, p[i], int16_t{-1}) & 1) != 0) m.push_back(static_cast<int>(i + 1));
        return m;
    };
    const auto digest = [](const std::vector<int>& m) {
        uint32_t h = 2166136261u;
        for (int v : m) h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
        return h;
    };
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 290.0, 12.0, -7.0), 0);
    const std::vector<int> first = marked();
    EXPECT_EQ(first.size(), 226u);
    EXPECT_EQ(digest(first), 1696712601u);
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 290.0, -7.0, 12.0), 0);
    EXPECT_EQ(marked(), first);
    EXPECT_EQ(KORR_MARK(uint8_t{0}, int16_t{1}, 20.0, 290.0, -7.0, 12.0), 0);
    EXPECT_TRUE(marked().empty());
}

// "Anfang-Ende": the whole alignment, from its first to its last main point.
TEST_F(Corridor, WholeAlignment) {
    alignment(1, {main_point(0, 0, 20, 100, 0), main_point(0, 50, 70, 100, 0.5, 1),
                  main_point(13, 100, 70 + 50 * std::cos(0.5), 100 + 50 * std::sin(0.5), 0.5)});
    double whole = 0;
    std::memcpy(&whole, &kWholeAlignmentBits, sizeof whole);
    const std::vector<int32_t> p = {point(1, 21, 101), point(2, 19, 100),
                                    point(3, 70 + 40 * std::cos(0.5), 100 + 40 * std::sin(0.5)),
                                    point(4, 70.37, 98.55)};  // in the wedge on the outer side
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, whole, whole, 2.0, -2.0), 0);
    EXPECT_EQ(words(p), "1011");

    // From offset 0 the left turn's outer side has no wedge: the point
    // there stays unmarked, whole alignment or stations.
    for (const double from : {whole, 20.0}) {
        ASSERT_EQ(KORR_MARK(uint8_t{0}, int16_t{1}, whole, whole, 2.0, -2.0), 0);
        EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, from, from == whole ? whole : 90.0, 0.0, 2.0), 0);
        EXPECT_EQ(words(p).substr(3), "0") << from;
    }
}

// With point symbols on, a point marked along the alignment is drawn
// again with the symbol of its own code, not that of code 1.
TEST_F(Corridor, AMarkedPointCarriesItsOwnCodesSymbol) {
    alignment(1, {main_point(0, 0, 20, 100, 0), main_point(13, 150, 170, 100, 0)});
    const int32_t a = new_point("1", 70, 100, 5);
    interact_test::PlotSymbols probe({"PSYMBOL 1,1,3,B:1", "PSYMBOL 5,5,7,B:3"}, 0);
    ASSERT_EQ(probe.status(), 0);
    const auto own = probe.symbol_of(5, 70, 100), code_one = probe.symbol_of(1, 70, 100);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(own, code_one);
    EXPECT_EQ(KORR_MARK(uint8_t{1}, int16_t{1}, 20.0, 80.0, -2.0, 5.0), 0);
    EXPECT_EQ(words({a}), "1");
    EXPECT_TRUE(probe.drawn(own));
    EXPECT_FALSE(probe.drawn(code_one));
}

// The whole function: the alignment typed, "Anfang-Ende", the offsets typed
// falling; the construction display is gone afterwards.
TEST_F(Corridor, InputAndMarking) {
    alignment(1, {main_point(0, 0, 20, 100, 0), main_point(13, 150, 170, 100, 0)});
    const std::vector<int32_t> p = {point(1, 70, 95), point(2, 70, 102.5), point(3, 10, 100)};
    const int16_t group = KON_GRUPP(int16_t{0});
    KON_GRUPP(group);
    type("1");
    cad_test::steps().push_back(choose(9000));
    cad_test::steps().push_back(choose(80));
    type("A5");
    type("A-2");
    EXPECT_EQ(PMRK_KORR(uint8_t{1}), 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(words(p), "100");
    EXPECT_EQ(KON_GRUPP(group), group);
}

// A start station whose alignment cannot be evaluated fills no station:
// the input ends and nothing is marked, where a corridor from station 0
// would have marked the points up to the end station given next.
TEST_F(Corridor, AStationThatCannotBeEvaluatedEndsTheInput) {
    alignment(1, {main_point(0, 0, 20, 100, 0), main_point(13, 150, 170, 100, 0)});
    const std::vector<int32_t> p = {point(1, 30, 100), point(2, 70, 100)};
    type("1");
    cad_test::steps().push_back(choose(9000));
    // The alignment cannot be read when the typed start station is evaluated.
    cad_test::Step gone = key(0);
    gone.check = [] { plat::io_fail_arm(1, plat::IoFault::kRead); };
    cad_test::steps().push_back(gone);
    type("60");
    // What a corridor from station 0 would go on with.
    cad_test::Step back = key(0);
    back.check = [] { plat::io_fail_disarm(); };
    cad_test::steps().push_back(back);
    type("60");
    type("A5");
    type("A-2");
    EXPECT_EQ(PMRK_KORR(uint8_t{1}), 0);
    plat::io_fail_disarm();
    EXPECT_EQ(words(p), "00");
    cad_test::steps().clear();
}

}  // namespace
