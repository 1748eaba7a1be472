// Dialogs over representation tables: naming and creating a table,
// choosing a table file, and importing a representation table of the older
// layout into a new table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The name mask of a new table of the data type: file name (the data
// type's extension added when none is typed) and designation; 0 accepted,
// -1 left.
VELK_EXPORT int16_t DST_NAMMSK(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len,
                               char* designation, int32_t designation_len);
// Asks for the name, creates the empty table file and records its
// designation in the file index; 0, or -1 when none was made.
VELK_EXPORT int16_t DST_NEU(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len);
// A table file of the data type chosen in the file overview of the project:
// status
// 0 and the name, else the overview's status and a cleared name; -1 for a
// data type without tables.
VELK_EXPORT void DST_WAHL(const int16_t& flags, const int16_t& data_type, char* name, int32_t name_len,
                          int16_t& status);
// Copies the entries of the older table file into a new table named by
// the user: status 0 and the new name when a table was made; -1 when the
// old table has no entries, has another layout (nothing of it is read) or
// no name was given; else the storage status.
VELK_EXPORT void DST_UEBERN(const int16_t& mode, const int16_t& data_type, const char* old_name, int32_t old_name_len,
                            char* name, int32_t name_len, int16_t& status);
// The user picks an older table ("LPKnnn*.STB") to import: the active table
// of the data type is closed first; status as DST_UEBERN, or the
// overview's status when nothing was picked. No table is left open.
VELK_EXPORT void DST_IMPORT(const int16_t& mode, const int16_t& data_type, int16_t& handle, char* name,
                            int32_t name_len, int16_t& status);
