// The help pages of the library's messages as the help window shows them:
// each its own text, never "Hilfetext nicht gefunden!".
#include <string>

#include "../../../core/dialogs/tests/mask_fixture.h"
#include "velk/help.h"

namespace {

using GdiprnHelp = mask_test::MaskTest;

TEST_F(GdiprnHelp, EveryMessagePageShowsItsOwnText) {
    struct Case {
        int16_t id;
        const char* shows;
    };
    const Case cases[] = {
        {6324, "Konfiguration sichern?"},
        {6325, "Version 7.0"},
        {6326, "anderen Betriebssystems"},
        {6327, "Drucker nicht ge"},
        {6328, "Keine passenden Schriftarten"},
        {6331, "Speicherbedarf"},
        {6336, "Seite zu gro"},
        {6337, "Papierformat aus Zeichnung nicht"},
        {6339, "Papiergr"},
        {6340, "Treiberdaten ung"},
        {6341, "Papierformat nicht erzeugt"},
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, 0);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << "\n" << s;
    }
}

}  // namespace
