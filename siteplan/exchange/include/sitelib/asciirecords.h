// Records of point files ("ASC") and line files ("POL") of the ASCII
// exchange object, with their readers, writers and initialisers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

#pragma pack(push, 2)
// A point line. Bit n of `columns`: column field n+1 present.
struct AscPoint {
    int32_t columns;
    int16_t line_kind;  // 1 main line "HS", 2 secondary line "NK"
    char number[16];
    int16_t position_system;
    int16_t height_system;
    double easting;
    double northing;
    double height;
    double accuracy_easting;
    double accuracy_northing;
    double accuracy_height;
    int16_t position_origin;
    int16_t height_origin;
    int16_t code;
    int16_t mark_kind;
    int16_t mark_depth;
    int16_t layer;
    char creator[2];
    int16_t creation_time;
    int16_t creation_date;
    char changer[2];
    int16_t change_time;
    int16_t change_date;
    int16_t present;
    int16_t changed;
    int16_t active;
    int16_t protection;
    char remark[12];
    char point_kind[4];
};
// A point of a line: bits 0 number, 1 line code, 2 element, 3 attribute, 4 radius.
struct AscLinePoint {
    int32_t columns;
    char number[16];
    int16_t line_code;
    int16_t element;
    int16_t attribute;
    float radius;
};
struct AscLineGroup {
    int32_t flags;  // 3 when valid
    char name[8];
    int16_t number;
};
// A tree: column fields 1 to 13 in field order.
struct AscTree {
    int32_t columns;
    double easting;
    double northing;
    char number[16];
    int16_t code;
    int16_t attribute1;  // always 0
    int16_t attribute2;  // reserved, 0
    float crown;
    float trunk;
    float reserved[4];  // 0
    char remark[80];
};
// A symbol: column fields 1 to 10 in field order. Symbol number 0 names an
// object by its path, a NUL-terminated text.
struct AscSymbol {
    int32_t columns;
    double easting;
    double northing;
    char number[16];
    int16_t symbol;
    int16_t code;
    float width_factor;
    float height_factor;
    double angle;
    char path[32];
    char remark[80];
};
// A text: column fields 1 to 13 in field order.
struct AscText {
    int32_t columns;
    double easting;  // position
    double northing;
    double reference_easting;
    double reference_northing;
    char reference_number[16];
    float width;
    float height;
    double angle;
    double slant;
    int16_t code;
    int16_t font;
    int32_t attribute;
    char text[120];
};
// Embankment hatching: a code line, then its stroke lines.
struct AscHatchCode {
    int32_t flags;  // 1 when valid
    int16_t code;
};
struct AscHatchStroke {
    int32_t flags;  // 15 when valid
    double easting1;
    double northing1;
    double easting2;
    double northing2;
};
#pragma pack(pop)
// The records as their fields follow one another, without gaps.
static_assert(sizeof(AscPoint) == 122 && offsetof(AscPoint, number) == 6 && offsetof(AscPoint, easting) == 26 &&
                  offsetof(AscPoint, position_origin) == 74 && offsetof(AscPoint, creator) == 86 &&
                  offsetof(AscPoint, present) == 98 && offsetof(AscPoint, remark) == 106 &&
                  offsetof(AscPoint, point_kind) == 118,
              "ASCII point record layout");
static_assert(sizeof(AscLinePoint) == 30 && offsetof(AscLinePoint, line_code) == 20 &&
                  offsetof(AscLinePoint, radius) == 26,
              "ASCII line point record layout");
static_assert(sizeof(AscLineGroup) == 14 && offsetof(AscLineGroup, number) == 12, "ASCII line group record layout");
static_assert(sizeof(AscTree) == 146 && offsetof(AscTree, easting) == 4 && offsetof(AscTree, code) == 36 &&
                  offsetof(AscTree, crown) == 42 && offsetof(AscTree, remark) == 66,
              "ASCII tree record layout");
static_assert(sizeof(AscSymbol) == 168 && offsetof(AscSymbol, symbol) == 36 &&
                  offsetof(AscSymbol, width_factor) == 40 && offsetof(AscSymbol, angle) == 48 &&
                  offsetof(AscSymbol, path) == 56 && offsetof(AscSymbol, remark) == 88,
              "ASCII symbol record layout");
static_assert(sizeof(AscText) == 204 && offsetof(AscText, reference_number) == 36 && offsetof(AscText, width) == 52 &&
                  offsetof(AscText, angle) == 60 && offsetof(AscText, code) == 76 &&
                  offsetof(AscText, attribute) == 80 && offsetof(AscText, text) == 84,
              "ASCII text record layout");
static_assert(sizeof(AscHatchCode) == 6 && offsetof(AscHatchCode, code) == 4, "ASCII embankment code record layout");
static_assert(sizeof(AscHatchStroke) == 36 && offsetof(AscHatchStroke, easting1) == 4,
              "ASCII embankment stroke record layout");

// Line-level codecs used by the object: `line` is the 300-character line.
int16_t parse_point(const char* line, bool header, AscPoint& r);
int16_t format_point(const AscPoint& r, bool header, char* line);
int16_t parse_line_point(const char* line, bool header, AscLinePoint& r);
int16_t parse_line_group(const char* line, bool header, AscLineGroup& r);
// False for a group line whose name is blank: the separator between lines.
bool line_group_named(const char* line, bool header);
int16_t format_line_point(const AscLinePoint& r, bool header, char* line);
int16_t format_line_group(const AscLineGroup& r, bool header, char* line);
// 1: the object path follows as the next line (files without header).
int16_t parse_symbol(const char* line, bool header, AscSymbol& r);
int16_t symbol_path(const char* line, AscSymbol& r);
int16_t format_symbol(const AscSymbol& r, bool header, char* line);
int16_t parse_text(const char* line, AscText& r);
// Files without header: the two lines of a text and the caller's text scale.
int16_t parse_text_old(const char* first, const char* second, float scale, AscText& r);
// Without header `second` receives the text line.
int16_t format_text(const AscText& r, bool header, char* line, char* second);
int16_t parse_tree(const char* line, bool header, AscTree& r);
int16_t format_tree(const AscTree& r, bool header, char* line);
int16_t parse_hatch_code(const char* line, AscHatchCode& r);
int16_t parse_hatch_stroke(const char* line, bool header, AscHatchStroke& r);
int16_t format_hatch_code(const AscHatchCode& r, char* line);
int16_t format_hatch_stroke(const AscHatchStroke& r, bool header, char* line);

}  // namespace sitelib

VELK_EXPORT int16_t ASC_PKTINI(const int16_t& ignored, sitelib::AscPoint& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_PKTLES(const int16_t& ignored, const int16_t& handle, sitelib::AscPoint& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_PKTSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscPoint& record);
VELK_EXPORT int16_t ASC_POLINI(const int16_t& ignored, sitelib::AscLinePoint& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_POLLES(const int16_t& ignored, const int16_t& handle,
                                             sitelib::AscLinePoint& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_POLSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscLinePoint& record);
VELK_EXPORT int16_t ASC_POLGRINI(const int16_t& ignored, sitelib::AscLineGroup& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_POLGRLES(const int16_t& ignored, const int16_t& handle,
                                               sitelib::AscLineGroup& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_POLGRSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscLineGroup& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_POLNEU(const int16_t& ignored, const int16_t& handle);
VELK_EXPORT int16_t ASC_SYMINI(const int16_t& ignored, sitelib::AscSymbol& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_SYMLES(const int16_t& ignored, const int16_t& handle, sitelib::AscSymbol& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_SYMSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscSymbol& record);
VELK_EXPORT int16_t ASC_TXTINI(const int16_t& ignored, sitelib::AscText& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_TXTLES(const int16_t& ignored, const int16_t& handle, float& scale,
                                             sitelib::AscText& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_TXTSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscText& record);
VELK_EXPORT int16_t ASC_BAMINI(const int16_t& ignored, sitelib::AscTree& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BAMLES(const int16_t& ignored, const int16_t& handle, sitelib::AscTree& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BAMSHR(const int16_t& ignored, const int16_t& handle,
                                             const sitelib::AscTree& record);
VELK_EXPORT int16_t ASC_BOEKDINI(const int16_t& ignored, sitelib::AscHatchCode& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BOEKDLES(const int16_t& ignored, const int16_t& handle,
                                               sitelib::AscHatchCode& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BOEKDSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHatchCode& record);
VELK_EXPORT int16_t ASC_BOESHINI(const int16_t& ignored, sitelib::AscHatchStroke& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BOESHLES(const int16_t& ignored, const int16_t& handle,
                                               sitelib::AscHatchStroke& record);
VELK_EXPORT [[nodiscard]] int16_t ASC_BOESHSHR(const int16_t& ignored, const int16_t& handle,
                                               const sitelib::AscHatchStroke& record);

namespace ptbase {
struct PKT_SATZ;
}

// Direction 0: ASCII point to database point (line kind, systems and
// accuracies go to the separate arguments); otherwise the other way.
VELK_EXPORT int16_t ASC_PKTDAT(const int16_t& direction, sitelib::AscPoint& ascii, int16_t& line_kind,
                               ptbase::PKT_SATZ& point, int16_t& position_system, int16_t& height_system,
                               double& accuracy_easting, double& accuracy_northing, double& accuracy_height);
// Writes the point of a record index of the point database; -99 when it
// cannot be read.
VELK_EXPORT [[nodiscard]] int16_t ASC_PDBSHR(const int16_t& ignored, const int16_t& handle, const int32_t& index);
