// Damaged 7.0 file information databases (DATINFO7.DIS): the module
// converts them or refuses with a status, never crashes, and a convert
// followed by the roll-back leaves the old file byte for byte as it was.
// Fixed seed and round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/heap.h"
#include "cv_index/cv_index.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "velk/ptv.h"

namespace {

// The 77 is a marker: a mode that leaves the status alone, such as the roll-back, hands it back
// unchanged.
int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_INDEX(mode, status);
    return status;
}

class CvIndexFuzz : public cvmod_test::ModuleTest<cv_index::set_report_hooks> {
  protected:
    void TearDown() override {
        ModuleTest::TearDown();
        dindex::reset();
        rt::reset_io();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    // The fixture is set up once for the whole test, so each round calls this itself; otherwise
    // the survey's state and the report of the previous round would carry over.
    static void fresh() {
        dindex::reset();
        filesys::reset_state();
        block::heap_reset();
        _HEAP_INI();
        screen::registry_reset();
        velk::ptv::reset();
        cv_index::reset_state();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvIndexFuzz, DamagedIndexesConvertOrFailAndTheRollBackKeepsTheOldFile) {
    fresh();
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    // 1003 has no alignment 3 and would be moved, while 1007 and 1012 meet the existing 7 and 12
    // and would be dropped, so the undamaged file covers both branches.
    for (int16_t n : {int16_t{1003}, int16_t{1007}, int16_t{7}, int16_t{1012}, int16_t{12}}) {
        const std::string d = "Achse " + std::to_string(n);
        ASSERT_EQ(IAXWR(int16_t{4}, n, d.c_str(), static_cast<int32_t>(d.size())), 0);
    }
    INFOZU(int16_t{1});
    dindex::reset();
    const cvmod_fuzz::Files good = cvmod_fuzz::files_of(tmp_.path());
    ASSERT_EQ(good.count("DATINFO7.DIS"), 1u);
    std::mt19937 rng(4242);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        // Damage starts from the good files each round and does not pile up; only the generator's
        // state runs on.
        cvmod_fuzz::Files old = good;
        old["DATINFO7.DIS"] = cvmod_fuzz::mutate(old["DATINFO7.DIS"], rng);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        // A survey returning 0 or -3 skips the convert, but the roll-back still runs.
        if (run(0) > 0) run(1);
        run(4);
        dindex::reset();
        // The yardstick is the damaged file, not the good one.
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

}  // namespace
