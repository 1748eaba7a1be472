// Damaged 7.0 sewer network files (KAN???00.VLK): the module converts them or
// refuses with a status, never crashes, and a convert followed by the
// roll-back leaves the old files byte for byte as they were. Fixed seed and
// round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/heap.h"
#include "cv_sewer/cv_sewer.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "../../common/tests/module_walk.h"
#include "filesys/hooks.h"
#include "platform/files.h"
#include "velk/ptv.h"

namespace {

using cvmod_fuzz::Bytes;

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_SEWER(mode, status);
    return status;
}

Bytes sample() {
    const std::string s =
        "PROJEKT P1\r\nNETZ 12\r\nSCHACHT S1, TYP=2, SSO=1.20, SL=0\r\n  SL = 0.00 , SWAND=120\r\n"
        "* kommentar mit typ=1\r\nHALTUNG H1, TYP=3, SL=0\r\nBAUWERK B1, TYP=4\r\nSCHACHT S2, SL=1.5\r\n"
        "BAUWERK B2, TYP=5, BEM='klein'\r\n";
    return Bytes(s.begin(), s.end());
}

class CvSewerFuzz : public cvmod_test::ModuleTest<cv_sewer::set_report_hooks> {
  protected:
    void TearDown() override {
        ModuleTest::TearDown();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    static void fresh() {
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvSewerFuzz, DamagedFilesConvertOrFailAndTheRollBackKeepsTheOldFiles) {
    const cvmod_fuzz::Files good = {{"KAN01200.VLK", sample()}};
    std::mt19937 rng(6116);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        auto& f = old["KAN01200.VLK"];
        f = round % 5 == 4 ? cvmod_fuzz::mutate(f, rng, 64) : cvmod_fuzz::mutate_text(f, rng);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        if (run(0) > 0) run(1);
        run(4);
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

// The module's run with every allocation refused in turn: a file list the
// module could not take fails the run, it is never an empty project.
TEST_F(CvSewerFuzz, RefusedMemoryLeavesTheOldOrTheNewProject) {
    const cvmod_fuzz::Files good = {{"KAN01200.VLK", sample()}};
    cvmod_test::module_allocation_walk(
        "CV_SEWER", CV_SEWER,
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), good);
            fresh();
        },
        [&] { return cvmod_test::without_run_time(cvmod_fuzz::files_of(tmp_.path())); }, [] {});
}

}  // namespace
