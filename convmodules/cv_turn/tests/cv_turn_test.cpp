// The turnout module on projects whose turnout file, index and project file
// are made here through the system's own writers: survey, convert, commit
// and roll-back with the converter's services recorded; commit and
// roll-back repeated as the converter's journal may repeat them.
#include "cv_turn/cv_turn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/heap.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cvmod_fuzz.h"
#include "cvmod_report_fixture.h"
#include "dindex/dindex.h"
#include "mkproj70/mkproj70.h"
#include "filesys/hooks.h"
#include "iofail_walk.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"
#include "weiche/files.h"
#include "weiche/list.h"

extern "C" void VERS_CV_TURN(char* text, int32_t text_len, const int16_t& mode);

namespace fs = std::filesystem;

namespace {

using cvmod_fuzz::Bytes;
using cvmod_fuzz::slurp;
using cvmod_fuzz::spit;
using cvmod_test::Report;
using cvmod_test::said;
Report& rep = cvmod_test::report();

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_TURN(mode, status);
    return status;
}

// Old point codes: words 0 to 20 holding 1 to 21.
Bytes old_codes() {
    Bytes b(42);
    for (int i = 0; i < 21; ++i) velk::put_le16(&b[static_cast<size_t>(2 * i)], static_cast<uint16_t>(i + 1));
    return b;
}

// Record 10600 as stored; empty when there is none.
Bytes codes() {
    uint8_t none[1];
    const int16_t n = CNFLES(int16_t{2}, int16_t{10600}, none, int16_t{0});
    if (n <= 0) return {};
    Bytes b(static_cast<size_t>(n));
    EXPECT_EQ(CNFLES(int16_t{2}, int16_t{10600}, b.data(), n), n);
    return b;
}

// Old codes 1 to 21 rearranged.
Bytes converted_codes() {
    Bytes b(30);
    const int16_t w[] = {6, 8, 10, 14, 16, 7, 9, 11, 15, 17, 1, 2, 3, 4, 5};
    for (size_t i = 0; i < 15; ++i) velk::put_le16(&b[2 * i], static_cast<uint16_t>(w[i]));
    return b;
}

std::vector<int16_t> words(const Bytes& b) {
    std::vector<int16_t> w;
    for (size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(velk::get_i16(&b[i]));
    return w;
}

// The numbers of the index's entries in its order.
std::vector<std::string> index_numbers() {
    std::vector<std::string> out;
    const int16_t h = STB_AUF(int16_t{0}, "PWEICHEN.STB", 12);
    if (h <= 0) return out;
    const int16_t count = STB_INFO(h, int16_t{7});
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t b[128];
        if (STB_LES(h, i, velk::to_addr(b)) < 0) break;
        std::string key(reinterpret_cast<char*>(b), 14);
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        out.push_back(key);
    }
    STB_ZU(int16_t{0}, h);
    return out;
}

class CvTurn : public cvmod_test::ModuleTest<cv_turn::set_report_hooks> {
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
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    void TearDown() override {
        ModuleTest::TearDown();
        weiche::reset();
        INFOZU(int16_t{1});
        dindex::reset();
        CNF_RESET();
        velk::texts::set_protocol_writer(nullptr);
        block::mdb_reset();
        block::blocks_reset();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }

    // A turnout file with turnouts of these numbers, in this order, closed.
    static void make_turnouts(const std::vector<std::string>& numbers) {
        int16_t st = -1;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        for (const std::string& n : numbers) {
            uint8_t r[168];
            EWDINIP(r);
            std::memcpy(r, n.data(), n.size());
            int32_t number = 0;
            ASSERT_EQ(EW_SHRP(number, r), 0);
        }
        EWZU(int16_t{1}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
        weiche::reset();
    }
    // An index of the file as the turnout library builds it, closed.
    static void make_index() {
        int16_t st = -1;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        ASSERT_GT(WESORT_AUF(int16_t{1}), 0);
        ASSERT_EQ(WESORT_ZU(), 0);
        EWZU(int16_t{1}, int16_t{0}, st);
        weiche::reset();
    }
    static void put_codes(const Bytes& b) {
        ASSERT_GE(CNFSHR(int16_t{2}, int16_t{10600}, b.data(), static_cast<int16_t>(b.size())), 0);
    }
    // What the journal's repeat sees: a new process, nothing in memory.
    static void forget() {
        cv_turn::reset_state();
        weiche::reset();
        CNF_RESET();
    }
    // A project folder with nothing but an empty project file.
    void empty_project() {
        weiche::reset();
        cv_turn::reset_state();
        for (const auto& n : names()) fs::remove(file(n));
        CNF_RESET();
        ASSERT_EQ(CNFNEU(int16_t{2}), 0);
    }
    cvmod_fuzz::Files files() const { return cvmod_fuzz::files_of(tmp_.path()); }
};

TEST_F(CvTurn, FiveTurnoutsAreIndexedByNumberAndThePointCodesRearranged) {
    make_turnouts({"5", "1", "4", "2", "3"});
    make_index();
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    put_codes(old_codes());

    EXPECT_EQ(run(0), 5);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.steps, (std::vector<int16_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(rep.protocol, (std::vector<std::string>{
                                "Konvertierung Weichenindexdatei ...", "Weichenindexdatei vollständig konvertiert.",
                                "Konvertierung Weichenpunktkodes ...", "Weichenpunktkodes vollständig konvertiert."}));
    EXPECT_EQ(rep.window, rep.protocol);
    EXPECT_EQ(rep.errors + rep.warnings, 0);

    EXPECT_EQ(index_numbers(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    char description[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "PWEICHEN.STB", 12, description, 40), 0);
    // Blank after its text, as the file index pads a description it proposes.
    EXPECT_EQ(std::string(description, 40), "Weichen nach Nummern sortiert" + std::string(11, ' '));
    EXPECT_EQ(slurp(file("STBKOPIE.STB")), old_index);
    const Bytes now = codes();
    EXPECT_EQ(now.size(), 30u);
    EXPECT_EQ(words(now), (std::vector<int16_t>{6, 8, 10, 14, 16, 7, 9, 11, 15, 17, 1, 2, 3, 4, 5}));
    EXPECT_EQ(slurp(file("WEIPKODE.ALT")), old_codes());

    // The commit takes what it needs from disk; run again, it changes nothing.
    EXPECT_EQ(run(3), 0);
    const auto committed = files();
    for (const char* gone : {"STBKOPIE.STB", "WEIPKODE.ALT", "PWEIKOPI.MD7"}) EXPECT_EQ(committed.count(gone), 0u);
    forget();
    EXPECT_EQ(run(3), 0);
    EXPECT_EQ(files(), committed);
    EXPECT_EQ(words(codes()).size(), 15u);
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

TEST_F(CvTurn, RollBackPutsTheOldIndexAndTheOldPointCodesBackAndCanBeRepeated) {
    make_turnouts({"2", "1"});
    make_index();
    put_codes(old_codes());
    const auto before = files();

    EXPECT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(codes(), old_codes());
    const auto rolled = files();
    EXPECT_EQ(rolled.at("PWEICHEN.STB"), before.at("PWEICHEN.STB"));
    for (const char* gone : {"STBKOPIE.STB", "WEIPKODE.ALT", "PWEICHEN.RBS"}) EXPECT_EQ(rolled.count(gone), 0u);
    forget();
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(files(), rolled);
    EXPECT_EQ(codes(), old_codes());
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

TEST_F(CvTurn, WithoutAnOldIndexTheOneBuiltStaysAfterARollBack) {
    make_turnouts({"7", "3"});
    put_codes(old_codes());
    EXPECT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_FALSE(fs::exists(file("STBKOPIE.STB")));
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(index_numbers(), (std::vector<std::string>{"3", "7"}));
    EXPECT_EQ(codes(), old_codes());
}

// Roll-backs cut short after the converted index was renamed aside, and
// after the backup was renamed into place: the repeat ends with the files
// of a whole roll-back.
TEST_F(CvTurn, ARollBackCutShortIsFinishedByTheRepeat) {
    make_turnouts({"2", "1"});
    make_index();
    put_codes(old_codes());
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    for (int cut = 0; cut < 2; ++cut) {
        SCOPED_TRACE(cut);
        forget();
        ASSERT_EQ(run(0), 2);
        ASSERT_EQ(run(1), 0);
        weiche::reset();
        fs::rename(file("PWEICHEN.STB"), file("PWEICHEN.RBS"));
        if (cut == 1) fs::rename(file("STBKOPIE.STB"), file("PWEICHEN.STB"));
        forget();
        EXPECT_EQ(run(4), 0);
        EXPECT_EQ(slurp(file("PWEICHEN.STB")), old_index);
        for (const char* gone : {"STBKOPIE.STB", "PWEICHEN.RBS", "WEIPKODE.ALT"})
            EXPECT_FALSE(fs::exists(file(gone))) << gone;
        EXPECT_EQ(codes(), old_codes());
    }
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

// A roll-back or commit that fails at any file call, then run again as the
// journal runs it in a new process, ends with the files of one that never
// failed.
TEST_F(CvTurn, FailedRollBacksAndCommitsEndWellWhenRepeated) {
    make_turnouts({"2", "1"});
    make_index();
    put_codes(old_codes());
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    const Bytes new_index = slurp(file("PWEICHEN.STB"));
    weiche::reset();
    INFOZU(int16_t{1});
    CNF_RESET();
    const cvmod_fuzz::Files converted = files();
    for (const int16_t mode : {int16_t{4}, int16_t{3}}) {
        SCOPED_TRACE(mode);
        const int64_t calls = plat_test::failure_walk({
            [&] {
                cvmod_fuzz::lay_out(tmp_.path(), converted);
                forget();
            },
            [&] { return int64_t{run(mode)}; },
            [&](bool, int64_t) {
                forget();
                run(mode);
                forget();
                EXPECT_EQ(slurp(file("PWEICHEN.STB")), mode == 4 ? old_index : new_index);
                EXPECT_EQ(codes(), mode == 4 ? old_codes() : converted_codes());
                for (const char* gone : {"STBKOPIE.STB", "PWEICHEN.RBS", "WEIPKODE.ALT", "WEIPKODE.NEU"})
                    EXPECT_FALSE(fs::exists(file(gone))) << gone;
            },
        });
        // The commit only deletes: no call of it can be made to fail.
        EXPECT_EQ(calls > 0, mode == 4);
    }
}

// A convert that fails at any file call reports it, and the roll-back
// gives back the old index and the old point codes.
TEST_F(CvTurn, AFailedConvertIsRolledBack) {
    make_turnouts({"2", "1", "3"});
    make_index();
    put_codes(old_codes());
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    const Bytes old_file = slurp(file("PWEICHEN.MD7"));
    INFOZU(int16_t{1});
    CNF_RESET();
    const cvmod_fuzz::Files before = files();
    const int64_t calls = plat_test::failure_walk({
        [&] {
            cvmod_fuzz::lay_out(tmp_.path(), before);
            forget();
            rep = Report{};
            ASSERT_EQ(run(0), 3);
        },
        [&] { return int64_t{run(1)}; },
        [&](bool failed, int64_t status) {
            EXPECT_TRUE(failed || status == 0);
            EXPECT_TRUE(status == 0 || rep.errors > 0) << status;
            // Done without a word: then done whole.
            if (status == 0) {
                weiche::reset();
                EXPECT_EQ(index_numbers(), (std::vector<std::string>{"1", "2", "3"}));
                CNF_RESET();
                EXPECT_EQ(codes(), converted_codes());
            }
            forget();
            run(4);
            forget();
            EXPECT_EQ(slurp(file("PWEICHEN.STB")), old_index);
            EXPECT_EQ(slurp(file("PWEICHEN.MD7")), old_file);
            EXPECT_EQ(codes(), old_codes());
            for (const char* gone : {"STBKOPIE.STB", "PWEICHEN.RBS", "WEIPKODE.ALT", "WEIPKODE.NEU"})
                EXPECT_FALSE(fs::exists(file(gone))) << gone;
        },
    });
    EXPECT_GT(calls, 0);
}

TEST_F(CvTurn, SurveyCountsTurnoutsOrThePointCodesAlone) {
    const struct {
        const char* what;
        int turnouts;    // -1: a file that cannot be opened
        bool old_codes;  // a 42-byte record 10600
        int16_t work;
        bool file_after;  // PWEICHEN.MD7 exists after the survey
    } cases[] = {
        {"three turnouts", 3, false, 3, true},        {"unopenable file", -1, false, 1, true},
        {"empty file, old codes", 0, true, 1, false}, {"no file, old codes", -2, true, 1, false},
        {"no file, no codes", -2, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        empty_project();
        if (c.turnouts == -1) spit(file("PWEICHEN.MD7"), Bytes(300, 0x5a));
        if (c.turnouts == 0) make_turnouts({});
        if (c.turnouts > 0) make_turnouts(std::vector<std::string>(static_cast<size_t>(c.turnouts), ""));
        if (c.old_codes) put_codes(old_codes());
        const Bytes damaged = c.turnouts == -1 ? slurp(file("PWEICHEN.MD7")) : Bytes{};
        EXPECT_EQ(run(0), c.work);
        int32_t handle = 0;
        EW_HDRD(int16_t{1}, int16_t{1}, handle);
        if (c.work == 0) {  // no commit follows: closed again
            EXPECT_EQ(handle, 0);
        }
        EXPECT_EQ(fs::exists(file("PWEICHEN.MD7")), c.file_after);
        if (c.turnouts == -1) {
            EXPECT_EQ(slurp(file("PWEICHEN.MD7")), damaged);
        }
        if (c.work > 0) run(4);
    }
}

// A project without a turnout file has none after the module, whatever file
// call of its survey, convert, commit or roll-back fails: a file the module
// made would stay in the project, empty or cut, when its closing failed.
TEST_F(CvTurn, AProjectWithoutTurnoutsGetsNoTurnoutFile) {
    for (const int16_t end : {int16_t{3}, int16_t{4}}) {
        for (const bool old : {false, true}) {
            SCOPED_TRACE(std::string(end == 3 ? "commit" : "roll-back") + (old ? ", old codes" : ""));
            const plat_test::Walk walk{
                [&] {
                    empty_project();
                    if (old) put_codes(old_codes());
                },
                [&] {
                    const int16_t work = run(0);
                    if (work > 0) {
                        run(1);
                        run(end);
                    }
                    return int64_t{work};
                },
                [&](bool, int64_t work) {
                    EXPECT_EQ(work, old ? 1 : 0);
                    EXPECT_FALSE(fs::exists(file("PWEICHEN.MD7")));
                },
            };
            for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite})
                (void)plat_test::failure_walk(walk, fault);
        }
    }
}

TEST_F(CvTurn, PointCodeRecordCases) {
    const struct {
        const char* what;
        Bytes stored;  // empty: no record 10600
        bool fail_write;
        int16_t status;
        const char* line;
        size_t length_after;
    } cases[] = {
        {"no record", {}, false, 1, "Fehler: Kann Satz 10600 (Weichenpunktkodes) nicht lesen!", 0},
        {"converted before", Bytes(30, 3), false, 0, "Weichenpunktkodes vollständig konvertiert.", 30},
        {"other length", Bytes(40, 3), false, 1, "Fehler: Kann Satz 10600 (Weichenpunktkodes) nicht lesen!", 40},
        {"failed write", old_codes(), true, 1, "Fehler: Kann Satz 10600 (Weichenpunktkodes) nicht schreiben!", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        empty_project();
        // Without turnouts nothing but the point codes reaches the project file.
        make_turnouts(c.fail_write ? std::vector<std::string>{} : std::vector<std::string>{"1"});
        if (!c.stored.empty()) put_codes(c.stored);
        rep = Report{};
        ASSERT_EQ(run(0), 1);
        if (c.fail_write) plat::io_fail_arm(1, plat::IoFault::kShortWrite, "*VELK7.PRD");
        EXPECT_EQ(run(1), c.status);
        if (c.fail_write) {
            EXPECT_TRUE(plat::io_fail_fired());
        }
        plat::io_fail_disarm();
        EXPECT_TRUE(said(rep.protocol, c.line));
        EXPECT_TRUE(said(rep.window, c.line));
        EXPECT_EQ(rep.errors, c.status);
        CNF_RESET();
        EXPECT_EQ(codes().size(), c.length_after);
        // The roll-back writes into the project file only what it kept.
        const Bytes project = slurp(file("VELK7.PRD"));
        run(4);
        if (c.stored.size() != 42) {
            EXPECT_EQ(slurp(file("VELK7.PRD")), project);
        }
        EXPECT_EQ(codes(), c.stored);
    }
}

TEST_F(CvTurn, AnIndexThatCannotBeMadeIsReported) {
    make_turnouts({"1", "2"});
    put_codes(old_codes());
    ASSERT_EQ(run(0), 2);
    // The turnout library cannot make the index (result -3).
    cv_turn::set_index_opener([](const int16_t&) -> int16_t { return -3; });
    EXPECT_EQ(run(1), 1);
    cv_turn::set_index_opener(nullptr);
    const std::string line = rep.protocol.size() > 1 ? rep.protocol[1] : "";
    EXPECT_EQ(line, "Fehler: Kann neue Datei PWEICHEN.STB nicht öffnen -3!");
    EXPECT_TRUE(said(rep.window, line));
    EXPECT_EQ(rep.errors, 1);
    EXPECT_TRUE(rep.steps.empty());
    EXPECT_TRUE(said(rep.protocol, "Weichenpunktkodes vollständig konvertiert."));
    run(4);
    EXPECT_EQ(codes(), old_codes());
}

// A turnout file whose header counts more turnouts than it holds: the walk
// stops at the last one it can read. The user is told the index lacks
// turnouts, never that it was converted whole, and the module answers 1.
TEST_F(CvTurn, ATurnoutThatCannotBeReadLeavesTheIndexIncompleteAndSaysSo) {
    make_turnouts({"2", "1"});
    make_index();
    {
        const int16_t set = MDB_AUF(int16_t{1}, "PWEICHEN.MD7", 12);
        ASSERT_GT(set, 0);
        uint8_t h[8] = {'!', '0', '0', '5', 4, 0, 0, 0};
        int32_t one = 1;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
        ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    }
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    put_codes(old_codes());

    ASSERT_EQ(run(0), 4);
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(rep.steps.size(), 2u);
    const std::string line = "Fehler: Kann Weiche 3 von 4 nicht lesen, Weichenindexdatei unvollständig!";
    EXPECT_TRUE(said(rep.protocol, line));
    EXPECT_TRUE(said(rep.window, line));
    EXPECT_FALSE(said(rep.protocol, "Weichenindexdatei vollständig konvertiert."));
    EXPECT_FALSE(said(rep.window, "Weichenindexdatei vollständig konvertiert."));
    EXPECT_EQ(rep.errors, 1);
    // The index is closed with what was read; the point codes go on.
    EXPECT_EQ(WSORT_HDL(), 0);
    EXPECT_TRUE(said(rep.protocol, "Weichenpunktkodes vollständig konvertiert."));
    weiche::reset();
    EXPECT_EQ(index_numbers(), (std::vector<std::string>{"1", "2"}));
    CNF_RESET();
    EXPECT_EQ(codes(), converted_codes());
    // The roll-back gives the old index and codes back.
    forget();
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(slurp(file("PWEICHEN.STB")), old_index);
    EXPECT_EQ(codes(), old_codes());
}

// An index that exists but cannot be copied stays as it is: nothing is
// built over it.
TEST_F(CvTurn, AnIndexWithoutBackupIsLeftAlone) {
    make_turnouts({"1", "2"});
    put_codes(old_codes());
    fs::create_directory(file("PWEICHEN.STB"));
    ASSERT_EQ(run(0), 2);
    EXPECT_EQ(run(1), 1);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann Sicherungskopie STBKOPIE.STB von PWEICHEN.STB nicht anlegen!"));
    EXPECT_TRUE(fs::is_directory(file("PWEICHEN.STB")));
    EXPECT_TRUE(rep.steps.empty());
    run(4);
    EXPECT_TRUE(fs::is_directory(file("PWEICHEN.STB")));
}

TEST_F(CvTurn, AnAbortClosesTheIndexAndEndsTheModule) {
    make_turnouts({"1", "2", "3", "4", "5"});
    make_index();
    const Bytes old_index = slurp(file("PWEICHEN.STB"));
    put_codes(old_codes());
    ASSERT_EQ(run(0), 5);
    rep.stop_at = 3;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(rep.steps.size(), 3u);
    EXPECT_EQ(WSORT_HDL(), 0);
    EXPECT_EQ(codes(), old_codes());  // the point codes were not reached
    run(4);
    EXPECT_EQ(slurp(file("PWEICHEN.STB")), old_index);
    EXPECT_FALSE(fs::exists(file("STBKOPIE.STB")));
}

// A turnout file of the older form is brought to the current one when the
// survey opens it; the file as it was stays until the commit.
TEST_F(CvTurn, AnOlderTurnoutFileIsKeptUntilTheCommit) {
    make_turnouts({"1", "2"});
    {
        const int16_t set = MDB_AUF(int16_t{1}, "PWEICHEN.MD7", 12);
        ASSERT_GT(set, 0);
        uint8_t h[8] = {'!', '0', '0', '4', 2, 0, 0, 0};
        int32_t one = 1;
        ASSERT_EQ(MDB_SHR(int16_t{0}, set, one, velk::to_addr(h), int16_t{8}, int16_t{0}), 0);
        ASSERT_EQ(MDB_ZU(int16_t{0}, set), 0);
    }
    const Bytes older = slurp(file("PWEICHEN.MD7"));
    put_codes(old_codes());

    EXPECT_EQ(run(0), 2);
    EXPECT_EQ(slurp(file("PWEIKOPI.MD7")), older);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(slurp(file("PWEICHEN.MD7")), older);
    EXPECT_FALSE(fs::exists(file("PWEIKOPI.MD7")));

    // Again, committed: the backup goes, the file stays converted.
    weiche::reset();
    cv_turn::reset_state();
    EXPECT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("PWEIKOPI.MD7")));
    const Bytes now = slurp(file("PWEICHEN.MD7"));
    EXPECT_NE(now, older);
    // A current file is not copied.
    weiche::reset();
    cv_turn::reset_state();
    EXPECT_EQ(run(0), 2);
    EXPECT_FALSE(fs::exists(file("PWEIKOPI.MD7")));
    run(4);
}

// A 7.0 project from the project builder: a turnout file of the older form
// and an old index. The builder's bytes read back through the turnout
// library, the index is built anew by number and the old one comes back with
// a roll-back.
TEST_F(CvTurn, ABuiltProjectIsConverted) {
    mkproj70::OldTurnouts t;
    for (const char* n : {"30", "4", "", "100"}) t.turnouts.push_back({n, 1000.0, 2000.0, 1, 2});
    const Bytes old_file = mkproj70::turnout_file_bytes(t);
    const Bytes old_index = mkproj70::turnout_index_bytes({{"4", 3}, {"30", 2}, {"100", 5}});
    spit(file("PWEICHEN.MD7"), old_file);
    spit(file("PWEICHEN.STB"), old_index);
    put_codes(old_codes());

    EXPECT_EQ(run(0), 4);
    EXPECT_EQ(slurp(file("PWEIKOPI.MD7")), old_file);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.steps.size(), 4u);
    EXPECT_EQ(index_numbers(), (std::vector<std::string>{"4", "30", "100", "1-  2"}));
    EXPECT_EQ(slurp(file("STBKOPIE.STB")), old_index);
    EXPECT_EQ(run(4), 0);
    EXPECT_EQ(slurp(file("PWEICHEN.MD7")), old_file);
    EXPECT_EQ(slurp(file("PWEICHEN.STB")), old_index);
    EXPECT_EQ(codes(), old_codes());
    EXPECT_EQ(rep.errors + rep.warnings, 0);
}

TEST_F(CvTurn, VersionRoutine) {
    const struct {
        int16_t mode;
        const char* text;
    } cases[] = {{0, " 7.515  "}, {1, "17.02.99"}, {2, "xxxxxxxx"}, {-1, "xxxxxxxx"}, {-32768, "xxxxxxxx"}};
    for (const auto& c : cases) {
        char text[8];
        std::memset(text, 'x', sizeof text);
        VERS_CV_TURN(text, 8, c.mode);
        EXPECT_EQ(std::string(text, 8), c.text) << c.mode;
    }
}

}  // namespace
