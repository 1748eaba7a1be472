// Inside _DRWDATA: the texts, the protocol lines and the records of the
// disk and file objects of graphic data files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "drwdata/grd.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"

namespace drwdata {

using screen::PozHeader;

// Texts of this library.
enum Text : int16_t {
    kTxtWriteFailed = 23151,
    kTxtDirHead = 23152,
    kTxtDirBlock = 23153,
    kTxtDirColumns = 23154,
    kTxtDirEntry = 23155,      // each value under its heading
    kTxtDirEntryWide = 23174,  // for a value too wide for its heading
    kTxtDirEnd = 23156,
    kTxtSectionsHead = 23157,
    kTxtSection = 23158,
    kTxtSectionEmpty = 23159,
    kTxtSectionsEnd = 23160,
    kTxtHeapFailed = 23161,
    kTxtRecursive = 23162,
    kTxtDrawHeapFailed = 23163,
    kTxtManagerStarted = 23164,
    kTxtBadName = 23165,
    kTxtNotSaved = 23170,
    kTxtListUnread = 23171,
    kTxtListNotStored = 23172,
    kTxtNotDescribed = 23173,
    kTxtNotOpened = 23175,
};

std::string text(int number);
void protocol_line(std::string_view line) noexcept;
// A line made by the format that text `format_text` holds.
void protocol(int format_text, std::initializer_list<rt::Arg> items) noexcept;

// The header of a graphic data file, as the file holds it.
struct GrdHeader {
    double scale = 1.0;
    int32_t count = 0;      // elements written (the highest number)
    int32_t changes = 0;    // sum of the length changes of rewrites
    int32_t next_free = 0;  // 0 is written as 96
    int16_t max_length = 0;
    int16_t grid = 0;  // 1: cell size and reference point set
    double cell = 0.0;
    double ref_x = 0.0, ref_y = 0.0;
    double extent[4] = {1.0E11, 1.0E11, -1.0E11, -1.0E11};
    int32_t table_pos = 0, table_len = 0;
};

void encode_header(const GrdHeader& h, uint8_t* out);
// 0, -300 or -301 (tested in that order).
int16_t decode_header(const uint8_t* in, int64_t got, GrdHeader& h);

// Cell column (row) of a coordinate; `upper` raises a coordinate that is not
// on a cell border to the next cell, as the reading window's upper corner.
int16_t cell_of(double v, double cell, bool upper);

// A section record (84 bytes as the section table holds it).
namespace section {
constexpr int kName = 0;
constexpr int kExtent = 40;
constexpr int kFlags = 72;
constexpr int kId = 74;
constexpr int kCount = 76;
constexpr int kFirst = 80;
// Cleared: no name, extent 1.0E10, 1.0E10, -1.0E10, -1.0E10, all else 0.
void clear(uint8_t* record);
// The name of a 40-character field: up to its first zero, without trailing
// blanks, zero-filled.
void normalise_name(const char* field, int32_t len, uint8_t* out40);
std::string name_of(const uint8_t* record);
// Whether two records name one section, as the section table's keys
// compare: in upper case, the umlauts of code page 850 included.
bool same_name(const uint8_t* a, const uint8_t* b);
}  // namespace section

// Writes the section listing of a table to the protocol unit.
void list_sections(int16_t table);

// The handlers of the disk object (GRD_DISK_PROC) and of the file object
// (GRD_DAT_PROC).
int32_t disk_proc(const int16_t& message, void* record, void* a, void* b);
int32_t file_proc(const int16_t& message, void* record, void* a, void* b);

}  // namespace drwdata
