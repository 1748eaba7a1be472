// Hooks of the core services that this library fills itself when it is
// loaded: chainages follow the project's station notation. (The module
// switch reaches the program control block and program table by default.)
#include "velk/exec_info.h"
#include "velk/numfmt.h"

namespace {

// Project flag bit 2 chooses the hectometre notation.
bool hectometre_stations() {
    const int16_t bit = 2;
    return PRFLAG(bit) == 1;
}

struct RegisterCoreHooks {
    RegisterCoreHooks() { velk::numfmt::set_station_switch(hectometre_stations); }
    ~RegisterCoreHooks() { velk::numfmt::set_station_switch(nullptr); }
};
const RegisterCoreHooks g_core_hooks;

}  // namespace
