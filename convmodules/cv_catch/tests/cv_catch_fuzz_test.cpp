// Damaged 7.0 catchment area files (FLU???00.FLI): the module converts them or
// refuses with a status, never crashes, and a convert followed by the
// roll-back leaves the old files byte for byte as they were. Fixed seed and
// round count.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "block/heap.h"
#include "cv_catch/cv_catch.h"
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
    CV_CATCH(mode, status);
    return status;
}

std::string line(std::initializer_list<std::pair<int, const char*>> fields) {
    std::string s;
    for (auto [column, text] : fields) {
        if (s.size() < static_cast<size_t>(column - 1)) s.resize(static_cast<size_t>(column - 1), ' ');
        s.replace(static_cast<size_t>(column - 1), std::string(text).size(), text);
    }
    return s;
}

Bytes sample() {
    const std::string lines[] = {
        "* Kopf",
        "+++AUSMisch: 0.8;",
        "+++ZEIT: 15;",
        "++STRA;",
        line({{1, "05"}, {4, "2"}, {7, "H1"}, {42, "geplant xyz"}, {60, "REST"}}),
        line({{1, "12"}, {7, "00000000010"}, {82, " 3500 100.5"}, {95, "5600200.25"}}),
        line({{1, "12"}, {7, "S2"}, {82, "3500300"}, {95, "5600400"}}),
        "** S alte Linie",
        line({{1, "16"}, {7, "A"}, {17, "1"}, {18, "         10"}, {81, "ALT"}}),
        line({{1, "41"}, {7, "S2"}, {33, "XYZ"}, {50, "weg"}}),
        "* Umgeformt nach VELKOR-Version  7.000   am 01.01.97 um 08:00",
        line({{1, "07"}, {4, "5"}, {5, "0"}, {6, "X"}}),
    };
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return Bytes(s.begin(), s.end());
}

class CvCatchFuzz : public cvmod_test::ModuleTest<cv_catch::set_report_hooks> {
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

TEST_F(CvCatchFuzz, DamagedFilesConvertOrFailAndTheRollBackKeepsTheOldFiles) {
    const cvmod_fuzz::Files good = {{"FLU00100.FLI", sample()}};
    std::mt19937 rng(6006);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = good;
        auto& f = old["FLU00100.FLI"];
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
TEST_F(CvCatchFuzz, RefusedMemoryLeavesTheOldOrTheNewProject) {
    const cvmod_fuzz::Files good = {{"FLU00100.FLI", sample()}};
    cvmod_test::module_allocation_walk(
        "CV_CATCH", CV_CATCH,
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), good);
            fresh();
        },
        [&] { return cvmod_test::without_run_time(cvmod_fuzz::files_of(tmp_.path())); }, [] {});
}

}  // namespace
