// Characteristic points of a turnout: the constructions of turnouts with one
// branch (straight or curved main track, with a change point or a
// transition inside the turnout) and of crossings and slips.
#include <cmath>

#include "alnbase/geom.h"
#include "geom_internal.h"
#include "weiche/geometry.h"
#include "weiche/plane.h"

namespace weiche {
namespace {

const double kPi = std::acos(-1.0);

Point start_of(const Pwei& r) { return Point{r.werw, r.wehw, r.wetawi}; }

double side_angle(int which, double angle, const Pwei& r) {
    side(which, angle, r);
    return angle;
}

// Kind 1 on a straight main track without transition.
Point kind1(int p, const Pwei& r, int& status) {
    const Point p0 = start_of(r);
    const double d = std::fabs(r.wed);
    double a = r.wetla + (bit(r.wetyp, 10) ? d : 0.0);
    if (p == 7) a = d;
    Point q = along(p0, a, p0.t);
    q.t = p0.t;
    if (p == 0) {
        q = along(q, r.webla - a, p0.t);
    } else if (p == 4) {
        q = along(q, part_lengths(r).b1 - d, p0.t);
    } else if (p == 2 || p == 3) {
        // The branch leg x follows from the law of cosines: wec is the side opposite alpha and b1
        // the other leg, so x = b1 * cos(alpha) + root. With b1 = 10, cos(alpha) = 0.8 and wec =
        // 10, w is 8, qq is 100 + 64 - 100 = 64 and x is 16.
        const float b1 = part_lengths(r).b1;
        const double alpha = acot(r.weneil);
        q.t = p0.t + alpha;
        const float s = static_cast<float>(std::sin(std::fabs(alpha) / 2)) * b1;
        double w = b1, root = 0;
        // When wec matches the chord between two equal legs, 2 * b1 * sin(alpha / 2), to within
        // 0.0002, x is b1 itself and no root is needed.
        if (std::fabs(s - 0.5 * r.wec) >= 0.0001) {
            w = std::cos(std::fabs(alpha)) * b1;
            const double qq = static_cast<double>(r.wec) * r.wec + w * w - static_cast<double>(b1) * b1;
            // wec is too short to reach from the end of b1 to the branch line: no triangle exists
            // and the caller gets status 1.
            if (qq < 0) {
                status = 1;
                return Point{};
            }
            root = std::sqrt(qq);
        }
        q = along(q, root + w, q.t);
        if (p == 3 && d > 0) q = along(q, -d, q.t);
    }
    q.t = RIWINK(q.t, 0.0);
    return q;
}

// Kind 0 without transition: the main track may be an arc given by its tangents.
Point kind0(int p, const Pwei& r) {
    const Point p0 = start_of(r);
    const bool basic = bit(r.wetyp, 0) && bit(r.wetyp, 3) && !bit(r.wetyp, 2) && r.wengrf > std::fabs(r.weneil);
    const bool straight_end = straight_branch_end(r);
    const Parts parts = part_lengths(r);
    // An arc with tangent length m turns by 2 * atan(m / R), so half of webla on each tangent
    // makes the tangent polygon webla long. m = 100 and weras = 100 give a quarter turn.
    double m = r.webla * 0.5;
    if ((basic && !straight_end && (p == 2 || p == 3)) || p == 4) m = r.wetla;
    double delta = 0;
    if (r.weras != 0) delta = side_angle(1, 2 * std::atan(m / r.weras), r);
    Point q = along(p0, m, p0.t);
    q.t = p0.t + delta;
    // Main-track points follow the tangent polygon: m2 on the start heading, then m2 on the turned
    // one. With weras = 0 there is no turn and both pieces form one straight of 2 * m2.
    if (p == 0 || p == 4) {
        double m2 = m;
        if (p == 4 && basic) {
            m2 = (parts.b1 + r.wetla) * 0.5;
            q = along(p0, m2, p0.t);
            q.t = p0.t + (r.weras != 0 ? side_angle(1, 2 * std::atan(m2 / r.weras), r) : 0.0);
        } else if (p == 4) {
            q = along(p0, r.wetla, p0.t);
            m2 = r.wetla;
        }
        q = along(q, m2, q.t);
    } else if (p == 1) {
        q = along(p0, r.wetla, p0.t);
        q.t = p0.t + delta;
    } else if ((p == 2 || p == 3) && r.weras == 0 && r.werase == 0) {
        q = along(p0, r.wetla, p0.t);
        q.t = p0.t;
        if (r.weneil != 0) q.t += acot(r.weneil);
        q = along(q, std::fabs(r.wed) + r.wetla, q.t);
    } else if (p == 2 || p == 3) {
        const double k = round5(std::fabs(r.wed) + r.wetla);
        double m3 = m - k;
        if (basic && straight_end) {
            q.t -= delta;
            m3 = r.wetla - 0.5 * r.webla;
        }
        q = along(q, m3, q.t);
        if (basic && straight_end) q.t += delta;
        if (r.weneil != 0) q.t += acot(r.weneil);
        q = along(q, k, q.t);
    }
    // With a straight branch end, point 3 is found by going back from point 2 over |wed|. Half of
    // it on each tangent reproduces the arc of radius werase; with werase = 0, delta3 stays 0 and
    // both halves lie on one line.
    if (p == 3 && straight_end) {
        const double h = 0.5 * std::fabs(r.wed);
        q = along(q, -h, q.t);
        double delta3 = 0;
        if (r.werase != 0) {
            bool inside = false, outside = false;
            inside_outside(r, inside, outside);
            delta3 = with_sign(2 * std::atan(h / std::fabs(r.werase)), outside ? -r.weneil : r.weneil);
        }
        q.t -= delta3;
        q = along(q, -h, q.t);
    }
    q.t = RIWINK(q.t, 0.0);
    return q;
}

// An arc from p with tangent length t_len and deflection tau.
Point arc_by_tangents(Point p, double t_len, double tau) {
    Point q = along(p, t_len, p.t);
    q = along(q, t_len, p.t + tau);
    q.t = p.t + tau;
    return q;
}

// Local transition coordinates placed at a frame.
Point place(Point frame, double u, double v, double dt) {
    return Point{frame.e + u * std::cos(frame.t) + v * std::sin(frame.t),
                 frame.n + v * std::cos(frame.t) - u * std::sin(frame.t), RIWINK(frame.t, dt)};
}

Point main_transition_at(Point frame, const Pwei& r) {
    int st = 0;
    const Transition tr = transition_parameters(0, r, st);
    double t = frame.t, u = 0, v = 0, dt = 0;
    int16_t status = 0;
    WEUKOR(static_cast<int16_t>(r.weutyp), tr.r1, tr.r2, tr.l, tr.l1, tr.l2, tr.a, t, frame.e, frame.n, u, v, dt,
           status);
    // WEUKOR puts the turn into t instead of dt when the curvature falls along the transition, so
    // the frame must take over the returned heading before the offsets are placed in it.
    frame.t = t;
    return place(frame, u, v, dt);
}

Point branch_transition_at(Point frame, const Pwei& r) {
    int st = 0;
    const Transition tr = transition_parameters(2, r, st);
    double t = frame.t, u = 0, v = 0, dt = 0;
    int16_t status = 0;
    WEUKOR(static_cast<int16_t>(r.weutyp), tr.r1, tr.r2, tr.l, tr.l1, tr.l2, tr.a, t, frame.e, frame.n, u, v, dt,
           status);
    frame.t = t;
    return place(frame, u, v, dt);
}

// Main-track end (0), change point (5) or branch change point (6) of a
// turnout with a transition inside it.
Point with_transition(int p, const Pwei& r) {
    const Point p0 = start_of(r);
    // Without a change point the transition begins at the turnout start, and its end is returned
    // whatever p is.
    if (r.wesua == 0) return main_transition_at(p0, r);
    if (r.weras == 0 && r.werase == 0) return Point{};
    if (r.weras == 0) {
        const Point p5{along(p0, r.wesua, p0.t).e, along(p0, r.wesua, p0.t).n, p0.t};
        if (p == 5) return p5;
        if (p == 6) {
            if (r.weraz == 0) return p0;
            // An arc of length wesua on radius weraz turns by wesua / weraz, and its tangent
            // length is |R| * tan(tau / 2). A length of 20 on radius 200 gives tau = 0.1 and a
            // tangent of about 10.01.
            const double tau = with_sign(r.wesua / r.weraz, r.weneil);
            const double t_len = std::fabs(r.weraz * std::tan(tau / 2));
            return arc_by_tangents(p0, t_len, tau);
        }
        return main_transition_at(p5, r);
    }
    if (r.werase == 0) {
        if (p == 6) return branch_transition_at(p0, r);
        const Point q = main_transition_at(p0, r);
        if (p == 5) return q;
        Point end = along(q, r.webla - r.wesua, q.t);
        end.t = q.t;
        return end;
    }
    // With both radii set, the sign of wesua picks the order: positive puts the transition first
    // and the arc after it, negative the arc first and the transition behind it.
    if (r.wesua > 0) {
        if (p == 6) return branch_transition_at(p0, r);
        const Point p5 = main_transition_at(p0, r);
        if (p == 5) return p5;
        const double tau = side_angle(2, (r.webla - std::fabs(r.wesua)) / r.werase, r);
        return arc_by_tangents(p5, std::fabs(r.werase * std::atan(tau / 2)), tau);
    }
    if (p == 6) {
        int st = 0;
        const double rb = branch_radius(radius_key(1, r), r, st);
        if (rb == 0) return p0;
        const double tau = with_sign(std::fabs(r.wesua) / std::fabs(rb), r.weneil);
        return arc_by_tangents(p0, std::fabs(rb * std::tan(tau / 2)), tau);
    }
    const double tau = side_angle(1, std::fabs(r.wesua) / r.weras, r);
    const Point p5 = arc_by_tangents(p0, std::fabs(r.weras * std::atan(tau / 2)), tau);
    if (p == 5) return p5;
    return main_transition_at(p5, r);
}

// Main-track end (0) or change point (5) with a change point but no transition.
Point with_change_point(int p, const Pwei& r) {
    const Point p0 = start_of(r);
    if (r.weras == 0) {
        Point p5 = along(p0, r.wesua, p0.t);
        p5.t = p0.t;
        if (p == 5) return p5;
        // The rest beyond wesua is halved into two tangents. With webla = 60 and wesua = 20, m is
        // 20: the bend lies 40 from the start and the end 20 further on the turned heading.
        const double m = (r.webla - r.wesua) * 0.5;
        Point q = along(p0, r.wesua + m, p0.t);
        q.t = p0.t + (r.werase != 0 ? side_angle(2, 2 * std::atan(m / r.werase), r) : 0.0);
        q = along(q, m, q.t);
        return q;
    }
    if (r.werase == 0) {
        const double tau = side_angle(1, std::fabs(r.wesua / r.weras), r);
        const double t_len = std::fabs(r.weras) * std::tan(std::fabs(tau) / 2);
        const Point p5 = arc_by_tangents(p0, t_len, tau);
        if (p == 5) return p5;
        // webla is measured along the tangents here: the first takes t_len up to the bend, and the
        // remaining webla - t_len runs on the turned heading.
        Point q = along(p0, t_len, p0.t);
        q = along(q, r.webla - t_len, p0.t + tau);
        q.t = p0.t + tau;
        return q;
    }
    const double tau = side_angle(1, r.wesua / r.weras, r);
    const double t1 = std::fabs(r.weras * std::tan(tau / 2));
    const Point p5 = arc_by_tangents(p0, t1, tau);
    if (p == 5) return p5;
    const double m = std::fabs(r.webla - 2 * t1) * 0.5;
    return arc_by_tangents(p5, m, side_angle(2, 2 * std::atan(m / r.werase), r));
}

// The first arc of a branch with a straight end when the main end is curved.
Point branch_first_arc(const Pwei& r) {
    const Point p0 = start_of(r);
    double angle = 0, t_len = round4(r.wetla);
    if (r.weras == 0) {
        angle = acot(r.weneil);
    } else {
        int st = 0;
        const double r1 = branch_radius(radius_key(1, r), r, st);
        if (r1 != 0) {
            const bool basic = bit(r.wetyp, 0) && bit(r.wetyp, 3) && !bit(r.wetyp, 2) && r.wengrf > std::fabs(r.weneil);
            bool inside = false, outside = false;
            inside_outside(r, inside, outside);
            const double m = 0.5 * round4(r.webla);
            const double k = std::fabs(r.wed) + round4(r.wetla);
            const double phi = 2 * std::atan(m / std::fabs(r.weras));
            double psi = basic ? 0.0 : -phi;
            const double q = basic ? r.wetla - 0.5 * r.webla : m - k;
            double x = m + std::cos(psi) * q;
            if (basic) psi -= phi;
            const double alpha = with_sign(acot(std::fabs(r.weneil)), outside ? -psi : psi);
            psi += alpha;
            x += std::cos(psi) * k;
            psi -= kPi / 2;
            x += std::cos(psi) * std::fabs(r.weras);
            // Distance between the centres of the main and branch arcs: the difference of the
            // radii when the branch curves inside the main track, otherwise their sum.
            const double reach = inside ? std::fabs(r.weras) - std::fabs(r1) : std::fabs(r.weras) + std::fabs(r1);
            // The sine is held to at most 1, since asin gives NaN beyond it. A reach of 0 takes
            // 2.0 and so ends at a right angle too, without a division by zero.
            const double ratio = reach != 0 ? std::fabs(x) / reach : 2.0;
            angle = std::asin(ratio > 1 ? 1.0 : ratio);
            t_len = std::fabs(r1) * std::tan(angle / 2);
        }
    }
    return arc_by_tangents(p0, t_len, with_sign(angle, r.weneil));
}

// Points 1 to 4 from the main-track end.
Point branch_completion(int p, Point end, const Pwei& r) {
    const bool basic = bit(r.wetyp, 0) && bit(r.wetyp, 3) && !bit(r.wetyp, 2) && r.wengrf > std::fabs(r.weneil);
    // p1 is reached by going back from the end along its tangent. Outside the basic form, wed = 10
    // and wetla = 20 make b = 30; in the basic form it is webla less wetla.
    const double b = basic ? r.webla - round4(r.wetla) : round4(std::fabs(r.wed)) + round4(r.wetla);
    Point p1 = along(end, -b, end.t);
    p1.t = end.t;
    if (p == 1) return p1;
    if (p == 4) {
        Point q = along(p1, round4(r.wetla), end.t);
        q.t = end.t;
        return q;
    }
    const double t = end.t + acot(r.weneil);
    Point p2 = along(p1, round4(std::fabs(r.wed)) + round4(r.wetla), t);
    p2.t = t;
    if (p == 2 || !straight_branch_end(r)) return p2;
    if (r.werase == 0) {
        Point q = along(p2, -round4(std::fabs(r.wed)), t);
        q.t = t;
        return q;
    }
    return branch_first_arc(r);
}

// The branch change point of a turnout with a change point.
Point branch_change_point(const Pwei& r, Point main_end) {
    const Point p0 = start_of(r);
    int st = 0;
    const double r1 = with_sign(branch_radius(radius_key(1, r), r, st), r.weneil);
    const double r2 = with_sign(branch_radius(radius_key(2, r), r, st), r1);
    const Point q = branch_completion(straight_branch_end(r) ? 3 : 2, main_end, r);
    const double c1e = p0.e + r1 * std::cos(p0.t), c1n = p0.n - r1 * std::sin(p0.t);
    const double c2e = q.e + r2 * std::cos(q.t), c2n = q.n - r2 * std::sin(q.t);
    // Coinciding centres give no direction towards a touching point, and with a straight branch
    // end point 3 already serves as the change point.
    if (std::hypot(c2e - c1e, c2n - c1n) < 1.0e-5 || straight_branch_end(r)) return q;
    double a = K_RIWI(c1e, c1n, c2e, c2n);
    // Circles touching from inside meet on the line through their centres, beyond the centre of
    // the smaller one. With c1 at 0, |r1| = 100, c2 at 40 and |r2| = 60 the point is 40 + 60 =
    // 100. If the first circle is the smaller, the direction has to be reversed.
    if (std::fabs(r1) < std::fabs(r2)) a += kPi;
    Point p6 = along(Point{c2e, c2n, 0}, std::fabs(r2), a);
    // The heading is square to the radius: a quarter turn on for a right-hand arc (r1 > 0), a
    // quarter turn back for a left-hand one.
    p6.t = RIWINK(a, r1 > 0 ? kPi / 2 : -kPi / 2);
    return p6;
}

// Crossings and slips.
Point crossing(int p, const Pwei& r) {
    const int kind = kind_of(r.wetyp);
    const Parts parts = part_lengths(r);
    const double ag = acot(r.wengrf), al = acot(r.weneil), ar = acot(r.weneir);
    const double sgn = r.weneil < 0 ? -1.0 : 1.0;
    bool f = kind == 2 || kind == 3;
    Point ref = start_of(r);
    // Numbers from 100 on ask for a point measured from the turnout start: for kind 4 the shift of
    // ref and the test for straight legs are passed over, so 104 is point 4 without them.
    if (p >= 100) {
        p -= 100;
    } else if (kind == 4 && (p < 6 || p > 9)) {
        // Even points take the end lying d6 ahead of the start, odd ones the end d5 behind it. The
        // sign of weneil sets the side to which a leg that is not straight turns.
        if (p % 2 == 0) {
            const bool straight = bit(r.wetyp, 9);
            f = f || straight;
            ref = along(ref, parts.d6, straight ? ref.t : ref.t + sgn * std::fabs(ag));
        } else {
            const bool straight = bit(r.wetyp, 8);
            f = f || straight;
            ref = along(ref, parts.d5, straight ? ref.t + kPi : ref.t + kPi + sgn * std::fabs(ag));
        }
    }
    const bool slip_b2 = bit(r.wetyp, 2);
    double delta = 0;
    switch (p) {
        case 0:
        case 4: delta = f ? 0.0 : sgn * (std::fabs(ag) - std::fabs(ar)); break;
        case 1:
        case 5: delta = f ? kPi : sgn * std::fabs(ag) + kPi - al; break;
        case 2:
            if (kind == 2 && r.weraz != 0 && r.weulaa != 0)
                delta = 2 * std::asin(0.5 * r.wenei2 / r.weulaa);
            else if (!f)
                delta = sgn * std::fabs(ag);
            else
                delta = kind == 4 ? sgn * std::fabs(ar) : al;
            break;
        case 3:
            if (kind == 2 && r.weraz != 0 && r.wetla != 0)
                delta = kPi + 2 * std::asin(0.5 * r.weulae / r.wetla);
            else
                delta = f ? kPi + al : kPi + sgn * std::fabs(ag);
            break;
        case 6:
            if (!slip_b2)
                delta = (r.weneil < 0) == (r.wengrf < 0) ? kPi - 0.5 * ag : kPi - 1.5 * ag;
            else
                delta = r.weneil < 0 ? kPi - 1.5 * ag : kPi - 0.5 * ag;
            break;
        case 7:
            if (!slip_b2)
                delta = (r.weneil < 0) == (r.wengrf < 0) ? 1.5 * ag : 0.5 * ag;
            else
                delta = r.weneil < 0 ? 0.5 * ag : 1.5 * ag;
            break;
        case 8: delta = r.weneil < 0 ? kPi + 0.5 * ag : kPi + 1.5 * ag; break;
        case 9: delta = r.weneil < 0 ? -1.5 * ag : -0.5 * ag; break;
        case 10: delta = kind <= 3 ? 0.5 * al : (f ? sgn * std::fabs(ar) : sgn * std::fabs(ag)); break;
        case 11: delta = kind <= 3 ? kPi + 0.5 * al : (f ? kPi + al : kPi + sgn * std::fabs(ag)); break;
        default: break;
    }
    double d = r.wetla;
    if (kind == 2) {
        if (p == 4 || p == 5) d = 0;
        if ((p == 0 || p == 2) && r.weraz != 0) d = parts.b2;
    } else if (kind == 3) {
        if (p <= 3) {
            d = r.wetla + r.wed;
            if (bit(r.wetyp, 0) && bit(r.wetyp, 7)) {
                // Without bit 11, points 0 and 3 lie at b1 and points 1 and 2 at wetla; with bit
                // 11 the pairs change places.
                const bool outer_b1 = (p == 0 || p == 3) != bit(r.wetyp, 11);
                d = outer_b1 ? parts.b1 : r.wetla;
            }
        } else if (p >= 10) {
            d = r.wetla * 5.0 / 6.0;
        }
    } else {
        const bool b8 = bit(r.wetyp, 8), b9 = bit(r.wetyp, 9);
        switch (p) {
            case 0: d = b9 ? parts.b2 : r.weulaa + r.weulae; break;
            case 1: d = b8 ? std::fabs(parts.b1) : r.wetla + r.wed; break;
            case 2: d = b9 ? r.weulaa + r.weulae : parts.b2; break;
            case 3: d = b8 ? r.wetla + r.wed : parts.b1; break;
            case 4:
            case 10: d = std::min(r.weulaa, parts.b2); break;
            default:
                if (p >= 12) d = 0;
                break;
        }
    }
    const double t = ref.t + delta;
    Point q = along(ref, d, t);
    q.t = RIWINK(t, 0.0);
    return q;
}

}  // namespace

Point characteristic_point(int point, const Pwei& r, int& status) {
    status = 0;
    const int kind = kind_of(r.wetyp);
    if (kind >= 2) return crossing(point, r);
    if (point > 6 && !(kind == 1 && r.weulaa != 0 && bit(r.wetyp, 10))) {
        status = 1;
        return Point{};
    }
    if (point < 0) {
        status = 1;
        return Point{};
    }
    // A change point needs a length wesua and at least one radius; with both radii 0 there is no
    // curvature to change.
    const bool change = r.wesua != 0 && (r.weras != 0 || r.werase != 0);
    if (!change && r.weutyp < 0) return kind == 1 ? kind1(point, r, status) : kind0(point, r);
    // Points 1 to 4 are built back from the main-track end, so that end is computed first, under
    // number 0.
    const int main_point = point >= 1 && point <= 4 ? 0 : point;
    Point q;
    // wesua = 0 gets here only with weutyp >= 0, because the case with neither a change point nor
    // a transition has returned above.
    if (r.wesua == 0 || r.weutyp >= 0) {
        q = with_transition(main_point, r);
    } else {
        q = with_change_point(main_point == 6 ? 0 : main_point, r);
        // branch_change_point needs the main-track end as its input, which is why 6 was asked for
        // as 0.
        if (point == 6) q = branch_change_point(r, q);
    }
    if (point >= 1 && point <= 4) q = branch_completion(point, q, r);
    q.t = RIWINK(q.t, 0.0);
    return q;
}

Transition transition_parameters(int mode, const Pwei& r, int& status) {
    Transition tr;
    status = 0;
    if (mode == 0) {
        bool inside = false, outside = false;
        inside_outside(r, inside, outside);
        tr.r1 = with_sign(r.weras, r.weneil);
        tr.r2 = with_sign(r.werase, r.weneil);
        if (outside) {
            tr.r1 = -tr.r1;
            tr.r2 = -tr.r2;
        }
        tr.l = r.weulaa;
    } else {
        int st1 = 0, st2 = 0;
        tr.r1 = with_sign(branch_radius(radius_key(1, r), r, st1), r.weneil);
        tr.r2 = with_sign(branch_radius(radius_key(2, r), r, st2), r.weneil);
        status = st1 != 0 ? st1 : st2;
        tr.l = r.weulae;
    }
    // l is made negative where the curvature falls, that is from the tighter radius to the wider
    // one or to a straight, whose radius is 0.
    if ((tr.r1 != 0 && std::fabs(tr.r1) < std::fabs(tr.r2)) || tr.r2 == 0) tr.l = -tr.l;
    // l1 is the clothoid length at which r1 is reached, l2 the one for r2. From 400 to 200 over
    // 50, l1 = |200 * 50 / (200 - 400)| = 50, l2 = 100 and a = sqrt(200 * 100), about 141.4; a * a
    // / l1 gives 400 again. Equal radii are left out, as they would divide by zero.
    if (tr.r1 != 0 && tr.r1 != tr.r2) tr.l1 = std::fabs(tr.r2 * tr.l / (tr.r2 - tr.r1));
    tr.l2 = tr.l1 + tr.l;
    tr.a = std::sqrt(std::fabs((tr.r2 != 0 ? tr.r2 : tr.r1) * tr.l2));
    const double s = tr.r2 != 0 ? tr.r2 : tr.r1;
    tr.l1 = with_sign(tr.l1, s);
    tr.l2 = with_sign(tr.l2, s);
    tr.a = with_sign(tr.a, s);
    return tr;
}

}  // namespace weiche

using namespace weiche;

void EWEPKT(const int16_t& point, const void* record, double& e, double& n, double& t, int16_t& status) {
    int st = 0;
    const Point p = characteristic_point(point, decode_pwei(record), st);
    status = static_cast<int16_t>(st);
    // On failure e, n and t keep the caller's values.
    if (st != 0) return;
    e = p.e;
    n = p.n;
    t = p.t;
}

void WEUPAR(const int16_t& mode, const void* record, double& r1, double& r2, double& l, double& l1, double& l2,
            double& a, int16_t& status) {
    int st = 0;
    const Transition tr = transition_parameters(mode, decode_pwei(record), st);
    r1 = tr.r1;
    r2 = tr.r2;
    l = tr.l;
    l1 = tr.l1;
    l2 = tr.l2;
    a = tr.a;
    status = static_cast<int16_t>(st);
}

void WEUKOR(const int16_t& form, const double& r1, const double& r2, const double& l, const double& l1,
            const double& l2, const double& a, double& t, const double& e, const double& n, double& u, double& v,
            double& dt, int16_t& status) {
    (void)e;
    (void)n;
    status = 0;
    u = v = dt = 0;
    if (form == 0) {
        // Without a clothoid parameter there is nothing to compute: the offsets stay 0 and status
        // stays 0.
        if (a == 0) return;
        // The clothoid from its origin to the lengths l1 and l2, the second
        // point taken in the frame of the first.
        double len1 = 0, tau1 = 0, y1 = 0, x1 = 0, len2 = 0, tau2 = 0, y2 = 0, x2 = 0;
        // a * a / l is the clothoid's radius at length l. The length 0 is its origin, where that
        // division has no value, so the zeros set above stand for it.
        if (l1 != 0) KLOTXY(a * a / l1, a, len1, tau1, y1, x1);
        if (l2 != 0) KLOTXY(a * a / l2, a, len2, tau2, y2, x2);
        const double dx = x2 - x1, dy = y2 - y1;
        v = dx * std::cos(tau1) + dy * std::sin(tau1);
        u = dy * std::cos(tau1) - dx * std::sin(tau1);
        dt = tau2 - tau1;
    } else {
        double c1 = 0, c2 = 0, tau = 0, rs = 0, x = 0, y = 0;
        EBRKOR(int16_t{1}, r1, r2, c1, c2);
        const double length = std::fabs(l);
        EBXYK(form, c1, c2, length, length, tau, rs, x, y, 0.0, 0.0, 0.0);
        v = x;
        u = y;
        dt = tau;
    }
    // A radius of 0 is a straight: the curvature falls when r1 is the tighter.
    if (r1 != 0 && (r2 == 0 || std::fabs(r1) < std::fabs(r2))) {
        // The turn goes into t here and dt becomes 0, so a caller has to use the returned t as the
        // heading of the frame.
        t -= dt;
        dt = 0;
        u = -u;
        v = -v;
    }
}
