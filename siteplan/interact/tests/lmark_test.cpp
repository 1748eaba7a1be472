// Line marking and the points of lines: the marks in both records of a
// line, the menu functions that change them, and the point marks set from
// the point references of lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "gfxkit/draw.h"
#include "../../present/tests/spinner_probe.h"
#include "interact_fixture.h"
#include "platform/display.h"
#include "platform/memory.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "sitelib/fktpol.h"
#include "sitelib/linedraw.h"
#include "sitelib/lineinfo.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/lmark.h"
#include "sitelib/marks.h"
#include "sitelib/objdraw.h"
#include "sitelib/pmark.h"
#include "sitelib/search.h"
#include "symbol_probe.h"
#include "velk/le.h"

namespace {

class LineMarking : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        show(2, 1, 1, {1});
        int16_t flags = 0x10 | 3;  // other layers and all points drawn
        LAG_GFLAG(int16_t{2}, flags);
    }
    void TearDown() override {
        forget_points();
        SitePlanScreen::TearDown();
    }
    static int32_t point(const std::string& name, int16_t sx, int16_t sy) { return point_under(name, sx, sy); }
    // A line of straights through the points, with its code and the flag
    // byte in both records.
    static int16_t pline(int16_t layer, int16_t code, const std::vector<int32_t>& points, int16_t flags = 0) {
        auto w = std::make_unique<sitelib::LineWork>();
        std::memset(w.get(), 0, sizeof(sitelib::LineWork));
        w->words[1] = 6;  // the first element at word 6
        w->words[2] = code;
        int at = 6;
        for (int32_t p : points) {
            int16_t c = 0;
            KPOLYE(c, int16_t{1}, int16_t{1}, int16_t{0}, int16_t{0}, int16_t{0});
            w->words[at - 1] = c;
            w->words[at] = static_cast<int16_t>(p & 0xFFFF);
            w->words[at + 1] = static_cast<int16_t>(static_cast<uint32_t>(p) >> 16);
            at += 3;
        }
        w->words[at - 1] = 0;
        w->word_count = static_cast<int16_t>(at);
        sitelib::PolygonHeader h{};
        h.file = file(101, layer);
        std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, layer), record, *w, h, xy.data(), int16_t{0}), 0);
        set_flags(layer, record, flags);
        return record;
    }
    static void set_flags(int16_t layer, int16_t record, int16_t flags) {
        for (int16_t type : {int16_t{1}, int16_t{101}}) {
            int32_t r = record;
            int16_t mode = 0x0100;
            EXPECT_GE(MDB_FLAG(mode, file(type, layer), r, flags), 0);
        }
    }
    // The flag bytes of both records, "definition/polygon".
    static std::string flags(int16_t layer, int16_t record) {
        std::string s;
        for (int16_t type : {int16_t{1}, int16_t{101}}) {
            int16_t v = -1;
            const bool read = MDMARK(int16_t{1}, file(type, layer), record, v) >= 0;
            s += (s.empty() ? "" : "/") + (read ? std::to_string(v & 0xFF) : std::string("-"));
        }
        return s;
    }
    static std::string marks(const std::vector<int32_t>& points) {
        std::string s;
        for (int32_t p : points) s += LPSEL(p) == 1 ? '1' : '0';
        return s;
    }
    static void run_lines(std::initializer_list<cad_test::Step> steps, const std::vector<std::string>& typed = {}) {
        EXPECT_GT(CMENU(int16_t{3902}, 0, 0), 0);
        for (const auto& s : steps) cad_test::steps().push_back(s);
        for (const std::string& t : typed) type(t);
        cad_test::steps().push_back(choose(9999));
        POLMRK();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
    }
    static void run_points(std::initializer_list<cad_test::Step> steps) {
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        for (const auto& s : steps) cad_test::steps().push_back(s);
        cad_test::steps().push_back(choose(9999));
        PMARK();
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
    }
};

// "Linienkode" from 30 to 10 is the single code 30, and it sets the whole
// flag byte; "alle" and "einzeln" XOR bit 0 and keep the other bits.
TEST_F(LineMarking, CodeRangeAllAndSingle) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200), c = point("3", 300, 300),
                  d = point("4", 400, 300);
    const int16_t l10 = pline(1, 10, {a, b}, 4), l30 = pline(1, 30, {c, d}, 4), l20 = pline(1, 20, {a, c});
    run_lines({choose(3)}, {"30", "10"});
    EXPECT_EQ(flags(1, l30), "1/1");
    EXPECT_EQ(flags(1, l10), "4/4");
    EXPECT_EQ(flags(1, l20), "0/0");
    run_lines({choose(1), key('J')});
    EXPECT_EQ(flags(1, l10), "5/5");
    EXPECT_EQ(flags(1, l30), "1/1");
    EXPECT_EQ(flags(1, l20), "1/1");
    // A pick of a marked line in mark mode unmarks it.
    run_lines({click(350, 300)});
    EXPECT_EQ(flags(1, l30), "0/0");
    // "alle" answered no changes nothing.
    run_lines({choose(88), choose(1), key('N')});
    EXPECT_EQ(flags(1, l10), "5/5");
}

// A line's mark lives in both of its records. "Mark. umkehren alle" on a
// polygon whose definition record is missing cannot mark both: that
// polygon keeps its flags, the walk ends there and the user reads why.
TEST_F(LineMarking, AMarkThatCannotBeKeptInBothRecordsIsTakenBack) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    const int16_t whole = pline(1, 10, {a, b});
    const int16_t bare = line(1, {2.0, 2.0, 3.0, 3.0});
    ASSERT_GT(bare, whole);
    std::vector<std::string> seen;
    cad_test::Step answer = key(13);
    answer.check = [&seen] { seen = screen_rows(); };
    run_lines({choose(4), answer});
    EXPECT_EQ(flags(1, whole), "1/1");
    EXPECT_EQ(flags(1, bare), "-/0");
    EXPECT_TRUE(has(seen, "Fehler beim Dateienhandling")) << (seen.empty() ? "" : seen[0]);
    EXPECT_TRUE(has(seen, "LSD00101.MD7"));
}

// A question that cannot be shown (the object registry full when its keys
// are made) is no yes: "alle" of the point and of the line marking and
// "sichtbare" of the points of lines change nothing. The k-th object after
// the click on the item is refused, for every k up to the question's.
TEST_F(LineMarking, AQuestionThatCannotBeShownChangesNothing) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    const int16_t l = pline(1, 10, {a, b});
    struct Case {
        const char* what;
        int16_t menu, code;
        void (*run)();
    } const cases[] = {{"points: alle", 3702, 1, PMARK},
                       {"points of lines: sichtbare", 3702, 11, PMARK},
                       {"lines: alle", 3902, 1, POLMRK}};
    for (const Case& c : cases) {
        for (int64_t k = 1; k <= 40; ++k) {
            SCOPED_TRACE(std::string(c.what) + ", object " + std::to_string(k) + " refused");
            cad_test::Step chosen = choose(c.code);
            chosen.check = [inner = chosen.check, k] {
                inner();
                cad_test::steps().front().check = [k] { plat::limit_fail_arm(plat::Limit::kObjects, k); };
            };
            EXPECT_GT(CMENU(c.menu, 0, 0), 0);
            cad_test::steps().push_back(chosen);
            cad_test::steps().push_back(choose(9999));
            c.run();
            const bool refused = plat::limit_fail_fired();
            plat::limit_fail_disarm();
            cad_test::steps().clear();
            EXPECT_EQ(marks({a, b}), "00");
            EXPECT_EQ(flags(1, l), "0/0");
            if (!refused) break;
        }
    }
}

// "einzeln" changes lines of the active layer only: a pick on a drawn line
// of another layer leaves it and the active layer's line of the same
// record number as they are.
TEST_F(LineMarking, SingleLeavesOtherLayers) {
    show(2, 1, 1, {1, 2});
    int16_t general = 0x10 | 3;
    LAG_GFLAG(int16_t{2}, general);
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200), c = point("3", 300, 300),
                  d = point("4", 400, 300);
    const int16_t own = pline(1, 10, {a, b}), other = pline(2, 10, {c, d});
    ASSERT_EQ(own, other);
    run_lines({click(350, 300)});
    EXPECT_EQ(flags(2, other), "0/0");
    EXPECT_EQ(flags(1, own), "0/0");
    run_lines({click(350, 200)});
    EXPECT_EQ(flags(1, own), "1/1");
    EXPECT_EQ(flags(2, other), "0/0");
}

// "im Polygon", complete only: a line with a point outside keeps its mark;
// partial allowed: it changes too. A line without point references is
// never taken.
TEST_F(LineMarking, PolygonCompleteOrPartial) {
    const int32_t a = point("1", 320, 220), b = point("2", 380, 220), c = point("3", 380, 280),
                  out = point("4", 500, 400);
    const int16_t inner = pline(1, 10, {a, b, c}), across = pline(1, 10, {a, out});
    const int16_t bare = line(1, {2.0, 2.0, 3.0, 3.0});
    const auto polygon = {click(300, 200), click(400, 200), click(400, 300), click(300, 300), click(301, 201)};
    EXPECT_GT(CMENU(int16_t{3902}, 0, 0), 0);
    cad_test::steps().push_back(choose(5));
    cad_test::steps().push_back(key('N'));
    for (auto s : polygon) cad_test::steps().push_back(s);
    cad_test::steps().push_back(choose(9999));
    POLMRK();
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(flags(1, inner), "1/1");
    EXPECT_EQ(flags(1, across), "0/0");
    EXPECT_EQ(flags(1, bare), "-/0");
    EXPECT_GT(CMENU(int16_t{3902}, 0, 0), 0);
    cad_test::steps().push_back(choose(5));
    cad_test::steps().push_back(key('J'));
    for (auto s : polygon) cad_test::steps().push_back(s);
    cad_test::steps().push_back(choose(9999));
    POLMRK();
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(flags(1, inner), "1/1");
    EXPECT_EQ(flags(1, across), "1/1");
}

// Unreadable polygon records spread between good lines count over the
// whole walk: twenty are passed over, the 21st ends "Mark. umkehren alle".
TEST_F(LineMarking, TheTwentyFirstFailingReadOfAWalkEndsIt) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    for (int i = 1; i <= 45; ++i) ASSERT_EQ(pline(1, 10, {a, b}), i);
    const int16_t polygons = file(101, 1);
    ASSERT_EQ(MDB_ATTR(int16_t{1}, polygons, int16_t{32752}), 0);
    std::vector<uint8_t> long_record(32752, 0);
    const double box[4] = {0, 0, 200, 200};
    for (int32_t r = 2; r <= 42; r += 2) {
        int32_t number = r;
        ASSERT_EQ(
            MDB_SHRM(int16_t{0}, polygons, number, velk::to_addr(long_record.data()), int16_t{32752}, int16_t{0}, box),
            0);
    }
    ASSERT_EQ(MDB_ATTR(int16_t{1}, polygons, int16_t{sitelib::kLinePolygonBytes}), 0);
    run_lines({choose(4)});
    EXPECT_EQ(flags(1, 1), "1/1");
    EXPECT_EQ(flags(1, 41), "1/1");  // behind the 20th failing read
    EXPECT_EQ(flags(1, 42), "0/0");  // the 21st
    EXPECT_EQ(flags(1, 43), "0/0");
    EXPECT_EQ(flags(1, 45), "0/0");
}

// While "alle" reads the lines, message line 1 holds "Linien werden
// gelesen .." with the spinner after it; a key pressed meanwhile asks
// whether to stop, and "no" goes on to the end.
TEST_F(LineMarking, TheReadingTextStandsBeforeTheSpinner) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    for (int i = 1; i <= 60; ++i) pline(1, 10, {a, b});
    present_test::SpinnerSeen spinner;
    std::string line1 = "?";
    cad_test::Step yes = key('J');
    yes.check = [] {  // a key the walk's abort poll finds
        plat::InputEvent ev;
        ev.ch = 'x';
        plat::display_post_event(ev);
    };
    cad_test::Step go_on = key('N');
    go_on.check = [&] {
        spinner = present_test::spinner_seen();
        line1 = present_test::row_below_top(1);
    };
    run_lines({choose(1), yes, go_on});
    const std::string text = "Linien werden gelesen ..";
    EXPECT_EQ(line1.substr(0, text.size()), text) << line1;
    ASSERT_TRUE(spinner.exists);
    EXPECT_EQ(spinner.line, 1);
    EXPECT_EQ(spinner.column, static_cast<int16_t>(text.size()));
    EXPECT_EQ(flags(1, 60), "1/1");
}

// A layer without a line polygon file holds no marked line; one whose
// file the table knows but holds closed is opened for the test.
TEST_F(LineMarking, MarkedLineTest) {
    int16_t status = 9;
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{7}, status), 0);
    EXPECT_EQ(status, -1);
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    const int16_t l = pline(1, 10, {a, b});
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{1}, status), 0);
    EXPECT_EQ(status, 0);
    set_flags(1, l, 1);
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{1}, status), 1);
    int16_t layer = 1;
    ASSERT_EQ(MDVERW(int16_t{9}, int16_t{101}, layer, uint8_t{0}), 0);
    layer = 1;
    ASSERT_LE(MDVERW(int16_t{10}, int16_t{101}, layer, uint8_t{0}), 0);  // closed now
    status = 9;
    EXPECT_EQ(LMARKL(int16_t{1}, int16_t{1}, status), 1);
    EXPECT_EQ(status, 0);
}

// The points of marked lines: a point moved since the line was stored is
// not marked; "sichtbare" unmarking clears bit 0 only.
TEST_F(LineMarking, PointsOfMarkedAndVisibleLines) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200), c = point("3", 300, 300),
                  d = point("4", 400, 300), moved = point("5", 350, 250);
    pline(1, 10, {a, moved, b}, 1);
    pline(1, 10, {c, d});
    double e = 0, n = 0;
    point_at(360, 260, e, n);
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, moved, p), 0);
    p.easting = e;
    p.northing = n;
    ASSERT_EQ(PDB_PSHR(int16_t{0}, int16_t{0x0011}, moved, p), 0);
    ASSERT_EQ(PKFIND(moved), 0);
    run_points({choose(10)});
    EXPECT_EQ(marks({a, b, c, d, moved}), "11000");
    for (int32_t p : {a, c}) PKFLG(int16_t{12}, p, int16_t{6});
    run_points({choose(88), choose(11), key('N')});
    EXPECT_EQ(marks({a, b, c, d}), "1100");
    run_points({choose(88), choose(11), key('J')});
    EXPECT_EQ(marks({a, b, c, d}), "0000");
    EXPECT_EQ(PKFLG(int16_t{1}, a, int16_t{-1}) & 0x7FFF, 6);
    EXPECT_EQ(PKFLG(int16_t{1}, c, int16_t{-1}) & 0x7FFF, 6);
    // "Einzellinie" marks the points of the picked line.
    run_points({choose(9), click(350, 300)});
    EXPECT_EQ(marks({a, b, c, d}), "0011");
}

// A point moved off its line while another point now stands at the line's
// vertex: the lookup answers for the moved point where it now stands, so
// neither is marked, by "markierte" nor by "Einzellinie".
TEST_F(LineMarking, AnotherPointAtAMovedPointsPlaceIsNotMarked) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200), moved = point("5", 350, 200);
    pline(1, 10, {a, moved, b}, 1);
    double e = 0, n = 0;
    point_at(360, 260, e, n);
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, moved, p), 0);
    p.easting = e;
    p.northing = n;
    ASSERT_EQ(PDB_PSHR(int16_t{0}, int16_t{0x0011}, moved, p), 0);
    const int32_t there = point("6", 350, 200);
    run_points({choose(10)});
    EXPECT_EQ(marks({a, b, moved, there}), "1100");
    run_points({choose(88), choose(11), key('J')});
    EXPECT_EQ(marks({a, b, moved, there}), "0000");
    run_points({choose(9), click(325, 200)});
    EXPECT_EQ(marks({a, b, moved, there}), "1100");
}

// With point symbols on, "Einzellinie" draws each point of the line again
// with the symbol of its own code, not that of code 1.
TEST_F(LineMarking, LinePointsCarryTheirOwnCodesSymbol) {
    const int32_t a = point_under("1", 300, 300, 5), b = point_under("2", 400, 300, 5);
    pline(1, 10, {a, b});
    double x = 0, y = 0;
    point_at(300, 300, x, y);
    interact_test::PlotSymbols probe({"PSYMBOL 1,1,3,B:1", "PSYMBOL 5,5,7,B:3"}, 0);
    ASSERT_EQ(probe.status(), 0);
    const auto own = probe.symbol_of(5, x, y), code_one = probe.symbol_of(1, x, y);
    ASSERT_FALSE(own.empty());
    ASSERT_NE(own, code_one);
    run_points({choose(9), click(350, 300)});
    EXPECT_EQ(marks({a, b}), "11");
    EXPECT_TRUE(probe.drawn(own));
    EXPECT_FALSE(probe.drawn(code_one));
}

// An existing line taken as the polygon, closed back to its first point;
// the polygon it gives selects as a drawn one.
TEST_F(LineMarking, ExistingLineAsPolygon) {
    double v[4][2];
    const int16_t px[4][2] = {{300, 200}, {400, 200}, {400, 300}, {300, 300}};
    for (int k = 0; k < 4; ++k) point_at(px[k][0], px[k][1], v[k][0], v[k][1]);
    std::vector<int32_t> corners;
    for (int k = 0; k < 4; ++k) corners.push_back(point(std::to_string(k + 1), px[k][0], px[k][1]));
    ASSERT_GT(pline(1, 10, corners), 0);
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    std::vector<uint8_t> poly(sitelib::kFunctionPolygonSize, 0);
    int16_t menu = 7;
    cad_test::Step option = key(0);  // " vorh. Linie", the options entry
    option.check = [] {
        const cad::Layout L = cad::layout();
        cad_test::steps().push_front(at(L.menu_rect[2] - 1, L.menu_rect[1] + 1, int16_t{901}));
    };
    cad_test::steps().push_back(option);
    cad_test::steps().push_back(click(350, 200));
    cad_test::steps().push_back(key('J'));
    FKTPOL32(int16_t{2}, poly.data(), menu, int16_t{10000}, int16_t{0});
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(menu, 999);
    ASSERT_EQ(velk::get_le16(poly.data()), 5);
    EXPECT_EQ(velk::get_f64(poly.data() + 2 + 16 * 4), v[0][0]);
    double in_x = 0, in_y = 0, out_x = 0, out_y = 0;
    point_at(350, 250, in_x, in_y);
    point_at(450, 250, out_x, out_y);
    EXPECT_EQ(XYFIND32_R8(in_x, in_y, poly.data()), 1);
    EXPECT_EQ(XYFIND32_R8(out_x, out_y, poly.data()), 0);
    CMENUR();
}

// A marked line drawn again in its own colours, after the current line's
// emphasis (POL_ZEI_NR 0) or when its construction element goes
// (KON_LLIN), keeps the colour of a marked line as the drawing of the layer
// shows it; an unmarked line beside it keeps its own.
TEST_F(LineMarking, ALineDrawnAgainKeepsItsMarkColour) {
    alnbase::reset();
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200), c = point("3", 300, 300),
                  d = point("4", 400, 300);
    const int16_t marked = pline(1, 10, {a, b}, 1), plain = pline(1, 10, {c, d});
    const plat::Bitmap& buffer = plat::display_back_buffer();
    // The colour of the line through row y at x = 350, -1 where none is.
    auto colour = [&buffer](int y) {
        const uint8_t background = buffer.at(350, 250);
        for (int r = y - 1; r <= y + 1; ++r)
            if (buffer.at(350, r) != background) return static_cast<int>(buffer.at(350, r));
        return -1;
    };
    auto layer_drawn = [](int16_t state) {
        int16_t flag = 0, layer = 1;
        LIN_ZEI_SCH(state, flag, layer);
        GR_POLMOD(int16_t{-1});
    };
    layer_drawn(1);
    const int shown_marked = colour(200), shown_plain = colour(300);
    ASSERT_NE(shown_marked, -1);
    ASSERT_NE(shown_marked, shown_plain);
    struct Case {
        const char* how;
        int16_t record;
        int y, expected;
    };
    const Case cases[] = {{"POL_ZEI_NR", marked, 200, shown_marked},
                          {"POL_ZEI_NR", plain, 300, shown_plain},
                          {"KON_LLIN", marked, 200, shown_marked},
                          {"KON_LLIN", plain, 300, shown_plain}};
    const uint8_t background = buffer.at(350, 250);
    for (const Case& k : cases) {
        c_GFXKIT_RECK(280, 180, 140, 140, background, 0);  // the drawing wiped
        ASSERT_EQ(colour(k.y), -1) << k.how;
        if (std::string(k.how) == "POL_ZEI_NR") {
            int16_t record = k.record, status = 5;
            P_ACT(int16_t{1}, record);
            POL_ZEI_NR(int16_t{0}, status);
            EXPECT_EQ(status, 0);
        } else {
            const int16_t element = KON_LLIN(int16_t{0}, int16_t{1}, k.record, int16_t{0});
            ASSERT_GT(element, 0);
            KON_LOSCH(int16_t{1}, element);
        }
        EXPECT_EQ(colour(k.y), k.expected) << k.how << " " << k.record;
    }
    EXPECT_EQ(flags(1, marked), "1/1");
    alnbase::reset();
}

// "markierte" whose coordinate buffer the private heap refuses marks
// nothing and does not claim the layer has no marked lines.
TEST_F(LineMarking, MarkedLinesWithoutTheirBufferMarkNothingAndSayNothing) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    pline(1, 10, {a, b}, 1);
    for (const bool refused : {true, false}) {
        block::set_heap_limit(refused ? 60000u : 0u);  // the buffer is 64 KB
        std::vector<std::string> seen;
        cad_test::Step look = choose(9999);
        look.check = [&seen, inner = look.check] {
            seen = window_rows(6);
            inner();
        };
        EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
        cad_test::steps().push_back(choose(10));
        cad_test::steps().push_back(look);
        PMARK();
        block::set_heap_limit(0);
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_EQ(marks({a, b}), refused ? "00" : "11") << refused;
        EXPECT_FALSE(has(seen, "keine markierten Linien")) << refused << " " << (seen.empty() ? "" : seen[0]);
    }
}

// "Einzellinie" whose buffers the private heap refuses ends at once and
// the menu runs its default function, which waits for a point: it is not
// called again and again, and nothing is marked.
TEST_F(LineMarking, SingleLinePointsWithoutTheirBuffersGoOnWithTheDefault) {
    const int32_t a = point("1", 300, 200), b = point("2", 400, 200);
    pline(1, 10, {a, b});
    struct Limit {
        ~Limit() { block::set_heap_limit(0); }
    } limit;
    block::set_heap_limit(60000u);  // the buffers are 64 KB
    std::vector<std::string> seen;
    cad_test::Step look = choose(9999);
    look.check = [&seen, inner = look.check] {
        seen = screen_rows();
        inner();
    };
    EXPECT_GT(CMENU(int16_t{3702}, 0, 0), 0);
    cad_test::steps().push_back(choose(9));
    cad_test::steps().push_back(look);
    PMARK();
    block::set_heap_limit(0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(has(seen, "Punkt w\x84hlen")) << "the default function waits for a point";
    EXPECT_FALSE(has(seen, "Linie oder Fl")) << "no line is asked for";
    EXPECT_EQ(marks({a, b}), "00");
}

// The redraw of the current line reads it into a work array from the heap:
// while the heap refuses it nothing is drawn, the status says so (-2) and
// the line stays current; with the heap back it is drawn and cleared.
TEST_F(LineMarking, ACurrentLineTheHeapCannotReadStaysCurrent) {
    const int16_t l = pline(1, 10, {point("1", 300, 200), point("2", 400, 200)});
    static int drawn = 0;
    cad::set_draw_recorder([](char, const int32_t*, int, const uint8_t*) { ++drawn; });
    struct Limit {
        ~Limit() {
            block::set_heap_limit(0);
            cad::set_draw_recorder(nullptr);
        }
    } limit;
    for (const bool refused : {true, false}) {
        block::set_heap_limit(refused ? 60000u : 0u);  // the work array is 64 KB
        drawn = 0;
        int16_t current = l, status = 5;
        P_ACT(int16_t{1}, current);
        POL_ZEI_NR(int16_t{0}, status);
        EXPECT_EQ(status, refused ? -2 : 0);
        EXPECT_EQ(drawn > 0, !refused);
        P_ACT(int16_t{0}, current);
        EXPECT_EQ(current, refused ? l : 0);
    }
}

}  // namespace
