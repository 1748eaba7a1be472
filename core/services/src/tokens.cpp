// Token line and keyword scanner. Both scanners keep one static instance per
// process, as the readers of the system expect: a reader sets the line, then
// takes tokens or keywords from it until the line ends.
//
// Invariants: the token line's length stays within 0..500 and its scan
// position within 0..length; the keyword scanner never reads past the length
// the caller gave for its line.
#include "velk/tokens.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/text.h"
#include "screen/keycodes.h"
#include "tokens_internal.h"
#include "tokens_io.h"
#include "velk/strutil.h"

using velk::tokens::GetlinEcho;
using velk::tokens::GetlinKeySource;
using velk::tokens::detail::KeywordScanner;

namespace velk::tokens::detail {
KeywordScanner g_keyword_scanner;
}  // namespace velk::tokens::detail

namespace {

constexpr int kLineMax = 500;
constexpr uint8_t kCtrlZ = 26;
constexpr int kKeywordMax = 20;
constexpr int kNumberField = 20;

struct TokenLine {
    std::array<char, kLineMax> text{};
    int16_t length = 0;
    int16_t pos = 0;         // last character consumed, 0 = before the first
    int16_t last_start = 0;  // scan position where the last token began
};

TokenLine g_tok;
KeywordScanner& g_kw = velk::tokens::detail::g_keyword_scanner;

int16_t esc_key() { return 27; }
void no_echo(int16_t) {}
GetlinKeySource g_key_source = esc_key;
GetlinEcho g_echo = no_echo;

void set_line(const char* text, int len) {
    const int n = std::clamp(len, 0, kLineMax);
    if (n > 0 && text != nullptr) std::copy_n(text, n, g_tok.text.begin());
    g_tok.length = static_cast<int16_t>(n);
    g_tok.pos = 0;
    g_tok.last_start = 0;
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Next character of the token line, or -1 at its end (past the length or at
// Ctrl-Z). The end leaves the position at the line length.
int next_char() {
    if (g_tok.pos >= g_tok.length) return -1;
    const uint8_t c = static_cast<uint8_t>(g_tok.text[static_cast<size_t>(g_tok.pos)]);
    if (c == kCtrlZ) {
        g_tok.pos = g_tok.length;
        return -1;
    }
    ++g_tok.pos;
    return c;
}

int peek_char() {
    if (g_tok.pos >= g_tok.length) return -1;
    const uint8_t c = static_cast<uint8_t>(g_tok.text[static_cast<size_t>(g_tok.pos)]);
    return c == kCtrlZ ? -1 : c;
}

// A token is gathered in place, without memory from the heap: a reader
// never fails for want of it. It cannot be longer than its line.
struct TokenText {
    std::array<char, kLineMax> chars{};
    int length = 0;
    void push_back(char c) {
        if (length < kLineMax) chars[static_cast<size_t>(length++)] = c;
    }
    void clear() { length = 0; }
    bool empty() const { return length == 0; }
    int size() const { return length; }
    const char* data() const { return chars.data(); }
};

struct Scanned {
    TokenText text;
    int16_t end = 0;  // 0 token, 1 empty, 2 none
    bool quoted = false;
};

// One token from the scan position.
Scanned scan_token() {
    Scanned r;
    g_tok.last_start = g_tok.pos;
    int quote = 0;
    bool any = false;  // something (characters or a quote) was collected
    for (;;) {
        const int c = next_char();
        if (c < 0) {
            if (!any) {
                r.end = 2;
                g_tok.pos = g_tok.length;
                return r;
            }
            r.end = r.text.empty() ? 1 : 0;
            return r;
        }
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\'' || c == '"') {
                // A quote of the other kind opens a new quoted token.
                quote = c;
                r.text.clear();
            } else {
                r.text.push_back(static_cast<char>(c));
            }
            continue;
        }
        if (c == '|') {
            g_tok.pos = g_tok.length;
            if (!any) {
                r.end = 2;
                return r;
            }
            r.end = r.text.empty() ? 1 : 0;
            return r;
        }
        if (is_blank(static_cast<uint8_t>(c))) {
            if (!any) continue;
            while (peek_char() >= 0 && is_blank(static_cast<uint8_t>(peek_char()))) ++g_tok.pos;
            if (peek_char() == ',') ++g_tok.pos;
            r.end = r.text.empty() ? 1 : 0;
            return r;
        }
        if (c == ',') {
            r.end = r.text.empty() ? 1 : 0;
            return r;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            r.text.clear();
            r.quoted = true;
            any = true;
            continue;
        }
        any = true;
        r.text.push_back(static_cast<char>(c));
    }
}

// The number field of the conversions, zero-terminated.
struct NumberField {
    std::array<char, kNumberField + 1> chars{};
    size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
    bool empty() const { return length == 0; }
    const char* c_str() const { return chars.data(); }
};

// Reads the next token in mode 5 into a 20-character field and gives it
// back without blanks.
int16_t number_token(NumberField& digits) {
    char field[kNumberField];
    int16_t len = 0;
    int16_t end = 0;
    TTOK(5, field, kNumberField, kNumberField, len, end);
    digits.length = 0;
    for (int i = 0; i < len; ++i)
        if (field[i] != ' ') digits.chars[digits.length++] = field[i];
    digits.chars[digits.length] = '\0';
    return end;
}

// Checks the number syntax: sign, digits, optional point and decimals,
// optional exponent (E or D) with sign and digits. Integers take no point
// and no exponent.
bool valid_number(std::string_view s, bool integer) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t mantissa = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
    if (integer) return mantissa > 0 && i == s.size();
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == s.size();
}

// Converts a token to a 64-bit value; false when it is not a number.
bool to_double(NumberField digits, double& out) {
    if (!valid_number(digits.view(), false)) return false;
    for (size_t i = 0; i < digits.length; ++i)
        if (digits.chars[i] == 'D' || digits.chars[i] == 'd') digits.chars[i] = 'E';
    out = std::strtod(digits.c_str(), nullptr);
    return true;
}

}  // namespace

// ---- Filling the token line ----

void COPLIN(const char* text, int32_t text_len, const int16_t& length) {
    set_line(text, std::min<int32_t>(length, text_len));
}

void REDLIN(const int16_t& unit, int16_t& status) {
    std::array<char, kLineMax> record;
    status = velk::tokens_io::read_unit_record(unit, record.data(), kLineMax);
    if (status != 0) {
        set_line(nullptr, 0);
        return;
    }
    int n = kLineMax;
    while (n > 0 && record[static_cast<size_t>(n - 1)] == ' ') --n;
    set_line(record.data(), n);
}

int16_t LREADL(const int16_t& file) {
    std::array<char, kLineMax> line;
    int length = 0;
    const int16_t st = velk::tokens_io::read_file_line(file, line.data(), kLineMax, length);
    if (st != 0) {
        set_line(nullptr, 0);
        return st;
    }
    set_line(line.data(), length);
    return st;
}

void GETLIN(const int16_t& echo) {
    TokenText typed;
    bool entered = false;
    for (;;) {
        const int16_t key = g_key_source();
        if (key == screen::kKeyEnter) {
            entered = true;
            break;
        }
        if (key == screen::kKeyEscape) {
            typed.clear();
            break;
        }
        if (key == screen::kKeyBackspace) {
            if (!typed.empty()) {
                --typed.length;
                g_echo(8);
            }
            continue;
        }
        if (key >= 32 && key <= 255) {
            typed.push_back(static_cast<char>(key));  // kept within the line
            g_echo(key);
        }
    }
    if (echo != 0 && entered) {
        g_echo(13);
        g_echo(10);
    }
    set_line(typed.data(), typed.size());
}

velk::tokens::GetlinKeySource velk::tokens::set_getlin_key_source(GetlinKeySource fn) {
    const GetlinKeySource before = g_key_source;
    g_key_source = fn != nullptr ? fn : esc_key;
    return before;
}
velk::tokens::GetlinEcho velk::tokens::set_getlin_echo(GetlinEcho fn) {
    const GetlinEcho before = g_echo;
    g_echo = fn != nullptr ? fn : no_echo;
    return before;
}

// ---- Reading tokens ----

void TTOK(const int16_t& mode, char* token, int32_t token_len, const int16_t& size, int16_t& length, int16_t& end) {
    if (mode == 0) {
        g_tok.pos = 0;
        length = 0;
        end = 0;
        return;
    }
    int m = mode;
    if (m < 0) {
        g_tok.pos = g_tok.last_start;
        m = -m;
    }
    if (m > 5) m = 1;
    Scanned r = scan_token();
    if (m == 2)
        for (int i = 0; i < r.text.size(); ++i) {
            char& c = r.text.chars[static_cast<size_t>(i)];
            c = velk::upper_umlaut(c);
        }
    if (m == 5 && r.end != 2 && !r.text.empty() && r.text.chars[0] == '*') {
        g_tok.pos = g_tok.length;
        r.text.clear();
        r.end = 2;
    }
    // The field holds min(size, its own length) characters; mode 4 keeps
    // one place for the zero byte.
    int cap = std::min<int32_t>(size, token_len);
    if (cap < 0) cap = 0;
    if (m == 4 && cap > 0) --cap;
    const int n = std::min<int>(cap, r.text.size());
    if (token != nullptr && token_len > 0) {
        std::copy_n(r.text.data(), n, token);
        const int fill_end = std::max(0, std::min<int32_t>(size, token_len));
        if (m == 4) {
            if (n < token_len) token[n] = '\0';
        } else {
            std::fill(token + n, token + fill_end, ' ');
        }
    }
    length = static_cast<int16_t>(n);
    end = r.end;
    if (m == 3 && r.quoted && r.end != 2) end = 3;
}

int16_t ITOKC() {
    if (g_tok.pos >= g_tok.length) {
        g_tok.pos = g_tok.length;
        return 0;
    }
    return static_cast<uint8_t>(g_tok.text[static_cast<size_t>(g_tok.pos++)]);
}

void INTTOK(int16_t& value, int16_t& end) {
    NumberField s;
    end = number_token(s);
    if (end == 2) return;
    if (s.empty()) {
        value = 0;
        return;
    }
    if (!valid_number(s.view(), true) || s.length > 7) {
        end = 10;
        return;
    }
    const long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < INT16_MIN || v > INT16_MAX) {
        end = 10;
        return;
    }
    value = static_cast<int16_t>(v);
}

void DTOK(double& value, int16_t& end) {
    NumberField s;
    end = number_token(s);
    if (end == 2) return;
    if (s.empty()) {
        value = 0.0;
        return;
    }
    double v = 0.0;
    if (!to_double(s, v)) {
        end = 10;
        return;
    }
    value = v;
}

void RTOK(float& value, int16_t& end) {
    double v = value;
    DTOK(v, end);
    if (end != 10 && end != 2) value = static_cast<float>(v);
}

// ---- Keyword scanner ----

void ZEILAD(const char* line, int32_t line_len, const int16_t& length) {
    g_kw.line = line;
    g_kw.length = static_cast<int16_t>(std::clamp<int32_t>(std::min<int32_t>(length, line_len), 0, INT16_MAX));
    if (line == nullptr) g_kw.length = 0;
    g_kw.pos = 0;
    g_kw.saved = 0;
    g_kw.comment = g_kw.comment_default;
}

int16_t IZCH(const int16_t& step) {
    int16_t c = 0;
    if (g_kw.pos >= 0 && g_kw.pos < g_kw.length) {
        c = static_cast<uint8_t>(g_kw.line[g_kw.pos]);
        if (c == 13 || c == 10 || c == 0 || (g_kw.comment != 0 && c == g_kw.comment)) c = 0;
    }
    if (c == 0 && step > 0) return 0;
    const int np = g_kw.pos + step;
    g_kw.pos = static_cast<int16_t>(std::clamp(np, 0, static_cast<int>(g_kw.length)));
    return c;
}

void ZEILKOMZ(const int16_t& mode, const char* character, int32_t character_len) {
    switch (mode) {
        case 0: g_kw.comment = 0; break;
        case 1: g_kw.comment = g_kw.comment_default; break;
        case 2:
            if (character != nullptr && character_len > 0) {
                g_kw.comment = static_cast<uint8_t>(character[0]);
                g_kw.comment_default = g_kw.comment;
            }
            break;
        default: break;
    }
}

int16_t LZEILA() {
    int16_t n = 0;
    while (n < g_kw.length) {
        const char c = g_kw.line[n];
        if (c == 13 || c == 10 || c == 0) break;
        ++n;
    }
    return n;
}

namespace {

// Characters of a keyword: 0 a name character, 1 an end of the line, 2 a
// delimiter, 3 a blank.
constexpr std::array<uint8_t, 256> kKeywordClass = [] {
    std::array<uint8_t, 256> t{};
    t[0] = t[10] = t[13] = 1;
    for (const char c : std::string_view("=:;(,")) t[static_cast<uint8_t>(c)] = 2;
    t[' '] = 3;
    return t;
}();

// The upper case of GROSS for every character.
const std::array<uint8_t, 256> kUpperCase = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = velk::strutil::upper(static_cast<uint8_t>(c));
    return t;
}();

}  // namespace

void KENNW(char* keyword, int32_t keyword_len, int16_t& length, int16_t& delimiter) {
    g_kw.saved = g_kw.pos;
    // Nothing called during the scan moves the scanner: its state is read once.
    const char* const line = g_kw.line;
    const int end = g_kw.length;
    const int comment = g_kw.comment;
    int pos = g_kw.pos;
    const auto at = [&](int p) {
        if (p >= end) return 0;
        const int c = static_cast<uint8_t>(line[p]);
        return c == 13 || c == 10 || c == 0 || (comment != 0 && c == comment) ? 0 : c;
    };
    while (pos < end && line[pos] == ' ' && comment != ' ') ++pos;
    char kw[kKeywordMax];
    std::memset(kw, ' ', sizeof kw);
    int n = 0;
    for (; pos < end; ++pos) {
        const auto c = static_cast<uint8_t>(line[pos]);
        if (kKeywordClass[c] != 0 || c == comment) break;
        // Past the longest keyword each character takes the last place.
        kw[n < kKeywordMax ? n++ : n - 1] = static_cast<char>(kUpperCase[c]);
    }
    const int c = at(pos);
    delimiter = 0;
    if (c == 0) {
        if (n == 0) delimiter = 9;
    } else {
        ++pos;
        switch (c) {
            case '=': delimiter = 1; break;
            case ':': delimiter = 2; break;
            case ';': delimiter = 3; break;
            case '(': delimiter = 4; break;
            case ',': break;
            default: {
                // A blank behind the keyword: what follows the blanks decides.
                int next = at(pos);
                while (next == ' ') next = at(++pos);
                if (next == '=' || next == ':' || next == ';') {
                    ++pos;
                    delimiter = static_cast<int16_t>(next == '=' ? 1 : (next == ':' ? 2 : 3));
                } else if (next == ',') {
                    ++pos;
                }  // anything else is left for the next read
                break;
            }
        }
    }
    g_kw.pos = static_cast<int16_t>(pos);
    n = std::min<int>(n, std::max<int32_t>(keyword_len, 0));
    if (keyword != nullptr && keyword_len > 0) {
        // The keyword blank-padded into its field, as set_field does; kw is
        // blank behind the keyword.
        if (keyword_len >= kKeywordMax) {
            std::memcpy(keyword, kw, kKeywordMax);
            for (int i = kKeywordMax; i < keyword_len; ++i) keyword[i] = ' ';
        } else {
            for (int i = 0; i < keyword_len; ++i) keyword[i] = i < n ? kw[i] : ' ';
        }
    }
    length = static_cast<int16_t>(n);
}

void TOK_RESET() {
    g_tok = TokenLine{};
    g_kw = KeywordScanner{};
}

namespace velk::tokens {

int16_t position() { return g_kw.pos; }
void set_position(int16_t pos) { g_kw.pos = std::clamp<int16_t>(pos, 0, g_kw.length); }
void save_position() { g_kw.saved = g_kw.pos; }
int16_t saved_position() { return g_kw.saved; }
int16_t comment_char() { return g_kw.comment; }
void set_comment_char(int16_t c) { g_kw.comment = c; }

}  // namespace velk::tokens
