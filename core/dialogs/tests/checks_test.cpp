// What a mask does when a field's value does not pass its check, when the
// user cancels changed data, and when one field depends on another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "mask_fixture.h"
#include "velk/edit.h"
#include "velk/help.h"

namespace mask_test {
namespace {

using velk::edit::kEnabled;
using velk::edit::kSelectAll;

const std::string kTwoFields = mask_text(3, 30, {{1, 10, 10}, {2, 10, 10}}, {"Werte", "Erster:", "Zweiter:"});

// Whether a window showing `text` was on top while INKEY waited.
bool was_shown(const std::string& text) {
    for (const Seen& s : seen())
        for (const std::string& r : s.rows)
            if (r.find(text) != std::string::npos) return true;
    return false;
}

// A refused value shows its message and keeps the focus; the user fixes it.
TEST_F(MaskTest, FailedCheckShowsItsMessageAndKeepsTheField) {
    texts({{kMask, kTwoFields}});
    struct Case {
        const char* what;
        int16_t flags;  // EDT_INT flags
        const char* keys;
        const char* message;
        int32_t stored;
    } cases[] = {
        {"minimum", 0, "3\n<Alt+Enter>\n<Enter>\n20\n<Alt+Enter>", "Der eingegebene Wert ist zu klein!", 20},
        {"maximum", 0, "300\n<Alt+Enter>\n<Enter>\n99\n<Alt+Enter>", "Der eingegebene Wert ist zu gro\xE1!", 99},
        // Without limits: an empty value with a minimum would be too small first.
        {"missing", 0x400, "' \n<Alt+Enter>\n<Enter>\n5\n<Alt+Enter>", "Das Feld erwartet die Eingabe eines Wertes!",
         5},
    };
    for (const Case& c : cases) {
        seen().clear();
        int32_t v = 50, minimum = 10, maximum = 100;
        const int16_t mask = mask_new(0, kMask, 0, 0);
        const int16_t options = kEnabled | kSelectAll, size = 4;
        const int16_t h = EDT_INT(c.flags, int16_t{10}, options, velk::to_addr(&v), size, int16_t{1});
        if (c.flags == 0) {
            EDT_MIMA(int16_t{1}, velk::to_addr(&minimum), int16_t{0}, h);
            EDT_MIMA(int16_t{2}, velk::to_addr(&maximum), int16_t{0}, h);
        }
        bind(mask, h, 1);
        // Esc behind: a step whose box was refused (its Enter then went to
        // the mask) still ends.
        script(std::string(c.keys) + "\n<Esc>\n<Esc>\n<Esc>");
        EXPECT_EQ(run(mask), 1) << c.what;
        EXPECT_EQ(v, c.stored) << c.what;
        EXPECT_TRUE(was_shown(c.message)) << c.what;
        POZ_LOE(h);
        MSK_LOE(mask);
    }
}

TEST_F(MaskTest, RequiredTextMustNotStayEmpty) {
    texts({{kMask, kTwoFields}});
    char v[6];
    std::memcpy(v, "alt   ", 6);
    const int16_t mask = mask_new(0, kMask, 0, 0);
    const int16_t ignored = 0, options = kEnabled | kSelectAll;
    const int16_t h =
        EDT_TEXT(ignored, int16_t{10}, velk::edit::kRequired, options, velk::to_addr(v), int16_t{6}, int16_t{1});
    bind(mask, h, 1);
    script("<Delete>\n<Delete>\n<Delete>\n<Alt+Enter>\n<Enter>\nneu\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 1);
    EXPECT_EQ(std::string(v, 6), "neu   ");
    EXPECT_TRUE(was_shown("Der eingegebene Wert ist unzul\x84ssig!"));
}

// Mode 2 asks before changed data are thrown away; "nein" goes back to
// the input, "ja" cancels and restores. Unchanged data cancel at once.
TEST_F(MaskTest, CancelAsksOnlyWhenSomethingChanged) {
    texts({{kMask, kTwoFields}});
    int16_t v = 7;
    const int16_t mask = mask_new(0, kMask, 0, 0);
    const int16_t zero = 0, options = kEnabled | kSelectAll, size = 2;
    const int16_t h = EDT_INT(zero, int16_t{10}, options, velk::to_addr(&v), size, int16_t{1});
    bind(mask, h, 1);
    script("<Esc>");
    EXPECT_EQ(run(mask, 2), 9);
    EXPECT_FALSE(was_shown("Wirklich alle"));

    script("5\n<Esc>\nn\n<Esc>\nj");
    EXPECT_EQ(run(mask, 2), 9);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(std::count_if(seen().begin(), seen().end(),
                            [](const Seen& s) {
                                return std::any_of(s.rows.begin(), s.rows.end(), [](const std::string& r) {
                                    return r.find("Wirklich alle") != std::string::npos;
                                });
                            }),
              2);

    // "nein": back in the mask, whose field dropped its edit on Esc.
    script("5\n<Esc>\nn\n6\n<Alt+Enter>");
    EXPECT_EQ(run(mask, 2), 1);
    EXPECT_EQ(v, 6);
}

// A dependent field reloads its value when the field it follows changed.
TEST_F(MaskTest, DependentFieldFollowsItsTrigger) {
    texts({{kMask, kTwoFields}});
    int16_t v = 12;
    const int16_t mask = mask_new(0, kMask, 0, 0);
    const int16_t zero = 0, options = kEnabled | kSelectAll, size = 2;
    const int16_t first = EDT_INT(zero, int16_t{10}, options, velk::to_addr(&v), size, int16_t{1});
    const int16_t shown = EDT_INT(zero, int16_t{10}, options, velk::to_addr(&v), size, int16_t{2});
    const int16_t trigger = 1;
    const int16_t follower = EDB_NEU(zero, trigger, shown, zero);
    ASSERT_GT(follower, 0);
    bind(mask, first, 1);
    bind(mask, follower, 2);
    script("34\n<Tab>\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 1);
    EXPECT_EQ(v, 34);
    // While field 2 waited for input it showed the new value.
    ASSERT_GE(seen().size(), 2u);
    EXPECT_NE(seen().back().rows.at(2).substr(10, 10).find("34"), std::string::npos) << seen().back().rows.at(2);
}

// F1 in a field with help ids opens its help; the mask's caller keeps its
// own help id around the dialog.
TEST_F(MaskTest, HelpKeyInAFieldIsLogged) {
    texts({{kMask, kTwoFields}});
    int16_t v = 1;
    const int16_t mask = mask_new(0, kMask, 0, 0);
    const int16_t zero = 0, options = kEnabled, size = 2;
    const int16_t h = EDT_INT(zero, int16_t{10}, options, velk::to_addr(&v), size, int16_t{1});
    EXPECT_EQ(EDT_HILF(int16_t{0}, int16_t{0}, h, zero), 0);
    bind(mask, h, 1);
    script("<F1>\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 0);
    EXPECT_NE(protocol().find("EDT_EDIT-Hilfe"), std::string::npos);
}

}  // namespace
}  // namespace mask_test
