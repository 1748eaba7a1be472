// The line editor: edits one text field at a screen position or at a field
// of the active mask (a negative column makes the row a field number), with
// process-wide settings that every edit obeys, and the helpers that run a
// form of such fields (EDMASK) and show texts (ETEXT).
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::lineedit {

// The editor settings: the 100-byte state block that EDITCOINFO copies.
#pragma pack(push, 1)
struct Settings {
    int16_t mode;
    uint8_t reserved1;
    uint16_t first_attribute;
    uint16_t second_attribute;
    char work[80];  // the number work text of the value editors
    int16_t start_column;
    int16_t reserved2;
    uint8_t modified;
    uint8_t reserved3;
    uint8_t armed;
    char reserved4[2];
    uint8_t alternate_numbers;
    uint8_t yes_letter;
    uint8_t no_letter;
    uint8_t last_changed;
};
#pragma pack(pop)
static_assert(sizeof(Settings) == 100, "editor state block layout");

__attribute__((visibility("default"))) Settings& settings();
// For tests: the settings as at load (all zero) and no special-key handler.
__attribute__((visibility("default"))) void reset();

// The special-key handler: the key (which it may change), the 200-character
// work buffer and the field length; non-zero when it handled the key.
using SpecialKeyHandler = int16_t (*)(int16_t& key, char* buffer, const int16_t& length);

constexpr int32_t kWorkBuffer = 200;

}  // namespace velk::lineedit

VELK_EXPORT void EDSET(int16_t& mode, int16_t& first_attribute, int16_t& second_attribute);
VELK_EXPORT void EDMODE(const int16_t& mode, const int16_t& value);
VELK_EXPORT void EDCPOS(const int16_t& position);
VELK_EXPORT uint8_t EDMODI_WC(const uint8_t& flag);
VELK_EXPORT int16_t EDKODE(const int16_t& exit_code);
VELK_EXPORT void EDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
                      const int16_t& length, int16_t& exit_code);
VELK_EXPORT int16_t EDMASK(const uint8_t& flags, const int16_t& first, const int16_t& last, int16_t& current,
                           const int16_t& exit_code);
VELK_EXPORT void ETEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const char* text,
                       int32_t text_len, const int16_t& length);
VELK_EXPORT int16_t SET_ESF(const int16_t& mode, velk::lineedit::SpecialKeyHandler& routine);
VELK_EXPORT int16_t EDITSF(int16_t& key, char* buffer, int32_t buffer_len, const int16_t& length);
