// Numbered texts of the symbol tables (texts/formula.vtx). They are reached
// through text() so that the lookup can move to the text registry; until
// then the words stand here as in the text source.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "velk/abi.h"
#include "velk/texts.h"

namespace velk::symtab {

enum SymText : int {
    kTxtSymProtHead = 17100,
    kTxtSymProtLevel = 17101,
    kTxtSymProtRef = 17102,
    kTxtSymProtFunc = 17103,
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
    velk::addr32_t address = 0;
    int16_t length = 0;
    const auto n = static_cast<int16_t>(number);
    PTIND(n, address, length);
    if (address != 0 && length > 0) {
        const char* p = velk::from_addr<char>(address);
        return std::string(p, strnlen(p, static_cast<size_t>(length)));
    }
    return std::string(builtin_text(number));
}

}  // namespace velk::symtab
