// The journal of a project's conversion: what a run writes before its
// modules change anything and before they commit, how a later run finishes
// the journals it finds (whole, cut, empty, naming a module that is not
// there), and the protocol file a run found when lines of its own are lost.
#include <set>

#include "alloc_walk.h"
#include "conv_fixture.h"
#include "dindex/dindex.h"
#include "velk/guard.h"
#include "velk/le.h"

namespace {

using namespace conv_test;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> closing(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (c.back() == '3' || c.back() == '4') out.push_back(c);
    return out;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST_F(Conv, JournalSaysRollBackWhileConvertingAndCommitWhileCommitting) {
    install_all();
    plan("CV_SETUP 1 0 0 0\nCV_POINT 1 0 0 0\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(lines_of(dir_ / "PROJ1" / "journal.log"),
              (std::vector<std::string>{"rollback", "rollback", "commit", "commit"}));
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
    EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / "CONV75.JN$"));
}

TEST_F(Conv, JournalsFoundAreFinished) {
    install_all();
    std::vector<std::string> all_back;
    for (auto it = std::rbegin(kNames); it != std::rend(kNames); ++it) all_back.push_back(std::string(*it) + " 4");
    struct Case {
        const char* journal;
        std::vector<std::string> closed;
        const char* line;  // in the protocol
        int16_t errors;
    };
    const Case cases[] = {
        // Never the start of a commit: everything rolls back.
        {"", all_back, "unvollst", 0},
        {"commit\n", all_back, "unvollst", 0},
        {"commit\nmodule CV_PO", all_back, "unvollst", 0},
        {"commit\nmodule CV_POINT\nmodule CV_SE", {"CV_POINT 4"}, "unvollst", 0},
        {"garbage\nmodule CV_POINT\n", {"CV_POINT 4"}, "unvollst", 0},
        // Whole journals; a cut "done" line is no damage.
        {"commit\nmodule CV_SITE\nmodule CV_POINT\ndone CV_SITE\n", {"CV_POINT 3"}, "Abschluss", 0},
        {"rollback\nmodule CV_SITE\nmodule CV_POINT\ndone CV_SITE\ndo", {"CV_POINT 4"}, "cknahme", 0},
        {"rollback\n", all_back, "cknahme", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.journal);
        conv::reset();
        fs::remove(dir_ / "PROJ1" / "calls.log");
        std::ofstream(dir_ / "PROJ1" / conv::kJournal, std::ios::binary) << c.journal;
        std::ofstream(dir_ / "PROJ1" / "CONV75.JN$") << "a journal never put in place";
        ASSERT_EQ(conv::report_open(), 0);
        conv::module_loop(1);
        EXPECT_EQ(conv::finish_journal(), 1);
        conv::report_close();
        EXPECT_EQ(closing(calls()), c.closed);
        EXPECT_EQ(conv::errors(), c.errors);
        EXPECT_PRED2(contains, protocol(), c.line);
        EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
        EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / "CONV75.JN$"));
        EXPECT_EQ(conv::finish_journal(), 0);
    }
}

// A module the journal names that is not delivered cannot be closed: the
// others are, and the journal stays, so the project does not convert over
// a module left half closed.
TEST_F(Conv, AJournalNamingAModuleNotThereIsKept) {
    install_all();
    const std::string journal = "commit\nmodule CV_NOPE\nmodule CV_POINT\n";
    std::ofstream(dir_ / "PROJ1" / conv::kJournal, std::ios::binary) << journal;
    ASSERT_EQ(conv::report_open(), 0);
    conv::module_loop(1);
    EXPECT_EQ(conv::finish_journal(), -2);
    conv::report_close();
    EXPECT_EQ(closing(calls()), (std::vector<std::string>{"CV_POINT 3"}));
    EXPECT_EQ(conv::errors(), 1);
    EXPECT_PRED2(contains, protocol(), "nicht vorhanden: CV_NOPE");
    std::ifstream in(dir_ / "PROJ1" / conv::kJournal, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              journal + "done CV_POINT\n");
}

TEST_F(Conv, FinishingAJournalAsksNoQuestion) {
    install_all();
    plan("CV_FORMS 1 0 0 0 0 3\n");  // three spinner steps in its commit
    std::ofstream(dir_ / "PROJ1" / conv::kJournal) << "commit\nmodule CV_FORMS\n";
    answers() = {'J', 'J', 'J'};
    conv::module_loop(1);
    EXPECT_EQ(conv::finish_journal(), 1);
    EXPECT_EQ(closing(calls()), (std::vector<std::string>{"CV_FORMS 3"}));
    EXPECT_EQ(answers().size(), 3u);
    EXPECT_TRUE(seen().empty());
}

// The journal cannot be written (a full disk) at any of its calls: before
// the conversion nothing converts, before the commit everything rolls back;
// nothing of the journal stays.
TEST_F(Conv, JournalThatCannotBeWrittenRollsBack) {
    install_all();
    bool before_convert = false, before_commit = false;
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        for (int64_t n = 1; n < 50; ++n) {
            SCOPED_TRACE(n);
            conv::reset();
            fs::remove(dir_ / "PROJ1" / "calls.log");
            plan("CV_SETUP 1 0 0 0\nCV_POINT 1 0 0 0\n");
            plat::io_fail_arm(n, fault, "CONV75.JN$");
            const int16_t result = convert();
            const bool fired = plat::io_fail_fired();
            plat::io_fail_disarm();
            if (!fired) {
                EXPECT_EQ(result, 0);
                break;
            }
            EXPECT_EQ(result, -1);
            const std::vector<std::string> c = calls();
            const bool converted = std::find(c.begin(), c.end(), "CV_POINT 1") != c.end();
            (converted ? before_commit : before_convert) = true;
            EXPECT_EQ(closing(c), (std::vector<std::string>{"CV_POINT 4", "CV_SETUP 4"}));
            EXPECT_EQ(conv::errors(), 1);
            EXPECT_PRED2(contains, protocol(), "Journal der Konvertierung nicht schreibbar");
            EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / conv::kJournal));
            EXPECT_FALSE(fs::exists(dir_ / "PROJ1" / "CONV75.JN$"));
        }
    }
    EXPECT_TRUE(before_convert);
    EXPECT_TRUE(before_commit);
}

TEST_F(Conv, FatalStatusLinesShowNoBarePlace) {
    install_all();
    for (const char* status : {"-2", "-3"}) {
        conv::reset();
        plan(std::string("CV_POINT 1 ") + status + " 0 0\n");
        answers() = {kEnter};
        EXPECT_EQ(convert(), -1);
        const std::string p = protocol();
        EXPECT_PRED2(contains, p, status[1] == '2' ? "Fataler Datenfehler!" : "unzureichender Platz");
        EXPECT_EQ(p.find('#'), std::string::npos) << p;
    }
}

// The run's protocol replaces the one it found, also when lines of it were
// lost; the one found comes back only where the run wrote none.
TEST_F(Conv, ProtocolFoundIsReplacedByTheRunsOwn) {
    install_all();
    const fs::path dru = dir_ / "PROJ1" / "CONV75.DRU", aside = dir_ / "PROJ1" / "CONV75.DR$";
    const std::string old(6000, 'x');
    std::ofstream(dru, std::ios::binary) << old;
    // The print job stops (a full disk) before the module's lines.
    plan("CV_POINT 1 0 0 0 -3\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_PRED2(contains, slurp(dru), "Datenkonvertierung von Version 7.0");
    EXPECT_FALSE(fs::exists(aside));

    // A run that writes its whole protocol replaces the one it found, also
    // when a run that ended in the middle left the one before aside.
    std::ofstream(aside, std::ios::binary) << old;
    conv::reset();
    plan("CV_POINT 1 0 0 0\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_PRED2(contains, slurp(dru), "Konvertierung beendet!");
    EXPECT_FALSE(fs::exists(aside));
}

}  // namespace

namespace {

using namespace conv_test;

// The file keys of the records of the project's file index.
std::set<std::string> indexed_keys(const fs::path& project) {
    const std::string b = slurp(project / "DATINFO7.DIS");
    std::set<std::string> keys;
    if (b.size() < 96) return keys;
    const int highest = static_cast<int16_t>(static_cast<uint8_t>(b[6]) | (static_cast<uint8_t>(b[7]) << 8));
    for (int n = 1; n <= highest && static_cast<size_t>(96 * (n + 1)) <= b.size(); ++n) {
        const std::string key = b.substr(static_cast<size_t>(96 * n), 12);
        if (key[0] != '+' && DIS_KEYTEST(key.data(), 12) == 0) keys.insert(key);
    }
    return keys;
}
std::set<std::string> keys_of(const std::vector<std::string>& names) {
    std::set<std::string> keys;
    for (const std::string& n : names) {
        char key[12];
        EXPECT_EQ(DIS_NAMEIN(n.data(), static_cast<int32_t>(n.size()), key, 12), 0) << n;
        keys.insert(std::string(key, 12));
    }
    return keys;
}
std::set<std::string> folder_keys(const fs::path& project) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(project))
        if (e.path().filename() != "DATINFO7.DIS") names.push_back(e.path().filename().string());
    return keys_of(names);
}

// After the commit and after the roll-back the file index lists exactly the
// files of the folder: records of names the run wrote under and renamed or
// deleted go, files without a record get one, the description of a file
// that stays is kept, and an alignment's record stays.
TEST_F(Conv, TheFileIndexListsTheFilesTheRunLeaves) {
    install_all();
    for (const int16_t status : {int16_t{0}, int16_t{-2}}) {
        SCOPED_TRACE(status);
        const fs::path p = dir_ / "PROJ1";
        for (const auto& e : fs::directory_iterator(p)) fs::remove_all(e.path());
        plan("CV_SITE 1 " + std::to_string(status) + " 0 0\n");
        for (const char* name : {"A.DAT", "B.DAT", "LSD00101.MD7"}) std::ofstream(p / name) << name;
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        // What the modules' files leave: records under the names of the run.
        ASSERT_EQ(INFOTWR(int16_t{0}, "LSD00101.M75", 12, "neu", 3), 0);
        ASSERT_EQ(INFOTWR(int16_t{0}, "A.DAT", 5, "Datei A", 7), 0);
        ASSERT_EQ(IAXWR(int16_t{4}, int16_t{7}, "Achse 7", 7), 0);
        INFOZU(int16_t{1});
        fs::remove(p / "B.DAT");
        std::ofstream(p / "C.DAT") << "C";
        EXPECT_EQ(convert(), status == 0 ? 0 : -1);
        EXPECT_EQ(indexed_keys(p), folder_keys(p));
        EXPECT_EQ(indexed_keys(p).count(*keys_of({"LSD00101.M75"}).begin()), 0u);
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        char d[40];
        ASSERT_EQ(INFOTRD(int16_t{0}, "A.DAT", 5, d, 40), 0);
        EXPECT_EQ(std::string(d, 7), "Datei A");
        ASSERT_EQ(INFOTRD(int16_t{7}, "", 0, d, 40), 0);
        EXPECT_EQ(std::string(d, 7), "Achse 7");
        INFOZU(int16_t{1});
    }
}

// Names the file index keys as no name of their own (a blank, a second
// point) get no record from the run: their key would name another file.
TEST_F(Conv, NamesTheIndexDoesNotKeyGetNoRecord) {
    install_all();
    const fs::path p = dir_ / "PROJ1";
    plan("CV_SITE 1 0 0 0\n");
    for (const char* name : {"A.DAT", "X.Y", "A B.DAT", "X.Y.DAT", "A.B.C"}) std::ofstream(p / name) << name;
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    ASSERT_EQ(INFOTWR(int16_t{0}, "X.Y", 3, "Datei X.Y", 9), 0);
    INFOZU(int16_t{1});
    EXPECT_EQ(convert(), 0);
    // The files the run left, less those names.
    std::vector<std::string> keyed;
    for (const auto& e : fs::directory_iterator(p)) {
        const std::string n = e.path().filename().string();
        if (n != "DATINFO7.DIS" && n != "A B.DAT" && n != "X.Y.DAT" && n != "A.B.C") keyed.push_back(n);
    }
    EXPECT_EQ(indexed_keys(p), keys_of(keyed));
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "X.Y", 3, d, 40), 0);
    EXPECT_EQ(std::string(d, 9), "Datei X.Y");
    uint8_t r[96];
    ASSERT_EQ(INFORD(int16_t{0}, "X.Y", 3, int16_t{0}, r), 0);
    EXPECT_EQ(velk::get_le32(r + 62), 3u);  // the size of X.Y, not of X.Y.DAT
    INFOZU(int16_t{1});
}

}  // namespace

namespace {

using namespace conv_test;

// Records of the project's file index with a NUL in their texts: cut by a
// write that stopped part way.
std::vector<std::string> cut_records(const fs::path& project) {
    const std::string b = slurp(project / "DATINFO7.DIS");
    std::vector<std::string> out;
    if (b.size() < 96) return out;
    const int highest = static_cast<int16_t>(static_cast<uint8_t>(b[6]) | (static_cast<uint8_t>(b[7]) << 8));
    for (int n = 1; n <= highest && static_cast<size_t>(96 * (n + 1)) <= b.size(); ++n) {
        const std::string r = b.substr(static_cast<size_t>(96 * n), 96);
        if (r.substr(0, 12) == std::string(12, ' ') || r[0] == '*') continue;
        if (r.substr(14, 40).find('\0') != std::string::npos || r.substr(68, 26).find('\0') != std::string::npos)
            out.push_back(r.substr(0, 12));
    }
    return out;
}

// A write of the file index cut short while the run brings it to the folder
// leaves no cut record for the next run: that run registers the file whole.
TEST_F(Conv, AFileIndexWriteCutShortLeavesNoCutRecord) {
    install_all();
    const fs::path p = dir_ / "PROJ1";
    bool fired = true;
    for (int64_t n = 1; fired && n < 50; ++n) {
        SCOPED_TRACE(n);
        conv::reset();
        for (const auto& e : fs::directory_iterator(p)) fs::remove_all(e.path());
        plan("CV_SITE 1 0 0 0\n");
        for (const char* name : {"A.DAT", "B.DAT"}) std::ofstream(p / name) << name;
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
        INFOZU(int16_t{1});
        plat::io_fail_arm(n, plat::IoFault::kShortWrite, "DATINFO7.DIS");
        (void)convert();
        fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        conv::reset();
        EXPECT_EQ(convert(), 0);
        EXPECT_EQ(cut_records(p), std::vector<std::string>{});
        EXPECT_EQ(indexed_keys(p), folder_keys(p));
    }
    EXPECT_FALSE(fired);
}

}  // namespace

namespace {

using namespace conv_test;

// A file index the run could not bring to the folder (its copy failed) is
// brought there by the next run, even one with nothing to convert.
TEST_F(Conv, AFileIndexLeftUnsettledIsSettledByTheNextRun) {
    install_all();
    const fs::path p = dir_ / "PROJ1";
    plan("CV_SITE 1 0 0 0\n");
    std::ofstream(p / "A.DAT") << "A";
    ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    INFOZU(int16_t{1});
    plat::io_fail_arm(1, plat::IoFault::kFail, "DATINFO7.DI$");
    EXPECT_EQ(convert(), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    ASSERT_NE(indexed_keys(p), folder_keys(p));
    conv::reset();
    plan("CV_SITE 0 0 0 0\n");
    EXPECT_EQ(convert(), 0);
    EXPECT_EQ(indexed_keys(p), folder_keys(p));
}

}  // namespace

namespace {

using namespace conv_test;

// A run with its k-th allocation refused: no exception leaves the
// converter, the run answers a result, and once a journal left behind is
// finished every module with work is either committed or rolled back, never
// some of each.
TEST_F(Conv, RefusedMemoryLeavesTheProjectOldOrNew) {
    install_all();
    const fs::path p = dir_ / "PROJ1";
    std::set<std::string> others;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            conv::reset();
            for (const auto& e : fs::directory_iterator(p)) fs::remove_all(e.path());
            plan("CV_SETUP 1 0 0 0\nCV_SITE 1 0 0 0\n");
            idle_waits() = 0;  // each step answers its own waits
        },
        [&] {
            if (conv::report_open() != 0) return int64_t{-9};
            conv::module_loop(1);
            const int16_t result = conv::module_loop(2);
            conv::report_close();
            return int64_t{result};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            if (step.guarded > 0) others.insert(velk::guard_last_routine());
            if (!step.refused) {
                EXPECT_EQ(result, 0);
                return;
            }
            // What the next run finishes first.
            conv::reset();
            if (fs::exists(p / conv::kJournal)) {
                conv::module_loop(1);
                EXPECT_GE(conv::finish_journal(), 0);
            }
            EXPECT_FALSE(fs::exists(p / conv::kJournal));
            std::set<char> closings;
            for (const std::string& c : calls())
                if (c.back() == '3' || c.back() == '4') closings.insert(c.back());
            EXPECT_LE(closings.size(), 1u) << ::testing::PrintToString(calls());
        });
    EXPECT_GT(allocations, 10);
    for (const std::string& r : others) std::printf("refused inside %s\n", r.c_str());
}

}  // namespace
