// Measuring between two points and the offsets from a base line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "platform/display.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/marks.h"
#include "sitelib/measure.h"
#include "sitelib/pointshow.h"
#include "sitelib/showmenu.h"
#include "velk/exec_info.h"
#include "velk/mask.h"

namespace {

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

TEST(PointMeasuringMath, DistancesRatioAndPercent) {
    struct Case {
        double dx, dy, dz;
        bool same;
        const char *horizontal, *slope, *ratio, *percent;
    };
    const Case cases[] = {
        {3.0, 0.0, 0.3, false, "3.000", "3.015", "10.00", "10.00"},
        {0.0, 4.0, 0.0, false, "4.000", "4.000", "------------", "0.00"},
        {0.0, 0.0, 1.0, false, "0.000", "1.000", "0.00", "-------"},
    };
    for (const Case& c : cases) {
        const sitelib::Measurement m =
            sitelib::measure(100.0, 200.0, 10.0, 100.0 + c.dx, 200.0 + c.dy, 10.0 + c.dz, c.same);
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", m.horizontal);
        EXPECT_STREQ(t, c.horizontal);
        std::snprintf(t, sizeof t, "%.3f", m.slope);
        EXPECT_STREQ(t, c.slope);
        EXPECT_EQ(trimmed(sitelib::ratio_text(m)), c.ratio) << c.dx << " " << c.dz;
        EXPECT_EQ(trimmed(sitelib::percent_text(m)), c.percent) << c.dx << " " << c.dz;
    }
    EXPECT_EQ(sitelib::measure(0, 0, 0, 0, 0, 0, false).dz, 0.0);
}

TEST(PointMeasuringMath, OffsetsFromTheBaseLine) {
    struct Case {
        double x, y, abscissa, ordinate;
        int extension;
    };
    // A base line of 10 m along x from (100, 100).
    for (const Case& c : {Case{105, 98, 5, 2, 0}, Case{97, 101, -3, -1, 1}, Case{112, 100, 12, 0, 2},
                          Case{100, 100, 0, 0, 0}, Case{110, 95, 10, 5, 0}}) {
        const sitelib::Offsets o = sitelib::offsets(100, 100, 110, 100, c.x, c.y);
        EXPECT_NEAR(o.abscissa, c.abscissa, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(o.ordinate, c.ordinate, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(o.foot_x, 100 + c.abscissa, 1e-9);
        EXPECT_NEAR(o.foot_y, 100, 1e-9);
        EXPECT_EQ(o.extension, c.extension) << c.x << " " << c.y;
    }
}

class PointMeasuring : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        alnbase::reset();
        EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
        int16_t points_drawn = 3;
        LAG_GFLAG(int16_t{2}, points_drawn);
    }
    void TearDown() override {
        alnbase::reset();
        forget_points();
        SitePlanScreen::TearDown();
    }
    // A marked point at the site-plan position of a pixel.
    static int32_t point(const std::string& name, int16_t sx, int16_t sy, double height) {
        return mark_point(point_under(name, sx, sy, 0, height, 0x0031));
    }
    static std::vector<std::string> rows() {
        std::vector<std::string> out = window_rows(20);
        for (std::string& t : out) std::replace(t.begin(), t.end(), '_', ' ');  // the field attribute's fill
        return out;
    }
};

// Two picked points give the mask of the measurement; the next station pick
// ends on a general code the dispatcher does not know, which comes back;
// group and colours are as before.
TEST_F(PointMeasuring, StationAndTarget) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.0);  // at the same height
    int16_t c1 = 5, c2 = 6;
    KON_FARBEN(int16_t{1}, c1, c2);
    const int16_t group = KON_GRUPP(int16_t{0});
    KON_GRUPP(group);
    std::vector<std::string> seen;
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(); };
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(330, 200));
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(key(-10100));
    int16_t menu = 77, status = -5;
    PKT_MESS(int16_t{1}, menu, status);
    EXPECT_EQ(menu, 10100);
    EXPECT_EQ(status, velk::mask::kCancelled);  // the mask was left with Esc
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(has(seen, "Messen Punkt-Punkt"));
    EXPECT_TRUE(has(seen, "S1"));
    EXPECT_TRUE(has(seen, "T1"));
    EXPECT_TRUE(has(seen, "1: ------------"));
    int16_t k1 = 0, k2 = 0;
    KON_FARBEN(int16_t{0}, k1, k2);
    EXPECT_EQ(k1, 5);
    EXPECT_EQ(k2, 6);
    EXPECT_EQ(KON_GRUPP(group), group);
}

// A measurement removes what it showed itself and nothing of what another
// owner shows: that element keeps its number and stays drawn.
TEST_F(PointMeasuring, AnotherOwnersConstructionStaysAfterAMeasurement) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.3);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    point_at(250, 300, x1, y1);
    point_at(400, 300, x2, y2);
    const int16_t theirs = KON_FRGRNR();
    const int16_t previous = KON_GRUPP(theirs);
    int16_t theirs_number = KON_LINIE(int16_t{0}, x1, y1, x2, y2);
    ASSERT_GT(theirs_number, 0);
    KON_GRUPP(previous);
    const plat::Bitmap& buffer = plat::display_back_buffer();
    const std::vector<uint8_t> drawn(buffer.row(300) + 260, buffer.row(300) + 390);
    const uint8_t background = buffer.at(255, 320);
    ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](uint8_t c) { return c != background; }));

    int16_t during = 0;
    cad_test::Step look = key(10);
    look.check = [&during] {
        int16_t n = 0;
        uint8_t h[14];
        for (int16_t slot = KON_LES(int16_t{1}, n, h); slot > 0; slot = KON_LES(int16_t{2}, n, h)) ++during;
    };
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(330, 200));
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(click(300, 200));  // the next station
    cad_test::steps().push_back(key(-7));
    int16_t menu = 77, status = 0;
    PKT_MESS(int16_t{1}, menu, status);
    EXPECT_EQ(menu, 7);
    EXPECT_GE(during, 4);  // theirs, two markers and the line
    EXPECT_GT(KON_LES(int16_t{5}, theirs_number, nullptr), 0);
    int16_t n = 0;
    uint8_t h[14];
    int16_t left = 0;
    for (int16_t slot = KON_LES(int16_t{1}, n, h); slot > 0; slot = KON_LES(int16_t{2}, n, h)) ++left;
    EXPECT_EQ(left, 1);  // the dialog's own elements are gone
    const std::vector<uint8_t> after(buffer.row(300) + 260, buffer.row(300) + 390);
    EXPECT_EQ(after, drawn);
}

// A mask that cannot be opened (the window stack is full) ends the dialog
// with its clean-up instead of asking for the next station.
TEST_F(PointMeasuring, AMaskThatCannotOpenEndsTheDialog) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.3);
    const int16_t group = KON_GRUPP(int16_t{0});
    KON_GRUPP(group);
    for (int16_t mode : {1, 2}) {
        std::vector<int16_t> filler;
        cad_test::Step fill = click(330, 200);
        fill.check = [&filler] {
            const WindowHandler h = nullptr;
            for (int i = 0; i < screen::kMaxWindows; ++i) {
                const int16_t w = BFENAUF(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0},
                                          int16_t{0}, h, velk::addr32_t{0});
                if (w <= 0) break;
                filler.push_back(w);
            }
        };
        cad_test::steps().push_back(click(300, 200));
        cad_test::steps().push_back(fill);
        cad_test::steps().push_back(key(-7));  // not reached: the dialog ended
        int16_t menu = 77, status = 0;
        PKT_MESS(mode, menu, status);
        EXPECT_EQ(menu, -1) << mode;
        EXPECT_EQ(cad_test::steps().size(), 1u) << mode;
        int16_t n = 0;
        uint8_t h[14];
        EXPECT_LE(KON_LES(int16_t{1}, n, h), 0) << mode;  // nothing of the dialog is left
        EXPECT_EQ(KON_GRUPP(group), group);
        ASSERT_FALSE(filler.empty());
        for (auto it = filler.rbegin(); it != filler.rend(); ++it) BFENZU(int16_t{0}, *it);
        cad_test::steps().clear();
    }
}

// The user's path: "Punkt-Punkt" chosen in the show menu, each point and
// key a window event in the real window, two measurements one after the
// other (the first mask left by a click on "OK", the second by Esc) and "zurück" chosen while the next station is asked. Each mask
// shows its two points and distance; the element another owner shows
// keeps its number and its pixels through both, and nothing of the
// dialog is left: no element, window or changed group.
TEST_F(PointMeasuring, TwoMeasurementsByTheWindowsOwnEvents) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.3);
    point("S2", 320, 240, 11.0);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    point_at(250, 300, x1, y1);
    point_at(400, 300, x2, y2);
    const int16_t theirs = KON_FRGRNR();
    const int16_t previous = KON_GRUPP(theirs);
    int16_t theirs_number = KON_LINIE(int16_t{0}, x1, y1, x2, y2);
    ASSERT_GT(theirs_number, 0);
    KON_GRUPP(previous);
    const plat::Bitmap& buffer = plat::display_back_buffer();
    const std::vector<uint8_t> drawn(buffer.row(300) + 260, buffer.row(300) + 390);
    const uint8_t background = buffer.at(255, 320);
    ASSERT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](uint8_t c) { return c != background; }));
    const int16_t windows = screen::window_count();
    int16_t c1 = 5, c2 = 6;
    KON_FARBEN(int16_t{1}, c1, c2);

    auto event = [](std::function<void()> post, std::function<void()> look = nullptr) {
        cad_test::Step s{-1, -1, cad_test::kWindowEvents};
        s.check = [post, look] {
            if (look) look();
            post();
        };
        return s;
    };
    auto click_at = [](int16_t sx, int16_t sy) {
        return [sx, sy] {
            plat::InputEvent ev;
            ev.kind = plat::InputEvent::Kind::kButtonDown;
            ev.button = 1;
            ev.x = sx;
            ev.y = sy;
            plat::display_post_event(ev);
        };
    };
    auto press_key = [](plat::Key key, uint8_t ch) {
        return [key, ch] {
            plat::InputEvent ev;
            ev.key = key;
            ev.ch = ch;
            plat::display_post_event(ev);
        };
    };
    // The menu line of a code as the menu shows it while the input waits.
    auto menu_line = [](int16_t code) {
        return [code] {
            const int16_t slot = KENNSU(code);
            const cad::Layout L = cad::layout();
            for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
                if (cad::menu_row(r) != slot) continue;
                post_press(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1);
                return;
            }
            ADD_FAILURE() << "no menu line with code " << code;
        };
    };
    // A click on a label in the top window, as the mask shows it.
    auto label = [](const std::string& text) {
        return [text] {
            const WindowRecord* w = screen::window_at(screen::window_count());
            for (int16_t r = 0; r < w->bottom - w->top - 2; ++r) {
                const size_t at = screen::window_row(w->number, r).find(text);
                if (at == std::string::npos) continue;
                post_press(w->top + 1 + r, w->left + 1 + static_cast<int>(at));
                return;
            }
            ADD_FAILURE() << "no label " << text;
        };
    };
    struct Seen {
        std::vector<std::string> rows;
        int16_t elements = 0;
        bool theirs_kept = false;
    };
    std::vector<Seen> seen;
    auto look = [&seen, theirs_number] {
        Seen s;
        s.rows = rows();
        int16_t n = 0;
        uint8_t h[14];
        for (int16_t slot = KON_LES(int16_t{1}, n, h); slot > 0; slot = KON_LES(int16_t{2}, n, h)) ++s.elements;
        int16_t number = theirs_number;
        s.theirs_kept = KON_LES(int16_t{5}, number, nullptr) > 0;
        seen.push_back(s);
    };
    cad_test::steps().push_back(event(menu_line(10)));  // "Punkt-Punkt"
    cad_test::steps().push_back(event(click_at(300, 200)));
    cad_test::steps().push_back(event(click_at(330, 200)));
    cad_test::steps().push_back(event(label("OK"), look));
    cad_test::steps().push_back(event(click_at(330, 200)));
    cad_test::steps().push_back(event(click_at(320, 240)));
    cad_test::steps().push_back(event(press_key(plat::Key::kEscape, 27), look));
    cad_test::steps().push_back(event(menu_line(9999), look));  // "zurück" for the next station
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());

    ASSERT_EQ(seen.size(), 3u);
    double sx = 0, sy = 0, tx = 0, ty = 0, s2x = 0, s2y = 0;
    point_at(300, 200, sx, sy);
    point_at(330, 200, tx, ty);
    point_at(320, 240, s2x, s2y);
    const double distances[2] = {std::hypot(tx - sx, ty - sy), std::hypot(s2x - tx, s2y - ty)};
    const char* names[2][2] = {{"S1", "T1"}, {"T1", "S2"}};
    for (int i = 0; i < 2; ++i) {
        const Seen& s = seen[static_cast<size_t>(i)];
        EXPECT_TRUE(has(s.rows, "Messen Punkt-Punkt")) << i;
        std::string station, target, horizontal;
        for (size_t r = 0; r < s.rows.size(); ++r) {
            if (has(s.rows[r], "Standpunkt")) station = s.rows[r];
            if (has(s.rows[r], "Zielpunkt")) target = s.rows[r];
            if (has(s.rows[r], "Horizontalstrecke")) horizontal = s.rows[r];
        }
        EXPECT_TRUE(has(station, names[i][0])) << station;
        EXPECT_TRUE(has(target, names[i][1])) << target;
        char d[32];
        std::snprintf(d, sizeof d, "%.3f", distances[i]);
        EXPECT_TRUE(has(horizontal, d)) << horizontal << " " << d;
        EXPECT_TRUE(s.theirs_kept) << i;
        EXPECT_GE(s.elements, 4) << i;  // theirs, two markers and the line
    }
    EXPECT_TRUE(seen[2].theirs_kept);
    EXPECT_GE(seen[2].elements, 7);  // both measurements stay shown until the end

    int16_t number = theirs_number;
    EXPECT_GT(KON_LES(int16_t{5}, number, nullptr), 0);
    int16_t n = 0;
    uint8_t h[14];
    int16_t left = 0;
    for (int16_t slot = KON_LES(int16_t{1}, n, h); slot > 0; slot = KON_LES(int16_t{2}, n, h)) ++left;
    EXPECT_EQ(left, 1);
    const std::vector<uint8_t> after(buffer.row(300) + 260, buffer.row(300) + 390);
    EXPECT_EQ(after, drawn);
    EXPECT_EQ(screen::window_count(), windows);
    EXPECT_EQ(KON_GRUPP(previous), previous);
    int16_t k1 = 0, k2 = 0;
    KON_FARBEN(int16_t{0}, k1, k2);
    EXPECT_EQ(k1, 5);
    EXPECT_EQ(k2, 6);
}

// While the target is picked, the station's data line shows its number,
// easting, northing, height and code with the project's decimals.
TEST_F(PointMeasuring, TheStationsDataLineHasTheProjectsDecimals) {
    mark_point(point_under("S1", 300, 200, int16_t{49}, 10.25, 0x0031));
    point("T1", 330, 200, 10.0);
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    struct Case {
        uint16_t flags;  // project flag bit 2: four decimals
        const char* format;
    };
    for (const Case& c : {Case{0, "%-16s %12.3f %12.3f %10.3f %4d"}, Case{4, "%-16s %13.4f %13.4f %11.4f %4d"}}) {
        velk::runinfo::project().flags = c.flags;
        char expected[100];
        std::snprintf(expected, sizeof expected, c.format, "S1", x, y, 10.25, 49);
        std::string shown;
        cad_test::Step target = click(330, 200);
        target.check = [&shown] { shown = rows()[0]; };
        cad_test::steps().push_back(click(300, 200));
        cad_test::steps().push_back(target);
        cad_test::steps().push_back(key(27));
        cad_test::steps().push_back(key(-7));
        int16_t menu = 77, status = -5;
        PKT_MESS(int16_t{1}, menu, status);
        velk::runinfo::project().flags = 0;
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_EQ(shown.substr(0, std::strlen(expected)), std::string(expected)) << c.flags;
        cad_test::steps().clear();
    }
}

// The same point as station and target: the message, then the target is
// asked again and the measurement goes on with the next pick.
TEST_F(PointMeasuring, SamePointTwiceAsksForTheTargetAgain) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.3);
    std::vector<std::string> message, seen;
    cad_test::Step warn = key(13);
    warn.check = [&message] { message = rows(); };
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(); };
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(warn);
    cad_test::steps().push_back(click(330, 200));
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(key(-10100));
    int16_t menu = 77, status = -5;
    PKT_MESS(int16_t{1}, menu, status);
    EXPECT_EQ(menu, 10100);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(message, "identische Punkte"));
    EXPECT_TRUE(has(seen, "T1"));
}

// The status is the last answer of the mask input, in both modes: OK
// leaves the display-only mask unchanged, Esc cancels it.
TEST_F(PointMeasuring, StatusIsTheMasksLastAnswer) {
    point("S1", 300, 200, 10.0);
    point("T1", 330, 200, 10.3);
    point("P1", 315, 190, 10.0);
    struct Case {
        int16_t mode;
        std::vector<int16_t> mask_keys;  // the base line's mask, then the point's
        int16_t status;
    };
    const Case cases[] = {
        {1, {10}, velk::mask::kUnchanged},
        {1, {27}, velk::mask::kCancelled},
        {2, {10, 27}, velk::mask::kCancelled},
        {2, {27, 10}, velk::mask::kUnchanged},
    };
    for (const Case& c : cases) {
        cad_test::steps().push_back(click(300, 200));
        cad_test::steps().push_back(click(330, 200));
        cad_test::steps().push_back(key(c.mask_keys[0]));
        if (c.mode == 2) {
            cad_test::steps().push_back(click(315, 190));
            cad_test::steps().push_back(key(c.mask_keys[1]));
        }
        cad_test::steps().push_back(key(-7));
        int16_t menu = 77, status = -5;
        PKT_MESS(c.mode, menu, status);
        EXPECT_EQ(menu, 7) << c.mode << " " << c.mask_keys[0];
        EXPECT_EQ(status, c.status) << c.mode << " " << c.mask_keys[0];
        EXPECT_TRUE(cad_test::steps().empty());
        EXPECT_FALSE(cad_test::ran_out());
        cad_test::steps().clear();
    }
}

// Two crosshair positions at one spot have the same blank number: the
// message is asked as for one point picked twice.
TEST_F(PointMeasuring, SameCrosshairPositionTwiceAsksForTheTargetAgain) {
    std::vector<std::string> message;
    cad_test::Step warn = key(13);
    warn.check = [&message] { message = rows(); };
    for (int16_t sx : {250, 250}) {
        cad_test::steps().push_back(key(-1000));  // "Fadenkreuz"
        cad_test::steps().push_back(click(sx, 150));
    }
    cad_test::steps().push_back(warn);
    cad_test::steps().push_back(key(-1000));
    cad_test::steps().push_back(click(280, 150));
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(key(-10100));
    int16_t menu = 77, status = -5;
    PKT_MESS(int16_t{1}, menu, status);
    EXPECT_EQ(menu, 10100);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_TRUE(has(message, "identische Punkte"));
}

// Offsets: after the base line's mask each picked point gets its own mask
// with abscissa and ordinate.
TEST_F(PointMeasuring, OffsetsOfAPoint) {
    point("S1", 300, 200, 10.0);
    point("T1", 360, 200, 10.0);
    point("P1", 330, 190, 10.0);
    double xs = 0, ys = 0, xt = 0, yt = 0, x = 0, y = 0;
    point_at(300, 200, xs, ys);
    point_at(360, 200, xt, yt);
    point_at(330, 190, x, y);
    const sitelib::Offsets o = sitelib::offsets(xs, ys, xt, yt, x, y);
    std::vector<std::string> seen;
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(); };
    // The construction attributes in force while the next point is asked.
    int16_t width = -1, style = -1, elements = 0;
    cad_test::Step end = key(-7);
    end.check = [&width, &style, &elements] {
        KON_GRATTR(int16_t{0}, width, style);
        int16_t n = 0;
        uint8_t h[14];
        for (int16_t slot = KON_LES(int16_t{1}, n, h); slot > 0; slot = KON_LES(int16_t{2}, n, h)) ++elements;
    };
    for (int16_t sx : {300, 360}) cad_test::steps().push_back(click(sx, 200));
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(click(330, 190));
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(end);
    int16_t set_width = 2, set_style = 3;
    KON_GRATTR(int16_t{1}, set_width, set_style);
    int16_t menu = 77, status = 0;
    PKT_MESS(int16_t{2}, menu, status);
    EXPECT_EQ(width, 2);  // the perpendicular's attributes were put back
    EXPECT_EQ(style, 3);
    // The base line with its two markers and the point's perpendicular stay
    // shown while the next point is asked; the point's marker is gone.
    EXPECT_EQ(elements, 4);
    EXPECT_EQ(menu, 7);
    EXPECT_TRUE(cad_test::steps().empty());
    char a[64], b[64];
    std::snprintf(a, sizeof a, "Abszisse            %12.3f", o.abscissa);
    std::snprintf(b, sizeof b, "Ordinate            %12.3f", o.ordinate);
    EXPECT_TRUE(has(seen, "Anrechnung"));
    EXPECT_TRUE(has(seen, "P1"));
    EXPECT_TRUE(has(seen, a)) << a;
    EXPECT_TRUE(has(seen, b)) << b;
    EXPECT_LT(o.ordinate, 0);  // above the base line on the screen: to its left
}

// Mode 11 shows one marked point in the information window, waits for
// Enter and ends with the window closed.
TEST_F(PointMeasuring, OneMarkedPointShown) {
    point("M1", 300, 200, 10.0);
    std::vector<std::string> seen;
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(); };
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(key(13));
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    int16_t menu = 77;
    PUNKTZL(int16_t{11}, menu);
    EXPECT_EQ(menu, 77);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(has(seen, " Punktnummer      M1"));
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
}

// Marks: set, read, counted; unmarking keeps the other bits; the counts
// mask shows all, marked and unmarked points.
TEST_F(PointMeasuring, MarksAndTheirCount) {
    const int32_t a = point("A", 300, 200, 1.0), b = point("B", 320, 200, 1.0), c = point("C", 340, 200, 1.0);
    PSELS32(c, uint8_t{0});
    EXPECT_EQ(LPSEL(a), 1);
    EXPECT_EQ(LPSEL(c), 0);
    EXPECT_EQ(LPSEL(int32_t{999}), 0);
    int16_t status = 5;
    EXPECT_EQ(ANZMRKP(status), 2);
    EXPECT_EQ(status, 0);
    PKFLG(int16_t{10}, b, int16_t{0x7FFF});
    PSELS32(b, uint8_t{0});
    EXPECT_EQ(PKFLG(int16_t{0}, b, int16_t{0}), 0x7FFE);
    PSELS32(b, uint8_t{1});
    EXPECT_EQ(PKFLG(int16_t{0}, b, int16_t{0}), 0x7FFF);

    std::vector<std::string> seen;
    cad_test::Step look = key(0);
    look.check = [&seen] { seen = rows(); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(key(27));
    int16_t mode = 0;
    PTMSAZ(int16_t{0}, mode);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(has(seen, " Punkte              3"));
    EXPECT_TRUE(has(seen, " markiert            2"));
    EXPECT_TRUE(has(seen, " demarkiert          1"));
}

}  // namespace
