// The library's help pages as the help window shows them: each its own
// text, never "Hilfetext nicht gefunden!".
#include <cstring>
#include <string>

#include "../../core/dialogs/tests/mask_fixture.h"
#include "kanal/editor.h"
#include "velk/help.h"

namespace {

using KanalHelp = mask_test::MaskTest;

TEST_F(KanalHelp, EveryPageShowsItsOwnText) {
    struct Case {
        int16_t id;
        const char* shows;
    };
    const Case cases[] = {
        {9512, "Farben des Kanalnetzes"},
        {9534, "Parameter der KAN-Datei"},
        {9633, "Probleme beim Importieren"},
        {9634, "Fehler beim Importieren"},
        {9662, "Schacht bereits definiert"},
        {9664, "Haltung bereits definiert"},
        {9900, "Kanaldatei (KAN-Datei)"},
        {9920, "des Kanalnetzes"},
        {9922, "Schachtpunkt in der Punktdatenbank"},
        {9926, "Kennwort oder Parameter"},
        {9927, "Fehler in der Datei"},
        {9972, "Einstellungen"},
        {9571, "Parametername darf"},
        {9584, "Kein g"},
        {9585, "Kennwort oder Parametername"},
        {9909, "Syntax"},
        {9921, "Sohlen"},
        {9928, "Haltungsl"},
        {9929, "Gef"},
        {9930, "SOL-Datei"},
        {9950, "KRZ-Datei"},
        {9973, "Grafik"},
        {9807, "aus Gradiente und Querneigung"},
        {9808, "hen aus Gel"},
        {9867, "Arbeitshilfen Abwasser"},
        {9962, "OFFENES TRAPEZPROFIL"},
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, 0);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << "\n" << s;
    }
}

// A keyword's help opens at its anchor; anchor 100 is the first page.
TEST_F(KanalHelp, KeywordHelpOpensAtItsAnchor) {
    struct Case {
        int16_t id, anchor;
        const char* shows;
    };
    const Case cases[] = {
        {9903, 100, "PROJEKT"},   {9903, 110, "NETZ"},      {9903, 130, "HALTUNG"},
        {9904, 100, "SHERKUNFT"}, {9904, 130, "SOHLENART"}, {9904, 140, "BERECHNUNG"},
    };
    for (const Case& c : cases) {
        const std::string s = help_shown(c.id, c.anchor);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.id << ":" << c.anchor << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.id << "\n" << s;
    }
}

// The page the editor's help gives for the file being edited, as DATHILFE
// computes it from the name, opens in the help window on that kind's text.
// (*.KPL files give 30700 of the host's system texts.)
TEST_F(KanalHelp, EachFileKindOpensItsPage) {
    struct Case {
        const char* file;
        int16_t page;
        const char* shows;
    };
    const Case cases[] = {
        {"KAN01200.VLK", 9900, "Kanaldatei (KAN-Datei)"},    {"SOL01203.VLK", 9930, "Rohrsohlendatei (SOL-Datei)"},
        {"STA00101.VLK", 9940, "Stationsliste (STA-Datei)"}, {"KRZ00100.VLK", 9950, "Kreuzungsdatei (KRZ-Datei)"},
        {"LIS00102.VLK", 9960, "Liste (LIS-Datei)"},         {"NOTIZ.TXT", 9900, "Kanaldatei (KAN-Datei)"},
    };
    for (const Case& c : cases) {
        const int16_t page = DATHILFE(int16_t{0}, c.file, static_cast<int32_t>(std::strlen(c.file)));
        EXPECT_EQ(page, c.page) << c.file;
        const std::string s = help_shown(page, 0);
        EXPECT_NE(s.find(c.shows), std::string::npos) << c.file << "\n" << s;
        EXPECT_EQ(s.find("nicht gefunden"), std::string::npos) << c.file << "\n" << s;
    }
}

}  // namespace
