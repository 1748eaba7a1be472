// Site-plan lines under the picks of the area tests: the record files of the
// site plan over the CAD screen's view, with the point database open and
// lines stored on layer 1 (the active layer) through the record routines.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/lines_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/inkey.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/settings.h"
#include "velk/cnf.h"

namespace areas_test {

class PlanLines {
  public:
    // After CADINI over (0, 0) to (100, 100).
    void open() {
        block::blocks_reset();
        block::mdb_reset();
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        LGR_INI(int16_t{0});
        GRFAUS(int16_t{0}, 0.f, 0.f, 100.f, 100.f);
        LVERWI();
        forget();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        int16_t layer = 1, type = 1, lines = 0x0002, flags = 0x10;
        LAG_ISCHI(int16_t{2}, layer);
        LAG_IDART(int16_t{2}, type);
        LAG_DFLAG(int16_t{2}, lines);
        LAG_GFLAG(int16_t{2}, flags);
        opened_ = true;
    }
    void close() {
        if (!opened_) return;
        forget();
        LGR_END(int16_t{0});
        sitelib::store_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::vmb_reset();
        opened_ = false;
    }
    // The site-plan position under the screen cell of a pick at(row, column).
    static void under(int row, int column, double& x, double& y) {
        int16_t r = static_cast<int16_t>(row * 16 + 8), c = static_cast<int16_t>(column * 8 + 4);
        MZPOS(int16_t{3}, r, c);
        LGR_MZKOOR(x, y);
    }
    // Site-plan length of n pixels.
    static double px(double n) { return n / static_cast<double>(PLOFAK(1.0f)); }
    // A line of straight elements through new points (x, y pairs) on layer 1:
    // its record number.
    int16_t line(std::initializer_list<double> xy) {
        lines_test::Line l;
        for (auto p = xy.begin(); p + 1 < xy.end(); p += 2) l.add(lines_test::kStraight, point(p[0], p[1]));
        l.end();
        int16_t layer = 1;
        sitelib::PolygonHeader h{};
        h.file = MDVERW(int16_t{1}, int16_t{101}, layer, uint8_t{0});
        layer = 1;
        const int16_t definitions = MDVERW(int16_t{1}, int16_t{1}, layer, uint8_t{0});
        std::vector<double> polygon(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, definitions, record, l.work(), h, polygon.data(), int16_t{7}), 0);
        return record;
    }

  private:
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    int32_t point(double e, double n) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::string number = "F" + std::to_string(++points_);
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = e;
        p.northing = n;
        return PDB_PNEU(int16_t{0}, int16_t{0x0011}, p);
    }
    bool opened_ = false;
    int points_ = 0;
};

}  // namespace areas_test
