// Drawing primitives of the graphics toolkit: lines, polylines, filled
// polygons, rectangles, character-cell text and the cross-hair, drawn into
// the back buffer and copied to the window; the stored clip region.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Line attribute record, passed by address.
struct GfxLineAttr {
    uint8_t colour;    // palette index
    uint8_t style;     // bits 0-6: 0 solid, 1 dotted/dashed, 2 alternate/dotted, 3 dash-dot
    uint8_t width;     // pixels
    uint8_t xor_mode;  // not 0: XOR with the background passed beside the record
};
static_assert(sizeof(GfxLineAttr) == 4, "line attribute record is 4 bytes");

// Points are pairs of 32-bit x, y.
VELK_EXPORT int32_t c_GFXKIT_LINE(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const GfxLineAttr* attr,
                                  const int16_t* background);
VELK_EXPORT int16_t GFXKIT_POLY4(const int16_t& clip, const int32_t* points, const int16_t& count,
                                 const GfxLineAttr& attr, const int16_t& background);
VELK_EXPORT int16_t GFXKIT_POLYFILL(const int16_t& clip, const int32_t& unused1, const int32_t& unused2,
                                    const int32_t* points, const int16_t& count, const GfxLineAttr& attr,
                                    const int16_t& background);
VELK_EXPORT void c_GFXKIT_RECT(int32_t clip, const int32_t* x1, const int32_t* y1, const int32_t* x2, const int32_t* y2,
                               const GfxLineAttr* attr, const int16_t* background);
// Filled width x height rectangle at (x, y).
VELK_EXPORT void c_GFXKIT_RECK(int32_t x, int32_t y, int32_t width, int32_t height, int32_t index, int32_t xor_mode);
// Text in character cells; attribute: low byte text colour, high byte
// background colour (255: transparent).
VELK_EXPORT void c_GFXKIT_TEXT(int32_t row, int32_t column, int32_t attribute, const char* text, int32_t length);
// The cross-hair at (x, y); x = -1 removes it.
VELK_EXPORT void GFXKIT_ZEIG(const int32_t& x, const int32_t& y);
VELK_EXPORT int16_t GFXKIT_CLIPPOL(const int16_t& mode, const int32_t* points, const int32_t& count);
VELK_EXPORT int16_t GFXKIT_CLIPSET(const int16_t& mode);
