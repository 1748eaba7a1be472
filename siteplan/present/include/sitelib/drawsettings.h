// The site plan's part of the drawing menu: drawing flags, display mask,
// point labels, plot and code representation, layer choice and areas, with
// the point-label and code-representation menus.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "sitelib/drawlayer.h"
#include "velk/abi.h"

// Code 0 prepares the drawing menu, 101 to 125 switch what is drawn; the
// item marks are refreshed after every call.
VELK_EXPORT void LZEICH(const int16_t& code);
// Point labels off when they are on, else on with their menu; status 0.
VELK_EXPORT void PBEZ_MEN(const int16_t& mode, int16_t& status);
// The code representation off when it is on, else on (the plot
// representation off) with its menu of elements; status 0.
VELK_EXPORT void KDZMEN(const int16_t& mode, int16_t& status);
// Clears the line-style lookup cache; status 0.
VELK_EXPORT void LIS_DST_RESET(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// The table editor of the layer choice (table, layout), replaced for
// tests; its exit code (27 leaves the layers as they were).
using LayerChoiceEditor = int16_t (*)(int16_t table, LvsControl& layout);
void set_layer_choice_editor(LayerChoiceEditor editor);
}  // namespace sitelib
#pragma GCC visibility pop
