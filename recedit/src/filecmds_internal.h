// Shared parts of the editor's file commands: name fields, file names and
// reading lines of a store.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/text.h"

namespace recedit::ed {

using velk::trimmed;
using velk::upper;

constexpr int kNameField = 60, kDescLen = 40;
constexpr int16_t kLineLen = 1024;  // the editor's line buffer

// A fixed field: the text, cut or filled with blanks.
inline void put_field(char* field, size_t len, const std::string& s) {
    std::memset(field, ' ', len);
    std::memcpy(field, s.data(), std::min(s.size(), len));
}
std::string extension_of(const std::string& name);
std::string base_name(const std::string& name);

// A line of the store (up to the line buffer's size); empty on failure.
std::string read_line(int16_t handle, int32_t line);
int32_t line_count(int16_t handle);

// The project a name's folder is: 0 the current one, 1 the central one
// (any of its names), 2 another; -1 when it cannot be told.
int16_t project_of(const std::string& name);

// Prints the active file (or its marked lines).
void print_file();

}  // namespace recedit::ed
