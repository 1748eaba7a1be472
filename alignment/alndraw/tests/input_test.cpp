// The point input in a CAD session: typed input by key letters, the
// coordinate mask, the nesting limit, main points and the constructions.
#include <cctype>
#include <cmath>
#include <string>

#include "session_fixture.h"
#include "platform/loader.h"
#include "filesys/hooks.h"

namespace {

using namespace alndraw_session;

class PointInput : public SessionTest {
  protected:
    struct Result {
        double east = 0, north = 0;
        int16_t code = 0, last = 0, status = -1;
        char letter = ' ';
    };
    static Result input(int16_t mode, int16_t code, const char* accepted = "#K:", char default_letter = '#',
                        int16_t last = 0) {
        Result r;
        auto l = letters(accepted, default_letter);
        r.code = code;
        r.last = last != 0 ? last : code;
        GET_KOR(mode, l.data(), int16_t{0}, r.east, r.north, r.code, r.last, r.status);
        r.letter = static_cast<char>(l[9]);
        return r;
    }
    void SetUp() override {
        SessionTest::SetUp();
        EXPECT_GT(CMENU(int16_t{8125}, int16_t{0}, int16_t{0}), 0);
    }
    // Enter on the nesting message, which must name `levels`.
    static void too_deep(char levels) {
        Step message = key(13);
        message.check = [levels] {
            bool found = false;
            for (int w = 1; w < 4096 && !found; ++w)
                for (int r = 0; r < 4 && !found; ++r) {
                    const std::string t = row_text(static_cast<int16_t>(w), r);
                    found = t.find("Rekursivit") != std::string::npos && t.find(levels) != std::string::npos;
                }
            EXPECT_TRUE(found) << "no nesting message with " << levels;
        };
        steps().push_back(message);
    }
    // A small point chosen in the menu, on alignment 1.
    static void small_point() {
        click("Achsklein");
        click("**  1");
        click("**  1");
    }
    void TearDown() override {
        CMENUR();
        SessionTest::TearDown();
    }
};

TEST_F(PointInput, TypedInputByKeyLetters) {
    type("K10.5,20");
    Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 3) << r.code;
    EXPECT_EQ(r.letter, 'K');
    EXPECT_EQ(r.east, 10.5);
    EXPECT_EQ(r.north, 20);

    type("R1");
    enter();  // "Keine Promptkennung oder Promptkennung falsch!": R stands behind the ":"
    type("A4");
    r = input(int16_t{0}, int16_t{10}, "A#KF:R", 'A');
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.letter, 'A');
    EXPECT_EQ(r.east, 4);
    EXPECT_EQ(r.north, 0);

    type("d2.5");
    r = input(int16_t{0}, int16_t{10}, "dS#K:", 'd');
    EXPECT_EQ(r.letter, 'D') << "a difference is returned as D";
    EXPECT_EQ(r.east, 2.5);
    EXPECT_FALSE(ran_out());
}

// A caller's lower-case letter other than "d" reads no value: it comes
// back upper-cased, for the caller to read what follows.
TEST_F(PointInput, ACallersLowerCaseLetterReadsNothing) {
    for (const char* typed : {"r5", "k1,2"}) {
        SCOPED_TRACE(typed);
        type(typed);
        const Result r = input(int16_t{0}, int16_t{10}, "rk#:", '#');
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.letter, static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0]))));
    }
    EXPECT_FALSE(ran_out());
}

// Input that does not start with one of the letters takes the default
// letter, also when it starts with another letter: in point-number mode a
// point number such as A12 goes to the caller.
TEST_F(PointInput, InputWithoutOneOfTheLettersTakesTheDefaultLetter) {
    type("A12");
    Result r = input(int16_t{10}, int16_t{10});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.letter, '#');
    EXPECT_FALSE(ran_out());
}

// A point number the point database cannot give is refused with its number
// and the input goes on; in point-number mode "#" returns at once.
TEST_F(PointInput, PointNumbers) {
    type("4711");
    enter();  // "Punkt 4711 nicht gefunden!"
    type("K1,2");
    Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.letter, 'K');
    EXPECT_FALSE(ran_out());

    type("#4711");
    r = input(int16_t{10}, int16_t{10});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.letter, '#');
    EXPECT_FALSE(ran_out());
}

// Cancelling the coordinate mask entered directly gives back; after another
// input kind it returns to that kind.
TEST_F(PointInput, CoordinateMask) {
    steps().push_back(key(27));
    Result r = input(int16_t{0}, int16_t{20}, "#K:", '#', int16_t{20});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);

    type("12.5");
    type("7");
    r = input(int16_t{0}, int16_t{20}, "#K:", '#', int16_t{10});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.east, 12.5);
    EXPECT_EQ(r.north, 7);
    EXPECT_FALSE(ran_out());
}

// The coordinate mask of a host in the host's own window: the values are
// taken as in a window of the mask's own, two columns further left.
TEST_F(PointInput, TheCoordinateMaskInTheCallersWindow) {
    size_t column[2] = {0, 0};
    for (const int16_t window : {int16_t{1}, int16_t{0}}) {
        const int16_t host = window == 0 ? CEDFEN(int16_t{0}) : int16_t{0};
        size_t& at = column[window];
        type("12.5");
        meanwhile([&at] {
            for (int w = 1; w < 4096; ++w) {
                const std::string row = row_text(static_cast<int16_t>(w), 1);
                if (row.find("Rechtswert") != std::string::npos) at = row.find("12.5");
            }
        });
        type("7");
        int16_t text = 0;
        double east = 0, north = 0;
        EXPECT_EQ(MSK2R8(window, text, east, north), 0) << window;
        EXPECT_EQ(text, 8129);
        EXPECT_EQ(east, 12.5) << window;
        EXPECT_EQ(north, 7) << window;
        if (host > 0) RWIND();
    }
    ASSERT_NE(column[1], std::string::npos);
    EXPECT_EQ(column[0] + 2, column[1]);
    EXPECT_FALSE(ran_out());
}

// A main point is picked twice to confirm it; its coordinates come back.
TEST_F(PointInput, MainPointConfirmedBySecondPick) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    const double e = lo_e + (hi_e - lo_e) * 0.3, n = lo_n + (hi_n - lo_n) * 0.5;
    straight(1, e, e + (hi_e - lo_e) * 0.4, n);
    SETAKT(int16_t{1});
    const double off = (hi_e - lo_e) * 0.01;
    click_at(e + off, n + off);
    click_at(e - off, n);
    Result r = input(int16_t{0}, int16_t{45});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.east, e);
    EXPECT_EQ(r.north, n);
    int16_t k = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, k, h), 1) << "the marker is gone";
    EXPECT_FALSE(ran_out());
}

// Typed input that fails while a main point waits for its confirmation
// takes its box, marker and prompt away, the pick staying; the next pick
// shows box and "Punkt bestätigen" again, and its confirmation gives the
// caller's prompt back, once.
TEST_F(PointInput, AFailedTypedInputLeavesTheNextPickShown) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    const double e1 = lo_e + (hi_e - lo_e) * 0.3, e2 = lo_e + (hi_e - lo_e) * 0.7, n = lo_n + (hi_n - lo_n) * 0.5;
    straight(1, e1, e2, n);
    SETAKT(int16_t{1});
    CATEXT(int16_t{31031}, int16_t{0});  // the caller's prompt
    struct Seen {
        bool confirm = false, caller = false, box = false;
    };
    const auto look = [](Seen& s) {
        meanwhile([&s] {
            s.confirm = !screen_line_with("Punkt best").empty();
            s.caller = !screen_line_with("Hauptpunkte in der Grafik").empty();
            s.box = !screen_line_with("Achse    1").empty();
        });
    };
    Seen first, typed, second;
    click_at(e1, n);
    look(first);
    type("Kx");  // no number: a beep, the input goes on
    look(typed);
    click_at(e2, n);  // the other main point
    look(second);
    click_at(e2, n);
    const Result r = input(int16_t{0}, int16_t{45});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.east, e2);
    EXPECT_TRUE(first.confirm && first.box);
    EXPECT_FALSE(typed.confirm || typed.box);
    EXPECT_TRUE(typed.caller);
    EXPECT_TRUE(second.confirm) << "the prompt of the pick again";
    EXPECT_TRUE(second.box) << "the box of the pick again";
    EXPECT_FALSE(screen_line_with("Hauptpunkte in der Grafik").empty()) << "the caller's prompt, not one below it";
    EXPECT_TRUE(screen_line_with("Achse    1").empty());
    int16_t k = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, k, h), 1) << "the marker is gone";
    EXPECT_FALSE(ran_out());
    CATEXR();
}

// With the point database bound, code 30 takes the cursor at once and
// searches marked points; the same point picked twice returns its database
// coordinates with status 0, its information box closed and the marker gone.
TEST_F(PointInput, AnExistingPointPickedTwice) {
    const std::string dir = std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/";
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/testmodules/stand-ins/"; });
    GRFAUS(int16_t{0}, -20.f, -80.f, 140.f, 80.f);
    click_at(12.5, 7.25);
    click_at(12.0, 7.75);
    const Result r = input(int16_t{0}, int16_t{30});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.code, 30);
    EXPECT_EQ(r.east, 12.25);
    EXPECT_EQ(r.north, 7.5);
    int16_t k = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, k, h), 1) << "the marker is gone";
    using Calls = int32_t (*)(int32_t);
    using Kind = int16_t (*)();
    const auto sitelib = plat::lib_find_loaded(dir + "_SITELIB.DLL");
    const auto ptbase = plat::lib_find_loaded(dir + "_PTBASE.DLL");
    ASSERT_NE(sitelib, nullptr);
    ASSERT_NE(ptbase, nullptr);
    const auto calls = reinterpret_cast<Calls>(plat::lib_routine(sitelib, "STAND_IN_CALLS"));
    EXPECT_EQ(calls(2), 2) << "a box for each pick";
    EXPECT_EQ(calls(3), calls(2)) << "every box closed";
    EXPECT_EQ(calls(4), 0) << "the field mask passed whole, 32 bits of 0";
    EXPECT_EQ(reinterpret_cast<Kind>(plat::lib_routine(ptbase, "STAND_IN_KIND"))(), 8) << "marked points";
    EXPECT_FALSE(ran_out());
    NEEDSYMB(int16_t{1}, int16_t{2}, int16_t{0});
    NEEDSYMB(int16_t{1}, int16_t{3}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// Routines of the point libraries that cannot be bound: an existing point
// cannot be picked, the input goes on.
TEST_F(PointInput, ExistingPointsWithoutThePointLibraries) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    click_at((lo_e + hi_e) / 2, (lo_n + hi_n) / 2);
    type("K5,6");
    Result r = input(int16_t{0}, int16_t{30});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.east, 5);
    EXPECT_FALSE(ran_out());
}

// Constructions and small points chosen inside each other nest the point
// input; the eighth call shows 8130 with 7 and gives back (status 1, code
// 9999), which takes every level back, and the counters are at zero again.
TEST_F(PointInput, TheEighthNestedCallIsRefused) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    straight(1, lo_e, hi_e, (lo_n + hi_n) / 2);
    SETAKT(int16_t{1});
    for (const char* item : {"orthogonal", "orthogonal", "polar", "polar"}) click(item);
    for (int i = 0; i < 3; ++i) small_point();
    too_deep('7');
    Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_TRUE(steps().empty());
    type("K9,9");
    r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.east, 9) << "the counter is back at zero";
    EXPECT_FALSE(ran_out());
}

// A fourth small point inside three is refused with 8130 naming 3 levels
// before it asks for anything; every level goes back.
TEST_F(PointInput, TheFourthNestedSmallPointIsRefused) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    straight(1, lo_e, hi_e, (lo_n + hi_n) / 2);
    SETAKT(int16_t{1});
    for (int i = 0; i < 3; ++i) small_point();
    click("Achsklein");
    too_deep('3');
    Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_TRUE(steps().empty());
    small_point();
    type("S5");
    enter();  // confirms the station
    type("A2");
    enter();  // confirms the small point
    r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 0) << "the counters are back at zero";
    EXPECT_FALSE(ran_out());
}

// A small point whose alignment cannot be evaluated any more when its
// station is given is a cancel, not a point at (0, 0).
TEST_F(PointInput, ASmallPointThatCannotBeEvaluatedIsACancel) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    straight(1, lo_e, hi_e, (lo_n + hi_n) / 2);
    SETAKT(int16_t{1});
    small_point();
    meanwhile([] { AX_CLR(int16_t{0}, int16_t{1}); });
    type("S5");
    const Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// The difference station asked from the confirmation of a third nested
// station choice is a fourth one: 8130 naming 3 levels, and the third
// confirms again.
TEST_F(PointInput, TheFourthNestedStationChoiceIsRefused) {
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    view(lo_e, lo_n, hi_e, hi_n);
    straight(1, lo_e, hi_e, (lo_n + hi_n) / 2);
    SETAKT(int16_t{1});
    for (int i = 0; i < 3; ++i) small_point();
    type("S5");
    steps().push_back(key(10101));  // "Differenzstation"
    too_deep('3');
    steps().push_back(key(27));  // the confirmation again: cancelled
    click("zur");
    const Result r = input(int16_t{0}, int16_t{10});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

class Construction : public SessionTest {
  protected:
    struct Result {
        double east = 0, north = 0;
        int16_t code = 0, status = -1;
    };
    static Result ortho() {
        Result r;
        AXZ_ORTHO(int16_t{0}, r.east, r.north, r.code, r.status);
        return r;
    }
    static Result polar() {
        Result r;
        AXZ_POLAR(int16_t{0}, r.east, r.north, r.code, r.status);
        return r;
    }
    static void base() {
        type("K0,0");
        type("K10,0");
    }
};

TEST_F(Construction, OrthogonalByAbscissaAndOrdinate) {
    struct Case {
        const char *abscissa, *ordinate;
        double east, north;
    } cases[] = {{"A4", "A3", 4, -3}, {"A4", "A-3", 4, 3}, {"F0.5", "A0", 5, 0}, {"A12", "A1", 12, -1}};
    for (const Case& c : cases) {
        base();
        type(c.abscissa);
        type(c.ordinate);
        enter();  // confirms the result
        const Result r = ortho();
        EXPECT_EQ(r.status, 0) << c.abscissa << " " << c.ordinate;
        EXPECT_EQ(r.code, 60);
        EXPECT_NEAR(r.east, c.east, 1e-9) << c.abscissa << " " << c.ordinate;
        EXPECT_NEAR(r.north, c.north, 1e-9) << c.abscissa << " " << c.ordinate;
    }
    EXPECT_FALSE(ran_out());
}

// Identical base points are refused; cancelling the confirmation starts
// again from the first point.
TEST_F(Construction, OrthogonalRetries) {
    type("K0,0");
    type("K0,0");
    enter();  // "Punkte sind identisch!"
    type("K10,0");
    type("A1");
    type("A1");
    steps().push_back(key(27));  // cancels the confirmation
    base();
    type("A2");
    type("A2");
    enter();
    const Result r = ortho();
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.east, 2, 1e-9);
    EXPECT_NEAR(r.north, -2, 1e-9);
    EXPECT_FALSE(ran_out());
}

// A confirmation box that cannot be shown (the window stack is full when
// it opens) is no confirmation: the construction ends as left, with no
// point, where the point was taken unconfirmed.
TEST_F(Construction, AConfirmationThatCannotBeShownTakesNoPoint) {
    std::vector<int16_t> filler;
    base();
    type("A4");
    meanwhile([&filler] {
        const WindowHandler none = nullptr;
        while (screen::window_count() < screen::kMaxWindows) {
            const int16_t w = BFENAUF(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0},
                                      int16_t{0}, none, velk::addr32_t{0});
            if (w < 0) break;
            filler.push_back(w);
        }
    });
    type("A3");
    const Result r = ortho();
    for (auto it = filler.rbegin(); it != filler.rend(); ++it) (void)BFENZU(int16_t{0}, *it);
    ASSERT_FALSE(filler.empty());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_EQ(r.east, 0);
    EXPECT_EQ(r.north, 0);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out()) << "nothing waited for an answer";
}

TEST_F(Construction, PolarByDirectionAndDistance) {
    type("K0,0");
    type("W100");
    type("A5");
    enter();
    const Result r = polar();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.code, 70);
    EXPECT_NEAR(r.east, 5, 1e-9);
    EXPECT_NEAR(r.north, 0, 1e-9);
    EXPECT_FALSE(ran_out());
}

// A construction chosen again inside itself nests; the third level is
// refused and everything goes back.
TEST_F(Construction, NestingIsLimited) {
    EXPECT_GT(CMENU(int16_t{8125}, int16_t{0}, int16_t{0}), 0);
    click("orthogonal");
    click("orthogonal");
    enter();  // "Maximale Rekursivitaet 2 Ebenen!"
    const Result r = ortho();
    CMENUR();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.code, 9999);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

}  // namespace
