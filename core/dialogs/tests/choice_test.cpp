// Choice fields, the yes/no field, the drop-down list and the list wrapper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "alloc_walk.h"
#include "mask_fixture.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/msgbox.h"
#include "velk/remember.h"

namespace mask_test {
namespace {

// Drives choice fields through a mask: a test makes a position for a local variable, binds it to a
// mask field, feeds scripted keys or sends messages directly, then compares the screen, the
// variable and the result. The position works on the variable's address, so the variable has to
// outlive its use. Lists that open and close during a run are checked afterwards from the windows
// recorded in seen(). The last test repeats the making of a yes/no field while allocations are
// refused. The constant lays out the fixture's mask, whose one field sits at row 1, column 10, 6
// characters wide.
const std::string kOneField = mask_text(3, 30, {{1, 10, 6}}, {"Wahl", "Feld:", " "});

// A choice table of u16 codes and texts of `width` characters.
std::string table(const std::vector<std::pair<uint16_t, std::string>>& entries, size_t width) {
    // An entry takes 2 + width bytes with no separator: code 5 with "fuenf" and width 6 gives 05
    // 00 and "fuenf ", 8 bytes. The entry length passed to EDK_TAB must therefore be width + 2.
    // Texts longer than width are cut by the resize.
    std::string t;
    for (const auto& [code, text] : entries) {
        std::string e(2, '\0');
        velk::put_le16(reinterpret_cast<uint8_t*>(e.data()), code);
        std::string s = text;
        s.resize(width, ' ');
        t += e + s;
    }
    return t;
}

// Holds one mask for the whole test; the tests bind their positions to its field 1 in turn.
class ChoiceField : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        // The mask text has to be in place before mask_new reads it under kMask.
        texts({{kMask, kOneField}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
    }
    void TearDown() override {
        MSK_LOE(mask_);
        MaskTest::TearDown();
    }
    // Shows a position without running the mask: it binds the handle to field 1, sends the set-up
    // messages and reads the field's 6 characters from the screen. No script is needed, and the
    // handle stays bound afterwards.
    std::string shown(int16_t handle) {
        bind(mask_, handle, 1);
        int16_t zero = 0;
        for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
        return row(1).substr(10, 6);
    }
    int16_t mask_ = 0;
};

// The value 2 separates testing bit 0 from testing for non-zero: it shows "Nein". Typing "j" over
// it stores a plain 1, not 3, while a 3 that is left alone stays 3 and is not reduced to 1.
TEST_F(ChoiceField, YesNoFieldCountsOnlyBitZero) {
    struct Case {
        const char* keys;
        uint8_t before, after;
        const char* shown;
    } cases[] = {
        {"", 2, 2, "Nein"},                // shown only: bit 0 clear
        {"j\n<Alt+Enter>", 2, 1, "Ja__"},  // typing the beginning, case ignored
        {"<Alt+Enter>", 3, 3, "Ja__"},     // left unchanged: the variable is not written
        {"x\n<Alt+Enter>", 0, 0, "Nein"},  // no entry begins with x
        {"<Esc>", 1, 1, "Ja__"},
    };
    for (const Case& c : cases) {
        uint8_t v = c.before;
        const velk::addr32_t cell = velk::to_addr(&v);
        const int16_t h = MAF_JANE(int16_t{0}, cell, int16_t{0}, int16_t{1});
        ASSERT_GT(h, 0);
        // Without keys the field is drawn by messages alone, since run() would need a script to
        // end the mask.
        if (*c.keys == 0) {
            EXPECT_EQ(shown(h).substr(0, 4), c.shown);
        } else {
            bind(mask_, h, 1);
            script(c.keys);
            run(mask_);
            EXPECT_EQ(row(1).substr(10, 4), c.shown) << c.keys;
        }
        EXPECT_EQ(v, c.after) << c.keys;
        POZ_LOE(h);
    }
    // The test calls MAF_JANE and not EDK_PTX, so this protocol line shows that the yes/no field
    // is built by way of EDK_PTX.
    EXPECT_NE(protocol().find("EDK_PTX-PTIND     914"), std::string::npos);
}

TEST_F(ChoiceField, ClickSwitchesTheYesNoValue) {
    uint8_t v = 0;
    const int16_t h = MAF_JANE(int16_t{0}, velk::to_addr(&v), int16_t{0}, int16_t{1});
    bind(mask_, h, 1);
    int16_t key = 1001;
    int16_t zero = 0;
    // The field has to be set up and drawn before it is sent the click; no mask loop runs in this
    // test.
    for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
    // The key is passed by address because the field answers through it: 1001 goes in and 1000
    // comes back. The variable is already switched when the call returns.
    POZ_CALL(int16_t{121}, h, &zero, &key);
    EXPECT_EQ(key, 1000);  // the mask enters the field again
    EXPECT_EQ(v, 1);
    EXPECT_EQ(row(1).substr(10, 4), "Ja__");
}

// Showing an unknown code must not repair it: with code 9 the field shows "fuenf_" or blanks, yet
// the variable still holds 9. Blank places of the field appear as underscores.
TEST_F(ChoiceField, UnknownCodeShowsFirstEntryOrNothing) {
    const std::string t = table({{5, "fuenf"}, {7, "sieben"}}, 6);
    struct Case {
        int16_t flags;
        uint16_t code;
        const char* shown;
    } cases[] = {
        {0, 7, "sieben"},
        {0, 9, "fuenf_"},                            // not in the table: the first entry
        {velk::choice::kBlankUnknown, 9, "______"},  // ... or nothing
    };
    for (const Case& c : cases) {
        uint16_t v = c.code;
        // Two entries of 8 bytes, which is the 2-byte code plus the 6 characters of text that fill
        // the field.
        const int16_t h = EDK_TAB(c.flags, int16_t{6}, velk::to_addr(&v), velk::to_addr(t.data()), int16_t{2},
                                  int16_t{8}, int16_t{1});
        ASSERT_GT(h, 0);
        EXPECT_EQ(shown(h), c.shown) << c.code;
        EXPECT_EQ(v, c.code);
        POZ_LOE(h);
    }
    uint16_t v = 0;
    // A count or a field width of zero or less is answered with -1 instead of a handle, so nothing
    // has to be deleted here.
    for (int16_t bad : {0, -1}) {
        EXPECT_EQ(
            EDK_TAB(int16_t{0}, int16_t{6}, velk::to_addr(&v), velk::to_addr(t.data()), bad, int16_t{8}, int16_t{1}),
            -1);
        EXPECT_EQ(
            EDK_TAB(int16_t{0}, bad, velk::to_addr(&v), velk::to_addr(t.data()), int16_t{2}, int16_t{8}, int16_t{1}),
            -1);
    }
    EXPECT_EQ(EDK_PTX(int16_t{0}, int16_t{6}, velk::to_addr(&v), int16_t{30299}, int16_t{8}, int16_t{1}), -1);
}

TEST_F(ChoiceField, NineEntriesShowEightLinesAndAScrollBar) {
    std::vector<std::pair<uint16_t, std::string>> entries;
    for (uint16_t i = 1; i <= 9; ++i)
        entries.push_back({static_cast<uint16_t>(i * 10), "Eintrag " + std::to_string(i)});
    const std::string t = table(entries, 10);
    uint16_t v = 10;
    // The field is 6 wide but the texts are 10, so the list shows more of an entry than the field
    // does. The entry length is 2 + 10 = 12.
    const int16_t h = EDK_TAB(int16_t{0}, int16_t{6}, velk::to_addr(&v), velk::to_addr(t.data()), int16_t{9},
                              int16_t{12}, int16_t{1});
    bind(mask_, h, 1);
    // F2 opens the list; eight steps down reach the ninth entry.
    script("<F2>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Down>\n<Enter>\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(v, 90);
    bool list_seen = false;
    for (const Seen& s : seen()) {
        // The row count includes two frame lines, although rows[0] is already the first entry.
        // Asking for "Eintrag 1" there picks the list before it scrolls; the ninth entry does not
        // fit into the eight lines.
        if (s.rows.size() != 8 + 2 || s.rows[0].find("Eintrag 1") == std::string::npos) continue;
        list_seen = true;
        EXPECT_EQ(s.rows[0].back(), '\x18');  // the bar's arrows at the right edge
        EXPECT_EQ(s.rows[7].back(), '\x19');
        EXPECT_EQ(s.rows[7].substr(0, 10), " Eintrag 8");
        break;
    }
    EXPECT_TRUE(list_seen);
    const std::string p = protocol();
    // 9 and 12 match the count and entry length given to EDK_TAB. The closing line reports 9 and
    // not the stored code 90.
    EXPECT_NE(p.find("EDK_LIST       9      12"), std::string::npos);
    EXPECT_NE(p.find("EDK_LIST Ende     9"), std::string::npos);
}

TEST_F(ChoiceField, ShortListHasNoScrollBarAndEscKeepsTheValue) {
    const std::string t = table({{1, "eins"}, {2, "zwei"}}, 4);
    uint16_t v = 2;
    const int16_t h =
        EDK_TAB(int16_t{0}, int16_t{4}, velk::to_addr(&v), velk::to_addr(t.data()), int16_t{2}, int16_t{6}, int16_t{1});
    bind(mask_, h, 1);
    // Esc closes the list and leaves the mask running, so a further key is needed to end it.
    script("<F2>\n<Esc>\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kUnchanged);
    EXPECT_EQ(v, 2);
    bool list_seen = false;
    for (const Seen& s : seen())
        if (s.rows.size() == 2 + 2 && s.rows[0].find("eins") != std::string::npos) {  // two lines in a frame
            list_seen = true;
            // The text has one blank on either side, 1 + 4 + 1 characters; the right edge carries
            // no arrow.
            EXPECT_EQ(s.rows[0], " eins ");
            EXPECT_EQ(s.rows[1], " zwei ");
        }
    EXPECT_TRUE(list_seen) << protocol();
}

TEST_F(ChoiceField, ListWrapperPutsTheChosenTextIntoTheWrappedField) {
    char text[6] = {'a', 'l', 't', ' ', ' ', ' '};
    // Both cases wrap this same edit position. The second one works only if deleting the first
    // wrapper left it alive.
    const int16_t edit = EDT_TEXT(int16_t{0}, int16_t{6}, int16_t{0}, int16_t{velk::edit::kEnabled},
                                  velk::to_addr(text), int16_t{6}, int16_t{1});
    ASSERT_GT(edit, 0);
    struct Case {
        uint16_t options;
        std::string entries;
        int16_t entry_length;
        const char* stored;
    } cases[] = {
        {0, "NordenSueden", 6, "Sueden"},
        {velk::choice::kCodedEntries, table({{4, "Ost"}, {5, "West"}}, 4), 6, "West  "},
    };
    for (const Case& c : cases) {
        // Puts the old text back so that the second case also starts from a value that differs
        // from its choice. The 6 bytes carry no terminator.
        std::memcpy(text, "alt   ", 6);
        const int16_t h = EDL_TAB(int16_t{0}, velk::to_addr(c.entries.data()), int16_t{2}, c.entry_length, int16_t{6},
                                  c.options, edit, int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1);
        script("<F2>\n<Down>\n<Enter>\n<Alt+Enter>");
        EXPECT_EQ(run(mask_), velk::mask::kChanged);
        EXPECT_EQ(std::string(text, 6), c.stored);
        EXPECT_EQ(POZ_CALL(int16_t{153}, h, nullptr, nullptr), 8);
        // The list on its own (message 170) copies the text and answers the
        // line, or the code of a coded entry.
        char copy[6] = {};
        velk::addr32_t cell = velk::to_addr(copy);
        // Limits the copy to 3 characters, hence the comparison of "Sue" or "Wes" below.
        int16_t room = 3;
        // No F2 here: the message itself opens the list, and Enter ends the call without a mask
        // running.
        script("<Down>\n<Enter>");
        EXPECT_EQ(POZ_CALL(int16_t{170}, h, &cell, &room), c.options != 0 ? 5 : 2);
        EXPECT_EQ(std::string(copy, 3), std::string(c.stored, 3));
        bind(mask_, 0, 1);
        velk::addr32_t rec = 0;
        POZ_ZEIG(h, rec);
        // Deleting the wrapper leaves the wrapped field to the program.
        int16_t hh = h;
        POZ_LOE(hh);
    }
    POZ_LOE(edit);
}

TEST_F(ChoiceField, DriveChoiceOffersTheDrivesAsAList) {
    char letter = 'C';
    int16_t key = 0;
    // The first Esc closes the list, the second leaves the dialog, which answers 27 (Esc) and
    // keeps the letter.
    script("<F2>\n<Esc>\n<Esc>");
    DISKOK(&letter, 1, key);
    EXPECT_EQ(key, 27);
    EXPECT_EQ(letter, 'C');
    bool listed = false;
    for (const Seen& s : seen())
        listed = listed || (s.rows.size() >= 4 && s.rows[0].rfind(" A:", 0) == 0 && s.rows[1].rfind(" B:", 0) == 0);
    EXPECT_TRUE(listed);
}

// Answers 0 and leaves the buffer untouched, so no stored entries reach the list.
int16_t no_record(int16_t, int16_t, void*, int16_t) { return 0; }
int16_t no_write(int16_t, int16_t, const void*, int16_t) { return 0; }

TEST_F(ChoiceField, RememberedEntriesOpenAsAList) {
    // Installed before the list is made and removed after it is deleted, so the calls in between
    // use these two functions.
    velk::remember::set_record_reader(no_record);
    velk::remember::set_record_writer(no_write);
    const int16_t list = EDM_CNF(int16_t{0}, int16_t{1}, int16_t{3}, int16_t{5}, int16_t{6}, int16_t{0});
    ASSERT_GT(list, 0);
    // Entered in this order the list reads "zweite", "erster", so one Down from the top lands on
    // "erster".
    for (const char* e : {"erster", "zweite"}) EDM_MERK(int16_t{0}, list, e, 6, int16_t{0});
    char text[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    const int16_t edit = EDT_TEXT(int16_t{0}, int16_t{6}, int16_t{0}, int16_t{velk::edit::kEnabled},
                                  velk::to_addr(text), int16_t{6}, int16_t{1});
    int16_t wrapped = edit, field = 1;
    const int16_t h = EDM_LIST(int16_t{0}, list, &wrapped, &field);
    ASSERT_GT(h, 0);
    bind(mask_, h, 1);
    script("<F2>\n<Down>\n<Enter>\n<Alt+Enter>");  // the most recent entry comes first
    run(mask_);
    EXPECT_EQ(std::string(text, 6), "erster");
    POZ_LOE(list);
    velk::remember::set_record_reader(nullptr);
    velk::remember::set_record_writer(nullptr);
}

// A yes/no field between two text fields of a mask with the standard
// buttons: the keys pass through it, type and click switch it, Enter on
// "OK" and Esc end the mask.
TEST_F(MaskTest, YesNoFieldAmongTextFieldsEndsTheMask) {
    // Fields 1 to 3 get positions below. Fields 4 and 5 in row 4 are not bound by the test; three
    // Tabs from field 1 reach field 4, where Enter ends the mask.
    texts({{kMask, mask_text(5, 30, {{1, 10, 8}, {2, 10, 4}, {3, 10, 8}, {4, 8, 1}, {4, 20, 1}},
                             {"Wahl", "Name:", "Nur:", "Ort:", " "})}});
    struct Case {
        const char* keys;
        int16_t result;
        uint8_t after;
        const char* name;  // the first text field afterwards
    } cases[] = {
        {"<Tab>\n<Tab>\n<Tab>\n<Enter>", velk::mask::kUnchanged, 0, "________"},        // through it unchanged
        {"<Enter>\n<Enter>\n<Enter>\n<Enter>", velk::mask::kUnchanged, 0, "________"},  // Enter walks as Tab
        {"abc\n<Tab>\nj\n<Tab>\n<Tab>\n<Enter>", velk::mask::kChanged, 1, "abc_____"},
        {"<Tab>\nJ\n<Shift+Tab>\nx\n<Tab>\n<Tab>\n<Tab>\n<Enter>", velk::mask::kChanged, 1, "x_______"},
        {"<Tab>\nj\n<Backspace>\nn\n<Tab>\n<Tab>\n<Enter>", velk::mask::kChanged, 0, "________"},
        {"<Tab>\n<Backspace>\n<Tab>\n<Esc>", velk::mask::kCancelled, 0, "________"},   // blank: stays, Esc leaves
        {"<Click 4 13>\n<Tab>\n<Tab>\n<Enter>", velk::mask::kChanged, 1, "________"},  // a click switches
        {"<Tab>\nj\n<Esc>", velk::mask::kCancelled, 0, "________"},                    // Esc in the field
        {"<Tab>\nj\n<Tab>\n<Esc>", velk::mask::kCancelled, 0, "________"},
        {"<Tab>\nj\n<Alt+Enter>", velk::mask::kChanged, 1, "________"},
    };
    for (const Case& c : cases) {
        char name[8], place[8];
        std::memset(name, ' ', sizeof name);
        std::memset(place, ' ', sizeof place);
        uint8_t yes = 0;
        // The window's origin at 2, 2 shifts the click targets: the yes/no field at row 2, column
        // 10 lies at row 4, columns 12 to 15 of the screen, so "<Click 4 13>" hits it.
        const int16_t mask = mask_new(velk::mask::kOwnWindow | velk::mask::kStandardButtons, kMask, 2, 2);
        ASSERT_GT(mask, 0);
        // The place field stays blank in every case and the name field in most, so both need
        // kEmptyAllowed.
        const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed, width = 8;
        const int16_t f1 = EDT_TEXT(int16_t{0}, width, int16_t{0}, editable, velk::to_addr(name), width, int16_t{1});
        const int16_t f2 = MAF_JANE(int16_t{0}, velk::to_addr(&yes), int16_t{0}, int16_t{2});
        const int16_t f3 = EDT_TEXT(int16_t{0}, width, int16_t{0}, editable, velk::to_addr(place), width, int16_t{3});
        ASSERT_GT(f2, 0);
        bind(mask, f1, 1);
        bind(mask, f2, 2);
        bind(mask, f3, 3);
        script(c.keys);
        EXPECT_EQ(run(mask), c.result) << c.keys;
        // A "j" that was typed and then left with Tab is still given up by a later Esc: the
        // variable ends at 0, and 1 remains only when the mask is accepted.
        EXPECT_EQ(yes, c.after) << c.keys;
        std::string shown(name, sizeof name);
        // This compares the stored variable and not the screen; its blanks are turned into
        // underscores so that the table can show them.
        std::replace(shown.begin(), shown.end(), ' ', '_');
        EXPECT_EQ(shown, c.name) << c.keys;
        MSK_LOE(mask);
        // Deleting the mask does not take the positions along. They are made anew for each case,
        // because they refer to variables that end with the loop body.
        for (int16_t h : {f1, f2, f3}) POZ_LOE(h);
    }
}

}  // namespace
}  // namespace mask_test

namespace mask_test {
namespace {

// Memory refused at each allocation while the yes/no field is made: it is
// made whole (it shows its value in the mask) or not at all, no object or
// heap block is left, and no refusal reaches a guard.
TEST_F(ChoiceField, AYesNoFieldIsMadeWholeOrNotAtAll) {
    uint8_t v = 1;
    // Counts the handles from 1 to 299 that answer POZ_ZEIG with 0 and a non-zero address. Only
    // differences between two counts matter, since the fixture's mask already exists.
    const auto live = [] {
        int n = 0;
        for (int16_t h = 1; h < 300; ++h) {
            velk::addr32_t a = 0;
            n += POZ_ZEIG(h, a) == 0 && a != 0;
        }
        return n;
    };
    const int objects = live();
    const int32_t blocks = block::heap_allocation_count();
    // The walk gets three parts: an empty preparation, the creation under test, whose handle is
    // returned as int64_t, and the check that receives this handle with the step's record.
    const int64_t steps = plat_test::allocation_walk(
        [] {}, [&] { return int64_t{MAF_JANE(int16_t{0}, velk::to_addr(&v), int16_t{0}, int16_t{1})}; },
        [&](const plat_test::AllocStep& step, int64_t h) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            // Failing is allowed only in a step that refused an allocation. A handle despite a
            // refusal is accepted too, but the field must then show "Ja__" like any other.
            EXPECT_TRUE(h > 0 || step.refused) << h;
            if (h > 0) {
                EXPECT_EQ(shown(static_cast<int16_t>(h)).substr(0, 4), "Ja__");
                POZ_LOE(static_cast<int16_t>(h));
                // Empties the mask field again, because the same mask serves the next step and the
                // counts below are taken without the position.
                bind(mask_, 0, 1);
            }
            // Applies to both outcomes: after a success the position has just been deleted, after
            // a failure the creation must have cleaned up by itself.
            EXPECT_EQ(live(), objects) << "answered " << h;
            EXPECT_EQ(block::heap_allocation_count(), blocks) << "answered " << h;
        });
    // Guards against a walk that made no step and so checked nothing.
    EXPECT_GT(steps, 0);
}

}  // namespace
}  // namespace mask_test
