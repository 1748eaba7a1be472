// Old tiled raster files of a 7.0 project ("*.RAL", "*.RAZ"): an 850-byte
// header, the tile map, the tile table and the run-length coded tiles of
// 128 x 128 pixels (byte coding for 4 and 8 bits, bit coding for 1 bit);
// and the raster list of the site plan in the project file. Description
// lines "raster NAME BITS WIDTH HEIGHT [options]" and "rlist NAME...".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mkproj70/mkproj70.h"

namespace mkproj70 {

struct OldRaster {
    std::string name = "BILD.RAL";
    uint16_t magic = 1995;  // 1995 or 1997; anything else for files of another kind
    int bits = 8;           // 1, 4 or 8
    int width = 128, height = 128;
    double x = 0.0, y = 0.0, pixel = 1.0;  // upper-left corner, ground size of a pixel
    uint8_t colour0 = 0, colour1 = 1;      // colour numbers of the values of a 1-bit image
    int16_t dpi = 300;
    uint8_t background = 0;
    bool fixed = false, transparent = false;
    bool palette16 = false;  // palette entries 16 to 127 black (an 8-bit image of 4-bit colours)
    bool raw = false;        // stored 8-bit tiles as 16384 bytes as they stand
    uint32_t seed = 1;
    // width x height pixel values, row by row; empty: generated from the seed.
    std::vector<uint8_t> pixels;
};

// The pixel at (row, column) of the tile grid, as the generator makes it:
// tiles whose row and column add up to an odd number are of one value, the
// others alternate runs and scattered values.
uint8_t generated_pixel(const OldRaster& raster, int row, int column);
// The pixel the file holds at (row, column) of the image.
uint8_t raster_pixel(const OldRaster& raster, int row, int column);
// The palette of the header (256 entries of 3 bytes; entries 0 to 127 used).
std::array<uint8_t, 768> raster_palette(const OldRaster& raster);
// The codings of one tile of 16384 pixels: bytes (0 to 255 each) and bits
// (0 or 1 each); what they give back decoded is the tile.
Bytes pack_tile_bytes(const uint8_t* tile);
Bytes pack_tile_bits(const uint8_t* tile);
// The whole file: header, tile map from byte 850, tile table, tiles.
Bytes old_raster_bytes(const OldRaster& raster);

// Records 11900 to 11905 of the project file: the raster list of the site
// plan naming these rasters (the first one active).
void put_raster_list(ProjectFile& prd, const std::vector<std::string>& names);

}  // namespace mkproj70
