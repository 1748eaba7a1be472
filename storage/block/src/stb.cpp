// Status tables. The table object (76-byte registry record) owns one heap
// image laid out exactly as the .STB file: 16-byte header, appendix,
// records. Invariants kept by every message:
//  - the header copy in the record is the truth; it is written into the
//    image before the image is stored or handed out;
//  - capacity >= 16 + appendix + count x record length whenever an image
//    exists; positions handed to record messages are checked against count;
//  - a failed step leaves the table as it was (a failed grow keeps the old
//    image, a failed store keeps the changed flag and the old file).
// Files are written to a new name and renamed over the old one.
#include "block/stb.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "block/heap.h"
#include "internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/storecheck.h"
#include "runtime/text.h"
#include "screen/registry.h"

#include "velk/le.h"

namespace block {

namespace {

// Keeps tables of fixed-length records in memory, each record with a key at a fixed offset, and
// loads, searches, changes and stores them. A table is a registry object: the STB_ routines pack
// their arguments into messages, send passes them through POZ_CALL, and table_handler lets
// table_message do the work on the TableRecord. STB_NEU, STB_AUF, STB_AUFMEM or STB_LADE yields
// the handle that the other routines take. Records are numbered from 1, and searches and edits
// share the field last, the first place the next search looks. Changes only set a flag; the file
// is written by STB_ZU or when the object is deleted.
constexpr int16_t kRecordSize = 76;
constexpr int kNameField = 28;
constexpr int kMaxPath = 260;
constexpr int kTxtReallocOld = 21570;
constexpr int kTxtReallocNew = 21571;
constexpr int kTxtNoHandles = 21572;

// Working form of the header without its magic. header_of, decode_header and STB_NEU fill or pass
// it as six values of the same type, partly by position in a braced list, so a reordered field
// would compile and silently end up in the wrong place.
struct Header {
    int16_t record_length = 0;
    int16_t key_type = 0;
    int16_t key_length = 0;
    int16_t key_offset = 0;
    int16_t count = 0;
    int16_t appendix_length = 0;
};

#pragma pack(push, 2)
struct HeaderCopy {
    char magic[2];
    int16_t zero;
    int16_t record_length;
    int16_t key_type;
    int16_t key_length;
    int16_t key_offset;
    int16_t count;
    int16_t appendix_length;
};
// State of one table inside the registry's record. Packing to 2 bytes leaves the 32-bit fields on
// addresses that need not be multiples of 4: after a 10-byte head, compare lies at offset 58 and
// image at 62. Code therefore copies such a field to a local before passing it to a routine that
// takes a reference. The record owns the heap blocks behind image and file_name.
struct TableRecord {
    screen::PozHeader head;
    char name[kNameField];
    HeaderCopy header;
    uint16_t flags;
    int16_t data_offset;
    velk::addr32_t compare;
    velk::addr32_t image;
    int32_t capacity;
    velk::addr32_t file_name;
    int16_t last;
};
#pragma pack(pop)
static_assert(sizeof(HeaderCopy) == kStbHeaderSize, "status table header");
static_assert(sizeof(TableRecord) == kRecordSize, "status table object record");

// Header fields, little-endian, as the file holds them.
bool decode_header(const uint8_t* p, Header& h) {
    if (p[0] != 'S' || p[1] != 'T' || velk::get_i16(p + 2) != 0) return false;
    h.record_length = velk::get_i16(p + 4);
    h.key_type = velk::get_i16(p + 6);
    h.key_length = velk::get_i16(p + 8);
    h.key_offset = velk::get_i16(p + 10);
    h.count = velk::get_i16(p + 12);
    h.appendix_length = velk::get_i16(p + 14);
    // Negative sizes in a damaged header would put records outside the image;
    // a double key reads 8 bytes of its record.
    return h.record_length > 0 && h.key_length >= 0 && h.key_offset >= 0 && h.count >= 0 && h.appendix_length >= 0 &&
           h.key_offset + h.key_length <= h.record_length && ((h.key_type & 0xff) != 8 || h.key_length >= 8);
}

// Writes all 16 bytes, magic and zero word included, so the target needs no preparation. It checks
// nothing; STB_NEU relies on that and lets define decode the same bytes and refuse bad values.
void encode_header(const Header& h, uint8_t* p) {
    p[0] = 'S';
    p[1] = 'T';
    velk::put_le16(p + 2, 0);
    velk::put_le16(p + 4, static_cast<uint16_t>(h.record_length));
    velk::put_le16(p + 6, static_cast<uint16_t>(h.key_type));
    velk::put_le16(p + 8, static_cast<uint16_t>(h.key_length));
    velk::put_le16(p + 10, static_cast<uint16_t>(h.key_offset));
    velk::put_le16(p + 12, static_cast<uint16_t>(h.count));
    velk::put_le16(p + 14, static_cast<uint16_t>(h.appendix_length));
}

Header header_of(const TableRecord& t) {
    const HeaderCopy& c = t.header;
    return {c.record_length, c.key_type, c.key_length, c.key_offset, c.count, c.appendix_length};
}

// Replaces only the copy in the record. The data offset, the compare routine and the last position
// still belong to the old header until setup_compare has run, and the image keeps its old header
// until sync_image_header.
void set_header(TableRecord& t, const Header& h) {
    t.header =
        HeaderCopy{{'S', 'T'}, 0, h.record_length, h.key_type, h.key_length, h.key_offset, h.count, h.appendix_length};
}

// The bytes in use, not the capacity. The 32-bit product cannot overflow for a decoded header:
// 32767 x 32767 + 32767 + 16 = 1073709072, below the limit of 2147483647.
int32_t image_size(const Header& h) {
    return kStbHeaderSize + h.appendix_length + static_cast<int32_t>(h.count) * h.record_length;
}
int32_t image_size(const TableRecord& t) { return image_size(header_of(t)); }

uint8_t* image(const TableRecord& t) { return velk::from_addr<uint8_t>(t.image); }
// Record n counts from 1 and is not checked here; callers test it with position_ok or against
// count. With an appendix of 4 bytes and records of 20, data_offset is 20 and record 3 starts at
// 20 + 2 x 20 = 60. The pointer is stale as soon as make_room lets the image grow.
uint8_t* record_at(const TableRecord& t, int n) {
    return image(t) + t.data_offset + static_cast<int32_t>(n - 1) * t.header.record_length;
}
uint8_t* key_at(const TableRecord& t, int n) { return record_at(t, n) + t.header.key_offset; }

// Changes of count go to the record's header copy alone, so the image's first 16 bytes lag behind
// until this runs. store and hand_out call it before anyone else sees the bytes.
void sync_image_header(const TableRecord& t) {
    if (t.image != 0) encode_header(header_of(t), image(t));
}

// Built-in key compares.
int32_t sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Treats the key as one little-endian number of any length: the last byte weighs most, so the loop
// runs downwards. The bytes 01 02 (513) therefore sort after 02 01 (258), although a plain byte
// compare would put them the other way round.
int32_t compare_unsigned(const void* a, const void* b, const int16_t& len) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    for (int i = len - 1; i >= 0; --i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

// memcmp may answer any positive or negative number; sign brings it to -1, 0 or 1, so the result
// survives the narrowing to 16 bits in send. An empty key compares equal to every other.
int32_t compare_bytes(const void* a, const void* b, const int16_t& len) {
    return len > 0 ? sign(std::memcmp(a, b, static_cast<size_t>(len))) : 0;
}

// Folds both sides with upper_umlaut before comparing them as unsigned bytes, so keys that differ
// only in what it folds count as equal. It runs over the full key length and does not stop at a
// zero byte: whatever follows a text inside its key field takes part.
int32_t compare_text(const void* a, const void* b, const int16_t& len) {
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    for (int i = 0; i < len; ++i) {
        const auto u = static_cast<uint8_t>(velk::upper_umlaut(static_cast<char>(x[i])));
        const auto v = static_cast<uint8_t>(velk::upper_umlaut(static_cast<char>(y[i])));
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

// Ignores the length and reads 8 bytes from each side. That holds because decode_header refuses
// key type 8 with a key shorter than 8 bytes.
int32_t compare_double(const void* a, const void* b, const int16_t&) {
    const double x = velk::get_f64(static_cast<const uint8_t*>(a));
    const double y = velk::get_f64(static_cast<const uint8_t*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

velk::addr32_t routine_addr(StbCompare f) { return velk::to_addr(reinterpret_cast<const void*>(f)); }
StbCompare routine_of(velk::addr32_t a) { return reinterpret_cast<StbCompare>(static_cast<uintptr_t>(a)); }

// Compare set-up after a header change: data offset, last position, routine.
int16_t setup_compare(TableRecord& t) {
    t.data_offset = static_cast<int16_t>(kStbHeaderSize + t.header.appendix_length);
    // A position remembered from the previous contents means nothing in the new table; 0 makes the
    // searches skip it.
    t.last = 0;
    StbCompare f = nullptr;
    switch (t.header.key_type & 0xff) {
        case 0:
            // Key type 0 expects the caller's own routine. The unsigned compare is entered so that
            // a search has something to call, but the flag stays off, and kStbCheck answers
            // kStbNoCompare until kStbInstall has set a routine.
            t.compare = routine_addr(compare_unsigned);
            t.flags &= ~kStbHasCompare;
            return 0;
        case 1: f = compare_unsigned; break;
        case 2: f = compare_bytes; break;
        case 3: f = compare_text; break;
        case 8: f = compare_double; break;
        default: return kStbBadKind;
    }
    t.compare = routine_addr(f);
    t.flags |= kStbHasCompare;
    return 0;
}

// The sign is seen from the searched key: negative when it sorts before record n, positive when
// after. The binary search depends on this argument order.
int32_t compare_key(const TableRecord& t, const uint8_t* key, int n) {
    return routine_of(t.compare)(key, key_at(t, n), t.header.key_length);
}

// Zeroes address and capacity after freeing, so a second call does nothing and record messages
// find no image, which position_ok refuses.
void free_image(TableRecord& t) {
    const velk::addr32_t a = t.image;  // the packed field is not aligned for a reference
    if (a != 0) HEAP_FREE(a);
    t.image = 0;
    t.capacity = 0;
}

using detail::full_path;

std::string identity(std::string_view path) { return plat::to_host_path(path); }

std::string_view zero_terminated(const char* p, size_t limit) { return std::string_view(p, strnlen(p, limit)); }

// ---- messages ---------------------------------------------------------------

int16_t define(TableRecord& t, const uint8_t* raw) {
    Header h;
    if (!decode_header(raw, h)) return kStbBadHeader;
    switch (h.key_type & 0xff) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 8: break;
        default: return kStbBadKind;
    }
    h.count = 0;
    set_header(t, h);
    setup_compare(t);
    free_image(t);
    // Room for kStbGrowth records is taken at once, so the first insertions need no reallocation.
    // The block is zeroed, which also gives the appendix a defined content before anyone writes
    // it.
    const int32_t capacity = kStbHeaderSize + h.appendix_length + int32_t{kStbGrowth} * h.record_length;
    velk::addr32_t a = 0;
    if (HEAP_ALLO4(capacity, a) != 0) return kStbNoMemory;
    t.image = a;
    t.capacity = capacity;
    std::memset(image(t), 0, static_cast<size_t>(capacity));
    sync_image_header(t);
    // Must follow setup_compare, since it keeps the compare flag set there. The file flag survives
    // as well, so a redefined table is still stored under its name, and the changed flag makes
    // even an empty new table get written.
    t.flags = static_cast<uint16_t>((t.flags & (kStbHasFile | kStbHasCompare)) | kStbChanged | kStbDefined);
    return 0;
}

// Takes an image as the table's own (102 and 106 after copying).
int16_t adopt(TableRecord& t, velk::addr32_t addr, int32_t size) {
    if (addr == 0 || size < kStbHeaderSize) return kStbBadHeader;
    Header h;
    if (!decode_header(velk::from_addr<uint8_t>(addr), h)) return kStbBadHeader;
    // The count and lengths come from the image itself, so they are held against the real size
    // before any record is addressed. A header with 10 records of 20 bytes and no appendix needs
    // 216 bytes; a block of 200 is refused.
    if (size < image_size(h)) return kStbNoMemory;
    const HeaderCopy old_header = t.header;
    const uint16_t old_flags = t.flags;
    set_header(t, h);
    const int16_t rc = setup_compare(t);
    if (rc != 0) {
        t.header = old_header;
        t.flags = old_flags;
        setup_compare(t);
        return rc;
    }
    // The old image goes only after the new header has been accepted. The test for the same
    // address keeps a table that adopts its own block from freeing it.
    if (t.image != addr) free_image(t);
    t.image = addr;
    t.capacity = size;
    t.flags |= kStbDefined;
    return 0;
}

// A sorted table whose records are out of key order (damaged, or written by
// another program) would be searched by halving past its records: they are
// put in key order in memory, equal keys keeping theirs. Nothing is dropped.
// The table does not count as changed: a reader leaves the file as it found
// it, and the first change of a writer stores the whole image in order.
void put_in_order(TableRecord& t) {
    if ((t.header.key_type & kStbUnsorted) != 0 || (t.flags & kStbHasCompare) == 0 || t.image == 0) return;
    const int count = t.header.count;
    bool ordered = true;
    // Equal neighbours count as ordered, so a table with duplicate keys is not rebuilt. The loop
    // ends at the first pair out of order.
    for (int n = 2; n <= count && ordered; ++n) ordered = compare_key(t, key_at(t, n - 1), n) <= 0;
    if (ordered) return;
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 1);
    const StbCompare compare = routine_of(t.compare);
    const int16_t key_length = t.header.key_length;
    // Sorts positions, not records: keys 5, 2, 9 turn the list 1, 2, 3 into 2, 1, 3, and the
    // records are then copied in that order. The image must stay still during the sort, because
    // the compares read the keys from it.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(key_at(t, a), key_at(t, b), key_length) < 0; });
    const size_t length = static_cast<size_t>(t.header.record_length);
    // Both vectors get their memory before the image is written, so a failed allocation leaves the
    // records as they were. Copying through a second buffer is needed because a record's new place
    // may still hold another one not yet moved.
    std::vector<uint8_t> sorted(length * static_cast<size_t>(count));
    for (size_t i = 0; i < order.size(); ++i) std::memcpy(&sorted[i * length], record_at(t, order[i]), length);
    std::memcpy(record_at(t, 1), sorted.data(), sorted.size());
    t.last = 0;
}

void set_object_name(TableRecord& t, const char* file_name) {
    std::memset(t.name, ' ', kNameField);
    std::memcpy(t.name, "STB:", 4);
    // The 28-byte field holds "STB:" and 24 more bytes, so a long file name keeps its end, not its
    // beginning. A name of 30 characters has 31 bytes with the zero; the last 24 are taken, which
    // are 23 characters and the zero. Different files can thus share an object name, and
    // find_shared has to compare the paths.
    const size_t len = std::strlen(file_name) + 1;  // with its zero
    const size_t take = len < 24 ? len : 24;
    std::memcpy(t.name + 4, file_name + (len - take), take);
}

int16_t set_file(TableRecord& t, const char* name, int16_t path_mode) {
    // Reads one character more than a path may have. With a limit of exactly 260, an overlong name
    // would be cut to a length that passes the next test and could stand for another file.
    const std::string path = full_path(zero_terminated(name, kMaxPath + 1));
    if (path.empty() || path.size() > kMaxPath) return kStbBadPath;
    // Bit 0 demands an existing file that is no folder. STB_AUF sets it, because it is going to
    // load; STB_NEU passes 0, since its file may not exist before the first store.
    if (path_mode & 1) {
        plat::FileInfo info;
        if (plat::file_info(path, info) != 0 || (info.attributes & plat::kAttrDirectory)) return kStbBadPath;
    }
    velk::addr32_t a = 0;
    if (HEAP_ALLO(static_cast<int16_t>(path.size() + 1), a) != 0) return kStbNoMemory;
    std::memcpy(velk::from_addr<char>(a), path.c_str(), path.size() + 1);
    // The new name is complete before the old one is freed, so a failure above leaves the table
    // with the file it had.
    const velk::addr32_t old = t.file_name;
    if (old != 0) HEAP_FREE(old);
    t.file_name = a;
    t.flags |= kStbHasFile;
    return 0;
}

// The store check (tests): a table is read and stored whole.
constexpr const char* kStoreName = "status table";

int16_t store(TableRecord& t) {
    // A table without changes, file name or image has nothing to write and counts as stored. The
    // flag is cleared and the answer is 0, so STB_ZU can close a table that lives only in memory
    // without an error.
    if ((t.flags & kStbChanged) == 0 || t.file_name == 0 || t.image == 0) {
        t.flags &= ~kStbChanged;
        return 0;
    }
    sync_image_header(t);
    const std::string path = velk::from_addr<const char>(t.file_name);
    // A read-only table could not be created over; the rename must not
    // replace it either.
    uint32_t attributes = 0;
    if (plat::file_get_attributes(path, attributes) == 0 && (attributes & plat::kAttrReadOnly)) return kStbCannotCreate;
    const std::string temp = path + ".$ST";
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kCreateAlways;
    int32_t fh = 0;
    bool stored = false;
    try {
        fh = plat::file_open(temp, spec);
        // Only the bytes in use go to the file; the spare capacity behind the last record is left
        // out.
        const uint32_t size = static_cast<uint32_t>(image_size(t));
        // A folder that takes no new file (the file may be written, the
        // folder not): the table is written in place.
        if (plat::create_refused(fh, temp)) {
            // The catch below closes whatever handle is positive; after a refused creation there
            // is none to close.
            fh = 0;
            if (plat::file_write_in_place(path, image(t), size) != 0) return kStbCannotCreate;
            t.flags &= ~kStbChanged;
            plat::store_written(kStoreName, path, plat::kStoreWhole);
            return 0;
        }
        if (fh <= 0) return kStbCannotCreate;
        const bool written = plat::file_write(fh, image(t), size) == static_cast<int64_t>(size);
        // The result of the close counts as much as that of the write, since a system may report a
        // write error only then. The old file is replaced only when all bytes were accepted and
        // the close succeeded; otherwise it stands untouched and the new one is deleted.
        const bool closed = plat::file_close(fh) == 0;
        // The handle is closed now; zeroing it keeps the catch from closing it a second time if
        // the replacing step runs out of memory.
        fh = 0;
        stored = written && closed && plat::file_replace(temp, path) == 0;
    } catch (const std::bad_alloc&) {
        // The file layer had no memory: the table stays changed, and the
        // new file goes (the old one stands, or is already replaced whole).
        if (fh > 0) (void)plat::file_close(fh);  // the new file only: the refusal is the answer
    }
    if (!stored) {
        detail::quietly([&] { (void)plat::file_delete(temp); });
        return kStbCannotCreate;
    }
    t.flags &= ~kStbChanged;
    plat::store_written(kStoreName, path, plat::kStoreWhole);
    return 0;
}

void note_load(const TableRecord& t, bool failed) {
    if (!plat::store_check_on()) return;
    const std::string file = velk::from_addr<const char>(t.file_name);
    if (failed)
        plat::store_read_failed(kStoreName, file, plat::kStoreWhole);
    else
        plat::store_read_ok(kStoreName, file, plat::kStoreWhole);
}

// Reads header and records into a new block and hands it to adopt at the very end, so a failure
// before that leaves the present table alone. A file error comes back as the negative code of
// file_open; a short or inconsistent file gives kStbBadHeader.
int16_t load(TableRecord& t) {
    if (t.file_name == 0) return kStbBadPath;
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    const int32_t fh = plat::file_open(velk::from_addr<const char>(t.file_name), spec);
    if (fh <= 0) {
        // A missing table is none; one that is there but did not open failed.
        note_load(t, fh != -plat::kErrFileNotFound && fh != -plat::kErrPathNotFound);
        return static_cast<int16_t>(fh < 0 ? fh : kStbBadHeader);
    }
    uint8_t raw[kStbHeaderSize];
    Header h;
    const int64_t file_size = plat::file_size(fh);
    const int64_t got = plat::file_read(fh, raw, kStbHeaderSize);
    // The file may be longer than the header says, and its surplus is ignored, but it must not be
    // shorter. Because this is settled before the allocation, a damaged count cannot ask for more
    // memory than the file has bytes.
    if (got != kStbHeaderSize || !decode_header(raw, h) || file_size < image_size(h)) {
        (void)plat::file_close(fh);  // opened for reading: nothing to lose
        // Only a failed read is reported to the store check. A file that was read but holds no
        // valid table is refused without being noted as a read error.
        if (got < 0) note_load(t, true);
        return kStbBadHeader;
    }
    const int32_t size = image_size(h);
    velk::addr32_t a = 0;
    if (HEAP_ALLO4(size, a) != 0) {
        (void)plat::file_close(fh);  // opened for reading: nothing to lose
        note_load(t, true);
        return kStbNoMemory;
    }
    auto* p = velk::from_addr<uint8_t>(a);
    std::memcpy(p, raw, kStbHeaderSize);
    const uint32_t rest = static_cast<uint32_t>(size - kStbHeaderSize);
    const bool ok = rest == 0 || plat::file_read(fh, p + kStbHeaderSize, rest) == static_cast<int64_t>(rest);
    (void)plat::file_close(fh);  // opened for reading: nothing to lose
    if (!ok) {
        HEAP_FREE(a);
        note_load(t, true);  // the size was checked: a short read is a failed one
        return kStbBadHeader;
    }
    const int16_t rc = adopt(t, a, size);
    if (rc != 0) {
        HEAP_FREE(a);
        return rc;
    }
    // What was just loaded equals the file. put_in_order comes afterwards and leaves the flag off,
    // so closing the table does not write it back merely because it was sorted.
    t.flags &= ~kStbChanged;
    put_in_order(t);
    note_load(t, false);
    return 0;
}

// Binary search as the format's readers expect it: last position first,
// then both ends, then halving. Answers 0 or -803 with the position.
template <typename Compare>
int16_t binary_search_by(TableRecord& t, Compare&& compare_at, int16_t& p) {
    const int count = t.header.count;
    if (count == 0) {
        p = 1;
        return kStbNotFound;
    }
    int lo = 1, hi = count;
    const int last = t.last;
    // The last position is tried first because callers often ask for the same record again. A miss
    // still helps, since it cuts off one side. The range test guards against a position that no
    // longer lies within the count.
    if (last >= 1 && last <= count) {
        const int32_t c = compare_at(last);
        if (c == 0) {
            p = static_cast<int16_t>(last);
            return 0;
        }
        if (c < 0)
            hi = last;
        else
            lo = last;
    }
    // The first record needs testing only if the step before did not already place the key behind
    // a later one. After this test and the next, the key is known to lie strictly between lo and
    // hi, on which the halving relies.
    if (lo == 1) {
        const int32_t c = compare_at(1);
        if (c <= 0) {
            p = 1;
            return c == 0 ? 0 : kStbNotFound;
        }
    }
    if (hi == count) {
        const int32_t c = compare_at(count);
        if (c == 0) {
            p = static_cast<int16_t>(count);
            return 0;
        }
        if (c > 0) {
            p = static_cast<int16_t>(count + 1);
            return kStbNotFound;
        }
    }
    // The bounds themselves are excluded already, so they move to m and not past it, and meeting
    // lo or hi again as m ends the loop. For 25 in 10, 20, 30: m = 2 is too small, so lo = 2; then
    // m = (2 + 3) / 2 = 2 equals lo, and the answer is position 3.
    while (lo <= hi) {
        const int m = (lo + hi) / 2;
        const int32_t c = compare_at(m);
        if (c == 0) {
            p = static_cast<int16_t>(m);
            return 0;
        }
        if (c < 0) {
            if (hi == m) {
                p = static_cast<int16_t>(m);
                return kStbNotFound;
            }
            hi = m;
        } else {
            if (lo == m) {
                p = static_cast<int16_t>(m + 1);
                return kStbNotFound;
            }
            lo = m;
        }
    }
    p = static_cast<int16_t>(lo);
    return kStbNotFound;
}

// A key of up to 4 bytes under the unsigned compare is one number: the
// search compares numbers instead of calling the routine per step.
uint32_t unsigned_key(const uint8_t* p, int len) {
    if (len == 4) return velk::get_le32(p);
    uint32_t v = 0;
    for (int i = len - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

int16_t binary_search(TableRecord& t, const uint8_t* key, int16_t& p) {
    const int len = t.header.key_length;
    // The shortcut depends on the routine in use, not on the key type, so a routine installed by
    // the caller switches it off. The address of the first key and the record length are taken
    // once, which is allowed because nothing moves the image during a search.
    if (routine_of(t.compare) == compare_unsigned && len >= 1 && len <= 4) {
        const uint32_t k = unsigned_key(key, len);
        const int32_t stride = t.header.record_length;
        const uint8_t* first = key_at(t, 1);
        if (len == 4) {
            const auto compare_at = [k, stride, first](int n) {
                const uint32_t v = velk::get_le32(first + static_cast<int32_t>(n - 1) * stride);
                return k < v ? -1 : (k > v ? 1 : 0);
            };
            return binary_search_by(t, compare_at, p);
        }
        const auto compare_at = [k, stride, first, len](int n) {
            const uint32_t v = unsigned_key(first + static_cast<int32_t>(n - 1) * stride, len);
            return k < v ? -1 : (k > v ? 1 : 0);
        };
        return binary_search_by(t, compare_at, p);
    }
    return binary_search_by(
        t, [&](int n) { return compare_key(t, key, n); }, p);
}

// Searches without relying on any order, the last position first, then from record 1 on, so a
// repeated key gives its lowest position unless the last one matches. On a miss in a table with
// records p is left unchanged; it is no insertion place as it is with the binary search.
int16_t linear_search(TableRecord& t, const uint8_t* key, int16_t& p) {
    const int count = t.header.count;
    if (count == 0) {
        p = 1;
        return kStbNotFound;
    }
    if (t.last >= 1 && t.last <= count && compare_key(t, key, t.last) == 0) {
        p = t.last;
        return 0;
    }
    for (int n = 1; n <= count; ++n) {
        if (compare_key(t, key, n) == 0) {
            p = static_cast<int16_t>(n);
            return 0;
        }
    }
    return kStbNotFound;
}

// Opens a gap at position p and raises the count, but writes no record: the gap holds leftover
// bytes until the caller sends kStbWrite. p must not exceed count + 1, which the kStbMakeRoom
// message ensures. Pointers into the image taken before are invalid afterwards.
int16_t make_room(TableRecord& t, int p) {
    if (t.image == 0) return kStbNoMemory;
    const int count = t.header.count;
    if (count >= 0x7fff) return kStbNoMemory;
    const int32_t reclen = t.header.record_length;
    const int32_t needed = t.data_offset + (count + 1) * reclen;
    if (needed > t.capacity) {
        // Grows by kStbGrowth records at a time, so a run of insertions does not reallocate at
        // each one. The address and capacity in the record change only after the reallocation
        // succeeded.
        const int32_t capacity = t.data_offset + (count + kStbGrowth) * reclen;
        velk::addr32_t a = t.image;
        const velk::addr32_t old_image = t.image;
        const int32_t old_capacity = t.capacity;
        if (HEAP_REALLO4(capacity, a) != 0) return kStbNoMemory;
        t.image = a;
        t.capacity = capacity;
        detail::quietly([&] {
            stbprot::line(stbprot::text(kTxtReallocOld) + stbprot::hex(old_image) + detail::fmt_int(old_capacity, 10));
            stbprot::line(stbprot::text(kTxtReallocNew) + stbprot::hex(a) + detail::fmt_int(capacity, 10));
        });
    }
    if (p < 1) p = 1;
    if (p <= count) {
        uint8_t* at = record_at(t, p);
        std::memmove(at + reclen, at, static_cast<size_t>((count - p + 1) * reclen));
    }
    t.header.count = static_cast<int16_t>(count + 1);
    // Keeps last on the same record: with last = 5, an insertion at 3 moves that record to 6.
    if (t.last >= p) ++t.last;
    t.flags |= kStbChanged;
    return 0;
}

int16_t delete_record(TableRecord& t, int p) {
    const int count = t.header.count;
    if (p < 1 || p > count) return kStbBadPosition;
    const int32_t reclen = t.header.record_length;
    if (p < count) {
        uint8_t* at = record_at(t, p);
        std::memmove(at, at + reclen, static_cast<size_t>((count - p) * reclen));
    }
    t.header.count = static_cast<int16_t>(count - 1);
    // A deleted record can no longer be the last hit, so the position is dropped; one behind it
    // moves down, from 5 to 4 when record 3 goes. The capacity stays as it is, ready for later
    // insertions.
    if (t.last == p)
        t.last = 0;
    else if (t.last > p)
        --t.last;
    t.flags |= kStbChanged;
    return 0;
}

bool position_ok(const TableRecord& t, int p) { return t.image != 0 && p >= 1 && p <= t.header.count; }

template <typename T>
T& arg(void* p) {
    return *static_cast<T*>(p);
}

// A new table object: no table yet, the name "STB:".
int32_t created(TableRecord& t) {
    std::memset(t.name, ' ', kNameField);
    std::memcpy(t.name, "STB:", 5);
    std::memset(&t.header, 0, sizeof t.header);
    t.flags = 0;
    t.data_offset = kStbHeaderSize;
    t.compare = 0;
    t.image = 0;
    t.capacity = 0;
    t.file_name = 0;
    t.last = 0;
    return 0;
}

// A copy of the caller's table image (address, size) becomes the table.
int32_t copy_image(TableRecord& t, const void* a) {
    const auto* w = static_cast<const velk::addr32_t*>(a);
    const int32_t size = static_cast<int32_t>(w[1]);
    if (w[0] == 0 || size < kStbHeaderSize) return kStbBadHeader;
    velk::addr32_t copy = 0;
    if (HEAP_ALLO4(size, copy) != 0) return kStbNoMemory;
    std::memcpy(velk::from_addr(copy), velk::from_addr(w[0]), static_cast<size_t>(size));
    const int16_t rc = adopt(t, copy, size);
    if (rc != 0) {
        HEAP_FREE(copy);
        return rc;
    }
    t.flags |= kStbChanged;
    return 0;
}

// Hands out the image's address and size (b: at most 8 bytes of them):
// 1 when it had changed.
int32_t hand_out(TableRecord& t, void* a, void* b) {
    if (t.image == 0) return kStbNoMemory;
    sync_image_header(t);
    // The address is that of the table's own image, not of a copy: it belongs to the table and may
    // change when the table grows or takes another image. Asking clears the changed flag, so a
    // caller that does not store the bytes has to set it again, as STB_DOPP and STB_ANHANG do.
    const velk::addr32_t out[2] = {t.image, static_cast<velk::addr32_t>(image_size(t))};
    int16_t n = arg<int16_t>(b);
    if (n > 8) n = 8;
    if (n > 0) std::memcpy(a, out, static_cast<size_t>(n));
    const int16_t was_changed = (t.flags & kStbChanged) ? 1 : 0;
    t.flags &= ~kStbChanged;
    return was_changed;
}

int32_t table_message(int16_t message, TableRecord& t, void* a, void* b) {
    switch (message) {
        case screen::kPozMsgCreated: return created(t);
        case screen::kPozMsgDeleted:
            // A last attempt to store, whose result is dropped because the object goes in any
            // case. STB_ZU therefore stores first and deletes the object only when that succeeded.
            if (t.image != 0) detail::within_memory(kStbNoMemory, [&] { return store(t); });
            free_image(t);
            if (const velk::addr32_t f = t.file_name; f != 0) HEAP_FREE(f);
            t.file_name = 0;
            return 0;
        case kStbDefine: return define(t, static_cast<const uint8_t*>(a));
        case kStbGetHeader: encode_header(header_of(t), static_cast<uint8_t*>(a)); return 0;
        case kStbTakeImage: {
            const auto* w = static_cast<const velk::addr32_t*>(a);
            // Clears all flags first, so a table taken from memory starts unchanged; adopt then
            // sets those for the compare routine and the definition.
            t.flags = 0;
            const int16_t rc = adopt(t, w[0], static_cast<int32_t>(w[1]));
            if (rc == 0) put_in_order(t);
            return rc;
        }
        case kStbSetName: set_object_name(t, velk::from_addr<const char>(arg<velk::addr32_t>(a))); return 0;
        case kStbInstall: {
            const velk::addr32_t f = arg<velk::addr32_t>(a);
            if (f == 0) return kStbNoCompare;
            // Existing records are not sorted again, so the routine must agree with the order they
            // already have, or the binary search misses them.
            t.compare = f;
            t.flags |= kStbHasCompare;
            return 0;
        }
        case kStbGetCompare:
            if ((t.flags & kStbHasCompare) == 0) return kStbNoCompare;
            arg<velk::addr32_t>(a) = t.compare;
            return t.header.key_type;
        case kStbCopyImage: return copy_image(t, a);
        case kStbHandOut: return hand_out(t, a, b);
        case kStbClear:
            // Drops the records but keeps image, capacity and appendix; new records overwrite the
            // old bytes.
            t.header.count = 0;
            t.last = 0;
            t.flags |= kStbChanged;
            return 0;
        case kStbStore: return store(t);
        case kStbLoad: return load(t);
        case kStbSetFile: return set_file(t, velk::from_addr<const char>(arg<velk::addr32_t>(a)), arg<int16_t>(b));
        case kStbBinarySearch:
        case kStbLinearSearch: {
            // Without an image there are no keys to compare. Position 1 is answered as it is for
            // an empty table.
            if (t.image == 0) {
                arg<int16_t>(b) = 1;
                return kStbNotFound;
            }
            const auto* key = velk::from_addr<const uint8_t>(arg<velk::addr32_t>(a));
            const int16_t rc = message == kStbBinarySearch ? binary_search(t, key, arg<int16_t>(b))
                                                           : linear_search(t, key, arg<int16_t>(b));
            if (rc == 0) t.last = arg<int16_t>(b);
            return rc;
        }
        case kStbCompareAt: {
            const int16_t p = arg<int16_t>(b);
            if (!position_ok(t, p)) return kStbBadPosition;
            return compare_key(t, velk::from_addr<const uint8_t>(arg<velk::addr32_t>(a)), p);
        }
        case kStbRead: {
            const int16_t p = arg<int16_t>(b);
            if (!position_ok(t, p)) return kStbBadPosition;
            std::memcpy(velk::from_addr(arg<velk::addr32_t>(a)), record_at(t, p),
                        static_cast<size_t>(t.header.record_length));
            // The answer is the record number, not 0, and the record becomes the starting point of
            // the next search.
            t.last = p;
            return p;
        }
        case kStbWrite: {
            // A position behind the count writes nothing and answers 0; one
            // below 1 is refused: it would write into the header.
            const int16_t p = arg<int16_t>(b);
            if (p > t.header.count) return 0;
            if (!position_ok(t, p)) return kStbBadPosition;
            std::memcpy(record_at(t, p), velk::from_addr(arg<velk::addr32_t>(a)),
                        static_cast<size_t>(t.header.record_length));
            t.last = p;
            t.flags |= kStbChanged;
            return p;
        }
        case kStbMakeRoom: {
            const int16_t p = arg<int16_t>(b);
            // Any position behind the end means appending: with 5 records, 9 becomes 6. Positions
            // below 1 are raised to 1 in make_room.
            return make_room(t, p > t.header.count ? t.header.count + 1 : p);
        }
        case kStbCheck: {
            const int16_t p = arg<int16_t>(b);
            if (!position_ok(t, p)) return kStbBadPosition;
            // Besides the position this tests that a compare routine is set. STB_LES, STB_LOE and
            // the overwriting of sorted records ask here first, so a table of key type 0 refuses
            // them until STB_XUP was called.
            return (t.flags & kStbHasCompare) ? 0 : kStbNoCompare;
        }
        case kStbDelete: return delete_record(t, arg<int16_t>(b));
        case kStbFlags: return t.flags;
        case kStbNoHandles:
            detail::quietly([] { detail::box("STB_INFO", stbprot::text(kTxtNoHandles), detail::BoxIcon::kNone); });
            return 0;
        case kStbRecordLength: return t.header.record_length;
        case kStbKeyType: return t.header.key_type;
        case kStbKeyLength: return t.header.key_length;
        case kStbKeyOffset: return t.header.key_offset;
        case kStbCount: return t.header.count;
        case kStbAppendixLength: return t.header.appendix_length;
        case kStbTakeChanged:
        case kStbIsChanged: {
            const int16_t was_changed = (t.flags & kStbChanged) ? 1 : 0;
            if (message == kStbTakeChanged) t.flags &= ~kStbChanged;
            return was_changed;
        }
        case kStbReadAppendix:
            if (t.image == 0 || t.header.appendix_length <= 0) return 0;
            std::memcpy(velk::from_addr(arg<velk::addr32_t>(a)), image(t) + kStbHeaderSize,
                        static_cast<size_t>(t.header.appendix_length));
            return t.header.appendix_length;
        case kStbWriteAppendix:
            if (t.image == 0 || t.header.appendix_length <= 0) return 0;
            std::memcpy(image(t) + kStbHeaderSize, velk::from_addr(arg<velk::addr32_t>(a)),
                        static_cast<size_t>(t.header.appendix_length));
            t.flags |= kStbChanged;
            return t.header.appendix_length;
        default: return 0;
    }
}

// No exception leaves a message: each step takes its memory before it
// changes the table, so a refusal leaves the table as it was.
int32_t table_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return kRecordSize;
    TableRecord& t = *static_cast<TableRecord*>(record);
    try {
        return table_message(message, t, a, b);
    } catch (const std::bad_alloc&) {
        return kStbNoMemory;
    }
}

const PozHandler kTableHandler = table_handler;

int16_t send(int16_t message, int16_t handle, void* a, void* b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, a, b));
}
int16_t send(int16_t message, int16_t handle) {
    int32_t zero_a = 0, zero_b = 0;
    return send(message, handle, &zero_a, &zero_b);
}
// Address and position are taken by value so that pointers to them can be passed on. A position
// the handler writes is lost with them, which is why the binary search is sent with the caller's
// own variable instead.
int16_t send_at(int16_t message, int16_t handle, velk::addr32_t addr, int16_t position) {
    return send(message, handle, &addr, &position);
}

int16_t new_object() {
    constexpr int16_t kZero = 0, kNamed = screen::kPozNamed;
    return POZ_NEU(kZero, kTableHandler, kNamed, kZero, kZero);
}

// Removes a half-made object and passes the original status on. Deleting runs the store step too,
// but at the points where this is called the table has no file name or no image, so no file is
// written.
int16_t fail(int16_t handle, int16_t status) {
    POZ_LOE(handle);
    return status;
}

std::string name_text(const char* name, int32_t name_len) {
    if (name == nullptr || name_len <= 0) return {};
    return std::string(name, strnlen(name, static_cast<size_t>(name_len)));
}

int16_t set_name(int16_t handle, const std::string& name) {
    velk::addr32_t a = velk::to_addr(name.c_str());
    int32_t zero = 0;
    return send(kStbSetName, handle, &a, &zero);
}

int16_t set_file_name(int16_t handle, const std::string& name, int16_t path_mode) {
    velk::addr32_t a = velk::to_addr(name.c_str());
    return send(kStbSetFile, handle, &a, &path_mode);
}

// Gives the record only if the handle belongs to a status table. Comparing the handler address
// keeps the direct users of the record from treating another kind of registry object as a table.
TableRecord* table(int16_t handle) {
    velk::addr32_t a = 0;
    if (POZ_ZEIG(handle, a) != 0) return nullptr;
    auto* t = velk::from_addr<TableRecord>(a);
    return t->head.handler == velk::to_addr(reinterpret_cast<const void*>(kTableHandler)) ? t : nullptr;
}

// An open table of the same file: names that look alike are only
// namesakes; the full path decides.
int16_t find_shared(const std::string& object_name, const std::string& path) {
    const std::string wanted = identity(path);
    // Walks through all objects of that name, each search continuing behind the handle found
    // before. Several can match, since only the end of a long file name is in the object name.
    for (int16_t h = POZ_HANDI(object_name.c_str(), static_cast<int32_t>(object_name.size() + 1), int16_t{0}); h > 0;
         h = POZ_HANDI(object_name.c_str(), static_cast<int32_t>(object_name.size() + 1), h)) {
        const TableRecord* t = table(h);
        if (t != nullptr && t->file_name != 0 && identity(velk::from_addr<const char>(t->file_name)) == wanted)
            return h;
    }
    return 0;
}

}  // namespace
}  // namespace block

using namespace block;

int16_t STB_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& record_length,
                const int16_t& key_type, const int16_t& key_length, const int16_t& key_offset,
                const int16_t& appendix_length) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        if (mode > 1) return kStbBadMode;
        const std::string file = name_text(name, name_len);
        uint8_t raw[kStbHeaderSize];
        // The values travel as a raw header, so define applies the same checks to them as to a
        // header read from a file.
        encode_header({record_length, key_type, key_length, key_offset, 0, appendix_length}, raw);
        const int16_t h = new_object();
        if (h < 0) return h;
        int32_t zero = 0;
        int16_t rc = send(kStbDefine, h, raw, &zero);
        if (rc < 0) return fail(h, rc);
        set_name(h, file);
        if (mode == 1) {
            rc = set_file_name(h, file, 0);
            if (rc < 0) return fail(h, rc);
        }
        return h;
    });
}

int16_t STB_AUF(const int16_t& mode, const char* name, int32_t name_len) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        const std::string file = name_text(name, name_len);
        if (mode == 0 && !file.empty()) {
            // A scratch record runs the name through set_object_name, so the search uses exactly
            // the shortened form under which an open table is registered.
            TableRecord probe{};
            set_object_name(probe, file.c_str());
            const std::string object_name(probe.name, strnlen(probe.name, kNameField));
            const int16_t shared = find_shared(object_name, full_path(file));
            // Mode 0 hands back the handle that is already open and reads nothing, so unsaved
            // changes in that table are visible to the new user. Any other mode loads the file
            // into an object of its own.
            if (shared > 0) return shared;
        }
        const int16_t h = new_object();
        if (h < 0) return h;
        set_name(h, file);
        int16_t rc = set_file_name(h, file, 1);
        if (rc < 0) return fail(h, rc);
        rc = send(kStbLoad, h);
        if (rc < 0) return fail(h, rc);
        return h;
    });
}

// In mode 1 the table works on a copy and the caller keeps its block. In any other mode the block
// itself becomes the table's, which later reallocates and frees it, so it must come from the same
// heap.
int16_t STB_AUFMEM(const int16_t& mode, const char* name, int32_t name_len, const velk::addr32_t& image,
                   const int32_t& size) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        if (size < kStbHeaderSize || image == 0) return kStbBadMode;
        const std::string object_name = name_text(name, name_len);
        velk::addr32_t taken = image;
        if (mode == 1) {
            if (HEAP_ALLO4(size, taken) != 0) return kStbNoMemory;
            std::memcpy(velk::from_addr(taken), velk::from_addr(image), static_cast<size_t>(size));
        }
        const int16_t h = new_object();
        velk::addr32_t words[2] = {taken, static_cast<velk::addr32_t>(size)};
        int32_t zero = 0;
        const int16_t rc = h < 0 ? h : send(kStbTakeImage, h, words, &zero);
        if (rc < 0) {
            // The caller keeps its own block when the table did not take it.
            if (TableRecord* t = h > 0 ? table(h) : nullptr) t->image = 0;
            if (h > 0) POZ_LOE(h);
            if (mode == 1) HEAP_FREE(taken);
            return rc;
        }
        set_name(h, object_name);
        return h;
    });
}

int16_t STB_INFMEM(const int16_t&, const int16_t& handle, velk::addr32_t& image, int32_t& size) {
    velk::addr32_t words[2] = {0, 0};
    int16_t n = 8;
    const int16_t rc = send(kStbHandOut, handle, words, &n);
    if (rc >= 0) {
        image = words[0];
        size = static_cast<int32_t>(words[1]);
    }
    return rc;
}

// Mode 0 stores and closes, mode 1 stores and keeps the table open, and mode 9 empties it in
// memory without storing; other modes do nothing and answer 0.
int16_t STB_ZU(const int16_t& mode, const int16_t& handle) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        switch (mode) {
            case 0: {
                // A table that could not be stored stays open with its changes,
                // so that nothing is lost; the caller sees the error.
                const int16_t rc = send(kStbStore, handle);
                if (rc < 0) return rc;
                POZ_LOE(handle);
                return 0;
            }
            case 1: {
                const int16_t rc = send(kStbStore, handle);
                return rc < 0 ? rc : 0;
            }
            case 9: send(kStbClear, handle); return 0;
            default: return 0;
        }
    });
}

int16_t STB_XUP(const int16_t& handle, const StbCompare& routine) {
    velk::addr32_t a = velk::to_addr(reinterpret_cast<const void*>(routine));
    int32_t zero = 0;
    return send(kStbInstall, handle, &a, &zero);
}

int16_t STB_DOPP(const int16_t& source, int16_t& target) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        velk::addr32_t words[2] = {0, 0};
        int16_t n = 8;
        int16_t rc = send(kStbHandOut, source, words, &n);
        if (rc < 0) return rc;
        // Handing out the image cleared the source's changed flag; a copy is no
        // store, so the source keeps its unsaved changes.
        if (rc == 1)
            if (TableRecord* t = table(source)) t->flags |= kStbChanged;
        velk::addr32_t routine = 0;
        int32_t zero = 0;
        // The routine is fetched before the target is created or overwritten, so a source without
        // one ends the call with the target untouched.
        rc = send(kStbGetCompare, source, &routine, &zero);
        if (rc < 0) return rc;
        if (target == 0) {
            const int16_t h = STB_AUFMEM(int16_t{1}, "", 0, words[0], static_cast<int32_t>(words[1]));
            if (h < 0) return h;
            target = h;
        } else {
            rc = send(kStbCopyImage, target, words, &zero);
            if (rc < 0) return rc;
        }
        // Has to come after the image: adopting it chose the built-in routine for the key type,
        // and a routine the caller installed in the source would be lost.
        rc = send(kStbInstall, target, &routine, &zero);
        return rc < 0 ? rc : 0;
    });
}

// Searches by halving even when the key type carries the unsorted bit; STB_SUCH is the one that
// looks at it. position receives the hit or, with kStbNotFound, the place for inserting.
int16_t STB_ESUCH(const int16_t& handle, const velk::addr32_t& key, int16_t& position) {
    velk::addr32_t k = key;
    return send(kStbBinarySearch, handle, &k, &position);
}

int16_t STB_SUCH(const int16_t& handle, const velk::addr32_t& key) {
    TableRecord* t = table(handle);
    if (t == nullptr) return screen::kPozUnknown;
    // table() only hands out records of this library's handler: the search
    // runs here as the handler would run it, without the object call.
    if (t->image == 0) return 0;
    // Halving would miss records in a table that is not kept in key order, so this bit selects the
    // linear search. A key that is not found gives 0, which is never a record number.
    const bool unsorted = (static_cast<uint16_t>(t->header.key_type) & kStbUnsorted) != 0;
    const auto* k = velk::from_addr<const uint8_t>(key);
    int16_t p = 0;
    const int16_t rc = unsorted ? linear_search(*t, k, p) : binary_search(*t, k, p);
    if (rc == kStbNotFound) return 0;
    if (rc < 0) return rc;
    t->last = p;
    return p;
}

int16_t STB_LES(const int16_t& handle, const int16_t& number, const velk::addr32_t& buffer) {
    const int16_t rc = send_at(kStbCheck, handle, 0, number);
    if (rc < 0) return rc;
    return send_at(kStbRead, handle, buffer, number);
}

// Overwrites record number, or with 0 adds one, and answers the position written. In a sorted
// table holding 10, 20, 30, adding 25 finds position 3, moves 30 to 4 and answers 3. In an
// unsorted table a new record goes to the end and its key is not compared with the others.
int16_t STB_SHR(const int16_t& handle, const int16_t& number, const velk::addr32_t& buffer) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        TableRecord* t = table(handle);
        if (t == nullptr) return screen::kPozUnknown;
        const int16_t type = t->header.key_type;
        int16_t n = number;
        if ((static_cast<uint16_t>(type) & kStbUnsorted) == 0) {
            const velk::addr32_t key = buffer + static_cast<velk::addr32_t>(t->header.key_offset);
            if (n >= 1) {
                int16_t rc = send_at(kStbCheck, handle, 0, n);
                if (rc < 0) return rc;
                // The key in the buffer must equal that of the record it replaces; a different one
                // could break the order the binary search needs. To change a key, delete the
                // record and add it again.
                rc = send_at(kStbCompareAt, handle, key, n);
                if (rc != 0) return rc < 0 ? rc : kStbKeyDiffers;
            } else {
                velk::addr32_t k = key;
                int16_t rc = send(kStbBinarySearch, handle, &k, &n);
                // A sorted table takes no second record with an equal key by this way. Otherwise n
                // now holds the insertion place found by the search.
                if (rc == 0) return kStbKeyExists;
                if (rc != kStbNotFound) return rc;
                rc = send_at(kStbMakeRoom, handle, 0, n);
                if (rc < 0) return rc;
            }
        } else if (n == 0) {
            n = static_cast<int16_t>(t->header.count + 1);
            const int16_t rc = send_at(kStbMakeRoom, handle, 0, n);
            if (rc < 0) return rc;
        }
        return send_at(kStbWrite, handle, buffer, n);
    });
}

int16_t STB_LOE(const int16_t& handle, const int16_t& number) {
    const int16_t rc = send_at(kStbCheck, handle, 0, number);
    if (rc < 0) return rc;
    return send_at(kStbDelete, handle, 0, number);
}

int16_t STB_INFO(const int16_t& handle, const int16_t& key) {
    // Keys 1 to 10 map onto the messages 201 to 210, so the numbers of those messages must stay
    // consecutive and in their order.
    if (key < 1 || key > 10) return 0;
    return send(static_cast<int16_t>(200 + key), handle);
}

// The buffer must hold the whole appendix; its length is not passed. The answer is the number of
// bytes copied, 0 for a table without appendix.
int16_t STB_AHLES(const int16_t& handle, const velk::addr32_t& buffer) {
    return send_at(kStbReadAppendix, handle, buffer, 0);
}

int16_t STB_AHSHR(const int16_t& handle, const velk::addr32_t& buffer) {
    return send_at(kStbWriteAppendix, handle, buffer, 0);
}

int16_t STB_ANHANG(const int16_t& mode, const int16_t& handle, const int16_t& file, int32_t& position,
                   int32_t& length) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        velk::addr32_t words[2] = {0, 0};
        int16_t n = 8;
        const int16_t changed = send(kStbHandOut, handle, words, &n);
        if (changed < 0) return changed;
        const int64_t at = plat::file_seek(file, position, 0);
        // position becomes the place where the image starts, not the end of what was written;
        // together with length it is what STB_LADE needs to read the table back.
        if (at >= 0) position = static_cast<int32_t>(at);
        const int64_t written =
            at < 0 ? -1 : plat::file_write(file, velk::from_addr(words[0]), static_cast<uint32_t>(words[1]));
        length = written < 0 ? 0 : static_cast<int32_t>(written);
        if (written != static_cast<int64_t>(words[1])) {
            // Not stored: the table keeps its changes and stays open.
            if (changed == 1)
                if (TableRecord* t = table(handle)) t->flags |= kStbChanged;
            return kStbCannotCreate;
        }
        // Handing out the image has cleared the changed flag, so this close finds nothing to store
        // and leaves the table's own file, if it has one, as it was. Other modes keep the table
        // open and answer whether it had changed.
        if (mode == 0) return STB_ZU(int16_t{0}, handle);
        return changed;
    });
}

int16_t STB_LADE(const int16_t&, const int16_t& file, int32_t& position, const int32_t& length) {
    return detail::within_memory(kStbNoMemory, [&]() -> int16_t {
        int32_t len = length;
        if (len < 0) return kStbBadHeader;
        // Length 0 means everything from position to the end of the file: 1000 bytes with position
        // 200 give 800. A position at or behind the end gives 0, which the size test below
        // refuses.
        if (len == 0) {
            const int64_t size = plat::file_size(file);
            if (size < 0) return static_cast<int16_t>(size);
            len = size > position ? static_cast<int32_t>(size - position) : 0;
        }
        if (len < kStbHeaderSize) return kStbBadHeader;
        velk::addr32_t block = 0;
        if (HEAP_ALLO4(len, block) != 0) return kStbNoMemory;
        const int64_t at = plat::file_seek(file, position, 0);
        const int64_t got = at < 0 ? -1 : plat::file_read(file, velk::from_addr(block), static_cast<uint32_t>(len));
        // Unlike in STB_ANHANG, position moves behind the bytes read, so tables stored one after
        // another can be loaded in sequence. It moves even when too few bytes came.
        if (at >= 0) position = static_cast<int32_t>(at + (got > 0 ? got : 0));
        if (got != len) {
            HEAP_FREE(block);
            return kStbBadHeader;
        }
        // Mode 0 gives the block to the new table without another copy. Only when that fails is it
        // still this routine's to free.
        const int16_t h = STB_AUFMEM(int16_t{0}, "", 0, block, len);
        if (h < 0) HEAP_FREE(block);
        return h;
    });
}
