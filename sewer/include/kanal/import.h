// The import of hydraulic result files into network files: the format
// check of an import file and the import driver. All arguments by reference.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "velk/abi.h"

// Checks that the file has the format of the origin (1 FLUT, 2 KanZEIT,
// 3 ISYBAU old, 4 or 5 ISYBAU new with the hydraulic file name or
// "????????.EY"): the origin confirmed (5 a usable hydraulic file, 6 one
// that is not), 500 when the file does not match, or a negative file
// status. Findings go to the import protocol "SC_MELD" with the line number.
VELK_EXPORT int16_t SC_FORMA(const int16_t& origin, const char* name, int32_t name_len, const char* hydraulic,
                             int32_t hydraulic_len);

// The parameters of the network file an import writes (manhole origin,
// invert kind, computation, manhole diameter and walls) asked in a mask
// and kept in the header and configuration record 11800. 0 confirmed, 1
// cancelled or not shown (nothing changed).
VELK_EXPORT int16_t SC_PAR(const int16_t& ignored, VS& header);

// The FLUT import into the current network's file. Result 0 written, 1 not.
VELK_EXPORT void SC_FLUT(const int16_t& mode, const char* name, int32_t name_len, const char* description,
                         int32_t description_len, int16_t& result);
// The KanZEIT and KanFLUT import into the current network's file. Result 0
// written, 1 not (a read error, a cancelled mask, a failed write).
VELK_EXPORT void SC_ZEIT(const int16_t& mode, const char* name, int32_t name_len, const char* description,
                         int32_t description_len, int16_t& result);
// The import driver: origin 1 FLUT, 2 KanZEIT, 3 to 5 ISYBAU; flag bit 1
// resets the drawing settings first. Status 0 the network file was written
// (and replaced the old one), 1 the import failed or was refused.
VELK_EXPORT void SC_RAHMEN(const int16_t& flags, const int16_t& origin, const char* name, int32_t name_len,
                           const char* hydraulic, int32_t hydraulic_len, const int16_t& network,
                           const char* description, int32_t description_len, int16_t& status);
