// Key fields: clickable rectangles of the character screen (buttons, menu
// items, list rows, a window's close field). The fields of a window group
// live in one table, the registry object "TAS_FUNC" of that group, which is
// also an input object of INKEY: while INKEY waits with mode bit 0x20 in
// that group, it highlights the field under the mouse, keeps a marked
// field, steps the mark with Tab, and turns clicks and hot keys into minus
// the field's code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/registry.h"
#include "velk/abi.h"

namespace screen {

#pragma pack(push, 2)
// Absolute screen cells, bottom and right exclusive. In the highlighted
// copy, hot_key1 holds the row offset inside the field and hot_key2 its index.
struct KeyField {
    int16_t top, left, bottom, right;
    uint16_t flags;
    int16_t code;
    int16_t hot_key1, hot_key2;
};
struct KeyFieldTable {
    PozHeader head;
    char name[10];  // "TAS_FUNC"
    int16_t reserved;
    uint16_t options;
    int16_t capacity;
    int16_t count;
    int16_t marked;  // index from 1, 0 = none
    KeyField highlight;
    KeyField remembered;
    // KeyField fields[capacity] follow.
};
#pragma pack(pop)
static_assert(sizeof(KeyField) == 16, "key field entry layout");
static_assert(sizeof(KeyFieldTable) == 62, "key field table layout");
static_assert(offsetof(KeyField, flags) == 8 && offsetof(KeyField, hot_key2) == 14, "key field entry offsets");
static_assert(offsetof(KeyFieldTable, name) == 10 && offsetof(KeyFieldTable, options) == 22 &&
                  offsetof(KeyFieldTable, capacity) == 24 && offsetof(KeyFieldTable, count) == 26 &&
                  offsetof(KeyFieldTable, marked) == 28 && offsetof(KeyFieldTable, highlight) == 30 &&
                  offsetof(KeyFieldTable, remembered) == 46,
              "key field table offsets");

// Table options.
constexpr uint16_t kTasEnterTab = 0x0002;
constexpr uint16_t kTasKeepHighlight = 0x0004;
constexpr uint16_t kTasNoTabStep = 0x0008;
constexpr uint16_t kTasActive = 0x1000;

// Field flags.
constexpr uint16_t kFieldHighlight = 0x0001;
constexpr uint16_t kFieldMarkable = 0x0002;
constexpr uint16_t kFieldPerRow = 0x0004;
constexpr uint16_t kFieldInFront = 0x0010;
constexpr uint16_t kFieldFixed = 0x0020;
constexpr uint16_t kFieldRightPlusOne = 0x0040;
constexpr uint16_t kFieldDisabled = 0x0100;

// A button entry of a button row text (34 bytes, read field by field):
// u16 code, u16 row, u16 column (a mask position), u8 alignment ('L' the
// label ends at the position, 'M' centred on it, other: starts there), u8,
// i8 first and last character (from 1) of the hot letter, u16 hot key 1,
// u16 hot key 2, 20-character label.
constexpr int32_t kButtonEntrySize = 34;

// Converts a mask position to a position of the active window: the
// dialogs' MASKEP (a negative column makes the row a field number of the
// active mask). Until the dialogs register it, a column of 0 or more is
// taken as it is and a field number gives (0, 0).
using MaskPositionHook = void (*)(int16_t row_or_field, int16_t column, int16_t& row, int16_t& out_column);
__attribute__((visibility("default"))) void set_mask_position_hook(MaskPositionHook hook);

}  // namespace screen

VELK_EXPORT int16_t TASTEB(const int16_t& mode, const int16_t& options, const int16_t& n);
VELK_EXPORT int16_t TASTEN(const int16_t& x, const int16_t& y);
VELK_EXPORT int16_t TASTER();
VELK_EXPORT int16_t TASTDEF(const int16_t& options, const int16_t& row, const int16_t& column, const int16_t& height,
                            const int16_t& width, const int16_t& code);
VELK_EXPORT int16_t TASTDWI(const int16_t& options, const int16_t& code);
VELK_EXPORT int16_t TASTEXT(const int16_t& options, const int16_t& row, const int16_t& column, const int16_t& colour,
                            const char* text, int32_t text_len, const int16_t& length, const int16_t& code);
VELK_EXPORT int16_t TASTEX(const int16_t& row, const int16_t& column, const int16_t& colour, const char* text,
                           int32_t text_len, const int16_t& length, const int16_t& code);
// Buttons from `n` button entries at `buttons`.
VELK_EXPORT int16_t TASTDES(const int16_t& options, const uint8_t* buttons, const int16_t& n);
VELK_EXPORT int16_t TASTDPT(const int16_t& options, const int16_t& text_number);
VELK_EXPORT int16_t TASTVERT(const int16_t& row, const int16_t& left, const int16_t& width, const int16_t& text_number,
                             const int16_t& selection);
VELK_EXPORT int16_t TASTMARK(const int16_t& mode, const int16_t& code);
VELK_EXPORT int16_t TASTHOT(const int16_t& code, const int16_t& hot_key1, const int16_t& hot_key2);
VELK_EXPORT int16_t TASTLOE(const int16_t& code, const int16_t& b);
VELK_EXPORT int16_t TASTIX(const int16_t& mode, const int16_t& count);
VELK_EXPORT int16_t TASTAEND(const int16_t& mode, const int16_t& b, const int16_t& a1, const int16_t& a2);
VELK_EXPORT void TASTDUMP(const int16_t& x);
VELK_EXPORT void TASTIN();
