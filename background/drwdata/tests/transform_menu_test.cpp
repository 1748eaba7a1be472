// The transformation menu of a section: the two-point and parameter masks
// accepted as they stand, and leaving the menu.
#include <cmath>
#include <string>
#include <vector>

#include "../../../cad/tests/menu_fixture.h"
#include "alloc_walk.h"
#include "drwdata/draw.h"
#include "drwdata_fixture.h"
#include "ptbase/pdb.h"

namespace drw_test {
namespace {

using namespace drwdata;
using cad_test::Step;
using cad_test::steps;

constexpr int16_t kAccept = 10;

class TransformMenuTest : public cad_test::MenuTest, public Grd {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        area_.start();
        file_ = open(1, "MENU.GRF");
        ASSERT_GT(file_, 0);
        ASSERT_GT(new_section(file_, "A"), 0);
        add_line(file_, 3, 4, 10, 20);
    }
    void TearDown() override {
        PKTZU();
        close(file_);
        area_.stop();
        MenuTest::TearDown();
    }
    // A transformation record with the four points given.
    void write_points(double d1x, double d1y, double p1x, double p1y, double d2x, double d2y, double p2x, double p2y) {
        Bytes t(204, 0);
        const double v[8] = {d1x, d1y, d2x, d2y, p1x, p1y, p2x, p2y};
        const int at[8] = {10, 18, 34, 42, 58, 66, 82, 90};
        for (int i = 0; i < 8; ++i) velk::put_f64(&t[static_cast<size_t>(at[i])], v[i]);
        velk::put_f64(&t[170], 1.0);
        velk::put_f64(&t[178], 1.0);
        velk::put_f64(&t[186], 1.0);
        const Box box{0, 0, 0, 0};
        int32_t n = 0;
        ASSERT_EQ(GRD_SHR(k0, file_, n, int16_t{100}, k0, box.data(), velk::to_addr(t.data()), int16_t{204}), 0);
    }
    // The section's type-100 records.
    std::vector<Bytes> records() {
        std::vector<Bytes> out;
        int16_t mode = kGrdFrom;
        for (int32_t n = 1;; mode = kGrdNext) {
            const Read r = read(file_, mode, n);
            if (r.status < 0) break;
            if (r.type == 100) out.push_back(r.data);
        }
        return out;
    }
    int16_t flags() {
        int16_t f = 0;
        GRD_AFLG(k0, file_, f);
        return f;
    }
    int16_t file_ = 0;
    FileArea area_;
};

TEST_F(TransformMenuTest, TwoPointsGiveRotationAndScale) {
    write_points(0, 0, 100, 100, 10, 0, 100, 120);
    steps().push_back(key(kAccept));
    GRF_TR2P(k0, file_, k0);
    const std::vector<Bytes> r = records();
    ASSERT_EQ(r.size(), 1u) << "the record is rewritten in place";
    EXPECT_NEAR(f64(r[0], 186), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(f64(r[0], 194), 1.0);
    EXPECT_DOUBLE_EQ(f64(r[0], 170), 2.0);
    EXPECT_DOUBLE_EQ(f64(r[0], 178), 2.0);
    EXPECT_EQ(flags() & 1, 1);
    const int16_t t = GRF_TRNEU_PAR(k0, file_, r[0].data());
    double x = 10, y = 0;
    GRF_TRPKT(k0, t, x, y);
    EXPECT_NEAR(x, 100.0, 1e-9);
    EXPECT_NEAR(y, 120.0, 1e-9);
    GRF_TRZU(k0, t);
}

TEST_F(TransformMenuTest, EqualDrawingPointsKeepScaleOne) {
    write_points(5, 5, 100, 100, 5, 5, 100, 120);
    steps().push_back(key(kAccept));
    GRF_TR2P(k0, file_, k0);
    const std::vector<Bytes> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_DOUBLE_EQ(f64(r[0], 170), 1.0);
    EXPECT_DOUBLE_EQ(f64(r[0], 186), 0.0);
    EXPECT_DOUBLE_EQ(f64(r[0], 194), 1.0) << "the direction of the site-plan points alone";
}

TEST_F(TransformMenuTest, TheParameterMaskAcceptedAsItStandsFitsTheLowerLeftCorner) {
    steps().push_back(key(kAccept));
    GRF_TRPAR(k0, file_, k0);
    const std::vector<Bytes> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(f64(r[0], 10), 3.0);
    EXPECT_EQ(f64(r[0], 18), 4.0);
    EXPECT_EQ(f64(r[0], 58), 3.0);
    EXPECT_EQ(f64(r[0], 66), 4.0);
    EXPECT_EQ(f64(r[0], 34), 4.0) << "the second drawing point one metre further";
    EXPECT_EQ(f64(r[0], 82), 4.0);
    EXPECT_EQ(f64(r[0], 170), 1.0);
    EXPECT_EQ(f64(r[0], 178), 1.0);
    EXPECT_EQ(f64(r[0], 186), 1.0);
    EXPECT_EQ(f64(r[0], 194), 0.0);
    EXPECT_EQ(flags() & 1, 1);
}

// Both masks show OK and Abbruch on their last row; a click on OK takes
// the mask (the record is written), one on Abbruch changes nothing.
TEST_F(TransformMenuTest, TheMasksButtonsStandOnTheirLastRowAndTakeTheirClicks) {
    struct Case {
        const char* what;
        void (*run)(const int16_t&, const int16_t&, const int16_t&);
        const char* label;
        size_t records;
    } cases[] = {
        {"parameter mask, Abbruch", GRF_TRPAR, " Abbruch", 0},
        {"two-point mask, Abbruch", GRF_TR2P, " Abbruch", 0},
        {"parameter mask, OK", GRF_TRPAR, "OK", 1},
        {"two-point mask, OK", GRF_TR2P, "OK", 1},
    };
    for (const Case& c : cases) {
        steps().clear();
        cad_test::ran_out() = false;
        bool on_last_row = false;
        const std::string label = c.label;
        steps().push_back(press([&on_last_row, label] { return displayed_button(label, on_last_row); }));
        const int16_t windows = screen::window_count();
        c.run(k0, file_, k0);
        EXPECT_TRUE(on_last_row) << c.what;
        EXPECT_FALSE(cad_test::ran_out()) << c.what << ": the click did not end the mask";
        EXPECT_EQ(screen::window_count(), windows) << c.what;
        EXPECT_EQ(records().size(), c.records) << c.what;
        EXPECT_EQ(flags() & 1, c.records > 0 ? 1 : 0) << c.what;
    }
}

TEST_F(TransformMenuTest, ACancelledMaskChangesNothing) {
    steps().push_back(key(27));
    GRF_TRPAR(k0, file_, k0);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(flags() & 1, 0);
}

// A point field takes a point of the point database by its number: its
// coordinates and number go into the record. A stored number is shown
// again and kept; one the database no longer knows leaves the typed
// coordinates with a blank number.
TEST_F(TransformMenuTest, PointsOfTheDatabaseAreChosenByTheirNumbers) {
    int16_t status = 9;
    PKTAUF(k0, status);
    ASSERT_EQ(status, 0);
    const auto add = [](const std::string& name, double e, double n) {
        char number[16];
        std::memset(number, ' ', sizeof number);
        std::memcpy(number, name.data(), name.size());
        char remark[12];
        std::memset(remark, ' ', sizeof remark);
        int16_t attributes[14] = {}, st = 9;
        int32_t index = 0;
        double h = 0;
        PKTWRI(int16_t{1}, index, number, 16, e, n, h, attributes, remark, 12, st);
        ASSERT_EQ(st, 0) << name;
    };
    add("P7", 500, 600);
    add("Q8", 700, 650);
    const auto number_at = [](const Bytes& r, size_t at) {
        std::string n(reinterpret_cast<const char*>(&r[at]), 16);
        n.erase(0, n.find_first_not_of(' '));
        n.erase(n.find_last_not_of(' ') + 1);
        return n;
    };

    type("P7");
    steps().push_back(key(kAccept));
    GRF_TRPAR(k0, file_, k0);
    std::vector<Bytes> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(f64(r[0], 10), 500.0);
    EXPECT_EQ(f64(r[0], 18), 600.0);
    EXPECT_EQ(number_at(r[0], 106), "P7");
    EXPECT_EQ(number_at(r[0], 138), "") << "the site-plan point stays typed";
    EXPECT_EQ(number_at(r[0], 122), "");

    // The two-point mask shows P7 for drawing point 1 and takes Q8 for
    // drawing point 2 (fields 7 to 9).
    for (int i = 0; i < 6; ++i) steps().push_back(key(13));
    type("Q8");
    steps().push_back(key(kAccept));
    GRF_TR2P(k0, file_, k0);
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(number_at(r[0], 106), "P7");
    EXPECT_EQ(number_at(r[0], 122), "Q8");
    EXPECT_EQ(f64(r[0], 34), 700.0);
    EXPECT_EQ(f64(r[0], 42), 650.0);

    // P7 deleted: its coordinates stay, typed, with a blank number.
    char gone[16];
    std::memset(gone, ' ', sizeof gone);
    std::memcpy(gone, "P7", 2);
    int32_t index = 0;
    double e = 0, n = 0, h = 0;
    int16_t attributes[14] = {};
    char remark[12];
    PKTWRI(int16_t{9}, index, gone, 16, e, n, h, attributes, remark, 12, status);
    ASSERT_EQ(status, 0);
    steps().push_back(key(kAccept));
    GRF_TR2P(k0, file_, k0);
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(number_at(r[0], 106), "");
    EXPECT_EQ(f64(r[0], 10), 500.0);
    EXPECT_EQ(number_at(r[0], 122), "Q8");
}

TEST_F(TransformMenuTest, LeavingTheMenuRestoresThePreviousOne) {
    EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
    const int16_t level = cad::menu_level(), menu = cad::menu_handle();
    steps().push_back(key(27));
    GRF_TRMEN(k0, int16_t{7}, file_);
    EXPECT_EQ(cad::menu_level(), level);
    EXPECT_EQ(cad::menu_handle(), menu);
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

// The caller's menu as the user sees it: its level and items, the windows,
// and the menu column's pixels on the display.
struct CallersMenu {
    int16_t level = 0, handle = 0, count = 0, windows = 0;
    std::string items;
    std::vector<uint8_t> column;
    bool operator==(const CallersMenu& o) const {
        return level == o.level && handle == o.handle && count == o.count && windows == o.windows && items == o.items &&
               column == o.column;
    }
    static CallersMenu now() {
        CallersMenu m;
        m.level = cad::menu_level();
        m.handle = cad::menu_handle();
        m.count = CAM_INDX(int16_t{11}, int16_t{0});
        m.windows = screen::window_count();
        for (int16_t k = 1; k <= m.count; ++k) {
            char l[14];
            int16_t code = 0;
            cad::menu_slot(k, l, code);
            m.items += std::string(l, 14) + std::to_string(code) + "|";
        }
        const auto& d = plat::display_back_buffer();
        const cad::Layout lay = cad::layout();  // r points into it
        const int16_t* r = lay.menu_rect;
        for (int y = r[0] * 16; y < (r[2] + 1) * 16 && y < static_cast<int>(d.height); ++y)
            for (int x = r[1] * 8; x < (r[3] + 1) * 8 && x < static_cast<int>(d.width); ++x)
                m.column.push_back(d.pixels.at(static_cast<size_t>(y) * d.width + static_cast<size_t>(x)));
        return m;
    }
};

// The menu with the k-th allocation refused, for every k of a clean run,
// left by the user's Esc: whether its level stood or not, the caller's
// menu is there again as it was, on the display too, and no window of the
// caller has gone.
TEST_F(TransformMenuTest, RefusedMenuLevelLeavesTheCallersMenuAsItWas) {
    const int16_t base = cad::menu_level();
    CallersMenu before;
    const int64_t calls = plat_test::allocation_walk(
        [&] {
            // A fresh caller's menu each time.
            for (int guard = 0; cad::menu_level() > base && guard < 10; ++guard) CMENUR();
            EXPECT_GT(CMENU(cad_test::kSmall, 0, 0), 0);
            steps().clear();
            steps().push_back(key(27));
            before = CallersMenu::now();
        },
        [&] {
            GRF_TRMEN(k0, int16_t{7}, file_);
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            const CallersMenu after = CallersMenu::now();
            EXPECT_EQ(after.level, before.level) << "a menu level left or added";
            EXPECT_EQ(after.handle, before.handle);
            EXPECT_EQ(after.windows, before.windows) << "a window of the caller removed, or one left open";
            // A refusal while the level below is pushed or popped through the
            // registry is the CAD core's to answer: it may leave that menu
            // short of its items.
            if (step.guarded > 0 && std::string(velk::guard_last_routine()) == "POZ_CALL") return;
            EXPECT_EQ(after.items, before.items);
            EXPECT_TRUE(after.column == before.column) << "the menu column differs on the display";
        });
    EXPECT_GT(calls, 0);
}

// The item last run is the next pass's preset: with the pointer away from
// the menu its row stands marked, the other rows plain. Chosen by real
// clicks: "Parameter", its mask left; then "2-Punkte", its mask left.
TEST_F(TransformMenuTest, TheItemRunLastIsMarkedInTheNextPass) {
    struct Rows {
        int parameter = -1, two_points = -1, column = -1;
    };
    Rows rows;
    std::vector<uint8_t> plain;
    // A pixel inside the menu row's label, away from the pointer.
    const auto pixel = [](int row, int column) {
        const size_t width = plat::display_back_buffer().width;
        return cad_test::MenuTest::pixels().at(static_cast<size_t>(row * 16 + 2) * width +
                                               static_cast<size_t>(column * 8 + 3));
    };
    const auto find = [&] {
        const int16_t w = menu_window();
        const std::vector<int16_t> p = place(w);
        for (int r = 0; r < 40; ++r) {
            const std::string text = row_text(w, r);
            if (text.find("Parameter") != std::string::npos) rows.parameter = p[0] + r;
            if (text.find("2-Punkte") != std::string::npos) rows.two_points = p[0] + r;
        }
        rows.column = p[1] + 2;
    };
    struct Seen {
        bool parameter = false, two_points = false;
    };
    Seen first, second, third;
    const auto look = [&](Seen& seen) {
        Step s = at(10, 20, 0);
        steps().push_back(s);
        Step check = key(0);
        check.check = [&, target = &seen] {
            if (rows.parameter < 0) {
                find();
                plain = {pixel(rows.parameter, rows.column), pixel(rows.two_points, rows.column)};
            }
            ASSERT_GE(rows.parameter, 0);
            ASSERT_GE(rows.two_points, 0);
            target->parameter = pixel(rows.parameter, rows.column) != plain[0];
            target->two_points = pixel(rows.two_points, rows.column) != plain[1];
        };
        steps().push_back(check);
    };
    look(first);
    click_menu("Parameter");
    steps().push_back(key(27));
    look(second);
    click_menu("2-Punkte");
    steps().push_back(key(27));
    look(third);
    steps().push_back(key(27));
    GRF_TRMEN(k0, k0, file_);
    EXPECT_FALSE(first.parameter);
    EXPECT_FALSE(first.two_points);
    EXPECT_TRUE(second.parameter) << "the parameters are the preset after their mask";
    EXPECT_FALSE(second.two_points);
    EXPECT_FALSE(third.parameter);
    EXPECT_TRUE(third.two_points) << "the two points are the preset after their mask";
    EXPECT_TRUE(records().empty()) << "both masks were left";
    EXPECT_TRUE(steps().empty());
    EXPECT_FALSE(cad_test::ran_out());
}

}  // namespace
}  // namespace drw_test
