// Coordinate systems: bounds, automatic creation, the table editor's guard
// of the main systems, the choice table and the system group of masks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "ptbase/pdb.h"
#include "ptmgr/korsys.h"
#include "velk/edit.h"
#include "object_walk.h"
#include "ptmgr_fixture.h"

namespace ptmgr_test {
namespace {

class Korsys : public PtmgrTest {
  protected:
    void SetUp() override {
        PtmgrTest::SetUp();
        ASSERT_EQ(PDB_KOSY_INI(int16_t{0}), 1);
    }
    static int16_t make(int16_t kind, const std::string& short_name, int16_t options = 0) {
        const std::string s = field(short_name, 8), l = field(short_name + " lang", 40);
        return KOSY_AUTO(options, kind, s.data(), 8, l.data(), 40);
    }
    static std::vector<int16_t> numbers() {
        std::vector<int16_t> out;
        KosySatz r{};
        for (int16_t n = 1; n < 40; ++n)
            if (KOSY_FIND(int16_t{1}, int16_t{0}, n, "", 0, "", 0, r) > 0) out.push_back(n);
        return out;
    }
};

TEST_F(Korsys, BoundsIncludeTheirEdges) {
    ASSERT_EQ(make(2, "LOK"), 3);
    struct Case {
        int16_t system;
        double e, n;
        int16_t inside;
    };
    const Case cases[] = {
        {3, 10000.0, -10000.0, 1},  // exactly on two bounds
        {3, 0.0, 0.0, 1},          {3, 10000.001, 0.0, 0},
        {3, 0.0, -10000.001, 0},   {9, 0.0, 0.0, 0},  // not in the table
    };
    for (const Case& c : cases) EXPECT_EQ(KOSY_IN_GRENZ(c.system, c.e, c.n), c.inside) << c.e << " " << c.n;
    double e0 = 1, n0 = 1, e1 = 1, n1 = 1;
    EXPECT_EQ(KOSY_MIMA(int16_t{9}, e0, n0, e1, n1), -9);
    EXPECT_EQ(e0 + n0 + e1 + n1, 0.0);
}

TEST_F(Korsys, AutoCreatesFromThreeUpAndFindsWithBitFour) {
    EXPECT_EQ(make(2, "A"), 3);
    EXPECT_EQ(make(4, "B"), 4);
    EXPECT_EQ(make(2, "A"), -99);       // exists
    EXPECT_EQ(make(2, "A", 16), 3);     // bit 4: its number
    EXPECT_EQ(make(2, "ZZ", 16), -99);  // bit 4 creates nothing
    EXPECT_EQ(make(1, "A"), 5);         // another kind is another system
    EXPECT_EQ(numbers(), std::vector<int16_t>({1, 2, 3, 4, 5}));
    const std::string s = field("", 8), l = field("Langname", 40);
    EXPECT_EQ(KOSY_AUTO(int16_t{1}, int16_t{4}, s.data(), 8, l.data(), 40), 6);  // by long name
    EXPECT_EQ(KOSY_AUTO(int16_t{17}, int16_t{4}, s.data(), 8, l.data(), 40), 6);
    KosySatz r{};
    ASSERT_GT(KOSY_FIND(int16_t{1}, int16_t{0}, int16_t{4}, "", 0, "", 0, r), 0);
    EXPECT_EQ(r.kind, 4);
    EXPECT_EQ(r.easting_min, -10000.0);
    EXPECT_EQ(r.northing_max, 10000.0);
    char shortn[8], longn[40], remark[100];
    int16_t kind = 0;
    EXPECT_EQ(KOSY_NBBA(int16_t{4}, shortn, 8, longn, 40, remark, 100, kind), 0);
    EXPECT_EQ(std::string(shortn, 8), field("B", 8));
    EXPECT_EQ(std::string(remark, 100), field("", 100));
    // Without the table nothing is made.
    std::filesystem::remove("KORSYS.STB");
    EXPECT_EQ(make(2, "C"), -99);
}

TEST_F(Korsys, EditorKeepsTheMainSystems) {
    ASSERT_EQ(make(2, "LOK"), 3);
    script("<Ctrl+D>\n<Down>\n<Ctrl+D>\n<Esc>");
    EXPECT_EQ(KOSY_EDIT(int16_t{0}, int16_t{1}), 0);
    int deletes = 0;
    for (const Shown& s : shown()) deletes += s.text == 7208 ? 1 : 0;
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(numbers(), std::vector<int16_t>({1, 2, 3}));
    EXPECT_EQ(KOSY_EDIT(int16_t{1}, int16_t{1}), -1);
    std::filesystem::remove("KORSYS.STB");
    shown().clear();
    EXPECT_EQ(KOSY_EDIT(int16_t{0}, int16_t{1}), -1);
    EXPECT_TRUE(was_shown(7210));
}

// The main position system edited in its mask while the table cannot be
// written back (read-only file): the editor says so and answers -99; the
// file keeps what it held. Looking without a change writes nothing.
TEST_F(Korsys, EditorThatCannotWriteBackSaysSo) {
    ASSERT_EQ(make(2, "LOK"), 3);
    ASSERT_EQ(plat::file_set_attributes("KORSYS.STB", plat::kAttrReadOnly), 0);
    const auto short_name = [] {
        char s[8], l[40], r[100];
        int16_t kind = 0;
        KOSY_NBBA(int16_t{1}, s, 8, l, 40, r, 100, kind);
        return std::string(s, 8);
    };
    const std::string before = short_name();
    script("<Esc>");
    EXPECT_EQ(KOSY_EDIT(int16_t{0}, int16_t{1}), 0);
    EXPECT_FALSE(was_shown(23603));
    script("<Enter>\nNEU\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(KOSY_EDIT(int16_t{0}, int16_t{1}), -99);
    EXPECT_TRUE(was_shown(23603));
    EXPECT_EQ(short_name(), before);
    ASSERT_EQ(plat::file_set_attributes("KORSYS.STB", plat::kAttrNormal), 0);
    script("<Enter>\nNEU\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(KOSY_EDIT(int16_t{0}, int16_t{1}), 0);
    EXPECT_NE(short_name(), before);
}

// The mask of the main position system with the registry full at each
// object the editor and the mask make: a mask short of a field never runs,
// so what the user typed never lands in the field after a missing one; a
// mask the user saw stores the names as typed.
TEST_F(Korsys, MainSystemMaskShortOfAFieldStoresNothing) {
    const auto names = [] {
        char s[8], l[40], r[100];
        int16_t kind = 0;
        KOSY_NBBA(int16_t{1}, s, 8, l, 40, r, 100, kind);
        return std::make_pair(std::string(s, 8), std::string(l, 40));
    };
    const auto bytes = [] {
        std::ifstream in("KORSYS.STB", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string table = bytes();
    const auto before = names();
    bool failed_seen = false;
    object_walk(
        [&] {
            std::ofstream("KORSYS.STB", std::ios::binary | std::ios::trunc) << table;
            // The short and the long name of system 1.
            script("<Enter>\nNEU\n<Tab>\nLANG\n<Alt+Enter>\n<Esc>\n<Esc>");
        },
        [] { return int64_t{KOSY_EDIT(int16_t{0}, int16_t{1})}; },
        [&](bool fired, int64_t) {
            const auto now = names();
            if (now.first == field("NEU", 8)) {
                EXPECT_EQ(now.second, field("LANG", 40)) << "stored, though not as typed";
                return;
            }
            EXPECT_TRUE(fired);
            EXPECT_TRUE(now == before) << "stored by a mask short of a field: " << now.first << "|" << now.second;
            failed_seen = true;
        });
    EXPECT_TRUE(failed_seen);
}

TEST_F(Korsys, ChoiceWithBitTwelveNeverOffersTheMainSystems) {
    ASSERT_EQ(make(2, "LOK"), 3);
    ASSERT_EQ(make(4, "HOE"), 4);
    int16_t number = 0;
    script("<Enter>");
    EXPECT_EQ(KOSY_WAHL(int16_t{0x1000}, int16_t{1}, int16_t{0}, number), 13);
    EXPECT_EQ(number, 3);
    number = 0;
    script("<Enter>");
    EXPECT_EQ(KOSY_WAHL(int16_t{0x1000}, int16_t{1}, int16_t{4}, number), 13);
    EXPECT_EQ(number, 4);
    number = 2;  // opens on the given system
    script("<Enter>");
    EXPECT_EQ(KOSY_WAHL(int16_t{0}, int16_t{1}, int16_t{0}, number), 13);
    EXPECT_EQ(number, 2);
    number = 0;
    script("<End>\n<Enter>");
    EXPECT_EQ(KOSY_WAHL(int16_t{0x1000}, int16_t{1}, int16_t{0}, number), 13);
    EXPECT_EQ(number, 4);
    std::filesystem::remove("KORSYS.STB");
    EXPECT_LT(KOSY_WAHL(int16_t{0}, int16_t{1}, int16_t{0}, number), 0);
    EXPECT_TRUE(was_shown(7210));
}

TEST_F(Korsys, GroupFieldFillsTheNamesAndRefusesUnknownSystems) {
    ASSERT_EQ(make(2, "LOK"), 3);
    texts({{kMask, mask_test::mask_text(3, 60, {{0, 10, 3}, {0, 20, 8}, {1, 10, 40}, {2, 5, 8}, {2, 20, 9}},
                                        {"System:", "", ""})}});
    const int16_t mask = mask_new(23, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    int16_t number = 0;
    char shortn[8], longn[40];
    std::memset(shortn, 'x', 8);
    std::memset(longn, 'x', 40);
    const int16_t h = MAF_KOSY(int16_t{2}, int16_t{1}, int16_t{0}, velk::to_addr(&number), velk::to_addr(shortn),
                               velk::to_addr(longn), 0, 0, 0, 0, 0, int16_t{1});
    ASSERT_GT(h, 0);
    bind(mask, h, 1, 3);
    // 9 is refused with 7215, then 3 is taken with its names.
    script("9\n<Tab>\n3\n<Tab>\n<Alt+Enter>");
    run(mask);
    ASSERT_TRUE(was_shown(7215));
    EXPECT_EQ(shown()[0].insert, "9");
    EXPECT_EQ(number, 3);
    EXPECT_EQ(std::string(shortn, 8), field("LOK", 8));
    EXPECT_EQ(std::string(longn, 40), field("", 40));  // made by short name: no long name
    MSK_LOE(mask);
}

// With option bit 8 (as the information masks give it) the group only
// shows the system: the cursor does not go into its fields.
TEST_F(Korsys, GroupWithOptionBitEightOnlyShowsTheSystem) {
    ASSERT_EQ(make(2, "LOK"), 3);
    texts({{kMask, mask_test::mask_text(4, 60, {{0, 10, 8}, {1, 10, 3}, {1, 20, 8}, {2, 10, 40}, {3, 5, 8}, {3, 20, 9}},
                                        {"Text:", "System:", "", ""})}});
    const int16_t mask = mask_new(23, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    char text[8];
    std::memset(text, ' ', 8);
    bind(mask, EDT_TEXT(int16_t{0}, int16_t{8}, int16_t{0}, int16_t{7}, velk::to_addr(text), int16_t{8}, int16_t{1}),
         1);
    int16_t number = 3;
    char shortn[8], longn[40];
    const int16_t h = MAF_KOSY(int16_t{256 + 2}, int16_t{1}, int16_t{0}, velk::to_addr(&number), velk::to_addr(shortn),
                               velk::to_addr(longn), 0, 0, 0, 0, 0, int16_t{2});
    ASSERT_GT(h, 0);
    bind(mask, h, 2, 3);
    // Tab passes over the group onto the OK button; back with Shift+Tab.
    script("<Tab>\n9\n<Shift+Tab>\nY\n<Alt+Enter>");
    run(mask);
    EXPECT_FALSE(was_shown(7215));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(std::string(shortn, 8), field("LOK", 8));
    EXPECT_EQ(std::string(text, 8).substr(0, 1), "Y");  // the keys went to the text field
    MSK_LOE(mask);
}

}  // namespace
}  // namespace ptmgr_test

#include "pointdb_fixture.h"
#include "survey/settings.h"

namespace ptmgr_test {
namespace {

class KorsysMainKind : public PointDbTest {};

TEST_F(KorsysMainKind, SurveyingAsksTheKindOfTheMainPositionSystem) {
    ASSERT_GE(PDB_KOSY_INI(int16_t{0}), 0);  // the database made the table already
    ASSERT_EQ(PDB_INFO(int16_t{20}), 1);
    const auto kind = [] {
        double y = 0, k1 = 0, k2 = 0, h = 0, r = 0, minimum = 0;
        int16_t height = 0, legal = 0, projection = 0, scale = 0, system_kind = -1, projection_kind = 0;
        FLR_EINS_LES(y, k1, k2, h, r, height, legal, projection, scale, minimum, system_kind, projection_kind, height);
        return system_kind;
    };
    EXPECT_EQ(kind(), 1);  // system 1, superior
    std::filesystem::remove("KORSYS.STB");
    EXPECT_EQ(kind(), 0);
}

}  // namespace
}  // namespace ptmgr_test
