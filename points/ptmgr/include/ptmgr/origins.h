// Point origins (how a position or height came about), the point
// information mask, and the 30-entry lists of the point edit objects.
#pragma once

#include <cstdint>

#include "ptbase/records.h"
#include "velk/abi.h"

// A display-only choice field over the origin table on the caller's code
// (options bit 8 must be set, else -9 and no field).
VELK_EXPORT int16_t PKT_HER_FELD(const int16_t& options, const velk::addr32_t& code, const int16_t& field);
// The name of an origin code (mode 0): 0, or -99 with a blank name when the
// code is not in the table.
VELK_EXPORT int16_t PKT_HER_TXT(const int16_t& mode, const int16_t& code, char* name, int32_t name_len);
// Shows the point's stamps, origins, marking and references (mode 0,
// marked 0 or 1, else -9).
VELK_EXPORT int16_t PKT_IMSK(const int16_t& mode, const int16_t& marked, const ptbase::PKT_SATZ& point);
// Role list of 30 (value, key) entries: mode 1 replaces the entry of the
// key, mode 2 keeps it, and the pair is appended. 1, or -99 when the list
// is full or the mode is not 1 or 2.
VELK_EXPORT int16_t PVW_LISTE30(const int16_t& mode, const int16_t& value, const int16_t& key, int16_t* list);
// Flag list of 30 (key, flag) entries: mode 0 clears every flag, 1 sets and
// 2 clears the flag of the key. 0, or -99.
VELK_EXPORT int16_t PVW_LISTE30_FLAG(const int16_t& mode, const int16_t& key, int16_t* list);
