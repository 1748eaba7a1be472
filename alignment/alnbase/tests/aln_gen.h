// Alignments made from curvature laws: each element is integrated with our
// own Runge-Kutta stepper from its curvature along the arc length, so the
// main points and every point between them are known independently of the
// library's series and integrations. Directions are radians from east
// towards north; a positive curvature turns right.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "velk/le.h"

namespace aln_gen {

inline const double kPi = std::acos(-1.0);

// Share of the curvature change reached at u = s/L for a transition kind.
inline double law(int kind, double u) {
    switch (kind) {
        case 2: return 1 - (1 - u) * (1 - u);
        case 3: return 3 * u * u - 2 * u * u * u;
        case 4: return 1.5 * u - 0.5 * u * u * u;
        case 5: return u <= 0.5 ? 2 * u * u : -1 + 4 * u - 2 * u * u;
        case 6: return u - std::sin(2 * kPi * u) / (2 * kPi);
        case 9: return 0.5 * (1 - std::cos(kPi * u));
        default: return u;  // the clothoid
    }
}

struct Element {
    int16_t type = 0;               // signed as stored
    double length = 0;              // arc length
    double r_start = 0;             // radius stored at the start (0 straight)
    double parameter = 0;           // A for a clothoid, signed L for a transition
    double k_start = 0, k_end = 0;  // curvature at both ends (signed)
    int kind = 0;                   // curvature law; 0 linear (clothoid)
    bool from_end = false;          // the law runs from the element's end
    double curvature(double s) const {
        if (std::abs(type) == 0) return 0;
        if (std::abs(type) == 1) return k_start;
        const double u = s / length;
        if (from_end) return k_start + (k_end - k_start) * (1 - law(kind, 1 - u));
        return k_start + (k_end - k_start) * law(kind, u);
    }
};

struct State {
    double station = 0, e = 0, n = 0, dir = 0;
};

// State after s metres along the element (RK4 on direction and position).
inline State advance(const Element& el, const State& at, double s, int steps = 0) {
    if (steps == 0) steps = std::max(8, static_cast<int>(std::ceil(std::fabs(s) / 0.05)));
    State st = at;
    const double h = s / steps;
    double sig = 0;
    for (int i = 0; i < steps; ++i) {
        auto f = [&](double sg, double d, double& de, double& dn, double& dd) {
            de = std::cos(d);
            dn = std::sin(d);
            dd = -el.curvature(sg);
        };
        double e1, n1, d1, e2, n2, d2, e3, n3, d3, e4, n4, d4;
        f(sig, st.dir, e1, n1, d1);
        f(sig + h / 2, st.dir + h / 2 * d1, e2, n2, d2);
        f(sig + h / 2, st.dir + h / 2 * d2, e3, n3, d3);
        f(sig + h, st.dir + h * d3, e4, n4, d4);
        st.e += h / 6 * (e1 + 2 * e2 + 2 * e3 + e4);
        st.n += h / 6 * (n1 + 2 * n2 + 2 * n3 + n4);
        st.dir += h / 6 * (d1 + 2 * d2 + 2 * d3 + d4);
        sig += h;
    }
    st.station = at.station + s;
    return st;
}

inline double curv(double r) { return r != 0 ? 1 / r : 0; }

inline Element straight(double len) { return Element{0, len, 0, 0, 0, 0, 0, false}; }
inline Element arc(double r, double len) {
    return Element{static_cast<int16_t>(r > 0 ? 1 : -1), len, r, 0, curv(r), curv(r), 0, false};
}
// Clothoid from radius r1 to r2 (0 a straight), |curvature| growing or falling.
inline Element clothoid(double r1, double r2, double a) {
    const double k1 = curv(r1), k2 = curv(r2);
    const double len = a * a * std::fabs(std::fabs(k2) - std::fabs(k1));
    const double side = (r1 != 0 ? r1 : r2) > 0 ? 1 : -1;
    const bool falling = std::fabs(k2) < std::fabs(k1);
    return Element{static_cast<int16_t>(2 * side), len, r1, falling ? -a : a, k1, k2, 0, false};
}
// Transition of a kind (element type kind + 2) from r1 to r2; one of them
// may be 0. Falling curvature is set out from the element's end.
inline Element transition(int kind, double r1, double r2, double len) {
    const double k1 = curv(r1), k2 = curv(r2);
    const double side = (r1 != 0 ? r1 : r2) > 0 ? 1 : -1;
    const bool falling = std::fabs(k2) < std::fabs(k1);
    Element el{static_cast<int16_t>((kind + 2) * side), len, r1, falling ? -len : len, k1, k2, kind, falling};
    if (falling) {
        // Described from its end: the law runs from k2 (zero) backwards to k1.
        el.k_start = k1;
        el.k_end = k2;
    }
    return el;
}

using Record = std::array<uint8_t, 114>;

inline Record record(const Element& el, const State& at) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(el.type));
    velk::put_f64(&r[8], at.station);
    velk::put_f64(&r[32], at.e);
    velk::put_f64(&r[40], at.n);
    velk::put_f64(&r[48], el.r_start);
    velk::put_f64(&r[64], el.parameter);
    velk::put_f64(&r[76], at.dir);
    return r;
}

struct Alignment {
    std::vector<Element> elements;
    std::vector<State> starts;  // one per element, and the end
    std::vector<Record> records;
};

inline Alignment build(const std::vector<Element>& elements, State start) {
    Alignment a;
    a.elements = elements;
    State st = start;
    for (const Element& el : elements) {
        a.starts.push_back(st);
        a.records.push_back(record(el, st));
        st = advance(el, st, el.length);
    }
    a.starts.push_back(st);
    Element end;
    end.type = 13;
    a.records.push_back(record(end, st));
    return a;
}

// A random alignment of curve groups: straight, entry transition (or
// clothoid), arc, exit transition, with both sides of curves and the kinds
// whose curvature laws are given.
inline std::vector<Element> random_elements(std::mt19937& rng, int groups) {
    std::uniform_real_distribution<double> u(0, 1);
    const int kinds[] = {0, 2, 3, 4, 5, 6, 9};
    std::vector<Element> out;
    for (int g = 0; g < groups; ++g) {
        out.push_back(straight(20 + 80 * u(rng)));
        const double side = u(rng) < 0.5 ? -1 : 1;
        const double r = side * (150 + 600 * u(rng));
        const int kin = kinds[static_cast<size_t>(rng() % 7)];
        const int kout = kinds[static_cast<size_t>(rng() % 7)];
        const double len = 30 + 60 * u(rng);
        out.push_back(kin == 0 ? clothoid(0, r, std::sqrt(len * std::fabs(r))) : transition(kin, 0, r, len));
        out.push_back(arc(r, 20 + 100 * u(rng)));
        if (u(rng) < 0.3) {
            // A second, tighter arc joined by a transition between radii.
            const double r2 = r * 0.6;
            const int kb = kinds[static_cast<size_t>(1 + rng() % 6)];
            out.push_back(kb == 2 ? clothoid(r, r2, std::sqrt(40 / std::fabs(1 / r2 - 1 / r)))
                                  : transition(kb, r, r2, 40));
            out.push_back(arc(r2, 30));
            const int ke = kout == 2 ? 3 : kout;
            const double len2 = 30 + 40 * u(rng);
            out.push_back(ke == 0 ? clothoid(r2, 0, std::sqrt(len2 * std::fabs(r2))) : transition(ke, r2, 0, len2));
        } else {
            // The quadratic ramp only leaves a straight; it is not set out from its end.
            const int ke = kout == 2 ? 3 : kout;
            const double len2 = 30 + 60 * u(rng);
            out.push_back(ke == 0 ? clothoid(r, 0, std::sqrt(len2 * std::fabs(r))) : transition(ke, r, 0, len2));
        }
    }
    out.push_back(straight(50));
    return out;
}

}  // namespace aln_gen
