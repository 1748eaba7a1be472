// Copying and moving the record files of a layer into another layer, by a
// mask of data types, pointing the references other records hold into the
// moved data (group members) at the new layer, and drawing one layer's data
// by the same mask.
#pragma once

#include <cstdint>

#include "sitelib/layers.h"
#include "velk/abi.h"

namespace sitelib {
// The data-type mask: one bit per row of data types.
constexpr int16_t kMaskLines = 2;         // 1, then 101
constexpr int16_t kMaskContours = 4;      // 109
constexpr int16_t kMaskTriangles = 8;     // 9
constexpr int16_t kMaskEmbankments = 16;  // 111, then 11
constexpr int16_t kMaskTexts = 32;        // 13
constexpr int16_t kMaskSymbols = 64;      // 6
constexpr int16_t kMaskTrees = 128;       // 4
constexpr int16_t kMaskGroups = 256;      // 2
// The mask bit of a data type (11 counts as 111, 10 as 109), 0 for others.
int16_t mask_bit_of(int16_t type);
}  // namespace sitelib

// The copy (operation 3) or split (5) mask and its operation: answer 1 done
// (record then holds the target layer's record), 0 nothing (an empty
// source), 9 cancelled, below 0 an error.
VELK_EXPORT void SCH_KOPIEREN(const int16_t& op, sitelib::LayerRecord& record, const int16_t& table,
                              const int16_t& journal, int16_t& answer);
// Copies the files of the masked data types from the source layer to the
// target layer and registers them: 0, or -1 after an error (message shown,
// the files copied so far deleted and dropped from the table of files).
VELK_EXPORT [[nodiscard]] int16_t SCH_DATKOP(const int16_t& mask, const sitelib::LayerRecord& source,
                                             const sitelib::LayerRecord& target);
// Moves them (renames): 0, or -1 when a file could not be renamed (message
// shown, the files moved so far moved back, the table as it was).
VELK_EXPORT int16_t SCH_DATVER(const int16_t& mask, const sitelib::LayerRecord& from, const sitelib::LayerRecord& to);
// Line references of embankment definitions in the old layer get the new
// one: mode 1 in the new layer's definitions, 2 in those of every layer.
VELK_EXPORT void SCH_BOE_UMH(const int16_t& mode, const int16_t& old_layer, const int16_t& new_layer);
// Group members of the masked data types in the old layer get the new one:
// in the groups of one layer (-1 when its group file cannot be opened), or
// of every layer with a group file.
VELK_EXPORT int16_t SCH_OBJ_UMH1(const int16_t& mask, const int16_t& group_layer, const int16_t& old_layer,
                                 const int16_t& new_layer);
VELK_EXPORT void SCH_OBJ_UMH(const int16_t& mask, const int16_t& old_layer, const int16_t& new_layer);
// The draw mode, layer and mask (0: all types) for SCH_ZEIDAT, which draws
// every file of that layer and those types.
VELK_EXPORT void SCH_ZEIPAR(const int16_t& mode, const sitelib::LayerRecord& layer, const int16_t& mask);
VELK_EXPORT void SCH_ZEIDAT();
// The check display: the masked data of the source layer marked while the
// user looks at them through the view sections.
VELK_EXPORT void SCH_PRUEF(const sitelib::LayerRecord& source, const int16_t& mask);
// The target-layer field group of the copy (operation 3) or split (5) mask:
// one field object for the five mask fields from `first` on (name, long
// name, plot switch, drawn, drawing sequence) over the caller's target
// record, which must outlive it; bound with MSK_FELD count 5. The name field
// offers the existing layers (F2) and refuses a blank name, the source's
// name and, for a copy, a layer that has files. Its handle, or a status.
VELK_EXPORT int16_t SCH_ZIELFELD(const int16_t& op, sitelib::LayerRecord& target, const char* source,
                                 int32_t source_len, const int16_t& first);
