// The site-plan redraw: the order of the whole redraw, the data types and
// layers LAGALL draws in each mode, the ends of a redraw, the drawing state
// other libraries ask for, and the object colours.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "mesh/tables.h"
#include "present_fixture.h"
#include "sitelib/codetables.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/objrecords.h"
#include "sitelib/plotrep.h"
#include "sitelib/redraw.h"
#include "sitelib/session.h"
#include "sitelib/representation.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/ptv.h"

using namespace present_test;

namespace {

std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}
int16_t& end_at() {  // the layer whose drawer ends the redraw (0: none)
    static int16_t layer = 0;
    return layer;
}
int16_t& stop_at() {  // the layer after which the user presses a key
    static int16_t layer = 0;
    return layer;
}

void note(const std::string& s) { trace().push_back(s); }

class SitePlanRedraw : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        block::mdb_reset();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::redraw_reset();
        sitelib::plotrep_reset();
        mesh::tables_reset();
        trace().clear();
        end_at() = 0;
        stop_at() = 0;
        velk::runinfo::project().flags = static_cast<int16_t>(1 << 7);
        sitelib::set_plan_step([](const char* name, int16_t a) { note(std::string(name) + " " + std::to_string(a)); });
        sitelib::set_layer_drawer([](int16_t type, int16_t state, int16_t& layer) {
            note(std::to_string(type) + "/" + std::to_string(layer) + "/" + std::to_string(state));
            if (layer == stop_at()) dialog_test::DialogTest::post_key(plat::Key::kNone, 'x');
            if (layer == end_at()) layer = static_cast<int16_t>(-layer);
        });
        CAT_INI(int16_t{0});
    }
    void TearDown() override {
        CAT_INI(int16_t{0});
        sitelib::redraw_reset();
        tbx::tbx_reset();
        int16_t st = 0;
        SCH_TAB_AUF(int16_t{-1}, st);
        CNF_RESET();
        block::mdb_reset();
        sitelib::store_reset();
        velk::runinfo::project().flags = 0;
        PresentTest::TearDown();
    }
    // Layers in drawing order, visible, each with the record files of types.
    static void layers(const std::vector<int16_t>& numbers, const std::vector<int16_t>& types) {
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{1}, n);
        ASSERT_GT(h, 0);
        int16_t sequence = 1;
        for (const int16_t number : numbers) {
            sitelib::LayerRecord r{};
            r.number = number;
            velk::set_field(r.name, sizeof r.name, "S" + std::to_string(number));
            velk::set_field(r.long_name, sizeof r.long_name, "");
            r.flags = 1;
            r.sequence = sequence++;
            uint8_t raw[sitelib::kLayerRecordSize];
            sitelib::pack_layer(r, raw);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(raw)), 0);
            int16_t visible = 1;
            LAG_KLS(int16_t{2}, number, visible);
            for (const int16_t type : types) {
                int16_t l = number;
                const uint8_t any = 0;
                ASSERT_GT(MDVERW(int16_t{1}, type, l, any), 0) << type << " " << number;
            }
        }
        int16_t st = 0;
        SCH_TAB_AUF(int16_t{0}, st);
        ASSERT_EQ(st, 0);
    }
    static void settings(int16_t general, int16_t mask, int16_t active = 0, int16_t type = 0) {
        LAG_GFLAG(int16_t{2}, general);
        LAG_DFLAG(int16_t{2}, mask);
        if (active > 0) {
            ASSERT_GE(SETASH(active), -1);
        }
        LAG_IDART(int16_t{2}, type);
    }
    static int16_t active() {
        int16_t v = 0;
        LAG_ISCHI(int16_t{1}, v);
        return v;
    }
    static std::vector<std::string> lagall(int16_t mode) {
        trace().clear();
        LAGALL(mode);
        return trace();
    }
};

constexpr int16_t kAllTypes = (1 << 1) | (1 << 10) | (1 << 9) | (1 << 11) | (1 << 13) | (1 << 6) | (1 << 4) | (1 << 2);

TEST_F(SitePlanRedraw, WholeRedrawInItsOrder) {
    sitelib::set_redraw_step("CAT_INI", [](int16_t a) { note("CAT_INI " + std::to_string(a)); });
    sitelib::set_redraw_step("RASTALL", [](int16_t a) { note("RASTALL " + std::to_string(a)); });
    sitelib::set_redraw_step("GRF_LALL", [](int16_t) { note("GRF_LALL"); });
    sitelib::set_redraw_step("LPL_ALL", [](int16_t a) { note("LPL_ALL " + std::to_string(a)); });
    sitelib::set_redraw_step("LAGALL", [](int16_t a) { note("LAGALL " + std::to_string(a)); });
    sitelib::set_redraw_step("AXALL", [](int16_t) { note("AXALL"); });
    sitelib::set_redraw_step("EW_ZALL", [](int16_t a) { note("EW_ZALL " + std::to_string(a)); });
    ZEI_ALL(int16_t{2});
    EXPECT_EQ(trace(), (std::vector<std::string>{"CAT_INI 1", "RASTALL 0", "GRF_LALL", "LPL_ALL 0", "CAT_INI 1",
                                                 "LAGALL 2", "AXALL", "EW_ZALL 1"}));
}

TEST_F(SitePlanRedraw, TypesInTheirOrderOverTheDrawingList) {
    layers({3, 1}, {1, 109, 9, 11, 111, 13, 6, 4, 2});
    settings(16, kAllTypes);
    std::vector<std::string> want{"FLB 0", "PKT 2"};
    for (const int16_t type : {1, 109, 9, 111, 13, 6, 4, 2})
        for (const int16_t layer : {3, 1}) want.push_back(std::to_string(type) + "/" + std::to_string(layer) + "/1");
    EXPECT_EQ(lagall(0), want);

    // Without type bits and without an active layer: areas, points and,
    // with bit 14, the sheets.
    settings(16, 0);
    EXPECT_EQ(lagall(0), (std::vector<std::string>{"FLB 0", "PKT 2"}));
    settings(16, 1 << 14);
    EXPECT_EQ(lagall(0), (std::vector<std::string>{"FLB 0", "PKT 2", "BL 1"}));
    // The site plan not shown: no layer at all.
    settings(0, kAllTypes);
    EXPECT_EQ(lagall(0).size(), 2u);
    // Triangles and contour lines need the project flag.
    velk::runinfo::project().flags = 0;
    settings(16, (1 << 9) | (1 << 10) | (1 << 1));
    EXPECT_EQ(lagall(0), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1", "1/1/1"}));
}

TEST_F(SitePlanRedraw, ActiveLayerInEachMode) {
    layers({3, 1, 5}, {1, 9, 13});
    // Lines and triangles shown; texts are the active data type of layer 1.
    settings(16, (1 << 1) | (1 << 9), 1, 13);
    // Mode 1: layer 1 last, emphasised, its texts too, its triangles with
    // state 1 since their bit is set.
    EXPECT_EQ(lagall(1), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1", "1/5/1", "9/3/1", "9/5/1", "1/1/2",
                                                   "9/1/1", "13/1/2"}));
    EXPECT_EQ(active(), 1);
    // Mode 0: the active layer among the others, switched on again after.
    EXPECT_EQ(lagall(0),
              (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1", "1/1/1", "1/5/1", "9/3/1", "9/1/1", "9/5/1"}));
    EXPECT_EQ(active(), 1);
    // Mode 2 leaves out the active data type of the active layer only.
    settings(16, (1 << 1) | (1 << 13), 1, 13);
    EXPECT_EQ(lagall(2), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1", "1/1/1", "1/5/1", "13/3/1", "13/5/1"}));
    EXPECT_EQ(active(), 1);
    // Triangles of the active layer need their bit even when they are the
    // active data type.
    settings(16, 1 << 1, 1, 9);
    EXPECT_EQ(lagall(1), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1", "1/5/1", "1/1/2"}));
}

TEST_F(SitePlanRedraw, AnEndedRedrawLeavesNoLayerSwitchedOff) {
    layers({3, 1, 5}, {1, 13});
    settings(16, (1 << 1) | (1 << 13), 1, 0);
    end_at() = 3;  // the first drawer sets its layer negative
    EXPECT_EQ(lagall(0), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1"}));
    EXPECT_EQ(active(), 1);
    end_at() = 0;
    stop_at() = 3;  // a key pressed while the first layer is drawn
    EXPECT_EQ(lagall(0), (std::vector<std::string>{"FLB 0", "PKT 2", "1/3/1"}));
    EXPECT_EQ(active(), 1);
}

// The first redraw of modes 0 and 2 remembers the active layer for the
// session end; mode 1 and later redraws leave it.
TEST_F(SitePlanRedraw, FirstRedrawRemembersTheActiveLayer) {
    layers({3, 1}, {13});
    settings(16, 1 << 13, 1, 0);
    lagall(1);
    EXPECT_EQ(sitelib::start_layer(), 0);
    lagall(0);
    EXPECT_EQ(sitelib::start_layer(), 1);
    int16_t other = 3;
    LAG_ISCHI(int16_t{2}, other);
    lagall(2);
    EXPECT_EQ(sitelib::start_layer(), 1);
}

TEST_F(SitePlanRedraw, DrawingStateForOtherLibraries) {
    layers({4}, {});
    settings(16 | 5, (1 << 13) | (1 << 1), 4, 13);
    struct Case {
        int16_t mode, type, state;
        uint8_t flags;
    } cases[] = {{0, 0, 5, 3}, {0, 13, 3, 7}, {0, 6, 0, 3}, {0, 45, 3, 3}, {1, 13, -9, 0xEE}};
    for (const Case& c : cases) {
        int16_t state = -9, status = -1;
        uint8_t flags[2] = {0xEE, 0xEE};
        LPD_STA(c.mode, c.type, state, flags, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(state, c.state) << c.mode << " " << c.type;
        EXPECT_EQ(flags[0], c.flags) << c.mode << " " << c.type;
    }
}

TEST_F(SitePlanRedraw, StatusLineInItsTwoForms) {
    layers({4}, {});
    settings(16, 0, 4, 0);
    auto line = [] {
        GSTATZ();
        char text[120];
        std::memset(text, ' ', sizeof text);
        PTVKOP(int16_t{1}, text, sizeof text, int16_t{sizeof text});
        return std::string(text, sizeof text);
    };
    const std::string first = line();
    EXPECT_NE(first.find("Lageplan"), std::string::npos) << first;
    EXPECT_LT(first.find("Lageplan"), first.find("S4")) << first;
    uint8_t block[sitelib::kStatusBlockSize] = {};
    std::memset(block, ' ', 50);
    std::memcpy(block, "Eigener Text", 12);
    velk::put_le16(block + 108, 1);
    GSTAT_ACT(int16_t{1}, block);
    const std::string second = line();
    EXPECT_NE(second.find("Eigener Text"), std::string::npos) << second;
    EXPECT_GT(second.find("Eigener Text"), second.find("S4")) << second;
    uint8_t out[sitelib::kStatusBlockSize] = {};
    GSTAT_ACT(int16_t{0}, out);
    EXPECT_EQ(std::memcmp(out, block, sizeof out), 0);
}

// ---- colours ----

class ObjectColours : public SitePlanRedraw {
  protected:
    // An active line table whose entry of code 5 has colours 12 and 40, and
    // a point table with the same colours.
    void tables() {
        for (const auto& [type, name, length] :
             {std::tuple{int16_t{1}, std::string("L.LIT"), int16_t{14}}, {int16_t{0}, "P.PUT", int16_t{12}}}) {
            const std::string path = project(name);
            const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{1},
                                      int16_t{2}, int16_t{0}, int16_t{0});
            ASSERT_GT(h, 0);
            std::vector<uint8_t> e(static_cast<size_t>(length), 0);
            velk::put_le16(e.data(), 5);
            velk::put_le16(e.data() + 2, 12);
            velk::put_le16(e.data() + 4, 40);
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(e.data())), 0);
            ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
            int16_t handle = 0;
            char field[30];
            velk::set_field(field, 30, name);
            ASSERT_GT(DGR_NAM(int16_t{1}, type, handle, field, 30), 0);
        }
    }
    void TearDown() override {
        int16_t handle = 0, status = 0;
        DST_ALLE(int16_t{1}, int16_t{0}, handle, status);
        sitelib::codetables_reset();
        SitePlanRedraw::TearDown();
    }
    static int16_t colour(int16_t state, int16_t type, int16_t layer, int16_t code) {
        int16_t c = -9;
        const int32_t record = 1;
        EXPECT_EQ(LPFARB(state, type, layer, record, code, c), c);
        return c;
    }
};

TEST_F(ObjectColours, FromTheLayerOrTheRepresentation) {
    layers({3, 4}, {1});
    settings(16, 2, 4, 0);
    EXPECT_EQ(colour(1, 1, 3, 5), 4);  // colours off: passive
    EXPECT_EQ(colour(1, 1, 4, 5), 2);  // active layer
    EXPECT_EQ(GRATTS(int16_t{1}), 2);
    tables();
    int16_t f = 1 | 16, source = 0;
    TDATFLG(int16_t{1}, f, source);
    EXPECT_EQ(colour(1, 1, 4, 5), 256 | 40);
    EXPECT_EQ(colour(1, 1, 3, 5), 256 | 12);
    EXPECT_EQ(colour(1, 0, 4, 5), 256 | 12);  // a point always the passive colour
    EXPECT_EQ(colour(1, 1, 3, 6), 4);         // no entry: the object colour
    EXPECT_EQ(colour(2, 1, 4, 5), 5);
    EXPECT_EQ(colour(10, 1, 4, 5), 6);
    EXPECT_EQ(colour(0, 1, 4, 5), 0);
    EXPECT_EQ(colour(-1, 1, 4, 5), -1);

    // The second lookup of the same type and code searches no table: the
    // entry deleted in between still answers.
    EXPECT_EQ(colour(1, 1, 3, 5), 256 | 12);
    int16_t handle = 0;
    char name[30];
    ASSERT_GT(DGR_NAM(int16_t{0}, int16_t{1}, handle, name, 30), 0);
    ASSERT_EQ(STB_LOE(handle, int16_t{1}), 0);
    EXPECT_EQ(colour(1, 1, 3, 5), 256 | 12);

    uint8_t found = 9;
    EXPECT_EQ(DST_FARBE(int16_t{0}, int16_t{3}, int16_t{7}, found), -2);
    EXPECT_EQ(found, 0);
    f = 1;
    TDATFLG(int16_t{1}, f, source);
    EXPECT_EQ(DST_FARBE(int16_t{0}, int16_t{3}, int16_t{5}, found), -1);
    int16_t status = -1;
    EXPECT_EQ(LPFRB(int16_t{0}, status), 0);
}

TEST_F(ObjectColours, MarkedObjectOfTheActiveType) {
    layers({4}, {4});
    settings(16, 1 << 4, 4, 4);
    int16_t l = 4;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{2}, int16_t{4}, l, any);
    ASSERT_GT(file, 0);
    sitelib::TreeRecord t{};
    BAUM_INI(t);
    int16_t record = 0;
    ASSERT_GE(BAUM_SHR32(int16_t{0}, file, record, int16_t{0}, t), 0);
    EXPECT_EQ(OBJ_ZEIMOD(int16_t{4}, int16_t{4}, int32_t{record}), 2);
    int16_t marks = 1;
    ASSERT_GE(MDMARK(int16_t{2}, file, int32_t{record}, marks), 0);
    EXPECT_EQ(OBJ_ZEIMOD(int16_t{4}, int16_t{4}, int32_t{record}), 3);
    EXPECT_EQ(OBJ_ZEIMOD(int16_t{6}, int16_t{4}, int32_t{record}), 2);  // not the active type
    EXPECT_EQ(OBJ_ZEIMOD(int16_t{4}, int16_t{5}, int32_t{record}), 4);  // a passive layer
    int16_t c = 0;
    EXPECT_EQ(DSFARB(int16_t{1}, int16_t{4}, int16_t{4}, int16_t{0}, uint8_t{1}, c), 3);
    EXPECT_EQ(DSFARB(int16_t{1}, int16_t{4}, int16_t{4}, int16_t{0}, uint8_t{0}, c), 2);
}

}  // namespace
