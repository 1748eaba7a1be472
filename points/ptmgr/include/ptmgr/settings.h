// Settings records of point management in the project file: the first word
// is the version; a record missing, of another version or of another
// length is replaced by the defaults of its program text and written back.
//   11506 point presets     version 3, 128 bytes, defaults text 7278
//   11507 point change      version 2, 256 bytes, defaults text 7288
//   11508 deviation limits  version 1, 128 bytes, defaults text 7298
//   11509 merge behaviour   version 7, 128 bytes, defaults text 7308
//   11510 store check       version 1, 128 bytes, defaults text 7447
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Reads a record into the buffer (mode 0): 0, or -9.
VELK_EXPORT [[nodiscard]] int16_t PVW_CNF_LES(const int16_t& mode, const int16_t& version, const int16_t& record,
                                              const int16_t& defaults, const int16_t& length,
                                              const velk::addr32_t& buffer);
// Writes it with its version (mode 0): 0, or -9.
VELK_EXPORT [[nodiscard]] int16_t PVW_CNF_SHR(const int16_t& mode, const int16_t& version, const int16_t& record,
                                              const int16_t& length, const velk::addr32_t& buffer);
// Records 11507, 11508, 11509: mode 1 reads, 2 writes. 0, or -99.
VELK_EXPORT int16_t PVW_EINS_11507(const int16_t& mode, void* buffer);
VELK_EXPORT int16_t PVW_EINS_11508(const int16_t& mode, void* buffer);
VELK_EXPORT int16_t PVW_EINS_11509(const int16_t& mode, void* buffer);
// The coordinate-input (11516, version 3, 128 bytes, defaults text 7244)
// and height-input (11517, version 3, 132 bytes, defaults text 7227)
// records: mode 1 reads, 2 writes. 0, or -99.
VELK_EXPORT int16_t PVW_EINS_KOOR(const int16_t& mode, void* buffer);
VELK_EXPORT int16_t PVW_EINS_HOE(const int16_t& mode, void* buffer);
// Zeroes the digits of the value from the cursor place on (mode 0): place
// 1 to 8 the digits before the point, 0 the point, -1 to -4 after it.
VELK_EXPORT int16_t PVW_NULLEN(const int16_t& mode, const int16_t& place, const velk::addr32_t& value);
// Settings masks (mode 0, 0): 1 stored, 0 left with Esc, -7 not written,
// -9 another mode or the record could not be read.
VELK_EXPORT int16_t PBH_MSK_ABW(const int16_t& mode, const int16_t& sub_mode);
VELK_EXPORT [[nodiscard]] int16_t PBH_MSK_PSPEI(const int16_t& mode, const int16_t& sub_mode);
VELK_EXPORT int16_t PBH_MSK_PINI(const int16_t& mode, const int16_t& sub_mode);
VELK_EXPORT int16_t PBH_MSK_PAND(const int16_t& mode, const int16_t& sub_mode);
VELK_EXPORT [[nodiscard]] int16_t PBH_MSK_PSHR(const int16_t& mode, const int16_t& sub_mode);
// The coordinate- and height-input settings (records 11516 and 11517).
VELK_EXPORT int16_t PBH_MSK_KOOR(const int16_t& mode, const int16_t& sub_mode);
// The choice of a cursor place (choice k stands for place 9 - k).
VELK_EXPORT int16_t PBH_KOOR_STELLE(const int16_t& flags, const velk::addr32_t& choice, const int16_t& field);
// The push button that opens the deviation limits while the limits switch
// (the caller's I*2, read when the button is pressed) is 1: state 0
// enabled, the button-row text, the mask field. The handle, or -99.
VELK_EXPORT [[nodiscard]] int16_t PBH_TAST_NEU(const int16_t& state, const int16_t& text, int16_t& limits,
                                               const int16_t& field);
