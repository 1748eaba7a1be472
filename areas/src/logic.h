// Decisions of the area management's menus and masks, apart from the
// screen so that they can be checked on their own.
#pragma once

#include <cstdint>

#define FLB_VISIBLE __attribute__((visibility("default")))

namespace flaeche {

// Whether the item of the area menu with this code is enabled.
FLB_VISIBLE bool menu_item_enabled(int16_t code, bool file_open, int32_t areas, bool parts_loaded, int32_t parts);

// The anchor in the help text of the area functions (0: none).
FLB_VISIBLE int16_t help_anchor(int16_t function);

// Rows of the area display table for n areas.
FLB_VISIBLE int16_t display_table_height(int32_t areas);

// Target comparison: the difference target - |computed| and whether the
// target counts (its difference strictly below the permitted one).
FLB_VISIBLE void compare_target(double target, double computed, double permitted, double& difference,
                                int16_t& use_target);

// The shown value of a partial area's content after the absolute switch
// changed; unchanged unless the line content came out negative.
FLB_VISIBLE double signed_content(double value, int16_t absolute, int16_t negative);

// Name check of an area or partial-area name field: 0 passes, else the
// message to show (1233 blank, 1234 used by another entry). `own` is the
// field's own entry in a change mask (0 none); an unchanged field passes
// when it is left (`leaving`) but not at the final check.
FLB_VISIBLE int16_t name_problem(int16_t table, const char* name14, int16_t own, bool changed, bool leaving);

// Radius of the preview circle of a target area, at least `mark`.
FLB_VISIBLE double preview_radius(double target, double mark);

// One step of a mask's input loop: the mask's result and its exit key.
struct MaskStep {
    int16_t result, key;
};
using MaskRunner = MaskStep (*)(void* context);
// The input loop of the settings masks over `size` bytes of `data` (at
// most kMaskDataMax): 1 Enter (changed tells whether a field was changed),
// 0 Esc with the data put back, or the mask's negative result.
constexpr int32_t kMaskDataMax = 256;
FLB_VISIBLE int16_t mask_loop(MaskRunner run, void* context, void* data, int32_t size, int16_t& changed);

// The line choice: a pick finds a line (layer, record) or nothing.
struct LineChoice {
    int16_t layer = 0, record = 0;
    bool chosen = false;
    // 0 go on, 1 confirmed (the same line picked again), 2 beep (nothing
    // found and nothing chosen), 3 the choice was dropped.
    FLB_VISIBLE int16_t pick(bool found, int16_t layer, int16_t record);
};

}  // namespace flaeche
