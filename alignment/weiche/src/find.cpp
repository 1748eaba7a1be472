// Finding the project turnout at a picked position: inside its triangle
// at once, otherwise the nearest edge or corner within 20 pixels.
#include <cmath>
#include <cstring>

#include "block/mdb.h"
#include "cad/cad.h"
#include "geom_internal.h"
#include "state.h"
#include "weiche/drawing.h"
#include "weiche/files.h"
#include "weiche/plane.h"

namespace {

using weiche::Point;

// +3 or -3 when the position lies inside the triangle.
int inside(const Point& a, const Point& b, const Point& c, double x, double y) {
    // The edges run round the triangle in one turning sense, so an inside position lies on the
    // same side of all three and the signs add up to 3 or -3.
    const Point edge[3][2] = {{a, b}, {b, c}, {c, a}};
    int sum = 0;
    for (const auto& e : edge) {
        const double cross = (x - e[0].e) * (e[1].n - e[0].n) - (y - e[0].n) * (e[1].e - e[0].e);
        // A cross product of about zero counts as +1. A position exactly on an edge is thus inside
        // when the other two signs are +1 too; with -1, -1, +1 the sum is -1, and the edge search
        // picks it up at distance 0.
        sum += cross <= -0.000001 ? -1 : 1;
    }
    return sum;
}

// Shrinks t to the distance of the position from the edge when nearer.
bool edge_nearer(const Point& a, const Point& b, double x, double y, double& t) {
    // Cheap rejection before the square root: both ends lie more than t beyond the position on the
    // same side.
    if ((a.e < x - t && b.e < x - t) || (a.e > x + t && b.e > x + t)) return false;
    if ((a.n < y - t && b.n < y - t) || (a.n > y + t && b.n > y + t)) return false;
    const double length = STRECKE(a.e, a.n, b.e, b.n);
    // Too short an edge gives no usable direction to divide by; the negated test also turns away a
    // NaN length.
    if (!(length >= 0.001)) return false;
    const double ue = (b.e - a.e) / length, un = (b.n - a.n) / length;
    const double pe = x - a.e, pn = y - a.n;
    // With a unit direction the cross product is the perpendicular distance and the dot product
    // the foot's place along the edge. For an edge from (0,0) to (10,0) and position (4,3), d is 3
    // and along is 4, so t = 5 shrinks to 3. A foot beyond either end is left to the corner test
    // in EWFIND.
    const double d = std::fabs(ue * pn - un * pe);
    const double along = ue * pe + un * pn;
    if (d <= t && along >= 0 && along <= length) {
        t = d;
        return true;
    }
    return false;
}

}  // namespace

// The caller's record serves as the read buffer of the walk, so its content counts only when found
// is 1.
void EWFIND(const double& x, const double& y, int16_t& found, void* record) {
    found = 0;
    if (WZFLAG(int16_t{0}, int16_t{0}) != 1) return;
    double t = PIXFAK(int16_t{20});
    int32_t best = 0;
    double box[4] = {0, 0, 0, 0};
    LGR_MIMA(box);
    MDB_MIMA(box[0], box[1], box[2], box[3]);
    // The first read turns mode 1 into 2, so later passes step on from there.
    int16_t mode = 1;
    int32_t number = 0;
    for (int32_t left = weiche::walk_steps(); left > 0; --left) {
        const int16_t st = EW_LESP(int16_t{4}, mode, number, record);
        // An unreadable record is skipped; the step count still ends the loop if reads keep
        // failing.
        if (st == -3) continue;
        if (st != 0) break;
        // The record layer's window is coarse: only turnouts whose box
        // meets the view count.
        double own[4] = {0, 0, 0, 0};
        weiche::record_box(record, own);
        if (KASTTEST(own[0], own[1], own[2], own[3], box[0], box[1], box[2], box[3]) != 1) continue;
        const weiche::Pwei r = weiche::decode_pwei(record);
        // Every point of the figure lies within the turnout's lengths of its
        // start: a turnout farther away cannot come within t.
        const double arcs =
            std::fabs(r.weraz) * (std::fabs(weiche::acot(r.wengrf)) + std::fabs(weiche::acot(r.weneil)) +
                                  std::fabs(weiche::acot(r.weneir))) +
            std::fabs(r.weraz2) * std::fabs(weiche::acot(r.wenei2));
        const double reach =
            2.0 * (std::fabs(r.webla) + std::fabs(r.wetla) + std::fabs(r.wed) + std::fabs(r.weulaa) +
                   std::fabs(r.weulae) + std::fabs(r.wesua) + std::fabs(r.wenei2) + std::fabs(r.wec) + arcs) +
            10.0;
        // t shrinks with each nearer hit, so this test drops more turnouts as the walk goes on.
        if (STRECKE(x, y, r.werw, r.wehw) > t + reach) continue;
        const bool two = weiche::kind_of(r.wetyp) >= 2;
        Point P[5];
        P[0] = Point{r.werw, r.wehw, 0};
        for (int i = 0; i < 4; ++i) {
            // With one triangle only P[1] and P[3] are computed; P[2] and P[4] must then stay
            // unused.
            if (!two && (i == 1 || i == 3)) continue;
            int status = 0;
            P[i + 1] = weiche::characteristic_point(i, r, status);
        }
        const Point tri[2][3] = {{P[0], P[1], P[3]}, {P[0], P[2], P[4]}};
        const int triangles = two ? 2 : 1;
        for (int k = 0; k < triangles; ++k) {
            const int s = inside(tri[k][0], tri[k][1], tri[k][2], x, y);
            if (s == 3 || s == -3) {
                found = 1;
                return;
            }
        }
        bool counted = false;
        for (int k = 0; k < triangles; ++k)
            for (int i = 0; i < 3; ++i)
                if (edge_nearer(tri[k][i], tri[k][(i + 1) % 3], x, y, t)) counted = true;
        // The single triangle's corners come first, so the loop can stop after three.
        const int corners[5] = {0, 1, 3, 2, 4};
        for (int i = 0; i < (two ? 5 : 3); ++i) {
            const Point& c = P[corners[i]];
            const double d = STRECKE(x, y, c.e, c.n);
            if (d < t) {
                t = d;
                counted = true;
            }
        }
        if (counted) best = number;
    }
    if (best > 0 && WZFLAG(int16_t{0}, int16_t{0}) == 1) {
        int16_t m = 0;
        // The walk has since overwritten record, so the best one is read again directly by number.
        if (EW_LESP(int16_t{1}, m, best, record) == 0) found = 1;
    }
}
