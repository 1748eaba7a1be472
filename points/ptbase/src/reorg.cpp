// The rebuild of the point store and its indexes, the data check, the
// progress display and the coordinate-system table.
//
// The rebuild writes a complete new set under work names of its own (never
// the conversion set's names) and only then puts each new file in place of
// the old one with one atomic replace; the old store is never deleted
// first, so an interrupted rebuild leaves the old store or the new one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "filesys/memmove.h"
#include "lookup_internal.h"
#include "numbers_internal.h"
#include "pdb_internal.h"
#include "pfile.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "screen/textwin.h"
#include "store_internal.h"
#include "support.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/ptext_screen.h"

using namespace ptbase;
namespace st = ptbase::store;
namespace pdb = ptbase::pdb;

namespace {

// Work set of the rebuild.
const char* const kWork[] = {"velkxreo.pks", "velkxreo.pkf", "velkxreo.pkn"};

int32_t g_err_counter = 0;  // last "ERR_" number given

// The data check's answer when a point could not be read or repaired.
constexpr int16_t kTextNotAllSound = 22471;

std::string name14(const std::string& name) {
    std::string f = name;
    f.resize(14, ' ');
    return f;
}

// Work files left behind are deleted again by the next rebuild.
void delete_work() {
    for (const char* n : kWork) (void)plat::file_delete(n);
}

// Creation dates from 2060 on are dates of the last century written with
// the wrong base: back by 80 years.
bool fix_create_date(int16_t& date) {
    const uint16_t d = static_cast<uint16_t>(date);
    if ((d >> 9) + 80 < 160) return false;
    date = static_cast<int16_t>(d - (80u << 9));
    return true;
}

bool has_nul(const char* text, int n) { return std::memchr(text, '\0', static_cast<size_t>(n)) != nullptr; }

bool normal(double v) {
    const int c = std::fpclassify(v);
    return c == FP_NORMAL || c == FP_ZERO;
}

// Checks and repairs a record read from the old store; `number` is the
// point's number as stored. 0 sound; -2 remark cleaned; -3 renamed; the
// record is marked deleted with -7 height, -8 not a number, -9 position,
// -10 no number could be given.
int check_record(PKS_SATZ& r, const std::string& number) {
    auto drop = [&r](int code) {
        r.status = static_cast<int16_t>(r.status | kStatusDeleted);
        return code;
    };
    if (!normal(r.easting) || !normal(r.northing) || !normal(r.height)) return drop(-8);
    if (r.easting < kMinPosition || r.easting > kMaxPosition || r.northing < kMinPosition || r.northing > kMaxPosition)
        return drop(-9);
    if (r.height < kMinHeight || r.height > kMaxHeight) return drop(-7);
    int result = 0;
    char key[16];
    if (make_key(0, number, key) < 0) {
        char err[16];
        const int16_t zero = 0;
        REO_ERR_PNR(zero, err, 16);
        if (make_key(1, std::string_view(err, 16), key) < 0) return drop(-10);
        result = -3;
    }
    std::memcpy(r.key, key, 16);
    if (has_nul(r.remark, 12)) {
        const int16_t len = 12;
        ASCIB(r.remark, len);
        if (result == 0) result = -2;
    }
    r.content = static_cast<int16_t>(r.content | kFieldNumber);
    r.flags2 = static_cast<int16_t>(r.flags2 | kFieldNumber);
    return result;
}

// The old store, read in runs of records.
struct OldStore {
    PositionedFile file;
    int16_t rev = 0;
    int32_t length = 0;
    int32_t records = 0;
    std::vector<uint8_t> buffer;
    int32_t first = 0;  // record index of buffer[0]
    int32_t count = 0;

    // Record i into `r` and its number as stored. 0, -3 version not read
    // here, -5 read failure, -7 index out of range.
    int read(int32_t i, PKS_SATZ& r, std::string& number) {
        if (i < 1 || i > kMaxRecords) return -7;
        if (i < first || i >= first + count) {
            const int32_t n = std::min<int32_t>(4096, records - i + 1);
            if (n < 1) return -5;
            buffer.resize(static_cast<size_t>(n) * static_cast<size_t>(length));
            const int64_t offset = kHeaderSize + static_cast<int64_t>(i - 1) * length;
            if (!file.read(offset, buffer.data(), static_cast<uint32_t>(buffer.size()))) {
                count = 0;
                return -5;
            }
            first = i;
            count = n;
        }
        const uint8_t* raw = buffer.data() + static_cast<size_t>(i - first) * static_cast<size_t>(length);
        if (rev >= 7510 && rev <= 7519) {
            st::record_from_bytes(raw, r);
            const auto empty = [](const char* u) {
                return (u[0] == ' ' || u[0] == '\0') && (u[1] == ' ' || u[1] == '\0');
            };
            if (empty(r.create_user)) std::memcpy(r.create_user, "--", 2);
            if (empty(r.change_user)) std::memcpy(r.change_user, "--", 2);
            char display[16];
            std::memcpy(display, r.key, 16);
            key_to_display(display);
            number.assign(display, 16);
        } else if (!pdb::converts_older() || !pdb::convert_older(rev, raw, r, number)) {
            return -3;
        }
        fix_create_date(r.create_date);
        r.layer = 0;
        return 0;
    }
};

// The new store, written in runs of records behind a header written last.
struct NewStore {
    PositionedFile file;
    std::vector<uint8_t> buffer;
    int64_t next = kHeaderSize;

    bool flush() {
        if (buffer.empty()) return true;
        const bool ok = file.write(next, buffer.data(), static_cast<uint32_t>(buffer.size()));
        next += static_cast<int64_t>(buffer.size());
        buffer.clear();
        return ok;
    }
    bool add(const PKS_SATZ& r) {
        uint8_t raw[kRecordSize];
        st::record_to_bytes(r, raw);
        buffer.insert(buffer.end(), raw, raw + kRecordSize);
        return buffer.size() < 256 * 1024 || flush();
    }
};

struct Progress {
    int16_t handle = 0;
    void open(int32_t total) {
        if (total > 0) handle = PRO_NEU(total);
    }
    void step() {
        const int32_t one = 1;
        if (handle > 0) PRO_INCR(handle, one);
    }
    void close() {
        const int16_t mode = 1;
        // The display only: the rebuild's answer is the result.
        if (handle > 0) (void)PRO_LOE(mode, handle);
        handle = 0;
    }
};

struct CopyResult {
    int result = 0;
    int32_t head = 0;
    int32_t points = 0;
    int32_t star = 0;
};

void copy_records(OldStore& old, NewStore* out, int16_t options, bool store, Progress& progress, CopyResult& c,
                  PKS_SATZ& r, std::string& number);

CopyResult copy(OldStore& old, NewStore* out, int16_t options) {
    CopyResult c;
    const bool store = (options & 0x0101) != 0;
    pdb::message(velk::msgbox::kKindOpen, 7030, nullptr, 0);
    Progress progress;
    progress.open(old.records / 250);
    PKS_SATZ r{};
    std::string number;
    // Memory refused on the way ends the copy as a failed one: the waiting
    // box and the progress window go all the same.
    try {
        copy_records(old, out, options, store, progress, c, r, number);
    } catch (const std::bad_alloc&) {
        c.result = -9;
    }
    progress.close();
    pdb::close_message();
    return c;
}

void copy_records(OldStore& old, NewStore* out, int16_t options, bool store, Progress& progress, CopyResult& c,
                  PKS_SATZ& r, std::string& number) {
    for (int32_t i = 1; i <= old.records; ++i) {
        if (old.read(i, r, number) != 0) {
            c.result = -9;
            break;
        }
        if (!(r.status & kStatusDeleted)) {
            if (check_record(r, number) != 0 && !store) {
                c.result = -9;
                break;
            }
        }
        if (!(r.status & kStatusDeleted) && (options & 0x0004)) {
            // A number that exists drops the point; a failed index write ends the rebuild.
            // A store not rebuilt cannot drop it: the full rebuild follows.
            const int16_t n = PKNNEU(r.key, 16, i);
            if (n == -1 && store) {
                r.status = static_cast<int16_t>(r.status | kStatusDeleted);
            } else if (n != 0) {
                c.result = -9;
                break;
            }
        }
        if (!(r.status & kStatusDeleted) && (options & 0x0002) && (r.content & kFieldPosition)) {
            const int16_t key = 4, flags = 0;
            const int16_t f = PKFNEU(key, +r.easting, +r.northing, flags, r.code, i);
            if (f != 0 && f != -15 && f != -16 && f != -17) {
                c.result = -9;
                break;
            }
        }
        if (!(r.status & kStatusDeleted)) {
            ++c.points;
            c.star = std::max(c.star, pdb::star_value(r.key));
        } else {
            r.link = c.head;
            c.head = i;
        }
        if (out != nullptr && !out->add(r)) {
            c.result = -9;
            break;
        }
        if (i % 250 == 0) {
            progress.step();
            if (pdb::ask_stop(7031)) {
                c.result = -19;
                break;
            }
        }
    }
}

bool open_file(PositionedFile& f, const std::string& name, bool create) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kReadWrite;
    spec.disposition = create ? plat::Disposition::kCreateAlways : plat::Disposition::kOpenExisting;
    f.handle = plat::file_open(name, spec);
    f.position = create ? 0 : -1;
    return f.open();
}

}  // namespace

void ptbase::pdb::reset_err_counter() { g_err_counter = 0; }

int16_t REO_ERR_PNR(const int16_t& mode, char* number, int32_t number_len) {
    velk::set_field(number, number_len, "");
    if (mode != 0) return -99;
    char text[32];
    for (int32_t tries = 0; tries < 99999999; ++tries) {
        g_err_counter = g_err_counter >= 99999999 ? 1 : g_err_counter + 1;
        std::snprintf(text, sizeof text, "ERR_%08d    ", static_cast<int>(g_err_counter));
        char key[16];
        if (!numindex_open() || make_key(1, std::string_view(text, 16), key) < 0 || PKN_SUCH(key, 16) <= 0) break;
    }
    velk::set_field(number, number_len, std::string_view(text, 16));
    return 0;
}

int16_t PDB_REORG(const int16_t& options_in) {
    if (!(options_in & 0x0107)) return 0;
    // A rebuilt store may drop or rename points: its indexes are rebuilt with it.
    const int16_t options = (options_in & 0x0101) ? static_cast<int16_t>(options_in | 0x0006) : options_in;
    const int base = pdb::state().base;
    if (base == 11) return -9;
    const std::string store = pdb::file_name(base), coord = pdb::file_name(base + 1),
                      numbers = pdb::file_name(base + 2);
    pdb::close_files();
    const bool rebuild_store = (options & 0x0101) != 0;
    if ((options & 0x0002) && plat::file_delete(coord) < -2) return -9;
    if ((options & 0x0004) && plat::file_delete(numbers) < -2) return -9;

    OldStore old;
    HD old_hd{};
    if (pdb::older_header(store, 1, old.rev, old.records, &old_hd) != 0 || old.records < 0) return -9;
    old.length = pdb::record_length(old.rev);
    if (!rebuild_store && old.rev != kStoreVersion) return -9;

    delete_work();
    NewStore out;
    // Memory refused on the way leaves neither file open.
    struct Closer {
        OldStore& old;
        NewStore& out;
        ~Closer() {
            // A new store left here is unfinished and deleted by the caller.
            if (out.file.open()) (void)plat::file_close(out.file.handle);
            out.file.handle = -1;
            old.file.close();
        }
    } closer{old, out};
    bool ready = open_file(old.file, store, false);
    if (ready && rebuild_store) ready = open_file(out.file, kWork[0], true);
    int16_t coord_open = -1, numbers_open = -1;
    if (ready && (options & 0x0002)) {
        const std::string n = name14(kWork[1]);
        const int16_t create = 1;
        coord_open = PKF_AUF_W(create, n.data(), 14);
        ready = coord_open == 0;
    }
    if (ready && (options & 0x0004)) {
        const std::string n = name14(kWork[2]);
        const int16_t create = 0;
        numbers_open = PKN_AUFI(create, n.data(), 14);
        ready = numbers_open == 0;
    }
    CopyResult c;
    c.result = -9;
    if (ready) c = copy(old, rebuild_store ? &out : nullptr, options);

    bool ok = c.result == 0;
    if (ok && !rebuild_store) {
        old_hd.sflg = static_cast<int16_t>(old_hd.sflg & ~(kRebuildCoordIndex | kRebuildNumberIndex));
        uint8_t raw[kHeaderSize];
        st::header_to_bytes(old_hd, raw);
        ok = old.file.write(0, raw, kHeaderSize) && plat::file_flush(old.file.handle) == 0;
    }
    if (ok && rebuild_store && old.rev < 7510) {
        // The site plan converts its coordinates by this point: a project
        // file that does not take it keeps the earlier store (the next
        // opening tries again). A store without a project file has no
        // site plan to carry it.
        char project[] = "VELK7.PRD";
        const int16_t there = FILEXI(project, sizeof project - 1);
        if (there < 0) ok = false;  // not looked at (memory refused): not known to be absent
        if (there == 1) {
            uint8_t centre[16];
            velk::put_f64(centre, old_hd.centre_easting);
            velk::put_f64(centre + 8, old_hd.centre_northing);
            const int16_t kind = 2, record = 20202, length = sizeof centre;
            ok = CNF_SHR(kind, record, velk::to_addr(centre), length) >= 0;
        }
    }
    if (ok && rebuild_store) {
        HD hd{};
        std::memcpy(hd.kenn, "PS", 2);
        hd.rev = kStoreVersion;
        hd.nstz4 = old.records;
        hd.ler4 = c.head;
        hd.npkt4 = c.points;
        hd.strn4 = c.star;
        hd.centre_easting = old_hd.centre_easting;
        hd.centre_northing = old_hd.centre_northing;
        hd.date = old_hd.date;
        hd.time = old_hd.time;
        hd.koz = old_hd.koz;
        hd.naz = old_hd.naz;
        hd.position_system = 1;
        hd.height_system = 2;
        uint8_t raw[kHeaderSize];
        st::header_to_bytes(hd, raw);
        ok = out.flush() && out.file.write(0, raw, kHeaderSize) && plat::file_flush(out.file.handle) == 0;
    }
    const int16_t zero = 0;
    if (coord_open == 0 && PKF_ZU_W(zero, nullptr, 0) != 0) ok = false;
    if (numbers_open == 0 && PKN_ZUI(zero) != 0) ok = false;
    if (out.file.open() && plat::file_close(out.file.handle) != 0) ok = false;
    out.file.handle = -1;
    old.file.close();

    // The new files take the places of the old ones, the store first: a
    // store without its indexes is rebuilt at the next open, never an old
    // store with new indexes.
    if (ok && rebuild_store) ok = plat::file_replace(kWork[0], store) == 0;
    if (ok && (options & 0x0002)) ok = plat::file_replace(kWork[1], coord) == 0;
    if (ok && (options & 0x0004)) ok = plat::file_replace(kWork[2], numbers) == 0;
    if (!ok) {
        delete_work();
        return static_cast<int16_t>(c.result == 0 ? -9 : c.result);
    }

    int16_t sflg = 0;
    const std::string sn = name14(store), fn = name14(coord), nn = name14(numbers);
    const int16_t open_existing = 2;
    if (PKS_AUFI(zero, sn.data(), 14, sflg) != 0) return -9;
    if (PKF_AUF_W(open_existing, fn.data(), 14) != 0) {
        PKS_ZUI(zero);
        return -9;
    }
    if (PKN_AUFI(open_existing, nn.data(), 14) != 0) {
        PKF_ZU_W(zero, nullptr, 0);
        PKS_ZUI(zero);
        return -9;
    }
    if (options & 0x0004) {
        const int16_t mode = 1;
        if (MVW_SET(mode) < 0) return -9;
    }
    return 0;
}

// Progress display.

int16_t PRO_NEU(const int32_t& total) {
    if (total <= 0) return -99;
    const int16_t row = 16, column = 1000, height = 2, width = 57, colour = 7, opts = 1;
    // A window that did not open is not closed: that would close the caller's.
    if (SWIND(row, column, height, width, colour, opts) <= 0) return -99;
    const int16_t ignored = 0, bar_row = 1, bar_column = 1, length = 50;
    const int16_t handle = PROZ_INI(ignored, total, bar_row, bar_column, length);
    if (handle <= 0) {
        RWIND();
        return -99;
    }
    const int16_t one = 1;
    const int16_t title_row = 0, title = 7004;
    PTEXTV(title_row, one, title);
    return handle;
}

namespace {
ptbase::PdbProgressHook g_progress_hook = nullptr;
}  // namespace

void ptbase::set_pdb_progress_hook(PdbProgressHook hook) { g_progress_hook = hook; }

int16_t PRO_INCR(const int16_t& handle, const int32_t& steps) {
    if (handle <= 0 || steps <= 0) return -99;
    if (g_progress_hook != nullptr) g_progress_hook(handle, steps);
    const int16_t add = 0;
    PROZ_ADD(add, handle, steps);
    return 0;
}

int16_t PRO_LOE(const int16_t& mode, const int16_t& handle) {
    if (mode < 0 || mode > 1 || handle <= 0) return -99;
    if (mode == 1) {
        const int16_t complete = 1;
        const int32_t one = 1;
        PROZ_ADD(complete, handle, one);
    }
    const int16_t remove = 0;
    PROZ_END(remove, handle);
    RWIND();
    return 0;
}

// The coordinate-system table.

namespace {

constexpr int kSystemRecord = 184;

void system_record(uint8_t* r, int16_t number, int text_no, int16_t kind, const double bounds[4]) {
    std::memset(r, 0, kSystemRecord);
    velk::put_le16(r, static_cast<uint16_t>(number));
    std::memset(r + 2, ' ', 8);
    std::memset(r + 10, ' ', 40);
    const std::string name = text(text_no);
    std::memcpy(r + 10, name.data(), std::min<size_t>(name.size(), 40));
    std::memset(r + 50, ' ', 100);
    velk::put_le16(r + 150, static_cast<uint16_t>(kind));
    for (int i = 0; i < 4; ++i) velk::put_f64(r + 152 + 8 * i, bounds[i]);
}

}  // namespace

int16_t PDB_KOSY_INI(const int16_t& mode) {
    if (mode != 0) return -99;
    const std::string name = "KORSYS.STB";
    plat::FileInfo info;
    if (plat::file_info(name, info) == 0) return 0;
    std::string field = name;
    field.push_back('\0');
    const int16_t file_table = 1, length = kSystemRecord, key_type = 1, key_length = 2, key_offset = 0, none = 0;
    int16_t handle = STB_NEU(file_table, field.data(), static_cast<int32_t>(field.size()), length, key_type, key_length,
                             key_offset, none);
    if (handle <= 0) {
        // A half-made table is not left; one that stays is made again next time.
        (void)plat::file_delete(name);
        return -99;
    }
    velk::runinfo::ProjectCoords box{};
    PRJKORINFO(1, velk::to_addr(&box));
    const double position[4] = {box.min_east, box.min_north, box.max_east, box.max_north};
    const double zero_bounds[4] = {0.0, 0.0, 0.0, 0.0};
    uint8_t record[kSystemRecord];
    bool ok = true;
    const int16_t insert = 0;
    system_record(record, 1, 7010, 1, position);
    ok = STB_SHR(handle, insert, velk::to_addr(record)) > 0 && ok;
    system_record(record, 2, 7011, 4, zero_bounds);
    ok = STB_SHR(handle, insert, velk::to_addr(record)) > 0 && ok;
    const int16_t write_back = 0;
    if (STB_ZU(write_back, handle) < 0) ok = false;
    if (!ok) {
        // Best effort: the failure is answered either way.
        (void)plat::file_delete(name);
        return -99;
    }
    return 1;
}

// The data check.

int16_t PDB_PRUE(const int16_t& mode) {
    if (mode != 0) return -99;
    const int16_t points_code = 5;
    const int32_t n = PDB_INFO(points_code);
    if (n < 1) return 1;
    if (pdb::message(velk::msgbox::kKindQuestion, 7005, &n, 1) != velk::msgbox::kResultYes) return -99;
    Progress progress;
    if (n > 5000) progress.open(n / 500);
    int32_t examined = 0, dates = 0, remarks = 0, layers = 0;
    bool stopped = false;
    // A point that could not be read or repaired: the data are not sound.
    bool failed = false;
    const int16_t forward = 1, db = 0;
    int32_t index = PDB_PIDX(forward, 0, "", 0);
    for (; index > 0; index = PDB_PIDX(forward, index, "", 0)) {
        PKS_SATZ r{};
        if (st::read_record(index, r) != 0) {
            failed = true;
            continue;
        }
        ++examined;
        // Each repair writes through the single-field routines, so a repaired
        // point carries its change stamp and changed-fields bits; later steps
        // read what the earlier ones wrote.
        if (has_nul(r.remark, 12)) {
            char cleaned[12];
            std::memcpy(cleaned, r.remark, 12);
            const int16_t len = 12;
            ASCIB(cleaned, len);
            // Protection guards a remark against edits, not against repair.
            if (pdb::write_remark(index, cleaned, 12, true) == 0)
                ++remarks;
            else
                failed = true;
        }
        if (fix_create_date(r.create_date)) {
            int16_t time = r.create_time, date = r.create_date;
            char user[2] = {r.create_user[0], r.create_user[1]};
            const int16_t set_creation = 11;
            if (PDB_PTDU(set_creation, index, time, date, user, 2) == 0)
                ++dates;
            else
                failed = true;
        }
        if (r.layer != 0) {
            PKT_SATZ p{};
            bool reset = false;
            if (PDB_PLES(db, index, p) == 0) {
                p.layer = 0;
                const int16_t options = 0;
                reset = PDB_PSHR(options, p.content, index, p) >= 0;
            }
            if (reset)
                ++layers;
            else
                failed = true;
        }
        if (examined % 500 == 0) {
            progress.step();
            if (pdb::ask_stop(0)) {
                stopped = true;
                break;
            }
        }
    }
    progress.close();
    if (stopped) return 0;
    // The walk ends past the last record (-3); anything else is a read error.
    if (index != -3) failed = true;
    if (failed) {
        pdb::message(3, kTextNotAllSound, &examined, 1);
    } else if (dates + remarks + layers == 0) {
        pdb::message(3, 7006, &examined, 1);
    } else {
        const int32_t values[4] = {examined, dates, remarks, layers};
        pdb::message(3, 7007, values, 4);
    }
    return 1;
}
