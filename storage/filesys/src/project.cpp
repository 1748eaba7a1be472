// Project notation and the system folder. The folder of "<name>" is taken
// beside the current project only: a name with separators, a drive or ".."
// is refused as "folder not found", so a stored name cannot reach elsewhere.
#include "filesys/project.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "filesys/fileio.h"
#include "fs_internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "platform/process.h"

namespace filesys {
// Declared here by hand, so its signature must stay in step with the definition. PFADSICH takes 0
// as success and hands any other answer on to its caller.
int32_t set_path(std::string_view path);
}

using namespace filesys;

namespace {

constexpr int16_t kGeneral = 1;
constexpr int16_t kProject = 2;
constexpr int16_t kRecSystemFolder = 5000;
constexpr int16_t kRecMenuNames = 5100;
// The first of two records: PFADSICH adds its number 0 or 1, which gives 21451 or 21452, and
// PROJVERZ reads the first one.
constexpr int16_t kRecRemembered0 = 21451;
constexpr int16_t kRecPlotProject = 20070;
constexpr int16_t kMsgFolderNotSet = 19014;
// Counted without blanks and '?': a thirteenth character in the brackets makes resolve_project
// answer -3.
constexpr size_t kMaxFolderPart = 12;
// The closing '>' must stand at index 23 or before, with blanks and '?' counted this time.
constexpr size_t kNotationScan = 24;
constexpr size_t kDataNotation = 24;

// Drops inner blanks as well as those at the ends, so "A B.DAT" becomes "AB.DAT".
std::string no_blanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

// Reads one record as text. A missing record, an empty one and a failed read all come back as an
// empty string, so callers cannot tell them apart. size must be positive, as it becomes the length
// of the buffer.
std::string config_text(int16_t kind, int16_t record, int16_t size) {
    std::string buf(static_cast<size_t>(size), ' ');
    const int32_t n = read_config(kind, record, buf.data(), size);
    if (n <= 0) return {};
    // The count is held to size, so a larger answer from read_config cannot take arg_text past the
    // end of buf.
    return arg_text(buf.data(), n < size ? n : size);
}

// A sibling project's folder name: one plain path component.
bool plain_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // ".." is refused anywhere in the name, so "A..B" fails too, although it holds no separator.
    return name.find_first_of("\\/:") == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// An empty result means that no plot project is set, and system_folder then works in the current
// folder.
std::string plot_project_folder() {
    const std::string name = config_text(kProject, kRecPlotProject, 8);
    if (name.empty()) return {};
    // A refused name must not come back empty, since folder_exists accepts the empty string as the
    // current folder. This text fails the directory test instead, and the caller gets -1.
    if (!plain_folder_name(name)) return "\x01";  // never a folder
    return join_path("..", name);
}

// The empty string stands for the current folder and so counts as existing.
bool folder_exists(const std::string& folder) { return folder.empty() || is_directory(folder); }

int16_t put(char* out, int32_t len, std::string_view s) { return static_cast<int16_t>(put_text(out, len, s)); }

// Expects a full path with backslashes. "\A\B" gives "\A", while "\A" and "\" both give "\", so
// the root is its own parent. NORMPF has to allow for that.
std::string dir_of(const std::string& full) {
    const size_t p = full.rfind('\\');
    return p == std::string::npos || p == 0 ? std::string("\\") : full.substr(0, p);
}

std::string last_part(const std::string& path) {
    const size_t p = path.rfind('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

namespace filesys {

// Builds the path of name in the system folder, or of the folder itself when name is empty. Flag 2
// lets a name that exists as given win, 256 takes the plot project's folder instead, and 1 demands
// that the result exists. The answer is the length, -1 for a missing folder or -2 for a missing
// file. Length 0 is a valid answer (flag 256, no plot project, no name), so callers must test for
// less than 0.
int32_t system_folder(int16_t flags, std::string_view name, std::string& path) {
    if ((flags & 2) != 0 && !name.empty() && path_exists(name)) {
        path = name;
        return static_cast<int32_t>(path.size());
    }
    std::string folder;
    if ((flags & 256) != 0) {
        folder = plot_project_folder();
    } else {
        folder = config_text(kGeneral, kRecSystemFolder, 260);
        if (folder.empty()) folder = join_path("..", "VELK");
        // A trailing backslash is cut only from more than three characters, so a drive root such
        // as "C:\" keeps the one it needs.
        if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    }
    if (!folder_exists(folder)) return -1;
    path = name.empty() ? folder : join_path(folder, name);
    // path is already set when -2 is answered, so a caller must go by the answer and not by
    // whether path is empty.
    if (!name.empty() && (flags & 1) != 0 && !path_exists(path)) return -2;
    return static_cast<int32_t>(path.size());
}

// Splits "<part>file" into a folder and a file name and joins them. For "<ab>X.DAT" part becomes
// "AB", rest is 4 and the file is sought in the sibling folder AB. Without a leading '<' the
// folder stays empty and the name is taken in the current one. Answers the length, -1 for a
// missing folder, -2 for a missing file and -3 for a malformed or overlong name.
int32_t resolve_project(int16_t flags, std::string_view name, std::string& path) {
    std::string folder;
    size_t rest = 0;
    bool prefer_current = false;
    if (!name.empty() && name[0] == '<') {
        std::string part;
        size_t i = 1;
        bool closed = false;
        for (; i < name.size() && i < kNotationScan; ++i) {
            const char c = name[i];
            if (c == '\0') break;
            if (c == '>') {
                closed = true;
                break;
            }
            if (c == ' ') continue;
            // A '?' anywhere inside the brackets asks for the current folder first and does not
            // become part of the folder name.
            if (c == '?') {
                prefer_current = true;
                continue;
            }
            if (part.size() == kMaxFolderPart) return -3;
            part += c;
        }
        // Reached without a '>' when the name ended, a NUL came or the scan limit was hit.
        if (!closed) return -3;
        rest = i + 1;
        // Upper case comes before the comparisons, so "<velk>" is recognised as well.
        for (char& c : part) c = static_cast<char>(plat::cp850_upper(static_cast<uint8_t>(c)));
        int32_t r = 0;
        // part is also empty for "<>" and "<?>", which therefore mean the system folder.
        if (part.empty() || part == "VELK" || part == "PLOT") {
            r = system_folder(0, "", folder);
        } else if (part == "+") {
            r = system_folder(256, "", folder);
        } else {
            if (!plain_folder_name(part)) return -1;
            folder = join_path("..", part);
            if (!is_directory(folder)) return -1;
        }
        if (r < 0) return r;
    }
    std::string file;
    // Blanks are dropped and the file name ends at a further '>' or a NUL, so "<AB>X.DAT>1" yields
    // "X.DAT".
    for (size_t i = rest; i < name.size() && name[i] != '>' && name[i] != '\0'; ++i)
        if (name[i] != ' ') file += name[i];

    if (prefer_current && path_exists(file)) {
        path = file;
    } else {
        path = folder.empty() ? file : join_path(folder, file);
        // With '?' the file has to exist in one of the two places even if flag 1 is not set.
        if (((flags & 1) != 0 || prefer_current) && !path_exists(path)) return -2;
    }
    if (path.size() > static_cast<size_t>(kMaxName)) return -3;
    return static_cast<int32_t>(path.size());
}

}  // namespace filesys

// Turns each failure into a number for the caller: the negative codes of resolve_project, kRefused
// when memory is lacking, and the status carried by NoCurrentDir. The caller's path buffer is
// written only after the name was resolved.
int16_t PROJPFAD(const int16_t& flags, char* name, int32_t name_len, char* path, int32_t path_len) try {
    std::string out;
    const int32_t r = resolve_project(flags, arg_text(name, name_len), out);
    if (r < 0) return static_cast<int16_t>(r);
    return put(path, path_len, out);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Works like PROJPFAD but without notation: brackets in name are not parsed, and flags go to
// system_folder unchanged.
int16_t CPROJEKT(const int16_t& flags, char* name, int32_t name_len, char* path, int32_t path_len) try {
    std::string out;
    const int32_t r = system_folder(flags, arg_text(name, name_len), out);
    if (r < 0) return static_cast<int16_t>(r);
    return put(path, path_len, out);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Answers 1 when the current folder is the system folder. Both sides pass through normalize_name
// because the configured folder may be relative, as the default beside the project is. A missing
// system folder gives 0.
int16_t TESTVELK() try {
    std::string folder;
    if (system_folder(0, "", folder) < 0) return 0;
    return normalize_name(folder) == normalize_name(current_dir_upper()) ? 1 : 0;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// An absolute path in the system folder, the current project or a sibling
// is named by notation; any other keeps only its file name under "<VELK>",
// as the notation has no way to name another folder.
int16_t NORMPF(const int16_t&, char* name, int32_t name_len, char* notation, int32_t notation_len) try {
    const std::string n = no_blanks(arg_text(name, name_len));
    if (n.empty()) return put(notation, notation_len, "");
    std::string sys;
    // A missing system folder is no error here; it only switches off the comparisons with
    // sys_full.
    const bool have_sys = system_folder(0, "", sys) >= 0;
    const std::string sys_full = have_sys ? normalize_name(sys) : std::string();

    std::string prefix;
    std::string copied;
    if (n.starts_with("<>")) {
        prefix = "<VELK>";
        copied = n.substr(2);
    } else if (n.starts_with("..\\")) {
        const std::string full = normalize_name(n);
        if (have_sys && dir_of(full) == sys_full) {
            prefix = "<VELK>";
            copied = last_part(n);
        } else {
            prefix = "<";
            // Only "..\" is cut off. The loop below turns the next backslash into the closing
            // bracket, so "..\OTHER\X.DAT" becomes "<OTHER>X.DAT".
            copied = n.substr(3);
        }
    } else if ((n.size() >= 2 && n[1] == ':') || n[0] == '\\' || n[0] == '/') {
        std::string host = n;
        std::replace(host.begin(), host.end(), '/', '\\');
        const std::string full = normalize_name(n);
        const std::string dir = dir_of(full);
        const std::string cwd = normalize_name(current_dir_upper());
        // Tested before the current folder, so a file there is still named "<VELK>" when the two
        // are the same folder.
        if (have_sys && dir == sys_full) {
            prefix = "<VELK>";
        } else if (dir == cwd) {
            prefix = "";
        } else if (dir_of(dir) == dir_of(cwd) && dir != "\\") {
            prefix = "<" + last_part(dir) + ">";
        } else {
            prefix = "<VELK>";
        }
        copied = last_part(host);
    } else {
        copied = n;
    }
    std::string out = prefix;
    int gt = 0;
    for (size_t i = 0; i < copied.size(); ++i) {
        char c = copied[i] == '\\' ? '>' : copied[i];
        // Only one '>' may come from the copied part, so a deeper path such as "..\A\B\X.DAT" is
        // refused with -3 when it is not in the system folder.
        if (c == '>' && ++gt > 1) return -3;
        // A '<' is accepted only as the first character of a name that got no prefix, which is a
        // name already in notation.
        if (c == '<' && !(prefix.empty() && i == 0)) return -3;
        out += c;
    }
    out = upcase_ascii(out);
    // Done after the upper-casing so that "<plot>" is replaced too.
    if (out.starts_with("<PLOT>")) out.replace(0, 6, "<VELK>");
    return put(notation, notation_len, out);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Names a data file by notation in at most 24 characters. A name already in brackets is kept as
// written except for the two short forms of the system folder; any other is reduced to its last
// folder and file name.
int16_t NORMDAT(const int16_t&, char* name, int32_t name_len, char* notation, int32_t notation_len) try {
    const std::string n = arg_text(name, name_len);
    std::string out;
    if (n.starts_with("<>")) {
        out = "<VELK>" + n.substr(2);
    } else if (n.starts_with("<PLOT>")) {
        out = "<VELK>" + n.substr(6);
    } else if (n.starts_with("<")) {
        out = n;
    } else {
        const std::string full = normalize_name(n);
        const std::string file = last_part(full);
        std::string sys;
        // The file name is placed in the system folder and normalized; if that gives the same full
        // path, the file lies there.
        if (system_folder(0, "", sys) >= 0 && normalize_name(join_path(sys, file)) == full)
            out = "<VELK>" + file;
        else
            out = "<" + last_part(dir_of(full)) + ">" + file;
    }
    // Cut without an error: after "<VELK>" there is room for 18 characters of the file name.
    if (out.size() > kDataNotation) out.resize(kDataNotation);
    if (notation == nullptr || notation_len <= 0) return 0;
    const size_t k = out.size() < static_cast<size_t>(notation_len) ? out.size() : static_cast<size_t>(notation_len);
    out.copy(notation, k);
    // The NUL is added only where room is left, so a completely filled buffer has none and the
    // caller must use the returned length.
    if (k < static_cast<size_t>(notation_len)) notation[k] = '\0';
    return static_cast<int16_t>(k);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Mode 0 tries the current folder first; any other mode goes straight to the folders listed in the
// environment variable. Answers the length of the path, -1 when no folder has the file and -2 when
// the list is missing or empty.
int16_t FFIND(const int16_t& mode, char* name, int32_t name_len, char* variable, int32_t variable_len, char* path,
              int32_t path_len) try {
    const std::string n = arg_text(name, name_len);
    if (mode == 0 && path_exists(n)) return put(path, path_len, upcase_ascii(join_path(current_dir_upper(), n)));
    std::string list;
    if (!plat::env_get(arg_text(variable, variable_len), list) || list.empty()) return -2;
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find(';', i);
        if (j == std::string::npos) j = list.size();
        std::string dir = list.substr(i, j - i);
        while (!dir.empty() && dir.back() == ' ') dir.pop_back();
        while (!dir.empty() && dir.front() == ' ') dir.erase(0, 1);
        // An empty entry, as in "A;;B", is skipped and does not stand for the current folder.
        if (!dir.empty()) {
            const std::string p = join_path(dir, n);
            if (path_exists(p)) return put(path, path_len, upcase_ascii(p));
        }
        i = j + 1;
    }
    return -1;
} catch (const std::bad_alloc&) {
    return filesys::kFfindRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}

// Finds the menu file and answers which attempt succeeded, 1 to 4, or -1 if none did. The current
// folder is tried with both names before the system folder.
int16_t MENUFIND(char* menu, int32_t menu_len) try {
    const std::string names = config_text(kGeneral, kRecMenuNames, 18);
    const bool plot = !config_text(kProject, kRecPlotProject, 8).empty();
    // The record holds two names of 8 characters at offsets 0 and 10, the second used when a plot
    // project is set. The size test keeps substr from throwing on a record that ends before the
    // offset.
    std::string configured = names.size() > (plot ? 10u : 0u) ? names.substr(plot ? 10 : 0, 8) : std::string();
    while (!configured.empty() && configured.back() == ' ') configured.pop_back();
    if (!configured.empty() && configured.find('.') == std::string::npos) configured += ".MEN";
    const std::string fallback = "VELK.MEN";
    std::string sys;
    const bool have_sys = system_folder(0, "", sys) >= 0;
    struct Try {
        std::string name;
        bool in_system;
    };
    // The order fixes the answer: 2 is the fallback in the current folder, 3 the configured name
    // in the system folder. Skipped attempts are counted too, so the numbers do not shift.
    const Try tries[] = {{configured, false}, {fallback, false}, {configured, true}, {fallback, true}};
    int16_t how = 1;
    for (const Try& t : tries) {
        if (!t.name.empty() && (!t.in_system || have_sys) &&
            path_exists(t.in_system ? join_path(sys, t.name) : t.name)) {
            velk::set_field(menu, menu_len < 14 ? menu_len : 14, t.name);
            return how;
        }
        ++how;
    }
    return -1;
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// Copies at most length bytes to address, without a NUL, but answers the full length of the value,
// so a caller can see that it was cut. With length 0 nothing is written and only the size is
// learned. An unset variable and an empty one both give 0.
int16_t ENVSYMB(char* variable, int32_t variable_len, const uint32_t& address, const int16_t& length) try {
    std::string v;
    if (!plat::env_get(arg_text(variable, variable_len), v)) return 0;
    const size_t n = length > 0 ? (v.size() < static_cast<size_t>(length) ? v.size() : static_cast<size_t>(length)) : 0;
    if (n > 0) std::memcpy(velk::from_addr<char>(address), v.data(), n);
    return static_cast<int16_t>(v.size());
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// Reads the first remembered folder straight into the caller's buffer, at most 260 bytes, and
// hands on the answer of read_config.
int16_t PROJVERZ(char* path, int32_t path_len) {
    if (path == nullptr || path_len <= 0) return 0;
    const int16_t size = static_cast<int16_t>(path_len < 260 ? path_len : 260);
    return static_cast<int16_t>(read_config(kGeneral, kRecRemembered0, path, size));
}

// Mode 1 stores the current folder in one of two records, mode 2 makes the stored folder current
// again. Any other mode or number gives -1 before the configuration is touched.
int16_t PFADSICH(const int16_t& mode, const int16_t& number) try {
    if (number < 0 || number > 1 || mode < 1 || mode > 2) return -1;
    const auto record = static_cast<int16_t>(kRecRemembered0 + number);
    if (mode == 1) {
        // The same 260 bytes that mode 2 asks for when it reads the record back.
        char field[260];
        velk::set_field(field, sizeof field, current_dir_upper());
        return static_cast<int16_t>(write_config(kGeneral, record, field, sizeof field));
    }
    const std::string folder = config_text(kGeneral, record, 260);
    // An empty record gives -3 without a call of set_path; like a refused folder, it is reported
    // by a message as well as by the answer.
    const int32_t r = folder.empty() ? -3 : set_path(folder);
    if (r != 0) show_message(kMsgFolderNotSet, 0, folder);
    return static_cast<int16_t>(r);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    return static_cast<int16_t>(e.status);
}
