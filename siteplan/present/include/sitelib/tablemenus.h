// The tables menu of the site plan and the menu of one code table: view,
// edit, create a local table, generate from the project data, compare with
// the central table; and the point-code menu other libraries open.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The tables menu; result 0.
VELK_EXPORT int16_t LP_KTAB(const int16_t& mode);
// The code-table menu of a data type; `menu_object` holds its procedure
// object while it runs and is 0 on return. -1 when the data type has no
// code table or its object does not exist.
VELK_EXPORT int16_t KTB_MEN(const int16_t& mode, const int16_t& data_type, int16_t& menu_object);
// Mode 0: the code-table menu of the points; other modes -1.
VELK_EXPORT int16_t KOD_KPKTMEN(const int16_t& mode, int16_t& menu_object);
// Enables the items of the open code-table menu and exchanges its
// "bearbeiten" / "lokal anlegen" line by the table's records and the
// object's flags (bit 0 local, bit 1 switched to local).
VELK_EXPORT void KTB_MEN_ZEILEN(const int16_t& mode, const int16_t& table, const int16_t& flags, int16_t& menu_object);
// The state of the data type's code table in message line 1.
VELK_EXPORT void KTB_STATUS(const int16_t& mode, const int16_t& data_type, const int16_t& flags, int16_t& menu_object);
// Adds the codes the project's data use to the table, after the user
// agreed; status of the last insertion, 999 for a data type whose codes
// cannot be collected.
VELK_EXPORT void KTB_GENERIEREN(const int16_t& mode, const int16_t& data_type, const int16_t& table, int16_t& status);
