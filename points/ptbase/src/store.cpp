// The point store file. Invariants:
// - The file is open (handle > 0) exactly while the advisory lock is held;
//   the lock is taken before the header is read, so a store in use by
//   another program is refused and never mistaken for one left by a crash.
// - The header counts live in memory and reach the file only at close; the
//   first change of an open writes "IA" to the file (and flushes it) before
//   any record, the close flushes the records before it writes "PS".
// - The cache holds the last record read or written of this open store; it
//   and the mark flag are cleared on every open and close, and a failed
//   write empties the cache, so it never serves data the file lacks.
// - Offsets are 64-bit: 52 + 134 x (index - 1) reaches past 2 GiB.
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "numbers_internal.h"
#include "pfile.h"
#include "platform/filelock.h"
#include "platform/files.h"
#include "ptbase/store.h"
#include "screen/textout.h"
#include "store_internal.h"
#include "support.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"

namespace ptbase::store {
namespace {

// The single instance g is shared by the functions here, so there is at most one open store at a
// time. Closing resets file, lock, cache_index and marked, while hd, opening and older keep their
// last values until the next open or store_reset.
struct State {
    PositionedFile file;
    // 0 means no lock is held; close_file tests for a positive value before it unlocks.
    int32_t lock = 0;
    HD hd{};
    PKS_SATZ cache{};
    // 0 means the cache is empty. Records are numbered from 1, so 0 can never match a requested
    // index.
    int32_t cache_index = 0;
    // True once "IA" has been written and synced in this open, so later calls of mark() return
    // without touching the disk.
    bool marked = false;
    // Taken at the first open and reused by later ones, because closing does not clear the taken
    // flag.
    OpeningValues opening;
    OlderCursor older;
};

State g;

// Indexes start at 1: record 1 lies at 52, right behind the header, record 2 at 186, record 3 at
// 320. The operands are widened before the multiplication, since a 32-bit product could overflow.
// The offset of index n + 1 is also the smallest size of a file holding n records, which
// counts_fit_file uses.
int64_t record_offset(int32_t index) {
    return kHeaderSize + static_cast<int64_t>(kRecordSize) * (static_cast<int64_t>(index) - 1);
}

bool read_at(int64_t offset, uint8_t* buf, uint32_t count) { return g.file.read(offset, buf, count); }
bool write_at(int64_t offset, const uint8_t* buf, uint32_t count) { return g.file.write(offset, buf, count); }

// Must stay the exact mirror of decode_header. The casts to unsigned keep the bit pattern, so a
// negative value such as -1 is stored as FFFF and comes back as -1.
void encode_header(const HD& h, uint8_t* p) {
    std::memcpy(p, h.kenn, 2);
    velk::put_le16(p + 2, static_cast<uint16_t>(h.rev));
    velk::put_le32(p + 4, static_cast<uint32_t>(h.nstz4));
    velk::put_le32(p + 8, static_cast<uint32_t>(h.ler4));
    velk::put_le32(p + 12, static_cast<uint32_t>(h.strn4));
    velk::put_le32(p + 16, static_cast<uint32_t>(h.npkt4));
    velk::put_f64(p + 20, h.centre_easting);
    velk::put_f64(p + 28, h.centre_northing);
    // The order of this list is the order in the file: eight words of 2 bytes from offset 36 fill
    // the header up to byte 52. Swapping two names swaps their places on disk.
    const int16_t words[] = {h.sflg, h.date, h.time, h.koz, h.naz, h.position_system, h.height_system, h.spare};
    for (int i = 0; i < 8; ++i) velk::put_le16(p + 36 + 2 * i, static_cast<uint16_t>(words[i]));
}

void decode_header(const uint8_t* p, HD& h) {
    std::memcpy(h.kenn, p, 2);
    h.rev = velk::get_i16(p + 2);
    h.nstz4 = velk::get_i32(p + 4);
    h.ler4 = velk::get_i32(p + 8);
    h.strn4 = velk::get_i32(p + 12);
    h.npkt4 = velk::get_i32(p + 16);
    h.centre_easting = velk::get_f64(p + 20);
    h.centre_northing = velk::get_f64(p + 28);
    h.sflg = velk::get_i16(p + 36);
    h.date = velk::get_i16(p + 38);
    h.time = velk::get_i16(p + 40);
    h.koz = velk::get_i16(p + 42);
    h.naz = velk::get_i16(p + 44);
    h.position_system = velk::get_i16(p + 46);
    h.height_system = velk::get_i16(p + 48);
    h.spare = velk::get_i16(p + 50);
}

// On a little-endian machine a record in memory has the bytes of the file:
// every byte of it is a field at the file's offset.
constexpr bool kRecordAsStored = std::endian::native == std::endian::little && sizeof(PKS_SATZ) == kRecordSize &&
                                 offsetof(PKS_SATZ, easting) == 16 && offsetof(PKS_SATZ, reserved2) == 130;

// Must agree with decode_record field by field, or a record changes when it is written and read
// back.
void encode_record(const PKS_SATZ& r, uint8_t* p) {
    // The plain copy is taken when the size and two offsets show a layout without padding: 134 is
    // not a multiple of 8, so a struct padded to the alignment of an 8-byte double could not have
    // that size.
    if constexpr (kRecordAsStored) {
        std::memcpy(p, &r, kRecordSize);
        return;
    }
    std::memcpy(p, r.key, 16);
    velk::put_f64(p + 16, r.easting);
    velk::put_f64(p + 24, r.northing);
    velk::put_f64(p + 32, r.height);
    velk::put_le16(p + 40, static_cast<uint16_t>(r.secondary_position_system));
    velk::put_le16(p + 42, static_cast<uint16_t>(r.secondary_height_system));
    velk::put_f64(p + 44, r.secondary_easting);
    velk::put_f64(p + 52, r.secondary_northing);
    velk::put_f64(p + 60, r.secondary_height);
    // Six words from offset 68 end at 80, where create_user begins; the order of the list is the
    // file order.
    const int16_t a[] = {r.origin_position, r.origin_height, r.code, r.mark_type, r.mark_depth, r.layer};
    for (int i = 0; i < 6; ++i) velk::put_le16(p + 68 + 2 * i, static_cast<uint16_t>(a[i]));
    std::memcpy(p + 80, r.create_user, 2);
    velk::put_le16(p + 82, static_cast<uint16_t>(r.create_date));
    velk::put_le16(p + 84, static_cast<uint16_t>(r.create_time));
    std::memcpy(p + 86, r.change_user, 2);
    velk::put_le16(p + 88, static_cast<uint16_t>(r.change_date));
    velk::put_le16(p + 90, static_cast<uint16_t>(r.change_time));
    // Five words from offset 92 end at 102, where link begins.
    const int16_t b[] = {r.content, r.changed, r.flags2, r.protection, r.status};
    for (int i = 0; i < 5; ++i) velk::put_le16(p + 92 + 2 * i, static_cast<uint16_t>(b[i]));
    velk::put_le32(p + 102, static_cast<uint32_t>(r.link));
    velk::put_le32(p + 106, static_cast<uint32_t>(r.counter));
    std::memcpy(p + 110, r.reserved1, 4);
    velk::put_le16(p + 114, static_cast<uint16_t>(r.reference_count));
    velk::put_le16(p + 116, static_cast<uint16_t>(r.module_mask));
    std::memcpy(p + 118, r.remark, 12);
    std::memcpy(p + 130, r.reserved2, 4);
}

// Goes field by field on every machine, so reading does not depend on the layout of PKS_SATZ in
// memory.
void decode_record(const uint8_t* p, PKS_SATZ& r) {
    std::memcpy(r.key, p, 16);
    r.easting = velk::get_f64(p + 16);
    r.northing = velk::get_f64(p + 24);
    r.height = velk::get_f64(p + 32);
    r.secondary_position_system = velk::get_i16(p + 40);
    r.secondary_height_system = velk::get_i16(p + 42);
    r.secondary_easting = velk::get_f64(p + 44);
    r.secondary_northing = velk::get_f64(p + 52);
    r.secondary_height = velk::get_f64(p + 60);
    r.origin_position = velk::get_i16(p + 68);
    r.origin_height = velk::get_i16(p + 70);
    r.code = velk::get_i16(p + 72);
    r.mark_type = velk::get_i16(p + 74);
    r.mark_depth = velk::get_i16(p + 76);
    r.layer = velk::get_i16(p + 78);
    std::memcpy(r.create_user, p + 80, 2);
    r.create_date = velk::get_i16(p + 82);
    r.create_time = velk::get_i16(p + 84);
    std::memcpy(r.change_user, p + 86, 2);
    r.change_date = velk::get_i16(p + 88);
    r.change_time = velk::get_i16(p + 90);
    r.content = velk::get_i16(p + 92);
    r.changed = velk::get_i16(p + 94);
    r.flags2 = velk::get_i16(p + 96);
    r.protection = velk::get_i16(p + 98);
    r.status = velk::get_i16(p + 100);
    r.link = velk::get_i32(p + 102);
    r.counter = velk::get_i32(p + 106);
    std::memcpy(r.reserved1, p + 110, 4);
    r.reference_count = velk::get_i16(p + 114);
    r.module_mask = velk::get_i16(p + 116);
    std::memcpy(r.remark, p + 118, 12);
    std::memcpy(r.reserved2, p + 130, 4);
}

// Decodes after a complete read, so h keeps its old content when the read fails.
bool read_header(HD& h) {
    uint8_t buf[kHeaderSize];
    if (!read_at(0, buf, kHeaderSize)) return false;
    decode_header(buf, h);
    return true;
}

bool write_header(const HD& h) {
    uint8_t buf[kHeaderSize];
    encode_header(h, buf);
    return write_at(0, buf, kHeaderSize);
}

// Closes the file and gives up the lock; forgets cache and mark.
void close_file() {
    (void)bulk::detach(g.file.handle);
    // The file is closed before the lock is given up, so no other program can take the lock while
    // this one still has the store open. The detach comes first because it needs the handle.
    g.file.close();
    // Giving up the lock writes nothing: nothing to lose.
    if (g.lock > 0) (void)plat::file_unlock(g.lock);
    g.lock = 0;
    g.cache_index = 0;
    g.marked = false;
}

// Opens the named store, creating it when missing; takes the lock.
// Result 0 (created tells which), or -9.
int open_file(const std::string& name, bool& created) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kReadWrite;
    spec.disposition = plat::Disposition::kOpenExisting;
    created = false;
    int32_t h = plat::file_open(name, spec);
    // A missing file is the one error answered by creating the store; after any other error the
    // open fails, so an existing store that cannot be opened is not replaced.
    if (h == -plat::kErrFileNotFound) {
        spec.disposition = plat::Disposition::kCreateNew;
        h = plat::file_open(name, spec);
        created = h > 0;
    }
    if (h <= 0) return -9;
    const int32_t lock = plat::file_lock(name);
    if (lock <= 0) {
        // Not written to yet: nothing to lose in closing it.
        (void)plat::file_close(h);
        if (lock == -plat::kErrLockViolation) protocol_text(kTextStoreInUse);
        return -9;
    }
    // The shared state is filled once both file and lock are there. A refused open leaves g.file
    // and g.lock as they were, and is_open() stays false.
    g.file.handle = h;
    g.file.position = created ? 0 : -1;
    g.lock = lock;
    bulk::attach(h);
    return 0;
}

// Counts that the file cannot hold make the store one to rebuild.
bool counts_fit_file(const HD& h) {
    // The count of records is tested before it is used for the offset. With nstz4 = 3 the file
    // needs at least 52 + 3 x 134 = 454 bytes. A longer file passes, so surplus bytes at the end
    // do not call for a rebuild.
    const int64_t size = bulk::size(g.file.handle);
    return h.nstz4 >= 0 && h.nstz4 <= kMaxRecords && h.npkt4 >= 0 && h.npkt4 <= h.nstz4 && h.ler4 >= 0 &&
           h.ler4 <= h.nstz4 && size >= record_offset(h.nstz4 + 1);
}

// Fills the header in memory only; open_point_store writes it to the file afterwards.
void new_header(HD& h) {
    h = HD{};
    std::memcpy(h.kenn, "PS", 2);
    h.rev = kStoreVersion;
    velk::runinfo::ProjectCoords box{};
    PRJKORINFO(1, velk::to_addr(&box));
    // The centre is the midpoint of the project's box: from 2000 to 6000 it becomes 4000.
    h.centre_easting = (box.min_east + box.max_east) * 0.5;
    h.centre_northing = (box.min_north + box.max_north) * 0.5;
}

void trace_header(const HD& h) {
    // The two characters of kenn carry no terminating zero, so the length is given.
    protocol_of([&] { return text(kTextHeaderKenn) + " " + std::string(h.kenn, 2) + " " + std::to_string(h.rev); });
    protocol_values(kTextHeaderCounts, {h.nstz4, h.ler4, h.strn4, h.npkt4});
    protocol_values(kTextHeaderState, {h.sflg, h.date, h.time, h.koz, h.naz});
}

}  // namespace

void record_to_bytes(const PKS_SATZ& record, uint8_t* bytes) { encode_record(record, bytes); }
void record_from_bytes(const uint8_t* bytes, PKS_SATZ& record) { decode_record(bytes, record); }
void header_to_bytes(const HD& header, uint8_t* bytes) { encode_header(header, bytes); }
void header_from_bytes(const uint8_t* bytes, HD& header) { decode_header(bytes, header); }

HD& memory_header() { return g.hd; }
bool is_open() { return g.file.open(); }
bool has_points() { return g.file.open() && g.hd.npkt4 > 0; }
OpeningValues& opening_values() { return g.opening; }
OlderCursor& older_cursor() { return g.older; }

// Leaves the values in g.opening, from where open_point_store copies date and time into the
// header.
void take_opening_values() {
    int16_t day = 0, month = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    DATINT(0, g.opening.date, day, month, year);
    ZEIINT(0, g.opening.time, hours, minutes, seconds);
    // The field is blank before the call, so initials that were not supplied show as two spaces
    // and are replaced by "--".
    char user[2] = {' ', ' '};
    PRGVER(user, 2, 3);
    if (user[0] == ' ' && user[1] == ' ') std::memcpy(user, "--", 2);
    std::memcpy(g.opening.user, user, 2);
    g.opening.taken = true;
}

// The zero fill covers the whole struct, so no leftover bytes of memory can reach the file through
// the plain copy in encode_record. The remark is text and gets spaces afterwards.
void clear_record(PKS_SATZ& record) {
    std::memset(&record, 0, sizeof record);
    std::memset(record.remark, ' ', sizeof record.remark);
}

// Result 0, -1 for a deleted record or -5 for a bad index, closed store or failed read. With -1
// the record is still filled in, so a caller can use its fields; with -5 it is left untouched.
int read_record(int32_t index, PKS_SATZ& record) {
    if (index < 1 || index > kMaxRecords || !is_open()) return -5;
    if (index != g.cache_index) {
        uint8_t buf[kRecordSize];
        // The bytes go to a local buffer first: a failed read leaves the cached record and its
        // index matching each other.
        if (!read_at(record_offset(index), buf, kRecordSize)) return -5;
        decode_record(buf, g.cache);
        g.cache_index = index;
    }
    record = g.cache;
    return (static_cast<uint16_t>(record.status) & kStatusDeleted) ? -1 : 0;
}

// Does not mark the store itself; callers run mark() before the first change of an open. Neither
// does it touch the counts in the header or look at the deleted bit in status.
int write_record(int32_t index, const PKS_SATZ& record) {
    if (index < 1 || index > kMaxRecords || !is_open()) return -5;
    g.cache = record;
    g.cache_index = index;
    uint8_t buf[kRecordSize];
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
    if constexpr (!kRecordAsStored) {
        encode_record(record, buf);
        bytes = buf;
    }
    if (!write_at(record_offset(index), bytes, kRecordSize)) {
        // The cache was filled before the write, so it is dropped here; the next read of this
        // index goes back to the file.
        g.cache_index = 0;
        return -5;
    }
    return 0;
}

int mark() {
    if (!is_open()) return -8;
    if (g.marked) return 0;
    // The header in memory gets the mark too, so that a full header write during the open does not
    // put "PS" back on disk. PKS_ZUI sets "PS" again.
    std::memcpy(g.hd.kenn, "IA", 2);
    if (!write_at(0, reinterpret_cast<const uint8_t*>("IA"), 2)) return -8;
    // Only a mark that is on the disk makes a store left in use rebuilt.
    if (bulk::sync(g.file.handle) != 0) return -8;
    // Set last: after a failed write or sync the flag stays false and the next call tries again.
    g.marked = true;
    return 0;
}

}  // namespace ptbase::store

using namespace ptbase;
namespace st = ptbase::store;

// Closes without writing a header, so a store already marked keeps "IA" in its file and the next
// open refuses it with -7; PKS_ZUI is the orderly close. The close must come first, as the fresh
// State forgets handle and lock.
void ptbase::store_reset() {
    st::close_file();
    st::g = st::State{};
}

namespace {

int16_t open_point_store(const int16_t& mode, const char* name, int32_t name_len, int16_t& state);

}  // namespace

// Memory refused on the way leaves the store closed, as any store that
// cannot be opened.
int16_t PKS_AUFI(const int16_t& mode, const char* name, int32_t name_len, int16_t& state) {
    // Set before the first test, so each refusal leaves -1 here; a successful open replaces it
    // with sflg.
    state = -1;
    // An open store is refused before the try block, so the cleanup below cannot close a store
    // opened by an earlier call.
    if (mode != 0 || st::is_open()) return -9;
    try {
        return open_point_store(mode, name, name_len, state);
    } catch (const std::bad_alloc&) {
        st::close_file();
        state = -1;
        return -9;
    }
}

namespace {

// Results: 0 open, -6 other version, -7 not marked as closed, -8 header not readable or writable,
// -9 no name or no access. A store that needs a rebuild still opens with 0; the caller learns of
// it from state.
int16_t open_point_store(const int16_t&, const char* name, int32_t name_len, int16_t& state) {
    st::g.older = st::OlderCursor{};
    st::g.cache_index = 0;
    st::g.marked = false;
    const std::string file = velk::field_string(name, name_len);
    if (file.empty()) return -9;
    if (!st::g.opening.taken) st::take_opening_values();
    bool created = false;
    if (st::open_file(file, created) != 0) return -9;
    HD& hd = st::g.hd;
    if (created) {
        st::new_header(hd);
    } else {
        if (!st::read_header(hd)) {
            st::close_file();
            return -8;
        }
        // A store not closed in order still carries "IA" and ends here, before its counts are
        // looked at.
        if (std::memcmp(hd.kenn, "PS", 2) != 0) {
            st::close_file();
            return -7;
        }
        if (hd.rev != kStoreVersion) {
            st::close_file();
            return -6;
        }
        if (!st::counts_fit_file(hd)) {
            // The flag is added to the other bits of sflg and written with the header below, so it
            // outlasts this open.
            hd.sflg = static_cast<int16_t>(hd.sflg | kRebuildStore);
            protocol_text(kTextCountsBeyondFile);
        }
    }
    st::trace_header(hd);
    // With 10 in nstz4 and 8 in npkt4 two records hold no point, and ler4 should lead to them; 0
    // means they cannot be found, so a rebuild is asked for.
    if (hd.ler4 == 0 && hd.nstz4 != hd.npkt4) {
        hd.sflg = static_cast<int16_t>(hd.sflg | kRebuildStore);
        BEEP();
        protocol_text(kTextChainLost);
    }
    hd.date = st::g.opening.date;
    hd.time = st::g.opening.time;
    hd.position_system = 1;
    hd.height_system = 2;
    // Gives a new store its first 52 bytes and shows at once whether an existing one can be
    // written. kenn is still "PS" here, as opening alone does not mark the store.
    if (!st::write_header(hd)) {
        st::close_file();
        return -8;
    }
    state = hd.sflg;
    return 0;
}

}  // namespace

// The store is closed whatever the result. -5 means the records or header were not safely written,
// -2 that all was written but sflg is not zero, for example because a rebuild is pending.
int16_t PKS_ZUI(const int16_t& mode) {
    if (mode != 0) return -99;
    if (!st::is_open()) return -7;
    HD& hd = st::g.hd;
    std::memcpy(hd.kenn, "PS", 2);
    // The records reach the disk before the header calls the store closed.
    const bool records = bulk::detach(st::g.file.handle) && plat::file_flush(st::g.file.handle) == 0;
    const bool written = records && st::write_header(hd) && plat::file_flush(st::g.file.handle) == 0;
    st::close_file();
    if (!written) return -5;
    // hd refers to g.hd, which close_file leaves alone, so the flags can still be read.
    return hd.sflg != 0 ? -2 : 0;
}

// The bits of mode are worked through in rising order and can be combined: 1 file to buffer, 2
// memory to buffer, 4 file to memory. With 6 the buffer receives the old memory header before the
// file's replaces it. Bit 4 discards counts in memory that have not been written.
int16_t PKS_HD_LES(const int16_t& mode, HD& buffer) {
    if ((mode & 0x7) == 0) return 0;
    HD from_file{};
    if (mode & 0x1) {
        if (!st::read_header(from_file)) return -1;
        buffer = from_file;
    }
    if (mode & 0x2) buffer = st::g.hd;
    if (mode & 0x4) {
        if (!st::read_header(from_file)) return -1;
        st::g.hd = from_file;
    }
    return 1;
}

// Bit 1 writes the memory header, 2 replaces it with the given one, 4 writes the given one. With 3
// the file thus gets the old header and memory the new. Whole headers are written, kenn included,
// so it must hold the state the file is to show.
int16_t PKS_HD_SHR(const int16_t& mode, const HD& buffer) {
    if ((mode & 0x7) == 0) return 0;
    // A copy, because the caller may pass the memory header itself.
    const HD given = buffer;
    if ((mode & 0x1) && !st::write_header(st::g.hd)) return -1;
    if (mode & 0x2) st::g.hd = given;
    if ((mode & 0x4) && !st::write_header(given)) return -1;
    return 1;
}

// Mode 1 reads and 2 writes; a result of -1 in mode 1 means deleted, not failed.
int16_t PKS_CACHE(const int16_t& mode, const int32_t& index, PKS_SATZ& record) {
    if (mode == 1) return static_cast<int16_t>(st::read_record(index, record));
    if (mode == 2) return static_cast<int16_t>(st::write_record(index, record));
    return -9;
}

int16_t PKS_HD_MARK() { return static_cast<int16_t>(st::mark()); }

namespace {

// NaN fails both comparisons and counts as outside, so it cannot enter a record as a coordinate.
bool within(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

// Mode 1 carries a point into a record, limited by mask; mode 2 carries a record into a point and
// ignores mask. Mode 1 leaves the stamps, protection, reference_count and link of the record
// alone, so they are the caller's to set.
int16_t PKS_WANDL(const int16_t& mode, const int16_t& mask, PKT_SATZ& point, PKS_SATZ& record) {
    if (mode == 1) {
        if (mask & kFieldNumber) {
            char key[16];
            // The key is built in a local array, so a number that is refused leaves the record's
            // key unchanged.
            if (make_key(0, number_field(point.number, kNumberLength), key) < 0) return -5;
            std::memcpy(record.key, key, 16);
        }
        if (mask & kFieldPosition) {
            // Fields are taken over group by group: a refusal here comes after a new key may
            // already be in the record, so the caller must not store a record after a negative
            // result.
            if (!within(point.easting, kMinPosition, kMaxPosition)) {
                protocol_text(kTextEastingRange);
                return -9;
            }
            if (!within(point.northing, kMinPosition, kMaxPosition)) {
                protocol_text(kTextNorthingRange);
                return -9;
            }
            record.easting = point.easting;
            record.northing = point.northing;
            record.origin_position = point.origin_position;
        }
        if (mask & kFieldHeight) {
            if (!within(point.height, kMinHeight, kMaxHeight)) {
                protocol_text(kTextHeightRange);
                return -9;
            }
            record.height = point.height;
            record.origin_height = point.origin_height;
        }
        if (mask & kFieldRemark) std::memcpy(record.remark, point.remark, sizeof record.remark);
        // These four are copied whatever mask says, so the point must hold valid values for them
        // even when just one field is changed.
        record.code = point.code;
        record.mark_type = point.mark_type;
        record.mark_depth = point.mark_depth;
        record.layer = point.layer;
        return 0;
    }
    if (mode != 2) return -99;
    // key_to_display converts in place, so it works on a copy and the record keeps its key.
    char number[16];
    std::memcpy(number, record.key, 16);
    key_to_display(number);
    std::memcpy(point.number, number, 16);
    point.easting = record.easting;
    point.northing = record.northing;
    point.height = record.height;
    point.reference_count = record.reference_count;
    point.origin_position = record.origin_position;
    point.origin_height = record.origin_height;
    point.code = record.code;
    point.mark_type = record.mark_type;
    point.mark_depth = record.mark_depth;
    point.module_mask = record.module_mask;
    point.layer = record.layer;
    std::memcpy(point.change_user, record.change_user, 2);
    point.change_date = record.change_date;
    point.change_time = record.change_time;
    std::memcpy(point.create_user, record.create_user, 2);
    point.create_date = record.create_date;
    point.create_time = record.create_time;
    std::memcpy(point.remark, record.remark, sizeof point.remark);
    point.content = record.content;
    point.changed = record.changed;
    point.flags2 = record.flags2;
    point.protection = record.protection;
    return 0;
}
