// The editor run: results, the configuration record, window and menus.
#include "editor_fixture.h"

#include <cstring>

#include "velk/le.h"

using editor_test::EditorTest;

namespace {

// Runs the editor on scripted keys and checks its result code, the configuration record it leaves
// and the file it saves. In the scripted tests the keys are set before edit() runs, and what it
// returned or wrote is compared afterwards. The configuration test instead opens and closes the
// editor directly through CEEDIN and CEDEND.
struct ResultCase {
    const char* name;
    int16_t flags;
    const char* keys;
    int16_t result;
};

TEST_F(EditorTest, LeavingWithoutAFileGivesZeroOrEightWithEnde) {
    const ResultCase cases[] = {
        {"Alt+X leaves with 0", 8, "<Alt+X>", 0},
        {"Esc is Ende when the item is there", 8, "<Esc>", 8},
        {"without flag bit 3 Esc does nothing", 0, "<Esc>\n<Alt+X>", 0},
    };
    for (const ResultCase& c : cases) {
        script(c.keys);
        EXPECT_EQ(edit(c.flags), c.result) << c.name;
        // Each case must start from a fresh editor, so state from one run cannot affect the next.
        recedit::editor_reset();
    }
}

TEST_F(EditorTest, MissingOrOldConfigurationIsRewrittenWithDefaults) {
    uint8_t old[166] = {};
    velk::put_le16(old, 7000);
    for (int variant = 0; variant < 3; ++variant) {
        // Length 0 deletes the record, so the one rewritten in the previous pass cannot satisfy
        // this one; variant 0 stays in this state.
        CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{0});                      // missing
        if (variant == 1) CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{166});  // old version
        if (variant == 2) CNFSHR(int16_t{2}, int16_t{12110}, old, int16_t{100});  // short
        // Starts nonzero so that the 0 checked below must come from CEEDIN.
        int16_t status = -1;
        CEEDIN(int16_t{0}, int16_t{0}, int16_t{2}, int16_t{0}, int16_t{0}, int16_t{15}, int16_t{60}, status);
        ASSERT_EQ(status, 0);
        CEDEND();
        uint8_t rec[200] = {};
        // CNFLES returns the smaller of stored and given length, so asking for 200 and getting 166
        // proves the stored size exactly.
        ASSERT_EQ(CNFLES(int16_t{2}, int16_t{12110}, rec, int16_t{200}), 166) << variant;
        EXPECT_EQ(velk::get_i16(rec), 7500);
        EXPECT_EQ(velk::get_i16(rec + 2), 5);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 4), 160), std::string(160, ' '));
        EXPECT_EQ(velk::get_i16(rec + 164), 1024);
    }
}

TEST_F(EditorTest, EditedFileIsSavedOnLeaveAndReportsAChange) {
    write_file("A.TXT", editor_test::numbered_lines(3));
    script("<Down>\nX\n<Alt+X>");
    // The answer to the save question has to be waiting before edit() runs.
    editor_test::box_keys() = {"j"};
    EXPECT_EQ(edit(9, "A.TXT"), 1);
    EXPECT_EQ(read_file("A.TXT"), "Zeile 1\r\nXZeile 2\r\nZeile 3\r\n");
    // The question shows both of its lines.
    bool asked = false;
    // Both phrases must appear in the same captured screen; the "|" between rows keeps a match
    // from spanning two rows.
    for (const editor_test::Rows& rows : editor_test::seen()) {
        std::string all;
        for (const std::string& r : rows) all += r + "|";
        if (all.find("Die Datei") != std::string::npos && all.find("Sollen diese") != std::string::npos) asked = true;
    }
    EXPECT_TRUE(asked);
}

}  // namespace
