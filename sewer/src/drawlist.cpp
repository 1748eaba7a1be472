// The network files of the current directory for the drawing list, and
// the terrain line read line by line.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "internal.h"
#include "kanal/cover.h"
#include "kanal/drawstate.h"
#include "kanal/netdraw.h"
#include "kanal/reader.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace kanal {

bool network_file_exists(int16_t network) {
    std::error_code ec;
    return std::filesystem::is_regular_file(kan_name(network), ec);
}

std::vector<int16_t> network_files() {
    constexpr int kMaxNames = 5000;
    std::vector<int16_t> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(".", ec);
    int names = 0;
    for (; !ec && it != std::filesystem::directory_iterator() && names < kMaxNames; it.increment(ec)) {
        ++names;
        const std::string n = it->path().filename().string();
        // KAN???00.VLK, the three characters a number.
        if (n.size() != 12) continue;
        std::string u;
        for (char c : n) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (u.compare(0, 3, "KAN") != 0 || u.compare(6, 6, "00.VLK") != 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(u[3])) || !std::isdigit(static_cast<unsigned char>(u[4])) ||
            !std::isdigit(static_cast<unsigned char>(u[5])))
            continue;
        const int16_t number = static_cast<int16_t>((u[3] - '0') * 100 + (u[4] - '0') * 10 + (u[5] - '0'));
        if (number > 0) out.push_back(number);
    }
    return out;
}

}  // namespace kanal

namespace {

constexpr int16_t kTxtFileMissing = 9652;
constexpr int32_t kMaxLines = 20000;

struct Terrain {
    std::unique_ptr<std::ifstream> in;
    int32_t line = 0;  // lines read so far
};

Terrain& terrain() {
    static Terrain t;
    return t;
}

// Station and height of a data line: its first two tokens as numbers.
bool data_line(const std::string& line, double& station, double& height) {
    std::vector<std::string> t;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
            if (!cur.empty()) t.push_back(cur);
            cur.clear();
            if (t.size() == 2) break;
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && t.size() < 2) t.push_back(cur);
    if (t.size() < 2 || t[0][0] == '*') return false;
    double v[2];
    for (int i = 0; i < 2; ++i) {
        char* end = nullptr;
        v[i] = std::strtod(t[static_cast<size_t>(i)].c_str(), &end);
        if (end == t[static_cast<size_t>(i)].c_str() || *end != '\0') return false;
    }
    station = v[0];
    height = v[1];
    return true;
}

// Reads on; `wanted` 0 takes the next data line, else only line `wanted`.
// True when a line was taken into the record.
bool read_on(GEL_SATZ& record, int32_t wanted) {
    Terrain& t = terrain();
    if (!t.in) return false;
    std::string line;
    for (int32_t n = 0; n < kMaxLines && std::getline(*t.in, line); ++n) {
        ++t.line;
        if (wanted != 0 && t.line != wanted) continue;
        double station = 0, height = 0;
        if (data_line(line, station, height)) {
            record.station = station;
            record.height = static_cast<float>(height);
            return true;
        }
    }
    return false;
}

}  // namespace

int16_t GEL_STAT(const int16_t& mode, GEL_SATZ& record, int16_t& status) {
    status = 1;
    Terrain& t = terrain();
    switch (mode) {
        case 1: {
            t = Terrain{};
            char name[13];
            const int16_t axis = record.axis, file = record.file;
            VLKNAM(int16_t{0}, "GEL", 3, axis, file, name, sizeof name);
            const std::string file_name = kanal::trimmed(name, sizeof name, sizeof name);
            auto in = std::make_unique<std::ifstream>(file_name, std::ios::binary);
            if (!*in) {
                PTV_EIN(kTxtFileMissing);
                kanal::fill(file_name);
                kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
                return status;
            }
            t.in = std::move(in);
            // A line that is no data line leaves nothing to take.
            const int32_t wanted = record.line;
            if (wanted >= 1 && read_on(record, wanted)) status = 0;
            return status;
        }
        case 2:
            if (read_on(record, 0)) status = 0;
            return status;
        case 3: t = Terrain{}; return status;
        default: return status;
    }
}
