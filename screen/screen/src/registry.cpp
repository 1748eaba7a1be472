// The object registry. One table maps handles 1..32700 to record
// addresses; slot 0 is never used. Invariants:
//  - every search runs from 1 to high_in_use; high_in_use only drops when
//    the object holding it is deleted, to the highest occupied slot (it
//    keeps its value when no slot is occupied);
//  - a failed creation leaves no trace: the slot is cleared and a record
//    allocated here is freed again.
// Handlers run inside the caller's call and may create or delete objects,
// so every loop rereads high_in_use and the slot on each step.
#include "screen/registry.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "block/heap.h"
#include "platform/memory.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "screen/registry_record.h"
#include "screen/registry_refusals.h"
#include "support.h"
#include "velk/le.h"

namespace screen {
namespace {

using detail::protocol_line;
using detail::text;

// The slots hold bare 32-bit addresses, and whether a record's memory belongs to the registry is
// kept in the record's own flags, not here. The arrays have one element more than the highest
// handle, so a handle indexes them directly.
struct Registry {
    std::array<velk::addr32_t, kPozMaxHandle + 1> slots{};
    // Record size for records allocated here (0 = unknown), bounds name reads.
    std::array<int16_t, kPozMaxHandle + 1> sizes{};
    int16_t high_in_use = 0;
    int16_t high_ever = 0;
    // A lower bound only: the hinted slot itself may be occupied, and lowest_free then scans on
    // from it.
    int16_t free_hint = 1;  // no free slot lies below it
    int32_t created = 0;
};

Registry g_reg;
ActiveWindowHook g_active_window = nullptr;

// The last refused creations of window-bound objects, by serial number.
struct Refusals {
    // The entries form a ring, so serial 17 overwrites serial 1. refused_since depends on this
    // number to know when its answer can no longer be exact.
    static constexpr uint32_t kKept = 16;
    std::array<int16_t, kKept> window{};  // by serial % kKept
    uint32_t count = 0;                   // serial of the last one
};
Refusals g_refusals;

// Texts of the protocol lines (texts/registry.vtx).
enum TextId : int {
    // The other ids count on from this one, up to 1497 for kTxtDeleting, so an entry inserted in
    // between shifts all those after it against the text file.
    kTxtTable = 1490,
    kTxtStats,
    kTxtMaxPossible,
    kTxtMaxCreated,
    kTxtMaxCurrent,
    kTxtLive,
    kTxtTotal,
    kTxtDeleting
};

std::string with_number(std::string_view label, long value) {
    char num[16];
    std::snprintf(num, sizeof num, "%6ld", value);
    return std::string(label) + num;
}

PozHeader* header_of(velk::addr32_t record) { return velk::from_addr<PozHeader>(record); }

// The range test must come first, since it keeps a foreign number from indexing the array.
bool valid(int16_t handle) { return handle >= 1 && handle <= g_reg.high_in_use && g_reg.slots[handle] != 0; }

// The handler address is read from the record before the call and nothing is read from it
// afterwards, so a handler may delete the very object it is called for.
int32_t deliver(int16_t message, velk::addr32_t record, void* a, void* b) {
    const PozHeader* h = header_of(record);
    if (h->handler == 0) return kPozNoHandler;
    const auto fn = reinterpret_cast<PozHandler>(static_cast<uintptr_t>(h->handler));
    return fn(message, velk::from_addr(record), a, b);
}

// Finds the handle without reserving it: until occupy runs, a second call gives the same answer.
// With slots 1, 2, 4 and 5 occupied and the hint at 1 it steps over 1 and 2 and returns 3; without
// a gap it returns 6. The result 0 means that the table is full.
int16_t lowest_free() {
    for (int32_t h = g_reg.free_hint; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] == 0) return g_reg.free_hint = h;
    g_reg.free_hint = static_cast<int16_t>(g_reg.high_in_use + 1);
    return g_reg.high_in_use < kPozMaxHandle ? static_cast<int16_t>(g_reg.high_in_use + 1) : 0;
}

// The hint stays as it is: filling a slot cannot create a free one below it, so it remains a valid
// lower bound.
void occupy(int16_t handle, velk::addr32_t record, int16_t size) {
    g_reg.slots[handle] = record;
    g_reg.sizes[handle] = size;
    if (handle > g_reg.high_in_use) g_reg.high_in_use = handle;
    if (handle > g_reg.high_ever) g_reg.high_ever = handle;
    ++g_reg.created;
}

// The slot must be cleared before the walk down, which starts at the slot itself. With 1, 2 and 5
// occupied, vacating 5 lowers high_in_use to 2. The record is not freed here; that is left to the
// caller.
void vacate(int16_t handle) {
    g_reg.slots[handle] = 0;
    g_reg.sizes[handle] = 0;
    if (handle < g_reg.free_hint) g_reg.free_hint = handle;
    if (handle != g_reg.high_in_use) return;
    int16_t h = handle;
    while (h > 0 && g_reg.slots[h] == 0) --h;
    if (h > 0) g_reg.high_in_use = h;
}

// The object's name, bounded by its record when the size is known.
std::string_view object_name(int16_t handle) {
    const char* p = velk::from_addr<const char>(g_reg.slots[handle]) + sizeof(PozHeader);
    const int16_t size = g_reg.sizes[handle];
    // A known size must be at least that of the header, or the unsigned subtraction wraps. Records
    // passed to POZ_LOKAL are entered with size 0 and get the fixed limit, so their names need a
    // terminating zero.
    const size_t limit = size > 0 ? static_cast<size_t>(size) - sizeof(PozHeader) : 0x7fff;
    return std::string_view(p, strnlen(p, limit));
}

// The searched name ends at its first zero byte (or with its field).
std::string_view search_name(const char* name, int32_t name_len) {
    if (name == nullptr || name_len <= 0) return {};
    return std::string_view(name, strnlen(name, static_cast<size_t>(name_len)));
}

// A wanted name whose first colon is its last character is a prefix search, and the colon itself
// is not compared: "AB:" finds "AB:1" as well as "ABC". "A:B:" has an earlier colon and must match
// exactly. Objects without the named flag never match, not even an empty name.
bool name_matches(std::string_view wanted, int16_t handle) {
    if ((header_of(g_reg.slots[handle])->flags & kPozNamed) == 0) return false;
    const std::string_view have = object_name(handle);
    const size_t colon = wanted.find(':');
    if (colon != std::string_view::npos && colon + 1 == wanted.size())
        return have.substr(0, colon) == wanted.substr(0, colon);
    return have == wanted;
}

int16_t active_window() { return g_active_window ? g_active_window() : 0; }

// In modes 1 and 2 a filter of 0 stands for the active window, while mode 3 takes it literally and
// finds objects whose window is 0. Mode 2 compares the high byte only, so 0x0102 and 0x0105 pass
// for each other. Any other mode accepts every window.
bool window_passes(int16_t mode, int16_t filter, int16_t window) {
    switch (mode) {
        case 1: return window == (filter == 0 ? active_window() : filter);
        case 2: {
            const int16_t f = filter == 0 ? active_window() : filter;
            return ((window >> 8) & 0xff) == ((f >> 8) & 0xff);
        }
        case 3: return window == filter;
        default: return true;
    }
}

// Steps 4 to 8 of a creation, shared by POZ_NEU and POZ_LOKAL.
int16_t register_record(PozHandler handler, uint16_t flags, int16_t window, velk::addr32_t record, int16_t size,
                        void* size_arg) {
    const int16_t handle = lowest_free();
    if (handle == 0 || plat::limit_refused(plat::Limit::kObjects)) return kPozFull;
    // The slot is taken before the handler hears of the creation, so an object created from within
    // that handler gets a different handle.
    occupy(handle, record, size);
    if ((flags & kPozWindowBound) != 0 && window < 1) window = active_window();
    // The header has to be complete before the message goes out, because deliver takes the handler
    // address from it and the handler may already use its handle and window.
    PozHeader* h = header_of(record);
    h->handler = velk::to_addr(reinterpret_cast<const void*>(handler));
    h->handle = handle;
    h->flags = flags;
    h->window = window;
    int32_t zero = 0;
    const int32_t reply = deliver(kPozMsgCreated, record, &zero, size_arg);
    // Only the low 16 bits of the reply count: 0x0000FFFF is read as -1 and refuses the creation,
    // and that value becomes the status. The record is left to the caller, as only it knows who
    // allocated it.
    if (static_cast<int16_t>(reply) < 0) {
        vacate(handle);
        return static_cast<int16_t>(reply);
    }
    return handle;
}

// A creation that failed: remembered when its object was to be bound to a
// window (0: the active one).
int16_t refused(int16_t status, uint16_t flags, int16_t window) {
    if ((flags & kPozWindowBound) == 0) return status;
    // Counting comes before storing, so the first refusal has serial 1 and a count of 0 means none
    // yet. The window is resolved to the active one now, because another may be active when
    // refused_since asks.
    const uint32_t serial = ++g_refusals.count;
    g_refusals.window[serial % Refusals::kKept] = window < 1 ? active_window() : window;
    return status;
}

}  // namespace

// Returns the previous hook so that a caller can put it back later. With a null hook the active
// window counts as 0.
ActiveWindowHook set_active_window_hook(ActiveWindowHook hook) {
    const ActiveWindowHook before = g_active_window;
    g_active_window = hook;
    return before;
}

// Only the tables are forgotten: no handler gets a deletion message and no record is freed.
// POZ_END is the call that deletes the objects. The active window hook stays set.
void registry_reset() {
    g_reg = Registry{};
    g_refusals = Refusals{};
}

// Take the mark before a series of creations and hand it to refused_since afterwards.
uint32_t refusal_mark() noexcept { return g_refusals.count; }

bool refused_since(uint32_t mark, int16_t window) noexcept {
    // Unsigned subtraction keeps the distance right even when the counter wraps. With mark 20 and
    // count 22 the loop looks at serials 21 and 22, which lie in entries 5 and 6.
    const uint32_t since = g_refusals.count - mark;
    if (since > Refusals::kKept) return true;  // too many to tell: any may have been this window's
    for (uint32_t i = 1; i <= since; ++i)
        if (g_refusals.window[(mark + i) % Refusals::kKept] == window) return true;
    return false;
}

// An empty slot and a handle out of range both give 0.
velk::addr32_t registry_record(int16_t handle) noexcept {
    return handle >= 1 && handle <= g_reg.high_in_use ? g_reg.slots[handle] : 0;
}

}  // namespace screen

using namespace screen;

int16_t POZ_NEU(const int16_t&, const PozHandler& handler, const int16_t& flags, const int16_t& window,
                const int16_t& size) {
    int16_t record_size = size;
    if (size <= 0) {
        // No record yet: the handler gets the address of the caller's variable.
        int32_t zero = 0;
        // The size query runs before any record exists, so this call goes straight to the handler
        // instead of through deliver, which needs a header.
        const int32_t reply = handler == nullptr ? kPozNoHandler
                                                 : handler(kPozMsgSize, const_cast<PozHandler*>(&handler), &zero,
                                                           const_cast<int16_t*>(&size));
        // The size is kept in 16 bits, hence the upper limit of 32767.
        if (reply < 1 || reply > 0x7fff) return refused(kPozBadSize, static_cast<uint16_t>(flags), window);
        record_size = static_cast<int16_t>(reply);
    }
    const uint16_t f = static_cast<uint16_t>(flags);
    const int16_t minimum = (f & kPozNamed) ? 12 : 10;
    if (record_size < minimum) return refused(kPozBadSize, f, window);

    velk::addr32_t record = 0;
    const int32_t rc = HEAP_ALLO(record_size, record);
    if (rc != 0) return refused(static_cast<int16_t>(rc), f, window);
    if (lowest_free() == 0) {
        HEAP_FREE(record);
        return refused(kPozFull, f, window);
    }
    // The name must be a valid empty string before registration, since the handler may search by
    // name while it is still being told of the creation.
    if (f & kPozNamed) velk::from_addr<char>(record)[sizeof(PozHeader)] = '\0';
    // The owned flag is set whatever the caller passed; it is what makes POZ_LOE free this record
    // later.
    const int16_t result = register_record(handler, static_cast<uint16_t>(f | kPozOwned), window, record, record_size,
                                           const_cast<int16_t*>(&size));
    if (result < 0) {
        HEAP_FREE(record);
        return refused(result, f, window);
    }
    return result;
}

// Registers a record that the caller allocated and keeps. The owned flag is masked out so that
// POZ_LOE will not free it; the memory must stay valid for as long as the object is registered.
int16_t POZ_LOKAL(const int16_t&, const PozHandler& handler, const int16_t& flags, const int16_t& window,
                  const velk::addr32_t& record) {
    if (record == 0) return kPozUnknown;
    int32_t zero_b = 0;
    const auto f = static_cast<uint16_t>(static_cast<uint16_t>(flags) & ~kPozOwned);
    const int16_t result = register_record(handler, f, window, record, 0, &zero_b);
    return result < 0 ? refused(result, f, window) : result;
}

int16_t POZ_LOE(const int16_t& handle) {
    if (!valid(handle)) return kPozUnknown;
    const int16_t h = handle;  // the caller's variable may live in the record
    const velk::addr32_t record = g_reg.slots[h];
    int32_t zero_a = 0, zero_b = 0;
    deliver(kPozMsgDeleted, record, &zero_a, &zero_b);
    // The handler may have deleted or moved the object itself.
    if (g_reg.slots[h] != record) return 0;
    // The flag lies in the record, so it has to be read before the record is freed. It is read
    // after the message, and only once the slot is known to hold the same record still.
    const bool owned = (header_of(record)->flags & kPozOwned) != 0;
    vacate(h);
    if (owned) HEAP_FREE(record);
    return 0;
}

int32_t POZ_CALL(const int16_t& message, const int16_t& handle, void* a, void* b) {
    if (!valid(handle)) return kPozUnknown;
    return deliver(message, g_reg.slots[handle], a, b);
}

// Only the match with the lowest handle gets the message, and its reply is passed back.
int32_t POZ_NCALL(const int16_t& message, const char* name, int32_t name_len, void* a, void* b) {
    const std::string_view wanted = search_name(name, name_len);
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] != 0 && name_matches(wanted, h)) return deliver(message, g_reg.slots[h], a, b);
    return kPozUnknown;
}

int16_t POZ_HAND(const int16_t& mode, const char* name, int32_t name_len, const int16_t& window) {
    const std::string_view wanted = search_name(name, name_len);
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h) {
        if (g_reg.slots[h] == 0 || !name_matches(wanted, h)) continue;
        if (window_passes(mode, window, header_of(g_reg.slots[h])->window)) return h;
    }
    return 0;
}

int16_t POZ_HANDI(const char* name, int32_t name_len, const int16_t& handle) {
    const std::string_view wanted = search_name(name, name_len);
    // Feeding each result back in visits all matches in turn: after 4 the search goes on at 5.
    // Zero or a negative handle starts at 1. The sum is formed in int, so handle 32767 does not
    // overflow.
    const int start = handle + 1 > 1 ? handle + 1 : 1;
    for (int h = start; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] != 0 && name_matches(wanted, static_cast<int16_t>(h))) return static_cast<int16_t>(h);
    return 0;
}

// Zero is a request of its own: it asks for the lowest free handle, and a result of 0 then means a
// full table rather than an address not found.
int16_t POZ_SUCH(const velk::addr32_t& value) {
    if (value == 0) return lowest_free();
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] == value) return h;
    return 0;
}

// For an empty slot the caller's variable is set to 0 along with the error; for a handle out of
// range it is left untouched.
int16_t POZ_ZEIG(const int16_t& handle, velk::addr32_t& record) {
    if (handle < 1 || handle > g_reg.high_in_use) return kPozUnknown;
    record = g_reg.slots[handle];
    return record == 0 ? kPozUnknown : 0;
}

int16_t POZ_FNR(const int16_t& handle) {
    if (!valid(handle)) return kPozUnknown;
    return header_of(g_reg.slots[handle])->window;
}

int16_t POZ_FENST(const int16_t& message, const int16_t& window, void* a, void* b) {
    // Both arguments are copied because they may refer to memory inside a record that a handler
    // frees during the loop.
    const int16_t msg = message;
    const int16_t win = window;
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h) {
        const velk::addr32_t record = g_reg.slots[h];
        if (record == 0) continue;
        const PozHeader* hdr = header_of(record);
        if ((hdr->flags & kPozWindowBound) == 0) continue;
        // Without a window the message goes to every window-bound object and the replies are
        // ignored, so neither a purge nor a close deletes anything here.
        if (win < 1) {
            deliver(msg, record, a, b);
            continue;
        }
        if (msg == kPozMsgPurge) {
            // A purge covers all windows with the same high byte: 0x0200 also takes objects of
            // 0x0201. Their handlers get the deletion message from POZ_LOE, not the purge itself.
            if (((hdr->window >> 8) & 0xff) == ((win >> 8) & 0xff)) POZ_LOE(h);
            continue;
        }
        if (hdr->window != win) continue;
        const int32_t reply = deliver(msg, record, a, b);
        // A reply of 1 to the close message agrees to the deletion. The slot is compared again
        // because the handler may have deleted the object already and the handle may now belong to
        // another.
        if (msg == kPozMsgWindowClose && static_cast<int16_t>(reply) == 1 && g_reg.slots[h] == record) POZ_LOE(h);
    }
    return 0;
}

void POZ_TAUS(const int16_t& handle1, const int16_t& handle2) {
    const auto in_range = [](int16_t h) { return h >= 1 && h <= g_reg.high_in_use; };
    if (!in_range(handle1) || !in_range(handle2)) return;
    std::swap(g_reg.slots[handle1], g_reg.slots[handle2]);
    // The sizes must move with their records, or object_name would bound a name by the wrong
    // record's length.
    std::swap(g_reg.sizes[handle1], g_reg.sizes[handle2]);
    // An exchange with an empty slot moves the gap: it must stay findable
    // as the lowest free handle.
    for (const int16_t h : {handle1, handle2})
        if (g_reg.slots[h] == 0 && h < g_reg.free_hint) g_reg.free_hint = h;
}

void POZ_TICK(int32_t& time) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto since_midnight = now - floor<days>(now);
    const auto ms = duration_cast<milliseconds>(since_midnight).count();
    // Hundredths of a second since midnight UTC: 3600570 ms gives 360057. The largest value is
    // 8639999, after which it starts again at 0, so a difference taken across midnight is
    // negative.
    time = static_cast<int32_t>(ms / 10);
}

// Restarts only the count of creations; the highest handle ever used is kept.
int16_t POZ_STAT_INI(int16_t& x) {
    x = 0;
    g_reg.created = 0;
    return 0;
}

void POZ_DUMP(const int16_t&) {
    protocol_line(text(kTxtTable));
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h) {
        const velk::addr32_t record = g_reg.slots[h];
        if (record == 0) continue;
        const PozHeader* hdr = header_of(record);
        char line[96];
        std::snprintf(line, sizeof line, "%6d %08X %6u %6d %08X ", h, record, hdr->flags, hdr->window, hdr->handler);
        std::string out(line);
        if (hdr->flags & kPozNamed)
            out += object_name(h).substr(0, 20);
        else
            out += ' ';
        protocol_line(out);
    }
}

void POZ_END(const int16_t& x) {
    int live = 0;
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] != 0) ++live;
    // The statistics and the dump are left out without memory for their
    // lines; the objects left are deleted all the same.
    const auto quietly = [](auto&& lines) {
        try {
            lines();
        } catch (const std::bad_alloc&) {}
    };
    quietly([&] {
        protocol_line(text(kTxtStats));
        protocol_line(with_number(text(kTxtMaxPossible), kPozMaxHandle));
        protocol_line(with_number(text(kTxtMaxCreated), g_reg.high_ever));
        protocol_line(with_number(text(kTxtMaxCurrent), g_reg.high_in_use));
        protocol_line(with_number(text(kTxtLive), live));
        protocol_line(with_number(text(kTxtTotal), g_reg.created));
    });
    if (live == 0) return;
    quietly([&] {
        POZ_DUMP(x);
        protocol_line(text(kTxtDeleting));
    });
    // Deletion runs in ascending order, and the slot is tested each time because an earlier
    // object's handler may already have deleted this one.
    for (int32_t h = 1; h <= g_reg.high_in_use; ++h)
        if (g_reg.slots[h] != 0) POZ_LOE(h);
}
