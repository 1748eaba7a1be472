// Cover heights along an axis: terrain heights from the terrain line file,
// or the gradient height and cross fall of the axis.
#include "kanal/cover.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"

namespace {

constexpr int16_t kOutside = -11;
constexpr int16_t kReadError = -12;
constexpr int16_t kOpenError = -2;
constexpr int16_t kTxtNotFound = 9652;
constexpr int32_t kMaxLines = 20000;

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

// A data line: station and height as its first two tokens.
bool point(const std::string& line, double& s, double& h) {
    const std::vector<std::string> t = tokens(line);
    if (t.size() < 2 || t[0][0] == '*') return false;
    return number(t[0], s) && number(t[1], h);
}

std::string file_name(const char* kind, int16_t axis, int16_t file) {
    char name[13];
    VLKNAM(int16_t{0}, kind, 3, axis, file, name, sizeof name);
    name[12] = '\0';
    std::string s(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void not_found(const std::string& name) {
    PTV_EIN(kTxtNotFound);
    kanal::fill(name);
    kanal::show(velk::msgbox::kKindError, velk::msgbox::kPosDefault, int16_t{-1}, int16_t{0}, int16_t{0});
}

// The terrain file that GEL_STAT reads on between calls.
struct Sequential {
    std::ifstream in;
    int32_t line = 0;
};

Sequential& sequential() {
    static Sequential s;
    return s;
}

// Reads on to the next point; with `exact`, a point on line `only` alone.
// True with the point's line in `at`.
bool next_point(Sequential& q, bool exact, int32_t only, double& s, double& h, int32_t& at) {
    std::string line;
    while (q.in.is_open() && q.line < kMaxLines && std::getline(q.in, line)) {
        ++q.line;
        if (exact && q.line != only) continue;
        if (point(line, s, h)) {
            at = q.line;
            return true;
        }
    }
    return false;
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
        // A line that does not read is reported and passed over.
        double s = 0, h = 0;
        if (!number(t[0], s)) {
            DOS_ERROR("READ", 4, "OKD_GEL30", 9, kReadError);
            continue;
        }
        if (t.size() < 2 || !number(t[1], h)) {
            DOS_ERROR("READ", 4, "OKD_GEL35", 9, kReadError);
            continue;
        }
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

int16_t OKD_INI(const int16_t& /*mode*/, OKD_SATZ& record) {
    std::memset(&record, 0, sizeof record);
    std::memset(record.name1, ' ', sizeof record.name1);
    std::memset(record.name2, ' ', sizeof record.name2);
    return 0;
}

int16_t ACHS_INI(const int16_t& /*mode*/, ACHS_SATZ& record) {
    std::memset(&record, 0, sizeof record);
    record.limit = 999.999f;
    record.two = 2;
    std::memset(record.number, ' ', sizeof record.number);
    std::memset(record.text, ' ', sizeof record.text);
    return 0;
}

void GEL_STAT(const int16_t& mode, GEL_SATZ& record, int16_t& status) {
    status = 1;
    Sequential& q = sequential();
    if (mode == 3 || mode == 1) {
        if (q.in.is_open()) q.in.close();
        q.in.clear();
        q.line = 0;
    }
    if (mode == 1) {
        const std::string name = file_name("GEL", record.axis, record.file);
        q.in.open(name, std::ios::binary);
        if (!q.in.is_open()) {
            not_found(name);
            return;
        }
    }
    if (mode != 1 && mode != 2) return;
    double s = 0, h = 0;
    int32_t at = 0;
    // A line that is not a point still reads the file to its end.
    if (!next_point(q, mode == 1, record.line, s, h, at)) return;
    record.station = s;
    record.height = static_cast<float>(h);
    record.line = static_cast<int16_t>(at);
    status = 0;
}

int16_t OKD_GRA(const int16_t& /*mode*/, OKD_SATZ& record) {
    int16_t result = 0;
    double gradient = 0, difference = 0;
    float fall = 0;
    const bool right = record.distance >= 0;
    const int16_t file = right ? record.file_right : record.file_left;
    const float fixed_value = right ? record.fixed_right : record.fixed_left;
    // Packed fields go to the look-ups as copies.
    const int16_t axis = record.axis, gradient_file = record.gradient;
    const double station = record.station;
    [&] {
        const std::string name = file_name("GRA", axis, gradient_file);
        std::string probe = name;
        if (FILEXI(probe.data(), static_cast<int32_t>(probe.size())) != 1) {
            not_found(name);
            result = -1;
            return;
        }
        int16_t status = 0;
        GRAAUF(int16_t{0}, axis, gradient_file, status);
        if (status >= 4 || status < 0) {
            result = -1;
            return;
        }
        GRAD(int16_t{0}, station, gradient, status);
        if (status != 0) {
            result = status;
            return;
        }
        if (record.distance != 0) {
            const uint8_t bit = right ? 1 : 2;
            if ((record.fixed & bit) != 0) {
                fall = fixed_value;
            } else {
                // Without a cross fall at the station there is no height.
                const int16_t number = static_cast<int16_t>(std::abs(int32_t{file}));
                QUEAUF(int16_t{0}, axis, number, status);
                if (status != 0) {
                    result = status;
                    return;
                }
                double at = station;
                status = 0;
                QUER(int16_t{0}, at, fall, status);
                QUEZU();
                if (status != 0) {
                    result = status;
                    return;
                }
                if (file < 0) fall = -fall;
            }
            difference = double{fall} * record.distance / 100.0;
            if (std::abs(difference) < 1e-10) difference = 0;
        }
        const double height = gradient + difference;
        // Out of range, or no number at all.
        if (!(height <= 90000000.0 && height >= -9000000.0)) {
            result = 100;
            return;
        }
        record.cover = static_cast<float>(height);
    }();
    GRAZU();
    char line[160];
    std::snprintf(line, sizeof line, "OKD_GRA Achse %d, Querneigungsdatei %d, Station %.4f, Abstand %.3f", record.axis,
                  file, record.station, static_cast<double>(record.distance));
    kanal::protocol(line);
    std::snprintf(line, sizeof line,
                  "        Querneigung %.3f %% (fest %.3f %%), Gradiente %.4f, Differenz %.4f, Deckel %.4f",
                  static_cast<double>(fall), static_cast<double>(fixed_value), gradient, difference,
                  static_cast<double>(record.cover));
    kanal::protocol(line);
    return result;
}
