// Symbol tables: registry objects of a 28-byte head and capacity entries
// of 30 bytes (22-character name, 8 value bytes). A value whose last byte
// is 255 is a typed entry, so such a double is never stored: it is error
// 10. The library keeps the root and the current table; the chain runs
// root -> next -> ... and the current table is its last scope table (its
// overflow tables follow it).
//
// Invariants beyond the layout:
//  - a handle is used as a table only when its record carries our handler,
//    and a chain walk stops after kMaxChain tables, so a damaged link never
//    loops or reaches another object;
//  - references, indices and dimensions are checked before they are used;
//    heap blocks of texts and value arrays are sized from the entry and
//    never read past it;
//  - an integer variable of the program never receives a value outside its
//    range (error 10): nothing is wrapped.
#include <algorithm>
#include <array>
#include <new>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "block/heap.h"
#include "internal.h"
#include "runtime/text.h"
#include "screen/registry.h"
#include "symcalc/calc.h"
#include "symcalc/symbols.h"
#include "velk/le.h"

namespace symcalc {
namespace {

// Statuses are positive and zero means success. Routines whose positive answers are handles
// (create_table, SYM75_NEU) return the failure negated, and SYM75_TABW negates every status it
// reports, so check the sign convention before passing a status on.
constexpr int16_t kOk = 0;
constexpr int16_t kBadValue = 10;
constexpr int16_t kSyntax = 14;
constexpr int16_t kEndOfLine = 9;
constexpr int16_t kExists = 16;
constexpr int16_t kFull = 17;
constexpr int16_t kUndefined = 18;
constexpr int16_t kBadName = 19;
constexpr int16_t kBadIndex = 22;

constexpr int16_t kDefaultCapacity = 50;
constexpr int16_t kOverflowCapacity = 20;
// The object size is passed as an int16_t: 1000 entries give 1000 * 30 + 28 = 30028 bytes, which
// fits. Anything above 1091 entries would pass 32767 and overflow it.
constexpr int16_t kMaxCapacity = 1000;
// Counts every table in a chain, overflow tables included, while kMaxScopes counts scope tables
// only.
constexpr int kMaxChain = 512;
constexpr int kMaxScopes = 80;
constexpr int kMaxRefHops = 16;
constexpr int kMaxArgs = 20;
constexpr uint8_t kTypedMark = 255;
constexpr int16_t kOwned = 1;  // count field of an owned procedure object

constexpr int16_t kTextRuleSymbols = 20300;
constexpr int16_t kTextCurrentHandle = 20301;
constexpr int16_t kTextRootHandle = 20302;
constexpr int16_t kTextFunction = 20303;
constexpr int16_t kTextReference = 20304;
constexpr int16_t kTextObject = 20305;

#pragma pack(push, 2)
// Packing to 2 bytes keeps the compiler from padding the 10-byte registry header, which holds a
// 32-bit handler. The entries start directly behind this head, so a change of its size moves them
// all.
struct TableHead {
    screen::PozHeader header;
    char name[10];
    // Zero marks a scope table, nonzero a table that merely continues the scope before it. Every
    // walk that counts or picks scopes relies on this.
    int16_t overflow;
    int16_t next;
    int16_t capacity;
    int16_t count;
};
struct Entry {
    // Names are blank-padded to the full 22 bytes and carry no terminator, so they are compared
    // and copied by length.
    char name[kNameMax];
    uint8_t value[8];
};
#pragma pack(pop)
static_assert(sizeof(TableHead) == 28, "symbol table head layout");
static_assert(sizeof(Entry) == 30, "symbol entry layout");

Entry* entries(TableHead* t) { return reinterpret_cast<Entry*>(reinterpret_cast<char*>(t) + sizeof(TableHead)); }

// Layout of a typed value: bytes 0-1 count, 2-5 an address or two 16-bit parts, 6 the type code, 7
// the mark. part_b and part_c overlap the address, so the type decides which reading is valid.
bool typed(const Entry& e) { return e.value[7] == kTypedMark; }
uint8_t type_of(const Entry& e) { return e.value[6]; }
int16_t count_of(const Entry& e) { return velk::get_i16(e.value); }
int16_t part_b(const Entry& e) { return velk::get_i16(e.value + 2); }
int16_t part_c(const Entry& e) { return velk::get_i16(e.value + 4); }
velk::addr32_t address_of(const Entry& e) { return velk::get_le32(e.value + 2); }

// Writes all eight bytes, so anything stored in the parts before is lost; callers that need part b
// or c put them in afterwards.
void set_typed(Entry& e, uint8_t type, int16_t count, velk::addr32_t address) {
    velk::put_le16(e.value, static_cast<uint16_t>(count));
    velk::put_le32(e.value + 2, address);
    e.value[6] = type;
    e.value[7] = kTypedMark;
}
void set_address(Entry& e, velk::addr32_t a) { velk::put_le32(e.value + 2, a); }

// A double whose last byte would read as the typed mark, or that is not a
// number, cannot be a plain value.
bool storable(double v) {
    // With little-endian bytes the last one holds the sign and the top seven exponent bits. 255
    // there means a negative number of magnitude 2^1009 (about 5.5e303) or more; such a value
    // would be taken for a typed entry and its bytes for an address.
    uint8_t b[8];
    velk::put_f64(b, v);
    return b[7] != kTypedMark && std::isfinite(v);
}

int16_t g_root = 0;
int16_t g_current = 0;
// Element counts of arrays of program text variables, by address.
std::map<velk::addr32_t, int32_t> g_text_array_counts;

// Declared ahead because table_of recognises a table by this function's address.
int32_t table_handler(const int16_t& message, void* record, void* a, void* b);

// Answers null for a zero or negative handle, a failed lookup and an object with another handler.
// Callers keep handles and resolve them here again instead of storing pointers for long.
TableHead* table_of(int16_t handle) {
    velk::addr32_t addr = 0;
    if (handle <= 0 || POZ_ZEIG(handle, addr) < 0 || addr == 0) return nullptr;
    auto* t = velk::from_addr<TableHead>(addr);
    const velk::addr32_t h = t->header.handler;
    if (h != velk::to_addr(reinterpret_cast<const void*>(&table_handler))) return nullptr;
    return t;
}

// The chain from `start` on: handles in order, at most kMaxChain.
int chain(int16_t start, std::array<int16_t, kMaxChain>& out) {
    // n stays within the array because the loop stops at its size. A zero link, a handle that is
    // no table or the limit ends the walk, and the handles collected so far still count.
    int n = 0;
    int16_t h = start;
    while (h > 0 && n < kMaxChain) {
        TableHead* t = table_of(h);
        if (t == nullptr) break;
        out[static_cast<size_t>(n++)] = h;
        h = t->next;
    }
    return n;
}

// Releases what an entry owns. Program variables, functions and references only borrow their
// target, so nothing is freed for them.
void free_entry_blocks(Entry& e) {
    if (!typed(e)) return;
    const uint8_t t = type_of(e);
    velk::addr32_t a = address_of(e);
    if (t == kTypeTexts && a != 0) {
        const int n = std::max<int>(0, count_of(e));
        // The slots are 8 bytes each with the text's address in front. The texts must go before
        // the slot block, because their addresses are read out of it.
        auto* slots = velk::from_addr<uint8_t>(a);
        for (int i = 0; i < n; ++i) {
            const velk::addr32_t s = velk::get_le32(slots + 8 * i);
            if (s != 0) HEAP_FREE(s);
        }
    }
    if ((t == kTypeTextSymbol || t == kTypeTexts || t == kTypeValues) && a != 0) {
        HEAP_FREE(a);
        // Clearing the address keeps a second pass over the same entry from freeing the block
        // twice.
        set_address(e, 0);
    }
    // A procedure object is deleted with its entry only when the count field says it is owned;
    // otherwise it outlives the table.
    if (t == kTypeProcedure && count_of(e) == kOwned) {
        const int16_t object = part_c(e);
        if (object > 0) POZ_LOE(object);
    }
}

int32_t table_handler(const int16_t& message, void* record, void*, void*) {
    auto* t = static_cast<TableHead*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        // The same sum as in create_table; both must follow the head and entry sizes asserted
        // above.
        case screen::kPozMsgSize: return t->capacity * 30 + 28;
        case screen::kPozMsgDeleted: {
            const int n = std::clamp<int>(t->count, 0, t->capacity);
            for (int i = 0; i < n; ++i) free_entry_blocks(entries(t)[i]);
            // With the count at zero a repeated message finds no entries left to release.
            t->count = 0;
            return 0;
        }
        default: return 0;
    }
}

// Makes an unlinked table and returns its handle, or -17. The caller has to put it into the chain.
// A capacity of 0 or less becomes 50, and 5000 is cut to 1000.
int16_t create_table(int16_t capacity, int16_t overflow) {
    int16_t cap = capacity <= 0 ? kDefaultCapacity : std::min(capacity, kMaxCapacity);
    const int16_t reserved = 0, flags = 0, window = 0;
    const auto size = static_cast<int16_t>(cap * 30 + 28);
    const PozHandler handler = table_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return -kFull;
    velk::addr32_t addr = 0;
    POZ_ZEIG(h, addr);
    auto* t = velk::from_addr<TableHead>(addr);
    // Exactly ten characters, blank-padded; the field has no room for a terminator.
    std::memcpy(t->name, "SYM75     ", 10);
    t->overflow = overflow;
    t->next = 0;
    t->capacity = cap;
    t->count = 0;
    return h;
}

// Result of a lookup. The pointers hold only while the table object exists; handle and index are
// what a reference entry stores to find the same place again.
struct Found {
    int16_t table = 0;
    TableHead* head = nullptr;
    int index = 0;  // 0-based
    Entry* entry = nullptr;
};

// A name is unique within its table; the search runs from the newest
// entry, the one a caller usually asks for again.
bool find_in(TableHead* t, const char* name22, int& index) {
    // The stored count is clamped to the capacity, so a damaged count cannot lead the search past
    // the last entry.
    const int n = std::clamp<int>(t->count, 0, t->capacity);
    Entry* e = entries(t);
    for (int i = n - 1; i >= 0; --i)
        if (e[i].name[0] == name22[0] && std::memcmp(e[i].name, name22, kNameMax) == 0) {
            index = i;
            return true;
        }
    return false;
}

// Replaces f by the entry a reference points to, until it is no reference. The count field holds
// the target's 1-based index and part b its table, so table 7 with index 3 leads to entries(t)[2].
bool follow(Found& f) {
    for (int hop = 0; hop < kMaxRefHops; ++hop) {
        if (!typed(*f.entry) || type_of(*f.entry) != kTypeReference) return true;
        const int16_t th = part_b(*f.entry);
        const int idx = count_of(*f.entry);
        TableHead* t = table_of(th);
        // A target table that is gone or an index beyond its entries makes the lookup fail, and
        // callers then treat the name as not found.
        if (t == nullptr || idx < 1 || idx > std::clamp<int>(t->count, 0, t->capacity)) return false;
        f = Found{th, t, idx - 1, &entries(t)[idx - 1]};
    }
    // Reached for a loop of references or too long a chain: the sixteenth pass still has to find a
    // non-reference, so at most 15 hops resolve. f has been changed by then and must not be used.
    return false;
}

// Looks a name up from the end of the chain back to `start`: the deepest
// definition wins. whole: from the root, else from the current scope.
bool find(const char* name22, Found& f, bool whole = true, bool follow_refs = true) {
    // Tables link forward only, so they are collected first and searched backwards. Starting at
    // the current table covers just the current scope, since that is the last one and its overflow
    // tables follow it.
    std::array<int16_t, kMaxChain> hs;
    std::array<TableHead*, kMaxChain> ts;
    int n = 0;
    for (int16_t h = whole ? g_root : g_current; h > 0 && n < kMaxChain;) {
        TableHead* t = table_of(h);
        if (t == nullptr) break;
        hs[static_cast<size_t>(n)] = h;
        ts[static_cast<size_t>(n++)] = t;
        h = t->next;
    }
    for (int i = n - 1; i >= 0; --i) {
        TableHead* t = ts[static_cast<size_t>(i)];
        int idx = 0;
        if (find_in(t, name22, idx)) {
            f = Found{hs[static_cast<size_t>(i)], t, idx, &entries(t)[idx]};
            // The first match ends the search. If it is a reference that cannot be resolved, the
            // answer is false even when an outer scope holds the same name.
            return follow_refs ? follow(f) : true;
        }
    }
    return false;
}

// Appends an entry to the current scope (its overflow tables when full).
int16_t append(const char* name22, Found& out) {
    // Does not look for duplicates: callers run find first to keep a name unique in its scope.
    if (g_current <= 0 || table_of(g_current) == nullptr) return kFull;
    int16_t h = g_current;
    for (int guard = 0; guard < kMaxChain; ++guard) {
        TableHead* t = table_of(h);
        if (t == nullptr) return kFull;
        if (t->count < t->capacity) {
            const int i = std::max<int>(0, t->count);
            Entry& e = entries(t)[i];
            std::memcpy(e.name, name22, kNameMax);
            // A fresh entry reads as the plain value 0.0 until the caller fills it in.
            std::memset(e.value, 0, sizeof e.value);
            t->count = static_cast<int16_t>(i + 1);
            out = Found{h, t, i, &e};
            return kOk;
        }
        TableHead* next = table_of(t->next);
        // The next table is missing or already starts another scope, so an overflow table is
        // inserted between. With 50 entries in a full scope table, the 51st name becomes the first
        // entry of a new 20-entry table.
        if (next == nullptr || next->overflow == 0) {
            const int16_t o = create_table(kOverflowCapacity, 1);
            if (o <= 0) return kFull;
            t = table_of(h);  // the registry may have moved nothing, but look again
            if (t == nullptr) return kFull;
            TableHead* ot = table_of(o);
            // The new table takes over the old link before it is linked itself; the other way
            // round the rest of the chain would be lost.
            ot->next = t->next;
            t->next = o;
        }
        // Goes on with the overflow table, whether it was there or has just been made; the next
        // pass appends to it or moves further.
        h = t->next;
    }
    return kFull;
}

bool is_text_name(const char* name22) { return name22[0] == '!'; }

// Leaves the trimmed name as the insert for the error message and hands the status through, so
// failures can be reported in one return statement.
int16_t fail_name(int16_t status, const char* name22) {
    set_insert(velk::trimmed(name22, kNameMax));
    return status;
}

// Entry point for names from callers: refuses a null pointer or negative length, then passes only
// the used part of the field to normalise_name.
int16_t normal(const char* name, int32_t name_len, int mode, char out[kNameMax]) {
    if (name == nullptr || name_len < 0) return kBadName;
    const auto len = static_cast<size_t>(velk::field_length(name, name_len));
    return normalise_name(std::string_view(name, len), mode, out);
}

// ---- program variables ------------------------------------------------------

int element_size(uint8_t t) {
    // The tens digit of a type code gives the kind of variable, the units digit its use: 0
    // read-only, 1 writable, 2 read-only array, 3 writable array. Type 33 is therefore a writable
    // array of 2-byte integers.
    switch (t / 10) {
        case 0: return 1;
        case 3: return 2;
        case 4: return 4;
        case 6: return 4;
        case 8: return 8;
        default: return 0;
    }
}

// Accepts only kinds that element_size and read_variable know. kTypeValues is kept out because its
// elements belong to the table, and callers treat it on its own.
bool is_value_variable(uint8_t t) {
    const int tens = t / 10, unit = t % 10;
    return (tens == 0 || tens == 3 || tens == 4 || tens == 6 || tens == 8) && unit <= 3 && t != kTypeValues;
}

// Callers check the type first, as any other code would fall to the default and read eight bytes.
// The copies through memcpy make no demand on the alignment of the program's address.
double read_variable(uint8_t t, const uint8_t* p) {
    switch (t / 10) {
        case 0: return p[0] != 0 ? 1.0 : 0.0;
        case 3: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case 6: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            double v;
            std::memcpy(&v, p, 8);
            return v;
        }
    }
}

// Leaves the variable untouched when it answers an error.
int16_t write_variable(uint8_t t, uint8_t* p, double v) {
    if (!std::isfinite(v)) return kBadValue;
    switch (t / 10) {
        // A logical becomes true from a magnitude of 0.1 on: 0.05 stores 0, -0.1 stores 1.
        case 0: p[0] = std::fabs(v) >= 0.1 ? 1 : 0; return kOk;
        case 3: {
            const double r = std::round(v);
            // Checked after rounding and before the cast, since casting a double outside the
            // integer's range is undefined. 32767.4 rounds to 32767 and is stored; 32767.5 rounds
            // to 32768 and is refused.
            if (r < -32768.0 || r > 32767.0) return kBadValue;
            const auto x = static_cast<int16_t>(r);
            std::memcpy(p, &x, 2);
            return kOk;
        }
        case 4: {
            const double r = std::round(v);
            if (r < -2147483648.0 || r > 2147483647.0) return kBadValue;
            const auto x = static_cast<int32_t>(r);
            std::memcpy(p, &x, 4);
            return kOk;
        }
        case 6: {
            if (std::fabs(v) > std::numeric_limits<float>::max()) return kBadValue;
            const auto x = static_cast<float>(v);
            std::memcpy(p, &x, 4);
            return kOk;
        }
        default: std::memcpy(p, &v, 8); return kOk;
    }
}

// ---- texts ---------------------------------------------------------------

// Stores a text into a type-14 entry: a new heap block when the rounded size changes.
int16_t store_text(Entry& e, const char* text, int len) {
    // The entry's count and address must describe its present block, because the old size is
    // worked out from them. The text must not lie in that block, which may be freed before the
    // copy.
    len = std::clamp(len, 0, kTextMax);
    // Rounds up to a multiple of 16: 17 characters need 32 bytes, 16 need 16, and an empty text
    // needs no block. Going from 20 to 30 characters thus reuses the same 32 bytes.
    const int need = (len + 15) / 16 * 16;
    const int have = (std::max<int>(0, count_of(e)) + 15) / 16 * 16;
    velk::addr32_t a = address_of(e);
    if (a == 0 || need != have) {
        if (a != 0) HEAP_FREE(a);
        a = 0;
        if (need > 0) {
            const auto size = static_cast<int16_t>(need);
            if (HEAP_ALLO(size, a) != 0) {
                // The old block is already gone here, so the entry is made an empty text rather
                // than left with a dead address.
                set_typed(e, kTypeTextSymbol, 0, 0);
                return kFull;
            }
        }
    }
    if (len > 0) std::memcpy(velk::from_addr<char>(a), text, static_cast<size_t>(len));
    set_typed(e, kTypeTextSymbol, static_cast<int16_t>(len), a);
    return kOk;
}

// Returns a copy, which stays valid when the entry is changed later.
std::string text_of(const Entry& e) {
    const int len = std::clamp<int>(count_of(e), 0, kTextMax);
    const velk::addr32_t a = address_of(e);
    if (a == 0 || len == 0) return {};
    return std::string(velk::from_addr<const char>(a), static_cast<size_t>(len));
}

// Element slot i (1-based, checked by the caller) of a text array.
uint8_t* text_slot(const Entry& e, int i) { return velk::from_addr<uint8_t>(address_of(e)) + 8 * (i - 1); }

// A slot holds the text's address in bytes 0-3 and its length in bytes 4-5. Unlike store_text, the
// block is sized to the exact length and replaced on every store.
int16_t store_text_element(const Entry& e, int i, const std::string& text) {
    uint8_t* slot = text_slot(e, i);
    velk::addr32_t old = velk::get_le32(slot);
    if (old != 0) HEAP_FREE(old);
    // Cleared before the new block is requested, so that a refusal leaves an empty element and not
    // the address of a freed one.
    velk::put_le32(slot, 0);
    velk::put_le16(slot + 4, 0);
    const int len = std::min<int>(static_cast<int>(text.size()), kTextMax);
    if (len == 0) return kOk;
    velk::addr32_t a = 0;
    const auto size = static_cast<int16_t>(len);
    if (HEAP_ALLO(size, a) != 0) return kFull;
    std::memcpy(velk::from_addr<char>(a), text.data(), static_cast<size_t>(len));
    velk::put_le32(slot, a);
    velk::put_le16(slot + 4, static_cast<uint16_t>(len));
    return kOk;
}

// An element that was not set has address 0 and reads as an empty text.
std::string text_element(const Entry& e, int i) {
    const uint8_t* slot = text_slot(e, i);
    const velk::addr32_t a = velk::get_le32(slot);
    const int len = std::clamp<int>(velk::get_le16(slot + 4), 0, kTextMax);
    if (a == 0 || len == 0) return {};
    return std::string(velk::from_addr<const char>(a), static_cast<size_t>(len));
}

// For an array of program texts the count field holds the length of one element, so the number of
// elements comes from the map: five texts of 8 characters have count 8 and map value 5. An address
// without a record has dimension 0, which puts every index out of range.
int16_t array_dimension(const Entry& e) {
    const uint8_t t = type_of(e);
    if (t == kTypeTextArray || t == kTypeTextArray + 1) {
        const auto it = g_text_array_counts.find(address_of(e));
        return it == g_text_array_counts.end() ? int16_t{0} : static_cast<int16_t>(it->second);
    }
    return count_of(e);
}

// ---- reading parameters of the current line --------------------------------

int skip_blanks() {
    // next_char(0) only looks and next_char(1) consumes, so the character returned here is still
    // unread.
    int c = next_char(0);
    while (c == ' ' || c == '\t') {
        next_char(1);
        c = next_char(0);
    }
    return c;
}

// Reads "index)" after a consumed "(": 0 and the nearest integer, or an error.
int16_t read_index(int& index) {
    double v = 0;
    const int16_t one = 1;
    const int16_t r = CALC75(v, one);
    // CALC75 answers a negated error or, when it is not negative, what ended the expression.
    if (r < 0) return static_cast<int16_t>(-r);
    if (r != kEndBracket) return kSyntax;
    // Written as a negation so that NaN fails too. The bound also keeps the rounded number inside
    // int; 2.6 becomes index 3. Callers still compare the index with the dimension.
    if (!(std::fabs(v) < 1e9)) return kBadIndex;
    index = static_cast<int>(std::lround(v));
    return kOk;
}

// Skips what is left of a call's arguments up to its ")".
void skip_to_bracket() {
    // Counts nested brackets. In "a(1),2)" the first ")" finds depth 1 and lowers it to 0, the
    // second finds 0 and ends the skip. The end of the line ends it as well.
    int depth = 0;
    for (int guard = 0; guard <= kLineMax; ++guard) {
        const int c = next_char(1);
        if (c == 0) return;
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) return;
    }
}

// Up to 20 value arguments after a consumed "(" up to its ")".
int16_t read_arguments(double* args, int16_t& count) {
    count = 0;
    // An empty argument list is settled here, before the expression reader would be asked for a
    // value that is not there.
    if (skip_blanks() == ')') {
        next_char(1);
        return kOk;
    }
    for (int guard = 0; guard <= kLineMax; ++guard) {
        double v = 0;
        const int16_t one = 1;
        const int16_t r = CALC75(v, one);
        if (r < 0) return static_cast<int16_t>(-r);
        // args[0] is left free for the function's result, so the array needs one element more than
        // kMaxArgs. "3,4)" gives args[1] = 3, args[2] = 4 and count 2; values beyond the limit are
        // evaluated but not kept.
        if (count < kMaxArgs) args[1 + count++] = v;
        if (r == kEndBracket) return kOk;
        if (r != kEndComma) return kSyntax;
    }
    return kSyntax;
}

// Keeps infinities and NaN from functions out of the calculation; out is unchanged in that case.
int16_t finite_result(double v, double& out) {
    if (!std::isfinite(v)) return 20;
    out = v;
    return kOk;
}

}  // namespace

// ---- the library's side ------------------------------------------------------

int16_t normalise_name(std::string_view name, int mode, char out[kNameMax]) {
    // The blanks written first become the padding behind the name. out must not overlap the input
    // for that reason, and after a failure it may be partly filled.
    std::memset(out, ' ', kNameMax);
    size_t n = name.size();
    while (n > 0 && name[n - 1] == ' ') --n;
    name = name.substr(0, n);
    auto bad = [&] {
        set_insert(name);
        return kBadName;
    };
    // Tested after trailing blanks are dropped, so a wider blank-padded field is accepted as long
    // as the name itself has at most 22 characters.
    if (name.empty() || name.size() > static_cast<size_t>(kNameMax)) return bad();
    const bool text = name[0] == '!';
    // Mode 1 refuses text names, mode 2 demands one, and other modes take both.
    if ((mode == 1 && text) || (mode == 2 && !text)) return bad();
    if (text && name.size() == 1) return bad();
    // A digit may not be the first character, nor directly follow the "!" of a text name: A1 and
    // !A1 pass, 1A and !1 do not. Letters are stored in upper case, which makes the lookup
    // independent of case.
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<uint8_t>(name[i]);
        const bool ok =
            (i == 0 && c == '!') || c == '_' || is_letter(c) || (i > (text ? 1u : 0u) && c >= '0' && c <= '9');
        if (!ok) return bad();
        out[i] = static_cast<char>(upper(c));
    }
    return kOk;
}

// Only forgets the handles and counts. It deletes no table; SYM75_END does that.
void symbols_reset() {
    g_root = 0;
    g_current = 0;
    g_text_array_counts.clear();
}

// Overflow tables are not counted, so a scope that has grown still counts once towards kMaxScopes.
int scope_depth() {
    std::array<int16_t, kMaxChain> hs;
    const int n = chain(g_root, hs);
    int scopes = 0;
    for (int i = 0; i < n; ++i) {
        TableHead* t = table_of(hs[static_cast<size_t>(i)]);
        if (t != nullptr && t->overflow == 0) ++scopes;
    }
    return scopes;
}

// Defines a plain value in the current scope, or overwrites one there.
int16_t define_value_here(const char* name22, double v) {
    // Checked before anything is appended, so a refused value leaves no new entry behind.
    if (!storable(v)) return fail_name(kBadValue, name22);
    Found f;
    // Looks only in the current scope, so a name of an outer scope gets hidden, not changed.
    // References are not followed: one with this name is a typed entry and answers kExists.
    if (find(name22, f, false, false)) {
        if (typed(*f.entry)) return fail_name(kExists, name22);
    } else if (const int16_t st = append(name22, f); st != kOk) {
        return fail_name(st, name22);
    }
    velk::put_f64(f.entry->value, v);
    return kOk;
}

int16_t define_text_here(const char* name22, const std::string& text) {
    Found f;
    if (find(name22, f, false, false)) {
        // Only a text symbol may be overwritten; a plain value, a reference or a bound variable of
        // this name is refused.
        if (!typed(*f.entry) || type_of(*f.entry) != kTypeTextSymbol) return fail_name(kExists, name22);
    } else {
        if (const int16_t st = append(name22, f); st != kOk) return fail_name(st, name22);
        set_typed(*f.entry, kTypeTextSymbol, 0, 0);
    }
    return store_text(*f.entry, text.data(), static_cast<int>(text.size()));
}

int16_t define_reference_here(const char* name22, const char* target22) {
    Found target;
    // Resolved before the new entry exists, so a name can refer to the same name in an outer
    // scope. References are followed here, and the new one points at the final entry instead of
    // adding a hop.
    if (!find(target22, target)) return fail_name(kUndefined, target22);
    Found f;
    if (find(name22, f, false, false)) return fail_name(kExists, name22);
    const int16_t table = target.table;
    // Stored 1-based, so that an index of 0 is recognised as invalid by follow.
    const int index = target.index + 1;
    if (const int16_t st = append(name22, f); st != kOk) return fail_name(st, name22);
    set_typed(*f.entry, kTypeReference, static_cast<int16_t>(index), 0);
    // The table handle goes into part b, over the zero address that set_typed has just written.
    velk::put_le16(f.entry->value + 2, static_cast<uint16_t>(table));
    return kOk;
}

// GSYMD75 on a normalised name.
int16_t get_value(const char* name22, double& value) {
    Found f;
    if (!find(name22, f)) return fail_name(kUndefined, name22);
    const Entry& e = *f.entry;
    if (!typed(e)) {
        value = velk::get_f64(e.value);
        return kOk;
    }
    const uint8_t t = type_of(e);
    // Only single variables, units digit 0 or 1, have a value without an index. Arrays fall
    // through to kBadName and are read through SYM75_TABI or SYM75_TABW.
    if (is_value_variable(t) && t % 10 <= 1) {
        const velk::addr32_t a = address_of(e);
        if (a == 0) return fail_name(kUndefined, name22);
        value = read_variable(t, velk::from_addr<const uint8_t>(a));
        return kOk;
    }
    if (t == kTypeFunctionNoArgs) {
        const velk::addr32_t a = address_of(e);
        if (a == 0) return fail_name(kUndefined, name22);
        const int16_t code = count_of(e);
        double v = 0;
        // The count field is passed as a code, so one function can serve several names. Its own
        // status is returned as it is, without setting an insert.
        const int16_t st = reinterpret_cast<ReadingFunction>(velk::from_addr<void>(a))(code, v);
        if (st != 0) return st;
        return finite_result(v, value);
    }
    if (t == kTypeProcedure) {
        double v = 0;
        // Called without reading parameters from the line, since no bracket follows the name here.
        const int32_t r = call_object(part_b(e), part_c(e), &v, kProcReadNone);
        // An object that does not answer counts as an undefined name; other results are made
        // positive to fit the status convention.
        if (r != 0) return r == screen::kPozUnknown ? fail_name(kUndefined, name22) : static_cast<int16_t>(std::abs(r));
        return finite_result(v, value);
    }
    return fail_name(kBadName, name22);
}

// DSYMD75 on a normalised name.
int16_t set_value(const char* name22, double v) {
    if (is_text_name(name22)) return fail_name(kBadName, name22);
    Found f;
    // The whole chain is searched, so an assignment changes an existing outer symbol. Only an
    // unknown name is created, and then in the current scope.
    if (!find(name22, f)) {
        if (!storable(v)) return fail_name(kBadValue, name22);
        if (const int16_t st = append(name22, f); st != kOk) return fail_name(st, name22);
        velk::put_f64(f.entry->value, v);
        return kOk;
    }
    Entry& e = *f.entry;
    if (!typed(e)) {
        if (!storable(v)) return fail_name(kBadValue, name22);
        velk::put_f64(e.value, v);
        return kOk;
    }
    const uint8_t t = type_of(e);
    const velk::addr32_t a = address_of(e);
    if (t == kTypeValues) {
        // Elements are bare doubles without a typed mark, so being finite is enough here and
        // storable is not asked.
        if (!std::isfinite(v)) return fail_name(kBadValue, name22);
        const int n = std::max<int>(0, count_of(e));
        // Assigning to the array's name without an index fills every element.
        for (int i = 0; i < n && a != 0; ++i) std::memcpy(velk::from_addr<uint8_t>(a) + 8 * i, &v, 8);
        return kOk;
    }
    // An even type code means read-only, so the program's variable is not touched.
    if (!is_value_variable(t) || t % 2 == 0 || a == 0) return fail_name(kBadName, name22);
    // Units digit 3 is a writable array and receives the value in every element. The same value
    // goes to each, so one out of range already fails at the first element and nothing is half
    // written.
    const int n = t % 10 == 3 ? std::max<int>(0, count_of(e)) : 1;
    const int size = element_size(t);
    for (int i = 0; i < n; ++i)
        if (write_variable(t, velk::from_addr<uint8_t>(a) + size * i, v) != kOk) return fail_name(kBadValue, name22);
    return kOk;
}

// SYM75_TXTAUS on a normalised name; `bracket` says a "(" was read.
int16_t get_text(const char* name22, std::string& out, bool bracket) {
    out.clear();
    Found f;
    if (!find(name22, f)) return fail_name(kUndefined, name22);
    const Entry& e = *f.entry;
    if (!typed(e)) return fail_name(kBadName, name22);
    const uint8_t t = type_of(e);
    const velk::addr32_t a = address_of(e);
    switch (t) {
        case kTypeTextSymbol: out = text_of(e); return kOk;
        case kTypeText:
        case kTypeText + 1:
            if (a == 0) return fail_name(kUndefined, name22);
            // The program's text is returned in its full declared length, trailing blanks
            // included.
            out.assign(velk::from_addr<const char>(a), static_cast<size_t>(std::max<int>(0, count_of(e))));
            return kOk;
        case kTypeTextArray:
        case kTypeTextArray + 1:
        case kTypeTexts: {
            int index = 0;
            // An array needs an index, and the index can only be read from the line when the "("
            // has been consumed by the caller.
            if (!bracket) return fail_name(kSyntax, name22);
            if (const int16_t st = read_index(index); st != kOk) return fail_name(st, name22);
            if (index < 1) return fail_name(kBadName, name22);
            if (index > array_dimension(e)) return fail_name(kBadIndex, name22);
            if (t == kTypeTexts) {
                if (a == 0) return fail_name(kUndefined, name22);
                out = text_element(e, index);
                return kOk;
            }
            const int len = std::max<int>(0, count_of(e));
            // Elements lie back to back: with length 8, index 3 starts at byte 16. Address 0 does
            // not get this far, because SYM75_ADEF records no count for it and the dimension is
            // then 0.
            out.assign(velk::from_addr<const char>(a) + static_cast<size_t>(len) * static_cast<size_t>(index - 1),
                       static_cast<size_t>(len));
            return kOk;
        }
        case kTypeTextFunction: {
            if (a == 0) return fail_name(kUndefined, name22);
            // One byte longer than the size handed out and filled with zeros. The length a
            // function reports is clamped before it is used.
            char field[kTextMax + 1] = {};
            const int16_t size = kTextMax;
            int16_t len = 0;
            const int16_t code = count_of(e);
            const int16_t st = reinterpret_cast<TextFunction>(velk::from_addr<void>(a))(code, field, size, len);
            if (st != 0) return st;
            out.assign(field, static_cast<size_t>(std::clamp<int>(len, 0, kTextMax)));
            return kOk;
        }
        case kTypeProcedure: {
            char field[kTextMax + 1] = {};
            const int32_t r =
                call_object(part_b(e), part_c(e), field,
                            static_cast<int16_t>((bracket ? kProcReadParams : kProcReadNone) | kProcTextResult));
            if (r != 0)
                return r == screen::kPozUnknown ? fail_name(kUndefined, name22) : static_cast<int16_t>(std::abs(r));
            // A procedure reports no length, so its text ends at the first zero byte or at
            // kTextMax.
            out.assign(field, strnlen(field, kTextMax));
            return kOk;
        }
        default: return fail_name(kBadName, name22);
    }
}

// SYM75_TXTEIN on a normalised name.
int16_t set_text(const char* name22, const char* text, int len) {
    len = std::clamp(len, 0, kTextMax);
    Found f;
    if (!find(name22, f)) {
        // An unknown name becomes a text symbol of the current scope; if its text finds no memory,
        // the entry remains as an empty text.
        if (const int16_t st = append(name22, f); st != kOk) return fail_name(st, name22);
        set_typed(*f.entry, kTypeTextSymbol, 0, 0);
        return store_text(*f.entry, text, len);
    }
    Entry& e = *f.entry;
    if (!typed(e)) return fail_name(kBadName, name22);
    const uint8_t t = type_of(e);
    if (t == kTypeTextSymbol) return store_text(e, text, len);
    // A writable program text has a fixed length: "ABC" put into 8 characters is followed by five
    // blanks, and a longer text is cut. The read-only type kTypeText ends in kBadName.
    if (t == kTypeText + 1) {
        const velk::addr32_t a = address_of(e);
        const int n = std::max<int>(0, count_of(e));
        if (a == 0) return fail_name(kUndefined, name22);
        char* p = velk::from_addr<char>(a);
        std::memset(p, ' ', static_cast<size_t>(n));
        std::memcpy(p, text, static_cast<size_t>(std::min(n, len)));
        return kOk;
    }
    return fail_name(kBadName, name22);
}

// An element assignment of the assignment reader: `name(index) = ...`.
int16_t assign_element(const char* name22, int index) {
    Found f;
    if (!find(name22, f)) return fail_name(kUndefined, name22);
    Entry& e = *f.entry;
    if (!typed(e)) return fail_name(kBadIndex, name22);
    const uint8_t t = type_of(e);
    // Arrays held by the table can be assigned to, arrays of the program only when their type code
    // is odd, that is writable.
    const bool array = t == kTypeValues || t == kTypeTexts || (t < kTypeValues && t % 2 == 1 && t % 10 == 3) ||
                       t == kTypeTextArray + 1;
    if (!array) return fail_name(kBadIndex, name22);
    // Checked before the right-hand side is read, so after a bad index the rest of the assignment
    // is still unread.
    if (index < 1 || index > array_dimension(e)) return fail_name(kBadIndex, name22);
    const velk::addr32_t a = address_of(e);
    if (a == 0) return fail_name(kUndefined, name22);
    if (t == kTypeTexts || t == kTypeTextArray + 1) {
        char buf[kTextMax];
        int16_t len = 0, st = 0;
        const int16_t mode = 0, max = kTextMax;
        PAR75_TEXT(mode, buf, kTextMax, max, len, st);
        // Statuses up to 9 are not errors of the text reader; only higher ones stop the
        // assignment. The number reader below must answer 0.
        if (st > 9) return st;
        const std::string text(buf, static_cast<size_t>(std::clamp<int>(len, 0, kTextMax)));
        if (t == kTypeTexts) return store_text_element(e, index, text);
        const int n = std::max<int>(0, count_of(e));
        char* p = velk::from_addr<char>(a) + static_cast<size_t>(n) * static_cast<size_t>(index - 1);
        std::memset(p, ' ', static_cast<size_t>(n));
        std::memcpy(p, text.data(), std::min(text.size(), static_cast<size_t>(n)));
        return kOk;
    }
    double v = 0;
    int16_t st = 0;
    DPAR75(v, st);
    if (st != 0) return st;
    if (t == kTypeValues) {
        std::memcpy(velk::from_addr<uint8_t>(a) + 8 * (index - 1), &v, 8);
        return kOk;
    }
    if (write_variable(t, velk::from_addr<uint8_t>(a) + element_size(t) * (index - 1), v) != kOk)
        return fail_name(kBadValue, name22);
    return kOk;
}

int16_t define_array(const char* name22, int n) {
    Found f;
    if (find(name22, f, false, false)) return fail_name(kExists, name22);
    // 4000 elements take 32000 bytes, and the count still fits the 16-bit field of the entry.
    if (n < 1 || n > 4000) return fail_name(kBadIndex, name22);
    const bool text = is_text_name(name22);
    velk::addr32_t a = 0;
    // Numbers are 8-byte doubles and texts 8-byte slots of address and length, so both kinds need
    // the same block.
    const int32_t size = n * 8;
    if (HEAP_ALLO4(size, a) != 0) return fail_name(kFull, name22);
    // Zeros mean 0.0 for numbers and "no text" for slots. Without them, storing or deleting a text
    // element would free whatever address the memory happened to hold.
    std::memset(velk::from_addr<void>(a), 0, static_cast<size_t>(size));
    if (const int16_t st = append(name22, f); st != kOk) {
        // No entry owns the block yet, so it has to be released here. Ownership passes to the
        // table only with set_typed below.
        HEAP_FREE(a);
        return fail_name(st, name22);
    }
    set_typed(*f.entry, text ? kTypeTexts : kTypeValues, static_cast<int16_t>(n), a);
    return kOk;
}

}  // namespace symcalc

using namespace symcalc;

namespace {

// A name argument of an exported routine, normalised (mode as SYM75_NAME).
struct Name {
    // Valid only when status is 0, and always 22 bytes without a terminator.
    char n[kNameMax];
    int16_t status;
    Name(const char* name, int32_t len, int mode = 0) { status = normal(name, len, mode, n); }
};

}  // namespace

VELK_EXPORT int16_t SYM75_INI(const int16_t& mode, int16_t& table, const int16_t& capacity) {
    if (mode == 0) {
        const int16_t h = create_table(capacity, 0);
        if (h <= 0) return -1;
        // The new table becomes both root and current scope. Tables of an earlier chain are not
        // deleted by this, so SYM75_END has to come first if they are to go.
        g_root = g_current = table = h;
        return h;
    }
    if (mode == 1) {
        if (table_of(table) == nullptr) return -1;
        // Adopts a chain that already exists. Its last table that is not an overflow table becomes
        // the current scope, while the answer is the root.
        g_root = table;
        std::array<int16_t, kMaxChain> hs;
        const int n = chain(g_root, hs);
        g_current = g_root;
        for (int i = 0; i < n; ++i)
            if (TableHead* t = table_of(hs[static_cast<size_t>(i)]); t != nullptr && t->overflow == 0)
                g_current = hs[static_cast<size_t>(i)];
        return g_root;
    }
    return -1;
}

// Opens a scope at the end of the chain, behind any overflow tables of the scope before it, and
// makes it current. Answers its handle or -17.
VELK_EXPORT int16_t SYM75_NEU(const int16_t& capacity) {
    if (scope_depth() >= kMaxScopes) return -kFull;
    const int16_t h = create_table(capacity, 0);
    if (h <= 0) return -kFull;
    std::array<int16_t, kMaxChain> hs;
    const int n = chain(g_root, hs);
    if (n == 0) {
        g_root = h;
    } else {
        TableHead* last = table_of(hs[static_cast<size_t>(n - 1)]);
        // A table linked beyond the limit would not be reached by any walk, so the new one is
        // deleted again.
        if (last == nullptr || n >= kMaxChain) {
            POZ_LOE(h);
            return -kFull;
        }
        last->next = h;
    }
    g_current = h;
    return h;
}

VELK_EXPORT int16_t SYM75_END(const int16_t& mode) {
    // All handles are collected before anything is deleted, because the links sit inside the
    // tables that go. Deleting runs from the end of the chain to the front.
    std::array<int16_t, kMaxChain> hs;
    const int n = chain(g_root, hs);
    if (mode == 0) {
        for (int i = n - 1; i >= 0; --i) POZ_LOE(hs[static_cast<size_t>(i)]);
        g_root = g_current = 0;
        return 0;
    }
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (hs[static_cast<size_t>(i)] == g_current) at = i;
    // The current table is not in the chain, so nothing is deleted.
    if (at < 0) return -1;
    // The current scope and its overflow tables go; the scope before it is current.
    for (int i = n - 1; i >= at; --i) POZ_LOE(hs[static_cast<size_t>(i)]);
    if (at == 0) {
        g_root = g_current = 0;
        return 0;
    }
    // The link to the deleted scope is cut first. For root, overflow, scope, overflow the last two
    // go, the first overflow table's link becomes 0, and the loop below makes the root current
    // again.
    if (TableHead* prev = table_of(hs[static_cast<size_t>(at - 1)])) prev->next = 0;
    g_current = g_root;
    for (int i = 0; i < at; ++i)
        if (TableHead* t = table_of(hs[static_cast<size_t>(i)]); t != nullptr && t->overflow == 0)
            g_current = hs[static_cast<size_t>(i)];
    return g_current;
}

VELK_EXPORT int16_t SYM75_DEF(const char* name, int32_t name_len, const int16_t& type, const int32_t& first,
                              const int32_t& second, const int32_t& third) {
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    const int t = type;
    // The limit of 90 is tested on the uncast number: 256 would become type 0 in the cast but is
    // refused here.
    const bool known = (is_value_variable(static_cast<uint8_t>(t)) && t < 90) || (t >= 10 && t <= 13) ||
                       (t >= 100 && t <= 103) || t == 108 || t == 110;
    if (!known || t == kTypeValues) return fail_name(kBadName, nm.n);
    Found f;
    // Any visible definition, including one in an outer scope, blocks the name; the
    // define_..._here functions look in the current scope only.
    if (find(nm.n, f)) return fail_name(kExists, nm.n);
    if (const int16_t st = append(nm.n, f); st != kOk) return fail_name(st, nm.n);
    // For object types the three numbers go to count, part b and part c; for a procedure a first
    // number of 1 makes the entry own the object named by the third. For the other types, first is
    // the address and second the count or function code.
    if (t == kTypeObjectFunction || t == kTypeProcedure) {
        set_typed(*f.entry, static_cast<uint8_t>(t), static_cast<int16_t>(first), 0);
        velk::put_le16(f.entry->value + 2, static_cast<uint16_t>(second));
        velk::put_le16(f.entry->value + 4, static_cast<uint16_t>(third));
    } else {
        set_typed(*f.entry, static_cast<uint8_t>(t), static_cast<int16_t>(second), static_cast<velk::addr32_t>(first));
    }
    return kOk;
}

// Memory refused answers 17, as a table that cannot grow: nothing is defined.
VELK_EXPORT int16_t SYM75_ADEF(const int16_t& mode, const char* name, int32_t name_len, const char* type,
                               int32_t type_len, const int16_t& count, const int16_t& writable,
                               const velk::addr32_t& address) try {
    // The name may end at a zero byte before its stated length, and no more than 22 characters are
    // taken.
    int32_t len = 0;
    while (name != nullptr && len < name_len && len < kNameMax && name[len] != '\0') ++len;
    const Name nm(name, len);
    if (nm.status != 0) return nm.status;
    // Type text: a letter, "*" and a size.
    const std::string tt = type != nullptr ? velk::field_string(type, type_len) : std::string();
    // The shortest valid type text has three characters, such as I*4.
    if (tt.size() < 3 || tt[1] != '*') return fail_name(kBadName, nm.n);
    const char letter = static_cast<char>(upper(static_cast<uint8_t>(tt[0])));
    int size = 0;
    for (size_t i = 2; i < tt.size(); ++i) {
        // The size is tested before the next digit is added, so it reaches at most 100009 and
        // cannot overflow.
        if (tt[i] < '0' || tt[i] > '9' || size > 10000) return fail_name(kBadName, nm.n);
        size = size * 10 + (tt[i] - '0');
    }
    int t = -1;
    if (letter == 'L' && size == 1) t = kTypeLogical;
    if (letter == 'I' && size == 2) t = kTypeInt16;
    if (letter == 'I' && size == 4) t = kTypeInt32;
    if (letter == 'R' && size == 4) t = kTypeFloat;
    if (letter == 'R' && size == 8) t = kTypeDouble;
    // The length of a text goes into the 16-bit count field, hence the upper limit.
    if (letter == 'C' && size >= 1 && size <= 32767) t = kTypeText;
    if (t < 0) return fail_name(kBadName, nm.n);
    const bool text = t == kTypeText;
    // Mode 1 copies the variable's present value into a symbol, so later changes in the program
    // are not seen. Arrays are passed over with status 0.
    if (mode == 1) {
        if (count > 0) return kOk;
        if (address == 0) return fail_name(kUndefined, nm.n);
        if (text) return set_text(nm.n, velk::from_addr<const char>(address), std::min(size, int{kTextMax}));
        return set_value(nm.n, read_variable(static_cast<uint8_t>(t), velk::from_addr<const uint8_t>(address)));
    }
    // Mode 0 stores the address itself. Each use of the name reads or writes the program's
    // variable, which must therefore exist as long as the entry does.
    if (mode != 0 || address == 0) return fail_name(kBadName, nm.n);
    // Builds the units digit of the type: a writable array adds 1 and 2 and ends in 3.
    if (writable != 0) t += 1;
    if (count > 0) t += 2;
    Found f;
    if (find(nm.n, f)) return fail_name(kExists, nm.n);
    // The array's count is kept first: the entry is made only when it is.
    if (text && count > 0) g_text_array_counts[address] = count;
    if (const int16_t st = append(nm.n, f); st != kOk) return fail_name(st, nm.n);
    // Texts keep the length of one element here, number arrays their element count, and single
    // variables 1.
    const int16_t field = text ? static_cast<int16_t>(size) : count > 0 ? count : int16_t{1};
    set_typed(*f.entry, static_cast<uint8_t>(t), field, address);
    return kOk;
} catch (const std::bad_alloc&) {
    return kFull;
}

// The first name is the existing symbol and the second the new one that refers to it, the reverse
// of the order define_reference_here takes.
VELK_EXPORT int16_t SYM75_REF(const char* name, int32_t name_len, const char* ref, int32_t ref_len) {
    const Name target(name, name_len);
    if (target.status != 0) return target.status;
    const Name nm(ref, ref_len);
    if (nm.status != 0) return nm.status;
    return define_reference_here(nm.n, target.n);
}

VELK_EXPORT void DSYMD75(const char* name, int32_t name_len, const double& value, int16_t& status) {
    const Name nm(name, name_len);
    status = nm.status != 0 ? nm.status : set_value(nm.n, value);
}

VELK_EXPORT void DSYMR75(const char* name, int32_t name_len, const float& value, int16_t& status) {
    const double v = value;
    DSYMD75(name, name_len, v, status);
}

VELK_EXPORT void GSYMD75(const char* name, int32_t name_len, double& value, int16_t& status) {
    const Name nm(name, name_len);
    status = nm.status != 0 ? nm.status : get_value(nm.n, value);
}

VELK_EXPORT void GSYMR75(const char* name, int32_t name_len, float& value, int16_t& status) {
    double v = 0;
    GSYMD75(name, name_len, v, status);
    // The caller's value is left alone on any error. The range is tested in double, before the
    // narrowing.
    if (status == 0) {
        if (std::fabs(v) > std::numeric_limits<float>::max()) {
            status = kBadValue;
            return;
        }
        value = static_cast<float>(v);
    }
}

VELK_EXPORT int16_t SYM75_TXTEIN(const char* name, int32_t name_len, const char* text, int32_t text_len,
                                 const int16_t& length) {
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    // The smaller of the two lengths counts, and a negative one gives an empty text. A null text
    // is stored as empty as well.
    const int len = std::clamp<int>(std::min<int>(length, text_len), 0, kTextMax);
    return set_text(nm.n, text, text != nullptr ? len : 0);
}

VELK_EXPORT int16_t SYM75_TXTAUS(const char* name, int32_t name_len, char* field, int32_t field_len,
                                 const int16_t& size, int16_t& length) {
    length = 0;
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    std::string text;
    // Passes true for the bracket, so for an array the "(" must already be consumed and the index
    // is read from the current line.
    const int16_t st = get_text(nm.n, text, true);
    if (st != kOk) return st;
    // A text longer than the field is cut, and length reports the characters copied, not the full
    // length. No terminator is written.
    const int n = std::clamp<int>(std::min<int>(size, field_len), 0, static_cast<int>(text.size()));
    if (field != nullptr) std::memcpy(field, text.data(), static_cast<size_t>(n));
    length = static_cast<int16_t>(n);
    return kOk;
}

VELK_EXPORT int16_t SYM75_TYP(int16_t& status) {
    LineRecord* r = current_source();
    status = 0;
    if (r == nullptr) return 0;
    // This routine only looks ahead: skipping blanks and the "[" moves the cursor, which is put
    // back at the end.
    const int16_t saved = r->cursor;
    int c = skip_blanks();
    if (c == '[') {
        // 16 is a flag here, to which 1 is added for the start of a text: ["A" gives 17, !T gives
        // 1 and 3+4 gives 0.
        status = 16;
        next_char(1);
        c = skip_blanks();
    }
    if (c == '!' || c == '"' || c == '\'') status = static_cast<int16_t>(status + 1);
    r->cursor = saved;
    return status;
}

VELK_EXPORT int16_t SYM75_NAME(const int16_t& mode, const char* name, int32_t name_len, char* out, int32_t out_len) {
    char n[kNameMax];
    const int16_t st = normal(name, name_len, mode, n);
    // The field is written only for a valid name, padded with blanks or cut to its own length.
    if (st == kOk && out != nullptr && out_len > 0) {
        std::memset(out, ' ', static_cast<size_t>(out_len));
        std::memcpy(out, n, static_cast<size_t>(std::min<int32_t>(out_len, kNameMax)));
    }
    return st;
}

VELK_EXPORT int16_t SYM75_SUCH(const int16_t& mode, const char* name, int32_t name_len) {
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    Found f;
    // References are not followed, so a name counts as present even if its target is gone. A miss
    // sets no insert, which makes this usable as a plain test.
    return find(nm.n, f, mode == 0, false) ? kOk : kUndefined;
}

VELK_EXPORT int16_t SYM75_UMNAM(const char* old_name, int32_t old_len, const char* new_name, int32_t new_len) {
    const Name from(old_name, old_len);
    if (from.status != 0) return from.status;
    // Mode 2 makes sure that a text name can only be renamed to another text name.
    const Name to(new_name, new_len, is_text_name(from.n) ? 2 : 0);
    if (to.status != 0) return to.status;
    Found f;
    if (!find(from.n, f, false, false)) return fail_name(kUndefined, from.n);
    Found other;
    // Keeps names unique in the scope. Renaming a symbol to its own name also ends here with
    // kExists.
    if (find(to.n, other, false, false)) return fail_name(kExists, to.n);
    // Only the name changes. References hold table and index, so they still lead to this entry.
    std::memcpy(f.entry->name, to.n, kNameMax);
    return kOk;
}

VELK_EXPORT void SYM75_TNAM(const int16_t& kind, const int16_t& position, char* name, int32_t name_len) {
    char buf[32];
    // Position 3 gives __AP3, or !__AP3 for kind 1. Both forms pass normalise_name, since an
    // underscore may start a name.
    std::snprintf(buf, sizeof buf, "%s__AP%d", kind == 1 ? "!" : "", static_cast<int>(position));
    if (name == nullptr || name_len <= 0) return;
    std::memset(name, ' ', static_cast<size_t>(name_len));
    std::memcpy(name, buf, std::min(std::strlen(buf), static_cast<size_t>(name_len)));
}

VELK_EXPORT int16_t SYM75_PARA(const char* name, int32_t name_len, int16_t& type, int16_t& extra) {
    // Type -1 with status 0 stands for a plain value; for a reference the type of its target is
    // reported.
    type = -1;
    extra = 0;
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    Found f;
    if (!find(nm.n, f)) return fail_name(kUndefined, nm.n);
    if (!typed(*f.entry)) return kOk;
    const uint8_t t = type_of(*f.entry);
    type = t;
    if (t == kTypeObjectFunction || t == kTypeProcedure) extra = part_c(*f.entry);
    // Units digits 2 and 3 are arrays. For program texts the dimension comes from the recorded
    // count, not from the length in the entry.
    if (t == kTypeValues || t == kTypeTexts || (t < kTypeValues && t % 10 >= 2 && t % 10 <= 3))
        extra = array_dimension(*f.entry);
    return kOk;
}

VELK_EXPORT int16_t SYM75_TABI(const char* name, int32_t name_len, const int16_t& index, double& value) {
    const Name nm(name, name_len);
    if (nm.status != 0) return nm.status;
    Found f;
    if (!find(nm.n, f)) return fail_name(kUndefined, nm.n);
    const Entry& e = *f.entry;
    value = 0.0;
    // Symbols that are not arrays of numbers answer 0.0 with status 0, whatever the index.
    if (!typed(e)) return kOk;
    const uint8_t t = type_of(e);
    const bool values = t == kTypeValues;
    const bool variables = is_value_variable(t) && t % 10 >= 2;
    if (!values && !variables) return kOk;
    if (index < 1 || index > count_of(e)) return fail_name(kBadIndex, nm.n);
    const velk::addr32_t a = address_of(e);
    if (a == 0) return fail_name(kUndefined, nm.n);
    const uint8_t* p = velk::from_addr<const uint8_t>(a);
    // The index is 1-based: element 3 of a 2-byte integer array lies at byte 4.
    value = values ? velk::get_f64(p + 8 * (index - 1)) : read_variable(t, p + element_size(t) * (index - 1));
    return kOk;
}

// Evaluates name(...) after its "(" has been read and consumes the line up to the closing bracket
// where arguments are taken. Errors come back negated, and 0 means value is set.
VELK_EXPORT int16_t SYM75_TABW(const char* name, int32_t name_len, double& value) {
    const Name nm(name, name_len);
    if (nm.status != 0) return static_cast<int16_t>(-nm.status);
    Found f;
    if (!find(nm.n, f)) return static_cast<int16_t>(-fail_name(kUndefined, nm.n));
    // Works on a copy, so type and address stay as read while the index or the arguments are
    // evaluated.
    const Entry e = *f.entry;
    if (!typed(e)) return static_cast<int16_t>(-fail_name(kBadName, nm.n));
    const uint8_t t = type_of(e);
    const velk::addr32_t a = address_of(e);
    if (t == kTypeValues || (is_value_variable(t) && t % 10 >= 2)) {
        int index = 0;
        if (const int16_t st = read_index(index); st != kOk) return static_cast<int16_t>(-fail_name(st, nm.n));
        if (index < 1 || index > count_of(e)) return static_cast<int16_t>(-fail_name(kBadIndex, nm.n));
        const auto i = static_cast<int16_t>(index);
        // The index is within a 16-bit count at this point, so the cast loses nothing. SYM75_TABI
        // looks the name up once more.
        const int16_t st = SYM75_TABI(nm.n, kNameMax, i, value);
        return static_cast<int16_t>(-st);
    }
    if (t >= kTypeText && t <= kTypeTexts) {
        // A text symbol has no numeric value: its arguments are skipped so that the expression can
        // go on, and the result is 0.
        skip_to_bracket();
        value = 0.0;
        return kOk;
    }
    double args[1 + kMaxArgs] = {};
    int16_t count = 0;
    switch (t) {
        case kTypeFunction:
        case kTypeObjectFunction: {
            if (const int16_t st = read_arguments(args, count); st != kOk) return static_cast<int16_t>(-st);
            int16_t st = 0;
            if (t == kTypeFunction) {
                if (a == 0) return static_cast<int16_t>(-fail_name(kUndefined, nm.n));
                const int16_t code = count_of(e);
                // Arguments start at args[1], and the function leaves its result in args[0], which
                // is still 0 if it writes nothing.
                st = reinterpret_cast<ValueFunction>(velk::from_addr<void>(a))(code, args, count);
            } else {
                const int32_t r = POZ_CALL(part_b(e), part_c(e), args, &count);
                if (r == screen::kPozUnknown) return static_cast<int16_t>(-fail_name(kUndefined, nm.n));
                st = static_cast<int16_t>(r);
            }
            // A callee may report its error with either sign; the answer is made negative in both
            // cases.
            if (st != 0) return static_cast<int16_t>(-std::abs(st));
            const int16_t fin = finite_result(args[0], value);
            return static_cast<int16_t>(-fin);
        }
        // This kind of function reads its arguments from the line itself, so read_arguments must
        // not run before it.
        case kTypeFunctionReads: {
            if (a == 0) return static_cast<int16_t>(-fail_name(kUndefined, nm.n));
            const int16_t code = count_of(e);
            double v = 0;
            const int16_t st = reinterpret_cast<ReadingFunction>(velk::from_addr<void>(a))(code, v);
            if (st != 0) return static_cast<int16_t>(-std::abs(st));
            return static_cast<int16_t>(-finite_result(v, value));
        }
        case kTypeProcedure: {
            double v = 0;
            const int32_t r = call_object(part_b(e), part_c(e), &v, kProcReadParams);
            if (r == screen::kPozUnknown) return static_cast<int16_t>(-fail_name(kUndefined, nm.n));
            if (r != 0) return static_cast<int16_t>(-std::abs(r));
            return static_cast<int16_t>(-finite_result(v, value));
        }
        default: return static_cast<int16_t>(-fail_name(kBadName, nm.n));
    }
}

// Works through a row of definitions and assignments. The word and its delimiter come from the
// caller for the first round and from read_word afterwards; the first error ends the row, and what
// was done before it stays.
VELK_EXPORT void SYM75_ZUW(const char* word, int32_t word_len, const int16_t& word_status, int16_t& status) {
    std::string name = word != nullptr ? velk::field_string(word, word_len) : std::string();
    int16_t delim = word_status;
    status = kOk;
    for (int guard = 0; guard <= kLineMax; ++guard) {
        // 1 leads to an assignment, 3 to a definition without a value and 4 to an index in
        // brackets. Any other delimiter ends the work with status 0.
        if (delim != 1 && delim != 3 && delim != 4) return;
        char n22[kNameMax];
        if (const int16_t st = normalise_name(name, 0, n22); st != kOk) {
            status = st;
            return;
        }
        int16_t st = kOk;
        if (delim == 1) {
            if (is_text_name(n22)) {
                char buf[kTextMax];
                int16_t len = 0, tst = 0;
                const int16_t mode = 0, max = kTextMax;
                PAR75_TEXT(mode, buf, kTextMax, max, len, tst);
                st = tst > 9 ? tst : set_text(n22, buf, std::clamp<int>(len, 0, kTextMax));
            } else {
                double v = 0;
                DPAR75(v, st);
                if (st == kOk) st = set_value(n22, v);
            }
        } else if (delim == 3) {
            Found f;
            // An existing symbol of the current scope keeps its value. A missing one is created as
            // an empty text or 0, even if an outer scope has the same name.
            if (!find(n22, f, false, false)) {
                st = is_text_name(n22) ? define_text_here(n22, std::string()) : define_value_here(n22, 0.0);
            }
        } else {
            double v = 0;
            const int16_t zero = 0;
            const int16_t r = CALC75(v, zero);
            if (r < 0) {
                st = static_cast<int16_t>(-r);
            } else if (r != kEndBracket) {
                st = kSyntax;
            } else if (!(std::fabs(v) < 1e9)) {
                st = kBadIndex;
            } else {
                const int n = static_cast<int>(std::lround(v));
                const int c = skip_blanks();
                next_char(1);
                // What follows the bracket decides between two meanings: name(5); creates an array
                // of five elements, name(5) = ... assigns to its fifth.
                if (c == ';')
                    st = define_array(n22, n);
                else if (c == '=')
                    st = assign_element(n22, n);
                else
                    st = c == 0 ? kEndOfLine : kSyntax;
            }
        }
        if (st != kOk) {
            // A deeper function may already have named the symbol at fault; that insert is more
            // precise and is kept.
            if (insert().empty()) set_insert(velk::trimmed(n22, kNameMax));
            status = st;
            return;
        }
        delim = read_word(name);
        if (delim == 9) return;
    }
}

namespace symcalc {
namespace {
void print_symbols(int16_t mode);
}
}  // namespace symcalc

// The symbol list is a trace: memory refused ends it where it is.
VELK_EXPORT void SYM75_PRT(const int16_t& mode) {
    try {
        symcalc::print_symbols(mode);
    } catch (const std::bad_alloc&) {}
}

namespace symcalc {
namespace {
// Mode 0 lists the whole chain, other modes the current scope with its overflow tables. References
// are not followed and functions not called, so listing changes no symbol.
void print_symbols(int16_t mode) {
    protocol(text_line(kTextRuleSymbols));
    protocol(text_line(kTextCurrentHandle) + std::to_string(g_current));
    protocol(text_line(kTextRootHandle) + std::to_string(g_root));
    std::array<int16_t, kMaxChain> hs;
    const int n = chain(mode == 0 ? g_root : g_current, hs);
    for (int i = 0; i < n; ++i) {
        TableHead* t = table_of(hs[static_cast<size_t>(i)]);
        if (t == nullptr) continue;
        const int count = std::clamp<int>(t->count, 0, t->capacity);
        for (int k = 0; k < count; ++k) {
            const Entry& e = entries(t)[k];
            // The length is given because the name has no terminator.
            std::string line = std::string(e.name, kNameMax) + " ";
            char buf[64];
            if (!typed(e)) {
                std::snprintf(buf, sizeof buf, "%.10g", velk::get_f64(e.value));
                line += buf;
            } else {
                const uint8_t ty = type_of(e);
                std::snprintf(buf, sizeof buf, "%3d ", ty);
                line += buf;
                // References and procedures are tested before the general comparison with
                // kTypeObjectFunction, which would otherwise list a procedure as a plain function.
                if (ty == kTypeReference)
                    line += text_line(kTextReference);
                else if (ty == kTypeProcedure)
                    line += text_line(kTextObject) + " " + std::to_string(part_c(e));
                else if (ty >= kTypeObjectFunction)
                    line += text_line(kTextFunction);
                else if (ty == kTypeTextSymbol)
                    line += text_of(e);
                else if (is_value_variable(ty) && ty % 10 <= 1 && address_of(e) != 0) {
                    std::snprintf(buf, sizeof buf, "%.10g",
                                  read_variable(ty, velk::from_addr<const uint8_t>(address_of(e))));
                    line += buf;
                } else {
                    // Arrays and the remaining types show only their count field, which for
                    // program texts is the length of one element.
                    line += std::to_string(count_of(e));
                }
            }
            protocol(line);
        }
    }
}
}  // namespace
}  // namespace symcalc
