// The table of kinds and the description: "project NAME" lines start a
// project, every other line belongs to the kind its first word names.
#include <fstream>
#include <sstream>

#include "common.h"

namespace mkproj70 {

namespace detail {
bool prd_line(Project&, const std::vector<std::string>&, std::string&);
bool prd_write(const fs::path&, const Project&, std::string&);
bool index_line(Project&, const std::vector<std::string>&, std::string&);
bool index_write(const fs::path&, const Project&, std::string&);
bool points_line(Project&, const std::vector<std::string>&, std::string&);
bool point_line(Project&, const std::vector<std::string>&, std::string&);
bool points_write(const fs::path&, const Project&, std::string&);
// Cost files and format descriptions.
bool costs_line(Project&, const std::vector<std::string>&, std::string&);
bool costs_write(const fs::path&, const Project&, std::string&);
bool fmt_line(Project&, const std::vector<std::string>&, std::string&);
bool fmt_write(const fs::path&, const Project&, std::string&);
// Sewer network and catchment area files.
bool kan_line(Project&, const std::vector<std::string>&, std::string&);
bool kan_write(const fs::path&, const Project&, std::string&);
bool fli_line(Project&, const std::vector<std::string>&, std::string&);
bool fli_write(const fs::path&, const Project&, std::string&);
// Alignment file.
bool align_line(Project&, const std::vector<std::string>&, std::string&);
bool align_write(const fs::path&, const Project&, std::string&);
// Project turnouts and their old index.
bool turnouts_line(Project&, const std::vector<std::string>&, std::string&);
bool turnout_line(Project&, const std::vector<std::string>&, std::string&);
bool wlist_line(Project&, const std::vector<std::string>&, std::string&);
bool turnouts_write(const fs::path&, const Project&, std::string&);
// Terrain models.
bool model_line(Project&, const std::vector<std::string>&, std::string&);
bool model_write(const fs::path&, const Project&, std::string&);
// Site-plan data: the layers' record files, the group table, the settings records.
bool site_line(Project&, const std::vector<std::string>&, std::string&);
bool site_write(const fs::path&, const Project&, std::string&);
bool dstgrp_line(Project&, const std::vector<std::string>&, std::string&);
bool sitesettings_line(Project&, const std::vector<std::string>&, std::string&);
// Old raster files and the raster list of the project file.
bool raster_line(Project&, const std::vector<std::string>&, std::string&);
bool rlist_line(Project&, const std::vector<std::string>&, std::string&);
bool raster_write(const fs::path&, const Project&, std::string&);
}  // namespace detail

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> table = {
        {"prd", detail::prd_line, detail::prd_write},           // project file
        {"index", detail::index_line, detail::index_write},     // file information database
        {"points", detail::points_line, detail::points_write},  // old point store
        {"point", detail::point_line, nullptr},                 // one point of it
        {"costs", detail::costs_line, detail::costs_write},     // cost files
        {"fmt", detail::fmt_line, detail::fmt_write},           // format descriptions
        {"kan", detail::kan_line, detail::kan_write},           // sewer network files
        {"fli", detail::fli_line, detail::fli_write},           // catchment area files
        {"align", detail::align_line, detail::align_write},     // alignment file
        // Turnout file with its old index, one turnout of it, an entry of the index.
        {"turnouts", detail::turnouts_line, detail::turnouts_write},
        {"turnout", detail::turnout_line, nullptr},
        {"wlist", detail::wlist_line, nullptr},
        {"model", detail::model_line, detail::model_write},  // terrain models
        // Site-plan record files of a layer, the old group table, old settings records.
        {"site", detail::site_line, detail::site_write},
        {"dstgrp", detail::dstgrp_line, nullptr},
        {"sitesettings", detail::sitesettings_line, nullptr},
        // Old raster files; the raster list (records of the project file, after "prd standard").
        {"raster", detail::raster_line, detail::raster_write},
        {"rlist", detail::rlist_line, nullptr},
    };
    return table;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

bool parse_description(std::istream& in, Description& description, std::string& error) {
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::vector<std::string> words = split_words(line);
        if (words.empty()) continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (words[0] == "project") {
            if (words.size() != 2 || words[1].empty() || words[1].find_first_of("/\\") != std::string::npos ||
                words[1] == "." || words[1] == "..") {
                error = where + "project: one folder name";
                return false;
            }
            description.projects.push_back(Project{words[1], {}});
            continue;
        }
        if (description.projects.empty()) {
            error = where + "no project started";
            return false;
        }
        const Kind* kind = nullptr;
        for (const Kind& k : kinds())
            if (words[0] == k.keyword) kind = &k;
        if (kind == nullptr) {
            error = where + "unknown kind " + words[0];
            return false;
        }
        std::string e;
        if (!kind->line(description.projects.back(), std::vector<std::string>(words.begin() + 1, words.end()), e)) {
            error = where + e;
            return false;
        }
    }
    return true;
}

bool write_description(const fs::path& target, const Description& description, std::string& error) {
    for (const Project& p : description.projects) {
        const fs::path folder = target / p.name;
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string();
            return false;
        }
        for (const Kind& k : kinds())
            if (k.write != nullptr && !k.write(folder, p, error)) return false;
    }
    return true;
}

}  // namespace mkproj70
