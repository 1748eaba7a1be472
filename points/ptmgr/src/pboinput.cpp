// The point-input object of every point edit object: the defaults of new
// points, the checks of number, position and heights, and the decision
// about a number the database holds already (renumber, overwrite, ask,
// average, or keep the stored coordinates), by the project's settings as
// they were when the object was made.
#include <cmath>
#include <cstring>
#include <string>

#include "pbo_internal.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/korsys.h"
#include "ptmgr/pbo.h"
#include "ptmgr/settings.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

using namespace pbo;

constexpr int16_t kBadNumber = 7325, kOutsideAsk = 7326, kOutsideStore = 7327, kBadPosition = 7328, kBadHeight = 7330,
                  kSecondaryAsk = 7331, kSecondaryStore = 7332, kProtected = 7333, kOverwriteAsk = 7385,
                  kAverageAsk = 7386;
// The averaging question: yes/no with a beep, and "Abbruch".
constexpr int16_t kAverageAskKind = kKindAsk | velk::msgbox::kFlagCancel;
// Weights here are only 0.0 or 1.0, so a sum or weight above this bound means that at least one
// side has the value. It guards the divisions in the averaging.
constexpr double kTiny = 1e-10;

#pragma pack(push, 2)
// One record per input object. Its size is reported to the registry through kPozMsgSize, and
// everything behind the header is cleared at kPozMsgCreated and filled once at kSetUp. Later
// changes to the settings therefore do not reach the four buffers, while functions that read the
// settings themselves, such as PBO_ABW_EINS, do see them.
struct InputObject {
    screen::PozHeader head;
    int16_t edit;
    // Bit mask from the set-up call: 1 gives defaults, 2 checks input, 4 checks at storing, 8
    // decides about existing points, and 256 adds the cancel button to messages and questions.
    int16_t kind;
    // Above 0 it replaces the behaviour from the merge settings in decide_number. It is handed by
    // reference to the averaging dialog, so a value left there governs the numbers decided
    // afterwards by the same object.
    int16_t override_behaviour;
    // Raw settings records, read by byte offset. In merge, the word at 2 is the behaviour for
    // existing numbers, at 4 the handling of protected points, and at 6 whether deviations are
    // checked at all.
    uint8_t presets[128], limits[128], merge[128], store_check[128];
};
#pragma pack(pop)

// Protocol record: number, easting, northing, height, weights of position
// and height, deviations dP, dY, dX, dZ, flags.
struct Line {
    char number[16];
    double v[9];
    int16_t flags;
    // Packs the record without padding: 16 bytes of number, nine doubles from 16 to 87 and the
    // flags at 88, 90 bytes in all. The callers' buffers have exactly that size, so a further
    // value needs larger buffers as well.
    void put(uint8_t* out) const {
        std::memcpy(out, number, 16);
        for (int i = 0; i < 9; ++i) velk::put_f64(out + 16 + 8 * i, v[i]);
        velk::put_le16(out + 88, static_cast<uint16_t>(flags));
    }
};
// Indexes into Line::v. Their order is also the order in the packed record, so they cannot be
// rearranged freely.
enum { kE, kN, kH, kWeightPosition, kWeightHeight, kDP, kDY, kDX, kDZ };

int16_t with_kind(const InputObject& in, int16_t kind) {
    return (in.kind & 256) != 0 ? static_cast<int16_t>(kind | velk::msgbox::kFlagCancel) : kind;
}

// The buffer starts as blanks, so a call that delivers no number leaves a blank one in the message
// instead of random bytes.
std::string work_number(int16_t edit) {
    char n[16];
    std::memset(n, ' ', sizeof n);
    const int16_t get = 1;
    PBO_PNR(get, edit, n, 16);
    return std::string(n, 16);
}

int16_t tell(const InputObject& in, int16_t kind, int16_t text) {
    const std::string n = work_number(in.edit);
    return PVW_MELD(with_kind(in, kind), int16_t{1}, text, n.data(), 16);
}

// A refusal: -1, or -2 when the user cancelled the whole run with "Abbruch".
int32_t refuse(const InputObject& in, int16_t text) {
    return tell(in, 0, text) == velk::msgbox::kResultCancel ? -2 : -1;
}

// A question: 0 accepted, -1 refused, -2 cancelled.
int32_t ask_go_on(const InputObject& in, int16_t text) {
    const int16_t answer = tell(in, kKindAsk, text);
    if (answer == velk::msgbox::kResultCancel) return -2;
    // Only a plain yes accepts; any answer other than yes or cancel counts as a refusal.
    return answer == velk::msgbox::kResultYes ? 0 : -1;
}

// Tells whether this object plays a role for a field: the bit in kind must be set and the field
// must be in the role's list. The result is 1 or 0. kRoleChange also arrives here from the handler
// and gets 0 by the default branch.
int16_t roles_of(const InputObject& in, int16_t role, int16_t code) {
    const auto in_list = [code](std::initializer_list<int16_t> l) {
        for (int16_t c : l)
            if (c == code) return true;
        return false;
    };
    switch (role) {
        case kRoleDefault: return (in.kind & 1) != 0 && in_list({kNumber, kCode, kMarked, kPosition, kHeight});
        case kRoleInputCheck: return (in.kind & 2) != 0 && in_list({kNumber, kPosition, kHeight, kSecondaryPosition});
        case kRoleStoreCheck: return (in.kind & 4) != 0 && in_list({kNumber, kPosition, kHeight, kSecondaryPosition});
        case kRoleExisting:
            return (in.kind & 8) != 0 && in_list({kNumber, kCode, kRemark, kPosition, kHeight, kSurveyMark,
                                                  kSecondaryPosition, kSecondaryHeight});
        default: return 0;
    }
}

// Modes 1 and 2 pass unchanged and every other value becomes 3, so an unset mode of 0 also numbers
// by kind 3.
int16_t numbering_kind(int16_t mode) { return mode == 1 ? int16_t{1} : mode == 2 ? int16_t{2} : int16_t{3}; }

// The next number by the presets' numbering (blank for none).
void next_number(const uint8_t* presets, char* out) {
    char base[16];
    std::memcpy(base, presets + 4, 16);
    const int16_t zero = 0, kind = numbering_kind(velk::get_i16(presets + 2));
    PVW_PNR_STERN(zero, kind, base, 16, out, 16);
}

// Fills the caller's value buffer from the presets and returns 1, or returns 0 and leaves the
// buffer alone for a field without a default. The layouts written must match the ones that check
// and take_field read.
int32_t give_default(const InputObject& in, uint8_t* b, int16_t code) {
    const uint8_t* p = in.presets;
    switch (code) {
        case kNumber: next_number(p, reinterpret_cast<char*>(b)); return 1;
        case kCode: velk::put_le16(b, static_cast<uint16_t>(velk::get_i16(p + 20))); return 1;
        case kMarked: velk::put_le16(b, static_cast<uint16_t>(velk::get_i16(p + 46))); return 1;
        case kPosition:
            // Easting and northing lie side by side in the presets, from 22 to 37, and are copied
            // in one go; the height follows at 38.
            std::memcpy(b, p + 22, 16);
            // Marks the position as valid. Without this word, check and take_field would pass over
            // the default as if no position were given.
            velk::put_le16(b + 16, 1);
            velk::put_le16(b + 18, static_cast<uint16_t>(velk::get_i16(p + 48)));
            velk::put_le16(b + 20, 0);
            return 1;
        case kHeight:
            std::memcpy(b, p + 38, 8);
            velk::put_le16(b + 8, 1);
            velk::put_le16(b + 10, static_cast<uint16_t>(velk::get_i16(p + 50)));
            velk::put_le16(b + 12, 0);
            return 1;
        default: return 0;
    }
}

// Returns 0 when the value may pass, -1 when it is refused and -2 when the user cancels. Input and
// storing share the same tests; at_store only alters the outside-the-area questions for the
// position and the text for the secondary position.
int32_t check(const InputObject& in, const uint8_t* b, int16_t code, bool at_store) {
    switch (code) {
        case kNumber: {
            const auto* number = reinterpret_cast<const char*>(b);
            // The form of the number is tested first, so the database is searched only for a
            // number that passed.
            if (PNR_CHECK(int16_t{0}, number, 16) != 0) return refuse(in, kBadNumber);
            const int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, number, 16);
            // No stored point has this number, so there is nothing to protect.
            if (index <= 0) return 0;
            int16_t flags = 0;
            PDB_PFLG(int16_t{1}, index, int16_t{1}, flags);
            if (flags == 0) return 0;
            const int16_t handling = velk::get_i16(in.merge + 4);
            // Handling 2 refuses a protected point without a message, 1 leaves it to the user, and
            // other values let it pass to the later decision in decide_number.
            if (handling == 2) return -1;
            if (handling == 1) return ask_go_on(in, kProtected);
            return 0;
        }
        case kPosition: {
            // A position not marked valid has no coordinates to test and passes.
            if (velk::get_i16(b + 16) == 0) return 0;
            const double e = velk::get_f64(b), n = velk::get_f64(b + 8);
            if (PVW_PUNKT_IM_PRJ(e, n) == 0) return refuse(in, kBadPosition);
            if (PRJ_INOUT(e, n) != 0) return 0;
            // At input the user is asked about a position outside; at storing the question comes
            // only if the store-check settings ask for it, otherwise the point passes silently.
            if (!at_store) return ask_go_on(in, kOutsideAsk);
            return velk::get_i16(in.store_check + 2) == 1 ? ask_go_on(in, kOutsideStore) : 0;
        }
        case kHeight: {
            if (velk::get_i16(b + 8) == 0) return 0;
            if (PVW_HOE_IM_PRJ(velk::get_f64(b)) != 0) return 0;
            return refuse(in, kBadHeight);
        }
        case kSecondaryPosition: {
            // In the secondary position the validity word is at 18, because the system number
            // takes offset 16. In the main position, offset 16 is the validity.
            if (velk::get_i16(b + 18) == 0) return 0;
            const int16_t system = velk::get_i16(b + 16);
            if (KOSY_IN_GRENZ(system, velk::get_f64(b), velk::get_f64(b + 8)) != 0) return 0;
            return ask_go_on(in, at_store ? kSecondaryStore : kSecondaryAsk);
        }
        default: return 0;
    }
}

// Both spaces and zero bytes count as empty, so a cleared buffer and a blank-padded text give the
// same result.
bool blank(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return false;
    return true;
}

// 714 for a field other than the number: 1 takes it from the new point.
int32_t take_field(const uint8_t* b, int16_t code) {
    // Each field has its own sign of being present: a code above 0, a text that is not blank, or a
    // validity word. The result 0 leaves the field of the stored point, so an empty new value does
    // not wipe out an old one.
    switch (code) {
        case kCode: return velk::get_i16(b) > 0 ? 1 : 0;
        case kRemark: return blank(b, 12) ? 0 : 1;
        case kPosition: return velk::get_i16(b + 16) != 0 ? 1 : 0;
        case kHeight: return velk::get_i16(b + 8) != 0 ? 1 : 0;
        // Either of the two words is enough to count the survey mark as given.
        case kSurveyMark: return velk::get_i16(b) > 0 || velk::get_i16(b + 2) != 0 ? 1 : 0;
        case kSecondaryPosition: return velk::get_i16(b + 18) != 0 ? 1 : 0;
        case kSecondaryHeight: return velk::get_i16(b + 10) != 0 ? 1 : 0;
        default: return 0;
    }
}

// The stored point and field 901 of the work point.
struct Pair {
    // Which values the stored point really has is told by its content bits, 16 for the position
    // and 32 for the height. Coordinates without their bit must not enter a comparison or a mean.
    ptbase::PKT_SATZ stored;
    // Laid out as easting at 0, northing at 8, height at 16, then the validity of the position at
    // 24 and of the height at 30. The averaging changes this block in place and writes it back
    // whole.
    uint8_t work[kValueSize];
    bool stored_position() const { return (stored.content & 16) != 0; }
    bool stored_height() const { return (stored.content & 32) != 0; }
    double e() const { return velk::get_f64(work); }
    double n() const { return velk::get_f64(work + 8); }
    double h() const { return velk::get_f64(work + 16); }
    bool position_valid() const { return velk::get_i16(work + 24) != 0; }
    bool height_valid() const { return velk::get_i16(work + 30) != 0; }
};

// Both reads must succeed. On false the pair may be half filled, so callers give up without using
// it.
bool read_pair(int16_t edit, int32_t index, Pair& p) {
    std::memset(&p, 0, sizeof p);
    if (PDB_PLES(int16_t{0}, index, p.stored) != 0) return false;
    const int16_t get = 1;
    return PBO_3DPKT(get, edit, p.work) == 0;
}

// The deviations stay 0 from the initialisation; callers fill them in only where there is
// something to compare. Flag 16 marks a point outside the limits.
Line line_of(const char* number, double e, double n, double h, double wp, double wh, bool outside) {
    Line l{};
    std::memcpy(l.number, number, 16);
    l.v[kE] = e;
    l.v[kN] = n;
    l.v[kH] = h;
    l.v[kWeightPosition] = wp;
    l.v[kWeightHeight] = wh;
    l.flags = outside ? int16_t{16} : int16_t{0};
    return l;
}

int32_t decide_number(InputObject& in, uint8_t* b);

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before the record is touched, since this message asks only for the size.
    if (message == screen::kPozMsgSize) return sizeof(InputObject);
    auto* in = static_cast<InputObject*>(record);
    // The last argument carries the field code in most messages, but the number of the edit object
    // in kSetUp. Null reads as 0.
    const int16_t code = b != nullptr ? *static_cast<int16_t*>(b) : int16_t{0};
    auto* buffer = static_cast<uint8_t*>(a);
    switch (message) {
        case screen::kPozMsgCreated:
            // The header is left as it is; only the object's own part is cleared, including the
            // override, which thus starts without effect.
            std::memset(reinterpret_cast<uint8_t*>(in) + sizeof(screen::PozHeader), 0,
                        sizeof(InputObject) - sizeof(screen::PozHeader));
            return 0;
        case screen::kPozMsgDeleted: return 0;
        case kSetUp: {
            in->kind = a != nullptr ? *static_cast<int16_t*>(a) : int16_t{0};
            in->edit = code;
            const int16_t mode = 0;
            // A record that cannot be read leaves its defaults in the buffer,
            // and the input object never writes them back.
            (void)PVW_CNF_LES(mode, int16_t{3}, int16_t{11506}, int16_t{7278}, int16_t{128},
                              velk::to_addr(in->presets));
            (void)PVW_CNF_LES(mode, int16_t{1}, int16_t{11508}, int16_t{7298}, int16_t{128}, velk::to_addr(in->limits));
            (void)PVW_CNF_LES(mode, int16_t{7}, int16_t{11509}, int16_t{7308}, int16_t{128}, velk::to_addr(in->merge));
            (void)PVW_CNF_LES(mode, int16_t{1}, int16_t{11510}, int16_t{7447}, int16_t{128},
                              velk::to_addr(in->store_check));
            return 1;
        }
        case kRoleDefault:
        case kRoleChange:
        case kRoleInputCheck:
        case kRoleStoreCheck:
        case kRoleExisting: return roles_of(*in, message, code);
        case kGiveDefault: return buffer != nullptr ? give_default(*in, buffer, code) : 0;
        case kCheckInput:
        case kCheckStore: return buffer != nullptr ? check(*in, buffer, code, message == kCheckStore) : 0;
        case kDecide:
            if (buffer == nullptr) return -1;
            // The number decides what happens to the whole point; the other fields are then
            // settled one by one by whether the new point has them.
            return code == kNumber ? decide_number(*in, buffer) : take_field(buffer, code);
        default: return 0;
    }
}

// Decides what happens to a number that exists already. 1 goes on with the number as it is, 0
// means the number in b has been settled here, -1 keeps the point out, -2 is a cancel, and -99 is
// a failed read or protocol step. Behaviour 1 renumbers, 2 overwrites, 3 asks before overwriting,
// 5 asks about averaging, and 4, 6, 7 and 8 go to PBO_ABGLEICH.
int32_t decide_number(InputObject& in, uint8_t* b) {
    int16_t behaviour = in.override_behaviour > 0 ? in.override_behaviour : velk::get_i16(in.merge + 2);
    int16_t handling = velk::get_i16(in.merge + 4);
    const int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, reinterpret_cast<char*>(b), 16);
    if (handling > 0) {
        int16_t flags = 0;
        // Protection counts only if the point exists, its flags can be read and they are not 0;
        // otherwise the setting is dropped for this number.
        if (index <= 0 || PDB_PFLG(int16_t{1}, index, int16_t{1}, flags) != 0 || flags == 0) handling = 0;
    }
    // Overrules even the override: -1 matches no case, so the default branch returns it and the
    // protected point stays untouched.
    if (handling == 2) behaviour = -1;
    int32_t answer = -1;
    const int16_t zero = 0;
    switch (behaviour) {
        case 1: {
            const int16_t mode = velk::get_i16(in.presets + 2);
            char base[16];
            std::memcpy(base, in.presets + 4, 16);
            // The new number is written straight into b, and the return below skips the averaging
            // step, since the point no longer meets the stored one.
            if (PBO_AUTONUM(zero, in.edit, index, mode, base, 16, reinterpret_cast<char*>(b), 16) < 0) return -99;
            return 0;
        }
        case 2:
            // The line is the only trace of the values overwritten: a
            // stored point or settings that cannot be read keep the point
            // out, as a failed read in the merge does.
            if (PBO_UEBERSCHR(zero, in.edit, index) < 0) return -99;
            answer = 1;
            break;
        case 3: {
            const int16_t box = tell(in, kKindAsk, kOverwriteAsk);
            if (box == velk::msgbox::kResultYes) {
                if (PBO_UEBERSCHR(zero, in.edit, index) < 0) return -99;
                answer = 1;
            } else {
                // Cancel is kept apart from no, so that the caller can end the whole run instead
                // of dropping one point.
                answer = box == velk::msgbox::kResultCancel ? -2 : -1;
            }
            break;
        }
        case 5: {
            // Always with "Abbruch", whose key is Esc: Esc keeps the point
            // out instead of counting as "nein", the averaging dialog.
            const int16_t box = tell(in, kAverageAskKind, kAverageAsk);
            // Yes averages at once and no opens the averaging dialog, by switching to behaviour 4
            // or 6 for the step below. Any other answer leaves -1, and that step is skipped.
            if (box == velk::msgbox::kResultYes) {
                behaviour = 4;
                answer = 1;
            } else if (box == velk::msgbox::kResultNo) {
                behaviour = 6;
                answer = 1;
            }
            break;
        }
        case 4:
        case 6:
        case 7:
        case 8: answer = 1; break;
        // Values below 1 are returned unchanged, so 0 gives 0 and -1 gives -1; an unknown value
        // such as 9 becomes -1 and keeps the point out.
        default: answer = behaviour < 1 ? behaviour : -1; break;
    }
    // Reached with behaviour 4, 6, 7 or 8 only; 2 and 3 stop at the first condition.
    if (behaviour > 3 && answer > 0) {
        const int16_t check = velk::get_i16(in.merge + 6);
        const int32_t r = PBO_ABGLEICH(check, behaviour, in.edit, in.limits, in.override_behaviour);
        if (r > 0) {
            const int16_t get = 1;
            // A positive result can come only from the dialog. The number is read again from the
            // edit object so that b agrees with it.
            PBO_PNR(get, in.edit, reinterpret_cast<char*>(b), 16);
            return 0;
        }
        if (r < 0) return r;
    }
    return answer;
}

}  // namespace

PozHandler pbo::input_handler() { return handler; }

}  // namespace ptmgr

using namespace ptmgr;

// Compares the work point with the stored one: 1 within the limits, 0 outside, -99 on failure.
// With check 0 the answer is 1 without any reading. For differences of 0.03 and 0.04 the linear
// deviation is 0.05, so an active linear limit of 0.045 gives 0 although both single differences
// lie below it.
int16_t PBO_ABW_PRF(const int16_t& check, const int16_t& edit, const int32_t& index, const void* limits) {
    if (check != 0 && check != 1) return -99;
    if (check == 0) return 1;
    Pair p;
    if (limits == nullptr || !read_pair(edit, index, p)) return -99;
    const auto* l = static_cast<const uint8_t*>(limits);
    double de = 0, dn = 0, linear = 0, dh = 0, spatial = 0;
    // Compared only if both points have a position; otherwise the deviations stay 0 and exceed no
    // limit of 0 or more.
    if (p.stored_position() && p.position_valid()) {
        de = std::fabs(p.e() - p.stored.easting);
        dn = std::fabs(p.n() - p.stored.northing);
        linear = std::sqrt(de * de + dn * dn);
    }
    if (p.stored_height() && p.height_valid()) {
        dh = std::fabs(p.h() - p.stored.height);
        if (p.stored_position() && p.position_valid()) spatial = std::sqrt(de * de + dn * dn + dh * dh);
    }
    // The order must match the limit entries. Entry i has its switch at 2 + 10 * i and its limit
    // at 4 + 10 * i; for the height, i is 3, which gives 32 and 34. Entries whose switch is not 1
    // are ignored.
    const double deviations[5] = {linear, de, dn, dh, spatial};
    for (int i = 0; i < 5; ++i)
        if (velk::get_i16(l + 2 + 10 * i) == 1 && deviations[i] > velk::get_f64(l + 4 + 10 * i)) return 0;
    return 1;
}

// Reads limits and merge settings afresh instead of using an input object's buffers, so it also
// serves callers that have only the edit object.
int16_t PBO_ABW_EINS(const int16_t& control, const int16_t& edit, const int32_t& index) {
    if (control != 0) return -99;
    uint8_t limits[128], merge[128];
    if (PVW_EINS_11508(int16_t{1}, limits) != 0 || PVW_EINS_11509(int16_t{1}, merge) != 0) return -99;
    return PBO_ABW_PRF(velk::get_i16(merge + 6), edit, index, limits);
}

// Puts the mean of stored and new values into the work point and writes three protocol records:
// old, new and mean. The stored point itself is not changed here.
int16_t PBO_AUTOMITTEL(const int16_t& control, const int16_t& edit, const int32_t& index) {
    if (control != 0) return -99;
    Pair p;
    if (!read_pair(edit, index, p)) return -99;
    const bool outside = PBO_ABW_EINS(int16_t{0}, edit, index) == 0;
    // Weights of 1 or 0 make the mean a plain average when both sides have the value and the one
    // existing value otherwise. Stored 100.00 and new 100.04 give 100.02, with deviations of +0.02
    // for the old and -0.02 for the new line.
    const double wo = p.stored_position() ? 1.0 : 0.0, who = p.stored_height() ? 1.0 : 0.0;
    const double wn = p.position_valid() ? 1.0 : 0.0, whn = p.height_valid() ? 1.0 : 0.0;
    Line old_line = line_of(p.stored.number, p.stored.easting, p.stored.northing, p.stored.height, wo, who, outside);
    Line new_line = line_of(p.stored.number, p.e(), p.n(), p.h(), wn, whn, outside);
    Line mean = line_of(p.stored.number, 0.0, 0.0, 0.0, 0.0, 0.0, outside);
    // With no position on either side the sum is 0, so the division is skipped and the work point
    // keeps what it had. The height is treated separately below, as a point may have only one of
    // the two.
    if (wo + wn > kTiny) {
        mean.v[kE] = (wn * p.e() + wo * p.stored.easting) / (wn + wo);
        mean.v[kN] = (wn * p.n() + wo * p.stored.northing) / (wn + wo);
        for (Line* l : {&old_line, &new_line}) {
            l->v[kDY] = mean.v[kE] - l->v[kE];
            l->v[kDX] = mean.v[kN] - l->v[kN];
            l->v[kDP] = std::sqrt(l->v[kDY] * l->v[kDY] + l->v[kDX] * l->v[kDX]);
        }
        velk::put_f64(p.work, mean.v[kE]);
        velk::put_f64(p.work + 8, mean.v[kN]);
    }
    if (who + whn > kTiny) {
        mean.v[kH] = (whn * p.h() + who * p.stored.height) / (whn + who);
        for (Line* l : {&old_line, &new_line}) l->v[kDZ] = mean.v[kH] - l->v[kH];
        velk::put_f64(p.work + 16, mean.v[kH]);
    }
    const int16_t set = 2;
    // Hands the whole block back to the edit object; the validity words go back as they were read.
    PBO_3DPKT(set, edit, p.work);
    uint8_t records[3][90];
    old_line.put(records[0]);
    new_line.put(records[1]);
    mean.put(records[2]);
    PBO_PROT_MITTEL(int16_t{0}, records[0], records[1], records[2]);
    return 0;
}

// Builds the next number into the caller's buffer of at least 16 characters and logs the stored
// point beside the renumbered one. The edit object is not given the number here; the caller has to
// pass it on.
int16_t PBO_AUTONUM(const int16_t& mode, const int16_t& edit, const int32_t& index, const int16_t& numbering,
                    const char* base, int32_t base_len, char* number, int32_t number_len) {
    if ((mode != 0 && mode != 1) || number == nullptr || number_len < 16) return -99;
    Pair p;
    if (!read_pair(edit, index, p)) return -99;
    char b[16];
    put_field(b, 16,
              base != nullptr && base_len > 0 ? std::string_view(base, static_cast<size_t>(std::min(base_len, 16)))
                                              : std::string_view());
    const int16_t zero = 0, kind = numbering_kind(numbering);
    // Must come before the second record is built, as that record carries the new number.
    PVW_PNR_STERN(zero, kind, b, 16, number, 16);
    const bool outside = PBO_ABW_EINS(int16_t{0}, edit, index) == 0;
    const double wo = p.stored_position() ? 1.0 : 0.0, who = p.stored_height() ? 1.0 : 0.0;
    const double wn = p.position_valid() ? 1.0 : 0.0, whn = p.height_valid() ? 1.0 : 0.0;
    const Line stored =
        line_of(p.stored.number, p.stored.easting, p.stored.northing, p.stored.height, wo, who, outside);
    Line renumbered = line_of(number, p.e(), p.n(), p.h(), wn, whn, outside);
    // Deviations are stored minus new and are filled in only if both points have the position;
    // otherwise they stay 0 in the record.
    if (wo > kTiny && wn > kTiny) {
        renumbered.v[kDY] = p.stored.easting - p.e();
        renumbered.v[kDX] = p.stored.northing - p.n();
        renumbered.v[kDP] = std::hypot(renumbered.v[kDY], renumbered.v[kDX]);
    }
    if (who > kTiny && whn > kTiny) renumbered.v[kDZ] = p.stored.height - p.h();
    uint8_t records[2][90];
    stored.put(records[0]);
    renumbered.put(records[1]);
    PBO_PROT_AUTONUM(int16_t{0}, records[0], records[1]);
    return 0;
}

// Writes only the protocol record of the overwriting; no coordinates change here. It has to run
// while the old values can still be read from the database, and decide_number lets the point go on
// only after it succeeds.
int16_t PBO_UEBERSCHR(const int16_t& mode, const int16_t& edit, const int32_t& index) {
    if (mode != 0 && mode != 1) return -99;
    Pair p;
    if (!read_pair(edit, index, p)) return -99;
    const int16_t within = PBO_ABW_EINS(int16_t{0}, edit, index);
    if (within < 0) return -99;
    const bool outside = within == 0;
    const double wn = p.position_valid() ? 1.0 : 0.0, whn = p.height_valid() ? 1.0 : 0.0;
    // Carries the stored number with the new coordinates. The old ones can be worked out by adding
    // the deviations, which are stored minus new.
    Line l = line_of(p.stored.number, p.e(), p.n(), p.h(), wn, whn, outside);
    if (wn > kTiny && p.stored_position()) {
        l.v[kDY] = p.stored.easting - p.e();
        l.v[kDX] = p.stored.northing - p.n();
        l.v[kDP] = std::hypot(l.v[kDY], l.v[kDX]);
    }
    if (whn > kTiny && p.stored_height()) l.v[kDZ] = p.stored.height - p.h();
    uint8_t record[90];
    l.put(record);
    // A protocol that cannot be written is skipped (0); settings that
    // cannot be read are a failed read.
    return PBO_PROT_UEB(int16_t{0}, record) == -99 ? int16_t{-99} : int16_t{0};
}

// Settles a new point against the stored one by behaviour: 4 averages, 6 opens the dialog, and 7
// and 8 do so only outside the limits, while within them 7 averages and 8 keeps the stored
// coordinates. With check 0 each point counts as within, so 7 and 8 then open no dialog.
int16_t PBO_ABGLEICH(const int16_t& check, const int16_t& behaviour, const int16_t& edit, const void* limits,
                     int16_t& override_behaviour) {
    if (check != 0 && check != 1) return -99;
    char number[16];
    const int16_t get = 1;
    if (PBO_PNR(get, edit, number, 16) != 0) return -99;
    const int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, number, 16);
    if (index <= 0) return -99;
    // Worked out for each behaviour, so a failed comparison also stops 4 and 6, which do not use
    // the result itself.
    const int16_t within = PBO_ABW_PRF(check, edit, index, limits);
    if (within < 0) return -99;
    const int16_t zero = 0;
    switch (behaviour) {
        case 4: return PBO_AUTOMITTEL(zero, edit, index) < 0 ? int16_t{-99} : int16_t{0};
        case 7:
            if (within == 1) return PBO_AUTOMITTEL(zero, edit, index) < 0 ? int16_t{-99} : int16_t{0};
            return pbo::averaging_dialog(edit, index, override_behaviour);
        case 8: {
            if (within != 1) return pbo::averaging_dialog(edit, index, override_behaviour);
            Pair p;
            if (!read_pair(edit, index, p)) return -99;
            // Only what the stored point has: a value it has not got would
            // come over the new one as 0 and be stored as valid.
            if (p.stored_position()) {
                // The work point takes over the stored coordinates, so that going on with it
                // leaves the position as it was.
                velk::put_f64(p.work, p.stored.easting);
                velk::put_f64(p.work + 8, p.stored.northing);
            }
            if (p.stored_height()) velk::put_f64(p.work + 16, p.stored.height);
            const int16_t set = 2;
            PBO_3DPKT(set, edit, p.work);
            return 0;
        }
        case 6: return pbo::averaging_dialog(edit, index, override_behaviour);
        default: return 0;
    }
}
