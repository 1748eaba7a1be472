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
static_assert(sizeof(GEL_SATZ) == 66, "terrain record");

// Cover height of a manhole from the gradient and cross fall of an axis.
struct OKD_SATZ {
    int16_t zero1;
    char name1[18];
    char name2[18];
    int16_t axis;
    int16_t gradient;  // gradient file number
    double station;
    float distance;  // signed distance from the axis, m
    // Cross-fall file numbers of the right (positive distance) and left
    // side; a negative number takes the file's value with reversed sign.
    int16_t file_right;
    int16_t file_left;
    float fixed_right;  // fixed cross falls in percent
    float fixed_left;
    float cover;    // result
    uint8_t fixed;  // bit 0 the right side's fixed value, bit 1 the left's
    uint8_t zero2;
};
static_assert(sizeof(OKD_SATZ) == 72, "cover-height record");

// What an axis and file picker of a host mask fills in.
struct ACHS_SATZ {
    int16_t zero1[3];
    float limit;
    float zero2[2];
    int16_t two;
    int16_t zero3;
    char number[13];
    char text[40];
};
#pragma pack(pop)
static_assert(sizeof(ACHS_SATZ) == 75, "axis choice record");

// All zero, the name fields blank. Result 0.
VELK_EXPORT [[nodiscard]] int16_t GEL_INI(const int16_t& mode, GEL_SATZ& record);
VELK_EXPORT [[nodiscard]] int16_t OKD_INI(const int16_t& mode, OKD_SATZ& record);
// Zeros, 999.999, 2 and blank texts. Result 0.
VELK_EXPORT [[nodiscard]] int16_t ACHS_INI(const int16_t& mode, ACHS_SATZ& record);
// Terrain height at the record's station: 0 found, -11 the station is
// outside the terrain line, -12 a line could not be read, else the
// negative open status.
VELK_EXPORT int16_t OKD_GEL(const int16_t& mode, GEL_SATZ& record);
// Sequential reading of one terrain line file kept open between calls.
// Status 1 until a point is found, then 0 with its station, height and line
// number in the record. Mode 1 opens the file of the record's axis and file
// number and takes the line given in the record when it holds a point;
// mode 2 takes the next point; mode 3 closes. At most 20000 lines are read.
VELK_EXPORT void GEL_STAT(const int16_t& mode, GEL_SATZ& record, int16_t& status);
// Cover height from the gradient and the cross fall of the manhole's side:
// 0, -1 the gradient file is missing or cannot be opened, 100 the height is
// out of range, else the status of the gradient or cross-fall look-up (no
// height then).
VELK_EXPORT int16_t OKD_GRA(const int16_t& mode, OKD_SATZ& record);
