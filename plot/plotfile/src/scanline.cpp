// The scan-line fill engine and area hatching.
#include "plotfile/scanline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "plotfile_internal.h"

namespace {

constexpr double kParallel = 1e-4;
constexpr double kNear = 1e-5;
constexpr double kNudge = 1e-4;

// The number of elements a ring header claims; 0 when it cannot be a ring
// of the elements left.
int ring_count(float header_y, int left) {
    if (!std::isfinite(header_y)) return 0;
    const double c = std::nearbyint(header_y);
    if (c < 2 || c > left) return 0;
    return static_cast<int>(c);
}

// Crossings of the line with one ring of n elements (header included).
bool intersect(const float* x, const float* y, int n, VektorRecord& r) {
    const double ox = r.origin[0], oy = r.origin[1], ux = r.direction[0], uy = r.direction[1];
    std::vector<double> px(x + 1, x + n), py(y + 1, y + n);
    const int points = n - 1;
    bool any = false;
    for (int i = 0; i < points; ++i) {
        const int j = i + 1 < points ? i + 1 : 0;
        const bool closing = j == 0;
        double s = 0, d = 0;
        for (int tries = 0;; ++tries) {
            d = (py[i] - py[j]) * ux - (px[i] - px[j]) * uy;
            if (std::fabs(d) < kParallel) break;
            s = ((py[i] - oy) * ux - (px[i] - ox) * uy) / d;
            // A line through a vertex: the vertex moves off it so that the
            // vertex counts as one crossing.
            const bool at_q = std::fabs(s - 1) < kNear && !closing;
            const bool at_p = i == 0 && std::fabs(s) < kNear;
            if ((!at_q && !at_p) || tries >= 5) break;
            const int v = at_q ? j : i;
            if (tries == 0) {
                px[v] -= kNudge;
                py[v] += kNudge;
            } else {
                px[v] += kNudge;
            }
        }
        if (std::fabs(d) < kParallel) continue;
        if (s > 0 && s <= 1) {
            const double t = ((px[i] - ox) * (py[i] - py[j]) - (py[i] - oy) * (px[i] - px[j])) / d;
            VEKTOR_PUNKT(static_cast<float>(t), r);
            any = true;
        }
    }
    return any;
}

void hatch_family(int kind, double spacing, double c, double s, const float* x, const float* y, int n,
                  VektorOutput output) {
    const int first_ring = ring_count(y[0], n);
    if (first_ring < 3) return;
    double lo = 1e300, hi = -1e300;
    for (int i = 1; i < first_ring; ++i) {
        const double v = c * y[i] - s * x[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // A point at infinity would place lines without end.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return;
    const double c0 = c * y[1] - s * x[1];
    double first = 0;
    double count = 0;
    if (kind >= 10 && kind <= 19) {
        first = std::trunc(lo / spacing) * spacing + spacing - 1.0;
        count = std::trunc((hi - first) / spacing);
    } else if (kind >= 20 && kind <= 29) {
        const double k = std::trunc((c0 - lo) / spacing);
        first = c0 - k * spacing;
        count = std::trunc((hi - c0) / spacing + k);
    } else {
        count = std::trunc((hi - lo) / spacing);
        first = lo + 0.5 * ((hi - lo) - count * spacing);
    }
    const auto r = std::make_unique<VektorRecord>();
    for (double i = 0; i <= count; ++i) {
        const double off = first + i * spacing;
        const float ox = static_cast<float>(-s * off), oy = static_cast<float>(c * off);
        const float dx = static_cast<float>(c), dy = static_cast<float>(s);
        VEKTOR_INI(ox, oy, dx, dy, *r);
        int at = 0;
        for (int ring = 0; at < n; ++ring) {
            const int count_here = ring_count(y[at], n - at);
            if (count_here < 2) break;
            const int16_t mode = ring == 0 ? int16_t{1} : int16_t{-1};
            if (VEKTOR_PUNKTE(x + at, y + at, mode, *r) == 0 && ring == 0) break;
            at += count_here;
        }
        const int16_t out_mode = 0;
        VEKTOR_AUSGABE(*r, out_mode, output);
    }
}

// The polyline of VEKTOR_ZUG: its line record and the point it stands on.
struct Polyline {
    VektorRecord line;
    float x = 0, y = 0;
    bool started = false;
    bool fresh = true;  // the next part starts with a move
};
Polyline& polyline() {
    static Polyline p;
    return p;
}

}  // namespace

void VEKTOR_ZUG(const float& x, const float& y, const int16_t& mode) {
    Polyline& p = polyline();
    if (mode == 0 || !p.started) {
        p.x = x, p.y = y;
        p.started = true;
        p.fresh = true;
        return;
    }
    if (mode == 2 && (plotfile::hook_clip_code(p.x, p.y) & plotfile::hook_clip_code(x, y)) != 0) {
        p.x = x, p.y = y;
        return;
    }
    // A segment too short to draw leaves the polyline on its last point.
    if (VEKTOR_LINIE(p.x, p.y, x, y, p.fresh ? int16_t{0} : int16_t{1}, p.line) == 0) return;
    p.fresh = false;
    VEKTOR_AUSGABE(p.line, mode, plotfile::hook_polyline_point);
    p.x = x, p.y = y;
}

void VEKTOR_INI(const float& x, const float& y, const float& dx, const float& dy, VektorRecord& r) {
    r.origin[0] = x;
    r.origin[1] = y;
    r.direction[0] = dx;
    r.direction[1] = dy;
    r.length = 0;
    r.phase = 0;
    r.last[0] = r.last[1] = 1e11f;
    r.count = r.outer = r.holes = r.mark = 0;
    r.pattern = 0;
    r.pattern_position = 0;
}

int16_t VEKTOR_LINIE(const float& x1, const float& y1, const float& x2, const float& y2, const int16_t& mode,
                     VektorRecord& r) {
    const double dx = x2 - x1, dy = y2 - y1, length = std::hypot(dx, dy);
    if (!(length >= kNear)) return 0;
    const float last[2] = {r.last[0], r.last[1]};
    VEKTOR_INI(x1, y1, static_cast<float>(dx / length), static_cast<float>(dy / length), r);
    r.length = static_cast<float>(length);
    if (mode != 0) {
        r.last[0] = last[0];
        r.last[1] = last[1];
    }
    r.outer = 1;
    r.mark = 1;
    VEKTOR_PUNKT(0.0f, r);
    VEKTOR_PUNKT(r.length, r);
    return 1;
}

int16_t VEKTOR_PUNKTE(const float* x, const float* y, const int16_t& mode, VektorRecord& r) {
    if (mode >= 0) {
        ++r.outer;
        r.mark = r.outer;
    } else {
        --r.holes;
        r.mark = r.holes;
    }
    // The header's count bounds the points read.
    const int n = ring_count(y[0], 32767);
    if (n < 3) return mode >= 0 ? int16_t{0} : int16_t{1};
    const bool any = intersect(x, y, n, r);
    return mode >= 0 && !any ? int16_t{0} : int16_t{1};
}

void VEKTOR_PUNKT(const float& t, VektorRecord& r) {
    if (r.count >= kMaxCrossings) {
        plotfile::protocol("*** VEKTOR (DRWCORE): Polygonüberlauf!");
        return;
    }
    int at = r.count;
    // A new value goes before equal ones.
    while (at > 0 && r.t[at - 1] >= t) --at;
    for (int k = r.count; k > at; --k) {
        r.t[k] = r.t[k - 1];
        r.ring[k] = r.ring[k - 1];
        r.depth[k] = r.depth[k - 1];
    }
    r.t[at] = t;
    r.ring[at] = r.mark;
    r.depth[at] = 0;
    ++r.count;
}

void VEKTOR_PAAR(VektorRecord& r) {
    const int n = r.count;
    std::vector<int8_t> step(static_cast<size_t>(n), 0);
    std::vector<bool> paired(static_cast<size_t>(n), false);
    for (int k = 0; k < n; ++k) {
        if (paired[k]) continue;
        for (int m = k + 1; m < n; ++m) {
            if (paired[m] || r.ring[m] != r.ring[k]) continue;
            paired[k] = paired[m] = true;
            step[k] = r.ring[k] >= 1 ? 1 : -1;
            step[m] = static_cast<int8_t>(-step[k]);
            break;
        }
    }
    int sum = 1 - r.outer;
    for (int k = 0; k < n; ++k) {
        if (!paired[k]) {
            r.depth[k] = 0;
            continue;
        }
        sum += step[k];
        r.depth[k] = static_cast<int16_t>(sum);
    }
}

void VEKTOR_AUSGABE(VektorRecord& r, const int16_t& /*mode*/, VektorOutput output) {
    VEKTOR_PAAR(r);
    VEKTOR_MUSTER_AUS(r);
    if (VEKTOR_PRUEF(r) == 0 || output == nullptr) return;
    for (int k = 0; k + 1 < r.count; ++k) {
        if (r.depth[k] != 1 || r.t[k + 1] - r.t[k] <= kNear) continue;
        const float sx = r.origin[0] + r.t[k] * r.direction[0], sy = r.origin[1] + r.t[k] * r.direction[1];
        const float ex = r.origin[0] + r.t[k + 1] * r.direction[0], ey = r.origin[1] + r.t[k + 1] * r.direction[1];
        if (sx != r.last[0] || sy != r.last[1]) output(sx, sy, int16_t{0});
        output(ex, ey, int16_t{1});
        r.last[0] = ex;
        r.last[1] = ey;
    }
}

int16_t VEKTOR_PRUEF(VektorRecord& /*r*/) { return 1; }

void VEKTOR_MUSTER_AUS(VektorRecord& r) { r.pattern = 0; }

void FLAECHE_SCHRAFF(const int16_t& kind, const int16_t& /*line_mode*/, const float& spacing, const float& cosine,
                     const float& sine, const float* x, const float* y, const int16_t& n, VektorOutput output) {
    if (!(spacing >= 1e-4f) || n < 3) return;
    hatch_family(kind, spacing, cosine, sine, x, y, n, output);
    if (kind % 10 == 3) hatch_family(kind, spacing, -sine, cosine, x, y, n, output);
}
