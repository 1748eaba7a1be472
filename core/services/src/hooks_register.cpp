// Hooks of the core services that this library fills itself when it is
// loaded: the module switch reaches the program control block and the
// program table, and chainages follow the project's station notation.
// The switch's CAD menu path, key wait, sub-menu, dialog and redraw stay
// unset until their libraries register them (over core_services()).
#include <cstring>
#include <string>

#include "velk/exec.h"
#include "velk/exec_info.h"
#include "velk/modswitch.h"
#include "velk/numfmt.h"
#include "velk/progtab.h"

namespace velk::modswitch {
namespace {

// Library file names of the program table: "NAME.DLL" and its NUL.
constexpr int kFileField = 14;

int16_t program_file(int16_t number, std::string& file) {
    char field[kFileField];
    std::memset(field, ' ', sizeof field);
    int16_t found = 0, flags = 0;
    const int16_t by_number = 0;
    const int16_t rc = EXEC_TAB(by_number, number, found, flags, field, sizeof field);
    if (rc != 0) return rc;
    file.assign(field, strnlen(field, sizeof field));
    return 0;
}

int16_t program_info(int16_t mode, int16_t number) { return EXEC_INFO(mode, number); }

int16_t request(int16_t action, int16_t number) { return EXEC_PROG(action, number); }

int16_t request_by_name(int16_t option, int16_t action, const std::string& file) {
    return EXEC_NPROG(option, action, file.data(), static_cast<int32_t>(file.size()));
}

int16_t start_code() {
    int16_t param = 0;
    return EXECPI(param);
}

}  // namespace

Services core_services() {
    Services s;
    s.program_file = program_file;
    s.program_info = program_info;
    s.request = request;
    s.request_by_name = request_by_name;
    s.start_code = start_code;
    return s;
}

}  // namespace velk::modswitch

namespace {

// Project flag bit 2 chooses the hectometre notation.
bool hectometre_stations() {
    const int16_t bit = 2;
    return PRFLAG(bit) == 1;
}

struct RegisterCoreHooks {
    RegisterCoreHooks() {
        velk::modswitch::set_services(velk::modswitch::core_services());
        velk::numfmt::set_station_switch(hectometre_stations);
    }
    ~RegisterCoreHooks() {
        velk::modswitch::set_services({});
        velk::numfmt::set_station_switch(nullptr);
    }
};
const RegisterCoreHooks g_core_hooks;

}  // namespace
