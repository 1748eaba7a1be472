// Builder of release 7.0 projects: writes the old files the converter reads
// (project file, file information database, old point store with its old
// number tree) from values in memory or from a small text description.
//
// Every kind of data is a "kind": a keyword of the description, the lines it
// takes and the files it writes. A later kind adds a source file with its
// writers and one entry in the table of kinds (src/kinds.cpp); its data live
// in Project::data under its keyword.
#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace mkproj70 {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// ---- Project file VELK7.PRD (configuration record file, format word 700,
// 500 directory entries).
struct ProjectFile {
    // Record number -> contents, written in this order.
    std::map<uint16_t, Bytes> records;
};
// Version record (16 bytes): version, 0, 0, 0, then the 8-character text.
Bytes version_record(int16_t version = 700, const std::string& text = "7.0");
// Project title (76 bytes, blank padded).
Bytes title_record(const std::string& title);
// Project coordinates (34 bytes): four reals and two zero bytes.
Bytes coordinates_record(double x1, double y1, double x2, double y2);
// Project attributes (6 bytes): four bytes and a 16-bit value.
Bytes attributes_record(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int16_t value);
// A 7.0 project file with version, title, coordinates and attributes.
ProjectFile standard_project_file(const std::string& title);
bool write_project_file(const fs::path& file, const ProjectFile& prd, std::string& error);

// ---- File information database DATINFO7.DIS (96-byte slots, no saved
// name index: the system builds it from the records when it opens the file).
struct IndexEntry {
    std::string key;  // 12 characters
    int16_t kind_flags = 0;
    std::string description;  // up to 40 characters, code page 850
    std::string kind_text;    // up to 18 characters, code page 850
};
// An alignment (1-999, kind flag 4) or a group entry (1001-1999, flag 16).
IndexEntry alignment_entry(int number, const std::string& description);
// A file of the project (binary, kind flag 1).
IndexEntry file_entry(const std::string& name, const std::string& description);
bool write_file_index(const fs::path& file, const std::vector<IndexEntry>& entries, std::string& error);

// ---- Old point store velkx.pks (52-byte header, 76-byte records) and old
// number index velkx.pkn (the number tree of version 71).
struct OldPoint {
    std::string number;   // display form; the number the old number tree holds
    std::string stored;   // raw 12-character stored key when it differs (a damaged number); empty: from `number`
    bool in_tree = true;  // entered into the old number tree
    std::string remark;
    double easting = 0.0, northing = 0.0, height = 0.0;
    int16_t references = 0;
    uint16_t flags = 0;  // bit 15 deleted
    int16_t origin = 0, code = 0, mark_type = 0, mark_depth = 0, module_mask = 0;
    int32_t counter = 0;
    uint16_t date = 0, time = 0;
};
struct OldStore {
    int16_t version = 70;  // 70 or 71; anything else for damaged or other stores
    double reference_x = 0.0, reference_y = 0.0;
    std::vector<OldPoint> points;
    int trailing = 0;         // bytes of a partial record after the last one
    bool number_tree = true;  // write velkx.pkn
};
inline constexpr uint16_t kOldDeleted = 0x8000;
// Packed date with the year field as stored (years since 1980, or the two
// digits a 7.0 file may hold there).
uint16_t packed_date(int year_field, int month, int day);
// The 12-character old key of a number in display form: star numbers "~"
// and 8 digits, a numeric end right-aligned to column 11, else the text.
std::string old_key(const std::string& number);
// `count` points numbered first, first + 1, ... at positions drawn from the seed.
std::vector<OldPoint> generated_points(int32_t count, uint32_t seed, int32_t first = 1);
// The raw bytes of the store and of the number tree.
Bytes old_store_bytes(const OldStore& store);
Bytes old_number_tree_bytes(const OldStore& store);
bool write_old_points(const fs::path& folder, const OldStore& store, std::string& error);

// ---- Cost files "P??A1A2B.CTL" (1054 bytes, moved byte for byte by the
// converter) and format descriptions "*.FMT" (keyword lines; description
// lines "costs NAME [SEED [SIZE]]" and "fmt NAME "LINE"").
// A cost file's bytes, each telling its offset and the seed.
Bytes cost_file_bytes(uint32_t seed, size_t size = 1054);

// ---- Sewer network files "KAN???00.VLK" and catchment area files
// "FLU???00.FLI": text lines as given (description lines `kan NAME "LINE"`
// and `fli NAME "LINE"`).

// ---- Alignment file ACHSHPKT.MDS (multi-list file, 1024-byte blocks, one
// list "ACHSE0000" per alignment; description lines
// "align NUMBER POINTS [kind K] [track W] [text "TEXT"]").
struct OldAlignment {
    int16_t number = 1;      // 1 to 999
    int points = 2;          // main points, straights 100 apart
    int kind = 0;            // header field 0
    int track = -1;          // second word of the track design parameters; -1 none
    bool first_flag = true;  // bit 0 of the first main point's flag word, as 7.0 left it
    std::string text;        // header text and directory description
};
// The file's bytes: the directory blocks first, then each alignment's
// blocks in number order.
Bytes alignment_file_bytes(const std::vector<OldAlignment>& alignments);
// The first block of an alignment in that file, 0 when it is not there.
int alignment_first_block(const std::vector<OldAlignment>& alignments, int16_t number);
bool write_alignments(const fs::path& folder, const std::vector<OldAlignment>& alignments, std::string& error);

// ---- Project turnouts: the turnout file PWEICHEN.MD7 (record file, record
// 1 the tag and the count, 168-byte turnouts from record 2 on) and the old
// sorted index PWEICHEN.STB (description lines "turnouts TAG",
// "turnout NUMBER EASTING NORTHING [main A] [branch B]", "wlist NUMBER RECORD").
struct OldTurnout {
    std::string number;  // up to 6 characters; empty for an unnumbered turnout
    double easting = 0.0, northing = 0.0;
    int16_t main = 1, branch = 2;  // alignments of the main and the branching track
};
struct OldTurnouts {
    std::string tag = "!004";  // "!004" (7.0) or "!005"
    std::vector<OldTurnout> turnouts;
};
struct OldIndexEntry {
    std::string number;
    int32_t record = 2;  // record of the turnout file
};
Bytes turnout_file_bytes(const OldTurnouts& turnouts);
Bytes turnout_index_bytes(const std::vector<OldIndexEntry>& entries);

// ---- Projects and descriptions.
struct Project {
    std::string name;  // folder name below the target folder
    // Data of each kind under its keyword (ProjectFile under "prd",
    // std::vector<IndexEntry> under "index", OldStore under "points").
    std::map<std::string, std::any> data;
};
struct Description {
    std::vector<Project> projects;
};

// A kind of data: its keyword, one line of the description (the words after
// the keyword), and the files it writes into the project folder.
struct Kind {
    const char* keyword;
    bool (*line)(Project& project, const std::vector<std::string>& words, std::string& error);
    bool (*write)(const fs::path& folder, const Project& project, std::string& error);
};
const std::vector<Kind>& kinds();

// Words of a line: blank separated, "..." quotes a word with blanks, "#"
// starts a comment.
std::vector<std::string> split_words(const std::string& line);
// The description: "project NAME" starts a project, every other line starts
// with the keyword of a kind. False with the line number in the error.
bool parse_description(std::istream& in, Description& description, std::string& error);
// Writes every project into its folder below `target` (created).
bool write_description(const fs::path& target, const Description& description, std::string& error);

}  // namespace mkproj70
