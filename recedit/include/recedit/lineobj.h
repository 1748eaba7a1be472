// The general line object of the editor: a ready-made partner for control
// files with colour display, automatic indenting, and key recording and
// playback. It answers the editor's messages 0, 5, 602, 603, 610, 611, 620,
// 621, 630 and 10000.
#pragma once

#include <cstdint>

#include "screen/registry.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// The object's record.
struct RecLineObject {
    screen::PozHeader header;
    char name[60];
    int16_t options;    // bit 0 options, 1 automatic indenting, 2 a line was just broken, 7 insert mode
    int16_t recording;  // bit 0 recording keys, bit 1 playing them back
    int16_t playback;   // index of the next key played back
    int16_t keys;       // number of recorded keys
    int16_t key[100];
    int16_t colours;        // bit 5 colour display on (the flags of its menu entry)
    int16_t store;          // line-store handle of the file
    int16_t menu;           // the editor's menu bar
    int16_t separator_bar;  // the menu bar that holds the options' separator (0: none)
};
static_assert(sizeof(RecLineObject) == 286, "line object record is 286 bytes");

// Line record of messages 620 and 621, and the display record of 630.
struct RecLineRecord {
    int32_t line;
    int16_t flags;     // bit 0 cursor line, 1 unsaved changes, 2 within the block marks
    int16_t capacity;  // of the line text
    int16_t length;
    velk::addr32_t text;
};
static_assert(sizeof(RecLineRecord) == 14, "line record is 14 bytes");
struct RecDisplayRecord {
    RecLineRecord line;
    int16_t length;
    int16_t attribute_capacity;
    velk::addr32_t attributes;
};
static_assert(sizeof(RecDisplayRecord) == 22, "display record is 22 bytes");
#pragma pack(pop)

// Creates the line object for a file; its handle (0 or negative when the
// registry refuses).
VELK_EXPORT int16_t CEO_ALLG(const int16_t& menu_bar, const char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace recedit {

// Inserts blanks at the editor's cursor for the automatic indenting:
// (flags, text, length) as the editor's CEE_INS. Default: the editor's
// CEE_INS, bound by name once the editor is loaded; nothing otherwise.
using IndentInserter = int16_t (*)(const int16_t& flags, const char* text, int32_t text_len, const int16_t& length);
void set_indent_inserter(IndentInserter fn);

}  // namespace recedit
#pragma GCC visibility pop
