// The existence check with its messages, the new-file mask and the
// library's dialog masks moved with the mouse.
#include <functional>
#include <utility>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "dindex/dindex.h"
#include "filesys/hooks.h"
#include "gfxkit/gfxkit.h"
#include "platform/files.h"
#include "velk/lineedit.h"

namespace mask_test {
namespace {

namespace stdfs = std::filesystem;

class FileDialogs : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        old_cwd_ = stdfs::current_path();
        stdfs::create_directories(dir_ + "/PROJ");
        stdfs::current_path(dir_ + "/PROJ");
        filesys::reset_state();
        dindex::reset();
        ASSERT_EQ(INFOAUF(int16_t{1}), 1);
    }
    void TearDown() override {
        dindex::reset();
        filesys::reset_state();
        plat::files_reset();
        stdfs::current_path(old_cwd_);
        MaskTest::TearDown();
    }
    static bool shown(const std::string& text) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    stdfs::path old_cwd_;
};

TEST_F(FileDialogs, ExistenceCheckAnswersByMode) {
    std::ofstream("HERE.DAT") << "x";
    struct Case {
        int16_t mode;
        const char* name;
        const char* keys;
        int16_t result;
    } cases[] = {
        {0, "GONE.DAT", "<Enter>", 0},  // reported missing
        {0, "HERE.DAT", "", 1},        {1, "HERE.DAT", "<Enter>", 1}, {2, "HERE.DAT", "j", 2},
        {2, "HERE.DAT", "n", 1},       {3, "HERE.DAT", "j", 2},       {3, "HERE.DAT", "<Esc>", 3},  // cancelled
        {3, "GONE.DAT", "", 0},
    };
    for (const Case& c : cases) {
        seen().clear();
        script(c.keys);
        EXPECT_EQ(DIS_DATEXI(c.mode, c.name, static_cast<int32_t>(std::strlen(c.name))), c.result)
            << c.mode << " " << c.name << " " << c.keys;
    }
    seen().clear();
    script("<Enter>");
    DIS_DATEXI(int16_t{0}, "GONE.DAT", 8);
    EXPECT_TRUE(shown("Die Datei GONE.DAT ist nicht vorhanden!"));
}

TEST_F(FileDialogs, NewFileNeedsTheExtensionAndAFreeName) {
    std::ofstream("OLD.PLT") << "x";
    char name[13];
    struct Case {
        const char* typed;
        const char* message;
    } refused[] = {
        {"DRAW.DXF", "Dateierweiterung mu\xE1 PLT sein!"},
        {"OLD.PLT", "Datei OLD.PLT existiert schon!"},
        {"..\\X.PLT", "ist unzul"},  // a folder part
    };
    for (const Case& c : refused) {
        seen().clear();
        script(std::string(c.typed) + "\n<Alt+Enter>\n<Enter>\n<Esc>");
        EXPECT_EQ(DIS_EDNEU("PLT", 3, name, 13), -1) << c.typed;
        EXPECT_TRUE(shown(c.message)) << c.typed;
    }
    script("DRAW.PLT\n<Tab>\nPlan\n<Alt+Enter>\n<Esc>");
    EXPECT_EQ(DIS_EDNEU("PLT", 3, name, 13), 0);
    EXPECT_STREQ(name, "DRAW.PLT");
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "DRAW.PLT", 8, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "Plan");
}

// A description the index cannot store is said so: the new-file mask
// comes back with what was typed, the information mask answers -1.
TEST_F(FileDialogs, ADescriptionThatCannotBeStoredIsNeverReportedAsStored) {
    char name[13] = {};
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    script("DRAW.PLT\n<Tab>\nPlan\n<Alt+Enter>\n<Enter>\n<Alt+Enter>");
    EXPECT_EQ(DIS_EDNEU("PLT", 3, name, 13), 0);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_TRUE(shown("Die Beschreibung von DRAW.PLT kann nicht gespeichert werden!"));
    EXPECT_STREQ(name, "DRAW.PLT");
    char d[40];
    ASSERT_EQ(INFOTRD(int16_t{0}, "DRAW.PLT", 8, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "Plan");

    std::ofstream("A.DAT") << "x";
    ASSERT_EQ(INFOTWR(int16_t{0}, "A.DAT", 5, "Alt", 3), 0);
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("A.DAT", 5, key, 12), 0);
    int16_t number = 0, flags = 0;
    ASSERT_EQ(DIS_LSUCH(key, 12, number, flags), 0);
    seen().clear();
    plat::io_fail_arm(1, plat::IoFault::kFail, "*DATINFO7.DIS");
    script("<Ctrl+Y>\nNeu\n<Alt+Enter>\n<Enter>");
    EXPECT_EQ(DIS_INFOMSK(number), -1);
    plat::io_fail_disarm();
    EXPECT_TRUE(shown("Die Beschreibung von A.DAT kann nicht gespeichert werden!"));
    ASSERT_EQ(INFOTRD(int16_t{0}, "A.DAT", 5, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "Alt ");
}

class NameEntry : public FileDialogs {
  protected:
    void SetUp() override {
        FileDialogs::SetUp();
        velk::lineedit::reset();
        int16_t mode = 1, a = 0, b = 0;
        EDSET(mode, a, b);
    }
    void TearDown() override {
        velk::lineedit::reset();
        FileDialogs::TearDown();
    }
    struct Entry {
        char name[13];
        char guard[8];
        char description[40];
        int16_t key = 0, result = -9;
    };
    // The name at row 2, the description at row 3 (screen positions).
    static void enter(int16_t flags, Entry& e, const char* extension = "   ") {
        ADATEI(flags, int16_t{2}, int16_t{5}, int16_t{3}, int16_t{5}, int16_t{60}, e.name, 13, extension, 3,
               e.description, 40, e.key, e.result);
    }
    static Entry blank() {
        Entry e;
        std::memset(e.name, ' ', sizeof e.name);
        std::memset(e.guard, 'G', sizeof e.guard);
        std::memset(e.description, ' ', sizeof e.description);
        return e;
    }
};

TEST_F(NameEntry, RefusedNamesShowTheirMessageAndNeverReachTheField) {
    struct Case {
        int16_t flags;
        const char* typed;
        const char* message;
    } cases[] = {
        {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT",
         "Dateiname ABCDEFGHIJKLMNOPQRSTUVWXYZ.DAT unzul"},  // longer than the name
        {0, "..\\X.DAT", "Dateiname ohne Pfad eingeben!"},
        {0, "A*.DAT", "Dateiname A*.DAT unzul"},
        {0, "ABCDEFGHIJ.D", "Dateiname ABCDEFGHIJ.D unzul"},  // no key for the index
        {1024, "PLAN.DXF", "Dateiname ohne Erweiterung eingeben!"},
    };
    for (const Case& c : cases) {
        Entry e = blank();
        seen().clear();
        script(std::string(c.typed) + "\n<Enter>\n<Esc>");  // Esc in the message abandons
        enter(c.flags, e, "PLT");
        EXPECT_EQ(e.key, 4) << c.typed;
        EXPECT_TRUE(shown(c.message)) << c.typed;
        EXPECT_EQ(std::string(e.name, 13), std::string(13, ' ')) << c.typed;
        EXPECT_EQ(std::string(e.guard, 8), "GGGGGGGG") << c.typed;
    }
}

TEST_F(NameEntry, NewNameThenDescription) {
    Entry e = blank();
    script("neu\n<Enter>\nNeuer Plan\n<Enter>");
    enter(1024, e, "PLT");
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.key, 2);
    EXPECT_STREQ(e.name, "NEU.PLT");
    EXPECT_EQ(std::string(e.description, 10), "Neuer Plan");
}

TEST_F(NameEntry, ExistingFileAsksToOverwrite) {
    std::ofstream("OLD.DAT") << "x";
    INFOTWR(int16_t{0}, "OLD.DAT", 7, "Alte Daten", 10);
    // "nein" edits the name again; "ja" keeps the stored description.
    Entry e = blank();
    script("OLD.DAT\n<Enter>\nn\n<Enter>\nj\n<Enter>");
    enter(0, e);
    EXPECT_EQ(e.result, 2);
    EXPECT_EQ(std::string(e.description, 10), "Alte Daten");
    EXPECT_TRUE(shown("\"Alte Daten"));

    e = blank();
    script("OLD.DAT\n<Enter>\n<Esc>");
    enter(4096, e);
    EXPECT_EQ(e.result, 4);
    EXPECT_EQ(e.key, 4);
}

// A dialog whose mask could not be set up (the registry full at one of its
// objects, each in turn) takes nothing it shows preset: no pattern
// accepted, no refusal of a name nobody typed, no beep at a number nobody
// gave. Either the user sees the mask and leaves it, or nothing happens.
TEST_F(FileDialogs, ADialogWhoseMaskCouldNotRunTakesNothing) {
    struct Dialog {
        const char* what;
        std::function<int16_t()> run;
    };
    char pattern[13] = "*.PLT";
    char name[13] = {};
    int16_t sub = 0;
    const Dialog dialogs[] = {
        {"selection pattern", [&] { return DIS_AUSWMSK("PLT", 3, pattern, 13); }},
        {"new file", [&] { return DIS_EDNEU("PLT", 3, name, 13); }},
        {"new number",
         [&] { return DIS_NEUMSK(int16_t{1000}, int16_t{1000}, int16_t{0}, "Neu", 3, "STA", 3, int16_t{0}, sub); }},
    };
    for (const Dialog& d : dialogs) {
        for (int64_t nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(d.what) + " " + std::to_string(nth));
            seen().clear();
            script("<Esc>\n<Esc>\n<Esc>");
            const int32_t beeps = screen::beep_count();
            plat::limit_fail_arm(plat::Limit::kObjects, nth);
            EXPECT_EQ(d.run(), -1);
            plat::limit_fail_disarm();
            EXPECT_EQ(screen::beep_count(), beeps);
            EXPECT_FALSE(shown("unzul"));
            EXPECT_STREQ(pattern, "*.PLT");
        }
    }
}

// The regeneration's status window as the user sees it while the index is
// built: framed, its text and its background in colour 17 (frame code 17),
// and the screen below as it was once it closes.
struct StatusSeen {
    bool found = false;
    uint16_t text_attribute = 0;
    uint8_t background_pixel = 0;
};
StatusSeen& status_seen() {
    static StatusSeen s;
    return s;
}
void look_at_the_status_window(int16_t*, int16_t, int16_t& count) {
    count = 0;
    const OutsideTheLibraries outside;
    for (int16_t c = 0; c + 1 < 80 && !status_seen().found; ++c) {
        uint8_t ch = 0, next = 0;
        uint16_t a = 0, b = 0;
        if (!screen::screen_cell(18, c, ch, a) || ch != 'D' || !screen::screen_cell(18, c + 1, next, b) || next != 'a')
            continue;
        status_seen().found = true;
        status_seen().text_attribute = a;
        // The blank cell before the text: its middle pixel is the background.
        const plat::Bitmap& shown = plat::display_back_buffer();
        if (shown.width >= 80 * 8 && shown.height >= 25 * 16)
            status_seen().background_pixel = shown.at((c - 1) * 8 + 4, 18 * 16 + 8);
    }
}

TEST_F(FileDialogs, TheRegenerationsStatusWindowShowsInItsFrameColour) {
    gfxkit::reset();
    ASSERT_EQ(c_GFXKIT_INITIALIZE(10, 0), 0);  // the main window the cells are drawn into
    struct Closed {
        ~Closed() { gfxkit::reset(); }
    } closed;
    const std::string caller = "Zeile des Aufrufers unter dem Statusfenster";
    ASSERT_GE(BTEXT(int16_t{18}, int16_t{10}, caller.data(), static_cast<int32_t>(caller.size())), 0);
    const std::string before = row(18);
    status_seen() = StatusSeen{};
    dindex::set_alignment_lister(look_at_the_status_window);
    int16_t count = 0;
    ASSERT_EQ(DIS_UPDEXI(int16_t{1}, count), 0);
    ASSERT_TRUE(status_seen().found) << "no status window on row 18";
    const auto colour = static_cast<uint16_t>(BFARBE(int16_t{17}));
    EXPECT_EQ(status_seen().text_attribute, colour);
    EXPECT_EQ(status_seen().background_pixel, colour >> 8);
    EXPECT_EQ(row(18), before);
    for (int16_t c = 10; c < 10 + static_cast<int16_t>(caller.size()); ++c) {
        uint8_t ch = 0;
        uint16_t a = 0;
        ASSERT_TRUE(screen::screen_cell(18, c, ch, a));
        EXPECT_EQ(ch, static_cast<uint8_t>(caller[static_cast<size_t>(c - 10)])) << c;
    }
}

TEST_F(FileDialogs, InformationMaskWritesOnlyAChange) {
    std::ofstream("A.DAT") << "x";
    INFOTWR(int16_t{0}, "A.DAT", 5, "Alt", 3);
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("A.DAT", 5, key, 12), 0);
    int16_t number = 0, flags = 0;
    ASSERT_EQ(DIS_LSUCH(key, 12, number, flags), 0);
    char d[40];

    seen().clear();
    script("<Esc>");
    EXPECT_EQ(DIS_INFOMSK(number), 9);
    // Each value stands on its label's row: the empty row under the title
    // is a row of the mask.
    const auto row_with = [](const std::string& label) {
        for (const Seen& s : seen())
            for (const std::string& r : s.rows)
                if (r.find(label) != std::string::npos) return r;
        return std::string();
    };
    EXPECT_NE(row_with(" Datei:").find("A.DAT"), std::string::npos) << row_with(" Datei:");
    EXPECT_NE(row_with("Bezeichnung:").find("Alt"), std::string::npos) << row_with("Bezeichnung:");
    script("<Alt+Enter>");
    EXPECT_EQ(DIS_INFOMSK(number), 0);
    seen().clear();
    script("<Ctrl+Y>\nNeu\n<Alt+Enter>");
    EXPECT_EQ(DIS_INFOMSK(number), 1);
    EXPECT_TRUE(shown("Dateiinformationen"));
    ASSERT_EQ(INFOTRD(int16_t{0}, "A.DAT", 5, d, 40), 0);
    EXPECT_EQ(std::string(d, 4), "Neu ");
    EXPECT_EQ(DIS_INFOMSK(int16_t{999}), -1) << "no such record";

    // Look only: nothing can change; a change in the caller's copy is
    // returned only with answer 1.
    std::vector<uint8_t> r(96);
    ASSERT_EQ(DIS_RDSATZ(number, r.data()), 0);
    const std::vector<uint8_t> before = r;
    script("<Ctrl+Y>\nAnders\n<Alt+Enter>");
    EXPECT_EQ(DIS_INFOEDIT(int16_t{0}, r.data()), 0);
    EXPECT_EQ(r, before);
    script("<Ctrl+Y>\nAnders\n<Esc>");
    EXPECT_EQ(DIS_INFOEDIT(int16_t{7}, r.data()), 9);
    EXPECT_EQ(r, before);
    script("<Ctrl+Y>\nAnders\n<Alt+Enter>");
    EXPECT_EQ(DIS_INFOEDIT(int16_t{7}, r.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data()) + 14, 7), "Anders ");
}

TEST_F(FileDialogs, SelectionPatternKeepsToThePlainFormAndTheExtension) {
    char pattern[13] = "*.PLT";
    // A drive or folder part runs the mask again without a message; another
    // extension gives 468; Esc leaves the pattern as it was.
    seen().clear();
    script("<Ctrl+Y>\nC:*.PLT\n<Alt+Enter>\n<Ctrl+Y>\n*.DXF\n<Alt+Enter>\n<Enter>\n<Esc>");
    EXPECT_EQ(DIS_AUSWMSK("PLT", 3, pattern, 13), -1);
    EXPECT_STREQ(pattern, "*.PLT");
    EXPECT_TRUE(shown("Dateierweiterung mu\xE1 PLT sein!"));
    EXPECT_FALSE(shown("C:*.PLT ist"));
    // The pattern is typed beside its label, not on the row below it.
    bool beside = false;
    for (const Seen& s : seen())
        for (const std::string& r : s.rows)
            if (r.find("neue Auswahlmaske:") != std::string::npos && r.find("*.PLT") != std::string::npos)
                beside = true;
    EXPECT_TRUE(beside);
    script("<Ctrl+Y>\nA*.plt\n<Alt+Enter>");
    EXPECT_EQ(DIS_AUSWMSK("PLT", 3, pattern, 13), 0);
    EXPECT_STREQ(pattern, "A*.PLT");
}

// Where the dialog window stands at each of its waits; at the first one the
// user drags it by its top frame a row up and two columns left.
struct Drag {
    int16_t below = 0;  // windows open before the dialog
    bool done = false;
    std::vector<std::pair<int16_t, int16_t>> corners;
};
Drag& drag() {
    static Drag d;
    return d;
}
void post_mouse(plat::InputEvent::Kind kind, int row, int column) {
    plat::InputEvent ev;
    ev.kind = kind;
    ev.button = 1;
    ev.x = column * 8 + 4;
    ev.y = row * 16 + 8;
    plat::display_post_event(ev);
}
int32_t dragger(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    Drag& d = drag();
    if (message != screen::kInpMsgStart || screen::window_count() <= d.below) return 0;
    int16_t top = 0, left = 0, height = 0, width = 0;
    if (BFGROS(int16_t{-1}, screen::window_at(screen::window_count())->number, top, left, height, width) != 0) return 0;
    d.corners.emplace_back(top, left);
    if (d.done) return 0;
    d.done = true;
    using Kind = plat::InputEvent::Kind;
    post_mouse(Kind::kMouseMove, top, left + 3);
    post_mouse(Kind::kButtonDown, top, left + 3);
    post_mouse(Kind::kMouseMove, top - 1, left + 1);
    plat::InputEvent enter;
    enter.key = plat::Key::kEnter;
    enter.ch = 13;
    plat::display_post_event(enter);
    return 0;
}

// The description question of ISOPEN, the information mask, the new-file
// mask and the selection pattern mask can each be dragged aside.
TEST_F(FileDialogs, DialogMasksAreMovedWithTheMouse) {
    std::ofstream("A.DAT") << "x";
    INFOTWR(int16_t{0}, "A.DAT", 5, "Alt", 3);
    char key[12];
    ASSERT_EQ(DIS_NAMEIN("A.DAT", 5, key, 12), 0);
    int16_t number = 0, flags = 0;
    ASSERT_EQ(DIS_LSUCH(key, 12, number, flags), 0);
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(dragger));
    char name[13];
    char pattern[13] = "*.PLT";
    struct Case {
        const char* mask;
        std::function<void()> open;
    } cases[] = {
        {"description question 496", [] { ISCLOSE(ISOPEN(int16_t{1 | 0x10}, "q.dat", 5, int16_t{2})); }},
        {"file information 490", [&] { DIS_INFOMSK(number); }},
        {"new file 460", [&] { DIS_EDNEU("PLT", 3, name, 13); }},
        {"selection pattern 464", [&] { DIS_AUSWMSK("PLT", 3, pattern, 13); }},
    };
    for (const Case& c : cases) {
        drag() = Drag{};
        drag().below = screen::window_count();
        script("<Esc>");
        c.open();
        const std::vector<std::pair<int16_t, int16_t>>& at = drag().corners;
        ASSERT_GE(at.size(), 2u) << c.mask;
        EXPECT_EQ(at.back().first, at.front().first - 1) << c.mask;
        EXPECT_EQ(at.back().second, at.front().second - 2) << c.mask;
    }
}

TEST_F(NameEntry, FileNameAtAPositionMustExist) {
    std::ofstream("HERE.DAT") << "x";
    char name[13];
    std::memset(name, ' ', sizeof name);
    int16_t key = -1;
    seen().clear();
    script("gone.dat\n<Enter>\n<Enter>\nhere.dat\n<Enter>");
    EXPECT_EQ(EDATEI(int16_t{0}, int16_t{2}, int16_t{5}, int16_t{12}, name, 13, "   ", 3, key), 2);
    EXPECT_TRUE(shown("Die Datei GONE.DAT ist nicht vorhanden!"));
    EXPECT_STREQ(name, "HERE.DAT");

    // Without extension: one typed with it is refused; Esc in the message abandons.
    std::memset(name, ' ', sizeof name);
    seen().clear();
    script("here.dat\n<Enter>\n<Esc>");
    EXPECT_EQ(EDATEI(int16_t{0x400}, int16_t{2}, int16_t{5}, int16_t{8}, name, 13, "DAT", 3, key), 4);
    EXPECT_TRUE(shown("Dateiname ohne Erweiterung eingeben!"));
    script("here\n<Enter>");
    EXPECT_EQ(EDATEI(int16_t{0x400}, int16_t{2}, int16_t{5}, int16_t{8}, name, 13, "DAT", 3, key), 2);
    EXPECT_STREQ(name, "HERE.DAT");

    // A pattern opens the file overview; the chosen name is edited once more.
    std::memset(name, ' ', sizeof name);
    script("h*\n<Enter>\n<Enter>\n<Enter>");
    EXPECT_EQ(EDATEI(int16_t{0}, int16_t{2}, int16_t{5}, int16_t{12}, name, 13, "   ", 3, key), 2);
    EXPECT_STREQ(name, "HERE.DAT");
}

TEST_F(NameEntry, NameAndDescriptionAtAPosition) {
    std::ofstream("OLD.DAT") << "x";
    INFOTWR(int16_t{0}, "OLD.DAT", 7, "Alte Daten", 10);
    Entry e = blank();
    int16_t count = 0, overwrite = -1, key = 0;
    // An existing file: "ja" overwrites and keeps its description.
    script("old.dat\n<Enter>\nj\n<Enter>");
    EXPECT_EQ(DIS_ADATEI(int16_t{0}, int16_t{2}, int16_t{5}, count, e.name, 13, e.description, 40, overwrite, key), 2);
    EXPECT_EQ(overwrite, 1);
    EXPECT_STREQ(e.name, "OLD.DAT");
    EXPECT_EQ(std::string(e.description, 10), "Alte Daten");
    EXPECT_EQ(std::string(e.guard, 8), "GGGGGGGG");

    // A blank inside the name is refused.
    e = blank();
    seen().clear();
    script("a b\n<Enter>\n<Esc>");
    EXPECT_EQ(DIS_ADATEI(int16_t{0}, int16_t{2}, int16_t{5}, count, e.name, 13, e.description, 40, overwrite, key), 4);
    EXPECT_TRUE(shown("unzul"));
}

// With 0x400 the name part is edited and the name's own extension stays
// beside the field: the name comes back with it.
TEST_F(NameEntry, NameWithoutExtensionKeepsTheNamesExtension) {
    Entry e = blank();
    std::memcpy(e.name, "ABC.DAT", 7);
    int16_t count = 0, overwrite = -1, key = 0;
    script("<Enter>\n<Enter>");
    EXPECT_EQ(DIS_ADATEI(int16_t{0x400 | 0x100}, int16_t{2}, int16_t{5}, count, e.name, 13, e.description, 40,
                         overwrite, key),
              2);
    EXPECT_STREQ(e.name, "ABC.DAT");
}

}  // namespace
}  // namespace mask_test
