// The area data file FLB_DAT.TBX: opening, creating, closing, the area name
// table (key -2), the partial-area tables (keys above 0) and the display
// tables of the table dialogs.
#include <cmath>
#include <cstring>
#include <string>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "flaeche/areas.h"
#include "funcs.h"
#include "internal.h"
#include "textnumbers.h"
#include "mesh/tables.h"
#include "tbx/tbx.h"

namespace flaeche {

const char kFileName[12] = "FLB_DAT.TBX";

namespace {

int16_t new_table(int16_t record_length) {
    return STB_NEU(int16_t{0}, "", 0, record_length, int16_t{3}, int16_t{kNameLen}, int16_t{0}, int16_t{0});
}

// Loads a status table kept as a record; the raw status comes back in `raw`.
int16_t load_table(int16_t table, int32_t key, int16_t& raw) {
    int16_t handle = 0;
    raw = TBX_STB_LES(int16_t{0}, table, key, handle);
    if (raw == 0 && handle > 0) return handle;
    if (raw == 0) raw = -2;
    return 0;
}

void close_table(int16_t& handle) {
    if (handle > 0) (void)STB_ZU(int16_t{0}, handle);  // a table in memory: its close stores nothing
    handle = 0;
}

bool bad_kind(int16_t kind) { return kind != 1 && kind != 2; }

// Reads entry n of a status table into `buf`: 0 or a negative status.
int16_t read_entry(int16_t table, int16_t n, uint8_t* buf) {
    const int16_t st = STB_LES(table, n, velk::to_addr(buf));
    if (st > 0) return 0;
    return st < 0 ? st : int16_t{-2};
}

int16_t display_table(int16_t mode, int16_t kind, int16_t source, bool parts) {
    if ((mode != 1 && mode != 3) || bad_kind(kind) || source < 1) return -1;
    const int16_t count = STB_INFO(source, int16_t{7});
    if (count < 0) return count;
    if (count == 0) return -2;
    int16_t out = new_table(int16_t{kRowLen});
    if (out <= 0) return out < 0 ? out : int16_t{-2};
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t row[kRowLen] = {};
        int16_t st = read_entry(source, i, row);
        if (st == 0) {
            FLB_KODTXT(i16(row, kOffKode), reinterpret_cast<char*>(row + kOffRowText), 40);
            double diff = 0.0;
            const double target = f64(row, kOffFsoll);
            const bool has_line = !parts || ref_record(row + kOffTfLinref) >= 1;
            if (mode == 3 && target > 0.0 && has_line) diff = target - std::fabs(f64(row, kOffFber));
            set_f64(row, kOffRowDiff, diff);
            const int16_t w = STB_SHR(out, int16_t{0}, velk::to_addr(row));
            if (w < 0) st = w;
        }
        if (st < 0) {
            close_table(out);
            return st;
        }
    }
    return out;
}

int16_t entry_name(int16_t mode, int16_t table, int16_t entry, char* name, int32_t name_len) {
    if (mode != 0 || table < 1 || entry < 1 || name == nullptr || name_len < 1) return -1;
    const int16_t count = STB_INFO(table, int16_t{7});
    if (count < 0) return count;
    if (count == 0) return -2;
    uint8_t rec[kRecLen] = {};
    const int16_t st = read_entry(table, entry, rec);
    if (st < 0) return st;
    const int32_t n = name_len < kNameLen ? name_len : kNameLen;
    std::memcpy(name, rec, static_cast<size_t>(n));
    if (name_len > n) std::memset(name + n, ' ', static_cast<size_t>(name_len - n));
    return 0;
}

}  // namespace

int16_t new_name_table() { return new_table(int16_t{kRecLen}); }

}  // namespace flaeche

using namespace flaeche;

int16_t FLB_TBX_AUF(const int16_t& mode, const char* name, int32_t name_len) {
    if (mode != 0 || name == nullptr) return -1;
    const int16_t f = TBX_DAT_AUF(int16_t{0}, name, velk::field_length(name, name_len));
    if (f <= 0) return f < 0 ? f : int16_t{-1};
    const int16_t t = TBX_TAB_AUF(int16_t{0}, f, int32_t{0});
    (void)TBX_DAT_ZU(int16_t{0}, f);  // opened only to read: nothing to lose
    return t;
}

namespace {

// The file name as a path of its own: empty when it does not fit.
std::string path_of(const char* name, int32_t name_len) {
    const int32_t n = velk::field_length(name, name_len);
    if (n <= 0 || n >= 260) return {};
    return std::string(name, static_cast<size_t>(n));
}

bool exists(std::string path) { return !path.empty() && FILEXI(path.data(), static_cast<int32_t>(path.size())) != 0; }

// A file this creation made and could not finish goes again: left half
// made it would not open as an area file and, being there, would never be
// made anew. The creation's failure is the answer either way.
int16_t drop_made(std::string path, bool existed, int16_t status) {
    if (!existed && exists(path)) {
        // A file that cannot be removed either stays as it is.
        (void)C_UNLINK(path.data(), static_cast<int32_t>(path.size()));
    }
    return status;
}

}  // namespace

int16_t FLB_TBX_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t&) {
    if (mode != 0 || name == nullptr) return -1;
    const int16_t zero = 0;
    const std::string path = path_of(name, name_len);
    const bool existed = exists(path);
    const int16_t f = TBX_DAT_NEU(zero, name, velk::field_length(name, name_len), zero, "", 0, zero);
    if (f <= 0) return drop_made(path, existed, f < 0 ? f : int16_t{-1});
    int32_t number = 0;
    const int16_t t = TBX_TAB_NEU(zero, f, zero, zero, int16_t{2}, zero, zero, number);
    // The open table holds the file; the file handle itself is not kept.
    const int16_t released = TBX_DAT_ZU(zero, f);
    if (t <= 0) return drop_made(path, existed, t < 0 ? t : released < 0 ? released : int16_t{-1});
    int16_t st = 0;
    LDR_D_VERS(t, st);
    if (st < 0) {
        // Closed to be removed: the write's failure is the answer.
        (void)TBX_TAB_ZU(zero, t);
        return drop_made(path, existed, st);
    }
    return t;
}

int16_t FLB_TBX_ZU(const int16_t& mode, const int16_t& table, const char* name, int32_t name_len) {
    if ((mode != 0 && mode != 1) || table < 1) return -1;
    int16_t first = 0;
    bool empty = false;
    if (mode == 1) {
        // Only a missing or empty name table means "no areas"; a table that
        // cannot be read keeps the file.
        int16_t raw = 0;
        int16_t h = load_table(table, kAreaTableKey, raw);
        if (h > 0) {
            empty = STB_INFO(h, int16_t{7}) == 0;
            close_table(h);
        } else if (raw == kMissing) {
            empty = true;
        } else {
            first = raw;
        }
    }
    int16_t st = TBX_TAB_ZU(int16_t{0}, table);
    if (st > 0) st = 0;
    if (st < 0 && first == 0) first = st;
    // A file without areas goes even when its close failed: what the close
    // could not write loses nothing, while a half-written file left there
    // would keep the area management from making a new one.
    if (empty && name != nullptr) {
        char path[32] = {};
        const int32_t n = velk::field_length(name, name_len);
        if (n > 0 && n < static_cast<int32_t>(sizeof path)) {
            std::memcpy(path, name, static_cast<size_t>(n));
            const int16_t u = C_UNLINK(path, n);
            if (u < 0 && first == 0) first = u;
        }
    }
    return first;
}

int16_t FLB_FLSTB_LES(const int16_t& mode, const int16_t& table) {
    if (mode < 0 || mode > 2 || table < 1) return -1;
    if (mode != 2) {
        int16_t raw = 0;
        const int16_t h = load_table(table, kAreaTableKey, raw);
        if (h > 0) return h;
        // A name table that exists but cannot be read is not replaced by an
        // empty one: storing that would drop every area.
        if (raw != kMissing) return raw;
        if (mode == 0) return -2;
    }
    return new_name_table();
}

int16_t FLB_FLSTB_SHR(const int16_t& mode, const int16_t& table, const int16_t& areas) {
    if (mode != 0 || table < 1 || areas < 1) return -1;
    int32_t key = kAreaTableKey;
    return TBX_STB_SHR(int16_t{0}, table, key, areas);
}

int16_t FLB_TFSTB_LES(const int16_t& mode, const int16_t& table, const int16_t& key) {
    if (mode != 0 || key < 0) return -1;
    if (key == 0) return new_name_table();
    if (table < 1) return -1;
    int16_t raw = 0;
    const int16_t h = load_table(table, key, raw);
    return h > 0 ? h : int16_t{-2};
}

int16_t FLB_TFSTB_SHR(const int16_t& mode, const int16_t& table, const int16_t& key, const int16_t& parts) {
    if (mode != 0 || table < 1 || key < 0 || parts < 1) return -1;
    int32_t k = key;
    const int16_t st = TBX_STB_SHR(int16_t{0}, table, k, parts);
    if (st < 0) return st;
    // The area keeps the key in a 16-bit field.
    if (k < 1 || k > INT16_MAX) {
        // Best effort: a record that stays is unused, no area names it.
        if (key == 0 && k > 0) (void)TBX_DS_LOE(int16_t{0}, table, k);
        return -1;
    }
    return static_cast<int16_t>(k);
}

int16_t FLB_DS_LOE(const int16_t& mode, const int16_t& table, const int16_t& key) {
    // Only partial-area tables: the version record and the name table stay.
    if (mode != 0 || table < 1 || key < 1) return -1;
    return TBX_DS_LOE(int16_t{0}, table, int32_t{key});
}

int16_t FLB_FLTAB(const int16_t& mode, const int16_t& kind, const int16_t& areas) {
    return display_table(mode, kind, areas, false);
}

int16_t FLB_TFTAB(const int16_t& mode, const int16_t& kind, const int16_t& parts) {
    return display_table(mode, kind, parts, true);
}

void FLB_BESCHR_INI(const int16_t& mode, const int16_t& kind, char* lines, int32_t lines_len) {
    if ((mode != 0 && mode != 1) || bad_kind(kind) || lines == nullptr || lines_len < 1) return;
    std::memset(lines, ' ', static_cast<size_t>(lines_len < 240 ? lines_len : 240));
}

int16_t FLB_FLNAME(const int16_t& mode, const int16_t& areas, const int16_t& entry, char* name, int32_t name_len) {
    return entry_name(mode, areas, entry, name, name_len);
}

int16_t FLB_TFNAME(const int16_t& mode, const int16_t& parts, const int16_t& entry, char* name, int32_t name_len) {
    return entry_name(mode, parts, entry, name, name_len);
}

int16_t FLB_LINSUCH(const int16_t& mode, const int16_t& parts, const uint8_t* line_ref) {
    if (mode != 0 || parts < 1 || line_ref == nullptr) return -1;
    const int16_t count = STB_INFO(parts, int16_t{7});
    if (count < 0) return count;
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t rec[kRecLen] = {};
        const int16_t st = read_entry(parts, i, rec);
        if (st < 0) return st;
        if (std::memcmp(rec + kOffTfLinref, line_ref, 4) == 0) return i;
    }
    return 0;
}

void FLB_DAT_AUF(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (mode != 0 || bad_kind(kind)) {
        status = -1;
        return;
    }
    State& s = state();
    status = 0;
    s.file = 0;
    int16_t h = FLB_TBX_AUF(int16_t{0}, kFileName, kFileNameLen);
    if (h <= 0) {
        // Create only when there is no file: a damaged or locked one stays.
        char name[sizeof kFileName];
        std::memcpy(name, kFileName, sizeof name);
        if (FILEXI(name, kFileNameLen) == 0) h = FLB_TBX_NEU(int16_t{0}, kFileName, kFileNameLen, int16_t{0});
        if (h <= 0) status = h < 0 ? h : int16_t{-1};
    }
    if (h > 0) s.file = h;
    if (s.file > 0 && LDR_D_VER(s.file) != kVersion) {
        // Only read: its close loses nothing.
        (void)FLB_TBX_ZU(int16_t{0}, s.file, kFileName, kFileNameLen);
        s.file = 0;
        status = -2;
    }
    s.part = 0;
    s.areas = 0;
    if (s.file > 0) {
        const int16_t t = FLB_FLSTB_LES(int16_t{1}, s.file);
        if (t > 0) {
            s.areas = t;
        } else {
            // An unreadable name table: run without the file rather than
            // risk storing an empty table over the areas. Only read: its
            // close loses nothing.
            (void)FLB_TBX_ZU(int16_t{0}, s.file, kFileName, kFileNameLen);
            s.file = 0;
            status = t < 0 ? t : int16_t{-2};
        }
    }
    s.parts = 0;
    s.edit_table = 0;
    s.edit_entry = 0;
    int16_t st = 0;
    FLB_EINST_LES(int16_t{0}, kind, st);
    FLB_FML_INI(int16_t{0}, kind, st);
}

void FLB_DAT_ZU(const int16_t& mode, const int16_t& kind, int16_t& status) {
    if (mode != 0 || bad_kind(kind)) {
        status = -1;
        return;
    }
    State& s = state();
    status = 0;
    redraw_current_on_close();
    int16_t st = 0;
    FLB_FML_END(int16_t{0}, kind, st);
    // The settings are written only here: a write that fails would lose
    // what the user set without a word.
    FLB_EINST_SHR(int16_t{0}, kind, st);
    if (st < 0) {
        fn::not_stored(kTxtSettingsNotStored, nullptr, st);
        status = st;
    }
    close_table(s.parts);
    s.part = 0;
    close_table(s.areas);
    s.area = 0;
    if (s.file > 0) {
        st = FLB_TBX_ZU(int16_t{1}, s.file, kFileName, kFileNameLen);
        if (st < 0) {
            // A failing close can be the first report of a lost write.
            fn::not_stored(kTxtFileNotClosed, nullptr, st);
            if (status == 0) status = st;
        }
        s.file = 0;
    }
}

void FLB_TF_LINVERW(const int16_t& mode, const int16_t& parts, const uint8_t* line_ref, int16_t& entry,
                    int16_t& status) {
    entry = 0;
    if (mode != 0 || parts < 1 || line_ref == nullptr) {
        status = -1;
        return;
    }
    const int16_t found = FLB_LINSUCH(int16_t{0}, parts, line_ref);
    if (found < 0) {
        status = found;
        return;
    }
    entry = found;
    status = found > 0 ? int16_t{1} : int16_t{0};
}
