// Representation tables and groups: for each of the eight group data types
// at most one active representation table (a status table of code entries
// named by the user, local in the project or "<VELK>" central), the active
// group record (290 bytes in the layout of a DSTGRP.STB record) that names
// them, the group table object "DARGRP" that holds the local and central
// DSTGRP.STB open, and the one-entry lookup of a code's entry.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kTableNameLength = 30;
constexpr int32_t kViewRecordSize = 72;
constexpr int32_t kEntrySize = 30;
}  // namespace sitelib

// Extension, plural name and title "Darstellungstabelle <name>"; -1 for a
// data type outside the list.
VELK_EXPORT int16_t DST_EXT(const int16_t& mode, const int16_t& data_type, char* extension, int32_t extension_len,
                            char* name, int32_t name_len, char* title, int32_t title_len);
// The default entry in a view record and the table parameters (key type,
// key length, key offset, record length); status 999 without a layout.
VELK_EXPORT void DST_STANDARD(const int16_t& mode, const int16_t& data_type, int16_t* parameters, uint8_t* view_record,
                              int16_t& status);
// Opens (or creates, written when closed) the table named; 0 for a blank
// name; existed 1 when the file was there.
VELK_EXPORT [[nodiscard]] int16_t DST_AUF(const int16_t& mode, const int16_t& data_type, const char* name,
                                          int32_t name_len, int16_t& existed);
VELK_EXPORT void DST_ZU(const int16_t& mode, int16_t& handle);
// Mode 0 gives the active table (name and handle), mode 1 makes the name
// the active table. Result: the handle (0: none).
VELK_EXPORT int16_t DGR_NAM(const int16_t& mode, const int16_t& data_type, int16_t& handle, char* name,
                            int32_t name_len);
VELK_EXPORT int16_t DST_STB(const int16_t& mode, const int16_t& data_type, int16_t& status);
// The group table of the record's origin as "DARGRP" holds it; -1 without.
VELK_EXPORT int16_t DGR_STB(const int16_t& mode, const uint8_t* group_record, int16_t& status);
// Mode 0 copies the active group record out, mode 1 makes the record active.
VELK_EXPORT void DGR_AKT(const int16_t& mode, uint8_t* group_record);
// Mode 0: record to the eight names in mask order; mode 1: back.
VELK_EXPORT void DGR_NAMEN(const int16_t& mode, char* names, int32_t names_len, uint8_t* group_record);
// Copies the record with the names of missing files cleared.
VELK_EXPORT void DGR_PRUEF(const uint8_t* record_in, uint8_t* record_out, int16_t& changed);
// Mode 0 opens the active tables, 1 closes them all, 2 gives one handle,
// 3 closes one data type's table and opens the one the user chooses in the
// file overview (the handle; 0 and the overview's status when none).
VELK_EXPORT int16_t DST_ALLE(const int16_t& mode, const int16_t& data_type, int16_t& handle, int16_t& status);
// Writes the active group back with the name as the data type's table.
VELK_EXPORT void DGR_EINTR(const int16_t& mode, const int16_t& data_type, const char* name, int32_t name_len,
                           int16_t& status);
VELK_EXPORT int16_t DST_ANZAHL(const int16_t& mode, const int16_t& data_type, int16_t& local_count,
                               int16_t& central_count);
VELK_EXPORT void DGR_STRUI(const int16_t& mode, uint8_t* group_record);
VELK_EXPORT void DGR_RESET(const int16_t& mode, int16_t& status);
// Creates "<name>.<extension>", describes it and makes it the active table.
VELK_EXPORT int16_t DST_NEU2(const int16_t& mode, const int16_t& data_type, const char* name, int32_t name_len);
// The handler of "DARGRP", and its creation and deletion.
VELK_EXPORT int32_t DGR_OBJ(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT [[nodiscard]] int16_t DGR_OBJ_AUF(const int16_t& mode, uint8_t* group_record);
VELK_EXPORT [[nodiscard]] int16_t DGR_OBJ_ZU(const int16_t& mode);
// The entry of a code in the active table of the data type: its record
// number, 0 without an entry, negative on a read error.
VELK_EXPORT int16_t DST_SUCH(const int16_t& data_type, const int16_t& code, uint8_t* entry);

#pragma GCC visibility push(default)
namespace sitelib {
// Empties the lookup cache (every change of an active table or group).
void invalidate_lookups();
}  // namespace sitelib
#pragma GCC visibility pop
