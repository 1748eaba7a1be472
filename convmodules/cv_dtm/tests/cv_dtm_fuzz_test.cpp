// Damaged terrain models (DGM???00.VLK) of 7.0 and early 7.5: the module
// converts them or refuses them with a status, never crashes or reads past
// a file, a new file it leaves is a whole model of the current layout, and
// a convert followed by the roll-back leaves the old files byte for byte.
// Fixed seed and round count.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "block/heap.h"
#include "cv_dtm/cv_dtm.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "../../common/tests/module_walk.h"
#include "filesys/hooks.h"
#include "mkproj70/models.h"
#include "platform/files.h"
#include "rounds.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

using cvmod_fuzz::Bytes;

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_DTM(mode, status);
    return status;
}

Bytes sample(int format, int width, uint32_t seed) {
    mkproj70::OldModel m = mkproj70::generated_model(5, 4, 3, 2, seed);
    m.format = format;
    m.number_width = width;
    return mkproj70::model_file_bytes(m);
}

// A new file the module left: the current version, its four parts chained
// from 48 and ending inside the file.
::testing::AssertionResult whole_model(const Bytes& b) {
    if (b.size() < 256 || std::memcmp(b.data(), "MODELL  07.501  ", 16) != 0)
        return ::testing::AssertionFailure() << "no current header";
    int64_t at = 48;
    for (int part = 0; part < 4; ++part) {
        const int64_t offset = velk::get_i32(b.data() + 16 + 8 * part);
        const int64_t length = velk::get_i32(b.data() + 20 + 8 * part);
        if (offset != at || length < 0) return ::testing::AssertionFailure() << "part " << part + 1 << " misplaced";
        at += length;
    }
    if (at > static_cast<int64_t>(b.size())) return ::testing::AssertionFailure() << "parts beyond the file";
    return ::testing::AssertionSuccess();
}

class CvDtmFuzz : public cvmod_test::ModuleTest<cv_dtm::set_report_hooks> {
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

TEST_F(CvDtmFuzz, DamagedModelsConvertOrFailAndTheRollBackKeepsTheOldFiles) {
    const char* const names[] = {"DGM00100.VLK", "DGM00200.VLK", "DGM00300.VLK"};
    std::mt19937 rng(6711);
    for (int round = 0, rounds = velk_test::rounds(150, 600); round < rounds; ++round) {
        SCOPED_TRACE(round);
        cvmod_fuzz::Files old = {
            {names[0], sample(700, 16, 1)}, {names[1], sample(750, 14, 2)}, {names[2], sample(750, 16, 3)}};
        Bytes& damaged = old[names[round % 3]];
        damaged = cvmod_fuzz::mutate(damaged, rng, 320);
        cvmod_fuzz::lay_out(tmp_.path(), old);
        fresh();
        const int16_t surveyed = run(0);
        const int16_t status = surveyed > 0 ? run(1) : 0;
        EXPECT_TRUE(status == 0 || status == -3) << status;
        for (const auto& [name, bytes] : cvmod_fuzz::files_of(tmp_.path())) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".NEU") == 0) {
                EXPECT_TRUE(whole_model(bytes)) << name;
            }
        }
        run(4);
        EXPECT_EQ(cvmod_fuzz::files_of(tmp_.path()), old);
    }
}

// The module's run with every allocation refused in turn: a file list the
// module could not take fails the run, it is never an empty project.
TEST_F(CvDtmFuzz, RefusedMemoryLeavesTheOldOrTheNewProject) {
    const cvmod_fuzz::Files good = {{"DGM00100.VLK", sample(700, 16, 1)}, {"DGM00200.VLK", sample(750, 14, 2)}};
    cvmod_test::module_allocation_walk(
        "CV_DTM", CV_DTM,
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), good);
            fresh();
        },
        [&] { return cvmod_fuzz::files_of(tmp_.path()); }, [] {});
}

}  // namespace
