// Drawing a symbol: its element list (pairs of symbol units; an x above
// 10000 lifts the pen) scaled, turned and drawn through the segment output
// at the insertion point. A symbol the library cannot deliver is drawn as
// the replacement square, so a missing symbol still shows its place.
#include <algorithm>
#include <cmath>

#include "cad/symbols.h"
#include "internal.h"

using cad::st;

namespace {

constexpr float kPenUp = 1.0E10f;
constexpr float kReplacement[16] = {kPenUp, kPenUp, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                    0.5f,   0.5f,   -0.5f, 0.5f, 0.f,   0.f,   0.5f, 0.5f};

}  // namespace

void GR_SYMBOL(const int16_t& number, const float& x, const float& y, const float& sx, const float& sy, const float& cs,
               const float& sn) {
    const float* pairs = kReplacement;
    int32_t count = 8;
    if (!cad::symbol_points(number, pairs, count)) {
        pairs = kReplacement;
        count = 8;
    }
    // Extent in symbol units (the index record's, as the cache keeps it),
    // scaled; a negative scale swaps its ends. Elements handed in without
    // a library give it themselves.
    float e[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    if (pairs != kReplacement && GR_SYMBMM(number, e[0], e[1], e[2], e[3]) != 1) {
        e[0] = e[1] = 1.0E30f;
        e[2] = e[3] = -1.0E30f;
        for (int32_t i = 0; i < count; ++i) {
            const float u = pairs[2 * i], v = pairs[2 * i + 1];
            if (u > 10000.0f) continue;
            e[0] = std::min(e[0], u), e[1] = std::min(e[1], v);
            e[2] = std::max(e[2], u), e[3] = std::max(e[3], v);
        }
        if (e[0] > e[2]) e[0] = e[1] = e[2] = e[3] = 0;
    }
    const float SX = sx, SY = sy, X = x, Y = y, C = cs, S = sn;
    float xmin = e[0] * SX, xmax = e[2] * SX, ymin = e[1] * SY, ymax = e[3] * SY;
    if (SX < 0) std::swap(xmin, xmax);
    if (SY < 0) std::swap(ymin, ymax);
    if (PLOFAK(xmax - xmin) < 3.0f && PLOFAK(ymax - ymin) < 3.0f) {
        SPUNKT(X, Y, int16_t{2});
        return;
    }
    const cad::View& v = st().view;
    if (C == 1.0f && S == 0.0f) {
        if (X + xmin > v.clip[2] || X + xmax < v.clip[0] || Y + ymin > v.clip[3] || Y + ymax < v.clip[1]) return;
    } else {
        const float corners[4][2] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
        int32_t common = 15;
        bool all_out = true;
        for (const auto& c : corners) {
            const int32_t code = KSEKT(X + c[0] * C - c[1] * S, Y + c[0] * S + c[1] * C);
            all_out = all_out && code != 0;
            common &= code;
        }
        if (all_out && common != 0) return;
    }
    if (count < 1) return;
    GR_POLMOD(int16_t{1});
    bool pen_up = true;
    for (int32_t i = 0; i < count; ++i) {
        const float px = pairs[2 * i], py = pairs[2 * i + 1];
        if (px > 10000.0f) {
            pen_up = true;
            continue;
        }
        const float u = px * SX, w = py * SY;
        SPLOT(X + u * C - w * S, Y + u * S + w * C, pen_up ? int16_t{0} : int16_t{1});
        pen_up = false;
    }
    GR_POLMOD(int16_t{-1});
}
