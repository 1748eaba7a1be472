// Numbered units of the formatted I/O: files written, rewound, read back,
// backspaced; open and close statuses; unit 99; errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "alloc_walk.h"
#include "runtime/text.h"
#include "test_dir.h"
#include "runtime/fmtio.h"

namespace fs = std::filesystem;

namespace {

class FmtioUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = tmp_.path();
        rt::reset_io();
    }
    void TearDown() override { rt::reset_io(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string slurp(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // The next record of a unit as text (up to 40 characters, blanks trimmed).
    static std::string line(int32_t unit, int32_t* status = nullptr) {
        char buf[40];
        const int32_t st = rt::read(unit, "(A)", {rt::arg(buf, 40)});
        if (status != nullptr) *status = st;
        if (st != rt::kOk) return "<" + std::to_string(st) + ">";
        return velk::trimmed_blanks({buf, 40});
    }

    plat_test::TempDir tmp_;  // removed with everything in it
    fs::path dir_;
};

TEST_F(FmtioUnit, WriteRewindReadBack) {
    ASSERT_EQ(rt::open(21, path("a.txt"), "NEW"), rt::kOk);
    EXPECT_TRUE(rt::is_connected(21));
    ASSERT_EQ(rt::write(21, "(A6,2F9.3)", {rt::arg("P1"), rt::arg(1.5), rt::arg(-2.25)}), rt::kOk);
    ASSERT_EQ(rt::write(21, "(I3/I3)", {rt::arg(7), rt::arg(8)}), rt::kOk);
    ASSERT_EQ(rt::write(21, "(I2,5X)", {rt::arg(9)}), rt::kOk);  // no trailing blanks
    ASSERT_EQ(rt::rewind(21), rt::kOk);
    char name[6];
    double x = 0, y = 0;
    ASSERT_EQ(rt::read(21, "(A6,2F9.3)", {rt::arg(name, 6), rt::arg(x), rt::arg(y)}), rt::kOk);
    EXPECT_EQ(std::string(name, 6), "    P1");
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.25);
    int32_t a = 0, b = 0;
    ASSERT_EQ(rt::read(21, "(I3/I3)", {rt::arg(a), rt::arg(b)}), rt::kOk);
    EXPECT_EQ(a * 10 + b, 78);
    EXPECT_EQ(line(21), " 9");
    int32_t st;
    line(21, &st);
    EXPECT_EQ(st, rt::kEof);
    ASSERT_EQ(rt::close(21), rt::kOk);
    EXPECT_FALSE(rt::is_connected(21));
    EXPECT_EQ(slurp("a.txt"), "    P1    1.500   -2.250\r\n  7\r\n  8\r\n 9\r\n");
}

TEST_F(FmtioUnit, ProtocolLinesAreWhatPrintfWrites) {
    // The benchmark's workload: both sides must produce the same bytes.
    const char* names[] = {"P1", "PUNKT0001", "GRENZSTEIN 12", "KANAL-SCHACHT 7A"};
    std::string expect;
    ASSERT_EQ(rt::open(30, path("p.txt"), "NEW"), rt::kOk);
    for (int i = 0; i < 2000; ++i) {
        const double x = 4500000.0 + i * 0.1234567, y = 5400000.0 - i * 0.3210987, z = 100.0 + i * 0.0001357;
        char line[128];
        std::snprintf(line, sizeof line, "%16s%14.4f%14.4f%10.4f\r\n", names[i & 3], x, y, z);
        expect += line;
        ASSERT_EQ(rt::write(30, "(A16,2F14.4,F10.4)", {rt::arg(names[i & 3]), rt::arg(x), rt::arg(y), rt::arg(z)}),
                  rt::kOk);
    }
    ASSERT_EQ(rt::close(30), rt::kOk);
    EXPECT_EQ(slurp("p.txt"), expect);
}

TEST_F(FmtioUnit, ReadsLfCrLfAndLastLineWithoutEnd) {
    put("in.txt", "one\r\ntwo\n\nfour");
    ASSERT_EQ(rt::open(5, path("in.txt"), "OLD"), rt::kOk);
    EXPECT_EQ(line(5), "one");
    EXPECT_EQ(line(5), "two");
    EXPECT_EQ(line(5), "");
    EXPECT_EQ(line(5), "four");
    EXPECT_EQ(line(5), "<-1>");
}

TEST_F(FmtioUnit, LongRecordsBothWays) {
    const std::string big(100000, 'x');
    ASSERT_EQ(rt::open(7, path("big.txt"), "NEW"), rt::kOk);
    ASSERT_EQ(rt::write(7, "(A,I3)", {rt::arg(big), rt::arg(42)}), rt::kOk);
    ASSERT_EQ(rt::write(7, "(A)", {rt::arg("tail")}), rt::kOk);
    ASSERT_EQ(rt::rewind(7), rt::kOk);
    std::string back(big.size() + 3, '?');
    ASSERT_EQ(rt::read(7, "(A)", {rt::arg(back.data(), static_cast<int32_t>(back.size()))}), rt::kOk);
    EXPECT_EQ(back, big + " 42");
    EXPECT_EQ(line(7), "tail");
}

TEST_F(FmtioUnit, Backspace) {
    ASSERT_EQ(rt::open(8, path("b.txt"), "NEW"), rt::kOk);
    for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(rt::write(8, "('rec',I1)", {rt::arg(i)}), rt::kOk);
    ASSERT_EQ(rt::backspace(8), rt::kOk);  // after writing: before the last record
    EXPECT_EQ(line(8), "rec3");
    ASSERT_EQ(rt::backspace(8), rt::kOk);
    ASSERT_EQ(rt::backspace(8), rt::kOk);
    EXPECT_EQ(line(8), "rec2");
    // Writing after a backspace replaces that record and ends the file there.
    ASSERT_EQ(rt::backspace(8), rt::kOk);
    ASSERT_EQ(rt::write(8, "('new')", {}), rt::kOk);
    ASSERT_EQ(rt::rewind(8), rt::kOk);
    EXPECT_EQ(line(8), "rec1");
    EXPECT_EQ(line(8), "new");
    EXPECT_EQ(line(8), "<-1>");
    // After the end was met, backspace leaves the unit at the end: a write appends.
    ASSERT_EQ(rt::backspace(8), rt::kOk);
    ASSERT_EQ(rt::write(8, "('end')", {}), rt::kOk);
    ASSERT_EQ(rt::rewind(8), rt::kOk);
    ASSERT_EQ(rt::backspace(8), rt::kOk);  // at the first record: nothing
    EXPECT_EQ(line(8), "rec1");
    ASSERT_EQ(rt::close(8), rt::kOk);
    EXPECT_EQ(slurp("b.txt"), "rec1\r\nnew\r\nend\r\n");
}

TEST_F(FmtioUnit, BackspaceOverLongRecords) {
    // Records longer than the step backspace reads at a time.
    std::string text(9000, 'a');
    text.append("\n").append(5000, 'b').append("\nc\n");
    put("l.txt", text);
    ASSERT_EQ(rt::open(9, path("l.txt"), "OLD"), rt::kOk);
    line(9);
    line(9);
    ASSERT_EQ(rt::backspace(9), rt::kOk);
    ASSERT_EQ(rt::backspace(9), rt::kOk);
    EXPECT_EQ(line(9), std::string(40, 'a'));
}

TEST_F(FmtioUnit, WriteAfterReadEndsTheFile) {
    put("w.txt", "1\r\n2\r\n3\r\n");
    ASSERT_EQ(rt::open(10, path("w.txt"), "OLD"), rt::kOk);
    EXPECT_EQ(line(10), "1");
    ASSERT_EQ(rt::write(10, "('x')", {}), rt::kOk);
    ASSERT_EQ(rt::close(10), rt::kOk);
    EXPECT_EQ(slurp("w.txt"), "1\r\nx\r\n");
    // A write that fails before its first record leaves the file alone.
    ASSERT_EQ(rt::open(10, path("w.txt"), "OLD"), rt::kOk);
    EXPECT_EQ(rt::write(10, "(I5)", {rt::arg(2.5)}), rt::kErrType);
    ASSERT_EQ(rt::close(10), rt::kOk);
    EXPECT_EQ(slurp("w.txt"), "1\r\nx\r\n");
    // Opening an existing file and writing replaces what it held.
    ASSERT_EQ(rt::open(10, path("w.txt"), "UNKNOWN"), rt::kOk);
    ASSERT_EQ(rt::write(10, "('y')", {}), rt::kOk);
    ASSERT_EQ(rt::close(10), rt::kOk);
    EXPECT_EQ(slurp("w.txt"), "y\r\n");
}

TEST_F(FmtioUnit, OpenStatusesAndClose) {
    EXPECT_EQ(rt::open(11, path("none.txt"), "OLD"), rt::kErrFileNotFound);
    EXPECT_FALSE(rt::is_connected(11));
    put("old.txt", "x\n");
    EXPECT_EQ(rt::open(11, path("old.txt"), "NEW"), rt::kErrFileExists);
    EXPECT_EQ(rt::open(11, path("old.txt"), "MAYBE"), rt::kErrBadSpecifier);
    EXPECT_EQ(rt::open(11, path("old.txt"), "OLD", "DIRECT"), rt::kErrBadSpecifier);
    EXPECT_EQ(rt::open(11, "   ", "UNKNOWN"), rt::kErrBadSpecifier);
    EXPECT_EQ(rt::open(0, path("old.txt")), rt::kErrBadUnit);
    EXPECT_EQ(rt::open(rt::kMaxUnit + 1, path("old.txt")), rt::kErrBadUnit);

    // A blank-padded name in any case; the unit is found by inquiry.
    ASSERT_EQ(rt::open(12, path("old.txt") + "    ", "old"), rt::kOk);
    EXPECT_EQ(rt::open(19, path("OLD.TXT"), "OLD"), rt::kErrFileInUse);  // one unit per file
    bool exists = false;
    int32_t unit = 0;
    ASSERT_EQ(rt::inquire_file(path("old.txt"), exists, unit), rt::kOk);
    EXPECT_TRUE(exists);
    EXPECT_EQ(unit, 12);
    EXPECT_EQ(rt::close(12, "SOMETIMES"), rt::kErrBadSpecifier);
    ASSERT_EQ(rt::close(12, "delete"), rt::kOk);
    EXPECT_FALSE(fs::exists(path("old.txt")));
    ASSERT_EQ(rt::inquire_file(path("old.txt"), exists, unit), rt::kOk);
    EXPECT_FALSE(exists);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(rt::close(12), rt::kOk);  // not connected: nothing to do

    // Opening a connected unit again closes (and keeps) its old file.
    ASSERT_EQ(rt::open(13, path("first.txt"), "NEW"), rt::kOk);
    ASSERT_EQ(rt::write(13, "('1st')", {}), rt::kOk);
    ASSERT_EQ(rt::open(13, path("second.txt"), "NEW"), rt::kOk);
    EXPECT_EQ(slurp("first.txt"), "1st\r\n");
}

TEST_F(FmtioUnit, ScratchFileGoesAwayOnClose) {
    // Scratch files go to the user's temporary folder: ours for this test.
    const char* old = std::getenv("TMP");
    const std::string saved = old != nullptr ? old : "";
    setenv("TMP", dir_.c_str(), 1);
    ASSERT_EQ(rt::open(14, "", "SCRATCH"), rt::kOk);
    if (old != nullptr)
        setenv("TMP", saved.c_str(), 1);
    else
        unsetenv("TMP");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
    ASSERT_EQ(rt::write(14, "(I4)", {rt::arg(1234)}), rt::kOk);
    ASSERT_EQ(rt::rewind(14), rt::kOk);
    int32_t v = 0;
    ASSERT_EQ(rt::read(14, "(I4)", {rt::arg(v)}), rt::kOk);
    EXPECT_EQ(v, 1234);
    ASSERT_EQ(rt::close(14), rt::kOk);
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Memory refused anywhere in a scratch unit's life: a unit that opened
// leaves no file behind once it is closed, whatever the close answers.
TEST_F(FmtioUnit, AScratchFileGoesAwayWhenMemoryIsRefused) {
    const char* old = std::getenv("TMP");
    const std::string saved = old != nullptr ? old : "";
    setenv("TMP", dir_.c_str(), 1);
    int32_t opened = 0;
    plat_test::allocation_walk([] {},
                               [&] {
                                   opened = rt::open(14, "", "SCRATCH");
                                   if (opened != rt::kOk) return int64_t{opened};
                                   (void)rt::write(14, "(I4)", {rt::arg(1234)});
                                   (void)rt::rewind(14);
                                   int32_t v = 0;
                                   (void)rt::read(14, "(I4)", {rt::arg(v)});
                                   return int64_t{rt::close(14)};
                               },
                               [&](const plat_test::AllocStep&, int64_t) {
                                   (void)rt::close(14);  // what a failed step left connected
                                   EXPECT_TRUE(fs::is_empty(dir_)) << "open " << opened;
                                   fs::remove_all(dir_);
                                   fs::create_directories(dir_);
                               });
    if (old != nullptr)
        setenv("TMP", saved.c_str(), 1);
    else
        unsetenv("TMP");
}

TEST_F(FmtioUnit, NulAndUnconnectedUnits) {
    ASSERT_EQ(rt::open(15, "nul", "UNKNOWN"), rt::kOk);
    EXPECT_EQ(rt::write(15, "(I5)", {rt::arg(1)}), rt::kOk);
    EXPECT_EQ(rt::write(15, "(I5", {rt::arg(1)}), rt::kErrFormat);  // still checked
    EXPECT_EQ(line(15), "<-1>");
    EXPECT_EQ(rt::backspace(15), rt::kOk);
    EXPECT_EQ(rt::close(15), rt::kOk);
    EXPECT_FALSE(fs::exists("nul"));
    EXPECT_EQ(rt::write(16, "(I5)", {rt::arg(1)}), rt::kErrNotConnected);
    EXPECT_EQ(rt::read(16, "(I5)", {}), rt::kErrNotConnected);
    EXPECT_EQ(rt::rewind(16), rt::kErrNotConnected);
    EXPECT_EQ(rt::backspace(16), rt::kErrNotConnected);
    EXPECT_EQ(rt::write(-1, "(I5)", {rt::arg(1)}), rt::kErrBadUnit);
}

TEST_F(FmtioUnit, ReadErrorsLeaveTheUnitUsable) {
    put("e.txt", "  12\r\n 1x2\r\n  34\r\n");
    ASSERT_EQ(rt::open(17, path("e.txt"), "OLD"), rt::kOk);
    int32_t v = 0;
    ASSERT_EQ(rt::read(17, "(I4)", {rt::arg(v)}), rt::kOk);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(rt::read(17, "(I4)", {rt::arg(v)}), rt::kErrBadInput);
    ASSERT_EQ(rt::read(17, "(I4)", {rt::arg(v)}), rt::kOk);  // the bad record was passed
    EXPECT_EQ(v, 34);
    EXPECT_EQ(rt::read(17, "(I4)", {rt::arg(v)}), rt::kEof);
    EXPECT_EQ(rt::read(17, "(I4)", {rt::arg(v)}), rt::kEof);
}

TEST_F(FmtioUnit, ProtocolUnitDefaultsToStandardError) {
    EXPECT_FALSE(rt::is_connected(rt::kProtocolUnit));
    testing::internal::CaptureStderr();
    ASSERT_EQ(rt::write(99, "(A,I4)", {rt::arg("*** BLKSHI falsche Block-Nr"), rt::arg(3)}), rt::kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** BLKSHI falsche Block-Nr   3\n");
    EXPECT_EQ(rt::read(99, "(A)", {}), rt::kErrNotConnected);

    ASSERT_EQ(rt::open(99, path("prot.txt"), "UNKNOWN"), rt::kOk);
    testing::internal::CaptureStderr();
    ASSERT_EQ(rt::write(99, "*",
                        {rt::arg("VMB-System max"), rt::arg(5),
                         rt::arg(" Bl\x94"
                                 "cke")}),
              rt::kOk);
    EXPECT_EQ(rt::flush(99), rt::kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(slurp("prot.txt"),
              " VMB-System max           5  Bl\x94"
              "cke\r\n");
    ASSERT_EQ(rt::close(99), rt::kOk);

    testing::internal::CaptureStderr();
    ASSERT_EQ(rt::write(99, "('back')", {}), rt::kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back\n");
}

TEST_F(FmtioUnit, BufferedRecordsReachTheFileWhenTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");  // a plain fork: the emulator cannot re-run the program
    const std::string file = path("exit.txt");
    EXPECT_EXIT(
        {
            rt::open(31, file, "NEW");
            rt::write(31, "('kept')", {});
            std::exit(0);  // no close
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp("exit.txt"), "kept\r\n");
}

TEST_F(FmtioUnit, ReadOnlyFileReadsButDoesNotWrite) {
    put("ro.txt", "abc\r\n");
    fs::permissions(path("ro.txt"), fs::perms::owner_read);
    ASSERT_EQ(rt::open(18, path("ro.txt"), "OLD"), rt::kOk);
    EXPECT_EQ(line(18), "abc");
    EXPECT_EQ(rt::write(18, "('x')", {}), rt::kErrIo);
    ASSERT_EQ(rt::close(18), rt::kOk);
    EXPECT_EQ(slurp("ro.txt"), "abc\r\n");
}

// Memory refused anywhere in a write (the format, the record growing, the
// unit's buffer) is answered -1113, and the file reads back as it stood:
// not cut where the record would have gone, no part of a record left. A
// granted write adds its records whole.
TEST_F(FmtioUnit, WriteRefusedMemoryLeavesTheFileAsItStood) {
    const std::string old = "first\r\nsecond\r\n";
    const std::string big(300, 'x');  // grows the record past its first buffer
    struct Case {
        const char* what;
        int32_t reads;  // records read before the write: 1 writes inside the file, 3 at its end
        std::string after;
    };
    const Case cases[] = {
        {"inside the file", 1, "first\r\n" + big + "\r\nend   7\r\n"},
        {"at its end", 3, old + big + "\r\nend   7\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t made = plat_test::allocation_walk(
            [&] {
                rt::reset_io();  // the format is parsed again each step
                put("m.txt", old);
                ASSERT_EQ(rt::open(23, path("m.txt"), "OLD"), rt::kOk);
                for (int32_t i = 0; i < c.reads; ++i) line(23);
            },
            [&] {
                return rt::write(23, "(A/A,I4)", {rt::arg(big), rt::arg("end"), rt::arg(7)});
            },
            [&](const plat_test::AllocStep& step, int64_t st) {
                EXPECT_EQ(st, step.refused ? rt::kErrNoMemory : rt::kOk);
                ASSERT_EQ(rt::close(23), rt::kOk);
                EXPECT_EQ(slurp("m.txt"), step.refused ? old : c.after);
            });
        EXPECT_GE(made, 4);  // format, record, growth, buffer
    }
    // An internal record refused its format is blanks, never what the buffer held.
    char field[8];
    plat_test::allocation_walk(
        [&] {
            rt::reset_io();
            std::memcpy(field, "GARBAGE!", 8);
        },
        [&] { return rt::write_internal(field, 8, "(I8)", {rt::arg(int32_t{42})}); },
        [&](const plat_test::AllocStep& step, int64_t st) {
            EXPECT_EQ(st, step.refused ? rt::kErrNoMemory : rt::kOk);
            EXPECT_EQ(std::string(field, 8), step.refused ? "        " : "      42");
        });
}

// Reads refused memory answer -1113, never the end of the file or a value:
// the item keeps what it held, and a unit's record is there for the next read.
TEST_F(FmtioUnit, ReadRefusedMemoryIsNeitherEndNorValue) {
    const char field[] = "  42";
    plat_test::allocation_walk(
        [] { rt::reset_io(); },
        [&] {
            int32_t v = -5;
            const int32_t st = rt::read_internal(field, 4, "(I4)", {rt::arg(v)});
            EXPECT_EQ(v, st == rt::kOk ? 42 : -5);
            return st;
        },
        [](const plat_test::AllocStep& step, int64_t st) { EXPECT_EQ(st, step.refused ? rt::kErrNoMemory : rt::kOk); });
    plat_test::allocation_walk(
        [&] {
            rt::reset_io();
            put("r.txt", "first\r\nsecond\r\n");
            ASSERT_EQ(rt::open(24, path("r.txt"), "OLD"), rt::kOk);
        },
        [] {
            char buf[8] = "-------";
            const int32_t st = rt::read(24, "(A7)", {rt::arg(buf, 7)});
            EXPECT_EQ(std::string(buf, 7), st == rt::kOk ? "first  " : "-------");
            return st;
        },
        [](const plat_test::AllocStep& step, int64_t st) {
            EXPECT_EQ(st, step.refused ? rt::kErrNoMemory : rt::kOk);
            EXPECT_EQ(line(24), step.refused ? "first" : "second");
        });
}

}  // namespace
