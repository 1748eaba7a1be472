// Measuring value fields of masks: a distance from a line, a radius around a
// centre and a direction from a reference point, each a number field that
// the user may type into or fill by measuring in the graphics (key 3000 +
// field number), and a yes/no field whose note takes input only on "Ja".
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Options (low byte kept): bit 4 measuring allowed once the mask allows
// graphics, bit 8 display only. Caller variables by address: distance,
// picked easting and northing, record index of the picked point (32-bit),
// easting and northing of the line's point, its direction in the project's
// angle unit, line point given and direction given (32-bit flags; the line
// counts when both are set), picked (32-bit flag). The handle, or a negative
// status.
VELK_EXPORT int16_t MAF_ABSTAND(const int16_t& options, const velk::addr32_t& distance,
                                const velk::addr32_t& picked_easting, const velk::addr32_t& picked_northing,
                                const velk::addr32_t& index, const velk::addr32_t& line_easting,
                                const velk::addr32_t& line_northing, const velk::addr32_t& line_direction,
                                const velk::addr32_t& point_given, const velk::addr32_t& direction_given,
                                const velk::addr32_t& picked, const int16_t& field);
// Options: bit 0 measuring allowed once the mask allows graphics, bit 1 a
// negative radius refused, bit 8 display only, bits 9 and 10 passed to the
// number field (bit 9: the empty radius is 1.0E300).
VELK_EXPORT int16_t MAF_RADIUS(const int16_t& options, double& centre_easting, double& centre_northing,
                               int16_t& centre_given, double& radius, char* number, int32_t number_len, int32_t& index,
                               double& picked_easting, double& picked_northing, int16_t& picked, const int16_t& field);
// As the distance field, with the direction in the project's angle unit
// from the reference point (given: one 32-bit flag).
VELK_EXPORT int16_t MAF_RIWI(const int16_t& options, const velk::addr32_t& direction,
                             const velk::addr32_t& picked_easting, const velk::addr32_t& picked_northing,
                             const velk::addr32_t& index, const velk::addr32_t& reference_easting,
                             const velk::addr32_t& reference_northing, const velk::addr32_t& reference_given,
                             const velk::addr32_t& picked, const int16_t& field);
// The yes/no answer (16-bit, 0 "Nein", 1 "Ja") on the first field and the
// 100-character note on the next one.
VELK_EXPORT int16_t MAF_DPRO(const int16_t& options, const velk::addr32_t& answer, const velk::addr32_t& note,
                             const int16_t& first);
