// Flag fields, switch groups and enable conditions.
#include <gtest/gtest.h>

#include <string>

#include "mask_fixture.h"
#include "velk/edit.h"
#include "velk/flags.h"

namespace mask_test {
namespace {

using velk::edit::kEnabled;
using velk::edit::kSelectAll;

// Fields are numbered from 1 in this order: field 1 is one column wide for a flag, at row 0,
// column 10; fields 2 and 3 are six wide, the width integer() asks for.
const std::string kFields = mask_text(3, 30, {{0, 10, 1}, {1, 10, 6}, {2, 10, 6}}, {"Flag:", "Wert:", "Mehr:"});

class FieldGroups : public MaskTest {
  protected:
    // The mask is built from text kMask, so the texts have to be in place before mask_new.
    void SetUp() override {
        MaskTest::SetUp();
        texts({{kMask, kFields}});
        mask_ = mask_new(0, kMask, 0, 0);
        ASSERT_GT(mask_, 0);
    }
    void TearDown() override {
        MSK_LOE(mask_);
        MaskTest::TearDown();
    }
    // Sends the mask the messages that precede its input pass. Call it after the last bind: the
    // enabled states and the drawn row are checked from here on, before a key is read.
    void set_up_mask() {
        int16_t zero = 0;
        for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
    }
    // Message 150 answers with the field's option bits; only kEnabled is of interest here.
    static bool enabled(int16_t handle) { return (POZ_CALL(int16_t{150}, handle, nullptr, nullptr) & kEnabled) != 0; }
    // The field works on v through its address, so v must live as long as the field; the size 2
    // matches int16_t.
    static int16_t integer(int16_t& v, int16_t field) {
        return EDT_INT(int16_t{0}, int16_t{6}, int16_t{kEnabled | kSelectAll}, velk::to_addr(&v), int16_t{2}, field);
    }
    int16_t mask_ = 0;
};

// Bit number 3 is the value 8, so 0x0101 becomes 0x0109 when switched on and 9 becomes 1 when
// switched off.
TEST_F(FieldGroups, FlagFieldSwitchesOneBitWhenLeft) {
    struct Case {
        const char* keys;
        uint16_t before, after;
    } cases[] = {
        {"' \n<Alt+Enter>", 8, 0},           // a blank switches bit 3 off
        {"*\n<Alt+Enter>", 0x0101, 0x0109},  // "*" switches it on, the other bits stay
        {"<Insert>\n<Alt+Enter>", 8, 8},     // Insert sets
        {"<Delete>\n<Alt+Enter>", 9, 1},     // Delete clears
        {"x\n<Alt+Enter>", 8, 8},            // other characters do nothing
        {"' \n<Esc>", 8, 8},                 // Esc: the variable keeps its value
    };
    for (const Case& c : cases) {
        uint16_t v = c.before;
        const int16_t h = EDF_FLAG(int16_t{0}, int16_t{1}, velk::to_addr(&v), int16_t{2}, int16_t{3}, int16_t{1});
        ASSERT_GT(h, 0);
        bind(mask_, h, 1);
        set_up_mask();
        // The field shows the bit and not the whole word: 0x0101 has bits set but not bit 3, so it
        // starts as an underscore.
        EXPECT_EQ(row(0)[10], (c.before & 8) != 0 ? '*' : '_') << c.keys;
        script(c.keys);
        run(mask_);
        EXPECT_EQ(v, c.after) << c.keys;
        // The next case binds a new field under the same number, and this one still points at the
        // v of this round.
        POZ_LOE(h);
    }
    uint16_t v = 0;
    // A variable of three bytes is refused, and no field is made.
    EXPECT_EQ(EDF_FLAG(int16_t{0}, int16_t{1}, velk::to_addr(&v), int16_t{3}, int16_t{0}, int16_t{1}), -1);
}

TEST_F(FieldGroups, SwitchGroupEnablesItsDependentsByTheSwitchValue) {
    int16_t on = 0, value = 5;
    const int16_t switch_field = integer(on, 2);
    const int16_t dependent = integer(value, 3);
    // This group has room for one dependent, which the first MSK_TOGVFLD below takes up.
    const int16_t group =
        MSK_TOGV(int16_t{0}, switch_field, velk::to_addr(&on), int16_t{2}, int16_t{1}, int16_t{1}, int16_t{2});
    ASSERT_GT(group, 0);
    EXPECT_EQ(MSK_TOGVFLD(int16_t{0}, group, int16_t{3}, dependent), 1);
    EXPECT_EQ(MSK_TOGVFLD(int16_t{0}, group, int16_t{3}, dependent), -10001);  // the list is full
    // The list is already full here, yet the answer is -1 and not -10001: the bad first argument
    // is found first.
    EXPECT_EQ(MSK_TOGVFLD(int16_t{1}, group, int16_t{3}, dependent), -1);
    EXPECT_EQ(MSK_TOGV(int16_t{2}, switch_field, velk::to_addr(&on), int16_t{2}, int16_t{1}, int16_t{1}, int16_t{2}),
              -2);
    // The group is bound in place of its switch field; keys typed in field 2 still reach that
    // field and its variable.
    bind(mask_, group, 2);
    bind(mask_, dependent, 3);
    set_up_mask();
    EXPECT_FALSE(enabled(dependent));  // greyed while the switch is 0
    // Field 2 gets the focus first (field 1 is unbound); leaving it with 1
    // enables field 3 at once, so Tab reaches it.
    script("1\n<Tab>\n7\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), velk::mask::kChanged);
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(enabled(dependent));
    EXPECT_EQ(value, 7);
    bind(mask_, 0, 2, 2);
    POZ_LOE(group);  // the switch field goes with it
    velk::addr32_t rec = 0;
    // POZ_ZEIG gives 0 for a live handle, so anything else shows that the switch field is gone.
    // The dependent is not owned by the group and is freed separately.
    EXPECT_NE(POZ_ZEIG(switch_field, rec), 0);
    POZ_LOE(dependent);
}

// The watched value stands on the left of the comparison: kLess with value 3 and watched 2 asks 2
// < 3 and enables the field, while 3 < 3 does not.
TEST_F(FieldGroups, EnableConditionComparesEveryWatchedValue) {
    struct Case {
        uint16_t comparison;
        int16_t value;
        int32_t watched;
        bool enabled;
    } cases[] = {
        {velk::flags::kNotEqual, 0, 0, false},
        {velk::flags::kNotEqual, 0, 3, true},
        {velk::flags::kLess, 3, 2, true},
        {velk::flags::kLess, 3, 3, false},
        {velk::flags::kLessEqual, 3, 3, true},
        {velk::flags::kEqual, 3, 4, false},
        {velk::flags::kGreaterEqual, 3, 3, true},
        {velk::flags::kGreater, 3, 3, false},
        {9, 3, 0, true},  // an unknown comparison holds
    };
    for (const Case& c : cases) {
        int16_t value = 1;
        int32_t watched = c.watched;
        const int16_t field = integer(value, 2);
        const int16_t condition = MSK_TOGE(int16_t{0}, field, int16_t{2}, int16_t{1});
        ASSERT_GT(condition, 0);
        EXPECT_EQ(MSK_TOGEFLD(c.comparison, condition, velk::to_addr(&watched), int16_t{4}, int16_t{0}, c.value), 1);
        bind(mask_, condition, 2);
        // No input pass is needed: setting up the mask already evaluates the condition.
        set_up_mask();
        EXPECT_EQ(enabled(field), c.enabled) << c.comparison << " " << c.watched;
        POZ_LOE(condition);
    }
}

// The condition knows only the address of the watched variable, not the field that edits it, so it
// can follow the change only once that field has stored its value.
TEST_F(FieldGroups, EnableConditionFollowsAChangedWatchedField) {
    int16_t watched = 0, value = 1;
    const int16_t first = integer(watched, 2);
    const int16_t second = integer(value, 3);
    const int16_t condition = MSK_TOGE(int16_t{0}, second, int16_t{3}, int16_t{1});
    MSK_TOGEFLD(int16_t{velk::flags::kNotEqual}, condition, velk::to_addr(&watched), int16_t{2}, int16_t{0},
                int16_t{0});
    // A second condition does not fit: a beep and a protocol line.
    MSK_TOGEFLD(int16_t{velk::flags::kNotEqual}, condition, velk::to_addr(&watched), int16_t{2}, int16_t{0},
                int16_t{0});
    EXPECT_NE(protocol().find("*** Zu viele Beobachtungswerte angelegt:     1"), std::string::npos);
    bind(mask_, first, 2);
    bind(mask_, condition, 3);
    set_up_mask();
    EXPECT_FALSE(enabled(second));
    // Leaving field 2 stores 4, and 4 != 0 enables field 3 in time for Tab to reach it, so the 9
    // lands in value. The refused second entry has not disturbed the first.
    script("4\n<Tab>\n9\n<Alt+Enter>");
    run(mask_);
    EXPECT_EQ(watched, 4);
    EXPECT_TRUE(enabled(second));
    EXPECT_EQ(value, 9);
}

}  // namespace
}  // namespace mask_test
