// The sorted turnout list: keys, order, rebuilding, closing, the opening
// routines for other libraries and blank removal.
#include "block/mdb.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "platform/files.h"
#include "weiche/list.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

// One row of the list, decoded from the start of its record: the 14-byte key, the record number at
// byte 14, the position at byte 18 and the 36-character designation at byte 20. The alignments and
// the station lie behind these and are read directly where a test needs them.
struct Listed {
    std::string key;
    int32_t record;
    int16_t position;
    std::string designation;
};

// Positions count from 1. A failed read ends the loop, so it shows up as a vector shorter than
// expected; check the size before indexing.
std::vector<Listed> list_contents(int16_t handle) {
    std::vector<Listed> out;
    const int16_t count = STB_INFO(handle, int16_t{7});
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t b[128];
        if (STB_LES(handle, i, velk::to_addr(b)) < 0) break;
        out.push_back({std::string(reinterpret_cast<char*>(b), 14), velk::get_i32(b + 14), velk::get_i16(b + 18),
                       velk::field_string(reinterpret_cast<char*>(b + 20), 36)});
    }
    return out;
}

// The record number 0 asks for a new record. A failed ASSERT here leaves this helper but not the
// calling test, which then goes on with a turnout too few.
void add(const Record& r) {
    int32_t n = 0;
    ASSERT_EQ(EW_SHRP(n, r.data()), 0);
}

class ListTest : public WeicheTest {
  protected:
    // Must run before add(), which writes into the turnout file opened here.
    void open_project() {
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
    }
};

}  // namespace

// A turnout with a number gets it right-aligned in the first nine columns of its key. Without a
// number the key is formed from the two alignments, and a repeated key takes a letter in the
// eleventh column.
TEST_F(ListTest, TurnoutsAreListedByTheirKeys) {
    open_project();
    add(simple_turnout("12", 1, 2));
    add(simple_turnout("3", 1, 2));
    add(simple_turnout("100", 1, 2));
    add(simple_turnout("", 12, 7));
    add(simple_turnout("", 12, 7));
    const int16_t h = WESORT_AUF(int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(WSORT_HDL(), h);
    const std::vector<Listed> l = list_contents(h);
    ASSERT_EQ(l.size(), 5u);
    // Keys in byte order: short numbers before the alignment keys.
    EXPECT_EQ(l[0].key, "        3     ");
    EXPECT_EQ(l[1].key, "       12     ");
    EXPECT_EQ(l[2].key, "      100     ");
    EXPECT_EQ(l[3].key, "   12-  7     ");
    EXPECT_EQ(l[4].key, "   12-  7 a   ");
    // Record 1 of the turnout file is its header, so the turnout added second, number 3, stands in
    // record 3 although it is listed first.
    EXPECT_EQ(l[0].record, 3);
    EXPECT_EQ(l[1].record, 2);
    for (size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l[i].position, static_cast<int16_t>(i + 1));
    EXPECT_EQ(l[0].designation, "EW 54-190-1:9");
    EXPECT_EQ(WESORT_ZU(), 0);
    EXPECT_TRUE(stdfs::exists(proj() / "PWEICHEN.STB"));
}

TEST_F(ListTest, AStaleListIsRebuiltAndAnEmptyOneDeleted) {
    open_project();
    add(simple_turnout("1", 1, 2));
    int16_t h = WESORT_AUF(int16_t{1});
    ASSERT_GT(h, 0);
    ASSERT_EQ(WESORT_ZU(), 0);
    // Another turnout since: the record count no longer matches.
    add(simple_turnout("2", 1, 2));
    // The list was closed holding one turnout while the file now has two; opening it has to fill
    // it again.
    h = WESORT_AUF(int16_t{0});
    ASSERT_GT(h, 0);
    EXPECT_EQ(list_contents(h).size(), 2u);
    ASSERT_EQ(WESORT_ZU(), 0);
    // A list written by another program version.
    h = STB_AUF(int16_t{0}, "PWEICHEN.STB", 12);
    ASSERT_GT(h, 0);
    char other[8] = {'9', '.', '9', '9', '9', ' ', ' ', ' '};
    STB_AHSHR(h, velk::to_addr(other));
    uint8_t b[128] = {};
    std::memcpy(b, "   zz         ", 14);
    // One record goes and one comes, so the list still holds two, as many as the file has
    // turnouts. The count cannot give it away; the rebuild must come from the foreign version text
    // in the appendix.
    ASSERT_EQ(STB_LOE(h, int16_t{1}), 0);
    ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(b)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    h = WESORT_AUF(int16_t{0});
    const std::vector<Listed> l = list_contents(h);
    ASSERT_EQ(l.size(), 2u);
    // The key of turnout 1 is back and the planted zz row is gone, so the list was filled afresh
    // and not merely accepted.
    EXPECT_EQ(l[0].key, "        1     ");
    ASSERT_EQ(WESORT_ZU(), 0);
    // No turnouts: the list is empty and goes when closed.
    stdfs::remove(proj() / "PWEICHEN.STB");
    int16_t st = 0;
    // The turnout file is closed before it is deleted, so that open_project() starts a new one
    // without turnouts.
    EWZU(int16_t{1}, int16_t{1}, st);
    stdfs::remove(proj() / "PWEICHEN.MD7");
    open_project();
    h = WESORT_AUF(int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(WESORT_ZU(), 0);
    EXPECT_FALSE(stdfs::exists(proj() / "PWEICHEN.STB"));
}

TEST_F(ListTest, AListOfAnotherShapeIsMadeAgain) {
    open_project();
    add(simple_turnout("5", 1, 2));
    // One record with a long appendix and another key.
    const int16_t other =
        STB_NEU(int16_t{1}, "PWEICHEN.STB", 12, int16_t{40}, int16_t{1}, int16_t{4}, int16_t{0}, int16_t{200});
    ASSERT_GT(other, 0);
    uint8_t b[40] = {1, 2, 3, 4};
    // A single record again matches the single turnout in the file, so the difference lies in the
    // shape of the list and not in its count.
    ASSERT_GT(STB_SHR(other, int16_t{0}, velk::to_addr(b)), 0);
    ASSERT_EQ(STB_ZU(int16_t{0}, other), 0);
    const int16_t h = WESORT_AUF(int16_t{0});
    ASSERT_GT(h, 0);
    const std::vector<Listed> l = list_contents(h);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].key, "        5     ");
    EXPECT_EQ(WESORT_ZU(), 0);
}

TEST_F(ListTest, ATurnoutTheListCannotTakeStaysInTheFile) {
    open_project();
    // One key and its 52 lettered forms: the 54th turnout finds no key.
    for (int i = 0; i < 54; ++i) add(simple_turnout("", 12, 7));
    const int16_t h = WESORT_AUF(int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_EQ(list_contents(h).size(), 53u);
    // Sorted by bytes, the plain key is at index 0, A to Z at 1 to 26 and a to z at 27 to 52.
    // Capitals therefore sort first, although the first repeat is given a small a.
    EXPECT_EQ(list_contents(h)[52].key, "   12-  7 z   ");
    EXPECT_EQ(list_contents(h)[26].key, "   12-  7 Z   ");
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    // The turnout left out of the list still counts in the file's header.
    EXPECT_EQ(count, 54);
    ASSERT_EQ(WESORT_ZU(), 0);
    int16_t st = 0;
    EWZU(int16_t{1}, int16_t{0}, st);
    // 54 turnouts and the header record make 55.
    EXPECT_EQ(MDB_HINFO(int16_t{1}, "PWEICHEN.MD7", 12), 55);
}

// A count above the turnouts the file holds (a write cut short after the
// header) is set to the list's count when the list is filled.
TEST_F(ListTest, FillingTheListCorrectsACountTooHigh) {
    // The file is written record by record, past the turnout routines, because those would keep
    // the count in the header right.
    const int16_t set = MDB_NEU(int16_t{1}, "PWEICHEN.MD7", 12, int16_t{1}, int16_t{0}, int16_t{0});
    ASSERT_GT(set, 0);
    uint8_t h[8] = {'!', '0', '0', '5'};
    // The header claims three turnouts; the loop below writes two.
    velk::put_le32(h + 4, 3);
    int32_t one = 1;
    ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
    for (const char* nr : {"1", "2"}) {
        const Record r = simple_turnout(nr, 1, 2);
        // Reset to 0 for each turnout, so that it goes into a new record behind the header instead
        // of over an existing one.
        int32_t n = 0;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, n, velk::to_addr(r.data()), int16_t{168}, int16_t{0}), 0);
    }
    ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    open_project();
    const int16_t list = WESORT_AUF(int16_t{1});
    ASSERT_GT(list, 0);
    EXPECT_EQ(list_contents(list).size(), 2u);
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(WESORT_ZU(), 0);
}

// The answers told apart here are -1 for no file to open, 1 for a file already open and 2 for one
// that the call itself had to open.
TEST_F(ListTest, OpeningForOtherLibraries) {
    EXPECT_EQ(OP_UNITS(int16_t{1}), -1);  // no project file
    Record b(100);
    EWDINIB(b.data());
    const std::string lib = (velk() / "BWEICHEN.MD7").string();
    const int16_t set =
        MDB_NEU(int16_t{1}, lib.c_str(), static_cast<int32_t>(lib.size()), int16_t{1}, int16_t{0}, int16_t{0});
    ASSERT_GT(set, 0);
    uint8_t h[8] = {'!', '0', '0', '4', 0, 0, 0, 0};
    int32_t one = 1;
    ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
    ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    EXPECT_EQ(OP_UNITS(int16_t{2}), -1);  // only in the system folder
    open_project();
    add(simple_turnout("1", 1, 2));
    EXPECT_EQ(OP_UNITS(int16_t{1}), 1);
    int16_t st = 0;
    EWZU(int16_t{1}, int16_t{0}, st);
    // EWZU has just closed the file, so this call opens it and CL_UNITS has to close it again.
    EXPECT_EQ(OP_UNITS(int16_t{1}), 2);
    CL_UNITS(int16_t{1});
    int32_t handle = 0;
    // With the file closed the header can no longer be read, yet the file itself stays on disk.
    EXPECT_EQ(EW_HDRD(int16_t{1}, int16_t{1}, handle), -1);
    EXPECT_TRUE(stdfs::exists(proj() / "PWEICHEN.MD7"));
}

// The second argument is the number of decimals to keep at least: 12.000 becomes 12 with 0, the
// point going too, and 12.0 with 1. Zeros before the point stay, as in 100, and blanks inside the
// number go as well.
TEST(DelblTest, BlanksAndTrailingZeros) {
    struct Case {
        const char* in;
        int16_t decimals;
        const char* out;
    };
    const Case cases[] = {
        {"1.0", 0, "1"},     {"  12.500", 0, "12.5"}, {"12.000", 0, "12"}, {"12.000", 1, "12.0"},
        {"  100", 0, "100"}, {" 1 2", 0, "12"},       {"0.0000", 0, "0"},  {"7.5000", 4, "7.5000"},
    };
    for (const Case& c : cases) {
        char field[20];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, c.in, std::strlen(c.in));
        // Length goes in as the length of the input and comes back as that of the result; the
        // field has no terminator, so the result is cut out by it.
        int16_t length = static_cast<int16_t>(std::strlen(c.in));
        DELBL(field, sizeof field, length, c.decimals);
        EXPECT_EQ(std::string(field, static_cast<size_t>(length)), c.out) << c.in;
        EXPECT_EQ(length, static_cast<int16_t>(std::strlen(c.out))) << c.in;
    }
}

TEST_F(ListTest, ListedTurnoutsCarryTheirStationAndAlignments) {
    // The alignment has to exist before the list is filled, as the stations are measured along it.
    straight_north();
    open_project();
    add(simple_turnout("4", 1, 7, 0, 12.5, 0));
    // The minus sign marks the branch alignment as the reference. The station 30 is thus taken
    // along alignment 1, and the list holds the number without its sign.
    Record referenced = simple_turnout("5", 9, -1, 0, 30, 0);  // on its branch alignment 1
    add(referenced);
    const int16_t h = WESORT_AUF(int16_t{1});
    ASSERT_GT(h, 0);
    uint8_t b[128];
    ASSERT_GE(STB_LES(h, int16_t{1}, velk::to_addr(b)), 0);
    EXPECT_NEAR(velk::get_f64(b + 60), 12.5, 1e-6);
    EXPECT_EQ(velk::get_i16(b + 56), 1);
    EXPECT_EQ(velk::get_i16(b + 58), 7);
    ASSERT_GE(STB_LES(h, int16_t{2}, velk::to_addr(b)), 0);
    EXPECT_NEAR(velk::get_f64(b + 60), 30, 1e-6);
    EXPECT_EQ(velk::get_i16(b + 58), 1);
    // The rest of the record must be zero, not leftovers from memory.
    for (int i = 70; i < 128; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(WESORT_ZU(), 0);
}

// The list's description in the file index is a text of the table: one the
// index does not take leaves the list without it, and the list, its answer
// and the turnouts stand.
TEST_F(ListTest, ADescriptionTheFileIndexRefusesLosesNothing) {
    open_project();
    add(simple_turnout("2", 1, 2));
    add(simple_turnout("1", 1, 2));
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    const int16_t h = WESORT_AUF(int16_t{1});
    // Makes sure the fault really struck; otherwise the test would pass without having tried the
    // refusal.
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_GT(h, 0);
    EXPECT_EQ(list_contents(h).size(), 2u);
    ASSERT_EQ(WESORT_ZU(), 0);
    char description[40];
    std::memset(description, ' ', sizeof description);
    // No description was stored, while the list itself was filled and closed normally.
    EXPECT_NE(INFOTRD(int16_t{0}, "PWEICHEN.STB", 12, description, 40), 0);
    // Opened again: the list written is taken as it is, the turnouts kept.
    const int16_t again = WESORT_AUF(int16_t{0});
    ASSERT_GT(again, 0);
    const std::vector<Listed> l = list_contents(again);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].key, "        1     ");
    EXPECT_EQ(WESORT_ZU(), 0);
    int32_t count = 0;
    EW_HDRD(int16_t{1}, int16_t{2}, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(INFOZU(int16_t{1}), 0);
}
