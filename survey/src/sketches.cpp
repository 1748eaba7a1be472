// The sketch-set store. Sets are record files without a disk file; the set
// table and the one-record cache live on the private heap. Every change of
// an element goes through the cache, which writes its record back before
// another one is loaded. Lengths and slot numbers taken from a record are
// checked against the cache before they are used.
#include "survey/sketches.h"

#include <algorithm>
#include <cstring>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/menus.h"
#include "velk/le.h"

namespace {

using namespace survey::sketch;

// One table entry is three 16-bit words: the file handle at 0, the per_side value at 2 and the
// flag word at 4. VZS_NEU, VZS_FLAG and VZS_TAB rely on this layout.
constexpr int kEntry = 6;
constexpr int32_t kFirstCache = kBase + 10 * kSlot;  // 612 bytes
constexpr int kOffMiddle = 52;                       // length kept free beside the midpoint
constexpr int kOffDrawn = 0;
constexpr int kSlotOffset = 14, kSlotSize = 16, kSlotAngle = 20, kSlotPosition = 4;
// kSlotFree is bit 0 of a slot's first word; kExcluded is bit 15 of the flag word in a set's table
// entry. The two never share a word.
constexpr uint16_t kSlotFree = 0x0001, kExcluded = 0x8000;

// State shared by all routines. highest is the largest set number in use and used counts the open
// sets, so the two are equal exactly when the numbers have no gap. set and element name the cached
// record, and 0 in either means that the cache holds none; length is what write_back stores and
// must follow the highest slot.
struct Store {
    bool started = false;
    velk::addr32_t table = 0;
    int16_t maximum = 0, highest = 0, used = 0;
    velk::addr32_t cache = 0;
    int32_t cache_size = 0;
    int32_t length = 0;
    int16_t set = 0;
    int32_t element = 0;
};
Store g;

// Set numbers count from 1. There is no range check here, so callers compare the number with
// g.highest or g.maximum first.
uint8_t* entry_of(int16_t set) { return velk::from_addr<uint8_t>(g.table) + (set - 1) * kEntry; }
uint8_t* rec() { return velk::from_addr<uint8_t>(g.cache); }
// The address is valid only until grow replaces the cache block, so take it again after any call
// that may grow.
uint8_t* slot_at(int16_t n) { return rec() + kBase + (n - 1) * kSlot; }
int16_t highest_slot() { return velk::get_i16(rec()); }
int16_t slots_used() { return velk::get_i16(rec() + 2); }
// Changes the header and g.length together; a new highest slot without the matching length would
// make write_back store too few or too many slots. Arguments read from the old header are
// evaluated before the call overwrites it.
void set_header(int16_t highest, int16_t used) {
    velk::put_le16(rec(), static_cast<uint16_t>(highest));
    velk::put_le16(rec() + 2, static_cast<uint16_t>(used));
    velk::put_le16(rec() + 4, 0);
    g.length = kBase + kSlot * highest;
}
bool slot_free(int16_t n) { return (velk::get_le16(slot_at(n)) & kSlotFree) != 0; }

// Gives -1 for a number outside 1 to g.highest and for an entry without an open file, so callers
// need one test for both.
int16_t handle_of(int16_t set) {
    if (!g.started || set < 1 || set > g.highest) return -1;
    const int16_t h = velk::get_i16(entry_of(set));
    return h > 0 ? h : int16_t{-1};
}

// Drops the cached record without writing it. Call write_back first if its changes must survive;
// after a delete the omission is intended, as the record no longer exists.
void forget() {
    g.set = 0;
    g.element = 0;
    g.length = 0;
}

// Writes the cached record back to its set (whether it changed or not).
bool write_back() {
    // An empty cache counts as success, so callers can call this without asking whether anything
    // is loaded.
    if (g.set == 0 || g.element == 0) return true;
    const int16_t h = handle_of(g.set);
    if (h <= 0 || g.length < kBase || g.length > g.cache_size) return false;
    // The call gets a copy, which keeps g.element out of its reach; with number 0 the same routine
    // assigns a new number, as VZS_LI4_NEU uses it.
    int32_t number = g.element;
    return MDB_SHR(int16_t{0}, h, number, g.cache, static_cast<int16_t>(g.length), g.set) == 0;
}

// Makes (set, element) the cached record.
bool load(int16_t set, int32_t element) {
    if (!g.started || set < 1 || element < 1) return false;
    // A hit reads nothing, so changes that are still only in the cache are kept and seen by the
    // next caller.
    if (set == g.set && element == g.element) return true;
    const int16_t h = handle_of(set);
    // If the old record cannot be written, the load is refused and that record stays cached, so
    // its changes are not overwritten.
    if (h <= 0 || !write_back()) return false;
    int16_t mode = 4, length = 0, flags = 0;
    int32_t number = element;
    const int16_t max = static_cast<int16_t>(std::min<int32_t>(g.cache_size, INT16_MAX));
    // A failed read may have copied part of the record into the cache: the
    // previous record (written back above) is read again, so its numbers
    // never name another record's bytes.
    const int16_t previous_set = g.set;
    const int32_t previous_element = g.element;
    const auto refused = [&] {
        // Forgetting first matters twice: the nested load then has nothing to write back, so
        // damaged bytes never reach the old record, and it sees no previous record, so a second
        // failure ends there instead of recursing again.
        forget();
        if (previous_set != 0 && previous_element != 0) load(previous_set, previous_element);
        return false;
    };
    if (MDB_LES(mode, h, number, g.cache, max, length, flags) != 0) return refused();
    // A record shorter than its line, or whose header names slots beyond
    // what was read, is not taken: its slots would be read past its end.
    const int16_t highest = velk::get_i16(rec());
    if (length < kBase || highest < 0 || highest > kMaxSymbols || kBase + kSlot * highest > length) return refused();
    g.set = set;
    g.element = element;
    // The length comes from the header and not from the bytes read, so anything stored behind the
    // highest slot is dropped at the next write.
    g.length = kBase + kSlot * highest;
    return true;
}

// Room in the cache for a record of `needed` bytes: 1 grown, 0 enough, -1.
int16_t grow(int32_t needed) {
    if (needed <= g.cache_size) return 0;
    const int16_t set = g.set;
    const int32_t element = g.element;
    if (!write_back()) return -1;
    // Leaves room for ten slots more than needed. The first cache holds 10 slots; a record needing
    // slot 11 gives (11 + 10) = 21 slots, and the next growth comes at slot 22.
    const int32_t size = kBase + kSlot * ((needed - kBase) / kSlot + 10);
    velk::addr32_t fresh = 0;
    // The new block is obtained before the old one is released, so a failed allocation leaves the
    // cache and its record as they were.
    if (HEAP_ALLO4(size, fresh) != 0 || fresh == 0) return -1;
    HEAP_FREE(g.cache);
    g.cache = fresh;
    g.cache_size = size;
    // The fresh block has no record in it. The old one was written back above and is read again
    // here, which is why nothing is copied between the blocks.
    forget();
    if (set != 0 && element != 0 && !load(set, element)) return -1;
    return 1;
}

// The first free slot (mode 0; -1 when all 100 are used) or the highest
// slot in use (mode 1; 0 when none).
int16_t free_slot(int mode) {
    const int16_t highest = highest_slot(), used = slots_used();
    // Used after a slot is freed: the search runs down from the old highest slot, and its answer
    // becomes the new one.
    if (mode == 1) {
        for (int16_t n = highest; n >= 1; --n)
            if (!slot_free(n)) return n;
        return 0;
    }
    if (used >= kMaxSymbols) return -1;
    // As many used slots as the highest number means no gaps, so the search can be skipped. With
    // highest 3 and used 2 the loop below finds the gap instead.
    if (used == highest) return static_cast<int16_t>(used + 1);
    for (int32_t n = 1; n <= highest; ++n)
        if (slot_free(n)) return n;
    return static_cast<int16_t>(highest + 1);
}

// Rejects a negative offset and a size of zero or less. Angle and position are not tested, because
// clamp_slot brings them into range.
bool slot_acceptable(const uint8_t* s) {
    return velk::get_i16(s + kSlotOffset) >= 0 && velk::get_i16(s + kSlotSize) > 0;
}

// Limits the angle to 10 to 150 and the position to 0 to 1, in the caller's own slot, so the
// caller sees the stored values. The double goes through memcpy because byte 4 of a slot need not
// be aligned for it.
void clamp_slot(uint8_t* s) {
    velk::put_le16(s + kSlotAngle, static_cast<uint16_t>(std::clamp<int16_t>(velk::get_i16(s + kSlotAngle), 10, 150)));
    double position = 0.0;
    std::memcpy(&position, s + kSlotPosition, 8);
    position = position > 1.0 ? 1.0 : position > 0.0 ? position : 0.0;  // NaN becomes 0
    std::memcpy(s + kSlotPosition, &position, 8);
}

// Takes a whole set (element 0) or one element off the screen.
void erase_element(int16_t set, int32_t element, int16_t poll = 0) {
    if (element <= 0) {
        CAT_INI(int16_t{0});
        VZS_ZCH(static_cast<int16_t>(poll & 0x200), set);
    } else {
        VZS_LI4_ZCH(int16_t{0}, set, element);
    }
}
// Takes one symbol, or all symbols of the element, off the screen; after
// all of them the line is drawn again.
void erase_symbol(int16_t set, int32_t element, int16_t slot) {
    VZS_SY4_ZCH(int16_t{0}, set, element, std::max<int16_t>(slot, 0));
    if (slot <= 0) VZS_LI4_ZCH(int16_t{1}, set, element);
}

// The plain routines answer in 16 bits; a number above kPlainLimit becomes -1 instead of being cut
// to a wrong but plausible one.
int16_t limited(int32_t v) { return v > kPlainLimit ? int16_t{-1} : static_cast<int16_t>(v); }

}  // namespace

namespace survey::sketch {
// Clears the bookkeeping only. The heap blocks are released by VZS_END, not here.
void reset() { g = Store{}; }
}  // namespace survey::sketch

// Gives the record length for a slot count, or 6 for a negative count, which is also the size of a
// table entry.
int16_t VZS_SATZ_LAENGE(const int16_t& slots) {
    return slots < 0 ? int16_t{6} : static_cast<int16_t>(kBase + kSlot * slots);
}

// Mode 0 clears an entry, 1 copies its three words out and 2 copies them in. It may reach any
// entry up to g.maximum and leaves g.used and g.highest alone.
int16_t VZS_TAB(const int16_t& mode, const int16_t& set, int16_t* entry) {
    if (!g.started || mode < 0 || mode > 2 || set < 1 || set > g.maximum) return -1;
    uint8_t* e = entry_of(set);
    if (mode == 0) {
        std::memset(e, 0, kEntry);
    } else if (entry != nullptr) {
        for (int i = 0; i < 3; ++i) {
            if (mode == 1)
                entry[i] = velk::get_i16(e + 2 * i);
            else
                velk::put_le16(e + 2 * i, static_cast<uint16_t>(entry[i]));
        }
    }
    return 0;
}

// Mode 0 finds the lowest free number, or -1 when the table is full; any other mode finds the
// highest number in use, or 0. An entry is free when its handle is not positive.
int16_t VZS_TAB_SUCH(const int16_t& mode) {
    if (!g.started) return mode == 1 ? int16_t{0} : int16_t{-1};
    if (mode == 0) {
        for (int32_t s = 1; s <= g.maximum; ++s)
            if (velk::get_i16(entry_of(s)) <= 0) return s;
        return -1;
    }
    for (int16_t s = g.maximum; s >= 1; --s)
        if (velk::get_i16(entry_of(s)) > 0) return s;
    return 0;
}

int16_t VZS_DATEI(const int16_t& set) { return handle_of(set); }

// Mode 0 clears the bit, 1 sets it and 2 tests it. Bit 15 gives mask 0x8000, the same bit as
// kExcluded. -1 means a bad argument, so a test must be compared with 1 and not just with zero.
int16_t VZS_FLAG(const int16_t& mode, const int16_t& set, const int16_t& bit) {
    if (!g.started || set < 1 || set > g.highest || bit < 0 || bit > 15) return -1;
    uint8_t* word = entry_of(set) + 4;
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    const uint16_t v = velk::get_le16(word);
    if (mode == 0) velk::put_le16(word, static_cast<uint16_t>(v & ~mask));
    if (mode == 1) velk::put_le16(word, static_cast<uint16_t>(v | mask));
    if (mode == 2) return (v & mask) != 0 ? 1 : 0;
    return 0;
}

int16_t VZS_INI(const int16_t& mode, const int16_t& maximum) {
    if (mode != 0 || maximum < 1 || maximum > kMaxSets) return -1;
    if (g.started) return -2;
    // Both blocks are held in locals until both exist, so a failed start leaves g untouched and
    // returns the table block.
    velk::addr32_t table = 0, cache = 0;
    if (HEAP_ALLO4(int32_t{kEntry} * maximum, table) != 0 || table == 0) return -2;
    if (HEAP_ALLO4(kFirstCache, cache) != 0 || cache == 0) {
        HEAP_FREE(table);
        return -2;
    }
    g = Store{};
    g.table = table;
    g.cache = cache;
    g.cache_size = kFirstCache;
    g.maximum = maximum;
    // Zeroed entries are what marks every set number as free.
    std::memset(velk::from_addr<void>(table), 0, static_cast<size_t>(kEntry) * static_cast<size_t>(maximum));
    std::memset(velk::from_addr<void>(cache), 0, kFirstCache);
    g.started = true;
    return 0;
}

int16_t VZS_NEU(const uint16_t& options, const int16_t& per_side) {
    if (!g.started || g.used >= g.maximum) return -1;
    // Without gaps the next number is used + 1. With sets 1 and 3 open, used is 2 and highest 3,
    // so the table is searched and gives 2.
    const int16_t set = g.used == g.highest ? static_cast<int16_t>(g.used + 1) : VZS_TAB_SUCH(int16_t{0});
    if (set < 1) return -1;
    const char none = '\0';
    const int16_t h = MDB_NEU(int16_t{0}, &none, 1, int16_t{0}, int16_t{0}, int16_t{0});
    // The table is changed only after the file exists, so a failure here costs no set number.
    if (h <= 0) return -2;
    uint8_t* e = entry_of(set);
    velk::put_le16(e, static_cast<uint16_t>(h));
    velk::put_le16(e + 2, static_cast<uint16_t>(per_side));
    // Of the options only the excluded bit is kept; the other flag bits start at 0.
    velk::put_le16(e + 4, static_cast<uint16_t>(options & kExcluded));
    g.highest = std::max(g.highest, set);
    ++g.used;
    return set;
}

int16_t VZS_ANZ(const int16_t& key) {
    if (!g.started) return -1;
    switch (key) {
        case 0: return g.used;
        case 1: return g.maximum;
        case 2: return static_cast<int16_t>(g.maximum - g.used);
        case 3: return g.highest;
        default: return -1;
    }
}

// Closes the set's file and frees its number. The screen is cleared first, while the entry still
// holds its handle, and a failed close leaves entry and counters unchanged.
int16_t VZS_DEL(const int16_t& mode, const int16_t& set) {
    if (!g.started || set < 1 || set > g.maximum) return -1;
    const int16_t h = velk::get_i16(entry_of(set));
    if (h <= 0) return -1;
    if ((mode & 1) != 0) erase_element(set, 0, mode);
    if (MDB_ZU(int16_t{2}, h) < 0) return -1;
    // The file is gone, so its cached record must be dropped; a later write_back would otherwise
    // fail for lack of a handle and block every load.
    if (g.set == set) forget();
    std::memset(entry_of(set), 0, kEntry);
    // g.used still counts the deleted set here. With sets 1, 2, 3 and 5, used is 4 and highest 5,
    // so there is a gap and the search, run after the entry was cleared, gives 3. The decrement
    // must stay below this test.
    if (set == g.highest)
        g.highest = g.used == g.highest ? static_cast<int16_t>(g.highest - 1) : VZS_TAB_SUCH(int16_t{1});
    --g.used;
    return 0;
}

// Goes on after a failure and answers the lowest status. Numbers of 0 or less are skipped; a
// number listed twice gives -1, since its entry is already empty the second time.
int16_t VZS_DELX(const int16_t& mode, const int16_t& count, const int16_t* sets) {
    if (count < 1 || sets == nullptr) return 0;
    int16_t worst = 0;
    for (int16_t i = 0; i < count; ++i)
        if (sets[i] > 0) worst = std::min(worst, VZS_DEL(mode, sets[i]));
    return worst;
}

int16_t VZS_DEL_ALL(const int16_t& mode) {
    if (!g.started || (mode != 0 && mode != 1)) return -1;
    // Sets in memory only: nothing stored is lost.
    for (int16_t s = g.highest; s >= 1; --s) (void)VZS_DEL(mode, s);
    return 0;
}

// Releases the sets, then both heap blocks. A cache that cannot be freed gives -3 and a table -4,
// the lower winning; the store then stays started and keeps the address of the block it still has.
int16_t VZS_END(const int16_t& mode) {
    if (!g.started) return -2;
    int16_t status = VZS_DEL_ALL(mode);
    if (status < 0)  // a bad mode still releases the sets
        for (int16_t s = g.highest; s >= 1; --s) (void)VZS_DEL(int16_t{0}, s);
    forget();
    const bool cache_freed = HEAP_FREE(g.cache) == 0;
    const bool table_freed = HEAP_FREE(g.table) == 0;
    g.cache = cache_freed ? 0 : g.cache;
    g.table = table_freed ? 0 : g.table;
    if (!cache_freed) status = std::min<int16_t>(status, -3);
    if (!table_freed) status = std::min<int16_t>(status, -4);
    if (cache_freed && table_freed) g = Store{};
    return status;
}

// Builds a record without slots in the cache and stores it at once, because the file assigns the
// element number. The drawn word is cleared in the caller's line too. Failure is -99.
int32_t VZS_LI4_NEU(const int16_t& set, void* line) {
    auto* l = static_cast<uint8_t*>(line);
    if (set <= 0 || l == nullptr || velk::get_i16(l + kOffMiddle) < 0) return -99;
    const int16_t h = handle_of(set);
    if (h <= 0 || !write_back()) return -99;
    velk::put_le16(l + kOffDrawn, 0);
    // The cache becomes the build buffer, so the old number must go before its bytes do. If the
    // store fails, the cache is simply empty.
    forget();
    std::memset(rec(), 0, kHeader);
    std::memcpy(rec() + kHeader, l, kLine);
    int32_t number = 0;
    if (MDB_SHR(int16_t{0}, h, number, g.cache, int16_t{kBase}, set) != 0 || number <= 0) return -99;
    g.set = set;
    g.element = number;
    g.length = kBase;
    return number;
}

// Replaces only the line part; header and slots stay. The change reaches the file at the next
// write_back, not here.
int32_t VZS_LI4_PUT(const int16_t& set, const int32_t& element, const void* line) {
    const auto* l = static_cast<const uint8_t*>(line);
    if (l == nullptr || velk::get_i16(l + kOffMiddle) < 0 || !load(set, element)) return -99;
    std::memcpy(rec() + kHeader, l, kLine);
    return 0;
}

int32_t VZS_LI4_GET(const int16_t& set, const int32_t& element, void* line) {
    if (line == nullptr || !load(set, element)) return -99;
    std::memcpy(line, rec() + kHeader, kLine);
    return 0;
}

// Deletes one element, or all of them when element is 0 or less. A set that has no elements
// answers -99 in both cases.
int32_t VZS_LI4_LOE(const int16_t& set, const int32_t& element) {
    const int16_t h = handle_of(set);
    if (h <= 0 || MDB_INFO(int16_t{1}, h) < 1) return -99;
    if (element <= 0) {
        if (MDB_LOE(int16_t{7}, h, int32_t{0}) != 0) return -99;
        // Without this the deleted record would be written again when the next one is loaded.
        if (g.set == set) forget();
        return 0;
    }
    if (MDB_LOE(int16_t{0}, h, element) != 0) return -99;
    if (g.set == set && g.element == element) forget();
    return 0;
}

int32_t VZS_LI4_DEL(const int16_t& set, const int32_t& element) {
    erase_element(set, element);
    return VZS_LI4_LOE(set, element);
}

// Element 0 asks for the first element, and each answer passed back in gives the next one until
// -99. A buffer length of 0 fetches numbers only, so the walk leaves the cached record in place.
int32_t VZS_LI4_NXT(const int16_t& set, const int32_t& element) {
    const int16_t h = handle_of(set);
    if (h <= 0 || element < 0) return -99;
    int16_t length = 0, flags = 0;
    int32_t number = element;
    uint8_t none[2];
    if (element == 0) {
        int16_t mode = 1 | 64;
        if (MDB_LES(mode, h, number, velk::to_addr(none), int16_t{0}, length, flags) != 0) return -99;
        return number > 0 ? number : -99;
    }
    int16_t mode = 0 | 64;
    if (MDB_LES(mode, h, number, velk::to_addr(none), int16_t{0}, length, flags) != 0) return -99;
    mode = 2 | 64;
    if (MDB_LES(mode, h, number, velk::to_addr(none), int16_t{0}, length, flags) != 0) return -99;
    // An answer not above the given number counts as the end, which keeps a caller's loop from
    // going round.
    return number > element ? number : -99;
}

int32_t VZS_LI4_ANZ(const int16_t& set) {
    const int16_t h = handle_of(set);
    if (h <= 0) return -99;
    const int32_t n = MDB_INFO(int16_t{1}, h);
    return n >= 0 ? n : -99;
}

// Puts the symbol into the lowest gap or behind the last slot and answers its number, -1 on
// failure. Its first word is cleared, so the new slot is not marked free.
int16_t VZS_SY4_NEU(const int16_t& set, const int32_t& element, void* slot) {
    auto* s = static_cast<uint8_t*>(slot);
    if (set <= 0 || element <= 0 || s == nullptr || !slot_acceptable(s)) return -1;
    velk::put_le16(s, 0);
    if (!load(set, element)) return -1;
    const int16_t n = free_slot(0);
    if (n < 1) return -1;
    // grow may move the cache, so the slot's address is taken only afterwards.
    if (grow(kBase + kSlot * n) < 0) return -1;
    clamp_slot(s);
    std::memcpy(slot_at(n), s, kSlot);
    // Filling gap 2 of 3 slots keeps highest at 3 and raises used from 2 to 3; appending slot 4
    // raises both.
    set_header(std::max(highest_slot(), n), static_cast<int16_t>(slots_used() + 1));
    return n;
}

int16_t VZS_SY4_PUT(const int16_t& set, const int32_t& element, const int16_t& number, void* slot) {
    auto* s = static_cast<uint8_t*>(slot);
    if (set <= 0 || element <= 0 || s == nullptr || !slot_acceptable(s) || !load(set, element)) return -1;
    if (number < 1 || number > highest_slot() || slot_free(number)) return -1;
    clamp_slot(s);
    std::memcpy(slot_at(number), s, kSlot);
    // The slot stays in use whatever state the caller's copy carries, so
    // the count of slots in use keeps matching the slots.
    velk::put_le16(slot_at(number), static_cast<uint16_t>(velk::get_le16(slot_at(number)) & ~kSlotFree));
    return 0;
}

int16_t VZS_SY4_GET(const int16_t& set, const int32_t& element, const int16_t& number, void* slot) {
    if (slot == nullptr || !load(set, element) || number < 1 || number > highest_slot()) return -1;
    std::memcpy(slot, slot_at(number), kSlot);
    // The slot is copied even when it is free; the -1 then tells the caller not to use it.
    return slot_free(number) ? int16_t{-1} : int16_t{0};
}

int16_t VZS_SY4_LOE(const int16_t& set, const int32_t& element, const int16_t& number) {
    if (!load(set, element) || number < 1 || number > highest_slot() || slot_free(number)) return -1;
    // The mark must be set before free_slot(1) runs, or the search would find this very slot. With
    // slots 1 and 3 in use, deleting 3 makes the highest 1 and the record two slots shorter.
    velk::put_le16(slot_at(number), kSlotFree);
    const int16_t highest = number == highest_slot() ? free_slot(1) : highest_slot();
    set_header(highest, static_cast<int16_t>(slots_used() - 1));
    return 0;
}

int16_t VZS_SY4_DEL(const int16_t& set, const int32_t& element, const int16_t& number) {
    erase_symbol(set, element, number);
    return VZS_SY4_LOE(set, element, number);
}

int16_t VZS_SY4_ANZ(const int16_t& set, const int32_t& element) {
    return load(set, element) ? slots_used() : int16_t{-1};
}

// Key 1 gives the number of symbols, key 2 the highest slot. A loop over slots has to run to the
// latter, as deleted slots leave gaps below it.
int16_t VZS_SY4_INFO(const int16_t& key, const int16_t& set, const int32_t& element) {
    if ((key != 1 && key != 2) || !load(set, element)) return -1;
    return key == 1 ? slots_used() : highest_slot();
}

// Negative failure codes pass through the first return unchanged, as they lie below kPlainLimit.
int16_t VZS_LIN_NEU(const int16_t& set, void* line) {
    const int32_t n = VZS_LI4_NEU(set, line);
    if (n <= kPlainLimit) return static_cast<int16_t>(n);
    // A number the plain routines cannot name is taken back.
    (void)VZS_LI4_LOE(set, n);  // best effort: -1 is answered either way
    return -1;
}
int16_t VZS_LIN_PUT(const int16_t& set, const int16_t& element, const void* line) {
    return static_cast<int16_t>(VZS_LI4_PUT(set, int32_t{element}, line));
}
int16_t VZS_LIN_GET(const int16_t& set, const int16_t& element, void* line) {
    return static_cast<int16_t>(VZS_LI4_GET(set, int32_t{element}, line));
}
int16_t VZS_LIN_DEL(const int16_t& set, const int16_t& element) {
    return static_cast<int16_t>(VZS_LI4_DEL(set, int32_t{element}));
}
int16_t VZS_LIN_LOE(const int16_t& set, const int16_t& element) {
    return static_cast<int16_t>(VZS_LI4_LOE(set, int32_t{element}));
}
// Two negative answers differ: -99 means no next element or an error, -1 means that one exists but
// its number is above the plain limit.
int16_t VZS_LIN_NXT(const int16_t& set, const int16_t& element) {
    const int32_t n = VZS_LI4_NXT(set, int32_t{element});
    return n < 0 ? static_cast<int16_t>(n) : limited(n);
}
int16_t VZS_LIN_ANZ(const int16_t& set) {
    const int32_t n = VZS_LI4_ANZ(set);
    return n < 0 ? static_cast<int16_t>(n) : limited(n);
}
// The plain symbol routines only widen the element number; slot numbers are 16-bit in both
// families.
int16_t VZS_SYM_NEU(const int16_t& set, const int16_t& element, void* slot) {
    return VZS_SY4_NEU(set, int32_t{element}, slot);
}
int16_t VZS_SYM_PUT(const int16_t& set, const int16_t& element, const int16_t& number, void* slot) {
    return VZS_SY4_PUT(set, int32_t{element}, number, slot);
}
int16_t VZS_SYM_GET(const int16_t& set, const int16_t& element, const int16_t& number, void* slot) {
    return VZS_SY4_GET(set, int32_t{element}, number, slot);
}
int16_t VZS_SYM_DEL(const int16_t& set, const int16_t& element, const int16_t& number) {
    return VZS_SY4_DEL(set, int32_t{element}, number);
}
int16_t VZS_SYM_LOE(const int16_t& set, const int16_t& element, const int16_t& number) {
    return VZS_SY4_LOE(set, int32_t{element}, number);
}
int16_t VZS_SYM_ANZ(const int16_t& set, const int16_t& element) { return VZS_SY4_ANZ(set, int32_t{element}); }
