// The store's writes made to fail: the sheet file with the k-th call
// failing, a sheet file that does not read to its end, and a definition
// record whose stored length its reader cannot take.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/stb.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/sheets.h"
#include "store_fixture.h"
#include "../src/sheets_internal.h"

using namespace store_test;

namespace {

class StoreWrites : public StoreTest {
  protected:
    static std::string sheet_line(const std::string& name, const std::string& scale) {
        char line[80];
        std::snprintf(line, sizeof line, "%-12s%10s%6.1f%6.1f%12.3f%12.3f%8.3f\r\n", name.c_str(), scale.c_str(), 20.0,
                      10.0, 100.0, 200.0, 100.0);
        return line;
    }
    static void sheet_file(const std::string& content) {
        std::ofstream("BLATTDEF.LAG", std::ios::binary) << content;
        sitelib::store_reset();
    }
    static int16_t sheets() {
        int16_t n = 0, status = 0;
        BLANZ(int16_t{0}, n, status);
        return n;
    }
    static int16_t add(const std::string& name) {
        int16_t handle = 0, count = 0, status = 0;
        BLAT_STB(int16_t{0}, handle, count, status);
        sitelib::SheetRecord r{};
        std::memset(r.name, ' ', sizeof r.name);
        std::memcpy(r.name, name.data(), name.size());
        r.scale = 500.0f;
        r.width = r.height = 10.0f;
        int16_t position = 0;
        return BLT_EINF(handle, position, r);
    }
    static int16_t write_sheets(int16_t& status) {
        int16_t handle = 0, count = 0;
        status = 99;
        return BLAT_STB(int16_t{1}, handle, count, status);
    }
};

// Writing the sheet table with the k-th write, flush, close or rename of
// the sheet file failing: the caller gets -1 and status -1 and the file
// reads back as it was; a run the switch does not reach writes every sheet.
TEST_F(StoreWrites, ASheetFileThatCannotBeWrittenIsReportedAndKept) {
    const std::string three = sheet_line("A1", "1000.0") + sheet_line("A2", "1000.0") + sheet_line("A3", "1000.0");
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        const int64_t calls =
            plat_test::failure_walk({[&] {
                                         sheet_file(three);
                                         ASSERT_GT(add("B1"), 0);
                                     },
                                     [&] {
                                         int16_t status = 0;
                                         const int16_t rc = write_sheets(status);
                                         return int64_t{rc} * 1000 + status;
                                     },
                                     [&](bool failed, int64_t result) {
                                         if (failed) {
                                             EXPECT_EQ(result, -1001);
                                             EXPECT_EQ(bytes("BLATTDEF.LAG"), three);
                                         } else {
                                             EXPECT_EQ(result, 0);
                                             EXPECT_NE(bytes("BLATTDEF.LAG").find("B1"), std::string::npos);
                                         }
                                         EXPECT_FALSE(std::filesystem::exists("BLATTDEF.NEU"));
                                     }},
                                    fault, "BLATTDEF*");
        EXPECT_GT(calls, 0);
    }
}

// The sheet dialog's changes (a new sheet, a changed one, a deleted one)
// with the k-th call on the sheet file failing: the user reads that
// BLATTDEF.LAG cannot be written, the dialog gets kSheetNotWritten, and the
// file reads back as before; the table keeps the change for the next write.
TEST_F(StoreWrites, TheSheetDialogsChangesThatCannotBeWrittenAreTold) {
    using sitelib::SheetRecord;
    const std::string two = sheet_line("A1", "1000.0") + sheet_line("A2", "1000.0");
    struct Change {
        const char* what;
        int16_t (*run)();
        const char* after;  // a name the file holds afterwards, or lacks ("-A2")
    };
    const Change changes[] = {
        {"new sheet",
         [] {
             SheetRecord r{};
             std::memset(r.name, ' ', sizeof r.name);
             std::memcpy(r.name, "B1", 2);
             r.scale = 500.0f;
             r.width = r.height = 10.0f;
             const int16_t rc = sitelib::store::add_sheet(r);
             return rc > 0 ? int16_t{0} : rc;
         },
         "B1"},
        {"changed sheet",
         [] {
             SheetRecord r{};
             int16_t position = 0;
             if (!sitelib::store::current_sheet(r, position)) return int16_t{-99};
             std::memcpy(r.name, "C2", 2);
             return sitelib::store::replace_current_sheet(r);
         },
         "C2"},
        {"deleted sheet", [] { return sitelib::store::delete_current_sheet(); }, "-A2"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 sheet_file(two);
                 char name[12] = {'A', '2', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
                 float w = 0, h = 0, sc = 0;
                 double a = 0, x = 0, y = 0;
                 BLT_COM32(int16_t{1}, name, 12, w, h, a, sc, x, y);
                 seen().clear();
                 for (int i = 0; i < 4; ++i)
                     dialog_test::steps().push_back(
                         [](const dialog_test::Seen&) { dialog_test::DialogTest::post_key(plat::Key::kEnter); });
             },
             [&] { return int64_t{c.run()}; },
             [&](bool failed, int64_t result) {
                 dialog_test::steps().clear();
                 const std::string file = bytes("BLATTDEF.LAG");
                 const bool told = box_says(0, "BLATTDEF.LAG kann nicht geschrieben");
                 EXPECT_EQ(told, failed);
                 if (failed) {
                     EXPECT_EQ(result, sitelib::store::kSheetNotWritten);
                     EXPECT_EQ(file, two);
                 } else {
                     EXPECT_EQ(result, 0);
                     const std::string name = c.after[0] == '-' ? c.after + 1 : c.after;
                     EXPECT_EQ(file.find(name + " ") != std::string::npos, c.after[0] != '-') << file;
                 }
             }},
            plat::IoFault::kFail, "BLATTDEF*");
        EXPECT_GT(calls, 0);
    }
}

// An empty table deletes the file; a file that cannot be deleted (read
// only) is reported and stays.
TEST_F(StoreWrites, AnEmptyTableThatCannotDeleteTheFileIsReported) {
    const std::string one = sheet_line("A1", "1000.0");
    sheet_file(one);
    ASSERT_EQ(sheets(), 1);
    int16_t handle = 0, count = 0, status = 0;
    BLAT_STB(int16_t{0}, handle, count, status);
    ASSERT_GE(STB_LOE(handle, int16_t{1}), 0);
    std::filesystem::permissions("BLATTDEF.LAG", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(write_sheets(status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(bytes("BLATTDEF.LAG"), one);
    std::filesystem::permissions("BLATTDEF.LAG", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(write_sheets(status), 0);
    EXPECT_FALSE(std::filesystem::exists("BLATTDEF.LAG"));
}

// A line that does not read ends the reading: the session start leaves
// such a file as it is instead of writing it without the sheets after the
// line, and no later write drops them either.
TEST_F(StoreWrites, ASheetFileThatDoesNotReadToItsEndIsNotRewritten) {
    const std::string content = sheet_line("A1", "1000.0") + sheet_line("BAD", "x1000.0") + sheet_line("A3", "500.0");
    sheet_file(content);
    BLAT_STB_NEU();
    EXPECT_EQ(bytes("BLATTDEF.LAG"), content);
    EXPECT_EQ(sheets(), 1);
    int16_t status = 0;
    EXPECT_EQ(write_sheets(status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(bytes("BLATTDEF.LAG"), content);

    // A sound file is still brought into the current form.
    const std::string sound = sheet_line("a1", "1000.0") + sheet_line("A2", "0.5");
    sheet_file(sound);
    BLAT_STB_NEU();
    EXPECT_EQ(bytes("BLATTDEF.LAG"), sheet_line("A1", "1000.0"));
}

// A definition record stored longer than a definition holds is a damaged
// record for its reader, also when only its length and code are asked:
// success comes only with a length the caller's buffer of a definition's
// size can take.
TEST_F(StoreWrites, ADefinitionLongerThanItsLimitIsADamagedRecord) {
    int16_t layer = 2;
    const int16_t file = MDVERW(int16_t{1}, int16_t{11}, layer, uint8_t{0});
    ASSERT_GT(file, 0);
    std::vector<uint8_t> big(16384, 0x41);
    int32_t number = 0;
    const double box[4] = {0, 0, 0, 0};
    ASSERT_EQ(MDB_SHRM(int16_t{0}, file, number, velk::to_addr(big.data()), int16_t{16384}, int16_t{0}, box), 0);
    uint8_t small[40] = {1, 2, 3};
    sitelib::BufferDescriptor s{velk::to_addr(small), 40, 40};
    int16_t second = 0;
    ASSERT_EQ(BDEF_SHR(int16_t{0}, file, second, s, int16_t{0}), 0);
    for (const int16_t how : {int16_t{64}, int16_t{1 | 64}, int16_t{0}}) {  // given, a walk, a whole read
        SCOPED_TRACE(how);
        std::vector<uint8_t> area(sitelib::kEmbankmentBytes + 16, 0xEE);
        sitelib::BufferDescriptor d{velk::to_addr(area.data()), int16_t{sitelib::kEmbankmentBytes}, 0};
        int16_t mode = how, record = static_cast<int16_t>((how & 1) == 0 ? number : 0), code = 0;
        EXPECT_LT(BDEF_LES(mode, file, record, d, code), 0);
        EXPECT_EQ(d.length, 0);
        EXPECT_EQ(area[sitelib::kEmbankmentBytes], 0xEE);  // nothing past the capacity
        // The walk goes on with the next record, which reads.
        if ((how & 1) != 0) {
            EXPECT_EQ(BDEF_LES(mode, file, record, d, code), 0);
            EXPECT_EQ(d.length, 40);
            EXPECT_EQ(record, second);
        }
    }
    MDVZU(int16_t{1}, file);
}

}  // namespace
