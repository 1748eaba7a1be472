// The representation sources of lines and points: the code representation
// (the active line and point representation tables with the line styles)
// or the plot representation (a *.PLV file read into the lookup tables
// LINTAB.TAB and PKTTAB.TAB), switched by one flags word, and the line
// styles of LISTIL.STB.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kLineRepresentationSize = 48;
constexpr int32_t kPointRepresentationSize = 18;
constexpr int32_t kLineStyleSize = 52;
}  // namespace sitelib

// Mode 0 gives the flags word, mode 1 stores it; the result (also into
// source) is the active source: 1 plot, 2 code, 0 none. With both bit 0
// and bit 8 set the plot source is reported once and both bits cleared.
VELK_EXPORT int16_t TDATFLG(const int16_t& mode, int16_t& flags, int16_t& source);
// The line and point lookups (modes 1 create, 2 open, 3 close, 4 release,
// 5 open the file, 6 take the active table): the handle, and the element
// bits of the active source.
VELK_EXPORT int16_t TDATEI(const int16_t& mode, int16_t& elements);
VELK_EXPORT int16_t TDATPU(const int16_t& mode, int16_t& elements);
// The 48-byte line and 18-byte point representation of a code; the result
// is the record's flags (0: nothing to draw).
VELK_EXPORT [[nodiscard]] int16_t LIN_DST_LES(const int16_t& mode, const int16_t& handle, const int16_t& code,
                                              uint8_t* record);
VELK_EXPORT [[nodiscard]] int16_t PKT_DST_LES(const int16_t& mode, const int16_t& handle, const int16_t& code,
                                              uint8_t* record);
// Reads the plot representation file into new lookup tables; status 0, the
// reader's status, or -2 for a name that cannot be resolved.
VELK_EXPORT void PLV_LES(const int16_t& mode, int16_t& status);
// The plot representation menu: switches the plot representation off when
// it is on; else on (the code representation off), reads the file and runs
// the menu (file, scale, elements, zoom, redraw) until "zurück".
VELK_EXPORT void PLOMEN(const int16_t& mode, int16_t& status);

// The line-style table: its object, the handle of the active table, the
// cached line representation of a style, merging the central styles and
// importing older line-parameter tables.
VELK_EXPORT [[nodiscard]] int16_t LIS_OBJ_AUF(const int16_t& mode, const int16_t& unused);
VELK_EXPORT [[nodiscard]] int16_t LIS_OBJ_ZU(const int16_t& mode);
VELK_EXPORT int16_t LIS_STB(const int16_t& mode, const int16_t& argument, int16_t& status);
VELK_EXPORT void LIS_DST_LES(const int16_t& mode, const char* name, int32_t name_len, uint8_t* record, int16_t& status);
// The table editor over a line-style table (layout text 3200): F2 in the
// macro-line column chooses a macro line. The editor's end code.
VELK_EXPORT int16_t LIS_TED(const int16_t& mode, const int16_t& handle, const int16_t& layout, int16_t& current);
// The active table in LIS_TED (mode 1 view, 0 edit): the name of the row
// current at the end into the caller's 8 characters; the table written
// back (kept open) and the lookup cache cleared. The current row, or the
// editor's status.
VELK_EXPORT int16_t LIS_EDIT(const int16_t& mode, const int16_t& argument, char* name, int32_t name_len);
VELK_EXPORT void LIS_ABGL(const int16_t& mode, const int16_t& local, const int16_t& central, int16_t& status);
// Copies the styles of the old table (records of at least 56 bytes) that
// LISTIL.STB lacks; a table of shorter records is refused.
VELK_EXPORT void LIS_UEBERN(const int16_t& mode, const char* name, int32_t name_len, int16_t& status);
VELK_EXPORT void LIS_IMPORT(const int16_t& mode, const int16_t& data_type, char* name, int32_t name_len,
                            int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: flags 0, no lookups, no cached style.
void plotrep_reset();
}  // namespace sitelib
#pragma GCC visibility pop
