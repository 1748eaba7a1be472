// File names and paths. Outputs are computed whole before they are written,
// so input and output fields may be the same.
#include "filesys/fnames.h"

#include <cstring>
#include <new>
#include <string>

#include "fs_internal.h"
#include "runtime/text.h"

using filesys::arg_text;
using filesys::put_text;

namespace {

// Copies, joins, takes apart and compares file names held in fixed-length text fields. The
// routines that make a name take their input through arg_text, build the result as a string and
// return what put answers for the target field; GEFEXT instead fills its field directly and
// returns a length. Where strings are built, refused memory is answered with kRefused. MASKFN lays
// name and mask into equal 12-character templates with fill_template and compares them position by
// position.
int16_t put(char* out, int32_t len, std::string_view s) { return static_cast<int16_t>(put_text(out, len, s)); }

// The name cut to its file part: after the last backslash or ">" behind the
// first character.
std::string file_part(const std::string& path) {
    if (path.size() < 2) return path;
    const size_t p = path.find_last_of("\\>");
    // A separator in first place does not count, so "\NAME" stays whole, while "DIR\NAME" gives
    // "NAME".
    if (p == std::string::npos || p == 0) return path;
    return path.substr(p + 1);
}

// Writes a name or a mask, upper case, into the 12 positions of the
// short-name template.
bool fill_template(std::string_view text, bool mask, char (&t)[12]) {
    std::memcpy(t, "????????.???", 12);
    int pos = 0;
    for (char c : text) {
        c = velk::upper_ascii(c);
        if (c == '\0' || c == ' ') break;
        if (c == '.') {
            pos = 9;
            continue;
        }
        if (mask && c == '*') continue;
        // A name that runs past the template, such as "A.TEXT", is refused; a mask is simply cut.
        if (pos >= 12) return mask;
        t[pos++] = c;
    }
    return true;
}

}  // namespace

int16_t COPFN(char* source, int32_t source_len, char* target, int32_t target_len) try {
    return put(target, target_len, arg_text(source, source_len));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t ADDFN(char* first, int32_t first_len, char* second, int32_t second_len, char* target, int32_t target_len) try {
    return put(target, target_len, arg_text(first, first_len) + arg_text(second, second_len));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t APPFN(char* text, int32_t text_len, char* tail, int32_t tail_len) try {
    return put(text, text_len, arg_text(text, text_len) + arg_text(tail, tail_len));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t APPFNP(char* path, int32_t path_len, char* part, int32_t part_len) try {
    const std::string p = arg_text(path, path_len);
    const std::string q = arg_text(part, part_len);
    // Two empty parts give an empty path without asking join_path.
    if (p.empty() && q.empty()) return put(path, path_len, "");
    return put(path, path_len, filesys::join_path(p, q));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t ADDEXT(char* name, int32_t name_len, char* extension, int32_t extension_len, char* target,
               int32_t target_len) try {
    const std::string n = arg_text(name, name_len);
    if (n.empty() || n.size() > 260) return -1;
    // A name that already has a dot is copied unchanged, and the extension is not looked at.
    if (n.find('.') != std::string::npos) return put(target, target_len, n);
    std::string e = arg_text(extension, extension_len);
    if (e.empty()) return -2;
    if (e[0] != '.') e.insert(0, ".");
    // At most the dot and three characters are added: "DATA" with "TEXT" gives "DATA.TEX".
    return put(target, target_len, n + e.substr(0, 4));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t GETFN(char* path, int32_t path_len, char* name, int32_t name_len) try {
    // Upper-cases the caller's path field itself, not only the result.
    filesys::upcase_arg(path, path_len);
    return put(name, name_len, file_part(arg_text(path, path_len)));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t GETFNEXT(char* path, int32_t path_len, char* name, int32_t name_len) try {
    filesys::upcase_arg(path, path_len);
    std::string n = file_part(arg_text(path, path_len));
    const size_t dot = n.rfind('.');
    // Only the last dot counts: "A.TAR.GZ" gives "A.TAR". A leading dot is part of the name, so
    // ".CFG" is kept.
    if (dot != std::string::npos && dot != 0) n.resize(dot);
    return put(name, name_len, n);
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t GEFEXT(char* name, int32_t name_len, char* extension, int32_t extension_len) try {
    const int32_t width = extension_len < 3 ? extension_len : 3;
    if (width <= 0) return 0;
    // Blanks come first, so a name without an extension leaves a blank field and the answer 0.
    std::memset(extension, ' ', static_cast<size_t>(width));
    const std::string n = arg_text(name, name_len);
    const size_t dot = n.rfind('.');
    // A dot in front of a backslash belongs to a directory: "A.B\FILE" has no extension.
    if (dot == std::string::npos || n.find('\\', dot) != std::string::npos) return 0;
    const std::string e = n.substr(dot + 1, static_cast<size_t>(width));
    e.copy(extension, e.size());
    return static_cast<int16_t>(e.size());
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

int16_t GPATH(char* path, int32_t path_len) try {
    const std::string p = arg_text(path, path_len);
    const size_t cut = p.find_last_of(":\\");
    // The separator stays with the path: "C:\DIR\F.TXT" gives "C:\DIR\", "C:F.TXT" gives "C:", and
    // a bare name gives an empty field.
    return put(path, path_len, cut == std::string::npos ? std::string() : p.substr(0, cut + 1));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}

// The comparisons and tests below read the fields in place: they take no
// memory, so they have no refusal to answer.
int16_t CMPFN(char* first, int32_t first_len, char* second, int32_t second_len) {
    // 1 means equal, 0 different; there is no ordering, and case matters.
    return filesys::arg_view(first, first_len) == filesys::arg_view(second, second_len) ? 1 : 0;
}

int16_t TWILDC(char* name, int32_t name_len) {
    return filesys::arg_view(name, name_len).find_first_of("*?") == std::string_view::npos ? 0 : 1;
}

int16_t MASKFN(char* name, int32_t name_len, char* mask, int32_t mask_len) {
    char n[12], m[12];
    if (!fill_template(filesys::arg_view(name, name_len), false, n)) return 0;
    fill_template(filesys::arg_view(mask, mask_len), true, m);
    // A "?" in the mask fits anything, even an unfilled place; one in the name fits only a "?" in
    // the mask. So "*.TXT" does not match "README".
    for (int i = 0; i < 12; ++i)
        if (m[i] != '?' && m[i] != n[i]) return 0;
    return 1;
}

// Answers the position, counted from 1, of the first character of text that is among characters:
// "AB*C" with "*?" gives 3. Trailing blanks of text are not searched, but blanks in characters
// count as wanted.
int16_t WCSCAN(char* text, int32_t text_len, char* characters, int32_t characters_len) {
    int32_t n = text_len;
    while (n > 0 && text[n - 1] == ' ') --n;
    for (int32_t i = 0; i < n; ++i)
        if (characters_len > 0 && std::memchr(characters, text[i], static_cast<size_t>(characters_len)) != nullptr)
            return static_cast<int16_t>(i + 1);
    return 0;
}

int16_t NORMFN(char* name, int32_t name_len, char* full, int32_t full_len) try {
    return put(full, full_len, filesys::normalize_name(arg_text(name, name_len)));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
} catch (const filesys::NoCurrentDir& e) {
    // Thrown when the current directory is needed but cannot be had; its status becomes the
    // answer.
    return static_cast<int16_t>(e.status);
}
