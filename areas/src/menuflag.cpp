// The area menu flag, one byte of static state of the area library.
#include "flaeche/menuflag.h"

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
