// Points of the site plan: all points of the view with their labels and
// representation symbols, single points for the interactive functions, the
// view selection of the point database and the point comparison.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// State 0 erases, any other draws.
VELK_EXPORT void PKTALL(const int16_t& state);
// Flags bit 4: at the given position; flags 1: with labels.
VELK_EXPORT void PKT_ZEICHXY(const int16_t& flags, const int32_t& reference, const double& x, const double& y,
                             const int16_t& state);
VELK_EXPORT void PKT_ZEICH(const int16_t& flags, const int32_t& reference, const int16_t& state);
VELK_EXPORT void PKTDIS(const int32_t& reference, const int16_t& state);
// One point mark (flags bit 1: with its symbol; bit 4: representation
// colour of the lookup code); status 0 or the symbol's status.
VELK_EXPORT void PKTEINZ(const int16_t& state, const int16_t& code, const int16_t& flags, const double& x,
                         const double& y, const int16_t& lookup_code, const int16_t& point_flags, int16_t& status);
// The representation symbol of a point code; status 0 drawn, 65535 not.
VELK_EXPORT void PKT_SYMB_ZEI(const int16_t& mode, const int16_t& code, const double& x, const double& y,
                              uint16_t& status);
// Selects the points of the current view.
VELK_EXPORT void HPKAUS();

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: sees every label line (its characters and where it starts).
using LabelObserver = void (*)(const char* text, int32_t length, double x, double y);
void set_label_observer(LabelObserver fn);
}  // namespace sitelib
#pragma GCC visibility pop
