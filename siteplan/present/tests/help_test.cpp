// The layer dialogs' help as the help window shows it: each page, at the
// page a mask asks for, its own text, never "Hilfetext nicht gefunden!".
#include <string>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "platform/cp850.h"
#include "velk/help.h"

namespace {

using SiteHelp = mask_test::MaskTest;

// Runs the cases of one table through help_shown, which takes a help id and a page and gives back
// the text shown. SCOPED_TRACE puts the case's label into a failure, so a missing page can be told
// from its neighbours.
TEST_F(SiteHelp, LayerDialogsShowTheirPages) {
    struct Case {
        const char* where;
        int16_t id, page;
        const char* shows;
    };
    // Id 2906 is asked for four times, with pages 1 to 4, so a page number that was ignored would
    // show up here; the other ids are asked for page 0.
    const Case cases[] = {
        {"layer editor", 2900, 0, "Die Tabelle zeigt die Schichten des Projekts"},
        {"its table menu", 2905, 0, "Drucken    druckt die Schichttabelle."},
        {"creating a layer", 2906, 1, "Schicht anlegen    legt eine neue Schicht an."},
        {"changing it: the mask's fields", 2906, 2, "Schichtname    Name der Schicht"},
        {"copying", 2906, 3, "Die Maske zeigt die Quellschicht"},
        {"splitting", 2906, 4, "werden aus der Quellschicht"},
        {"merging", 2907, 0, "Ergänzen/Abgleichen mit zentraler Tabelle"},
        {"choice window and its buttons", 2908, 0, "neu anlegen  legt eine neue Schicht an"},
        {"new layer mask", 2909, 0, "Bezeichnung   Langbezeichnung (bis 40 Zeichen)"},
        {"layer overview", 2910, 0, "Enter wählt die Schicht der Zeile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string s = help_shown(c.id, c.page);
        // The shown text is in code page 850 while the table above is UTF-8, so a text with an
        // umlaut such as "Ergänzen" matches after conversion and not before.
        EXPECT_NE(s.find(plat::utf8_to_cp850(c.shows)), std::string::npos) << c.page << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.page << "\n" << s;
    }
}

}  // namespace
