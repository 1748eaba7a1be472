// The CAD sub-menu object ("CAE_UMEN"): a sub-menu opened by a trigger key
// from the CAD menu line, or by a mouse button, beside the mouse.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs_internal.h"
#include "menus_internal.h"
#include "platform/loader.h"
#include "screen/inkey.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/texts.h"

namespace velk::menus {
namespace {

// The CAD layer's window and prompt line, bound by name: without the CAD
// library the box opens over the active window and no prompt is shown.
template <typename Fn>
Fn cad_routine(const char* name) {
    plat::LibHandle lib = plat::lib_find_loaded("_CAD.DLL");
    return lib != nullptr ? reinterpret_cast<Fn>(plat::lib_routine(lib, name)) : nullptr;
}
int16_t cad_window() {
    auto fn = cad_routine<int32_t (*)(const int16_t&)>("CADINFO");
    return fn != nullptr ? static_cast<int16_t>(fn(int16_t{2})) : int16_t{0};
}
void show_prompt(int16_t text) {
    auto fn = cad_routine<void (*)(const int16_t&, const int16_t&)>("CATEXT");
    if (fn != nullptr && text > 0) fn(text, int16_t{0});
}
void restore_prompt(int16_t text) {
    auto fn = cad_routine<void (*)()>("CATEXR");
    if (fn != nullptr && text > 0) fn();
}

// Runs the sub-menu at the position record with the prompt shown: the
// chosen command code (its check mark flipped), or 0.
int16_t run_cad_box(CadMenu& c, int16_t* position) {
    show_prompt(c.prompt);
    int16_t wait = 308;
    const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kSubShowCad, c.sub, position, &wait));
    int16_t chosen = 0;
    if (r == 0) {
        chosen = position[3];
        int16_t rec[2] = {0, chosen};
        int16_t flip = 1;
        POZ_CALL(msg::kSubEntry, c.sub, rec, &flip);
    }
    restore_prompt(c.prompt);
    return chosen;
}

// The trigger key from the CAD menu line (message 141): the box opens at
// the right edge of the screen beside the mouse row.
int16_t cad_menu_key(CadMenu& c, int16_t& key) {
    if (key != c.trigger || c.sub <= 0) return key;
    int16_t mouse_row = 0, mouse_column = 0;
    MZPOS(int16_t{0}, mouse_row, mouse_column);
    const int16_t before = BFENAKT(int16_t{0}, int16_t{0});
    const int16_t cad = cad_window();
    if (cad > 0) BFENAKT(int16_t{0x102}, cad);
    char line[64];
    std::snprintf(line, sizeof line, "%s%6d", dialogs::text_line(kTxtCadMenu).c_str(), before);
    velk::texts::protocol_line(line);
    const int16_t columns = BF_INFO(int16_t{102});
    int16_t absolute_row = mouse_row, absolute_column = static_cast<int16_t>(columns - 14), r = 0, col = 0;
    ABSCUR(int16_t{1}, absolute_row, absolute_column, r, col);
    BATTZ(r, col, int16_t{14}, int16_t{-2});
    int16_t position[4] = {static_cast<int16_t>(mouse_row - 1), columns, static_cast<int16_t>(columns - 12), 0};
    const int16_t chosen = run_cad_box(c, position);
    BATTZ(r, col, int16_t{14}, int16_t{-2});
    if (before > 0) BFENAKT(int16_t{2}, before);
    key = chosen;
    return chosen;
}

// A mouse button with the trigger code (message 21): the box opens centred
// on the mouse cell. 1 with the chosen code in the key, 9 without a choice.
int16_t cad_menu_button(CadMenu& c, int16_t& key) {
    if (key != c.trigger || c.sub <= 0) return 0;
    int16_t mouse_row = 0, mouse_column = 0;
    MZPOS(int16_t{0}, mouse_row, mouse_column);
    int16_t size[2] = {0, 0}, none = 0;
    POZ_CALL(msg::kSubSize, c.sub, size, &none);
    const int16_t row = static_cast<int16_t>(std::max(mouse_row - size[0] / 2, 0));
    const int16_t column = static_cast<int16_t>(std::max(mouse_column - size[1] / 2, 0));
    int16_t position[4] = {row, column, column, 0};
    const int16_t chosen = run_cad_box(c, position);
    if (chosen == 0) return 9;
    key = chosen;
    return 1;
}

int32_t cad_handler(const int16_t& message, void* record, void* a, void* b) {
    CadMenu& c = *static_cast<CadMenu*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&c) + sizeof(screen::PozHeader), 0,
                        sizeof c - sizeof(screen::PozHeader));
            std::memcpy(c.name, "CAE_UMEN", 8);
            return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(CadMenu));
        case screen::kPozMsgDeleted:
            if (c.sub > 0) delete_sub(c.sub);
            c.sub = 0;
            return 0;
        case msg::kCadButton: return cad_menu_button(c, *static_cast<int16_t*>(a));
        case msg::kCadMenu: return cad_menu_key(c, *static_cast<int16_t*>(a));
        // PME_MARK and PME_DEL reach this object with the bar's arguments
        // (operation and code, or the code alone): the sub-menu wants its
        // record of flag word and code.
        case msg::kCadMark: {
            int16_t rec[2] = {0, *static_cast<int16_t*>(b)};
            int16_t operation = *static_cast<int16_t*>(a);
            POZ_CALL(msg::kSubEntry, c.sub, rec, &operation);
            return rec[0];
        }
        case msg::kCadDelete: {
            int16_t rec[2] = {0, *static_cast<int16_t*>(a)};
            int16_t remove = msg::kSubDelete;
            return POZ_CALL(msg::kSubEntry, c.sub, rec, &remove);
        }
        case msg::kCadInsert: return POZ_CALL(msg::kSubInsert, c.sub, a, b);
        case msg::kCadChange: return POZ_CALL(msg::kSubChange, c.sub, a, b);
        case msg::kCadEndCode: return POZ_CALL(msg::kSubEndCode, c.sub, a, b);
        default: return 0;
    }
}

// A CAD sub-menu object whose sub-menu `make` creates in the object's window.
template <typename Make>
int16_t cad_menu_of(int16_t trigger, int16_t prompt, Make make) {
    const PozHandler h = cad_handler;
    const int16_t reserved = 0, flags = 0x0003, window = 0, size = sizeof(CadMenu);
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto& c = *from_addr<CadMenu>(at);
    c.trigger = trigger;
    c.prompt = prompt;
    c.sub = make(c.head.window);
    if (c.sub <= 0) {
        const int16_t failed = c.sub;
        c.sub = 0;
        POZ_LOE(handle);
        return failed < 0 ? failed : int16_t{-1};
    }
    return handle;
}

}  // namespace

int16_t new_cad_menu(int16_t trigger, int16_t text, int16_t prompt) {
    return cad_menu_of(trigger, prompt, [text](int16_t window) { return new_submenu(1, window, text); });
}

int16_t choose_cad_items(const std::vector<std::pair<int16_t, std::string>>& items, int16_t trigger, int16_t prompt) {
    const int16_t handle =
        cad_menu_of(trigger, prompt, [&items](int16_t window) { return items_submenu(items, 1, window); });
    if (handle <= 0) return 0;
    int16_t key = trigger, none = 0;
    const auto chosen = static_cast<int16_t>(POZ_CALL(msg::kCadMenu, handle, &key, &none));
    POZ_LOE(handle);
    return chosen;
}

}  // namespace velk::menus
