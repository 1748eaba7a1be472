// The settings masks of the point presets, the point-data changers, the
// behaviour at existing numbers and the coordinate input.
#include <gtest/gtest.h>

#include <vector>

#include "iofail_walk.h"
#include "platform/files.h"
#include "pointdb_fixture.h"
#include "ptmgr/checks.h"
#include "ptmgr/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace ptmgr_test {
namespace {

class SettingsMasks : public PointDbTest {
  protected:
    // True when a row of a shown window contains the text.
    static bool on_screen(const std::string& text) {
        for (const mask_test::Seen& s : mask_test::seen())
            for (const std::string& row : s.rows)
                if (row.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SettingsMasks, PresetsShowTheNextStarNumberAndTheBasesFirstFreeNumber) {
    add("B1", 1, 1);
    char star[16];
    const std::string none = field("", 16);
    ASSERT_EQ(PVW_PNR_STERN(int16_t{0}, int16_t{1}, none.data(), 16, star, 16), 0);
    // Numbering mode, star number (display only), then the base.
    script("<Tab>\nB\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PINI(int16_t{0}, int16_t{0}), 1);
    std::string shown_star(star, 16);
    shown_star.erase(shown_star.find_last_not_of(' ') + 1);
    EXPECT_TRUE(on_screen(shown_star));
    EXPECT_TRUE(on_screen("B2"));
    uint8_t r[128];
    ASSERT_EQ(PVW_CNF_LES(int16_t{0}, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128}, velk::to_addr(r)), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 4), 16), field("B", 16));
    EXPECT_EQ(velk::get_i16(r + 2), 1);  // the default numbering kept
    EXPECT_EQ(PBH_MSK_PINI(int16_t{1}, int16_t{0}), -9);
}

TEST_F(SettingsMasks, SmallFactorKeepsTheChangeMaskOpenWhateverItsSwitch) {
    for (const size_t at : {size_t{148}, size_t{156}, size_t{164}}) {
        uint8_t r[256];
        ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
        velk::put_f64(r + 148, 1.0);
        velk::put_f64(r + 156, 1.0);
        velk::put_f64(r + 164, 1.0);
        velk::put_f64(r + at, 0.0005);  // its switch stays no
        ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
        shown().clear();
        script("<Alt+Enter>\n<Esc>");
        EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 0) << at;
        ASSERT_EQ(shown().size(), 1u) << at;
        EXPECT_EQ(shown()[0].text, 7292);
    }
    // Usable factors: stored.
    uint8_t r[256];
    ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
    velk::put_f64(r + 148, 2.0);
    velk::put_f64(r + 156, -1.0);
    velk::put_f64(r + 164, 1.0);
    ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    shown().clear();
    script("<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PAND(int16_t{0}, int16_t{0}), 1);
    EXPECT_TRUE(shown().empty());
}

TEST_F(SettingsMasks, MergeBehaviourIsChosenAndStored) {
    // "Nachfragen" typed into the behaviour choice; Esc stores nothing.
    script("N\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 1);
    uint8_t r[128];
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 5);
    EXPECT_EQ(velk::get_i16(r + 8), -1);  // the protocol switch as it was
    script("A\n<Esc>");
    EXPECT_EQ(PBH_MSK_PSHR(int16_t{0}, int16_t{0}), 0);
    ASSERT_EQ(PVW_EINS_11509(int16_t{1}, r), 0);
    EXPECT_EQ(velk::get_i16(r + 2), 5);
}

TEST_F(SettingsMasks, CursorPlaceChoiceIsStoredAsItsPlace) {
    // Easting: "1. Stelle vor dem Punkt" is choice 8, place 1.
    script("<Tab>\n1\n<Alt+Enter>");
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{0}), 1);
    uint8_t c[128], h[132];
    ASSERT_EQ(PVW_EINS_KOOR(int16_t{1}, c), 0);
    ASSERT_EQ(PVW_EINS_HOE(int16_t{1}, h), 0);
    EXPECT_EQ(velk::get_i16(c + 10), 1);
    EXPECT_EQ(velk::get_i16(c + 14), 3);  // the northing's default place kept
    EXPECT_EQ(velk::get_i16(h + 6), 2);
    EXPECT_EQ(PBH_MSK_KOOR(int16_t{0}, int16_t{1}), -9);
}

TEST_F(SettingsMasks, MarkerCrossNeedsAPositionAndAKnownKind) {
    const int32_t with = add("1", 10.0, 20.0), without = add("2", 0, 0, 0, 0x0001);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{1}, int16_t{1}, int16_t{4}, with), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{3}, int16_t{4}, with), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{1}, int16_t{4}, without), -9);
    EXPECT_EQ(PVW_KREUZ_ZEI(int16_t{0}, int16_t{2}, int16_t{4}, with), 0);
}

// Each settings mask confirmed with a change while the k-th call on the
// project file fails (and comes back short): its record reads back as
// before or as after; stored is answered only when it is after, and a
// change not stored is told.
TEST_F(SettingsMasks, AChangeTheProjectFileDoesNotTakeIsTold) {
    struct Mask {
        const char* name;
        int16_t (*run)(const int16_t&, const int16_t&);
        int16_t record, version, length, defaults;
        const char* keys;
    };
    const Mask masks[] = {
        {"PBH_MSK_PINI", &PBH_MSK_PINI, 11506, 3, 128, 7278, "<Tab>\nB\n<Tab>\n<Alt+Enter>"},
        {"PBH_MSK_PSHR", &PBH_MSK_PSHR, 11509, 7, 128, 7308, "N\n<Alt+Enter>"},
        {"PBH_MSK_ABW", &PBH_MSK_ABW, 11508, 1, 128, 7298, "<Tab>\n0.5\n<Tab>\n<Alt+Enter>"},
        {"PBH_MSK_PSPEI", &PBH_MSK_PSPEI, 11510, 1, 128, 7447, "J\n<Alt+Enter>"},
        {"PBH_MSK_KOOR", &PBH_MSK_KOOR, 11516, 3, 128, 7244, "<Tab>\n1\n<Alt+Enter>"},
    };
    const int16_t kind = 2;
    for (const Mask& m : masks) {
        SCOPED_TRACE(m.name);
        // Before: the defaults with a mark in the record's unused end.
        std::vector<uint8_t> before(static_cast<size_t>(m.length));
        ASSERT_EQ(PVW_CNF_LES(int16_t{0}, m.version, m.record, m.defaults, m.length, velk::to_addr(before.data())), 0);
        before.back() = 0x5A;
        const auto setup = [&] {
            ASSERT_EQ(CNFSHR(kind, m.record, before.data(), m.length), 0);
            shown().clear();
            script(m.keys);
        };
        const auto stored = [&] {
            std::vector<uint8_t> r(static_cast<size_t>(m.length) + 16);
            const int16_t got = CNFLES(kind, m.record, r.data(), static_cast<int16_t>(r.size()));
            r.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
            return r;
        };
        setup();
        ASSERT_EQ(m.run(int16_t{0}, int16_t{0}), 1);
        const std::vector<uint8_t> after = stored();
        ASSERT_NE(after, before) << "the keys change nothing";
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short");
            const plat_test::Walk walk{setup, [&] { return int64_t{m.run(int16_t{0}, int16_t{0})}; },
                                       [&](bool failed, int64_t result) {
                                           const std::vector<uint8_t> got = stored();
                                           EXPECT_TRUE(got == before || got == after) << "a mix, result " << result;
                                           if (result == 1 || !failed) {
                                               EXPECT_EQ(result, 1);
                                               EXPECT_TRUE(got == after) << "told as stored, but not stored";
                                           }
                                           if (failed && got != after) {
                                               EXPECT_LT(result, 0);
                                               EXPECT_TRUE(was_shown(23608)) << "the change lost without a word";
                                           }
                                       }};
            EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK7.PRD"), 0);
        }
    }
}

}  // namespace
}  // namespace ptmgr_test
