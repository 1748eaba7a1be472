// A click on a button of code 10001 ("neu darstellen" of the CAD menus)
// while a mask waits: at the first wait of a window above those open when
// armed, the button is put on the window's title row, in the key-field
// table of its group, and a press and a release over it are posted to the
// window. The mask then ends with that code, as with any key from 10000 up.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/window.h"

namespace ptmgr_test {

struct ForeignButton {
    int16_t below = -1;  // windows open when armed; -1: not armed
    bool clicked = false;
};

inline ForeignButton& foreign_button() {
    static ForeignButton b;
    return b;
}

inline int32_t foreign_button_object(const int16_t& message, void*, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(screen::PozHeader);
    ForeignButton& b = foreign_button();
    if (message != screen::kInpMsgStart || b.below < 0 || b.clicked || screen::window_count() <= b.below) return 0;
    const WindowRecord& w = *screen::window_at(screen::window_count());
    const int16_t row = static_cast<int16_t>(w.top + 1), column = static_cast<int16_t>(w.left + 2);
    if (TASTDEF(int16_t{0}, row, column, int16_t{1}, int16_t{4}, int16_t{10001}) <= 0) return 0;
    b.clicked = true;
    for (auto kind : {plat::InputEvent::Kind::kButtonDown, plat::InputEvent::Kind::kButtonUp}) {
        plat::InputEvent ev;
        ev.kind = kind;
        ev.button = 1;
        ev.x = (column + 1) * 8 + 4;
        ev.y = row * 16 + 8;
        plat::display_post_event(ev);
    }
    return 0;
}

}  // namespace ptmgr_test
