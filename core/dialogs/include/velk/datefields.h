// Date, time, angle and colour fields of masks. The date/time field edits a
// packed 16-bit date (or, with flag 0x01, a time of day); the angle field a
// 64-bit angle in radians shown in the project's angle unit (with flag 0x01
// as a signed angle difference); the colour object binds to four
// consecutive mask fields: red, green, blue and the colour button.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::datefields {

constexpr int16_t kTimeOfDay = 0x0001;
constexpr int16_t kNumberForm = 0x0001;
constexpr int16_t kDisabled = 0x0100;
constexpr int16_t kColourButtonText = 911;

}  // namespace velk::datefields

VELK_EXPORT int16_t MAF_DAZE(const int16_t& flags, const velk::addr32_t& variable, const int16_t& field);
VELK_EXPORT int16_t MAF_WINK(const int16_t& flags, const velk::addr32_t& variable, const int16_t& field);
VELK_EXPORT int16_t MAF_RGBCOL(const int16_t& disabled, const velk::addr32_t& red, const velk::addr32_t& green,
                               const velk::addr32_t& blue, const int16_t& button_text, const int16_t& first);
