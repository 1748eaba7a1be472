// The code-table and representation settings of the site plan as far as
// the site-plan store keeps them: the active representation group record
// (290 bytes in the layout of a group table record), loaded at the start
// of a site-plan session and saved with the site-plan settings at its end.
#pragma once

#include <cstdint>

#include "sitelib/settings.h"
#include "velk/abi.h"

// Start step: the code-table, group-table and line-style objects, the
// active tables of the given 290-byte group record, the representation source.
VELK_EXPORT void KTB_LADEN(const int16_t& mode, const uint8_t* group_record);
// End step: releases what the start step loaded.
VELK_EXPORT void KTB_SICHERN(const int16_t& mode);
// Clears the active representation: no group (origin -1), name and
// designation blank, the eight table names zero bytes, their handles 0.
VELK_EXPORT int16_t KTB_RESET(const int16_t& mode);

#pragma GCC visibility push(default)
namespace sitelib {
// The active group record, read and written by the site-plan settings
// (which keep it in record 10000); setting it opens nothing.
void active_group_record(uint8_t* out);
void set_active_group_record(const uint8_t* record);
// For tests: the active representation as at load (cleared).
void codetables_reset();
}  // namespace sitelib
#pragma GCC visibility pop
