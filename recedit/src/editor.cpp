// The editor run: entry routines, set-up and end, the configuration record,
// the menu bar, the file slots and the edit loop with its command dispatch.
//
// One run at a time. CEEDIN/CEED_OBJ set up, CEDAUF opens files into the
// two slots, CE_EDIT runs the loop until "Ende" or "zurück" and CEDEND ends
// the run. The loop never leaves a file half-written: files are written only
// through the line store, which writes under a new name and renames.
#include "recedit/editor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "editor.h"
#include "editor_internal.h"
#include "filesys/project.h"
#include "internal.h"
#include "recedit/undo.h"
#include "runtime/fmtio.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/scroll.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace recedit::ed {

using namespace recedit::detail;
using velk::get_i16;
using velk::put_le16;

namespace {

constexpr int16_t kConfigRecord = 12110;
constexpr int16_t kTxtSettingsNotStored = 23018;
constexpr int16_t kConfigSize = 166;
constexpr int16_t kConfigVersion = 7500;
constexpr int16_t kProjectFile = 2;

constexpr int16_t kTxtDate = 500, kTxtMenuBar = 502, kTxtColumnLabels = 515, kHelpMenuBar = 574;
constexpr int16_t kTxtChanged = 565, kTxtNotDone = 23017;
constexpr int16_t kTxtStart = 23032, kTxtEditorVersion = 23033, kTxtStoreVersion = 23034, kTxtEnd = 23035,
                  kTxtOpenDos = 23036, kTxtOpenOriginal = 23037, kTxtOpenStatus = 23038, kTxtVersionKey = 23039;
constexpr char kTableDate[] = "16.11.98";
// Shown when the text table is older than the library: the table itself
// cannot be trusted then, so the text lives here.
constexpr char kTableTooOld[] = "Die PTX-Datei vom Editor ist zu alt!";
constexpr char kInterfaceVersion[] = " 7.500*a";

constexpr int16_t kMsgPartnerMenu = 500, kMsgPartnerOpen = 501, kMsgPartnerCentral = 502, kMsgPartnerNew = 503,
                  kMsgPartnerFile = 504, kMsgPartnerClosed = 505, kMsgPartnerEnd = 506;
constexpr int16_t kMsgObjStart = 603, kMsgObjMenu = 610, kMsgObjMenuOff = 611;
constexpr int16_t kStatusOldTable = -101, kStatusDeclined = 15, kStatusNoWork = 28672;
constexpr int16_t kWorkSize = 2048;
constexpr int16_t kMenuBase = 31000;
constexpr int16_t kCodeShift = 6000;  // a click on the top frame drags the window

Editor g_editor;

void put_field(char* field, int len, const std::string& s) {
    std::memset(field, ' ', static_cast<size_t>(len));
    std::memcpy(field, s.data(), std::min<size_t>(s.size(), static_cast<size_t>(len)));
}

std::string field_text(const char* field, int32_t len) {
    std::string s(field, static_cast<size_t>(std::max(len, 0)));
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Configuration record 12110: read, or rewritten with the defaults when it
// is missing, short or of another version. A record that could not be read
// is not written over: the run goes on with the defaults.
void read_config() {
    Editor& e = g_editor;
    uint8_t rec[kConfigSize] = {};
    const int16_t got = CNFLES(kProjectFile, kConfigRecord, rec, kConfigSize);
    e.config_unread = got < 0;
    if (got < kConfigSize || get_i16(rec) != kConfigVersion) {
        e.config_flags = kCfgIgnoreCase | kCfgInsert;
        std::memset(e.search, ' ', kTextLen);
        std::memset(e.replacement, ' ', kTextLen);
        e.clip_length = kLineWidth;
        // Defaults for the next session: best effort, this one runs with them
        // and a setting the user changes later is told when it is not stored.
        if (!e.config_unread) (void)write_config();
        return;
    }
    e.config_flags = get_i16(rec + 2);
    std::memcpy(e.search, rec + 4, kTextLen);
    std::memcpy(e.replacement, rec + 84, kTextLen);
    e.clip_length = std::clamp<int16_t>(get_i16(rec + 164), 1, kLineWidth);
}

// The menu bar: built from text 502, its items trimmed by the options.
// False when the bar could not be made (memory or objects refused).
bool build_menu() {
    Editor& e = g_editor;
    const int16_t flags = 0, row = 0, column = 0, reserve = 0;
    const int16_t bar = PME_NEU(flags, kTxtMenuBar, kHelpMenuBar, row, column, e.width, reserve, kMenuBase);
    if (bar <= 0) return false;
    e.menu = bar;
    const int16_t zero = 0;
    // Shown first: the pull-downs exist from then on, so that their items
    // can be removed and marked.
    PME_ZEIG(zero, bar);
    if (e.options1 & kOptNoFileItems)
        // taking an item out of a menu of this call: nothing stored.
        for (int16_t code : {kCmdSave, kCmdSaveAs, kCmdClose, kCmdSwitch}) (void)PME_DEL(zero, bar, code);
    // taking an item out of a menu of this call: nothing stored.
    if ((e.options2 & kOpt2Rename) == 0) (void)PME_DEL(zero, bar, int16_t{kCmdRename});
    // taking an item out of a menu of this call: nothing stored.
    if (e.options1 & kOptNoEnd) (void)PME_DEL(zero, bar, int16_t{kCmdEnd});
    show_toggle_marks();
    PME_MARK(int16_t{4}, bar, int16_t{kCmdGoToMark});
    int8_t mode = e.insert;
    CEFMEN_WC(bar, mode);
    recedit::set_undo_menu(bar);
    CEUFKT(active_store());
    if (e.partner > 0) {
        int16_t a = 0, b = bar;
        POZ_CALL(kMsgPartnerMenu, e.partner, &a, &b);
        for (auto [msg, code] :
             {std::pair<int16_t, int16_t>{kMsgPartnerOpen, 5009}, {kMsgPartnerCentral, 5059}, {kMsgPartnerNew, 5109}}) {
            int16_t c = code, m = bar;
            POZ_CALL(msg, e.partner, &c, &m);
        }
    }
    INP_OBJ(int16_t{2}, bar);
    insert_mask_hook(1);
    return true;
}

void remove_menu() {
    Editor& e = g_editor;
    if (e.menu <= 0) return;
    const int16_t remove = 3;
    INP_OBJ(remove, e.menu);
    // deleting a menu of this call: nothing stored.
    (void)PME_ZU(int16_t{0}, e.menu);
    recedit::set_undo_menu(0);
    e.menu = 0;
}

// The editor's window object: answers its record size, follows moves and
// keeps the object that lets the user drag the window by its top frame.
int32_t window_object(const int16_t& message, void*, void* a, void*) {
    Editor& e = g_editor;
    switch (message) {
        case screen::kPozMsgSize: return 24;
        case screen::kPozMsgCreated: {
            const int16_t frame_row = 6, reserved = 0;
            TASTDWI(frame_row, kCodeShift);
            const int16_t shifter = BF_SCHIEB(reserved, kCodeShift);
            e.shifter = shifter > 0 ? shifter : int16_t{0};
            return 0;
        }
        case screen::kPozMsgDeleted:
            if (e.shifter > 0) POZ_LOE(e.shifter);
            e.shifter = 0;
            return 0;
        case 57:
        case 58:
            if (a != nullptr) {
                const auto* d = static_cast<const int16_t*>(a);
                e.top = static_cast<int16_t>(e.top + d[0]);
                e.left = static_cast<int16_t>(e.left + d[1]);
            }
            return 0;
        default: return 0;
    }
}

bool open_window() {
    Editor& e = g_editor;
    const int16_t colour = 17, framed = screen::kOptFramed;
    const int16_t w = SWIND(e.top, e.left, e.height, e.width, colour, framed);
    if (w < 0) return false;
    e.window = w;
    // The key fields of the window: the menu bar's, the layout's, the frame.
    const int16_t level = 0, options = 0, capacity = 48;
    TASTEB(level, options, capacity);
    const int16_t zero = 0, flags = 3;
    const PozHandler h = window_object;
    e.window_object = POZ_NEU(zero, h, flags, w, int16_t{24});
    return true;
}

void close_window() {
    Editor& e = g_editor;
    if (e.window_object > 0) POZ_LOE(e.window_object);
    e.window_object = 0;
    if (e.window > 0 && screen::position_of(e.window) > 0) {
        const int16_t zero = 0;
        // closing a window of this call: nothing stored.
        (void)BFENZU(zero, e.window);
    }
    e.window = 0;
    layout_reset();
}

void send_start_to_objects() {
    Editor& e = g_editor;
    for (int s = 0; s < e.files; ++s) {
        if (e.slots[s].line_object <= 0) continue;
        int16_t rec[3] = {7000, e.slots[s].store, e.menu};
        int16_t b = 0;
        POZ_CALL(kMsgObjStart, e.slots[s].line_object, rec, &b);
    }
}

void announce_closed(int16_t slot) {
    Editor& e = g_editor;
    if (e.partner <= 0 || e.slots[slot].line_object <= 0) return;
    char name[kNameLen];
    int16_t status = 0, mode = 11;
    CDTNAM(mode, e.slots[slot].store, name, kNameLen, status);
    int16_t object = e.slots[slot].line_object;
    POZ_CALL(kMsgPartnerClosed, e.partner, name, &object);
}

// Exit check over the open files, last to first: false when cancelled.
bool exit_check() {
    Editor& e = g_editor;
    dump_table();
    for (int16_t s = static_cast<int16_t>(e.files - 1); s >= 0; --s) {
        const int16_t h = e.slots[s].store;
        if (s == 1 && e.slots[1].store == e.slots[0].store) continue;  // two views of one file
        if (h <= 0 || CDEMOD(int16_t{0}, h) == 0) continue;
        if (h == e.first_store && (e.options2 & kOpt2NoAsk)) continue;
        const int16_t answer = message(int16_t{4 | velk::msgbox::kFlagCancel}, kTxtChanged, file_name(s));
        // A question that could not be asked is no leave to drop the edits.
        if (answer == velk::msgbox::kResultCancel || answer < 0) return false;
        if (velk::msgbox::said_yes(answer)) {
            const int16_t keep = e.active;
            if (s != e.active) {
                keep_view(0, e.active);
                keep_view(1, s);
            }
            const int16_t saved = save_slot(s);
            if (keep != e.active) {
                keep_view(0, e.active);
                keep_view(1, keep);
            }
            if (saved < 0) return false;  // not written: back to the loop with the edits
        }
    }
    return true;
}

}  // namespace

Editor& state() { return g_editor; }

bool write_config() {
    Editor& e = g_editor;
    uint8_t rec[kConfigSize] = {};
    put_le16(rec, static_cast<uint16_t>(kConfigVersion));
    put_le16(rec + 2, static_cast<uint16_t>(e.config_flags));
    std::memcpy(rec + 4, e.search, kTextLen);
    std::memcpy(rec + 84, e.replacement, kTextLen);
    put_le16(rec + 164, static_cast<uint16_t>(e.clip_length));
    if (e.config_unread) return false;
    return CNFSHR(kProjectFile, kConfigRecord, rec, kConfigSize) >= 0;
}

int16_t active_store() {
    const Editor& e = g_editor;
    return e.files > 0 ? e.slots[e.active].store : 0;
}

std::string file_name(int16_t slot) {
    const Editor& e = g_editor;
    if (slot < 0 || slot >= kSlots || e.slots[slot].store <= 0) return {};
    char name[kNameLen];
    int16_t status = 0, mode = 0;
    CDTNAM(mode, e.slots[slot].store, name, kNameLen, status);
    return status == 0 ? field_text(name, kNameLen) : std::string();
}

bool line_numbers() { return (g_editor.config_flags & kCfgLineNumbers) != 0; }

void show_toggle_marks() {
    const Editor& e = g_editor;
    if (e.menu <= 0) return;
    // Set or cleared, never flipped: the bar has already flipped a mark
    // chosen through it, a hot key has not.
    const int16_t set = 2, clear = 3;
    PME_MARK((e.config_flags & kCfgIgnoreCase) ? set : clear, e.menu, int16_t{kCmdIgnoreCase});
    PME_MARK((e.config_flags & kCfgLineNumbers) ? set : clear, e.menu, int16_t{kCmdLineNumbers});
}
bool ignore_case() { return (g_editor.config_flags & kCfgIgnoreCase) != 0; }

int16_t message(int16_t kind, int16_t text, const std::string& insert1, const std::string& insert2) {
    return message_at(int16_t{1000}, kind, text, insert1, insert2);
}

int16_t message_at(int16_t position, int16_t kind, int16_t text, const std::string& insert1,
                   const std::string& insert2) {
    // The whole text: the questions have two lines.
    PTV_EIN(text);
    if (!insert1.empty() || text == kTxtChanged)
        PTVTXT(insert1.c_str(), static_cast<int32_t>(insert1.size()), static_cast<int16_t>(insert1.size()));
    if (!insert2.empty())
        PTVTXT(insert2.c_str(), static_cast<int32_t>(insert2.size()), static_cast<int16_t>(insert2.size()));
    const int16_t n = 0, length = 0, help = -1, object = 0;
    const int16_t answer = MLD_ALLG(kind, position, n, "", 0, length, help, object);
    activate_window();
    return answer;
}

int32_t partner_message(int16_t message, void* a, void* b) {
    const Editor& e = g_editor;
    return e.partner > 0 ? POZ_CALL(message, e.partner, a, b) : 0;
}

int32_t line_object_message(int16_t message, void* a, void* b) {
    const Editor& e = g_editor;
    return e.line_object > 0 ? POZ_CALL(message, e.line_object, a, b) : 0;
}

int16_t open_file(int16_t mode, const std::string& name, int16_t& handle, int32_t& count) {
    Editor& e = g_editor;
    handle = 0;
    count = 0;
    // The name with the project's folders put in, held in place: a refusal
    // here would leave the file unopened for a trace line's sake.
    char expanded[256];
    put_field(expanded, sizeof expanded, name);
    if (name.find_first_of("<>") != std::string::npos) {
        char in[kNameLen + 1];
        put_field(in, kNameLen, name);
        in[kNameLen] = '\0';
        const int16_t flags = 0;
        if (PROJPFAD(flags, in, kNameLen, expanded, sizeof expanded) < 0) put_field(expanded, sizeof expanded, name);
    }
    trace([&] { return text(kTxtOpenDos) + " " + field_text(expanded, sizeof expanded); });
    trace([&] { return text(kTxtOpenOriginal) + " " + name; });
    if (mode == 1 || mode == 2) {
        if (!central_open_check(name)) return kStatusDeclined;
    }
    char field[kNameLen];
    put_field(field, kNameLen, name);
    int16_t status = 0;
    const int16_t flags = 258;
    CDDLES(flags, handle, field, kNameLen, count, status);
    trace([&] { return text(kTxtOpenStatus) + " " + std::to_string(status); });
    if (status != 0 || handle <= 0) return status != 0 ? status : int16_t{-1};
    e.central_asked = mode == 1 || mode == 2 ? handle : int16_t{0};
    int32_t middle = std::max<int32_t>(count / 2, 1);
    int16_t st = 0;
    const int16_t put = 1;
    CDEIND(put, middle, handle, st);
    int16_t slot = 0;
    if (mode == 3) {
        slot = e.active;
        if (e.slots[slot].store > 0 && e.slots[slot].store != handle) {
            int16_t zs = 0;
            CEUZU(int16_t{0}, e.slots[slot].store, zs);
        }
    } else {
        if (mode == 1) {
            for (int s = e.files - 1; s >= 0; --s) close_slot(static_cast<int16_t>(s));
            slot = 0;
            e.first_store = handle;
            e.first_saved = false;
        } else {
            slot = static_cast<int16_t>(std::min<int16_t>(e.files, 1));
            if (slot == 1 && e.files == 2) close_slot(1);
        }
        if (e.files > 0 && slot != e.active) keep_view(0, e.active);
        e.files = static_cast<int16_t>(std::max<int16_t>(e.files, static_cast<int16_t>(slot + 1)));
        int16_t us = 0;
        CEUNEU(int16_t{0}, handle, us);
    }
    e.slots[slot].store = handle;
    e.slots[slot].line_object = 0;
    e.slots[slot].view = View{};
    e.active = slot;
    e.view = View{};
    e.line_object = 0;
    e.line_loaded = false;
    if (handle == e.first_store && (e.options2 & kOpt2Fixed)) CDTFLG(int16_t{12}, handle, int16_t{4});
    if (e.running) {
        if (e.partner > 0 && mode != 3) {
            char nm[kNameLen];
            std::memset(nm, ' ', kNameLen);
            std::memcpy(nm, expanded, std::min<size_t>(strnlen(expanded, sizeof expanded), kNameLen));
            int16_t b = 0;
            const int32_t answer = POZ_CALL(kMsgPartnerFile, e.partner, nm, &b);
            if (answer > 0) e.slots[slot].line_object = e.line_object = static_cast<int16_t>(answer);
        }
        if (e.line_object > 0) {
            int16_t rec[3] = {7000, handle, e.menu};
            int16_t b = 0;
            POZ_CALL(kMsgObjStart, e.line_object, rec, &b);
        }
        layout();
        redraw();
        if (e.line_object > 0) CEBINS();
    }
    return 0;
}

void close_slot(int16_t slot) {
    Editor& e = g_editor;
    if (slot < 0 || slot >= e.files) return;
    if (slot == e.active) e.line_loaded = false;
    const int16_t h = e.slots[slot].store;
    const bool shared = e.files == 2 && e.slots[1 - slot].store == h;
    if (h > 0 && !shared) {
        int16_t status = 0;
        CEUZU(int16_t{0}, h, status);
        CDDZU(int16_t{0}, h, status);
        // Its handle is free now and may be given to another file.
        if (h == e.first_store) e.first_store = 0;
    }
    if (slot == 0 && e.files == 2) e.slots[0] = e.slots[1];
    e.slots[e.files - 1] = Slot{};
    --e.files;
    e.active = 0;
    if (e.files > 0) {
        e.view = e.slots[0].view;
        e.line_object = e.slots[0].line_object;
    } else {
        e.view = View{};
        e.line_object = 0;
    }
    e.part = 1;
    if (e.running) {
        layout();
        redraw();
        // The remaining file's line object may have missed a mode change.
        if (e.line_object > 0) CEBINS();
    }
}

void keep_view(int16_t mode, int16_t slot) {
    Editor& e = g_editor;
    if (slot < 0 || slot >= kSlots) return;
    if (mode == 0) {
        flush_line();
        e.slots[slot].view = e.view;
        e.slots[slot].line_object = e.line_object;
        return;
    }
    e.active = slot;
    e.view = e.slots[slot].view;
    e.line_object = e.slots[slot].line_object;
    e.line_loaded = false;
    const int16_t part = e.files == 2 ? static_cast<int16_t>(slot + 2) : int16_t{1};
    CEFEIN(part);
    // The mode may have changed while the other file was active.
    if (e.running && e.line_object > 0) CEBINS();
}

void ensure_end(int16_t& command) {
    Editor& e = g_editor;
    if (e.forced_status >= 0) command = kCmdBack;
}

// The edit loop.
int16_t run() {
    Editor& e = g_editor;
    trace([] { return text(kTxtStart); });
    char version[8];
    CE_VERSIO(version, 8, int16_t{0});
    trace([&] { return text(kTxtEditorVersion) + std::string(version, 8); });
    CD_VERSIO(version, 8);
    trace([&] { return text(kTxtStoreVersion) + std::string(version, 8); });
    // A first file opened with its question answered is not asked about again.
    if (e.files > 0 && e.slots[0].store != e.central_asked && !central_open_check(file_name(0))) return kStatusDeclined;
    if (e.partner > 0 && e.files > 0 && e.slots[0].line_object == 0) {
        char name[kNameLen];
        int16_t status = 0, mode = 10;
        CDTNAM(mode, e.slots[0].store, name, kNameLen, status);
        int16_t b = 0;
        const int32_t answer = POZ_CALL(kMsgPartnerFile, e.partner, name, &b);
        if (answer > 0) e.slots[0].line_object = static_cast<int16_t>(answer);
        if (e.active == 0) e.line_object = e.slots[0].line_object;
    }
    velk::addr32_t work = 0;
    if (HEAP_ALLO(kWorkSize, work) != 0 || work == 0) return kStatusNoWork;
    e.work = work;
    e.forced_status = -1;
    if (!open_window()) {
        HEAP_FREE(e.work);
        e.work = 0;
        return -1;
    }
    if (!build_menu()) {
        // Without its menu bar the editor offers no command but the keys:
        // it ends as when its window cannot open, the files as they were.
        close_window();
        HEAP_FREE(e.work);
        e.work = 0;
        return -1;
    }
    send_start_to_objects();
    clipboard_start();
    e.running = true;
    if (e.files > 0) set_file_help(file_name(0));
    layout();
    redraw();
    CEBINS();  // the mode field shown: the line object learns the mode
    int16_t command = 0;
    for (;;) {
        int16_t bar = e.menu;
        int16_t b = 0;
        line_object_message(kMsgObjMenu, &bar, &b);
        bool menu_on = true;
        // Memory refused inside a command ends that command, told, and the
        // loop goes on with the files as it left them: through the export
        // guard it would end the run and the edits not yet saved with it.
        try {
            command = dispatch();
            bar = e.menu;
            menu_on = false;
            line_object_message(kMsgObjMenuOff, &b, &bar);
            ensure_end(command);
            if (command != kCmdEnd && command != kCmdBack) {
                command = file_command(command);
                ensure_end(command);
            }
            if (command != 0 && command != kCmdEnd && command != kCmdBack) {
                command = insert_command(command);
                ensure_end(command);
            }
            if (command != kCmdEnd && command != kCmdBack) continue;
            flush_line();
            if (exit_check()) break;
        } catch (const std::bad_alloc&) {
            if (menu_on) {
                bar = e.menu;
                line_object_message(kMsgObjMenuOff, &b, &bar);
            }
            message(int16_t{0}, kTxtNotDone);
            redraw();
        }
        // Cancelled: the files still open keep their edits, the editor its loop.
        e.forced_status = -1;
    }
    int16_t result = 0;
    if (e.forced_status >= 0) {
        result = e.forced_status;
    } else {
        const bool changed = e.first_saved || (e.first_store > 0 && CDEMOD(int16_t{0}, e.first_store) > 0);
        result = static_cast<int16_t>((changed ? 1 : 0) + (command == kCmdEnd ? 8 : 0));
    }
    for (int s = 0; s < e.files; ++s) {
        int16_t status = 0;
        if (s == 1 && e.slots[1].store == e.slots[0].store) continue;
        CEUZU(int16_t{0}, e.slots[s].store, status);
    }
    if ((e.options1 & kOptKeepClipboard) == 0) clipboard_end();
    if (CEEIZ(int16_t{30}) != 0)
        e.config_flags = static_cast<int16_t>(e.config_flags | kCfgInsert);
    else
        e.config_flags = static_cast<int16_t>(e.config_flags & ~kCfgInsert);
    if (!write_config()) message(int16_t{0}, kTxtSettingsNotStored);
    // Announced once: CEDEND does not tell the partner again.
    for (int s = 0; s < e.files; ++s) {
        announce_closed(static_cast<int16_t>(s));
        e.slots[s].line_object = 0;
    }
    int16_t zero = 0, b2 = 0;
    partner_message(kMsgPartnerEnd, &zero, &b2);
    e.running = false;
    remove_menu();
    close_window();
    restore_file_help();
    int16_t status = 0;
    CEUZU(int16_t{1}, int16_t{0}, status);
    HEAP_FREE(e.work);
    e.work = 0;
    POZ_DUMP(int16_t{0});
    trace([] { return text(kTxtEnd); });
    return result;
}

void activate_window() {
    const Editor& e = g_editor;
    if (e.window > 0 && screen::position_of(e.window) > 0) BFENAKT(int16_t{2}, e.window);
}

int16_t run_number_mask(int16_t mask, velk::addr32_t value, velk::addr32_t lowest, velk::addr32_t highest,
                        int16_t bytes, int16_t display) {
    const int16_t editable = velk::edit::kEnabled, field = 1;
    const int16_t object = EDT_INT(int16_t{0}, display, editable, value, bytes, field);
    if (object > 0) {
        const int16_t standard = 0;
        EDT_MIMA(int16_t{1}, lowest, standard, object);
        EDT_MIMA(int16_t{2}, highest, standard, object);
        MSK_FELD(int16_t{1}, object, field, mask);
    }
    // A mask short of its field is not shown: it answers as one that could not run.
    int16_t key = 0;
    const int16_t result = object > 0 ? MSK_BEARB(int16_t{0}, mask, key) : int16_t{-1};
    MSK_LOE(mask);
    if (object > 0) POZ_LOE(object);
    activate_window();
    return result;
}

void reset() {
    Editor& e = g_editor;
    e = Editor{};
    std::memset(e.search, ' ', kTextLen);
    std::memset(e.replacement, ' ', kTextLen);
    screen_reset();
    layout_reset();
}

}  // namespace recedit::ed

using namespace recedit::ed;
using recedit::detail::kNameLen;

void RECEDIT(const int16_t& flags, char* name, int32_t name_len, int16_t& status) {
    const int16_t partner = 0;
    recedit_run(flags, name, name_len, partner, status);
}

void RECEDIT_OBJ(const int16_t& flags, char* name, int32_t name_len, const int16_t& partner, int16_t& status) {
    recedit_run(static_cast<int16_t>(flags | 1), name, name_len, partner, status);
}

void recedit::ed::recedit_run(int16_t flags, char* name, int32_t name_len, int16_t partner, int16_t& status) {
    int16_t options1 = 0, options2 = 0;
    if ((flags & 8) == 0) options1 |= kOptNoEnd;
    if (flags & 16) options2 |= kOpt2Fixed;
    if (flags & 32) options1 |= kOptKeepClipboard | kOptNoClipboardReset;
    int16_t window_options = kWinCentred | kWinFramed;
    const int16_t screen_rows = BF_INFO(int16_t{101}), screen_columns = BF_INFO(int16_t{102});
    int16_t height = static_cast<int16_t>(screen_rows - 6), width = std::min<int16_t>(76, screen_columns);
    if (flags & 2) {
        window_options = kWinFull;
        height = screen_rows;
        width = screen_columns;
    }
    const int16_t top = 0, left = 0;
    if (partner > 0)
        status = CEED_OBJ(options1, options2, window_options, top, left, height, width, partner);
    else
        CEEDIN(options1, options2, window_options, top, left, height, width, status);
    if (status != 0) return;
    if (flags & 1) {
        std::string n = field_text(name, std::min<int32_t>(name_len, kNameLen));
        int16_t handle = 0;
        int32_t count = 0;
        const int16_t mode = 1;
        char field[kNameLen];
        put_field(field, kNameLen, n);
        CEDAUF(mode, field, kNameLen, handle, count, status);
        if (status != 0) {
            CEDEND();
            return;
        }
        std::string ext = n.substr(n.find_last_of('.') == std::string::npos ? n.size() : n.find_last_of('.') + 1);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if ((ext == "VLK" || ext == "PLV") && (CDTFLG(int16_t{0}, handle, int16_t{0}) & 1) != 0)
            new_file_comments(n, handle);
    }
    CE_EDIT(status);
    CEDEND();
}

void CEEDIN(const int16_t& options1, const int16_t& options2, const int16_t& window_options, const int16_t& top,
            const int16_t& left, const int16_t& height, const int16_t& width, int16_t& status) {
    Editor& e = state();
    const int16_t partner = e.partner;
    const bool with_partner = (options1 & kOptPartner) != 0;
    recedit::ed::reset();
    e.partner = with_partner ? partner : 0;
    e.options1 = static_cast<int16_t>(options1 | kOptSetUp);
    e.options2 = options2;
    e.window_options = window_options;
    const int16_t rows = BF_INFO(int16_t{101}), columns = BF_INFO(int16_t{102});
    const int16_t frame = (window_options & (kWinFramed | kWinCentred)) ? 2 : 0;
    int16_t h = height, w = width, t = top, l = left;
    if (window_options & kWinFull) {
        h = static_cast<int16_t>(rows - 2);
        w = static_cast<int16_t>(columns - 2);
        t = 1;
        l = 1;
    }
    h = std::max<int16_t>(h, 11);
    w = std::max<int16_t>(w, 42);
    h = std::min<int16_t>(h, static_cast<int16_t>(rows - 2));
    w = std::min<int16_t>(w, static_cast<int16_t>(columns - 2));
    if ((window_options & kWinCentred) && !(window_options & kWinFull)) {
        t = static_cast<int16_t>((rows - h - frame) / 2 + 1);
        l = static_cast<int16_t>((columns - w - frame) / 2 + 1);
    }
    t = std::clamp<int16_t>(t, 1, static_cast<int16_t>(std::max(rows - 2, 1)));
    l = std::clamp<int16_t>(l, 1, static_cast<int16_t>(std::max(columns - 2, 1)));
    if (t + h > rows - 1) h = static_cast<int16_t>(rows - 1 - t);
    if (l + w > columns - 1) w = static_cast<int16_t>(columns - 1 - l);
    e.top = t;
    e.left = l;
    e.height = h;
    e.width = w;
    int16_t st = 0;
    CDTINI(int16_t{0}, st);
    if (PTBVER(kTxtDate, kTableDate, 8) == 0) {
        const int16_t len = static_cast<int16_t>(sizeof kTableTooOld - 1);
        const int16_t wr = SWIND(int16_t{1000}, int16_t{1000}, int16_t{1}, static_cast<int16_t>(len + 2), int16_t{1},
                                 screen::kOptFramed);
        if (wr > 0) BTEXT(int16_t{0}, int16_t{1}, kTableTooOld, len);
        BEEP();
        INKEY(int16_t{0});
        if (wr > 0) RWIND();
        status = kStatusOldTable;
        return;
    }
    read_config();
    e.insert = (e.config_flags & kCfgInsert) ? 1 : 0;
    e.options1 = options1;
    CEUINI();
    status = 0;
}

int16_t CEED_OBJ(const int16_t& options1, const int16_t& options2, const int16_t& window_options, const int16_t& top,
                 const int16_t& left, const int16_t& height, const int16_t& width, const int16_t& partner) {
    state().partner = partner;
    int16_t status = 0;
    CEEDIN(static_cast<int16_t>(options1 | kOptPartner), options2, window_options, top, left, height, width, status);
    return status;
}

void CEDAUF(const int16_t& mode, char* name, int32_t name_len, int16_t& handle, int32_t& count, int16_t& status) {
    std::string n = field_text(name, std::min<int32_t>(name_len, kNameLen));
    if (mode < 1 || mode > 3) {
        status = -1;
        return;
    }
    status = open_file(mode, n, handle, count);
}

void CE_EDIT(int16_t& status) { status = run(); }

void CEDEND() {
    Editor& e = state();
    if ((e.options1 & kOptKeepClipboard) == 0) clipboard_end();
    for (int s = 0; s < e.files; ++s) announce_closed(static_cast<int16_t>(s));
    int16_t status = 0;
    CDTEND(status);
    CEUZU(int16_t{1}, int16_t{0}, status);
    for (Slot& s : e.slots) s = Slot{};
    e.files = 0;
    e.active = 0;
    e.partner = 0;
    e.line_object = 0;
    e.line_loaded = false;
}

void CESICH(const int16_t& mode, const int16_t& slot) {
    const auto index = static_cast<int16_t>(slot - 1);
    keep_view(mode, index);
    // Storing makes the slot's part active too; restoring did it already.
    const Editor& e = state();
    if (mode == 0 && index >= 0 && index < kSlots) CEFEIN(e.files == 2 ? static_cast<int16_t>(index + 2) : int16_t{1});
}

void CEFMEN_WC(const int16_t& menu_bar, const int8_t& insert) {
    uint8_t labels[104];
    std::memset(labels, ' ', sizeof labels);
    int16_t length = 0;
    PTLESB(kTxtColumnLabels, labels, length, int16_t{104});
    // The whole 62-byte pull-down entry: label, command flags, Ctrl+S, no
    // help of its own, the code.
    uint8_t entry[64];
    std::memset(entry, 0, sizeof entry);
    std::memcpy(entry, labels + (insert ? 0 : 52), 52);
    put_le16(entry + 52, velk::menus::kCommand);
    put_le16(entry + 54, 19);
    put_le16(entry + 60, static_cast<uint16_t>(kCmdColumn));
    const int16_t what = 15;
    PME_AND(what, menu_bar, int16_t{kCmdColumn}, velk::to_addr(entry));
}

void CE_VERSIO(char* text_out, int32_t text_len, const int16_t& key) {
    if (key != 0) trace([&] { return text(kTxtVersionKey) + " " + std::to_string(key); });
    if (text_out != nullptr && text_len > 0)
        std::memcpy(text_out, kInterfaceVersion, static_cast<size_t>(std::min<int32_t>(text_len, 8)));
}

namespace recedit {
void editor_reset() { recedit::ed::reset(); }
}  // namespace recedit
