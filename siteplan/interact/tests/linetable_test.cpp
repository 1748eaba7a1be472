// The line definition table, the line information button and the line in
// the construction display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include "../../store/tests/lines_fixture.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "alnbase/ax.h"
#include "alnbase/kondis.h"
#include "interact_fixture.h"
#include "platform/keyscript.h"
#include "platform/memory.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/lineinfo.h"
#include "sitelib/linetable.h"
#include "sitelib/marks.h"
#include "sitelib/showmenu.h"
#include "sitelib/codes.h"
#include "velk/mask.h"
#include "velk/tablewin.h"

namespace {

using interact_test::folder_bytes;

class LineDefinitionTable : public interact_test::SitePlanScreen {
  protected:
    void SetUp() override {
        SitePlanScreen::SetUp();
        forget_points();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
        alnbase::reset();
    }
    void TearDown() override {
        alnbase::reset();
        forget_points();
        SitePlanScreen::TearDown();
    }
    int32_t point(double e, double n) { return new_point("L" + std::to_string(++points_), e, n, 42); }
    // A straight line through n new points along y = 100, from x = 20 in
    // steps of 40 / (n - 1) * 3 (so that four points span 20 to 140).
    int16_t line(int n, int16_t layer = 1) {
        lines_test::Line l;
        for (int i = 0; i < n; ++i) l.add(lines_test::kStraight, point(20.0 + 120.0 * i / std::max(n - 1, 1), 100.0));
        l.end();
        sitelib::PolygonHeader h{};
        h.file = file(101, layer);
        std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
        int16_t record = 0;
        EXPECT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, layer), record, l.work(), h, xy.data(), int16_t{7}), 0);
        return record;
    }
    static std::vector<std::string> rows() { return window_rows(40); }
    static const std::string* row_with(const std::vector<std::string>& rows, const std::string& text) {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return &r;
        return nullptr;
    }
    // A step that keeps the active window's rows and height.
    static cad_test::Step look(std::vector<std::string>& seen, int16_t& height) {
        cad_test::Step s = key(0);
        s.check = [&seen, &height] {
            seen = rows();
            int16_t top = 0, left = 0, width = 0;
            BFGROS(int16_t{-1}, BFENAKT(int16_t{0}, int16_t{0}), top, left, height, width);
        };
        return s;
    }

    int points_ = 0;
};

// The window grows with the points from 8 to 20 rows; the first row shows
// the point but no element data, later rows the connection kind.
TEST_F(LineDefinitionTable, RowsAndTheFirstRow) {
    struct Case {
        int points;
        int16_t rows;
    };
    std::vector<int16_t> heights;
    const Case cases[] = {{2, 8}, {5, 8}, {10, 13}, {17, 20}, {40, 20}};
    for (const Case& c : cases) {
        const int16_t record = line(c.points);
        std::vector<std::string> seen;
        int16_t height = 0;
        cad_test::steps().push_back(look(seen, height));
        cad_test::steps().push_back(key(27));
        EXPECT_EQ(LP_ZGPOL(int16_t{0}, int16_t{1}, record), -1);
        EXPECT_TRUE(cad_test::steps().empty());
        heights.push_back(height);
        EXPECT_TRUE(has(seen, "Verbindungsart")) << c.points;
        if (c.points == 2) {
            const std::string* first = row_with(seen, "L1 ");
            const std::string* second = row_with(seen, "L2 ");
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(first->find("Gerade"), std::string::npos) << *first;
            EXPECT_EQ(first->find("NEIN"), std::string::npos) << *first;
            EXPECT_EQ(first->find("0.000"), std::string::npos) << *first;
            EXPECT_NE(second->find("Gerade"), std::string::npos) << *second;
            EXPECT_NE(second->find("NEIN"), std::string::npos) << *second;
            EXPECT_NE(second->find("42"), std::string::npos) << *second;
        }
    }
    ASSERT_EQ(heights.size(), std::size(cases));
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_EQ(heights[i] - heights[0], cases[i].rows - cases[0].rows) << cases[i].points;
}

// A table object made with the handler by another caller takes the work
// area with message 1000: it answers with the line's columns and rows, and
// a table window over it shows the line.
TEST_F(LineDefinitionTable, AnObjectMadeWithTheHandlerTakesItsWorkArea) {
    const int16_t record = line(4);
    sitelib::LineTableWork w{};
    w.layer = 1;
    w.record = record;
    int16_t given = 0, r = record, code = 0;
    ASSERT_EQ(PDEF_LES32(given, file(1, 1), r, w.definition, code), 0);
    const PozHandler handler = LP_LDEF_TAB;
    const int16_t object = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    ASSERT_GT(object, 0);
    int16_t length = static_cast<int16_t>(sizeof w);
    EXPECT_EQ(POZ_CALL(int16_t{1000}, object, &w, &length), 0);
    EXPECT_EQ(POZ_CALL(int16_t{201}, object, nullptr, nullptr), 6);
    int32_t count = 0, current = -1;
    velk::addr32_t at = velk::to_addr(&count);
    POZ_CALL(int16_t{220}, object, &at, nullptr);
    EXPECT_EQ(count, 4);
    at = velk::to_addr(&current);
    POZ_CALL(int16_t{221}, object, &at, nullptr);
    EXPECT_EQ(current, 0);
    const int16_t window = TED_NEU(int16_t{1}, object, int16_t{1001}, int16_t{1001}, int16_t{8}, int16_t{0});
    ASSERT_GT(window, 0);
    std::vector<std::string> seen;
    int16_t height = 0;
    cad_test::steps().push_back(look(seen, height));
    cad_test::steps().push_back(key(27));
    TED_BEARB(int16_t{0}, window);
    EXPECT_TRUE(cad_test::steps().empty());
    POZ_LOE(window);
    POZ_LOE(object);
    EXPECT_TRUE(has(seen, "Verbindungsart"));
    const std::string* second = row_with(seen, "L2 ");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->find("Gerade"), std::string::npos) << *second;
}

// Enter shows the row's point in the point information window; no file
// changes; the file of the layer is left open or closed as it was; a
// missing line shows nothing.
TEST_F(LineDefinitionTable, PointInformationAndTheFileState) {
    const int16_t record = line(3);
    int16_t layer = 1;
    const int16_t handle = MDVERW(int16_t{10}, int16_t{1}, layer, uint8_t{0});
    ASSERT_GT(handle, 0);
    std::vector<std::string> info;
    int16_t height = 0;
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(look(info, height));
    cad_test::steps().push_back(key(13));
    cad_test::steps().push_back(key(27));
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    const auto files = folder_bytes();
    EXPECT_FALSE(files.empty());
    EXPECT_EQ(LP_ZGPOL(int16_t{0}, int16_t{1}, record), -1);
    EXPECT_EQ(folder_bytes(), files);  // nothing written
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_TRUE(has(info, " Punktnummer      L1")) << (info.empty() ? "" : info[0]);
    EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), before);
    layer = 1;
    EXPECT_EQ(MDVERW(int16_t{10}, int16_t{1}, layer, uint8_t{0}), handle);

    ASSERT_EQ(MDVZU(int16_t{0}, handle), 0);
    cad_test::steps().push_back(key(27));
    EXPECT_EQ(LP_ZGPOL(int16_t{0}, int16_t{1}, record), -1);
    layer = 1;
    EXPECT_LE(MDVERW(int16_t{10}, int16_t{1}, layer, uint8_t{0}), 0);  // closed again
    cad_test::steps().clear();

    // No such record: nothing shown and no input asked.
    EXPECT_EQ(LP_ZGPOL(int16_t{0}, int16_t{1}, int32_t{99}), -1);
    EXPECT_EQ(LP_ZGPOL(int16_t{0}, int16_t{9}, record), -1);
    EXPECT_FALSE(cad_test::ran_out());
}

// "Zeigen", "Linie": the picked line's Info key stands inside the input
// window, after the code line, where the screen shows it; a click there
// opens the line's table. Nothing is written.
TEST_F(LineDefinitionTable, TheShowMenusInfoKeyIsSeenAndOpensTheTable) {
    lines_test::Line l;
    for (const int16_t sx : {int16_t{260}, int16_t{340}}) {
        double x = 0, y = 0;
        point_at(sx, 200, x, y);
        l.add(lines_test::kStraight, point(x, y));
    }
    l.end();
    sitelib::PolygonHeader h{};
    h.file = file(101, 1);
    std::vector<double> xy(2 * sitelib::kPolygonBufferPoints);
    int16_t record = 0;
    ASSERT_EQ(PDEF_SHR_WC(int16_t{0}, file(1, 1), record, l.work(), h, xy.data(), int16_t{7}), 0);
    show(0x0002, 1, 1, {1});
    std::vector<std::string> before, table;
    int clicked_row = -1, clicked_column = -1;
    cad_test::steps().push_back(choose(101));
    cad_test::steps().push_back(click(300, 200));
    cad_test::steps().push_back(press([&] {
        before = input_window_shown();
        const cad::Layout L = cad::layout();
        for (size_t r = 0; r < before.size(); ++r) {
            const size_t at = before[r].find("Info");
            if (at == std::string::npos) continue;
            clicked_row = L.mask_row + static_cast<int>(r);
            clicked_column = L.mask_column + static_cast<int>(at);
            return std::pair<int, int>{clicked_row, clicked_column};
        }
        return std::pair<int, int>{0, 0};  // nowhere: the test fails below
    }));
    cad_test::Step look = key(27);
    look.check = [&table] { table = screen_rows(); };
    cad_test::steps().push_back(look);
    cad_test::steps().push_back(choose(9999));
    const auto files = folder_bytes();
    int16_t status = 5;
    ZEIGEN_MEN(int16_t{0}, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(cad_test::steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
    EXPECT_GE(clicked_row, 0) << "no Info key in the input window:\n" << ::testing::PrintToString(before);
    EXPECT_TRUE(has(before, "Kode")) << ::testing::PrintToString(before);
    EXPECT_TRUE(has(table, "Liniendefinition")) << ::testing::PrintToString(table);
    EXPECT_TRUE(has(table, "Verbindungsart")) << ::testing::PrintToString(table);
    EXPECT_TRUE(has(table, "L2 ")) << ::testing::PrintToString(table);
    EXPECT_EQ(folder_bytes(), files);
}

// An Info button whose key level cannot be made (the registry full) closes
// no level when it is taken away again: the caller's key level stays the
// active one, with its button.
TEST_F(LineDefinitionTable, AnInfoButtonWithoutItsLevelLeavesTheCallersKeys) {
    const int16_t first = line(2);
    ASSERT_EQ(TASTEB(int16_t{0}, int16_t{1}, int16_t{1}), 0);
    ASSERT_GE(TASTDEF(int16_t{0}, int16_t{10}, int16_t{10}, int16_t{1}, int16_t{4}, int16_t{4711}), 0);
    const int16_t callers = TASTIX(int16_t{0}, int16_t{0});
    const int16_t button = LP_POIN_NEU(int16_t{0});
    ASSERT_GT(button, 0);
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    EXPECT_EQ(LP_POIN_DAT(button, int16_t{1}, first), 0);
    const bool refused = plat::limit_fail_fired();
    plat::limit_fail_disarm();
    ASSERT_TRUE(refused);
    EXPECT_EQ(LP_POIN_DAT(button, int16_t{1}, int32_t{0}), 0);
    EXPECT_EQ(TASTIX(int16_t{0}, int16_t{0}), callers) << "the caller's level is the active one still";
    EXPECT_EQ(LP_POIN_LOE(button), 0);
    EXPECT_EQ(TASTER(), 0);
}

// The Info button takes its key only while it shows a line; arguments out
// of range change nothing.
TEST_F(LineDefinitionTable, TheInfoButton) {
    const int16_t first = line(2), second = line(3);
    const int16_t button = LP_POIN_NEU(int16_t{0});
    ASSERT_GT(button, 0);
    EXPECT_EQ(LP_POIN_NEU(int16_t{1}), -1);
    EXPECT_EQ(LP_POIN_DAT(button, int16_t{1}, first), 0);
    EXPECT_EQ(LP_POIN_DAT(button, int16_t{1}, second), 0);
    // The table reads the keyboard alone: the other input objects are out.
    const std::filesystem::path keys = std::filesystem::path(tmp_.path()) / "keys.txt";
    std::ofstream(keys, std::ios::binary) << "<Esc>\n";
    setenv("VELK_INPUT", keys.c_str(), 1);
    plat::keyscript_reset();
    const int16_t inputs = INP_OBJ(int16_t{10}, int16_t{0});
    cad_test::steps().push_back(key(-10300));
    cad_test::steps().push_back(key(77));
    EXPECT_EQ(INKEY(int16_t{0}), 77);
    plat::ScriptItem left{};
    EXPECT_FALSE(plat::keyscript_next(left));             // the table took the Esc
    EXPECT_EQ(INP_OBJ(int16_t{10}, int16_t{0}), inputs);  // all back
    unsetenv("VELK_INPUT");
    plat::keyscript_reset();

    EXPECT_EQ(LP_POIN_DAT(button, int16_t{1}, int32_t{0}), 0);
    cad_test::steps().push_back(key(-10300));
    EXPECT_EQ(INKEY(int16_t{0}), -10300);  // not taken without a line

    EXPECT_EQ(LP_POIN_LOE(int16_t{0}), -1);
    EXPECT_EQ(LP_POIN_DAT(int16_t{0}, int16_t{1}, first), -1);
    int16_t field = 3;
    EXPECT_EQ(LP_POIN_MAS(int16_t{2}, field, int16_t{1}), -1);
    EXPECT_EQ(field, 3);
    EXPECT_EQ(LP_POIN_LOE(button), 0);
}

// The line mask shows the line's code with the designation its code table
// gives, the layer, the record number and the number of points; the code
// is the line's own, whatever its record's flag word (marks) holds.
TEST_F(LineDefinitionTable, LineMaskShowsTheCodeWithItsDesignation) {
    const std::string table = (std::filesystem::current_path() / "LIKODE.STB").string();
    const int16_t h = STB_NEU(int16_t{1}, table.c_str(), static_cast<int32_t>(table.size()), int16_t{42}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    uint8_t entry[42];
    velk::put_le16(entry, 7);
    velk::set_field(reinterpret_cast<char*>(entry + 2), 40, "Zaun mit Pfosten");
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(entry)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    const int16_t record = line(3);  // code 7
    // As written, marked by its code (the flag word set to 1), toggled.
    for (const int16_t flags : {int16_t{7}, int16_t{1}, int16_t{6}}) {
        for (const int16_t type : {int16_t{1}, int16_t{101}}) {
            int16_t assign = 0x100;
            int32_t r = record;
            ASSERT_EQ(MDB_FLAG(assign, file(type, 1), r, flags), flags);
        }
        std::vector<std::string> seen;
        int16_t height = 0;
        cad_test::steps().push_back(look(seen, height));
        cad_test::steps().push_back(key(27));
        EXPECT_EQ(LP_LDEF_PAR(int16_t{0}, int16_t{1}, record), 0);
        EXPECT_TRUE(cad_test::steps().empty());
        for (std::string& r : seen) std::replace(r.begin(), r.end(), '_', ' ');  // the blanks of fields
        const std::string* code = row_with(seen, "Linienkode");
        ASSERT_NE(code, nullptr);
        EXPECT_TRUE(has(*code, " 7 ")) << flags << ": " << *code;
        EXPECT_TRUE(has(*code, "Zaun mit Pfosten")) << flags << ": " << *code;
        const std::string* points = row_with(seen, "Linienpunkte");
        ASSERT_NE(points, nullptr);
        EXPECT_TRUE(has(*points, "3")) << *points;
    }
    KTB_ZU(int16_t{1}, int16_t{1});
}

// The line mask with the registry full at each object it makes: a mask
// short of a field (the code picker's own code or designation field, the
// layer, the record, the points) is not shown, and the call answers -1;
// a mask shown holds every value.
TEST_F(LineDefinitionTable, ALineMaskShortOfAFieldIsNotShown) {
    const std::string table = (std::filesystem::current_path() / "LIKODE.STB").string();
    const int16_t h = STB_NEU(int16_t{1}, table.c_str(), static_cast<int32_t>(table.size()), int16_t{42}, int16_t{1},
                              int16_t{2}, int16_t{0}, int16_t{0});
    ASSERT_GT(h, 0);
    uint8_t entry[42];
    velk::put_le16(entry, 7);
    velk::set_field(reinterpret_cast<char*>(entry + 2), 40, "Zaun mit Pfosten");
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(entry)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    const int16_t record = line(3);  // code 7
    const int16_t windows = screen::window_count();
    std::vector<std::string> seen;
    int16_t height = 0;
    const auto run = [&] {
        seen.clear();
        cad_test::steps().clear();
        cad_test::steps().push_back(look(seen, height));
        cad_test::steps().push_back(key(27));
        return LP_LDEF_PAR(int16_t{0}, int16_t{1}, record);
    };
    plat::limit_fail_arm(plat::Limit::kObjects, INT64_MAX);
    ASSERT_EQ(run(), 0);
    const int64_t objects = plat::limit_fail_counted(plat::Limit::kObjects);
    plat::limit_fail_disarm();
    int refused = 0;
    for (int64_t k = 1; k <= objects; ++k) {
        SCOPED_TRACE("the registry full at object " + std::to_string(k));
        plat::limit_fail_arm(plat::Limit::kObjects, k);
        const int16_t result = run();
        const bool fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        EXPECT_EQ(screen::window_count(), windows);
        if (result != 0) {
            EXPECT_TRUE(fired);
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(seen.empty()) << "a mask short of a field was shown";
            ++refused;
            continue;
        }
        for (std::string& r : seen) std::replace(r.begin(), r.end(), '_', ' ');
        const std::string* code = row_with(seen, "Linienkode");
        ASSERT_NE(code, nullptr);
        EXPECT_TRUE(has(*code, " 7 ") && has(*code, "Zaun mit Pfosten")) << *code;
        const std::string* points = row_with(seen, "Linienpunkte");
        ASSERT_NE(points, nullptr);
        EXPECT_TRUE(has(*points, "3")) << *points;
    }
    cad_test::steps().clear();
    EXPECT_GT(refused, 0);
    KTB_ZU(int16_t{1}, int16_t{1});
}

// Without a button object the mask field stays empty and the field number
// still moves on.
TEST_F(LineDefinitionTable, MaskFieldWithoutButton) {
    int16_t field = 3;
    // Any mask will do: the one of the secondary position of a point.
    const int16_t mask = MSK_NEU(uint16_t{7}, int16_t{3770}, int16_t{1000}, int16_t{1000}, int32_t{0});
    ASSERT_GT(mask, 0);
    EXPECT_EQ(LP_POIN_MAS(int16_t{0}, field, mask), 0);
    EXPECT_EQ(field, 4);
    MSK_LOE(mask);
}

std::vector<std::pair<int32_t, int32_t>>& spans() {
    static std::vector<std::pair<int32_t, int32_t>> s;
    return s;
}
void record_span(char kind, const int32_t* points, int count, const uint8_t*) {
    if (kind != 'P' || count < 2) return;
    int32_t lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < count; ++i) lo = std::min(lo, points[2 * i]), hi = std::max(hi, points[2 * i]);
    spans().emplace_back(lo, hi);
}

// The whole line, or only its third element; the construction colours are
// as before.
TEST_F(LineDefinitionTable, LineInTheConstructionDisplay) {
    const int16_t record = line(4);  // x = 20, 60, 100, 140
    int16_t c1 = 0, c2 = 0;
    int16_t set1 = 5, set2 = 6;
    KON_FARBEN(int16_t{1}, set1, set2);
    auto extent = [&](int16_t part) {
        spans().clear();
        cad::set_draw_recorder(record_span);
        EXPECT_GT(KON_LLIN(int16_t{0}, int16_t{1}, record, part), 0);
        cad::set_draw_recorder(nullptr);
        int32_t lo = INT_MAX, hi = INT_MIN;
        for (const auto& s : spans()) lo = std::min(lo, s.first), hi = std::max(hi, s.second);
        return std::make_pair(lo, hi);
    };
    const auto whole = extent(0);
    const auto third = extent(3);
    ASSERT_LT(whole.first, whole.second);
    const double span = whole.second - whole.first;
    EXPECT_NEAR((third.first - whole.first) / span, 1.0 / 3, 0.02);
    EXPECT_NEAR((third.second - whole.first) / span, 2.0 / 3, 0.02);
    KON_FARBEN(int16_t{0}, c1, c2);
    EXPECT_EQ(c1, 5);
    EXPECT_EQ(c2, 6);
}

// Whether a layer holds a marked line: not when its polygon file is closed
// (status -1), not before a mark, then yes.
TEST_F(LineDefinitionTable, MarkedLineOfALayer) {
    const int16_t record = line(2, 3);
    int16_t status = 5;
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{4}, status), 0);
    EXPECT_EQ(status, -1);
    int16_t clear = 0x400;  // AND: the record's flag word comes with its code
    int32_t rr = record;
    ASSERT_GE(MDB_FLAG(clear, file(101, 3), rr, int16_t{0x7FFE}), 0);
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{3}, status), 0);
    EXPECT_EQ(status, 0);
    int16_t assign = 0x100;
    int32_t r = record;
    ASSERT_GE(MDB_FLAG(assign, file(101, 3), r, int16_t{1}), 0);
    EXPECT_EQ(LMARKL(int16_t{0}, int16_t{3}, status), 1);
    EXPECT_EQ(status, 0);
}

}  // namespace
