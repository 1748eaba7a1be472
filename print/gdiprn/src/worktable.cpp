// The profile working table of the profile table editor: copies of the
// profiles that the user edits, each with a state, its driver settings
// loaded when first needed. Edits reach the store only when the table is
// saved; deleting a stored profile deletes it from the store at once.
#include <cstring>
#include <vector>

#include "block/heap.h"
#include "gdiprn/device.h"
#include "gdiprn/dialogs.h"
#include "gdiprn_internal.h"
#include "velk/le.h"

namespace gdiprn {
namespace {

struct Entry {
    int16_t state = kWtUnchanged;
    int16_t store = 0;         // its number in the store, 0 until it is stored
    std::vector<uint8_t> rec;  // 552 bytes, settings address 0
    std::vector<uint8_t> settings;
    bool settings_loaded = false;
};

struct WorkTable {
    std::vector<Entry> entries;
    bool active = false;
    bool changed = false;
};

WorkTable g_table;

// The entry's record with its settings (when given) from a caller's record.
Entry from_record(const uint8_t* rec, int16_t state) {
    Entry e;
    e.state = state;
    e.rec.assign(rec, rec + kProfileSize);
    const int16_t length = velk::get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = velk::get_le32(rec + kProfileSettingsAddress);
    if (length > 0 && at != 0) {
        const auto* p = velk::from_addr<uint8_t>(at);
        e.settings.assign(p, p + length);
    }
    velk::put_le16(e.rec.data() + kProfileSettingsLength, static_cast<uint16_t>(e.settings.size()));
    velk::put_le32(e.rec.data() + kProfileSettingsAddress, 0);
    e.settings_loaded = true;
    return e;
}

int16_t load_all() {
    g_table = WorkTable{};
    const int16_t count = DRU_ANZPROFS();
    // A store that could not be read is not shown as one without profiles.
    if (count == kInconsistent || count == kNoMemory) return count;
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t rec[kProfileSize] = {};
        if (DRU_VELKTYP(n, rec) != 0) continue;
        Entry e;
        e.store = static_cast<int16_t>(n);
        e.rec.assign(rec, rec + kProfileSize);
        g_table.entries.push_back(std::move(e));
    }
    g_table.active = true;
    return static_cast<int16_t>(g_table.entries.size());
}

// The settings of a stored profile, read once.
int16_t load_settings(Entry& e) {
    if (e.settings_loaded) return 0;
    uint8_t rec[kProfileSize] = {};
    const int16_t r = DRU_GETTYP(e.store, rec);
    if (r != 0) return r;
    const int16_t length = velk::get_i16(rec + kProfileSettingsLength);
    const velk::addr32_t at = velk::get_le32(rec + kProfileSettingsAddress);
    if (length > 0 && at != 0) {
        const auto* p = velk::from_addr<uint8_t>(at);
        e.settings.assign(p, p + length);
    }
    if (at != 0) HEAP_FREE(at);
    velk::put_le16(e.rec.data() + kProfileSettingsLength, static_cast<uint16_t>(e.settings.size()));
    e.settings_loaded = true;
    return 0;
}

int16_t copy_out(Entry& e, uint8_t* rec, bool with_settings) {
    std::memcpy(rec, e.rec.data(), kProfileSize);
    velk::put_le32(rec + kProfileSettingsAddress, 0);
    if (!with_settings) return e.state;
    if (!e.settings.empty()) {
        velk::addr32_t block = 0;
        if (HEAP_ALLO(static_cast<int16_t>(e.settings.size()), block) != 0 || block == 0) return kNoMemory;
        std::memcpy(velk::from_addr<uint8_t>(block), e.settings.data(), e.settings.size());
        velk::put_le32(rec + kProfileSettingsAddress, block);
    }
    velk::put_le16(rec + kProfileSettingsLength, static_cast<uint16_t>(e.settings.size()));
    return e.state;
}

void renumber() {
    for (size_t i = 0; i < g_table.entries.size(); ++i)
        velk::put_le16(g_table.entries[i].rec.data(), static_cast<uint16_t>(i + 1));
}

}  // namespace

namespace {

int16_t table_operation(int16_t operation, int16_t entry, uint8_t* record) {
    auto& entries = g_table.entries;
    const bool valid = entry >= 1 && static_cast<size_t>(entry) <= entries.size();
    switch (operation) {
        case kWtDrop: g_table = WorkTable{}; return 0;
        case kWtLoad: return load_all();
        case kWtCopy:
            if (!valid) return kNoNumber;
            return copy_out(entries[static_cast<size_t>(entry - 1)], record, false);
        case kWtCopyWithSettings: {
            if (!valid) return kNoNumber;
            Entry& e = entries[static_cast<size_t>(entry - 1)];
            const int16_t r = load_settings(e);
            if (r != 0) return r;
            return copy_out(e, record, true);
        }
        case kWtAppend:
            if (entries.size() >= static_cast<size_t>(kWtMaxEntries)) return kBadOperation;
            entries.push_back(from_record(record, kWtNew));
            renumber();
            g_table.changed = true;
            return static_cast<int16_t>(entries.size());
        case kWtDelete: {
            if (!valid) return kNoNumber;
            const Entry& e = entries[static_cast<size_t>(entry - 1)];
            // By its store number: a profile that could not be read is in
            // the store but not in the table.
            if (e.store > 0) {
                const int16_t gone = e.store;
                const int16_t r = DRU_DELTYP(gone);
                if (r != 0) return r;
                for (Entry& other : entries)
                    if (other.store > gone) --other.store;
            }
            entries.erase(entries.begin() + (entry - 1));
            renumber();
            return 0;
        }
        case kWtCount: return g_table.active ? static_cast<int16_t>(entries.size()) : int16_t{0};
        case kWtReplace: {
            if (!valid) return kNoNumber;
            Entry& e = entries[static_cast<size_t>(entry - 1)];
            const int16_t state = e.state == kWtNew || e.state == kWtNewChanged ? kWtNewChanged : kWtChanged;
            const int16_t store = e.store;
            e = from_record(record, state);
            e.store = store;
            velk::put_le16(e.rec.data(), static_cast<uint16_t>(entry));
            g_table.changed = true;
            return state;
        }
        default: return kBadOperation;
    }
}

}  // namespace

int16_t work_table(int16_t operation, int16_t entry, uint8_t* record) {
    const int16_t r = answer_memory([&] { return table_operation(operation, entry, record); });
    // A table not loaded whole is no table: nothing of it may be saved.
    if (operation == kWtLoad && r < 0) g_table = WorkTable{};
    return r;
}

bool work_table_active() { return g_table.active; }
bool work_table_changed() { return g_table.changed; }

int16_t work_table_state(int16_t n) {
    if (n < 1 || static_cast<size_t>(n) > g_table.entries.size()) return 0;
    return g_table.entries[static_cast<size_t>(n - 1)].state;
}

namespace {

// Entries stored so far become unchanged; the first failure ends the save
// with the table still marked changed.
int16_t save_entries() {
    for (Entry& e : g_table.entries) {
        if (e.state == kWtUnchanged) continue;
        std::vector<uint8_t> rec = e.rec;
        velk::put_le16(rec.data() + kProfileSettingsLength, static_cast<uint16_t>(e.settings.size()));
        velk::put_le32(rec.data() + kProfileSettingsAddress,
                       e.settings.empty() ? 0u : velk::to_addr(e.settings.data()));
        // A changed profile that was never stored is appended too.
        const bool stored = e.store > 0;
        const int16_t r = stored ? DRU_SETTYP(e.store, rec.data()) : DRU_ADDTYP(rec.data());
        if (r != 0) return r;
        if (!stored) e.store = velk::get_i16(rec.data());
        e.state = kWtUnchanged;
    }
    g_table.changed = false;
    return 0;
}

}  // namespace

int16_t work_table_save() {
    return answer_memory([] { return save_entries(); });
}

}  // namespace gdiprn
