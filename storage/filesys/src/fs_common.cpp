// Text arguments and the mapping of the system's paths onto the host.
// Linux has one tree: drive letters and network roots carry no meaning, so
// a full path is absolute from "\" and a drive prefix is dropped.
#include <vector>

#include "fs_internal.h"
#include "platform/cp850.h"
#include "platform/files.h"
#include "runtime/text.h"

namespace filesys {

int32_t arg_length(const char* p, int32_t len) {
    if (p == nullptr || len <= 0) return 0;
    // The scan ends at len even when no NUL is met, so an unterminated field is never read past
    // its end.
    int32_t n = 0;
    while (n < len && p[n] != '\0') ++n;
    return n;
}

std::string_view arg_view(const char* p, int32_t len) {
    int32_t n = arg_length(p, len);
    // n equals len only when the field holds no NUL, and just then are trailing blanks padding.
    // "AB  " with length 4 gives "AB", while "AB " followed by a NUL keeps its blank.
    if (n == len)
        while (n > 0 && p[n - 1] == ' ') --n;
    return {p == nullptr ? "" : p, static_cast<size_t>(n)};
}

std::string arg_text(const char* p, int32_t len) { return std::string(arg_view(p, len)); }

void upcase_arg(char* p, int32_t len) {
    const int32_t n = arg_length(p, len);
    for (int32_t i = 0; i < n; ++i) p[i] = velk::upper_ascii(p[i]);
}

std::string upcase_ascii(std::string_view s) { return velk::upper(s); }

int32_t put_text(char* out, int32_t len, std::string_view s) {
    if (out == nullptr || len <= 0) return -1;
    // The comparison is >= because the NUL needs a byte of its own: a field of 4 takes at most 3
    // characters.
    if (static_cast<int64_t>(s.size()) >= len) {
        out[0] = '\0';
        return -1;
    }
    s.copy(out, s.size());
    out[s.size()] = '\0';
    return static_cast<int32_t>(s.size());
}

std::string upcase_cp850(std::string_view s) { return plat::cp850_upper_text(s); }

std::string host_form(std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '/') c = '\\';
    // Only a letter before the colon counts as a drive. "C:\A" becomes "\A", but "C:A" becomes the
    // relative "A". This runs before leading backslashes are collapsed, so "C:\\A" also ends as
    // "\A".
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) p.erase(0, 2);
    while (p.starts_with("\\\\")) p.erase(0, 1);
    return p;
}

bool path_exists(std::string_view path) {
    plat::FileInfo info;
    return plat::file_info(host_form(path), info) == 0;
}

bool is_directory(std::string_view path) {
    plat::FileInfo info;
    return plat::file_info(host_form(path), info) == 0 && (info.attributes & plat::kAttrDirectory) != 0;
}

std::string current_dir_upper() {
    std::string cwd;
    if (const int32_t r = plat::current_dir(cwd); r != 0) {
        if (r == -plat::kErrNotEnoughMemory) throw std::bad_alloc();
        // A positive code is replaced, so that status always carries a negated error.
        throw NoCurrentDir{r < 0 ? r : -plat::kErrPathNotFound};
    }
    cwd = upcase_cp850(host_form(cwd));
    // normalize_name relies on this leading backslash: it calls back() on the result and starts
    // its scan at index 1.
    if (cwd.empty() || cwd[0] != '\\') cwd = "\\" + cwd;
    return cwd;
}

// The clean-up of a full name: "." parts go, a directory followed by ".."
// cancels out, a ".." directly behind the root stays, doubled separators
// collapse; a trailing separator is kept.
std::string normalize_name(std::string_view name) {
    std::string part = host_form(upcase_cp850(name));
    std::string full;
    if (part.empty() || part[0] != '\\') {
        full = current_dir_upper();
        if (full.back() != '\\') full += '\\';
    }
    full += part;

    std::vector<std::string> comps;
    // Index 0 is the root backslash. For "\A\.\B\..\C\" the parts A and B are pushed, ".." removes
    // B, C follows, and the result is "\A\C\".
    size_t i = 1;
    while (i <= full.size()) {
        size_t j = full.find('\\', i);
        if (j == std::string::npos) j = full.size();
        std::string comp = full.substr(i, j - i);
        if (comp.empty() || comp == ".") {
            // nothing
        } else if (comp == ".." && !comps.empty() && comps.back() != "..") {
            comps.pop_back();
        } else {
            comps.push_back(comp);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& c : comps) out += "\\" + c;
    // With no part left the result is the root itself, so "\A\.." gives "\" and never an empty
    // text.
    if (out.empty() || (full.size() > 1 && full.back() == '\\')) out += '\\';
    return out;
}

std::string join_path(std::string_view path, std::string_view part) {
    // An empty path adds no backslash, which would turn a relative part into an absolute one.
    if (path.empty()) return std::string(part);
    std::string out(path);
    if (part.empty()) {
        if (out.back() != '\\') out += '\\';
        return out;
    }
    const bool a = out.back() == '\\';
    const bool b = part.front() == '\\';
    if (a && b)
        out.pop_back();
    else if (!a && !b)
        out += '\\';
    out += part;
    return out;
}

bool path_inside(std::string_view path, std::string_view folder) {
    std::string f(folder);
    while (f.size() > 1 && f.back() == '\\') f.pop_back();
    if (path == f) return true;
    // The closing backslash makes the prefix end at a whole part: "\AB" is not inside "\A", but
    // "\A\B" is. The comparison is exact, so both paths need the same case.
    if (f != "\\") f += '\\';
    return path.starts_with(f);
}

int32_t resolve_file_name(std::string_view name, std::string& out) {
    if (!name.empty() && name[0] == '<') {
        std::string resolved;
        if (resolve_project(0, name, resolved) < 0) return -plat::kErrPathNotFound;
        // A relative result is completed from the current directory, so NoCurrentDir can leave
        // this function as an exception besides the returned errors.
        out = normalize_name(resolved);
    } else {
        out = std::string(name);
    }
    // The length is measured before host_form, so a drive prefix that is dropped afterwards still
    // counts. On this error out already holds the long name.
    if (out.size() > static_cast<size_t>(kMaxName)) return -plat::kErrFilenameTooLong;
    out = host_form(out);
    return 0;
}

}  // namespace filesys
