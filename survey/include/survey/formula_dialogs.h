// The formula dialogs: the formula selection field of masks, the formula
// text field of the formula table editor, the category choice, the formula
// list of a category, the table editor of a category and the management
// entries over the project copy and the central file.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "velk/abi.h"

// A selection field on the caller's 100-character formula (width below 1
// becomes 40): the text cannot be typed, F2 or the field's switch lists the
// category's formulas. The handle, or the negative status of the failing
// step (-2: a formula shorter than 100 characters).
VELK_EXPORT int16_t MAF_FML_T(const int16_t& mode, const int16_t& category, int16_t& width, char* formula,
                              int32_t formula_len, const int16_t& field);
// The editor's formula field on the 100 characters at the address: what is
// typed is evaluated with the category's default values before it may be
// left.
VELK_EXPORT int16_t MAF_FML_E(const int16_t& mode, const int16_t& category, int16_t& width,
                              const velk::addr32_t& formula, const int16_t& field);
// Category choice: status 0 and the category after Enter, 1 left without a
// choice, -2 no table.
VELK_EXPORT void FML_KAT_WAHL(const int16_t& mode, int16_t& category, int16_t& status);
// Formula list of a category over the catalogue's file: status 0 and the
// number after Enter, -1 left without, -2 no table, -3 no layout.
VELK_EXPORT void FML_KAT_LISTE(const int16_t& mode, const int16_t& category, int32_t& number, int16_t& status);
// The help item of that kind of a prepared layout, when it has one, set to
// the category's help page and anchor.
VELK_EXPORT void FML_TED_HLF(LvsControl& layout, const int16_t& category, const int16_t& kind);
// The table editor of a category over the catalogue's file; the table is
// written back when the editor is closed with its "schließen".
VELK_EXPORT void FML_TED_KAT(const int16_t& mode, const int16_t& category, const int16_t& spare, int16_t& status);
VELK_EXPORT void FML_VERW_KAT(const int16_t& category);
VELK_EXPORT void FML_VERW_ZNT(const int16_t& mode, int16_t& status);
VELK_EXPORT void FML_VERW_LOK(const int16_t& mode, int16_t& status);
