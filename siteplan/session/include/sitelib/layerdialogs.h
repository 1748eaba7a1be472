// The layer dialogs: the layer choice window, the layer overview with the
// record counts of every layer, and the choice of the active layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// The layer choice window: 0 when a layer was chosen (layer and name out),
// 27 when not. Mode bit 0 offers "neu anlegen" instead of the overview and
// rebuilds the drawing order at the end; bit 8 makes a layer created here
// hidden. A title text above 0 replaces the window's title.
VELK_EXPORT int16_t SCHI_WA(const int16_t& mode, const int16_t& title, int16_t& layer, char* name, int32_t name_len);
// The layer overview: mode 0 gives the table position of the layer chosen
// with Enter (else 0); mode 1 offers to make it the active layer (0).
VELK_EXPORT int16_t SCH_UEBER(const int16_t& mode);
// The choice of the active layer, with a title (mode 0) or without.
VELK_EXPORT int16_t AKTSH_WAHL(const int16_t& mode);
// The same without a title, where a new layer may be created.
VELK_EXPORT int16_t ASH_WHLANL();
// The drawing choice; 1 when a state byte changed.
VELK_EXPORT int16_t SHIFWA(const int16_t& mode);

#pragma GCC visibility push(default)
namespace sitelib {
// The rows of the layer overview as it would be shown: name and the eight
// count fields of each layer, in the table's order.
std::vector<std::string> layer_overview();
}  // namespace sitelib
#pragma GCC visibility pop
