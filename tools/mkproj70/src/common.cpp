// Helpers shared by the kinds of the builder.
#include "common.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace mkproj70::detail {

// Strict number reading, text padding and whole-file writing for the kinds; failures come back as
// false with a message, and the value is set only on success. Whole numbers are read with base 0,
// so "0x10" is 16 and "010" is 8.
bool to_int(const std::string& word, long long min, long long max, long long& value, std::string& error) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 0);
    if (word.empty() || end == nullptr || *end != '\0' || errno != 0 || v < min || v > max) {
        error = "not a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ": " + word;
        return false;
    }
    value = v;
    return true;
}

bool to_real(const std::string& word, double& value, std::string& error) {
    // strtod reports a range error such as "1e400" through errno and never clears it, hence the
    // reset.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || end == nullptr || *end != '\0' || errno != 0) {
        error = "not a number: " + word;
        return false;
    }
    value = v;
    return true;
}

void put_text(Bytes& out, size_t at, const std::string& text, size_t width) {
    // Writes in place: `out` must already reach to at + width.
    for (size_t i = 0; i < width; ++i) out[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
}

bool write_file(const fs::path& file, const Bytes& bytes, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches an error that shows up only
    // then.
    out.close();
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace mkproj70::detail
