// The turnout file the survey opened is saved and closed by the commit or
// the roll-back. A closing that fails is an error in the protocol and in
// the step's status, and no turnout is lost: the file as it was stays until
// the converted one is on disk whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "cv_turn/cv_turn.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "weiche/files.h"

namespace fs = std::filesystem;

namespace cv_turn_closing {

using cvmod_fuzz::Bytes;
using cvmod_fuzz::slurp;
using cvmod_test::Report;
using cvmod_test::said;

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_TURN(mode, status);
    return status;
}

// Every turnout of the project file as the turnout library reads it.
std::vector<Bytes> turnouts() {
    weiche::reset();
    std::vector<Bytes> out;
    int16_t st = -1;
    EWAUF(int16_t{1}, st);
    if (st != 0) return out;
    int16_t mode = 1;
    int32_t number = 0;
    uint8_t r[168];
    while (EW_LESP(int16_t{0}, mode, number, r) == 0) out.emplace_back(r, r + sizeof r);
    EWZU(int16_t{1}, int16_t{1}, st);
    weiche::reset();
    return out;
}

class CvTurnClosing : public cvmod_test::ModuleTest<cv_turn::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        block::blocks_reset();
        block::mdb_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        dindex::reset();
        CNF_RESET();
        velk::ptv::reset();
        weiche::reset();
        cv_turn::reset_state();
        velk::texts::set_protocol_writer([](std::string_view) {});
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    void TearDown() override {
        ModuleTest::TearDown();
        weiche::reset();
        dindex::reset();
        CNF_RESET();
        velk::texts::set_protocol_writer(nullptr);
        block::mdb_reset();
        block::blocks_reset();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    // What the journal's repeat sees: a new process, nothing in memory.
    static void forget() {
        cv_turn::reset_state();
        weiche::reset();
        CNF_RESET();
    }
    // A turnout file of the older form with three turnouts, and the old
    // point codes: the survey copies the file before it opens it.
    void make_older_project() {
        int16_t st = -1;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        for (const char* n : {"3", "1", "2"}) {
            uint8_t r[168];
            EWDINIP(r);
            std::memcpy(r, n, std::strlen(n));
            int32_t number = 0;
            ASSERT_EQ(EW_SHRP(number, r), 0);
        }
        EWZU(int16_t{1}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
        weiche::reset();
        const int16_t set = MDB_AUF(int16_t{1}, "PWEICHEN.MD7", 12);
        ASSERT_GT(set, 0);
        uint8_t h[8] = {'!', '0', '0', '4', 3, 0, 0, 0};
        int32_t one = 1;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
        ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
        Bytes codes(42, 1);
        ASSERT_GE(CNFSHR(int16_t{2}, int16_t{10600}, codes.data(), int16_t{42}), 0);
        CNF_RESET();
    }
};

TEST_F(CvTurnClosing, AClosingThatFailsIsReportedAndLosesNoTurnout) {
    ASSERT_NO_FATAL_FAILURE(make_older_project());
    const Bytes older = slurp(file("PWEICHEN.MD7"));
    const cvmod_fuzz::Files before = cvmod_fuzz::files_of(tmp_.path());
    Report& rep = cvmod_test::report();
    const auto surveyed = [&] {
        cvmod_fuzz::lay_out(tmp_.path(), before);
        forget();
        ASSERT_EQ(run(0), 3);
        ASSERT_EQ(run(1), 0);
        rep = Report{};
    };
    for (const int16_t mode : {int16_t{3}, int16_t{4}}) {
        // The turnouts as a step that never failed leaves them.
        surveyed();
        ASSERT_EQ(run(mode), 0);
        forget();
        const std::vector<Bytes> whole = turnouts();
        ASSERT_EQ(whole.size(), 3u);
        {
            // Closing writes nothing that is not written already: the calls
            // that can fail are the closings and the moves.
            SCOPED_TRACE(mode == 3 ? "commit" : "roll-back");
            int reported = 0;
            const int64_t calls = plat_test::failure_walk(
                {surveyed, [&] { return int64_t{run(mode)}; },
                 [&](bool failed, int64_t status) {
                     // Every error the step counted is in its status.
                     const bool told = said(rep.protocol, "Fehler: Kann Datei PWEICHEN.MD7 nicht schreiben");
                     EXPECT_EQ(told, said(rep.window, "Fehler: Kann Datei PWEICHEN.MD7 nicht schreiben"));
                     EXPECT_EQ(rep.errors > 0, status < 0) << status;
                     EXPECT_TRUE(!told || status < 0) << status;
                     EXPECT_TRUE(failed || status == 0);
                     if (told) ++reported;
                     // The converter's journal runs a step that failed again.
                     forget();
                     if (status < 0) {
                         EXPECT_EQ(run(mode), 0);
                     }
                     forget();
                     EXPECT_FALSE(fs::exists(file("PWEIKOPI.MD7")));
                     if (mode == 4) {
                         EXPECT_EQ(slurp(file("PWEICHEN.MD7")), older);
                     }
                     EXPECT_EQ(turnouts(), whole);
                 }},
                plat::IoFault::kFail, "*PWEICHEN.MD7");
            EXPECT_GT(calls, 0);
            EXPECT_GT(reported, 0);
        }
    }
}

}  // namespace cv_turn_closing
