// The plot file (*.PLT): a 100-byte header, a content table of 20-byte
// entries and the data blocks, written in one pass when a plot is closed
// and read back object by object. One plot file is open at a time.
#pragma once

#include <cstdint>

#include "plotfile/objtable.h"
#include "velk/abi.h"

#pragma pack(push, 1)
struct PltHeader {
    int16_t version;  // 7002
    char name[8];
    char ident[40];
    int16_t entry_length;  // 20
    int16_t entries;
    int16_t objects;
    int16_t files;
    int16_t flags;  // bit 0 a graphic object, bit 1 a reference point
    float scale;
    float rotation;
    double easting;
    double northing;
    float box[4];
};
struct PltContent {
    int16_t kind;  // -1 length table, 0 object, 1 referenced file, 2 named block
    int16_t number;
    char name[8];
    int32_t offset;
    int32_t length;
};
#pragma pack(pop)
static_assert(sizeof(PltHeader) == 100, "stored as a 100-byte header");
static_assert(sizeof(PltContent) == 20, "stored as a 20-byte entry");

// Opening and closing. A file opened for writing is written under a new
// name and put in place when it is closed after a pass without failure;
// PLT_DATEI_ZU then answers -1 and leaves the old file as it was.
VELK_EXPORT [[nodiscard]] int16_t PLT_DATEI_AUF(const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLT_LESAUF(const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLT_AENDAUF(const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLT_DATEI_ZU();

VELK_EXPORT int16_t PLT_KOPF(const int16_t& mode);
VELK_EXPORT int16_t PLT_TAB(const int16_t& mode);
VELK_EXPORT int16_t PLT_INHALT(const int16_t& mode, const int16_t& kind, int16_t& number, const char* name,
                               int32_t name_len, int32_t& offset, int32_t& length);
VELK_EXPORT int16_t PLT_MEMLEN(const int16_t& mode);
VELK_EXPORT int16_t PLT_OBJD(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t PLT_OBJ_LES(const int16_t& file, const int32_t& offset, const int32_t& length,
                                              PltObject& entry);
VELK_EXPORT int16_t PLT_FTAB(const int16_t& mode);
VELK_EXPORT int16_t PLT_OBJ_DATEN_IO(const int16_t& mode, const char* name, int32_t name_len, uint8_t* data,
                                     const int32_t& length);
VELK_EXPORT [[nodiscard]] int16_t PLG_SET_IO(const int16_t& mode);

#pragma GCC visibility push(default)
namespace plotfile {
// The header image of the open plot file.
PltHeader& header();
// The handle of the open plot file (0: none).
int16_t open_file();
}  // namespace plotfile
#pragma GCC visibility pop
