/*
** The formula evaluator: precedence climbing over a line read with the
** keyword scanner's rules. Operator codes carry their level in the upper
** hexadecimal digit; operators of one level are applied from left to right
** (so 2**3**2 is 64), and a sign belongs to its operand (-2**2 is 4).
**
** Invariants:
**  - the value is only computed, never executed: the only code reached is
**    what the program bound to a symbol (a routine or an object);
**  - every result is finite: an operation that would give an infinity or a
**    NaN is error -20, so no such value reaches the caller's data;
**  - bracket and argument nesting is bounded, so no line can exhaust the
**    stack.
*/
#include "velk/formula.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <typeinfo>

#include "screen/registry.h"
#include "formula_internal.h"
#include "symtab_internal.h"
#include "velk/tokens.h"

namespace velk::formula {

int TextSource::ch(int step) {
    const bool end = pos_ < 0 || pos_ >= static_cast<int>(text_.size()) || text_[pos_] == '\r' || text_[pos_] == '\n' ||
                     text_[pos_] == '\0' || (comment_ != 0 && text_[pos_] == comment_);
    const int c = end ? 0 : static_cast<uint8_t>(text_[pos_]);
    if (step <= 0 || !end) pos_ = std::max(0, pos_ + step);
    return c;
}

int ScannerSource::ch(int step) {
    const auto s = static_cast<int16_t>(step);
    return static_cast<uint8_t>(IZCH(s));
}

namespace {

namespace st = velk::symtab;

// Readers of the formula's characters with the rules of CharSource::ch for
// the two steps the evaluator takes (0: look, 1: take).
class AnySource {
  public:
    explicit AnySource(CharSource& src) : src_(src) {}
    int peek() { return src_.ch(0); }
    int take() { return src_.ch(1); }

  private:
    CharSource& src_;
};

// A caller's text read in place: the line's end is found once.
class InPlace {
  public:
    InPlace(const char* text, int pos, int end) : text_(text), pos_(pos), end_(end) {}
    int peek() const { return pos_ < end_ ? static_cast<uint8_t>(text_[pos_]) : 0; }
    int take() { return pos_ < end_ ? static_cast<uint8_t>(text_[pos_++]) : 0; }
    int position() const { return pos_; }

  private:
    const char* text_;
    int pos_, end_;
};

// Operator codes; the level is code >> 4.
enum Op : int16_t {
    kOr = 17,
    kAnd = 33,
    kNe = 49,
    kEq = 50,
    kGt = 51,
    kGe = 52,
    kLe = 53,
    kLt = 54,
    kAdd = 65,
    kSub = 66,
    kRem = 81,
    kMul = 82,
    kDiv = 83,
    kPow = 97,
};

constexpr int16_t kEndCodes = kEndBracket;  // codes from here on end a formula

// Bounds of the comparisons in the built-in functions.
constexpr double kTanPole = 0.0001;
constexpr double kAtanZero = 0.00001;
constexpr double kFalse = 0.0001;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Plain ASCII letters are told here; only code page 850 asks the table.
bool is_letter(int c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return c >= 128 && c < 256 && st::is_name_letter(static_cast<uint8_t>(c));
}
uint8_t upper(int c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c < 128) return static_cast<uint8_t>(c);
    return st::name_upper(static_cast<uint8_t>(c));
}
// A name may begin with "?" (it stands for R or L).
bool starts_name(int c) { return is_letter(c) || c == '?'; }
bool in_name(int c) { return starts_name(c) || is_digit(c) || c == '_'; }

int16_t finite(double v) { return std::isfinite(v) ? int16_t{0} : kErrRange; }

int16_t apply(int16_t op, double& a, double b) {
    switch (op) {
        case kOr: a = (a > 0 || b > 0) ? 1.0 : 0.0; return 0;
        case kAnd: a = (a > 0 && b > 0) ? 1.0 : 0.0; return 0;
        case kNe: a = a != b ? 1.0 : 0.0; return 0;
        case kEq: a = a == b ? 1.0 : 0.0; return 0;
        case kGt: a = a > b ? 1.0 : 0.0; return 0;
        case kGe: a = a >= b ? 1.0 : 0.0; return 0;
        case kLe: a = a <= b ? 1.0 : 0.0; return 0;
        case kLt: a = a < b ? 1.0 : 0.0; return 0;
        case kAdd: a = a + b; break;
        case kSub: a = a - b; break;
        case kMul: a = a * b; break;
        case kRem:
            if (b == 0) return kErrRange;
            a = std::fmod(a, b);
            break;
        case kDiv:
            if (b == 0) return kErrRange;
            a = a / b;
            break;
        case kPow: a = std::pow(a, b); break;
        default: return kErrBadChar;
    }
    return finite(a);
}

enum class Builtin { kNone, kInt, kAbs, kSqrt, kSin, kCos, kTan, kAtan2, kNot, kMin, kMax, kMod };

Builtin builtin(const std::string& name) {
    struct Row {
        const char* name;
        Builtin fn;
    };
    static constexpr Row kTable[] = {
        {"INT", Builtin::kInt},   {"ABS", Builtin::kAbs}, {"WURZEL", Builtin::kSqrt}, {"SQRT", Builtin::kSqrt},
        {"SIN", Builtin::kSin},   {"COS", Builtin::kCos}, {"TAN", Builtin::kTan},     {"ATAN2", Builtin::kAtan2},
        {"NICHT", Builtin::kNot}, {"NOT", Builtin::kNot}, {"MIN", Builtin::kMin},     {"MAX", Builtin::kMax},
        {"MOD", Builtin::kMod},
    };
    for (const Row& r : kTable) {
        if (name == r.name) return r.fn;
    }
    return Builtin::kNone;
}

// Arguments of a call: up to kMaxArgs kept (from index 1, index 0 is the
// result place of a program routine), any further ones evaluated and dropped.
struct Args {
    std::array<double, st::kMaxArgs + 1> v{};
    int count = 0;  // all arguments read
    int kept() const { return count < st::kMaxArgs ? count : st::kMaxArgs; }
};

// Names looked up in one evaluation, each once: the symbol table does not
// change while a formula is computed, unless code the program bound to a
// symbol runs, which empties the list.
class NameCache {
  public:
    bool find(const char (&n8)[st::kNameLen], st::Found& found) {
        for (int i = 0; i < count_; ++i) {
            if (same_name(names_[i], n8)) {
                if (!known_[i]) return false;
                found = found_[i];
                return true;
            }
        }
        const bool ok = st::find(n8, found);
        if (count_ < kSize) {
            std::memcpy(names_[count_], n8, sizeof n8);
            known_[count_] = ok;
            if (ok) found_[count_] = found;
            ++count_;
        }
        return ok;
    }
    void forget() { count_ = 0; }

  private:
    static bool same_name(const char* a, const char* b) {
        if constexpr (st::kNameLen == 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            return x == y;
        } else {
            return std::memcmp(a, b, st::kNameLen) == 0;
        }
    }

    static constexpr int kSize = 16;
    char names_[kSize][st::kNameLen];
    st::Found found_[kSize];
    bool known_[kSize];
    int count_ = 0;
};

template <typename Source>
class Evaluator {
  public:
    explicit Evaluator(Source& src) : src_(src) {}

    int16_t expr(double& value, int level) {
        double lhs = 0;
        int16_t r = operand(lhs);
        if (r < 0) return r;
        int16_t op = read_operator();
        while (op >= 0 && op < kEndCodes && (op >> 4) > level) {
            double rhs = 0;
            const int16_t next = expr(rhs, op >> 4);
            if (next < 0) return next;
            r = apply(op, lhs, rhs);
            if (r < 0) return r;
            op = next;
        }
        if (op < 0) return op;
        value = lhs;
        return op;
    }

  private:
    int peek() { return src_.peek(); }
    int take() { return src_.take(); }

    int16_t read_operator() {
        bool blank = false;
        int c = peek();
        while (is_blank(c)) {
            blank = true;
            take();
            c = peek();
        }
        switch (c) {
            case 0: return kEndLine;
            case ')': take(); return kEndBracket;
            case ',': take(); return kEndComma;
            case '/': take(); return kDiv;
            case '+': take(); return kAdd;
            case '-': take(); return kSub;
            case '%': take(); return kRem;
            case '&': take(); return kAnd;
            case '@': take(); return kOr;
            case '*':
            case '=':
            case '<':
            case '>': return pair_operator(static_cast<char>(take()));
            default: break;
        }
        if (starts_name(c) || is_digit(c)) return blank ? kEndWord : kErrBadChar;
        return kErrBadChar;
    }

    // "*", "=", "<" or ">" read: a second one of "*=<>" may make a pair.
    int16_t pair_operator(char first) {
        const int n = peek();
        if (n == 0 || is_blank(n) || n == '(' || n == '.' || is_digit(n) || starts_name(n)) {
            switch (first) {
                case '*': return kMul;
                case '=': return kEq;
                case '<': return kLt;
                default: return kGt;
            }
        }
        if (n != '*' && n != '=' && n != '<' && n != '>') return kErrBadChar;
        take();
        const char pair[3] = {first, static_cast<char>(n), 0};
        const std::string_view p(pair, 2);
        if (p == "**") return kPow;
        if (p == "==") return kEq;
        if (p == "<=" || p == "=<") return kLe;
        if (p == ">=" || p == "=>") return kGe;
        if (p == "<>" || p == "><") return kNe;
        return kErrBadChar;
    }

    int16_t operand(double& value) {
        const bool first = first_operand_;
        first_operand_ = false;
        bool negative = false, signed_ = false;
        int c = peek();
        while (is_blank(c) || c == '+' || c == '-') {
            if (c == '-') negative = true;
            if (!is_blank(c)) signed_ = true;
            take();
            c = peek();
        }
        int16_t r = 0;
        if (is_digit(c) || c == '.' || c == '#') {
            r = number(value);
        } else if (starts_name(c)) {
            r = name(value);
        } else if (c == '(') {
            take();
            r = bracket(value);
        } else if (c == ',') {
            return (first && !signed_ && depth_ == 0) ? kErrEmpty : kErrComma;
        } else if (c == ')') {
            return kErrCloseBracket;
        } else if (c == 0) {
            return kErrEndOfLine;
        } else {
            return kErrBadChar;
        }
        if (r < 0) return r;
        if (negative) value = -value;
        return 0;
    }

    // Digits and points (at most 20), or a based number: base "#" digits.
    int16_t number(double& value) {
        char text[kMaxNumberChars];
        int n = 0, digits = 0, points = 0;
        for (int c = peek(); is_digit(c) || c == '.'; c = peek()) {
            if (n >= kMaxNumberChars) return kErrBadChar;
            text[n++] = static_cast<char>(take());
            if (c == '.')
                ++points;
            else
                ++digits;
        }
        if (peek() == '#') {
            take();
            if (points > 0) return kErrBadChar;
            return based(std::string_view(text, static_cast<size_t>(n)), value);
        }
        if (digits == 0 || points > 1) return kErrBadChar;
        return decimal(text, n, value);
    }

    static int16_t decimal(const char* text, int n, double& value) { return decimal_number(text, n, value); }

    // Digits 0-9 and A-F below the base; the value is a 32-bit integer.
    int16_t based(std::string_view base_text, double& value) {
        int base = 16;
        if (!base_text.empty()) {
            base = 0;
            for (char ch : base_text) {
                base = base * 10 + (ch - '0');
                if (base > 16) return kErrBadChar;
            }
        }
        if (base < 2) return kErrBadChar;
        uint64_t acc = 0;
        int digits = 0;
        for (int c = peek();; c = peek()) {
            int d;
            if (is_digit(c))
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                break;
            if (d >= base) return kErrBadChar;
            acc = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            if (acc > 0xFFFFFFFFull) return kErrBadChar;
            take();
            ++digits;
        }
        if (digits == 0) return kErrBadChar;
        value = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(acc)));
        return 0;
    }

    // "(" read: a formula closed by ")".
    int16_t bracket(double& value) {
        if (++depth_ > kMaxNesting) return kErrNotClosed;
        const int16_t r = expr(value, 0);
        --depth_;
        if (r < 0) return r;
        return r == kEndBracket ? int16_t{0} : kErrNotClosed;
    }

    // "(" read: the arguments up to ")". An empty list is allowed where
    // allow_empty says so (program routines and objects).
    int16_t arguments(Args& args, bool allow_empty) {
        if (++depth_ > kMaxNesting) return kErrNotClosed;
        if (allow_empty) {
            int c = peek();
            while (is_blank(c)) {
                take();
                c = peek();
            }
            if (c == ')') {
                take();
                --depth_;
                return 0;
            }
        }
        for (;;) {
            double v = 0;
            const int16_t r = expr(v, 0);
            if (r < 0) return r;
            if (args.count < st::kMaxArgs) args.v[static_cast<size_t>(args.count) + 1] = v;
            ++args.count;
            if (r == kEndBracket) break;
            if (r != kEndComma) return kErrNotClosed;
        }
        --depth_;
        return 0;
    }

    int16_t name(double& value) {
        std::string n;
        for (int c = peek(); in_name(c); c = peek()) n.push_back(static_cast<char>(upper(take())));
        if (n.find('?') != std::string::npos) replace_question_marks(n);
        if (peek() == '(') {
            take();
            return call(n, value);
        }
        st::Found found;
        if (!lookup(n, found)) return unknown(n);
        // A getter is the program's code: what it changes is looked up anew.
        if (st::kind(found.entry) == st::kGetter) names_.forget();
        const int16_t r = st::read_number(found, value);
        if (r != 0) return static_cast<int16_t>(r > 0 ? -r : r);
        return finite(value);
    }

    // "?" stands for R when FRAGEZEI is not negative, for L when it is.
    void replace_question_marks(std::string& n) {
        st::Found f;
        double side = 0;
        if (!lookup("FRAGEZEI", f) || st::read_number(f, side) != 0) return;
        for (char& ch : n) {
            if (ch == '?') ch = side < 0 ? 'L' : 'R';
        }
    }

    bool lookup(const std::string& n, st::Found& found) {
        if (n.size() > static_cast<size_t>(st::kNameLen)) return false;
        char n8[st::kNameLen];
        std::memset(n8, ' ', sizeof n8);
        std::memcpy(n8, n.data(), n.size());
        return names_.find(n8, found);
    }

    static int16_t unknown(const std::string& n) {
        st::set_message(n);
        return kErrUnknown;
    }

    int16_t call(const std::string& n, double& value) {
        const Builtin fn = builtin(n);
        if (fn != Builtin::kNone) return call_builtin(fn, value);
        st::Found found;
        if (!lookup(n, found)) return unknown(n);
        const uint8_t k = st::kind(found.entry);
        Args args;
        const bool routine = k == st::kRoutine || k == st::kRoutineNoArgs || k == st::kObject;
        const int16_t r = arguments(args, routine);
        if (r < 0) return r;
        switch (k) {
            case st::kProgArray:
            case st::kTableArray: return element(found.entry, args, value);
            case st::kRoutine:
            case st::kRoutineNoArgs:
            case st::kObject: names_.forget(); return call_program(found.entry, args, value);
            default: return kErrWrongKind;
        }
    }

    static int16_t element(const st::Entry& e, const Args& args, double& value) {
        if (args.count != 1) return kErrNotClosed;
        const double index = std::round(args.v[1]);
        if (index < 1 || index > st::word(e, 0) || st::address(e) == 0) {
            st::set_message_value(args.v[1]);
            return kErrIndex;
        }
        double v;
        std::memcpy(&v, velk::from_addr<void>(st::address(e) + 8u * static_cast<uint32_t>(index - 1)), sizeof v);
        value = v;
        return finite(value);
    }

    static int16_t call_program(const st::Entry& e, Args& args, double& value) {
        int16_t count = st::kind(e) == st::kRoutineNoArgs ? int16_t{0} : static_cast<int16_t>(args.kept());
        args.v[0] = 0;
        int32_t status;
        if (st::kind(e) == st::kObject) {
            const auto message = static_cast<int16_t>(st::word(e, 2));
            const auto handle = static_cast<int16_t>(st::word(e, 4));
            status = static_cast<int16_t>(POZ_CALL(message, handle, args.v.data(), &count));
        } else {
            if (st::address(e) == 0) return kErrWrongKind;
            const auto fn = reinterpret_cast<st::Routine>(static_cast<uintptr_t>(st::address(e)));
            status = fn(args.v.data(), count);
        }
        if (status != 0) return static_cast<int16_t>(status > 0 ? -status : status);
        value = args.v[0];
        return finite(value);
    }

    int16_t call_builtin(Builtin fn, double& value) {
        Args args;
        const int16_t r = arguments(args, false);
        if (r < 0) return r;
        const int n = args.count;
        const double x = args.v[1];
        const bool one = n == 1, two = n == 2;
        switch (fn) {
            case Builtin::kInt:
                if (!one) return kErrNotClosed;
                value = std::trunc(x);
                break;
            case Builtin::kAbs:
                if (!one) return kErrNotClosed;
                value = std::fabs(x);
                break;
            case Builtin::kSqrt:
                if (!one) return kErrNotClosed;
                if (x < 0) return kErrRange;
                value = std::sqrt(x);
                break;
            case Builtin::kSin:
                if (!one) return kErrNotClosed;
                value = std::sin(x);
                break;
            case Builtin::kCos:
                if (!one) return kErrNotClosed;
                value = std::cos(x);
                break;
            case Builtin::kTan:
                if (!one) return kErrNotClosed;
                if (std::fabs(std::fabs(x) - std::numbers::pi / 2) < kTanPole) return kErrRange;
                value = std::tan(x);
                break;
            case Builtin::kAtan2:
                if (!two) return kErrNotClosed;
                if (std::fabs(x) < kAtanZero && std::fabs(args.v[2]) < kAtanZero) return kErrRange;
                value = std::atan2(x, args.v[2]);
                break;
            case Builtin::kNot:
                if (!one) return kErrNotClosed;
                value = x <= kFalse ? 1.0 : 0.0;
                break;
            case Builtin::kMin:
            case Builtin::kMax: {
                double m = x;
                for (int i = 2; i <= args.kept(); ++i) {
                    const double a = args.v[static_cast<size_t>(i)];
                    m = fn == Builtin::kMin ? std::fmin(m, a) : std::fmax(m, a);
                }
                value = m;
                break;
            }
            case Builtin::kMod:
                if (!two) return kErrNotClosed;
                if (args.v[2] == 0) return kErrRange;
                value = std::fmod(x, args.v[2]);
                break;
            case Builtin::kNone: return kErrUnknown;
        }
        return finite(value);
    }

    Source& src_;
    NameCache names_;
    int depth_ = 0;
    bool first_operand_ = true;
};

}  // namespace

// Up to 15 digits the digits and the power of ten are both exact doubles, so
// one division rounds once and gives the same value as the general
// conversion, only faster.
int16_t decimal_number(const char* text, int n, double& value) {
    constexpr int kExactDigits = 15;
    constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (n <= kExactDigits + 1) {
        // Nine digits fit 32 bits, which the processor counts with cheaper.
        constexpr int kDigits32 = 9;
        uint32_t low = 0;
        int frac = -1, digits = 0, i = 0;
        for (; i < n && digits < kDigits32; ++i) {
            if (text[i] == '.') {
                frac = 0;
                continue;
            }
            low = low * 10 + static_cast<uint32_t>(text[i] - '0');
            ++digits;
            if (frac >= 0) ++frac;
        }
        int64_t m = low;
        for (; i < n; ++i) {
            if (text[i] == '.')
                frac = 0;
            else {
                m = m * 10 + (text[i] - '0');
                if (frac >= 0) ++frac;
            }
        }
        if (m < (int64_t{1} << 53)) {
            const double whole = m <= INT32_MAX ? static_cast<double>(static_cast<int32_t>(m)) : static_cast<double>(m);
            value = frac > 0 ? whole / kPow10[frac] : whole;
            return 0;
        }
    }
    double v = 0;
    const auto res = std::from_chars(text, text + n, v, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != text + n) return kErrBadChar;
    value = v;
    return 0;
}

namespace {

template <typename Source>
int16_t evaluate_from(Source& source, double& value, int16_t level) {
    Evaluator<Source> ev(source);
    double v = 0;
    const int16_t r = ev.expr(v, level);
    if (r >= 0) value = v;
    return r;
}

}  // namespace

int16_t evaluate(CharSource& source, double& value, int16_t level) {
    // TextSource is final: its type alone tells it, without a cast search.
    auto* text = typeid(source) == typeid(TextSource) ? static_cast<TextSource*>(&source) : nullptr;
    if (text == nullptr) {
        AnySource any(source);
        return evaluate_from(any, value, level);
    }
    // A caller's text is read in place. The line ends at the first end
    // character at or behind the position: the evaluator only moves forward.
    const std::string_view t = text->text_;
    int end = text->pos_;
    if (end >= 0) {
        const int size = static_cast<int>(t.size());
        const char comment = text->comment_;
        for (; end < size; ++end) {
            const char c = t[end];
            // The end characters all lie at or below CR.
            if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0')) break;
            if (comment != 0 && c == comment) break;
        }
    }
    InPlace in(t.data(), text->pos_, end);
    const int16_t r = evaluate_from(in, value, level);
    text->pos_ = in.position();
    return r;
}

}  // namespace velk::formula
