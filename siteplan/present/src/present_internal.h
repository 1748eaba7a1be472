// Shared inside the presentation: the code-table list, the text numbers
// (base plus offset), and the record access every table reader uses. A
// record is always read into a buffer of the table's own record length, so
// a table of another layout can never make a read run past a buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sitelib::present {

struct CodeTable {
    int16_t data_type;
    const char* file;
    const char* object;
};
constexpr int kCodeTables = 9;
constexpr std::array<CodeTable, kCodeTables> kCodeTableList{{{0, "PUKODE.STB", "PUKOBJ"},
                                                             {1, "LIKODE.STB", "LIKOBJ"},
                                                             {11, "BOKODE.STB", "BOKOBJ"},
                                                             {6, "SYKODE.STB", "SYKOBJ"},
                                                             {10, "HOKODE.STB", "HOKOBJ"},
                                                             {13, "TXKODE.STB", "TXKOBJ"},
                                                             {4, "BAKODE.STB", "BAKOBJ"},
                                                             {2, "GRKODE.STB", "GRKOBJ"},
                                                             {15, "FLKODE.STB", "FLKOBJ"}}};
const CodeTable* code_table(int16_t data_type);

constexpr int32_t kObjectNameLength = 10, kFileNameLength = 14, kDesignationLength = 40;
constexpr int16_t kCodeRecordLength = 42;
constexpr int16_t kCodeLayout = 3220;

// Text numbers as given for the base 3000. Only the texts of the code and
// representation tables, their menus, dialogs and pickers move with the base
// (KOD_PTXNR); every other text of the presentation (drawing, macro lines,
// plot representations, point labels) keeps its number.
constexpr int16_t kTxtPlural = 3246, kTxtDative = 3247, kTxtRepresentationTitle = 3248, kTxtSingular = 3249,
                  kTxtCodeTitle = 3250, kTxtLineStyles = 3256, kTxtGroupTable = 3278, kTxtOldGroupTable = 3279,
                  kTxtBadValue = 3282;
constexpr int16_t kTxtCodePrompt = 3285;  // fixed
int16_t text_number(int16_t given);

// The 12-character name of the data type from one of the name texts
// (3246, 3247, 3249); false when the text cannot be read or has no entry.
bool type_name(int16_t text, int16_t data_type, std::string& name);
// "Kodetabelle <plural>"; false when the names cannot be read.
bool code_title(int16_t data_type, std::string& title);

// Blank-filled fields, never written past their length.
void put_field(char* field, int32_t length, const std::string& value);
std::string field_text(const char* field, int32_t length);

// Key search by a 16-bit code (key type 1) or an 8-character name (key
// type 2): the record number (> 0), 0 when missing, or a storage status.
int16_t find_code(int16_t table, int16_t code);
int16_t find_name(int16_t table, const std::string& name8);
// Reads record n in the table's own length; the status of the read (short
// memory for the buffer: the storage kernel's -809).
int16_t read_record(int16_t table, int16_t n, std::vector<uint8_t>& record);
// Inserts (n = 0) or overwrites record n; a buffer shorter than the table's
// records is refused rather than read past.
[[nodiscard]] int16_t write_record(int16_t table, int16_t n, std::vector<uint8_t>& record);
// Write modes of the record writers: 1 only new, 2 only existing, 3 either.
// The status: 0 written, 1 exists (mode 1), 3 missing (mode 2), 2 unknown
// mode, or a storage status.
[[nodiscard]] int16_t write_keyed(int16_t table, int16_t mode, int16_t found, std::vector<uint8_t>& record);

}  // namespace sitelib::present

#include "screen/registry.h"

namespace sitelib::present {

// A file of the project (a bare name) or a path; names with wildcards
// never count as existing. A file is missing only when the file system says
// so: a lookup that fails (short memory) is neither, so that no new empty
// table is ever made over a file that is there.
bool file_exists(const std::string& name);
bool file_missing(const std::string& name);
// The path of the file in the system folder; empty when it does not exist.
std::string central_path(const std::string& name);
[[nodiscard]] bool delete_file(const std::string& name);

// The handler of the code-table and line-style objects, and the 26-byte
// set-up record (object name, file name, layout text) they are handed.
int32_t table_object(const int16_t& message, void* record, void* a, void* b);
extern const PozHandler kTableObjectHandler;
constexpr int16_t kSetupSize = 26;
void setup_record(uint8_t* setup, const char* object, const char* file, int16_t layout);
// Creates a named object with the handler and sends it the set-up record.
int16_t create_object(const PozHandler& handler, const char* object, const char* file, int16_t layout);
// The description of the project file in the file index, written when blank.
void describe(const std::string& file, const std::string& description);
// Tells the user that a table file could not be written and its changes are
// not stored (the name as the user knows it).
void report_not_stored(const std::string& file);
// Tells the user that entries could not be inserted into the table (its
// title as the user knows it): a comparison, generation or import that
// stopped short.
void report_incomplete(const std::string& table);
// How many such reports there were: a count that only grows, for a caller
// to compare before and after the closes it made (a deletion's included).
int32_t table_store_failures();

}  // namespace sitelib::present

namespace sitelib::present {

// The active representation: the group record and, for each of its eight
// table slots (record order: points, lines, groups, trees, symbols,
// embankments, texts, area computation), the handle of the open table.
constexpr int kGroupSlots = 8;
constexpr int32_t kGroupRecordLength = 290, kGroupNameLength = 8, kGroupTableNameLength = 30;
constexpr int32_t kAtGroupDesignation = 8, kAtGroupOrigin = 48, kAtGroupTables = 50;
struct ActiveRepresentation {
    std::array<uint8_t, kGroupRecordLength> record{};
    std::array<int16_t, kGroupSlots> handles{};
};
ActiveRepresentation& active();
// No group (origin -1), blank name and designation, names zero, handles 0.
void clear_active();

}  // namespace sitelib::present

namespace sitelib::present {

// Table names of a group record by slot: up to the first zero byte,
// without trailing blanks; a name is stored with zero bytes after it.
std::string slot_name(const uint8_t* record, int slot);
void set_slot_name(uint8_t* record, int slot, const std::string& name);
// The record slot of a group data type, -1 for any other.
int group_slot(int16_t data_type);
// Whether a table name (project notation allowed) names an existing file.
bool table_file_exists(const std::string& name);
// Opens the named tables of every slot without a handle; closes every
// slot's table and clears its name.
void open_active_tables();
void close_active_tables();
// The line-style lookup cache, emptied when the active group changes.
void line_style_cache_clear();

}  // namespace sitelib::present

#include "sitelib/codeinput.h"

namespace sitelib::present {
void set_plot_object_picker(PlotObjectPicker fn);
}  // namespace sitelib::present

namespace sitelib::present {

// The representation flags word and the lookup handles.
constexpr int16_t kSourceNone = 0, kSourcePlot = 1, kSourceCode = 2;
int16_t representation_flags();
void set_representation_flags(int16_t flags);
int16_t active_source();  // without the side effect of TDATFLG
// Colours from the representation table: code representation with bit 4.
bool representation_colours();
// The code source's lookup handles follow the active line and point tables:
// released before a change (data type 0 or 1) and taken again after it.
void release_lookup(int16_t data_type);
void take_lookup(int16_t data_type);

}  // namespace sitelib::present

namespace sitelib::present {
// The library's macro-line definitions object, 0 when there is none.
int16_t library_symbol_object();
}  // namespace sitelib::present
