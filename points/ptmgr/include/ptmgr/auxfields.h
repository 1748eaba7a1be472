// Field objects for point edit objects and the information button of
// point-number messages. Creators answer the handle or -99; their partners
// delete the object (0, or -99).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Sets the origin of position (kind bit 1) and height (bit 2) in field 901
// as default (bit 16) or change (bit 32).
VELK_EXPORT int16_t PBA_N_PHER(const int16_t& kind, const int16_t& origin);
VELK_EXPORT int16_t PBA_L_PHER(const int16_t& handle);
// Takes the roles of one field alone and answers them with nothing: kind
// bits 1 defaults, 16 changes, 2 input checks, 4 store checks, 8 the
// existing-number decision (merge, or overwrite with bit 4096).
VELK_EXPORT int16_t PBA_N_DUMY(const int16_t& kind, const int16_t& field);
VELK_EXPORT int16_t PBA_L_DUMY(const int16_t& handle);
// Checks the number at input (flags bit 1) or before storing (2): 512 a
// blank number, 256 its syntax, 1024 an existing number is refused; the
// own number (PBA_PNRP) always passes. Message kind 5 asks instead of
// refusing.
VELK_EXPORT int16_t PBA_N_PNRP(const int16_t& message_kind, const int16_t& flags);
VELK_EXPORT int16_t PBA_L_PNRP(const int16_t& handle);
VELK_EXPORT int16_t PBA_PNRP(const int16_t& control, const int16_t& handle, const char* number, int32_t number_len);
// The button that opens the point information window of an existing point
// (control 0, the window's field mask, the number).
VELK_EXPORT int16_t PVW_INFO_TAST(const int16_t& control, const int32_t& value, const char* number, int32_t number_len);
VELK_EXPORT [[nodiscard]] int16_t PVW_INFO_TAST_LOE(const int16_t& handle);
