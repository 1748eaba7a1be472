// The turnout session inside a site-plan session, the track design
// parameters kept in the alignment header, the turnout rows of an
// alignment's main-point table and the design limit records of the project.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Session start: checks the text table's date, restores the drawing
// switches (project record 10606) and closes turnout files an earlier
// session left open, saving them.
VELK_EXPORT void WEI_INIT();
// Session end: stores the drawing switches and saves and closes the project
// turnout file.
VELK_EXPORT void WEI_ENDE();
// Track design parameters (64-byte block): defaults (text < 1) or binary
// program text `text`. Result 0.
VELK_EXPORT [[nodiscard]] int16_t TRAS_INI(const int16_t& text, const int16_t& number, const int16_t& kind,
                                           void* block);
// mode 0 reads the block of alignment `number`, any other mode writes it
// (bit 1: keep the header kind, bit 2: keep a stored block). 0, 1 (read) not
// an alignment with parameters, 2 (read) none stored, or a negative status
// of the alignment file.
VELK_EXPORT int16_t TRAS_RW(const int16_t& mode, const int16_t& number, void* block);
// Writes the block; with flags bit 0 also creates the design limit record of
// its kind from text `text` unless one exists.
VELK_EXPORT int16_t TRAS_INP(const int16_t& flags, const int16_t& text, const int16_t& number, void* block);
// The turnout rows of alignment `number` as a memory table of 118-byte rows
// ordered by station (list: its handle, 0 when none was made). The number of
// rows, or a negative status.
VELK_EXPORT int16_t WEI_LIST(const int16_t& number, int16_t& list);

// Design limit records (64 bytes, project items 10620 to 10630).
// Defaults (textno <= 0) or binary program text textno. Result 0.
VELK_EXPORT [[nodiscard]] int16_t GRZ_INI(const int16_t& textno, const int16_t& kind, void* record);
// mode 0 read, bit 0 write, with bit 1 only when none of the kind exists.
// 0, -1 project file not opened, -2 (read) none of the kind, -3 (write) all
// items hold other kinds.
VELK_EXPORT int16_t GRZ_RW(const int16_t& mode, const int16_t& textno, const int16_t& kind, void* record);
