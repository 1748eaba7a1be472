// The network list of the sewer drawing state.
#pragma once

#include <cstdint>
#include <vector>

#include "velk/abi.h"

// The network list: 1 add, 2 remove, 3 mark drawn, 8 mark the network file
// faulty, 9 clear that mark, 10 the network's flag word (bit 0 drawn, 1
// current, 2 faulty; 0 when not listed), 11 0 when listed, else -1.
VELK_EXPORT int32_t KZ_VER(const int16_t& mode, int16_t& network, const int16_t& record);

#pragma GCC visibility push(default)
namespace kanal {
// For tests: an empty list, the drawing off.
void drawstate_reset();
// The sewer drawing's switch.
bool drawing_on();
void set_drawing(bool on);
// The listed network numbers in list order.
std::vector<int16_t> listed_networks();
// Appends an entry as stored, up to 999.
void append_listed(int16_t number, int16_t flags);
}  // namespace kanal
#pragma GCC visibility pop
