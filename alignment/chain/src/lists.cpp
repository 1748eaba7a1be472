// The smaller station-keyed readers: value lists, station lists, polylines
// from the point database, curve bands and carrier files, and the side
// acceleration. Each keeps one file open at a time in static state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "chain/chain.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "ptbase/pdb.h"
#include "runtime/fmtio.h"
#include "velk/tokens.h"

using chain::TrgRecord;
namespace d = chain::detail;

namespace {

constexpr int32_t kListUnit = 67;
constexpr int32_t kStationUnit = 61;
constexpr int32_t kCurveUnit = 66;
constexpr int32_t kWorkUnit = 999;
constexpr double kEnd = 1e20;

// A token read as a fixed-point field of 12 characters. The token stands
// right-aligned in the field: blanks after it would read as zeros.
bool fixed_field(const std::string& token, double& value) {
    char field[12];
    std::memset(field, ' ', sizeof field);
    const size_t n = std::min<size_t>(token.size(), sizeof field);
    std::memcpy(field + sizeof field - n, token.data(), n);
    const int32_t st = rt::read_internal(field, sizeof field, "(F12.0)", {rt::arg(value)});
    // Refused memory is no bad number: the lists' readers fail on it.
    if (st == rt::kErrNoMemory) throw std::bad_alloc();
    return st == 0;
}

// ---- Value lists ----

struct ListLine {
    double station = 0;
    double value = 0;
};

struct List {
    bool open = false;
    int16_t column = 1;
    int16_t interpolate = 0;
    int count = 0;  // 0 none read; 1 one; 2 two or more
    bool eof = false;
    bool first_is_earlier = false;
    ListLine earlier, later;
} g_list;

// Reads the next data line: 0, 2 at the end, 9 a station or column that
// is no number, or memory refused.
int16_t list_line(ListLine& out) {
    for (;;) {
        const int16_t st = d::read_line(kListUnit);
        if (st == d::kLineRefused) return 9;
        if (st != 0) return 2;
        std::string first;
        if (d::token(first, 12) != 0 || first.empty() || first[0] == '*') continue;
        double station = 0;
        if (!fixed_field(first, station)) {
            if (d::number(station) != 0) return 9;
        }
        double value = 0;
        bool skip = false;
        for (int c = 1; c <= g_list.column; ++c) {
            const int16_t e = d::number(value);
            if (e == 1 || e == 2) {
                skip = true;
                break;
            }
            if (e != 0) return 9;
        }
        if (skip) continue;
        out.station = station;
        out.value = value;
        return 0;
    }
}

void list_restart() {
    rt::rewind(kListUnit);
    g_list.count = 0;
    g_list.eof = false;
}

// ---- Station lists ----

struct Stations {
    int32_t unit = 0;
    bool unit_open = false;  // the list's unit, read or written by the caller
    bool file = false;
    bool open = false;
    double last = -kEnd;    // delivered last
    double single = -kEnd;  // read ahead
    double running = 0;     // without file: the next grid station
    double origin = 0;      // the station the run started from
    double index = 0;       // run stations delivered: origin + index * step
    double step = 0;
    double run_end = kEnd;
    bool run_first = false;  // the run's first station is still due
    bool failed = false;     // a line could not be read (memory refused)
} g_sta;

// Reads ahead to the next single station; R lines met on the way start a run.
void read_ahead_lines(bool at_open) {
    for (;;) {
        const int16_t st = d::read_line(g_sta.unit);
        if (st == d::kLineRefused) throw std::bad_alloc();
        if (st != 0) {
            g_sta.single = kEnd;
            return;
        }
        std::string tok;
        if (d::token(tok, 12) != 0 || tok.empty() || tok[0] == '*') continue;
        if (tok == "R" || tok == "r") {
            if (at_open) {
                g_sta.single = kEnd;
                return;
            }
            double step = 0, end = 0;
            if (d::number(step) != 0) {
                g_sta.step = 0;
                continue;
            }
            const int16_t e = d::number(end);
            if (e == 10) {
                g_sta.step = 0;
                continue;
            }
            if (step < 0.001) continue;
            g_sta.step = step;
            // A run without an end goes on for ever, merged with the single stations.
            g_sta.run_end = e == 0 ? end : 1e30;
            g_sta.origin = g_sta.last;
            g_sta.index = 0;
            g_sta.run_first = true;
            continue;
        }
        std::string field = tok;
        if (tok == "S" || tok == "s") {
            if (d::token(field, 12) != 0 || field.empty()) {
                g_sta.single = kEnd;
                return;
            }
        }
        double s = 0;
        if (!fixed_field(field, s)) {
            g_sta.single = kEnd;
            return;
        }
        if (s <= g_sta.last) continue;
        g_sta.single = s;
        return;
    }
}

// As above; false when memory was refused on the way. The list is failed
// then: where its file stands is not known, and what it holds beyond is
// never answered as its end.
bool read_ahead(bool at_open) {
    try {
        read_ahead_lines(at_open);
        return true;
    } catch (const std::bad_alloc&) {
        g_sta.failed = true;
        g_sta.single = chain::kStationsFailed;
        return false;
    }
}

// Station k of the run, computed from the run's start, not summed up.
double run_station(double k) { return g_sta.origin + k * g_sta.step; }

double run_next() {
    if (g_sta.step <= 0) return kEnd;
    const double n = run_station(g_sta.index + 1);
    if (!g_sta.run_first && n > g_sta.run_end) return kEnd;
    return n;
}

// Passes over the run's stations below `want` at once. They all lie below
// the single station read ahead, so delivering them one by one would read
// nothing; a run far below `want` would otherwise take minutes. A step or
// two before `want` is left to the ordinary delivery.
void skip_run_to(double want) {
    if (!g_sta.file || g_sta.step <= 0) return;
    const double limit = std::min(want, g_sta.single);
    double k = std::floor((limit - g_sta.origin) / g_sta.step) - 1;
    if (g_sta.run_end < limit) k = std::min(k, std::floor((g_sta.run_end - g_sta.origin) / g_sta.step) - 1);
    if (!(k > g_sta.index + 1) || !(run_station(k) < limit)) return;
    g_sta.index = k;
    g_sta.last = run_station(k);
    g_sta.run_first = false;
}

double next_station() {
    if (g_sta.failed) return chain::kStationsFailed;
    if (!g_sta.open) return kEnd;
    if (!g_sta.file) {
        const double s = g_sta.running;
        g_sta.running += g_sta.step;
        return s;
    }
    const double r = run_next(), s = g_sta.single;
    double out = std::min(r, s);
    if (out >= kEnd) {
        g_sta.step = 0;
        return kEnd;
    }
    if (r <= s) {
        g_sta.index += 1;
        g_sta.run_first = false;
        if (run_next() >= kEnd) g_sta.step = 0;
    }
    g_sta.last = out;
    if (s <= r) read_ahead(false);
    return out;
}

void station_open(const char* kind, int16_t mode, int16_t axis, int16_t fileno, int16_t& status) {
    STATZU();
    const std::string name = d::trimmed(d::vlk_name(kind, axis, fileno));
    g_sta = Stations{};
    g_sta.unit = kStationUnit;
    if (mode == 1) {
        status = static_cast<int16_t>(rt::open(kStationUnit, name, "NEW"));
        g_sta.unit_open = status == 0;
        return;
    }
    status = static_cast<int16_t>(rt::open(kStationUnit, name, "OLD"));
    if (status != 0) return;
    g_sta.unit_open = true;
    g_sta.file = true;
    g_sta.open = true;
    if (!read_ahead(true)) {
        STATZU();
        status = 9;
    }
}

// ---- Polylines ----

bool g_poly_end = false;

// ---- Curve bands ----

struct Curve {
    int32_t unit = 0;
    bool own = false;
    int line = 0;                      // -1 after the end of the file
    double ps = 1e33, pr = 0, pa = 0;  // previous line
    double cs = 1e33, cr = 0, ca = 0;  // current line
    double cend = 1e33;
    bool c50 = false;
    bool p50 = false;
    bool tail_given = false;
} g_krv;

// The next line of the band: 0, 2 at the end, 11 bad first character, 12 unreadable.
int16_t curve_line(double& s, double& r, double& a, double& e, bool& is50) {
    for (;;) {
        char rec[80];
        std::memset(rec, ' ', sizeof rec);
        const int32_t st = rt::read(g_krv.unit, "(A80)", {rt::arg(rec, sizeof rec)});
        if (st == rt::kEof) return 2;
        if (st != 0) return 12;
        const char c = rec[0];
        if (c == ' ' || c == '*') continue;
        if (c == 'K' || c == 'k') {
            int16_t len = static_cast<int16_t>(sizeof rec);
            COPLIN(rec, sizeof rec, len);
            std::string mark;
            d::token(mark, 8);
            if (d::number(s) != 0 || d::number(r) != 0) return 12;
            a = 0;
            const int16_t t = d::number(a);
            if (t == 10) return 12;
            is50 = false;
            e = 1e33;
            return 0;
        }
        if (c == '4' || c == '5' || c == '6') {
            if (!(c == '5' && rec[1] == '0')) continue;
            if (rt::read_internal(rec, sizeof rec, "(9X,F9.3,3X,F9.3,2F10.3)",
                                  {rt::arg(s), rt::arg(e), rt::arg(r), rt::arg(a)}) != 0)
                return 12;
            is50 = true;
            return 0;
        }
        return 11;
    }
}

void curve_reset_window() {
    g_krv.line = 0;
    g_krv.ps = g_krv.cs = g_krv.cend = 1e33;
    g_krv.pr = g_krv.pa = g_krv.cr = g_krv.ca = 0;
    g_krv.c50 = g_krv.p50 = false;
    g_krv.tail_given = false;
}

// Moves the window one line on; 0, 2 at the end, or an error.
int16_t curve_advance() {
    double s = 0, r = 0, a = 0, e = 0;
    bool is50 = false;
    const int16_t st = curve_line(s, r, a, e, is50);
    if (st != 0) {
        if (st == 2) g_krv.line = -1;
        return st;
    }
    g_krv.ps = g_krv.cs;
    g_krv.pr = g_krv.cr;
    g_krv.pa = g_krv.ca;
    g_krv.p50 = g_krv.c50;
    g_krv.cs = s;
    g_krv.cr = r;
    g_krv.ca = a;
    g_krv.cend = e;
    g_krv.c50 = is50;
    ++g_krv.line;
    return 0;
}

int16_t curve_rewind() {
    if (rt::rewind(g_krv.unit) != 0) return 12;
    curve_reset_window();
    return 0;
}

double clothoid_radius(double x, double ps, double pr, double cs, double cr, double a) {
    if (a == 0) return pr;
    const double a2 = a * a;
    double l = 0;
    if (pr == 0)
        l = x - ps;
    else if (cr == 0)
        l = cs - x;
    else if (std::fabs(cr) > std::fabs(pr))
        l = a2 / std::fabs(pr) - (x - ps);
    else
        l = a2 / std::fabs(pr) + (x - ps);
    if (l == 0) return 0;
    double rad = a2 / l;
    if (std::fabs(rad) > 1000000) return 0;
    if (pr < 0 || cr < 0) rad = -std::fabs(rad);
    return rad;
}

// ---- Carriers ----

std::string g_trg_name;
int16_t g_trg_line = 0;

}  // namespace

namespace chain::detail {
void reset_lists() {
    rt::close(kListUnit);
    rt::close(kStationUnit);
    rt::close(kCurveUnit);
    rt::close(kWorkUnit, "DELETE");
    g_list = List{};
    g_sta = Stations{};
    g_krv = Curve{};
    g_poly_end = false;
    g_trg_name.clear();
    g_trg_line = 0;
}
}  // namespace chain::detail

// ---- Value lists ----

void LISAUF(const int16_t&, const char* name, int32_t name_len, const int16_t& column, const int16_t& interpolate,
            int16_t& status) try {
    const std::string n = d::trimmed(std::string(name, static_cast<size_t>(std::min<int32_t>(name_len, 12))));
    status = static_cast<int16_t>(rt::open(kListUnit, n, "OLD"));
    if (status != 0) return;
    g_list = List{};
    g_list.open = true;
    g_list.column = column < 1 ? int16_t{1} : column;
    g_list.interpolate = interpolate;
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

void LISZU() {
    rt::close(kListUnit);
    g_list.open = false;
}

void DLISDAT(const int16_t& mode, double& station, double& value, int16_t& status) try {
    if (mode == 1 || mode == 2) {
        if (mode == 1) rt::rewind(kListUnit);
        g_list.count = 0;  // an evaluation reads from the start again
        ListLine l;
        const int16_t st = list_line(l);
        if (st != 0) {
            status = st;
            return;
        }
        station = l.station;
        value = l.value;
        status = 0;
        return;
    }
    if (mode != 0) {
        status = 9;
        return;
    }
    const double x = station;
    for (int pass = 0; pass < 2; ++pass) {
        if (g_list.count == 0) {
            list_restart();
            ListLine l;
            const int16_t st = list_line(l);
            if (st != 0) {
                status = 9;
                return;
            }
            g_list.earlier = l;
            g_list.first_is_earlier = true;
            g_list.count = 1;
            const int16_t s2 = list_line(l);
            if (s2 == 0) {
                g_list.later = l;
                g_list.count = 2;
            } else if (s2 == 2) {
                g_list.eof = true;
            } else {
                status = s2;
                return;
            }
        }
        while (!g_list.eof && x >= g_list.later.station) {
            g_list.earlier = g_list.later;
            g_list.first_is_earlier = false;
            ListLine l;
            const int16_t st = list_line(l);
            if (st == 2)
                g_list.eof = true;
            else if (st != 0) {
                status = st;
                return;
            } else
                g_list.later = l;
        }
        if (x < g_list.earlier.station) {
            if (g_list.first_is_earlier) {
                value = g_list.earlier.value;
                status = 1;
                return;
            }
            g_list.count = 0;
            continue;
        }
        if (g_list.eof) {
            value = g_list.earlier.value;
            status = x == g_list.earlier.station ? int16_t{0} : int16_t{2};
            return;
        }
        const ListLine &a = g_list.earlier, &b = g_list.later;
        if (g_list.interpolate == 1 && b.station - a.station > 0.001)
            value = a.value + (b.value - a.value) * (x - a.station) / (b.station - a.station);
        else
            value = a.value;
        status = 0;
        return;
    }
    status = 9;
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

void LISDAT(const int16_t& mode, double& station, float& value, int16_t& status) try {
    double v = 0;
    DLISDAT(mode, station, v, status);
    value = static_cast<float>(v);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

// ---- Station lists ----

void STATOP(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    station_open("STA", mode, axis, fileno, status);
} catch (const std::bad_alloc&) {
    STATZU();
    status = 9;  // refused memory: as a file that cannot be read
}

void RSTATOP(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    station_open("RST", mode, axis, fileno, status);
} catch (const std::bad_alloc&) {
    STATZU();
    status = 9;  // refused memory: as a file that cannot be read
}

void STATRL(const double& start, const double& step) {
    // A list unit still open stays open (a caller may still be writing its
    // list); STATZU or the next open closes it.
    g_sta.file = false;
    g_sta.open = true;
    g_sta.running = start;
    g_sta.step = step < 0.01 ? 10.0 : step;
    g_sta.last = -kEnd;
}

void NEXTST(const int16_t& mode, double& station) {
    if (g_sta.failed) {
        if (mode != 0) station = chain::kStationsFailed;
        return;
    }
    if (mode == 0) {
        // Only reads ahead, as at the open: the single station read ahead
        // before is replaced. Without a file one grid station is passed over.
        if (g_sta.file)
            read_ahead(true);
        else if (g_sta.open)
            g_sta.running += g_sta.step;
        return;
    }
    if (mode == 1 && !g_sta.file && g_sta.open) {
        // The grid station at or after STATION, without stepping one by one.
        const double k = std::ceil((station - g_sta.running) / g_sta.step);
        double g = g_sta.running + k * g_sta.step;
        if (g < station) g += g_sta.step;
        station = g;
        g_sta.running = g + g_sta.step;
        return;
    }
    if (mode == 1) {
        const double want = station;
        skip_run_to(want);
        double s = next_station();
        for (double before = -kEnd; s < want && s < kEnd && s > before;) {
            before = s;
            skip_run_to(want);
            s = next_station();
        }
        station = s;
        return;
    }
    station = next_station();
}

void STATZU() {
    if (g_sta.unit_open) rt::close(kStationUnit);
    g_sta = Stations{};
}

// ---- Polylines ----

namespace {

void polyline(const int16_t& mode, const int16_t& unit, double& length, int16_t& status, bool& points_open) {
    length = 0;
    rt::close(kWorkUnit, "DELETE");
    if (rt::open(kWorkUnit, "", "SCRATCH") != 0) {
        status = 9;
        return;
    }
    if (mode == 1) {
        int16_t st = 9;  // stays 9 should the open end without its status
        PKTAUF(int16_t{0}, st);
        if (st != 0) {
            status = st;
            return;
        }
        points_open = true;
    }
    auto finish = [&](int16_t st) {
        if (points_open) PKTZU();
        points_open = false;
        status = st;
    };
    double pe = 0, pn = 0, total = 0, dc = 1, ds = 0;
    int taken = 0;
    bool written = true;  // every work-file record reached the file
    for (;;) {
        char number[16];
        std::memset(number, ' ', sizeof number);
        const int32_t r = rt::read(unit, "(A16)", {rt::arg(number, sizeof number)});
        if (r == rt::kEof) break;
        if (r != 0) {
            // A point list read short is no shorter polyline: none at all.
            rt::close(kWorkUnit, "DELETE");
            g_poly_end = true;
            finish(9);
            return;
        }
        bool blank = true;
        for (char c : number) blank = blank && c == ' ';
        if (blank) continue;
        int32_t index = 0;
        double e = 0, n = 0, h = 0;
        int16_t attributes[14] = {};
        char remark[12];
        int16_t st = 9;
        PKTRDI(int16_t{0}, index, number, sizeof number, e, n, h, attributes, remark, sizeof remark, st);
        if (st != 0) {
            finish(st);
            return;
        }
        if (taken > 0) {
            const double seg = std::hypot(e - pe, n - pn);
            if (seg < 0.001) continue;
            dc = (e - pe) / seg;
            ds = (n - pn) / seg;
            written = written && rt::write(kWorkUnit, "(3F12.3,2F10.7,F10.3)",
                                           {rt::arg(total), rt::arg(pe), rt::arg(pn), rt::arg(dc), rt::arg(ds),
                                            rt::arg(seg)}) == 0;
            total += seg;
        }
        pe = e;
        pn = n;
        ++taken;
    }
    if (taken == 0) {
        finish(10);
        return;
    }
    const double zero = 0;
    written =
        written && rt::write(kWorkUnit, "(3F12.3,2F10.7,F10.3)",
                             {rt::arg(total), rt::arg(pe), rt::arg(pn), rt::arg(dc), rt::arg(ds), rt::arg(zero)}) == 0;
    // The rewind writes out what the unit still holds.
    written = rt::rewind(kWorkUnit) == 0 && written;
    g_poly_end = false;
    if (!written) {
        // A polyline with segments missing would be walked as a shorter one.
        rt::close(kWorkUnit, "DELETE");
        g_poly_end = true;
        finish(9);
        return;
    }
    length = total;
    finish(0);
}

}  // namespace

void POLYKR(const int16_t& mode, const int16_t& unit, double& length, int16_t& status) {
    bool points_open = false;
    try {
        polyline(mode, unit, length, status, points_open);
    } catch (const std::bad_alloc&) {
        // Refused memory: no polyline, and nothing left open.
        try {
            rt::close(kWorkUnit, "DELETE");
        } catch (const std::bad_alloc&) {}
        if (points_open) PKTZU();
        length = 0;
        status = 9;
    }
}

void POLYHP(const int16_t& mode, double& station, double& easting, double& northing, double& cosine, double& sine,
            double& segment, int16_t& status) try {
    if (mode == 1) {
        rt::rewind(kWorkUnit);
        g_poly_end = false;
    }
    if (g_poly_end) {
        status = 1;
        return;
    }
    const int32_t r = rt::read(
        kWorkUnit, "(3F12.3,2F10.7,F10.3)",
        {rt::arg(station), rt::arg(easting), rt::arg(northing), rt::arg(cosine), rt::arg(sine), rt::arg(segment)});
    if (r == rt::kEof) {
        g_poly_end = true;
        status = 1;
    } else {
        status = r == 0 ? int16_t{0} : int16_t{9};
    }
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

void POLYZU() { rt::close(kWorkUnit, "DELETE"); }

// ---- Curve bands ----

void KRVAUF(const int16_t& mode, const int16_t& axis, const int16_t& fileno, int16_t& status) try {
    if (mode >= 0) {
        const std::string name = d::trimmed(d::vlk_name("KRV", axis, fileno));
        status = static_cast<int16_t>(rt::open(kCurveUnit, name, "OLD"));
        if (status != 0) return;
        g_krv = Curve{};
        g_krv.unit = kCurveUnit;
        g_krv.own = true;
    } else {
        status = static_cast<int16_t>(rt::rewind(fileno));
        if (status != 0) return;
        g_krv = Curve{};
        g_krv.unit = fileno;
    }
    curve_reset_window();
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

void KRVZU() {
    if (g_krv.unit > 0) rt::close(g_krv.unit);
    g_krv = Curve{};
}

void KURVE(const int16_t& mode, double& station, double& radius, double& parameter, int16_t& status) try {
    status = 0;
    if (g_krv.unit <= 0) {
        status = 12;
        radius = parameter = 0;
        return;
    }
    if (mode == 1 || mode == 2) {
        if (mode == 1 && curve_rewind() != 0) {
            status = 12;
            radius = parameter = 0;
            return;
        }
        if (g_krv.line == -1) {
            if (g_krv.c50 && !g_krv.tail_given) {
                g_krv.tail_given = true;
                station = g_krv.cend;
                radius = g_krv.cr;
                parameter = g_krv.ca;
                return;
            }
            status = 2;
            return;
        }
        const int16_t st = curve_advance();
        if (st != 0) {
            if (st == 2 && g_krv.c50 && !g_krv.tail_given) {
                g_krv.tail_given = true;
                station = g_krv.cend;
                radius = g_krv.cr;
                parameter = g_krv.ca;
                return;
            }
            status = st;
            radius = parameter = 0;
            return;
        }
        station = g_krv.cs;
        radius = g_krv.cr;
        parameter = g_krv.ca;
        return;
    }
    radius = parameter = 0;
    if (mode != 0 && mode != 3) {
        status = 11;
        return;
    }
    const double x = station;
    if (g_krv.line == -1 || (g_krv.ps < 1e33 && x < g_krv.ps)) {
        if (curve_rewind() != 0) {
            status = 12;
            return;
        }
    }
    if (g_krv.line == 0) {
        const int16_t st = curve_advance();
        if (st != 0) {
            status = st;
            return;
        }
    }
    while (x >= g_krv.cs) {
        const int16_t st = curve_advance();
        if (st == 2) break;
        if (st != 0) {
            status = st;
            return;
        }
    }
    if (g_krv.line == -1) {
        // At or after the last line: a "50" element reaches to its own end,
        // closed by a line at that end with the element's own radius.
        if (g_krv.c50 && x <= g_krv.cend) {
            parameter = g_krv.ca;
            radius = clothoid_radius(x, g_krv.cs, g_krv.cr, g_krv.cend, g_krv.cr, g_krv.ca);
            return;
        }
        status = (!g_krv.c50 && x == g_krv.cs) ? int16_t{0} : int16_t{2};
        return;
    }
    if (g_krv.ps >= 1e33) {
        status = 1;
        return;
    }
    parameter = g_krv.pa;
    radius = clothoid_radius(x, g_krv.ps, g_krv.pr, g_krv.cs, g_krv.cr, g_krv.pa);
} catch (const std::bad_alloc&) {
    status = 9;  // refused memory: as a file that cannot be read
}

// ---- Carriers ----

int16_t TRG_AUF(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    std::string name = d::vlk_name("TRG", axis, fileno, 0);
    if (FILEXI(name.data(), static_cast<int32_t>(name.size())) == 0) return -99;
    const int16_t h = C_OPEN(name.data(), static_cast<int32_t>(name.size()), int16_t{0});
    if (h <= 0) return -99;
    g_trg_name = d::trimmed(name);
    g_trg_line = 0;
    return h;
}

int16_t TRG_ZU(const int16_t&, const int16_t& handle) {
    if (handle > 0) {
        (void)C_CLOSE(handle);  // opened for reading: nothing to lose
        g_trg_name.clear();
    }
    return -99;
}

int16_t TRG_READ(const int16_t& mode, const int16_t& handle, void* record) {
    // Only the end of the file answers 2: a rewind or a line that fails is
    // no end, and answers -2 with nothing read.
    if (mode == 1) {
        g_trg_line = 0;
        if (C_LSEEK(handle, int32_t{0}, int16_t{0}) < 0) return -2;
    }
    auto meld = [&](int16_t k) {
        STAT_MELD(k, g_trg_line, g_trg_name.data(), static_cast<int32_t>(g_trg_name.size()));
    };
    for (;;) {
        const int16_t got = LREADL(handle);
        if (got == 1) return 2;
        if (got != 0) return -2;
        ++g_trg_line;
        std::string type;
        if (d::token(type, 8) != 0 || type.empty() || type[0] == '*') continue;
        for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        TrgRecord r{};
        if (type == "T1" || type == "T2" || type == "T3") {
            std::memcpy(r.type, type.data(), 2);
        } else if (type == "U" || type == "W") {
            r.type[0] = type[0];
            r.type[1] = ' ';
        } else {
            meld(37);
            return -99;
        }
        double value = 0;
        int16_t e = d::number(value);
        r.station = value;
        if (e != 0) {
            meld(38);
            return e == 10 ? int16_t{10} : int16_t{2};
        }
        std::string kind;
        const int16_t ke = d::token(kind, 8);
        if (ke == 2 || ke == 1 || kind.empty() || kind == "V" || kind == "v")
            r.point_kind = 'V';
        else if (kind == "Z" || kind == "z")
            r.point_kind = 'Z';
        else {
            meld(40);
            return -98;
        }
        e = d::number(value);
        r.length1 = value;
        if (e != 0) {
            meld(39);
            return e == 10 ? int16_t{10} : int16_t{2};
        }
        if (type == "T2" || type == "T3") {
            double l2 = 0;
            if (d::number(l2) == 0) r.length2 = l2;
        }
        std::memcpy(record, &r, sizeof r);
        return 0;
    }
}

double SEI_BESCH(const double& speed, const double& radius, const double& vertical_radius, const double& grade_angle,
                 const double& cant_angle) {
    const double v = speed / 3.6, v2 = v * v;
    const double a = radius != 0 ? v2 / radius : 0.0;
    const double b = vertical_radius != 0 ? -v2 / vertical_radius : 0.0;
    const double cg = std::cos(grade_angle);
    return a * std::cos(cant_angle) * cg * cg - (9.81 * cg + b) * std::sin(cant_angle);
}
