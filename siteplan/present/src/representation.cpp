// Representation tables and the active representation. A table name is a
// file name with its extension, "<VELK>" before it for a central table; a
// name in the active group record ends in zero bytes. A table whose file
// is missing is created empty and exists on disk once it is closed.
#include "sitelib/representation.h"

#include <algorithm>
#include <cstring>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "filesys/project.h"
#include "present_internal.h"
#include "runtime/text.h"
#include "sitelib/codes.h"
#include "sitelib/repdialogs.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "sitelib/codetables.h"

namespace sitelib::present {
namespace {

// Reported for a data type that has no entry layout: DST_STANDARD sets it as a positive status,
// DST_AUF returns it negated as -999.
constexpr int16_t kNoLayout = 999;
constexpr int32_t kExtensionLength = 3, kNameLength = 12, kTitleLength = 40;
constexpr int16_t kParameters = 4;
// Byte offsets in the view record. The longest entry, BMT with 30 bytes, fills 40 to 69 and so
// ends right before the layout number at 70.
constexpr int32_t kAtViewEntry = 40, kAtViewLayout = 70;
constexpr uint16_t kFolderAttribute = 16;

struct RepresentationType {
    int16_t data_type;
    const char* extension;
    int16_t record_length;  // 0: no entry layout
    int16_t layout;
    int slot;  // in the group record, -1: none
};
// Each slot from 0 to 7 must occur exactly once here, because open_active_tables looks up the type
// by slot and uses the result without a null check. HOE has neither a layout nor a slot, so it can
// be named and counted but not opened or made active.
constexpr std::array<RepresentationType, 9> kTypes{{{0, "PUT", 12, 3001, 0},
                                                    {1, "LIT", 14, 3010, 1},
                                                    {11, "BOT", 8, 3110, 5},
                                                    {6, "SYT", 20, 3060, 4},
                                                    {13, "TET", 28, 3130, 6},
                                                    {4, "BMT", 30, 3040, 3},
                                                    {2, "GRT", 8, 3140, 2},
                                                    {10, "HOE", 0, 0, -1},
                                                    {15, "FLT", 14, 3150, 7}}};
// Masks list the tables in this order of slots: points, lines,
// embankments, symbols, trees, texts, groups, area computation.
constexpr std::array<int, kGroupSlots> kMaskOrder{0, 1, 5, 4, 3, 6, 2, 7};

const RepresentationType* type_of(int16_t data_type) {
    for (const RepresentationType& t : kTypes)
        if (t.data_type == data_type) return &t;
    return nullptr;
}

// Gives -1 both for an unknown data type and for a known one without a slot (HOE); callers that
// must tell the two apart use type_of.
int slot_of(int16_t data_type) {
    const RepresentationType* t = type_of(data_type);
    return t == nullptr ? -1 : t->slot;
}

// The default entry of the data type (record_length bytes, zero after it).
void default_entry(const RepresentationType& t, uint8_t* e) {
    // Clears the whole entry, not just record_length, so short types leave no old bytes behind.
    // The offsets written below stay inside each type's record: for type 13 the last value takes
    // bytes 24 to 27 of 28, for type 1 the blanks take 6 to 13 of 14.
    std::memset(e, 0, kEntrySize);
    velk::put_le16(e + 2, static_cast<uint16_t>(-1));
    velk::put_le16(e + 4, static_cast<uint16_t>(-1));
    switch (t.data_type) {
        case 0: velk::put_f32(e + 8, 1.0f); break;
        case 1: std::memset(e + 6, ' ', 8); break;
        case 4: std::memset(e + 6, ' ', 16); break;
        case 6: velk::put_f32(e + 8, 1.0f); break;
        case 13:
            velk::put_f32(e + 10, 0.35f);
            velk::put_le16(e + 14, 1);
            velk::put_le32(e + 24, 15);
            break;
        case 15: velk::put_le16(e + 6, static_cast<uint16_t>(-1)); break;
        default: break;
    }
}

bool is_central_form(const std::string& name) { return velk::upper_umlauts(name).starts_with("<VELK>"); }

// The path of a table name through the project notation; empty when it
// cannot be resolved.
std::string path_of(const std::string& name) {
    if (name.empty()) return {};
    std::string n = name;
    char path[260];
    const int16_t len = PROJPFAD(int16_t{0}, n.data(), static_cast<int32_t>(n.size()), path, sizeof path);
    if (len <= 0) return {};
    // The reported length is capped at the buffer size, so the string never reads past path.
    return std::string(path, static_cast<size_t>(std::min<int16_t>(len, sizeof path)));
}

void invalidate_all() {
    invalidate_lookups();
    line_style_cache_clear();
}

// Closes the handle but leaves the name in the group record, so the slot would be opened again by
// open_active_tables. Callers that want the slot empty must clear or replace the name as well.
int16_t close_slot(int slot) {
    int16_t& h = active().handles[static_cast<size_t>(slot)];
    if (h > 0) DST_ZU(int16_t{0}, h);
    h = 0;
    return 0;
}

}  // namespace

std::string slot_name(const uint8_t* record, int slot) {
    const char* p = reinterpret_cast<const char*>(record + kAtGroupTables + slot * kGroupTableNameLength);
    return field_text(p, kGroupTableNameLength);
}

// The field is zeroed first so that a shorter name leaves no tail of the old one. A name that
// fills the field has no terminator and a longer one is cut, which is why slot_name reads with a
// fixed length.
void set_slot_name(uint8_t* record, int slot, const std::string& name) {
    uint8_t* p = record + kAtGroupTables + slot * kGroupTableNameLength;
    std::memset(p, 0, kGroupTableNameLength);
    std::memcpy(p, name.data(), std::min<size_t>(name.size(), kGroupTableNameLength));
}

int group_slot(int16_t data_type) { return slot_of(data_type); }

// A name that cannot be resolved to a path counts as not existing, so DGR_PRUEF drops it too.
bool table_file_exists(const std::string& name) {
    const std::string path = path_of(name);
    return !path.empty() && file_exists(path);
}

void open_active_tables() {
    ActiveRepresentation& a = active();
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        int16_t& h = a.handles[static_cast<size_t>(slot)];
        // Slots already open are skipped, so repeated calls do not open a table twice.
        if (h != 0) continue;
        const std::string name = slot_name(a.record.data(), slot);
        if (name.empty()) continue;
        int16_t existed = 0;
        const RepresentationType* t = nullptr;
        for (const RepresentationType& r : kTypes)
            if (r.slot == slot) t = &r;
        const int16_t opened =
            DST_AUF(int16_t{0}, t->data_type, name.c_str(), static_cast<int32_t>(name.size()), existed);
        // A failed open is stored as 0, not as its negative error code. The name stays in the
        // record, so the next call tries this slot again.
        h = opened > 0 ? opened : int16_t{0};
    }
}

void close_active_tables() {
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        close_slot(slot);
        // The name goes with the handle: a later open_active_tables finds nothing to open until
        // the record is filled again.
        set_slot_name(active().record.data(), slot, "");
    }
}

}  // namespace sitelib::present

using namespace sitelib::present;
using sitelib::kEntrySize;

int16_t DST_EXT(const int16_t&, const int16_t& data_type, char* extension, int32_t extension_len, char* name,
                int32_t name_len, char* title, int32_t title_len) {
    // Extension and name are blanked before the type is checked, so an unknown type returns -1
    // with both empty; the title is left untouched in that case.
    put_field(extension, std::min(extension_len, kExtensionLength), "");
    put_field(name, std::min(name_len, kNameLength), "");
    const RepresentationType* t = type_of(data_type);
    if (t == nullptr) return -1;
    put_field(extension, std::min(extension_len, kExtensionLength), t->extension);
    std::string plural;
    if (type_name(kTxtPlural, data_type, plural)) put_field(name, std::min(name_len, kNameLength), plural);
    char head[kTitleLength];
    int16_t length = 0;
    PTZEIL(text_number(kTxtRepresentationTitle), head, kTitleLength, int16_t{kTitleLength}, length);
    put_field(title, std::min(title_len, kTitleLength),
              field_text(head, std::max<int16_t>(length, 0)) + " " + field_text(plural.data(), plural.size()));
    return 0;
}

void DST_STANDARD(const int16_t&, const int16_t& data_type, int16_t* parameters, uint8_t* view_record,
                  int16_t& status) {
    const RepresentationType* t = type_of(data_type);
    // On this exit parameters and view_record keep what the caller had in them; only the status is
    // set.
    if (t == nullptr || t->record_length == 0) {
        status = kNoLayout;
        return;
    }
    std::memset(view_record, ' ', kDesignationLength);
    default_entry(*t, view_record + kAtViewEntry);
    velk::put_le16(view_record + kAtViewLayout, static_cast<uint16_t>(t->layout));
    const int16_t values[kParameters] = {1, 2, 0, t->record_length};
    std::copy(values, values + kParameters, parameters);
    status = 0;
}

// Returns a positive handle on success, 0 for an empty name, -999 for a type without layout, and
// kStbBadPath when the path cannot be used. A name longer than the table name field is cut before
// it is resolved.
int16_t DST_AUF(const int16_t&, const int16_t& data_type, const char* name, int32_t name_len, int16_t& existed) {
    existed = 0;
    const std::string n = field_text(name, std::min(name_len, kGroupTableNameLength));
    if (n.empty()) return 0;
    const RepresentationType* t = type_of(data_type);
    if (t == nullptr || t->record_length == 0) return -kNoLayout;
    const std::string path = path_of(n);
    if (path.empty()) return block::kStbBadPath;
    if (file_exists(path)) {
        // Set before the open is tried, so it tells that the file was there, not that opening it
        // worked.
        existed = 1;
        return STB_AUF(int16_t{0}, path.c_str(), static_cast<int32_t>(path.size()));
    }
    // A file that is not found is created only when file_missing confirms that it is absent. If
    // neither check says yes, the state of the path is unknown and nothing is created.
    if (!file_missing(path)) return block::kStbBadPath;
    return STB_NEU(int16_t{1}, path.c_str(), static_cast<int32_t>(path.size()), t->record_length, int16_t{1},
                   int16_t{2}, int16_t{0}, int16_t{0});
}

void DST_ZU(const int16_t&, int16_t& handle) {
    // Representation tables are only read.
    if (handle > 0) (void)STB_ZU(int16_t{0}, handle);
    handle = 0;
}

// Mode 1 puts a table into the type's slot; other modes read the slot's name and handle. In mode 1
// a blank name empties the slot, because DST_AUF then returns 0. DGR_RESET and mode 3 of DST_ALLE
// rely on this.
int16_t DGR_NAM(const int16_t& mode, const int16_t& data_type, int16_t& handle, char* name, int32_t name_len) {
    const int slot = slot_of(data_type);
    ActiveRepresentation& a = active();
    if (mode == 1) {
        const std::string wanted = field_text(name, std::min(name_len, kGroupTableNameLength));
        if (slot < 0) {
            handle = 0;
            return 0;
        }
        // The order matters: the lookup is released while the old table is still open, and taken
        // again only once the new handle is in the slot.
        release_lookup(data_type);
        close_slot(slot);
        int16_t existed = 0;
        const int16_t h = DST_AUF(int16_t{0}, data_type, wanted.c_str(), static_cast<int32_t>(wanted.size()), existed);
        handle = h > 0 ? h : int16_t{0};
        // Name and handle are kept in step. If DST_AUF returns -999, for instance, the handle
        // becomes 0 and the name is cleared, so the record never names a table that failed to open
        // here.
        set_slot_name(a.record.data(), slot, handle > 0 ? wanted : "");
        a.handles[static_cast<size_t>(slot)] = handle;
        take_lookup(data_type);
        invalidate_all();
        return handle;
    }
    handle = 0;
    put_field(name, std::min(name_len, kGroupTableNameLength), "");
    if (slot < 0) return 0;
    const std::string n = slot_name(a.record.data(), slot);
    if (n.empty()) return 0;
    put_field(name, std::min(name_len, kGroupTableNameLength), n);
    handle = a.handles[static_cast<size_t>(slot)];
    if (handle == 0) {
        // Opened for the caller, not kept: the same file gives the same table.
        int16_t existed = 0;
        const int16_t h = DST_AUF(int16_t{0}, data_type, n.c_str(), static_cast<int32_t>(n.size()), existed);
        handle = h > 0 ? h : int16_t{0};
    }
    return handle;
}

// The status is 0 in every case; a missing table shows only as a returned handle of 0.
int16_t DST_STB(const int16_t&, const int16_t& data_type, int16_t& status) {
    status = 0;
    int16_t handle = 0;
    char name[kGroupTableNameLength];
    DGR_NAM(int16_t{0}, data_type, handle, name, kGroupTableNameLength);
    return handle;
}

// Mode 0 copies the record's names into the mask, other modes copy the mask back. names holds
// kGroupSlots fields of names_len bytes each, in mask order: mask row 2 belongs to slot 5.
void DGR_NAMEN(const int16_t& mode, char* names, int32_t names_len, uint8_t* group_record) {
    const int32_t each = names_len > 0 ? names_len : kGroupTableNameLength;
    if (mode == 0) {
        const bool central_project = TESTVELK() == 1;
        for (int i = 0; i < kGroupSlots; ++i) {
            std::string n = slot_name(group_record, kMaskOrder[static_cast<size_t>(i)]);
            // Drops the six characters of the prefix, so "<VELK>A.PUT" is shown as "A.PUT" in the
            // central project. Names without a dot are left as they are.
            if (central_project && n.find('.') != std::string::npos && is_central_form(n)) n = n.substr(6);
            put_field(names + i * each, std::min(each, kGroupTableNameLength), n);
        }
        return;
    }
    // Read from the record being filled, so the caller must set the origin before copying the mask
    // back.
    const bool central_group = velk::get_i16(group_record + kAtGroupOrigin) == 1;
    for (int i = 0; i < kGroupSlots; ++i) {
        std::string n = field_text(names + i * each, std::min(each, kGroupTableNameLength));
        // In a central group "A.PUT" is stored as "<VELK>A.PUT". A name that already starts with
        // "<" is kept, so the prefix is not added twice.
        if (central_group && n.find('.') != std::string::npos && !n.starts_with("<")) n = "<VELK>" + n;
        set_slot_name(group_record, kMaskOrder[static_cast<size_t>(i)], n);
    }
}

void DGR_PRUEF(const uint8_t* record_in, uint8_t* record_out, int16_t& changed) {
    changed = 0;
    uint8_t r[kGroupRecordLength];
    // Works on a copy, so record_in and record_out may be the same buffer. The output is written
    // even when nothing changed.
    std::memcpy(r, record_in, sizeof r);
    for (int slot = 0; slot < kGroupSlots; ++slot) {
        const std::string n = slot_name(r, slot);
        // Only names with a dot are tested as files; empty fields and other text pass through
        // unchanged.
        if (n.find('.') == std::string::npos || table_file_exists(n)) continue;
        set_slot_name(r, slot, "");
        changed = 1;
    }
    std::memcpy(record_out, r, sizeof r);
}

int16_t DST_ALLE(const int16_t& mode, const int16_t& data_type, int16_t& handle, int16_t& status) {
    status = 0;
    switch (mode) {
        case 0:
            open_active_tables();
            invalidate_all();
            return 0;
        case 1:
            close_active_tables();
            invalidate_all();
            return 0;
        case 2: {
            const int slot = slot_of(data_type);
            // Reports only what is open now; unlike DGR_NAM in its reading mode, it does not open
            // the table named in the record.
            handle = slot < 0 ? int16_t{0} : active().handles[static_cast<size_t>(slot)];
            return handle;
        }
        case 3: {
            // The data type's table is closed, then the user chooses another.
            if (slot_of(data_type) < 0) {
                status = -1;
                return -1;
            }
            char name[kGroupTableNameLength];
            put_field(name, kGroupTableNameLength, "");
            DGR_NAM(int16_t{1}, data_type, handle, name, kGroupTableNameLength);
            DST_WAHL(int16_t{0}, data_type, name, kGroupTableNameLength, status);
            // When the choice ends without a table, the slot stays empty: the earlier table was
            // closed above and is not reopened.
            if (status != 0) return handle = 0;
            return DGR_NAM(int16_t{1}, data_type, handle, name, kGroupTableNameLength);
        }
        default: status = -1; return -1;
    }
}

// Needs only the extension, so HOE is counted as well. With 12 local and 30 central files it
// returns 42.
int16_t DST_ANZAHL(const int16_t&, const int16_t& data_type, int16_t& local_count, int16_t& central_count) {
    local_count = 0;
    central_count = 0;
    const RepresentationType* t = type_of(data_type);
    if (t == nullptr) return -1;
    const std::string pattern = std::string("*.") + t->extension;
    auto count = [](std::string p) {
        int16_t n = 0;
        int16_t ignored = 0;
        const uint32_t search = ENTRY_AUF(ignored, p.data(), static_cast<int32_t>(p.size()));
        // A search that cannot be started counts as 0, the same as a folder without matches.
        if (search == 0) return n;
        FilesysDirEntry e{};
        while (ENTRY_SUCH(search, e) == 0)
            if ((e.attributes & kFolderAttribute) == 0) ++n;
        // A folder search: nothing written.
        (void)ENTRY_ZU(search);
        return n;
    };
    local_count = count(pattern);
    // When TESTVELK() is 1 there is no second search and central_count stays 0; the same happens
    // if CPROJEKT gives no path.
    if (TESTVELK() != 1) {
        std::string p = pattern;
        char path[260];
        const int16_t len = CPROJEKT(int16_t{0}, p.data(), static_cast<int32_t>(p.size()), path, sizeof path);
        if (len > 0) central_count = count(std::string(path, static_cast<size_t>(std::min<int16_t>(len, 260))));
    }
    return static_cast<int16_t>(local_count + central_count);
}

void DGR_STRUI(const int16_t&, uint8_t* group_record) {
    std::memset(group_record, ' ', kGroupNameLength + kDesignationLength);
    // DGR_NAMEN treats only origin 1 as central, so names entered into a fresh record get no
    // prefix.
    velk::put_le16(group_record + kAtGroupOrigin, static_cast<uint16_t>(-1));
    std::memset(group_record + kAtGroupTables, ' ', kGroupSlots * kGroupTableNameLength);
}

void DGR_RESET(const int16_t&, int16_t& status) {
    status = 0;
    for (const RepresentationType& t : kTypes) {
        if (t.slot < 0) continue;
        int16_t handle = 0;
        char blank[kGroupTableNameLength];
        std::memset(blank, ' ', sizeof blank);
        // Emptying each slot through DGR_NAM releases its lookup and closes its handle before the
        // blank record is made active below.
        DGR_NAM(int16_t{1}, t.data_type, handle, blank, kGroupTableNameLength);
    }
    uint8_t r[kGroupRecordLength];
    DGR_STRUI(int16_t{0}, r);
    DGR_AKT(int16_t{1}, r);
    KTB_RESET(int16_t{0});
}

int16_t DST_NEU2(const int16_t&, const int16_t& data_type, const char* name, int32_t name_len) {
    const RepresentationType* t = type_of(data_type);
    if (t == nullptr) return -1;
    if (t->record_length == 0) return 0;
    const std::string base = field_text(name, std::min(name_len, kGroupTableNameLength));
    if (base.empty()) return 0;
    const std::string file = base + "." + t->extension;
    // DST_AUF would cut an overlong name and might then create a file under the wrong one, so the
    // full name with dot and extension must fit the field.
    if (file.size() > static_cast<size_t>(kGroupTableNameLength)) return 0;
    int16_t existed = 0;
    int16_t h = DST_AUF(int16_t{0}, data_type, file.c_str(), static_cast<int32_t>(file.size()), existed);
    if (h <= 0) return 0;
    // Opening creates the table if needed, and closing puts it on disk so that it can be described
    // and reopened. STB_ZU is called directly because DST_ZU drops the result needed here.
    if (STB_ZU(int16_t{0}, h) < 0) return 0;
    char ext[kExtensionLength], plural[kNameLength], title[kTitleLength];
    DST_EXT(int16_t{0}, data_type, ext, kExtensionLength, plural, kNameLength, title, kTitleLength);
    const std::string path = path_of(file);
    std::string bare = path;
    // Keeps what follows the last separator of either kind: "P\A.PUT" gives "A.PUT".
    if (const size_t cut = bare.find_last_of("\\/"); cut != std::string::npos) bare = bare.substr(cut + 1);
    // The file index is the project's; a central table is not described there.
    if (!is_central_form(file)) describe(bare, field_text(title, kTitleLength));
    int16_t handle = 0;
    char n[kGroupTableNameLength];
    put_field(n, kGroupTableNameLength, file);
    // The table also becomes the active one of its type, replacing whatever was in the slot.
    return DGR_NAM(int16_t{1}, data_type, handle, n, kGroupTableNameLength);
}
