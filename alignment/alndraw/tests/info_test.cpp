// Element type names, the display masks and the two tables (alignments of
// the project, main points of one alignment) in a running CAD session.
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alloc_walk.h"
#include "../../weiche/tests/weiche_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "block/heap.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "test_dir.h"
#include "screen/colors.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/exec_info.h"
#include "weiche/designation.h"

namespace {

using namespace cad_test;
namespace stdfs = std::filesystem;

using Rec = std::array<uint8_t, 114>;

Rec main_point(int16_t type, double station, double e, double n, double radius, double direction, double length = 0) {
    Rec r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[24], length);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    velk::put_f64(&r[48], radius);
    velk::put_f64(&r[76], direction);
    return r;
}

class InfoTables : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        alnbase::kon_reset();
        dindex::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
    }
    void TearDown() override {
        PRP_SET(int16_t{102}, int16_t{0});
        dindex::reset();
        alnbase::kon_reset();
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    static void write(int16_t n, const std::vector<Rec>& points) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, n, c);
        ASSERT_GT(h, 0);
        for (const Rec& r : points) ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
    static void keys(std::initializer_list<int16_t> ks) {
        for (int16_t k : ks) steps().push_back(key(k));
    }

    std::string input_row(int r) const { return row_text(window_, r); }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
    int16_t window_ = 0;
};

TEST_F(InfoTables, ElementTypeCodesAndNames) {
    struct Case {
        int16_t mode, type;
        const char* text;
    } cases[] = {{1, -2, "Klothoide"}, {0, -2, "A"}, {1, 0, "Gerade"}, {0, 15, "WE"}, {1, 13, "Endelement"}};
    for (const Case& c : cases) {
        char text[14];
        int16_t len = -1;
        ELTYP(c.mode, c.type, text, c.mode == 1 ? 14 : 3, len);
        EXPECT_EQ(std::string(text, static_cast<size_t>(len)), c.text) << c.type;
        EXPECT_EQ(len, static_cast<int16_t>(std::strlen(c.text)));
    }
    char text[3] = {'x', 'x', 'x'};
    int16_t len = -1;
    ELTYP(int16_t{0}, int16_t{16}, text, 3, len);
    EXPECT_EQ(len, -1) << "no such type: nothing returned";
}

// A point on a straight shows radius 0 and the transition code "A" as the
// label of its parameter.
TEST_F(InfoTables, PointMaskOfAStraight) {
    window_ = CEDFEN(int16_t{0});
    Rec r = main_point(0, 12.5, 100, 200, 1.0e7, 0.0);
    AXZ_STMSK(int16_t{0}, int16_t{1}, r.data());
    EXPECT_NE(input_row(0).find("12.500"), std::string::npos) << input_row(0);
    EXPECT_NE(input_row(0).find("100.000"), std::string::npos) << input_row(0);
    EXPECT_EQ(input_row(1).substr(4, 12), "_______0.000") << input_row(1);
    EXPECT_EQ(input_row(1).substr(19, 3), "A =") << input_row(1);
    // Display only: the value stands in the field editor's inactive colour.
    const size_t at = input_row(0).find("12.500");
    ASSERT_NE(at, std::string::npos);
    const uint16_t shown = attribute(window_, 0, static_cast<int>(at));
    EXPECT_EQ(shown, static_cast<uint16_t>(BFARBE(int16_t{27})));
    RWIND();
}

TEST_F(InfoTables, InformationMaskOfAnAlignment) {
    write(3, {main_point(0, 0, 0, 0, 0, 0), main_point(13, 10, 10, 0, 0, 0)});
    window_ = CEDFEN(int16_t{0});
    EXPECT_LT(IAXMSK(int16_t{3}, int16_t{3}), 0) << "no information record";
    EXPECT_NE(input_row(0).find("kein Eintrag"), std::string::npos) << input_row(0);
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(IAXWR(int16_t{4}, int16_t{3}, "Ortsumgehung", 12), 0);
    EXPECT_EQ(IAXMSK(int16_t{3}, int16_t{3}), 1);
    EXPECT_NE(input_row(0).find("Ortsumgehung"), std::string::npos) << input_row(0);
    // Date, time and initials each stand beside their label.
    const std::string changed = input_row(1);
    EXPECT_EQ(changed.substr(0, 14), " ge\x84ndert am: ") << changed;
    EXPECT_EQ(changed.substr(23, 4), " um ") << changed;
    EXPECT_EQ(changed.substr(27, 5).find_first_not_of("0123456789:"), std::string::npos) << changed;
    EXPECT_EQ(changed.substr(33, 5), " von ") << changed;
    EXPECT_EQ(changed.substr(38, 2), "--") << changed;
    EXPECT_EQ(IAXABMSK(int16_t{3}, int16_t{3}, -2.5f), 1);
    EXPECT_NE(input_row(0).find("-2.500"), std::string::npos) << input_row(0);
    INFOZU(int16_t{1});
    RWIND();
}

TEST_F(InfoTables, AlignmentTableLeftWithEscOrEnter) {
    write(7, {main_point(0, 0, 0, 0, 0, 0), main_point(13, 10, 10, 0, 0, 0)});
    write(2, {main_point(0, 5, 0, 0, 0, 0), main_point(13, 25, 20, 0, 0, 0)});
    keys({27});
    int16_t number = 5;
    AX_DRULS(int16_t{0}, number);
    EXPECT_EQ(number, 0);
    keys({257, 13});  // the second row: the alignments are in number order
    AX_DRULS(int16_t{0}, number);
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(ran_out());
}

// Two main points at one station are both listed; the length column is the
// distance to the next row.
TEST_F(InfoTables, MainPointTable) {
    write(4, {main_point(0, 0, 0, 0, 0, 0, 50), main_point(-1, 50, 50, 0, -300, 0, 0),
              main_point(1, 50, 50, 0, 100, 0, 40), main_point(13, 90, 85, -5, 0, -0.4, 0)});
    keys({257, 257, 13});
    Rec r{};
    int16_t row = -1;
    EXPECT_EQ(HP_TABEL(int16_t{0}, int16_t{4}, r.data(), row), 4);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(velk::get_f64(&r[8]), 50 + 1e-10) << "the second at one station lies 1E-10 on";
    EXPECT_NEAR(velk::get_f64(&r[24]), 40 - 1e-10, 1e-9);
    EXPECT_EQ(velk::get_f64(&r[48]), 100);
    keys({27});
    r.fill(7);
    EXPECT_EQ(HP_TABEL(int16_t{0}, int16_t{4}, r.data(), row), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(r, Rec{});
    EXPECT_FALSE(ran_out());
}

// A railway project lists the stations in its own notation, in both the
// plain and the finer table; the row chosen still hands back the station.
TEST_F(InfoTables, RailwayStationsInTheConfiguredNotation) {
    PRP_SET(int16_t{102}, int16_t{1});
    write(4, {main_point(0, 0, 0, 0, 0, 0, 1234.56789), main_point(13, 1234.56789, 1234.56789, 0, 0, 0)});
    const auto screen_text = [] {
        std::string all;
        for (int16_t row = 0; row < 50; ++row) {
            for (int16_t c = 0; c < 120; ++c) {
                uint8_t ch = ' ';
                uint16_t a = 0;
                all += screen::screen_cell(row, c, ch, a) ? static_cast<char>(ch) : ' ';
            }
            all += '\n';
        }
        return all;
    };
    for (const int16_t flags : {int16_t{0}, int16_t{1}}) {
        std::string shown;
        Step look = key(0);
        look.check = [&] { shown = screen_text(); };
        steps().push_back(look);
        keys({257, 13});
        Rec r{};
        int16_t row = -1;
        EXPECT_EQ(HP_TABEL(flags, int16_t{4}, r.data(), row), 2);
        EXPECT_EQ(velk::get_f64(&r[8]), 1234.56789);
        // The finer table shows one decimal more, the station as well.
        const bool finer = flags == 1;
        const auto stands = [&shown](const std::string& number) {
            for (size_t at = shown.find(number); at != std::string::npos; at = shown.find(number, at + 1))
                if (!std::isdigit(static_cast<unsigned char>(shown[at + number.size()]))) return true;
            return false;
        };
        EXPECT_TRUE(stands(finer ? "0.0+0.0000" : "0.0+0.000")) << flags << "\n" << shown;
        EXPECT_TRUE(stands(finer ? "1.2+34.5679" : "1.2+34.568")) << flags << "\n" << shown;
    }
    EXPECT_FALSE(ran_out());
}

// With turnout rows a chosen row names a main point: a row at the end of
// the alignment that is not the last row names the last main point.
TEST_F(InfoTables, RowsAtTheEndNameTheLastMainPoint) {
    PRP_SET(int16_t{102}, int16_t{1});
    write(4, {main_point(0, 0, 0, 0, 0, 0, 50), main_point(1, 50, 50, 0, 100, 0, 40),
              main_point(-1, 90, 85, -5, -300, -0.4, 0), main_point(13, 90, 85, -5, 0, -0.4, 0)});
    Rec r{};
    int16_t row = -1;
    keys({257, 257, 13});  // station 90, the third of four rows
    EXPECT_EQ(HP_TABEL(int16_t{2}, int16_t{4}, r.data(), row), 4);
    EXPECT_EQ(row, 4);
    keys({257, 13});
    HP_TABEL(int16_t{2}, int16_t{4}, r.data(), row);
    EXPECT_EQ(row, 2) << "station 50 lies on the arc";
    EXPECT_FALSE(ran_out());
}

// A railway project lists the turnouts between the main points: the start
// row "WA" at its station, and its row maps back to the main point whose
// element holds it.
TEST_F(InfoTables, TurnoutRowsJoinTheMainPoints) {
    PRP_SET(int16_t{102}, int16_t{1});
    const double north = std::acos(0.0);
    write(1, {main_point(0, 0, 0, 0, 0, north, 40), main_point(0, 40, 0, 40, 0, north, 60),
              main_point(13, 100, 0, 100, 0, north)});
    block::mdb_reset();
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    weiche::reset();
    int16_t status = 0;
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, weiche_test::simple_turnout("1", 1, 2, 0, 20).data()), 0);
    Rec r{};
    int16_t row = -1;
    keys({257, 13});  // the second row
    EXPECT_EQ(HP_TABEL(int16_t{2}, int16_t{1}, r.data(), row), 5);
    EXPECT_EQ(velk::get_i16(r.data()), 14);
    EXPECT_NEAR(velk::get_f64(&r[8]), 20.0, 1e-6);
    EXPECT_EQ(row, 1);
    keys({13});
    EXPECT_EQ(HP_TABEL(int16_t{0}, int16_t{1}, r.data(), row), 3) << "without flag bit 1 no turnout rows";
    EWZU(int16_t{1}, int16_t{0}, status);
    EXPECT_FALSE(ran_out());
}

// A box that waits shows the "OK" button on its last line; a click on it
// ends the wait as Enter does, and the box is closed again.
TEST_F(InfoTables, InformationBoxWaitsForItsOkButton) {
    write(2, {main_point(0, 0, 100, 200, 0, 0), main_point(13, 10, 110, 200, 0, 0)});
    const int16_t windows = screen::window_count();
    std::string button_row;
    Step find{-1, -1, 0};
    find.check = [&button_row] {
        for (int16_t p = 1; p <= screen::window_count(); ++p) {
            const WindowRecord* w = screen::window_at(p);
            if (w == nullptr || screen::window_row(w->number, 0).rfind("Achse", 0) != 0) continue;
            for (int16_t row = w->top; row < w->bottom; ++row) {
                std::string line;
                for (int16_t c = w->left; c < w->right; ++c) {
                    uint8_t ch = ' ';
                    uint16_t a = 0;
                    line += screen::screen_cell(row, c, ch, a) ? static_cast<char>(ch) : ' ';
                }
                const size_t at_ok = line.find("OK");
                if (at_ok == std::string::npos) continue;
                button_row = line;
                const int column = w->left + static_cast<int>(at_ok);
                steps().push_front(at(row, column, 901));
                steps().push_front(at(row, column, 0));
                return;
            }
        }
    };
    steps().push_back(find);
    EXPECT_EQ(HP_INFO(int16_t{16 + 1 + 64 + 32}, int16_t{0}, int16_t{2}, int16_t{1}), 0);
    EXPECT_NE(button_row.find("OK"), std::string::npos) << button_row;
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(screen::window_count(), windows) << "the box is closed";
    keys({13});
    EXPECT_EQ(EP_INFO(int16_t{16 + 1 + 64 + 32}, int16_t{1}, int16_t{1}, 5.0, 6.0), 0);
    EXPECT_FALSE(ran_out());
}

// The turnout box shows the whole designation: a box opened for a short
// one grows in place when a later pick brings a longer one.
TEST_F(InfoTables, TheTurnoutBoxShowsTheWholeDesignation) {
    namespace wt = weiche_test;
    wt::Record shorter = wt::simple_turnout("1", 1, 2, 0, 20);
    wt::Record longer = wt::simple_turnout("2", 1, 2, 0, 20);
    wt::i16(longer, wt::kWETYP, 17);    // "fb"
    wt::f64(longer, wt::kWERAS, 5000);  // in a curve: "IBW"
    wt::f64(longer, wt::kWERAZ, 1190);
    wt::f32(longer, wt::kWENEIL, 7.5f);
    wt::f32(longer, wt::kWESUA, 5.0f);
    wt::i16(longer, wt::kWEUTYP, 0);  // "z.T.i.U."
    char text[40];
    int16_t length = 0;
    WE_BEZEI(int16_t{3}, velk::to_addr(longer.data()), text, 40, length);
    const std::string designation(text, static_cast<size_t>(length));
    ASSERT_GT(designation.size(), 17u) << designation;

    WP_INFO(int16_t{17}, int16_t{0}, int16_t{1}, shorter.data());
    EXPECT_NE(screen_line_with("EW 54-190-1:9").find("EW 54-190-1:9"), std::string::npos);
    WP_INFO(int16_t{1}, int16_t{0}, int16_t{1}, longer.data());
    const std::string shown = screen_line_with(designation.substr(0, 12));
    EXPECT_NE(shown.find(designation), std::string::npos) << "[" << shown << "] " << designation;
    EXPECT_NE(screen_line_with("Nr. 2").find("Nr. 2"), std::string::npos) << "the values go on below it";
    WP_INFO(int16_t{32}, int16_t{0}, int16_t{1}, nullptr);
    EXPECT_TRUE(screen_line_with(designation.substr(0, 12)).empty()) << "the box is closed";
}

// Whether the export guard of `routine` caught a refusal in the step: the
// outermost guard reports last. (Guards of the routines it calls answer for
// their own libraries.)
bool caught_by(const plat_test::AllocStep& step, const char* routine) {
    return step.guarded > 0 && std::string(velk::guard_last_routine()) == routine;
}

// The windows on the stack, numbers from the bottom.
std::vector<int16_t> window_stack() {
    std::vector<int16_t> out;
    for (int16_t p = 1; p <= screen::window_count(); ++p)
        if (const WindowRecord* w = screen::window_at(p); w != nullptr) out.push_back(w->number);
    return out;
}

// Each function that opens the input window, started on a full window
// stack: the window does not open, so the caller's windows stay as they
// were (none of them closed in its place) and the function ends at once,
// as left with "zurück" where it answers.
TEST_F(InfoTables, FunctionsWhoseWindowCannotOpenLeaveTheCallersWindows) {
    write(4, {main_point(0, 0, 0, 0, 0, 0, 50), main_point(13, 50, 50, 0, 0, 0, 0)});
    int16_t number = 5, status = -1;
    float offset = 1.0f;
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"AWAHL",
         [&] {
             AWAHL(int16_t{101}, int16_t{0}, number, offset, status);
             EXPECT_EQ(status, 10);
             EXPECT_EQ(number, 0);
         }},
        {"AX_DRULS",
         [&] {
             AX_DRULS(int16_t{0}, number);
             EXPECT_EQ(number, 0);
         }},
        {"AX_ELMT", [] { AX_ELMT(); }},
        {"AXKP_ZEIG",
         [] {
             int16_t code = -1;
             EXPECT_EQ(AXKP_ZEIG(code), 0);
             EXPECT_EQ(code, 0);
         }},
        {"AXZ_AXAB",
         [] {
             Rec r = main_point(0, 10, 10, 0, 0, 0);
             EXPECT_EQ(AXZ_AXAB(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{4}, 0.0f, r.data()), 9999);
         }},
        {"AXZ_STABST",
         [] {
             double result = -1;
             EXPECT_EQ(AXZ_STABST(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{4}, 0.0f, 0.0, 50.0, result), 9999);
         }},
        {"STA_WAHL",
         [] {
             Rec r = main_point(0, 10, 10, 0, 0, 0);
             int16_t spare = 0, n = 4;
             float d = 0.0f;
             EXPECT_EQ(STA_WAHL(int16_t{0}, int16_t{0}, int16_t{0}, spare, int16_t{0}, n, d, r.data()), 9999);
         }},
        {"AXZ_ORTHO",
         [] {
             double e = 0, n = 0;
             int16_t code = 0, st = 0;
             AXZ_ORTHO(int16_t{0}, e, n, code, st);
             EXPECT_EQ(code, 9999);
         }},
        {"AXZ_POLAR",
         [] {
             double e = 0, n = 0;
             int16_t code = 0, st = 0;
             AXZ_POLAR(int16_t{0}, e, n, code, st);
             EXPECT_EQ(code, 9999);
         }},
        {"MSK2R8",
         [] {
             int16_t text = 0;
             double e = 0, n = 0;
             EXPECT_EQ(MSK2R8(int16_t{1}, text, e, n), 10);
         }},
        {"AB_AX_PK", [] { AB_AX_PK(); }},
    };
    std::vector<int16_t> filler;
    const WindowHandler none = nullptr;
    while (screen::window_count() < screen::kMaxWindows) {
        const int16_t w = BFENAUF(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0}, int16_t{0},
                                  none, velk::addr32_t{0});
        if (w < 0) break;
        filler.push_back(w);
    }
    ASSERT_EQ(screen::window_count(), screen::kMaxWindows);
    const std::vector<int16_t> before = window_stack();
    const int16_t level = cad::menu_level();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(window_stack(), before);
        EXPECT_EQ(cad::menu_level(), level);
        EXPECT_FALSE(ran_out()) << "the function waited for input";
        steps().clear();
        ran_out() = false;
    }
    for (auto it = filler.rbegin(); it != filler.rend(); ++it) BFENZU(int16_t{0}, *it);
}

// The main-point table with each allocation refused: the refusal is the
// table's own failure (no guard catching it), and neither its editor, its
// tables nor the alignment it opened are left behind.
TEST_F(InfoTables, MainPointTableWithRefusedMemoryLeavesNothingOpen) {
    write(4, {main_point(0, 0, 0, 0, 0, 0, 50), main_point(-1, 50, 50, 0, -300, 0, 0),
              main_point(1, 50, 50, 0, 100, 0, 40), main_point(13, 90, 85, -5, 0, -0.4, 0)});
    const std::vector<int16_t> windows = window_stack();
    Rec r{};
    int16_t row = -1, result = 0;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            steps().clear();
            ran_out() = false;
            keys({257, 257, 13});
            r.fill(7);
            row = -1;
        },
        [&] { return int64_t{result = HP_TABEL(int16_t{0}, int16_t{4}, r.data(), row)}; },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_FALSE(caught_by(step, "HP_TABEL"));
            if (!step.refused) {
                EXPECT_EQ(result, 4);
            }
            if (result == 4) {
                EXPECT_EQ(row, 3);
                EXPECT_EQ(velk::get_f64(&r[48]), 100);
            } else {
                EXPECT_LE(result, 0);
                EXPECT_EQ(row, 0);
                EXPECT_EQ(r, Rec{});
            }
            EXPECT_EQ(window_stack(), windows) << "a window of the table left";
            const int16_t h = AX_AUF(int16_t{10}, int16_t{4});
            EXPECT_GT(h, 0) << "the alignment left open";
            if (h > 0) {
                AX_ZU(int16_t{0}, h);
            }
        });
    steps().clear();
    ran_out() = false;
    EXPECT_GT(allocations, 0);
}

// The alignment choice with each allocation refused: a typed number and
// "OK", or the choice left (10) with the caller's windows and menu as they
// were and no highlight left.
TEST_F(InfoTables, AlignmentChoiceWithRefusedMemoryLeavesNothingBehind) {
    write(7, {main_point(0, 0, 0, 0, 0, 0, 50), main_point(13, 50, 50, 0, 0, 0, 0)});
    const std::vector<int16_t> windows = window_stack();
    const int16_t level = cad::menu_level();
    int16_t number = 0, status = 0;
    float offset = 0.0f;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            steps().clear();
            ran_out() = false;
            type("7");
            click_menu("OK");
            number = 3;
            status = 0x5A5A;
        },
        [&] {
            AWAHL(int16_t{101}, int16_t{0}, number, offset, status);
            return int64_t{status};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_FALSE(caught_by(step, "AWAHL"));
            EXPECT_NE(status, 0x5A5A) << "no status set";
            if (!step.refused) {
                EXPECT_EQ(status, 0);
            }
            if (status == 0) {
                // A refusal another library's guard answered may change the
                // keys the choice is given; the choice itself took none.
                if (step.guarded == 0) {
                    EXPECT_EQ(number, 7);
                }
            } else {
                EXPECT_EQ(status, 10);
                EXPECT_EQ(number, 0);
            }
            EXPECT_EQ(window_stack(), windows);
            EXPECT_EQ(cad::menu_level(), level);
            int16_t n = 0;
            uint8_t h[14];
            EXPECT_LT(KON_LES(int16_t{1}, n, h), 1) << "the highlight left";
        });
    steps().clear();
    ran_out() = false;
    EXPECT_GT(allocations, 0);
}

}  // namespace
