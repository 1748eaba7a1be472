// Damaged 7.0 cost files (P??A1A2B.CTL): the module converts them or
// leaves them, never crashes, and a convert followed by the roll-back
// leaves the old files byte for byte as they were. Fixed seed and round
// count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/heap.h"
#include "cv_costs/cv_costs.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "filesys/hooks.h"
#include "../../common/tests/module_walk.h"
#include "platform/files.h"
#include "velk/ptv.h"

namespace {

// An old cost file whose every byte tells its offset and the file's seed.
cvmod_fuzz::Bytes old_file(int seed) {
    cvmod_fuzz::Bytes b(1054);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13 + 1) & 0xFF);
    return b;
}

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_COSTS(mode, status);
    return status;
}

class CvCostsFuzz : public cvmod_test::ModuleTest<cv_costs::set_report_hooks> {
  protected:
    void TearDown() override {
        ModuleTest::TearDown();
        cv_costs::reset_state();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    static void fresh() {
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
        cv_costs::reset_state();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvCostsFuzz, DamagedCostFilesConvertOrStayAndTheRollBackKeepsTheOldFiles) {
    const cvmod_fuzz::Files good = {{"P01A1A2B.CTL", old_file(1)}, {"P02A1A2B.CTL", old_file(2)}};
    std::mt19937 rng(1054);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        auto& f = old[round % 2 ? "P01A1A2B.CTL" : "P02A1A2B.CTL"];
        f = cvmod_fuzz::mutate(f, rng);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        if (run(0) > 0) run(1);
        run(4);
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

// The module's run with every allocation refused in turn.
TEST_F(CvCostsFuzz, RefusedMemoryLeavesTheOldOrTheNewProject) {
    const cvmod_fuzz::Files good = {{"P01A1A2B.CTL", old_file(1)}, {"P02A1A2B.CTL", old_file(2)}};
    cvmod_test::module_allocation_walk(
        "CV_COSTS", CV_COSTS,
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), good);
            fresh();
        },
        [&] { return cvmod_fuzz::files_of(tmp_.path()); }, [] { cv_costs::reset_state(); });
}

}  // namespace
