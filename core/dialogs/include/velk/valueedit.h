// Typed value editors: a real, an integer, a hexadecimal integer, a yes/no
// flag, a choice among letters, a zero-terminated text and a 16-bit flag
// word edited in one field through the line editor (positions, modes and
// exit codes as for EDIT).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT void DEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, double& value,
                       const int16_t& width, const int16_t& decimals, int16_t& exit_code);
VELK_EXPORT void REDIT(const int16_t& row, const int16_t& column, const int16_t& mode, float& value,
                       const int16_t& width, const int16_t& decimals, int16_t& exit_code);
VELK_EXPORT void JEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int32_t& value,
                       const int16_t& width, int16_t& exit_code);
VELK_EXPORT void IEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int16_t& value,
                       const int16_t& width, int16_t& exit_code);
VELK_EXPORT void HEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int32_t& value,
                       const int16_t& width, int16_t& exit_code);
VELK_EXPORT void LEDIT_WC(const int16_t& row, const int16_t& column, const int16_t& mode, uint8_t& flag,
                          int16_t& exit_code);
VELK_EXPORT void KEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, const char* letters,
                       int32_t letters_len, const int16_t& count, int16_t& index, int16_t& exit_code);
// The text holds length + 1 bytes.
VELK_EXPORT void ZEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
                       const int16_t& length, int16_t& exit_code);
VELK_EXPORT void BEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, const int16_t& list_text,
                       uint16_t& value, const int16_t& width, int16_t& exit_code);
