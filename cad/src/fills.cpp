// Fills and hatching of polygons in graphic coordinates, the polygonal clip
// region of the toolkit, and POLCLP, the intersection of two polygons with
// holes. A partly visible fill is cut to the clip box first, since the
// toolkit's pixels are only 16 bits wide; hatch lines are cut exactly to
// the outline, holes included, and drawn through the segment output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "block/heap.h"
#include "gfxkit/draw.h"
#include "internal.h"
#include "polyclip.h"

using cad::st;

namespace cad {
namespace {

constexpr float kHeader = 1.0E10f;
constexpr int kMaxHatchCrossings = 50;
constexpr int kTxtFmtSfill = 22680;  // "*** SFILL-POLCLP", status and counts

using block::HeapBlock;

// Fill writer: the polygon in pixels, closed, filled in the colour (the
// current one when negative) with no outline style. `room`, when given,
// holds the pixels of n + 1 points, so a caller with several rings takes
// its memory before the first is drawn.
void fill_polygon(const float* x, const float* y, int32_t n, int16_t colour, int32_t* room = nullptr) {
    if (n < 1) return;
    const int32_t needed = n + 1;
    int32_t* pts = room;
    HeapBlock scratch(needed <= kPolylinePoints || room != nullptr ? 0 : 8 * needed);
    if (pts != nullptr)
        flush_polyline();
    else if (needed <= kPolylinePoints)
        pts = polyline_scratch();
    else if (scratch)
        pts = scratch.get<int32_t>();
    if (pts == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        int16_t px = 0, py = 0;
        PLOTRA(x[i], y[i], px, py);
        pts[2 * i] = px;
        pts[2 * i + 1] = py;
    }
    int32_t count = n;
    if (pts[2 * (n - 1)] != pts[0] || pts[2 * (n - 1) + 1] != pts[1]) {
        pts[2 * n] = pts[0];
        pts[2 * n + 1] = pts[1];
        ++count;
    }
    const View& v = st().view;
    uint8_t attr[4] = {v.attr[0], 0, 0, v.attr[3]};
    if (colour >= 0) attr[0] = static_cast<uint8_t>(colour_index(colour));
    draw_fill(pts, static_cast<int16_t>(std::min<int32_t>(count, INT16_MAX)), attr);
}

// ---- Hatching ----

struct HatchCrossing {
    float u;
    int32_t ring;
};

struct Rings {
    std::vector<int32_t> first, count;  // 0-based first point and points of each ring
};

Rings rings_of(bool ring_list, const float* y, int32_t n) {
    Rings r;
    if (!ring_list) {
        r.first.push_back(0);
        r.count.push_back(n);
        return r;
    }
    int32_t pos = 0;
    while (pos < n) {
        const int32_t step = geom::header_entries(y[pos]);
        if (step < 1) break;
        r.first.push_back(pos + 1);
        r.count.push_back(std::min(step, n - pos) - 1);
        pos += step;
    }
    return r;
}

void insert_crossing(std::vector<HatchCrossing>& list, float u, int32_t ring) {
    if (static_cast<int>(list.size()) >= kMaxHatchCrossings) return;
    auto at = std::lower_bound(list.begin(), list.end(), u, [](const HatchCrossing& c, float v) { return c.u < v; });
    list.insert(at, {u, ring});
}

// Crossings of the line through b in direction (cs, sn) with the edge P-Q;
// a line running exactly through an end point moves that point a little
// and tries again, so the vertex counts once.
void edge_crossing(float& px, float& py, float& qx, float& qy, float bx, float by, float cs, float sn, int32_t ring,
                   std::vector<HatchCrossing>& list) {
    for (int retries = 0;; ++retries) {
        const float den = (py - qy) * cs - (px - qx) * sn;
        if (std::fabs(den) < 0.001f) return;
        const float t = ((py - by) * cs - (px - bx) * sn) / den;
        const float shift_y = retries == 0 ? 0.0001f : -0.0001f;
        if (t == 1.0f && retries < 5) {
            qx += 0.0002f;
            qy += shift_y;
            continue;
        }
        if (t == 0.0f && retries < 5) {
            px += 0.0002f;
            py += shift_y;
            continue;
        }
        if (t > 0.0f && t <= 1.0f) {
            const float u = ((py - qy) * (px - bx) - (py - by) * (px - qx)) / den;
            insert_crossing(list, u, ring);
        }
        return;
    }
}

// The working lists of the hatch lines, taken whole before the first line
// is drawn: the crossings of one line (at most kMaxHatchCrossings) and the
// state of each ring.
struct HatchWork {
    std::vector<HatchCrossing> list;
    std::vector<uint8_t> state;
};

void hatch_pass(const float* x, const float* y, const Rings& rings, float spacing, float cs, float sn, bool alternate,
                int16_t pen, HatchWork& work) {
    if (rings.first.empty()) return;
    const int32_t of = rings.first[0], on = rings.count[0];
    if (on < 1) return;
    int32_t codes = 15;
    for (int32_t i = 0; i < on; ++i) codes &= KSEKT(x[of + i], y[of + i]);
    if (codes != 0) return;
    float dmin = 0, dmax = 0;
    for (int32_t i = 0; i < on; ++i) {
        const float d = cs * y[of + i] - sn * x[of + i];
        if (i == 0 || d < dmin) dmin = d;
        if (i == 0 || d > dmax) dmax = d;
    }
    const float w = dmax - dmin;
    if (w < 0) return;
    // Line indexes in 64 bits: only the lines inside the view are walked.
    const double steps = std::floor(static_cast<double>(w) / spacing);
    if (!(steps < 1.0E15)) return;
    const auto k = static_cast<int64_t>(steps);
    const float c0 = dmin + (w - static_cast<float>(k) * spacing) * 0.5f;
    float box[4];
    GRMIMA(box[0], box[1], box[2], box[3]);
    const float corners[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    float vmin = 0, vmax = 0;
    for (int i = 0; i < 4; ++i) {
        const float d = cs * corners[i][1] - sn * corners[i][0];
        if (i == 0 || d < vmin) vmin = d;
        if (i == 0 || d > vmax) vmax = d;
    }
    int64_t first = 0, last = k;
    if (vmin > c0) first += static_cast<int64_t>(std::llround(static_cast<double>(vmin - c0) / spacing));
    if (vmax < dmax) last -= static_cast<int64_t>(std::llround(static_cast<double>(dmax - vmax) / spacing));
    const auto ring_total = static_cast<int32_t>(rings.first.size());
    std::vector<HatchCrossing>& list = work.list;
    std::vector<uint8_t>& state = work.state;
    int16_t line_pen = 2;
    for (int64_t i = first; i <= last; ++i) {
        const float c = c0 + static_cast<float>(i) * spacing;
        const float bx = -sn * c, by = cs * c;
        list.clear();
        for (int32_t r = 0; r < ring_total; ++r) {
            const int32_t f = rings.first[static_cast<size_t>(r)], n = rings.count[static_cast<size_t>(r)];
            if (n < 2) continue;
            float px = x[f + n - 1], py = y[f + n - 1];
            for (int32_t j = 0; j < n; ++j) {
                float qx = x[f + j], qy = y[f + j];
                edge_crossing(px, py, qx, qy, bx, by, cs, sn, r, list);
                px = qx, py = qy;
            }
        }
        int16_t mode = pen;
        if (alternate) {
            line_pen = line_pen == 2 ? int16_t{1} : int16_t{2};
            mode = line_pen;
        }
        // Inside the outer ring and outside every hole: nothing is odd but
        // the outer ring.
        std::fill(state.begin(), state.end(), uint8_t{0});
        int32_t odd_holes = 0;
        bool outer_odd = false, moved = false;
        for (const HatchCrossing& hc : list) {
            if (hc.ring == 0) {
                outer_odd = !outer_odd;
            } else {
                uint8_t& s = state[static_cast<size_t>(hc.ring)];
                s ^= 1;
                odd_holes += s != 0 ? 1 : -1;
            }
            const float gx = bx + hc.u * cs, gy = by + hc.u * sn;
            if (outer_odd && odd_holes == 0) {
                SPLOT(gx, gy, int16_t{0});
                moved = true;
            } else if (moved) {
                SPLOT(gx, gy, mode);
                moved = false;
            }
        }
    }
}

}  // namespace
}  // namespace cad

using namespace cad;

namespace cad {
namespace {

// POLCLP's work; a refused allocation leaves it as an exception.
int16_t clip_polygons(const float* x1, const float* y1, int16_t n1, const float* x2, const float* y2, int16_t n2,
                      int16_t maxout, float* xo, float* yo, int16_t& nout) {
    const int32_t cap = std::max<int16_t>(maxout, 0);
    const int32_t sn = n1, cn = n2;
    for (int32_t i = 0; i < cap; ++i) xo[i] = yo[i] = 0;
    geom::begin(static_cast<int16_t>(cap));
    nout = 0;
    const auto result = [&nout](int32_t used) -> int16_t {
        const int32_t s = geom::status();
        if (s < geom::kStop) used = 0;
        nout = static_cast<int16_t>(used);
        return s == geom::kOk ? int16_t{0} : static_cast<int16_t>(-s);
    };
    int32_t sp = 0, sf = 0, cp = 0, cf = 0;
    int32_t used = 0;
    if (geom::ring_access(1, y1, sn, sp, sf) && geom::ring_access(1, y2, cn, cp, cf) && sp >= 3 && cp >= 3) {
        int32_t out = cap;
        geom::intersect(x1 + sf, y1 + sf, sp, x2 + cf, y2 + cf, cp, xo, yo, out);
        used = out;
    }
    if (geom::status() < geom::kStop) return result(0);
    // Holes of either polygon take their area away from every result ring.
    const auto cut_holes = [&](const float* hx, const float* hy, int32_t hn, bool short_hole_ends) {
        const int16_t holes = geom::ring_count(hy, hn);
        for (int32_t h = 2; h <= holes; ++h) {
            int32_t hp = 0, hf = 0;
            if (!geom::ring_access(h, hy, hn, hp, hf) || hp < 3) {
                if (short_hole_ends) return false;
                continue;
            }
            const int16_t rings = geom::ring_count(yo, used);
            for (int16_t r = 0; r < rings; ++r) {
                int32_t rp = 0, rf = 0;
                if (!geom::ring_access(1, yo, used, rp, rf)) break;
                const std::vector<float> rx(xo + rf, xo + rf + rp), ry(yo + rf, yo + rf + rp);
                int32_t out = cap - used;
                geom::subtract(rx.data(), ry.data(), rp, hx + hf, hy + hf, hp, xo + used, yo + used, out);
                used += out;
                geom::ring_remove(1, xo, yo, used);
                if (geom::status() < geom::kStop) return false;
            }
        }
        return true;
    };
    if (!cut_holes(x2, y2, cn, true)) return result(0);
    if (!cut_holes(x1, y1, sn, false)) return result(0);
    for (int32_t i = used; i < cap; ++i) xo[i] = yo[i] = 0;
    return result(used);
}

}  // namespace
}  // namespace cad

// Working memory refused is room that ran out: the output is empty and the
// status that of a full output, which stops the call as any status below 10.
int16_t POLCLP(const float* x1, const float* y1, const int16_t& n1, const float* x2, const float* y2, const int16_t& n2,
               const int16_t& maxout, float* xo, float* yo, int16_t& nout) {
    try {
        return clip_polygons(x1, y1, n1, x2, y2, n2, maxout, xo, yo, nout);
    } catch (const std::bad_alloc&) {
        for (int32_t i = 0; i < maxout; ++i) xo[i] = yo[i] = 0;
        nout = 0;
        return static_cast<int16_t>(-geom::kFull);
    }
}

void SFILL(const float* x, const float* y, const int16_t& n, const int16_t& colour, const int16_t&) {
    const int32_t count = n;
    const int16_t fill_colour = colour;
    if (count < 1 || x == nullptr || y == nullptr) return;
    float box[4];
    GRMIMA(box[0], box[1], box[2], box[3]);
    int32_t left = 0, right = 0, below = 0, above = 0;
    for (int32_t i = 0; i < count; ++i) {
        left += x[i] < box[0];
        right += x[i] > box[2];
        below += y[i] < box[1];
        above += y[i] > box[3];
    }
    if (left == count || right == count || below == count || above == count) return;
    flush_polyline();
    if (left + right + below + above == 0) {
        fill_polygon(x, y, count, fill_colour);
        return;
    }
    // Room for every result: each edge crosses the box at most twice, and
    // each crossing adds one point. (Room for only N + 10 entries left a
    // polygon whose corners leave the view more than a few times unfilled.)
    if (count + 1 > INT16_MAX) return;
    const int32_t entries = std::min<int32_t>(4 * count + 10, INT16_MAX);
    HeapBlock sx(4 * (count + 1)), sy(4 * (count + 1)), ox(4 * entries), oy(4 * entries);
    if (!sx || !sy || !ox || !oy) return;
    float* subject_x = sx.get<float>();
    float* subject_y = sy.get<float>();
    subject_x[0] = kHeader;
    subject_y[0] = static_cast<float>(count + 1);
    std::memcpy(subject_x + 1, x, sizeof(float) * static_cast<size_t>(count));
    std::memcpy(subject_y + 1, y, sizeof(float) * static_cast<size_t>(count));
    const float clip_x[5] = {kHeader, box[0], box[2], box[2], box[0]};
    const float clip_y[5] = {5.0f, box[1], box[1], box[3], box[3]};
    const auto subject_n = static_cast<int16_t>(count + 1), clip_n = int16_t{5}, cap = static_cast<int16_t>(entries);
    int16_t nout = 0;
    float* rx = ox.get<float>();
    float* ry = oy.get<float>();
    // Memory refused while clipping skips the fill; nothing is drawn yet.
    int16_t status = 0;
    try {
        status = clip_polygons(subject_x, subject_y, subject_n, clip_x, clip_y, clip_n, cap, rx, ry, nout);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (status == 0 || status == -19) {
        // The pixels of the largest ring are had before the first ring is
        // drawn, so the fill is drawn whole or not at all.
        const int16_t rings = geom::ring_count(ry, nout);
        int32_t largest = 0;
        for (int32_t r = 1; r <= rings; ++r) {
            int32_t points = 0, first = 0;
            if (geom::ring_access(r, ry, nout, points, first)) largest = std::max(largest, points);
        }
        HeapBlock room(largest + 1 <= kPolylinePoints ? 0 : 8 * (int64_t{largest} + 1));
        if (largest + 1 > kPolylinePoints && !room) return;
        for (int32_t r = 1; r <= rings; ++r) {
            int32_t points = 0, first = 0;
            if (geom::ring_access(r, ry, nout, points, first) && points > 0)
                fill_polygon(rx + first, ry + first, points, fill_colour, room.get<int32_t>());
        }
    } else if (status != -14) {
        protocol(kTxtFmtSfill, {rt::arg(status), rt::arg(subject_n), rt::arg(clip_n), rt::arg(nout)});
    }
}

void GR_PFILLC(const float* x, const float* y, const int16_t& n) {
    flush_polyline();
    if (x == nullptr || y == nullptr) return;
    fill_polygon(x, y, n, int16_t{-1});
}

int32_t GR_CLIPPOL(const int16_t& select, const float* x, const float* y, const int16_t& n) {
    int32_t* pts = polyline_scratch();
    const int32_t count = std::clamp<int32_t>(n, 0, kPolylinePoints - 1);
    for (int32_t i = 0; i < count; ++i) {
        int16_t px = 0, py = 0;
        PLOTRA(x[i], y[i], px, py);
        pts[2 * i] = px;
        pts[2 * i + 1] = py;
    }
    if (count > 0) {
        pts[2 * count] = pts[0];
        pts[2 * count + 1] = pts[1];
    }
    const int32_t total = count > 0 ? count + 1 : 0;
    return GFXKIT_CLIPPOL(select, pts, total);
}

int32_t GR_CLIPSET(const int16_t& mode) { return GFXKIT_CLIPSET(mode); }

void SSHRAF(const int16_t& kind, const float* x, const float* y, const int16_t& n, const float& d, const float& cs,
            const float& sn, const int16_t& pen) {
    const int32_t count = n;
    if (count <= 2 || x == nullptr || y == nullptr) return;
    const bool ring_list = (kind & 256) != 0;
    int low = kind & 0xFF;
    const int16_t pen_mode = pen < 1 ? int16_t{1} : pen;
    const float p = PIXFAK(int16_t{1});
    float spacing = d, c = cs, s = sn;
    if (!(spacing > p)) {
        if (!ring_list) {
            SFILL(x, y, n, int16_t{-1}, int16_t{0});
            return;
        }
        spacing = 0.8f * p;
        c = 1.0f, s = 0.0f;
        low = 0;
    }
    if (!(spacing > 0)) return;
    // Every list is taken before the first line: memory refused draws nothing.
    Rings rings;
    HatchWork work;
    try {
        rings = rings_of(ring_list, y, count);
        work.list.reserve(kMaxHatchCrossings);
        work.state.resize(rings.first.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    const bool alternate = low == 2 && pen_mode == 2;
    hatch_pass(x, y, rings, spacing, c, s, alternate, pen_mode, work);
    if (low == 3) hatch_pass(x, y, rings, spacing, -s, c, alternate, pen_mode, work);
}
