// The layer table, the layer state bytes and the active layer.
#include "sitelib/layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "filesys/fileio.h"
#include "screen/registry.h"
#include "sitelib/files.h"
#include "layers_internal.h"
#include "store_internal.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/strutil.h"
#include "velk/msgbox.h"
#include "velk/texts.h"

namespace sitelib::store {
namespace {

// The NUL closes the name inside the longer field, so std::string(kTableName) in store_layer_table
// stops there, while SHIDAT copies the full field for the table calls.
constexpr char kTableName[sitelib::kFileNameLength] = {'S', 'C', 'H', 'I', 'C', 'H',  'T',
                                                       'N', '.', 'S', 'T', 'B', '\0', ' '};
// The key is the layer name: pack_layer writes it at byte 2, right behind the two-byte number.
// is_layer_table and the STB_NEU call in SHIDAT both depend on these values.
constexpr int16_t kKeyType = 3, kKeyOffset = 2;
// Three 16-bit values: layer number, sequence and row in the layer table.
constexpr int16_t kOrderRecord = 6;
constexpr int16_t kJournalLayerOffset = 4;
constexpr int16_t kNoLayerText = 25000, kNoLayerTextLength = 30;
constexpr int16_t kTxtAll99 = 2851, kTxtNoNumber = 2849;
// SCH_PNUM answers this when the walk is over or no order table exists, so a caller must not take
// it for a layer.
constexpr int16_t kNoPlotLayer = -250;
// Top bit of a state byte and of the record flags. SETSHF cannot clear it, because its clearing
// mask stops at 0x7f.
constexpr int16_t kActiveBit = 128;

// State kept between calls. A handle of 0 means that the table is not open.
struct LayerState {
    int16_t table = 0;  // the open layer table
    int16_t order = 0;  // the drawing-order table
    // The layer SICASH saves in mode 0 and activates again in mode 1.
    int16_t remembered = 0;
    // The cursor of SCH_PNUM. There is one for the session, so two walks cannot be interleaved.
    int16_t order_count = 0, order_position = 0;
    // Either blank throughout, with no terminator, or a text ended by a NUL; layer_status_field
    // copes with both.
    char status[kLayerStatusLength] = {};
};
LayerState& ls() {
    static LayerState s;
    return s;
}

// A negative count means the handle no longer stands for a table; SHIDAT and SCH_TAB_AUF test for
// that before reusing one.
int16_t count_of(int16_t handle) { return STB_INFO(handle, int16_t{7}); }

// Positions start at 1. On failure r keeps its old contents, so callers must test the answer
// before using it.
bool read_layer(int16_t handle, int16_t position, LayerRecord& r) {
    uint8_t raw[kLayerRecordSize] = {};
    if (STB_LES(handle, position, velk::to_addr(raw)) < 0) return false;
    unpack_layer(raw, r);
    return true;
}

// Changes the open table, which reaches the disk when SHIDAT runs in mode 2 or 4. Position 0 adds
// a record, and a positive answer is then taken as its row.
int16_t write_layer(int16_t handle, int16_t position, const LayerRecord& r) {
    uint8_t raw[kLayerRecordSize] = {};
    pack_layer(r, raw);
    return STB_SHR(handle, position, velk::to_addr(raw));
}

// A table in the file that is not a layer table is not taken: it would be
// read with the wrong layout and, written back, replaced.
bool is_layer_table(int16_t h) {
    return STB_INFO(h, int16_t{3}) == kLayerRecordSize && (STB_INFO(h, int16_t{4}) & 0xff) == kKeyType &&
           STB_INFO(h, int16_t{5}) == kLayerNameLength && STB_INFO(h, int16_t{6}) == kKeyOffset;
}

// Names are compared over their full width with memcmp, so unused characters have to be blanks and
// not zeros.
void clear_record(LayerRecord& r) {
    r = LayerRecord{};
    std::memset(r.name, ' ', sizeof r.name);
    std::memset(r.long_name, ' ', sizeof r.long_name);
}

// Fills a fixed-width field without a terminator: 3 characters into a field of 14 leave 11 blanks
// behind them, and 20 characters are cut to 14. A null source blanks the field, a null target does
// nothing.
void copy_field(char* to, int32_t to_len, const char* from, int32_t from_len) {
    if (to == nullptr || to_len <= 0) return;
    std::memset(to, ' ', static_cast<size_t>(to_len));
    if (from != nullptr) std::memcpy(to, from, static_cast<size_t>(std::min(to_len, from_len)));
}

// The name as a 14-character key: blanks removed, upper case, blank-filled.
void normalised(const char* name, int32_t name_len, char key[kLayerNameLength]) {
    copy_field(key, kLayerNameLength, name, name_len);
    int16_t length = 0;
    NORMTX(key, kLayerNameLength, int16_t{kLayerNameLength}, length);
}

// Both copies: the manager's follows the session's again.
void set_active(int16_t layer) {
    settings().active_layer = layer;
    files().active_dropped = 0;
}

void show_no_layer() {
    LayerState& s = ls();
    std::memset(s.status, ' ', sizeof s.status);
    char line[kNoLayerTextLength + 1] = {};
    int16_t length = 0;
    PTEXTZ(kNoLayerText, line, kNoLayerTextLength, int16_t{kNoLayerTextLength}, length);
    // The length comes back from PTEXTZ and is used as an index below. At its limit of 30 the
    // terminator lands at status[30], so the status field must be longer than kNoLayerTextLength.
    length = std::clamp<int16_t>(length, 0, kNoLayerTextLength);
    std::memcpy(s.status, line, static_cast<size_t>(length));
    s.status[length] = '\0';
}

void show_message(int16_t text) {
    const int16_t kind = velk::msgbox::kKindError, position = 4000, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

// Scans the journal row by row for the layer number, passing over rows that cannot be read. No
// journal (0 or a negative handle) holds no layer.
bool journal_holds(int16_t journal, int16_t layer) {
    if (journal <= 0) return false;
    const int16_t n = count_of(journal);
    for (int32_t i = 1; i <= n; ++i) {
        uint8_t raw[24];
        if (STB_LES(journal, i, velk::to_addr(raw)) < 0) continue;
        if (velk::get_i16(raw + kJournalLayerOffset) == layer) return true;
    }
    return false;
}

// Null until set_data_drawer is called; until then draw_data does nothing and the layer logic
// still runs.
sitelib::DataDrawer g_drawer = nullptr;

// The data type drawn for a bit of the display mask.
int16_t type_of_bit(int16_t bit) {
    // Bits 10 and 11 need translating; for the other bits the bit number is itself the data type.
    if (bit == 10) return sitelib::kDataContour;
    if (bit == 11) return sitelib::kDataEmbankment;
    return bit;
}

}  // namespace

// Forgets the handles without closing or deleting the tables. Whoever wants them released has to
// call SHIDAT with mode 2 and SCH_TAB_AUF with mode -1 first.
void reset_layers() { ls() = LayerState{}; }

void draw_data(int16_t type, int16_t mode, int16_t layer) {
    if (g_drawer != nullptr) g_drawer(type, mode, layer);
}

void blank_record(LayerRecord& r) { clear_record(r); }
bool read_layer_record(int16_t table, int16_t position, LayerRecord& r) { return read_layer(table, position, r); }
int16_t write_layer_record(int16_t table, int16_t position, const LayerRecord& r) {
    return write_layer(table, position, r);
}
void normalised_name(const char* name, int32_t name_len, char key[kLayerNameLength]) {
    normalised(name, name_len, key);
}
// Tries the name as given, then its normalised key, then each row with its own name normalised. A
// stored "Haus 1" is thus found for "HAUS1" in the third step, since both reduce to the same key.
// The name must supply kLayerNameLength characters, blank-filled.
int16_t find_layer_row(int16_t table, const char* name) {
    char stored[kLayerNameLength];
    std::memcpy(stored, name, kLayerNameLength);
    const int16_t found = STB_SUCH(table, velk::to_addr(stored));
    if (found > 0) return found;
    char key[kLayerNameLength];
    normalised(name, kLayerNameLength, key);
    const int16_t by_key = STB_SUCH(table, velk::to_addr(key));
    if (by_key > 0) return by_key;
    // A stored name with inner blanks is its own key: compare the names as
    // the user means them, blanks and case aside.
    const int16_t count = STB_INFO(table, int16_t{7});
    for (int16_t row = 1; row <= count; ++row) {
        LayerRecord r;
        if (!read_layer(table, row, r)) continue;
        char other[kLayerNameLength];
        normalised(r.name, kLayerNameLength, other);
        if (std::memcmp(other, key, kLayerNameLength) == 0) return row;
    }
    // Returns the search's own answer and not a plain 0, so that a negative error stays distinct
    // from "not found". SCH_EINTRAG32 creates a layer on 0 but not on an error.
    return by_key;
}
int16_t layer_message(int16_t text, const std::string& insert, int16_t kind) {
    const int16_t position = 4000, length = static_cast<int16_t>(insert.size()), help = 0, object = 0;
    return MLD_ALLG(kind, position, text, insert.empty() ? "" : insert.c_str(), static_cast<int32_t>(insert.size()),
                    length, help, object);
}
void clear_status_field() { std::memset(ls().status, ' ', sizeof ls().status); }
// Builds a number entry with a drop-down list on it and presets the number after the last row: 12
// layers give "  13". Answers the list's handle, or 0 if either part could not be made; the inner
// field's handle goes to the caller separately.
int16_t sequence_field(int16_t table, const velk::addr32_t& sequence, char entry[4], int16_t field, int16_t& inner) {
    const int16_t count = table > 0 ? std::max<int16_t>(STB_INFO(table, int16_t{7}), 0) : int16_t{0};
    char text[8];
    // The cap at 9999 keeps the text at four characters, which is all that entry takes; it
    // receives no terminator.
    std::snprintf(text, sizeof text, "%4d", std::min<int>(count + 1, 9999));
    std::memcpy(entry, text, 4);
    const int16_t none = 0;
    inner = EDT_INT(none, int16_t{4}, int16_t{velk::edit::kEnabled}, sequence, int16_t{2}, field);
    if (inner <= 0) return 0;
    const int16_t list =
        EDL_TAB(none, velk::to_addr(entry), int16_t{1}, int16_t{4}, int16_t{4}, uint16_t{0}, inner, field);
    return list > 0 ? list : int16_t{0};
}
// Drops the active layer in the settings, the layer text and the status field together, so that
// the display agrees with the state. The state bytes and record flags are not changed here.
void no_active_layer() {
    Settings& set = settings();
    set_active(0);
    std::memset(set.layer_text.data(), ' ', set.layer_text.size());
    show_no_layer();
}

}  // namespace sitelib::store

namespace sitelib {

void set_data_drawer(DataDrawer drawer) { store::g_drawer = drawer; }

// Fixed little-endian layout: number at 0, name at 2, long name at 16, plot at 56, flags at 58,
// sequence at 60, reserved at 62. unpack_layer must mirror any change, and the name's place must
// agree with kKeyOffset.
void pack_layer(const LayerRecord& r, uint8_t out[kLayerRecordSize]) {
    velk::put_le16(out, static_cast<uint16_t>(r.number));
    std::memcpy(out + 2, r.name, kLayerNameLength);
    std::memcpy(out + 16, r.long_name, kLayerLongNameLength);
    velk::put_le16(out + 56, static_cast<uint16_t>(r.plot));
    velk::put_le16(out + 58, static_cast<uint16_t>(r.flags));
    velk::put_le16(out + 60, static_cast<uint16_t>(r.sequence));
    std::memcpy(out + 62, r.reserved, 4);
}

void unpack_layer(const uint8_t in[kLayerRecordSize], LayerRecord& r) {
    r.number = velk::get_i16(in);
    std::memcpy(r.name, in + 2, kLayerNameLength);
    std::memcpy(r.long_name, in + 16, kLayerLongNameLength);
    r.plot = velk::get_i16(in + 56);
    r.flags = velk::get_i16(in + 58);
    r.sequence = velk::get_i16(in + 60);
    // The reserved bytes are carried along so that reading, changing and writing back a record
    // does not lose them.
    std::memcpy(r.reserved, in + 62, 4);
}

std::string layer_status_field() {
    const char* s = store::ls().status;
    // A blanked status field has no terminator, so the search for one is bounded by the field
    // length.
    return std::string(s, strnlen(s, kLayerStatusLength));
}

int16_t drawing_order_table() { return store::ls().order; }

}  // namespace sitelib

using namespace sitelib::store;
using sitelib::LayerRecord;

// Meant for the storing modes 2 and 4 of SHIDAT. A negative answer is reported to the user here,
// so callers just pass it on; 0, when no table is open, passes silently.
int16_t sitelib::store_layer_table(int16_t mode) {
    int16_t count = 0;
    const int16_t h = SHIDAT(mode, count);
    // As the layer editor says it: "Die Datei # kann nicht geschrieben werden!"
    constexpr int16_t kTxtNotWritten = 23146;
    if (h < 0) layer_message(kTxtNotWritten, std::string(kTableName));
    return h;
}

// Opens, creates or stores the layer table. Mode 0 opens an existing one, mode 1 also creates a
// missing one, mode 4 writes it and keeps it open, mode 2 closes it and forgets the handle.
// Answers the handle or a negative code; modes 2 and 4 may answer 0 when nothing is open. The
// count is 0 on failure and after mode 2.
int16_t SHIDAT(const int16_t& mode, int16_t& count) {
    LayerState& s = ls();
    count = 0;
    if (s.table > 0 && count_of(s.table) < 0) s.table = 0;  // the object is gone
    if (mode == 2 || mode == 4) {
        if (s.table <= 0) return s.table;
        const int16_t rc = STB_ZU(mode == 2 ? int16_t{0} : int16_t{1}, s.table);
        // The handle is kept after a failed write, so the changes remain in the open table and a
        // later call can try again.
        if (rc < 0) return rc;
        const int16_t h = s.table;
        if (mode == 2)
            s.table = 0;
        else
            count = count_of(h);
        return h;
    }
    if (s.table <= 0) {
        char name[sitelib::kFileNameLength];
        std::memcpy(name, kTableName, sizeof name);
        int16_t h = STB_AUF(int16_t{0}, name, sitelib::kFileNameLength);
        if (h > 0 && !is_layer_table(h)) {
            POZ_LOE(h);
            // From here a foreign table is handled like a failed open. As its file exists, the
            // test below returns before anything is created over it.
            h = block::kStbBadHeader;
        }
        if (h <= 0) {
            // Only a missing table is made: one that exists but does not
            // read stays as it is.
            if (mode != 1 || FILEXI(name, sitelib::kFileNameLength) == 1) return h < 0 ? h : int16_t{-1};
            h = STB_NEU(int16_t{1}, name, sitelib::kFileNameLength, int16_t{sitelib::kLayerRecordSize}, kKeyType,
                        int16_t{sitelib::kLayerNameLength}, kKeyOffset, int16_t{0});
            if (h <= 0) return h < 0 ? h : int16_t{-1};
            // The new table is written at once. If that fails it is released and s.table stays 0,
            // so the next call starts afresh.
            const int16_t rc = STB_ZU(int16_t{1}, h);
            if (rc < 0) {
                POZ_LOE(h);
                return rc;
            }
            // A new table has no layers, so state bytes left from earlier would otherwise be
            // attributed to the numbers given out next.
            for (int16_t l = 1; l <= kLayers; ++l) settings().layer_state[static_cast<size_t>(l)] = 0;
        }
        s.table = h;
    }
    count = std::max<int16_t>(count_of(s.table), 0);
    return s.table;
}

// Carries the session's state bytes into the record flags. The drawn bit becomes 3, the active bit
// is kept and other bits are dropped: state 129 gives flags 131, state 2 gives 0. Numbers outside
// 1 to kLayers get 0.
void SCH_KLS() {
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) return;
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        if (!read_layer(h, i, r)) continue;
        const uint8_t state =
            r.number >= 1 && r.number <= kLayers ? settings().layer_state[static_cast<size_t>(r.number)] : 0;
        r.flags = static_cast<int16_t>(((state & 1) != 0 ? 3 : 0) | (state & kActiveBit));
        write_layer(h, i, r);
    }
}

// Looks a layer up by number. The table is keyed by name, so this is a scan. Answers the row, 0 if
// there is none, or a negative code when the table cannot be opened; the record is blank unless a
// row was found.
int16_t SCH_SATZ(const int16_t& layer, LayerRecord& record) {
    clear_record(record);
    if (layer == 0) return 0;
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) return h;
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        if (read_layer(h, i, r) && r.number == layer) {
            record = r;
            return i;
        }
    }
    return 0;
}

// Mode 0 goes from number to name, any other mode from name to number. Answers 0 when found and 1
// when not; a table that cannot be opened gives a negative code in mode 0 but 1 in the other
// direction. The drawn value is set on success alone, so callers need their own starting value.
int16_t SCH_DATEN(const int16_t& mode, int16_t& layer, char* name, int32_t name_len, char* long_name,
                  int32_t long_name_len, int16_t& drawn) {
    copy_field(long_name, long_name_len, nullptr, 0);
    LayerRecord r;
    if (mode == 0) {
        copy_field(name, name_len, nullptr, 0);
        const int16_t p = SCH_SATZ(layer, r);
        if (p < 0) return p;
        if (p == 0) return 1;
        copy_field(name, name_len, r.name, sitelib::kLayerNameLength);
    } else {
        char wanted[sitelib::kLayerNameLength];
        copy_field(wanted, sitelib::kLayerNameLength, name, name_len);
        int16_t n = 0;
        const int16_t h = SHIDAT(int16_t{0}, n);
        if (h <= 0) return 1;
        int16_t found = 0;
        // An exact comparison of the blank-filled names: case and inner blanks count here, unlike
        // in find_layer_row.
        for (int32_t i = 1; i <= n && found == 0; ++i)
            if (read_layer(h, i, r) && std::memcmp(r.name, wanted, sizeof wanted) == 0) found = i;
        if (found == 0) return 1;
        layer = r.number;
    }
    copy_field(long_name, long_name_len, r.long_name, sitelib::kLayerLongNameLength);
    drawn = (r.flags & 1) != 0 ? 1 : 0;
    return 0;
}

// Finds the lowest free number, also avoiding those in the journal. With 1, 2 and 4 in use it
// gives 3; if the journal holds 3, it gives 5. When none is left the answer is still 0 and layer
// stays -1, so callers must check layer.
int16_t SCH_NEUNR(int16_t& layer, const int16_t& journal) {
    layer = -1;
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{1}, n);
    if (h <= 0) return -1;
    std::vector<int16_t> numbers;
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        // A skipped row would make its number look free and could lead to a duplicate, so one
        // unreadable row ends the search.
        if (!read_layer(h, i, r)) return -1;
        numbers.push_back(r.number);
    }
    std::sort(numbers.begin(), numbers.end());
    if (n >= sitelib::kMaxLayer) {
        show_message(kTxtAll99);
        return 0;
    }
    const bool with_journal = journal > 0 && count_of(journal) > 0;
    int16_t result = 0, previous = 0;
    for (const int16_t number : numbers) {
        for (int16_t c = static_cast<int16_t>(previous + 1); c < number && result == 0; ++c)
            if (!with_journal || !journal_holds(journal, c)) result = c;
        if (result != 0) break;
        // Keeps the search starting at 1 when the table holds numbers below 1, which sort to the
        // front.
        previous = std::max(previous, number);
    }
    if (result == 0) {
        // No usable gap was found, so the search goes on behind the highest number. It can pass
        // the limit even in a table that is not full, when the journal holds the gaps.
        result = static_cast<int16_t>(previous + 1);
        while (with_journal && journal_holds(journal, result) && result <= sitelib::kMaxLayer) ++result;
    }
    if (result > sitelib::kMaxLayer) {
        show_message(kTxtNoNumber);
        return 0;
    }
    layer = result;
    return 0;
}

// Finds a layer by name and, in mode 1, creates it if missing. Answers its row, 0 if not found in
// mode 0, 100 if no number is free, or a negative code. For an existing layer long_name is
// overwritten with the stored one; for a new layer in mode 1 it is input.
int16_t SCH_EINTRAG32(const int16_t& mode, const char* name, int32_t name_len, char* long_name, int32_t long_name_len,
                      int16_t& layer, int16_t& count) {
    layer = 0;
    if (mode == 0) copy_field(long_name, long_name_len, nullptr, 0);
    const int16_t h = SHIDAT(int16_t{1}, count);
    if (h < 0) return h;
    char given[sitelib::kLayerNameLength];
    copy_field(given, sitelib::kLayerNameLength, name, name_len);
    int16_t result = 0;
    // By the stored name and by the name blanks and case aside: a layer
    // named with a blank is found, not created again.
    const int16_t p = find_layer_row(h, given);
    LayerRecord r;
    if (p > 0 && read_layer(h, p, r)) {
        layer = r.number;
        copy_field(long_name, long_name_len, r.long_name, sitelib::kLayerLongNameLength);
        result = p;
    } else if (p >= 0 && mode == 1) {
        clear_record(r);
        copy_field(r.name, sitelib::kLayerNameLength, name, name_len);
        copy_field(r.long_name, sitelib::kLayerLongNameLength, long_name, long_name_len);
        // The same value goes into layer_state below, so that table and session agree on the new
        // layer; the active bit stays off.
        r.flags = 3;
        r.sequence = 1;
        int16_t number = -1;
        SCH_NEUNR(number, int16_t{0});
        if (number == -1) {
            result = 100;
        } else {
            r.number = number;
            result = write_layer(h, int16_t{0}, r);
            if (result > 0) {
                settings().layer_state[static_cast<size_t>(number)] = 3;
                layer = number;
                int16_t st = 0;
                // Refills the drawing-order table, which would otherwise lack the new layer.
                SCH_TAB_AUF(int16_t{1}, st);
            }
        }
    } else if (p < 0) {
        result = p;
    }
    int16_t n = 0;
    const int16_t stored = SHIDAT(int16_t{4}, n);
    count = n;
    // A failed write replaces a good result but does not hide an earlier error.
    return stored < 0 && result >= 0 ? stored : result;
}

// For a layer above 0, its plot value; for 0, the number of rows whose plot value is 1; for a
// negative layer, 0. Table errors come back as negative codes.
int16_t SCH_PLOT(const int16_t& layer) {
    if (layer < 0) return 0;
    LayerRecord r;
    if (layer > 0) {
        const int16_t p = SCH_SATZ(layer, r);
        return p < 0 ? p : r.plot;
    }
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) return h;
    int16_t plotted = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (read_layer(h, i, r) && r.plot == 1) ++plotted;
    return plotted;
}

// Builds the order table from the layer table. Mode -1 deletes it, mode 0 makes a new one, mode 1
// empties and refills the present one if it is still valid. Other modes do nothing. If the layer
// table cannot be opened, the order table is left empty with status 0.
void SCH_TAB_AUF(const int16_t& mode, int16_t& status) {
    LayerState& s = ls();
    status = 0;
    if (mode == -1) {
        if (s.order > 0) POZ_LOE(s.order);
        s.order = 0;
        return;
    }
    if (mode != 0 && mode != 1) return;
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (mode == 0 || s.order <= 0 || count_of(s.order) < 0) {
        if (s.order > 0) POZ_LOE(s.order);
        s.order = 0;
        // The key spans the first four bytes, layer number and sequence; the row number behind
        // them is not part of it.
        const int16_t t = STB_NEU(int16_t{0}, " ", 1, kOrderRecord, int16_t{1}, int16_t{4}, int16_t{0}, int16_t{0});
        if (t <= 0) {
            status = t < 0 ? t : int16_t{-1};
            return;
        }
        s.order = t;
    } else {
        (void)STB_ZU(int16_t{9}, s.order);  // removing the records answers 0
    }
    if (h <= 0) return;
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        if (!read_layer(h, i, r)) continue;
        uint8_t raw[kOrderRecord];
        velk::put_le16(raw, static_cast<uint16_t>(r.number));
        velk::put_le16(raw + 2, static_cast<uint16_t>(r.sequence));
        // This is the row in the layer table, not a running count, so it remains right when
        // unreadable rows were skipped.
        velk::put_le16(raw + 4, static_cast<uint16_t>(i));
        if (STB_SHR(s.order, int16_t{0}, velk::to_addr(raw)) < 0) status = -1;
    }
}

// Steps through the order table and answers the next layer that is plotted and has a file entry of
// the given type. The caller starts with mode 1 and repeats the call with the same variable, which
// becomes 2 here. SCH_TAB_AUF must have built the table first.
int16_t SCH_PNUM(int16_t& mode, const int16_t& type) {
    LayerState& s = ls();
    if (s.order <= 0) return kNoPlotLayer;
    if (mode == 1) {
        mode = 2;
        s.order_position = 1;
        s.order_count = count_of(s.order);
    } else {
        // A hit returns without moving the cursor, so the step past it happens here: after a hit
        // at 3 the search resumes at 4.
        ++s.order_position;
    }
    if (s.order_count < 0) {
        const int16_t rc = s.order_count;
        // The error is reported once; with the count at 0, later calls end the walk with
        // kNoPlotLayer.
        s.order_count = 0;
        return rc;
    }
    const FileTable& t = files();
    for (; s.order_position <= s.order_count; ++s.order_position) {
        uint8_t raw[kOrderRecord];
        if (STB_LES(s.order, s.order_position, velk::to_addr(raw)) < 0) continue;
        const int16_t layer = velk::get_i16(raw);
        if (SCH_PLOT(layer) <= 0) continue;
        for (int16_t i = 0; i < t.count; ++i) {
            const int32_t e = t.entries[static_cast<size_t>(i)];
            if (entry_type(e) == type && static_cast<uint8_t>(entry_layer(e)) == layer) return layer;
        }
    }
    return kNoPlotLayer;
}

// Makes a layer active, redrawing old and new in mode 1. The old layer loses its active bit in the
// state byte and the record, then the new one gains it in both. A layer of 0, out of range or not
// in the table leaves no layer active. If the layer is active already, status is not touched.
void ASHSET(const int16_t& mode, const int16_t& layer, int16_t& status) {
    Settings& set = settings();
    const int16_t old = set.active_layer;
    if (layer == old) return;
    if (mode == 1) CAT_INI(int16_t{0});
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) {
        status = h;
        return;
    }
    status = 0;
    if (old > 0) {
        int16_t st = 0;
        // AKTSHI draws whatever layer the settings name as active, so the old one must be redrawn
        // before set_active and the new one after it.
        if (mode == 1) AKTSHI(int16_t{2}, st);
        if (old <= kLayers) set.layer_state[static_cast<size_t>(old)] &= static_cast<uint8_t>(~kActiveBit);
        LayerRecord r;
        const int16_t p = SCH_SATZ(old, r);
        if (p > 0) {
            r.flags = static_cast<int16_t>(r.flags & ~kActiveBit);
            write_layer(h, p, r);
        }
        if (old <= kLayers && (set.layer_state[static_cast<size_t>(old)] & 1) == 0) SCH_MD_ALLE(int16_t{0}, old, st);
    }
    int16_t wanted = layer, drawn = 0;
    char name[sitelib::kLayerNameLength], long_name[sitelib::kLayerLongNameLength];
    const int16_t found = wanted > 0 && wanted <= sitelib::kMaxLayer
                              ? SCH_DATEN(int16_t{0}, wanted, name, sizeof name, long_name, sizeof long_name, drawn)
                              : int16_t{1};
    // Also bounds the index into layer_state below, because SCH_DATEN is asked only for numbers
    // from 1 to kMaxLayer.
    const int16_t now = found == 0 ? layer : int16_t{0};
    set_active(now);
    if (now == 0) {
        std::memset(set.layer_text.data(), ' ', set.layer_text.size());
        show_no_layer();
        return;
    }
    set.layer_state[static_cast<size_t>(now)] |= kActiveBit;
    LayerRecord r;
    const int16_t p = SCH_SATZ(now, r);
    if (p > 0) {
        r.flags = static_cast<int16_t>(r.flags | kActiveBit);
        write_layer(h, p, r);
        std::memcpy(set.layer_text.data(), r.name, set.layer_text.size());
        // Removes the "no layer" text that show_no_layer may have left.
        std::memset(ls().status, ' ', sizeof ls().status);
    }
    if (mode == 1) {
        int16_t st = 0;
        AKTSHI(int16_t{1}, st);
    }
    // A table that cannot be written keeps the change open for its next
    // write; the user is told and the status says so.
    const int16_t stored = sitelib::store_layer_table(int16_t{4});
    if (stored < 0) status = stored;
}

// Switches the active layer like ASHSET but without drawing, and refuses an unknown layer instead
// of dropping the active one. Answers the previous layer or -1. A -1 from the final write comes
// after the switch, so the new layer is active all the same.
int16_t SETASH(const int16_t& layer) {
    Settings& set = settings();
    const int16_t old = set.active_layer;
    if (layer == old) return old;
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) return -1;
    LayerRecord r;
    // The range test also protects layer_state, which is indexed with this number below.
    const int16_t p = layer > 0 && layer <= sitelib::kMaxLayer ? SCH_SATZ(layer, r) : int16_t{0};
    if (p <= 0) return -1;
    r.flags = static_cast<int16_t>(r.flags | kActiveBit);
    write_layer(h, p, r);
    set.layer_state[static_cast<size_t>(layer)] |= kActiveBit;
    if (old > 0 && old <= kLayers) {
        set.layer_state[static_cast<size_t>(old)] &= static_cast<uint8_t>(~kActiveBit);
        LayerRecord o;
        const int16_t q = SCH_SATZ(old, o);
        if (q > 0) {
            o.flags = static_cast<int16_t>(o.flags & ~kActiveBit);
            write_layer(h, q, o);
        }
    }
    set_active(layer);
    std::memcpy(set.layer_text.data(), r.name, set.layer_text.size());
    std::memset(ls().status, ' ', sizeof ls().status);
    // Not written: told, and -1 (the table keeps the change for its next write).
    if (sitelib::store_layer_table(int16_t{4}) < 0) return -1;
    return old;
}

// Sets the mask bits in mode 1 and clears them otherwise, in both the state bytes and the records.
// Answers 1 if a state byte changed and 0 if none did or there is no table.
int16_t SETSHF(const int16_t& mode, const int16_t& layer, const int16_t& mask) {
    int16_t n = 0;
    const int16_t h = SHIDAT(int16_t{0}, n);
    if (h <= 0) return 0;
    Settings& set = settings();
    const auto before = set.layer_state;
    // Clearing leaves the active bit alone: mask 0xff on state 131 gives 128. Setting takes all
    // eight bits.
    const auto bits = static_cast<uint8_t>(mode == 1 ? (mask & 0xff) : (mask & 0x7f));
    for (int32_t i = 1; i <= n; ++i) {
        LayerRecord r;
        if (!read_layer(h, i, r)) continue;
        // A positive layer selects that one, 0 selects all, and a negative one all but its
        // counterpart: -5 spares layer 5.
        const bool selected = layer > 0 ? r.number == layer : (layer == 0 || r.number != -layer);
        if (!selected || r.number < 1 || r.number > kLayers) continue;
        uint8_t& state = set.layer_state[static_cast<size_t>(r.number)];
        if (mode == 1) {
            state |= bits;
            r.flags = static_cast<int16_t>(r.flags | bits);
        } else {
            state &= static_cast<uint8_t>(~bits);
            r.flags = static_cast<int16_t>(r.flags & ~static_cast<int16_t>(bits));
        }
        write_layer(h, i, r);
    }
    // Not written: told, and -1 (the table keeps the change for its next write).
    if (sitelib::store_layer_table(int16_t{4}) < 0) return -1;
    return before == set.layer_state ? 0 : 1;
}

// Puts the active layer aside and brings it back, without redrawing. Mode 0 must be paired with
// mode 1: a second mode 0 after the layer was dropped would remember 0 and lose it. Modes 2 and 3
// only ask and leave status alone.
int16_t SICASH(const int16_t& mode, int16_t& status) {
    LayerState& s = ls();
    switch (mode) {
        case 0:
            s.remembered = settings().active_layer;
            ASHSET(int16_t{0}, int16_t{0}, status);
            return s.remembered;
        case 1: ASHSET(int16_t{0}, s.remembered, status); return s.remembered;
        case 2: return s.remembered;
        case 3: return settings().active_layer;
        default: return 0;
    }
}

// Redraws the data of the active layer: highlighted, or in mode 2 as it should look once no longer
// active. The function has no early return, because the settings changed for mode 2 and the
// GR_POLMOD call must be undone at the end.
void AKTSHI(const int16_t& mode, int16_t& status) {
    GR_POLMOD(int16_t{1});
    Settings& set = settings();
    const int16_t layer = set.active_layer, type = set.data_type;
    if (layer > 0 && layer <= kLayers) {
        CAT_INI(int16_t{0});
        int16_t draw = sitelib::kDrawHighlight;
        if (mode == 2) {
            // With both at 0 the drawer sees no active layer or data type while it runs. The saved
            // copies still serve the loop and the restore.
            set.active_layer = 0;
            set.data_type = 0;
            const bool drawn = (set.layer_state[static_cast<size_t>(layer)] & 1) != 0;
            draw = drawn && (set.drawing_flags & 16) != 0 ? sitelib::kDrawNormal : sitelib::kDrawErase;
        }
        constexpr int16_t kOrder[] = {9, 10, 1, 2, 4, 6, 11, 13};
        for (const int16_t bit : kOrder) {
            int16_t m = draw;
            if ((set.display_mask & (1 << bit)) == 0) {
                // A type outside the display mask is skipped, except the current data type, which
                // is erased. With bits 1 and 2 in the mask and type 4, types 1 and 2 are drawn, 4
                // is erased and the rest are left alone.
                if (type != bit) continue;
                m = sitelib::kDrawErase;
            }
            draw_data(type_of_bit(bit), m, layer);
            // Leaves the loop and not the function, so an interrupted drawing still restores the
            // settings below.
            if (CAT_STOP(int16_t{0}) != 0) break;
        }
    }
    set.active_layer = layer;
    set.data_type = type;
    status = 0;
    GR_POLMOD(int16_t{-1});
}
