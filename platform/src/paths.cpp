// Path translation with case-insensitive lookup of existing names.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "owned.h"
#include "platform/cp850.h"

namespace plat {
namespace {

// lstat does not follow links, so a link with a missing target still counts as an existing name.
bool exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// The real name of `want` (UTF-8) inside `dir`, or empty when none matches.
std::string find_nocase(const std::string& dir, const std::string& want) {
    // A folder that cannot be opened gives the same empty result as one without a match.
    const UniqueDir d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) return {};
    const std::string want850 = utf8_to_cp850(want);
    std::string found;
    while (dirent* e = readdir(d.get())) {
        // A plain ASCII name is its own code page 850 form: most names of a
        // large folder are passed over without a conversion.
        const std::string_view name = e->d_name;
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
        if (ascii ? same_name_nocase(name, want850) : same_name_nocase(utf8_to_cp850(name), want850)) {
            // The first match in readdir order wins when several names differ only in case.
            found = e->d_name;
            break;
        }
    }
    return found;
}

}  // namespace

// Both names must be in code page 850: one byte is one character there, so names of different
// length can never match.
bool same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (cp850_upper(static_cast<uint8_t>(a[i])) != cp850_upper(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

// Resolves one component at a time: "Data\FILE.TXT" becomes "data/file.txt" if the disk has that,
// or "data/FILE.TXT" if only the folder exists.
std::string to_host_path(std::string_view system_path) {
    std::string p = cp850_to_utf8(system_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // Only the whole path counts, in any case; a NUL inside a folder is an ordinary name.
    if (same_name_nocase(utf8_to_cp850(p), "NUL")) return "/dev/null";

    std::string out;
    size_t i = 0;
    if (!p.empty() && p[0] == '/') {
        out = "/";
        i = 1;
    }
    // Cleared at the first name not found: nothing below it can exist, so the rest is kept as
    // given without more folder scans.
    bool resolving = true;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        if (!comp.empty()) {
            std::string next = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
            // An exact match is taken before any scan, so it wins over names differing in case.
            if (resolving && comp != "." && comp != ".." && !exists(next)) {
                const std::string dir = out.empty() ? "." : out;
                const std::string real = find_nocase(dir, comp);
                if (real.empty())
                    resolving = false;
                else
                    next = out.empty() || out.back() == '/' ? out + real : out + "/" + real;
            }
            out = next;
        }
        // Keeps a trailing separator: "dir\" gives "dir/".
        if (j < p.size() && j + 1 == p.size()) out += '/';
        i = j + 1;
    }
    return out;
}

// No lookup here: names keep the case they have on the host.
std::string to_system_path(std::string_view host_path) {
    std::string p = utf8_to_cp850(host_path);
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

}  // namespace plat
