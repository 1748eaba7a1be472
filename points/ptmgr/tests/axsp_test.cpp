// Main points of an alignment into the point database, and the marked-point
// field of masks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_walk.h"
#include "alnbase/ax.h"
#include "displayed_screen.h"
#include "object_walk.h"
#include "pointdb_fixture.h"
#include "ptbase/store.h"
#include "ptmgr/axsp.h"
#include "ptmgr/hooks.h"
#include "ptmgr/pickfield.h"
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
        velk::runinfo::project().flags = 0;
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
    script("1\n<Tab>\n<Tab>\n<Tab>\no\n<Alt+Enter>\n<Esc>");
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
    velk::runinfo::project().flags = 1 << 1;  // four decimals, not a railway project
    alignment(2, 4);
    EXPECT_EQ(PVW_AXSP_SPEICH(int16_t{2}, int16_t{1}, int16_t{2}, int16_t{0}, remark.data(), 12), 2);
    EXPECT_GT(PDB_PEXI(int16_t{0}, "        150.0000", 16), 0);
    EXPECT_EQ(PVW_AXSP_SPEICH(int16_t{3}, int16_t{1}, int16_t{2}, int16_t{0}, remark.data(), 12), -99);
}

// Main points numbered by the presets, which give no number: the refusal
// of each shows the number trimmed into its place, not a "#", and none is
// stored.
TEST_F(MainPointTransfer, ABlankNumberLeavesNoHashInItsMessage) {
    ptmgr::set_message_hook(nullptr);
    ASSERT_NO_FATAL_FAILURE(watch_the_screen());
    alignment(1, 2);
    uint8_t presets[128];
    ASSERT_EQ(PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(presets)),
              0);
    velk::put_le16(presets + 2, 0);  // "Keine Nummerngenerierung"
    ASSERT_EQ(PVW_CNF_SHR(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{128}, velk::to_addr(presets)), 0);
    // Numbering "Vorbelegung", "ohne Bestaetigung", OK; each box answered.
    script("1\n<Tab>\nV\n<Tab>\n<Tab>\no\n<Alt+Enter>\n<Enter>\n<Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(PVW_AXSP_MSK(int16_t{0}, int16_t{0}), 0);
    EXPECT_TRUE(was_displayed("ist ung\x81ltig!"));
    EXPECT_FALSE(was_displayed("Punktnummer #")) << "the # of a blank number shown";
    EXPECT_EQ(PDB_INFO(int16_t{5}), 0);
}

// The transfer with the registry full at each object its mask makes: a
// mask short of a field never runs and stores no main point (-9); a mask
// the user saw stores them as typed.
TEST_F(MainPointTransfer, AMaskShortOfAFieldStoresNothing) {
    alignment(1, 2);
    const std::string remark = field("REM", 12);
    bool failed_seen = false;
    const auto no_points = [] {
        char blank[16];
        std::memset(blank, ' ', sizeof blank);
        for (int32_t index; (index = PDB_PIDX(int16_t{3}, int32_t{1}, blank, 16)) > 0;)
            ASSERT_EQ(PDB_PLOE(int16_t{0}, index), 0);
    };
    object_walk(
        [&] {
            no_points();
            // Alignment 1, the remark, "ohne Bestaetigung", OK; OK in the
            // point-data masks "einzeln bestaetigen" would show.
            script("1\n<Tab>\n<Tab>\nREM\n<Tab>\no\n<Alt+Enter>\n<Alt+Enter>\n<Alt+Enter>\n<Esc>\n<Esc>");
        },
        [] { return int64_t{PVW_AXSP_MSK(int16_t{0}, int16_t{0})}; },
        [&](bool fired, int64_t result) {
            if (result == 1) {
                ASSERT_EQ(PDB_INFO(int16_t{5}), 2);
                ptbase::PKT_SATZ p{};
                const int32_t index = PDB_PEXI(int16_t{0}, "          50.000", 16);
                ASSERT_GT(index, 0);
                ASSERT_EQ(PDB_PLES(int16_t{0}, index, p), 0);
                EXPECT_EQ(std::string(p.remark, 12), remark) << "stored, though not as typed";
                return;
            }
            EXPECT_TRUE(fired) << result;
            EXPECT_LE(result, 0);
            EXPECT_EQ(PDB_INFO(int16_t{5}), 0) << "stored by a mask short of a field";
            failed_seen = failed_seen || result == -9;
        },
        [&] {
            no_points();
            script("<Esc>");
        });
    EXPECT_TRUE(failed_seen);
}

class MarkedPointField : public PointDbTest {
  protected:
    void TearDown() override {
        velk::runinfo::project().flags = 0;
        PointDbTest::TearDown();
    }
    // The field with all five sub-fields in a mask of its own, over the
    // caller's cells.
    struct Whole {
        double e = 0, n = 0, h = 0;
        int16_t code = 0, mask = 0, f = 0;
        int32_t index = 0;
    };
    void open_whole(Whole& v) {
        texts(
            {{kMask, mask_test::mask_text(
                         6, 40, {{0, 10, 16}, {1, 10, 4}, {2, 10, 12}, {3, 10, 12}, {4, 10, 10}, {5, 2, 8}, {5, 20, 9}},
                         {"Nummer:", "Kode:", "Rechts:", "Hoch:", "Hoehe:", ""})}});
        v.mask = mask_new(23, kMask, 0, 0);
        v.f = MAF_VPKT(int16_t{0}, velk::to_addr(&v.e), velk::to_addr(&v.n), velk::to_addr(&v.h),
                       velk::to_addr(&v.code), velk::to_addr(&v.index), int16_t{0}, int16_t{1});
        ASSERT_GT(v.f, 0);
        MSK_FELD(int16_t{5}, v.f, int16_t{1}, v.mask);
    }
};

TEST_F(MarkedPointField, NumberFillsAndCoordinatesWithinAMillimetreKeepIt) {
    add("100", 1000.0, 2000.0, 55.5);
    struct Case {
        const char* easting;  // retyped after the number
        const char* number;   // shown afterwards
        double height;
    };
    const Case cases[] = {{"1000.0005", "100", 55.5}, {"1000.01", "", 0.0}};
    for (const Case& c : cases) {
        Whole v;
        ASSERT_NO_FATAL_FAILURE(open_whole(v));
        std::string erase = "<End>\n";
        for (int i = 0; i < 12; ++i) erase += "<Backspace>\n";
        script("100\n<Tab>\n" + erase + c.easting + "\n<Tab>\n<Alt+Enter>");
        run(v.mask);
        velk::addr32_t at = 0;
        int16_t none = 0;
        POZ_CALL(int16_t{1001}, v.f, &at, &none);
        EXPECT_EQ(std::string(velk::from_addr<char>(at), 16), field(c.number, 16)) << c.easting;
        EXPECT_EQ(v.h, c.height) << c.easting;
        EXPECT_EQ(v.n, 2000.0) << c.easting;
        if (c.height == 0.0) {
            EXPECT_EQ(v.index, 0) << c.easting;
        }
        MSK_LOE(v.mask);
        POZ_LOE(v.f);
    }
}

// Asked whether it shows a change, the field answers with the state of the
// sub-field the user changed: the number, the easting or the northing.
TEST_F(MarkedPointField, ChangeStateOfTheSubFieldTyped) {
    add("100", 1000.0, 2000.0, 55.5);
    struct Case {
        const char* keys;
        bool changed;
    };
    const Case cases[] = {{"<Alt+Enter>", false},
                          {"100\n<Tab>\n<Alt+Enter>", true},
                          {"<Tab>\n<End>\n5\n<Alt+Enter>", true},
                          {"<Tab>\n<Tab>\n<End>\n5\n<Alt+Enter>", true}};
    for (const Case& c : cases) {
        Whole v;
        ASSERT_NO_FATAL_FAILURE(open_whole(v));
        script(c.keys);
        run(v.mask);
        int16_t none = 0;
        EXPECT_EQ((POZ_CALL(int16_t{1002}, v.f, &none, &none) & 0x200) != 0, c.changed) << c.keys;
        MSK_LOE(v.mask);
        POZ_LOE(v.f);
    }
}

// Without options and without height and code addresses the field is
// still whole: it keeps the caller's point, shows its number, code and
// height from cells of its own, and takes a typed number on the first of
// its five fields.
TEST_F(MarkedPointField, WithoutAddressesKeepsThePointAndAllSubFields) {
    const int32_t a = add("100", 1000.0, 2000.0, 55.5);
    const int32_t b = add("200", 3000.0, 4000.0, 66.5);
    struct Case {
        const char* typed;  // a number for the cleared field, or nothing
        int32_t index;
        double e, n;
    };
    const Case cases[] = {{nullptr, a, 1000.0, 2000.0}, {"200", b, 3000.0, 4000.0}};
    for (const Case& c : cases) {
        texts(
            {{kMask, mask_test::mask_text(
                         6, 40, {{0, 10, 16}, {1, 10, 4}, {2, 10, 12}, {3, 10, 12}, {4, 10, 10}, {5, 2, 8}, {5, 20, 9}},
                         {"Nummer:", "Kode:", "Rechts:", "Hoch:", "Hoehe:", ""})}});
        const int16_t mask = mask_new(23, kMask, 0, 0);
        double e = 0, n = 0;
        int32_t index = a;
        const int16_t f = MAF_VPKT(int16_t{0}, velk::to_addr(&e), velk::to_addr(&n), 0, 0, velk::to_addr(&index),
                                   int16_t{0}, int16_t{1});
        ASSERT_GT(f, 0);
        EXPECT_EQ(index, a);
        MSK_FELD(int16_t{5}, f, int16_t{1}, mask);
        if (c.typed != nullptr) {
            std::string erase = "<End>\n";
            for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
            script(erase + c.typed + "\n<Tab>\n<Alt+Enter>");
        } else {
            script("<Alt+Enter>");
        }
        run(mask);
        velk::addr32_t at = 0;
        int16_t none = 0;
        POZ_CALL(int16_t{1001}, f, &at, &none);
        ASSERT_NE(at, 0u);
        EXPECT_EQ(std::string(velk::from_addr<char>(at), 16), field(c.typed != nullptr ? c.typed : "100", 16));
        EXPECT_EQ(index, c.index) << c.typed;
        EXPECT_EQ(e, c.e) << c.typed;
        EXPECT_EQ(n, c.n) << c.typed;
        MSK_LOE(mask);
        POZ_LOE(f);
    }
}

// The height beside the coordinates has as many decimals as they have:
// four in a project with four decimals (flag bit 1), railway or not.
TEST_F(MarkedPointField, HeightShowsTheDecimalsOfTheCoordinates) {
    add("100", 1000.0, 2000.0, 55.5);
    const struct {
        uint16_t flags;
        const char *easting, *height;
    } cases[] = {
        {0, "1000.000", "55.500"}, {1 << 1, "1000.0000", "55.5000"}, {(1 << 1) | (1 << 2), "1000.0000", "55.5000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        velk::runinfo::project().flags = c.flags;
        Whole v;
        ASSERT_NO_FATAL_FAILURE(open_whole(v));
        mask_test::seen().clear();
        script("100\n<Tab>\n<Alt+Enter>");
        run(v.mask);
        // What the mask showed while it waited after the number.
        ASSERT_FALSE(mask_test::seen().empty());
        const std::vector<std::string>& rows = mask_test::seen().back().rows;
        ASSERT_GT(rows.size(), 4u);
        const auto shown = [](const std::string& row, size_t width) {
            std::string t = row.substr(10, width);  // an edit field fills with '_'
            t.erase(0, t.find_first_not_of(" _"));
            return t.substr(0, t.find_last_not_of(" _") + 1);
        };
        EXPECT_EQ(shown(rows[2], 12), c.easting);
        EXPECT_EQ(shown(rows[4], 10), c.height);
        MSK_LOE(v.mask);
        POZ_LOE(v.f);
    }
}

// A number the field refuses takes nothing over, though the database holds
// a point of that number (the reorganisation's "ERR_" numbers are refused
// on input): the box says so, and the mask and the caller keep the point
// they had, or none.
TEST_F(MarkedPointField, ARefusedNumberTakesNoPointOver) {
    const int32_t a = add("100", 1000.0, 2000.0, 55.5);
    // A number no longer valid gets its "ERR_" number from a rebuild.
    const int32_t bad = add("X", 3000.0, 4000.0, 66.5);
    ptbase::PKS_SATZ r{};
    ASSERT_EQ(PKS_CACHE(int16_t{1}, bad, r), 0);
    std::memcpy(r.key, field("ERRX", 16).data(), 16);
    ASSERT_EQ(PKS_CACHE(int16_t{2}, bad, r), 0);
    ASSERT_EQ(PDB_REORG(int16_t{1}), 0);
    ASSERT_EQ(PDB_PEXI(int16_t{0}, field("ERR_00000001", 16).data(), 16), bad);
    ptmgr::set_message_hook(nullptr);
    const struct {
        int32_t index;  // the caller's point before the input
        double e, n, h;
        const char *easting, *height;  // the mask's rows after the refusal
    } cases[] = {{0, 0.0, 0.0, 0.0, "0.000", "0.000"}, {a, 1000.0, 2000.0, 55.5, "1000.000", "55.500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Whole v;
        v.index = c.index;
        ASSERT_NO_FATAL_FAILURE(open_whole(v));
        std::string erase = "<End>\n";
        for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
        mask_test::seen().clear();
        // The box is closed with Enter; the cursor stays in the number.
        script(erase + "ERR_00000001\n<Tab>\n<Enter>\n<Esc>");
        run(v.mask);
        bool box = false;
        for (const mask_test::Seen& s : mask_test::seen())
            for (const std::string& row : s.rows)
                box = box || row.find("Die Punktnummer ERR_00000001 ist nicht zul") != std::string::npos;
        EXPECT_TRUE(box);
        ASSERT_FALSE(mask_test::seen().empty());
        const std::vector<std::string>& rows = mask_test::seen().back().rows;
        ASSERT_GT(rows.size(), 4u);
        const auto shown_in = [](const std::string& row, size_t width) {
            std::string t = row.substr(10, width);
            t.erase(0, t.find_first_not_of(" _"));
            return t.substr(0, t.find_last_not_of(" _") + 1);
        };
        EXPECT_EQ(shown_in(rows[0], 16), "ERR_00000001");
        EXPECT_EQ(shown_in(rows[2], 12), c.easting);
        EXPECT_EQ(shown_in(rows[4], 10), c.height);
        EXPECT_EQ(v.index, c.index);
        EXPECT_EQ(v.e, c.e);
        EXPECT_EQ(v.n, c.n);
        EXPECT_EQ(v.h, c.h);
        MSK_LOE(v.mask);
        POZ_LOE(v.f);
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

// The objects in the registry that have a record.
int live_objects() {
    int n = 0;
    for (int16_t h = 1; h <= 1024; ++h) {
        velk::addr32_t record = 0;
        n += POZ_ZEIG(h, record) >= 0 && record != 0;
    }
    return n;
}

// Memory refused while the field is made, at each of its allocations: the
// field answers a negative status itself, and neither it nor a sub-field
// made before the refusal stays in the registry.
TEST_F(MarkedPointField, ARefusedAllocationMakesNoFieldAndLeavesNoObject) {
    add("100", 1000.0, 2000.0, 55.5);
    double e = 1000.0, n = 2000.0, h = 0;
    int16_t code = 0;
    int32_t index = 0;
    int before = 0;
    const auto setup = [&] { before = live_objects(); };
    const auto make = [&] {
        return int64_t{MAF_VPKT(int16_t{0}, velk::to_addr(&e), velk::to_addr(&n), velk::to_addr(&h),
                                velk::to_addr(&code), velk::to_addr(&index), int16_t{0}, int16_t{1})};
    };
    const auto check = [&](const plat_test::AllocStep& step, int64_t f) {
        EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
        if (f > 0) {
            EXPECT_EQ(POZ_LOE(static_cast<int16_t>(f)), 0);
        } else {
            EXPECT_TRUE(step.refused) << f;
        }
        EXPECT_EQ(live_objects(), before);
    };
    EXPECT_GT(plat_test::allocation_walk(setup, make, check), 0);
}

class PointPickField : public PointDbTest {
  protected:
    void TearDown() override {
        velk::mask::set_cad_services({});
        ptmgr::set_position_pick_hook(nullptr);
        PointDbTest::TearDown();
    }
    struct Values {
        std::string number = field("", 16);
        double e = 0, n = 0, h = 0;
        int16_t code = 0;
    };
    // The field over three mask fields (no code, no height) or all six.
    int16_t make(int16_t flags, Values& v, bool full, uint16_t mask_flags = 23) {
        if (full)
            texts({{kMask, mask_test::mask_text(7, 60,
                                                {{0, 10, 16},
                                                 {1, 10, 4},
                                                 {1, 16, 40},
                                                 {2, 10, 12},
                                                 {3, 10, 12},
                                                 {4, 10, 10},
                                                 {6, 2, 8},
                                                 {6, 20, 9}},
                                                {"Nummer:", "Kode:", "Rechts:", "Hoch:", "Hoehe:", "", ""})}});
        else
            texts({{kMask, mask_test::mask_text(4, 40, {{0, 10, 16}, {1, 10, 12}, {2, 10, 12}, {3, 2, 8}, {3, 20, 9}},
                                                {"Nummer:", "Rechts:", "Hoch:", ""})}});
        mask_ = mask_new(mask_flags, kMask, 0, 0);
        const int16_t f = MAF_PUK(flags, velk::to_addr(v.number.data()), velk::to_addr(&v.e), velk::to_addr(&v.n),
                                  full ? velk::to_addr(&v.h) : 0, full ? velk::to_addr(&v.code) : 0, int16_t{1});
        EXPECT_GT(f, 0);
        MSK_FELD(static_cast<int16_t>(full ? 6 : 3), f, int16_t{1}, mask_);
        return f;
    }
    void done(int16_t f) {
        MSK_LOE(mask_);
        POZ_LOE(f);
    }
    int16_t mask_ = 0;
};

TEST_F(PointPickField, NumberFillsOrClearsTheOtherSubFields) {
    ptbase::PKT_SATZ p{};
    PDB_PINI(int16_t{0}, p);
    std::memcpy(p.number, field("100", 16).data(), 16);
    p.easting = 1000.0;
    p.northing = 2000.0;
    p.height = 55.5;
    p.code = 42;
    ASSERT_GT(PDB_PNEU(int16_t{0}, int16_t{0x0031}, p), 0);
    struct Case {
        int16_t flags;
        bool full;
        const char* start;  // the number before the input
        const char* keys;
        double e, h;
        int16_t code;
    };
    std::string erase = "<End>\n";
    for (int i = 0; i < 16; ++i) erase += "<Backspace>\n";
    const Case cases[] = {
        {24576, false, "", "100\n", 1000.0, 0.0, 0},  // number, easting, northing only
        {0, true, "", "100\n", 1000.0, 55.5, 42},
        {0, true, "100", erase.c_str(), 0.0, 0.0, 0},        // no point: position cleared
        {4096, true, "100", erase.c_str(), 1000.0, 0.0, 0},  // no point: position kept
    };
    for (const Case& c : cases) {
        Values v;
        v.number = field(c.start, 16);
        v.e = v.n = 7.0;
        v.h = 3.0;
        v.code = 5;
        const int16_t f = make(c.flags, v, c.full);
        script(std::string(c.keys) + "<Tab>\n<Alt+Enter>\n<Esc>");
        run(mask_);
        EXPECT_EQ(v.e, c.e) << c.flags << c.keys;
        if (c.full) {
            EXPECT_EQ(v.h, c.h) << c.flags << c.keys;
            EXPECT_EQ(v.code, c.code) << c.flags << c.keys;
        }
        done(f);
    }
}

// A field showing a secondary system: a typed number brings the point's
// position and height in that system, not zeros.
TEST_F(PointPickField, NumberBringsThePositionInTheShownSystem) {
    const int32_t index = add("100", 1000.0, 2000.0, 55.5);
    ASSERT_GE(PDB_PKO_WR(int16_t{1}, index, int16_t{-1}, int16_t{3}, 3000.5, 4000.25), 0);
    ASSERT_GE(PDB_PHO_WR(int16_t{1}, index, int16_t{-1}, int16_t{4}, 66.75), 0);
    Values v;
    const int16_t f = make(0, v, true);
    ASSERT_EQ(MAF_PUKKSY(int16_t{0}, f, int16_t{3}, int16_t{4}), 0);
    script("100\n<Tab>\n<Alt+Enter>\n<Esc>");
    run(mask_);
    EXPECT_EQ(v.e, 3000.5);
    EXPECT_EQ(v.n, 4000.25);
    EXPECT_EQ(v.h, 66.75);
    done(f);
}

int16_t g_pick_index = 0;
int16_t pick_at_point(double& e, double& n, int32_t& index) {
    e = 1000.0;
    n = 2000.0;
    index = g_pick_index;
    return 0;
}

TEST_F(PointPickField, PickedPositionOfAPointWritesItsNumber) {
    g_pick_index = static_cast<int16_t>(add("100", 1000.0, 2000.0, 55.5));
    velk::mask::set_cad_services({[] { return int16_t{1}; }, nullptr});
    ptmgr::set_position_pick_hook(pick_at_point);
    Values v;
    const int16_t f = make(int16_t{24576 + 16}, v, false, 55);
    script("<Tab>\n<F3>\n<Tab>\n<Alt+Enter>\n<Esc>");
    run(mask_);
    EXPECT_EQ(v.number, field("100", 16));
    EXPECT_EQ(v.e, 1000.0);
    done(f);
}

TEST_F(PointPickField, QueriesAboutAPositionAndOthers) {
    Values v;
    v.e = 1.0e300;
    v.n = 5.0;
    const int16_t f = make(int16_t{24576}, v, false);
    EXPECT_EQ(MAF_PUKINF(int16_t{2}, f), 0);
    EXPECT_EQ(MAF_PUKINF(int16_t{3}, f), -1);
    v.e = 4.0;
    EXPECT_EQ(MAF_PUKINF(int16_t{2}, f), 1);
    done(f);
}

}  // namespace
}  // namespace ptmgr_test
