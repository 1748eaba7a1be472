// The table of the pipe-invert files of the working directory: the
// network, axis and file number each was made from, and its description.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// A row of the table, ordered by its key network * 100000 + axis * 100 +
// file number.
struct SOL_ZEILE {
    int32_t key;
    int16_t KAN;
    int16_t Achse;
    int16_t RS;
    char Bezeichnung[40];
};
#pragma pack(pop)
static_assert(sizeof(SOL_ZEILE) == 50, "pipe-invert table row");

// Shows the table; filter 0 lists every file, another value the files of
// that axis. Mode 0 places the window for the CAD screen. Result 0.
VELK_EXPORT int16_t SOLTAB(const int16_t& mode, int16_t& result, const int16_t& filter);
// Writes row, column, height and width of a window for the table's rows
// into the layout; status 0, or 1 when the layout could not be written.
VELK_EXPORT int16_t INFO_WPOS(const int16_t& mode, LvsControl& layout, const int16_t& table, const int16_t& width,
                              int16_t& status);
