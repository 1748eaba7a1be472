// The library's help pages as the help window shows them: each its own
// text, never "Hilfetext nicht gefunden!", and the chapters of the list
// page under the anchors that the menu entries name.
#include <string>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "velk/help.h"

namespace {

using DindexHelp = mask_test::MaskTest;

TEST_F(DindexHelp, EveryPageAndChapterShowsItsOwnText) {
    struct Case {
        int16_t id, page;
        const char* shows;
    };
    const Case cases[] = {
        {463, 0, "Auswahlmaske"},  {487, 0, "Dateiinformationen"}, {487, 110, "Arbeitsprojekts"},
        {487, 111, "Abbruch"},     {487, 120, "Bearbeiten"},       {487, 121, "Liste drucken"},
        {487, 130, "Auswahl"},     {487, 131, "Auswahlfilter"},    {487, 132, "Sortierung"},
        {487, 140, "Neue Datei"},  {487, 150, "Projekt VELK"},     {487, 160, "Info"},
        {487, 200, "Achsauswahl"}, {487, 210, "Alle Achsen"},      {493, 0, "Dateiinformationen"},
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, c.page);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << ":" << c.page << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << ":" << c.page << "\n" << s;
    }
}

}  // namespace
