// The trimming and upper-case rule of fields and names.
#include "runtime/text.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(Text, TrimmedEndsAtTheFirstZeroByteAndDropsTrailingBlanks) {
    const struct {
        std::string in, trimmed, stripped;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"AB  ", "AB", "AB"},
        {"  A B  ", "  A B", "A B"},
        {"AB\0CD  "s, "AB", "AB"},
        {"AB \0\0\0"s, "AB", "AB"},
        {"\0AB"s, "", ""},
        {"A\tB\t", "A\tB\t", "A\tB\t"},  // only blanks are padding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(velk::trimmed(c.in), c.trimmed);
        EXPECT_EQ(velk::trimmed(c.in.data(), c.in.size()), c.trimmed);
        EXPECT_EQ(velk::stripped(c.in), c.stripped);
    }
    EXPECT_EQ(velk::trimmed(nullptr, 5), "");
}

TEST(Text, UpperChangesTheAsciiLettersOnly) {
    // 0x84 and 0x81 are a and u with umlaut in code page 850.
    EXPECT_EQ(velk::upper("abz AZ 09 {}\x84\x81"), "ABZ AZ 09 {}\x84\x81");
}

}  // namespace
