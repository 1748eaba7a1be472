// The point edit object: one work point, the field objects registered for
// its fields by role, and the store into the point database with the
// existing-number round. Every point this library creates or changes is
// written here.
#include "ptmgr/pbo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pbo_internal.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/origins.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptmgr {
namespace pbo {

// Moves field values between a work point and byte buffers and, on top of that, runs point editing
// in which other objects supply defaults and change, check or decide values. Requests reach one
// handler, whose state lives in a registry record; the exported functions at the end wrap its
// messages. Editing starts with a new, read or template point, passes through the role lists and
// ends in a store that repeats while the number is taken. The valid and found members decide what
// a store adds, replaces or removes, so they must fit the point being written.
bool field_access(Work& w, int16_t code, uint8_t* b, bool get) {
    ptbase::PKT_SATZ& r = w.rec;
    // These helpers serve both directions, so each case below states its offsets once and reading
    // and writing cannot drift apart.
    const auto i16 = [&](size_t at, int16_t& v) {
        if (get)
            velk::put_le16(b + at, static_cast<uint16_t>(v));
        else
            v = velk::get_i16(b + at);
    };
    const auto r8 = [&](size_t at, double& v) {
        if (get)
            velk::put_f64(b + at, v);
        else
            v = velk::get_f64(b + at);
    };
    const auto text = [&](char* field, size_t n) {
        if (get)
            std::memcpy(b, field, n);
        else
            std::memcpy(field, b, n);
    };
    switch (code) {
        case kNumber: text(r.number, 16); return true;
        case kCode: i16(0, r.code); return true;
        case kRemark: text(r.remark, 12); return true;
        case kMarked: i16(0, w.marked); return true;
        // Takes 36 bytes: three reals, then three 16-bit numbers for the position and three for
        // the height. kPosition and kHeight carry the same members in 22 and 14 bytes.
        case kPoint3d:
            r8(0, r.easting);
            r8(8, r.northing);
            r8(16, r.height);
            i16(24, w.position_valid);
            i16(26, w.position_protected);
            i16(28, r.origin_position);
            i16(30, w.height_valid);
            i16(32, w.height_protected);
            i16(34, r.origin_height);
            return true;
        case kPosition:
            r8(0, r.easting);
            r8(8, r.northing);
            i16(16, w.position_valid);
            i16(18, w.position_protected);
            i16(20, r.origin_position);
            return true;
        case kHeight:
            r8(0, r.height);
            i16(8, w.height_valid);
            i16(10, w.height_protected);
            i16(12, r.origin_height);
            return true;
        case kSurveyMark:
            i16(0, r.mark_type);
            i16(2, r.mark_depth);
            return true;
        case kSecondaryPosition:
            r8(0, w.secondary_easting);
            r8(8, w.secondary_northing);
            i16(16, w.secondary_system);
            i16(18, w.secondary_valid);
            return true;
        case kSecondaryHeight:
            r8(0, w.secondary_height);
            i16(8, w.secondary_height_system);
            i16(10, w.secondary_height_valid);
            return true;
        default: return false;
    }
}

namespace {

// The origins are zeroed after PDB_PINI, because that call is handed the whole record and could
// bring its own.
void clear_work(Work& w) {
    w = Work{};
    const int16_t db = 0;
    PDB_PINI(db, w.rec);
    w.rec.origin_position = w.rec.origin_height = 0;
    w.secondary_default = w.secondary_height_default = 1;
}

}  // namespace

// A nonzero status returns before the flags are derived, so the valid members then keep their
// cleared state.
int16_t read_point(Work& w, int32_t index) {
    clear_work(w);
    const int16_t db = 0;
    const int16_t status = PDB_PLES(db, index, w.rec);
    if (status != 0) return status;
    // Bit 16 stands for the position and bit 32 for the height, in content and protection alike:
    // content 48 makes both valid.
    w.position_valid = (w.rec.content & 16) != 0 ? 1 : 0;
    w.height_valid = (w.rec.content & 32) != 0 ? 1 : 0;
    w.position_protected = (w.rec.protection & 16) != 0 ? 1 : 0;
    w.height_protected = (w.rec.protection & 32) != 0 ? 1 : 0;
    w.marked = PKFLG(int16_t{1}, index, int16_t{1}) == 1 ? 1 : 0;
    // A separate work point takes the read, so that coordinates from a failed one do not reach w.
    Work found{};
    read_secondary(found, index);
    if (found.secondary_found > 0) {
        w.secondary_valid = w.secondary_default = 1;
        w.secondary_system = w.secondary_found = found.secondary_found;
        w.secondary_easting = found.secondary_easting;
        w.secondary_northing = found.secondary_northing;
    }
    if (found.secondary_height_found > 0) {
        w.secondary_height_valid = w.secondary_height_default = 1;
        w.secondary_height_system = w.secondary_height_found = found.secondary_height_found;
        w.secondary_height = found.secondary_height;
    }
    return 0;
}

// Sets the found members to the system that was read, or leaves them 0 when there is no secondary
// value or its read fails. write_over later uses them to choose between adding, replacing and
// removing.
void read_secondary(Work& w, int32_t index) {
    w.secondary_found = w.secondary_height_found = 0;
    // Has-a-secondary asks mode 1 with system 0; a secondary read answers 1.
    const int16_t db = 0, has = 1, main = 0, secondary = 1, any = 0;
    int16_t system = 0;
    if (PDB_PKO_NR(has, index, main, any) > 0 &&
        PDB_PKO_RD(db, index, secondary, system, w.secondary_easting, w.secondary_northing) >= 0)
        w.secondary_found = system;
    system = 0;
    if (PDB_PHO_NR(has, index, main, any) > 0 && PDB_PHO_RD(db, index, secondary, system, w.secondary_height) >= 0)
        w.secondary_height_found = system;
}

}  // namespace pbo

namespace {

using namespace pbo;

constexpr int kRoles = 5, kEntries = 30, kStoreAttempts = 1000;
constexpr int32_t kObjectSize = 1400;

#pragma pack(push, 2)
// Lives in a registry record of kObjectSize bytes and must not outgrow it. target is the stored
// point that states 2 and 3 write to; new_index is the last point stored as new, or 0 after a
// failed attempt.
struct EditObject {
    screen::PozHeader head;
    int16_t input;
    int16_t state;  // 0 none, 1 new, 2 overwrite, 3 merge
    int32_t target;
    int32_t new_index;
    int16_t field_count;
    int16_t fields[2 * kEntries];         // (code, take-over flag)
    int16_t roles[kRoles][2 * kEntries];  // (object, code)
    int16_t prompt, title, help;
    int16_t reserved;  // the work point on an 8-byte boundary
    Work work;
    uint8_t buffer[64];
};
#pragma pack(pop)
static_assert(sizeof(EditObject) <= kObjectSize, "point edit object fits its record");
static_assert(offsetof(EditObject, work) % 8 == 0, "the work point's reals are aligned");

// A missing message argument counts as 0, which change and check_input take to mean all fields.
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
int32_t arg32(const void* p) { return p == nullptr ? 0 : *static_cast<const int32_t*>(p); }

// The roles are consecutive numbers, so the difference is the row. Nothing checks it: a role
// outside the five would index past the array.
int16_t* role_list(EditObject& o, int16_t role) { return o.roles[role - kRoleDefault]; }

// Sends a request to a field object for a field, the object's value buffer
// in a.
int32_t ask(EditObject& o, int16_t request, int16_t object, int16_t code) {
    int16_t c = code;
    return POZ_CALL(request, object, o.buffer, &c);
}

// Offers the object each field code in each role, with the role number itself as the request.
// Answer 1 makes it the sole entry for that code, a larger one adds it behind the others, and 0 or
// less declines. A full list ends the work with -9999, and the entries made until then stay.
int32_t register_object(EditObject& o, int16_t object) {
    for (int16_t role = kRoleDefault; role <= kRoleExisting; ++role) {
        for (int i = 0; i < o.field_count; ++i) {
            int16_t code = o.fields[2 * i];
            const auto answer = static_cast<int16_t>(POZ_CALL(role, object, nullptr, &code));
            if (answer <= 0) continue;
            const int16_t mode = answer == 1 ? int16_t{1} : int16_t{2};
            if (PVW_LISTE30(mode, object, code, role_list(o, role)) < 0) return -9999;
        }
    }
    return 0;
}

// Visits the entries of a role list: at most as many as the field list has
// codes, ending at an empty one.
template <typename Visit>
int32_t each_entry(EditObject& o, int16_t role, Visit visit) {
    const int16_t* list = role_list(o, role);
    for (int i = 0; i < std::min<int>(o.field_count, kEntries); ++i) {
        const int16_t object = list[2 * i], code = list[2 * i + 1];
        if (code == 0) break;
        const int32_t r = visit(object, code);
        if (r != 0) return r;
    }
    return 0;
}

// All fields share one buffer, so ask and take must follow before the next load overwrites it.
void load(EditObject& o, int16_t code) { field_access(o.work, code, o.buffer, true); }
void take(EditObject& o, int16_t code) { field_access(o.work, code, o.buffer, false); }

// A default is taken only on answer 1; other answers, negative ones too, keep the initial value
// and do not stop the loop. The state becomes 1 last, so a store attempted while the defaults are
// being collected is refused.
int32_t new_point(EditObject& o) {
    o.state = 0;
    o.target = 0;
    Work& w = o.work;
    w = Work{};
    PDB_PINI(int16_t{0}, w.rec);
    w.rec.origin_position = w.rec.origin_height = 0;
    w.secondary_default = w.secondary_height_default = 1;
    each_entry(o, kRoleDefault, [&](int16_t object, int16_t code) {
        load(o, code);
        if (ask(o, kGiveDefault, object, code) == 1) take(o, code);
        return 0;
    });
    o.state = 1;
    return 0;
}

// State 2 edits the stored point itself, state 1 uses it as a template for a new one. Both members
// are cleared first, so after a failed read nothing can be written over the previous target.
int32_t read_stored(EditObject& o, int32_t index, int16_t state) {
    o.state = 0;
    o.target = 0;
    const int16_t status = read_point(o.work, index);
    if (status != 0) return status;
    o.target = index;
    o.state = state;
    return 0;
}

void put_failed32(void* a, int16_t code) {
    if (a != nullptr) *static_cast<int32_t*>(a) = code;
}

// Returns 1 if some object answered 1, 0 if none did, or the first negative answer with its field
// code in a. The value is taken back on answer 0 as well, and values taken before a failure
// remain.
int32_t change(EditObject& o, void* a, int16_t only) {
    bool changed = false;
    const int32_t r = each_entry(o, kRoleChange, [&](int16_t object, int16_t code) -> int32_t {
        if (only > 0 && code != only) return 0;
        load(o, code);
        const int32_t answer = ask(o, kChangeValue, object, code);
        if (answer < 0) {
            put_failed32(a, code);
            return answer;
        }
        take(o, code);
        if (answer == 1) changed = true;
        return 0;
    });
    if (r < 0) return r;
    return changed ? 1 : 0;
}

// Unlike in change, nothing is taken back: whatever an object writes into the buffer is dropped.
int32_t check_input(EditObject& o, void* a, int16_t only) {
    return each_entry(o, kRoleInputCheck, [&](int16_t object, int16_t code) -> int32_t {
        if (only > 0 && code != only) return 0;
        load(o, code);
        const int32_t answer = ask(o, kCheckInput, object, code);
        if (answer < 0) {
            put_failed32(a, code);
            return answer;
        }
        return 0;
    });
}

bool remark_blank(const ptbase::PKT_SATZ& r) {
    for (char c : r.remark)
        if (c != ' ' && c != '\0') return false;
    return true;
}

// Bit 1 is set in any case. A point with a position and a remark but no height gives 1 + 16 + 256
// = 273.
int16_t field_mask(const Work& w) {
    int16_t mask = 1;
    if (w.position_valid != 0) mask = static_cast<int16_t>(mask | 16);
    if (w.height_valid != 0) mask = static_cast<int16_t>(mask | 32);
    if (!remark_blank(w.rec)) mask = static_cast<int16_t>(mask | 256);
    return mask;
}

int16_t protection_of(const Work& w) {
    return static_cast<int16_t>((w.position_protected != 0 ? 16 : 0) | (w.height_protected != 0 ? 32 : 0));
}

// Called only after the values are written, so a failed store never gets this far.
void stamp(int32_t index, int16_t mode) {
    int16_t time = 0, date = 0;
    char user[2] = {' ', ' '};
    PDB_PTDU(mode, index, time, date, user, 2);
}

// The point is created first because the secondary values and the protection need its index. Each
// later step runs only while status is not negative, so the first failure falls through to the
// deletion below.
int16_t store_new(EditObject& o) {
    Work& w = o.work;
    const int32_t index = PDB_PNEU(int16_t{0}, field_mask(w), w.rec);
    if (index <= 0) {
        o.new_index = 0;
        // An index of 0 means no point was made but would read as success to the caller, so it
        // becomes -1.
        return static_cast<int16_t>(index == 0 ? -1 : index);
    }
    const int16_t add = -1;
    int16_t status = 0;
    if (w.secondary_valid != 0)
        status = PDB_PKO_WR(int16_t{1}, index, add, w.secondary_system, w.secondary_easting, w.secondary_northing);
    if (status >= 0 && w.secondary_height_valid != 0)
        status = PDB_PHO_WR(int16_t{1}, index, add, w.secondary_height_system, w.secondary_height);
    int16_t flags = protection_of(w);
    // A point whose protection could not be set is not stored either.
    if (status >= 0) status = PDB_PFLG(int16_t{4}, index, int16_t{1}, flags);
    if (status < 0) {
        // Half a point is not stored: the caller keeps the work point. Best
        // effort: the failure is answered either way.
        (void)PDB_PLOE(int16_t{256}, index);
        o.new_index = 0;
        return status;
    }
    // The mark is the table's display state: a point stored unmarked loses nothing.
    if (w.marked != 0) (void)PKFLG(int16_t{12}, index, int16_t{1});
    stamp(index, 14);
    stamp(index, 2);
    o.new_index = index;
    return 0;
}

// Writes a work point over the stored point of the index (merge: its
// protection is kept and added to).
int16_t write_over(Work& w, int32_t index, bool merge) {
    if (index <= 0) return -99;
    int16_t flags = protection_of(w);
    // Each step that fails ends the write with its answer: the point is not
    // told as written over while it keeps a value the user took away.
    int16_t step = 0;
    if (!merge) {
        // Holds all bits but 16 and 32, so only the position and height flags are meant to go.
        int16_t keep = static_cast<int16_t>(~(16 | 32));
        step = PDB_PFLG(int16_t{3}, index, int16_t{1}, keep);
    } else {
        step = PDB_PFLG(int16_t{4}, index, int16_t{1}, flags);
    }
    if (step < 0) return step;
    const int16_t main = 0, none = 0;
    // -13: a value the stored point lacks, or keeps protected, stays as it is.
    const auto removed = [](int16_t s) { return s >= 0 || s == -13; };
    // The record write further down names only the values that are present, so absent ones need
    // removal calls of their own.
    if (w.position_valid == 0 && !removed(step = PDB_PKO_WR(int16_t{3}, index, main, none, 0.0, 0.0))) return step;
    if (w.height_valid == 0 && !removed(step = PDB_PHO_WR(int16_t{3}, index, main, none, 0.0))) return step;
    if (!merge && (step = PDB_PFLG(int16_t{4}, index, int16_t{1}, flags)) < 0) return step;
    // A copy, so that the database call cannot alter the work point, which a later attempt may
    // need again.
    ptbase::PKT_SATZ r = w.rec;
    // Bit 256 is set even for a blank remark, unlike in field_mask, so that an emptied remark
    // replaces the stored one.
    const int16_t mask =
        static_cast<int16_t>(1 | (w.position_valid != 0 ? 16 : 0) | (w.height_valid != 0 ? 32 : 0) | 256);
    const int16_t status = PDB_PSHR(int16_t{0}, mask, index, r);
    if (status < 0) return status;
    // Flags are kept only for values present: a value the stored point
    // lacked is protected once it is written.
    if (const int16_t f = PDB_PFLG(int16_t{4}, index, int16_t{1}, flags); f < 0) return f;
    const int16_t secondary = 1, add = -1;
    int16_t written = 0;
    // Found tells whether the stored point has a secondary value, valid whether the work point has
    // one. Found 3 with valid 0 removes the value of system 3, found 0 with valid 1 adds one, both
    // set replaces it, and neither writes nothing. The height below follows the same rule.
    if (w.secondary_found > 0 && w.secondary_valid == 0)
        written = PDB_PKO_WR(int16_t{3}, index, secondary, w.secondary_found, 0.0, 0.0);
    else if (w.secondary_valid != 0)
        written = PDB_PKO_WR(int16_t{1}, index, w.secondary_found > 0 ? secondary : add, w.secondary_system,
                             w.secondary_easting, w.secondary_northing);
    if (written < 0) return written;
    if (w.secondary_height_found > 0 && w.secondary_height_valid == 0)
        written = PDB_PHO_WR(int16_t{3}, index, secondary, w.secondary_height_found, 0.0);
    else if (w.secondary_height_valid != 0)
        written = PDB_PHO_WR(int16_t{1}, index, w.secondary_height_found > 0 ? secondary : add,
                             w.secondary_height_system, w.secondary_height);
    if (written < 0) return written;
    // The mark is the table's display state: nothing of the point is lost.
    if (w.marked == 0)
        (void)PKFLG(int16_t{11}, index, int16_t{-2});
    else
        (void)PKFLG(int16_t{12}, index, int16_t{1});
    stamp(index, 4);
    return 0;
}

// Lays the fields flagged for take-over onto a fresh read of the target and writes the result
// back. existing_number never flags the number, so the target keeps its own. The fresh read also
// supplies found members that fit the target, and the work point itself stays unchanged.
int16_t merge_into(EditObject& o) {
    Work stored{};
    const int16_t status = read_point(stored, o.target);
    if (status != 0) return status;
    uint8_t value[kValueSize + 8];
    for (int i = 0; i < o.field_count; ++i) {
        if (o.fields[2 * i + 1] == 0) continue;
        const int16_t code = o.fields[2 * i];
        field_access(o.work, code, value, true);
        field_access(stored, code, value, false);
    }
    return write_over(stored, o.target, true);
}

// State 0 means that no point is loaded; store reports this as -1099.
int16_t store_by_state(EditObject& o) {
    switch (o.state) {
        case 1: return store_new(o);
        case 2: return write_over(o.work, o.target, false);
        case 3: return merge_into(o);
        default: return -99;
    }
}

// The number exists: the deciders say what to do.
int32_t existing_number(EditObject& o, int16_t& failed) {
    // Drops the take-over flags of an earlier round, which may have been meant for another target.
    PVW_LISTE30_FLAG(int16_t{0}, int16_t{0}, o.fields);
    // A first code of 0 means an empty list. With nobody to resolve the clash, store would only
    // repeat it.
    if (role_list(o, kRoleExisting)[1] == 0) return -9999;
    bool number_decided = false;
    return each_entry(o, kRoleExisting, [&](int16_t object, int16_t code) -> int32_t {
        load(o, code);
        const int32_t answer = ask(o, kDecide, object, code);
        if (answer < 0) {
            failed = code;
            return answer;
        }
        if (code != kNumber) {
            // These flags matter to merge_into alone; an overwrite writes the whole work point.
            if (answer == 1) PVW_LISTE30_FLAG(int16_t{1}, code, o.fields);
        } else if (!number_decided) {
            // Only the first decider for the number chooses target and state. A later one can
            // still alter the number, since take runs for it too.
            number_decided = true;
            // Answer 1 merges and 2 overwrites. Any other answer from 0 up keeps the state, so the
            // next attempt stores under the number the decider left in the buffer.
            if (answer == 1 || answer == 2) {
                // Looks up the number as it now stands in the buffer, which need not be the one
                // that clashed.
                const int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, reinterpret_cast<char*>(o.buffer), 16);
                if (index <= 0) {
                    failed = code;
                    return -9999;
                }
                o.target = index;
                o.state = answer == 1 ? int16_t{3} : int16_t{2};
                if (o.state == 2) {
                    // The secondary values are written over those of the
                    // point now overwritten, not of the point read.
                    Work target{};
                    read_secondary(target, index);
                    o.work.secondary_found = target.secondary_found;
                    o.work.secondary_height_found = target.secondary_height_found;
                }
            }
        }
        take(o, code);
        return 0;
    });
}

// The store checks run once, before the first attempt, and may correct values. After that
// store_by_state and existing_number take turns: a round changes the number, target or state in
// the record, and the next attempt works from these.
int32_t store(EditObject& o, void* b) {
    int16_t local = 0;
    int16_t& failed = b != nullptr ? *static_cast<int16_t*>(b) : local;
    const int32_t checked = each_entry(o, kRoleStoreCheck, [&](int16_t object, int16_t code) -> int32_t {
        load(o, code);
        const int32_t answer = ask(o, kCheckStore, object, code);
        if (answer < 0) {
            failed = code;
            return answer;
        }
        take(o, code);
        return 0;
    });
    if (checked < 0) return checked;
    for (int attempt = 0; attempt < kStoreAttempts; ++attempt) {
        const int16_t status = store_by_state(o);
        if (status == 0) return 0;
        // Only -11 leads to the deciders. Other failures are moved down by 1000 to keep them apart
        // from the objects' answers, so -5 becomes -1005, and failed is not set for them.
        if (status != -11) return status - 1000;
        const int32_t round = existing_number(o, failed);
        if (round < 0) return round;
    }
    // Bounds the loop for deciders that keep answering without resolving the clash.
    return -2000;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before record is touched, since the size has to be known before a record can exist.
    if (message == screen::kPozMsgSize) return kObjectSize;
    auto* o = static_cast<EditObject*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            // The header belongs to the registry, so zeroing starts behind it. This gives state 0,
            // empty role lists and cleared take-over flags, which the list functions depend on.
            std::memset(reinterpret_cast<uint8_t*>(o) + sizeof(screen::PozHeader), 0,
                        sizeof(EditObject) - sizeof(screen::PozHeader));
            o->field_count = 10;
            for (int i = 0; i < 10; ++i) o->fields[2 * i] = kFieldCodes[i];
            return 0;
        }
        case screen::kPozMsgDeleted: return 0;
        case kMsgInput:
            // Once set, the input object is not replaced and its handle is returned; PBO_LOE gets
            // the handle this way.
            if (o->input > 0) return o->input;
            o->input = arg16(b);
            return register_object(*o, o->input);
        case kMsgRegister: return register_object(*o, arg16(b));
        case kMsgNew: return new_point(*o);
        case kMsgRead: return read_stored(*o, arg32(a), 2);
        case kMsgTemplate: return read_stored(*o, arg32(a), 1);
        case kMsgChange: return change(*o, a, arg16(b));
        case kMsgCheckAll: return check_input(*o, a, 0);
        case kMsgCheckOne: return check_input(*o, a, arg16(b));
        case kMsgStore: return store(*o, b);
        case kMsgGet:
        case kMsgSet: {
            // A missing buffer and an unknown field code both answer -77.
            if (a == nullptr) return -77;
            auto* value = static_cast<uint8_t*>(a);
            return field_access(o->work, arg16(b), value, message == kMsgGet) ? 0 : -77;
        }
        // The three text messages answer 1 rather than 0, and PBO_PMSK tests for exactly that.
        case kMsgPrompt: o->prompt = arg16(b); return 1;
        case kMsgTitle: o->title = arg16(b); return 1;
        case kMsgHelp: o->help = arg16(b); return 1;
        case kMsgMask: {
            // The mask needs a point from kMsgNew, kMsgRead or kMsgTemplate first.
            if (o->state == 0) return -9;
            EditObject& edit = *o;
            // The mask is handed the work point itself, not a copy. Both callbacks refer to this
            // record, so it has to stay in place while the mask runs; the field code of a failure
            // ends with them, and only the answer is passed on.
            return point_mask(
                o->work, arg16(a), arg16(b), o->prompt, o->title, o->help,
                [&edit] {
                    int32_t failed = 0;
                    return check_input(edit, &failed, 0);
                },
                [&edit] {
                    int16_t failed = 0;
                    return store(edit, &failed);
                });
        }
        default: return 0;
    }
}

int32_t send(int16_t message, int16_t handle, void* a, void* b) {
    if (handle <= 0) return -99;
    return POZ_CALL(message, handle, a, b);
}

// Direction 1 reads from the edit object and 2 writes to it.
int16_t access(int16_t direction, int16_t handle, int16_t code, void* value) {
    if (direction != 1 && direction != 2) return -88;
    int16_t c = code;
    return static_cast<int16_t>(send(direction == 1 ? kMsgGet : kMsgSet, handle, value, &c));
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Returns the handle of the edit object, which is also the one that remembers the input object.
// Each failure deletes what was made so far, so the caller has nothing to release after -99.
int16_t PBO_NEU(const int16_t& kind, const int16_t& control) {
    if (control != 0) return -99;
    const int16_t zero = 0;
    // Both objects belong to the caller until PBO_LOE, whatever window is open.
    const int16_t input = POZ_NEU(zero, pbo::input_handler(), zero, zero, zero);
    if (input < 0) return -99;
    const PozHandler h = handler;
    const int16_t edit = POZ_NEU(zero, h, zero, zero, zero);
    if (edit < 0) {
        POZ_LOE(input);
        return -99;
    }
    int16_t k = kind, e = edit, i = input;
    // The input object must learn its kind and the edit handle first, because registering it
    // already sends it a request for each role and field.
    if (POZ_CALL(kSetUp, input, &k, &e) != 1 || POZ_CALL(kMsgInput, edit, nullptr, &i) < 0) {
        POZ_LOE(edit);
        POZ_LOE(input);
        return -99;
    }
    return edit;
}

int16_t PBO_AOBJ(const int16_t& control, const int16_t& edit, const int16_t& object) {
    if (control != 0) return -99;
    int16_t o = object;
    return static_cast<int16_t>(send(kMsgRegister, edit, nullptr, &o));
}

int16_t PBO_PINI(const int16_t& control, const int16_t& edit) {
    if (control != 0) return -99;
    return static_cast<int16_t>(send(kMsgNew, edit, nullptr, nullptr));
}

int16_t PBO_PLES(const int16_t& control, const int16_t& edit, const int32_t& index) {
    if (control != 0) return -99;
    int32_t i = index;
    return static_cast<int16_t>(send(kMsgRead, edit, &i, nullptr));
}

// Loads the point as a template: the next store creates a new point and leaves this one alone
// unless a decider picks it as the target.
int16_t PBO_PCOP(const int16_t& control, const int16_t& edit, const int32_t& index) {
    if (control != 0) return -99;
    int32_t i = index;
    return static_cast<int16_t>(send(kMsgTemplate, edit, &i, nullptr));
}

int16_t PBO_PAND(const int16_t& control, const int16_t& edit, int16_t& failed) {
    if (control != 0) return -99;
    // change reports the failing field as a 32-bit number, so it goes through this local before it
    // is narrowed; 0 means that no field failed.
    int32_t code = 0;
    int16_t all = 0;
    const auto r = static_cast<int16_t>(send(kMsgChange, edit, &code, &all));
    failed = static_cast<int16_t>(code);
    return r;
}

int16_t PBO_PSHR(const int16_t& control, const int16_t& edit, int16_t& failed) {
    if (control != 0) return -99;
    // store writes this only when an object refuses a field or a decided number is not found, so
    // it has to start at 0.
    failed = 0;
    return static_cast<int16_t>(send(kMsgStore, edit, nullptr, &failed));
}

int16_t PBO_LOE(const int16_t& control, const int16_t& edit) {
    if (control != 0 || edit <= 0) return -99;
    // Asked for before anything is deleted, because the handle is kept in the edit object. Both
    // deletions are then tried, even if the first one fails.
    const int16_t input = static_cast<int16_t>(send(kMsgInput, edit, nullptr, nullptr));
    const int16_t a = input > 0 ? POZ_LOE(input) : int16_t{-1};
    const int16_t b = POZ_LOE(edit);
    return a >= 0 && b >= 0 ? int16_t{0} : int16_t{-1};
}

int16_t PBO_PMSK(const int16_t& mode, const int16_t& flags, const int16_t& edit, const int16_t& prompt,
                 const int16_t& title, const int16_t& help) {
    int16_t texts[3] = {prompt, title, help};
    const int16_t messages[3] = {kMsgPrompt, kMsgTitle, kMsgHelp};
    // The mask message has room for only two arguments, so the texts are left in the edit object
    // beforehand.
    for (int i = 0; i < 3; ++i)
        if (send(messages[i], edit, nullptr, &texts[i]) != 1) return -99;
    int16_t m = mode, f = flags;
    return static_cast<int16_t>(send(kMsgMask, edit, &m, &f));
}

// Exactly 16 bytes are moved and no terminator is added; a longer buffer keeps its tail.
int16_t PBO_PNR(const int16_t& direction, const int16_t& edit, char* number, int32_t number_len) {
    if (number == nullptr || number_len < 16) return -99;
    return access(direction, edit, kNumber, number);
}
int16_t PBO_KODE(const int16_t& direction, const int16_t& edit, const int16_t& control, int16_t& code) {
    if (control != 0) return -99;
    return access(direction, edit, kCode, &code);
}
// Moves exactly 12 bytes, likewise without a terminator.
int16_t PBO_BEM(const int16_t& direction, const int16_t& edit, char* remark, int32_t remark_len) {
    if (remark == nullptr || remark_len < 12) return -99;
    return access(direction, edit, kRemark, remark);
}
// No length is passed, so the caller must supply the full 36 bytes in the layout of field_access;
// null gives -77.
int16_t PBO_3DPKT(const int16_t& direction, const int16_t& edit, void* value) {
    return access(direction, edit, kPoint3d, value);
}
// Needs 4 bytes: the mark type, then the depth.
int16_t PBO_SURVEY(const int16_t& direction, const int16_t& edit, void* value) {
    return access(direction, edit, kSurveyMark, value);
}
// Needs 20 bytes: two reals, then the system and the valid flag. Writing valid as 0 makes a later
// overwrite remove the stored value.
int16_t PBO_NLAG(const int16_t& direction, const int16_t& edit, const int16_t& control, void* value) {
    if (control != 0) return -99;
    return access(direction, edit, kSecondaryPosition, value);
}
// Needs 12 bytes: one real, then the system and the valid flag.
int16_t PBO_NHOE(const int16_t& direction, const int16_t& edit, const int16_t& control, void* value) {
    if (control != 0) return -99;
    return access(direction, edit, kSecondaryHeight, value);
}
