// Space stations: the conversion table of an alignment's gradient (straight
// grades, parabolas and circular arcs) kept by a RAUMOBJ reader object, and
// the conversion of plan stations to space stations and back.
#include <cmath>
#include <new>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alnbase/geom.h"
#include "chain/chain.h"
#include "internal.h"
#include "messages.h"
#include "screen/registry.h"
#include "velk/ptv.h"

using chain::GraPoint;
using chain::GraWalk;
using chain::RaumElement;
namespace d = chain::detail;

namespace {

constexpr int16_t kRecordSize = 105;

struct Raum {
    std::vector<RaumElement> table;
    bool built = false;
    int16_t current = 1;
};

std::map<const void*, Raum> g_objects;

// Sum of chords of h(x) = g*x + x*x/(2*rs) over steps of 1 from 0 to dist
// (dist may be negative: walking backwards).
double chords(double g, double rs, double dist) {
    const double dir = dist < 0 ? -1.0 : 1.0;
    const double total = std::fabs(dist);
    // Steps of 1; a curve of absurd extent from a damaged file is summed in
    // at most a million steps instead of running without end.
    const double unit = total > 1e6 ? total / 1e6 : 1.0;
    const int steps = static_cast<int>(total / unit + 1);
    auto h = [&](double x) { return g * x + x * x / (2 * rs); };
    double sum = 0, x0 = 0;
    for (int k = 1; k <= steps; ++k) {
        double x1 = dir * std::min<double>(k * unit, total);
        sum += std::hypot(x1 - x0, h(x1) - h(x0));
        x0 = x1;
        if (std::fabs(x1) >= total) break;
    }
    return sum;
}

double grade_of(double dh, double dx) { return dx != 0 ? dh / dx : 0.0; }

// The length along a transition element up to plan distance dist from its
// plan start, by iteration on the transition length; st 11 when it does not
// settle within 50 steps.
double transition_length(const RaumElement& e, double dist, int16_t& st) {
    const double ext = e.plan_end - e.plan_start, len = e.space_end - e.space_start;
    if (ext <= 0 || len <= 0) return dist;
    const double r = std::fabs(e.radius), sign = e.radius < 0 ? -1.0 : 1.0;
    const double ux = e.geo[0], uy = e.geo[2];
    const bool entry = e.type == 3;
    const double a = (entry ? 1.0 : -1.0) * std::sqrt(r * len);
    // Entry: from its start; exit: backwards from its end.
    const double want = entry ? dist : ext - dist;
    double l = want * len / ext;
    for (int step = 0; step < 50; ++step) {
        if (l < 0) l = 0;
        double x = 0, y = 0, tau = 0, ll = 0;
        if (l > 0) KLOTXY(sign * a * a / l, a, ll, tau, y, x);
        const double reached = entry ? x * ux + y * uy : -(x * ux + y * uy);
        const double res = reached - want;
        if (std::fabs(res) < 1e-5) return entry ? l : len - l;
        l -= res * len / ext;
    }
    st = 11;
    return dist;
}

// Space length of element e over plan distance dist from its start.
double space_length(const RaumElement& e, double dist, int16_t& st) {
    switch (e.type) {
        case 3:
        case -3: return transition_length(e, dist, st);
        case 0: {
            const double g = grade_of(e.geo[2], e.geo[0]);
            return std::sqrt(dist * dist + (dist * g) * (dist * g));
        }
        case 1: {
            const double ext = e.plan_end - e.plan_start, t = ext * 0.5, rs = -e.radius;
            const double g1 = grade_of(e.geo[2], e.geo[0]), g2 = grade_of(e.geo[3], e.geo[1]);
            if (dist <= t) return chords(g1, rs, dist);
            const double whole = e.space_end - e.space_start;
            return whole - chords(g2, rs, -(ext - dist));
        }
        case 2: {
            const double s = e.radius;
            const double r = std::fabs(s);
            auto dir = [&](double u) {
                double v = r * r - u * u;
                const double w = (s < 0 ? -1.0 : 1.0) * std::sqrt(v > 0 ? v : 0.0);
                return std::atan2(w, u);
            };
            const double start_dir = std::atan2(e.geo[1], e.geo[0]);
            return r * std::fabs(dir(e.geo[0] + dist) - start_dir);
        }
        default: return dist;
    }
}

// The whole length of a parabola element: both halves towards the middle.
double parabola_length(const RaumElement& e) {
    const double ext = e.plan_end - e.plan_start, t = ext * 0.5, rs = -e.radius;
    const double g1 = grade_of(e.geo[2], e.geo[0]), g2 = grade_of(e.geo[3], e.geo[1]);
    return chords(g1, rs, t) + chords(g2, rs, -t);
}

void append(std::vector<RaumElement>& table, RaumElement& work, int16_t type, double plan_end, const GraPoint& p,
            double radius, double length = -1) {
    RaumElement e{};
    e.type = type;
    e.plan_start = work.plan_end;
    e.space_start = work.space_end;
    e.plan_end = plan_end;
    e.radius = radius;
    if (type == 2) {
        e.geo[0] = p.entry_ext - p.tb - p.cx;
        e.geo[1] = p.h_start - p.cy;
    } else if (type == -3) {
        e.geo[0] = e.geo[1] = p.dx_next;
        e.geo[2] = e.geo[3] = p.dh_next;
    } else {
        e.geo[0] = p.dx_prev;
        e.geo[1] = p.dx_next;
        e.geo[2] = p.dh_prev;
        e.geo[3] = p.dh_next;
    }
    e.space_end = e.space_start;  // for the parabola's own length below
    const double ext = plan_end - e.plan_start;
    int16_t st = 0;
    e.space_end = e.space_start + (length >= 0 ? length : type == 1 ? parabola_length(e) : space_length(e, ext, st));
    table.push_back(e);
    work = e;
}

// Finds the element of a station (space when by_space): 0 inside, 1 before
// the first, 2 after the last.
int16_t find(Raum& r, double x, bool by_space) {
    if (r.table.empty()) return 1;
    int idx = r.current;
    if (idx < 1 || idx > static_cast<int>(r.table.size())) idx = 1;
    // Ranges that overlap would make the search swing: it ends on the
    // element reached after as many steps as the table has elements.
    for (size_t steps = 0;; ++steps) {
        if (steps > r.table.size() + 1) {
            r.current = static_cast<int16_t>(idx);
            return 0;
        }
        const RaumElement& e = r.table[static_cast<size_t>(idx - 1)];
        const double lo = by_space ? e.space_start : e.plan_start, hi = by_space ? e.space_end : e.plan_end;
        if (x < lo) {
            if (idx == 1) {
                r.current = 1;
                return 1;
            }
            --idx;
        } else if (x > hi) {
            if (idx == static_cast<int>(r.table.size())) {
                r.current = static_cast<int16_t>(idx);
                return 2;
            }
            ++idx;
        } else {
            r.current = static_cast<int16_t>(idx);
            return 0;
        }
    }
}

double to_space(Raum& r, double plan, int16_t& index, int16_t& st) {
    const int16_t w = find(r, plan, false);
    index = r.current;
    if (w == 1 || r.table.empty()) return plan;
    const RaumElement& e = r.table[static_cast<size_t>(r.current - 1)];
    if (w == 2) return plan - e.plan_end + e.space_end;
    return e.space_start + space_length(e, plan - e.plan_start, st);
}

int16_t to_plan(Raum& r, double space, double& plan, int16_t& index) {
    const int16_t w = find(r, space, true);
    index = r.current;
    if (w == 1 || r.table.empty()) {
        plan = space;
        return 0;
    }
    const RaumElement& e = r.table[static_cast<size_t>(r.current - 1)];
    if (w == 2) {
        plan = space - e.space_end + e.plan_end;
        return 0;
    }
    double x0 = (e.space_end - space > space - e.space_start) ? e.plan_start + (space - e.space_start)
                                                              : e.plan_end - (e.space_end - space);
    int16_t i = 0, st = 0;
    double r0 = to_space(r, x0, i, st) - space;
    double x1 = x0 + 0.5 * r0;
    for (int step = 0; step < 50; ++step) {
        const double r1 = to_space(r, x1, i, st) - space;
        if (st != 0) return st;
        if (std::fabs(r1) < 1e-8) {
            plan = x1;
            index = i;
            return 0;
        }
        if (r1 == r0) break;
        const double x2 = x1 - (x1 - x0) * r1 / (r1 - r0);
        x0 = x1;
        r0 = r1;
        x1 = x2;
    }
    // Not converged: no result, said as a failed conversion.
    return 11;
}

int16_t build(Raum& r, int16_t axis, int16_t fileno) {
    // A slot another user holds open stays open for that user.
    const bool shared = GRA_HAND(int16_t{0}, axis, fileno) > 0;
    const int16_t slot = GRA_AUF(int16_t{0}, axis, fileno);
    if (slot < 1) return -1;
    const auto close = [&] {
        if (!shared) (void)GRA_ZU(int16_t{0}, slot);  // opened for reading: nothing to lose
    };
    r.table.clear();
    RaumElement work{};
    GraWalk w{};
    double station = 0;
    int16_t mode = 1;
    bool first = true;
    for (;;) {
        const int16_t st = GRA_TSTRI(mode, slot, station, &w);
        mode = 2;
        if (st == 2) break;  // the end of the file
        if (st > 0) {
            // A point line that cannot be read: no table of part of the file.
            close();
            r.table.clear();
            return -1;
        }
        const GraPoint& p = w.point;
        if (first) {
            work.plan_end = work.space_end = p.station;
            first = false;
            continue;
        }
        // Curves the evaluation does not take add nothing: the next
        // point's straight spans their range.
        if (p.kind == 4 || p.kind == 5 || p.kind == 11 || p.kind == 12) continue;
        const double sign = p.dg > 0 ? 1.0 : p.dg < 0 ? -1.0 : 0.0;
        const double radius = -sign * std::fabs(p.par[0]);
        const bool curve = st == 0 || st == -1;
        if (p.kind == 0 || p.kind == 100 || !curve || (p.tb == 0 && p.ta == 0)) {
            append(r.table, work, 0, p.station, p, p.kind == 0 ? 0.0 : radius);
            continue;
        }
        if (p.kind == 1 || p.kind == 2 || p.kind == 3) {
            const double c = p.station - p.tb;
            if (std::fabs(work.plan_end - c) >= 0.0001) append(r.table, work, 0, c, p, 0.0);
            if (p.kind != 3) {
                if (p.tb != 0 && p.ta != 0)
                    append(r.table, work, static_cast<int16_t>(p.kind), p.station + p.ta, p, radius);
                continue;
            }
            if (p.entry_ext != 0) append(r.table, work, 3, c + p.entry_ext, p, radius, p.par[1]);
            // The arc also when the exit has no transition: its range would
            // otherwise be measured along the next straight.
            if (p.ta != 0) append(r.table, work, 2, p.station + p.ta - p.exit_ext, p, radius);
            if (p.exit_ext != 0 && p.ta != 0) append(r.table, work, -3, p.station + p.ta, p, radius, p.par[2]);
        }
    }
    close();
    double start = 0, end = 0;
    int16_t st = 0;
    ACHSAE(axis, start, end, st);
    if (st == 0 && !r.table.empty()) {
        int16_t i = 0, ignored = 0;
        const double diff = to_space(r, start, i, ignored) - start;
        for (RaumElement& e : r.table) {
            e.space_start -= diff;
            e.space_end -= diff;
        }
    }
    r.current = 1;
    r.built = true;
    return 0;
}

int32_t handler_body(const int16_t& message, void* record, void* a, void* b) {
    switch (message) {
        case 0:
            d::set_object_name(record, "RAUMOBJ", 7);
            g_objects[record] = Raum{};
            return 0;
        case 5: return kRecordSize;
        case 9: g_objects.erase(record); return 0;
        default: break;
    }
    Raum& r = g_objects[record];
    switch (message) {
        case d::kMsgSetState: {
            // The current element by its number; the table stays the object's own
            // (see chain.h), so the number must be one of its elements.
            const auto& st = *static_cast<const chain::RaumState*>(a);
            if (st.number < 1 || st.number > static_cast<int>(r.table.size())) return -1;
            r.current = st.number;
            return 0;
        }
        case d::kMsgSetName: {
            const std::string n = d::trimmed(std::string(static_cast<const char*>(a), 13));
            d::set_object_name(record, n.data(), n.size());
            return 0;
        }
        case d::kMsgOpen: return build(r, *static_cast<int16_t*>(a), *static_cast<int16_t*>(b));
        case d::kRaumCount: return static_cast<int32_t>(r.table.size());
        case d::kMsgRelease:
            r.table.clear();
            r.built = false;
            return 0;
        case d::kMsgReset: r = Raum{}; return 0;
        case d::kRaumElement: {
            const int16_t n = *static_cast<int16_t*>(b);
            if (n < 1 || n > static_cast<int>(r.table.size())) return -1;
            r.current = n;
            std::memcpy(a, &r.table[static_cast<size_t>(n - 1)], sizeof(RaumElement));
            return 0;
        }
        case d::kRaumToSpace: {
            int16_t i = 0, st = 0;
            double& x = *static_cast<double*>(a);
            const double out = to_space(r, x, i, st);
            if (st == 0) x = out;
            *static_cast<int16_t*>(b) = i;
            return st;
        }
        case d::kRaumToPlan: {
            int16_t i = 0;
            double& x = *static_cast<double*>(a);
            double plan = x;
            const int16_t st = to_plan(r, x, plan, i);
            if (st == 0) x = plan;
            *static_cast<int16_t*>(b) = i;
            return st;
        }
        case d::kRaumName: {
            std::memcpy(a, static_cast<d::ObjectHead*>(record)->name, 14);
            return 0;
        }
        default: return 0;
    }
}

// Refused memory fails the message in the handler itself (-1): a creation
// that fails is taken out of the registry again, with nothing attached.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    try {
        return handler_body(message, record, a, b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void open_failed(int16_t axis, int16_t fileno) {
    PTV_EIN(int16_t{8841});
    PTVI2(axis);
    PTVI2(fileno);
    d::show_buffer(8841);
}

}  // namespace

namespace chain::detail {
void reset_space() { g_objects.clear(); }
}  // namespace chain::detail

int16_t RAUM_AUF(const int16_t&, const int16_t& axis, const int16_t& fileno) {
    if (axis < 1 || fileno < 1) {
        open_failed(axis, fileno);
        return -1;
    }
    const PozHandler fn = handler;
    const int16_t h = POZ_NEU(int16_t{0}, fn, static_cast<int16_t>(screen::kPozNamed), int16_t{0}, int16_t{0});
    if (h <= 0) {
        open_failed(axis, fileno);
        return h < 0 ? h : int16_t{-1};
    }
    char name[13] = {'U', 'M', 'R', 'E', 'C', 'H', 'S', 'T', 'A', 'T', 'I', 'O', 'N'};
    POZ_CALL(d::kMsgSetName, h, name, nullptr);
    POZ_CALL(d::kMsgReset, h, nullptr, nullptr);
    int16_t ax = axis, fn2 = fileno;
    const int16_t st = static_cast<int16_t>(POZ_CALL(d::kMsgOpen, h, &ax, &fn2));
    if (st != 0) {
        POZ_LOE(h);
        open_failed(axis, fileno);
        return st;
    }
    return h;
}

int16_t RAUM_ZU(const int16_t&, const int16_t& handle) {
    if (handle <= 0) return 0;
    POZ_CALL(d::kMsgRelease, handle, nullptr, nullptr);
    return POZ_LOE(handle);
}

int16_t GET_STAT(const int16_t& mode, const int16_t& handle, const double& station_in, double& station_out,
                 int16_t& index) {
    station_out = station_in;
    index = 0;
    double x = station_in;
    int16_t st = 0;
    if (mode == 1 || mode == 2) {
        const int32_t r = POZ_CALL(static_cast<int16_t>(d::kRaumElement + mode), handle, &x, &index);
        st = static_cast<int16_t>(r);
        if (r == screen::kPozUnknown) st = -3;
        if (st == 0) station_out = x;
    }
    if (st != 0) {
        PTV_EIN(mode == 1 ? int16_t{8834} : int16_t{8835});
        PTVR8(station_in);
        d::show_buffer(mode == 1 ? int16_t{8834} : int16_t{8835});
    }
    return st;
}

int16_t GET_ELEMENT(const int16_t&, const int16_t& handle, const int16_t& number, void* element) {
    int16_t n = number;
    const int32_t r = POZ_CALL(d::kRaumElement, handle, element, &n);
    if (r != 0) {
        PTV_EIN(int16_t{8836});
        PTVI2(number);
        d::show_buffer(8836);
        return -1;
    }
    return 0;
}

int16_t ANZ_ELEMENT(const int16_t&, const int16_t& handle) {
    const int32_t r = POZ_CALL(d::kRaumCount, handle, nullptr, nullptr);
    return r < 0 ? int16_t{0} : static_cast<int16_t>(r);
}
