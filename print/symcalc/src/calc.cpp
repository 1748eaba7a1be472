// The evaluator and the parameter readers. Everything is read from the
// current line source through next_char, which stops at the end of the
// line, so no reader can run past it; brackets and calls nest at most
// kMaxDepth deep (deeper is a syntax error). No infinity or NaN leaves the
// evaluator: an operation, a function or a program variable that gives one
// is error 20.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "internal.h"
#include "symcalc/calc.h"
#include "symcalc/symbols.h"
#include "velk/params.h"

namespace symcalc {
namespace {

// Evaluates numeric expressions straight from the characters of the current line, and reads
// numeric and text parameters one by one for the calling program. An expression passes from
// evaluate to operand, which reads one value and then the operator behind it; brackets and
// built-in arguments lead back into evaluate. Inside, errors are negative and end codes positive,
// and DPAR75 turns the errors into positive statuses. Texts take a separate path through
// read_text, and scan_value walks over an expression without calculating it. All of them share the
// read position of the line, so what each one consumes or leaves decides what the next one sees.
constexpr int16_t kErrEmpty = -1;
// Each code is the negated reader status, so DPAR75 only has to flip the sign: -7 here becomes
// status 7 there.
constexpr int16_t kErrBracket = -7;
constexpr int16_t kErrEnd = -9;
constexpr int16_t kErrChar = -11;
constexpr int16_t kErrComma = -12;
constexpr int16_t kErrSyntax = -14;
constexpr int16_t kErrRange = -20;
constexpr int kNumberMax = 20;
constexpr int kNameRead = 40;
constexpr int kMaxArgs = 20;
constexpr int kTextWork = 500;

// The high digit is the precedence class and the low digit tells operators of one class apart:
// 0x52 (*) has class 5 and binds tighter than 0x41 (+) with class 4. All six comparisons share
// class 3. A new operator must stay below kEndBracket, or terminator would take it for an end
// code.
constexpr int16_t kOpOr = 0x11, kOpAnd = 0x21, kOpNe = 0x31, kOpEq = 0x32, kOpGt = 0x33, kOpGe = 0x34, kOpLe = 0x35,
                  kOpLt = 0x36, kOpAdd = 0x41, kOpSub = 0x42, kOpRem = 0x51, kOpMul = 0x52, kOpDiv = 0x53,
                  kOpPow = 0x61;

// Counts the evaluate calls now active, including those for right operands, so a tighter operator
// uses up a level just as a bracket does.
int g_depth = 0;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_start(int c) { return c == '_' || is_letter(static_cast<uint8_t>(c)); }
bool is_name_char(int c) { return is_name_start(c) || is_digit(c); }

// Leaves the character it returns unread; 0 means the line has ended.
int skip_blanks() {
    int c = next_char(0);
    while (c == ' ' || c == '\t') {
        next_char(1);
        c = next_char(0);
    }
    return c;
}

// Puts the offending character into the message insert for the error report, or an empty insert at
// the end of the line. The character is not consumed here.
int16_t bad_char(int c) {
    const char ch = static_cast<char>(c);
    set_insert(c != 0 ? std::string_view(&ch, 1) : std::string_view());
    return kErrChar;
}

// The operator after a complete operand.
int16_t read_operator() {
    const int c = skip_blanks();
    if (c == 0) return kEndLine;
    // A word or number after a complete operand ends the expression and stays unread, so the
    // caller can go on with it.
    if (is_digit(c) || is_letter(static_cast<uint8_t>(c))) return kEndWord;
    switch (c) {
        case '/': next_char(1); return kOpDiv;
        case '+': next_char(1); return kOpAdd;
        case '-': next_char(1); return kOpSub;
        case '%': next_char(1); return kOpRem;
        case '&': next_char(1); return kOpAnd;
        case '@': next_char(1); return kOpOr;
        // The bracket and the comma are consumed here, unlike a following word. DPAR75 steps back
        // over the bracket when it belongs to an enclosing call.
        case ')': next_char(1); return kEndBracket;
        case ',': next_char(1); return kEndComma;
        case '*':
        case '=':
        case '<':
        case '>': break;
        default: return bad_char(c);
    }
    next_char(1);
    const int d = next_char(0);
    // The character behind * = < > decides between a one-character and a two-character operator.
    // It stays unread when it is a blank or starts an operand. A sign is not in this list, so it
    // needs a blank before it: 3* -2 is read, 3*-2 is refused.
    const bool single =
        d == ' ' || d == '\t' || d == '(' || d == '.' || is_digit(d) || is_letter(static_cast<uint8_t>(d));
    if (single) {
        switch (c) {
            case '*': return kOpMul;
            case '=': return kOpEq;
            case '<': return kOpLt;
            default: return kOpGt;
        }
    }
    next_char(1);
    if (c == '*' && d == '*') return kOpPow;
    // A single = and a double == give the same comparison; nothing is assigned inside an
    // expression.
    if (c == '=' && d == '=') return kOpEq;
    if (c == '<' && d == '=') return kOpLe;
    if (c == '>' && d == '=') return kOpGe;
    if (c == '<' && d == '>') return kOpNe;
    return bad_char(d);
}

// Reads a decimal number, or digits in another base after "#": #FF is 255 and 2#101 is 5. There is
// no exponent form: in 1E5 the number ends after the 1 and the E counts as a following word.
int16_t read_number(double& x) {
    std::string text;
    for (;;) {
        const int c = next_char(0);
        if (!is_digit(c) && c != '.') break;
        if (static_cast<int>(text.size()) >= kNumberMax) return bad_char(c);
        text.push_back(static_cast<char>(c));
        next_char(1);
    }
    if (next_char(0) == '#') {
        next_char(1);
        int base = 16;
        if (!text.empty()) {
            // The base must be a whole number of at most two characters, which also keeps the atoi
            // result small.
            if (text.find('.') != std::string::npos || text.size() > 2) return bad_char('#');
            base = std::atoi(text.c_str());
            if (base < 2 || base > 16) return bad_char('#');
        }
        double v = 0;
        int digits = 0;
        for (;;) {
            const int c = next_char(0);
            int d = -1;
            if (is_digit(c)) d = c - '0';
            if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (d < 0) break;
            // Letters up to F are recognised in every base and then refused here if too large, so
            // 2#12 fails at the 2 instead of ending quietly after the 1.
            if (d >= base || digits >= kNumberMax) return bad_char(c);
            v = v * base + d;
            ++digits;
            next_char(1);
        }
        if (digits == 0) return bad_char(next_char(0));
        x = v;
        return 0;
    }
    // strtod would turn a lone point into 0 and stop at a second point, so both forms are refused
    // first.
    if (text == "." || std::count(text.begin(), text.end(), '.') > 1) return bad_char('.');
    x = std::strtod(text.c_str(), nullptr);
    return 0;
}

int16_t evaluate(double& x, int16_t priority);

// Arguments after a consumed "(" up to its ")": at most 20 kept.
int16_t read_args(double* args, int& count) {
    count = 0;
    for (int guard = 0; guard <= kLineMax; ++guard) {
        double v = 0;
        // Priority 1 has the same class as 0, so the whole argument is read; being non-zero, it
        // makes a missing argument before a comma an error instead of an empty parameter.
        const int16_t r = evaluate(v, 1);
        if (r < 0) return r;
        // Arguments beyond the limit are still evaluated, which keeps the read position right, but
        // their values are dropped. On success at least one value has been stored.
        if (count < kMaxArgs) args[count++] = v;
        if (r == kEndBracket) return 0;
        if (r != kEndComma) return kErrSyntax;
    }
    return kErrSyntax;
}

enum class Builtin { kNone, kParen, kInt, kAbs, kSqrt, kSin, kCos, kTan, kAtan2, kNot, kMin, kMax, kMod };

Builtin builtin_of(const std::string& name) {
    struct Row {
        const char* name;
        Builtin b;
    };
    static constexpr Row rows[] = {
        {"INT", Builtin::kInt},   {"ABS", Builtin::kAbs}, {"WURZEL", Builtin::kSqrt}, {"SQRT", Builtin::kSqrt},
        {"SIN", Builtin::kSin},   {"COS", Builtin::kCos}, {"TAN", Builtin::kTan},     {"ATAN2", Builtin::kAtan2},
        {"NICHT", Builtin::kNot}, {"NOT", Builtin::kNot}, {"MIN", Builtin::kMin},     {"MAX", Builtin::kMax},
        {"MOD", Builtin::kMod},
    };
    if (name.empty()) return Builtin::kParen;
    for (const Row& r : rows)
        if (name == r.name) return r.b;
    return Builtin::kNone;
}

int16_t apply_builtin(Builtin b, double& x) {
    double a[kMaxArgs];
    int n = 0;
    // The array is not initialised. The count check below, together with read_args storing at
    // least one value, ensures that only filled elements are used.
    if (const int16_t r = read_args(a, n); r < 0) return r;
    const bool two = b == Builtin::kAtan2 || b == Builtin::kMod;
    const bool many = b == Builtin::kMin || b == Builtin::kMax;
    if (!many && n != (two ? 2 : 1)) return kErrSyntax;
    switch (b) {
        case Builtin::kParen: x = a[0]; break;
        // Rounds to the nearest whole number, halves away from zero: INT(2.5) is 3 and INT(-2.5)
        // is -3. IPAR75 and JPAR75 truncate instead.
        case Builtin::kInt: x = std::round(a[0]); break;
        case Builtin::kAbs: x = std::fabs(a[0]); break;
        case Builtin::kSqrt:
            if (a[0] < 0) return kErrRange;
            x = std::sqrt(a[0]);
            break;
        case Builtin::kSin: x = std::sin(a[0]); break;
        case Builtin::kCos: x = std::cos(a[0]); break;
        case Builtin::kTan:
            // Angles are in radians; values within 0.0001 of plus or minus a quarter turn are
            // refused because the tangent grows without bound there.
            if (std::fabs(std::fabs(a[0]) - 1.570796) <= 0.0001) return kErrRange;
            x = std::tan(a[0]);
            break;
        case Builtin::kAtan2:
            if (a[0] == 0 && a[1] == 0) return kErrRange;
            x = std::atan2(a[0], a[1]);
            break;
        case Builtin::kNot: x = a[0] <= 0.0001 ? 1.0 : 0.0; break;
        case Builtin::kMin: x = *std::min_element(a, a + n); break;
        case Builtin::kMax: x = *std::max_element(a, a + n); break;
        case Builtin::kMod:
            if (a[1] == 0) return kErrRange;
            // The result takes the sign of the first argument: MOD(-7,3) is -1.
            x = std::fmod(a[0], a[1]);
            break;
        case Builtin::kNone: break;
    }
    return 0;
}

// A name and what follows it: a built-in or program function, an array
// element, or a symbol's value.
int16_t read_name(double& x) {
    std::string name;
    for (int c = next_char(0); is_name_char(c); c = next_char(0)) {
        // Longer names are cut, but their remaining characters are still consumed; otherwise they
        // would be taken for a word after the operand.
        if (static_cast<int>(name.size()) < kNameRead)
            name.push_back(static_cast<char>(upper(static_cast<uint8_t>(c))));
        next_char(1);
    }
    // The bracket must follow the name without a blank. Built-in names count only in this form, so
    // a plain SIN is looked up as a symbol.
    if (next_char(0) == '(') {
        next_char(1);
        const Builtin b = builtin_of(name);
        if (b != Builtin::kNone) return apply_builtin(b, x);
        // The opening bracket is already consumed. As operand goes straight on to the next
        // operator, this call has to read up to and including the closing bracket.
        const int16_t r = SYM75_TABW(name.c_str(), static_cast<int32_t>(name.size()), x);
        return r > 0 ? static_cast<int16_t>(-r) : r;
    }
    char n22[kNameMax];
    if (const int16_t st = normalise_name(name, 1, n22); st != 0) return static_cast<int16_t>(-st);
    const int16_t st = get_value(n22, x);
    return st != 0 ? static_cast<int16_t>(-std::abs(st)) : int16_t{0};
}

// One operand with its sign, and the operator after it.
int16_t operand(double& x, int16_t priority) {
    bool negative = false;
    for (int c = skip_blanks(); c == '+' || c == '-'; c = skip_blanks()) {
        if (c == '-') negative = true;
        next_char(1);
    }
    const int c = next_char(0);
    int16_t st = 0;
    if (is_digit(c) || c == '.' || c == '#') {
        st = read_number(x);
    } else if (is_name_start(c)) {
        st = read_name(x);
    } else if (c == '(') {
        next_char(1);
        st = apply_builtin(Builtin::kParen, x);
    } else if (c == ',') {
        // The comma is consumed, so after an empty parameter the next reader starts at the
        // following one. Only priority 0, as DPAR75 passes it, allows an empty parameter.
        next_char(1);
        return priority == 0 ? kErrEmpty : kErrComma;
    } else if (c == ')') {
        next_char(1);
        return kErrBracket;
    } else if (c == 0) {
        return kErrEnd;
    } else {
        return bad_char(c);
    }
    if (st < 0) return st;
    // Checked before the sign and the operator, so an infinite or NaN value from a symbol or
    // function never takes part in a calculation.
    if (!std::isfinite(x)) return kErrRange;
    // The sign belongs to the operand and so binds tighter than any operator: -2**2 gives 4.
    if (negative) x = -x;
    return read_operator();
}

// Combines two operands and leaves the result in x. The logical operators take values above 0 as
// true, so a negative number counts as false; comparisons are exact and give 1 or 0.
int16_t apply(int16_t op, double& x, double y) {
    switch (op) {
        case kOpOr: x = (x > 0 || y > 0) ? 1.0 : 0.0; break;
        case kOpAnd: x = (x > 0 && y > 0) ? 1.0 : 0.0; break;
        case kOpNe: x = x != y ? 1.0 : 0.0; break;
        case kOpEq: x = x == y ? 1.0 : 0.0; break;
        case kOpGt: x = x > y ? 1.0 : 0.0; break;
        case kOpGe: x = x >= y ? 1.0 : 0.0; break;
        case kOpLe: x = x <= y ? 1.0 : 0.0; break;
        case kOpLt: x = x < y ? 1.0 : 0.0; break;
        case kOpAdd: x = x + y; break;
        case kOpSub: x = x - y; break;
        case kOpRem:
            if (y == 0) return kErrRange;
            x = std::fmod(x, y);
            break;
        case kOpMul: x = x * y; break;
        case kOpDiv:
            if (y == 0) return kErrRange;
            x = x / y;
            break;
        case kOpPow: x = std::pow(x, y); break;
        default: return kErrSyntax;
    }
    // Catches overflow and undefined powers, such as a negative base with a fractional exponent.
    return std::isfinite(x) ? int16_t{0} : kErrRange;
}

bool terminator(int16_t op) { return op >= kEndBracket; }

// Precedence climbing; left association inside a class.
int16_t evaluate(double& x, int16_t priority) {
    // Tested before the counter goes up, so this early return needs no matching decrement.
    if (g_depth >= kMaxDepth) return kErrSyntax;
    ++g_depth;
    struct Leave {
        ~Leave() { --g_depth; }
    } leave;
    int16_t op = operand(x, priority);
    if (op < 0 || terminator(op)) return op;
    const int klass = priority >> 4;
    // An operator that binds no tighter than the caller's is handed back for the caller to apply.
    // End codes had to be sorted out before, because their high digit would pass as a very tight
    // class.
    if ((op >> 4) <= klass) return op;
    for (;;) {
        double y = 0;
        // Reads the right operand with everything that binds tighter than op. In 2+3*4 this call
        // gets 3, sees class 5 above 4, and returns 12, so the sum is 14. In 2-3-4 it returns 3
        // with the second minus, and the loop goes on from -1 to -5.
        const int16_t r = evaluate(y, op);
        if (r < 0) return r;
        if (const int16_t e = apply(op, x, y); e < 0) return e;
        if (!terminator(r) && (r >> 4) > klass) {
            op = r;
            continue;
        }
        return r;
    }
}

// ---- texts ---------------------------------------------------------------

void combine(char op, std::string& result, const std::string& operand) {
    // "+" appends. "&" lays the non-blank characters of the operand over the result: "A C" & " B "
    // gives "ABC". "@" fills only blanks of the result: "AB" @ "XYZ" gives "ABZ".
    if (op == '+') {
        result += operand;
    } else if (op == '&') {
        if (operand.size() > result.size()) result.resize(operand.size(), ' ');
        for (size_t i = 0; i < operand.size(); ++i)
            if (operand[i] != ' ') result[i] = operand[i];
    } else {
        if (operand.size() > result.size()) result.resize(operand.size(), ' ');
        for (size_t i = 0; i < operand.size(); ++i)
            if (result[i] == ' ') result[i] = operand[i];
    }
    if (result.size() > static_cast<size_t>(kTextWork)) result.resize(kTextWork);
}

// Comments are ordinary characters inside a quoted constant.
int16_t read_constant(std::string& out) {
    LineRecord* r = current_source();
    const int quote = next_char(1);
    const int16_t comments = r != nullptr ? r->comments : int16_t{0};
    if (r != nullptr) r->comments = 0;
    int16_t st = kErrSyntax;
    for (int guard = 0; guard <= kLineMax; ++guard) {
        const int c = next_char(1);
        if (c == 0) break;
        if (c == quote) {
            st = 0;
            break;
        }
        out.push_back(static_cast<char>(c));
    }
    // Restored before the status is tested, so an unclosed constant does not leave the comment
    // setting of the source changed.
    if (r != nullptr) r->comments = comments;
    if (st != 0) return st;
    const int c = next_char(0);
    // A C directly behind the closing quote sends the text through C2ASC, which works in the
    // buffer; the clamp keeps the answered length within the original text.
    if (c == 'C' || c == 'c') {
        next_char(1);
        std::string buf = out;
        buf.push_back('\0');
        const auto len = static_cast<int16_t>(out.size());
        if (len > 0) {
            const int16_t n = C2ASC(buf.data(), static_cast<int32_t>(buf.size()), len);
            out.assign(buf.data(), static_cast<size_t>(std::clamp<int>(n, 0, len)));
        }
    }
    return 0;
}

int16_t read_text_symbol(std::string& out) {
    std::string name = "!";
    next_char(1);
    for (int c = next_char(0); is_name_char(c); c = next_char(0)) {
        // Unlike in read_name, the letters are stored as written, and the leading "!" stays part
        // of the name.
        if (static_cast<int>(name.size()) < kNameRead) name.push_back(static_cast<char>(c));
        next_char(1);
    }
    char n22[kNameMax];
    if (const int16_t st = normalise_name(name, 2, n22); st != 0) return st;
    const bool bracket = next_char(0) == '(';
    if (bracket) next_char(1);
    return get_text(n22, out, bracket);
}

// The text parameter: raw text, or an expression of constants and text
// symbols. 0, or an error number (positive); `ended` when nothing was there.
int16_t read_text(int16_t mode, std::string& out, bool& ended) {
    out.clear();
    ended = false;
    const bool in_call = (mode & kTextInCall) != 0;
    int c = skip_blanks();
    if (c == 0) {
        ended = true;
        return 0;
    }
    // Without one of these three starting characters the text is taken raw: up to a comma, or in a
    // call up to ")", with its inner and trailing blanks kept.
    if (c != '!' && c != '"' && c != '\'') {
        for (int guard = 0; guard <= kLineMax; ++guard) {
            c = next_char(0);
            if (c == 0) break;
            if (c == ',') {
                next_char(1);
                break;
            }
            // The bracket stays unread for whoever closes the call, whereas a comma is consumed as
            // the separator.
            if (c == ')' && in_call) break;
            out.push_back(static_cast<char>(c));
            next_char(1);
        }
        return 0;
    }
    // The first part is appended to the still empty result; later parts use the operator read
    // before them.
    char op = '+';
    for (int guard = 0; guard <= kLineMax; ++guard) {
        c = skip_blanks();
        std::string part;
        int16_t st = kErrSyntax;
        if (c == '"' || c == '\'') st = read_constant(part);
        if (c == '!') st = read_text_symbol(part);
        if (st != 0) return static_cast<int16_t>(std::abs(st));
        combine(op, out, part);
        c = skip_blanks();
        if (c == 0) return 0;
        if (c == ',') {
            next_char(1);
            return 0;
        }
        if (c == ')' && in_call) return 0;
        if (c != '+' && c != '&' && c != '@') return 14;
        op = static_cast<char>(c);
        next_char(1);
    }
    return 14;
}

// Skips (or copies) one value parameter; see DPARD75.
int16_t scan_value(std::string* out, bool strict, bool balanced_required) {
    int depth = 0;
    bool any = false, in_operand = false, blank_after = false;
    for (int guard = 0; guard <= kLineMax; ++guard) {
        const int c = next_char(0);
        if (c == 0) break;
        // Only a comma outside brackets ends the parameter, so F(1,2) is passed over as one value.
        // A comma right at the start gives 0 with nothing copied.
        if (depth == 0 && c == ',') {
            next_char(1);
            return 0;
        }
        if (depth == 0 && c == ')') return any ? int16_t{0} : int16_t{7};
        if (c == ' ' || c == '\t') {
            if (in_operand && depth == 0) blank_after = true;
        } else if (c == '(') {
            ++depth;
            in_operand = false;
            blank_after = false;
        } else if (c == ')') {
            --depth;
            in_operand = true;
            blank_after = false;
        } else if (std::strchr("*=<>/+-%&@", c) != nullptr) {
            in_operand = false;
            blank_after = false;
        } else {
            // Two operands with only blanks between them mean the parameter ended at the blank: A
            // + B C stops before C and leaves it unread. In strict mode this is a syntax error
            // instead.
            if (depth == 0 && in_operand && blank_after) {
                if (strict) return 14;
                break;
            }
            in_operand = true;
            blank_after = false;
        }
        if (out != nullptr) out->push_back(static_cast<char>(c));
        any = true;
        next_char(1);
    }
    if (depth != 0 && balanced_required) return 14;
    return any ? int16_t{0} : int16_t{9};
}

// Copies as much as fits into both max and field_len and does not pad, so callers blank the field
// first.
void put_field(const std::string& text, char* field, int32_t field_len, int16_t max, int16_t& length) {
    const int n = std::clamp<int>(std::min<int>(max, field_len), 0, static_cast<int>(text.size()));
    if (field != nullptr) std::memcpy(field, text.data(), static_cast<size_t>(n));
    length = static_cast<int16_t>(n);
}

}  // namespace
}  // namespace symcalc

using namespace symcalc;

VELK_EXPORT int16_t CALC75(double& value, const int16_t& priority) {
    double x = 0;
    const int16_t r = evaluate(x, priority);
    // On an error the caller's value stays untouched, so a default set beforehand survives an
    // empty parameter.
    if (r >= 0) value = x;
    return r;
}

VELK_EXPORT void DPAR75(double& value, int16_t& status) {
    const int16_t zero = 0;
    const int16_t r = CALC75(value, zero);
    if (r < 0) {
        status = static_cast<int16_t>(-r);
        return;
    }
    // Puts the consumed ")" back so that PAR75_KLAZU or the caller can read it. A bracket met
    // before any value is not put back; that case returns status 7 above.
    if (r == kEndBracket) next_char(-1);
    status = 0;
}

VELK_EXPORT void IPAR75(int16_t& value, int16_t& status) {
    double v = 0;
    DPAR75(v, status);
    if (status != 0) return;
    // Truncated before the range check, so 32767.9 is accepted as 32767. The check itself is
    // needed because converting a value outside the range is undefined.
    const double t = std::trunc(v);
    if (t < -32768.0 || t > 32767.0) {
        status = 10;
        return;
    }
    value = static_cast<int16_t>(t);
}

VELK_EXPORT void JPAR75(int32_t& value, int16_t& status) {
    double v = 0;
    DPAR75(v, status);
    if (status != 0) return;
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t > 2147483647.0) {
        status = 10;
        return;
    }
    value = static_cast<int32_t>(t);
}

VELK_EXPORT void RPAR75(float& value, int16_t& status) {
    double v = 0;
    DPAR75(v, status);
    if (status != 0) return;
    // Larger values must be refused before the cast, which would be undefined for them.
    if (std::fabs(v) > std::numeric_limits<float>::max()) {
        status = 10;
        return;
    }
    value = static_cast<float>(v);
}

VELK_EXPORT void PAR75_TEXT(const int16_t& mode, char* text, int32_t text_len, const int16_t& max, int16_t& length,
                            int16_t& status) {
    const int field = std::clamp<int>(std::min<int>(max, text_len), 0, 32767);
    if (text != nullptr && field > 0) std::memset(text, ' ', static_cast<size_t>(field));
    length = 0;
    std::string out;
    bool ended = false;
    // Memory refused while the text is put together is error 17, as a full
    // symbol table: the field stays blank.
    try {
        status = read_text(mode, out, ended);
        if (status != 0) return;
        // Removes blanks inside quoted constants too, and does so before the cut, so only the
        // remaining characters count: A B C with room for 2 gives AB.
        if ((mode & kTextNoBlanks) != 0) out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    } catch (const std::bad_alloc&) {
        status = 17;
        return;
    }
    if ((mode & kTextUpper) != 0)
        for (char& ch : out) ch = static_cast<char>(upper(static_cast<uint8_t>(ch)));
    int limit = field;
    // Reserves one place for the closing NUL, which length does not count: a field of 10 holds at
    // most 9 characters of text.
    if ((mode & kTextKeepNul) != 0) limit = std::max(0, field - 1);
    if (static_cast<int>(out.size()) > limit) out.resize(static_cast<size_t>(limit));
    put_field(out, text, text_len, static_cast<int16_t>(limit), length);
    if ((mode & kTextKeepNul) != 0 && text != nullptr && length < field) text[length] = '\0';
    // Tells a line with nothing left (9) from a parameter that is present but empty (1), such as a
    // lone comma or "".
    if (length == 0) status = ended ? int16_t{9} : int16_t{1};
}

VELK_EXPORT void TPAR75(char* text, int32_t text_len, const int16_t& max, int16_t& length, int16_t& status) {
    const int16_t mode = 0;
    PAR75_TEXT(mode, text, text_len, max, length, status);
}

VELK_EXPORT void KPAR75(char* text, int32_t text_len, const int16_t& max, int16_t& length, int16_t& status) {
    const int16_t mode = 1;
    PAR75_TEXT(mode, text, text_len, max, length, status);
}

// Classifies the next parameter: -9 at the end of the line, -7 for ")", otherwise 1 for a text
// start plus 16 for a "[" before it, so ["A" gives 17. The ")" and the "[" are consumed, the
// parameter itself is not.
VELK_EXPORT int16_t PAR75_NEXT(const int16_t&) {
    int c = skip_blanks();
    if (c == 0) return -9;
    if (c == ')') {
        next_char(1);
        return -7;
    }
    int16_t r = 0;
    if (c == '[') {
        next_char(1);
        r = 16;
        c = skip_blanks();
    }
    if (c == '!' || c == '"' || c == '\'') r = static_cast<int16_t>(r + 1);
    return r;
}

// Expects the closing bracket of a call and consumes it; with anything else the character stays
// unread.
VELK_EXPORT void PAR75_KLAZU(int16_t& status) {
    const int c = skip_blanks();
    if (c == ')') {
        next_char(1);
        status = 0;
    } else {
        status = c == 0 ? int16_t{9} : int16_t{14};
    }
}

VELK_EXPORT void DPARD75(int16_t& status) {
    skip_blanks();
    // The value is neither calculated nor copied, so undefined names do no harm here, and an
    // unclosed bracket at the end of the line is tolerated.
    status = scan_value(nullptr, false, false);
}

VELK_EXPORT void PAR75_AUSDR(const int16_t& mode, char* text, int32_t text_len, const int16_t& max, int16_t& length,
                             int16_t& status) {
    const int field = std::clamp<int>(std::min<int>(max, text_len), 0, 32767);
    if (text != nullptr && field > 0) std::memset(text, ' ', static_cast<size_t>(field));
    length = 0;
    const int c = skip_blanks();
    // Bit 1 of the mode admits a text parameter, which is evaluated; a numeric expression is
    // copied as written. Bit 2 makes a second operand after a blank an error.
    if ((mode & 1) != 0 && (c == '!' || c == '"' || c == '\'')) {
        const int16_t text_mode = 0;
        PAR75_TEXT(text_mode, text, text_len, max, length, status);
        return;
    }
    std::string out;
    status = scan_value(&out, (mode & 2) != 0, true);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Runs whatever the status is, so after a syntax error the field holds the part scanned so
    // far. Text that does not fit is cut without an error.
    put_field(out, text, text_len, static_cast<int16_t>(field), length);
}
