// The point pick field of masks: one point by its number, code, easting
// and northing and height, kept consistent and marked in the graphics.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Flag bits: 1 marker when the number is shown, 16 and 1792 options of the
// coordinate sub-field, 32 the marker follows every input, 256 number
// display-only, 4096 an unknown number keeps the position, 8192 no height,
// 16384 no code, 32768 the code without its designation. The addresses of
// the caller's number (C*16), easting, northing (R*8), height (R*8, 0: an
// own cell) and code (I*2, 0: an own cell); the first field number. The
// sub-fields in order: number, code, designation, easting and northing,
// height. The handle, or -1.
VELK_EXPORT int16_t MAF_PUK(const int16_t& flags, const velk::addr32_t& number, const velk::addr32_t& easting,
                            const velk::addr32_t& northing, const velk::addr32_t& height, const velk::addr32_t& code,
                            const int16_t& field);
// The systems shown (0: the main system).
VELK_EXPORT int16_t MAF_PUKKSY(const int16_t& unused, const int16_t& handle, const int16_t& position_system,
                               const int16_t& height_system);
// The system list of the number sub-field's picks (as MAF_PN_SETZ).
VELK_EXPORT int16_t MAF_PUKKLI(const int16_t& mode, const int16_t& handle, const int32_t& value4,
                               const int16_t& value2);
// The marker: kind 0 a point symbol, else a library symbol, with its size
// (0: kept); its two colours; drawn again (flag bit 32).
VELK_EXPORT int16_t MAF_PUKKOT(const int16_t& kind, const int16_t& handle, const int16_t& symbol, const int16_t& size);
VELK_EXPORT int16_t MAF_PUKKOF(const int16_t& unused, const int16_t& handle, const int16_t& colour1,
                               const int16_t& colour2);
VELK_EXPORT int16_t MAF_PUKZEI(const int16_t& unused, const int16_t& handle);
// Query 1: a sub-field shows a change (state bit 512); 2: the field has a
// point or a complete position; others -1.
VELK_EXPORT int16_t MAF_PUKINF(const int16_t& query, const int16_t& handle);
// The field's message routine in the object registry.
VELK_EXPORT int32_t MAF_PUK_HAND(const int16_t& message, void* record, void* a, void* b);
