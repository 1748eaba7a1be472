// The plot object table: an edit buffer, a read cache and the entries in a
// record table of 72-byte records.
#include <algorithm>
#include <cstring>

#include "block/blockfile.h"
#include "plotfile/objtable.h"
#include "plotfile_internal.h"
#include "velk/strutil.h"

namespace {

// Manages numbered object entries in a block-file record table, each naming the memory table that
// holds its data. Numbers run from 1 to g_count without holes; the first g_defined come from
// PLT_OBJ_NEU, and PLT_OBJ_NEU2 appends behind them. Queries go through a one-entry read cache,
// which write keeps in step and shift drops. PLT_OBJ_VERW must open the set before entries can be
// used. Entries move as raw bytes, so this length must equal the size of PltObject.
constexpr int16_t kEntry = 72;

int16_t g_set = 0;
int16_t g_count = 0;
int16_t g_defined = 0;
int16_t g_current = 0;
PltObject g_edit{};
int16_t g_edit_number = 0;
PltObject g_cache{};
int16_t g_cache_number = 0;
uint8_t g_switch = 0;

// Name and text are filled with spaces, not zero bytes, as PLT_OBJ_SUCH compares all 8 bytes of a
// name. The box runs from 0,0 to 1,1.
PltObject blank() {
    PltObject e{};
    std::memset(e.name, ' ', sizeof e.name);
    std::memset(e.text, ' ', sizeof e.text);
    e.box[2] = 1;
    e.box[3] = 1;
    return e;
}

bool valid(int16_t n) { return g_set > 0 && n >= 1 && n <= g_count; }

// The number is not held against g_count here, as it is in valid; write does likewise, so that an
// entry can be stored one past the end before the count is raised.
bool read(int16_t n, PltObject& e) {
    return g_set > 0 && n >= 1 && BTAB_SATZ(int16_t{0}, g_set, n, reinterpret_cast<uint8_t*>(&e), kEntry) == 0;
}

bool write(int16_t n, const PltObject& e) {
    PltObject copy = e;
    if (g_set <= 0 || n < 1 || BTAB_SATZ(int16_t{1}, g_set, n, reinterpret_cast<uint8_t*>(&copy), kEntry) != 0)
        return false;
    // Without this, queries would go on returning the old contents of the cached entry.
    if (g_cache_number == n) g_cache = e;
    return true;
}

// The entry through the read cache; nullptr when it cannot be read.
const PltObject* cached(int16_t n) {
    if (!valid(n)) return nullptr;
    // There is a single cache slot, so the returned pointer holds good until another entry is
    // asked for.
    if (g_cache_number != n) {
        if (!read(n, g_cache)) {
            // A failed read may have touched the buffer, so it no longer stands for an entry.
            g_cache_number = 0;
            return nullptr;
        }
        g_cache_number = n;
    }
    return &g_cache;
}

// Moves entries: -1 closes the gap at n, 1 opens one (the count follows).
bool shift(int16_t mode, int16_t n) {
    g_cache_number = 0;
    PltObject e{};
    if (mode < 0) {
        // Runs upwards so that each entry is copied before it is overwritten. With 5 entries and n
        // 2, 3 to 5 move to 2 to 4, and the data length is set to 4 * 72 = 288.
        for (int32_t i = static_cast<int16_t>(n + 1); i <= g_count; ++i)
            if (!read(i, e) || !write(static_cast<int16_t>(i - 1), e)) return false;
        --g_count;
        int32_t length = static_cast<int32_t>(g_count) * kEntry;
        BLK_DENDE(int16_t{1}, g_set, length);
        return true;
    }
    // Runs downwards for the same reason: with 5 entries and n 3, 5 goes to 6, then 4 to 5, then 3
    // to 4. Slot 3 keeps its old contents until the caller writes it.
    for (int16_t i = g_count; i >= n; --i)
        if (!read(i, e) || !write(static_cast<int16_t>(i + 1), e)) return false;
    ++g_count;
    return true;
}

// Fills the field with spaces and copies up to its width, ending at text_len or a zero byte. With
// normalise, spaces are dropped and letters raised: "Plan 2" becomes "PLAN2" and three spaces. No
// terminator is added.
void set_field(char* field, size_t width, const char* text, int32_t text_len, bool normalise) {
    std::memset(field, ' ', width);
    size_t k = 0;
    for (int32_t i = 0; i < text_len && text[i] != '\0' && k < width; ++i) {
        if (normalise && text[i] == ' ') continue;
        field[k++] = text[i];
    }
    // Upper case of the system's code page, umlauts included.
    if (normalise) GROSS(field, static_cast<int32_t>(width), static_cast<int16_t>(k));
}

}  // namespace

namespace plotfile {

int16_t& object_count() { return g_count; }
int16_t& defined_count() { return g_defined; }
int16_t& current_object() { return g_current; }
int16_t object_set() { return g_set; }

int16_t objects_open() { return PLT_OBJ_VERW(int16_t{10}, int16_t{0}) < 0 ? int16_t{-1} : int16_t{0}; }
void objects_close() { PLT_OBJ_VERW(int16_t{-10}, int16_t{0}); }

}  // namespace plotfile

using namespace plotfile;

// Mode 10 opens an empty set, -10 closes it, 0 loads entry n into the edit buffer, 1 writes the
// buffer to n and -1 writes a blank entry there. Writing does not change the entry count.
int16_t PLT_OBJ_VERW(const int16_t& mode, const int16_t& n) {
    switch (mode) {
        case 10: {
            // the object set in memory: nothing stored
            if (g_set > 0) (void)BTAB_AUFZU(static_cast<int16_t>(-g_set));
            const int16_t set = BTAB_AUFZU(int16_t{0});
            // The counters are reset even when opening fails, so no number passes valid
            // afterwards.
            g_set = set > 0 ? set : int16_t{0};
            g_count = g_defined = g_current = 0;
            g_edit_number = g_cache_number = 0;
            if (set <= 0) return -1;
            protocol({"PLT-Objektverwaltung auf", fmt(g_set, 6)});
            return 0;
        }
        case -10:
            if (g_set > 0) {
                protocol({"PLT-Objektverwaltung zu", fmt(g_set, 6)});
                // the object set in memory: nothing stored
                (void)BTAB_AUFZU(static_cast<int16_t>(-g_set));
            }
            g_set = 0;
            g_count = g_defined = g_current = 0;
            g_edit_number = g_cache_number = 0;
            return 0;
        case 0:
            if (!read(n, g_edit)) return -1;
            g_edit_number = n;
            return 0;
        case 1:
        case -1:
            if (mode == -1) g_edit = blank();
            if (!write(n, g_edit)) return -1;
            g_edit_number = n;
            return 0;
        default: return -1;
    }
}

int16_t PLT_OBJ_SATZ(const int16_t& mode, const int16_t& n, PltObject& entry) {
    if (mode == 0) return read(n, entry) ? int16_t{0} : int16_t{-1};
    return write(n, entry) ? int16_t{0} : int16_t{-1};
}

// The answer for an unreadable entry is -1, which PLT_OBJ_TYPBUCH also accepts as a type; the
// table, state and box queries give 0 instead.
int16_t PLT_OBJ_TYP(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->type : int16_t{-1};
}

// The result is padded with spaces, not terminated, and cut to the caller's length. On failure the
// buffer is blank.
int16_t PLT_OBJ_NAME(char* name, int32_t name_len, const int16_t& n) {
    const PltObject* e = cached(n);
    std::memset(name, ' ', static_cast<size_t>(std::max(name_len, 0)));
    if (e == nullptr) return -1;
    std::memcpy(name, e->name, static_cast<size_t>(std::min<int32_t>(name_len, 8)));
    return 0;
}

int16_t PLT_OBJ_TEXT(char* text, int32_t text_len, const int16_t& n) {
    const PltObject* e = cached(n);
    std::memset(text, ' ', static_cast<size_t>(std::max(text_len, 0)));
    if (e == nullptr) return -1;
    std::memcpy(text, e->text, static_cast<size_t>(std::min<int32_t>(text_len, 40)));
    return 0;
}

int16_t PLT_OBJ_REF(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->table : int16_t{0};
}

int16_t PLT_OBJ_REF2(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->state : int16_t{0};
}

int16_t PLT_OBJ_GRAFLAG(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->graphic : int16_t{0};
}

float PLT_OBJ_BOX1(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->box[0] : 0.0f;
}
float PLT_OBJ_BOX2(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->box[1] : 0.0f;
}
float PLT_OBJ_BOX3(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->box[2] : 0.0f;
}
float PLT_OBJ_BOX4(const int16_t& n) {
    const PltObject* e = cached(n);
    return e != nullptr ? e->box[3] : 0.0f;
}

int16_t PLT_OBJ_BOX(const int16_t& n, float& x1, float& y1, float& x2, float& y2) {
    const PltObject* e = cached(n);
    if (e == nullptr) return -1;
    x1 = e->box[0];
    y1 = e->box[1];
    x2 = e->box[2];
    y2 = e->box[3];
    return 0;
}

// Value 0 reads the marker, so clearing it takes a negative value: -1 is clamped to 0, 300 to 255.
// Since 255 also reports failure, a stored 255 cannot be told from an error.
int16_t PLT_OBJ_MARK(const int16_t& value, const int16_t& n) {
    const PltObject* e = cached(n);
    if (e == nullptr) return 255;
    if (value == 0) return e->marker;
    // Changed in a copy, so the cache keeps the stored state if the write fails.
    PltObject changed = *e;
    changed.marker = static_cast<uint8_t>(std::clamp<int16_t>(value, 0, 255));
    return write(n, changed) ? int16_t{0} : int16_t{255};
}

int16_t TYP_GRAFIK(const int16_t& type) { return type == 1 || type == 6 ? 1 : 0; }
int16_t TYP_34(const int16_t& type) { return type == 3 || type == 4 ? 1 : 0; }
int16_t TYP_56(const int16_t& type) { return type == 5 || type == 6 ? 1 : 0; }

// With n 0 the question is whether at least one of the defined entries is of type 1 or 6.
int16_t PLT_OBJ_TYP_TEST(const int16_t& n) {
    if (n != 0) return TYP_GRAFIK(PLT_OBJ_TYP(n));
    for (int32_t i = 1; i <= g_defined; ++i)
        if (TYP_GRAFIK(PLT_OBJ_TYP(i)) != 0) return 1;
    return 0;
}
int16_t PLT_OBJ_TYP34(const int16_t& n) { return TYP_34(PLT_OBJ_TYP(n)); }
int16_t PLT_OBJ_TYP56(const int16_t& n) { return TYP_56(PLT_OBJ_TYP(n)); }

int16_t PLT_OBJ_TYPBUCH(char* letter, int32_t letter_len, const int16_t& type) {
    static constexpr char kLetters[] = "NLSPBRY";
    if (letter_len < 1) return -1;
    if (type < -1 || type > 5) {
        letter[0] = ' ';
        return -1;
    }
    // The letters start at type -1: -1 gives N, 0 gives L, 3 gives B and 5 gives Y.
    letter[0] = kLetters[type + 1];
    return 0;
}

// Returns the number of a matching entry or 0. Mode 1 searches the defined entries, other modes
// the whole table. The name is normalised as when stored, so case and spaces do not matter.
int16_t PLT_OBJ_SUCH(const int16_t& mode, const char* name, int32_t name_len) {
    char wanted[8];
    set_field(wanted, sizeof wanted, name, name_len, true);
    const int16_t last = mode == 1 ? g_defined : g_count;
    int16_t found = 0;
    for (int32_t i = 1; i <= last; ++i) {
        const PltObject* e = cached(i);
        if (e == nullptr) break;
        if (std::memcmp(e->name, wanted, sizeof wanted) != 0) continue;
        // Remembered as a fallback before the state is tested. Up to mode 1 the first match with a
        // positive state ends the search, above that one whose state equals the mode; failing
        // that, the last match by name is returned.
        found = i;
        if (e->state <= 0) continue;
        if (mode <= 1 || e->state == mode) break;
    }
    return found;
}

int16_t PLT_OBJ_NEU(const int16_t& table, const char* name, int32_t name_len, const float& x1, const float& y1,
                    const float& x2, const float& y2, const int16_t& type, int16_t& number) {
    number = -9;
    if (g_set <= 0) return -9;
    int16_t t = table;
    if (t < 1) {
        // Without a given table a new one is created, and it becomes the current memory table.
        t = PLT_OBJ_FREIPOS(int16_t{0});
        if (t <= 0) return -9;
    }
    PltObject e = blank();
    e.type = type;
    set_field(e.name, sizeof e.name, name, name_len, true);
    std::memcpy(e.text, e.name, sizeof e.name);
    e.table = t;
    e.state = 1;
    e.box[0] = x1;
    e.box[1] = y1;
    e.box[2] = x2;
    e.box[3] = y2;
    e.graphic = static_cast<uint8_t>(TYP_GRAFIK(type));
    e.marker = 0;
    // The entry goes behind the last defined one, ahead of those from PLT_OBJ_NEU2. With 2 defined
    // of 5, entries 3 to 5 move to 4 to 6, the new one gets 3, and the counts become 3 and 6.
    const int16_t at = static_cast<int16_t>(g_defined + 1);
    if (at <= g_count && !shift(1, at)) return -9;
    // True just for an append; after a shift the count has already grown.
    if (at > g_count) ++g_count;
    if (!write(at, e)) return -9;
    ++g_defined;
    // The current object was pushed up by one, so its number follows.
    if (g_current >= at) ++g_current;
    number = at;
    return 0;
}

int16_t PLT_OBJ_NEU2(int16_t& number, const char* name, int32_t name_len) {
    number = -9;
    if (g_set <= 0) return -9;
    PltObject e = blank();
    set_field(e.name, sizeof e.name, name, name_len, true);
    const int16_t at = static_cast<int16_t>(g_count + 1);
    if (!write(at, e)) return -9;
    // The count is raised after the write has succeeded, so a failure leaves the table as it was.
    // The entry is not counted as defined and gets no memory table here.
    g_count = at;
    number = at;
    return 0;
}

// Removes the entry and closes the gap, so later numbers drop by one. Its memory table is not
// freed here. If n is the current object, g_current keeps its value and then means the entry that
// followed.
int16_t PLT_OBJ_LOE(const int16_t& n) {
    if (!valid(n)) return -1;
    if (!shift(-1, n)) return -1;
    if (g_current > n) --g_current;
    if (n <= g_defined) --g_defined;
    return 0;
}

// Moves entries and the total count alone; g_defined and g_current are left to the caller, unlike
// in PLT_OBJ_LOE.
int16_t PLT_OBJ_VERSCHIEB(const int16_t& mode, const int16_t& n) {
    if (g_set <= 0 || n < 1) return -1;
    if (mode == -1) return valid(n) && shift(-1, n) ? int16_t{0} : int16_t{-1};
    if (mode == 1) {
        if (n > g_count) {
            // A number past the end appends one blank entry at the next free place, however large
            // n is.
            ++g_count;
            return write(g_count, blank()) ? int16_t{0} : int16_t{-1};
        }
        return shift(1, n) ? int16_t{0} : int16_t{-1};
    }
    return -1;
}

// Overwrites an existing entry. The memory table number is copied along, so both entries then
// refer to the same table.
int16_t PLT_OBJ_KOPIE(const int16_t& from, const int16_t& to) {
    PltObject e{};
    g_cache_number = 0;
    if (!valid(from) || to < 1 || to > g_count || !read(from, e)) return -1;
    const bool ok = write(to, e);
    g_cache_number = 0;
    // The edit buffer was loaded from the entry just overwritten, so its number no longer applies.
    if (g_edit_number == to) g_edit_number = 0;
    return ok ? int16_t{0} : int16_t{-1};
}

int16_t PLT_OBJ_MEMWAHL(const int16_t& n) {
    const int16_t table = PLT_OBJ_REF(n == 0 ? g_current : n);
    // This guard matters: PLT_OBJ_FREIPOS would create a table for 0 and delete one for a negative
    // number.
    if (table <= 0) return -1;
    return PLT_OBJ_FREIPOS(table);
}

// A positive mode sets the switch, a negative one clears it and 0 just asks; the resulting state
// is returned.
int16_t PLT_OBJ_SCHALTER(const int16_t& mode) {
    if (mode > 0) g_switch = 1;
    if (mode < 0) g_switch = 0;
    return g_switch;
}

void PLT_OBJ_EIN() { g_switch = 1; }
