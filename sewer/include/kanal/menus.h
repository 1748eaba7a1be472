// The sewer entries of the host programs' CAD menus and menu bar: the
// network layer of the redraw, the drawing menu with its network list and
// label items, text size, network colours and the settings menu.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The host's redraw: by the mode of the object "CADALL" (1 everything,
// 2 clear only, 3 sewer networks only); the mode falls back to 1.
VELK_EXPORT void CADALL();
// Messages of the object "CADALL".
namespace kanal::cadall {
constexpr int16_t kSetMode = 1000;  // the mode from the argument
constexpr int16_t kGetMode = 1001;  // the mode into the argument
}  // namespace kanal::cadall

// Handler of the object "CADALL" (record: object header, 8-character name,
// 16-bit mode): 0 name and mode 1, 5 the size 20, 1000 sets the mode from
// the argument, 1001 gives it.
VELK_EXPORT int32_t CADALL_F(const int16_t& message, void* record, void* argument, void* result);
// Handler of the host's menu-extension object "MEN_ERW".
VELK_EXPORT int32_t MEN_ERW_FK(const int16_t& message, void* record, void* unused, void* argument);
// The drawing menu: 0 inserts the network items into the current menu,
// 501 networks and their list, 502 manholes, 503 labels and their items.
// The settings are written back at the end. Result 0, -1 when they could
// not be written (the user was told).
VELK_EXPORT int16_t KZEICH(const int16_t& code);
// Marks list entry `index` of the network list menu. Result 1 for the
// current network in SEWEDIT, else 0.
VELK_EXPORT int16_t KZ_MARK(const int16_t& mode, const int16_t& index);
// Text size: mode 0 marks its items, mode 1 handles 604 (scale) or 605
// (pixels). The settings are written back as the record. Result 0, -1
// when they could not be written (the user was told).
VELK_EXPORT int16_t KG_GRO(const int16_t& mode, const int16_t& code, const int16_t& record);
// The settings menu (text size, colours, editor window size). Result 0.
VELK_EXPORT int16_t MENEINS(const int16_t& mode, const int16_t& record);
// The network colours menu; unless mode is 1 only the media colours.
// Result 0, -1 when a colour chosen could not be stored (each failed
// write is told as it happens).
VELK_EXPORT int16_t NETZFARB(const int16_t& mode);
// Adds the sewer entries to the host's menu bar; flags bit 0 leaves out
// the check entry. Result 0.
VELK_EXPORT int16_t KANMEN(const int16_t& flags, const int16_t& menu_bar);
// Handles the codes of those menu-bar entries. Result 0.
VELK_EXPORT int16_t KANFKT(const int16_t& mode, const int16_t& code, const char* name, int32_t name_len);
// Runs a graphics function of the menu bar in its own input windows.
// Result 0.
VELK_EXPORT int16_t CEZEICH(const int16_t& mode, const int16_t& code);

#pragma GCC visibility push(default)
namespace kanal {
constexpr int16_t kRedrawAll = 1, kRedrawClear = 2, kRedrawNetworks = 3;
// For tests: the redraw mode used without a "CADALL" object back to 1.
void menus_reset();
}  // namespace kanal
#pragma GCC visibility pop
