// Survey settings records, the projection and ellipsoid tables, the mapping
// parameters of the main position system and the area reductions.
#include "survey/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace {

// Checks the settings records of configuration file 2, the projection parameters and the area
// reductions derived from them, mostly by patching bytes at fixed offsets and looking at the
// results. Settings gives its tests a fresh file in a temporary directory and a query that answers
// the main system's kind from g_kind; SettingsWithPoints removes that query, so the kind comes
// from the coordinate-system table. A reduction draws on several records: switches, factors and
// minimum from 11531, easting, height and Earth radius from 11525, projection kind from 11521.
constexpr double kDeg = std::numbers::pi / 180.0;

// 1 stands for a superior system, to which mapping and reductions apply, 2 for a local one.
int16_t g_kind = 1;
int16_t kind() { return g_kind; }

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        old_ = std::filesystem::current_path();
        // Must precede CNFNEU, which creates the project file in the current directory.
        std::filesystem::current_path(dir_.path());
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        g_kind = 1;
        survey::set_main_system_kind(kind);
    }
    void TearDown() override {
        survey::set_main_system_kind(nullptr);
        CNF_RESET();
        // The directory is left here because dir_ is destroyed only after TearDown.
        std::filesystem::current_path(old_);
        block::heap_reset();
    }
    // Changes a record in place: reads it, lets `edit` change it, writes it.
    template <typename Edit>
    static void change(int16_t number, int16_t length, Edit edit) {
        std::vector<uint8_t> r(static_cast<size_t>(length));
        CNF_LES(int16_t{2}, number, velk::to_addr(r.data()), length);
        edit(r.data());
        // A failing ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(CNF_SHR(int16_t{2}, number, velk::to_addr(r.data()), length), 0);
    }
    // Copied bytewise because the doubles lie at offsets such as 26 and 18, which are not
    // multiples of 8.
    static void put_r8(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
    static double get_r8(const uint8_t* p) {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    plat_test::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(Settings, FirstReadWritesTheDefaults) {
    using Reader = void (*)(void*, int16_t&);
    struct Case {
        Reader read;
        int16_t number, length, version;
    };
    const Case cases[] = {{EINS_KSY_LES, 11521, 384, 2}, {EINS_GVG_LES, 11525, 64, 1}, {EINS_MWR_LES, 11531, 132, 2}};
    for (const Case& c : cases) {
        // Filled with 0xEE so that bytes the reader failed to set would differ from the stored
        // record.
        std::vector<uint8_t> r(static_cast<size_t>(c.length), 0xEE);
        int16_t st = 9;
        c.read(r.data(), st);
        // Status 1 means the defaults were stored, 0 that a valid record was read; the second read
        // must therefore give 0.
        EXPECT_EQ(st, 1) << c.number;
        EXPECT_EQ(velk::get_i16(r.data()), c.version);
        std::vector<uint8_t> stored(static_cast<size_t>(c.length));
        EXPECT_EQ(CNF_LES(int16_t{2}, c.number, velk::to_addr(stored.data()), c.length), c.length);
        EXPECT_EQ(stored, r);
        c.read(r.data(), st);
        EXPECT_EQ(st, 0) << c.number;
    }
    std::vector<uint8_t> k(384), g(64), m(132);
    int16_t st = 0;
    EINS_KSY_LES(k.data(), st);
    EXPECT_EQ(velk::get_i16(&k[74]), 1);
    EXPECT_EQ(velk::get_i16(&k[76]), 1);
    EXPECT_EQ(velk::get_i16(&k[94]), 1);
    EXPECT_EQ(k[2], ' ');
    EINS_GVG_LES(g.data(), st);
    EXPECT_EQ(get_r8(&g[26]), 6370000.0);
    EXPECT_EQ(get_r8(&g[18]), 50.0);

    // Another version: replaced by the defaults.
    change(11531, 132, [](uint8_t* r) {
        // The current version is 2, so with 1 here the switch at 20 and the factor 2.0 at 68 must
        // both be discarded.
        velk::put_le16(r, 1);
        velk::put_le16(r + 20, 1);
        put_r8(r + 68, 2.0);
    });
    EINS_MWR_LES(m.data(), st);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(velk::get_i16(&m[20]), 0);
    EXPECT_EQ(get_r8(&m[68]), 1.0);
    EXPECT_EQ(get_r8(&m[108]), 0.0);
    EXPECT_EQ(get_r8(&m[44]), 0.13);
    change(11531, 132, [](uint8_t* r) { velk::put_le16(r + 30, 77); });
    EXPECT_EQ(EINS_MWR_GET(2), 77);
    EXPECT_EQ(EINS_MWR_GET(3), -1);
}

TEST_F(Settings, ProjectionSystemsAndMappingOfTheMainSystem) {
    // A word for the system number and six doubles: 2 + 6 * 8 = 50 bytes.
    uint8_t g[50];
    ASSERT_EQ(GAUSYS_PAR(0, 3, g), 0);
    EXPECT_EQ(velk::get_i16(g), 3);
    EXPECT_EQ(get_r8(g + 2), 500000.0);
    EXPECT_EQ(get_r8(g + 10), 0.0);
    EXPECT_NEAR(get_r8(g + 18), 6 * kDeg, 1e-15);
    EXPECT_NEAR(get_r8(g + 26), -183 * kDeg, 1e-15);
    EXPECT_EQ(get_r8(g + 34), 0.0);
    EXPECT_EQ(get_r8(g + 42), 0.9996);
    std::memset(g, 0x5A, sizeof g);
    EXPECT_EQ(GAUSYS_PAR(0, 5, g), -1);
    EXPECT_EQ(g[0], 0x5A);  // unchanged

    int32_t zone = 0;
    double fe, fn, zw, mo, zf, c, ep2, m0, lon;
    auto abb = [&] { return EINS_ABB_LES(0, zone, fe, fn, zw, mo, zf, c, ep2, m0, lon); };
    change(11521, 384, [](uint8_t* r) {
        // Keeps the version at 2; any other number would make the next read put the defaults back.
        velk::put_le16(r, 2);
        velk::put_le16(r + 74, 1);
        velk::put_le16(r + 76, 1);
        // The central meridian is stored in degrees, while EINS_ABB_LES returns it in radians.
        put_r8(r + 78, 9.0);
        velk::put_le16(r + 94, 3);
    });
    ASSERT_EQ(abb(), 0);
    // Zones are 6 degrees wide and counted from -183, so meridian 9 gives (9 + 183) / 6 = 32.
    EXPECT_EQ(zone, 32);
    EXPECT_EQ(m0, 0.9996);
    EXPECT_NEAR(mo, -183 * kDeg, 1e-15);
    EXPECT_NEAR(lon, 9 * kDeg, 1e-15);
    // The polar radius of curvature a * a / b from the Bessel axes, about 6398786.85.
    EXPECT_NEAR(c, 6377397.155 * 6377397.155 / 6356078.963, 1e-6);

    change(11521, 384, [](uint8_t* r) { velk::put_le16(r + 94, 1); });
    ASSERT_EQ(abb(), 0);
    // Zone -1 says that the easting itself carries the zone, in its millions, which is why zf is
    // 1000000.
    EXPECT_EQ(zone, -1);
    EXPECT_EQ(zf, 1000000.0);

    g_kind = 2;  // a local main system: no mapping, but the ellipsoid constants
    EXPECT_EQ(abb(), -1);
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(fe + fn + zw + mo + zf + m0, 0.0);
    EXPECT_NEAR(c, 6377397.155 * 6377397.155 / 6356078.963, 1e-6);
    // The second eccentricity squared, (a * a - b * b) / (b * b), is about 0.00672 for Bessel.
    EXPECT_GT(ep2, 0.0067);
}

TEST_F(Settings, UnwritableProjectFileKeepsTheDefaultEllipsoid) {
    // The reset makes the store forget the project file before it is deleted, so the read below
    // can neither load nor save a record.
    CNF_RESET();
    ASSERT_TRUE(std::filesystem::remove("VELK7.PRD"));
    std::vector<uint8_t> k(384);
    int16_t st = 0;
    EINS_KSY_LES(k.data(), st);
    ASSERT_EQ(st, -1);  // neither read nor stored: the defaults in the buffer
    int32_t zone = 7;
    // Preset to 1 so that the zeros checked below must come from the call.
    double fe = 1, fn = 1, zw = 1, mo = 1, zf = 1, c = 0, ep2 = 0, m0 = 1, lon = 1;
    EXPECT_EQ(EINS_ABB_LES(int16_t{0}, zone, fe, fn, zw, mo, zf, c, ep2, m0, lon), -1);
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(fe + fn + zw + mo + zf + m0 + lon, 0.0);
    EXPECT_NEAR(c, 6377397.155 * 6377397.155 / 6356078.963, 1e-6);  // Bessel
    EXPECT_GT(ep2, 0.0067);
}

TEST_F(Settings, AreaReductions) {
    int16_t st = 0;
    std::vector<uint8_t> r(132);
    // These three reads store the default records, which change() needs in place before it can
    // edit them.
    EINS_MWR_LES(r.data(), st);
    std::vector<uint8_t> gv(64);
    EINS_GVG_LES(gv.data(), st);
    std::vector<uint8_t> k(384);
    EINS_KSY_LES(k.data(), st);

    g_kind = 2;
    EXPECT_EQ(FLAE_RED_URB(0, 500.0, st), 500.0);
    EXPECT_EQ(st, 101);
    g_kind = 1;
    EXPECT_EQ(FLAE_RED_URB(0, 500.0, st), 500.0);  // every switch off
    EXPECT_EQ(st, 0);
    change(11531, 132, [](uint8_t* m) { put_r8(m + 108, 100.0); });
    // An area equal to the minimum is not yet reduced: 100 against 100 gives 102 and the area as
    // it was.
    EXPECT_EQ(FLAE_RED_URB(0, 100.0, st), 100.0);
    EXPECT_EQ(st, 102);
    change(11531, 132, [](uint8_t* m) {
        put_r8(m + 108, 0.0);
        velk::put_le16(m + 20, 1);
    });
    change(11525, 64, [](uint8_t* g) { put_r8(g + 10, 637.0); });
    // Height over radius is 637 / 6370000 = 0.0001, so the area grows by 1.0001 squared: 10000 *
    // 1.00020001 = 10002.0001.
    EXPECT_NEAR(FLAE_RED_URB(0, 10000.0, st), 10002.0001, 1e-9);
    EXPECT_EQ(st, 4);

    // The projection term alone at y = R/100: kind 1 -y^2/(2R^2), kind 2 half of it.
    const double r0 = 6370000.0;
    // FLR_KORR returns the relative correction, hence the - 1; FLAE_RED_URB returns the corrected
    // area. With y = R/100 the length term is 0.0001 / 2 = 0.00005, squared for an area.
    EXPECT_NEAR(FLR_KORR(2, 1.0, r0, r0 / 100, 0, 1, 1), std::pow(1 - 0.00005, 2) - 1, 1e-15);
    EXPECT_NEAR(FLR_KORR(1, 1.0, r0, r0 / 100, 0, 1, 1), std::pow(1 - 0.000025, 2) - 1, 1e-15);
    change(11531, 132, [](uint8_t* m) {
        velk::put_le16(m + 20, 0);
        velk::put_le16(m + 24, 1);
    });
    change(11525, 64, [&](uint8_t* g) { put_r8(g + 2, r0 / 100); });
    EXPECT_NEAR(FLAE_RED_URB(0, 1.0, st), std::pow(1 - 0.00005, 2), 1e-15);
    EXPECT_EQ(st, 2);
    // Projection kind 2 halves the term to 0.000025 and is reported as flag 1 instead of 2.
    change(11521, 384, [](uint8_t* m) { velk::put_le16(m + 74, 2); });
    EXPECT_NEAR(FLAE_RED_URB(0, 1.0, st), std::pow(1 - 0.000025, 2), 1e-15);
    EXPECT_EQ(st, 1);
    // No Earth radius: no correction, the flags still reported.
    change(11525, 64, [](uint8_t* g) { put_r8(g + 26, 0.0); });
    EXPECT_EQ(FLAE_RED_URB(0, 1.0, st), 1.0);
    EXPECT_EQ(st, 1);
    // The legal-metre and scale factors divide; a zero factor gives no correction.
    EXPECT_NEAR(FLR_KORR(8, 1.0, r0, 0, 0, 2.0, 1.0), -0.75, 1e-15);
    // The check before this one divides by 2 squared: 1/4 - 1 = -0.75. Here 24 = 8 + 16 switches
    // on both factors, and the zero one must not lead to a division.
    EXPECT_EQ(FLR_KORR(24, 1.0, r0, 0, 0, 0.0, 1.0), 0.0);
}

// Without a query of its own the kind comes from the coordinate-system
// table for the point database's main position system.
class SettingsWithPoints : public Settings {
  protected:
    void SetUp() override {
        Settings::SetUp();
        // Has to follow the base SetUp, which installs the query that this class does without.
        survey::set_main_system_kind(nullptr);
        block::blocks_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        forget();
    }
    void TearDown() override {
        // The point database is closed while its blocks and indexes still exist; only then is
        // their state dropped.
        PDB_ZU(int16_t{0});
        forget();
        block::blocks_reset();
        Settings::TearDown();
    }
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
};

TEST_F(SettingsWithPoints, MainSystemKindComesFromTheCoordinateSystemTable) {
    int16_t status = 0;
    EXPECT_EQ(FLAE_RED_URB(int16_t{0}, 500.0, status), 500.0);
    EXPECT_EQ(status, 101);             // no point database: kind unknown
    ASSERT_EQ(PDB_AUF(int16_t{0}), 0);  // makes the coordinate-system table too
    EXPECT_EQ(FLAE_RED_URB(int16_t{0}, 500.0, status), 500.0);
    EXPECT_EQ(status, 0);  // system 1 is a superior system: reductions apply (none switched on)
    int32_t zone = 0;
    double fe = 0, fn = 0, zw = 0, mo = 0, zf = 0, c = 0, ep2 = 0, m0 = 0, lon = 0;
    EXPECT_EQ(EINS_ABB_LES(int16_t{0}, zone, fe, fn, zw, mo, zf, c, ep2, m0, lon), 0);
    EXPECT_EQ(zone, -1);  // Gauss system 1 carries the zone in the easting
    // The table is looked up again for the next call, so losing the file shows at once.
    std::filesystem::remove("KORSYS.STB");
    EXPECT_EQ(FLAE_RED_URB(int16_t{0}, 500.0, status), 500.0);
    EXPECT_EQ(status, 101);  // no coordinate-system table: kind unknown
}

}  // namespace
