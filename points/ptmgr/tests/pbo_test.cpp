// The point edit object: field objects by role, the store by edit state,
// the existing-number decision of the point-input object and the
// point-save protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "displayed_screen.h"
#include "iofail_walk.h"
#include "object_walk.h"
#include "platform/files.h"
#include "pointdb_fixture.h"
#include "ptbase/coordindex.h"
#include "../src/pbo_internal.h"
#include "ptmgr/auxfields.h"
#include "ptmgr/axsp.h"
#include "ptmgr/korsys.h"
#include "ptmgr/ops.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

// A field object of the tests: its role answers by (role, code) and what it
// does with a request.
struct TestObject {
    std::map<std::pair<int16_t, int16_t>, int16_t> roles;
    std::function<int32_t(int16_t request, uint8_t* buffer, int16_t code)> act;
};
std::map<int16_t, TestObject>& objects() {
    static std::map<int16_t, TestObject> o;
    return o;
}

int32_t test_object(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    const int16_t code = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
    auto it = objects().find(handle);
    if (it == objects().end()) return 0;
    if (message >= 700 && message <= 704) {
        const auto r = it->second.roles.find({message, code});
        return r == it->second.roles.end() ? 0 : r->second;
    }
    return it->second.act ? it->second.act(message, static_cast<uint8_t*>(a), code) : 0;
}

int16_t make_object(TestObject o) {
    const PozHandler h = test_object;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    objects()[handle] = std::move(o);
    return handle;
}

// Field 901 of a work point.
struct Point3d {
    double e = 0, n = 0, h = 0;
    int16_t position_valid = 0, position_protected = 0, position_origin = 0;
    int16_t height_valid = 0, height_protected = 0, height_origin = 0;
    void put(uint8_t* b) const {
        velk::put_f64(b, e);
        velk::put_f64(b + 8, n);
        velk::put_f64(b + 16, h);
        const int16_t w[6] = {position_valid, position_protected, position_origin,
                              height_valid,   height_protected,   height_origin};
        for (int i = 0; i < 6; ++i) velk::put_le16(b + 24 + 2 * i, static_cast<uint16_t>(w[i]));
    }
};

class PointEdit : public PointDbTest {
  protected:
    void SetUp() override {
        PointDbTest::SetUp();
        objects().clear();
    }
    void TearDown() override {
        for (const auto& [handle, o] : objects()) POZ_LOE(handle);
        objects().clear();
        if (edit_ > 0) PBO_LOE(int16_t{0}, edit_);
        PointDbTest::TearDown();
    }
    // Record 11509: behaviour, handling of protected points, deviation check.
    static void merge_settings(int16_t behaviour, int16_t handling = 1, int16_t check = 1, int16_t protocol = -1) {
        uint8_t r[128];
        ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
        velk::put_le16(r + 2, static_cast<uint16_t>(behaviour));
        velk::put_le16(r + 4, static_cast<uint16_t>(handling));
        velk::put_le16(r + 6, static_cast<uint16_t>(check));
        velk::put_le16(r + 8, static_cast<uint16_t>(protocol));
        ASSERT_EQ(PVW_EINS_11509(int16_t{2}, r), 0);
    }
    int16_t make(int16_t kind = 15) {
        edit_ = PBO_NEU(kind, int16_t{0});
        EXPECT_GT(edit_, 0);
        return edit_;
    }
    void set_number(const std::string& n) {
        std::string f = field(n, 16);
        ASSERT_EQ(PBO_PNR(int16_t{2}, edit_, f.data(), 16), 0);
    }
    void set_point(double e, double n, double h, bool position = true, bool height = true) {
        uint8_t b[36];
        Point3d p;
        p.e = e, p.n = n, p.h = h, p.position_valid = position ? 1 : 0, p.height_valid = height ? 1 : 0;
        p.put(b);
        ASSERT_EQ(PBO_3DPKT(int16_t{2}, edit_, b), 0);
    }
    int16_t store() {
        int16_t failed = 0;
        return PBO_PSHR(int16_t{0}, edit_, failed);
    }
    static ptbase::PKT_SATZ stored(const std::string& n) {
        const std::string f = field(n, 16);
        ptbase::PKT_SATZ p{};
        const int32_t index = PDB_PEXI(int16_t{0}, f.data(), 16);
        EXPECT_GT(index, 0) << n;
        PDB_PLES(int16_t{0}, index, p);
        return p;
    }
    int16_t edit_ = 0;
};

TEST_F(PointEdit, LastSoleProviderGivesTheDefaultAndSharedChangersActInOrder) {
    make(0);
    std::vector<int> order;
    const auto provider = [&](int16_t code_value, int id) {
        TestObject o;
        o.roles[{700, 801}] = 1;
        o.roles[{701, 801}] = 2;
        o.act = [&order, code_value, id](int16_t request, uint8_t* b, int16_t) -> int32_t {
            if (request == 710) {
                velk::put_le16(b, static_cast<uint16_t>(code_value));
                return 1;
            }
            if (request == 711) {
                order.push_back(id);
                velk::put_le16(b, static_cast<uint16_t>(velk::get_i16(b) * 10 + id));
                return 1;
            }
            return 0;
        };
        return make_object(o);
    };
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, provider(5, 1)), 0);
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, provider(7, 2)), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    int16_t code = 0;
    ASSERT_EQ(PBO_KODE(int16_t{1}, edit_, int16_t{0}, code), 0);
    EXPECT_EQ(code, 7);
    int16_t failed = 0;
    EXPECT_EQ(PBO_PAND(int16_t{0}, edit_, failed), 1);
    ASSERT_EQ(PBO_KODE(int16_t{1}, edit_, int16_t{0}, code), 0);
    EXPECT_EQ(code, 712);  // 7 changed by the first, then by the second
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(PBO_KODE(int16_t{3}, edit_, int16_t{0}, code), -88);
    uint8_t b[36];
    int16_t unknown = 905;
    EXPECT_EQ(POZ_CALL(int16_t{509}, edit_, b, &unknown), -77);
}

TEST_F(PointEdit, NewPointWithoutRemarkHasNoRemarkInItsMask) {
    merge_settings(2);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(10.0, 20.0, 5.0);
    EXPECT_EQ(store(), 0);
    const ptbase::PKT_SATZ p = stored("100");
    EXPECT_EQ(p.content & ptbase::kFieldRemark, 0);
    EXPECT_NE(p.content & ptbase::kFieldPosition, 0);
    // With a remark it is stored.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("101");
    std::string remark = field("Mauer", 12);
    ASSERT_EQ(PBO_BEM(int16_t{2}, edit_, remark.data(), 12), 0);
    EXPECT_EQ(store(), 0);
    EXPECT_NE(stored("101").content & ptbase::kFieldRemark, 0);
}

TEST_F(PointEdit, OverwriteDropsAnInvalidPositionAndMergeKeepsIt) {
    merge_settings(2);
    const int32_t index = add("100", 10.0, 20.0, 5.0);
    make();
    // Overwrite (state 2): the stored position goes.
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    set_point(0, 0, 5.0, false, true);
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored("100").content & ptbase::kFieldPosition, 0);
    // Merge (state 3) through the existing-number round: the stored
    // position stays, the new height is taken.
    add("200", 30.0, 40.0, 1.0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("200");
    set_point(0, 0, 9.0, false, true);
    EXPECT_EQ(store(), 0);
    const ptbase::PKT_SATZ p = stored("200");
    EXPECT_NE(p.content & ptbase::kFieldPosition, 0);
    EXPECT_EQ(p.easting, 30.0);
    EXPECT_EQ(p.height, 9.0);
}

TEST_F(PointEdit, ProtectionOfAValueTheStoredPointLackedIsKept) {
    merge_settings(2);
    const auto with_protected_height = [this] {
        uint8_t b[36];
        Point3d p;
        p.e = 10.0, p.n = 20.0, p.h = 7.5;
        p.position_valid = 1, p.height_valid = 1, p.height_protected = 1;
        p.put(b);
        ASSERT_EQ(PBO_3DPKT(int16_t{2}, edit_, b), 0);
    };
    const auto protection = [](const char* n) {
        int16_t flags = 0;
        EXPECT_EQ(PDB_PFLG(int16_t{1}, PDB_PEXI(int16_t{0}, field(n, 16).data(), 16), int16_t{1}, flags), 0);
        return flags;
    };
    // Overwrite (state 2) of a point with position only.
    const int32_t index = add("100", 10.0, 20.0, 0.0, 0x0011);
    make();
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    with_protected_height();
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored("100").height, 7.5);
    EXPECT_EQ(protection("100"), ptbase::kFieldHeight);
    // Merge (state 3) through the existing-number round.
    add("200", 30.0, 40.0, 0.0, 0x0011);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("200");
    with_protected_height();
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored("200").height, 7.5);
    EXPECT_EQ(protection("200"), ptbase::kFieldHeight);
}

// Fields 910 and 911 of a work point.
struct Secondary {
    double e = 0, n = 0;
    int16_t system = 0, valid = 0;
};
Secondary secondary_position(int16_t edit) {
    uint8_t b[20] = {};
    EXPECT_EQ(PBO_NLAG(int16_t{1}, edit, int16_t{0}, b), 0);
    return {velk::get_f64(b), velk::get_f64(b + 8), velk::get_i16(b + 16), velk::get_i16(b + 18)};
}
void set_secondary_position(int16_t edit, Secondary v) {
    uint8_t b[20];
    velk::put_f64(b, v.e);
    velk::put_f64(b + 8, v.n);
    velk::put_le16(b + 16, static_cast<uint16_t>(v.system));
    velk::put_le16(b + 18, static_cast<uint16_t>(v.valid));
    ASSERT_EQ(PBO_NLAG(int16_t{2}, edit, int16_t{0}, b), 0);
}
Secondary secondary_height(int16_t edit) {
    uint8_t b[12] = {};
    EXPECT_EQ(PBO_NHOE(int16_t{1}, edit, int16_t{0}, b), 0);
    return {velk::get_f64(b), 0.0, velk::get_i16(b + 8), velk::get_i16(b + 10)};
}
void set_secondary_height(int16_t edit, Secondary v) {
    uint8_t b[12];
    velk::put_f64(b, v.e);
    velk::put_le16(b + 8, static_cast<uint16_t>(v.system));
    velk::put_le16(b + 10, static_cast<uint16_t>(v.valid));
    ASSERT_EQ(PBO_NHOE(int16_t{2}, edit, int16_t{0}, b), 0);
}
// What the database holds as the point's secondary values (valid 0: none).
Secondary stored_position(int32_t index) {
    Secondary v;
    v.valid = PDB_PKO_RD(int16_t{0}, index, int16_t{1}, v.system, v.e, v.n) >= 0 ? 1 : 0;
    return v;
}
Secondary stored_height(int32_t index) {
    Secondary v;
    v.valid = PDB_PHO_RD(int16_t{0}, index, int16_t{1}, v.system, v.e) >= 0 ? 1 : 0;
    return v;
}
int32_t with_secondary(int32_t index, int16_t system, double e, double n, int16_t height_system, double h) {
    EXPECT_GE(PDB_PKO_WR(int16_t{1}, index, int16_t{-1}, system, e, n), 0);
    EXPECT_GE(PDB_PHO_WR(int16_t{1}, index, int16_t{-1}, height_system, h), 0);
    return index;
}
void expect_secondary(Secondary got, Secondary want, const char* what) {
    EXPECT_EQ(got.valid, want.valid) << what;
    if (want.valid == 0) return;
    EXPECT_EQ(got.system, want.system) << what;
    EXPECT_EQ(got.e, want.e) << what;
    EXPECT_EQ(got.n, want.n) << what;
}

TEST_F(PointEdit, SecondaryValuesAreReadChangedRemovedAndMerged) {
    merge_settings(2);
    const int32_t index = with_secondary(add("100", 10.0, 20.0, 5.0), 3, 5000.5, 6000.25, 4, 101.5);
    make(1 | 8);  // defaults and the existing-number decision, no checks
    // Read for change: the work point holds the stored secondary values.
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    expect_secondary(secondary_position(edit_), {5000.5, 6000.25, 3, 1}, "read position");
    expect_secondary(secondary_height(edit_), {101.5, 0.0, 4, 1}, "read height");
    // Changed, into another system, and stored over the point.
    set_secondary_position(edit_, {5001.0, 6001.0, 5, 1});
    set_secondary_height(edit_, {102.0, 0.0, 6, 1});
    EXPECT_EQ(store(), 0);
    expect_secondary(stored_position(index), {5001.0, 6001.0, 5, 1}, "changed position");
    expect_secondary(stored_height(index), {102.0, 0.0, 6, 1}, "changed height");
    // Removed.
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    set_secondary_position(edit_, {0, 0, 0, 0});
    set_secondary_height(edit_, {0, 0, 0, 0});
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored_position(index).valid, 0);
    EXPECT_EQ(stored_height(index).valid, 0);
    EXPECT_EQ(stored("100").easting, 10.0);
    // A new point of an existing number merged: its secondary values replace
    // the stored ones, or are added where the stored point has none.
    const int32_t with = with_secondary(add("200", 10.0, 20.0, 5.0), 3, 7000.0, 8000.0, 4, 50.0);
    const int32_t without = add("300", 30.0, 40.0, 1.0);
    for (const char* number : {"200", "300"}) {
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number(number);
        set_point(0, 0, 0, false, false);
        set_secondary_position(edit_, {7100.0, 8100.0, 7, 1});
        set_secondary_height(edit_, {60.0, 0.0, 8, 1});
        EXPECT_EQ(store(), 0) << number;
    }
    for (const int32_t i : {with, without}) {
        expect_secondary(stored_position(i), {7100.0, 8100.0, 7, 1}, "merged position");
        expect_secondary(stored_height(i), {60.0, 0.0, 8, 1}, "merged height");
    }
    EXPECT_EQ(stored("200").easting, 10.0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
}

TEST_F(PointEdit, SecondaryValuesTheDatabaseRefusesFailTheStore) {
    // A protected secondary position cannot be replaced.
    const int32_t index = with_secondary(add("100", 10.0, 20.0, 5.0), 3, 5000.5, 6000.25, 4, 101.5);
    int16_t protect = ptbase::kFieldSecondaryPosition;
    ASSERT_GE(PDB_PFLG(int16_t{4}, index, int16_t{1}, protect), 0);
    make(0);
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    set_secondary_position(edit_, {5001.0, 6001.0, 3, 1});
    EXPECT_LT(store(), 0);
    expect_secondary(stored_position(index), {5000.5, 6000.25, 3, 1}, "protected");
    // A new point whose secondary easting lies beyond the database's range
    // is not stored without it.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("400");
    set_point(10.0, 20.0, 5.0);
    set_secondary_position(edit_, {2.0e7, 6000.0, 3, 1});
    EXPECT_LT(store(), 0);
    EXPECT_LE(PDB_PEXI(int16_t{0}, field("400", 16).data(), 16), 0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
}

TEST_F(PointEdit, OverwriteOfAnotherStoredPointReplacesItsSecondaryValues) {
    const int32_t with = with_secondary(add("100", 10.0, 20.0, 5.0), 3, 5000.5, 6000.25, 4, 101.5);
    const int32_t source = with_secondary(add("200", 30.0, 40.0, 1.0), 6, 7000.0, 8000.0, 7, 60.0);
    const int32_t without = add("300", 50.0, 60.0, 2.0);
    make(0);
    const int16_t overwrite = PBA_N_DUMY(int16_t{8 + 4096}, int16_t{800});
    ASSERT_GT(overwrite, 0);
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, overwrite), 0);
    // A new point with a secondary position but no secondary height over a
    // stored point that has both.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(11.0, 21.0, 6.0);
    set_secondary_position(edit_, {5100.0, 6100.0, 5, 1});
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored("100").easting, 11.0);
    expect_secondary(stored_position(with), {5100.0, 6100.0, 5, 1}, "new over a point with both");
    EXPECT_EQ(stored_height(with).valid, 0);
    // A copy of a point with secondary values over a stored point without.
    ASSERT_EQ(PBO_PCOP(int16_t{0}, edit_, source), 0);
    set_number("300");
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(stored("300").easting, 30.0);
    expect_secondary(stored_position(without), {7000.0, 8000.0, 6, 1}, "copy over a point without");
    expect_secondary(stored_height(without), {60.0, 0.0, 7, 1}, "copy over a point without");
    expect_secondary(stored_position(source), {7000.0, 8000.0, 6, 1}, "the source");
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
    EXPECT_EQ(PBA_L_DUMY(overwrite), 0);
}

TEST_F(PointEdit, CopiedPointStoredUnchangedGoesThroughTheExistingNumberRound) {
    merge_settings(2);
    const int32_t index = add("100", 10.0, 20.0, 5.0);
    make();
    int asked = 0;
    TestObject watcher;
    watcher.roles[{704, 801}] = 2;
    watcher.act = [&asked](int16_t request, uint8_t*, int16_t) -> int32_t {
        if (request == 714) ++asked;
        return 0;
    };
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, make_object(watcher)), 0);
    ASSERT_EQ(PBO_PCOP(int16_t{0}, edit_, index), 0);
    EXPECT_EQ(store(), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);  // merged, not a second point
}

TEST_F(PointEdit, DeciderWithoutADecisionEndsAfterAThousandAttempts) {
    add("100", 10.0, 20.0, 5.0);
    make(0);
    int asked = 0;
    TestObject decider;
    decider.roles[{704, 800}] = 1;
    decider.act = [&asked](int16_t request, uint8_t*, int16_t) -> int32_t {
        if (request == 714) ++asked;
        return 0;
    };
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, make_object(decider)), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    EXPECT_EQ(store(), -2000);
    EXPECT_EQ(asked, 1000);
    // No decider at all: -9999.
    PBO_LOE(int16_t{0}, edit_);
    make(0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    EXPECT_EQ(store(), -9999);
}

TEST_F(PointEdit, ExistingNumbersByTheMergeBehaviour) {
    struct Case {
        int16_t behaviour, check;
        double new_e, new_h;
        bool new_height;
        double e, h;  // stored afterwards
        const char* what;
        int16_t stored_mask = 0x0031;  // what the stored point has: position 16, height 32
    };
    const Case cases[] = {
        {7, 0, 11.0, 7.0, true, 10.5, 6.0, "behaviour 7 without the check always averages"},
        {7, 1, 10.01, 5.01, true, 10.005, 5.005, "behaviour 7 within the limits averages"},
        {4, 1, 12.0, 0.0, false, 11.0, 5.0, "no new height: the stored one stays"},
        {8, 1, 10.01, 5.01, true, 10.0, 5.0, "behaviour 8 within the limits keeps the stored coordinates"},
        // What the stored point has not got is not copied over the new values.
        {8, 1, 10.01, 5.01, true, 10.0, 5.01, "behaviour 8, a stored point without height takes the new one", 0x0011},
        {8, 1, 10.01, 5.01, true, 10.01, 5.0, "behaviour 8, a stored point without position takes the new one", 0x0021},
    };
    for (const Case& c : cases) {
        merge_settings(c.behaviour, 1, c.check);
        add("100", 10.0, 20.0, 5.0, c.stored_mask);
        make();
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number("100");
        set_point(c.new_e, 20.0, c.new_h, true, c.new_height);
        int16_t code = 42;
        ASSERT_EQ(PBO_KODE(int16_t{2}, edit_, int16_t{0}, code), 0);
        EXPECT_EQ(store(), 0) << c.what;
        const ptbase::PKT_SATZ p = stored("100");
        EXPECT_EQ(p.content & 0x30, 0x30) << c.what;
        EXPECT_NEAR(p.easting, c.e, 1e-9) << c.what;
        EXPECT_NEAR(p.northing, 20.0, 1e-9) << c.what;
        EXPECT_NEAR(p.height, c.h, 1e-9) << c.what;
        EXPECT_EQ(p.code, 42) << c.what;  // the new code is taken over
        EXPECT_EQ(PDB_INFO(int16_t{5}), 1) << c.what;
        PBO_LOE(int16_t{0}, edit_);
        edit_ = 0;
        PDB_PLOE(int16_t{0}, PDB_PEXI(int16_t{0}, field("100", 16).data(), 16));
    }
}

TEST_F(PointEdit, AveragingQuestionOffersCancelWhichKeepsThePointOut) {
    merge_settings(5);
    const struct {
        int16_t answer, result;
        double e;  // stored afterwards
    } cases[] = {
        {0, 0, 11.0},   // yes: averaged at once
        {9, -1, 10.0},  // "Abbruch": not stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const int32_t index = add("100", 10.0, 20.0, 5.0);
        make();
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number("100");
        set_point(12.0, 22.0, 7.0);
        shown().clear();
        answers() = {c.answer};
        EXPECT_EQ(store(), c.result);
        ASSERT_EQ(shown().size(), 1u);
        EXPECT_EQ(shown()[0].text, 7386);
        EXPECT_EQ(shown()[0].kind, 260);
        EXPECT_EQ(stored("100").easting, c.e);
        PBO_LOE(int16_t{0}, edit_);
        edit_ = 0;
        PDB_PLOE(int16_t{0}, index);
    }
}

TEST_F(PointEdit, EscOnTheAveragingQuestionOpensNoDialog) {
    merge_settings(5);
    add("100", 10.0, 20.0, 5.0);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(12.0, 22.0, 7.0);
    ptmgr::set_message_hook(nullptr);
    // Esc in the box; were the dialog opened, the keys after it would store the mean.
    script("<Esc>\n<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>");
    EXPECT_EQ(store(), -1);
    EXPECT_EQ(stored("100").easting, 10.0);
}

TEST_F(PointEdit, StoredPointWithoutHeightAveragesToTheNewHeight) {
    merge_settings(4);
    add("100", 10.0, 20.0, 0.0, 0x0011);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(10.0, 20.0, 7.5);
    EXPECT_EQ(store(), 0);
    const ptbase::PKT_SATZ p = stored("100");
    EXPECT_EQ(p.height, 7.5);
    EXPECT_NE(p.content & ptbase::kFieldHeight, 0);
}

TEST_F(PointEdit, ProtectedPointIsKeptWithHandlingTwo) {
    merge_settings(2, 2);
    const int32_t index = add("100", 10.0, 20.0, 5.0);
    int16_t flags = 16;
    ASSERT_EQ(PDB_PFLG(int16_t{4}, index, int16_t{1}, flags), 0);
    make(8);  // only the decision
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(99.0, 99.0, 99.0);
    int16_t failed = 0;
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -1);
    EXPECT_EQ(failed, 800);
    EXPECT_EQ(stored("100").easting, 10.0);
}

// The checks' questions are yes/no boxes with a beep (kind 4); "nein"
// keeps the stored point as it was.
TEST_F(PointEdit, QuestionsOfTheChecksAreYesNoBoxesWithABeep) {
    const struct {
        const char* what;
        int16_t behaviour, handling, protection, text;
    } cases[] = {
        {"number exists, overwrite asked", 3, 0, 0, 7385},
        {"stored point protected", 2, 1, 16, 7333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        merge_settings(c.behaviour, c.handling);
        const int32_t index = add("100", 10.0, 20.0, 5.0);
        int16_t flags = c.protection;
        ASSERT_EQ(PDB_PFLG(int16_t{4}, index, int16_t{1}, flags), 0);
        make();
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number("100");
        set_point(12.0, 22.0, 7.0);
        shown().clear();
        answers() = {1};
        store();
        ASSERT_FALSE(shown().empty());
        EXPECT_EQ(shown()[0].text, c.text);
        EXPECT_EQ(shown()[0].kind, 4);
        EXPECT_EQ(stored("100").easting, 10.0);
        PBO_LOE(int16_t{0}, edit_);
        edit_ = 0;
        PDB_PLOE(int16_t{0}, index);
    }
}

// The checks' refusals offer "Abbruch" when the object's kind asks for
// it: "Abbruch" cancels the whole store (-2), "OK" refuses this point (-1).
TEST_F(PointEdit, RefusalsOfTheChecksCancelWithAbbruch) {
    const struct {
        const char* what;
        const char* number;
        double e, n, h;
        int16_t text, field;
    } cases[] = {
        {"invalid number", "*1A", 10.0, 20.0, 5.0, 7325, 800},
        {"position outside the database", "1", 1.0e12, 1.0e12, 5.0, 7328, 902},
        {"height outside the database", "1", 10.0, 20.0, 15000.0, 7330, 903},
    };
    const struct { int16_t answer, result; } answers_of[] = {{9, -2}, {0, -1}};
    for (const auto& c : cases)
        for (const auto& a : answers_of) {
            SCOPED_TRACE(std::string(c.what) + " answered " + std::to_string(a.answer));
            make(256 + 4);
            ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
            set_number(c.number);
            set_point(c.e, c.n, c.h);
            shown().clear();
            answers() = {a.answer};
            int16_t failed = 0;
            EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), a.result);
            EXPECT_EQ(failed, c.field);
            ASSERT_EQ(shown().size(), 1u);
            EXPECT_EQ(shown()[0].text, c.text);
            EXPECT_EQ(shown()[0].kind, 256) << "with Abbruch";
            EXPECT_EQ(PDB_INFO(int16_t{5}), 0);
            PBO_LOE(int16_t{0}, edit_);
            edit_ = 0;
        }
}

TEST_F(PointEdit, AutonumberingWithoutNumberingIsRefusedByTheDatabase) {
    merge_settings(1);
    uint8_t presets[128];
    ASSERT_EQ(PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(presets)),
              0);
    velk::put_le16(presets + 2, 0);  // "Keine Nummerngenerierung"
    ASSERT_EQ(PVW_CNF_SHR(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{128}, velk::to_addr(presets)), 0);
    add("100", 10.0, 20.0, 5.0);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    const int16_t r = store();
    EXPECT_LT(r, -1000);
    EXPECT_GT(r, -2000);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
}

TEST_F(PointEdit, AveragingWithoutAPairNeedsNoDialog) {
    // Stored position only, new height only: each value from the side that has it.
    merge_settings(6);
    add("100", 10.0, 20.0, 0.0, 0x0011);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(0.0, 0.0, 7.0, false, true);
    EXPECT_EQ(store(), 0);
    const ptbase::PKT_SATZ p = stored("100");
    EXPECT_EQ(p.easting, 10.0);
    EXPECT_EQ(p.height, 7.0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
}

// The averaging dialog: a pair to average shows the three rows; the user's
// choice decides what is stored.
class AveragingDialog : public PointEdit {
  protected:
    void SetUp() override {
        PointEdit::SetUp();
        merge_settings(6);
    }
    int16_t store_new(const std::string& number, double e, double n, double h, const std::string& keys) {
        if (edit_ == 0) make();
        EXPECT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number(number);
        set_point(e, n, h);
        script(keys);
        return store();
    }
};

TEST_F(AveragingDialog, KeepingTheStoredPointStoresNothing) {
    add("100", 10.0, 20.0, 5.0);
    mask_test::seen().clear();
    EXPECT_EQ(store_new("100", 12.0, 24.0, 8.0, "<Esc>"), -1);
    EXPECT_EQ(stored("100").easting, 10.0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
    // The pane below the table shows the stored row's deviations from the mean.
    bool pane = false;
    for (const mask_test::Seen& v : mask_test::seen())
        for (const std::string& r : v.rows)
            if (r.find("1.0000") != std::string::npos && r.find("2.0000") != std::string::npos &&
                r.find("1.5000") != std::string::npos)
                pane = true;
    EXPECT_TRUE(pane);
}

TEST_F(AveragingDialog, MeanIsStoredOverTheStoredPoint) {
    add("100", 10.0, 20.0, 5.0);
    EXPECT_EQ(store_new("100", 12.0, 22.0, 7.0, "<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>"), 0);
    const ptbase::PKT_SATZ p = stored("100");
    EXPECT_EQ(p.easting, 11.0);
    EXPECT_EQ(p.northing, 21.0);
    EXPECT_EQ(p.height, 6.0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 1);
}

TEST_F(AveragingDialog, FreeNumberOnTheMeanRowStoresANewPoint) {
    add("100", 10.0, 20.0, 5.0);
    // The mean row, its point data: the number 200; then "Mittel speichern".
    const std::string keys =
        "<Down>\n<Down>\n<Alt+B>\nP\n200\n<Alt+Enter>\n<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>";
    EXPECT_EQ(store_new("100", 12.0, 22.0, 7.0, keys), 0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 2);
    EXPECT_EQ(stored("100").easting, 10.0);
    const ptbase::PKT_SATZ mean = stored("200");
    EXPECT_EQ(mean.easting, 11.0);
    EXPECT_EQ(mean.height, 6.0);
}

TEST_F(AveragingDialog, AutonumberingNumbersThisAndEveryLaterDuplicate) {
    add("100", 10.0, 20.0, 5.0);
    EXPECT_EQ(store_new("100", 12.0, 22.0, 7.0, "<Alt+T>\nA"), 0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 2);
    // No keys: a dialog would be left with nothing stored.
    EXPECT_EQ(store_new("100", 13.0, 23.0, 8.0, ""), 0);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
    EXPECT_EQ(stored("100").easting, 10.0);
}

// A row's number changed, then autonumbering: the question whether to drop
// the changed numbers is a yes/no box with a beep.
TEST_F(AveragingDialog, ChangedRowNumbersAreAskedAboutWithABeep) {
    add("100", 10.0, 20.0, 5.0);
    answers() = {0};
    EXPECT_EQ(store_new("100", 12.0, 22.0, 7.0, "<Alt+B>\nP\n300\n<Alt+Enter>\n<Alt+T>\nA"), 0);
    int asked = 0;
    for (const Shown& s : shown()) {
        if (s.text != 7428) continue;
        ++asked;
        EXPECT_EQ(s.kind, 4);
    }
    EXPECT_EQ(asked, 1);
}

// A row's weights changed in their mask, then "Mittel speichern", with the
// registry full at each object the dialog makes: a weights mask short of a
// field never runs (the weights stay, the mean is the plain one); a mask
// the user saw takes the weight where it was typed. The position weight
// typed into the height weight's field would store another mean.
TEST_F(AveragingDialog, AWeightsMaskShortOfAFieldTakesNothing) {
    const int32_t stored_index = add("100", 10.0, 20.0, 5.0);
    make();
    struct Mean {
        double e, n, h;
    };
    const Mean typed{12.0, 22.0, 6.0}, plain{11.0, 21.0, 6.0}, kept{10.0, 20.0, 5.0};
    object_walk(
        [&] {
            ptbase::PKT_SATZ p{};
            ASSERT_EQ(PDB_PLES(int16_t{0}, stored_index, p), 0);
            p.easting = kept.e, p.northing = kept.n, p.height = kept.h;
            ASSERT_EQ(PDB_PSHR(int16_t{0}, int16_t{0x0031}, stored_index, p), 0);
            ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
            set_number("100");
            set_point(12.0, 22.0, 7.0);
            // The stored row's position weight 0, then "Mittel speichern".
            script("<Alt+B>\nG\n0\n<Alt+Enter>\n<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>\n<Esc>\n<Esc>");
        },
        [&] { return int64_t{store()}; },
        [&](bool fired, int64_t) {
            const ptbase::PKT_SATZ p = stored("100");
            const auto is = [&](const Mean& m) { return p.easting == m.e && p.northing == m.n && p.height == m.h; };
            if (!fired) {
                EXPECT_TRUE(is(typed)) << p.easting << " " << p.northing << " " << p.height;
                return;
            }
            EXPECT_TRUE(is(typed) || is(plain) || is(kept)) << p.easting << " " << p.northing << " " << p.height;
        });
}

TEST_F(AveragingDialog, ZeroPositionWeightsWithoutHeightsLeaveNothingToStore) {
    add("100", 10.0, 20.0, 0.0, 0x0011);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(12.0, 22.0, 0.0, true, false);
    // Both rows' position weights to 0; then "Mittel speichern" and
    // "speichern" are refused and only Esc ends the dialog.
    script("<Alt+B>\nG\n0\n<Alt+Enter>\n<Down>\n<Alt+B>\nG\n0\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(store(), -1);
    EXPECT_EQ(stored("100").easting, 10.0);
}

// The whole round from the point-data mask: the number typed there exists,
// the dialog shows the three rows; the stored row renamed to a free number
// leaves no mean to store ("Mittel" shows zeros), and "speichern" keeps the
// stored point under its new number and stores the new point under the
// number typed. A point the dialog does not own stays as it was.
TEST_F(AveragingDialog, RenamedStoredRowFromThePointDataMask) {
    add("100", 10.0, 20.0, 5.0);
    add("555", 1.0, 2.0, 3.0);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_point(12.0, 22.0, 7.0);
    mask_test::seen().clear();
    script("100\n<Alt+Enter>\n<Alt+B>\nP\n300\n<Alt+Enter>\n<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>");
    const int16_t none = 0, store_after_enter = 32;
    EXPECT_EQ(PBO_PMSK(none, store_after_enter, edit_, none, none, none), 1);
    // The table as the user saw it: the rows before and after the rename.
    std::vector<std::vector<std::string>> tables;
    for (const mask_test::Seen& v : mask_test::seen())
        if (v.rows.size() > 5 && v.rows[0].find("Tabelle") != std::string::npos) tables.push_back(v.rows);
    ASSERT_GE(tables.size(), 2u);
    const std::vector<std::string>& before = tables.front();
    EXPECT_EQ(before[3].substr(0, 16), field("100", 16));
    EXPECT_NE(before[3].find("10.0000"), std::string::npos);
    EXPECT_NE(before[4].find("12.0000"), std::string::npos);
    EXPECT_NE(before[5].find("11.0000"), std::string::npos);
    const std::vector<std::string>& after = tables.back();
    EXPECT_EQ(after[3].substr(0, 16), field("300", 16));
    for (const char* stale : {"11.0000", "21.0000", "6.0000", "2.000"})
        EXPECT_EQ(after[5].find(stale), std::string::npos) << stale << ": " << after[5];
    EXPECT_NE(after[5].find("0.0000"), std::string::npos);
    // What the store reads back.
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
    const ptbase::PKT_SATZ kept = stored("300"), added = stored("100"), other = stored("555");
    EXPECT_EQ(kept.easting, 10.0);
    EXPECT_EQ(kept.height, 5.0);
    EXPECT_EQ(added.easting, 12.0);
    EXPECT_EQ(added.northing, 22.0);
    EXPECT_EQ(added.height, 7.0);
    EXPECT_EQ(other.easting, 1.0);
    EXPECT_EQ(other.northing, 2.0);
    EXPECT_EQ(other.height, 3.0);
}

TEST_F(AveragingDialog, TableObjectRefusesCommandsTheStateDoesNotAllow) {
    const int16_t zero = 0;
    const int16_t table = STB_NEU(zero, "", 0, int16_t{120}, int16_t{1}, int16_t{2}, zero, zero);
    ASSERT_GT(table, 0);
    for (int16_t kind = 1; kind <= 3; ++kind) {
        uint8_t row[120] = {};
        velk::put_le16(row, static_cast<uint16_t>(kind));
        ASSERT_GE(STB_SHR(table, zero, velk::to_addr(row)), 0);
    }
    const PozHandler h = PBO_MITTEL_TAB;
    const int16_t object = POZ_NEU(zero, h, zero, zero, int16_t{44});
    ASSERT_GT(object, 0);
    EXPECT_EQ(POZ_CALL(int16_t{5}, object, nullptr, nullptr), 44);
    uint8_t data[34] = {};
    velk::put_le16(data, static_cast<uint16_t>(table));
    velk::put_le16(data + 6, 3);    // current: the mean row
    velk::put_le16(data + 32, 32);  // valid, not computable
    POZ_CALL(int16_t{1000}, object, data, nullptr);
    struct Case {
        int16_t command, after;
    };
    const Case cases[] = {{600, 0}, {601, 0}, {5001, 0}, {3090, 3090}, {4001, 3090}};
    for (const Case& c : cases) {
        int16_t none = 0, k = c.command;
        POZ_CALL(int16_t{240}, object, &none, &k);
        EXPECT_EQ(k, c.after) << c.command;
    }
    POZ_CALL(int16_t{1001}, object, data, nullptr);
    EXPECT_EQ(velk::get_i16(data + 30), 4001);  // the command that ends it
    POZ_LOE(object);
    STB_ZU(zero, table);
}

TEST(AveragingRows, WeightedMeanOfTheRows) {
    struct Row {
        double e, n, h, wp, wh;
        int16_t content;
        const char* number;
    };
    struct Case {
        Row a, b;
        int16_t result;
        double e, h;
    };
    const Case cases[] = {
        {{10, 20, 5, 1, 1, 48, "1"}, {12, 22, 7, 3, 1, 48, "1"}, 3, 11.5, 6.0},
        {{10, 20, 0, 1, 0, 16, "1"}, {12, 22, 7, 1, 1, 48, "1"}, 2, 11.0, 7.0},
        {{10, 20, 0, 0, 0, 16, "1"}, {12, 22, 0, 0, 0, 16, "1"}, -7, 0.0, 0.0},  // both position weights 0
        {{10, 20, 5, 1, 1, 48, "1"}, {12, 22, 7, 1, 1, 48, "2"}, -1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        uint8_t rows[3][120] = {};
        const Row* in[2] = {&c.a, &c.b};
        for (int i = 0; i < 2; ++i) {
            velk::put_f64(rows[i] + 2, in[i]->e);
            velk::put_f64(rows[i] + 10, in[i]->n);
            velk::put_f64(rows[i] + 18, in[i]->h);
            velk::put_f64(rows[i] + 26, in[i]->wp);
            velk::put_f64(rows[i] + 34, in[i]->wh);
            velk::put_le16(rows[i] + 118, static_cast<uint16_t>(in[i]->content));
            std::memcpy(rows[i] + 76, field(in[i]->number, 16).data(), 16);
        }
        EXPECT_EQ(PBO_MITTEL_BER(int16_t{0}, int16_t{2}, rows[0], rows[2]), c.result) << c.result;
        if (c.result > 0) {
            EXPECT_EQ(velk::get_f64(rows[2] + 2), c.e);
            EXPECT_EQ(velk::get_f64(rows[2] + 18), c.h);
        }
    }
}

class AuxFields : public PointEdit {};

TEST_F(AuxFields, NumberCheckRefusesAnExistingNumberBeforeTheStore) {
    merge_settings(2);
    add("100", 10.0, 20.0, 5.0);
    make();
    int decided = 0;
    TestObject watcher;
    watcher.roles[{704, 801}] = 2;
    watcher.act = [&decided](int16_t request, uint8_t*, int16_t) -> int32_t {
        decided += request == 714 ? 1 : 0;
        return 0;
    };
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, make_object(watcher)), 0);
    const int16_t check = PBA_N_PNRP(int16_t{1}, int16_t{1538});
    ASSERT_GT(check, 0);
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, check), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    int16_t failed = 0;
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -1);
    EXPECT_EQ(failed, 800);
    EXPECT_EQ(decided, 0);  // the existing-number round was never reached
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, 7377);
    EXPECT_EQ(shown()[0].kind, 0);
    // The own number passes although it exists; a blank one is refused.
    ASSERT_EQ(PBA_PNRP(int16_t{0}, check, "100", 3), 0);
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), 0);
    EXPECT_EQ(decided, 1);
    set_number("");
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -1);
    EXPECT_EQ(shown().back().text, 7375);
    EXPECT_EQ(PBA_L_PNRP(check), 0);
}

// Message kind 5 makes the check's messages questions, asked as yes/no
// boxes with a beep; "nein" refuses the number.
TEST_F(AuxFields, NumberCheckOfKindFiveAsksWithABeep) {
    merge_settings(2);
    add("100", 10.0, 20.0, 5.0);
    make();
    const int16_t check = PBA_N_PNRP(int16_t{5}, int16_t{1538});
    ASSERT_GT(check, 0);
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, check), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    answers() = {1};
    int16_t failed = 0;
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -1);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, 7380);
    EXPECT_EQ(shown()[0].kind, 4);
    EXPECT_EQ(PBA_L_PNRP(check), 0);
}

TEST_F(AuxFields, OriginSetterAndPlaceholder) {
    make();
    const int16_t origin = PBA_N_PHER(int16_t{1 + 2 + 16}, int16_t{9});
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, origin), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    uint8_t b[36];
    ASSERT_EQ(PBO_3DPKT(int16_t{1}, edit_, b), 0);
    EXPECT_EQ(velk::get_i16(b + 28), 9);
    EXPECT_EQ(velk::get_i16(b + 34), 9);
    // A position outside the database's range: refused, unless a
    // placeholder takes the position checks.
    set_number("1");
    set_point(1.0e12, 1.0e12, 0.0);
    int16_t failed = 0;
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -1);
    EXPECT_EQ(failed, 902);
    EXPECT_EQ(shown().back().text, 7328);
    const int16_t silent = PBA_N_DUMY(int16_t{2 + 4}, int16_t{902});
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, silent), 0);
    shown().clear();
    int32_t at = 0;
    int16_t code = 0;
    EXPECT_EQ(POZ_CALL(int16_t{506}, edit_, &at, &code), 0);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(PBA_L_DUMY(silent), 0);
    EXPECT_EQ(PBA_L_PHER(origin), 0);
}

TEST_F(AuxFields, InformationButtonOnlyForAnExistingPoint) {
    add("100", 1.0, 2.0);
    const std::string missing = field("101", 16), present = field("100", 16);
    EXPECT_EQ(PVW_INFO_TAST(int16_t{0}, int32_t{0}, missing.data(), 16), -99);
    const int16_t button = PVW_INFO_TAST(int16_t{0}, int32_t{0}, present.data(), 16);
    EXPECT_GT(button, 0);
    EXPECT_EQ(PVW_INFO_TAST_LOE(button), 0);
    EXPECT_EQ(PVW_INFO_TAST(int16_t{1}, int32_t{0}, present.data(), 16), -99);
}

class PointMask : public PointEdit {
  protected:
    Point3d point() {
        uint8_t b[36];
        EXPECT_EQ(PBO_3DPKT(int16_t{1}, edit_, b), 0);
        Point3d p;
        p.e = velk::get_f64(b), p.n = velk::get_f64(b + 8), p.h = velk::get_f64(b + 16);
        p.position_origin = velk::get_i16(b + 28);
        p.height_origin = velk::get_i16(b + 34);
        return p;
    }
};

TEST_F(PointMask, RetypedEastingKeepsTheOriginAnotherValueIsTyped) {
    const int32_t index = add("100", 10.0, 20.0, 5.0);
    make();
    struct Case {
        const char* typed;
        int16_t origin;
        double e;
    };
    const Case cases[] = {{"10", 0, 10.0}, {"11", 9, 11.0}};
    for (const Case& c : cases) {
        ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
        script(std::string("<Tab>\n<Tab>\n") + c.typed + "\n<Tab>\n<Alt+Enter>");
        EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 1) << c.typed;
        const Point3d p = point();
        EXPECT_EQ(p.e, c.e) << c.typed;
        EXPECT_EQ(p.position_origin, c.origin) << c.typed;
        EXPECT_EQ(p.height_origin, 0) << c.typed;
    }
}

// The first place of each mask, where the user sees it waiting.
std::vector<WindowRecord>& waiting_windows() {
    static std::vector<WindowRecord> w;
    return w;
}
int32_t window_watcher(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message == screen::kInpMsgStart && screen::window_count() > 0)
        waiting_windows().push_back(*screen::window_at(screen::window_count()));
    return 0;
}

// The point-data mask, the masks of the secondary position and height and
// the mask of an alignment's main points open in the middle of the screen
// the first time.
TEST_F(PointMask, MasksOpenCentredTheFirstTime) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(window_watcher));
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    ptmgr::pbo::Work copy{};
    const struct {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"point data", [&] { PBO_PMSK(int16_t{0}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}); }},
        {"secondary position", [&] { PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &copy); }},
        {"secondary height", [&] { PBO_MSK_NHOE(int16_t{0}, int16_t{0}, &copy); }},
        {"main points of an alignment", [] { PVW_AXSP_MSK(int16_t{0}, int16_t{0}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        waiting_windows().clear();
        script("<Esc>");
        c.open();
        ASSERT_FALSE(waiting_windows().empty());
        const WindowRecord& w = waiting_windows().front();
        const int above = w.top, below = 25 - 1 - w.bottom, left = w.left, right = 80 - 1 - w.right;
        EXPECT_LE(std::abs(above - below), 1) << w.top << " " << w.bottom;
        EXPECT_LE(std::abs(left - right), 1) << w.left << " " << w.right;
    }
}

// An easting typed in the point-data mask (zeroing from the cursor place
// on, as the coordinate settings ask) survives the secondary-position mask
// and the point information opened from the mask's buttons: the zeroing
// belongs to the opening of the mask only.
TEST_F(PointMask, TypedEastingSurvivesTheButtonsOfTheMask) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(window_watcher));
    const int32_t index = add("100", 3500000.0, 5600000.0, 5.0);
    make();
    // Where the mask stands and where its buttons are.
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    waiting_windows().clear();
    mask_test::seen().clear();
    script("<Esc>");
    EXPECT_EQ(PBO_PMSK(int16_t{64}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 0);
    ASSERT_FALSE(waiting_windows().empty());
    ASSERT_FALSE(mask_test::seen().empty());
    const WindowRecord w = waiting_windows().front();
    const std::vector<std::string> rows = mask_test::seen().front().rows;
    const auto click = [&](const std::string& label) {
        // The button row is the last place the label stands.
        for (size_t r = rows.size(); r-- > 0;)
            if (const size_t c = rows[r].rfind(label); c != std::string::npos)
                return "<Click " + std::to_string(w.top + 1 + static_cast<int>(r)) + " " +
                       std::to_string(w.left + 1 + static_cast<int>(c) + 1) + ">\n";
        ADD_FAILURE() << label;
        return std::string();
    };
    const std::string typed = "<Tab>\n<Tab>\n<Home>\n3512345.678\n";
    const struct {
        const char* what;
        std::string keys;
    } cases[] = {
        {"Enter at once", typed + "<Alt+Enter>"},
        {"after Nebenkoordinaten", typed + click("Nebenkoordinaten") + "<Esc>\n<Alt+Enter>"},
        {"after Info", typed + click("Info") + "<Esc>\n<Alt+Enter>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
        script(c.keys);
        EXPECT_EQ(PBO_PMSK(int16_t{64}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 1);
        EXPECT_EQ(point().e, 3512345.678) << c.keys;
    }
}

// A new point's secondary value made valid in its mask with the system
// field tabbed past (it shows 0): Enter names the system as not in the
// table and goes back to it, so nothing is stored under system 0, where no
// list by system finds it. The system typed then is stored with the value;
// another point stays as it was.
TEST_F(PointMask, ValidSecondaryValueNeedsASystemOfTheTable) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(window_watcher));
    const std::string lok = field("LOK", 8), lok_long = field("LOK lang", 40);
    const std::string hs = field("HS", 8), hs_long = field("HS lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, lok.data(), 8, lok_long.data(), 40), 3);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{4}, hs.data(), 8, hs_long.data(), 40), 4);
    const int32_t other = with_secondary(add("555", 1.0, 2.0, 3.0), 3, 10.0, 20.0, 4, 30.0);
    make();
    // Where the mask stands and where its buttons are.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    waiting_windows().clear();
    mask_test::seen().clear();
    script("<Esc>");
    EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 0);
    ASSERT_FALSE(waiting_windows().empty());
    ASSERT_FALSE(mask_test::seen().empty());
    const WindowRecord w = waiting_windows().front();
    const std::vector<std::string> rows = mask_test::seen().front().rows;
    const auto click = [&](const std::string& label) {
        for (size_t r = rows.size(); r-- > 0;)
            if (const size_t c = rows[r].rfind(label); c != std::string::npos)
                return "<Click " + std::to_string(w.top + 1 + static_cast<int>(r)) + " " +
                       std::to_string(w.left + 1 + static_cast<int>(c) + 1) + ">\n";
        ADD_FAILURE() << label;
        return std::string();
    };
    const struct {
        const char* what;
        std::string keys;  // up to Enter with the system left at 0
        int16_t system;
        bool height;
    } cases[] = {
        {"secondary position", click("Nebenkoordinaten") + "<Tab>\n100\n<Tab>\n200\n<Tab>\nJ\n<Alt+Enter>\n", 3, false},
        {"secondary height", click("Nebenh") + "12.5\n<Tab>\nJ\n<Tab>\n<Tab>\n<Alt+Enter>\n", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number(c.height ? "101" : "100");
        set_point(50.0, 60.0, 7.0);
        shown().clear();
        // Refused at Enter, the system typed, Enter there and in the point mask.
        script(c.keys + std::to_string(c.system) + "\n<Tab>\n<Alt+Enter>\n<Alt+Enter>");
        EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{32}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 1);
        int refused = 0;
        for (const Shown& s : shown()) {
            EXPECT_NE(s.text, 7336) << "asked about bounds of no system";
            if (s.text == 7215 && s.insert == "0") ++refused;
        }
        EXPECT_EQ(refused, 1);
        const std::string number = field(c.height ? "101" : "100", 16);
        const int32_t index = PDB_PEXI(int16_t{0}, number.data(), 16);
        ASSERT_GT(index, 0);
        if (c.height) {
            expect_secondary(stored_height(index), {12.5, 0.0, 4, 1}, "stored height");
            expect_secondary(stored_position(index), {}, "no position");
        } else {
            expect_secondary(stored_position(index), {100.0, 200.0, 3, 1}, "stored position");
            expect_secondary(stored_height(index), {}, "no height");
        }
    }
    expect_secondary(stored_position(other), {10.0, 20.0, 3, 1}, "other position");
    expect_secondary(stored_height(other), {30.0, 0.0, 4, 1}, "other height");
    EXPECT_EQ(stored("555").easting, 1.0);
}

// A point whose code a changer set is moved in the point-data mask and
// stored: the coordinate index holds it at the new place with the new
// code, which is what the site plan draws it with.
// The averaging dialog by the mouse: a click on the new point's row makes
// it current, its number is changed to a free one, and a click on
// "speichern" in the menu stores the new point under that number; the
// stored point and another one stay as they were.
TEST_F(AveragingDialog, ClickedRowAndMenuEntryStoreTheNewPointUnderItsNewNumber) {
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(window_watcher));
    add("100", 10.0, 20.0, 5.0);
    add("555", 1.0, 2.0, 3.0);
    make();
    const int16_t none = 0, store_after_enter = 32;
    // Where the table and its menu stand: opened once and left with Esc.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_point(12.0, 22.0, 7.0);
    waiting_windows().clear();
    mask_test::seen().clear();
    script("100\n<Alt+Enter>\n<Alt+T>\n<Esc>\n<Esc>\n<Esc>");
    EXPECT_EQ(PBO_PMSK(none, store_after_enter, edit_, none, none, none), 0);
    ASSERT_EQ(waiting_windows().size(), mask_test::seen().size());
    std::string new_row, entry;
    for (size_t i = 0; i < mask_test::seen().size(); ++i) {
        const std::vector<std::string>& rows = mask_test::seen()[i].rows;
        const WindowRecord& w = waiting_windows()[i];
        const auto cell = [&](size_t r, size_t c) {
            return "<Click " + std::to_string(w.top + 1 + static_cast<int>(r)) + " " +
                   std::to_string(w.left + 1 + static_cast<int>(c)) + ">\n";
        };
        if (new_row.empty() && rows.size() > 5 && rows[0].find("Tabelle") != std::string::npos) new_row = cell(4, 3);
        for (size_t r = 0; entry.empty() && r < rows.size(); ++r)
            if (rows[r].rfind("  speichern ", 0) == 0) entry = cell(r, 4);
    }
    ASSERT_FALSE(new_row.empty());
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(PDB_INFO(int16_t{5}), 2);
    // Now by the mouse.
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_point(12.0, 22.0, 7.0);
    script("100\n<Alt+Enter>\n" + new_row + "<Alt+B>\nP\n300\n<Alt+Enter>\n<Alt+T>\n" + entry);
    EXPECT_EQ(PBO_PMSK(none, store_after_enter, edit_, none, none, none), 1);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 3);
    const ptbase::PKT_SATZ added = stored("300"), kept = stored("100"), other = stored("555");
    EXPECT_EQ(added.easting, 12.0);
    EXPECT_EQ(added.northing, 22.0);
    EXPECT_EQ(added.height, 7.0);
    EXPECT_EQ(kept.easting, 10.0);
    EXPECT_EQ(kept.height, 5.0);
    EXPECT_EQ(other.easting, 1.0);
    EXPECT_EQ(other.height, 3.0);
}

TEST_F(PointMask, MovedPointIsIndexedWithItsNewCode) {
    for (int i = 0; i < 12; ++i) add(("N" + std::to_string(i)).c_str(), 10.0 + i, 21.0, 1.0);
    ptbase::PKT_SATZ p{};
    PDB_PINI(int16_t{0}, p);
    std::memcpy(p.number, field("100", 16).data(), 16);
    p.easting = 10.0, p.northing = 20.0, p.code = 10;
    const int32_t index = PDB_PNEU(int16_t{0}, int16_t{0x0011}, p);
    ASSERT_GT(index, 0);
    make();
    ASSERT_EQ(PBO_PLES(int16_t{0}, edit_, index), 0);
    int16_t code = 20;
    ASSERT_EQ(PBO_KODE(int16_t{2}, edit_, int16_t{0}, code), 0);
    std::string erase = "<End>\n";
    for (int i = 0; i < 12; ++i) erase += "<Backspace>\n";
    script("<Tab>\n<Tab>\n" + erase + "15.5\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{32}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 1);
    float r = 0.001f;
    ASSERT_EQ(PKFKSU(15.5, 20.0, r, int16_t{0}), index);
    double x = 0, y = 0;
    int16_t indexed = 0, flags = 0;
    int32_t record = 0;
    ASSERT_EQ(PKFSUK(x, y, indexed, flags, record), 0);
    EXPECT_EQ(indexed, 20);
}

TEST_F(PointMask, RefusedInputCheckKeepsTheMaskOpenAndStoresNothing) {
    make();
    int checks = 0;
    TestObject refuser;
    refuser.roles[{702, 800}] = 1;
    refuser.act = [&checks](int16_t request, uint8_t*, int16_t) -> int32_t {
        if (request != 712) return 0;
        ++checks;
        return -1;
    };
    ASSERT_EQ(PBO_AOBJ(int16_t{0}, edit_, make_object(refuser)), 0);
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    script("55\n<Tab>\n<Alt+Enter>\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{16 + 32}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), 0);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(PDB_INFO(int16_t{5}), 0);
    char number[16];
    ASSERT_EQ(PBO_PNR(int16_t{1}, edit_, number, 16), 0);
    EXPECT_EQ(std::string(number, 16), field("55", 16));  // the user's value
}

// A new point entered, and the secondary position and height of a point,
// with the registry full at each object their masks make: a mask short of a
// field never runs, and nothing of it is stored or taken over (-9); a mask
// the user saw takes what was typed. Without the rule the typed values went
// to the next field, or OK took a preset the user never saw.
TEST_F(PointMask, AMaskShortOfAFieldStoresNothing) {
    const std::string lok = field("LOK", 8), lok_long = field("LOK lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, lok.data(), 8, lok_long.data(), 40), 3);
    const std::string hoe = field("HOE", 8), hoe_long = field("HOE lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{4}, hoe.data(), 8, hoe_long.data(), 40), 4);
    std::string erase = "<End>\n";
    for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
    ptmgr::pbo::Work w{};
    struct Case {
        const char* what;
        std::string keys;
        std::function<int64_t()> run;
        std::function<bool()> as_typed;  // what the mask takes, read back
        std::function<bool()> untouched;
    };
    const Case cases[] = {
        {"a new point", erase + "77\n<Tab>\n<Tab>\n11\n<Tab>\n<Alt+Enter>\n<Esc>",
         [] {
             int32_t index = 0, row = 0;
             return int64_t{PVW_OP_NEU(int16_t{0}, int16_t{0}, index, row)};
         },
         [] {
             const std::string n = field("77", 16);
             ptbase::PKT_SATZ p{};
             const int32_t index = PDB_PEXI(int16_t{0}, n.data(), 16);
             return PDB_INFO(int16_t{5}) == 1 && index > 0 && PDB_PLES(int16_t{0}, index, p) == 0 && p.easting == 11.0;
         },
         [] { return PDB_INFO(int16_t{5}) == 0; }},
        {"a secondary position", "3\n<Tab>\n100\n<Tab>\n200\n<Tab>\n<Alt+Enter>\n<Esc>",
         [&] { return int64_t{PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &w)}; },
         [&] {
             return w.secondary_system == 3 && w.secondary_easting == 100.0 && w.secondary_northing == 200.0 &&
                    w.secondary_valid == 1;
         },
         [&] { return w.secondary_system == 0 && w.secondary_easting == 0.0 && w.secondary_valid == 0; }},
        {"a secondary height", "150\n<Tab>\n<Tab>\n4\n<Tab>\n<Alt+Enter>\n<Esc>",
         [&] { return int64_t{PBO_MSK_NHOE(int16_t{0}, int16_t{0}, &w)}; },
         [&] { return w.secondary_height_system == 4 && w.secondary_height == 150.0; },
         [&] { return w.secondary_height_system == 0 && w.secondary_height == 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool failed_seen = false;
        object_walk(
            [&] {
                char blank[16];
                std::memset(blank, ' ', sizeof blank);
                for (int32_t index; (index = PDB_PIDX(int16_t{3}, int32_t{1}, blank, 16)) > 0;)
                    ASSERT_EQ(PDB_PLOE(int16_t{0}, index), 0);
                w = ptmgr::pbo::Work{};
                w.secondary_default = w.secondary_height_default = 1;
                script(c.keys);
            },
            c.run,
            [&](bool fired, int64_t result) {
                if (result == 1) {
                    EXPECT_TRUE(c.as_typed()) << "taken, though not as typed";
                    return;
                }
                // Left (a system that could not be looked up is refused),
                // or failed: the mask, a field or the edit objects.
                EXPECT_TRUE(fired) << result;
                EXPECT_LE(result, 0);
                EXPECT_TRUE(c.untouched()) << "stored by a mask short of a field";
                failed_seen = failed_seen || result == -9;
            });
        EXPECT_TRUE(failed_seen) << "no field refused";
    }
}

// A secondary position outside its system's bounds is taken only after a
// "yes" the user saw: with the registry full at each object in turn, a
// question box that could not be shown takes nothing, and the mask goes on.
TEST_F(PointMask, APositionOutsideItsSystemNeedsAYesTheUserSaw) {
    ptmgr::set_message_hook(nullptr);
    ASSERT_NO_FATAL_FAILURE(watch_the_screen());
    const std::string lok = field("LOK", 8), lok_long = field("LOK lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, lok.data(), 8, lok_long.data(), 40), 3);  // bounds +-10000
    ptmgr::pbo::Work w{};
    bool refused_seen = false;
    object_walk(
        [&] {
            w = ptmgr::pbo::Work{};
            w.secondary_default = 1;
            screens_seen().clear();
            // "ja" in the box, else "nein" and Esc.
            script("3\n<Tab>\n20000\n<Tab>\n200\n<Tab>\n<Alt+Enter>\nj\n<Esc>\n<Esc>\n<Esc>");
        },
        [&] { return int64_t{PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &w)}; },
        [&](bool fired, int64_t result) {
            const bool asked = was_displayed("Systemgrenzen. Trotzdem weiter?");
            if (result == 1) {
                EXPECT_TRUE(asked) << "taken without the question";
                EXPECT_EQ(w.secondary_easting, 20000.0);
                return;
            }
            EXPECT_TRUE(fired);
            EXPECT_EQ(w.secondary_valid, 0);
            EXPECT_EQ(w.secondary_easting, 0.0);
            refused_seen = refused_seen || result == 0;
        });
    EXPECT_TRUE(refused_seen);
}

TEST_F(PointMask, NoWorkPointNoMask) {
    make();
    EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{0}, edit_, int16_t{0}, int16_t{0}, int16_t{0}), -9);
    const int16_t none = 0;
    EXPECT_EQ(PBO_PMSK(int16_t{0}, int16_t{0}, none, int16_t{0}, int16_t{0}, int16_t{0}), -99);
}

TEST_F(PointMask, SecondaryPositionWithinItsSystemOrAsked) {
    const std::string s = field("LOK", 8), l = field("LOK lang", 40);
    ASSERT_EQ(KOSY_AUTO(int16_t{0}, int16_t{2}, s.data(), 8, l.data(), 40), 3);  // bounds +-10000
    struct Case {
        const char* easting;
        std::vector<int16_t> answers;
        int16_t result;
        double e;
    };
    const Case cases[] = {
        {"100", {}, 1, 100.0},
        {"20000", {1}, 0, 0.0},      // outside: "no" returns to the mask, then Esc
        {"20000", {0}, 1, 20000.0},  // "yes" takes it
    };
    for (const Case& c : cases) {
        ptmgr::pbo::Work w{};
        w.secondary_default = 1;
        answers() = c.answers;
        script(std::string("3\n<Tab>\n") + c.easting + "\n<Tab>\n200\n<Tab>\n<Alt+Enter>\n<Esc>");
        EXPECT_EQ(PBO_MSK_NLAG(int16_t{0}, int16_t{0}, &w), c.result) << c.easting;
        EXPECT_EQ(w.secondary_easting, c.e) << c.easting;
        EXPECT_EQ(w.secondary_system, c.result == 1 ? 3 : 0) << c.easting;
        EXPECT_EQ(w.secondary_valid, c.result == 1 ? 1 : 0) << c.easting;
    }
    ptmgr::pbo::Work w{};
    EXPECT_EQ(PBO_MSK_NLAG(int16_t{1}, int16_t{0}, &w), -9);
}

class SaveProtocol : public PointEdit {
  protected:
    // Protocol on for every kind of entry, in the file given.
    static void protocol_settings(int16_t behaviour, const std::string& name, int16_t mode = 0) {
        merge_settings(behaviour, 1, 1, mode);
        uint8_t r[128];
        ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
        put_field(reinterpret_cast<char*>(r + 10), 14, name);
        velk::put_le16(r + 24, 1);
        velk::put_le16(r + 26, 1);
        velk::put_le16(r + 28, 1);
        ASSERT_EQ(PVW_EINS_11509(int16_t{2}, r), 0);
    }
    static void put_field(char* out, size_t n, const std::string& s) {
        std::memset(out, ' ', n);
        std::memcpy(out, s.data(), std::min(n, s.size()));
    }
    void store_again(const std::string& number, double e) {
        make();
        ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
        set_number(number);
        set_point(e, 20.0, 5.0);
        EXPECT_EQ(store(), 0);
        PBO_LOE(int16_t{0}, edit_);
        edit_ = 0;
    }
    static std::string file(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(text.substr(start, at - start));
        return out;
    }
    static int count(const std::vector<std::string>& l, const std::string& what) {
        int n = 0;
        for (const std::string& s : l) n += s.find(what) != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST_F(SaveProtocol, AveragingDialogWritesItsThreeRows) {
    protocol_settings(6, "MITTEL.PRT");
    add("100", 10.0, 20.0, 5.0);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(12.0, 22.0, 7.0);
    // The Esc keys end the averaging table where a refusal in the walk
    // took the keys before them elsewhere (its Enter opens the row mask).
    script("<Alt+T>\n<End>\n<Up>\n<Up>\n<Up>\n<Up>\n<Enter>\n<Esc>\n<Esc>\n<Esc>");
    EXPECT_EQ(store(), 0);
    const std::vector<std::string> l = lines(file("MITTEL.PRT"));
    // Stored, new and mean row; the deviations of the first two from the mean.
    EXPECT_EQ(count(l, "100             "), 3);
    EXPECT_EQ(count(l, "       11.0000       21.0000    6.0000"), 1);
    EXPECT_EQ(count(l, "       10.0000       20.0000    5.0000"), 1);
    EXPECT_EQ(count(l, "   1.0000   1.0000   1.0000"), 1);
    EXPECT_EQ(count(l, "  -1.0000  -1.0000  -1.0000"), 1);
}

TEST_F(SaveProtocol, SectionsTitlesAndHeader) {
    ASSERT_GE(INFOAUF(int16_t{1}), 0);  // the project's file index, as in a program run
    protocol_settings(2, "PUNKTE.PRT");
    add("100", 10.0, 20.0, 5.0);
    add("200", 10.0, 20.0, 5.0);
    store_again("100", 10.001);
    store_again("200", 10.002);
    std::vector<std::string> l = lines(file("PUNKTE.PRT"));
    EXPECT_EQ(count(l, "beim Abgleich: Ja"), 1);
    EXPECT_EQ(count(l, "berschreiben der alten Punkte"), 1);
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[l.size() - 2].substr(0, 16), field("100", 16));
    EXPECT_EQ(l.back().substr(0, 16), field("200", 16));
    for (const std::string& s : l) {
        EXPECT_FALSE(s.empty());
        EXPECT_TRUE(s == " " || s.back() != ' ') << s;
    }
    // An averaging follows: an empty line, then its title.
    protocol_settings(4, "PUNKTE.PRT");
    store_again("100", 10.003);
    l = lines(file("PUNKTE.PRT"));
    const auto title = std::find_if(l.begin(), l.end(),
                                    [](const std::string& s) { return s.find("Protokoll der Mittelung") != s.npos; });
    ASSERT_NE(title, l.end());
    EXPECT_EQ(*(title - 1), " ");
    EXPECT_EQ(*(title - 2), " ");  // the overwrite section's closing line, then the title's own
    EXPECT_EQ((title - 3)->substr(0, 16), field("200", 16));
    EXPECT_EQ(l.back(), " ");  // the averaging's closing empty line
    // Changed limits: the header block and the title come again.
    uint8_t limits[128];
    ASSERT_EQ(PVW_EINS_11508(int16_t{1}, limits), 0);
    velk::put_le16(limits + 52, 13);
    ASSERT_EQ(PVW_EINS_11508(int16_t{2}, limits), 0);
    store_again("100", 10.004);
    l = lines(file("PUNKTE.PRT"));
    EXPECT_EQ(count(l, "Protokoll der Mittelung"), 2);
    EXPECT_EQ(count(l, "Lineare Abweichung"), 2);
    // The file is registered with its description.
    char description[40];
    std::string name = "PUNKTE.PRT";
    ASSERT_GE(INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), description, 40), 0);
    EXPECT_EQ(std::string(description, 36), "Protokoll des Speicherns von Punkten");
    INFOZU(int16_t{1});
}

TEST_F(SaveProtocol, ModeOneStartsAFreshFileThenAppends) {
    {
        std::ofstream old("PUNKTE.PRT", std::ios::binary);
        old << "XYZ\r\n";
    }
    protocol_settings(2, "PUNKTE.PRT", 1);
    add("100", 10.0, 20.0, 5.0);
    store_again("100", 10.001);
    std::vector<std::string> l = lines(file("PUNKTE.PRT"));
    EXPECT_EQ(count(l, "XYZ"), 0);
    EXPECT_EQ(count(l, "Lineare Abweichung"), 1);
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 8), 0);
    store_again("100", 10.002);
    l = lines(file("PUNKTE.PRT"));
    EXPECT_EQ(count(l, "Lineare Abweichung"), 1);
    EXPECT_EQ(count(l, field("100", 16)), 2);
}

TEST_F(SaveProtocol, LineFormatMarksAndOverflow) {
    protocol_settings(2, "P.PRT");
    uint8_t record[90] = {};
    std::memcpy(record, field("7", 16).data(), 16);
    const double values[9] = {1234567890.12345, 2.0, 3.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 9; ++i) velk::put_f64(record + 16 + 8 * i, values[i]);
    velk::put_le16(record + 88, 16);
    EXPECT_EQ(PBO_PROT_UEB(int16_t{0}, record), 1);
    const std::vector<std::string> l = lines(file("P.PRT"));
    ASSERT_FALSE(l.empty());
    const std::string expected = field("7", 16) + std::string(14, '*') + "        2.0000    3.0000   1.000   0.000" +
                                 "   0.0000   0.0000   0.0000   0.0000 *";
    EXPECT_EQ(l.back(), expected);
    EXPECT_NE(file("P.PRT").find(expected + "\r\n"), std::string::npos);
}

TEST_F(SaveProtocol, AFailedWriteIsNotAnsweredAsWritten) {
    uint8_t record[90] = {};
    std::memcpy(record, field("7", 16).data(), 16);
    // A protocol on a device that takes no byte.
    std::filesystem::create_symlink("/dev/full", "FULL.PRT");
    protocol_settings(2, "FULL.PRT");
    EXPECT_EQ(PBO_PROT_UEB(int16_t{0}, record), 0);
    EXPECT_EQ(PBO_PROT_MITTEL(int16_t{0}, record, record, record), 0);
    protocol_settings(2, "GOOD.PRT");
    EXPECT_EQ(PBO_PROT_UEB(int16_t{0}, record), 1);
}

// The overwrite's protocol line is the only trace of the values written
// over: when the settings it is written by cannot be read (the project
// file's read fails), the point is kept out (-99) as it was, never
// overwritten without its line.
TEST_F(SaveProtocol, AnOverwriteWhoseProtocolCannotBeReadIsKeptOut) {
    protocol_settings(2, "UEB.PRT");
    ASSERT_GT(add("100", 10.0, 20.0, 5.0), 0);
    make();
    ASSERT_EQ(PBO_PINI(int16_t{0}, edit_), 0);
    set_number("100");
    set_point(12.0, 22.0, 7.0);
    plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK7.PRD");
    int16_t failed = 0;
    EXPECT_EQ(PBO_PSHR(int16_t{0}, edit_, failed), -99);
    const bool fired = plat::io_fail_fired();
    plat::io_fail_disarm();
    ASSERT_TRUE(fired);
    EXPECT_EQ(failed, 800);
    const ptbase::PKT_SATZ now = stored("100");
    EXPECT_EQ(now.easting, 10.0);
    EXPECT_EQ(now.northing, 20.0);
    EXPECT_EQ(now.height, 5.0);
    EXPECT_EQ(count(lines(file("UEB.PRT")), field("100", 16)), 0);
}

// Each writer with the k-th call on the protocol failing (and coming back
// short): written is answered only when every line went out, and what the
// protocol held before is still there.
TEST_F(SaveProtocol, EveryWriterAtEveryFailingCall) {
    uint8_t record[90] = {};
    std::memcpy(record, field("7", 16).data(), 16);
    struct Writer {
        const char* name;
        std::function<int16_t()> run;
    };
    const Writer writers[] = {
        {"overwrite", [&] { return PBO_PROT_UEB(int16_t{0}, record); }},
        {"averaging (a new section)", [&] { return PBO_PROT_MITTEL(int16_t{0}, record, record, record); }},
        {"autonumbering (a new section)", [&] { return PBO_PROT_AUTONUM(int16_t{0}, record, record); }},
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + (fault == plat::IoFault::kFail ? ", failing" : ", short"));
            std::string before;
            const plat_test::Walk walk{[&] {
                                           std::filesystem::remove("W.PRT");
                                           protocol_settings(2, "W.PRT");
                                           ASSERT_EQ(PBO_PROT_UEB(int16_t{0}, record), 1);
                                           before = file("W.PRT");
                                       },
                                       [&] { return int64_t{w.run()}; },
                                       [&](bool failed, int64_t result) {
                                           const std::string now = file("W.PRT");
                                           EXPECT_EQ(now.substr(0, before.size()), before) << "the protocol lost lines";
                                           if (!failed) {
                                               EXPECT_EQ(result, 1);
                                           }
                                           if (failed && result == 1) {
                                               EXPECT_GT(now.size(), before.size());
                                               EXPECT_EQ(now.back(), '\n') << "answered as written, but cut";
                                           }
                                       }};
            EXPECT_GT(plat_test::failure_walk(walk, fault, "*W.PRT"), 0);
        }
    }
}

// Mode 1 (start a new file) while the k-th call on the project file fails:
// the old protocol goes only once the mode 0 is stored, so a record the
// project file did not take never has the next entry delete the new
// protocol again.
TEST_F(SaveProtocol, ModeOneIsStoredBeforeTheOldProtocolGoes) {
    uint8_t record[90] = {};
    std::memcpy(record, field("7", 16).data(), 16);
    const plat_test::Walk walk{[&] {
                                   std::ofstream("W.PRT", std::ios::binary) << "XYZ\r\n";
                                   protocol_settings(2, "W.PRT", 1);
                               },
                               [&] { return int64_t{PBO_PROT_UEB(int16_t{0}, record)}; },
                               [&](bool failed, int64_t result) {
                                   uint8_t r[128];
                                   ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
                                   const std::vector<std::string> l = lines(file("W.PRT"));
                                   if (velk::get_i16(r + 8) == 1) {
                                       EXPECT_EQ(count(l, "XYZ"), 1) << "started anew, yet to be started again";
                                       EXPECT_EQ(result, 0);
                                   } else {
                                       EXPECT_EQ(count(l, "XYZ"), 0);
                                   }
                                   if (!failed) {
                                       EXPECT_EQ(result, 1);
                                   }
                               }};
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kFail, "*VELK7.PRD"), 0);
}

TEST_F(SaveProtocol, NamesOutsideTheProjectAreRefused) {
    for (const char* name : {"..\\X.PRT", "SUB/X.PRT", "C:X.PRT", "..", ""}) {
        protocol_settings(2, name);
        EXPECT_EQ(PBO_PROT_AUF(int16_t{0}, int16_t{2}), -99) << name;
    }
    protocol_settings(2, "X.PRT");
    const int16_t file = PBO_PROT_AUF(int16_t{0}, int16_t{2});
    EXPECT_GT(file, 0);
    EXPECT_EQ(PBO_PROT_ZU(int16_t{0}, file), 0);
    EXPECT_EQ(PBO_PROT_AUF(int16_t{0}, int16_t{4}), -99);
}

}  // namespace
}  // namespace ptmgr_test
