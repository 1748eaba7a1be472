// Numbered texts of the symbol tables (texts/formula.vtx). They are reached
// through text() so that the lookup can move to the text registry; until
// then the words stand here as in the text source.
#pragma once

#include <string>
#include <string_view>

#include "texts_internal.h"

namespace velk::symtab {

enum SymText : int {
    kTxtSymProtHead = 21803,
    kTxtSymProtLevel = 21804,
    kTxtSymProtRef = 21805,
    kTxtSymProtFunc = 21806,
};

inline std::string_view builtin_text(SymText number) {
    switch (number) {
        case kTxtSymProtHead: return "----------------- Symboltabelle -----------------";
        case kTxtSymProtLevel: return "Ebene:";
        case kTxtSymProtRef: return " Referenz";
        case kTxtSymProtFunc: return " Funktion";
    }
    return {};
}

// The text from the registered text tables (its first line), else the
// words of the text source.
inline std::string text(SymText number) {
    return velk::texts::first_line(static_cast<int16_t>(number), builtin_text(number));
}

}  // namespace velk::symtab
