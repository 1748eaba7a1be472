// Choice fields, list wrappers and their drop-down list. A choice field
// never writes a code that is not in its table: the variable is written only
// when the field is left with a display that names an entry (or when a list
// or a click chose one). Every copy into the display is cut to its length.
#include "velk/choice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "choice_internal.h"
#include "dialogs_internal.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/remember.h"
#include "velk/texts.h"

namespace velk::choice {
namespace {

using velk::edit::kChanged;
using velk::edit::kChangedSinceFocus;
using velk::edit::kEnabled;
using velk::edit::kFocus;
using velk::edit::kSelectAll;

// These bits live in the record's mode; EDK_TAB translates the caller's flags into them, so the
// two sets of values need not agree.
constexpr uint16_t kModeOwned = 0x01, kModeOneBit = 0x02, kModeBlankUnknown = 0x04;
// Not an address: a default address of all ones makes kFldDefault store code 0 instead of copying
// from memory.
constexpr addr32_t kClearDefault = 0xFFFFFFFFu;
// Screen line i of the list answers a click with 1001 + i, and drop_down turns that back into an
// entry number.
constexpr int16_t kLineCode = 1001, kBarCode = 1200;
constexpr int16_t kListWait = 164;
constexpr int16_t kScreenColumns = 80;

#pragma pack(push, 2)
// Everything from field onward is filled by one raw copy of a definition, so the order and packing
// of the members are part of the interface. The display characters lie directly behind the fixed
// part and are not covered by that copy.
struct ChoiceRecord {
    screen::PozHeader head;
    int16_t field;
    int16_t row, column;
    int16_t length;
    addr32_t variable;
    // Zero means that no default is known. kFldDefine resets it, so kFldDefaultAt has to come
    // after the definition.
    addr32_t default_address;
    uint16_t saved;
    uint16_t mode;
    // Points to count entries of entry_length bytes, each a 16-bit little-endian code followed by
    // its text without a terminating zero.
    addr32_t table;
    int16_t count;
    int16_t entry_length;
    uint16_t state;
    int16_t typing;
    int16_t help[2];
    // display (length characters)
};
// Stands in front of another field object and passes messages on to it, adding the list. With text
// above 0 the entries come from that text and table and count are not used.
struct WrapperRecord {
    screen::PozHeader head;
    int16_t row, column;
    int16_t switch_offset;
    int16_t switch_key;
    int16_t text;
    addr32_t table;
    int16_t count;
    int16_t entry_length;
    // Upper limit for the characters of a chosen entry that are handed on; run_list also cuts it
    // to what the entry holds.
    int16_t transfer;
    uint16_t options;
    int16_t field;
    int16_t wrapped;
    int16_t focus;  // 1 while the wrapped field has the focus
    int16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(ChoiceRecord) == 46, "choice field record layout");
static_assert(sizeof(WrapperRecord) == 40, "list wrapper record layout");
constexpr int32_t kChoiceFixed = sizeof(ChoiceRecord);
// The part of the record that a definition may overwrite: 46 bytes less the 10 of the header leave
// 36. The wrapper's is 40 - 10 = 30.
constexpr int32_t kChoiceDefinition = kChoiceFixed - static_cast<int32_t>(sizeof(screen::PozHeader));
constexpr int32_t kWrapperDefinition = sizeof(WrapperRecord) - static_cast<int32_t>(sizeof(screen::PozHeader));

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
// Message arguments point to a cell that holds the address, not to the data itself; a null
// argument counts as address 0.
addr32_t address_in(const void* p) { return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p); }

void protocol_values(int16_t n, std::initializer_list<int32_t> values) {
    // A trace line that cannot have its memory is left out: the field or
    // list works the same without it.
    try {
        std::string line = dialogs::text_line(n);
        for (int32_t v : values) {
            // Eight columns are only a minimum: -2147483648 takes 11 characters and still fits
            // with its terminating zero.
            char number[16];
            std::snprintf(number, sizeof number, "%8d", static_cast<int>(v));
            line += number;
        }
        velk::texts::protocol_line(line);
    } catch (const std::bad_alloc&) {}
}

// ---- choice field ----

char* display(ChoiceRecord* r) { return reinterpret_cast<char*>(r + 1); }
// With 6-byte entries, entry 3 starts at byte 12. The number is not checked here, so callers keep
// it within 1 to count.
const char* entry(const ChoiceRecord* r, int i) {  // from 1
    return from_addr<char>(r->table) + static_cast<std::ptrdiff_t>(i - 1) * r->entry_length;
}
// Read byte by byte, because an odd entry_length puts every second entry at an odd distance from
// the table's start.
uint16_t entry_code(const ChoiceRecord* r, int i) { return get_le16(reinterpret_cast<const uint8_t*>(entry(r, i))); }
// The entry without its two code bytes, cut to the display: 22-byte entries in a display of 10
// give 10, 6-byte entries in the same display give 4.
int16_t text_length(const ChoiceRecord* r) {
    return std::clamp<int16_t>(static_cast<int16_t>(r->entry_length - 2), 0, r->length);
}
// Must hold before an entry is touched. An entry_length of 2 would leave a code with no text to
// show or to search.
bool usable(const ChoiceRecord* r) { return r->table != 0 && r->count > 0 && r->entry_length > 2; }

// A field without a variable reads as code 0. In one-bit mode only bit 0 of the first byte counts,
// so a byte of 3 reads as 1.
uint16_t read_code(const ChoiceRecord* r) {
    if (r->variable == 0) return 0;
    const uint8_t* v = from_addr<uint8_t>(r->variable);
    if ((r->mode & kModeOneBit) != 0) return v[0] & 1;
    return get_le16(v);
}
void write_code(const ChoiceRecord* r, uint16_t code) {
    if (r->variable == 0) return;
    uint8_t* v = from_addr<uint8_t>(r->variable);
    // One-bit variables are a single byte, so a 16-bit write would also change the byte behind it.
    if ((r->mode & kModeOneBit) != 0)
        v[0] = static_cast<uint8_t>(code);
    else
        put_le16(v, code);
}

void show_entry(ChoiceRecord* r, int i) {
    // Blanking first keeps the end of a longer text from staying visible behind a shorter one;
    // entry number 0 simply leaves the display blank.
    std::memset(display(r), ' ', static_cast<size_t>(r->length));
    if (i > 0) std::memcpy(display(r), entry(r, i) + 2, static_cast<size_t>(text_length(r)));
}

// Shows the variable's entry; the answer is its number (0: none shown).
int16_t load(ChoiceRecord* r) {
    std::memset(display(r), ' ', static_cast<size_t>(r->length));
    if (!usable(r)) return 0;
    const uint16_t code = read_code(r);
    // The counter is wider than count, so a table of 32767 entries still ends the loop instead of
    // overflowing it.
    for (int32_t i = 1; i <= r->count; ++i) {
        if (entry_code(r, i) == code) {
            show_entry(r, i);
            return i;
        }
    }
    // The code is in no entry. Depending on the mode the display stays blank or shows entry 1; the
    // variable keeps its unknown code either way.
    if ((r->mode & kModeBlankUnknown) != 0) return 0;
    show_entry(r, 1);
    return 1;
}

// The first entry whose text begins with the `n` characters of `prefix`
// (case ignored); 0 when none does.
int16_t search(const ChoiceRecord* r, const char* prefix, int16_t n) {
    // A prefix longer than the visible text cannot match, and the check also keeps the comparison
    // from reading past the entry.
    if (!usable(r) || n > text_length(r)) return 0;
    for (int32_t i = 1; i <= r->count; ++i) {
        const char* t = entry(r, i) + 2;
        int16_t k = 0;
        while (k < n && velk::upper_umlaut(t[k]) == velk::upper_umlaut(prefix[k])) ++k;
        // An empty prefix matches at once and so gives entry 1.
        if (k == n) return i;
    }
    return 0;
}

// Compares the full display length and expects blanks where the entry's text has ended: a
// two-character text in a display of 4 matches "JA  " but not "JAX ".
bool shows(ChoiceRecord* r, int16_t i) {
    const char* t = entry(r, i) + 2;
    const int16_t n = text_length(r);
    int16_t k = 0;
    while (k < r->length && velk::upper_umlaut(k < n ? t[k] : ' ') == velk::upper_umlaut(display(r)[k])) ++k;
    return k == r->length;
}

// The entry whose whole text is the display (case ignored), the variable's
// own entry first: a display shorter than the texts may name several.
int16_t match_whole(ChoiceRecord* r) {
    if (!usable(r)) return 0;
    // If two texts both read "Nor" in a display of 3 and the variable holds the second one's code,
    // the first pass finds that second entry, and leaving the field does not move the variable to
    // the first.
    const uint16_t code = read_code(r);
    for (int32_t i = 1; i <= r->count; ++i)
        if (entry_code(r, i) == code && shows(r, i)) return i;
    // With no match for the variable's own code, the lowest-numbered entry that fits the display
    // wins.
    for (int32_t i = 1; i <= r->count; ++i)
        if (shows(r, i)) return i;
    return 0;
}

// Declared early because the functions below already call Base's helpers, while ChoiceKind itself
// needs those functions to be defined first.
struct ChoiceKind;
using Base = TypedField<ChoiceRecord, ChoiceKind>;

void choose_from_list(ChoiceRecord* r) {
    if (!usable(r)) return;
    const int16_t current = std::max<int16_t>(load(r), 1);
    // The list skips the two code bytes and shows the entry's whole text, even where the field's
    // display is shorter.
    const int16_t chosen = drop_down(r->row, r->column, from_addr<char>(r->table), r->count, r->entry_length,
                                     int16_t{2}, static_cast<int16_t>(r->entry_length - 2), current);
    if (chosen < 1) return;
    // The variable must be written before load, which builds the display from it.
    write_code(r, entry_code(r, chosen));
    load(r);
    Base::mark_changed(r);
}

// The choice field's own keys: help, the list and the one-bit switch.
bool more_keys(ChoiceRecord* r, int16_t& k) {
    if (k == screen::kKeyHelp) {
        // Without a help number the key is left unchanged and reported as not handled.
        if (r->help[0] < 1) return false;
        dialogs::show_help(r->help[0], r->help[1]);
        return true;
    }
    // The key becomes 1000 whether or not an entry was chosen, and the answer false lets the
    // caller go on with that replaced key.
    if (k == 2000 + r->field || k == screen::kKeyF2) {
        choose_from_list(r);
        k = 1000;
        return false;
    }
    // Only a one-bit field reacts to this code: a nonzero state becomes 0, zero becomes 1, and the
    // display follows from the variable.
    if (k == 1000 + r->field && (r->mode & kModeOneBit) != 0) {
        write_code(r, read_code(r) != 0 ? 0 : 1);
        load(r);
        Base::mark_changed(r);
        k = 1000;
        return false;
    }
    return false;
}

// The answer is the field's state, and a set kFocus in it means that the field refuses to be left.
// That happens when the display names no entry; the variable is then untouched and the display
// stays for correction.
int32_t leave(ChoiceRecord* r) {
    const int16_t found = match_whole(r);
    if (found == 0) {
        BEEP();
        return r->state | kFocus;
    }
    // Merely passing through must not write: an unknown code may be displayed as entry 1, and
    // without this test it would be replaced by that entry's code.
    if ((r->state & kChangedSinceFocus) != 0) write_code(r, entry_code(r, found));
    r->state &= static_cast<uint16_t>(~(kFocus | kSelectAll));
    // Comes after the write, so the display takes the entry's own spelling; loading first would
    // bring back the old value.
    load(r);
    Base::show(r);
    return r->state;
}

// The functions Base calls for this kind of field. The choice:: prefix is needed, since a plain
// call to load inside the struct would find the member itself and recurse.
struct ChoiceKind {
    static char* display(ChoiceRecord* r) { return choice::display(r); }
    static int16_t load(ChoiceRecord* r) { return choice::load(r); }
    static int16_t search(ChoiceRecord* r, const std::string& prefix) {
        return choice::search(r, prefix.data(), static_cast<int16_t>(prefix.size()));
    }
    static void show_found(ChoiceRecord* r, int16_t i) { show_entry(r, i); }
    static bool more_keys(ChoiceRecord* r, int16_t& k) { return choice::more_keys(r, k); }
    static int32_t leave(ChoiceRecord* r) { return choice::leave(r); }
};

int32_t choice_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<ChoiceRecord*>(record);
    // Base sees every message first; the switch below handles just those it does not answer.
    if (int32_t answer = 0; Base::message(r, message, a, b, answer)) return answer;
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        // The length counts without its sign: 20 and -20 both give 46 + 20 = 66 bytes.
        case screen::kPozMsgSize: return kChoiceFixed + std::abs(static_cast<int32_t>(arg16(b)));
        case screen::kPozMsgDeleted:
            // A table is freed with the field only if the field owns it; any other table still
            // belongs to the caller.
            if ((r->mode & kModeOwned) != 0 && r->table != 0) {
                const addr32_t owned = r->table;
                HEAP_FREE(owned);
            }
            r->table = 0;
            return 0;
        case velk::msg::kFldHelp: {
            const addr32_t at = address_in(a);
            if (at != 0) std::memcpy(r->help, from_addr<void>(at), sizeof r->help);
            return 0;
        }
        case velk::msg::kFldDefault:
            if (r->variable == 0 || r->default_address == 0) return 0;
            // A real default address is copied from directly, one byte in one-bit mode and two
            // otherwise. Only the variable changes here, not the display.
            if (r->default_address == kClearDefault)
                write_code(r, 0);
            else
                std::memmove(from_addr<void>(r->variable), from_addr<void>(r->default_address),
                             (r->mode & kModeOneBit) != 0 ? 1 : 2);
            return 0;
        case velk::msg::kFldSave: r->saved = read_code(r); return 0;
        case velk::msg::kFldRestore:
            if (r->variable != 0) {
                uint8_t* v = from_addr<uint8_t>(r->variable);
                if ((r->mode & kModeOneBit) != 0)
                    v[0] = static_cast<uint8_t>(r->saved);
                else
                    put_le16(v, r->saved);
            }
            return 0;
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            // Limits the copy to the 36 bytes behind the header, so a longer definition cannot run
            // into the display characters.
            const int32_t n = std::clamp<int32_t>(arg16(b), 0, kChoiceDefinition);
            if (at != 0) std::memcpy(&r->field, from_addr<void>(at), static_cast<size_t>(n));
            // Whatever the definition carried in this place is discarded; a default address is
            // accepted only through kFldDefaultAt.
            r->default_address = 0;
            return 0;
        }
        case velk::msg::kFldDefaultAt: r->default_address = address_in(a); return 0;
        default: return 0;
    }
}

// ---- list wrapper ----

// Runs the list: mode 0 hands the entry's text to the wrapped field, mode 1
// copies it to the address held by `a` (at most `b` characters). Result:
// the chosen line, or its code with coded entries; 0 when cancelled.
int16_t run_list(WrapperRecord* r, int16_t mode, void* a, void* b) {
    protocol_values(kTxtWrapList, {r->count, r->entry_length});
    addr32_t block = 0;
    int16_t count = r->count;
    const char* entries = from_addr<char>(r->table);
    // The list works on a heap copy of the text, which is released below whether an entry was
    // chosen or not.
    if (r->text > 0) {
        addr32_t at = 0;
        int16_t length = 0;
        PTIND(r->text, at, length);
        protocol_values(kTxtWrapText, {r->text, length});
        if (at == 0 || length <= 0 || r->entry_length < 1) return 0;
        if (HEAP_ALLO4(int32_t{length}, block) != 0) return 0;
        std::memcpy(from_addr<void>(block), from_addr<void>(at), static_cast<size_t>(length));
        entries = from_addr<char>(block);
        // An incomplete entry at the end is dropped: 50 bytes of 12-byte entries give 4 lines.
        count = static_cast<int16_t>(length / r->entry_length);
    }
    int16_t result = 0;
    if (entries != nullptr && count > 0 && r->entry_length > 0) {
        const bool coded = (r->options & kCodedEntries) != 0;
        // Entries are cut to 78 columns, and coded ones then lose the two code bytes: a coded
        // entry of 100 bytes shows 76 characters, one of 40 shows 38.
        int16_t width = std::min<int16_t>(r->entry_length, kScreenColumns - 2);
        if (coded) width = static_cast<int16_t>(width - 2);
        const int16_t skip = coded ? int16_t{2} : int16_t{0};
        const int16_t chosen =
            width > 0 ? drop_down(r->row, r->column, entries, count, r->entry_length, skip, width, int16_t{1})
                      : int16_t{0};
        if (chosen > 0) {
            const char* e = entries + static_cast<std::ptrdiff_t>(chosen - 1) * r->entry_length;
            result = coded ? static_cast<int16_t>(get_le16(reinterpret_cast<const uint8_t*>(e))) : chosen;
            const int16_t available = static_cast<int16_t>(r->entry_length - skip);
            // A coded 12-byte entry holds 10 characters of text, so a transfer of 20 is cut to 10.
            const int16_t n = std::clamp<int16_t>(r->transfer, 0, available);
            if (mode == 0) {
                dialogs::send_address(velk::msg::kFldSetText, r->wrapped, e + skip, n);
            } else {
                const addr32_t to = address_in(a);
                // The caller's limit can only shorten the copy further. No terminating zero is
                // added.
                const int16_t m = std::clamp<int16_t>(arg16(b), 0, n);
                if (to != 0) std::memcpy(from_addr<void>(to), e + skip, static_cast<size_t>(m));
            }
        }
    }
    // Has to wait until the text was handed over, because the chosen entry may lie inside this
    // block.
    if (block != 0) HEAP_FREE(block);
    return result;
}

// Most messages end at the wrapped field, whose answer is returned. The wrapper steps in to note
// position and focus, to add its switch, and to turn the list keys into a list.
int32_t wrapper_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<WrapperRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: std::memset(&r->row, 0, static_cast<size_t>(kWrapperDefinition)); return 0;
        case screen::kPozMsgSize: return sizeof(WrapperRecord);
        // Not passed on: deleting the wrapper leaves the wrapped object in existence.
        case screen::kPozMsgDeleted: return 0;
        case velk::msg::kFldPosition: {
            const int32_t answer = POZ_CALL(message, r->wrapped, a, b);
            const addr32_t at = address_in(a);
            // The message may concern another field number; only the wrapper's own position is
            // noted, as the place where the list opens.
            if (arg16(b) == r->field && at != 0) {
                r->row = from_addr<int16_t>(at)[0], r->column = from_addr<int16_t>(at)[1];
                r->switch_offset = static_cast<int16_t>(dialogs::send(velk::msg::kFldWidth, r->wrapped) + 1);
            }
            return answer;
        }
        case velk::msg::kFldBind: {
            const int32_t answer = POZ_CALL(message, r->wrapped, a, b);
            // The wrapped field is asked first, because its answer tells whether the field is
            // enabled; a disabled one gets no switch.
            if (arg16(b) == r->field && (answer & kEnabled) != 0) {
                r->switch_key = static_cast<int16_t>(2000 + r->field);
                const int16_t kind = 2, own = r->head.handle, field = r->field;
                MSK_SCHALT(int16_t{108}, kind, own, field);
            }
            return answer;
        }
        case velk::msg::kFldButtons: {
            const int16_t kind = 2, own = r->head.handle, field = r->field;
            MSK_SCHALT(int16_t{109}, kind, own, field);
            return POZ_CALL(message, r->wrapped, a, b);
        }
        case velk::msg::kFldEnter:
            // Records whether the entered field is this one; the list keys work only while this is
            // set.
            r->focus = arg16(b) == r->field ? int16_t{1} : int16_t{0};
            return POZ_CALL(message, r->wrapped, a, b);
        case velk::msg::kFldKey: {
            const int16_t k = arg16(b);
            // Outside the focus the same keys go on to the wrapped field like any other.
            if (r->focus != 0 && (k == screen::kKeyF2 || k == r->switch_key || k == 2000 + r->field)) {
                run_list(r, 0, nullptr, nullptr);
                *static_cast<int16_t*>(b) = 0;
                // The key is cleared as used up, and the caller gets the wrapped field's state,
                // since the number of the chosen line would be no valid answer to a key message.
                return dialogs::send(velk::msg::kFldState, r->wrapped);
            }
            return POZ_CALL(message, r->wrapped, a, b);
        }
        case velk::msg::kFldLeave:
        case velk::msg::kFldCancel: {
            const int32_t answer = POZ_CALL(message, r->wrapped, a, b);
            // The wrapped field may refuse to be left, as a choice field does when its text names
            // no entry. The focus mark then stays, and the list can still be opened.
            if ((answer & kFocus) == 0) r->focus = 0;
            return answer;
        }
        // The wrapper reports two columns more than the wrapped field to leave room beside it.
        case velk::msg::kFldWidth: return dialogs::send(velk::msg::kFldWidth, r->wrapped) + 2;
        case velk::msg::kChoList: return run_list(r, 1, a, b);
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            const int32_t n = std::clamp<int32_t>(arg16(b), 0, kWrapperDefinition);
            if (at != 0) std::memcpy(&r->row, from_addr<void>(at), static_cast<size_t>(n));
            return 0;
        }
        // Replaces the list without copying it, so the entries must stay in place as long as the
        // wrapper may open them.
        case velk::msg::kChoTable:
            r->table = address_in(a);
            r->count = arg16(b);
            return 0;
        default: return POZ_CALL(message, r->wrapped, a, b);
    }
}

// Answers the new object's handle, or the negative value if none could be made. Row, column and
// focus start at 0 and are filled in by later messages.
int16_t make_wrapper(int16_t text, addr32_t table, int16_t count, int16_t entry_length, int16_t transfer,
                     uint16_t options, int16_t wrapped, int16_t field) {
    const PozHandler h = wrapper_handler;
    const int16_t reserved = 0, flags = 2, window = 0, size = 0;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    WrapperRecord d{};
    d.switch_key = static_cast<int16_t>(2000 + field);
    d.text = text;
    d.table = table;
    d.count = count;
    d.entry_length = entry_length;
    d.transfer = transfer;
    d.options = options;
    d.field = field;
    d.wrapped = wrapped;
    dialogs::send_address(200, handle, &d.row, static_cast<int16_t>(kWrapperDefinition));
    return handle;
}

// The remembered lists' list field: the position argument is a cell with
// the wrapped field's handle, the word a cell with the field number.
int16_t remembered_list(void* position, void* word, const char* entries, int16_t count, int16_t width) {
    const int16_t wrapped = arg16(position), field = arg16(word);
    // Uncoded entries with the full width as transfer: the whole line goes into the field, and the
    // entries are used where they are.
    return make_wrapper(0, to_addr(entries), count, width, width, 0, wrapped, field);
}

// The object below sets the hook during static initialisation and takes it back when the program
// ends, so no call is needed for it.
struct RegisterListField {
    RegisterListField() { velk::remember::set_list_field_hook(remembered_list); }
    ~RegisterListField() { velk::remember::set_list_field_hook(nullptr); }
};
const RegisterListField g_list_field;

// Paints the visible part, entry first at the top. Each line is filled to its full width with
// blanks, so scrolling leaves no remains of longer texts.
void draw_lines(const char* entries, int16_t entry_length, int16_t skip, int16_t width, int16_t columns, int32_t first,
                int32_t current, int16_t lines, int16_t count) {
    for (int16_t i = 0; i < lines; ++i) {
        const int32_t n = first + i;
        std::string line(static_cast<size_t>(columns), ' ');
        if (n <= count) {
            const char* e = entries + static_cast<std::ptrdiff_t>(n - 1) * entry_length + skip;
            // Column 0 stays blank, which leaves columns - 1 characters; the limit keeps the copy
            // inside the line.
            std::memcpy(line.data() + 1, e, static_cast<size_t>(std::min<int16_t>(width, columns - 1)));
        }
        if (n == current)
            BTEXTF(i, int16_t{0}, int16_t{25}, line.data(), columns);
        else
            BTEXT(i, int16_t{0}, line.data(), columns);
    }
}

}  // namespace

// Runs its own key loop and answers the chosen entry from 1, or 0 if it was cancelled or could not
// open. The entries must stay in place until it returns.
int16_t drop_down(int16_t row, int16_t column, const char* entries, int16_t count, int16_t entry_length, int16_t skip,
                  int16_t width, int16_t current) {
    protocol_values(kTxtList, {count, entry_length});
    if (entries == nullptr || count < 1 || width < 1) return 0;
    const int16_t lines = std::min(count, kMaxLines);
    const bool bar = count > kMaxLines;
    // One blank column on either side of the text; the frame adds another two columns to the outer
    // size.
    const int16_t columns = static_cast<int16_t>(width + 2);
    int16_t top = 0, left = 0, below = static_cast<int16_t>(row + 1), at = column;
    ABSCUR(int16_t{2}, top, left, below, at);
    // Moves the frame one column left of the field, but never beyond the screen's edge.
    left = static_cast<int16_t>(std::max(left - 1, 0));
    const int16_t outer_height = static_cast<int16_t>(lines + 2), outer_width = static_cast<int16_t>(columns + 2);
    WINPOS(int16_t{1}, top, left, outer_height, outer_width);
    const int16_t colour = 3, framed = screen::kOptFramed;
    if (SWIND(static_cast<int16_t>(top + 1), static_cast<int16_t>(left + 1), lines, columns, colour, framed) < 0)
        return 0;
    TASTEB(int16_t{0}, int16_t{3}, int16_t{12});
    // The scroll bar takes the last column, so texts 20 wide give 22 columns, of which 21 are
    // drawn and clickable.
    const int16_t per_row = 0x0501, zero = 0, line_width = static_cast<int16_t>(bar ? columns - 1 : columns);
    TASTDEF(per_row, zero, zero, lines, line_width, kLineCode);
    int16_t scroll = 0;
    if (bar) {
        scroll = SCB_NEU(int16_t{0}, zero, static_cast<int16_t>(columns - 1), lines, kBarCode);
        SCB_AKT(int16_t{2}, scroll, int32_t{lines});
        SCB_AKT(int16_t{1}, scroll, int32_t{count});
    }
    int32_t first = 1, now = std::clamp<int32_t>(current, 1, count);
    // Opens with the current entry in view: with 10 lines and entry 15 current, the list starts at
    // 6 and shows 15 at the bottom.
    if (now > lines) first = now - lines + 1;
    if (scroll > 0) SCB_AKT(int16_t{3}, scroll, first), SCB_AKT(int16_t{4}, scroll, now);
    // Negative means undecided, because 0 already stands for a cancelled list.
    int16_t result = -1;
    while (result < 0) {
        draw_lines(entries, entry_length, skip, width, line_width, first, now, lines, count);
        TASTMARK(int16_t{5}, static_cast<int16_t>(kLineCode + now - first));
        protocol_values(kTxtListMark, {});
        int16_t key = INKEY(kListWait);
        dialogs::protocol_value(kTxtListKey, key);
        // A key that the scroll bar has dealt with goes straight to the next drawing and is not
        // interpreted again below.
        if (scroll > 0 && SCB_POS(key, scroll, first, now) > 0) continue;
        const int16_t k = static_cast<int16_t>(std::abs(key));
        if (k == screen::kKeyEscape) {
            result = 0;
        } else if (k == screen::kKeyEnter) {
            result = static_cast<int16_t>(now);
        } else if (k == screen::kKeyUp && now > 1) {
            --now;
        } else if (k == screen::kKeyDown && now < count) {
            // A click chooses at once, without Enter: with the list starting at entry 6, code 1003
            // is the third line and gives entry 8.
            ++now;
        } else if (k >= kLineCode && k < kLineCode + lines && first + (k - kLineCode) <= count) {
            result = static_cast<int16_t>(first + (k - kLineCode));
        }
        // Scrolls by no more than needed: with 10 lines from entry 6, moving down to 16 makes 7
        // the first line.
        if (now < first) first = now;
        if (now >= first + lines) first = now - lines + 1;
    }
    RWIND();
    dialogs::protocol_value(kTxtListEnd, result);
    return result;
}

}  // namespace velk::choice

using namespace velk::choice;
using velk::addr32_t;

// Answers the field's handle or a negative value. On failure the table remains the caller's, even
// with kOwnedTable set; on success that flag hands it to the field.
int16_t EDK_TAB(const int16_t& flags, const int16_t& display, const addr32_t& variable, const addr32_t& table,
                const int16_t& count, const int16_t& entry_length, const int16_t& field) {
    if (count < 1 || entry_length < 1 || display < 1) return -1;
    const PozHandler h = choice_handler;
    const int16_t reserved = 0, obj_flags = 2, window = 0, size = static_cast<int16_t>(-display);
    const int16_t handle = POZ_NEU(reserved, h, obj_flags, window, size);
    if (handle < 0) return handle;
    ChoiceRecord d{};
    d.field = field;
    d.length = display;
    d.variable = variable;
    d.mode = static_cast<uint16_t>(((flags & kBlankUnknown) != 0 ? kModeBlankUnknown : 0) |
                                   ((flags & kOneBit) != 0 ? kModeOneBit : 0) |
                                   ((flags & kOwnedTable) != 0 ? kModeOwned : 0));
    d.table = table;
    d.count = count;
    d.entry_length = entry_length;
    d.state = (flags & kDisabled) != 0 ? uint16_t{0} : kEnabled;
    d.typing = 1;
    // A field without its definition would show nothing: it is not made
    // (the caller keeps its table).
    addr32_t rec = 0;
    const int16_t defined = velk::dialogs::send_address(200, handle, &d.field, static_cast<int16_t>(kChoiceDefinition));
    if (POZ_ZEIG(handle, rec) < 0 || rec == 0 || defined < 0) {
        // Deleting the object would otherwise free an owned table, and EDK_PTX frees the same
        // block again when it gets a negative handle.
        if (rec != 0) velk::from_addr<ChoiceRecord>(rec)->table = 0;
        POZ_LOE(handle);
        return -1;
    }
    // The definition covers only the fixed part, so the characters behind it are blanked
    // separately.
    std::memset(velk::from_addr<ChoiceRecord>(rec) + 1, ' ', static_cast<size_t>(display));
    return handle;
}

// Builds the table from a text: 50 bytes with entries of 12 give 4 entries, and a text shorter
// than one entry makes no field.
int16_t EDK_PTX(const int16_t& flags, const int16_t& display, const addr32_t& variable, const int16_t& text,
                const int16_t& entry_length, const int16_t& field) {
    addr32_t at = 0;
    int16_t length = 0;
    PTIND(text, at, length);
    protocol_values(kTxtPtxIndex, {text, static_cast<int32_t>(at), length});
    if (at == 0 || length <= 0 || entry_length < 1) return -1;
    const auto count = static_cast<int16_t>(length / entry_length);
    if (count < 1) return -1;
    addr32_t copy = 0;
    if (HEAP_ALLO4(int32_t{length}, copy) != 0) return -1;
    std::memcpy(velk::from_addr<void>(copy), velk::from_addr<void>(at), static_cast<size_t>(length));
    // Makes the field release the copy when it is deleted; if no field comes about, the copy is
    // freed here instead.
    const auto owned = static_cast<int16_t>(flags | kOwnedTable);
    const int16_t handle = EDK_TAB(owned, display, variable, copy, count, entry_length, field);
    if (handle < 0) HEAP_FREE(copy);
    return handle;
}

int16_t MAF_JANE(const int16_t& flags, const addr32_t& variable, const int16_t&, const int16_t& field) {
    // The bit is added, not or-ed, so the caller must pass flags without kOneBit. Entries of 6
    // bytes hold the code and exactly the 4 characters displayed.
    const auto f = static_cast<int16_t>(flags + kOneBit);
    return EDK_PTX(f, int16_t{4}, variable, kYesNoText, int16_t{6}, field);
}

// The table is not copied and must outlive the wrapper, or be replaced through kChoTable.
int16_t EDL_TAB(const int16_t&, const addr32_t& table, const int16_t& count, const int16_t& entry_length,
                const int16_t& transfer, const uint16_t& options, const int16_t& wrapped, const int16_t& field) {
    return make_wrapper(0, table, count, entry_length, transfer, options, wrapped, field);
}

// The text is looked up anew each time the list opens, not here; a text that is not found then
// gives the result 0.
int16_t EDL_PTX(const int16_t&, const int16_t& text, const int16_t& entry_length, const int16_t& transfer,
                const uint16_t& options, const int16_t& wrapped, const int16_t& field) {
    return make_wrapper(text, 0, 0, entry_length, transfer, options, wrapped, field);
}
