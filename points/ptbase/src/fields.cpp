// Single fields of stored points: flags, remark, point code, number,
// counter value, stamps, and the main and secondary positions and heights.
// Each routine reads the record, checks it, keeps the number index or the
// coordinate index current where the field is indexed, and writes it back.
#include <cstring>
#include <string>

#include "lookup_internal.h"
#include "numbers_internal.h"
#include "pdb_internal.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "store_internal.h"
#include "velk/dates.h"

using namespace ptbase;
namespace st = ptbase::store;
namespace pdb = ptbase::pdb;

namespace {

// Reads an undeleted record of the open database: 0, -17 or -15.
int load(int32_t index, PKS_SATZ& r) {
    // A deleted record, for which read_record gives -1, and a failed read both come out as -15, so
    // callers cannot tell them apart.
    if (!pdb::state().open) return -17;
    return st::read_record(index, r) == 0 ? 0 : -15;
}

// Writes the record, marking the store first when asked: 0 or -15.
int save(int32_t index, const PKS_SATZ& r, bool mark) {
    // When the mark fails nothing is written: the record stays as stored, and a caller that has
    // already changed an index must take that change back.
    if (mark && st::mark() != 0) return -15;
    return st::write_record(index, r) == 0 ? 0 : -15;
}

// Takes user, date and time from the values fetched when the store was opened, not from the clock
// at the moment of the change.
void stamp(PKS_SATZ& r) {
    const st::OpeningValues& o = st::opening_values();
    std::memcpy(r.change_user, o.user, 2);
    r.change_date = o.date;
    r.change_time = o.time;
}

// Records are packed: their words are changed by value, never through a reference.
int16_t with_bits(int16_t word, int bits) { return static_cast<int16_t>(word | bits); }
// Clears the given bits and keeps the others: 7 without 2 gives 5. A bit that is already clear
// does no harm.
int16_t without_bits(int16_t word, int bits) { return static_cast<int16_t>(word & ~bits); }

// Wraps early to stay inside 16 bits and skips 0: 32699 gives 32700, and 32700 gives 1.
int16_t bump(int16_t counter) { return counter >= 32700 ? int16_t{1} : static_cast<int16_t>(counter + 1); }

// Spaces and zero bytes both count as blank, so zero-filled and space-padded texts are treated
// alike.
bool blank(const char* text, int n) {
    for (int i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\0') return false;
    return true;
}

// Both limits belong to the range. A NaN fails the comparisons and is therefore refused.
bool in_range(double v, double low, double high) { return v >= low && v <= high; }

}  // namespace

// Mode 1 reads, 2 replaces, 3 ANDs and 4 ORs; which 1 is the protection word and 2 is flags2. With
// content 0101, a word of 0001 and a value of 0110 (binary), mode 2 stores 0100, mode 3 stores
// 0000 and mode 4 stores 0101.
int16_t PDB_PFLG(const int16_t& mode, const int32_t& index, const int16_t& which, int16_t& value) {
    if (mode < 1 || mode > 4 || which < 1 || which > 2) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    int16_t& field = which == 1 ? r.protection : r.flags2;
    switch (mode) {
        case 1: value = field; return 0;
        // The mask with content drops bits of fields the record does not hold, so an absent field
        // cannot become protected this way.
        case 2: field = static_cast<int16_t>(value & r.content); break;
        // An AND can only clear bits, so it needs no mask with content.
        case 3: field = static_cast<int16_t>(field & value); break;
        default: field = static_cast<int16_t>((field | value) & r.content); break;
    }
    // Only the word itself changes: no change stamp is set, and value keeps what the caller passed
    // in.
    return static_cast<int16_t>(save(index, r, true));
}

// Stores up to 12 characters, or deletes the remark when the text is blank, null or has no length.
// With over_protection a protected remark is overwritten too; otherwise it gives -13.
int16_t pdb::write_remark(int32_t index, const char* remark, int32_t remark_len, bool over_protection) {
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (!over_protection && (r.protection & kFieldRemark)) return -13;
    char text[12];
    std::memset(text, ' ', 12);
    if (remark != nullptr && remark_len > 0)
        std::memcpy(text, remark, std::min<size_t>(12, static_cast<size_t>(remark_len)));
    // Must be taken before the content bits change: kFieldRemark goes into changed only when an
    // earlier remark is replaced, not for a first one.
    const bool had = r.content & kFieldRemark;
    if (!blank(text, 12)) {
        if (had) r.changed = with_bits(r.changed, kFieldRemark);
        r.changed = with_bits(r.changed, kFieldChanged);
        std::memcpy(r.remark, text, 12);
        r.content = with_bits(r.content, kFieldRemark);
        r.flags2 = with_bits(r.flags2, kFieldRemark);
        r.status = with_bits(r.status, kStatusRemark);
    } else {
        std::memset(r.remark, ' ', 12);
        r.content = without_bits(r.content, kFieldRemark);
        r.changed = without_bits(r.changed, kFieldRemark);
        // Deleting a remark that was not there does not mark the point as changed, though the
        // record is still stamped and written.
        if (had) r.changed = with_bits(r.changed, kFieldChanged);
        r.flags2 = without_bits(r.flags2, kFieldRemark);
        r.status = without_bits(r.status, kStatusRemark);
    }
    stamp(r);
    return static_cast<int16_t>(save(index, r, false));
}

// Mode 1 reads, 2 writes and 3 deletes. The meaning of -13 depends on the mode: no remark present
// when reading, remark protected when writing or deleting.
int16_t PDB_PBEM(const int16_t& mode, const int32_t& index, char* remark, int32_t remark_len) {
    if (mode < 1 || mode > 3) return -99;
    if (mode == 1) {
        PKS_SATZ r{};
        if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
        if (!(r.content & kFieldRemark)) return -13;
        velk::set_field(remark, remark_len, std::string_view(r.remark, 12));
        return 0;
    }
    // Deleting is writing a blank remark.
    return mode == 2 ? pdb::write_remark(index, remark, remark_len, false)
                     : pdb::write_remark(index, nullptr, 0, false);
}

int16_t PDB_PKOD(const int16_t& mode, const int32_t& index, const int16_t& kind, int16_t& code) {
    if (kind != 0 || mode < 1 || mode > 2) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (mode == 1) {
        code = r.code;
        return 0;
    }
    // take_back_indexes needs the old record to see that only the code differs; it then puts the
    // old code back into the existing coordinate entry.
    const PKS_SATZ before = r;
    // An entry that did not take the code gives the old one to every search
    // by position: the index is rebuilt at the next opening.
    if (code != r.code && (r.content & kFieldPosition) && PKF_UPD(+r.easting, +r.northing, index, code) != 0)
        st::memory_header().sflg = with_bits(st::memory_header().sflg, kRebuildCoordIndex);
    r.code = code;
    stamp(r);
    const int s = save(index, r, true);
    // Without this the coordinate index would go on giving the new code while the store still
    // holds the old one. If the code did not change, the call does nothing.
    if (s != 0) pdb::take_back_indexes(&before, r, index);
    return static_cast<int16_t>(s);
}

// Mode 1 reads the number, 2 changes it unless it is protected, and 12 changes it despite
// protection. Modes 3 to 11 are refused with -13, anything else with -99.
int16_t PDB_PNR(const int16_t& mode, const int32_t& index, char* number, int32_t number_len) {
    if (mode < 1 || mode > 12) return -99;
    if (mode >= 3 && mode <= 11) return -13;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (mode == 1) {
        // key_to_display converts in place, so it works on a copy and the key in the record stays
        // intact.
        char display[16];
        std::memcpy(display, r.key, 16);
        key_to_display(display);
        velk::set_field(number, number_len, std::string_view(display, 16));
        return 0;
    }
    if (mode == 2 && (r.protection & kFieldNumber)) return -13;
    char key[16];
    if (make_key(0, number_field(number, number_len), key) < 0) return -5;
    const PKS_SATZ before = r;
    // With an unchanged key the whole index part is skipped, but the record is still flagged,
    // stamped and written.
    const bool changes = std::memcmp(key, r.key, 16) != 0;
    if (changes) {
        // The new number already belongs to a point. This is checked before the old entry is
        // removed, so a refusal leaves the index untouched.
        if (PKN_SUCH(key, 16) > 0) return -11;
        // The old number must lead to this very record. If it does not, index and store disagree,
        // and removing the entry could hit another point.
        if (PKN_SUCH(r.key, 16) != index) {
            HD& hd = st::memory_header();
            hd.sflg = with_bits(hd.sflg, kRebuildNumberIndex);
            return -99;
        }
        // The mark comes before the first index change, so a store that cannot be marked leaves
        // both index and record as they were.
        if (st::mark() != 0) return -15;
        // A number the index cannot take (or an old one it cannot let go)
        // leaves the point findable under its old number for the rest of
        // the session; the index file is rebuilt at the next opening.
        const bool let_go = PKN_LOE(r.key, 16) == 0;
        // The order matters: the new number is entered only once the old one is gone, so the index
        // does not hold two numbers for one record.
        if (!let_go || PKNNEU(key, 16, index) != 0) {
            // Best effort: the index is flagged for its rebuild below either way.
            if (let_go) (void)PKN_LOE(key, 16);
            // Looked up first, because a failed removal may have left the old entry in place; it
            // is entered again only when it no longer leads here.
            if (PKN_SUCH(r.key, 16) != index) (void)PKNNEU(r.key, 16, index);
            st::memory_header().sflg = with_bits(st::memory_header().sflg, kRebuildNumberIndex);
            return -13;
        }
        // The record takes the new key only after the index has accepted it; the failure path
        // above returns with the stored record untouched.
        std::memcpy(r.key, key, 16);
    }
    r.content = with_bits(r.content, kFieldNumber);
    r.flags2 = with_bits(r.flags2, kFieldNumber);
    r.changed = with_bits(r.changed, kFieldNumber | kFieldChanged);
    stamp(r);
    if (save(index, r, false) != 0) {
        pdb::take_back_indexes(&before, r, index);
        return -15;
    }
    // Runs only after the write has succeeded, so a number that was refused or taken back does not
    // reach PNR_STAR.
    char display[16];
    std::memcpy(display, r.key, 16);
    key_to_display(display);
    const int16_t star = 5;
    PNR_STAR(star, display, 16);
    HD& hd = st::memory_header();
    hd.naz = bump(hd.naz);
    return 0;
}

// Mode 1 reads the counter and 2 sets it. Reading clears value first, so a failed read leaves 0;
// in mode 2 value is input and must not be cleared.
int16_t PDB_PAZ(const int16_t& mode, const int32_t& index, int32_t& value) {
    if (mode < 1 || mode > 2) return -99;
    if (mode == 1) value = 0;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (mode == 1) {
        value = r.counter;
        return 0;
    }
    r.counter = value;
    return static_cast<int16_t>(save(index, r, true));
}

// The tens choose the stamp, 0 to 4 for the last change and 10 to 14 for the creation. The last
// digit chooses the action: 0 keeps it, 1 takes the caller's values, 2 clears it, 3 sets the
// opening values. Mode 13, for example, sets the creation stamp to the opening values.
int16_t PDB_PTDU(const int16_t& mode, const int32_t& index, int16_t& time, int16_t& date, char* user,
                 int32_t user_len) {
    if (mode < 0 || mode > 14) return -19;
    if (mode >= 5 && mode <= 9) return -15;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    const bool create = mode >= 10;
    char* u = create ? r.create_user : r.change_user;
    int16_t& d = create ? r.create_date : r.change_date;
    int16_t& t = create ? r.create_time : r.change_time;
    const st::OpeningValues& o = st::opening_values();
    switch (mode % 10) {
        case 1:
            t = time;
            d = date;
            // A missing character becomes a space: a user text of length 1 gives that character
            // and a space, a null one gives two spaces.
            u[0] = user != nullptr && user_len > 0 ? user[0] : ' ';
            u[1] = user != nullptr && user_len > 1 ? user[1] : ' ';
            break;
        case 2:
            t = 0;
            d = 0;
            std::memcpy(u, "--", 2);
            break;
        case 3:
            t = o.time;
            d = o.date;
            std::memcpy(u, o.user, 2);
            break;
        case 4: {
            // Needed only as arguments of the two calls; the parts are dropped afterwards.
            int16_t day = 0, month = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
            const int16_t now = 0;
            DATINT(now, d, day, month, year);
            ZEIINT(now, t, hours, minutes, seconds);
            std::memcpy(u, o.user, 2);
            break;
        }
        default: break;
    }
    // In modes 1 and 11 the arguments are input and stay as they are. Otherwise they return the
    // resulting stamp, and they are filled even if the save below fails.
    if (mode % 10 != 1) {
        time = t;
        date = d;
        velk::set_field(user, user_len, std::string_view(u, 2));
    }
    return static_cast<int16_t>(save(index, r, true));
}

// Secondary systems.

int16_t PDB_PKO_NR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system) {
    // Mode 1 asks whether there is a secondary position and needs which 0; mode 3 looks a position
    // up by its system and ignores which.
    if (!(mode == 1 && which == 0) && mode != 3) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    const bool main = r.content & kFieldPosition, secondary = r.content & kFieldSecondaryPosition;
    if (mode == 1) return secondary ? 1 : -13;
    // The main position wins when both have the same system: if the header and the secondary
    // position both say 4 and there is no main position, asking for 4 gives -13, not 1. Results 0
    // and 1 can be passed to PDB_PKO_RD as which.
    if (system == 0 || system == st::memory_header().position_system) return main ? 0 : -13;
    if (system == r.secondary_position_system) return secondary ? 1 : -13;
    return -13;
}

int16_t PDB_PHO_NR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system) {
    if (!(mode == 1 && which == 0) && mode != 3) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    const bool main = r.content & kFieldHeight, secondary = r.content & kFieldSecondaryHeight;
    if (mode == 1) return secondary ? 1 : -13;
    if (system == 0 || system == st::memory_header().height_system) return main ? 0 : -13;
    if (system == r.secondary_height_system) return secondary ? 1 : -13;
    return -13;
}

// Success returns which, so a secondary position gives 1; callers must test for a negative result,
// not for nonzero. The outputs are cleared first and stay 0 on failure.
int16_t PDB_PKO_RD(const int16_t& db, const int32_t& index, const int16_t& which, int16_t& system, double& easting,
                   double& northing) {
    system = 0;
    easting = 0.0;
    northing = 0.0;
    if (db != 0 || which < 0 || which > 1) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (which == 0) {
        if (!(r.content & kFieldPosition)) return -13;
        // The system of a main position comes from the store header; the record carries a system
        // only for its secondary position.
        system = st::memory_header().position_system;
        easting = r.easting;
        northing = r.northing;
        return 0;
    }
    if (!(r.content & kFieldSecondaryPosition)) return -13;
    system = r.secondary_position_system;
    easting = r.secondary_easting;
    northing = r.secondary_northing;
    return 1;
}

int16_t PDB_PHO_RD(const int16_t& db, const int32_t& index, const int16_t& which, int16_t& system, double& height) {
    system = 0;
    height = 0.0;
    if (db != 0 || which < 0 || which > 1) return -99;
    PKS_SATZ r{};
    if (const int l = load(index, r); l != 0) return static_cast<int16_t>(l);
    if (which == 0) {
        if (!(r.content & kFieldHeight)) return -13;
        system = st::memory_header().height_system;
        height = r.height;
        return 0;
    }
    if (!(r.content & kFieldSecondaryHeight)) return -13;
    system = r.secondary_height_system;
    height = r.secondary_height;
    return 1;
}

namespace {

// Checks shared by the writing routines: -99 bad arguments, -17, -15, -13
// referenced (modes 11 and 13); 0 with the record read.
int prepare_write(int16_t mode, int16_t which, int16_t system, int32_t index, PKS_SATZ& r) {
    // Modes 1 and 11 write, 3 and 13 delete. For which, 0 is the main value, 1 an existing
    // secondary value and -1 a secondary value still to be created, which is why deleting refuses
    // -1.
    if ((mode != 1 && mode != 3 && mode != 11 && mode != 13) || system < 0 || which < -1 || which > 1) return -99;
    if ((mode == 3 || mode == 13) && which == -1) return -99;
    if (const int l = load(index, r); l != 0) return l;
    if (mode > 10 && r.reference_count > 0) return -13;
    return 0;
}

}  // namespace

int16_t PDB_PKO_WR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system,
                   const double& easting, const double& northing) {
    PKS_SATZ r{};
    if (const int p = prepare_write(mode, which, system, index, r); p != 0) return static_cast<int16_t>(p);
    const bool write = mode % 10 == 1;
    // Only writing checks the range; when deleting, the coordinates passed in are not used.
    if (write && (!in_range(easting, kMinPosition, kMaxPosition) || !in_range(northing, kMinPosition, kMaxPosition)))
        return -16;
    const bool has_main = r.content & kFieldPosition, has_secondary = r.content & kFieldSecondaryPosition;
    const PKS_SATZ before = r;
    int16_t result = 0;
    if (which == 0) {
        if (r.protection & kFieldPosition) return -13;
        if (write) {
            // Starting at -300 sends a point without a main position the same way as a move that
            // PKF_MOVE answers with -300: a fresh entry is made. The unary plus passes a copy, so
            // no reference to a member of the packed record arises.
            int16_t m = -300;
            if (has_main) m = PKF_MOVE(+r.easting, +r.northing, index, easting, northing, r.code);
            // A failed entry flags the coordinate index for its rebuild.
            if (m == -300) (void)pdb::index_position(0, easting, northing, r.code, index);
            if (has_main) r.changed = with_bits(r.changed, kFieldPosition);
            r.easting = easting;
            r.northing = northing;
            r.content = with_bits(r.content, kFieldPosition);
            r.flags2 = with_bits(r.flags2, kFieldPosition);
        } else {
            if (!has_main) return -13;
            // An entry left behind flags the coordinate index for its rebuild.
            if (PKF_DEL(+r.easting, +r.northing, index) != 0)
                st::memory_header().sflg = with_bits(st::memory_header().sflg, kRebuildCoordIndex);
            r.easting = 0.0;
            r.northing = 0.0;
            r.origin_position = 0;
            r.content = without_bits(r.content, kFieldPosition);
            r.changed = without_bits(r.changed, kFieldPosition);
            r.flags2 = without_bits(r.flags2, kFieldPosition);
        }
    } else {
        result = 1;
        // Creating must not overwrite an existing secondary position; the next check is its
        // counterpart and demands one that exists and is not protected.
        if (which == -1 && has_secondary) return -13;
        if (which == 1 && (!has_secondary || (r.protection & kFieldSecondaryPosition))) return -13;
        if (write) {
            if (which == 1) r.changed = with_bits(r.changed, kFieldSecondaryPosition);
            r.secondary_position_system = system;
            r.secondary_easting = easting;
            r.secondary_northing = northing;
            r.content = with_bits(r.content, kFieldSecondaryPosition);
            r.flags2 = with_bits(r.flags2, kFieldSecondaryPosition);
        } else {
            // The system number stays in the record, but with the content bit cleared PDB_PKO_NR
            // and PDB_PKO_RD report no secondary position.
            r.secondary_easting = 0.0;
            r.secondary_northing = 0.0;
            r.content = without_bits(r.content, kFieldSecondaryPosition);
            r.changed = without_bits(r.changed, kFieldSecondaryPosition);
            r.flags2 = without_bits(r.flags2, kFieldSecondaryPosition);
        }
    }
    // Every change after creation marks the point, a first value too.
    r.changed = with_bits(r.changed, kFieldChanged);
    stamp(r);
    // Undoes the coordinate index change made above for a main position. For a secondary position
    // the main coordinates are equal in both records, so nothing is touched.
    if (save(index, r, true) != 0) {
        pdb::take_back_indexes(&before, r, index);
        return -15;
    }
    HD& hd = st::memory_header();
    // Counts deletions and secondary positions as well, but only after the record has been
    // written.
    hd.koz = bump(hd.koz);
    return result;
}

// Follows the same rules as PDB_PKO_WR, but heights are not indexed: no copy of the old record is
// kept, a failed write has nothing to take back, and koz is not raised.
int16_t PDB_PHO_WR(const int16_t& mode, const int32_t& index, const int16_t& which, const int16_t& system,
                   const double& height) {
    PKS_SATZ r{};
    if (const int p = prepare_write(mode, which, system, index, r); p != 0) return static_cast<int16_t>(p);
    const bool write = mode % 10 == 1;
    if (write && !in_range(height, kMinHeight, kMaxHeight)) return -16;
    const bool has_main = r.content & kFieldHeight, has_secondary = r.content & kFieldSecondaryHeight;
    int16_t result = 0;
    if (which == 0) {
        if (r.protection & kFieldHeight) return -13;
        if (write) {
            if (has_main) r.changed = with_bits(r.changed, kFieldHeight);
            r.height = height;
            r.content = with_bits(r.content, kFieldHeight);
            r.flags2 = with_bits(r.flags2, kFieldHeight);
        } else {
            if (!has_main) return -13;
            r.height = 0.0;
            // The origin describes the main height and is cleared with it; deleting a secondary
            // height leaves it alone.
            r.origin_height = 0;
            r.content = without_bits(r.content, kFieldHeight);
            r.changed = without_bits(r.changed, kFieldHeight);
            r.flags2 = without_bits(r.flags2, kFieldHeight);
        }
    } else {
        result = 1;
        if (which == -1 && has_secondary) return -13;
        if (which == 1 && (!has_secondary || (r.protection & kFieldSecondaryHeight))) return -13;
        if (write) {
            if (which == 1) r.changed = with_bits(r.changed, kFieldSecondaryHeight);
            r.secondary_height_system = system;
            r.secondary_height = height;
            r.content = with_bits(r.content, kFieldSecondaryHeight);
            r.flags2 = with_bits(r.flags2, kFieldSecondaryHeight);
        } else {
            r.secondary_height = 0.0;
            r.content = without_bits(r.content, kFieldSecondaryHeight);
            r.changed = without_bits(r.changed, kFieldSecondaryHeight);
            r.flags2 = without_bits(r.flags2, kFieldSecondaryHeight);
        }
    }
    // Set for a first height as well, whereas the bit of the height itself enters changed only
    // when an existing value is replaced.
    r.changed = with_bits(r.changed, kFieldChanged);
    stamp(r);
    if (save(index, r, true) != 0) return -15;
    return result;
}
