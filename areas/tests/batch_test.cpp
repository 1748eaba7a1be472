// The batch and block computation of marked areas and their selection
// table, driven as a user would; a store that fails is told with the
// area's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../siteplan/store/tests/store_fixture.h"
#include "block/heap.h"
#include "block/stb.h"
#include "platform/files.h"
#include "screen/window.h"
#include "flaeche/areas.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/parts.h"
#include "velk/le.h"

namespace {

using dialog_test::Seen;
using dialog_test::steps;
using store_test::StoreTest;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;

struct Area {
    std::string name;
    int16_t sign = 1, mark = 1, use_target = 0;
    double target = 0.0;
    std::vector<double> parts;  // target-only partial areas
    int16_t key = 0;            // 0: a table of its own is stored
};

std::vector<uint8_t> record(const std::string& name) {
    std::vector<uint8_t> r(400, 0);
    std::memset(r.data(), ' ', 14);
    std::memcpy(r.data(), name.data(), name.size());
    std::memset(r.data() + 44, ' ', 240);
    return r;
}

class AreaBatch : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        flaeche::state_reset();
        flaeche::ui_reset();
        int16_t st = -9;
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        ASSERT_GT(file_, 0);
        ASSERT_GT(areas_, 0);
    }
    void TearDown() override {
        steps().clear();
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        StoreTest::TearDown();
    }
    void add(const Area& a) {
        int16_t key = a.key;
        if (key == 0) {
            const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
            ASSERT_GT(parts, 0);
            int i = 0;
            for (const double t : a.parts) {
                std::vector<uint8_t> p = record("T" + std::to_string(++i));
                velk::put_le16(&p[14], 1);
                velk::put_f64(&p[36], t);
                velk::put_le16(&p[34], 1);
                ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
            }
            key = FLB_TFSTB_SHR(k0, file_, k0, parts);
            STB_ZU(k0, parts);
            ASSERT_GT(key, 0);
        }
        std::vector<uint8_t> r = record(a.name);
        velk::put_le16(&r[14], static_cast<uint16_t>(a.sign));
        velk::put_le16(&r[16], static_cast<uint16_t>(a.mark));
        velk::put_le16(&r[34], static_cast<uint16_t>(a.use_target));
        velk::put_f64(&r[36], a.target);
        velk::put_le16(&r[288], static_cast<uint16_t>(key));
        ASSERT_GT(STB_SHR(areas_, k0, velk::to_addr(r.data())), 0);
        ASSERT_GE(FLB_FLSTB_SHR(k0, file_, areas_), 0);
    }
    // The computed area of an area as the file holds it.
    double stored(int16_t entry) {
        const int16_t t = FLB_FLSTB_LES(k0, file_);
        EXPECT_GT(t, 0);
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(t, entry, velk::to_addr(r)), 0);
        STB_ZU(k0, t);
        return velk::get_f64(r + 18);
    }
    static void press(plat::Key key) { post_key(key); }
    static void guard() {
        for (int i = 0; i < 8; ++i) steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
    }
    static void click_ok(const Seen& s) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find(" OK ") != std::string::npos) return click_label(s, r, "OK");
        press(plat::Key::kEnter);
    }
    int16_t file_ = 0, areas_ = 0;
};

TEST_F(AreaBatch, BlockSumCountsTargetsSubtractsAndSkipsUnmarked) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    add({"GRABEN", 0, 1, 0, 0.0, {15.0}});  // subtracted
    add({"HOF", 1, 1, 1, 100.0, {7.0}});    // its target counts
    add({"WALD", 1, 0, 0, 0.0, {1000.0}});  // not marked
    bool sum_shown = false, count_shown = false, label_shown = false;
    steps().push_back([&](const Seen& s) {
        for (const std::string& row : s.rows) {
            label_shown = label_shown ||
                          (row.find("berechnet") != std::string::npos && row.find("reduziert") != std::string::npos);
            sum_shown = sum_shown || row.find("125.000") != std::string::npos;
            count_shown = count_shown || row.find("____3 Fl") != std::string::npos;
        }
        press(plat::Key::kEscape);
    });
    guard();
    int16_t st = -9;
    FLB_FL_STAPEL(k1, k2, file_, areas_, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(sum_shown) << "40 - 15 + 100";
    EXPECT_TRUE(label_shown) << "the label of the reduced sum beside it";
    EXPECT_TRUE(count_shown) << [] {
        std::string all;
        for (const std::string& r : dialog_test::seen().at(0).rows) all += r + "\n";
        return all;
    }();
    for (int16_t i = 1; i <= 4; ++i) EXPECT_EQ(stored(i), 0.0) << "cancelled: nothing stored";
}

TEST_F(AreaBatch, NoMarkedAreaShowsNoMaskAndStoresNothing) {
    add({"ACKER", 1, 0, 0, 0.0, {40.0}});
    guard();
    int16_t st = -9;
    FLB_FL_STAPEL(k0, k2, file_, areas_, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(dialog_test::seen().empty());
    EXPECT_EQ(stored(1), 0.0);
}

TEST_F(AreaBatch, FailedStoreIsToldWithTheAreasName) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0, 2.5}});
    add({"MOOR", 1, 1, 0, 0.0, {}, 99});  // its partial areas are missing
    bool told = false;
    steps().push_back([](const Seen& s) { click_ok(s); });
    steps().push_back([&](const Seen& s) {
        for (const std::string& row : s.rows)
            told = told || (row.find("\"MOOR\"") != std::string::npos && row.find("Status") != std::string::npos);
        press(plat::Key::kEnter);
    });
    guard();
    int16_t st = -9;
    FLB_FL_STAPEL(k0, k2, file_, areas_, st);
    EXPECT_TRUE(told) << "the area that was not stored";
    EXPECT_EQ(stored(1), 42.5) << "the area before it is stored";
}

TEST_F(AreaBatch, FailedStoreOfOneComputedAreaIsTold) {
    // In memory, with a data-file handle that is not open: the computation
    // runs, the store fails.
    const int16_t areas = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
    const int16_t parts = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
    std::vector<uint8_t> p = record("P1");
    velk::put_le16(&p[14], 1);
    velk::put_f64(&p[36], 30.0);
    ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
    std::vector<uint8_t> a = record("WIESE");
    velk::put_le16(&a[288], 5);
    ASSERT_GT(STB_SHR(areas, k0, velk::to_addr(a.data())), 0);
    int16_t t = areas, q = parts;
    FLB_Z_FLTAB(k2, t);
    FLB_Z_TFTAB(k2, q);
    bool told = false;
    steps().push_back([](const Seen& s) { click_ok(s); });
    steps().push_back([&](const Seen& s) {
        for (const std::string& row : s.rows) told = told || row.find("\"WIESE\"") != std::string::npos;
        press(plat::Key::kEnter);
    });
    guard();
    int16_t st = 0;
    const int16_t not_open = 77;
    FLB_FL_BER1(k0, k2, not_open, k1, st);
    EXPECT_LT(st, 0);
    EXPECT_TRUE(told);
    int16_t zero = 0;
    FLB_Z_TFTAB(k2, zero);
    FLB_Z_FLTAB(k2, areas_);
    STB_ZU(k0, parts);
    STB_ZU(k0, areas);
}

TEST_F(AreaBatch, SelectionClickOnCurrentRowFlipsItsMark) {
    add({"ACKER", 1, 1, 0, 0.0, {1.0}});
    add({"WIESE", 1, 0, 0, 0.0, {1.0}});
    auto mark = [&](int16_t entry) {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(areas_, entry, velk::to_addr(r)), 0);
        return velk::get_i16(r + 16);
    };
    int16_t height = 0;
    auto click_name = [](const Seen& s, const char* name) {
        for (int r = 0; r < s.height; ++r)
            if (s.row(r).find(name) != std::string::npos) return click_label(s, r, name);
        ADD_FAILURE() << name;
    };
    steps().push_back([&](const Seen& s) {
        height = s.height;
        click_name(s, "ACKER");  // the current row
    });
    steps().push_back([&](const Seen& s) { click_name(s, "WIESE"); });  // another row
    steps().push_back([](const Seen& s) { click_ok(s); });
    guard();
    EXPECT_EQ(FLB_FL_AUSWAHL(k0, k2, areas_), 1);
    EXPECT_EQ(mark(1), 0) << "flipped";
    EXPECT_EQ(mark(2), 0) << "only the cursor moved";
    EXPECT_GE(height, 10);
    EXPECT_LE(height, 20);
    const int16_t empty = STB_NEU(k0, "", 0, int16_t{400}, int16_t{3}, int16_t{14}, k0, k0);
    EXPECT_EQ(FLB_FL_AUSWAHL(k0, k2, empty), -2);
    STB_ZU(k0, empty);
}

TEST_F(AreaBatch, MenuFunctionStoresOnOkAndGoesOnWithTheSelection) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    add({"WIESE", 1, 0, 0, 0.0, {3.0}});
    steps().push_back([](const Seen& s) { click_ok(s); });  // the selection table
    steps().push_back([](const Seen& s) { click_ok(s); });  // the result mask
    guard();
    int16_t request[12] = {};
    int16_t code = 4, area = 1, part = 0, status = -9;
    FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 2) << "the area selection follows";
    EXPECT_EQ(area, 0) << "no current area is left";
    EXPECT_EQ(stored(1), 40.0);
    EXPECT_EQ(stored(2), 0.0) << "not marked";
}

TEST_F(AreaBatch, PartialAreasOfACancelledResultMaskChangeNoSums) {
    // ACKER, its stored area 0, with one target-only partial area of 40
    // marked for the computation, current with its table loaded.
    const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
    ASSERT_GT(parts, 0);
    std::vector<uint8_t> p = record("T1");
    velk::put_le16(&p[14], 1);
    velk::put_le16(&p[16], 1);
    velk::put_le16(&p[34], 1);
    velk::put_f64(&p[36], 40.0);
    ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
    const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, parts);
    ASSERT_GT(key, 0);
    add({"ACKER", 1, 1, 0, 0.0, {}, key});
    int16_t loaded = parts, one = 1;
    FLB_Z_TFTAB(k2, loaded);
    FLB_Z_AKTFL(k2, one);
    struct Case {
        bool take;
        double stored;
    } cases[] = {{false, 0.0}, {true, 40.0}};
    for (const Case& c : cases) {
        steps().clear();
        steps().push_back([](const Seen& s) { click_ok(s); });  // the selection table
        steps().push_back([&c](const Seen& s) {                 // the result mask
            if (c.take) return click_ok(s);
            press(plat::Key::kEscape);
        });
        guard();
        int16_t request[12] = {};
        int16_t code = 14, area = 1, part = 0, status = -9;
        FLB_TF_STAPEL(k0, k2, request, code, file_, area, part, status);
        EXPECT_EQ(status, 1) << c.take;
        EXPECT_EQ(code, 12);
        EXPECT_EQ(stored(1), c.stored) << c.take;
    }
}

// The results of the partial-area batch taken over with OK, their store
// failing: the user is told with the area's name, the function answers the
// failure, the file keeps the area's old sums and the loaded table holds
// what the file holds; the menu level's windows are as they were.
TEST_F(AreaBatch, PartialAreaResultsWhoseStoreFailsAreToldAndNotKept) {
    const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
    ASSERT_GT(parts, 0);
    int i = 0;
    for (const double t : {40.0, 2.5}) {
        std::vector<uint8_t> p = record("T" + std::to_string(++i));
        velk::put_le16(&p[14], 1);
        velk::put_le16(&p[16], 1);
        velk::put_le16(&p[34], 1);
        velk::put_f64(&p[36], t);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, parts);
    ASSERT_GT(key, 0);
    add({"ACKER", 1, 1, 0, 0.0, {}, key});
    int16_t loaded = parts, one = 1;
    FLB_Z_TFTAB(k2, loaded);
    FLB_Z_AKTFL(k2, one);
    const int16_t windows = screen::window_count();
    bool told = false;
    steps().push_back([](const Seen& s) { click_ok(s); });  // the selection table
    steps().push_back([](const Seen& s) {                   // the result mask
        plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
        click_ok(s);
    });
    steps().push_back([&told](const Seen& s) {
        for (const std::string& row : s.rows)
            told = told || (row.find("\"ACKER\"") != std::string::npos && row.find("Status") != std::string::npos);
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {};
    int16_t code = 14, area = 1, part = 0, status = -9;
    FLB_TF_STAPEL(k0, k2, request, code, file_, area, part, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_TRUE(told) << "the failed store was not shown";
    EXPECT_LT(status, 0);
    EXPECT_EQ(stored(1), 0.0) << "the area's sums on file";
    EXPECT_EQ(screen::window_count(), windows);
    // Memory as the file: the area's sums in the loaded name table, and
    // every partial area of the loaded table as its stored record.
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    EXPECT_EQ(velk::get_f64(a + 18), 0.0);
    const int16_t on_file = FLB_TFSTB_LES(k0, file_, key);
    ASSERT_GT(on_file, 0);
    ASSERT_EQ(STB_INFO(on_file, int16_t{7}), STB_INFO(parts, int16_t{7}));
    for (int16_t n = 1; n <= STB_INFO(parts, int16_t{7}); ++n) {
        uint8_t m[400] = {}, f[400] = {};
        ASSERT_GT(STB_LES(parts, n, velk::to_addr(m)), 0);
        ASSERT_GT(STB_LES(on_file, n, velk::to_addr(f)), 0);
        EXPECT_EQ(std::memcmp(m, f, sizeof m), 0) << n;
    }
    STB_ZU(k0, on_file);
}

// The area batch of the menu whose store fails: told (by the batch), and
// the menu function answers the failure instead of going on.
TEST_F(AreaBatch, MenuFunctionAnswersAFailedStore) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    steps().push_back([](const Seen& s) { click_ok(s); });  // the selection table
    steps().push_back([](const Seen& s) {                   // the result mask
        plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
        click_ok(s);
    });
    bool told = false;
    steps().push_back([&told](const Seen& s) {
        for (const std::string& row : s.rows) told = told || row.find("\"ACKER\"") != std::string::npos;
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {};
    int16_t code = 4, area = 1, part = 0, status = -9;
    FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_TRUE(told);
    EXPECT_LT(status, 0);
    EXPECT_EQ(stored(1), 0.0);
}

// The work tables of the computation cannot be had (the private heap gives
// no block beyond 64 bytes once the selection table is closed with OK): the
// computation ends without a word, stores nothing, and the menu still goes
// on with the area selection.
TEST_F(AreaBatch, MenuFunctionGoesOnAfterAnErrorOfTheComputation) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    steps().push_back([](const Seen& s) {  // the selection table
        block::set_heap_limit(64);
        click_ok(s);
    });
    guard();
    const size_t planned = steps().size();
    int16_t request[12] = {};
    int16_t code = 4, area = 1, part = 0, status = -9;
    FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
    block::set_heap_limit(0);
    EXPECT_EQ(steps().size(), planned - 1) << "no result mask was shown";
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 2) << "the area selection follows";
    EXPECT_EQ(stored(1), 0.0) << "nothing stored";
}

// The marks (the "ber." column) of a name table, in its order.
std::vector<int16_t> marks(int16_t table) {
    std::vector<int16_t> out;
    const int16_t n = STB_INFO(table, int16_t{7});
    for (int16_t i = 1; i <= n; ++i) {
        uint8_t r[400] = {};
        EXPECT_GT(STB_LES(table, i, velk::to_addr(r)), 0);
        out.push_back(velk::get_i16(r + 16));
    }
    return out;
}

bool any_row_has(const Seen& s, const std::string& text) {
    for (const std::string& row : s.rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// Esc in the selection tables of the area batch and of the partial-area
// batch after a mark was flipped by a click on the current row: the table
// closes at once without asking whether to throw the changes away, the
// flipped mark stays in the loaded table, the file keeps the marks it had,
// and the menu goes on with the selection; the window stack is as it was.
TEST_F(AreaBatch, EscInTheSelectionTablesKeepsTheMarksWithoutAQuestion) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    add({"WIESE", 1, 0, 0, 0.0, {3.0}});
    // ACKER's partial areas T1 (marked) and T2, loaded as the current area's.
    const int16_t parts = FLB_TFSTB_LES(k0, file_, k0);
    ASSERT_GT(parts, 0);
    for (const char* name : {"T1", "T2"}) {
        std::vector<uint8_t> p = record(name);
        velk::put_le16(&p[14], 1);
        velk::put_le16(&p[16], name[1] == '1' ? 1 : 0);
        velk::put_le16(&p[34], 1);
        velk::put_f64(&p[36], 5.0);
        ASSERT_GT(STB_SHR(parts, k0, velk::to_addr(p.data())), 0);
    }
    const int16_t key = FLB_TFSTB_SHR(k0, file_, k0, parts);
    ASSERT_GT(key, 0);
    uint8_t a[400] = {};
    ASSERT_GT(STB_LES(areas_, k1, velk::to_addr(a)), 0);
    velk::put_le16(a + 288, static_cast<uint16_t>(key));
    ASSERT_GT(STB_SHR(areas_, k1, velk::to_addr(a)), 0);
    ASSERT_GE(FLB_FLSTB_SHR(k0, file_, areas_), 0);
    const std::vector<int16_t> stock = {1, 0};
    ASSERT_EQ(marks(areas_), stock);
    ASSERT_EQ(marks(parts), stock);
    const int16_t windows = screen::window_count();
    struct Case {
        const char* what;
        const char* row;  // the current row, clicked
        int16_t code, next;
        int16_t table;
    } cases[] = {{"partial areas", "T1", 14, 12, parts}, {"areas", "ACKER", 4, 2, areas_}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The partial-area batch works on the current area; the area batch
        // is started without one.
        const bool of_parts = c.code == 14;
        int16_t loaded = of_parts ? parts : k0, current = of_parts ? k1 : k0;
        FLB_Z_TFTAB(k2, loaded);
        FLB_Z_AKTFL(k2, current);
        steps().clear();
        dialog_test::seen().clear();
        bool table_shown = false, asked = false;
        steps().push_back([&](const Seen& s) {
            for (int r = 0; r < s.height; ++r)
                if (s.row(r).find(c.row) != std::string::npos) {
                    table_shown = true;
                    return click_label(s, r, c.row);
                }
            ADD_FAILURE() << "no row " << c.row;
            press(plat::Key::kEscape);
        });
        steps().push_back([](const Seen&) { press(plat::Key::kEscape); });
        // A question after Esc is answered with yes, as a user who wants
        // the table closed would.
        for (int i = 0; i < 4; ++i)
            steps().push_back([&asked](const Seen& s) {
                if (any_row_has(s, "verwerfen")) {
                    asked = true;
                    return post_key(plat::Key::kNone, 'J');
                }
                press(plat::Key::kEscape);
            });
        const size_t planned = steps().size();
        int16_t request[12] = {};
        int16_t code = c.code, area = current, part = 0, status = -9;
        if (of_parts)
            FLB_TF_STAPEL(k0, k2, request, code, file_, area, part, status);
        else
            FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
        EXPECT_TRUE(table_shown);
        EXPECT_FALSE(asked) << "Esc asked whether to throw the marks away";
        EXPECT_EQ(steps().size(), planned - 2) << "the table closed with the Esc";
        EXPECT_EQ(status, 1);
        EXPECT_EQ(code, c.next) << "the selection follows";
        EXPECT_EQ(marks(c.table), (std::vector<int16_t>{0, 0})) << "the flipped mark stays in the loaded table";
        EXPECT_EQ(screen::window_count(), windows);
    }
    // Neither table was written.
    const int16_t on_file = FLB_FLSTB_LES(k0, file_);
    ASSERT_GT(on_file, 0);
    EXPECT_EQ(marks(on_file), stock);
    STB_ZU(k0, on_file);
    const int16_t parts_on_file = FLB_TFSTB_LES(k0, file_, key);
    ASSERT_GT(parts_on_file, 0);
    EXPECT_EQ(marks(parts_on_file), stock);
    STB_ZU(k0, parts_on_file);
    STB_ZU(k0, parts);
}

// OK in the area selection table, and the name table with the marks made
// in it cannot be written (the data file's write fails): the user is told,
// nothing is computed from a selection the file does not hold (no result
// mask), the function answers the failure, the file keeps its marks and
// the loaded table the user's; with the file writable again OK stores them
// and the batch runs.
TEST_F(AreaBatch, SelectionWhoseMarksCannotBeStoredIsToldAndNotComputed) {
    add({"ACKER", 1, 1, 0, 0.0, {40.0}});
    add({"WIESE", 1, 0, 0, 0.0, {3.0}});
    const int16_t windows = screen::window_count();
    bool told = false, result_mask = false;
    auto flip_wiese_and_ok = [](bool fail) {
        steps().push_back([](const Seen& s) {  // the cursor to WIESE
            for (int r = 0; r < s.height; ++r)
                if (s.row(r).find("WIESE") != std::string::npos) return click_label(s, r, "WIESE");
            ADD_FAILURE() << "no row WIESE";
        });
        steps().push_back([](const Seen& s) {  // the current row clicked: marked
            for (int r = 0; r < s.height; ++r)
                if (s.row(r).find("WIESE") != std::string::npos) return click_label(s, r, "WIESE");
        });
        steps().push_back([fail](const Seen& s) {
            if (fail) plat::io_fail_arm(1, plat::IoFault::kFail, "FLB_DAT.TBX");
            click_ok(s);
        });
    };
    flip_wiese_and_ok(true);
    steps().push_back([&](const Seen& s) {
        told = any_row_has(s, "Auswahl der") && any_row_has(s, "Status -");
        result_mask = result_mask || any_row_has(s, "reduziert");
        press(plat::Key::kEnter);
    });
    guard();
    int16_t request[12] = {};
    int16_t code = 4, area = 0, part = 0, status = -9;
    FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired) << "the name table was to be written";
    EXPECT_TRUE(told) << "the user is told";
    EXPECT_FALSE(result_mask) << "computed from marks the file does not hold";
    EXPECT_LT(status, 0) << "the failure is the status";
    EXPECT_EQ(marks(areas_), (std::vector<int16_t>{1, 1})) << "the user's marks in the loaded table";
    EXPECT_EQ(stored(1), 0.0);
    EXPECT_EQ(stored(2), 0.0);
    EXPECT_EQ(screen::window_count(), windows);
    auto marks_on_file = [&] {
        const int16_t t = FLB_FLSTB_LES(k0, file_);
        EXPECT_GT(t, 0);
        std::vector<int16_t> m = marks(t);
        STB_ZU(k0, t);
        return m;
    };
    EXPECT_EQ(marks_on_file(), (std::vector<int16_t>{1, 0}));

    // Writable again: OK stores the marks and the batch computes both.
    steps().clear();
    steps().push_back([](const Seen& s) { click_ok(s); });  // the selection table
    steps().push_back([&](const Seen& s) {                  // the result mask
        result_mask = any_row_has(s, "reduziert");
        click_ok(s);
    });
    guard();
    code = 4;
    FLB_FL_STAPEL_MEN(k0, k2, request, code, file_, area, part, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(result_mask);
    EXPECT_EQ(marks_on_file(), (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(stored(1), 40.0);
    EXPECT_EQ(stored(2), 3.0);
}

}  // namespace
