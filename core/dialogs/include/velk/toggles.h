// Toggle menus: groups of up to 16 options, each a check-marked entry of a
// table editor's menu bar. The toggle object stands in front of an owner
// object: it puts the option entries into the bar, shows the marks, flips
// the option bits when the user chooses an entry and passes every other
// message on to the owner.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// owner handle, definition text number, group count -> handle or -1.
VELK_EXPORT int16_t TED_TGL_MEN(const int16_t& owner, const int16_t& text, const int16_t& groups);
VELK_EXPORT int16_t TED_TGL_SET(const int16_t& handle, const int16_t& group, const int16_t& bits);
// 1 when the user switched an option, else 0; -1 (bits 0) for a bad handle or group.
VELK_EXPORT int16_t TED_TGL_GET(const int16_t& handle, const int16_t& group, int16_t& bits);
VELK_EXPORT int16_t TED_TGL_EIN(const int16_t& handle, const int16_t& bar);
VELK_EXPORT int16_t TED_TGL_TAS(const int16_t& handle, int16_t& key);
VELK_EXPORT int16_t TED_TGL_THDL(const int16_t& handle, const int16_t& owner);
VELK_EXPORT [[nodiscard]] int16_t TED_TGL_END(const int16_t& handle);
