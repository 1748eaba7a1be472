// Insert menus and typed values of the editor: values put into the current
// line as one parameter of a keyword line (a keyword, then parameters
// separated by commas), the insert-menu object that adds "Einfügen" and
// "Tabellen" to the editor's menu bar and prepares file and data-file
// names, the special-character and font-style choices, and the two hooks
// of the key dispatcher. All arguments by reference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/registry.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// The insert-menu object's record.
struct RecInsertMenu {
    screen::PozHeader header;
    int16_t version;    // of the editor (message 603)
    int16_t store;      // line-store handle of the edited file
    int16_t menu;       // the editor's menu bar
    int16_t selection;  // program text listing the items this owner offers
    int16_t alignment;  // where data-file choices start (0: none)
    int16_t mode;       // 0 at the cursor, 1 replace the line, 2 new line behind it
    char text[100];     // prepared for insertion, zero-terminated
};
static_assert(sizeof(RecInsertMenu) == 122, "insert-menu record is 122 bytes");

// What an insert item prepares (text 603, one per item of text 602).
struct RecInsertItem {
    int16_t kind;  // 0 nothing, 1 file name, 2 file with a pattern, 3 data file
    int16_t flags;
    char pattern[20];  // kinds 1, 2: file pattern; 3: heading of the alignment choice
    char label[40];    // kind 3: label of the data kind
    char letters[4];   // kind 3: the kind's three letters
};
static_assert(sizeof(RecInsertItem) == 68, "insert item record is 68 bytes");

// Request record of messages 622 and 623.
struct RecInsertRequest {
    char owner[14];
    int16_t length;
    char pass[2];
    velk::addr32_t text;  // 0: nothing prepared
};
static_assert(sizeof(RecInsertRequest) == 22, "insert request is 22 bytes");

// Line-help request of message 1001 (lengths 0: up to the zero byte).
struct RecLineHelp {
    int16_t unused;
    velk::addr32_t line;
    int16_t line_length;
    velk::addr32_t key;
    int16_t key_length;
    velk::addr32_t parameter;
    int16_t parameter_length;
};
static_assert(sizeof(RecLineHelp) == 20, "line-help request is 20 bytes");
#pragma pack(pop)

// Puts the text into the current line as one parameter. Flag bits: 0 drop
// leading, 1 trailing blanks; 2 overwrite only the character under the
// cursor; 4 separator before, 5 comma behind when needed; 6 the line starts
// with a keyword; 7 quote the text. Length below 1: up to the zero byte.
// The number of characters put in; 0 for an empty text.
VELK_EXPORT int16_t CEE_INST(const int16_t& flags, const char* text, int32_t text_len, const int16_t& length);
// Numbers right-aligned in the width (reals with the decimals), then CEE_INST.
VELK_EXPORT int16_t CEE_INSI2(const int16_t& flags, const int16_t& value, const int16_t& width);
VELK_EXPORT int16_t CEE_INSI4(const int16_t& flags, const int32_t& value, const int16_t& width);
VELK_EXPORT int16_t CEE_INSR4(const int16_t& flags, const float& value, const int16_t& width, const int16_t& decimals);
VELK_EXPORT int16_t CEE_INSR8(const int16_t& flags, const double& value, const int16_t& width, const int16_t& decimals);

// The insert-menu object: its handle, -2 (status not 0), -3 (reserved not 0).
VELK_EXPORT int16_t CEM_EINF(const int16_t& status, const int16_t& selection, const int16_t& reserved);
// Adds "&Zeilenhilfe" with the command (4000..4999) to the help menu.
VELK_EXPORT int16_t CEM_CONT(const int16_t& status, const int16_t& menu_bar, const int16_t& command,
                             const int16_t& help, const int16_t& group);
// Special character from the table of program text n: 0 chosen, 1 none, 2 no table.
VELK_EXPORT int16_t CEE_ASCII(const int16_t& text, char* character, int32_t character_len);
// Font style name from the style files (13 characters, zero-terminated).
VELK_EXPORT int16_t CEE_STL(char* name, int32_t name_len);
// Hooks of the key dispatcher; both answer 0.
VELK_EXPORT int16_t CEMASKE(const int16_t& mode);
VELK_EXPORT int16_t CEMPRF(const int16_t& mode);

#pragma GCC visibility push(default)
namespace recedit::insert {

// How a parameter goes into a line: the columns removed first (count 0:
// none), then the text put in at the cursor column.
struct ParameterEdit {
    int16_t result = 0;  // characters put in, or the trimmed length below 1
    int16_t remove_from = 0, remove_count = 0;
    int16_t column = 0;  // where the text goes, after the removal
    std::string text;
};
// Plans CEE_INST on a line (its text; trailing blanks do not count) with
// the cursor column and the editor's mode.
ParameterEdit plan_parameter(int16_t flags, std::string_view line, int16_t cursor, bool overwrite,
                             std::string_view text);

// The text a data-file choice inserts (item flag word, alignment and file
// number chosen).
std::string data_file_text(int16_t flags, int16_t alignment, int16_t file);

// The line help's text: key word, one blank and the parameter text, cut to
// what the 100-character buffer holds with its zero byte.
std::string line_help_text(std::string_view key, std::string_view parameter);

// A line of the style file as a table entry; false when it is skipped.
#pragma pack(push, 1)
struct Style {
    char name[12];
    char description[40];
    int16_t font, stroke;
    float width, height, slant;
};
#pragma pack(pop)
static_assert(sizeof(Style) == 68, "style entry is 68 bytes");
bool parse_style(std::string_view line, Style& style);

// The file overview and the data-file menu as the object calls them; for
// tests. Null restores DIS_DATUEB/DATUEB and VLKMEN.
using OverviewHook = int16_t (*)(int16_t flags, const std::string& pattern, std::string& name);
using DataMenuHook = int16_t (*)(int16_t flags, const RecInsertItem& item, int16_t& alignment, int16_t& file);
void set_overview_hook(OverviewHook fn);
void set_data_menu_hook(DataMenuHook fn);
void reset_hooks();

}  // namespace recedit::insert
#pragma GCC visibility pop
