// A menu on a level of its own that says whether the level stood.
#pragma once

#include <cstdint>

#include "cad/menus.h"

namespace sitelib::interact {

// Shows the menu of the text on a new level, as CMENU does; false when the
// level could not be made (short memory): the caller's menu is then as it
// was and must not be taken back with CMENUR.
inline bool menu_level(int16_t text) {
    if (CAM_EBENE() <= 0) return false;
    CAM_EINLES(text);
    CAM_AUFT(int16_t{0});
    CAM_ANZEIG(int16_t{1});
    return true;
}

}  // namespace sitelib::interact
