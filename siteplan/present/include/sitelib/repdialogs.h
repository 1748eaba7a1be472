// Dialogs over representation tables: naming and creating a table,
// choosing, editing and deleting a table file, confirming a new active
// table, and importing a representation table of the older layout.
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
VELK_EXPORT [[nodiscard]] int16_t DST_NEU(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len);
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

// The active table of the data type in the table editor (flags bit 0 view
// only), every code of the code table beside its entry: the table is then
// rewritten with the entries that differ from the default entry and those
// of codes the code table lacks. `current` the code of the current row in
// and out. The editor's end key; -1 without a code table or active table,
// or for a table of another record length.
VELK_EXPORT int16_t DST_EDIT(const int16_t& flags, const int16_t& data_type, int16_t& current);
// The table editor over the joined view.
VELK_EXPORT int16_t DST_TED(const int16_t& flags, const int16_t& data_type, const int16_t& table, const int16_t& layout,
                            int16_t& current);
// After a new table was made active: asks whether it stays the active
// table (and, with a group that had none for the data type, enters it
// into the group), or tells why it cannot; otherwise the previous table
// is made active again.
VELK_EXPORT void DST_NEUF(const int16_t& mode, const int16_t& data_type, const char* previous, int32_t previous_len,
                          const char* chosen, int32_t chosen_len, int16_t& status);
// Deletes a table file the user picks, after asking; the active table of
// an active group is refused. 0 deleted, -1 otherwise.
VELK_EXPORT [[nodiscard]] int16_t DST_LOESCH(const int16_t& mode, const int16_t& data_type, char* name,
                                             int32_t name_len);

// The local (origin 0) or central (1) group table in the table editor;
// flags bit 0 chooses: status 0 and the chosen group (with its origin),
// else -1 and the record cleared to no group.
VELK_EXPORT void DGR_TAB(const int16_t& flags, const int16_t& origin, uint8_t* group_record, int16_t& status);
// The designations of a group's eight tables (names of 30 characters in
// mask order); a blank or missing name gives "keine Tabelle gewählt"
// (state -1) while tables of its data type exist, else "keine Tabellen
// angelegt" (-2).
VELK_EXPORT void DGR_BEZ(const int16_t& mode, const int16_t& origin, char* names, int32_t names_len, char* designations,
                         int32_t designations_len, int16_t* states);
// The information mask of a group record (display only); status 0.
VELK_EXPORT void DGR_MASK(const int16_t& mode, uint8_t* group_record, int16_t& status);
// The group choice menu: a group chosen from the local or central table
// becomes the active group (status 0 and its record), else status -1.
VELK_EXPORT void DGR_MEN(const int16_t& mode, uint8_t* group_record, int16_t& status);
// Mode 0 creates a group, mode 1 changes the active one, in the group table
// of the current project: a blank name, or a new name already there, asks
// again; names of missing tables are stored blank. status 0 and the record
// written, -1 when left (or, mode 1, without an active group).
VELK_EXPORT void DGR_EDIT(const int16_t& mode, uint8_t* group_record, int16_t& status);
// A group of the current project's group table picked, shown and, after
// asking, deleted (an active one leaves no active representation); status
// 0 when deleted, else -1.
VELK_EXPORT void DGR_LOESCH(const int16_t& mode, uint8_t* group_record, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// The editor of DST_TED (table, layout), replaced for tests: its end key.
using RepresentationEditor = int16_t (*)(int16_t table, int16_t layout);
void set_representation_editor(RepresentationEditor editor);
}  // namespace sitelib
#pragma GCC visibility pop
