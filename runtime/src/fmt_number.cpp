// Number conversions of the formatted I/O.
//
// Output rounds the exact binary value of a double to the digits shown,
// halves away from zero (the classic run-time rule; printf rounds halves to
// even). Fixed-point output has an exact integer fast path: |x| * 10^d is
// formed as a 128-bit product of the 53-bit significand and the power of
// ten, so no double arithmetic ever rounds. Everything else goes through
// std::to_chars, whose digits are exact; the only case where its rounding
// differs from ours, an exact half, is recognised from the binary exponent.
#include "fmt_number.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/fmtio.h"

namespace rt::detail {
namespace {

constexpr std::array<uint64_t, 20> kPow10 = [] {
    std::array<uint64_t, 20> t{};
    uint64_t p = 1;
    for (auto& v : t) {
        v = p;
        p *= 10;
    }
    return t;
}();

struct U128 {
    uint64_t hi, lo;
};

U128 mul64(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (p00 & 0xffffffffu) | (mid << 32)};
}

// Significand and binary exponent: x = m * 2^e (x >= 0, finite).
void decompose(double x, uint64_t& m, int& e) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    m = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0) {
        e = -1074;
    } else {
        m |= uint64_t{1} << 52;
        e = biased - 1075;
    }
}

// True when x / 10^q has a fractional part of exactly one half: the only
// case where to_chars (halves to even) and we (halves away) differ.
bool is_half(double x, int q) {
    if (x == 0) return false;
    uint64_t m;
    int e;
    decompose(x, m, e);
    const int tz = std::countr_zero(m);
    m >>= tz;
    e += tz;
    // x / 10^q = m * 2^(e-q) / 5^q is n + 1/2 exactly when e + 1 == q and 5^q divides m.
    if (e + 1 != q) return false;
    if (q <= 0) return true;
    if (q > 22) return false;
    uint64_t p5 = 1;
    for (int i = 0; i < q; ++i) p5 *= 5;
    return m % p5 == 0;
}

// Decimal digits of v, most significant first; result the count.
int32_t u64_digits(uint64_t v, char* out) {
    char tmp[24];
    int n = 0;
    while (v > 0xffffffffu) {
        uint32_t chunk = static_cast<uint32_t>(v % 1000000000u);
        v /= 1000000000u;
        for (int i = 0; i < 9; ++i) {
            tmp[n++] = static_cast<char>('0' + chunk % 10);
            chunk /= 10;
        }
    }
    uint32_t s = static_cast<uint32_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + s % 10);
        s /= 10;
    } while (s != 0);
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return n;
}

// |x| * 10^d rounded half away, when it fits 64 bits (else false).
bool scaled_round(double av, int32_t d, uint64_t& q) {
    if (d > 19) return false;
    uint64_t m;
    int e;
    decompose(av, m, e);
    if (m == 0) {
        q = 0;
        return true;
    }
    const U128 n = mul64(m, kPow10[static_cast<size_t>(d)]);
    if (e >= 0) {
        if (n.hi != 0 || e >= 64 || (e > 0 && (n.lo >> (64 - e)) != 0)) return false;
        q = n.lo << e;
        return true;
    }
    const int s = -e;
    if (s >= 120) {  // n < 2^117: below one half
        q = 0;
        return true;
    }
    // Round up when the bit worth one half is set (exact halves go up: away from zero).
    const int hb = s - 1;
    const bool up = hb >= 64 ? ((n.hi >> (hb - 64)) & 1) != 0 : ((n.lo >> hb) & 1) != 0;
    U128 t;
    if (s >= 64) {
        t = {0, n.hi >> (s - 64)};
    } else {
        t = {n.hi >> s, (n.lo >> s) | (n.hi << (64 - s))};
    }
    if (t.hi != 0) return false;
    q = t.lo + (up ? 1 : 0);
    return q >= t.lo;
}

// Adds one to the last digit of a digit string (dots skipped); result true
// when the carry ran out of the front (the caller prepends a "1").
bool increment_digits(char* s, int32_t len) {
    for (int32_t i = len - 1; i >= 0; --i) {
        if (s[i] == '.') continue;
        if (s[i] == '9') {
            s[i] = '0';
            continue;
        }
        ++s[i];
        return false;
    }
    return true;
}

void fill(char* out, int32_t w, char c) { std::memset(out, c, static_cast<size_t>(w)); }

// NaN and infinities: the classic words, right-justified.
void edit_special(char* out, int32_t w, double v) {
    const char* word =
        std::isnan(v) ? "NaN" : (v < 0 ? (w >= 9 ? "-Infinity" : "-Inf") : (w >= 8 ? "Infinity" : "Inf"));
    const int32_t n = static_cast<int32_t>(std::strlen(word));
    if (n > w) return fill(out, w, '*');
    fill(out, w - n, ' ');
    std::memcpy(out + (w - n), word, static_cast<size_t>(n));
}

// Right-justifies [sign] text in the field.
void place(char* out, int32_t w, bool neg, const char* text, int32_t len) {
    const int32_t total = len + (neg ? 1 : 0);
    fill(out, w - total, ' ');
    char* p = out + (w - total);
    if (neg) *p++ = '-';
    std::memcpy(p, text, static_cast<size_t>(len));
}

}  // namespace

int32_t fixed_digits(double av, int32_t d, char* out, bool& zero) {
    int32_t len;
    uint64_t q;
    if (scaled_round(av, d, q)) {
        char dig[24];
        int32_t n = u64_digits(q, dig);
        // At least d + 1 digits: one before the point.
        const int32_t lead = n < d + 1 ? d + 1 - n : 0;
        char* p = out;
        int32_t int_digits = n + lead - d;
        for (int32_t i = 0; i < lead; ++i) *p++ = '0';
        std::memcpy(p, dig, static_cast<size_t>(n));
        p += n;
        // Make room for the point.
        std::memmove(out + int_digits + 1, out + int_digits, static_cast<size_t>(d));
        out[int_digits] = '.';
        len = n + lead + 1;
        zero = q == 0;
        return len;
    }
    const bool half = is_half(av, -d);
    auto r = std::to_chars(out, out + kFixedBuf, av, std::chars_format::fixed, half ? d + 1 : d);
    len = static_cast<int32_t>(r.ptr - out);
    if (half) {
        --len;  // drop the 5 and round away
        if (increment_digits(out, len)) {
            std::memmove(out + 1, out, static_cast<size_t>(len));
            out[0] = '1';
            ++len;
        }
        if (d == 0) --len;  // "x." of precision 1 lost its point with the 5
    }
    if (d == 0) out[len++] = '.';
    zero = true;
    for (int32_t i = 0; i < len; ++i)
        if (out[i] != '0' && out[i] != '.') zero = false;
    return len;
}

int32_t sci_round(double av, int32_t sig, char* digits) {
    char s[kMaxSig + 40];
    // One digit more tells an exact half, which we round away from zero.
    auto r = std::to_chars(s, s + sizeof s - 1, av, std::chars_format::scientific, sig);
    *r.ptr = '\0';
    const char* ep = static_cast<const char*>(std::memchr(s, 'e', static_cast<size_t>(r.ptr - s)));
    int32_t x = std::atoi(ep + 1);
    int32_t n = 0;
    if (ep[-1] == '5' && is_half(av, x - sig + 1)) {
        for (const char* p = s; p < ep - 1; ++p)
            if (*p != '.') digits[n++] = *p;
        if (increment_digits(digits, n)) {
            digits[0] = '1';
            std::memset(digits + 1, '0', static_cast<size_t>(n - 1));
            ++x;
        }
        return x;
    }
    r = std::to_chars(s, s + sizeof s - 1, av, std::chars_format::scientific, sig - 1);
    *r.ptr = '\0';
    ep = static_cast<const char*>(std::memchr(s, 'e', static_cast<size_t>(r.ptr - s)));
    for (const char* p = s; p < ep; ++p)
        if (*p != '.') digits[n++] = *p;
    return std::atoi(ep + 1);
}

void edit_int(char* out, int32_t w, int32_t m, int64_t v) {
    const bool neg = v < 0;
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (m == 0 && a == 0) return fill(out, w, ' ');
    char dig[24];
    const int32_t n = u64_digits(a, dig);
    const int32_t nd = m > n ? m : n;
    if (nd + (neg ? 1 : 0) > w) return fill(out, w, '*');
    fill(out, w - nd - (neg ? 1 : 0), ' ');
    char* p = out + (w - nd - (neg ? 1 : 0));
    if (neg) *p++ = '-';
    for (int32_t i = n; i < nd; ++i) *p++ = '0';
    std::memcpy(p, dig, static_cast<size_t>(n));
}

void edit_fixed(char* out, int32_t w, int32_t d, double v) {
    if (!std::isfinite(v)) return edit_special(out, w, v);
    const double av = std::fabs(v);
    // ".ddd" is the least the field must hold; a value with more than w
    // integer digits can never fit (checked loosely, the exact test follows).
    if (d + 1 > w || (w < 300 && av >= std::pow(10.0, w + 1))) return fill(out, w, '*');
    char buf[kFixedBuf];
    bool zero;
    int32_t len = fixed_digits(av, d, buf, zero);
    const bool neg = std::signbit(v) && !zero;
    const char* text = buf;
    if (len + (neg ? 1 : 0) > w && d > 0 && buf[0] == '0' && buf[1] == '.') {
        ++text;  // the leading zero is optional, but never the only digit
        --len;
    }
    if (len + (neg ? 1 : 0) > w) return fill(out, w, '*');
    place(out, w, neg, text, len);
}

void edit_exp(char* out, int32_t w, int32_t d, int32_t e, char letter, double v) {
    if (!std::isfinite(v)) return edit_special(out, w, v);
    const double av = std::fabs(v);
    char digits[kMaxSig];  // d significant digits (at most kMaxSig computed; more are zeros)
    const int32_t sig = d < kMaxSig ? d : kMaxSig;
    int exp10 = 0;  // value = 0.digits x 10^exp10
    const bool zero = av == 0;
    if (zero)
        std::memset(digits, '0', static_cast<size_t>(sig));
    else
        exp10 = sci_round(av, sig, digits) + 1;
    const int32_t aexp = exp10 < 0 ? -exp10 : exp10;
    char ebuf[16];
    int32_t elen = 0;
    if (e < 0) {
        if (aexp <= 99) {
            ebuf[elen++] = letter;
            ebuf[elen++] = exp10 < 0 ? '-' : '+';
            ebuf[elen++] = static_cast<char>('0' + aexp / 10);
            ebuf[elen++] = static_cast<char>('0' + aexp % 10);
        } else {
            ebuf[elen++] = exp10 < 0 ? '-' : '+';
            ebuf[elen++] = static_cast<char>('0' + aexp / 100);
            ebuf[elen++] = static_cast<char>('0' + aexp / 10 % 10);
            ebuf[elen++] = static_cast<char>('0' + aexp % 10);
        }
    } else {
        if (e < 9 && aexp >= static_cast<int32_t>(kPow10[static_cast<size_t>(e)])) return fill(out, w, '*');
        ebuf[elen++] = letter;
        ebuf[elen++] = exp10 < 0 ? '-' : '+';
        int32_t a = aexp;
        for (int32_t i = e - 1; i >= 0; --i) {
            ebuf[elen + i] = static_cast<char>('0' + a % 10);
            a /= 10;
        }
        elen += e;
    }
    const bool neg = std::signbit(v) && !zero;
    const int32_t core = 1 + d + elen;  // ".digits" + exponent
    const int32_t need = core + (neg ? 1 : 0);
    if (need > w) return fill(out, w, '*');
    const bool lead_zero = need < w;
    const int32_t total = need + (lead_zero ? 1 : 0);
    fill(out, w - total, ' ');
    char* p = out + (w - total);
    if (neg) *p++ = '-';
    if (lead_zero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, digits, static_cast<size_t>(sig));
    p += sig;
    for (int32_t i = sig; i < d; ++i) *p++ = '0';
    std::memcpy(p, ebuf, static_cast<size_t>(elen));
}

void edit_hex(char* out, int32_t w, uint64_t bits, int32_t bytes) {
    if (bytes < 8) bits &= (uint64_t{1} << (8 * bytes)) - 1;
    char dig[16];
    int32_t n = 0;
    do {
        dig[n++] = "0123456789ABCDEF"[bits & 15];
        bits >>= 4;
    } while (bits != 0);
    if (n > w) return fill(out, w, '*');
    fill(out, w - n, ' ');
    for (int32_t i = 0; i < n; ++i) out[w - 1 - i] = dig[i];
}

int32_t parse_int(std::string_view f, int64_t& v) {
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    bool neg = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) neg = f[i++] == '-';
    uint64_t a = 0;
    constexpr uint64_t kLimit = uint64_t{1} << 63;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        int dgt;
        if (c == ' ')
            dgt = 0;  // blanks are zeros
        else if (c >= '0' && c <= '9')
            dgt = c - '0';
        else
            return kErrBadInput;
        if (a > (kLimit - static_cast<uint64_t>(dgt)) / 10) return kErrRange;
        a = a * 10 + static_cast<uint64_t>(dgt);
    }
    if (!neg && a == kLimit) return kErrRange;
    v = neg ? static_cast<int64_t>(0 - a) : static_cast<int64_t>(a);
    return kOk;
}

int32_t parse_real(std::string_view f, int32_t d, double& v) {
    // Significant digits kept; beyond them one sticky digit keeps the
    // rounding exact (no double is decided by more than 768 digits).
    constexpr int32_t kKeep = 780;
    char buf[kKeep + 24];
    int32_t nd = 0;
    bool sticky = false;
    int64_t exp_adj = 0;  // decimal exponent of the last kept digit, relative
    bool point = false;
    int32_t frac = 0;  // digits after the point
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    if (i == f.size()) {
        v = 0;  // a blank field is zero
        return kOk;
    }
    bool neg = false;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) neg = f[i++] == '-';
    bool mantissa = false;  // a digit (or a blank, a zero) before any exponent
    for (; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '.') {
            if (point) return kErrBadInput;
            point = true;
            continue;
        }
        if (c != ' ' && (c < '0' || c > '9')) break;
        mantissa = true;
        const char dgt = c == ' ' ? '0' : c;  // blanks are zeros
        if (point) ++frac;
        if (nd == 0 && dgt == '0') continue;
        if (nd < kKeep) {
            buf[nd++] = dgt;
        } else {
            ++exp_adj;
            if (dgt != '0') sticky = true;
        }
    }
    // "--3", "+-1", "-E3", ".": a damaged field, never a silent zero.
    if (!mantissa) return kErrBadInput;
    int64_t ex = 0;
    if (i < f.size()) {
        char c = f[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
            ++i;
        } else if (c != '+' && c != '-') {
            return kErrBadInput;
        }
        bool eneg = false;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) eneg = f[i++] == '-';
        for (; i < f.size(); ++i) {
            c = f[i];
            if (c != ' ' && (c < '0' || c > '9')) return kErrBadInput;
            if (ex < 100000) ex = ex * 10 + (c == ' ' ? 0 : c - '0');
        }
        if (eneg) ex = -ex;
    }
    if (nd == 0) {
        v = neg ? -0.0 : 0.0;
        return kOk;
    }
    if (sticky) buf[nd++] = '1', --exp_adj;  // one more digit, one place further down
    const int64_t scale = ex + exp_adj - (point ? frac : d);
    buf[nd++] = 'e';
    auto r = std::to_chars(buf + nd, buf + sizeof buf, scale);
    double x = 0;
    auto pr = std::from_chars(buf, r.ptr, x);
    if (pr.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, overflow is an error.
        if (nd - 1 + scale < 0)
            x = 0;
        else
            return kErrRange;
    } else if (pr.ec != std::errc()) {
        return kErrBadInput;
    }
    v = neg ? -x : x;
    return kOk;
}

int32_t parse_hex(std::string_view f, uint64_t& v) {
    uint64_t a = 0;
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        int dgt;
        if (c == ' ')
            dgt = 0;
        else if (c >= '0' && c <= '9')
            dgt = c - '0';
        else if (c >= 'A' && c <= 'F')
            dgt = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            dgt = c - 'a' + 10;
        else
            return kErrBadInput;
        if (a >> 60) return kErrRange;
        a = (a << 4) | static_cast<uint64_t>(dgt);
    }
    v = a;
    return kOk;
}

int32_t parse_logical(std::string_view f, bool& v) {
    size_t i = 0;
    while (i < f.size() && f[i] == ' ') ++i;
    if (i < f.size() && f[i] == '.') ++i;
    if (i >= f.size()) {
        v = false;
        return kOk;
    }
    const char c = f[i];
    if (c == 'T' || c == 't')
        v = true;
    else if (c == 'F' || c == 'f')
        v = false;
    else
        return kErrBadInput;
    return kOk;
}

}  // namespace rt::detail
