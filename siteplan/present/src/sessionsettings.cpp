// The presentation at the start and end of a site-plan session: the code
// table, group table and line-style objects, the active representation
// tables named in the active group record, and the representation source.
// KTBINI and KTBEND restore and save the settings records for programs
// that use the presentation without the full site-plan start; the records
// are read and written through the site-plan settings, which keep them.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "sitelib/codes.h"
#include "sitelib/codetables.h"
#include "sitelib/plotrep.h"
#include "sitelib/representation.h"
#include "sitelib/sessionsettings.h"
#include "sitelib/settings.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace sitelib::present {
namespace {

constexpr int16_t kProjectFile = 2, kAskOpen = 4;
constexpr char kProjectFileName[] = "VELK7.PRD";
constexpr int16_t kSettingsRecord = 10000;
constexpr int16_t kVersion = 75;
constexpr int32_t kRecordSize = 459;
constexpr int32_t kPlvNameLength = 24;
constexpr uint16_t kFolderAttribute = 16;
// Group data types in the order the start and end steps take them.
constexpr int16_t kGroupTypes[kGroupSlots] = {0, 1, 11, 6, 13, 4, 2, 15};
constexpr const char* kExtensions[kGroupSlots] = {"PUT", "LIT", "BOT", "SYT", "TET", "BMT", "GRT", "FLT"};

// Opens the project file unless it is open; false when it cannot be.
bool open_project_file(bool& opened) {
    opened = false;
    const int16_t ask = kProjectFile + kAskOpen;
    if (CNFAUF(ask) > 0) return true;
    if (CNFAUF(kProjectFile) <= 0) return false;
    opened = true;
    return true;
}

// The record's length as read; a record stored with another length answers
// that length (or the read's status) without being read: the read gives the
// smaller of the stored and the asked length, so a longer one would pass cut.
// Memory refused for the buffer is a read that failed (-1).
int16_t read_settings(std::vector<uint8_t>& r) {
    try {
        r.assign(kRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int16_t ask_length = 0, length = kRecordSize;
    const int16_t stored = CNF_LES(kProjectFile, kSettingsRecord, velk::to_addr(r.data()), ask_length);
    if (stored != kRecordSize) return stored;
    return CNF_LES(kProjectFile, kSettingsRecord, velk::to_addr(r.data()), length);
}

bool valid(const std::vector<uint8_t>& r, int16_t got) {
    return got == kRecordSize && velk::get_i16(r.data()) == kVersion;
}

// KTBINI could not read record 10000 (a read error, not an absent record):
// KTBEND then keeps it as stored.
bool g_unreadable = false;

// The plot representation file as a path when it exists, else empty.
std::string plot_representation_file() {
    char name[kPlvNameLength + 1];
    std::memset(name, ' ', sizeof name);
    LAG_PLVDAT(int16_t{1}, name, kPlvNameLength);
    std::string n = field_text(name, kPlvNameLength);
    if (n.empty()) return {};
    char path[260];
    const int16_t len = PROJPFAD(int16_t{1}, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (len <= 0) return {};
    return std::string(path, static_cast<size_t>(std::min<int16_t>(len, sizeof path)));
}

// The end step; false when a table could not be stored (each one was
// reported as it was closed).
bool save_tables();

}  // namespace
}  // namespace sitelib::present

using namespace sitelib::present;

void KTBINI(const int16_t&, int16_t& status) {
    bool opened = false;
    if (!open_project_file(opened)) {
        g_unreadable = true;
        status = -1;
        return;
    }
    std::vector<uint8_t> r;
    const int16_t got = read_settings(r);
    const bool loaded = valid(r, got);
    g_unreadable = got < 0;
    // The site-plan settings take the record's fields (the flags word of
    // the representation source among them), the point tolerance with its
    // lower limit, the area flag (0 without the record) and the plot record
    // 10001.
    LAG_EINST(int16_t{1});
    if (!loaded) KTB_RESET(int16_t{0});
    uint8_t group[kGroupRecordLength];
    sitelib::active_group_record(group);
    KTB_LADEN(int16_t{0}, group);
    // Opened for reading: nothing to lose.
    if (opened) (void)CNFZU(kProjectFile);
    status = 0;
}

void KTBEND(const int16_t&, int16_t& status) {
    bool opened = false;
    if (!open_project_file(opened)) {
        status = -1;
        return;
    }
    bool stored = true;
    std::vector<uint8_t> r;
    if (g_unreadable || sitelib::settings_unreadable()) {
        // The session ran on the defaults: they are not written over the
        // record the start could not read.
        report_not_stored(kProjectFileName);
        stored = false;
    } else if (valid(r, read_settings(r))) {
        // The site-plan settings' fields (the tolerance raised first and the
        // source's flags word among them) over the record as read.
        sitelib::fill_settings_record(r.data());
        const int16_t length = kRecordSize;
        if (CNF_SHR(kProjectFile, kSettingsRecord, velk::to_addr(r.data()), length) < 0) {
            report_not_stored(kProjectFileName);
            stored = false;
        }
    }
    if (!save_tables()) stored = false;
    if (opened && CNFZU(kProjectFile) < 0 && stored) {
        report_not_stored(kProjectFileName);
        stored = false;
    }
    g_unreadable = false;
    status = stored ? int16_t{0} : int16_t{-1};
}

void DST_AKT_LADEN(const int16_t&) {
    ActiveRepresentation& a = active();
    for (const int16_t type : kGroupTypes) {
        const int slot = group_slot(type);
        int16_t& handle = a.handles[static_cast<size_t>(slot)];
        if (handle > 0) DST_ZU(int16_t{0}, handle);
        handle = 0;
        uint8_t* field = a.record.data() + kAtGroupTables + slot * kGroupTableNameLength;
        if (field[0] == 0) {
            std::memset(field, 0, kGroupTableNameLength);
            continue;
        }
        const std::string name = field_text(reinterpret_cast<const char*>(field), kGroupTableNameLength);
        set_slot_name(a.record.data(), slot, name);
        if (name.empty() || !table_file_exists(name)) {
            std::memset(field, 0, kGroupTableNameLength);
            continue;
        }
        int16_t existed = 0;
        const int16_t h = DST_AUF(int16_t{0}, type, name.c_str(), static_cast<int32_t>(name.size()), existed);
        handle = h > 0 ? h : int16_t{0};
    }
    if (velk::get_i16(a.record.data() + kAtGroupOrigin) == -1) return;
    int16_t status = 0;
    const int16_t table = DGR_STB(int16_t{0}, a.record.data(), status);
    const int16_t found = table > 0 ? STB_SUCH(table, velk::to_addr(a.record.data())) : int16_t{0};
    if (found > 0) return;
    std::memset(a.record.data(), ' ', kGroupNameLength + kDesignationLength);
    velk::put_le16(a.record.data() + kAtGroupOrigin, static_cast<uint16_t>(-1));
    uint8_t copy[kGroupRecordLength];
    std::memcpy(copy, a.record.data(), sizeof copy);
    DGR_AKT(int16_t{1}, copy);
}

void DST_QUELLE(const int16_t& mode, int16_t& status) {
    status = 0;
    int16_t flags = 0, source = 0;
    TDATFLG(int16_t{0}, flags, source);
    const bool lines = (flags & (4 | 8)) != 0, points = (flags & 2) != 0;
    int16_t elements = 0;
    if (mode == 1) {
        if (source == kSourcePlot && !plot_representation_file().empty()) {
            int16_t read = 0;
            PLV_LES(int16_t{0}, read);
        } else if (source == kSourceCode) {
            if (lines) TDATEI(int16_t{1}, elements);
            if (points) TDATPU(int16_t{1}, elements);
        }
    } else if (mode == 2) {
        if (source == kSourcePlot && !plot_representation_file().empty()) {
            TDATEI(int16_t{4}, elements);
            TDATPU(int16_t{4}, elements);
        } else if (source == kSourceCode) {
            if (lines) TDATEI(int16_t{3}, elements);
            if (points) TDATPU(int16_t{3}, elements);
        }
    }
}

int16_t DST_DATEIEN_ZU(const int16_t&) {
    ActiveRepresentation& a = active();
    int16_t result = 0;
    for (const char* extension : kExtensions) {
        std::string pattern = std::string("*.") + extension;
        int16_t ignored = 0;
        const uint32_t search = ENTRY_AUF(ignored, pattern.data(), static_cast<int32_t>(pattern.size()));
        if (search == 0) continue;
        std::vector<std::string> names;
        FilesysDirEntry e{};
        while (ENTRY_SUCH(search, e) == 0)
            if ((e.attributes & kFolderAttribute) == 0 && e.size != 0) names.emplace_back(e.name, strnlen(e.name, 13));
        (void)ENTRY_ZU(search);  // a folder search: nothing written
        for (const std::string& name : names) {
            const int16_t h = STB_AUF(int16_t{0}, name.c_str(), static_cast<int32_t>(name.size()));
            if (h <= 0) continue;
            // A table that cannot be stored stays open with its changes.
            if (STB_ZU(int16_t{0}, h) < 0) {
                report_not_stored(name);
                result = -1;
                continue;
            }
            // An active table of that file is closed with it.
            for (int16_t& handle : a.handles)
                if (handle == h) handle = 0;
        }
    }
    // Nothing may go on reading a table closed here.
    release_lookup(0);
    release_lookup(1);
    sitelib::invalidate_lookups();
    return result;
}

// The start step. The group record is copied first: the caller may pass
// the active record itself, which the steps below rewrite.
void KTB_LADEN(const int16_t&, const uint8_t* group_record) {
    uint8_t wanted[kGroupRecordLength];
    if (group_record != nullptr)
        std::memcpy(wanted, group_record, sizeof wanted);
    else
        sitelib::active_group_record(wanted);
    // The objects open their tables; one that cannot is empty, and its
    // lookups find nothing, as with a missing table (no status to answer).
    (void)KTB_AUF(int16_t{1}, int16_t{0});
    sitelib::set_active_group_record(wanted);
    DST_AKT_LADEN(int16_t{0});
    (void)DGR_OBJ_AUF(int16_t{0}, wanted);
    (void)LIS_OBJ_AUF(int16_t{0}, int16_t{0});
    int16_t status = 0;
    DST_QUELLE(int16_t{1}, status);
    sitelib::invalidate_lookups();
}

namespace sitelib::present {
namespace {
bool save_tables() {
    int16_t status = 0;
    DST_QUELLE(int16_t{2}, status);
    // A missing object is no failure: LIS_OBJ_ZU and KTB_ZU answer -1 for
    // it as well, so the failed stores of the deletions decide.
    const int32_t failures = table_store_failures();
    (void)LIS_OBJ_ZU(int16_t{0});
    const bool tables = DST_DATEIEN_ZU(int16_t{0}) >= 0;
    (void)DGR_OBJ_ZU(int16_t{0});
    (void)KTB_ZU(int16_t{1}, int16_t{0});
    return tables && table_store_failures() == failures;
}
}  // namespace
}  // namespace sitelib::present

void KTB_SICHERN(const int16_t&) { save_tables(); }
