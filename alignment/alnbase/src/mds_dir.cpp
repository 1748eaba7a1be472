// Exported directory routines of the multi-list file: opening by name,
// users, the walk in key order, flag words, file information records and
// whole entries.
#include <cstring>
#include <new>
#include <vector>

#include "alnbase/mds.h"
#include "internal.h"
#include "velk/le.h"

namespace alnbase {
namespace {

// The walker's cell: the file a walk keeps registered and the key it
// delivered last, so that a walk goes on after the object was reopened.
struct Walker {
    // Handle of the file on which the walk holds one counted user between calls; 0 when it holds
    // none.
    int16_t kept = 0;
    bool started = false;
    int16_t number = 0;
    Name name{};
} g_walk;

// Each call scans the keys from the start for the first one behind the last delivered that passes
// the filters; kRefused means none is left. The units digit 1 of the mode starts again. The tens
// digit 1 keeps one user on the file between calls, 0 takes a user for this call alone. So 11
// starts and 10 continues a kept walk, 1 and 0 do the same with the file released each time.
int16_t walk(int16_t mode, const std::string& file, int16_t deleted, int16_t lowest, int16_t highest, uint8_t* out,
             bool head_only) {
    const int units = mode % 10, tens = (mode / 10) % 10;
    const int16_t fh = file_by_name(file);
    if (fh < 0) return fh;
    if (units == 1) {
        g_walk.started = false;
        if (tens == 1) {
            // The user of the previous file is given back before the new one is counted; a restart
            // on the same file counts no second user.
            if (g_walk.kept > 0 && g_walk.kept != fh) register_user(g_walk.kept, 0);
            if (g_walk.kept != fh) register_user(fh, 1);
            g_walk.kept = fh;
        }
    }
    // The look-up by name opens a file without a user, so one is counted here for the drop at the
    // end to balance.
    if (tens == 0) register_user(fh, 1);
    MdsFile& f = *file_of(fh);
    int16_t result = kRefused;
    for (const KeyRecord& k : f.keys) {
        // The position is a key and not an index, so it survives a rebuilt or reordered directory.
        // After number 5 "B" comes 5 "AA", because key_less puts the shorter name first.
        if (g_walk.started && !key_less(g_walk.number, g_walk.name, k.number(), k.name())) continue;
        const int16_t first = velk::get_i16(&k.head[24]);
        const int16_t cls = velk::get_i16(&k.head[20]);
        // A -1 in this word marks the entries that deleted selects: 0 leaves them out, 1 takes
        // only them, other values take both kinds.
        if (deleted == 0 && first == -1) continue;
        if (deleted == 1 && first != -1) continue;
        // A range such as 1 to 0 switches this filter off, and entries marked -1 pass whatever
        // their value.
        if (lowest <= highest && first != -1 && (cls < lowest || cls > highest)) continue;
        // The position moves before the entry is read, so a continued walk goes past an entry
        // whose read failed.
        g_walk.started = true;
        g_walk.number = k.number();
        g_walk.name = k.name();
        if (head_only) {
            std::memcpy(out, k.head.data(), kHeadSize);
            result = 0;
        } else {
            // Read into a local buffer first, so out stays untouched when the read fails.
            std::array<uint8_t, kEntrySize> e{};
            result = read_entry(f, k.entry, e);
            if (result == 0) std::memcpy(out, e.data(), kEntrySize);
        }
        break;
    }
    // If this was the last user, the file is closed and its object deleted: f must not be used
    // from here on.
    if (tens == 0) register_user(fh, 0);
    // The end of a kept walk, or a failed read, gives the kept user back; a caller that stops
    // earlier leaves it counted.
    if (result != 0 && tens == 1 && g_walk.kept > 0) {
        register_user(g_walk.kept, 0);
        g_walk.kept = 0;
    }
    return result;
}

}  // namespace

// The list's file object and entry number (the look-up of the directory
// routines): the object is opened when needed, without a user; entry 0
// when the list is missing.
int16_t find_list(const std::string& file, const std::string& list, int16_t number, int16_t& entry) {
    entry = 0;
    const int16_t fh = file_by_name(file);
    if (fh < 0) return fh;
    std::vector<char> name(list.begin(), list.end());
    name.push_back(0);
    int16_t n = number;
    const int32_t found = POZ_CALL(kDatFindList, fh, name.data(), &n);
    // A missing list and a failed call both give entry 0 while the handle is still returned, so
    // callers must test both.
    entry = found > 0 ? static_cast<int16_t>(found) : int16_t{0};
    return fh;
}

namespace {

// The handler gets the address of the local b, so a value it writes back there is lost.
int16_t call(int16_t message, int16_t handle, void* a, int16_t b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, a, &b));
}

// Mode 0 takes word 1, mode 1 word 2, mode 2 both, the second only if the first succeeded. A set
// changes just the key index; the directory in the file follows when it is next rewritten, at a
// sync or the last user's close.
int16_t flags(int16_t mode, char* file, int32_t file_len, char* list, int32_t list_len, int16_t number,
              const int16_t* set2, const int16_t* set1, int16_t* get2, int16_t* get1) {
    int16_t entry = 0;
    int16_t fh = 0;
    try {
        fh = find_list(field_name(file, file_len), field_name(list, list_len), number, entry);
    } catch (const std::bad_alloc&) {
        return kRefused;  // no flag was read or set
    }
    if (fh < 0) return fh;
    if (entry == 0) return kRefused;
    int16_t st = 0;
    if (mode == 0 || mode == 2) {
        int16_t v = set1 != nullptr ? *set1 : int16_t{0};
        st = call(set1 != nullptr ? kDatSetFlag1 : kDatGetFlag1, fh, &v, entry);
        if (get1 != nullptr && st == 0) *get1 = v;
    }
    if (st == 0 && (mode == 1 || mode == 2)) {
        int16_t v = set2 != nullptr ? *set2 : int16_t{0};
        st = call(set2 != nullptr ? kDatSetFlag2 : kDatGetFlag2, fh, &v, entry);
        if (get2 != nullptr && st == 0) *get2 = v;
    }
    return st;
}

// Mode 1 by list number and name, mode 0 the given entry number.
int16_t entry_of(int16_t mode, int16_t fh, int16_t entry, char* list, int32_t list_len, int16_t number) {
    if (file_of(fh) == nullptr) return kRefused;
    // Passed on unchecked; read_entry tests the range when the message is handled.
    if (mode != 1) return entry;
    std::string name = field_name(list, list_len).substr(0, kNameMax);
    std::vector<char> text(name.begin(), name.end());
    text.push_back(0);
    int16_t n = number;
    const int32_t found = POZ_CALL(kDatFindList, fh, text.data(), &n);
    return found > 0 ? static_cast<int16_t>(found) : int16_t{0};
}

// The table behind a file object record handed in by a caller.
int16_t handle_of_record(const void* record) {
    if (record == nullptr) return 0;
    const int16_t h = static_cast<const screen::PozHeader*>(record)->handle;
    const MdsFile* f = file_of(h);
    // The handle comes from the caller's record, so it counts only if the table holds a record at
    // this very address; a copy of a record gives 0.
    return f != nullptr && f->record.get() == record ? h : int16_t{0};
}

}  // namespace

// Drops no user for a kept file, so it suits a reset in which the file objects go too.
void reset_walker() { g_walk = Walker{}; }

// Shares its position with MDS_ENTRY: a walk through one moves the other.
int16_t entry_walk_head(int16_t mode, const std::string& file, int16_t deleted, int16_t lowest, int16_t highest,
                        uint8_t* head) {
    return walk(mode, file, deleted, lowest, highest, head, true);
}

}  // namespace alnbase

using namespace alnbase;

// The block size matters only for a file made here: 0 gives 2048, other values below 272 are
// refused. A file already open returns its handle, and both arguments are ignored.
int16_t MDS_AUF(const int16_t& create, char* file, int32_t file_len, const int16_t& block_size) {
    return mds_open(field_name(file, file_len), create != 0, block_size);
}

// Looks among the open objects only and gives 0 when there is none; it opens nothing.
int16_t MDS_HAND(char* file, int32_t file_len) { return file_object(field_name(file, file_len)); }

// Dropping the last user closes the file and ends the handle.
int16_t MDS_REGLST(const int16_t& mode, const int16_t& file_handle) {
    if (mode != 0 && mode != 1) return kRefused;
    return register_user(file_handle, mode);
}

int16_t MDS_ENTRY(const int16_t& mode, char* file, int32_t file_len, const int16_t& deleted, const int16_t& lowest,
                  const int16_t& highest, void* entry) {
    return walk(mode, field_name(file, file_len), deleted, lowest, highest, static_cast<uint8_t*>(entry), false);
}

int16_t MDS_BFSHR(const int16_t& mode, char* file, int32_t file_len, char* list, int32_t list_len,
                  const int16_t& number, const int16_t& value2, const int16_t& value1) {
    return flags(mode, file, file_len, list, list_len, number, &value2, &value1, nullptr, nullptr);
}

int16_t MDS_BFLES(const int16_t& mode, char* file, int32_t file_len, char* list, int32_t list_len,
                  const int16_t& number, int16_t& value2, int16_t& value1) {
    return flags(mode, file, file_len, list, list_len, number, nullptr, nullptr, &value2, &value1);
}

int16_t MDS_DISSET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry, char* list, int32_t list_len,
                   const int16_t& number, const void* info) {
    if (mode != 0 && mode != 1) return 0;
    const int16_t n = entry_of(mode, file_handle, entry, list, list_len, number);
    if (n <= 0 || info == nullptr) return kRefused;
    // The cast is sound because store_info only reads the record. It leaves out the name and the
    // four bytes at 62, which MDS_DISGET does deliver.
    return call(kDatSetInfo, file_handle, const_cast<void*>(info), n);
}

int16_t MDS_DISGET(const int16_t& mode, const int16_t& file_handle, const int16_t& entry, char* list, int32_t list_len,
                   const int16_t& number, void* info) {
    if (mode != 0 && mode != 1) return 0;
    const int16_t n = entry_of(mode, file_handle, entry, list, list_len, number);
    if (n <= 0 || info == nullptr) return kRefused;
    // Fills 96 bytes, but only once the entry was read.
    return call(kDatGetInfo, file_handle, info, n);
}

int16_t MDS_ENTRYW(const int16_t&, char* file, int32_t file_len, const void* entry) {
    std::array<uint8_t, kEntrySize> e{};
    std::memcpy(e.data(), entry, kEntrySize);
    int16_t n = 0;
    // The key comes from the entry itself, so this replaces an existing list's entry and can
    // neither add nor rename one. Its flag words at bytes 18 to 21 also replace those in the
    // index.
    const int16_t fh = find_list(field_name(file, file_len), field_name(reinterpret_cast<const char*>(&e[4]), kNameMax),
                                 velk::get_i16(&e[2]), n);
    if (fh < 0) return fh;
    if (n == 0) return kRefused;
    const int16_t st = call(kDatWriteEntry, fh, e.data(), n);
    return st < 0 ? st : int16_t{0};
}

int16_t MDS_ENTRYR(const int16_t&, char* file, int32_t file_len, char* list, int32_t list_len, const int16_t& number,
                   void* entry) {
    int16_t n = 0;
    const int16_t fh = find_list(field_name(file, file_len), field_name(list, list_len), number, n);
    if (fh < 0) return fh;
    if (n == 0) return kRefused;
    return call(kDatReadEntry, fh, entry, n);
}

// Rebuilds the indexes from the file, so flag words set since the last directory rewrite are lost.
int16_t MDS_STBRD(const int16_t&, void* record) {
    const int16_t h = handle_of_record(record);
    return h == 0 ? kRefused : static_cast<int16_t>(POZ_CALL(kDatIndex, h, nullptr, nullptr));
}

// Renumbers the entries in key order: with entry 2 of three deleted, the live ones become 1 and 2.
// Entry numbers fetched earlier must be looked up again.
int16_t MDS_STBSYNC(const int16_t&, void* record) {
    const int16_t h = handle_of_record(record);
    return h == 0 ? kRefused : static_cast<int16_t>(POZ_CALL(kDatSync, h, nullptr, nullptr));
}
