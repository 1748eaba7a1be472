// Table key fields: the variable holds the key of a record of a status
// table. The user types the beginning of a key, steps through the records
// or picks one in the table editor. The variable is only ever written with
// a key that is in the table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "choice_internal.h"
#include "dialogs_internal.h"
#include "runtime/text.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace velk::choice {
namespace {

using velk::edit::kChanged;
using velk::edit::kChangedSinceFocus;
using velk::edit::kEnabled;
using velk::edit::kFocus;
using velk::edit::kSelectAll;

constexpr uint16_t kOwnFlags = kNoSearchOnDefine | kNoTableSwitch | kStepKeys | kPreparedLayout | kTakeTyped;

#pragma pack(push, 2)
struct KeyRecord {
    screen::PozHeader head;
    int16_t field;
    int16_t row, column;
    int16_t length;
    addr32_t variable;
    addr32_t key;  // work buffer of key length bytes
    int16_t table;
    int16_t key_type, key_length, record_length, key_offset;
    int16_t position;
    addr32_t layout;
    uint16_t flags;
    addr32_t record;
    uint16_t state;
    int16_t typing;
    int16_t reload;  // the owner set the variable: shown again at the next key
    // display (length characters)
};
#pragma pack(pop)
constexpr int32_t kFixed = sizeof(KeyRecord);
constexpr int32_t kDefinition = kFixed - static_cast<int32_t>(sizeof(screen::PozHeader));

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
addr32_t address_in(const void* p) { return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p); }

char* display(KeyRecord* r) { return reinterpret_cast<char*>(r + 1); }
int16_t count(const KeyRecord* r) { return std::max<int16_t>(STB_INFO(r->table, int16_t{7}), 0); }

std::string key_text(const KeyRecord* r, const uint8_t* key) { return key_as_text(r->key_type, r->key_length, key); }

void show_text(KeyRecord* r, const std::string& t) {
    std::memset(display(r), ' ', static_cast<size_t>(r->length));
    std::memcpy(display(r), t.data(), std::min<size_t>(t.size(), static_cast<size_t>(r->length)));
}

// Reads record n into the record buffer; its key on success.
const uint8_t* read_record(KeyRecord* r, int16_t n) {
    const addr32_t buffer = r->record;  // packed field: no reference to it
    if (n < 1 || n > count(r) || STB_LES(r->table, n, buffer) < 0) return nullptr;
    return from_addr<uint8_t>(r->record) + r->key_offset;
}

// Looks the variable's key up; a key that is not present leaves the
// position on the record at the insertion place.
void look_up(KeyRecord* r) {
    if (r->variable == 0) return;
    std::memcpy(from_addr<void>(r->key), from_addr<void>(r->variable), static_cast<size_t>(r->key_length));
    int16_t p = 0;
    const addr32_t key = r->key;
    const int16_t rc = STB_ESUCH(r->table, key, p);
    if (rc != 0 && rc != block::kStbNotFound) return;
    r->position = std::clamp<int16_t>(p, 1, std::max<int16_t>(count(r), 1));
    if (rc != 0) read_record(r, r->position);
}

// Shows the variable's key; the answer is the position looked up.
int16_t load(KeyRecord* r) {
    std::memset(display(r), ' ', static_cast<size_t>(r->length));
    if (r->variable == 0) return r->position;
    look_up(r);
    show_text(r, key_text(r, from_addr<uint8_t>(r->variable)));
    return r->position;
}

bool begins_with(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (velk::upper_umlaut(text[i]) != velk::upper_umlaut(prefix[i])) return false;
    return true;
}

// The first record whose key begins with `prefix` (case ignored), or whose
// key is exactly `prefix` with `whole`; 0 when none.
int16_t search(KeyRecord* r, const std::string& prefix, bool whole) {
    const int16_t n = count(r);
    for (int32_t i = 1; i <= n; ++i) {
        const uint8_t* key = read_record(r, i);
        if (key == nullptr) return 0;
        std::string t = key_text(r, key);
        if (whole) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (t.size() == prefix.size() && begins_with(t, prefix)) return i;
        } else if (begins_with(t, prefix)) {
            return i;
        }
    }
    return 0;
}

struct KeyKind;
using Base = TypedField<KeyRecord, KeyKind>;

// Takes record n's key into the variable.
bool take(KeyRecord* r, int16_t n) {
    const uint8_t* key = read_record(r, n);
    if (key == nullptr || r->variable == 0) return false;
    std::memcpy(from_addr<void>(r->variable), key, static_cast<size_t>(r->key_length));
    r->position = n;
    load(r);
    Base::mark_changed(r);
    return true;
}

void table_editor(KeyRecord* r) {
    if (r->layout == 0) return;
    const int16_t options = velk::table::kChoose;
    int16_t current = std::max<int16_t>(r->position, 1);
    int16_t rc = 0;
    if ((r->flags & kPreparedLayout) != 0) {
        rc = STB_TEDLVS(options, r->table, *from_addr<LvsControl>(r->layout), current);
    } else {
        const int16_t layout = *from_addr<int16_t>(r->layout);
        rc = STB_TED(options, r->table, layout, current);
    }
    if (rc == 13) take(r, current);
}

// The key field's own keys: stepping and the table editor.
bool more_keys(KeyRecord* r, int16_t& k) {
    if ((k == screen::kKeyPageUp || k == screen::kKeyPageDown) && (r->flags & kStepKeys) != 0) {
        look_up(r);
        if (!take(r, static_cast<int16_t>(r->position + (k == screen::kKeyPageUp ? -1 : 1)))) BEEP();
        r->typing = 1;
        return true;
    }
    if ((k == 2000 + r->field || k == screen::kKeyF2) && (r->flags & kNoTableSwitch) == 0) {
        table_editor(r);
        k = 1000;
    }
    return false;
}

// Leaving takes the shown key when the user changed it; a display that
// names no key keeps the focus.
int32_t leave(KeyRecord* r) {
    if ((r->state & kChangedSinceFocus) != 0) {
        std::string t(display(r), static_cast<size_t>(r->length));
        while (!t.empty() && t.back() == ' ') t.pop_back();
        const int16_t found = t.empty() ? int16_t{0} : search(r, t, true);
        if (found == 0) {
            BEEP();
            return r->state | kFocus;
        }
        take(r, found);
    }
    r->state &= static_cast<uint16_t>(~(kFocus | kSelectAll));
    load(r);
    Base::show(r);
    return r->state;
}

void free_buffers(KeyRecord* r) {
    const addr32_t key = r->key, record = r->record;  // packed fields: copies
    if (key != 0) HEAP_FREE(key);
    if (record != 0) HEAP_FREE(record);
    r->key = 0;
    r->record = 0;
}

struct KeyKind {
    static char* display(KeyRecord* r) { return choice::display(r); }
    static int16_t load(KeyRecord* r) { return choice::load(r); }
    // The first record whose key begins with the prefix; an empty prefix
    // names none.
    static int16_t search(KeyRecord* r, const std::string& prefix) {
        return prefix.empty() ? int16_t{0} : choice::search(r, prefix, false);
    }
    static void show_found(KeyRecord* r, int16_t i) {
        r->position = i;
        const uint8_t* key = from_addr<uint8_t>(r->record) + r->key_offset;
        show_text(r, key_text(r, key));
        if ((r->flags & kTakeTyped) != 0 && r->variable != 0)
            std::memcpy(from_addr<void>(r->variable), key, static_cast<size_t>(r->key_length));
    }
    static bool more_keys(KeyRecord* r, int16_t& k) { return choice::more_keys(r, k); }
    static int32_t leave(KeyRecord* r) { return choice::leave(r); }
};

// The owner's messages for a value it sets itself (a typed "0" for no
// record, or a record chosen in a dialog of its own): 213 asks whether the
// field may hold a value that is not in its table and nothing is typed yet
// (B := 1); 215 forgets what was typed and shows the variable at the next
// key; 217 keeps the variable as it stands, in the table or not.
constexpr int16_t kMsgOwnValue = 213, kMsgOwnerSets = 215, kMsgKeepValue = 217;

int32_t own_value(KeyRecord* r, int16_t message, void* b) {
    switch (message) {
        case kMsgOwnValue: {
            const bool fresh = r->typing <= 1 || (r->state & kSelectAll) != 0;
            if (b != nullptr && (r->flags & kNoSearchOnDefine) != 0 && fresh) *static_cast<int16_t*>(b) = 1;
            return 0;
        }
        case kMsgOwnerSets:
            r->typing = 1;
            r->reload = 1;
            r->state &= static_cast<uint16_t>(~kSelectAll);
            Base::mark_changed(r);
            return r->state;
        default:
            load(r);
            r->reload = 0;
            r->state = static_cast<uint16_t>((r->state & ~kChangedSinceFocus) | kChanged);
            Base::show(r);
            return r->state;
    }
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<KeyRecord*>(record);
    if (message == velk::msg::kFldKey && r->reload != 0) {
        r->reload = 0;
        load(r);
    }
    if (message == kMsgOwnValue || message == kMsgOwnerSets || message == kMsgKeepValue)
        return own_value(r, message, b);
    if (int32_t answer = 0; Base::message(r, message, a, b, answer)) return answer;
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgSize: return kFixed + std::abs(static_cast<int32_t>(arg16(b)));
        case screen::kPozMsgDeleted: free_buffers(r); return 0;
        case velk::msg::kFldDefine: {
            const addr32_t at = address_in(a);
            const int32_t n = std::clamp<int32_t>(arg16(b), 0, kDefinition);
            if (at != 0) std::memcpy(&r->field, from_addr<void>(at), static_cast<size_t>(n));
            if ((r->flags & kNoSearchOnDefine) == 0) look_up(r);
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

std::string key_as_text(int16_t key_type, int16_t key_length, const uint8_t* key) {
    const int kind = key_type & 0xff;
    if (kind == 2 || kind == 3)
        return std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(std::max<int16_t>(key_length, 0)));
    char number[32];
    if (kind == 8) {
        std::snprintf(number, sizeof number, "%.0f", get_f64(key));
    } else {
        uint64_t v = 0;
        for (int i = std::min<int>(key_length, 8) - 1; i >= 0; --i) v = (v << 8) | key[i];
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(v));
    }
    return number;
}

}  // namespace velk::choice

using namespace velk::choice;
using velk::addr32_t;

int16_t EDS_TAB(const int16_t& flags, const int16_t& display, const addr32_t& variable, const int16_t& table,
                const addr32_t& layout, const int16_t& field) {
    const int16_t key_type = STB_INFO(table, int16_t{4});
    const int16_t key_length = STB_INFO(table, int16_t{5});
    const int16_t record_length = STB_INFO(table, int16_t{3});
    const int16_t key_offset = STB_INFO(table, int16_t{6});
    if (key_type < 0 || key_length < 1 || record_length < 1 || key_offset < 0 ||
        key_offset + key_length > record_length || display < 1)
        return -1;
    addr32_t key = 0, record = 0;
    if (HEAP_ALLO4(int32_t{key_length}, key) != 0) return -1;
    if (HEAP_ALLO4(int32_t{record_length}, record) != 0) {
        HEAP_FREE(key);
        return -1;
    }
    const PozHandler h = handler;
    const int16_t reserved = 0, obj_flags = 2, window = 0, size = static_cast<int16_t>(-display);
    const int16_t handle = POZ_NEU(reserved, h, obj_flags, window, size);
    if (handle < 0) {
        HEAP_FREE(key);
        HEAP_FREE(record);
        return -1;
    }
    KeyRecord d{};
    d.field = field;
    d.length = display;
    d.variable = variable;
    d.key = key;
    d.table = table;
    d.key_type = key_type;
    d.key_length = key_length;
    d.record_length = record_length;
    d.key_offset = key_offset;
    d.layout = layout;
    d.flags = static_cast<uint16_t>(static_cast<uint16_t>(flags) & kOwnFlags);
    d.record = record;
    d.state = (flags & kDisabled) != 0 ? uint16_t{0} : kEnabled;
    d.typing = 1;
    addr32_t rec = 0;
    POZ_ZEIG(handle, rec);
    std::memset(velk::from_addr<KeyRecord>(rec) + 1, ' ', static_cast<size_t>(display));
    velk::dialogs::send_address(200, handle, &d.field, static_cast<int16_t>(kDefinition));
    return handle;
}
