// Splines through runs of line points: a parametric cubic spline with the
// chord length as parameter, closed when its ends meet, else with the end
// slopes the neighbouring elements give. Points are added per interval in
// one pass, as many as keep the curve within the tolerance; where no spline
// can be formed the knots are joined by straights. Work space comes from
// the private heap and is given back on every path.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "block/heap.h"
#include "lines_internal.h"
#include "sitelib/lines.h"

namespace sitelib::lines {
namespace {

constexpr double kDistinct = 0.001;  // knots closer than this in both coordinates are one
constexpr double kTiny = 1e-6;       // shortest chord, smallest pivot
constexpr int32_t kColumns = 12;

enum : int16_t {
    kDone = 0,
    kTooFew = -1,
    kStraights = 2,
    kFull = 9,
    kNoSpline = 100,
    kNoSpace = 200,
};

bool distinct(double e1, double n1, double e2, double n2) {
    return std::fabs(e2 - e1) > kDistinct || std::fabs(n2 - n1) > kDistinct;
}

// The knots joined by straights: the first knot is the polygon's last point.
int16_t straights(int16_t status, const double* e, const double* n, int16_t* index, int32_t knots, Sink& sink) {
    index[0] = static_cast<int16_t>(sink.count);
    for (int32_t k = 1; k < knots; ++k) {
        if (!sink.room(1) && !sink.counting) return kFull;
        sink.add(e[k], n[k]);
        index[k] = static_cast<int16_t>(sink.count);
    }
    return status;
}

// Columns of the work space, 1-based over m + 1 values each.
struct Columns {
    double *t, *h, *b[2], *c[2], *d[2], *diag, *sup, *rhs, *last;
};

// c(1..m) of one coordinate of an open curve. `start` and `end` are the end
// slopes, NaN when absent (the end is then natural).
bool solve_open(const double* f, int32_t m, double start, double end, const Columns& w, double* c) {
    const double* h = w.h;
    const bool has_start = !std::isnan(start), has_end = !std::isnan(end);
    const int32_t lo = has_start ? 1 : 2, hi = has_end ? m : m - 1;
    c[1] = 0;
    c[m] = 0;
    double* sub = w.last;  // the sub-diagonal of each row
    for (int32_t k = lo; k <= hi; ++k) {
        if (k == 1) {
            sub[k] = 0;
            w.diag[k] = 2;
            w.sup[k] = 1;
            w.rhs[k] = 3 / h[1] * ((f[2] - f[1]) / h[1] - start);
        } else if (k == m) {
            sub[k] = 1;
            w.diag[k] = 2;
            w.sup[k] = 0;
            w.rhs[k] = 3 / h[m - 1] * (end - (f[m] - f[m - 1]) / h[m - 1]);
        } else {
            const double s = h[k - 1] + h[k];
            sub[k] = h[k - 1] / s;
            w.diag[k] = 2;
            w.sup[k] = h[k] / s;
            w.rhs[k] = 3 / s * ((f[k + 1] - f[k]) / h[k] - (f[k] - f[k - 1]) / h[k - 1]);
        }
    }
    for (int32_t k = lo + 1; k <= hi; ++k) {
        if (!(std::fabs(w.diag[k - 1]) >= kTiny)) return false;
        const double q = sub[k] / w.diag[k - 1];
        w.diag[k] -= q * w.sup[k - 1];
        w.rhs[k] -= q * w.rhs[k - 1];
    }
    if (!(std::fabs(w.diag[hi]) >= kTiny)) return false;
    c[hi] = w.rhs[hi] / w.diag[hi];
    for (int32_t k = hi - 1; k >= lo; --k) c[k] = (w.rhs[k] - w.sup[k] * c[k + 1]) / w.diag[k];
    return true;
}

// c(1..m) of one coordinate of a closed curve (c(1) = c(m)). With more than
// three knots the m - 1 unknowns c(2..m) form a cyclic tridiagonal system,
// solved by elimination that carries the corner column and row along.
bool solve_closed(const double* f, int32_t m, const Columns& w, double* c) {
    const double* h = w.h;
    const double* t = w.t;
    if (m == 3) {
        c[2] = 3 * ((f[3] - f[2]) / h[2] - (f[2] - f[1]) / h[1]) / (t[3] - t[1]);
        c[3] = -c[2];
        c[1] = c[3];
        return true;
    }
    const int32_t n = m - 1;  // unknown x(j) = c(j + 1)
    double *d = w.diag, *u = w.sup, *r = w.rhs, *v = w.last;
    auto sub = [&](int32_t j) { return j == n ? h[m - 1] : h[j]; };  // coefficient of x(j - 1)
    for (int32_t j = 1; j < n; ++j) {
        d[j] = 2 * (h[j] + h[j + 1]);
        u[j] = h[j + 1];
        r[j] = 3 * ((f[j + 2] - f[j + 1]) / h[j + 1] - (f[j + 1] - f[j]) / h[j]);
        v[j] = 0;
    }
    v[1] = h[1];  // row 1 meets x(n) through c(1) = c(m)
    v[n - 1] += u[n - 1];
    u[n - 1] = 0;
    double row_first = h[1];  // the closing row's coefficient of the column being eliminated
    double row_diag = 2 * (h[m - 1] + h[1]);
    double row_rhs = 3 * ((f[2] - f[1]) / h[1] - (f[m] - f[m - 1]) / h[m - 1]);
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (!(std::fabs(d[i]) >= kTiny)) return false;
        const double q = sub(i + 1) / d[i];
        d[i + 1] -= q * u[i];
        v[i + 1] -= q * v[i];
        r[i + 1] -= q * r[i];
        const double g = row_first / d[i];
        row_diag -= g * v[i];
        row_rhs -= g * r[i];
        row_first = (i + 1 == n - 1 ? sub(n) : 0.0) - g * u[i];
    }
    if (!(std::fabs(d[n - 1]) >= kTiny)) return false;
    const double g = row_first / d[n - 1];
    row_diag -= g * v[n - 1];
    row_rhs -= g * r[n - 1];
    if (!(std::fabs(row_diag) >= kTiny)) return false;
    const double xn = row_rhs / row_diag;
    c[m] = xn;
    c[n] = (r[n - 1] - v[n - 1] * xn) / d[n - 1];
    for (int32_t j = n - 2; j >= 1; --j) c[j + 1] = (r[j] - u[j] * c[j + 2] - v[j] * xn) / d[j];
    c[1] = c[m];
    return true;
}

}  // namespace

int16_t spline(double tolerance, const double* e, const double* n, int16_t* index, int32_t knots,
               const double* tangents, Sink& sink) {
    if (knots < 2) return kTooFew;
    int32_t m = 1;
    for (int32_t k = 1, last = 0; k < knots; ++k) {
        if (distinct(e[last], n[last], e[k], n[k])) {
            ++m;
            last = k;
        }
    }
    if (m < 3) return straights(kStraights, e, n, index, knots, sink);

    // The retained knots (1-based) and where each came from.
    HeapBlock thinned(m < knots ? int64_t{18} * m : 0);
    const double *ke = e - 1, *kn = n - 1;
    int16_t* source = nullptr;
    if (m < knots) {
        auto* te = thinned.get<double>();
        if (te == nullptr) return straights(kNoSpace, e, n, index, knots, sink);
        double* tn = te + m;
        source = reinterpret_cast<int16_t*>(tn + m);
        for (int32_t k = 0, last = -1, r = 0; k < knots; ++k) {
            if (last >= 0 && !distinct(e[last], n[last], e[k], n[k])) continue;
            te[r] = e[k];
            tn[r] = n[k];
            source[r++] = static_cast<int16_t>(k);
            last = k;
        }
        ke = te - 1;
        kn = tn - 1;
    }
    auto source_of = [&](int32_t r) { return source != nullptr ? int32_t{source[r - 1]} : r - 1; };

    HeapBlock space(int64_t{kColumns} * (m + 1) * static_cast<int64_t>(sizeof(double)));
    auto* base = space.get<double>();
    if (base == nullptr) return straights(kNoSpace, e, n, index, knots, sink);
    Columns w{};
    double* columns[kColumns];
    for (int32_t i = 0; i < kColumns; ++i) columns[i] = base + static_cast<std::ptrdiff_t>(i) * (m + 1);
    w.t = columns[0];
    w.h = columns[1];
    for (int f = 0; f < 2; ++f) {
        w.b[f] = columns[2 + 3 * f];
        w.c[f] = columns[3 + 3 * f];
        w.d[f] = columns[4 + 3 * f];
    }
    w.diag = columns[8];
    w.sup = columns[9];
    w.rhs = columns[10];
    w.last = columns[11];

    const bool closed = std::fabs(ke[m] - ke[1]) < kDistinct && std::fabs(kn[m] - kn[1]) < kDistinct;
    w.t[1] = 0;
    for (int32_t k = 2; k <= m; ++k) {
        const double chord =
            std::sqrt((ke[k] - ke[k - 1]) * (ke[k] - ke[k - 1]) + (kn[k] - kn[k - 1]) * (kn[k] - kn[k - 1]));
        if (!(chord >= kTiny)) return straights(kNoSpline, e, n, index, knots, sink);
        w.t[k] = w.t[k - 1] + chord;
        w.h[k - 1] = w.t[k] - w.t[k - 1];
    }
    const double* coordinate[2] = {ke, kn};
    const double start_len = std::sqrt(tangents[0] * tangents[0] + tangents[2] * tangents[2]);
    const double end_len = std::sqrt(tangents[1] * tangents[1] + tangents[3] * tangents[3]);
    for (int f = 0; f < 2; ++f) {
        bool solved;
        if (closed) {
            solved = solve_closed(coordinate[f], m, w, w.c[f]);
        } else {
            const double start = start_len > 0 ? tangents[2 * f] : NAN;
            const double end = end_len > 0 ? tangents[2 * f + 1] : NAN;
            solved = solve_open(coordinate[f], m, start, end, w, w.c[f]);
        }
        if (!solved) return straights(kNoSpline, e, n, index, knots, sink);
        const double* y = coordinate[f];
        for (int32_t k = 1; k < m; ++k) {
            const double hk = w.h[k];
            w.b[f][k] = (y[k + 1] - y[k]) / hk - (2 * w.c[f][k] + w.c[f][k + 1]) * hk / 3;
            w.d[f][k] = (w.c[f][k + 1] - w.c[f][k]) / (3 * hk);
        }
    }

    // The polygon index of retained knot r, spread over the knots it stands for.
    auto note = [&](int32_t r, int32_t value) {
        const int32_t until = r < m ? source_of(r + 1) : knots;
        for (int32_t k = source_of(r); k < until; ++k) index[k] = static_cast<int16_t>(value);
    };
    note(1, sink.count);
    for (int32_t k = 1; k < m; ++k) {
        const double de = w.d[0][k], dn = w.d[1][k];
        const double s = std::sqrt(std::sqrt(de * de + dn * dn));
        double points = 0;
        if (s >= kTiny) {
            const double q = tolerance / s - tolerance * tolerance;
            if (q >= kTiny) points = std::floor(w.h[k] / (2 * std::sqrt(q)));
            if (!(points >= 0)) points = 0;
        }
        if (!sink.room(points) && !sink.counting) return kFull;
        if (sink.full) {
            sink.demand += points;
        } else {
            const auto count = static_cast<int32_t>(points);
            const double step = w.h[k] / (count + 1);
            double u = 0;
            for (int32_t j = 1; j <= count; ++j) {
                u += step;
                sink.add(ke[k] + u * (w.b[0][k] + u * (w.c[0][k] + u * w.d[0][k])),
                         kn[k] + u * (w.b[1][k] + u * (w.c[1][k] + u * w.d[1][k])));
            }
        }
        if (!sink.room(1) && !sink.counting) return kFull;
        sink.add(ke[k + 1], kn[k + 1]);
        note(k + 1, sink.count);
    }
    return kDone;
}

}  // namespace sitelib::lines

int16_t LPO_SPL32(const double& tolerance, const double* eastings, const double* northings, int16_t* index,
                  const int16_t& knots, const double* tangents, double* polygon, int16_t& count,
                  const int16_t& capacity) {
    if (count < 0) return sitelib::lines::kFull;  // no place to append to
    sitelib::lines::Sink sink{polygon, count, capacity};
    const int16_t status = sitelib::lines::spline(tolerance, eastings, northings, index, knots, tangents, sink);
    count = static_cast<int16_t>(sink.count);
    return status;
}
