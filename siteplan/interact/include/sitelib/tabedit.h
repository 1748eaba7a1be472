// Tables of the show dialogs: one row per object of a reference list
// (points, groups, texts, symbols, lines and embankments); Enter on a row
// opens the object's own show function. A list of one entry opens it
// directly. The tables only read.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// `list` holds `count` 4-byte entries: point references for the points
// table, site-plan object references for the others. Results always -1.
VELK_EXPORT int16_t TAB_PKT(const int16_t& mode, const int32_t& count, const int32_t* list);
VELK_EXPORT int16_t TAB_OBJ(const int16_t& mode, const int32_t& count, const int32_t* list);
VELK_EXPORT int16_t TAB_TXT(const int16_t& mode, const int32_t& count, const int32_t* list);
VELK_EXPORT int16_t TAB_SYM(const int16_t& mode, const int32_t& count, const int32_t* list);
// Lines and embankments (any data type) under the caller's title text.
VELK_EXPORT int16_t TAB_LZG(const int16_t& mode, const int16_t& title, const int32_t& count, const int32_t* list);

// The data objects behind the table windows.
VELK_EXPORT int32_t TAB_PKT_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t TAB_OBJ_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t TAB_TXT_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t TAB_SYM_HAND(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t TAB_LZG_HAND(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the remembered table places as at load, or at a screen row.
void tabedit_reset(int16_t row = 1001);
}  // namespace sitelib
#pragma GCC visibility pop
