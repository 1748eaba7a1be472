// The triangle and contour tables: creating, opening, checking, counting
// and closing them, and their version records. Both kinds are one table in
// an indexed record file; they differ only in the version record (2 bytes
// for triangles, 16 bytes with the contour parameter text for contours).
//
// A table whose file cannot be given its table is closed and its new file
// removed, so no table file without a table is left behind.
#include "mesh/tables.h"

#include <cstring>
#include <new>
#include <string>

#include "filesys/fileio.h"
#include "mesh/filters.h"
#include "mesh_state.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace mesh {
namespace {

constexpr int16_t kVersion = 7500;
constexpr int32_t kVersionRecord = -1;
constexpr int32_t kTextLength = kContourTextLength;
constexpr int32_t kContourVersionSize = 2 + kTextLength;
constexpr int16_t kBoxEntry = 10;  // flag word and tile box
constexpr int16_t kFlagEntry = 2;  // flag word only
constexpr int16_t kBoxOffset = 2;  // the tile box follows the flag word
constexpr int16_t kBadHandle = -1;
constexpr int16_t kRefused = -1;

State make_state() {
    State s;
    std::memset(s.contour_text, ' ', sizeof s.contour_text);
    return s;
}

// Entry offsets for the filters made next, from the entry length of a table.
void take_offsets(int16_t entry_length) {
    state().tile_offset = entry_length == kBoxEntry ? kBoxOffset : int16_t{0};
    state().mask_offset = 0;
    state().entry_length = entry_length;
}

int16_t create_table(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags) {
    if (mode != 1) return kBadHandle;
    const int16_t zero = 0;
    const char application[1] = {' '};
    const int16_t file = TBX_DAT_NEU(zero, name, name_len, zero, application, 1, zero);
    if (file < 0) return file;
    const int16_t entry = (flags & 1) != 0 ? kBoxEntry : kFlagEntry;
    const int16_t slots = 1;
    int32_t number = 0;
    const int16_t table = TBX_TAB_NEU(zero, file, zero, entry, slots, zero, zero, number);
    if (table < 0) {
        // closing a data file opened for reading or left unused: nothing to lose.
        (void)TBX_DAT_ZU(zero, file);
        std::string path = velk::field_string(name, name_len);
        path.push_back('\0');
        // best effort: removing a temporary or partial file of this call.
        (void)C_UNLINK(path.data(), static_cast<int32_t>(path.size()));
        return table;
    }
    take_offsets(entry);
    return table;
}

// Opens the first table of the file; the table keeps the file open.
int16_t open_table(const char* name, int32_t name_len, bool set_offsets) {
    const int16_t zero = 0;
    const int16_t file = TBX_DAT_AUF(zero, name, name_len);
    if (file < 0) return file;
    const int32_t first = 0;
    const int16_t table = TBX_TAB_AUF(zero, file, first);
    // closing a data file opened for reading or left unused: nothing to lose.
    (void)TBX_DAT_ZU(zero, file);
    if (table < 0) return table;
    if (set_offsets) {
        const int16_t entry_length = 11;
        take_offsets(TBX_INFO2(entry_length, table));
    }
    return table;
}

int16_t close_table(const int16_t& mode, const int16_t& handle) {
    if (handle <= 0) return kBadHandle;
    if (mode != 0 && mode != 2) return 0;
    const int16_t zero = 0;
    return TBX_TAB_ZU(zero, handle);
}

int32_t record_count(const int16_t& handle) {
    if (handle <= 0) return kBadHandle;
    const int16_t in_use = 10;
    return TBX_INFO4(in_use, handle);
}

int32_t count_by_name(const char* name, int32_t name_len) {
    const int16_t table = open_table(name, name_len, false);
    // Refused memory is the table library's -1: a failure, not a table with
    // no records.
    if (table == kRefused) return kRefused;
    if (table <= 0) return 0;
    const int32_t n = record_count(table);
    const int16_t zero = 0;
    // closing a table opened for reading: nothing to lose.
    (void)TBX_TAB_ZU(zero, table);
    return n < 0 ? 0 : n;
}

// Reads the version record into `buffer`; the status of the table library.
int16_t read_version(int16_t handle, uint8_t* buffer, int32_t capacity) {
    int16_t mode = 0;
    const int16_t no_filter = 0;
    int32_t number = kVersionRecord;
    velk::addr32_t address = velk::to_addr(buffer);
    int32_t length = 0;
    const velk::addr32_t no_key = 0;
    return TBX_DS_LES(mode, handle, no_filter, number, address, capacity, length, no_key);
}

int16_t write_version(int16_t handle, const uint8_t* buffer, int32_t length) {
    const int16_t mode = 0;
    int32_t number = kVersionRecord;
    const velk::addr32_t address = velk::to_addr(buffer);
    const velk::addr32_t no_key = 0;
    return TBX_DS_SHR(mode, handle, number, address, length, no_key);
}

int16_t version_of(const int16_t& handle, int32_t size) {
    if (handle <= 0) return kBadHandle;
    uint8_t buffer[kContourVersionSize] = {};
    const int16_t st = read_version(handle, buffer, size);
    return st < 0 ? st : velk::get_i16(buffer);
}

int16_t offset_access(int16_t& stored, const int16_t& mode, const int16_t& offset) {
    if (mode == 2) stored = offset;
    if (mode != 1 && mode != 2) return -1;
    return stored;
}

}  // namespace

State& state() {
    static State s = make_state();
    return s;
}

void tables_reset() { state() = make_state(); }

}  // namespace mesh

using namespace mesh;

int16_t LDR_DRE_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags) {
    return create_table(mode, name, name_len, flags);
}

int16_t LDR_HOE_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& flags) {
    return create_table(mode, name, name_len, flags);
}

int16_t LDR_DRE_AUF(const int16_t&, const char* name, int32_t name_len) { return open_table(name, name_len, true); }

int16_t LDR_HOE_AUF(const int16_t&, const char* name, int32_t name_len) { return open_table(name, name_len, true); }

int16_t LDR_DRE_ZU(const int16_t& mode, const int16_t& handle) { return close_table(mode, handle); }

int16_t LDR_HOE_ZU(const int16_t& mode, const int16_t& handle) { return close_table(mode, handle); }

int16_t LDR_DRE_SCK(const int16_t& handle) { return handle > 0 ? int16_t{0} : int16_t{-1}; }

int16_t LDR_HOE_SCK(const int16_t& handle) { return handle > 0 ? int16_t{0} : int16_t{-1}; }

int32_t LDR_D_ANZ(const int16_t& handle) { return record_count(handle); }

int32_t LDR_H_ANZ(const int16_t& handle) { return record_count(handle); }

int32_t LDR_D_HANZ(const char* name, int32_t name_len) { return count_by_name(name, name_len); }

int32_t LDR_H_HANZ(const char* name, int32_t name_len) { return count_by_name(name, name_len); }

void LDR_D_VERS(const int16_t& handle, int16_t& status) try {
    if (handle <= 0) {
        status = -1;
        return;
    }
    uint8_t record[2];
    velk::put_le16(record, static_cast<uint16_t>(kVersion));
    status = write_version(handle, record, sizeof record);
} catch (const std::bad_alloc&) {
    status = -1;  // refused memory: the export guard would leave the status as it was
}

void LDR_H_VERS(const int16_t& handle, int16_t& status) try {
    if (handle <= 0) {
        status = -1;
        return;
    }
    uint8_t record[kContourVersionSize];
    record[2] = '\0';
    std::memset(record + 3, ' ', kTextLength - 1);
    if (read_version(handle, record, sizeof record) < 0) {
        record[2] = '\0';
        std::memset(record + 3, ' ', kTextLength - 1);
    }
    velk::put_le16(record, static_cast<uint16_t>(kVersion));
    status = write_version(handle, record, sizeof record);
} catch (const std::bad_alloc&) {
    status = -1;  // refused memory: the export guard would leave the status as it was
}

int16_t LDR_D_VER(const int16_t& handle) { return version_of(handle, 2); }

int16_t LDR_H_VER(const int16_t& handle) { return version_of(handle, kContourVersionSize); }

void LDR_HOELIPAR(const int16_t& mode, char* text, int32_t text_len) {
    char* current = state().contour_text;
    if (mode == 1) {
        velk::set_field(text, text_len, std::string_view(current, kTextLength));
    } else if (mode == 2 && text != nullptr && text_len > 0) {
        const int32_t n = text_len < kTextLength ? text_len : kTextLength;
        std::memcpy(current, text, static_cast<size_t>(n));
        std::memset(current + n, ' ', static_cast<size_t>(kTextLength - n));
    }
}

int16_t LDR_DRE_I2MMO(const int16_t& mode, const int16_t& offset) {
    return offset_access(state().tile_offset, mode, offset);
}

int16_t LDR_DRE_I2MAO(const int16_t& mode, const int16_t& offset) {
    return offset_access(state().mask_offset, mode, offset);
}

namespace {
// The site-plan store lies below this library: it opens, counts and closes
// the tables and keeps the contour text through what is handed in here.
[[gnu::constructor]] void offer_tables() {
    sitelib::set_mesh_tables({LDR_DRE_NEU, LDR_DRE_AUF, LDR_DRE_ZU, LDR_DRE_SCK, LDR_D_ANZ, LDR_D_HANZ, LDR_D_VERS},
                             {LDR_HOE_NEU, LDR_HOE_AUF, LDR_HOE_ZU, LDR_HOE_SCK, LDR_H_ANZ, LDR_H_HANZ, LDR_H_VERS},
                             LDR_HLES);
    sitelib::set_contour_text_access(LDR_HOELIPAR);
}
}  // namespace
