// The print job on a printer profile: a list reaches the printer of the
// settings' printer list and becomes one PDF with its pages and text.
#include <algorithm>
#include <cstring>

#include "../../gdiprn/tests/profile_fixture.h"
#include "dindex/dindex.h"
#include "druck_fixture.h"
#include "iofail_walk.h"
#include "platform/loader.h"
#include "platform/printdev.h"
#include "screen/registry.h"

namespace {

// The project's file index open, as the program frame has it; closed on
// every way out of the test, an assertion's too, so a walk step that fails
// one leaves no file open.
struct IndexOpen {
    bool open = INFOAUF(int16_t{1}) == 1;
    ~IndexOpen() {
        if (open) (void)INFOZU(int16_t{1});  // its answer is not what these tests check
    }
};

using druck_test::DruckTest;

constexpr int16_t kOneLineText = 241;
constexpr int16_t kSecondText = 242;

class DruckPrinterTest : public DruckTest {
  protected:
    void SetUp() override {
        DruckTest::SetUp();
        plat::print::print_reset();
        write_configuration({"Ingenieurbuero Muster", "Hauptstrasse 1"});
        write_project();
        // An empty, marked store and one profile on a folder printer.
        uint8_t count[8] = {0, 0, 'D', 'R', 'U', '7', '5', 0};
        ASSERT_EQ(CNFSHR(1, 1210, count, 8), 0);
        profile_fixture::ProfileSpec spec;
        spec.name = "Ordner";
        ASSERT_EQ(profile_fixture::add_profile(spec), 1);
        std::filesystem::create_directory(dir_ + "/pdf");
        profile_fixture::write_printers(dir_, "[PDF-Ordner]\nfolder=" + dir_ + "/pdf\ndpi=300\npaper=210x297\n");
    }
    void TearDown() override {
        plat::print::print_reset();
        DruckTest::TearDown();
    }
    static int16_t printer_target(std::string profile, std::string file = "") {
        profile.resize(40, ' ');
        const int16_t first = 1;
        return DRU_AUSGDNAM(profile.data(), 40, file.data(), static_cast<int32_t>(file.size()), "", 0, first);
    }
    std::vector<std::string> pdfs() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ + "/pdf")) out.push_back(e.path().string());
        return out;
    }
};

TEST_F(DruckPrinterTest, ListOnAFolderPrinterBecomesOnePdfWithItsPagesAndText) {
    ASSERT_EQ(DINI(0), 0);
    std::string program = "PROG", title = "LISTE";
    DNAMEN(program.data(), 4, title.data(), 5);
    ASSERT_EQ(printer_target("Ordner"), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_EQ(DRU_JOBRUNNING(), 0);

    const auto files = pdfs();
    ASSERT_EQ(files.size(), 1u);
    const std::string pdf = profile_fixture::read_all(files[0]);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_EQ(profile_fixture::pdf_pages(pdf), 2);
    const std::vector<std::string> texts = plat::print::last_texts();
    const auto has = [&](const std::string& part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(has("Ingenieurbuero Muster"));
    EXPECT_TRUE(has("Es ist noch kein Druckausgabeziel spezifiziert!"));
    EXPECT_TRUE(has("Seite 2"));
    const auto body = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("Es ist noch kein Druckausgabeziel") != std::string::npos;
    });
    EXPECT_EQ(body, 80);
}

TEST_F(DruckPrinterTest, UnknownProfileNameOpensNothing) {
    ASSERT_EQ(DINI(0), 0);
    EXPECT_LT(printer_target("Gibt es nicht"), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    DENDE();
    EXPECT_TRUE(pdfs().empty());
}

TEST_F(DruckPrinterTest, RedirectedPrinterOutputGoesIntoTheNamedFile) {
    ASSERT_EQ(DINI(0), 0);
    ASSERT_EQ(printer_target("Ordner", "LISTE.PDF"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_TRUE(pdfs().empty());
    EXPECT_EQ(profile_fixture::read_all(dir_ + "/LISTE.PDF").substr(0, 5), "%PDF-");
}

// The printer's folder gives way to a file while the list is printed: the
// PDF cannot be written, and the user is told so.
TEST_F(DruckPrinterTest, AListThatNeverReachesThePrinterIsReported) {
    ASSERT_EQ(DINI(0), 0);
    ASSERT_EQ(printer_target("Ordner"), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    std::filesystem::remove_all(dir_ + "/pdf");
    std::ofstream(dir_ + "/pdf") << "kein Ordner";
    std::string shown;
    druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
    DENDE();
    druck_test::on_wait() = nullptr;
    EXPECT_EQ(DRU_JOBRUNNING(), 1);  // the printer stays open after a failed end
    EXPECT_NE(shown.find("Die Liste konnte nicht gedruckt werden!"), std::string::npos) << shown;
    EXPECT_EQ(profile_fixture::read_all(dir_ + "/pdf"), "kein Ordner");
}

// The printer job of a list cannot start (its profile's font cannot be
// made): the printer stays open without a document, and the end of the
// list tells the user that nothing was printed.
TEST_F(DruckPrinterTest, AListWhosePrinterJobCannotStartIsReported) {
    profile_fixture::ProfileSpec spec;
    spec.name = "Ohne Schrift";
    spec.normal_height = 0;
    ASSERT_EQ(profile_fixture::add_profile(spec), 2);
    ASSERT_EQ(DINI(0), 0);
    EXPECT_LT(printer_target("Ohne Schrift"), 0);
    EXPECT_EQ(DZEIL(kOneLineText), -1);
    std::string shown;
    druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
    DENDE();
    druck_test::on_wait() = nullptr;
    EXPECT_NE(shown.find("Die Liste konnte nicht gedruckt werden!"), std::string::npos) << shown;
    EXPECT_TRUE(pdfs().empty());
}

// ---- The output mask ----

plat::InputEvent key(plat::Key k, uint8_t modifiers = 0) {
    plat::InputEvent ev;
    ev.key = k;
    ev.modifiers = modifiers;
    return ev;
}
// Keys given one at a time as the dialogs wait; Esc once they are used up.
void type(const std::string& text) {
    for (char c : text) {
        plat::InputEvent ev;
        ev.ch = static_cast<uint8_t>(c);
        druck_test::scripted_keys().push_back(ev);
    }
}
void press(plat::Key k, uint8_t modifiers = 0) { druck_test::scripted_keys().push_back(key(k, modifiers)); }
void confirm() { press(plat::Key::kEnter, plat::kModAlt); }

TEST_F(DruckPrinterTest, MaskWithNeededColumnsOnlyTheNarrowFontReachesChoosesIt) {
    ASSERT_EQ(DINI(0), 0);
    DR_MINSP(0, 120);
    confirm();
    EXPECT_EQ(DWOHIN(0, 0), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    EXPECT_EQ(DR_INFO(1, 0), 132);  // the narrow font's columns
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_EQ(pdfs().size(), 1u);
}

TEST_F(DruckPrinterTest, MaskWithoutAWideEnoughPrinterOffersOnlyFileTargets) {
    ASSERT_EQ(DINI(0), 0);
    DR_MINSP(0, 200);
    press(plat::Key::kEscape);  // closes message 276
    press(plat::Key::kTab);     // to the file name
    type("LISTE.DRU");
    confirm();
    EXPECT_EQ(DWOHIN(0, 0), 0);
    EXPECT_EQ(count_of(druck::test::messages(), 276), 1);
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_NE(file("LISTE.DRU").find("Es ist noch kein Druckausgabeziel"), std::string::npos);
    EXPECT_TRUE(pdfs().empty());
}

// Needed columns of four places (a record editor file with a long line)
// are shown as they are, not as stars: they tell why only the control file
// is offered.
TEST_F(DruckPrinterTest, TheMaskShowsNeededColumnsOfFourPlaces) {
    for (const int16_t needed : {int16_t{200}, int16_t{1006}}) {
        SCOPED_TRACE(needed);
        druck::test::reset();
        ASSERT_EQ(DINI(0), 0);
        DR_MINSP(0, needed);
        std::string row;
        druck_test::on_wait() = [&] {
            if (!row.empty()) return;
            const std::string shown = druck_test::screen_text();
            const size_t at = shown.find("Ben\x94tigte Spalten");
            if (at != std::string::npos) row = shown.substr(at, shown.find('\n', at) - at);
        };
        press(plat::Key::kEscape);  // closes message 276
        press(plat::Key::kTab);     // to the file name
        const std::string name = "L" + std::to_string(needed) + ".DRU";
        type(name);
        confirm();
        EXPECT_EQ(DWOHIN(0, 0), 0);
        druck_test::on_wait() = nullptr;
        EXPECT_NE(row.find(std::to_string(needed)), std::string::npos) << row;
        EXPECT_EQ(row.find('*'), std::string::npos) << row;
        ASSERT_EQ(DZEIL(kOneLineText), 0);
        DENDE();
        EXPECT_EQ(file(name).rfind(".S? " + std::to_string(needed), 0), 0u) << file(name);
        EXPECT_TRUE(pdfs().empty());
    }
}

TEST_F(DruckPrinterTest, CancellingTheMaskOfDwohinLeavesTheJobAskingAgain) {
    ASSERT_EQ(DINI(0), 0);
    druck_test::key_waits() = 0;
    EXPECT_EQ(DWOHIN(0, 0), -1);  // Esc
    const int after_dwohin = druck_test::key_waits();
    EXPECT_GT(after_dwohin, 0);
    EXPECT_EQ(DZEIL(kOneLineText), -1);  // asks again, cancelled again
    EXPECT_GT(druck_test::key_waits(), after_dwohin);
    const int after_dzeil = druck_test::key_waits();
    EXPECT_EQ(DZEIL(kOneLineText), -1);  // now the job stays cancelled
    EXPECT_EQ(druck_test::key_waits(), after_dzeil);
    DENDE();
}

TEST_F(DruckPrinterTest, NullDeviceOpensInAppendMode) {
    ASSERT_EQ(DINI(0), 0);
    std::string nul = "NUL";
    EXPECT_EQ(DRU_AUSGDDAT(1, nul.data(), 3, "", 0, 1), 0);
    EXPECT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
}

// The narrow font chosen with DFONT alone: the mask offers only targets
// whose narrow font has 120 columns and shows them as needed, but binds
// the job to no columns, so a control file records the font only.
TEST_F(DruckPrinterTest, NarrowFontAloneOffersOnlyTargetsWideEnough) {
    profile_fixture::ProfileSpec narrow;
    narrow.name = "Schmal";
    narrow.narrow_columns = 108;
    ASSERT_EQ(profile_fixture::add_profile(narrow), 2);
    struct Case {
        const char* what;
        bool narrow_font;
        const char* file;
        const char* first_line;
    } cases[] = {
        {"DFONT(2)", true, "SCHMAL.DRU", ".S2"},
        {"no font chosen", false, "NORMAL.DRU", ".S1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        druck::test::reset();
        ASSERT_EQ(DINI(0), 0);
        if (c.narrow_font) DFONT(2);
        std::vector<std::string> shown;
        druck_test::on_wait() = [&] { shown.push_back(druck_test::screen_text()); };
        press(plat::Key::kF2);      // the list of targets
        press(plat::Key::kEscape);  // closes it
        type("V");                  // the print control file
        press(plat::Key::kTab);     // to the file name
        type(c.file);
        for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
        confirm();
        int16_t mode = 0;
        DWAHL(mode);
        druck_test::on_wait() = nullptr;
        EXPECT_EQ(mode, 1);
        EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the mask did not take its keys";
        ASSERT_GE(shown.size(), 2u);
        const std::string& list = shown[1];
        EXPECT_NE(list.find("VELKOR-Drucksteuerdatei"), std::string::npos) << list;
        EXPECT_NE(list.find("ASCII-Datei mit Seitenumbr"), std::string::npos) << list;
        EXPECT_NE(list.find("Ordner"), std::string::npos) << list;
        EXPECT_EQ(list.find("Schmal") != std::string::npos, !c.narrow_font) << list;
        EXPECT_EQ(shown[0].find("tigte Spalten") != std::string::npos, c.narrow_font) << shown[0];
        ASSERT_EQ(DZEIL(kOneLineText), 0);
        DENDE();
        ASSERT_FALSE(lines(c.file).empty());
        EXPECT_EQ(lines(c.file).front(), c.first_line);
    }
}

// The fields follow the target while the mask is open: a file target, or a
// printer redirected into a file, switches the file name on, and the name
// typed there is where the output goes.
TEST_F(DruckPrinterTest, MaskSwitchesTheFileNameOnWhenTheOutputGoesIntoAFile) {
    struct Case {
        const char* what;
        const char* target_keys;  // typed in the target field
        bool redirect;
        const char* name;
        bool pdf_in_folder;
    } cases[] = {
        {"ASCII file", "A", false, "LISTE.DRU", false},
        {"printer redirected into a file", "", true, "UMLEIT.PDF", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(DINI(0), 0);
        type(c.target_keys);
        press(plat::Key::kTab);
        if (c.redirect) {
            type("J");
            press(plat::Key::kTab);
        }
        type(c.name);
        for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);  // the name of the case before
        confirm();
        EXPECT_EQ(DWOHIN(0, 0), 0) << c.what;
        ASSERT_EQ(DZEIL(kOneLineText), 0) << c.what;
        DENDE();
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + c.name)) << c.what;
        EXPECT_EQ(pdfs().empty(), !c.pdf_in_folder) << c.what;
    }
    EXPECT_NE(file("LISTE.DRU").find("Es ist noch kein Druckausgabeziel"), std::string::npos);
}

// A printer redirected into a file from the output mask: the file printed
// keeps the description typed in the mask, and another file's record in the
// index is left as it was.
TEST_F(DruckPrinterTest, RedirectedPrintFromTheMaskKeepsItsDescription) {
    const IndexOpen index;
    ASSERT_TRUE(index.open);
    write_file("ANDERE.PDF", "alt");
    ASSERT_EQ(INFOTWR(0, "ANDERE.PDF", 10, "Andere Datei", 12), 0);
    ASSERT_EQ(DINI(0), 0);
    press(plat::Key::kTab);
    type("J");  // redirect
    press(plat::Key::kTab);
    type("UMLEIT.PDF");
    for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
    press(plat::Key::kTab);  // to the description
    type("Abzug Liste");
    for (int i = 0; i < 40; ++i) press(plat::Key::kDelete);
    confirm();
    std::string shown;
    druck_test::on_wait() = [&] { shown = druck_test::screen_text(); };
    ASSERT_EQ(DWOHIN(0, 0), 0);
    druck_test::on_wait() = nullptr;
    EXPECT_NE(shown.find("Abzug Liste"), std::string::npos) << shown;
    ASSERT_EQ(DZEIL(kOneLineText), 0);
    DENDE();
    EXPECT_TRUE(pdfs().empty());
    const auto described = [](const char* name) {
        char key[12];
        uint8_t record[96] = {};
        if (DIS_NAMEIN(name, static_cast<int32_t>(std::strlen(name)), key, 12) != 0) return std::string("?");
        if (DIS_INFORD(key, 12, record) != 0) return std::string("?");
        return std::string(reinterpret_cast<const char*>(record + 14), 12);
    };
    EXPECT_EQ(described("UMLEIT.PDF"), "Abzug Liste ");
    EXPECT_EQ(described("ANDERE.PDF"), "Andere Datei");
}

// The profile button runs the settings dialog of the chosen profile: the
// Esc after Enter on it closes that dialog, not the mask, which is then
// confirmed.
TEST_F(DruckPrinterTest, ProfileButtonOpensTheProfileSettings) {
    ASSERT_EQ(DINI(0), 0);
    // Target, redirect, font, first page, copies, then the button.
    for (int i = 0; i < 5; ++i) press(plat::Key::kTab);
    press(plat::Key::kEnter);
    press(plat::Key::kEscape);
    confirm();
    EXPECT_EQ(DWOHIN(0, 0), 0);
    EXPECT_EQ(DRU_JOBRUNNING(), 1);
    DENDE();
}

// The profile button made through the export: pressing its key runs the
// settings dialog of the profile its target variable holds (the Esc closes
// that dialog); greyed, or without a profile, the key does nothing.
TEST_F(DruckPrinterTest, ProfileButtonThroughTheExport) {
    using Button = int16_t (*)(const int16_t&, const int16_t&, const int16_t&, int16_t&);
    plat::LibHandle lib = plat::lib_find_loaded("_DRUCK.DLL");
    ASSERT_NE(lib, nullptr);
    const auto button = reinterpret_cast<Button>(plat::lib_routine(lib, "PROFBUTTON"));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(DINI(0), 0);
    struct Case {
        const char* what;
        int16_t flag, target;
        bool dialog;
    } cases[] = {
        {"active on profile 1", 0, 1, true},
        {"greyed", 1, 1, false},
        {"no profile chosen", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t target = 0;
        const int16_t h = button(c.flag, int16_t{211}, int16_t{9}, target);
        ASSERT_GT(h, 0);
        EXPECT_EQ(POZ_CALL(int16_t{5}, h, nullptr, nullptr), 24);
        target = c.target;  // chosen after the button was made
        druck_test::scripted_keys().clear();
        press(plat::Key::kEscape);
        int16_t key = 9009;
        EXPECT_EQ(POZ_CALL(int16_t{121}, h, nullptr, &key), 0);
        EXPECT_EQ(druck_test::scripted_keys().empty(), c.dialog);
        druck_test::scripted_keys().clear();
        POZ_LOE(h);
    }
    DENDE();
}

// "Profil ändern" in the output mask while the list prints on that
// profile's printer: the profile dialog borrows the printer and gives it
// back, so the pages before and after come out in one document, the
// profile keeps what was confirmed, and the mask takes nothing else away.
TEST_F(DruckPrinterTest, ProfileButtonOverARunningJobKeepsItsPages) {
    ASSERT_EQ(DINI(0), 0);
    ASSERT_EQ(printer_target("Ordner"), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);
    for (int i = 0; i < 5; ++i) press(plat::Key::kTab);
    press(plat::Key::kEnter);   // "Profil ändern"
    confirm();                  // the profile dialog, confirmed
    press(plat::Key::kEscape);  // the output mask: the open target stays
    EXPECT_EQ(DWOHIN(0, 0), -1);
    EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the dialogs did not take their keys";
    EXPECT_EQ(DRU_JOBRUNNING(), 1) << "the list's printer is still open";
    ASSERT_EQ(DZEIL(kSecondText), 0);
    DENDE();
    EXPECT_EQ(DRU_JOBRUNNING(), 0);
    EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{}) << "no failure to tell";
    ASSERT_EQ(pdfs().size(), 1u);
    const std::vector<std::string> texts = plat::print::last_texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("Druckausgabeziel") != std::string::npos; }),
              3);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("Seite ist noch nicht") != std::string::npos; }),
              1);
    char name[41] = {};
    EXPECT_EQ(DRU_PROFNAME(1, name, 40), 1);
    EXPECT_STREQ(name, "Ordner");
}

// "Profil ändern" confirmed while each write of the general configuration
// fails in turn or is cut short: a profile the store did not take is told
// (once, over the mask, which stays open); one it took is not. The profile
// reads back whole either way.
TEST_F(DruckPrinterTest, AProfileThatWasNotStoredIsTold) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        SCOPED_TRACE(fault == plat::IoFault::kFail ? "failing call" : "short write");
        std::string shown;
        int told = 0;
        plat_test::Walk walk;
        walk.setup = [&] {
            druck::test::reset();
            druck_test::scripted_keys().clear();
            for (int i = 0; i < 5; ++i) press(plat::Key::kTab);
            press(plat::Key::kEnter);   // "Profil ändern"
            confirm();                  // the profile dialog
            press(plat::Key::kEscape);  // the output mask
            shown.clear();
            druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
            ASSERT_EQ(DINI(0), 0);
        };
        walk.run = [&] { return int64_t{DWOHIN(0, 0)}; };
        walk.check = [&](bool failed, int64_t result) {
            druck_test::on_wait() = nullptr;
            DENDE();
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the dialogs did not take their keys";
            const std::vector<int16_t>& numbers = druck::test::messages();
            const auto n = std::count(numbers.begin(), numbers.end(), int16_t{22226});
            EXPECT_LE(n, 1);
            if (!failed) {
                EXPECT_EQ(n, 0);
            }
            if (n == 1) {
                ++told;
                EXPECT_NE(shown.find("Das Druckerprofil konnte nicht gelesen oder gespeichert werden!"),
                          std::string::npos);
            }
            char name[41] = {};
            EXPECT_EQ(DRU_PROFNAME(1, name, 40), 1);
            EXPECT_STREQ(name, "Ordner");
        };
        EXPECT_GT(plat_test::failure_walk(walk, fault, "*VELK75.CNF"), 0);
        EXPECT_GT(told, 0) << "no step kept the profile from the store";
    }
}

// A profile store that cannot be read (its count record fails to read, or
// is cut short) is told as such (22315), never as "Es ist kein Drucker
// eingerichtet!": the mask still offers the file targets, and the store is
// left as it was.
TEST_F(DruckPrinterTest, AStoreThatCannotBeReadIsNotToldAsNoPrinter) {
    const struct {
        const char* what;
        bool cut_short;  // else the first read of the store fails
    } cases[] = {{"read error", false}, {"count record cut short", true}};
    const IndexOpen index;  // as the program frame has it
    ASSERT_TRUE(index.open);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t count[8] = {1, 0, 'D', 'R', 'U', '7', '5', 0};
        if (c.cut_short) {
            ASSERT_EQ(CNFSHR(1, 1210, count, 4), 0);
        }
        druck::test::reset();
        druck_test::scripted_keys().clear();
        std::string shown;
        druck_test::on_wait() = [&] { shown += druck_test::screen_text(); };
        ASSERT_EQ(DINI(0), 0);
        press(plat::Key::kEscape);  // closes the message
        press(plat::Key::kTab);     // to the file name
        type("LISTE.DRU");
        confirm();
        if (!c.cut_short) plat::io_fail_arm(1, plat::IoFault::kRead, "*VELK75.CNF");
        EXPECT_EQ(DWOHIN(0, 0), 0);
        plat::io_fail_disarm();
        druck_test::on_wait() = nullptr;
        ASSERT_EQ(DZEIL(kOneLineText), 0);
        DENDE();
        EXPECT_EQ(druck::test::messages(), std::vector<int16_t>{22315});
        EXPECT_NE(shown.find("Die Druckerprofile konnten nicht gelesen werden."), std::string::npos);
        EXPECT_EQ(shown.find("kein Drucker"), std::string::npos);
        EXPECT_NE(file("LISTE.DRU").find("Es ist noch kein Druckausgabeziel"), std::string::npos);
        std::filesystem::remove(dir_ + "/LISTE.DRU");
        if (c.cut_short) {
            uint8_t back[8] = {};
            EXPECT_EQ(CNFLES(1, 1210, back, 8), 4) << "the store is left as it was";
            ASSERT_EQ(CNFSHR(1, 1210, count, 8), 0);
        }
        char name[41] = {};
        EXPECT_EQ(DRU_PROFNAME(1, name, 40), 1);
        EXPECT_STREQ(name, "Ordner");
    }
}

// ---- A change of target inside one job ----

int count_in(const std::vector<std::string>& texts, const std::string& part) {
    return static_cast<int>(std::count_if(texts.begin(), texts.end(),
                                          [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

// What went to the first target is complete before the second takes the
// lines: a printer's pages are put out, a file's page is ended on that file
// and the file closed with its record up to date; a control file gets its
// page end as a control line, not a form feed.
TEST_F(DruckPrinterTest, ChangingTheTargetFinishesTheFirstOne) {
    profile_fixture::ProfileSpec second;
    second.name = "Zweiter";
    ASSERT_EQ(profile_fixture::add_profile(second), 2);
    enum Kind { kPrinter, kSecondPrinter, kAscii, kControl };
    struct Case {
        const char* what;
        Kind first, then;
        bool by_mask;  // the second target chosen in the output mask
    } cases[] = {
        {"printer, then another printer", kPrinter, kSecondPrinter, false},
        {"printer, then the ASCII file", kPrinter, kAscii, false},
        {"printer, then the ASCII file in the mask", kPrinter, kAscii, true},
        {"ASCII file, then a printer", kAscii, kSecondPrinter, false},
        {"ASCII file, then a printer in the mask", kAscii, kPrinter, true},
        {"ASCII file, then another ASCII file", kAscii, kAscii, false},
        {"control file, then the ASCII file", kControl, kAscii, false},
        {"control file, then a printer in the mask", kControl, kPrinter, true},
    };
    const IndexOpen index;
    ASSERT_TRUE(index.open);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        const bool control = c.first == kControl;
        const std::string first_file = (control ? "A" : "T") + std::to_string(n) + (control ? ".DRU" : ".TXT");
        const std::string second_file = "B" + std::to_string(n) + ".TXT";
        const size_t pdfs_before = pdfs().size();
        druck::test::reset();
        ASSERT_EQ(DINI(0), 0);
        std::string f = first_file;
        if (c.first == kPrinter) {
            ASSERT_EQ(printer_target("Ordner"), 0);
        } else {
            ASSERT_EQ(DRU_AUSGDDAT(control ? 0 : 1, f.data(), static_cast<int32_t>(f.size()), "", 0, 1), 0);
        }
        for (int i = 0; i < 5; ++i) ASSERT_EQ(DZEIL(kOneLineText), 0);

        std::string b = second_file;
        if (c.by_mask) {
            if (c.then == kAscii) {
                type("A");
                press(plat::Key::kTab);
                type(second_file);
                for (int i = 0; i < 12; ++i) press(plat::Key::kDelete);
            }
            confirm();
            ASSERT_EQ(DWOHIN(0, 0), 0);
            EXPECT_TRUE(druck_test::scripted_keys().empty()) << "the mask did not take its keys";
        } else if (c.then == kAscii) {
            ASSERT_EQ(DRU_AUSGDDAT(1, b.data(), static_cast<int32_t>(b.size()), "", 0, 1), 0);
        } else {
            ASSERT_EQ(printer_target(c.then == kPrinter ? "Ordner" : "Zweiter"), 0);
        }

        // The first target as the change left it.
        std::string first_content;
        if (c.first == kPrinter) {
            EXPECT_EQ(pdfs().size(), pdfs_before + 1) << "the first printer's pages were put out";
            EXPECT_EQ(count_in(plat::print::last_texts(), "Druckausgabeziel"), 5);
        } else {
            first_content = file(first_file);
            if (c.first == kAscii) {
                ASSERT_FALSE(first_content.empty());
                EXPECT_EQ(first_content.back(), '\f') << "the page of the file ends on it";
            } else {
                EXPECT_EQ(first_content.find('\f'), std::string::npos) << first_content;
                ASSERT_FALSE(lines(first_file).empty());
                EXPECT_EQ(lines(first_file).back(), ".NS") << first_content;
            }
            char k[12];
            ASSERT_EQ(DIS_NAMEIN(first_file.data(), static_cast<int32_t>(first_file.size()), k, 12), 0);
            uint8_t record[96] = {};
            EXPECT_EQ(DIS_INFORD(k, 12, record), 0) << "the first file is registered";
            EXPECT_EQ(velk::get_i32(record + 62), static_cast<int32_t>(first_content.size()));
        }

        ASSERT_EQ(DZEIL(kSecondText), 0);
        DENDE();
        EXPECT_EQ(DRU_JOBRUNNING(), 0);
        if (c.first != kPrinter) {
            EXPECT_EQ(file(first_file), first_content) << "nothing more went into the first file";
        }
        if (c.then == kAscii) {
            EXPECT_NE(file(second_file).find("Seite ist noch nicht bedruckt"), std::string::npos);
        } else {
            EXPECT_EQ(pdfs().size(), pdfs_before + (c.first == kPrinter ? 2u : 1u));
            EXPECT_EQ(count_in(plat::print::last_texts(), "Seite ist noch nicht bedruckt"), 1);
            EXPECT_EQ(count_in(plat::print::last_texts(), "Druckausgabeziel"), 0);
        }
    }
}

}  // namespace
