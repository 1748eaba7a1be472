// Texts of the area management whose numbers the launcher's own texts use
// as well (1201, 1202, 1210, 1230, 1250, 1260, 1262): here they have
// numbers of the library's own range, since every text number is unique
// in the system.
#pragma once

#include <cstdint>

namespace flaeche {

constexpr int16_t kTxtMainMenu = 23801;            // the area menu
constexpr int16_t kTxtChooseFunction = 23802;      // "Funktion wählen"
constexpr int16_t kTxtSettingsMenu = 23803;        // the settings menu
constexpr int16_t kTxtDescription = 23804;         // the description mask
constexpr int16_t kTxtChooseArea = 23805;          // "Flächenberechnung wählen"
constexpr int16_t kTxtDisplayTable = 23806;        // the area display table
constexpr int16_t kTxtMarkMenu = 23807;            // its marking menu
constexpr int16_t kTxtChoosePart = 23808;          // "Teilfläche wählen"
constexpr int16_t kTxtPartSelection = 23809;       // the partial-area selection table
constexpr int16_t kTxtSelectionBar = 23810;        // the selection tables' menu bar
constexpr int16_t kTxtPartNotStored = 23811;       // a changed partial area not written
constexpr int16_t kTxtDisplayNotStored = 23812;    // the display table's changes not written
constexpr int16_t kTxtSettingsNotStored = 23813;   // the settings not written when the management ends
constexpr int16_t kTxtFileNotClosed = 23814;       // the data file's close failed when the management ends
constexpr int16_t kTxtSelectionNotStored = 23815;  // the marks of the batch selection not written
// The number under which the module switch knows the area menu.
constexpr int16_t kSwitchMenu = 1201;

}  // namespace flaeche
