// In-place sort of arrays of fixed-size records with a compare routine that
// answers non-zero when the two records are to be exchanged (the first key
// sorts after the second), and ready compare routines for numeric keys.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A compare routine receives the addresses of two keys, the key of the
// record nearer the array start first.
using SortCompare = int16_t (*)(const void* first, const void* second);

// n records of s bytes, the key at byte k of each record.
VELK_EXPORT void ALLSORT(void* array, const int16_t& n, const int16_t& s, const int16_t& k, SortCompare compare);
// The same for an array and a compare routine given by address, 32-bit count.
VELK_EXPORT void BIGSORT(const velk::addr32_t& array, const int32_t& n, const int16_t& s, const int16_t& k,
                         const velk::addr32_t& compare);

// 1 when the first value is greater, else 0 (a not-a-number never exchanges).
VELK_EXPORT int16_t R8SORT(const double& a, const double& b);
VELK_EXPORT int16_t R4SORT(const float& a, const float& b);
VELK_EXPORT int16_t I2SORT(const int16_t& a, const int16_t& b);
