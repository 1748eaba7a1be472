// Dialogs around the file index: the existence check of a file with its
// messages and the mask that asks for the name and description of a new
// file. A typed name is a plain name of the project folder: anything with
// a folder part, a drive or a wildcard is refused before it is used.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace dindex {
namespace {

constexpr int16_t kTxtOverwrite = 353, kTxtExists = 354, kTxtMissing = 357;
constexpr int16_t kMaskNewFile = 460, kTxtNameExists = 462, kTxtWrongExtension = 468, kTxtBadName = 469;
constexpr int16_t kMsgPosition = 4000;
constexpr int16_t kNameLen = 12, kDescLen = 40;

std::string trimmed(const char* p, size_t n) {
    std::string s(p, n);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

bool exists(const std::string& name) {
    char probe[262] = {};
    std::memcpy(probe, name.data(), std::min<size_t>(name.size(), 260));
    return FILEXI(probe, sizeof probe) == 1;
}

std::string description_of(const std::string& name) {
    char d[kDescLen];
    std::memset(d, ' ', sizeof d);
    INFOTRD(int16_t{0}, name.data(), static_cast<int32_t>(name.size()), d, kDescLen);
    return std::string(d, kDescLen);
}

int16_t box(int16_t kind, int16_t text, const std::string& name, const std::string& description) {
    PTV_EIN(text);
    PTVTXT(name.data(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    PTVTXT(description.data(), static_cast<int32_t>(description.size()), static_cast<int16_t>(description.size()));
    return MLD_ALLG(kind, kMsgPosition, int16_t{0}, "", 0, int16_t{0}, int16_t{-1}, int16_t{0});
}

void refuse(int16_t text, const std::string& value) {
    MLD_ALLG(int16_t{0}, kMsgPosition, text, value.data(), static_cast<int32_t>(value.size()),
             static_cast<int16_t>(value.size()), int16_t{-1}, int16_t{0});
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace
}  // namespace dindex

using namespace dindex;

int16_t DIS_DATEXI(const int16_t& mode, const char* name, int32_t name_len) {
    const std::string n = trimmed(name != nullptr ? name : "", static_cast<size_t>(std::max<int32_t>(name_len, 0)));
    if (n.empty() || !exists(n)) {
        if (mode == 0) refuse(kTxtMissing, n);
        return 0;
    }
    if (mode <= 0) return 1;
    const std::string d = description_of(n);
    switch (mode) {
        case 1: box(int16_t{1}, kTxtExists, n, d); return 1;
        case 2: return box(int16_t{4}, kTxtOverwrite, n, d) == velk::msgbox::kResultYes ? int16_t{2} : int16_t{1};
        case 3: {
            const int16_t answer = box(int16_t{4 | 256}, kTxtOverwrite, n, d);
            if (answer == velk::msgbox::kResultYes) return 2;
            return answer == velk::msgbox::kResultCancel ? int16_t{3} : int16_t{1};
        }
        default: return 1;
    }
}

int16_t DIS_NEUDAT(const char* extension, int32_t extension_len, char* name, int32_t name_len, char* description,
                   int32_t description_len) {
    if (name == nullptr || name_len <= 0) return -1;
    const std::string ext = upper(
        trimmed(extension != nullptr ? extension : "", static_cast<size_t>(std::clamp<int32_t>(extension_len, 0, 3))));
    char typed[kNameLen];
    std::memset(typed, ' ', sizeof typed);
    if (!ext.empty()) std::memcpy(typed, ("." + ext).data(), ext.size() + 1);
    char desc[kDescLen];
    std::memset(desc, ' ', sizeof desc);
    using namespace velk::mask;
    const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
    const int16_t centred = 1000;
    const int32_t fifth = 0;
    const int16_t mask = MSK_NEU(flags, kMaskNewFile, centred, centred, fifth);
    if (mask < 0) return -1;
    const int16_t editable = velk::edit::kEnabled | velk::edit::kEmptyAllowed;
    const int16_t one = 1, name_field = 1, description_field = 2, upper_case = velk::edit::kUpper;
    const int16_t name_object =
        EDT_TEXT(int16_t{0}, kNameLen, upper_case, editable, velk::to_addr(typed), kNameLen, name_field);
    const int16_t description_object =
        EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, editable, velk::to_addr(desc), kDescLen, description_field);
    int16_t result = -1;
    if (name_object > 0 && description_object > 0) {
        MSK_FELD(one, name_object, name_field, mask);
        MSK_FELD(one, description_object, description_field, mask);
        for (;;) {
            int16_t key = 0;
            const int16_t run = 0;
            if (MSK_BEARB(run, mask, key) == kCancelled) break;
            const std::string n = upper(trimmed(typed, kNameLen));
            if (n.empty()) continue;
            if (DIS_NAMTEST(int16_t{0}, n.data(), static_cast<int32_t>(n.size())) != 0) {
                refuse(kTxtBadName, n);
                continue;
            }
            const size_t point = n.find('.');
            const std::string has = point == std::string::npos ? std::string() : n.substr(point + 1);
            if (!ext.empty() && has != ext) {
                refuse(kTxtWrongExtension, ext);
                continue;
            }
            if (exists(n)) {
                refuse(kTxtNameExists, n);
                continue;
            }
            INFOTWR(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), desc, kDescLen);
            std::memset(name, 0, static_cast<size_t>(name_len));
            std::memcpy(name, n.data(), std::min<size_t>(n.size(), static_cast<size_t>(name_len - 1)));
            if (description != nullptr && description_len > 0)
                std::memcpy(description, desc, static_cast<size_t>(std::min<int32_t>(description_len, kDescLen)));
            result = 0;
            break;
        }
    }
    if (name_object > 0) POZ_LOE(name_object);
    if (description_object > 0) POZ_LOE(description_object);
    MSK_LOE(mask);
    return result;
}

int16_t DIS_EDNEU(const char* extension, int32_t extension_len, char* name, int32_t name_len) {
    char description[kDescLen];
    return DIS_NEUDAT(extension, extension_len, name, name_len, description, kDescLen);
}
