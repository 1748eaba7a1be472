// Representation groups: the group table object "DARGRP" with the local and
// central DSTGRP.STB (format version 7500 in a 2-byte appendix; a table of
// an older format is not used), making a group active, writing a table name
// back into the active group, and the one-entry lookup cache of DST_SUCH.
#include <algorithm>
#include <cstring>

#include "block/stb.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "tableobject_frame.h"
#include "sitelib/codes.h"
#include "sitelib/representation.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib::present {
namespace {

constexpr int16_t kObjectSize = 40;
constexpr char kGroupObject[] = "DARGRP";
constexpr char kGroupFile[] = "DSTGRP.STB";
constexpr int16_t kGroupLayout = 3210;
constexpr int16_t kVersion = 7500, kOldVersion = 7000, kAppendixLength = 2;

enum Message : int16_t {
    kSetUp = 1000,
    kOpenCentral = 1010,
    kCloseCentral = 1020,
    kHandles = 1030,
    kOpenLocal = 1080,
    kCloseLocal = 1090,
};

#pragma pack(push, 2)
struct GroupObject {
    screen::PozHeader head;
    char name[kObjectNameLength];
    char file[kFileNameLength];
    int16_t layout;
    int16_t local;
    int16_t central;
};
#pragma pack(pop)
static_assert(sizeof(GroupObject) == kObjectSize, "group table object layout");

void old_format_message(const std::string& path, int16_t version) {
    PTV_EIN(text_number(kTxtOldGroupTable));
    PTVTXT(path.c_str(), static_cast<int32_t>(path.size()), static_cast<int16_t>(path.size()));
    PTVI2(version);
    const int16_t zero = 0, none = 0;
    MLD_ALLG(zero, zero, zero, "", 0, zero, none, none);
}

// An existing group table of the current format, else 0 (and the message
// for another format).
int16_t open_existing(const std::string& path) {
    const int16_t h = STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
    if (h <= 0) return 0;
    int16_t version = kOldVersion;
    if (STB_INFO(h, int16_t{8}) == kAppendixLength) {
        uint8_t v[kAppendixLength] = {};
        if (STB_AHLES(h, velk::to_addr(v)) == kAppendixLength) version = velk::get_i16(v);
    }
    if (version == kVersion) return h;
    // Opened to read its version: nothing changed to store.
    (void)STB_ZU(int16_t{0}, h);
    old_format_message(path, version);
    return 0;
}

int16_t open_local(GroupObject& o) {
    if (o.local > 0) return o.local;
    const std::string file = field_text(o.file, kFileNameLength);
    if (file.empty()) return 0;
    if (file_exists(file)) {
        o.local = open_existing(file);
        return o.local;
    }
    if (!file_missing(file)) return 0;
    const int16_t h = STB_NEU(int16_t{1}, file.c_str(), static_cast<int32_t>(file.size()), int16_t{kGroupRecordLength},
                              int16_t{2}, int16_t{kGroupNameLength}, int16_t{0}, kAppendixLength);
    if (h <= 0) return 0;
    uint8_t v[kAppendixLength];
    velk::put_le16(v, static_cast<uint16_t>(kVersion));
    // A new empty table: without its version mark it is taken as an old one, with nothing to convert.
    (void)STB_AHSHR(h, velk::to_addr(v));
    char text[kDesignationLength];
    int16_t length = 0;
    std::memset(text, ' ', sizeof text);
    PTZEIL(text_number(kTxtGroupTable), text, kDesignationLength, int16_t{kDesignationLength}, length);
    describe(file, field_text(text, kDesignationLength));
    o.local = h;
    return h;
}

int16_t open_central(GroupObject& o) {
    if (o.central > 0) return o.central;
    if (TESTVELK() == 1) {
        o.central = open_local(o);
        return o.central;
    }
    const std::string path = central_path(field_text(o.file, kFileNameLength));
    if (path.empty()) return 0;
    o.central = open_existing(path);
    return o.central;
}

// In a central project the central table is the local one, which stays open.
// The central group table is only read here: nothing to lose.
void close_central(GroupObject& o) { (void)close_unless_kept(o.central, o.local); }

void close_local(GroupObject& o) {
    if (o.local <= 0) return;
    const std::string file = field_text(o.file, kFileNameLength);
    if (!close_local_file(o.local, file)) {
        report_not_stored(file);
        return;
    }
    if (o.central == o.local) o.central = 0;
    o.local = 0;
}

struct Lookup {
    bool valid = false;  // data type and handle known
    int16_t data_type = 0, handle = 0;
    bool has_code = false;
    int16_t code = 0, result = 0;
    uint8_t entry[kEntrySize] = {};
};
Lookup& lookup() {
    static Lookup l;
    return l;
}

int16_t group_object() {
    return POZ_HAND(int16_t{0}, kGroupObject, static_cast<int32_t>(sizeof kGroupObject), int16_t{0});
}

// The stored record of a group found by name, in the table's own length.
int16_t find_group(int16_t table, const uint8_t* record, std::vector<uint8_t>& stored) {
    const int16_t n = STB_SUCH(table, velk::to_addr(record));
    if (n <= 0) return n == block::kStbNotFound ? int16_t{0} : n;
    if (read_record(table, n, stored) < 0 || stored.size() < static_cast<size_t>(kGroupRecordLength)) return -1;
    return n;
}

void make_active(const uint8_t* wanted) {
    ActiveRepresentation& a = active();
    const int16_t origin = velk::get_i16(wanted + kAtGroupOrigin);
    uint8_t checked[kGroupRecordLength];
    int16_t changed = 0;
    if (origin == -1) {
        DGR_PRUEF(wanted, checked, changed);
        // A slot whose name changes gives up the table it held.
        for (int slot = 0; slot < kGroupSlots; ++slot) {
            if (slot_name(a.record.data(), slot) == slot_name(checked, slot)) continue;
            int16_t& h = a.handles[static_cast<size_t>(slot)];
            DST_ZU(int16_t{0}, h);
        }
        std::memcpy(a.record.data(), checked, kGroupRecordLength);
        std::memset(a.record.data(), ' ', kGroupNameLength + kDesignationLength);
        open_active_tables();
        return;
    }
    int16_t status = 0;
    const int16_t table = DGR_STB(int16_t{0}, wanted, status);
    if (table <= 0) return;
    std::vector<uint8_t> stored;
    const int16_t n = find_group(table, wanted, stored);
    if (n <= 0) return;
    close_active_tables();
    DGR_PRUEF(stored.data(), checked, changed);
    if (changed != 0) {
        std::memcpy(stored.data(), checked, kGroupRecordLength);
        // A correction derived from the table: made again at its next load.
        if (write_record(table, n, stored) == 0) (void)STB_ZU(int16_t{1}, table);
    }
    velk::put_le16(checked + kAtGroupOrigin, static_cast<uint16_t>(origin));
    std::memcpy(a.record.data(), checked, kGroupRecordLength);
    open_active_tables();
}

}  // namespace

}  // namespace sitelib::present

namespace sitelib {
void invalidate_lookups() { present::lookup() = present::Lookup{}; }
}  // namespace sitelib

using namespace sitelib::present;
using sitelib::kEntrySize;

int32_t DGR_OBJ(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return kObjectSize;
    if (record == nullptr) return 0;
    auto& o = *static_cast<GroupObject*>(record);
    switch (message) {
        case screen::kPozMsgCreated: clear_object(o); return 0;
        case screen::kPozMsgDeleted:
            close_local(o);
            if (TESTVELK() != 1) close_central(o);
            o.central = 0;
            return 0;
        case kSetUp:
            take_setup(o, a, *static_cast<int16_t*>(b));
            open_local(o);
            open_central(o);
            return 0;
        case kOpenCentral: return open_central(o);
        case kCloseCentral: close_central(o); return 0;
        case kHandles: {
            auto* out = static_cast<int16_t*>(a);
            out[0] = o.central;
            out[1] = o.local;
            return 0;
        }
        case kOpenLocal: return open_local(o);
        case kCloseLocal: close_local(o); return 0;
        default: return 0;
    }
}

int16_t DGR_OBJ_AUF(const int16_t& mode, uint8_t* group_record) {
    int16_t object = 0;
    if (mode == 0) {
        const PozHandler handler = DGR_OBJ;
        object = create_object(handler, kGroupObject, kGroupFile, kGroupLayout);
    } else {
        object = group_object();
    }
    if (group_record != nullptr) DGR_AKT(int16_t{1}, group_record);
    return object > 0 ? int16_t{0} : int16_t{-1};
}

// A group table the object could not store was reported as it closed it;
// the caller gets -1 as well.
int16_t DGR_OBJ_ZU(const int16_t&) {
    const int16_t object = group_object();
    if (object <= 0) return -1;
    const int32_t failures = table_store_failures();
    const bool deleted = POZ_LOE(object) >= 0;
    return deleted && table_store_failures() == failures ? int16_t{0} : int16_t{-1};
}

int16_t DGR_STB(const int16_t&, const uint8_t* group_record, int16_t& status) {
    status = 0;
    const int16_t origin = velk::get_i16(group_record + kAtGroupOrigin);
    if (origin != 0 && origin != 1) return -1;
    const int16_t object = group_object();
    if (object <= 0) return -1;
    int16_t handles[2] = {0, 0};
    int16_t unused = 0;
    if (POZ_CALL(kHandles, object, handles, &unused) < 0) return -1;
    return origin == 1 ? handles[0] : handles[1];
}

void DGR_AKT(const int16_t& mode, uint8_t* group_record) {
    if (mode == 0) {
        std::memcpy(group_record, active().record.data(), kGroupRecordLength);
        return;
    }
    if (mode != 1) return;
    uint8_t wanted[kGroupRecordLength];
    std::memcpy(wanted, group_record, sizeof wanted);
    release_lookup(0);
    release_lookup(1);
    make_active(wanted);
    if (velk::get_i16(wanted + kAtGroupOrigin) == -1) {
        take_lookup(0);
        take_lookup(1);
    }
    sitelib::invalidate_lookups();
    line_style_cache_clear();
}

void DGR_EINTR(const int16_t&, const int16_t& data_type, const char* name, int32_t name_len, int16_t& status) {
    ActiveRepresentation& a = active();
    if (velk::get_i16(a.record.data() + kAtGroupOrigin) == -1) {
        status = -1;
        return;
    }
    const int16_t table = DGR_STB(int16_t{0}, a.record.data(), status);
    if (table <= 0) {
        status = table;
        return;
    }
    std::vector<uint8_t> stored;
    const int16_t n = find_group(table, a.record.data(), stored);
    if (n <= 0) {
        status = n;
        return;
    }
    const std::vector<uint8_t> kept = stored;
    std::memcpy(stored.data(), a.record.data(), kGroupRecordLength);
    const int slot = group_slot(data_type);
    if (slot >= 0) set_slot_name(stored.data(), slot, field_text(name, std::min(name_len, kGroupTableNameLength)));
    // A central group names its tables in the central project, wherever it
    // is read from: in the central project itself a plain name would be
    // looked for in every other project's own folder.
    if (velk::get_i16(a.record.data() + kAtGroupOrigin) == 1)
        for (int k = 0; k < kGroupSlots; ++k) {
            const std::string t = slot_name(stored.data(), k);
            if (t.find('.') != std::string::npos && !t.starts_with("<")) set_slot_name(stored.data(), k, "<VELK>" + t);
        }
    status = write_record(table, n, stored);
    if (status == 0) status = STB_ZU(int16_t{1}, table);
    if (status != 0) {
        // The table in memory stays what its file holds.
        std::vector<uint8_t> back = kept;
        (void)write_record(table, n, back);  // best effort: the failure is answered
    }
}

int16_t DST_SUCH(const int16_t& data_type, const int16_t& code, uint8_t* entry) {
    Lookup& l = lookup();
    if (!l.valid || l.data_type != data_type) {
        int16_t handle = 0;
        char name[kGroupTableNameLength];
        DGR_NAM(int16_t{0}, data_type, handle, name, kGroupTableNameLength);
        if (handle <= 0) return 0;
        l = Lookup{};
        l.valid = true;
        l.data_type = data_type;
        l.handle = handle;
    }
    if (l.has_code && l.code == code) {
        std::memcpy(entry, l.entry, kEntrySize);
        return l.result;
    }
    const int16_t n = find_code(l.handle, code);
    if (n < 0) return n;
    if (n == 0) {
        l.has_code = true;
        l.code = code;
        l.result = 0;
        std::memset(l.entry, 0, kEntrySize);
        return 0;
    }
    std::vector<uint8_t> r;
    const int16_t rc = read_record(l.handle, n, r);
    if (rc < 0) return rc;
    std::memset(l.entry, 0, kEntrySize);
    std::memcpy(l.entry, r.data(), std::min<size_t>(r.size(), kEntrySize));
    l.has_code = true;
    l.code = code;
    l.result = n;
    std::memcpy(entry, l.entry, kEntrySize);
    return n;
}
