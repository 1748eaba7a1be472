// Stations, perpendicular distances and small points on an alignment in a
// CAD session, the parallels menu, the drawing-menu options and the
// result masks of distance measuring.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "alloc_walk.h"
#include "alnbase/geom.h"
#include "iofail_walk.h"
#include "session_fixture.h"
#include "platform/loader.h"
#include "screen/colors.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"

namespace {

using namespace alndraw_session;

// A straight of 100 m heading east through the middle of the view.
class Stations : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        GRFAUS(int16_t{0}, -20.f, -80.f, 140.f, 80.f);
        view(lo_e_, lo_n_, hi_e_, hi_n_);
        e0_ = 0;
        n0_ = (lo_n_ + hi_n_) / 2;
        straight(1, e0_, e0_ + 100, n0_);
    }
    int16_t station(int16_t mode, Rec& r, float distance = 0.0f) {
        int16_t number = 1;
        float d = distance;
        return AXZ_STWAHL(mode, int16_t{0}, int16_t{0}, number, d, r.data());
    }
    double lo_e_ = 0, lo_n_ = 0, hi_e_ = 0, hi_n_ = 0, e0_ = 0, n0_ = 0;
};

// A typed station beyond the end is refused unless the range is not
// checked; a difference of 0 takes the reference station.
TEST_F(Stations, TypedStationsAndDifferences) {
    Rec r{};
    type("S150");
    enter();  // "Station liegt ausserhalb der berechneten Achse!"
    type("S50");
    EXPECT_EQ(station(int16_t{2048}, r), 30001);
    EXPECT_EQ(f64(r, 8), 50);
    EXPECT_NEAR(f64(r, 32), e0_ + 50, 1e-9);

    type("S150");
    EXPECT_EQ(station(int16_t{256 + 2048}, r), 30001);
    EXPECT_NEAR(f64(r, 32), e0_ + 150, 1e-9) << "on the tangent beyond the end";

    velk::put_f64(&r[8], 30.0);
    type("d0");
    EXPECT_EQ(station(int16_t{1 + 2048}, r), 30001);
    EXPECT_EQ(f64(r, 8), 30);
    EXPECT_FALSE(ran_out());
}

// The confirmation mask: the marked button takes Enter; the right mouse
// button on "OK" confirms; Tab moves on to the next button.
TEST_F(Stations, TheConfirmationMask) {
    struct Case {
        int16_t flags;
        bool general;  // bit 0 of the general option word
        std::vector<int16_t> keys;
        int16_t expected;
    } cases[] = {
        {1, true, {13}, 1},    {0, false, {13}, 1},         {0, true, {13}, 0},    {0, true, {902}, 0},
        {1, true, {9, 13}, 0}, {1, true, {9, 9, 13}, 9999}, {1, true, {27}, 9999},
    };
    const Rec r = main_point(0, 20, e0_ + 20, n0_, 0, 0);
    for (const Case& c : cases) {
        AXZ_VFLAG(c.general ? int16_t{1} : int16_t{2}, int16_t{0});
        for (int16_t k : c.keys) steps().push_back(key(k));
        EXPECT_EQ(STA_BEST(c.flags, int16_t{1}, 0.0f, r.data()), c.expected) << c.flags << c.general << c.keys.size();
    }
    EXPECT_FALSE(ran_out());
}

// A parallel at 5 to the right of an eastward straight lies 5 m south.
TEST_F(Stations, ParallelsLieToTheRight) {
    Rec r{};
    type("S20");
    EXPECT_EQ(station(int16_t{2048}, r, 5.0f), 30001);
    EXPECT_NEAR(f64(r, 32), e0_ + 20, 1e-9);
    EXPECT_NEAR(f64(r, 40), n0_ - 5, 1e-6);
    EXPECT_EQ(f64(r, 24), 0.0) << "a chosen station has no element length";
}

// In main-point mode a click takes the station of the nearest main point.
TEST_F(Stations, MainPointMode) {
    Rec r{};
    click("Hauptpunkt");
    click_at(e0_ + 90, n0_ + 3);
    EXPECT_EQ(station(int16_t{2048}, r), 30000);
    EXPECT_EQ(f64(r, 8), 100);
    EXPECT_FALSE(ran_out());
}

// "Differenzstation" in the confirmation mask: the point mark moves to the
// new station; when the alignment can no longer be evaluated the choice
// ends with that answer instead of showing the old record again.
TEST_F(Stations, TheDifferenceStationMovesTheMarkOrEndsTheChoice) {
    Rec r{};
    type("S20");
    enter();  // "Differenzstation", marked
    type("d10");
    int at_new = -1, at_old = -1;
    meanwhile([&] {
        at_new = alnbase::kon_points_at(e0_ + 30, n0_);
        at_old = alnbase::kon_points_at(e0_ + 20, n0_);
    });
    steps().push_back(key(9));
    enter();  // "OK"
    EXPECT_EQ(station(int16_t{1024}, r), 30000);
    EXPECT_EQ(f64(r, 8), 30);
    EXPECT_EQ(at_new, 1);
    EXPECT_EQ(at_old, 0);
    EXPECT_TRUE(steps().empty());

    type("S20");
    enter();
    meanwhile([] { AX_CLR(int16_t{0}, int16_t{1}); });
    type("d10");
    EXPECT_LT(station(int16_t{1024}, r), 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// "Abbruch" in the confirmation shown again after a difference station asks
// for the station anew, and a cross-hair click then gives its station.
TEST_F(Stations, AfterADifferenceAndAbbruchAClickStillGivesAStation) {
    Rec r{};
    click_at(e0_ + 20, n0_);
    enter();  // "Differenzstation", marked
    type("d10");
    for (int16_t k : {9, 9, 13}) steps().push_back(key(k));  // "Abbruch"
    click_at(e0_ + 40, n0_);
    steps().push_back(key(9));
    enter();  // "OK"
    EXPECT_EQ(station(int16_t{1024}, r), 30000);
    EXPECT_NEAR(f64(r, 8), 40, 0.5);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// The small point stays on show while the user clicks into the drawing; a
// menu item ends the showing with its code.
TEST_F(Stations, ShowingASmallPointWaitsForAMenuCode) {
    EXPECT_GT(CMENU(int16_t{8125}, int16_t{0}, int16_t{0}), 0);
    type("1");
    click("OK");  // the alignment
    type("S20");
    enter();  // confirms the station
    click_at(e0_ + 35, n0_ + 3);
    enter();  // confirms the small point
    bool shown = false;
    click_at(e0_ + 60, n0_ - 10);
    meanwhile([&] {
        for (int16_t row = 0; row < 40 && !shown; ++row) {
            std::string line;
            for (int16_t c = 0; c < 100; ++c) {
                uint8_t ch = ' ';
                uint16_t a = 0;
                line += screen::screen_cell(row, c, ch, a) ? static_cast<char>(ch) : ' ';
            }
            shown = line.find("Rechtswert:") != std::string::npos;
        }
    });
    click("zur");
    int16_t code = -1;
    EXPECT_EQ(AXKP_ZEIG(code), 0);
    EXPECT_EQ(code, 9999) << "the menu item's code";
    EXPECT_TRUE(shown) << "the small point's easting and northing after the click";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    CMENUR();
}

// The row of the station mask that shows the station, empty when none does.
std::string shown_station() {
    for (int16_t p = 1; p <= screen::window_count(); ++p) {
        const WindowRecord* w = screen::window_at(p);
        for (int16_t r = 0; w != nullptr && r < 4; ++r) {
            const std::string t = screen::window_row(w->number, r);
            if (t.rfind(" S:", 0) == 0) return t;
        }
    }
    return "";
}

// "Station zeigen" runs over its own menu, whose cross-hair keeps code 10:
// "*Hauptpunkt" takes the station of the nearest main point there too.
TEST_F(Stations, ShowingStationsSnapsToTheNearestMainPoint) {
    type("1");
    click("OK");
    click("Hauptpunkt");
    click_at(e0_ + 90, n0_ + 3);
    std::string shown;
    meanwhile([&shown] { shown = shown_station(); });
    click("zur");
    ZEI_STAT();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_NE(shown.find("100.000"), std::string::npos) << shown;
}

// A small point at +2 (-2) on an eastward alignment lies 2 m south (north);
// a clicked point gives its own perpendicular distance at the chosen
// station; with bit 4096 the station point itself is returned.
TEST_F(Stations, SmallPoints) {
    struct Case {
        int16_t mode;
        const char* distance;
        double de, dn;
    } cases[] = {{1024, "A2", 0, -2}, {1024, "A-2", 0, 2}, {1024, nullptr, 0, 3}, {1024 + 4096, nullptr, 0, 0}};
    for (const Case& c : cases) {
        type("S20");
        enter();  // confirms the station
        if ((c.mode & 4096) == 0) {
            if (c.distance != nullptr)
                type(c.distance);
            else
                click_at(e0_ + 35, n0_ + 3);
        }
        enter();  // confirms the small point
        int16_t number = 1, zero = 0;
        float d = 0.0f;
        Rec r{};
        const int16_t result = AXZ_KLPKT(c.mode, zero, zero, zero, zero, zero, zero, zero, zero, number, d, r.data());
        EXPECT_EQ(result, 0) << c.mode;
        EXPECT_NEAR(f64(r, 32), e0_ + 20 + c.de, 1e-6) << c.mode;
        // A click is a pixel of the screen.
        EXPECT_NEAR(f64(r, 40), n0_ + c.dn, c.distance == nullptr && (c.mode & 4096) == 0 ? 0.2 : 1e-6) << c.mode;
    }
    EXPECT_FALSE(ran_out());
}

// A small point left by an item of the caller's distance menu hands back
// the station point as far as it was filled.
TEST_F(Stations, SmallPointLeftByAMenuCodeHandsBackTheStation) {
    type("S20");
    enter();          // confirms the station
    click("Textgr");  // an item of the distance menu given (code 200)
    int16_t number = 1, zero = 0, menu = 8065;
    float d = 0.0f;
    Rec r{};
    EXPECT_EQ(AXZ_KLPKT(int16_t{1024}, zero, zero, zero, zero, zero, zero, zero, menu, number, d, r.data()), 200);
    EXPECT_EQ(f64(r, 8), 20);
    EXPECT_NEAR(f64(r, 32), e0_ + 20, 1e-6);
    EXPECT_NEAR(f64(r, 40), n0_, 1e-6);
    EXPECT_FALSE(ran_out());
}

// The view-section dialogue while the distance is asked: afterwards the
// station mask is shown and the input goes on as it was, here picking an
// existing point (4711 at 12.25, 7.5 of the stand-in point database).
TEST_F(Stations, SectionDuringTheDistanceKeepsTheInputAsItWas) {
    const std::string dir = std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/";
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    const auto screen_has = [](const std::string& text) { return !screen_line_with(text).empty(); };
    bool shown = false;
    click("vorh. Punkt");
    click("Ausschnitt");
    meanwhile([&] { shown = screen_has("12.250"); });
    click_at(12.5, 7.25);
    click_at(12.0, 7.75);  // the same point again: taken
    Rec r = main_point(0, 12.25, 12.25, n0_, 0, 0);
    int16_t zero = 0, number = 1;
    EXPECT_EQ(AXZ_AXAB(zero, zero, zero, number, 0.0f, r.data()), 30000);
    EXPECT_TRUE(shown) << "the station mask";
    EXPECT_EQ(f64(r, 32), 12.25);
    EXPECT_EQ(f64(r, 40), 7.5) << "the point's own coordinates";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    NEEDSYMB(int16_t{1}, int16_t{3}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// Parallels: a distance of 0 is refused and asked again; the 101st parallel
// is refused with the table's size.
TEST_F(Stations, DefiningParallels) {
    click("vereinbaren");
    type("1");
    click("OK");
    type("A0");
    enter();  // "Abstand der Achsparallelen muss > 0 sein!"
    type("A5");
    click("zur");  // leaves the distance input
    click("zur");  // leaves the parallels menu
    AXPARA(int16_t{0});
    int16_t n = 0;
    float off = 0.0f;
    ZEITAB(int16_t{11}, n, off);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(off, 5.0f);
    ZEITAB(int16_t{12}, n, off);
    EXPECT_EQ(n, -1) << "one parallel";
    for (int i = 1; i < 100; ++i) {
        int16_t k = 1;
        float o = static_cast<float>(10 + i);
        ZEITAB(int16_t{0}, k, o);
    }
    click("vereinbaren");
    enter();  // "Maximal koennen 100 Achsen gezeichnet werden!"
    click("zur");
    AXPARA(int16_t{0});
    int walked = 0;
    for (ZEITAB(int16_t{11}, n, off); n != -1; ZEITAB(int16_t{12}, n, off)) ++walked;
    EXPECT_EQ(walked, 100);
    EXPECT_FALSE(ran_out());
}

// The point-to-point result shows the direction in gon: east 100, north 0,
// west 300; two identical points show 0 and 0.
TEST_F(Stations, PointToPointResult) {
    struct Case {
        double e2, n2, distance, direction;
    } cases[] = {{10, 0, 10, 100}, {0, 10, 10, 0}, {-10, 0, 10, 300}, {0, 0, 0, 0}};
    const int16_t w = CEDFEN(int16_t{0});
    std::vector<uint16_t> fields;
    for (const Case& c : cases) {
        AB_ERGMSK(0.0, 0.0, c.e2, c.n2, c.distance);
        const std::string row = row_text(w, 1);
        std::string field = row.substr(44, 10);
        for (char& ch : field)
            if (ch == '_') ch = ' ';
        const double shown = std::atof(field.c_str());
        EXPECT_NEAR(shown, c.direction, 1e-9) << row;
        const std::string first = row_text(w, 0);
        std::string d = first.substr(43, 11);
        for (char& ch : d)
            if (ch == '_') ch = ' ';
        EXPECT_NEAR(std::atof(d.c_str()), c.distance, 1e-9) << first;
        fields.push_back(attribute(w, 1, 50));
        fields.push_back(attribute(w, 0, 50));
    }
    // Display only: the fields stand in the field editor's inactive colour.
    for (uint16_t a : fields) EXPECT_EQ(a, static_cast<uint16_t>(BFARBE(int16_t{27})));
    RWIND();
}

}  // namespace

namespace {

using namespace alndraw_session;

// The alignment items of the drawing menu: check marks mirror the option
// bits after every call; switching alignments off and on restores the
// parallels and labels, unless another code came in between.
class DrawingMenu : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        std::string menu = item("Zeichnen", 0);
        for (int n = 1; n <= 7; ++n) menu += item(" Option " + std::to_string(n), static_cast<int16_t>(300 + n));
        menu += item(
            "zur\x81"
            "ck",
            9999);
        std::vector<velk::texttab::Text> texts{{kMenu, menu}};
        std::string error;
        ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
        own_ = velk::texttab::build_table(texts);
        ASSERT_GE(velk::texts::register_table(kOwnTexts, own_.data(), static_cast<uint32_t>(own_.size())), 0);
        EXPECT_GT(CMENU(kMenu, int16_t{0}, int16_t{0}), 0);
    }
    void TearDown() override {
        CMENUR();
        velk::texts::unregister_table(kOwnTexts);
        SessionTest::TearDown();
    }
    // Which of the items 301 to 307 carry a check mark, as bits 0 to 6.
    static int marks() {
        int m = 0;
        const int16_t w = menu_window();
        for (int r = 0; r < 40; ++r) {
            const std::string row = row_text(w, r);
            const size_t at = row.find("Option ");
            if (at == std::string::npos || at == 0) continue;
            if (row[at - 1] == '*') m |= 1 << (row[at + 7] - '1');
        }
        return m;
    }
    static constexpr int16_t kMenu = 20650;
    static constexpr uint32_t kOwnTexts = 4712;
    std::vector<uint8_t> own_;
};

TEST_F(DrawingMenu, OptionsAndTheirMarks) {
    for (int16_t bit : {0, 1, 2}) AXZ_FLAG(int16_t{1}, bit);
    AZEICH(int16_t{0});
    EXPECT_EQ(marks(), 7);
    AZEICH(int16_t{301});  // alignments off: parallels and labels too
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{1}), 0);
    EXPECT_EQ(marks(), 0);
    click("zur");  // the alignment list
    AZEICH(int16_t{301});
    EXPECT_EQ(marks(), 7) << "parallels and labels restored";
    AZEICH(int16_t{301});
    AZEICH(int16_t{0});  // another code: nothing is remembered
    click("zur");
    AZEICH(int16_t{301});
    EXPECT_EQ(marks(), 1);
    AZEICH(int16_t{307});
    EXPECT_EQ(marks(), 1 + 64);
    AZEICH(int16_t{301});
    click("zur");  // the parallels menu
    AZEICH(int16_t{302});
    EXPECT_EQ(marks(), 2 + 1 + 64) << "parallels on switch alignments on";
    EXPECT_FALSE(ran_out());
}

}  // namespace

namespace {

using namespace alndraw_session;

class MoreMenus : public Stations {
  protected:
    // While the input waits, reads the rows of the topmost window into `box`
    // (each followed by `row_end`), then answers it with Enter.
    static void read_box_then_enter(std::string& box, const char* row_end = "") {
        meanwhile([&box, row_end] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            for (int16_t r = 0; r < w.bottom - w.top - 1; ++r) box += screen::window_row(w.number, r) + row_end;
        });
        enter();
    }
    // The labels of the current menu that carry a check mark.
    static std::string checked() {
        std::string out;
        const int16_t w = menu_window();
        for (int r = 0; r < 40; ++r) {
            const std::string row = row_text(w, r);
            const size_t at = row.find('*');
            if (at == std::string::npos || at + 1 >= row.size() || row[at + 1] == '*') continue;
            size_t end = row.find_last_not_of(' ');
            out += row.substr(at + 1, end - at) + "|";
        }
        return out;
    }
};

// A new text size from the labelling menu sets width and height alike.
TEST_F(MoreMenus, ANewTextSizeSetsWidthAndHeight) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    std::array<uint8_t, 20> s{};
    velk::put_le16(&s[4], 8);
    velk::put_le16(&s[6], 12);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 0);
    ASTATUS(int16_t{1});
    click("Textgr");
    for (int k : {int{'1'}, int{'5'}, 10}) steps().push_back(key(static_cast<int16_t>(k)));  // 10: OK
    click("zur");
    ACHSBSR();
    ASTATUS(int16_t{2});
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 20);
    EXPECT_EQ(velk::get_i16(&s[4]), 15);
    EXPECT_EQ(velk::get_i16(&s[6]), 15);
    EXPECT_FALSE(ran_out());
    CNF_RESET();
}

// Exactly one of each pair of text-alignment items is marked, and the
// choice is written to the alignment.
TEST_F(MoreMenus, TextAlignment) {
    std::vector<std::string> seen_marks;
    const auto look = [&seen_marks] { seen_marks.push_back(checked()); };
    meanwhile(look);
    click("rechts");
    meanwhile(look);
    click("Stat.richtg.");
    meanwhile(look);
    click("zur");
    AXZ_ZEICH(int16_t{0}, int16_t{1});
    ASSERT_EQ(seen_marks.size(), 3u);
    EXPECT_EQ(seen_marks[0], "standard|lesbar|");
    EXPECT_EQ(seen_marks[1], "rechts|lesbar|");
    EXPECT_EQ(seen_marks[2], "rechts|Stat.richtg.|");
    const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
    ASSERT_GT(h, 0);
    int16_t word = 0;
    EXPECT_EQ(AX_HDRI2(int16_t{3}, h, word), 0);
    EXPECT_EQ(word, 1 + 64);
    AX_ZU(int16_t{0}, h);
    EXPECT_FALSE(ran_out());
}

// A text alignment whose header word cannot be written (the alignment
// file's write fails): the user is told with the alignment's number, and
// the menu goes on marking what the file holds, which "zurück" keeps.
TEST_F(MoreMenus, ATextAlignmentThatCannotBeWrittenIsToldAndNotMarked) {
    std::vector<std::string> seen_marks;
    const auto look = [&seen_marks] { seen_marks.push_back(checked()); };
    meanwhile([] { plat::io_fail_arm(1, plat::IoFault::kFail, "ACHSHPKT.MDS"); });
    click("links");
    bool told = false;
    Step message = key(13);
    message.check = [&told] {
        for (int w = 1; w < 4096 && !told; ++w)
            for (int r = 0; r < 4 && !told; ++r)
                told = row_text(static_cast<int16_t>(w), r).find("Textausrichtung der Achse 1 ") != std::string::npos;
    };
    steps().push_back(message);
    meanwhile(look);
    click("zur");
    AXZ_ZEICH(int16_t{0}, int16_t{1});
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired) << "the header was to be written";
    EXPECT_TRUE(told) << "the user is told";
    ASSERT_EQ(seen_marks.size(), 1u);
    EXPECT_EQ(seen_marks[0], "standard|lesbar|") << "what the file holds";
    const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
    ASSERT_GT(h, 0);
    int16_t word = -1;
    EXPECT_EQ(AX_HDRI2(int16_t{3}, h, word), 0);
    EXPECT_EQ(word, 0);
    AX_ZU(int16_t{0}, h);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// Removing the parallels of an alignment that has none changes nothing and
// asks for the next alignment.
TEST_F(MoreMenus, RemovingParallelsOfAnAlignmentWithoutThem) {
    straight(2, 0, 50, 20);
    int16_t n = 2;
    float off = 3.0f;
    ZEITAB(int16_t{0}, n, off);
    click("achsweise");
    type("1");
    click("OK");
    click("Abbruch");
    click("zur");
    AXPARA(int16_t{0});
    ZEITAB(int16_t{11}, n, off);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(off, 3.0f);
    EXPECT_FALSE(ran_out());
}

// "vereinbaren" on an alignment without main points: no distance can be
// taken on it, so the box names the alignment and the menu waits for its
// next item (asking again would read no key and never end); the table of
// parallels and the windows are as they were.
TEST_F(MoreMenus, ParallelsOfAnAlignmentWithoutMainPoints) {
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{3}, c);
    ASSERT_GT(h, 0);
    AX_ZU(int16_t{0}, h);
    const auto top = [] { return screen::window_at(screen::window_count())->number; };
    const int16_t windows = screen::window_count(), window = top();
    click("vereinbaren");
    type("3");
    click("OK");
    std::string box;
    read_box_then_enter(box, "\n");
    click("zur");
    AXPARA(int16_t{0});
    EXPECT_NE(box.find("Achse 3 enth"), std::string::npos) << box;
    EXPECT_NE(box.find("keine Hauptpunkte!"), std::string::npos) << box;
    int16_t n = 0;
    float off = 0.0f;
    ZEITAB(int16_t{11}, n, off);
    EXPECT_EQ(n, -1) << "no parallel";
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_EQ(top(), window);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// Saving the drawing state with each write of the project file failing or
// coming short: the box says so, and the project file holds the former
// records or the new ones, never a part.
TEST_F(MoreMenus, ASaveOfTheDrawingStateThatFailsIsToldAndLosesNothing) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    std::array<uint8_t, 20> before{};
    std::string box;
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 AXZ_FLAG(int16_t{2}, int16_t{2});
                 ASTATUS(int16_t{2});
                 ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, before.data(), int16_t{20}), 20);
                 AXZ_FLAG(int16_t{1}, int16_t{2});
                 box.clear();
                 steps().clear();
                 read_box_then_enter(box);
             },
             [] {
                 ASTATUS(int16_t{2});
                 return int64_t{0};
             },
             [&](bool fired, int64_t) {
                 steps().clear();
                 std::array<uint8_t, 20> now{};
                 ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, now.data(), int16_t{20}), 20);
                 const bool saved = (velk::get_le16(&now[0]) & 4) != 0;
                 EXPECT_TRUE(now == before || saved) << "a record half written";
                 const bool told = box.find("konnten nicht gespeichert werden!") != std::string::npos;
                 if (!saved) {
                     EXPECT_TRUE(fired);
                     EXPECT_TRUE(told) << "the settings were lost without a word: " << box;
                 }
                 if (!fired) {
                     EXPECT_FALSE(told);
                 }
             }},
            fault);
        EXPECT_GT(calls, 0);
    }
}

// Saving and loading the drawing state with each allocation refused: no
// exception leaves, a state not saved is told, the project file holds the
// former record or the new one, and no window is left behind.
TEST_F(MoreMenus, TheDrawingStateWithEachAllocationRefused) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    std::array<uint8_t, 20> before{};
    std::string box;
    int windows = 0;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            // A fresh state: a step whose load could not read a record
            // leaves the records to the file until the next load.
            ASTATUS(int16_t{0});
            AXZ_FLAG(int16_t{2}, int16_t{2});
            ASTATUS(int16_t{2});
            ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, before.data(), int16_t{20}), 20);
            AXZ_FLAG(int16_t{1}, int16_t{2});
            box.clear();
            steps().clear();
            read_box_then_enter(box);
            windows = screen::window_count();
        },
        [] {
            ASTATUS(int16_t{2});
            ASTATUS(int16_t{1});
            return int64_t{AXZ_FLAG(int16_t{0}, int16_t{2})};
        },
        [&](const plat_test::AllocStep& step, int64_t flag) {
            steps().clear();
            EXPECT_EQ(screen::window_count(), windows);
            std::array<uint8_t, 20> now{};
            ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, now.data(), int16_t{20}), 20);
            const bool saved = (velk::get_le16(&now[0]) & 4) != 0;
            EXPECT_TRUE(now == before || saved) << "a record half written";
            const bool told = box.find("konnten nicht gespeichert werden!") != std::string::npos;
            if (!saved) {
                EXPECT_TRUE(step.refused);
                EXPECT_TRUE(told) << "the settings were lost without a word: " << box;
            }
            if (!step.refused) {
                EXPECT_EQ(flag, 1);
                EXPECT_FALSE(told);
            }
        });
    // The configuration file's writes take no memory of their own: a run
    // with nothing to refuse is a whole one.
    EXPECT_GE(allocations, 0);
}

// A session's load and save of the drawing state with each read of the
// project file failing: a record the load could not read is not stored over
// with the defaults the session ran on; both records keep what the project
// file held and the box says the state was not stored. The table of
// parallels is never lost.
TEST_F(MoreMenus, ARecordTheLoadCouldNotReadIsNotStoredOver) {
    CNF_RESET();
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    straight(1, 10, 50, 10);
    straight(2, 10, 50, 30);
    std::array<uint8_t, 20> state{};
    velk::put_le16(&state[0], 3);  // both option bits
    velk::put_le16(&state[2], 2);
    velk::put_le16(&state[4], 8);
    velk::put_le16(&state[6], 8);
    std::array<uint8_t, 600> table{};
    velk::put_le16(&table[0], 1);
    velk::put_f32(&table[2], 5.0f);
    velk::put_le16(&table[6], 2);
    velk::put_f32(&table[8], -5.0f);
    std::string box;
    const int64_t reads = plat_test::failure_walk(
        {[&] {
             ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10403}, state.data(), int16_t{20}), 0);
             ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10404}, table.data(), int16_t{600}), 0);
             box.clear();
             steps().clear();
             read_box_then_enter(box);
         },
         [] {
             ASTATUS(int16_t{1});
             AXZ_FLAG(int16_t{1}, int16_t{2});  // the user's change in the session
             ASTATUS(int16_t{2});
             return int64_t{0};
         },
         [&](bool fired, int64_t) {
             steps().clear();
             std::array<uint8_t, 20> s{};
             std::array<uint8_t, 600> t{};
             ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 20);
             ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10404}, t.data(), int16_t{600}), 600);
             EXPECT_TRUE(t == table) << "the parallels were stored over";
             std::array<uint8_t, 20> saved = state;
             velk::put_le16(&saved[0], 7);
             EXPECT_TRUE(s == state || s == saved)
                 << "options " << velk::get_le16(&s[0]) << " count " << velk::get_i16(&s[2]);
             const bool told = box.find("konnten nicht gespeichert werden!") != std::string::npos;
             if (s == state) {
                 EXPECT_TRUE(fired);
                 EXPECT_TRUE(told) << "the state was not stored without a word: " << box;
             }
             if (!fired) {
                 EXPECT_TRUE(s == saved);
                 EXPECT_FALSE(told);
             }
         }},
        plat::IoFault::kRead, "VELK7.PRD");
    EXPECT_GE(reads, 2);  // both records were read
}

// Measuring against an alignment without main points says so and asks for
// an alignment again.
TEST_F(MoreMenus, MeasuringAgainstAnAlignmentWithoutMainPoints) {
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{3}, c);
    ASSERT_GT(h, 0);
    AX_ZU(int16_t{0}, h);
    type("3");
    click("OK");
    enter();  // "Achse 3 enthaelt keine Hauptpunkte!"
    click("Abbruch");
    AB_AX_PK();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

}  // namespace

namespace {

using namespace alndraw_session;

// The element box of a straight shows radius 0 at its start, the picked
// point and its end; on the screen the values stand in the value colour,
// the labels do not.
TEST_F(Stations, ElementInformationOfAStraight) {
    type("1");
    click("OK");
    click_at(e0_ + 30, n0_);
    std::string row;
    uint16_t label_colour = 0, value_colour = 0;
    meanwhile([&] {
        for (int k = 0; k <= 8 && row.empty(); ++k)
            for (int j = 0; j <= 8 && row.empty(); ++j)
                for (int r = 0; r < 9; ++r) {
                    const std::string text = screen::window_row(static_cast<int16_t>(256 * k + j), int16_t(r));
                    if (text.rfind("Radius", 0) == 0) row = text;
                }
        for (int16_t r = 0; r < 60; ++r) {
            std::string line;
            std::vector<uint16_t> colours;
            for (int16_t c = 0; c < 160; ++c) {
                uint8_t ch = ' ';
                uint16_t a = 0;
                line += screen::screen_cell(r, c, ch, a) ? static_cast<char>(ch) : ' ';
                colours.push_back(a);
            }
            const size_t label = line.find("Radius  ");
            if (label == std::string::npos) continue;
            const size_t value = line.find("0.000", label);
            if (value == std::string::npos) continue;
            label_colour = colours[label];
            value_colour = colours[value];
            break;
        }
    });
    click("zur");
    AX_ELMT();
    EXPECT_EQ(row.substr(0, 8), "Radius  ") << row;
    EXPECT_EQ(row.find_first_of("123456789"), std::string::npos) << row;
    EXPECT_NE(row.find("0.000"), std::string::npos) << row;
    EXPECT_EQ(value_colour, static_cast<uint16_t>(BFARBE(int16_t{27})));
    EXPECT_NE(label_colour, value_colour);
    EXPECT_FALSE(ran_out());
}

// A left-hand clothoid (type code -2) shows its parameter as a right-hand
// one does: 100, not 40100.
TEST_F(Stations, TheElementBoxOfALeftHandClothoidShowsItsParameter) {
    const double a = 100, r = 200, len = a * a / r;
    double l = 0, tau = 0, y = 0, x = 0;
    KLOTXY(r, a, l, tau, y, x);
    Rec clothoid = main_point(-2, 20, 20, n0_, 0, 0);
    velk::put_f64(&clothoid[64], a);
    const double h = 10.0 / r, chord = 2 * r * std::sin(h);
    write(2, {main_point(0, 0, 0, n0_, 0, 0), clothoid, main_point(1, 20 + len, 20 + x, n0_ + y, -r, tau),
              main_point(13, 40 + len, 20 + x + chord * std::cos(tau + h), n0_ + y + chord * std::sin(tau + h), 0,
                         tau + 2 * h)});
    double l25 = 0, t25 = 0, y25 = 0, x25 = 0;
    KLOTXY(a * a / 25, a, l25, t25, y25, x25);
    type("2");
    click("OK");
    click_at(20 + x25, n0_ + y25);
    std::string row;
    meanwhile([&row] {
        for (int16_t r0 = 0; r0 < 40 && row.empty(); ++r0) {
            std::string line;
            for (int16_t c = 0; c < 100; ++c) {
                uint8_t ch = ' ';
                uint16_t at = 0;
                line += screen::screen_cell(r0, c, ch, at) ? static_cast<char>(ch) : ' ';
            }
            if (line.find("Parameter") != std::string::npos) row = line;
        }
    });
    click("zur");
    AX_ELMT();
    EXPECT_NE(row.find("Parameter ___100.000"), std::string::npos) << row;
    EXPECT_FALSE(ran_out());
}

// On a railway project the element box shows four decimals.
TEST_F(Stations, TheRailwayElementBoxShowsFourDecimals) {
    PRP_SET(int16_t{102}, int16_t{1});
    type("1");
    click("OK");
    click_at(e0_ + 30, n0_);
    std::string row;
    meanwhile([&row] {
        for (int k = 0; k <= 8 && row.empty(); ++k)
            for (int j = 0; j <= 8 && row.empty(); ++j)
                for (int r = 0; r < 9; ++r) {
                    const std::string text = screen::window_row(static_cast<int16_t>(256 * k + j), int16_t(r));
                    if (text.rfind("Station", 0) == 0) row = text;
                }
    });
    click("zur");
    AX_ELMT();
    int numbers = 0;
    for (size_t at = row.find('.'); at != std::string::npos; at = row.find('.', at + 1), ++numbers) {
        size_t digits = 0;
        while (at + 1 + digits < row.size() && std::isdigit(static_cast<unsigned char>(row[at + 1 + digits]))) ++digits;
        EXPECT_EQ(digits, 4u) << row;
    }
    EXPECT_EQ(numbers, 3) << row;
    EXPECT_FALSE(ran_out());
}

// The top row of the window that shows the element box, -1 when none does.
int element_box_top() {
    for (int16_t p = 1; p <= screen::window_count(); ++p) {
        const WindowRecord* w = screen::window_at(p);
        for (int16_t r = 0; w != nullptr && r < 9; ++r)
            if (screen::window_row(w->number, r).rfind("Radius", 0) == 0) return w->top;
    }
    return -1;
}

int background_windows() {
    int n = 0;
    for (int16_t p = 1; p <= screen::window_count(); ++p)
        if (const WindowRecord* w = screen::window_at(p); w != nullptr && (w->flags & screen::kWinBackground) != 0) ++n;
    return n;
}

// With the site-plan library bound, a pick that lies under the element box
// moves the box (the stand-in's box covers everything), and the view-section
// dialogue runs with the box put behind it.
TEST_F(Stations, ElementBoxMovesOffThePickAndStepsBackForTheSection) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    CADINI(int16_t{0}, -20.f, -80.f, 140.f, 80.f);
    view(lo_e_, lo_n_, hi_e_, hi_n_);
    int first = -1, second = -1, during = -1, after = -1;
    type("1");
    click("OK");
    click_at(e0_ + 30, n0_);
    meanwhile([&first] { first = element_box_top(); });
    click_at(e0_ + 60, n0_);
    meanwhile([&second] { second = element_box_top(); });
    click("Ausschnitt");
    meanwhile([&during] { during = background_windows(); });
    click("zur");  // leaves the view-section dialogue
    meanwhile([&after] { after = background_windows(); });
    click("zur");
    AX_ELMT();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second) << "the box left the pick";
    EXPECT_EQ(during, 1);
    EXPECT_EQ(after, 0);
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// "Zeichnen" runs the site plan's drawing menu with its arguments.
TEST_F(Stations, ElementInformationRunsTheDrawingMenu) {
    const std::string dir = std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/";
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    type("1");
    click("OK");
    click("Zeichnen");
    click("zur");
    AX_ELMT();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    const auto sitelib = plat::lib_find_loaded(dir + "_SITELIB.DLL");
    ASSERT_NE(sitelib, nullptr);
    const auto calls = reinterpret_cast<int32_t (*)(int32_t)>(plat::lib_routine(sitelib, "STAND_IN_CALLS"));
    EXPECT_GE(calls(5), 1);
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

}  // namespace

namespace {

using namespace alndraw_session;

std::string row_with(const std::string& text) {
    for (int k = 0; k <= 8; ++k)
        for (int j = 0; j <= 8; ++j)
            for (int r = 0; r < 9; ++r) {
                const std::string row = screen::window_row(static_cast<int16_t>(256 * k + j), int16_t(r));
                if (row.find(text) != std::string::npos) return row;
            }
    return {};
}

// A third point starts a new measurement: the second point and the
// distance are cleared.
TEST_F(Stations, PointToPointMeasurements) {
    std::string after_two, after_three;
    type("K0,0");
    type("K30,40");
    meanwhile([&after_two] { after_two = row_with("Abstand:"); });
    type("K5,5");
    meanwhile([&after_three] { after_three = row_with("Y2:"); });
    click("zur");
    AB_PK_PK();
    EXPECT_NE(after_two.find("50.000"), std::string::npos) << after_two;
    const size_t at = after_three.find("Y2:");
    ASSERT_NE(at, std::string::npos) << after_three;
    std::string y2 = after_three.substr(at + 3, 12);
    y2.erase(std::remove(y2.begin(), y2.end(), '_'), y2.end());
    EXPECT_EQ(y2, "0.000") << after_three;
    EXPECT_FALSE(ran_out());
}

// Measuring against the alignment, an existing point is picked 5 pixels
// beside it (twice, as the point input takes it): the point is found, and
// station and offset are the point's (4711 at 12.25, 7.5 of the stand-in
// point database), not the click's, and stay shown while the next point
// is asked.
// While the alignment to measure against is chosen the prompt line asks
// for it.
TEST_F(Stations, MeasuringAsksForItsAlignment) {
    std::string prompt;
    meanwhile([&prompt] {
        const int16_t w = cad::layout().prompt;
        for (int r = 0; r < 3; ++r) prompt += row_text(w, r);
    });
    click("Abbruch");
    AB_AX_PK();
    EXPECT_NE(prompt.find("Achse f\x81r die Abstandsmessung w\x84hlen"), std::string::npos) << prompt;
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

TEST_F(Stations, MeasuringAnExistingPointPickedBesideIt) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    const double beside = PIXFAK(int16_t{5});
    std::string first, second;
    type("1");
    click("OK");
    click_at(12.25 + beside, 7.5);
    click_at(12.25, 7.5 - beside);
    meanwhile([&] {
        first = row_with("Station:");
        second = row_with("Punkt:");
    });
    click("zur");
    AB_AX_PK();
    char offset[32];
    std::snprintf(offset, sizeof offset, "%.3f", n0_ - 7.5);  // right of an eastward alignment is south
    EXPECT_NE(first.find("12.250"), std::string::npos) << first;
    EXPECT_NE(first.find(offset), std::string::npos) << first;
    EXPECT_NE(second.find("4711"), std::string::npos) << second;
    EXPECT_NE(second.find("7.500"), std::string::npos) << second;
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    NEEDSYMB(int16_t{1}, int16_t{3}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// The view-section dialogue while a point is asked: the input goes on with
// the existing point the user chose, so the point picked beside 4711
// (12.25, 7.5 of the stand-in point database) is 4711 itself, 10 m from
// the second point typed; measured from the click it would be 10.253.
TEST_F(Stations, PointToPointAfterTheSectionStillTakesTheExistingPoint) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    std::string distance;
    click("vorh. Punkt");
    click("Ausschnitt");
    click_at(12.5, 7.25);
    click_at(12.0, 7.75);  // the same point again: taken
    type("K12.25,17.5");
    meanwhile([&distance] { distance = row_with("Abstand:"); });
    click("zur");
    AB_PK_PK();
    EXPECT_NE(distance.find("10.000"), std::string::npos) << distance;
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    NEEDSYMB(int16_t{1}, int16_t{3}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// "Abbruch" in an orthogonal construction at its first or second base point
// ends the distance measuring with the menu the caller had before it.
TEST_F(Stations, AnOrthogonalPointLeftAtItsBasePointsTakesItsMenuAlong) {
    EXPECT_GT(CMENU(int16_t{8125}, int16_t{0}, int16_t{0}), 0);
    const std::vector<std::vector<std::string>> typed_before = {{}, {"K0,0"}};
    for (const std::vector<std::string>& typed : typed_before) {
        click("orthogonal");
        for (const std::string& t : typed) type(t);
        click("Abbruch");
        AB_PK_PK();
        const int16_t w = menu_window();
        std::string rows;
        for (int r = 0; r < 4; ++r) rows += row_text(w, r) + "|";
        EXPECT_NE(rows.find("Station durch"), std::string::npos) << typed.size() << " " << rows;
    }
    CMENUR();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// A polar construction left at its station point leaves the caller's
// construction group current: the marks of the last measurement go when
// the measuring ends, and what the host keeps in group 0 stays.
TEST_F(Stations, APolarPointLeftAtOnceKeepsTheCallersGroup) {
    KON_GRUPP(int16_t{0});
    const int16_t host = KON_KREUZ(int16_t{0}, uint8_t{0}, 1.0, 1.0);
    ASSERT_GT(host, 0);
    type("K0,0");
    type("K30,40");
    click("polar einfach");
    click("Abbruch");
    AB_PK_PK();
    std::vector<int16_t> left;
    std::array<uint8_t, 14> h{};
    int16_t n = 0;
    for (int16_t mode = 1; KON_LES(mode, n, h.data()) > 0; mode = 2) left.push_back(n);
    EXPECT_EQ(left, std::vector<int16_t>{host});
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// A site plan whose registry holds more than 999 objects: the alignment's
// handle lies above 999 and the station choice still takes a station.
TEST_F(Stations, AStationIsChosenWithManyObjectsInTheRegistry) {
    const PozHandler idle = [](const int16_t& message, void*, void*, void*) -> int32_t {
        return message == screen::kPozMsgSize ? int32_t{sizeof(screen::PozHeader)} : 0;
    };
    std::vector<int16_t> held;
    for (int i = 0; i < 1000; ++i) {
        const int16_t o = POZ_NEU(int16_t{0}, idle, int16_t{0}, int16_t{0}, int16_t{0});
        ASSERT_GT(o, 0);
        held.push_back(o);
    }
    const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
    EXPECT_GT(h, 999);
    AX_ZU(int16_t{0}, h);
    type("S20");
    enter();  // confirms the station
    Rec r{};
    EXPECT_EQ(station(int16_t{0}, r), 30000);
    EXPECT_NEAR(f64(r, 8), 20, 1e-9);
    for (int16_t o : held) POZ_LOE(o);
    EXPECT_FALSE(ran_out());
}

// The confirmation mask shows the direction with the name of its unit.
TEST_F(Stations, TheConfirmedDirectionShowsItsUnit) {
    const int16_t unit = PRP_INFO(int16_t{1});
    for (const auto& [u, name] : {std::pair{int16_t{1}, "Gon"}, std::pair{int16_t{2}, "Grad"}}) {
        PRP_SET(int16_t{1}, u);
        std::string row;
        type("S20");
        meanwhile([&row] { row = row_with("Richtung:"); });
        enter();  // confirms the station
        Rec r{};
        EXPECT_EQ(station(int16_t{0}, r), 30000) << name;
        const size_t at = row.find("Richtung:");
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_NE(row.find(std::string(" ") + name, at), std::string::npos) << "[" << row << "]";
    }
    PRP_SET(int16_t{1}, unit);
    EXPECT_FALSE(ran_out());
}

}  // namespace

namespace {

using namespace alndraw_session;

// A typed point whose station cannot be found, or whose station the user
// cancels in the confirmation, is asked for again at the cross-hair: the
// coordinate mask does not open by itself, and a click gives its station.
TEST_F(Stations, ATypedPointLeavesTheNextAskAtTheCrossHair) {
    char typed[64];
    Rec r{};
    std::snprintf(typed, sizeof typed, "K%.3f,%.3f", e0_ + 150, n0_);
    type(typed);
    enter();  // "Lösung nicht gefunden - Iteration abgebrochen!"
    click_at(e0_ + 40, n0_);
    EXPECT_EQ(station(int16_t{2048}, r), 30000);
    EXPECT_NEAR(f64(r, 8), 40, 0.5);
    EXPECT_TRUE(steps().empty());

    AXZ_VFLAG(int16_t{1}, int16_t{0});  // "OK" marked in the confirmation
    std::snprintf(typed, sizeof typed, "K%.3f,%.3f", e0_ + 30, n0_);
    type(typed);
    steps().push_back(key(27));  // the confirmation: cancelled
    click_at(e0_ + 60, n0_);
    enter();  // "OK"
    EXPECT_EQ(station(int16_t{0}, r), 30000);
    EXPECT_NEAR(f64(r, 8), 60, 0.5);
    EXPECT_TRUE(steps().empty());

    // The perpendicular distance asks again the same way.
    std::snprintf(typed, sizeof typed, "K%.3f,%.3f", e0_ + 150, n0_ + 5);
    type(typed);
    enter();  // "Lösung nicht gefunden - Iteration abgebrochen!"
    click_at(e0_ + 40, n0_ - 5);
    double distance = 0;
    EXPECT_EQ(AXZ_STABST(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{1}, 0.0f, 0.0, 0.0, distance), 30000);
    EXPECT_NEAR(distance, 5, 0.5) << "right of the alignment";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

struct HostRecord {
    screen::PozHeader head;
    char name[12];
};

// A host whose alignment elements have element points: every pick is the
// given point of kind 4 ("vorläufiger Hauptpunkt").
int32_t host_handler(const int16_t& message, void* record, void* a, void*) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(HostRecord));
    if (message == screen::kPozMsgCreated) {
        std::strcpy(static_cast<HostRecord*>(record)->name, "APLI_UMF");
        return 0;
    }
    if (message == 2004 || message == 2006) return 1;
    if (message == 2005 && a != nullptr) {
        auto* p = static_cast<uint8_t*>(a);
        velk::put_le16(p, 1);
        velk::put_f64(p + 2, 30.0);
        velk::put_f64(p + 10, 0.0);
        velk::put_le16(p + 18, 4);
        return 0;
    }
    return 0;
}

// The information box of a picked element point is as wide as its text:
// the kind label is shown whole; the pick confirmed by a second one gives
// the point.
TEST_F(Stations, TheElementPointBoxShowsItsWholeKind) {
    const PozHandler h = host_handler;
    const int16_t host = POZ_NEU(int16_t{0}, h, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
    ASSERT_GT(host, 0);
    SETAKT(int16_t{1});
    EXPECT_GT(CMENU(int16_t{8125}, int16_t{0}, int16_t{0}), 0);
    const std::string label = "vorl\x84ufiger Hauptpunkt";
    std::string shown;
    click_at(e0_ + 30, n0_);
    meanwhile([&] { shown = screen_line_with("vorl\x84ufiger Haupt"); });
    click_at(e0_ + 30, n0_);
    auto l = letters("#K:", '#');
    double e = 0, n = 0;
    int16_t code = 40, last = 40, status = -1;
    GET_KOR(int16_t{0}, l.data(), int16_t{0}, e, n, code, last, status);
    CMENUR();
    POZ_LOE(host);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(e, 30.0);
    EXPECT_NE(shown.find(label), std::string::npos) << "[" << shown << "]";
    EXPECT_TRUE(screen_line_with("vorl\x84ufiger").empty()) << "the box is closed";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

}  // namespace
