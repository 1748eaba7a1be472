// The file object of a graphic data file ("GRD_Datei", GRD_DAT_PROC) and
// the GRD_ routines. The file object adds named sections to the disk object
// below it: every element carries the id of the section selected when it
// was written, and numbers seen through the object count from the first
// element of the current section. The section table is a status table kept
// in memory and stored behind the elements when the object closes.
//  - Section ids are unique in a file: a reopened file counts on from the
//    highest id of its stored sections.
//  - The table is stored again only when it changed (or is new and holds a
//    section); a session that only reads leaves the stored one in place.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "block/heap.h"
#include "block/stb.h"
#include "filesys/fnames.h"
#include "internal.h"
#include "platform/files.h"
#include "velk/le.h"

namespace drwdata {
namespace {

#pragma pack(push, 2)
// The part of the record that push and pop save and restore.
struct FileSaved {
    // Heap address of the block saved by the latest push, 0 when none is pending. It is itself
    // part of the saved state, so each block holds the address of the one before and the blocks
    // form a chain.
    velk::addr32_t link;
    // 0 also tells write_element that the section may still grow.
    int16_t record;   // of the current section in the table, 0: not stored
    // Set by a new section, by counted writes and by flag changes; cleared once the table has
    // taken the record or another one was loaded.
    int32_t changed;  // the current section must be stored
    int16_t counter;  // the last section id given
    uint8_t section[kGrdSectionSize];
};
#pragma pack(pop)
// With 2-byte packing the four leading fields take 4 + 2 + 4 + 2 = 12 bytes, which leaves 84 for
// the section record.
static_assert(sizeof(FileSaved) == 96, "saved part of the file object");

// Handles, depth and the two table marks stay outside the saved part, so a pop can't bring back an
// old handle or forget that the table must be appended at close.
struct FileRecord {
    PozHeader poz;
    char name[12];  // "GRD_Datei"
    int16_t code;
    int16_t open_arg;
    // Handle of the disk object, owned from open_file on; 0 after close_file, and to_disk then
    // refuses every call.
    int16_t disk;
    // Handle of the section table, 0 when there is none.
    int16_t table;
    // Number of blocks on the chain that starts at s.link.
    int16_t depth;
    int16_t stored;         // the table came from the file
    int16_t table_changed;  // a section was stored into it since
    FileSaved s;
};
static_assert(offsetof(FileRecord, name) == sizeof(PozHeader), "object name follows the header");

int16_t& i16(void* p) { return *static_cast<int16_t*>(p); }

// Every request to the lower object passes here except the append and close in close_file, which
// test the handle themselves.
int32_t to_disk(FileRecord& r, int16_t op, void* a, void* b) {
    if (r.disk <= 0) return kGrdNoElement;
    return POZ_CALL(op, r.disk, a, b);
}

// Section records are byte images with little-endian fields at fixed offsets, so fields are read
// through these helpers and not through a struct.
int16_t id_of(const uint8_t* s) { return velk::get_i16(s + section::kId); }
int32_t first_of(const uint8_t* s) { return velk::get_i32(s + section::kFirst); }
int32_t count_of(const uint8_t* s) { return velk::get_i32(s + section::kCount); }

// Element numbers of the current section begin at its first element; with
// no section (or an empty one) numbers are the file's own.
int32_t offset_of(const FileRecord& r) {
    // A section whose first element is number 11 of the file gives offset 10, so its element 1 is
    // file element 11.
    const int32_t first = first_of(r.s.section);
    return first > 0 ? first - 1 : 0;
}

// Record 0 asks the table for a new entry, and the number it answers is kept so that a later store
// overwrites the same entry. After a failure the change mark stays set, so the next store tries
// again.
int16_t store_current(FileRecord& r) {
    if (r.s.changed == 0) return 0;
    if (r.table <= 0) return kGrdEnd;
    const int16_t n = STB_SHR(r.table, r.s.record, velk::to_addr(r.s.section));
    if (n < 0) {
        r.s.record = 0;
        return n;
    }
    if (r.s.record == 0) r.s.record = n;
    r.s.changed = 0;
    r.table_changed = 1;
    return 0;
}

// The disk object gets the whole section record whenever the current section changes, so both
// objects agree on the section.
void tell_disk(FileRecord& r) { to_disk(r, kGrdSelectSection, r.s.section, nullptr); }

// Makes the named section current and returns its id. Without create, a name that isn't in the
// table returns 0 and the current section stays selected.
int32_t select_section(FileRecord& r, const void* a, bool create) {
    uint8_t name[kGrdSectionName];
    section::normalise_name(static_cast<const char*>(a), kGrdSectionName, name);
    // The current section may exist only in memory, where a table search would miss it; the early
    // return also keeps its running count and extent.
    if (section::same_name(name, r.s.section)) return id_of(r.s.section);
    // This must come before the search, because reading the found record overwrites the current
    // section in place.
    store_current(r);
    const int16_t n = r.table > 0 ? STB_SUCH(r.table, velk::to_addr(name)) : int16_t{0};
    if (n > 0 && STB_LES(r.table, n, velk::to_addr(r.s.section)) >= 0) {
        r.s.record = n;
        r.s.changed = 0;
        tell_disk(r);
        return id_of(r.s.section);
    }
    // A search that failed is no missing section: a new one could take
    // the name of one that is there.
    if (!create || n < 0) return n > 0 ? int16_t{0} : n;
    // Ids are 16-bit and start at 1, so 32767 is the last one; one more step would turn negative.
    if (r.s.counter >= 32767) return kGrdEnd;
    ++r.s.counter;
    section::clear(r.s.section);
    std::memcpy(r.s.section, name, sizeof name);
    velk::put_le16(r.s.section + section::kId, static_cast<uint16_t>(r.s.counter));
    // The new section lives only in memory for now: record 0 makes store_current append it, and
    // the change mark makes sure it is stored even if no element follows.
    r.s.record = 0;
    r.s.changed = 1;
    tell_disk(r);
    return r.s.counter;
}

// The buffer works both ways: the section name stands at its front on entry, and the full record
// replaces it on return. The current section doesn't change.
int32_t section_extent(FileRecord& r, uint8_t* rec) {
    uint8_t name[kGrdSectionName];
    section::normalise_name(reinterpret_cast<const char*>(rec), kGrdSectionName, name);
    int32_t st = 0;
    const int16_t n = r.table > 0 ? STB_SUCH(r.table, velk::to_addr(name)) : int16_t{0};
    // The current section is taken from memory because its table entry may be missing or older.
    if (section::same_name(name, r.s.section))
        std::memcpy(rec, r.s.section, kGrdSectionSize);
    else if (n <= 0 || STB_LES(r.table, n, velk::to_addr(rec)) < 0) {
        section::clear(rec);
        st = kGrdEnd;
    }
    // A section without elements, or one not found, gets a box of 1 by 1 around the origin, so the
    // caller receives an extent with a size.
    if (count_of(rec) == 0) {
        velk::put_f64(rec + section::kExtent, -0.5);
        velk::put_f64(rec + section::kExtent + 8, -0.5);
        velk::put_f64(rec + section::kExtent + 16, 0.5);
        velk::put_f64(rec + section::kExtent + 24, 0.5);
    }
    return st;
}

// Mode 0 reads the flags, 1 sets the given bits, 2 keeps only the given bits. With 5 stored, mode
// 1 with 2 gives 7, and mode 2 with 4 gives 4. The caller's variable is filled only by mode 0.
int32_t section_flags(FileRecord& r, int16_t mode, int16_t& flags) {
    int16_t f = velk::get_i16(r.s.section + section::kFlags);
    if (mode == 0) {
        flags = f;
        return 0;
    }
    if (mode == 1) f = static_cast<int16_t>(f | flags);
    if (mode == 2) f = static_cast<int16_t>(f & flags);
    velk::put_le16(r.s.section + section::kFlags, static_cast<uint16_t>(f));
    if (mode == 1 || mode == 2) r.s.changed = 1;
    return 0;
}

// Turns section numbers into file numbers on the way down and back again on the way up. If a
// converted read fails, the caller gets its own number back.
int32_t read_element(FileRecord& r, GrdReadBlock& rb, int16_t& mode) {
    // The low byte chooses how to read; the high byte is handed on to the disk object.
    const int low = mode & 0xFF;
    const int32_t given = rb.number;
    const int32_t offset = offset_of(r);
    int32_t st = 0;
    bool converted = false;
    if (low == kGrdFirst) {
        // The caller's mode moves on by one even when the section is empty, so a loop passing the
        // same variable doesn't start over.
        mode = static_cast<int16_t>(mode + 1);
        if (first_of(r.s.section) <= 0) return kGrdEnd;
        int16_t from = static_cast<int16_t>((mode & 0xFF00) | kGrdFrom);
        // This is already a file number, so no offset is added. The changed mode goes down in a
        // local copy, which leaves the caller's mode as set above.
        rb.number = first_of(r.s.section);
        st = to_disk(r, kGrdRead, &rb, &from);
        if (st == kGrdNoElement) st = kGrdEnd;
        converted = true;
    } else if (low == kGrdDirect || low == kGrdDirectKeep || low == kGrdFrom) {
        // The sum is formed in 64 bits: number 2147483647 with offset 10 would overflow 32. Past
        // the range, a search from a number has reached the end, while a direct read has no such
        // element.
        const int64_t wide = int64_t{given} + offset;
        if (wide > INT32_MAX) return low == kGrdFrom ? kGrdEnd : kGrdNoElement;
        rb.number = static_cast<int32_t>(wide);
        st = to_disk(r, kGrdRead, &rb, &mode);
        converted = true;
    } else {
        // In the remaining modes the number goes down as given, without conversion.
        st = to_disk(r, kGrdRead, &rb, &mode);
    }
    // With offset 10, file element 15 is reported as 5.
    if (st >= 0)
        rb.number -= offset;
    else if (converted)
        rb.number = given;
    return st;
}

// A positive number rewrites an element of the current section; 0 appends one, and the disk
// object's answer supplies the number it received.
int32_t write_element(FileRecord& r, GrdWriteBlock& wb, int16_t& mode) {
    const int32_t given = wb.number;
    if (given > 0) {
        const int64_t wide = int64_t{given} + offset_of(r);
        if (wide > INT32_MAX) return kGrdNoElement;
        wb.number = static_cast<int32_t>(wide);
    }
    const int32_t st = to_disk(r, kGrdWrite, &wb, &mode);
    if (st < 0) {
        wb.number = given;
        return st;
    }
    uint8_t* s = r.s.section;
    // A section counts its elements and widens its extent until it is
    // stored; elements written without a section belong to none.
    if (id_of(s) != 0 && r.s.record == 0) {
        double e[4], box[4];
        std::memcpy(box, wb.box, sizeof box);  // the block is packed
        for (int i = 0; i < 4; ++i) e[i] = velk::get_f64(s + section::kExtent + 8 * i);
        // The first appended element sets the extent outright, so nothing left in the empty record
        // is merged into it, and its file number becomes the section's start.
        if (given == 0 && count_of(s) == 0) {
            std::copy(box, box + 4, e);
            velk::put_le32(s + section::kFirst, static_cast<uint32_t>(wb.number));
        } else {
            // The first two values are the lower bounds, the last two the upper ones. A rewritten
            // element can widen the extent but never shrinks it.
            e[0] = std::min(e[0], box[0]);
            e[1] = std::min(e[1], box[1]);
            e[2] = std::max(e[2], box[2]);
            e[3] = std::max(e[3], box[3]);
        }
        for (int i = 0; i < 4; ++i) velk::put_f64(s + section::kExtent + 8 * i, e[i]);
        // Rewriting an element doesn't add to the count.
        if (given == 0) velk::put_le32(s + section::kCount, static_cast<uint32_t>(count_of(s) + 1));
        r.s.changed = 1;
    }
    // The offset must be taken afresh here, since the first element has just set it. Before that
    // write it was 0; if the element became number 11 of the file, it is now 10 and the caller
    // gets 1.
    wb.number -= offset_of(r);
    return st;
}

// The disk object saves its state first and this object second; if the second step fails, the
// first is undone so that both stay at the same depth.
int32_t push(FileRecord& r) {
    const int32_t st = to_disk(r, kGrdPush, nullptr, nullptr);
    if (st < 0) return st;
    velk::addr32_t a = 0;
    if (HEAP_ALLO(int16_t{sizeof(FileSaved)}, a) != 0 || a == 0) {
        // Nothing was written since the push: the pop has no block to write.
        (void)to_disk(r, kGrdPop, nullptr, nullptr);
        return -1;
    }
    // Copied before the link is changed, so the block still holds the address of the previous one.
    std::memcpy(velk::from_addr(a), &r.s, sizeof(FileSaved));
    r.s.link = a;
    ++r.depth;
    return 0;
}

// The disk object's answer: a block in hand it could not write.
int32_t pop(FileRecord& r) {
    const int32_t st = r.disk > 0 ? to_disk(r, kGrdPop, nullptr, nullptr) : 0;
    if (r.depth <= 0 || r.s.link == 0) return st;
    // The address has to be kept aside, because the copy below replaces the link with that of the
    // next older block.
    const velk::addr32_t a = r.s.link;
    std::memcpy(&r.s, velk::from_addr(a), sizeof(FileSaved));
    HEAP_FREE(a);
    --r.depth;
    return st;
}

// A negative answer to the table request refuses the open, a positive one is the handle of the
// stored table, and 0 leads to a new empty table.
int32_t open_file(FileRecord& r, int16_t open_arg, int16_t disk) {
    r.open_arg = open_arg;
    r.disk = disk;
    const int32_t t = to_disk(r, kGrdLoadTable, nullptr, nullptr);
    if (t < 0) return t;
    if (t > 0) {
        r.table = static_cast<int16_t>(t);
        r.stored = 1;
        const int16_t count = STB_INFO(r.table, int16_t{7});
        uint8_t rec[kGrdSectionSize];
        // The test for n >= 1 ends the loop after record 32767, where the 16-bit counter wraps to
        // a negative value and n <= count would hold forever.
        for (int16_t n = 1; n >= 1 && n <= count; ++n)
            if (STB_LES(r.table, n, velk::to_addr(rec)) >= 0) r.s.counter = std::max(r.s.counter, id_of(rec));
    } else {
        char file[kGrdFileName + 1] = {};
        to_disk(r, kGrdName, file, nullptr);
        // The new table is named after the file: PLAN.XYZ is cut to PLAN before ADDEXT gets it
        // together with GAB.
        char* dot = static_cast<char*>(std::memchr(file, '.', kGrdFileName));
        if (dot != nullptr) *dot = '\0';
        char ext[] = "GAB";
        char name[kGrdFileName + 5] = {};
        ADDEXT(file, static_cast<int32_t>(sizeof file), ext, 3, name, static_cast<int32_t>(sizeof name));
        const int16_t t2 = STB_NEU(int16_t{0}, name, static_cast<int32_t>(sizeof name), int16_t{kGrdSectionSize},
                                   int16_t{3}, int16_t{kGrdSectionName}, int16_t{0}, int16_t{0});
        // Failing to make a table doesn't refuse the open. Elements can still be read and written,
        // but storing a section then answers kGrdEnd.
        r.table = t2 > 0 ? t2 : int16_t{0};
    }
    list_sections(r.table);
    return 0;
}

// Both the close request and the deletion message end here, so the handles are set to 0 as they
// are given up and a second run finds nothing to release. The first failure met is the one
// returned.
int32_t close_file(FileRecord& r) {
    // A block a pop could not write is written again by the disk object's
    // close below, which answers for it.
    while (r.depth > 0) (void)pop(r);
    int32_t st = store_current(r);
    if (st > 0) st = 0;
    // The table goes behind the elements, so this has to happen while the disk object is still
    // open.
    if (r.disk > 0 && r.table > 0 && STB_INFO(r.table, int16_t{7}) > 0 && (r.stored == 0 || r.table_changed != 0)) {
        int16_t zero = 0, table = r.table;
        const int32_t appended = POZ_CALL(kGrdAppendTable, r.disk, &zero, &table);
        // The handle is given up only on success; after a failure the table still belongs to this
        // object and is closed at the end.
        if (appended >= 0)
            r.table = 0;  // closed with its store
        else if (st == 0)
            st = appended;
    }
    if (r.disk > 0) {
        const int32_t closed = POZ_CALL(kGrdClose, r.disk, nullptr, nullptr);
        if (st == 0 && closed < 0) st = closed;
        POZ_LOE(r.disk);
        r.disk = 0;
    }
    if (r.table > 0) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, r.table);
        r.table = 0;
    }
    return st;
}

// The header is already filled when this message arrives, so it is carried across the construction
// that zeroes the rest of the record.
void create(FileRecord* r) {
    const PozHeader poz = r->poz;
    new (r) FileRecord{};
    r->poz = poz;
    // Ten bytes are the nine letters and the closing zero.
    std::memcpy(r->name, "GRD_Datei", 10);
    section::clear(r->s.section);
}

}  // namespace

// Answers the requests that concern sections or saved state itself and hands all others to the
// disk object unchanged.
int32_t file_proc(const int16_t& message, void* record, void* a, void* b) {
    // Answered from the type alone, without touching the record.
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(FileRecord));
    auto* r = static_cast<FileRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: create(r); return 0;
        case screen::kPozMsgDeleted:
        case kGrdClose: return close_file(*r);
        case kGrdOpen: return open_file(*r, i16(a), i16(b));
        case kGrdRead: return read_element(*r, *static_cast<GrdReadBlock*>(a), i16(b));
        case kGrdWrite: return write_element(*r, *static_cast<GrdWriteBlock*>(a), i16(b));
        // The bare extent of the current section, four doubles of 8 bytes; the default box for
        // empty sections isn't applied here.
        case kGrdExtent: std::memcpy(a, r->s.section + section::kExtent, 32); return 0;
        case kGrdList: list_sections(r->table); return to_disk(*r, message, a, b);
        case kGrdPush: return push(*r);
        case kGrdPop: return pop(*r);
        case kGrdNewSection: return select_section(*r, a, true);
        case kGrdSelectSection: return select_section(*r, a, false);
        case kGrdStoreSection: return store_current(*r);
        case kGrdSectionRecord: std::memcpy(a, r->s.section, kGrdSectionSize); return 0;
        case kGrdSectionExtent: return section_extent(*r, static_cast<uint8_t*>(a));
        case kGrdSectionFlags: return section_flags(*r, i16(a), i16(b));
        case kGrdCode:
            // A nonzero mode reads the code kept here; 0 sets it and passes it on to the disk
            // object as well.
            if (i16(a) != 0) {
                i16(b) = r->code;
                return 0;
            }
            r->code = i16(b);
            return to_disk(*r, message, a, b);
        default: return to_disk(*r, message, a, b);
    }
}

}  // namespace drwdata

// ---- The GRD_ routines: one operation each ----------------------------------

using namespace drwdata;

namespace {

// The 32-bit answer is cut to 16 bits, so larger results have to come back through a pointer
// argument.
int16_t call(int16_t op, int16_t handle, void* a = nullptr, void* b = nullptr) {
    return static_cast<int16_t>(POZ_CALL(op, handle, a, b));
}

// A section name of up to 40 characters, zero-filled.
struct SectionName {
    char text[kGrdSectionName] = {};
    SectionName(const char* name, int32_t len) {
        // Stops at a zero byte, at the given length or at the field size. A null name gives an
        // all-zero field, and a name that fills the field has no closing zero.
        int32_t n = 0;
        while (name != nullptr && n < len && n < kGrdSectionName && name[n] != '\0') ++n;
        if (n > 0) std::memcpy(text, name, static_cast<size_t>(n));
    }
};

// Fills a fixed-length text field without a closing zero. From a 40-byte source, a field of 8 gets
// the first 8 bytes and a field of 50 gets all 40 and ten blanks.
void copy_out(char* field, int32_t len, const void* from, int32_t n) {
    if (field == nullptr || len <= 0) return;
    const int32_t k = std::min(len, n);
    std::memcpy(field, from, static_cast<size_t>(k));
    if (len > k) std::memset(field + k, ' ', static_cast<size_t>(len - k));
}

}  // namespace

// Builds two objects, the disk object that opens the file and the file object above it, and
// returns the handle of the upper one. The caller never sees the lower handle.
int16_t GRD_AUF(const int16_t& mode, const char* name, int32_t name_len) {
    if (mode < 0 || mode > 3) return kGrdBadMode;
    // The name is used whole or not at all: a name cut short would open,
    // create or delete another file.
    const int32_t len = velk::field_length(name, name_len);
    if (len > kGrdFileName) return -plat::kErrFilenameTooLong;
    char file[kGrdFileName + 1] = {};
    if (len > 0) std::memcpy(file, name, static_cast<size_t>(len));
    const int16_t disk = POZ_NEU(int16_t{0}, disk_proc, screen::kPozNamed, int16_t{0}, int16_t{0});
    if (disk < 0) return disk;
    int16_t m = mode;
    const int16_t h = call(kGrdOpen, disk, file, &m);
    if (h <= 0) {
        POZ_LOE(disk);
        return h;
    }
    const int16_t object = POZ_NEU(int16_t{0}, file_proc, screen::kPozNamed, int16_t{0}, int16_t{0});
    if (object < 0) {
        // The file object doesn't own the disk object yet, so it must be deleted here.
        POZ_LOE(disk);
        return object;
    }
    int16_t d = disk;
    // An open refused (a section table that cannot be had) lets the file go
    // unwritten.
    if (const int16_t st = call(kGrdOpen, object, &m, &d); st < 0) {
        // open_file takes over the disk handle before anything can fail, so deleting the file
        // object also releases the disk object; a separate delete would hit it twice.
        POZ_LOE(object);
        return st;
    }
    return object;
}

// Closing is requested before the deletion so that its status can be returned; a failed deletion
// takes precedence over it.
int16_t GRD_ZU(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    const int16_t h = handle;
    const int16_t st = call(kGrdClose, h);
    const int16_t deleted = POZ_LOE(h);
    if (deleted < 0) return deleted;
    return st < 0 ? st : int16_t{0};
}

// Mode and number are updated for the next call, the number even after a failure. Type and flags
// are filled only when an element was read.
int16_t GRD_LES(int16_t& mode, const int16_t& handle, int32_t& number, int16_t& type, int16_t& flags,
                const velk::addr32_t& buffer, const int16_t& size) {
    GrdReadBlock rb{number, 0, 0, size, 0, buffer};
    const int16_t st = call(kGrdRead, handle, &rb, &mode);
    number = rb.number;
    if (st >= 0) {
        type = rb.type;
        flags = rb.flags;
    }
    return st;
}

// Pass number 0 to append; on success the number comes back as counted within the current section.
int16_t GRD_SHR(const int16_t& mode, const int16_t& handle, int32_t& number, const int16_t& type, const int16_t& flags,
                const double* box, const velk::addr32_t& data, const int16_t& length) {
    if (mode != 0) return kGrdBadMode;
    GrdWriteBlock wb{number, type, length, flags, {box[0], box[1], box[2], box[3]}, data};
    int16_t m = mode;
    const int16_t st = call(kGrdWrite, handle, &wb, &m);
    number = wb.number;
    return st;
}

int16_t GRD_AUS(const int16_t&, const int16_t& handle, const double& x1, const double& y1, const double& x2,
                const double& y2) {
    double w[4] = {x1, y1, x2, y2};
    return call(kGrdWindow, handle, w);
}

int16_t GRD_MIMA(const int16_t&, const int16_t& handle, double& x1, double& y1, double& x2, double& y2) {
    // Preset with the caller's values, so a call that fails without filling the array leaves them
    // as they were. The extent is that of the current section, not of the whole file.
    double e[4] = {x1, y1, x2, y2};
    const int16_t st = call(kGrdExtent, handle, e);
    x1 = e[0];
    y1 = e[1];
    x2 = e[2];
    y2 = e[3];
    return st;
}

int16_t GRD_BEZ(const int16_t&, const int16_t& handle, const double& x, const double& y) {
    double p[2] = {x, y};
    return call(kGrdReference, handle, p);
}

int16_t GRD_MASK(const int16_t& mode, const int16_t& handle, const int16_t& bits, const int16_t& value) {
    if (mode != 0) return kGrdBadMode;
    // Only the low byte of the value is used: 511 goes down as 255.
    int16_t b = bits, v = static_cast<int16_t>(value & 0xFF);
    return call(kGrdMask, handle, &b, &v);
}

int16_t GRD_TYP(const int16_t& mode, const int16_t& handle, const int16_t& type) {
    if (mode != 0) return kGrdBadMode;
    int16_t t = type;
    return call(kGrdType, handle, &t);
}

int16_t GRD_FAKT(const int16_t& mode, const int16_t& handle, double& factor) {
    int16_t m = mode;
    return call(kGrdFactor, handle, &factor, &m);
}

// The value comes back through a pointer because it may need 32 bits; only the status passes
// through the 16-bit answer.
int32_t GRD_INFO(const int16_t& mode, const int16_t& handle) {
    int32_t value = 0;
    int16_t m = mode;
    const int16_t st = call(kGrdInfo, handle, &value, &m);
    return st < 0 ? int32_t{st} : value;
}

int16_t GRD_NAME(const int16_t&, const int16_t& handle, char* name, int32_t name_len) {
    char file[kGrdFileName] = {};
    const int16_t st = call(kGrdName, handle, file);
    // The caller's field is left untouched when the request fails.
    if (st >= 0) copy_out(name, name_len, file, kGrdFileName);
    return st;
}

int16_t GRD_DUMP(const int16_t&, const int16_t& handle) { return call(kGrdList, handle); }

int16_t GRD_KODE(const int16_t& mode, const int16_t& handle, int16_t& code) {
    int16_t m = mode;
    return call(kGrdCode, handle, &m, &code);
}

// Returns the section's id. If the name already exists, that section is selected and no second one
// is made.
int16_t GRD_ANEU(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len) {
    if (mode != 0) return kGrdBadMode;
    SectionName n(name, name_len);
    return call(kGrdNewSection, handle, n.text);
}

// Returns the id, or 0 if there is no section of that name.
int16_t GRD_AAUF(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len) {
    if (mode != 0) return kGrdBadMode;
    SectionName n(name, name_len);
    return call(kGrdSelectSection, handle, n.text);
}

// Once stored, the section's count and extent stand still: later writes succeed but no longer add
// to them.
int16_t GRD_AZU(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    return call(kGrdStoreSection, handle);
}

int16_t GRD_ANAM(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len) {
    if (mode != 0) return kGrdBadMode;
    uint8_t rec[kGrdSectionSize] = {};
    const int16_t st = call(kGrdSectionRecord, handle, rec);
    if (st >= 0) copy_out(name, name_len, rec, kGrdSectionName);
    return st;
}

// The status of the request isn't passed on: an unknown section gives the default box from -0.5 to
// 0.5 and the result 0.
int16_t GRD_AMIA(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len, double* box) {
    if (mode != 0) return kGrdBadMode;
    uint8_t rec[kGrdSectionSize] = {};
    const SectionName n(name, name_len);
    // The name at the front of the record is the search key that section_extent reads.
    std::memcpy(rec, n.text, sizeof n.text);
    call(kGrdSectionExtent, handle, rec);
    for (int i = 0; i < 4; ++i) box[i] = velk::get_f64(rec + section::kExtent + 8 * i);
    return 0;
}

int16_t GRD_AFLG(const int16_t& mode, const int16_t& handle, int16_t& flags) {
    int16_t m = mode;
    return call(kGrdSectionFlags, handle, &m, &flags);
}

// Calls may be nested; each successful one is undone by one GRD_POP, and those still pending are
// undone at close.
int16_t GRD_PUSH(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    return call(kGrdPush, handle);
}

int16_t GRD_POP(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    return call(kGrdPop, handle);
}

// The value comes before the handle here, unlike in the other routines, and it travels as the
// second argument of the request.
int16_t GRD_BEHALT(const int16_t& value, const int16_t& handle) {
    int16_t keep = value;
    return call(kGrdKeep, handle, nullptr, &keep);
}
