// Hatching of a closed area (one polygon, or an outer ring with holes) with
// parallel lines centred in it. Only lines that can cross the view are
// computed; lines are drawn alternately in both directions. Vertices that
// lie exactly on a hatch line are nudged in a copy of the points, never in
// the caller's list.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cad/cad.h"
#include "sitelib/linedraw.h"

namespace {

// Fills an area by cutting parallel lines against its edges and drawing the pieces that lie inside
// the outer ring and outside the holes. LIN_SSHRAF32 checks the input, copies the points, splits
// them into rings and runs one pass, or two at right angles for cross hatching. Within a pass each
// line has an offset c = dx * y - dy * x across the hatch direction, and positions t along it.
// These formulas need a direction of length 1, which the caller must supply.
constexpr int kMaxCrossings = 50;
constexpr int16_t kRingsBit = 256, kAlongYBit = 512;
constexpr int16_t kModeAlternate = 2, kModeCross = 3;

struct Ring {
    int first, count;  // indexes into the point copy
};

struct Crossing {
    double t;
    uint32_t bit;
};

// The rings of the list: without the ring option one ring of all points.
std::vector<Ring> rings_of(const std::vector<double>& p, int n, bool rings) {
    std::vector<Ring> out;
    if (!rings) {
        out.push_back({0, n});
        return out;
    }
    int at = 0;
    // At most 32 rings, because each one owns a bit of a 32-bit mask in pass.
    while (at < n && out.size() < 32) {
        const double header = p[static_cast<size_t>(2 * at + 1)];
        if (!std::isfinite(header)) break;
        const long entries = std::lround(header);
        if (entries < 2 || entries > n - at) break;
        out.push_back({at + 1, static_cast<int>(entries - 1)});
        at += static_cast<int>(entries);
    }
    return out;
}

// Bit 2 adds 1 and bit 256 adds 2, so 258 gives style 3, while a word of 1 gives style 0.
int16_t style_of(int16_t word) { return static_cast<int16_t>(((word & 2) != 0 ? 1 : 0) + ((word & 256) != 0 ? 2 : 0)); }

void pass(std::vector<double>& p, const std::vector<Ring>& rings, double spacing, double dx, double dy, int mode,
          int16_t style_word) {
    const Ring& outer = rings.front();
    const auto x = [&](int i) -> double& { return p[static_cast<size_t>(2 * i)]; };
    const auto y = [&](int i) -> double& { return p[static_cast<size_t>(2 * i + 1)]; };
    // Starts with all bits set, and a bit survives only if every outer vertex has it. What remains
    // means that the whole ring lies beyond one side of the view.
    int32_t common = -1;
    double cmin = HUGE_VAL, cmax = -HUGE_VAL;
    for (int i = outer.first; i < outer.first + outer.count; ++i) {
        common &= LGR_KTEST(x(i), y(i));
        const double c = dx * y(i) - dy * x(i);
        cmin = std::min(cmin, c);
        cmax = std::max(cmax, c);
    }
    if (common != 0 || !(cmax >= cmin)) return;
    const double lines = std::floor((cmax - cmin) / spacing);
    // Written so that a NaN fails as well. It also bounds the loop and keeps the line number exact
    // in a double.
    if (!(lines < 1e7)) return;
    // Half of the remainder goes to each side. From 0 to 10 with spacing 3, the lines lie at 0.5,
    // 3.5, 6.5 and 9.5.
    const double c0 = cmin + ((cmax - cmin) - lines * spacing) / 2.0;
    double view[4];
    LGR_MIMA(view);
    double vmin = HUGE_VAL, vmax = -HUGE_VAL;
    for (const auto& [vx, vy] : {std::pair{view[0], view[1]}, std::pair{view[2], view[1]}, std::pair{view[2], view[3]},
                                 std::pair{view[0], view[3]}}) {
        const double c = dx * vy - dy * vx;
        vmin = std::min(vmin, c);
        vmax = std::max(vmax, c);
    }
    double first = 0, last = lines;
    if (vmin > c0) first += std::nearbyint((vmin - c0) / spacing);
    if (vmax < cmax) last -= std::nearbyint((cmax - vmax) / spacing);
    const int16_t style1 = style_of(style_word);
    const bool alternate = mode == kModeAlternate && style_word == 2;
    std::vector<Crossing> crossings;
    crossings.reserve(kMaxCrossings);
    for (double i = first; i <= last; i += 1.0) {
        const double c = c0 + i * spacing;
        const double bx = -dy * c, by = dx * c;
        crossings.clear();
        for (size_t k = 0; k < rings.size(); ++k) {
            const Ring& r = rings[k];
            const uint32_t bit = 1u << k;
            for (int j = 0; j < r.count; ++j) {
                const int a = r.first + j, b = r.first + (j + 1) % r.count;
                const double den = (y(a) - y(b)) * dx - (x(a) - x(b)) * dy;
                // An edge almost parallel to the hatch lines has no usable crossing, and dividing
                // by den would blow up.
                if (std::fabs(den) < 0.001) continue;
                // Gives the place of the crossing on the edge, 0 at a and 1 at b. With offsets 2
                // at a, 6 at b and 3 for the line, the result is 0.25.
                const auto along = [&] {
                    const double d = (y(a) - y(b)) * dx - (x(a) - x(b)) * dy;
                    return ((y(a) - by) * dx - (x(a) - bx) * dy) / d;
                };
                double u = along();
                // A vertex exactly on the line could upset the inside and outside count. The shift
                // changes the shared vertex, so the neighbouring edge sees it too. Later shifts
                // turn the other way in y, which helps when the first one ran along the hatch
                // line.
                for (int nudge = 0; nudge < 5 && (u == 1.0 || u == 0.0); ++nudge) {
                    const int v = u == 1.0 ? b : a;
                    x(v) += 0.0002;
                    y(v) += nudge == 0 ? 0.0001 : -0.0001;
                    u = along();
                }
                if (!(u > 0.0 && u <= 1.0)) continue;
                if (static_cast<int>(crossings.size()) >= kMaxCrossings) continue;
                // Computed again because a nudge may have moved an end of the edge since den.
                const double den2 = (y(a) - y(b)) * dx - (x(a) - x(b)) * dy;
                const double t = ((y(a) - y(b)) * (x(a) - bx) - (y(a) - by) * (x(a) - x(b))) / den2;
                const auto at = std::upper_bound(crossings.begin(), crossings.end(), t,
                                                 [](double v, const Crossing& e) { return v < e.t; });
                crossings.insert(at, Crossing{t, bit});
            }
        }
        const auto line = static_cast<int64_t>(i);
        const int16_t style = alternate && (line % 2) != 0 ? style_of(1) : style1;
        GRATTR(int16_t{-1}, style, int16_t{-1});
        GR_POLMOD(int16_t{1});
        // Zero means inside the outer ring and in no hole. For an outer ring from 0 to 10 with a
        // hole from 4 to 6, the mask runs 1, 0, 2, 0, 1, and pieces are drawn from 0 to 4 and from
        // 6 to 10.
        uint32_t mask = 1;
        bool open = false;
        const size_t n = crossings.size();
        for (size_t q = 0; q < n; ++q) {
            // Odd lines take the crossings from the far end. The mask works the same either way,
            // since it starts outside at both ends.
            const Crossing& e = (line % 2) == 0 ? crossings[q] : crossings[n - 1 - q];
            mask ^= e.bit;
            const double px = bx + e.t * dx, py = by + e.t * dy;
            if (mask == 0) {
                LGR_POLYU();
                LGR_POLYP(px, py);
                open = true;
            } else if (open) {
                LGR_POLYP(px, py);
                open = false;
            }
        }
        LGR_POLYU();
        GR_POLMOD(int16_t{-1});
    }
}

}  // namespace

void LIN_SSHRAF32(const int16_t& options, const double* points, const int32_t& n, const double& spacing,
                  const double& dx, const double& dy, const int16_t& style_word) {
    if (n < 3 || points == nullptr) return;
    double d = spacing, ux = dx, uy = dy;
    // The low byte is the mode and the higher bits are options, so 259 means cross hatching with
    // rings.
    int mode = options & 0xFF;
    const float pixel = PIXFAK(int16_t{1});
    // Lines no more than a pixel apart become a solid fill, 0.8 pixel apart and parallel to an
    // axis. Mode 0 then prevents a second pass and alternating styles.
    if (!(d > pixel)) {
        d = 0.8 * pixel;
        const bool along_y = (options & kAlongYBit) != 0;
        ux = along_y ? 0.0 : 1.0;
        uy = along_y ? 1.0 : 0.0;
        mode = 0;
    }
    if (!(d > 0.0) || !std::isfinite(ux) || !std::isfinite(uy)) return;
    std::vector<double> copy(points, points + 2 * static_cast<size_t>(n));
    const std::vector<Ring> rings = rings_of(copy, n, (options & kRingsBit) != 0);
    if (rings.empty() || rings.front().count < 3) return;
    pass(copy, rings, d, ux, uy, mode, style_word);
    // The second pass works on the same copy, including the vertices nudged by the first.
    if (mode == kModeCross) pass(copy, rings, d, -uy, ux, mode, style_word);
}
