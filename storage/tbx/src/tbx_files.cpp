// Files and tables of the indexed record tables: creating, opening and
// releasing, information keys and status tables kept as records.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "filesys/project.h"
#include "tbx/tbx.h"
#include "tbx_state.h"

namespace tbx {
namespace {

// Entry points that create, open, close and query record files and their tables. Creating or
// opening a file resolves its name to a path first, and the changes run as a body inside locked(),
// which takes and leaves the lock around it. A body returns a status and hands its handle out
// through a captured variable, so the caller gets either the failure or the handle. A new file is
// answered with a file handle and needs TBX_TAB_NEU for its top table, while TBX_DAT_AUF answers
// with an instance of the table. Protocol lines are written outside the lock and never change the
// answer.
constexpr size_t kMaxName = 22;
// Flag above the mode's low byte: 0x102 is mode 2 called by someone who holds the lock.
constexpr uint16_t kLockHeld = 0x100;

// The name as a path: 1 to 22 characters, project notation resolved.
int16_t resolve(const char* name, int32_t len, std::string& given, std::string& path) {
    // The name as given is kept beside the resolved path, because creating and opening a file take
    // both.
    given = velk::field_string(name, len);
    if (given.empty() || given.size() > kMaxName) return kErrName;
    if (given[0] != '<') {
        path = given;
        return kOk;
    }
    // The terminator is part of the string, so the size passed on counts it.
    std::string in = given + '\0';
    char out[261];
    const int16_t flags = 0;
    const int16_t n =
        PROJPFAD(flags, in.data(), static_cast<int32_t>(in.size()), out, static_cast<int32_t>(sizeof out));
    if (n <= 0) return kErrName;
    // The answer is used as the length of the path; the cap of 260 keeps the copy inside the 261
    // bytes of the buffer.
    path.assign(out, static_cast<size_t>(std::min<int16_t>(n, 260)));
    return kOk;
}

template <typename F>
int16_t locked(bool already, F&& body) {
    if (already) return refusing(body);
    const int16_t lk = lock_enter();
    if (lk != 0) return lk;
    const int16_t st = refusing(body);
    const int16_t left = lock_leave();
    // The body's failure comes first, and a failure to leave the lock shows when the body had
    // none: -5 and -3 give -5, 0 and -3 give -3.
    return st < 0 || left == 0 ? st : left;
}

// The protocol line of a routine; one that cannot be had is left out, so
// work already done is never answered as failed.
void routine_line(int part, std::initializer_list<int64_t> values) noexcept {
    (void)refusing([&] {
        protocol_list(text(kTxtRoutines, part), std::vector<int64_t>(values));
        return kOk;
    });
}

TableHeader new_header(int16_t key, int16_t slots, int16_t block, int16_t ext) {
    TableHeader th;
    th.key_length = static_cast<uint16_t>(key);
    th.ext_length = static_cast<uint16_t>(ext);
    th.special_slots = static_cast<uint16_t>(slots);
    // Without a block size, a block gets as many entries as fit in 4096 bytes, each being a 4-byte
    // field and the key: a key of 12 gives 4096 / 16 = 256. The index grows by one such block at a
    // time.
    th.block_entries = static_cast<uint16_t>(block > 0 ? block : 4096 / (4 + key));
    return th;
}

}  // namespace
}  // namespace tbx

using namespace tbx;

int16_t TBX_DAT_NEU(const int16_t&, const char* name, int32_t name_len, const int16_t& flags, const char* application,
                    int32_t application_len, const int16_t&) {
    system_object();
    (void)refusing([&] {
        protocol_list_text(text(kTxtRoutines, 0), velk::field_string(name, name_len));
        return kOk;
    });
    int16_t result = 0;
    const int16_t st = locked(false, [&]() -> int16_t {
        std::string given, path;
        int16_t s = resolve(name, name_len, given, path);
        if (s != kOk) return s;
        // A path that is already open is refused before anything is created.
        if (find_file_by_path(path) != nullptr) return kErrExists;
        char app[10];
        velk::set_field(app, 10, velk::field_string(application, application_len));
        FileObj* f = nullptr;
        s = create_file(given, path, static_cast<uint16_t>(flags), app, f);
        if (s != kOk) return s;
        result = f->handle;
        return kOk;
    });
    return st != kOk ? st : result;
}

int16_t TBX_DAT_AUF(const int16_t&, const char* name, int32_t name_len) {
    system_object();
    (void)refusing([&] {
        protocol_list_text(text(kTxtRoutines, 1), velk::field_string(name, name_len));
        return kOk;
    });
    int16_t result = 0;
    const int16_t st = locked(false, [&]() -> int16_t {
        std::string given, path;
        int16_t s = resolve(name, name_len, given, path);
        if (s != kOk) return s;
        FileObj* f = nullptr;
        s = open_file(given, path, f);
        if (s != kOk) return s;
        int16_t inst = 0;
        // The handle is copied now because a failing open may do away with the file object;
        // afterwards the file is looked up again by handle, not through the old pointer.
        const int16_t file = f->handle;
        s = open_instance(f, 0, inst);
        if (s != kOk) {
            // A table dropped on the way may have closed the file already.
            f = find_file(file);
            // The open's own failure is the answer; the file opened for it goes again.
            if (f != nullptr && f->table_count <= 0) (void)release_file_handle(file);
            return s;
        }
        result = inst;
        return kOk;
    });
    routine_line(2, {st != kOk ? st : result});
    return st != kOk ? st : result;
}

int16_t TBX_DAT_ZU(const int16_t&, const int16_t& handle) {
    routine_line(3, {handle});
    const int16_t st = locked(false, [&]() -> int16_t {
        // A handle that is not there changes nothing (0); headers or a close
        // that failed are answered, not told as done.
        const int16_t released = release_file_handle(handle);
        return released == kErrNotFound ? kOk : released;
    });
    // The second line tells of success, so a failed close leaves just the first one in the
    // protocol.
    if (st == kOk) routine_line(4, {st});
    return st;
}

// Kind 0 makes the main table, 1 the table of sub-tables, 2 a sub-table in the latter. The answer
// is an instance of the new table; number is set for kind 2 and otherwise left as the caller had
// it.
int16_t TBX_TAB_NEU(const int16_t& kind, const int16_t& handle, const int16_t&, const int16_t& key_length,
                    const int16_t& special_slots, const int16_t& block_entries, const int16_t& ext_length,
                    int32_t& number) {
    system_object();
    routine_line(5, {kind});
    int16_t instance = 0;
    const int16_t st = locked(false, [&]() -> int16_t {
        if (kind < 0 || kind > 2) return kErrMode;
        // Checked before new_header casts to unsigned 16 bits, where -1 would become 65535.
        if (key_length < 0 || special_slots < 0 || block_entries < 0 || ext_length < 0) return kErrRange;
        if (kind == 2) {
            Instance* parent = find_instance(handle);
            if (parent == nullptr || parent->tab->table->type() != kTypeSubTableTable ||
                parent->tab->table->number() != 0)
                return kErrNotFound;
            Table& pt = *parent->tab->table;
            FileObj* f = parent->tab->file;
            uint32_t n = 0;
            // The number comes first because the new record's header carries it. Taking one may
            // grow the parent's index and move its record, so this happens before space for the
            // sub-table is taken.
            int16_t s = pt.take_number(n);
            if (s != kOk) return s;
            // A failure gives the number (and the space) back, so the free
            // chain and the count of tables in use stay true.
            uint32_t pos = 0;
            const TableHeader th = new_header(key_length, special_slots, block_entries, ext_length);
            s = f->file.create_table_record(kTypeSubTable, static_cast<int32_t>(n), 0, th, pos);
            if (s != kOk) {
                (void)pt.release_number(n);
                return s;
            }
            // write_entry keeps the old key when it gets none, and a number used before may still
            // have one in its entry. Zeros make the entry start clean.
            const std::vector<uint8_t> zero_key(pt.header().key_length, 0);
            s = pt.write_entry(n, static_cast<int32_t>(pos), zero_key.data());
            if (s != kOk) {
                (void)f->file.release(pos, table_record_length(th));
                (void)pt.release_number(n);
                return s;
            }
            // This changes the header in memory; without the dirty mark flush_header would skip
            // it.
            pt.header().ext_length = kTableHeaderSize;
            pt.mark_dirty();
            s = open_instance(f, static_cast<int32_t>(n), instance);
            if (s != kOk) return s;
            number = static_cast<int32_t>(n);
            return kOk;
        }
        FileObj* f = file_of(handle);
        if (f == nullptr) return kErrNotOpen;
        FileHeader& fh = f->file.header();
        // A file has one top table, either a main table or a table of sub-tables, never both.
        if (fh.slots[kSlotMainTable - 1] != 0 || fh.slots[kSlotSubTableTable - 1] != 0) return kErrExists;
        const bool sub = kind == 1;
        // A table of sub-tables has a fixed key length, so the caller's key and extension lengths
        // are not used. Its extension length stays 0 until the first sub-table is made.
        const TableHeader th = sub ? new_header(kSubTableKeyLength, special_slots, block_entries, 0)
                                   : new_header(key_length, special_slots, block_entries, ext_length);
        const int slot = sub ? kSlotSubTableTable : kSlotMainTable;
        uint32_t pos = 0;
        int16_t s = f->file.create_table_record(sub ? kTypeSubTableTable : kTypeMainTable, slot, -1, th, pos);
        if (s != kOk) return s;
        // The slot is set after the record has been written, so a failure before this leaves the
        // file without a top table and the call can be repeated.
        fh.slots[slot - 1] = pos;
        f->file.mark_header_dirty();
        return open_instance(f, 0, instance);
    });
    routine_line(6, {st != kOk ? st : instance, instance});
    return st != kOk ? st : instance;
}

int16_t TBX_TAB_AUF(const int16_t& mode, const int16_t& handle, const int32_t& number) {
    int16_t instance = 0;
    const int16_t st = locked((mode & kLockHeld) != 0, [&]() -> int16_t {
        // Modes 0 and 1 both open the top table; mode 2 opens the sub-table with the given number.
        const int m = mode & 0xFF;
        FileObj* f = file_of(handle);
        if (f == nullptr) return kErrNotOpen;
        if (m == 0 || m == 1) return open_instance(f, 0, instance);
        if (m == 2) {
            // 0 would reach open_instance as the top table, so it is refused here.
            if (number <= 0) return kErrNotFound;
            return open_instance(f, number, instance);
        }
        return kErrMode;
    });
    routine_line(7, {st != kOk ? st : instance, instance});
    return st != kOk ? st : instance;
}

int16_t TBX_TAB_ZU(const int16_t& mode, const int16_t& instance) {
    return locked((mode & kLockHeld) != 0, [&]() -> int16_t {
        // An instance that is not open is closed already; a close whose
        // writes fail is answered with the failure, the table closed all
        // the same.
        if (find_instance(instance) == nullptr) return kOk;
        return release_instance(instance);
    });
}

// Answers from the table's header in memory and takes no lock, so TBX_DUMP can call it while
// holding the lock.
int32_t TBX_INFO4(const int16_t& key, const int16_t& handle) {
    Instance* in = find_instance(handle);
    if (in == nullptr) return kErrNotOpen;
    const Table& t = *in->tab->table;
    const TableHeader& th = t.header();
    switch (key) {
        // Numbers in use, against the highest number the index has room for under key 14: three
        // taken from a first block of 256 give 3 and 256.
        case 10: return static_cast<int32_t>(th.in_use);
        case 11: return th.key_length;
        case 12: return th.ext_length;
        case 13: return th.special_slots;
        case 14: return static_cast<int32_t>(th.highest);
        case 15: return t.number();
        case 16: return t.type();
        default: return kErrRange;
    }
}

int16_t TBX_INFO2(const int16_t& key, const int16_t& handle) { return static_cast<int16_t>(TBX_INFO4(key, handle)); }
