// Terrain heights along an axis from the terrain line file.
#include "kanal/cover.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "velk/strutil.h"

namespace {

constexpr int16_t kOutside = -11;
constexpr int16_t kReadError = -12;
constexpr int16_t kOpenError = -2;

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::string t;
    for (char c : line) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
            if (!t.empty()) out.push_back(t);
            t.clear();
        } else {
            t += c;
        }
    }
    if (!t.empty()) out.push_back(t);
    return out;
}

bool number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == '\0';
}

}  // namespace

int16_t GEL_INI(const int16_t& /*mode*/, GEL_SATZ& record) {
    std::memset(&record, 0, sizeof record);
    std::memset(record.name1, ' ', sizeof record.name1);
    std::memset(record.name2, ' ', sizeof record.name2);
    return 0;
}

int16_t OKD_GEL(const int16_t& /*mode*/, GEL_SATZ& record) {
    // The station as the file writes it: four decimals.
    char field[64];
    std::snprintf(field, sizeof field, "%20.4f", static_cast<double>(record.station));
    const double station = std::strtod(field, nullptr);
    char name[13];
    VLKNAM(int16_t{0}, "GEL", 3, record.axis, record.file, name, sizeof name);
    name[12] = '\0';
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        DOS_ERROR("OKD_GEL", 7, "OPEN", 4, kOpenError);
        return kOpenError;
    }
    std::string line;
    bool first = true;
    double ps = 0, ph = 0;
    for (int16_t n = 1; n < INT16_MAX; ++n) {
        if (!std::getline(in, line)) {
            if (in.bad()) {
                DOS_ERROR("LREADL", 6, "OKD_GEL20", 9, kReadError);
                return kReadError;
            }
            return kOutside;
        }
        const std::vector<std::string> t = tokens(line);
        if (t.empty() || t[0][0] == '*') continue;
        double s = 0, h = 0;
        if (!number(t[0], s) || t.size() < 2 || !number(t[1], h)) continue;
        if (s == station) {
            record.height = static_cast<float>(h);
            record.line = n;
            record.kind = 1;
            return 0;
        }
        if (s > station) {
            if (first) return kOutside;
            record.height = HPOL(static_cast<float>(ps), static_cast<float>(ph), static_cast<float>(s),
                                 static_cast<float>(h), static_cast<float>(station));
            record.line = n;
            record.kind = 2;
            return 0;
        }
        first = false;
        ps = s;
        ph = h;
    }
    return kOutside;
}
