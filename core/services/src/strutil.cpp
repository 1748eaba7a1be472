// Text, byte and bit utilities. Counts given by the caller are never trusted
// beyond the field they describe: every routine stays inside the field's
// length, so a count larger than the field cannot write past it.
#include "velk/strutil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/text.h"

namespace velk::strutil {
namespace {

// The two umlaut tables run in parallel: lower() finds a capital at index i and answers the small
// letter at the same index, so 0x99 at index 1 becomes 0x94. A new pair must take the same place
// in both, and the loop bound of 3 in lower() must grow with them.
constexpr uint8_t kLowerUmlauts[] = {0x84, 0x94, 0x81};  // ä ö ü
constexpr uint8_t kUpperUmlauts[] = {0x8E, 0x99, 0x9A};  // Ä Ö Ü
// Has no partner in the tables above, so lower() leaves it unchanged; is_lower() has to test for
// it by itself.
constexpr uint8_t kSharpS = 0xE1;

}  // namespace

uint8_t upper(uint8_t c) { return static_cast<uint8_t>(velk::upper_umlaut(static_cast<char>(c))); }

// Works on unsigned bytes, since the umlaut codes lie above 0x7F and would be negative in a signed
// char. Whatever is not a capital listed here comes back unchanged.
uint8_t lower(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    for (int i = 0; i < 3; ++i)
        if (c == kUpperUmlauts[i]) return kLowerUmlauts[i];
    return c;
}

namespace {

bool is_lower(uint8_t c) {
    return (c >= 'a' && c <= 'z') || c == '}' || c == kSharpS ||
           std::find(std::begin(kLowerUmlauts), std::end(kLowerUmlauts), c) != std::end(kLowerUmlauts);
}

// The counterpart of is_lower(): ']' counts as a capital just as '}' counts as a small letter
// there. Digits, blanks and a zero byte belong to neither group.
bool is_upper(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == ']' ||
           std::find(std::begin(kUpperUmlauts), std::end(kUpperUmlauts), c) != std::end(kUpperUmlauts);
}

// The count a routine may work on: n, but never beyond the field.
int32_t bound(int32_t n, int32_t field_len) {
    if (n < 0) return 0;
    // A field length of zero or less means the length is not known, and then the count alone
    // decides: bound(10, 8) is 8, but bound(10, 0) is 10.
    return field_len > 0 ? std::min(n, field_len) : n;
}

// A null pointer or an empty field gives 0, which the letter tests answer with "no letter", so
// their callers need no check of their own.
uint8_t first_byte(const char* c, int32_t c_len) {
    return c == nullptr || c_len == 0 ? uint8_t{0} : static_cast<uint8_t>(c[0]);
}

// Removes blanks (the rest moves left, blanks fill the end); the new length.
int32_t squeeze(char* text, int32_t n, bool to_upper) {
    // The write position never overtakes the read position, so the text can be packed in place.
    // With n = 5, "A B C" becomes "ABC" plus two blanks and the result is 3.
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == ' ') continue;
        const auto c = static_cast<uint8_t>(text[i]);
        text[out++] = static_cast<char>(to_upper ? upper(c) : c);
    }
    std::memset(text + out, ' ', static_cast<size_t>(n - out));
    return out;
}

int32_t trimmed(const char* text, int32_t n) {
    return n > 0 ? static_cast<int32_t>(velk::blank_trimmed_length({text, static_cast<size_t>(n)})) : n;
}

// Counts the bytes before the first zero byte. Without a positive field length the search runs up
// to the limit, so such text must hold a zero byte or be at least that long. Null counts as empty
// text.
int32_t zero_length(const char* text, int32_t text_len, int32_t limit) {
    if (text == nullptr) return 0;
    const int32_t n = text_len > 0 ? std::min(text_len, limit) : limit;
    int32_t i = 0;
    while (i < n && text[i] != '\0') ++i;
    return i;
}

// Class code as the processor's classification bits give it (1 C0, 2 sign,
// 4 C2, 8 C3), taken at the value's own precision.
template <typename T>
int16_t classify(T v) {
    // The sign adds 2 to each class: 1.0 gives 4 and -1.0 gives 6, zero gives 8 or 10, infinity 5
    // or 7. signbit also sees the sign of a negative zero or of a NaN, which a comparison with 0
    // would miss.
    const int16_t sign = std::signbit(v) ? 2 : 0;
    switch (std::fpclassify(v)) {
        case FP_NAN: return static_cast<int16_t>(1 + sign);
        case FP_INFINITE: return static_cast<int16_t>(5 + sign);
        case FP_ZERO: return static_cast<int16_t>(8 + sign);
        case FP_SUBNORMAL: return static_cast<int16_t>(12 + sign);
        default: return static_cast<int16_t>(4 + sign);
    }
}

int16_t class_of(int16_t length, addr32_t address) {
    // An address of zero gets the same code as a positive subnormal value, so CHKREAL reports it
    // as not usable.
    if (address == 0) return 12;
    if (length == 8) {
        double d;
        // Copied bytewise, because the address need not be aligned for a floating-point type. Any
        // length other than 8 is read as a four-byte float.
        std::memcpy(&d, from_addr(address), sizeof d);
        return classify(d);
    }
    float f;
    std::memcpy(&f, from_addr(address), sizeof f);
    return classify(f);
}

}  // namespace
}  // namespace velk::strutil

using namespace velk;
using namespace velk::strutil;

VELK_EXPORT void GROSS(char* text, int32_t text_len, const int16_t& n) {
    const int32_t count = bound(n, text_len);
    for (int32_t i = 0; i < count; ++i) text[i] = static_cast<char>(upper(static_cast<uint8_t>(text[i])));
}

VELK_EXPORT void GROSS_ZG(const addr32_t& address, const int16_t& n) {
    // The address brings no field length with it, so n serves as both length and count; the caller
    // must own n bytes there.
    if (address != 0) GROSS(from_addr<char>(address), n, n);
}

VELK_EXPORT void KLEIN(char* text, int32_t text_len, const int16_t& n) {
    const int32_t count = bound(n, text_len);
    for (int32_t i = 0; i < count; ++i) text[i] = static_cast<char>(lower(static_cast<uint8_t>(text[i])));
}

VELK_EXPORT int16_t LBUCHK(const char* c, int32_t c_len) { return is_lower(first_byte(c, c_len)) ? 1 : 0; }
VELK_EXPORT int16_t LBUCHG(const char* c, int32_t c_len) { return is_upper(first_byte(c, c_len)) ? 1 : 0; }
VELK_EXPORT int16_t LBUCH(const char* c, int32_t c_len) {
    const uint8_t b = first_byte(c, c_len);
    return is_lower(b) || is_upper(b) ? 1 : 0;
}

VELK_EXPORT void NORMTX(char* text, int32_t text_len, const int16_t& n, int16_t& new_length) {
    new_length = static_cast<int16_t>(squeeze(text, bound(n, text_len), true));
}

// Same packing as NORMTX but with the case kept, and the new length is the return value instead of
// an output argument.
VELK_EXPORT int16_t TXPACK(char* text, int32_t text_len, const int16_t& n) {
    return static_cast<int16_t>(squeeze(text, bound(n, text_len), false));
}

// Length without the trailing blanks, but at least 1, so a blank or empty text still counts as one
// character. LENGS gives 0 in that case.
VELK_EXPORT int16_t LENG(const char* text, int32_t text_len, const int16_t& n) {
    const int32_t len = trimmed(text, bound(n, text_len));
    return static_cast<int16_t>(len == 0 ? 1 : len);
}

VELK_EXPORT int16_t LENGS(const char* text, int32_t text_len, const int16_t& n) {
    return static_cast<int16_t>(trimmed(text, bound(n, text_len)));
}

// The text ends at a zero byte or a backquote, whichever comes first; trailing blanks before it
// count.
VELK_EXPORT int16_t LENGA(const char* text, int32_t text_len, const int16_t& n) {
    const int32_t count = bound(n, text_len);
    int32_t i = 0;
    while (i < count && text[i] != '\0' && text[i] != '`') ++i;
    return static_cast<int16_t>(i);
}

VELK_EXPORT int16_t INSTR(const char* text, int32_t text_len, const int16_t& n, const int16_t& start,
                          const char* pattern, int32_t pattern_len, const int16_t& m) {
    const int32_t len = bound(n, text_len);
    const int32_t plen = bound(m, pattern_len);
    if (start < 0 || plen <= 0) return 0;
    // Positions are 1-based, and a start of 0 works like 1. In "ABCABC" with start 3 the search
    // for "BC" begins at index 2, matches at index 4 and returns 5. The loop condition keeps the
    // whole pattern inside the text, so a pattern longer than the text gives 0.
    for (int32_t i = std::max<int32_t>(start, 1) - 1; i + plen <= len; ++i)
        if (std::memcmp(text + i, pattern, static_cast<size_t>(plen)) == 0) return static_cast<int16_t>(i + 1);
    return 0;
}

VELK_EXPORT int16_t INSTX(const char* c, int32_t c_len, const char* set, int32_t set_len, const int16_t& m) {
    // Only the searched character is raised to upper case, not the set, so a small letter a to z
    // standing in the set is not matched by its capital.
    const uint8_t want = upper(first_byte(c, c_len));
    const int32_t count = bound(m, set_len);
    for (int32_t i = 0; i < count; ++i)
        if (static_cast<uint8_t>(set[i]) == want) return static_cast<int16_t>(i + 1);
    return 0;
}

VELK_EXPORT int16_t ADDSTR(char* text, int32_t text_len, int16_t& n, const char* addition, int32_t addition_len,
                           int16_t& m) {
    auto length_up_to_end = [](const char* s, int32_t len) {
        // Lengths the caller leaves open are searched for in at most 100 bytes, ending at a zero
        // byte or backquote as in LENGA.
        const int32_t limit = len > 0 ? std::min(len, 100) : 100;
        int32_t i = 0;
        while (s != nullptr && i < limit && s[i] != '\0' && s[i] != '`') ++i;
        return static_cast<int16_t>(i);
    };
    // Both lengths are references: a value below 1 is replaced by the length found, and the caller
    // sees the change.
    if (n < 1) n = length_up_to_end(text, text_len);
    if (m < 1) m = length_up_to_end(addition, addition_len);
    int32_t count = bound(m, addition_len);
    // Only what still fits behind the first n bytes is copied: a field of 10 with n = 8 takes 2
    // bytes. If n is already at or past the end, nothing is copied.
    if (text_len > 0) count = std::min(count, std::max(0, text_len - n));
    // memmove, because the addition may overlap the target field.
    if (count > 0) std::memmove(text + n, addition, static_cast<size_t>(count));
    // The sum of the two lengths, not the number of bytes copied.
    return static_cast<int16_t>(n + m);
}

// Shifts right for a positive count and left for a negative one, filling with blanks; what leaves
// the field is lost. Returns the new length as LENG counts it, hence at least 1.
VELK_EXPORT int16_t TXSHFT(char* text, int32_t text_len, const int16_t& n, const int16_t& count) {
    const int32_t len = bound(n, text_len);
    if (len <= 0) return 1;
    int32_t shift = count;
    if (shift > len || shift < -len) {
        // Beyond the field: align the text to the side it moves to.
        int32_t first = 0;
        while (first < len && text[first] == ' ') ++first;
        const int32_t last = trimmed(text, len);
        // With " AB   " and a count of 10, last is 3 and the shift becomes 3, giving "    AB";
        // with -10, first is 1 and the text moves left by 1.
        shift = shift > 0 ? len - last : -first;
    }
    // Moved in place: the shift takes no memory, so it has no refusal to answer.
    const int32_t by = shift < 0 ? -shift : shift;
    // A count of exactly the field length is not aligned but clears the field. Blank text asked to
    // align also ends here, as its shift comes out as the full length.
    if (by >= len) {
        std::memset(text, ' ', static_cast<size_t>(len));
    } else if (shift > 0) {
        std::memmove(text + by, text, static_cast<size_t>(len - by));
        std::memset(text, ' ', static_cast<size_t>(by));
    } else if (shift < 0) {
        std::memmove(text, text + by, static_cast<size_t>(len - by));
        std::memset(text + (len - by), ' ', static_cast<size_t>(by));
    }
    return LENG(text, text_len, n);
}

VELK_EXPORT int16_t TXCMP(const char* a, int32_t a_len, const char* b, int32_t b_len, const int16_t& n) {
    // Both field lengths limit the count, so neither side is read past its known end.
    const int32_t count = bound(bound(n, a_len), b_len);
    for (int32_t i = 0; i < count; ++i) {
        // Compared as unsigned bytes, so codes above 0x7F sort after the plain letters.
        const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

VELK_EXPORT int16_t TXCMP0(const char* a, int32_t a_len, const char* b, int32_t b_len) {
    const int32_t la = zero_length(a, a_len, 32767), lb = zero_length(b, b_len, 32767);
    for (int32_t i = 0; i < std::min(la, lb); ++i) {
        // Unlike TXCMP, the result is the byte difference itself: "A" against "C" gives -2. Where
        // one text is the beginning of the other, the shorter is smaller and the result is -1 or
        // 1.
        const int d = static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]);
        if (d != 0) return static_cast<int16_t>(d);
    }
    return static_cast<int16_t>(la == lb ? 0 : (la < lb ? -1 : 1));
}

VELK_EXPORT int16_t SEQ(const char* a, int32_t a_len, const int16_t& n, const char* b, int32_t b_len,
                        const int16_t& m) {
    // Tests whether b begins with the n bytes of a: "AB" matches "ABC", but not the other way
    // round, since n may not exceed m. With n = 0 the answer is 1.
    if (n > m || n < 0) return 0;
    if ((a_len > 0 && n > a_len) || (b_len > 0 && n > b_len)) return 0;
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}

// Swaps byte by byte, so it serves any data type. No field lengths come along: both areas must
// hold n bytes, and n of zero or less changes nothing.
VELK_EXPORT void TAUSCH(void* a, void* b, const int16_t& n) {
    auto* x = static_cast<uint8_t*>(a);
    auto* y = static_cast<uint8_t*>(b);
    for (int32_t i = 0; i < n; ++i) std::swap(x[i], y[i]);
}

// Assigns and hands the value on, so an assignment can stand inside an expression.
VELK_EXPORT int16_t FURI(const int16_t& a, int16_t& b) {
    b = a;
    return a;
}

// The index is 1-based and the result 0 to 255. An index outside the field also gives 0, the same
// answer as a zero byte.
VELK_EXPORT int16_t IBYTE(const char* text, int32_t text_len, const int16_t& i) {
    if (text == nullptr || i < 1 || (text_len > 0 && i > text_len)) return 0;
    return static_cast<uint8_t>(text[i - 1]);
}

VELK_EXPORT void BYTES(char* text, int32_t text_len, const int16_t& i, const int16_t& value) {
    if (text == nullptr || i < 1 || (text_len > 0 && i > text_len)) return;
    // Only the low eight bits are stored: 300 becomes 44.
    text[i - 1] = static_cast<char>(value);
}

// Unlike the byte index, bits count from 0 for the lowest; 15 is the sign bit. Word 5 has bits 0
// and 2 set.
VELK_EXPORT int16_t IBIT(const int16_t& word, const int16_t& i) {
    if (i < 0 || i > 15) return 0;
    return (static_cast<uint16_t>(word) >> i) & 1;
}

VELK_EXPORT void BITS(int16_t& word, const int16_t& i, const int16_t& flag) {
    if (i < 0 || i > 15) return;
    const auto bit = static_cast<uint16_t>(1u << i);
    // Done on unsigned values so that bit 15 is handled like the others. With word 5, setting bit
    // 1 gives 7 and clearing bit 0 gives 4.
    const auto w = static_cast<uint16_t>(word);
    word = static_cast<int16_t>(flag != 0 ? (w | bit) : (w & ~bit));
}

VELK_EXPORT int16_t BINI2(const char* text, int32_t text_len) {
    const int32_t len = zero_length(text, text_len, 32767);
    uint16_t value = 0;
    int bit = 0;
    // Read from the right, so the last digit is bit 0. Blanks take no place, while any character
    // other than '1' counts as a zero digit: "1 01" gives 5. After 16 digits the rest on the left
    // is ignored, and sixteen ones give -1.
    for (int32_t i = len - 1; i >= 0 && bit < 16; --i) {
        if (text[i] == ' ') continue;
        if (text[i] == '1') value = static_cast<uint16_t>(value | (1u << bit));
        ++bit;
    }
    return static_cast<int16_t>(value);
}

VELK_EXPORT int16_t CHKSUM(const addr32_t& address, const int16_t& n) {
    if (address == 0 || n <= 0) return 0;
    const uint8_t* p = from_addr<uint8_t>(address);
    int32_t i = 0;
    uint16_t sum = 0;
    // An odd count takes its first byte alone as a low byte, so that the rest pairs up evenly.
    // Bytes 1, 2, 3 give 1 XOR 0x0302 = 0x0303, that is 771.
    if (n % 2 != 0) sum = p[i++];
    for (; i + 1 < n; i += 2) sum = static_cast<uint16_t>(sum ^ (p[i] | (p[i + 1] << 8)));
    return static_cast<int16_t>(sum);
}

VELK_EXPORT int16_t CHK_REAL(const int16_t&, const int16_t& length, const addr32_t& address) {
    return class_of(length, address);
}

VELK_EXPORT int16_t CHKREAL(const int16_t&, const int16_t& length, const addr32_t& address) {
    const int16_t code = class_of(length, address);
    // Normal numbers and zeros of either sign become 0, so a nonzero result marks NaN, infinity, a
    // subnormal value or a zero address.
    return code == 4 || code == 6 || code == 8 || code == 10 ? int16_t{0} : code;
}

// Writes bytes as a list that TODEZI reads back: 65, 66, 13 become 'AB',13 with length 7. Output
// stops at the first item that does not fit, and the rest of the field is filled with blanks.
VELK_EXPORT int16_t TOASCII(const void* bytes, const int16_t& n, char* text, int32_t text_len, const int16_t& size) {
    const int32_t room = bound(size, text_len);
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The apostrophe itself is left out, since it delimits the runs; it is written as the number
    // 39.
    auto printable = [](uint8_t c) { return c >= 32 && c <= 126 && c != '\''; };
    // Put together in the caller's field itself: no memory is taken.
    int32_t out = 0;
    for (int32_t i = 0; in != nullptr && i < n;) {
        // Room for three digits and the closing zero byte, enough for 255.
        char number[4];
        int32_t used = 0, item = 0;
        const bool run = printable(in[i]);
        if (run) {
            // A run of printable bytes: as many as fit, in apostrophes.
            const int32_t base = out + (out == 0 ? 0 : 1) + 2;
            while (i + used < n && printable(in[i + used]) && base + used + 1 <= room) ++used;
            if (used == 0) break;
            item = used + 2;
        } else {
            item = std::snprintf(number, sizeof number, "%u", unsigned{in[i]});
            used = 1;
        }
        // The check covers the comma as well, so a number is written whole or not at all, and no
        // comma is left dangling at the end.
        if (out + (out == 0 ? 0 : 1) + item > room) break;
        if (out != 0) text[out++] = ',';
        if (run) {
            text[out++] = '\'';
            std::memcpy(text + out, in + i, static_cast<size_t>(used));
            out += used;
            text[out++] = '\'';
        } else {
            std::memcpy(text + out, number, static_cast<size_t>(item));
            out += item;
        }
        i += used;
    }
    if (room > 0) std::memset(text + out, ' ', static_cast<size_t>(room - out));
    return static_cast<int16_t>(out);
}

// Reads quoted text and decimal numbers into bytes. The result, also stored in count, is the
// number of bytes, -1 for a malformed list or -2 when more than max bytes would result. Bytes
// placed before an error stay in the output.
VELK_EXPORT int16_t TODEZI(const char* text, int32_t text_len, const int16_t& n, void* bytes, int16_t& count,
                           const int16_t& max) {
    const int32_t len = bound(n, text_len);
    auto* out = static_cast<uint8_t*>(bytes);
    int32_t produced = 0;
    auto put = [&](uint8_t b) {
        if (produced >= max) return false;
        // Without an output area the bytes are only counted, though max still applies.
        if (out != nullptr) out[produced] = b;
        ++produced;
        return true;
    };
    count = 0;
    for (int32_t i = 0; i < len;) {
        const char c = text[i];
        // Blanks and commas are skipped alike, so repeated separators add no bytes.
        if (c == ' ' || c == ',') {
            ++i;
        } else if (c == '\'') {
            const char* close =
                static_cast<const char*>(std::memchr(text + i + 1, '\'', static_cast<size_t>(len - i - 1)));
            // No closing apostrophe within the length; an apostrophe as the last character ends
            // here too.
            if (close == nullptr) {
                count = -1;
                return count;
            }
            for (const char* p = text + i + 1; p < close; ++p)
                if (!put(static_cast<uint8_t>(*p))) return count = -2;
            i = static_cast<int32_t>(close - text) + 1;
        } else if (c >= '0' && c <= '9') {
            int32_t value = 0, digits = 0;
            while (i < len && text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + (text[i++] - '0');
                // At most three digits, leading zeros included: "013" gives 13, but "0013" is
                // refused. This also keeps the value from overflowing on a long row of digits.
                if (++digits > 3) return count = -1;
            }
            if (value > 255) return count = -1;
            if (!put(static_cast<uint8_t>(value))) return count = -2;
        } else {
            return count = -1;
        }
    }
    count = static_cast<int16_t>(produced);
    return count;
}

VELK_EXPORT void VLKNAM(const int16_t& mode, const char* kind, int32_t kind_len, const int16_t& first,
                        const int16_t& second, char* name, int32_t name_len) {
    // Three characters of kind, three and two digits, the four of the ending and one closing byte:
    // kind "ABC" with 7 and 12 gives ABC00712.VLK.
    char out[13];
    for (int i = 0; i < 3; ++i) out[i] = kind != nullptr && i < kind_len ? kind[i] : ' ';
    // A negative number stands for "any" (a pattern for a folder search).
    auto digits = [](char* at, int width, int value) {
        if (value < 0) {
            std::memset(at, '?', static_cast<size_t>(width));
            return;
        }
        // Filled from the right with leading zeros; a number too wide for its place keeps its low
        // digits, so 1234 in three places becomes 234.
        for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    };
    digits(out + 3, 3, first);
    digits(out + 6, 2, second);
    std::memcpy(out + 8, ".VLK", 4);
    // Mode 0 closes the name with a zero byte, any other mode with a blank.
    out[12] = mode == 0 ? '\0' : ' ';
    if (name == nullptr) return;
    // A field shorter than 13 gets the name cut off, closing byte included; in a longer one the
    // bytes after the 13th stay as they were.
    const int32_t count = name_len > 0 ? std::min<int32_t>(name_len, 13) : 13;
    std::memcpy(name, out, static_cast<size_t>(count));
}
