// Deleting configuration records when the file's directory cannot be read
// again for the dialog: the read's failure is the answer, never a table
// without records.
#include <gtest/gtest.h>

#include <string>

#include "block/blocks.h"
#include "block/vmb.h"
#include "../../dialogs/tests/mask_fixture.h"
#include "platform/files.h"
#include "velk/cnf.h"
#include "velk/cnfloes.h"

namespace {

class CnfLoesRead : public mask_test::MaskTest {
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
    std::string old_cwd_;
};

// Each read of the project file failing in turn. Whenever the dialog ran
// (answer 0), it listed the file's records; a read that failed is answered
// negative. The records are all there afterwards.
TEST_F(CnfLoesRead, ADirectoryThatCannotBeReadIsNeverShownEmpty) {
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
