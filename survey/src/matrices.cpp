// Matrices in block sets. Row-wise routines move whole rows with one block
// read or write each through row buffers on the heap; a row that is not
// read or written completely ends the routine with -2, so a result is never
// built from stale rows. Byte positions are computed in 64 bits and checked
// against the 32-bit positions of block files.
#include "survey/matrices.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/heap.h"
#include "runtime/fmtio.h"

namespace {

constexpr int32_t kMaxDim = 4000;
constexpr int32_t kMaxOrder = 60;
constexpr int16_t kShort = -2;
// BLK_DLES: the position lies behind the set's length.
constexpr int16_t kPastTheEnd = -240;

bool dim_ok(int32_t d) { return d >= 1 && d <= kMaxDim; }

// A row buffer of `count` doubles on the process heap.
class RowBuffer {
  public:
    explicit RowBuffer(int32_t count) : bytes_(count * 8) {
        if (HEAP_ALLO4(bytes_, addr_) != 0) addr_ = 0;
    }
    ~RowBuffer() {
        if (addr_ != 0) HEAP_FREE(addr_);
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    bool ok() const { return addr_ != 0; }
    velk::addr32_t addr() const { return addr_; }
    double* data() const { return velk::from_addr<double>(addr_); }
    void clear() const { std::memset(data(), 0, static_cast<size_t>(bytes_)); }

  private:
    int32_t bytes_;
    velk::addr32_t addr_ = 0;
};

// Byte position of element (i, j) (counted from 1) of a matrix with n
// columns; -1 when it lies outside what a block file addresses.
int64_t position(int64_t i, int64_t j, int64_t n) {
    if (i < 1 || j < 1 || n < 1 || j > n) return -1;
    const int64_t p = ((i - 1) * n + (j - 1)) * 8;
    return p > INT32_MAX - 8 ? -1 : p;
}

bool read_row(int16_t set, int32_t row, int32_t n, const RowBuffer& buf) {
    const int32_t pos = row * n * 8;  // dimensions <= 4000: below 2^31
    const int16_t count = static_cast<int16_t>(n * 8);
    return BLK_DLES(set, pos, buf.addr(), count) == count;
}

bool write_row(int16_t set, int32_t row, int32_t n, const RowBuffer& buf) {
    const int32_t pos = row * n * 8;
    const int16_t count = static_cast<int16_t>(n * 8);
    return BLK_DSHR(set, pos, buf.addr(), count) == count;
}

// C(i) = op(A(i), B(i)) for every row; the target may be an operand, since
// row i is read before it is written.
template <typename Op>
int16_t rowwise(int16_t a, int32_t m, int32_t n, int16_t b, int16_t c, Op op) {
    if (!dim_ok(m) || !dim_ok(n)) return -1;
    RowBuffer ra(n), rb(n);
    if (!ra.ok() || !rb.ok()) return -1;
    for (int32_t i = 0; i < m; ++i) {
        if (!read_row(a, i, n, ra) || !read_row(b, i, n, rb)) return kShort;
        double* x = ra.data();
        const double* y = rb.data();
        for (int32_t j = 0; j < n; ++j) x[j] = op(x[j], y[j]);
        if (!write_row(c, i, n, ra)) return kShort;
    }
    return 0;
}

}  // namespace

int16_t MAT_BAUF() {
    const char blank = ' ';
    return BLKDAUF(int16_t{0}, &blank, 1);
}

int16_t MAT_BZU(const int16_t& handle) {
    if (handle <= 0) return -1;
    return BLKDZU(int16_t{2}, handle);
}

double MAT_BLES(const int16_t& handle, const int16_t& i, const int16_t& j, const int16_t& n) {
    const int64_t pos = position(i, j, n);
    if (pos < 0) return 0.0;
    double v = 0.0;
    if (BLK_DLES(handle, static_cast<int32_t>(pos), velk::to_addr(&v), int16_t{8}) < 8) return 0.0;
    return v;
}

int16_t MAT_BSHR(const int16_t& handle, const int16_t& i, const int16_t& j, const int16_t& n, const double& value) {
    const int64_t pos = position(i, j, n);
    if (pos < 0) return -1;
    double v = value;
    return BLK_DSHR(handle, static_cast<int32_t>(pos), velk::to_addr(&v), int16_t{8}) < 8 ? -1 : 0;
}

int16_t MAT_BINI(const int16_t& handle, const int16_t& m, const int16_t& n) {
    if (!dim_ok(m) || !dim_ok(n)) return -1;
    RowBuffer row(n);
    if (!row.ok()) return -1;
    row.clear();
    for (int32_t i = 0; i < m; ++i)
        if (!write_row(handle, i, n, row)) return kShort;
    return 0;
}

int16_t MAT_BTRANSP(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b) {
    if (!dim_ok(m) || !dim_ok(n)) return -1;
    // In place, later rows of A would be overwritten before they are read.
    if (a == b && m > 1 && n > 1) return -1;
    RowBuffer row(n);
    if (!row.ok()) return -1;
    for (int32_t i = 0; i < m; ++i) {
        if (!read_row(a, i, n, row)) return kShort;
        const double* x = row.data();
        for (int32_t j = 0; j < n; ++j) {
            double v = x[j];
            const int32_t pos = (j * m + i) * 8;
            if (BLK_DSHR(b, pos, velk::to_addr(&v), int16_t{8}) != 8) return kShort;
        }
    }
    return 0;
}

int16_t MAT_BMULT(const int16_t& a, const int16_t& l, const int16_t& m, const int16_t& n, const int16_t& b,
                  const int16_t& c) {
    if (!dim_ok(l) || !dim_ok(m) || !dim_ok(n)) return -1;
    // Every row of B is read for every row of C, and a row of A is read
    // just before its row of C is written only when both have one width.
    if (c == b || (c == a && m != n)) return -1;
    RowBuffer ra(m), rb(n), rc(n);
    if (!ra.ok() || !rb.ok() || !rc.ok()) return -1;
    for (int32_t i = 0; i < l; ++i) {
        if (!read_row(a, i, m, ra)) return kShort;
        rc.clear();
        const double* x = ra.data();
        double* z = rc.data();
        for (int32_t k = 0; k < m; ++k) {
            if (!read_row(b, k, n, rb)) return kShort;
            const double f = x[k];
            const double* y = rb.data();
            for (int32_t j = 0; j < n; ++j) z[j] += f * y[j];
        }
        if (!write_row(c, i, n, rc)) return kShort;
    }
    return 0;
}

int16_t MAT_BMUL_D(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& d, const int16_t& c) {
    if (!dim_ok(m) || !dim_ok(n)) return -1;
    RowBuffer diag(n), row(n), out(n);
    if (!diag.ok() || !row.ok() || !out.ok()) return -1;
    if (!read_row(d, 0, n, diag)) return kShort;
    const double* dv = diag.data();
    for (int32_t i = 0; i < m; ++i) {
        if (!read_row(a, i, n, row)) return kShort;
        const double* x = row.data();
        double* z = out.data();
        for (int32_t j = 0; j < n; ++j) z[j] = x[j] * dv[j];
        if (!write_row(c, i, n, out)) return kShort;
    }
    return 0;
}

int16_t MAT_BADD(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b, const int16_t& c) {
    return rowwise(a, m, n, b, c, [](double x, double y) { return x + y; });
}

int16_t MAT_BSUB(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b, const int16_t& c) {
    return rowwise(a, m, n, b, c, [](double x, double y) { return x - y; });
}

int16_t MAT_BKOPIE(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b) {
    if (!dim_ok(m) || !dim_ok(n)) return -1;
    RowBuffer row(n);
    if (!row.ok()) return -1;
    for (int32_t i = 0; i < m; ++i) {
        if (!read_row(a, i, n, row)) return kShort;
        if (!write_row(b, i, n, row)) return kShort;
    }
    return 0;
}

namespace {

void print_matrix(int16_t mode, int16_t handle, int16_t m, int16_t n, const char* title, int32_t title_len) {
    const std::string hyphens(53, '-');
    rt::write(rt::kProtocolUnit, "*", {rt::arg(title, title_len)});
    rt::write(rt::kProtocolUnit, "*", {rt::arg(hyphens)});
    if (dim_ok(m) && dim_ok(n)) {
        RowBuffer row(n);
        const std::string count = std::to_string(n);
        const std::string format = mode == 0   ? "(" + count + "F13.6,A)"
                                   : mode == 1 ? "(" + count + "E13.5,A)"
                                               : std::string("(A)");
        std::vector<rt::Arg> items;
        items.reserve(static_cast<size_t>(n) + 1);
        for (int32_t i = 0; i < m && row.ok(); ++i) {
            if (mode != 0 && mode != 1) {
                rt::write(rt::kProtocolUnit, format, {rt::arg("")});
                continue;
            }
            // A row read short, or not at all (-240), lies past what was
            // written: its elements are 0, as MAT_BLES answers them. A set
            // that cannot be read (no such set) has no values to print, not
            // zeros: the rows end there.
            row.clear();
            const int16_t read = BLK_DLES(handle, i * n * 8, row.addr(), static_cast<int16_t>(n * 8));
            if (read < 0 && read != kPastTheEnd) break;
            items.clear();
            const double* x = row.data();
            for (int32_t j = 0; j < n; ++j) items.push_back(rt::arg(x[j]));
            items.push_back(rt::arg(" "));
            rt::write(rt::kProtocolUnit, format, std::span<const rt::Arg>(items.data(), items.size()));
        }
    }
    rt::write(rt::kProtocolUnit, "*", {rt::arg(hyphens)});
    rt::write(rt::kProtocolUnit, "(A)", {rt::arg(" ")});
}

}  // namespace

void MAT_BPRT(const int16_t& mode, const int16_t& handle, const int16_t& m, const int16_t& n, const char* title,
              int32_t title_len) {
    // The printing has no status: without memory for its lines it stops
    // where it stands, and the protocol shows a matrix cut short.
    try {
        print_matrix(mode, handle, m, n, title, title_len);
    } catch (const std::bad_alloc&) {}
}

namespace survey {

namespace {

// LU decomposition with scaled partial pivoting of the n x n matrix `a`
// (row by row), `scale` n values of work; 0, 3 a zero row, 4 a tiny pivot
// (sign 0 then).
int16_t lu_decompose(double* a, int32_t n, int32_t* perm, double* scale, int32_t& sign) {
    auto at = [&](int32_t i, int32_t j) -> double& { return a[static_cast<size_t>(i) * n + j]; };
    for (int32_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (int32_t j = 0; j < n; ++j) big = std::fmax(big, std::fabs(at(i, j)));
        if (big == 0.0) return 3;
        scale[i] = big;
        perm[i] = i;
    }
    sign = 1;
    for (int32_t k = 0; k < n - 1; ++k) {
        int32_t pivot = k;
        double best = -1.0;
        for (int32_t i = k; i < n; ++i) {
            const double ratio = std::fabs(at(i, k)) / scale[i];
            if (ratio > best) {
                best = ratio;
                pivot = i;
            }
        }
        if (best < 1e-30) {
            sign = 0;
            return 4;
        }
        if (pivot != k) {
            for (int32_t j = 0; j < n; ++j) std::swap(at(pivot, j), at(k, j));
            std::swap(perm[pivot], perm[k]);
            std::swap(scale[pivot], scale[k]);
            sign = -sign;
        }
        for (int32_t i = k + 1; i < n; ++i) {
            if (at(i, k) == 0.0) continue;
            at(i, k) /= at(k, k);
            for (int32_t j = k + 1; j < n; ++j) at(i, j) -= at(i, k) * at(k, j);
        }
    }
    if (std::fabs(at(n - 1, n - 1)) < 1e-30) {
        sign = 0;
        return 4;
    }
    return 0;
}

// `y` n values of work.
void lu_solve(const double* a, int32_t n, const int32_t* perm, const double* b, double* x, double* y) {
    auto at = [&](int32_t i, int32_t j) { return a[static_cast<size_t>(i) * n + j]; };
    for (int32_t i = 0; i < n; ++i) {
        double v = b[perm[i]];
        for (int32_t j = 0; j < i; ++j) v -= at(i, j) * y[j];
        y[i] = v;
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double v = y[i];
        for (int32_t j = i + 1; j < n; ++j) v -= at(i, j) * x[j];
        x[i] = v / at(i, i);
    }
}

}  // namespace

int16_t MAT_INV(double* a, int32_t n) {
    if (n < 1) return 1;
    if (n == 1) {
        if (std::fabs(a[0]) > 1e-40) {
            a[0] = 1.0 / a[0];
            return 0;
        }
        return 1;
    }
    // The copy, the result and five rows of work (scale, right-hand side,
    // solution, forward values, permutation) in one block of the private
    // heap; without it, status 2.
    const int64_t nn = int64_t{n} * n;
    const block::HeapBlock work((2 * nn + 5 * int64_t{n}) * int64_t{sizeof(double)});
    if (!work) return 2;
    double* const lu = work.get<double>();
    double* const result = lu + nn;
    double* const scale = result + nn;
    double* const rhs = scale + n;
    double* const sol = rhs + n;
    double* const y = sol + n;
    auto* const perm = reinterpret_cast<int32_t*>(y + n);
    std::memcpy(lu, a, static_cast<size_t>(nn) * sizeof(double));
    int32_t sign = 1;
    const int16_t st = lu_decompose(lu, n, perm, scale, sign);
    if (st != 0) return st;
    double det = sign;
    for (int32_t i = 0; i < n; ++i) det *= lu[static_cast<size_t>(i) * n + i];
    if (det == 0.0) return 3;
    for (int32_t j = 0; j < n; ++j) {
        std::fill(rhs, rhs + n, 0.0);
        rhs[j] = 1.0;
        lu_solve(lu, n, perm, rhs, sol, y);
        for (int32_t i = 0; i < n; ++i) result[static_cast<size_t>(i) * n + j] = sol[i];
    }
    std::memcpy(a, result, static_cast<size_t>(nn) * sizeof(double));
    return 0;
}

}  // namespace survey

int16_t MAT_BINV(const int16_t& handle, const int16_t& n) {
    if (n < 1 || n > kMaxOrder) return -1;
    const int32_t count = n * n;
    RowBuffer whole(count);
    if (!whole.ok()) return -2;
    const int16_t bytes = static_cast<int16_t>(count * 8);
    if (BLK_DLES(handle, int32_t{0}, whole.addr(), bytes) != bytes) return -2;
    const int16_t st = survey::MAT_INV(whole.data(), n);
    // Only an inverse is written back; on failure the matrix stays as it was.
    if (st != 0) return st;
    if (BLK_DSHR(handle, int32_t{0}, whole.addr(), bytes) != bytes) return -5;
    return 0;
}
