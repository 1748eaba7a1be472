// Flag fields and field groups of masks: a one-character field that shows
// and switches one bit of a variable ("*" set, blank clear); a switch group
// that enables or greys dependent fields by the value of a switch variable;
// an enable condition that enables one field while watched variables meet
// their comparisons.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::flags {

// Comparisons of an enable condition (the watched value on the left); a
// code above 5 always holds.
enum Comparison : uint16_t { kLess, kLessEqual, kEqual, kGreaterEqual, kGreater, kNotEqual };

#pragma pack(push, 2)
struct Condition {
    velk::addr32_t variable;
    int16_t unused;
    int16_t value;
    uint16_t comparison;
    uint16_t length;  // 1 to 4 bytes
};
#pragma pack(pop)
static_assert(sizeof(Condition) == 12, "enable condition entry layout");

}  // namespace velk::flags

// options 0x01: enabled. size 1, 2 or 4; bit from 0.
VELK_EXPORT int16_t EDF_FLAG(const int16_t& unused, const int16_t& options, const velk::addr32_t& variable,
                             const int16_t& size, const int16_t& bit, const int16_t& field);
VELK_EXPORT int16_t MSK_TOGV(const int16_t& mode, const int16_t& switch_field, const velk::addr32_t& variable,
                             const int16_t& length, const int16_t& on_value, const int16_t& maximum,
                             const int16_t& trigger);
VELK_EXPORT int16_t MSK_TOGVFLD(const int16_t& mode, const int16_t& group, const int16_t& field, const int16_t& handle);
VELK_EXPORT int16_t MSK_TOGE(const int16_t& mode, const int16_t& wrapped, const int16_t& field, const int16_t& maximum);
VELK_EXPORT int16_t MSK_TOGEFLD(const int16_t& comparison, const int16_t& handle, const velk::addr32_t& variable,
                                const int16_t& length, const int16_t& unused, const int16_t& value);
