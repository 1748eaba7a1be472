// The tables menu of the site plan and the menu of one code table: view,
// edit, create a local table, generate from the project data, compare with
// the central table; the point-code menu other libraries open; the menus of
// the representation tables, the active representation and line styles.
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

// The representation-table menu of a data type (the line-style item only
// for lines); result 0, `menu_object` 0 on return.
VELK_EXPORT int16_t DST_MEN(const int16_t& mode, const int16_t& data_type, int16_t& menu_object);
// Items of that menu: choosing and deleting need table files of the data
// type, showing an active table, changing one that is not a central table
// seen from another project.
VELK_EXPORT void DST_MEN_ZEILEN(const int16_t& mode, const int16_t& data_type, int16_t& menu_object);
// Message line 0 the active group (parts bit 0), line 1 the active table
// of the data type (bit 1, handle 0: none).
VELK_EXPORT void DST_STATUS(const int16_t& parts, const int16_t& data_type, const int16_t& handle,
                            int16_t& menu_object);
// The active representation menu; result 0.
VELK_EXPORT int16_t DST_AKT_MEN(const int16_t& mode, int16_t& menu_object);
// Marks its data-type items by their active tables (none while a group is
// active) and greys those without table files; the group item by the groups.
VELK_EXPORT void DST_AKT_MARK(const int16_t& mode, const int16_t& code, int16_t& menu_object);
// Codes 100 to 115: a group is dropped first; a data type with an active
// table loses it, one without gets the table the user chooses.
VELK_EXPORT void DST_AKT_WAHL(const int16_t& mode, const int16_t& code);
// The records of the local and central group tables (in the central
// project its table counts as the local one); their sum.
VELK_EXPORT int16_t DGR_ANZAHL(const int16_t& mode, int16_t& local_count, int16_t& central_count);
// The group items "ändern" and "löschen" and the mark of the group item.
VELK_EXPORT void DGR_MARK(const int16_t& mode, int16_t& status);
// The designation of a table file from the project's file index (blank
// when there is none).
VELK_EXPORT void DST_BEZ(const int16_t& mode, const char* name, int32_t name_len, char* designation,
                         int32_t designation_len);
// The line-style table menu; -1 without the line-style object.
VELK_EXPORT int16_t LIS_MEN(const int16_t& mode, int16_t& argument, int16_t& menu_object);
VELK_EXPORT void LIS_MEN_ZEILEN(const int16_t& mode, const int16_t& table, const int16_t& flags, int16_t& menu_object);
VELK_EXPORT void LIS_STATUS(const int16_t& mode, const int16_t& table, const int16_t& flags, int16_t& menu_object);
