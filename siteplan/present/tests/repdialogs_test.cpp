// Importing older representation tables: a table of another layout is
// refused before anything of it is read, an empty one makes no table, and
// the entries of a good one go into a new table named in the name mask,
// which asks again for a name that has nothing before its extension.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "present_fixture.h"
#include "sitelib/repdialogs.h"
#include "sitelib/representation.h"

using namespace present_test;

namespace {

class RepresentationImport : public PresentTest {
  protected:
    // An older points table (records of 52 bytes: code, colours 3 and 4, a
    // designation, symbol 12, factor 2.5), or a code table (42 bytes).
    void old_table(const std::string& name, int16_t length, int records) {
        const std::string path = project(name);
        const int16_t h = STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), length, int16_t{1},
                                  int16_t{2}, int16_t{0}, int16_t{0});
        ASSERT_GT(h, 0);
        for (int k = 0; k < records; ++k) {
            std::vector<uint8_t> r(static_cast<size_t>(length), 0);
            velk::put_le16(r.data(), static_cast<uint16_t>(5 + k));
            if (length < 52) {
                velk::set_field(reinterpret_cast<char*>(r.data() + 2), 40, "Kode");  // a code table
            } else {
                velk::put_le16(r.data() + 2, 3);
                velk::put_le16(r.data() + 4, 4);
                velk::set_field(reinterpret_cast<char*>(r.data() + 6), 40, "alt");
                velk::put_le16(r.data() + 46, 12);
                velk::put_f32(r.data() + 48, 2.5f);
            }
            ASSERT_GT(STB_SHR(h, int16_t{0}, velk::to_addr(r.data())), 0);
        }
        ASSERT_EQ(STB_ZU(int16_t{0}, h), 0);
    }
    static int16_t take_over(const std::string& old, char (&name)[30]) {
        char field[14];
        velk::set_field(field, 14, old);
        std::memset(name, 'x', sizeof name);
        int16_t status = 99;
        DST_UEBERN(int16_t{0}, int16_t{0}, field, 14, name, 30, status);
        return status;
    }
};

TEST_F(RepresentationImport, ATableThatCannotBeImportedMakesNone) {
    struct Case {
        const char* file;
        int16_t length;
        int records;
    };
    // A code table (42-byte records) is no older points table; an empty
    // table and a missing file give nothing to import.
    for (const Case& c : {Case{"LPK000A.STB", 42, 2}, Case{"LPK000B.STB", 52, 0}, Case{"LPK000C.STB", 0, 0}}) {
        SCOPED_TRACE(c.file);
        if (c.length > 0) old_table(c.file, c.length, c.records);
        char name[30];
        EXPECT_LT(take_over(c.file, name), 0);
        EXPECT_TRUE(dialog_test::seen().empty());  // the name mask was never shown
    }
    for (const auto& e : fs::directory_iterator(project("")))
        EXPECT_NE(e.path().extension().string(), ".PUT") << e.path();
}

TEST_F(RepresentationImport, EntriesOfAnOlderTableGoIntoTheNewTable) {
    old_table("LPK000A.STB", 52, 2);
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    // A name without anything before its extension asks again.
    script(".put\n<Enter>\n<Enter>\n<Enter>\nneu\n<Enter>\nimportiert\n<Enter>\n<Enter>");
    char name[30];
    ASSERT_EQ(take_over("LPK000A.STB", name), 0);
    int masks = 0;
    for (const auto& w : dialog_test::seen())
        masks += w.rows.size() > 1 && w.rows[1].find("Neue Darstellungstabelle") != std::string::npos;
    EXPECT_GE(masks, 2);
    char designation[40];
    INFOTRD(int16_t{0}, "NEU.PUT", 7, designation, 40);
    EXPECT_EQ(std::string(designation, 10), "importiert");
    INFOZU(int16_t{0});
    EXPECT_EQ(std::string(name, 7), "NEU.PUT");
    EXPECT_EQ(name[7], '\0');
    ASSERT_TRUE(fs::exists(project("NEU.PUT")));
    int16_t existed = 0;
    int16_t h = DST_AUF(int16_t{0}, int16_t{0}, name, 30, existed);
    ASSERT_GT(h, 0);
    EXPECT_EQ(existed, 1);
    EXPECT_EQ(STB_INFO(h, int16_t{3}), 12);
    ASSERT_EQ(STB_INFO(h, int16_t{7}), 2);
    uint8_t r[12];
    ASSERT_GT(STB_LES(h, int16_t{2}, velk::to_addr(r)), 0);
    EXPECT_EQ(velk::get_i16(r), 6);
    EXPECT_EQ(velk::get_i16(r + 2), 3);
    EXPECT_EQ(velk::get_i16(r + 4), 4);
    EXPECT_EQ(velk::get_i16(r + 6), 12);
    EXPECT_FLOAT_EQ(velk::get_f32(r + 8), 2.5f);
    DST_ZU(int16_t{0}, h);
}

}  // namespace
