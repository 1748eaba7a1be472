// The stored drawing settings of the sewer library: one 4096-byte record of
// the project file with the network list, the drawing switches, the label
// items, the text size and the media colours.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// 1 starts the state from the project file, 2 writes it back. Result 0.
VELK_EXPORT int16_t KSTATUS(const int16_t& mode);
// 1 reads the record (a damaged one is cleared and written back), 3 writes
// the state as the record. Result 0; a failed write of mode 3 is reported
// and its negative status returned.
VELK_EXPORT [[nodiscard]] int16_t KZ_INI(const int16_t& mode, const int16_t& record);
// 1 state to buffer, 2 buffer to state (4096 bytes).
VELK_EXPORT void KZ_KOPIE(const int16_t& mode, void* buffer);
// A word of the state: 31 manhole items, 32 pipe items, 33 number items,
// 34 start values, 35 end values, 40 both switch bytes; else 0.
VELK_EXPORT int16_t KZ_INT(const int16_t& code, const int16_t& record);
// 1 the label scale factor, 2 character height, 3 character width.
VELK_EXPORT float KZ_REAL(const int16_t& mode, const int16_t& record);
// Asks whether the drawing settings are to be cleared for the network;
// yes: cleared and rebuilt from the directory, result 0; no: 1.
VELK_EXPORT int16_t KZ_STAT(const int16_t& mode, const int16_t& network);
// Sizes of the node marks and node texts of the flow-path display for the
// current view, from the stored text pixel height (12 without a record).
// Result 0.
VELK_EXPORT int16_t KNOINI(const int16_t& mode);
// Takes the media colours of the general configuration; result the read
// status.
VELK_EXPORT [[nodiscard]] int16_t KG_FALES(const int16_t& mode);

#pragma GCC visibility push(default)
namespace kanal {
constexpr int16_t kSettingsRecord = 11807;
constexpr int16_t kColoursRecord = 8001;
// The label part of the state.
struct LabelSettings {
    uint8_t text_mode = 0;  // switch bits 4 (by scale) and 5 (screen pixels)
    int16_t pipe = 0, pipe2 = 0, start = 0, numbers = 0, manhole = 0, end = 0;
    float scale = 0;
    int16_t pixel_height = 0, pixel_width = 0;
    // Bits of the two switch bytes this library does not use, written back
    // as they were read.
    uint8_t other_switches = 0, other_switches2 = 0;
};
LabelSettings& label_settings();
// Node mark size and node text width and height in graphic lengths, as
// KNOINI set them up last.
struct NodeSizes {
    float mark = 0, text_width = 0, text_height = 0;
};
NodeSizes& node_sizes();
// Text scale, text size and media colours made valid.
void repair_settings();
}  // namespace kanal
#pragma GCC visibility pop
