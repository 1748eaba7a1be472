// The triangle and contour tables of the site plan: one indexed record file
// of the table library per layer and kind (the site-plan record-file name
// of data type 9 or 109), holding one table whose entries carry a flag word
// and, in tables made by the site-plan store, a tile box. Record -1 is the
// version record and is not counted among the records.
//
// Table handles are positive; statuses are those of the table library
// (below -900), or -1 for a bad mode or handle.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Creating: mode must be 1; flags bit 0 gives entries of 10 bytes (flag
// word and tile box), else 2 bytes. Result: the table handle. A file whose
// table cannot be made is closed and removed again.
VELK_EXPORT [[nodiscard]] int16_t LDR_DRE_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags);
VELK_EXPORT [[nodiscard]] int16_t LDR_HOE_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags);
// Opening by file name (mode not used): the table handle, or the negative
// status of the table library (below -900 when the file is no table file).
VELK_EXPORT [[nodiscard]] int16_t LDR_DRE_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t LDR_HOE_AUF(const int16_t& mode, const char* name, int32_t name_len);
// Closing: modes 0 and 2 close the table; other modes leave it open (0).
VELK_EXPORT [[nodiscard]] int16_t LDR_DRE_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t LDR_HOE_ZU(const int16_t& mode, const int16_t& handle);
// 0 for a positive handle, else -1.
VELK_EXPORT int16_t LDR_DRE_SCK(const int16_t& handle);
VELK_EXPORT int16_t LDR_HOE_SCK(const int16_t& handle);
// Number of records; -1 for a handle of 0 or less.
VELK_EXPORT int32_t LDR_D_ANZ(const int16_t& handle);
VELK_EXPORT int32_t LDR_H_ANZ(const int16_t& handle);
// Number of records of the table file of that name; 0 when it cannot be opened.
VELK_EXPORT int32_t LDR_D_HANZ(const char* name, int32_t name_len);
VELK_EXPORT int32_t LDR_H_HANZ(const char* name, int32_t name_len);
// Version records: LDR_D_VERS writes 7500; LDR_H_VERS writes 7500 and keeps
// the record's contour parameter text (a NUL and 13 blanks when there was
// none). The readers give the version word or the negative read status.
VELK_EXPORT void LDR_D_VERS(const int16_t& handle, int16_t& status);
VELK_EXPORT void LDR_H_VERS(const int16_t& handle, int16_t& status);
VELK_EXPORT int16_t LDR_D_VER(const int16_t& handle);
VELK_EXPORT int16_t LDR_H_VER(const int16_t& handle);
// The current contour parameter text (14 characters): 1 gets, 2 sets.
VELK_EXPORT void LDR_HOELIPAR(const int16_t& mode, char* text, int32_t text_len);
// Byte offsets of the tile box and of the mask word in a table entry, for
// the filters made next: mode 1 gives it, 2 sets it (and gives it); other
// modes give -1. Opening or creating a table sets both.
VELK_EXPORT int16_t LDR_DRE_I2MMO(const int16_t& mode, const int16_t& offset);
VELK_EXPORT int16_t LDR_DRE_I2MAO(const int16_t& mode, const int16_t& offset);

#pragma GCC visibility push(default)
namespace mesh {
// For tests: the contour text, the entry offsets back to their state at load.
void tables_reset();
}  // namespace mesh
#pragma GCC visibility pop
