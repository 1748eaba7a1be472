// Undo log: steps in a status table in memory, pieces as records of a
// temporary indexed record file "$UD" + handle + ".TMP".
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "block/stb.h"
#include "platform/files.h"
#include "platform/loader.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "tbx_state.h"
#include "velk/le.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace tbx {
namespace {

// Two bytes of step number, four of head, four of code and forty of text: 2 + 4 + 4 + 40 = 50.
// StepRecord writes at these offsets, so a change of the text length must change this value too.
constexpr int16_t kStepRecordLength = 50;
constexpr int kTextLength = 40;
// A record key is the step number in two bytes followed by a link in four, as key_of lays it out.
constexpr int kKeyLength = 6;
constexpr int kNameTries = 1000;

// Undo and redo start from kIdle. Pieces can be written in the three other states, but read back
// only in kUndoing and kRedoing. UNDO_VG_ZU returns to kIdle.
enum UndoState : int16_t { kIdle = 0, kRecording = 1, kUndoing = 2, kRedoing = 3 };

// One row of the step table, packed little-endian without padding. The step number comes first
// because the table is keyed on two bytes at offset 0. `head` is the record number of the piece
// written last, 0 for a step without pieces.
struct StepRecord {
    int16_t step = 0;
    int32_t head = 0;
    int32_t code = 0;
    char text[kTextLength];
    void write(uint8_t* p) const {
        velk::put_le16(p, static_cast<uint16_t>(step));
        velk::put_le32(p + 2, static_cast<uint32_t>(head));
        velk::put_le32(p + 6, static_cast<uint32_t>(code));
        std::memcpy(p + 10, text, kTextLength);
    }
    void read(const uint8_t* p) {
        step = velk::get_i16(p);
        head = velk::get_i32(p + 2);
        code = velk::get_i32(p + 6);
        std::memcpy(text, p + 10, kTextLength);
    }
};

// The pieces of a step form a chain in the record file, newest first: each record's key holds the
// number of the piece before it. `step` is the last step in effect and `top` the highest one that
// can be redone. With top 3 and step 2, step 2 can be undone and step 3 redone. `current` is the
// next piece to read, and `rec` is the working copy of the open step, stored again when the step
// closes.
struct Undo {
    int16_t handle = 0;
    int16_t steps = 0;    // status table of the steps
    int16_t records = 0;  // instance of the record table
    std::string file;     // the temporary file's name
    int16_t top = 0;
    int16_t step = 0;
    int16_t state = kIdle;
    int32_t current = 0;
    StepRecord rec;
};

std::map<int16_t, std::unique_ptr<Undo>>& undos() {
    static std::map<int16_t, std::unique_ptr<Undo>> m;
    return m;
}

Undo* find_undo(int16_t h) {
    auto it = undos().find(h);
    return it == undos().end() ? nullptr : it->second.get();
}

// The registry's own record of the object, whose size is given to POZ_NEU. The log itself is found
// by handle in undos().
struct UndoRecord {
    screen::PozHeader head;
    char name[15];
    char pad;
};
static_assert(sizeof(UndoRecord) == 26, "undo object record");

void close_undo(Undo& u);

// Releases the log when its registry object is deleted by another way than UNDO_END. A handle with
// no log is passed over, so a log already erased is not closed twice.
int32_t undo_handler(const int16_t& message, void* record, void*, void*) {
    if (message == screen::kPozMsgDeleted && record != nullptr) {
        const int16_t h = static_cast<UndoRecord*>(record)->head.handle;
        if (Undo* u = find_undo(h)) {
            close_undo(*u);
            undos().erase(h);
        }
    }
    return 0;
}

// Handle 42 gives "$UD00042.TMP". The five digits start at position 3, where ensure_tables cuts
// them out for the name of the step table.
std::string temp_name(int16_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$UD%05d.TMP", n);
    return buf;
}

// Creates the step table and the record file on first use. The file name
// carries the handle; when a file of that name exists already (another run
// in the same folder), the next free number is taken: never an old file.
int16_t ensure_tables(Undo& u) {
    // Each half is made only if it is still lacking, so a call after a partial failure keeps the
    // step table and tries the record file again.
    if (u.steps > 0 && u.records > 0) return 0;
    if (u.steps <= 0) {
        const std::string name = "$UD" + temp_name(u.handle).substr(3, 5) + ".STB";
        const int16_t mode = 0, reclen = kStepRecordLength, keytype = 1, keylen = 2, keyoff = 0, app = 0;
        std::string z = name + '\0';
        const int16_t h = STB_NEU(mode, z.data(), static_cast<int32_t>(z.size()), reclen, keytype, keylen, keyoff, app);
        if (h <= 0) return -1;
        u.steps = h;
    }
    if (u.records <= 0) {
        system_object();
        char app[10];
        velk::set_field(app, 10, "UNDO");
        FileObj* f = nullptr;
        int16_t st = -1;
        for (int i = 0; i < kNameTries; ++i) {
            const std::string name = temp_name(static_cast<int16_t>((u.handle + i) % 100000));
            if (lock_enter() != 0) return -1;
            // The exclusive flag makes an existing file an error instead of reusing it. A refusal
            // of memory comes back as a code, so lock_leave below is reached in that case too.
            st = refusing([&] { return create_file(name, name, 0, app, f, true); });
            lock_leave();
            // Only a name already taken moves on to the next number; any other error ends the
            // search at once. If all tries are used up, `st` still holds the error and the call
            // fails.
            if (st == -plat::kErrFileExists || st == -plat::kErrAlreadyExists) continue;
            if (st == kOk) u.file = name;
            break;
        }
        if (st != kOk) return -1;
        const int16_t kind = 0, ignored = 0, key = kKeyLength, slots = 0, block = 0, ext = 0;
        int32_t number = 0;
        // A table that is not made may take its file with it: the handle
        // is kept, not the file's record.
        const int16_t file = f->handle;
        const int16_t inst = TBX_TAB_NEU(kind, file, ignored, key, slots, block, ext, number);
        if (inst <= 0) {
            (void)TBX_DAT_ZU(ignored, file);  // the undo file, deleted next
            (void)plat::file_delete(u.file);  // the undo file only: best effort
            u.file.clear();
            return -1;
        }
        u.records = inst;
    }
    return 0;
}

// Closes the record file before deleting it, then drops the steps. Each field is reset once
// released, so a second call does nothing and a log whose tables were never made is accepted.
void close_undo(Undo& u) {
    const int16_t ignored = 0;
    if (u.records > 0) {
        (void)TBX_DAT_ZU(ignored, u.records);  // the undo file, deleted next
        u.records = 0;
    }
    if (!u.file.empty()) {
        (void)plat::file_delete(u.file);  // the undo file only: best effort
        u.file.clear();
    }
    if (u.steps > 0) {
        const int16_t mode = 0;
        (void)STB_ZU(mode, u.steps);  // the undo steps: dropped, not stored
        u.steps = 0;
    }
}

// Position of the step record in the step table, 0 when absent.
int16_t find_step(Undo& u, int16_t step) {
    uint8_t key[2];
    velk::put_le16(key, static_cast<uint16_t>(step));
    const velk::addr32_t a = velk::to_addr(key);
    const int16_t pos = STB_SUCH(u.steps, a);
    return pos > 0 ? pos : 0;
}

// Writes the working copy under its step number. It runs when a step opens and again when it
// closes, because the final head is known only then.
int16_t store_step(Undo& u) {
    uint8_t buf[kStepRecordLength];
    u.rec.write(buf);
    const velk::addr32_t a = velk::to_addr(buf);
    // A step number reused after undos replaces the undone step.
    const int16_t pos = find_step(u, u.rec.step);
    const int16_t st = STB_SHR(u.steps, pos, a);
    return st < 0 ? st : 0;
}

// Replaces the working copy with the stored step. `rec` is left untouched when the step is absent
// or cannot be read.
int16_t load_step(Undo& u, int16_t step) {
    const int16_t pos = find_step(u, step);
    if (pos <= 0) return -1;
    uint8_t buf[kStepRecordLength];
    const velk::addr32_t a = velk::to_addr(buf);
    const int16_t st = STB_LES(u.steps, pos, a);
    if (st < 0) return st;
    u.rec.read(buf);
    return 0;
}

void key_of(uint8_t* key, int16_t step, int32_t link) {
    velk::put_le16(key, static_cast<uint16_t>(step));
    velk::put_le32(key + 2, static_cast<uint32_t>(link));
}

// Menu marking: by default the CAD menus' own (enable or disable the item
// with that code and redraw it); tests may watch instead. The CAD menus sit
// above the storage kernel, so their routine is bound by name rather than
// included; without the CAD library nothing is marked.
UndoMenuHook g_menu_hook = nullptr;

void cad_menu_mark(int16_t item, bool enabled) {
    using Mark = void (*)(const int16_t& mode, const int16_t& item, const uint8_t& flag);
    // Looks only for a library that is already loaded. The arguments go by reference, hence the
    // named locals below.
    plat::LibHandle lib = plat::lib_find_loaded("_CAD.DLL");
    const auto mark = lib != nullptr ? reinterpret_cast<Mark>(plat::lib_routine(lib, "CAM_MARK")) : nullptr;
    if (mark == nullptr) return;
    const int16_t by_code = 0;
    const uint8_t flag = enabled ? 1 : 0;
    mark(by_code, item, flag);
}

}  // namespace

void set_undo_menu_hook(UndoMenuHook hook) { g_menu_hook = hook; }

}  // namespace tbx

using namespace tbx;

int16_t UNDO_INI(const int16_t&, const char* name, int32_t name_len) {
    // The log's memory is had before its object is made.
    std::unique_ptr<Undo> u;
    if (refusing([&] {
            u = std::make_unique<Undo>();
            return kOk;
        }) != kOk)
        return kErrMemory;
    const int16_t reserved = 0, flags = screen::kPozNamed, window = 0, size = sizeof(UndoRecord);
    const PozHandler handler = undo_handler;
    const int16_t h = POZ_NEU(reserved, handler, flags, window, size);
    if (h <= 0) return h;
    velk::addr32_t addr = 0;
    POZ_ZEIG(h, addr);
    auto* rec = velk::from_addr<UndoRecord>(addr);
    std::memset(rec->name, 0, sizeof rec->name);
    std::memcpy(rec->name, "UNDO:", 5);
    // Five bytes of prefix and at most nine of name make 14, which leaves the last of the 15 bytes
    // zero as the terminator. A shorter name ends at its first zero byte.
    const int32_t n = std::min<int32_t>(9, name_len > 0 ? name_len : 0);
    for (int32_t i = 0; i < n && name[i] != '\0'; ++i) rec->name[5 + i] = name[i];
    u->handle = h;
    // The text has no initial value of its own, so it is blanked before a step can be stored.
    std::memset(u->rec.text, ' ', kTextLength);
    if (refusing([&] {
            undos().emplace(h, std::move(u));
            return kOk;
        }) != kOk) {
        POZ_LOE(h);
        return kErrMemory;
    }
    return h;
}

int16_t UNDO_END(const int16_t& undo) {
    Undo* u = find_undo(undo);
    if (u == nullptr) return -1;
    close_undo(*u);
    // The log leaves the map before its object is deleted, so undo_handler finds nothing left to
    // close.
    undos().erase(undo);
    POZ_LOE(undo);
    return 0;
}

// Starts a new step and answers the result of storing it. The counters move only once the tables
// exist, so a failure there leaves the earlier steps as they were.
int16_t UNDO_VG_NEU(const int16_t&, const int16_t& undo, const int16_t& code, const int16_t& text) {
    Undo* u = find_undo(undo);
    if (u == nullptr || refusing([&] { return ensure_tables(*u); }) != 0) return -1;
    u->step += 1;
    // A new step ends the redo range. After undoing steps 3 and 2 of three, step is 1; the new
    // step becomes 2 and top drops from 3 to 2.
    u->top = u->step;
    u->state = kRecording;
    u->current = 0;
    u->rec.step = u->step;
    u->rec.head = 0;
    u->rec.code = code;
    std::memset(u->rec.text, ' ', kTextLength);
    if (text > 0) {
        int16_t length = 0;
        const int16_t size = kTextLength;
        PTEXTZ(text, u->rec.text, kTextLength, size, length);
        // Blanks the rest of the field behind the text, as the record has a fixed width and stores
        // no length.
        if (length >= 0 && length < kTextLength) std::memset(u->rec.text + length, ' ', kTextLength - length);
    } else if (text == -1) {
        char buf[kTextLength];
        std::memset(buf, ' ', sizeof buf);
        const int16_t mode = 1, size = kTextLength;
        const int16_t n = PTVKOP(mode, buf, kTextLength, size);
        if (n > 0) std::memcpy(u->rec.text, buf, std::min<int>(n, kTextLength));
    }
    return store_step(*u);
}

// Adds a piece to the open step. Its key carries the old head as link, and its own number becomes
// the new head. Pieces stored as records 7, 8 and 9 get the links 0, 7 and 8 and leave head at 9.
// On failure the head stays, so the chain remains whole.
int16_t UNDO_VP_SHR(const int16_t&, const int16_t& undo, const velk::addr32_t& address, const int32_t& length) {
    Undo* u = find_undo(undo);
    if (u == nullptr || u->state == kIdle || u->records <= 0) return -1;
    uint8_t key[kKeyLength];
    key_of(key, u->step, u->rec.head);
    int32_t number = 0;
    const int16_t mode = 0;
    const velk::addr32_t k = velk::to_addr(key);
    const int16_t st = TBX_DS_SHR(mode, u->records, number, address, length, k);
    if (st == 0) u->rec.head = number;
    return st;
}

// Hands out the next piece of the chain and deletes it, so pieces come back in the reverse order
// of writing: 9, 8, 7. The end of the chain answers -1, as does a step that is not being undone or
// redone.
int16_t UNDO_VP_LES(const int16_t&, const int16_t& undo, const velk::addr32_t& address, const int32_t& capacity,
                    int32_t& length) {
    Undo* u = find_undo(undo);
    if (u == nullptr || (u->state != kUndoing && u->state != kRedoing) || u->current <= 0) return -1;
    uint8_t key[kKeyLength];
    int16_t mode = 0;
    const int16_t none = 0;
    int32_t number = u->current;
    velk::addr32_t buf = address;
    const velk::addr32_t k = velk::to_addr(key);
    int16_t st = TBX_DS_LES(mode, u->records, none, number, buf, capacity, length, k);
    if (st != 0) return st;
    const int16_t del_mode = 0;
    // Deleted only after a successful read: if the buffer is refused, the piece and `current` stay
    // as they were. The link was already taken into `key` by the read.
    st = TBX_DS_LOE(del_mode, u->records, number);
    if (st != 0) return st;
    const int32_t link = velk::get_i32(key + 2);
    u->current = link > 0 ? link : 0;
    return 0;
}

int16_t UNDO_VG_ZU(const int16_t&, const int16_t& undo) {
    Undo* u = find_undo(undo);
    if (u == nullptr || u->state == kIdle) return -1;
    const int16_t st = store_step(*u);
    // The step number falls only here, so that pieces written during the undo and the stored head
    // still belong to the step being undone. After a redo it stays, having been raised at the
    // start.
    if (u->state == kUndoing) u->step -= 1;
    u->state = kIdle;
    return st;
}

// Opens the last step in effect for undoing and answers its code; mode 1 redoes instead. The
// caller then reads the old pieces, may write new ones for the way back, and closes with
// UNDO_VG_ZU.
int16_t UNDO_VG_UNDO(const int16_t& mode, const int16_t& undo) {
    if (mode == 1) {
        const int16_t ignored = 0;
        return UNDO_VG_REDO(ignored, undo);
    }
    Undo* u = find_undo(undo);
    if (mode != 0 || u == nullptr || u->state != kIdle || u->step <= 0) return -1;
    if (load_step(*u, u->step) != 0) return -1;
    u->current = u->rec.head;
    // Pieces written from here on start a chain of their own, which serves the redo. Otherwise the
    // first would link to a record that UNDO_VP_LES deletes.
    u->rec.head = 0;
    u->state = kUndoing;
    return static_cast<int16_t>(u->rec.code);
}

int16_t UNDO_VG_REDO(const int16_t&, const int16_t& undo) {
    Undo* u = find_undo(undo);
    if (u == nullptr || u->state != kIdle || u->step >= u->top) return -1;
    // The step above is loaded before the counter moves, so a failed load leaves the log
    // unchanged.
    if (load_step(*u, static_cast<int16_t>(u->step + 1)) != 0) return -1;
    u->step += 1;
    u->current = u->rec.head;
    u->rec.head = 0;
    u->state = kRedoing;
    return static_cast<int16_t>(u->rec.code);
}

// Stores data beside the chain: the link is -1 and the head does not change, so UNDO_VP_LES never
// comes across it. The caller must keep `number`, the way to read it again.
int16_t UNDO_DT_SHR(const int16_t&, const int16_t& undo, int32_t& number, const velk::addr32_t& address,
                    const int32_t& length) {
    Undo* u = find_undo(undo);
    if (u == nullptr || u->state == kIdle || u->records <= 0) return -1;
    uint8_t key[kKeyLength];
    key_of(key, u->step, -1);
    number = 0;
    const int16_t mode = 0;
    const velk::addr32_t k = velk::to_addr(key);
    return TBX_DS_SHR(mode, u->records, number, address, length, k);
}

// Reads such a record by number, without its key and without deleting it, so it can be read
// repeatedly while a step is open.
int16_t UNDO_DT_LES(const int16_t&, const int16_t& undo, const int32_t& number, const velk::addr32_t& address,
                    const int32_t& capacity, int32_t& length) {
    Undo* u = find_undo(undo);
    if (u == nullptr || u->state == kIdle || u->records <= 0) return -1;
    int16_t mode = 0;
    const int16_t none = 0;
    int32_t n = number;
    velk::addr32_t buf = address;
    const velk::addr32_t no_key = 0;
    return TBX_DS_LES(mode, u->records, none, n, buf, capacity, length, no_key);
}

// Marks both menu items from the counters. With no log both are disabled, and an item number of 0
// or less is skipped. The hook, when set, takes the place of the CAD routine.
void UNDO_CAM(const int16_t& undo, const int16_t& undo_item, const int16_t& redo_item) {
    Undo* u = undo > 0 ? find_undo(undo) : nullptr;
    const bool can_undo = u != nullptr && u->step > 0;
    const bool can_redo = u != nullptr && u->step < u->top;
    const UndoMenuHook mark = g_menu_hook != nullptr ? g_menu_hook : cad_menu_mark;
    if (undo_item > 0) mark(undo_item, can_undo);
    if (redo_item > 0) mark(redo_item, can_redo);
}
