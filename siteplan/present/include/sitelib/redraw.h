// The site-plan redraw: the whole graphics of a site-plan program
// (ZEI_ALL), the site plan layer by layer in its fixed order of data types
// (LAGALL), the replaceable line, text and group drawers, the drawing state
// other libraries ask for, and the site-plan status line.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kStatusBlockSize = 190;
}  // namespace sitelib

// Mode 0 normal, 1 with the active layer emphasised, 2 without the active
// data type of the active layer.
VELK_EXPORT void ZEI_ALL(const int16_t& mode);
VELK_EXPORT void LAGALL(const int16_t& mode);
// A drawer that sets the layer negative ends the whole redraw.
VELK_EXPORT void POLALL(const int16_t& state, const int16_t& flag, int16_t& layer);
VELK_EXPORT void TXTALL(const int16_t& state, int16_t& layer);
VELK_EXPORT void OBJALL(const int16_t& state, int16_t& layer);
// Hook routines take their arguments by reference in the same order; 0
// restores the built-in drawer.
VELK_EXPORT void SET_POLALL(const uint32_t& routine);
VELK_EXPORT void SET_TXTALL(const uint32_t& routine);
VELK_EXPORT void SET_OBJALL(const uint32_t& routine);
// Mode 0: state 3 when the data type's display bit is set, else 0 (data
// type 0: bits 0 to 2 of the general flags); flags byte 0: bit 0 site plan
// shown, bit 1 an active layer, bit 2 the active data type. Status 0.
VELK_EXPORT void LPD_STA(const int16_t& mode, const int16_t& data_type, int16_t& state, uint8_t* flags,
                         int16_t& status);
VELK_EXPORT void GSTATZ();
// Messages of the menu-extension object "MEN_ERW" a host program may
// create: it adds its items to the display or the drawing menu and is
// offered each chosen code first (answer 0 taken, 1 ask again, other
// values go on).
namespace sitelib::menu_extension {
constexpr int16_t kShowFill = 1000;  // display menu: add the items
constexpr int16_t kShowCode = 1001;  // display menu: a chosen code in argument 2
constexpr int16_t kShowEnd = 1090;   // display menu: closed
constexpr int16_t kDrawFill = 1100;  // drawing menu: add the items
constexpr int16_t kDrawCode = 1101;  // drawing menu: a chosen code in argument 2
constexpr int16_t kDrawEnd = 1190;   // drawing menu: closed
}  // namespace sitelib::menu_extension

// The drawing menu (text 2080) until "zurück": its contributors fill it
// and take the codes of their hundreds; an object "MEN_ERW" may extend it.
VELK_EXPORT void ZEI_MEN(const int16_t& unused, int16_t& status);
// Mode 0 copies the 190-byte status block out, other modes in.
VELK_EXPORT void GSTAT_ACT(const int16_t& mode, uint8_t* block);

#pragma GCC visibility push(default)
namespace sitelib {
// The steps of ZEI_ALL by name ("CAT_INI", "RASTALL", "GRF_LALL",
// "LPL_ALL", "LAGALL", "AXALL", "EW_ZALL"), each called with its argument;
// nullptr restores the routine itself. For tests.
using RedrawStep = void (*)(int16_t argument);
void set_redraw_step(const char* name, RedrawStep step);
// The per-layer drawers by data type (1, 109, 9, 111, 13, 6, 4, 2) and the
// areas, points and sheets ("FLB", "PKT", "BL"), replaced for tests.
using LayerDrawer = void (*)(int16_t data_type, int16_t state, int16_t& layer);
void set_layer_drawer(LayerDrawer drawer);
using PlanStep = void (*)(const char* name, int16_t argument);
void set_plan_step(PlanStep step);
// The site plan's redraw state as at load (hooks, status block).
void redraw_reset();
}  // namespace sitelib
#pragma GCC visibility pop
