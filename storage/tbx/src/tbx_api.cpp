// Exported routines of the indexed record tables: objects, the lock, and the
// record routines over the file format of tbx_format.cpp.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "block/heap.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "tbx/tbx.h"
#include "tbx_state.h"

namespace tbx {
namespace {

constexpr int kLockTries = 20;
constexpr int kLockWaitMs = 100;

// Registry record: header, name, kind, the state's address.
struct ObjRecord {
    screen::PozHeader head;
    char name[12];
    uint16_t kind;
    uint16_t pad;
    velk::addr32_t state;
};
static_assert(sizeof(ObjRecord) == 32, "object record layout");

struct State {
    int16_t system = 0;
    bool locked = false;
    std::map<int16_t, std::unique_ptr<FileObj>> files;
    std::map<int16_t, std::unique_ptr<TabObj>> tables;
    std::map<int16_t, std::unique_ptr<Instance>> instances;
    // File objects deleted through the registry while tables still held
    // them: closed, kept until their last table goes.
    std::vector<std::unique_ptr<FileObj>> closed;
    bool tearing_down = false;
};

State& state() {
    static State s;
    return s;
}

int32_t object_handler(const int16_t& message, void* record, void*, void*);

int16_t new_object(Kind kind, const char* name, void* ptr) {
    const int16_t reserved = 0, flags = screen::kPozNamed, window = 0, size = sizeof(ObjRecord);
    const PozHandler handler = object_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return h;
    velk::addr32_t addr = 0;
    POZ_ZEIG(h, addr);
    auto* rec = velk::from_addr<ObjRecord>(addr);
    std::memset(rec->name, 0, sizeof rec->name);
    std::strncpy(rec->name, name, sizeof rec->name - 1);
    rec->kind = static_cast<uint16_t>(kind);
    rec->state = velk::to_addr(ptr);
    return h;
}

void delete_object(int16_t handle) {
    if (handle > 0) POZ_LOE(handle);
}

int16_t drop_table(TabObj* t);
int16_t shut_file(FileObj* f);
void forget_closed(FileObj* f);

// The registry deletes objects on its own at the end of a run: forget the
// state then, closing files as the normal path would.
int32_t object_handler(const int16_t& message, void* record, void*, void*) {
    if (message != screen::kPozMsgDeleted || record == nullptr) return 0;
    State& s = state();
    if (s.tearing_down) return 0;
    auto* rec = static_cast<ObjRecord*>(record);
    const int16_t h = rec->head.handle;
    switch (static_cast<Kind>(rec->kind)) {
        case Kind::kSystem:
            if (s.system == h) s.system = 0;
            break;
        case Kind::kFile: {
            auto it = s.files.find(h);
            if (it != s.files.end()) {
                FileObj* f = it->second.get();
                shut_file(f);
                // Its tables keep pointing at it: it stays, closed, without
                // a handle, until the last of them is released.
                if (f->table_count > 0) {
                    f->handle = 0;
                    s.closed.push_back(std::move(it->second));
                }
                s.files.erase(it);
            }
            break;
        }
        case Kind::kTable: {
            auto it = s.tables.find(h);
            if (it != s.tables.end()) {
                TabObj* t = it->second.get();
                FileObj* f = t->file;
                // Deleted by the registry (the end of a run): no caller to
                // hear of it; the file's close writes the headers again.
                if (t->table) (void)t->table->flush_header();
                if (f != nullptr) {
                    f->tables.erase(t->table ? t->table->number() : 0);
                    f->table_count -= 1;
                    if (f->first_table == h) f->first_table = 0;
                }
                s.tables.erase(it);
                if (f != nullptr && f->handle == 0 && f->table_count <= 0) forget_closed(f);
            }
            break;
        }
        case Kind::kInstance: s.instances.erase(h); break;
    }
    return 0;
}

int16_t ensure_system() {
    State& s = state();
    if (s.system > 0) return 0;
    const int16_t h = new_object(Kind::kSystem, "TBX_SYS", nullptr);
    if (h < 0) return h;
    s.system = h;
    char version[8];
    const int16_t mode = 0;
    VERS_TBX(version, 8, mode);
    // The version line is left out when its text cannot be had.
    (void)refusing([&] {
        protocol_line(text(kTxtVersion) + std::string(version, 8));
        return kOk;
    });
    return 0;
}

}  // namespace

FileObj* find_file(int16_t handle) {
    auto& f = state().files;
    auto it = f.find(handle);
    return it == f.end() ? nullptr : it->second.get();
}

Instance* find_instance(int16_t handle) {
    auto& m = state().instances;
    auto it = m.find(handle);
    return it == m.end() ? nullptr : it->second.get();
}

FileObj* file_of(int16_t handle) {
    if (FileObj* f = find_file(handle)) return f;
    if (Instance* i = find_instance(handle)) return i->tab ? i->tab->file : nullptr;
    return nullptr;
}

int16_t lock_enter() {
    State& s = state();
    for (int i = 0; s.locked; ++i) {
        if (i >= kLockTries) return kErrLockTaken;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitMs));
    }
    s.locked = true;
    return 0;
}

int16_t lock_leave() {
    State& s = state();
    // Leaving the lock makes every object write what it changed; the first
    // failure is the caller's result (what failed stays marked changed and
    // is written again when the lock is next left).
    int16_t result = 0;
    auto note = [&](int16_t st) {
        if (st < 0 && result == 0) result = st;
    };
    note(refusing([&] {
        for (auto& [h, t] : s.tables)
            if (t->table && t->file && t->file->file.is_open()) note(t->table->flush_header());
        for (auto& [h, f] : s.files)
            if (f->file.is_open()) note(f->file.flush());
        return kOk;
    }));
    s.locked = false;
    return result;
}

namespace {

// Updates whoever points at a table record that moved.
int16_t table_moved(FileObj* f, Table& t, uint32_t pos) {
    if (t.number() == 0) {
        const int slot = t.type() == kTypeMainTable ? kSlotMainTable : kSlotSubTableTable;
        f->file.header().slots[slot - 1] = pos;
        f->file.mark_header_dirty();
        return kOk;
    }
    // A sub-table: its entry in the table of sub-tables.
    auto it = f->tables.find(0);
    if (it != f->tables.end() && it->second->table) return it->second->table->write_field(t.number(), int32_t(pos));
    const uint32_t ppos = f->file.header().slots[kSlotSubTableTable - 1];
    Table parent(f->file, ppos, 0, kTypeSubTableTable);
    int16_t st = parent.load();
    if (st != kOk) return st;
    return parent.write_field(t.number(), int32_t(pos));
}

}  // namespace

FileObj* find_file_by_path(const std::string& path) {
    for (auto& [h, f] : state().files) {
        protocol_list_text(text(kTxtFileObjects, 0), f->name.substr(0, 8));
        if (f->path == path) return f.get();
    }
    return nullptr;
}

namespace {

// Makes the file object of a file that `attach` opens or creates.
template <typename Attach>
int16_t new_file_object(const std::string& name, const std::string& path, const std::string& begin,
                        const std::string& end, Attach&& attach, FileObj*& out) {
    State& s = state();
    auto f = std::make_unique<FileObj>();
    f->name = name;
    f->path = path;
    const int16_t h = new_object(Kind::kFile, "TBX_DAT:", f.get());
    if (h < 0) return h;
    f->handle = h;
    FileObj* raw = f.get();
    // Memory refused on the way closes what was opened and takes the object
    // back out of the registry.
    const int16_t st = refusing([&] {
        protocol_list(begin, {h, 0, 0});
        const int16_t a = attach(f->file);
        protocol_list(end, {a});
        if (a != kOk) return a;
        raw->file.on_table_moved = [raw](Table& t, uint32_t pos) { return table_moved(raw, t, pos); };
        raw->file.diagnostic = [](const std::string& label, const std::vector<int64_t>& v) { protocol_list(label, v); };
        protocol_list_text(text(kTxtFileObjects, 0), name.substr(0, 8));
        s.files.emplace(h, nullptr);
        return kOk;
    });
    if (st != kOk) {
        s.tearing_down = true;
        delete_object(h);
        s.tearing_down = false;
        return st;
    }
    s.files[h] = std::move(f);
    out = raw;
    return kOk;
}

}  // namespace

int16_t open_file(const std::string& name, const std::string& path, FileObj*& out) {
    if (FileObj* f = find_file_by_path(path)) {
        protocol_list(text(kTxtFileObjects, 1), {f->handle});
        out = f;
        return kOk;
    }
    protocol_list(text(kTxtFileObjects, 1), {0});
    const int16_t st = new_file_object(
        name, path, text(kTxtFileObjects, 2), text(kTxtFileObjects, 3), [&](File& file) { return file.open(path); },
        out);
    // Refused memory is no file that does not open: a caller counting a
    // table's records must not read it as an empty table.
    if (st == kErrData || st == kErrVersion || st == kErrMemory || st >= 0) return st;
    return kErrOpen;
}

int16_t create_file(const std::string& name, const std::string& path, uint16_t flags, const char application[10],
                    FileObj*& out, bool exclusive) {
    const int16_t st = new_file_object(
        name, path, text(kTxtFileObjects, 4), text(kTxtFileObjects, 5),
        [&](File& file) { return file.create(path, flags, application, exclusive); }, out);
    if (st == -plat::kErrFileExists || st == -plat::kErrAlreadyExists) return st;
    return st >= 0 ? st : kErrOpen;
}

namespace {

// Writes what changed and closes the file, with the lines of a close. The
// headers of tables still registered are written first; that there are
// such tables is a fault of the caller, told with a beep.
int16_t shut_file(FileObj* f) {
    protocol_list(text(kTxtFileObjects, 6), {f->handle, f->table_count});
    int16_t st = kErrNotOpen;
    if (f->file.is_open()) {
        int16_t headers = kOk;
        for (auto& [number, t] : f->tables) {
            const int16_t h = t->table ? t->table->flush_header() : kOk;
            if (h != kOk && headers == kOk) headers = h;
        }
        st = f->file.close();
        if (headers != kOk) st = headers;
        protocol_list_text(text(kTxtFileObjects, 7), f->name);
    }
    if (f->table_count > 0) {
        protocol_list(text(kTxtFileObjects, 8), {f->table_count});
        BEEP();
    }
    protocol_list(text(kTxtFileObjects, 9), {st});
    return st;
}

void forget_closed(FileObj* f) {
    auto& c = state().closed;
    c.erase(std::remove_if(c.begin(), c.end(), [f](const std::unique_ptr<FileObj>& p) { return p.get() == f; }),
            c.end());
}

int16_t close_file(FileObj* f) {
    State& s = state();
    const int16_t st = shut_file(f);
    const int16_t h = f->handle;
    s.tearing_down = true;
    delete_object(h);
    s.tearing_down = false;
    s.files.erase(h);
    return st;
}

// The status of the header's write and of the file's close when it was
// the file's last table.
int16_t drop_table(TabObj* t) {
    State& s = state();
    FileObj* f = t->file;
    int16_t st = t->table ? t->table->flush_header() : kOk;
    if (f != nullptr) {
        f->tables.erase(t->table ? t->table->number() : 0);
        f->table_count -= 1;
        if (f->first_table == t->handle) f->first_table = 0;
    }
    const int16_t h = t->handle;
    s.tearing_down = true;
    delete_object(h);
    s.tearing_down = false;
    s.tables.erase(h);
    if (f != nullptr && f->table_count <= 0) {
        if (f->handle == 0) {
            forget_closed(f);
        } else {
            const int16_t closed = close_file(f);
            if (st == kOk) st = closed;
        }
    }
    return st;
}

// Table object of table `number` (0 = first table), opened when needed.
int16_t table_object(FileObj* f, int32_t number, TabObj*& out) {
    auto it = f->tables.find(number);
    if (it != f->tables.end()) {
        out = it->second;
        return kOk;
    }
    uint32_t pos = 0;
    uint8_t type = 0;
    if (number == 0) {
        pos = f->file.header().slots[kSlotMainTable - 1];
        type = kTypeMainTable;
        if (pos == 0) {
            pos = f->file.header().slots[kSlotSubTableTable - 1];
            type = kTypeSubTableTable;
        }
        if (pos == 0) return kErrNotFound;
    } else {
        // The table of sub-tables: its open object, or a look at the file.
        int32_t field = 0;
        auto pit = f->tables.find(0);
        int16_t st = kOk;
        if (pit != f->tables.end()) {
            if (pit->second->table->type() != kTypeSubTableTable) return kErrNotFound;
            st = pit->second->table->read_entry(static_cast<uint32_t>(number), field, nullptr);
        } else {
            const uint32_t ppos = f->file.header().slots[kSlotSubTableTable - 1];
            if (ppos == 0 || f->file.header().slots[kSlotMainTable - 1] != 0) return kErrNotFound;
            Table parent(f->file, ppos, 0, kTypeSubTableTable);
            st = parent.load();
            if (st == kOk) st = parent.read_entry(static_cast<uint32_t>(number), field, nullptr);
        }
        if (st != kOk) return st;
        if (field <= 0) return kErrNotFound;
        pos = static_cast<uint32_t>(field);
        type = kTypeSubTable;
    }
    auto t = std::make_unique<TabObj>();
    t->file = f;
    t->table = std::make_unique<Table>(f->file, pos, number, type);
    int16_t st = t->table->load();
    if (st != kOk) return st == kErrType ? kErrData : st;
    if (number != 0 && t->table->type() != kTypeSubTable) return kErrData;
    const int16_t h = new_object(Kind::kTable, "TBX_TAB", t.get());
    if (h < 0) return h;
    t->handle = h;
    State& s = state();
    // The places in both maps are had first: a refusal leaves neither.
    const int16_t placed = refusing([&] {
        s.tables.emplace(h, nullptr);
        f->tables.emplace(number, t.get());
        return kOk;
    });
    if (placed != kOk) {
        s.tables.erase(h);
        s.tearing_down = true;
        delete_object(h);
        s.tearing_down = false;
        return placed;
    }
    f->table_count += 1;
    if (number == 0 && f->first_table == 0) f->first_table = h;
    out = t.get();
    s.tables[h] = std::move(t);
    return kOk;
}

}  // namespace

int16_t open_instance(FileObj* f, int32_t number, int16_t& instance) {
    TabObj* t = nullptr;
    int16_t st = refusing([&] { return table_object(f, number, t); });
    if (st != kOk) return st;
    State& s = state();
    std::unique_ptr<Instance> inst;
    int16_t h = 0;
    st = refusing([&] {
        inst = std::make_unique<Instance>();
        inst->tab = t;
        inst->key.assign(t->table->header().key_length, 0);
        h = new_object(Kind::kInstance, "TBX_DIZ", inst.get());
        if (h < 0) return h;
        s.instances.emplace(h, nullptr);
        return kOk;
    });
    if (st != kOk) {
        // A refusal after the object was made takes it back out.
        if (h > 0) {
            s.tearing_down = true;
            delete_object(h);
            s.tearing_down = false;
        }
        if (t->instances == 0) drop_table(t);
        return st;
    }
    inst->handle = h;
    t->instances += 1;
    s.instances[h] = std::move(inst);
    instance = h;
    return kOk;
}

int16_t release_instance(int16_t handle) {
    State& s = state();
    Instance* i = find_instance(handle);
    if (i == nullptr) return kErrNotFound;
    TabObj* t = i->tab;
    s.tearing_down = true;
    delete_object(handle);
    s.tearing_down = false;
    s.instances.erase(handle);
    if (t != nullptr && --t->instances <= 0) return drop_table(t);
    return kOk;
}

int16_t release_file_handle(int16_t handle) {
    if (find_instance(handle) != nullptr) return release_instance(handle);
    FileObj* f = find_file(handle);
    if (f == nullptr) return kErrNotFound;
    if (f->table_count <= 0) {
        const int16_t st = close_file(f);
        return st == kErrNotOpen ? kOk : st;
    }
    // Its tables are still open: the file stays open for them and closes
    // with the last one; the caller hears of it.
    protocol_list(text(kTxtFileObjects, 8), {f->table_count});
    BEEP();
    return kOk;
}

void tbx_reset() {
    State& s = state();
    s.tearing_down = true;
    for (auto& [h, i] : s.instances) delete_object(h);
    for (auto& [h, t] : s.tables) {
        // A reset for tests: what it writes is not looked at again.
        if (t->table && t->file && t->file->file.is_open()) (void)t->table->flush_header();
        delete_object(h);
    }
    for (auto& [h, f] : s.files) {
        if (f->file.is_open()) (void)f->file.close();
        delete_object(h);
    }
    if (s.system > 0) delete_object(s.system);
    s.instances.clear();
    s.tables.clear();
    s.files.clear();
    s.closed.clear();
    s.system = 0;
    s.locked = false;
    s.tearing_down = false;
}

int16_t system_object() { return ensure_system(); }

}  // namespace tbx
