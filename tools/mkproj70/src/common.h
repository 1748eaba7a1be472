// Helpers shared by the kinds of the builder: numbers read from words,
// fixed-width text fields, files written whole.
#pragma once

#include <string>
#include <vector>

#include "mkproj70/mkproj70.h"

namespace mkproj70::detail {

bool to_int(const std::string& word, long long min, long long max, long long& value, std::string& error);
bool to_real(const std::string& word, double& value, std::string& error);
// `text` blank padded (or cut) to `width` bytes at `at`.
void put_text(Bytes& out, size_t at, const std::string& text, size_t width);
bool write_file(const fs::path& file, const Bytes& bytes, std::string& error);
// The data of a kind in a project, created on first use.
template <typename T>
T& data_of(Project& project, const char* keyword) {
    std::any& a = project.data[keyword];
    if (!a.has_value()) a = T{};
    return *std::any_cast<T>(&a);
}
template <typename T>
const T* data_of(const Project& project, const char* keyword) {
    const auto it = project.data.find(keyword);
    return it == project.data.end() ? nullptr : std::any_cast<T>(&it->second);
}

}  // namespace mkproj70::detail
