// The record-file manager of the site plan: one record file per data type
// and layer in the project folder, named "LSD" + data type (three digits) +
// layer (two digits) + ".MD7". It knows every such file in a table of at
// most 400 entries, opens and creates files on demand, checks their format
// version, hands out their handles, closes them and removes files that
// have become empty. Triangles (9) and contour lines (109) are tables of
// the background library, or older plain record files.
//
// A table entry is one 32-bit value: data type (high byte), layer, and the
// 16-bit handle state: 0 known but closed, above 0 the open handle, below 0
// (but not -32768) the negated handle of a file opened for direct access,
// -32768 unusable (every request gives -9) until closed with mode 9 or the
// table is built anew.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int16_t kMaxFiles = 400;
constexpr int32_t kFileNameLength = 14;  // 12 characters, a NUL and a blank
constexpr int16_t kUnusable = -32768;

// Data types of the record files that take part in more than one place.
constexpr int16_t kDataLine = 1;           // line definitions
constexpr int16_t kDataGroup = 2;          // groups
constexpr int16_t kDataTree = 4;           // trees
constexpr int16_t kDataSymbol = 6;         // symbols
constexpr int16_t kDataTriangle = 9;       // triangles
constexpr int16_t kDataHatchingDef = 11;   // embankment definitions
constexpr int16_t kDataText = 13;          // texts
constexpr int16_t kDataLinePolygon = 101;  // line polygons
constexpr int16_t kDataContour = 109;      // contour lines
constexpr int16_t kDataEmbankment = 111;   // embankment hatchings
}  // namespace sitelib

// Builds the table from the project folder (at the start of a session).
VELK_EXPORT void LVERWI();
// mode: low byte the operation, bit value 256 opens for direct file access
// first. 1, 3 open or create; 2 and 11..255 open a file the table knows; 0,
// 5..8 open without creating; 4 the next layer above `layer` with a file of
// the data type whose layer state byte shares a bit with `mask` (the layer
// is written back); 9 close; 10 only the handle of an open file. Layer 0
// means the active layer (not in mode 4); layer 100 names the file of layer
// 00 with an entry of its own. Result: handle, 0, or a negative status.
VELK_EXPORT int16_t MDVERW(const int16_t& mode, const int16_t& type, int16_t& layer, const uint8_t& mask);
// Closes the file of the table with that handle: mode 0 checks, closes,
// removes an empty file; 1 closes unwritten without the check; 2 checks and
// writes back, keeping the file open. Result: the check status.
VELK_EXPORT [[nodiscard]] int16_t MDVZU(const int16_t& mode, const int16_t& handle);
// 1 when the table has room for a new file of the data type (two entries
// for types 1 and 11), else 0; mode 1 shows message 24119 when it has not.
VELK_EXPORT int16_t MDPLATZ(const int16_t& mode, const int16_t& type);
// The file name of data type and layer: always 14 characters ("LSD10107.MD7",
// a NUL, a blank), whatever length is passed; the field must hold 14.
VELK_EXPORT void MDNAME(const int16_t& type, const int16_t& layer, char* name, int32_t name_len);
// mode 0 as MDNAME; 1 reads data type and layer back from a name (both
// left alone when it does not read); 3 the pattern of all files of a layer
// ("LSD???07.MD7" and a NUL); other modes do nothing. Result 0.
VELK_EXPORT int16_t LSD_NAME(const int16_t& mode, int16_t& type, int16_t& layer, char* name, int32_t name_len);
// Closes every file of the table in that layer; result 0.
VELK_EXPORT void SCH_MD_ALLE(const int16_t& ignored, const int16_t& layer, int16_t& result);
// The version word of a text file (the first word of its record -1), or
// the negative read status.
VELK_EXPORT [[nodiscard]] int16_t TXT_MDB_LES(const int16_t& handle);

#pragma GCC visibility push(default)
namespace sitelib {
// For tests: the table, the settings, the spinner and the kept records as
// at load.
void store_reset();

// The routines of one kind of table file (triangles, contour lines), in
// the forms the background library exports them. That library lies above
// the store and hands them in when it is loaded; until then every table
// routine answers -1.
struct MeshTableRoutines {
    int16_t (*create)(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags);
    int16_t (*open)(const int16_t& mode, const char* name, int32_t name_len);
    int16_t (*close)(const int16_t& mode, const int16_t& handle);
    int16_t (*check)(const int16_t& handle);
    int32_t (*count)(const int16_t& handle);
    int32_t (*count_named)(const char* name, int32_t name_len);
    void (*write_version)(const int16_t& handle, int16_t& status);
};
// Reads a record of a table by handle (flags as the background library's
// reader takes them).
using MeshRecordReader = int16_t (*)(int16_t& flags, const int16_t& handle, int32_t& number,
                                     const velk::addr32_t& buffer, const int16_t& capacity, int16_t& length,
                                     int16_t& entry_word);
void set_mesh_tables(const MeshTableRoutines& triangles, const MeshTableRoutines& contours, MeshRecordReader reader);
}  // namespace sitelib
#pragma GCC visibility pop
