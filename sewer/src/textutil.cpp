// Text utilities on fixed-length, blank-padded fields. A name field's text
// ends at its first zero byte; what follows counts as blanks.
#include "kanal/textutil.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "filesys/fileio.h"

namespace {

constexpr int kNameLength = 13;
constexpr int16_t kLineLength = 150;
constexpr int kExtensionLength = 3;

// A field as its work copy of `size` characters, blank from its first zero byte.
std::string work_field(const char* text, int32_t len, int size) {
    std::string w(static_cast<size_t>(size), ' ');
    for (int32_t i = 0; text != nullptr && i < len && i < size && text[i] != '\0'; ++i)
        w[static_cast<size_t>(i)] = text[i];
    return w;
}

}  // namespace

int16_t U_TEST(const char* name, int32_t name_len, const char* search, int32_t search_len, int32_t& found) {
    found = 0;
    std::string file = velk::field_string(work_field(name, name_len, kNameLength).c_str(), kNameLength);
    const int16_t h = C_OPEN(file.data(), static_cast<int32_t>(file.size()), int16_t{0});
    if (h <= 0) return -1;
    std::string last(kLineLength, ' ');
    int16_t status = 0;
    for (;;) {
        char line[kLineLength];
        int16_t len = 0;
        const int16_t r = C_LREAD(h, line, kLineLength, len);
        if (r == 1) break;
        if (r != 0) {
            status = -3;
            break;
        }
        last.assign(line, kLineLength);
    }
    if (status == 0) {
        const std::string what = work_field(search, search_len, 8);
        if (last.find(what) != std::string::npos) found = 1;
    }
    if (C_CLOSE(h) != 0) status = -4;
    return status;
}

void ZKERW(const char* name, int32_t name_len, char* result, int32_t result_len, const char* extension,
           int32_t extension_len) {
    if (result == nullptr || result_len <= 0) return;
    const std::string w = work_field(name, name_len, kNameLength);
    const size_t dot = w.find('.');
    std::string out = dot == std::string::npos ? std::string() : w.substr(0, dot + 1);
    out += work_field(extension, extension_len, kExtensionLength);
    out += '\0';
    const size_t n = std::min(out.size(), static_cast<size_t>(result_len));
    std::memcpy(result, out.data(), n);
    std::memset(result + n, ' ', static_cast<size_t>(result_len) - n);
}
