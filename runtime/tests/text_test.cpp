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

TEST(Text, BlankFormsKeepZeroBytesAsText) {
    const struct {
        std::string in, blanks, padding, stripped;
    } cases[] = {
        {"", "", "", ""},
        {"  ", "", "", ""},
        {" A B  ", " A B", " A B", "A B"},
        {"AB\0CD  "s, "AB\0CD"s, "AB\0CD"s, "AB\0CD"s},
        {"AB \0 "s, "AB \0"s, "AB", "AB \0"s},
        {" \0 "s, " \0"s, "", "\0"s},
        {"A\t ", "A\t", "A\t", "A\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(velk::trimmed_blanks(c.in), c.blanks);
        EXPECT_EQ(velk::blank_trimmed_length(c.in), c.blanks.size());
        EXPECT_EQ(velk::trimmed_padding(c.in), c.padding);
        EXPECT_EQ(velk::padded_length(c.in), c.padding.size());
        EXPECT_EQ(velk::stripped_blanks(c.in), c.stripped);
    }
}

TEST(Text, UpperChangesTheAsciiLettersOnly) {
    // 0x84 and 0x81 are a and u with umlaut in code page 850.
    EXPECT_EQ(velk::upper("abz AZ 09 {}\x84\x81"), "ABZ AZ 09 {}\x84\x81");
}

TEST(Text, UpperUmlautsTakesTheThreeUmlautsAlong) {
    // a, o and u with umlaut become their capitals; sharp s (0xE1), e acute
    // (0x82), the capitals and "}" stay.
    EXPECT_EQ(velk::upper_umlauts("az\x84\x94\x81\xE1\x82\x8E}{AZ"), "AZ\x8E\x99\x9A\xE1\x82\x8E}{AZ");
    for (int c = 0; c < 256; ++c) {
        const char in = static_cast<char>(c);
        if ((c < 'a' || c > 'z') && c != 0x84 && c != 0x94 && c != 0x81) {
            EXPECT_EQ(velk::upper_umlaut(in), in) << c;
        }
    }
}

}  // namespace
