// Mask fields for the choice of the reference ellipsoid (with display
// fields for its semi-axes) and of the projection system, over the lists
// of the library's ellipsoid and projection-system tables.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Options: bit 0 a display field for the semi-major axis on the next field
// number, bit 1 one for the semi-minor axis on the next free number, bit 8
// the list display-only. An axis address 0 makes a cell of the field's own.
// The handle, or the negative status of the registry.
VELK_EXPORT int16_t MAF_ELLOI(const int16_t& options, int16_t& number, const velk::addr32_t& semi_major,
                              const velk::addr32_t& semi_minor, const int16_t& first);
// The projection-system list on the field number. With an enable flag
// address the list takes input only while the flag is 1 and the companion
// object answers 1 to message 10001 (asked when the mask begins and when
// the watched field or the companion field changed).
VELK_EXPORT int16_t MAF_GAUSYS(const int16_t& options, const int16_t& kept1, const int16_t& kept2, int16_t& number,
                               const int16_t& watch_key, const int16_t& companion_field, const int16_t& companion,
                               const velk::addr32_t& enable, const int16_t& field);
