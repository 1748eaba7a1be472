// A new area with its partial areas entered on the CAD screen: the new-area
// mask, the line choice with its option "nur Sollfläche", the target-only
// mask, and leaving the entry.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../cad/tests/menu_fixture.h"
#include "block/stb.h"
#include "flaeche/areas.h"
#include "flaeche/entry.h"
#include "flaeche/functions.h"
#include "flaeche/masks.h"
#include "flaeche/menuflag.h"
#include "flaeche/parts.h"
#include "flaeche/runs.h"
#include "tbx/tbx.h"
#include "test_dir.h"

namespace {

using cad_test::ran_out;
using cad_test::Step;
using cad_test::steps;

constexpr int16_t k0 = 0, k1 = 1, k2 = 2;
constexpr int16_t kTab = 9, kOk = 10, kEsc = 27, kTargetOnly = -30002;

class AreaEntry : public cad_test::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        flaeche::state_reset();
        flaeche::menuflag_reset();
        flaeche::ui_reset();
        CADINI(int16_t{1}, 0.f, 0.f, 100.f, 100.f);
        int16_t st = -9;
        FLB_DAT_AUF(k0, k2, st);
        ASSERT_EQ(st, 0);
        FLB_Z_DATEI(k1, file_);
        FLB_Z_FLTAB(k1, areas_);
        request_[2] = 23801;
    }
    void TearDown() override {
        int16_t st = 0;
        FLB_DAT_ZU(k0, k2, st);
        tbx::tbx_reset();
        std::filesystem::current_path(old_);
        MenuTest::TearDown();
    }
    static void keys(const std::vector<int16_t>& ks) {
        for (const int16_t k : ks) steps().push_back(key(k));
    }
    // Typed into the first field of a mask and taken with OK.
    static void name(const std::string& text) {
        for (char c : text) steps().push_back(key(static_cast<int16_t>(static_cast<uint8_t>(c))));
        steps().push_back(key(kOk));
    }
    static std::vector<uint8_t> row(int16_t table, int16_t entry) {
        std::vector<uint8_t> r(400, 0);
        EXPECT_GT(STB_LES(table, entry, velk::to_addr(r.data())), 0);
        return r;
    }
    static std::string name_of(const std::vector<uint8_t>& r) {
        std::string n(reinterpret_cast<const char*>(r.data()), 14);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    void new_area(int16_t& code, int16_t& status) {
        code = 1;
        FLB_FL_NEU(k0, k2, request_, code, file_, area_, part_, status);
    }
    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t file_ = 0, areas_ = 0, area_ = 0, part_ = 0;
    int16_t request_[12] = {};
};

TEST_F(AreaEntry, EntryLeftWithoutPartialAreaStoresNoAreaAndRunsTheNextCode) {
    name("WIESE");
    // The line choice: leave; the question 1228: yes.
    keys({kEsc, 'j'});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999) << "the code that ended the entry";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0) << "no area without a partial area";
    EXPECT_EQ(area_, 0);
    int16_t parts = -1;
    FLB_Z_TFTAB(k1, parts);
    EXPECT_EQ(parts, 0) << "its empty table closed";
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, CancelledNewAreaMaskLeavesNothing) {
    keys({kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 0);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, TargetOnlyPartialAreaTakesTheAreasNameAndIsStored) {
    name("HOF");
    // "nur Sollfläche", its mask taken as proposed (target 0), then leave.
    keys({kTargetOnly, kOk, kEsc});
    int16_t code = 0, status = -9;
    new_area(code, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 9999);
    ASSERT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_EQ(area_, 1);
    const std::vector<uint8_t> a = row(areas_, 1);
    EXPECT_EQ(name_of(a), "HOF");
    EXPECT_GT(velk::get_i16(&a[288]), 0) << "its partial-area table stored";
    int16_t parts = 0;
    FLB_Z_TFTAB(k1, parts);
    ASSERT_GT(parts, 0);
    ASSERT_EQ(STB_INFO(parts, int16_t{7}), 1);
    const std::vector<uint8_t> p = row(parts, 1);
    EXPECT_EQ(name_of(p), "HOF") << "the first partial area is proposed with the area's name";
    EXPECT_EQ(velk::get_i16(&p[34]), 1) << "uses its target";
    EXPECT_EQ(velk::get_i16(&p[16]), 0) << "not computed";
    EXPECT_EQ(velk::get_f64(&p[306]), 0.0) << "target 0: perimeter 0";
    EXPECT_EQ(part_, 1);
    EXPECT_FALSE(ran_out());
}

TEST_F(AreaEntry, NewAreaProposesTheCurrentOneAndRefusesItsName) {
    std::vector<uint8_t> hof(400, 0);
    std::memset(hof.data(), ' ', 14);
    std::memcpy(hof.data(), "HOF", 3);
    velk::put_f64(&hof[18], 55.0);
    velk::put_f64(&hof[36], 60.0);
    velk::put_le16(&hof[288], 7);
    ASSERT_EQ(STB_SHR(areas_, k0, velk::to_addr(hof.data())), 1);
    uint8_t r[400];
    int16_t st = -9;
    FLB_FL_VORB(k0, k2, areas_, k1, r, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 3), "HOF");
    EXPECT_EQ(velk::get_f64(r + 36), 60.0) << "the target is proposed";
    EXPECT_EQ(velk::get_f64(r + 18), 0.0) << "results at zero";
    EXPECT_EQ(velk::get_i16(r + 288), 0) << "no partial-area link";
    // OK with the proposed name is refused (a message), Esc then leaves.
    int messages = 0;
    Step ok = key(kOk);
    steps().push_back(ok);
    Step seen = key(13);
    seen.check = [&] { ++messages; };
    steps().push_back(seen);
    keys({kEsc});
    int16_t code = 0, status = -9;
    area_ = 1;
    new_area(code, status);
    EXPECT_EQ(status, 0) << "cancelled after the refusal";
    EXPECT_EQ(STB_INFO(areas_, int16_t{7}), 1);
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(ran_out());
}

}  // namespace
