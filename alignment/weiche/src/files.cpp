// The turnout files: opening (with conversion of older record forms),
// record access, the header record with tag and count, closing.
//
// Safety rules beyond the plain record routines:
// - A file is created only when no file of its name exists; one that is
//   there but cannot be opened is reported and left as it is.
// - A conversion writes the new tag only after every record has been
//   converted, so a file whose conversion stopped is converted again.
// - A failed write of a new record or a failed delete puts the count back.
// - A file is deleted at closing only when its count is 0 and it really
//   holds no turnout record, and never while it is kept open.
#include "weiche/files.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "block/mdb.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "record.h"
#include "runtime/fmtio.h"
#include "state.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/texts.h"
#include "weiche/designation.h"
#include "weiche/list.h"

namespace weiche {
namespace {

constexpr int16_t kTxtOpenError = 7806;
constexpr int16_t kTxtWriteError = 7807;
constexpr int16_t kTxtCloseError = 7808;
constexpr int16_t kTxtNoLibrary = 7809;
constexpr int16_t kTxtWrongLibrary = 7810;
constexpr int16_t kTxtFileNames = 7812;
constexpr int16_t kTxtProjectLabels = 23300;
constexpr int16_t kTxtLibraryLabels = 23301;

constexpr int32_t kHeaderRecord = 1;
constexpr int16_t kHeaderSize = 8;
constexpr int32_t kPathLength = 260;
constexpr int16_t kNoRecord = -250;
constexpr int16_t kNotFound = -240;
constexpr int16_t kWindowBit = 32;

constexpr char kProjectTag[4] = {'!', '0', '0', '5'};
constexpr char kLibraryTag[4] = {'!', '0', '0', '4'};
constexpr char kProjectOldTag[4] = {'!', '0', '0', '4'};
constexpr char kLibraryOldTag[4] = {'!', '0', '0', '3'};

TurnoutFile g_files[2];
int16_t g_list = 0;

void set_name(TurnoutFile& f, const char* name) { velk::set_field(f.name, kNameLength, name); }

const char* current_tag(int16_t file) { return file == kProject ? kProjectTag : kLibraryTag; }
int16_t record_size(int16_t file) { return file == kProject ? int16_t{kPweiSize} : int16_t{kBweiSize}; }

int16_t write_header(const TurnoutFile& f) {
    uint8_t h[kHeaderSize];
    std::memcpy(h, f.tag, 4);
    velk::put_le32(h + 4, static_cast<uint32_t>(f.count));
    int32_t number = kHeaderRecord;
    return MDB_SHR(int16_t{0}, f.handle, number, velk::to_addr(h), kHeaderSize, int16_t{0});
}

// Reads record 1; false when it is missing, of another size or holds a
// negative count.
bool read_header(TurnoutFile& f) {
    uint8_t h[kHeaderSize] = {};
    int16_t mode = 0, length = 0, flags = 0;
    int32_t number = kHeaderRecord;
    if (MDB_LES(mode, f.handle, number, velk::to_addr(h), kHeaderSize, length, flags) != 0) return false;
    if (length != kHeaderSize) return false;
    const int32_t count = velk::get_i32(h + 4);
    if (count < 0) return false;
    std::memcpy(f.tag, h, 4);
    f.count = count;
    return true;
}

void close_unwritten(TurnoutFile& f) {
    if (f.handle > 0) (void)MDB_ZU(int16_t{2}, f.handle);  // closed unwritten on purpose
    f.handle = 0;
}

// 1 the file is there, 0 it is not, -1 it cannot be told: never taken for
// missing, since a file made anew in its place would lose its turnouts.
int16_t exists(const char* name, int32_t length) {
    std::string copy(name, static_cast<size_t>(length));
    const int16_t found = FILEXI(copy.data(), length);
    return found == 1 || found == 0 ? found : int16_t{-1};
}

// A new file in the current folder with its header. 0, -1 or -2.
int16_t create(TurnoutFile& f, const char* tag) {
    const int16_t set = MDB_NEU(int16_t{1}, f.name, kNameLength, int16_t{1}, int16_t{0}, int16_t{0});
    if (set < 1) return -1;
    f.handle = set;
    f.count = 0;
    std::memcpy(f.tag, tag, 4);
    if (write_header(f) != 0) {
        close_unwritten(f);
        // Best effort: the creation fails with -2 either way.
        (void)C_UNLINK(f.name, kNameLength);
        return -2;
    }
    return 0;
}

int16_t read_status(int16_t st) {
    if (st == kNoRecord || st == kNotFound) return -1;
    return st < 0 ? int16_t{-3} : st;
}

// Reads a record of the file into the caller's buffer only when it is whole.
int16_t read_record(TurnoutFile& f, int16_t file, int16_t mdb_mode, int32_t& number, void* record) {
    uint8_t buffer[kPweiSize];
    const int16_t size = record_size(file);
    int16_t length = 0, flags = 0;
    const int16_t st = MDB_LES(mdb_mode, f.handle, number, velk::to_addr(buffer), size, length, flags);
    // The first turnout record missing while the file counts turnouts is a
    // damaged file, not a turnout that is not there.
    if (st == kNoRecord && mdb_mode == 0 && number == kHeaderRecord + 1 && f.count > 0) return -3;
    if (st != 0) return read_status(st);
    if (number <= kHeaderRecord) return -1;
    if (length != size) return -3;
    std::memcpy(record, buffer, static_cast<size_t>(size));
    f.last = number;
    return 0;
}

int16_t read_turnout(int16_t file, int16_t window, int16_t& mode, int32_t& number, void* record) {
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr || f->handle <= 0 || record == nullptr) return -1;
    switch (mode) {
        case 0:
            if (number < 2) return -1;
            return read_record(*f, file, 0, number, record);
        case 1: {
            mode = 2;
            if (f->count <= 0) return -1;
            // Stand on the header record, then walk: the walk ends at the
            // file's last record whatever the count says.
            uint8_t h[kHeaderSize];
            int16_t m = 0, length = 0, flags = 0;
            int32_t header = kHeaderRecord;
            const int16_t st = MDB_LES(m, f->handle, header, velk::to_addr(h), kHeaderSize, length, flags);
            if (st != 0) return read_status(st);
            int32_t n = 0;
            const int16_t r = read_record(*f, file, static_cast<int16_t>(2 | window), n, record);
            if (r == 0) number = n;
            return r;
        }
        case 2:
        case 3: {
            int32_t n = 0;
            const int16_t r = read_record(*f, file, static_cast<int16_t>(mode | window), n, record);
            if (r == 0) number = n;
            return r;
        }
        default: return -1;
    }
}

int16_t write_turnout(int16_t file, int32_t& number, const void* record) {
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr || f->handle <= 0 || record == nullptr) return -2;
    // Record 1 is the header: a turnout never goes there.
    if (number < 0 || number == kHeaderRecord) return -2;
    const bool is_new = number == 0;
    if (is_new) ++f->count;
    int16_t st = write_header(*f);
    if (st == 0) {
        int32_t n = number;
        if (file == kProject) {
            double box[4];
            record_box(record, box);
            st = MDB_SHRM(int16_t{0}, f->handle, n, velk::to_addr(record), kPweiSize, int16_t{0}, box);
        } else {
            st = MDB_SHR(int16_t{0}, f->handle, n, velk::to_addr(record), kBweiSize, int16_t{0});
        }
        if (st == 0) {
            number = n;
            f->last = n;
            return 0;
        }
    }
    if (is_new) {
        --f->count;
        write_header(*f);
    }
    return -2;
}

// Steps a walk over the file can take: one per record it holds, and one
// to find the end.
int32_t walk_limit(const TurnoutFile& f) {
    const int32_t records = MDB_INFO(int16_t{1}, f.handle);
    return records > 0 ? records + 1 : 1;
}

// The derived chord value of a record's values; may clear the straight length.
float derive(int16_t typ, float ngrf, float neil, float tla, float& d) {
    const bool b0 = bit(typ, 0), b1 = bit(typ, 1), b2 = bit(typ, 2), b3 = bit(typ, 3), b7 = bit(typ, 7);
    if (!b0 && b1 && b2) {
        const float result = std::fabs(d);
        d = 0;
        return result;
    }
    const double a = neil != 0 ? std::atan(1.0 / std::fabs(neil)) : std::acos(0.0);
    double result = std::fabs((std::fabs(d) + tla) * 2 * std::sin(a / 2));
    if (b0 && !b1 && b3 && !b2 && std::fabs(ngrf) > std::fabs(neil) && d == 0)
        result = std::sin(a) * tla;
    else if (b0 && b1 && !b2 && b7 && !b3)
        result = std::sin(a) * tla;
    return static_cast<float>(result);
}

// Converts the open file to the current tag. Records of the older form get
// their derived value; the tag goes out once the last record is done.
void convert(int16_t file) {
    TurnoutFile& f = *turnout_file(file);
    const char* old_form = file == kProject ? kProjectOldTag : kLibraryOldTag;
    const bool derive_values = std::memcmp(f.tag, old_form, 4) == 0;
    uint8_t buffer[kPweiSize];
    int16_t mode = 1, st = 0;
    int32_t number = 0;
    bool any = false;
    for (int32_t steps = walk_limit(f); steps > 0; --steps) {
        if (file == kProject)
            EWDINIP(buffer);
        else
            EWDINIB(buffer);
        st = file == kProject ? EW_LESP(int16_t{0}, mode, number, buffer) : EW_LESB(mode, number, buffer);
        if (st != 0) break;
        any = true;
        if (!derive_values) continue;
        if (file == kProject) {
            Pwei r = decode_pwei(buffer);
            r.wec = derive(r.wetyp, r.wengrf, r.weneil, r.wetla, r.wed);
            encode_pwei(r, buffer);
        } else {
            Bwei r = decode_bwei(buffer);
            r.wbc = derive(r.wbtyp, r.wbngrf, r.wbneil, r.wbtla, r.wbd);
            encode_bwei(r, buffer);
        }
        int32_t own = number;
        st = write_turnout(file, own, buffer);
        if (st != 0) break;
    }
    // A file without turnouts keeps its tag; a stopped conversion too.
    if (!any || st != -1) return;
    std::memcpy(f.tag, current_tag(file), 4);
    write_header(f);
}

int16_t open_project() {
    TurnoutFile& f = g_files[0];
    set_name(f, "PWEICHEN.MD7");
    const int16_t there = exists(f.name, kNameLength);
    if (there < 0) return -1;
    if (there == 0) {
        const int16_t st = create(f, kProjectTag);
        if (st != 0) return st;
    } else {
        const int16_t set = MDB_AUF(int16_t{1}, f.name, kNameLength);
        if (set < 1) return -1;
        f.handle = set;
        if (!read_header(f)) {
            close_unwritten(f);
            return -1;
        }
        if (std::memcmp(f.tag, kProjectTag, 4) != 0) convert(kProject);
    }
    f.last = 0;
    return 0;
}

int16_t open_library(bool create_missing) {
    TurnoutFile& f = g_files[1];
    set_name(f, "BWEICHEN.MD7");
    char name[kNameLength];
    std::memcpy(name, f.name, sizeof name);
    char path[kPathLength];
    const int16_t found = CPROJEKT(int16_t{3}, name, kNameLength, path, kPathLength);
    if (found < 0) {
        // Missing only when the lookup says so (no system folder, no file)
        // and the current folder holds none either: a lookup that failed
        // (refused memory, a folder that cannot be read) would have an
        // empty library made in the current folder in place of the one
        // that is there, beside it or in the system folder.
        if (found != -1 && found != -2) return -1;
        if (!create_missing) return -10;
        if (exists(f.name, kNameLength) != 0) return -1;
        const int16_t st = create(f, kLibraryTag);
        if (st != 0) return st;
    } else {
        const int32_t length = found < kPathLength ? found : kPathLength;
        const int16_t set = MDB_AUF(int16_t{1}, path, length);
        if (set < 1) return -10;
        f.handle = set;
        if (!read_header(f)) {
            close_unwritten(f);
            return -1;
        }
        if (std::memcmp(f.tag, kLibraryTag, 4) != 0) convert(kLibrary);
    }
    f.last = 0;
    return 0;
}

// Turnout records the file holds besides its header (table entries).
// A count that cannot be had counts as records held.
bool holds_turnouts(const TurnoutFile& f) { return MDB_INFO(int16_t{1}, f.handle) != 1; }

std::string file_description(int16_t file) {
    char field[46];
    std::memset(field, ' ', sizeof field);
    int16_t length = 0;
    PTZEIL(kTxtFileNames, field, sizeof field, int16_t{sizeof field}, length);
    const int offset = file == kProject ? 0 : 23;
    return velk::field_string(field + offset, 23);
}

void show(int16_t text, const std::string& insert) {
    const int16_t kind = velk::msgbox::kKindError, position = 0, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, text, insert.c_str(), static_cast<int32_t>(insert.size()), length, help, object);
}

}  // namespace

TurnoutFile* turnout_file(int16_t file) {
    if (file == kProject) return &g_files[0];
    if (file == kLibrary) return &g_files[1];
    return nullptr;
}

int16_t& list_handle() { return g_list; }

void reset() {
    for (TurnoutFile& f : g_files) f = TurnoutFile{};
    g_list = 0;
    reset_marker();
    drawing_switches() = 0;
    unread_switches() = -1;
}

}  // namespace weiche

using namespace weiche;

void EWAUF(const int16_t& flags, int16_t& status) {
    const int16_t file = (flags & 1) ? kProject : (flags & 2) ? kLibrary : int16_t{0};
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr) {
        status = -1;
        return;
    }
    if (f->handle > 0) {
        // Already open: the same file stays, the walk starts again.
        f->last = 0;
        status = 0;
        return;
    }
    try {
        status = file == kProject ? open_project() : open_library((flags & 4) != 0);
    } catch (const std::bad_alloc&) {
        // Refused memory (the export guard would leave the status as it
        // was): a file opened on the way is let go unwritten.
        if (f->handle > 0) close_unwritten(*f);
        status = -1;
    }
}

void EWZU(const int16_t& file, const int16_t& mode, int16_t& status) {
    status = 0;
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr || f->handle <= 0) return;
    // Refused memory is a failed header like any other: the file is still
    // closed, never kept open behind a forgotten handle.
    bool header_written = false, empty = false;
    try {
        header_written = write_header(*f) == 0;
        empty = f->count == 0 && !holds_turnouts(*f);
    } catch (const std::bad_alloc&) {
        header_written = false;
    }
    if (!header_written) status = -2;
    const int16_t mdb_mode = mode == 1 ? int16_t{2} : mode == 2 ? int16_t{1} : mode;
    const bool closed = MDB_ZU(mdb_mode, f->handle) == 0;
    if (!closed) status = -3;
    if (mode != 2) f->handle = 0;
    // Deleting a file that stays open would lose what is written next.
    if (empty && mode != 2 && (file == kLibrary || mode == 0 || mode == 1))
        (void)C_UNLINK(f->name, kNameLength);  // an empty file left behind holds no turnout
}

int32_t EW_HDRD(const int16_t& file, const int16_t& item, int32_t& value) {
    value = 0;
    const TurnoutFile* f = turnout_file(file);
    if (f != nullptr) {
        int32_t v = 0;
        if (item == 1) v = f->handle;
        if (item == 2) v = f->count;
        if (item == 3) v = f->last;
        if (v > 0) value = v;
    }
    return value != 0 ? 0 : -1;
}

void EW_DNAM(const int16_t& file, char* name, int32_t name_len) {
    velk::set_field(name, name_len, "");
    const TurnoutFile* f = turnout_file(file);
    if (f == nullptr) return;
    velk::set_field(name, name_len, std::string_view(f->name, kNameLength));
}

int16_t EW_LESP(const int16_t& flags, int16_t& mode, int32_t& record_number, void* record) {
    const int16_t window = (flags & 4) ? kWindowBit : int16_t{0};
    return read_turnout(kProject, window, mode, record_number, record);
}

int16_t EW_LESB(int16_t& mode, int32_t& record_number, void* record) {
    return read_turnout(kLibrary, 0, mode, record_number, record);
}

int16_t EW_SHRP(int32_t& record_number, const void* record) { return write_turnout(kProject, record_number, record); }

int16_t EW_SHRB(int32_t& record_number, const void* record) { return write_turnout(kLibrary, record_number, record); }

void EW_LOE(const int16_t& file, const int32_t& record_number, int16_t& status) try {
    status = 0;
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr || f->handle <= 0 || record_number <= kHeaderRecord) {
        status = -2;
        return;
    }
    --f->count;
    if (MDB_LOE(int16_t{0}, f->handle, record_number) != 0) {
        ++f->count;
        status = -2;
        return;
    }
    if (write_header(*f) != 0) status = -2;
} catch (const std::bad_alloc&) {
    status = -2;  // refused memory: the export guard would leave the status as it was
}

void EWDINIP(void* record) {
    if (record == nullptr) return;
    std::memset(record, 0, kPweiSize);
    encode_pwei(default_pwei(), record);
}

void EWDINIB(void* record) {
    if (record == nullptr) return;
    std::memset(record, 0, kBweiSize);
    encode_bwei(default_bwei(), record);
}

namespace {

// The labels of a record's fields, one line of the text each, in order.
class Labels {
  public:
    explicit Labels(int16_t text) : text_(text) {}
    std::string next() {
        char field[20];
        std::memset(field, ' ', sizeof field);
        int16_t length = 0;
        PTEXTZ(first_ ? text_ : int16_t{0}, field, sizeof field, int16_t{sizeof field}, length);
        first_ = false;
        if (length < 0) length = 0;
        return std::string(field, static_cast<size_t>(length < 20 ? length : 20));
    }

  private:
    int16_t text_;
    bool first_ = true;
};

// One protocol line: the label and the value in free format.
void emit(Labels& l, const rt::Arg& value) {
    char buffer[80];
    const std::string label = l.next();
    // Without memory for the line the protocol goes on without it, as every
    // protocol line of the library does.
    if (rt::write_internal(buffer, sizeof buffer, "*", {rt::arg(label), value}) != 0) return;
    velk::texts::protocol_line(velk::field_string(buffer, sizeof buffer));
}
void line(Labels& l, const double& v) { emit(l, rt::arg(v)); }
void line(Labels& l, const float& v) { emit(l, rt::arg(v)); }
void line(Labels& l, const int16_t& v) { emit(l, rt::arg(v)); }
void line(Labels& l, const char* text, int n) { emit(l, rt::arg(text, n)); }
void bits(Labels& l, int16_t word) {
    char field[20];
    std::memset(field, ' ', sizeof field);
    FORM_BIT2(field, sizeof field, word);
    line(l, field, velk::field_length(field, sizeof field));
}

}  // namespace

void EWDATP(const int16_t& file, const void* record) {
    if (record == nullptr) return;
    if (file == kProject) {
        const Pwei r = decode_pwei(record);
        Labels l(kTxtProjectLabels);
        line(l, r.wenr, 6);
        line(l, r.weanrs);
        line(l, r.weanrz);
        bits(l, r.wetyp);
        line(l, r.wesfo, 2);
        for (double v : {r.werw, r.wehw, r.weras, r.weraz, r.wetawi, r.werase}) line(l, v);
        for (float v : {r.wesua, r.wengrf, r.weneil, r.weneir, r.webla, r.wetla, r.wed, r.wes, r.wev, r.wegrs, r.wegri,
                        r.wegra, r.weabst})
            line(l, v);
        line(l, r.weutyp);
        line(l, r.wenrb);
        for (float v : {r.weulaa, r.weulae, r.wenei2}) line(l, v);
        line(l, r.weraz2);
        line(l, r.wegza);
        line(l, r.wec);
        line(l, r.wedwa);
        line(l, r.wetwa);
        bits(l, r.weflag);
        bits(l, r.wezflag);
    } else if (file == kLibrary) {
        const Bwei r = decode_bwei(record);
        Labels l(kTxtLibraryLabels);
        bits(l, r.wbtyp);
        line(l, r.wbsfo, 2);
        line(l, r.wbraz);
        for (float v : {r.wbngrf, r.wbneil, r.wbneir, r.wbbla, r.wbtla, r.wbd, r.wbs, r.wbgrs, r.wbgri, r.wbgra})
            line(l, v);
        line(l, r.wbnrb);
        for (float v : {r.wbulaa, r.wbulae, r.wbnei2}) line(l, v);
        line(l, r.wbraz2);
        line(l, r.wbc);
    }
}

void EWDERR(const int16_t& file, const int16_t& status) {
    switch (status) {
        case -1: show(kTxtOpenError, file_description(file)); break;
        case -2: show(kTxtWriteError, file_description(file)); break;
        case -3: show(kTxtCloseError, file_description(file)); break;
        case -10: show(kTxtNoLibrary, ""); break;
        case -11: show(kTxtWrongLibrary, ""); break;
        default: break;
    }
}

int16_t WNR_EXI(const char* number, int32_t number_len) {
    TurnoutFile& f = *turnout_file(kProject);
    char wanted[6];
    velk::set_field(wanted, 6,
                    std::string_view(number != nullptr ? number : "",
                                     number != nullptr && number_len > 0 ? static_cast<size_t>(number_len) : 0));
    const int32_t saved = f.last;
    int16_t found = 0, mode = 1;
    int32_t n = 0;
    uint8_t buffer[kPweiSize];
    for (int32_t steps = f.handle > 0 ? walk_limit(f) : 0; steps > 0; --steps) {
        const int16_t st = EW_LESP(int16_t{0}, mode, n, buffer);
        if (st == -3) continue;
        if (st != 0) break;
        const Pwei r = decode_pwei(buffer);
        if (!blank_number(r) && std::memcmp(r.wenr, wanted, 6) == 0 && n != saved) {
            found = 1;
            break;
        }
    }
    f.last = saved;
    return found;
}
