// The record-file manager: the table of the site plan's record files, their
// names, opening with the version check, creating, and closing.
//
// Safety rules beyond the table's own:
// - A file is created only when no file of its name exists: a file that is
//   there but cannot be opened (damaged, of another kind) is reported and
//   its entry made unusable, never replaced by an empty one.
// - A triangle or contour file found to be a plain record file is checked,
//   counted and closed as a record file, never through the table routines.
// - A file that fails its check or its write-back on closing stays open and
//   keeps its handle in the table, so it is neither lost nor opened twice.
#include "sitelib/files.h"

#include <vector>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block/mdb.h"
#include "filesys/fileio.h"
#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "sitelib/messages.h"
#include "sitelib/refs.h"
#include "sheets_internal.h"
#include "store_internal.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"

namespace sitelib::store {
namespace {

constexpr int16_t kTxtFileError = 2010;
constexpr int16_t kTxtVersion = 2011;
constexpr int16_t kTxtTooMuchData = 2012;
constexpr int16_t kTxtVersionUnread = 2013;
constexpr int16_t kTxtTooManyFiles = 4016;
constexpr int16_t kTxtTableFull = 24119;

constexpr int16_t kDirectFlag = 256;
constexpr int16_t kBlockMemoryFull = -226;
constexpr int16_t kNoRecord = -250;
constexpr int16_t kRefused = -9;
constexpr int16_t kNotATable = -900;  // table statuses below this: no table file
constexpr int32_t kVersionRecord = -1;
constexpr int32_t kTextParameterSize = 34;
constexpr uint16_t kDirectory = 16;
constexpr int32_t kNameChars = 12;  // the name without its NUL

constexpr int16_t kTriangles = 9, kContours = 109, kTexts = 13;
constexpr int16_t kLineDefinitions = 1, kEmbankmentDefinitions = 11;

// What the manager knows of a data type: versions accepted, the version a
// new file gets (0: none) and the longest record (0: not set).
struct TypeInfo {
    int16_t type;
    int16_t accepted[2];
    int16_t written;
    int16_t longest;
};

constexpr TypeInfo kTypes[] = {
    {1, {7000, 7000}, 7000, 10604},   {101, {7500, 7500}, 7500, 32748}, {2, {7500, 7500}, 7500, 308},
    {4, {7500, 7501}, 7501, 134},     {6, {7500, 7500}, 7500, 156},     {11, {7000, 7000}, 7000, 300},
    {111, {7500, 7500}, 7500, 32750}, {13, {7500, 7501}, 0, 204},
};

const TypeInfo* type_info(int16_t type) {
    for (const TypeInfo& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

bool is_table_type(int16_t type) { return type == kTriangles || type == kContours; }

// The table routines before the background library has handed its own in.
int16_t no_create(const int16_t&, const char*, int32_t, const int16_t&) { return -1; }
int16_t no_open(const int16_t&, const char*, int32_t) { return -1; }
int16_t no_close(const int16_t&, const int16_t&) { return -1; }
int16_t no_check(const int16_t&) { return -1; }
int32_t no_count(const int16_t&) { return -1; }
int32_t no_count_named(const char*, int32_t) { return 0; }
void no_version(const int16_t&, int16_t& status) { status = -1; }
int16_t no_read(int16_t&, const int16_t&, int32_t&, const velk::addr32_t&, const int16_t&, int16_t&, int16_t&) {
    return -1;
}
constexpr sitelib::MeshTableRoutines kNoTables{no_create, no_open,        no_close,  no_check,
                                               no_count,  no_count_named, no_version};
sitelib::MeshTableRoutines g_triangles = kNoTables, g_contours = kNoTables;
sitelib::MeshRecordReader g_read_table = no_read;

const sitelib::MeshTableRoutines& tables(int16_t type) { return type == kTriangles ? g_triangles : g_contours; }

size_t record_file_key(int16_t type, int16_t layer) {
    return (static_cast<size_t>(type & 0xFF) << 8) | static_cast<size_t>(layer & 0xFF);
}

bool opened_as_records(int16_t type, int16_t layer) { return files().record_files.test(record_file_key(type, layer)); }

void note_record_file(int16_t type, int16_t layer, bool on) {
    files().record_files.set(record_file_key(type, layer), on);
}

// "LSD" + type + layer + ".MD7", a NUL and a blank; layer 100 is written as
// 00. A number too wide for its field comes out as asterisks.
// Made by hand, as the format (A3,I3.3,I2.2,A4) would: it takes no memory,
// so that naming a file (MDNAME has no status) cannot be refused.
void build_name(int16_t type, int16_t layer, char name[kFileNameLength]) {
    const int16_t digits = layer == 100 ? int16_t{0} : layer;
    // Iw.w: exactly w digits; a negative number or one too wide is asterisks.
    const auto field = [](char* to, int width, int32_t value) {
        int32_t limit = 1;
        for (int i = 0; i < width; ++i) limit *= 10;
        const bool fits = value >= 0 && value < limit;
        for (int i = width - 1; i >= 0; --i) {
            to[i] = fits ? static_cast<char>('0' + value % 10) : '*';
            value /= 10;
        }
    };
    std::memcpy(name, "LSD", 3);
    field(name + 3, 3, type);
    field(name + 6, 2, digits);
    std::memcpy(name + 8, ".MD7", 4);
    name[12] = '\0';
    name[13] = ' ';
}

// Data type and layer from a name: three characters skipped, three and two
// digits, read as the run time reads integer fields.
bool read_name(const char* name, int32_t name_len, int16_t& type, int16_t& layer) {
    if (name == nullptr || name_len < 8) return false;
    int16_t t = 0, l = 0;
    if (rt::read_internal(name, 8, "(3X,I3,I2)", {rt::arg(t), rt::arg(l)}) != rt::kOk) return false;
    type = t;
    layer = l;
    return true;
}

int find_entry(int16_t type, int16_t layer) {
    const FileTable& t = files();
    const int32_t key = make_entry(type, layer, 0) >> 16;
    for (int i = 0; i < t.count; ++i)
        if ((t.entries[static_cast<size_t>(i)] >> 16) == key) return i;
    return -1;
}

void set_state(int index, int16_t state) {
    int32_t& e = files().entries[static_cast<size_t>(index)];
    e = make_entry(entry_type(e), entry_layer(e), state);
}

int16_t state_of(int index) { return entry_state(files().entries[static_cast<size_t>(index)]); }

bool file_exists(const char name[kFileNameLength]) {
    char copy[kFileNameLength];
    std::memcpy(copy, name, sizeof copy);
    return FILEXI(copy, kFileNameLength) == 1;
}

void remove_file(const char name[kFileNameLength]) {
    char copy[kFileNameLength];
    std::memcpy(copy, name, sizeof copy);
    // Best effort: a file left holds no record and is taken as none.
    (void)C_UNLINK(copy, kFileNameLength);
}

int16_t no_insert_message(int16_t kind, int16_t text) {
    const int16_t position = 0, length = 0, help = 0, object = 0;
    return MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

// Message 2010 with the file's name.
void tell_file_error(const char name[kFileNameLength]) {
    PTV_EIN(kTxtFileError);
    const int16_t to_nul = 0;
    PTVTXT(name, kFileNameLength, to_nul);
    no_insert_message(int16_t{1}, int16_t{-1});
}

// Opens a file of the data type; tables that are no table files are tried
// as record files.
int16_t try_open(int16_t type, const char name[kFileNameLength], bool direct, bool& as_records) {
    const int16_t mode = direct ? int16_t{3} : int16_t{1};
    as_records = false;
    if (is_table_type(type)) {
        const int16_t st = tables(type).open(mode, name, kFileNameLength);
        if (st >= kNotATable) return st;
        const int16_t h = MDB_AUF(mode, name, kFileNameLength);
        as_records = h > 0;
        return h;
    }
    return MDB_AUF(mode, name, kFileNameLength);
}

// The first word of record -1 (up to the 34 bytes of a text parameter
// record) into `version`; the read status.
int16_t read_version(int16_t handle, int16_t& version) {
    uint8_t record[kTextParameterSize] = {};
    int16_t mode = 0, length = 0, code = 0;
    int32_t number = kVersionRecord;
    const int16_t max_length = kTextParameterSize;
    const int16_t st = MDB_LES(mode, handle, number, velk::to_addr(record), max_length, length, code);
    if (st < 0) return st;
    version = velk::get_i16(record);
    return 0;
}

int16_t write_version(int16_t handle, int16_t version) {
    uint8_t record[2];
    velk::put_le16(record, static_cast<uint16_t>(version));
    const int16_t mode = 0, length = 2, code = 0;
    int32_t number = kVersionRecord;
    return MDB_SHR(mode, handle, number, velk::to_addr(record), length, code);
}

// Creates the file with its version record: the handle or a status.
int16_t create(int16_t type, const char name[kFileNameLength]) {
    const int16_t one = 1;
    if (is_table_type(type)) {
        const sitelib::MeshTableRoutines& table = tables(type);
        const int16_t h = table.create(one, name, kFileNameLength, one);
        if (h <= 0) return h;
        int16_t st = 0;
        table.write_version(h, st);
        if (st < 0) {
            const int16_t close = 2;
            table.close(close, h);
            remove_file(name);
            return st;
        }
        return h;
    }
    const int16_t no_maximum = 0, reserved = 1;
    const int16_t h = MDB_NEU(one, name, kFileNameLength, one, no_maximum, reserved);
    if (h <= 0) return h;
    const TypeInfo* info = type_info(type);
    if (info != nullptr && info->written != 0) {
        const int16_t st = write_version(h, info->written);
        if (st < 0) {
            (void)MDB_ZU(int16_t{2}, h);  // a new file in memory only: nothing reaches the disk
            return st;
        }
    }
    return h;
}

// The version check of an opened file: true when accepted; otherwise
// `unread` tells whether the version could be read and `found` holds the
// version or the read status.
bool version_accepted(int16_t type, int16_t handle, bool as_records, bool& unread, int16_t& found) {
    unread = false;
    found = 0;
    if (type == kTexts) {
        const int16_t v = TXT_MDB_LES(handle);
        if (v < 0) {
            unread = true;
            found = v;
            return false;
        }
        found = v;
        return v == 7500 || v == 7501;
    }
    int16_t accepted[2] = {7500, 7500};
    if (is_table_type(type)) {
        if (!as_records) return true;
    } else {
        const TypeInfo* info = type_info(type);
        if (info == nullptr) return true;
        accepted[0] = info->accepted[0];
        accepted[1] = info->accepted[1];
    }
    int16_t version = 0;
    const int16_t st = read_version(handle, version);
    if (st == kNoRecord && (type == kLineDefinitions || type == kEmbankmentDefinitions)) {
        version = 7000;
    } else if (st < 0) {
        unread = true;
        found = st;
        return false;
    }
    found = version;
    return version == accepted[0] || version == accepted[1];
}

// The manager's copy of the active layer.
int16_t manager_active() {
    const int16_t active = settings().active_layer;
    return active != 0 && active == files().active_dropped ? int16_t{0} : active;
}

// The last step of every open that reached the file: the entry takes the
// outcome, messages for the failures.
int16_t finish(int index, int16_t status, bool direct, int16_t type, int16_t layer, bool as_records,
               const char name[kFileNameLength]) {
    if (status == kBlockMemoryFull) {
        // Only the manager's copy: the session keeps its active layer, so
        // that the layer's active bit is cleared when another one is chosen.
        if (layer <= manager_active()) files().active_dropped = settings().active_layer;
        FEHLANZ(int16_t{0}, kTxtTooMuchData, int16_t{2});
        set_state(index, 0);
        return status;
    }
    if (status < -8) {
        if (state_of(index) != kUnusable) tell_file_error(name);
        set_state(index, kUnusable);
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
        return status;
    }
    if (status <= 0) {
        set_state(index, 0);
        return status;
    }
    set_state(index, direct ? static_cast<int16_t>(-status) : status);
    note_record_file(type, layer, as_records);
    const TypeInfo* info = type_info(type);
    if (info != nullptr && info->longest > 0) MDB_ATTR(int16_t{1}, status, info->longest);
    return status;
}

// Opens (or creates) the file of a known entry in state 0.
int16_t open_entry(int index, int16_t operation, bool direct, int16_t type, int16_t layer) {
    char name[kFileNameLength];
    build_name(type, layer, name);
    bool as_records = false;
    int16_t status = try_open(type, name, direct, as_records);
    if (status < 0 && direct) {
        direct = false;
        status = try_open(type, name, direct, as_records);
    }
    const bool create_it = status <= 0 && (operation == 1 || operation == 3) && !file_exists(name);
    if (create_it) {
        status = create(type, name);
    } else if (status > 0) {
        bool unread = false;
        int16_t found = 0;
        if (!version_accepted(type, status, as_records, unread, found)) {
            FileTable& t = files();
            if (!t.silenced) {
                PTV_EIN(unread ? kTxtVersionUnread : kTxtVersion);
                PTVTXT(name, kNameChars, int16_t{kNameChars});
                PTVI2(found);
                if (no_insert_message(int16_t{257}, int16_t{-1}) == velk::msgbox::kResultCancel) t.silenced = true;
            }
            (void)MDB_ZU(int16_t{2}, status);  // a file of another version, only read
            set_state(index, kUnusable);
            status = kUnusable;
        }
    }
    return finish(index, status, direct, type, layer, as_records, name);
}

int16_t open_file(int16_t operation, bool direct, int16_t type, int16_t layer) {
    FileTable& t = files();
    int index = find_entry(type, layer);
    if (index >= 0) {
        const int16_t state = state_of(index);
        if (state == kUnusable) {
            char name[kFileNameLength];
            build_name(type, layer, name);
            return finish(index, kRefused, direct, type, layer, false, name);
        }
        if (state != 0) return static_cast<int16_t>(std::abs(state));
    } else {
        if (operation == 2 || operation > 10) return 0;
        if (MDPLATZ(int16_t{1}, type) == 0) return -1;
        index = I4EINS(t.entries.data(), t.count, make_entry(type, layer, 0)) - 1;
    }
    return open_entry(index, operation, direct, type, layer);
}

// True when an open file with the record count `count` holds no record. A
// record file counts its records afresh when its count says 0; a table's
// count is not taken on its word: its first record must not be there.
bool holds_no_record(bool records, int16_t handle, int32_t count) {
    if (records) return count == 0;
    if (count > 0) return false;
    int16_t flags = 1 | 64, length = 0, entry = 0;
    int32_t number = 0;
    return g_read_table(flags, handle, number, velk::addr32_t{0}, int16_t{0}, length, entry) == kNoRecord;
}

// Closes the file of entry `index` (MDVZU): the check status.
int16_t close_entry(int index, int16_t mode) {
    if (mode < 0 || mode > 2) return 0;
    FileTable& t = files();
    const int32_t e = t.entries[static_cast<size_t>(index)];
    const int16_t type = entry_type(e), layer = entry_layer(e);
    const int16_t handle = static_cast<int16_t>(std::abs(entry_state(e)));
    const bool records = !is_table_type(type) || opened_as_records(type, layer);
    const sitelib::MeshTableRoutines& table = tables(type);
    auto close = [&](int16_t close_mode) -> int16_t {
        if (records) return MDB_ZU(close_mode, handle);
        return table.close(close_mode, handle);
    };
    int16_t check = 0;
    if (mode != 1) {
        check = records ? MDBSCK() : table.check(handle);
        if (check < 0) {
            BEEP();
            close(int16_t{1});  // written back and kept open: the entry keeps its handle
            return check;
        }
    }
    const int32_t count = records ? MDB_INFO(int16_t{1}, handle) : table.count(handle);
    const bool empty = mode == 0 && holds_no_record(records, handle, count);
    const int16_t close_mode = mode == 0 ? int16_t{0} : mode == 1 ? int16_t{2} : int16_t{1};
    const int16_t closed = close(close_mode);
    if (closed < 0) return closed;  // still open with its data: the entry keeps its handle
    if (mode != 2) {
        set_state(index, 0);
        note_record_file(type, layer, false);
    }
    char name[kFileNameLength];
    build_name(type, layer, name);
    if (empty) remove_file(name);
    if (mode == 2 || file_exists(name)) return check;
    I4LOES(t.entries.data(), t.count, static_cast<int16_t>(index + 1));
    return check;
}

// Mode 4: the next layer above `layer` with a file of the data type whose
// layer state byte shares a bit with the mask.
int16_t next_layer(bool direct, int16_t type, int16_t& layer, uint8_t mask) {
    const FileTable& t = files();
    const Settings& s = settings();
    for (int i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_type(e) != static_cast<int8_t>(type)) continue;
        const int16_t l = entry_layer(e);
        if (l <= layer || l > kLayers) continue;
        if ((s.layer_state[static_cast<size_t>(l)] & mask) == 0) continue;
        layer = l;
        return open_file(0, direct, type, l);
    }
    return 0;
}

void forget_unusable(int index) {
    FileTable& t = files();
    const int32_t e = t.entries[static_cast<size_t>(index)];
    set_state(index, 0);
    char name[kFileNameLength];
    build_name(entry_type(e), entry_layer(e), name);
    if (!file_exists(name)) I4LOES(t.entries.data(), t.count, static_cast<int16_t>(index + 1));
}

int16_t active_or(int16_t layer) { return layer == 0 ? manager_active() : layer; }

}  // namespace

FileTable& files() {
    static FileTable t;
    return t;
}

void store_reset() {
    files() = FileTable{};
    reset_settings();
    reset_spinner();
    reset_records();
    reset_layers();
    reset_sheets();
}

// An open file is counted and closed by the way it was opened: a triangle
// or contour file the manager opened as a record file is one, and the
// table that happens to carry the same handle number is none of its business.
int32_t open_file_records(int16_t type, int16_t layer, int16_t handle) {
    if (!is_table_type(type) || opened_as_records(type, layer)) return MDB_INFO(int16_t{1}, handle);
    return tables(type).count(handle);
}

int16_t close_open_file(int16_t type, int16_t layer, int16_t handle, int16_t mode) {
    const bool records = !is_table_type(type) || opened_as_records(type, layer);
    const int16_t rc = records ? MDB_ZU(mode, handle) : tables(type).close(mode, handle);
    if (rc >= 0) note_record_file(type, layer, false);
    return rc;
}

// The session end. Records written in the session live in block memory
// only, so without keep every open file is written back and closed (closing
// mode 0); an empty one is deleted. A file whose write-back fails stays open
// with its data and the user is told (2010). With keep only the files opened
// for direct access are closed, and a kept file not yet on disk is written
// once, so that the next program's table finds it.
void close_at_session_end(bool keep) {
    FileTable& t = files();
    for (int i = 0; i < t.count; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        const int16_t state = entry_state(e);
        if (state == 0 || state == kUnusable) continue;
        const int16_t type = entry_type(e), layer = entry_layer(e);
        const int16_t handle = static_cast<int16_t>(std::abs(state));
        const bool records = !is_table_type(type) || opened_as_records(type, layer);
        char name[kFileNameLength];
        build_name(type, layer, name);
        if (keep && state > 0) {
            if (records && !file_exists(name) && MDB_ZU(int16_t{1}, handle) < 0) tell_file_error(name);
            continue;
        }
        const bool empty = !keep && holds_no_record(records, handle, open_file_records(type, layer, handle));
        if (close_open_file(type, layer, handle, keep ? int16_t{2} : int16_t{0}) < 0) {
            tell_file_error(name);
            continue;
        }
        set_state(i, 0);
        if (empty) remove_file(name);
    }
}

// The number of records of the file of a data type and layer, from the open
// file or by its name. A closed triangle or contour file that is no table
// is an older record file.
int32_t records_of(int16_t type, int16_t layer) {
    int16_t l = layer;
    const int16_t handle = MDVERW(int16_t{10}, type, l, uint8_t{0});
    if (handle > 0) return open_file_records(type, l, handle);
    char name[kFileNameLength];
    MDNAME(type, layer, name, kFileNameLength);
    if (is_table_type(type)) {
        const int32_t n = tables(type).count_named(name, kFileNameLength);
        if (n > 0) return n;
        const int32_t as_records = MDB_HINFO(int16_t{1}, name, kFileNameLength);
        return as_records > 0 ? as_records : n;
    }
    return MDB_HINFO(int16_t{1}, name, kFileNameLength);
}

}  // namespace sitelib::store

void sitelib::set_mesh_tables(const MeshTableRoutines& triangles, const MeshTableRoutines& contours,
                              MeshRecordReader reader) {
    store::g_triangles = triangles;
    store::g_contours = contours;
    store::g_read_table = reader;
}

using namespace sitelib::store;
using sitelib::kUnusable;

void LVERWI() {
    FileTable& t = files();
    t.count = 0;
    t.record_files.reset();
    t.active_dropped = 0;
    char pattern[] = "LSD?????.MD7";
    int16_t ignored = 0;
    const uint32_t walk = ENTRY_AUF(ignored, pattern, static_cast<int32_t>(sizeof pattern));
    if (walk != 0) {
        FilesysDirEntry entry{};
        while (ENTRY_SUCH(walk, entry) >= 0) {
            if ((entry.attributes & kDirectory) != 0 || entry.size == 0) continue;
            int16_t type = 0, layer = 0;
            if (!read_name(entry.name, static_cast<int32_t>(sizeof entry.name), type, layer)) continue;
            // An entry keeps the data type in one byte: a number above would
            // pass for another type's file.
            if (type < 0 || type > 255 || layer < 0) continue;
            // Names equal but for case are one file: entered once.
            if (find_entry(type, layer) >= 0) continue;
            if (t.count >= sitelib::kMaxFiles) {
                no_insert_message(int16_t{0}, kTxtTooManyFiles);
                break;
            }
            I4EINS(t.entries.data(), t.count, make_entry(type, layer, 0));
        }
        (void)ENTRY_ZU(walk);  // a folder search: nothing written
    }
    settings().layer_state.fill(0);
    const int16_t memory_only = 0, none = 0;
    // A scratch set in block memory: a user that finds none is refused by
    // its own lookup.
    (void)MDB_NEU(memory_only, "SFELDC", 6, none, none, none);
}

int16_t MDVERW(const int16_t& mode, const int16_t& type, int16_t& layer, const uint8_t& mask) {
    const int16_t operation = static_cast<int16_t>(mode & 0xFF);
    const bool direct = (mode & kDirectFlag) != 0;
    if (operation == 4) return next_layer(direct, type, layer, mask);
    const int16_t l = active_or(layer);
    if (operation == 9 || operation == 10) {
        const int index = find_entry(type, l);
        if (index < 0) return 0;
        const int16_t state = state_of(index);
        if (state == 0) return 0;
        if (state == kUnusable) {
            // Its file was closed when it was refused: the entry is usable again.
            if (operation == 9) forget_unusable(index);
            return 0;
        }
        if (operation == 10) return static_cast<int16_t>(std::abs(state));
        close_entry(index, 0);
        return 0;
    }
    return open_file(operation, direct, type, l);
}

int16_t MDVZU(const int16_t& mode, const int16_t& handle) {
    if (handle <= 0) return 0;
    const FileTable& t = files();
    for (int i = 0; i < t.count; ++i) {
        const int16_t state = entry_state(t.entries[static_cast<size_t>(i)]);
        if (state != kUnusable && state != 0 && std::abs(state) == handle) return close_entry(i, mode);
    }
    return 0;
}

int16_t MDPLATZ(const int16_t& mode, const int16_t& type) {
    const int16_t count = files().count;
    if (count < sitelib::kMaxFiles - 2) return 1;
    // A line or embankment definition file brings its polygon or hatching file.
    const int16_t needed = type == kLineDefinitions || type == kEmbankmentDefinitions ? int16_t{2} : int16_t{1};
    if (count + needed < sitelib::kMaxFiles) return 1;
    if (mode == 1) FEHLANZ(int16_t{0}, kTxtTableFull, int16_t{2});
    return 0;
}

void MDNAME(const int16_t& type, const int16_t& layer, char* name, int32_t) {
    if (name != nullptr) build_name(type, layer, name);
}

int16_t LSD_NAME(const int16_t& mode, int16_t& type, int16_t& layer, char* name, int32_t name_len) {
    if (name == nullptr) return 0;
    switch (mode) {
        case 0: build_name(type, layer, name); break;
        case 1: read_name(name, name_len, type, layer); break;
        case 3:
            build_name(0, layer, name);
            std::memcpy(name + 3, "???", 3);
            break;
        default: break;
    }
    return 0;
}

void SCH_MD_ALLE(const int16_t&, const int16_t& layer, int16_t& result) {
    // The files to close first: closing may take entries out of the table.
    std::array<int16_t, sitelib::kMaxFiles> types{};
    int n = 0;
    const FileTable& t = files();
    for (int i = 0; i < t.count && n < sitelib::kMaxFiles; ++i) {
        const int32_t e = t.entries[static_cast<size_t>(i)];
        if (entry_layer(e) == static_cast<int8_t>(layer)) types[static_cast<size_t>(n++)] = entry_type(e);
    }
    for (int k = 0; k < n; ++k) {
        const int16_t type = types[static_cast<size_t>(k)];
        const int index = find_entry(type, layer);
        if (index < 0) continue;
        const int16_t state = state_of(index);
        // As mode 9: a refused file is tried again at its next request.
        if (state == kUnusable)
            forget_unusable(index);
        else if (state != 0)
            close_entry(index, 0);
    }
    result = 0;
}

int16_t TXT_MDB_LES(const int16_t& handle) {
    int16_t version = 0;
    const int16_t st = read_version(handle, version);
    return st < 0 ? st : version;
}
