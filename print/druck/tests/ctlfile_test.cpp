// The converter's protocol as a print control file, and the interpreter
// that prints control files, ASCII files and binary files.
#include <regex>

#include "alloc_walk.h"
#include "druck_fixture.h"
#include "iofail_walk.h"
#include "velk/guard.h"

namespace {

using druck_test::DruckTest;

// The tests depend on what these text numbers resolve to: 241 yields one line, 282 yields three,
// which DBLOCK announces as ".BLOCK 3". Changing either text changes the expected files below.
constexpr int16_t kOneLineText = 241;
constexpr int16_t kThreeLineText = 282;

// Takes the name by value so that data() gives the routine a writable buffer of its own. The
// length travels separately, so a terminating zero is not counted.
int16_t open_protocol(std::string name) {
    const int16_t kind = 0, first = 1;
    return DRU_AUSGDDAT_UMFORM(kind, name.data(), static_cast<int32_t>(name.size()), first);
}

// The program name is eight blanks on purpose: it reaches the .PD line as an empty field, which is
// why the pattern in ProtocolWithOneLine starts with a blank and a comma. Call it before the
// protocol is opened, since the names go into its opening lines.
void converter_names() {
    std::string program(8, ' '), title = "Datenkonvertierung";
    DNAMEN(program.data(), 8, title.data(), static_cast<int32_t>(title.size()));
}

TEST_F(DruckTest, ProtocolWithOneLine) {
    ASSERT_EQ(DINI_UMFORM(0), 0);  // no configuration here: no message
    converter_names();
    ASSERT_EQ(open_protocol("CONV75.DRU"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE_UMFORM();
    const auto out = lines("CONV75.DRU");
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], ".S1");
    EXPECT_EQ(out[1], ".PD");
    // Date and time come from the clock, so only their shape is checked. The closing 1 is the page
    // number field.
    EXPECT_TRUE(std::regex_match(out[2], std::regex(R"( ,Datenkonvertierung,\d\d\.\d\d\.\d\d,\d\d:\d\d,1)"))) << out[2];
    EXPECT_EQ(out[3], " Es ist noch kein Druckausgabeziel spezifiziert!");
    EXPECT_EQ(out[4], ".NS");
    EXPECT_TRUE(druck::test::messages().empty());
}

// The converter's protocol with each call on its file failing in turn, the
// close included: every failure is answered or told (264), none is passed
// over as a protocol written whole.
TEST_F(DruckTest, ProtocolWhoseFileFailsIsTold) {
    // One number stands for the whole run: 0 if the calls that return a status all returned 0, and
    // -9 if the job could not even start. DENDE_UMFORM returns nothing, so a failure while closing
    // can show only through the message list.
    const auto run = [] {
        if (DINI_UMFORM(0) != 0) return int64_t{-9};
        char name[] = "CONV75.DRU";
        const int16_t kind = 0, first = 1;
        // sizeof counts the terminating zero, so 11 - 1 passes the 10 characters of the name.
        int64_t sum = DRU_AUSGDDAT_UMFORM(kind, name, sizeof name - 1, first);
        sum += DZEIL(kOneLineText);
        DENDE_UMFORM();
        return sum;
    };
    int failures = 0;
    plat_test::Walk walk;
    // Messages and file from the previous step must go first, or an old 264 would count as the
    // answer to the next failure.
    walk.setup = [&] {
        druck::test::reset();
        std::filesystem::remove(dir_ + "/CONV75.DRU");
    };
    walk.run = run;
    walk.check = [&](bool failed, int64_t result) {
        const std::vector<int16_t>& shown = druck::test::messages();
        // Exactly one 264 counts as told; a message shown twice for one failure does not.
        const bool told = std::count(shown.begin(), shown.end(), int16_t{264}) == 1;
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(shown.empty());
            return;
        }
        ++failures;
        // Either answer is enough: a status from a call, or the message. The close can give only
        // the message.
        EXPECT_TRUE(told || result != 0) << "a failure passed over";
    };
    // The pattern limits the failures to calls on the protocol file. Both counts must be above
    // zero, otherwise the walk would pass without having failed anything.
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kFail, "*CONV75.DRU"), 0);
    EXPECT_GT(failures, 0);
}

// The converter's protocol with each allocation refused in turn: no
// exception leaves its routines and none needs its guard; a run answered as
// a success, with nothing told, leaves the whole protocol.
TEST_F(DruckTest, ProtocolAnswersRefusedMemory) {
    const auto run = [] {
        if (DINI_UMFORM(0) != 0) return int64_t{-9};
        char name[] = "CONV75.DRU";
        const int16_t kind = 0, first = 1;
        int64_t sum = DRU_AUSGDDAT_UMFORM(kind, name, sizeof name - 1, first);
        sum += DZEIL(kOneLineText);
        sum += DBLOCK(kThreeLineText);
        DENDE_UMFORM();
        return sum;
    };
    // An undisturbed run comes first and supplies the line count that later runs are measured
    // against. More than five lines means that the block was written as well as the single line.
    ASSERT_EQ(run(), 0);
    const size_t whole = lines("CONV75.DRU").size();
    ASSERT_GT(whole, 5u);
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            druck::test::reset();
            std::filesystem::remove(dir_ + "/CONV75.DRU");
        },
        run,
        [&](const plat_test::AllocStep& step, int64_t result) {
            // With no guard used the name stays empty and the check below passes. rfind with
            // position 0 is a prefix test, so it objects to a guard that caught something in a
            // routine whose name begins with D.
            const std::string routine = step.guarded > 0 ? velk::guard_last_routine() : "";
            EXPECT_TRUE(routine.rfind("D", 0) != 0) << routine;
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            // A refused step may end in a status or a message, and then the file may be
            // incomplete. If neither appears, the file has to be as long as the undisturbed one.
            if (result == 0 && druck::test::messages().empty()) {
                EXPECT_EQ(lines("CONV75.DRU").size(), whole);
            }
        });
    // A lower bound, so that a walk which ends early or no longer reaches the print routines is
    // noticed.
    EXPECT_GT(allocations, 20);
}

TEST_F(DruckTest, MissingTextPrintsNothing) {
    ASSERT_EQ(DINI_UMFORM(10), 0);
    ASSERT_EQ(open_protocol("LUECKE.DRU"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    // A text number without a text is answered with -1 but does not stop the job: the next DZEIL
    // succeeds. The file holds .S1, the line twice and .NS, four lines with nothing between the
    // two texts.
    EXPECT_EQ(DZEIL(29999), -1);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE_UMFORM();
    const auto out = lines("LUECKE.DRU");
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[1], out[2]);
}

TEST_F(DruckTest, ProtocolBeforeAnyStartIsRefused) {
    // Without DINI_UMFORM the answer is -4, and it must come before the file is created.
    EXPECT_EQ(open_protocol("CONV75.DRU"), -4);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/CONV75.DRU"));
}

TEST_F(DruckTest, SecondProtocolEndsTheFirstPageAndStartsAFreshFile) {
    ASSERT_EQ(DINI_UMFORM(10), 0);
    ASSERT_EQ(open_protocol("ERSTE.DRU"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    // Opening the second target without DENDE_UMFORM closes the first page itself: ERSTE.DRU still
    // gets its .NS, and ZWEITE.DRU begins again with .S1.
    ASSERT_EQ(open_protocol("ZWEITE.DRU"), 0);
    ASSERT_EQ(DBLOCK(kThreeLineText), 0);
    int16_t status = 0;
    DLEERZ(status);
    DENDE_UMFORM();
    EXPECT_EQ(lines("ERSTE.DRU"),
              (std::vector<std::string>{".S1", " Es ist noch kein Druckausgabeziel spezifiziert!", ".NS"}));
    // Text lines carry a leading blank, which keeps them apart from control lines starting with a
    // dot. The empty line from DLEERZ is therefore a single blank, not a line of length zero.
    EXPECT_EQ(lines("ZWEITE.DRU"), (std::vector<std::string>{".S1", ".BLOCK 3", " VELKOR-Drucksteuerdatei",
                                                             " ASCII-Datei", " Bin\x84rdatei", " ", ".NS"}));
}

TEST_F(DruckTest, UncreatableProtocolCancelsTheJobQuietly) {
    ASSERT_EQ(DINI_UMFORM(0), 0);
    // The folder FEHLT does not exist, so creation fails with -3. Later lines get -1, and no
    // message is shown, unlike a write that fails on an open file.
    EXPECT_EQ(open_protocol("FEHLT\\CONV75.DRU"), -3);
    EXPECT_EQ(DZEIL(kOneLineText), -1);
    DENDE_UMFORM();
    EXPECT_TRUE(druck::test::messages().empty());
}

// The converter's protocol fails as any file target does: message 264 once,
// and the job stops.
TEST_F(DruckTest, FailedProtocolWriteShowsItsMessageOnceAndStopsTheJob) {
    ASSERT_EQ(DINI_UMFORM(10), 0);
    // On Linux /dev/full opens normally and refuses each write as if the disk were full, so the
    // opening succeeds and the failure comes with the writing.
    ASSERT_EQ(open_protocol("/dev/full"), 0);
    DZEIL(kOneLineText);  // its opening lines fail: disk full
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DZEIL(kOneLineText), -1);
    DENDE_UMFORM();
    EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{264});
}

TEST_F(DruckTest, FileTypeIsDecided) {
    std::string many;
    // 150 lines are more than the 100 after which control words at the top no longer decide the
    // type, as the second case needs.
    for (int i = 0; i < 150; ++i) many += "Zeile " + std::to_string(i) + "\r\n";
    std::string binary_line(1100, 'a');
    binary_line[500] = '\x01';
    struct Case {
        const char* what;
        std::string content;
        // Type 0 is a control file, 1 plain text and 2 binary.
        int16_t type;
        bool short_head;
    } cases[] = {
        {"plain text of 150 lines", many, 1, false},
        {"control words only at the top do not outlast 100 lines", ".S1\r\n" + many, 1, true},
        {"program data decides at once", ".S2\r\n.PD\r\n PROG,LIST,01.02.00,10:15,5\r\n" + many, 0, false},
        {"short control file", ".S1\r\n Zeile\r\n", 0, true},
        {"unknown word takes the verdict back", ".S1\r\n.XYZ\r\n Zeile\r\n", 1, true},
        {"control character in a text line", "Zeile\x02mit Steuerzeichen\r\n", 2, false},
        {"long line with a control character", binary_line, 2, false},
    };
    for (const Case& c : cases) {
        write_file("QUELLE.TXT", c.content);
        // Starts at a value no case expects, so a type left unset cannot pass as a result.
        int16_t type = -9;
        bool short_head = false;
        EXPECT_EQ(druck::test::file_type("QUELLE.TXT", type, short_head), 0) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        // The short head flag is compared for control files alone; in the other rows its value
        // plays no part.
        if (c.type == 0) {
            EXPECT_EQ(short_head, c.short_head) << c.what;
        }
    }
}

struct PrintFixture : DruckTest {
    // Prints a source through the interpreter onto an ASCII file.
    int16_t print(const std::string& content, int16_t mode = 0) {
        write_configuration({});
        write_project();
        write_file("QUELLE.DRU", content);
        EXPECT_EQ(DINI(10), 0);
        std::string out = "AUSGABE.TXT";
        const int16_t kind = 1, first = 1;
        EXPECT_EQ(DRU_AUSGDDAT(kind, out.data(), static_cast<int32_t>(out.size()), "", 0, first), 0);
        const int16_t r = druck::test::print_pass(mode, "QUELLE.DRU");
        DENDE();
        return r;
    }
};

TEST_F(PrintFixture, FooterOfFourLinesIsPrintedAtEveryPageEnd) {
    std::string src = ".S1\r\n.FA\r\n Fuss 1\r\n Fuss 2\r\n Fuss 3\r\n Fuss 4\r\n.FE\r\n";
    for (int i = 0; i < 70; ++i) src += " Zeile " + std::to_string(i) + "\r\n";
    ASSERT_EQ(print(src), 0);
    const std::string all = file("AUSGABE.TXT");
    const size_t ff = all.find('\f');
    ASSERT_NE(ff, std::string::npos);
    // The page has 66 lines: Zeile 0 to Zeile 61 take 62 and the footer four. The searched text is
    // 10 + 4 * 8 = 42 characters long, so it must end right at the form feed.
    EXPECT_EQ(all.substr(0, ff).rfind("Zeile 61\r\nFuss 1\r\nFuss 2\r\nFuss 3\r\nFuss 4\r\n"), ff - 42);
    EXPECT_TRUE(druck::test::messages().empty());
}

// Table head and footer lines as wide as a job writes them are read whole,
// not handed on in pieces as further lines.
TEST_F(PrintFixture, WideTableHeadAndFooterLinesArePrinted) {
    // Each line is 140 + 8 = 148 characters, within the 150 columns that .S? asks for.
    const std::string head = std::string(140, '-') + "KOPFENDE", foot = std::string(140, '=') + "FUSSENDE";
    const std::string src = ".S? 150\r\n.TA\r\n " + head + "\r\n.TE\r\n.FA\r\n " + foot + "\r\n.FE\r\n Text\r\n";
    ASSERT_EQ(print(src), 0);
    EXPECT_TRUE(druck::test::messages().empty());
    const std::string all = file("AUSGABE.TXT");
    EXPECT_NE(all.find(std::string(40, '-')), std::string::npos) << all;
    EXPECT_NE(all.find(std::string(40, '=')), std::string::npos) << all;
    EXPECT_NE(all.find("Text"), std::string::npos) << all;
}

// The progress window of a binary file counts its blocks as lines under
// "Druck läuft ...": seen while the box of a failing write waits.
TEST_F(PrintFixture, BinaryFileProgressShowsItsLineCount) {
    write_configuration({});
    write_project();
    write_file("QUELLE.BIN", std::string("\x01\x02Bin\x03r") + std::string(3000, '\x05'));
    ASSERT_EQ(DINI(10), 0);
    std::string out = "/dev/full";
    const int16_t kind = 1, first = 1;
    ASSERT_EQ(DRU_AUSGDDAT(kind, out.data(), static_cast<int32_t>(out.size()), "", 0, first), 0);
    std::string shown;
    // The lambda refers to a local string, so the hook is cleared again right after the pass,
    // before DENDE can wait for a key.
    druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
    EXPECT_EQ(druck::test::print_pass(3, "QUELLE.BIN"), -1);
    druck_test::on_wait() = nullptr;
    DENDE();
    EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{264});
    EXPECT_NE(shown.find("Druck l\x84uft ..."), std::string::npos) << shown;
    // The first block already fails to be written, so the count stands at 1 when the box appears.
    EXPECT_NE(shown.find("Zeile 1 wird gedruckt ..."), std::string::npos) << shown;
}

TEST_F(PrintFixture, SyntaxErrorsStopThePrinting) {
    struct Case {
        const char* what;
        std::string content;
    } cases[] = {
        {"five footer lines", ".FA\r\n 1\r\n 2\r\n 3\r\n 4\r\n 5\r\n.FE\r\n Text\r\n"},
        {"footer not closed", ".FA\r\n 1\r\n"},
        {"unknown control word", " vorher\r\n.GIBTSNICHT\r\n nachher\r\n"},
        {"program data without its blank", ".PD\r\nPROG,LIST\r\n"},
        {"table head ended by something else", ".TA\r\n Kopf\r\n.FE\r\n"},
    };
    for (const Case& c : cases) {
        // Each case builds its configuration anew and expects exactly one 261, so messages and
        // configuration of the case before are dropped.
        druck::test::reset();
        CNF_RESET();
        EXPECT_EQ(print(c.content), -1) << c.what;
        EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{261}) << c.what;
        // This word stands behind the unknown control word; its absence shows that printing ended
        // there and did not merely skip the line.
        EXPECT_EQ(file("AUSGABE.TXT").find("nachher"), std::string::npos) << c.what;
    }
}

TEST_F(PrintFixture, ProgramDataGiveTheFullHeadAndTheFirstPage) {
    ASSERT_EQ(print(".S2\r\n.PD\r\n PROG,LIST,01.02.00,10:15,5\r\n Text\r\n"), 0);
    const auto out = lines("AUSGABE.TXT");
    ASSERT_GE(out.size(), 4u);
    // The source gives date before time, the head prints time before date, and the last field
    // becomes the first page number. The gap before the time is matched loosely.
    EXPECT_TRUE(std::regex_match(out[0], std::regex(R"(VELKOR-PROG LIST +10:15  01\.02\.00  Seite 5)"))) << out[0];
    EXPECT_EQ(DR_DRUINFO(3, 0), 2);  // the narrow font
    // The head takes three lines, so the text is the fourth.
    EXPECT_EQ(out[3], "Text");
}

TEST_F(PrintFixture, BlockThatDoesNotFitStartsANewPage) {
    std::string src = ".S1\r\n";
    for (int i = 0; i < 56; ++i) src += " Zeile\r\n";
    src += ".BLOCK 12\r\n Block\r\n";  // 66 - 56 = 10 lines free
    ASSERT_EQ(print(src), 0);
    const std::string all = file("AUSGABE.TXT");
    // The block needs 12 lines and 10 are free, so the form feed must stand directly before its
    // first character. With no .PD in the source, no head comes between them.
    EXPECT_EQ(all.find('\f'), all.find("Block") - 1);
}

// Control lines are edited by hand: their words are cut as the system's
// token reader cuts them, at tabs, before a bar comment and around quotes.
TEST_F(PrintFixture, ControlLinesAreCutAsTheTokenReaderCutsThem) {
    // If the 12 were misread, the block would stay on the first page; .NS changes the page by
    // itself. All five spellings therefore lead to the same place for the form feed.
    for (const char* control : {".BLOCK 12|Tabelle", ".BLOCK\t12", ".BLOCK,\"12\"", ".NS|neue Seite", ".NS\t"}) {
        SCOPED_TRACE(control);
        druck::test::reset();
        CNF_RESET();
        std::string src = ".S1\r\n";
        for (int i = 0; i < 56; ++i) src += " Zeile\r\n";
        src += std::string(control) + "\r\n Block\r\n";  // 66 - 56 = 10 lines free
        ASSERT_EQ(print(src), 0);
        EXPECT_TRUE(druck::test::messages().empty());
        const std::string all = file("AUSGABE.TXT");
        EXPECT_EQ(all.find('\f'), all.find("Block") - 1);
    }
}

// A page change asked for where nothing is printed on the page yet has
// nothing to end: the print goes on, a block longer than the page printed
// over its end.
TEST_F(PrintFixture, PageChangeOnAnEmptyPageDoesNotStopThePrint) {
    // 70 lines exceed the 66 of a page, so a page change cannot make room for this block.
    std::string block = ".BLOCK 70\r\n";
    for (int i = 1; i <= 70; ++i) block += " Blockzeile " + std::to_string(i) + "\r\n";
    const struct {
        const char* what;
        std::string source;
    } cases[] = {
        {"a long block first", block + " Ende\r\n"},
        {"a long block after a page change", " Zeile\r\n.NS\r\n" + block + " Ende\r\n"},
        {"two page changes", " Zeile\r\n.NS\r\n.NS\r\n Ende\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        druck::test::reset();
        EXPECT_EQ(print(c.source), 0);
        const std::string all = file("AUSGABE.TXT");
        EXPECT_NE(all.find("Ende\r\n"), std::string::npos);
        // The two page changes case has no block, so its last block line is looked for only where
        // the source contains it.
        if (c.source.find("Blockzeile 70") != std::string::npos) {
            EXPECT_NE(all.find("Blockzeile 70\r\n"), std::string::npos);
        }
    }
}

TEST_F(PrintFixture, SkippedSectionIsNotPrinted) {
    ASSERT_EQ(print(" eins\r\n.AUS\r\n zwei\r\n.EIN\r\n drei\r\n"), 0);
    // The form feed that ends the last page has no CR LF after it, so lines() returns it as an
    // entry of its own.
    EXPECT_EQ(lines("AUSGABE.TXT"), (std::vector<std::string>{"eins", "drei", "\f"}));
}

TEST_F(PrintFixture, ReadAheadFindsFontAndNeededColumns) {
    write_file("A.DRU", ".S? 132\r\n.PD\r\n");
    write_file("B.DRU", " Text\r\n.S2\r\n");
    ASSERT_EQ(DINI(0), 0);
    // Mode 1 reads the source without a target having been opened and returns the font: 1 where no
    // font is named, 2 for .S2 even though it follows a text line.
    EXPECT_EQ(druck::test::print_pass(1, "A.DRU"), 1);
    EXPECT_EQ(druck::test::print_pass(1, "B.DRU"), 2);
}

TEST_F(DruckTest, ControlFileRecordsNeededColumnsFontAndBlocks) {
    ASSERT_EQ(DINI_UMFORM(10), 0);
    // Needed columns and font must be set between DINI_UMFORM and the opening, because the opening
    // line records them: .S? 132 here and .S2 below, in place of the usual .S1.
    DR_MINSP(0, 132);
    ASSERT_EQ(open_protocol("SPALTEN.DRU"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE_UMFORM();
    EXPECT_EQ(lines("SPALTEN.DRU").front(), ".S? 132");

    ASSERT_EQ(DINI_UMFORM(10), 0);
    DFONT(2);
    ASSERT_EQ(open_protocol("SCHMAL.DRU"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE_UMFORM();
    EXPECT_EQ(lines("SCHMAL.DRU").front(), ".S2");
}

}  // namespace
