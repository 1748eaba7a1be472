// Fixed-column layouts of point lines and line-file lines, with and
// without header.
#include "sitelib/asciirecords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numtext.h"
#include "ptbase/pdb.h"
#include "ptbase/records.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "sitelib/ascii.h"
#include "velk/dates.h"

namespace sitelib {
namespace {

// Converts fixed-column text lines to and from records for points, lines, symbols, texts, trees
// and hatching. Parsers cut a line by column tables, note what was found in `columns` or `flags`,
// and return 0 or -3; the headerless symbol form can also return 1. Formatters blank the line,
// check that the needed bits are set and write through `Fields`, whose `status` tells whether the
// numbers fitted. The global functions below set records to their empty state, hand their
// addresses to a handler through `POZ_CALL`, and map points to and from database records. A record
// must be in its empty state before it is parsed, since several parsers only add bits.
struct Col {
    int16_t from;  // first column, counted from 1
    int16_t width;
};

// Point line with header, column fields 1 to 28.
constexpr Col kPoint[28] = {{1, 2},   {4, 16},  {21, 3},  {25, 3},  {29, 12}, {42, 12},  {55, 12},
                            {68, 10}, {79, 10}, {90, 10}, {101, 5}, {107, 5}, {113, 4},  {118, 3},
                            {122, 3}, {126, 4}, {131, 2}, {134, 8}, {143, 8}, {152, 2},  {155, 8},
                            {164, 8}, {173, 6}, {180, 6}, {187, 6}, {194, 6}, {201, 12}, {214, 4}};

// Keeps the blanks of the column, so a comparison has to match its full width: a kind column
// holding "H " is not "HS".
std::string field(const char* line, Col c) { return std::string(line + c.from - 1, static_cast<size_t>(c.width)); }
// Only the space character counts as blank; a NUL or a tab makes the field filled. A column of
// width 0 is blank without the line being read, which the {0, 0} entries of the tree table allow.
bool blank(const char* line, Col c) {
    for (int i = 0; i < c.width; ++i)
        if (line[c.from - 1 + i] != ' ') return false;
    return true;
}

// A numeric field: blanks are ignored, an all-blank field is 0, the point
// may stand anywhere.
bool real_field(const char* line, Col c, double& v) {
    // A result of 0 or more means the value is already in `v`. For the rest the field is copied
    // without its blanks and tried again below.
    if (field_decimal(line + c.from - 1, c.width, v) >= 0) return true;
    char s[128];
    size_t n = 0;
    for (int i = 0; i < c.width; ++i) {
        const char ch = line[c.from - 1 + i];
        if (ch == ' ') continue;
        // One place stays free for the NUL that is set before `strtod`, so at most 127 characters
        // are stored.
        if (n + 1 >= sizeof s) return false;  // no number is that long
        s[n++] = ch;
    }
    if (n == 0) {
        v = 0;
        return true;
    }
    double x = 0;
    if (!parse_decimal(s, n, x)) {
        s[n] = '\0';
        char* end = nullptr;
        x = std::strtod(s, &end);
        // The whole field must be a number: for "12A" `strtod` stops at the A, and the field is
        // refused instead of being read as 12.
        if (end == s || *end != '\0') return false;
    }
    // `strtod` also takes "inf" and "nan" and turns an overflowing exponent into infinity; none of
    // these may reach a record.
    if (!std::isfinite(x)) return false;
    v = x;
    return true;
}
// Reads through a double, so "5." and "5.0" give 5 while "5.5" is refused. The range is tested
// before the cast because converting a double outside the 16-bit range is undefined. On failure
// `v` keeps its old value.
bool int_field(const char* line, Col c, int16_t& v) {
    double x = 0;
    if (!real_field(line, c, x) || x < -32768.0 || x > 32767.0 || x != std::trunc(x)) return false;
    v = static_cast<int16_t>(x);
    return true;
}
// The limit lies just below the largest float, so the narrowing cast stays defined. A value
// refused here leaves `v` alone.
bool float_field(const char* line, Col c, float& v) {
    double x = 0;
    if (!real_field(line, c, x) || std::fabs(x) > 3.4e38) return false;
    v = static_cast<float>(x);
    return true;
}

// Value forms of the field readers, for packed record members.
double rf(const char* line, Col c, bool& ok) {
    double v = 0;
    // `ok` is only cleared here, never set, so a parser can pass one flag through all its fields
    // and test it once at the end. A field that fails yields 0.
    if (!real_field(line, c, v)) ok = false;
    return v;
}
int16_t nf(const char* line, Col c, bool& ok) {
    int16_t v = 0;
    if (!int_field(line, c, v)) ok = false;
    return v;
}
float ff(const char* line, Col c, bool& ok) {
    float v = 0;
    if (!float_field(line, c, v)) ok = false;
    return v;
}

// Text longer than the column is cut without notice, shorter text is padded with blanks. `text` is
// read for no more than `len` characters and needs no closing NUL.
void put_text(char* line, Col c, const char* text, int32_t len) {
    for (int i = 0; i < c.width; ++i) line[c.from - 1 + i] = i < len ? text[i] : ' ';
}

// The number writers note a value that its column cannot hold: the run
// time would fill the column with asterisks, which no reader takes back,
// so the record is refused instead (-3) and its line is not written.
class Fields {
  public:
    explicit Fields(char* line) : line_(line) {}
    void text(Col c, const char* text, int32_t len) { put_text(line_, c, text, len); }
    // A point number its column would cut names another point on reading
    // back: refused like a number too wide.
    void point_number(Col c, const char* text, int32_t len) {
        // The cut number is still put into the line, so only the status tells that it is unusable.
        // A 14-character number in a 12-wide column clears `fits_`.
        if (velk::field_length(text, len) > c.width) fits_ = false;
        put_text(line_, c, text, len);
    }
    void integer(Col c, int32_t v) {
        edit_int(at(c), c.width, v);
        check(c);
    }
    void real(Col c, double v, int decimals) {
        // The column stays blank here. A reader would take that for 0, so the record must be
        // refused through the status.
        if (!std::isfinite(v)) {
            fits_ = false;
            return;
        }
        // When the direct writer declines, the run time formats the value with a format text built
        // from the column: width 12 and 4 decimals give "(F12.4)".
        if (!edit_fixed(at(c), c.width, decimals, v)) {
            char fmt[16];
            std::snprintf(fmt, sizeof fmt, "(F%d.%d)", c.width, decimals);
            rt::write_internal(at(c), c.width, fmt, {rt::arg(v)});
        }
        check(c);
    }
    // 0 when every number fitted its column, else -3.
    int16_t status() const { return fits_ ? int16_t{0} : int16_t{-3}; }

  private:
    char* at(Col c) { return line_ + c.from - 1; }
    // Looks only at the column just written. Scanning the whole line would refuse records whose
    // remark or other text rightly holds an asterisk.
    void check(Col c) {
        if (std::memchr(at(c), '*', static_cast<size_t>(c.width)) != nullptr) fits_ = false;
    }
    char* line_;
    // Once false it stays false, so a single column that overflows refuses the whole record,
    // whatever fits after it.
    bool fits_ = true;
};

// Fills in what a line leaves open, for both point layouts. A system or origin of 0 counts as not
// given, so a blank column and a written 0 end up with the same default.
void derive_common(AscPoint& r) {
    if (r.position_system == 0) r.position_system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    if (r.height_system == 0) r.height_system = static_cast<int16_t>(PDB_INFO(int16_t{21}));
    if (r.position_origin == 0) r.position_origin = 11;
    if (r.height_origin == 0) r.height_origin = 11;
    // Bit 22 stands for the `present` column itself. Without it the flags are built from the
    // columns found: number, easting, northing and height without a remark give 1 + 16 + 32 = 49.
    // Easting and northing count only as a pair. `ASC_PKTDAT` tests 16 and 32 before it copies
    // coordinates, so these values must agree with it.
    if ((r.columns & (1 << 22)) == 0) {
        int16_t p = 0;
        if (r.columns & (1 << 1)) p |= 1;
        if ((r.columns & (1 << 4)) && (r.columns & (1 << 5))) p |= 16;
        if (r.columns & (1 << 6)) p |= 32;
        if (r.columns & (1 << 26)) p |= 256;
        r.present = p;
    }
}

int16_t parse_point_header(const char* line, AscPoint& r) {
    // Past a NUL nothing counts; without one, the fields after the last
    // character are blank anyway.
    const bool nul = std::memchr(line, '\0', kAscLineSize) != nullptr;
    // Column positions past the used text are not tested for content, since characters behind a
    // NUL would look filled to `blank`. The search covers kAscLineSize characters, so the buffer
    // must be that long.
    const int32_t end = nul ? velk::field_length(line, kAscLineSize) : kAscLineSize;
    for (int i = 0; i < 28; ++i) {
        if (kPoint[i].from - 1 >= end) break;
        // Bit i of `columns` belongs to entry i of `kPoint`; the formatter and `ASC_PKTDAT` use
        // the same numbering. The bits are added to what is there, so `columns` has to be 0 on
        // entry.
        if (!blank(line, kPoint[i])) r.columns |= 1 << i;
    }
    // Any other kind drops bit 0, and the check at the end then refuses the line, even though the
    // column was filled.
    const std::string kind = field(line, kPoint[0]);
    if (kind == "HS")
        r.line_kind = 1;
    else if (kind == "NK")
        r.line_kind = 2;
    else
        r.columns &= ~1;
    std::memcpy(r.number, line + kPoint[1].from - 1, 16);
    bool ok = true;
    r.position_system = nf(line, kPoint[2], ok);
    r.height_system = nf(line, kPoint[3], ok);
    r.easting = rf(line, kPoint[4], ok);
    r.northing = rf(line, kPoint[5], ok);
    r.height = rf(line, kPoint[6], ok);
    r.accuracy_easting = rf(line, kPoint[7], ok);
    r.accuracy_northing = rf(line, kPoint[8], ok);
    r.accuracy_height = rf(line, kPoint[9], ok);
    r.position_origin = nf(line, kPoint[10], ok);
    r.height_origin = nf(line, kPoint[11], ok);
    r.code = nf(line, kPoint[12], ok);
    r.mark_kind = nf(line, kPoint[13], ok);
    r.mark_depth = nf(line, kPoint[14], ok);
    r.layer = nf(line, kPoint[15], ok);
    std::memcpy(r.creator, line + kPoint[16].from - 1, 2);
    std::memcpy(r.changer, line + kPoint[19].from - 1, 2);
    // Converts one time or date column; an absent one gives 0. A date that converts to 0 loses its
    // bit and so counts as absent, whereas a time of 0 keeps its bit.
    const auto stamp = [&](int f, bool date) -> int16_t {
        if ((r.columns & (1 << f)) == 0) return 0;
        const std::string t = field(line, kPoint[f]);
        const int16_t v = date ? IDATUM(t.data(), 8) : IZEIT(t.data(), 8);
        if (date && v == 0) r.columns &= ~(1 << f);
        return v;
    };
    r.creation_time = stamp(17, false);
    r.creation_date = stamp(18, true);
    r.change_time = stamp(20, false);
    r.change_date = stamp(21, true);
    r.present = nf(line, kPoint[22], ok);
    r.changed = nf(line, kPoint[23], ok);
    r.active = nf(line, kPoint[24], ok);
    r.protection = nf(line, kPoint[25], ok);
    std::memcpy(r.remark, line + kPoint[26].from - 1, 12);
    std::memcpy(r.point_kind, line + kPoint[27].from - 1, 4);
    derive_common(r);
    // Kind and number are both required. The test comes last, so on -3 the record already holds
    // everything that could be read.
    if ((r.columns & 3) != 3 || !ok) return -3;
    return 0;
}

int16_t parse_point_old(const char* line, AscPoint& r) {
    r.line_kind = 1;
    // This layout has no test per column: its fields are taken as given, and only the remark bit
    // is checked again below. Bits 10 and 11 are both set because one origin column serves
    // position and height. Bit 22 stays clear, so `derive_common` works out `present`.
    r.columns = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 10) | (1 << 11) | (1 << 12) | (1 << 13) |
                (1 << 14) | (1 << 23) | (1 << 26);
    // Only 12 of the 16 characters come from the line; the last four keep the blanks set by
    // `ASC_PKTINI`.
    std::memcpy(r.number, line, 12);
    bool ok = true;
    r.easting = rf(line, {13, 12}, ok);
    r.northing = rf(line, {25, 12}, ok);
    r.height = rf(line, {37, 12}, ok);
    // Carries several marks as a sum, which is taken apart into `changed` further down.
    const int16_t status = nf(line, {49, 5}, ok);
    r.position_origin = nf(line, {54, 2}, ok);
    r.code = nf(line, {56, 4}, ok);
    r.mark_kind = nf(line, {60, 2}, ok);
    r.mark_depth = nf(line, {62, 3}, ok);
    std::memcpy(r.remark, line + 67, 12);
    r.height_origin = r.position_origin;
    // Each status value maps to one bit of `changed`: 6144 is 2048 + 4096 and sets 1 and 32, so
    // `changed` becomes 33. `format_point` does the reverse, and the two lists must stay in step.
    if (status > 0) {
        if (status & 2048) r.changed |= 1;
        if (status & 4096) r.changed |= 32;
        if (status & 8192) r.changed |= 16;
        if (status & 16384) r.changed = static_cast<int16_t>(r.changed | 0x8000);
    }
    // The layout has no protection column; any mark kind other than 0 sets both bits, 48 together.
    if (r.mark_kind != 0) r.protection |= 16 | 32;
    // Must come before `derive_common`, which would otherwise report a remark in `present` for a
    // line that has none.
    if (blank(line, {68, 12})) r.columns &= ~(1 << 26);
    derive_common(r);
    if (blank(line, {1, 12})) {
        r.columns &= ~1;
        return -3;
    }
    return ok ? 0 : -3;
}

}  // namespace

// Expects `r` as `ASC_PKTINI` leaves it, because the header form adds its bits to `columns` and
// the other form fills only part of the number.
int16_t parse_point(const char* line, bool header, AscPoint& r) {
    return header ? parse_point_header(line, r) : parse_point_old(line, r);
}

int16_t format_point(const AscPoint& in, bool header, char* line) {
    // Works on a copy, so bits of empty text fields can be dropped without changing the caller's
    // record.
    AscPoint r = in;
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    const bool named = velk::field_length(r.number, 16) > 0;
    if (header) {
        // The same demands the header parser makes, so a line written here is not refused on
        // reading for lack of a kind or a number.
        if ((r.columns & 3) != 3 || (r.line_kind != 1 && r.line_kind != 2) || !named) return -3;
        if (velk::field_length(r.creator, 2) == 0) r.columns &= ~(1 << 16);
        if (velk::field_length(r.changer, 2) == 0) r.columns &= ~(1 << 19);
        if (velk::field_length(r.remark, 12) == 0) r.columns &= ~(1 << 26);
        const auto on = [&](int f) { return (r.columns & (1 << f)) != 0; };
        out.text(kPoint[0], r.line_kind == 1 ? "HS" : "NK", 2);
        out.text(kPoint[1], r.number, 16);
        if (on(2)) out.integer(kPoint[2], r.position_system);
        if (on(3)) out.integer(kPoint[3], r.height_system);
        const double reals[6] = {r.easting,          r.northing,          r.height,
                                 r.accuracy_easting, r.accuracy_northing, r.accuracy_height};
        // Fields 4 to 9 are consecutive in `kPoint` and in the bits, so one index serves both. The
        // three coordinates get 4 decimals, the three accuracies 6.
        for (int i = 0; i < 6; ++i)
            if (on(4 + i)) out.real(kPoint[4 + i], reals[i], i < 3 ? 4 : 6);
        const int16_t ints[6] = {r.position_origin, r.height_origin, r.code, r.mark_kind, r.mark_depth, r.layer};
        for (int i = 0; i < 6; ++i)
            if (on(10 + i)) out.integer(kPoint[10 + i], ints[i]);
        if (on(16)) out.text(kPoint[16], r.creator, 2);
        // Holds exactly the eight characters of a column, with no room for a closing NUL; it must
        // be passed on with its length.
        char t[8];
        // The comma keeps the conversion and its output under the one condition. As separate
        // statements without braces, the second would run for absent fields too and write an old
        // or unset `t`.
        if (on(17)) ZEITI(t, sizeof t, r.creation_time), out.text(kPoint[17], t, 8);
        if (on(18)) DATUMI(t, sizeof t, r.creation_date), out.text(kPoint[18], t, 8);
        if (on(19)) out.text(kPoint[19], r.changer, 2);
        if (on(20)) ZEITI(t, sizeof t, r.change_time), out.text(kPoint[20], t, 8);
        if (on(21)) DATUMI(t, sizeof t, r.change_date), out.text(kPoint[21], t, 8);
        const int16_t flags[4] = {r.present, r.changed, r.active, r.protection};
        for (int i = 0; i < 4; ++i)
            if (on(22 + i)) out.integer(kPoint[22 + i], flags[i]);
        if (on(26)) out.text(kPoint[26], r.remark, 12);
        if (on(27)) out.text(kPoint[27], r.point_kind, 4);
        return out.status();
    }
    // A headerless line cannot show that a value is missing, since blanks read as 0, so every
    // field it carries must be present. Bit 11 is not asked for: only the position origin is
    // written, and the reader copies it to the height.
    const int32_t required = (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 10) | (1 << 12) | (1 << 13) |
                             (1 << 14) | (1 << 23) | (1 << 26);
    const int32_t length = velk::field_length(r.number, 16);
    if ((r.columns & required) != required || length < 1 || length > 12) return -3;
    // Packs four bits of `changed` into the sum that `parse_point_old` takes apart; other bits
    // have no place in this layout and are lost.
    int32_t status = 0;
    if (r.changed & 1) status += 2048;
    if (r.changed & 32) status += 4096;
    if (r.changed & 16) status += 8192;
    if (r.changed & 0x8000) status += 16384;
    // Squeezes the origin into two columns: 100 to 199 become 8, 200 to 299 become 5, and 300 or
    // more become 0. So 215 is written as 5, while 320 is written as 0 and comes back as 11, the
    // default of `derive_common`. Values below 100 are written as they are.
    int32_t origin = r.position_origin;
    if (origin >= 300)
        origin = 0;
    else if (origin >= 200)
        origin = 5;
    else if (origin >= 100)
        origin = 8;
    out.text({1, 12}, r.number, 12);
    out.real({13, 12}, r.easting, 4);
    out.real({25, 12}, r.northing, 4);
    out.real({37, 12}, r.height, 4);
    out.integer({49, 5}, status);
    out.integer({54, 2}, origin);
    out.integer({56, 4}, r.code);
    // Two columns hold only the last two digits and no sign: -1234 is written as 34. The widening
    // to 32 bits lets `std::abs` take -32768 as well.
    out.integer({60, 2}, std::abs(static_cast<int32_t>(r.mark_kind)) % 100);
    out.integer({62, 3}, r.mark_depth);
    // Columns 65 to 67 are skipped by the reader and take a fixed 0.
    out.integer({65, 3}, 0);
    out.text({68, 12}, r.remark, 12);
    return out.status();
}

namespace {
// Point lines and group lines share one description although their columns overlap: with header, a
// group name in 27 to 34 covers the attribute in 28 to 31. A line can therefore be read only as
// one or the other. Group lines are written with blank number columns, which `parse_line_point`
// reports as `columns` 0.
struct LineCols {
    Col number, code, element, attribute, radius, group_name, group_number;
};
constexpr LineCols kWithHeader{{1, 16}, {18, 4}, {23, 4}, {28, 4}, {33, 10}, {27, 8}, {36, 4}};
constexpr LineCols kWithout{{1, 12}, {13, 4}, {17, 4}, {21, 4}, {25, 10}, {23, 8}, {31, 4}};
}  // namespace

int16_t parse_line_point(const char* line, bool header, AscLinePoint& r) {
    const LineCols& c = header ? kWithHeader : kWithout;
    // No error: 0 is returned with `columns` 0, so the caller must look at `columns` before it
    // uses the record.
    if (blank(line, c.number)) {
        r.columns = 0;
        return 0;
    }
    std::memcpy(r.number, line, static_cast<size_t>(c.number.width));
    r.columns = 1;
    // The width of the number is also the index of the first character after it, as the number
    // starts in column 1.
    const int32_t rest = c.number.width;
    bool empty = true;
    // Runs over the full buffer and takes anything but a space as content, so a line that holds a
    // number alone must be padded with blanks to kAscLineSize to be recognised.
    for (int i = rest; i < kAscLineSize; ++i)
        if (line[i] != ' ') empty = false;
    if (empty) {
        // A number alone means element 1. `columns` becomes 1 + 4 = 5, which keeps it apart from a
        // line with all its fields, where it is 31.
        r.element = 1;
        r.columns |= 4;
        return 0;
    }
    bool ok = true;
    r.line_code = nf(line, c.code, ok);
    r.element = nf(line, c.element, ok);
    r.attribute = nf(line, c.attribute, ok);
    // Asterisks mark a radius that did not fit its column. Just above the upper limit of 50000,
    // 50001 makes the check below turn an element 2 to 5 into 1 instead of refusing the line.
    if (line[c.radius.from - 1] == '*')
        r.radius = 50001.0f;
    else
        r.radius = ff(line, c.radius, ok);
    r.columns |= 2 | 4 | 8 | 16;
    if (r.element < 1) r.element = 1;
    // Elements 2 to 5 need a radius from 0.001 to 50000. Element 3 with a blank radius reads as
    // radius 0 and becomes element 1; the line is still accepted.
    if (r.element >= 2 && r.element <= 5 && !(r.radius >= 0.001f && r.radius <= 50000.0f)) r.element = 1;
    return ok ? 0 : -3;
}

// Tests the same columns that `parse_line_group` insists on, so a caller can tell a group line
// before parsing it.
bool line_group_named(const char* line, bool header) {
    return !blank(line, (header ? kWithHeader : kWithout).group_name);
}

int16_t parse_line_group(const char* line, bool header, AscLineGroup& r) {
    const LineCols& c = header ? kWithHeader : kWithout;
    if (blank(line, c.group_name)) return -3;
    std::memcpy(r.name, line + c.group_name.from - 1, 8);
    bool ok = true;
    r.number = nf(line, c.group_number, ok);
    if (!ok) return -3;
    // Set only after the number has been read, so on failure the flags stay as they were although
    // the name has already been overwritten. `format_line_group` accepts exactly this value.
    r.flags = 3;
    return 0;
}

int16_t format_line_point(const AscLinePoint& r, bool header, char* line) {
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    if ((r.columns & 1) == 0) return -3;
    const LineCols& c = header ? kWithHeader : kWithout;
    out.point_number(c.number, r.number, sizeof r.number);
    // Unless all five fields are present only the number is written, and the reader takes such a
    // line as element 1.
    if ((r.columns & 0x1F) == 0x1F) {
        out.integer(c.code, r.line_code);
        out.integer(c.element, r.element);
        out.integer(c.attribute, r.attribute);
        // For other elements the radius column stays blank, which reads back as 0.
        if (r.element >= 2 && r.element <= 5) out.real(c.radius, static_cast<double>(r.radius), 3);
    }
    return out.status();
}

int16_t format_line_group(const AscLineGroup& r, bool header, char* line) {
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    // Tested after the line has been blanked, so a refused record leaves an empty line and not the
    // text of the one before.
    if (r.flags != 3) return -3;
    const LineCols& c = header ? kWithHeader : kWithout;
    out.text(c.group_name, r.name, 8);
    out.integer(c.group_number, r.number);
    return out.status();
}

namespace {
// Tree columns with header, fields 1 to 13, and without header (width 0: absent).
constexpr Col kTree[13] = {{1, 12}, {14, 12}, {27, 16}, {44, 4},  {49, 6},   {56, 6},  {63, 6},
                           {70, 6}, {77, 10}, {88, 10}, {99, 10}, {110, 10}, {121, 80}};
constexpr Col kTreeOld[13] = {{1, 12}, {13, 12}, {25, 12}, {37, 5}, {42, 5}, {0, 0},  {47, 6},
                              {53, 6}, {0, 0},   {0, 0},   {0, 0},  {0, 0},  {59, 80}};

// "@" becomes "$Q" as long as the text stays within its field.
void escape_at(char* text, int32_t len) {
    std::string s = velk::field_string(text, len);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '@') continue;
        // Each replacement lengthens the text by one character. "A@B" becomes "A$QB", but in a
        // field that is already full this and any later "@" stay, because otherwise the end of the
        // text would be lost.
        if (s.size() + 1 > static_cast<size_t>(len)) break;
        s.replace(i, 1, "$Q");
        // Steps over the Q just inserted.
        ++i;
    }
    velk::set_field(text, len, s);
}
}  // namespace

namespace {
constexpr Col kSymbol[10] = {{1, 12}, {14, 12}, {27, 16}, {44, 5},  {50, 4},
                             {55, 8}, {64, 8},  {73, 7},  {81, 31}, {113, 80}};
constexpr int32_t kMaxSymbol = 19999;

// Keeps at most 31 characters, the width of the path column, and zeroes the rest, so nothing of a
// longer earlier path remains.
void set_path(AscSymbol& r, const std::string& path) {
    std::memset(r.path, 0, sizeof r.path);
    std::memcpy(r.path, path.data(), path.size() < 31 ? path.size() : 31);
}
// Ends at a NUL or at the end of the array and drops trailing blanks, so a path made only of
// blanks counts as empty.
std::string path_of(const AscSymbol& r) {
    size_t n = 0;
    while (n < sizeof r.path && r.path[n] != '\0') ++n;
    std::string p(r.path, n);
    while (!p.empty() && p.back() == ' ') p.pop_back();
    return p;
}
}  // namespace

// Takes a whole line as the path. This completes a record for which the headerless `parse_symbol`
// returned 1, as that layout has no path column. Longer paths are cut to 31 characters.
int16_t symbol_path(const char* line, AscSymbol& r) {
    const std::string path = velk::field_string(line, kAscLineSize);
    set_path(r, path);
    if (path.empty()) return -3;
    r.columns |= 1 << 8;
    return 0;
}

int16_t parse_symbol(const char* line, bool header, AscSymbol& r) {
    bool ok = true;
    int16_t rc = 0;
    if (header) {
        // Past a NUL nothing counts; without one, the fields after the last
        // character are blank anyway.
        const bool nul = std::memchr(line, '\0', kAscLineSize) != nullptr;
        const int32_t end = nul ? velk::field_length(line, kAscLineSize) : kAscLineSize;
        for (int i = 0; i < 10; ++i) {
            if (kSymbol[i].from - 1 >= end) break;
            if (!blank(line, kSymbol[i])) r.columns |= 1 << i;
        }
        r.easting = rf(line, kSymbol[0], ok);
        r.northing = rf(line, kSymbol[1], ok);
        std::memcpy(r.number, line + 26, 16);
        // Read as a double, so that a value with a fraction or above 19999 can be told apart and
        // costs bit 3 as well as the line.
        double symbol = 0;
        if (!real_field(line, kSymbol[3], symbol)) ok = false;
        r.code = nf(line, kSymbol[4], ok);
        r.width_factor = ff(line, kSymbol[5], ok);
        r.height_factor = ff(line, kSymbol[6], ok);
        r.angle = rf(line, kSymbol[7], ok);
        std::memcpy(r.remark, line + 112, 80);
        // A symbol needs a place: either both coordinates or a point number.
        if ((r.columns & 3) != 3 && (r.columns & 4) == 0) rc = -3;
        if (symbol < 0 || symbol > kMaxSymbol || symbol != std::trunc(symbol)) {
            r.columns &= ~(1 << 3);
            rc = -3;
        } else {
            r.symbol = static_cast<int16_t>(symbol);
        }
        if (blank(line, kSymbol[9])) r.columns &= ~(1 << 9);
        // The path bit set by the column scan is dropped and decided anew by the symbol number: a
        // path beside a number other than 0 is ignored.
        r.columns &= ~(1 << 8);
        // A blank symbol column also reads as 0 and so needs a path; without one the line is
        // refused.
        if (rc == 0 && r.symbol == 0) {
            set_path(r, velk::field_string(line + 80, 31));
            if (path_of(r).empty())
                rc = -3;
            else
                r.columns |= 1 << 8;
        } else {
            set_path(r, "");
        }
        return ok ? rc : -3;
    }
    // Bits 0 to 7. Path and remark have no columns here, so bits 8 and 9 stay clear until
    // `symbol_path` adds the former.
    r.columns = 0xFF;
    r.easting = rf(line, {1, 12}, ok);
    r.northing = rf(line, {13, 12}, ok);
    std::memcpy(r.number, line + 24, 12);
    r.code = nf(line, {41, 4}, ok);
    r.width_factor = ff(line, {45, 8}, ok);
    // The layout has one factor, used in both directions.
    r.height_factor = r.width_factor;
    r.angle = rf(line, {53, 7}, ok);
    // A field that cannot be read leaves its -1, while a blank one becomes 0.
    double low = -1, high = -1;
    const bool low_ok = real_field(line, {37, 4}, low);
    const bool high_ok = real_field(line, {60, 5}, high);
    set_path(r, "");
    // A large number stands at column 60, with -1 (older writers: 0) in the
    // small field; it must lie in 10000 to 19999.
    const bool large = high_ok && high >= 10000 && high <= kMaxSymbol && high == std::trunc(high);
    const bool at_sixty = !blank(line, {60, 5}) && low_ok && (low == -1 || low == 0);
    // With -1 at column 37 and 12345 at column 60 the symbol is 12345. With 500 at column 37 it is
    // 500, even if column 60 holds 12000. If the small field is unreadable, a valid large one
    // still counts. With -1 and 50 neither branch applies and the line is refused.
    if (at_sixty ? large : (large && !(low_ok && low >= 0 && low <= 9999))) {
        r.symbol = static_cast<int16_t>(high);
    } else if (!at_sixty && low_ok && low >= 0 && low <= 9999 && low == std::trunc(low)) {
        r.symbol = static_cast<int16_t>(low);
    } else {
        r.columns &= ~(1 << 3);
        return -3;
    }
    if (!ok) return -3;
    // A return of 1 tells the caller that the record is sound but still lacks its path.
    return r.symbol == 0 ? 1 : 0;
}

int16_t format_symbol(const AscSymbol& in, bool header, char* line) {
    AscSymbol r = in;
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    const bool has_path = !path_of(r).empty();
    if (header) {
        if (velk::field_length(r.number, 16) == 0) r.columns &= ~(1 << 2);
        if (!has_path) r.columns &= ~(1 << 8);
        if (velk::field_length(r.remark, 80) == 0) r.columns &= ~(1 << 9);
        const auto on = [&](int f) { return (r.columns & (1 << f)) != 0; };
        // Both factors are required, and either the two coordinates or a point number, which is
        // also what the reader asks for.
        if (!on(5) || !on(6) || (!(on(0) && on(1)) && !on(2))) return -3;
        if (on(3) && (r.symbol < 0 || r.symbol > kMaxSymbol)) return -3;
        // The symbol number alone decides on the path, as for the reader.
        if (on(3) && r.symbol == 0 && !on(8)) return -3;
        if (on(0)) out.real(kSymbol[0], r.easting, 4);
        if (on(1)) out.real(kSymbol[1], r.northing, 4);
        if (on(2)) out.text(kSymbol[2], r.number, 16);
        if (on(3)) out.integer(kSymbol[3], r.symbol);
        if (on(4)) out.integer(kSymbol[4], r.code);
        // Factors of 1000 or more give up a decimal to stay within eight columns: -1234.5 needs
        // nine characters with three decimals but eight with two.
        const auto factor = [&](Col c, float v) {
            out.real(c, static_cast<double>(v), std::fabs(v) >= 1000.0f ? 2 : 3);
        };
        factor(kSymbol[5], r.width_factor);
        factor(kSymbol[6], r.height_factor);
        if (on(7)) out.real(kSymbol[7], r.angle, 2);
        if (on(8) && r.symbol == 0) {
            const std::string p = path_of(r);
            out.text(kSymbol[8], p.data(), static_cast<int32_t>(p.size()));
        }
        if (on(9)) out.text(kSymbol[9], r.remark, 80);
        return out.status();
    }
    // Bits 0 to 5 and 7. The height factor, bit 6, is not asked for because only the width factor
    // is written, and the reader uses it for both.
    const int32_t required = 0x3F | 0x80;
    if ((r.columns & required) != required || r.symbol < 0 || r.symbol > kMaxSymbol) return -3;
    // Symbol 0 needs a path, yet this line has no column for it: the caller has to write the path
    // separately.
    if (r.symbol == 0 && ((r.columns & 0x100) == 0 || !has_path)) return -3;
    out.real({1, 12}, r.easting, 3);
    out.real({13, 12}, r.northing, 3);
    out.point_number({25, 12}, r.number, sizeof r.number);
    // The small field holds four digits. From 10000 on it gets -1 and the number moves to column
    // 60, the pair that `parse_symbol` recognises as a large number.
    if (r.symbol <= 9999) {
        out.integer({37, 4}, r.symbol);
    } else {
        out.integer({37, 4}, -1);
        out.integer({60, 5}, r.symbol);
    }
    out.integer({41, 4}, r.code);
    out.real({45, 8}, static_cast<double>(r.width_factor), 2);
    out.real({53, 7}, r.angle, 2);
    return out.status();
}

namespace {
constexpr Col kText[13] = {{1, 12}, {14, 12}, {27, 12}, {40, 12}, {53, 16}, {70, 6},   {77, 6},
                           {84, 7}, {92, 7},  {100, 4}, {105, 4}, {110, 6}, {117, 120}};
constexpr double kPi = 3.14159265358979323846;

// Attributes use bits up to 18, too many for `nf`, so this reads a whole number in the 32-bit
// range. A bad field clears `ok` and gives 0.
int32_t attribute_field(const char* line, Col c, bool& ok) {
    double v = 0;
    if (!real_field(line, c, v) || v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0) {
        ok = false;
        return 0;
    }
    return static_cast<int32_t>(v);
}
}  // namespace

int16_t parse_text(const char* line, AscText& r) {
    bool ok = true;
    // Past a NUL nothing counts; without one, the fields after the last
    // character are blank anyway.
    const bool nul = std::memchr(line, '\0', kAscLineSize) != nullptr;
    const int32_t end = nul ? velk::field_length(line, kAscLineSize) : kAscLineSize;
    for (int i = 0; i < 13; ++i) {
        if (kText[i].from - 1 >= end) break;
        if (!blank(line, kText[i])) r.columns |= 1 << i;
    }
    r.easting = rf(line, kText[0], ok);
    r.northing = rf(line, kText[1], ok);
    r.reference_easting = rf(line, kText[2], ok);
    r.reference_northing = rf(line, kText[3], ok);
    std::memcpy(r.reference_number, line + 52, 16);
    r.width = ff(line, kText[5], ok);
    r.height = ff(line, kText[6], ok);
    r.angle = rf(line, kText[7], ok);
    r.slant = rf(line, kText[8], ok);
    r.code = nf(line, kText[9], ok);
    // A blank font means 1 and a blank attribute 5, not the usual 0. Their bits in `columns` stay
    // clear, so a caller can still see that they were defaults.
    r.font = blank(line, kText[10]) ? int16_t{1} : nf(line, kText[10], ok);
    r.attribute = blank(line, kText[11]) ? 5 : attribute_field(line, kText[11], ok);
    std::memcpy(r.text, line + 116, 120);
    if (!ok) return -3;
    // Attribute bit 11 says that the text hangs on a reference, so both reference coordinates or a
    // reference number must be there.
    if ((r.attribute & (1 << 11)) && (r.columns & 0xC) != 0xC && (r.columns & 0x10) == 0) return -3;
    return 0;
}

// One text takes two lines: `first` holds the numbers, `second` its 120 characters. The position
// comes either as offsets from the reference, multiplied by `scale` and turned by the angle, or
// directly from columns 77 to 100; attribute bit 18 decides which.
int16_t parse_text_old(const char* first, const char* second, float scale, AscText& r) {
    bool ok = true;
    r.reference_easting = rf(first, {1, 12}, ok);
    r.reference_northing = rf(first, {13, 12}, ok);
    double off_e = rf(first, {25, 6}, ok);
    double off_n = rf(first, {31, 6}, ok);
    r.width = ff(first, {37, 6}, ok);
    r.height = ff(first, {43, 6}, ok);
    r.angle = rf(first, {49, 7}, ok);
    r.slant = rf(first, {56, 7}, ok);
    r.code = nf(first, {63, 4}, ok);
    r.font = nf(first, {67, 4}, ok);
    int32_t attribute = attribute_field(first, {71, 6}, ok);
    const double pe = rf(first, {77, 12}, ok);
    const double pn = rf(first, {89, 12}, ok);
    std::memcpy(r.reference_number, first + 100, 12);
    std::memcpy(r.text, second, 120);
    if (!ok || attribute < -32768) return -3;
    // A negative value is a 16-bit pattern with its top bit set. The mask keeps that pattern
    // without its upper extension and drops bits 7 and 10 to 13: -1 becomes 50047. Bit 18 is then
    // clear, so such a text always takes the offset branch.
    if (attribute < 0) attribute &= 0xC37F;
    r.columns = 0x1FFF;
    if ((attribute & (1 << 18)) == 0) {
        // Has to come before the low bits are tested. An attribute of 0 with no offset gets all
        // four of them, while one with an offset keeps 0 and so keeps its offset.
        if (attribute == 0 && off_e == 0.0 && off_n == 0.0) attribute = 15;
        off_e *= static_cast<double>(scale);
        off_n *= static_cast<double>(scale);
        // With bit 7 both offsets count, whatever the low bits say; the bit has then done its work
        // and is removed. Without it, either of bits 0 and 1 cancels the easting offset and either
        // of bits 2 and 3 the northing offset.
        if (attribute & (1 << 7)) {
            attribute &= ~(1 << 7);
        } else {
            if (attribute & 3) off_e = 0.0;
            if (attribute & 12) off_n = 0.0;
        }
        // Angles are in gon, 200 to the half circle, and turn clockwise, hence the minus sign.
        // With angle 100 and an easting offset of 2, the text lands 2 below the reference in
        // northing with its easting unchanged.
        const double a = -r.angle * kPi / 200.0;
        r.easting = r.reference_easting + off_e * std::cos(a) - off_n * std::sin(a);
        r.northing = r.reference_northing + off_e * std::sin(a) + off_n * std::cos(a);
        attribute |= 1 << 11;
        // Bit 13 always follows the width here: set for width 0, cleared for any other, whatever
        // the line said.
        if (r.width == 0.0f)
            attribute |= 1 << 13;
        else
            attribute &= ~(1 << 13);
        attribute &= ~(1 << 16);
    } else {
        // The bit only describes how the line is laid out. It is taken off here, and `format_text`
        // puts it back when it writes this layout.
        attribute &= ~(1 << 18);
        r.easting = pe;
        r.northing = pn;
    }
    r.attribute = attribute;
    // All 13 bits were set in advance, so the fields that may be empty have to give theirs back.
    if (velk::field_length(r.reference_number, 16) == 0) r.columns &= ~(1 << 4);
    if (velk::field_length(r.text, 120) == 0)
        r.columns &= ~(1 << 12);
    else
        escape_at(r.text, 120);
    return 0;
}

int16_t format_text(const AscText& r, bool header, char* line, char* second) {
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    // Blanked in both layouts; with header the text stands in `line` and this one stays empty.
    std::memset(second, ' ', kAscLineSize);
    const auto on = [&](int f) { return (r.columns & (1 << f)) != 0; };
    if (header) {
        if (!on(0) || !on(1) || !on(5) || !on(6) || !on(12) || velk::field_length(r.text, 120) == 0) return -3;
        const bool referenced = (r.attribute & (1 << 11)) != 0;
        // Checked only for referenced texts, by the same rule as in `parse_text`. For others,
        // reference values in the record are left out of the line without an error.
        if (referenced && !(on(2) && on(3)) && !on(4)) return -3;
        out.real(kText[0], r.easting, 4);
        out.real(kText[1], r.northing, 4);
        if (referenced && on(2)) out.real(kText[2], r.reference_easting, 4);
        if (referenced && on(3)) out.real(kText[3], r.reference_northing, 4);
        if (referenced && on(4)) out.text(kText[4], r.reference_number, 16);
        out.real(kText[5], static_cast<double>(r.width), 2);
        out.real(kText[6], static_cast<double>(r.height), 2);
        if (on(7)) out.real(kText[7], r.angle, 2);
        if (on(8)) out.real(kText[8], r.slant, 2);
        if (on(9)) out.integer(kText[9], r.code);
        if (on(10)) out.integer(kText[10], r.font);
        // The mask removes bits 7 and 10 and everything above bit 16, and with them the two that
        // steer the position in the headerless layout, 7 and 18.
        if (on(11)) out.integer(kText[11], r.attribute & 0x1FB7F);
        out.text(kText[12], r.text, 120);
        return out.status();
    }
    if ((r.columns & 0x1FFF) != 0x1FFF) return -3;
    out.real({1, 12}, r.reference_easting, 3);
    out.real({13, 12}, r.reference_northing, 3);
    // The offsets are 0 because the finished position follows at column 77. Bit 18, added to the
    // attribute below, tells the reader to use that position and not compute one.
    out.real({25, 6}, 0.0, 2);
    out.real({31, 6}, 0.0, 2);
    out.real({37, 6}, static_cast<double>(r.width), 2);
    out.real({43, 6}, static_cast<double>(r.height), 2);
    out.real({49, 7}, r.angle, 2);
    out.real({56, 7}, r.slant, 2);
    out.integer({63, 4}, r.code);
    out.integer({67, 4}, r.font);
    out.integer({71, 6}, r.attribute | (1 << 18));
    out.real({77, 12}, r.easting, 3);
    out.real({89, 12}, r.northing, 3);
    out.point_number({101, 12}, r.reference_number, sizeof r.reference_number);
    std::memcpy(second, r.text, 120);
    return out.status();
}

int16_t parse_tree(const char* line, bool header, AscTree& r) {
    const Col* c = header ? kTree : kTreeOld;
    bool ok = true;
    int16_t rc = 0;
    if (header) {
        // Past a NUL nothing counts; without one, the fields after the last
        // character are blank anyway.
        const bool nul = std::memchr(line, '\0', kAscLineSize) != nullptr;
        const int32_t end = nul ? velk::field_length(line, kAscLineSize) : kAscLineSize;
        for (int i = 0; i < 13; ++i) {
            if (c[i].from - 1 >= end) break;
            if (!blank(line, c[i])) r.columns |= 1 << i;
        }
    } else {
        // Starts with every field present, including those this layout lacks; they keep the zeros
        // of `ASC_BAMINI`. Blank numbers and unusable sizes take their bits back below.
        r.columns = 0x1FFF;
    }
    r.easting = rf(line, c[0], ok);
    r.northing = rf(line, c[1], ok);
    std::memcpy(r.number, line + c[2].from - 1, static_cast<size_t>(c[2].width));
    r.code = nf(line, c[3], ok);
    r.attribute1 = nf(line, c[4], ok);
    r.crown = ff(line, c[6], ok);
    r.trunk = ff(line, c[7], ok);
    std::memcpy(r.remark, line + c[12].from - 1, 80);
    if (header) {
        r.attribute2 = nf(line, c[5], ok);
        for (int i = 0; i < 4; ++i) r.reserved[i] = ff(line, c[8 + i], ok);
        // Both attributes and the four reserved values must be 0 with header. Another value costs
        // its bit and the line, but stays in the record for the caller to see.
        const bool nonzero[6] = {r.attribute1 != 0,     r.attribute2 != 0,     r.reserved[0] != 0.0f,
                                 r.reserved[1] != 0.0f, r.reserved[2] != 0.0f, r.reserved[3] != 0.0f};
        const int bits[6] = {4, 5, 8, 9, 10, 11};
        for (int i = 0; i < 6; ++i)
            if (nonzero[i]) {
                r.columns &= ~(1 << bits[i]);
                rc = -3;
            }
    } else {
        // The column was still read above, so text that is no number in it fails the line; its
        // value is not used.
        r.attribute1 = 0;
        if (blank(line, c[2])) r.columns &= ~(1 << 2);
        if (velk::field_length(r.remark, 80) > 0) escape_at(r.remark, 80);
    }
    // Zero, blank and negative sizes are all refused. The same goes for the trunk below.
    if (!(r.crown > 0.0f)) {
        r.columns &= ~(1 << 6);
        rc = -3;
    }
    if (!(r.trunk > 0.0f)) {
        r.columns &= ~(1 << 7);
        rc = -3;
    }
    return ok ? rc : -3;
}

int16_t format_tree(const AscTree& in, bool header, char* line) {
    AscTree r = in;
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    if (header) {
        // The number must be there even when coordinates are given; the headerless form further
        // down asks for the coordinates as well.
        const int32_t required = (1 << 2) | (1 << 6) | (1 << 7);
        if ((r.columns & required) != required) return -3;
        if (velk::field_length(r.remark, 80) == 0) r.columns &= ~(1 << 12);
        const auto on = [&](int f) { return (r.columns & (1 << f)) != 0; };
        if (on(0)) out.real(kTree[0], r.easting, 4);
        if (on(1)) out.real(kTree[1], r.northing, 4);
        out.text(kTree[2], r.number, 16);
        if (on(3)) out.integer(kTree[3], r.code);
        if (on(4)) out.integer(kTree[4], r.attribute1);
        if (on(5)) out.integer(kTree[5], r.attribute2);
        out.real(kTree[6], static_cast<double>(r.crown), 2);
        out.real(kTree[7], static_cast<double>(r.trunk), 2);
        for (int i = 0; i < 4; ++i)
            if (on(8 + i)) out.real(kTree[8 + i], static_cast<double>(r.reserved[i]), 3);
        if (on(12)) out.text(kTree[12], r.remark, 80);
        return out.status();
    }
    const int32_t required = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 6) | (1 << 7);
    if ((r.columns & required) != required) return -3;
    out.real(kTreeOld[0], r.easting, 3);
    out.real(kTreeOld[1], r.northing, 3);
    out.point_number(kTreeOld[2], r.number, sizeof r.number);
    out.integer(kTreeOld[3], r.code);
    // Matches the reader, which sets the first attribute to 0 whatever the column holds.
    out.integer(kTreeOld[4], 0);
    out.real(kTreeOld[6], static_cast<double>(r.crown), 2);
    out.real(kTreeOld[7], static_cast<double>(r.trunk), 2);
    out.text(kTreeOld[12], r.remark, 80);
    return out.status();
}

namespace {
constexpr Col kStroke[4] = {{1, 12}, {14, 12}, {27, 12}, {40, 12}};
constexpr Col kStrokeOld[4] = {{1, 12}, {13, 12}, {25, 12}, {37, 12}};
}  // namespace

// An empty line is not an error: it gives 0 with `flags` 0, and a code gives 0 with `flags` 1. On
// -3 the flags are left untouched.
int16_t parse_hatch_code(const char* line, AscHatchCode& r) {
    if (velk::field_length(line, kAscLineSize) == 0) {
        r.flags = 0;
        return 0;
    }
    bool ok = true;
    r.code = nf(line, {1, 6}, ok);
    if (!ok) return -3;
    r.flags = 1;
    return 0;
}

int16_t parse_hatch_stroke(const char* line, bool header, AscHatchStroke& r) {
    if (velk::field_length(line, kAscLineSize) == 0) {
        r.flags = 0;
        return 0;
    }
    const Col* c = header ? kStroke : kStrokeOld;
    bool ok = true;
    r.easting1 = rf(line, c[0], ok);
    r.northing1 = rf(line, c[1], ok);
    r.easting2 = rf(line, c[2], ok);
    r.northing2 = rf(line, c[3], ok);
    if (!ok) return -3;
    // One bit for each coordinate. They are set together, so a stroke is either complete or
    // absent, and `format_hatch_stroke` takes no other value.
    r.flags = 15;
    return 0;
}

int16_t format_hatch_code(const AscHatchCode& r, char* line) {
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    if (r.flags != 1) return -3;
    out.integer({1, 6}, r.code);
    return out.status();
}

int16_t format_hatch_stroke(const AscHatchStroke& r, bool header, char* line) {
    std::memset(line, ' ', kAscLineSize);
    Fields out(line);
    if (r.flags != 15) return -3;
    const Col* c = header ? kStroke : kStrokeOld;
    // Twelve columns with three decimals leave eight digits before the point: 12345678.123 just
    // fits, a longer value gives -3.
    out.real(c[0], r.easting1, 3);
    out.real(c[1], r.northing1, 3);
    out.real(c[2], r.easting2, 3);
    out.real(c[3], r.northing2, 3);
    return out.status();
}

}  // namespace sitelib

namespace {
// Common path of the read and write calls. `kind` names the type of file and `sub_kind` the record
// within it, such as 0 for a line point, 1 for a line group and 2 for a new line. The parameter
// block lives on the stack, so its address is good only during the call.
int16_t send_record(int16_t message, int16_t handle, const void* record, int16_t sub_kind, int16_t kind) {
    if (handle <= 0) return -1;
    sitelib::AscParams p{velk::to_addr(record), sub_kind, 0};
    return static_cast<int16_t>(POZ_CALL(message, handle, &p, &kind));
}
}  // namespace

// The empty state of a point: numbers and `columns` 0, text fields blank. The order matters, as
// the zeroing covers the whole record and would wipe the blanks.
int16_t ASC_PKTINI(const int16_t&, sitelib::AscPoint& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.number, ' ', sizeof r.number);
    std::memset(r.creator, ' ', sizeof r.creator);
    std::memset(r.changer, ' ', sizeof r.changer);
    std::memset(r.remark, ' ', sizeof r.remark);
    std::memset(r.point_kind, ' ', sizeof r.point_kind);
    return 0;
}
// Empties the record first, even when the handle is then refused, so nothing from an earlier read
// can remain in it.
int16_t ASC_PKTLES(const int16_t& ignored, const int16_t& handle, sitelib::AscPoint& r) {
    ASC_PKTINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscPoints);
}
int16_t ASC_PKTSHR(const int16_t&, const int16_t& handle, const sitelib::AscPoint& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscPoints);
}
int16_t ASC_POLINI(const int16_t&, sitelib::AscLinePoint& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.number, ' ', sizeof r.number);
    return 0;
}
int16_t ASC_POLLES(const int16_t& ignored, const int16_t& handle, sitelib::AscLinePoint& r) {
    ASC_POLINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscLines);
}
int16_t ASC_POLSHR(const int16_t&, const int16_t& handle, const sitelib::AscLinePoint& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscLines);
}
int16_t ASC_POLGRINI(const int16_t&, sitelib::AscLineGroup& r) {
    r.flags = 0;
    std::memset(r.name, ' ', sizeof r.name);
    r.number = 0;
    return 0;
}
int16_t ASC_POLGRLES(const int16_t& ignored, const int16_t& handle, sitelib::AscLineGroup& r) {
    ASC_POLGRINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 1, sitelib::kAscLines);
}
int16_t ASC_POLGRSHR(const int16_t&, const int16_t& handle, const sitelib::AscLineGroup& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 1, sitelib::kAscLines);
}
// Sends no record, only sub-kind 2, so the handler must not follow the address it gets.
int16_t ASC_POLNEU(const int16_t&, const int16_t& handle) {
    return send_record(sitelib::kAscMsgWrite, handle, nullptr, 2, sitelib::kAscLines);
}

// Copies a point into a database record when `direction` is 0 and back for any other value. The
// parameters after the two records change role with it: results in the first case, inputs in the
// second.
int16_t ASC_PKTDAT(const int16_t& direction, sitelib::AscPoint& a, int16_t& line_kind, ptbase::PKT_SATZ& p,
                   int16_t& position_system, int16_t& height_system, double& accuracy_easting,
                   double& accuracy_northing, double& accuracy_height) {
    const int16_t db = 0, ignored = 0;
    if (direction == 0) {
        // Has to come first: coordinates that the line did not give keep what this call puts
        // there.
        PDB_PINI(db, p);
        line_kind = a.line_kind;
        position_system = a.position_system;
        height_system = a.height_system;
        accuracy_easting = a.accuracy_easting;
        accuracy_northing = a.accuracy_northing;
        accuracy_height = a.accuracy_height;
        // Each direction copies by the size of its own target, so the number and remark arrays of
        // both records must have equal lengths.
        std::memcpy(p.number, a.number, sizeof p.number);
        std::memcpy(p.remark, a.remark, sizeof p.remark);
        p.code = a.code;
        p.mark_type = a.mark_kind;
        p.mark_depth = a.mark_depth;
        p.layer = a.layer;
        std::memcpy(p.create_user, a.creator, 2);
        p.create_date = a.creation_date;
        p.create_time = a.creation_time;
        std::memcpy(p.change_user, a.changer, 2);
        p.change_date = a.change_date;
        p.change_time = a.change_time;
        p.content = a.present;
        p.changed = a.changed;
        p.flags2 = a.active;
        p.protection = a.protection;
        // Coordinates are taken only if both columns were filled and `present` claims a position
        // as well. The height below follows the same double rule.
        if ((a.columns & 0x30) == 0x30 && (a.present & 16)) {
            p.origin_position = a.position_origin;
            p.easting = a.easting;
            p.northing = a.northing;
        }
        if ((a.columns & 0x40) && (a.present & 32)) {
            p.origin_height = a.height_origin;
            p.height = a.height;
        }
        return 0;
    }
    ASC_PKTINI(ignored, a);
    // The accuracies passed in are not copied in this direction; they remain 0 and their bits are
    // cleared below.
    a.line_kind = line_kind;
    a.position_system = position_system;
    a.height_system = height_system;
    std::memcpy(a.number, p.number, sizeof a.number);
    a.easting = p.easting;
    a.northing = p.northing;
    a.height = p.height;
    a.position_origin = p.origin_position;
    a.height_origin = p.origin_height;
    a.code = p.code;
    a.mark_kind = p.mark_type;
    a.mark_depth = p.mark_depth;
    a.layer = p.layer;
    std::memcpy(a.creator, p.create_user, 2);
    a.creation_time = p.create_time;
    a.creation_date = p.create_date;
    std::memcpy(a.changer, p.change_user, 2);
    a.change_time = p.change_time;
    a.change_date = p.change_date;
    a.present = p.content;
    a.changed = p.changed;
    a.active = p.flags2;
    a.protection = p.protection;
    std::memcpy(a.remark, p.remark, sizeof a.remark);
    // Starts from all 28 fields and removes the accuracies and the point kind, which nothing here
    // fills.
    int32_t bits = 0x0FFFFFFF & ~((1 << 7) | (1 << 8) | (1 << 9) | (1 << 27));
    if ((a.present & 16) == 0) bits &= ~((1 << 4) | (1 << 5));
    if ((a.present & 32) == 0) bits &= ~(1 << 6);
    // User, time and date stand or fall together: if the time or the date is 0, all three are left
    // out of the line.
    if (a.creation_time == 0 || a.creation_date == 0) bits &= ~((1 << 16) | (1 << 17) | (1 << 18));
    if (a.change_time == 0 || a.change_date == 0) bits &= ~((1 << 19) | (1 << 20) | (1 << 21));
    a.columns = bits;
    return 0;
}

// Writes one database point as a line of kind 1. A point that cannot be read gives -99, which
// keeps it apart from the -1 for a bad handle; otherwise the result is that of the write call.
int16_t ASC_PDBSHR(const int16_t& ignored, const int16_t& handle, const int32_t& index) {
    int16_t position = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    int16_t height = static_cast<int16_t>(PDB_INFO(int16_t{21}));
    ptbase::PKT_SATZ p;
    const int16_t db = 0;
    if (PDB_PLES(db, index, p) != 0) return -99;
    sitelib::AscPoint a;
    int16_t kind = 1;
    double ae = 0, an = 0, ah = 0;
    const int16_t to_ascii = 1;
    ASC_PKTDAT(to_ascii, a, kind, p, position, height, ae, an, ah);
    return ASC_PKTSHR(ignored, handle, a);
}

int16_t ASC_BAMINI(const int16_t&, sitelib::AscTree& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.number, ' ', sizeof r.number);
    std::memset(r.remark, ' ', sizeof r.remark);
    return 0;
}
int16_t ASC_BAMLES(const int16_t& ignored, const int16_t& handle, sitelib::AscTree& r) {
    ASC_BAMINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscTrees);
}
int16_t ASC_BAMSHR(const int16_t&, const int16_t& handle, const sitelib::AscTree& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscTrees);
}
int16_t ASC_BOEKDINI(const int16_t&, sitelib::AscHatchCode& r) {
    r.flags = 0;
    r.code = 0;
    return 0;
}
// Sub-kind 0 reads the code, while strokes use 1 under the same file kind, so the caller has to
// know which of the two comes next.
int16_t ASC_BOEKDLES(const int16_t& ignored, const int16_t& handle, sitelib::AscHatchCode& r) {
    ASC_BOEKDINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscHatching);
}
int16_t ASC_BOEKDSHR(const int16_t&, const int16_t& handle, const sitelib::AscHatchCode& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscHatching);
}
int16_t ASC_BOESHINI(const int16_t&, sitelib::AscHatchStroke& r) {
    r.flags = 0;
    r.easting1 = r.northing1 = r.easting2 = r.northing2 = 0.0;
    return 0;
}
int16_t ASC_BOESHLES(const int16_t& ignored, const int16_t& handle, sitelib::AscHatchStroke& r) {
    ASC_BOESHINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 1, sitelib::kAscHatching);
}
int16_t ASC_BOESHSHR(const int16_t&, const int16_t& handle, const sitelib::AscHatchStroke& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 1, sitelib::kAscHatching);
}
int16_t ASC_SYMINI(const int16_t&, sitelib::AscSymbol& r) {
    // The path keeps these zeros and gets no blanks, since `path_of` ends at the first NUL.
    std::memset(&r, 0, sizeof r);
    std::memset(r.number, ' ', sizeof r.number);
    std::memset(r.remark, ' ', sizeof r.remark);
    return 0;
}
int16_t ASC_SYMLES(const int16_t& ignored, const int16_t& handle, sitelib::AscSymbol& r) {
    ASC_SYMINI(ignored, r);
    return send_record(sitelib::kAscMsgRead, handle, &r, 0, sitelib::kAscSymbols);
}
int16_t ASC_SYMSHR(const int16_t&, const int16_t& handle, const sitelib::AscSymbol& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscSymbols);
}
int16_t ASC_TXTINI(const int16_t&, sitelib::AscText& r) {
    std::memset(&r, 0, sizeof r);
    std::memset(r.reference_number, ' ', sizeof r.reference_number);
    std::memset(r.text, ' ', sizeof r.text);
    return 0;
}
int16_t ASC_TXTLES(const int16_t& ignored, const int16_t& handle, float& scale, sitelib::AscText& r) {
    ASC_TXTINI(ignored, r);
    if (handle <= 0) return -1;
    // The third parameter carries the address of `scale`, where `send_record` puts 0. That is why
    // the call is built here, with the same handle check.
    sitelib::AscParams p{velk::to_addr(&r), 0, velk::to_addr(&scale)};
    int16_t kind = sitelib::kAscTexts;
    return static_cast<int16_t>(POZ_CALL(sitelib::kAscMsgRead, handle, &p, &kind));
}
int16_t ASC_TXTSHR(const int16_t&, const int16_t& handle, const sitelib::AscText& r) {
    return send_record(sitelib::kAscMsgWrite, handle, &r, 0, sitelib::kAscTexts);
}
