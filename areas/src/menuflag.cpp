// The area menu flag, one byte of static state of the area library.
#include "flaeche/menuflag.h"

#include "sitelib/settings.h"

namespace flaeche {
namespace {

uint8_t g_menu_flag = 0;

}  // namespace

void menuflag_reset() { g_menu_flag = 0; }

}  // namespace flaeche

void FLB_MEN_FLG(const int16_t& mode, uint8_t& flag) {
    if (mode == 1)
        flag = flaeche::g_menu_flag;
    else if (mode == 2)
        flaeche::g_menu_flag = flag;
}

namespace {
// The site-plan settings keep the flag in their project record.
[[gnu::constructor]] void offer_menu_flag() { sitelib::set_area_flag_access(FLB_MEN_FLG); }
}  // namespace
