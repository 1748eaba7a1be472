// Damaged 7.0 alignment files (ACHSHPKT.MDS): the module converts them or
// refuses with a status, never crashes, and a convert followed by the
// roll-back leaves the old file byte for byte as it was. Fixed seed and
// round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "alnbase/ax.h"
#include "block/heap.h"
#include "cv_align/cv_align.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "filesys/hooks.h"
#include "mkproj70/mkproj70.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace {

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_ALIGN(mode, status);
    return status;
}

mkproj70::OldAlignment alignment(int16_t number, int points, int kind = 0, int track = -1) {
    mkproj70::OldAlignment a;
    a.number = number;
    a.points = points;
    a.kind = kind;
    a.track = track;
    a.text = "Achse " + std::to_string(number);
    return a;
}

class CvAlignFuzz : public cvmod_test::ModuleTest<cv_align::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        velk::texts::set_protocol_writer([](std::string_view) {});
    }
    void TearDown() override {
        ModuleTest::TearDown();
        velk::texts::set_protocol_writer(nullptr);
        fresh();
    }
    static void fresh() {
        alnbase::reset();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        filesys::reset_state();
        CNF_RESET();
        velk::ptv::reset();
        cv_align::reset_state();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvAlignFuzz, DamagedAlignmentFilesConvertOrFailAndTheRollBackKeepsTheOldFile) {
    std::string error;
    ASSERT_TRUE(mkproj70::write_alignments(
        tmp_.path(), {alignment(1, 3), alignment(2, 4, 2, 2), alignment(5, 12, 2, 3), alignment(7, 2)}, error))
        << error;
    const cvmod_fuzz::Files good = cvmod_fuzz::files_of(tmp_.path());
    std::mt19937 rng(1024);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        // The directory blocks come first: the lists' heads and positions.
        auto& mds = old["ACHSHPKT.MDS"];
        mds = cvmod_fuzz::mutate(mds, rng, round % 2 ? 1024 : mds.size());
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        if (run(0) > 0) run(1);
        cv_align::reset_state();
        run(4);
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

}  // namespace
