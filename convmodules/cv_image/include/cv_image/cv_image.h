// The raster image module of the converter: every old tiled raster file
// ("*.ral", "*.raz", magic 1995 or 1997) of the project folder is written
// pixel by pixel through the raster store as a new file beside it, named
// with "@al" or "@az" in place of its extension. The commit puts each new
// file in place of its old one under the lower-case extension; the
// roll-back deletes the new files. Nothing is kept in memory between modes.
#pragma once

#include <cstdint>

#include "cvmod/report.h"
#include "velk/abi.h"

// Module routine: mode 0 survey, 1 convert, 3 commit, 4 roll back.
VELK_EXPORT void CV_IMAGE(const int16_t& mode, int16_t& status);

// 1 with the number of tile rows when the file is an old raster file, else 0.
VELK_EXPORT int16_t CVI_PROBE(const char* name, int32_t name_len, int16_t& rows);
// Converts one file: 0 converted or skipped (no old raster file), -1 the
// user stopped (abort set to 1), -2 unreadable or a step failed, -3 the new
// raster cannot be created.
VELK_EXPORT [[nodiscard]] int16_t CVI_CONVERT(const char* old_name, int32_t old_len, const char* new_name,
                                              int32_t new_len, int16_t& abort);
// Reads and decodes the stored tile `index` of the open old file whose
// 850-byte header is given into the 16384-byte tile buffer: 1, or 0 when
// the file falls short or memory is lacking.
VELK_EXPORT [[nodiscard]] int16_t CVI_READTILE(const int32_t& file, const int32_t& index, const uint8_t* header,
                                               uint8_t* tile);
// The two codings of stored tiles, into a 16384-byte tile buffer: the
// number of pixels decoded.
VELK_EXPORT int32_t CVI_UNPACKBYTES(const uint8_t* stored, uint8_t* tile, const int32_t& length);
VELK_EXPORT int32_t CVI_UNPACKBITS(const uint8_t* stored, uint8_t* tile, const int32_t& length);

#pragma GCC visibility push(default)
namespace cv_image {

// The converter's services as this module calls them (cvmod/report.h);
// an empty hook is the converter's own routine. For tests.
void set_report_hooks(const cvmod::ReportHooks& hooks);
// The most memory the band of decoded tiles may take; a larger one is not
// made and the pixels are set one by one (the default: 64 MiB). For tests.
void set_band_max(uint64_t bytes);

}  // namespace cv_image
#pragma GCC visibility pop
