// Saved screen areas ("maps"): copies of back-buffer rectangles, owned by
// the caller and released with FreeBitmap.
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT [[nodiscard]] int32_t c_GFXKIT_MAPLES(int32_t reserved, int32_t x, int32_t y, int32_t width, int32_t height,
                                                  velk::addr32_t* map);
// Kind 0, 1 opaque; 4, 5 with the transparent index of the map attribute pair.
VELK_EXPORT [[nodiscard]] int32_t c_GFXKIT_MAPSHR(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height,
                                                  velk::addr32_t* map);
VELK_EXPORT int32_t c_GFXKIT_MAPMOV(int32_t reserved, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t tx,
                                    int32_t ty);
VELK_EXPORT int16_t FreeBitmap(velk::addr32_t& map);
