// Choosing codes from their tables: the special keys of code fields and the
// code field editor, driven by keys as a user gives them.
#include <gtest/gtest.h>

#include <cstring>

#include "present_fixture.h"
#include "sitelib/codeinput.h"
#include "vecdraw/overlay.h"
#include "sitelib/codes.h"
#include "screen/textwin.h"
#include "velk/lineedit.h"

using namespace present_test;

namespace {

// Drives the choice of codes through keys: a test opens a code table or installs a picker, names
// the field's data type with SET_ESFLP and hands a key to EDITSF_LP, or queues dialog answers for
// ED_KODE, KODMSK and KOD_EDT. EDITSF_LP returns whether it handled the key, and the key comes
// back as 0 when a choice was written and unchanged when none was. The data type, the open tables
// and the editor state outlast a call, so the fixture resets them around each test. Dialog answers
// must be queued before the call that consumes them.
class CodeInput : public PresentTest {
  protected:
    void SetUp() override {
        PresentTest::SetUp();
        sitelib::codeinput_reset();
        velk::lineedit::reset();
    }
    void TearDown() override {
        // Mode 1 leaves no code field set, the same state the -2 case below asks for.
        SET_ESFLP(int16_t{1}, int16_t{0});
        // Closes the tables a test left open, also when a failed ASSERT ended it early.
        KTB_ZU(int16_t{1}, int16_t{0});
        sitelib::codeinput_reset();
        velk::lineedit::reset();
        PresentTest::TearDown();
    }
    // The editor's work buffer: the field text, then marks that must stay.
    struct Field {
        char text[velk::lineedit::kWorkBuffer];
        // Copies exactly length characters and no terminator, so the first '#' stands directly
        // behind the field and a write one place too far shows. The start text must hold at least
        // length characters.
        Field(const char* start, int16_t length) {
            std::memset(text, '#', sizeof text);
            std::memcpy(text, start, static_cast<size_t>(length));
        }
    };
};

// Key 273 opens the table of data type 0, and Enter takes its first row. Code 17 replaces the old
// "   5  " left-justified and blank-filled to six places, and the marks behind it stay.
TEST_F(CodeInput, ChoiceKeyWritesTheChosenCodeIntoTheField) {
    code_file(project("PUKODE.STB"), {{17, "Grenzstein"}, {18, "Mauer"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{0}), 0);
    SET_ESFLP(int16_t{0}, int16_t{0});
    std::vector<std::string> window;
    // Runs while the table window is shown. The rows are copied here because they are checked only
    // after EDITSF_LP has returned.
    dialog_test::steps().push_back([&](const dialog_test::Seen& s) {
        window = s.rows;
        post_key(plat::Key::kEnter);
    });
    Field f("   5  ", 6);
    int16_t key = 273;
    EXPECT_EQ(EDITSF_LP(key, f.text, int16_t{6}), 1);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(std::string(f.text, 8), "17    ##");
    std::string all;
    for (const std::string& r : window) all += r + "\n";
    EXPECT_NE(all.find("Kodetabelle Punkte"), std::string::npos) << all;
    EXPECT_NE(all.find("Grenzstein"), std::string::npos) << all;
}

TEST_F(CodeInput, KeysThatChooseNothing) {
    code_file(project("LIKODE.STB"), {{1, "Zaun"}});
    ASSERT_EQ(KTB_AUF(int16_t{1}, int16_t{0}), 0);
    struct Case {
        int16_t data_type;  // -2: no code field set
        int16_t key;
        int16_t handled, key_after;
    } cases[] = {
        {101, 273, 1, 273},   // line polygons: no table opened
        {-2, 273, 0, 273},    // no code field
        {1, 274, 1, 274},     // second choice key outside a symbol field
        {1, 65, 0, 65},       // an ordinary key
        {1006, 274, 1, 274},  // no plot object picked
    };
    // Returning 0 means that no object was picked, which the last case needs: its key counts as
    // handled, but key and field stay.
    sitelib::set_plot_object_picker([](char*, int32_t) -> int16_t { return 0; });
    for (const Case& c : cases) {
        if (c.data_type == -2)
            SET_ESFLP(int16_t{1}, int16_t{0});
        else
            SET_ESFLP(int16_t{0}, c.data_type);
        Field f("12    ", 6);
        int16_t key = c.key;
        EXPECT_EQ(EDITSF_LP(key, f.text, int16_t{6}), c.handled) << c.data_type << " " << c.key;
        EXPECT_EQ(key, c.key_after) << c.data_type << " " << c.key;
        EXPECT_EQ(std::string(f.text, 8), "12    ##");
    }
    // No case may open a window, not even the one for data type 1, whose table is open.
    EXPECT_TRUE(dialog_test::seen().empty());
}

// Without a picker of its own the field asks the plot overlay, which lets
// the user choose a plot file first; choosing none picks nothing.
TEST_F(CodeInput, PlotObjectsAreOfferedByThePlotOverlay) {
    // Static so that the lambda can count without a capture. It is set to 0 separately because a
    // static is initialised only once, and a repeated run would go on from the old count.
    static int asked = 0;
    asked = 0;
    vecdraw::set_file_chooser([](int16_t, char*) -> int16_t {
        ++asked;
        return 1;
    });
    SET_ESFLP(int16_t{0}, int16_t{1006});
    Field f("12    ", 6);
    int16_t key = 274;
    EXPECT_EQ(EDITSF_LP(key, f.text, int16_t{6}), 1);
    // The chooser is taken out before the checks so that it does not stay in place for later
    // tests.
    vecdraw::set_file_chooser(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(key, 274);
    EXPECT_EQ(std::string(f.text, 8), "12    ##");
}

// The picker reports 30 characters for a field of 5. Cutting comes first and gives "ab cd";
// capitals and the removed blank then make "ABCD ". In the other order the field would hold
// "ABCDE".
TEST_F(CodeInput, PlotObjectNameStaysInsideTheField) {
    sitelib::set_plot_object_picker([](char* name, int32_t name_len) -> int16_t {
        velk::set_field(name, name_len, "ab cdefghijklmnopqrstuvwxyz1234");
        return 30;
    });
    SET_ESFLP(int16_t{0}, int16_t{1006});
    Field f("     ", 5);
    int16_t key = 274;
    EXPECT_EQ(EDITSF_LP(key, f.text, int16_t{5}), 1);
    EXPECT_EQ(key, 0);
    // Moved into the 5-character field, then normalised.
    EXPECT_EQ(std::string(f.text, 7), "ABCD ##");
}

// The two choosers treat the code differently when there is nothing to choose from: KODESF32
// without an object leaves the 9 alone and only clears the flag, while KOD_EDT for data type 9
// returns -1 and sets the code to 0.
TEST_F(CodeInput, ChoosersWithoutATable) {
    int16_t code = 9;
    uint8_t chosen = 1;
    KODESF32(int16_t{0}, int16_t{0}, code, chosen);  // no object
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(code, 9);
    char designation[40];
    EXPECT_EQ(KOD_EDT(int16_t{1}, int16_t{9}, code, designation, 40), -1);
    EXPECT_EQ(code, 0);
}

// Down moves from Linde to Eiche and Enter takes it. The result 2 is the place of the record in
// the table, while its code 4 comes back through the argument.
TEST_F(CodeInput, ViewAndChooseGivesTheRecord) {
    code_file(project("BAKODE.STB"), {{3, "Linde"}, {4, "Eiche"}});
    ASSERT_EQ(KTB_AUF(int16_t{0}, int16_t{4}), 0);
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kDown); });
    dialog_test::steps().push_back([](const dialog_test::Seen&) { post_key(plat::Key::kEnter); });
    int16_t code = 0;
    char designation[40];
    EXPECT_EQ(KOD_EDT(int16_t{1}, int16_t{4}, code, designation, 40), 2);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(velk::field_string(designation, 40), "Eiche");
}

TEST_F(CodeInput, NegativeCodeIsRefusedAndAskedAgain) {
    int16_t mode = 1, a = 0, b = 0;
    EDSET(mode, a, b);
    // The first Enter ends the entry of -5, the second answers the message, and then 12 is
    // accepted.
    script("-5\n<Enter>\n<Enter>\n12\n<Enter>");
    int16_t code = 0, exit_key = -1;
    ED_KODE(int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0}, code, exit_key);
    EXPECT_EQ(code, 12);
    std::string all;
    // The rows of all windows are joined because the message appears only in passing, between the
    // two entries.
    for (const dialog_test::Seen& s : dialog_test::seen())
        for (const std::string& r : s.rows) all += r + "\n";
    EXPECT_NE(all.find("Wert ist unzul\x84ssig!"), std::string::npos) << all;

    // Esc drops the typed 7, so the code keeps the 12 of the first call and only the exit key
    // changes.
    script("7\n<Esc>");
    ED_KODE(int16_t{0}, int16_t{2}, int16_t{2}, int16_t{0}, code, exit_key);
    EXPECT_EQ(exit_key, 4);
    EXPECT_EQ(code, 12);
}

// Enter takes the typed 42 with status 0; Esc gives status -1 and keeps the 5 the code had before.
// The status starts at 9, which is neither result.
TEST_F(CodeInput, CodeMaskGivesTheCodeOrCancels) {
    struct Case {
        const char* keys;
        int16_t code, status;
    } cases[] = {
        {"42\n<Enter>", 42, 0},
        {"42\n<Esc>", 5, -1},
    };
    for (const Case& c : cases) {
        script(c.keys);
        int16_t code = 5, status = 9;
        KODMSK(int16_t{0}, int16_t{1}, code, status);
        EXPECT_EQ(code, c.code) << c.keys;
        EXPECT_EQ(status, c.status) << c.keys;
    }
    // Must be an ASSERT, since front() on an empty list is undefined.
    ASSERT_FALSE(dialog_test::seen().empty());
    EXPECT_NE(dialog_test::seen().front().row(0).find(" Kode"), std::string::npos);
}

// The mask stands in the caller's input window; once it is left the
// window holds nothing of it, whichever way it was left.
TEST_F(CodeInput, CodeMaskLeavesTheInputWindowClear) {
    for (const char* keys : {"42\n<Enter>", "42\n<Esc>"}) {
        SCOPED_TRACE(keys);
        // Each round opens its own input window, so what the Enter round leaves cannot hide what
        // the Esc round does.
        const int16_t window = SWIND(int16_t{2}, int16_t{2}, int16_t{4}, int16_t{66}, int16_t{3}, int16_t{3});
        ASSERT_GT(window, 0);
        script(keys);
        int16_t code = 5, status = 9;
        KODMSK(int16_t{0}, int16_t{1}, code, status);
        for (int16_t r = 0; r < 2; ++r)
            EXPECT_EQ(screen::window_row(window, r).find_first_not_of(' '), std::string::npos)
                << screen::window_row(window, r);
        // Removed only after its rows have been read.
        RWIND();
    }
}

}  // namespace
