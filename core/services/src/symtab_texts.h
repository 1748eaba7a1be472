// Numbered texts of the symbol tables (texts/formula.vtx), read from the
// library's registered text table.
#pragma once

#include "texts_internal.h"

namespace velk::symtab {

enum SymText : int {
    kTxtSymProtHead = 21803,
    kTxtSymProtLevel = 21804,
    kTxtSymProtRef = 21805,
    kTxtSymProtFunc = 21806,
};

using velk::texts::text;

}  // namespace velk::symtab
