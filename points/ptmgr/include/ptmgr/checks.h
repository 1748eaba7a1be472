// Point-number checks, the remembered last point number, next free numbers,
// point messages and the range tests of positions and heights.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Checks a number (options bit 0 countable, 1 must exist, 2 must not exist,
// 8 report with an error box, 9 ask "Trotzdem weiter?" instead): 0 valid;
// -2 contradicting options; the syntax status; -4 not countable; -10 / -20
// missing / existing; -110 / -120 when the user went on anyway.
VELK_EXPORT int16_t PNR_CHECK(const int16_t& options, const char* number, int32_t number_len);
// The last point number of the project: mode 1 reads (blank when none),
// mode 2 stores. 0, or -99.
VELK_EXPORT [[nodiscard]] int16_t PNR_PSAVE(const int16_t& mode, char* number, int32_t number_len);
// The next free number (mode 0): kind 1 the next star number, 2 the first
// free number of the base's range, 3 none. 0, or -99 with a blank result.
VELK_EXPORT int16_t PVW_PNR_STERN(const int16_t& mode, const int16_t& kind, const char* base, int32_t base_len,
                                  char* result, int32_t result_len);
// Asks for a point number in a one-field mask: 1 accepted, 0 cancelled.
VELK_EXPORT int16_t PVW_PNR_MSK(const int16_t& kind, const int16_t& options, const int16_t& title,
                                const int16_t& question, const velk::addr32_t& number);
// A message (mode 1: the number in its "#" place): the box's answer, or -9.
VELK_EXPORT int16_t PVW_MELD(const int16_t& kind, const int16_t& mode, const int16_t& text, const char* number,
                             int32_t number_len);
// 1 when the position (height) lies within the database's limits, bounds included.
VELK_EXPORT int16_t PVW_PUNKT_IM_PRJ(const double& easting, const double& northing);
VELK_EXPORT int16_t PVW_HOE_IM_PRJ(const double& height);
// 1 when the position lies within the project bounds, bounds included.
VELK_EXPORT int16_t PRJ_INOUT(const double& easting, const double& northing);
// The statistics of the point database in a mask (mode 0, 0): 0, or -99.
VELK_EXPORT int16_t MSK_PINFO(const int16_t& mode, const int16_t& sub_mode);
// A marker cross at the point's main position (mode 0; kind 1 diagonal, 2
// upright), 10 pixels wide, in the colour: 0, or -9 for another mode or
// kind or a point without position.
VELK_EXPORT int16_t PVW_KREUZ_ZEI(const int16_t& mode, const int16_t& kind, const int16_t& colour,
                                  const int32_t& index);
