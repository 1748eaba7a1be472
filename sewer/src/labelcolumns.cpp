// Column names and dotted numbers for the database exports of the hosts.
#include <algorithm>
#include <cstring>
#include <string>

#include "kanal/labels.h"
#include "kanal/writer.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace {

constexpr int32_t kEntry = 14, kDotted = 12;

// The dotted form into the field, blank-padded.
void put(const std::string& s, char* text, int32_t text_len) {
    if (text == nullptr || text_len <= 0) return;
    std::memset(text, ' ', static_cast<size_t>(text_len));
    std::memcpy(text, s.data(), std::min(s.size(), static_cast<size_t>(text_len)));
}

// Joins four values into groups of two characters and a dot; a null pointer counts as four zeros,
// which come out all blank.
std::string dotted(const int16_t* values) {
    std::string s;
    int last = -1;
    for (int i = 0; i < 4; ++i) {
        const int16_t v = values != nullptr ? values[i] : int16_t{0};
        s += kanal::integer(v, 2);
        s += '.';
        if (v != 0) last = i;
    }
    // Blank from the dot behind the last non-zero value.
    const size_t from = last < 0 ? 0 : static_cast<size_t>(3 * last + 2);
    // Values 12, 3, 0, 0 give last = 1 and from = 5, so the second dot and everything after it
    // turn blank; a zero between non-zero values stays.
    for (size_t i = from; i < s.size(); ++i) s[i] = ' ';
    return s;
}

std::string without_blanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

// Reads the 14-byte entry at the 1-based index; on failure the caller gets -1 and a default of two
// zero bytes and twelve blanks.
int16_t KDB_FELD(const int16_t& text, const int16_t& index, void* entry) {
    uint8_t e[kEntry];
    std::memset(e, 0, 2);
    std::memset(e + 2, ' ', kEntry - 2);
    int16_t rc = -1;
    const int64_t offset = (static_cast<int64_t>(index) - 1) * kEntry;
    // The offset is passed on as int16_t, so 2340 is the last index accepted (2340 * 14 = 32760).
    if (index >= 1 && offset + kEntry <= INT16_MAX) {
        uint8_t got[kEntry];
        // Reading into a separate buffer keeps the default intact when fewer bytes arrive.
        if (PTX_LESB(text, static_cast<int16_t>(offset), got, int16_t{kEntry}) == kEntry) {
            std::memcpy(e, got, kEntry);
            rc = 0;
        }
    }
    if (entry != nullptr) std::memcpy(entry, e, kEntry);
    return rc;
}

// At most 12 characters are written; the rest of a longer field stays untouched.
void KDB_PNUMM(const int16_t* values, char* text, int32_t text_len) {
    put(dotted(values), text, std::min(text_len, kDotted));
}

void KDB_MNUM(const int16_t& mode, const int16_t* values, char* text, int32_t text_len) {
    std::string s = dotted(values);
    if (mode == 4) {
        s = without_blanks(s);
        for (char& c : s) c = static_cast<char>(velk::strutil::upper(static_cast<uint8_t>(c)));
    }
    put(s, text, std::min(text_len, kDotted));
}

// The sign is dropped, and widening to 64 bits first lets even the smallest int32_t be negated.
void KDB_FNUM(const int16_t& mode, const int32_t& number, char* text, int32_t text_len) {
    // Eight digits with leading zeros; a number outside them keeps its last eight.
    const int64_t n = number < 0 ? -static_cast<int64_t>(number) : number;
    const auto digits = static_cast<int32_t>(n % 100000000);
    // 12030000 splits into 12, 3, 0, 0, whose trailing zero pairs dotted() then blanks.
    const int16_t values[4] = {static_cast<int16_t>(digits / 1000000), static_cast<int16_t>(digits / 10000 % 100),
                               static_cast<int16_t>(digits / 100 % 100), static_cast<int16_t>(digits % 100)};
    std::string s = dotted(values);
    if (mode == 2) s = without_blanks(s);
    put(s, text, std::min(text_len, kDotted));
}
