// A new area with its partial areas entered on the CAD screen: the new-area
// mask, the line choice with its option "nur Sollfläche", the target-only
// mask, and leaving the entry.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "alnbase/kondis.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/entry.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "plan_lines.h"
#include "platform/files.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "screen/window.h"
#include "tbx/tbx.h"
#include "test_dir.h"

namespace {

using cad_test::ran_out;
using cad_test::Step;
using cad_test::steps;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;
// The counted write of the data file that stores a new area's name table
// (the partial-area table's writes come first, the first 13).
constexpr int64_t kNameTableWrite = 14;
// The first counted write of the partial-area table.
constexpr int64_t kPartTableWrite = 1;
constexpr int16_t kTab = 9, kOk = 10, kEsc = 27, kDelete = 265, kTargetOnly = -30002;

class AreaEntry : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        flaeche::state_reset();
        flaeche::menuflag_reset();
        flaeche::ui_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        plan_.open();
        int16_t st = -9;
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        request_[2] = 23801;
    }
    void TearDown() override {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        plan_.close();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    static void keys(const std::vector<int16_t>& ks) {
        for (const int16_t k : ks) steps().push_back(key(k));
    }
    // Typed into the first field of a mask and taken with OK.
    static void name(const std::string& text) {
        for (char c : text) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
        steps().push_back(key(kOk));
    }
    static std::vector<uint8_t> row(int16_t table, int16_t entry) {
        std::vector<uint8_t> r(400, 0);
        EXPECT_GT(STB_LES(table, entry, velk::to_addr(r.data())), 0);
        return r;
    }
    static std::string name_of(const std::vector<uint8_t>& r) {
        std::string n(reinterpret_cast<const char*>(r.data()), 14);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    void new_area(int16_t& code, int16_t& status) {
        code = 1;
        FLB_FL_NEU(k0, k2, request_, code, file_, area_, part_, status);
    }
    // An area WIESE with one partial area P, current: target-only, or over
    // the line of record `line_record` on layer 1.
    void area_with_part(int16_t line_record) {
        const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
        std::vector<uint8_t> p(400, 0);
        std::memset(p.data(), ' ', 14);
        p[0] = 'P';
        velk::put_le16(&p[14], 1);
        velk::put_le16(&p[34], line_record > 0 ? int16_t{0} : int16_t{1});
        velk::put_f64(&p[36], 20.0);
        if (line_record > 0) {
            velk::put_le16(&p[322], static_cast<uint16_t>(line_record));
            p[324] = 1;
            p[325] = 101;
        }
        ASSERT_EQ(STB_SHR(parts, k0, velk::to_addr(p.data())), 1);
        const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, parts);
        ASSERT_GT(key, 0);
        std::vector<uint8_t> a(400, 0);
        std::memset(a.data(), ' ', 14);
        std::memcpy(a.data(), "WIESE", 5);
        velk::put_le16(&a[288], static_cast<uint16_t>(key));
        ASSERT_EQ(STB_SHR(areas_, k0, velk::to_addr(a.data())), 1);
        int16_t t = parts;
        FLB_Z_TFTAB(k2, t);
        area_ = 1;
        part_ = 1;
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t file_ = 0, areas_ = 0, area_ = 0, part_ = 0;
    int16_t request_[12] = {};
    areas_test::PlanLines plan_;
};

TEST_F(AreaEntry, EntryLeftWithoutPartialAreaStoresNoAreaAndRunsTheNextCode) {
    name("WIESE");
    // The line choice: leave; the question 1228: yes.
    keys({kEsc, 'j'});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999) << "the code that ended the entry";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0) << "no area without a partial area";
    EXPECT_EQ(area_, 0);
    int16_t parts = -1;
    FLB_Z_TFTAB(k1, parts);
    EXPECT_EQ(parts, 0) << "its empty table closed";
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, CancelledNewAreaMaskLeavesNothing) {
    keys({kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, TargetOnlyPartialAreaTakesTheAreasNameAndIsStored) {
    name("HOF");
    // "nur Sollfläche", its mask taken as proposed (target 0), then leave.
    keys({kTargetOnly, kOk, kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999);
    ASSERT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_EQ(area_, 1);
    const std::vector<uint8_t> a = row(areas_, 1);
    EXPECT_EQ(name_of(a), "HOF");
    EXPECT_GT(velk::get_i16(&a[288]), 0) << "its partial-area table stored";
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_GT(parts, 0);
    ASSERT_EQ(STB_INFO(parts, int16_t{7}), 1);
    const std::vector<uint8_t> p = row(parts, 1);
    EXPECT_EQ(name_of(p), "HOF") << "the first partial area is proposed with the area's name";
    EXPECT_EQ(velk::get_i16(&p[34]), 1) << "uses its target";
    EXPECT_EQ(velk::get_i16(&p[16]), 0) << "not computed";
    EXPECT_EQ(velk::get_f64(&p[306]), 0.0) << "target 0: perimeter 0";
    EXPECT_EQ(part_, 1);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, NewAreaProposesTheCurrentOneAndRefusesItsName) {
    std::vector<uint8_t> hof(400, 0);
    std::memset(hof.data(), ' ', 14);
    std::memcpy(hof.data(), "HOF", 3);
    velk::put_f64(&hof[18], 55.0);
    velk::put_f64(&hof[36], 60.0);
    velk::put_le16(&hof[288], 7);
    ASSERT_EQ(STB_SHR(areas_, k0, velk::to_addr(hof.data())), 1);
    uint8_t r[400];
    int16_t st = -9;
    FLB_FL_VORB(k0, k2, areas_, k1, r, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 3), "HOF");
    EXPECT_EQ(velk::get_f64(r + 36), 60.0) << "the target is proposed";
    EXPECT_EQ(velk::get_f64(r + 18), 0.0) << "results at zero";
    EXPECT_EQ(velk::get_i16(r + 288), 0) << "no partial-area link";
    // OK with the proposed name is refused (a message), Esc then leaves.
    bool refused = false;
    steps().push_back(key(kOk));
    Step seen = key(13);
    seen.check = [&] {
        const int16_t n = screen::window_count();
        const WindowRecord& w = *screen::window_at(n);
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r)
            refused = refused || screen::window_row(w.number, r).find("schon vorhanden") != std::string::npos;
    };
    steps().push_back(seen);
    keys({kEsc});
    int16_t code = 0, status = -9;
    area_ = 1;
    new_area(code, status);
    EXPECT_EQ(status, 0) << "cancelled after the refusal";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_TRUE(refused) << "the name is another area's";
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, SingleAreaSwitchEndsAfterTheFirstWithCodeOne) {
    int16_t on = 1;
    FLB_Z_EINST1(k2, on);
    name("ACKER");
    // The function's own item (11) does not end the entry.
    keys({-11, kTargetOnly, kOk});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 1) << "on with the next new area";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_FALSE(ran_out());
}

// A line of the site plan under the pick, which lies on its last element.
TEST_F(AreaEntry, YesToRemovingTheLinkEntersTargetOnlyAtThePickedPoint) {
    using areas_test::PlanLines;
    double x = 0, y = 0;
    PlanLines::under(10, 20, x, y);
    const double d = PlanLines::px(40);
    plan_.line({x - 2 * d, y, x - d, y, x + d / 4, y});
    name("ACKER");
    const Step pick = at(10, 20, 13);
    steps().push_back(pick);
    steps().push_back(pick);  // the same line again confirms it
    // Its mask: "nur Sollfläche", yes; the target-only mask: OK; leave.
    keys({10001, 'j', kOk, kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_GT(parts, 0);
    ASSERT_EQ(STB_INFO(parts, int16_t{7}), 1);
    const std::vector<uint8_t> p = row(parts, 1);
    EXPECT_EQ(p[325], 0) << "no line";
    EXPECT_NEAR(velk::get_f64(&p[290]), x + d / 4, 1e-3) << "the picked end of the line";
    EXPECT_NEAR(velk::get_f64(&p[298]), y, 1e-3);
    EXPECT_FALSE(ran_out());
}

// Linking a target-only partial area to a line another partial area uses:
// while 1244 says so, the chosen line stands in the construction display,
// and it is gone again afterwards.
TEST_F(AreaEntry, LineChosenForALinkIsShownWhileItIsRefused) {
    using areas_test::PlanLines;
    double x = 0, y = 0;
    PlanLines::under(10, 20, x, y);
    const double d = PlanLines::px(40);
    const int16_t line = plan_.line({x - 2 * d, y, x - d, y, x + d / 4, y});
    area_with_part(line);
    // A second, target-only partial area Q, current.
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    std::vector<uint8_t> q(400, 0);
    std::memset(q.data(), ' ', 14);
    q[0] = 'Q';
    velk::put_le16(&q[14], 1);
    velk::put_le16(&q[34], 1);
    velk::put_f64(&q[36], 20.0);
    ASSERT_EQ(STB_SHR(parts, k0, velk::to_addr(q.data())), 2);
    part_ = 2;
    const auto construction = [] {
        int count = 0;
        int16_t n = 0;
        uint8_t head[14];
        for (int16_t slot = KON_LES(int16_t{1}, n, head); slot > 0; slot = KON_LES(int16_t{2}, n, head)) ++count;
        return count;
    };
    const int before = construction();
    int during = -1;
    // The link key and yes; the line picked and confirmed; 1244 read and
    // confirmed; "nur Sollfläche", its mask cancelled; leave.
    steps().push_back(key(10001));
    steps().push_back(key('j'));
    const Step pick = at(10, 20, 13);
    steps().push_back(pick);
    steps().push_back(pick);
    std::string told;
    steps().push_back({-1, -1, 13, [&] {
                           const WindowRecord& w = *screen::window_at(screen::window_count());
                           for (int16_t r = 0; r < w.bottom - w.top; ++r) told += screen::window_row(w.number, r);
                           during = construction();
                       }});
    keys({kTargetOnly, kEsc, kEsc});
    int16_t code = 15, status = -9;
    FLB_TF_AEND(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_NE(told.find("schon verwendet"), std::string::npos) << told;
    EXPECT_EQ(during, before + 1) << "the chosen line is shown while 1244 asks";
    EXPECT_EQ(construction(), before) << "and taken out again";
    EXPECT_FALSE(ran_out());
}

// The result mask of a partial area with a line carries the Info button of
// the site plan's point-input object: it shows the line's points (their
// table reads the keyboard itself, here a key script with Esc).
TEST_F(AreaEntry, ResultMaskInfoButtonShowsTheLinesPoints) {
    using areas_test::PlanLines;
    double x = 0, y = 0;
    PlanLines::under(10, 20, x, y);
    const int16_t record = plan_.line({x, y, x, y + 10, x + 10, y + 10, x + 10, y, x, y});
    const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
    std::vector<uint8_t> p(400, 0);
    std::memset(p.data(), ' ', 14);
    p[0] = 'P';
    velk::put_le16(&p[14], 1);
    velk::put_le16(&p[16], 1);
    velk::put_le16(&p[322], static_cast<uint16_t>(record));
    p[324] = 1;
    p[325] = 101;
    ASSERT_EQ(STB_SHR(parts, k0, velk::to_addr(p.data())), 1);
    int16_t t = parts;
    FLB_Z_TFTAB(k2, t);
    const std::filesystem::path script = std::filesystem::path(tmp_.path()) / "keys.txt";
    std::ofstream(script, std::ios::binary) << "<Esc>\n";
    setenv("VELK_INPUT", script.c_str(), 1);
    plat::keyscript_reset();
    bool button = false;
    Step info = key(-10300);
    info.check = [&] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r)
            button = button || screen::window_row(w.number, r).find(" Info") != std::string::npos;
    };
    steps().push_back(info);
    keys({kOk});
    int16_t status = -9;
    FLB_TF_BER1(k0, k2, file_, k1, status);
    plat::ScriptItem left{};
    const bool script_left = plat::keyscript_next(left);
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();
    EXPECT_EQ(status, 1) << "computed and taken with OK";
    EXPECT_TRUE(button) << "the mask shows the Info button";
    EXPECT_FALSE(script_left) << "the points of the line were shown and left with Esc";
    EXPECT_NEAR(std::fabs(velk::get_f64(&row(parts, 1)[18])), 100.0, 1e-6);
    EXPECT_FALSE(ran_out());
}

// A general code that the site plan does not run ends the line choice like
// any other code: no line is reported as chosen.
TEST_F(AreaEntry, LineChoiceLeftByAGeneralCodeNotRunChoosesNoLine) {
    keys({-10299});
    uint8_t ref[4] = {};
    int16_t code = 0, line_code = 0, element = 0, point = 0, status = -9;
    double e1 = 0, n1 = 0, e2 = 0, n2 = 0;
    FLB_LINWAHL(k2, request_, ref, code, k0, line_code, element, point, e1, n1, e2, n2, status);
    EXPECT_EQ(status, 1) << "not 0, which says a line was chosen";
    EXPECT_EQ(code, 10299);
    EXPECT_FALSE(ran_out());
}

// The error-limit formula is chosen from the catalogue's formulas, not
// typed: the mask's field shows the formula and takes no characters.
TEST_F(AreaEntry, FormulaMaskChoosesAndDoesNotTakeTypedText) {
    char formula[100];
    velk::set_field(formula, 100, "0.2*WURZEL(F)");
    bool shown = false;
    Step typed = key('X');
    typed.check = [&] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top - 2; ++r)
            shown = shown || screen::window_row(w.number, r).find("0.2*WURZEL(F)") != std::string::npos;
    };
    steps().push_back(typed);
    keys({kOk});
    const int16_t mask = FLB_FML_MSK(k0, k2, formula, 100);
    ASSERT_GT(mask, 0);
    int16_t changed = 9;
    EXPECT_EQ(FLB_FML_BEARB(k0, k2, formula, 100, mask, changed), 1);
    FLB_FML_ZU(k0, mask);
    EXPECT_TRUE(shown);
    EXPECT_EQ(std::string(formula, 13), "0.2*WURZEL(F)") << "the typed X was not taken";
    EXPECT_EQ(formula[13], ' ');
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, DeletingTheLastPartialAreaThenEnteringNoneDeletesTheArea) {
    // An area with one target-only partial area, current.
    ASSERT_NO_FATAL_FAILURE(area_with_part(0));
    // Delete it: yes; new partial areas: yes.
    keys({'j', 'j'});
    int16_t code = 16, status = -9;
    FLB_TF_LOE(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 11) << "the entry of new partial areas follows";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 1) << "the area stays for now";
    // The entry left without one: leave, yes to 1228.
    keys({kEsc, 'j'});
    FLB_TF_NEU(k0, k2, request_, code, file_, area_, part_, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0) << "the area went with its last partial area";
    EXPECT_EQ(area_, 0);
    int16_t loaded = -1;
    FLB_Z_TFTAB(k1, loaded);
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, LeavingWithoutNewPartialAreasOfAFilledAreaAsksNothing) {
    const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
    std::vector<uint8_t> p(400, 0);
    std::memset(p.data(), ' ', 14);
    p[0] = 'P';
    velk::put_le16(&p[34], 1);
    ASSERT_EQ(STB_SHR(parts, k0, velk::to_addr(p.data())), 1);
    int16_t t = parts;
    FLB_Z_TFTAB(k2, t);
    std::vector<uint8_t> a(400, 0);
    std::memset(a.data(), ' ', 14);
    keys({kEsc});
    int16_t code = 11, status = -9, part = 1;
    FLB_TF_ERFASS(k0, k2, request_, code, file_, a.data(), part, status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(code, 9999);
    EXPECT_FALSE(ran_out()) << "no question waited for an answer";
}

// Messages of several lines in the real box: every line of the text on a
// row of its own, in order, and no bar of the text sources' notation.
TEST_F(AreaEntry, MessagesShowEachLineOfTheirText) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::function<void()> before;  // the steps before the box
        int16_t answer;
        std::vector<std::string> lines;  // a part of each row in order
    };
    const Case cases[] = {
        {"leaving a new area without partial areas (1228)",
         [&] {
             int16_t code = 0, status = -9;
             new_area(code, status);
         },
         [] {
             name("WIESE");
             keys({kEsc});
         },
         'j',
         {"Es wurden keine neuen Teilfl\204chen angelegt.", "Wollen sie diese Funktion wirklich verlassen?"}},
        {"deleting the last partial area (1282)",
         [&] {
             area_with_part(0);
             int16_t code = 16, status = -9;
             FLB_TF_LOE(k0, k2, request_, code, file_, area_, part_, status);
         },
         [] { keys({'j'}); },
         'n',
         {"Es wurden alle Teilfl\204chen der Fl\204chenberechnung WIESE",
          "gel\224scht. Wenn keine neuen Teilfl\204chen eingegeben werden,",
          "wird die Fl\204chenberechnung ebenfalls gel\224scht.", "", "Wollen Sie neue Teilfl\204chen eingeben?"}},
        {"a partial area whose line is gone (1277)",
         [&] {
             area_with_part(77);
             int16_t status = -9;
             FLB_TF_BER1(k0, k2, file_, k1, status);
         },
         [] {},
         13,
         {"Die Daten des Linienumrings mit der Satznummer", "der Schichtnummer",
          "glicherweise ist die Linie nicht mehr vorhanden."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps().clear();
        ran_out() = false;
        area_ = part_ = 0;
        c.before();
        std::vector<std::string> rows;
        Step box = key(c.answer);
        box.check = [&rows] {
            const WindowRecord& w = *screen::window_at(screen::window_count());
            for (int16_t r = 0; r < w.bottom - w.top; ++r) rows.push_back(screen::window_row(w.number, r));
        };
        steps().push_back(box);
        c.run();
        EXPECT_FALSE(ran_out());
        size_t at = 0;
        while (at < rows.size() && rows[at].find(c.lines[0]) == std::string::npos) ++at;
        ASSERT_LT(at + c.lines.size(), rows.size() + 1) << "the box's first line";
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_NE(rows[at + i].find(c.lines[i]), std::string::npos) << rows[at + i];
        for (const std::string& r : rows) EXPECT_EQ(r.find('|'), std::string::npos) << r;
    }
}

struct Hatch {
    int16_t colour;
    std::vector<double> xy;
    double angle;
};
std::vector<Hatch>& hatches() {
    static std::vector<Hatch> h;
    return h;
}
// The test's own record, though the library calls it: a walk refuses nothing
// of what it keeps.
void record_hatch(char what, int16_t colour, const double* xy, int32_t n, float, double angle) {
    const int32_t saved = plat::g_library_calls;
    plat::g_library_calls = 0;
    if (what == 'H') hatches().push_back({colour, std::vector<double>(xy, xy + 2 * n), angle});
    plat::g_library_calls = saved;
}

// Partial areas entered one after the other over two lines of the site
// plan: when the second is stored, the first is drawn again with the hatch
// angle of its own entry (the second, named before it, moved it to entry 2),
// as every redraw draws it. The picked line's layer and code show on two
// rows of the info line.
TEST_F(AreaEntry, PartialAreaEnteredBeforeKeepsItsOwnHatchAngle) {
    using areas_test::PlanLines;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    PlanLines::under(10, 20, x1, y1);
    PlanLines::under(10, 40, x2, y2);
    const double d = PlanLines::px(40);
    plan_.line({x1, y1, x1 + d, y1, x1 + d, y1 + d, x1, y1 + d});
    plan_.line({x2, y2, x2 + d, y2, x2 + d, y2 + d, x2, y2 + d});
    hatches().clear();
    flaeche::set_paint_hook(record_hatch);
    name("WIESE");
    std::vector<std::string> info;
    Step confirm = at(10, 20, 13);
    confirm.check = [&info] {
        for (int16_t i = 1; i <= screen::window_count(); ++i) {
            const WindowRecord& w = *screen::window_at(i);
            for (int16_t r = 0; r + 1 < w.bottom - w.top; ++r) {
                const std::string row = screen::window_row(w.number, r);
                if (row.rfind("Schicht ", 0) == 0)
                    info = {row, screen::window_row(w.number, static_cast<int16_t>(r + 1))};
            }
        }
    };
    steps().push_back(at(10, 20, 13));
    steps().push_back(confirm);  // the same line again confirms it
    keys({kOk});
    steps().push_back(at(10, 40, 13));
    steps().push_back(at(10, 40, 13));
    // The proposal repeats the name: the second is called AAA.
    keys({kDelete, kDelete, kDelete, kDelete, kDelete, 'A', 'A', 'A', kOk, kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    flaeche::set_paint_hook(nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ran_out());
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_GT(parts, 0);
    ASSERT_EQ(STB_INFO(parts, int16_t{7}), 2);
    EXPECT_EQ(name_of(row(parts, 1)), "AAA");
    EXPECT_EQ(name_of(row(parts, 2)), "WIESE");
    double own = 0;
    FLB_SCHRAFWI(int16_t{2}, own);
    // The first one drawn normally (neither erased nor highlighted).
    int redrawn = 0;
    for (const Hatch& h : hatches()) {
        if (h.colour == 0 || h.colour == 5 || h.colour == 6) continue;
        bool first = false;
        for (size_t i = 0; i + 1 < h.xy.size(); i += 2)
            first = first || (std::fabs(h.xy[i] - x1) < d / 10 && std::fabs(h.xy[i + 1] - y1) < d / 10);
        if (!first) continue;
        ++redrawn;
        EXPECT_DOUBLE_EQ(h.angle, own);
    }
    EXPECT_EQ(redrawn, 1);
    ASSERT_EQ(info.size(), 2u) << "the info line of the picked line";
    EXPECT_EQ(info[1].rfind("Kode ", 0), 0u) << info[1];
    for (const std::string& r : info) EXPECT_EQ(r.find('|'), std::string::npos) << r;
}

// The rows of the window on top (a message box while it waits).
bool top_has(const std::string& text) {
    const WindowRecord& w = *screen::window_at(screen::window_count());
    for (int16_t r = 0; r < w.bottom - w.top - 2; ++r)
        if (screen::window_row(w.number, r).find(text) != std::string::npos) return true;
    return false;
}

// The new area's name table cannot be written (the data file's write
// fails): the area is taken out again, in memory and on the file, the user
// is told with its name, and the area stored before stays. Entered again
// with the file writable, it is stored.
TEST_F(AreaEntry, NewAreaThatCannotBeStoredIsTakenOutAndTold) {
    std::vector<uint8_t> wiese(400, 0);
    std::memset(wiese.data(), ' ', 14);
    std::memcpy(wiese.data(), "WIESE", 5);
    velk::put_le16(&wiese[288], 7);
    ASSERT_EQ(STB_SHR(areas_, k0, velk::to_addr(wiese.data())), 1);
    ASSERT_GE(FLB_FLSTB_SHR(k0, file_, areas_), 0);
    auto names = [](int16_t table) {
        std::vector<std::string> out;
        for (int16_t i = 1; i <= STB_INFO(table, int16_t{7}); ++i) out.push_back(name_of(row(table, i)));
        return out;
    };
    auto on_file = [&] {
        const int16_t stored = FLB_FLSTB_LES(k0, file_);
        EXPECT_GT(stored, 0);
        auto out = names(stored);
        STB_ZU(k0, stored);
        return out;
    };
    // Which of the data file's counted writes fails: one that stores the
    // partial-area table, or one that stores the name table after it.
    const struct {
        const char* what;
        int64_t write;
    } cases[] = {{"the name table", kNameTableWrite}, {"the partial-area table", kPartTableWrite}};
    int16_t code = 0, status = -9;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        name("HOF");
        keys({kTargetOnly, kOk, kEsc});
        bool told = false;
        Step box{-1, -1, 13};
        box.check = [&told] { told = told || (top_has("berechnung") && top_has("\"HOF\" konnte nicht gespeichert")); };
        steps().push_back(box);
        status = -9;
        plat::io_fail_arm(c.write, plat::IoFault::kFail, "FLB_DAT.TBX");
        new_area(code, status);
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        const bool answered = steps().empty();
        steps().clear();
        ASSERT_TRUE(fired) << "the table was to be written";
        EXPECT_TRUE(told) << "the user is told";
        EXPECT_TRUE(answered) << "the box was shown and answered";
        EXPECT_LT(status, 0) << "the failure is the status";
        // Entered again below only when it was taken out.
        ASSERT_EQ(names(areas_), std::vector<std::string>{"WIESE"}) << "HOF taken out, WIESE left";
        EXPECT_EQ(area_, 0);
        int16_t parts = -1;
        FLB_Z_TFTAB(k1, parts);
        EXPECT_EQ(parts, 0) << "its partial areas closed";
        EXPECT_EQ(on_file(), std::vector<std::string>{"WIESE"});
        EXPECT_FALSE(ran_out());
    }

    name("HOF");
    keys({kTargetOnly, kOk, kEsc});
    new_area(code, status);
    EXPECT_EQ(status, 1);
    const std::vector<std::string> both{"HOF", "WIESE"};
    EXPECT_EQ(names(areas_), both);
    EXPECT_EQ(area_, 1);
    EXPECT_EQ(on_file(), both);
    EXPECT_FALSE(ran_out());
}

}  // namespace
