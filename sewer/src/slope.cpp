// Slope hatching: edges and alternating long and short strokes pointing
// from the top edge towards the bottom edge.
#include "kanal/slope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kanal/geometry.h"
#include "plot/plot.h"

int16_t BOE_INI(const int16_t& /*mode*/, BOE_SATZ& r) {
    std::memset(&r, 0, sizeof r);
    r.pen = 1;
    r.spacing = 0.2f;
    return 0;
}

void BOE_PLO(const int16_t& flags, const BOE_SATZ& r) {
    const float* d = r.direction;
    float l0 = 0;
    LAENG4(d[0], d[1], d[2], d[3], l0);
    if (!(l0 > 0)) return;
    float s = 0, c = 0;
    HWINK(d[0], d[1], d[2], d[3], s, c);
    // The strokes go to the side of P1 nearer the bottom edge.
    float rx = 0, ry = 0, lx = 0, ly = 0;
    ABSTXY(r.length, s, c, r.x[0], r.y[0], rx, ry);
    ABSTXY(-r.length, s, c, r.x[0], r.y[0], lx, ly);
    float to_right = 0, to_left = 0;
    LAENG4(rx, ry, r.x[2], r.y[2], to_right);
    LAENG4(lx, ly, r.x[2], r.y[2], to_left);
    const float k = to_right > to_left ? -1.0f : 1.0f;
    const bool styled = (flags & 2) != 0;
    const int16_t move = 0, draw = 1;
    if (styled) PSTIFT(r.pen);
    if ((r.flags & 2) == 0) {
        if (styled) PSTRI(r.edge_type);
        PPLOT(r.x[0], r.y[0], move);
        PPLOT(r.x[1], r.y[1], draw);
        PPLOT(r.x[2], r.y[2], move);
        PPLOT(r.x[3], r.y[3], draw);
    }
    if (styled) PSTRI(r.hatch_type);
    float top = 0;
    LAENG4(r.x[0], r.y[0], r.x[1], r.y[1], top);
    // No spacing, no strokes; the count is bounded for a spacing far below
    // the edge's length.
    if (!(r.spacing > 0) || !(top > 0)) return;
    const double n = std::trunc(double{top} / r.spacing);
    const double passes = std::min(std::trunc(n / 2) + 1, 1.0e7);
    const int16_t fixed = 0;
    float f = -r.spacing;
    auto stroke = [&](float along) {
        float ax = 0, ay = 0, bx = 0, by = 0;
        LIN_TEI4(fixed, f, r.x[0], r.y[0], r.x[1], r.y[1], ax, ay);
        ABSTXY(k * along, s, c, ax, ay, bx, by);
        PPLOT(ax, ay, move);
        PPLOT(bx, by, draw);
    };
    // False at the end of the edge, or where the spacing no longer moves on.
    auto step = [&] {
        const float before = f;
        f += r.spacing;
        return f < top && f != before;
    };
    for (double pass = 0; pass < passes; ++pass) {
        if (!step()) break;
        if (pass > 0 || (flags & 1) == 0) stroke(r.length);
        if (!step()) break;
        stroke(r.length * 0.5f);
    }
}
