// The library's help pages as the help window shows them: each its own
// text, never "Hilfetext nicht gefunden!".
#include <string>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "velk/help.h"

namespace {

using PtmgrHelp = mask_test::MaskTest;

TEST_F(PtmgrHelp, EveryPageShowsItsOwnText) {
    struct Case {
        int16_t id, page;
        const char* shows;
    };
    const Case cases[] = {
        {7101, 1, "Punktverwaltung"},
        {7130, 1, "Punkttabelle"},
        {7286, 1, "Punktdaten erfassen"},
        {7286, 2, "Punktdaten sch"},
        {7417, 1, "Punkte mitteln"},
        {7477, 1, "Punktnummern"},
        {7478, 1, "Punkte markieren"},
        {7505, 1, "Punkte drucken"},
        {7566, 1, "Achshauptpunkte speichern"},
        // The settings masks, each at its own anchor (never the list of page 1).
        {7276, 110, "Generierung"},
        {7276, 190, "fix entfernen"},
        {7276, 120, "Verhalten bei Doppelnumerierung"},
        {7276, 130, "Grenze (0.0001"},
        {7276, 115, "Projektgrenzen"},
        {7276, 145, "ab Cursor nullen"},
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, c.page);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << "\n" << s;
    }
}

}  // namespace
