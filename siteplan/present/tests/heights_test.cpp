// Height from the triangle mesh: the no-triangles message, picks inside and
// outside the mesh with the result line kept, the triangle marks following
// the display bit, and the single beep without the triangle module.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "../../store/tests/store_fixture.h"
#include "alnbase/kondis.h"
#include "platform/loader.h"
#include "screen/textout.h"
#include "sitelib/heights.h"
#include "sitelib/session.h"
#include "velk/ptv.h"

namespace {

std::deque<sitelib::Pick>& picks() {
    static std::deque<sitelib::Pick> p;
    return p;
}
// The result buffer as each pick found it.
std::vector<std::string>& shown() {
    static std::vector<std::string> s;
    return s;
}

// The kind byte and the size byte of the last construction element as each
// pick found it (0, 0: none).
std::vector<std::pair<int, int>>& marks_seen() {
    static std::vector<std::pair<int, int>> m;
    return m;
}

sitelib::Pick scripted(int16_t prompt) {
    EXPECT_EQ(prompt, 2757);
    uint8_t head[32] = {};
    int16_t element = 0;
    const bool any = KON_LES(int16_t{4}, element, head) > 0;
    marks_seen().push_back(any ? std::pair{int{head[10]}, int{head[11]}} : std::pair{0, 0});
    char buffer[400] = {};
    const int16_t n = PTVKOP(int16_t{1}, buffer, int32_t{sizeof buffer - 1}, int16_t{sizeof buffer - 1});
    shown().push_back(n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string());
    sitelib::Pick p;
    p.code = 55;
    if (!picks().empty()) {
        p = picks().front();
        picks().pop_front();
    }
    return p;
}

sitelib::Pick at(double e, double n) {
    sitelib::Pick p;
    p.easting = e;
    p.northing = n;
    return p;
}

class HeightFromTriangles : public store_test::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        velk::ptv::reset();
        picks().clear();
        shown().clear();
        marks_seen().clear();
        sitelib::set_point_picker(scripted);
        int16_t layer = 1;
        LAG_ISCHI(int16_t{2}, layer);
    }
    void TearDown() override {
        sitelib::set_point_picker(nullptr);
        if (module_ != nullptr) {
            plat::lib_release(module_);
            DRE_DLL_BIND(int16_t{0});
        }
        StoreTest::TearDown();
    }
    // A triangle table with one record on layer 1, the active layer.
    static void triangles() {
        const int16_t table = open(int16_t{1}, int16_t{9}, int16_t{1});
        ASSERT_GT(table, 0);
        std::vector<uint8_t> record(36, 0);
        uint8_t entry[10] = {};
        int32_t number = 0;
        ASSERT_EQ(
            TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(record.data()), int32_t{36}, velk::to_addr(entry)), 0);
        ASSERT_EQ(LDR_D_ANZ(table), 1);
    }
    void load_module() {
        int error = 0;
        module_ = plat::lib_load(std::string(VELK_BIN_DIR) + "/testmodules/heights/_TRIMESH.DLL", error);
        ASSERT_NE(module_, nullptr) << error;
        DRE_DLL_BIND(int16_t{0});
    }
    std::vector<int32_t> marks() const {
        using Marks = int32_t (*)(int32_t*);
        const auto read = reinterpret_cast<Marks>(plat::lib_routine(module_, "TEST_MARKS"));
        int32_t out[8] = {};
        const int32_t n = read(out);
        return std::vector<int32_t>(out, out + n);
    }
    static void display_triangles(bool on) {
        int16_t mask = on ? int16_t{1 << 9} : int16_t{0};
        LAG_DFLAG(int16_t{2}, mask);
    }

    plat::LibHandle module_ = nullptr;
};

TEST_F(HeightFromTriangles, NoTrianglesEndsWithTheMessageAndCodeZero) {
    picks().push_back(at(1, 1));
    std::string box;
    dialog_test::steps().push_back([&box](const dialog_test::Seen& s) {
        for (const std::string& r : s.rows) box += r;
    });
    script("<Enter>");
    int16_t code = 99;
    HOE_ZEI(code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(box.find("Es gibt keine Dreiecke in der aktuellen Schicht!"), std::string::npos) << box;
    EXPECT_TRUE(shown().empty());  // never asked for a pick
}

// A pick outside beeps and keeps the previous result; the marks follow the
// triangle display bit; the choice that ends the loop comes back.
TEST_F(HeightFromTriangles, PicksInsideAndOutsideTheMesh) {
    ASSERT_NO_FATAL_FAILURE(triangles());
    ASSERT_NO_FATAL_FAILURE(load_module());
    for (const bool display : {true, false}) {
        SCOPED_TRACE(display);
        display_triangles(display);
        velk::ptv::reset();
        shown().clear();
        picks() = {at(2, 3), at(20, 20), at(1, 1)};
        sitelib::Pick end;
        end.code = 42;
        picks().push_back(end);
        const int32_t beeps = screen::beep_count();
        int16_t code = 0;
        HOE_ZEI(code);
        EXPECT_EQ(code, 42);
        EXPECT_EQ(screen::beep_count(), beeps + 1);
        ASSERT_EQ(shown().size(), 4u);
        // 100 + 2 + 2 * 3 planar, half a metre more curved.
        EXPECT_NE(shown()[1].find("108.000"), std::string::npos) << shown()[1];
        EXPECT_NE(shown()[1].find("108.500"), std::string::npos) << shown()[1];
        // A free position has no point: number and code are blank.
        const size_t code_at = shown()[1].find("Kode ");
        ASSERT_NE(code_at, std::string::npos) << shown()[1];
        EXPECT_EQ(shown()[1].substr(code_at + 5, 5), "     ") << shown()[1];
        EXPECT_EQ(shown()[1].substr(4, 16), std::string(16, ' ')) << shown()[1];
        EXPECT_EQ(shown()[2], shown()[1]);  // the outside pick changed nothing
        EXPECT_NE(shown()[3].find("103.000"), std::string::npos) << shown()[3];
        if (display) {
            EXPECT_EQ(marks(), (std::vector<int32_t>{1001, 1, 1001, 1}));
        } else {
            EXPECT_TRUE(marks().empty());
        }
    }
}

// While the next pick is asked, the position of the last result is marked
// with an upright cross the user can see: a point of the construction list
// with symbol 3 and a size above 0.
TEST_F(HeightFromTriangles, TheResultsPositionIsMarkedVisibly) {
    ASSERT_NO_FATAL_FAILURE(triangles());
    ASSERT_NO_FATAL_FAILURE(load_module());
    picks() = {at(2, 3)};
    int16_t code = 0;
    HOE_ZEI(code);
    EXPECT_EQ(code, 55);
    ASSERT_EQ(marks_seen().size(), 2u);
    EXPECT_EQ(marks_seen()[1].first, 0x40 | 3) << "an upright cross, not an invisible point";
    EXPECT_GT(marks_seen()[1].second, 0);
}

// The marks follow the display bit as it stands at each pick: switched
// off between two picks (through the drawing menu), the next pick marks
// nothing and nothing is unmarked on a plan without triangles.
TEST_F(HeightFromTriangles, MarksFollowTheDisplayBitAsItStandsAtEachPick) {
    ASSERT_NO_FATAL_FAILURE(triangles());
    ASSERT_NO_FATAL_FAILURE(load_module());
    for (const bool from : {true, false}) {
        SCOPED_TRACE(from);
        display_triangles(from);
        picks() = {at(2, 3)};
        sitelib::Pick end;
        end.code = 42;
        sitelib::set_point_picker([](int16_t prompt) {
            const sitelib::Pick p = scripted(prompt);
            if (picks().size() != 1) return p;
            // Switched before the second pick.
            int16_t mask = 0;
            LAG_DFLAG(int16_t{1}, mask);
            display_triangles(mask == 0);
            return p;
        });
        picks().push_back(at(1, 1));
        picks().push_back(end);
        int16_t code = 0;
        HOE_ZEI(code);
        EXPECT_EQ(code, 42);
        if (from) {
            EXPECT_EQ(marks(), (std::vector<int32_t>{1001}));
        } else {
            EXPECT_EQ(marks(), (std::vector<int32_t>{1001, 1}));
        }
        sitelib::set_point_picker(scripted);
    }
}

TEST_F(HeightFromTriangles, WithoutTheTriangleModuleOneBeepPerPick) {
    ASSERT_NO_FATAL_FAILURE(triangles());
    DRE_DLL_BIND(int16_t{0});
    picks() = {at(2, 3)};
    const int32_t beeps = screen::beep_count();
    int16_t code = 0;
    HOE_ZEI(code);
    EXPECT_EQ(code, 55);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(shown().size(), 2u);
    EXPECT_TRUE(shown()[1].empty() || shown()[1].find("Dreieck") == std::string::npos);
}

}  // namespace
