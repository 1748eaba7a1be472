// The layer editor's help as F1 in its masks shows it: page 2906 at the
// page each mask asks for, its own text, never "Hilfetext nicht gefunden!".
#include <string>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "velk/help.h"

namespace {

using SiteHelp = mask_test::MaskTest;

TEST_F(SiteHelp, LayerMasksShowTheirPages) {
    struct Case {
        int16_t id, page;
        const char* shows;
    };
    const Case cases[] = {
        {2906, 1, "Schicht anlegen    legt eine neue Schicht an."},  // creating a layer
        {2906, 2, "Schichtname    Name der Schicht"},                // changing it: the mask's fields
        {2906, 3, "Die Maske zeigt die Quellschicht"},               // copying
        {2906, 4, "werden aus der Quellschicht"},                    // splitting
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, c.page);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.page << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.page << "\n" << s;
    }
}

}  // namespace
