// Typed plot records in the current memory area: lengths, reading,
// writing in four modes, deleting and searching by record class.
#include <cstring>

#include "plotfile_internal.h"

using namespace plotfile;

namespace {

// Treats the current memory area as a gapless chain of typed records, addressed by byte positions
// that start at 1 and stop at d.end, the first free position. A record's first byte gives its
// type, the shared length table gives its size, and adding the size leads to the next record.
// Reading, searching and inserting walk this chain and refuse damaged records, while changes are
// reported through hook_change. The area also remembers the last record handled and the position
// behind it, which is how sequential reading continues.
struct TypeLength {
    uint8_t type;
    uint8_t length;
};
// Lengths include the type byte. The value 2 marks a counted record, whose second byte says how
// many bytes follow. Types not listed get length 0 in TYP_INIT and are refused as unknown.
constexpr TypeLength kTypes[] = {
    {0x10, 11}, {0x11, 11}, {0x20, 15}, {0x21, 23}, {0x22, 35}, {0x30, 15}, {0x31, 23}, {0x32, 27},
    {0x33, 31}, {0x3a, 1},  {0x3e, 2},  {0x40, 11}, {0x42, 17}, {0x48, 9},  {0x4f, 1},  {0x50, 15},
    {0x51, 19}, {0x52, 21}, {0x60, 11}, {0x61, 19}, {0x62, 23}, {0x63, 31}, {0x64, 35}, {0x65, 37},
    {0x70, 63}, {0x71, 14}, {0x72, 22}, {0x7f, 1},  {0xa0, 1},  {0xa1, 1},  {0xaf, 1},  {0xb0, 1},
    {0xb1, 1},  {0xb8, 9},  {0xbf, 1},  {0xc0, 3},  {0xce, 2},  {0xef, 1},
};
static_assert(sizeof kTypes / sizeof kTypes[0] == 38);

constexpr int16_t kEnd = -1;

int16_t no_table() {
    fail("Keine Datei aktiv");
    return kDamaged;
}

void bad_position(int32_t position, int type) { protocol({"*** LMSIND: IND,TYP:", fmt(position, 10), fmt(type, 5)}); }

// Length of the record stored at a position; 0 at the data end. A record
// that would reach past the data end, or has a negative count, is damaged.
int16_t stored_length(int32_t position, int16_t type_place, int16_t count_place) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    const PltHeapTable& d = a.d;
    // A position equal to d.end is accepted here and answered with 0 below, before memory is
    // touched, which lets callers use this function to detect the end.
    if (d.address == 0 || position < 1 || position > d.end || d.end > d.length + 1) {
        bad_position(position, 0);
        return kDamaged;
    }
    if (position == d.end) return 0;
    // The address passes through uint32_t so that one with its top bit set does not become
    // negative in the 64-bit sum.
    const int64_t absolute = static_cast<int64_t>(static_cast<uint32_t>(d.address)) + position;
    if (!check(type_place, static_cast<int32_t>(absolute), d)) return kDamaged;
    const uint8_t type = *at(d, position);
    int length = lengths()[type];
    // For a counted record the size is 2 plus the signed count byte: 0x3e followed by 5 gives 7,
    // and a count of 0 gives 2. A count byte of 0xFF is -1, sets the length to 0 and is refused
    // below.
    if (length == 2) {
        if (position + 1 >= d.end || !check(count_place, static_cast<int32_t>(absolute + 1), d)) {
            bad_position(position, type);
            return kDamaged;
        }
        const int count = static_cast<int8_t>(*at(d, position + 1));
        length = count < 0 ? 0 : 2 + count;
    }
    if (length < 1 || static_cast<int64_t>(position) + length > d.end) {
        bad_position(position, type);
        return kDamaged;
    }
    return static_cast<int16_t>(length);
}

int16_t record_class(uint8_t type) { return static_cast<int16_t>(type >> 4); }

void remember(int32_t position, int32_t length) {
    area().last = position;
    area().next = position + length;
}

}  // namespace

// A negative mode restores the built-in lengths and version 4, a positive one changes just the
// version, and 0 only queries it.
int16_t TYP_INIT(const int16_t& mode) {
    if (mode < 0) {
        std::memset(lengths(), 0, 256);
        for (const TypeLength& t : kTypes) lengths()[t.type] = t.length;
        lengths_version() = 4;
    } else if (mode > 0) {
        lengths_version() = mode;
    }
    return lengths_version();
}

int16_t TYP_LAENGE(const uint8_t* record) {
    int length = lengths()[record[0]];
    if (length == 2) {
        const int count = static_cast<int8_t>(record[1]);
        length = count < 0 ? 0 : 2 + count;
    }
    if (length < 1) {
        fail("Unbekannter Satztyp");
        return kDamaged;
    }
    return static_cast<int16_t>(length);
}

int16_t TYPDAT(const uint8_t* record) {
    // The class is the upper half of the type byte, so 0x64 gives 6. Types below 0x10 give class 0
    // and are refused.
    const int16_t c = record_class(record[0]);
    if (c < 1 || c > 16) {
        fail("TYPDAT  Unbekannter Satztyp");
        return kDamaged;
    }
    return c;
}

int16_t LMSIND(const int32_t& position) { return stored_length(position, 1, 2); }

int16_t MEM_SATZ_SHR(const int16_t& mode, int32_t& position, const uint8_t* record) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    const int16_t length = TYP_LAENGE(record);
    if (length < 1) return length;
    int32_t pos = position;
    int32_t delta = 0;
    int16_t hook_mode = 1;
    bool append = false;
    // Mode 0 replaces the record at the position, 1 inserts before it, 2 inserts behind it and 3
    // appends. At the data end modes 0 to 2 append as well.
    switch (mode) {
        case 0:
        case 1: {
            const int16_t old = LMSIND(pos);
            if (old < 0) return old;
            if (old == 0) {
                append = true;
            } else {
                // delta is the room to open or close. Replacing 11 bytes by 15 opens 4 at pos, and
                // the copy then covers the gap and the old record; an insertion needs the full new
                // length.
                delta = mode == 0 ? length - old : length;
                hook_mode = 0;
            }
            break;
        }
        case 2: {
            const int16_t old = LMSIND(pos);
            if (old < 0) return old;
            pos += old;
            if (pos < a.d.end) {
                delta = length;
                hook_mode = 0;
            } else {
                append = true;
            }
            break;
        }
        case 3: append = true; break;
        default: return kDamaged;
    }
    if (append) pos = a.d.end;
    if (delta > 0) {
        // Told once the room is made: an insertion the growth refused is no
        // change for the journal to take back.
        if (const int16_t rc = HTAB_LUECKE(a.d, pos, delta); rc != 0) return rc;
        hook_change(1, pos, delta);
    } else if (delta == 0) {
        // Reached by an append or by a replacement of equal length. With end 101, appending 11
        // bytes at 101 gives beyond = 11 and a new end of 112; a replacement gives 0 or less and
        // needs no room.
        const int64_t beyond = static_cast<int64_t>(pos) + length - a.d.end;
        if (beyond > 0) {
            if (const int16_t rc = HTAB_PLATZ(a.d, static_cast<int32_t>(beyond)); rc != 0) return rc;
            a.d.end = pos + length;
        }
    }
    // Reported before the copy, while the old bytes of a replaced record are still in place.
    hook_change(hook_mode, pos, length);
    std::memcpy(at(a.d, pos), record, static_cast<size_t>(length));
    a.d.flags = static_cast<int16_t>(a.d.flags | 3);
    // A shorter record is copied first and the rest is then cut out behind it: 11 bytes over 15
    // remove 4 bytes at pos + 11.
    if (delta < 0) {
        hook_change(-1, pos + length, -delta);
        HTAB_LUECKE(a.d, pos + length, delta);
    }
    // The caller gets back where the record really went, which differs from the position passed in
    // when it was appended or placed behind another.
    position = pos;
    remember(pos, length);
    return 0;
}

int16_t MEM_SATZ_LES(const int16_t& mode, int32_t& position, uint8_t* buffer) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    const bool search = mode > 256;
    // Adding 256 turns a read into a search by class. The base then sets the start: 0 at the given
    // position, 1 at the first record, 2 behind the last one handled, 3 behind the record at the
    // position.
    const int16_t base = search ? static_cast<int16_t>(mode - 256) : mode;
    int32_t p = position;
    if (base == 1) {
        p = 1;
    } else if (base == 2) {
        p = a.next;
    } else if (base == 3) {
        const int16_t len = LMSIND(p);
        if (len < 0) return len;
        if (len == 0) return kEnd;
        p += len;
    }
    // The wanted class must be taken from the buffer before the copy overwrites it. The buffer is
    // an input here even though it receives the record.
    const int16_t wanted = record_class(buffer[0]);
    int16_t len = 0;
    for (;;) {
        len = search ? stored_length(p, 3, 4) : LMSIND(p);
        if (len < 0) return len;
        if (len == 0) return kEnd;
        if (!search || record_class(*at(a.d, p)) == wanted) break;
        p += len;
    }
    std::memcpy(buffer, at(a.d, p), static_cast<size_t>(len));
    position = p;
    remember(p, len);
    return TYPDAT(buffer);
}

int16_t MEM_SATZ_LOE(const int32_t& position) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    const int16_t len = LMSIND(position);
    if (len <= 0) return kDamaged;
    // Reported before the gap is closed, while the deleted bytes are still there. At the data end
    // there is nothing to delete, and the line above returns kDamaged.
    hook_change(-1, position, len);
    return HTAB_LUECKE(a.d, position, -len) == 0 ? int16_t{0} : kDamaged;
}

int16_t MEM_BEREICH_LOE(const int16_t& hook, const int32_t& position, const int32_t& length) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    // Only the byte range is checked, not the record borders. The caller has to pass whole
    // records, or the chain can no longer be walked.
    if (!inside(a.d, position, length)) return kDamaged;
    if (hook > 0) hook_change(-1, position, length);
    return HTAB_LUECKE(a.d, position, -length) == 0 ? int16_t{0} : kDamaged;
}

int16_t MEMAPP(const int16_t& hook, const int16_t& table) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    if (table == a.table) {
        fail("MEMAPP Kopie in sich selbst");
        return -1;
    }
    PltHeapTable source{};
    if (table <= 0 || MEM_TLES(table, source) < 0 || source.address == 0) return -1;
    // Positions start at 1, so end - 1 is the number of used bytes.
    const int32_t n = source.end - 1;
    if (!inside(source, 1, n)) return -1;
    // The old end is kept because the copy goes there and the hook reports the insertion at that
    // place afterwards.
    const int32_t end = a.d.end;
    if (HTAB_KOPIE(int16_t{0}, source, 1, n, a.d, end) != 0) return -1;
    if (hook > 0) hook_change(1, end, n);
    return 0;
}

int16_t MEM_TYP_SUCH(int32_t& position, const uint8_t* record) {
    Area& a = area();
    if (a.table <= 0) return no_table();
    const int16_t wanted = record_class(record[0]);
    int32_t p = position;
    for (;;) {
        const int16_t len = stored_length(p, 3, 4);
        if (len < 0) return kDamaged;
        if (len == 0) {
            position = a.d.end;
            return kEnd;
        }
        // The record at the starting position itself can match, so a caller looking for the next
        // hit must first add the returned length. last and next are not touched, and sequential
        // reading is undisturbed.
        if (record_class(*at(a.d, p)) == wanted) {
            position = p;
            return len;
        }
        p += len;
    }
}

int32_t MEM_INFO(const int16_t& key) {
    const Area& a = area();
    switch (key) {
        case 0: return 10000000;
        case 1: return 1;
        case 2: return a.d.end - 1;
        case 5: return a.table;
        case 6: return a.last;
        case 7: return 4;
        case 9: return a.d.end;
        case 10: return static_cast<int32_t>(velk::to_addr(lengths()));
        default: return 0;
    }
}

void MEM_LESPOS(const int16_t& mode) {
    Area& a = area();
    if (mode == -1) {
        a.last = a.saved_last;
        a.next = a.saved_next;
    } else if (mode == 1) {
        // There is one saved place per area, so a second save overwrites the first.
        a.saved_last = a.last;
        a.saved_next = a.next;
    }
}

// Makes the next read with base 2 deliver the last record again.
void MEM_NOCHMAL() { area().next = area().last; }

void MEM_SEQ_PRUEF() {
    const Area& a = area();
    if (a.table <= 0 || a.d.address == 0) return;
    int32_t p = 1;
    for (;;) {
        if (p >= a.d.end) {
            protocol({fmt(p, 8), " Datei-Ende"});
            return;
        }
        // The end was ruled out above, so 0 cannot mean the data end here and a result of 0 or
        // less is damage.
        const int16_t len = LMSIND(p);
        if (len <= 0) {
            fail(fmt(p, 8) + " Satz-Sequenz unkorrekt");
            return;
        }
        p += len;
    }
}
