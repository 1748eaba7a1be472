// Drawing of graphic data files and of arcs, in the recorded figures of a
// 600 x 600 view of (0, 0)-(60, 60) (10 pixels a metre), the placed texts
// and the plot primitives: references and their placement, transformed
// sections, colours and attributes, the manager's element kinds, texts, the
// stop key through nested references, cycles of references, counts beyond
// the follow-up read, and the branches of the arc display.
#include <cmath>

#include "../../../cad/tests/draw_fixture.h"
#include "cad/menus.h"
#include "drwdata/draw.h"
#include "drwdata_fixture.h"
#include "plot/plot.h"
#include "plotfile/memarea.h"
#include "plotfile/objtable.h"
#include "plotfile/pltfile.h"
#include "sitelib/objdraw.h"
#include "sitelib/textdraw.h"
#include "vecdraw/texts.h"

namespace drw_test {
namespace {

using namespace drwdata;
using cad_test::Call;

// Builds small graphic data files record by record, draws them with GRF_ALL or hands single arcs
// to BOG_DARST, and compares what comes out. Screen figures collect in cad_test::calls(), placed
// texts in texts() and plot output in primitives(), the latter two filled by observers that SetUp
// installs. Elements go into the section made last, so each test creates a section, adds to it and
// then draws it by name. draw() empties the first two lists but not primitives(), which a test
// clears itself when it needs to.
constexpr double kPi = 3.14159265358979323846;

// Kept in a function because the observers are plain functions without captures and must reach the
// list from outside the fixture. SetUp empties it, as it outlives the single test.
std::vector<sitelib::PlacedText>& texts() {
    static std::vector<sitelib::PlacedText> t;
    return t;
}
std::vector<plot::Primitive>& primitives() {
    static std::vector<plot::Primitive> p;
    return p;
}

Bytes reference(double x0, double y0, const std::string& name, double cs = 1.0, double sn = 0.0) {
    // The insertion point is at bytes 10 and 18, the cosine and sine of the turn at 50 and 58. The
    // name takes at most 40 bytes from 66 on and stays zero-filled, which ends it at 106 of the
    // 108 bytes.
    Bytes r(108, 0);
    velk::put_f64(&r[10], x0);
    velk::put_f64(&r[18], y0);
    velk::put_f64(&r[34], 1.0);
    velk::put_f64(&r[42], 1.0);
    velk::put_f64(&r[50], cs);
    velk::put_f64(&r[58], sn);
    std::memcpy(&r[66], name.data(), std::min<size_t>(name.size(), 40));
    return r;
}

// An arc record: start, centre and end points from the angles.
Bytes arc(double cx, double cy, double a, double b, double phi0, double phi1, double theta = 0.0) {
    // The angles lie at 82 and 90, the axis rotation at 98 and the half axes at 106 and 114. theta
    // is only stored: the start and end points are not turned by it, so a test of a rotated arc
    // must place them itself.
    Bytes r(124, 0);
    const auto at = [&](double phi, size_t off) {
        velk::put_f64(&r[off], cx + a * std::cos(phi));
        velk::put_f64(&r[off + 8], cy + b * std::sin(phi));
    };
    at(phi0, 10);
    velk::put_f64(&r[34], cx);
    velk::put_f64(&r[42], cy);
    at(phi1, 58);
    velk::put_f64(&r[82], phi0);
    velk::put_f64(&r[90], phi1);
    velk::put_f64(&r[98], theta);
    velk::put_f64(&r[106], a);
    velk::put_f64(&r[114], b);
    return r;
}

// Texts are laid out with a stroke font; no font records are configured
// here, so the test gives one whose characters draw nothing.
int16_t any_font(int16_t) { return 1; }
int16_t full_width(int16_t, int16_t) { return 100; }
void no_strokes(int16_t, float, float, float, float, float, float, int16_t, float, int16_t, int16_t, int16_t, float,
                PointOutput) {}
// Set by address in SetUp and withdrawn in TearDown; as a namespace constant it outlives each
// test.
const vecdraw::FontService kFont{any_font, any_font, full_width, no_strokes};

// Joins the recorded 600 x 600 view with the graphic data file helpers. Each test starts with one
// open, empty file, fresh lists and a manager state in which each bit of the option word is set.
class DrawTest : public cad_test::DrawFixture, public Grd {
  protected:
    void SetUp() override {
        DrawFixture::SetUp();
        area_.start();
        texts().clear();
        primitives().clear();
        vecdraw::set_font_service(&kFont);
        sitelib::set_placed_text_observer([](const sitelib::PlacedText& t) { texts().push_back(t); });
        plot::set_primitive_observer([](const plot::Primitive& p) { primitives().push_back(p); });
        // The third word chooses the element kinds; all bits set leaves none out. Tests that
        // depend on this state set their own.
        set_manager_state({0, 0, static_cast<int16_t>(0xFFFF)});
        file_ = open(1, "DRAW.GRF");
        ASSERT_GT(file_, 0);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, and then there is no file to
        // close. The observers and the font service are withdrawn so that nothing drawn later
        // reaches this test's lists.
        if (file_ > 0) close(file_);
        sitelib::set_placed_text_observer(nullptr);
        plot::set_primitive_observer(nullptr);
        vecdraw::set_font_service(nullptr);
        CAT_INI(int16_t{0});
        area_.stop();
        DrawFixture::TearDown();
    }
    // A failed assertion leaves only this helper, not the test that called it.
    void section(const std::string& name) { ASSERT_GT(new_section(file_, name), 0); }
    void cycle_is_passed_over(const char* to_b, const char* to_a);
    void add_reference(const Bytes& r) {
        // The box given for the reference is just its insertion point, not the extent of the
        // section it names.
        const double x = f64(r, 10), y = f64(r, 18);
        const Box box{x, y, x, y};
        int32_t n = 0;
        EXPECT_EQ(GRF_VERW(k0, file_, n, r.data(), k0, box.data()), 0);
    }
    void add_point(double x, double y) {
        Bytes r(56, 0);
        velk::put_f64(&r[10], x);
        velk::put_f64(&r[18], y);
        const Box box{x, y, x, y};
        int32_t n = 0;
        EXPECT_EQ(GRF_PKT(k0, file_, n, r.data(), k0, box.data()), 0);
    }
    void add_text(double x, double y, int16_t justification, float height, int32_t flags) {
        // The second point lies 5 to the right of the first, so the placed position tells which of
        // the two was used. The width factor 0.8 comes out as 80.
        Bytes r = text_record("ABC");
        velk::put_f64(&r[10], x);
        velk::put_f64(&r[18], y);
        velk::put_f64(&r[34], x + 5);
        velk::put_f64(&r[42], y);
        velk::put_le16(&r[58], static_cast<uint16_t>(justification));
        velk::put_f32(&r[60], height);
        velk::put_f32(&r[64], 0.8f);
        velk::put_le32(&r[76], static_cast<uint32_t>(flags));
        const Box box{x, y, x + 1, y + 1};
        int32_t n = 0;
        EXPECT_EQ(GRF_TXT(k0, file_, n, r.data(), k0, box.data()), 0);
    }
    void add_arc(const Bytes& a) {
        double box[4];
        GRF_MBOG(k0, a.data(), box);
        int32_t n = 0;
        EXPECT_EQ(GRF_BOG(k0, file_, n, a.data(), k0, box), 0);
    }
    // Draws section `name`; the result.
    int16_t draw(const std::string& name, int16_t mode = 0) {
        // Selecting comes before clearing, so the lists hold only what GRF_ALL itself draws. The
        // mode goes through unchanged.
        EXPECT_GT(select(file_, name), 0);
        cad_test::calls().clear();
        texts().clear();
        return GRF_ALL(mode, file_);
    }
    // The two-point figures drawn, in graphic coordinates pixels.
    static std::vector<int32_t> segment(float x1, float y1, float x2, float y2) { return pixels({{x1, y1}, {x2, y2}}); }
    // Looks at the last figure only; -1 stands for nothing drawn.
    static int16_t colour_seen() { return cad_test::calls().empty() ? int16_t{-1} : cad_test::calls().back().attr[0]; }
    // The palette index the view uses for a logical colour.
    static int16_t index_of(int16_t colour) {
        // Draws a probe line in the wanted colour and reads the index off the recorded call. It
        // empties the recorded calls, so it has to run before the drawing under test, not between
        // drawing and checking.
        const int16_t before = GRATTS(int16_t{1});
        GRATTR(int16_t{-1}, int16_t{-1}, colour);
        cad_test::calls().clear();
        LGR_LINIE(1.0, 1.0, 2.0, 2.0);
        const int16_t seen = colour_seen();
        GRATTR(int16_t{-1}, int16_t{-1}, before);
        cad_test::calls().clear();
        return seen;
    }
    int16_t file_ = 0;
    FileArea area_;
};

TEST_F(DrawTest, AReferenceIsPlacedAndAMissingSectionDrawsNothing) {
    section("B");
    add_line(file_, 0, 0, 10, 0);
    section("A");
    // A cosine of 0 and a sine of 1 turn the line by 90 degrees about its origin: (0, 0)-(10, 0)
    // becomes (30, 30)-(30, 40).
    add_reference(reference(30, 30, "B", 0.0, 1.0));
    add_reference(reference(5, 5, "NOWHERE"));
    EXPECT_EQ(draw("A"), 0);
    ASSERT_EQ(cad_test::calls().size(), 1u);
    EXPECT_EQ(cad_test::calls()[0].points, segment(30, 30, 30, 40));

    // A section holding nothing but the missing reference still succeeds, so a result of 0 does
    // not mean that something was drawn.
    section("C");
    add_reference(reference(5, 5, "NOWHERE"));
    EXPECT_EQ(draw("C"), 0);
    EXPECT_TRUE(cad_test::calls().empty());
}

TEST_F(DrawTest, ATransformedSectionMapsItsElementsAndItsReferences) {
    section("B");
    add_line(file_, 0, 0, 1, 0);
    section("A");
    add_line(file_, 0, 0, 2, 0);
    add_reference(reference(5, 5, "B"));
    int16_t flag = 1;
    // Sets the section's flag while no record of type 100 exists yet; the drawing below must come
    // out as if the flag were not set.
    ASSERT_EQ(GRD_AFLG(int16_t{1}, file_, flag), 0);
    EXPECT_EQ(draw("A"), 0) << "flag without a transformation record: untransformed";
    ASSERT_EQ(cad_test::calls().size(), 2u);
    EXPECT_EQ(cad_test::calls()[0].points, segment(0, 0, 2, 0));
    EXPECT_EQ(cad_test::calls()[1].points, segment(5, 5, 6, 5));

    // Drawing point (0, 0) onto (10, 10) at scale 2: the reference's content
    // is placed in the section's frame and mapped with it.
    Bytes t(204, 0);
    // The target point is at bytes 58 and 66, the two scales at 170 and 178. Each drawing point p
    // goes to (10, 10) + 2p, so the line's end (2, 0) lands on (14, 10).
    velk::put_f64(&t[58], 10.0);
    velk::put_f64(&t[66], 10.0);
    velk::put_f64(&t[170], 2.0);
    velk::put_f64(&t[178], 2.0);
    velk::put_f64(&t[186], 1.0);
    const Box box{0, 0, 0, 0};
    int32_t n = 0;
    ASSERT_EQ(GRD_SHR(k0, file_, n, int16_t{100}, k0, box.data(), velk::to_addr(t.data()), int16_t{204}), 0);
    EXPECT_EQ(draw("A"), 0);
    ASSERT_EQ(cad_test::calls().size(), 2u);
    EXPECT_EQ(cad_test::calls()[0].points, segment(10, 10, 14, 10));
    // B's line is first placed at (5, 5)-(6, 5) and then mapped: (10 + 10, 10 + 10) and (10 + 12,
    // 10 + 10). Mapping before placing would give other points.
    EXPECT_EQ(cad_test::calls()[1].points, segment(20, 20, 22, 20));
}

TEST_F(DrawTest, ColoursFollowTheModeAndAttributesAreTheCallersAgain) {
    section("A");
    add_line(file_, 1, 1, 9, 9);
    // Both indices are found before the loop, because index_of draws and clears the recorded
    // calls.
    const int16_t caller = index_of(5), default_colour = index_of(71);
    struct Case {
        int16_t mode;
        int16_t colour_word;
        int16_t flags;
        int16_t expected;
    };
    // Mode 0x300 keeps the caller's colour 5, while 0x200 and 0 take colour 71. The last case
    // shows that the colour word counts under 0x200.
    const Case cases[] = {
        {0x300, 0, 0, caller},
        {0x200, 0, 0, default_colour},
        {0, 0, 0, default_colour},
        {0x200, 1, 0, index_of(1)},  // by element: flag word 0 gives colour 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        set_manager_state({1, c.colour_word, static_cast<int16_t>(0xFFFF)});
        // Values other than those the drawing uses are set for each case, so the three checks
        // after it would notice an attribute that was not restored.
        GRATTR(int16_t{2}, int16_t{1}, int16_t{5});
        EXPECT_EQ(draw("A", c.mode), 0);
        EXPECT_EQ(colour_seen(), c.expected);
        EXPECT_EQ(GRATTS(int16_t{1}), 5);
        EXPECT_EQ(GRATTS(int16_t{5}), 2);
        EXPECT_EQ(GRATTS(int16_t{6}), 1);
    }
}

TEST_F(DrawTest, TheManagersOptionWordChoosesTheKinds) {
    section("A");
    add_point(10, 10);
    add_text(20, 20, 1, 1.0f, 0);
    add_line(file_, 30, 30, 40, 30);
    // Option word 1 lets only the line through, so neither the point nor the text may show up.
    set_manager_state({1, 0, 1});
    EXPECT_EQ(draw("A", 0x200), 0);
    ASSERT_EQ(cad_test::calls().size(), 1u);
    EXPECT_EQ(cad_test::calls()[0].points, segment(30, 30, 40, 30));
    EXPECT_TRUE(texts().empty());

    // Option word 6 turns the choice round: point and text are drawn and the line is kept out. The
    // point is the first figure, with five recorded points.
    set_manager_state({1, 0, 6});
    EXPECT_EQ(draw("A", 0x200), 0);
    ASSERT_FALSE(cad_test::calls().empty());
    EXPECT_EQ(cad_test::calls()[0].count(), 5) << "the point";
    for (const Call& c : cad_test::calls()) EXPECT_NE(c.points, segment(30, 30, 40, 30));
    EXPECT_EQ(texts().size(), 1u);
    EXPECT_EQ(draw("A", 0), 0) << "without 0x200 every kind";
    EXPECT_EQ(texts().size(), 1u);
}

TEST_F(DrawTest, TextsTakeAValidJustificationAndTheirHeightUnit) {
    section("A");
    struct Case {
        int16_t justification;
        int32_t flags;
        int16_t expected;
        float height;
    };
    // Justifications 16 and 9 are kept, while 7 and -3 fall back to 1. A height of 1.5 comes out
    // as 150, except with flag 0x2000 alone, where it stays 1.5; 0x10000 set as well brings 150
    // back.
    const Case cases[] = {
        {7, 0, 1, 150.0f},
        {16, 0x2000, 16, 1.5f},
        {9, 0x12000, 9, 150.0f},
        {-3, 0x10000, 1, 150.0f},
    };
    // The texts share one position and are told apart by their order alone, so the checks below
    // compare entry i with case i.
    for (const Case& c : cases) add_text(10, 10, c.justification, 1.5f, c.flags);
    EXPECT_EQ(draw("A"), 0);
    ASSERT_EQ(texts().size(), std::size(cases));
    for (size_t i = 0; i < texts().size(); ++i) {
        SCOPED_TRACE(i);
        // The placed text carries the justification in its field `font`, which is why that is
        // compared here.
        EXPECT_EQ(texts()[i].font, cases[i].expected);
        EXPECT_FLOAT_EQ(texts()[i].height, cases[i].height);
        EXPECT_FLOAT_EQ(texts()[i].width, 80.0f);
        EXPECT_EQ(std::string(texts()[i].text, static_cast<size_t>(texts()[i].length)), "ABC");
        EXPECT_DOUBLE_EQ(texts()[i].x, 15.0) << "the second point leads";
    }
}

// A background text is drawn as a site-plan text: its record goes through the
// site plan's text drawing, which lays it out with the plot texts.
TEST_F(DrawTest, TextsAreDrawnAsSitePlanTexts) {
    // Static, so that the observer, which has no captures, can reach it; cleared at once because
    // it would keep its contents if the test were repeated.
    static std::vector<std::string> drawn;
    drawn.clear();
    sitelib::set_text_draw_observer([](char how, const sitelib::TextRecord& t, int16_t) {
        if (how == 'T') drawn.emplace_back(t.text, static_cast<size_t>(t.characters));
    });
    section("A");
    add_text(10, 10, 1, 1.5f, 0);
    EXPECT_EQ(draw("A"), 0);
    // Withdrawn before the assertions, since a failing ASSERT_EQ leaves the test at once and would
    // keep the observer installed for later ones.
    sitelib::set_text_draw_observer(nullptr);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], "ABC");
}

TEST_F(DrawTest, TheStopKeyEndsEveryLevel) {
    section("B");
    // B draws around x = 1 to 2, which is pixel 10 to 20, and A's lines after the reference start
    // at pixel 300. The limit of 100 further down therefore separates the two sections.
    for (int i = 0; i < 30; ++i) add_line(file_, 1, 1 + i, 2, 1 + i);
    section("A");
    add_reference(reference(0, 0, "B"));
    for (int i = 0; i < 5; ++i) add_line(file_, 30, 1 + i, 40, 1 + i);
    GRATTR(int16_t{3}, int16_t{2}, int16_t{6});
    plat::InputEvent esc;
    esc.key = plat::Key::kEscape;
    esc.ch = 27;
    // The key is waiting before drawing begins, so the stop happens inside B, one level below A.
    // The result must still be kDrawStopped at the top, with A's remaining lines left out.
    plat::display_post_event(esc);
    EXPECT_EQ(draw("A"), kDrawStopped);
    EXPECT_LT(cad_test::calls().size(), 30u);
    for (const Call& c : cad_test::calls()) EXPECT_LT(c.points[0], 100) << "nothing of A after the reference";
    // A stopped drawing takes another way out than a finished one, and the caller's colour and
    // attributes must come back there too.
    EXPECT_EQ(GRATTS(int16_t{1}), 6);
    EXPECT_EQ(GRATTS(int16_t{5}), 3);
    EXPECT_EQ(GRATTS(int16_t{6}), 2);
}

// Sections A and B referring to each other under the given names: drawn
// from A, each once.
void DrawTest::cycle_is_passed_over(const char* to_b, const char* to_a) {
    section("A");
    // The two lines lie at different heights, so the figures can be told apart. B is placed 10 to
    // the right, which moves its line (1, 2)-(2, 2) to (11, 2)-(12, 2); a second pass through A
    // would add a third figure.
    add_line(file_, 1, 1, 2, 1);
    add_reference(reference(10, 0, to_b));
    section("B");
    add_line(file_, 1, 2, 2, 2);
    add_reference(reference(10, 0, to_a));
    EXPECT_EQ(draw("A"), 0);
    ASSERT_EQ(cad_test::calls().size(), 2u) << "A, then B once";
    EXPECT_EQ(cad_test::calls()[1].points, segment(11, 2, 12, 2));
}

TEST_F(DrawTest, ACycleOfReferencesIsPassedOver) { cycle_is_passed_over("B", "A"); }

// Section names are the table's upper-case keys: a reference written in
// another case names the same section, for the self-reference check as for
// the guard against cycles.
TEST_F(DrawTest, ReferencesInAnotherCaseNameTheSameSection) {
    // Umlauts too, as the table compares them (code page 850).
    for (const auto& [name, to_itself] : {std::pair{"PLAN", "plan"}, std::pair{"GEB\x8EUDE", "Geb\x84ude"}}) {
        SCOPED_TRACE(to_itself);
        // In code page 850, 0x8E and 0x84 are the upper and lower case of one umlaut, so a
        // comparison that folds only ASCII letters would take the second pair for two sections.
        section(name);
        add_line(file_, 1, 1, 2, 1);
        add_reference(reference(10, 0, to_itself));
        EXPECT_EQ(draw(name), 0);
        EXPECT_EQ(cad_test::calls().size(), 1u) << "the reference to itself draws nothing";
    }
    // A reference to itself that another program wrote (not through
    // GRF_VERW), from a section whose name holds a lower-case umlaut: the
    // drawing knows its outermost section by the table's rule too.
    section("H\x94he");
    add_line(file_, 1, 1, 2, 1);
    // 0x94 and 0x99 are again lower and upper case of one umlaut. Here the section has the
    // lower-case form and the reference the upper-case one, the reverse of the pairs above.
    const Bytes self = reference(10, 0, "H\x99HE");
    const Box at{10, 0, 10, 0};
    int32_t n = 0;
    EXPECT_EQ(GRD_SHR(k0, file_, n, int16_t{13}, k0, at.data(), velk::to_addr(self.data()), int16_t{108}), 0);
    EXPECT_EQ(draw("H\x94he"), 0);
    EXPECT_EQ(cad_test::calls().size(), 1u) << "the section is drawn once, not inside itself";
    cycle_is_passed_over("b", "a");
}

TEST_F(DrawTest, CountsGoOnlyAsFarAsTheFollowUpHolds) {
    section("A");
    Bytes head(14, 0);
    // The head promises 100 points, but the element after it holds 72 bytes, which is three points
    // of 24 bytes. Drawing by the count would run past the data.
    velk::put_le16(&head[10], 100);
    const Bytes pts = points({{10, 10}, {20, 10}, {20, 20}});
    const Box box{10, 10, 20, 20};
    int32_t n = 0;
    GRD_SHR(k0, file_, n, int16_t{21}, k0, box.data(), velk::to_addr(head.data()), int16_t{14});
    // The number is set back to 0 before each write, so that each record goes in as an element of
    // its own and does not replace the one before.
    n = 0;
    GRD_SHR(k0, file_, n, int16_t{22}, k0, box.data(), velk::to_addr(pts.data()), int16_t{72});
    Bytes hatch(14, 0);
    // The same for a hatch: 50 lines are announced, and the 48 bytes that follow hold one line of
    // two points.
    velk::put_le16(&hatch[10], 50);
    Bytes lines(48, 0);
    velk::put_f64(&lines[0], 30);
    velk::put_f64(&lines[8], 30);
    velk::put_f64(&lines[24], 40);
    velk::put_f64(&lines[32], 30);
    n = 0;
    GRD_SHR(k0, file_, n, int16_t{60}, k0, box.data(), velk::to_addr(hatch.data()), int16_t{14});
    n = 0;
    GRD_SHR(k0, file_, n, int16_t{61}, k0, box.data(), velk::to_addr(lines.data()), int16_t{48});
    EXPECT_EQ(draw("A"), 0);
    // The polygon's three points as two segments, then the one hatch line.
    ASSERT_EQ(cad_test::calls().size(), 3u);
    EXPECT_EQ(cad_test::calls()[0].points, segment(10, 10, 20, 10));
    EXPECT_EQ(cad_test::calls()[1].points, segment(20, 10, 20, 20));
    EXPECT_EQ(cad_test::calls()[2].points, segment(30, 30, 40, 30));
}

// ---- Arcs ----

TEST_F(DrawTest, TheBoxOfAnArc) {
    double box[4];
    // Start and end of a whole turn fall on the same point (10, 0), and the box shrinks to it.
    const Bytes full = arc(0, 0, 10, 10, 0.0, 2 * kPi);
    GRF_MBOG(k0, full.data(), box);
    EXPECT_NEAR(box[0], 10.0, 1e-9);
    EXPECT_NEAR(box[2], 10.0, 1e-9) << "a whole turn leaves the start point";
    EXPECT_NEAR(box[1], 0.0, 1e-9);
    EXPECT_NEAR(box[3], 0.0, 1e-9);
    const Bytes half = arc(0, 0, 10, 10, 0.0, kPi);
    GRF_MBOG(k0, half.data(), box);
    // The upper border lies a little above the true top of 10: 10 * (2 - cos 22.5°) = 10 * (2 -
    // 0.9239) = 10.76. The second check states that figure independently of the formula.
    EXPECT_NEAR(box[3], 10.0 * (2.0 - std::cos(kPi / 8.0)), 1e-9);
    EXPECT_NEAR(box[3], 10.76, 0.01);
    EXPECT_NEAR(box[0], -10.0, 1e-9);
    EXPECT_NEAR(box[1], 0.0, 1e-9);
}

TEST_F(DrawTest, ATinySweepIsOneStraight) {
    // A sweep of 0.01 at radius 10 is about 0.1 long, one pixel in this view, so a single straight
    // is enough.
    const Bytes a = arc(30, 30, 10, 10, 0.0, 0.01);
    // Starts at a value other than 0, so that the check shows the call has really set it.
    int16_t result = 5;
    cad_test::calls().clear();
    BOG_DARST(int16_t{2}, a.data(), result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(cad_test::calls().size(), 1u);
    EXPECT_EQ(cad_test::calls()[0].count(), 2);
    BOG_DARST(k0, a.data(), result);
    // Mode 2 went to the screen and mode 0 to the plot: the two primitives are the move to the
    // start, with pen 0, and the line to the end, with pen 1. The count covers both calls, so the
    // screen call added none.
    ASSERT_EQ(primitives().size(), 2u);
    EXPECT_EQ(primitives()[0].pen, 0);
    EXPECT_EQ(primitives()[1].pen, 1);
    EXPECT_FLOAT_EQ(primitives()[1].v[0], static_cast<float>(30 + 10 * std::cos(0.01)));
}

TEST_F(DrawTest, AnEllipseIsACircleOnTheScreenAndAnEllipseInThePlot) {
    const Bytes a = arc(30, 30, 20, 10, 0.0, kPi / 2);
    int16_t result = 0;
    cad_test::calls().clear();
    BOG_DARST(int16_t{2}, a.data(), result);
    ASSERT_FALSE(cad_test::calls().empty());
    const auto [cx, cy] = px(30, 30);
    for (const Call& c : cad_test::calls())
        for (int i = 0; i < c.count(); ++i)
            EXPECT_NEAR(std::hypot(c.points[2 * i] - cx, c.points[2 * i + 1] - cy), 200.0, 2.0);
    BOG_DARST(k0, a.data(), result);
    ASSERT_EQ(primitives().size(), 1u);
    EXPECT_EQ(primitives()[0].kind, 'E');
    EXPECT_FLOAT_EQ(primitives()[0].v[2], 20.0f);
    EXPECT_FLOAT_EQ(primitives()[0].v[3], 10.0f);
    // BOG_DARST is called directly, so the ellipse must be removed here before the next primitive
    // can be counted.
    primitives().clear();
    const Bytes circle = arc(30, 30, 10, 10, 0.0, kPi / 2, 0.5);
    Bytes placed = circle;  // the start point where the axis rotation puts it
    // arc() does not turn its points, so the start is moved by hand to angle 0.5. With a start
    // angle of 0 and a rotation of 0.5, the plot's circle must begin at 0.5.
    velk::put_f64(&placed[10], 30 + 10 * std::cos(0.5));
    velk::put_f64(&placed[18], 30 + 10 * std::sin(0.5));
    BOG_DARST(k0, placed.data(), result);
    ASSERT_EQ(primitives().size(), 1u);
    EXPECT_EQ(primitives()[0].kind, 'K');
    EXPECT_FLOAT_EQ(primitives()[0].v[3], 0.5f) << "the plot adds the rotation";
}

// Arcs drawn into the plot end in the plot file of the job: the object's
// records read back are the ellipse of the first arc and the move and draw
// of the second.
TEST_F(DrawTest, BackgroundArcsEndInThePlotFile) {
    int16_t status = 9;
    PLFAUF(k0, "BOG", 3, "PLOTNAME", 8, k0, status);
    ASSERT_EQ(status, 0);
    int16_t result = 5;
    BOG_DARST(k0, arc(30, 30, 20, 10, 0.0, kPi / 2).data(), result);
    BOG_DARST(k0, arc(30, 30, 10, 10, 0.0, 0.01).data(), result);
    // The plot must be closed before its file is read back below; both arcs belong to the one
    // object of this job.
    ASSERT_EQ(PLFZU(), 0);

    const std::string file = file_damage::read_file("BOG.PLT");
    PltHeader head{};
    ASSERT_GE(file.size(), sizeof head);
    std::memcpy(&head, file.data(), sizeof head);
    ASSERT_EQ(head.entries, 2);
    PltContent object{};
    // Skips 20 bytes past byte 100 to reach the entry of the object named after the job, padded
    // with blanks to eight characters. Its offset and length are what PLT_OBJ_LES needs further
    // down.
    std::memcpy(&object, file.data() + 100 + 20, sizeof object);
    EXPECT_EQ(std::string(object.name, 8), "BOG     ");
    // The reading side is opened in steps, administration, file, then table, and taken down in
    // reverse order at the end of the test.
    ASSERT_EQ(PLT_VERW_AUFZU(k0), 0);
    ASSERT_EQ(PLT_LESAUF("BOG.PLT", 7), 0);
    ASSERT_EQ(PLT_TAB(int16_t{-2}), 0);
    ASSERT_EQ(PLT_TAB(k0), 0);
    PltObject o{};
    ASSERT_EQ(PLT_OBJ_LES(plotfile::open_file(), object.offset, object.length, o), 0);
    ASSERT_EQ(PLT_OBJ_FREIPOS(o.table), o.table);
    std::vector<int> kinds;
    uint8_t record[140];
    int32_t pos = 1;
    // Mode 1 fetches the first record and mode 2 each following one, until the result is no longer
    // positive. The first byte of a record is its kind: 0x22 for the ellipse, then 0x10 and 0x11
    // for the move and the draw.
    for (int16_t mode = 1; MEM_SATZ_LES(mode, pos, record) > 0; mode = 2) kinds.push_back(record[0]);
    EXPECT_EQ(kinds, (std::vector<int>{0x22, 0x10, 0x11}));
    PLT_TAB(int16_t{-1});
    PLT_DATEI_ZU();
    PLT_VERW_AUFZU(int16_t{-1});
}

TEST_F(DrawTest, AHugeRadiusIsAPolyline) {
    // The sweep is small, but at this radius the arc is about 100000 long, so it must not collapse
    // into one straight as the tiny arc does. It goes out as one move and then lines, ending at y
    // = 1.0E8 * sin(0.001).
    const Bytes a = arc(0, 0, 1.0E8, 1.0E8, 0.0, 0.001);
    int16_t result = 0;
    BOG_DARST(k0, a.data(), result);
    ASSERT_GT(primitives().size(), 2u);
    EXPECT_EQ(primitives()[0].kind, 'P');
    EXPECT_EQ(primitives()[0].pen, 0);
    for (size_t i = 1; i < primitives().size(); ++i) {
        EXPECT_EQ(primitives()[i].kind, 'P');
        EXPECT_EQ(primitives()[i].pen, 1);
    }
    EXPECT_NEAR(primitives().back().v[1], 1.0E8 * std::sin(0.001), 1.0);
}

TEST_F(DrawTest, DamagedArcsDrawBoundedOrNothing) {
    int16_t result = 0;
    Bytes bad = arc(30, 30, 10, 10, 0.0, 1.0);
    // Byte 90 holds the end angle; when it is not a number, nothing may reach the plot.
    velk::put_f64(&bad[90], std::nan(""));
    BOG_DARST(k0, bad.data(), result);
    EXPECT_TRUE(primitives().empty());
    const Bytes wild = arc(30, 30, 1.0E300, 1.0E-300, 0.0, 1.0E30);
    BOG_DARST(k0, wild.data(), result);
    // Extreme axes and a sweep of 1.0E30 must still end after a bounded number of steps. The list
    // was empty before this arc, so the limit applies to it alone.
    EXPECT_LE(primitives().size(), 10001u);
}

}  // namespace
}  // namespace drw_test
