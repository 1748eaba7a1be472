// Numbered texts of the module switch (texts/modswitch.vtx), read from the
// library's registered text table.
#pragma once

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
    kTxtPathNotStored = 21813,
};

using velk::texts::text;

}  // namespace velk::modswitch
