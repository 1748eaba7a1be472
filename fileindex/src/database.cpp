// DATINFO7.DIS: header, records by number and by key.
//
// The header is read and written as its first 30 bytes. Adding or removing
// a record re-reads the header, takes or frees a number and writes the
// header back; that read-modify-write runs under an advisory lock of the
// header bytes, so two processes never take the same record number. The
// change counter tells every process when the record set changed under it;
// its name index is then reloaded from the saved image (trusted only when
// the image's counter equals the change counter and the image lies inside
// the file with the layout of an index table) or rebuilt from the records.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "block/stb.h"
#include "internal.h"
#include "platform/files.h"
#include "velk/le.h"

using namespace dindex;

namespace {

void decode(const uint8_t* b, Header& h) {
    h.magic = velk::get_le16(b);
    h.version = velk::get_le16(b + 2);
    h.first_free = velk::get_i16(b + 4);
    h.highest = velk::get_i16(b + 6);
    h.update_date = velk::get_le16(b + 8);
    h.update_time = velk::get_le16(b + 10);
    h.index_offset = velk::get_i32(b + 12);
    h.index_length = velk::get_i32(b + 16);
    h.change = velk::get_i32(b + 20);
    h.index_counter = velk::get_i32(b + 24);
}

void encode(const Header& h, uint8_t* b) {
    std::memset(b, 0, kHeaderSize);
    velk::put_le16(b, h.magic);
    velk::put_le16(b + 2, h.version);
    velk::put_le16(b + 4, static_cast<uint16_t>(h.first_free));
    velk::put_le16(b + 6, static_cast<uint16_t>(h.highest));
    velk::put_le16(b + 8, h.update_date);
    velk::put_le16(b + 10, h.update_time);
    velk::put_le32(b + 12, static_cast<uint32_t>(h.index_offset));
    velk::put_le32(b + 16, static_cast<uint32_t>(h.index_length));
    velk::put_le32(b + 20, static_cast<uint32_t>(h.change));
    velk::put_le32(b + 24, static_cast<uint32_t>(h.index_counter));
}

// One call per read: the file overview reads a record for every file listed.
int64_t read_at(int64_t pos, void* buf, uint32_t n) { return plat::file_read_at(state().file, pos, buf, n); }

int64_t write_at(int64_t pos, const void* buf, uint32_t n) {
    if (plat::file_seek(state().file, pos, 0) < 0) return -1;
    return plat::file_write(state().file, buf, n);
}

// The change counter after c. It never overflows: after the largest value
// it starts again at 1, and every test of it asks for equality, so a wrap
// still tells a process that the record set changed.
int32_t next_change(int32_t c) { return c < 1 || c >= INT32_MAX ? 1 : c + 1; }

int g_lock_depth = 0;
bool g_lock_held = false;

// True when the saved name index's marker stands at `offset`.
bool marker_at(int32_t offset) {
    char marker[16];
    return read_at(offset, marker, sizeof marker) == static_cast<int64_t>(sizeof marker) &&
           std::string_view(marker, sizeof marker) == kMarker;
}

// True when the loaded index table names exactly the records of the file:
// keys in ascending order, each entry's record holding its key bytes, and
// one entry for every record with a valid key. The records are read in one
// piece, as the rebuild would read them one by one.
bool index_matches_records(int16_t table) {
    const State& s = state();
    const int16_t highest = s.header.highest;
    std::vector<uint8_t> records(static_cast<size_t>(highest) * kRecordSize);
    if (highest > 0 && read_at(kRecordSize, records.data(), static_cast<uint32_t>(records.size())) !=
                           static_cast<int64_t>(records.size()))
        return false;
    // Counted in 32 bits: a count of 32767 is a bound a 16-bit counter never passes.
    int32_t keyed = 0;
    for (int32_t n = 1; n <= highest; ++n)
        if (DIS_KEYTEST(reinterpret_cast<const char*>(&records[(size_t(n) - 1) * kRecordSize]), kKeySize) == 0) ++keyed;
    const int16_t count_key = 7;
    const int16_t count = STB_INFO(table, count_key);
    if (count != keyed) return false;
    uint8_t entry[16], previous[kKeySize] = {};
    for (int32_t i = 1; i <= count; ++i) {
        const auto pos = static_cast<int16_t>(i);
        if (STB_LES(table, pos, velk::to_addr(entry)) != pos) return false;
        if (pos > 1 && std::memcmp(previous, entry, kKeySize) >= 0) return false;
        std::memcpy(previous, entry, kKeySize);
        const int16_t n = velk::get_i16(entry + kKeySize);
        if (n < 1 || n > highest) return false;
        if (std::memcmp(&records[(size_t(n) - 1) * kRecordSize], entry, kKeySize) != 0) return false;
    }
    return true;
}

// The saved name index, when it can be trusted: a table handle, else 0.
int16_t load_saved_index() {
    const State& s = state();
    const Header& h = s.header;
    if (h.index_counter != h.change || h.index_offset <= 0 || h.index_length < block::kStbHeaderSize) return 0;
    const int64_t size = plat::file_size(s.file);
    const int64_t end = int64_t{h.index_offset} + static_cast<int64_t>(kMarker.size()) + h.index_length;
    if (size < 0 || end > size) return 0;
    if (!marker_at(h.index_offset)) return 0;
    int32_t pos = h.index_offset + static_cast<int32_t>(kMarker.size());
    const int16_t zero = 0;
    const int16_t t = STB_LADE(zero, s.file, pos, h.index_length);
    if (t <= 0) return 0;
    bool trusted = false;
    try {
        trusted = dindex::index_layout(t) && index_matches_records(t);
    } catch (const std::bad_alloc&) {
        // The records could not be held for the check: the index is built
        // from them instead, as for one that does not match.
    }
    if (!trusted) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(zero, t);
        return 0;
    }
    return t;
}

int16_t write_slot(int16_t number, const Record& r) {
    const int64_t w = write_at(int64_t{number} * kRecordSize, r.data(), kRecordSize);
    ini_written();
    if (w == kRecordSize) return 0;
    return static_cast<int16_t>(w < 0 && w >= -32768 ? w : -1);
}

// The record of a deleted slot: blank key, zeros, the link to the next free.
Record deleted_record(int16_t next) {
    Record r{};
    std::memset(r.data(), ' ', kKeySize);
    put16(r, rec::kLink, next);
    return r;
}

}  // namespace

namespace dindex {

// A read error is told apart from a record the file does not reach: the
// record is there, only not read.
int16_t read_record(int16_t number, void* record) {
    const State& s = state();
    if (!is_open() || number < 1 || number > s.header.highest || record == nullptr) return -1;
    Record r{};
    const int64_t got = read_at(int64_t{number} * kRecordSize, r.data(), kRecordSize);
    if (got < 0) return kUnreadable;
    if (got == 0) return -1;
    std::memcpy(record, r.data(), kRecordSize);
    return 0;
}

// Re-entrant: the lock belongs to the file's one open description, so a
// nested request must not convert or release the outer one. A file system
// without locks leaves the database as usable as it was without them.
HeaderLock::HeaderLock() {
    if (g_lock_depth++ == 0) g_lock_held = is_open() && plat::file_lock(state().file, 0, kHeaderSize, true, true) == 0;
    file_ = state().file;
}

HeaderLock::~HeaderLock() {
    if (--g_lock_depth == 0 && g_lock_held) {
        // the lock ends with the file's close in any case.
        (void)plat::file_unlock(file_, 0, kHeaderSize);
        g_lock_held = false;
    }
}

}  // namespace dindex

int16_t DIS_KOPFLES(const int16_t& mode) {
    State& s = state();
    if (!is_open()) return 0;
    HeaderLock lock;  // a header and the records it counts are read together
    uint8_t b[kHeaderSize];
    const int64_t got = read_at(0, b, kHeaderSize);
    if (got < 0) return static_cast<int16_t>(got < -32768 ? -1 : got);
    if (got != kHeaderSize) return -1;
    Header h;
    decode(b, h);
    if (h.magic != kMagic || h.version != kVersion) return -1;
    // The saved index lies right behind the last record. A header that counts
    // fewer than no records, or whose saved index lies elsewhere, does not
    // describe this file: a new record or the saved index would go over
    // records it does not count, or over the header itself. Elsewhere is
    // shown by the marker found where the header says, or by data behind
    // the last record counted that is not the marker (when nothing lies
    // there, only the offset is wrong and the index is rebuilt).
    if (h.highest < 0) return -1;
    const int64_t records_end = (int64_t{h.highest} + 1) * kRecordSize;
    // A header that counts records the file does not reach at all counts
    // more than it holds (a record cut short inside still counts): the
    // records and the saved index would be looked for far past its end.
    if (h.highest > 0) {
        const int64_t size = plat::file_size(s.file);
        if (size >= 0 && size <= int64_t{h.highest} * kRecordSize) return -1;
    }
    if (h.index_offset > 0 && int64_t{h.index_offset} != records_end &&
        (marker_at(h.index_offset) ||
         (plat::file_size(s.file) > records_end && !marker_at(static_cast<int32_t>(records_end)))))
        return -1;
    // 0 counts as 1; a negative counter is damage and counts as 1 as well,
    // so the name index is still built.
    if (h.change <= 0) h.change = 1;
    s.header = h;
    if (mode == 10) s.index_current = h.change;
    if (s.index_current != h.change) {
        const int16_t close = -9;
        DIS_LHAND(close);
        const int16_t t = load_saved_index();
        if (t > 0)
            DIS_LHAND(t);
        else if (DIS_LISTNEU() <= 0) {
            // An index short of records is not taken as current, nor kept
            // for the lookups before the next header read.
            DIS_LHAND(close);
            return -1;
        }
        s.index_current = s.header.change;
    }
    s.wanted = s.header.change;
    return 0;
}

int16_t DIS_KOPFSHR(const int16_t& mode) {
    State& s = state();
    if (!is_open()) return 0;
    Header& h = s.header;
    if (mode == 1 && s.index > 0 && s.index_current != h.index_counter && s.index_current == h.change) {
        const int64_t at = (int64_t{h.highest} + 1) * kRecordSize;
        if (write_at(at, kMarker.data(), static_cast<uint32_t>(kMarker.size())) ==
            static_cast<int64_t>(kMarker.size())) {
            int32_t pos = static_cast<int32_t>(at + static_cast<int64_t>(kMarker.size()));
            int32_t length = 0;
            const int16_t keep = 1;
            if (STB_ANHANG(keep, s.index, s.file, pos, length) >= 0 && length > 0) {
                h.index_offset = static_cast<int32_t>(at);
                h.index_length = length;
                s.wanted = s.index_current = h.index_counter = next_change(h.change);
            }
        }
    }
    if (s.wanted > 0 && s.wanted != h.change) {
        h.change = s.wanted;
        uint8_t b[kHeaderSize];
        encode(h, b);
        if (write_at(0, b, kHeaderSize) != kHeaderSize) return -1;
    }
    return 0;
}

// A record the file holds only in part (a file cut short) reads with zeros
// for the missing bytes: that is how it reads once the file grows past it,
// so the record is the same one before and after any write behind it. A
// record the file does not reach at all is no record.
int16_t DIS_RDSATZ(const int16_t& number, void* record) {
    return read_record(number, record) == 0 ? int16_t{0} : int16_t{-1};
}

int16_t DIS_WRSATZ(int16_t& number, const void* record) {
    State& s = state();
    if (!is_open() || record == nullptr) return -1;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    if (number <= 0) {
        int16_t n = 0;
        {
            HeaderLock lock;
            const int16_t zero = 0;
            if (const int16_t rc = DIS_KOPFLES(zero); rc < 0) return rc;
            Header& h = s.header;
            const Header stored = h;
            if (h.first_free > 0) {
                Record head;
                if (DIS_RDSATZ(h.first_free, head.data()) != 0 || !blank(head.data(), kKeySize)) {
                    h.first_free = 0;
                } else {
                    n = h.first_free;
                    h.first_free = get16(head, rec::kLink);
                    if (h.first_free < 0 || h.first_free > h.highest || h.first_free == n) h.first_free = 0;
                }
            }
            if (n == 0) {
                if (h.highest >= kMaxRecord) return -1;  // the file holds no more records
                n = ++h.highest;
            }
            // The slot is written before the header that counts it, and
            // before the lock is left: a process that reads the new header
            // also finds the record, and a write cut off between the two
            // leaves a header the file still holds.
            if (const int16_t rc = write_slot(n, r); rc != 0) {
                h = stored;
                return rc;
            }
            h.index_offset = 0;
            s.wanted = next_change(h.change);
            if (const int16_t hr = DIS_KOPFSHR(zero); hr < 0) return hr;
            const Key k = key_of(r);
            number = n;
            if (DIS_LSHR(k.data(), kKeySize, n, get16(r, rec::kFlags)) != 0) {
                // The record is in the file but not in the name index: the
                // next header read rebuilds the index from the records, and
                // the caller learns that this write is not findable yet.
                s.index_current = 0;
                return -1;
            }
            s.index_current = s.wanted;
            return 0;
        }
    }
    // A slot beyond the highest record is no record: never grow the file here.
    if (number > s.header.highest) return -1;
    return write_slot(number, r);
}

int16_t DIS_SATZLOE(const int16_t& number) {
    State& s = state();
    if (!is_open()) return -1;
    HeaderLock lock;
    const int16_t zero = 0;
    if (DIS_KOPFLES(zero) < 0) return -1;
    Header& h = s.header;
    if (number < 1 || number > h.highest) return -1;
    const Record r = deleted_record(h.first_free);
    if (write_at(int64_t{number} * kRecordSize, r.data(), kRecordSize) != kRecordSize) return -1;
    h.first_free = number;
    h.index_offset = 0;
    s.wanted = next_change(h.change);
    return DIS_KOPFSHR(zero) < 0 ? int16_t{-1} : int16_t{0};
}

namespace {

// The record number of a key through the name index, checked against the
// record it names: an entry that points at a record with other key bytes
// is damage, so the index is rebuilt from the records and asked again.
// 0 when the key has no record (or only an entry without one, < 0);
// kUnreadable when the index could not be made or the record not read.
int16_t record_of_key(const Key& k, int16_t& number, Record* found = nullptr) {
    number = 0;
    // An open database without its name index (a build that failed) has it
    // built again from the records first; one that cannot be built knows no key.
    if (is_open() && state().index <= 0) {
        state().index_current = 0;
        const int16_t zero = 0;
        if (DIS_KOPFLES(zero) < 0 || state().index <= 0) return kUnreadable;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        int16_t flags = 0;
        number = 0;
        if (DIS_LSUCH(k.data(), kKeySize, number, flags) != 0) return 0;
        if (number <= 0) return number;
        Record r;
        const int16_t read = read_record(number, r.data());
        if (read == kUnreadable) return kUnreadable;
        if (read == 0 && key_of(r) == k) {
            if (found != nullptr) *found = r;
            return number;
        }
        if (attempt == 0) {
            const int16_t close = -9;
            DIS_LHAND(close);
            if (DIS_LISTNEU() <= 0) {
                // An index short of records is no answer: none is kept.
                DIS_LHAND(close);
                return kUnreadable;
            }
            state().index_current = state().header.change;
        }
    }
    number = 0;
    return 0;
}

}  // namespace

namespace dindex {

int16_t find_record(const Key& k, Record& r) {
    int16_t number = 0;
    const int16_t found = record_of_key(k, number, &r);
    if (found == kUnreadable) return kUnreadable;
    return found > 0 ? int16_t{0} : int16_t{-1};
}

}  // namespace dindex

int16_t DIS_INFORD(const char* key, int32_t key_len, void* record) {
    Record r;
    if (find_record(make_key(key, key_len), r) != 0) return -1;
    std::memcpy(record, r.data(), kRecordSize);
    return 0;
}

int16_t DIS_INFOWR(const void* record) {
    if (!is_open() || record == nullptr) return -1;
    const int16_t zero = 0;
    if (const int16_t rc = DIS_KOPFLES(zero); rc < 0) return rc;
    Record r;
    std::memcpy(r.data(), record, kRecordSize);
    int16_t number = 0;
    const int16_t found = record_of_key(key_of(r), number);
    // A key whose record could not be looked up is not added again: the
    // index would then hold it twice.
    if (found == kUnreadable) return kUnreadable;
    if (found <= 0) number = 0;
    return DIS_WRSATZ(number, record);
}

namespace dindex {

void RecordSnapshot::load() {
    bytes_.clear();
    const State& s = state();
    if (!is_open() || s.header.highest < 1) return;
    const int64_t size = plat::file_size(s.file);
    const int64_t want = std::min<int64_t>(int64_t{s.header.highest} * kRecordSize, size - kRecordSize);
    if (want < kRecordSize) return;
    bytes_.resize(static_cast<size_t>(want));
    const int64_t got = read_at(kRecordSize, bytes_.data(), static_cast<uint32_t>(want));
    // Only whole records are held.
    bytes_.resize(got > 0 ? static_cast<size_t>(got / kRecordSize * kRecordSize) : 0);
    change_ = s.header.change;
}

bool RecordSnapshot::read(int16_t number, Record& r) const {
    if (number < 1 || size_t(number) * kRecordSize > bytes_.size() || number > state().header.highest) return false;
    std::memcpy(r.data(), bytes_.data() + (size_t(number) - 1) * kRecordSize, kRecordSize);
    return true;
}

void RecordSnapshot::wrote(int16_t rc, int16_t number, const Record& r, bool added) {
    if (bytes_.empty()) return;
    // An addition moves the change counter by one; more is another process.
    if (rc != 0 || (added && state().header.change != next_change(change_))) {
        bytes_.clear();
        return;
    }
    if (added) change_ = next_change(change_);
    if (number >= 1 && size_t(number) * kRecordSize <= bytes_.size())
        std::memcpy(bytes_.data() + (size_t(number) - 1) * kRecordSize, r.data(), kRecordSize);
}

void ini_written() {
    State& s = state();
    if (s.ini <= 0) return;
    if (--s.ini_idle > 0) return;
    ini_close();
    protocol(text(kTxtIniClosed));
}

}  // namespace dindex
