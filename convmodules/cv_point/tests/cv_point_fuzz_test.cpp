// Damaged 7.0 point stores (velkx.pks) and number trees (velkx.pkn): the
// module converts them or refuses with a status, never crashes, and a
// convert followed by the roll-back leaves every old file byte for byte as
// it was. Fixed seed and round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/heap.h"
#include "cv_point/cv_point.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "mkproj70/mkproj70.h"
#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/ptv.h"

namespace {

using cvmod_fuzz::Bytes;

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_POINT(mode, status);
    return status;
}

class CvPointFuzz : public cvmod_test::ModuleTest<cv_point::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ptbase::set_pdb_message_hook([](int16_t, int16_t, const int32_t*, int, int16_t) { return int16_t{0}; });
    }
    void TearDown() override {
        ModuleTest::TearDown();
        ptbase::set_pdb_message_hook(nullptr);
        fresh();
    }
    static void fresh() {
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
        CNF_RESET();
        velk::ptv::reset();
        cv_point::reset_state();
        cvmod_test::report() = cvmod_test::Report{};
    }
};

TEST_F(CvPointFuzz, DamagedStoresConvertOrFailAndTheRollBackKeepsTheOldFiles) {
    mkproj70::OldStore s;
    s.points = mkproj70::generated_points(40, 3);
    s.points[5].stored = "5;";  // a damaged number: the tree gives its replacement
    std::string error;
    ASSERT_TRUE(mkproj70::write_old_points(tmp_.path(), s, error)) << error;
    ASSERT_TRUE(mkproj70::write_project_file(file("VELK7.PRD"), mkproj70::standard_project_file("P"), error));
    const cvmod_fuzz::Files good = cvmod_fuzz::files_of(tmp_.path());
    std::mt19937 rng(700);
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        // The store's head and the tree's head hold the counts and versions.
        if (round % 3 != 2) old["velkx.pks"] = cvmod_fuzz::mutate(old["velkx.pks"], rng, 60);
        if (round % 3 != 0) old["velkx.pkn"] = cvmod_fuzz::mutate(old["velkx.pkn"], rng, 2700);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        if (run(0) > 0) run(1);
        run(4);
        // The project file takes the store's reference record: it is not an
        // old file of this module.
        old.erase("VELK7.PRD");
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
    }
}

}  // namespace
