// Finding site-plan objects at a pick: the record search filter, the
// nearest segment, trees, lines and texts over the drawn layers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "block/heap.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "velk/le.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "sitelib/search.h"

namespace {

using interact_test::SitePlanScreen;

struct Ref {
    int16_t type = 0, layer = 0;
    int32_t record = 0;
};
sitelib::ObjectRef ref(int16_t type, int16_t layer, int32_t record) {
    sitelib::ObjectRef r{};
    LP_STZG(int16_t{0}, r, type, layer, record);
    return r;
}
Ref unpack(const sitelib::ObjectRef& r) {
    Ref out;
    sitelib::ObjectRef copy = r;
    LP_STZG(int16_t{1}, copy, out.type, out.layer, out.record);
    return out;
}

// The read mode of the filter; the readers then pass only the records the
// key asks for.
TEST(RecordFilter, ReadModes) {
    struct Case {
        int16_t flags, key, mode;
    };
    for (const Case& c : {Case{0, 0, 1}, Case{0x20, 0, 0x21}, Case{0, 1, 0x11}, Case{0x20, 2, 0x31}})
        EXPECT_EQ(KEYAUS(c.flags, c.key), c.mode) << c.flags << " " << c.key;
}

// The nearest segment: first point, beyond either end, segments too short
// to count, the later of two equal ones; the R4 form gives the same.
TEST(NearestSegment, Cases) {
    struct Case {
        std::vector<double> points;
        double x, y, tolerance;
        int16_t segment;
        double distance;  // the tolerance afterwards
    };
    const std::vector<double> open = {0, 0, 10, 0, 10, 10};
    for (const Case& c : {
             Case{open, 0, 0, 1, 1, 0},                                       // on the first point
             Case{open, 10, 12, 5, 2, 2},                                     // beyond the last point: to that point
             Case{open, -3, 0, 5, 1, 3},                                      // beyond the first point: to that point
             Case{open, 5, 0.5, 1, 1, 0.5},                                   // across the first segment
             Case{open, 30, 30, 1, 0, 1},                                     // nothing within the tolerance
             Case{{0, 0, 10, 0, 10.0005, 0}, 10.0003, 1, 2, 1, 1.000000045},  // short segment never chosen
             Case{{4, 4, 4, 4}, 4, 5, 2, 1, 1},                               // two identical points: only the first
             Case{{0, 0, 10, 0, 0, 0}, 5, 1, 2, 2, 1},                        // equal distance: the later segment
         }) {
        double t = c.tolerance;
        const int16_t n = static_cast<int16_t>(c.points.size() / 2);
        EXPECT_EQ(POLSUL32_R8(c.points.data(), n, c.x, c.y, t), c.segment) << c.x << " " << c.y;
        EXPECT_NEAR(t, c.distance, 1e-8) << c.x << " " << c.y;
        std::vector<float> f(c.points.begin(), c.points.end());
        float tf = static_cast<float>(c.tolerance);
        EXPECT_EQ(POLSUL(f.data(), n, static_cast<float>(c.x), static_cast<float>(c.y), tf), c.segment);
        EXPECT_NEAR(tf, c.distance, 1e-5);
    }
}

class ObjectPick : public SitePlanScreen {};

// A tree 40 pixels from the pick is found (a hair less, as the view turns
// pixels into lengths), one 41 pixels away is not; of
// two at the same distance the one read later (higher layer) wins.
TEST_F(ObjectPick, TreesWithinFortyPixels) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    tree(3, x + px(41), y);
    show(0x0010, 3, 4, {3, 7});
    // Nothing near: a beep, then a menu item ends the search.
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(choose(6));
    sitelib::ObjectRef found{};
    int16_t code = 42;
    BAMSU(int16_t{100}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).record, 0);
    EXPECT_EQ(code, 6);
    cad_test::steps().push_back(choose(7));
    code = 7;
    BAMSU(int16_t{100}, int16_t{0}, found, code);
    EXPECT_EQ(code, 0);  // the starting item again
    const int16_t near = tree(3, x, y - px(39.99));
    cad_test::steps().push_back(click(300, 200));
    code = 42;
    BAMSU(int16_t{100}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).record, near);
    EXPECT_EQ(unpack(found).layer, 3);
    EXPECT_EQ(unpack(found).type, 4);
    EXPECT_EQ(code, 42);
    const int16_t later = tree(7, x + px(39.99), y);
    cad_test::steps().push_back(click(300, 200));
    BAMSU(int16_t{100}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).layer, 7);
    EXPECT_EQ(unpack(found).record, later);
    // Below mode 100 only the active layer is searched.
    cad_test::steps().push_back(click(300, 200));
    BAMSU(int16_t{0}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).layer, 3);
}

// Groups at equal distance in layers 3 and 7: the later layer's; mode 110
// passes over groups whose record flags are 0. Texts: the first layer with
// a hit, though a later one holds a nearer text.
TEST_F(ObjectPick, GroupsAndTexts) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    auto group = [](int16_t layer, double gx, double gy, int16_t flags) {
        sitelib::GroupRecord g{};
        OBJ_INI(g);
        g.x = gx, g.y = gy;
        int16_t record = 0;
        EXPECT_EQ(OBJ_SHR32(int16_t{0}, file(2, layer), record, flags, g), 0);
        return record;
    };
    group(3, x + px(10), y, 5);
    group(7, x - px(10), y, 0);
    show(0x0004, 3, 2, {3, 7});
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    sitelib::ObjectRef found{};
    int16_t code = 42;
    cad_test::steps().push_back(click(300, 200));
    OBJSU(int16_t{100}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).layer, 7);
    EXPECT_EQ(code, 0);  // a group found comes back with code 0
    cad_test::steps().push_back(click(300, 200));
    code = 42;
    OBJSU(int16_t{110}, int16_t{0}, found, code);
    EXPECT_EQ(unpack(found).layer, 3);

    text(2, x + px(2), y - 0.5, 0, "ZWEI");  // the pick lies in its box
    text(5, x, y - 0.9, 0, "FUENF");         // nearer to its half-height line
    show(0x2000, 2, 13, {2, 5});
    cad_test::steps().push_back(click(300, 200));
    code = 42;
    TXTSU(int16_t{100}, int16_t{2503}, found, code);
    EXPECT_EQ(unpack(found).layer, 2);
    EXPECT_EQ(code, 42);
}

// The readers pass the records the key of the filter asks for: key 2 the
// unmarked ones, key 1 the marked ones.
TEST_F(ObjectPick, TheKeyOfTheFilter) {
    for (int i = 0; i < 3; ++i) tree(2, 10.0 * i, 10.0);
    const int16_t h = file(4, 2);
    int32_t second = 2;
    int16_t set_one = 256;
    ASSERT_GE(MDB_FLAG(set_one, h, second, int16_t{1}), 0);  // marks record 2
    auto count = [h](int16_t key) {
        int16_t mode = KEYAUS(int16_t{0}, key), record = 0, code = 0;
        sitelib::TreeRecord t{};
        int n = 0;
        while (BAUM_LES32(mode, h, record, code, t) == 0) ++n;
        return n;
    };
    EXPECT_EQ(count(int16_t{2}), 2);
    EXPECT_EQ(count(int16_t{1}), 1);
    EXPECT_EQ(count(int16_t{0}), 3);
}

class LinePick : public SitePlanScreen {};

// The interactive line search: the options give 1000, the starting item
// again -1.
TEST_F(LinePick, TheInteractiveForm) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    line(2, {x - 5, y, x + 5, y});
    show(0x0002, 2, 1, {2});
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    static sitelib::LineSearchWork work;
    int16_t header[5] = {};
    std::vector<double> xy(2 * 4093);
    sitelib::ObjectRef found{};
    int16_t code = 6;
    cad_test::steps().push_back(key(-30002));
    POLSUX_WC(int16_t{0}, int16_t{0}, found, work, header, xy.data(), code);
    EXPECT_EQ(code, 1000);
    code = 6;
    cad_test::steps().push_back(key(-6));
    POLSUX_WC(int16_t{0}, int16_t{0}, found, work, header, xy.data(), code);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(unpack(found).record, 0);
}

// A line equally near but enclosing the position wins whatever the order;
// a closed outline farther than 10 pixels is found when nothing is nearer,
// and a line within 10 pixels replaces it.
TEST_F(LinePick, EnclosingLinesAndTheTolerance) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    const double far = px(30);
    const int16_t outline = line(2, {x - far, y - far, x + far, y - far, x + far, y + far, x - far, y + far});
    show(0x0002, 2, 1, {2, 5});
    sitelib::ObjectRef found{};
    static sitelib::LineSearchWork work;
    int16_t header[5] = {};
    std::vector<double> xy(2 * 4093);
    int16_t status = -1;
    POLSUKO_WC(int16_t{0x02}, x, y, found, work, header, xy.data(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(unpack(found).record, outline);
    EXPECT_EQ(unpack(found).type, 101);
    EXPECT_EQ(header[0], 4);
    EXPECT_DOUBLE_EQ(xy[0], x - far);
    const int16_t near = line(5, {x - 1, y + px(5), x + 1, y + px(5)});
    POLSUKO_WC(int16_t{0x02}, x, y, found, work, header, xy.data(), status);
    EXPECT_EQ(unpack(found).layer, 5);
    EXPECT_EQ(unpack(found).record, near);
    // A square whose edge lies as near as that line, read earlier: it
    // encloses the position and wins.
    const double d = px(5);
    line(2, {x - d, y - d, x + d, y - d, x + d, y + d, x - d, y + d});
    POLSUKO_WC(int16_t{0x02}, x, y, found, work, header, xy.data(), status);
    EXPECT_EQ(unpack(found).layer, 2);
    // Mode 0x10 leaves the active layer out.
    POLSUKO_WC(int16_t{0x10}, x, y, found, work, header, xy.data(), status);
    EXPECT_EQ(unpack(found).layer, 5);
}

// The direction of the nearest segment of the nearest line.
TEST_F(LinePick, TheDirectionOfALine) {
    show(0x0002, 2, 1, {2});
    double ux = 0, uy = 0;
    EXPECT_EQ(LIN_SUW32(int16_t{0}, 10.0, 10.0, ux, uy), -1);  // no line at all
    line(2, {100, 100, 103, 104, 110, 104});
    EXPECT_EQ(LIN_SUW32(int16_t{0}, 101.5, 102.0, ux, uy), 0);
    EXPECT_NEAR(ux, 0.6, 1e-6);
    EXPECT_NEAR(uy, 0.8, 1e-6);
}

// Records of a polygon file that cannot be read (longer than a polygon)
// are passed over up to twenty times; the 21st ends the file, so a line
// stored behind it is not found.
TEST_F(LinePick, TheTwentyFirstReadErrorEndsTheFile) {
    show(0x0002, 2, 1, {2, 3});
    for (const int bad : {20, 21}) {
        const int16_t layer = bad == 20 ? 2 : 3;
        const int16_t h = file(101, layer);
        std::vector<uint8_t> long_record(32752, 0);
        const double box[4] = {0, 0, 200, 200};
        ASSERT_EQ(MDB_ATTR(int16_t{1}, h, int16_t{32752}), 0);
        for (int i = 0; i < bad; ++i) {
            int32_t number = 0;
            ASSERT_EQ(
                MDB_SHRM(int16_t{0}, h, number, velk::to_addr(long_record.data()), int16_t{32752}, int16_t{0}, box), 0);
        }
        ASSERT_EQ(MDB_ATTR(int16_t{1}, h, int16_t{sitelib::kLinePolygonBytes}), 0);
        const int16_t found = line(layer, {100, 100, 110, 100});
        int16_t record = -1;
        double distance = 1.0;
        EXPECT_EQ(LIN_SUK32(int16_t{0}, 105.0, 100.5, h, record, distance), bad == 20 ? 0 : -1) << bad;
        EXPECT_EQ(record, bad == 20 ? found : 0) << bad;
    }
}

class TextPick : public SitePlanScreen {};

// The box turns with the text; a box hit beats a reference point at the
// position; over the layers a later layer's reference hit replaces an
// earlier box hit, while the interactive search keeps the first layer's.
TEST_F(TextPick, BoxesReferencesAndLayers) {
    show(0x2000, 2, 13, {2, 5});
    const int16_t file2 = file(13, 2);
    // Read first: a text whose reference point lies inside the turned box.
    text(2, 20, 20, 0, "X", sitelib::kTextWithReference, 49.5, 55.0);
    const int16_t turned = text(2, 50, 50, M_PI / 2, "ABCDEFGH");
    const int16_t marked = text(2, 20, 20, 0, "Z", sitelib::kTextWithReference, 80.0, 80.0);
    double best = 1e10;
    int16_t record = 0;
    EXPECT_EQ(TXT_SUK32(int16_t{0}, 49.5, 55.0, best, file2, record), 0);  // along the turned text
    EXPECT_EQ(record, turned);
    best = 1e10;
    EXPECT_EQ(TXT_SUK32(int16_t{0}, 55.0, 50.5, best, file2, record), -1);  // where it would lie unturned
    best = 1e10;
    EXPECT_EQ(TXT_SUK32(int16_t{0}, 80.0 + px(4), 80.0, best, file2, record), 0);
    EXPECT_EQ(record, marked);
    best = 1e10;
    EXPECT_EQ(TXT_SUK32(int16_t{0}, 80.0 + px(5.5), 80.0, best, file2, record), -1);

    text(5, 150, 150, 0, "Y", sitelib::kTextWithReference, 49.5, 55.0);
    sitelib::ObjectRef found{};
    EXPECT_EQ(TXT_SUKALL32(int16_t{100}, 49.5, 55.0, found), 0);
    EXPECT_EQ(unpack(found).layer, 5);
    EXPECT_EQ(TXT_SUKALL32(int16_t{0}, 49.5, 55.0, found), 0);
    EXPECT_EQ(unpack(found).layer, 2);
    double c = 0, s = 0;
    EXPECT_EQ(TXT_SUW32(int16_t{100}, 49.5, 52.0, c, s), 0);
    EXPECT_NEAR(c, 0.0, 1e-6);
    EXPECT_NEAR(s, 1.0, 1e-6);
}

class Highlights : public SitePlanScreen {};

// A list without an object of the routine's data type draws nothing: 9,
// for embankments and lines 8; listed objects are drawn.
TEST_F(Highlights, WhatTheListHolds) {
    show(0x0012, 2, 1, {2});
    const int16_t t = tree(2, 50, 50);
    const int16_t l = line(2, {10, 10, 20, 20});
    const sitelib::ObjectRef trees[1] = {ref(4, 2, t)};
    const sitelib::ObjectRef lines[1] = {ref(1, 2, l)};
    const sitelib::ObjectRef groups[1] = {ref(2, 2, 1)};
    const int16_t one = 1;
    for (const int16_t state : {1, 10}) {
        EXPECT_EQ(BAMSDI(state, lines, one), 9);
        EXPECT_EQ(SYMSDI(state, trees, one), 9);
        EXPECT_EQ(TXTSDI(state, trees, one), 9);
        EXPECT_EQ(BOESDI(state, trees, one), 8);
        EXPECT_EQ(POLSDI(state, trees, one), 8);
        EXPECT_EQ(OBJSDI(state, groups, one), 9);  // no group file
        EXPECT_EQ(BAMSDI(state, trees, one), 0);
        EXPECT_EQ(POLSDI(state, lines, one), 0);
    }
    EXPECT_EQ(POLSDI(int16_t{-1}, lines, one), 0);  // in the current colour
}

// A layer whose files the table knows but holds closed is passed over by
// the highlights and the search: nothing drawn or found, nothing opened.
TEST_F(Highlights, AClosedFileIsPassedOverAndLeftClosed) {
    show(0x0012, 2, 4, {2});
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    const int16_t t = tree(2, x, y);
    const int16_t l = line(2, {x - 5, y, x + 5, y});
    ASSERT_EQ(MDVZU(int16_t{0}, file(4, 2)), 0);
    ASSERT_EQ(MDVZU(int16_t{0}, file(101, 2)), 0);
    const sitelib::ObjectRef trees[1] = {ref(4, 2, t)};
    const sitelib::ObjectRef lines[1] = {ref(1, 2, l)};
    const int16_t one = 1, state = 10;
    EXPECT_EQ(BAMSDI(state, trees, one), 9);
    EXPECT_EQ(POLSDI(state, lines, one), 8);
    int16_t display = 0;  // trees not displayed: only the active layer's file is searched
    LAG_DFLAG(int16_t{2}, display);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    cad_test::steps().push_back(click(300, 200));  // on the tree: nothing there to find
    cad_test::steps().push_back(choose(6));
    int16_t code = 42;
    sitelib::ObjectRef found{};
    BAMSU(int16_t{0}, int16_t{0}, found, code);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_EQ(unpack(found).record, 0);
    EXPECT_EQ(code, 6);
    for (const int16_t type : {int16_t{4}, int16_t{101}}) {
        int16_t layer = 2;
        EXPECT_EQ(MDVERW(int16_t{10}, type, layer, uint8_t{0}), 0) << type;
    }
}

// A group's members each become the searched element of the group module
// as a whole reference (record, layer and data type), not as a record alone.
TEST_F(Highlights, AGroupsMembersAreSearchedByTheirWholeReference) {
    show(0x0016, 2, 1, {2});
    const int16_t t = tree(2, 50, 50);
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    g.x = 40, g.y = 40;
    g.count = 1;
    const sitelib::ObjectRef member = ref(4, 2, t);
    std::memcpy(&g.members[0], &member, sizeof member);
    int16_t record = 0;
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, file(2, 2), record, int16_t{0}, g), 0);
    const sitelib::ObjectRef groups[1] = {ref(2, 2, record)};
    int32_t none = 0;
    OBJ_IELE(int16_t{2}, none);
    EXPECT_EQ(OBJSDI(int16_t{10}, groups, int16_t{1}), 0);
    int32_t searched = 0;
    OBJ_IELE(int16_t{1}, searched);
    int32_t whole = 0;
    std::memcpy(&whole, &member, sizeof whole);
    EXPECT_EQ(searched, whole);
}

// The work arrays come from the heap: while it refuses them the highlight
// of embankments and lines draws nothing and says so (8), and the
// embankment pick takes no input and gives no object (code 0); with the
// heap back each does its work.
TEST_F(Highlights, WorkArraysTheHeapRefuses) {
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    uint8_t list[8] = {};
    const sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{8}, int16_t{8}};
    int16_t definition = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, file(11, 2), definition, d, int16_t{61}), 0);
    const sitelib::Stroke stroke{x - 5, y, x + 5, y};
    sitelib::HatchingHeader header{definition, 61, 0, 0, 1};
    int16_t hatching = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 2), hatching, header, &stroke, int16_t{61}), 0);
    const int16_t l = line(2, {10, 10, 20, 20});
    show(0, 2, 11, {2});  // embankments active on layer 2
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    const sitelib::ObjectRef embankments[1] = {ref(11, 2, hatching)};
    const sitelib::ObjectRef lines[1] = {ref(1, 2, l)};
    static int drawn = 0;
    cad::set_draw_recorder([](char, const int32_t*, int, const uint8_t*) { ++drawn; });
    struct Limit {
        ~Limit() {
            block::set_heap_limit(0);
            cad::set_draw_recorder(nullptr);
        }
    } limit;
    for (const bool refused : {true, false}) {
        // Both work arrays are 64 KB; the smaller blocks the routines use
        // otherwise are still had.
        block::set_heap_limit(refused ? 60000u : 0u);
        drawn = 0;
        EXPECT_EQ(BOESDI(int16_t{10}, embankments, int16_t{1}), refused ? 8 : 0);
        EXPECT_EQ(drawn > 0, !refused) << "BOESDI";
        drawn = 0;
        EXPECT_EQ(POLSDI(int16_t{10}, lines, int16_t{1}), refused ? 8 : 0);
        EXPECT_EQ(drawn > 0, !refused) << "POLSDI";

        cad_test::steps().clear();
        cad_test::steps().push_back(click(300, 200));
        sitelib::ObjectRef found = ref(4, 2, 9);
        sitelib::HatchingHeader got{};
        sitelib::Stroke strokes[4] = {};
        int16_t code = 77;
        BOESUS_WC(int16_t{100}, int16_t{2784}, found, got, strokes, code);
        const Ref r = unpack(found);
        EXPECT_EQ(code, refused ? 0 : 77);
        EXPECT_EQ(r.record, refused ? 0 : hatching);
        EXPECT_EQ(cad_test::steps().size(), refused ? 1u : 0u);  // the click is not taken
        if (!refused) {
            EXPECT_EQ(got.code, 61);
        }
    }
}

class FunctionPolygonTexts : public SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    }
    void TearDown() override {
        forget_points();
        SitePlanScreen::TearDown();
    }
};

// Deleting the texts inside the polygon: those outside stay, and each
// point a deleted text referred to loses one reference.
TEST_F(FunctionPolygonTexts, DeletingTheTextsInside) {
    ptbase::PKT_SATZ p{};
    PDB_PINI(int16_t{0}, p);
    std::memcpy(p.number, "P1              ", 16);
    p.easting = 5, p.northing = 5;
    const int32_t point = PDB_PNEU(int16_t{0}, int16_t{0x0011}, p);
    ASSERT_GT(point, 0);
    int16_t status = 0, count = 0, mask = 0;
    const int16_t h = file(13, 2);
    for (const double x : {20.0, 30.0, 40.0, 90.0}) {
        const int16_t r = text(2, x, 20, 0, "T");
        sitelib::TextRecord t{};
        int16_t rmode = 0, rr = r, code = 0;
        ASSERT_EQ(TXT_DLES32(rmode, h, rr, code, t), 0);
        t.reference = point;
        ASSERT_EQ(TXT_DSHR32(int16_t{0}, h, rr, code, t, 1.0f), 0);
        PKT_VZINC(point, int16_t{1}, int16_t{0}, status);
    }
    uint8_t current[14] = {};
    const int32_t handle = h;
    std::memcpy(current, &handle, sizeof handle);
    T_ACT(int16_t{1}, current);
    // The square (10, 10) to (50, 50), closed.
    std::vector<uint8_t> polygon(2 + 16 * 102 + 32, 0);
    const double corners[5][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}};
    velk::put_le16(polygon.data(), 5);
    for (int i = 0; i < 5; ++i) {
        velk::put_f64(polygon.data() + 2 + 16 * i, corners[i][0]);
        velk::put_f64(polygon.data() + 10 + 16 * i, corners[i][1]);
    }
    // Its box: minimum easting and northing, then the maxima.
    const double box[4] = {10, 10, 50, 50};
    for (int i = 0; i < 4; ++i) velk::put_f64(polygon.data() + 2 + 16 * 102 + 8 * i, box[i]);
    TXT_POL_FKT(int16_t{2}, int16_t{0}, polygon.data());
    PKT_VZLES(point, count, mask, status);
    EXPECT_EQ(count, 1);
    int16_t rmode = 1, r = 0, code = 0;
    sitelib::TextRecord t{};
    int left = 0;
    while (TXT_DLES32(rmode, h, r, code, t) == 0) ++left;
    EXPECT_EQ(left, 1);
}

}  // namespace
