// Key names: the readable names of the key codes INKEY returns, held in a
// table of program texts (a master text of name classes, one text of
// modifier names, texts of 14-byte name records). The menus use them for
// hot letters and for the key names shown beside pull-down entries.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode 0 makes text n the master text of the table; other modes leave it.
VELK_EXPORT void TAST_K_INI(const int16_t& mode, const int16_t& n);
// The key code of a name (0: not found). mode 0 to 3 the plain, Alt, Ctrl or
// Shift column; 10 the name may carry a modifier ("Alt+F4"). length 0: the
// name ends at its zero byte (or the field's end).
VELK_EXPORT int16_t TAST_KODE(const int16_t& mode, const char* name, int32_t name_len, const int16_t& length);
// The name of a key code (16 characters at most): 0 found, -1 not found
// (field and length unchanged). mode 0 to 3 one column; 10 and 100 all
// columns with a modifier prefix, 100 in angle brackets.
VELK_EXPORT int16_t TAST_NAME(const int16_t& mode, const int16_t& code, char* name, int32_t name_len, int16_t& length);

namespace velk::keynames {
// For tests: the master text back to 850.
__attribute__((visibility("default"))) void reset();
}  // namespace velk::keynames
