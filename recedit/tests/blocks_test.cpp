// Blocks of the editor: marks, copy, cut and paste through the clipboard.
#include "editor_fixture.h"

#include "velk/le.h"

#include "screen/clipboard.h"

using editor_test::EditorTest;

namespace {

// Opens the clipboard with 1 and stores the text with a closing zero byte that the size counts, so
// "alt" goes in as 4 bytes. A failed open ends only this helper: ASSERT_GE returns from here and
// the calling test runs on.
void put_clipboard(const std::string& text) {
    std::string buf = text + '\0';
    ASSERT_GE(CLP_INI(int16_t{1}), 0);
    const int32_t format = screen::kClpOemText, size = static_cast<int32_t>(buf.size());
    CLP_SETD(format, velk::to_addr(buf.data()), size);
    CLP_END();
}

std::string get_clipboard() {
    if (CLP_INI(int16_t{0}) < 0) return "<none>";
    const int32_t size = CLP_FMTSIZE(screen::kClpOemText);
    // One zero byte more than the reported size, so the search for the terminator below finds one
    // even when the stored text has none.
    std::string buf(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
    if (size > 0) CLP_GETD(screen::kClpOemText, velk::to_addr(buf.data()), size);
    CLP_END();
    return buf.substr(0, buf.find('\0'));
}

// Writes the 166-byte configuration record 12110: 7500 at offset 0, the flags at 2 and the line
// length at 164, each as a little-endian word, with blanks between. The default flags 5 leave out
// bit 2, so no line numbers are shown.
void set_clip_length(int16_t length, int16_t flags = 5) {
    uint8_t rec[166];
    std::memset(rec, ' ', sizeof rec);
    velk::put_le16(rec, 7500);
    velk::put_le16(rec + 2, static_cast<uint16_t>(flags));
    velk::put_le16(rec + 164, static_cast<uint16_t>(length));
    CNFSHR(int16_t{2}, int16_t{12110}, rec, int16_t{166});
}

struct PasteCase {
    const char* name;
    int16_t clip_length;
    std::string clipboard;
    const char* keys;  // to the target line
    std::string after;
};

// A piece without blanks is cut hard at the length: 26 letters at length 3 give eight full lines
// and "yz". Where a blank is in reach, it gives way to the two-byte line end. The lines behind the
// target must come out unchanged, however many lines the paste adds.
TEST_F(EditorTest, PasteBreaksLongLinesAndOverwritesNothingBehind) {
    const std::string five = "eins\r\nzwei\r\ndrei\r\nvier\r\nfuenf\r\n";
    const PasteCase cases[] = {
        {"one character without line end before line 3", 1024, "Q", "<Down>\n<Down>",
         "eins\r\nzwei\r\nQ\r\ndrei\r\nvier\r\nfuenf\r\n"},
        {"25 characters without blanks at length 10", 10, "ABCDEFGHIJKLMNOPQRSTUVWXY", "",
         "ABCDEFGHIJ\r\nKLMNOPQRST\r\nUVWXY\r\n" + five},
        {"breaks at the last blank: each break one byte more", 10, "aaaa bbbb cccc dddd\r\nkurz\r\n", "<Down>",
         "eins\r\naaaa bbbb\r\ncccc dddd\r\nkurz\r\nzwei\r\ndrei\r\nvier\r\nfuenf\r\n"},
        {"many breaks before the last line", 3, "abcdefghijklmnopqrstuvwxyz", "<Down>\n<Down>\n<Down>\n<Down>",
         "eins\r\nzwei\r\ndrei\r\nvier\r\nabc\r\ndef\r\nghi\r\njkl\r\nmno\r\npqr\r\nstu\r\nvwx\r\nyz\r\nfuenf\r\n"},
    };
    for (const PasteCase& c : cases) {
        set_clip_length(c.clip_length);
        write_file("B.TXT", five);
        put_clipboard(c.clipboard);
        // Steps are separated by line ends; the condition keeps an empty step out of the script
        // when a case has no keys of its own.
        script(std::string(c.keys) + (*c.keys ? "\n" : "") + "<Ctrl+V>\n<Alt+X>");
        // Answers the save question that Alt+X brings for a changed file; the comparison below
        // reads the saved file.
        editor_test::box_keys() = {"j"};
        EXPECT_EQ(edit(9, "B.TXT"), 1) << c.name;
        EXPECT_EQ(read_file("B.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, ClipboardOptionOffersMinimumMaximumAndTheVisibleWidth) {
    struct Case {
        const char* name;
        std::deque<std::string> keys;
        int16_t stored;     // -1: the visible width of the full-screen window
        int16_t flags = 5;  // configuration flags (2: line numbers shown)
    } cases[] = {
        {"typed", {"<F10>", "'1", "'2", "<Alt+Enter>"}, 12},
        {"(Minimalwert) from the list", {"<F2>", "<Enter>", "<Alt+Enter>"}, 1},
        {"(sichtb. Bereich) from the list", {"<F2>", "<Down>", "<Down>", "<Enter>", "<Alt+Enter>"}, -1},
        {"(sichtb. Bereich) with line numbers", {"<F2>", "<Down>", "<Down>", "<Enter>", "<Alt+Enter>"}, -1, 7},
    };
    for (const Case& c : cases) {
        // 500 is none of the expected values, so an option that was not stored shows up as a
        // difference.
        set_clip_length(500, c.flags);
        write_file("C.TXT", "x\r\n");
        int16_t visible = 0;
        // Taken at the first wait, while the editor's window is open, because the width depends on
        // what that window shows. With line numbers CEEIZ gives 5, which leaves 78 - 1 - 5 = 72
        // columns.
        editor_test::steps() = {[&] { visible = static_cast<int16_t>(78 - 1 - CEEIZ(int16_t{11})); }};
        script("<Alt+I>\n<Alt+X>");
        editor_test::box_keys() = c.keys;
        edit(11, "C.TXT");
        uint8_t rec[166] = {};
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{166}), 166);
        EXPECT_EQ(velk::get_i16(rec + 164), c.stored < 0 ? visible : c.stored) << c.name;
        if (c.flags == 7) {
            EXPECT_EQ(visible, 78 - 1 - 5) << c.name;  // the numbers were shown
        }
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, PasteIsTakenBackWithF9) {
    write_file("B.TXT", "eins\r\nzwei\r\n");
    put_clipboard("neu1\r\nneu2\r\n");
    // A single F9 has to take back both pasted lines.
    script("<Down>\n<Ctrl+V>\n<F9>\n<Alt+X>");
    editor_test::box_keys() = {"j"};
    edit(9, "B.TXT");
    EXPECT_EQ(read_file("B.TXT"), "eins\r\nzwei\r\n");
}

// The clipboard and file expected after the keys; the clipboard holds "alt" beforehand, so a case
// expecting "alt" shows that nothing was copied.
struct MarkCase {
    const char* name;
    const char* keys;
    std::string clipboard;
    std::string after;
};

TEST_F(EditorTest, MarksGiveTheRangeOfCopyAndCut) {
    const std::string five = "eins\r\nzwei\r\ndrei\r\nvier\r\nfuenf\r\n";
    const MarkCase cases[] = {
        {"copy with only mark 1 copies that line", "<Down>\n<Alt+M>\n<Down>\n<Ctrl+C>", "zwei\r\n", five},
        {"copy of a marked range", "<Down>\n<Alt+M>\n<Down>\n<Down>\n<Alt+M>\n<Ctrl+C>", "zwei\r\ndrei\r\nvier\r\n",
         five},
        {"marks are put in order", "<Down>\n<Down>\n<Alt+M>\n<Up>\n<Alt+M>\n<Ctrl+X>", "zwei\r\ndrei\r\n",
         "eins\r\nvier\r\nfuenf\r\n"},
        {"a third Alt+M starts anew", "<Alt+M>\n<Down>\n<Alt+M>\n<Down>\n<Down>\n<Alt+M>\n<Ctrl+X>", "vier\r\n",
         "eins\r\nzwei\r\ndrei\r\nfuenf\r\n"},
        {"cut of the last lines", "<Down>\n<Down>\n<Down>\n<Alt+M>\n<Down>\n<Alt+M>\n<Ctrl+X>", "vier\r\nfuenf\r\n",
         "eins\r\nzwei\r\ndrei\r\n"},
        {"delete of a block leaves the clipboard", "<Alt+M>\n<Delete>", "alt", "zwei\r\ndrei\r\nvier\r\nfuenf\r\n"},
    };
    for (const MarkCase& c : cases) {
        write_file("M.TXT", five);
        put_clipboard("alt");
        script(std::string(c.keys) + "\n<Alt+X>");
        // Used only where the file was changed; the copy cases leave without a question.
        editor_test::box_keys() = {"j"};
        edit(9, "M.TXT");
        EXPECT_EQ(get_clipboard(), c.clipboard) << c.name;
        EXPECT_EQ(read_file("M.TXT"), c.after) << c.name;
        recedit::editor_reset();
    }
}

}  // namespace

namespace {

// "Ausschneiden" cuts only what reached the clipboard: with a heap too full
// for the copy the clipboard keeps its text, the lines stay, and a beep says
// so; with room the lines go to the clipboard and out of the file.
TEST_F(EditorTest, ACutThatCannotReachTheClipboardDeletesNothing) {
    // The two marked lines with their line ends make 2004 bytes, more than the 1500 allowed in the
    // failing case. A limit of 0 means no limit.
    const std::string a(1000, 'A'), b(1000, 'B');
    const std::string file = a + "\r\n" + b + "\r\nkurz\r\n";
    struct Case {
        uint32_t largest;  // the largest block the heap has left during the cut
        std::string clipboard, after;
        int32_t beeps;
    } cases[] = {
        {1500, "alt", file, 1},
        {0, a + "\r\n" + b + "\r\n", "kurz\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        write_file("G.TXT", file);
        put_clipboard("alt");
        int32_t beeps = 0;
        editor_test::Rows shown;
        // Lines 1 and 2 marked; the heap fills before Ctrl+X is taken and
        // has room again at the next wait.
        editor_test::steps() = {nullptr, nullptr, nullptr,
                                [&] {
                                    // The beep counter keeps running, so its value before the cut
                                    // is held here and subtracted at the next wait.
                                    beeps = screen::beep_count();
                                    block::set_heap_limit(c.largest);
                                },
                                [&] {
                                    block::set_heap_limit(0);
                                    beeps = screen::beep_count() - beeps;
                                    // The rows on display right after the cut, before Alt+X closes
                                    // the editor.
                                    shown = editor_test::seen().back();
                                }};
        script("<Alt+M>\n<Down>\n<Alt+M>\n<Ctrl+X>\n<Alt+X>");
        editor_test::box_keys() = {"j"};
        edit(9, "G.TXT");
        // Lifted again in case the run ended before the step that does it; the limit would
        // otherwise reach into later cases.
        block::set_heap_limit(0);
        EXPECT_EQ(get_clipboard(), c.clipboard);
        EXPECT_EQ(read_file("G.TXT"), c.after);
        EXPECT_EQ(beeps, c.beeps);
        bool first_shown = false;
        // Ten letters are enough to know the line by, since a row shows only part of its 1000.
        for (const std::string& row : shown) first_shown = first_shown || row.find("AAAAAAAAAA") != std::string::npos;
        // The screen must agree with the file: the A line is still displayed after the refused cut
        // and gone after the other.
        EXPECT_EQ(first_shown, c.largest != 0);
        recedit::editor_reset();
    }
}

}  // namespace

namespace {

// "Kopieren" that cannot reach the clipboard (the heap too full for the
// copy) says so: the clipboard keeps its text, the file is as it was, and
// the marks stay, so that Ctrl+C with room again copies the marked lines.
TEST_F(EditorTest, ACopyThatCannotReachTheClipboardIsTold) {
    const std::string a(1000, 'A'), b(1000, 'B');
    const std::string file = a + "\r\n" + b + "\r\nkurz\r\n";
    write_file("G.TXT", file);
    put_clipboard("alt");
    std::string after_first;
    // Lines 1 and 2 marked; the heap fills before the first Ctrl+C is taken
    // and has room again at the next wait (the message).
    editor_test::steps() = {nullptr, nullptr, nullptr, [] { block::set_heap_limit(1500); },
                            [&] {
                                block::set_heap_limit(0);
                                // Read while the message waits, before the second Ctrl+C can
                                // replace the text.
                                after_first = get_clipboard();
                            }};
    script("<Alt+M>\n<Down>\n<Alt+M>\n<Ctrl+C>\n<Ctrl+C>\n<Alt+X>");
    // One key, for the message alone: an unchanged file is left without a save question. That the
    // queue is empty at the end shows that the message did come and took it.
    editor_test::box_keys() = {"<Enter>"};
    edit(9, "G.TXT");
    block::set_heap_limit(0);
    EXPECT_EQ(after_first, "alt") << "nothing reached the clipboard";
    bool told = false;
    for (const editor_test::Rows& rows : editor_test::seen())
        for (const std::string& r : rows) told = told || r.find("nicht in die Zwischenablage") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(editor_test::box_keys().empty());
    // No Alt+M comes between the two copies, so both lines can arrive only if the failed copy left
    // the marks standing.
    EXPECT_EQ(get_clipboard(), a + "\r\n" + b + "\r\n") << "the marks stayed for the second copy";
    EXPECT_EQ(read_file("G.TXT"), file);
}

}  // namespace
