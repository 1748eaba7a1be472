// Codes in use, settings defaults, hatch angles, arc polygons and the hit
// test that finds the partial area under a picked point.
#include <cmath>
#include <vector>

#include "areas_fixture.h"
#include "block/heap.h"
#include "flaeche/functions.h"
#include "cad/cad.h"
#include "flaeche/parts.h"
#include "sitelib/settings.h"
#include "survey/categories.h"

using namespace areas_test;

namespace {

class Codes : public Folder {};

TEST_F(Codes, SharedCodesListedOnceAscendingThenExhausted) {
    const int16_t t = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(t, 0);
    const int16_t parts = FLB_TFSTB_LES(k0, t, k0);
    put(parts, Rec("T1").i16(284, 12));
    put(parts, Rec("T2").i16(284, 3));
    const int16_t key = FLB_TFSTB_SHR(k0, t, k0, parts);
    ASSERT_GT(key, 0);
    STB_ZU(k0, parts);
    const int16_t areas = new_names();
    put(areas, Rec("A").i16(284, 7).i16(288, key));
    put(areas, Rec("B").i16(284, 3));
    put(areas, Rec("C").i16(284, 7));
    ASSERT_EQ(FLB_FLSTB_SHR(k0, t, areas), 0);
    STB_ZU(k0, areas);
    ASSERT_EQ(FLB_TBX_ZU(k0, t, kName, kNameLen), 0);

    EXPECT_EQ(FLB_KOD_ALL(k0), 0);
    int16_t file = -1;
    FLB_Z_DATEI(k1, file);
    EXPECT_EQ(file, 0);  // what it opened it closed
    std::vector<int16_t> got;
    for (int i = 0; i < 6; ++i) got.push_back(FLB_KOD_ALL(k1));
    EXPECT_EQ(got, (std::vector<int16_t>{3, 7, 12, -2, -2, -2}));
    EXPECT_EQ(FLB_KOD_ALL(k2), -1);  // closed by the exhausted read
    EXPECT_EQ(FLB_KOD_ALL(int16_t{5}), -1);
}

TEST_F(Codes, NoFileNoCodes) {
    EXPECT_EQ(FLB_KOD_ALL(k0), 0);
    EXPECT_EQ(FLB_KOD_ALL(k1), -2);
}

TEST_F(Codes, SettingsDefaultWithoutRecord) {
    int16_t st = 9;
    FLB_EINST_LES(k0, k1, st);
    EXPECT_EQ(st, 0);
    int16_t words[6] = {};
    FLB_Z_RUND(k1, words);
    EXPECT_EQ(std::vector<int16_t>(words, words + 6), (std::vector<int16_t>{9, 9, 9, 1, 1, 1}));
    int16_t single = 5, linecode = 5;
    FLB_Z_EINST1(k1, single);
    FLB_Z_EINST2(k1, linecode);
    EXPECT_EQ(single, 0);
    EXPECT_EQ(linecode, 0);
    // The error limit: the surveying library's standard formula of
    // category 30, 0.2*WURZEL(F)+(0.0003*F), for the area's magnitude.
    char name[40], standard[100], formula[100];
    ASSERT_EQ(FML_KAT_STDF(int16_t{30}, name, 40, standard, 100), 0);
    FLB_Z_FORMEL(k1, formula, 100);
    EXPECT_EQ(std::string(formula, 100), std::string(standard, 100));
    const struct {
        const char* formula;
        double area, permitted;
        int16_t status;
    } cases[] = {{"", 10000.0, 23.0, 0},  {"", -10000.0, 23.0, 0}, {"F/100", 2500.0, 25.0, 0},
                 {"S*2", 100.0, 0.0, -3}, {"F*)", 100.0, 0.0, -3}, {" ", 100.0, 0.0, -1}};
    for (const auto& c : cases) {
        if (c.formula[0] != '\0') {
            velk::set_field(formula, 100, c.formula);
            FLB_Z_FORMEL(k2, formula, 100);
        }
        double permitted = 7.0;
        FLB_FEHLERGRENZE(k0, k1, c.area, permitted, st);
        EXPECT_EQ(st, c.status) << c.formula;
        EXPECT_NEAR(permitted, c.permitted, 1e-9) << c.formula;
    }
    char blank[100];
    std::memset(blank, ' ', sizeof blank);
    FLB_FML_SETZ(k0, k1, blank, 100, st);
    EXPECT_EQ(st, -1);
    FLB_EINST_LES(k0, int16_t{3}, st);
    EXPECT_EQ(st, -1);
}

TEST_F(Codes, HatchAnglesPerEntry) {
    struct Case {
        int16_t entry;
        double gon;
    } cases[] = {{1, 28.9}, {2, 357.8}, {6, 73.4}, {0, 100.0}, {-3, 100.0}};
    for (const Case& c : cases) {
        double a = 0.0;
        FLB_SCHRAFWI(c.entry, a);
        EXPECT_NEAR(a, c.gon * M_PI / 200.0, 1e-9) << c.entry;
    }
}

TEST_F(Codes, CircleOfTargetAreaAndBufferLimit) {
    std::vector<double> xy(2 * 4093);
    int32_t n = 0;
    const double r = std::sqrt(314.159 / M_PI);
    FLB_BOGEN(0.1, 100.0, 200.0, r, 0.0, 2.0 * M_PI, xy.data(), n, 4091);
    ASSERT_EQ(n, 23);
    EXPECT_NEAR(r, 10.0, 1e-4);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(std::hypot(xy[2 * i] - 100.0, xy[2 * i + 1] - 200.0), r, 1e-9);
    EXPECT_NEAR(xy[2 * 22], xy[0], 1e-9);
    int32_t full = 4080;
    FLB_BOGEN(0.1, 0.0, 0.0, r, 0.0, 2.0 * M_PI, xy.data(), full, 4091);
    EXPECT_EQ(full, 4092);  // nothing appended
}

// The hit test at the pick tolerance t of the present zoom.
class Hit : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        t_ = PIXFAK(int16_t{10});
        float p = static_cast<float>(t_ / 10.0);
        LAG_PTOLR(k2, p);
        p_ = p;
    }
    // A closed rectangle.
    static std::vector<double> rect(double x0, double y0, double x1, double y1) {
        return {x0, y0, x0, y1, x1, y1, x1, y0, x0, y0};
    }
    // Tests the polygons in order; the index of the winner (-1 none).
    int pick(double x, double y, const std::vector<std::vector<double>>& polys) {
        double best = 1e20;
        int32_t inside = 0;
        int won = -1;
        for (size_t i = 0; i < polys.size(); ++i) {
            const int32_t n = static_cast<int32_t>(polys[i].size() / 2);
            if (FLB_TF_TREFFER1(k0, x, y, best, inside, n, polys[i].data()) == 0) won = static_cast<int>(i);
        }
        return won;
    }
    double t_ = 0.0, p_ = 0.0;
};

TEST_F(Hit, NeighbourEdgeBeatsFarEdgesOfContainingArea) {
    const double t = t_;
    const auto large = rect(0, 0, 100 * t, 100 * t);
    // Neighbour inside the large one, its edge 0.5 t to the east of the point.
    const auto near = rect(50.5 * t, 40 * t, 60 * t, 60 * t);
    EXPECT_EQ(pick(50 * t, 50 * t, {large, near}), 1);
    EXPECT_EQ(pick(50 * t, 50 * t, {near, large}), 0);
}

TEST_F(Hit, ContainingAreaWinsWithinPointTolerance) {
    const double t = t_;
    // A contains the point (its east edge 0.5 t away); B lies to the west,
    // its east edge nearer by half the point tolerance.
    const auto a = rect(-10 * t, -10 * t, 0.5 * t, 10 * t);
    const auto b = rect(-20 * t, -10 * t, -(0.5 * t - p_ / 2.0), 10 * t);
    EXPECT_EQ(pick(0.0, 0.0, {a, b}), 0);
    EXPECT_EQ(pick(0.0, 0.0, {b, a}), 1);
    // Nearer by more than the point tolerance: the outside edge wins.
    const auto c = rect(-20 * t, -10 * t, -(0.5 * t - 2.0 * p_), 10 * t);
    EXPECT_EQ(pick(0.0, 0.0, {a, c}), 1);
}

TEST_F(Hit, GraphicChoiceOfAPartialArea) {
    const int16_t parts = FLB_TFSTB_LES(k0, k1, k0);
    const int16_t empty = FLB_TFSTB_LES(k0, k1, k0);
    put(parts, Rec("Soll").f64(36, 314.159).f64(290, 500.0).f64(298, 600.0));
    struct Case {
        int16_t table;
        double e, n;
        int16_t answer, part;
    } cases[] = {
        {parts, 503.0, 601.0, 1, 1},  // inside the circle
        {parts, 900.0, 900.0, 0, 0},  // far off
        {empty, 503.0, 601.0, -3, 0},
        {0, 503.0, 601.0, -3, 0},  // no table at all
    };
    for (const Case& c : cases) {
        int16_t part = 0;
        EXPECT_EQ(FLB_TF_GRAFWAHL(k0, c.e, c.n, c.table, part), c.answer) << c.table << " " << c.e;
        EXPECT_EQ(part, c.part);
    }
    STB_ZU(k0, empty);
    STB_ZU(k0, parts);
}

// The graphic choices take their work buffer of 65,488 bytes from the heap:
// a heap that has no block that large left makes them answer "no memory"
// and choose nothing; with the block to be had they hit.
TEST_F(Hit, WithoutTheWorkBufferNothingIsChosen) {
    const int16_t file = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(file, 0);
    const int16_t parts = FLB_TFSTB_LES(k0, file, k0);
    put(parts, Rec("Soll").f64(36, 314.159).f64(290, 500.0).f64(298, 600.0));
    const int16_t key = FLB_TFSTB_SHR(k0, file, k0, parts);
    ASSERT_GT(key, 0);
    const int16_t areas = new_names();
    put(areas, Rec("A").i16(286, 1).i16(288, key));
    for (const uint32_t largest : {uint32_t{65000}, uint32_t{0}}) {
        SCOPED_TRACE(largest);
        block::set_heap_limit(largest);
        const int16_t want = largest != 0 ? int16_t{-2} : int16_t{1};
        int16_t area = 1, part = 0;
        const int16_t area_hit = FLB_FL_TREFFER(k0, 503.0, 601.0, file, areas, area, part);
        int16_t chosen = 0;
        const int16_t part_hit = FLB_TF_GRAFWAHL(k0, 503.0, 601.0, parts, chosen);
        block::set_heap_limit(0);
        EXPECT_EQ(area_hit, want);
        EXPECT_EQ(part, largest != 0 ? 0 : 1);
        EXPECT_EQ(part_hit, want);
        EXPECT_EQ(chosen, largest != 0 ? 0 : 1);
    }
    STB_ZU(k0, areas);
    STB_ZU(k0, parts);
    EXPECT_EQ(FLB_TBX_ZU(k0, file, kName, kNameLen), 0);
}

TEST_F(Hit, TargetOnlyPartialAreaPickedInsideItsCircle) {
    const int16_t parts = FLB_TFSTB_LES(k0, k1, k0);
    put(parts, Rec("Soll").f64(36, 314.159).f64(290, 500.0).f64(298, 600.0));
    // A partial area with a line reference that cannot be read: its triangle.
    put(parts, Rec("Weg").f64(18, 50.0).f64(290, 900.0).f64(298, 900.0).ref(7, 2, 101));
    std::vector<double> xy(2 * 4093);
    double best = 1e20;
    int32_t inside = 0, n = 0;
    uint8_t ref[4] = {9, 9, 9, 9};
    EXPECT_EQ(FLB_TF_TREFFER(k0, 503.0, 601.0, best, inside, n, xy.data(), parts, ref), 1);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(ref[0] | ref[1] | ref[2] | ref[3], 0);
    best = 1e20;
    inside = 0;
    // Inside the triangle (tip at 900,900, base 10 m wide 10 m north).
    EXPECT_EQ(FLB_TF_TREFFER(k0, 900.0, 905.0, best, inside, n, xy.data(), parts, ref), 2);
    EXPECT_EQ(ref[0], 7);
    EXPECT_EQ(ref[2], 2);
    STB_ZU(k0, parts);
}

}  // namespace

namespace {

TEST_F(Codes, LineReferenceKinds) {
    struct Case {
        uint8_t layer, type;
        int16_t ask, want;
        uint8_t after;
    } cases[] = {
        {3, 101, 1, 0, 1}, {3, 1, 101, 0, 101}, {3, 1, 2, -1, 1}, {0, 101, 1, -2, 101}, {3, 15, 1, -2, 15},
    };
    for (const Case& c : cases) {
        uint8_t ref[4] = {7, 0, c.layer, c.type};
        EXPECT_EQ(FLB_LIN_STAT(c.ask, ref), c.want);
        EXPECT_EQ(ref[3], c.after);
    }
    // A line whose layer has no file cannot be read.
    const uint8_t gone[4] = {7, 0, 3, 101}, no_line[4] = {7, 0, 3, 15};
    int16_t st = 9;
    FLB_LIN_POLY(k0, gone, k1, st);
    EXPECT_LT(st, 0);
    EXPECT_EQ(FLB_LIN_KODE(k0, no_line), -1);
}

}  // namespace
