// Cost files and the text files of the later converter modules: format
// descriptions (".FMT" keyword lines) written line by line as given.
//
//   costs NAME [SEED [SIZE]]   a cost file of SIZE bytes (default 1054)
//   fmt NAME "LINE"            appends a line to the format description NAME
//   kan NAME "LINE"            appends a line to the sewer network file NAME
//   fli NAME "LINE"            appends a line to the catchment area file NAME
#include "common.h"

namespace mkproj70 {

Bytes cost_file_bytes(uint32_t seed, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed * 13 + 1) & 0xFF);
    return b;
}

namespace detail {

namespace {

struct CostFile {
    uint32_t seed = 0;
    size_t size = 1054;
};
using CostFiles = std::map<std::string, CostFile>;
// File name -> lines, in the order given.
using TextFiles = std::map<std::string, std::vector<std::string>>;

bool plain_name(const std::string& name, std::string& error) {
    if (name.empty() || name.size() > 12 || name.find_first_of("/\\") != std::string::npos || name == "." ||
        name == "..") {
        error = "a file name of up to 12 characters";
        return false;
    }
    return true;
}

// `keyword NAME "LINE"`: one more line of a text file of the kind.
bool text_line(Project& project, const char* keyword, const std::vector<std::string>& words, std::string& error) {
    if (words.size() != 2) {
        error = std::string(keyword) + ": a file name and one line";
        return false;
    }
    if (!plain_name(words[0], error)) return false;
    data_of<TextFiles>(project, keyword)[words[0]].push_back(words[1]);
    return true;
}

bool text_write(const fs::path& folder, const Project& project, const char* keyword, std::string& error) {
    const TextFiles* files = data_of<TextFiles>(project, keyword);
    if (files == nullptr) return true;
    for (const auto& [name, lines] : *files) {
        Bytes out;
        for (const std::string& l : lines) {
            out.insert(out.end(), l.begin(), l.end());
            out.push_back('\r');
            out.push_back('\n');
        }
        if (!write_file(folder / name, out, error)) return false;
    }
    return true;
}

}  // namespace

bool costs_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    if (words.empty() || words.size() > 3) {
        error = "costs: a file name, a seed and a size";
        return false;
    }
    if (!plain_name(words[0], error)) return false;
    CostFile f;
    long long v = 0;
    if (words.size() > 1) {
        if (!to_int(words[1], 0, 1000000, v, error)) return false;
        f.seed = static_cast<uint32_t>(v);
    }
    if (words.size() > 2) {
        if (!to_int(words[2], 0, 100000, v, error)) return false;
        f.size = static_cast<size_t>(v);
    }
    data_of<CostFiles>(project, "costs")[words[0]] = f;
    return true;
}

bool costs_write(const fs::path& folder, const Project& project, std::string& error) {
    const CostFiles* files = data_of<CostFiles>(project, "costs");
    if (files == nullptr) return true;
    for (const auto& [name, f] : *files)
        if (!write_file(folder / name, cost_file_bytes(f.seed, f.size), error)) return false;
    return true;
}

bool fmt_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    return text_line(project, "fmt", words, error);
}
bool fmt_write(const fs::path& folder, const Project& project, std::string& error) {
    return text_write(folder, project, "fmt", error);
}

// ---- Sewer network files "KAN???00.VLK" and catchment area files
// "FLU???00.FLI": keyword and fixed-column text lines as given.
bool kan_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    return text_line(project, "kan", words, error);
}
bool kan_write(const fs::path& folder, const Project& project, std::string& error) {
    return text_write(folder, project, "kan", error);
}
bool fli_line(Project& project, const std::vector<std::string>& words, std::string& error) {
    return text_line(project, "fli", words, error);
}
bool fli_write(const fs::path& folder, const Project& project, std::string& error) {
    return text_write(folder, project, "fli", error);
}

}  // namespace detail
}  // namespace mkproj70
