// Tolerance formula categories (names, parameters with types and default
// values, help anchors) and the evaluation of a formula text with the
// caller's parameter values through the symbol interpreter.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The 80-character name of a category; -1 (blank) when it is not listed.
VELK_EXPORT int16_t FML_KAT_BEZ(const int16_t& category, char* name, int32_t name_len);
// A memory status table of the 82-byte category entries keyed by category
// number; its handle (0 or negative on failure).
VELK_EXPORT void FML_KAT_STB(int16_t& table);
// Four 36-byte slots: name (22, zero-terminated), type (6), default value.
VELK_EXPORT int16_t FML_KAT_PAR(const int16_t& category, void* definitions);
VELK_EXPORT int16_t FML_KAT_HLF(const int16_t& category, int16_t& help_text, int16_t& anchor);
// Mode 1 the first category (mode becomes 2), 2 the next; -1 at the end, -2 mode.
VELK_EXPORT int16_t FML_KAT_NXT(int16_t& mode);
// Name (40) and text (100) of the category's standard formula.
VELK_EXPORT int16_t FML_KAT_STDF(const int16_t& category, char* name, int32_t name_len, char* formula,
                                 int32_t formula_len);
// Text (100) of the formula with that number in the open catalogue: 0, -1
// not found, -4 no catalogue.
VELK_EXPORT int16_t FML_TXT_NR(const int32_t& number, char* formula, int32_t formula_len);
// Evaluates the formula with the parameter values packed at the block
// address (in slot order, each of its type's size). 0, or -2 when a
// parameter type has an unknown size.
VELK_EXPORT int16_t FML_INPR_T(const int16_t& mode, const char* formula, int32_t formula_len, const int16_t& category,
                               const velk::addr32_t& block, double& result, int16_t& interpreter_status);
// The message text of an interpreter status, or -1.
VELK_EXPORT int16_t FML_INPERR(const int16_t& status);
// Test of the formula editor's field: the definition holds the 32-bit
// address of the 100-character formula, the category, the field number,
// the inner field's handle and the parameter definitions (from byte 10).
// 0 passes; -1 after the interpreter's message was shown.
VELK_EXPORT int16_t FML_TEST(const void* definition);

#pragma GCC visibility push(default)
namespace survey {

// Evaluates the formula once with the parameters' default values: the
// message text of the interpreter status, or -1 when it has none.
int16_t formula_check(const char* formula, const uint8_t* definitions, int16_t& interpreter_status);

}  // namespace survey
#pragma GCC visibility pop
