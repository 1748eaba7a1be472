// Printing a file (FILEDR): the file output mask chooses the target and the
// copies, and a print control file, an ASCII file or a binary file reaches
// the ASCII file with page breaks or a printer profile through the print
// routines. Also the end of a job on a printer redirected into a file, the
// help page of message 263, and the CAD menu hidden while a mask is open.
#include <algorithm>
#include <regex>

#include "../../gdiprn/tests/profile_fixture.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "cad_menu_fixture.h"
#include "dindex/dindex.h"
#include "druck_fixture.h"
#include "gfxkit/gfxkit.h"
#include "iofail_walk.h"
#include "platform/printdev.h"
#include "velk/texts.h"
#include "velk/texts_table.h"

namespace {

using druck_test::DruckTest;

constexpr int16_t kOneLineText = 241;

void press(plat::Key k, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = modifiers;
    druck_test::scripted_keys().push_back(ev);
}
void type(const std::string& text) {
    for (char c : text) {
        plat::InputEvent ev;
        ev.ch = static_cast<uint8_t>(c);
        druck_test::scripted_keys().push_back(ev);
    }
}
void confirm() { press(plat::Key::kEnter, plat::kModAlt); }
// Replaces the value of the field the cursor is on (typing inserts).
void replace(const std::string& text) {
    type(text);
    for (int i = 0; i < 14; ++i) press(plat::Key::kDelete);
}

using druck_test::screen_text;

int count_in(const std::vector<std::string>& texts, const std::string& part) {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                          [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

int16_t filedr(std::string name) { return FILEDR(name.data(), static_cast<int32_t>(name.size())); }

const std::string kControlFile = ".S1\r\n.PD\r\n PROG,LIST,01.02.00,10:15,1\r\n Zeile eins\r\n Zeile zwei\r\n.NS\r\n";
const std::string kAsciiFile = "Erste Zeile\r\nZweite Zeile\r\n";
const std::string kBinaryFile = std::string("ABC\x01\x02", 5) + "DEF\r\nGHI\r\n";

class FiledrTest : public DruckTest {
  protected:
    void SetUp() override {
        DruckTest::SetUp();
        plat::print::print_reset();
        write_configuration({"Ingenieurbuero Muster"});
        write_project();
        std::filesystem::create_directory(dir_ + "/pdf");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ + "/pdf\ndpi=300\npaper=210x297\n");
        write_file("LISTE.DRU", kControlFile);
        write_file("TEXT.TXT", kAsciiFile);
        write_file("DATEN.BIN", kBinaryFile);
        // As the program frame does: the project's file index is open, and
        // a description stored with the output file reaches it.
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    void TearDown() override {
        INFOZU(int16_t{1});
        plat::print::print_reset();
        DruckTest::TearDown();
    }
    // The profile store: empty, or one profile on the folder printer.
    static void profiles(bool one) {
        uint8_t count[8] = {0, 0, 'D', 'R', 'U', '7', '5', 0};
        ASSERT_EQ(CNFSHR(1, 1210, count, 8), 0);
        if (!one) return;
        profile_fixture::ProfileSpec spec;
        spec.name = "Ordner";
        ASSERT_EQ(profile_fixture::add_profile(spec), 1);
    }
    std::vector<std::string> pdfs() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/pdf")) out.push_back(e.path().string());
        return out;
    }
};

// Each kind of file on each target it may go to: the lines arrive once per
// copy, every copy from page 1, and the end is reported with message 246.
TEST_F(FiledrTest, FilesArePrintedOnTheirTargetsOncePerCopy) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    struct Case {
        const char* what;
        const char* source;
        bool ascii_target;  // else the printer profile
        int copies;
        const char* line;  // a line of the source as printed
    } cases[] = {
        {"control file into the ASCII file", "LISTE.DRU", true, 1, "Zeile eins"},
        {"control file on the printer", "LISTE.DRU", false, 1, "Zeile eins"},
        {"control file on the printer, two copies", "LISTE.DRU", false, 2, "Zeile eins"},
        {"ASCII file on the printer", "TEXT.TXT", false, 1, "Erste Zeile"},
        {"ASCII file on the printer, two copies", "TEXT.TXT", false, 2, "Erste Zeile"},
        {"binary file on the printer", "DATEN.BIN", false, 1, "GHI"},
        {"binary file on the printer, two copies", "DATEN.BIN", false, 2, "GHI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::print::print_reset();
        for (const auto& f : pdfs()) std::filesystem::remove(f);
        druck::test::reset();
        druck_test::scripted_keys().clear();
        if (c.ascii_target) {
            type("A");               // the target: the ASCII file
            press(plat::Key::kTab);  // redirect is off for files: to the file name
            replace("AUSGABE.TXT");
        } else if (c.copies > 1) {
            for (int i = 0; i < 3; ++i) press(plat::Key::kTab);  // redirect, font, copies
            replace(std::to_string(c.copies));
        }
        confirm();
        ASSERT_EQ(filedr(c.source), 0);
        EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the mask did not take its keys";
        EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{246});
        EXPECT_EQ(DRU_JOBRUNNING(), 0);
        if (c.ascii_target) {
            const std::string out = file("AUSGABE.TXT");
            EXPECT_TRUE(std::regex_search(out, std::regex("VELKOR-PROG LIST .*Seite 1"))) << out;
            EXPECT_EQ(out.find(c.line), out.rfind(c.line)) << out;
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
            EXPECT_TRUE(pdfs().empty());
            continue;
        }
        ASSERT_EQ(pdfs().size(), 1u);
        const std::vector<std::string> texts = plat::print::last_texts();
        EXPECT_EQ(count_in(texts, c.line), c.copies);
        if (std::string(c.source) != "DATEN.BIN") {
            EXPECT_EQ(count_in(texts, "Seite 1"), c.copies) << "every copy starts on page 1";
            EXPECT_EQ(count_in(texts, "Seite 2"), 0);
        }
    }
    EXPECT_EQ(file("LISTE.DRU"), kControlFile) << "the source stays as it was";
}

// A print whose output fails at its end (a write of the last page, the
// close of the file, the printer's document) was not "vollständig
// ausgedruckt": the user sees the failure, FILEDR answers -1, and the file
// printed is left as it was. Every write and close of the output fails in
// turn, and every write is cut short, on the ASCII file and on the printer.
TEST_F(FiledrTest, AnOutputThatFailsIsNotReportedAsPrinted) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    const std::string kDiskFull = "Fehler bei der Druckausgabe in Datei! Platte voll?";
    const std::string kNotPrinted = "Die Liste konnte nicht gedruckt werden!";
    struct Case {
        const char* what;
        bool ascii;
        plat::IoFault fault;
        const char* pattern;
        const std::string& shown;
    } cases[] = {
        {"ASCII file, failing call", true, plat::IoFault::kFail, "AUSGABE.TXT", kDiskFull},
        {"ASCII file, short write", true, plat::IoFault::kShortWrite, "AUSGABE.TXT", kDiskFull},
        {"printer, failing call", false, plat::IoFault::kFail, "VPDF*", kNotPrinted},
        {"printer, short write", false, plat::IoFault::kShortWrite, "VPDF*", kNotPrinted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string shown;
        plat_test::Walk walk;
        walk.setup = [&] {
            if (DRU_JOBRUNNING() != 0) DRU_CLOSEPROF();  // a failed end leaves the printer open
            druck::test::reset();
            std::filesystem::remove(dir_ + "/AUSGABE.TXT");
            for (const auto& f : pdfs()) std::filesystem::remove(f);
            druck_test::scripted_keys().clear();
            if (c.ascii) {
                type("A");
                press(plat::Key::kTab);
                replace("AUSGABE.TXT");
            }
            confirm();
            shown.clear();
            druck_test::on_wait() = [&] { shown += screen_text(); };
        };
        walk.run = [&] { return int64_t{filedr("LISTE.DRU")}; };
        walk.check = [&](bool failed, int64_t result) {
            druck_test::on_wait() = nullptr;
            EXPECT_EQ(file("LISTE.DRU"), kControlFile) << "the file printed stays as it was";
            const std::vector<int16_t>& shown_numbers = druck::test::messages();
            if (!failed) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(shown_numbers, std::vector<int16_t>{246});
                return;
            }
            EXPECT_EQ(result, -1);
            EXPECT_EQ(count_in({shown}, "vollst"), 0) << shown;
            EXPECT_EQ(std::count(shown_numbers.begin(), shown_numbers.end(), int16_t{246}), 0);
            EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        };
        EXPECT_GT(plat_test::failure_walk(walk, c.fault, c.pattern), 0);
        if (DRU_JOBRUNNING() != 0) DRU_CLOSEPROF();
    }
}

// A printer redirected into a file: the pages go into the named file, which
// the file index then holds with the description typed in the mask.
TEST_F(FiledrTest, RedirectedPrintGoesIntoTheNamedFileWithItsDescription) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    press(plat::Key::kTab);
    type("J");               // redirect
    press(plat::Key::kTab);  // to the file name
    replace("DRUCK.PDF");
    press(plat::Key::kTab);  // to the description
    type("Abzug Text");
    for (int i = 0; i < 40; ++i) press(plat::Key::kDelete);
    confirm();
    ASSERT_EQ(filedr("TEXT.TXT"), 0);
    EXPECT_TRUE(druck_test::scripted_keys().empty());
    EXPECT_TRUE(pdfs().empty());
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/DRUCK.PDF"));
    EXPECT_EQ(profile_fixture::read_all(dir_ + "/DRUCK.PDF").substr(0, 5), "%PDF-");
    EXPECT_EQ(count_in(plat::print::last_texts(), "Erste Zeile"), 1);
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("DRUCK.PDF", 9, key, 12), 0);
    uint8_t record[96] = {};
    ASSERT_EQ(DIS_INFORD(key, 12, record), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 14), 10), "Abzug Text");
    EXPECT_EQ(velk::get_i32(record + 62), static_cast<int32_t>(std::filesystem::file_size(dir_ + "/DRUCK.PDF")));
}

// The description typed in the mask, stored while each call on the
// project's file index fails in turn: a description that did not reach the
// index is told with the file's name, never passed over; the file is
// printed all the same. One that reached it is not told.
TEST_F(FiledrTest, ADescriptionTheIndexDidNotStoreIsTold) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    const auto stored_description = [] {
        char key[12];
        uint8_t record[96] = {};
        if (DIS_NAMEIN("AUSGABE.TXT", 11, key, 12) != 0 || DIS_INFORD(key, 12, record) != 0) return std::string();
        return std::string(reinterpret_cast<const char*>(record + 14), 10);
    };
    std::string shown;
    int told = 0;
    plat_test::Walk walk;
    walk.setup = [&] {
        druck::test::reset();
        std::filesystem::remove(dir_ + "/AUSGABE.TXT");
        druck_test::scripted_keys().clear();
        type("A");               // the target: the ASCII file
        press(plat::Key::kTab);  // to the file name
        replace("AUSGABE.TXT");
        press(plat::Key::kTab);  // to the description
        type("Abzug Text");
        for (int i = 0; i < 40; ++i) press(plat::Key::kDelete);
        confirm();
        shown.clear();
        druck_test::on_wait() = [&] { shown += screen_text(); };
    };
    walk.run = [&] { return int64_t{filedr("LISTE.DRU")}; };
    walk.check = [&](bool, int64_t result) {
        druck_test::on_wait() = nullptr;
        const std::vector<int16_t>& numbers = druck::test::messages();
        const bool stored = stored_description() == "Abzug Text";
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), int16_t{22225}), stored ? 0 : 1);
        if (!stored) {
            ++told;
            EXPECT_NE(shown.find("Die Bezeichnung der Datei AUSGABE.TXT konnte nicht gespeichert werden!"),
                      std::string::npos);
        }
        EXPECT_EQ(result, 0);
        EXPECT_NE(file("AUSGABE.TXT").find("Zeile zwei"), std::string::npos);
    };
    EXPECT_GT(plat_test::failure_walk(walk, plat::IoFault::kFail, "*DATINFO7.DIS"), 0);
    EXPECT_GT(told, 0) << "no step kept the description from the index";
}

// Without a printer an ASCII or binary file has no target at all: message
// 277 says no printer is set up. A control file wider than the ASCII file
// has none either: message 276 names the columns needed. Nothing is
// printed. A control file that fits still goes into the ASCII file.
TEST_F(FiledrTest, WithoutAPrinterOnlyAControlFileIsPrinted) {
    ASSERT_NO_FATAL_FAILURE(profiles(false));
    write_file("BREIT.DRU", ".S? 200\r\n Breite Zeile\r\n");
    const struct {
        const char* source;
        int16_t message;
        const char* shown;
    } cases[] = {
        {"TEXT.TXT", 277, "Es ist kein Drucker eingerichtet!"},
        {"DATEN.BIN", 277, "Es ist kein Drucker eingerichtet!"},
        {"BREIT.DRU", 276, "Es ist kein Drucker mit mind. 200 Spalten konfiguriert!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        druck::test::reset();
        const int waits = druck_test::key_waits();
        std::string shown;
        druck_test::on_wait() = [&] { shown += screen_text(); };
        EXPECT_EQ(filedr(c.source), -1);
        druck_test::on_wait() = nullptr;
        EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{c.message});
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(shown.find("mind. 0 Spalten"), std::string::npos) << shown;
        EXPECT_EQ(druck_test::key_waits(), waits + 1) << "only the message waited";
    }
    druck::test::reset();
    press(plat::Key::kEscape);  // closes message 277
    press(plat::Key::kTab);     // to the file name
    replace("AUSGABE.TXT");
    confirm();
    EXPECT_EQ(filedr("LISTE.DRU"), 0);
    EXPECT_EQ(druck::test::messages(), (std::vector<int16_t>{277, 246}));
    EXPECT_NE(file("AUSGABE.TXT").find("Zeile zwei"), std::string::npos);
}

// The output file may not be the file printed, neither the ASCII file nor
// a printer's redirect, even when the user agrees to replace it: the mask
// asks again and the source stays whole; a cancelled mask prints nothing.
TEST_F(FiledrTest, OutputIntoTheFilePrintedIsRefused) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    const std::string folder = std::filesystem::path(dir_).filename().string();
    const std::string roundabout = ".\\..\\" + folder + "\\LISTE.DRU";
    struct Case {
        const char* what;
        std::string source;  // as given to FILEDR
        std::string on_disk;
        bool redirect;
        const char* name;  // as typed
    } cases[] = {
        {"ASCII file", "LISTE.DRU", "LISTE.DRU", false, "liste.dru"},
        {"ASCII file, the source named by a roundabout path", roundabout, "LISTE.DRU", false, "LISTE.DRU"},
        {"printer redirected into the file", "TEXT.TXT", "TEXT.TXT", true, "Text.Txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        druck::test::reset();
        const std::string before = file(c.on_disk);
        if (c.redirect) {
            press(plat::Key::kTab);
            type("J");
        } else {
            type("A");
        }
        press(plat::Key::kTab);
        replace(c.name);
        confirm();
        type("j");                  // yes, replace the existing file
        press(plat::Key::kEscape);  // closes the message
        press(plat::Key::kEscape);  // cancels the mask shown again
        EXPECT_EQ(filedr(c.source), -1);
        EXPECT_TRUE(druck_test::scripted_keys().empty());
        EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{22224});
        EXPECT_EQ(file(c.on_disk), before);
        EXPECT_EQ(DRU_JOBRUNNING(), 0);
        EXPECT_TRUE(pdfs().empty());
    }
}

// With a printer on offer, a file target's existing file is still only
// replaced once the user confirms it, in the file output mask and in the
// output mask alike; declined, the mask comes back and the file stays.
TEST_F(FiledrTest, ExistingOutputFileIsReplacedOnlyWhenConfirmed) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    struct Case {
        const char* what;
        bool file_mask;
        bool confirmed;
    } cases[] = {
        {"file output mask, confirmed", true, true},
        {"file output mask, declined", true, false},
        {"output mask, confirmed", false, true},
        {"output mask, declined", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("AUSGABE.TXT", "alt\r\n");
        druck::test::reset();
        type("A");
        press(plat::Key::kTab);
        replace("AUSGABE.TXT");
        confirm();
        // The question on the existing file: yes or no in the file output
        // mask, overwrite, append or cancel in the output mask.
        if (!c.confirmed)
            press(plat::Key::kEscape);
        else if (c.file_mask)
            type("j");
        else
            press(plat::Key::kEnter);
        if (!c.confirmed) press(plat::Key::kEscape);  // cancels the mask shown again
        if (c.file_mask) {
            EXPECT_EQ(filedr("LISTE.DRU"), c.confirmed ? 0 : -1);
        } else {
            ASSERT_EQ(DINI(0), 0);
            EXPECT_EQ(DWOHIN(0, 0), c.confirmed ? 0 : -1);
            if (c.confirmed) {
                EXPECT_EQ(DZEIL(kOneLineText), 0);
            }
            DENDE();
        }
        EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the question was not asked";
        druck_test::scripted_keys().clear();
        EXPECT_EQ(file("AUSGABE.TXT") == "alt\r\n", !c.confirmed);
    }
}

// A control file that needs 120 columns is offered the profile (96 normal,
// 132 narrow columns) and printed in its narrow font.
TEST_F(FiledrTest, NeededColumnsOfAControlFileChooseTheNarrowFont) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    write_file("BREIT.DRU", ".S? 120\r\n Breite Zeile\r\n");
    confirm();
    ASSERT_EQ(filedr("BREIT.DRU"), 0);
    EXPECT_EQ(DR_DRUINFO(3, 0), 2);
    EXPECT_EQ(count_in(plat::print::last_texts(), "Breite Zeile"), 1);
}

// A printer redirected into a file: the end of the job brings that file's
// record in the project's file index up to date.
TEST_F(FiledrTest, EndOfARedirectedPrintRegistersTheFile) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    write_file("LISTE.PDF", "alt");
    ASSERT_EQ(UPDEINT(int16_t{0}, "LISTE.PDF", 9), 1);
    ASSERT_EQ(DINI(0), 0);
    std::string profile = "Ordner", name = "LISTE.PDF";
    profile.resize(40, ' ');
    const int16_t first = 1;
    ASSERT_EQ(DRU_AUSGDNAM(profile.data(), 40, name.data(), 9, "", 0, first), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    const auto size = static_cast<int32_t>(std::filesystem::file_size(dir_ + "/LISTE.PDF"));
    ASSERT_GT(size, 3);
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("LISTE.PDF", 9, key, 12), 0);
    uint8_t record[96] = {};
    ASSERT_EQ(DIS_INFORD(key, 12, record), 0);
    EXPECT_EQ(velk::get_i32(record + 62), size) << "the size of the printed file";
}

// A redirected print whose printer job cannot start (its profile's font
// cannot be made) writes no file, so the end registers none.
TEST_F(FiledrTest, ARedirectedPrintThatNeverStartedRegistersNoFile) {
    ASSERT_NO_FATAL_FAILURE(profiles(false));
    profile_fixture::ProfileSpec spec;
    spec.name = "Ohne Schrift";
    spec.normal_height = 0;
    ASSERT_EQ(profile_fixture::add_profile(spec), 1);
    ASSERT_EQ(DINI(0), 0);
    std::string profile = "Ohne Schrift", name = "NEU.PDF";
    profile.resize(40, ' ');
    const int16_t first = 1;
    EXPECT_LT(DRU_AUSGDNAM(profile.data(), 40, name.data(), 7, "", 0, first), 0);
    DENDE();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/NEU.PDF"));
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("NEU.PDF", 7, key, 12), 0);
    uint8_t record[96] = {};
    EXPECT_NE(DIS_INFORD(key, 12, record), 0) << "no record of a file that was never written";
}

// Message 263 (no ASCII page size configured) comes with its help page,
// which names the defaults.
TEST_F(FiledrTest, MessageOnTheAsciiPageSizeHasItsHelpPage) {
    uint8_t page[8] = {};  // read, but no values
    ASSERT_EQ(CNFSHR(1, 1215, page, 8), 0);
    int16_t help = 0;
    std::string shown;
    int wait = 0;
    druck_test::on_wait() = [&] {
        if (++wait == 1) help = HLF_INFO(int16_t{1});
        if (wait == 2) shown = screen_text();
    };
    press(plat::Key::kF1);      // the help window over the message
    press(plat::Key::kEscape);  // closes it
    press(plat::Key::kEscape);  // closes the message
    const int16_t columns = DR_SEITINFO(int16_t{1}, int16_t{-1}, int16_t{1});
    EXPECT_EQ(columns, 92);
    EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{263});
    EXPECT_EQ(help, 288);
    EXPECT_NE(shown.find("Seitenformat der ASCII-Datei"), std::string::npos) << shown;
    EXPECT_NE(shown.find("66 Zeilen"), std::string::npos) << shown;
}

// F1 in the file output mask shows its help page, whose link leads to the
// page on the control words.
TEST_F(FiledrTest, FileOutputMaskHasItsHelpPages) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    std::vector<std::string> shown;
    druck_test::on_wait() = [&] { shown.push_back(screen_text()); };
    press(plat::Key::kF1);
    type("1");  // follows the first link
    press(plat::Key::kEscape);
    press(plat::Key::kEscape);
    press(plat::Key::kEscape);
    EXPECT_EQ(filedr("LISTE.DRU"), -1);
    const auto any = [&](const std::string& part) {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(any("Dateiausgabe"));
    EXPECT_TRUE(any("Kopien: so oft wird die Datei ausgedruckt."));
    EXPECT_TRUE(
        any(".BLOCK n    die n\x84"
            "chsten n Zeilen auf einer Seite"));
}

// ---- The CAD menu while a mask is open ----

class FiledrCadTest : public FiledrTest {
  protected:
    void SetUp() override {
        FiledrTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(menu_.start({{"Kopf", 0}, {"Drucken", 6}, {"Ende", 9999}}));
    }
    void TearDown() override {
        menu_.stop();
        FiledrTest::TearDown();
    }
    cad_test::MenuScreen menu_;
};

// Both masks hide the CAD menu while they are open and show it again on
// every way out.
TEST_F(FiledrCadTest, MasksHideTheCadMenuWhileOpen) {
    ASSERT_NO_FATAL_FAILURE(profiles(true));
    struct Case {
        const char* what;
        bool file_mask;
        bool cancel;
    } cases[] = {
        {"output mask cancelled", false, true},
        {"output mask confirmed", false, false},
        {"file output mask cancelled", true, true},
        {"file output mask confirmed", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> seen;
        druck_test::on_wait() = [&] { seen.push_back(CADINFO(int16_t{201})); };
        if (c.cancel)
            press(plat::Key::kEscape);
        else
            confirm();
        if (c.file_mask) {
            EXPECT_EQ(filedr("LISTE.DRU"), c.cancel ? -1 : 0);
        } else {
            ASSERT_EQ(DINI(0), 0);
            EXPECT_EQ(DWOHIN(0, 0), c.cancel ? -1 : 0);
            DENDE();
        }
        druck_test::on_wait() = nullptr;
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen.front(), 1) << "hidden while the mask waits";
        EXPECT_EQ(CADINFO(int16_t{201}), 1) << "shown again";
        druck_test::scripted_keys().clear();
    }
}

}  // namespace
