// Manholes of a network by name, and the point database made sure of.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "velk/abi.h"

// 1 when a record of the network starts at this manhole (case and trailing
// blanks ignored), else 0. Mode bit 0: a box when it is not found.
VELK_EXPORT int32_t L_SCHA(const int16_t& mode, const VS& header, const char* name, int32_t name_len);
// 0 the point database is open, 1 it is not. Mode bit 0: no box.
VELK_EXPORT [[nodiscard]] int16_t K_PKTAUF(const int16_t& mode);
// Marks the manhole (16 characters, normalised in place) in the site plan.
// Colour 0: the manhole colour, the view stays; -1: colour 0, which wipes
// an earlier mark, and the caller's colour becomes 0; other colours move
// the view to a manhole outside it.
VELK_EXPORT void SCHACHT(char* name, int32_t name_len, int16_t& colour);

#pragma GCC visibility push(default)
namespace kanal {
// Forgets that the point database was found open and the last manhole
// marked, for tests.
void lookup_reset();
}  // namespace kanal
#pragma GCC visibility pop
