// The graphic choice of stored points and the position input in a running
// CAD session: crosshair picks, typed numbers, the options key, the caller's
// menu, the restriction to coordinate systems and a caller object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../../alignment/alndraw/tests/session_fixture.h"
#include "block/blocks.h"
#include "block/vmb.h"
#include "platform/files.h"
#include "platform/process.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "ptmgr/checks.h"
#include "ptmgr/graphpick.h"
#include "ptmgr/ops.h"
#include "ptmgr/pointmenus.h"
#include "ptmgr/hooks.h"
#include "ptmgr/pickfield.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "sitelib/pointinfo.h"
#include "sitelib/settings.h"
#include "velk/angles.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/mask.h"
#include "velk/texts_table.h"

namespace {

using namespace alndraw_session;

std::vector<int16_t>& messages() {
    static std::vector<int16_t> m;
    return m;
}
std::string& last_insert() {
    static std::string s;
    return s;
}
int16_t capture(int16_t, int16_t, int16_t text, const char* insert, int32_t insert_len) {
    messages().push_back(text);
    last_insert().assign(insert, static_cast<size_t>(std::max<int32_t>(insert_len, 0)));
    return 0;
}

class GraphicChoice : public SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        had_velk_ = plat::env_get("VELK", old_velk_);
        plat::env_set("VELK", tmp_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        forget();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        ptmgr::reset_state();
        // The information window opens where an earlier test, on another
        // screen, closed it, and may cover the points clicked here.
        sitelib::pointinfo_reset();
        ptmgr::set_message_hook(capture);
        messages().clear();
        GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 100.f);
        view(lo_e_, lo_n_, hi_e_, hi_n_);
    }
    void TearDown() override {
        PDB_ZU(int16_t{0});
        forget();
        ptmgr::reset_hooks();
        ptmgr::reset_state();
        sitelib::pointinfo_reset();
        block::vmb_reset();
        block::blocks_reset();
        CNF_RESET();
        if (had_velk_)
            plat::env_set("VELK", old_velk_);
        else
            plat::env_unset("VELK");
        SessionTest::TearDown();
    }
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // A point at a fraction of the view; marked points are found by the
    // marked-only search.
    int32_t add(const char* number, double fx, double fy, bool marked = false, double h = 0.0) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::string f = number;
        f.resize(16, ' ');
        std::memcpy(p.number, f.data(), 16);
        p.easting = e(fx);
        p.northing = n(fy);
        p.height = h;
        const int32_t index = PDB_PNEU(int16_t{0}, int16_t{0x0031}, p);
        if (marked) PKFLG(int16_t{12}, index, int16_t{1});
        return index;
    }
    double e(double f) const { return lo_e_ + (hi_e_ - lo_e_) * f; }
    double n(double f) const { return lo_n_ + (hi_n_ - lo_n_) * f; }
    // One pixel is this many metres.
    double pixel() const { return static_cast<double>(PIXFAK(int16_t{1})); }
    int32_t choose(int16_t flags = 0, std::vector<int16_t> systems = {}) {
        int16_t status = 9;
        const int32_t r = PKT_KGRAF(flags, systems.data(), static_cast<int16_t>(systems.size()), status);
        EXPECT_EQ(status, 0);
        return r;
    }

    double lo_e_ = 0, lo_n_ = 0, hi_e_ = 0, hi_n_ = 0;
    bool had_velk_ = false;
    std::string old_velk_;
};

TEST_F(GraphicChoice, MarkedPointsFirstAndTheOptionsKeyLastsForTheRun) {
    const int32_t a = add("1", 0.3, 0.3), b = add("2", 0.7, 0.7, true);
    const int32_t beeps = screen::beep_count();
    // The unmarked point is not found; after the options key it is.
    click_at(e(0.3), n(0.3));
    click("alle Punkte");
    click_at(e(0.3), n(0.3));
    click_at(e(0.3), n(0.3));
    EXPECT_EQ(choose(), a);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    // The next selection starts searching all points.
    click_at(e(0.3), n(0.3));
    click_at(e(0.3), n(0.3));
    EXPECT_EQ(choose(), a);
    // Picking another point moves the highlight; picking it again takes it.
    click_at(e(0.3), n(0.3));
    click_at(e(0.7), n(0.7));
    click_at(e(0.7), n(0.7));
    EXPECT_EQ(choose(), b);
    EXPECT_FALSE(ran_out());
}

TEST_F(GraphicChoice, OkOnlyWithAHighlightedPointAndCancel) {
    const int32_t a = add("1", 0.5, 0.5, true);
    // While the choice waits, the display line shows the pointer's position.
    click_at(e(0.25), n(0.75));
    meanwhile([] {
        const std::string line = row_text(cad::layout().display, 0);
        EXPECT_NE(line.find(" Y="), std::string::npos) << line;
        EXPECT_NE(line.find(" X="), std::string::npos) << line;
    });
    click("OK");  // not offered yet: nothing happens
    click("Abbruch");
    EXPECT_EQ(choose(), 0);
    click_at(e(0.5) + 3 * pixel(), n(0.5));
    click("OK");
    EXPECT_EQ(choose(), a);
    EXPECT_FALSE(ran_out());
    // Without a database: status -1 and nothing shown.
    PDB_ZU(int16_t{0});
    int16_t status = 0;
    const int16_t none = 0;
    EXPECT_EQ(PKT_KGRAF_A(none, status), 0);
    EXPECT_EQ(status, -1);
}

// The display object of the point inputs measures, besides the pointer's
// coordinates, the direction from a point (reference line to the north) and
// the distance from a line, each with a figure that the next window message
// takes away again.
TEST_F(GraphicChoice, DisplayObjectMeasuresDirectionAndDistance) {
    const auto graphics = [] {
        const cad::Layout l = cad::layout();
        const plat::Bitmap& b = plat::display_back_buffer();
        std::vector<uint8_t> out;
        for (int y = l.graphics_top * 16; y < (l.graphics_top + l.graphics_height) * 16 && y < b.height; ++y)
            for (int x = l.graphics_left * 8; x < (l.graphics_left + l.graphics_width) * 8 && x < b.width; ++x)
                out.push_back(b.at(x, y));
        return out;
    };
    const auto shown = [](const std::string& label) {
        const std::string d = row_text(cad::layout().display, 0);
        const size_t at = d.find(label);
        return at == std::string::npos ? -1.0e99 : std::strtod(d.c_str() + at + label.size(), nullptr);
    };
    const double pe = e(0.75), pn = n(0.5);
    float gx = 0, gy = 0;
    LGR_LAG_GRA(pe, pn, gx, gy);
    int16_t px = 0, py = 0;
    PLOTRA(gx, gy, px, py);
    steps().push_back({px, py, 0});
    meanwhile([&] {
        // The wait registers the display object last among its input objects.
        const int16_t h = INP_OBJ(int16_t{11}, INP_OBJ(int16_t{10}, int16_t{0}));
        ASSERT_GT(h, 0);
        double pointer_e = 0, pointer_n = 0;
        ASSERT_GT(LGR_MZKOOR(pointer_e, pointer_n), 0);
        struct Case {
            int16_t mode;
            double reference[4];
            const char* label;
            double value;
        };
        // West of the pointer: the direction is east; a line running east
        // 2 m south of the pointer: the pointer lies 2 m to its left.
        const Case cases[] = {
            {1, {pointer_e - 5.0, pointer_n, 0, 0}, "Winkel=", WNK_AUSA(0.0)},
            {1, {pointer_e, pointer_n - 5.0, 0, 0}, "Winkel=", WNK_AUSA(WNK_PI() * 0.5)},
            {2, {pointer_e - 7.0, pointer_n - 2.0, 0.0, 1.0}, "Abstand=", -2.0},
        };
        for (const Case& c : cases) {
            double reference[4];
            std::memcpy(reference, c.reference, sizeof reference);
            int16_t mode = c.mode;
            POZ_CALL(int16_t{100}, h, reference, &mode);
            int16_t a = 0, b = 0;
            const std::vector<uint8_t> before = graphics();
            POZ_CALL(int16_t{10}, h, &a, &b);
            POZ_CALL(int16_t{11}, h, &a, &b);
            EXPECT_NEAR(shown(c.label), c.value, 0.0011) << c.label << row_text(cad::layout().display, 0);
            EXPECT_NE(graphics(), before) << c.label;
            POZ_CALL(int16_t{12}, h, &a, &b);
            EXPECT_EQ(graphics(), before) << c.label;
        }
        double none[4] = {0, 0, 0, 0};
        int16_t mode = 0;
        POZ_CALL(int16_t{100}, h, none, &mode);
    });
    click("Abbruch");
    EXPECT_EQ(choose(), 0);
    EXPECT_FALSE(ran_out());
}

TEST_F(GraphicChoice, TypedNumberIsMarkedAtItsStoredPosition) {
    const int32_t a = add("100", 0.4, 0.6, true);
    // The marker of the highlighted point stands at its stored position;
    // of a crosshair pick where the user clicked.
    const auto marker_at = [](double& x, double& y) {
        int16_t k = 0;
        uint8_t head[14];
        const int16_t first = KON_LES(int16_t{1}, k, head);
        double pe = 0, pn = 0, ne = 0, nn = 0;
        return KON_LESPKT(int16_t{10}, k > 0 ? k : first, x, y, pe, pn, ne, nn) > 0;
    };
    type("100");
    meanwhile([&] {
        double x = 0, y = 0;
        EXPECT_TRUE(marker_at(x, y));
        EXPECT_EQ(x, e(0.4));
        EXPECT_EQ(y, n(0.6));
    });
    type("100");
    EXPECT_EQ(choose(), a);
    click_at(e(0.4) + 4 * pixel(), n(0.6));
    meanwhile([&] {
        double x = 0, y = 0;
        EXPECT_TRUE(marker_at(x, y));
        EXPECT_NEAR(x, e(0.4) + 4 * pixel(), pixel());
        EXPECT_NE(x, e(0.4));
    });
    click("Abbruch");
    EXPECT_EQ(choose(), 0);
    // An unknown number is ignored; the selection goes on.
    type("999");
    click("Abbruch");
    EXPECT_EQ(choose(), 0);
    EXPECT_FALSE(ran_out());
}

// The point lies off the centre, where the point information window of the
// site plan opens over the graphics.
TEST_F(GraphicChoice, RestrictionToCoordinateSystems) {
    const int32_t a = add("1", 0.1, 0.1, true);
    const auto main_system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    const int16_t other = main_system == 77 ? int16_t{78} : int16_t{77};
    struct Case {
        int16_t flags;
        std::vector<int16_t> systems;
        int16_t passes;
    };
    const Case cases[] = {
        {0, {main_system, other}, 0}, {1, {main_system, other}, 1}, {0, {main_system}, 1}, {1, {other}, 0}, {0, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVW_PKT_IN_KSYS(c.flags, a, c.systems.data(), static_cast<int16_t>(c.systems.size())), c.passes)
            << c.flags << " " << c.systems.size();
    // Refused: the message names the point and it stays highlighted.
    click_at(e(0.1), n(0.1));
    click_at(e(0.1), n(0.1));
    click("Abbruch");
    EXPECT_EQ(choose(0, {main_system, other}), 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], 7157);
    click_at(e(0.1), n(0.1));
    click_at(e(0.1), n(0.1));
    EXPECT_EQ(choose(1, {main_system, other}), a);
}

TEST_F(GraphicChoice, CallersMenuItemAgainDoesNotEndTheSearch) {
    add("1", 0.1, 0.1, true);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    int16_t code = 6, status = 0;
    const int16_t none = 0;
    click("sechs");
    click("sieben");
    EXPECT_EQ(PKT_KSUCH(none, nullptr, none, status, code), 0);
    EXPECT_EQ(code, 7);
    code = 6;
    click_at(e(0.1), n(0.1));
    click_at(e(0.1), n(0.1));
    EXPECT_GT(PKT_KSUCH(none, nullptr, none, status, code), 0);
    EXPECT_EQ(code, 6);
    CMENUR();
    EXPECT_FALSE(ran_out());
}

TEST_F(GraphicChoice, CrosshairCatchWithoutAPointNear) {
    const int32_t a = add("1", 0.5, 0.5);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    int16_t request[12] = {}, code = 0;
    double x = 0, y = 0;
    const int16_t none = 0;
    click_at(e(0.2), n(0.2));
    EXPECT_EQ(PVW_OP_FANG(int16_t{2}, none, request, code, x, y), 0);
    EXPECT_NEAR(x, e(0.2), pixel());
    EXPECT_NEAR(y, n(0.2), pixel());
    click_at(e(0.5) + 5 * pixel(), n(0.5));
    EXPECT_EQ(PVW_OP_FANG(none, none, request, code, x, y), a);
    click("sieben");
    EXPECT_EQ(PVW_OP_FANG(none, none, request, code, x, y), -1);
    EXPECT_EQ(code, 7);
    CMENUR();
}

TEST_F(GraphicChoice, AngleUnitLabel) {
    struct Case {
        int16_t unit;
        const char* label;
    };
    const int16_t kept = PRP_INFO(int16_t{1});
    for (const Case& c : {Case{1, "Gon   "}, Case{2, "Grad  "}, Case{3, "Grad  "}, Case{0, "      "}}) {
        PRP_SET(int16_t{1}, c.unit);
        char label[6];
        PVW_WINK_EINH(label, 6);
        EXPECT_EQ(std::string(label, 6), c.label) << c.unit;
    }
    PRP_SET(int16_t{1}, kept);
}

// The pick field's marker: drawn at its position, none while a coordinate
// is undefined, in the chosen symbol.
TEST_F(GraphicChoice, PickFieldMarkerOnlyAtADefinedPosition) {
    std::string number(16, ' ');
    double east = 1.0e300, north = n(0.5);
    const int16_t f = MAF_PUK(int16_t{32 + 8192 + 16384}, velk::to_addr(number.data()), velk::to_addr(&east),
                              velk::to_addr(&north), 0, 0, int16_t{1});
    ASSERT_GT(f, 0);
    const auto elements = [] {
        int16_t k = 0;
        uint8_t head[14];
        return KON_LES(int16_t{1}, k, head);
    };
    EXPECT_EQ(MAF_PUKZEI(int16_t{0}, f), 0);
    EXPECT_LT(elements(), 1);
    east = e(0.5);
    EXPECT_EQ(MAF_PUKKOT(int16_t{0}, f, int16_t{2}, int16_t{12}), 0);
    EXPECT_EQ(MAF_PUKZEI(int16_t{0}, f), 0);
    EXPECT_GT(elements(), 0);
    POZ_LOE(f);
}

// With flag bit 5 the pick field's marker follows every input in a mask
// and goes when the number is cleared.
TEST_F(GraphicChoice, PickFieldMarkerFollowsTheInput) {
    add("100", 0.3, 0.3);
    add("200", 0.6, 0.6);
    std::string text = "MK";
    const auto word = [&text](int16_t v) {
        text += static_cast<char>(v & 0xFF);
        text += static_cast<char>((v >> 8) & 0xFF);
    };
    word(4), word(40), word(5), word(0), word(0);
    const int16_t fields[5][3] = {{0, 10, 16}, {1, 10, 12}, {2, 10, 12}, {3, 2, 8}, {3, 20, 9}};
    for (const auto& f : fields) {
        word(f[0]), word(f[1]), word(0);
        text += static_cast<char>(f[2]);
        text += static_cast<char>(0xFF);
    }
    for (const char* line : {"Nummer:", "Rechts:", "Hoch:", ""}) text += std::string(line) + std::string(1, '\0');
    constexpr int16_t kPickMask = 23691;
    std::vector<velk::texttab::Text> texts{{kPickMask, text}};
    std::string error;
    ASSERT_TRUE(velk::texttab::sort_texts(texts, error));
    const std::vector<uint8_t> table = velk::texttab::build_table(texts);
    constexpr uint32_t kTextOwner = 4712;
    ASSERT_GE(velk::texts::register_table(kTextOwner, table.data(), static_cast<uint32_t>(table.size())), 0);
    std::string number(16, ' ');
    double east = 0, north = 0;
    // A mask that offers picking in the graphics keeps the marker switch on.
    const int16_t mask = MSK_NEU(uint16_t{55}, kPickMask, int16_t{5}, int16_t{5}, int32_t{0});
    ASSERT_GT(mask, 0);
    const int16_t f = MAF_PUK(int16_t{32 + 8192 + 16384}, velk::to_addr(number.data()), velk::to_addr(&east),
                              velk::to_addr(&north), 0, 0, int16_t{1});
    ASSERT_GT(f, 0);
    MSK_FELD(int16_t{3}, f, int16_t{1}, mask);
    const auto marker_at = [](double& x, double& y) {
        int16_t k = 0;
        uint8_t head[14];
        const int16_t first = KON_LES(int16_t{1}, k, head);
        double pe = 0, pn = 0, ne = 0, nn = 0;
        return KON_LESPKT(int16_t{10}, k > 0 ? k : first, x, y, pe, pn, ne, nn) > 0;
    };
    for (char c : std::string("100")) steps().push_back(key(static_cast<int16_t>(c)));
    steps().push_back(key(9));
    meanwhile([&] {
        double x = 0, y = 0;
        EXPECT_TRUE(marker_at(x, y));
        EXPECT_EQ(x, e(0.3));
    });
    steps().push_back(key(static_cast<int16_t>(screen::kKeyShiftTab)));
    for (int i = 0; i < 3; ++i) steps().push_back(key(static_cast<int16_t>(screen::kKeyDelete)));
    for (char c : std::string("200")) steps().push_back(key(static_cast<int16_t>(c)));
    steps().push_back(key(9));
    meanwhile([&] {
        double x = 0, y = 0;
        EXPECT_TRUE(marker_at(x, y));
        EXPECT_EQ(x, e(0.6));
    });
    steps().push_back(key(static_cast<int16_t>(screen::kKeyShiftTab)));
    for (int i = 0; i < 3; ++i) steps().push_back(key(static_cast<int16_t>(screen::kKeyDelete)));
    steps().push_back(key(9));
    meanwhile([&] {
        double x = 0, y = 0;
        EXPECT_FALSE(marker_at(x, y));
    });
    steps().push_back(key(27));
    int16_t k = 1;
    MSK_BEARB(int16_t{1}, mask, k);
    MSK_LOE(mask);
    POZ_LOE(f);
    velk::texts::unregister_table(kTextOwner);
    EXPECT_FALSE(ran_out());
}

// The position input: typed point numbers, a caller object, cancel.
class PositionInput : public GraphicChoice {
  protected:
    int16_t input(double& east, double& north, int32_t& index, int16_t object = 0, int16_t mode = 0) {
        char work[10];
        double h = -1;
        int16_t code = 0;
        const int16_t r = KOORDI(mode, work, 10, east, north, h, index, object, code);
        letter_ = work[9];
        height_ = h;
        return r;
    }
    char letter_ = ' ';
    double height_ = 0;
};

TEST_F(PositionInput, TypedNumbersCancelAndOtherModes) {
    const int32_t a = add("4711", 0.3, 0.4, false, 12.5);
    double east = 0, north = 0;
    int32_t index = 0;
    type("4711");
    EXPECT_EQ(input(east, north, index), 10);
    EXPECT_EQ(index, a);
    EXPECT_EQ(east, e(0.3));
    EXPECT_EQ(north, n(0.4));
    EXPECT_EQ(height_, 12.5);
    EXPECT_EQ(letter_, '#');
    // An unknown number is named and asked again.
    type("4712");
    click("Abbruch");
    EXPECT_EQ(input(east, north, index), 9999);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), 7193);
    EXPECT_EQ(last_insert(), "4712");  // trimmed, as every number in a text
    EXPECT_EQ(index, 0);
    // A mode other than 0 leaves the position alone.
    east = 1.5, north = 2.5;
    EXPECT_EQ(input(east, north, index, 0, 1), 0);
    EXPECT_EQ(east, 1.5);
    EXPECT_EQ(north, 2.5);
    EXPECT_FALSE(ran_out());
}

// A caller object: answers 2 refuse every position, 1 accepts.
int16_t g_answer = 0;
int g_asked = 0;
int32_t caller(const int16_t& message, void*, void* a, void*) {
    if (message == 5) return sizeof(screen::PozHeader);
    if (message != 120) return 0;
    ++g_asked;
    auto* record = static_cast<uint8_t*>(a);
    if (g_answer == 1) velk::put_le32(record + 16, 77);
    return g_answer;
}

TEST_F(PositionInput, CallerObjectRefusesOrAccepts) {
    const PozHandler h = caller;
    const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    double east = 0, north = 0;
    int32_t index = 0;
    g_answer = 2;
    g_asked = 0;
    click_at(e(0.5), n(0.5));
    click_at(e(0.6), n(0.6));
    click("Abbruch");
    EXPECT_EQ(input(east, north, index, object), 9999);
    EXPECT_EQ(g_asked, 2);
    g_answer = 1;
    click_at(e(0.5), n(0.5));
    EXPECT_EQ(input(east, north, index, object), 0);
    EXPECT_NEAR(east, e(0.5), pixel());
    EXPECT_EQ(index, 77);
    // 3 takes the easting only.
    g_answer = 3;
    east = 0;
    north = 4.5;
    click_at(e(0.25), n(0.75));
    EXPECT_EQ(input(east, north, index, object), 3);
    EXPECT_NEAR(east, e(0.25), pixel());
    EXPECT_EQ(north, 4.5);
    EXPECT_EQ(index, 0);
    POZ_LOE(object);
    EXPECT_FALSE(ran_out());
}

// "vorh. Punkt" is the construction input's own kind, with its options: a
// pick next to an unmarked point takes the marked one nearby; with "alle
// Punkte" the point confirmed is the one taken.
TEST_F(PositionInput, ExistingPointPrefersAMarkedOneNearby) {
    const double d = pixel();
    const int32_t unmarked = add("1", 0.5, 0.5), marked = add("2", 0.5, 0.5);
    // Move the marked point 10 pixels east of the unmarked one.
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, marked, p), 0);
    p.easting += 10 * d;
    ASSERT_EQ(PDB_PSHR(int16_t{0}, int16_t{0x0010}, marked, p), 0);
    PKFLG(int16_t{12}, marked, int16_t{1});
    // A caller object that starts the dialogue on "vorh. Punkt" and leaves
    // every input to it.
    const PozHandler h = [](const int16_t& message, void*, void* a, void*) -> int32_t {
        if (message == 5) return sizeof(screen::PozHeader);
        if (message == 110) {
            const int16_t dialogue[6] = {7237, 30, 7239, 7243, 0, 0};
            std::memcpy(a, dialogue, sizeof dialogue);
        }
        return 0;
    };
    const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    double east = 0, north = 0;
    int32_t index = 0;
    // The site plan draws points, so the construction input offers them:
    // "vorh. Punkt" stays the input kind, with its options.
    struct PointsDrawn {
        int16_t before = 0;
        PointsDrawn() {
            LAG_GFLAG(int16_t{1}, before);
            int16_t all = 7;
            LAG_GFLAG(int16_t{2}, all);
        }
        ~PointsDrawn() { LAG_GFLAG(int16_t{2}, before); }
    } drawn;
    // Picked once next to the unmarked point (its information shown), then
    // confirmed with "OK": the marked one nearby.
    click_at(e(0.5) + d, n(0.5));
    click("OK");
    EXPECT_EQ(input(east, north, index, object), 30);
    EXPECT_EQ(index, marked);
    EXPECT_EQ(east, e(0.5) + 10 * d);
    // "alle Punkte" among the options: the point confirmed is the nearest
    // of all, and it is the one taken, not the marked one nearby.
    click("Optionen");
    std::vector<std::string> offered;
    meanwhile([&offered] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t r = 0; r < w.bottom - w.top; ++r) offered.push_back(screen::window_row(w.number, r));
    });
    enter();
    click_at(e(0.5) + d, n(0.5));
    click("OK");
    EXPECT_EQ(input(east, north, index, object), 30);
    EXPECT_EQ(index, unmarked);
    EXPECT_EQ(east, e(0.5));
    EXPECT_GE(offered.size(), 3u);
    if (offered.size() >= 2) {
        EXPECT_NE(offered[0].find("alle Punkte"), std::string::npos) << offered[0];
        EXPECT_NE(offered[1].find("*mark. Punkte"), std::string::npos) << offered[1];
    }
    POZ_LOE(object);
    EXPECT_FALSE(ran_out());
}

// "Punktliste": the point chosen in the table is the position. A point
// whose record cannot be read when the table hands it over (a device error
// on the store) is named in the real box, its number trimmed, and the user
// chooses again.
TEST_F(PositionInput, PointListTakesTheChosenPointOrNamesOneThatCannotBeRead) {
    const int32_t a = add("4711", 0.3, 0.4, false, 12.5);
    add("4712", 0.6, 0.6);
    const int32_t c = add("4713", 0.7, 0.7);
    ptmgr::set_message_hook(nullptr);
    double east = 0, north = 0;
    int32_t index = 0;
    click("Punktliste");
    enter();
    EXPECT_EQ(input(east, north, index), 80);
    EXPECT_EQ(index, a);
    EXPECT_EQ(east, e(0.3));
    EXPECT_EQ(north, n(0.4));
    EXPECT_EQ(height_, 12.5);

    std::vector<std::string> box;
    click("Punktliste");
    steps().push_back(key(screen::kKeyDown));
    meanwhile([c] {
        // The store keeps the record last read: another one there, so that
        // the read of the chosen point goes to the file, and fails.
        ptbase::PKT_SATZ p{};
        PDB_PLES(int16_t{0}, c, p);
        plat::io_fail_arm(1, plat::IoFault::kRead, "*.pks");
    });
    enter();
    meanwhile([&box] {
        const WindowRecord& w = *screen::window_at(screen::window_count());
        for (int16_t row = 0; row < w.bottom - w.top; ++row) box.push_back(screen::window_row(w.number, row));
    });
    enter();
    click("Abbruch");
    east = north = 0;
    EXPECT_EQ(input(east, north, index), 9999);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(index, 0);
    bool named = false;
    for (const std::string& row : box) named = named || row.find("Punkt 4712 nicht gefunden!") != std::string::npos;
    EXPECT_TRUE(named) << (box.empty() ? std::string() : box[0]);
    EXPECT_FALSE(ran_out());
}

}  // namespace

namespace {

TEST_F(GraphicChoice, PointPickedTwiceIsDeletedAndAnotherItemEndsThePicking) {
    const int32_t a = add("1", 0.3, 0.3), b = add("2", 0.7, 0.7);
    int16_t position_only = 16;
    ASSERT_EQ(PDB_PFLG(int16_t{4}, b, int16_t{1}, position_only), 0);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[4] = 1234;
    request[5] = 4321;
    // a, then b; the own item drops b, so the next b is a new pick.
    click_at(e(0.3), n(0.3));
    click_at(e(0.7), n(0.7));
    click("sechs");
    click_at(e(0.7), n(0.7));
    click_at(e(0.3), n(0.3));
    click_at(e(0.3), n(0.3));
    click_at(e(0.7), n(0.7));
    click_at(e(0.7), n(0.7));
    click("sieben");
    int32_t index = 0;
    EXPECT_EQ(PVW_OP_GRAF(int16_t{0}, int16_t{3}, int16_t{6}, int16_t{0}, request, index), 7);
    EXPECT_EQ(index, b);
    // Only the protected point is asked about; both are gone.
    EXPECT_EQ(messages(), std::vector<int16_t>({7532}));
    ptbase::PKT_SATZ p{};
    EXPECT_NE(PDB_PLES(int16_t{0}, a, p), 0);
    EXPECT_NE(PDB_PLES(int16_t{0}, b, p), 0);
    EXPECT_EQ(request[4], 1234);
    EXPECT_EQ(request[5], 4321);
    CMENUR();
    EXPECT_FALSE(ran_out());
}

TEST_F(GraphicChoice, PickingOnlyShowsAndTheOwnItemKeepsThePoint) {
    const int32_t a = add("1", 0.3, 0.3);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    click_at(e(0.3), n(0.3));
    click_at(e(0.3), n(0.3));
    click("sechs");
    click("sieben");
    int32_t index = 0;
    EXPECT_EQ(PVW_OP_GRAF(int16_t{0}, int16_t{1}, int16_t{6}, int16_t{0}, nullptr, index), 7);
    EXPECT_EQ(index, a);
    ptbase::PKT_SATZ p{};
    EXPECT_EQ(PDB_PLES(int16_t{0}, a, p), 0);
    EXPECT_TRUE(messages().empty());
    CMENUR();
}

}  // namespace

namespace {

TEST_F(GraphicChoice, PointMenusOfferPrintingOnlyWithTheExtendedOptions) {
    struct Seen {
        int16_t print_marked, print_system, after_delete, layout, conversion, after_input, after_code;
    };
    for (int16_t options : {int16_t{0}, int16_t{256}}) {
        Seen s{};
        meanwhile([&s] {
            s.print_marked = KENNSU(int16_t{300});
            s.print_system = KENNSU(int16_t{310});
            s.after_delete = KENNSU(int16_t{220});
        });
        click("Einstellungen");
        meanwhile([&s] {
            s.layout = KENNSU(int16_t{100});
            s.conversion = KENNSU(int16_t{170});
            s.after_input = KENNSU(int16_t{50});
            s.after_code = KENNSU(int16_t{160});
        });
        click("zur");
        click("zur");
        const int16_t level = cad::menu_level();
        PKT_MEN(options, int16_t{0});
        EXPECT_EQ(cad::menu_level(), level);
        if (options == 0) {
            EXPECT_EQ(s.print_marked, 0);
            EXPECT_EQ(s.print_system, 0);
            EXPECT_EQ(s.layout, 0);
            EXPECT_EQ(s.conversion, 0);
        } else {
            // Behind the heading "drucken" after "markierte" of "löschen".
            EXPECT_EQ(s.print_marked, s.after_delete + 2);
            EXPECT_EQ(s.print_system, s.after_delete + 3);
            EXPECT_EQ(s.layout, s.after_input + 1);
            EXPECT_EQ(s.conversion, s.after_code + 1);
        }
        EXPECT_FALSE(ran_out());
    }
    EXPECT_EQ(PKT_DLY_MSK(int16_t{1}), -99);
}

// A preset code given to the point menu is the item shown as the active
// function while the pointer is outside the menu ("Tabelle" for 40): its
// row stands inverted on the display; the user's pick goes to the menu as
// usual.
TEST_F(GraphicChoice, PresetCodeIsTheActiveItemOfThePointMenu) {
    // The display's pixel in a blank cell at the end of the row that shows
    // the label.
    const auto shown = [](const char* label) {
        const int16_t w = menu_window();
        const std::vector<int16_t> p = place(w);
        for (int r = 0; r < 40; ++r)
            if (row_text(w, r).find(label) != std::string::npos)
                return plat::display_back_buffer().at((p[1] + 13) * 8 + 4, (p[0] + r) * 16 + 8);
        ADD_FAILURE() << "no menu row " << label;
        return uint8_t{0};
    };
    float gx = 0, gy = 0;
    LGR_LAG_GRA(e(0.5), n(0.5), gx, gy);
    int16_t px = 0, py = 0;
    PLOTRA(gx, gy, px, py);
    for (const int16_t preset : {int16_t{40}, int16_t{0}}) {
        SCOPED_TRACE(preset);
        uint8_t table = 0, other = 0;
        steps().push_back({px, py, 0});  // the pointer in the graphics
        meanwhile([&] {
            table = shown("Tabelle");
            other = shown("eingeben");
        });
        click("zur");
        const int16_t level = cad::menu_level();
        PKT_MEN(int16_t{0}, preset);
        EXPECT_EQ(cad::menu_level(), level);
        EXPECT_TRUE(steps().empty());
        EXPECT_EQ(table != other, preset == 40) << "the preset not shown as active";
        EXPECT_FALSE(ran_out());
    }
}

// The point menus, the graphic choice and the position input with the
// object registry full, so that no menu level of their own can be made:
// each ends without asking, and the caller's menu keeps its level and its
// items, however the user would have left it ("zurück").
TEST_F(GraphicChoice, RefusedMenuLevelLeavesTheCallersMenuAsItWas) {
    add("1", 0.5, 0.5);
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"PKT_MEN", [] { PKT_MEN(int16_t{256}, int16_t{40}); }},
        {"PKT_MEN_EIN", [] { PKT_MEN_EIN(int16_t{256}, int16_t{0}); }},
        {"PKT_KGRAF",
         [] {
             int16_t status = 9;
             EXPECT_EQ(PKT_KGRAF(int16_t{0}, nullptr, int16_t{0}, status), 0);
             EXPECT_EQ(status, 0);
         }},
        {"KOORDI",
         [] {
             char work[10];
             double east = 1, north = 2, h = 3;
             int32_t index = 5;
             int16_t code = 0;
             EXPECT_EQ(KOORDI(int16_t{0}, work, 10, east, north, h, index, int16_t{0}, code), 9999);
             EXPECT_EQ(code, 9999);
             EXPECT_EQ(index, 0);
         }},
    };
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    const PozHandler probe = [](const int16_t& message, void*, void*, void*) -> int32_t {
        return message == 5 ? 12 : 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int16_t level = cad::menu_level(), windows = screen::window_count();
        std::vector<int16_t> held;
        for (int16_t h; (h = POZ_NEU(int16_t{0}, probe, int16_t{0}, int16_t{0}, int16_t{0})) > 0;) held.push_back(h);
        ASSERT_FALSE(held.empty());
        click("zur");
        c.run();
        const size_t left = steps().size();
        for (const int16_t h : held) POZ_LOE(h);
        steps().clear();
        EXPECT_EQ(left, 1u) << "input asked without a menu of its own";
        EXPECT_EQ(cad::menu_level(), level) << "the caller's level left";
        EXPECT_GT(KENNSU(int16_t{6}), 0) << "the caller's items replaced";
        EXPECT_EQ(screen::window_count(), windows);
    }
    CMENUR();
    ran_out() = false;
}

// The statistics mask of the point database (also "In&fo" of the point
// table) greys a shown CAD menu while it is open and shows it again however
// it is left; a menu that an outer dialog greyed stays greyed.
TEST_F(GraphicChoice, StatisticsMaskGreysTheCadMenuWhileOpen) {
    add("1", 0.5, 0.5, true);
    EXPECT_GT(CMENU(kSmall, int16_t{0}, int16_t{0}), 0);
    ASSERT_EQ(CADINFO(int16_t{201}), 1);
    struct Case {
        const char* what;
        int16_t key;
        bool greyed_before;
    } cases[] = {
        {"left with Esc", 27, false},
        {"confirmed with Alt+Enter", 10, false},
        {"left with Esc, menu greyed by an outer dialog", 27, true},
        {"confirmed with Alt+Enter, menu greyed by an outer dialog", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.greyed_before) CAM_ANZEIG(int16_t{10});
        std::vector<int32_t> seen;
        Step s = key(c.key);
        s.check = [&seen] { seen.push_back(CADINFO(int16_t{201})); };
        steps().push_back(s);
        EXPECT_EQ(MSK_PINFO(int16_t{0}, int16_t{0}), 0);
        EXPECT_EQ(seen, std::vector<int32_t>{0}) << "greyed while the mask waits";
        EXPECT_EQ(CADINFO(int16_t{201}), c.greyed_before ? 0 : 1) << "as it was before the mask";
        if (c.greyed_before) CAM_ANZEIG(int16_t{0});
        EXPECT_TRUE(steps().empty());
        EXPECT_FALSE(ran_out());
    }
    CMENUR();
}

}  // namespace
