// Width of a pipe trench by EN 1610 or DIN 4124, and the bottom width and
// side slopes of open channel profiles. All arguments by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct MAS_SATZ {
    int16_t reserved0;
    char name1[18];
    char name2[18];
    int16_t axis;
    int16_t reserved40;
    float reserved42[3];
    int16_t flags;  // bit 0 width check, bit 1 DIN 4124, bit 2 no warning
    int16_t terrain;
    int16_t pkz;
    int16_t height;   // profile height in mm (open channels)
    int16_t outside;  // outside diameter of the pipe in mm
    float left;       // working spaces in m
    float right;
    float below;  // trench bottom below the invert in m
    float slope;  // wall angle in degrees, 90 vertical
    float slope2;
    double start;
    double end;
    float invert_start;
    float invert_end;
    float volume;
};
#pragma pack(pop)
static_assert(sizeof(MAS_SATZ) == 112, "trench record");

// Defaults: zeros and blank names, both slope angles 90. Result 0.
VELK_EXPORT [[nodiscard]] int16_t MAS_INI(const int16_t& mode, MAS_SATZ& record);
// The minimum clear trench width in m; with flag bit 0 the given width
// (outside diameter and both working spaces), warned about when below the
// minimum unless flag bit 2.
VELK_EXPORT float MINBREI(const int16_t& mode, const MAS_SATZ& record);
// Open channel profiles (codes 40 to 49): mode 1 bottom width, 2 side slope
// angle in degrees, 3 horizontal run of one side, 4 profile height (m).
VELK_EXPORT float PKZ_BREI(const int16_t& mode, const int16_t& code, const int16_t& height);
// Top width: bottom width and both side runs.
VELK_EXPORT float PKZ_WERT(const int16_t& mode, const int16_t& code, const int16_t& height);
// Excavation volume of the section between the start and end stations,
// along the terrain line of the axis, into the record. Status: 1 when the
// terrain file was read through, else the terrain look-up's status (volume
// 0). A terrain below the trench bottom gives volume 0.
VELK_EXPORT void KAN_MAS(const int16_t& mode, MAS_SATZ& record, int16_t& status);
