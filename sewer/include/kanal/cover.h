// Cover heights of manholes along an axis from a terrain line of station
// and height pairs.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
struct GEL_SATZ {
    int16_t zero1;
    char name1[18];
    char name2[18];
    int16_t axis;
    int16_t file;
    double station;
    uint8_t zero2[4];
    int16_t zero3;
    int16_t line;
    int16_t zero4;
    int16_t kind;  // 1 found exactly, 2 interpolated
    float height;
};
#pragma pack(pop)
static_assert(sizeof(GEL_SATZ) == 66, "terrain record");

// All zero, the name fields blank. Result 0.
VELK_EXPORT int16_t GEL_INI(const int16_t& mode, GEL_SATZ& record);
// Terrain height at the record's station: 0 found, -11 the station is
// outside the terrain line, -12 a line could not be read, else the
// negative open status.
VELK_EXPORT int16_t OKD_GEL(const int16_t& mode, GEL_SATZ& record);
