// The point information window: the stored data of one point beside the
// graphics, opened, filled, waited on and closed in steps.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode bits: 0x10 open, 0x01 read and show, 0x40 (with 0x10) an OK button
// and wait, 0x20 close, 0x100 read and test only. The reference (0 or
// less: look the point up by number) is written back. -2 nothing shown
// or no line selected, -1 the point cannot be read, 0 read, 1 read and
// under the window.
VELK_EXPORT int16_t LP_PKTINF32(const int16_t& mode, const int32_t& mask, int32_t& reference, char* number,
                                int32_t number_len);
// The same with the older 16-bit field mask.
VELK_EXPORT int16_t LP_PKTINF(const int16_t& mode, const int16_t& mask, int32_t& reference, char* number,
                              int32_t number_len);
// A window-bound object that runs the window for a message box's extra
// button (message 91).
VELK_EXPORT int16_t LP_PKTOBJ32(const int16_t& ignored, const int32_t& mask, const int32_t& reference,
                                const char* number, int32_t number_len);
VELK_EXPORT int32_t LP_PKTOBJ_HAND(const int16_t& message, void* record, void* a, void* b);
// The input object of the window's buttons.
VELK_EXPORT [[nodiscard]] int16_t PKTINF_NEBNEU(const int16_t& ignored, const int32_t& reference);
VELK_EXPORT int32_t PKTINF_NEBHAND(const int16_t& message, void* record, void* a, void* b);
// The masks of the secondary position and height of a point (nothing
// shown when the point has none).
VELK_EXPORT void PKTINF_NEBKOR(const int16_t& ignored, const int32_t& reference);
VELK_EXPORT void PKTINF_NEBHOE(const int16_t& ignored, const int32_t& reference);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the window closed and the window and mask places as at load.
void pointinfo_reset();
}  // namespace sitelib
#pragma GCC visibility pop
