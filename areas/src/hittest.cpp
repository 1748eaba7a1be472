// Reading a line's coordinate polygon and finding the partial area under a
// picked point.
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "flaeche/areas.h"
#include "internal.h"
#include "sitelib/files.h"
#include "sitelib/linerecords.h"
#include "sitelib/search.h"
#include "sitelib/lines.h"
#include "sitelib/settings.h"

namespace flaeche {
namespace {

// Upper bound on the points of one polygon. It also keeps each count within int16_t, which the
// polygon routines below take, and FLB_LIN_POLY sizes its buffer by it.
constexpr int32_t kMaxPoints = 4093;

// Distance from the point to the nearest edge of the polygon within `limit`
// (the site plan's edge search); false when no edge lies within it. An open
// polygon is searched with its closing edge, as its area is closed by it.
bool nearest_edge(const double* xy, int32_t n, double x, double y, double limit, double& dist) {
    if (n < 2) return false;
    const size_t last = 2 * static_cast<size_t>(n - 1);
    std::optional<block::HeapBlock> closed;
    // An open polygon gets its first point appended in a copy, so the caller's xy stays unchanged.
    // With n = 3, `last` is 4, the copy holds 8 doubles and the repeated point goes to indices 6
    // and 7. At kMaxPoints there is no room for another point, and the polygon is searched as it
    // stands.
    if ((xy[0] != xy[last] || xy[1] != xy[last + 1]) && n < kMaxPoints) {
        // Without heap for the closed copy there is no edge to be found.
        closed.emplace(int64_t{2} * (n + 1) * int64_t{sizeof(double)});
        if (!*closed) return false;
        double* const copy = closed->get<double>();
        std::memcpy(copy, xy, 2 * static_cast<size_t>(n) * sizeof(double));
        copy[2 * n] = xy[0];
        copy[2 * n + 1] = xy[1];
        xy = copy;
        ++n;
    }
    // `d` goes in as the search limit and comes back as the distance found; `dist` is written only
    // on a hit.
    double d = limit;
    const int16_t count = static_cast<int16_t>(n);
    if (POLSUL32_R8(xy, count, x, y, d) < 1) return false;
    dist = d;
    return true;
}

bool inside_polygon(const double* xy, int32_t n, double x, double y) {
    const int16_t n16 = static_cast<int16_t>(n);
    return PKIPOL32_R8(xy, n16, x, y) == 1;
}

}  // namespace

// Writes a closed triangle of four points (8 doubles) with its apex at (x, y). Base and height are
// both s, so its area is s * s / 2 = |area|: an area of 8 gives s = 4 and the corners (x + 2, y +
// 4) and (x - 2, y + 4).
void triangle(double x, double y, double area, double* xy) {
    const double s = std::sqrt(2.0 * std::fabs(area));
    const double pts[8] = {x, y, x + s / 2.0, y + s, x - s / 2.0, y + s, x, y};
    std::memcpy(xy, pts, sizeof pts);
}

}  // namespace flaeche

using namespace flaeche;

// Returns 0 with the points in xy, -1 for arguments or a reference it does not accept, and
// otherwise a negative error. `count` stays 0 on every failure, but success can also mean 0 or 1
// points, so callers must check it.
int16_t FLB_LIN_LES(const int16_t& mode, const uint8_t* line_ref, int32_t& count, double* xy) {
    count = 0;
    if (mode != 0 || line_ref == nullptr || xy == nullptr) return -1;
    if (line_ref[3] != 101 || line_ref[2] == 0) return -1;
    int16_t layer = line_ref[2];
    const uint8_t mask = 0;
    const int16_t file = MDVERW(int16_t{2}, int16_t{101}, layer, mask);
    // A zero file number is an error too and becomes -2, since returning it unchanged would read
    // as success.
    if (file <= 0) return file < 0 ? file : int16_t{-2};
    int16_t m = 0, record = ref_record(line_ref), code = 0;
    sitelib::PolygonHeader header{};
    const int16_t st = PPOL_LES_WC(m, file, record, header, xy, code);
    if (st != 0 || header.point_count < 0 || header.point_count > kMaxPoints) return -2;
    count = header.point_count;
    return 0;
}

// Tests one polygon against the best hit so far, held in `best` and `inside`. Returns 0 when the
// polygon takes over and both are updated, 1 when the old hit stands, -1 for bad arguments.
int16_t FLB_TF_TREFFER1(const int16_t& mode, const double& x, const double& y, double& best, int32_t& inside,
                        const int32_t& count, const double* xy) {
    if (mode != 0 || xy == nullptr || count < 2 || count > kMaxPoints) return -1;
    const double t = PIXFAK(int16_t{10});
    float ptol = 0.0f;
    LAG_PTOLR(int16_t{1}, ptol);
    const double p = ptol;
    const bool in = inside_polygon(xy, count, x, y);
    double d = 0.0;
    // While the best hit is farther than t, a polygon around the point may win up to `best`, but
    // one beside it only within t. With t = 5 and best = 100, an edge 30 away wins from inside and
    // is ignored from outside.
    if (best > t) {
        if (!nearest_edge(xy, count, x, y, in ? best : t, d)) return 1;
        best = d;
        inside = in ? 1 : 0;
        return 0;
    }
    // The search reaches p beyond `best` so that near ties are found as well.
    if (!nearest_edge(xy, count, x, y, best + p, d)) return 1;
    if (d < best - p) {
        best = d;
        inside = in ? 1 : 0;
        return 0;
    }
    // Within p of each other, two hits on the same side are decided by the smaller distance; on
    // equality the earlier one stays.
    if ((in ? 1 : 0) == inside) {
        if (d >= best) return 1;
        best = d;
        return 0;
    }
    // The sides differ here, and inside beats outside. `best` may therefore grow slightly: with p
    // = 0.5, an inside hit at 2.3 replaces an outside one at 2.0.
    if (inside != 0) return 1;
    best = d;
    inside = 1;
    return 0;
}

// Returns the 1-based index of the winning record, 0 for no hit, or a negative error. The caller
// must set `best` and `inside` beforehand, as they are only carried from record to record here.
// `xy` and `count` are working storage and afterwards describe the last polygon tried, not
// necessarily the winner.
int16_t FLB_TF_TREFFER(const int16_t& mode, const double& x, const double& y, double& best, int32_t& inside,
                       int32_t& count, double* xy, const int16_t& parts, uint8_t* line_ref) {
    if (mode != 0 || xy == nullptr || parts < 1 || line_ref == nullptr) return -1;
    const int16_t n = STB_INFO(parts, int16_t{7});
    if (n < 0) return n;
    int16_t result = 0;
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t rec[kRecLen] = {};
        const int16_t r = STB_LES(parts, i, velk::to_addr(rec));
        if (r <= 0) return r < 0 ? r : int16_t{-2};
        const uint8_t* ref = rec + kOffTfLinref;
        const double rx = f64(rec, kOffTfXko), ry = f64(rec, kOffTfYko);
        count = 0;
        // Only record number 0 leads to the substitute circle; other references without a usable
        // record or layer are skipped.
        if (ref_record(ref) < 1 || ref[2] < 1) {
            if (ref_record(ref) != 0) continue;
            const double target = f64(rec, kOffFsoll);
            if (!(target > 0.0)) continue;
            // The circle has the target area: 314.16 gives a radius of about 10.
            const double radius = std::sqrt(target / M_PI);
            const double tol = 0.1, a0 = 0.0, a1 = 2.0 * M_PI;
            const int32_t limit = 4091;
            FLB_BOGEN(tol, rx, ry, radius, a0, a1, xy, count, limit);
            if (count <= 2 || count >= 4092) continue;
        } else if (FLB_LIN_LES(int16_t{0}, ref, count, xy) != 0 || count < 2) {
            // A line that cannot be read or has under two points is replaced by a triangle of the
            // stored area, so the record can still be picked.
            triangle(rx, ry, f64(rec, kOffFber), xy);
            count = 4;
        }
        if (FLB_TF_TREFFER1(int16_t{0}, x, y, best, inside, count, xy) == 0) {
            // A later record gets here only by beating the earlier hit, so the last assignment is
            // the best one.
            result = i;
            std::memcpy(line_ref, ref, 4);
        }
    }
    return result;
}

// Returns the line's code, -1 when the arguments or the status check fail, and -2 when memory or
// the read fails.
int16_t FLB_LIN_KODE(const int16_t& mode, const uint8_t* line_ref) {
    if (mode != 0 || line_ref == nullptr) return -1;
    uint8_t ref[4];
    std::memcpy(ref, line_ref, 4);
    if (FLB_LIN_STAT(int16_t{1}, ref) != 0) return -1;
    // The line's work area from the heap: without it the code cannot be read.
    const block::HeapBlock block(int64_t{sizeof(sitelib::LineWork)});
    if (!block) return -2;
    auto* const work = block.get<sitelib::LineWork>();
    std::memset(work, 0, sizeof(sitelib::LineWork));
    const int16_t layer = ref[2], record = ref_record(ref), ignored = 0;
    const int16_t code = POL_KOD32(ignored, layer, record, *work);
    return code < 0 ? int16_t{-2} : code;
}

// Reads the line into a temporary buffer and passes it to FLB_POL_GESCHL, which receives `status`
// for its result. Earlier failures set `status` here, with read errors passed on unchanged.
void FLB_LIN_POLY(const int16_t& mode, const uint8_t* line_ref, const int16_t& test, int16_t& status) {
    if (mode != 0 || line_ref == nullptr || (test != 0 && test != 1)) {
        status = -1;
        return;
    }
    const block::HeapBlock buffer(int64_t{2 * kMaxPoints} * int64_t{sizeof(double)});
    if (!buffer) {
        status = -2;
        return;
    }
    double* const xy = buffer.get<double>();
    int32_t n = 0;
    const int16_t st = FLB_LIN_LES(int16_t{0}, line_ref, n, xy);
    if (st != 0) {
        status = st;
        return;
    }
    FLB_POL_GESCHL(int16_t{0}, test, n, xy, status);
}
