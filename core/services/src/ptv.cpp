// The text-with-variables buffer. Places are runs beginning with "#" or "@"
// and filled strictly from left to right: the scan position always stays
// behind the last value inserted. The buffer never grows beyond 5120 bytes;
// a value is never cut, but what would pass the end of the buffer is dropped.
#include "velk/ptv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filesys/fileio.h"
#include "ptv_buffer.h"
#include "texts_internal.h"
#include "velk/texts.h"

namespace velk::ptv {

// Anything past kCapacity is cut off here without a sign to the caller. The bytes must lie outside
// data_, since memcpy does not allow overlap; PTV_ATTR meets this by building its result in an
// array of its own. The scan goes back to 0, so places are looked for from the start again.
void Buffer::load(std::string_view bytes) {
    length_ = static_cast<int16_t>(std::min<size_t>(bytes.size(), kCapacity));
    if (length_ > 0) std::memcpy(data_, bytes.data(), static_cast<size_t>(length_));
    scan_ = 0;
}

// Looks for the next place from the scan position on. Bit 1 of flags overwrites the place with
// blanks, bit 2 leaves the scan where it is; other bits have no effect here. A result with
// position 0 means no place. For "##.#?" the result is width 5, decimals 2, optional 1.
Place Buffer::find(int16_t flags) {
    Place p;
    int i = std::max<int>(scan_, 0);
    while (i < length_ && data_[i] != '#' && data_[i] != '@') ++i;
    if (i >= length_) {
        // One past the length marks the buffer as used up: the next find fails at once and
        // copy_line answers 0.
        if ((flags & 2) == 0) scan_ = static_cast<int16_t>(length_ + 1);
        return p;
    }
    const int start = i++;
    bool point = false;
    int run_end = i;  // one past the last character of the run
    for (; i < length_; ++i) {
        const char c = data_[i];
        if (c == '#') {
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == '?' && point) {
        } else {
            break;
        }
        // A point counts only once a "#" or "?" follows it.
        if (c != '.') run_end = i + 1;
    }
    bool after_point = false;
    for (int k = start + 1; k < run_end; ++k) {
        const char c = data_[k];
        if (c == '.')
            after_point = true;
        else if (after_point) {
            ++p.decimals;
            if (c == '?') ++p.optional;
        }
    }
    p.position = static_cast<int16_t>(start + 1);
    // Width 0 for "@" makes insert push the whole value in at that point instead of overwriting
    // characters, and makes fit strip every leading blank of a number.
    p.width = data_[start] == '@' ? int16_t{0} : static_cast<int16_t>(run_end - start);
    if (flags & 1) std::memset(data_ + start, ' ', static_cast<size_t>(run_end - start));
    if ((flags & 2) == 0) scan_ = static_cast<int16_t>(run_end);
    return p;
}

// Puts text over width characters at a 1-based position; length_ + 1 appends, and a position
// outside that range changes nothing. A longer text pushes the tail right, a shorter one leaves
// the rest of the old characters standing, so fill_text has find blank them first.
void Buffer::insert(int16_t position, int16_t width, std::string_view text) {
    if (position < 1 || position > length_ + 1) return;
    const int pos = position - 1;
    const int len = static_cast<int>(std::min<size_t>(text.size(), kCapacity));
    const int d = len - width;
    if (d > 0) {
        const int from = std::min<int>(pos + width, length_);
        const int new_length = std::min<int>(length_ + d, kCapacity);
        // With length 10, position 3, width 2 and a text of 5, d is 3 and from is 4: the 6 bytes
        // at 4 to 9 move to 7 to 12. Near the capacity this count shrinks, and the end of the tail
        // is lost. The move must come before the copy below, which would overwrite those bytes.
        const int moved = std::max(0, new_length - (from + d));
        if (moved > 0) std::memmove(data_ + from + d, data_ + from, static_cast<size_t>(moved));
        length_ = static_cast<int16_t>(new_length);
    }
    // After find the scan stands behind the place; adding the difference puts it behind the value,
    // so a "#" inside an inserted text is not taken for a place. A shorter text gives a negative d
    // and moves the scan back.
    scan_ = static_cast<int16_t>(scan_ + d);
    const int count = std::min(len, kCapacity - pos);
    if (count > 0) std::memcpy(data_ + pos, text.data(), static_cast<size_t>(count));
    // Needed when width reaches past the end: length 5, position 5, width 3 and a text of 3 give d
    // = 0, yet the text ends at 7.
    if (pos + count > length_) length_ = static_cast<int16_t>(pos + count);
}

// A null or empty text still uses up its place, leaving blanks there.
int16_t Buffer::fill_text(std::string_view text) {
    const Place p = find(1);
    if (p.position == 0) return kNoPlace;
    insert(p.position, p.width, text);
    return 0;
}

namespace {

// The digits of |value| with d decimals (1 to 9), rounded to nearest, when
// the rounding is certain: value * 10^d below 2^42 is off the exact product
// by less than 2^-11, so a product at least 1/1000 away from a half rounds
// as the exact value does. False near a half: the caller prints exactly.
bool quick_fixed(double value, int d, char* out, int& len) {
    static constexpr double kScale[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr uint32_t kUnit[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    const double scaled = std::fabs(value) * kScale[d];
    // The negated comparisons also turn away NaN. The second limit keeps the whole part within the
    // uint32_t used for ip.
    if (!(scaled < 4398046511104.0) || !(std::fabs(value) < 4294967295.0)) return false;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    // 1.005 with 2 decimals scales to just under 100.5, too close to decide here; the exact
    // conversion in fill_real then settles it.
    if (std::fabs(frac - 0.5) < 1e-3) return false;
    // Rounding the scaled integer carries into the whole part by itself: 9.996 with 2 decimals
    // becomes 999.6, then 1000, and prints as "10.00".
    const auto n = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1u : 0u);
    const auto ip = static_cast<uint32_t>(n / kUnit[d]);
    auto fp = static_cast<uint32_t>(n - static_cast<uint64_t>(ip) * kUnit[d]);
    char tmp[24];
    int k = 0;
    // Digits come out lowest first, so the number is built backwards in tmp and turned round at
    // the end. The fixed count of d steps keeps zeros such as those in "3.05".
    for (int i = 0; i < d; ++i, fp /= 10) tmp[k++] = static_cast<char>('0' + fp % 10);
    tmp[k++] = '.';
    uint32_t v = ip;
    do {
        tmp[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // signbit rather than a comparison with 0 keeps the sign of a value that rounds to zero:
    // -0.001 gives "-0.00", as printf does.
    if (std::signbit(value)) tmp[k++] = '-';
    for (int i = 0; i < k; ++i) out[i] = tmp[k - 1 - i];
    len = k;
    return true;
}

// Drops leading blanks of a right-aligned number down to the place's width.
std::string_view fit(std::string_view number, int width) {
    while (static_cast<int>(number.size()) > width && !number.empty() && number.front() == ' ') number.remove_prefix(1);
    return number;
}

}  // namespace

// The 12 columns hold any int32_t with its sign. In "####" the value 42 becomes "  42"; in "##"
// the value 12345 is kept whole and pushes the tail 3 bytes right.
int16_t Buffer::fill_int(int32_t value) {
    char num[16];
    std::snprintf(num, sizeof num, "%12ld", static_cast<long>(value));
    const Place p = find(0);
    if (p.position == 0) return kNoPlace;
    insert(p.position, p.width, fit(num, p.width));
    return 0;
}

int16_t Buffer::fill_real(double value) {
    // Only looks at the place for now. A value refused further down leaves the scan before it, so
    // the caller can still fill the same place with something else.
    const Place p = find(2 | 256);
    if (p.position == 0 || !std::isfinite(value)) return kNoPlace;
    const int d = std::min<int>(p.decimals, 9);
    const int q = p.optional;
    char num[64];
    int n = 0;
    if (d == 0) {
        const double r = std::round(value);  // halves away from zero
        // Below this limit there are at most 15 digits, which with a sign fill the 16 columns
        // exactly.
        if (std::fabs(r) >= 1e15) return kNoPlace;
        if (std::fabs(r) < 4294967295.0) {
            // "%16lld" without the cost of printf.
            auto v = static_cast<uint32_t>(std::fabs(r));
            n = 16;
            int k = n;
            do {
                num[--k] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v != 0);
            if (r < 0) num[--k] = '-';
            std::memset(num, ' ', static_cast<size_t>(k));
        } else {
            n = std::snprintf(num, sizeof num, "%16lld", static_cast<long long>(r));
        }
    } else {
        // "%16.*f" without the cost of printf: the same digits, right-aligned.
        char digits[sizeof num];
        int len = 0;
        if (!quick_fixed(value, d, digits, len)) {
            // Reached for values near a half or too large for quick_fixed. A number that does not
            // fit the array comes back as an error and is refused, as is one longer than 16
            // characters below.
            const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, d);
            if (r.ec != std::errc()) return kNoPlace;
            len = static_cast<int>(r.ptr - digits);
        }
        if (len > 16) return kNoPlace;
        n = 16;
        std::memset(num, ' ', static_cast<size_t>(n - len));
        std::memcpy(num + (n - len), digits, static_cast<size_t>(len));
        const int point = n - d - 1;
        if (point >= 1 && num[point - 1] == ' ') num[point - 1] = '0';
        if (point >= 2 && num[point - 1] == '-') {
            num[point - 2] = '-';
            num[point - 1] = '0';
        }
        int dropped = 0;
        for (int k = n - 1; k > point && dropped < q && num[k] == '0'; --k, ++dropped) num[k] = ' ';
        if (dropped == d) num[point] = ' ';
    }
    if (n > 16) return kNoPlace;
    find(0);  // now take the place: the scan position moves past it
    insert(p.position, p.width, fit(std::string_view(num, static_cast<size_t>(n)), p.width));
    return 0;
}

namespace {

// The one buffer behind the exported calls below. Its scan position is shared as well: filling
// places and reading lines with PTVKOP mode 12 move the same mark.
Buffer g_buffer;

// Where PTVEIN stopped in the text it read last.
struct Cursor {
    // Points at the bytes find_text handed out, not at a copy, so PTVEIN compares generation
    // before it goes on reading from here.
    const uint8_t* rest = nullptr;
    int32_t left = 0;
    uint32_t generation = 0;
};
Cursor g_cursor;

// A positive length wins, capped by text_len if that is known, and zero bytes inside then count as
// text, which lets several lines through. Otherwise the text ends at its first zero byte or at the
// limit.
int32_t text_length(const char* text, int32_t text_len, int32_t length) {
    if (text == nullptr) return 0;
    if (length > 0) return text_len > 0 ? std::min(length, text_len) : length;
    const size_t limit = text_len > 0 ? static_cast<size_t>(text_len) : static_cast<size_t>(kCapacity);
    return static_cast<int32_t>(strnlen(text, limit));
}

// Copies one line from `from` (0-based) into the field; moves the scan
// position past the zero byte that ends it.
int16_t copy_line(int from, char* field, int32_t field_len, int16_t size) {
    const std::string_view all = g_buffer.view();
    if (from < 0 || from >= static_cast<int>(all.size())) return 0;
    size_t end = all.find('\0', static_cast<size_t>(from));
    if (end == std::string_view::npos) end = all.size();
    int32_t room = size;
    // A field_len of 0 or less means the field's size is unknown, and size alone limits the copy.
    if (field_len > 0) room = std::min(room, field_len);
    const int32_t count = std::max(0, std::min(static_cast<int32_t>(end) - from, room));
    if (field != nullptr && count > 0) std::memcpy(field, all.data() + from, static_cast<size_t>(count));
    // The closing zero is written only if there is room; a line that fills the field has none, so
    // callers must go by the returned count.
    if (field != nullptr && count < room) field[count] = '\0';
    // The scan passes the whole line even if the field took just part of it. After the last line
    // it stands beyond the end, and the next call returns 0, the same answer as for an empty line.
    g_buffer.set_scan(static_cast<int16_t>(end + 1));
    return static_cast<int16_t>(count);
}

}  // namespace

void reset() {
    g_buffer.clear();
    // Dropping the cursor as well makes a following PTVEIN(0) find nothing instead of going on in
    // an earlier text.
    g_cursor = Cursor{};
}

}  // namespace velk::ptv

using namespace velk;
using velk::ptv::g_buffer;
using velk::ptv::g_cursor;

// Positive n loads the first line of text n, 0 the line after the one read last, and a negative n
// gives up the current text. The old content is gone even when the call fails.
VELK_EXPORT int16_t PTVEIN(const int16_t& n) {
    g_buffer.clear();
    if (n > 0) {
        g_cursor = {};
        // An override entry is taken whole.
        const int16_t copied = PTS_TEXT(3, n, g_buffer.data(), ptv::kCapacity, ptv::kCapacity);
        if (copied >= 0) {
            // The cursor was emptied above, so after an override entry PTVEIN(0) has no next line;
            // its lines are already together in the buffer.
            g_buffer.set_length(copied);
            return copied > 0 ? 0 : ptv::kNoPlace;
        }
        const uint8_t* text = nullptr;
        int32_t len = 0;
        if (!texts::find_text(n, text, len)) return ptv::kNoPlace;
        g_cursor = {text, len, texts::generation()};
    } else if (n < 0 || g_cursor.generation != texts::generation()) {
        g_cursor = {};
    }
    if (g_cursor.rest == nullptr || g_cursor.left <= 0) return ptv::kNoPlace;
    const auto* end = static_cast<const uint8_t*>(std::memchr(g_cursor.rest, 0, static_cast<size_t>(g_cursor.left)));
    const int32_t line = end != nullptr ? static_cast<int32_t>(end - g_cursor.rest) : g_cursor.left;
    g_buffer.load(std::string_view(reinterpret_cast<const char*>(g_cursor.rest), static_cast<size_t>(line)));
    // The last line may lack its zero byte. "AB", zero, "CD" has 5 bytes: the first step is 3, the
    // second would be 3 again but is held to the 2 that are left.
    const int32_t step = std::min(line + 1, g_cursor.left);
    g_cursor.rest += step;
    g_cursor.left -= step;
    // An empty line also answers kNoPlace, although the cursor has already moved past it.
    return g_buffer.length() > 0 ? 0 : ptv::kNoPlace;
}

// Loads a text with all its lines, zero bytes included, and returns the length. Unlike PTVEIN it
// leaves the line cursor alone, and a failed call keeps the buffer's old content, because the
// override entry is first read into staging.
VELK_EXPORT int16_t PTV_EIN(const int16_t& n) {
    if (n <= 0) return -1;
    static char staging[ptv::kCapacity];
    const int16_t copied = PTS_TEXT(3, n, staging, ptv::kCapacity, ptv::kCapacity);
    if (copied >= 0) {
        g_buffer.load(std::string_view(staging, static_cast<size_t>(copied)));
        return g_buffer.length();
    }
    const uint8_t* text = nullptr;
    int32_t len = 0;
    if (!texts::find_text(n, text, len)) return -1;
    g_buffer.load(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
    return g_buffer.length();
}

VELK_EXPORT int16_t PTVTXT(const char* text, int32_t text_len, const int16_t& length) {
    const int32_t n = ptv::text_length(text, text_len, length);
    return g_buffer.fill_text(std::string_view(text != nullptr ? text : "", static_cast<size_t>(n)));
}

VELK_EXPORT int16_t PTVI4(const int32_t& value) { return g_buffer.fill_int(value); }
VELK_EXPORT int16_t PTVI2(const int16_t& value) { return g_buffer.fill_int(value); }
VELK_EXPORT int16_t PTVR8(const double& value) { return g_buffer.fill_real(value); }
// The float is widened, not rounded to its own precision: 0.1f in a place with 9 decimals shows
// 0.100000001.
VELK_EXPORT int16_t PTVR4(const float& value) { return g_buffer.fill_real(static_cast<double>(value)); }

VELK_EXPORT void PTVIND(const int16_t& flags, int16_t& position, int16_t& width, int16_t& decimals) {
    const ptv::Place p = g_buffer.find(flags);
    position = p.position;
    width = p.width;
    decimals = p.decimals;
    // Packs both counts into one number: "##.#?" gives 2 + 1 * 256 = 258.
    if (flags & 256) decimals = static_cast<int16_t>(decimals + p.optional * 256);
}

// Takes the position and width that PTVIND reports. If PTVIND had moved the scan behind the place,
// insert leaves it behind the value: position 3, width 2 and a text of 5 take the scan from 4 to
// 7.
VELK_EXPORT void PTVTXI(const int16_t& position, const int16_t& width, const char* text, int32_t text_len,
                        const int16_t& length) {
    const int32_t n = ptv::text_length(text, text_len, length);
    g_buffer.insert(position, width, std::string_view(text != nullptr ? text : "", static_cast<size_t>(n)));
}

VELK_EXPORT int16_t PTVKOP(const int16_t& mode, char* field, int32_t field_len, const int16_t& size) {
    switch (mode) {
        case 0: {
            const int32_t n = ptv::text_length(field, field_len, size);
            g_buffer.load(std::string_view(field != nullptr ? field : "", static_cast<size_t>(n)));
            return g_buffer.length();
        }
        case -1: return g_buffer.length();
        case 1: {
            int32_t room = size;
            if (field_len > 0) room = std::min(room, field_len);
            if (field == nullptr || room <= 0) return 0;
            const int32_t count = std::min<int32_t>(g_buffer.length(), room);
            std::memcpy(field, g_buffer.data(), static_cast<size_t>(count));
            // As in copy_line, a full field gets no closing zero.
            if (count < room) field[count] = '\0';
            return static_cast<int16_t>(count);
        }
        case 11: return ptv::copy_line(0, field, field_len, size);
        // Mode 11 begins at the first line and sets the scan behind it, so repeated calls of mode
        // 12 then walk the remaining lines.
        case 12: return ptv::copy_line(g_buffer.scan(), field, field_len, size);
        default: return 0;
    }
}

VELK_EXPORT int16_t PTV_LENG(const int16_t& mode) {
    switch (mode) {
        case 0: return g_buffer.length();
        case 1: return g_buffer.scan();
        case 2: return ptv::kCapacity;
        default: return 0;
    }
}

// Lines are the zero bytes plus one, so an empty buffer counts as one line of width 0, and a zero
// byte at the very end adds a line that PTV_ZEIL does not report.
VELK_EXPORT void PTV_BLOCK(int16_t& lines, int16_t& width) {
    const std::string_view all = g_buffer.view();
    int16_t count = 1, widest = 0, current = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (c == '\0') {
            ++count;
            current = 0;
            continue;
        }
        if (c == ptv::kAttributeSwitch) {
            // Skipping it unseen matters also because it may be 0, which would otherwise count as
            // the end of a line.
            ++i;  // the attribute byte takes no room either
            continue;
        }
        if (c == ptv::kDefaultSwitch) continue;
        widest = std::max<int16_t>(widest, ++current);
    }
    lines = count;
    width = widest;
}

// The caller starts with start at 0 and hands both values back unchanged. For "AB", zero, "CDE"
// the calls give 1 and 2, then 4 and 3, then return 0. An empty line returns 1 with length 0, so
// the loop must end on the return value, not on the length.
VELK_EXPORT int16_t PTV_ZEIL(int16_t& start, int16_t& length) {
    start = start <= 0 ? int16_t{1} : static_cast<int16_t>(start + length + 1);
    const std::string_view all = g_buffer.view();
    length = 0;
    if (start > static_cast<int>(all.size())) return 0;
    size_t end = all.find('\0', static_cast<size_t>(start - 1));
    if (end == std::string_view::npos) end = all.size();
    length = static_cast<int16_t>(end - static_cast<size_t>(start - 1));
    return 1;
}

VELK_EXPORT int16_t PTS_PUFFER(const int16_t& mode, const int16_t& n) {
    switch (mode) {
        case 1:
            if (g_buffer.length() <= 0) return -1;
            return PTS_TEXT(1, n, g_buffer.data(), g_buffer.length(), g_buffer.length());
        case 2:
        case 3: {
            const int16_t copied = PTS_TEXT(mode, n, g_buffer.data(), ptv::kCapacity, ptv::kCapacity);
            // A failed read leaves the buffer with length 0, while the caller still gets the
            // negative answer.
            g_buffer.set_length(copied < 0 ? int16_t{0} : copied);
            return copied;
        }
        case 9: return PTS_TEXT(9, n, nullptr, 0, 0);
        default: return -1;
    }
}

// Wraps each place in an attribute switch and a switch back, so a value filled in later appears in
// that attribute. With attribute 7, "A ## B" becomes "A ", 14, 7, "##", 15, " B", 3 bytes longer
// per place.
VELK_EXPORT void PTV_ATTR(const int16_t& mode, const int16_t& attribute, const int16_t&) {
    if (mode != 1) return;
    // The new buffer is put together on the stack, each place as it is
    // found: no memory is taken, and the buffer changes whole at the end.
    g_buffer.set_scan(0);
    // This view stays good through the loop, as find(0) moves the scan but does not change the
    // bytes.
    const std::string_view all = g_buffer.view();
    char out[ptv::kCapacity];
    size_t n = 0;
    const auto append = [&](std::string_view part) {
        // What no longer fits is dropped, in line with the buffer's own limit.
        const size_t m = std::min(part.size(), sizeof out - n);
        std::memcpy(out + n, part.data(), m);
        n += m;
    };
    size_t from = 0;
    for (;;) {
        const int16_t before = g_buffer.scan();
        const ptv::Place p = g_buffer.find(0);
        if (p.position == 0) break;
        const auto first = static_cast<size_t>(p.position - 1), last = static_cast<size_t>(g_buffer.scan());
        const char on[2] = {ptv::kAttributeSwitch, static_cast<char>(attribute)}, off = ptv::kDefaultSwitch;
        append(all.substr(from, first - from));
        append({on, 2});
        append(all.substr(first, last - first));
        append({&off, 1});
        from = last;
        if (g_buffer.scan() <= before) break;
    }
    append(all.substr(from));
    // Loading also sets the scan back to 0, so the places just wrapped can now be filled from the
    // first one on.
    g_buffer.load({out, n});
}

VELK_EXPORT int16_t PTV_WRITE(const int16_t& file) {
    // The lines as PTV_ZEIL walks them: an empty buffer writes nothing.
    const std::string_view all = g_buffer.view();
    int16_t status = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        const int16_t count = static_cast<int16_t>(end - start);
        status = C_LWRITE(file, all.data() + start, count);
        // Stops at the first line that fails and returns that status; lines before it have already
        // been handed over. Otherwise the answer is that of the last line.
        if (status < 0) break;
        start = end + 1;
    }
    return status;
}
