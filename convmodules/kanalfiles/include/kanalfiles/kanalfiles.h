// File helpers of the two modules that rewrite sewer data line by line
// (catchment areas and sewer networks). They go through the file services,
// whose error codes the modules report. Compiled into both modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kanalfiles {

bool exists(const std::string& name);
int16_t unlink_file(const std::string& name);
int16_t rename_file(const std::string& from, const std::string& to);

// The name with another extension (up to the first point, then three characters).
std::string with_extension(const std::string& name, const char* extension);

// The numbered files of a pattern such as "KAN???00.xxx": the three
// characters must be digits. Taken before any of them is changed.
std::vector<std::string> numbered(const char* pattern);

// Whether the file already carries the marker of this 8-character version.
bool converted_before(const std::string& name, const std::string& version);

}  // namespace kanalfiles
