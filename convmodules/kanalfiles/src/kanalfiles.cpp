#include "kanalfiles/kanalfiles.h"

#include <cstring>

#include "filesys/fileio.h"
#include "kanal/textutil.h"

namespace kanalfiles {

bool exists(const std::string& name) {
    std::string n(name);
    return FILEXI(n.data(), static_cast<int32_t>(n.size())) == 1;
}

int16_t unlink_file(const std::string& name) {
    std::string n(name);
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size()));
}

int16_t rename_file(const std::string& from, const std::string& to) {
    std::string a(from), b(to);
    return C_MOVENT(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
}

std::string with_extension(const std::string& name, const char* extension) {
    char out[13];
    ZKERW(name.c_str(), static_cast<int32_t>(name.size()), out, sizeof out, extension, 3);
    return std::string(out, strnlen(out, sizeof out));
}

std::vector<std::string> numbered(const char* pattern_text) {
    std::vector<std::string> out;
    std::string pattern(pattern_text);
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
    if (search == 0) return out;
    FilesysDirEntry rec{};
    while (ENTRY_SUCH(search, rec) == 0) {
        const std::string name(rec.name, strnlen(rec.name, sizeof rec.name));
        if ((rec.attributes & 0x10) != 0 || name.size() < 6) continue;
        bool digits = true;
        for (size_t i = 3; i < 6; ++i) digits = digits && name[i] >= '0' && name[i] <= '9';
        if (digits) out.push_back(name);
    }
    ENTRY_ZU(search);
    return out;
}

bool converted_before(const std::string& name, const std::string& version) {
    int32_t found = 0;
    const int16_t r = U_TEST(name.c_str(), static_cast<int32_t>(name.size()), version.data(), 8, found);
    return r == 0 && found == 1;
}

}  // namespace kanalfiles
