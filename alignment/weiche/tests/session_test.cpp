// The turnout session, track design parameters, the turnout rows of the
// main-point table, design limit records and the widening table.
#include <cstring>
#include <filesystem>

#include "block/stb.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "weiche/drawing.h"
#include "weiche/list.h"
#include "weiche/marker.h"
#include "weiche/session.h"
#include "weiche_fixture.h"

namespace {

using namespace weiche_test;

class TurnoutSession : public WeicheTest {
  protected:
    void SetUp() override {
        WeicheTest::SetUp();
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        CNF_RESET();
        WeicheTest::TearDown();
    }
    static float value(const uint8_t* block, int at) { return velk::get_f32(block + at); }
    static int16_t item_kind(int16_t item) {
        uint8_t r[64] = {};
        return CNFLES(int16_t{2}, item, r, int16_t{64}) == 64 ? velk::get_i16(r + 2) : int16_t{-999};
    }
};

TEST_F(TurnoutSession, SwitchesAreStoredAtTheEndAndRestoredAtTheStart) {
    WZFLAG(int16_t{1}, int16_t{1});
    WEI_INIT();  // no record 10606: all off
    for (int16_t b = 0; b < 3; ++b) EXPECT_EQ(WZFLAG(int16_t{0}, b), 0);
    WZFLAG(int16_t{1}, int16_t{0});
    WZFLAG(int16_t{1}, int16_t{2});
    WEI_ENDE();
    uint8_t word[2] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10606}, word, int16_t{2}), 2);
    EXPECT_EQ(velk::get_i16(word), 5);
    WZFLAG(int16_t{2}, int16_t{0});
    WEI_INIT();
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{1}), 0);
    EXPECT_EQ(WZFLAG(int16_t{0}, int16_t{2}), 1);
}

TEST_F(TurnoutSession, AFileLeftOpenIsSavedAndClosedAtTheNextStart) {
    int16_t status = 0;
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    Record r = simple_turnout("7", 1, 2);
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, r.data()), 0);
    WEI_INIT();  // the earlier session never ended
    int32_t handle = 0;
    EXPECT_EQ(EW_HDRD(int16_t{1}, int16_t{1}, handle), -1);  // closed
    weiche::reset();
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 1);  // its header reached the file
}

TEST_F(TurnoutSession, TrackParameterDefaults) {
    uint8_t b[64];
    std::memset(b, 0xAA, sizeof b);
    EXPECT_EQ(TRAS_INI(int16_t{0}, int16_t{12}, int16_t{1}, b), 0);
    EXPECT_EQ(velk::get_i16(b), 2);
    EXPECT_EQ(velk::get_i16(b + 2), 1);
    EXPECT_EQ(velk::get_i16(b + 4), 12);
    const float kind1[] = {1500.0f, 0.0f, 0.4f, 70.0f, 170.0f, 10.0f, 7.5f, 7.1f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(value(b, 6 + 4 * i), kind1[i]) << i;
    for (int i = 38; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;

    TRAS_INI(int16_t{0}, int16_t{12}, int16_t{3}, b);
    EXPECT_EQ(velk::get_le32(b + 10), 0x3E5675DAu);  // not the 12-degree value
    EXPECT_EQ(value(b, 14), 1.5f);
    EXPECT_EQ(value(b, 26), 0.5f);
    for (int i = 30; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(TurnoutSession, WritingParametersSetsTheHeaderKindUnlessKept) {
    straight_north();
    uint8_t b[64], back[64];
    TRAS_INI(int16_t{0}, int16_t{0}, int16_t{2}, b);
    EXPECT_EQ(TRAS_RW(int16_t{0}, int16_t{1}, back), 1);  // kind 0: no parameters
    EXPECT_LT(TRAS_RW(int16_t{2}, int16_t{1}, b), 0);     // kind kept: nothing stored
    EXPECT_EQ(TRAS_RW(int16_t{0}, int16_t{1}, back), 1);
    EXPECT_EQ(TRAS_RW(int16_t{1}, int16_t{1}, b), 0);
    const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
    int16_t kind = 0;
    AX_HDRI2(int16_t{0}, h, kind);
    AX_ZU(int16_t{0}, h);
    EXPECT_EQ(kind, 4);  // parameter kind 2
    ASSERT_EQ(TRAS_RW(int16_t{0}, int16_t{1}, back), 0);
    EXPECT_EQ(velk::get_i16(back + 4), 1);
    EXPECT_EQ(value(back, 14), 1.5f);

    uint8_t other[64];
    TRAS_INI(int16_t{0}, int16_t{0}, int16_t{1}, other);
    EXPECT_EQ(TRAS_RW(int16_t{5}, int16_t{1}, other), 0);  // bit 2: the stored block stays
    TRAS_RW(int16_t{0}, int16_t{1}, back);
    EXPECT_EQ(velk::get_i16(back + 2), 2);
    EXPECT_LT(TRAS_RW(int16_t{0}, int16_t{9}, back), 0);  // no such alignment
}

TEST_F(TurnoutSession, ParametersWithLimitRecordOfTheirKind) {
    straight_north();
    uint8_t b[64], limits[64];
    TRAS_INI(int16_t{0}, int16_t{0}, int16_t{1}, b);
    EXPECT_EQ(TRAS_INP(int16_t{1}, int16_t{0}, int16_t{1}, b), 0);
    ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{1}, limits), 0);
    EXPECT_EQ(value(limits, 4), 160.0f);
}

TEST_F(TurnoutSession, TurnoutRowsOfAnAlignmentOrderedByStation) {
    straight_north();
    write_alignment(3, {main_point(0, 0, 50, 0, 0, kPi / 2), main_point(13, 100, 50, 100, 0, kPi / 2)});
    int16_t status = 0;
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    // Two turnouts starting at station 20 of alignment 1, one elsewhere.
    for (const Record& r :
         {simple_turnout("1", 1, 2, 0, 20), simple_turnout("2", 1, 2, 0, 20), simple_turnout("3", 5, 6, 0, 20)}) {
        int32_t n = 0;
        ASSERT_EQ(EW_SHRP(n, r.data()), 0);
    }
    int16_t list = 0;
    ASSERT_EQ(WEI_LIST(int16_t{1}, list), 4);
    ASSERT_GT(list, 0);
    std::vector<double> stations;
    std::vector<int16_t> types;
    uint8_t row[118];
    for (int16_t i = 1; i <= 4; ++i) {
        ASSERT_GE(STB_LES(list, i, velk::to_addr(row)), 0);
        stations.push_back(velk::get_f64(row + 8));
        types.push_back(velk::get_i16(row));
        EXPECT_GE(velk::get_i32(row + 114), 2);
    }
    EXPECT_DOUBLE_EQ(stations[0], 20.0);
    EXPECT_NEAR(stations[1] - stations[0], 1.0e-10, 1.0e-12);
    EXPECT_EQ(types[0], 14);
    EXPECT_EQ(types[1], 14);
    EXPECT_EQ(types[3], 15);
    EXPECT_GT(stations[2], stations[1] + 1);
    STB_ZU(int16_t{0}, list);

    EXPECT_EQ(WEI_LIST(int16_t{3}, list), 0);  // none on it: an empty list all the same
    EXPECT_GT(list, 0);
    STB_ZU(int16_t{0}, list);
    EXPECT_LT(WEI_LIST(int16_t{8}, list), 0);
    EXPECT_EQ(list, 0);
}

TEST_F(TurnoutSession, LimitRecordsAreFoundByKind) {
    uint8_t r[64];
    EXPECT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{1}, r), -2);  // made, still not found
    EXPECT_EQ(item_kind(10620), 1);
    ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r), 2);
    EXPECT_EQ(value(r, 4), 160.0f);
    EXPECT_EQ(value(r, 44), 6.0f);

    GRZ_INI(int16_t{0}, int16_t{2}, r);
    velk::put_f32(r + 4, 1.0f);
    EXPECT_EQ(GRZ_RW(int16_t{3}, int16_t{0}, int16_t{2}, r), 0);
    EXPECT_EQ(item_kind(10621), 2);
    velk::put_f32(r + 4, 2.0f);
    EXPECT_EQ(GRZ_RW(int16_t{3}, int16_t{0}, int16_t{2}, r), 0);  // exists: kept
    uint8_t back[64];
    ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back), 0);
    EXPECT_EQ(value(back, 4), 1.0f);
    EXPECT_EQ(GRZ_RW(int16_t{1}, int16_t{0}, int16_t{2}, r), 0);  // bit 0 alone replaces
    GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back);
    EXPECT_EQ(value(back, 4), 2.0f);

    // A write the project file refuses is no success, and the stored
    // values stay.
    velk::put_f32(r + 4, 3.0f);
    plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
    EXPECT_EQ(GRZ_RW(int16_t{1}, int16_t{0}, int16_t{2}, r), -1);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    CNF_RESET();
    ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back), 0);
    EXPECT_EQ(value(back, 4), 2.0f);
}

// Defaults the project file does not take leave the first item free: a
// read answers -2 as it would have, and the next call makes them; a write
// of the caller's record goes on into that item.
TEST_F(TurnoutSession, LimitDefaultsTheFileRefusesAreMadeAgain) {
    for (const int16_t mode : {int16_t{0}, int16_t{3}}) {
        CNF_RESET();
        std::filesystem::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        uint8_t r[64];
        GRZ_INI(int16_t{0}, int16_t{2}, r);
        velk::put_f32(r + 4, 7.0f);
        plat::io_fail_arm(1, plat::IoFault::kFail, "*VELK7.PRD");
        EXPECT_EQ(GRZ_RW(mode, int16_t{0}, int16_t{2}, r), mode == 0 ? -2 : 0) << mode;
        EXPECT_TRUE(plat::io_fail_fired());
        plat::io_fail_disarm();
        CNF_RESET();
        uint8_t back[64];
        if (mode == 0) {
            EXPECT_EQ(item_kind(10620), -999);  // nothing in its place
            EXPECT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back), -2);
            ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back), 0);
            EXPECT_EQ(value(back, 4), 0.2094395f);
        } else {
            ASSERT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back), 0);
            EXPECT_EQ(value(back, 4), 7.0f);
            EXPECT_EQ(item_kind(10621), -999);
        }
    }
}

// Every file call of the project file failing in turn, the close included:
// a write answered as done reads back, one that did not reach the file is
// answered as a failure.
TEST_F(TurnoutSession, ALimitWriteIsDoneOnlyWhenItReadsBack) {
    for (int64_t k = 1; k < 60; ++k) {
        SCOPED_TRACE(k);
        CNF_RESET();
        std::filesystem::remove("VELK7.PRD");
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        CNF_RESET();
        uint8_t r[64];
        GRZ_INI(int16_t{0}, int16_t{2}, r);
        velk::put_f32(r + 4, 7.0f);
        plat::io_fail_arm(k, plat::IoFault::kFail, "*VELK7.PRD");
        const int16_t answer = GRZ_RW(int16_t{3}, int16_t{0}, int16_t{2}, r);
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        CNF_RESET();
        uint8_t back[64] = {};
        const bool stored = GRZ_RW(int16_t{0}, int16_t{0}, int16_t{2}, back) == 0 && value(back, 4) == 7.0f;
        if (answer == 0) {
            EXPECT_TRUE(stored) << "a write answered as done does not read back";
        }
        if (!fired) break;
    }
}

TEST_F(TurnoutSession, AllItemsOfOtherKindsRefuseAWrite) {
    uint8_t r[64];
    for (int16_t k = 0; k < 11; ++k) {
        GRZ_INI(int16_t{0}, static_cast<int16_t>(10 + k), r);
        ASSERT_EQ(CNFSHR(int16_t{2}, static_cast<int16_t>(10620 + k), r, int16_t{64}), 0);
    }
    GRZ_INI(int16_t{0}, int16_t{5}, r);
    EXPECT_EQ(GRZ_RW(int16_t{1}, int16_t{0}, int16_t{5}, r), -3);
    EXPECT_EQ(GRZ_RW(int16_t{0}, int16_t{0}, int16_t{5}, r), -2);
    for (int16_t k = 0; k < 11; ++k) EXPECT_EQ(item_kind(static_cast<int16_t>(10620 + k)), 10 + k);
    uint8_t none[64];
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{10631}, none, int16_t{64}), 0);
}

TEST_F(TurnoutSession, LimitDefaultsOfOtherKinds) {
    uint8_t r[64];
    std::memset(r, 0xAA, sizeof r);
    EXPECT_EQ(GRZ_INI(int16_t{0}, int16_t{5}, r), 0);
    EXPECT_EQ(velk::get_i16(r), 2);
    EXPECT_EQ(velk::get_i16(r + 2), 5);
    const float v[] = {0.2094395f, 10.0f, 0.0017453290f, 350.0f, 600.0f, 580.0f, 1.5f,
                       1.5f,       -0.6f, 1.2f,          0.5f,   0.5f,   0.5f,   1.0f};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(value(r, 4 + 4 * i), v[i]) << i;
    for (int i = 60; i < 64; ++i) EXPECT_EQ(r[i], 0);
}

// The widening table made when the project's turnouts were opened is
// stored with its edits and released at the session end, also after the
// user deleted the last turnout.
TEST_F(TurnoutSession, TheWideningTableIsStoredAfterTheLastTurnoutWasDeleted) {
    int16_t status = 0;
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, simple_turnout("7", 1, 2).data()), 0);
    CL_UNITS(int16_t{1});
    ASSERT_EQ(OP_UNITS(int16_t{1}), 2);
    ASSERT_GT(GZERW_HDL(), 0);
    uint8_t row[10];
    velk::put_f64(row, 90.0);
    velk::put_le16(row + 8, 1500);
    ASSERT_GT(STB_SHR(GZERW_HDL(), int16_t{0}, velk::to_addr(row)), 0);
    EW_LOE(int16_t{1}, n, status);
    ASSERT_EQ(status, 0);
    WEI_ENDE();
    EXPECT_EQ(GZERW_HDL(), 0) << "no table outlives the file";
    uint8_t stored[200] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10605}, stored, int16_t{200}), 80);
    EXPECT_EQ(velk::get_f64(stored), 90.0);
    EXPECT_EQ(velk::get_i16(stored + 8), 1500);
}

// A widening table the project file could not read when the turnouts were
// opened is not missing: the defaults serve the drawing, but the user's
// table stays in the project file when the turnouts are closed.
TEST_F(TurnoutSession, AWideningTableThatCouldNotBeReadIsNotReplaced) {
    int16_t status = 0;
    EWAUF(int16_t{1}, status);
    ASSERT_EQ(status, 0);
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, simple_turnout("7", 1, 2).data()), 0);
    CL_UNITS(int16_t{1});
    uint8_t table[30];
    const double radii[] = {90.0, 130.0, 400.0};
    const int16_t mm[] = {1500, 800, 10};
    for (int i = 0; i < 3; ++i) {
        velk::put_f64(table + 10 * i, radii[i]);
        velk::put_le16(table + 10 * i + 8, static_cast<uint16_t>(mm[i]));
    }
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10605}, table, int16_t{30}), 0);
    CNF_RESET();
    plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK7.PRD");
    ASSERT_EQ(OP_UNITS(int16_t{1}), 2);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_GT(GZERW_HDL(), 0);
    EXPECT_EQ(STB_INFO(GZERW_HDL(), int16_t{7}), 7) << "the defaults for this use";
    CL_UNITS(int16_t{1});
    EXPECT_EQ(GZERW_HDL(), 0);
    CNF_RESET();
    uint8_t stored[200] = {};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10605}, stored, int16_t{200}), 30);
    EXPECT_EQ(std::memcmp(stored, table, 30), 0) << "the user's table as it was";
    // Read again, the user's table serves.
    ASSERT_EQ(OP_UNITS(int16_t{1}), 2);
    EXPECT_EQ(STB_INFO(GZERW_HDL(), int16_t{7}), 3);
    CL_UNITS(int16_t{1});
}

TEST_F(TurnoutSession, WideningTableInterpolatesAndStoresItsFirstTwenty) {
    GZERW_INI();  // no item: the defaults
    ASSERT_GT(GZERW_HDL(), 0);
    struct Case {
        double radius;
        int16_t mm;
    } cases[] = {{50, 1100}, {100, 1100}, {120, 700}, {110, 900}, {190, 150}, {249, 2}, {300, 0}};
    for (const Case& c : cases) {
        int16_t w = -1;
        EW_GZERW(c.radius, w);
        EXPECT_EQ(w, c.mm) << c.radius;
    }
    uint8_t row[10];
    for (int i = 0; i < 18; ++i) {
        velk::put_f64(row, 1000.0 + i);
        velk::put_le16(row + 8, 1);
        STB_SHR(GZERW_HDL(), int16_t{0}, velk::to_addr(row));
    }
    GZERW_END();
    EXPECT_EQ(GZERW_HDL(), 0);
    uint8_t stored[300];
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{10605}, stored, int16_t{300}), 200);

    // A damaged item: whole rows are taken, the rest is left.
    CNFSHR(int16_t{2}, int16_t{10605}, stored, int16_t{25});
    GZERW_INI();
    EXPECT_EQ(STB_INFO(GZERW_HDL(), int16_t{7}), 2);
    GZERW_END();
}

}  // namespace
