// The attribute lists that end the lines of plot definition files: single
// letters or keywords, each with its value, read from the current
// parameter line into an attribute record, and their conversion into the
// representation parameters of a plot representation line.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

#pragma pack(push, 1)
struct AttributeRecord {
    uint8_t leading[8];
    uint32_t object_list;  // block address of the object list
    uint8_t reserved1[8];
    int16_t pen;
    int16_t value_p;
    int16_t value_f;
    int16_t line_kind;
    int16_t object;
    int16_t number_n;
    float width;
    float height;
    float spacing;
    float angle;
    float value_r;
    uint8_t sign_flags;  // bit 0 "+" before G, bit 1 "-" before P
    uint8_t reserved2;
    char text[30];
    float pattern[10];
    uint8_t reserved3[18];
    int16_t object_count;
    char last_object[8];
    int16_t last_object_flags;
    int16_t last_object_number;
};
#pragma pack(pop)
static_assert(sizeof(AttributeRecord) == 156, "attribute record layout");

// The representation parameters of one plot representation line.
#pragma pack(push, 1)
struct RepresentationParameters {
    int16_t pen, line_kind, value_f, value_p, value_f2;
    float width, height, width2, spacing, angle_gon;
    char macro[8];
    int16_t symbol;
};
#pragma pack(pop)
static_assert(sizeof(RepresentationParameters) == 40, "representation parameters layout");

constexpr int32_t kKeywordEntry = 17;

}  // namespace sitelib

// Reads the attribute list of the current parameter line. Mode 1 (bit 8
// aside): objects are not looked up; bit 8: FAKTOR is the spacing. Error 0
// when the line was read to its end; form -1 nothing read, 0 letters, 1
// keywords.
VELK_EXPORT void ATTPAR32(const int16_t& mode, const int16_t& count, const uint8_t* keywords, int16_t& error,
                          int16_t& form, sitelib::AttributeRecord& record);
// The number of the named object (8 characters) in the object list of the
// record (54-byte entries in block memory), appending it when missing.
// Mode 1 only looks up (a missing name is appended unnumbered); other modes
// write the text (40 characters) and number an unnumbered entry while bit 9
// of the last object flags is set; mode 3 first restarts the numbering.
// Status -999 after a read or write error of the list.
VELK_EXPORT int16_t IOBJ32(const int16_t& mode, const char* name, int32_t name_len, const char* text, int32_t text_len,
                           int16_t& status, sitelib::AttributeRecord& record);
// The defaults of a plot representation line of the identifier.
VELK_EXPORT void ATT_VORB(const int16_t& mode, const int16_t& identifier, int16_t& status,
                          sitelib::AttributeRecord& record);
// Converts the record into representation parameters (form 1: keywords).
VELK_EXPORT void ATT_WANDL(const int16_t& form, const int16_t& identifier,
                           sitelib::RepresentationParameters& parameters, int16_t& status,
                           sitelib::AttributeRecord& record);
