// The code field and the empty-value wrapper. The code field is a composite
// of two toolkit fields (code, designation) whose messages it routes; the
// designation of a code in the table always comes from the table, so it
// cannot be typed over, and a code the table lacks is refused unless the
// caller accepts new codes.
#include "sitelib/pickers.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "present_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/layers.h"
#include "sitelib/linedraw.h"
#include "sitelib/plotrep.h"
#include "sitelib/sheets.h"
#include "velk/msgbox.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/stbedit.h"

namespace {

using namespace sitelib::present;
namespace msg = velk::msg;
// Focus-range messages with no meaning of their own to a picker: the code
// field gets them as it gets kFldReedit.
constexpr int16_t kFldFocusSpare1 = 126, kFldFocusSpare2 = 127;

// send_definition sends this message and define_message takes it; no other message fills a
// picker's definition.
constexpr int16_t kMsgDefine = 200;
// kKeyButton is a base to which the field number is added: the button of field 7 arrives as 2007.
// The handlers treat it like the choose key.
constexpr int16_t kKeyChoose = 273, kKeyButton = 2000, kEnter = 13;
// Flag bits for MAF_DKOD. kInsertNew has an effect only together with kAcceptNew, because a code
// is marked as new only under that flag.
constexpr int16_t kAcceptNew = 2, kInsertNew = 4, kDesignationField = 1, kNoChoice = 256;
constexpr int16_t kRefused = 9;
constexpr int16_t kChooseMode = 1;
// The highest value with four digits, to match kCodeWidth.
constexpr int16_t kCodeWidth = 4, kMaxCode = 9999;

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// The arguments are local copies, so a field that writes through the pointers does not reach the
// caller's values. A handle of 0 answers 0, which lets callers address optional parts without
// asking whether they exist.
int32_t send(int16_t message, int16_t handle, int32_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

// The pointer is good only until the toolkit next moves its records. Creating a field can do that,
// so the MAF routines fetch it again afterwards by the handle, which stays the same.
template <typename R>
R* record_at(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<R>(at);
}

// The toolkit's size, creation and deletion messages, alike for every field
// record: true when the message was one of them. `drop` frees what the
// record owns.
template <typename R, typename Drop>
bool frame_message(int16_t message, void* record, Drop drop, int32_t& answer) {
    answer = 0;
    // Answered without touching `record`, so the size can be asked before a record exists.
    if (message == screen::kPozMsgSize) {
        answer = sizeof(R);
        return true;
    }
    auto* r = static_cast<R*>(record);
    if (message == screen::kPozMsgCreated) {
        // Everything behind the toolkit's header starts as zero bytes: not defined, no parts, no
        // owned buffer. The records must therefore hold only plain data for which zero means
        // nothing there.
        std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0,
                    sizeof(R) - sizeof(screen::PozHeader));
        return true;
    }
    if (message == screen::kPozMsgDeleted) {
        drop(r);
        return true;
    }
    return false;
}

// The definition the creating routine sends: true when the message was it.
template <typename R>
bool define_message(int16_t message, R* r, const void* a) {
    if (message != kMsgDefine) return false;
    // `a` points to a 32-bit address, not to the definition itself. The definition is copied into
    // the record, so the creating routine may send one from its own stack.
    const velk::addr32_t at = a == nullptr ? 0 : *static_cast<const velk::addr32_t*>(a);
    if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
    r->defined = 1;
    return true;
}

// The handle is set to 0 through the reference, so dropping the same part twice deletes it once.
void drop_field(int16_t& h) {
    if (h > 0) POZ_LOE(h);
    h = 0;
}

// The key of a key message, which the handler may clear.
int16_t& key_of(void* b, int16_t& local) { return b != nullptr ? *static_cast<int16_t*>(b) : local; }

int32_t pass(int16_t message, int16_t inner, void* a, void* b) {
    // A field number without a part has handle 0 and is answered with 0.
    return inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
}

// Leaving the checked field runs its check, unless the field kept the focus.
template <typename R>
int32_t leave_checked(int16_t message, R* r, int16_t current, int16_t checked, void* a, void* b,
                      int32_t (*check)(R*, int16_t)) {
    // The part handles the leave before the check does, and the two answers are joined with OR, so
    // neither hides the other. Only the part given as `checked` has its value tested; leaving
    // another part just passes the message on.
    int32_t answer = pass(message, current, a, b);
    if (current == checked && (answer & msg::kFldAnswerFocusKept) == 0) answer |= check(r, message);
    return answer;
}

// ---- the code field ----

#pragma pack(push, 2)
struct CodeDefinition {
    int16_t flags, data_type;
    // Addresses in the caller's memory: the code is a 16-bit integer, the designation a run of
    // kDesignationLength characters without an end mark.
    velk::addr32_t code, designation;
    // The code answers to this field number and the designation to the next one.
    int16_t field;
};
struct CodeRecord {
    screen::PozHeader head;
    CodeDefinition def;
    // `current` is the handle of the part with the focus. `checks` counts the final checks, and
    // insert_new does nothing until there has been one.
    int16_t defined, current, h_code, h_designation, checks;
    // `own_designation` tells that the text buffer came from the heap and must be freed with the
    // field.
    uint8_t own_designation, is_new;
};
#pragma pack(pop)

// The table is asked for at each use rather than kept in the record. An error becomes 0, which the
// callers treat as no table.
int16_t code_table_of(const CodeRecord* r) {
    int16_t local = 0;
    const int16_t h = KOD_STB(int16_t{0}, r->def.data_type, local);
    return h > 0 ? h : int16_t{0};
}

// Read byte by byte through velk, so the address needs no alignment. Without an address the code
// counts as 0.
int16_t code_of(const CodeRecord* r) {
    return r->def.code == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(r->def.code));
}

char* designation_of(const CodeRecord* r) {
    return r->def.designation == 0 ? nullptr : velk::from_addr<char>(r->def.designation);
}

// The designation of the code in the table; false when it is not there.
bool look_up(const CodeRecord* r, std::string& designation) {
    const int16_t table = code_table_of(r);
    if (table <= 0) return false;
    const int16_t found = find_code(table, code_of(r));
    std::vector<uint8_t> record;
    // An entry holds two bytes of code and then the designation. A shorter entry counts as
    // missing, so the copy below does not read past its end.
    if (found <= 0 || read_record(table, found, record) < 0 || record.size() < 2u + kDesignationLength) return false;
    designation.assign(reinterpret_cast<const char*>(record.data() + 2), kDesignationLength);
    return true;
}

void set_designation(CodeRecord* r, const std::string& text) {
    char* d = designation_of(r);
    if (d == nullptr) return;
    put_field(d, kDesignationLength, text);
    // The changed text reaches the screen only through this reload. When no designation field was
    // made the handle is 0 and send() does nothing.
    send(msg::kFldReload, r->h_designation, 0, static_cast<int16_t>(r->def.field + 1));
}

// After a key or a reload: a known code shows its own designation; an
// unknown one keeps what was typed, or blanks it when `blank_unknown`.
void refresh(CodeRecord* r, bool blank_unknown) {
    std::string d;
    if (look_up(r, d))
        set_designation(r, d);
    else if (blank_unknown)
        set_designation(r, "");
}

// Maps a mask field number to the handle of its part. With field 20, number 20 is the code, 21 the
// designation, and others give 0.
int16_t part(const CodeRecord* r, int16_t field) {
    if (field == r->def.field) return r->h_code;
    if (field == r->def.field + 1) return r->h_designation;
    return 0;
}

bool has_entries(const CodeRecord* r) {
    const int16_t table = code_table_of(r);
    return table > 0 && STB_INFO(table, int16_t{7}) > 0;
}

// The code table in the table window; Enter takes the chosen entry.
void choose(CodeRecord* r) {
    const int16_t table = code_table_of(r);
    if (table <= 0) return;
    // A code the table lacks is not found, so the window opens at the first entry instead.
    int16_t current = std::max<int16_t>(find_code(table, code_of(r)), 1);
    const int16_t end = STB_TED(kChooseMode, table, text_number(kCodeLayout), current);
    std::vector<uint8_t> record;
    // STB_TED leaves the chosen position in `current`. With another ending key, or an entry that
    // cannot be read, both values of the caller stay as they were.
    if (end == kEnter && current > 0 && read_record(table, current, record) >= 0 &&
        record.size() >= 2u + kDesignationLength) {
        // Code and designation come from the same entry, so the pair always matches after a
        // choice.
        if (r->def.code != 0) velk::put_le16(velk::from_addr<uint8_t>(r->def.code), velk::get_le16(record.data()));
        set_designation(r, std::string(reinterpret_cast<const char*>(record.data() + 2), kDesignationLength));
        send(msg::kFldReload, r->h_code, 0, r->def.field);
    }
}

// A new code remembered at the end of the mask goes into the code table.
// The mask has ended and cannot keep the user: a code that cannot go in
// would lose its typed designation without a word, so the user is told;
// the code stays new for another end of the mask.
void insert_new(CodeRecord* r) {
    // Three things must hold: a final check has run, the code was accepted as new, and the caller
    // asked for new codes to be stored.
    if (r->checks == 0 || r->is_new == 0 || (r->def.flags & kInsertNew) == 0) return;
    const int16_t data_type = r->def.data_type;
    try {
        std::string d;
        // Looked up once more because the table may have gained the code since it was marked, or
        // the user may have changed to a known one. This keeps a second entry of the same code
        // out.
        if (look_up(r, d)) return;
        const int16_t table = code_table_of(r);
        // Blank filling first keeps the rest of the entry blank. The code goes into bytes 0 and 1
        // and the designation starts at byte 2, the layout look_up reads.
        std::vector<uint8_t> record(static_cast<size_t>(kCodeRecordLength), ' ');
        velk::put_le16(record.data(), static_cast<uint16_t>(code_of(r)));
        if (const char* typed = designation_of(r)) std::memcpy(record.data() + 2, typed, kDesignationLength);
        if (table > 0 && write_record(table, int16_t{0}, record) >= 0) {
            // Cleared only after the write succeeded, so a later end of the mask does not insert
            // the code again.
            r->is_new = 0;
            return;
        }
    } catch (const std::bad_alloc&) {
        // Not inserted: told below.
    }
    try {
        std::string title;
        if (!code_title(data_type, title)) title.clear();
        report_incomplete(title);
    } catch (const std::bad_alloc&) {
        // The message could not be made; the code stays new.
    }
}

int32_t final_check(CodeRecord* r) {
    // Counted for a refused code too: the count tells that a check took place, not that it went
    // well.
    ++r->checks;
    std::string d;
    // The table is asked first, so a known code is accepted whatever the flags are and gets its
    // own designation.
    if (look_up(r, d)) {
        set_designation(r, d);
        return 0;
    }
    // An unknown code is accepted with its typed designation and only marked here; insert_new
    // writes it when the mask ends.
    if ((r->def.flags & kAcceptNew) != 0) {
        r->is_new = 1;
        return 0;
    }
    BEEP();
    set_designation(r, "");
    return kRefused;
}

void delete_parts(CodeRecord* r) {
    // The fields go before the buffer, because the designation field edits that memory.
    drop_field(r->h_code);
    drop_field(r->h_designation);
    // Only a buffer the picker allocated itself is freed. The caller's memory is just forgotten.
    if (r->own_designation != 0 && r->def.designation != 0) HEAP_FREE(velk::addr32_t{r->def.designation});
    r->own_designation = 0;
    r->def.designation = 0;
}

int32_t code_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    // Has to come first: the size message may arrive without a record, and a new record is not yet
    // filled.
    if (frame_message<CodeRecord>(message, record, delete_parts, framed)) return framed;
    auto* r = static_cast<CodeRecord*>(record);
    // Until the definition arrives every other message is answered with 0, so a field without a
    // code table stays inert.
    if (define_message(message, r, a) || r->defined == 0) return 0;
    const int16_t bf = arg16(b), n = r->def.field;
    // The flag says no choice, so its absence allows the button and the choose key.
    const bool choice = (r->def.flags & kNoChoice) == 0;
    switch (message) {
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: {
            // Done before the message goes on to the part, so that the mask shows the table's
            // designation for the code it starts with.
            if (message == msg::kFldBind && bf == n) refresh(r, true);
            // The mask ends on each of its fields: the code goes in once.
            if (message == msg::kFldButtons && bf == n) insert_new(r);
            // The mask sends these with a 16-bit first argument.
            const int32_t answer = send(message, part(r, bf), arg16(a), bf);
            // The button belongs to the code field alone and is switched only while the table has
            // something to choose.
            if (bf == n && choice && has_entries(r)) MSK_SCHALT(message, int16_t{2}, r->head.handle, bf);
            return answer;
        }
        case msg::kFldEnter: r->current = part(r, bf); return pass(message, r->current, a, b);
        case msg::kFldKey: {
            int16_t local = 0;
            int16_t& key = key_of(b, local);
            // Field 20 reacts to 273 and to 2020, even when the focus is in the designation.
            if (choice && (key == kKeyChoose || key == kKeyButton + n)) {
                choose(r);
                if (r->current > 0) send(msg::kFldState, r->current, 0, bf);
                // `key` refers to the caller's own value, so clearing it tells the mask that the
                // key has been used up.
                key = 0;
                return 0;
            }
            const int32_t answer = pass(message, r->current, a, b);
            // Done after every key, so text typed over a known code's designation is replaced by
            // the table's at once. For an unknown code the typed text stays.
            refresh(r, false);
            return answer;
        }
        case msg::kFldReedit:
        case kFldFocusSpare1:
        case kFldFocusSpare2: {
            // Goes to the code part whatever field number came with the message, and an unknown
            // code loses its designation here.
            const int32_t answer = pass(message, r->h_code, a, b);
            refresh(r, true);
            return answer;
        }
        case msg::kFldLeave: {
            const int32_t answer = pass(message, r->current, a, b);
            // Only the code decides: leaving the designation keeps what was
            // typed there for a new code.
            if (bf != n) return answer;
            std::string d;
            if (look_up(r, d)) {
                set_designation(r, d);
            } else if ((r->def.flags & kAcceptNew) != 0) {
                // An accepted unknown code starts with an empty designation, so the text of the
                // code before it is not taken over for the new one.
                set_designation(r, "");
                r->is_new = 1;
            }
            return answer;
        }
        case msg::kFldCancel: return pass(message, r->current, a, b);
        // Answered for the code's field number only, so one check of the whole mask counts once
        // and does not beep twice.
        case msg::kFldCheck: return bf == n ? final_check(r) : 0;
        case msg::kFldWidth: return bf == n ? kCodeWidth : bf == n + 1 ? kDesignationLength : 0;
        case msg::kFldCopy: {
            // `a` holds a 32-bit value here, unlike the 16-bit argument of the messages above, so
            // it is read at full width.
            if (bf != n + 1) return send(message, part(r, bf), a == nullptr ? 0 : *static_cast<int32_t*>(a), bf);
            std::string d;
            // The designation comes from the table, not from the edited buffer. An unknown code
            // gives blanks, so the target is filled over its full length either way.
            if (!look_up(r, d)) d.assign(kDesignationLength, ' ');
            const velk::addr32_t at = a == nullptr ? 0 : *static_cast<const velk::addr32_t*>(a);
            if (at != 0) std::memcpy(velk::from_addr<void>(at), d.data(), kDesignationLength);
            return kDesignationLength;
        }
        default: return pass(message, part(r, bf), a, b);
    }
}

// ---- the empty-value wrapper ----

#pragma pack(push, 2)
struct EmptyDefinition {
    // The wrapper owns the wrapped field: deleting the wrapper deletes it too, so the caller must
    // not delete it separately.
    int16_t flags, wrapped;
    // The first `length` bytes at these two addresses are compared to decide whether the value
    // counts as empty.
    velk::addr32_t value, reference;
    int16_t length;
    // While the value is empty the default is copied over the target, which need not be the same
    // memory as the value.
    velk::addr32_t target, default_value;
    int16_t default_length;
};
struct EmptyRecord {
    screen::PozHeader head;
    EmptyDefinition def;
    int16_t defined;
};
#pragma pack(pop)

// kBlankShown shows blanks in place of an empty value. kEmptyWhenDifferent turns the comparison
// round.
constexpr int16_t kBlankShown = 1, kEmptyWhenDifferent = 2;

// Without an address or a length the value is never empty. Normally equal bytes mean empty: value
// 0 against reference 0. With kEmptyWhenDifferent, value 5 against reference 0 is empty and 0 is
// not.
bool is_empty(const EmptyRecord* r) {
    if (r->def.value == 0 || r->def.reference == 0 || r->def.length <= 0) return false;
    const bool same = std::memcmp(velk::from_addr<void>(r->def.value), velk::from_addr<void>(r->def.reference),
                                  static_cast<size_t>(r->def.length)) == 0;
    return (r->def.flags & kEmptyWhenDifferent) != 0 ? !same : same;
}

int32_t empty_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    if (frame_message<EmptyRecord>(
            message, record, [](EmptyRecord* r) { drop_field(r->def.wrapped); }, framed))
        return framed;
    auto* r = static_cast<EmptyRecord*>(record);
    if (define_message(message, r, a)) return 0;
    const int16_t wrapped = r->defined != 0 ? r->def.wrapped : int16_t{0};
    if (wrapped <= 0) return 0;
    const bool blank_shown = (r->def.flags & kBlankShown) != 0;
    // The wrapped field would show its value, so the reload stops here and blanks are painted over
    // its place instead.
    if (message == msg::kFldReload && blank_shown && is_empty(r)) {
        int16_t place[2] = {0, 0};
        // The wrapped field writes its position through this address into `place` and answers with
        // its width. A width of 0 or less paints nothing.
        velk::addr32_t at = velk::to_addr(place);
        const int16_t field = arg16(b);
        const auto width = static_cast<int16_t>(POZ_CALL(msg::kFldWhere, wrapped, &at, const_cast<int16_t*>(&field)));
        if (width > 0) {
            const std::string blanks(static_cast<size_t>(width), ' ');
            MSK_TEXT(place[0], place[1], int16_t{0}, int16_t{0}, width, int16_t{0}, int16_t{0}, blanks.data(), width);
        }
        return 0;
    }
    // The three messages named here need work after the wrapped field has had them. All others go
    // straight through.
    if (message != msg::kFldBind && message != msg::kFldChanged && message != msg::kFldCopy)
        return POZ_CALL(message, wrapped, a, b);
    // The wrapped field goes first, because the message may change the value, and is_empty must
    // judge the result.
    const int32_t answer = POZ_CALL(message, wrapped, a, b);
    const int16_t field = arg16(b);
    if (!is_empty(r)) {
        // A value that is no longer empty makes the field usable again. Copying only asks for the
        // text, so it leaves the state alone.
        if (message != msg::kFldCopy) send(msg::kFldEnable, wrapped, 0, field);
        return answer;
    }
    // All three parts are needed. A default without target or length is ignored.
    const bool with_default = r->def.target != 0 && r->def.default_value != 0 && r->def.default_length > 0;
    if (with_default)
        std::memcpy(velk::from_addr<void>(r->def.target), velk::from_addr<void>(r->def.default_value),
                    static_cast<size_t>(r->def.default_length));
    if (message != msg::kFldCopy) {
        send(msg::kFldDisable, wrapped, 0, field);
        // Sent to the wrapper's own handle, not to the wrapped field, so that it comes back
        // through the reload branch above and the blanks are painted.
        if (blank_shown || with_default) send(msg::kFldReload, r->head.handle, 0, field);
        return answer;
    }
    if (blank_shown) {
        // The wrapped field has already written its text to the target, so the blanks replace it
        // over the field's width, and that width is the answer.
        const auto width = static_cast<int16_t>(send(msg::kFldWidth, wrapped, 0, field));
        const velk::addr32_t at = a == nullptr ? 0 : *static_cast<const velk::addr32_t*>(a);
        if (at != 0 && width > 0) std::memset(velk::from_addr<void>(at), ' ', static_cast<size_t>(width));
        return width;
    }
    return answer;
}

// ---- fields of one name checked against a table ----

constexpr int16_t kTxtLayerEmpty = 2857, kTxtLayerMissing = 2864, kLayerLayout = 2836, kTxtStyleMissing = 3262,
                  kStyleLayout = 3200;
constexpr int16_t kMessagePosition = 4000;
constexpr int32_t kLayerName = 14, kLayerLong = 40, kStyleName = 8;
// The name fills bytes 2 to 15 and the long name bytes 16 to 55 of a layer entry, so an entry
// needs at least 56 bytes to be used.
constexpr int32_t kAtLayerName = 2, kAtLayerLong = 16;
// Flag bits for MAF_SCHI: kWriteLayers opens the table for writing and accepts names it lacks,
// kLongField adds the second field, kLongPlain takes the options off that field.
constexpr int16_t kWriteLayers = 1, kLongField = 2, kLongPlain = 256;
// The toolkit's state bits: the value changed, changed since the focus came.
constexpr int32_t kStateChanged = velk::edit::kChanged, kStateAsks = velk::edit::kChangedSinceFocus;

// Message n at the mask's message place with the name in its "#"; the
// messages move with the text base as the pickers' layouts do.
void name_message(int16_t n, const std::string& name) {
    const int16_t none = 0, length = static_cast<int16_t>(name.size());
    MLD_ALLG(none, kMessagePosition, text_number(n), name.c_str(), static_cast<int32_t>(name.size()), length, none,
             none);
}

#pragma pack(push, 2)
struct LayerDefinition {
    int16_t flags;
    // Both are plain character fields in the caller's memory, 14 and 40 long. Without an address
    // for the long name MAF_SCHI provides a buffer.
    velk::addr32_t name, long_name;
    int16_t field;
};
struct LayerRecord {
    screen::PozHeader head;
    LayerDefinition def;
    // `layers` is the table MAF_SCHI opened, or 0. `current` is the part with the focus and
    // receives the keys.
    int16_t defined, current, h_name, h_long, layers;
    // Set when the long name's buffer came from the heap, so that delete_layer_parts frees it.
    uint8_t own_long;
};
// This record takes no definition message; MAF_DBEZ writes its members directly and sets `defined`
// last of the working values.
struct StyleRecord {
    screen::PozHeader head;
    velk::addr32_t name;
    // `table` is held only from the bind to the buttons message. Keys and checks ask for the table
    // anew.
    int16_t field, defined, h_name, table;
    int16_t chosen;  // a style was taken from the table: the mask has changed
};
#pragma pack(pop)

std::string text_at(velk::addr32_t at, int32_t length) {
    // A missing address gives an empty text, so the checks treat it like a blank field.
    return at == 0 ? std::string() : field_text(velk::from_addr<char>(at), length);
}

// The layer of the name (its position in the layer table), 0 when none.
int16_t layer_position(const std::string& name) {
    char field[kLayerName], long_name[kLayerLong];
    put_field(field, kLayerName, name);
    int16_t layer = 0, count = 0;
    const int16_t found = SCH_EINTRAG32(int16_t{0}, field, kLayerName, long_name, kLayerLong, layer, count);
    // Only positions 1 to 99 count as a layer. An error or a position of 100 and more is treated
    // as not found.
    return found > 0 && found < 100 ? found : int16_t{0};
}

// 0 accepted, else the refusal (9, or for a field left the focus bit).
int32_t layer_check(LayerRecord* r, int16_t message) {
    // The state decides whether there is anything to check. An unchanged name is accepted even if
    // the table lacks it.
    const auto state = send(msg::kFldState, r->h_name, 0, r->def.field);
    if ((state & kStateChanged) == 0) return 0;
    // On leaving, only a change made since the focus came is judged, so passing through the field
    // does not repeat an old refusal. The final check judges any change.
    if (message == msg::kFldLeave && (state & kStateAsks) == 0) return 0;
    const std::string name = text_at(r->def.name, kLayerName);
    // With kWriteLayers a name the table lacks is accepted, but an empty changed name is refused
    // in every case.
    if (!name.empty() && (layer_position(name) > 0 || (r->def.flags & kWriteLayers) != 0)) return 0;
    if (name.empty())
        name_message(kTxtLayerEmpty, "");
    else
        name_message(kTxtLayerMissing, name);
    // The two messages expect different refusals: leaving sets the bit that keeps the focus, the
    // final check answers 9.
    return message == msg::kFldLeave ? msg::kFldAnswerFocusKept : kRefused;
}

void choose_layer(LayerRecord* r) {
    if (r->layers <= 0) return;
    // A name that is not in the table starts the window at the first layer.
    int16_t current = std::max<int16_t>(layer_position(text_at(r->def.name, kLayerName)), 1);
    const int16_t end = STB_TED(kChooseMode, r->layers, text_number(kLayerLayout), current);
    std::vector<uint8_t> record;
    if (end != kEnter || current <= 0 || read_record(r->layers, current, record) < 0 ||
        record.size() < static_cast<size_t>(kAtLayerLong + kLayerLong))
        return;
    // Copied as the table holds it, blanks included, since both sides are 14 characters without an
    // end mark.
    if (r->def.name != 0) std::memcpy(velk::from_addr<void>(r->def.name), record.data() + kAtLayerName, kLayerName);
    send(msg::kFldReload, r->h_name, 0, r->def.field);
    // The long name follows only if the caller asked for its field. Otherwise an address passed
    // along is left untouched.
    if ((r->def.flags & kLongField) != 0 && r->def.long_name != 0) {
        std::memcpy(velk::from_addr<void>(r->def.long_name), record.data() + kAtLayerLong, kLayerLong);
        send(msg::kFldReload, r->h_long, 0, static_cast<int16_t>(r->def.field + 1));
    }
}

void delete_layer_parts(LayerRecord* r) {
    // The fields go first because they edit the buffer freed below.
    drop_field(r->h_name);
    drop_field(r->h_long);
    if (r->own_long != 0 && r->def.long_name != 0) HEAP_FREE(velk::addr32_t{r->def.long_name});
    r->own_long = 0;
    // The table the field opened is closed; one that cannot be written
    // stays open with its changes and the helper tells the user.
    if (r->layers > 0) (void)sitelib::store_layer_table(int16_t{2});
    // With the handle at 0 a second deletion does not store the table again.
    r->layers = 0;
}

int32_t layer_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    if (frame_message<LayerRecord>(message, record, delete_layer_parts, framed)) return framed;
    auto* r = static_cast<LayerRecord*>(record);
    if (define_message(message, r, a) || r->defined == 0) return 0;
    const int16_t bf = arg16(b), n = r->def.field;
    // A field number outside the pair gives 0, and pass() then answers 0.
    const int16_t inner = bf == n ? r->h_name : bf == n + 1 ? r->h_long : int16_t{0};
    switch (message) {
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: {
            const int32_t answer = pass(message, inner, a, b);
            // The choice button only while there is a layer to choose.
            if (bf == n && r->layers > 0 && STB_INFO(r->layers, int16_t{7}) > 0)
                MSK_SCHALT(message, int16_t{2}, r->head.handle, bf);
            return answer;
        }
        // The part that gets the focus is remembered, since key and leave messages go to it and
        // not to the field number's part.
        case msg::kFldEnter: r->current = inner; return pass(message, inner, a, b);
        case msg::kFldKey: {
            int16_t local = 0;
            int16_t& key = key_of(b, local);
            if (key == kKeyChoose || key == kKeyButton + n) {
                // The key is used up even when there is no layer table and choose_layer returns at
                // once, so it does not reach the edit field.
                choose_layer(r);
                if (r->current > 0) send(msg::kFldState, r->current, 0, bf);
                key = 0;
                return 0;
            }
            return pass(message, r->current, a, b);
        }
        // Leaving the long name skips the check; only the name part is compared with the table.
        case msg::kFldLeave: return leave_checked(message, r, r->current, r->h_name, a, b, layer_check);
        // Limited to the name's field number, so the message for a missing layer does not appear
        // twice for one mask.
        case msg::kFldCheck: return bf == n ? layer_check(r, message) : 0;
        default: return pass(message, inner, a, b);
    }
}

int16_t style_table() {
    int16_t status = 0;
    const int16_t h = LIS_STB(int16_t{0}, int16_t{0}, status);
    // Both the status and the handle must be good; otherwise 0 stands for no table.
    return status == 0 && h > 0 ? h : int16_t{0};
}

int32_t style_check(StyleRecord* r, int16_t message) {
    // Only leaving depends on a change. The final check looks at the name in any case, so an old
    // name the table no longer holds is refused at the end of the mask.
    if (message == msg::kFldLeave) {
        const auto state = send(msg::kFldState, r->h_name, 0, r->field);
        if ((state & kStateAsks) == 0) return 0;
    }
    const std::string name = text_at(r->name, kStyleName);
    // An empty name means no line style and is accepted.
    if (name.empty()) return 0;
    const int16_t table = style_table();
    // Without a table no name can be found, so a filled field is refused as well.
    if (table > 0 && find_name(table, name) > 0) return 0;
    name_message(kTxtStyleMissing, name);
    return message == msg::kFldLeave ? msg::kFldAnswerFocusKept : kRefused;
}

int32_t style_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    if (frame_message<StyleRecord>(
            message, record, [](StyleRecord* r) { drop_field(r->h_name); }, framed))
        return framed;
    auto* r = static_cast<StyleRecord*>(record);
    // A record that MAF_DBEZ could not fill, or that has no edit field, answers 0 to everything.
    if (r->defined == 0 || r->h_name <= 0) return 0;
    switch (message) {
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: {
            // Fetched at the bind and dropped after the buttons message, so the button stays tied
            // to one table while the mask runs.
            if (message == msg::kFldBind) r->table = style_table();
            const int32_t answer = POZ_CALL(message, r->h_name, a, b);
            // The choice button, while the line-style table has a style to choose.
            if (arg16(b) == r->field && r->table > 0 && STB_INFO(r->table, int16_t{7}) > 0)
                MSK_SCHALT(message, int16_t{2}, r->head.handle, r->field);
            if (message == msg::kFldButtons) r->table = 0;
            return answer;
        }
        case msg::kFldKey: {
            int16_t local = 0;
            int16_t& key = key_of(b, local);
            const int16_t table = style_table();
            // Without a table the choose key is not taken here but passed to the edit field like
            // any other key.
            if (table > 0 && (key == kKeyChoose || key == kKeyButton + r->field)) {
                int16_t current = std::max<int16_t>(find_name(table, text_at(r->name, kStyleName)), 1);
                if (LIS_TED(kChooseMode, table, text_number(kStyleLayout), current) == kEnter && current > 0) {
                    std::vector<uint8_t> row;
                    if (read_record(table, current, row) >= 0 && row.size() >= static_cast<size_t>(kStyleName) &&
                        r->name != 0)
                        std::memcpy(velk::from_addr<void>(r->name), row.data(), kStyleName);
                    // Shown as the table holds it: taken as edited, the field's
                    // form would upper-case a lower-case key the table then lacks.
                    // The mask still learns of the change through the state.
                    send(msg::kFldReload, r->h_name, 0, r->field);
                    // Nothing clears this while the field lives, so once a style was chosen the
                    // field reports itself as changed.
                    r->chosen = 1;
                }
                send(msg::kFldState, r->h_name, 0, r->field);
                key = 0;
                return 0;
            }
            return POZ_CALL(message, r->h_name, a, b);
        }
        // There is a single part, so it is both the current and the checked one, and leaving runs
        // the check unless the part kept the focus.
        case msg::kFldLeave: return leave_checked(message, r, r->h_name, r->h_name, a, b, style_check);
        case msg::kFldCheck: return style_check(r, message);
        case msg::kFldState: {
            const int32_t state = POZ_CALL(message, r->h_name, a, b);
            // A reload does not mark the edit field as changed, so the bit is added here. A
            // negative answer is an error and must pass unaltered, as setting a bit in it would
            // give another number.
            return r->chosen != 0 && state >= 0 ? (state | velk::edit::kChanged) : state;
        }
        default: return POZ_CALL(message, r->h_name, a, b);
    }
}

// ---- the sheet field ----

constexpr int16_t kSheetLayout = 2427;
// Flag bits for MAF_BLAT. kNoCheck removes the check as well as the choice from the table;
// kBlankSheet lets the final check pass an empty name.
constexpr int16_t kSheetParameters = 1, kGraphicPick = 16, kNoCheck = 256, kBlankSheet = 4096;
constexpr int16_t kKeyGraphic = 3000;
constexpr int32_t kSheetName = 12, kSheetEntry = 48;
// Byte offsets in a sheet entry, whose first 12 bytes are the name. The parameter fields edit the
// copy of the entry in the record at these places.
constexpr int32_t kAtScale = 12, kAtWidth = 16, kAtHeight = 20, kAtAngle = 40;
constexpr float kNewSheetScale = 500.0f;

#pragma pack(push, 2)
struct SheetRecord {
    screen::PozHeader head;
    int16_t flags, field, table, defined, current;
    velk::addr32_t name;
    // Index k belongs to field number `field` + k: name, scale, angle, width, height. Parts that
    // were not made are 0.
    int16_t parts[5];
    // A private copy of the sheet's entry, refreshed by read_sheet. Nothing here writes it back to
    // the table.
    uint8_t entry[kSheetEntry];
};
#pragma pack(pop)

// The sheet of the name, by its position in the sheet table (0 none).
int16_t sheet_position(const std::string& name) {
    // An empty name is not looked up at all, so it cannot match an entry with a blank name.
    if (name.empty()) return 0;
    char field[kSheetName];
    put_field(field, kSheetName, name);
    int16_t position = 0;
    BLTINAM(int16_t{0}, field, kSheetName, position);
    return position > 0 ? position : int16_t{0};
}

// The entry of the current name, or a blank one of scale 500.
void read_sheet(SheetRecord* r) {
    const std::string name = text_at(r->name, kSheetName);
    // Without a table, or with a name it lacks, the position is 0 and the blank entry below is
    // used.
    const int16_t at = r->table > 0 ? sheet_position(name) : int16_t{0};
    std::vector<uint8_t> record;
    if (at > 0 && read_record(r->table, at, record) >= 0 && record.size() >= static_cast<size_t>(kSheetEntry)) {
        std::memcpy(r->entry, record.data(), kSheetEntry);
        return;
    }
    // The order counts: zeros over the whole entry, then blanks over the 12 characters of the
    // name, then the scale. Width, height and angle stay 0.
    std::memset(r->entry, 0, sizeof r->entry);
    std::memset(r->entry, ' ', kSheetName);
    velk::put_f32(r->entry + kAtScale, kNewSheetScale);
}

void reload_parameters(SheetRecord* r) {
    // Starts at 1, because the name itself has not been changed by reading its entry. Parts that
    // were not made have handle 0, which send() skips.
    for (int k = 1; k < 5; ++k) send(msg::kFldReload, r->parts[k], 0, static_cast<int16_t>(r->field + k));
}

int32_t sheet_check(SheetRecord* r, int16_t message) {
    // With kNoCheck the name may be anything, for example that of a sheet still to be made.
    if ((r->flags & kNoCheck) != 0) return 0;
    const std::string name = text_at(r->name, kSheetName);
    if (name.empty() && (r->flags & kBlankSheet) != 0) return 0;
    if (!name.empty() && sheet_position(name) > 0) return 0;
    BEEP();
    // A refused name is wiped and shown again as blank, unlike a refused layer or style, which
    // stays in its field. The user hears a beep and gets no message.
    if (r->name != 0) std::memset(velk::from_addr<void>(r->name), ' ', kSheetName);
    send(msg::kFldReload, r->parts[0], 0, r->field);
    return message == msg::kFldLeave ? msg::kFldAnswerFocusKept : kRefused;
}

// A sheet picked in the graphics, the mask windows stacked away meanwhile.
void pick_sheet(SheetRecord* r) {
    // Mode 2 below is the counterpart and must follow before any return, or the mask windows would
    // stay away.
    BFENVST(int16_t{1});
    char name[kSheetName];
    std::memset(name, ' ', sizeof name);
    const bool chosen = BLTSNAM(int16_t{0}, name, kSheetName) == 0;
    BFENVST(int16_t{2});
    // A cancelled pick leaves the caller's name as it was.
    if (!chosen || r->name == 0) return;
    std::memcpy(velk::from_addr<void>(r->name), name, kSheetName);
    send(msg::kFldReload, r->parts[0], 0, r->field);
}

void delete_sheet_parts(SheetRecord* r) {
    for (int16_t& h : r->parts) drop_field(h);
}

int32_t sheet_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    if (frame_message<SheetRecord>(message, record, delete_sheet_parts, framed)) return framed;
    auto* r = static_cast<SheetRecord*>(record);
    if (r->defined == 0) return 0;
    const int16_t bf = arg16(b), n = r->field;
    // Five numbers in a row belong to the field: with `field` 20, number 23 is parts[3], the
    // width. The range test also guards the array index.
    const int16_t inner = bf >= n && bf < n + 5 ? r->parts[bf - n] : int16_t{0};
    switch (message) {
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: {
            // The entry is read before the parts are bound, so that the parameter fields start
            // with the values of the named sheet.
            if (message == msg::kFldBind && bf == n) {
                read_sheet(r);
                reload_parameters(r);
            }
            const int32_t answer = pass(message, inner, a, b);
            // Button 2 opens the table and needs an entry in it; button 3 picks in the graphics
            // and depends on its flag alone.
            if (bf == n && (r->flags & kNoCheck) == 0 && STB_INFO(r->table, int16_t{7}) > 0)
                MSK_SCHALT(message, int16_t{2}, r->head.handle, bf);
            if (bf == n && (r->flags & kGraphicPick) != 0) MSK_SCHALT(message, int16_t{3}, r->head.handle, bf);
            return answer;
        }
        case msg::kFldEnter: r->current = inner; return pass(message, inner, a, b);
        case msg::kFldKey: {
            int16_t local = 0;
            int16_t& key = key_of(b, local);
            int32_t answer = 0;
            // Accepted from any of the five parts, since only the key is compared and not the
            // field with the focus.
            if ((r->flags & kNoCheck) == 0 && (key == kKeyChoose || key == kKeyButton + n)) {
                int16_t current = std::max<int16_t>(sheet_position(text_at(r->name, kSheetName)), 1);
                std::vector<uint8_t> row;
                if (STB_TED(kChooseMode, r->table, text_number(kSheetLayout), current) == kEnter && current > 0 &&
                    read_record(r->table, current, row) >= 0 && row.size() >= static_cast<size_t>(kSheetEntry) &&
                    r->name != 0) {
                    // Only the name is copied here. The parameters follow from read_sheet after
                    // the branches.
                    std::memcpy(velk::from_addr<void>(r->name), row.data(), kSheetName);
                    send(msg::kFldReload, r->parts[0], 0, n);
                }
                if (r->current > 0) send(msg::kFldState, r->current, 0, bf);
                key = 0;
            } else if ((r->flags & kGraphicPick) != 0 && (key == kKeyGraphic || key == kKeyGraphic + n)) {
                pick_sheet(r);
                if (r->current > 0) send(msg::kFldState, r->current, 0, bf);
                key = 0;
            } else {
                answer = pass(message, r->current, a, b);
            }
            // Runs after every key, so the parameters follow the name while it is being typed. It
            // also means that the entry is rebuilt from the table after a key in a parameter
            // field.
            read_sheet(r);
            reload_parameters(r);
            return answer;
        }
        case msg::kFldLeave: return leave_checked(message, r, r->current, r->parts[0], a, b, sheet_check);
        // Only the name decides. The parameter fields are accepted without a test.
        case msg::kFldCheck: return bf == n ? sheet_check(r, message) : 0;
        default: return pass(message, inner, a, b);
    }
}

// ---- the macro-line field ----

constexpr int16_t kMacroLayout = 3270, kMacroDescriptionField = 2;
// The second bit is added when the macro-line list could not be read properly, so that the list
// field is told.
constexpr uint16_t kMacroListOptions = 512, kMacroListBroken = 256;
// An entry is the name followed directly by the description: 8 + 40 = 48 bytes.
constexpr int32_t kMacroName = 8, kMacroDescription = 40, kMacroEntry = 48;

#pragma pack(push, 2)
struct MacroDefinition {
    int16_t flags;
    velk::addr32_t name, description;
    // MAF_MLIN makes the parts before it sends the definition, so the handles travel inside it and
    // are not filled in afterwards.
    int16_t table, field, current, h_list, h_description;
};
struct MacroRecord {
    screen::PozHeader head;
    MacroDefinition def;
    int16_t defined;
    uint8_t own_description;
};
#pragma pack(pop)
// Two-byte packing gives 2 + 4 + 4 + 5 * 2 = 20. With natural alignment the addresses would be
// moved and the size would be 24.
static_assert(sizeof(MacroDefinition) == 20, "macro-line field definition");

// The list field reads its layout text through this cell whenever it opens
// the table, so it must outlive the call that creates the field.
int16_t& macro_layout() {
    // All macro-line fields share this cell. MAF_MLIN writes the current layout number into it
    // each time it creates one.
    static int16_t layout = 0;
    return layout;
}

// The description of the chosen name into the caller's field, shown again.
void macro_description(MacroRecord* r) {
    // Does nothing unless the caller asked for the description and both addresses and the table
    // are there.
    if ((r->def.flags & kMacroDescriptionField) == 0 || r->def.description == 0 || r->def.name == 0 ||
        r->def.table <= 0)
        return;
    uint8_t key[kMacroEntry];
    // The search key has the size of a whole entry: blanks first, then the name in the first 8
    // bytes, so no stray bytes reach the search.
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, velk::from_addr<void>(r->def.name), kMacroName);
    const int16_t at = STB_SUCH(r->def.table, velk::to_addr(key));
    uint8_t entry[kMacroEntry];
    // Tested before the copy, so a name the table lacks leaves the former description standing.
    if (at <= 0 || STB_LES(r->def.table, at, velk::to_addr(entry)) <= 0) return;
    std::memcpy(velk::from_addr<void>(r->def.description), entry + kMacroName, kMacroDescription);
    send(msg::kFldReload, r->def.h_description, 0, static_cast<int16_t>(r->def.field + 1));
}

void delete_macro_parts(MacroRecord* r) {
    // The fields go first: the list field works with the table closed below, and the description
    // field edits the buffer freed below.
    drop_field(r->def.h_list);
    drop_field(r->def.h_description);
    if (r->own_description != 0 && r->def.description != 0) HEAP_FREE(velk::addr32_t{r->def.description});
    r->own_description = 0;
    r->def.description = 0;
    // A table only read: nothing changed to store.
    if (r->def.table > 0) (void)STB_ZU(int16_t{0}, r->def.table);
    r->def.table = 0;
}

int32_t macro_handler(const int16_t& message, void* record, void* a, void* b) {
    int32_t framed = 0;
    if (frame_message<MacroRecord>(message, record, delete_macro_parts, framed)) return framed;
    auto* r = static_cast<MacroRecord*>(record);
    if (define_message(message, r, a) || r->defined == 0) return 0;
    const int16_t bf = arg16(b), n = r->def.field;
    const int16_t inner = bf == n ? r->def.h_list : bf == n + 1 ? r->def.h_description : int16_t{0};
    switch (message) {
        // Remembered for the key messages, which go to the part with the focus.
        case msg::kFldEnter: r->def.current = inner; return pass(message, inner, a, b);
        case msg::kFldKey: {
            const int16_t current = r->def.current;
            const int32_t answer = pass(message, current, a, b);
            // The pass may have moved the record: take it again.
            if (current == r->def.h_list) {
                if (auto* again = record_at<MacroRecord>(r->head.handle)) macro_description(again);
            }
            return answer;
        }
        default: return pass(message, inner, a, b);
    }
}

int16_t new_field(PozHandler handler) { return POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0}); }

// The field's definition goes to its own record (see define_message).
template <typename D>
void send_definition(int16_t handle, D& def) {
    // The address points to the caller's variable. This is enough because define_message copies
    // the definition before the call returns.
    velk::addr32_t at = velk::to_addr(&def);
    int16_t length = sizeof def;
    POZ_CALL(kMsgDefine, handle, &at, &length);
}

}  // namespace

int16_t MAF_DKOD(const int16_t& flags, const int16_t& data_type, const velk::addr32_t& code,
                 const velk::addr32_t& designation, const int16_t& field) {
    const int16_t handle = new_field(code_handler);
    if (handle < 0) return handle;
    int16_t local = 0;
    if (KOD_STB(int16_t{0}, data_type, local) < 0 || code == 0) return handle;  // no code table: no definition
    // A picker short of a part is none: its mask would run without that
    // field. Deleting it releases the parts made and its buffer.
    const auto incomplete = [handle](int16_t status) {
        // Deleting the half-made field runs delete_parts, which releases what the record already
        // holds. The answer is always negative: a status of 0 becomes -1.
        POZ_LOE(handle);
        return status < 0 ? status : int16_t{-1};
    };
    CodeDefinition def{flags, data_type, code, designation, field};
    uint8_t own = 0;
    // A caller that gives no designation gets a blank buffer, so look-ups always have somewhere to
    // put the text.
    if (def.designation == 0) {
        velk::addr32_t buffer = 0;
        const int16_t allocated = HEAP_ALLO(kDesignationLength, buffer);
        if (allocated < 0 || buffer == 0) return incomplete(allocated);
        std::memset(velk::from_addr<void>(buffer), ' ', kDesignationLength);
        def.designation = buffer;
        own = 1;
    }
    send_definition(handle, def);
    CodeRecord* r = record_at<CodeRecord>(handle);
    if (r == nullptr) {
        // The record could not take over the buffer, so it is freed here. Once `own_designation`
        // is set below, delete_parts does it.
        if (own != 0) HEAP_FREE(velk::addr32_t{def.designation});
        return incomplete(-1);
    }
    r->own_designation = own;
    // Shows the table's designation for the starting code. An unknown code keeps the text the
    // caller passed in.
    refresh(r, false);
    const int16_t options = (flags & kNoChoice) != 0 ? int16_t{0} : int16_t{7};
    const int16_t h_code = EDT_INT(int16_t{0}, kCodeWidth, options, code, int16_t{2}, field);
    // Creating the edit field may have moved the record, so the old pointer must not be used any
    // more.
    r = record_at<CodeRecord>(handle);
    if (r == nullptr) {
        // The new part is not yet in the record, so deleting the picker would not release it.
        if (h_code > 0) POZ_LOE(h_code);
        return incomplete(-1);
    }
    // Stored before it is tested: a failed handle is not positive, and drop_field ignores it.
    r->h_code = h_code;
    if (h_code <= 0) return incomplete(h_code);
    if ((flags & kDesignationField) != 0) {
        // Taken from the record rather than the parameter, since the buffer may be the picker's
        // own.
        const velk::addr32_t text = r->def.designation;
        const int16_t h = EDT_TEXT(int16_t{0}, int16_t{kDesignationLength}, int16_t{0}, int16_t{0}, text,
                                   int16_t{kDesignationLength}, static_cast<int16_t>(field + 1));
        r = record_at<CodeRecord>(handle);
        if (r == nullptr) {
            if (h > 0) POZ_LOE(h);
            return incomplete(-1);
        }
        r->h_designation = h;
        if (h <= 0) return incomplete(h);
    }
    // The field may keep the addresses of its limits.
    static const int16_t lowest = 0, highest = kMaxCode;
    // Mode 1 sets the lower limit and mode 2 the upper one, so the code stays within 0 to 9999.
    EDT_MIMA(int16_t{1}, velk::to_addr(&lowest), int16_t{0}, h_code);
    EDT_MIMA(int16_t{2}, velk::to_addr(&highest), int16_t{0}, h_code);
    return handle;
}

int16_t MAF_LEER(const int16_t& flags, const int16_t& wrapped, const velk::addr32_t& value,
                 const velk::addr32_t& reference, const int16_t& length, const velk::addr32_t& target,
                 const velk::addr32_t& default_value, const int16_t& default_length) {
    const int16_t handle = new_field(empty_handler);
    // The wrapper has not taken over the wrapped field at this point, so on failure it still
    // belongs to the caller.
    if (handle < 0) return handle;
    EmptyDefinition def{flags, wrapped, value, reference, length, target, default_value, default_length};
    send_definition(handle, def);
    return handle;
}

int16_t MAF_SCHI(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& long_name,
                 const int16_t& field) {
    const int16_t handle = new_field(layer_handler);
    // Without a name the field exists but has no definition, and layer_handler answers 0 to its
    // messages.
    if (handle < 0 || name == 0) return handle;
    LayerDefinition def{flags, name, long_name, field};
    uint8_t own = 0;
    // A buffer is made only if the long field is wanted and the caller gave no memory for it.
    if ((flags & kLongField) != 0 && def.long_name == 0) {
        velk::addr32_t buffer = 0;
        if (HEAP_ALLO(kLayerLong, buffer) < 0 || buffer == 0) return handle;
        std::memset(velk::from_addr<void>(buffer), ' ', kLayerLong);
        def.long_name = buffer;
        own = 1;
    }
    send_definition(handle, def);
    int16_t count = 0;
    // Mode 1 opens the table for callers that may add layers, mode 3 for the others. A failure
    // leaves `layers` at 0, which turns off the choice.
    const int16_t layers = SHIDAT((flags & kWriteLayers) != 0 ? int16_t{1} : int16_t{3}, count);
    const int16_t h_name =
        EDT_TEXT(int16_t{0}, int16_t{kLayerName}, int16_t{2}, int16_t{7}, name, int16_t{kLayerName}, field);
    int16_t h_long = 0;
    if ((flags & kLongField) != 0) {
        const velk::addr32_t text = def.long_name;
        const int16_t options = (flags & kLongPlain) != 0 ? int16_t{0} : int16_t{7};
        h_long = EDT_TEXT(int16_t{0}, int16_t{kLayerLong}, int16_t{0}, options, text, int16_t{kLayerLong},
                          static_cast<int16_t>(field + 1));
    }
    // The pointer is taken only after all parts are made, so it need not be fetched again in
    // between.
    if (LayerRecord* r = record_at<LayerRecord>(handle)) {
        r->own_long = own;
        r->layers = layers > 0 ? layers : int16_t{0};
        r->h_name = h_name;
        r->h_long = h_long;
    }
    return handle;
}

int16_t MAF_DBEZ(const int16_t& mode, const velk::addr32_t& name, const int16_t& field) {
    // Only mode 0 creates a field; any other mode answers 0 and does nothing.
    if (mode != 0) return 0;
    const int16_t handle = new_field(style_handler);
    if (handle < 0 || name == 0) return handle;
    const int16_t table = style_table();
    // The field gets its choice options only while the line-style table has an entry to offer.
    const int16_t options = table > 0 && STB_INFO(table, int16_t{7}) > 0 ? int16_t{7} : int16_t{0};
    const int16_t h = EDT_TEXT(int16_t{0}, int16_t{kStyleName}, int16_t{6}, options, name, int16_t{kStyleName}, field);
    if (StyleRecord* r = record_at<StyleRecord>(handle)) {
        r->name = name;
        r->field = field;
        r->h_name = h;
        // From here on style_handler answers messages. The name's address and field number have to
        // be in place by then.
        r->defined = 1;
        r->chosen = 0;
    }
    return handle;
}

int16_t MAF_BLAT(const int16_t& flags, const velk::addr32_t& name, const int16_t& field) {
    const int16_t handle = new_field(sheet_handler);
    if (handle < 0 || name == 0) return handle;
    // The status starts at -1, so it counts as a failure unless BLAT_STB sets it to 0.
    int16_t table = 0, count = 0, status = -1;
    // Its status argument answers.
    (void)BLAT_STB(int16_t{0}, table, count, status);
    if (status != 0 || table <= 0) return handle;  // no sheet table: no definition
    SheetRecord* r = record_at<SheetRecord>(handle);
    if (r == nullptr) return handle;
    r->flags = flags;
    r->field = field;
    r->table = table;
    r->name = name;
    r->defined = 1;
    // A name the table lacks starts blank.
    if (sheet_position(text_at(name, kSheetName)) == 0) std::memset(velk::from_addr<void>(name), ' ', kSheetName);
    // Fills the record's entry before the parameter fields are made, so they find valid numbers in
    // it.
    read_sheet(r);
    const int16_t options = (flags & kNoCheck) != 0 ? int16_t{0} : int16_t{7};
    int16_t parts[5] = {
        EDT_TEXT(int16_t{0}, int16_t{kSheetName}, int16_t{6}, options, name, int16_t{kSheetName}, field), 0, 0, 0, 0};
    // Without this flag only the name field is made, and the other four handles stay 0.
    if ((flags & kSheetParameters) != 0) {
        const velk::addr32_t entry = velk::to_addr(r->entry);
        const int16_t shown = 0;
        parts[1] = EDT_REAL(int16_t{0}, int16_t{8}, int16_t{1}, shown, entry + kAtScale, int16_t{4},
                            static_cast<int16_t>(field + 1));
        // The angle in the project's angle unit, as the sheet table shows it.
        parts[2] = MAF_WINK(int16_t{256}, entry + kAtAngle, static_cast<int16_t>(field + 2));
        parts[3] = EDT_REAL(int16_t{0}, int16_t{6}, int16_t{1}, shown, entry + kAtWidth, int16_t{4},
                            static_cast<int16_t>(field + 3));
        parts[4] = EDT_REAL(int16_t{0}, int16_t{6}, int16_t{1}, shown, entry + kAtHeight, int16_t{4},
                            static_cast<int16_t>(field + 4));
    }
    // The handles are gathered in a local array and stored in one go, once all parts exist.
    if ((r = record_at<SheetRecord>(handle)) != nullptr) std::memcpy(r->parts, parts, sizeof parts);
    return handle;
}

int16_t MAF_MLIN(const int16_t& flags, const velk::addr32_t& name, const velk::addr32_t& description,
                 const int16_t& field) {
    const int16_t handle = new_field(macro_handler);
    if (handle < 0) return handle;
    // Only the low byte of the flags goes into the definition.
    MacroDefinition def{static_cast<int16_t>(flags & 0xFF), name, description, 0, field, 0, 0, 0};
    int16_t table = 0;
    // A failed listing does not end the routine: a table may still have come back, and the list
    // field is told through an option bit.
    const bool listed = MLIN_LISTE(table) >= 0;
    def.table = table > 0 ? table : int16_t{0};
    macro_layout() = text_number(kMacroLayout);
    const uint16_t options = listed ? kMacroListOptions : static_cast<uint16_t>(kMacroListOptions | kMacroListBroken);
    def.h_list = EDS_TAB(static_cast<int16_t>(options), static_cast<int16_t>(kMacroName), name, def.table,
                         velk::to_addr(&macro_layout()), field);
    uint8_t own = 0;
    if (def.h_list > 0 && (def.flags & kMacroDescriptionField) != 0) {
        if (def.description == 0) {
            velk::addr32_t buffer = 0;
            if (HEAP_ALLO(int16_t{kMacroDescription}, buffer) == 0 && buffer != 0) {
                std::memset(velk::from_addr<void>(buffer), ' ', kMacroDescription);
                def.description = buffer;
                own = 1;
            }
        }
        // Without memory for the description the part counts as failed with -1, which ends the
        // whole field below.
        def.h_description = def.description == 0
                                ? int16_t{-1}
                                : EDT_TEXT(int16_t{0}, static_cast<int16_t>(kMacroDescription), int16_t{0}, int16_t{0},
                                           velk::addr32_t{def.description}, static_cast<int16_t>(kMacroDescription),
                                           static_cast<int16_t>(field + 1));
    }
    const int16_t failed = def.h_list <= 0 ? def.h_list : def.h_description < 0 ? def.h_description : int16_t{0};
    // Sent even if a part failed, because only the record's definition lets delete_macro_parts
    // release the other parts and the table.
    send_definition(handle, def);
    // Must be set before the deletion below, or the buffer allocated here would not be freed.
    if (MacroRecord* r = record_at<MacroRecord>(handle)) r->own_description = own;
    if (failed < 0) {
        // Deleting the field releases its parts, its buffer and the table.
        POZ_LOE(handle);
        return failed;
    }
    return handle;
}
