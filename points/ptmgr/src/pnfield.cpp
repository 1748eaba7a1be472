// The point-number field: an EDT_TEXT field over the caller's number with
// the point-number logic around it. The database is opened for a step when
// it is not open and closed again after it; a step that cannot open it
// skips its database work.
#include "ptmgr/pnfield.h"

#include <cstring>
#include <string>

#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/auxfields.h"
#include "ptmgr/pointtable.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

constexpr int16_t kNotAllowed = 7230, kNotCountable = 7234, kNumberHelp = 7477;
// The two bases carry the field number: for field 12, key 2012 opens its point list and 3012 its
// graphics pick. 273 and plain 3000 work without a field number.
constexpr int16_t kKeyList = 273, kListBase = 2000, kPickBase = 3000;
// Bits of the answers and states of a field, which occur together: 0x181 is an active field with
// newly typed input that was not accepted.
constexpr int32_t kActive = 0x01, kNotAccepted = 0x80, kTypedAnew = 0x100;
// Messages of the number field beyond the field protocol.
constexpr int16_t kMsgExists = 1001, kMsgSystems = 1002, kMsgIgnored = 32000;

#pragma pack(push, 2)
// Copied bytewise by the define message, possibly only in its first part, so it must stay free of
// members with constructors or ownership.
struct Definition {
    // Bits tested by the number field: 1 allows an empty number, 8 stops once after a lone star,
    // 16 wants a countable number, 0x100 suppresses the list button and 0x200 allows the graphics
    // button. RuleField reads further bits of the same word.
    int16_t options;
    int16_t state;
    int16_t field;
    int16_t inner;
    // 1 while the list button is offered. buttons decides it on a bind, and on_key ignores the
    // list keys when it is 0.
    int32_t table_button;
    // Last value of the pick message; only 1 allows the graphics button, and a change shows at the
    // next bind.
    int16_t graphics_mode;
    int32_t graphics_button;
    velk::addr32_t number;
    // Optional byte of the caller, 0 when not wanted; it receives 1 or 0 after a lookup in the
    // database.
    velk::addr32_t exists;
    int32_t reserved;
    int32_t asked;
    int32_t refused;
    int16_t question;
    int16_t list_flags;
    // Address of the caller's list of system numbers, not a copy: the list must stay in place
    // while the field exists. Address 0 or count 0 means no restriction.
    velk::addr32_t systems;
    int16_t system_count;
};
struct NumberField {
    screen::PozHeader head;
    Definition d;
};
#pragma pack(pop)

// The database open for one step.
class TemporaryDatabase {
  public:
    TemporaryDatabase() {
        // A database that is already open is left to whoever opened it. This also lets one step
        // call another with a guard of its own: the inner one finds it open and does not close it.
        if (PDB_INFO(int16_t{1}) != 0) return;
        ours_ = PDB_AUF(int16_t{2}) == 0;
    }
    ~TemporaryDatabase() {
        if (ours_) (void)PDB_ZU(int16_t{0});  // opened here for reading only
    }
    // A copy would close the same database a second time.
    TemporaryDatabase(const TemporaryDatabase&) = delete;
    TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;
    // Asks for the real state and not ours_, since a database opened elsewhere serves as well.
    bool open() const { return PDB_INFO(int16_t{1}) != 0; }

  private:
    bool ours_ = false;
};

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// a and b are local copies, so whatever the receiver writes through them is lost; use POZ_CALL
// where the answer comes back in an argument.
int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

char* number_of(const Definition& d) { return velk::from_addr<char>(d.number); }

std::string text_of(const Definition& d) { return trimmed(number_of(d), 16); }

// 0 valid, 7 not countable (option bit 4), 8 empty, 9 not allowed.
int16_t check(const Definition& d) {
    // Receives the normalised number, so the checks leave the user's text as typed.
    char normal[16];
    std::memset(normal, ' ', sizeof normal);
    const int16_t syntax = PNR_SYNTX(int16_t{0}, number_of(d), 16, normal, 16);
    if (syntax == 0) {
        // NRADD counts up the normalised copy, and its -1 means that the number has no successor.
        // The result of the counting is not used.
        if ((d.options & 16) != 0 && NRADD(normal, 16) == -1) return 7;
        return 0;
    }
    // The syntax check answers -3 for an empty number, which option bit 1 turns from failure 8
    // into a valid input.
    if (syntax == -3) return (d.options & 1) != 0 ? int16_t{0} : int16_t{8};
    return 9;
}

void report(const Definition& d, int16_t failure) {
    std::string shown = text_of(d);
    // The message inserts the number into its text, so an empty one is shown as a blank.
    if (shown.empty()) shown.push_back(' ');
    const int16_t text = failure == 7 && (d.options & 16) != 0 ? kNotCountable : kNotAllowed;
    // Options 3 are 1 for the number in the text and 2 for the help; without 4 there is no
    // information button.
    PVW_PNR_MELD(int16_t{0}, int16_t{3}, kMessagePlace, text, shown.data(), static_cast<int32_t>(shown.size()));
}

// A star number written out: "*" alone as the next star number (the
// counter is not used up), "*" with digits as its eight-digit form.
void expand_star(Definition& d) {
    const std::string t = text_of(d);
    if (t.empty() || t[0] != '*') return;
    // The star is resolved in a copy, so when PNR_STAR fails the field keeps what was typed.
    char star[16];
    put_field(star, 16, t);
    TemporaryDatabase db;
    // "*" has length 1 and takes mode 2; "*12" takes mode 0.
    const int16_t mode = t.size() == 1 ? int16_t{2} : int16_t{0};
    if (PNR_STAR(mode, star, 16) != 0) return;
    std::memcpy(number_of(d), star, 16);
    // The buffer was changed behind the text field's back, so it has to take the number over
    // again.
    send(msg::kFldReedit, d.inner, 0, 0);
}

void buttons(NumberField& f) {
    Definition& d = f.d;
    TemporaryDatabase db;
    const int32_t points = db.open() ? PDB_INFO(int16_t{5}) : 0;
    d.reserved = 0;
    // The list needs an open database with at least one point and option bit 0x100 clear.
    d.table_button = db.open() && points > 0 && (d.options & 0x100) == 0 ? 1 : 0;
    // Three conditions together: an open database, pick mode 1 and option bit 0x200.
    d.graphics_button = db.open() && d.graphics_mode == 1 && (d.options & 0x200) != 0 ? 1 : 0;
    if (d.table_button != 0) MSK_SCHALT(int16_t{108}, int16_t{2}, f.head.handle, d.field);
    if (d.graphics_button != 0) MSK_SCHALT(int16_t{108}, int16_t{3}, f.head.handle, d.field);
}

// The point index of a number, 0 when none.
int32_t index_of(const Definition& d) {
    TemporaryDatabase db;
    if (!db.open() || text_of(d).empty()) return 0;
    const int16_t zero = 0;
    const int32_t index = PDB_PEXI(zero, number_of(d), 16);
    // A negative answer of the lookup counts as no point as well, so callers need only test for 0.
    return index > 0 ? index : 0;
}

// Writes the number of a chosen point into the field. When the number cannot be fetched, the field
// keeps its content.
void take_point(Definition& d, int32_t index) {
    TemporaryDatabase db;
    char number[16];
    std::memset(number, ' ', sizeof number);
    int16_t status = -1;
    PKTNRA(int16_t{0}, index, number, 16, status);
    if (status != 0) return;
    std::memcpy(number_of(d), number, 16);
    send(msg::kFldReedit, d.inner, 0, 0);
}

int32_t on_key(NumberField& f, void* a, void* b) {
    Definition& d = f.d;
    int16_t local = 0;
    // The key is changed through this reference, which is how the caller learns that it was used
    // up; without b the change goes to a local.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    if (d.graphics_button != 0 && (key == kPickBase || key == kPickBase + d.field)) {
        // A restriction needs both an address and a count; otherwise the pick gets a null list
        // with count 0.
        const bool restricted = d.systems != 0 && d.system_count != 0;
        const int32_t chosen = pick_point(restricted ? velk::from_addr<int16_t>(d.systems) : nullptr,
                                          restricted ? d.system_count : int16_t{0}, d.list_flags);
        if (chosen > 0) {
            // Blanked before the fetch, so if take_point fails the field is left empty and does
            // not show the number of another point.
            std::memset(number_of(d), ' ', 16);
            take_point(d, chosen);
        }
        // After the graphics pick the key becomes 1000 whether or not a point was chosen; the list
        // below gives 1000 only for a chosen point and 0 otherwise.
        key = 1000;
        return send(msg::kFldState, d.inner, 0, d.field);
    }
    if (d.table_button != 0 && (key == kKeyList || key == kListBase + d.field)) {
        // Leaving and entering again makes the text field end its input, so index_of reads the
        // number as typed and the list can start at that point. Both go straight to the inner
        // field, so the checks of on_leave do not run.
        send(msg::kFldLeave, d.inner, 0, d.field);
        send(msg::kFldEnter, d.inner, 0, d.field);
        const int32_t start = index_of(d);
        const int16_t zero = 0;
        // With a restriction the list gets the flags and the systems; without one, the plain list
        // of points opens.
        const int32_t chosen =
            d.systems != 0 && d.system_count != 0
                ? PKT_KLIST(zero, d.list_flags, start, velk::from_addr<int16_t>(d.systems), d.system_count)
                : PKT_LIST(zero, start);
        if (chosen > 0) {
            take_point(d, chosen);
            key = 1000;
            return send(msg::kFldState, d.inner, 0, d.field);
        }
        key = 0;
        // A negative answer of the list goes to the caller as it is; closing it without a choice
        // answers with the field's state.
        return chosen < 0 ? chosen : send(msg::kFldState, d.inner, 0, d.field);
    }
    return POZ_CALL(msg::kFldKey, d.inner, a, b);
}

// The inner field ends its input first, then a star is written out, and only then is the number
// checked. The order matters: check must see the number that will remain in the field.
int32_t on_leave(NumberField& f, void* a, void* b) {
    Definition& d = f.d;
    int32_t answer = POZ_CALL(msg::kFldLeave, d.inner, a, b);
    if ((answer & kTypedAnew) != 0) {
        // The text field has just stored what was typed.
        const bool star_alone = text_of(d) == "*";
        expand_star(d);
        // Input restarts in the field: the user sees the number before
        // going on.
        if ((d.options & 8) != 0 && star_alone) {
            send(msg::kFldEnter, d.inner, 0, d.field);
            // An answer of 0x101 becomes 0x181 here, which keeps the cursor in the field.
            return answer | kNotAccepted;
        }
    }
    // An inactive field or one already refused by the text field gets no second judgement and no
    // message.
    if ((answer & kActive) == 0 || (answer & kNotAccepted) != 0) return answer;
    const int16_t failure = check(d);
    // An invalid number that was there before and not retyped does not hold the user in the field;
    // on_final_check still refuses it.
    if (failure == 0 || (answer & kTypedAnew) == 0) return answer;
    report(d, failure);
    return answer | kNotAccepted;
}

// Runs when the whole mask is checked. Unlike on_leave it also catches numbers that were never
// touched.
int32_t on_final_check(NumberField& f, void* a, void* b) {
    Definition& d = f.d;
    const int32_t answer = POZ_CALL(msg::kFldCheck, d.inner, a, b);
    const int32_t state = send(msg::kFldState, d.inner, 0, d.field);
    // The message passes through every field, so only the one named by b answers for its number,
    // and only while it is active.
    if ((state & kActive) == 0 || arg16(b) != d.field) return answer;
    const int16_t failure = check(d);
    if (failure == 0) return answer;
    report(d, failure);
    // 9 refuses the mask; rule_handler takes it as already reported and adds no message.
    return 9;
}

// kMsgExists: b 2 empty, 3 found, 4 not found, 1 no database.
int32_t existence(NumberField& f, void* a, void* b) {
    Definition& d = f.d;
    int16_t local = 0;
    int16_t& result = b != nullptr ? *static_cast<int16_t*>(b) : local;
    // Preset for the early return when the database cannot be opened.
    result = 1;
    // a points to a word holding the address of the number, not to the number itself; without a
    // the field's own number is tested.
    const char* number = a != nullptr ? velk::from_addr<char>(*static_cast<velk::addr32_t*>(a)) : number_of(d);
    if (trimmed(number, 16).empty()) {
        result = 2;
        return 0;
    }
    TemporaryDatabase db;
    if (!db.open()) return 0;
    const bool found = PDB_PEXI(int16_t{0}, number, 16) > 0;
    result = found ? int16_t{3} : int16_t{4};
    // Written only after a real lookup: with an empty number or no database the caller's byte
    // keeps its last value.
    if (d.exists != 0) *velk::from_addr<uint8_t>(d.exists) = found ? 1 : 0;
    return 0;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(NumberField);
    auto* f = static_cast<NumberField*>(record);
    Definition& d = f->d;
    switch (message) {
        // Clears the definition only; the header in front belongs to the registry.
        case screen::kPozMsgCreated: std::memset(&d, 0, sizeof d); return 0;
        case screen::kPozMsgDeleted:
            if (d.inner > 0) POZ_LOE(d.inner);
            d.inner = 0;
            return 0;
        case msg::kFldDefine: {
            const velk::addr32_t at = a != nullptr ? *static_cast<velk::addr32_t*>(a) : 0;
            const int16_t n = arg16(b);
            // Copies at most the size of Definition, and a shorter length replaces only the first
            // members. The length is tested above 0 first, as a negative one would become huge as
            // size_t.
            if (at != 0 && n > 0) std::memcpy(&d, velk::from_addr<void>(at), std::min<size_t>(n, sizeof d));
            return 0;
        }
        case msg::kFldEnable:
        case msg::kFldDisable: {
            const int32_t answer = POZ_CALL(message, d.inner, a, b);
            // The text field gets the message in any case, but the buttons follow only when b
            // names this field.
            if (arg16(b) != d.field) return answer;
            if (d.table_button != 0) MSK_SCHALT(message, int16_t{2}, f->head.handle, d.field);
            if (d.graphics_button != 0) MSK_SCHALT(message, int16_t{3}, f->head.handle, d.field);
            return answer;
        }
        case msg::kFldBind: {
            const int32_t answer = POZ_CALL(message, d.inner, a, b);
            // Buttons and star are worked out only for an active field, so a field that is only
            // displayed keeps its star.
            if (arg16(b) == d.field && (answer & kActive) != 0) {
                buttons(*f);
                expand_star(d);
            }
            return answer;
        }
        case msg::kFldButtons: {
            const int32_t answer = POZ_CALL(message, d.inner, a, b);
            MSK_SCHALT(message, int16_t{2}, f->head.handle, d.field);
            MSK_SCHALT(message, int16_t{3}, f->head.handle, d.field);
            return answer;
        }
        case msg::kFldEnter:
            // A field that may be empty can still hold a lone star when it is entered, for example
            // set by the program. It is resolved before the text field starts its input, so
            // editing begins with the result.
            if (arg16(b) == d.field && (d.options & 1) != 0 && text_of(d) == "*") {
                TemporaryDatabase db;
                if (db.open()) {
                    int16_t mode = 10, status = -1;
                    int32_t index = 0;
                    char number[16];
                    // The copy starts with the current text, because it is written back after the
                    // call.
                    std::memcpy(number, number_of(d), 16);
                    PKTEXI(mode, index, number, 16, status);
                    std::memcpy(number_of(d), number, 16);
                    send(msg::kFldReedit, d.inner, 0, d.field);
                }
            }
            return POZ_CALL(message, d.inner, a, b);
        case msg::kFldKey: return on_key(*f, a, b);
        case msg::kFldLeave: return on_leave(*f, a, b);
        case msg::kFldCheck: return on_final_check(*f, a, b);
        case msg::kFldPick: d.graphics_mode = arg16(a); return 0;
        case kMsgExists: return existence(*f, a, b);
        case kMsgSystems: {
            const auto* p = static_cast<const uint8_t*>(a);
            if (p == nullptr) return 0;
            d.list_flags = velk::get_i16(p);
            // The layout of MAF_PN_SETZ: flags at 0, the address at 2, the count at 6.
            d.systems = velk::get_le32(p + 2);
            d.system_count = velk::get_i16(p + 6);
            return 0;
        }
        case kMsgIgnored: return 0;
        default: return d.inner > 0 ? POZ_CALL(message, d.inner, a, b) : 0;
    }
}

// The existence rules of MAF_PNALT (an existing point wanted) and
// MAF_PNNEU (a new point wanted) around an inner MAF_PN.
#pragma pack(push, 2)
struct RuleField {
    // The rule field owns an inner MAF_PN object and passes most messages through. Its own work is
    // the existence test after a leave and in the final check.
    screen::PozHeader head;
    int16_t options;
    int16_t field;
    int16_t inner;
    velk::addr32_t number;
    // 1 once the user has seen the question or warning for the present number; newly typed input
    // sets it back.
    int16_t asked;
    // 1 after an existing number was declined. Leaving without new input then asks again.
    int16_t refused;
    // Text number of the second line of the question; 0 takes the standard one.
    int16_t question;
    bool want_new;
};
#pragma pack(pop)

constexpr int16_t kExistsText = 7231, kMissingText = 7232, kGoOnText = 7233;

// 3 exists, 4 does not, 1 or 2 no answer.
int16_t existence_of(const RuleField& r) {
    velk::addr32_t at = r.number;
    // Stays 1 if the inner object does not answer, which rule treats like a missing database.
    int16_t result = 1;
    POZ_CALL(kMsgExists, r.inner, &at, &result);
    return result;
}

int16_t ask_new(RuleField& r, int32_t& state) {
    // Set before the box opens, so the question counts as asked whatever the answer is.
    r.asked = 1;
    const std::string shown = trimmed(velk::from_addr<char>(r.number), 16);
    const int16_t second = r.question != 0 ? r.question : kGoOnText;
    // Only "yes" takes the existing number: a box that could not be shown
    // asked nothing, and counts as "no".
    if (velk::msgbox::said_yes(message2(kKindAsk, kExistsText, shown, second))) {
        r.refused = 0;
        // Yes clears every bit of the answer, including the one for newly typed input.
        state = 0;
        return velk::msgbox::kResultYes;
    }
    r.refused = 1;
    // No adds 0x80 and keeps the other bits, so 0x101 becomes 0x181.
    state |= kNotAccepted;
    return velk::msgbox::kResultNo;
}

// The next free number after the one in the field, shown in it.
void propose_next(RuleField& r) {
    char* number = velk::from_addr<char>(r.number);
    char next[16];
    std::memset(next, ' ', sizeof next);
    TemporaryDatabase db;
    // Without a free number the field keeps the declined one, and refused stays set.
    if (PNR_NFREI(int16_t{0}, number, 16, next, 16) != 0) return;
    // A different number is no longer the declined one, so leaving the field does not ask about it
    // again.
    if (std::memcmp(next, number, 16) != 0) r.refused = 0;
    std::memcpy(number, next, 16);
    send(msg::kFldReedit, r.inner, 0, r.field);
}

// Judges the number after the inner field has accepted it: end_of_input is true from a leave,
// where the answer is a set of state bits, and false from the final check, where 9 refuses.
int32_t rule(RuleField& r, bool end_of_input, int32_t answer) {
    const int16_t exists = existence_of(r);
    // Only a definite result breaks a rule. An empty number or a database that cannot be opened
    // (results 2 and 1) passes in both directions.
    const bool failed = r.want_new ? exists == 3 : exists == 4;
    // With option bit 4 an existing number is a question to the user and not an error.
    if (r.want_new && (r.options & 4) != 0) {
        if (!failed) {
            if (end_of_input) r.refused = 0;
            return answer;
        }
        // A newly typed number is asked about at once, and after a no the next free number is put
        // in the field.
        if (end_of_input && (answer & kTypedAnew) != 0) {
            if (ask_new(r, answer) == velk::msgbox::kResultNo) propose_next(r);
            return answer;
        }
        // Without new input the question returns in two cases: on leaving after a no, or when
        // nothing was asked yet, as with a number set by the program.
        if ((end_of_input && r.refused != 0) || r.asked == 0) {
            ask_new(r, answer);
            if (!end_of_input && r.refused != 0) return 9;
        }
        return answer;
    }
    if (!failed) return answer;
    const std::string shown = trimmed(velk::from_addr<char>(r.number), 16);
    const int16_t text = r.want_new ? kExistsText : kMissingText;
    // Option bit 2 makes the rule strict: the input is refused each time, and asked plays no part.
    if ((r.options & 2) != 0) {
        const int16_t box = message(0, text, shown);
        if (!end_of_input) return 9;
        if (r.want_new) {
            // The proposed number is shown but not accepted yet, so the user sees it before moving
            // on.
            propose_next(r);
            return answer | kNotAccepted;
        }
        return box | kNotAccepted;
    }
    // Without option bit 1 the rule is only a warning, shown once: asked
    // already, the field keeps its own answer, whatever closed the box.
    if (r.asked != 0) return answer;
    r.asked = 1;
    const int16_t box = message(kKindNotice, text, shown);
    if (r.want_new) return answer;
    // In the final check a box answer other than 0 refuses the mask once; the next check finds
    // asked set and passes.
    if (!end_of_input && box != 0) return 9;
    return box;
}

int32_t rule_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(RuleField);
    auto* r = static_cast<RuleField*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0,
                        sizeof(RuleField) - sizeof(screen::PozHeader));
            return 0;
        case screen::kPozMsgDeleted:
            if (r->inner > 0) POZ_LOE(r->inner);
            r->inner = 0;
            return 0;
        default: break;
    }
    if (r->inner <= 0) return 0;
    // With option bit 1024 a field for new numbers leaves out the existence rule and only passes
    // messages on.
    const bool only_forward = r->want_new && (r->options & 1024) != 0;
    if (message == msg::kFldLeave && !only_forward) {
        const int32_t answer = POZ_CALL(message, r->inner, a, b);
        if ((answer & kTypedAnew) == 0) {
            // Only the asking rule also runs without new input, so that a declined number is
            // brought up again.
            if (r->want_new && (r->options & 4) != 0) return rule(*r, true, answer);
            return answer;
        }
        // New input gets a question of its own, even if the previous number was already asked
        // about.
        r->asked = 0;
        // A number refused for its form is not looked up, so the user gets one message and not
        // two.
        if ((answer & kNotAccepted) != 0) return answer;
        return rule(*r, true, answer);
    }
    if (message == msg::kFldCheck && !only_forward) {
        const int32_t answer = POZ_CALL(message, r->inner, a, b);
        if (answer == 9) return 9;
        const int32_t state = send(msg::kFldState, r->inner, 0, r->field);
        if ((state & kActive) == 0 || arg16(b) != r->field) return answer;
        return rule(*r, false, answer);
    }
    return POZ_CALL(message, r->inner, a, b);
}

int16_t make_rule_field(bool want_new, int16_t options, int16_t state, velk::addr32_t number, velk::addr32_t exists,
                        int16_t question, int16_t field) {
    // The options go to the inner field too, which reads other bits of the same word: from 515 it
    // uses 1 and 512, and the rule uses 2.
    const int16_t inner = MAF_PN(options, state, number, exists, field);
    if (inner <= 0) return inner;
    const PozHandler h = rule_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) {
        // Not yet stored in a rule record, so nothing else would delete it. Once r->inner is set,
        // the deleted message takes care of it.
        POZ_LOE(inner);
        return handle;
    }
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* r = velk::from_addr<RuleField>(at);
    r->options = options;
    r->field = field;
    r->inner = inner;
    r->number = number;
    r->question = question;
    r->want_new = want_new;
    return handle;
}

// The mirror field: a display-only copy of a number kept elsewhere, taken
// when the field is first shown and again when message 118 names its watch
// key.
#pragma pack(push, 2)
struct Mirror {
    // Shows copy and not observed, so the display changes only at defined moments even if the
    // program alters the number in between. Both are buffers of 16 characters belonging to the
    // caller.
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t observed;
    velk::addr32_t copy;
    int16_t watch;
    int16_t field;
    int16_t text;
    int16_t flags;  // bit 0: copy taken
};
#pragma pack(pop)

void take_copy(Mirror& m) {
    if (m.observed != 0 && m.copy != 0)
        std::memcpy(velk::from_addr<void>(m.copy), velk::from_addr<void>(m.observed), 16);
}

int32_t mirror_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Mirror);
    auto* m = static_cast<Mirror*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(screen::PozHeader), 0,
                        sizeof(Mirror) - sizeof(screen::PozHeader));
            return 0;
        case screen::kPozMsgDeleted:
            if (m->text > 0) POZ_LOE(m->text);
            m->text = 0;
            return 0;
        case msg::kFldBind:
            // Only the first bind takes the number; a later one shows the old copy until the
            // changed message brings a new one.
            if ((m->flags & 1) == 0) {
                take_copy(*m);
                m->flags |= 1;
            }
            break;
        case msg::kFldChanged:
            // The mask names the field that changed in a 16-bit word.
            if (arg16(a) != m->watch) return 0;
            take_copy(*m);
            // The text field reads copy, so the reload has to come after take_copy.
            return send(msg::kFldReload, m->text, 0, m->field);
        default: break;
    }
    return m->text > 0 ? POZ_CALL(message, m->text, a, b) : 0;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_PN_BEO(const int16_t& options, const velk::addr32_t& observed, const velk::addr32_t& copy,
                   const int16_t& watch, const int16_t& field) {
    if (observed == 0 || copy == 0) return -9;
    const PozHandler h = mirror_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return -9;
    // The text field gets the address of copy, never that of observed, so it cannot write into the
    // number that is kept elsewhere.
    const int16_t text = EDT_TEXT(zero, int16_t{16}, zero, zero, copy, int16_t{16}, field);
    if (text <= 0) {
        // The text object was not made, so only the mirror's own record has to go.
        POZ_LOE(handle);
        return -9;
    }
    velk::addr32_t at = 0;
    // Fetched after the text field was made, because making an object can move the records of the
    // registry.
    POZ_ZEIG(handle, at);
    auto* m = velk::from_addr<Mirror>(at);
    m->options = options;
    m->observed = observed;
    m->copy = copy;
    m->watch = watch;
    m->field = field;
    m->text = text;
    return handle;
}

int16_t MAF_PNALT(const int16_t& options, const int16_t& state, const velk::addr32_t& number,
                  const velk::addr32_t& exists, const int16_t& field) {
    return make_rule_field(false, options, state, number, exists, 0, field);
}

int16_t MAF_PNNEU(const int16_t& options, const int16_t& state, const velk::addr32_t& number,
                  const velk::addr32_t& exists, const int16_t& question, const int16_t& field) {
    return make_rule_field(true, options, state, number, exists, question, field);
}

int16_t MAF_PN(const int16_t& options, const int16_t& state, const velk::addr32_t& number, const velk::addr32_t& exists,
               const int16_t& field) {
    if (number == 0) return -1;
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    // The caller reads 0 until the first lookup has run.
    if (exists != 0) *velk::from_addr<uint8_t>(exists) = 0;
    const int16_t inner = EDT_TEXT(zero, int16_t{16}, int16_t{6}, state, number, int16_t{16}, field);
    if (inner <= 0) {
        POZ_LOE(handle);
        return inner;
    }
    Definition d{};
    d.options = options;
    d.state = state;
    d.field = field;
    d.inner = inner;
    d.number = number;
    d.exists = exists;
    // The definition is handed over by the address of its address, as the define message expects.
    // The handler copies it during the call, so the local d may go afterwards.
    velk::addr32_t at = velk::to_addr(&d);
    int16_t length = sizeof d;
    POZ_CALL(msg::kFldDefine, handle, &at, &length);
    return handle;
}

// Also works with a handle from MAF_PNALT or MAF_PNNEU, since the rule field passes this message
// to its inner field. The address in systems is stored, so the list must outlive the call.
int16_t MAF_PN_SETZ(const int16_t& flags, const int16_t& handle, const velk::addr32_t& systems, const int16_t& count) {
    uint8_t values[8];
    velk::put_le16(values, static_cast<uint16_t>(flags));
    velk::put_le32(values + 2, systems);
    velk::put_le16(values + 6, static_cast<uint16_t>(count));
    int16_t none = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgSystems, handle, values, &none));
}

int16_t PVW_PNR_MELD(const int16_t& kind, const int16_t& options, const int16_t& position, const int16_t& text,
                     const char* number, int32_t number_len) {
    // Option bit 1 puts the number into the text; a missing or empty number leaves the insert
    // empty here.
    const std::string insert = (options & 1) != 0 && number != nullptr && number_len > 0
                                   ? trimmed(number, static_cast<size_t>(number_len))
                                   : std::string();
    // The information button only for a point that exists.
    int16_t button = 0;
    // Option bit 4 needs the full 16 characters, because the button is made from a complete number
    // field; a shorter one gets the message without a button.
    if ((options & 4) != 0 && number != nullptr && number_len >= 16) {
        const int16_t control = 0;
        const int32_t fields = 0;
        button = PVW_INFO_TAST(control, fields, number, 16);
        // A failed button counts as none, so the message still appears.
        if (button < 0) button = 0;
    }
    const int16_t help = (options & 2) != 0 ? kNumberHelp : int16_t{0};
    // With the number wanted but empty, a blank is inserted in its place.
    const int16_t answer = message_box(kind, text, (options & 1) != 0 && insert.empty() ? std::string(" ") : insert,
                                       help, button, position);
    if (button > 0) (void)PVW_INFO_TAST_LOE(button);  // deleting a button object: nothing to lose
    return answer;
}
