// The boundary between the system's paths and the host's: the system writes
// backslashes and code page 850 and expects names found whatever their case;
// the host wants slashes, UTF-8 and exact names.
#pragma once

#include <string>
#include <string_view>

// The platform layer is the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace plat {

// Translates a system path (code page 850, "\" or "/") to a host path
// (UTF-8, "/"). Each component that names an existing entry is replaced by
// that entry's real name, whatever the case; the first component that does
// not exist and everything after it are kept as given. "NUL" is the null
// device.
std::string to_host_path(std::string_view system_path);

// Translates a host path back to the system's notation: code page 850,
// backslashes as separators.
std::string to_system_path(std::string_view host_path);

// A system path joined with the current folder when it names no folder from
// the root, so that a file kept by name stays that file after the program
// changes its folder. Empty when the current folder cannot be told.
std::string full_name(std::string_view path);

// True when the two names are equal without regard to case (code page 850).
bool same_name_nocase(std::string_view a_cp850, std::string_view b_cp850);

}  // namespace plat
#pragma GCC visibility pop
