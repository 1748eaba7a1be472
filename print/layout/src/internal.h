// Inside view of the layout library: the group and layout records, the
// line store and the statements' entry points.
#pragma once

#include <cstdint>
#include <string>

#include "screen/registry.h"

namespace layout {

constexpr int kMaxFiles = 20;
constexpr int kFileNameLen = 24;
constexpr int kGroupLen = 16;
constexpr int kNameLen = 22;
constexpr int kRecordLen = 46;
constexpr int kKeyLen = 44;

#pragma pack(push, 2)
struct GroupFile {
    int16_t handle;  // 0 not loaded yet, -1 opening failed
    char name[kFileNameLen];
};
struct GroupRecord {
    screen::PozHeader header;
    char name[20];  // "LDY:" and the group
    GroupFile files[kMaxFiles];
    int16_t file_count;
    int16_t interp;
    int16_t entries;
};
struct LayoutRecord {
    screen::PozHeader header;
    char name[20];  // "DLY-" and the layout
    int16_t group;
    int16_t symbols;
    int16_t reserved;
    int16_t preview;
    uint16_t run_marks;
    uint16_t output_marks;
    int16_t window;
    int16_t keywords;
    char target_name[14];
    char target_desc[80];
    int16_t target_kind;
    int16_t width;
    int16_t widest;
    int16_t width_mode;
};
#pragma pack(pop)
static_assert(sizeof(GroupRecord) == 556, "layout group layout");
static_assert(sizeof(LayoutRecord) == 148, "layout object layout");

constexpr uint16_t kRunStop = 0x0001;
constexpr uint16_t kRunFaulty = 0x0002;
constexpr uint16_t kOutPreview = 0x0001;
constexpr uint16_t kOutStarted = 0x0002;
constexpr uint16_t kOutJob = 0x0004;

// Line store.
int16_t store_open(const std::string& name);
void store_close(int16_t file);

// Groups (loader.cpp).
int16_t group_open(const std::string& group);  // handle, or -1 / -2001
void group_release(int16_t group);
int16_t group_find_block(int16_t group, const char* key44);
void group_define_blocks(int16_t group, const std::string& layout22);
// Whether the group's files have a section of that layout (not only shared ones).
bool group_holds_layout(int16_t group, const std::string& layout22);
GroupRecord* group_record(int16_t group);
// The file of a group in DLY_KONF.STB (the project's, else the central one).
bool configured_file(const std::string& group, std::string& file);
// Whether an open DLY_KONF.STB has the table's own layout: 40-byte records
// keyed by the 16-character group at their start.
bool konf_layout_ok(int16_t table);
// Opens a DLY_KONF.STB by name: its handle, 0 when there is none, or the
// negative status of a table that is there but could not be read (told).
[[nodiscard]] int16_t open_konf(const std::string& name);
bool group_in_use(const std::string& group);
// The next DLY_AUF of the group loads it anew (its file was edited or
// assigned again); layouts open on the loaded group keep it.
void group_forget(const std::string& group);

// The layout object (run.cpp) as the interpreter's interface.
int32_t layout_statement(LayoutRecord& r, int16_t handle, const std::string& word, bool checking);
void show_message(int16_t kind, int16_t n);
std::string text_line(int16_t n);

// The editor's layout mode (editobj.cpp): colours of a line (one colour
// number per character) and the preview of a line (the texts inside its
// quotes; false when the line does not begin with a quote).
void colour_layout_line(const char* text, int len, int8_t* colour);
bool layout_preview_line(std::string& line);
void protocol(const std::string& line);

// Blank-padded upper-case field of n characters.
std::string field(std::string_view text, size_t n);

void loader_reset();
void editing_reset();
void run_reset();
void editobj_reset();

}  // namespace layout
