// The older point interface (counters, opening and deleting through the
// older argument lists), the reference counter and the reader of the store
// formats of earlier releases.
#include <cstring>
#include <new>
#include <string>

#include "lookup_internal.h"
#include "numbers_internal.h"
#include "pdb_internal.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "pfile.h"
#include "platform/files.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "store_internal.h"
#include "support.h"
#include "velk/le.h"

using namespace ptbase;
namespace st = ptbase::store;

namespace ptbase::pdb {

// Gives the bytes one record takes in a store of revision rev. An unknown revision gives 0, so a
// caller must test the result before dividing by it, as older_header does.
int32_t record_length(int16_t rev) {
    if (rev == 70 || rev == 71) return 76;
    if (rev == 7500) return 78;
    if (rev >= 7510 && rev <= 7519) return kRecordSize;
    return 0;
}

// Reads the header of a store file without opening the store. Mode 0 takes the record count from
// the header; other modes work it out from the file size. A result of -1 means the file could not
// be read, and rev is then 0. A result of 0 can still come with records at -1, when the header
// holds a negative count or the revision has no known record length. header may be null.
int older_header(const std::string& name, int mode, int16_t& rev, int32_t& records, HD* header) {
    rev = 0;
    records = -1;
    plat::FileInfo info;
    if (plat::file_info(name, info) != 0) return -1;
    plat::OpenSpec spec;
    spec.access = plat::Access::kRead;
    spec.share = plat::Share::kReadWrite;
    spec.disposition = plat::Disposition::kOpenExisting;
    PositionedFile f;
    f.handle = plat::file_open(name, spec);
    if (!f.open()) return -1;
    uint8_t raw[kHeaderSize];
    const bool ok = f.read(0, raw, kHeaderSize);
    f.close();
    if (!ok) return -1;
    HD hd{};
    st::header_from_bytes(raw, hd);
    if (header != nullptr) *header = hd;
    rev = hd.rev;
    if (mode == 0) {
        records = hd.nstz4 < 0 ? -1 : hd.nstz4;
        return 0;
    }
    const int32_t length = record_length(rev);
    if (length == 0) return 0;
    // The division drops an incomplete last record: with revision 7500 and 200 bytes behind the
    // header, 200 / 78 counts 2 records. The 64-bit value is clamped to 0..kMaxRecords before it
    // is narrowed.
    const int64_t n = (static_cast<int64_t>(info.size) - kHeaderSize) / length;
    records = static_cast<int32_t>(n < 0 ? 0 : (n > kMaxRecords ? kMaxRecords : n));
    return 0;
}

// Turns one raw record of revision 70, 71 or 7500 into the present record layout. The number is
// handed back as raw characters and no key is built from it here, so that is left to the caller.
// Other revisions return false before r or number is touched.
bool convert_older(int16_t rev, const uint8_t* raw, PKS_SATZ& r, std::string& number) {
    int shift = 0;
    if (rev == 70 || rev == 71)
        shift = 2;
    else if (rev != 7500)
        return false;
    st::clear_record(r);
    // Revisions 70 and 71 hold a 12-character number, revision 7500 one of 14. This is also why
    // their records are 76 and 78 bytes long, with the same fields behind the number.
    const int number_width = 14 - shift;
    number.assign(reinterpret_cast<const char*>(raw), static_cast<size_t>(number_width));
    const uint8_t* p = raw - shift;  // fields behind the number, at their 7.50 offsets
    std::memcpy(r.remark, p + 14, 12);
    // With shift 2, p + 26 is raw + 24, so one set of offsets serves both layouts.
    r.northing = velk::get_f64(p + 26);
    r.easting = velk::get_f64(p + 34);
    r.height = velk::get_f64(p + 42);
    // One word packs the reference count in its low 16 bits, the change marks in bits 27 to 30 and
    // the deleted mark in bit 31. For example, 0x08000003 is a count of 3 with the number marked
    // as changed. It is held unsigned so that bit 31 is an ordinary bit to test.
    const uint32_t word = static_cast<uint32_t>(velk::get_i32(p + 52));
    r.reference_count = static_cast<int16_t>(word & 0xFFFF);
    int16_t changed = 0;
    if (word & (1u << 27)) changed |= kFieldNumber;
    if (word & (1u << 28)) changed |= kFieldHeight;
    if (word & (1u << 29)) changed |= kFieldPosition;
    if (word & (1u << 30)) changed = static_cast<int16_t>(changed | kFieldChanged);
    r.changed = changed;
    if (word & (1u << 31)) r.status = static_cast<int16_t>(kStatusDeleted);
    bool remark = false;
    // Blanks and zero bytes both count as empty, so a remark padded either way does not set the
    // remark bits below.
    for (int i = 0; i < 12; ++i)
        if (r.remark[i] != ' ' && r.remark[i] != '\0') remark = true;
    r.content = remark ? int16_t{0x0131} : int16_t{0x0031};
    // Joined with OR, because the status may already carry the deleted mark set above.
    if (remark) r.status = static_cast<int16_t>(r.status | kStatusRemark);
    r.flags2 = r.content;
    r.origin_position = velk::get_i16(p + 56);
    // The older record has a single origin for position and height, so both fields receive it.
    // PKTWRI does the same with its one origin attribute.
    r.origin_height = r.origin_position;
    r.code = velk::get_i16(p + 58);
    r.mark_type = velk::get_i16(p + 60);
    if (r.mark_type > 0) r.protection = 0x0030;
    r.mark_depth = velk::get_i16(p + 62);
    r.module_mask = velk::get_i16(p + 64);
    r.layer = velk::get_i16(p + 68);
    r.counter = velk::get_i32(p + 70);
    std::memcpy(r.create_user, "--", 2);
    r.create_date = velk::get_i16(p + 74);
    r.create_time = velk::get_i16(p + 76);
    std::memcpy(r.change_user, "--", 2);
    r.link = 0;
    return true;
}

}  // namespace ptbase::pdb

namespace pdb = ptbase::pdb;

// Memory refused is answered here: a routine without a result cannot leave
// it to its guard, which would leave the status as it was.
void PKTAUF(const int16_t& flags, int16_t& status) {
    status = 9;
    int16_t r = 0;
    const int16_t command = static_cast<int16_t>(flags & ~0x0200);
    if (command == 8) {
        r = pdb::state().open ? 0 : -11;
    } else if (command == 10) {
        const int16_t zero = 0;
        // A store not closed cleanly is found in use and rebuilt by the opening.
        (void)PDB_ZU(zero);
        r = PDB_AUF(zero);
    } else {
        r = PDB_AUF(flags);
    }
    // The older interface reports failures as positive numbers, so -11 becomes 11. Two results are
    // then moved to values of their own: -6 ends as 12 and -19 as -199.
    status = static_cast<int16_t>(-r);
    if (status == 6) status = 12;
    if (status == 19) status = -199;
    try {
        protocol_values(22444, {status});
    } catch (const std::bad_alloc&) {
        // the protocol line only
    }
}

void PKTZU() {
    const int16_t zero = 0;
    // No answer here: a store not closed cleanly is found in use and rebuilt
    // at its next opening, and the close tells its failure in the protocol.
    (void)PDB_ZU(zero);
}

// Answers from the header held in memory, without reading the file. A closed store and an unknown
// code both give -1, and even the constant behind code 2 needs an open store.
int32_t PKTINF(const int16_t& code) {
    if (!st::is_open()) return -1;
    const HD& hd = st::memory_header();
    switch (code) {
        case 0: return hd.sflg;
        case 1: return hd.npkt4;
        case 2: return kMaxRecords;
        case 3: return hd.koz;
        case 4: return hd.nstz4;
        case 5: return hd.naz;
        default: return -1;
    }
}

// Changes the reference count of one record, or with index, delta and module all 0 clears the
// counts and module masks of the whole store. The status is preset to -1 and becomes 0 on the
// successful exits alone, so each early return reports failure without setting it.
int16_t PKT_VZINC(const int32_t& index, const int16_t& delta, const int16_t& module, int16_t& status) {
    status = -1;
    if (!st::is_open()) return -1;
    PKS_SATZ r{};
    if (index == 0 && delta == 0 && module == 0) {
        const int32_t n = st::memory_header().nstz4;
        for (int32_t i = 1; i <= n; ++i) {
            const int rr = st::read_record(i, r);
            // A record answering -1 is passed over; another error ends the run. Records cleared up
            // to that point stay cleared.
            if (rr == -1) continue;
            if (rr != 0) return static_cast<int16_t>(rr);
            // Records that are already clear are not written again.
            if (r.reference_count == 0 && r.module_mask == 0) continue;
            r.reference_count = 0;
            r.module_mask = 0;
            if (const int w = st::write_record(i, r); w != 0) return static_cast<int16_t>(w);
        }
        status = 0;
        return 0;
    }
    if (index <= 0) return -1;
    if (const int rr = st::read_record(index, r); rr != 0) return static_cast<int16_t>(rr);
    int32_t count = 0;
    // A delta of 0 does not mean "no change": count stays 0, which resets this record. Otherwise
    // the sum is formed in 32 bits and clamped to what the 16-bit field can hold, so 32760 + 10
    // gives 32767 and 2 - 5 gives 0.
    if (delta != 0) {
        count = static_cast<int32_t>(r.reference_count) + delta;
        if (count < 0) count = 0;
        if (count > 32767) count = 32767;
    }
    if (count != r.reference_count) {
        r.reference_count = static_cast<int16_t>(count);
        // The module's bit is set when a reference is added, and module 3 sets 0x0008. Taking a
        // reference away leaves the bit, since the mask does not tell how many references each
        // module holds; the mask is cleared once the count reaches 0. A count already at its limit
        // does not change, so nothing is written and no bit is added.
        if (delta > 0 && module >= 1 && module <= 15)
            r.module_mask = static_cast<int16_t>(r.module_mask | (1 << module));
        if (count == 0) r.module_mask = 0;
        if (const int w = st::write_record(index, r); w != 0) return static_cast<int16_t>(w);
    }
    status = 0;
    return 0;
}

// Reads the count and module mask that PKT_VZINC keeps. Both are set to 0 first, so a failed call
// does not leave values from an earlier one.
int16_t PKT_VZLES(const int32_t& index, int16_t& count, int16_t& mask, int16_t& status) {
    count = 0;
    mask = 0;
    status = -1;
    PKS_SATZ r{};
    if (!st::is_open() || st::read_record(index, r) != 0) return -1;
    count = r.reference_count;
    mask = r.module_mask;
    status = 0;
    return 0;
}

// Deletes by record index and folds the results of PDB_PLOE into the older status values: 2 for a
// store not open, 9 for -13 and 3 for other failures.
void PKTLOE(const int32_t& index, int16_t& status) {
    if (!pdb::state().open) {
        status = 2;
        return;
    }
    const int16_t options = 0x0100;
    const int16_t r = PDB_PLOE(options, index);
    status = r == 0 ? int16_t{0} : r == -13 ? int16_t{9} : int16_t{3};
}

// Reading, finding and writing through the older argument lists.

namespace {

// Leading blanks are skipped, so "  *12" counts as starred, while an entirely blank number does
// not.
bool starts_with_star(std::string_view n) {
    const size_t first = n.find_first_not_of(' ');
    return first != std::string_view::npos && n[first] == '*';
}

// The position in number order of a record's key, 0 when it has none.
int32_t position_of(int32_t index) {
    PKS_SATZ r{};
    if (st::read_record(index, r) != 0) return 0;
    const int16_t exact = 1;
    const int32_t p = PKN_BEREICH(exact, r.key, 16);
    return p > 0 ? p : 0;
}

// Mode goes on to PKN_BEREICH and decides which position is wanted. A number that cannot be made
// into a key gives 0, just like one without a position, so callers cannot tell the two apart.
int32_t position_of_number(std::string_view number, int16_t mode) {
    char key[16];
    if (make_key(1, number, key) < 0) return 0;
    const int32_t p = PKN_BEREICH(mode, key, 16);
    return p > 0 ? p : 0;
}

// The record at a position in number order: > 0, 0 none, -1 deleted or unreadable.
int32_t at_position(int32_t position) {
    if (position < 1) return 0;
    const int16_t at = 0;
    const int32_t index = PKN_NEXT(at, position);
    if (index <= 0) return 0;
    PKS_SATZ r{};
    return st::read_record(index, r) == 0 ? index : -1;
}

void display_number(int32_t index, char* number, int32_t number_len) {
    PKS_SATZ r{};
    // A record that cannot be read shows no number rather than a stray one.
    if (st::read_record(index, r) != 0) std::memset(r.key, ' ', sizeof r.key);
    char d[16];
    std::memcpy(d, r.key, 16);
    key_to_display(d);
    velk::set_field(number, number_len, std::string_view(d, 16));
}

// Fills 8 entries of a, or 14 when extended is set; the caller's array must be large enough. The
// change marks have the places they had in the upper half of the older record's word: bit 27 there
// is 0x0800 here.
void fill_attributes(const PKS_SATZ& r, int16_t* a, bool extended) {
    a[0] = 0;
    a[1] = r.reference_count;
    int16_t changed = 0;
    if (r.changed & kFieldNumber) changed |= 0x0800;
    if (r.changed & kFieldHeight) changed |= 0x1000;
    if (r.changed & kFieldPosition) changed |= 0x2000;
    if (r.changed & kFieldChanged) changed |= 0x4000;
    a[2] = changed;
    a[3] = r.origin_position;
    a[4] = r.code;
    a[5] = r.mark_type;
    a[6] = r.mark_depth;
    a[7] = r.module_mask;
    if (extended) {
        a[8] = 0;
        a[9] = r.layer;
        a[10] = 0;
        a[11] = 0;
        a[12] = r.change_date;
        a[13] = r.change_time;
    }
}

}  // namespace

// Finds a point and returns its index and number, without coordinates. Mode 0 looks the number up,
// 1 to 3 walk in number order, and 10 and 20 search for a position from the number. The shared
// older cursor is updated on success, so PKTRDI can go on from the point found.
void PKTEXI(int16_t& mode, int32_t& index, char* number, int32_t number_len, int16_t& status) {
    if (!st::is_open() || !pdb::state().open) {
        index = 0;
        status = 3;
        return;
    }
    st::OlderCursor& c = st::older_cursor();
    char n[16];
    velk::set_field(n, 16, number_field(number, number_len));
    const int op = mode & 0xFF;
    // The star is completed just for the modes that take the number as input; in the walking modes
    // the number is output.
    if ((op == 0 || op == 10 || op == 20) && starts_with_star(std::string_view(n, 16))) {
        const int16_t complete = 2;
        const int16_t s = PNR_STAR(complete, n, 16);
        if (s < 0) {
            index = 0;
            status = s;
            return;
        }
    }
    int32_t found = 0, position = 0;
    switch (op) {
        case 0: found = find_point(std::string_view(n, 16)); break;
        case 1:
            position = 1;
            // After the first point the caller's mode is switched to "next", so repeating the same
            // call walks on. The upper bits are kept: 0x0101 becomes 0x0102.
            mode = static_cast<int16_t>((mode & ~0xFF) | 2);
            break;
        case 2:
        case 3:
            // The step starts from the caller's index, not from the cursor as in PKTRDI. An index
            // without a position gives 0, and so does stepping back from position 1; both end as
            // "not found".
            position = position_of(index);
            position = position > 0 ? position + (op == 2 ? 1 : -1) : 0;
            break;
        case 10: position = position_of_number(std::string_view(n, 16), 3); break;
        case 20: position = position_of_number(std::string_view(n, 16), 4); break;
        default:
            index = 0;
            status = 3;
            return;
    }
    if (op != 0) found = at_position(position);
    // Takes in both 0 and the -1 that at_position gives for a deleted or unreadable record; PKTRDI
    // reports these separately.
    if (found <= 0) {
        index = 0;
        status = 1;
        return;
    }
    index = found;
    c.last_index = found;
    if (op != 0) {
        c.position = position;
        display_number(found, number, number_len);
    } else {
        // A direct lookup does not work out the position in number order. Setting it to 0 makes
        // PKTRDI derive it from the saved number if a next or previous step follows.
        c.position = 0;
        std::memcpy(c.number, n, 16);
        display_number(found, number, number_len);
    }
    status = 0;
}

// Reads a point with its coordinates, attributes and remark. Modes 0 and 4 go by number and index,
// 1 to 3 and 10 by number order, and 5 to 7 through PDB_PIDX. The outputs are written after the
// record has been read, so a failed call leaves them as they were.
void PKTRDI(const int16_t& mode, int32_t& index, char* number, int32_t number_len, double& easting, double& northing,
            double& height, int16_t* attributes, char* remark, int32_t remark_len, int16_t& status) {
    if (!pdb::state().open) {
        status = 11;
        return;
    }
    st::OlderCursor& c = st::older_cursor();
    const int op = mode & 0xFF;
    int32_t found = 0;
    bool ordered = false;
    int32_t position = 0;
    switch (op) {
        case 0:
            found = find_point(number_field(number, number_len));
            if (found > 0) {
                velk::set_field(c.number, 16, number_field(number, number_len));
                c.position = 0;
            }
            break;
        case 1:
            ordered = true;
            position = 1;
            break;
        case 2:
        case 3:
            ordered = true;
            // After a lookup by number the cursor has no position, so it is found now from the
            // saved number. If that fails, the position stays 0 and the call ends with status 1.
            if (c.position < 1) c.position = position_of_number(std::string_view(c.number, 16), 1);
            position = c.position > 0 ? c.position + (op == 2 ? 1 : -1) : 0;
            break;
        case 4: found = index; break;
        case 5:
        case 6:
        case 7: {
            const int16_t dir = op == 7 ? 2 : 1;
            // Mode 5 starts afresh from 0, while 6 and 7 go on from the last point found,
            // whichever mode found it.
            const int32_t from = op == 5 ? 0 : c.last_index;
            found = PDB_PIDX(dir, from, "", 0);
            if (found == -3 || found == -5) {
                status = 2;
                return;
            }
            if (found < 0) {
                status = 5;
                return;
            }
            break;
        }
        case 10:
            ordered = true;
            position = position_of_number(number_field(number, number_len), 3);
            break;
        default: status = 8; return;
    }
    if (ordered) {
        found = at_position(position);
        if (found == 0) {
            status = 1;
            return;
        }
        if (found < 0) {
            status = 5;
            return;
        }
        // The cursor moves only once a record is found. If position 5 is the last, a "next" call
        // gives status 1 and leaves the cursor at 5, so "previous" then reads position 4.
        c.position = position;
    }
    PKS_SATZ r{};
    if (found <= 0 || st::read_record(found, r) != 0) {
        status = op == 0 || op == 4 ? int16_t{1} : int16_t{5};
        return;
    }
    c.last_index = found;
    index = found;
    char d[16];
    std::memcpy(d, r.key, 16);
    key_to_display(d);
    velk::set_field(number, number_len, std::string_view(d, 16));
    // Modes 4 to 7 leave the number and position of the cursor alone, so a walk in number order
    // can be resumed after them.
    if (ordered) std::memcpy(c.number, d, 16);
    easting = r.easting;
    northing = r.northing;
    height = r.height;
    if (attributes != nullptr) fill_attributes(r, attributes, (mode & 0x0100) != 0);
    velk::set_field(remark, remark_len, std::string_view(r.remark, 12));
    status = 0;
}

// Modes 1 to 4 write a point, 8 and 9 delete one by index or by number. Mode 1 creates, 2 changes
// an existing number, 3 changes or creates, and 4 changes the record at index provided the number
// matches. For a change, the stored record is compared first so that unchanged fields drop out of
// the mask.
void PKTWRI(const int16_t& mode, int32_t& index, char* number, int32_t number_len, double& easting, double& northing,
            double& height, const int16_t* attributes, char* remark, int32_t remark_len, int16_t& status) {
    if (!pdb::state().open) {
        status = 11;
        return;
    }
    const int op = mode & 0xFF;
    if (op < 1 || (op > 4 && op < 8) || op > 9) {
        status = 8;
        return;
    }
    const int16_t db = 0;
    char n[16];
    velk::set_field(n, 16, number_field(number, number_len));
    // Mode 8 deletes by index and does not use the number, so a star in it must not make the call
    // fail.
    if (op != 8 && starts_with_star(std::string_view(n, 16))) {
        const int16_t complete = 1;
        if (PNR_STAR(complete, n, 16) < 0) {
            status = 4;
            return;
        }
    }
    if (op == 8 || op == 9) {
        const int32_t target = op == 8 ? index : find_point(std::string_view(n, 16));
        if (target <= 0) {
            status = 5;
            return;
        }
        const int16_t options = static_cast<int16_t>(0x0100 | ((mode & 0x0400) ? 0x0010 : 0));
        const int16_t r = PDB_PLOE(options, target);
        status = r == 0 ? int16_t{0} : r == -13 ? int16_t{9} : r == -15 ? int16_t{5} : int16_t{99};
        if (r == 0 && op == 9) index = target;
        return;
    }
    PKT_SATZ p{};
    PDB_PINI(db, p);
    std::memcpy(p.number, n, 16);
    p.easting = easting;
    p.northing = northing;
    p.height = height;
    if (attributes != nullptr) {
        p.origin_position = attributes[3];
        p.origin_height = attributes[3];
        p.code = attributes[4];
        p.mark_type = attributes[5];
        p.mark_depth = attributes[6];
        // The array needs its extended form here: entry 9 is read only with 0x0100 set.
        if (mode & 0x0100) p.layer = attributes[9];
    }
    // A null remark counts as empty, and the length is held to 0..12 before the view is built.
    velk::set_field(
        p.remark, 12,
        std::string_view(remark != nullptr ? remark : "",
                         remark != nullptr ? static_cast<size_t>(std::max(0, std::min(remark_len, 12))) : 0));
    int16_t mask = 0x0131;
    if (velk::field_length(p.remark, 12) == 0) mask = 0x0031;

    int32_t target = 0;
    if (op == 2 || op == 3) {
        target = find_point(std::string_view(n, 16));
        if (target <= 0 && op == 2) {
            char key[16];
            status = make_key(1, std::string_view(n, 16), key) < 0 ? int16_t{4} : int16_t{5};
            return;
        }
    } else if (op == 4) {
        target = index;
        PKS_SATZ r{};
        char key[16];
        if (st::read_record(target, r) != 0) {
            status = 5;
            return;
        }
        // Index and number must name the same point. This keeps mode 4 from renumbering a record
        // or overwriting one through a stale index.
        if (make_key(1, std::string_view(n, 16), key) < 0 || std::memcmp(key, r.key, 16) != 0) {
            status = 4;
            return;
        }
    }
    // Reached without a target by mode 1, and by mode 3 when the number was not found; both create
    // the point.
    if (target <= 0) {
        const int32_t r = PDB_PNEU(db, mask, p);
        if (r > 0) {
            index = r;
            st::older_cursor().last_index = r;
            status = 0;
            return;
        }
        status = r == -11   ? int16_t{1}
                 : r == -5  ? int16_t{4}
                 : r == -9  ? int16_t{-305}
                 : r == -15 ? int16_t{-999}
                            : int16_t{99};
        return;
    }
    PKS_SATZ stored{};
    if (st::read_record(target, stored) != 0) {
        status = 5;
        return;
    }
    // Keyed as the lookup keys it, so an "ERR_" number equals its own.
    char key[16];
    if (make_key(1, std::string_view(n, 16), key) >= 0 && std::memcmp(key, stored.key, 16) == 0)
        mask = static_cast<int16_t>(mask & ~kFieldNumber);
    // A point without position or height holds zeros there, as PKTRDI gave
    // them: written back unchanged they stay missing.
    if (stored.easting == p.easting && stored.northing == p.northing)
        mask = static_cast<int16_t>(mask & ~kFieldPosition);
    if (stored.height == p.height) mask = static_cast<int16_t>(mask & ~kFieldHeight);
    // Without the extended attributes the caller has given no layer, so the stored one is carried
    // over instead of the initial value.
    if (!(mode & 0x0100)) p.layer = stored.layer;
    const int16_t options = (mode & 0x0200) ? int16_t{0x0010} : int16_t{0};
    const int16_t r = PDB_PSHR(options, mask, target, p);
    switch (r) {
        case 0: status = 0; break;
        case -11: status = 1; break;
        case -5: status = 4; break;
        case -13:
        case -3: status = 9; break;
        case -9:
            // On this refusal the caller's coordinates, height and remark are replaced by the
            // stored ones, so it sees what the point still holds.
            status = -305;
            easting = stored.easting;
            northing = stored.northing;
            height = stored.height;
            velk::set_field(remark, remark_len, std::string_view(stored.remark, 12));
            break;
        default: status = 99; break;
    }
    if (status == 0 && op != 4) index = target;
}

// Reads the position with mode 0 and writes it with mode 1. The result -13 counts as success when
// reading but gives status 9 when writing. With 0x0200 set, the write goes to PDB_PKO_WR as mode
// 11 instead of 1.
void PKTKOA(const int16_t& mode, const int32_t& index, double& easting, double& northing, int16_t& status) {
    const int op = mode & 0xFF;
    if (op == 0) {
        int16_t system = 0;
        const int16_t db = 0, main = 0;
        const int16_t r = PDB_PKO_RD(db, index, main, system, easting, northing);
        status = r == 0 || r == -13 ? int16_t{0} : r == -15 ? int16_t{3} : int16_t{2};
        return;
    }
    if (op != 1) {
        status = 1;
        return;
    }
    const int16_t wmode = (mode & 0x0200) ? int16_t{11} : int16_t{1}, main = 0, system = 0;
    const int16_t r = PDB_PKO_WR(wmode, index, main, system, easting, northing);
    status = r == 0     ? int16_t{0}
             : r == -16 ? int16_t{-305}
             : r == -13 ? int16_t{9}
             : r == -15 ? int16_t{3}
                        : int16_t{2};
}

// The counterpart of PKTKOA for the height, with the same modes, the same 0x0200 bit and the same
// status values.
void PKTHOA(const int16_t& mode, const int32_t& index, double& height, int16_t& status) {
    const int op = mode & 0xFF;
    if (op == 0) {
        int16_t system = 0;
        const int16_t db = 0, main = 0;
        const int16_t r = PDB_PHO_RD(db, index, main, system, height);
        status = r == 0 || r == -13 ? int16_t{0} : r == -15 ? int16_t{3} : int16_t{2};
        return;
    }
    if (op != 1) {
        status = 1;
        return;
    }
    const int16_t wmode = (mode & 0x0200) ? int16_t{11} : int16_t{1}, main = 0, system = 0;
    const int16_t r = PDB_PHO_WR(wmode, index, main, system, height);
    status = r == 0     ? int16_t{0}
             : r == -16 ? int16_t{-305}
             : r == -13 ? int16_t{9}
             : r == -15 ? int16_t{3}
                        : int16_t{2};
}

// Reads the number of a point with mode 0 or gives it a new one with mode 1. Renumbering runs its
// checks in order, namely record, references, star, key and duplicate, and writes nothing until
// all have passed.
void PKTNRA(const int16_t& mode, const int32_t& index, char* number, int32_t number_len, int16_t& status) {
    const int op = mode & 0xFF;
    if (!pdb::state().open || op < 0 || op > 1) {
        status = 2;
        return;
    }
    if (op == 0) {
        velk::set_field(number, number_len, "");
        const int16_t read = 1;
        status = PDB_PNR(read, index, number, number_len) == 0 ? int16_t{0} : int16_t{3};
        return;
    }
    PKS_SATZ r{};
    if (st::read_record(index, r) != 0) {
        status = 3;
        return;
    }
    // With 0x0200 set, a point that is still referenced keeps its number; without it the count is
    // not looked at.
    if ((mode & 0x0200) && r.reference_count > 0) {
        status = 9;
        return;
    }
    char n[16];
    velk::set_field(n, 16, number_field(number, number_len));
    if (starts_with_star(std::string_view(n, 16))) {
        const int16_t complete = 1;
        if (PNR_STAR(complete, n, 16) < 0) {
            status = 4;
            return;
        }
    }
    char key[16];
    if (make_key(0, std::string_view(n, 16), key) < 0) {
        status = 4;
        return;
    }
    // The record found is not compared with index, so giving a point the number it already has is
    // also answered with 1.
    if (PKN_SUCH(key, 16) > 0) {
        status = 1;
        return;
    }
    const int16_t ignore_protection = 12;
    const int16_t p = PDB_PNR(ignore_protection, index, n, 16);
    status = p == 0 ? int16_t{0} : p == -11 ? int16_t{1} : p == -5 ? int16_t{4} : p == -99 ? int16_t{99} : int16_t{3};
}
