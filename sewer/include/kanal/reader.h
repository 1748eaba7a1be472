// The network file reader and the store of read networks: a network file
// becomes one working record per manhole and per outgoing pipe in the
// network's block file, read again only when the file or the point
// database changed.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

namespace kanal {
// Reader flag bits. Without 8, 16 and 64 a failed read leaves the editor
// that shows the file at the line where reading stopped.
constexpr int16_t kReadQuiet = 8;      // no messages for a missing file or point, invalid names silent
constexpr int16_t kReadShowFile = 16;  // "Fehler in der Datei" on failure
constexpr int16_t kReadCheck = 32;     // check mode: every error shown, nothing stored
constexpr int16_t kReadSilent = 64;    // no message for a missing file, invalid names silent
}  // namespace kanal

// Reads the network whose number the header's NETZ holds; the header
// receives the network's header. status 0 when read or taken from the
// store, else 1.
VELK_EXPORT void KANEIN(const int16_t& flags, VS& header, int16_t& status);
// mode 0: may the stored network be used? 1 read the file (LUN a fresh set),
// 2 opened from the store (status 0), 3 storage failure, 4 no set. mode 1:
// stores the network read into its block file and the directory.
VELK_EXPORT int16_t KAN_NTZ(const int16_t& mode, VS& header, const char* name, int32_t name_len, const int16_t& network,
                            int16_t& status);
// 1 when the block file is not older than the network file and holds
// records of the current version.
VELK_EXPORT void CMP_KANBLK(const char* kan, int32_t kan_len, const char* blk, int32_t blk_len, int16_t& result);
// The network file's date stamp and size into the header.
VELK_EXPORT void VS_DATSI(const char* name, int32_t name_len, VS& header);

#pragma GCC visibility push(default)
namespace kanal {
// The network file name of network n ("KAN" n "00.VLK").
std::string kan_name(int16_t network);
// The structure test of a pipe record in check mode (error word bit 5:
// nothing, 0); 1 after reporting a fault.
int16_t structure_test(int16_t error_word, const VS& header, const IS& record);
}  // namespace kanal
#pragma GCC visibility pop
