// Points shown by number, the alignment choice of the station show, and the
// check of the current object when the show menu ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../store/tests/lines_fixture.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "velk/le.h"
#include "alnbase/kondis.h"
#include "interact_fixture.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/pktachs.h"
#include "sitelib/showmenu.h"

namespace {

using interact_test::folder_bytes;

std::string window_text(int16_t w) {
    std::string s;
    for (int16_t r = 0; r < 40; ++r) s += screen::window_row(w, r) + "\n";
    return s;
}
std::string window_text() { return window_text(BFENAKT(int16_t{0}, int16_t{0})); }
// The text of the window on top.
std::string top_text() {
    const WindowRecord* w = screen::window_at(screen::window_count());
    return w == nullptr ? std::string() : window_text(w->number);
}

class PointsAndChecks : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        alnbase::reset();
        sitelib::pktachs_reset();
    }
    void TearDown() override {
        alnbase::reset();
        forget_points();
        SitePlanScreen::TearDown();
    }
    static int32_t point(const std::string& name, double e, double n) { return new_point(name, e, n); }
    // A step that keeps the active window's text.
    static cad_test::Step look(std::string& seen) {
        cad_test::Step s = key(0);
        s.check = [&seen] { seen = window_text(); };
        return s;
    }
    static void typed(const std::string& text) {
        for (char c : text) cad_test::steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
    }
};

// A number shows its point; the field then proposes the next existing
// number, passing over the missing one; nothing is written.
TEST_F(PointsAndChecks, PointsByNumber) {
    point("100", 10, 10);
    point("102", 20, 10);
    point("103", 30, 10);
    const auto files = folder_bytes();
    std::string mask, info, proposed;
    cad_test::steps().push_back(look(mask));
    typed("100");
    cad_test::steps().push_back(key(10));
    cad_test::steps().push_back(look(info));
    cad_test::steps().push_back(key(13));  // closes the information
    cad_test::steps().push_back(look(proposed));
    cad_test::steps().push_back(key(27));
    int16_t menu = 7, status = -5;
    int16_t c1 = 0, c2 = 0;
    KON_FARBEN(int16_t{0}, c1, c2);
    PKT_NRANZ(int16_t{0}, menu, status);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(menu, 0);
    EXPECT_NE(mask.find("Punktnummer"), std::string::npos) << mask;
    EXPECT_NE(info.find(" Punktnummer      100"), std::string::npos) << info;
    EXPECT_NE(proposed.find("102"), std::string::npos) << proposed;
    const std::string prompt = screen::window_row(cad::layout().prompt, 0);
    EXPECT_EQ(prompt.find("Anzeige"), std::string::npos) << prompt << ": the prompt line as before";
    EXPECT_EQ(folder_bytes(), files);
    int16_t d1 = -1, d2 = -1;
    KON_FARBEN(int16_t{0}, d1, d2);
    EXPECT_EQ(d1, c1);
    EXPECT_EQ(d2, c2);
}

// F2 in the number field opens the point table: the point chosen there is
// the one shown.
TEST_F(PointsAndChecks, PointByNumberFromTheTable) {
    point("100", 10, 10);
    point("200", 20, 10);
    std::string table, number, info;
    cad_test::steps().push_back(key(273));  // F2
    cad_test::steps().push_back(look(table));
    cad_test::steps().push_back(key(257));  // down to 200
    cad_test::steps().push_back(key(13));   // takes it
    cad_test::steps().push_back(look(number));
    cad_test::steps().push_back(key(10));
    cad_test::steps().push_back(look(info));
    cad_test::steps().push_back(key(13));  // closes the information
    cad_test::steps().push_back(key(27));
    int16_t menu = 7, status = -5;
    PKT_NRANZ(int16_t{0}, menu, status);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_NE(table.find("200"), std::string::npos) << table;
    EXPECT_NE(number.find("Punktnummer  200"), std::string::npos) << number;
    EXPECT_NE(info.find(" Punktnummer      200"), std::string::npos) << info;
}

// The current object of the active data type is read again: 0 with its
// record and layer, -1 when it cannot be read, 1 when there is none or the
// type is another; the current group file is set also when it is open.
TEST_F(PointsAndChecks, CurrentObject) {
    sitelib::GroupRecord g{};
    OBJ_INI(g);
    int16_t group = 0;
    const int16_t groups = file(2, 2);
    ASSERT_EQ(OBJ_SHR32(int16_t{0}, groups, group, int16_t{0}, g), 0);
    lines_test::Line l;
    l.add(lines_test::kStraight, point("L1", 10, 10)).add(lines_test::kStraight, point("L2", 50, 10)).end();
    sitelib::PolygonHeader h{};
    h.file = file(101, 2);
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    int16_t line = 0;
    ASSERT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, 2), line, l.work(), h, xy.data(), int16_t{7}), 0);

    struct Case {
        int16_t mode, type, layer, record;
        int16_t status;
    };
    const Case groups_cases[] = {
        {0, 2, 2, group, 0}, {0, 2, 2, 99, -1}, {0, 4, 2, group, 1},
        {0, 2, 0, group, 1}, {0, 2, 2, 0, 1},   {1, 2, 2, group, 1},
    };
    for (const Case& c : groups_cases) {
        int16_t t = c.type, a = c.layer, r = c.record, none = 0;
        LAG_IDART(int16_t{2}, t);
        LAG_ISCHI(int16_t{2}, a);
        OBJ_IAKT(int16_t{2}, r);
        OBJ_IHD(int16_t{2}, none);
        int32_t record = -7;
        int16_t layer = -7, status = -7;
        AKT_PRF_OBJ(c.mode, record, layer, status);
        EXPECT_EQ(status, c.status) << c.type << " " << c.layer << " " << c.record;
        EXPECT_EQ(record, c.status == 0 ? group : 0);
        EXPECT_EQ(layer, c.status == 0 ? 2 : 0);
        int16_t current = 0;
        OBJ_IHD(int16_t{1}, current);
        if (c.status != 1) {
            EXPECT_EQ(current, groups) << c.record;
        }
    }
    {
        // A group file the table holds closed is opened again, and the
        // current group keeps a file handle.
        int16_t t = 2, a = 2, r = group, l = 2;
        LAG_IDART(int16_t{2}, t);
        LAG_ISCHI(int16_t{2}, a);
        OBJ_IAKT(int16_t{2}, r);
        ASSERT_EQ(MDVERW(int16_t{9}, int16_t{2}, l, uint8_t{0}), 0);
        int32_t record = -7;
        int16_t layer = -7, status = -7, current = 0;
        AKT_PRF_OBJ(int16_t{0}, record, layer, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(record, group);
        OBJ_IHD(int16_t{1}, current);
        EXPECT_GT(current, 0);
        EXPECT_EQ(current, file(2, 2));
    }
    int16_t t = 1, a = 2, r = line;
    LAG_IDART(int16_t{2}, t);
    LAG_ISCHI(int16_t{2}, a);
    P_ACT(int16_t{1}, r);
    int32_t record = 0;
    int16_t layer = 0, status = -7;
    AKT_PRF_LIN(int16_t{0}, record, layer, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(record, line);
    AKT_PRF(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    r = 55;
    P_ACT(int16_t{1}, r);
    AKT_PRF(int16_t{0}, status);
    EXPECT_EQ(status, -1);
    t = 13;
    LAG_IDART(int16_t{2}, t);
    AKT_PRF(int16_t{0}, status);
    EXPECT_EQ(status, 0);

    // An embankment: its hatching names its definition, or names none.
    uint8_t list[8] = {};
    const sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{8}, int16_t{8}};
    int16_t definition = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, file(11, 2), definition, d, int16_t{21}), 0);
    sitelib::Stroke stroke{10, 10, 12, 12};
    sitelib::HatchingHeader hh{0, 21, 0, 0, 1};
    int16_t linked = 0, unlinked = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 2), linked, hh, &stroke, int16_t{21}), 0);
    hh.definition = definition;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 2), linked, hh, &stroke, int16_t{21}), 0);
    hh.definition = 0;
    ASSERT_EQ(BPOL_SHR_WC(int16_t{0}, file(111, 2), unlinked, hh, &stroke, int16_t{21}), 0);
    t = 11;
    LAG_IDART(int16_t{2}, t);
    for (const auto& [hatching, expected] : {std::pair<int16_t, int16_t>{linked, 0}, {unlinked, -1}}) {
        int16_t first = 0, second = 0, third = hatching;
        BOE_ACT(int16_t{1}, first, second, third);
        AKT_PRF_BOE(int16_t{0}, record, layer, status);
        EXPECT_EQ(status, expected) << hatching;
        EXPECT_EQ(record, expected == 0 ? hatching : 0);
    }
}

// "Punktnummer" of the show menu opens the number mask.
TEST_F(PointsAndChecks, ShowMenuReachesThePointShowByNumber) {
    point("100", 10, 10);
    int16_t flags = 1;
    LAG_GFLAG(int16_t{2}, flags);
    std::string mask;
    cad_test::steps().push_back(choose(3));  // ends the marked-point show it starts with
    cad_test::steps().push_back(look(mask));
    cad_test::steps().push_back(key(27));
    cad_test::steps().push_back(choose(9999));
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_NE(mask.find("Punktnummer"), std::string::npos) << mask;
}

// Without an alignment chosen the station show ends with status 99 and the
// construction colours as they were.
TEST_F(PointsAndChecks, NoAlignmentChosen) {
    cad_test::steps().push_back(key(27));
    int16_t menu = 0, status = 0;
    int16_t c1 = 0, c2 = 0, d1 = -1, d2 = -1;
    KON_FARBEN(int16_t{0}, c1, c2);
    PKT_ACHS(int16_t{0}, menu, status);
    EXPECT_EQ(status, 99);
    KON_FARBEN(int16_t{0}, d1, d2);
    EXPECT_EQ(d1, c1);
    EXPECT_EQ(d2, c2);
    EXPECT_FALSE(cad_test::ran_out());
}

// An alignment chosen from the list: a point 3 m right of it at station 20
// shows each of its values under its own label in the box; a general code
// nobody knows ends the show.
TEST_F(PointsAndChecks, StationAndOffsetOnAnAlignment) {
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);  // the menu the show runs under
    double x = 0, y = 0;
    point_at(300, 200, x, y);
    // With its height, and marked, as the picks take them.
    PKFIND(new_point("A7", x, y, int16_t{42}, 12.5, 0x0031));
    PKFLAG(int16_t{12}, int16_t{1});
    int16_t points_drawn = 3;
    LAG_GFLAG(int16_t{2}, points_drawn);
    auto main_point = [](int16_t type, double station, double e, double n) {
        std::vector<uint8_t> r(200, 0);
        velk::put_le16(r.data(), static_cast<uint16_t>(type));
        velk::put_f64(&r[8], station);
        velk::put_f64(&r[32], e);
        velk::put_f64(&r[40], n);
        return r;
    };
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{5}, c);
    ASSERT_GT(h, 0);
    // Eastwards, 3 m north of the point, from 20 m west of it.
    for (const auto& r : {main_point(0, 0, x - 20, y + 3), main_point(13, 100, x + 80, y + 3)})
        ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
    ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    std::string box;
    cad_test::Step look_top = key(0);
    look_top.check = [&box] { box = top_text(); };
    cad_test::steps().push_back(choose(5));
    cad_test::steps().push_back(choose(5));  // the same again confirms it
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(look_top);
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(key(-10100));
    const auto files = folder_bytes();
    int16_t menu = 77, status = -5;
    PKT_ACHS(int16_t{0}, menu, status);
    EXPECT_EQ(folder_bytes(), files);
    AX_END(int16_t{0});
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_EQ(menu, 10100);
    EXPECT_NE(status, 99);
    char easting[40], northing[40];
    std::snprintf(easting, sizeof easting, "Rechts  %12.3f", x);
    std::snprintf(northing, sizeof northing, "Hoch %12.3f", y);
    for (const std::string& labelled :
         {std::string("Punkt   A7"), std::string(easting), std::string(northing), std::string("H\x94he        12.500"),
          std::string("Kode   42"), std::string("Station       20.000"), std::string("Abstand      3.000")})
        EXPECT_NE(box.find(labelled), std::string::npos) << labelled << "\n" << box;
}

}  // namespace
