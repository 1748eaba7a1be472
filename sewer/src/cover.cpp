// Cover heights along an axis: terrain heights from the terrain line file,
// or the gradient height and cross fall of the axis.
#include "kanal/cover.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "kanal/writer.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/tokens.h"

namespace {

constexpr int16_t kOutside = -11;
constexpr int16_t kReadError = -12;
constexpr int16_t kOpenError = -2;
constexpr int16_t kTxtNotFound = 9652;
constexpr int32_t kMaxLines = 20000;

// One line of the terrain file read into the token line, as a point of
// station and height (its first two tokens).
enum class Line { kPoint, kSkipped, kNoStation, kNoHeight, kEnd, kError };
Line read_point(int16_t file, double& s, double& h) {
    const int16_t st = LREADL(file);
    if (st == 1) return Line::kEnd;
    if (st != 0) return Line::kError;
    int16_t end = 0;
    // No token, or a remark starting with "*": not a data line.
    DTOK(s, end);
    if (end == 2) return Line::kSkipped;
    if (end == 10) return Line::kNoStation;
    DTOK(h, end);
    if (end == 2 || end == 10) return Line::kNoHeight;
    return Line::kPoint;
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
    int16_t file = 0;
    int32_t line = 0;
    void close() {
        if (file > 0) (void)C_CLOSE(file);  // opened for reading: nothing to lose
        file = 0;
        line = 0;
    }
};

Sequential& sequential() {
    static Sequential s;
    return s;
}

// Reads on to the next point; with `exact`, a point on line `only` alone.
// True with the point's line in `at`.
bool next_point(Sequential& q, bool exact, int32_t only, double& s, double& h, int32_t& at) {
    while (q.file > 0 && q.line < kMaxLines) {
        const Line l = read_point(q.file, s, h);
        if (l == Line::kEnd || l == Line::kError) return false;
        ++q.line;
        if (exact && q.line != only) continue;
        if (l == Line::kPoint) {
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

namespace {

// The search of OKD_GEL in the open terrain file: its result, the record's
// height, line and kind set when found.
int16_t search_terrain(int16_t file, double station, GEL_SATZ& record) {
    int16_t result = kOutside;
    bool first = true;
    double ps = 0, ph = 0;
    for (int16_t n = 1; n < INT16_MAX; ++n) {
        double s = 0, h = 0;
        const Line l = read_point(file, s, h);
        if (l == Line::kEnd) break;
        if (l == Line::kError) {
            DOS_ERROR("LREADL", 6, "OKD_GEL20", 9, kReadError);
            result = kReadError;
            break;
        }
        // A line that does not read is reported and passed over.
        if (l == Line::kSkipped) continue;
        if (l == Line::kNoStation || l == Line::kNoHeight) {
            DOS_ERROR("READ", 4, l == Line::kNoStation ? "OKD_GEL30" : "OKD_GEL35", 9, kReadError);
            continue;
        }
        if (s == station) {
            record.height = static_cast<float>(h);
            record.line = n;
            record.kind = 1;
            result = 0;
            break;
        }
        if (s > station) {
            if (!first) {
                record.height = HPOL(static_cast<float>(ps), static_cast<float>(ph), static_cast<float>(s),
                                     static_cast<float>(h), static_cast<float>(station));
                record.line = n;
                record.kind = 2;
                result = 0;
            }
            break;
        }
        first = false;
        ps = s;
        ph = h;
    }
    return result;
}

}  // namespace

int16_t OKD_GEL(const int16_t& /*mode*/, GEL_SATZ& record) {
    int16_t file = 0;
    int16_t result = kOutside;
    try {
        // The station as the file writes it: four decimals.
        double station = record.station;
        kanal::read_number(kanal::fixed(record.station, 20, 4), 4, station);
        std::string name = file_name("GEL", record.axis, record.file);
        file = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0});
        if (file <= 0) {
            DOS_ERROR("OKD_GEL", 7, "OPEN", 4, file);
            return file < 0 ? file : kOpenError;
        }
        result = search_terrain(file, station, record);
    } catch (const std::bad_alloc&) {
        // Work memory refused: the search is a failed read, its file closed.
        if (file > 0) (void)C_CLOSE(file);  // opened for reading: nothing to lose
        DOS_ERROR("OKD_GEL", 7, "MEMORY", 6, kReadError);
        return kReadError;
    }
    if (const int16_t rc = C_CLOSE(file); rc != 0) DOS_ERROR("OKD_GEL", 7, "CLOSE", 5, rc);
    return result;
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
    if (mode == 3 || mode == 1) q.close();
    if (mode == 1) {
        std::string name = file_name("GEL", record.axis, record.file);
        const std::string shown = name;
        q.file = FILEXI(name.data(), static_cast<int32_t>(name.size())) == 1
                     ? C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0})
                     : int16_t{0};
        if (q.file <= 0) {
            q.file = 0;
            not_found(shown);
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
    (void)GRAZU();  // the cross-fall file was only read: nothing to lose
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
