// Point jobs and the changers they register: the settings of point changes
// are read once when a changer is created and stay fixed for the job's life,
// so a run over many points treats all of them alike.
#include "ptmgr/jobs.h"

#include <cstring>
#include <string>

#include "block/stb.h"
#include "pbo_internal.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/codetab.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace ptmgr {
namespace {

using namespace pbo;

// Places in the point change settings.
constexpr size_t kAddOn = 2, kAddPrefix = 4, kRemoveOn = 20, kRemovePrefix = 22, kCodeOn = 38, kCodeMode = 40,
                 kConstantCode = 42, kCodeFile = 44, kSwapOn = 68, kSwapMode = 70, kRemarkOn = 72, kRemarkMode = 74,
                 kConstantRemark = 76, kRemarkFile = 88, kOffsetOn = 112, kFactorOn = 118, kOffsets = 124,
                 kFactors = 148;

// Sent by remove just before the object is deleted. Only the code and remark changers own a table
// and act on it; the others answer 0.
constexpr int16_t kCloseTable = 1100;
// Messages of the job.
constexpr int16_t kJobSetUp = 1000, kJobDelete = 1001, kJobNew = 1010, kJobRead = 1011, kJobStore = 1013,
                  kJobChange = 1015, kJobEdit = 1020, kJobAscii = 1030;

#pragma pack(push, 2)
// One record serves all five handlers, and parameter depends on which: the edit object for code
// and remark, the operation 1 to 3 for coordinates, the ascii object for the writer. In kind, bit
// 32 enables the answer to kRoleChange and bit 16 that to kRoleExisting, while bit 1 has its own
// meaning in each handler that tests it.
struct Changer {
    screen::PozHeader head;
    int16_t kind;
    int16_t parameter;
    // A copy taken once in make; later changes to the stored settings do not reach a changer that
    // already exists.
    uint8_t settings[256];
    int16_t table;
};
// Holds the handles a job has made itself, with 0 for none. Callers know only the job handle; the
// PVA functions fetch edit from here and pass the work to the matching PBO function.
struct Job {
    screen::PozHeader head;
    int16_t kind;
    int16_t control;
    int16_t edit, number, code, offset, factor, swap, remark, ascii;
};
#pragma pack(pop)
// The ten int16_t members take 20 bytes, which leaves 10 for the header. A new member or another
// packing stops the build here.
static_assert(sizeof(Job) == 30, "job object is 30 bytes");

int16_t code_of(const void* b) { return b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0}; }
int16_t word(const Changer& c, size_t at) { return velk::get_i16(c.settings + at); }
bool on(const Changer& c, size_t at) { return word(c, at) != 0; }
double real(const Changer& c, size_t at) { return velk::get_f64(c.settings + at); }

// Gives null for a handle that is 0, negative or unknown to POZ_ZEIG, so callers can pass on the
// result of a failed creation and test just the pointer.
template <typename T>
T* data_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) < 0) return nullptr;
    return velk::from_addr<T>(at);
}

// The conversion record whose key (the old code or the remark, as the
// table is keyed) is `key`.
bool find(int16_t table, const void* key, KtabSatz& out) {
    // A handle of 0 means that no table was opened, and every search then simply finds nothing.
    if (table <= 0) return false;
    // Finding yields a record number and reading fetches the record; out may be used only if both
    // gave a positive result.
    const int16_t n = STB_SUCH(table, velk::to_addr(key));
    return n > 0 && STB_LES(table, n, velk::to_addr(&out)) > 0;
}

bool find_code(int16_t table, int16_t code, KtabSatz& out) {
    uint8_t key[2];
    // The key is laid out as two little-endian bytes, matching the two-byte key at offset 0 that
    // open_table sets up.
    velk::put_le16(key, static_cast<uint16_t>(code));
    return find(table, key, out);
}

// A conversion table read from the file named at `at`, keyed by the old
// code or, for the code from the remark, by the remark: lines "K, text,
// new code" all have the old code 0, and one key per line must keep every
// one of them. Left empty when the file cannot be read.
int16_t open_table(const Changer& c, size_t at, bool by_remark) {
    // Records are 16 bytes long. The remark key is 12 bytes from offset 4 and so reaches the end
    // of the record; the code key is the first 2 bytes.
    const int16_t key_type = by_remark ? int16_t{3} : int16_t{1};
    const int16_t key_length = by_remark ? int16_t{12} : int16_t{2};
    const int16_t key_offset = by_remark ? int16_t{4} : int16_t{0};
    const int16_t table = STB_NEU(int16_t{0}, "", 1, int16_t{16}, key_type, key_length, key_offset, int16_t{0});
    if (table <= 0) return 0;
    const std::string name = trimmed(reinterpret_cast<const char*>(c.settings + at), 24);
    // A conversion table that could not be read is not an empty one: the job
    // goes without, as without memory for it.
    if (!name.empty() && KTAB_LES(int16_t{0}, table, name.data(), static_cast<int32_t>(name.size())) < 0) {
        (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
        return 0;
    }
    return table;
}

void close_table(Changer& c) {
    if (c.table > 0) (void)STB_ZU(int16_t{0}, c.table);  // a memory table: its closing writes nothing
    // Cleared so that the table is closed once, although remove sends kCloseTable and the deletion
    // of the object follows.
    c.table = 0;
}

// Takes the old prefix off and puts the new one on, working on a copy of the 16 characters. A
// negative answer refuses the number, 0 means nothing was changed, and 1 means the new number is
// in place.
int32_t number_changer(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Changer);
    auto* c = static_cast<Changer*>(record);
    if (code_of(b) != kNumber) return 0;
    // An answer of 2 takes the role and 0 declines it, so with both switches off this changer
    // takes no part.
    if (message == kRoleChange) return (c->kind & 32) != 0 && (on(*c, kAddOn) || on(*c, kRemoveOn)) ? 2 : 0;
    if (message != kChangeValue || a == nullptr) return 0;
    char number[16];
    // The caller's number stays untouched until both prefixes and the check have succeeded.
    std::memcpy(number, a, 16);
    bool changed = false;
    const auto prefix = [&](int16_t mode, size_t at) {
        const int16_t r = PNR_PRAE(mode, reinterpret_cast<const char*>(c->settings + at), 16, number, 16);
        if (r < 0) return false;
        // Only a result of 1 counts as a change; another result that is not negative lets the
        // number pass as it was.
        changed = changed || r == 1;
        return true;
    };
    // Removal comes first, so a prefix that has just been added is not itself open to removal.
    if (on(*c, kRemoveOn) && !prefix(2, kRemovePrefix)) return -1;
    if (on(*c, kAddOn) && !prefix(1, kAddPrefix)) return -1;
    if (!changed) return 0;
    // Only a number altered here is checked; one that kept its form has already been answered with
    // 0.
    if (PNR_CHECK(int16_t{0}, number, 16) != 0) return -1;
    std::memcpy(a, number, 16);
    return 1;
}

// Each changer does a single operation, chosen by parameter: 1 adds offsets, 2 multiplies by
// factors, 3 swaps the coordinates. A job therefore makes three of them and attaches them in that
// order.
int32_t coordinate_changer(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Changer);
    auto* c = static_cast<Changer*>(record);
    if (code_of(b) != kPoint3d) return 0;
    if (message == kRoleChange) {
        if ((c->kind & 32) == 0) return 0;
        bool any = false;
        for (size_t i = 0; i < 3; ++i) {
            // The switches are two bytes apart, one for each coordinate: 112, 114 and 116 for the
            // offsets, 118, 120 and 122 for the factors. One that is on is enough to take the
            // role.
            if (c->parameter == 1) any = any || on(*c, kOffsetOn + 2 * i);
            if (c->parameter == 2) any = any || on(*c, kFactorOn + 2 * i);
        }
        if (c->parameter == 3) any = on(*c, kSwapOn);
        return any ? 2 : 0;
    }
    if (message != kChangeValue || a == nullptr) return 0;
    auto* v = static_cast<uint8_t*>(a);
    double x[3] = {velk::get_f64(v), velk::get_f64(v + 8), velk::get_f64(v + 16)};
    // Starts as a copy, so a coordinate whose switch is off keeps its old value.
    double y[3] = {x[0], x[1], x[2]};
    switch (c->parameter) {
        case 1:
            // For i = 1 the switch is at 114 and the offset at 124 + 8 = 132.
            for (size_t i = 0; i < 3; ++i)
                if (on(*c, kOffsetOn + 2 * i)) y[i] = x[i] + real(*c, kOffsets + 8 * i);
            break;
        case 2:
            // For i = 2 the switch is at 122 and the factor at 148 + 16 = 164.
            for (size_t i = 0; i < 3; ++i)
                if (on(*c, kFactorOn + 2 * i)) y[i] = x[i] * real(*c, kFactors + 8 * i);
            break;
        case 3: {
            // Easting, northing, height taken from these places of the old point.
            static constexpr int kOrder[4][3] = {{0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0}};
            const int16_t mode = word(*c, kSwapMode);
            // Must stay ahead of the table access, as mode - 1 is the row; another mode leaves the
            // point unchanged.
            if (mode < 1 || mode > 4) return 0;
            // Reads from x, never from y, so no value is overwritten before it is used. The point
            // (10, 20, 30) becomes (10, 30, 20) in mode 1 and (30, 10, 20) in mode 2.
            for (size_t i = 0; i < 3; ++i) y[i] = x[kOrder[mode - 1][i]];
            break;
        }
        default: return 0;
    }
    // The range check is optional. A job makes its coordinate changers with kind 32, so bit 1 is
    // clear and the check is skipped there.
    if ((c->kind & 1) != 0) {
        for (int16_t i = 0; i < 3; ++i) {
            // The limits are numbered in pairs, 1 and 2 for the first coordinate up to 5 and 6 for
            // the third. One coordinate outside its pair refuses the whole point.
            const int16_t low = static_cast<int16_t>(2 * i + 1), high = static_cast<int16_t>(2 * i + 2);
            if (y[i] < PDB_MIMA(low) || y[i] > PDB_MIMA(high)) return -1;
        }
    }
    // Written back only after the check, so a refused point keeps its old coordinates.
    for (size_t i = 0; i < 3; ++i) velk::put_f64(v + 8 * i, y[i]);
    return 1;
}

int32_t code_changer(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Changer);
    auto* c = static_cast<Changer*>(record);
    // Stands before the test of b, because remove sends kCloseTable with a b of 0.
    if (message == kCloseTable || message == screen::kPozMsgDeleted) {
        close_table(*c);
        return 0;
    }
    if (code_of(b) != kCode) return 0;
    if (message == kRoleChange) return (c->kind & 32) != 0 && on(*c, kCodeOn) ? 2 : 0;
    if (message != kChangeValue || a == nullptr) return 0;
    int16_t code = velk::get_i16(static_cast<uint8_t*>(a));
    KtabSatz r{};
    switch (word(*c, kCodeMode)) {
        // Every point gets the same code, whatever it had before.
        case 1: code = word(*c, kConstantCode); break;
        case 2:
            // A code missing from the table is kept.
            if (find_code(c->table, code, r)) code = r.new_code;
            break;
        case 3: {
            char remark[12];
            // The remark belongs to the same point and is fetched from the edit object, whose
            // handle is in parameter. If that fails, the code stays.
            if (PBO_BEM(int16_t{1}, c->parameter, remark, 12) != 0) break;
            // A blank remark is not looked up, so a table line with an empty text cannot give its
            // code to all points without a remark.
            if (!trimmed(remark, 12).empty() && find(c->table, remark, r)) code = r.new_code;
            break;
        }
        default: break;
    }
    velk::put_le16(static_cast<uint8_t*>(a), static_cast<uint16_t>(code));
    // The answer is 1 even if no rule applied and the same code was written back.
    return 1;
}

int32_t remark_changer(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Changer);
    auto* c = static_cast<Changer*>(record);
    if (message == kCloseTable || message == screen::kPozMsgDeleted) {
        close_table(*c);
        return 0;
    }
    if (code_of(b) != kRemark) return 0;
    if (message == kRoleChange) return (c->kind & 32) != 0 && on(*c, kRemarkOn) ? 2 : 0;
    if (message != kChangeValue || a == nullptr) return 0;
    auto* remark = static_cast<char*>(a);
    // Without bit 1 only blank remarks are filled. A job passes kind 33, which is 32 + 1, so there
    // existing remarks are replaced too.
    if ((c->kind & 1) == 0 && !trimmed(remark, 12).empty()) return 0;
    switch (word(*c, kRemarkMode)) {
        case 1: std::memcpy(remark, c->settings + kConstantRemark, 12); break;
        case 2: {
            int16_t code = 0;
            KtabSatz r{};
            // The reverse of mode 3 in code_changer: the code is fetched from the edit object and
            // the table supplies the text. If either step fails, the remark is left as it was.
            if (PBO_KODE(int16_t{1}, c->parameter, int16_t{0}, code) == 0 && find_code(c->table, code, r))
                std::memcpy(remark, r.text, 12);
            break;
        }
        default: break;
    }
    return 1;
}

// Changes no value. When a point is about to be stored, it looks for one already in the database
// under the same number and has that saved to the ascii object first.
int32_t ascii_writer(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Changer);
    auto* c = static_cast<Changer*>(record);
    if (code_of(b) != kNumber) return 0;
    if (message == kRoleExisting) return (c->kind & 16) != 0 ? 2 : 0;
    if (message != kDecide || a == nullptr) return 0;
    // With no such point the index is not positive, and there is nothing to save.
    const int32_t index = PDB_PEXI(int16_t{0}, static_cast<const char*>(a), 16);
    // A point whose copy could not be saved is not written over: the store
    // fails rather than lose it.
    if (index > 0 && ascii(1, c->parameter, index) < 0) return -99;
    return 0;
}

// Common creation for all the changers: makes the object, fills its record and returns the handle,
// or -99 if there is no record to fill.
int16_t make(PozHandler handler, int16_t kind, int16_t parameter) {
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, handler, zero, zero, zero);
    auto* c = data_of<Changer>(handle);
    // This also catches a failed POZ_NEU, as data_of gives null for its handle.
    if (c == nullptr) return -99;
    c->kind = kind;
    c->parameter = parameter;
    c->table = 0;
    // Settings that cannot be read count as all zero. Every switch is then off, and the changer
    // declines kRoleChange.
    if (PVW_EINS_11507(int16_t{1}, c->settings) != 0) std::memset(c->settings, 0, sizeof c->settings);
    return handle;
}

int16_t remove(int16_t handle) {
    if (handle <= 0) return -99;
    int16_t none = 0;
    // none is 0, so b is a valid pointer that names no particular value.
    POZ_CALL(kCloseTable, handle, nullptr, &none);
    return POZ_LOE(handle) >= 0 ? int16_t{0} : int16_t{-99};
}

// Runs a job's life: cleared on creation, filled by kJobSetUp, asked for its edit object by
// kJobEdit, given a writer by kJobAscii and emptied by kJobDelete.
int32_t job_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Job);
    auto* j = static_cast<Job*>(record);
    const auto arg16 = [](void* p) { return p != nullptr ? *static_cast<int16_t*>(p) : int16_t{0}; };
    const int16_t zero = 0;
    switch (message) {
        case screen::kPozMsgCreated:
            // The heap does not clear a record: a set-up that stops early, or
            // a job without a writer, must find no handle it never made.
            std::memset(reinterpret_cast<uint8_t*>(j) + sizeof(screen::PozHeader), 0,
                        sizeof(Job) - sizeof(screen::PozHeader));
            return 0;
        case kJobSetUp: {
            j->kind = arg16(a);
            j->control = arg16(b);
            // The edit object must come first, because the code and remark changers below are
            // given its handle.
            j->edit = PBO_NEU(j->kind, zero);
            if (j->edit <= 0) return -99;
            j->number = PBA_N_PNR(int16_t{32}, zero);
            j->code = PBA_N_KODE(int16_t{32}, j->edit);
            j->offset = PBA_N_KOOR(int16_t{32}, int16_t{1});
            j->factor = PBA_N_KOOR(int16_t{32}, int16_t{2});
            j->swap = PBA_N_KOOR(int16_t{32}, int16_t{3});
            j->remark = PBA_N_BEM(int16_t{33}, j->edit);
            // All six must exist and be attached. After a failure the handles already made stay in
            // the record, where kJobDelete finds them.
            for (const int16_t h : {j->number, j->code, j->offset, j->factor, j->swap, j->remark})
                if (h <= 0 || PBO_AOBJ(zero, j->edit, h) != 0) return -99;
            // Success is 1 and not 0, since 0 is also the answer to a message this handler does
            // not know.
            return 1;
        }
        case kJobDelete: {
            // Deleting objects: the job's points were stored or answered already.
            if (j->edit > 0) (void)PBO_LOE(zero, j->edit);
            for (int16_t* h : {&j->number, &j->code, &j->offset, &j->factor, &j->swap, &j->remark, &j->ascii}) {
                // Zeros are passed over, which lets this clear up after a set-up that stopped
                // halfway, and makes a second kJobDelete harmless.
                if (*h > 0) remove(*h);
                *h = 0;
            }
            j->edit = 0;
            return 0;
        }
        case kJobEdit: return j->edit;
        case kJobAscii: {
            const int16_t object = arg16(a);
            // A job takes one writer at most; a second request is refused and the first stays in
            // use.
            if (object <= 0 || j->ascii > 0) return -99;
            j->ascii = PBA_N_ASC(int16_t{16}, object);
            if (j->ascii <= 0) return -99;
            // If attaching fails, the writer stays noted in the job and is deleted with it.
            return PBO_AOBJ(zero, j->edit, j->ascii) == 0 ? 0 : -99;
        }
        default: return 0;
    }
}

// The answer is -99 for an invalid job handle and can be 0 for a job without an edit object, so
// callers must refuse everything up to 0.
int16_t edit_of(int16_t job) {
    if (job <= 0) return -99;
    int16_t none = 0;
    return static_cast<int16_t>(POZ_CALL(kJobEdit, job, nullptr, &none));
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t PBA_N_PNR(const int16_t& kind, const int16_t& parameter) { return make(number_changer, kind, parameter); }
int16_t PBA_L_PNR(const int16_t& handle) { return remove(handle); }

int16_t PBA_N_KOOR(const int16_t& kind, const int16_t& parameter) {
    // Refused here because coordinate_changer knows no other operations.
    if (parameter < 1 || parameter > 3) return -99;
    return make(coordinate_changer, kind, parameter);
}
int16_t PBA_L_KOOR(const int16_t& handle) { return remove(handle); }

// The table is opened after make, since the mode and the file name come from the settings copied
// there. Without a table the changer still exists and leaves the codes as they are.
int16_t PBA_N_KODE(const int16_t& kind, const int16_t& edit) {
    if (edit <= 0) return -99;
    const int16_t handle = make(code_changer, kind, edit);
    auto* c = data_of<Changer>(handle);
    if (c == nullptr) return -99;
    const int16_t mode = word(*c, kCodeMode);
    // Mode 2 looks up the old code and mode 3 the remark, which decides the key of the table. Mode
    // 1 uses a constant and needs no table.
    if (on(*c, kCodeOn) && (mode == 2 || mode == 3)) c->table = open_table(*c, kCodeFile, mode == 3);
    return handle;
}
int16_t PBA_L_KODE(const int16_t& handle) { return remove(handle); }

int16_t PBA_N_BEM(const int16_t& kind, const int16_t& edit) {
    if (edit <= 0) return -99;
    const int16_t handle = make(remark_changer, kind, edit);
    auto* c = data_of<Changer>(handle);
    if (c == nullptr) return -99;
    // Only mode 2 needs a table, and it is keyed by the code, because the remark is what is being
    // looked for.
    if (on(*c, kRemarkOn) && word(*c, kRemarkMode) == 2) c->table = open_table(*c, kRemarkFile, false);
    return handle;
}
int16_t PBA_L_BEM(const int16_t& handle) { return remove(handle); }

int16_t PBA_N_ASC(const int16_t& kind, const int16_t& ascii_object) {
    if (ascii_object <= 0) return -99;
    return make(ascii_writer, kind, ascii_object);
}
int16_t PBA_L_ASC(const int16_t& handle) { return remove(handle); }

// Creates the empty job object and then has it build its parts. The caller gets either a complete
// job or -99, with everything made so far removed again.
int16_t PVA_NEU(const int16_t& kind, const int16_t& control) {
    if (control != 0) return -99;
    const int16_t zero = 0;
    const int16_t job = POZ_NEU(zero, job_handler, zero, zero, zero);
    if (job <= 0) return -99;
    // The message takes plain pointers, so the constant arguments are copied into locals first.
    int16_t k = kind, c = control;
    if (POZ_CALL(kJobSetUp, job, &k, &c) != 1) {
        (void)PVA_LOE(zero, job);  // the job never held a point
        return -99;
    }
    return job;
}

int16_t PVA_LOE(const int16_t& control, const int16_t& job) {
    if (control != 0 || job <= 0) return -99;
    int16_t none = 0;
    // This has to come before POZ_LOE: job_handler does nothing on the deletion message itself, so
    // the edit object and the changers would otherwise be left behind.
    POZ_CALL(kJobDelete, job, nullptr, &none);
    return POZ_LOE(job) >= 0 ? int16_t{0} : int16_t{-99};
}

// The object is attached to the job's edit object but not noted in the job, so PVA_LOE does not
// remove it and it remains the caller's to delete.
int16_t PVA_AOBJ(const int16_t& control, const int16_t& job, const int16_t& object) {
    const int16_t edit = edit_of(job);
    return control != 0 || edit <= 0 ? int16_t{-99} : PBO_AOBJ(control, edit, object);
}

// The handle given is the ascii object to write to; the writer around it is made by the job and
// deleted with it.
int16_t PVA_ASDAT(const int16_t& control, const int16_t& job, const int16_t& ascii_object) {
    if (control != 0 || job <= 0 || ascii_object <= 0) return -99;
    int16_t object = ascii_object, none = 0;
    return static_cast<int16_t>(POZ_CALL(kJobAscii, job, &object, &none));
}

// Forms the whole body of a function: it declares edit, returns on its own and expects a parameter
// called job. The edit object is fetched anew at each call, and a job without one gives -99 before
// the PBO function is reached.
#define PVA_ON_EDIT(call)               \
    const int16_t edit = edit_of(job);  \
    if (edit <= 0) return int16_t{-99}; \
    return call

int16_t PVA_PINI(const int16_t& control, const int16_t& job) { PVA_ON_EDIT(PBO_PINI(control, edit)); }
// The index is handed on as it is; only the job handle is checked here.
int16_t PVA_PLES(const int16_t& control, const int16_t& job, const int32_t& index) {
    PVA_ON_EDIT(PBO_PLES(control, edit, index));
}
int16_t PVA_PSHR(const int16_t& control, const int16_t& job, int16_t& failed) {
    PVA_ON_EDIT(PBO_PSHR(control, edit, failed));
}
int16_t PVA_PAND(const int16_t& control, const int16_t& job, int16_t& failed) {
    PVA_ON_EDIT(PBO_PAND(control, edit, failed));
}
int16_t PVA_PNR(const int16_t& direction, const int16_t& job, char* number, int32_t number_len) {
    PVA_ON_EDIT(PBO_PNR(direction, edit, number, number_len));
}
// Here control is passed through to PBO_KODE, whereas PVA_AOBJ itself insists on 0. Direction 1
// reads the code, as remark_changer uses it.
int16_t PVA_KODE(const int16_t& direction, const int16_t& job, const int16_t& control, int16_t& code) {
    PVA_ON_EDIT(PBO_KODE(direction, edit, control, code));
}
int16_t PVA_BEM(const int16_t& direction, const int16_t& job, char* remark, int32_t remark_len) {
    PVA_ON_EDIT(PBO_BEM(direction, edit, remark, remark_len));
}
int16_t PVA_3DPKT(const int16_t& direction, const int16_t& job, void* value) {
    PVA_ON_EDIT(PBO_3DPKT(direction, edit, value));
}
int16_t PVA_SURVEY(const int16_t& direction, const int16_t& job, void* value) {
    PVA_ON_EDIT(PBO_SURVEY(direction, edit, value));
}
int16_t PVA_NLAG(const int16_t& direction, const int16_t& job, const int16_t& control, void* value) {
    PVA_ON_EDIT(PBO_NLAG(direction, edit, control, value));
}
// As in the other calls of this group, -99 may mean that the job has no edit object, in which case
// value was not touched.
int16_t PVA_NHOE(const int16_t& direction, const int16_t& job, const int16_t& control, void* value) {
    PVA_ON_EDIT(PBO_NHOE(direction, edit, control, value));
}
