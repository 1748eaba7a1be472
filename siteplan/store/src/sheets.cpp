// Map sheets: the sheet file BLATTDEF.LAG, the sheet table in memory, the
// current sheet and the frames drawn for the sheets.
#include "sitelib/sheets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cad/cad.h"
#include "platform/files.h"
#include "runtime/fmtio.h"
#include "sheets_internal.h"
#include "sitelib/settings.h"
#include "store_internal.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"

namespace sitelib::store {
namespace {

// Loads the sheet file into a record table on first need, serves and edits the sheets there, and
// writes the table back as a whole. BLAT_STB is the hub for both directions; new records enter
// through BLT_EINF, which settles the name, and leave through read_sheet. A position holds only
// until the next insert or delete, so the editing functions set the current sheet anew. The
// current sheet is kept as a position and as a working copy, the block, which drawing and several
// getters use, so it must be loaded before them. Angles are radians in memory and gon in the file.
constexpr char kSheetFile[] = "BLATTDEF.LAG";
constexpr char kSheetFileNew[] = "BLATTDEF.NEU";
constexpr int32_t kSheetUnit = 21;
// Must stay column for column in step with kReadFormat: the scale is written 10 wide, while the
// reading skips the first 2 columns and takes 8. A scale therefore has to fit 8 characters, such
// as 999999.9, or its leading digits are lost on the way back.
constexpr char kWriteFormat[] = "(A12,F10.1,2F6.1,2F12.3,F8.3)";
constexpr char kReadFormat[] = "(A12,2X,F8.1,2F6.1,2F12.3,F8.3)";
// 200 / pi, as a full turn is 400 gon or 2 pi radians.
constexpr double kGonPerRadian = 63.66198;
constexpr int16_t kKeyExists = -804;
constexpr int16_t kSheetDisplayBit = 16384;
constexpr int16_t kTxtNotWritten = 23146;  // "Die Datei # kann nicht geschrieben werden!"

// The table handle is 0 while no table exists, and the current position is 0 while no sheet is
// chosen. The block is a copy: changing it changes neither the table nor the file, and loading
// another sheet for drawing overwrites it.
struct SheetState {
    int16_t table = 0;
    int16_t current = 0;
    SheetRecord block{};
    // The file could not be read to its end (a line or the file itself
    // that does not read): the table lacks sheets the file holds, so it is
    // never written over the file.
    bool partial = false;
};
SheetState& ss() {
    static SheetState s;
    return s;
}

// A negative answer means the handle no longer names a table; BLAT_STB relies on this to notice
// that its table is gone.
int16_t count_of(int16_t table) { return STB_INFO(table, int16_t{7}); }

// Leaves the record untouched when it answers false, so callers must not use it then. The bytes go
// through a raw buffer because the table holds the packed layout of pack_sheet, not the struct.
bool read_sheet(int16_t table, int16_t position, SheetRecord& s) {
    if (table <= 0 || position < 1) return false;
    uint8_t raw[kSheetRecordSize] = {};
    if (STB_LES(table, position, velk::to_addr(raw)) < 0) return false;
    unpack_sheet(raw, s);
    return true;
}

// Takes a field of fixed length that need not end in a zero byte. Trailing blanks go first, then
// everything from the first zero byte on; a field of blanks gives an empty string.
std::string trimmed(const char* text, int32_t n) {
    std::string s(text, static_cast<size_t>(std::max(n, 0)));
    const size_t end = s.find_last_not_of(' ');
    s.resize(end == std::string::npos ? 0 : end + 1);
    const size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
}

// Fills the whole target with blanks first, so a longer field has no old text behind the name. No
// zero byte is added, and the source must hold as many bytes as are copied, up to the full name
// length.
void copy_name(char* to, int32_t to_len, const char* from) {
    if (to == nullptr || to_len <= 0) return;
    std::memset(to, ' ', static_cast<size_t>(to_len));
    std::memcpy(to, from, static_cast<size_t>(std::min(to_len, kSheetNameLength)));
}

// The table, made on the first call.
int16_t table() {
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    return status == 0 ? handle : int16_t{0};
}

int16_t colour_of(int16_t mode) {
    switch (mode) {
        case 0: return 0;
        case 2: return 5;
        case 10: return 6;
        default: return 1;
    }
}

// A negative mode leaves the drawing colour as it is. Sheet sizes are multiplied by scale / 100: a
// width of 60 at scale 1000 is drawn 600 long. sheet_frame uses the same factor, so a change here
// belongs there too.
void draw_frame(const SheetRecord& s, int16_t mode) {
    if (mode >= 0) GRFARB(colour_of(mode));
    const double f = static_cast<double>(s.scale) / 100.0;
    const auto c = static_cast<float>(std::cos(s.angle)), sn = static_cast<float>(std::sin(s.angle));
    LGR_KAST(s.x, s.y, c, sn, static_cast<float>(s.width * f), static_cast<float>(s.height * f));
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    // Share of the way along the segment where the point projects; a segment of no length gives 0
    // and so the distance to its start. The clamp keeps the foot on the segment: for (5,3) against
    // (0,0)-(4,0) the share is 20 / 16 = 1.25, cut to 1, and the distance is hypot(1,3), about
    // 3.16.
    double t = l2 > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void defaults(float& scale, double& angle, float& width, float& height, double& x, double& y) {
    scale = 1000.0f;
    angle = 0.0;
    width = height = 1.0f;
    x = y = 0.0;
}

}  // namespace

// Only forgets the handle and the current sheet, without deleting the table object. The next
// access finds handle 0 and reads the file again.
void reset_sheets() { ss() = SheetState{}; }
void clear_current_sheet() { ss().current = 0; }

// The position is set even when the answer is false. The record comes fresh from the table, so
// changes made only to the block do not show here.
bool current_sheet(SheetRecord& sheet, int16_t& position) {
    SheetState& s = ss();
    position = s.current;
    if (s.current < 1 || !read_sheet(table(), s.current, sheet)) return false;
    return true;
}

namespace {
// The table written to the sheet file; false, after telling the user,
// when it could not be (the file stays as it was).
bool write_back() {
    int16_t handle = 0, count = 0, status = 0;
    if (BLAT_STB(int16_t{1}, handle, count, status) == 0) return true;
    const int16_t kind = velk::msgbox::kKindError, position = 4000, help = 0, object = 0;
    const int16_t length = static_cast<int16_t>(sizeof kSheetFile - 1);
    MLD_ALLG(kind, position, kTxtNotWritten, kSheetFile, length, length, help, object);
    return false;
}
// Moves position, block and remembered name together, and only after the record was read; on a
// failed read the former current sheet stays. The remembered name lets BLT_COM32 find the sheet
// again when no position is set.
void make_current(int16_t position) {
    SheetState& s = ss();
    SheetRecord r;
    if (!read_sheet(s.table, position, r)) return;
    s.current = position;
    s.block = r;
    char remembered[kSheetNameLength];
    std::memcpy(remembered, r.name, sizeof remembered);
    LAG_BLTNAM(int16_t{2}, remembered, kSheetNameLength);
}
}  // namespace

// Guards the fixed column widths of the file before a sheet enters the table. A NaN fails each
// comparison and is refused as well. The angle needs only to be finite, since write_file brings it
// within one turn.
bool sheet_fits_file(const SheetRecord& sheet) {
    const auto corner = [](double v) { return v >= kSheetCornerLow && v <= kSheetCornerHigh; };
    return sheet.scale <= kSheetScaleLimit && sheet.width <= kSheetSizeLimit && sheet.height <= kSheetSizeLimit &&
           corner(sheet.x) && corner(sheet.y) && std::isfinite(sheet.angle);
}

// The argument may come back with a changed name, because BLT_EINF normalises it and adds a suffix
// to a duplicate.
int16_t replace_current_sheet(SheetRecord& sheet) {
    if (!sheet_fits_file(sheet)) return kSheetDoesNotFit;
    SheetState& s = ss();
    const int16_t t = table();
    SheetRecord old;
    if (t <= 0 || s.current < 1 || !read_sheet(t, s.current, old)) return -1;
    // The old record has to go before the new one comes in: otherwise a sheet that keeps its name
    // would collide with itself and be stored as NAME_1.
    if (STB_LOE(t, s.current) < 0) return -1;  // never the sheet twice
    int16_t position = 0;
    const int16_t rc = BLT_EINF(t, position, sheet);
    // Zero means the name was blank after normalising, which is turned into -1 here because 0 is
    // this function's answer for success.
    if (rc <= 0) {
        // The old record goes back as it was.
        uint8_t raw[kSheetRecordSize];
        pack_sheet(old, raw);
        const int16_t back = STB_SHR(t, int16_t{0}, velk::to_addr(raw));
        if (back > 0) make_current(back);
        return rc < 0 ? rc : int16_t{-1};
    }
    // The new name may sort elsewhere, so the position from the insert replaces the old one. If
    // the file cannot be written, the change still stays in the table.
    make_current(position);
    return write_back() ? int16_t{0} : kSheetNotWritten;
}

int16_t add_sheet(SheetRecord& sheet) {
    if (!sheet_fits_file(sheet)) return kSheetDoesNotFit;
    const int16_t t = table();
    if (t <= 0) return -1;
    int16_t position = 0;
    const int16_t rc = BLT_EINF(t, position, sheet);
    // Passes on 0 for a blank name and a negative code for a refused insert; in both cases neither
    // the file nor the current sheet is touched.
    if (rc <= 0) return rc;
    const bool written = write_back();
    // Done whether or not the file was written, as the sheet is in the table by now and the insert
    // may have shifted the former current position.
    make_current(position);
    return written ? position : kSheetNotWritten;
}

int16_t delete_current_sheet() {
    SheetState& s = ss();
    const int16_t t = table();
    // Without a current sheet nothing is deleted, but the table is still written back. When the
    // delete itself fails, the current sheet stays chosen.
    if (t > 0 && s.current >= 1 && STB_LOE(t, s.current) < 0) return kSheetNotWritten;
    s.current = 0;
    return write_back() ? int16_t{0} : kSheetNotWritten;
}

}  // namespace sitelib::store

namespace sitelib {

// Fixed layout of 48 bytes: name at 0, three 4-byte floats at 12, 16 and 20, three 8-byte doubles
// at 24, 32 and 40. It does not depend on struct padding, and unpack_sheet must mirror each
// offset.
void pack_sheet(const SheetRecord& s, uint8_t out[kSheetRecordSize]) {
    std::memcpy(out, s.name, kSheetNameLength);
    velk::put_f32(out + 12, s.scale);
    velk::put_f32(out + 16, s.width);
    velk::put_f32(out + 20, s.height);
    velk::put_f64(out + 24, s.x);
    velk::put_f64(out + 32, s.y);
    velk::put_f64(out + 40, s.angle);
}

void unpack_sheet(const uint8_t in[kSheetRecordSize], SheetRecord& s) {
    std::memcpy(s.name, in, kSheetNameLength);
    s.scale = velk::get_f32(in + 12);
    s.width = velk::get_f32(in + 16);
    s.height = velk::get_f32(in + 20);
    s.x = velk::get_f64(in + 24);
    s.y = velk::get_f64(in + 32);
    s.angle = velk::get_f64(in + 40);
}

// Four corners as x,y pairs, starting at the sheet's own corner and going counterclockwise. The
// second lies along the width, the third and fourth add the height at a right angle. With scale
// 1000, size 60 by 40, angle 0 and corner (0,0) they are (0,0), (600,0), (600,400), (0,400).
void sheet_frame(const SheetRecord& s, double p[8]) {
    const double f = static_cast<double>(s.scale) / 100.0;
    const double c = std::cos(s.angle), sn = std::sin(s.angle);
    const double w = s.width * f, h = s.height * f;
    p[0] = s.x;
    p[1] = s.y;
    p[2] = p[0] + w * c;
    p[3] = p[1] + w * sn;
    p[4] = p[2] - h * sn;
    p[5] = p[3] + h * c;
    p[6] = p[0] - h * sn;
    p[7] = p[1] + h * c;
}

}  // namespace sitelib

using namespace sitelib::store;
using sitelib::SheetRecord;

namespace sitelib::store {
namespace {
// The table written to the sheet file under a new name and put in place in
// one step; false when that failed (the file is as it was).
bool write_file(int16_t table, int16_t n) {
    // Written under a new name and put in place in one step: a failed
    // write leaves the sheets as they were.
    bool exists = false;
    int32_t unit = 0;
    rt::inquire_file(kSheetFileNew, exists, unit);
    // A leftover from an interrupted write has to go, because the file is opened as "NEW" below.
    if (exists) (void)plat::file_delete(kSheetFileNew);  // the write below makes it anew and answers
    // No sheets means no file: BLAT_STB takes a missing file as a complete, empty table, so
    // deleting it reads back the same.
    if (n == 0) {
        rt::inquire_file(kSheetFile, exists, unit);
        if (exists && plat::file_delete(kSheetFile) != 0) return false;
        return true;
    }
    if (rt::open(kSheetUnit, kSheetFileNew, "NEW") != rt::kOk) return false;
    bool written = true;
    // The counter is wider than the int16_t count, so it can pass 32767 without overflow.
    for (int32_t i = 1; i <= n && written; ++i) {
        SheetRecord r;
        if (!read_sheet(table, i, r)) continue;
        // Within one turn: the reading drops a sheet beyond 400 gon.
        const double gon = std::fmod(100.0 - r.angle * kGonPerRadian, 400.0);
        written = rt::write(kSheetUnit, kWriteFormat,
                            {rt::arg(static_cast<const char*>(r.name), sitelib::kSheetNameLength), rt::arg(r.scale),
                             rt::arg(r.width), rt::arg(r.height), rt::arg(r.x), rt::arg(r.y), rt::arg(gon)}) == rt::kOk;
    }
    // The close stands first in the condition so that it also runs after a failed write; the other
    // way round the unit would stay open. A failing close counts as a failed write.
    written = rt::close(kSheetUnit) == rt::kOk && written;
    if (!written || plat::file_replace(kSheetFileNew, kSheetFile) != 0) {
        // Best effort: the failure is answered; the sheet file is untouched.
        (void)plat::file_delete(kSheetFileNew);
        return false;
    }
    return true;
}
}  // namespace
}  // namespace sitelib::store

// Mode 0 answers the number of sheets, mode 1 writes the file and answers 0 when that worked.
// Either mode first makes the table if there is none. Callers should look at the status, since an
// answer of 0 also comes with status -1 when no table could be made.
int16_t BLAT_STB(const int16_t& mode, int16_t& handle, int16_t& count, int16_t& status) {
    SheetState& s = ss();
    if (s.table > 0 && count_of(s.table) < 0) s.table = 0;  // the object is gone
    if (s.table <= 0) {
        // Set before anything can fail, so each early return below already carries the failure
        // answers.
        status = -1;
        handle = count = 0;
        const int16_t t = STB_NEU(int16_t{0}, "BLT ", 4, int16_t{sitelib::kSheetRecordSize}, int16_t{3},
                                  int16_t{sitelib::kSheetNameLength}, int16_t{0}, int16_t{0});
        if (t < 1) return 0;
        // Read to its end, or the table lacks sheets of the file; a table
        // that memory cut short is not kept (the next call reads again).
        bool whole = false, refused = false;
        // Starts as "not found" so that an exception out of the open itself does not lead to
        // closing a unit that was never opened.
        int32_t opened = rt::kErrFileNotFound;
        try {
            opened = rt::open(kSheetUnit, kSheetFile, "OLD");
            // A missing file counts as read whole: there is nothing to lose, and the table may
            // later be written as a new file. Any other open error leaves the table marked
            // partial.
            whole = opened == rt::kErrFileNotFound;
            for (bool reading = opened == rt::kOk; reading;) {
                SheetRecord r{};
                std::memset(r.name, ' ', sizeof r.name);
                double gon = 0.0;
                const int32_t got =
                    rt::read(kSheetUnit, kReadFormat,
                             {rt::arg(r.name, sitelib::kSheetNameLength), rt::arg(r.scale), rt::arg(r.width),
                              rt::arg(r.height), rt::arg(r.x), rt::arg(r.y), rt::arg(gon)});
                if (got != rt::kOk) {
                    // Only the end of the file means that it was read completely. A line that does
                    // not read ends the loop too, and the table keeps the sheets before it but is
                    // marked partial.
                    whole = got == rt::kEof;
                    break;
                }
                // Records with a scale or size below 1, or an angle beyond one turn, are passed
                // over and the reading goes on.
                if (r.scale < 1.0f || r.width < 1.0f || r.height < 1.0f || gon < -400.0 || gon > 400.0) continue;
                // The file counts from the y axis clockwise, memory from the x axis
                // counterclockwise: 100 gon becomes 0, 0 gon becomes pi / 2, and -100 gon becomes
                // pi. write_file does the reverse.
                r.angle = (100.0 - gon) / kGonPerRadian;
                int16_t position = 0;
                const int16_t in = BLT_EINF(t, position, r);
                // A name still taken after all suffixes only skips that sheet. Any other negative
                // code means the table cannot take records, and the half-filled table is thrown
                // away below.
                refused = in < 0 && in != kKeyExists;
                reading = !refused;
            }
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        if (opened == rt::kOk) rt::close(kSheetUnit);
        if (refused) {
            POZ_LOE(t);
            s.table = 0;
            return 0;
        }
        s.table = t;
        s.partial = !whole;
    }
    handle = s.table;
    status = 0;
    count = std::max<int16_t>(count_of(s.table), 0);
    if (mode == 1) {
        const int16_t n = count_of(s.table);
        if (n < 0) return n;
        // A write that fails, or that would drop sheets the table could not
        // read, leaves the file as it was and is reported: status -1.
        const auto refused = [&status]() {
            status = -1;
            return int16_t{-1};
        };
        if (s.partial) return refused();
        try {
            if (!write_file(s.table, n)) return refused();
        } catch (const std::bad_alloc&) {
            // Memory refused on the way: the new file is not put in place.
            try {
                // Closing with "DELETE" removes the half-written new file. The close can run out
                // of memory itself, hence the inner try.
                rt::close(kSheetUnit, "DELETE");
            } catch (const std::bad_alloc&) {}
            return refused();
        }
    }
    return mode == 0 ? count : int16_t{0};
}

// Reads the sheet file and writes it straight back, so that names normalised or made unique by
// BLT_EINF also stand in the file. A table already in memory is used as it is, not read again.
void BLAT_STB_NEU() {
    bool exists = false;
    int32_t unit = 0;
    // Without memory to look the file is left as it is.
    try {
        rt::inquire_file(kSheetFile, exists, unit);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!exists) return;
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    // A file the table could not take whole stays as it is.
    if (status == 0 && !ss().partial) (void)BLAT_STB(int16_t{1}, handle, count, status);
}

// Answers the new position, 0 for a blank name, or the negative code of the insert. The name in
// the caller's record is overwritten with the one last tried, which is the stored name on success.
int16_t BLT_EINF(const int16_t& handle, int16_t& position, SheetRecord& sheet) {
    position = 0;
    char key[sitelib::kSheetNameLength];
    std::memcpy(key, sheet.name, sizeof key);
    int16_t length = 0;
    NORMTX(key, sitelib::kSheetNameLength, int16_t{sitelib::kSheetNameLength}, length);
    if (length <= 0 || key[0] == ' ') return 0;
    std::memcpy(sheet.name, key, sizeof key);
    uint8_t raw[sitelib::kSheetRecordSize] = {};
    sitelib::pack_sheet(sheet, raw);
    int16_t rc = STB_SHR(handle, int16_t{0}, velk::to_addr(raw));
    const int16_t n = static_cast<int16_t>(trimmed(key, sitelib::kSheetNameLength).size());
    // Tries up to nine suffixes while the name is taken. PLAN becomes PLAN_1, then PLAN_2. With 11
    // characters there is room for the digit alone, and with 12 the last character gives way, so
    // ABCDEFGHIJKL becomes ABCDEFGHIJK1.
    for (char digit = '1'; rc == kKeyExists && digit <= '9'; ++digit) {
        char unique[sitelib::kSheetNameLength];
        std::memcpy(unique, key, sizeof unique);
        if (n < 11) {
            unique[n] = '_';
            unique[n + 1] = digit;
        } else {
            unique[11] = digit;
        }
        std::memcpy(sheet.name, unique, sizeof unique);
        sitelib::pack_sheet(sheet, raw);
        rc = STB_SHR(handle, int16_t{0}, velk::to_addr(raw));
    }
    if (rc > 0) position = rc;
    return rc;
}

void BLANZ(const int16_t&, int16_t& count, int16_t& status) {
    int16_t handle = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // no table: no sheets, counted 0
    status = 0;
}

// Loads a sheet into the block without making it current. On failure the block keeps its former
// content.
void BLZDAT(const int16_t&, const int16_t& position, const int16_t& handle, int16_t& status) {
    SheetRecord r;
    if (!read_sheet(handle, position, r)) {
        status = -1;
        return;
    }
    ss().block = r;
    status = 0;
}

void BLDIS(const int16_t& mode) { draw_frame(ss().block, mode); }

void BLALL(const int16_t& mode) {
    SheetState& s = ss();
    const int16_t t = table();
    if (t <= 0) return;
    const int16_t n = count_of(t);
    int16_t status = 0;
    for (int32_t i = 1; i <= n; ++i) {
        // The current sheet is left for last: its frame then lies over the others, and the block
        // ends up holding it again after the loop has loaded the other sheets into it.
        if (i == s.current) continue;
        BLZDAT(int16_t{0}, i, t, status);
        if (status == 0) BLDIS(mode);
    }
    if (s.current < 1) return;
    BLZDAT(int16_t{0}, s.current, t, status);
    if (status != 0 || mode < 0) return;
    // Mode 0 draws the current sheet in colour 0 like the rest; modes from 1 up give it colour 5
    // through mode 2. With a negative mode it is loaded but not drawn.
    BLDIS(mode >= 1 ? int16_t{2} : int16_t{0});
}

int16_t BL_ZSTA(const int16_t& mode, const int16_t& value, int16_t& status) {
    status = 0;
    int16_t mask = 0;
    LAG_DFLAG(int16_t{1}, mask);
    if (mode == 1) {
        // Only the lowest bit of the value counts, so 3 switches the display on and 2 switches it
        // off. The other bits of the mask belong to other settings and are kept.
        mask = static_cast<int16_t>((value & 1) != 0 ? (mask | kSheetDisplayBit) : (mask & ~kSheetDisplayBit));
        LAG_DFLAG(int16_t{2}, mask);
    }
    return (mask & kSheetDisplayBit) != 0 ? int16_t{1} : int16_t{0};
}

// Without a current sheet the name is blanked but the position keeps the caller's value. The name
// comes from the block, so it fits the position only while no other sheet has been loaded there.
void BLNAM(const int16_t&, int16_t& position, char* name, int32_t name_len) {
    const SheetState& s = ss();
    if (s.current < 1) {
        if (name != nullptr && name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
        return;
    }
    position = s.current;
    copy_name(name, name_len, s.block.name);
}

void BLDAT32(double& x, double& y, float& width, float& height, float& scale, double& angle) {
    const SheetState& s = ss();
    if (s.current < 1) return;
    x = s.block.x;
    y = s.block.y;
    width = s.block.width;
    height = s.block.height;
    scale = s.block.scale;
    // Given in gon as in the file, whereas BLTDIND and BLT_COM32 hand out radians. It is not
    // brought within one turn here.
    angle = 100.0 - s.block.angle * kGonPerRadian;
}

int16_t BLTINAM(const int16_t& mode, const char* name, int32_t name_len, int16_t& position) {
    position = 0;
    if (mode != 0) return -1;
    const int16_t t = table();
    if (t <= 0) return -1;
    // Only the bytes the caller's field holds are read.
    char key[sitelib::kSheetNameLength];
    // The search key has the full name length, so a shorter name must be padded with blanks as the
    // stored names are. It is not normalised as in BLT_EINF.
    std::memset(key, ' ', sizeof key);
    if (name != nullptr && name_len > 0)
        std::memcpy(key, name, static_cast<size_t>(std::min(name_len, sitelib::kSheetNameLength)));
    const int16_t p = STB_SUCH(t, velk::to_addr(key));
    if (p <= 0) return -1;
    position = p;
    return 0;
}

// Reads straight from the table and leaves the block and the current sheet alone. On failure the
// numbers get the default values, while the name field is not touched.
int16_t BLTDIND(const int16_t& mode, const int16_t& position, char* name, int32_t name_len, float& scale, double& angle,
                float& width, float& height, double& x, double& y) {
    SheetRecord r;
    if (mode != 0 || !read_sheet(table(), position, r)) {
        defaults(scale, angle, width, height, x, y);
        return -1;
    }
    copy_name(name, name_len, r.name);
    scale = r.scale;
    angle = r.angle;
    width = r.width;
    height = r.height;
    x = r.x;
    y = r.y;
    return 0;
}

int16_t BLTDNAM(const int16_t&, const char* name, int32_t name_len, float& scale, double& angle, float& width,
                float& height, double& x, double& y) {
    int16_t position = 0;
    if (BLTINAM(int16_t{0}, name, name_len, position) != 0) {
        defaults(scale, angle, width, height, x, y);
        return -1;
    }
    char found[sitelib::kSheetNameLength];
    return BLTDIND(int16_t{0}, position, found, sitelib::kSheetNameLength, scale, angle, width, height, x, y);
}

void BLT_COM32(const int16_t& mode, char* name, int32_t name_len, float& width, float& height, double& angle,
               float& scale, double& x, double& y) {
    SheetState& s = ss();
    const int16_t t = table();
    // Mode 1 chooses a sheet by name and fills none of the outputs. An unknown name changes
    // nothing and is not reported.
    if (mode == 1) {
        int16_t position = 0;
        if (BLTINAM(int16_t{0}, name, name_len, position) != 0) return;
        int16_t status = 0;
        BLZDAT(int16_t{0}, position, t, status);
        if (status != 0) return;
        s.current = position;
        char remembered[sitelib::kSheetNameLength];
        std::memcpy(remembered, s.block.name, sizeof remembered);
        LAG_BLTNAM(int16_t{2}, remembered, sitelib::kSheetNameLength);
        return;
    }
    if (mode != 0) return;
    // With no sheet chosen yet, the remembered name is looked up and its sheet loaded. The status
    // starts at -1, so a failed search and a failed load end in the same branch, which clears the
    // outputs and also the remembered name.
    if (s.current < 1) {
        char remembered[sitelib::kSheetNameLength];
        std::memset(remembered, ' ', sizeof remembered);
        LAG_BLTNAM(int16_t{1}, remembered, sitelib::kSheetNameLength);
        int16_t position = 0, status = -1;
        if (BLTINAM(int16_t{0}, remembered, sitelib::kSheetNameLength, position) == 0)
            BLZDAT(int16_t{0}, position, t, status);
        if (status != 0) {
            if (name != nullptr && name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
            width = height = scale = 0.0f;
            angle = x = y = 0.0;
            std::memset(remembered, ' ', sizeof remembered);
            LAG_BLTNAM(int16_t{2}, remembered, sitelib::kSheetNameLength);
            return;
        }
        s.current = position;
    }
    copy_name(name, name_len, s.block.name);
    width = s.block.width;
    height = s.block.height;
    angle = s.block.angle;
    scale = s.block.scale;
    x = s.block.x;
    y = s.block.y;
}

// Mode 1 reads and mode 2 sets, as in the three functions after it. Setting changes the block
// alone; the table and the file keep the old value.
void BLATT_BH(const int16_t& mode, float& value) {
    if (mode == 1) value = ss().block.height;
    if (mode == 2) ss().block.height = value;
}
void BLATT_BM(const int16_t& mode, float& value) {
    if (mode == 1) value = ss().block.scale;
    if (mode == 2) ss().block.scale = value;
}
void BLATT_IB(const int16_t& mode, int16_t& value) {
    if (mode == 1) value = ss().current;
    // Sets the bare position without checking it or loading the block, so the caller has to bring
    // the block in line, for instance with BLZDAT.
    if (mode == 2) ss().current = value;
}
void BLATT_BN(const int16_t& mode, char* value, int32_t value_len) {
    if (mode == 1) copy_name(value, value_len, ss().block.name);
    if (mode == 2 && value != nullptr) {
        char name[sitelib::kSheetNameLength];
        copy_name(name, sitelib::kSheetNameLength, "            ");
        // A negative length copies nothing and a long one is cut to the name length. Going through
        // the padded copy leaves blanks behind a short name instead of the rest of the old one.
        std::memcpy(name, value, static_cast<size_t>(std::clamp(value_len, 0, sitelib::kSheetNameLength)));
        std::memcpy(ss().block.name, name, sizeof name);
    }
}

// Finds a sheet by its border: a point well inside a frame does not count.
void BLT_RANDSU(const int16_t& handle, const int16_t& count, const double& x, const double& y, int16_t& position) {
    position = 0;
    const double tolerance = PIXFAK(int16_t{10});
    for (int32_t i = 1; i <= count; ++i) {
        SheetRecord r;
        if (!read_sheet(handle, i, r)) continue;
        double p[8];
        sitelib::sheet_frame(r, p);
        for (int k = 0; k < 4; ++k) {
            const int j = (k + 1) % 4;
            if (segment_distance(x, y, p[2 * k], p[2 * k + 1], p[2 * j], p[2 * j + 1]) <= tolerance) {
                position = i;
                // Leaves only the loop over the four edges, so the search goes on and, where
                // borders lie close together, the sheet with the highest position wins.
                break;
            }
        }
    }
}

// Compares whole names after GROSS has been applied to both, and answers found as 1 or 0. The
// lengths are compared first to save converting names that cannot match.
void BLT_NAMPRUEF(const int16_t&, const int16_t& handle, const char* name, int32_t name_len, int16_t& found) {
    found = 0;
    std::string wanted = trimmed(name, name_len);
    GROSS(wanted.data(), static_cast<int32_t>(wanted.size()), static_cast<int16_t>(wanted.size()));
    const int16_t n = count_of(handle);
    for (int32_t i = 1; i <= n; ++i) {
        SheetRecord r;
        if (!read_sheet(handle, i, r)) continue;
        std::string have = trimmed(r.name, sitelib::kSheetNameLength);
        if (have.size() != wanted.size()) continue;
        GROSS(have.data(), static_cast<int32_t>(have.size()), static_cast<int16_t>(have.size()));
        if (have == wanted) {
            found = 1;
            return;
        }
    }
}

// Gives new names to sheets whose names are equal once GROSS has been applied, and then writes the
// file even if nothing was renamed.
void BLT_KDAT(const int16_t&, int16_t& status) {
    status = 0;
    const int16_t t = table();
    if (t <= 0) {
        status = -1;
        return;
    }
    for (int32_t i = 1; i <= count_of(t); ++i) {
        SheetRecord a;
        if (!read_sheet(t, i, a)) continue;
        std::string first = trimmed(a.name, sitelib::kSheetNameLength);
        GROSS(first.data(), static_cast<int32_t>(first.size()), static_cast<int16_t>(first.size()));
        int k = 1;
        // The limit on k also ends the search, because each rename starts it again from the next
        // sheet.
        for (int16_t j = static_cast<int16_t>(i + 1); j <= count_of(t) && k <= 9; ++j) {
            SheetRecord b;
            if (!read_sheet(t, j, b)) continue;
            std::string second = trimmed(b.name, sitelib::kSheetNameLength);
            GROSS(second.data(), static_cast<int32_t>(second.size()), static_cast<int16_t>(second.size()));
            if (second != first) continue;
            std::string renamed = second;
            const char digit = static_cast<char>('0' + k);
            // The same suffix rule as in BLT_EINF, applied to the converted name: 12 characters
            // lose the last one, up to 10 get an underscore and the digit, and 11 get the digit
            // alone.
            if (renamed.size() >= 12)
                renamed = renamed.substr(0, 11) + digit;
            else if (renamed.size() <= 10)
                renamed += std::string("_") + digit;
            else
                renamed += digit;
            // Counted before the delete is tried, so a sheet that cannot be deleted uses up a
            // digit too.
            ++k;
            // Packed before the name changes, so the sheet can be put back exactly as it was.
            uint8_t before[sitelib::kSheetRecordSize];
            sitelib::pack_sheet(b, before);
            if (STB_LOE(t, j) < 0) continue;  // it keeps its name
            std::memset(b.name, ' ', sizeof b.name);
            std::memcpy(b.name, renamed.data(), std::min<size_t>(renamed.size(), sizeof b.name));
            uint8_t raw[sitelib::kSheetRecordSize];
            sitelib::pack_sheet(b, raw);
            // A sheet that cannot go in renamed goes back under its name.
            if (STB_SHR(t, int16_t{0}, velk::to_addr(raw)) < 0) (void)STB_SHR(t, int16_t{0}, velk::to_addr(before));
            j = i;  // the order changed: look again from the next sheet
        }
    }
    int16_t handle = 0, count = 0;
    (void)BLAT_STB(int16_t{1}, handle, count, status);  // its status argument answers
}
