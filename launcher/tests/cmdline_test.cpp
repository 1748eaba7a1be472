// The command line, the program-name rules and the message formatter.
#include <gtest/gtest.h>

#include "cmdline.h"
#include "texts.h"

namespace {

using prjconv::CommandLine;

// Each row gives one argument line and the whole expected parse. A comma followed by nothing, a
// blank or "?" asks for the version, while an empty line does not. The program name comes back in
// upper case, even when it is rejected. Option values keep their case, and the last of several
// wins: "-cA -Cb\x" gives "b\x".
TEST(CommandLine, Forms) {
    struct Case {
        const char* args;
        bool version;
        CommandLine::Error error;
        const char* first;  // nullptr: none
        const char* velk;   // nullptr: none
    };
    using E = CommandLine::Error;
    // The table keeps only this string's c_str(), so the string must outlive it.
    static const std::string kLong(65, 'a');
    const Case cases[] = {
        {",", true, E::kNone, nullptr, nullptr},
        {", ", true, E::kNone, nullptr, nullptr},
        {",?", true, E::kNone, nullptr, nullptr},
        {"", false, E::kNone, nullptr, nullptr},
        {",conv75.dll", false, E::kNone, "CONV75.DLL", nullptr},
        {",conv75.dll -cA -Cb\\x", false, E::kNone, "CONV75.DLL", "b\\x"},
        {"-c/etc/velk", false, E::kNone, nullptr, "/etc/velk"},
        {"x-cnot", false, E::kNone, nullptr, nullptr},  // not an option word
        {",..\\x.dll", false, E::kBadProgramName, "..\\X.DLL", nullptr},
        {",/bin/sh", false, E::kBadProgramName, "/BIN/SH", nullptr},
        {kLong.c_str(), false, E::kTooLong, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const CommandLine cl = prjconv::parse_command_line(c.args);
        EXPECT_EQ(cl.version, c.version) << c.args;
        EXPECT_EQ(cl.error, c.error) << c.args;
        // For a line that is too long, only the version flag and the error are checked.
        if (c.error == E::kTooLong) continue;
        EXPECT_EQ(cl.first.has_value(), c.first != nullptr) << c.args;
        // EXPECT does not end the test, so both sides are checked again before the optional is
        // read.
        if (c.first && cl.first) {
            EXPECT_EQ(*cl.first, c.first) << c.args;
        }
        EXPECT_EQ(cl.velk.has_value(), c.velk != nullptr) << c.args;
        if (c.velk && cl.velk) {
            EXPECT_EQ(*cl.velk, c.velk) << c.args;
        }
    }
}

TEST(CommandLine, TheLongestLineStillFitsWithTheSwitch) {
    const std::string longest(prjconv::kMaxArgs, 'a');
    EXPECT_EQ(prjconv::parse_command_line(longest).error, CommandLine::Error::kNone);
    // The two lengths are tied: a longer switch needs an equally smaller kMaxArgs to keep the sum
    // at 79.
    EXPECT_EQ(longest.size() + prjconv::kMultiProjectSwitch.size(), 79u);
}

TEST(CommandLine, ProgramNames) {
    EXPECT_TRUE(prjconv::plain_program_name("CONV75.DLL"));
    EXPECT_TRUE(prjconv::plain_program_name("tool"));
    for (const char* bad : {"", "..", "a/b.dll", "a\\b.dll", "C:X.DLL", "x..dll", "-rf", "a b"})
        EXPECT_FALSE(prjconv::plain_program_name(bad)) << bad;
    // Harmless characters do not help here: 128 of them are refused for length alone.
    EXPECT_FALSE(prjconv::plain_program_name(std::string(128, 'A')));

    EXPECT_TRUE(prjconv::is_library_name("CONV75.DLL"));
    EXPECT_TRUE(prjconv::is_library_name("X.DLLX"));  // three characters after the first point
    EXPECT_FALSE(prjconv::is_library_name("conv75.dll"));
    // Counting from the first point, the three characters are "B.D", not "DLL". The comparison is
    // also case-sensitive, so "conv75.dll" fails above.
    EXPECT_FALSE(prjconv::is_library_name("A.B.DLL"));
    EXPECT_FALSE(prjconv::is_library_name("TOOL"));
}

TEST(Texts, MessagesAndFormatting) {
    EXPECT_EQ(prjconv::text(prjconv::kTxtDefaultProgram), "CONV75.DLL");
    EXPECT_EQ(prjconv::text(prjconv::kTxtVersion), "PRJCONV Version 7.500*b");
    // "Benötige" in code page 850, lines joined by "\n".
    EXPECT_EQ(prjconv::text(prjconv::kTxtUnpackFailed),
              "Fehler beim Schreiben in TEMP-Verzeichnis.\nBen\x94tige 6 MB freien Platz!");
    EXPECT_EQ(prjconv::format(prjconv::text(prjconv::kTxtWrongDll), {std::string("_VELK.DLL"), int64_t{5}}),
              "Falsche DLL: _VELK.DLL (5)");
    // 0xC0000005 does not fit a signed 32-bit value; passed as int64_t it stays positive and
    // prints as eight hex digits. The flags are padded with zeros to eight.
    EXPECT_EQ(prjconv::format(prjconv::text(prjconv::kTxtCrash),
                              {std::string("X.DLL"), int64_t{0x8048000}, int64_t{0xC0000005}, int64_t{0}}),
              "Modul: X.DLL\nCodeadresse: 0x8048000\nCode: 0xc0000005\nFlags: 00000000");
    // Missing or mismatched values leave their place empty; nothing else is read.
    EXPECT_EQ(prjconv::format("%s|%d|%s", {int64_t{1}}), "||");
}

}  // namespace
