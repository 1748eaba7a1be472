// Shared parts of the editor's file commands: name fields, file names and
// reading lines of a store.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace recedit::ed {

constexpr int kNameField = 60, kDescLen = 40;
constexpr int16_t kLineLen = 1024;  // the editor's line buffer

inline std::string trimmed(std::string s) {
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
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

// Prints the active file (or its marked lines).
void print_file();

}  // namespace recedit::ed
