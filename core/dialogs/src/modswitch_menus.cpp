// The module switch's sub-menu is a pull-down sub-menu of the dialogs.
#include "velk/menus.h"
#include "velk/modswitch.h"

namespace {

int16_t choose(const std::vector<std::pair<int16_t, std::string>>& items, int16_t a, int16_t b) {
    return velk::menus::choose_items(items, a, b);
}

struct Register {
    Register() { velk::modswitch::set_choose_hook(choose); }
} g_register;

}  // namespace
