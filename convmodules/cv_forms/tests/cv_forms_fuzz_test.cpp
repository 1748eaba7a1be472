// Damaged 7.0 format descriptions (*.FMT): the module converts them or
// refuses with a status, never crashes, and a convert followed by the
// roll-back leaves the old files byte for byte as they were. Fixed seed and
// round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cv_forms/cv_forms.h"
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
    CV_FORMS(mode, status);
    return status;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class CvFormsFuzz : public cvmod_test::ModuleTest<cv_forms::set_report_hooks> {
  protected:
    void TearDown() override {
        ModuleTest::TearDown();
        block::mdb_reset();
        block::blocks_reset();
        block::heap_reset();
        filesys::reset_state();
        plat::files_reset();
    }
    static void fresh() {
        block::mdb_reset();
        block::blocks_reset();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        velk::ptv::reset();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvFormsFuzz, DamagedDescriptionsConvertOrFailAndTheRollBackKeepsTheOldFiles) {
    const cvmod_fuzz::Files good = {
        {"PUNKTE.FMT", text("* Punktformat\r\nV,Mein Format\r\n\r\nK,irgendwas\r\nP,1\r\nY,12,14,-3,R\r\n"
                            "X,27,14,3,L\r\nZ,0,8,2\r\nA\r\nQ,5,6,7\r\nT,50,0,0,L,KONST\r\n")},
        {"ZWEI.FMT", text("V,Zweites\r\nP,12\r\nY,1,14,3\r\nX,16,14,3\r\nZ,31,9,3,R\r\nT,41,0,0,L,ENDE\r\n")},
    };
    std::mt19937 rng(3003);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        auto& f = old[round % 2 ? "PUNKTE.FMT" : "ZWEI.FMT"];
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
TEST_F(CvFormsFuzz, RefusedMemoryLeavesTheOldOrTheNewProject) {
    const cvmod_fuzz::Files good = {
        {"ZWEI.FMT", text("V,Zweites\r\nP,12\r\nY,1,14,3\r\nX,16,14,3\r\nZ,31,9,3,R\r\nT,41,0,0,L,ENDE\r\n")}};
    cvmod_test::module_allocation_walk(
        "CV_FORMS", CV_FORMS,
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), good);
            fresh();
        },
        [&] { return cvmod_fuzz::files_of(tmp_.path()); }, [] {});
}

}  // namespace
