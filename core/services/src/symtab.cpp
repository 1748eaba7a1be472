// Symbol tables. Each table is an object of the registry: a 26-byte head
// (registry header, name, enclosing table, capacity, count) and capacity
// entries of 16 bytes. The current table is kept here; lookups run from it
// outwards along the enclosing handles.
//
// Invariants kept beyond the record layout:
//  - every live table is listed in g_tables; a handle is used as a table
//    only when it is listed and its record carries our handler, so a stale
//    reference or enclosing handle never sends a message to another object;
//  - deleting a table hands its enclosing handle to the tables it enclosed,
//    so the chain never points at a freed or reused handle;
//  - a number is never stored when it is not finite: its bytes could carry
//    the link mark and be read as a link.
#include "velk/symtab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/heap.h"
#include "platform/cp850.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "symtab_internal.h"
#include "symtab_texts.h"
#include "velk/formula.h"
#include "velk/numfmt.h"
#include "velk/params.h"
#include "velk/ptv.h"
#include "velk/tokens.h"

namespace velk::symtab {
namespace {

// Status codes the exported routines hand back to their callers; 0 is success. Heap refusals are
// passed on unchanged beside them, so a caller may also see values that are not listed here.
constexpr int16_t kOk = 0;
constexpr int16_t kSyntax = 14;
constexpr int16_t kExists = 16;
constexpr int16_t kFull = 17;
constexpr int16_t kNotFound = 18;
constexpr int16_t kBadName = 19;
constexpr int16_t kRange = 20;
constexpr int16_t kBadIndex = 22;

constexpr int16_t kDefaultCapacity = 256;
// A multiple of 16, so rounded_text_size leaves it at 4080 and the block for the longest text
// still has a size that fits an int16_t.
constexpr int kMaxText = 4080;
constexpr int kMaxTextParam = 200;
// Bounds the walk in resolve, so references that form a ring end in a failed lookup instead of an
// endless loop.
constexpr int kMaxRefHops = 16;
constexpr int kMessageLen = 40;

// Messages of the table object.
constexpr int16_t kMsgEnclosing = 102;
constexpr int16_t kMsgWrite = 110;
constexpr int16_t kMsgRead = 112;
constexpr int16_t kMsgReadRaw = 114;
constexpr int16_t kMsgFindHere = 120;
constexpr int16_t kMsgFindHereNone = 121;
constexpr int16_t kMsgFindAll = 122;
constexpr int16_t kMsgFindAllNone = 123;
constexpr int16_t kMsgFindRaw = 124;

#pragma pack(push, 2)
// Head of a table as it lies in the registry's memory; the entries start right behind it. Packing
// to 2 bytes keeps padding out, and the assertion below holds the size at 26, because both the
// size answer and entries() compute with sizeof(TableRecord).
struct TableRecord {
    screen::PozHeader header;
    char name[10];
    int16_t enclosing;
    int16_t capacity;
    int16_t count;
    // capacity entries follow
};
#pragma pack(pop)
static_assert(sizeof(TableRecord) == 26, "symbol table head layout");

// Handle of the innermost table, 0 when there is none. The creation message sets it and
// table_deleted moves it outwards; the exported routines rely on those messages and do not set it
// after a successful creation or deletion.
int16_t g_current = 0;
// The live tables' handles, held in place: a table's creation and deletion
// take no memory, so a refusal can never leave a live table unlisted. A
// handle is at most kPozMaxHandle, so no more tables than that can live.
class TableList {
  public:
    const int16_t* begin() const { return handles_.data(); }
    const int16_t* end() const { return handles_.data() + count_; }
    size_t size() const { return count_; }
    bool has(int16_t h) const { return std::find(begin(), end(), h) != end(); }
    void add(int16_t h) {
        if (count_ < handles_.size()) handles_[count_++] = h;
    }
    void remove(int16_t h) {
        // Closes the gap and keeps the order of the remaining handles; a handle that is not listed
        // leaves the count as it was.
        count_ = static_cast<size_t>(std::remove(handles_.data(), handles_.data() + count_, h) - handles_.data());
    }
    void clear() { count_ = 0; }

  private:
    std::array<int16_t, screen::kPozMaxHandle> handles_{};
    size_t count_ = 0;
};
TableList g_tables;
// Message text of at most 39 characters with its terminator. Lookups and checks that fail leave
// the offending name or value here for the caller to show.
std::array<char, kMessageLen> g_message{};

void default_protocol(const std::string& line) { rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)}); }
ProtocolSink g_protocol = default_protocol;

int32_t table_handler(const int16_t& message, void* record, void* a, void* b);

// Entry i (from 0) lies at byte 26 + 16 * i of the record: the third entry, index 3 for callers,
// starts at byte 58. The caller checks the index against count first.
Entry* entries(TableRecord* t) { return reinterpret_cast<Entry*>(reinterpret_cast<uint8_t*>(t) + sizeof(TableRecord)); }

// The record of a live table, or nullptr.
TableRecord* table_record(int16_t handle) {
    // The list is asked before the registry, so a handle that was never a table, or is one no
    // longer, is turned down without touching its record.
    if (handle <= 0 || !g_tables.has(handle)) return nullptr;
    velk::addr32_t addr = 0;
    if (POZ_ZEIG(handle, addr) != 0 || addr == 0) return nullptr;
    auto* t = velk::from_addr<TableRecord>(addr);
    // The handler address tells our tables from other objects of the registry. It is cut to 32
    // bits for the comparison because the header holds it in that width.
    const PozHandler mine = table_handler;
    if (t->header.handler != static_cast<velk::addr32_t>(reinterpret_cast<uintptr_t>(mine))) return nullptr;
    return t;
}

// 1-based index of the name in the table, 0 when absent.
int16_t find_here(TableRecord* t, const char* name8) {
    Entry* e = entries(t);
    for (int16_t i = 0; i < t->count; ++i) {
        // Compares all 8 bytes, so the name must already be blank-filled and in capitals as
        // normalise leaves it; "ab" as typed would not match the stored "AB      ".
        if (std::memcmp(e[i].name, name8, kNameLen) == 0) return static_cast<int16_t>(i + 1);
    }
    return 0;
}

// Follows references from (table, index) to the entry that holds the value.
bool resolve(int16_t table, int16_t index, Found& found) {
    // Allows 16 references plus the entry at their end. Table and index are checked anew at each
    // hop, since the table a reference names may have been deleted after the reference was made.
    for (int hop = 0; hop <= kMaxRefHops; ++hop) {
        TableRecord* t = table_record(table);
        if (t == nullptr || index < 1 || index > t->count) return false;
        const Entry& e = entries(t)[index - 1];
        if (kind(e) != kRef) {
            found.entry = e;
            found.table = table;
            found.index = index;
            return true;
        }
        // A reference keeps the index at byte 2 and the table handle at byte 4 of its value, the
        // places SYM_REF writes them to.
        index = static_cast<int16_t>(word(e, 2));
        table = static_cast<int16_t>(word(e, 4));
    }
    return false;
}

// Appends an entry; 0 with its index, or 17 when the table is full.
int16_t append(TableRecord* t, const Entry& e, int16_t& index) {
    // The capacity is fixed when the table is created, so a full table refuses and does not grow.
    // Names are not compared here: callers that must not have a name twice look it up first.
    if (t->count >= t->capacity) return kFull;
    entries(t)[t->count] = e;
    ++t->count;
    index = t->count;
    return kOk;
}

// Name rules: 1 to 8 characters of letters (code page 850 ones too), digits
// and "_", no digit first, blanks only as fill; a text symbol's name begins
// with "!" and only text symbols may. mode 1: no "!"; mode 2: "!" required.
bool normalise(const char* raw, int32_t raw_len, int mode, char* out8) {
    // The length comes without the fill, so a blank field gives n = 0 and is refused before raw[0]
    // is read.
    const int32_t n = velk::field_length(raw, raw_len);
    if (n < 1 || n > kNameLen) return false;
    const bool text = raw[0] == '!';
    if ((mode == 1 && text) || (mode == 2 && !text)) return false;
    // A lone "!" has no name behind it.
    if (text && n < 2) return false;
    for (int32_t i = text ? 1 : 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(raw[i]);
        // The first character after a "!" counts as the first of the name: "!A1" passes, "!1A" is
        // refused because of the digit.
        const bool first = i == (text ? 1 : 0);
        const bool ok = is_name_letter(c) || c == '_' || (!first && c >= '0' && c <= '9');
        if (!ok) return false;
    }
    // out8 is written only after every character has passed, so a refused name leaves the caller's
    // buffer untouched. "ab_1" becomes "AB_1" and four blanks; there is no terminator.
    std::memset(out8, ' ', kNameLen);
    for (int32_t i = 0; i < n; ++i) out8[i] = static_cast<char>(name_upper(static_cast<uint8_t>(raw[i])));
    return true;
}

std::string name_text(const char* name8) { return velk::field_string(name8, kNameLen); }

// Turns the value into a link of kind k: mark in byte 7, kind in byte 6, bytes 0 to 5 cleared for
// the payload. It wipes the whole value, so the length, address or handles must be put in after
// this call.
void make_link(Entry& e, uint8_t k) {
    std::memset(e.value, 0, sizeof e.value);
    e.value[6] = k;
    e.value[7] = kLinkMark;
}

// Goes through memcpy because the address comes from a symbol and need not be aligned for a
// double.
double read_cell(velk::addr32_t addr) {
    double v;
    std::memcpy(&v, velk::from_addr<void>(addr), sizeof v);
    return v;
}
void write_cell(velk::addr32_t addr, double v) { std::memcpy(velk::from_addr<void>(addr), &v, sizeof v); }

// Text blocks come in steps of 16 bytes with 16 as the least: 0 and 16 give 16, 17 gives 32. An
// empty text therefore still has a block, and small changes of length need no reallocation.
int16_t rounded_text_size(int length) { return static_cast<int16_t>(std::max(16, (length + 15) / 16 * 16)); }

// Releases what an entry owns when its table is deleted.
void release_entry(const Entry& e) {
    switch (kind(e)) {
        case kText:
        // These two kinds own the heap block behind their address. Program arrays and cells point
        // at memory of the caller and fall to the default branch, which frees nothing.
        case kTableArray: {
            const velk::addr32_t a = address(e);
            if (a != 0) HEAP_FREE(a);
            break;
        }
        case kObject:
            // Bit 0 of the first word says that the table owns the object; without it the object
            // outlives the table.
            if (word(e, 0) & 1) {
                const auto h = static_cast<int16_t>(word(e, 4));
                if (h > 0) POZ_LOE(h);
            }
            break;
        default: break;
    }
}

void table_deleted(int16_t self, TableRecord* t) {
    const int16_t count = t->count;
    const int16_t enclosing = t->enclosing;
    // The count is zeroed before the entries are released. Deleting an owned object may run other
    // handlers, and a lookup that reaches this table meanwhile then finds it empty instead of
    // meeting freed blocks.
    t->count = 0;
    for (int16_t i = 0; i < count; ++i) release_entry(entries(t)[i]);
    // Off the list before the others are relinked, so the loop below does not visit the dying
    // table.
    g_tables.remove(self);
    for (int16_t h : g_tables) {
        // With A enclosing B and B enclosing C, deleting B leaves C enclosed by A. When B was the
        // current table, A becomes current.
        if (TableRecord* other = table_record(h); other != nullptr && other->enclosing == self)
            other->enclosing = enclosing;
    }
    if (g_current == self) g_current = enclosing;
}

// The registry's size argument carries the number of entries as a negative value: -256 means 256
// entries. A missing argument counts as 0, and a positive one yields a negative capacity that the
// size message refuses.
int16_t capacity_from(const void* size_arg) {
    const int16_t size = size_arg ? *static_cast<const int16_t*>(size_arg) : 0;
    return static_cast<int16_t>(-size);
}

// Handler of the table object (messages of the registry and the table's own).
int32_t table_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) {
        const int32_t capacity = capacity_from(b);
        // Computed in 32 bits, since the product can pass the 16-bit range. The limit of 32767
        // bytes allows at most 2046 entries (32762 bytes); 2047 would need 32778. The answer 0
        // refuses the creation.
        const int32_t size = capacity * 16 + static_cast<int32_t>(sizeof(TableRecord));
        return (capacity < 1 || size > 32767) ? 0 : size;
    }
    auto* t = static_cast<TableRecord*>(record);
    auto* index = static_cast<int16_t*>(b);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memcpy(t->name, "SYMTAB    ", sizeof t->name);
            // The new table is chained to the one current until now and then becomes current
            // itself. The old value must be saved before g_current is overwritten, or the outer
            // tables would be lost to lookups.
            t->enclosing = g_current;
            t->capacity = std::max<int16_t>(capacity_from(b), 0);
            t->count = 0;
            g_tables.add(t->header.handle);
            g_current = t->header.handle;
            return 0;
        case screen::kPozMsgDeleted: table_deleted(t->header.handle, t); return 0;
        case kMsgEnclosing:
            // One message gives both: the enclosing handle as the answer and, when the caller
            // passes a place for it, the number of entries.
            if (index) *index = t->count;
            return t->enclosing;
        case kMsgWrite: {
            if (a == nullptr || index == nullptr) return -1;
            const auto& e = *static_cast<const Entry*>(a);
            // Index 0 asks for a new entry and receives its index; any other index overwrites in
            // place. The entry is stored as given, without a check of its name or of what the
            // overwritten entry owned.
            if (*index == 0) return append(t, e, *index);
            if (*index < 1 || *index > t->count) return kBadIndex;
            entries(t)[*index - 1] = e;
            return 0;
        }
        case kMsgRead:
        case kMsgReadRaw: {
            if (a == nullptr || index == nullptr || *index < 1 || *index > t->count) return 0;
            // The raw read returns the entry as it stands, so a reference is seen as a reference.
            // The plain read follows it and answers with the table that holds the value, which may
            // be another than the one asked.
            if (message == kMsgReadRaw) {
                *static_cast<Entry*>(a) = entries(t)[*index - 1];
                return t->header.handle;
            }
            Found f;
            if (!resolve(t->header.handle, *index, f)) return 0;
            *static_cast<Entry*>(a) = f.entry;
            return f.table;
        }
        case kMsgFindHere:
        case kMsgFindAll:
        case kMsgFindRaw: {
            if (a == nullptr || index == nullptr) return 0;
            auto* e = static_cast<Entry*>(a);
            TableRecord* here = t;
            int16_t i = find_here(here, e->name);
            // Only the message for all tables goes outwards. The count of live tables bounds the
            // walk, so an enclosing chain that ran in a ring would still end. Unlike find(), the
            // search starts at the table that got the message, not at the current one.
            for (size_t guard = 0; i == 0 && message == kMsgFindAll && guard < g_tables.size(); ++guard) {
                here = table_record(here->enclosing);
                if (here == nullptr) break;
                i = find_here(here, e->name);
            }
            const int16_t table = i == 0 ? int16_t{0} : here->header.handle;
            *index = i;
            if (i == 0) return 0;
            // Here the index is the place of the name itself, while the path below replaces entry
            // and index with those of the symbol a reference leads to.
            if (message == kMsgFindRaw) {
                *e = entries(here)[i - 1];
                return table;
            }
            Found f;
            if (!resolve(table, i, f)) {
                *index = 0;
                return 0;
            }
            *e = f.entry;
            *index = f.index;
            return f.table;
        }
        case kMsgFindHereNone:
        case kMsgFindAllNone:
        default: return 0;
    }
}

}  // namespace

bool is_name_letter(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c < 128) return false;
    // Latin letters of code page 850 (the multiplication and division signs
    // share the Latin-1 block but are no letters).
    const uint32_t u = plat::cp850_to_unicode(c);
    return (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7);
}

uint8_t name_upper(uint8_t c) { return plat::cp850_upper(c); }

bool find(const char* name8, Found& found) {
    // Searches from the current table outwards, so an inner symbol hides an outer one of the same
    // name. The first match decides: if it is a reference that can't be resolved, the search fails
    // and does not go on to an outer table.
    int16_t table = g_current;
    for (size_t guard = 0; table != 0 && guard <= g_tables.size(); ++guard) {
        TableRecord* t = table_record(table);
        if (t == nullptr) return false;
        if (const int16_t i = find_here(t, name8); i != 0) return resolve(table, i, found);
        table = t->enclosing;
    }
    return false;
}

void store(const Found& found) {
    // Found holds a copy of the entry, so changes to it take effect only through this call. Table
    // and index are checked again because the table may have gone since the lookup; then nothing
    // is written.
    if (TableRecord* t = table_record(found.table); t != nullptr && found.index >= 1 && found.index <= t->count)
        entries(t)[found.index - 1] = found.entry;
}

int16_t read_number(Found& found, double& value) {
    const Entry& e = found.entry;
    switch (kind(e)) {
        case kNumber: value = number(e); return kOk;
        case kCellRead:
        case kCell:
            // A cell without an address leaves value as the caller set it and still counts as
            // success, so callers should give value a start value.
            if (address(e) != 0) value = read_cell(address(e));
            return kOk;
        case kGetter: {
            if (address(e) == 0) return kNotFound;
            const auto fn = reinterpret_cast<Getter>(static_cast<uintptr_t>(address(e)));
            // The getter gets a copy of the value bytes, so whatever it writes there does not
            // reach the symbol. Its own status becomes the answer.
            Entry copy = e;
            const int16_t zero = 0;
            return fn(copy.value, value, zero);
        }
        case kTextDeclared:
        case kText: return kBadName;
        default: return kNotFound;
    }
}

void set_message(std::string_view text) {
    g_message.fill(' ');
    const size_t n = std::min(text.size(), static_cast<size_t>(kMessageLen - 1));
    std::memcpy(g_message.data(), text.data(), n);
    // The terminator sits right behind the text and the blanks after it are not part of the
    // message. Longer texts are cut at 39 characters.
    g_message[n] = '\0';
}

void set_message_value(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    set_message(buf);
}

std::string message() {
    // Stops at the terminator or the end of the buffer, then drops the blank fill; a message
    // cleared by PRF_INI thus reads as empty.
    std::string s(g_message.data(), strnlen(g_message.data(), g_message.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

int16_t current_table() { return g_current; }
void protocol(const std::string& line) { g_protocol(line); }
// A null sink brings back the default one, so g_protocol can be called without a test.
void set_protocol_sink(ProtocolSink sink) { g_protocol = sink ? sink : default_protocol; }

// Forgets the tables without deleting them: no deletion message is sent and no block is released.
// Old handles are turned down afterwards because they are no longer listed. The protocol sink
// stays as it is.
void reset() {
    g_current = 0;
    g_tables.clear();
    set_message("");
}

// ---- Helpers of the exported routines ----
namespace {

// Sets a number through a lookup: the routine behind DSYMD and DSYMR.
int16_t define_number(const char* name, int32_t name_len, double value) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 1, n8)) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    // Checked before the lookup, so the rule holds for cells and arrays of the program as well,
    // not only for numbers kept in the table.
    if (!std::isfinite(value)) {
        set_message(name_text(n8));
        return kRange;
    }
    Found f;
    // An existing symbol is set where it lives, even in an outer table; a new one goes into the
    // current table. The lookup follows references, so assigning to a reference changes its
    // target.
    if (find(n8, f)) {
        Entry& e = f.entry;
        switch (kind(e)) {
            case kNumber:
                put_f64(e.value, value);
                store(f);
                return kOk;
            case kCell:
                if (address(e) != 0) write_cell(address(e), value);
                return kOk;
            case kProgArray:
            case kTableArray:
                if (address(e) != 0) {
                    // A plain assignment to an array fills all its elements: after NAME = 2 with 5
                    // elements, the five doubles at offsets 0, 8, 16, 24 and 32 are 2.
                    for (uint16_t i = 0; i < word(e, 0); ++i) write_cell(address(e) + 8u * i, value);
                }
                return kOk;
            // Kinds that can be read but not set, such as kCellRead and getters, end here with the
            // same status as an unknown name.
            default: set_message(name_text(n8)); return kNotFound;
        }
    }
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    Entry e{};
    std::memcpy(e.name, n8, kNameLen);
    put_f64(e.value, value);
    int16_t index = 0;
    return append(t, e, index);
}

int16_t get_number(const char* name, int32_t name_len, double& value) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 1, n8)) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    Found f;
    if (!find(n8, f)) {
        set_message(name_text(n8));
        return kNotFound;
    }
    return read_number(f, value);
}

// Sets a text symbol; the routine behind SYM_TXTEIN.
int16_t set_text(const char* n8, const char* text, int length) {
    length = std::clamp(length, 0, kMaxText);
    Found f;
    if (find(n8, f)) {
        Entry& e = f.entry;
        const uint8_t k = kind(e);
        if (k != kText && k != kTextDeclared) return kOk;  // another kind stays as it is
        // A declared text has no block yet, so its first assignment takes the allocating branch
        // below.
        velk::addr32_t block = k == kText ? address(e) : 0;
        const int32_t size = rounded_text_size(length);
        // The heap is asked before the entry is changed, so a refusal leaves the symbol with its
        // old text and length.
        if (block == 0) {
            if (const int32_t r = HEAP_ALLO4(size, block); r != 0) return static_cast<int16_t>(r);
        } else if (rounded_text_size(word(e, 0)) != size) {
            if (const int32_t r = HEAP_REALLO4(size, block); r != 0) return static_cast<int16_t>(r);
        }
        if (length > 0) std::memcpy(velk::from_addr<void>(block), text, static_cast<size_t>(length));
        make_link(e, kText);
        put_le16(e.value, static_cast<uint16_t>(length));
        put_le32(e.value + 2, block);
        // The entry in the table still has the old address and length until this line; without it
        // a moved block would be lost.
        store(f);
        return kOk;
    }
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    // Tested before the allocation: append would refuse a full table too, but by then the new
    // block would belong to no entry.
    if (t->count >= t->capacity) return kFull;
    velk::addr32_t block = 0;
    if (const int32_t r = HEAP_ALLO4(rounded_text_size(length), block); r != 0) return static_cast<int16_t>(r);
    if (length > 0) std::memcpy(velk::from_addr<void>(block), text, static_cast<size_t>(length));
    Entry e{};
    std::memcpy(e.name, n8, kNameLen);
    make_link(e, kText);
    put_le16(e.value, static_cast<uint16_t>(length));
    put_le32(e.value + 2, block);
    int16_t index = 0;
    return append(t, e, index);
}

// Declares a name in the current table unless it is there already.
int16_t declare(const char* n8) {
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    // Looks in the current table alone, so declaring a name that exists further out makes a new
    // local symbol that hides it. A number starts at 0, a text as declared and without a block.
    if (find_here(t, n8) != 0) return kOk;
    Entry e{};
    std::memcpy(e.name, n8, kNameLen);
    if (n8[0] == '!') make_link(e, kTextDeclared);
    int16_t index = 0;
    return append(t, e, index);
}

// Declares NAME(n): n values on the heap, cleared (kind S).
int16_t declare_array(const char* n8, double size) {
    const double n = std::round(size);
    // The element count is a 16-bit word of the symbol.
    if (n < 1 || n > INT16_MAX) {
        set_message_value(size);
        return kBadIndex;
    }
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    // A name already in the table counts as declared, whatever its kind or size; the array is not
    // resized.
    if (find_here(t, n8) != 0) return kOk;
    if (t->count >= t->capacity) return kFull;
    const auto count = static_cast<int16_t>(n);
    velk::addr32_t block = 0;
    if (const int32_t r = HEAP_ALLO4(int32_t{count} * 8, block); r != 0) return static_cast<int16_t>(r);
    // Zero bytes are 0.0 for each element, so the array can be read before anything is assigned.
    std::memset(velk::from_addr<void>(block), 0, static_cast<size_t>(count) * 8);
    Entry e{};
    std::memcpy(e.name, n8, kNameLen);
    make_link(e, kTableArray);
    put_le16(e.value, static_cast<uint16_t>(count));
    put_le32(e.value + 2, block);
    int16_t index = 0;
    return append(t, e, index);
}

// NAME(n) = value: the symbol must exist and be an array of the table.
int16_t assign_element(const char* n8, double index_value, double value) {
    Found f;
    if (!find(n8, f)) {
        set_message(name_text(n8));
        // A missing name answers 16 here, where the other lookups answer 18.
        return kExists;
    }
    // Indices count from 1 and are rounded: 2.6 means element 3, whose bytes start at 8 * 2 = 16
    // in the block.
    const double n = std::round(index_value);
    if (kind(f.entry) != kTableArray || n < 1 || n > word(f.entry, 0) || address(f.entry) == 0) {
        set_message_value(index_value);
        return kBadIndex;
    }
    if (!std::isfinite(value)) return kRange;
    write_cell(address(f.entry) + 8u * static_cast<uint32_t>(n - 1), value);
    return kOk;
}

// Returns the next character without consuming it; the caller takes it with IZCH(1) once it knows
// that it fits.
int16_t skip_blanks() {
    int16_t c = IZCH(0);
    while (c == ' ' || c == '\t') {
        IZCH(1);
        c = IZCH(0);
    }
    return c;
}

int16_t numeric_param(double& value) {
    int16_t status = 0;
    DPAR(value, status);
    return status;
}

int16_t text_param(std::string& text) {
    char field[kMaxTextParam];
    int16_t length = 0, status = 0;
    const int16_t size = kMaxTextParam;
    TPAR(field, kMaxTextParam, size, length, status);
    // text is changed only on success. The length is held to the field's size, so the copy stays
    // within the 200 bytes.
    if (status == kOk) text.assign(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
    return status;
}

}  // namespace
}  // namespace velk::symtab

using namespace velk::symtab;
using velk::put_le16;
using velk::put_le32;

int16_t SYM_INI(const int16_t& capacity) {
    const int16_t cap = capacity == 0 ? kDefaultCapacity : capacity;
    if (cap < 0) return screen::kPozBadSize;
    PRF_INI();
    const int16_t reserved = 0, flags = 0, window = 0;
    // The capacity travels as a negative size, which capacity_from turns back. With the default of
    // 256 entries the handler asks for 256 * 16 + 26 = 4122 bytes.
    const auto size = static_cast<int16_t>(-cap);
    const PozHandler handler = table_handler;
    // The new table becomes current while this call runs, through the creation message, so nothing
    // is left to do here.
    return POZ_NEU(reserved, handler, flags, window, size);
}

int16_t SYM_END(const int16_t& mode) {
    do {
        if (g_current == 0) break;
        const int16_t h = g_current;
        // A successful deletion moves g_current outwards in table_deleted, and that drives the
        // loop. On a failure it would stay the same, so it is zeroed here to end the loop.
        if (table_record(h) == nullptr || POZ_LOE(h) != 0) {
            g_current = 0;  // the chain is broken: nothing current is left
            break;
        }
    } while (mode <= 0);
    return g_current;
}

void DSYMD(const char* name, int32_t name_len, const double& value, int16_t& status) {
    status = define_number(name, name_len, value);
}

void DSYMR(const char* name, int32_t name_len, const float& value, int16_t& status) {
    status = define_number(name, name_len, static_cast<double>(value));
}

void GSYMD(const char* name, int32_t name_len, double& value, int16_t& status) {
    status = get_number(name, name_len, value);
}

void GSYMR(const char* name, int32_t name_len, float& value, int16_t& status) {
    // Starts from the caller's value because a cell without an address leaves it unchanged, and
    // writes back only on success.
    double v = value;
    status = get_number(name, name_len, v);
    if (status == kOk) value = static_cast<float>(v);
}

int16_t SYM_DEF(const char* name, int32_t name_len, const int16_t& kind_code, const int32_t& a, const int16_t& b,
                const int16_t& c) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 0, n8) || kind_code <= 0 || kind_code > 254) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    // Only the current table is searched: a name from an outer table may be defined again here and
    // then hides the outer one.
    if (find_here(t, n8) != 0) return kExists;
    Entry e{};
    std::memcpy(e.name, n8, kNameLen);
    make_link(e, static_cast<uint8_t>(kind_code));
    // The payload has two forms. An object holds three words, a, b and c, where bit 0 of a makes
    // the table its owner; of a only the low 16 bits are kept. Other kinds hold b as the count or
    // length and a as the 32-bit address at byte 2, and c is not used.
    if (kind_code == kObject) {
        put_le16(e.value, static_cast<uint16_t>(a));
        put_le16(e.value + 2, static_cast<uint16_t>(b));
        put_le16(e.value + 4, static_cast<uint16_t>(c));
    } else {
        put_le16(e.value, static_cast<uint16_t>(b));
        put_le32(e.value + 2, static_cast<uint32_t>(a));
    }
    int16_t index = 0;
    return append(t, e, index);
}

int16_t SYM_REF(const char* existing, int32_t existing_len, const char* fresh, int32_t fresh_len) {
    char old8[kNameLen], new8[kNameLen];
    if (!normalise(existing, existing_len, 0, old8) || !normalise(fresh, fresh_len, 0, new8)) return kBadName;
    Found f;
    if (!find(old8, f)) {
        set_message(name_text(old8));
        return kNotFound;
    }
    TableRecord* t = table_record(g_current);
    if (t == nullptr) return kNotFound;
    if (find_here(t, new8) != 0) return kExists;
    Entry e{};
    std::memcpy(e.name, new8, kNameLen);
    make_link(e, kRef);
    // find has already followed any references, so the place stored is that of the entry with the
    // value: a reference to a reference points straight at the target and chains do not grow.
    put_le16(e.value + 2, static_cast<uint16_t>(f.index));
    put_le16(e.value + 4, static_cast<uint16_t>(f.table));
    int16_t index = 0;
    return append(t, e, index);
}

int16_t SYM_PARA(const char* name, int32_t name_len, int16_t& kind_out, int16_t& count) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 0, n8)) return kBadName;
    Found f;
    if (!find(n8, f)) {
        set_message(name_text(n8));
        return kNotFound;
    }
    kind_out = kind(f.entry);
    // count is written for arrays only; for other kinds the caller's variable keeps its value.
    if (kind_out == kProgArray || kind_out == kTableArray) count = static_cast<int16_t>(word(f.entry, 0));
    return kOk;
}

int16_t SYM_NAME(const int16_t& mode, const char* name, int32_t name_len, char* normal, int32_t normal_len) {
    char n8[kNameLen];
    if (!normalise(name, name_len, mode, n8)) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    velk::set_field(normal, normal_len, std::string_view(n8, kNameLen));
    return kOk;
}

void SYM_TNAM(const int16_t& mode, const int16_t& number, char* name, int32_t name_len) {
    char buf[16];
    // Builds exactly 8 characters, four "_" and four digits: -7 gives "____0007", 12345 gives
    // "____2345". Numbers that differ by a multiple of 10000, or only in sign, share a name. In
    // mode 1 the first "_" becomes "!", so the name is that of a text symbol.
    std::snprintf(buf, sizeof buf, "____%04d", std::abs(static_cast<int>(number)) % 10000);
    if (mode == 1) buf[0] = '!';
    velk::set_field(name, name_len, std::string_view(buf, kNameLen));
}

int16_t SYM_TXTEIN(const char* name, int32_t name_len, const char* text, int32_t text_len, const int16_t& length) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 2, n8)) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    // The smaller of the two lengths counts, so the copy does not read past the caller's field;
    // set_text takes a negative length as an empty text.
    return set_text(n8, text, std::min<int32_t>(length, text_len));
}

int16_t SYM_TXTAUS(const char* name, int32_t name_len, char* field, int32_t field_len, const int16_t& size,
                   int16_t& length) {
    char n8[kNameLen];
    if (!normalise(name, name_len, 2, n8)) {
        set_message(velk::field_string(name, name_len));
        return kBadName;
    }
    Found f;
    if (!find(n8, f)) {
        set_message(name_text(n8));
        return kNotFound;
    }
    const uint8_t k = kind(f.entry);
    if (k == kTextDeclared) {
        length = 0;
        return kOk;
    }
    if (k != kText) return kBadName;
    // The text is cut without notice to the smallest of stored length, size and field. length
    // tells how much was copied, and the rest of the field is left as it was, not blanked.
    const int n = std::min({static_cast<int>(word(f.entry, 0)), static_cast<int>(size), static_cast<int>(field_len)});
    length = static_cast<int16_t>(std::max(n, 0));
    if (length > 0) std::memcpy(field, velk::from_addr<void>(address(f.entry)), static_cast<size_t>(length));
    return kOk;
}

void SYM_ZUW(const char* name, int32_t name_len, const int16_t& delimiter, int16_t& status) {
    status = kOk;
    // Keywords longer than a name are cut to 8 characters before the check, here and for each
    // further keyword below.
    std::string keyword = velk::field_string(name, name_len).substr(0, kNameLen);
    int16_t delim = delimiter;
    for (;;) {
        // Delimiter 1 brings a value for the name, 3 declares it, 4 opens a bracket with an index
        // or size. Anything else ends the list with the status reached, which is 0 at this point.
        if (delim != 1 && delim != 3 && delim != 4) return;
        char n8[kNameLen];
        if (!normalise(keyword.data(), static_cast<int32_t>(keyword.size()), 0, n8)) {
            set_message(keyword);
            status = kBadName;
            return;
        }
        // An assignment is the last step: the parameter is read and the routine returns without
        // looking for another name. After a declaration or a bracket the loop goes on to the next
        // keyword.
        if (delim == 1) {
            if (n8[0] == '!') {
                std::string text;
                status = text_param(text);
                if (status == kOk) status = set_text(n8, text.data(), static_cast<int>(text.size()));
            } else {
                double value = 0;
                status = numeric_param(value);
                if (status == kOk) status = define_number(n8, kNameLen, value);
            }
            return;
        }
        if (delim == 3) {
            status = declare(n8);
        } else {
            double size = 0;
            velk::formula::ScannerSource src;
            const int16_t r = velk::formula::evaluate(src, size);
            // The evaluator gives errors as negative numbers and its end mark otherwise; the sign
            // is turned so that status is positive as elsewhere.
            if (r < 0) {
                status = static_cast<int16_t>(-r);
                return;
            }
            if (r != velk::formula::kEndBracket) {
                status = kSyntax;
                return;
            }
            const int16_t c = skip_blanks();
            // What follows the bracket decides its meaning: with ";" the number is the size of a
            // new array, with "=" the index of an element to set. Text symbols have no arrays and
            // fall through to the error.
            if (c == ';' && n8[0] != '!') {
                IZCH(1);
                status = declare_array(n8, size);
            } else if (c == '=' && n8[0] != '!') {
                IZCH(1);
                double value = 0;
                status = numeric_param(value);
                if (status == kOk) status = assign_element(n8, size, value);
            } else {
                // The end of the input and a wrong character get different codes.
                status = c == 0 ? int16_t{9} : kSyntax;
            }
        }
        if (status != kOk) return;
        char next[20];
        int16_t len = 0;
        // Fetches the next name and its delimiter, which the top of the loop then judges.
        KENNW(next, sizeof next, len, delim);
        keyword.assign(next, static_cast<size_t>(std::clamp<int16_t>(len, 0, kNameLen)));
    }
}

// A listing for the protocol: memory refused on the way ends the listing
// there; no table changes and the routine has no answer to give.
void SYM_PROT(const int16_t&) try {
    protocol(std::string(text(kTxtSymProtHead)));
    int16_t table = g_current;
    // Bounded by the number of live tables like the walk in find, so the listing ends even if the
    // chain ran in a ring.
    for (size_t guard = 0; table != 0 && guard <= g_tables.size(); ++guard) {
        TableRecord* t = table_record(table);
        if (t == nullptr) break;
        char buf[160];
        const std::string level = text(kTxtSymProtLevel);
        std::snprintf(buf, sizeof buf, "%.*s%6d", static_cast<int>(level.size()), level.data(), table);
        protocol(buf);
        for (int16_t i = 0; i < t->count; ++i) {
            const Entry& e = entries(t)[i];
            const std::string head = [&] {
                char h[32];
                // The name has no terminator in the entry; the precision of 8 keeps the output
                // from running on into the value bytes.
                std::snprintf(h, sizeof h, "%5d %.8s", i + 1, e.name);
                return std::string(h);
            }();
            const uint8_t k = kind(e);
            if (k == kNumber) {
                std::snprintf(buf, sizeof buf, "%s %.4f", head.c_str(), number(e));
            } else if (k == kRef) {
                const std::string r = text(kTxtSymProtRef);
                std::snprintf(buf, sizeof buf, "%s%.*s %6d %6d", head.c_str(), static_cast<int>(r.size()), r.data(),
                              word(e, 4), word(e, 2));
            } else if (k == kObject) {
                const std::string r = text(kTxtSymProtFunc);
                std::snprintf(buf, sizeof buf, "%s%.*s %6d %6d", head.c_str(), static_cast<int>(r.size()), r.data(),
                              word(e, 2), word(e, 4));
            } else {
                char hex[10];
                const auto a = static_cast<int32_t>(address(e));
                FORM_HEXA(hex, sizeof hex, a);
                std::snprintf(buf, sizeof buf, "%s %3d %6d %.10s", head.c_str(), k, word(e, 0), hex);
            }
            protocol(buf);
        }
        table = t->enclosing;
    }
} catch (const std::bad_alloc&) {
    return;  // the listing only
}

void PRF_INI() {
    g_message.fill(' ');
    g_message[kMessageLen - 1] = '\0';
}

void PRFTXT(const char* text_in, int32_t text_len, const int16_t& length) {
    // The length is held to 0 to 39 and to the caller's field. Nothing left to copy clears the
    // message instead.
    const int32_t n = std::clamp<int32_t>(std::min<int32_t>(length, text_len), 0, kMessageLen - 1);
    if (n == 0) {
        PRF_INI();
        return;
    }
    set_message(std::string_view(text_in, static_cast<size_t>(n)));
}

void PRFNUM(const int16_t& value) { set_message(std::to_string(value)); }

void PRFWERT(const double& value) { set_message_value(value); }

void PRF_PTV() {
    // message() returns a copy without the fill, so the buffer can be cleared once the text has
    // been handed over; a second call then has an empty text.
    const std::string m = message();
    const auto n = static_cast<int16_t>(m.size());
    PTVTXT(m.data(), n, n);
    PRF_INI();
}
