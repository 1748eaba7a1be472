// Main points of an alignment into the point database, and the marked-point
// field of masks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "pointdb_fixture.h"
#include "ptmgr/axsp.h"
#include "ptmgr/pointfield.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/mask.h"

namespace ptmgr_test {
namespace {

using MainPoint = std::array<uint8_t, 114>;

MainPoint main_point(int16_t type, double station, double e, double n) {
    MainPoint r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], e);
    velk::put_f64(&r[40], n);
    return r;
}

class MainPointTransfer : public PointDbTest {
  protected:
    void SetUp() override {
        PointDbTest::SetUp();
        alnbase::reset();
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
    }
    void TearDown() override {
        AX_END(int16_t{0});
        alnbase::reset();
        PRP_SET(int16_t{102}, int16_t{0});
        PointDbTest::TearDown();
    }
    // An alignment of `count` main points every 50 m heading east.
    static void alignment(int16_t number, int count) {
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, number, c);
        ASSERT_GT(h, 0);
        for (int i = 0; i < count; ++i) {
            const MainPoint r =
                main_point(i == count - 1 ? int16_t{13} : int16_t{0}, 50.0 * i, 100.0 + 50.0 * i, 200.0);
            ASSERT_EQ(AX_HPWR(int16_t{0}, h, r.data()), 0);
        }
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
    }
};

TEST_F(MainPointTransfer, AllMainPointsWithoutConfirmationEndTheMask) {
    alignment(1, 12);
    // Alignment 1, behaviour "ohne Bestaetigung", Enter.
    script("1\n<Tab>\n<Tab>\n<Tab>\n<Tab>\no\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(PVW_AXSP_MSK(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 12);
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().kind, 6);
    EXPECT_NE(shown().back().insert.find("12 von 12"), std::string::npos) << shown().back().insert;
    EXPECT_EQ(PVW_AXSP_MSK(int16_t{1}, int16_t{0}), -99);
}

TEST_F(MainPointTransfer, NumbersByStationRightAlignedWithTheProjectsDecimals) {
    alignment(1, 4);
    const std::string remark = field("Achse 1", 12);
    EXPECT_EQ(PVW_AXSP_SPEICH(int16_t{1}, int16_t{1}, int16_t{2}, int16_t{7}, remark.data(), 12), 2);
    ptbase::PKT_SATZ p{};
    const int32_t index = PDB_PEXI(int16_t{0}, "         150.000", 16);
    ASSERT_GT(index, 0);
    ASSERT_EQ(PDB_PLES(int16_t{0}, index, p), 0);
    EXPECT_EQ(p.easting, 250.0);
    EXPECT_EQ(p.northing, 200.0);
    EXPECT_EQ(p.code, 7);
    EXPECT_EQ(std::string(p.remark, 12), remark);
    EXPECT_EQ(p.content & 32, 0) << "no height";
    // Four decimals by the project's flag; the points exist already: none
    // of the second walk's numbers are new, the third alignment is missing.
    PRP_SET(int16_t{102}, int16_t{1});
    alignment(2, 4);
    EXPECT_EQ(PVW_AXSP_SPEICH(int16_t{2}, int16_t{1}, int16_t{2}, int16_t{0}, remark.data(), 12), 2);
    EXPECT_GT(PDB_PEXI(int16_t{0}, "        150.0000", 16), 0);
    EXPECT_EQ(PVW_AXSP_SPEICH(int16_t{3}, int16_t{1}, int16_t{2}, int16_t{0}, remark.data(), 12), -99);
}

class MarkedPointField : public PointDbTest {};

TEST_F(MarkedPointField, NumberFillsAndCoordinatesWithinAMillimetreKeepIt) {
    add("100", 1000.0, 2000.0, 55.5);
    struct Case {
        const char* easting;  // retyped after the number
        const char* number;   // shown afterwards
        double height;
    };
    const Case cases[] = {{"1000.0005", "100", 55.5}, {"1000.01", "", 0.0}};
    for (const Case& c : cases) {
        texts(
            {{kMask, mask_test::mask_text(
                         6, 40, {{0, 10, 16}, {1, 10, 4}, {2, 10, 12}, {3, 10, 12}, {4, 10, 10}, {5, 2, 8}, {5, 20, 9}},
                         {"Nummer:", "Kode:", "Rechts:", "Hoch:", "Hoehe:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        double e = 0, n = 0, h = 0;
        int16_t code = 0;
        int32_t index = 0;
        const int16_t f = MAF_VPKT(int16_t{0}, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&h),
                                   velk::to_addr(&code), velk::to_addr(&index), int16_t{0}, int16_t{1});
        ASSERT_GT(f, 0);
        MSK_FELD(int16_t{5}, f, int16_t{1}, mask);
        std::string erase = "<End>\n";
        for (int i = 0; i < 12; ++i) erase += "<Backspace>\n";
        script("100\n<Tab>\n" + erase + c.easting + "\n<Tab>\n<Alt+Enter>");
        run(mask);
        velk::addr32_t at = 0;
        int16_t none = 0;
        POZ_CALL(int16_t{1001}, f, &at, &none);
        EXPECT_EQ(std::string(velk::from_addr<char>(at), 16), field(c.number, 16)) << c.easting;
        EXPECT_EQ(h, c.height) << c.easting;
        EXPECT_EQ(n, 2000.0) << c.easting;
        if (c.height == 0.0) {
            EXPECT_EQ(index, 0) << c.easting;
        }
        MSK_LOE(mask);
        POZ_LOE(f);
    }
}

TEST_F(MarkedPointField, WithoutHeightAndCodeOnThreeFields) {
    add("100", 1000.0, 2000.0, 55.5);
    texts({{kMask, mask_test::mask_text(4, 40, {{0, 10, 16}, {1, 10, 12}, {2, 10, 12}, {3, 2, 8}, {3, 20, 9}},
                                        {"Nummer:", "Rechts:", "Hoch:", ""})}});
    const int16_t mask = mask_new(23, kMask, 0, 0);
    double e = 0, n = 0;
    int32_t index = 0;
    const int16_t f = MAF_VPKT(int16_t{3072}, velk::to_addr(&e), velk::to_addr(&n), 0, 0, velk::to_addr(&index),
                               int16_t{0}, int16_t{1});
    ASSERT_GT(f, 0);
    MSK_FELD(int16_t{3}, f, int16_t{1}, mask);
    script("100\n<Tab>\n<Alt+Enter>");
    run(mask);
    EXPECT_EQ(e, 1000.0);
    EXPECT_EQ(n, 2000.0);
    EXPECT_GT(index, 0);
    MSK_LOE(mask);
    POZ_LOE(f);
}

}  // namespace
}  // namespace ptmgr_test
