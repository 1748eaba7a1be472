// The library's static state for the tables: one set for the process.
#pragma once

#include <cstdint>

namespace mesh {

constexpr int32_t kContourTextLength = 14;

struct State {
    char contour_text[kContourTextLength];
    int16_t tile_offset = 0;
    int16_t mask_offset = 0;
    int16_t entry_length = 10;  // of the table opened or created last
    int16_t mask_filter = 0;
    int16_t tile_filter = 0;
    int16_t combined_filter = 0;
    int16_t combined_members = 0;
    int32_t active_triangle = 0;
};

State& state();

}  // namespace mesh
