// Label lines: items, separators, text line marks and the line's end.
#include "kanal/labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(const char* line) {
    std::string s(line, 120);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(KanalLabels, ItemsJoinAndBreakIntoTextLines) {
    char line[120];
    KB_INI(0, line, sizeof line);
    const char* items[] = {"DN300", "50.00 m", "2.50 $%"};
    for (const char* item : items) {
        kanal::count_label_item(1);
        EXPECT_EQ(KB_ADD(0, 2, "/    ", 5, item, static_cast<int32_t>(std::char_traits<char>::length(item)), line,
                         sizeof line),
                  0);
    }
    EXPECT_EQ(text(line), "DN300/50.00 m$\\2.50 $%/");
    int16_t length = 0;
    KB_END(0, line, sizeof line, length);
    EXPECT_EQ(text(line), "DN300/50.00 m$\\2.50 $%") << "the trailing separator goes";
    EXPECT_EQ(length, 22);

    KB_INI(0, line, sizeof line);
    kanal::count_label_item(1);
    KB_ADD(0, 1, ",    ", 5, "A", 1, line, sizeof line);
    EXPECT_EQ(text(line), "A$\\");
    KB_END(0, line, sizeof line, length);
    EXPECT_EQ(text(line), "A") << "the text line mark goes whole";
    EXPECT_EQ(length, 1);
}

TEST(KanalLabels, FullLineStaysUnchanged) {
    char line[120];
    KB_INI(0, line, sizeof line);
    std::string hundred(100, 'x');
    std::memcpy(line, hundred.data(), 100);
    const std::string item(17, 'y');
    EXPECT_EQ(KB_ADD(0, 5, ",    ", 5, item.data(), 17, line, sizeof line), -1);
    EXPECT_EQ(text(line), hundred);
    EXPECT_EQ(KB_ADD(0, 5, ",    ", 5, item.data(), 16, line, sizeof line), 0);
}

}  // namespace
