// The drawing state: loading and repairing the project records, the table
// of drawn parallels, the option bits, and the binding by index through
// which the alignment fields reach this library.
#include <type_traits>

#include "alndraw_fixture.h"
#include "alnbase/bound.h"
#include "alndraw/alndraw.h"
#include "platform/loader.h"

namespace {

using namespace alndraw_test;

using Entry = std::pair<int16_t, float>;

class StateTest : public AlnDrawTest {
  protected:
    static void store_state(uint16_t options, const std::vector<Entry>& entries, int16_t width = 8) {
        std::array<uint8_t, 20> s{};
        velk::put_le16(&s[0], options);
        velk::put_le16(&s[2], static_cast<uint16_t>(entries.size()));
        velk::put_le16(&s[4], static_cast<uint16_t>(width));
        velk::put_le16(&s[6], 8);
        s[19] = 0x5a;  // reserved bytes survive
        std::array<uint8_t, 600> t{};
        for (size_t i = 0; i < entries.size(); ++i) {
            velk::put_le16(&t[6 * i], static_cast<uint16_t>(entries[i].first));
            velk::put_f32(&t[6 * i + 2], entries[i].second);
        }
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 0);
        ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{10404}, t.data(), int16_t{600}), 0);
    }
    static std::vector<Entry> table() {
        std::vector<Entry> out;
        int16_t n = 0;
        float off = 0;
        for (ZEITAB(int16_t{11}, n, off); n != -1; ZEITAB(int16_t{12}, n, off)) out.push_back({n, off});
        return out;
    }
    static void add(int16_t n, float off) { ZEITAB(int16_t{0}, n, off); }
    static void remove(int16_t mode, int16_t n, float off) { ZEITAB(mode, n, off); }
};

TEST_F(StateTest, LoadDropsEntriesOfMissingAlignmentsAndRepairsFields) {
    for (int16_t n : {1, 2, 3}) straight(n, 10, 50, 10.0 * n);
    // Alignment 7 does not exist: the last entry takes its place.
    store_state(0x0003, {{1, 5}, {7, 5}, {2, -5}, {3, 2.5f}}, 150);
    ASTATUS(int16_t{1});
    EXPECT_EQ(table(), (std::vector<Entry>{{1, 5}, {3, 2.5f}, {2, -5}}));
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{1}), 1);
    // The saved record: the width repaired to 8, the reserved bytes kept.
    ASTATUS(int16_t{2});
    std::array<uint8_t, 20> s{};
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 20);
    EXPECT_EQ(velk::get_i16(&s[2]), 3);
    EXPECT_EQ(velk::get_i16(&s[4]), 8);
    EXPECT_EQ(s[19], 0x5a);

    // An option word with the transient bit or beyond bit 2 loads as 0.
    for (uint16_t word : {uint16_t{0x8001}, uint16_t{9}}) {
        store_state(word, {});
        ASTATUS(int16_t{1});
        for (int16_t bit : {0, 1, 2, 15}) EXPECT_EQ(AXZ_FLAG(int16_t{0}, bit), 0) << word << " bit " << bit;
    }
    // Saving clears the transient bit.
    AXZ_FLAG(int16_t{1}, int16_t{15});
    AXZ_FLAG(int16_t{1}, int16_t{2});
    ASTATUS(int16_t{2});
    ASSERT_EQ(CNFLES(int16_t{2}, int16_t{10403}, s.data(), int16_t{20}), 20);
    EXPECT_EQ(velk::get_le16(&s[0]), 4);
}

TEST_F(StateTest, NoRecordsGiveTheDefaults) {
    AXZ_FLAG(int16_t{1}, int16_t{0});
    SETAKT(int16_t{4});
    ASTATUS(int16_t{1});
    int16_t active = -1;
    GETAKT(active);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{0}), 0);
    EXPECT_TRUE(table().empty());
}

TEST_F(StateTest, TheParallelTable) {
    straight(1, 10, 50, 10);
    straight(2, 10, 50, 20);
    add(1, 5);
    add(1, 5);  // the same parallel twice: one entry
    add(2, -3);
    add(1, -5);
    EXPECT_EQ(table(), (std::vector<Entry>{{1, 5}, {2, -3}, {1, -5}}));
    EXPECT_TRUE(drawn(1));
    EXPECT_TRUE(drawn(2));
    uint8_t shown = 9;
    EXPECT_EQ(AXZEIV(int16_t{1}, -5.0f, shown), 1);
    EXPECT_EQ(shown, 0);  // parallels are not shown
    EXPECT_EQ(AXZEIV(int16_t{1}, 4.0f, shown), 0);

    // Removing one parallel takes the first matching entry only.
    remove(1, 1, 5);
    EXPECT_EQ(table(), (std::vector<Entry>{{2, -3}, {1, -5}}));
    // Reversing and removing all parallels of an alignment leave the others
    // and the alignment's display bits alone.
    add(1, 7);
    remove(3, 1, 0);
    EXPECT_EQ(table(), (std::vector<Entry>{{2, -3}, {1, 5}, {1, -7}}));
    remove(2, 1, 0);
    EXPECT_EQ(table(), (std::vector<Entry>{{2, -3}}));
    EXPECT_TRUE(drawn(1));

    // The walk keeps answering -1 past the end.
    int16_t n = 0;
    float off = 0;
    ZEITAB(int16_t{11}, n, off);
    for (int i = 0; i < 3; ++i) {
        ZEITAB(int16_t{12}, n, off);
        EXPECT_EQ(n, -1);
    }
}

TEST_F(StateTest, AFullTableAddsNothing) {
    straight(1, 10, 50, 10);
    straight(2, 10, 50, 20);
    for (int i = 1; i <= 100; ++i) add(1, static_cast<float>(i));
    add(2, 1.0f);
    EXPECT_EQ(table().size(), 100u);
    EXPECT_FALSE(drawn(2));  // no display bit either
    // Removing the alignment itself clears its drawn and labelled bits.
    AX_BFLAG(int16_t{1}, int16_t{1}, int16_t{2});
    remove(1, 1, 0);
    EXPECT_FALSE(drawn(1));
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{2}), 0);
}

TEST_F(StateTest, OptionBits) {
    struct Case {
        int16_t mode, bit, result;
    } cases[] = {
        {1, 2, 1},  {0, 2, 1}, {2, 2, 0}, {0, 2, 0}, {1, 15, 1},  // set, test, clear
        {1, 3, -1},                                               // no such bit: nothing changes
        {5, 0, -2},                                               // no such mode
    };
    for (const Case& c : cases) EXPECT_EQ(AXZ_FLAG(c.mode, c.bit), c.result) << c.mode << " " << c.bit;
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{3}), -1);
    uint8_t v = 1;
    AXFLAG(int16_t{11}, v);  // sets bit 1 from the value
    v = 0;
    AXFLAG(int16_t{1}, v);
    EXPECT_EQ(v, 1);
    AXFLAG(int16_t{2}, v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(AXZ_VFLAG(int16_t{0}, int16_t{0}), 1);
    EXPECT_EQ(AXZ_VFLAG(int16_t{0}, int16_t{1}), -1);
}

// The alignment fields of the alignment file bind this library's routines
// by index: what they reach is the real thing.
TEST_F(StateTest, BindingByIndexReachesTheRoutines) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/"; });
    straight(3, 10, 50, 10);
    for (int16_t routine : {1, 4, 5, 7})
        EXPECT_NE(needsymb_routine<void*>(NEEDSYMB(int16_t{0}, int16_t{1}, routine)), nullptr) << routine;
    using Flag = int16_t (*)(const int16_t&, const int16_t&);
    using Mark = int16_t (*)(const int16_t&, const int16_t&);
    using KonAchs = int16_t (*)(const int16_t&, const int16_t&, const float&);
    using Awahl = void (*)(const int16_t&, const int16_t&, int16_t&, float&, int16_t&);
    auto at = [](int16_t r) { return needsymb_routine<void*>(NEEDSYMB(int16_t{0}, int16_t{1}, r)); };
    EXPECT_EQ(reinterpret_cast<Flag>(at(5))(int16_t{1}, int16_t{15}), 1);
    EXPECT_EQ(AXZ_FLAG(int16_t{0}, int16_t{15}), 1);
    EXPECT_EQ(reinterpret_cast<Mark>(at(4))(int16_t{1}, int16_t{3}), 1);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{3}, int16_t{0}), 1);
    EXPECT_EQ(reinterpret_cast<KonAchs>(at(7))(int16_t{0}, int16_t{9}, 0.0f), -9);
    EXPECT_NE(at(1), nullptr);
    (void)sizeof(Awahl);
    NEEDSYMB(int16_t{1}, int16_t{1}, int16_t{0});
    filesys::set_start_dir_provider(nullptr);
}

// The types the alignment fields bind these routines by agree with the
// exports (the other libraries' routines are checked in the stand-ins).
static_assert(std::is_same_v<alnbase::bound::Awahl, decltype(&AWAHL)>);
static_assert(std::is_same_v<alnbase::bound::AxzStwahl, decltype(&AXZ_STWAHL)>);
static_assert(std::is_same_v<alnbase::bound::AxzStabst, decltype(&AXZ_STABST)>);
static_assert(std::is_same_v<alnbase::bound::AxzMark, decltype(&AXZ_MARK)>);
static_assert(std::is_same_v<alnbase::bound::AxzFlag, decltype(&AXZ_FLAG)>);
static_assert(std::is_same_v<alnbase::bound::KonAchs, decltype(&KON_ACHS)>);

// Every library index binds: a routine's address above 2 GiB reads negative
// as a signed number and is an address all the same, the very routine the
// loader finds under its name.
TEST_F(StateTest, BindingByIndexAnswersAddressesOfEveryLibrary) {
    filesys::set_start_dir_provider([] { return std::string(VELK_BIN_DIR) + "/"; });
    const char* libraries[] = {"_ALNDRAW.DLL", "_SITELIB.DLL", "_PTBASE.DLL", "_PTMGR.DLL"};
    const char* routines[] = {"AWAHL",    "AXZ_STWAHL", "AXZ_STABST", "AXZ_MARK",    "AXZ_FLAG",
                              "PKFKSU",   "KON_ACHS",   "LPD_STA",    "LP_PKTINF32", "PKTRDI",
                              "PKT_LIST", "FSCH_LPFEN", "FSCH_OBJ",   "PKFMSK",      "ZEI_MEN"};
    for (int16_t library = 1; library <= 4; ++library) {
        int bound = 0;
        for (int16_t routine = 1; routine <= 15; ++routine) {
            const int32_t result = NEEDSYMB(int16_t{0}, library, routine);
            void* fn = needsymb_routine<void*>(result);
            if (fn == nullptr) {
                EXPECT_EQ(result, -3) << library << " " << routine;
                continue;
            }
            ++bound;
            void* lib = plat::lib_find_loaded(libraries[library - 1]);
            ASSERT_NE(lib, nullptr) << libraries[library - 1];
            EXPECT_EQ(fn, plat::lib_routine(lib, routines[routine - 1])) << library << " " << routine;
        }
        EXPECT_GT(bound, 0) << libraries[library - 1];
        EXPECT_EQ(NEEDSYMB(int16_t{1}, library, int16_t{0}), 0) << library;
    }
    filesys::set_start_dir_provider(nullptr);
}

TEST_F(StateTest, MarkingAlignments) {
    for (int16_t n : {1, 2, 3}) straight(n, 10, 50, 10.0 * n);
    AXZ_MARK(int16_t{1}, int16_t{2});
    EXPECT_EQ(AXZ_MARK(int16_t{256 + 2}, int16_t{0}), 1);  // toggles all: 3 was clear
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{1}, int16_t{0}), 1);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{2}, int16_t{0}), 0);
    EXPECT_EQ(AX_BFLAG(int16_t{0}, int16_t{3}, int16_t{0}), 1);
    EXPECT_EQ(AXZ_MARK(int16_t{3}, int16_t{1}), -1);
    EXPECT_EQ(AXZ_MARK(int16_t{256 + 3}, int16_t{1}), -1);
    EXPECT_EQ(AXZ_MARK(int16_t{1}, int16_t{0}), -2);
    EXPECT_EQ(AXZ_MARK(int16_t{1}, int16_t{1000}), -2);
}

}  // namespace
