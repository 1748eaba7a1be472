// Choosing codes from their code tables and entering codes in fields: the
// table window, the choosers, the special keys of code fields and the code
// field editor.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Shows the table (mode bit 0: browse and choose) under the code-table
// title; the exit key (13 Enter, 27 Esc), the chosen record number in record.
VELK_EXPORT int16_t KTB_FENSTER(const int16_t& mode, const int16_t& data_type, const int16_t& table,
                                const int16_t& layout, int16_t& record);
// Shows the current code table (mode 0 edit, 1 view and choose); with
// Enter on a record the record number and its code and designation, else
// the exit key, -1 without a table.
VELK_EXPORT int16_t KOD_EDT(const int16_t& mode, const int16_t& data_type, int16_t& code, char* designation,
                            int32_t designation_len);
// Chooses a code from the current table; chosen becomes 1 on Enter.
VELK_EXPORT void KODESF32(const int16_t& option, const int16_t& data_type, int16_t& code, uint8_t& chosen);
// Mode 0 installs the code-field keys for the data type; other modes put
// the previous special-key handler back.
VELK_EXPORT void SET_ESFLP(const int16_t& mode, const int16_t& data_type);
// The special-key handler of code fields: 1 when the key was handled.
VELK_EXPORT int16_t EDITSF_LP(int16_t& key, char* field, const int16_t& value);
// Edits a code at row and column (a negative column: the row is a field of
// the active mask) with F2 listing the code table; a negative value is
// refused and asked again; exit key 4 leaves the code as it was.
VELK_EXPORT void ED_KODE(const int16_t& prompt, const int16_t& row, const int16_t& column, const int16_t& data_type,
                         int16_t& code, int16_t& exit_key);
// Asks for a code in a one-field mask of the current window: status 0
// and the code, -1 when left with the cancel exit or no mask opened.
VELK_EXPORT void KODMSK(const int16_t& mode, const int16_t& data_type, int16_t& code, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// The pick of an object of a plot file (name field, its length): the
// length of the name chosen, 0 or less when none. By default (nullptr) the
// plot overlay's picker (PLT_OWHL); tests install their own.
using PlotObjectPicker = int16_t (*)(char* name, int32_t name_len);
void set_plot_object_picker(PlotObjectPicker fn);
// For tests: no code field, no picker.
void codeinput_reset();
}  // namespace sitelib
#pragma GCC visibility pop
