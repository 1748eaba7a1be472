// Loading libraries by full path and finding their routines by name.
// Libraries are loaded with global symbol scope and lazy binding, so the back
// edges of a link cycle resolve against libraries loaded earlier or later.
#pragma once

#include <string>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

using LibHandle = void*;

// System error codes of a failed load, as the system's callers expect them.
constexpr int kErrModuleNotFound = 126;  // the file or a library it needs is missing
constexpr int kErrProcNotFound = 127;    // a routine it needs is missing
constexpr int kErrBadFormat = 193;       // not a library of this machine

// Loads the library at `path` (system notation allowed). On failure returns
// nullptr and sets `error` to one of the codes above.
LibHandle lib_load(const std::string& path, int& error);

// The address of the exported routine `name`, or nullptr.
void* lib_routine(LibHandle lib, const char* name);

// Releases one load of the library; true when the system accepted it.
bool lib_release(LibHandle lib);

// The handle of a library already loaded under this path or file name,
// without loading it; nullptr when it is not loaded.
LibHandle lib_find_loaded(const std::string& path);

// Text of the last loader failure (for protocols).
std::string lib_last_error();

}  // namespace plat
#pragma GCC visibility pop
