// Record filters of the triangle and contour tables, and reading records
// through them. Three registry objects answer the table library's filter
// message: the mask filter (flag word), the tile filter (tile box) and the
// combined filter that asks both, mask first. Filters bracket one drawing
// loop: installed before it, removed after it.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "sitelib/linerecords.h"
#include "velk/abi.h"

namespace mesh {
constexpr double kTileSize = 305.0;
constexpr int16_t kMsgFilterSet = 2900;
constexpr int16_t kMsgFilterAsk = 2902;
constexpr int16_t kEndOfRecords = -250;
constexpr int16_t kFilterExists = -2;  // also: no such filter
}  // namespace mesh

// Coordinate box (x min, y min, x max, y max) to tile box; a reversed box
// gives x min = x max = 0, which passes every view.
VELK_EXPORT void FLT_I2MIMA_TR(const double box[4], int16_t tiles[4]);
// Tile filter: 0 install (-2 when one exists), 1 remove, 2 move to a new box
// (-2 when there is none).
VELK_EXPORT void LDR_DRE_I2MM(const int16_t& mode, const double box[4], int16_t& status);
// Mask filter: a record passes when (flag word AND mask) = value.
VELK_EXPORT void LDR_DRE_I2MA(const int16_t& mode, const int16_t& mask, const int16_t& value, int16_t& status);
// 1 gives, 2 sets the combined filter handle.
VELK_EXPORT int16_t LDR_DRE_FLT(const int16_t& mode, const int16_t& handle);
// 1 gives, 2 sets the number of the active triangle.
VELK_EXPORT int32_t LDR_IDRAKT(const int16_t& mode, const int32_t& number);
// Reads a record of a table by handle. Flags bits 0-1: 0 by number, 1 first,
// 2 next (the bits come back as the table library leaves them); 8: no read
// (-2); 16 or 32: through the combined filter; 64: entry only. The end of
// the records (and a missing record) is -250.
VELK_EXPORT [[nodiscard]] int16_t LDR_HLES(int16_t& flags, const int16_t& handle, int32_t& number, const velk::addr32_t& buffer,
                             const int16_t& capacity, int16_t& length, int16_t& entry_word);
// The same for a triangle of a layer given by object reference; the data
// length goes into the list's used length. A reference that is no triangle
// or a list without buffer reads nothing (0).
VELK_EXPORT [[nodiscard]] int16_t LDR_LES(int16_t& flags, sitelib::ObjectRef& ref, LvsControl& list, int16_t& entry_word);
// The handle of the open triangle table of the reference's layer (only
// asked of the data store); mode 1 also gives the record count.
VELK_EXPORT int16_t LDR_INFO(const int16_t& mode, const sitelib::ObjectRef& ref, int32_t& count);
