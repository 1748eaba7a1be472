// The terrain model module on models written by the project builder: a
// converted model must equal the same contents written in the current
// layout; which files each mode looks at; the messages; commit and
// roll-back; and the models and failures that must leave no new file.
#include "cv_dtm/cv_dtm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/heap.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "mkproj70/models.h"
#include "platform/files.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace {

using cvmod_fuzz::Bytes;
using cvmod_fuzz::slurp;
using cvmod_fuzz::spit;
using cvmod_test::said;
using mkproj70::OldModel;
cvmod_test::Report& rep = cvmod_test::report();

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_DTM(mode, status);
    return status;
}

OldModel model(int format, int32_t points, int32_t pairs, int32_t triples, int lists, uint32_t seed = 7) {
    OldModel m = mkproj70::generated_model(points, pairs, triples, lists, seed);
    m.format = format;
    return m;
}

// The same contents in the current layout.
Bytes current(OldModel m) {
    m.format = 751;
    m.stale_offsets = false;
    return mkproj70::model_file_bytes(m);
}

// Equal bytes, or where they first differ.
::testing::AssertionResult same(const Bytes& got, const Bytes& want) {
    const auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (a == got.end() && b == want.end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                         << (a - got.begin());
}

class CvDtm : public cvmod_test::ModuleTest<cv_dtm::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
    // An empty folder and a fresh report, for the next case of a table.
    void fresh() {
        cvmod_fuzz::lay_out(tmp_.path(), {});
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
        cvmod_test::report() = cvmod_test::Report{};
    }
    void put(const std::string& name, const OldModel& m) { spit(file(name), mkproj70::model_file_bytes(m)); }
    // Converts one model as DGM00100.VLK; the new file's bytes.
    Bytes converted(const OldModel& m) {
        put("DGM00100.VLK", m);
        EXPECT_EQ(run(0), 1);
        EXPECT_EQ(run(1), 0) << ::testing::PrintToString(rep.protocol);
        return slurp(file("DGM00100.NEU"));
    }
};

TEST_F(CvDtm, ModesLookOnlyAtNumberedModelsThatAreNotCurrent) {
    put("DGM01200.VLK", model(700, 3, 2, 1, 1));
    put("DGMABC00.VLK", model(700, 3, 2, 1, 1));
    put("DGM00500.VLK", model(751, 3, 2, 1, 1));
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    // Weight 1 for each numbered file, the current one too.
    EXPECT_EQ(rep.steps, (std::vector<int16_t>{1, 1}));
    EXPECT_EQ(names(), (std::vector<std::string>{"DGM00500.VLK", "DGM01200.NEU", "DGM01200.VLK", "DGMABC00.VLK"}));
    EXPECT_TRUE(said(rep.protocol, "Forme Modell-Dateien um ..."));
    EXPECT_TRUE(said(rep.window, "1 von 1 Modell-Dateien umgeformt"));
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"DGM00500.VLK", "DGM01200.VLK", "DGMABC00.VLK"}));
    EXPECT_TRUE(same(slurp(file("DGM01200.VLK")), current(model(700, 3, 2, 1, 1))));
    EXPECT_EQ(rep.errors + rep.warnings, 0);

    // Only current models: nothing to do.
    cvmod_test::report() = cvmod_test::Report{};
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(run(1), 0);
    EXPECT_FALSE(said(rep.window, "umgeformt"));
}

TEST_F(CvDtm, UserStopEndsBeforeTheNextModel) {
    put("DGM00100.VLK", model(700, 3, 2, 1, 1));
    put("DGM00200.VLK", model(700, 3, 2, 1, 1));
    rep.stop_at = 1;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(rep.steps.size(), 1u);
    EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.VLK"}));
}

TEST_F(CvDtm, SevenZeroModelsBecomeTheCurrentLayout) {
    struct Case {
        const char* what;
        OldModel old;
        OldModel want;
    };
    std::vector<Case> cases;
    {
        OldModel m = model(700, 20, 15, 10, 3);
        m.gap = 5;  // parts found by their header offsets
        cases.push_back({"points, pairs, triples, lists", m, m});
    }
    {
        OldModel m = model(700, 0, 4, 3, 2);
        OldModel want = m;
        want.pairs.clear(), want.pair_values.clear(), want.triples.clear(), want.triple_values.clear();
        want.lists.clear();
        cases.push_back({"no points: header and parameter block only", m, want});
    }
    {
        OldModel m = model(700, 5, 0, 3, 1);
        OldModel want = m;
        want.triples.clear(), want.triple_values.clear();
        cases.push_back({"no pairs: no triples either", m, want});
    }
    {
        OldModel m = model(700, 5, 2, 2, 0);
        m.lists = {{"HOEHEN", {1, -2, 3, 4, 5, 6, 7}}};
        m.final_mark = false;  // 2 + 7 + 1 = 10 units
        OldModel want = m;
        want.lists.clear();
        cases.push_back({"ten units: no lists", m, want});
        m.final_mark = true;  // 11 units
        cases.push_back({"eleven units: lists taken over", m, m});
    }
    {
        OldModel m = model(700, 5, 2, 2, 2);
        m.last_list_end = false;
        m.final_mark = false;
        cases.push_back({"end marks missing", m, m});
        m.last_list_end = true;
        cases.push_back({"final mark missing", m, m});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        EXPECT_TRUE(same(converted(c.old), current(c.want)));
    }
}

TEST_F(CvDtm, EarlySevenFiveModelsKeepTheirBytesOrWidenTheNumbers) {
    OldModel wide = model(750, 12, 9, 6, 2);
    wide.stale_offsets = true;
    const Bytes old = mkproj70::model_file_bytes(wide);
    const Bytes got = converted(wide);
    EXPECT_TRUE(same(got, current(wide)));
    ASSERT_EQ(got.size(), old.size());
    EXPECT_TRUE(std::equal(got.begin() + 256, got.end(), old.begin() + 256));

    OldModel narrow = model(750, 12, 9, 6, 2, 8);
    narrow.number_width = 14;
    const Bytes widened = converted(narrow);
    EXPECT_TRUE(same(widened, current(narrow)));
    EXPECT_EQ(velk::get_le32(widened.data() + 20), velk::get_le32(mkproj70::model_file_bytes(narrow).data() + 20) + 24);

    // Without points there are no marks to find.
    EXPECT_TRUE(same(converted(model(750, 0, 0, 0, 1)), current(model(750, 0, 0, 0, 1))));
}

// Models that get no new file: the status and the message per case, the
// other model of the folder converted all the same.
TEST_F(CvDtm, DamagedModelsGetNoNewFile) {
    struct Case {
        const char* what;
        Bytes bytes;
        int16_t status;
        const char* message;
    };
    std::vector<Case> cases;
    {
        OldModel m = model(750, 6, 2, 2, 1);
        Bytes b = mkproj70::model_file_bytes(m);
        b[256 + 30 * 6] = 'X';  // "Pkt_Mark" at neither place
        cases.push_back({"marks nowhere", b, -3, "DGM00100.VLK kann nicht umgeformt"});
    }
    {
        Bytes b = mkproj70::model_file_bytes(model(750, 6, 2, 2, 1));
        velk::put_le32(b.data() + 48 + 40, 0x7FFFFFF0u);  // 256 + 30 * NP beyond 32 bits
        cases.push_back({"point count beyond the file routines", b, -3, "kann nicht umgeformt"});
    }
    {
        Bytes b = mkproj70::model_file_bytes(model(750, 6, 2, 2, 1));
        velk::put_le32(b.data() + 44, 0x7FFFFF00u);  // part 4 longer than the file
        cases.push_back({"part beyond the file", b, -3, "kann nicht umgeformt"});
    }
    {
        Bytes b = mkproj70::model_file_bytes(model(700, 6, 2, 2, 1));
        velk::put_le32(b.data() + 24, static_cast<uint32_t>(b.size() - 4));  // pairs past the end
        cases.push_back({"7.0 pairs past the end", b, -3, "kann nicht umgeformt"});
    }
    {
        Bytes b = mkproj70::model_file_bytes(model(700, 6, 2, 2, 1));
        b.resize(b.size() - 1);  // lists cut short
        cases.push_back({"7.0 lists cut short", b, -3, "kann nicht umgeformt"});
    }
    {
        Bytes b = mkproj70::model_file_bytes(model(700, 6, 2, 2, 1));
        std::memcpy(b.data(), "MODELL  06.000  ", 16);
        cases.push_back({"unknown version", b, 0, "DGM00100.VLK hat keine bekannte Version"});
    }
    {
        const Bytes b = mkproj70::model_file_bytes(model(700, 6, 2, 2, 1));
        cases.push_back({"header cut short", Bytes(b.begin(), b.begin() + 30), -3, "kann nicht umgeformt"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        spit(file("DGM00100.VLK"), c.bytes);
        put("DGM00200.VLK", model(700, 4, 2, 2, 1));
        EXPECT_EQ(run(0), 2);
        EXPECT_EQ(run(1), c.status);
        EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.NEU", "DGM00200.VLK"}));
        EXPECT_TRUE(said(rep.protocol, c.message)) << ::testing::PrintToString(rep.protocol);
        EXPECT_TRUE(said(rep.window, "1 von 2 Modell-Dateien umgeformt"));
        run(4);
        EXPECT_EQ(slurp(file("DGM00100.VLK")), c.bytes);
        EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.VLK"}));
    }
}

// A folder of a 7.0 model, an early 7.5 one with 14-character numbers and
// one of an unknown version.
cvmod_fuzz::Files three_models() {
    OldModel narrow = model(750, 9, 7, 5, 2, 11);
    narrow.number_width = 14;
    Bytes unknown = mkproj70::model_file_bytes(model(700, 2, 1, 1, 1));
    std::memcpy(unknown.data(), "MODELL  07.600  ", 16);
    return {{"DGM00100.VLK", mkproj70::model_file_bytes(model(700, 30, 20, 10, 2, 10))},
            {"DGM00200.VLK", mkproj70::model_file_bytes(narrow)},
            {"DGM00300.VLK", unknown}};
}

TEST_F(CvDtm, CommitPutsTheNewModelsInPlaceAndRollBackLeavesTheOld) {
    const cvmod_fuzz::Files old = three_models();
    cvmod_fuzz::lay_out(tmp_.path(), old);
    EXPECT_EQ(run(0), 3);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(said(rep.protocol, "DGM00300.VLK hat keine bekannte Version"));
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_TRUE(said(rep.protocol, "2 von 3 Modell-Dateien umgeformt"));
    run(4);
    EXPECT_EQ(cvmod_fuzz::files_of(tmp_.path()), old);

    EXPECT_EQ(run(1), 0);
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.VLK", "DGM00300.VLK"}));
    OldModel narrow = model(750, 9, 7, 5, 2, 11);
    EXPECT_TRUE(same(slurp(file("DGM00100.VLK")), current(model(700, 30, 20, 10, 2, 10))));
    EXPECT_TRUE(same(slurp(file("DGM00200.VLK")), current(narrow)));
    EXPECT_EQ(slurp(file("DGM00300.VLK")), old.at("DGM00300.VLK"));
    EXPECT_EQ(rep.errors, 0);
}

// New files an interrupted run left: beside a model they go before the
// convert (even beside a current one, which the commit must not replace);
// without their model the commit puts them in place.
TEST_F(CvDtm, StaleNewFilesNeverReachTheCommit) {
    const Bytes current_model = mkproj70::model_file_bytes(model(751, 3, 2, 1, 1));
    const Bytes stale = {'a', 'l', 't'};
    spit(file("DGM00100.VLK"), current_model);
    spit(file("DGM00100.NEU"), stale);
    put("DGM00200.VLK", model(700, 4, 3, 2, 1));
    spit(file("DGM00200.NEU"), stale);
    spit(file("DGM00300.NEU"), current_model);
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.NEU", "DGM00200.VLK", "DGM00300.NEU"}));
    run(3);
    EXPECT_EQ(slurp(file("DGM00100.VLK")), current_model);
    EXPECT_TRUE(same(slurp(file("DGM00200.VLK")), current(model(700, 4, 3, 2, 1))));
    EXPECT_EQ(slurp(file("DGM00300.VLK")), current_model);
}

// Every write, flush and close of the convert failing in turn: the model
// fails with -3 and leaves no new file, or it is converted completely.
TEST_F(CvDtm, AFailedWriteLeavesNoNewFile) {
    const cvmod_fuzz::Files old = three_models();
    const Bytes want = current(model(700, 30, 20, 10, 2, 10));
    for (plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const int64_t calls =
            plat_test::failure_walk({[&] {
                                         fresh();
                                         cvmod_fuzz::Files one = {*old.begin()};
                                         cvmod_fuzz::lay_out(tmp_.path(), one);
                                     },
                                     [] { return int64_t{run(1)}; },
                                     [&](bool failed, int64_t status) {
                                         if (failed) {
                                             EXPECT_EQ(status, -3);
                                             EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK"}));
                                             EXPECT_TRUE(said(rep.protocol, "0 von 1 Modell-Dateien umgeformt"));
                                         } else {
                                             EXPECT_EQ(status, 0);
                                             EXPECT_TRUE(same(slurp(file("DGM00100.NEU")), want));
                                         }
                                         EXPECT_EQ(slurp(file("DGM00100.VLK")), old.begin()->second);
                                     }},
                                    fault, "*.NEU");
        EXPECT_GT(calls, 1);
    }
}

// Every rename of the commit failing in turn: each model is the old one or
// the new one, never missing; a failure is reported and counted, and the
// next commit finishes the work.
TEST_F(CvDtm, AFailedCommitIsReportedAndLosesNoModel) {
    const cvmod_fuzz::Files old = three_models();
    OldModel narrow = model(750, 9, 7, 5, 2, 11);
    const Bytes new1 = current(model(700, 30, 20, 10, 2, 10)), new2 = current(narrow);
    const int64_t calls = plat_test::failure_walk(
        {[&] {
             fresh();
             cvmod_fuzz::lay_out(tmp_.path(), old);
             ASSERT_EQ(run(1), 0);
             cvmod_test::report() = cvmod_test::Report{};
         },
         [] {
             run(3);
             return int64_t{0};
         },
         [&](bool failed, int64_t) {
             const Bytes m1 = slurp(file("DGM00100.VLK")), m2 = slurp(file("DGM00200.VLK"));
             EXPECT_TRUE(m1 == new1 || m1 == old.at("DGM00100.VLK"));
             EXPECT_TRUE(m2 == new2 || m2 == old.at("DGM00200.VLK"));
             if (failed) {
                 EXPECT_GE(rep.errors + rep.warnings, 1);
             }
             run(3);
             EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK", "DGM00200.VLK", "DGM00300.VLK"}));
             EXPECT_EQ(slurp(file("DGM00100.VLK")), new1);
             EXPECT_EQ(slurp(file("DGM00200.VLK")), new2);
         }});
    EXPECT_GT(calls, 1);
}

// A commit cut short after the old model was moved aside: the roll-back
// puts it back, the next commit finishes.
TEST_F(CvDtm, AnInterruptedCommitIsFinishedOrUndone) {
    const Bytes old = mkproj70::model_file_bytes(model(700, 4, 3, 2, 1));
    const Bytes neu = current(model(700, 4, 3, 2, 1));
    for (int16_t mode : {int16_t{3}, int16_t{4}}) {
        SCOPED_TRACE(mode);
        fresh();
        spit(file("DGM00100.VL$"), old);
        spit(file("DGM00100.NEU"), neu);
        run(mode);
        EXPECT_EQ(names(), (std::vector<std::string>{"DGM00100.VLK"}));
        EXPECT_EQ(slurp(file("DGM00100.VLK")), mode == 3 ? neu : old);
        EXPECT_EQ(rep.errors + rep.warnings, 0);
    }
}

TEST_F(CvDtm, AnActionTheConverterDoesNotKnowChangesNothing) {
    put("DGM01200.VLK", model(700, 3, 2, 1, 1));
    EXPECT_EQ(run(1), 0);
    const std::vector<std::string> before = names();
    for (const int16_t action : {int16_t{2}, int16_t{5}, int16_t{-1}}) {
        EXPECT_EQ(run(action), 0) << action;
        EXPECT_EQ(names(), before) << action;
    }
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

}  // namespace
