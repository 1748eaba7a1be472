// Masks: the mask text laid out in a window, the field table of the mask
// object, the dialog's result for scripted keys, and the hooks that let
// texts and buttons stand at mask fields.
#include <gtest/gtest.h>

#include "alloc_walk.h"
#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/vmb.h"
#include "help_check.h"
#include "mask_fixture.h"
#include "screen/keyfield.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/help.h"
#include "velk/ptext_screen.h"

namespace mask_test {
namespace {

using velk::texttab::Text;

// Four rows of twenty columns: a title, an empty line (which must not take
// a row), two labelled fields, a line too long for the mask and one line
// more than the mask has rows.
const std::string kFourRows = mask_text(4, 20, {{1, 10, 5}, {2, 10, 8, 7}},
                                        {"Titel", "", "Name:", "Nummer:", "Eine Zeile, die zu lang ist", "zuviel"});

TEST_F(MaskTest, MaskTextIsLaidOutAtItsOffsetInTheActiveWindow) {
    texts({{kMask, kFourRows}});
    const int16_t mask = mask_new(0, kMask, 2, 5);
    ASSERT_GT(mask, 0);
    EXPECT_EQ(row(2).substr(5, 6), "Titel ");
    EXPECT_EQ(row(3).substr(5, 6), "Name: ");
    EXPECT_EQ(row(4).substr(5, 8), "Nummer: ");
    EXPECT_EQ(row(5).substr(5, 21), "Eine Zeile, die zu l ");  // cut to the mask's 20 columns
    EXPECT_EQ(row(6).substr(5, 6), "      ");                  // the mask has four rows

    // Field positions are moved by the offset; MASKEP passes plain positions through.
    struct Case {
        int16_t field, column, row, out_column;
    } cases[] = {{1, -1, 3, 15}, {2, -1, 4, 15}, {3, -1, 0, 0}, {7, 12, 7, 12}};
    for (const Case& c : cases) {
        int16_t r = -9, col = -9;
        MASKEP(c.field, c.column, r, col);
        EXPECT_EQ(r, c.row) << c.field;
        EXPECT_EQ(col, c.out_column) << c.field;
    }
    // Length and attribute byte, widened with sign (the texts' 255 is -1).
    int16_t length = 0, attribute = 0;
    MSK_FORM(int16_t{1}, length, attribute);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(attribute, -1);
    MSK_FORM(int16_t{2}, length, attribute);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(attribute, 7);

    int16_t rows = 0, columns = 0;
    EXPECT_EQ(MSK_BLOCK(kMask, rows, columns), 0);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(columns, 20);
    EXPECT_EQ(MSK_LOE(mask), 0);
    EXPECT_EQ(screen::window_count(), 1);  // no window of its own
}

TEST_F(MaskTest, TextThatIsNoMaskIsRefusedWithAProtocolLine) {
    texts({{kMask, kFourRows}, {kNotMask, "Hallo Welt, keine Maske"}});
    EXPECT_EQ(mask_new(0, kNotMask, 0, 0), -2);
    EXPECT_NE(protocol().find("*** MSK_NEU:keine Maske 30201"), std::string::npos) << protocol();
    EXPECT_EQ(mask_new(0, kMissing, 0, 0), -1);  // the reader's status
    int16_t mode = 1, zero = 0;
    EXPECT_EQ(POZ_HAND(mode, "MSK_FUNK", 8, zero), 0);
}

TEST_F(MaskTest, SecondMaskForTheActiveWindowReplacesTheFirst) {
    texts({{kMask, kFourRows}});
    const int16_t first = mask_new(0, kMask, 0, 0);
    ASSERT_GT(first, 0);
    const int16_t second = mask_new(0, kMask, 10, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(protocol().find("*** MSK_NEU:schon Maske f\x81r aktuelles Fenster"), std::string::npos) << protocol();
    velk::addr32_t rec = 0;
    if (first != second) {
        EXPECT_EQ(POZ_ZEIG(first, rec), screen::kPozUnknown);
    }
    int16_t r = 0, c = 0;
    MASKEP(int16_t{1}, int16_t{-1}, r, c);
    EXPECT_EQ(r, 11);
    EXPECT_EQ(MSK_LOE(second), 0);
    EXPECT_EQ(MSK_LOE(second), screen::kPozUnknown);
    EXPECT_EQ(MSK_FELD(int16_t{1}, int16_t{5}, int16_t{1}, second), screen::kPozUnknown);
}

TEST_F(MaskTest, OwnWindowHoldsTheMaskAndClosesWithIt) {
    texts({{kMask, kFourRows}});
    const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask, 5, 10);
    ASSERT_GT(mask, 0);
    ASSERT_EQ(screen::window_count(), 2);
    const int16_t top = screen::window_at(2)->number;
    EXPECT_EQ(row(0, top).substr(0, 5), "Titel");
    EXPECT_EQ(row(1, top).substr(0, 5), "Name:");
    int16_t r = 0, c = 0;
    MASKEP(int16_t{2}, int16_t{-1}, r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 10);
    EXPECT_EQ(MASKER(), 0);
    EXPECT_EQ(screen::window_count(), 1);
}

TEST_F(MaskTest, BindingAndTheFieldTableStayWithinTheMask) {
    texts({{kMask, kFourRows}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    // Two fields: a count of 3 binds fields 1 and 2 and stops.
    EXPECT_EQ(bind(mask, 77, 1, 3), 3);
    EXPECT_EQ(bind(mask, 0, 0, 0), 2);      // count 0: the bound count
    EXPECT_EQ(bind(mask, 5, 0, 0x101), 0);  // a field number below 1 binds nothing
    // Message 200 asking for more fields than the record holds keeps its size.
    int16_t count = 5000;
    EXPECT_EQ(MSK_BEARB(int16_t{200}, mask, count), 0);
    EXPECT_EQ(bind(mask, 0, 0, 0), 0);
    EXPECT_EQ(bind(mask, 12, 2, 0x101), 3);  // key 12 at field 2
    EXPECT_EQ(bind(mask, 12, 3, 1), 3);      // field 3 does not exist
    int16_t r = -1, c = -1;
    MASKEP(int16_t{3}, int16_t{-1}, r, c);
    EXPECT_EQ(r, 0);
    // Unbound fields answer 0 to a field call.
    int16_t a = 0, b = 0;
    EXPECT_EQ(MSK_FCALL(int16_t{150}, int16_t{1}, &a, &b, mask), 0);
    EXPECT_EQ(MSK_FCALL(int16_t{150}, int16_t{2}, &a, &b, mask), 0);  // a key slot is no object
}

// A mask kept in a block file at a byte position; what follows it in the
// set (another record) is not part of the mask.
TEST_F(MaskTest, MaskFromABlockFile) {
    ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    const int16_t set = BLKDAUF(int16_t{0}, "", 0);
    ASSERT_GT(set, 0);
    const std::string record =
        mask_text(2, 12, {{1, 6, 4}}, {"Block", "Feld:"}) + "Fremd" + std::string(1, '\0') + "Satz";
    const int32_t position = 5000;  // in the second block
    ASSERT_EQ(BLK_DSHR(set, position, velk::to_addr(record.data()), static_cast<int16_t>(record.size())),
              static_cast<int16_t>(record.size()));
    const int16_t mask = mask_new(velk::mask::kFromBlockFile, set, 3, 1, position);
    ASSERT_GT(mask, 0);
    EXPECT_EQ(row(3).substr(1, 6), "Block ");
    EXPECT_EQ(row(4).substr(1, 6), "Feld: ");
    EXPECT_EQ(row(5).substr(1, 6), "      ");
    int16_t r = 0, c = 0;
    MASKEP(int16_t{1}, int16_t{-1}, r, c);
    EXPECT_EQ(r, 4);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(mask_new(velk::mask::kFromBlockFile, set, 0, 0, 20), -2);  // no "MK" there
    MSK_LOE(mask);
    block::vmb_reset();
    block::blocks_reset();
}

// A text window position given as a field number lands at that field.
TEST_F(MaskTest, TextsAndButtonsFindTheirPlaceThroughTheMask) {
    texts({{kMask, kFourRows}, {30202, "Hinweis"}});
    ASSERT_GT(mask_new(0, kMask, 0, 0), 0);
    const int16_t field = 2, at_field = -1, n = 30202;
    PTEXTV(field, at_field, n);
    EXPECT_EQ(row(2).substr(10, 7), "Hinweis");
}

// The help id in force while a box waits (-1: no box waited yet).
static int16_t g_help_in_box = -1;
static int32_t note_help_in_box(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    if (message != screen::kInpMsgStart || screen::window_count() == 0) return 0;
    const WindowRecord& w = *screen::window_at(screen::window_count());
    for (int16_t r = 0; r < w.bottom - w.top; ++r)
        if (screen::window_row(w.number, r).find("Die Daten wurden ge") != std::string::npos) {
            const int16_t now = IHILFE(int16_t{0});
            IHILFE(now);
            g_help_in_box = now;
        }
    return 0;
}

// Mode 2 asks 960 before a changed mask is cancelled, with help id 0.
TEST_F(MaskTest, CancellingAChangedMaskAsksWithHelpZero) {
    texts({{kMask, kFourRows}});
    ASSERT_NO_FATAL_FAILURE(screen_test::add_input_object(note_help_in_box));
    int16_t first = 12;
    const int16_t mask = mask_new(0, kMask, 0, 0);
    ASSERT_GT(mask, 0);
    const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll;
    const int16_t f1 = EDT_INT(int16_t{0}, int16_t{5}, options, velk::to_addr(&first), int16_t{2}, int16_t{1});
    ASSERT_GT(f1, 0);
    bind(mask, f1, 1);
    velk_test::allow_missing_help(777);  // any id: only which one holds counts
    const int16_t mask_help = IHILFE(int16_t{777});
    g_help_in_box = -1;
    script("34\n<Esc>\nj");
    EXPECT_EQ(run(mask, 2), velk::mask::kCancelled);
    EXPECT_EQ(g_help_in_box, 0);
    EXPECT_EQ(IHILFE(mask_help), 777);  // given back after the box
    EXPECT_EQ(first, 12);
    MSK_LOE(mask);
    POZ_LOE(f1);
}

// One integer field and one more: the result of the dialog and the value
// that stays in the variable.
TEST_F(MaskTest, DialogResultForScriptedKeys) {
    texts({{kMask, kFourRows}});
    struct Case {
        const char* keys;
        int16_t result, first, second;
    } cases[] = {
        {"<Alt+Enter>", 0, 12, 3},             // nothing changed
        {"34\n<Alt+Enter>", 1, 34, 3},         // the whole text is replaced
        {"34\n<Tab>\n<Alt+Enter>", 1, 34, 3},  // left by Tab first
        {"<Tab>\n7\n<Alt+Enter>", 1, 12, 7},
        {"34\n<Tab>\n7\n<Esc>", 9, 12, 3},  // cancelled: both restored
        {"<Tab>\n<Shift+Tab>\n5\n<Alt+Enter>", 1, 5, 3},
        {"<Tab>\n<Tab>\n7\n<Alt+Enter>", 1, 12, 7},  // no field after the last: it keeps the focus
        {"<Shift+Tab>\n7\n<Alt+Enter>", 1, 7, 3},
    };
    for (const Case& c : cases) {
        int16_t first = 12, second = 3;
        const int16_t mask = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask, 0);
        const int16_t no_flags = 0, options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2;
        const int16_t f1 = EDT_INT(no_flags, int16_t{5}, options, velk::to_addr(&first), size, int16_t{1});
        const int16_t f2 = EDT_INT(no_flags, int16_t{5}, options, velk::to_addr(&second), size, int16_t{2});
        ASSERT_GT(f1, 0);
        ASSERT_GT(f2, 0);
        EXPECT_EQ(bind(mask, f1, 1), 2);
        EXPECT_EQ(bind(mask, f2, 2), 3);
        script(c.keys);
        EXPECT_EQ(run(mask), c.result) << c.keys;
        EXPECT_EQ(first, c.first) << c.keys;
        EXPECT_EQ(second, c.second) << c.keys;
        EXPECT_EQ(MSK_LOE(mask), 0);
        POZ_LOE(f1);
        POZ_LOE(f2);
    }
}

// The input pass of a mask without fields waits for an exit key only.
TEST_F(MaskTest, MaskWithoutBoundFieldsWaitsForAnExitKey) {
    texts({{kMask, kFourRows}});
    const int16_t mask = mask_new(0, kMask, 0, 0);
    script("a\n<Tab>\n<Click 1 10>\n<Alt+Enter>");
    int16_t key = 0;
    EXPECT_EQ(MSK_BEARB(int16_t{0}, mask, key), 0);
    EXPECT_EQ(key, 10);
}

// In a window of its own the fields are key fields: a click moves the focus.
TEST_F(MaskTest, ClickOnAFieldGivesItTheFocus) {
    texts({{kMask, kFourRows}});
    int16_t first = 1, second = 2;
    const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask, 5, 10);
    ASSERT_GT(mask, 0);
    const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2, zero = 0;
    const int16_t f1 = EDT_INT(zero, int16_t{5}, options, velk::to_addr(&first), size, int16_t{1});
    const int16_t f2 = EDT_INT(zero, int16_t{5}, options, velk::to_addr(&second), size, int16_t{2});
    bind(mask, f1, 1);
    bind(mask, f2, 2);
    // Field 2 stands at row 2, column 10 of the window at (5, 10).
    script("<Click 7 21>\n<End>\n9\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 29);
    MSK_LOE(mask);
}

// The standard buttons stand centred on the fields after the bound ones.
TEST_F(MaskTest, StandardButtonsAreBoundBehindTheFields) {
    texts({{kMask, mask_text(5, 30, {{1, 2, 6}, {3, 8, 1}, {3, 20, 1}}, {"Wert:", " ", " ", " ", " "})}});
    int16_t value = 4;
    const int16_t mask = mask_new(velk::mask::kOwnWindow | velk::mask::kStandardButtons, kMask, 2, 2);
    ASSERT_GT(mask, 0);
    const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2, zero = 0;
    const int16_t f1 = EDT_INT(zero, int16_t{6}, options, velk::to_addr(&value), size, int16_t{1});
    bind(mask, f1, 1);
    // Tab to "OK", Enter on the marked button; then Esc through "Abbruch".
    script("8\n<Tab>\n<Enter>");
    EXPECT_EQ(run(mask), 1);
    EXPECT_EQ(value, 8);
    ASSERT_FALSE(seen().empty());
    const std::vector<std::string>& rows = seen().back().rows;
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[3].substr(5, 6), "   OK ");  // labels without trailing blanks, centred
    EXPECT_EQ(rows[3].substr(15, 10), "  Abbruch ");
    EXPECT_EQ(bind(mask, 0, 0, 0), 3);
    // The window is at (2, 2): a click on "Abbruch" cancels.
    script("3\n<Click 5 20>");
    int16_t key = 0;
    EXPECT_EQ(MSK_BEARB(int16_t{0}, mask, key), 9);
    EXPECT_EQ(key, 27);
    EXPECT_EQ(value, 8);
    MSK_LOE(mask);
}

}  // namespace
}  // namespace mask_test

namespace mask_test {
namespace {

// Memory refused while a mask is made: no mask object and no window of its
// own are left, and the caller's window is active again.
TEST_F(MaskTest, ARefusedMaskLeavesNoWindowNorObject) {
    texts({{kMask, kFourRows}});
    const auto objects = [] {
        int n = 0;
        for (int16_t h = 1; h < 300; ++h) {
            velk::addr32_t a = 0;
            if (POZ_ZEIG(h, a) == 0) ++n;
        }
        return n;
    };
    for (const uint16_t flags : {uint16_t{0}, uint16_t{velk::mask::kOwnWindow}}) {
        SCOPED_TRACE(flags);
        const int before = objects();
        const int16_t windows = screen::window_count(), active = BFENAKT(int16_t{0}, int16_t{0});
        const int64_t steps =
            plat_test::allocation_walk([] {}, [&] { return int64_t{mask_new(flags, kMask, 2, 5)}; },
                                       [&](const plat_test::AllocStep& step, int64_t mask) {
                                           EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                                           if (mask > 0) {
                                               EXPECT_EQ(MSK_LOE(static_cast<int16_t>(mask)), 0);
                                           }
                                           EXPECT_EQ(objects(), before) << "answered " << mask;
                                           EXPECT_EQ(screen::window_count(), windows) << "answered " << mask;
                                           EXPECT_EQ(BFENAKT(int16_t{0}, int16_t{0}), active) << "answered " << mask;
                                       });
        EXPECT_GT(steps, 0);
    }
    plat::alloc_fail_disarm();
}

}  // namespace
}  // namespace mask_test

namespace mask_test {
namespace {

// Memory refused at each allocation while a mask is edited: the dialog
// answers its result or a failure, the value changes only when the result
// says changed, and the mask's window, the active window and the help id
// are as before the dialog.
TEST_F(MaskTest, ARefusedDialogGivesEverythingBack) {
    texts({{kMask, kFourRows}});
    velk_test::allow_missing_help(777);
    const int16_t caller_help = HLF_INFO(int16_t{1});
    // In a window of its own: the window, its key fields and the focus.
    for (const uint16_t flags : {uint16_t{velk::mask::kOwnWindow}}) {
        SCOPED_TRACE(flags);
        int16_t value = 12;
        int16_t mask = 0, field = 0, windows = 0, active = 0;
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                value = 12;
                mask = mask_new(flags, kMask, 2, 5);
                ASSERT_GT(mask, 0);
                const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2, zero = 0;
                field = EDT_INT(zero, int16_t{5}, options, velk::to_addr(&value), size, int16_t{1});
                ASSERT_GT(field, 0);
                bind(mask, field, 1);
                IHILFE(int16_t{777});
                windows = screen::window_count();
                active = BF_INFO(int16_t{0});
                // Esc behind: a step whose loop lost a key still ends.
                script("34\n<Alt+Enter>\n<Esc>\n<Esc>");
                int32_t bad_line = 0;
                ASSERT_GE(plat::keyscript_load(bad_line), 0);  // read before the refusal is armed
            },
            [&] { return int64_t{run(mask)}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                if (step.guarded > 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), "MSK_BEARB");
                }
                // A key the message loop lost to the refusal may be missing
                // from the typing, or the loop may end the dialog as Esc: a
                // cancel then gives the value back.
                const bool answered = result == velk::mask::kChanged || result == velk::mask::kCancelled;
                EXPECT_TRUE(result == velk::mask::kChanged || (step.refused && (answered || result < 0)))
                    << "answered " << result;
                if (result == velk::mask::kChanged) {
                    EXPECT_TRUE(value == 34 || (step.refused && value != 12)) << value;
                } else {
                    EXPECT_EQ(value, 12) << "answered " << result;
                }
                EXPECT_EQ(screen::window_count(), windows) << "answered " << result;
                EXPECT_EQ(BF_INFO(int16_t{0}), active) << "answered " << result;
                EXPECT_EQ(HLF_INFO(int16_t{1}), 777) << "answered " << result;
                EXPECT_EQ(MSK_LOE(mask), 0);
                POZ_LOE(field);
            });
        EXPECT_GT(steps, 0);
    }
    IHILFE(caller_help);
}

}  // namespace
}  // namespace mask_test

namespace mask_test {
namespace {

// Memory refused at each allocation while a mask with the standard buttons
// is edited: the dialog runs with both buttons on screen or answers a
// failure; it never runs short of "Abbruch", and no refusal reaches a guard
// on the way to the buttons.
TEST_F(MaskTest, StandardButtonsAreMadeWholeOrTheDialogFails) {
    texts({{kMask, mask_text(5, 30, {{1, 2, 6}, {3, 8, 1}, {3, 20, 1}}, {"Wert:", " ", " ", " ", " "})}});
    int16_t value = 4;
    int16_t mask = 0, field = 0, windows = 0;
    const int64_t steps = plat_test::allocation_walk(
        [&] {
            value = 4;
            windows = screen::window_count();
            mask = mask_new(velk::mask::kOwnWindow | velk::mask::kStandardButtons, kMask, 2, 2);
            ASSERT_GT(mask, 0);
            const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2, zero = 0;
            field = EDT_INT(zero, int16_t{6}, options, velk::to_addr(&value), size, int16_t{1});
            ASSERT_GT(field, 0);
            bind(mask, field, 1);
            seen().clear();
            script("<Esc>\n<Esc>");
            int32_t bad_line = 0;
            ASSERT_GE(plat::keyscript_load(bad_line), 0);
        },
        [&] { return int64_t{run(mask)}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            for (const char* routine : {"MSK_TAST", "TASTDES"}) {
                if (step.guarded > 0) {
                    EXPECT_STRNE(velk::guard_last_routine(), routine);
                }
            }
            EXPECT_TRUE(result == velk::mask::kCancelled || (step.refused && result < 0)) << "answered " << result;
            if (result == velk::mask::kCancelled) {
                ASSERT_FALSE(seen().empty());
                const std::vector<std::string>& rows = seen().front().rows;
                ASSERT_GE(rows.size(), 4u);
                // Read so that a short row (another window first, when the
                // window stack is full) fails the check without throwing past
                // the clean-up below.
                const std::string row = rows[3] + std::string(25, '?');
                EXPECT_EQ(row.substr(5, 6), "   OK ") << "answered " << result;
                EXPECT_EQ(row.substr(15, 10), "  Abbruch ") << "answered " << result;
            }
            EXPECT_EQ(value, 4);
            EXPECT_EQ(MSK_LOE(mask), 0);
            POZ_LOE(field);
            EXPECT_EQ(screen::window_count(), windows);
        });
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace mask_test

namespace mask_test {
namespace {

// A mask short of a field never runs, however its caller met the failure:
// the maker's failure passed to MSK_FELD, or a field object whose creation
// the registry refused in the mask's window (registry full, memory refused)
// and that the caller passed over. The keys that follow are never taken
// and no value changes. A field left empty on purpose, one nothing was
// bound to and a spare place behind the buttons are no missing fields.
TEST_F(MaskTest, AMaskShortOfAFieldNeverRuns) {
    // Three values, the places of "OK" and "Abbruch", a spare place.
    texts({{kMask, mask_text(5, 30, {{0, 8, 4}, {1, 8, 4}, {2, 8, 4}, {4, 8, 1}, {4, 20, 1}, {4, 26, 1}},
                             {"Eins:", "Zwei:", "Drei:", " ", " "})}});
    enum class Way { kWhole, kLeftEmpty, kLeftOut, kFailurePassed, kMemoryRefusedPassedOver, kRegistryFullPassedOver };
    const struct {
        Way way;
        bool runs;
    } cases[] = {
        {Way::kWhole, true},
        {Way::kLeftEmpty, true},  // field 2 bound to no object on purpose
        {Way::kLeftOut, true},    // field 2 never bound: passed over
        {Way::kFailurePassed, false},
        {Way::kMemoryRefusedPassedOver, false},  // field 2
        {Way::kRegistryFullPassedOver, false},   // field 3, the last one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.way));
        int16_t values[3] = {1, 2, 3};
        const int16_t windows = screen::window_count();
        const int16_t mask = mask_new(velk::mask::kOwnWindow | velk::mask::kStandardButtons, kMask, 2, 2);
        ASSERT_GT(mask, 0);
        int16_t made[3] = {0, 0, 0};
        for (int16_t f = 1; f <= 3; ++f) {
            const int16_t options = velk::edit::kEnabled | velk::edit::kSelectAll, size = 2, zero = 0;
            const bool full = c.way == Way::kRegistryFullPassedOver && f == 3;
            const bool refused = c.way == Way::kMemoryRefusedPassedOver && f == 2;
            if (full) plat::limit_fail_arm(plat::Limit::kObjects, 1);
            if (refused) plat::alloc_fail_arm(1);  // the object's record
            const int16_t h = EDT_INT(zero, int16_t{4}, options, velk::to_addr(&values[f - 1]), size, f);
            if (full || refused) {
                EXPECT_TRUE(full ? plat::limit_fail_fired() : plat::alloc_fail_fired());
                EXPECT_LT(h, 0);
                plat::limit_fail_disarm();
                plat::alloc_fail_disarm();
            }
            made[f - 1] = h;
            if (f == 2 && c.way == Way::kLeftEmpty) {
                EXPECT_EQ(bind(mask, 0, f), f + 1);
            } else if (f == 2 && c.way == Way::kFailurePassed) {
                EXPECT_EQ(bind(mask, screen::kPozFull, f), screen::kPozFull);
            } else if (h > 0 && !(f == 2 && c.way == Way::kLeftOut)) {
                EXPECT_EQ(bind(mask, h, f), f + 1);
            }
        }
        seen().clear();
        script("7\n<Alt+Enter>");
        const int16_t result = run(mask);
        if (c.runs) {
            EXPECT_EQ(result, velk::mask::kChanged);
            EXPECT_EQ(values[0], 7);
            EXPECT_FALSE(seen().empty());
        } else {
            EXPECT_LT(result, 0);
            EXPECT_EQ(velk::mask::outcome(result), velk::mask::Outcome::kFailed);
            EXPECT_TRUE(seen().empty()) << "the mask waited for keys";
            EXPECT_EQ(values[0], 1);
        }
        EXPECT_EQ(values[1], 2);
        EXPECT_EQ(values[2], 3);
        EXPECT_EQ(MSK_LOE(mask), 0);
        for (int16_t h : made)
            if (h > 0) POZ_LOE(h);
        EXPECT_EQ(screen::window_count(), windows);
        plat::keyscript_reset();
    }
}

}  // namespace
}  // namespace mask_test
