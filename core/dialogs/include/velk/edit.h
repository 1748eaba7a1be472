// Edit field objects: mask fields for typed input of one value (a text, an
// integer of 1, 2 or 4 bytes, a real of 4 or 8 bytes) held in the program's
// own variable. The variable is copied into an edit buffer when the field
// gets the focus and converted, checked and written back when it is left.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::edit {

// Options word (also the initial state word).
constexpr uint16_t kEnabled = 0x0001;
constexpr uint16_t kInsert = 0x0002;
constexpr uint16_t kSelectAll = 0x0004;
constexpr uint16_t kKeepCursor = 0x0008;
constexpr uint16_t kEmptyAllowed = 0x0400;
constexpr uint16_t kEmptyMissing = 0x0800;
// State bits.
constexpr uint16_t kFocus = 0x0080;
constexpr uint16_t kChangedSinceFocus = 0x0100;
constexpr uint16_t kChanged = 0x0200;
constexpr uint16_t kJustFocused = 0x1000;

// Text format bits.
constexpr int16_t kZeroTerminated = 0x01;
constexpr int16_t kPacked = 0x02;
constexpr int16_t kUpper = 0x04;
constexpr int16_t kLower = 0x08;
constexpr int16_t kRequired = 0x10;
// Integer format bit.
constexpr int16_t kNoNegative = 0x01;

// Empty values of the number kinds.
constexpr float kEmptyReal4 = 1.0e30f;
constexpr double kEmptyReal8 = 1.0e300;

}  // namespace velk::edit

// The first argument of EDT_TEXT is not read.
VELK_EXPORT int16_t EDT_TEXT(const int16_t& ignored, const int16_t& display, const int16_t& format,
                             const int16_t& options, const velk::addr32_t& variable, const int16_t& length,
                             const int16_t& field);
VELK_EXPORT int16_t EDT_INT(const int16_t& flags, const int16_t& display, const int16_t& options,
                            const velk::addr32_t& variable, const int16_t& size, const int16_t& field);
VELK_EXPORT int16_t EDT_REAL(const int16_t& flags, const int16_t& display, const int16_t& decimals,
                             const int16_t& options, const velk::addr32_t& variable, const int16_t& size,
                             const int16_t& field);
// kind 0 default (a cell holding -1 clears), 1 minimum, 2 maximum.
VELK_EXPORT int16_t EDT_MIMA(const int16_t& kind, const velk::addr32_t& address, const int16_t& message,
                             const int16_t& handle);
VELK_EXPORT int16_t EDT_HILF(const int16_t& help, const int16_t& second_help, const int16_t& handle,
                             const int16_t& further);
VELK_EXPORT void MSK_TEXT(const int16_t& row, const int16_t& column, const int16_t& state, const int16_t& first,
                          const int16_t& length, const int16_t& selection_start, const int16_t& selection_length,
                          const char* text, int32_t text_len);
