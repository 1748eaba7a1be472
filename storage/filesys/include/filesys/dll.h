// Binding libraries by name and starting programs. A library or routine
// that is not available yields 0; the caller decides what to report.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// Mode must be 0 (else 0, nothing loaded). Loads the library file `name`
// from the start folder. Result: the library handle, or 0.
VELK_EXPORT uint32_t DLL_LOAD(const int16_t& mode, char* name, int32_t name_len);
// Mode must be 0. The address of the exported routine, or 0.
VELK_EXPORT uint32_t DLL_ROUTINE(const int16_t& mode, const uint32_t& library, char* name, int32_t name_len);
// Releases the library (the variable is not cleared). 0, or -1 when refused.
VELK_EXPORT int16_t DLL_FREE(const uint32_t& library);
// Mode must be 0. The handle of a library already loaded under that name,
// without loading it; 0 when it is not loaded.
VELK_EXPORT uint32_t DLL_NAME(const int16_t& mode, char* name, int32_t name_len);
// Starts the program of the command line (split into arguments, never
// through a shell). `wait` by value: 0 waits for the program's end, any
// other value returns at once. Result 0, or the negated system error code.
VELK_EXPORT int16_t _LOADEXE(int32_t wait, char* command_line, int32_t command_line_len);

namespace filesys {

// The address of `routine` in the library `library` when that library is
// already loaded, else 0; nothing is loaded. Callers bind optional
// services of other libraries this way.
inline uint32_t loaded_routine(const char* library, const char* routine) {
    std::string l(library), r(routine);
    const uint32_t module = DLL_NAME(int16_t{0}, l.data(), static_cast<int32_t>(l.size()));
    return module == 0 ? 0 : DLL_ROUTINE(int16_t{0}, module, r.data(), static_cast<int32_t>(r.size()));
}

}  // namespace filesys
