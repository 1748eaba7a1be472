// Raster output: device-independent bitmaps shown scaled and clipped, one
// RGB colour filled, the transparent colour; BMP files written from the
// screen, shown and listed; the screen capture of Alt+F10; colour choice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

// Bitmap information header of a device-independent bitmap (40 bytes),
// followed in memory by its colour table of blue, green, red, 0 quads.
struct GfxBitmapInfoHeader {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bit_count;
    uint32_t compression, size_image;
    int32_t x_per_metre, y_per_metre;
    uint32_t colours_used, colours_important;
};
static_assert(sizeof(GfxBitmapInfoHeader) == 40, "bitmap information header is 40 bytes");
static_assert(offsetof(GfxBitmapInfoHeader, planes) == 12 && offsetof(GfxBitmapInfoHeader, compression) == 16 &&
                  offsetof(GfxBitmapInfoHeader, x_per_metre) == 24 && offsetof(GfxBitmapInfoHeader, colours_used) == 32,
              "bitmap information header offsets");

// Mode word: bit 15 window-pixel mode, bits 0-14 kind (0 opaque, 1 transparent).
VELK_EXPORT int16_t GFXKIT_RAST(int16_t mode, int32_t stretch_mode, int32_t x, int32_t y, int32_t width, int32_t height,
                                velk::addr32_t info, velk::addr32_t rows);
VELK_EXPORT int16_t GFXKIT_COLR(int32_t x, int32_t y, int32_t width, int32_t height, int32_t red, int32_t green,
                                int32_t blue);
// Mode 0 reads, 1 sets the transparent colour; -1 for another mode.
VELK_EXPORT int16_t GFXKIT_TCOL(const int32_t& mode, int16_t& red, int16_t& green, int16_t& blue);
VELK_EXPORT int16_t GFXKIT_RGBCOL(const int16_t& reserved, int16_t& red, int16_t& green, int16_t& blue);
// Writes the screen rectangle as an uncompressed 8-bit BMP file.
VELK_EXPORT [[nodiscard]] int16_t BMP_BSHR(const int16_t& status, char* name, int32_t name_len, const int16_t& x,
                                           const int16_t& y, const int16_t& width, const int16_t& height);
// Shows a BMP file centred in a window (flags bit 0: transparent).
VELK_EXPORT int16_t BMP_ZEIG(const int16_t& flags, char* name, int32_t name_len, const int16_t& window);
// Lists the header of a BMP file on the protocol unit.
VELK_EXPORT [[nodiscard]] int16_t BMP_HLES(const int16_t& status, char* name, int32_t name_len);
// Creates the screen-capture object (Alt+F10); its handle.
VELK_EXPORT [[nodiscard]] int16_t BMP_NEU(const int16_t& status);
VELK_EXPORT void BMP_MASK();
