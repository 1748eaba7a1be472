// The tolerance formula file: defaults, the catalogue start, record access
// and the central file.
#include "survey/formulas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "runtime/text.h"
#include "store_fixture.h"
#include "test_dir.h"
#include "velk/le.h"

namespace {

namespace fs = std::filesystem;

// One record of the formula file, decoded for comparison. The name and text keep their full 40 and
// 100 characters with trailing blanks, so they go through trim() before they are compared.
struct Formula {
    int16_t category, flags;
    int32_t number;
    std::string name, text;
};

// The tests run with PROJ as the working directory, because the formula file is opened relative to
// the current directory. The same file name in the sibling folder VELK is the central file, and
// moving between the two folders selects which one a call works on.
class Formulas : public survey_test::StoreTest {
  protected:
    // The module is reset before each test so that no catalogue from an earlier test stays in
    // effect. The old directory is noted before the change, since TearDown has to return to it.
    void SetUp() override {
        StoreTest::SetUp();
        survey::formulas_reset();
        fs::create_directories(fs::path(dir_.path()) / "PROJ");
        fs::create_directories(fs::path(dir_.path()) / "VELK");
        old_ = fs::current_path();
        fs::current_path(fs::path(dir_.path()) / "PROJ");
    }
    // The catalogue is closed first, and the working directory is put back before dir_ is
    // destroyed, so the process does not stand inside the temporary tree at that moment.
    void TearDown() override {
        FML_END();
        fs::current_path(old_);
        StoreTest::TearDown();
    }
    // Decodes every record of a file: category at byte 0, number at 2, name at 8 and text at 48.
    // The flags come from the record's own flag word in the store, not from its bytes. Callers
    // close the catalogue first. An empty result is reported as a failure, but the function still
    // returns, so callers assert the size before they index.
    static std::vector<Formula> all(const std::string& name) {
        std::vector<Formula> out;
        for (const survey_test::Record& rec : survey_test::records_of(name)) {
            const uint8_t* r = rec.bytes;
            EXPECT_EQ(rec.length, 512);
            out.push_back({velk::get_i16(r), rec.flags, velk::get_i32(r + 2),
                           std::string(reinterpret_cast<const char*>(r + 8), 40),
                           std::string(reinterpret_cast<const char*>(r + 48), 100)});
        }
        EXPECT_FALSE(out.empty()) << name;
        return out;
    }
    static std::string trim(std::string_view s) { return velk::trimmed_blanks(s); }
    // Makes the project copy (or, in the system folder, the central file).
    static void make_copy(const char* folder) {
        const fs::path back = fs::current_path();
        fs::current_path(fs::path("..") / folder);
        // FMLDAT_NEU creates the file in the current directory, which is why the helper changes
        // folder around it. The new file already holds the eleven defaults.
        int16_t h = FMLDAT_NEU(int16_t{0});
        ASSERT_GT(h, 0);
        FMLDAT_ZU(h);
        fs::current_path(back);
    }
    plat_test::TempDir dir_;
    fs::path old_;
};

// The order is that of the default records, whose numbers run from 1. Category 20 stands at index
// 6 and so has number 7; category 30 is last with number 11.
const int16_t kCategories[] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 30};

TEST_F(Formulas, ANewProjectGetsTheElevenDefaults) {
    ASSERT_EQ(FML_INI(), 0);
    int32_t value = 0;
    // With 1 as its first argument FML_ZUST reads a value: item 2 is the highest formula number,
    // item 1 the handle of the open catalogue. Another action gives -1, another item -2, and a
    // closed catalogue -3.
    ASSERT_EQ(FML_ZUST(1, 2, value), 0);
    EXPECT_EQ(value, 11);
    ASSERT_EQ(FML_ZUST(1, 1, value), 0);
    EXPECT_GT(value, 0);  // the catalogue stays open
    EXPECT_EQ(FML_ZUST(3, 1, value), -1);
    EXPECT_EQ(FML_ZUST(1, 3, value), -2);
    FML_END();
    EXPECT_EQ(FML_ZUST(1, 1, value), -3);
    const std::vector<Formula> f = all("FML_DAT.MD7");
    ASSERT_EQ(f.size(), 11u);
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(f[i].category, kCategories[i]);
        EXPECT_EQ(f[i].flags, kCategories[i]);  // the flag word is the category
        EXPECT_EQ(f[i].number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(trim(f[i].name), "Standard");
    }
    // Index 6 is category 20, whose default is a real expression in N and SS.
    EXPECT_EQ(trim(f[6].text), "0.01*(1.0+(150/SS)*(N-1)*WURZEL(N))");
    EXPECT_EQ(FMLDAT_EXIST(1), 1);
}

TEST_F(Formulas, AMissingCategoryComesBackInTheCopyAndTheCentralFile) {
    make_copy("PROJ");
    make_copy("VELK");
    for (const char* name : {"FML_DAT.MD7", "../VELK/FML_DAT.MD7"}) {
        const fs::path back = fs::current_path();
        // A bare file name has an empty parent path, so the first pass stays in PROJ. The second
        // pass goes to PROJ/../VELK.
        fs::current_path(fs::path(name).parent_path().empty() ? back : back / fs::path(name).parent_path());
        int32_t highest = 0;
        int16_t h = FMLDAT_AUF(int16_t{1}, highest);
        ASSERT_GT(h, 0);
        EXPECT_EQ(highest, 11);
        EXPECT_EQ(FMLDAT_LOE(h, int16_t{30}, int32_t{11}), 0);
        // The second deletion finds nothing left under category 30 and number 11, which proves
        // that the first one took effect.
        EXPECT_EQ(FMLDAT_LOE(h, int16_t{30}, int32_t{11}), -1);
        FMLDAT_ZU(h);
        fs::current_path(back);
    }
    // Opening the catalogue is what puts the missing category back, in both files. Ten records
    // with 10 as the highest number remain in the copy, so the restored one gets 11 again.
    ASSERT_EQ(FML_INI(), 0);
    FML_END();
    const std::vector<Formula> copy = all("FML_DAT.MD7");
    ASSERT_EQ(copy.size(), 11u);
    EXPECT_EQ(copy.back().category, 30);
    EXPECT_EQ(copy.back().number, 11);  // the highest number of the copy plus one
    const std::vector<Formula> central = all("../VELK/FML_DAT.MD7");
    ASSERT_EQ(central.size(), 11u);
    EXPECT_EQ(central.back().category, 30);
}

TEST_F(Formulas, AnyRecordOfACategoryCountsWhereverItLies) {
    // The file is created directly through the record layer and so starts without defaults.
    // Categories 12 and 10 are then added in descending order, so a check that expected sorted
    // records would miss one of them.
    const int16_t h = MDB_NEU(int16_t{1}, "FML_DAT.MD7", 11, int16_t{0}, int16_t{512}, int16_t{0});
    ASSERT_GT(h, 0);
    for (int16_t cat : {int16_t{12}, int16_t{10}}) {
        uint8_t r[512] = {};
        velk::put_le16(r, static_cast<uint16_t>(cat));
        velk::put_le32(r + 2, static_cast<uint32_t>(cat));
        // The 140 blanks cover the name (8 to 47) and the text (48 to 147). The rest of the record
        // stays zero.
        std::memset(r + 8, ' ', 140);
        ASSERT_EQ(FMLDAT_SHR(int16_t{1}, h, r), 0);
    }
    // Two of the eleven categories are present, so 11 - 2 = 9 defaults are added.
    EXPECT_EQ(FMLDAT_STDF(int16_t{0}, h), 9);
    EXPECT_EQ(FMLDAT_ANZ(int16_t{1}, h), 11);
    EXPECT_EQ(FMLDAT_STDF(int16_t{0}, int16_t{0}), -1);

    // Reading: by number, by name within a category, walking a category.
    uint8_t r[512];
    // The buffer is filled with a visible character so that the failed read below can show that it
    // blanks the name and the text.
    std::memset(r, 'x', sizeof r);
    int32_t recno = 0;
    int16_t mode = 0;
    EXPECT_EQ(FMLDAT_LES(mode, h, int16_t{0}, int32_t{999}, r, recno), -2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 8), 140), std::string(140, ' '));
    // The mode is passed by reference and a read can change it, so it is set again before each new
    // kind of access.
    mode = 0;
    EXPECT_EQ(FMLDAT_LES(mode, h, int16_t{0}, int32_t{12}, r, recno), 0);
    EXPECT_EQ(velk::get_i16(r), 12);
    // A read by name takes its key from the name field of the buffer. The 8 letters and 32 blanks
    // fill all 40 bytes, leaving nothing of the previous name in the key.
    std::memcpy(r + 8, "STANDARD", 8);
    std::memset(r + 16, ' ', 32);
    mode = 21;
    EXPECT_EQ(FMLDAT_LES(mode, h, int16_t{30}, int32_t{0}, r, recno), 0);  // names compare upper-cased
    EXPECT_EQ(velk::get_i16(r), 30);
    // Mode 17 starts a walk through one category, and the call turns it into 18, which continues
    // from there. Resetting the mode inside the loop would restart the walk and never end it.
    mode = 17;
    int walked = 0;
    while (FMLDAT_LES(mode, h, int16_t{20}, int32_t{0}, r, recno) == 0) {
        EXPECT_EQ(velk::get_i16(r), 20);
        ++walked;
    }
    EXPECT_EQ(walked, 1);
    EXPECT_EQ(mode, 18);
    mode = 7;
    EXPECT_EQ(FMLDAT_LES(mode, h, int16_t{0}, int32_t{0}, r, recno), -1);

    // Overwriting by number within the category.
    mode = 0;
    ASSERT_EQ(FMLDAT_LES(mode, h, int16_t{0}, int32_t{12}, r, recno), 0);
    std::memcpy(r + 48, "0.5", 3);
    EXPECT_EQ(FMLDAT_SHR(int16_t{2}, h, r), 0);
    // Number 4711 does not exist in category 12. The overwrite is refused with -2 rather than
    // turned into an insertion, and the count below is still 11.
    velk::put_le32(r + 2, 4711);
    EXPECT_EQ(FMLDAT_SHR(int16_t{2}, h, r), -2);
    mode = 0;
    ASSERT_EQ(FMLDAT_LES(mode, h, int16_t{0}, int32_t{12}, r, recno), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 48), 3), "0.5");
    EXPECT_EQ(FMLDAT_ANZ(int16_t{1}, h), 11);
    // Closing sets the handle to 0 through its reference, so the constant h needs a copy.
    int16_t hh = h;
    EXPECT_EQ(FMLDAT_ZU(hh), 0);
    EXPECT_EQ(hh, 0);
}

TEST_F(Formulas, TheCentralFile) {
    EXPECT_EQ(FMLDAT_ZENT(int16_t{0}), 0);
    EXPECT_EQ(FMLDAT_EXIST(2), 0);
    EXPECT_EQ(FMLDAT_EXIST(3), -1);
    {
        // The inner block closes the stream, so the bytes are on disk before the file is examined.
        std::ofstream bad(fs::path("..") / "VELK" / "FML_DAT.MD7", std::ios::binary);
        bad << "not a record file";
    }
    EXPECT_EQ(FMLDAT_ZENT(int16_t{1}), 1);  // bit 0: not opened
    // Without bit 0 the file is opened as well, and unreadable content gives -2. A missing file
    // gives 0 and a usable one 2.
    EXPECT_EQ(FMLDAT_ZENT(int16_t{0}), -2);
    fs::remove(fs::path("..") / "VELK" / "FML_DAT.MD7");
    make_copy("VELK");
    EXPECT_EQ(FMLDAT_ZENT(int16_t{0}), 2);
    int32_t highest = 0;
    EXPECT_EQ(FMLDAT_AUF(int16_t{1}, highest), -1);     // no project copy
    int16_t h = FMLDAT_AUF(int16_t{3 + 256}, highest);  // falls back on the central file
    EXPECT_GT(h, 0);
    EXPECT_EQ(highest, 11);
    FMLDAT_ZU(h);
}

}  // namespace

namespace {

// Renames the formula of that number (in its file) and adds another one.
void rename_and_add(int16_t h, int32_t number, const char* name, int32_t new_number, const char* new_name) {
    uint8_t r[512];
    int16_t mode = 0;
    int32_t recno = 0;
    ASSERT_EQ(FMLDAT_LES(mode, h, int16_t{0}, number, r, recno), 0);
    std::memset(r + 8, ' ', 40);
    std::memcpy(r + 8, name, std::strlen(name));
    ASSERT_EQ(FMLDAT_SHR(int16_t{2}, h, r), 0);
    if (new_name == nullptr) return;
    velk::put_le32(r + 2, static_cast<uint32_t>(new_number));
    std::memset(r + 8, ' ', 40);
    std::memcpy(r + 8, new_name, std::strlen(new_name));
    ASSERT_EQ(FMLDAT_SHR(int16_t{1}, h, r), 0);
}

TEST_F(Formulas, TakingOverCentralFormulasComparesNamesWithoutCase) {
    make_copy("PROJ");
    make_copy("VELK");
    int32_t highest = 0;
    int16_t h = FMLDAT_AUF(int16_t{1}, highest);
    ASSERT_GT(h, 0);
    rename_and_add(h, 1, "STANDARD", 0, nullptr);  // category 10 in capitals
    FMLDAT_ZU(h);
    fs::current_path(fs::path("..") / "VELK");
    h = FMLDAT_AUF(int16_t{1}, highest);
    ASSERT_GT(h, 0);
    // The central file now offers "Standard" and "Zweite Messung" in category 10, while the
    // project has "STANDARD". Ignoring case, the first is already there, so one formula is taken
    // over.
    rename_and_add(h, 1, "Standard", 12, "Zweite Messung");
    FMLDAT_ZU(h);
    fs::current_path(fs::path("..") / "PROJ");

    EXPECT_EQ(survey::fml_take_over(false), 1);
    FML_END();  // the catalogue shares the file's set with the reading below
    const std::vector<Formula> copy = all("FML_DAT.MD7");
    ASSERT_EQ(copy.size(), 12u);
    EXPECT_EQ(trim(copy.back().name), "Zweite Messung");
    EXPECT_EQ(copy.back().number, 12);  // the central number is kept
    EXPECT_EQ(copy.back().category, 10);
    EXPECT_EQ(survey::fml_take_over(false), 0);  // nothing new the second time
    int32_t value = 0;
    EXPECT_EQ(FML_ZUST(1, 1, value), 0);  // the catalogue is open again

    FML_END();
    fs::remove("FML_DAT.MD7");
    EXPECT_EQ(survey::fml_take_over(false), -14);
}

}  // namespace

namespace {

// Builds a 148-byte editor row, laid out like the start of a file record except that the first
// word holds the edit flags instead of the category.
std::vector<uint8_t> row(int16_t flags, int32_t number, const char* name, const char* text) {
    std::vector<uint8_t> r(148, ' ');
    velk::put_le16(r.data(), static_cast<uint16_t>(flags));
    velk::put_le32(r.data() + 2, static_cast<uint32_t>(number));
    velk::put_le16(r.data() + 6, 0);
    std::memcpy(r.data() + 8, name, std::strlen(name));
    std::memcpy(r.data() + 48, text, std::strlen(text));
    return r;
}

TEST_F(Formulas, TheEditedTableIsWrittenBack) {
    make_copy("PROJ");
    int32_t highest = 0;
    const int16_t h = FMLDAT_AUF(int16_t{1}, highest);
    ASSERT_GT(h, 0);
    // The test hands its own open file to the catalogue, first the handle and then the highest
    // number. The table functions work on that state, so both must be set before FML_TED_LES.
    int32_t handle = h;
    ASSERT_EQ(FML_ZUST(2, 1, handle), 0);
    ASSERT_EQ(FML_ZUST(2, 2, highest), 0);

    int16_t table = 0;
    FML_TED_LES(int16_t{10}, table);
    ASSERT_GT(table, 0);
    EXPECT_EQ(STB_INFO(table, int16_t{7}), 1);
    // The key is blind to case: "standard" beside "Standard" is refused.
    std::vector<uint8_t> twin = row(8, 0, "standard", "0.1");
    EXPECT_LT(STB_SHR(table, int16_t{0}, velk::to_addr(twin.data())), 0);
    // "Standard" renamed (the editor marks it changed), and a new formula.
    ASSERT_GT(STB_LOE(table, int16_t{1}), -1);
    std::vector<uint8_t> renamed = row(4, 1, "Doppelmessung", "0.03");
    // Number 0 marks a formula that has no number yet; writing back assigns 11 + 1 = 12. The
    // renamed row keeps number 1, so its existing record is overwritten.
    std::vector<uint8_t> added = row(8, 0, "Neu", "0.05");
    ASSERT_GE(STB_SHR(table, int16_t{0}, velk::to_addr(renamed.data())), 0);
    ASSERT_GE(STB_SHR(table, int16_t{0}, velk::to_addr(added.data())), 0);
    FML_TED_SHR(int16_t{10}, table);
    STB_ZU(int16_t{0}, table);

    // Category 11: its formula deleted in the editor.
    FML_TED_LES(int16_t{11}, table);
    // Removing its one row leaves the table empty, and writing that back must delete the
    // category's record from the file.
    ASSERT_EQ(STB_LOE(table, int16_t{1}) >= 0, true);
    FML_TED_SHR(int16_t{11}, table);
    STB_ZU(int16_t{0}, table);
    int16_t hh = h;
    FMLDAT_ZU(hh);
    survey::formulas_reset();

    std::vector<Formula> in10, in11;
    for (const Formula& f : all("FML_DAT.MD7")) {
        if (f.category == 10) in10.push_back(f);
        if (f.category == 11) in11.push_back(f);
    }
    ASSERT_EQ(in10.size(), 2u);
    EXPECT_EQ(trim(in10[0].name), "Doppelmessung");  // no record of the old name is left
    EXPECT_EQ(in10[0].number, 1);
    EXPECT_EQ(trim(in10[0].text), "0.03");
    EXPECT_EQ(trim(in10[1].name), "Neu");
    EXPECT_EQ(in10[1].number, 12);  // the highest number plus one
    EXPECT_TRUE(in11.empty());
    EXPECT_TRUE(fs::exists("FML_DAT.MD7"));
}

}  // namespace
