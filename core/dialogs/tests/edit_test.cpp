// Edit field objects: how a value is shown, how typed text is stored, and
// the empty values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "alloc_walk.h"
#include "mask_fixture.h"
#include "velk/edit.h"
#include "velk/messages.h"

namespace mask_test {
namespace {

using velk::edit::kEnabled;
using velk::edit::kSelectAll;

const std::string kOneField = mask_text(2, 30, {{1, 10, 10}}, {"Wert", "Feld:"});

class EditField : public MaskTest {
  protected:
    void SetUp() override {
        MaskTest::SetUp();
        texts({{kMask, kOneField}});
    }
    // A mask with the one field made by `make` (given the field number).
    int16_t open(const std::function<int16_t()>& make) {
        mask_ = mask_new(0, kMask, 0, 0);
        EXPECT_GT(mask_, 0);
        field_ = make();
        EXPECT_GT(field_, 0);
        bind(mask_, field_, 1);
        return field_;
    }
    // Draws the field as the mask does before its input pass (an input
    // field shows its blanks as underscores).
    std::string shown() {
        int16_t zero = 0;
        for (int16_t m : {100, 108, 110}) MSK_BEARB(m, mask_, zero);
        return row(1).substr(10, 10);
    }
    void close() {
        POZ_LOE(field_);
        MSK_LOE(mask_);
    }
    int16_t mask_ = 0, field_ = 0;
};

int16_t integer(int16_t flags, void* v, int16_t size, int16_t options = kEnabled | kSelectAll) {
    return EDT_INT(flags, int16_t{10}, options, velk::to_addr(v), size, int16_t{1});
}
int16_t real(int16_t flags, int16_t decimals, void* v, int16_t size, int16_t options = kEnabled | kSelectAll) {
    return EDT_REAL(flags, int16_t{10}, decimals, options, velk::to_addr(v), size, int16_t{1});
}

TEST_F(EditField, ValuesAreShownRightAlignedInTheirFormat) {
    struct Case {
        const char* what;
        std::function<int16_t(void*)> make;
        double value;
        const char* expected;
    } cases[] = {
        {"no negatives", [](void* v) { return integer(0x100, v, 2); }, -5, "_________-"},
        {"integer", [](void* v) { return integer(0, v, 2); }, 42, "________42"},
        {"two decimals", [](void* v) { return real(0, 2, v, 8); }, 0.5, "______0.50"},
        {"negative half", [](void* v) { return real(0, 2, v, 8); }, -0.5, "_____-0.50"},
        {"float", [](void* v) { return real(0, 1, v, 4); }, 12.25, "______12.3"},
        {"empty integer", [](void* v) { return integer(0x200, v, 2); }, -32768, "__________"},
        {"empty real", [](void* v) { return real(0x400, 3, v, 8); }, 1.0e300, "__________"},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t v[8] = {};
        const int16_t h = open([&] { return c.make(v); });
        // Store the value at the field's size.
        velk::addr32_t rec = 0;
        POZ_ZEIG(h, rec);
        int16_t zero = 0, kind = 0;
        (void)zero, (void)kind;
        const std::string what = c.what;
        if (what == "float") {
            const float f = static_cast<float>(c.value);
            std::memcpy(v, &f, 4);
        } else if (what.find("integer") != std::string::npos || what == "no negatives") {
            const auto i = static_cast<int16_t>(c.value);
            std::memcpy(v, &i, 2);
        } else {
            std::memcpy(v, &c.value, 8);
        }
        EXPECT_EQ(shown(), c.expected) << c.what;
        close();
    }
}

TEST_F(EditField, TypedTextIsStoredInTheVariable) {
    struct Case {
        const char* what;
        std::function<int16_t(void*)> make;
        const char* keys;
        double expected;
    } cases[] = {
        {"comma", [](void* v) { return real(0, 2, v, 8); }, "1,5", 1.5},
        {"float", [](void* v) { return real(0, 2, v, 4); }, "-2.25", -2.25},
        {"whole number", [](void* v) { return real(0, 2, v, 8); }, "5", 5.0},
        {"minus", [](void* v) { return integer(0x100, v, 2); }, "-", -1},
        {"letters not taken", [](void* v) { return integer(0, v, 4); }, "1x2", 12},
        {"one byte", [](void* v) { return integer(0, v, 1); }, "-100", -100},
        {"empty allowed", [](void* v) { return integer(0x200, v, 2); }, "' ", -32768},
        {"empty real", [](void* v) { return real(0x200, 2, v, 8); }, "' ", 1.0e300},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t v[8] = {};
        open([&] { return c.make(v); });
        script(std::string(c.keys) + "\n<Alt+Enter>");
        EXPECT_EQ(run(mask_), 1) << c.what;
        const std::string what = c.what;
        double got = 0;
        if (what == "float") {
            float f;
            std::memcpy(&f, v, 4);
            got = f;
        } else if (what == "one byte") {
            got = static_cast<int8_t>(v[0]);
        } else if (what == "letters not taken") {
            int32_t i;
            std::memcpy(&i, v, 4);
            got = i;
        } else if (what == "minus" || what == "empty allowed") {
            int16_t i;
            std::memcpy(&i, v, 2);
            got = i;
        } else {
            std::memcpy(&got, v, 8);
        }
        EXPECT_EQ(got, c.expected) << c.what;
        close();
    }
    EXPECT_GT(screen::beep_count(), 0);  // the letter was refused
}

// An empty field with option 0x400 stores the empty value and passes a
// minimum check; a value out of range keeps the field open.
TEST_F(EditField, EmptyValuePassesTheMinimum) {
    int16_t v = 50, minimum = 10;
    open([&] { return integer(0x200, &v, 2); });
    EDT_MIMA(int16_t{1}, velk::to_addr(&minimum), int16_t{0}, field_);
    script("' \n<Alt+Enter>");
    EXPECT_EQ(run(mask_), 1);
    EXPECT_EQ(v, -32768);
    close();
}

TEST_F(EditField, TextFormats) {
    struct Case {
        int16_t format;
        const char* keys;
        const char* expected;  // the variable's 8 bytes
        int16_t length;
    } cases[] = {
        {velk::edit::kUpper, "ab c", "AB C    ", 8},
        {velk::edit::kUpper | velk::edit::kPacked, "ab c", "ABC     ", 8},
        {velk::edit::kZeroTerminated, "abc", "abc\0\0\0\0\0", 7},
    };
    for (const Case& c : cases) {
        char v[8];
        std::memcpy(v, "xxxxxxx", 8);
        open([&] {
            const int16_t ignored = 0, options = kEnabled | kSelectAll, field = 1;
            return EDT_TEXT(ignored, int16_t{10}, c.format, options, velk::to_addr(v), c.length, field);
        });
        script(std::string(c.keys) + "\n<Alt+Enter>");
        EXPECT_EQ(run(mask_), 1);
        EXPECT_EQ(std::string(v, 8), std::string(c.expected, 8)) << c.keys;
        close();
    }
}

// Editing keys inside the field: insert mode, backspace, delete, home.
TEST_F(EditField, EditingKeys) {
    char v[10];
    std::memcpy(v, "abcdef    ", 10);
    open([&] {
        const int16_t ignored = 0, options = kEnabled | velk::edit::kInsert, field = 1, no_format = 0;
        return EDT_TEXT(ignored, int16_t{10}, no_format, options, velk::to_addr(v), int16_t{10}, field);
    });
    // Cursor starts at column 1: "X" inserted, Right, Delete ("b" goes),
    // End, Backspace ("f" goes), Home, Insert off, "Y" overwrites the "X".
    script("X\n<Right>\n<Delete>\n<End>\n<Backspace>\n<Home>\n<Insert>\nY\n<Alt+Enter>");
    EXPECT_EQ(run(mask_), 1);
    EXPECT_EQ(std::string(v, 10), "Yacde     ");
    close();
}

// Backspace and Delete take one character whether or not the whole text is
// selected on entry; the selection only ends, so a character typed after
// them no longer replaces the text.
TEST_F(EditField, BackspaceAndDeleteTakeOneCharacterAlsoFromASelectedText) {
    struct Case {
        int16_t options;
        const char* keys;
        const char* expected;
    } cases[] = {
        {kEnabled | kSelectAll, "<Backspace>", "abcdef    "},  // nothing left of column 1
        {kEnabled | kSelectAll, "<Delete>", "bcdef     "},
        {kEnabled | kSelectAll | velk::edit::kInsert, "<Backspace>", "abcdef    "},
        {kEnabled | kSelectAll | velk::edit::kInsert, "<Delete>\nX", "Xbcdef    "},
        {kEnabled | kSelectAll, "<Right>\n<Backspace>", " bcdef    "},  // selection ended: one blanked
        {kEnabled, "<Delete>", "bcdef     "},
        {kEnabled, "<Backspace>", "abcdef    "},  // nothing left of column 1
    };
    for (const Case& c : cases) {
        char v[10];
        std::memcpy(v, "abcdef    ", 10);
        open([&] {
            const int16_t ignored = 0, field = 1, no_format = 0;
            return EDT_TEXT(ignored, int16_t{10}, no_format, c.options, velk::to_addr(v), int16_t{10}, field);
        });
        script(std::string(c.keys) + "\n<Alt+Enter>");
        run(mask_);
        EXPECT_EQ(std::string(v, 10), c.expected) << c.options << " " << c.keys;
        close();
    }
}

// A definition longer than the record's fixed part stops there: the edit
// buffer behind it keeps its blanks.
TEST_F(EditField, DefinitionMessageStaysWithinTheRecord) {
    int16_t v = 3;
    open([&] { return integer(0, &v, 2); });
    velk::addr32_t rec = 0;
    ASSERT_EQ(POZ_ZEIG(field_, rec), 0);
    constexpr int kFixed = 66, kHeader = 10;
    std::string definition(velk::from_addr<char>(rec) + kHeader, kFixed - kHeader);
    definition.append(200, 'Z');
    velk::addr32_t cell = velk::to_addr(definition.data());
    int16_t length = static_cast<int16_t>(definition.size());
    EXPECT_EQ(POZ_CALL(int16_t{200}, field_, &cell, &length), 0);
    EXPECT_EQ(std::string(velk::from_addr<char>(rec) + kFixed, 30), std::string(30, ' '));
    EXPECT_EQ(shown(), "_________3");
    close();
}

// Copy in one field, paste into the other; a click into a field that just
// got the focus leaves the cursor, the next one moves it.
TEST_F(EditField, ClipboardAndClicks) {
    texts({{kMask, kOneField}, {kMask + 1, mask_text(3, 30, {{1, 10, 10}, {2, 10, 10}}, {"Texte", "Eins:", "Zwei:"})}});
    char one[10], two[10];
    std::memcpy(one, "hallo     ", 10);
    std::memcpy(two, "abcdef    ", 10);
    const int16_t mask = mask_new(velk::mask::kOwnWindow, kMask + 1, 5, 10);
    ASSERT_GT(mask, 0);
    const int16_t ignored = 0, no_format = 0, options = kEnabled | velk::edit::kInsert;
    const int16_t f1 = EDT_TEXT(ignored, int16_t{10}, no_format, options, velk::to_addr(one), int16_t{10}, int16_t{1});
    const int16_t f2 = EDT_TEXT(ignored, int16_t{10}, no_format, options, velk::to_addr(two), int16_t{10}, int16_t{2});
    bind(mask, f1, 1);
    bind(mask, f2, 2);
    // Field 2 is at row 7, column 20 on the screen: click its "c" twice.
    script("<Ctrl+Insert>\n<Click 7 22>\nX\n<Click 7 22>\n<Shift+Insert>\n<Alt+Enter>");
    EXPECT_EQ(run(mask), 1);
    EXPECT_EQ(std::string(one, 10), "hallo     ");
    EXPECT_EQ(std::string(two, 10), "Xahallobcd");  // pasted at the second click, cut at the end
    MSK_LOE(mask);
}

// A text wider than its field scrolls; marks beside the field show hidden text.
TEST_F(EditField, LongTextScrollsWithMarks) {
    char v[12];
    std::memcpy(v, "abcdefghijkl", 12);
    const int16_t h = open([&] {
        const int16_t ignored = 0, no_format = 0, options = kEnabled;
        return EDT_TEXT(ignored, int16_t{5}, no_format, options, velk::to_addr(v), int16_t{12}, int16_t{1});
    });
    int16_t zero = 0;
    for (int16_t m : {100, 108, 141}) MSK_BEARB(m, mask_, zero);
    int16_t field = 1, key = 0;
    POZ_CALL(int16_t{120}, h, &zero, &field);  // the focus: text at the start, more on the right
    EXPECT_EQ(row(1).substr(9, 7), " abcde\xAF");
    key = 267;  // End: the cursor behind the text, which scrolls
    POZ_CALL(int16_t{121}, h, &zero, &key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(row(1).substr(9, 7), "\xAEhijkl ");
    EXPECT_EQ(POZ_CALL(int16_t{155}, h, &zero, &zero), 12);
    EXPECT_EQ(POZ_CALL(int16_t{156}, h, &zero, &zero), 7);
    key = 272;  // F1 without help ids goes back to the mask
    POZ_CALL(int16_t{121}, h, &zero, &key);
    EXPECT_EQ(key, 272);
    close();
}

// Memory refused at each allocation while a field wider than a short
// string is left with a changed text: what was typed is stored whole, and
// no refusal reaches the guard on the way.
TEST_F(EditField, ARefusedAllocationLosesNothingTyped) {
    struct Case {
        const char* what;
        std::function<int16_t(void*)> make;
        const char* typed;
        std::string expected;  // the variable's bytes
    } cases[] = {
        {"text",
         [](void* v) {
             const int16_t ignored = 0, no_format = 0, options = kEnabled, field = 1;
             return EDT_TEXT(ignored, int16_t{10}, no_format, options, velk::to_addr(v), int16_t{30}, field);
         },
         "Ausschnitt Lageplan Nord", "Ausschnitt Lageplan Nord      "},
        {"zero terminated",
         [](void* v) {
             const int16_t ignored = 0, options = kEnabled, field = 1;
             return EDT_TEXT(ignored, int16_t{10}, velk::edit::kZeroTerminated, options, velk::to_addr(v), int16_t{30},
                             field);
         },
         "Ausschnitt Lageplan Nord", std::string("Ausschnitt Lageplan Nord\0\0\0\0\0\0\0", 31)},
        {"integer",
         [](void* v) { return EDT_INT(int16_t{0}, int16_t{20}, kEnabled, velk::to_addr(v), int16_t{4}, int16_t{1}); },
         "       -123456      ", std::string("\xC0\x1D\xFE\xFF", 4)},
        {"real",
         [](void* v) {
             return EDT_REAL(int16_t{0}, int16_t{20}, int16_t{3}, kEnabled, velk::to_addr(v), int16_t{4}, int16_t{1});
         },
         "  1234,5      ", std::string("\x00\x50\x9A\x44", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char v[32];
        const int64_t steps = plat_test::allocation_walk(
            [&] {
                std::memset(v, 'x', sizeof v);
                open([&] { return c.make(v); });
                int16_t zero = 0, field = 1;
                POZ_CALL(velk::msg::kFldEnter, field_, &zero, &field);
                velk::addr32_t text = velk::to_addr(c.typed);
                auto length = static_cast<int16_t>(std::strlen(c.typed));
                POZ_CALL(velk::msg::kFldSetText, field_, &text, &length);
            },
            [&] {
                int16_t zero = 0;
                return int64_t{POZ_CALL(velk::msg::kFldLeave, field_, &zero, &zero)};
            },
            [&](const plat_test::AllocStep& step, int64_t) {
                EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
                EXPECT_EQ(std::string(v, c.expected.size()), c.expected);
                close();
            });
        EXPECT_GE(steps, 0);
    }
}

TEST_F(EditField, WrongSizesCreateNothing) {
    double v = 0;
    const int16_t zero = 0, field = 1;
    EXPECT_EQ(EDT_INT(zero, int16_t{5}, zero, velk::to_addr(&v), int16_t{3}, field), -1);
    EXPECT_EQ(EDT_REAL(zero, int16_t{5}, int16_t{2}, zero, velk::to_addr(&v), int16_t{2}, field), -1);
    EXPECT_EQ(EDT_MIMA(int16_t{3}, velk::to_addr(&v), zero, int16_t{1}), -1);
}

}  // namespace
}  // namespace mask_test
