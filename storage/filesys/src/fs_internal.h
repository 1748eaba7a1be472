// Helpers shared by the source files of _FILESYS: text arguments, the
// mapping of the system's paths onto the host's single tree, name
// resolution, hooks and the library's own texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filesys/hooks.h"

namespace filesys {

constexpr int32_t kMaxName = 259;  // characters of a name, without its NUL

// --- text arguments -------------------------------------------------------
// The text of a NUL-terminated name passed with its field length: up to the
// first NUL within the length, else the field without trailing blanks.
std::string arg_text(const char* p, int32_t len);
// The same text in the caller's field (nothing taken from the heap).
std::string_view arg_view(const char* p, int32_t len);
// Length of the text within the field (up to the first NUL or the length).
int32_t arg_length(const char* p, int32_t len);
// Upper-cases a to z in place, up to the first NUL within the length.
void upcase_arg(char* p, int32_t len);
std::string upcase_ascii(std::string_view s);
// Upper case of every code page 850 letter, umlauts included: full paths
// are compared in this form.
std::string upcase_cp850(std::string_view s);
// Writes `s` and a NUL into the field. Result: the length of `s`, or -1
// (and an empty text) when it does not fit.
int32_t put_text(char* out, int32_t len, std::string_view s);

// --- paths -------------------------------------------------------------
// A system path on the host's one tree: a drive letter with ":" is dropped
// (every drive is the one tree) and a network name "\\server\share\..."
// counts as an absolute path.
std::string host_form(std::string_view path);
bool path_exists(std::string_view path);
bool is_directory(std::string_view path);
// The current directory, upper case, with backslashes ("\HOME\P"). A
// current folder that cannot be read (removed, no access) throws
// NoCurrentDir: never the root in its place, where a path built on it
// would name another file. The exported routines answer its status.
struct NoCurrentDir {
    int32_t status;  // the platform's negated error
};
std::string current_dir_upper();
// Full, upper-case path without "." and ".." parts (a relative one on the
// current folder: NoCurrentDir as above).
std::string normalize_name(std::string_view name);
// Joins with exactly one backslash.
std::string join_path(std::string_view path, std::string_view part);
// True when `path` (full) is `folder` (full) or lies below it.
bool path_inside(std::string_view path, std::string_view folder);

// --- project folders ---------------------------------------------------
[[nodiscard]] int32_t resolve_project(int16_t flags, std::string_view name, std::string& path);
[[nodiscard]] int32_t system_folder(int16_t flags, std::string_view name, std::string& path);
// Resolution of a file routine's name: project notation resolved and made a
// full path, other names as they stand. 0, or a negated system error.
[[nodiscard]] int32_t resolve_file_name(std::string_view name, std::string& out);

// --- hooks ---------------------------------------------------------------
[[nodiscard]] int32_t read_config(int16_t kind, int16_t record, char* buf, int16_t len);
[[nodiscard]] int32_t write_config(int16_t kind, int16_t record, const char* buf, int16_t len);
void show_message(int16_t number, int16_t kind, std::string_view value);
std::string start_dir();

// --- own texts and protocol -------------------------------------------
// Numbered text of this library in code page 850 (lines joined by "\n");
// empty when there is none.
std::string own_text(int32_t number);
// A list-directed line on the protocol unit: text `word`, a name, a value.
void protocol_entry(int32_t word, std::string_view name, int32_t value);

void reset_dirwalk();
void reset_tempfiles();

}  // namespace filesys
