// The library's help pages as the help window shows them: each its own
// text, never "Hilfetext nicht gefunden!".
#include <string>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "displayed_screen.h"
#include "pointdb_fixture.h"
#include "ptmgr/axsp.h"
#include "ptmgr/korsys.h"
#include "ptmgr/pointtable.h"
#include "ptmgr/printjobs.h"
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

class HelpInDialogs : public ptmgr_test::PointDbTest {};

// F1 in a dialog, opened as the user opens it (under the page its menu
// pushed: the point menu's, the settings menu's), shows the dialog's own
// page on the screen, never the menu's.
TEST_F(HelpInDialogs, F1InTheDialogShowsItsPage) {
    ASSERT_NO_FATAL_FAILURE(ptmgr_test::watch_the_screen());
    ASSERT_GE(PDB_KOSY_INI(int16_t{0}), 0);  // the open database made the table
    ptmgr_test::PointDbTest::add("1", 1.0, 1.0);
    struct Case {
        const char* what;
        int16_t menu;  // the page the menu pushed
        std::string keys;
        std::function<void()> open;
        const char* page;   // a line of the dialog's page
        const char* other;  // a line of the page F1 must not show
    };
    const Case cases[] = {
        {"the point table", 7101, "<F1>\n<Esc>\n<Esc>", [] { PKT_EDIT(int16_t{11}, int32_t{0}); },
         "Die Tabelle zeigt die Punkte der Punktdatenbank", "Punkttabelle zum Bearbeiten"},
        {"the protection mask", 7101, "<Alt+B>\ns\n<F1>\n<Esc>\n<Esc>\n<Esc>",
         [] { PKT_EDIT(int16_t{11}, int32_t{0}); }, "Gesch\x81tzt werden die Lage", "Die Tabelle zeigt die Punkte"},
        {"the main points of an alignment", 7101, "<F1>\n<Esc>\n<Esc>", [] { PVW_AXSP_MSK(int16_t{0}, int16_t{0}); },
         "Achse, deren Hauptpunkte als", "Punkttabelle zum Bearbeiten"},
        {"the print of the marked points", 7101, "<F1>\n<Esc>\n<Esc>", [] { PVW_DRU_MARK(int16_t{0}, int16_t{0}); },
         "Drucknotiz", "Punkttabelle zum Bearbeiten"},
        {"a main coordinate system", 7276, "<Enter>\n<F1>\n<Esc>\n<Esc>\n<Esc>",
         [] { KOSY_EDIT(int16_t{0}, int16_t{1}); }, "Nummer, Kurzbezeichnung, Bezeichnung",
         "Einstellungen der Punktverwaltung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const velk::help::Context menu(c.menu, int16_t{0});
        ptmgr_test::screens_seen().clear();
        script(c.keys);
        c.open();
        EXPECT_TRUE(ptmgr_test::was_displayed(c.page));
        EXPECT_FALSE(ptmgr_test::was_displayed(c.other));
        EXPECT_FALSE(ptmgr_test::was_displayed("nicht gefunden"));
    }
}

}  // namespace
