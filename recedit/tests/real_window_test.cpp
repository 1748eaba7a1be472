// The editor in a real window: keys sent through a virtual X server that
// the test starts, as a user's keyboard gives them (Alt goes down and up as
// a key of its own). Without Xvfb the tests are skipped.
#include "editor_fixture.h"
#include "x11_strokes.h"
#include "xvfb_server.h"

namespace {

using editor_test::EditorTest;
using plat_test::key_down;
using plat_test::key_up;
using plat_test::Stroke;

class EditorOnX11 : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        const std::string why = xvfb_.start(400);
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(xvfb_.open_window(640, 400), 0);
    }
    void TearDown() override {
        plat::display_reset();
        xvfb_.stop();
        EditorTest::TearDown();
    }
    plat_test::XvfbServer xvfb_;
};

// Each group of strokes is struck when the editor next waits for a key; the
// editor is left with Alt+W and Alt+X after them (and, should those keys
// fail, by the fixture's guard, which answers "no" to saving).
TEST_F(EditorOnX11, AltWithAnItemsLetterAndWithACodeOnTheNumberPad) {
    const Stroke alt_down = key_down("Alt_L"), alt_up = key_up("Alt_L");
    using Group = std::vector<Stroke>;
    struct Case {
        const char* name;
        std::vector<Group> groups;
        const char* after;  // the file
    } cases[] = {
        {"a typed letter", {{{"y"}}}, "yabc\r\n"},
        {"Alt with keypad 1 3 2 inserts code 132",
         {{alt_down, {"KP_1"}, {"KP_3"}, {"KP_2"}, alt_up}},
         "\x84"
         "abc\r\n"},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});  // insert mode
        write_file("K.TXT", "abc\r\n");
        std::vector<Group> groups = c.groups;
        groups.push_back({alt_down, {"w"}, alt_up});
        groups.push_back({alt_down, {"x"}, alt_up});
        editor_test::seen().clear();
        editor_test::waits() = 0;
        editor_test::script_waits() = static_cast<int>(groups.size());
        editor_test::steps().clear();
        for (const Group& g : groups) editor_test::steps().push_back([g] { plat_test::strike(g); });
        edit(9, "K.TXT");
        EXPECT_EQ(read_file("K.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

}  // namespace
