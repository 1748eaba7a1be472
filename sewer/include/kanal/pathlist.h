// Path lists of a network: record numbers of the manholes of a flow path,
// walked entry by entry by the host programs.
#pragma once

#include <cstdint>
#include <string>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Entries n and n + 1 of the network's path list and their records.
// Status 0, 1 end of the list, -2 not opened, -3 no list file, -4 not
// readable (or n below 1), 5 a network record not readable.
VELK_EXPORT void S_LISTE(const int16_t& mode, const int16_t& n, const VS& header, int16_t& record, IS& first,
                         IS& second, int16_t& status);
// Removes every path list file of the working directory.
VELK_EXPORT void LIS_DEL();

#pragma GCC visibility push(default)
namespace kanal {
// "TLS" + network (3 digits) + "00.VLK".
std::string path_list_name(int16_t network);
}  // namespace kanal
#pragma GCC visibility pop
