// Changes that find the block memory full: the global replacement, the
// column command and paste leave the file as it was, say so, and the
// dialog that asked stays.
#include "block/blocks.h"
#include "editor_fixture.h"
#include "platform/msgbox.h"
#include "recedit/linestore.h"

using editor_test::EditorTest;

namespace full_memory_test {

constexpr char kNotDone[] = "konnte nicht ausgef";

// Takes every free block of the block memory into a set of its own; the
// set, to give them back.
int16_t take_all_blocks() {
    const int16_t set = BLKDAUF(int16_t{0}, "", 0);
    EXPECT_GT(set, 0);
    while (BLKNEU(set, int16_t{32767}, int16_t{0}) > 0) {}
    plat::clear_recorded_boxes();
    return set;
}

bool editor_on_top() { return editor_test::editor_shown(editor_test::top_rows()); }

bool shown(const std::string& part) {
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows)
            if (r.find(part) != std::string::npos) return true;
    return false;
}

// The wait (from 1) at which a text was first shown, 0 when never.
int first_shown(const std::string& part, int from = 1) {
    const std::vector<editor_test::Rows>& all = editor_test::seen();
    for (size_t i = static_cast<size_t>(from - 1); i < all.size(); ++i)
        for (const std::string& r : all[i])
            if (r.find(part) != std::string::npos) return static_cast<int>(i) + 1;
    return 0;
}

// A file of 400 lines "alt alt": 3600 bytes, so that any growth of 500
// bytes needs a block more than the file holds.
std::string old_lines() {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "alt alt\r\n";
    return s;
}

// The block memory is taken at the second key wait (the command's dialog)
// and given back once the editor waits again after the message: then
// Alt+W writes what the store holds.
void full_from_second_wait(int16_t& filler) {
    editor_test::steps().assign(400, [&filler] {
        if (editor_test::waits() == 2) filler = take_all_blocks();
        if (filler > 0 && editor_on_top() && shown(kNotDone)) {
            BLKDZU(int16_t{2}, filler);
            filler = -1;
        }
    });
}

std::deque<std::string> typed(std::initializer_list<std::string> items) {
    std::deque<std::string> out;
    for (const std::string& item : items) {
        if (!item.empty() && item[0] == '<') {
            out.push_back(item);
            continue;
        }
        for (char c : item) out.push_back("'" + std::string(1, c));
    }
    return out;
}

TEST_F(EditorTest, GlobalReplaceWithoutRoomKeepsTheFileAndTheDialog) {
    CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
    write_file("R.TXT", old_lines());
    int16_t filler = 0;
    full_from_second_wait(filler);
    script("<Ctrl+F>\n<Alt+W>\n<Alt+X>");
    // Alt+G fails: the message, then the mask again, which Esc leaves.
    editor_test::box_keys() = typed({"alt", "<Tab>", "neuer", "<Alt+G>", "<Enter>", "<Esc>"});
    edit(9, "R.TXT");
    EXPECT_EQ(filler, -1) << "the message was shown and the editor waited again";
    const int told = first_shown(kNotDone);
    ASSERT_GT(told, 0);
    EXPECT_GT(first_shown("Ersetzen durch:", told + 1), told) << "the mask came again after the message";
    EXPECT_TRUE(editor_test::box_keys().empty());
    EXPECT_EQ(read_file("R.TXT"), old_lines());
}

// The caller of the replacement itself gets -1, and the store is as it was.
TEST_F(EditorTest, GlobalReplaceWithoutRoomAnswersFailure) {
    write_file("R.TXT", old_lines());
    std::string name = "R.TXT";
    name.resize(60, ' ');
    int16_t handle = 0, status = 0;
    int32_t count = 0;
    CDDLES(int16_t{0}, handle, name.data(), 60, count, status);
    ASSERT_EQ(status, 0);
    const int16_t filler = take_all_blocks();
    EXPECT_EQ(recedit::replace_all(handle, "alt", "neuer", false, 1, 400, false), -1);
    BLKDZU(int16_t{2}, filler);
    EXPECT_EQ(CDTIZ(int16_t{3}, handle), 400);
    for (const int32_t line : {1, 250, 400}) {
        char buf[100];
        int16_t length = 0;
        CDELES(handle, line, int16_t{1}, buf, sizeof buf, int16_t{100}, length, status);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))), "alt alt") << line;
    }
    EXPECT_EQ(recedit::replace_all(handle, "alt", "neu", false, 1, 400, false), 800);
}

// The column text reaches the end of the file's last block in the middle
// of the range: the lines done are taken back, the store is as it was.
TEST_F(EditorTest, ColumnInsertWithoutRoomTakesBackTheLinesDone) {
    CNFSHR(int16_t{2}, int16_t{12110}, "", int16_t{0});
    write_file("C.TXT", old_lines());
    int16_t status = -1;
    CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
    ASSERT_EQ(status, 0);
    std::string name = "C.TXT";
    name.resize(60, ' ');
    int16_t handle = 0;
    int32_t count = 0;
    CEDAUF(int16_t{1}, name.data(), 60, handle, count, status);
    ASSERT_EQ(status, 0);
    // Once the editor waits again after the message: what the store holds.
    int16_t filler = 0;
    int32_t unchanged = -1, lines = -1;
    editor_test::steps().assign(400, [&] {
        if (editor_test::waits() == 2) filler = take_all_blocks();
        if (filler > 0 && editor_on_top() && shown(kNotDone)) {
            BLKDZU(int16_t{2}, filler);
            filler = -1;
            lines = CDTIZ(int16_t{3}, handle);
            unchanged = 0;
            for (int32_t n = 1; n <= lines; ++n) {
                char buf[100];
                int16_t length = 0, st = 0;
                CDELES(handle, n, int16_t{1}, buf, sizeof buf, int16_t{100}, length, st);
                unchanged += std::string(buf, static_cast<size_t>(std::max<int16_t>(length, 0))) == "alt alt";
            }
            editor_test::script_waits() = editor_test::waits() - 1;  // the guard leaves now
        }
    });
    // Keys typed during the run would meet the stop key's check: none.
    script("<Ctrl+S>");
    editor_test::box_keys() = {"'-",       "'-",       "<Tab>", "<Home>",  "<Delete>", "<Delete>",
                               "<Delete>", "<Delete>", "'2",    "<Enter>", "<Enter>",  "<Enter>"};
    CE_EDIT(status);
    CEDEND();
    EXPECT_EQ(filler, -1);
    EXPECT_TRUE(shown(kNotDone));
    EXPECT_EQ(lines, 400);
    EXPECT_EQ(unchanged, 400);
    EXPECT_TRUE(editor_test::box_keys().empty());
    EXPECT_EQ(read_file("C.TXT"), old_lines());
}

}  // namespace full_memory_test
