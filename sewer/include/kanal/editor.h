// The host's text editor and the sewer library: help pages of file kinds,
// the editor menu, records of sewer runs and a spinning progress mark.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
// A sewer run from a start to an end manhole.
struct STRANG {
    int16_t number;
    char start[18];
    char end[18];
    int16_t value;
    char reserved[14];
};
#pragma pack(pop)
static_assert(sizeof(STRANG) == 54, "sewer run record");

// The help text that describes the kind of the file.
VELK_EXPORT int16_t DATHILFE(const int16_t& mode, const char* name, int32_t name_len);
// Makes the editor menu's help items available for sewer files. Result 0.
VELK_EXPORT int16_t KANHLF(const int16_t& mode, const int16_t& menu, const char* name, int32_t name_len);
// Number 0, both manholes blank, the rest zero. Result 0.
VELK_EXPORT int16_t STR_INI(const int16_t& mode, STRANG& run);
// Spinner: mode 1 resets it and restores the window; modes 0 and 2 show the
// text once, then one step of the spinner after it per call, each of its
// eight characters for `speed` calls.
VELK_EXPORT void PRUEGEL(const int16_t& mode, const int16_t& speed, const int16_t& window, const char* text,
                         int32_t text_len);
