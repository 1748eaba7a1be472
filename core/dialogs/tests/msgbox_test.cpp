// Message boxes: the message and its buttons as the user sees them while
// the box waits, the answers of keys and buttons per kind, the fallback
// for a missing text, the window's size, the stop question, the answer
// letters, and the hooks the dialogs fill for the lower libraries.
#include "velk/msgbox.h"

#include <cstring>
#include <string>

#include "alloc_walk.h"
#include "dialog_fixture.h"
#include "help_check.h"
#include "filesys/fileio.h"
#include "velk/lineedit.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "velk/guard.h"
#include "velk/tokens.h"

namespace {

using dialog_test::DialogTest;
using dialog_test::seen;

int16_t box(int16_t kind, int16_t n, const char* insert = "", int16_t help = -1, int16_t position = 0) {
    const auto len = static_cast<int32_t>(std::strlen(insert));
    const int16_t length = 0, object = 0;
    return MLD_ALLG(kind, position, n, insert, len, length, help, object);
}

bool contains(const std::string& row, const std::string& part) { return row.find(part) != std::string::npos; }

using MessageBox = DialogTest;

TEST_F(MessageBox, AnswersPerKindAndKey) {
    struct Case {
        int16_t kind;
        const char* keys;
        int16_t result;
    };
    const Case cases[] = {
        {0, "<Enter>", 0},
        {0, "o", 0},
        {0, "<Esc>", 1},
        {0 + 256 + 512, "<Enter>", 9},  // Abbruch is marked
        {0 + 256, "<Enter>", 0},
        {0 + 256, "<Esc>", 9},           // the key of Abbruch
        {0 + 256, "<Tab>\n<Enter>", 9},  // Tab moves the mark to Abbruch
        {2, "j", 0},
        {2, "N", 1},
        {2, "<Esc>", 1},
        {2, "<Enter>\nn", 1},  // Enter does not answer a question
        {2 + 512, "<Tab>\n<Enter>\nj", 0},
        {4, "<Enter>\n<Esc>", 1},
        {6, "<Enter>", 0},
        {6, "w", 0},
        {7, "<Enter>", 0},
        {3, "<Enter>\no", 0},
        {0, "<click 0 0>", 0},  // a click off the box answers as Enter
        {0 + 256 + 512, "<click 0 0>", 9},
        {2, "<click 0 0>\nn", 1},  // not a question
    };
    for (const Case& c : cases) {
        script(c.keys);
        EXPECT_EQ(box(c.kind, 748), c.result) << c.kind << " " << c.keys;
        EXPECT_EQ(screen::window_count(), 1) << "the box is closed again";
    }
}

TEST_F(MessageBox, ShowsTextWithInsertAndButtonsAndBeeps) {
    script("<Enter>");
    const int32_t beeps = screen::beep_count();
    EXPECT_EQ(box(0, 745, "X"), 0);
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    ASSERT_EQ(seen().size(), 1u);
    const auto& s = seen()[0];
    EXPECT_EQ(s.height, 2);  // one line, at least two
    EXPECT_EQ(s.width, 40);  // a short text, at least 40
    EXPECT_EQ(s.row(0), std::string(6, ' ') + "Laufwerk X: nicht vorhanden!" + std::string(6, ' '));
    EXPECT_TRUE(contains(s.row(2), "OK"));
    EXPECT_FALSE(contains(s.row(2), "Abbruch"));

    seen().clear();
    script("<Esc>");
    EXPECT_EQ(box(2 + 256, 748, "", 743), 9);  // Esc is the key of Abbruch
    ASSERT_EQ(seen().size(), 1u);
    const std::string& buttons = seen()[0].row(2);
    for (const char* label : {"ja", "nein", "Hilfe F1", "Abbruch"}) EXPECT_TRUE(contains(buttons, label)) << label;
    EXPECT_FALSE(contains(buttons, "OK"));
    EXPECT_EQ(screen::beep_count(), beeps + 1);  // questions do not beep
}

TEST_F(MessageBox, MissingTextShowsItsNumber) {
    script("<Enter>\n<Enter>");
    EXPECT_EQ(box(0, 4711, "abc"), 0);
    EXPECT_EQ(box(0, 4711), 0);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(contains(seen()[0].row(0), "Fehler 4711 :abc"));
    EXPECT_TRUE(contains(seen()[1].row(0), "Fehler 4711 :   "));  // no "#" left behind
}

TEST_F(MessageBox, PreparedBufferAndWindowSize) {
    const std::string wide(60, 'w');
    std::string text = "kurz";
    text += '\0';
    text += wide;
    text += '\0';
    text += "#";
    const int16_t load = 0, size = static_cast<int16_t>(text.size());
    PTVKOP(load, text.data(), static_cast<int32_t>(text.size()), size);
    script("<Enter>");
    EXPECT_EQ(box(0, -1, "drei"), 0);
    ASSERT_EQ(seen().size(), 1u);
    const auto& s = seen()[0];
    EXPECT_EQ(s.height, 3);
    EXPECT_EQ(s.width, 62);
    EXPECT_EQ(s.row(1), " " + wide + " ");
    EXPECT_EQ(s.row(2).substr(0, 5), " drei");
}

TEST_F(MessageBox, OpenKindLeavesTheWindow) {
    const int16_t window = box(10, 748);
    ASSERT_GT(window, 0);
    EXPECT_EQ(screen::window_count(), 2);
    EXPECT_NE(screen::window_row(window, 0).find("Vorgang abbrechen?"), std::string::npos);
    RWIND();
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(MessageBox, HelpIdHoldsWhileShownAndComesBack) {
    velk_test::allow_missing_help(500);  // any id: only that it comes back counts
    HILFE(int16_t{500});
    script("<Enter>");
    EXPECT_EQ(box(0, 748, "", 743), 0);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 500);
    script("<Enter>");
    EXPECT_EQ(box(0, 748, "", -1), 0);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 500);
}

// Memory refused at each allocation of a box: it answers its failure status
// or its answer, and leaves no window, the caller's window active and the
// caller's help id current.
TEST_F(MessageBox, RefusedMemoryLeavesNothingBehind) {
    velk_test::allow_missing_help(500);
    struct Case {
        int16_t kind;
        int16_t help;
        const char* keys;
        int16_t result;
    };
    const Case cases[] = {{0, 743, "<Enter>", 0}, {2 + 256, 743, "<Esc>", 9}, {7, -1, "<Enter>", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const int16_t active = BF_INFO(int16_t{0});
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                HILFE(int16_t{500});
                script(c.keys);
            },
            [&] { return int64_t{box(c.kind, 748, "", c.help)}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                // The screen routines below may answer through their guards;
                // the box itself answers.
                if (step.guarded > 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), "MLD_ALLG");
                }
                EXPECT_TRUE(result == c.result || (step.refused && result < 0)) << "answered " << result;
                EXPECT_EQ(screen::window_count(), 1) << "answered " << result;
                EXPECT_EQ(BF_INFO(int16_t{0}), active) << "answered " << result;
                EXPECT_EQ(HLF_INFO(int16_t{1}), 500) << "answered " << result;
            });
        EXPECT_GT(steps, 0);
    }
}

TEST_F(MessageBox, StopAsksOnlyWhenSomethingWaits) {
    EXPECT_EQ(KSTOP(int16_t{0}), 0);
    EXPECT_TRUE(seen().empty());

    struct Case {
        bool click;
        const char* answer;
        int16_t result;
    };
    for (const Case& c : {Case{false, "j", 1}, Case{false, "n", 0}, Case{true, "j", 1}, Case{true, "<Esc>", 0}}) {
        seen().clear();
        if (c.click)
            post_click(3, 3);
        else
            post_key(plat::Key::kEscape);
        script(c.answer);
        EXPECT_EQ(KSTOP(int16_t{0}), c.result) << c.click << c.answer;
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_TRUE(contains(seen()[0].row(0), "Vorgang abbrechen?"));
    }
}

// A stop question that cannot be shown (the registry full when the box
// opens) stops: the key pressed to stop is not taken as "go on".
TEST_F(MessageBox, AStopQuestionThatCannotBeShownStops) {
    post_key(plat::Key::kEscape);
    plat::limit_fail_arm(plat::Limit::kObjects, 1);
    EXPECT_EQ(KSTOP(int16_t{0}), 1);
    const bool refused = plat::limit_fail_fired();
    plat::limit_fail_disarm();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(screen::window_count(), 1);
}

TEST_F(MessageBox, AnswerLetters) {
    struct Case {
        const char* answer;
        int16_t result;
    };
    for (const Case& c : {Case{"j", 1}, Case{"J", 1}, Case{"n", 2}, Case{"x", 3}, Case{"", 3}})
        EXPECT_EQ(JANEIN(c.answer, static_cast<int32_t>(std::strlen(c.answer))), c.result) << c.answer;
    velk::msgbox::set_answer_letters('y', 'n');
    EXPECT_EQ(JANEIN("Y", 1), 1);
    EXPECT_EQ(JANEIN("j", 1), 3);
}

// The letters configured later (EDMODE 3, or a restored editor state) are
// the ones answered, in the box routines and in the typed answer.
TEST_F(MessageBox, AnswerLettersFollowTheEditSettings) {
    EDMODE(int16_t{3}, int16_t{'O' | ('X' << 8)});
    EXPECT_EQ(JANEIN("o", 1), 1);
    EXPECT_EQ(JANEIN("x", 1), 2);
    EXPECT_EQ(JANEIN("J", 1), 3);
    int16_t editing = 1, first = 0, second = 0;
    EDSET(editing, first, second);
    script("o\n<Enter>");
    EXPECT_EQ(LJANEI(int16_t{2}, int16_t{3}, "n", 1), 1);
    script("x\n<Enter>");
    EXPECT_EQ(LJANEI(int16_t{2}, int16_t{3}, "j", 1), 0);
    velk::lineedit::reset();
}

TEST_F(MessageBox, ContinueReturnsTheEvent) {
    script("x");
    int16_t key = 0;
    EXPECT_EQ(WEITER(int16_t{3}, int16_t{2}, key), 'x');
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(screen::window_row(seen()[0].number, 3).substr(2, 26), "Weiter mit einer Taste ...");
}

TEST_F(MessageBox, TokenLinesReadRealKeys) {
    script("ab\n<Backspace>\nc\n<Enter>");
    GETLIN(int16_t{0});
    char token[8];
    int16_t length = 0, end = 0;
    TTOK(int16_t{1}, token, 8, int16_t{8}, length, end);
    EXPECT_EQ(std::string(token, static_cast<size_t>(length)), "ac");
}

}  // namespace

namespace {

using DriveChoice = dialog_test::DialogTest;

TEST_F(DriveChoice, AMissingDriveIsReportedAndAskedAgain) {
    velk_test::allow_missing_help(500);  // any id: only that it comes back counts
    HILFE(int16_t{500});
    script("x\n<Alt+Enter>\n<Enter>\nc\n<Alt+Enter>");
    char letter = 'A';
    int16_t key = -1;
    DISKOK(&letter, 1, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(letter, 'C');
    EXPECT_EQ(screen::window_count(), 1);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 500);
    bool reported = false, asked = false;
    for (const auto& s : dialog_test::seen()) {
        reported = reported || s.row(0).find("Laufwerk X: nicht vorhanden!") != std::string::npos;
        asked = asked || s.row(2).find("Laufwerkbezeichnung  :") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    EXPECT_TRUE(asked);

    script("b\n<Esc>");
    DISKOK(&letter, 1, key);
    EXPECT_EQ(key, 27);
    EXPECT_EQ(letter, 'C');
}

// A drive choice that cannot make one of its objects (the registry full at
// the k-th) ends by itself, as chosen or as cancelled, never waiting for
// keys: no window is left and the help id is the caller's again.
TEST_F(DriveChoice, AChoiceWithoutItsObjectsEndsByItself) {
    velk_test::allow_missing_help(500);
    HILFE(int16_t{500});
    const int windows = screen::window_count();
    bool fired = true;
    int64_t k = 1;
    for (; fired && k < 100; ++k) {
        SCOPED_TRACE("object " + std::to_string(k) + " refused");
        script("c\n<Alt+Enter>");
        char letter = 'A';
        int16_t key = -1;
        velk::guard_reset();
        plat::limit_fail_arm(plat::Limit::kObjects, k);
        DISKOK(&letter, 1, key);
        fired = plat::limit_fail_fired();
        plat::limit_fail_disarm();
        EXPECT_TRUE((key == 0 && letter == 'C') || (key == 27 && letter == 'A')) << key << " " << letter;
        EXPECT_EQ(velk::guard_reports(), 0);
        EXPECT_EQ(screen::window_count(), windows);
        EXPECT_EQ(HLF_INFO(int16_t{1}), 500);
        FLUSH();
    }
    EXPECT_GT(k, 2);
    EXPECT_FALSE(fired);
}

// The drive choice's box: 5 rows of 27 columns, its two buttons inside it;
// a click on "OK" takes the letter typed.
TEST_F(DriveChoice, TheBoxAndAClickOnItsOkButton) {
    velk_test::allow_missing_help(743);
    dialog_test::Seen box;
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kNone, 'c'); });
    dialog_test::steps().push_back([&box](const dialog_test::Seen& s) {
        box = s;
        click_label(s, 4, "OK");
    });
    char letter = 'A';
    int16_t key = -1;
    DISKOK(&letter, 1, key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(letter, 'C');
    EXPECT_EQ(box.height, 5);
    EXPECT_EQ(box.width, 27);
    ASSERT_EQ(box.rows.size(), 7u);
    EXPECT_NE(box.row(2).find("Laufwerkbezeichnung  : c"), std::string::npos) << box.row(2);
    EXPECT_NE(box.row(4).find("Abbruch"), std::string::npos) << box.row(4);
}

// The switch of the drive list stands in the box beside the letter, and a
// click on it opens the list.
TEST_F(DriveChoice, TheListsSwitchStandsInTheBoxAndOpensTheList) {
    velk_test::allow_missing_help(743);
    dialog_test::Seen box;
    bool listed = false;
    dialog_test::steps().push_back([&box](const dialog_test::Seen& s) {
        box = s;
        const size_t at = s.row(2).find('\x1F');
        if (at == std::string::npos) return post_key(plat::Key::kEscape);
        post_click(static_cast<int16_t>(s.top + 1 + 2), static_cast<int16_t>(s.left + 1 + static_cast<int>(at)));
    });
    dialog_test::steps().push_back([&listed](const dialog_test::Seen& s) {
        listed = s.rows.size() >= 4 && s.row(0).rfind(" A:", 0) == 0 && s.row(1).rfind(" B:", 0) == 0;
        post_key(plat::Key::kEscape);
    });
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEscape); });
    char letter = 'C';
    int16_t key = -1;
    DISKOK(&letter, 1, key);
    EXPECT_EQ(key, 27);
    EXPECT_EQ(letter, 'C');
    ASSERT_EQ(box.rows.size(), 7u);
    EXPECT_EQ(box.row(2).find('\x1F'), 26u) << box.row(2);
    EXPECT_TRUE(listed);
}

}  // namespace

namespace {

using LowerLibraries = dialog_test::DialogTest;

TEST_F(LowerLibraries, FileSystemNoticesAreMessageBoxes) {
    std::string old_cwd;
    plat::current_dir(old_cwd);
    ASSERT_EQ(plat::set_current_dir(dir_), 0);
    std::ofstream(dir_ + "/RO.DAT") << "x";
    ASSERT_EQ(plat::file_set_attributes(dir_ + "/RO.DAT", plat::kAttrReadOnly), 0);
    script("<Enter>");
    char name[] = "RO.DAT";
    const int16_t h = C_OPEN(name, 6, int16_t{2});
    EXPECT_GT(h, 0);
    if (h > 0) C_CLOSE(h);
    plat::set_current_dir(old_cwd);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_TRUE(contains(seen()[0].row(0), "Die Datei RO.DAT ist schreibgesch\x81tzt.")) << seen()[0].row(0);
    EXPECT_TRUE(plat::recorded_boxes().empty());
}

}  // namespace

namespace {

std::vector<int16_t> g_object_messages;

int32_t info_object(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message >= 90) g_object_messages.push_back(message);
    return 0;
}

using MessageBoxButtons = dialog_test::DialogTest;

TEST_F(MessageBoxButtons, InfoHelpAndPlacementNearTheMouse) {
    g_object_messages.clear();
    const PozHandler h = info_object;
    const int16_t zero = 0, size = sizeof(screen::PozHeader);
    const int16_t object = POZ_NEU(zero, h, zero, zero, size);
    ASSERT_GT(object, 0);
    int16_t row = 20, column = 70;
    MZPOS(int16_t{1}, row, column);
    // F2 asks the object; Ctrl+F1 opens the help about the box (Esc closes it).
    script("<F2>\n<Ctrl+F1>\n<Esc>\n<Enter>");
    const int16_t kind = 0, near_mouse = velk::msgbox::kPosNearMouse, n = 748, length = 0, help = 0;
    EXPECT_EQ(MLD_ALLG(kind, near_mouse, n, "", 0, length, help, object), 0);
    EXPECT_EQ(g_object_messages, std::vector<int16_t>{91});
    ASSERT_GE(seen().size(), 3u);
    const auto& box = seen()[0];
    EXPECT_TRUE(contains(box.row(2), "Info F2"));
    EXPECT_FALSE(contains(box.row(2), "Hilfe F1"));  // help id 0: no help button
    EXPECT_LE(box.top + box.height + 2, 25);
    EXPECT_LE(box.left + box.width + 2, 80);
    EXPECT_GT(box.top, 10);  // near the mouse, not at the default place
    bool box_help = false;
    for (const auto& s : seen()) box_help = box_help || contains(s.row(0), "Meldungsfenster");
    EXPECT_TRUE(box_help);
}

TEST_F(MessageBoxButtons, ProgramInformation) {
    script("<Enter>");
    MLD_INFO(int16_t{0}, int16_t{0}, int16_t{-1});
    ASSERT_EQ(seen().size(), 1u);
    const auto& s = seen()[0];
    EXPECT_EQ(s.height, 7);
    EXPECT_TRUE(contains(s.row(1), "VELKOR-Programminfo"));
    EXPECT_TRUE(contains(s.row(3), "Programm "));
    EXPECT_TRUE(contains(s.row(3), "Version "));
    EXPECT_FALSE(contains(s.row(3), "#"));  // every place filled
    EXPECT_FALSE(contains(s.row(5), "#"));
}

}  // namespace

namespace {

using TypedAnswer = dialog_test::DialogTest;

TEST_F(TypedAnswer, YesNoInAField) {
    velk::lineedit::reset();
    int16_t mode = 1, a = 0, b = 0;
    EDSET(mode, a, b);
    struct Case {
        const char* start;
        const char* keys;
        int16_t result;
    };
    const Case cases[] = {
        {"J", "<Enter>", 1},    {"n", "<Enter>", 0},
        {"x", "<Enter>", 0},                                               // anything but J starts with the no letter
        {"N", "j\n<Enter>", 1}, {"J", "q\n<Enter>\n<Up>\nn\n<Enter>", 0},  // "q" is no answer: edited again
        {"J", "<Esc>", 0},
    };
    for (const Case& c : cases) {
        script(c.keys);
        EXPECT_EQ(LJANEI(int16_t{3}, int16_t{4}, c.start, 1), c.result) << c.start << " " << c.keys;
    }
    velk::lineedit::reset();
}

}  // namespace
