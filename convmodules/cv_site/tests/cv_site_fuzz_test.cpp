// Damaged old site-plan files: the module converts them or reports them
// (read failures, files it gives up), never crashes, and a convert followed
// by the roll-back leaves the folder as it was. Fixed seed and round count.
#include <gtest/gtest.h>

#include <random>

#include "cv_site_fixture.h"
#include "rounds.h"

namespace cv_site_test {
namespace {

TEST_F(CvSite, DamagedOldFilesAreConvertedOrReportedAndTheRollBackKeepsThem) {
    make_points(2);
    const int16_t types[] = {101, 111, 2, 4, 6, 13, 9, 109};
    for (int16_t type : types) make(mkproj70::sample_site_file(type, 3, 6, static_cast<uint32_t>(type), 7000));
    cvmod_fuzz::spit(file("DSTGRP.STB"), mkproj70::old_group_table_bytes({mkproj70::old_group_record("A", "a")}));
    const cvmod_fuzz::Files good = cvmod_fuzz::files_of(tmp_.path());
    std::mt19937 rng(6606);
    const int rounds = velk_test::rounds(16, 48);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        // One or two damaged files a round; the header and the record table
        // hold the sizes and counts.
        for (int k = 0, n = 1 + round % 2; k < n; ++k) {
            const std::string name = mkproj70::site_file_name(types[rng() % 8], 3);
            old[name] = cvmod_fuzz::mutate(old[name], rng, 600);
        }
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        rep = cvmod_test::Report{};
        // Every other round reads the old files record by record from disk.
        if (round % 2 == 1) cv_site::set_whole_file_limit(0);
        if (run(0) >= 0) run(1);
        EXPECT_EQ(run(4), 0);
        old.erase("VELK7.PRD");
        for (auto it = old.begin(); it != old.end();)
            it = it->first.rfind("velkx", 0) == 0 ? old.erase(it) : std::next(it);
        EXPECT_TRUE(cvmod_fuzz::changed(tmp_.path(), old).empty())
            << ::testing::PrintToString(cvmod_fuzz::changed(tmp_.path(), old));
        for (const auto& e : fs::directory_iterator(tmp_.path()))
            EXPECT_NE(e.path().extension(), ".M75") << e.path().filename();

        // The same damage converted and committed leaves no new file behind.
        fresh();
        rep = cvmod_test::Report{};
        if (run(0) >= 0) run(1);
        run(3);
        for (const auto& e : fs::directory_iterator(tmp_.path()))
            EXPECT_NE(e.path().extension(), ".M75") << e.path().filename();
    }
}

}  // namespace
}  // namespace cv_site_test
