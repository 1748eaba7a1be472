// Point numbers. A number is compacted (blanks out, upper case) and split
// into a prefix and a numeric postfix; the key places the prefix from
// column 1 and the postfix right-aligned to column 11 (a decimal point in
// column 12), so byte order of keys is number order. Star numbers get "~",
// which lies above every character a number may hold.
#include "ptbase/numbers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "numbers_internal.h"
#include "ptbase/records.h"
#include "store_internal.h"
#include "velk/le.h"
#include "velk/strutil.h"

namespace ptbase {
namespace {

constexpr int kPostfixEnd = 11;  // column of the last integer digit
// The point stands in column 12 of a 16-character key, which leaves columns 13 to 16 for decimals.
constexpr int kMaxDecimals = 4;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The allowed span 0x20 to 0x5F is exactly 64 codes, so each code has one bit in the mask. The
// range test must come first: it keeps the shift between 0 and 63. Lower case is refused too, so
// the text has to be in upper case before it gets here.
bool bad_character(unsigned char c) {
    if (c < 0x20 || c > 0x5F) return true;
    // "[\\];<=>?@\"',"
    constexpr uint64_t kBad = (1ull << ('[' - 0x20)) | (1ull << ('\\' - 0x20)) | (1ull << (']' - 0x20)) |
                              (1ull << (';' - 0x20)) | (1ull << ('<' - 0x20)) | (1ull << ('=' - 0x20)) |
                              (1ull << ('>' - 0x20)) | (1ull << ('?' - 0x20)) | (1ull << ('@' - 0x20)) |
                              (1ull << ('"' - 0x20)) | (1ull << ('\'' - 0x20)) | (1ull << (',' - 0x20));
    return ((kBad >> (c - 0x20)) & 1u) != 0;
}

// Value of a run of digits; false when it holds anything else.
bool digits_value(std::string_view digits, int64_t& value) {
    // An empty run counts as 0 and succeeds; PNR_STAR relies on that for a bare "*". Nothing
    // guards against overflow, so callers limit the run to eight digits first.
    value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

void blank16(char key[16]) { std::memset(key, ' ', 16); }

// Zero padding makes byte order equal to value order: 42 becomes "~00000042" in columns 1 to 9.
// The remainder keeps the text at eight digits, the width that is copied.
void star_key(int64_t value, char key[16]) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(value % 100000000));
    blank16(key);
    key[0] = '~';
    std::memcpy(key + 1, digits, 8);
}

// The text without blanks, into `out` (room for the whole text).
std::string_view compact_blanks(std::string_view text, char* out) {
    size_t n = 0;
    for (char c : text)
        if (c != ' ') out[n++] = c;
    return {out, n};
}

// The text without blanks, in upper case, into `s` (room for the whole
// text); its length.
int compact_upper(std::string_view number, char* s) {
    int n = 0;
    bool plain = true;  // only characters that upper case leaves alone
    for (char c : number) {
        if (c == ' ') continue;
        s[n++] = c;
        // Codes 0x20 to 0x5F contain no lower-case letters, so a number made only of these skips
        // the call to GROSS.
        plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x5F;
    }
    if (!plain) GROSS(s, n, static_cast<int16_t>(n));
    return n;
}

// The syntax check of a compacted upper-case number of n characters.
int check_compact(int mode, const char* s, int n) {
    // Results are 0 for valid, negative for a general refusal, and positive for the 1-based column
    // of a wrong character. Columns count in the compacted text: "A 1?" gives 3.
    if (n == 0) return -3;
    // Mode bit 1 admits numbers that begin with "ERR".
    if (!(mode & 0x1) && n >= 3 && std::memcmp(s, "ERR", 3) == 0) return -4;
    const bool star = s[0] == '*';
    // A star and eight digits are the most a star key can hold. The limit also bounds the value
    // computed below.
    if (star && n > 9) return -1;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int position = i + 1;
        if (bad_character(c)) return position;
        if (i >= 1 && c == '*') return position;
        if (star && i >= 1 && !is_digit(static_cast<char>(c))) return -1;
    }
    if (star) {
        int64_t value = 0;
        if (n == 1 || !digits_value(std::string_view(s + 1, static_cast<size_t>(n - 1)), value)) return -1;
        // Mode bit 2 admits star number 0, which NRADD needs in order to count up from it.
        const int64_t lowest = (mode & 0x2) ? 0 : 1;
        if (value < lowest || value > kMaxStarValue) return -1;
    }
    return 0;
}

// The key of a checked, compacted number of `length` characters.
int key_of(const char* s, int length, char key[16]) {
    // The result tells the layout: 5 star, 4 prefix and integer, 3 prefix and decimals, 2 integer
    // alone, 1 decimals alone, 0 text that does not fit the columns and stays left-aligned.
    if (s[0] == '*') {
        int64_t value = 0;
        if (!digits_value(std::string_view(s + 1, static_cast<size_t>(length - 1)), value)) value = 0;
        star_key(value, key);
        return 5;
    }
    int nd = 0;  // digits at the end
    while (nd < length && is_digit(s[length - 1 - nd])) ++nd;
    const int before = length - nd;  // characters before the digit run
    char out[16];
    blank16(out);
    if (before >= 1 && s[before - 1] == '.') {
        // For "A12.5" there is one digit at the end and the point is in column 4. The loop below
        // walks left over "12" and stops at "A", so ni is 2 and the prefix is 1 character long.
        const int point = before;  // 1-based column of the decimal point in s
        int ni = 0;
        while (point - 1 - ni >= 1) {
            const char c = s[point - 2 - ni];
            // Further points count as part of the integer field: in "1.2.3" the three characters
            // "1.2" are placed to end at column 11.
            if (!is_digit(c) && c != '.') break;
            ++ni;
        }
        const int prefix = point - 1 - ni;
        // This check keeps the copies below inside the 16 characters and stops the prefix from
        // running into the integer digits.
        if (nd > kMaxDecimals || prefix + ni > kPostfixEnd) {
            blank16(key);
            std::memcpy(key, s, static_cast<size_t>(std::min(length, 16)));
            return 0;
        }
        std::memcpy(out, s, static_cast<size_t>(prefix));
        // "A12.5" gets "A" in column 1, "12" in columns 10 and 11, the point in column 12 and "5"
        // in column 13.
        std::memcpy(out + kPostfixEnd - ni, s + prefix, static_cast<size_t>(ni));
        out[kPostfixEnd] = '.';
        std::memcpy(out + kPostfixEnd + 1, s + point, static_cast<size_t>(nd));
        std::memcpy(key, out, 16);
        return prefix > 0 ? 3 : 1;
    }
    const int prefix = length - nd;
    // Without digits at the end, or with more than 11 characters in all, there is no column split.
    // "ABC" stays as it is from column 1.
    if (nd == 0 || nd + prefix > kPostfixEnd) {
        blank16(key);
        std::memcpy(key, s, static_cast<size_t>(std::min(length, 16)));
        return 0;
    }
    std::memcpy(out, s, static_cast<size_t>(prefix));
    std::memcpy(out + kPostfixEnd - nd, s + prefix, static_cast<size_t>(nd));
    std::memcpy(key, out, 16);
    return prefix > 0 ? 4 : 2;
}

}  // namespace

// The result is a view into the caller's field, not a copy, and ends at the first NUL, at len or
// at kNumberLength. Buffers of kNumberLength characters can therefore hold whatever it returns.
std::string_view number_field(const char* text, int32_t len) {
    if (text == nullptr || len <= 0) return {};
    size_t n = 0;
    const size_t limit = std::min<size_t>(static_cast<size_t>(len), kNumberLength);
    while (n < limit && text[n] != '\0') ++n;
    return {text, n};
}

// The buffer and the length are filled even when the check fails, so a caller can still show the
// compacted text.
int syntax_check(int mode, std::string_view number, char* compact, int& length) {
    length = compact_upper(number, compact);
    if (length == 0) return -3;
    return check_compact(mode, compact, length);
}

// Returns the layout code from key_of (0 to 5), -99 for a wrong mode or -7 for a number that fails
// the check. The key is written only on success.
int make_key(int mode, std::string_view number, char key[16]) {
    if (mode < 0 || mode > 3) return -99;
    // A key holds 16 characters: a longer text is no valid number, but its
    // check still tells why.
    char buf[kNumberLength];
    std::string longer;
    char* s = buf;
    // Text that went through number_field never gets here; a longer view passed directly does.
    if (number.size() > sizeof buf) {
        longer.assign(number.size(), ' ');
        s = longer.data();
    }
    const int length = compact_upper(number, s);
    if (check_compact(mode, s, length) != 0) return -7;
    return key_of(s, length, key);
}

namespace {

constexpr uint32_t kBlankWord = 0x20202020u;

uint32_t word_at(const char* p) { return velk::get_le32(reinterpret_cast<const uint8_t*>(p)); }

// Whether the four characters of a word are digits.
bool digit_word(uint32_t w) {
    // The first test leaves bytes 0x30 to 0x3F. Adding 6 then moves 0x3A to 0x3F up into 0x40 and
    // above, while "9" only reaches 0x3F. After the first test no byte can carry into its
    // neighbour.
    return (w & 0xF0F0F0F0u) == 0x30303030u && ((w + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
}

}  // namespace

// Shortcut for digits followed only by blanks or a NUL, giving the same key as make_key. False
// does not mean invalid, only that make_key has to decide: a leading or inner blank is enough to
// end up there.
bool digits_key(const char* text, int32_t len, char key[16]) {
    if (text == nullptr || len <= 0) return false;
    const int limit = std::min<int32_t>(len, kNumberLength);
    int nd = 0;
    while (nd + 4 <= limit && digit_word(word_at(text + nd))) nd += 4;
    while (nd < limit && is_digit(text[nd])) ++nd;
    if (nd == 0 || nd > kPostfixEnd) return false;
    int i = nd;
    while (i + 4 <= limit && word_at(text + i) == kBlankWord) i += 4;
    while (i < limit && text[i] == ' ') ++i;
    if (i < limit && text[i] != '\0') return false;
    if (limit == kNumberLength && i == limit) {
        // Blanks, then the field: the key is the 16 characters from the
        // digits' place on.
        char line[kPostfixEnd + kNumberLength];
        // With "123" the copy starts at offset 3: eight blanks, then the digits in columns 9 to
        // 11, then the field's own blanks. This needs a full-length field that is blank to its
        // end, since a NUL would be copied into the key.
        std::memset(line, ' ', kPostfixEnd);
        std::memcpy(line + kPostfixEnd, text, kNumberLength);
        std::memcpy(key, line + nd, 16);
        return true;
    }
    blank16(key);
    for (int k = 0; k < nd; ++k) key[kPostfixEnd - nd + k] = text[k];
    return true;
}

// Works in place and closes all gaps, so "A" in column 1 and "12" in columns 10 and 11 become
// "A12".
void key_to_display(char key[16]) {
    if (key[0] == '~') key[0] = '*';
    int first = 0;
    while (first < 16 && word_at(key + first) == kBlankWord) first += 4;
    while (first < 16 && key[first] == ' ') ++first;
    if (first == 16) return;
    int i = first;
    while (i < 16 && key[i] != ' ') ++i;
    int rest = i;
    while (rest + 4 <= 16 && word_at(key + rest) == kBlankWord) rest += 4;
    while (rest < 16 && key[rest] == ' ') ++rest;
    if (rest == 16) {
        // One run of characters between blanks moves to the front whole.
        if (first == 0) return;
        // The blank second half supplies the characters that fill up the end after the shift.
        char line[32];
        std::memcpy(line, key, 16);
        std::memset(line + 16, ' ', 16);
        std::memcpy(key, line + first, 16);
        return;
    }
    int n = 0;
    for (i = 0; i < 16; ++i)
        if (key[i] != ' ') key[n++] = key[i];
    std::memset(key + n, ' ', static_cast<size_t>(16 - n));
}

}  // namespace ptbase

using namespace ptbase;

namespace {

void put16(char* field, int32_t len, const char* key16) { velk::set_field(field, len, std::string_view(key16, 16)); }

int field_length16(const char* text, int32_t len) {
    const std::string_view f = number_field(text, len);
    size_t n = f.size();
    while (n > 0 && f[n - 1] == ' ') --n;
    return static_cast<int>(n);
}

}  // namespace

// A positive result is the column of the wrong character in the compacted text.
int16_t PNR_SYNTX(const int16_t& mode, const char* number, int32_t number_len, char* out, int32_t out_len) {
    if (mode < 0 || mode > 3) return -99;
    char s[kNumberLength];
    int n = 0;
    const int r = syntax_check(mode, number_field(number, number_len), s, n);
    // The compacted upper-case text goes out even for a refused number; only an empty number
    // leaves the output untouched.
    if (r != -3) velk::set_field(out, out_len, std::string_view(s, static_cast<size_t>(n)));
    return static_cast<int16_t>(r);
}

int16_t PNR_EIN(const int16_t& mode, const char* number, int32_t number_len, char* key, int32_t key_len) {
    char k[16];
    int r = 2;
    // A wrong mode must skip the shortcut so that make_key can answer with -99. The preset 2 is
    // the code make_key gives for plain digits.
    if (mode < 0 || mode > 3 || !digits_key(number, number_len, k))
        r = make_key(mode, number_field(number, number_len), k);
    if (r < 0) return static_cast<int16_t>(r);
    if (key_len == 16)
        std::memcpy(key, k, 16);
    else
        put16(key, key_len, k);
    return static_cast<int16_t>(r);
}

// Mode 0 refuses "ERR" numbers and star number 0. A refused number is handed on as text together
// with the result 4.
int16_t NREIN_K(const char* number, int32_t number_len, char* key, int32_t key_len) {
    char k[16];
    if (make_key(0, number_field(number, number_len), k) >= 0) {
        put16(key, key_len, k);
        return 0;
    }
    velk::set_field(key, key_len, number_field(number, number_len));
    return 4;
}

int16_t PNR_NORM_TEST(const char* number, int32_t number_len, char* key, int32_t key_len) {
    return NREIN_K(number, number_len, key, key_len);
}

int16_t PNR_AUS(char* key, int32_t key_len) {
    if (key == nullptr || key_len <= 0) return 0;
    if (key_len == 16) {
        key_to_display(key);
        return 0;
    }
    char k[16];
    std::memset(k, ' ', sizeof k);
    std::memcpy(k, key, static_cast<size_t>(std::min<int32_t>(key_len, 16)));
    key_to_display(k);
    put16(key, key_len, k);
    return 0;
}

int16_t NRAUS_K(char* key, int32_t key_len) { return PNR_AUS(key, key_len); }

// Comparing keys puts 2 before 10: in column 10 the blank of the first lies below the "1" of the
// second. Invalid numbers answer 16 for a, 32 for b and 48 for both, so they cannot be confused
// with -1, 0 or 1.
int16_t PNR_VGL(const char* a, int32_t a_len, const char* b, int32_t b_len) {
    char ka[16], kb[16];
    int16_t invalid = 0;
    if (make_key(1, number_field(a, a_len), ka) < 0) invalid |= 16;
    if (make_key(1, number_field(b, b_len), kb) < 0) invalid |= 32;
    if (invalid != 0) return invalid;
    const int c = std::memcmp(ka, kb, 16);
    return static_cast<int16_t>(c < 0 ? -1 : c > 0 ? 1 : 0);
}

int16_t PNR_STAR(const int16_t& mode, char* number, int32_t number_len) {
    if (mode < 0 || mode > 6) return -99;
    char compact[kNumberLength];
    const std::string_view s = compact_blanks(number_field(number, number_len), compact);
    if (s.empty() || s[0] != '*') return -9;
    int32_t& counter = store::memory_header().strn4;
    // The reference points into the store's header, so this restart happens in every mode, before
    // the value is checked.
    if (counter >= kMaxStarValue) counter = 1;
    int64_t v = 0;
    if (s.size() > 9 || !digits_value(s.substr(1), v)) return -7;
    switch (mode) {
        case 0:
            if (v < 1) return -7;
            break;
        case 1:
            if (v <= 0) {
                // A bare star takes the next number and uses it up. Mode 2 offers the same number
                // without moving the counter.
                counter += 1;
                v = counter;
            } else if (v > counter) {
                counter = static_cast<int32_t>(v);
            }
            break;
        case 2:
            if (v <= 0) v = static_cast<int64_t>(counter) + 1;
            break;
        case 3:
            if (v <= 0) v = 0;
            break;
        case 4:
            if (v < 0) return -7;
            break;
        case 5:
            // Mode 5 only raises the counter and leaves the number field as it was.
            if (v > counter) counter = static_cast<int32_t>(v);
            return 0;
        case 6:
            // A bare star becomes the counter's own value, not the next one. PNR_NFREI adds one
            // afterwards through NRADD: with the counter at 41 its first candidate is 42.
            if (v <= 0) v = counter;
            break;
        default: break;
    }
    char k[16];
    star_key(v, k);
    k[0] = '*';
    put16(number, number_len, k);
    return 0;
}

// Adds one to the last digits of a number, working on the key so that the blanks before the
// integer part can take a carry. The caller's field is written only on success.
int16_t NRADD(char* number, int32_t number_len) {
    char k[16];
    const int kind = make_key(2, number_field(number, number_len), k);
    if (kind < 0) return -4;
    // The highest star number has no successor.
    if (kind == 5 && std::memcmp(k + 1, "15999999", 8) == 0) return -2;
    int length = 16;
    while (length > 0 && k[length - 1] == ' ') --length;
    const int free = 16 - length;
    int last = length - 1;
    while (last >= 0 && k[last] == '.') --last;
    // A number such as "ABC" has no last digit to count up.
    if (last < 0 || !is_digit(k[last])) return -1;

    auto insert_one = [&](int column) {
        std::memmove(k + column + 1, k + column, static_cast<size_t>(length - column));
        k[column] = '1';
        ++length;
    };
    bool carry = false;
    int i = length - 1;
    for (; i >= 0; --i) {
        const char c = k[i];
        // Stepping over the point lets a carry pass from the decimals into the integer part: "1.9"
        // becomes "2.0".
        if (c == '.') continue;
        if (c == ' ') {
            // "A99" has blanks between prefix and digits, so the carry lands in column 9 and gives
            // "A100".
            if (carry) k[i] = '1';
            carry = false;
            break;
        }
        if (is_digit(c)) {
            if (c == '9') {
                k[i] = '0';
                carry = true;
                continue;
            }
            k[i] = static_cast<char>(c + 1);
            carry = false;
            break;
        }
        if (carry) {
            // Here a prefix touches the digits, as in "A9999999999". The digits move right by one
            // and the result is "A10000000000"; a key already filled to column 16 has no room for
            // that.
            if (free == 0) return -2;
            insert_one(i + 1);
            carry = false;
        }
        break;
    }
    // A carry out of column 1 (all nines from the start) needs a new leading digit.
    if (carry) {
        // Eleven nines fill columns 1 to 11 and become a one followed by eleven zeros.
        if (free == 0) return -2;
        insert_one(0);
    }
    key_to_display(k);
    put16(number, number_len, k);
    return 0;
}

// Mode 1 puts the prefix in front, mode 2 takes it off. The result is 1 when the field was changed
// and 0 when there was nothing to do.
int16_t PNR_PRAE(const int16_t& mode, const char* prefix, int32_t prefix_len, char* number, int32_t number_len) {
    if (mode != 1 && mode != 2) return -99;
    const std::string_view p(prefix, static_cast<size_t>(velk::field_length(prefix, prefix_len)));
    if (p.empty()) return 0;
    char n[kNumberLength];
    const size_t length = static_cast<size_t>(field_length16(number, number_len));
    // The number is copied first because the result is written back into the same field.
    if (length > 0) std::memcpy(n, number, length);
    if (mode == 1) {
        if (p.size() + length > static_cast<size_t>(kNumberLength)) return -1;
        char joined[kNumberLength];
        std::memcpy(joined, p.data(), p.size());
        std::memcpy(joined + p.size(), n, length);
        velk::set_field(number, number_len, std::string_view(joined, p.size() + length));
        return 1;
    }
    // A number shorter than the prefix compares unequal here and stays unchanged. Case counts,
    // since neither text is converted.
    if (std::string_view(n, length).substr(0, p.size()) != p) return 0;
    velk::set_field(number, number_len, std::string_view(n + p.size(), length - p.size()));
    return 1;
}

int16_t PNR_F70(const int16_t& mode, const char* number, int32_t number_len, char* old, int32_t old_len) {
    if (mode != 0) return -99;
    velk::set_field(old, old_len, "");
    char compact[kNumberLength];
    int n = 0;
    const int r = syntax_check(1, number_field(number, number_len), compact, n);
    if (r == -3) return -7;
    // A star number the check refuses has a value 7.0 cannot hold (0, past
    // 15,999,999) or none that can be read: that is its own answer.
    if (r == -1) return -3;
    // What remains is the column of a wrong character, which is reported only as -9.
    if (r != 0) return -9;
    const std::string_view s(compact, static_cast<size_t>(n));
    if (s[0] == '*') {
        int64_t v = 0;
        // The old form has six digits: "*42" becomes "*000042", while "*1000000" passes the syntax
        // check but is refused here.
        if (!digits_value(s.substr(1), v) || v < 1 || v > 999999) return -3;
        char text[16];
        std::snprintf(text, sizeof text, "*%06lld", static_cast<long long>(v));
        velk::set_field(old, old_len, text);
        return 0;
    }
    if (s.size() > 12) return -5;
    velk::set_field(old, old_len, s);
    return 0;
}

// Counts the leading characters two texts share, without building keys: "AB12" and "AB34" give 2.
int16_t PNR_VGL_KEY(const int16_t& mode, const char* a, int32_t a_len, const char* b, int32_t b_len, const int16_t& na,
                    const int16_t& nb) {
    if (mode != 0) return -99;
    // The clamp keeps a negative or too large length from reading outside the field.
    const int32_t la = velk::field_length(a, std::clamp<int32_t>(na, 0, std::max<int32_t>(a_len, 0)));
    const int32_t lb = velk::field_length(b, std::clamp<int32_t>(nb, 0, std::max<int32_t>(b_len, 0)));
    const int32_t m = std::min(la, lb);
    int16_t same = 0;
    while (same < m && a[same] == b[same]) ++same;
    return same;
}

// Removes only the first blank and returns its 1-based column, or 0 when there is none. "A 12"
// with n at 4 becomes "A12 " and returns 2; a blank at the very end counts as well.
int16_t PNR_MUSTER(const int16_t& mode, const char* a, int32_t a_len, const int16_t& n, char* b, int32_t b_len) {
    if (mode != 0) return -99;
    const int32_t count = std::clamp<int32_t>(n, 0, std::min(std::max<int32_t>(a_len, 0), std::max<int32_t>(b_len, 0)));
    if (count <= 0) return 0;
    // Source and target may overlap or be the same field.
    std::memmove(b, a, static_cast<size_t>(count));
    for (int32_t p = 0; p < count; ++p) {
        if (b[p] != ' ') continue;
        std::memmove(b + p, b + p + 1, static_cast<size_t>(count - p - 1));
        b[count - 1] = ' ';
        return static_cast<int16_t>(p + 1);
    }
    return 0;
}
