// The network drawing: manhole symbols, pipe lines and flow arrows of the
// networks of the drawing list in the site-plan graphics.
#pragma once

#include <cstdint>
#include <vector>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Draws every record of the network; a stop key or a read error ends it.
// Result 0.
VELK_EXPORT int16_t KG_ZEICH(const int16_t& mode, const VS& header);
// Manhole symbol, pipe line and flow arrow of one record. Result 0.
VELK_EXPORT int16_t KG_NETZ(const int16_t& mode, const VS& header, const IS& record);
// Colour (mode 1) or line style (mode 2) of a pipe by its medium; a pipe
// used above 90 % is drawn in colour 67. Other modes 0.
VELK_EXPORT int16_t KG_FAME(const int16_t& mode, const IS& record);

#pragma GCC visibility push(default)
namespace kanal {
// The drawing switches besides the drawing itself, and the media colours.
struct DrawOptions {
    bool manholes = false;
    bool labels = false;
    bool single_colour = false;
    int16_t storm = 70, foul = 48, combined = 68;
};
DrawOptions& draw_options();
// Whether the network's file is in the current directory; throws
// std::bad_alloc when the look had no memory.
bool network_file_exists(int16_t network);
// The numbers of the network files of the current directory, at most 5000
// names looked at. Throws std::bad_alloc when the walk has no memory.
std::vector<int16_t> network_files();
}  // namespace kanal
#pragma GCC visibility pop
