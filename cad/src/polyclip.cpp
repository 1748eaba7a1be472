// Polygon geometry behind POLCLP: intersection and difference of two simple
// rings in 32-bit floating point, with tolerances scaled to the data (t is
// a millionth of the diagonal of both extents).
//
// Both rings are prepared first: near-duplicate points merged, near points
// snapped together, orientation fixed (clockwise; the ring subtracted runs
// counter-clockwise). Rings that do not cross are answered from their
// containment. Crossing rings are cut at their crossings into pieces, each
// piece classified as inside, outside or along the other ring, and the
// result rings are traced from crossing to crossing along the pieces that
// bound the result. Every problem lowers one geometry status (50: none);
// below 10 the operation stops with an empty result, and output never goes
// beyond the capacity the caller gave.
#include "polyclip.h"

#include <algorithm>
#include <cmath>

namespace cad::geom {
namespace {

constexpr float kHeader = 1.0E10f;
constexpr double kGonPerRadian = 63.661976;

struct Geo {
    int32_t status = kOk;
    int16_t capacity = 0;
    float ext_a[4] = {}, ext_b[4] = {};
    float diag = 0, t = 0;
};
Geo g;

void lower(int32_t code) { g.status = std::min(g.status, code); }
void lift(int32_t code) {
    if (g.status == code) g.status = kOk;
}

float dist(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

void extent(const Ring& r, float (&e)[4]) {
    e[0] = e[1] = 1000000.0f;
    e[2] = e[3] = -1000000.0f;
    for (const Pt& p : r) {
        e[0] = std::min(e[0], p.x), e[1] = std::min(e[1], p.y);
        e[2] = std::max(e[2], p.x), e[3] = std::max(e[3], p.y);
    }
}

// Removes points within `limit` of their predecessor, and a last point
// within it of the first.
void merge(Ring& r, float limit) {
    if (r.empty()) return;
    Ring out;
    out.reserve(r.size());
    out.push_back(r[0]);
    for (size_t i = 1; i < r.size(); ++i) {
        const Pt c = out.back(), p = r[i];
        if (std::fabs(p.x - c.x) < limit && std::fabs(p.y - c.y) < limit && dist(p, c) < limit) {
            lower(kMerged);
            continue;
        }
        out.push_back(p);
    }
    if (out.size() > 1) {
        const Pt f = out.front(), l = out.back();
        if (std::fabs(l.x - f.x) < limit && std::fabs(l.y - f.y) < limit && dist(l, f) < limit) {
            out.pop_back();
            lower(kMerged);
        }
    }
    r.swap(out);
    if (r.size() < 3) lower(kFewPoints);
}

// Indexes of a ring sorted by x, for the near-point searches.
std::vector<int32_t> by_x(const Ring& r) {
    std::vector<int32_t> idx(r.size());
    for (size_t i = 0; i < r.size(); ++i) idx[i] = static_cast<int32_t>(i);
    std::stable_sort(idx.begin(), idx.end(), [&r](int32_t a, int32_t b) { return r[a].x < r[b].x; });
    return idx;
}

// Candidates of `sorted` whose x lies within `w` of x.
template <typename F>
void near_x(const Ring& r, const std::vector<int32_t>& sorted, float x, float w, F&& fn) {
    auto lo = std::lower_bound(sorted.begin(), sorted.end(), x - w, [&r](int32_t i, float v) { return r[i].x < v; });
    for (; lo != sorted.end() && r[*lo].x <= x + w; ++lo) fn(*lo);
}

// Points of A that return close to an earlier point take its coordinates;
// points of B close to a point of A take the first such point's.
void snap(Ring& a, Ring& b, float limit) {
    const float w = 3.0f * limit;
    const std::vector<int32_t> sa = by_x(a);
    for (size_t i = 0; i < a.size(); ++i) {
        const Pt p = a[i];
        near_x(a, sa, p.x, w, [&](int32_t j) {
            if (static_cast<size_t>(j) >= i + 2 && dist(a[static_cast<size_t>(j)], p) < limit)
                a[static_cast<size_t>(j)] = p;
        });
    }
    const std::vector<int32_t> sa2 = by_x(a);
    for (Pt& q : b) {
        int32_t best = -1;
        near_x(a, sa2, q.x, w, [&](int32_t j) {
            if ((best < 0 || j < best) && dist(a[static_cast<size_t>(j)], q) < limit) best = j;
        });
        if (best >= 0) q = a[static_cast<size_t>(best)];
    }
}

bool prepare(Ring& a, Ring& b) {
    lift(kSmallExtent);
    extent(a, g.ext_a);
    extent(b, g.ext_b);
    const float x1 = std::min(g.ext_a[0], g.ext_b[0]), y1 = std::min(g.ext_a[1], g.ext_b[1]);
    const float x2 = std::max(g.ext_a[2], g.ext_b[2]), y2 = std::max(g.ext_a[3], g.ext_b[3]);
    g.diag = std::hypot(x2 - x1, y2 - y1);
    if (x2 - x1 < 0.0001f || y2 - y1 < 0.0001f || g.diag < 0.0001f) {
        lower(kSmallExtent);
        return false;
    }
    g.t = g.diag * 1.0E-6f;
    lift(kMerged);
    lift(kFewPoints);
    merge(a, 25.0f * g.t);
    merge(b, 25.0f * g.t);
    // A ring left with fewer than 3 points only lowers the status: the
    // intersection then gives nothing, the difference keeps A.
    snap(a, b, 10.0f * g.t);
    return true;
}

float signed_area(const Ring& r) {
    const size_t n = r.size();
    double s = 0;
    for (size_t k = 0; k < n; ++k) {
        const Pt& p = r[k];
        const Pt& nx = r[(k + 1) % n];
        const Pt& pv = r[(k + n - 1) % n];
        s += static_cast<double>(p.x) * (static_cast<double>(nx.y) - pv.y);
    }
    return static_cast<float>(s * 0.5);
}

// Mode 1 leaves the ring clockwise, mode 2 counter-clockwise; false when
// its area is below the tolerance.
bool check(Ring& r, int mode, float& area) {
    lift(kSmallArea);
    area = signed_area(r);
    if (std::fabs(area) < g.t) {
        lower(kSmallArea);
        return false;
    }
    if ((mode == 1 && area >= 0) || (mode == 2 && area <= 0)) std::reverse(r.begin(), r.end());
    return true;
}

bool boxes_meet(Pt p1, Pt p2, Pt q1, Pt q2, float t) {
    return std::min(p1.x, p2.x) - t <= std::max(q1.x, q2.x) + t &&
           std::min(q1.x, q2.x) - t <= std::max(p1.x, p2.x) + t &&
           std::min(p1.y, p2.y) - t <= std::max(q1.y, q2.y) + t && std::min(q1.y, q2.y) - t <= std::max(p1.y, p2.y) + t;
}

bool within_box(Pt c, Pt a, Pt b, float t) {
    return c.x >= std::min(a.x, b.x) - t && c.x <= std::max(a.x, b.x) + t && c.y >= std::min(a.y, b.y) - t &&
           c.y <= std::max(a.y, b.y) + t;
}

// Crossing of segments P1P2 and Q1Q2; u is its place on P1P2 (0 to 1).
bool cross(Pt p1, Pt p2, Pt q1, Pt q2, Pt& c, float& u) {
    const float t = g.t;
    if (!boxes_meet(p1, p2, q1, q2, t)) return false;
    const double den = (static_cast<double>(q2.y) - q1.y) * (static_cast<double>(p2.x) - p1.x) -
                       (static_cast<double>(p2.y) - p1.y) * (static_cast<double>(q2.x) - q1.x);
    if (std::fabs(den) < static_cast<double>(t) * t) return false;
    const double s = (static_cast<double>(p2.y) - p1.y) * (static_cast<double>(q1.x) - p1.x) -
                     (static_cast<double>(p2.x) - p1.x) * (static_cast<double>(q1.y) - p1.y);
    const double f = s / den;
    c = {static_cast<float>(q1.x + (q2.x - q1.x) * f), static_cast<float>(q1.y + (q2.y - q1.y) * f)};
    if (!within_box(c, p1, p2, t) || !within_box(c, q1, q2, t)) return false;
    const double lx = static_cast<double>(p2.x) - p1.x, ly = static_cast<double>(p2.y) - p1.y;
    const double l2 = lx * lx + ly * ly;
    u = l2 > 0 ? static_cast<float>(((c.x - p1.x) * lx + (c.y - p1.y) * ly) / l2) : 0.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    return true;
}

// Whether the edge P1P2 crosses any edge of R.
bool edge_crosses(Pt p1, Pt p2, const Ring& r) {
    const size_t n = r.size();
    for (size_t k = 0; k < n; ++k) {
        Pt c{};
        float u = 0;
        if (cross(p1, p2, r[k], r[(k + 1) % n], c, u)) return true;
    }
    return false;
}

float seg_dist(Pt p, Pt a, Pt b, bool& foot_inside) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double l2 = dx * dx + dy * dy;
    const double s = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    foot_inside = s >= 0.0 && s <= 1.0;
    const double fx = a.x + s * dx, fy = a.y + s * dy;
    return static_cast<float>(std::hypot(p.x - fx, p.y - fy));
}

}  // namespace

int32_t status() { return g.status; }

void begin(int16_t capacity) {
    g = Geo{};
    g.capacity = capacity;
}

void set_tolerance(float diag) {
    g.diag = diag;
    g.t = diag * 1.0E-6f;
}

int point_in_ring(Pt p, const Ring& r) {
    const size_t n = r.size();
    const float t = g.t, near = 2.5f * t;
    for (size_t k = 0; k < n; ++k) {
        const Pt a = r[k], b = r[(k + 1) % n];
        if (dist(p, a) < near) return 0;
        const float lx = b.x - a.x, ly = b.y - a.y;
        if (lx * lx + ly * ly <= 3.0f * t) continue;
        bool inside = false;
        const float d = seg_dist(p, a, b, inside);
        if (inside && d < near) return 0;
    }
    double angle = 0;
    for (int ray = 0; ray < 80; ++ray) {
        const double ca = std::cos(angle), sa = std::sin(angle);
        const double fx = -g.diag, fy = -g.diag;
        const Pt far{static_cast<float>(p.x + fx * ca - fy * sa), static_cast<float>(p.y + fx * sa + fy * ca)};
        int answer = -1;
        bool rejected = false;
        for (size_t k = 0; k < n && !rejected; ++k) {
            const Pt a = r[k], b = r[(k + 1) % n];
            Pt c{};
            float u = 0;
            if (!cross(p, far, a, b, c, u)) continue;
            if (dist(c, p) < near) return 0;
            if (dist(c, a) < 2.0f * t || dist(c, b) < 2.0f * t) {
                rejected = true;
                break;
            }
            answer = -answer;
        }
        if (!rejected) return answer;
        angle -= 55.0 / kGonPerRadian;
    }
    return 0;
}

namespace {

// 0 apart, 1 crossing, 2 B inside A, 3 A inside B, 4 identical.
int classify(const Ring& a, const Ring& b, float area_a, float area_b) {
    lift(kUnclassified);
    if (g.ext_a[2] < g.ext_b[0] || g.ext_b[2] < g.ext_a[0] || g.ext_a[3] < g.ext_b[1] || g.ext_b[3] < g.ext_a[1])
        return 0;
    const float aa = std::fabs(area_a), ab = std::fabs(area_b), t3 = 3.0f * g.t;
    if (std::min(aa, ab) < t3 * t3) {
        lower(kUnclassified);
        return 0;
    }
    const auto perimeter = [](const Ring& r) {
        double s = 0;
        for (size_t k = 0; k < r.size(); ++k) s += dist(r[k], r[(k + 1) % r.size()]);
        return s;
    };
    if (std::sqrt(std::fabs(aa - ab)) < t3 && std::fabs(perimeter(a) - perimeter(b)) < t3) {
        const Ring& few = b.size() <= a.size() ? b : a;
        const Ring& many = b.size() <= a.size() ? a : b;
        bool all = true;
        for (const Pt& p : few) {
            bool found = false;
            for (const Pt& q : many)
                if (dist(p, q) < t3) {
                    found = true;
                    break;
                }
            if (!found) {
                all = false;
                break;
            }
        }
        if (all) return 4;
    }
    for (size_t k = 0; k < a.size(); ++k)
        if (edge_crosses(a[k], a[(k + 1) % a.size()], b)) return 1;
    if (aa > ab && point_in_ring(b[0], a) == 1) return 2;
    if (ab > aa && point_in_ring(a[0], b) == 1) return 3;
    return 0;
}

// ---- Output ----

struct Out {
    float* x;
    float* y;
    int32_t free;  // entries the caller allows
    int32_t used = 0;
    int16_t rings = 0;
};

bool write_ring(Out& o, const Ring& r) {
    const auto need = static_cast<int32_t>(r.size()) + 1;
    if (o.used + need > o.free) {
        lower(kFull);
        return false;
    }
    o.x[o.used] = kHeader;
    o.y[o.used] = static_cast<float>(need);
    for (size_t i = 0; i < r.size(); ++i) {
        o.x[o.used + 1 + static_cast<int32_t>(i)] = r[i].x;
        o.y[o.used + 1 + static_cast<int32_t>(i)] = r[i].y;
    }
    o.used += need;
    ++o.rings;
    return true;
}

// Closing a traced ring: near-duplicates merged; a ring of no area dropped.
void close_ring(Out& o, Ring& r) {
    const float limit = 10.0f * g.t;
    const int32_t before = g.status;
    merge(r, limit);
    g.status = before;  // merging at a crossing is no finding of the input
    if (r.size() < 3) return;
    const float area = signed_area(r);
    if (std::fabs(area) < limit * limit) return;
    write_ring(o, r);
}

// ---- Crossings, pieces and tracing ----

struct Crossing {
    Pt p;
    int32_t ea, eb;  // edge of A and of B (edge k runs from point k to k + 1)
    float ua, ub;    // place on that edge
    int32_t place = -1;
};

struct Piece {
    int32_t from, to;  // places of its crossings
    bool on_a;
    bool chosen = false, used = false;
};

std::vector<Crossing> crossings(const Ring& a, const Ring& b) {
    std::vector<Crossing> out;
    const size_t n = a.size(), m = b.size();
    // Edges of B sorted by their least x, so each edge of A meets only the
    // edges of B that can reach it.
    struct Edge {
        float lo, hi;
        int32_t k;
    };
    std::vector<Edge> eb(m);
    float widest = 0;
    for (size_t k = 0; k < m; ++k) {
        const Pt q1 = b[k], q2 = b[(k + 1) % m];
        eb[k] = {std::min(q1.x, q2.x), std::max(q1.x, q2.x), static_cast<int32_t>(k)};
        widest = std::max(widest, eb[k].hi - eb[k].lo);
    }
    std::sort(eb.begin(), eb.end(), [](const Edge& l, const Edge& r) { return l.lo < r.lo; });
    const float t = g.t;
    for (size_t i = 0; i < n; ++i) {
        const Pt p1 = a[i], p2 = a[(i + 1) % n];
        const float lo = std::min(p1.x, p2.x) - t, hi = std::max(p1.x, p2.x) + t;
        auto it = std::lower_bound(eb.begin(), eb.end(), lo - widest, [](const Edge& e, float v) { return e.lo < v; });
        for (; it != eb.end() && it->lo <= hi; ++it) {
            if (it->hi < lo) continue;
            const auto k = static_cast<size_t>(it->k);
            const Pt q1 = b[k], q2 = b[(k + 1) % m];
            Pt c{};
            float ua = 0, ub = 0;
            if (!cross(p1, p2, q1, q2, c, ua)) continue;
            Pt c2{};
            if (!cross(q1, q2, p1, p2, c2, ub)) ub = 0;
            out.push_back({c, static_cast<int32_t>(i), it->k, ua, ub, -1});
        }
    }
    // Crossings at one place (a crossing at a vertex is found on both its
    // edges; a ring running back along itself is crossed twice) share a
    // place number, through which the tracing goes on.
    const float limit = 5.0f * t;
    std::vector<int32_t> idx(out.size());
    for (size_t i = 0; i < out.size(); ++i) idx[i] = static_cast<int32_t>(i);
    std::sort(idx.begin(), idx.end(), [&out](int32_t l, int32_t r) { return out[l].p.x < out[r].p.x; });
    for (Crossing& c : out) c.place = -1;
    int32_t places = 0;
    for (size_t i = 0; i < idx.size(); ++i) {
        Crossing& c = out[static_cast<size_t>(idx[i])];
        if (c.place < 0) c.place = places++;
        for (size_t j = i + 1; j < idx.size() && out[static_cast<size_t>(idx[j])].p.x - c.p.x <= limit; ++j) {
            Crossing& d = out[static_cast<size_t>(idx[j])];
            if (d.place < 0 && dist(c.p, d.p) <= limit) d.place = c.place;
        }
    }
    return out;
}

// The points of a ring from a place on edge e1 to a place on edge e2,
// both places included. Places follow each other in ring order, but for
// the last piece back to the first place (`wrap`): on one edge that piece
// goes the whole way round.
void walk(const Ring& r, int32_t e1, Pt p1, int32_t e2, Pt p2, bool wrap, Ring& path) {
    const auto n = static_cast<int32_t>(r.size());
    path.clear();
    path.push_back(p1);
    const bool same_edge_ahead = !wrap && e1 == e2;
    if (!same_edge_ahead) {
        int32_t v = (e1 + 1) % n;
        for (int32_t steps = 0; steps < n; ++steps) {
            path.push_back(r[static_cast<size_t>(v)]);
            if (v == e2) break;
            v = (v + 1) % n;
        }
    }
    path.push_back(p2);
}

double length(const Ring& path) {
    double s = 0;
    for (size_t i = 1; i < path.size(); ++i) s += dist(path[i - 1], path[i]);
    return s;
}

Pt along(const Ring& path, double at, Pt* direction = nullptr) {
    for (size_t i = 1; i < path.size(); ++i) {
        const double l = dist(path[i - 1], path[i]);
        if (at <= l || i + 1 == path.size()) {
            const Pt a = path[i - 1], b = path[i];
            if (direction != nullptr) *direction = {b.x - a.x, b.y - a.y};
            if (l < 1.0E-7) return a;
            const double f = std::clamp(at / l, 0.0, 1.0);
            return {static_cast<float>(a.x + (b.x - a.x) * f), static_cast<float>(a.y + (b.y - a.y) * f)};
        }
        at -= l;
    }
    return path.empty() ? Pt{} : path.back();
}

// 1 inside, -1 outside, 0 along the boundary of the other ring.
int piece_side(const Ring& path, const Ring& other) {
    const double l = length(path);
    for (int q = 1; q <= 3; ++q) {
        const int answer = point_in_ring(along(path, l * q / 4.0), other);
        if (answer != 0) return answer;
    }
    return 0;
}

// A piece along the other ring bounds the result when the ring's own
// interior beside it (right of a clockwise ring) is inside (mode 1) or
// outside (mode 2) the other ring.
bool boundary_piece_kept(const Ring& path, const Ring& other, int mode) {
    const double l = length(path);
    Pt dir{};
    const Pt m = along(path, l * 0.5, &dir);
    const float dl = std::hypot(dir.x, dir.y);
    if (dl <= 0) return false;
    const float off = 20.0f * g.t;
    const Pt probe{m.x + dir.y / dl * off, m.y - dir.x / dl * off};
    const int side = point_in_ring(probe, other);
    return mode == 1 ? side == 1 : side == -1;
}

// Traces the result rings of crossing rings: mode 1 intersection (both
// clockwise), mode 2 difference (B counter-clockwise).
void trace(const Ring& a, const Ring& b, int mode, Out& o) {
    const std::vector<Crossing> cs = crossings(a, b);
    const auto k = static_cast<int32_t>(cs.size());
    if (k == 0) {
        lower(kNoCrossing);
        return;
    }
    std::vector<int32_t> order_a(static_cast<size_t>(k)), order_b(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) order_a[static_cast<size_t>(i)] = order_b[static_cast<size_t>(i)] = i;
    std::sort(order_a.begin(), order_a.end(),
              [&cs](int32_t l, int32_t r) { return cs[l].ea != cs[r].ea ? cs[l].ea < cs[r].ea : cs[l].ua < cs[r].ua; });
    std::sort(order_b.begin(), order_b.end(),
              [&cs](int32_t l, int32_t r) { return cs[l].eb != cs[r].eb ? cs[l].eb < cs[r].eb : cs[l].ub < cs[r].ub; });
    std::vector<Piece> pieces;
    std::vector<Ring> paths;
    Ring path;
    const float too_short = 5.0f * g.t;
    for (int ring = 0; ring < 2; ++ring) {
        const bool on_a = ring == 0;
        const std::vector<int32_t>& order = on_a ? order_a : order_b;
        const Ring& self = on_a ? a : b;
        const Ring& other = on_a ? b : a;
        for (int32_t i = 0; i < k; ++i) {
            const int32_t from = order[static_cast<size_t>(i)], to = order[static_cast<size_t>((i + 1) % k)];
            const Crossing& c1 = cs[static_cast<size_t>(from)];
            const Crossing& c2 = cs[static_cast<size_t>(to)];
            // The last piece comes back to the first crossing: on one edge
            // it goes the whole way round.
            const bool wrap = i == k - 1;
            if (on_a)
                walk(self, c1.ea, c1.p, c2.ea, c2.p, wrap, path);
            else
                walk(self, c1.eb, c1.p, c2.eb, c2.p, wrap, path);
            Piece pc{c1.place, c2.place, on_a};
            if (length(path) >= too_short) {
                const int side = piece_side(path, other);
                if (on_a)
                    pc.chosen = side == 0 ? boundary_piece_kept(path, other, mode) : side == (mode == 1 ? 1 : -1);
                else
                    pc.chosen = side == 1;
            }
            pieces.push_back(pc);
            paths.push_back(path);
        }
    }
    int32_t places = 0;
    for (const Crossing& c : cs) places = std::max(places, c.place + 1);
    // Pieces leaving each place.
    std::vector<std::vector<int32_t>> leaving(static_cast<size_t>(places));
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].chosen) leaving[static_cast<size_t>(pieces[i].from)].push_back(static_cast<int32_t>(i));
    Ring ring;
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (!pieces[start].chosen || pieces[start].used) continue;
        ring.clear();
        const int32_t first = pieces[start].from;
        auto cur = static_cast<int32_t>(start);
        bool closed = false;
        for (size_t steps = 0; steps <= pieces.size(); ++steps) {
            Piece& pc = pieces[static_cast<size_t>(cur)];
            pc.used = true;
            const Ring& pts = paths[static_cast<size_t>(cur)];
            ring.insert(ring.end(), pts.begin(), pts.end() - 1);
            // Continue on the other ring where possible. A ring that comes
            // back to its start while pieces still leave there goes on: a
            // loop touching the ring at one place belongs to that ring.
            int32_t next = -1;
            for (int32_t cand : leaving[static_cast<size_t>(pc.to)]) {
                const Piece& q = pieces[static_cast<size_t>(cand)];
                if (q.used) continue;
                if (next < 0 || (q.on_a != pc.on_a && pieces[static_cast<size_t>(next)].on_a == pc.on_a)) next = cand;
            }
            if (next < 0) {
                closed = pc.to == first;
                break;
            }
            cur = next;
        }
        if (!closed) {
            lower(kNoWayOn);
            continue;
        }
        close_ring(o, ring);
        if (g.status < kStop) return;
    }
}

Ring ring_of(const float* x, const float* y, int32_t first, int32_t count) {
    Ring r(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) r[static_cast<size_t>(i)] = {x[first + i], y[first + i]};
    return r;
}

}  // namespace

int32_t header_entries(float y) {
    if (!(y >= 0.5f)) return 0;
    if (y > 1.0E9f) return 1000000000;
    return static_cast<int32_t>(std::llround(y));
}

int16_t ring_count(const float* y, int32_t entries) {
    if (entries < 1) return 0;
    int16_t rings = 0;
    int32_t pos = 1;
    while (pos <= entries) {
        ++rings;
        const int32_t step = header_entries(y[pos - 1]);
        if (step < 1) break;
        pos += step;
    }
    return rings;
}

bool ring_access(int16_t k, const float* y, int32_t entries, int32_t& points, int32_t& first) {
    int32_t pos = 1;
    for (int32_t r = 1; pos <= entries; ++r) {
        const int32_t step = header_entries(y[pos - 1]);
        if (r == k) {
            points = std::min(step, entries - pos + 1) - 1;
            first = pos;  // 0-based index of the first point
            return points >= 0;
        }
        if (step < 1) break;
        pos += step;
    }
    return false;
}

void ring_remove(int16_t k, float* x, float* y, int32_t& entries) {
    int32_t points = 0, first = 0;
    if (!ring_access(k, y, entries, points, first)) return;
    const int32_t header = first - 1, len = points + 1;
    std::copy(x + header + len, x + entries, x + header);
    std::copy(y + header + len, y + entries, y + header);
    entries -= len;
}

int16_t intersect(const float* ax, const float* ay, int32_t an, const float* bx, const float* by, int32_t bn, float* ox,
                  float* oy, int32_t& out) {
    Ring a = ring_of(ax, ay, 0, an), b = ring_of(bx, by, 0, bn);
    Out o{ox, oy, out};
    out = 0;
    if (!prepare(a, b) || g.status <= kFewPoints) return 0;
    float area_a = 0, area_b = 0;
    if (!check(a, 1, area_a) || !check(b, 1, area_b)) return 0;
    switch (classify(a, b, area_a, area_b)) {
        case 1: trace(a, b, 1, o); break;
        case 2:
        case 4: write_ring(o, b); break;
        case 3: write_ring(o, a); break;
        default: break;
    }
    out = o.used;
    return o.rings;
}

int16_t subtract(const float* ax, const float* ay, int32_t an, const float* bx, const float* by, int32_t bn, float* ox,
                 float* oy, int32_t& out) {
    Ring a = ring_of(ax, ay, 0, an), b = ring_of(bx, by, 0, bn);
    Out o{ox, oy, out};
    out = 0;
    if (!prepare(a, b)) return 0;
    float area_a = 0, area_b = 0;
    if (!check(a, 1, area_a)) return 0;
    const int cls = check(b, 2, area_b) ? classify(a, b, area_a, area_b) : 0;
    switch (cls) {
        case 0: write_ring(o, a); break;
        case 1: trace(a, b, 2, o); break;
        case 2: {
            // One keyhole ring: A to its point nearest to B, round B from
            // there, and back to the same point of A.
            size_t bi = 0, bj = 0;
            float best = -1;
            for (size_t i = 0; i < a.size(); ++i)
                for (size_t j = 0; j < b.size(); ++j) {
                    const float d = dist(a[i], b[j]);
                    if (best < 0 || d < best) best = d, bi = i, bj = j;
                }
            Ring k;
            k.reserve(a.size() + b.size() + 2);
            k.insert(k.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(bi) + 1);
            k.insert(k.end(), b.begin() + static_cast<std::ptrdiff_t>(bj), b.end());
            k.insert(k.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(bj) + 1);
            k.insert(k.end(), a.begin() + static_cast<std::ptrdiff_t>(bi), a.end());
            write_ring(o, k);
            break;
        }
        default: break;
    }
    out = o.used;
    return o.rings;
}

}  // namespace cad::geom
