// The alignment module on 7.0 alignment files built by the project builder:
// survey, convert, commit and roll-back, with the converter's services
// recorded; damaged files and failing file operations lose nothing.
#include "cv_align/cv_align.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "alnbase/ax.h"
#include "alnbase/mds.h"
#include "block/heap.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "mkproj70/mkproj70.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "test_dir.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

extern "C" void VERS_CV_ALIGN(char* text, int32_t text_len, const int16_t& mode);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using mkproj70::OldAlignment;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
Report& rep = cvmod_test::report();

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void spill(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_ALIGN(mode, status);
    return status;
}

OldAlignment alignment(int16_t number, int points, int kind = 0, int track = -1) {
    OldAlignment a;
    a.number = number;
    a.points = points;
    a.kind = kind;
    a.track = track;
    return a;
}

// Three alignments: a plain one, track word 2 and track word 3; the third
// runs over two blocks.
const std::vector<OldAlignment> kThree = {alignment(1, 3), alignment(2, 4, 2, 2), alignment(5, 10, 2, 3)};

// What the alignment database reads of an alignment.
struct Seen {
    bool found = false;
    int16_t kind = -1, points = 0;
    uint16_t first_flags = 0xFFFF;
    std::vector<double> stations;
};

bool database_open() {
    char name[] = "ACHSHPKT.MDS";
    return MDS_HAND(name, 12) > 0;
}

Seen look(int16_t number) {
    Seen s;
    const bool open = database_open();
    if (!open && AX_INI(int16_t{0}) != 0) return s;
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h > 0) {
        std::array<uint8_t, 114> r{};
        int16_t n = 0;
        if (AX_HPRD(int16_t{4}, h, n, r.data()) == 0) {
            s.found = true;
            s.points = n;
            for (int16_t k = 1; k <= n; ++k) {
                int16_t at = k;
                if (AX_HPRD(int16_t{0}, h, at, r.data()) != 0) {
                    s.found = false;
                    break;
                }
                if (k == 1) s.first_flags = velk::get_le16(r.data() + 4);
                s.stations.push_back(velk::get_f64(r.data() + 8));
            }
        }
        AX_HDRI2(int16_t{0}, h, s.kind);
        AX_ZU(int16_t{0}, h);
    }
    if (!open) AX_END(int16_t{0});
    return s;
}

class CvAlign : public cvmod_test::ModuleTest<cv_align::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        screen::registry_reset();
        filesys::reset_state();
        alnbase::reset();
        CNF_RESET();
        velk::ptv::reset();
        cv_align::reset_state();
        velk::texts::set_protocol_writer([](std::string_view) {});
    }
    void TearDown() override {
        ModuleTest::TearDown();
        velk::texts::set_protocol_writer(nullptr);
        alnbase::reset();
        filesys::reset_state();
        CNF_RESET();
        screen::registry_reset();
        block::heap_reset();
    }
    Bytes make(const std::vector<OldAlignment>& alignments) {
        std::string error;
        EXPECT_TRUE(mkproj70::write_alignments(tmp_.path(), alignments, error)) << error;
        return slurp(file("ACHSHPKT.MDS"));
    }
    void clean() {
        alnbase::reset();
        for (const char* n : {"ACHSHPKT.MDS", "ACHSKOPI.MDS", "ACHSHPKT.RBK"}) fs::remove(file(n));
        cv_align::reset_state();
        rep = Report{};
    }
};

TEST_F(CvAlign, ThreeAlignmentsAreWrittenAnewAndCommitted) {
    const Bytes old = make(kThree);
    EXPECT_EQ(run(0), 3);
    ASSERT_EQ(run(1), 0);

    // One unit per alignment, the spinner before every read and every write.
    std::vector<int16_t> want;
    for (const OldAlignment& a : kThree) {
        want.push_back(1);
        want.insert(want.end(), static_cast<size_t>(2 * a.points), 0);
    }
    EXPECT_EQ(rep.steps, want);
    EXPECT_EQ(rep.protocol,
              (std::vector<std::string>{"Konvertierung Achsdaten ...", "Achsdaten vollständig konvertiert."}));
    EXPECT_EQ(rep.window, rep.protocol);
    EXPECT_EQ(rep.warnings + rep.errors, 0);
    EXPECT_EQ(slurp(file("ACHSKOPI.MDS")), old);
    EXPECT_FALSE(database_open());  // closed again: nobody had it open

    const struct {
        int16_t number;
        int16_t kind;
    } kinds[] = {{1, 0}, {2, 4}, {5, 2}};  // track word 2 gives kind 4, track word 3 keeps kind 2
    for (const auto& k : kinds) {
        const Seen s = look(k.number);
        ASSERT_TRUE(s.found) << k.number;
        EXPECT_EQ(s.kind, k.kind) << k.number;
        EXPECT_EQ(s.first_flags & 1u, 0u) << k.number;
        ASSERT_EQ(s.stations.size(), static_cast<size_t>(s.points));
        for (size_t i = 0; i < s.stations.size(); ++i) EXPECT_EQ(s.stations[i], 100.0 * static_cast<double>(i));
    }
    EXPECT_EQ(look(1).points, 3);
    EXPECT_EQ(look(5).points, 10);

    // The commit takes what it needs from disk.
    cv_align::reset_state();
    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    EXPECT_EQ(rep.errors + rep.warnings, 0);
    EXPECT_EQ(run(3), 0);  // again: nothing left to do
}

TEST_F(CvAlign, VersionRoutine) {
    const struct {
        int16_t mode;
        const char* text;
    } cases[] = {{0, " 7.515  "}, {1, "05.01.99"}, {2, "xxxxxxxx"}, {-1, "xxxxxxxx"}};  // other modes leave the text
    for (const auto& c : cases) {
        char text[8];
        std::memset(text, 'x', sizeof text);
        VERS_CV_ALIGN(text, 8, c.mode);
        EXPECT_EQ(std::string(text, 8), c.text) << c.mode;
    }
}

TEST_F(CvAlign, NoAlignmentsNoWork) {
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(run(1), 0);
    EXPECT_TRUE(rep.protocol.empty());
    EXPECT_FALSE(fs::exists(file("ACHSHPKT.MDS")));
    spill(file("ACHSHPKT.MDS"), Bytes{'X', 'Y', 0, 0});  // not a multi-list file
    EXPECT_EQ(run(0), 0);
    EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), (Bytes{'X', 'Y', 0, 0}));
}

TEST_F(CvAlign, AnOpenDatabaseIsClosedForTheCopyAndOpenAfter) {
    const Bytes old = make(kThree);
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    EXPECT_EQ(run(0), 3);
    ASSERT_EQ(run(1), 0);
    EXPECT_TRUE(database_open());
    EXPECT_EQ(slurp(file("ACHSKOPI.MDS")), old);
    EXPECT_EQ(look(2).kind, 4);
    EXPECT_EQ(run(3), 0);
    EXPECT_TRUE(database_open());
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    AX_END(int16_t{0});

    // A second user keeps the file open: no copy can be made, nothing changes.
    clean();
    const Bytes again = make(kThree);
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    EXPECT_EQ(run(0), 3);
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(rep.protocol.back(), "Warnung: Interner Fehler! Achsdaten bleiben unverändert!");
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    EXPECT_TRUE(database_open());
    EXPECT_EQ(look(2).kind, 2);
    AX_END(int16_t{0});
    AX_END(int16_t{0});
    EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), again);
}

// A user abort in the second alignment, before it is read, while it is read
// or while it is written: -1, and the roll-back brings the file back.
TEST_F(CvAlign, AbortInTheSecondAlignmentIsRolledBack) {
    const struct {
        const char* when;
        int stop_at;
    } cases[] = {
        {"its unit", 1 + 6 + 1},
        {"reading its third main point", 1 + 6 + 1 + 3},
        {"writing its second main point", 1 + 6 + 1 + 4 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        clean();
        const Bytes old = make(kThree);
        rep.stop_at = c.stop_at;
        EXPECT_EQ(run(0), 3);
        EXPECT_EQ(run(1), -1);
        EXPECT_EQ(static_cast<int>(rep.steps.size()), c.stop_at);
        EXPECT_FALSE(said(rep.protocol, "vollständig"));
        EXPECT_FALSE(database_open());
        cv_align::reset_state();
        run(4);
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
        EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
        EXPECT_FALSE(fs::exists(file("ACHSHPKT.RBK")));
        run(4);  // again: nothing left to do
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
        EXPECT_EQ(rep.errors + rep.warnings, 0);
    }
}

// Damaged files: an alignment whose blocks cannot all be read stays as it
// was with a warning; a free chain that leads into a list makes the new
// alignment unwritable: the error line, -2, and the roll-back restores.
TEST_F(CvAlign, DamagedFilesLoseNothing) {
    {
        SCOPED_TRACE("a list block of alignment 5 owned by another list");
        Bytes b = mkproj70::alignment_file_bytes(kThree);
        const int second = mkproj70::alignment_first_block(kThree, 5) + 1;
        velk::put_le16(&b[32 + static_cast<size_t>(second - 1) * 1024], 99);
        spill(file("ACHSHPKT.MDS"), b);
        EXPECT_EQ(run(0), 3);
        EXPECT_EQ(run(1), 1);
        EXPECT_TRUE(said(rep.protocol, "Warnung: Achse 5 nicht lesbar (-110) - bleibt unverändert!"))
            << rep.protocol.back();
        EXPECT_FALSE(said(rep.protocol, "vollständig"));
        EXPECT_EQ(rep.warnings, 1);
        EXPECT_EQ(look(2).kind, 4);
        // Alignment 5 is as it was: its first main point still carries the old bit.
        const Bytes now = slurp(file("ACHSHPKT.MDS"));
        const size_t first = 32 + static_cast<size_t>(second - 2) * 1024;
        EXPECT_TRUE(std::equal(b.begin() + static_cast<std::ptrdiff_t>(first),
                               b.begin() + static_cast<std::ptrdiff_t>(first + 2048),
                               now.begin() + static_cast<std::ptrdiff_t>(first)));
        EXPECT_EQ(run(3), 0);  // every alignment is there: the backup goes
        EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    }
    {
        SCOPED_TRACE("the free chain starts in a list block");
        clean();
        Bytes b = mkproj70::alignment_file_bytes(kThree);
        velk::put_le16(&b[12], 1);
        velk::put_le16(&b[14], static_cast<uint16_t>(mkproj70::alignment_first_block(kThree, 5)));
        spill(file("ACHSHPKT.MDS"), b);
        EXPECT_EQ(run(0), 3);
        EXPECT_EQ(run(1), -2);
        EXPECT_EQ(rep.protocol.back(), "Fehler: Kann Hauptpunkte der Achse 1 nicht schreiben -110 - Abbruch!");
        EXPECT_EQ(rep.errors, 1);
        EXPECT_FALSE(database_open());
        run(4);
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), b);
        EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
    }
}

// The commit keeps the backup while the file lacks an alignment of the
// backup or still holds a re-creation half done.
TEST_F(CvAlign, CommitKeepsTheBackupOfAnIncompleteFile) {
    const struct {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"an alignment missing", [] { AX_CLR(int16_t{0}, int16_t{2}); }},
        {"the old version of a re-created alignment still there",
         [] {
             char file[] = "ACHSHPKT.MDS", list[] = "$$$0000";
             const int16_t h = MDS_LSTNEU(int16_t{0}, list, 7, file, 12, int16_t{1024}, int16_t{5}, int16_t{0},
                                          int16_t{186}, int16_t{114}, int16_t{0});
             ASSERT_GT(h, 0);
             MDS_LSTZU(int16_t{0}, h);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clean();
        const Bytes old = make(kThree);
        EXPECT_EQ(run(0), 3);
        ASSERT_EQ(run(1), 0);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        c.spoil();
        AX_END(int16_t{0});
        EXPECT_EQ(run(3), -2);
        EXPECT_EQ(rep.protocol.back(),
                  "Fehler: Datei ACHSHPKT.MDS unvollständig - Sicherungskopie ACHSKOPI.MDS bleibt erhalten!");
        EXPECT_EQ(rep.errors, 1);
        EXPECT_EQ(slurp(file("ACHSKOPI.MDS")), old);
    }
}

// A run that stopped while re-creating alignment 5 left the backup and a
// file holding the old version only under the re-creation's name: the next
// convert starts from the backup, not from a copy of that file.
TEST_F(CvAlign, ConvertStartsFromTheBackupOfAnInterruptedRun) {
    const Bytes old = make(kThree);
    spill(file("ACHSKOPI.MDS"), old);
    ASSERT_EQ(AX_INI(int16_t{0}), 0);
    char name[] = "ACHSHPKT.MDS", list[] = "ACHSE0000", backup[] = "$$$0000";
    ASSERT_EQ(MDS_LSTREN(int16_t{0}, list, 9, int16_t{5}, backup, 7, int16_t{5}, name, 12), 0);
    AX_END(int16_t{0});
    EXPECT_EQ(run(0), 2);
    EXPECT_EQ(run(1), 0);
    EXPECT_EQ(slurp(file("ACHSKOPI.MDS")), old);
    const Seen s = look(5);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(s.points, 10);
    EXPECT_EQ(s.first_flags & 1u, 0u);
    EXPECT_EQ(look(2).kind, 4);
    EXPECT_EQ(run(3), 0);
    EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
}

// Whichever file operation of the roll-back fails, ACHSHPKT.MDS holds the
// converted file or the old one, the old one is never without a copy, and
// rolling back again finishes the work.
TEST_F(CvAlign, AFailingRollBackNeverLosesTheFile) {
    Bytes old, converted;
    const int64_t calls = plat_test::failure_walk({
        [&] {
            clean();
            old = make(kThree);
            ASSERT_EQ(run(0), 3);
            ASSERT_EQ(run(1), 0);
            converted = slurp(file("ACHSHPKT.MDS"));
            ASSERT_NE(converted, old);
            cv_align::reset_state();
            rep = Report{};
        },
        [&] { return static_cast<int64_t>(run(4)); },
        [&](bool failed, int64_t) {
            const Bytes now = slurp(file("ACHSHPKT.MDS"));
            EXPECT_TRUE(now == old || now == converted);
            if (now != old) {
                EXPECT_EQ(slurp(file("ACHSKOPI.MDS")), old);
            }
            if (!failed) {
                EXPECT_EQ(rep.errors + rep.warnings, 0);
            }
            run(4);
            EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
            for (const char* gone : {"ACHSKOPI.MDS", "ACHSHPKT.RBK"}) EXPECT_FALSE(fs::exists(file(gone))) << gone;
        },
    });
    EXPECT_GE(calls, 2);
}

// A roll-back that stopped half way (after the crash of a run) is finished
// by the next one from what is on disk.
TEST_F(CvAlign, RollBackFinishesAnInterruptedOne) {
    const Bytes old = make(kThree);
    const Bytes converted = {'M', 'D', 1, 2, 3};
    const struct {
        const char* what;
        bool file, backup, aside;
    } cases[] = {
        {"stopped after moving the converted file aside", false, true, true},
        {"stopped before deleting the converted file", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* n : {"ACHSHPKT.MDS", "ACHSKOPI.MDS", "ACHSHPKT.RBK"}) fs::remove(file(n));
        if (c.file) spill(file("ACHSHPKT.MDS"), old);
        if (c.backup) spill(file("ACHSKOPI.MDS"), old);
        if (c.aside) spill(file("ACHSHPKT.RBK"), converted);
        run(4);
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
        for (const char* gone : {"ACHSKOPI.MDS", "ACHSHPKT.RBK"}) EXPECT_FALSE(fs::exists(file(gone))) << gone;
    }
}

// Whichever file operation fails during the convert, the file keeps every
// alignment: converted and committed, or as it was after the roll-back.
TEST_F(CvAlign, AFailingConvertLosesNoAlignment) {
    const std::vector<OldAlignment> two = {alignment(3, 2, 2, 2), alignment(4, 9)};
    Bytes old;
    plat_test::Walk walk;
    walk.setup = [&] {
        clean();
        old = make(two);
    };
    walk.run = [&] {
        if (run(0) != 2) return int64_t{-99};
        return static_cast<int64_t>(run(1));
    };
    walk.check = [&](bool, int64_t status) {
        ASSERT_NE(status, -99);
        SCOPED_TRACE("status " + std::to_string(status) + ": " + (rep.protocol.empty() ? "" : rep.protocol.back()));
        if (status < 0) {
            EXPECT_GE(status, -3);
            run(4);
            EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
        } else {
            run(3);
        }
        EXPECT_FALSE(database_open());
        for (const OldAlignment& a : two) {
            const Seen s = look(a.number);
            EXPECT_TRUE(s.found) << a.number;
            EXPECT_EQ(s.points, a.points) << a.number;
        }
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing" : "short writes");
        EXPECT_GE(plat_test::failure_walk(walk, fault, "ACH*"), 20);
    }
}

// A write of the alignment file that fails or comes up short while
// converting is never reported as done: the module fails with an error
// counted, and the roll-back brings the old file back. The walk reaches the
// writes of the closes as well, where the directory and free blocks go. Only
// a failing close of a handle that wrote nothing may pass unreported, and
// then the file is the one a run without failures writes: same size (no
// block leaked) and same file header (clean, same counts and free chain).
TEST_F(CvAlign, AFailedWriteIsNeverReportedAsDone) {
    const std::vector<OldAlignment> two = {alignment(3, 2, 2, 2), alignment(4, 9)};
    constexpr size_t kHeaderUpToSerial = 20;
    clean();
    make(two);
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    const Bytes converted = slurp(file("ACHSHPKT.MDS"));
    ASSERT_GE(converted.size(), kHeaderUpToSerial);
    Bytes old;
    plat::IoFault fault = plat::IoFault::kFail;
    plat_test::Walk walk;
    walk.setup = [&] {
        clean();
        old = make(two);
        ASSERT_EQ(run(0), 2);
    };
    walk.run = [&] { return static_cast<int64_t>(run(1)); };
    walk.check = [&](bool failed, int64_t status) {
        SCOPED_TRACE(rep.protocol.empty() ? "" : rep.protocol.back());
        const bool done = said(rep.protocol, "vollständig konvertiert");
        if (!failed || status == 0) {
            EXPECT_FALSE(failed && fault == plat::IoFault::kShortWrite);
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(done);
            EXPECT_EQ(rep.errors, 0);
            const Bytes now = slurp(file("ACHSHPKT.MDS"));
            EXPECT_EQ(now.size(), converted.size());
            EXPECT_TRUE(now.size() >= kHeaderUpToSerial &&
                        std::equal(converted.begin(), converted.begin() + kHeaderUpToSerial, now.begin()));
            return;
        }
        EXPECT_LT(status, 0);
        EXPECT_GE(rep.errors, 1);
        EXPECT_FALSE(done);
        run(4);
        EXPECT_FALSE(database_open());
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), old);
    };
    for (const plat::IoFault f : {plat::IoFault::kShortWrite, plat::IoFault::kFail}) {
        fault = f;
        SCOPED_TRACE(f == plat::IoFault::kFail ? "failing" : "short writes");
        EXPECT_GE(plat_test::failure_walk(walk, f, "ACHSHPKT.MDS"), 10);
    }
}

// Whichever file operation of the commit fails, ACHSHPKT.MDS stays the
// converted file, the backup goes only beside it, and committing again
// finishes the work.
TEST_F(CvAlign, AFailingCommitKeepsTheFile) {
    Bytes converted;
    plat_test::Walk walk;
    walk.setup = [&] {
        clean();
        make(kThree);
        ASSERT_EQ(run(0), 3);
        ASSERT_EQ(run(1), 0);
        converted = slurp(file("ACHSHPKT.MDS"));
        cv_align::reset_state();
        rep = Report{};
    };
    walk.run = [&] { return static_cast<int64_t>(run(3)); };
    walk.check = [&](bool, int64_t) {
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), converted);
        run(3);
        EXPECT_FALSE(fs::exists(file("ACHSKOPI.MDS")));
        EXPECT_EQ(slurp(file("ACHSHPKT.MDS")), converted);
    };
    EXPECT_GE(plat_test::failure_walk(walk, plat::IoFault::kFail, "ACH*"), 1);
}

}  // namespace
