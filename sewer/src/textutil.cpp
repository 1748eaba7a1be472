// Text utilities on fixed-length, blank-padded fields. A name field's text
// ends at its first zero byte; what follows counts as blanks.
#include "kanal/textutil.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "filesys/fileio.h"
#include "kanal/frame.h"
#include "velk/texts.h"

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

int16_t ZKHOCH(const int16_t& /*mode*/, char* text, int32_t text_len, char* result, int32_t result_len) {
    if (text != nullptr && text_len > 0 && text[0] == '\0') text[0] = ' ';
    if (result == nullptr || result_len <= 0) return 0;
    std::memset(result, ' ', static_cast<size_t>(result_len));
    const std::string w = work_field(text, std::max<int32_t>(text_len, 0), std::max<int32_t>(text_len, 1));
    const size_t last = w.find_last_not_of(' ');
    // A blank text keeps its one blank between the quotes.
    size_t keep = last == std::string::npos ? 1 : last + 1;
    // Room for both quotes: the closing one must survive a cut.
    keep = std::min(keep, static_cast<size_t>(std::max<int32_t>(result_len - 2, 0)));
    result[0] = '"';
    if (result_len < 2) return 0;
    std::memcpy(result + 1, w.data(), keep);
    result[keep + 1] = '"';
    return 0;
}

void ZKLENG(char* text, int32_t text_len, int16_t& length) {
    length = 0;
    if (text == nullptr || text_len <= 0) return;
    const std::string w(text, static_cast<size_t>(text_len));
    const size_t first = w.find_first_not_of(' ');
    if (first == std::string::npos) return;
    const size_t last = w.find_last_not_of(' ');
    const size_t n = last - first + 1;
    std::memmove(text, w.data() + first, n);
    std::memset(text + n, ' ', static_cast<size_t>(text_len) - n);
    length = static_cast<int16_t>(std::min<size_t>(n, INT16_MAX));
}

int32_t CINDEX(const int16_t& /*mode*/, const char* text, int32_t text_len, const int32_t& n, const char* character,
               int32_t character_len) {
    if (text == nullptr || character == nullptr || character_len <= 0) return 0;
    const char wanted = character[0];
    for (int32_t i = std::min(n, text_len); i >= 1; --i)
        if (text[i - 1] == wanted) return i;
    return 0;
}

int32_t BINDEX(const char* text, int32_t text_len, const int32_t& n, const char* search, int32_t search_len,
               const int32_t& m) {
    constexpr int32_t kWork = 1024;
    if (text == nullptr || search == nullptr || m <= 0 || m > search_len) return 0;
    const int32_t len = std::min({n, text_len, kWork});
    if (len < m) return 0;
    const std::string w(text, static_cast<size_t>(len));
    const std::string what(search, static_cast<size_t>(m));
    const size_t hit = w.rfind(what);
    return hit == std::string::npos ? 0 : static_cast<int32_t>(hit) + 1;
}

void BEZPACK(const int16_t& /*mode*/, char* text, int32_t text_len, int16_t& length) {
    constexpr int32_t kDescription = 40;
    length = 0;
    if (text == nullptr || text_len <= 0) return;
    const int32_t len = std::min(text_len, kDescription);
    std::string out;
    for (int32_t i = 0; i < len; ++i)
        if (text[i] != ' ' || out.empty() || out.back() != ' ') out += text[i];
    std::memcpy(text, out.data(), out.size());
    std::memset(text + out.size(), ' ', static_cast<size_t>(len) - out.size());
    length = static_cast<int16_t>(out.size());
}

void BEZEICH(const int16_t& /*mode*/, const int16_t& n, const int16_t& code, char* description, int32_t description_len,
             int16_t& length) {
#pragma pack(push, 1)
    struct Entry {
        int16_t code;
        char text[40];
    };
#pragma pack(pop)
    int16_t last = 0;
    for (int32_t offset = 0; offset + static_cast<int32_t>(sizeof(Entry)) <= 32767;
         offset += static_cast<int32_t>(sizeof(Entry))) {
        Entry e{};
        last = PTX_LESB(n, static_cast<int16_t>(offset), &e, static_cast<int16_t>(sizeof e));
        if (last < static_cast<int16_t>(sizeof e)) break;
        if (e.code != code) continue;
        const int32_t len = std::min<int32_t>(description_len, sizeof e.text);
        if (description != nullptr && len > 0) std::memcpy(description, e.text, static_cast<size_t>(len));
        int16_t l = sizeof e.text;
        while (l > 0 && e.text[l - 1] == ' ') --l;
        length = l;
        return;
    }
    KA_STRU(int16_t{0}, code, n);
    length = last;
}
