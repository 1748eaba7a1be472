// A click on a line of the CAD menu, as the user chooses an item.
#pragma once

#include <gtest/gtest.h>

#include "../../../cad/tests/menu_fixture.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/keycodes.h"

namespace present_test {

// While the input waits, clicks the menu line that shows the item of the code.
inline cad_test::Step click_menu_line(int16_t code) {
    cad_test::Step s{-1, -1, 0};
    s.check = [code] {
        const int16_t slot = KENNSU(code);
        const cad::Layout L = cad::layout();
        for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
            if (cad::menu_row(r) != slot) continue;
            const int row = L.menu_rect[0] + r - 1, column = L.menu_rect[1] + 1;
            cad_test::steps().push_front(
                {static_cast<int16_t>(column * 8 + 4), static_cast<int16_t>(row * 16 + 8), screen::kCodeLeftButton});
            return;
        }
        ADD_FAILURE() << "no menu line with code " << code;
    };
    return s;
}

// While the input waits, presses the left button on the menu line of the
// item as a window event, which the wait then takes from the window.
inline cad_test::Step press_menu_line(int16_t code) {
    cad_test::Step s{-1, -1, cad_test::kWindowEvents};
    s.check = [code] {
        const int16_t slot = KENNSU(code);
        const cad::Layout L = cad::layout();
        for (int16_t r = 1; slot > 0 && r <= 150; ++r) {
            if (cad::menu_row(r) != slot) continue;
            plat::InputEvent ev;
            ev.kind = plat::InputEvent::Kind::kButtonDown;
            ev.button = 1;
            ev.x = (L.menu_rect[1] + 1) * 8 + 4;
            ev.y = (L.menu_rect[0] + r - 1) * 16 + 8;
            plat::display_post_event(ev);
            return;
        }
        ADD_FAILURE() << "no menu line with code " << code;
    };
    return s;
}

}  // namespace present_test
