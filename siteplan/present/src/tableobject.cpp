// The objects that hold a code table or the line-style table open: the
// project's own (local) file when there is one, else the system folder's
// (central) one, else a new empty local table, which leaves a file behind
// only when it is closed with records. A central table is only read unless
// a caller asks to change it (message 1080, requests 1 to 3).
#include <algorithm>
#include <cstring>
#include <new>

#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "tableobject_frame.h"
#include "sitelib/codes.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"

namespace sitelib::present {
namespace {

constexpr int16_t kObjectSize = 46;
constexpr int16_t kLineStyleRecord = 52, kLineStyleKeyLength = 8;
constexpr char kLineStyleFile[] = "LISTIL.STB";
constexpr uint16_t kFlagLocal = 1, kFlagLocalOnRequest = 2;
constexpr int16_t kEnterKey = 13;

enum Message : int16_t {
    kSetUp = 1000,
    kOpenActive = 1010,
    kCloseActive = 1020,
    kInfo = 1030,
    kEdit = 1040,
    kCurrentRecord = 1050,
    kFlags = 1060,
    kWriteBack = 1070,
    kOpenCentral = 1080,
    kCloseCentral = 1082,
    kOpenLocal = 1090,
    kCloseLocal = 1092,
    kMakeLocalActive = 1094,
    kLocalHandle = 1100,
};

#pragma pack(push, 2)
struct TableObject {
    screen::PozHeader head;
    char name[kObjectNameLength];
    char file[kFileNameLength];
    int16_t layout;
    int16_t active;
    int16_t row;
    uint16_t flags;
    int16_t local;
    int16_t central;
};
#pragma pack(pop)
static_assert(sizeof(TableObject) == kObjectSize, "table object layout");

std::string file_of(const TableObject& o) { return field_text(o.file, kFileNameLength); }
bool is_line_styles(const TableObject& o) { return file_of(o) == kLineStyleFile; }

// A new table of the member's layout: in memory (empty path) or backed by a file.
int16_t new_table(const TableObject& o, const std::string& path) {
    const bool styles = is_line_styles(o);
    const int16_t mode = path.empty() ? 0 : 1;
    const int16_t length = styles ? kLineStyleRecord : kCodeRecordLength;
    const int16_t key_type = styles ? 2 : 1, key_length = styles ? kLineStyleKeyLength : 2, zero = 0;
    return STB_NEU(mode, path.c_str(), static_cast<int32_t>(path.size()), length, key_type, key_length, zero, zero);
}

int16_t open_table(const std::string& path) {
    return STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
}

int16_t open_active(TableObject& o) {
    const std::string file = file_of(o);
    if (file.empty() || o.active != 0) return -1;
    int16_t h = 0;
    if (file_exists(file)) {
        h = open_table(file);
        if (h > 0) o.local = h, o.flags |= kFlagLocal;
    } else if (!file_missing(file)) {
        return -1;
    } else if (const std::string path = central_path(file); !path.empty()) {
        // Kept as the active table only: the central handle is what a
        // caller asked for through message 1080.
        h = open_table(path);
        if (h > 0) o.flags &= static_cast<uint16_t>(~kFlagLocal);
    } else {
        h = new_table(o, file);
        if (h > 0) o.local = h, o.flags |= kFlagLocal;
    }
    if (h <= 0) return -1;
    o.active = h;
    return h;
}

// A table of the object that could not be stored: the user is told and the
// deletion that tried it is marked as failed. The table stays open with
// its changes, so a later close may still store them.
bool not_stored(const TableObject& o) {
    report_not_stored(file_of(o));
    return false;
}

bool close_active(TableObject& o) {
    if (o.active <= 0) return true;
    if (o.active == o.local) {
        if (!close_local_file(o.active, file_of(o))) return not_stored(o);
        o.local = 0;
    } else {
        if (STB_ZU(int16_t{0}, o.active) < 0) return not_stored(o);
        if (o.active == o.central) o.central = 0;
    }
    o.active = 0;
    return true;
}

int16_t open_central(TableObject& o, int16_t request) {
    if (o.central > 0) return o.central;
    const std::string file = file_of(o);
    if (file.empty()) return 0;
    const std::string path = central_path(file);
    int16_t h = 0;
    if (!path.empty()) {
        // The central file may be open as the active table already; opening
        // it again gives that same table, which must stay open.
        const bool active_is_central = o.active > 0 && (o.flags & kFlagLocal) == 0;
        if (request == 0) {
            // A copy in memory: whatever is written into it, the file stays.
            const int16_t file_table = active_is_central ? o.active : open_table(path);
            if (file_table <= 0) return 0;
            int16_t copy = 0;
            const int16_t rc = STB_DOPP(file_table, copy);
            // Only read for its copy.
            if (file_table != o.active) (void)STB_ZU(int16_t{0}, file_table);
            if (rc < 0 || copy <= 0) return 0;
            h = copy;
        } else if (request == 2 || request == 3) {
            h = open_table(path);
        }
    } else if (request == 0) {
        h = new_table(o, "");
    } else if (request == 1 || request == 3) {
        char name[kFileNameLength];
        char full[260];
        velk::set_field(name, kFileNameLength, file);
        const int16_t n = CPROJEKT(int16_t{0}, name, kFileNameLength, full, sizeof full);
        if (n > 0) h = new_table(o, std::string(full, static_cast<size_t>(n)));
    }
    if (h <= 0) return 0;
    o.central = h;
    return h;
}

// The active table stays open when it is the central one.
bool close_central(TableObject& o) { return close_unless_kept(o.central, o.active) || not_stored(o); }

int16_t open_local(TableObject& o) {
    if (o.local > 0) return o.local;
    const std::string file = file_of(o);
    if (file.empty()) return 0;
    const int16_t h = file_exists(file) ? open_table(file) : file_missing(file) ? new_table(o, file) : int16_t{0};
    if (h <= 0) return 0;
    o.local = h;
    return h;
}

bool close_local_table(TableObject& o) {
    if (o.local <= 0) return true;
    if (!close_local_file(o.local, file_of(o))) return not_stored(o);
    if (o.active == o.local) o.active = 0;
    o.local = 0;
    return true;
}

// Every table of an object being deleted, each reported once when it
// cannot be stored.
bool close_all(TableObject& o) {
    bool stored = true;
    if (!close_active(o)) {
        stored = false;
        if (o.local == o.active) o.local = 0;
        if (o.central == o.active) o.central = 0;
        o.active = 0;
    }
    if (!close_central(o)) {
        stored = false;
        o.central = 0;
    }
    if (!close_local_table(o)) {
        stored = false;
        o.local = 0;
    }
    return stored;
}

int16_t make_local_active(TableObject& o) {
    const int16_t h = open_local(o);
    if (h <= 0) return 0;
    // The central table it replaces is closed, unless a caller holds it as
    // the central handle.
    // The replaced table held no change of this object.
    if (o.active > 0 && o.active != h && o.active != o.central) (void)STB_ZU(int16_t{0}, o.active);
    o.active = h;
    o.flags |= kFlagLocal | kFlagLocalOnRequest;
    return h;
}

int16_t current_record(TableObject& o, uint8_t* out) {
    std::memset(out, 0, 2);
    std::memset(out + 2, ' ', kDesignationLength);
    if (o.active <= 0 || o.row <= 0) return -1;
    std::vector<uint8_t> r;
    if (read_record(o.active, o.row, r) < 0 || r.size() < static_cast<size_t>(kCodeRecordLength)) return -1;
    std::memcpy(out, r.data(), kCodeRecordLength);
    return o.row;
}

// The edit is written back when it ends with Enter; a table that cannot be
// stored is reported and answered -1.
int16_t edit(TableObject& o, int16_t mode) {
    if (o.active <= 0) return 0;
    int16_t row = o.row;
    o.row = 0;
    if (STB_TED(mode, o.active, o.layout, row) != kEnterKey) return 0;
    o.row = row;
    if (STB_ZU(int16_t{1}, o.active) >= 0) return 0;
    not_stored(o);
    return -1;
}

int32_t& failed_stores() {
    static int32_t n = 0;
    return n;
}

}  // namespace

int32_t table_object(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return kObjectSize;
    if (record == nullptr) return 0;
    auto& o = *static_cast<TableObject*>(record);
    switch (message) {
        case screen::kPozMsgCreated: clear_object(o); return 0;
        case screen::kPozMsgDeleted: return close_all(o) ? 0 : -1;
        case kSetUp: take_setup(o, a, *static_cast<int16_t*>(b)); return open_active(o);
        case kOpenActive: return open_active(o);
        case kCloseActive: return close_active(o) ? 0 : -1;
        case kInfo: {
            auto* out = static_cast<int16_t*>(a);
            out[0] = o.active;
            out[1] = static_cast<int16_t>(o.flags);
            return 0;
        }
        case kEdit: return edit(o, *static_cast<int16_t*>(a));
        case kCurrentRecord:
            if (is_line_styles(o)) return 0;
            return current_record(o, static_cast<uint8_t*>(a));
        case kFlags: *static_cast<int16_t*>(a) = static_cast<int16_t>(o.flags); return 0;
        case kWriteBack: return o.active > 0 ? STB_ZU(int16_t{1}, o.active) : int16_t{0};
        case kOpenCentral: return open_central(o, *static_cast<int16_t*>(b));
        case kCloseCentral: close_central(o); return 0;
        case kOpenLocal: return open_local(o);
        case kCloseLocal: return close_local_table(o) ? 0 : -1;
        case kMakeLocalActive: return make_local_active(o);
        case kLocalHandle: *static_cast<int16_t*>(a) = o.local; return 0;
        default: return 0;
    }
}

const PozHandler kTableObjectHandler = table_object;

int32_t table_store_failures() { return failed_stores(); }

namespace {
// 1 the file is there, 0 it is not, -1 it could not be told.
int16_t file_state(const std::string& name) {
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return -1;
    std::string n = name;
    const int16_t state = FILEXI(n.data(), static_cast<int32_t>(n.size()));
    return state == 1 || state == 0 ? state : int16_t{-1};
}
}  // namespace

bool file_exists(const std::string& name) { return file_state(name) == 1; }
bool file_missing(const std::string& name) { return file_state(name) == 0; }

std::string central_path(const std::string& name) {
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return {};
    std::string n = name;
    char path[260];
    const int16_t len = CPROJEKT(int16_t{1}, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (len <= 0) return {};
    return std::string(path, static_cast<size_t>(std::min<int16_t>(len, sizeof path)));
}

bool delete_file(const std::string& name) {
    std::string n = name;
    return C_UNLINK(n.data(), static_cast<int32_t>(n.size())) == 0;
}

bool close_local_file(int16_t handle, const std::string& file) {
    const int16_t count = STB_INFO(handle, int16_t{7});
    if (STB_ZU(int16_t{0}, handle) < 0) return false;
    if (count == 0) (void)delete_file(file);  // best effort: an empty table holds nothing
    return true;
}

bool close_unless_kept(int16_t& handle, int16_t kept) {
    if (handle <= 0) return true;
    if (handle != kept && STB_ZU(int16_t{0}, handle) < 0) return false;
    handle = 0;
    return true;
}

// Each name with a zero byte after it and blanks up to its field's length;
// nothing here allocates, so an object once made is always set up.
void setup_record(uint8_t* setup, const char* object, const char* file, int16_t layout) {
    const auto name_field = [](uint8_t* field, size_t length, const char* name) {
        std::memset(field, ' ', length);
        const size_t n = std::min(std::strlen(name), length - 1);
        std::memcpy(field, name, n);
        field[n] = 0;
    };
    name_field(setup, kObjectNameLength, object);
    name_field(setup + kObjectNameLength, kFileNameLength, file);
    velk::put_le16(setup + kObjectNameLength + kFileNameLength, static_cast<uint16_t>(layout));
}

int16_t create_object(const PozHandler& handler, const char* object, const char* file, int16_t layout) {
    const int16_t zero = 0, named = screen::kPozNamed;
    const int16_t h = POZ_NEU(zero, handler, named, zero, zero);
    if (h <= 0) return h;
    uint8_t setup[kSetupSize];
    setup_record(setup, object, file, layout);
    int16_t size = kSetupSize;
    POZ_CALL(kSetUp, h, setup, &size);
    return h;
}

void describe(const std::string& file, const std::string& description) {
    const auto name_len = static_cast<int32_t>(file.size());
    char text[kDesignationLength];
    std::memset(text, ' ', sizeof text);
    const int16_t zero = 0;
    // A description not read stays blank and is written below.
    (void)INFOTRD(zero, file.c_str(), name_len, text, kDesignationLength);
    if (velk::field_length(text, kDesignationLength) != 0) return;
    velk::set_field(text, kDesignationLength, description);
    // A label: the table itself is stored and answered.
    (void)INFOTWR(zero, file.c_str(), name_len, text, kDesignationLength);
}

constexpr int16_t kTxtNotStored = 23146;

void report_not_stored(const std::string& file) {
    ++failed_stores();
    PTV_EIN(kTxtNotStored);
    const std::string shown = file.empty() ? std::string(" ") : file;
    PTVTXT(shown.c_str(), static_cast<int32_t>(shown.size()), static_cast<int16_t>(shown.size()));
    const int16_t kind = 1, buffer = -1, none = 0;
    MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

constexpr int16_t kTxtIncomplete = 23132;

void report_incomplete(const std::string& table) {
    PTV_EIN(kTxtIncomplete);
    const std::string shown = table.empty() ? std::string(" ") : table;
    PTVTXT(shown.c_str(), static_cast<int32_t>(shown.size()), static_cast<int16_t>(shown.size()));
    const int16_t kind = 1, buffer = -1, none = 0;
    MLD_ALLG(kind, none, buffer, "", 0, none, none, none);
}

}  // namespace sitelib::present

using namespace sitelib::present;

namespace {

int16_t object_of(int16_t data_type) {
    const CodeTable* t = code_table(data_type);
    if (t == nullptr) return 0;
    return POZ_HAND(int16_t{0}, t->object, static_cast<int32_t>(std::strlen(t->object) + 1), int16_t{0});
}

int16_t open_one(const CodeTable& t) {
    const int16_t h = create_object(kTableObjectHandler, t.object, t.file, text_number(kCodeLayout));
    // The description only labels the file: short memory leaves it as it is.
    try {
        std::string title;
        if (!code_title(t.data_type, title)) title.clear();
        describe(t.file, title);
    } catch (const std::bad_alloc&) {}
    return h < 0 ? h : int16_t{0};
}

int16_t call(int16_t message, int16_t object, void* a, int16_t b) {
    if (object < 1) return -1;
    int16_t second = b;
    return static_cast<int16_t>(POZ_CALL(message, object, a, &second));
}

}  // namespace

int16_t KTB_AUF(const int16_t& mode, const int16_t& data_type) {
    if (mode == 0) {
        const CodeTable* t = code_table(data_type);
        return t == nullptr ? int16_t{-1} : open_one(*t);
    }
    for (const CodeTable& t : kCodeTableList) {
        const int16_t rc = open_one(t);
        if (rc < 0) return rc;
    }
    return 0;
}

// A table that could not be stored as its object closed it was reported
// there; the caller gets -1 as well.
int16_t KTB_ZU(const int16_t& mode, const int16_t& data_type) {
    bool deleted = false;
    const int32_t failures = table_store_failures();
    auto drop = [&](int16_t type) {
        const int16_t h = object_of(type);
        if (h > 0 && POZ_LOE(h) >= 0) deleted = true;
    };
    if (mode == 0)
        drop(data_type);
    else
        for (const CodeTable& t : kCodeTableList) drop(t.data_type);
    return deleted && table_store_failures() == failures ? int16_t{0} : int16_t{-1};
}

int16_t KTB_ZENTRAL_AUF(const int16_t& kind, const int16_t& object) {
    int16_t unused = 0;
    const int16_t h = call(kOpenCentral, object, &unused, kind);
    return h > 0 ? h : int16_t{-1};
}

int16_t KTB_ZENTRAL_ZU(const int16_t&, const int16_t& object) {
    int16_t unused = 0;
    call(kCloseCentral, object, &unused, 0);
    return 0;
}

int16_t KTB_INFO(const int16_t&, const int16_t& object, int16_t& flags) {
    int16_t info[2] = {0, 0};
    if (object < 1 || call(kInfo, object, info, 0) < 0) return -1;
    flags = info[1];
    return info[0];
}

int16_t KTB_LOKAL(const int16_t&, const int16_t& object) {
    int16_t unused = 0;
    const int16_t h = call(kMakeLocalActive, object, &unused, 0);
    return h > 0 ? h : int16_t{-1};
}

int16_t LIS_ZENTRAL_AUF(const int16_t& kind, const int16_t& object) { return KTB_ZENTRAL_AUF(kind, object); }
int16_t LIS_ZENTRAL_ZU(const int16_t& mode, const int16_t& object) { return KTB_ZENTRAL_ZU(mode, object); }
int16_t LIS_INFO(const int16_t& mode, const int16_t& object, int16_t& flags) { return KTB_INFO(mode, object, flags); }
int16_t LIS_LOKAL(const int16_t& mode, const int16_t& object) { return KTB_LOKAL(mode, object); }

int16_t KOD_STB(const int16_t&, const int16_t& data_type, int16_t& local) {
    const int16_t object = object_of(data_type);
    if (object <= 0) return -1;
    int16_t flags = 0;
    const int16_t h = KTB_INFO(int16_t{0}, object, flags);
    if (h < 0) return -1;
    local = (flags & 1) != 0 ? 1 : 0;
    return h;
}
