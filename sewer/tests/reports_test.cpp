// The reader's reports: invalid names, syntax errors with the line, and the
// help object behind their extra button.
#include "kanal/reports.h"

#include <string>

#include "kanal_fixture.h"

namespace {

using kanal_test::KanalScreen;
using kanal_test::seen;

using KanalReports = KanalScreen;

// An entry of two zeros and ten blanks, so the tests below tell their cases apart by code, status,
// name and line alone.
KAN_ENTRY no_entry() { return KAN_ENTRY{0, 0, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}}; }

TEST_F(KanalReports, MissingCoverHeightWithItsHelpPage) {
    // Info (F2) shows the manhole page of the help, Esc closes it, Enter the box.
    script("<F2>\n<Esc>\n<Enter>");
    // The line goes in with its comma and line end, and the box must show it without them. The
    // result is 1.
    EXPECT_EQ(kanal::report_syntax_error(0, 131, no_entry(), "", 9, 7, "SCHACHT S1,\r\n"), 1);
    // Three keys give three captures: the box, the help page that F2 opens, and the box again
    // after Esc, which Enter then closes.
    ASSERT_EQ(seen().size(), 3u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 7: Deckelh\x94he fehlt!")) << seen()[0].all();
    EXPECT_TRUE(seen()[0].shows("SCHACHT S1 ")) << seen()[0].all();
    EXPECT_FALSE(seen()[0].shows("S1,")) << "the line without its trailing comma";
    EXPECT_TRUE(seen()[0].shows("Info")) << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("SCHACHT: Schacht oder Bauwerk")) << seen()[1].all();
    // The length 9 is the eight letters of the name and its terminating zero. A handle of 0 means
    // that no such object is left.
    EXPECT_EQ(POZ_HAND(int16_t{0}, "KAN_INFO", 9, int16_t{0}), 0) << "the help object goes with the box";
}

TEST_F(KanalReports, MessagesByCodeAndReaderStatus) {
    struct Case {
        int16_t code, status;
        const char* name;
        const char* line;
        const char* shown;
    };
    // With status 2 the value is cut from the line. Without a name it is all that follows the
    // keyword, so "HALTUNG A,B,x1" gives A,B,x1. With a name it is the text after that parameter's
    // equals sign, found in either case and ended by the comma, so " nenn = 3x0 ," gives 3x0.
    const Case cases[] = {
        {0, 0, "SART", "SART=3", "Fehler in Zeile 4: unbekanntes Kennwort bzw. Parameter SART."},
        {121, 2, "", "HALTUNG A,B,x1", "Fehler in Zeile 4: Ung\x81ltiger Wert A,B,x1!"},
        {123, 11, "", "HALTUNG A", "Fehler in Zeile 4: Ung\x81ltige Syntax!"},
        {132, 9, "", "SCHACHT", "Fehler in Zeile 4: Ung\x81ltige Syntax!"},
        {1, 2, "NENN", "MAT=B, nenn = 3x0 ,PRO=K", "Fehler in Zeile 4: Ung\x81ltiger Wert 3x0!"},
        {84, 2, "SOHLENART", "SOHLENART=OBEN", "Fehler in Zeile 4: Ung\x81ltiger Wert OBEN!"},
    };
    for (const Case& c : cases) {
        seen().clear();
        script("<Enter>");
        kanal::report_syntax_error(0, c.code, no_entry(), c.name, c.status, 4, c.line);
        ASSERT_EQ(seen().size(), 1u) << c.code;
        EXPECT_TRUE(seen()[0].shows(c.shown)) << c.code << "\n" << seen()[0].all();
    }
}

TEST_F(KanalReports, InternalCodeAndSwitchedOffReports) {
    script("<Enter>\n<Enter>");
    // Status 2 does not turn code 124 into a wrong-value message as it does code 121 above; the
    // code itself is reported.
    kanal::report_syntax_error(0, 124, no_entry(), "", 2, 4, "HALTUNG A,B");
    kanal::report_syntax_error(0, 77, no_entry(), "", 0, 4, "HALTUNG A,B");
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[0].shows("Fehler \"KAN_F80\"(FLAG): Error-Code 124")) << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("Fehler \"KAN_F80\"(FLAG): Error-Code 77")) << seen()[1].all();

    // Switching the reports off drops the box but not the result: the caller still gets 1.
    EXPECT_EQ(kanal::report_syntax_error(kanal::kErrorsOff, 131, no_entry(), "", 9, 4, "SCHACHT"), 1);
    EXPECT_EQ(seen().size(), 2u);
}

TEST_F(KanalReports, InvalidNames) {
    script("<Enter>\n<Enter>");
    kanal::report_invalid_name(0, 4, 2, kanal::NameKind::kName, "QQ", 12);
    kanal::report_invalid_name(0, 8, 3, kanal::NameKind::kValue, "VELKORX", 13);
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_TRUE(seen()[0].shows("Fehler in Zeile 12: QQ ist ung\x81ltiges Kennwort oder Parametername!"))
        << seen()[0].all();
    EXPECT_TRUE(seen()[1].shows("Fehler in Zeile 13: VELKORX ist kein g\x81ltiger Wert!")) << seen()[1].all();
    // Either flag keeps the box away, so the count stays at two and the script needs no further
    // Enter.
    kanal::report_invalid_name(kanal::kFlagQuiet, 4, 2, kanal::NameKind::kName, "QQ", 12);
    kanal::report_invalid_name(kanal::kFlagSilent, 4, 4, kanal::NameKind::kName, "1234A", 12);
    EXPECT_EQ(seen().size(), 2u);
}

TEST_F(KanalReports, HelpObjectMessages) {
    const PozHandler handler = KAN_INFO;
    const int16_t zero = 0, named = static_cast<int16_t>(screen::kPozNamed);
    EXPECT_EQ(KAN_INFO(int16_t{5}, nullptr, nullptr, nullptr), 24);
    // No name string is passed here, yet the object can be looked up as KAN_INFO and gives the
    // same handle.
    const int16_t h = POZ_NEU(zero, handler, named, zero, zero);
    ASSERT_GT(h, 0);
    EXPECT_EQ(POZ_HAND(zero, "KAN_INFO", 9, zero), h);
    POZ_LOE(h);
}

}  // namespace
