// A library of the tests only, guarded as every deliverable is
// (tools/guardgen): its routines throw on request, so that the tests see
// what a guard makes of each kind of exception and result.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Throws std::bad_alloc (what 1), a std::runtime_error (2), the end of the
// program (3) or nothing (0, result 7).
VELK_EXPORT int16_t TGUARD_STATUS(const int16_t& what);
VELK_EXPORT int32_t TGUARD_COUNT(const int16_t& what);
VELK_EXPORT void TGUARD_NONE(const int16_t& what, int16_t& status);
VELK_EXPORT double TGUARD_REAL(const int16_t& what);
VELK_EXPORT uint32_t TGUARD_ADDRESS(const int16_t& what);
VELK_EXPORT const char* TGUARD_TEXT(const int16_t& what);
// The address of TGUARD_STATUS as the library itself takes it (a handler it
// would register), and its result when called from inside the library.
VELK_EXPORT velk::addr32_t TGUARD_OWN_ADDRESS();
VELK_EXPORT int16_t TGUARD_INSIDE(const int16_t& what);
