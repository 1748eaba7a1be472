// The CAD screen over a site-plan view of (0, 0) to (200, 200) in a project
// folder of its own, with record files of the site plan made through the
// record routines, for the searches of the site-plan interaction.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "block/blocks.h"
#include "block/mdb.h"
#include "block/vmb.h"
#include "cad/cad.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/pointinfo.h"
#include "sitelib/settings.h"
#include "sitelib/textrecords.h"
#include "test_dir.h"
#include "velk/cnf.h"

namespace interact_test {

// Every file of the project folder with its bytes.
inline std::map<std::string, std::string> folder_bytes() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

class SitePlanScreen : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        block::blocks_reset();
        block::mdb_reset();
        block::vmb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        sitelib::store_reset();
        sitelib::pointinfo_reset();  // its place is of another test's screen
        CADINI(int16_t{1}, 0.f, 0.f, 200.f, 200.f);
        double rx = 0, ry = 0;
        LGR_XYNULL(int16_t{0}, rx, ry);
        LGR_INI(int16_t{0});
        GRFAUS(int16_t{0}, 0.f, 0.f, 200.f, 200.f);
        LVERWI();
    }
    void TearDown() override {
        LGR_END(int16_t{0});
        sitelib::store_reset();
        sitelib::pointinfo_reset();
        CNF_RESET();
        block::mdb_reset();
        block::blocks_reset();
        block::vmb_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    // Site-plan length of n pixels of the view.
    static double px(double n) { return n / static_cast<double>(PLOFAK(1.0f)); }
    // Shows every drawn layer of the data-type display bit, with `active`
    // the active layer (of the active data type) and the others drawn.
    static void show(int16_t bit, int16_t active, int16_t type, std::initializer_list<int16_t> drawn) {
        int16_t mask = bit, flags = 0x10, a = active, t = type;
        LAG_DFLAG(int16_t{2}, mask);
        LAG_GFLAG(int16_t{2}, flags);
        LAG_ISCHI(int16_t{2}, a);
        LAG_IDART(int16_t{2}, t);
        for (int16_t layer : drawn) {
            int16_t state = 1;
            LAG_KLS(int16_t{2}, layer, state);
        }
    }
    static int16_t file(int16_t type, int16_t layer) {
        int16_t l = layer;
        return MDVERW(int16_t{1}, type, l, uint8_t{0});
    }
    static int16_t tree(int16_t layer, double x, double y) {
        sitelib::TreeRecord t{};
        BAUM_INI(t);
        t.x = x, t.y = y;
        t.crown = 2.0f;
        int16_t record = 0;
        EXPECT_EQ(BAUM_SHR32(int16_t{0}, file(4, layer), record, int16_t{0}, t), 0);
        return record;
    }
    // A line through the points (x, y pairs) in both files of the layer.
    static int16_t line(int16_t layer, std::initializer_list<double> xy, int16_t flags = 0) {
        sitelib::PolygonHeader h{};
        h.point_count = static_cast<int16_t>(xy.size() / 2);
        h.definition = 0;
        int16_t record = 0;
        EXPECT_EQ(PPOL_SHR_WC(int16_t{0}, file(101, layer), record, h, xy.begin(), flags), 0);
        return record;
    }
    static int16_t text(int16_t layer, double x, double y, double angle, const std::string& s, int32_t attributes = 0,
                        double rx = 0, double ry = 0) {
        const int16_t h = file(13, layer);
        sitelib::TextParameters p{};
        p.factor = 1.0f;
        TXT_PSHR(h, p);
        sitelib::TextRecord t{};
        TXT_DINI(t);
        t.x = x, t.y = y;
        t.style.size = 2.0f;
        t.style.cosine = static_cast<float>(std::cos(angle));
        t.style.sine = static_cast<float>(std::sin(angle));
        t.style.attributes |= attributes;
        t.block_length = 10.0f;  // as measured: 10 along, 2 across
        t.block_height = 2.0f;
        t.reference_x = rx, t.reference_y = ry;
        std::memcpy(t.text, s.data(), s.size());
        t.characters = static_cast<int16_t>(s.size());
        t.lines = 1;
        int16_t record = 0;
        EXPECT_EQ(TXT_DSHR32(int16_t{0}, h, record, int16_t{0}, t, p.factor), 0);
        return record;
    }
    // The site-plan point under a pixel, as a pick there reads it.
    static void point_at(int16_t sx, int16_t sy, double& x, double& y) {
        int16_t row = sy, column = sx;
        MZPOS(int16_t{3}, row, column);
        LGR_MZKOOR(x, y);
    }
    // Drops the point base with its indexes, so no point outlives a test.
    static void forget_points() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // A new point record at (e, n); its record number.
    static int32_t new_point(const std::string& name, double e, double n, int16_t code = 0, double height = 0,
                             int16_t how = 0x0011) {
        ptbase::PKT_SATZ p{};
        PDB_PINI(int16_t{0}, p);
        std::string number = name;
        number.resize(16, ' ');
        std::memcpy(p.number, number.data(), 16);
        p.easting = e;
        p.northing = n;
        p.height = height;
        p.code = code;
        return PDB_PNEU(int16_t{0}, how, p);
    }
    // A new point at the site-plan position of a pixel.
    static int32_t point_under(const std::string& name, int16_t sx, int16_t sy, int16_t code = 0, double height = 0,
                               int16_t how = 0x0011) {
        double e = 0, n = 0;
        point_at(sx, sy, e, n);
        return new_point(name, e, n, code, height, how);
    }
    // Marks a point record, as the picks take them.
    static int32_t mark_point(int32_t record) {
        EXPECT_EQ(PKFIND(record), 0);
        PKFLAG(int16_t{12}, int16_t{1});
        return record;
    }
    // The first rows of the active window.
    static std::vector<std::string> window_rows(int16_t count) {
        std::vector<std::string> out;
        const int16_t w = BFENAKT(int16_t{0}, int16_t{0});
        for (int16_t r = 0; r < count; ++r) out.push_back(screen::window_row(w, r));
        return out;
    }
    // The screen as displayed, every cell, row by row.
    static std::vector<std::string> screen_rows() {
        std::vector<std::string> out;
        for (int16_t r = 0; r < BF_INFO(int16_t{101}); ++r) {
            std::string row;
            for (int16_t c = 0; c < BF_INFO(int16_t{102}); ++c) {
                uint8_t ch = ' ';
                uint16_t attribute = 0;
                row += screen::screen_cell(r, c, ch, attribute) ? static_cast<char>(ch) : ' ';
            }
            out.push_back(row);
        }
        return out;
    }
    // What the screen shows in the place of the CAD input window: its rows
    // of 66 columns.
    static std::vector<std::string> input_window_shown() {
        const cad::Layout L = cad::layout();
        const std::vector<std::string> rows = screen_rows();
        std::vector<std::string> out;
        for (int16_t r = 0; r < L.mask_height; ++r) {
            const std::string& row = rows.at(static_cast<size_t>(L.mask_row + r));
            out.push_back(row.substr(static_cast<size_t>(L.mask_column), 66));
        }
        return out;
    }
    static bool has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }
    static bool has(const std::vector<std::string>& rows, const std::string& text) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    }
    static cad_test::Step click(int16_t sx, int16_t sy) { return {sx, sy, int16_t{901}}; }
    // Chooses the menu line of a code as it is shown when the input waits.
    static cad_test::Step choose(int16_t code) {
        cad_test::Step s = key(0);
        s.check = [code] {
            const int16_t slot = KENNSU(code);
            const cad::Layout L = cad::layout();
            for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
                if (cad::menu_row(r) != slot) continue;
                cad_test::steps().push_front(at(L.menu_rect[0] + r - 1, L.menu_rect[1] + 1, int16_t{901}));
                return;
            }
            ADD_FAILURE() << "no menu line with code " << code;
        };
        return s;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
};

}  // namespace interact_test
