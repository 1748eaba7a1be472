// The text table registry and the override text stack.
//
// Invariants:
//  - a slot's table has been validated against its size, so a lookup never
//    reads outside it;
//  - every occupied slot is searched, from the highest down: a freed slot
//    hides nothing above it;
//  - the one-entry lookup cache and the line reader are dropped whenever a
//    table goes, so no address of a removed table is ever handed out.
// Library tables reach the registry through the run time's list of attached
// tables (runtime/texttables.h): libraries loaded before this one are adopted
// when it is loaded, later ones are heard of as they come and go.
#include "velk/texts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "block/heap.h"
#include "ptv_buffer.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "texts_internal.h"
#include "velk/le.h"
#include "velk/texts_table.h"

namespace velk::texts {
namespace {

// A slot holds a pointer to the table, not a copy, so the bytes must stay where they are until the
// owner is unregistered.
struct Slot {
    uint32_t owner;  // module number or file owner; 0 = free
    const uint8_t* table;
    uint32_t size;
};

// The last answer of find_text, misses included: a valid entry with length 0 means the number was
// looked up and gave no text.
struct Cache {
    bool valid;
    int16_t number;
    const uint8_t* text;
    int32_t length;
};

// Line reader of PTEXTZ: its own position, independent of the buffer's.
struct LineReader {
    const uint8_t* rest;
    int32_t left;
    // The value of g_generation when the reader was set; PTEXTZ stops reading once the two differ,
    // because the table behind rest may be gone.
    uint32_t generation;
};

// One record of the override stack, in the private heap.
struct OverrideHead {
    // The next older record, 0 at the bottom of the stack.
    addr32_t link;
    int16_t number;
    int16_t length;
};
// The text starts directly behind these 8 bytes (4 + 2 + 2), so push and override_text both rely
// on this size.
static_assert(sizeof(OverrideHead) == 8, "override record header");

// Automatic numbers run from 50 to 98: push refuses once the counter has reached 99.
constexpr int16_t kFirstAutomatic = 50;
constexpr int16_t kAutomaticLimit = 99;

// Static, trivially destructible state: a library unloaded after this one
// may still detach through the listener while the process ends.
Slot g_slots[kSlots];
Cache g_cache;
LineReader g_reader;
uint32_t g_generation = 0;
addr32_t g_stack_top = 0;
int16_t g_counter = kFirstAutomatic;
ProtocolWriter g_protocol = nullptr;

void forget_cached() {
    g_cache.valid = false;
    g_reader = LineReader{};
}

// Takes the lowest gap, so a table registered late can land below older ones and rank behind them
// in find_text.
int lowest_free(int from) {
    for (int i = from; i < kSlots; ++i)
        if (g_slots[i].owner == 0) return i;
    return -1;
}

// Returns the slot taken, or -1 for owner 0, a table that fails validation, an owner already
// registered or a full registry. Nothing is changed on failure.
int place_table(int from, uint32_t owner, const uint8_t* table, uint32_t size) {
    if (owner == 0 || !texttab::validate_table(table, size)) return -1;
    for (const Slot& s : g_slots)
        if (s.owner == owner) return -1;
    const int slot = lowest_free(from);
    if (slot < 0) return -1;
    g_slots[slot] = Slot{owner, table, size};
    // The new table may hold a number that was cached as missing or found in a lower slot, so the
    // old answer must go.
    forget_cached();
    return slot;
}

void listener(int32_t mode, uint32_t module) { UPDATERESOURCETABLE(mode, module); }

// Adopts the tables of the libraries loaded so far, hears of later ones.
[[gnu::constructor]] void start_registry() { texttable_set_listener(listener); }
// Without this the run time would keep a pointer to a function that is no longer loaded.
[[gnu::destructor]] void stop_registry() { texttable_set_listener(nullptr); }

// Works on a copy of the header, so nothing depends on how the record is aligned in the heap.
OverrideHead read_head(addr32_t record) {
    OverrideHead h;
    std::memcpy(&h, from_addr(record), sizeof h);
    return h;
}

// Number 0 stands for the newest entry whatever its number. The search runs from the top, so of
// several entries with one number the latest pushed wins. 0 when there is none.
addr32_t find_override(int16_t n) {
    if (n == 0) return g_stack_top;
    for (addr32_t r = g_stack_top; r != 0; r = read_head(r).link)
        if (read_head(r).number == n) return r;
    return 0;
}

const uint8_t* override_text(addr32_t record) { return from_addr<uint8_t>(record) + sizeof(OverrideHead); }

// Copies the entry into the field, blank-filling the rest; bytes copied.
int16_t copy_entry(addr32_t record, char* field, int32_t size) {
    const OverrideHead h = read_head(record);
    if (field == nullptr || size < 0) size = 0;
    // Example: an entry of 5 bytes in a field of 8 copies 5 and blanks 3; in a field of 3 it is
    // cut to 3 and nothing is blanked.
    const int32_t n = std::min<int32_t>(h.length, size);
    if (n > 0) std::memcpy(field, override_text(record), static_cast<size_t>(n));
    if (size > n) std::memset(field + n, ' ', static_cast<size_t>(size - n));
    return static_cast<int16_t>(n);
}

// Needs a non-empty stack. The header is read before the record is freed, since it holds the link
// to the next entry.
void pop_top() {
    const addr32_t top = g_stack_top;
    const OverrideHead h = read_head(top);
    g_stack_top = h.link;
    // Any entry below 100 sets the counter back to its number.
    if (h.number < 100) g_counter = h.number;
    HEAP_FREE(top);
}

// Puts a copy of the text on the stack and returns its number, or -1 with the stack and counter
// unchanged. Length 0 means that the text ends at a NUL or at the end of the field; a negative
// length or an empty text is refused.
int16_t push(int16_t n, const char* field, int32_t field_len, int16_t length) {
    int32_t len = length;
    if (len == 0 && field != nullptr) {
        const int32_t limit = field_len > 0 ? field_len : 32767;
        len = static_cast<int32_t>(strnlen(field, static_cast<size_t>(limit)));
    }
    if (field_len > 0 && len > field_len) len = field_len;
    if (len <= 0 || field == nullptr) return -1;
    int16_t number = n;
    if (n == 0) {
        if (g_counter >= kAutomaticLimit) return -1;
        number = g_counter;
    }
    addr32_t record = 0;
    if (HEAP_ALLO4(len + static_cast<int32_t>(sizeof(OverrideHead)), record) != 0 || record == 0) return -1;
    const OverrideHead h{g_stack_top, number, static_cast<int16_t>(len)};
    std::memcpy(from_addr(record), &h, sizeof h);
    std::memcpy(from_addr<uint8_t>(record) + sizeof h, field, static_cast<size_t>(len));
    g_stack_top = record;
    // Counted after the record is linked in, so a failed allocation uses up no number. Example:
    // with the counter at 50 the entry gets 50 and the next one 51; popping that next one sets the
    // counter back to 51.
    if (n == 0) ++g_counter;
    return number;
}

void dump_stack() {
    const uint8_t* text = nullptr;
    int32_t len = 0;
    // The texts are read where the tables hold them: the dump takes no memory.
    auto line_of = [&](int16_t number) -> std::string_view {
        return find_text(number, text, len)
                   ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len))
                   : std::string_view();
    };
    protocol_line(line_of(kTxtStackDump));
    const std::string_view pattern = line_of(kTxtStackLine);
    for (addr32_t r = g_stack_top; r != 0; r = read_head(r).link) {
        const OverrideHead h = read_head(r);
        // A fresh buffer for each record, because filling uses up the places of the pattern; they
        // are filled in the order number, length, text.
        ptv::Buffer line;
        line.load(pattern);
        line.fill_int(h.number);
        line.fill_int(h.length);
        // At most 40 bytes of the entry are shown, while the length filled in before is the full
        // one.
        line.fill_text(std::string_view(reinterpret_cast<const char*>(override_text(r)),
                                        static_cast<size_t>(std::min<int16_t>(h.length, 40))));
        protocol_line(line.view());
    }
}

}  // namespace

// The lookup behind all reads of the tables; the override stack plays no part here. False for a
// number that is missing or has an empty text. The text returned points into the table and is not
// NUL-terminated by this function, so callers must go by the length.
bool find_text(int16_t n, const uint8_t*& text, int32_t& length) {
    if (g_cache.valid && g_cache.number == n) {
        text = g_cache.text;
        length = g_cache.length;
        return length > 0;
    }
    const uint16_t key = texttab::key_of(n);
    text = nullptr;
    length = 0;
    // The highest slot holding the key decides, even if its text is empty: the search stops there
    // and lower tables are not asked.
    for (int i = kSlots - 1; i >= 0; --i) {
        const Slot& s = g_slots[i];
        if (s.owner == 0) continue;
        uint32_t offset = 0, len = 0;
        if (!texttab::find_in_table(s.table, key, offset, len)) continue;
        text = s.table + offset;
        // Callers hand lengths on as 16-bit signed numbers, so a longer text is cut to the largest
        // of these.
        length = static_cast<int32_t>(std::min<uint32_t>(len, 32767));
        break;
    }
    g_cache = Cache{true, n, text, length};
    return length > 0;
}

uint32_t generation() { return g_generation; }

const uint8_t* table_of(uint32_t owner) {
    if (owner == 0) return nullptr;
    for (const Slot& s : g_slots)
        if (s.owner == owner) return s.table;
    return nullptr;
}

// Starts at slot 1, so slot 0 stays out of reach of file tables and is filled through
// register_table alone.
int register_file_table(uint32_t owner, const uint8_t* table, uint32_t size) {
    return place_table(1, owner, table, size);
}

int register_table(uint32_t owner, const uint8_t* table, uint32_t size) { return place_table(0, owner, table, size); }

// Must run before the table's memory is freed. False when the owner has no table, in which case
// the cache and a running line reader are left alone.
bool unregister_table(uint32_t owner) {
    if (owner == 0) return false;
    bool found = false;
    for (Slot& s : g_slots) {
        if (s.owner != owner) continue;
        s = Slot{};
        found = true;
    }
    if (found) {
        ++g_generation;
        forget_cached();
    }
    return found;
}

void set_protocol_writer(ProtocolWriter writer) { g_protocol = writer; }

void protocol_line(std::string_view line) noexcept {
    try {
        if (g_protocol != nullptr) {
            g_protocol(line);
            return;
        }
        (void)rt::write(rt::kProtocolUnit, "(A)", {rt::arg(line)});  // a trace line: nothing to give back
    } catch (const std::bad_alloc&) {
        // A writer set for tests may take memory; the line is dropped.
    }
}

void protocol_text(std::string_view library, int32_t number, int32_t width,
                   std::initializer_list<rt::Arg> items) noexcept {
    // The width must be 1 to 400; outside that range, or if the text is missing, empty or cannot
    // be formatted, no line is written.
    char line[400];
    if (width <= 0 || width > static_cast<int32_t>(sizeof line)) return;
    std::string_view format;
    if (!velk::texttable_text(library, number, format)) return;
    while (!format.empty() && format.back() == '\0') format.remove_suffix(1);
    if (format.empty()) return;
    std::memset(line, ' ', static_cast<size_t>(width));
    if (rt::write_internal(line, width, format, items) < 0) return;
    protocol_line(std::string_view(line, static_cast<size_t>(velk::field_length(line, width))));
}

// Empties the override stack and takes out the file tables; tables registered by libraries stay.
void reset() {
    while (g_stack_top != 0) pop_top();
    // Must follow the pops, since popping an entry below 100 moves the counter to that entry's
    // number.
    g_counter = kFirstAutomatic;
    detach_text_file();
    ++g_generation;
    forget_cached();
}

// Splits a text at its NULs. Example: "AB", NUL, "CD", NUL gives two lines, without an empty third
// one; two NULs in a row inside the text do give an empty line.
std::vector<std::string> lines(int16_t n) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    std::vector<std::string> out;
    if (at == 0 || length <= 0) return out;
    const char* p = velk::from_addr<char>(at);
    const char* end = p + length;
    while (p < end) {
        const char* stop = std::find(p, end, '\0');
        out.emplace_back(p, stop);
        p = stop + 1;
    }
    return out;
}

}  // namespace velk::texts

using namespace velk;
using namespace velk::texts;

VELK_EXPORT void UPDATERESOURCETABLE(int32_t mode, uint32_t module) {
    if (mode == 1) {
        const uint8_t* table = nullptr;
        uint32_t size = 0;
        // A library without texts is allowed; a 51st table is left out.
        if (texttable_find(module, table, size)) register_table(module, table, size);
    } else if (mode == 2) {
        unregister_table(module);
    }
}

// The fallback covers a missing or empty text; a text that begins with a NUL gives an empty string
// instead.
std::string velk::texts::first_line(int16_t n, std::string_view fallback) {
    const uint8_t* text = nullptr;
    int32_t len = 0;
    if (!find_text(n, text, len) || text == nullptr || len <= 0) return std::string(fallback);
    const char* p = reinterpret_cast<const char*>(text);
    return std::string(p, strnlen(p, static_cast<size_t>(len)));
}

// Hands out the place inside the table itself, without a copy: it holds good until that table is
// unregistered. A missing text gives address 0 and length 0.
VELK_EXPORT void PTIND(const int16_t& n, addr32_t& address, int16_t& length) {
    const uint8_t* text = nullptr;
    int32_t len = 0;
    find_text(n, text, len);
    address = len > 0 ? to_addr(text) : 0;
    length = static_cast<int16_t>(len);
}

VELK_EXPORT void PTZEIL(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& length) {
    length = 0;
    int32_t room = size;
    if (field_len > 0) room = std::min(room, field_len);
    if (field == nullptr || room <= 0) return;
    // An override with this number goes before the tables. Number 0 would match the top of the
    // stack, so it is excluded and looked up in the tables.
    if (const addr32_t r = find_override(n); r != 0 && n != 0) {
        const OverrideHead h = read_head(r);
        length = static_cast<int16_t>(std::min<int32_t>(h.length, room));
        std::memcpy(field, override_text(r), static_cast<size_t>(length));
        return;
    }
    const uint8_t* text = nullptr;
    int32_t len = 0;
    if (!find_text(n, text, len)) return;
    length = static_cast<int16_t>(std::min(len, room));
    // The rest of the field is left as it was, unlike copy_entry; the caller has to go by the
    // length.
    std::memcpy(field, text, static_cast<size_t>(length));
}

VELK_EXPORT void PTLESB(const int16_t& n, void* buffer, int16_t& length, const int16_t& size) {
    length = 0;
    const uint8_t* text = nullptr;
    int32_t len = 0;
    // All or nothing: a text longer than the buffer is not cut but reported with length 0.
    if (buffer == nullptr || !find_text(n, text, len) || len > size) return;
    std::memcpy(buffer, text, static_cast<size_t>(len));
    length = static_cast<int16_t>(len);
}

// Reads a text in pieces. Example: 100 bytes with size 40 give 40, 40 and 20 at offsets 0, 40 and
// 80, then 0 at offset 100. -1 is kept for a missing or empty text.
VELK_EXPORT int16_t PTX_LESB(const int16_t& n, const int16_t& offset, void* buffer, const int16_t& size) {
    const uint8_t* text = nullptr;
    int32_t len = 0;
    if (!find_text(n, text, len)) return -1;
    if (buffer == nullptr || offset < 0 || offset >= len || size <= 0) return 0;
    const int32_t count = std::min<int32_t>(len - offset, size);
    std::memcpy(buffer, text + offset, static_cast<size_t>(count));
    return static_cast<int16_t>(count);
}

// A number other than 0 starts that text and returns its first line; 0 returns the next line of
// the text started last. At the end the length is 0.
VELK_EXPORT void PTEXTZ(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& length) {
    length = 0;
    if (n != 0) {
        const uint8_t* text = nullptr;
        int32_t len = 0;
        // Dropped before the lookup, so that after a missing number a call with 0 does not carry
        // on in the previous text.
        g_reader = LineReader{};
        if (!find_text(n, text, len)) return;
        g_reader = LineReader{text, len, generation()};
    }
    if (g_reader.rest == nullptr || g_reader.left <= 0 || g_reader.generation != generation()) {
        g_reader = LineReader{};
        return;
    }
    int32_t room = size;
    if (field_len > 0) room = std::min(room, field_len);
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(g_reader.rest, 0, static_cast<size_t>(g_reader.left)));
    const int32_t line = end != nullptr ? static_cast<int32_t>(end - g_reader.rest) : g_reader.left;
    const int32_t count = std::max(0, std::min(line, room));
    if (field != nullptr && count > 0) std::memcpy(field, g_reader.rest, static_cast<size_t>(count));
    length = static_cast<int16_t>(count);
    // Steps over the whole line and its NUL even if the field took less, so the cut-off part does
    // not turn up as the next line. The limit covers a last line without a NUL: with "CDE" and 3
    // bytes left the step is 3, not 4.
    const int32_t step = std::min(line + 1, g_reader.left);
    g_reader.rest += step;
    g_reader.left -= step;
}

// For texts that begin with two 16-bit numbers, with the text proper from byte 4. A text under 4
// bytes gives 0 for both and leaves the field untouched.
VELK_EXPORT void PTEXTF(const int16_t& n, char* field, int32_t field_len, const int16_t& size, int16_t& first,
                        int16_t& second) {
    first = 0;
    second = 0;
    const uint8_t* text = nullptr;
    int32_t len = 0;
    if (!find_text(n, text, len) || len < 4) return;
    first = get_i16(text);
    second = get_i16(text + 2);
    int32_t room = size;
    if (field_len > 0) room = std::min(room, field_len);
    const int32_t count = std::max(0, std::min(len - 4, room));
    if (field != nullptr && count > 0) std::memcpy(field, text + 4, static_cast<size_t>(count));
}

VELK_EXPORT int16_t PTS_TEXT(const int16_t& mode, const int16_t& n, char* field, int32_t field_len,
                             const int16_t& length) {
    // The copy size is the length given, never more than the field holds.
    int32_t size = length;
    // A length of 0 or less stands for the whole field when its size is known.
    if (field_len > 0 && (size <= 0 || size > field_len)) size = field_len;
    switch (mode) {
        // Takes the length as given, not the adjusted size, because push reads 0 as a request to
        // measure the text.
        case 1: return push(n, field, field_len, length);
        case 2: {
            // Takes the newest entry off whatever n says; the result is the number of bytes
            // copied, before blank-filling.
            if (g_stack_top == 0) return -1;
            const int16_t copied = copy_entry(g_stack_top, field, size);
            pop_top();
            return copied;
        }
        case 3: {
            const addr32_t r = find_override(n);
            return r == 0 ? int16_t{-1} : copy_entry(r, field, size);
        }
        case 9:
            // Checked first because the loop pops until it meets the number: for one not on the
            // stack it would empty everything. Example: with 50, 51 and 52 on the stack, n = 51
            // removes 52 and 51; n = 0 removes just the top.
            if (find_override(n) != 0) {
                bool done = false;
                while (!done && g_stack_top != 0) {
                    done = n == 0 || read_head(g_stack_top).number == n;
                    pop_top();
                }
            }
            return -1;
        case 10: dump_stack(); return -1;
        default: return -1;
    }
}

// The two areas may overlap. The result is n even when nothing was copied.
VELK_EXPORT int16_t ADRKOP(const addr32_t& from, const addr32_t& to, const int16_t& n) {
    if (n > 0 && from != 0 && to != 0) std::memmove(from_addr(to), from_addr(from), static_cast<size_t>(n));
    return n;
}
