// The launcher's texts read with the text compiler's own parser: every line
// form of a text source reads as it compiles.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "texts.h"

namespace {

TEST(LauncherTexts, EveryLineFormOfATextSource) {
    prjconv::load_text_source(
        "@; the launcher's texts\n"
        "@1\n"
        "first line\n"
        "@@ starts with an at sign\n"
        "@&41 42 E1\n"  // bytes as given: "AB" and code page 850 sharp s
        "@2\n"
        "Gr\xC3\xB6\xC3\x9F"
        "e\n");  // UTF-8 in the source, code page 850 in the text
    EXPECT_EQ(prjconv::text(1), "first line\n@ starts with an at sign\nAB\xE1");
    EXPECT_EQ(prjconv::text(2),
              "Gr\x94\xE1"
              "e");
    EXPECT_EQ(prjconv::text(3), "");
    // The launcher's own source reads again for whatever runs next.
    std::ifstream in(PRJCONV_TEXTS_SOURCE, std::ios::binary);
    prjconv::load_text_source(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_NE(prjconv::text(prjconv::kTxtVersion), "");
}

}  // namespace
