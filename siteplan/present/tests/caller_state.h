// What a command must give back to its caller on every way out: the
// windows and the active one, the help page, the construction group and
// colours and the greying of the CAD menu.
#pragma once

#include <cstdint>
#include <string>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "screen/window.h"
#include "velk/help.h"

namespace present_test {

struct CallerState {
    int16_t windows = 0, active = 0, help = 0, group = 0, colour1 = 0, colour2 = 0;
    int32_t menu = 0;

    static CallerState now() {
        CallerState s;
        s.windows = screen::window_count();
        s.active = BFENAKT(int16_t{0}, int16_t{0});
        s.help = IHILFE(int16_t{0});
        IHILFE(s.help);
        s.group = KON_GRUPP(int16_t{0});
        KON_GRUPP(s.group);
        KON_FARBEN(int16_t{0}, s.colour1, s.colour2);
        s.menu = CADINFO(int16_t{201});
        return s;
    }
    bool operator==(const CallerState& o) const {
        return windows == o.windows && active == o.active && help == o.help && group == o.group &&
               colour1 == o.colour1 && colour2 == o.colour2 && menu == o.menu;
    }
    std::string shown() const {
        return std::to_string(windows) + " windows, active " + std::to_string(active) + ", help " +
               std::to_string(help) + ", group " + std::to_string(group) + ", colours " + std::to_string(colour1) +
               "/" + std::to_string(colour2) + ", menu " + std::to_string(menu);
    }
};

}  // namespace present_test
