// Qualified names and text alignment of the foreign formats.
#include "sitelib/namelist.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "velk/strutil.h"

namespace {

// Fields may be closed by an end byte or filled to the last character, so the search stops at len.
// A null pointer or a len of zero or less counts as empty text.
int32_t text_length(const char* text, int32_t len) {
    if (text == nullptr || len <= 0) return 0;
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(len));
    return nul == nullptr ? len : static_cast<int32_t>(static_cast<const char*>(nul) - text);
}

}  // namespace

// Appends one part to a qualified name, with '>' between parts but not before the first. "AB" plus
// "C" gives "AB>C" and returns 4, which needs a maximum and a name_len of at least 5. An empty
// part or a lack of room returns -1 and leaves the name as it was.
int16_t TXT_NADD(const int16_t&, char* name, int32_t name_len, const int32_t& maximum, const char* part,
                 int32_t part_len) {
    const int32_t n = text_length(name, name_len), p = text_length(part, part_len);
    if (p == 0) return -1;
    const int32_t joined = n + (n > 0 ? 1 : 0) + p;
    // The end byte must fit too, in the maximum and in the caller's field.
    if (joined >= maximum || joined >= name_len || joined > 32767) return -1;
    // Copied before name is written, because part may point into the same storage.
    const std::string part_text(part, static_cast<size_t>(p));
    char* at = name + n;
    if (n > 0) *at++ = '>';
    std::memcpy(at, part_text.data(), static_cast<size_t>(p));
    name[joined] = '\0';
    return static_cast<int16_t>(joined);
}

// Cuts out the piece of a part that touches the 1-based position: mode 0 runs from there to the
// end of the part, other modes from the start of the part up to there. In "AB>CD", position 5
// gives "D" in mode 0 and "CD" otherwise. A position outside the name returns 0, as an empty part
// does.
int16_t TXT_NGET(const int16_t& mode, const char* name, int32_t name_len, const int32_t& position, char* part,
                 int32_t part_len, const int32_t& maximum) {
    const int32_t room = std::min(maximum, part_len);
    if (room > 0) std::memset(part, 0, static_cast<size_t>(room));
    const int32_t n = text_length(name, name_len);
    if (position < 1 || position > n) return 0;
    int32_t from = position - 1, to = position - 1;  // inclusive, 0-based
    if (mode == 0) {
        while (to + 1 < n && name[to + 1] != '>') ++to;
        // Standing on the separator yields length 0, whatever the loop above has passed over.
        if (name[from] == '>') to = from - 1;  // an empty part
    } else {
        while (from > 0 && name[from - 1] != '>') --from;
        if (name[to] == '>') from = to + 1;
    }
    const int32_t len = std::max(0, to - from + 1);
    // One byte beyond the text must remain, so that a zero from the memset above ends it.
    if (len + 1 > room) return -1;
    std::memcpy(part, name + from, static_cast<size_t>(len));
    return static_cast<int16_t>(len);
}

int16_t TXT_NGLCH(const int16_t&, const char* first, int32_t first_len, const char* second, int32_t second_len) {
    const int32_t a = text_length(first, first_len), b = text_length(second, second_len);
    if (a != b) return 0;
    // Lengths must agree in full, but only the first 200 characters are compared.
    const int16_t n = static_cast<int16_t>(std::min(a, 200));
    // GROSS works on copies, so the caller's texts stay unchanged.
    std::string x(first, static_cast<size_t>(n)), y(second, static_cast<size_t>(n));
    GROSS(x.data(), n, n);
    GROSS(y.data(), n, n);
    return x == y ? 1 : 0;
}

int16_t TXT_NPFAD(const int16_t& mode, LvsControl& list, const int16_t& field, char* name, int32_t name_len) {
    // Clearing first makes TXT_NADD start from an empty name, without a leading '>'. If a later
    // step fails, the first part may already stand in name.
    if (name_len > 0) std::memset(name, 0, static_cast<size_t>(name_len));
    char record[sitelib::kSingleNameSize + 1] = {};
    uint8_t field_head[2 + sitelib::kSingleNameSize + 1] = {};
    const int16_t read = 1;
    if (LVS_ALLG(read, list, int16_t{0}, int16_t{1}, velk::to_addr(record), int16_t{sitelib::kSingleNameSize}) <= 0)
        return -1;
    if (LVS_ALLG(read, list, field, int16_t{1}, velk::to_addr(field_head), int16_t{2 + sitelib::kSingleNameSize}) <= 0)
        return -1;
    const int32_t maximum = sitelib::kQualifiedNameSize;
    if (TXT_NADD(mode, name, name_len, maximum, record, sitelib::kSingleNameSize) < 0) return -1;
    // The name text starts after the two leading bytes of field_head.
    if (TXT_NADD(mode, name, name_len, maximum, reinterpret_cast<char*>(field_head + 2), sitelib::kSingleNameSize) < 0)
        return -1;
    return 0;
}

// Alignment 1 moves the text left, 2 right, and 3 centres it after removing every blank, inner
// ones too.
int16_t TXT_AUSR(const int16_t&, char* text, int32_t text_len, const int32_t& length, const int16_t& alignment) {
    if (length > 32767 || length < 0 || alignment < 1 || alignment > 3) return -1;
    const int32_t n = std::min(length, text_len);
    if (n <= 0) return 0;
    std::string t(text, static_cast<size_t>(n));
    if (alignment == 3) t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    const size_t first = t.find_first_not_of(' ');
    // All-blank text must leave here, since the substr below needs a valid first position.
    if (first == std::string::npos) {
        std::memset(text, ' ', static_cast<size_t>(n));
        return 0;
    }
    const size_t last = t.find_last_not_of(' ');
    const std::string core = t.substr(first, last - first + 1);
    const size_t free_space = static_cast<size_t>(n) - core.size();
    // An odd blank goes to the right: "abc" centred in 6 has 3 free, 1 before and 2 after.
    const size_t before = alignment == 1 ? 0 : alignment == 2 ? free_space : free_space / 2;
    std::memset(text, ' ', static_cast<size_t>(n));
    std::memcpy(text + before, core.data(), core.size());
    return 0;
}
