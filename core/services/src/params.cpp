// Parameter readers over the keyword scanner's line. Every reader starts at
// the scan position and leaves it behind the parameter it read; text
// expressions switch the comment character off inside quotes and always
// put it back, also when they end with an error.
#include "velk/params.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "formula_internal.h"
#include "runtime/text.h"
#include "tokens_internal.h"
#include "velk/formula.h"
#include "velk/strutil.h"
#include "velk/symtab.h"
#include "velk/tokens.h"

namespace {

using namespace velk::params;

constexpr int16_t kOk = 0;
constexpr int16_t kEmpty = 1;
constexpr int16_t kEndOfLine = 9;
constexpr int16_t kSyntax = 14;
constexpr int16_t kRange = 20;
constexpr size_t kOperandMax = 200;
constexpr int kSymbolNameMax = 8;
constexpr int kC2AscDefault = 100;

bool is_letter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 132 || c == 148 || c == 129 || c == 142 ||
           c == 153 || c == 154 || c == 225;
}

int16_t peek() { return velk::tokens::detail::peek_char(); }
void advance() { velk::tokens::detail::take_char(); }

int16_t skip_blanks() {
    using velk::tokens::detail::g_keyword_scanner;
    // A blank that is the comment character ends the line instead.
    const char* const line = g_keyword_scanner.line;
    const int end = g_keyword_scanner.length;
    const int comment = g_keyword_scanner.comment;
    int pos = g_keyword_scanner.pos;
    while (pos < end && (line[pos] == ' ' || line[pos] == '\t') && line[pos] != comment) ++pos;
    g_keyword_scanner.pos = static_cast<int16_t>(pos);
    return peek();
}

// Restores the comment character when a quoted string ends, however it ends.
class CommentOff {
  public:
    CommentOff() : saved_(velk::tokens::comment_char()) { velk::tokens::set_comment_char(0); }
    ~CommentOff() { restore(); }
    void restore() {
        if (active_) velk::tokens::set_comment_char(saved_);
        active_ = false;
    }
    CommentOff(const CommentOff&) = delete;
    CommentOff& operator=(const CommentOff&) = delete;

  private:
    int16_t saved_;
    bool active_ = true;
};

// Converts the escape sequences of the n characters at s in place; the
// new length. The text only shrinks: each character is written at or
// before the place it was read from, so no second buffer is needed.
size_t convert_escapes(char* s, size_t n) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != '\\') {
            s[out++] = s[i];
            continue;
        }
        if (i + 1 >= n) break;  // a backslash at the very end is dropped
        const char next = s[i + 1];
        int code = -1;
        switch (velk::upper_ascii(next)) {
            case 'A': code = 7; break;
            case 'B': code = 8; break;
            case 'F': code = 12; break;
            case 'N': code = 10; break;
            case 'R': code = 13; break;
            case 'T': code = 9; break;
            case '\'': code = 39; break;
            case '"': code = 34; break;
            case '\\': code = 92; break;
            case '^': code = 27; break;
            case 'X':
                if (i + 3 < n && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
                    s[out++] = static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3]));
                    i += 3;
                    continue;
                }
                break;
            default: break;
        }
        if (code >= 0) {
            s[out++] = static_cast<char>(code);
            ++i;
        } else {
            s[out++] = s[i];  // other sequences stay as they are
        }
    }
    return out;
}

void convert_escapes(std::string& s) { s.resize(convert_escapes(s.data(), s.size())); }

// Combines an operand into the result (at most size characters).
void combine(char op, std::string& result, std::string_view operand, size_t size) {
    if (op == '&' || op == '@') {
        const size_t n = std::min(std::max(result.size(), operand.size()), size);
        result.resize(n, ' ');
        for (size_t i = 0; i < n && i < operand.size(); ++i) {
            if (op == '&' ? operand[i] != ' ' : result[i] == ' ') result[i] = operand[i];
        }
        return;
    }
    const size_t room = size > result.size() ? size - result.size() : 0;
    result.append(operand.substr(0, std::min(room, operand.size())));
}

// `combine` on the caller's field itself (had characters, room for size):
// the new length. The operand may lie in the field; each place is written
// after the operand characters still to be read from it, so no copy is made.
size_t combine_in_place(char op, char* result, size_t had, const char* operand, size_t olen, size_t size) {
    if (op == '&' || op == '@') {
        const size_t n = std::min(std::max(had, olen), size);
        auto at = [&](size_t i) {
            const char mine = i < had ? result[i] : ' ';
            const bool from_operand = i < olen && (op == '&' ? operand[i] != ' ' : mine == ' ');
            result[i] = from_operand ? operand[i] : mine;
        };
        // Place i reads operand place i only: go the way the operand lies.
        if (std::less<const char*>()(operand, result)) {
            for (size_t i = n; i-- > 0;) at(i);
        } else {
            for (size_t i = 0; i < n; ++i) at(i);
        }
        return n;
    }
    const size_t room = size > had ? size - had : 0;
    const size_t k = std::min(room, olen);
    if (k > 0) std::memmove(result + had, operand, k);
    return had + k;
}

// Gives the result to the caller's field. The text may lie in the scanned
// line, which may be the caller's field itself.
void deliver(int16_t flags, std::string_view text, char* field, int32_t field_len, int16_t size, int16_t& length) {
    int cap = std::min<int32_t>(size, field_len);
    if (cap < 0) cap = 0;
    if ((flags & kZeroByte) != 0 && cap > 0) --cap;
    if (text.size() > static_cast<size_t>(cap)) text = text.substr(0, static_cast<size_t>(cap));
    length = static_cast<int16_t>(text.size());
    if (field == nullptr || field_len <= 0) return;
    const int32_t fill = std::max<int32_t>(0, std::min<int32_t>(size, field_len));
    if (!text.empty()) std::memmove(field, text.data(), text.size());
    if ((flags & kUpperCase) != 0 && !text.empty())
        GROSS(field, static_cast<int32_t>(text.size()), static_cast<int16_t>(text.size()));
    std::fill(field + text.size(), field + fill, ' ');
    if ((flags & kZeroByte) != 0 && static_cast<int32_t>(text.size()) < field_len) field[text.size()] = '\0';
}

// A plain word of the line as it stands, read in place: up to "," (consumed)
// or the end of the line, trailing blanks cut. False, with nothing moved,
// when blanks are to be dropped or a tab is to become a blank.
bool plain_span(int16_t flags, std::string_view& word) {
    using velk::tokens::detail::g_keyword_scanner;
    if ((flags & kSkipBlanks) != 0) return false;
    // Nothing called here moves the scanner: its state is read once.
    const char* const line = g_keyword_scanner.line;
    const int end = g_keyword_scanner.length;
    const int comment = g_keyword_scanner.comment;
    const int start = g_keyword_scanner.pos;
    int pos = start;
    for (; pos < end; ++pos) {
        const int c = static_cast<uint8_t>(line[pos]);
        if (c == 13 || c == 10 || c == 0 || (comment != 0 && c == comment)) break;
        if (c == ',' || (c == ')' && (flags & kCloseBracket) != 0)) break;
        if (c == '\t') return false;
    }
    int last = pos;
    while (last > start && line[last - 1] == ' ') --last;
    word = std::string_view(line + start, static_cast<size_t>(last - start));
    if (pos < end && line[pos] == ',') ++pos;
    g_keyword_scanner.pos = static_cast<int16_t>(pos);
    return true;
}

// A plain word: up to "," (consumed) or the end of the line.
int16_t plain_word(int16_t flags, std::string& text) {
    for (int16_t c = peek(); c != 0; c = peek()) {
        if (c == ',') {
            advance();
            break;
        }
        if (c == ')' && (flags & kCloseBracket) != 0) break;
        advance();
        if ((c == ' ' || c == '\t') && (flags & kSkipBlanks) != 0) continue;
        text.push_back(static_cast<char>(c == '\t' ? ' ' : c));
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? kEmpty : kOk;
}

// A quoted string whose opening quote is at the scan position.
int16_t quoted_string(int16_t flags, std::string& operand) {
    const int16_t quote = peek();
    CommentOff off;
    advance();
    for (;;) {
        const int16_t c = peek();
        if (c == 0) return kSyntax;  // still open at the end of the line
        advance();
        if (c == quote) break;
        if ((c == ' ' || c == '\t') && (flags & kSkipBlanks) != 0) continue;
        if (operand.size() < kOperandMax) operand.push_back(static_cast<char>(c));
    }
    off.restore();
    const int16_t n = peek();
    if (n == 'C' || n == 'c') {
        advance();
        convert_escapes(operand);
    }
    return kOk;
}

// "!" and a name: the text of that text symbol.
int16_t symbol_text(std::string& operand) {
    std::string name = "!";
    advance();  // the "!"
    static constexpr std::string_view kEnds = " &()+,@|";
    for (int16_t c = peek(); c != 0 && kEnds.find(static_cast<char>(c)) == std::string_view::npos; c = peek()) {
        advance();
        if (name.size() < static_cast<size_t>(kSymbolNameMax)) name.push_back(static_cast<char>(c));
    }
    if (peek() == '(') advance();
    char buf[kOperandMax];
    const int16_t size = static_cast<int16_t>(kOperandMax);
    int16_t len = 0;
    const int16_t st = SYM_TXTAUS(name.data(), static_cast<int32_t>(name.size()), buf, size, size, len);
    if (st != 0) return st;
    operand.assign(buf, static_cast<size_t>(std::clamp<int16_t>(len, 0, size)));
    return kOk;
}

int16_t text_expression(int16_t flags, size_t size, std::string& result) {
    char op = ' ';
    for (;;) {
        // An operand.
        int16_t c = skip_blanks();
        std::string operand;
        int16_t st = kOk;
        if (c == '\'' || c == '"')
            st = quoted_string(flags, operand);
        else if (c == '!')
            st = symbol_text(operand);
        else
            return kSyntax;
        if (st != kOk) return st;
        combine(op, result, operand, size);
        op = ' ';
        // An operator or the end.
        c = skip_blanks();
        if (c == 0) return kOk;
        if (c == ',' || c == '|') {  // "|" reaches here only when it is no comment character
            advance();
            return kOk;
        }
        if (c == ')') return (flags & kCloseBracket) != 0 ? kOk : kSyntax;
        if (c != '+' && c != '&' && c != '@') return kSyntax;
        op = static_cast<char>(c);
        advance();
    }
}

bool operand_start(int c) { return is_letter(c) || c == '?' || c == '_' || c == '!'; }

// Walks the text of a numeric parameter (PAR_AUSDR, DPARD). Result: status;
// `ended` is the character that ended it (0, "," consumed, or unread).
int16_t walk_numeric(int16_t flags, std::string* copy, int16_t& ended) {
    int depth = 0;
    bool after_operand = false;
    bool blank_since = false;
    ended = 0;
    for (;;) {
        const int16_t c = peek();
        if (c == 0) {
            ended = 0;
            return depth > 0 ? kSyntax : kOk;
        }
        if (c == ',' && depth == 0) {
            advance();
            ended = ',';
            return kOk;
        }
        if (c == ')' && depth == 0) {
            ended = ')';
            return kOk;
        }
        if (c == ' ' || c == '\t') {
            advance();
            blank_since = true;
            if (copy != nullptr && !copy->empty()) copy->push_back(' ');
            continue;
        }
        if (after_operand && blank_since && operand_start(c)) {
            ended = c;
            return (flags & 2) != 0 ? kSyntax : kOk;
        }
        advance();
        if (c == '(') ++depth;
        if (c == ')') --depth;
        const bool operand_char =
            is_letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '?' || c == ')' || c == '#';
        after_operand = operand_char;
        blank_since = false;
        if (copy != nullptr) copy->push_back(static_cast<char>(c));
    }
}

}  // namespace

// The readers' bodies: a refused allocation leaves them as bad_alloc, for
// the exported routines to answer with kNoMemory and for the direct entries
// to hand to their caller.
static void par_text(int16_t flags, char* field, int32_t field_len, int16_t size, int16_t& length, int16_t& status) {
    std::string text;
    const int16_t c = skip_blanks();
    if (c == 0) {
        deliver(flags, text, field, field_len, size, length);
        status = kEndOfLine;
        return;
    }
    const bool expression = (flags & kLiteral) == 0 && (c == '!' || c == '"' || c == '\'');
    std::string_view word;
    if (!expression && plain_span(flags, word)) {
        status = word.empty() ? kEmpty : kOk;
        deliver(flags, word, field, field_len, size, length);
        return;
    }
    const size_t cap = static_cast<size_t>(std::max<int>(0, std::min<int32_t>(size, field_len)));
    status = expression ? text_expression(flags, cap, text) : plain_word(flags, text);
    deliver(flags, text, field, field_len, size, length);
}

// A parameter that is one plain decimal number, with its signs, followed by
// blanks and the end of the line, "," or ")": read here as the evaluator
// reads it (same digits, same conversion, same position after it). False,
// with nothing moved, for anything else, which the evaluator then reads.
static bool plain_number(double& value) {
    using velk::tokens::detail::g_keyword_scanner;
    // Nothing called here moves the scanner: its state is read once.
    const char* const line = g_keyword_scanner.line;
    const int end = g_keyword_scanner.length;
    const int comment = g_keyword_scanner.comment;
    int pos = g_keyword_scanner.pos;
    const auto at = [&](int p) {
        if (p >= end) return 0;
        const int c = static_cast<uint8_t>(line[p]);
        return c == 13 || c == 10 || c == 0 || (comment != 0 && c == comment) ? 0 : c;
    };
    bool negative = false;
    int c = at(pos);
    while (c == ' ' || c == '\t' || c == '+' || c == '-') {
        if (c == '-') negative = true;
        c = at(++pos);
    }
    // Digits, points and blanks are no ends of the line, unless one is the
    // comment character. Up to nine digits are counted on the way, as
    // decimal_number counts them, which is then not needed.
    constexpr int kDigits32 = 9;
    const int first = pos;
    int points = 0, frac = -1, digits = 0;
    uint32_t low = 0;
    for (; pos < end; ++pos) {
        const int d = static_cast<uint8_t>(line[pos]);
        if (d == comment) break;
        if (d == '.') {
            ++points;
            frac = 0;
        } else if (d >= '0' && d <= '9') {
            low = low * 10 + static_cast<uint32_t>(d - '0');
            ++digits;
            if (frac >= 0) ++frac;
        } else {
            break;
        }
        if (pos - first == velk::formula::kMaxNumberChars) return false;
    }
    const int n = pos - first;
    while (pos < end && (line[pos] == ' ' || line[pos] == '\t') && line[pos] != comment) ++pos;
    c = at(pos);
    if (digits == 0 || points > 1 || (c != 0 && c != ',' && c != ')')) return false;
    double v = 0;
    if (digits <= kDigits32) {
        // The digits and the power of ten are exact doubles: one rounding.
        constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        const double whole = static_cast<double>(static_cast<int32_t>(low));
        v = frac > 0 ? whole / kPow10[frac] : whole;
    } else if (velk::formula::decimal_number(line + first, n, v) != 0) {
        return false;
    }
    if (c == ',') ++pos;  // a ")" stays for the caller
    g_keyword_scanner.pos = static_cast<int16_t>(pos);
    value = negative ? -v : v;
    return true;
}

static void dpar(double& value, int16_t& status) {
    if (plain_number(value)) {
        status = kOk;
        return;
    }
    velk::formula::ScannerSource src;
    const int16_t r = velk::formula::evaluate(src, value);
    if (r < 0) {
        status = static_cast<int16_t>(-r);
        return;
    }
    if (r == velk::formula::kEndBracket) IZCH(-1);
    status = kOk;
}

static void rpar(float& value, int16_t& status) {
    double v = value;
    dpar(v, status);
    if (status == kOk) value = static_cast<float>(v);
}

static void ipar(int16_t& value, int16_t& status) {
    double v = value;
    dpar(v, status);
    if (status != kOk) return;
    const double t = std::trunc(v);
    if (!(t >= INT16_MIN && t <= INT16_MAX)) {
        status = kRange;
        return;
    }
    value = static_cast<int16_t>(t);
}

static void jpar(int32_t& value, int16_t& status) {
    double v = value;
    dpar(v, status);
    if (status != kOk) return;
    const double t = std::trunc(v);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) {
        status = kRange;
        return;
    }
    value = static_cast<int32_t>(t);
}

// A refused allocation answered as a status: the value and the field are
// left as they were (length 0), so that no caller takes them for read.
template <typename Body>
static void answered(int16_t& status, Body body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        status = kNoMemory;
    }
}

void PAR_TEXT(const int16_t& flags, char* field, int32_t field_len, const int16_t& size, int16_t& length,
              int16_t& status) {
    answered(status, [&] { par_text(flags, field, field_len, size, length, status); });
    if (status == kNoMemory) length = 0;
}

void TPAR(char* field, int32_t field_len, const int16_t& size, int16_t& length, int16_t& status) {
    PAR_TEXT(0, field, field_len, size, length, status);
}

void KPAR(char* field, int32_t field_len, const int16_t& size, int16_t& length, int16_t& status) {
    PAR_TEXT(kSkipBlanks, field, field_len, size, length, status);
}

void DPAR(double& value, int16_t& status) {
    double v = value;
    answered(status, [&] { dpar(v, status); });
    if (status == kOk) value = v;
}

void RPAR(float& value, int16_t& status) {
    float v = value;
    answered(status, [&] { rpar(v, status); });
    if (status == kOk) value = v;
}

void IPAR(int16_t& value, int16_t& status) {
    int16_t v = value;
    answered(status, [&] { ipar(v, status); });
    if (status == kOk) value = v;
}

void JPAR(int32_t& value, int16_t& status) {
    int32_t v = value;
    answered(status, [&] { jpar(v, status); });
    if (status == kOk) value = v;
}

int16_t DPARD(int16_t& status) {
    skip_blanks();
    int16_t ended = 0;
    walk_numeric(0, nullptr, ended);
    status = kOk;
    return ended;
}

static void par_ausdr(int16_t flags, char* field, int32_t field_len, int16_t size, int16_t& length, int16_t& status) {
    const int16_t c = skip_blanks();
    if ((flags & 1) != 0 && (c == '!' || c == '"' || c == '\'')) {
        PAR_TEXT(0, field, field_len, size, length, status);
        return;
    }
    std::string text;
    if (c == 0) {
        deliver(0, text, field, field_len, size, length);
        status = kEndOfLine;
        return;
    }
    int16_t ended = 0;
    status = walk_numeric(flags, &text, ended);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (status == kOk && text.empty()) status = kEmpty;
    deliver(0, text, field, field_len, size, length);
}

void PAR_AUSDR(const int16_t& flags, char* field, int32_t field_len, const int16_t& size, int16_t& length,
               int16_t& status) {
    answered(status, [&] { par_ausdr(flags, field, field_len, size, length, status); });
    if (status == kNoMemory) length = 0;
}

void PAR_KLAZU(int16_t& status) {
    const int16_t c = skip_blanks();
    if (c == ')') {
        advance();
        status = kOk;
    } else {
        status = c == 0 ? kEndOfLine : kSyntax;
    }
}

int16_t SYM_TYP(const int16_t& /*ignored*/) {
    int16_t bits = 0;
    int16_t c = skip_blanks();
    if (c == '[') {
        advance();
        bits = 16;
        c = skip_blanks();
    }
    if (c == '!' || c == '"' || c == '\'') bits |= 1;
    return bits;
}

void PAR_TXADD(char* op, int32_t op_len, char* result, int32_t result_len, int16_t& length, const int16_t& size,
               const char* operand, int32_t operand_len, const int16_t& operand_length) {
    const int32_t cap = std::max<int32_t>(0, std::min<int32_t>(size, result_len));
    const auto had = static_cast<size_t>(std::clamp<int32_t>(length, 0, cap));
    const auto olen = static_cast<size_t>(std::clamp<int32_t>(operand_length, 0, operand_len));
    const char o = (op != nullptr && op_len > 0) ? op[0] : ' ';
    length = static_cast<int16_t>(combine_in_place(o, result, had, operand, olen, static_cast<size_t>(cap)));
    if (op != nullptr && op_len > 0) op[0] = ' ';
}

int16_t C2ASC(char* text, int32_t text_len, const int16_t& length) {
    if (text == nullptr || text_len <= 0) return 0;
    int32_t n = length;
    if (n <= 0) {
        const int32_t limit = std::min<int32_t>(kC2AscDefault, text_len);
        n = 0;
        while (n < limit && text[n] != '\0') ++n;
    }
    n = std::min(n, text_len);
    const size_t made = convert_escapes(text, static_cast<size_t>(n));
    // A zero-terminated text stays terminated; in a field of a given
    // length the characters freed at the end become blanks.
    if (length <= 0) {
        if (static_cast<int32_t>(made) < n) text[made] = '\0';
    } else {
        std::fill(text + made, text + n, ' ');
    }
    return static_cast<int16_t>(made);
}

// Calls inside this library reach the routines' bodies: no guard on the way.
namespace velk::params::direct {
void line(const char* text, int32_t text_len, int16_t length) { ZEILAD(text, text_len, length); }
void keyword(char* keyword, int32_t keyword_len, int16_t& length, int16_t& delimiter) {
    KENNW(keyword, keyword_len, length, delimiter);
}
void text(char* field, int32_t field_len, int16_t size, int16_t& length, int16_t& status) {
    par_text(0, field, field_len, size, length, status);
}
void real8(double& value, int16_t& status) { dpar(value, status); }
void real4(float& value, int16_t& status) { rpar(value, status); }
void int2(int16_t& value, int16_t& status) { ipar(value, status); }
}  // namespace velk::params::direct
