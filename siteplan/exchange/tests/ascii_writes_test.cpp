// An ASCII file written through its object with the k-th write, flush,
// close or rename failing: the close answers -2 and the file on disk is
// the old one, or 0 and it holds every line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../store/tests/store_fixture.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "sitelib/ascii.h"

namespace {

class AsciiWrites : public store_test::StoreTest {
  protected:
    // The runtime's I/O is reset before the base class tears its fixture down.
    void TearDown() override {
        rt::reset_io();
        StoreTest::TearDown();
    }
    // Counts what getline yields, so a last line without a line end counts too. Only the number is
    // compared, not the text.
    static size_t lines_of(const std::string& name) {
        std::istringstream in(bytes(name));
        size_t n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    }
};

TEST_F(AsciiWrites, AnExportThatCannotBeWrittenLeavesTheOldFile) {
    const std::string old = "alt\r\n";
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "fail" : "short write");
        int16_t h = 0;
        int refused = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] {
                 // Every run starts from the old content and without the temporary file, so
                 // nothing an earlier run left behind can decide the result.
                 std::ofstream("EXPORT.ASC", std::ios::binary) << old;
                 std::filesystem::remove("EXPORT.ASC.$$$");
                 h = ASC_AUF(int16_t{1}, "EXPORT.ASC", 10);
                 // A fatal assertion here leaves only this lambda, not the test.
                 ASSERT_GT(h, 0);
             },
             [&] {
                 for (int i = 1; i <= 50; ++i) {
                     const std::string line = "Zeile " + std::to_string(i);
                     // The loop stops at the first refused line and records nothing; the close
                     // below has to report the failure.
                     if (ASC_ZLSHR(int16_t{0}, h, line.data(), static_cast<int32_t>(line.size())) != 0) break;
                 }
                 return int64_t{ASC_ZU(int16_t{0}, h)};
             },
             [&](bool failed, int64_t result) {
                 if (result != 0) {
                     ++refused;
                     // A refusal needs an injected fault, but not the reverse: a run with a fault
                     // may still answer 0 if all 50 lines are there.
                     EXPECT_TRUE(failed);
                     EXPECT_EQ(bytes("EXPORT.ASC"), old);
                 } else {
                     EXPECT_EQ(lines_of("EXPORT.ASC"), 50u);
                 }
             }},
            fault, "EXPORT.ASC*");
        // Without these two checks, a walk that hit no call, or none that mattered, would pass.
        EXPECT_GT(calls, 0);
        EXPECT_GT(refused, 0);
    }
}

}  // namespace
