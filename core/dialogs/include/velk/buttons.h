// Clickable elements of masks: rows of push buttons from a button-row text
// (MSK_TAST), the key fields and switch characters of field objects
// (MSK_SCHALT), the shared behaviour of button field objects (MSK_BUTTON)
// and the folder button with its folder choice (BUT_BROWSE).
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace velk::buttons {

#pragma pack(push, 2)
// The state every button field object keeps and hands to MSK_BUTTON.
struct ButtonState {
    uint16_t text;    // button-row text number
    uint16_t key;     // 0: the key of the text's first entry; 9000..9999 replaces it
    uint16_t field;   // field word for the entry's second word
    uint16_t greyed;  // 1 greyed, 0 active
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ButtonState) == 10, "button state layout");

constexpr int16_t kNoButtons = -999;
constexpr int16_t kFolderButtonText = 910;

// Folder choice: the user picks a folder below the one in `path` (system
// notation). Result 1 chosen (path holds it, cut to capacity - 1), 27
// cancelled, 0 not available (mode 0, or mode 2: the network neighbourhood
// has no meaning here); `path` is unchanged unless the result is 1.
__attribute__((visibility("default"))) int16_t choose_folder(int16_t mode, char* path, int32_t capacity,
                                                             const std::string& title);

}  // namespace velk::buttons

VELK_EXPORT int16_t MSK_TAST(const int16_t& mode, const int16_t& text, const int16_t& first, const int16_t& mask);
VELK_EXPORT int16_t MSK_SCHALT(const int16_t& message, const int16_t& kind, const int16_t& field_object,
                               const int16_t& field);
VELK_EXPORT int32_t MSK_BUTTON(const int16_t& message, velk::buttons::ButtonState& state, void* a);
VELK_EXPORT int16_t BUT_BROWSE(const int16_t& options, const velk::addr32_t& path, const int16_t& capacity,
                               const int16_t& refresh, const int16_t& title, const int16_t& button);
