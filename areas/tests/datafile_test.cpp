// The area data file: creation with its version record, deletion when no
// area was stored, version check, case-blind names, partial-area table keys,
// display tables and the protection of a damaged file.
#include <fstream>
#include <iterator>

#include "areas_fixture.h"
#include "mesh/tables.h"

using namespace areas_test;

namespace {

// Reads the file byte for byte, in binary mode so that no line-end translation can hide a change.
// The tests compare the contents before and after an open and close; a file that cannot be opened
// gives an empty string.
std::string slurp(const char* p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Asks the module for its currently open data file; 0 means none is open, which is how the tests
// recognise a refused opening.
int16_t file_handle() {
    int16_t h = 0;
    FLB_Z_DATEI(k1, h);
    return h;
}
int16_t area_table() {
    int16_t h = 0;
    FLB_Z_FLTAB(k1, h);
    return h;
}

class DataFile : public Folder {};

// The opening creates the file with nothing but its version record, while the area table exists
// only in memory and is empty. As nothing is stored in between, the closing removes the file
// again.
TEST_F(DataFile, NewProjectGetsVersionOnlyFileDeletedWithoutAreas) {
    int16_t st = 9;
    FLB_DAT_AUF(k0, k1, st);
    EXPECT_EQ(st, 0);
    const int16_t t = file_handle();
    ASSERT_GT(t, 0);
    ASSERT_TRUE(file_exists());
    EXPECT_EQ(LDR_D_VER(t), 7500);
    EXPECT_EQ(TBX_INFO4(int16_t{10}, t), 0);  // no partial-area table
    EXPECT_EQ(FLB_FLSTB_LES(k0, t), -2);      // and no area name table
    EXPECT_GT(area_table(), 0);
    EXPECT_EQ(STB_INFO(area_table(), int16_t{7}), 0);
    FLB_DAT_ZU(k0, k1, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(file_handle(), 0);
    EXPECT_FALSE(file_exists());
}

TEST_F(DataFile, StoredAreaKeepsFileAndReopens) {
    int16_t st = 0;
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    ASSERT_GT(put(area_table(), Rec("Acker").i16(284, 7)), 0);
    // Storing the table under the open handle is what separates this case from the one before: the
    // closing now finds an area and must keep the file.
    EXPECT_EQ(FLB_FLSTB_SHR(k0, file_handle(), area_table()), 0);
    FLB_DAT_ZU(k0, k2, st);
    EXPECT_EQ(st, 0);
    ASSERT_TRUE(file_exists());
    FLB_DAT_AUF(k0, k2, st);
    ASSERT_EQ(st, 0);
    char name[14];
    EXPECT_EQ(FLB_FLNAME(k0, area_table(), k1, name, 14), 0);
    // The name fills its 14 characters with blanks and has no terminator, so the string is built
    // with an explicit length: five letters and nine blanks.
    EXPECT_EQ(std::string(name, 14), "Acker         ");
    FLB_DAT_ZU(k0, k2, st);
}

TEST_F(DataFile, OtherVersionRunsWithoutFile) {
    const int16_t t = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(t, 0);
    const int16_t old_version = 7000;
    int32_t key = -1;
    // Key -1 addresses the version record, here two bytes holding 7000 instead of the 7500 a new
    // file gets.
    ASSERT_EQ(TBX_DS_SHR(k0, t, key, velk::to_addr(&old_version), int32_t{2}, 0), 0);
    ASSERT_EQ(FLB_TBX_ZU(k0, t, kName, kNameLen), 0);
    // Taken only after the file is closed, so that the comparison covers its final contents.
    // Neither the refused opening nor the closing after it may alter a byte.
    const std::string before = slurp(kName);
    int16_t st = 0;
    FLB_DAT_AUF(k0, k1, st);
    EXPECT_EQ(st, -2);
    EXPECT_EQ(file_handle(), 0);
    EXPECT_EQ(area_table(), 0);
    FLB_DAT_ZU(k0, k1, st);
    EXPECT_EQ(slurp(kName), before);
}

TEST_F(DataFile, DamagedFileIsNotReplaced) {
    std::ofstream(kName, std::ios::binary) << std::string(300, '\x5a');
    const std::string before = slurp(kName);
    int16_t st = 0;
    FLB_DAT_AUF(k0, k1, st);
    EXPECT_LT(st, 0);
    EXPECT_EQ(file_handle(), 0);
    // The closing is run although the opening failed, because it is the step that deletes files
    // without areas.
    FLB_DAT_ZU(k0, k1, st);
    EXPECT_EQ(slurp(kName), before);
}

TEST_F(DataFile, UnreadableAreaTableKeepsFile) {
    // An area table record whose image is not a status table: it is not
    // "no areas", so neither the opening nor the closing drops the file.
    const int16_t t = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(t, 0);
    const std::string junk(64, '\x11');
    // Key -2 addresses the area name table.
    int32_t key = -2;
    ASSERT_EQ(TBX_DS_SHR(k0, t, key, velk::to_addr(junk.data()), int32_t{64}, 0), 0);
    EXPECT_EQ(FLB_TBX_ZU(k1, t, kName, kNameLen) < 0, true);
    ASSERT_TRUE(file_exists());
    int16_t st = 0;
    FLB_DAT_AUF(k0, k1, st);
    EXPECT_LT(st, 0);
    EXPECT_EQ(file_handle(), 0);
    FLB_DAT_ZU(k0, k1, st);
    EXPECT_TRUE(file_exists());
}

TEST_F(DataFile, NamesCollideRegardlessOfCase) {
    const int16_t h = FLB_FLSTB_LES(k2, int16_t{1});
    ASSERT_GT(h, 0);
    EXPECT_GT(put(h, Rec("Wiese")), 0);
    EXPECT_EQ(put(h, Rec("WIESE")), -804);
    EXPECT_GT(put(h, Rec("acker")), 0);
    char name[14];
    // Entry 1 is "acker" although "Wiese" was put first. Compared by plain character codes, the
    // capital W would sort before the small a; upper-cased, A comes before W.
    ASSERT_EQ(FLB_FLNAME(k0, h, k1, name, 14), 0);  // key order upper-cased
    EXPECT_EQ(std::string(name, 5), "acker");
    // Lengths a caller got wrong are refused, not copied.
    EXPECT_EQ(FLB_FLNAME(k0, h, k1, name, -1), -1);
    char lines[4] = {'x', 'x', 'x', 'x'};
    FLB_BESCHR_INI(k0, k1, lines, -240);
    EXPECT_EQ(lines[0], 'x');
    STB_ZU(k0, h);
}

TEST_F(DataFile, PartialTableKeyAssignedThenReplaced) {
    const int16_t t = FLB_TBX_NEU(k0, kName, kNameLen, k0);
    ASSERT_GT(t, 0);
    const int16_t parts = FLB_TFSTB_LES(k0, t, k0);
    ASSERT_GT(parts, 0);
    ASSERT_GT(put(parts, Rec("T1")), 0);
    // Key 0 asks for a new record and returns its positive key. Passing that key back later
    // overwrites the same record, so the record count stays as it was while the table grows to two
    // entries.
    const int16_t key = FLB_TFSTB_SHR(k0, t, k0, parts);
    ASSERT_GT(key, 0);
    const int32_t records = TBX_INFO4(int16_t{10}, t);
    ASSERT_GT(put(parts, Rec("T2")), 0);
    EXPECT_EQ(FLB_TFSTB_SHR(k0, t, key, parts), key);
    EXPECT_EQ(TBX_INFO4(int16_t{10}, t), records);
    STB_ZU(k0, parts);
    const int16_t again = FLB_TFSTB_LES(k0, t, key);
    ASSERT_GT(again, 0);
    EXPECT_EQ(STB_INFO(again, int16_t{7}), 2);
    STB_ZU(k0, again);
    EXPECT_EQ(FLB_TFSTB_LES(k0, t, static_cast<int16_t>(key + 5)), -2);
    EXPECT_EQ(FLB_DS_LOE(k0, t, key), 0);
    EXPECT_EQ(FLB_TFSTB_LES(k0, t, key), -2);
    EXPECT_EQ(FLB_DS_LOE(k0, t, int16_t{-1}), -1);  // the version record stays
    EXPECT_EQ(FLB_TBX_ZU(k0, t, kName, kNameLen), 0);
}

// The difference at offset 440 is the target minus the magnitude of the computed area: A gives 100
// - 80 = 20 despite its negative sign. B has a target but no line and C a line but no target, so
// both stay 0, as do all rows in mode 1. Offset 18 keeps the signed area.
TEST_F(DataFile, DisplayRowsCarryDifferenceOnlyInMode3) {
    const int16_t parts = FLB_TFSTB_LES(k0, int16_t{1}, k0);
    ASSERT_GT(parts, 0);
    // computed -80 (anticlockwise) with a target of 100; one without line.
    put(parts, Rec("A").f64(18, -80.0).f64(36, 100.0).ref(5, 3, 101));
    put(parts, Rec("B").f64(18, 0.0).f64(36, 50.0));
    put(parts, Rec("C").f64(18, 30.0).ref(6, 3, 101));
    struct Case {
        int16_t mode;
        double a, b, c;
    } cases[] = {{3, 20.0, 0.0, 0.0}, {1, 0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        const int16_t rows = FLB_TFTAB(c.mode, k1, parts);
        ASSERT_GT(rows, 0);
        ASSERT_EQ(STB_INFO(rows, int16_t{7}), 3);
        double got[3];
        for (int16_t i = 1; i <= 3; ++i) {
            uint8_t row[448];
            ASSERT_GT(STB_LES(rows, i, velk::to_addr(row)), 0);
            got[i - 1] = velk::get_f64(row + 440);
            EXPECT_EQ(velk::get_f64(row + 18), i == 1 ? -80.0 : (i == 2 ? 0.0 : 30.0));
        }
        EXPECT_DOUBLE_EQ(got[0], c.a) << c.mode;
        EXPECT_DOUBLE_EQ(got[1], c.b) << c.mode;
        EXPECT_DOUBLE_EQ(got[2], c.c) << c.mode;
        STB_ZU(k0, rows);
    }
    // For an area the missing line does not matter.
    const int16_t areas = new_names();
    put(areas, Rec("F").f64(18, 40.0).f64(36, 45.0));
    const int16_t rows = FLB_FLTAB(int16_t{3}, k2, areas);
    ASSERT_GT(rows, 0);
    uint8_t row[448];
    ASSERT_GT(STB_LES(rows, k1, velk::to_addr(row)), 0);
    EXPECT_DOUBLE_EQ(velk::get_f64(row + 440), 5.0);
    STB_ZU(k0, rows);
    STB_ZU(k0, areas);
    const int16_t empty = new_names();
    EXPECT_EQ(FLB_FLTAB(k1, k1, empty), -2);
    // The same empty table now gives -1 rather than -2: the mode is checked before the table's
    // contents.
    EXPECT_EQ(FLB_FLTAB(int16_t{2}, k1, empty), -1);
    STB_ZU(k0, empty);
    STB_ZU(k0, parts);
}

TEST_F(DataFile, LineSearchMatchesAllFourBytes) {
    const int16_t parts = FLB_TFSTB_LES(k0, k1, k0);
    put(parts, Rec("A").ref(5, 3, 101));
    put(parts, Rec("B").ref(5, 4, 101));
    // The bytes are the line number, low byte first, then layer and type. The second reference
    // differs from entry B in its type alone and must not match.
    const uint8_t want[4] = {5, 0, 4, 101}, other[4] = {5, 0, 4, 1};
    // The search returns the entry's position counted from 1, so 0 is free to mean not found.
    EXPECT_EQ(FLB_LINSUCH(k0, parts, want), 2);
    EXPECT_EQ(FLB_LINSUCH(k0, parts, other), 0);
    int16_t entry = 9, st = 9;
    FLB_TF_LINVERW(k0, parts, want, entry, st);
    EXPECT_EQ(st, 1);  // the line is in use
    EXPECT_EQ(entry, 2);
    FLB_TF_LINVERW(k0, parts, other, entry, st);
    EXPECT_EQ(st, 0);
    STB_ZU(k0, parts);
}

}  // namespace
