// The show menu of the site plan ("Zeigen"): points, the objects of every
// data type one after the other with layer and code, alignments and
// measuring; nothing in it writes a record.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Runs the menu until "zurück"; status 0.
VELK_EXPORT void ZEIGEN_MEN(const int16_t& mode, int16_t& status);
// 0 when data of the type can be shown (mode 1 tells why not).
VELK_EXPORT int16_t LP_DPRF(const int16_t& mode, const int16_t& type);
// The show loop of one data type; `code` the next menu code.
VELK_EXPORT void LP_DZEI(const int16_t& mode, const int16_t& type, int16_t& code);
// One pick of an object of the type: status 0 picked, 1 another code, -2
// no memory.
VELK_EXPORT void LP_DATSU(const int16_t& mode, int16_t& type, int16_t& layer, int32_t& record, int16_t& code,
                          int16_t& status);
// One object in a drawing state (1 normal, 10 highlight).
VELK_EXPORT void LP_DATZEI(const int16_t& state, const int16_t& type, const int16_t& layer, const int32_t& record,
                           int16_t& status);
// The object's code and its 40-character designation: status 0, or -1.
VELK_EXPORT void LP_DATKOD(const int16_t& mode, const int16_t& type, const int16_t& layer, const int32_t& record,
                           int16_t& code, char* designation, int32_t designation_len, int16_t& status);
