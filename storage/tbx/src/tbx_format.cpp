// Indexed record file: headers, the best-fit record heap and table indexes.
#include "tbx_format.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "filesys/fileio.h"
#include "platform/files.h"
#include "velk/le.h"

namespace tbx {

using velk::get_i32;
using velk::get_le16;
using velk::get_le32;
using velk::put_le16;
using velk::put_le32;

// ---- headers -------------------------------------------------------------

void FileHeader::read(const uint8_t* p) {
    std::memcpy(kind, p, 4);
    version = get_le16(p + 4);
    flags = get_le16(p + 6);
    std::memcpy(application, p + 8, 10);
    logical_length = get_le32(p + 18);
    empty_bytes = get_le32(p + 22);
    first_record = get_le32(p + 26);
    for (int i = 0; i < kTopSlots; ++i) slots[i] = get_le32(p + 30 + 4 * i);
}

void FileHeader::write(uint8_t* p) const {
    std::memset(p, 0, kFileHeaderSize);
    std::memcpy(p, kind, 4);
    put_le16(p + 4, version);
    put_le16(p + 6, flags);
    std::memcpy(p + 8, application, 10);
    put_le32(p + 18, logical_length);
    put_le32(p + 22, empty_bytes);
    put_le32(p + 26, first_record);
    for (int i = 0; i < kTopSlots; ++i) put_le32(p + 30 + 4 * i, slots[i]);
}

void RecordHeader::read(const uint8_t* p) {
    type = p[0];
    flags = p[1];
    rest = get_le16(p + 2);
    length = get_le32(p + 4);
    number = get_i32(p + 8);
    table = get_i32(p + 12);
}

void RecordHeader::write(uint8_t* p) const {
    p[0] = type;
    p[1] = flags;
    put_le16(p + 2, rest);
    put_le32(p + 4, length);
    put_le32(p + 8, static_cast<uint32_t>(number));
    put_le32(p + 12, static_cast<uint32_t>(table));
}

void TableHeader::read(const uint8_t* p) {
    key_length = get_le16(p);
    ext_length = get_le16(p + 2);
    special_slots = get_le16(p + 4);
    block_entries = get_le16(p + 6);
    highest = get_le32(p + 8);
    in_use = get_le32(p + 12);
    free_head = get_i32(p + 16);
    std::memcpy(reserved, p + 20, sizeof reserved);
}

void TableHeader::write(uint8_t* p) const {
    put_le16(p, key_length);
    put_le16(p + 2, ext_length);
    put_le16(p + 4, special_slots);
    put_le16(p + 6, block_entries);
    put_le32(p + 8, highest);
    put_le32(p + 12, in_use);
    put_le32(p + 16, static_cast<uint32_t>(free_head));
    std::memcpy(p + 20, reserved, sizeof reserved);
}

// ---- file ------------------------------------------------------------------

File::~File() {
    // Only a file the closing routines never reached (a reset or an
    // exception on the way): a destructor has no one to answer.
    if (is_open()) (void)close();
}

int16_t File::create(const std::string& path, uint16_t flags, const char application[10], bool exclusive) {
    plat::OpenSpec spec;
    spec.access = plat::Access::kReadWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = exclusive ? plat::Disposition::kCreateNew : plat::Disposition::kCreateAlways;
    // The memory is had before the file is made: a refusal leaves no file.
    std::string name = path;
    std::vector<EmptyEntry> empties(kEmptyEntries), checked(kEmptyEntries);
    const int32_t h = plat::file_open(path, spec);
    if (h < 0) return static_cast<int16_t>(h);
    handle_ = h;
    path_ = std::move(name);
    header_ = FileHeader{};
    header_.flags = flags;
    std::memcpy(header_.application, application, 10);
    empties_ = std::move(empties);
    checked_ = std::move(checked);
    longest_ = 0;
    empties_loaded_ = true;
    empties_dirty_ = false;
    dirty_lo_ = kEmptyEntries, dirty_hi_ = -1;
    header_dirty_ = true;
    heap_ = Heap::kSound;  // every record of it is written by this object
    return flush();
}

int16_t File::open(const std::string& path) {
    // Through the file routines: a write-protected file outside the system
    // folder is made writable there, with the user's notice.
    std::string field = path, name = path;
    field.push_back('\0');
    const int16_t mode = 2;  // read and write, no sharing
    const int16_t h = C_OPEN(field.data(), static_cast<int32_t>(field.size()), mode);
    if (h <= 0) return h < 0 ? h : kErrOpen;
    handle_ = h;
    path_ = std::move(name);
    uint8_t buf[kFileHeaderSize];
    const int64_t got = plat::file_read(handle_, buf, kFileHeaderSize);
    if (got != kFileHeaderSize) {
        (void)plat::file_close(
            handle_);  // a file that failed to open whole: nothing written, the failure is the answer
        handle_ = 0;
        return kErrData;
    }
    header_.read(buf);
    if (std::memcmp(header_.kind, "TBX_", 4) != 0) {
        (void)plat::file_close(
            handle_);  // a file that failed to open whole: nothing written, the failure is the answer
        handle_ = 0;
        return kErrData;
    }
    if (header_.version != kFormatVersion) {
        (void)plat::file_close(
            handle_);  // a file that failed to open whole: nothing written, the failure is the answer
        handle_ = 0;
        return kErrVersion;
    }
    // A header whose lengths contradict the file is damage, not data.
    const int64_t size = plat::file_size(handle_);
    if (size < 0 || header_.logical_length < kFileHeaderSize || header_.logical_length > size ||
        header_.first_record != kFileHeaderSize || header_.empty_bytes > header_.logical_length ||
        (header_.logical_length & 7u) != 0) {
        (void)plat::file_close(
            handle_);  // a file that failed to open whole: nothing written, the failure is the answer
        handle_ = 0;
        return kErrData;
    }
    for (int i = 0; i < kTopSlots; ++i) {
        const uint32_t s = header_.slots[i];
        if (s != 0 && (s < kFileHeaderSize || s >= header_.logical_length || (s & 7u) != 0)) {
            (void)plat::file_close(
                handle_);  // a file that failed to open whole: nothing written, the failure is the answer
            handle_ = 0;
            return kErrData;
        }
    }
    empties_.clear();
    checked_.clear();
    empties_loaded_ = false;
    empties_dirty_ = false;
    dirty_lo_ = kEmptyEntries, dirty_hi_ = -1;
    header_dirty_ = false;
    heap_ = Heap::kUnchecked;
    return kOk;
}

int16_t File::close() {
    if (!is_open()) return kErrNotOpen;
    const int16_t st = flush();
    // A failing close can be the first report of a lost write.
    const int32_t closed = plat::file_close(handle_);
    handle_ = 0;
    if (st != kOk) return st;
    return closed < 0 ? static_cast<int16_t>(closed) : kOk;
}

int16_t File::read(uint32_t position, void* buf, uint32_t count) {
    if (!is_open()) return kErrNotOpen;
    const int64_t got = plat::file_read_at(handle_, position, buf, count);
    if (got < 0) return static_cast<int16_t>(got);
    if (static_cast<uint32_t>(got) != count) return kErrData;
    if (held_ != nullptr) {
        const uint64_t end = uint64_t{position} + count;
        for (const HeldWrite& w : *held_) {
            const uint64_t lo = std::max<uint64_t>(position, w.position);
            const uint64_t hi = std::min<uint64_t>(end, uint64_t{w.position} + w.bytes.size());
            if (lo < hi)
                std::memcpy(static_cast<uint8_t*>(buf) + (lo - position), w.bytes.data() + (lo - w.position), hi - lo);
        }
    }
    return kOk;
}

int16_t File::write(uint32_t position, const void* buf, uint32_t count) {
    if (!is_open()) return kErrNotOpen;
    if (held_ != nullptr) {
        const auto* b = static_cast<const uint8_t*>(buf);
        held_->push_back(HeldWrite{position, std::vector<uint8_t>(b, b + count)});
        return kOk;
    }
    const int64_t put = plat::file_write_at(handle_, position, buf, count);
    if (put < 0) return static_cast<int16_t>(put);
    if (static_cast<uint32_t>(put) != count) return -plat::kErrDiskFull;
    return kOk;
}

int16_t File::read_record_header(uint32_t position, RecordHeader& rh) {
    if (position < kFileHeaderSize || position + kRecordHeaderSize > header_.logical_length) return kErrData;
    uint8_t buf[kRecordHeaderSize];
    const int16_t st = read(position, buf, sizeof buf);
    if (st != kOk) return st;
    rh.read(buf);
    return kOk;
}

int16_t File::read_record_start(uint32_t position, RecordHeader& rh, uint8_t* buf, uint32_t capacity, uint32_t& got) {
    got = 0;
    if (!is_open()) return kErrNotOpen;
    if (position < kFileHeaderSize || position + kRecordHeaderSize > header_.logical_length) return kErrData;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(capacity, header_.logical_length - position));
    const int64_t n = plat::file_read_at(handle_, position, buf, want);
    if (n < 0) return static_cast<int16_t>(n);
    if (static_cast<uint64_t>(n) < kRecordHeaderSize) return kErrData;
    rh.read(buf);
    got = static_cast<uint32_t>(n);
    return kOk;
}

int16_t File::write_record_header(uint32_t position, const RecordHeader& rh) {
    uint8_t buf[kRecordHeaderSize];
    rh.write(buf);
    return write(position, buf, sizeof buf);
}

int16_t File::load_empty_table() {
    if (empties_loaded_) return kOk;
    empties_.assign(kEmptyEntries, EmptyEntry{});
    checked_.assign(kEmptyEntries, EmptyEntry{});
    longest_ = 0;
    const uint32_t pos = header_.slots[kSlotEmptyTable - 1];
    if (pos != 0) {
        RecordHeader rh;
        int16_t st = read_record_header(pos, rh);
        if (st != kOk) return st;
        // The table is written back whole: its record must hold all entries.
        if (rh.type != kTypeEmptyTable || rh.length < kRecordHeaderSize + kEmptyEntries * 8u ||
            uint64_t{pos} + rh.length > header_.logical_length)
            return kErrData;
        if (rh.rest < kRecordHeaderSize || rh.rest > rh.length) return kErrData;
        const uint32_t count = std::min<uint32_t>(rh.length - rh.rest, kEmptyEntries * 8u) / 8u;
        std::vector<uint8_t> buf(count * 8u);
        st = read(pos + kRecordHeaderSize, buf.data(), static_cast<uint32_t>(buf.size()));
        if (st != kOk) return st;
        for (uint32_t i = 0; i < count; ++i) {
            EmptyEntry e{get_le32(&buf[i * 8]), get_le32(&buf[i * 8 + 4])};
            // An entry naming no space inside the records is dropped: merging
            // or taking it would corrupt the file's lengths. Only a change of
            // the heap writes the table back; reading leaves the file alone.
            if (e.length != 0 &&
                (e.length < kRecordHeaderSize || (e.length & 7u) != 0 || e.position < kFileHeaderSize ||
                 (e.position & 7u) != 0 || uint64_t{e.position} + e.length > header_.logical_length))
                e = EmptyEntry{};
            empties_[i] = e;
            longest_ = std::max(longest_, e.length);
        }
    }
    empties_loaded_ = true;
    return kOk;
}

int16_t File::flush() {
    if (!is_open()) return kErrNotOpen;
    if (empties_loaded_ && empties_dirty_) {
        const bool any =
            std::any_of(empties_.begin(), empties_.end(), [](const EmptyEntry& e) { return e.length != 0; });
        uint32_t pos = header_.slots[kSlotEmptyTable - 1];
        if (pos == 0 && any) {
            // The table itself takes space from the heap it describes.
            const uint32_t len = record_length(0, kEmptyEntries * 8u);
            const int16_t st = allocate(len, pos);
            if (st != kOk) return st;
            RecordHeader rh;
            rh.type = kTypeEmptyTable;
            rh.length = len;
            rh.rest = static_cast<uint16_t>(len - kEmptyEntries * 8u);
            rh.number = kSlotEmptyTable;
            rh.table = -1;
            const int16_t w = write_record_header(pos, rh);
            if (w != kOk) return w;
            header_.slots[kSlotEmptyTable - 1] = pos;
            header_dirty_ = true;
            dirty_lo_ = 0, dirty_hi_ = kEmptyEntries - 1;  // a new table record is written whole
        }
        if (pos != 0 && dirty_lo_ <= dirty_hi_) {
            uint8_t buf[kEmptyEntries * 8u];
            for (int i = dirty_lo_; i <= dirty_hi_; ++i) {
                put_le32(&buf[i * 8], empties_[i].length);
                put_le32(&buf[i * 8 + 4], empties_[i].position);
            }
            const int16_t st = write(pos + kRecordHeaderSize + 8u * dirty_lo_, &buf[dirty_lo_ * 8],
                                     8u * static_cast<uint32_t>(dirty_hi_ - dirty_lo_ + 1));
            if (st != kOk) return st;
        }
        empties_dirty_ = false;
        dirty_lo_ = kEmptyEntries, dirty_hi_ = -1;
    }
    if (header_dirty_) {
        // A damaged count of empty bytes never makes the header contradict
        // its own length.
        header_.empty_bytes = std::min(header_.empty_bytes, header_.logical_length);
        uint8_t buf[kFileHeaderSize];
        header_.write(buf);
        const int16_t st = write(0, buf, sizeof buf);
        if (st != kOk) return st;
        header_dirty_ = false;
    }
    return kOk;
}

void File::touch(int entry) {
    empties_dirty_ = true;
    dirty_lo_ = std::min(dirty_lo_, entry);
    dirty_hi_ = std::max(dirty_hi_, entry);
}

namespace {
bool same(const EmptyEntry& a, const EmptyEntry& b) { return a.length == b.length && a.position == b.position; }

// The space [start, end) of a record in use.
struct Claim {
    uint32_t start;
    uint32_t end;
};
}  // namespace

int16_t File::check_heap() {
    if (heap_ != Heap::kUnchecked) return kOk;
    int16_t st = load_empty_table();
    if (st != kOk) return st;
    const uint32_t logical = header_.logical_length;
    std::vector<uint32_t> records;  // positions of records in use
    std::vector<Claim> claims;
    bool damaged = false;
    // A table record: claimed itself, its special records and indexed
    // records collected. One whose index cannot be read hides records in
    // use, so nothing may be reused.
    std::vector<uint32_t> sub_tables;
    const auto table = [&](uint32_t pos, uint8_t type) -> int16_t {
        if (pos < kFileHeaderSize || uint64_t{pos} + kRecordHeaderSize + kTableHeaderSize > logical) {
            damaged = true;
            return kOk;
        }
        uint8_t buf[kRecordHeaderSize + kTableHeaderSize];
        const int16_t r = read(pos, buf, sizeof buf);
        if (r != kOk) return r;
        RecordHeader rh;
        rh.read(buf);
        TableHeader th;
        th.read(buf + kRecordHeaderSize);
        const uint64_t data = 4ull * th.special_slots + uint64_t{th.highest} * th.entry_size();
        if (rh.type != type || uint64_t{pos} + rh.length > logical || th.block_entries == 0 ||
            kRecordHeaderSize + kTableHeaderSize + data > rh.length) {
            damaged = true;
            return kOk;
        }
        claims.push_back(Claim{pos, pos + rh.length});
        // The slots and the index, read in pieces of whole entries.
        const uint32_t first = pos + kRecordHeaderSize + kTableHeaderSize;
        std::vector<uint8_t> piece;
        for (uint32_t s = 0; s < th.special_slots;) {
            const uint32_t n = std::min<uint32_t>(th.special_slots - s, 16384);
            piece.resize(4u * n);
            const int16_t e = read(first + 4u * s, piece.data(), 4u * n);
            if (e != kOk) return e;
            for (uint32_t i = 0; i < n; ++i)
                if (const uint32_t p = get_le32(&piece[4u * i])) records.push_back(p);
            s += n;
        }
        const uint32_t es = th.entry_size();
        const uint32_t index = first + 4u * th.special_slots;
        const uint32_t per_piece = std::max<uint32_t>(1, 65536 / es);
        for (uint32_t k = 0; k < th.highest;) {
            const uint32_t n = std::min(th.highest - k, per_piece);
            piece.resize(size_t{n} * es);
            const int16_t e = read(index + k * es, piece.data(), n * es);
            if (e != kOk) return e;
            for (uint32_t i = 0; i < n; ++i) {
                const int32_t field = get_i32(&piece[size_t{i} * es]);
                if (field <= 0) continue;
                (type == kTypeSubTableTable ? sub_tables : records).push_back(static_cast<uint32_t>(field));
            }
            k += n;
        }
        return kOk;
    };
    if (header_.slots[kSlotMainTable - 1] != 0) st = table(header_.slots[kSlotMainTable - 1], kTypeMainTable);
    if (st == kOk && header_.slots[kSlotSubTableTable - 1] != 0)
        st = table(header_.slots[kSlotSubTableTable - 1], kTypeSubTableTable);
    // Two entries naming one sub-table: records in use share a place.
    std::sort(sub_tables.begin(), sub_tables.end());
    if (std::adjacent_find(sub_tables.begin(), sub_tables.end()) != sub_tables.end()) damaged = true;
    sub_tables.erase(std::unique(sub_tables.begin(), sub_tables.end()), sub_tables.end());
    for (size_t i = 0; st == kOk && !damaged && i < sub_tables.size(); ++i) st = table(sub_tables[i], kTypeSubTable);
    if (st != kOk) return st;
    for (int i = 0; i < kTopSlots; ++i)
        if (i + 1 != kSlotMainTable && i + 1 != kSlotSubTableTable && header_.slots[i] != 0)
            records.push_back(header_.slots[i]);
    // The headers of the records, in position order through one window.
    std::sort(records.begin(), records.end());
    std::vector<uint8_t> window(65536);
    uint32_t window_at = 0, window_length = 0;
    for (const uint32_t pos : records) {
        // A position outside the records names nothing that reads.
        if (pos < kFileHeaderSize || uint64_t{pos} + kRecordHeaderSize > logical) continue;
        if (pos < window_at || uint64_t{pos} + kRecordHeaderSize > uint64_t{window_at} + window_length) {
            const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(window.size(), logical - pos));
            const int64_t got = plat::file_read_at(handle_, pos, window.data(), want);
            if (got < 0) return static_cast<int16_t>(got);
            if (static_cast<uint64_t>(got) < kRecordHeaderSize) return kErrData;
            window_at = pos;
            window_length = static_cast<uint32_t>(got);
        }
        RecordHeader rh;
        rh.read(&window[pos - window_at]);
        // A length that cannot be a record's still claims what it names.
        const uint64_t length = std::max<uint64_t>(rh.length, kRecordHeaderSize);
        claims.push_back(Claim{pos, static_cast<uint32_t>(std::min<uint64_t>(logical, uint64_t{pos} + length))});
    }
    std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.start < b.start; });
    uint32_t reach = 0;
    for (const Claim& c : claims) {
        if (c.start < reach) damaged = true;
        reach = std::max(reach, c.end);
    }
    if (damaged) {
        heap_ = Heap::kDamaged;
        return kOk;
    }
    // Empty records over a record in use, or over an empty record listed
    // before them, are dropped.
    std::vector<int> order;
    for (int i = 0; i < kEmptyEntries; ++i)
        if (empties_[i].length != 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return empties_[a].position < empties_[b].position; });
    uint32_t free_reach = 0;
    longest_ = 0;
    for (const int i : order) {
        EmptyEntry& e = empties_[i];
        const uint32_t end = e.position + e.length;  // inside the logical length, as loaded
        auto it =
            std::lower_bound(claims.begin(), claims.end(), end, [](const Claim& c, uint32_t v) { return c.start < v; });
        const bool over_record = it != claims.begin() && std::prev(it)->end > e.position;
        if (over_record || e.position < free_reach) {
            e = EmptyEntry{};
            checked_[i] = EmptyEntry{};
            touch(i);
            continue;
        }
        free_reach = end;
        longest_ = std::max(longest_, e.length);
    }
    heap_ = Heap::kSound;
    return kOk;
}

void File::note_empty_written(uint32_t position, uint32_t length) {
    if (pending_tail_ >= 0 && same(empties_[pending_tail_], EmptyEntry{length, position}))
        checked_[pending_tail_] = empties_[pending_tail_];
    pending_tail_ = -1;
}

int16_t File::allocate(uint32_t length, uint32_t& position, uint32_t* tail) {
    if (tail != nullptr) *tail = 0;
    pending_tail_ = -1;
    int16_t st = load_empty_table();
    if (st != kOk) return st;
    if (length <= longest_) {
        st = check_heap();
        if (st != kOk) return st;
    }
    while (heap_ == Heap::kSound && length <= longest_) {
        int best = -1;
        uint32_t best_rest = 0, longest = 0;
        for (int i = 0; i < kEmptyEntries; ++i) {
            const EmptyEntry& e = empties_[i];
            longest = std::max(longest, e.length);
            if (e.length == 0 || e.length < length) continue;
            const uint32_t rest = e.length - length;
            if (rest >= header_.logical_length) continue;
            if (best < 0 || rest < best_rest) {
                best = i;
                best_rest = rest;
            }
        }
        if (best < 0) {
            longest_ = longest;
            break;
        }
        EmptyEntry& e = empties_[best];
        RecordHeader rh;
        // An entry whose header this object wrote needs no second look.
        const bool known = same(checked_[best], e);
        if (uint64_t{e.position} + e.length > header_.logical_length ||
            (!known && (read_record_header(e.position, rh) != kOk || rh.type != kTypeEmpty || rh.length != e.length))) {
            // The list of empty records is inconsistent: drop the entry.
            e = EmptyEntry{};
            touch(best);
            continue;
        }
        position = e.position;
        header_.empty_bytes -= std::min(header_.empty_bytes, length);
        header_dirty_ = true;
        touch(best);
        checked_[best] = EmptyEntry{};
        if (best_rest > 0) {
            e.position += length;
            e.length = best_rest;
            if (tail != nullptr) {
                *tail = best_rest;  // the caller writes its header with the record
                pending_tail_ = best;
                return kOk;
            }
            RecordHeader rest;
            rest.type = kTypeEmpty;
            rest.length = best_rest;
            uint8_t full[kRecordHeaderSize];
            rest.write(full);
            st = write(e.position, full, 8);
            if (st != kOk) return st;
            checked_[best] = e;
        } else {
            e = EmptyEntry{};
        }
        return kOk;
    }
    // Positions are 32 bits: a file never grows past them.
    if (length < kRecordHeaderSize || uint64_t{header_.logical_length} + length > UINT32_MAX) return kErrRange;
    // The file reaches the new logical end even when the record's padding
    // is never written; the header counts the space only once it is there.
    position = header_.logical_length;
    if (tail == nullptr) {
        const uint8_t zeros[8] = {};
        st = write(position + length - 8, zeros, 8);
        if (st != kOk) return st;
    }
    header_.logical_length += length;
    header_dirty_ = true;
    return kOk;
}

int16_t File::look_at_heap() {
    const int16_t st = load_empty_table();
    return st == kOk ? check_heap() : st;
}

int16_t File::release(uint32_t position, uint32_t length) {
    int16_t st = look_at_heap();
    if (st != kOk) return st;
    // Records that reach into each other: the space may still hold one in
    // use, so it is neither listed nor written.
    if (heap_ == Heap::kDamaged) return kOk;
    header_.empty_bytes += length;
    header_dirty_ = true;
    // Merge with the empty record that ends here and the one that starts
    // behind; the merged record keeps the entry of the first of them.
    int left = -1, right = -1;
    for (int i = 0; i < kEmptyEntries; ++i) {
        const EmptyEntry& e = empties_[i];
        if (e.length == 0) continue;
        if (left < 0 && e.position + e.length == position)
            left = i;
        else if (right < 0 && e.position == position + length)
            right = i;
    }
    const uint32_t start = left >= 0 ? empties_[left].position : position;
    const uint32_t end = right >= 0 ? empties_[right].position + empties_[right].length : position + length;
    int keep = -1;
    if (left >= 0 && right >= 0) {
        keep = std::min(left, right);
        empties_[std::max(left, right)] = EmptyEntry{};
        touch(std::max(left, right));
    } else {
        keep = std::max(left, right);
    }
    const uint32_t merged = end - start;
    empties_dirty_ = true;
    if (end >= header_.logical_length) {
        // The space reaches the end of the file: the file gets shorter.
        // Only a merged neighbour's entry goes; no other entry is touched.
        header_.logical_length = start;
        header_.empty_bytes -= std::min(header_.empty_bytes, merged);
        if (keep >= 0) {
            empties_[keep] = EmptyEntry{};
            touch(keep);
        }
        return kOk;
    }
    if (keep < 0) {
        for (int i = 0; i < kEmptyEntries && keep < 0; ++i)
            if (empties_[i].length == 0) keep = i;
        if (keep < 0) {
            int smallest = -1;
            for (int i = 0; i < kEmptyEntries; ++i)
                if (empties_[i].length < merged && (smallest < 0 || empties_[i].length < empties_[smallest].length))
                    smallest = i;
            keep = smallest;  // may stay -1: the space is then not listed
        }
    }
    if (keep >= 0) {
        empties_[keep] = EmptyEntry{merged, start};
        longest_ = std::max(longest_, merged);
        touch(keep);
        checked_[keep] = EmptyEntry{};
    }
    RecordHeader rh;
    rh.type = kTypeEmpty;
    rh.length = merged;
    uint8_t buf[kRecordHeaderSize];
    rh.write(buf);
    st = write(start, buf, 8);
    if (st == kOk && keep >= 0) checked_[keep] = empties_[keep];
    return st;
}

int16_t File::create_table_record(uint8_t type, int32_t number, int32_t table, const TableHeader& th,
                                  uint32_t& position) {
    const uint32_t data = 4u * th.special_slots + th.highest * th.entry_size();
    const uint32_t len = table_record_length(th);
    int16_t st = allocate(len, position);
    if (st != kOk) return st;
    RecordHeader rh;
    rh.type = type;
    rh.length = len;
    rh.rest = static_cast<uint16_t>(len - data);
    rh.number = number;
    rh.table = table;
    std::vector<uint8_t> buf(len, 0);
    rh.write(buf.data());
    th.write(buf.data() + kRecordHeaderSize);
    st = write(position, buf.data(), len);
    if (st != kOk) (void)release(position, len);  // the space goes back
    return st;
}

File::HeapState File::heap_state() const {
    return HeapState{heap_,          header_,   header_dirty_, empties_, checked_,     empties_loaded_,
                     empties_dirty_, dirty_lo_, dirty_hi_,     longest_, pending_tail_};
}

void File::restore(HeapState&& s) {
    heap_ = s.heap;
    header_ = s.header;
    header_dirty_ = s.header_dirty;
    empties_ = std::move(s.empties);
    checked_ = std::move(s.checked);
    empties_loaded_ = s.empties_loaded;
    empties_dirty_ = s.empties_dirty;
    dirty_lo_ = s.dirty_lo;
    dirty_hi_ = s.dirty_hi;
    longest_ = s.longest;
    pending_tail_ = s.pending_tail;
}

int16_t File::resize_record(uint32_t position, const RecordHeader& rh, uint32_t keep, uint32_t& new_position,
                            const std::function<int16_t(uint32_t)>& repoint) {
    // The records are looked at before this one's header changes.
    int16_t st = load_empty_table();
    if (st == kOk) st = check_heap();
    if (st != kOk) return st;
    RecordHeader old;
    st = read_record_header(position, old);
    if (st != kOk) return st;
    if (old.length < kRecordHeaderSize || position + old.length > header_.logical_length) return kErrData;
    tell(0, {rh.length, old.length});
    if (rh.length <= old.length) {
        st = write_record_header(position, rh);
        if (st != kOk) return st;
        new_position = position;
        if (repoint) st = repoint(position);
        if (st != kOk) return st;
        if (rh.length < old.length) return release(position + rh.length, old.length - rh.length);
        return kOk;
    }
    // Carry the contents in memory before the old space is released: the
    // new place may overlap it, and releasing and allocating write headers.
    // Not so for the file's last record with no empty neighbour before it
    // and no listed empty record it would fit: releasing and allocating put
    // it back where it is, and its contents stay in place.
    keep = std::min(keep, old.length - kRecordHeaderSize);
    const bool in_place = keep > 0 && stays_in_place(position, old.length, rh.length);
    std::vector<uint8_t> contents(in_place ? 0 : keep);
    if (!in_place && keep > 0) {
        st = read(position + kRecordHeaderSize, contents.data(), keep);
        if (st != kOk) return st;
    }
    // The new place is the one the old space freed first and new space taken
    // afterwards give. Their writes are held back: the new end of the file
    // and the headers of other empty records go first, then the record at
    // its new place, then whatever points at it; only then is the old place
    // overwritten. A full disk or a failed write before that point leaves
    // the old record as it was, in use, and the heap as it was in memory.
    HeapState before = heap_state();
    std::vector<HeldWrite> held;
    size_t freeing = 0;
    std::vector<bool> later;
    // Memory refused while the writes are held leaves nothing written: the
    // heap goes back as it was in memory.
    try {
        held_ = &held;
        tell(1);
        st = release(position, old.length);
        freeing = held.size();
        if (st == kOk) {
            tell(2);
            st = allocate(rh.length, new_position);
        }
        held_ = nullptr;
        later.assign(held.size(), true);
    } catch (const std::bad_alloc&) {
        held_ = nullptr;
        restore(std::move(before));
        return kErrMemory;
    }
    const auto meets = [](const HeldWrite& w, uint64_t at, uint64_t length) {
        return w.position < at + length && uint64_t{w.position} + w.bytes.size() > at;
    };
    // Taking space outside the old record (the file's new end, the header of
    // an empty record's rest) goes first; the rest waits for the move.
    for (size_t i = freeing; i < held.size(); ++i) later[i] = meets(held[i], position, old.length);
    for (size_t i = 0; i < held.size() && st == kOk; ++i)
        if (!later[i]) st = write(held[i].position, held[i].bytes.data(), static_cast<uint32_t>(held[i].bytes.size()));
    if (st == kOk && keep > 0 && (!in_place || new_position != position)) {
        if (in_place) st = kErrData;  // cannot happen: the contents were not carried
        if (st == kOk) st = write(new_position + kRecordHeaderSize, contents.data(), keep);
    }
    if (st == kOk) st = write_record_header(new_position, rh);
    if (st == kOk) tell(3, {position, new_position});
    if (st == kOk && repoint) {
        try {
            st = repoint(new_position);
        } catch (const std::bad_alloc&) {
            st = kErrMemory;
        }
    }
    if (st != kOk) {
        // A new place that begins inside the old record wrote over its
        // header: it is put back, with the contents carried.
        if (new_position <= position && uint64_t{new_position} + rh.length > position) {
            if (!contents.empty()) (void)write(position + kRecordHeaderSize, contents.data(), keep);
            (void)write_record_header(position, old);
        }
        restore(std::move(before));
        return st;
    }
    if (keep > 0) tell(4);
    // The record is stored and in use at its new place; what was held for
    // the old place follows, but for the new record's own bytes, which came
    // after it. A header that does not reach the file leaves that space
    // unused, nothing more: the next check of the empty records drops it.
    for (size_t i = 0; i < held.size(); ++i)
        if (later[i] && !meets(held[i], new_position, rh.length))
            (void)write(held[i].position, held[i].bytes.data(), static_cast<uint32_t>(held[i].bytes.size()));
    return kOk;
}

void File::tell(int part, std::vector<int64_t> values) noexcept {
    if (!diagnostic) return;
    try {
        diagnostic(text(kTxtMoves, part), values);
    } catch (const std::bad_alloc&) {}
}

bool File::stays_in_place(uint32_t position, uint32_t old_length, uint32_t new_length) {
    if (load_empty_table() != kOk || check_heap() != kOk || heap_ != Heap::kSound ||
        uint64_t{position} + old_length != header_.logical_length)
        return false;
    for (const EmptyEntry& e : empties_) {
        if (e.length == 0) continue;
        if (uint64_t{e.position} + e.length == position) return false;
        // What allocate would look at once the release has shortened the file.
        if (e.length >= new_length && e.length - new_length < position) return false;
    }
    return true;
}

// ---- tables ----------------------------------------------------------------

namespace {

// Counts the index entries that hold a record into the table's header.
int16_t recount_in_use(Table& t) {
    uint32_t used = 0;
    for (uint32_t n = 1; n <= t.header().highest; ++n) {
        int32_t field = 0;
        const int16_t st = t.read_entry(n, field, nullptr);
        if (st != kOk) return st;
        if (field > 0) ++used;
    }
    t.header().in_use = used;
    t.mark_dirty();
    return kOk;
}

}  // namespace

Table::Table(File& file, uint32_t position, int32_t number, uint8_t type)
    : file_(file), position_(position), number_(number), type_(type) {}

int16_t Table::load() {
    RecordHeader rh;
    int16_t st = file_.read_record_header(position_, rh);
    if (st != kOk) return st;
    if (rh.type != kTypeMainTable && rh.type != kTypeSubTableTable && rh.type != kTypeSubTable) return kErrType;
    uint8_t buf[kTableHeaderSize];
    st = file_.read(position_ + kRecordHeaderSize, buf, sizeof buf);
    if (st != kOk) return st;
    header_.read(buf);
    type_ = rh.type;
    const uint64_t data = 4ull * header_.special_slots + uint64_t(header_.highest) * header_.entry_size();
    // A record's rest (header, extension and padding) must fit its 16 bits.
    if (header_.block_entries == 0 || header_.highest % header_.block_entries != 0 ||
        kRecordHeaderSize + kTableHeaderSize + data > rh.length || header_.ext_length > kMaxExtension)
        return kErrData;
    forget_blocks();
    dirty_ = false;
    // More records in use than the index has numbers is a damaged count; the
    // index tells how many there are. Left as read, the count would wrap to
    // 0 on the next insert and the table would pass for empty.
    if (header_.in_use > header_.highest) return recount_in_use(*this);
    return kOk;
}

int16_t Table::flush_header() {
    if (!dirty_) return kOk;
    uint8_t buf[kTableHeaderSize];
    header_.write(buf);
    const int16_t st = file_.write(position_ + kRecordHeaderSize, buf, sizeof buf);
    if (st == kOk) dirty_ = false;
    return st;
}

uint32_t Table::entry_offset(uint32_t n) const {
    return position_ + kRecordHeaderSize + kTableHeaderSize + 4u * header_.special_slots +
           (n - 1) * header_.entry_size();
}

void Table::forget_blocks() {
    for (CachedBlock& c : cache_) c.block = UINT32_MAX;
}

Table::CachedBlock* Table::cached(uint32_t block) {
    if (cache_.empty()) return nullptr;
    CachedBlock& c = cache_[block % cache_.size()];
    return c.block == block ? &c : nullptr;
}

int16_t Table::load_block(uint32_t block, const uint8_t*& data) {
    if (cache_.empty()) cache_.resize(kCachedBlocks);
    CachedBlock& c = cache_[block % cache_.size()];
    if (c.block != block) {
        const uint32_t es = header_.entry_size();
        c.data.resize(size_t(header_.block_entries) * es);
        c.block = UINT32_MAX;
        const int16_t st = file_.read(entry_offset(block * header_.block_entries + 1), c.data.data(),
                                      static_cast<uint32_t>(c.data.size()));
        if (st != kOk) return st;
        c.block = block;
    }
    data = c.data.data();
    return kOk;
}

int16_t Table::read_entry(uint32_t n, int32_t& field, uint8_t* key) {
    if (n < 1 || n > header_.highest) return kErrNotFound;
    const uint32_t block = (n - 1) / header_.block_entries;
    const uint8_t* data = nullptr;
    const int16_t st = load_block(block, data);
    if (st != kOk) return st;
    const uint8_t* e = data + size_t((n - 1) % header_.block_entries) * header_.entry_size();
    field = get_i32(e);
    if (key != nullptr && header_.key_length > 0) std::memcpy(key, e + 4, header_.key_length);
    return kOk;
}

int16_t Table::write_entry(uint32_t n, int32_t field, const uint8_t* key) {
    if (n < 1 || n > header_.highest) return kErrNotFound;
    const uint32_t size = header_.entry_size();
    uint8_t small[256];
    std::vector<uint8_t> large(size > sizeof small ? size : 0);
    uint8_t* e = size > sizeof small ? large.data() : small;
    put_le32(e, static_cast<uint32_t>(field));
    if (key != nullptr && header_.key_length > 0)
        std::memcpy(e + 4, key, header_.key_length);
    else if (header_.key_length > 0) {
        // Keep the key as it is when none is given.
        int32_t old = 0;
        const int16_t st = read_entry(n, old, e + 4);
        if (st != kOk) return st;
    }
    // The entry as it was is put back when the write fails or comes out
    // short: the record it names stays found, never a mixture of two.
    CachedBlock* c = cached((n - 1) / header_.block_entries);
    uint8_t* const in_cache = c != nullptr ? &c->data[size_t((n - 1) % header_.block_entries) * size] : nullptr;
    std::vector<uint8_t> old(in_cache == nullptr ? size : 0);
    const bool had = in_cache != nullptr || file_.read(entry_offset(n), old.data(), size) == kOk;
    const int16_t st = file_.write(entry_offset(n), e, size);
    if (st != kOk) {
        if (had) (void)file_.write(entry_offset(n), in_cache != nullptr ? in_cache : old.data(), size);
        return st;
    }
    if (in_cache != nullptr) std::memcpy(in_cache, e, size);
    return kOk;
}

int16_t Table::write_field(uint32_t n, int32_t field) { return write_entry(n, field, nullptr); }

int16_t Table::read_slot(uint32_t s, uint32_t& position) {
    if (s < 1 || s > header_.special_slots) return kErrRange;
    uint8_t buf[4];
    const int16_t st = file_.read(position_ + kRecordHeaderSize + kTableHeaderSize + 4u * (s - 1), buf, 4);
    if (st != kOk) return st;
    position = get_le32(buf);
    return kOk;
}

int16_t Table::write_slot(uint32_t s, uint32_t position) {
    if (s < 1 || s > header_.special_slots) return kErrRange;
    const uint32_t at = position_ + kRecordHeaderSize + kTableHeaderSize + 4u * (s - 1);
    // As an index entry: the slot as it was comes back when the write fails.
    uint8_t old[4], buf[4];
    const bool had = file_.read(at, old, 4) == kOk;
    put_le32(buf, position);
    const int16_t st = file_.write(at, buf, 4);
    if (st != kOk && had) (void)file_.write(at, old, 4);
    return st;
}

int16_t Table::grow_index() {
    const uint32_t old_n = header_.highest;
    RecordHeader rh;
    int16_t st = file_.read_record_header(position_, rh);
    if (st != kOk) return st;
    // The index grows by one block; at the end of the file in place.
    const uint64_t blocks = 1;
    const uint64_t wide_n = uint64_t{old_n} + blocks * header_.block_entries;
    const auto data_of = [&](uint64_t n) { return 4ull * header_.special_slots + n * header_.entry_size(); };
    // Positions are 32 bits: never ask for more than a file can hold.
    if (wide_n > INT32_MAX || record_length(kTableHeaderSize, 0) + data_of(wide_n) > UINT32_MAX) return kErrRange;
    const uint32_t b = static_cast<uint32_t>(blocks * header_.block_entries);
    const uint32_t new_n = static_cast<uint32_t>(wide_n);
    const uint32_t data = static_cast<uint32_t>(data_of(new_n));
    const uint32_t old_contents = kTableHeaderSize + 4u * header_.special_slots + old_n * header_.entry_size();
    rh.length = record_length(kTableHeaderSize, data);
    rh.rest = static_cast<uint16_t>(rh.length - data);
    uint32_t new_pos = position_;
    const uint32_t old_pos = position_;
    st = file_.resize_record(position_, rh, old_contents, new_pos, [&](uint32_t at) -> int16_t {
        if (at == old_pos) return kOk;
        set_position(at);
        if (file_.on_table_moved) {
            const int16_t moved = file_.on_table_moved(*this, at);
            if (moved != kOk) {
                set_position(old_pos);
                return moved;
            }
        }
        dirty_ = true;  // the header must be written at the new place
        return kOk;
    });
    if (st != kOk) return st;
    header_.highest = new_n;
    // New numbers form a chain in ascending order; the last one ends it.
    std::vector<uint8_t> entries(size_t(b) * header_.entry_size(), 0);
    for (uint32_t i = 0; i < b; ++i) {
        const int32_t link = i + 1 < b ? -static_cast<int32_t>(old_n + i + 2) : header_.free_head;
        put_le32(&entries[size_t(i) * header_.entry_size()], static_cast<uint32_t>(link));
    }
    st = file_.write(entry_offset(old_n + 1), entries.data(), static_cast<uint32_t>(entries.size()));
    if (st != kOk) return st;
    header_.free_head = -static_cast<int32_t>(old_n + 1);
    dirty_ = true;
    forget_blocks();
    return flush_header();
}

int16_t Table::take_number(uint32_t& number) {
    int repairs = 0;
    for (;;) {
        if (header_.free_head == 0) {
            const int16_t st = grow_index();
            if (st != kOk) return st;
        }
        // A head that is no free link (positive, or beyond every number)
        // reads as a broken chain.
        const int64_t head = header_.free_head;
        const uint32_t n = head < 0 && -head <= int64_t{header_.highest} ? static_cast<uint32_t>(-head) : 0;
        int32_t field = 0;
        int16_t st = read_entry(n, field, nullptr);
        if (st == kErrNotFound || (st == kOk && field > 0)) {
            // The chain points at a record in use: drop it and grow.
            file_.tell(5);
            if (++repairs > 1) return kErrData;
            header_.free_head = 0;
            dirty_ = true;
            continue;
        }
        if (st != kOk) return st;
        header_.free_head = field;
        header_.in_use += 1;
        dirty_ = true;
        number = n;
        return kOk;
    }
}

int16_t Table::release_number(uint32_t number) {
    const int16_t st = write_field(number, header_.free_head);
    if (st != kOk) return st;
    header_.free_head = -static_cast<int32_t>(number);
    if (header_.in_use > 0) header_.in_use -= 1;
    dirty_ = true;
    return kOk;
}

}  // namespace tbx
