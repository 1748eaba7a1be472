// The alignment choice in a running CAD session: menu items clicked where
// the menu shows them, alignments picked in the graphics, numbers typed.
#include <cstring>
#include <functional>
#include <vector>
#include <string>

#include "../../../cad/tests/menu_fixture.h"
#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "cad/menus.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "test_dir.h"
#include "velk/texts.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

using namespace cad_test;
namespace stdfs = std::filesystem;

class Choice : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::current_path(tmp_.path());
        filesys::reset_state();
        alnbase::reset();
        alnbase::kon_reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        alndraw::reset();
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        GRMIMA(xmin, ymin, xmax, ymax);
        double x0 = 0, y0 = 0;
        LGR_GRA_LAG(xmin, ymin, x0, y0);
        double x1 = 0, y1 = 0;
        LGR_GRA_LAG(xmax, ymax, x1, y1);
        lo_e_ = x0, lo_n_ = y0, hi_e_ = x1, hi_n_ = y1;
    }
    void TearDown() override {
        alnbase::kon_reset();
        AX_END(int16_t{0});
        alnbase::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MenuTest::TearDown();
    }
    // A straight across the middle of the view at a share of its height.
    void straight(int16_t number, double share) {
        const double n = lo_n_ + (hi_n_ - lo_n_) * share;
        uint8_t a[114] = {}, b[114] = {};
        velk::put_f64(a + 32, lo_e_ + (hi_e_ - lo_e_) * 0.2);
        velk::put_f64(a + 40, n);
        velk::put_le16(b, 13);
        velk::put_f64(b + 8, (hi_e_ - lo_e_) * 0.6);
        velk::put_f64(b + 32, lo_e_ + (hi_e_ - lo_e_) * 0.8);
        velk::put_f64(b + 40, n);
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, a), 0);
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, b), 0);
        AX_ZU(int16_t{0}, h);
        AX_BFLAG(int16_t{1}, number, int16_t{1});
    }
    // A click on the alignment at a share of the view's height.
    void pick(double share) {
        const double e = (lo_e_ + hi_e_) / 2, n = lo_n_ + (hi_n_ - lo_n_) * share;
        float gx = 0, gy = 0;
        LGR_LAG_GRA(e, n, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        steps().push_back({px, py, 0});
        steps().push_back({px, py, 901});
    }
    // A click on the menu item that reads `label`, found when the input waits.
    static void click(const std::string& label) {
        Step find{-1, -1, 0};
        find.check = [label] {
            const int16_t w = menu_window();
            const std::vector<int16_t> p = place(w);
            for (int r = 0; r < 40; ++r) {
                if (row_text(w, r).find(label) == std::string::npos) continue;
                steps().push_front(at(p[0] + r, p[1] + 2, 901));
                steps().push_front(at(p[0] + r, p[1] + 2, 0));
                return;
            }
            ADD_FAILURE() << "no menu item " << label;
        };
        steps().push_back(find);
    }
    // Runs `f` while the input waits for the next step.
    template <class F>
    static void meanwhile(F f) {
        Step s{-1, -1, 0};
        s.check = f;
        steps().push_back(s);
    }
    static void choose(int16_t mode, int16_t& number, float& offset, int16_t& status) {
        AWAHL(mode, int16_t{0}, number, offset, status);
    }

    plat_test::TempDir tmp_;
    stdfs::path old_cwd_;
    double lo_e_ = 0, lo_n_ = 0, hi_e_ = 0, hi_n_ = 0;
};

TEST_F(Choice, CancelOnAnEmptyFile) {
    click("Abbruch");
    int16_t number = 5, status = -1;
    float offset = 1.0f;
    choose(int16_t{101}, number, offset, status);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_FALSE(ran_out());
}

// How many windows of the stack are put behind the others.
int background_windows() {
    int n = 0;
    for (int16_t p = 1; p <= screen::window_count(); ++p)
        if (const WindowRecord* w = screen::window_at(p); w != nullptr && (w->flags & screen::kWinBackground) != 0) ++n;
    return n;
}

// With the caller's window left open (d4 not 0) the view-section dialogue
// puts the framed windows behind it and brings them back afterwards; a
// call that opens its own input window leaves the stack alone.
TEST_F(Choice, TheSectionDialogueStacksTheCallersWindows) {
    CADINI(int16_t{0}, 0.f, 0.f, 100.f, 100.f);
    for (const int16_t mode : {int16_t{1001}, int16_t{101}}) {
        const int16_t box = SWIND(int16_t{3993}, int16_t{3000}, int16_t{4}, int16_t{17}, int16_t{0}, int16_t{1});
        ASSERT_GT(box, 0);
        int during = -1;
        click("Ausschnitt");
        meanwhile([&during] { during = background_windows(); });
        click("zur");  // leaves the view-section dialogue
        click("Abbruch");
        int16_t number = 0, status = -1;
        float offset = 0.0f;
        choose(mode, number, offset, status);
        EXPECT_EQ(status, 10) << mode;
        EXPECT_EQ(during, mode == 1001 ? 1 : 0) << mode;
        EXPECT_EQ(background_windows(), 0) << mode;
        EXPECT_FALSE(ran_out()) << mode;
        BFENAKT(int16_t{258}, box);
        RWIND();
    }
}

TEST_F(Choice, ASecondPickConfirmsAnotherMovesTheChoice) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    pick(0.3);
    pick(0.7);  // another alignment: it becomes the pending one
    pick(0.7);
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{101}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(ran_out());
    EXPECT_NE(GETAWD(int16_t{1}), 0.0);  // the station of the pick
    EXPECT_EQ(GETAWD(int16_t{7}), 0.0);
    // The highlight is gone after the choice.
    int16_t n = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, n, h), 1);
}

TEST_F(Choice, ATypedNumberOutsideTheFilteredListIsAccepted) {
    straight(1, 0.3);
    straight(2, 0.7);  // neither is labelled: the list of mode 108 is empty
    type("2");
    click("OK");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{108}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(GETAWD(int16_t{1}), 0.0);  // typed: the pick record is cleared
}

}  // namespace

namespace {

TEST_F(Choice, TheActiveAlignmentCannotBeUncheckedOthersCan) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{1});
    pick(0.3);
    steps().push_back(key(13));  // answers the message
    pick(0.7);
    click("zur");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{102}, number, offset, status);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{1}), 1) << "the active alignment stays drawn";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{2}, int16_t{1}), 0);
}

// The check marks reach the screen: in mode 102 the drawn alignment 2 is
// shown checked when the list comes up; a pick that takes it out of the
// drawing shows its row unchecked, a click on its item checked, at once.
TEST_F(Choice, TheCheckMarksAreOnTheScreen) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{1});
    const auto row_of_two = [] {
        const int16_t w = menu_window();
        for (int r = 0; r < 40; ++r) {
            const std::string t = row_text(w, r);
            const size_t at = t.find_first_not_of("* ");
            if (at != std::string::npos && t.compare(at, 2, "2 ") == 0) return t;
        }
        return std::string();
    };
    std::string shown, after_pick, after_click;
    meanwhile([&] { shown = row_of_two(); });
    pick(0.7);
    meanwhile([&] { after_pick = row_of_two(); });
    click("  2");  // its item: drawn again
    meanwhile([&] { after_click = row_of_two(); });
    click("zur");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{102}, number, offset, status);
    EXPECT_EQ(status, 10);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], '*') << "[" << shown << "]";
    ASSERT_FALSE(after_pick.empty());
    EXPECT_EQ(after_pick[0], ' ') << "[" << after_pick << "]";
    ASSERT_FALSE(after_click.empty());
    EXPECT_EQ(after_click[0], '*') << "[" << after_click << "]";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{2}, int16_t{1}), 1);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// In mode 102 the active alignment's item carries no check mark; a click on
// it gives 8006, then shows the alignment's information, and leaves the
// alignment drawn and the item unchecked.
TEST_F(Choice, ClickingTheActiveAlignmentsItemGivesTheMessage) {
    straight(1, 0.3);
    straight(2, 0.7);
    dindex::reset();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(IAXWR(int16_t{4}, int16_t{1}, "Ortsumgehung", 12), 0);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{1});
    click("**  1");
    bool told = false;
    meanwhile([&told] {
        for (int w = 1; w < 4096 && !told; ++w)
            for (int r = 0; r < 4 && !told; ++r)
                told = row_text(static_cast<int16_t>(w), r).find("Aktuelle Achse kann nicht") != std::string::npos;
    });
    steps().push_back(key(13));  // answers the message
    std::string row, information;
    meanwhile([&row, &information] {
        const int16_t w = menu_window();
        for (int r = 0; r < 40 && row.empty(); ++r)
            if (row_text(w, r).find("**  1") != std::string::npos) row = row_text(w, r);
        information = screen_line_with("Ortsumgehung");
    });
    click("zur");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{102}, number, offset, status);
    INFOZU(int16_t{1});
    dindex::reset();
    EXPECT_EQ(status, 10);
    EXPECT_TRUE(told);
    EXPECT_NE(information.find("Achse: __1"), std::string::npos) << "[" << information << "]";
    EXPECT_FALSE(row.empty());
    EXPECT_EQ(row.find("***"), std::string::npos) << "[" << row << "]";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{1}), 1) << "the active alignment stays drawn";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
}

// A new active alignment: the old one keeps being drawn, with point marks
// instead of ticks.
TEST_F(Choice, ChangingTheActiveAlignment) {
    straight(1, 0.3);
    straight(2, 0.7);
    AX_BFLAG(int16_t{2}, int16_t{2}, int16_t{1});
    AXZ_AKTAX(int16_t{0}, int16_t{1});
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{0}), 1) << "alignments switched on";
    AXZ_AKTAX(int16_t{0}, int16_t{2});
    int16_t active = 0;
    GETAKT(active);
    EXPECT_EQ(active, 2);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{1}), 1);
}

}  // namespace

namespace {

// Messages the application object received: (message, second argument).
std::vector<std::pair<int16_t, int16_t>>& app_messages() {
    static std::vector<std::pair<int16_t, int16_t>> m;
    return m;
}

struct AppRecord {
    screen::PozHeader head;
    char name[12];
};

int32_t app_handler(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(AppRecord));
    if (message == screen::kPozMsgCreated) {
        std::strcpy(static_cast<AppRecord*>(record)->name, "APLI_UMF");
        return 0;
    }
    if (message >= 1000) app_messages().emplace_back(message, b != nullptr ? *static_cast<int16_t*>(b) : 0);
    return 0;
}

std::vector<std::string>& protocol() {
    static std::vector<std::string> p;
    return p;
}

// The row of any open text window that holds `text`, blank when none.
inline std::string window_text(const std::string& text) {
    for (int k = 0; k <= 8; ++k)
        for (int j = 0; j <= 8; ++j)
            for (int r = 0; r < 6; ++r) {
                const std::string row = screen::window_row(static_cast<int16_t>(256 * k + j), static_cast<int16_t>(r));
                if (row.find(text) != std::string::npos) return row;
            }
    return {};
}

class ChoiceMore : public Choice {
  protected:
    void SetUp() override {
        Choice::SetUp();
        app_messages().clear();
        protocol().clear();
        velk::texts::set_protocol_writer([](std::string_view line) { protocol().emplace_back(line); });
    }
    void TearDown() override {
        velk::texts::set_protocol_writer(nullptr);
        if (app_ > 0) POZ_LOE(app_);
        Choice::TearDown();
    }
    void register_app() {
        const PozHandler h = app_handler;
        app_ = POZ_NEU(int16_t{0}, h, int16_t{screen::kPozNamed}, int16_t{0}, int16_t{0});
        ASSERT_GT(app_, 0);
    }
    // A click at a site-plan position.
    static void click_at(double e, double n) {
        float gx = 0, gy = 0;
        LGR_LAG_GRA(e, n, gx, gy);
        int16_t px = 0, py = 0;
        PLOTRA(gx, gy, px, py);
        steps().push_back({px, py, 0});
        steps().push_back({px, py, 901});
    }
    int16_t app_ = 0;
};

// With the input window left to the caller, the application object hears
// of every input before it is read.
TEST_F(ChoiceMore, TheApplicationObjectIsToldBeforeEveryInput) {
    register_app();
    straight(1, 0.3);
    type("1");
    click("Abbruch");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{1004}, number, offset, status);
    EXPECT_EQ(status, 10);
    ASSERT_EQ(app_messages().size(), 2u);
    for (const auto& m : app_messages()) {
        EXPECT_EQ(m.first, 1005);
        EXPECT_EQ(m.second, 1) << "the thousands digit of the mode";
    }
    app_messages().clear();
    click("Abbruch");
    choose(int16_t{101}, number, offset, status);
    EXPECT_TRUE(app_messages().empty()) << "nothing is sent while the call owns the input window";
}

// The first pick asks for confirmation naming the alignment; the pick is
// written to the protocol.
TEST_F(ChoiceMore, APickIsConfirmedByNumberAndProtocolled) {
    straight(1, 0.3);
    straight(2, 0.7);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    pick(0.7);
    std::string prompt;
    Step look{-1, -1, 0};
    look.check = [&] { prompt = row_text(cad::layout().prompt, 0); };
    steps().push_back(look);
    pick(0.3);
    click("Abbruch");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{101}, number, offset, status);
    EXPECT_NE(prompt.find("Achse 2 zur Auswahl best"), std::string::npos) << prompt;
    ASSERT_GE(protocol().size(), 5u);
    EXPECT_EQ(protocol()[0], "___IK=0");
    EXPECT_EQ(protocol()[1], "___KEY1=1");
    EXPECT_EQ(protocol()[2], "___KEY5=0");
    EXPECT_EQ(protocol()[3], "___IA1,AA=2 0");
    EXPECT_EQ(protocol()[4].rfind("___AB,AB2=", 0), 0u);
    // The second pick (another alignment) finds the first highlighted.
    ASSERT_EQ(protocol().size(), 12u);
    EXPECT_EQ(protocol()[8], "___IA1,AA=1 2");
    EXPECT_EQ(protocol()[10], "___2");
    EXPECT_EQ(protocol()[11], "___3");
}

// "neue Achse": a number already in use is refused, a free one ends the
// choice with its typed description.
TEST_F(ChoiceMore, ANewAlignmentTakesAFreeNumber) {
    straight(4, 0.3);
    click("neue Achse");
    type("4");
    steps().push_back(key(13));  // answers "Achse 4 bereits vorhanden!"
    type("9");
    type("Umgehung");
    int16_t number = 0, status = -1;
    float offset = 1.0f;
    choose(int16_t{3}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(offset, 0.0f);
    char text[40];
    GETAXINFO(text, 40);
    EXPECT_EQ(std::string(text, 8), "Umgehung");
    EXPECT_EQ(std::string(text + 8, 32), std::string(32, ' '));
    int16_t active = 0;
    GETAKT(active);
    EXPECT_EQ(active, 9);
}

// The description field is filled anew for each number typed: going back
// and taking a number the index holds no description for leaves it blank,
// not with what was written for the number before.
TEST_F(ChoiceMore, ANewNumberRefillsTheDescription) {
    click("neue Achse");
    type("9");
    for (char c : std::string("Nord")) steps().push_back(key(static_cast<int16_t>(c)));
    steps().push_back(key(screen::kKeyUp));
    type("8");
    steps().push_back(key(13));
    int16_t number = 0, status = -1;
    float offset = 1.0f;
    choose(int16_t{3}, number, offset, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 8);
    char text[40];
    GETAXINFO(text, 40);
    EXPECT_EQ(std::string(text, 40), std::string(40, ' '));
    EXPECT_FALSE(ran_out());
}

// Going back to the number and leaving it unchanged keeps the description
// the user typed, on the screen and in the choice's result.
TEST_F(ChoiceMore, AnUnchangedNumberKeepsTheTypedDescription) {
    straight(4, 0.3);
    click("neue Achse");
    type("12");
    for (char c : std::string("Nordumfahrung")) steps().push_back(key(static_cast<int16_t>(c)));
    steps().push_back(key(screen::kKeyUp));
    steps().push_back(key(13));  // the number left as it is
    std::string shown;
    Step look{-1, -1, 0};
    look.check = [&] { shown = window_text("Nordumfahrung"); };
    steps().push_back(look);
    steps().push_back(key(13));
    int16_t number = 0, status = -1;
    float offset = 1.0f;
    choose(int16_t{3}, number, offset, status);
    EXPECT_FALSE(shown.empty()) << "the mask shows the typed description again";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(number, 12);
    char text[40];
    GETAXINFO(text, 40);
    EXPECT_EQ(std::string(text, 40), "Nordumfahrung" + std::string(27, ' '));
    int16_t active = 0;
    GETAKT(active);
    EXPECT_EQ(active, 12);
    EXPECT_FALSE(ran_out());
}

// A number outside 1..999 goes back to the list.
TEST_F(ChoiceMore, ANewAlignmentOutsideTheRangeReturnsToTheList) {
    click("neue Achse");
    type("0");
    click("Abbruch");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{3}, number, offset, status);
    EXPECT_EQ(status, 10);
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(ran_out());
}

// Picked main points show their coordinates until another input comes; a
// miss says so and goes on.
TEST_F(ChoiceMore, MainPointsShowTheirCoordinates) {
    straight(1, 0.5);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    const double e = lo_e_ + (hi_e_ - lo_e_) * 0.2, n = lo_n_ + (hi_n_ - lo_n_) * 0.5;
    click_at(e, n);
    std::string row;
    Step look{-1, -1, 0};
    look.check = [&] { row = window_text("Rechtswert"); };
    steps().push_back(look);
    click_at((lo_e_ + hi_e_) / 2, lo_n_ + (hi_n_ - lo_n_) * 0.1);  // nowhere near
    steps().push_back(key(13));                                    // answers the message
    click("sechs");
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    int16_t code = 0;
    EXPECT_EQ(AXHP_ZEIG(code), 0);
    CMENUR();
    EXPECT_EQ(code, 6);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.3f", e);
    EXPECT_NE(row.find("Rechtswert"), std::string::npos) << row;
    EXPECT_NE(row.find(expected), std::string::npos) << row;
    int16_t k = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, k, h), 1) << "the marker is deleted";
}

// The coordinates of a picked main point need their own input window: on
// a full window stack it does not open, so the display beeps and ends as
// left, with nothing written into the caller's window and no window closed.
TEST_F(ChoiceMore, MainPointsWithoutAWindowLeaveTheCallersWindow) {
    straight(1, 0.5);
    AXZ_FLAG(int16_t{1}, int16_t{0});
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    std::vector<int16_t> filler;
    const WindowHandler none = nullptr;
    while (screen::window_count() < screen::kMaxWindows - 1) {
        const int16_t w = BFENAUF(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0}, int16_t{0},
                                  none, velk::addr32_t{0});
        if (w < 0) break;
        filler.push_back(w);
    }
    const int16_t caller = SWIND(int16_t{3993}, int16_t{3000}, int16_t{4}, int16_t{60}, int16_t{0}, int16_t{1});
    ASSERT_GT(caller, 0);
    ASSERT_EQ(screen::window_count(), screen::kMaxWindows);
    const auto rows = [caller] {
        std::string all;
        for (int r = 0; r < 4; ++r) all += screen::window_row(caller, int16_t(r)) + "\n";
        return all;
    };
    const auto stack = [] {
        std::vector<int16_t> out;
        for (int16_t p = 1; p <= screen::window_count(); ++p)
            if (const WindowRecord* w = screen::window_at(p); w != nullptr) out.push_back(w->number);
        return out;
    };
    const std::string before = rows();
    const std::vector<int16_t> stack_before = stack();
    click_at(lo_e_ + (hi_e_ - lo_e_) * 0.2, lo_n_ + (hi_n_ - lo_n_) * 0.5);  // the first main point
    const int32_t beeps = screen::beep_count();
    int16_t code = 5;
    EXPECT_EQ(AXHP_ZEIG(code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(rows(), before) << "the caller's window as it was";
    EXPECT_EQ(stack(), stack_before);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    int16_t k = 0;
    uint8_t h[14];
    EXPECT_LT(KON_LES(int16_t{1}, k, h), 1) << "the marker is deleted";
    RWIND();
    for (auto it = filler.rbegin(); it != filler.rend(); ++it) (void)BFENZU(int16_t{0}, *it);
    CMENUR();
}

}  // namespace

namespace {

void post_key(plat::Key k, uint8_t ch) {
    plat::InputEvent ev;
    ev.key = k;
    ev.ch = ch;
    plat::display_post_event(ev);
}

// A key pressed while "alle an" draws stops the pass (the alignments
// behind the stop stay undrawn), and what was typed behind it is thrown
// away: the number typed ahead does not take the alignment out again; only
// the click that follows acts.
TEST_F(Choice, AStopInAllOnThrowsTheKeysTypedAheadAway) {
    for (int16_t n = 1; n <= 5; ++n) {
        straight(n, 0.1 * n);
        AX_BFLAG(int16_t{2}, n, int16_t{1});  // not drawn yet
    }
    AXZ_FLAG(int16_t{1}, int16_t{0});
    CAT_INI(int16_t{0});
    // The user clicks "alle an", presses Esc while it draws, then types 2
    // and Enter before the list is back.
    Step all{-1, -1, 0};
    all.check = [] {
        const int16_t w = menu_window();
        const std::vector<int16_t> p = place(w);
        for (int r = 0; r < 40; ++r) {
            if (row_text(w, r).find("alle an") == std::string::npos) continue;
            Step click = at(p[0] + r, p[1] + 2, 901);
            click.check = [] {
                post_key(plat::Key::kEscape, 27);
                post_key(plat::Key::kNone, '2');
                post_key(plat::Key::kEnter, 13);
            };
            // The stop test takes the key from the window.
            steps().push_front(Step{-1, -1, kWindowEvents});
            steps().push_front(click);
            steps().push_front(at(p[0] + r, p[1] + 2, 0));
            return;
        }
        ADD_FAILURE() << "no menu item alle an";
    };
    steps().push_back(all);
    // Then clicks the item of alignment 5: the window's input in the order typed.
    const auto row_of = [](char number) {
        const int16_t w = menu_window();
        for (int r = 0; r < 40; ++r) {
            const std::string t = row_text(w, r);
            const size_t at = t.find_first_not_of("* ");
            if (at != std::string::npos && t[at] == number && t[at + 1] == ' ') return r;
        }
        return -1;
    };
    Step five{-1, -1, kWindowEvents};
    five.check = [&row_of] {
        const int r = row_of('5');
        ASSERT_GE(r, 0);
        const std::vector<int16_t> p = place(menu_window());
        post_press(p[0] + r, p[1] + 2);
    };
    steps().push_back(five);
    std::string two, five_row;
    meanwhile([&] {
        const int16_t w = menu_window();
        if (const int r = row_of('2'); r >= 0) two = row_text(w, r);
        if (const int r = row_of('5'); r >= 0) five_row = row_text(w, r);
    });
    click("zur");
    int16_t number = 0, status = -1;
    float offset = 0.0f;
    choose(int16_t{102}, number, offset, status);
    CAT_INI(int16_t{0});
    EXPECT_EQ(status, 10);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out());
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{2}, int16_t{1}), 1) << "drawn by the pass and left drawn";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{4}, int16_t{1}), 0) << "the pass was stopped before it";
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{5}, int16_t{1}), 1) << "the click acted";
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two[0], '*') << "[" << two << "]";
    ASSERT_FALSE(five_row.empty());
    EXPECT_EQ(five_row[0], '*') << "[" << five_row << "]";
}

// The object registry filled up, so that no new object (a menu level's
// included) can be made; `free_all` gives the places back.
struct FullRegistry {
    std::vector<int16_t> held;
    void fill() {
        const PozHandler probe = [](const int16_t& m, void*, void*, void*) -> int32_t { return m == 5 ? 12 : 0; };
        // Full when two in a row are refused: a walk step that refuses one
        // object or allocation leaves room that the next takes.
        for (int refused = 0; refused < 2;) {
            const int16_t h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0});
            if (h <= 0) {
                ++refused;
                continue;
            }
            refused = 0;
            held.push_back(h);
        }
    }
    void free_all() {
        for (const int16_t h : held) POZ_LOE(h);
        held.clear();
    }
    ~FullRegistry() { free_all(); }
};

std::string menu_rows() {
    std::string all;
    for (int r = 0; r < 40; ++r) all += screen::window_row(cad::layout().menu, int16_t(r)) + "\n";
    return all;
}

// "Achsen wählen" of the labelling menu clicked while memory runs short:
// the choice's list cannot get its menu level, so the labelling menu stays
// as it was (its items, its level) with a beep, and "zurück" leaves it back
// to the caller's menu.
TEST_F(Choice, AChoiceWhoseLevelCannotBeMadeLeavesTheLabellingMenu) {
    straight(1, 0.5);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    const int16_t before = cad::menu_level();
    FullRegistry full;
    int16_t level = 0, level_after = 0;
    int32_t beeps = 0, beeps_after = 0;
    std::string rows, rows_after;
    Step find{-1, -1, 0};
    find.check = [&] {
        level = cad::menu_level();
        rows = menu_rows();
        beeps = screen::beep_count();
        const int16_t w = menu_window();
        const std::vector<int16_t> p = place(w);
        for (int r = 0; r < 40; ++r) {
            if (row_text(w, r).find("Achsen w") == std::string::npos) continue;
            Step press = at(p[0] + r, p[1] + 2, 901);
            press.check = [&full] { full.fill(); };
            steps().push_front(press);
            steps().push_front(at(p[0] + r, p[1] + 2, 0));
            return;
        }
        ADD_FAILURE() << "no menu item Achsen w";
    };
    steps().push_back(find);
    meanwhile([&] {
        full.free_all();
        level_after = cad::menu_level();
        rows_after = menu_rows();
        beeps_after = screen::beep_count();
    });
    click("zur");
    ACHSBSR();
    full.free_all();
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(ran_out()) << "the labelling menu's level was left with the refused one";
    EXPECT_EQ(level, before + 1);
    EXPECT_EQ(level_after, level) << "the labelling menu's level stays";
    EXPECT_EQ(rows_after, rows) << "the labelling menu as it was, no list in it";
    EXPECT_EQ(beeps_after, beeps + 1);
    EXPECT_EQ(cad::menu_level(), before);
    CMENUR();
}

// Each function that makes its own menu level, started while no level can
// be made, leaves the caller's menu as it was: its level, its items, and
// no level of the caller left.
TEST_F(Choice, FunctionsWhoseLevelCannotBeMadeLeaveTheCallersMenu) {
    straight(1, 0.5);
    uint8_t record[114] = {};
    velk::put_f64(record + 32, (lo_e_ + hi_e_) / 2);
    velk::put_f64(record + 40, (lo_n_ + hi_n_) / 2);
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Case> cases{
        {"ACHSBSR", [] { ACHSBSR(); }},
        {"AXZ_ZEICH", [] { AXZ_ZEICH(int16_t{0}, int16_t{1}); }},
        {"AXPARA", [] { AXPARA(int16_t{0}); }},
        {"AB_PK_PK", [] { AB_PK_PK(); }},
        {"AXZ_AXAB", [&record] { AXZ_AXAB(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{1}, 0.0f, record); }},
        {"AXZ_STABST",
         [] {
             double r = 0;
             AXZ_STABST(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{1}, 0.0f, 0.0, 100.0, r);
         }},
        {"STA_WAHL",
         [&record] {
             int16_t spare = 0, number = 1;
             float d = 0.0f;
             STA_WAHL(int16_t{0}, int16_t{0}, int16_t{0}, spare, int16_t{0}, number, d, record);
         }},
        {"AXZ_ORTHO",
         [] {
             double e = 0, n = 0;
             int16_t code = 0, status = 0;
             AXZ_ORTHO(int16_t{0}, e, n, code, status);
         }},
        {"AXZ_POLAR",
         [] {
             double e = 0, n = 0;
             int16_t code = 0, status = 0;
             AXZ_POLAR(int16_t{0}, e, n, code, status);
         }},
    };
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    const int16_t before = cad::menu_level();
    const std::string rows = menu_rows();
    FullRegistry full;
    full.fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        EXPECT_EQ(cad::menu_level(), before);
        EXPECT_EQ(menu_rows(), rows);
        EXPECT_FALSE(ran_out()) << "the function ran on the caller's menu";
        steps().clear();
        ran_out() = false;
    }
    full.free_all();
    CMENUR();
}

}  // namespace
