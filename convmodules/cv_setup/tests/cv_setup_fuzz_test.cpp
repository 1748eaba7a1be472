// Damaged 7.0 project files (VELK7.PRD): the module converts them or
// refuses with a status, never crashes, and a convert followed by the
// roll-back leaves the old file byte for byte as it was. Fixed seed and
// round count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "cv_setup/cv_setup.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_SETUP(mode, status);
    return status;
}

class CvSetupFuzz : public cvmod_test::ModuleTest<cv_setup::set_report_hooks> {
  protected:
    void TearDown() override {
        ModuleTest::TearDown();
        CNF_RESET();
    }
    static void fresh() {
        CNF_RESET();
        velk::ptv::reset();
        cv_setup::reset_state();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvSetupFuzz, DamagedProjectFilesConvertOrFailAndTheRollBackKeepsTheOldFile) {
    // A 7.0 project file: version record 700, project text, attributes and
    // coordinates.
    ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    uint8_t v[16] = {};
    velk::put_le16(v, 700);
    std::memcpy(v + 8, "7.0", 3);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{1}, v, int16_t{16}), 0);
    uint8_t text[76];
    std::memset(text, 'T', sizeof text);
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20010}, text, int16_t{76}), 0);
    const uint8_t attrs[6] = {1, 2, 3, 4, 5, 0};
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20050}, attrs, int16_t{6}), 0);
    uint8_t c[34] = {};
    for (int i = 0; i < 4; ++i) velk::put_f64(c + 8 * i, 10.0 * (i + 1));
    ASSERT_EQ(CNFSHR(int16_t{2}, int16_t{20020}, c, int16_t{34}), 0);
    CNF_RESET();
    const cvmod_fuzz::Files good = cvmod_fuzz::files_of(tmp_.path());
    std::mt19937 rng(1970);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        old["VELK7.PRD"] = cvmod_fuzz::mutate(old["VELK7.PRD"], rng);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        if (run(0) > 0) run(1);
        run(4);
        CNF_RESET();
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

}  // namespace
