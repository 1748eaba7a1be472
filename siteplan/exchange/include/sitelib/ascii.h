// ASCII exchange files of the site plan: one registry object per open file
// that reads or writes text lines with fixed columns, optionally preceded by
// a keyword header. The exported routines wrap one message each.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

// Kinds of exchange files, from the upper-case extension of the name.
constexpr int16_t kAscPoints = 0;       // "ASC"
constexpr int16_t kAscLines = 1;        // "POL"
constexpr int16_t kAscTrees = 4;        // "BAA"
constexpr int16_t kAscSymbols = 6;      // "SYA"
constexpr int16_t kAscTriangles = 9;    // "DRE"
constexpr int16_t kAscTexts = 13;       // "TXA"
constexpr int16_t kAscCollection = 99;  // "LDA"
constexpr int16_t kAscHatching = 111;   // "BSA"
constexpr int16_t kAscProtocol = 9900;  // "PRT"

// Messages of the ASCII object handler.
constexpr int16_t kAscMsgDefine = 200;  // a: the record image, b: its length
constexpr int16_t kAscMsgRead = 10000;
constexpr int16_t kAscMsgWrite = 10010;
constexpr int16_t kAscMsgRewind = 10020;
constexpr int16_t kAscMsgReadLine = 10030;
constexpr int16_t kAscMsgWriteLine = 10040;
constexpr int16_t kAscMsgBack = 10050;
constexpr int16_t kAscMsgReadPart = 10060;
constexpr int16_t kAscMsgDefaults = 10070;
constexpr int16_t kAscMsgWritePart = 10080;
constexpr int16_t kAscMsgProtocol = 10090;
constexpr int16_t kAscMsgInfoWrite = 10100;
constexpr int16_t kAscMsgInfoRead = 10110;
constexpr int16_t kAscMsgQuery = 10120;

constexpr int32_t kAscLineSize = 300;

#pragma pack(push, 2)
// Parameter block of the record and header messages.
struct AscParams {
    velk::addr32_t record;
    int16_t sub_kind;
    velk::addr32_t extra;
};

// Header parts: 0 general, 1 layer, 2 scale (R4), 3 comment (char 300),
// 4 model, 5 coordinate system, 6 height system.
struct AscHeaderGeneral {
    int32_t flags;  // bits: 0 version, 1 program, 2 program version, 3 date,
                    // 4 time, 5 description, 6 project, 7 project description
    char version[1];
    char program[8];
    char program_version[8];
    char date[8];
    char time[8];
    char description[40];
    char project[8];
    char project_description[76];
};
struct AscHeaderLayer {
    int32_t flags;  // bit 0 name, bit 1 long name
    char name[14];
    char long_name[40];
};
struct AscHeaderModel {
    int32_t flags;  // bit 0 number, bit 1 long name
    int16_t number;
    char long_name[40];
};
struct AscHeaderSystem {
    int32_t flags;  // bits 0 to 8 in field order
    int16_t number;
    char short_name[8];
    char name[40];
    int16_t system_kind;
    double east_min;
    double east_max;
    double north_min;
    double north_max;
    char remark[100];
};
// An entry of a collection file: bits 0 file name (NUL-terminated),
// 1 layer, 2 text scale, 3 layer long name.
struct AscCollectionEntry {
    int32_t flags;
    char file[14];
    char layer[14];
    float scale;
    char long_name[40];
};
#pragma pack(pop)
static_assert(sizeof(AscCollectionEntry) == 76, "collection entry layout");
static_assert(sizeof(AscHeaderGeneral) == 162, "general header part layout");
static_assert(sizeof(AscHeaderLayer) == 58, "layer header part layout");
static_assert(sizeof(AscHeaderModel) == 46, "model header part layout");
static_assert(sizeof(AscHeaderSystem) == 188, "system header part layout");

// The handler of ASCII objects, for callers that send messages themselves.
int32_t asc_obj_hand(const int16_t& message, void* record, void* a, void* b);

}  // namespace sitelib

// Opening: mode 0 read, 1 write, 2 write with header. Handle > 0 or -1,
// -2, -4. A written file replaces an older one of its name only when closed.
VELK_EXPORT [[nodiscard]] int16_t ASC_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t ASC_ZU(const int16_t& ignored, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t ASC_ZLLES(const int16_t& ignored, const int16_t& handle, char* line,
                                            int32_t line_len);
VELK_EXPORT [[nodiscard]] int16_t ASC_ZLSHR(const int16_t& ignored, const int16_t& handle, const char* line,
                                            int32_t line_len);
VELK_EXPORT int16_t ASC_ZLBACK(const int16_t& ignored, const int16_t& handle);
VELK_EXPORT int16_t ASC_REWIND(const int16_t& ignored, const int16_t& handle);
// Query 1 line counter, 2 data lines, 3 header present; -1 on failure.
VELK_EXPORT int32_t ASC_INFO(const int16_t& query, const int16_t& handle);
VELK_EXPORT [[nodiscard]] int16_t ASC_INFOTWR(const int16_t& ignored, const int16_t& handle, const char* description,
                                              int32_t description_len);
VELK_EXPORT [[nodiscard]] int16_t ASC_INFOTRD(const int16_t& ignored, const int16_t& handle, char* name,
                                              int32_t name_len, char* description, int32_t description_len);
VELK_EXPORT int16_t ASC_PRTHD(const int16_t& mode, const int16_t& handle, int16_t& protocol);
VELK_EXPORT int16_t ASC_ERREND(const int16_t& status);

// Header parts.
VELK_EXPORT int16_t ASC_HEAINI(const int16_t& ignored, sitelib::AscHeaderGeneral& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEALES(const int16_t& ignored, const int16_t& handle,
                                             sitelib::AscHeaderGeneral& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEASHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscHeaderGeneral& record);
VELK_EXPORT int16_t ASC_HEADEF(const int16_t& ignored, const int16_t& handle, sitelib::AscHeaderGeneral& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HDEFSHR(const int16_t& ignored, const int16_t& handle);
VELK_EXPORT int16_t ASC_HEAISINI(const int16_t& ignored, sitelib::AscHeaderLayer& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAISLES(const int16_t& ignored, const int16_t& handle,
                                               sitelib::AscHeaderLayer& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAISSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHeaderLayer& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAMALES(const int16_t& ignored, const int16_t& handle, float& scale);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAMASHR(const int16_t& ignored, const int16_t& handle, const float& scale);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAKOLES(const int16_t& first_or_next, const int16_t& handle, char* text,
                                               int32_t text_len);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAKOSHR(const int16_t& ignored, const int16_t& handle, const char* text,
                                               int32_t text_len);
VELK_EXPORT int16_t ASC_HEAMOINI(const int16_t& ignored, sitelib::AscHeaderModel& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAMOLES(const int16_t& ignored, const int16_t& handle,
                                               sitelib::AscHeaderModel& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAMOSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHeaderModel& record);
VELK_EXPORT int16_t ASC_HEAKSINI(const int16_t& ignored, sitelib::AscHeaderSystem& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAKSLES(const int16_t& first_or_next, const int16_t& handle,
                                               sitelib::AscHeaderSystem& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAKSSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHeaderSystem& record);
VELK_EXPORT int16_t ASC_HEAHSINI(const int16_t& ignored, sitelib::AscHeaderSystem& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAHSLES(const int16_t& first_or_next, const int16_t& handle,
                                               sitelib::AscHeaderSystem& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAHSSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHeaderSystem& record);

// Collection files: the first read checks every named file.
VELK_EXPORT int16_t ASC_SAMINI(const int16_t& ignored, const int16_t& handle, sitelib::AscCollectionEntry& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_SAMLES(const int16_t& ignored, const int16_t& handle,
                                             sitelib::AscCollectionEntry& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_SAMSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscCollectionEntry& record);

// Headers from the project. A point file: the default general part, then
// the coordinate and height systems (0: none) from the system table. A
// layer's file: the default general part and the layer (-99 unknown).
VELK_EXPORT [[nodiscard]] int16_t ASC_HEAPKT(const int16_t& ignored, const int16_t& handle,
                                             const int16_t& position_system, const int16_t& height_system);
VELK_EXPORT [[nodiscard]] int16_t ASC_HEALOB(const int16_t& ignored, const int16_t& handle, const int16_t& layer);
// Edits a system record in a mask: 0 unchanged, 1 changed, 9 cancelled (the
// record stays as it was), below 0 when the mask cannot be built. The
// flags are left as they are.
VELK_EXPORT int16_t ASC_KSYMSK(const int16_t& ignored, sitelib::AscHeaderSystem& record);
