// The site-plan module with its k-th allocation refused, in every mode of a
// run: no exception leaves it, a refusal in the convert answers -3, and the
// project ends as the converter would leave it: all old after the
// roll-back, all new after the commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "alloc_walk.h"
#include "cv_site_fixture.h"
#include "velk/guard.h"

namespace cv_site_test {
namespace {

class CvSiteWalk : public CvSite {
  protected:
    // A small project: line polygons, hatching and trees of one layer.
    void project() {
        fresh();
        rep = cvmod_test::Report{};
        for (const auto& e : fs::directory_iterator(tmp_.path())) fs::remove_all(e.path());
        write_project(true);
        make_points(1);
        for (int16_t type : {101, 111, 4}) make(mkproj70::sample_site_file(type, 2, 3, 5, 7000));
    }
    // The run as the converter drives it: a failed survey converts
    // nothing, a failed convert rolls back, a failed commit or roll-back
    // is done again by the next run (its journal stays).
    struct Statuses {
        int16_t survey = 0, convert = 0, close = 0;
    };
    Statuses drive() {
        Statuses s;
        s.survey = run(0);
        if (s.survey <= 0) return s;
        s.convert = run(1);
        s.close = run(s.convert < 0 ? 4 : 3);
        return s;
    }
};

TEST_F(CvSiteWalk, RefusedMemoryEndsInTheOldOrTheNewProject) {
    project();
    const cvmod_fuzz::Files old_project = cvmod_fuzz_files();
    ASSERT_EQ(drive().convert, 0);
    const cvmod_fuzz::Files new_project = cvmod_fuzz_files();
    ASSERT_NE(new_project, old_project);

    Statuses seen;
    std::set<std::string> others;
    const int64_t allocations = plat_test::allocation_walk(
        [&] { project(); },
        [&] {
            seen = drive();
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            // The module's own guard (the outermost, so the last to report):
            // another library's guard inside answered its routine's failure.
            if (step.guarded > 0) {
                EXPECT_STRNE(velk::guard_last_routine(), "CV_SITE");
                others.insert(velk::guard_last_routine());
            }
            if (!step.refused) return;
            EXPECT_GE(seen.survey, -3);
            // A fatal status: -3 for its own memory, -2 where a library it
            // calls answered a failure (the point database not opened).
            if (seen.convert < 0) {
                EXPECT_TRUE(seen.convert == -2 || seen.convert == -3) << seen.convert;
            }
            // What the next run's journal finishes.
            if (seen.close < 0) {
                cv_site::reset_state();
                EXPECT_EQ(run(seen.convert < 0 ? 4 : 3), 0);
            }
            cvmod_fuzz::Files now = cvmod_fuzz_files();
            // Scratch files of a block set whose routine let the refusal
            // reach its guard are that library's to remove.
            for (auto it = now.begin(); step.guarded > 0 && it != now.end();)
                it = it->first.rfind("BLK", 0) == 0 && it->first.find(".TMP") != std::string::npos ? now.erase(it)
                                                                                                   : std::next(it);
            if (seen.survey > 0 && seen.convert >= 0) {
                // Committed: a file the refusal kept in the old form is reported.
                if (now != new_project) {
                    EXPECT_GE(rep.errors, 1);
                }
            } else {
                EXPECT_EQ(now, old_project);
            }
        });
    EXPECT_GT(allocations, 10);
    for (const std::string& r : others) std::printf("refused inside %s\n", r.c_str());
}

}  // namespace
}  // namespace cv_site_test
