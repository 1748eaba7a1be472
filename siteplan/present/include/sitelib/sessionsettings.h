// The presentation settings at the start and end of a site-plan session.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Restores record 10000 (459 bytes, version 75) and 10001 of the project
// file and loads the presentation; saves and releases it. Status 0, or -1
// when the project file cannot be opened (then nothing else happens).
VELK_EXPORT void KTBINI(const int16_t& mode, int16_t& status);
VELK_EXPORT void KTBEND(const int16_t& mode, int16_t& status);
// Opens the tables named in the active group record; a name whose file is
// missing is cleared, and a group not in its group table is dropped.
VELK_EXPORT void DST_AKT_LADEN(const int16_t& mode);
// Mode 1 activates, 2 deactivates the representation source.
VELK_EXPORT void DST_QUELLE(const int16_t& mode, int16_t& status);
// Closes the representation tables of the project folder (files of size 0
// are left untouched).
VELK_EXPORT [[nodiscard]] int16_t DST_DATEIEN_ZU(const int16_t& mode);
