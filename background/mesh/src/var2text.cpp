// The pattern formatter. A pattern is held as cells: a byte and whether it
// is literal (escaped, or made by an earlier step). Numbers are formatted
// from tokens; times and angles of several parts run the number formatter
// once per part over the text made so far, with that part's letters turned
// into digit positions, so that only the first part carries decimals.
#include "mesh/var2text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace mesh {
namespace {

// Turns a number, text, date, time or angle into text laid out by a pattern. VAR2TEXT copies the
// pattern, picks the formatter for the value's type and writes the Result into the caller's field.
// Numbers go from cells to tokens to format_number, which chooses the exponent, split or plain
// form; the first two cut the pattern in two and build on format_plain. Angles, and times with a
// decimal point, take the same route, while dates and other times are filled in character by
// character by format_fields. No state is kept between calls; the status travels along in Result.
constexpr uint8_t kDigit = 35;        // #
constexpr uint8_t kAlways = 237;      // always printed digit
constexpr uint8_t kOptional = 63;     // ?
constexpr uint8_t kHidden = 178;      // takes a digit, prints nothing
constexpr uint8_t kPoint = 46;        // .
constexpr uint8_t kSeparator = 126;   // ~
constexpr uint8_t kSign = 241;        // sign position
constexpr uint8_t kEscape = 92;       // backslash
constexpr uint8_t kExponent = 24;     // exponent form
constexpr uint8_t kSplitUp = 30;      // split form, quotient rounded up
constexpr uint8_t kSplitDown = 31;    // split form, quotient rounded down
constexpr uint8_t kTwelveHour = 158;  // 12-hour clock marker
constexpr int kMaxDecimals = 9;

// Literal cells are closed to interpretation: holds, tokenize, format_part and format_fields pass
// them over, so digits made for one part cannot be taken for pattern bytes of the next.
struct Cell {
    uint8_t b;
    bool lit;
};
using Cells = std::vector<Cell>;

// `RestSign` is the sign position that stands in for the marker of a split
// form's remainder: it prints a plus for a remainder of 0 as well, so that a
// station of 1000.00 reads "1+000.00".
enum class Kind {
    Lit,
    Digit,
    Always,
    Optional,
    Hidden,
    Point,
    Separator,
    Sign,
    RestSign,
    Exponent,
    SplitUp,
    SplitDown
};

struct Token {
    Kind kind;
    Cell cell;  // for Lit
};
using Tokens = std::vector<Token>;

bool is_digit_kind(Kind k) { return k == Kind::Digit || k == Kind::Always || k == Kind::Optional || k == Kind::Hidden; }
bool is_plain_digit(Kind k) { return k == Kind::Digit || k == Kind::Always || k == Kind::Optional; }
bool is_sign(Kind k) { return k == Kind::Sign || k == Kind::RestSign; }

// The bytes a backslash turns into plain characters in a number pattern; the backslash is one of
// them, so a doubled one prints once.
bool is_number_byte(uint8_t b) {
    switch (b) {
        case kDigit:
        case kAlways:
        case kOptional:
        case kHidden:
        case kPoint:
        case kSeparator:
        case kSign:
        case kEscape:
        case kExponent:
        case kSplitUp:
        case kSplitDown: return true;
        default: return false;
    }
}

Kind kind_of(uint8_t b) {
    switch (b) {
        case kDigit: return Kind::Digit;
        case kAlways: return Kind::Always;
        case kOptional: return Kind::Optional;
        case kHidden: return Kind::Hidden;
        case kPoint: return Kind::Point;
        case kSeparator: return Kind::Separator;
        case kSign: return Kind::Sign;
        case kExponent: return Kind::Exponent;
        case kSplitUp: return Kind::SplitUp;
        case kSplitDown: return Kind::SplitDown;
        default: return Kind::Lit;
    }
}

// Before any other byte the backslash itself is printed: \# gives #, but \x gives \x. One at the
// end of the pattern or ahead of a literal cell prints as well.
Tokens tokenize(const Cells& cells) {
    Tokens t;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell c = cells[i];
        if (c.lit) {
            t.push_back({Kind::Lit, c});
            continue;
        }
        if (c.b == kEscape && i + 1 < cells.size() && !cells[i + 1].lit) {
            const uint8_t next = cells[i + 1].b;
            if (is_number_byte(next)) {
                t.push_back({Kind::Lit, {next, true}});
            } else {
                t.push_back({Kind::Lit, {kEscape, true}});
                t.push_back({Kind::Lit, cells[i + 1]});
            }
            ++i;
            continue;
        }
        const Kind k = kind_of(c.b);
        // A byte without number meaning keeps lit false. That is how the letters of a part not yet
        // formatted stay visible to the next format_part, and how format_angle can find its unit
        // letter again at the end.
        t.push_back({k, k == Kind::Lit ? c : Cell{c.b, true}});
    }
    return t;
}

struct Result {
    Cells text;
    // 0 fits; 1 fits after the point moved, or is a zero in exponent form; 2 is stars; 3 is cut
    // text or a slope without value; 4 is an unusable pattern. Steps are combined with the
    // maximum, so the worst one is reported.
    int status = 0;
};

void put(Cells& out, uint8_t b) { out.push_back({b, true}); }

// Keeps the layout so that the misfit shows in place: ##.# gives **.*. Hidden positions get a star
// too, while exponent and split markers drop out.
Result star_picture(const Tokens& t) {
    Result r;
    r.status = 2;
    for (const Token& tok : t) {
        if (is_digit_kind(tok.kind) || is_sign(tok.kind)) {
            put(r.text, '*');
        } else if (tok.kind == Kind::Point) {
            put(r.text, kPoint);
        } else if (tok.kind == Kind::Separator) {
            put(r.text, kSeparator);
        } else if (tok.kind == Kind::Lit) {
            r.text.push_back(tok.cell);
        }
    }
    return r;
}

int first_point(const Tokens& t) {
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Kind::Point) return static_cast<int>(i);
    return -1;
}

// Integer and fraction digit positions of a plain pattern.
void count_positions(const Tokens& t, int& n_int, int& n_frac, bool& has_sign) {
    const int point = first_point(t);
    n_int = n_frac = 0;
    has_sign = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (is_sign(t[i].kind)) has_sign = true;
        if (!is_digit_kind(t[i].kind)) continue;
        // Only the first point divides the pattern; without one, each digit position counts as
        // integer.
        if (point >= 0 && static_cast<int>(i) > point)
            ++n_frac;
        else
            ++n_int;
    }
}

// |x| rounded to `decimals` places, halves away from zero: the integer
// digits (no leading zeros, "0" for none) and exactly `decimals` fraction digits.
void digits_of(double x, int decimals, std::string& int_digits, std::string& frac_digits) {
    // Beyond nine decimals zeros are appended instead of digits: 11 places give 9 computed ones
    // and 00.
    int used = std::min(decimals, kMaxDecimals);
    double scaled = std::round(std::fabs(x) * std::pow(10.0, used));
    // Near the top of the range the scaling overflows: such a number has no
    // fraction a double could carry, so its digits are those of |x| itself.
    if (!std::isfinite(scaled)) {
        used = 0;
        scaled = std::round(std::fabs(x));
    }
    // Enough for the largest double, which has 309 digits in this format.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", scaled);
    std::string all(buf);
    // At least one integer digit must remain after the cut: 0.05 with 2 places scales to 5, is
    // padded to 005 and parts into 0 and 05.
    if (static_cast<int>(all.size()) < used + 1) all.insert(0, static_cast<size_t>(used + 1) - all.size(), '0');
    int_digits = all.substr(0, all.size() - static_cast<size_t>(used));
    frac_digits = all.substr(all.size() - static_cast<size_t>(used));
    frac_digits.append(static_cast<size_t>(decimals - used), '0');
    const size_t nz = int_digits.find_first_not_of('0');
    int_digits = nz == std::string::npos ? "0" : int_digits.substr(nz);
}

// may_shift allows one move of the point for a number that is too wide; the call on the shifted
// pattern passes false, so the recursion is one level deep.
Result format_plain(double x, const Tokens& t, bool may_shift) {
    // A part that came out infinite or not a number has no digits to show.
    if (!std::isfinite(x)) return star_picture(t);
    int n_int = 0, n_frac = 0;
    bool has_sign = false;
    count_positions(t, n_int, n_frac, has_sign);
    std::string ints, fracs;
    digits_of(x, n_frac, ints, fracs);
    // Judged on the rounded digits, so -0.001 with two decimals counts as zero and gets no minus.
    const bool zero = ints == "0" && fracs.find_first_not_of('0') == std::string::npos;
    const bool negative = x < 0 && !zero;
    const int ndig = ints == "0" ? 0 : static_cast<int>(ints.size());
    const int needed = std::max(ndig, 1) + (negative && !has_sign ? 1 : 0);
    // A pattern without digit positions has no room for any number.
    if (needed > n_int) {
        const int point = first_point(t);
        const int missing = needed - n_int;
        // The point can move across the fraction places and finally off the end: 123.4 in ##.## is
        // printed as ###.#, and 12345 fills all five places with the point gone.
        if (!may_shift || point <= 0 || missing > n_frac + 1) return star_picture(t);
        // The point's place becomes a digit and the point moves right.
        if (!is_plain_digit(t[static_cast<size_t>(point) - 1].kind)) return star_picture(t);
        for (int k = 1; k <= missing && k <= n_frac; ++k)
            if (!is_plain_digit(t[static_cast<size_t>(point + k)].kind)) return star_picture(t);
        Tokens moved = t;
        moved[static_cast<size_t>(point)] = {Kind::Digit, {kDigit, true}};
        if (missing <= n_frac) moved[static_cast<size_t>(point + missing)] = {Kind::Point, {kPoint, true}};
        // Fewer decimals can round up into another digit: 999.96 in ##.## goes to ###.# and
        // becomes 1000.0, which no longer fits, so the result is stars in the shape of the
        // unshifted pattern.
        Result r = format_plain(x, moved, false);
        if (r.status == 2) return star_picture(t);
        r.status = std::max(r.status, 1);
        return r;
    }

    const int point = first_point(t);
    auto is_frac = [&](size_t i) { return point >= 0 && static_cast<int>(i) > point; };
    // Which fraction positions print: a ? prints nothing for a trailing zero.
    std::vector<int> frac_index(t.size(), 0), int_index(t.size(), 0);
    {
        // Integer places are numbered from the units leftwards starting at 1, fraction places from
        // the point rightwards, so each number picks its digit directly.
        int f = 0, k = n_int;
        for (size_t i = 0; i < t.size(); ++i) {
            if (!is_digit_kind(t[i].kind)) continue;
            if (is_frac(i))
                frac_index[i] = ++f;
            else
                int_index[i] = k--;
        }
    }
    std::vector<bool> frac_prints(t.size(), false);
    bool trailing = true;
    bool frac_shows = false;
    for (size_t i = t.size(); i-- > 0;) {
        if (!is_digit_kind(t[i].kind) || !is_frac(i)) continue;
        const char d = fracs[static_cast<size_t>(frac_index[i] - 1)];
        const Kind k = t[i].kind;
        if (k == Kind::Hidden) continue;
        if (k == Kind::Optional && d == '0' && trailing) continue;
        trailing = false;
        frac_prints[i] = true;
        frac_shows = true;
    }
    auto int_digit = [&](int k) {
        return k <= static_cast<int>(ints.size()) ? ints[ints.size() - static_cast<size_t>(k)] : '0';
    };

    // The minus of a number without sign position goes before its first significant digit.
    int minus_at = -1;
    if (negative && !has_sign) {
        const int first = std::max(ndig, 1);
        for (size_t i = 0; i < t.size(); ++i) {
            // The minus takes the last printing place before that digit, a separator included:
            // -123 in #~### has its minus where the ~ stands.
            if (is_digit_kind(t[i].kind) && !is_frac(i) && int_index[i] == first) break;
            const Kind k = t[i].kind;
            if (is_plain_digit(k) || k == Kind::Separator) minus_at = static_cast<int>(i);
        }
    }

    Result r;
    bool int_printed = false;
    bool last_significant = false;
    bool point_done = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (static_cast<int>(i) == minus_at) {
            put(r.text, '-');
            if (is_digit_kind(tok.kind)) last_significant = int_index[i] <= ndig;
            continue;
        }
        switch (tok.kind) {
            case Kind::Lit: r.text.push_back(tok.cell); break;
            case Kind::Point:
                // The first point prints only between a printed integer digit and a printed
                // fraction; further points print as they stand.
                if (point_done) {
                    put(r.text, kPoint);
                } else if (int_printed && frac_shows) {
                    put(r.text, kPoint);
                }
                point_done = true;
                break;
            // A comma comes only after a significant digit: 1234 in #~### gives 1,234, while 12
            // leaves a blank there. In the fraction a separator is a blank.
            case Kind::Separator: put(r.text, !is_frac(i) && last_significant ? ',' : ' '); break;
            case Kind::Sign:
            case Kind::RestSign: {
                bool follows = false;
                // The sign shows when a fraction place, or an integer place in use, comes
                // somewhere after it; otherwise its position is blank.
                for (size_t j = i + 1; j < t.size() && !follows; ++j)
                    if (is_digit_kind(t[j].kind)) follows = is_frac(j) || int_index[j] <= std::max(ndig, 1);
                // A plus only for a number above 0 (as it prints); a zero
                // gets a blank, but for a split form's remainder.
                const bool plus = !zero || tok.kind == Kind::RestSign;
                put(r.text, follows ? (negative ? '-' : plus ? '+' : ' ') : ' ');
                break;
            }
            case Kind::Exponent:
            case Kind::SplitUp:
            case Kind::SplitDown: break;
            default: {
                if (is_frac(i)) {
                    if (frac_prints[i])
                        put(r.text, static_cast<uint8_t>(fracs[static_cast<size_t>(frac_index[i] - 1)]));
                    break;
                }
                const int k = int_index[i];
                const bool significant = k <= ndig;
                last_significant = significant;
                const char d = int_digit(k);
                const bool before_point = i + 1 < t.size() && t[i + 1].kind == Kind::Point;
                if (tok.kind == Kind::Hidden) break;
                if (significant || tok.kind == Kind::Always) {
                    put(r.text, static_cast<uint8_t>(d));
                    int_printed = true;
                } else if (tok.kind == Kind::Digit) {
                    // Unused places of # are blank to keep the width, but the units place prints a
                    // 0: in ### the value 5 gives two blanks and 5, and 0 gives two blanks and 0.
                    if (k == 1 || before_point || i + 1 == t.size()) {
                        put(r.text, '0');
                        int_printed = true;
                    } else {
                        put(r.text, ' ');
                    }
                } else if (before_point && frac_shows) {  // optional
                    // A ? prints nothing for a leading 0 except right before a shown fraction: 0.5
                    // in ?.# keeps its 0, while 0 in a lone ? gives no text at all.
                    put(r.text, '0');
                    int_printed = true;
                }
                break;
            }
        }
    }
    return r;
}

Result format_number(double x, const Tokens& t);

Result format_exponent(double x, const Tokens& t, size_t marker) {
    const Tokens mant(t.begin(), t.begin() + static_cast<long>(marker));
    const Tokens expo(t.begin() + static_cast<long>(marker) + 1, t.end());
    Result r;
    // Zero has no logarithm, so only its mantissa is printed and the exponent part is blanked;
    // literals there are kept only after the first blanked position.
    if (x == 0.0) {
        r = format_plain(0.0, mant, true);
        bool seen = false;
        for (const Token& tok : expo) {
            switch (tok.kind) {
                case Kind::Digit:
                case Kind::Always:
                case Kind::Sign:
                case Kind::RestSign:
                case Kind::Separator:
                case Kind::Point:
                    put(r.text, ' ');
                    seen = true;
                    break;
                case Kind::Optional:
                case Kind::Hidden: break;
                default:
                    if (seen) {
                        r.text.push_back(tok.cell);
                    } else {
                        put(r.text, ' ');
                    }
            }
        }
        if (r.status == 0) r.status = 1;
        return r;
    }
    // The decimal exponent that leaves one integer digit in the mantissa: 12345 gives 4 and
    // 1.2345.
    int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    // Below 1e-300 the power of ten itself would underflow to 0.
    double m = e < -300 ? x * 1e300 / std::pow(10.0, e + 300) : x / std::pow(10.0, e);
    int n_int = 0, n_frac = 0;
    bool has_sign = false;
    count_positions(mant, n_int, n_frac, has_sign);
    const int used = std::min(n_frac, kMaxDecimals);
    // Rounding could make the mantissa 10: 9.996 with two decimals would print as 10.00, so the
    // exponent goes up by one and the mantissa becomes 0.9996, which prints as 1.00.
    if (std::round(std::fabs(m) * std::pow(10.0, used)) >= std::pow(10.0, used + 1)) {
        ++e;
        m /= 10.0;
    }
    r = format_plain(m, mant, true);
    Result ex = r.status == 2 ? star_picture(expo) : format_plain(e, expo, true);
    r.text.insert(r.text.end(), ex.text.begin(), ex.text.end());
    r.status = std::max(r.status, ex.status);
    return r;
}

Result format_split(double x, const Tokens& t, size_t marker) {
    const Tokens head(t.begin(), t.begin() + static_cast<long>(marker));
    Tokens tail(t.begin() + static_cast<long>(marker), t.end());
    // The marker's place becomes the sign of the remainder, so the tail has a sign position and a
    // negative remainder takes no digit place for its minus.
    tail[0] = {Kind::RestSign, {kSign, true}};
    int n_int = 0, n_frac = 0;
    bool has_sign = false;
    count_positions(Tokens(tail.begin() + 1, tail.end()), n_int, n_frac, has_sign);
    // The integer places after the marker set the unit. With three of them and two decimals,
    // 1234.5 splits into 1 and 234.5 when rounding down (1+234.50), and into 2 and -765.5 when
    // rounding up (2-765.50).
    const double unit = std::pow(10.0, n_int);
    const double q = t[marker].kind == Kind::SplitUp ? std::ceil(x / unit) : std::floor(x / unit);
    Result r = format_plain(q, head, true);
    const Result rest = format_plain(x - q * unit, tail, true);
    r.text.insert(r.text.end(), rest.text.begin(), rest.text.end());
    r.status = std::max(r.status, rest.status);
    return r;
}

Result format_number(double x, const Tokens& t) {
    // No digits stand for an infinity or a NaN: it does not fit.
    if (!std::isfinite(x)) return star_picture(t);
    // An exponent marker wins over a split marker, wherever the two stand.
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Kind::Exponent) return format_exponent(x, t, i);
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Kind::SplitUp || t[i].kind == Kind::SplitDown) return format_split(x, t, i);
    return format_plain(x, t, true);
}

// Resolves the escapes of a kind: a backslash before one of its bytes makes
// that byte literal; before any other byte the backslash stays for the
// number formatter.
Cells cells_of(const char* pattern, const char* kind_bytes) {
    Cells c;
    const auto* p = reinterpret_cast<const uint8_t*>(pattern);
    for (size_t i = 0; p[i] != 0; ++i) {
        // The test for 0 is needed because strchr also finds the terminator of kind_bytes. Number
        // patterns come with an empty list, so their escapes are left for tokenize.
        if (p[i] == kEscape && p[i + 1] != 0 && std::strchr(kind_bytes, static_cast<char>(p[i + 1])) != nullptr) {
            c.push_back({p[i + 1], true});
            ++i;
        } else {
            c.push_back({p[i], false});
        }
    }
    return c;
}

bool holds(const Cells& c, uint8_t b) {
    return std::any_of(c.begin(), c.end(), [b](const Cell& x) { return !x.lit && x.b == b; });
}

// Formats one part: the part's letters become digit positions.
Result format_part(double x, const Cells& text, const std::string& letters) {
    Cells c = text;
    for (Cell& x2 : c)
        if (!x2.lit && letters.find(static_cast<char>(x2.b)) != std::string::npos) x2 = {kDigit, false};
    return format_number(x, tokenize(c));
}

struct Part {
    double value;
    std::string letters;
};

// Parts from the smallest unit to the largest; stops at status 3 or more.
Result format_parts(const Cells& pattern, const std::vector<Part>& parts) {
    Result r;
    r.text = pattern;
    for (const Part& p : parts) {
        Result step = format_part(p.value, r.text, p.letters);
        r.text = std::move(step.text);
        r.status = std::max(r.status, step.status);
        if (step.status >= 3) break;
    }
    return r;
}

std::string string_value(const void* value, size_t width) {
    const char* s = static_cast<const char*>(value);
    std::string out(s, strnlen(s, width));
    // Filling up to the width lets callers read fixed positions even of a short value; missing
    // characters count as 0.
    out.resize(width, '0');
    return out;
}

// Day, month and year, hours, minutes and seconds: doubled letters both
// digits, single the units digit, ? before a letter the tens digit when not 0.
Result format_fields(const Cells& p, const std::string& two_digit, const char* fields, const std::string& year) {
    Result r;
    size_t year_letters = 0;
    bool in_year = false;
    for (const Cell& c : p) {
        if (!c.lit && (c.b == 'J' || c.b == 'Y')) in_year = true;
        if (in_year && !c.lit && (c.b == 'J' || c.b == 'Y')) ++year_letters;
    }
    std::string ydigits = year;
    if (ydigits.size() < year_letters) ydigits.insert(0, year_letters - ydigits.size(), '0');
    // Year letters take the last digits of the year: JJ for 2024 gives 24, and six letters give
    // 002024 after the padding above.
    size_t ynext = ydigits.size() - year_letters;
    // two_digit holds two characters for each letter of fields, in the same order, so M in TDM
    // reads characters 4 and 5.
    auto field = [&](uint8_t b) -> int {
        const char* f = std::strchr(fields, static_cast<char>(b));
        return f == nullptr || b == 0 ? -1 : static_cast<int>(f - fields);
    };
    for (size_t i = 0; i < p.size(); ++i) {
        const Cell c = p[i];
        if (c.lit) {
            r.text.push_back(c);
            continue;
        }
        if (!year.empty() && (c.b == 'J' || c.b == 'Y')) {
            put(r.text, static_cast<uint8_t>(ydigits[ynext++]));
            continue;
        }
        int f = field(c.b);
        if (c.b == kOptional && i + 1 < p.size() && !p[i + 1].lit && field(p[i + 1].b) >= 0) {
            f = field(p[i + 1].b);
            const char tens = two_digit[static_cast<size_t>(f) * 2];
            if (tens != '0') put(r.text, static_cast<uint8_t>(tens));
            put(r.text, static_cast<uint8_t>(two_digit[static_cast<size_t>(f) * 2 + 1]));
            ++i;
            continue;
        }
        if (f < 0) {
            r.text.push_back(c);
            continue;
        }
        if (i + 1 < p.size() && !p[i + 1].lit && field(p[i + 1].b) == f) {
            put(r.text, static_cast<uint8_t>(two_digit[static_cast<size_t>(f) * 2]));
            ++i;
        }
        put(r.text, static_cast<uint8_t>(two_digit[static_cast<size_t>(f) * 2 + 1]));
    }
    return r;
}

int two_digits_value(const std::string& s, size_t at) {
    const auto d = [&](size_t i) { return s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : 0; };
    return d(at) * 10 + d(at + 1);
}

Result format_date(const void* value, const char* pattern) {
    // The value is read by position: day at 0, month at 3, year at 6; the characters between them
    // are not looked at.
    const std::string d = string_value(value, 10);
    const Cells p = cells_of(pattern, "TDMJY?\\");
    // Fields in pattern letter order: T and D share the day.
    const std::string two = d.substr(0, 2) + d.substr(0, 2) + d.substr(3, 2);
    return format_fields(p, two, "TDM", d.substr(6, 4));
}

Result format_time(const void* value, const char* pattern) {
    const std::string t = string_value(value, 8);
    const char kinds[] = {'H', 'M', 'S', static_cast<char>(kTwelveHour), '?', 0};
    Cells p = cells_of(pattern, kinds);
    const bool h = holds(p, 'H'), m = holds(p, 'M'), s = holds(p, 'S');
    Result r;
    if (!h && !m && !s) {
        r.status = 4;
        return r;
    }
    const int hh = two_digits_value(t, 0), mm = two_digits_value(t, 3), ss = two_digits_value(t, 6);
    if (holds(p, kTwelveHour)) {
        const int h12 = hh > 12 ? hh - 12 : hh;
        Cells q;
        for (const Cell& c : p) {
            if (!c.lit && c.b == kTwelveHour) {
                put(q, hh > 12 ? 'P' : 'A');
                // Written as a literal, so that format_fields does not take this M for a minutes
                // letter.
                put(q, 'M');
            } else {
                q.push_back(c);
            }
        }
        char two[16];
        std::snprintf(two, sizeof two, "%02d%02d%02d", h12 % 100, mm % 100, ss % 100);
        return format_fields(q, two, "HMS", "");
    }
    // Without a point the characters are copied as they stand. With one, smaller units are folded
    // into the smallest unit formatted, so 14:30:36 in a pattern with hours alone is 14.51.
    if (!holds(p, kPoint)) return format_fields(p, t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2), "HMS", "");
    if (h && !m) return format_parts(p, {{hh + mm / 60.0 + ss / 3600.0, "H"}});
    if (h && m) {
        // For 14:30:36 the pattern HH:MM.# becomes HH:30.6 here and 14:30.6 below: this run makes
        // the point and the decimals literal, so the hours are formatted as an integer.
        r = format_parts(p, {{mm + ss / 60.0, "M"}});
        if (r.status <= 1) {
            const Result hours = format_part(hh, r.text, "H");
            r.text = hours.text;
            r.status = std::max(r.status, hours.status);
        }
        return r;
    }
    // Larger units are folded in when their letters are absent: 01:30:30 is 90.5 minutes, or 5430
    // seconds on the next line.
    if (m) return format_parts(p, {{hh * 60.0 + mm + ss / 60.0, "M"}});
    return format_parts(p, {{hh * 3600.0 + mm * 60.0 + ss, "S"}});
}

Result format_angle(double a, const char* pattern, bool& untouched) {
    const Cells p = cells_of(pattern, "ABGPWMS");
    Result r;
    // The angle comes in radians, and the first letter found in the order G, A, B, P decides: a
    // right angle is 100 with G and 90 with A, B prints the radians, and P the slope in percent,
    // 100 at 45 degrees.
    if (holds(p, 'G')) {
        r = format_number(a * 200.0 / M_PI, tokenize(p));
    } else if (holds(p, 'A')) {
        const double d = a * 180.0 / M_PI;
        const bool w = holds(p, 'W'), m = holds(p, 'M'), s = holds(p, 'S');
        const double whole = std::trunc(d);
        if (w && m && s) {
            // 12.5125 degrees is 12 whole degrees and 30.75 minutes, which part into 30 minutes
            // and 45 seconds; only the seconds can carry a fraction.
            const double minutes = (d - whole) * 60.0;
            const double wm = std::trunc(minutes);
            r = format_parts(p, {{(minutes - wm) * 60.0, "S"}, {wm, "M"}, {whole, "W"}});
        } else if (w && m) {
            r = format_parts(p, {{(d - whole) * 60.0, "M"}, {whole, "W"}});
        } else if (w) {
            // W without M: degrees, also where S letters stand.
            r = format_parts(p, {{d, "W"}});
        } else if (m && s) {
            const double minutes = std::trunc(d * 60.0);
            r = format_parts(p, {{(d * 60.0 - minutes) * 60.0, "S"}, {minutes, "M"}});
        } else if (m) {
            r = format_parts(p, {{d * 60.0, "M"}});
        } else if (s) {
            r = format_parts(p, {{d * 3600.0, "S"}});
        } else {
            r = format_number(d, tokenize(p));
        }
    } else if (holds(p, 'B')) {
        r = format_number(a, tokenize(p));
    } else if (holds(p, 'P')) {
        if (std::fabs(std::cos(a)) < 1.0e-7) {
            // Near 90 degrees the tangent has no usable value; the flag makes VAR2TEXT report
            // status 3 and leave the caller's text as it was.
            untouched = true;
            r.status = 3;
            return r;
        }
        r = format_number(100.0 * std::tan(a), tokenize(p));
    } else {
        r.status = 4;
        return r;
    }
    // Takes out the unit letter that chose the branch, and other unescaped letters of the four
    // with it; escaped ones are literal and stay.
    if (r.status < 3) {
        Cells kept;
        for (const Cell& c : r.text)
            if (c.lit || std::strchr("ABGP", static_cast<char>(c.b)) == nullptr || c.b == 0) kept.push_back(c);
        r.text = std::move(kept);
    }
    return r;
}

Result format_text(const char* text, const char* pattern, int field) {
    Result r;
    // Only the first pattern byte counts: R sets the text right, L left and Z centred, in a field
    // filled with blanks to its full width.
    const uint8_t how = static_cast<uint8_t>(pattern[0]);
    if (how != 'R' && how != 'L' && how != 'Z') {
        r.status = 4;
        return r;
    }
    const int len = static_cast<int>(std::strlen(text));
    r.text.assign(static_cast<size_t>(field), Cell{' ', true});
    int start = 0;
    if (len > field) {
        r.status = 3;
    } else if (how == 'R') {
        start = field - len;
    } else if (how == 'Z') {
        // An odd blank goes to the right: 3 spare places put 1 before the text and 2 after it.
        start = (field - len) / 2;
    }
    for (int i = 0; i < len && start + i < field; ++i)
        r.text[static_cast<size_t>(start + i)] = {static_cast<uint8_t>(text[i]), true};
    return r;
}

double number_value(const void* value, int16_t type) {
    // Called for types 1 to 5, of which 5 reaches the default. The memcpy lets the value lie at an
    // address not aligned for its type.
    switch (type) {
        case 1: return *static_cast<const uint8_t*>(value);
        case 2:
        case 3: {
            int32_t v;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
        case 4: {
            float v;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
        default: {
            double v;
            std::memcpy(&v, value, sizeof v);
            return v;
        }
    }
}

}  // namespace
}  // namespace mesh

using namespace mesh;

// Types 1 to 5 are numbers, 6 is zero-terminated text, 7 a date, 8 a time and 9 an angle; a type
// outside these or a null value or pattern gives status 5 and an empty result.
void VAR2TEXT(const void* value, const int16_t& type, const char* pattern, int32_t pattern_len, char* result,
              int32_t result_size, const int16_t& result_len, int16_t& status) try {
    // The pattern ends at its length or at a zero before it; the result holds
    // at most result_len characters of the caller's field, terminated when
    // the field has room for the zero.
    const int room = result == nullptr ? 0 : std::max<int32_t>(result_size, 0);
    const int field = std::min(std::max<int>(result_len, 0), room);
    const auto clear = [&] {
        if (room > 0) result[0] = '\0';
    };
    if (type < 1 || type > 9 || value == nullptr || pattern == nullptr) {
        status = 5;
        clear();
        return;
    }
    // A zero-terminated copy, because cells_of reads up to a zero and the caller's pattern need
    // not have one within its length.
    const std::string picture(pattern, strnlen(pattern, static_cast<size_t>(std::max<int32_t>(pattern_len, 0))));
    const char* p = picture.c_str();
    Result r;
    bool untouched = false;
    if (type <= 5) {
        r = format_number(number_value(value, type), tokenize(cells_of(p, "")));
    } else if (type == 6) {
        r = format_text(static_cast<const char*>(value), p, field);
    } else if (type == 7) {
        r = format_date(value, p);
    } else if (type == 8) {
        r = format_time(value, p);
    } else {
        double a;
        std::memcpy(&a, value, sizeof a);
        r = format_angle(a, p, untouched);
    }
    status = static_cast<int16_t>(r.status);
    // The status is set before this, so a call without a result field still gets the outcome of
    // the formatting.
    if (untouched || room == 0) return;
    // Stars and cut text (2 and 3) are still written out; from 4 on there is no text to show.
    if (r.status >= 4) {
        clear();
        return;
    }
    if (static_cast<int>(r.text.size()) > field) {
        r.text.resize(static_cast<size_t>(field));
        status = std::max<int16_t>(status, 3);
    }
    for (size_t i = 0; i < r.text.size(); ++i) result[i] = static_cast<char>(r.text[i].b);
    if (static_cast<int>(r.text.size()) < room) result[r.text.size()] = '\0';
} catch (const std::bad_alloc&) {
    // Refused memory is a formatting that made no text (the export guard
    // would leave the status as it was).
    status = 4;
    if (result != nullptr && result_size > 0) result[0] = '\0';
}
