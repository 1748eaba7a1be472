// Deleting configuration records interactively: the records of the project
// file in the status-table editor, marked rows deleted after the question.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "platform/files.h"
#include "runtime/text.h"
#include "velk/cnf.h"
#include "velk/cnfloes.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

using mask_test::MaskTest;

class CnfLoesTest : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        plat::current_dir(old_cwd_);
        plat::set_current_dir(dir_);
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
        for (int16_t record : {300, 400, 12110}) {
            const std::string data = "Satz " + std::to_string(record);
            ASSERT_GE(CNFSHR(int16_t{2}, record, data.data(), static_cast<int16_t>(data.size())), 0);
        }
    }
    void TearDown() override {
        CNF_RESET();
        plat::set_current_dir(old_cwd_);
        block::vmb_reset();
        block::blocks_reset();
        MaskTest::TearDown();
    }
    static bool exists(int16_t record) {
        char buffer[32];
        return CNFLES(int16_t{2}, record, buffer, int16_t{sizeof buffer}) > 0;
    }
    std::string old_cwd_;
};

TEST_F(CnfLoesTest, MarkedRecordsAreDeletedAfterTheQuestion) {
    // Insert marks the first row (record 300) and moves on; Enter ends the
    // table; "j" answers the question, "o" the message.
    script("<Insert>\n<Enter>\nj\no");
    EXPECT_EQ(CNFLOES(int16_t{2}), 0);
    EXPECT_FALSE(exists(300));
    EXPECT_TRUE(exists(400));
    EXPECT_TRUE(exists(12110));
    bool described = false, asked = false;
    for (const auto& s : mask_test::seen())
        for (const std::string& r : s.rows) {
            described = described || r.find("Texteditor") != std::string::npos;
            asked = asked || r.find("1 markierte Datens") != std::string::npos;
        }
    EXPECT_TRUE(described);
    EXPECT_TRUE(asked);
}

TEST_F(CnfLoesTest, EscapeDeletesNothing) {
    script("<Insert>\n<Esc>");
    EXPECT_EQ(CNFLOES(int16_t{2}), 0);
    EXPECT_TRUE(exists(300));
    EXPECT_EQ(CNFLOES(int16_t{3}), -300);  // no such kind
}

// Each file call of the project file failing in turn: the records are as
// they were every time, and the last call, the file's close after the
// dialog, is answered as a failure, not 0.
TEST_F(CnfLoesTest, AFailedCloseIsTheAnswer) {
    int16_t last = 0;
    for (int64_t k = 1; k < 50; ++k) {
        CNF_RESET();
        script("<Esc>");
        plat::io_fail_arm(k, plat::IoFault::kFail, "*VELK7.PRD");
        const int16_t answer = CNFLOES(int16_t{2});
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        CNF_RESET();
        for (int16_t record : {300, 400, 12110}) EXPECT_TRUE(exists(record)) << k << " " << record;
        if (!fired) {
            EXPECT_EQ(answer, 0);
            break;
        }
        last = answer;
    }
    EXPECT_LT(last, 0);
}

TEST_F(CnfLoesTest, ProjectRecordsShowTheirDescriptions) {
    for (int16_t record : {20010, 20020, 20050, 20070}) ASSERT_GE(CNFSHR(int16_t{2}, record, "x", int16_t{1}), 0);
    script("<Esc>");
    EXPECT_EQ(CNFLOES(int16_t{2}), 0);
    for (const char* description : {"Projekttitel", "Projektkoordinaten", "Projektoptionen", "Plotprojekt"}) {
        bool shown = false;
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows) shown = shown || r.find(description) != std::string::npos;
        EXPECT_TRUE(shown) << description;
    }
}

// Each file's description text names the records of that file, and only
// those: a record of the other file would describe a record number it does
// not hold.
TEST(CnfLoesTexts, EachFileDescribesItsOwnRecords) {
    struct Case {
        int16_t text;
        uint16_t record;
        const char* description;  // nullptr: not described in this file
    } cases[] = {
        {19181, 5000, "Systemordner"},
        {19181, 2190, "Programmtabelle"},
        {19181, 21450, "Aktuelles Projekt"},
        {19181, 20070, nullptr},
        {19181, 20010, nullptr},
        {19182, 20070, "Plotprojekt"},
        {19182, 20010, "Projekttitel"},
        {19182, 20020, "Projektkoordinaten"},
        {19182, 20050, "Projektoptionen"},
        {19182, 12110, "Texteditor"},
        {19182, 12111, "Pulldown-Tastennamen"},
        {19182, 5000, nullptr},
    };
    for (const Case& c : cases) {
        uint8_t items[2200] = {};
        const int16_t got = PTX_LESB(c.text, int16_t{0}, items, int16_t{sizeof items});
        ASSERT_GT(got, 0) << c.text;
        EXPECT_EQ(got % 22, 0) << c.text;
        std::string found;
        for (int16_t at = 0; at + 22 <= got; at += 22)
            if (velk::get_le16(items + at) == c.record)
                found = velk::trimmed(reinterpret_cast<const char*>(items + at + 2), 20);
        EXPECT_EQ(found, c.description == nullptr ? "" : c.description) << c.text << " " << c.record;
    }
}

// Each read of the project file failing in turn. Whenever the dialog ran
// (answer 0), it listed the file's records; a read that failed is answered
// negative. The records are all there afterwards.
TEST_F(CnfLoesTest, ADirectoryThatCannotBeReadIsNeverShownEmpty) {
    int failed = 0;
    for (int64_t k = 1; k < 40; ++k) {
        CNF_RESET();
        mask_test::seen().clear();
        script("<Esc>");
        plat::io_fail_arm(k, plat::IoFault::kRead, "*VELK7.PRD");
        const int16_t answer = CNFLOES(int16_t{2});
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        bool listed = false;
        for (const auto& s : mask_test::seen())
            for (const std::string& r : s.rows) listed = listed || r.find("12110") != std::string::npos;
        if (answer == 0)
            EXPECT_TRUE(listed) << k << ": the dialog showed no records";
        else
            EXPECT_LT(answer, 0) << k;
        CNF_RESET();
        char buffer[16];
        for (int16_t record : {300, 400, 12110})
            EXPECT_GT(CNFLES(int16_t{2}, record, buffer, int16_t{sizeof buffer}), 0) << k << " " << record;
        if (!fired) break;
        ++failed;
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
