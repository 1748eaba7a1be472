// Survey-mark types: numbers with names in the status table VERMART.STB
// (42-byte records: type I*2, name C*40; keyed by the type). The table is
// looked up in the project folder, then in the central system project;
// the editor works on the project's own table.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// The table editor (mode 0, open switch 1): 0; -99 other arguments; the
// negative status when the table is missing and the user does not let it
// be created (question 7585).
VELK_EXPORT int16_t VART_EDIT(const int16_t& mode, const int16_t& open);
// The name of a type (mode 0): the position of its record, or -99 with a
// blank name.
VELK_EXPORT int16_t VART_BEZE(const int16_t& mode, const int16_t& type, char* name, int32_t name_len);
// The choice table (mode 0, open switch 1) on the given type: its exit key
// (13 chosen, the type comes back) or the negative status of opening the
// table (message 7587).
VELK_EXPORT int16_t VART_WAHL(const int16_t& mode, const int16_t& open, int16_t& type);
// The type field of masks (options bit 0 no check against the table, bit 1
// a read-only name on the next field, bit 8 the type only shown) over the
// caller's type and name (0: a name buffer of its own).
VELK_EXPORT int16_t MAF_VART(const int16_t& options, const velk::addr32_t& type, const velk::addr32_t& name,
                             const int16_t& field);
