// Deleting configuration records interactively: the records of the project
// file in the status-table editor, marked rows deleted after the question.
#include <gtest/gtest.h>

#include <string>

#include "block/blocks.h"
#include "block/vmb.h"
#include "mask_fixture.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "velk/cnfloes.h"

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

}  // namespace
