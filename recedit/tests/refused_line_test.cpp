// The store refuses the cursor line, a break or a join (the block memory
// is full): the user is told, the typed text stays on screen and reaches
// the file once there is room, and F9 takes back only changes that were
// made.
#include "block/blocks.h"
#include "editor_fixture.h"
#include "platform/msgbox.h"
#include "recedit/linestore.h"

using editor_test::EditorTest;

namespace refused_line_test {

constexpr char kNotStored[] = "konnte nicht gespeichert werden";
constexpr char kNotDone[] = "konnte nicht ausgef";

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

// A file whose image (with its closing byte 26) fills one block exactly: a
// line that grows needs a block more.
std::string one_block() {
    std::string s;
    for (int i = 0; i < 409; ++i) s += "abcdefgh\r\n";
    s += "vwx\r\n";
    return s;
}

// The block memory is taken at the first key wait and given back once the
// editor waits again after the message (filler -1, the rows then shown). A
// message whose box could not open is never seen: the memory is then given
// back at the wait before the script's last two keys (filler -2), so that
// the editor can still be left.
struct Refusal {
    int16_t filler = 0;
    editor_test::Rows after;
};
void refuse_until_told(Refusal& r, const char* told, int last_wait) {
    editor_test::steps().assign(400, [&r, told, last_wait] {
        if (editor_test::waits() == 1) r.filler = take_all_blocks();
        if (r.filler > 0 && editor_on_top() && shown(told)) {
            BLKDZU(int16_t{2}, r.filler);
            r.filler = -1;
            r.after = editor_test::top_rows();
        } else if (r.filler > 0 && editor_test::waits() >= last_wait) {
            BLKDZU(int16_t{2}, r.filler);
            r.filler = -2;
        }
    });
}

bool row_starts(const editor_test::Rows& rows, const std::string& text) {
    for (const std::string& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

// Typed at the end of line 1, then Down: the store has no room. The text
// stays, the cursor with it; Down again once there is room stores it.
TEST_F(EditorTest, ALineTheStoreRefusesKeepsItsTextAndIsStoredLater) {
    write_file("L.TXT", one_block());
    Refusal r;
    refuse_until_told(r, kNotStored, 6);
    script("<End>\n'X\n'Y\n<Down>\n<Down>\n<Alt+W>\n<Alt+X>");
    editor_test::box_keys() = {"<Enter>"};
    edit(9, "L.TXT");
    EXPECT_EQ(r.filler, -1) << "the refusal was told";
    EXPECT_TRUE(row_starts(r.after, "abcdefghXY")) << "the typed text is still on screen";
    std::string want = one_block();
    want.insert(8, "XY");
    EXPECT_EQ(read_file("L.TXT"), want);
}

// A break (Enter) the store refuses: told, the file as it was, and F9
// afterwards has no step to take back, so it joins no lines the user never
// joined.
TEST_F(EditorTest, ARefusedBreakLeavesNoUndoStep) {
    const struct {
        const char* what;
        const char* keys;
    } cases[] = {
        {"break", "<Right>\n<Right>\n<Right>\n<Enter>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("J.TXT", one_block());
        Refusal r;
        refuse_until_told(r, kNotDone, 6);
        script(std::string(c.keys) + "<F9>\n<Alt+W>\n<Alt+X>");
        editor_test::box_keys() = {"<Enter>"};
        edit(9, "J.TXT");
        EXPECT_EQ(r.filler, -1) << "the refusal was told";
        EXPECT_EQ(read_file("J.TXT"), one_block());
        recedit::editor_reset();
        recedit::undo_reset();
        recedit::reset();
    }
}

// Ten lines changed in place (no growth), then an eleventh grown while the
// store has no room: told, and no step is recorded for it, so F9 (after
// the line itself) takes back all ten changes and the file is as before.
TEST_F(EditorTest, ARefusedLineLeavesNoUndoStepAndDropsNoOlderOne) {
    write_file("U.TXT", one_block());
    int16_t filler = 0;
    editor_test::steps().assign(400, [&filler] {
        // Wait 34 takes the Down that stores the grown line.
        if (editor_test::waits() == 34) filler = take_all_blocks();
        if (filler > 0 && editor_on_top() && shown(kNotStored)) {
            BLKDZU(int16_t{2}, filler);
            filler = -1;
        }
    });
    std::string keys = "<Insert>\n";
    for (int i = 0; i < 10; ++i) keys += "Z\n<Home>\n<Down>\n";
    keys += "<Insert>\n'X\n<Down>\n";
    for (int i = 0; i < 11; ++i) keys += "<F9>\n";
    script(keys + "<Alt+W>\n<Alt+X>");
    editor_test::box_keys() = {"<Enter>"};
    edit(9, "U.TXT");
    EXPECT_EQ(filler, -1) << "the refusal was told";
    EXPECT_EQ(read_file("U.TXT"), one_block());
}

}  // namespace refused_line_test
