// Space stations along a gradient, value lists, station lists, curve
// bands, polylines, carriers and the message routine.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "chain_fixture.h"
#include "iofail_walk.h"
#include "ptbase/pdb.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"

namespace {

using chain::RaumElement;
using chain_test::ChainTest;
using chain_test::said;
using chain_test::said_at;
using chain_test::said_last;

class SpaceStations : public ChainTest {};

TEST_F(SpaceStations, AStraightGradeLengthensByItsSlope) {
    write("GRA00701.VLK", {"KP 0 100", "KP 100 104"});
    const int16_t h = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{1});
    ASSERT_GT(h, 0);
    const double f = std::sqrt(1.0016);
    struct {
        double plan, space;
    } cases[] = {{50, 50 * f}, {150, 50 + 100 * f}, {-20, -20}, {0, 0}, {100, 100 * f}};
    for (const auto& c : cases) {
        double out = 0, back = 0;
        int16_t i = 0;
        EXPECT_EQ(GET_STAT(int16_t{1}, h, c.plan, out, i), 0) << c.plan;
        EXPECT_NEAR(out, c.space, 1e-9) << c.plan;
        EXPECT_EQ(GET_STAT(int16_t{2}, h, out, back, i), 0) << c.plan;
        EXPECT_NEAR(back, c.plan, 1e-8) << c.plan;
    }
    EXPECT_EQ(ANZ_ELEMENT(int16_t{0}, h), 1);
    RaumElement e{};
    EXPECT_EQ(GET_ELEMENT(int16_t{0}, h, int16_t{1}, &e), 0);
    EXPECT_EQ(e.type, 0);
    EXPECT_NEAR(double{e.space_end}, 100 * f, 1e-9);
    EXPECT_EQ(GET_ELEMENT(int16_t{0}, h, int16_t{2}, &e), -1);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).text, "Ungültige Elementnummer 2!");
    // A state block (message 100) names the current element of the object's table.
    chain::RaumState s{};
    s.current = e;
    s.number = 2;
    EXPECT_EQ(POZ_CALL(int16_t{100}, h, &s, nullptr), -1);
    s.number = 1;
    EXPECT_EQ(POZ_CALL(int16_t{100}, h, &s, nullptr), 0);
    double out = 0;
    int16_t i = 0;
    EXPECT_EQ(GET_STAT(int16_t{1}, h, 50.0, out, i), 0);
    EXPECT_NEAR(out, 50 * f, 1e-9);
    EXPECT_EQ(RAUM_ZU(int16_t{0}, h), 0);
}

// A gradient another user holds open (a slot of its own, or the one of the
// single-file routines) stays open for that user after a space-station
// table was built from the same file.
TEST_F(SpaceStations, BuildingTheTableLeavesAnotherUsersGradientOpen) {
    write("GRA00701.VLK", {"KP 0 100", "KP 100 104", "KP 200 100"});
    write("GRA00702.VLK", {"KP 0 200", "KP 100 202"});
    const int16_t slot = GRA_AUF(int16_t{0}, int16_t{7}, int16_t{1});
    ASSERT_GT(slot, 0);
    int16_t legacy = -1;
    GRAAUF(int16_t{0}, int16_t{7}, int16_t{2}, legacy);
    ASSERT_EQ(legacy, 0);
    double h = 0, slope = 0, curvature = 0;
    ASSERT_EQ(GRA_KLPKT(int16_t{0}, slot, 25.0, h, slope, curvature), 0);
    const int16_t one = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{1});
    const int16_t two = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{2});
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    EXPECT_EQ(GRA_KLPKT(int16_t{0}, slot, 50.0, h, slope, curvature), 0);
    EXPECT_NEAR(h, 102, 1e-9);
    EXPECT_NEAR(slope, 0.04, 1e-12);
    int16_t st = -1;
    GRAD(int16_t{0}, 50.0, h, st);
    EXPECT_EQ(st, 0);
    EXPECT_NEAR(h, 201, 1e-9);
    EXPECT_EQ(RAUM_ZU(int16_t{0}, one), 0);
    EXPECT_EQ(RAUM_ZU(int16_t{0}, two), 0);
    EXPECT_EQ(GRAZU(), 0);
    EXPECT_EQ(GRA_ZU(int16_t{0}, slot), 0);
    // A table built with no other user leaves no slot behind.
    const int16_t alone = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{1});
    ASSERT_GT(alone, 0);
    EXPECT_EQ(GRA_HAND(int16_t{0}, int16_t{7}, int16_t{1}), -99);
    EXPECT_EQ(RAUM_ZU(int16_t{0}, alone), 0);
}

TEST_F(SpaceStations, CurvesConvertBothWays) {
    write("GRA00702.VLK", {"KP 0 102", "PA 100 100 1000", "KR 200 103 2000", "KL 350 99 3000 40 60", "KP 500 101"});
    const int16_t h = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{2});
    ASSERT_GT(h, 0);
    EXPECT_EQ(ANZ_ELEMENT(int16_t{0}, h), 9);
    double prev = -1;
    for (double plan = 0; plan <= 500; plan += 2.5) {
        double out = 0, back = 0;
        int16_t i = 0;
        ASSERT_EQ(GET_STAT(int16_t{1}, h, plan, out, i), 0) << plan;
        EXPECT_GT(out, prev) << plan;
        EXPECT_GE(out, plan - 1e-9) << plan;
        prev = out;
        ASSERT_EQ(GET_STAT(int16_t{2}, h, out, back, i), 0) << plan;
        EXPECT_NEAR(back, plan, 1e-8) << plan;
    }
}

// A point with a curve the evaluation does not take (PK, KB, SI, CO; the
// file check lets it pass only where the grade does not change) adds no
// element: the next point's straight spans its range.
TEST_F(SpaceStations, CurvesTheEvaluationDoesNotTakeAddNoElement) {
    const double f = std::sqrt(1.0016);
    for (const char* point :
         {"PK 100 104 2000 50", "KB 100 104 2000 50 60", "SI 100 104 2000 40", "CO 100 104 2000 40"}) {
        write("GRA00704.VLK", {"KP 0 100", point, "KP 200 108"});
        const int16_t h = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{4});
        ASSERT_GT(h, 0) << point;
        EXPECT_EQ(ANZ_ELEMENT(int16_t{0}, h), 1) << point;
        RaumElement e{};
        EXPECT_EQ(GET_ELEMENT(int16_t{0}, h, int16_t{1}, &e), 0) << point;
        EXPECT_EQ(e.type, 0) << point;
        EXPECT_EQ(double{e.plan_start}, 0) << point;
        EXPECT_EQ(double{e.plan_end}, 200) << point;
        EXPECT_NEAR(double{e.space_end}, 200 * f, 1e-9) << point;
        double out = 0;
        int16_t i = 0;
        EXPECT_EQ(GET_STAT(int16_t{1}, h, 150.0, out, i), 0) << point;
        EXPECT_NEAR(out, 150 * f, 1e-9) << point;
        EXPECT_EQ(i, 1) << point;
        EXPECT_EQ(RAUM_ZU(int16_t{0}, h), 0);
    }
    EXPECT_TRUE(said().empty());
}

TEST_F(SpaceStations, BadArgumentsAndAMissingGradientAreSaid) {
    EXPECT_EQ(RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{0}), -1);
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said_at(0).number, 8841);
    EXPECT_EQ(said_at(0).text, "Fehler beim Öffnen der Umrechnungssystems der Achse 7 mit Gradiente 0!");
    EXPECT_EQ(RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{3}), -1);
    EXPECT_EQ(said().size(), 2u);
    EXPECT_EQ(RAUM_ZU(int16_t{0}, int16_t{0}), 0);
}

TEST_F(SpaceStations, AConversionThatDoesNotSettleGivesNoResult) {
    // A grade so steep that a millionth of a plan metre is metres in space:
    // the plan station cannot be found to 1e-8 in space.
    write("GRA00703.VLK", {"KP 0 0", "KP 100 0", "KP 100.001 100000", "KP 200 100000"});
    const int16_t h = RAUM_AUF(int16_t{0}, int16_t{7}, int16_t{3});
    ASSERT_GT(h, 0);
    double out = 0;
    int16_t i = 0;
    const double space = 100 + 33333.3333333;
    const int16_t st = GET_STAT(int16_t{2}, h, space, out, i);
    EXPECT_EQ(st, 11);
    EXPECT_EQ(out, space);  // no result: the station as given
    EXPECT_TRUE(said_number(8835));
    // Where it settles, the conversion still answers.
    EXPECT_EQ(GET_STAT(int16_t{2}, h, 50.0, out, i), 0);
    EXPECT_NEAR(out, 50, 1e-8);
}

class StationLists : public ChainTest {};

TEST_F(StationLists, ValueListsInterpolateOrHold) {
    write("WERTE.LIS", {"* station value", "0 1", "", "10 3"});
    int16_t st = 0;
    LISAUF(int16_t{0}, "WERTE.LIS   ", 12, int16_t{1}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    struct {
        double x, v;
        int16_t st;
    } cases[] = {{5, 2, 0}, {10, 3, 0}, {12, 3, 2}, {-1, 1, 1}, {7.5, 2.5, 0}};
    for (const auto& c : cases) {
        double x = c.x, v = 0;
        DLISDAT(int16_t{0}, x, v, st);
        EXPECT_EQ(st, c.st) << c.x;
        EXPECT_DOUBLE_EQ(v, c.v) << c.x;
    }
    LISZU();
    LISAUF(int16_t{0}, "WERTE.LIS   ", 12, int16_t{1}, int16_t{0}, st);
    double x = 5, v = 0;
    DLISDAT(int16_t{0}, x, v, st);
    EXPECT_DOUBLE_EQ(v, 1);
    x = 0;
    DLISDAT(int16_t{1}, x, v, st);
    EXPECT_EQ(x, 0);
    DLISDAT(int16_t{2}, x, v, st);
    EXPECT_EQ(x, 10);
    DLISDAT(int16_t{2}, x, v, st);
    EXPECT_EQ(st, 2);
    DLISDAT(int16_t{5}, x, v, st);
    EXPECT_EQ(st, 9);
    LISZU();
}

TEST_F(StationLists, SingleStationsAndRunsMerge) {
    write("STA00801.VLK", {"S 0", "R 10 30", "* note", "S 25"});
    int16_t st = 0;
    STATOP(int16_t{0}, int16_t{8}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    std::vector<double> got;
    for (int i = 0; i < 7; ++i) {
        double x = 0;
        NEXTST(int16_t{2}, x);
        got.push_back(x);
    }
    EXPECT_EQ(got, (std::vector<double>{0, 10, 20, 25, 30, 1e20, 1e20}));
    STATZU();
    write("STA00802.VLK", {"12.5"});
    STATOP(int16_t{0}, int16_t{8}, int16_t{2}, st);
    double x = 0;
    NEXTST(int16_t{2}, x);
    EXPECT_EQ(x, 12.5);
    NEXTST(int16_t{2}, x);
    EXPECT_EQ(x, 1e20);
    STATZU();
    // MODE 0 reads ahead as the open does, leaving the station alone.
    write("STA00803.VLK", {"S 0", "S 10", "S 20"});
    STATOP(int16_t{0}, int16_t{8}, int16_t{3}, st);
    x = 7;
    NEXTST(int16_t{0}, x);
    EXPECT_EQ(x, 7);
    NEXTST(int16_t{2}, x);
    EXPECT_EQ(x, 10);
    STATZU();
    STATRL(0.0, 0.005);
    x = 35;
    NEXTST(int16_t{1}, x);
    EXPECT_EQ(x, 40);
    NEXTST(int16_t{2}, x);
    EXPECT_EQ(x, 50);
}

// A list created for writing (MODE 1) is closed by STATZU. STATRL starting a
// grid leaves it open: the caller goes on writing, and STATZU closes it.
TEST_F(StationLists, AListWrittenByTheCallerIsClosedByStatzu) {
    for (const bool grid_between : {false, true}) {
        SCOPED_TRACE(grid_between ? "STATRL between" : "STATZU only");
        int16_t st = -1;
        STATOP(int16_t{1}, int16_t{7}, int16_t{1}, st);
        ASSERT_EQ(st, 0);
        double a = 12.5, b = 40;
        ASSERT_EQ(rt::write(61, "(F10.3)", {rt::arg(a)}), 0);
        if (grid_between) {
            STATRL(0.0, 10.0);
            double x = 0;
            NEXTST(int16_t{2}, x);
            EXPECT_EQ(x, 0);
        }
        ASSERT_EQ(rt::write(61, "(F10.3)", {rt::arg(b)}), 0);
        STATZU();
        std::ifstream in("STA00701.VLK");
        std::string l1, l2;
        std::getline(in, l1);
        std::getline(in, l2);
        EXPECT_NE(l1.find("12.500"), std::string::npos) << l1;
        EXPECT_NE(l2.find("40.000"), std::string::npos) << l2;
        in.close();
        STATOP(int16_t{0}, int16_t{7}, int16_t{1}, st);
        ASSERT_EQ(st, 0) << "the file is free again";
        double x = 0;
        NEXTST(int16_t{2}, x);
        EXPECT_EQ(x, 12.5);
        STATZU();
        std::filesystem::remove("STA00701.VLK");
    }
}

// MODE 1 reaches a station far along a run at once, and every station of
// the run is d + k * step, d the station the run started from; single
// stations met on the way are delivered before the run goes on.
TEST_F(StationLists, AStationFarAlongARunIsFoundDirectly) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        double want;
        std::vector<double> expected;  // MODE 1 with `want`, then MODE 2 calls
    };
    const double d = -99999.9;
    const Case cases[] = {
        {"a first station of -9999999999", {"S -9999999999", "R 40"}, 35, {41, 81, 121}},
        {"a million steps of 0.1", {"S -99999.9", "R 0.1"}, 0.05, {d + 1e6 * 0.1, d + 1000001 * 0.1}},
        {"a single station inside the run", {"S -9999999999", "R 40", "S 12.5"}, 35, {41, 81}},
        {"a single station on the way", {"S -9999999999", "R 40", "S 12.5"}, 12, {12.5, 41}},
        {"a run with an end", {"S -9999999999", "R 40 -10"}, 35, {1e20}},
        {"a station of the run itself", {"S -9999999999", "R 40"}, 41, {41, 81}},
    };
    int16_t file = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("STA0090" + std::to_string(file) + ".VLK", c.lines);
        int16_t st = 0;
        STATOP(int16_t{0}, int16_t{9}, file++, st);
        ASSERT_EQ(st, 0);
        double x = c.want;
        NEXTST(int16_t{1}, x);
        std::vector<double> got{x};
        while (got.size() < c.expected.size()) {
            NEXTST(int16_t{2}, x);
            got.push_back(x);
        }
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
        STATZU();
    }
}

TEST_F(StationLists, CurveBandsGiveClothoidRadii) {
    write("KRV00901.VLK", {"* band", "K 0 0 100", "K 100 100 0"});
    int16_t st = 0;
    KRVAUF(int16_t{0}, int16_t{9}, int16_t{1}, st);
    ASSERT_EQ(st, 0);
    struct {
        double x, r;
        int16_t st;
    } cases[] = {{50, 200, 0}, {0, 0, 0}, {25, 400, 0}, {100, 0, 0}, {150, 0, 2}, {-5, 0, 1}};
    for (const auto& c : cases) {
        double x = c.x, r = -1, a = -1;
        KURVE(int16_t{0}, x, r, a, st);
        EXPECT_EQ(st, c.st) << c.x;
        EXPECT_DOUBLE_EQ(r, c.r) << c.x;
    }
    KRVZU();
    write("KRV00902.VLK", {"K 0 0 100", "K 100 -100 0"});
    KRVAUF(int16_t{0}, int16_t{9}, int16_t{2}, st);
    double x = 50, r = 0, a = 0;
    KURVE(int16_t{0}, x, r, a, st);
    EXPECT_DOUBLE_EQ(r, -200);
    EXPECT_DOUBLE_EQ(a, 100);
    KURVE(int16_t{7}, x, r, a, st);
    EXPECT_EQ(st, 11);
    KRVZU();
    // Element records: the last one, a clothoid, runs to its own end as if a
    // line with its radius closed it (A^2/|R| + distance from its start).
    write("KRV00903.VLK",
          {"50         0.000      100.000     0.000     0.000", "50       100.000      200.000   200.000   100.000"});
    KRVAUF(int16_t{0}, int16_t{9}, int16_t{3}, st);
    ASSERT_EQ(st, 0);
    x = 150;
    KURVE(int16_t{0}, x, r, a, st);
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(r, 100);
    EXPECT_DOUBLE_EQ(a, 100);
    x = 201;
    KURVE(int16_t{0}, x, r, a, st);
    EXPECT_EQ(st, 2);
    KRVZU();
    // A caller's unit that can no longer be rewound: status 12, and radius
    // and parameter 0, not what the caller held.
    ASSERT_EQ(rt::open(71, "KRV00902.VLK", "OLD"), 0);
    KRVAUF(int16_t{-1}, int16_t{9}, int16_t{71}, st);
    ASSERT_EQ(st, 0);
    rt::close(71);
    r = a = 7;
    KURVE(int16_t{1}, x, r, a, st);
    EXPECT_EQ(st, 12);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(a, 0);
    KRVZU();
}

TEST_F(StationLists, PolylinesCarriersAndSideAcceleration) {
    write("LEER.TXT", {"", ""});
    ASSERT_EQ(rt::open(70, "LEER.TXT", "OLD"), 0);
    double len = -1;
    int16_t st = 0;
    POLYKR(int16_t{0}, int16_t{70}, len, st);
    EXPECT_EQ(st, 10);
    rt::close(70);
    POLYZU();

    EXPECT_DOUBLE_EQ(SEI_BESCH(72.0, 400.0, 0.0, 0.0, 0.0), 1.0);

    write("TRG01001.VLK", {"* carriers", "T2 10 Z 5 6", "U 20 V 3", "T1 30 Q 4", "X 40 V 1"});
    const int16_t h = TRG_AUF(int16_t{0}, int16_t{10}, int16_t{1});
    ASSERT_GT(h, 0);
    chain::TrgRecord r{};
    EXPECT_EQ(TRG_READ(int16_t{1}, h, &r), 0);
    EXPECT_EQ(std::string(r.type, 2), "T2");
    EXPECT_EQ(r.point_kind, 'Z');
    EXPECT_EQ(double{r.length2}, 6);
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), 0);
    EXPECT_EQ(std::string(r.type, 2), "U ");
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), -98);
    EXPECT_EQ(said_last().number, 8840);
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), -99);
    EXPECT_EQ(said_last().text, "Ungültiger Trägertyp in Zeile 5 der Trägerdatei TRG01001.VLK!");
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), 2);
    TRG_ZU(int16_t{0}, h);
    EXPECT_EQ(TRG_AUF(int16_t{0}, int16_t{10}, int16_t{2}), -99);
}

// A carrier line that cannot be read, or a rewind that fails, is no end of
// the file: -2 with nothing read; the line is read at the next call.
TEST_F(StationLists, ACarrierLineThatCannotBeReadIsNoEnd) {
    write("TRG01001.VLK", {"T2 10 Z 5 6", "U 20 V 3", "T1 30 V 4"});
    const int16_t h = TRG_AUF(int16_t{0}, int16_t{10}, int16_t{1});
    ASSERT_GT(h, 0);
    chain::TrgRecord r{};
    EXPECT_EQ(TRG_READ(int16_t{1}, h, &r), 0);
    plat::io_fail_arm(1, plat::IoFault::kRead, "TRG01001.VLK");
    r.type[0] = '?';
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), -2);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(r.type[0], '?') << "nothing read";
    EXPECT_EQ(TRG_READ(int16_t{0}, h, &r), 0);
    EXPECT_EQ(std::string(r.type, 2), "U ");
    TRG_ZU(int16_t{0}, h);
    EXPECT_EQ(TRG_READ(int16_t{1}, h, &r), -2) << "a rewind of a closed file";
}

// A point list that cannot be read to its end gives no polyline: status 9
// and length 0, never the length of the points read before the failure.
TEST_F(StationLists, APointListReadShortGivesNoPolyline) {
    int16_t st = 9;
    PKTAUF(int16_t{0}, st);
    ASSERT_EQ(st, 0);
    const char* names[] = {"1", "2", "3"};
    const double at[3][2] = {{100, 200}, {130, 240}, {130, 280}};
    for (int i = 0; i < 3; ++i) {
        char number[16];
        std::memset(number, ' ', sizeof number);
        std::memcpy(number, names[i], std::strlen(names[i]));
        char remark[12];
        std::memset(remark, ' ', sizeof remark);
        int16_t attributes[14] = {}, status = 9;
        int32_t index = 0;
        double e = at[i][0], n = at[i][1], h = 0;
        PKTWRI(int16_t{1}, index, number, 16, e, n, h, attributes, remark, 12, status);
        ASSERT_EQ(status, 0) << names[i];
    }
    PKTZU();
    // Blank lines between the second and the third point put the third
    // behind the first 64 KiB the unit reads at once.
    std::vector<std::string> lines{"1", "2"};
    for (int i = 0; i < 800; ++i) lines.emplace_back(100, ' ');
    lines.emplace_back("3");
    write("PKT.TXT", lines);
    ASSERT_EQ(rt::open(70, "PKT.TXT", "OLD"), 0);
    double length = -1;
    plat::io_fail_arm(2, plat::IoFault::kRead, "PKT.TXT");
    POLYKR(int16_t{1}, int16_t{70}, length, st);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(st, 9);
    EXPECT_EQ(length, 0.0);
    double s = 0, e = 0, n = 0, c = 0, sn = 0, seg = 0;
    int16_t got = 0;
    POLYHP(int16_t{1}, s, e, n, c, sn, seg, got);
    EXPECT_NE(got, 0) << "no work file to walk";
    rt::close(70);
    POLYZU();
}

// A polyline whose work file cannot be written whole (the write fails or
// comes short) is refused: status 9 and length 0, nothing left to walk;
// never the full length over records that are not there.
TEST_F(StationLists, APolylineWhoseWorkFileFailsIsRefused) {
    int16_t st = 9;
    PKTAUF(int16_t{0}, st);
    ASSERT_EQ(st, 0);
    const auto add = [](const char* name, double e, double n) {
        char number[16];
        std::memset(number, ' ', sizeof number);
        std::memcpy(number, name, std::strlen(name));
        char remark[12];
        std::memset(remark, ' ', sizeof remark);
        int16_t attributes[14] = {}, status = 9;
        int32_t index = 0;
        double h = 0;
        PKTWRI(int16_t{1}, index, number, 16, e, n, h, attributes, remark, 12, status);
        ASSERT_EQ(status, 0) << name;
    };
    add("1", 100, 200);
    add("2", 130, 240);
    add("3", 130, 280);
    PKTZU();
    write("PKT.TXT", {"1", "2", "", "3"});
    double length = -1;
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk({[] {
                                                           POLYZU();
                                                           ASSERT_EQ(rt::open(70, "PKT.TXT", "OLD"), 0);
                                                       },
                                                       [&] {
                                                           POLYKR(int16_t{1}, int16_t{70}, length, st);
                                                           return int64_t{st};
                                                       },
                                                       [&](bool failed, int64_t) {
                                                           double s = 0, e = 0, n = 0, c = 0, sn = 0, seg = 0;
                                                           int16_t walked = 0, got = 0;
                                                           for (int16_t mode = 1;; mode = 0) {
                                                               POLYHP(mode, s, e, n, c, sn, seg, got);
                                                               if (got != 0) break;
                                                               ++walked;
                                                           }
                                                           if (failed) {
                                                               EXPECT_EQ(st, 9);
                                                               EXPECT_EQ(length, 0.0);
                                                               EXPECT_NE(got, 1) << "no work file to walk";
                                                               EXPECT_EQ(walked, 0);
                                                           } else {
                                                               EXPECT_EQ(st, 0);
                                                               EXPECT_DOUBLE_EQ(length, 90.0);
                                                               EXPECT_EQ(walked, 3);
                                                               EXPECT_DOUBLE_EQ(s, 90.0);
                                                           }
                                                       }},
                                                      fault, "VRT*");
        EXPECT_GT(calls, 0);
    }
    rt::close(70);
    POLYZU();
}

TEST_F(StationLists, TheMessageRoutinePutsTheNameFirstWithoutLine) {
    EXPECT_EQ(STAT_MELD(int16_t{32}, int16_t{0}, "GRA00702.VLK ", 13), 1);
    EXPECT_EQ(STAT_MELD(int16_t{24}, int16_t{7}, "QUE00101.VLK", 12), 1);
    ASSERT_EQ(said().size(), 2u);
    EXPECT_EQ(said_at(0).text, "Gradientendatei GRA00702.VLK enthält nur eine Station!");
    EXPECT_EQ(said_at(1).text, "Fehlende Stationsangabe in Zeile 7 der Querneigungsdatei QUE00101.VLK!");
}

}  // namespace
