// Plot geometry routines.
#include "vecdraw/geo.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <string_view>

#include "runtime/fmtio.h"

namespace {

// Compared with squared lengths and with results of GEO_ABST, which returns the square for very
// near points. Either way it stands for a true distance of about 0.0003, the root of 1e-7.
constexpr double kTiny = 1e-7;
constexpr double kParallel = 1e-10;

// An error line is a trace: one that memory cannot be had for is dropped.
void protocol(std::string_view line) noexcept {
    // The function is noexcept, so an exception leaving it would end the program; running out of
    // memory only costs the line.
    try {
        rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});
    } catch (const std::bad_alloc&) {}
}

// Position of the crossing along line 1 (point p, direction d) with line 2;
// false when the two are parallel.
bool crossing(double px, double py, double dx, double dy, double qx, double qy, double ex, double ey, double& t) {
    // Setting p + t d = q + u e and crossing both sides with e removes u. For p (0, 0), d (2, 0),
    // q (1, -1), e (0, 1) the determinant is 2 and t is 0.5, the point (1, 0).
    const double det = dx * ey - dy * ex;
    // The determinant grows with the lengths of both directions, so the limit is no fixed angle. t
    // stays unset here.
    if (std::fabs(det) < kParallel) return false;
    t = ((qx - px) * ey - (qy - py) * ex) / det;
    return true;
}

}  // namespace

float GEO_WURZEL(const float& value) {
    // Written as a negated comparison so that NaN is caught too.
    if (!(value >= kTiny)) {
        protocol(" *** GEO_WURZEL: Wert zu klein");
        return 0;
    }
    return std::sqrt(value);
}

float GEO_ABST(const float& x1, const float& y1, const float& x2, const float& y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float squared = dx * dx + dy * dy;
    // Keeps coincident points from writing a protocol line. The squares returned here lie below
    // every root returned further down, so comparing two distances still ranks them correctly.
    if (squared <= kTiny) return squared;
    return GEO_WURZEL(squared);
}

int16_t GEO_IMKREIS(const float& x1, const float& y1, const float& x2, const float& y2, const float& limit) {
    return GEO_ABST(x1, y1, x2, y2) <= limit ? 1 : 0;
}

float GEO_DIV(const float& a, const float& b) {
    // The substitute is positive whatever the signs of a and b.
    if (std::fabs(b) < kParallel) {
        protocol(" *** GEO_DIV: Division durch 0");
        return 1e10f;
    }
    return a / b;
}

void GEO_PKTABST(const float& x1, const float& y1, const float& x2, const float& y2, const float& d, float& x,
                 float& y) {
    const float length = GEO_ABST(x1, y1, x2, y2);
    if (length <= kTiny) {
        x = x1;
        y = y1;
        return;
    }
    // d is not limited to the segment: a negative value lands behind point 1, one above the length
    // beyond point 2.
    x = x1 + d * (x2 - x1) / length;
    y = y1 + d * (y2 - y1) / length;
}

int16_t GEO_NAECHST(const float& x, const float& y, const float* xs, const float* ys, const int16_t& n,
                    const float& distance) {
    int16_t best = -1;
    float nearest = distance;
    for (int16_t i = 0; i < n; ++i) {
        const float d = GEO_ABST(x, y, xs[i], ys[i]);
        // Strictly less, so a point exactly at the given distance is not taken and the lowest
        // index wins a tie.
        if (d < nearest) {
            nearest = d;
            best = static_cast<int16_t>(i + 1);
        }
    }
    return best;
}

int16_t GEO_GERADEN(const float& x1, const float& y1, const float& dx1, const float& dy1, const float& x2,
                    const float& y2, const float& dx2, const float& dy2, float& x, float& y) {
    double t = 0;
    if (!crossing(x1, y1, dx1, dy1, x2, y2, dx2, dy2, t)) return 1;
    x = static_cast<float>(x1 + t * dx1);
    y = static_cast<float>(y1 + t * dy1);
    return 0;
}

int16_t GEO_GERADE_KREIS(const float& x, const float& y, const float& dx, const float& dy, const float& cx,
                         const float& cy, const float& radius, float& x1, float& y1, float& x2, float& y2) {
    // Foot of the centre on the line, then half the chord either way.
    const double along = (cx - x) * dx + (cy - y) * dy;
    // This holds only for a unit direction. From (0, 0) along (1, 0), with centre (3, 4) and
    // radius 5, the foot is (3, 0), half the chord is 3 and the crossings are (0, 0) and (6, 0).
    const double fx = x + along * dx, fy = y + along * dy;
    const double d2 = (cx - fx) * (cx - fx) + (cy - fy) * (cy - fy);
    const double r2 = static_cast<double>(radius) * radius;
    // Equality passes, so a tangent gives its touching point twice.
    if (d2 > r2) return -1;
    const double half = std::sqrt(r2 - d2);
    x1 = static_cast<float>(fx - half * dx);
    y1 = static_cast<float>(fy - half * dy);
    x2 = static_cast<float>(fx + half * dx);
    y2 = static_cast<float>(fy + half * dy);
    return 0;
}

int16_t GEO_GERADE_ELLIPSE(const float& x, const float& y, const float& dx, const float& dy, const float& cx,
                           const float& cy, const float& a, const float& b, const float& axis_x, const float& axis_y,
                           float& x1, float& y1, float& x2, float& y2) {
    // In the ellipse's own frame, scaled by its semi-axes, the ellipse is the
    // unit circle: solve |p + t d| = 1 there and take t back to the line.
    const double axis = std::hypot(static_cast<double>(axis_x), static_cast<double>(axis_y));
    // An axis of no length has no direction; other lengths are divided out below. The negated
    // tests also refuse NaN.
    if (!(a > 0) || !(b > 0) || !(axis > kParallel)) return -1;
    const double c = axis_x / axis, s = axis_y / axis;
    const double rx = x - cx, ry = y - cy;
    const double px = (rx * c + ry * s) / a, py = (-rx * s + ry * c) / b;
    const double ex = (dx * c + dy * s) / a, ey = (-dx * s + dy * c) / b;
    // qb is half the usual linear coefficient, so the factors 4 and 2 drop out of the root
    // formula. From (0, 0) along (1, 0), with centre (5, 0), a = 2 and b = 1, qa is 0.25, qb
    // -1.25, qc 5.25 and t becomes 3 and 7.
    const double qa = ex * ex + ey * ey, qb = px * ex + py * ey, qc = px * px + py * py - 1;
    if (!(qa > kParallel)) return -1;
    const double disc = qb * qb - qa * qc;
    if (!(disc >= 0)) return -1;
    const double root = std::sqrt(disc);
    // qa is positive here, so t1 never exceeds t2, which gives the promised order.
    const double t1 = (-qb - root) / qa, t2 = (-qb + root) / qa;
    x1 = static_cast<float>(x + t1 * dx);
    y1 = static_cast<float>(y + t1 * dy);
    x2 = static_cast<float>(x + t2 * dx);
    y2 = static_cast<float>(y + t2 * dy);
    return 0;
}

int16_t GEO_STRECKE_GERADE(const float& sx1, const float& sy1, const float& sx2, const float& sy2, const float& x,
                           const float& y, const float& dx, const float& dy, float& cx, float& cy) {
    double s = 0;
    // With the whole segment as direction, s is 0 at its first end and 1 at its second.
    if (!crossing(sx1, sy1, sx2 - sx1, sy2 - sy1, x, y, dx, dy, s)) return 1;
    cx = static_cast<float>(sx1 + s * (sx2 - sx1));
    cy = static_cast<float>(sy1 + s * (sy2 - sy1));
    // Both ends belong to the segment. For 2 the crossing on its extension has already been
    // stored.
    return s >= 0 && s <= 1 ? 0 : 2;
}

int16_t GEO_GERADE_RECHTECK(const float& x, const float& y, const float& dx, const float& dy, const float* corner_x,
                            const float* corner_y, float& x1, float& y1, float& x2, float& y2) {
    int found = 0;
    // The points come in edge order, not in the line's direction. An edge lying on the line is
    // skipped as parallel; its neighbours supply its two corners.
    for (int i = 0; i < 4 && found < 2; ++i) {
        const int j = (i + 1) % 4;
        float cx = 0, cy = 0;
        if (GEO_STRECKE_GERADE(corner_x[i], corner_y[i], corner_x[j], corner_y[j], x, y, dx, dy, cx, cy) != 0) continue;
        // A corner met by two edges counts once.
        if (found == 1 && GEO_ABST(cx, cy, x1, y1) <= kTiny) continue;
        (found == 0 ? x1 : x2) = cx;
        (found == 0 ? y1 : y2) = cy;
        ++found;
    }
    // A line touching just one corner ends here with -1, although x1 and y1 are already set.
    return found == 2 ? 0 : -1;
}

void GEO_RECHTECK(const float& x, const float& y, const float& cosine, const float& sine, const float& width,
                  const float& height, float* corner_x, float* corner_y) {
    // Offsets in the rectangle's own frame, width along the direction and height to its left. With
    // corner (10, 20), direction (0, 1), width 4 and height 2, the third corner is (8, 24).
    const float ax[4] = {0, width, width, 0}, ay[4] = {0, 0, height, height};
    for (int i = 0; i < 4; ++i) {
        corner_x[i] = x + ax[i] * cosine - ay[i] * sine;
        corner_y[i] = y + ax[i] * sine + ay[i] * cosine;
    }
}

int16_t GEO_IMRECHTECK(const float& px, const float& py, const float& x, const float& y, const float& cosine,
                       const float& sine, const float& width, const float& height, float& distance) {
    // The inverse of the rotation in GEO_RECHTECK; u runs along the width, v along the height.
    const float u = (px - x) * cosine + (py - y) * sine;
    const float v = -(px - x) * sine + (py - y) * cosine;
    // Points on an edge count as inside, with distance 0; outside, distance is left untouched.
    if (u < 0 || v < 0 || u > width || v > height) return 0;
    distance = std::min({u, v, width - u, height - v});
    return 1;
}

float GEO_RECHTECKABST(const float& px, const float& py, const float& x, const float& y, const float& cosine,
                       const float& sine, const float& width, const float& height) {
    float cx[4], cy[4];
    GEO_RECHTECK(x, y, cosine, sine, width, height, cx, cy);
    float best = GEO_ABST(px, py, cx[0], cy[0]);
    for (int i = 1; i < 4; ++i) best = std::min(best, GEO_ABST(px, py, cx[i], cy[i]));
    return best;
}

int16_t GEO_BOXSCHNITT(const float* box1, const float* box2, float* box) {
    // Built in a local array first, so box may be the same array as box1 or box2.
    const float b[4] = {std::max(box1[0], box2[0]), std::max(box1[1], box2[1]), std::min(box1[2], box2[2]),
                        std::min(box1[3], box2[3])};
    // Boxes that only touch still overlap: (0, 0, 4, 4) and (4, 1, 6, 3) give (4, 1, 4, 3).
    if (b[0] > b[2] || b[1] > b[3]) return -1;
    std::copy(b, b + 4, box);
    return 0;
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3.
float GEO_RUND(const float& value) { return std::round(value); }

int32_t GEO_GANZ(const float& value) {
    // Converting a float outside the integer range is undefined, so such values are clamped first;
    // NaN ends up as INT32_MAX.
    if (!(std::fabs(value) < 2147483520.0f)) return value < 0 ? INT32_MIN : INT32_MAX;
    // Cuts towards zero, so -2.7 gives -2.
    return static_cast<int32_t>(value);
}

// A position below 1 reads nothing and gives 0; the upper end is the caller's to keep.
int16_t GEO_BYTE(const uint8_t* data, const int32_t& position) { return position >= 1 ? data[position - 1] : 0; }
