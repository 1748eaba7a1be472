// File helpers of the two modules that rewrite sewer data line by line
// (catchment areas and sewer networks). They go through the file services,
// whose error codes the modules report. Compiled into both modules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kanalfiles {

bool exists(const std::string& name);
[[nodiscard]] int16_t unlink_file(const std::string& name);
[[nodiscard]] int16_t rename_file(const std::string& from, const std::string& to);

// The name with another extension (up to the first point, then three characters).
std::string with_extension(const std::string& name, const char* extension);

// The numbered files of a pattern such as "KAN???00.xxx": the three
// characters must be digits. Taken before any of them is changed.
std::vector<std::string> numbered(const char* pattern);

// Whether the file already carries the marker of this 8-character version.
bool converted_before(const std::string& name, const std::string& version);
// How many files of the pattern do not carry it yet.
int16_t unconverted(const char* pattern, const std::string& version);

// The marker line of a conversion: text `text` with the 8-character
// version, today's date and the time (hours and minutes) in its places.
std::string marker_text(int16_t text, const std::string& version);

// The files of one module's conversion: each old file, its new file beside
// it, and the old file moved aside while the commit puts the new one in its
// place. Patterns as for numbered(), extensions of three characters.
struct FileSet {
    const char* old_pattern;
    const char* new_pattern;
    const char* aside_pattern;
    const char* old_extension;
    const char* new_extension;
    const char* aside_extension;
};
// The module's texts: not_replaced names the old and the new file,
// not_deleted one file; cannot_delete names a file and the error code,
// cannot_rename the new file, the old one and the error code.
struct SetTexts {
    int16_t not_replaced;
    int16_t not_deleted;
    int16_t cannot_delete;
    int16_t cannot_rename;
};

// One file of the conversion pass: the new file's handle (0 or less when it
// could not be created), its name, and 1 once anything of it failed.
struct FileRun {
    int16_t out = 0;
    std::string new_name;
    int32_t failed = 0;
};
enum class Result { kDone, kStopped };
// Fills the new file from the open old file `in` and closes the new file,
// setting `out` to 0; a file still in `out` when work memory runs out is
// closed by the pass, which deletes the cut new file.
using CopyFile = std::function<Result(int16_t in, FileRun& f, const std::string& old_name)>;
// The module's texts of the pass: cannot_open and cannot_write name a file
// and the error code, failed the old file, all_done the count, some_done the
// converted and the found count.
struct PassTexts {
    int16_t cannot_open;
    int16_t cannot_write;
    int16_t failed;
    int16_t all_done;
    int16_t some_done;
};

// Deletes new files an interrupted run left beside their old files.
void remove_stale(const FileSet& set);
// The conversion pass over every old file not yet converted: opens it,
// creates its new file and lets `copy` fill it; a new file that failed is
// deleted again. Status 0, 1 when a file failed, -1 when the user stopped
// the run, -4 when an old file cannot be opened (the pass ends there).
void convert_set(const FileSet& set, const PassTexts& texts, const std::string& version, const CopyFile& copy,
                 int16_t& status);
// Puts every new file in place of its old one: the old file is moved aside,
// the new one takes its name, and only then is the old one deleted. Works
// from the folder alone, so an interrupted commit can be run again.
void commit_set(const FileSet& set, const SetTexts& texts);
// Puts back old files left aside and deletes the new files.
void roll_back_set(const FileSet& set, const SetTexts& texts);

}  // namespace kanalfiles
