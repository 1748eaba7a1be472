// The cost file module on cost files built here: which files it takes, the
// new layout byte for byte, failures of single files, and commit and
// roll-back with and without the survey's list.
#include "cv_costs/cv_costs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block/heap.h"
#include "filesys/hooks.h"
#include "cvmod_report_fixture.h"
#include "iofail_walk.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "test_dir.h"
#include "velk/ptv.h"

VELK_EXPORT void VERS_CV_COSTS(char* text, int32_t text_len, const int16_t& mode);

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

using cvmod_test::buffer_line;
using cvmod_test::Report;
using cvmod_test::said;
Report& rep = cvmod_test::report();

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void spit(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// An old cost file whose every byte tells its offset and the file's seed.
Bytes old_file(int seed, size_t size = 1054) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13 + 1) & 0xFF);
    return b;
}

int16_t run(int16_t mode) {
    int16_t status = 77;
    CV_COSTS(mode, status);
    return status;
}

class CvCosts : public cvmod_test::ModuleTest<cv_costs::set_report_hooks> {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        filesys::reset_state();
        block::heap_reset();
        ASSERT_EQ(_HEAP_INI(), 0);
        velk::ptv::reset();
        cv_costs::reset_state();
    }
    void TearDown() override {
        ModuleTest::TearDown();
        cv_costs::reset_state();
        filesys::reset_state();
        plat::files_reset();
        block::heap_reset();
    }
};

TEST_F(CvCosts, VersionRoutine) {
    char text[8];
    VERS_CV_COSTS(text, 8, int16_t{0});
    EXPECT_EQ(std::string(text, 8), " 7.515  ");
    VERS_CV_COSTS(text, 8, int16_t{1});
    EXPECT_EQ(std::string(text, 8), "21.07.98");
}

TEST_F(CvCosts, NewNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"P01A1A2B.CTL", "P01A1A2B.C75"},
        {"pxyA1A2B.ctl", "PXYA1A2B.C75"},  // upper-cased
        {"NOEXT", "NOEXT.C75"},
    };
    for (const auto& [old, want] : cases) {
        char out[14];
        ASSERT_EQ(CVC_NEWNAME(old, static_cast<int32_t>(std::strlen(old)), out, sizeof out), 0) << old;
        EXPECT_EQ(velk::field_string(out, sizeof out), want);
    }
    char small[6];
    EXPECT_EQ(CVC_NEWNAME("P01A1A2B.CTL", 12, small, sizeof small), -1);
}

// The old file offset of a byte of the cost block: records 4 to 8, each
// behind its word.
size_t old_block_offset(int b) {
    const int starts[] = {386, 516, 646, 776, 906};
    return static_cast<size_t>(starts[b / 128] + b % 128);
}

// The new file, segment by segment as the layouts give them: (old offset,
// new offset, length); every byte not covered is fixed below.
TEST_F(CvCosts, NewLayoutByteForByte) {
    const Bytes old = old_file(3);
    spit(file("P01A1A2B.CTL"), old);
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    const Bytes neu = slurp(file("P01A1A2B.C75"));
    ASSERT_EQ(neu.size(), 1038u);
    std::vector<bool> covered(neu.size(), false);
    auto expect_byte = [&](size_t to, uint8_t want) {
        EXPECT_EQ(+neu[to], +want) << "byte " << to;
        covered[to] = true;
    };
    struct Seg {
        int from, to, length;
    };
    const Seg records[] = {{2, 6, 128}, {132, 134, 128}, {262, 262, 122}, {916, 904, 128}, {1046, 1032, 6}};
    for (const Seg& s : records)
        for (int i = 0; i < s.length; ++i)
            expect_byte(static_cast<size_t>(s.to + i), old[static_cast<size_t>(s.from + i)]);
    // Within the block: its value, then per group text, fields and values.
    const Seg block[] = {{0, 0, 2},      {2, 2, 35},     {37, 38, 60},   {98, 98, 56},   {154, 154, 35}, {189, 190, 20},
                         {210, 210, 20}, {230, 230, 35}, {265, 266, 40}, {306, 306, 20}, {326, 326, 35}, {361, 362, 40},
                         {402, 402, 20}, {422, 422, 35}, {457, 458, 40}, {498, 498, 20}};
    for (const Seg& s : block)
        for (int i = 0; i < s.length; ++i)
            expect_byte(static_cast<size_t>(384 + s.to + i), old[old_block_offset(s.from + i)]);
    for (int blank : {37, 189, 265, 361, 457}) expect_byte(static_cast<size_t>(384 + blank), ' ');
    expect_byte(902, 0);
    expect_byte(903, 0);
    for (size_t i = 0; i < 6; ++i) expect_byte(i, static_cast<uint8_t>("CTL7.5"[i]));
    for (size_t i = 0; i < covered.size(); ++i) EXPECT_TRUE(covered[i]) << "byte " << i << " unaccounted";
    EXPECT_EQ(rep.protocol, (std::vector<std::string>{"Umformung Kostendateien ...", "Konvertiere 1 Kostendateien!",
                                                      "Umformung Kostendatei P01A1A2B.CTL - KODE 0",
                                                      "Umformung Kostendateien - Ende"}));
    EXPECT_EQ(rep.window, rep.protocol);
    EXPECT_EQ(rep.progress, 1);
}

TEST_F(CvCosts, OnlyFilesOfTheirSizeAndPatternAreTaken) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2, 1053));  // a byte short
    spit(file("P03A1A2B.CTL"), old_file(3, 1055));
    spit(file("P04A1A2X.CTL"), old_file(4));  // not the pattern
    fs::create_directory(file("P05A1A2B.CTL"));
    ASSERT_EQ(run(0), 1);
    ASSERT_EQ(run(1), 0);
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.C75", "P02A1A2B.CTL", "P03A1A2B.CTL", "P04A1A2X.CTL",
                                                 "P05A1A2B.CTL"}));
    EXPECT_EQ(slurp(file("P02A1A2B.CTL")), old_file(2, 1053));
}

TEST_F(CvCosts, TheFirstHundredAreConvertedAndTheRestCounted) {
    for (int i = 0; i < 101; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02XA1A2B.CTL", i);
        spit(file(name), old_file(i));
    }
    ASSERT_EQ(run(0), 100);
    ASSERT_EQ(run(1), 0);
    EXPECT_EQ(rep.progress, 100);
    EXPECT_EQ(rep.warnings, 1);
    EXPECT_TRUE(said(rep.protocol, "Warnung: 1 weitere Kostendateien bleiben unverändert"));
    run(3);
    int old_left = 0, converted = 0;
    for (const std::string& n : names()) {
        old_left += n.ends_with(".CTL");
        converted += n.ends_with(".C75");
    }
    EXPECT_EQ(converted, 100);
    EXPECT_EQ(old_left, 1);
    EXPECT_TRUE(fs::exists(file("P64A1A2B.CTL")));  // the 101st in name order
}

TEST_F(CvCosts, OneFailingFileLeavesTheOthersConverted) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2));
    ASSERT_EQ(run(0), 2);
    fs::remove(file("P01A1A2B.CTL"));  // cannot be opened any more
    EXPECT_EQ(run(1), 1);
    EXPECT_EQ(rep.errors, 1);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Kann alte Datei P01A1A2B.CTL nicht öffnen! (-1) - Abbruch!"));
    EXPECT_TRUE(said(rep.protocol, "Umformung Kostendatei P02A1A2B.CTL - KODE 0"));
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"P02A1A2B.C75"}));
}

// A file that changed since the survey, or a read or write that fails, is
// -3: no new file stays and the old one survives the commit.
TEST_F(CvCosts, ShortReadsAndWritesFailTheFile) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    ASSERT_EQ(run(0), 1);
    spit(file("P01A1A2B.CTL"), old_file(1, 1000));
    EXPECT_EQ(run(1), 1);
    EXPECT_TRUE(said(rep.protocol, "Fehler: Syntaxfehler in Datei P01A1A2B.CTL (-3) - Abbruch!"));
    EXPECT_FALSE(fs::exists(file("P01A1A2B.C75")));
    run(3);
    EXPECT_EQ(slurp(file("P01A1A2B.CTL")), old_file(1, 1000));

    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        spit(file("P01A1A2B.CTL"), old_file(1));
        cv_costs::reset_state();
        rep = Report{};
        ASSERT_EQ(run(0), 1);
        plat::io_fail_arm(1, fault, "*.C75");
        EXPECT_EQ(run(1), 1);
        plat::io_fail_disarm();
        EXPECT_EQ(rep.errors, 1);
        run(3);
        EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.CTL"}));
        EXPECT_EQ(slurp(file("P01A1A2B.CTL")), old_file(1));
    }
}

TEST_F(CvCosts, RollBackDeletesTheNewFiles) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2));
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.CTL", "P02A1A2B.CTL"}));
    EXPECT_EQ(slurp(file("P01A1A2B.CTL")), old_file(1));
    EXPECT_TRUE(said(rep.protocol, "Lösche neue Kostendatei(en) ...."));
}

TEST_F(CvCosts, UserStopEndsBeforeTheNextFile) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2));
    ASSERT_EQ(run(0), 2);
    rep.answer = -1;
    EXPECT_EQ(run(1), -1);
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.CTL", "P02A1A2B.CTL"}));
}

// A commit or roll-back finished after a crash has no survey: it judges by
// the files, deletes an old file only beside a complete new one, and can be
// run again.
TEST_F(CvCosts, CommitAndRollBackWithoutTheSurvey) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2));
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    Bytes cut = slurp(file("P02A1A2B.C75"));
    cut.resize(500);
    spit(file("P02A1A2B.C75"), cut);  // as if its writing had been lost
    cv_costs::reset_state();
    run(3);
    run(3);
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.C75", "P02A1A2B.CTL"}));

    spit(file("P03A1A2B.CTL"), old_file(3));
    cv_costs::reset_state();
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    cv_costs::reset_state();
    run(4);
    run(4);
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.C75", "P02A1A2B.CTL", "P03A1A2B.CTL"}));
}

// A ".C75" that is not the conversion of its ".CTL" is the user's live 7.5
// file (its ".CTL" was left by an earlier commit): no run, commit or
// roll-back, with or without the survey, overwrites or deletes it.
TEST_F(CvCosts, ALive75FileBesideItsOldFileIsKept) {
    spit(file("P01A1A2B.CTL"), old_file(1));
    spit(file("P02A1A2B.CTL"), old_file(2));
    ASSERT_EQ(run(0), 2);
    ASSERT_EQ(run(1), 0);
    Bytes edited = slurp(file("P01A1A2B.C75"));
    ASSERT_EQ(edited.size(), 1038u);
    edited[400] ^= 0x5A;  // edited in 7.5
    spit(file("P01A1A2B.C75"), edited);
    spit(file("P02A1A2B.C75"), old_file(9, 1038));  // not even a 7.5 file: replaced

    for (const int16_t closing : {int16_t{4}, int16_t{3}}) {
        cv_costs::reset_state();
        rep = Report{};
        ASSERT_EQ(run(0), 2);
        EXPECT_EQ(run(1), 1);
        EXPECT_EQ(rep.warnings, 1);
        EXPECT_TRUE(
            said(rep.protocol, "Warnung: Kostendatei P01A1A2B.CTL nicht umgeformt, P01A1A2B.C75 ist schon vorhanden!"));
        EXPECT_EQ(slurp(file("P01A1A2B.C75")), edited);
        run(closing);
        cv_costs::reset_state();
        run(closing);  // again from the journal, without the survey
        EXPECT_EQ(slurp(file("P01A1A2B.C75")), edited) << closing;
        EXPECT_EQ(slurp(file("P01A1A2B.CTL")), old_file(1)) << closing;
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"P01A1A2B.C75", "P01A1A2B.CTL", "P02A1A2B.C75"}));
}

}  // namespace
