// Old tiled raster files and the site plan's raster list (mkproj70/rasters.h).
#include "mkproj70/rasters.h"

#include "common.h"
#include "velk/le.h"

namespace mkproj70 {

namespace {

constexpr int kTile = 128;
// 16384 pixels, held as one byte each while a tile is built and packed.
constexpr uint32_t kPixels = kTile * kTile;
constexpr size_t kHeader = 850;
constexpr uint16_t kListShow = 11900, kListTransparent = 11901, kListActive = 11902, kListNames = 11903;
constexpr uint16_t kListCount = 11904, kListProgram = 11905;
constexpr size_t kNameField = 260;

// A hash of its three arguments in wrapping 32-bit arithmetic. It gives noise that depends only on
// seed, row and column, so any pixel can be computed alone and in any order.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Any depth other than 1 and 4 counts as 256 values.
uint32_t values(int bits) { return bits == 1 ? 2u : bits == 4 ? 16u : 256u; }

// The run of equal pixels at `at`, at most `most` long.
uint32_t run_at(const uint8_t* tile, uint32_t at, uint32_t most) {
    // The pixel at `at` counts itself, so the result is at least 1; `at` must lie inside the tile.
    uint32_t n = 1;
    while (at + n < kPixels && n < most && tile[at + n] == tile[at]) ++n;
    return n;
}

// Eight pixels from `at` as the bits of a byte, the first the most significant.
uint8_t byte_at(const uint8_t* tile, uint32_t at, uint32_t count = 8) {
    // With a count below 8 the low bits stay 0: pixels 1, 0, 1 with count 3 give 0xA0. The caller
    // makes sure that at + count stays within the tile.
    uint8_t b = 0;
    for (uint32_t k = 0; k < count; ++k)
        if (tile[at + k] != 0) b = static_cast<uint8_t>(b | (0x80u >> k));
    return b;
}

// The tile (tr, tc) of the raster, 16384 pixels.
std::vector<uint8_t> tile_of(const OldRaster& r, int tr, int tc) {
    std::vector<uint8_t> t(kPixels);
    for (int i = 0; i < kTile; ++i)
        for (int j = 0; j < kTile; ++j) {
            const int row = tr * kTile + i, column = tc * kTile + j;
            const bool inside = row < r.height && column < r.width;
            // Past the right and lower edge given pixels are filled up with 0, while the generated
            // pattern simply goes on. A generated tile of one value therefore stays uniform at the
            // edge too.
            t[static_cast<size_t>(i * kTile + j)] = inside             ? raster_pixel(r, row, column)
                                                    : r.pixels.empty() ? generated_pixel(r, row, column)
                                                                       : 0;
        }
    return t;
}

}  // namespace

// The pattern exercises the ways a tile can be stored: tiles alternate like a chessboard between
// one value and a mixture, and the mixed ones alternate every 16 rows between runs and noise.
uint8_t generated_pixel(const OldRaster& r, int row, int column) {
    const uint32_t n = values(r.bits);
    const int tr = row / kTile, tc = column / kTile;
    if ((tr + tc) % 2 == 1) {
        // One value; for 4 and 8 bits never 0, which the tile map cannot say.
        const uint32_t v = r.seed + static_cast<uint32_t>(3 * tr + tc);
        // With 4 bits the result is 1 to 15: v = 14 gives 15 and v = 15 gives 1 again.
        return static_cast<uint8_t>(r.bits == 1 ? v % 2 : 1 + v % (n - 1));
    }
    if ((row / 16) % 2 == 0) {
        // Runs are 5 to 11 pixels long, depending on the row: row 3 has runs of 8. For 1-bit tiles
        // that lies on both sides of the run limit of 10 in pack_tile_bits.
        const int stretch = 5 + row % 7;
        return static_cast<uint8_t>((static_cast<uint32_t>(column / stretch + row / 16) + r.seed) % n);
    }
    return static_cast<uint8_t>(mix(r.seed, static_cast<uint32_t>(row), static_cast<uint32_t>(column)) % n);
}

uint8_t raster_pixel(const OldRaster& r, int row, int column) {
    // Given pixels are row by row without padding, so row and column must lie inside the raster;
    // tile_of checks that before calling.
    if (!r.pixels.empty()) return r.pixels[static_cast<size_t>(row) * static_cast<size_t>(r.width) + column];
    return generated_pixel(r, row, column);
}

std::array<uint8_t, 768> raster_palette(const OldRaster& r) {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        uint8_t* e = p.data() + 3 * i;
        if (i >= 128) {
            // Entries from 128 up are filled with one grey. With palette16, entries 16 to 127 stay
            // black from the zero fill.
            e[0] = e[1] = e[2] = 0xEE;  // never taken over
        } else if (i < 16 || !r.palette16) {
            e[0] = static_cast<uint8_t>(2 * i + 1);
            e[1] = static_cast<uint8_t>((5 * i) % 251 + 1);
            e[2] = static_cast<uint8_t>(255 - i);
        }
    }
    return p;
}

// Packs a tile as code bytes: 1 to 127 is a run length followed by its value, 128 + n is followed
// by n single pixels, and 0 ends the data. A run of 300 becomes 127, 127 and 46, three pairs.
Bytes pack_tile_bytes(const uint8_t* tile) {
    Bytes out;
    uint32_t i = 0;
    while (i < kPixels) {
        const uint32_t run = run_at(tile, i, 127);
        // A pair costs two bytes, so a run of two gains nothing and goes with the single pixels.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(tile[i]);
            i += run;
            continue;
        }
        const size_t code = out.size();
        // Placeholder, set below when the number of pixels is known. It is kept as an index
        // because push_back may move the buffer.
        out.push_back(128);
        uint32_t n = 0;
        // Stops at 127 pixels or where a run of three begins. The first pixel is always taken,
        // which guarantees progress.
        while (n < 127 && i < kPixels && (n == 0 || run_at(tile, i, 3) < 3)) {
            out.push_back(tile[i++]);
            ++n;
        }
        out[code] = static_cast<uint8_t>(128 + n);
    }
    out.push_back(0);
    // Not shorter than the pixels: the pixels as they stand.
    if (out.size() >= kPixels) return Bytes(tile, tile + kPixels);
    return out;
}

// Packs a 1-bit tile; the top two bits of a code tell its kind and the low six its count. 0 + n is
// a run of n equal pixels, 64 + n a rest of under eight pixels, 128 + n that many different bytes,
// 192 + n one byte repeated n times, and a plain 0 ends the data.
Bytes pack_tile_bits(const uint8_t* tile) {
    Bytes out;
    uint32_t i = 0;
    while (i < kPixels) {
        const uint32_t run = run_at(tile, i, 63);
        if (run >= 10) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(tile[i] != 0 ? 1 : 0);
            i += run;
            continue;
        }
        // Runs may end at any pixel, so bytes need not start at a multiple of 8 and up to seven
        // pixels can remain. From here on, byte_at can read eight pixels at i.
        if (kPixels - i < 8) {
            const uint32_t k = kPixels - i;
            out.push_back(static_cast<uint8_t>(64 + k));
            out.push_back(byte_at(tile, i, k));
            i += k;
            continue;
        }
        const uint8_t b = byte_at(tile, i);
        uint32_t same = 1;
        while (same < 63 && i + 8 * (same + 1) <= kPixels && byte_at(tile, i + 8 * same) == b) ++same;
        if (same >= 2) {
            out.push_back(static_cast<uint8_t>(192 + same));
            out.push_back(b);
            i += 8 * same;
            continue;
        }
        const size_t code = out.size();
        out.push_back(128);
        uint32_t n = 0;
        while (n < 63 && i + 8 <= kPixels) {
            // Ends the stretch where a long run or a repeated byte would pack better. For n = 0
            // both were ruled out above, so at least one byte is taken.
            if (n > 0 && (run_at(tile, i, 10) >= 10 || (i + 16 <= kPixels && byte_at(tile, i) == byte_at(tile, i + 8))))
                break;
            out.push_back(byte_at(tile, i));
            i += 8;
            ++n;
        }
        out[code] = static_cast<uint8_t>(128 + n);
    }
    out.push_back(0);
    return out;
}

// Order in the file: header, one map byte per tile, a table of 6 bytes per tile with offset and
// length, then the tile data. Tiles go row by row, and the same index serves map and table.
Bytes old_raster_bytes(const OldRaster& r) {
    // Rounded up to whole tiles: a width of 300 gives 427 / 128 = 3 columns.
    const int columns = (r.width + kTile - 1) / kTile, rows = (r.height + kTile - 1) / kTile;
    const size_t tiles = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    const size_t map_at = kHeader, table_at = map_at + tiles;
    Bytes out(table_at + 6 * tiles, 0);
    // Valid only until out grows, so the tile loop below calls out.data() again instead of using
    // h.
    uint8_t* h = out.data();
    velk::put_le16(h + 0, r.magic);
    velk::put_le16(h + 2, static_cast<uint16_t>(columns));
    velk::put_le16(h + 4, static_cast<uint16_t>(rows));
    velk::put_le32(h + 6, static_cast<uint32_t>(table_at));
    velk::put_f64(h + 14, r.x);
    velk::put_f64(h + 22, r.y);
    velk::put_le16(h + 32, static_cast<uint16_t>(r.height));
    velk::put_le16(h + 34, static_cast<uint16_t>(r.width));
    velk::put_le16(h + 36, static_cast<uint16_t>(r.bits));
    velk::put_f64(h + 38, r.pixel);
    h[48] = r.colour0;
    h[49] = r.colour1;
    velk::put_le16(h + 50, static_cast<uint16_t>(r.dpi));
    h[52] = r.background;
    velk::put_le16(h + 54, r.fixed ? 1 : 0);
    const auto palette = raster_palette(r);
    // 768 bytes from 72 end exactly at 840, where the map's offset follows.
    std::copy(palette.begin(), palette.end(), out.begin() + 72);
    velk::put_le32(h + 840, static_cast<uint32_t>(map_at));
    velk::put_le16(h + 844, r.transparent ? 1 : 0);
    // A map byte that a 1-bit image reads as value 0.
    const uint8_t other = r.colour1 == 1 ? 2 : 1;
    for (int tr = 0; tr < rows; ++tr)
        for (int tc = 0; tc < columns; ++tc) {
            const size_t index = static_cast<size_t>(tr) * static_cast<size_t>(columns) + static_cast<size_t>(tc);
            const std::vector<uint8_t> t = tile_of(r, tr, tc);
            const bool one = run_at(t.data(), 0, kPixels) == kPixels;
            // A uniform tile needs only its map byte; table entry and data are left out, so the
            // entry stays zero.
            if (one && r.bits == 1) {
                out[map_at + index] = t[0] != 0 ? r.colour1 : other;
                continue;
            }
            // A uniform 0 with 4 or 8 bits cannot go into the map, where 0 stands for a tile with
            // data, so it is stored like a mixed one.
            if (one && t[0] != 0) {
                out[map_at + index] = t[0];
                continue;
            }
            // 4-bit tiles also take one byte per pixel. The raw option has no effect on 1-bit
            // tiles.
            const Bytes data = r.bits == 1 ? pack_tile_bits(t.data())
                               : r.raw     ? Bytes(t.begin(), t.end())
                                           : pack_tile_bytes(t.data());
            // Taken before the data is appended, so the current size is the tile's offset.
            velk::put_le32(out.data() + table_at + 6 * index, static_cast<uint32_t>(out.size()));
            velk::put_le16(out.data() + table_at + 6 * index + 4, static_cast<uint16_t>(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    return out;
}

// Puts the list into six records of the project file, replacing any earlier list. The first name
// becomes the active one.
void put_raster_list(ProjectFile& prd, const std::vector<std::string>& names) {
    Bytes word(2, 0);
    velk::put_le16(word.data(), 1);
    prd.records[kListShow] = word;
    prd.records[kListTransparent] = Bytes(2, 0);
    // An empty list still gets one zeroed name field, as write_project_file refuses empty records.
    Bytes active(kNameField, 0), all(kNameField * (names.empty() ? 1 : names.size()), 0);
    // Names are cut after 259 characters, so each 260-byte field ends with a zero.
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t k = 0; k < names[i].size() && k < kNameField - 1; ++k) {
            all[i * kNameField + k] = static_cast<uint8_t>(names[i][k]);
            if (i == 0) active[k] = static_cast<uint8_t>(names[i][k]);
        }
    prd.records[kListActive] = active;
    prd.records[kListNames] = all;
    velk::put_le16(word.data(), static_cast<uint16_t>(names.size()));
    prd.records[kListCount] = word;
    prd.records[kListProgram] = Bytes(2, 0);
}

namespace detail {

// raster NAME BITS WIDTH HEIGHT [magic M] [seed S] [at X Y] [pixel P] [colours C0 C1] [dpi D]
//        [background B] [fixed] [transparent] [palette16] [raw]
bool raster_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    if (w.size() < 4 || w[0].size() < 4) {
        error = "raster: NAME BITS WIDTH HEIGHT [options]";
        return false;
    }
    OldRaster r;
    r.name = w[0];
    long long v[4] = {};
    // Any 16-bit depth is accepted here and written to the file as given; pixel values then follow
    // the 256-value case.
    if (!to_int(w[1], 0, 65535, v[0], error) || !to_int(w[2], 1, 65535, v[1], error) ||
        !to_int(w[3], 1, 65535, v[2], error))
        return false;
    r.bits = static_cast<int>(v[0]);
    r.width = static_cast<int>(v[1]);
    r.height = static_cast<int>(v[2]);
    for (size_t i = 4; i < w.size(); ++i) {
        const std::string& o = w[i];
        // An option with too few words behind it fails its condition and ends up as an unknown
        // word.
        const size_t left = w.size() - i - 1;
        if (o == "fixed") {
            r.fixed = true;
        } else if (o == "transparent") {
            r.transparent = true;
        } else if (o == "palette16") {
            r.palette16 = true;
        } else if (o == "raw") {
            r.raw = true;
        } else if ((o == "magic" || o == "seed" || o == "dpi" || o == "background") && left >= 1) {
            const long long lo = o == "dpi" ? -32768 : 0;
            const long long hi = o == "seed" ? 0xFFFFFFFFll : o == "dpi" ? 32767 : o == "background" ? 255 : 65535;
            // v[0] held the bits until now; they were copied into r above, so it can be reused.
            if (!to_int(w[++i], lo, hi, v[0], error)) return false;
            if (o == "magic") r.magic = static_cast<uint16_t>(v[0]);
            if (o == "seed") r.seed = static_cast<uint32_t>(v[0]);
            if (o == "dpi") r.dpi = static_cast<int16_t>(v[0]);
            if (o == "background") r.background = static_cast<uint8_t>(v[0]);
        } else if (o == "colours" && left >= 2) {
            if (!to_int(w[i + 1], 0, 255, v[0], error) || !to_int(w[i + 2], 0, 255, v[1], error)) return false;
            r.colour0 = static_cast<uint8_t>(v[0]);
            r.colour1 = static_cast<uint8_t>(v[1]);
            i += 2;
        } else if (o == "at" && left >= 2) {
            if (!to_real(w[i + 1], r.x, error) || !to_real(w[i + 2], r.y, error)) return false;
            i += 2;
        } else if (o == "pixel" && left >= 1) {
            if (!to_real(w[++i], r.pixel, error)) return false;
        } else {
            error = "raster: unknown word " + o;
            return false;
        }
    }
    data_of<std::vector<OldRaster>>(project, "raster").push_back(r);
    return true;
}

// rlist NAME...: the raster list of the site plan in the project file.
bool rlist_line(Project& project, const std::vector<std::string>& w, std::string& error) {
    // 100 names of 260 bytes make 26000, within the 32767 bytes a record may have.
    if (w.empty() || w.size() > 100) {
        error = "rlist: 1 to 100 raster names";
        return false;
    }
    // Shares its data with the prd lines, so a later "prd standard" removes the list again.
    put_raster_list(data_of<ProjectFile>(project, "prd"), w);
    return true;
}

bool raster_write(const fs::path& folder, const Project& project, std::string& error) {
    const auto* list = data_of<std::vector<OldRaster>>(project, "raster");
    if (list == nullptr) return true;
    // Stops at the first failure; rasters written before it stay in the folder.
    for (const OldRaster& r : *list)
        if (!write_file(folder / r.name, old_raster_bytes(r), error)) return false;
    return true;
}

}  // namespace detail
}  // namespace mkproj70
