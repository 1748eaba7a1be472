// Numbered texts of the module switch (texts/modswitch.vtx). They are
// reached through text(): the registered text tables first, the words of
// the text source as they stand here when no table holds the number.
#pragma once

#include <string>
#include <string_view>

#include "texts_internal.h"

namespace velk::modswitch {

enum ModText : int {
    kTxtTitle = 820,
    kTxtConfigure = 822,
    kTxtVmbReserved = 21807,
    kTxtResError = 21808,
    kTxtVmbFreed = 21809,
    kTxtListBegin = 21810,
    kTxtListEnd = 21811,
    kTxtFixError = 21812,
};

inline std::string_view builtin_text(ModText number) {
    switch (number) {
        case kTxtTitle: return "Modulwechsel";
        case kTxtConfigure: return "Konfigurieren";
        case kTxtVmbReserved: return "vmb f\x81r Querstart:";
        case kTxtResError: return "*** RES-Fehler:";
        case kTxtVmbFreed: return "vmb f\x81r Querstart freigeben:";
        case kTxtListBegin: return " Liste Anfang-------------------";
        case kTxtListEnd: return " Liste Ende---------------------";
        case kTxtFixError: return "Fix-Fehler";
    }
    return {};
}

// The text from the registered text tables (its first line), else the
// words of the text source.
inline std::string text(ModText number) {
    return velk::texts::first_line(static_cast<int16_t>(number), builtin_text(number));
}

}  // namespace velk::modswitch
