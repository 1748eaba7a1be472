// File names, alignment numbers and the 12-character index keys.
#include <cstdio>
#include <cstring>
#include <string>

#include "internal.h"
#include "velk/strutil.h"

using namespace dindex;

namespace {

// Largest number an alignment key may carry. display_name splits the range below it at 1000,
// DIS_AXEEIN refuses anything above it, and DIS_NAMAUS answers 13 for it.
constexpr int16_t kMaxAlignment = 1999;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number in key positions 2-5 (blanks before it allowed), or -1.
int alignment_number(const Key& k) {
    int value = 0;
    bool digits = false;
    for (int i = 1; i <= 4; ++i) {
        const char c = k[static_cast<size_t>(i)];
        // Blanks count only as leading fill: "+  12" gives 12, while a blank after a digit fails
        // the digit test and gives -1.
        if (c == ' ' && !digits) continue;
        if (!is_digit(c)) return -1;
        digits = true;
        value = value * 10 + (c - '0');
    }
    return digits ? value : -1;
}

// Alignment 7 becomes "AXE00700.MD7" and 1005 becomes "LPL00500.VLK"; a "+" key with no usable
// number gives an empty string. Other keys lose their blanks and get a dot only when something
// follows the eight name positions.
std::string display_name(const Key& k) {
    if (k[0] == '+') {
        const int n = alignment_number(k);
        char buf[16];
        if (n >= 1 && n <= 999) {
            std::snprintf(buf, sizeof buf, "AXE%03d00.MD7", n);
            return buf;
        }
        if (n >= 1000 && n <= kMaxAlignment) {
            std::snprintf(buf, sizeof buf, "LPL%03d00.VLK", n - 1000);
            return buf;
        }
        return {};
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        const char c = k[static_cast<size_t>(i)];
        // A '+' inside the name part ends the text at once, without dot or extension.
        if (c == '+') return out;
        if (c != ' ') out += c;
    }
    bool ext = false;
    for (int i = 8; i < kKeySize; ++i) ext = ext || k[static_cast<size_t>(i)] != ' ';
    if (!ext) return out;
    out += '.';
    for (int i = 9; i < kKeySize; ++i) {
        const char c = k[static_cast<size_t>(i)];
        if (c == '+') return out;
        if (c != ' ') out += c;
    }
    return out;
}

}  // namespace

int16_t DIS_NAMEIN(const char* name, int32_t name_len, char* key, int32_t key_len) {
    Key k;
    k.fill(' ');
    int pos = 0;
    for (int32_t i = 0; i < name_len && i < kKeySize && name != nullptr; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c == ' ' || c == 0) break;
        if (c < 0x20) return -1;
        // A dot moves the write position to 9, so the extension starts at index 9 and the skipped
        // positions stay blank: "AB.VLK" becomes "AB", seven blanks, "VLK".
        if (c == '.') {
            pos = 9;
            continue;
        }
        ++pos;
        // Position 9 is reached by counting only when a name has a ninth character before its dot,
        // so such names are refused.
        if (pos == 9 || pos > kKeySize) return -1;
        k[static_cast<size_t>(pos - 1)] = static_cast<char>(c);
    }
    if (pos == 0) return -1;
    const int16_t n = kKeySize;
    GROSS(k.data(), kKeySize, n);
    velk::set_field(key, key_len, std::string_view(k.data(), kKeySize));
    return 0;
}

// Returns the full length plus one even when the buffer is too small and the text is cut. A "+"
// key without a number gives an empty name and 1.
int16_t DIS_NAMAUS(const char* key, int32_t key_len, char* name, int32_t name_len) {
    const Key k = make_key(key, key_len);
    if (k[0] == '+') {
        const int n = alignment_number(k);
        // Returns before the buffer is touched, so name keeps its old content.
        if (n > kMaxAlignment) return 13;
    }
    const std::string d = display_name(k);
    if (name != nullptr && name_len > 0) {
        const size_t n = d.size() < static_cast<size_t>(name_len) ? d.size() : static_cast<size_t>(name_len - 1);
        std::memcpy(name, d.data(), n);
        name[n] = '\0';
    }
    return static_cast<int16_t>(d.size() + 1);
}

int16_t DIS_AXEEIN(const int16_t& number, char* key, int32_t key_len) {
    if (number < 1 || number > kMaxAlignment) return -1;
    char buf[16];
    // One sign, four places and seven blanks make the 12 characters; the range check above keeps
    // the number within its four places. Number 12 gives "+  12" and seven blanks.
    std::snprintf(buf, sizeof buf, "+%4d       ", number);
    velk::set_field(key, key_len, std::string_view(buf, kKeySize));
    return 0;
}

int16_t DIS_AXEAUS(const char* key, int32_t key_len) {
    const int n = alignment_number(make_key(key, key_len));
    return static_cast<int16_t>(n);
}

int16_t DIS_NAMZEI(const int16_t& flags, const char* key, int32_t key_len, char* text_out, int32_t text_len) {
    const Key k = make_key(key, key_len);
    if (k[0] == '+') {
        velk::set_field(text_out, text_len, std::string_view(k.data(), kKeySize));
        return 1;
    }
    std::string t = (flags & 2) != 0 ? display_name(k) : std::string(k.data(), kKeySize);
    // A display name has at most 8 + 1 + 3 characters, so this only pads with blanks.
    t.resize(kKeySize, ' ');
    if ((flags & 1) != 0) {
        const int16_t n = kKeySize;
        KLEIN(t.data(), kKeySize, n);
    }
    velk::set_field(text_out, text_len, t);
    return 0;
}

// An alignment key needs a digit in position 5, digits or blanks in 2-4 and blanks after that. A
// file key needs a non-blank start, a blank position 9 and no control characters.
int16_t DIS_KEYTEST(const char* key, int32_t key_len) {
    const Key k = make_key(key, key_len);
    if (k[0] == '+') {
        for (int i = 1; i <= 3; ++i)
            if (k[static_cast<size_t>(i)] != ' ' && !is_digit(k[static_cast<size_t>(i)])) return -1;
        if (!is_digit(k[4])) return -1;
        for (int i = 5; i < kKeySize; ++i)
            if (k[static_cast<size_t>(i)] != ' ') return -1;
        return 0;
    }
    if (k[0] == ' ' || k[8] != ' ') return -1;
    for (char c : k)
        if (static_cast<unsigned char>(c) < 0x20) return -1;
    return 0;
}

int16_t DIS_NAMTEST(const int16_t&, const char* name, int32_t name_len) {
    int len = 0;
    int point = -1;
    // Reads up to 13 characters, one more than allowed, so that a name that is too long shows up
    // in len instead of being cut silently.
    for (int32_t i = 0; i < name_len && i < 13 && name != nullptr; ++i) {
        const char c = name[i];
        if (c == '\0') break;
        if (std::strchr(" */:<>?\\", c) != nullptr) return -1;
        if (c == '.') {
            if (i == 0 || point >= 0) return -1;
            point = static_cast<int>(i);
        }
        ++len;
    }
    if (len == 0 || len > kKeySize) return -1;
    // "ABCDEFGH.TXT" is the longest form: point is 8, len is 12, and 12 - 8 - 1 leaves the three
    // extension characters allowed.
    if (point > 8) return -1;
    if (point < 0 && len > 8) return -1;
    if (point >= 0 && len - point - 1 > 3) return -1;
    return 0;
}

int16_t DIS_SONDFL(const char* key, int32_t key_len) {
    const Key k = make_key(key, key_len);
    return std::string_view(k.data(), kKeySize) == kSpecialKey ? int16_t{1} : int16_t{0};
}
