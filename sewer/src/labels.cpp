// Label lines of the network drawing.
#include "kanal/labels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "internal.h"
#include "kanal/geometry.h"
#include "velk/ptv.h"

namespace {

// Builds the text lines of a label, up to 120 characters, from item texts of up to 40. KB_INI
// blanks the line and resets the two counters below. Each item function counts itself and fills a
// stored template with a value. KB_ADD then appends the text and decides from the count whether a
// separator or a "$\" row mark follows, and KB_END takes the last of these off. An item has to be
// counted before its KB_ADD call, and because the counters are shared by the whole file, only one
// label can be in progress at a time.
constexpr int32_t kLine = 120, kItem = 40, kSeparator = 5;
// Manhole item "partial filling speed": its template only, no value.
constexpr int16_t kItemPartialSpeed = 1157;
// Crossing items, each its own template key.
constexpr int16_t kCrossStation = 1200, kCrossInvert = 1201, kCrossHeight = 1202, kCrossWidth = 1203, kCrossText = 1204;

// Items counted since KB_INI, less those taken back. KB_ADD compares this with the row number
// times the items per row.
int16_t g_items = 0;
// The text row being filled, from 1. It goes up by one with each "$\" mark that KB_ADD writes.
int16_t g_line_number = 1;

// Blanks and zero bytes both count as empty, so a blank-padded and a zero-ended buffer give the
// same length. A zero or negative n comes back unchanged and s is then not read.
int32_t trimmed_length(const char* s, int32_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return n;
}

}  // namespace

namespace kanal {
// Taking items back stops at 0, so an unmatched -1 cannot make the count negative and delay the
// next row break.
void count_label_item(int delta) { g_items = static_cast<int16_t>(std::max(0, g_items + delta)); }
int16_t label_item_count() { return g_items; }
}  // namespace kanal

int16_t KB_INI(const int16_t& /*mode*/, char* line, int32_t line_len) {
    g_items = 0;
    g_line_number = 1;
    // The line carries no length of its own: KB_ADD finds its end by the trailing blanks. Bytes
    // left from an earlier label would be taken for text.
    if (line != nullptr && line_len > 0) std::memset(line, ' ', static_cast<size_t>(std::min(line_len, kLine)));
    return 0;
}

// Gives -1 and leaves the line and row number as they were when the item does not fit. The item's
// count is not taken back here.
int16_t KB_ADD(const int16_t& /*mode*/, const int16_t& per_line, const char* separator, int32_t separator_len,
               const char* item, int32_t item_len, char* line, int32_t line_len) {
    const int32_t width = std::min(line_len, kLine);
    if (line == nullptr || width <= 0) return -1;
    const int32_t used = trimmed_length(line, width);
    const int32_t n = item != nullptr ? trimmed_length(item, std::min(item_len, kItem)) : 0;
    // Four places are kept free behind the item for the mark or separator. On a 120-character line
    // with 106 used, an item of 10 just fits (106 + 10 + 4 = 120), while one of 11 is refused.
    if (used + n + 4 > kLine || used + n + 4 > width) return -1;
    // Built in place: labels add many items per record.
    int32_t at = used;
    // Cuts the text at the line's width. A separator may have five characters where only four are
    // reserved, so the cut is really needed.
    const auto append = [&](const char* text, int32_t count) {
        count = std::min(count, width - at);
        if (count <= 0) return;
        std::memcpy(line + at, text, static_cast<size_t>(count));
        at += count;
    };
    if (n > 0) append(item, n);
    // The row is full once the count reaches row number times per_line. With per_line 3 the mark
    // follows item 3 (1 * 3 <= 3), then item 6 (2 * 3 <= 6). With per_line 0 a mark follows each
    // item.
    if (int32_t{g_line_number} * per_line <= g_items) {
        // An empty item that closes a row gets a blank before the mark. Those three characters
        // still fit the four reserved.
        if (n == 0)
            append(" $\\", 3);
        else
            append("$\\", 2);
        ++g_line_number;
    } else if (at > 0 && separator != nullptr) {
        append(separator, std::clamp(separator_len, 0, kSeparator));
    }
    // Clears the rest of the width, since the next call finds the end of the text by its trailing
    // blanks.
    if (at < width) std::memset(line + at, ' ', static_cast<size_t>(width - at));
    return 0;
}

// Takes off what the last KB_ADD left behind the final item: a "$\" pair as a whole, otherwise one
// visible character. "DN 300/" becomes "DN 300". The line is therefore expected to end in a mark
// or in a separator with a single visible character.
int16_t KB_END(const int16_t& /*mode*/, char* line, int32_t line_len, int16_t& length) {
    const int32_t width = std::min(line_len, kLine);
    int32_t n = line != nullptr ? trimmed_length(line, width) : 0;
    // The pair is tested first, because the other branch would remove only the backslash and leave
    // a lone "$".
    if (n >= 2 && line[n - 2] == '$' && line[n - 1] == '\\') {
        line[n - 2] = ' ';
        line[n - 1] = ' ';
    } else if (n > 0) {
        line[n - 1] = ' ';
    }
    // Measured again and not just reduced by one or two, because blanks may stand before the mark:
    // "A $\" ends with length 1.
    length = static_cast<int16_t>(line != nullptr ? trimmed_length(line, width) : 0);
    return 0;
}

// ---- Item texts ----

namespace {

constexpr int16_t kFail = -1;
// The label font's infinity sign, for the ratio of a level pipe.
constexpr char kInfinity = '\xEC';

// A text field up to its zero byte and trailing blanks.
template <size_t N>
std::string text_of(const char (&field)[N]) {
    return kanal::trimmed(field, static_cast<int32_t>(N), static_cast<int32_t>(N));
}

// Compares five bytes only, so a longer name that begins with "$$END" matches too. The field needs
// no zero byte but must have five bytes.
bool ends_network(const char* name) { return std::memcmp(name, "$$END", 5) == 0; }

// The template of the key, its places filled by `fill`, copied out blank-padded.
template <typename Fill>
int16_t build(int16_t store, int16_t key, Fill fill, char* result, int32_t result_len) {
    // A missing template leaves the buffer as it was.
    KB_PTV(store, key);
    // The values go in between loading the template and copying the text out. KB_PTV puts the
    // template in place, fill supplies the values, and PTVKOP in mode 1 fetches the result.
    fill();
    char t[kItem];
    std::memset(t, ' ', kItem);
    const int16_t n = PTVKOP(int16_t{1}, t, kItem, int16_t{kItem});
    if (n >= 0 && n < kItem) std::memset(t + n, ' ', static_cast<size_t>(kItem - n));
    // A shorter result buffer gets the text cut to its length. In a longer one the bytes after the
    // fortieth are left alone.
    const int32_t room = std::min(result_len, kItem);
    if (result != nullptr && room > 0) std::memcpy(result, t, static_cast<size_t>(room));
    return 0;
}

int16_t real(int16_t store, int16_t key, double v, char* result, int32_t len) {
    return build(
        store, key, [v] { PTVR8(v); }, result, len);
}
int16_t integer(int16_t store, int16_t key, int32_t v, char* result, int32_t len) {
    return build(
        store, key, [v] { PTVI4(v); }, result, len);
}
// The lambda may hold v by reference because build runs it before returning.
int16_t text(int16_t store, int16_t key, const std::string& v, char* result, int32_t len) {
    return build(
        store, key, [&v] { kanal::fill(v); }, result, len);
}

// Counts the item; takes it back when the builder gives -1.
int16_t counted(int16_t rc) {
    // Only kFail takes the count back. The build function gives 0 in every case, so an item whose
    // template is missing stays counted.
    if (rc == kFail) kanal::count_label_item(-1);
    return rc;
}

// Record n of the network, checked against the network's record count.
bool neighbour(const VS& header, int32_t n, IS& r) {
    // The range test comes first, so a link of 0 or one past NSATZ is never read. The contents of
    // r count only when the result is true.
    return n >= 1 && n <= header.NSATZ && kanal::read_record(header.LUN, n, r);
}

// Codes 1 to 8 and 26 use the record itself, 10 to 25 need a second record, and the partial speed
// item has no value. Codes without a case, such as 5 and 9, fall through both ranges to kFail.
int16_t manhole_item(int16_t store, int16_t code, const VS& header, const IS& r, char* out, int32_t len) {
    switch (code) {
        case 1: return text(store, 1096, text_of(r.AKNOT), out, len);
        case 2: return real(store, 1099, r.OKD, out, len);
        case 3: return real(store, 1097, r.R1, out, len);
        case 4: return real(store, 1098, r.H1, out, len);
        case 6: return integer(store, 1103, r.SLANG, out, len);
        case 7: return text(store, 1106, text_of(r.STYP), out, len);
        case 8: return real(store, 1108, r.UFS, out, len);
        case 26: {
            const int16_t set = header.LUN;
            const float bottom = UK_SCH(set, r);
            return real(store, 1015, static_cast<double>(r.OKD) - bottom, out, len);
        }
        case kItemPartialSpeed:
            return build(
                store, kItemPartialSpeed, [] {}, out, len);
        default: break;
    }
    IS other;
    // Codes 10 to 17 select VG[0] to VG[7]: code 12 reads the record whose number is in VG[2]. The
    // item shows that record's SE and AKNOT.
    if (code >= 10 && code <= 17) {
        if (!neighbour(header, r.VG[code - 10], other)) return kFail;
        const double se = other.SE;
        const std::string name = text_of(other.AKNOT);
        return build(
            store, 1111,
            [&] {
                PTVR8(se);
                kanal::fill(name);
            },
            out, len);
    }
    // Codes 18 to 25 select NFS[0] to NFS[7] in the same way, but show the other record's SA and
    // EKNOT. A record whose EKNOT begins with "$$END" gives no item, as there is no real name to
    // show.
    if (code >= 18 && code <= 25) {
        if (!neighbour(header, r.NFS[code - 18], other) || ends_network(other.EKNOT)) return kFail;
        const double sa = other.SA;
        const std::string name = text_of(other.EKNOT);
        return build(
            store, 1109,
            [&] {
                PTVR8(sa);
                kanal::fill(name);
            },
            out, len);
    }
    return kFail;
}

// Width and height of a profile.
int16_t profile(int16_t store, const IS& r, char* out, int32_t len) {
    const int16_t b = r.BPROF, h = r.HPROF;
    return build(
        store, 1043,
        [b, h] {
            PTVI2(b);
            PTVI2(h);
        },
        out, len);
}

// Bit 4 of the format wins over bit 8, and with neither set the ratio 1000 / g is shown. A g of 5
// prints as 5, as 0.5 or as 200.
int16_t slope(int16_t store, int16_t format, float g, char* out, int32_t len) {
    if ((format & 4) != 0) return real(store, 1091, g, out, len);
    if ((format & 8) != 0) return real(store, 1090, g / 10.0, out, len);
    const double ratio = g != 0.0f ? 1000.0 / g : 0.0;
    // A ratio of 2.0e9 or more in size is shown as infinite, like g = 0. This keeps the rounded
    // number inside int32_t, which ends at 2147483647.
    if (g == 0.0f || std::fabs(ratio) >= 2.0e9) return text(store, 1092, std::string(1, kInfinity), out, len);
    return integer(store, 1092, static_cast<int32_t>(std::lround(ratio)), out, len);
}

// The format matters to code 3 alone. Codes 1 and 10 show a single dimension when PKZ is 0, HPROF
// or BPROF, and both dimensions otherwise.
int16_t pipe_item(int16_t store, int16_t code, int16_t format, const VS& header, const IS& r, char* out, int32_t len) {
    switch (code) {
        case 1: return r.PKZ == 0 ? integer(store, 1088, r.HPROF, out, len) : profile(store, r, out, len);
        case 2: return real(store, 1089, HLAENGE(int16_t{0}, header, r), out, len);
        case 3: return slope(store, format, HGEF(int16_t{0}, header, r), out, len);
        case 4: return text(store, 1093, text_of(r.MAT), out, len);
        case 5: return integer(store, 1102, r.BPROF, out, len);
        case 6: return text(store, 1094, text_of(r.PROART), out, len);
        case 7: return real(store, 1104, r.RLEN, out, len);
        case 8: return text(store, 1107, text_of(r.HTYP), out, len);
        case 9: return text(store, 1085, text_of(r.HSTAT), out, len);
        case 10: return r.PKZ == 0 ? integer(store, 1094, r.BPROF, out, len) : profile(store, r, out, len);
        case 11: return text(store, 1156, text_of(r.MEDIUM), out, len);
        default: return kFail;
    }
}

int16_t number_item(int16_t store, int16_t code, const IS& r, char* out, int32_t len) {
    switch (code) {
        case 7:
        case 8: {
            const std::string n = code == 7 ? text_of(r.NRKA) : text_of(r.HNR);
            // An empty number is refused, so the caller takes its count back and it uses up no
            // place in the row. Other text items are built even when empty.
            return n.empty() ? kFail : text(store, code == 7 ? 1087 : 1086, n, out, len);
        }
        case 9: return real(store, 1044, r.QVOLL, out, len);
        case 10: return real(store, 1045, r.QTEIL, out, len);
        case 11: return real(store, 1046, r.VVOLL, out, len);
        case 12: return real(store, 1047, r.VTEIL, out, len);
        case 13: return real(store, 1048, r.KB, out, len);
        case 14: return real(store, 1049, r.AF, out, len);
        default: return kFail;
    }
}

}  // namespace

int16_t KB_SCHA(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& header, const IS& record,
                char* result, int32_t result_len) {
    // Counted before it is built. The wrapper below takes the count back on failure, so a refused
    // item leaves the total unchanged.
    kanal::count_label_item(1);
    return counted(manhole_item(store, code, header, record, result, result_len));
}

int16_t KB_HALT(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const int16_t& format,
                const VS& header, const IS& record, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    return counted(pipe_item(store, code, format, header, record, result, result_len));
}

int16_t KB_NUMM(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& /*header*/,
                const IS& record, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    return counted(number_item(store, code, record, result, result_len));
}

int16_t KB_SANF(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& /*header*/,
                const IS& record, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    // The three builders give 0 in every case, so only an unknown code has to go through counted.
    switch (code) {
        case 1: return real(store, 1095, record.SA, result, result_len);
        case 2: return real(store, 1059, record.WSA, result, result_len);
        case 3: return real(store, 1071, record.EHA, result, result_len);
        default: return counted(kFail);
    }
}

int16_t KB_SEND(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& /*header*/,
                const IS& record, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    switch (code) {
        case 1: return real(store, 1128, record.SE, result, result_len);
        case 2: return real(store, 1066, record.WSE, result, result_len);
        case 3: return real(store, 1075, record.EHE, result, result_len);
        default: return counted(kFail);
    }
}

int16_t KB_DIN(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& /*header*/,
               const char* given, int32_t given_len, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    if (code != 1) return counted(kFail);
    // At most 18 characters of the given text are used, however long it is.
    return text(store, 1113, kanal::trimmed(given, given_len, 18), result, result_len);
}

int16_t KB_KREUZ(const int16_t& /*mode*/, const int16_t& store, const int16_t& code, const VS& /*header*/,
                 const void* crossing, char* result, int32_t result_len) {
    kanal::count_label_item(1);
    // The code doubles as the template key, so it must lie within the crossing keys. After this
    // test the default branch below can only mean kCrossText.
    if (crossing == nullptr || code < kCrossStation || code > kCrossText) return counted(kFail);
    // The crossing is read as raw bytes: a double at 0, a float at 8, two int32_t at 12 and 16,
    // and 40 characters from 20. The caller must supply at least 60 bytes. The numbers are copied
    // out with memcpy because the pointer need not be aligned for them.
    const auto* b = static_cast<const uint8_t*>(crossing);
    switch (code) {
        case kCrossStation: {
            double station = 0;
            std::memcpy(&station, b, 8);
            return real(store, code, station, result, result_len);
        }
        case kCrossInvert: {
            float invert = 0;
            std::memcpy(&invert, b + 8, 4);
            return real(store, code, invert, result, result_len);
        }
        case kCrossHeight:
        case kCrossWidth: {
            int32_t v = 0;
            std::memcpy(&v, b + (code == kCrossHeight ? 12 : 16), 4);
            return integer(store, code, v, result, result_len);
        }
        default:
            return text(store, code, kanal::trimmed(reinterpret_cast<const char*>(b + 20), 40, 40), result, result_len);
    }
}
