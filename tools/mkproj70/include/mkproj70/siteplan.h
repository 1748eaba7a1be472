// Site-plan data of a 7.0 project for the builder: the record files of the
// site plan "LSD" + data type (three digits) + layer (two digits) + ".MD7"
// (record files with 16-byte entries holding a flag word and a tile box,
// room for record -1), the old records of each data type with coordinates
// relative to the reference point, the group table DSTGRP.STB without
// appendix, and the old settings records 10000 and 10001.
//
// Description lines:
//   site TYPE LAYER COUNT [SEED] [version V|none]   COUNT sample records
//   dstgrp COUNT                                     the old group table
//   sitesettings                                     old records 10000, 10001
//                                                    (after "prd standard")
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mkproj70/mkproj70.h"

namespace mkproj70 {

struct OldSiteRecord {
    int32_t number = 1;  // 1 and up; -1 the version or text parameter record
    uint16_t flags = 0;
    Bytes data;
    double box[4] = {0.0, 0.0, 0.0, 0.0};  // x min, y min, x max, y max (metres)
};
struct OldSiteFile {
    int16_t type = 4;  // 101, 111, 2, 4, 6, 13, 9 or 109
    int16_t layer = 1;
    std::vector<OldSiteRecord> records;  // any order
    bool boxes = true;                   // entries with flag word and tile box, else 8-byte entries
};

std::string site_file_name(int16_t type, int16_t layer);
// The record file. Records are laid out in number order.
Bytes site_file_bytes(const OldSiteFile& file);
bool write_site_file(const fs::path& folder, const OldSiteFile& file, std::string& error);

// Old records (little-endian; "relative" pairs as 32-bit floats).
Bytes old_version(int16_t version);
Bytes old_line(int16_t second, const std::vector<std::pair<float, float>>& points);
// Strokes as x1, y1, x2, y2.
Bytes old_hatching(int16_t definition, int16_t code, const std::vector<std::vector<float>>& strokes);
Bytes old_group(int16_t code, float x, float y, const std::string& text, const std::vector<int32_t>& members);
// 56 bytes with absolute x and y; `point` the record index of its point.
Bytes old_tree(int16_t code, float crown, const std::string& remark, double x, double y, int32_t point);
// The short form (48 bytes): the position comes from the point.
Bytes old_short_tree(int16_t code, float crown, const std::string& remark, int32_t point);
// 60 bytes; `length` cuts it (16 for the form that takes its point's position).
Bytes old_symbol(int16_t code, int16_t number, int32_t point, float x, float y, float factor, const std::string& path,
                 size_t length = 60);
// A text record (84 bytes and the characters); positions relative, 64-bit.
Bytes old_text(const std::string& text, double x, double y, uint8_t alignment = 0, bool with_reference = false,
               double rx = 0.0, double ry = 0.0);
// The text parameter record (34 bytes).
Bytes old_text_parameters(int16_t version, float factor);
// A contour record 1 with its parameter text at bytes 8 to 21.
Bytes old_contour_head(const std::string& parameters);

// The old group table: 260-byte records, keyed by their first 8 bytes.
Bytes old_group_record(const std::string& name, const std::string& designation);
Bytes old_group_table_bytes(const std::vector<Bytes>& records);
// Old settings records: 10000 (438 bytes, first word 70) and 10001 (88 bytes).
Bytes old_settings_10000(uint32_t seed);
Bytes old_settings_10001(const std::string& path);

// `count` sample records of the data type from the seed (a text file gets
// its parameter record; `version` 0 writes no record -1).
OldSiteFile sample_site_file(int16_t type, int16_t layer, int32_t count, uint32_t seed, int16_t version);

}  // namespace mkproj70
