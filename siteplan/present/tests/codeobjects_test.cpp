// The objects that hold the code tables open, local or central, and the
// code records read and written through them.
#include <gtest/gtest.h>

#include <cstring>

#include "present_fixture.h"
#include "screen/registry.h"
#include "sitelib/codes.h"

using namespace present_test;

namespace {

// Checks the objects that each hold one code table open. KTB_AUF makes them for one data type or
// for all, KTB_ZU deletes them, and in between DK_LES and DK_SHR reach the records by data type,
// while POZ_CALL sends numbered requests to an object's handle. The tests follow which file
// serves, the project's or the central one, and what is left on disk after closing. Object handles
// and table handles are different things: KOD_STB, KTB_INFO and KTB_LOKAL lead from the object to
// the table that the STB calls work on. The line style records at the end use a table in memory
// and no object.
class CodeObjects : public PresentTest {
  protected:
    void TearDown() override {
        // Several tests end with their tables open; closing all of them here keeps the objects
        // from reaching the next test.
        KTB_ZU(int16_t{1}, int16_t{0});
        PresentTest::TearDown();
    }
    // The length counts the terminating zero as part of the name, so "PUKOBJ" is passed with 7.
    static int16_t object(const char* name) {
        return POZ_HAND(int16_t{0}, name, static_cast<int32_t>(std::strlen(name) + 1), int16_t{0});
    }
    // Each handle found is the starting point of the next search; 0 starts the walk, and a result
    // of 0 or less ends it.
    static int count(const char* name) {
        int n = 0;
        const auto len = static_cast<int32_t>(std::strlen(name) + 1);
        for (int16_t h = POZ_HANDI(name, len, int16_t{0}); h > 0; h = POZ_HANDI(name, len, h)) ++n;
        return n;
    }
    // Works on a copy of the code because DK_LES may write another code back. A failed read
    // returns its status as text, so a mismatch shows the reason.
    static std::string designation(int16_t data_type, int16_t code) {
        char d[40];
        int16_t c = code, status = -9;
        DK_LES(int16_t{0}, data_type, c, d, 40, status);
        return status == 0 ? velk::field_string(d, 40) : "status " + std::to_string(status);
    }
};

TEST_F(CodeObjects, OpeningAllMakesNineObjectsAndClosingAllDeletesThem) {
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    for (const char* name : {"PUKOBJ", "LIKOBJ", "BOKOBJ", "SYKOBJ", "HOKOBJ", "TXKOBJ", "BAKOBJ", "GRKOBJ", "FLKOBJ"})
        EXPECT_EQ(count(name), 1) << name;
    // Data type 9 has no code table.
    EXPECT_EQ(KTB_AUF(int16_t{0}, int16_t{9}), -1);
    EXPECT_EQ(KTB_ZU(int16_t{1}, int16_t{0}), 0);
    EXPECT_EQ(object("LIKOBJ"), 0);
    // Closing a table that is no longer open is an error, not a silent success.
    EXPECT_EQ(KTB_ZU(int16_t{0}, int16_t{1}), -1);
    // The 7 shows that KOD_STB leaves the flag alone when it fails.
    int16_t local = 7;
    EXPECT_EQ(KOD_STB(int16_t{0}, int16_t{1}, local), -1);
    EXPECT_EQ(local, 7);
}

TEST_F(CodeObjects, WithoutAnyFileAnEmptyLocalTableLeavesNoFile) {
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{10}), 0);
    int16_t local = 0;
    const int16_t h = KOD_STB(int16_t{0}, int16_t{10}, local);
    EXPECT_GT(h, 0);
    EXPECT_EQ(local, 1);
    // A record is 42 bytes long: 2 for the code and 40 for the designation.
    EXPECT_EQ(STB_INFO(h, int16_t{3}), 42);
    EXPECT_EQ(STB_INFO(h, int16_t{4}), 1);
    EXPECT_EQ(STB_INFO(h, int16_t{5}), 2);
    EXPECT_EQ(STB_INFO(h, int16_t{6}), 0);
    EXPECT_EQ(STB_INFO(h, int16_t{8}), 0);
    EXPECT_EQ(KTB_ZU(int16_t{0}, int16_t{10}), 0);
    // The table was usable while open, but closing it without a record leaves nothing in the
    // project.
    EXPECT_FALSE(fs::exists(project("HOKODE.STB")));

    // With a record the table is kept.
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{10}), 0);
    int16_t status = -9;
    DK_SHR(int16_t{1}, int16_t{10}, int16_t{5}, "Hauptlinie", 10, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(KTB_ZU(int16_t{0}, int16_t{10}), 0);
    EXPECT_TRUE(fs::exists(project("HOKODE.STB")));
}

TEST_F(CodeObjects, LocalTableWinsAndTheCentralOneServesWhenItIsGone) {
    code_file(central("LIKODE.STB"), {{1, "zentral"}});
    code_file(project("LIKODE.STB"), {{1, "lokal"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    int16_t local = 0;
    EXPECT_GT(KOD_STB(int16_t{0}, int16_t{1}, local), 0);
    EXPECT_EQ(local, 1);
    EXPECT_EQ(designation(1, 1), "lokal");
    // The choice between the two files is made on opening, so the table has to be closed and
    // opened again for the missing local file to matter.
    KTB_ZU(int16_t{0}, int16_t{1});

    fs::remove(project("LIKODE.STB"));
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{1}), 0);
    EXPECT_GT(KOD_STB(int16_t{0}, int16_t{1}, local), 0);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(designation(1, 1), "zentral");
    KTB_ZU(int16_t{0}, int16_t{1});
    // Serving the central table must not create a local one as a side effect.
    EXPECT_FALSE(fs::exists(project("LIKODE.STB")));
}

TEST_F(CodeObjects, CurrentRecordWithoutARowIsBlank) {
    code_file(project("PUKODE.STB"), {{3, "Grenzpunkt"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    const int16_t h = object("PUKOBJ");
    uint8_t record[42];
    // Filled with 'x' so that the blanks expected below can only come from the request.
    std::memset(record, 'x', sizeof record);
    int16_t unused = 0;
    // Request 1050 returns the current row, or -1 for none. Even then it fills the record, with
    // code 0 and 40 blanks, so a caller never reads old bytes.
    EXPECT_EQ(static_cast<int16_t>(POZ_CALL(int16_t{1050}, h, record, &unused)), -1);
    EXPECT_EQ(velk::get_i16(record), 0);
    EXPECT_EQ(text(reinterpret_cast<char*>(record + 2), 40), std::string(40, ' '));
    EXPECT_EQ(static_cast<int16_t>(POZ_CALL(int16_t{5}, h, record, &unused)), 46);
}

TEST_F(CodeObjects, EditEndedWithoutEnterLeavesNoCurrentRow) {
    code_file(project("PUKODE.STB"), {{3, "Grenzpunkt"}, {4, "Gebaeude"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    const int16_t h = object("PUKOBJ");
    // Enter on the first row makes it current.
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEnter); });
    int16_t mode = 1, unused = 0;
    POZ_CALL(int16_t{1040}, h, &mode, &unused);
    uint8_t record[42];
    // The result 1 is the row, while the record holds that row's code 3.
    EXPECT_EQ(static_cast<int16_t>(POZ_CALL(int16_t{1050}, h, record, &unused)), 1);
    EXPECT_EQ(velk::get_i16(record), 3);
    // Esc: no current row afterwards.
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEscape); });
    POZ_CALL(int16_t{1040}, h, &mode, &unused);
    // The buffer still holds code 3 and its designation from the first request, so the blanks show
    // that it was overwritten.
    EXPECT_EQ(static_cast<int16_t>(POZ_CALL(int16_t{1050}, h, record, &unused)), -1);
    EXPECT_EQ(text(reinterpret_cast<char*>(record + 2), 40), std::string(40, ' '));
}

TEST_F(CodeObjects, CentralCopyNeverChangesTheCentralFile) {
    code_file(central("SYKODE.STB"), {{1, "zentral"}});
    // A further 42-byte record would make the file longer, so an unchanged size shows that the
    // write stayed in the copy.
    const auto before = fs::file_size(central("SYKODE.STB"));
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{6}), 0);
    const int16_t h = object("SYKOBJ");
    const int16_t copy = KTB_ZENTRAL_AUF(int16_t{0}, h);
    ASSERT_GT(copy, 0);
    uint8_t r[42];
    velk::put_le16(r, 2);
    velk::set_field(reinterpret_cast<char*>(r + 2), 40, "neu");
    EXPECT_GT(STB_SHR(copy, int16_t{0}, velk::to_addr(r)), 0);
    EXPECT_EQ(STB_ZU(int16_t{1}, copy), 0);
    EXPECT_EQ(KTB_ZENTRAL_ZU(int16_t{0}, h), 0);
    // Closed before the size is taken, so that anything written on closing would count too.
    KTB_ZU(int16_t{0}, int16_t{6});
    EXPECT_EQ(fs::file_size(central("SYKODE.STB")), before);
    // Request 2 without a central file is refused.
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{4}), 0);
    // Only SYKODE.STB was put in the central place, so the object for data type 4 has nothing
    // central to open.
    EXPECT_EQ(KTB_ZENTRAL_AUF(int16_t{2}, object("BAKOBJ")), -1);
    int16_t flags = 0;
    EXPECT_EQ(KTB_INFO(int16_t{0}, int16_t{0}, flags), -1);
}

// A local table asked for while the central one serves becomes the active one. As nothing is
// written to it, request 1092 leaves no file in the project, and the object afterwards reports
// table 0.
TEST_F(CodeObjects, LocalOnRequestAndItsEmptyTableAtClose) {
    code_file(central("TXKODE.STB"), {{1, "zentral"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{13}), 0);
    const int16_t h = object("TXKOBJ");
    const int16_t local = KTB_LOKAL(int16_t{0}, h);
    ASSERT_GT(local, 0);
    int16_t flags = 0;
    EXPECT_EQ(KTB_INFO(int16_t{0}, h, flags), local);
    // Bit 0 is clear while the central table is active, as the next test shows, and set once the
    // local one has taken over.
    EXPECT_EQ(flags & 3, 3);
    int16_t unused = 0;
    POZ_CALL(int16_t{1092}, h, &unused, &unused);
    EXPECT_FALSE(fs::exists(project("TXKODE.STB")));
    EXPECT_EQ(KTB_INFO(int16_t{0}, h, flags), 0);
}

// The local table made the active one replaces the central table, which
// is closed: the central file is no longer held by the object.
TEST_F(CodeObjects, LocalTableClosesTheCentralOneItReplaces) {
    code_file(central("TXKODE.STB"), {{1, "zentral"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{13}), 0);
    const int16_t h = object("TXKOBJ");
    int16_t flags = 0;
    const int16_t central_table = KTB_INFO(int16_t{0}, h, flags);
    ASSERT_GT(central_table, 0);
    EXPECT_EQ(flags & 1, 0);
    const int16_t local = KTB_LOKAL(int16_t{0}, h);
    ASSERT_GT(local, 0);
    // If the local table had been given the old handle, the check below would look at the new
    // table instead of the closed one.
    ASSERT_NE(local, central_table);
    velk::addr32_t at = 0;
    // A closed handle may show itself in two ways, by a negative result or by a zero address;
    // either is accepted.
    EXPECT_TRUE(POZ_ZEIG(central_table, at) < 0 || at == 0);
}

// Opening all tables gives those without a description their title. The text for LIKODE.STB is
// written beforehand and must survive, while BAKODE.STB, which had none, gets "Kodetabelle Bäume".
TEST_F(CodeObjects, DescriptionIsWrittenOnlyWhenBlank) {
    ASSERT_GE(INFOAUF(int16_t{0}), 0);
    char d[40];
    velk::set_field(d, 40, "Meine Linien");
    char name[14];
    velk::set_field(name, 14, "LIKODE.STB");
    ASSERT_EQ(INFOTWR(int16_t{0}, name, 14, d, 40), 0);
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    EXPECT_EQ(INFOTRD(int16_t{0}, name, 14, d, 40), 0);
    EXPECT_EQ(velk::field_string(d, 40), "Meine Linien");
    velk::set_field(name, 14, "BAKODE.STB");
    EXPECT_EQ(INFOTRD(int16_t{0}, name, 14, d, 40), 0);
    EXPECT_EQ(velk::field_string(d, 40), "Kodetabelle B\x84ume");
    INFOZU(int16_t{0});
}

// ---- records through the current table ----

TEST_F(CodeObjects, RecordReadsByMode) {
    code_file(project("PUKODE.STB"), {{10, "zehn"}, {20, "zwanzig"}, {30, "dreissig"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    struct Case {
        int16_t mode, code;
        int16_t status, got;
        const char* designation;
    } cases[] = {
        {0, 20, 0, 20, "zwanzig"}, {0, 25, 1, 25, ""},        {1, 99, 0, 10, "zehn"}, {2, 30, 1, 30, ""},
        {2, 15, 0, 20, "zwanzig"}, {2, 10, 0, 20, "zwanzig"}, {3, 10, 1, 10, ""},     {3, 25, 0, 20, "zwanzig"},
        {3, 30, 0, 20, "zwanzig"}, {4, 10, 2, 10, ""},
    };
    for (const Case& c : cases) {
        char d[40];
        std::memset(d, 'x', sizeof d);
        int16_t code = c.code, status = -99;
        DK_LES(c.mode, int16_t{0}, code, d, 40, status);
        EXPECT_EQ(status, c.status) << c.mode << " " << c.code;
        EXPECT_EQ(code, c.got) << c.mode << " " << c.code;
        EXPECT_EQ(velk::field_string(d, 40), c.designation) << c.mode << " " << c.code;
    }
    // A code greater than every code: the read past the end is reported.
    int16_t code = 40, status = 0;
    char d[40];
    // Differs from the case of 30 above: that code is in the table and merely has no successor,
    // which gives 1, while 40 lies behind all codes and gives a negative status.
    DK_LES(int16_t{2}, int16_t{0}, code, d, 40, status);
    EXPECT_LT(status, 0);
    // No code table for the data type.
    DK_LES(int16_t{0}, int16_t{9}, code, d, 40, status);
    EXPECT_EQ(status, -1);
}

// Mode 1 writes only a new code and answers 1 if it exists; mode 2 changes only an existing one
// and answers 3 if it is missing. Mode 3 adds code 2, which mode 2 has just refused. A refused
// write leaves the stored designation as it was.
TEST_F(CodeObjects, RecordWritesByMode) {
    code_file(project("GRKODE.STB"), {{1, "alt"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{2}), 0);
    int16_t status = -9;
    DK_SHR(int16_t{1}, int16_t{2}, int16_t{1}, "neu", 3, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(designation(2, 1), "alt");
    DK_SHR(int16_t{2}, int16_t{2}, int16_t{2}, "neu", 3, status);
    EXPECT_EQ(status, 3);
    DK_SHR(int16_t{2}, int16_t{2}, int16_t{1}, "neu", 3, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(designation(2, 1), "neu");
    DK_SHR(int16_t{3}, int16_t{2}, int16_t{2}, "zwei", 4, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(designation(2, 2), "zwei");
}

TEST_F(CodeObjects, LineStyleRecords) {
    const int16_t h = memory_table(52, 2, 8);
    char macro[8];
    int16_t free_mode = 9, reference = 9, kind = 9, status = -9;
    float width = 0, length = 0, d = 9;
    double spacing = 9, angle = 9;
    // The name is not in the table yet, so status 1 comes with defaults. The outputs start at
    // other values, which shows that each is really set.
    DBZLES(int16_t{0}, h, "GRENZE", 6, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text(macro, 8), "        ");
    EXPECT_FLOAT_EQ(width, 1.0f);
    EXPECT_FLOAT_EQ(length, 1.0f);
    EXPECT_FLOAT_EQ(d, 0.0f);
    EXPECT_EQ(reference, 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(free_mode, 0);
    EXPECT_EQ(spacing, 0.0);
    EXPECT_EQ(angle, 0.0);

    DBZSHR(int16_t{1}, h, "GRENZE", 6, "ZAUN", 4, int16_t{2}, 0.5f, 2.0f, 0.3f, int16_t{2}, int16_t{3}, 1.5, 0.25,
           status);
    EXPECT_EQ(status, 0);
    // A second write in mode 1 is refused with status 1; the read that follows must still find the
    // values of the first.
    DBZSHR(int16_t{1}, h, "GRENZE", 6, "X", 1, int16_t{0}, 0.f, 0.f, 0.f, int16_t{1}, int16_t{0}, 0.0, 0.0, status);
    EXPECT_EQ(status, 1);
    // "GRENZE" with length 6 and the blank-filled name with length 8 mean the same record.
    DBZLES(int16_t{0}, h, "GRENZE  ", 8, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle,
           status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text(macro, 8), "ZAUN    ");
    EXPECT_EQ(free_mode, 2);
    EXPECT_FLOAT_EQ(width, 0.5f);
    EXPECT_FLOAT_EQ(length, 2.0f);
    EXPECT_FLOAT_EQ(d, 0.3f);
    EXPECT_EQ(reference, 2);
    EXPECT_EQ(kind, 3);
    // 1.5 and 0.25 have exact binary forms, so plain equality is enough here, unlike for the 0.3f
    // above.
    EXPECT_EQ(spacing, 1.5);
    EXPECT_EQ(angle, 0.25);
    DBZLES(int16_t{0}, int16_t{0}, "GRENZE", 6, macro, 8, free_mode, width, length, d, reference, kind, spacing, angle,
           status);
    EXPECT_EQ(status, -1);
    STB_ZU(int16_t{0}, h);
}

}  // namespace
