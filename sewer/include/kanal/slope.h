// The embankment symbol of a plot: a top edge, a bottom edge and long and
// short hatch strokes between them, through the plot writer's primitives.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct BOE_SATZ {
    int16_t flags;  // bit 1: the edges are not plotted
    int16_t pen;
    int16_t edge_type;   // line type of the edges
    int16_t hatch_type;  // line type of the strokes
    float direction[4];  // x1, y1, x2, y2: the strokes run at right angles to it
    float x[4];          // P1-P2 the top edge, P3-P4 the bottom edge
    float y[4];
    float spacing;  // of the strokes along the top edge
    float length;   // of a long stroke; a short one is half as long
};
#pragma pack(pop)
static_assert(sizeof(BOE_SATZ) == 64, "slope record");

// Defaults: pen 1, spacing 0.2, the rest 0. Result 0.
VELK_EXPORT [[nodiscard]] int16_t BOE_INI(const int16_t& mode, BOE_SATZ& record);
// Plots one slope into the current plot. Flags bit 0 leaves out the first
// long stroke; bit 1 sets the record's pen and line types first. A
// direction line of length 0 plots nothing.
VELK_EXPORT void BOE_PLO(const int16_t& flags, const BOE_SATZ& record);
