// The help of the area management as F1 shows it: the page FLB_HILFE
// pushes for each function, for the settings and for the start of each
// host kind, and the page of the area display table; each its own text,
// never "Hilfetext nicht gefunden!" or the first page in its place.
#include <gtest/gtest-spi.h>

#include <string>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "flaeche/areas.h"
#include "flaeche/masks.h"
#include "velk/help.h"

namespace {

using AreaHelp = mask_test::MaskTest;

TEST_F(AreaHelp, EachFunctionShowsItsOwnPage) {
    struct Case {
        int16_t mode, function, kind;
        const char* shows;  // a line of its page (code page 850)
    };
    const Case cases[] = {
        {0, 0, 2, "die reduzierte"},  // the start: kind 2 names the reduced areas
        {0, 0, 1, "Einstellungen und Reduktionen"},
        {0, 1, 1,
         "Neue Fl\x84"
         "che"},
        {0, 2, 2,
         "Fl\x84"
         "che w\x84hlen"},
        {0, 3, 1,
         "Fl\x84"
         "che berechnen"},
        {0, 4, 1,
         "Fl\x84"
         "chen im Stapel berechnen"},
        {0, 5, 1,
         "Fl\x84"
         "che \x84ndern"},
        {0, 6, 1,
         "Fl\x84"
         "che l\x94schen"},
        {0, 11, 1,
         "Neue Teilfl\x84"
         "che"},
        {0, 12, 1,
         "Teilfl\x84"
         "che w\x84hlen"},
        {0, 13, 2,
         "Teilfl\x84"
         "che berechnen"},
        {0, 14, 1,
         "Teilfl\x84"
         "chen im Stapel berechnen"},
        {0, 15, 1,
         "Teilfl\x84"
         "che \x84ndern"},
        {0, 16, 1,
         "Teilfl\x84"
         "che l\x94schen"},
        {0, 21, 1,
         "Blockfl\x84"
         "che berechnen"},
        {0, 31, 1,
         "Funktionen der Fl\x84"
         "chenberechnung"},  // no page of its own: the list
        {1, 0, 1,
         "Einstellungen der Fl\x84"
         "chenberechnung"},
        {1, 0, 2, "Rundung"},
    };
    for (const Case& c : cases) {
        FLB_HILFE(c.mode, c.function, c.kind);
        const std::string s = help_shown(int16_t{0}, int16_t{0});
        FLB_HILFE(int16_t{2}, int16_t{0}, c.kind);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.mode << " " << c.function << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.function << "\n" << s;
    }
}

// The rounding mask pushes the help context of function 31: the function
// page, whose list names the settings; closing it gives the caller's back.
// What F1 opens on is read from the window: the page word is no measure, as
// every message box before sets it to 1.
TEST_F(AreaHelp, RoundingMaskPushesFunction31) {
    HLF_NEU(int16_t{1355}, int16_t{0});
    int16_t words[6] = {9, 9, 9, 1, 1, 1};
    const int16_t mask = FLB_RUND_MSK(int16_t{0}, int16_t{1}, words);
    ASSERT_GT(mask, 0);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 1353);
    const std::string shown = help_shown(int16_t{0}, int16_t{0});
    EXPECT_NE(shown.find("Funktionen der Fl\x84"
                         "chenberechnung"),
              std::string::npos)
        << "no anchor of its own: the list\n"
        << shown;
    FLB_RUND_ZU(int16_t{0}, mask);
    EXPECT_EQ(HLF_INFO(int16_t{1}), 1355);
    HLF_ALT();
}

TEST_F(AreaHelp, DisplayTableShowsItsPage) {
    const std::string s = help_shown(int16_t{1355}, int16_t{1});
    EXPECT_NE(s.find("Zeichnen"), std::string::npos) << s;
    EXPECT_NE(s.find("Kodetabelle"), std::string::npos) << s;
}

// With a page of its own taken out, the function's help request fails the
// test that makes it.
TEST_F(AreaHelp, ARequestForAMissingAnchorFailsTheTest) {
    // Text 1353 with its list only: the pages of the functions are gone.
    std::string list(10, '\0');
    list[0] = 12, list[2] = 60;
    list += std::string(
                "  Funktionen der Fl\x84"
                "chenberechnung") +
            '\0';
    texts({{1353, list, {}}});
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        FLB_HILFE(int16_t{0}, int16_t{1}, int16_t{1});
        FLB_HILFE(int16_t{2}, int16_t{0}, int16_t{1});
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("1353, page or anchor 110: no such anchor"),
              std::string::npos)
        << failures.GetTestPartResult(0).message();
}

}  // namespace
