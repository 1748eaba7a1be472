// The column command: a text inserted before, or written over, a column of
// every line (an empty line is padded up to the column).
#include "editor_fixture.h"

using editor_test::EditorTest;

namespace {

TEST_F(EditorTest, ColumnTextIsInsertedOrWrittenOverEveryLine) {
    struct Case {
        const char* name;
        const char* keys;  // before Ctrl+S
        std::string after;
    } cases[] = {
        {"inserted before column 2", "", "a--bc\r\n --\r\nd--ef\r\n"},
        {"written over column 2", "<Insert>\n", "a--\r\n --\r\nd--\r\n"},
    };
    for (const Case& c : cases) {
        CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
        write_file("C.TXT", "abc\r\n\r\ndef\r\n");
        script(std::string(c.keys) + "<Ctrl+S>\n<Alt+X>");
        editor_test::box_keys() = {"'-", "'-", "<Tab>", "<Home>", "'2", "<Enter>", "<Enter>", "j"};
        edit(9, "C.TXT");
        EXPECT_EQ(read_file("C.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

}  // namespace
