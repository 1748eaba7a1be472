// The check of a network file and its network: syntax and structure by the
// reader, then flow structure, coordinates, lengths, slopes, inverts and
// foundations of the records.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Shows one finding of the check table (an entry code): mode bit 0 a
// warning, bit 1 with cancel, bit 2 the manhole form. Result the answer.
VELK_EXPORT int16_t FTEST(const int16_t& mode, const int16_t& network, const int16_t& entry, const char* name1,
                          int32_t name1_len, const char* name2, int32_t name2_len);
// Tests the network's records: 0 nothing or only warnings, 1 an error, 2
// stopped by the user, 3 already checked. A test word of 0 takes the
// default for the network.
VELK_EXPORT int16_t KANTEST(const int16_t& tests, VS& header);
// Moves the editor's cursor to the line of the file it holds that names
// the record's start and end manhole as whole words; kind 2 puts it three
// lines higher. Status that of the search (0 found); nothing when the
// editor holds no file.
VELK_EXPORT void KANZEILE(const int16_t& mode, const IS& record, const int16_t& kind, int16_t& status);
// Reads the network file in check mode, then tests the network: 0 no
// error, 1 errors.
VELK_EXPORT int16_t KAN_PRF(const int16_t& flags, const int16_t& network);
// State word for the host programs: mode 1 gives it; mode 2 with value 1
// sets bit 0, 2 sets bit 7, 3 clears it.
VELK_EXPORT int16_t AUSTKAN(const int16_t& mode, const int16_t& value);
// The message of a point database status for a manhole point (mode bit 5:
// none).
VELK_EXPORT void PKTFEHL(const int16_t& mode, const int16_t& code, const char* number, int32_t number_len);
