// Survey-mark types: names looked up in VERMART.STB, its editor (which
// offers to create a missing table), the choice table and the type field.
// Type 0 needs no entry in the table: it is always accepted.
#include "ptmgr/vermart.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "block/stb.h"
#include "filesys/project.h"
#include "platform/files.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// Looks up survey-mark types in a table of 42-byte records, lets the user edit or choose from it,
// and builds a mask field on top. A lookup opens the table, reads it and closes it again, so an
// edit is seen by the next lookup. MAF_VART makes one registry record whose handler passes field
// messages on to a type and a name sub-field, adding the table check and the choice list. The type
// itself lives in the caller's variable, and both check and choice read it from there.
constexpr int16_t kLayout = 7575, kAskCreate = 7585, kCannotCreate = 7586, kNoTable = 7587, kNotInTable = 7591;
// A record is the type as two little-endian bytes followed by 40 characters of name without a
// terminator: 2 + 40 = 42.
constexpr int16_t kRecord = 42, kName = 40;
// The list opens on key 273 or on 2000 plus the number of the type field, so a field numbered 4
// also answers to 2004.
constexpr int16_t kKeyList = 273, kListBase = 2000;
// Answers the address of the field's own name buffer (0 when the caller
// gave one).
constexpr int16_t kMsgOwnName = 201;
// The type field's limits (the field keeps their addresses).
const int16_t g_lowest_type = 0, g_highest_type = 999;

std::string file_name() { return "VERMART.STB"; }

// The table of the project, else of the central system project.
int16_t open_found() {
    std::string name = file_name();
    char path[260];
    // The buffer is zeroed and offered as 259 of its 260 bytes, so the path found still ends in a
    // zero for strnlen.
    std::memset(path, 0, sizeof path);
    const int16_t here_or_system = 3;
    const int16_t length = CPROJEKT(here_or_system, name.data(), static_cast<int32_t>(name.size()), path,
                                    static_cast<int32_t>(sizeof path - 1));
    if (length <= 0) return -1;
    const std::string found(path, strnlen(path, sizeof path));
    // The terminating zero is part of the string handed over and is counted in its length.
    const std::string z = found + '\0';
    const int16_t h = STB_AUF(int16_t{0}, z.data(), static_cast<int32_t>(z.size()));
    // Callers get either a positive handle or a negative status; a zero becomes -1.
    return h > 0 ? h : h == 0 ? int16_t{-1} : h;
}

void close_table(int16_t h) {
    // When closing fails, the registry record is deleted instead, so the handle does not stay
    // behind. A handle of 0 or less is ignored.
    if (h > 0 && STB_ZU(int16_t{0}, h) < 0) POZ_LOE(h);
}

// Answers the row of the type, or -99 with name left untouched. The record length is checked first
// because the buffers below hold exactly 42 bytes.
int16_t find_type(int16_t h, int16_t type, char* name) {
    if (STB_INFO(h, int16_t{3}) != kRecord) return -99;
    // The search key is a whole record, zero except for the type in its first two bytes.
    uint8_t key[kRecord] = {};
    velk::put_le16(key, static_cast<uint16_t>(type));
    const int16_t at = STB_SUCH(h, velk::to_addr(key));
    if (at <= 0) return -99;
    uint8_t r[kRecord];
    // The row found counts only if the record read back really carries the type asked for.
    if (STB_LES(h, at, velk::to_addr(r)) < 0 || velk::get_i16(r) != type) return -99;
    std::memcpy(name, r + 2, kName);
    return at;
}

#pragma pack(push, 2)
// The registry record of the type field. Mask field number first belongs to the type and first + 1
// to the name; current holds the handle of the sub-field with the cursor, not its number.
struct TypeField {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t type;
    velk::addr32_t name;  // the caller's, or own_name
    int16_t first;
    int16_t current;
    int16_t type_field;
    int16_t name_field;
    velk::addr32_t own_name;  // heap cell when the caller gave no name
};
#pragma pack(pop)

// Fetches the record's present address from the registry. Call it again after making another
// object or heap cell, as the record may have moved meanwhile.
TypeField* field_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<TypeField>(at);
}

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// The handler expects its arguments by address, so the copies a and b are passed. A sub-field that
// was not made (handle 0) answers 0.
int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

int16_t type_of(const TypeField& f) { return velk::get_i16(velk::from_addr<uint8_t>(f.type)); }

// Option bit 2 asks for the name display. Without it there may be no name sub-field, and the
// caller's name variable is left alone.
void show_name(TypeField& f, const char* name) {
    if ((f.options & 2) == 0) return;
    std::memcpy(velk::from_addr<char>(f.name), name, kName);
    send(msg::kFldReload, f.name_field, 0, static_cast<int16_t>(f.first + 1));
}

// The check of the type: 0 accepted, 9 refused.
int16_t check(TypeField& f) {
    char name[kName];
    std::memset(name, ' ', sizeof name);
    const int16_t type = type_of(f);
    // The lookup runs even with option bit 1 set, which accepts types missing from the table,
    // because a name that is found must still be shown.
    const bool found = VART_BEZE(int16_t{0}, type, name, kName) > 0;
    if ((f.options & 1) == 0 && !found) {
        // Without bit 1, type 0 missing from the table shows a blank name and passes, while a
        // missing type 57 brings the message and 9.
        if (type == 0) {
            show_name(f, name);
            return 0;
        }
        message(0, kNotInTable, std::to_string(type));
        return 9;
    }
    if (found) show_name(f, name);
    return 0;
}

// The choice table over the type: true when a type was chosen.
bool choose(TypeField& f) {
    // The choice works on a copy, so leaving the table with a key other than 13 keeps the caller's
    // type.
    int16_t type = type_of(f);
    const int16_t zero = 0, one = 1;
    if (VART_WAHL(zero, one, type) != 13) return false;
    velk::put_le16(velk::from_addr<uint8_t>(f.type), static_cast<uint16_t>(type));
    // The variable has to be written before this message, since the type sub-field works on that
    // same variable.
    send(msg::kFldReedit, f.type_field, 0, f.first);
    char name[kName];
    std::memset(name, ' ', sizeof name);
    VART_BEZE(zero, type, name, kName);
    show_name(f, name);
    return true;
}

// Creation, deletion and the size question are answered first; what follows is the field protocol,
// where b points to the field number or, for a key, to the key.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(TypeField);
    auto* f = static_cast<TypeField*>(record);
    if (message == screen::kPozMsgCreated) {
        // Clearing starts behind the header, which belongs to the registry.
        std::memset(reinterpret_cast<uint8_t*>(f) + sizeof(screen::PozHeader), 0,
                    sizeof(TypeField) - sizeof(screen::PozHeader));
        return 0;
    }
    if (message == screen::kPozMsgDeleted) {
        // The sub-fields are registry objects of their own and go first, because the name
        // sub-field still holds the address of the cell freed below.
        for (int16_t* h : {&f->type_field, &f->name_field})
            if (*h > 0) POZ_LOE(*h), *h = 0;
        if (f->own_name != 0) HEAP_FREE(f->own_name);
        f->own_name = 0;
        return 0;
    }
    const int16_t field = arg16(b);
    // With first = 4, field 4 leads to the type sub-field and 5 to the name; another number gives
    // 0, which the cases below take as not ours.
    const int16_t part = field == f->first ? f->type_field : field == f->first + 1 ? f->name_field : int16_t{0};
    switch (message) {
        case msg::kFldDefine: return 0;
        case kMsgOwnName: return static_cast<int32_t>(f->own_name);
        case msg::kFldEnter:
            if (part <= 0) return 0;
            f->current = part;
            return POZ_CALL(message, part, a, b);
        case msg::kFldKey: {
            int16_t local = 0;
            int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
            // The list key counts only while the cursor is in the type sub-field; elsewhere it
            // goes to the current sub-field like other keys.
            if (f->current == f->type_field && (key == kKeyList || key == kListBase + f->first)) {
                // Left without a choice, the key is used up.
                key = choose(*f) ? int16_t{1000} : int16_t{0};
                return 0;
            }
            return f->current > 0 ? POZ_CALL(message, f->current, a, b) : 0;
        }
        case msg::kFldLeave: {
            if (f->current <= 0) return 0;
            // The sub-field handles the leaving first. The table check follows only if it let the
            // cursor go, and a refused type then sets the same bit to hold the cursor.
            int32_t answer = POZ_CALL(message, f->current, a, b);
            if (f->current == f->type_field && (answer & msg::kFldAnswerFocusKept) == 0 && check(*f) != 0)
                answer |= msg::kFldAnswerFocusKept;
            return answer;
        }
        case msg::kFldCheck: {
            if (part <= 0) return 0;
            const int32_t own = POZ_CALL(message, part, a, b);
            // A positive answer of the sub-field itself takes precedence over the table check, and
            // the name sub-field has no check of its own here.
            if (own > 0 || part != f->type_field) return own;
            return check(*f);
        }
        default: break;
    }
    // Focus messages follow the cursor, whatever field number they carry; the remaining ones go by
    // field number.
    if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast)
        return f->current > 0 ? POZ_CALL(message, f->current, a, b) : 0;
    return part > 0 ? POZ_CALL(message, part, a, b) : 0;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t VART_EDIT(const int16_t& mode, const int16_t& open) {
    if (mode != 0 || open != 1) return -99;
    const std::string name = file_name() + '\0';
    int16_t h = STB_AUF(int16_t{0}, name.data(), static_cast<int32_t>(name.size()));
    if (h <= 0) {
        // Kept because h is overwritten below: a user who declines the new table gets the status
        // of the failed opening.
        const int16_t status = h < 0 ? h : int16_t{-1};
        // A table that is there but damaged, busy or unreadable is not
        // replaced by an empty one.
        uint32_t attributes = 0;
        const int32_t there = plat::file_get_attributes(file_name(), attributes);
        if (there != -plat::kErrFileNotFound && there != -plat::kErrPathNotFound) {
            message(0, kTableNotOpened, file_name());
            return status;
        }
        if (message(velk::msgbox::kKindQuestion, kAskCreate) != velk::msgbox::kResultYes) return status;
        // The new table is keyed by the two bytes at offset 0, the layout that find_type searches
        // by.
        const int16_t with_file = 1, key_type = 1, key_length = 2, key_at = 0, appendix = 0;
        h = STB_NEU(with_file, name.data(), static_cast<int32_t>(name.size()), kRecord, key_type, key_length, key_at,
                    appendix);
        if (h <= 0) {
            message(0, kCannotCreate);
            return h < 0 ? h : int16_t{-1};
        }
    }
    int16_t row = 1;
    STB_TED(int16_t{0}, h, kLayout, row);
    // A failed close means the changes were not stored, so the record is deleted by hand and the
    // user is told.
    if (STB_ZU(int16_t{0}, h) < 0) {
        POZ_LOE(h);
        message(0, kTableNotStored, file_name());
        return -99;
    }
    return 0;
}

int16_t VART_BEZE(const int16_t& mode, const int16_t& type, char* name, int32_t name_len) {
    char found[kName];
    std::memset(found, ' ', sizeof found);
    // The caller's buffer is cleared before the first possible failure, so it does not keep an old
    // name. A negative length counts as 0.
    put_field(name, static_cast<size_t>(std::max(name_len, 0)), {});
    if (mode != 0) return -99;
    const int16_t h = open_found();
    if (h <= 0) return -99;
    const int16_t at = find_type(h, type, found);
    close_table(h);
    // At most 40 characters are copied: a buffer of 60 keeps its cleared tail, one of 10 gets the
    // first 10.
    if (at > 0) std::memcpy(name, found, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kName)));
    return at > 0 ? at : int16_t{-99};
}

// Answers the key that ended the table, or a negative status. The type changes only on key 13 with
// a row whose record could be read.
int16_t VART_WAHL(const int16_t& mode, const int16_t& open, int16_t& type) {
    if (mode != 0 || open != 1) return -99;
    const int16_t h = open_found();
    if (h <= 0) {
        message(0, kNoTable, file_name());
        return h;
    }
    char name[kName];
    // The table starts on the row of the present type. A type that is not found gives -99, raised
    // to row 0, as for type 0.
    int16_t row = type > 0 ? std::max<int16_t>(find_type(h, type, name), 0) : int16_t{0};
    const int16_t choose = 1;
    const int16_t key = STB_TED(choose, h, kLayout, row);
    if (key == 13 && row >= 1) {
        uint8_t r[kRecord];
        if (STB_LES(h, row, velk::to_addr(r)) >= 0) type = velk::get_i16(r);
    }
    close_table(h);
    return key;
}

int16_t MAF_VART(const int16_t& options, const velk::addr32_t& type, const velk::addr32_t& name, const int16_t& field) {
    if (type == 0) return -99;
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return -99;
    TypeField* f = field_of(handle);
    if (f == nullptr) return -99;
    // Filled in after POZ_NEU, because the creation message clears the record.
    f->options = options;
    f->type = type;
    f->first = field;
    f->name = name;
    if (name == 0) {
        velk::addr32_t cell = 0;
        if (HEAP_ALLO(kName, cell) < 0 || cell == 0) {
            POZ_LOE(handle);
            return -99;
        }
        std::memset(velk::from_addr<void>(cell), ' ', kName);
        // Fetched again after the allocation, before the cell is entered as both own_name, which
        // deletion frees, and name, which the display uses.
        f = field_of(handle);
        f->own_name = f->name = cell;
    }
    const int16_t flags = (options & 0x100) != 0 ? int16_t{0} : int16_t{7};
    const int16_t type_field = EDT_INT(zero, int16_t{3}, flags, type, int16_t{2}, zero);
    if (type_field <= 0) {
        // Deleting the record also frees its own name cell through the handler.
        POZ_LOE(handle);
        return -99;
    }
    EDT_MIMA(int16_t{1}, velk::to_addr(&g_lowest_type), zero, type_field);
    EDT_MIMA(int16_t{2}, velk::to_addr(&g_highest_type), zero, type_field);
    f = field_of(handle);
    f->type_field = type_field;
    if ((options & 2) != 0) {
        char found[kName];
        VART_BEZE(zero, type_of(*f), found, kName);
        // The name is in place before its sub-field is made over the same address.
        std::memcpy(velk::from_addr<char>(f->name), found, kName);
        const velk::addr32_t at = f->name;
        const int16_t name_field = EDT_TEXT(zero, kName, zero, zero, at, kName, zero);
        f = field_of(handle);
        // A name sub-field that could not be made is no failure: the handle stays 0 and the type
        // field works without a display.
        f->name_field = name_field > 0 ? name_field : int16_t{0};
    }
    return handle;
}
