// Format instances: the lines of a record cut into field texts and the
// texts converted into values, and back; the identification test of a line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "foreign_internal.h"
#include "numtext.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "sitelib/namelist.h"
#include "sitelib/protocol.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib {

namespace {

// Values are kept little-endian, the host's order: stored in one move (the
// byte-wise writer is not always merged into one store).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "values are stored in host order");
// Value offsets are sums of field lengths and need not be aligned: behind a text value of 5 bytes
// an integer stands at offset 5. memcpy is allowed there, a store through an int32_t pointer is
// not.
inline void store_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The linked handles stay for the life of the instance, while line and piece are the place within
// the current record. instance_start sets them back, and each line taken or built moves them on,
// so one instance works on one record at a time.
struct Instance {
    int16_t mode = 0;
    int16_t definition = 0, data = 0, protocol = 0;
    int32_t line = 0;
    size_t piece = 0;
};

std::map<int16_t, Instance>& instances() {
    static std::map<int16_t, Instance> i;
    return i;
}
// The last one found, asked for again on every record; forgotten when
// any is deleted (map nodes otherwise stay where they are).
int16_t g_last_handle = 0;
// Valid only while its map entry exists, which is why the deleted message clears it whatever
// handle is going.
Instance* g_last = nullptr;
__attribute__((noinline)) Instance* find_again(int16_t handle) {
    auto it = instances().find(handle);
    if (it == instances().end()) return nullptr;
    g_last_handle = handle;
    g_last = &it->second;
    return g_last;
}
inline Instance* find(int16_t handle) {
    return g_last != nullptr && handle == g_last_handle ? g_last : find_again(handle);
}

// The first two report a failed reading by its status, -1 or -2. When writing, -1 is again the
// format message, -2 the write one, -3 the undefined one and 1 the cut one.
constexpr int16_t kMsgFormat = 210, kMsgRead = 211, kMsgWrite = 212, kMsgUndefined = 213, kMsgCut = 214;

// Record and field name joined, as in POINT>X; it serves both as the key of a message and as its
// first insert.
std::string qualified(const ForeignLayout& l, int field) { return l.name + ">" + l.fields[field].name; }

// Without a protocol nothing is reported, and the status alone tells the caller. The line number
// is asked of the data file, because the line kept in the instance starts again with each record.
void report(const Instance& s, const ForeignLayout& l, int field, int16_t number, bool with_line) {
    if (s.protocol <= 0) return;
    std::vector<std::string> inserts{qualified(l, field)};
    if (with_line) inserts.push_back(std::to_string(s.data > 0 ? FFDAT_INFO(int16_t{5}, s.data) : 0));
    foreign_message(s.protocol, 1, number, qualified(l, field), inserts);
}

// Plain decimal numbers (sign, digits, one point) are read here; every
// other form goes to the run time's reader.
bool plain_real(const char* t, size_t n, int decimals, bool implied_done, double& v) {
    // The limit keeps both buffers large enough. The longest padded form is a sign, a zero, a
    // point and as many digits as there are decimals, of which compile_layout admits 90.
    if (n == 0 || n > 100) return false;
    char digits[128], out[160];
    size_t d = 0, sign = 0;
    bool point = false;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-') sign = i = 1;
    size_t k = 0;
    if (sign) out[k++] = t[0];
    for (; i < n; ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits[d++] = c;
            out[k++] = c;
        } else if (c == '.' && !point) {
            point = true;
            out[k++] = '.';
        } else {
            return false;
        }
    }
    // A lone sign or point is no number here.
    if (d == 0) return false;
    if (!point && !implied_done && decimals > 0) {
        // Without a point the last digits form the fraction.
        k = sign;
        const auto dec = static_cast<size_t>(decimals);
        if (d <= dec) {
            out[k++] = '0';
            out[k++] = '.';
            for (size_t z = d; z < dec; ++z) out[k++] = '0';
            for (size_t z = 0; z < d; ++z) out[k++] = digits[z];
        } else {
            for (size_t z = 0; z < d; ++z) {
                if (z == d - dec) out[k++] = '.';
                out[k++] = digits[z];
            }
        }
    }
    // The quick parser is tried first, and what it declines goes to strtod. That one depends on
    // the locale's decimal point, so the number counts only if strtod has used up the whole text.
    if (parse_decimal(out, k, v)) return true;
    out[k] = '\0';
    char* end = nullptr;
    v = std::strtod(out, &end);
    return end == out + k;
}

bool plain_integer(const char* t, size_t n, int32_t& v) {
    // The longest 32-bit number, -2147483648, has 11 characters. Longer texts, such as ones with
    // many leading zeros, are left to the run time's reader.
    if (n == 0 || n > 11) return false;
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (i == n) return false;
    int64_t x = 0;
    for (size_t j = i; j < n; ++j) {
        if (t[j] < '0' || t[j] > '9') return false;
        x = x * 10 + (t[j] - '0');
    }
    // Negated in 64 bits before the range check, so that the smallest 32-bit number passes.
    if (t[0] == '-') x = -x;
    if (x < INT32_MIN || x > INT32_MAX) return false;
    v = static_cast<int32_t>(x);
    return true;
}

// A field text into its value: 0, -1 format error, -2 read error.
int16_t text_to_value(const ForeignField& f, const char* raw, int32_t width, uint8_t* value) {
    // A blank field then returns 0 without touching the value, so the caller must have put the
    // initial value there beforehand.
    const bool empty_is_undefined = (f.import_flags & 2) != 0;
    // Plain numbers first, read where they stand (blanks are ignored).
    if (f.type == kTypeReal && f.value_length == 8 && (f.flags & 2) == 0) {
        double v = 0;
        bool point_seen = false;
        const int r = field_decimal(raw, width, v, &point_seen);
        if (r == 0 && empty_is_undefined) return 0;
        // Without a point the digits may carry implied decimals: those take
        // the general way.
        if (r == 0 || (r == 1 && (point_seen || f.decimals <= 0))) {
            // A blank field without the flag also arrives here, with v still 0, and is stored as
            // zero.
            velk::put_f64(value, v);
            return 0;
        }
    } else if (f.type == kTypeInteger && f.value_length == 4) {
        int32_t v = 0;
        const int r = field_integer(raw, width, v);
        if (r == 0 && empty_is_undefined) return 0;
        // Covers blank as well as plain numbers; only a negative answer sends the text on to the
        // general part.
        if (r >= 0) {
            velk::put_le32(value, static_cast<uint32_t>(v));
            return 0;
        }
    } else if (f.type == kTypeText) {
        int32_t i = 0;
        while (i < width && raw[i] == ' ') ++i;
        if (i == width) return 0;  // blank
        // The length is checked before anything is written, and at least one byte must be there
        // for the closing zero.
        if (f.value_length >= 300 || f.value_length < 1) return -1;
        // Copied from the start of the field, so leading blanks stay part of the value; the last
        // byte remains zero.
        const auto n = static_cast<size_t>(std::min<int32_t>(f.value_length - 1, width));
        std::memset(value, 0, static_cast<size_t>(f.value_length));
        std::memcpy(value, raw, n);
        return 0;
    }
    // Only trailing blanks are taken off. The implied point is counted from the last character
    // that is not blank.
    int32_t length = width;
    while (length > 0 && raw[length - 1] == ' ') --length;
    const bool blank = length == 0;
    switch (f.type) {
        case kTypeReal: {
            if (blank && empty_is_undefined) return 0;
            if (f.value_length != 8) return -1;
            const bool implied = (f.flags & 2) != 0;
            double v = 0;
            // There must be at least as many characters as decimals, or the point would fall in
            // front of the text.
            if (implied && length < f.decimals) return -2;
            // The text without its blanks, the implied point put in.
            char t[104];
            size_t n = 0;
            bool point = false;
            // For 12345 with 2 decimals the point goes in before index 5 - 2 = 3, giving 123.45.
            // Blanks inside the text count towards the position although they are dropped.
            const int32_t point_at = implied ? length - f.decimals : -1;
            // Runs one step past the last character, so that with 0 decimals the point can still
            // be put at the end.
            for (int32_t i = 0; i <= length; ++i) {
                if (i == point_at) {
                    if (n > 99) return -2;
                    t[n++] = '.';
                }
                if (i == length) break;
                if (raw[i] == ' ') continue;
                if (n > 99) return -2;
                point |= raw[i] == '.';
                t[n++] = raw[i];
            }
            if (n > 99) return -2;
            // Digits without a point but with decimals must not reach parse_decimal, which would
            // be given 12345 where 123.45 is meant; plain_real puts the fraction in. A point
            // already implied is passed on to it, so that none is added twice.
            const bool exact_form = point || implied || f.decimals <= 0;
            if (n > 0 && !(exact_form && parse_decimal(t, n, v)) && !plain_real(t, n, f.decimals, implied, v)) {
                char fmt[24];
                // Forms with an exponent come this far: 1.5E3 with 2 decimals is read with (F5.2),
                // the width being the length after blanks were removed.
                std::snprintf(fmt, sizeof fmt, "(F%d.%d)", static_cast<int>(n), static_cast<int>(f.decimals));
                if (rt::read_internal(t, static_cast<int32_t>(n), fmt, {rt::arg(v)}) != rt::kOk) return -2;
            }
            velk::put_f64(value, v);
            return 0;
        }
        case kTypeText: {
            if (blank) return 0;
            if (f.value_length >= 300 || f.value_length < 1) return -1;
            const auto n = static_cast<size_t>(std::min<int32_t>(f.value_length - 1, width));
            std::memset(value, 0, static_cast<size_t>(f.value_length));
            std::memcpy(value, raw, n);
            return 0;
        }
        case kTypeInteger: {
            if (blank && empty_is_undefined) return 0;
            if (f.value_length != 4) return -1;
            int32_t v = 0;
            std::string spill;  // a field too long for the buffer
            char buf[64];
            char* t = buf;
            // A field may be wider than a line, since its text can be gathered from several
            // pieces.
            if (width > static_cast<int32_t>(sizeof buf)) {
                spill.resize(static_cast<size_t>(width));
                t = spill.data();
            }
            size_t n = 0;
            for (int32_t i = 0; i < width; ++i)  // blanks are ignored
                if (raw[i] != ' ') t[n++] = raw[i];
            // With no characters left, v stays 0: a blank field without the flag becomes zero.
            if (n > 0 && !plain_integer(t, n, v)) {
                char fmt[24];
                std::snprintf(fmt, sizeof fmt, "(I%d)", static_cast<int>(n));
                if (rt::read_internal(t, static_cast<int32_t>(n), fmt, {rt::arg(v)}) != rt::kOk) return -2;
            }
            velk::put_le32(value, static_cast<uint32_t>(v));
            return 0;
        }
        default: return -1;
    }
}

// A value into its field text: 0, 1 cut to the width, -1 format, -2 write
// error, -3 undefined but required.
int16_t value_to_text(const ForeignField& f, const uint8_t* value, std::string& out) {
    // Decides what an undefined or empty value gives: -3 when required, otherwise a blank field.
    const bool required = (f.export_flags & 1) != 0;
    std::string t;
    bool numeric = false;
    switch (f.type) {
        case kTypeReal: {
            if (f.value_length != 8) return -1;
            const double v = velk::get_f64(value);
            // An exact comparison is right here, because the mark is stored unchanged by
            // initial_values and not computed.
            if (v == kUndefinedReal) {
                if (required) return -3;
                break;
            }
            char fmt[24], buf[100];
            // Written wide and right-aligned, then stripped of its leading blanks, so that the
            // field's own width comes into play only at the cut below.
            std::snprintf(fmt, sizeof fmt, "(F99.%d)", static_cast<int>(std::clamp<int16_t>(f.decimals, 0, 90)));
            if (rt::write_internal(buf, 99, fmt, {rt::arg(v)}) != rt::kOk) return -2;
            t.assign(buf, 99);
            t.erase(0, t.find_first_not_of(' '));
            // The formatted writer fills a number that does not fit with asterisks.
            if (t.empty() || t[0] == '*') return -2;
            // With flag 2 the point is left out: 12.5 with 2 decimals is written as 1250, and
            // text_to_value puts the point back two places from the end.
            if ((f.flags & 2) != 0) t.erase(std::remove(t.begin(), t.end(), '.'), t.end());
            numeric = true;
            break;
        }
        case kTypeText: {
            if (f.value_length >= 300 || f.value_length < 1) return -1;
            const auto* p = reinterpret_cast<const char*>(value);
            // The value may fill all its bytes without a closing zero, so the search for the end
            // stops at its length.
            t.assign(p, strnlen(p, static_cast<size_t>(f.value_length)));
            if (t.empty() && required) return -3;
            break;
        }
        case kTypeInteger: {
            if (f.value_length != 4) return -1;
            const int32_t v = velk::get_i32(value);
            if (v == kUndefinedInteger) {
                if (required) return -3;
                break;
            }
            char buf[16];
            if (rt::write_internal(buf, 12, "(I12)", {rt::arg(v)}) != rt::kOk) return -2;
            t.assign(buf, 12);
            t.erase(0, t.find_first_not_of(' '));
            if (t.empty() || t[0] == '*') return -2;
            numeric = true;
            break;
        }
        default: return -1;
    }
    int16_t rc = 0;
    // The left part is kept. 123.45 in a width of 5 becomes 123.4 and answers 1, while a text is
    // cut without a sign of it.
    if (static_cast<int32_t>(t.size()) > f.width) {
        t.resize(static_cast<size_t>(f.width));
        if (numeric) rc = 1;
    }
    // Filled to exactly the field's width, which instance_start_write relies on when it copies
    // that many characters.
    t.resize(static_cast<size_t>(f.width), ' ');
    if (f.alignment >= 1 && f.alignment <= 3 && f.width > 0) {
        if (TXT_AUSR(int16_t{0}, t.data(), f.width, f.width, f.alignment) != 0) return -2;
    }
    out = t;
    return rc;
}

}  // namespace

// ---- the record work, used by the definition directly ----

void instance_start(int16_t handle, ForeignLayout& l, bool reading) {
    // An unknown handle still gets its layout cleared; the callers find out about the handle by
    // themselves.
    if (Instance* s = find(handle)) {
        s->line = 0;
        s->piece = 0;
    }
    // Parts of a field that no piece covers are never filled from a line and therefore read as
    // blanks.
    l.text.assign(l.text.size(), ' ');
    // When writing, the values are the input and must survive the start.
    if (reading) std::fill(l.values.begin(), l.values.end(), 0);
}

int16_t instance_take_line(int16_t handle, const char* line, ForeignLayout& l) {
    Instance* s = find(handle);
    if (s == nullptr) return -1;
    if (!l.fixed_columns()) return -1;
    ++s->line;
    for (; s->piece < l.pieces.size(); ++s->piece) {
        const ForeignPiece& p = l.pieces[s->piece];
        if (p.line > s->line) return 0;
        if (p.line == s->line)
            std::memcpy(l.text.data() + p.text_offset, line + p.column - 1, static_cast<size_t>(p.length));
    }
    return 1;
}

// Converts every field even after an error, so that one pass reports all bad fields. The lowest
// status is the answer, so a read error of -2 outweighs a format error of -1.
int16_t instance_end_read(int16_t handle, ForeignLayout& l) {
    const Instance* s = find(handle);
    if (s == nullptr) return -1;
    int16_t lowest = 0;
    for (int i = 1; i <= l.highest; ++i) {
        const ForeignField& f = l.fields[static_cast<size_t>(i)];
        if (!f.present) continue;
        const int16_t rc = text_to_value(f, l.text.data() + f.text_offset, f.width, l.values.data() + f.value_offset);
        // A format error comes from the description, such as a wrong value length, so the line
        // number is left out; a read error names the line.
        if (rc < 0) report(*s, l, i, rc == -1 ? kMsgFormat : kMsgRead, rc != -1);
        lowest = std::min(lowest, rc);
    }
    return lowest;
}

// A one-line record read straight from its line: what the start, the
// taking of the line and the end of a read give together, without
// gathering the field texts (the write starts them afresh).
int16_t instance_read_direct(int16_t handle, const char* line, ForeignLayout& l) {
    // To be used only with a layout whose plan is usable; the steps hold line positions counted
    // from 0.
    const ForeignDirect& d = l.direct;
    uint8_t* values = l.values.data();
    const uint8_t* initial = d.initial.data();
    Instance* s = find(handle);
    if (s == nullptr) {
        if (!l.values.empty()) std::memcpy(values, initial, l.values.size());
        return -1;
    }
    // Leaves the instance as if its single line had been taken and every piece used.
    s->line = 1;
    s->piece = l.pieces.size();
    int16_t lowest = 0;
    for (const ForeignDirectStep& step : d.steps) {
        const char* raw = line + step.at;
        uint8_t* value = values + step.value_offset;
        // Each form writes the whole value: the value a blank leaves is the
        // initial one.
        switch (step.form) {
            case kDirectReal: {
                double v = 0;
                bool point_seen = false;
                const int r = read_decimal(raw, step.width, v, &point_seen);
                if (r == 0 && step.blank_keeps) {
                    std::memcpy(value, initial + step.value_offset, 8);
                    continue;
                }
                // A blank without the flag is stored as 0. Digits without a point are accepted
                // only if the field has no decimals.
                if (r == 0 || (r == 1 && (point_seen || step.bare_digits))) {
                    velk::put_f64(value, v);
                    continue;
                }
                // Leaves just the switch and goes on to the general conversion below, whereas
                // continue has finished the field. 12345 with 2 decimals and no point comes this
                // way.
                break;
            }
            case kDirectInteger: {
                int32_t v = 0;
                const int r = read_integer(raw, step.width, v);
                if (r == 0 && step.blank_keeps) {
                    std::memcpy(value, initial + step.value_offset, 4);
                    continue;
                }
                if (r >= 0) {
                    store_i32(value, v);
                    continue;
                }
                break;
            }
            case kDirectText: {
                const auto n = static_cast<size_t>(step.value_length);
                int32_t k = 0;
                while (k < step.width && raw[k] == ' ') ++k;
                if (k == step.width) {
                    copy_short(value, initial + step.value_offset, n);
                } else {
                    const auto copied = static_cast<size_t>(step.copied);
                    // The plan keeps copied below the value's length, so at least one zero byte
                    // always follows.
                    copy_short(value, raw, copied);
                    zero_short(value + copied, n - copied);
                }
                continue;
            }
            default: break;
        }
        // Every other form, and what the plain readers leave, the general way.
        std::memcpy(value, initial + step.value_offset, static_cast<size_t>(step.value_length));
        const ForeignField& f = l.fields[static_cast<size_t>(step.field)];
        const int16_t rc = text_to_value(f, raw, step.width, value);
        if (rc < 0) {
            report(*s, l, step.field, rc == -1 ? kMsgFormat : kMsgRead, rc != -1);
            lowest = std::min(lowest, rc);
        }
    }
    return lowest;
}

// Turns all values into field texts before any line is built; instance_build_line then just
// distributes them.
int16_t instance_start_write(int16_t handle, ForeignLayout& l) {
    instance_start(handle, l, false);
    const Instance* s = find(handle);
    if (s == nullptr) return -1;
    int16_t lowest = 0;
    for (int i = 1; i <= l.highest; ++i) {
        const ForeignField& f = l.fields[static_cast<size_t>(i)];
        if (!f.present) continue;
        std::string text;
        const int16_t rc = value_to_text(f, l.values.data() + f.value_offset, text);
        // A field that could not be converted keeps the blanks from the start.
        if (rc >= 0) std::memcpy(l.text.data() + f.text_offset, text.data(), static_cast<size_t>(f.width));
        if (rc == 1) report(*s, l, i, kMsgCut, true);
        if (rc == -1) report(*s, l, i, kMsgFormat, false);
        if (rc == -2) report(*s, l, i, kMsgWrite, true);
        if (rc == -3) report(*s, l, i, kMsgUndefined, false);
        // A cut number is reported but does not count as a failure, so its 1 enters as 0.
        lowest = std::min<int16_t>(lowest, rc < 0 ? rc : int16_t{0});
    }
    return lowest;
}

// The counterpart of instance_take_line with the same cursor and answers: 0 while further lines
// follow, 1 with the last one. The buffer must hold kForeignLineSize characters, and a line
// without pieces comes out blank.
int16_t instance_build_line(int16_t handle, char* line, ForeignLayout& l) {
    Instance* s = find(handle);
    if (s == nullptr) return -1;
    if (!l.fixed_columns()) return -1;
    std::memset(line, ' ', kForeignLineSize);
    ++s->line;
    for (; s->piece < l.pieces.size(); ++s->piece) {
        const ForeignPiece& p = l.pieces[s->piece];
        if (p.line > s->line) return 0;
        if (p.line == s->line)
            std::memcpy(line + p.column - 1, l.text.data() + p.text_offset, static_cast<size_t>(p.length));
    }
    return 1;
}

// 1 when the line carries the record's identification value.
int16_t line_fits(const ForeignLayout& l, const char* line) {
    // A negative answer means the direct test has not decided, and the field is then gathered and
    // converted below.
    if (const int16_t fits = line_fits_directly(l, line, g_foreign_direct); fits >= 0) return fits;
    const ForeignField& f = l.fields[1];
    if (!f.present || f.identification.empty() || f.identification.size() > 255 || !l.fixed_columns()) return 0;
    char text[256];
    int32_t length = 0;
    for (const ForeignPiece& p : l.pieces) {
        // Pieces do not name their field, so those of field 1 are known by their text offset.
        // Parts on later lines are left out, because only the first line is at hand.
        if (p.line != 1 || p.text_offset < f.text_offset || p.text_offset >= f.text_offset + f.width) continue;
        if (length + p.length > 255) return 0;
        std::memcpy(text + length, line + p.column - 1, static_cast<size_t>(p.length));
        length += p.length;
    }
    const auto n = static_cast<size_t>(f.value_length);
    // The identification must cover the whole value, and only its first n bytes are compared; n
    // must also fit the buffer below.
    if (f.identification.size() < n || n > 300) return 0;
    uint8_t value[304];
    std::memset(value, 0, n);
    if (text_to_value(f, text, length, value) != 0) return 0;
    // Values are compared, not characters: for an integer field, 7 and 07 both match the stored
    // number 7.
    return std::memcmp(value, f.identification.data(), n) == 0 ? 1 : 0;
}

int16_t instance_link(int16_t mode, int16_t handle, int link, int16_t& other);

int32_t fbff_obj_hand(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    const int16_t handle = static_cast<screen::PozHeader*>(record)->handle;
    if (message == screen::kPozMsgCreated) {
        instances()[handle] = Instance{};
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        // Cleared before the erase, since the cached pointer may belong to the entry that goes.
        g_last = nullptr;
        instances().erase(handle);
        return 0;
    }
    // The link message of the exported routines, answered as they answer:
    // the other handle and the link number, with 1 to get it.
    if (message == kFbffMsgLink) {
        if (a == nullptr || b == nullptr) return -1;
        auto* words = static_cast<int16_t*>(a);
        // Must be checked here, because instance_link treats any number but 1 and 2 as the
        // protocol.
        if (words[1] < 1 || words[1] > 3) return -1;
        return instance_link(*static_cast<const int16_t*>(b), handle, words[1], words[0]);
    }
    return 0;
}

// Mode 1 fetches the linked handle into other, any other mode stores it. Only the number is kept;
// the linked object is neither opened nor closed here.
int16_t instance_link(int16_t mode, int16_t handle, int link, int16_t& other) {
    Instance* s = find(handle);
    if (s == nullptr) return -1;
    int16_t& slot = link == 1 ? s->definition : link == 2 ? s->data : s->protocol;
    if (mode == 1)
        other = slot;
    else
        slot = other;
    return 0;
}

}  // namespace sitelib

using sitelib::ForeignLayout;

int16_t FBFF_NEU(const int16_t& mode) {
    const PozHandler handler = &sitelib::fbff_obj_hand;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
    if (handle <= 0) return -1;
    // The entry was made by the created message during POZ_NEU, with mode 0, so the mode is filled
    // in afterwards.
    if (auto* s = sitelib::find(handle)) s->mode = mode;
    return handle;
}
// Removes just the instance; linked definition and data handles are released separately, as
// close_parts does.
int16_t FBFF_LOE(const int16_t&, const int16_t& handle) {
    if (handle <= 0) return -1;
    return POZ_LOE(handle);
}
int16_t FBFF_VBFF(const int16_t& mode, const int16_t& handle, int16_t& other) {
    return sitelib::instance_link(mode, handle, 1, other);
}
int16_t FBFF_DAT(const int16_t& mode, const int16_t& handle, int16_t& other) {
    return sitelib::instance_link(mode, handle, 2, other);
}
int16_t FBFF_PRT(const int16_t& mode, const int16_t& handle, int16_t& other) {
    return sitelib::instance_link(mode, handle, 3, other);
}
// A read runs as one call of FBFF_DSLS_A, then FBFF_DSLS_Z for each line until it answers 1, then
// FBFF_DSLS_E for the conversion. The handle is checked here because instance_start does not
// report an unknown one.
int16_t FBFF_DSLS_A(const int16_t&, const int16_t& handle, LvsControl&, ForeignLayout& layout) {
    if (sitelib::find(handle) == nullptr) return -1;
    sitelib::instance_start(handle, layout, true);
    return 0;
}
int16_t FBFF_DSLS_Z(const int16_t&, const int16_t& handle, const char* line, int32_t line_len, LvsControl&,
                    ForeignLayout& layout) {
    // instance_take_line copies from any column up to the full size, so a shorter line is widened
    // with blanks and a longer one cut.
    char buf[sitelib::kForeignLineSize];
    std::memset(buf, ' ', sizeof buf);
    if (line != nullptr)
        std::memcpy(buf, line, static_cast<size_t>(std::clamp<int32_t>(line_len, 0, sitelib::kForeignLineSize)));
    return sitelib::instance_take_line(handle, buf, layout);
}
int16_t FBFF_DSLS_E(const int16_t&, const int16_t& handle, LvsControl&, ForeignLayout& layout) {
    return sitelib::instance_end_read(handle, layout);
}
int16_t FBFF_DSSH_A(const int16_t&, const int16_t& handle, LvsControl&, ForeignLayout& layout) {
    return sitelib::instance_start_write(handle, layout);
}
// To be called after FBFF_DSSH_A has made the field texts. The line is built at full size and cut
// to the caller's length; a longer buffer keeps its old content behind it.
int16_t FBFF_DSSH_Z(const int16_t&, const int16_t& handle, char* line, int32_t line_len, LvsControl&,
                    ForeignLayout& layout) {
    char buf[sitelib::kForeignLineSize];
    const int16_t rc = sitelib::instance_build_line(handle, buf, layout);
    if (line != nullptr && line_len > 0)
        std::memcpy(line, buf, static_cast<size_t>(std::min<int32_t>(line_len, sitelib::kForeignLineSize)));
    return rc;
}
// Nothing remains to be done, since the last FBFF_DSSH_Z has already used up the field texts.
int16_t FBFF_DSSH_E(const int16_t&, const int16_t&, LvsControl&, ForeignLayout&) { return 0; }
// Decodes and compiles the description anew for each line tested. A description that cannot be
// read or compiled answers 0, the same as a line that does not fit.
int16_t FBFF_ZEILTEST(const int16_t&, const int16_t& handle, LvsControl& list, const char* line, int32_t line_len) {
    if (sitelib::find(handle) == nullptr || list.buffer == 0) return 0;
    sitelib::ForeignList parsed;
    const int32_t used = std::clamp<int32_t>(list.used, 0, list.capacity);
    if (!sitelib::parse_list(velk::from_addr<const uint8_t>(list.buffer), used, parsed)) return 0;
    sitelib::ForeignLayout layout;
    // The record number is only stored in the layout and has no part in the test, so 0 will do.
    if (!sitelib::compile_layout(parsed, 0, layout)) return 0;
    char buf[sitelib::kForeignLineSize];
    std::memset(buf, ' ', sizeof buf);
    if (line != nullptr)
        std::memcpy(buf, line, static_cast<size_t>(std::clamp<int32_t>(line_len, 0, sitelib::kForeignLineSize)));
    return sitelib::line_fits(layout, buf);
}
