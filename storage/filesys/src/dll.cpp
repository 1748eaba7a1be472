// Binding libraries by name over the platform loader, and starting programs
// with an argument vector.
#include "filesys/dll.h"

#include <string>

#include "fs_internal.h"
#include "platform/loader.h"
#include "platform/process.h"

using namespace filesys;

namespace {
constexpr size_t kMaxLibraryPath = 267;
}

uint32_t DLL_LOAD(const int16_t& mode, char* name, int32_t name_len) {
    if (mode != 0) return 0;
    const std::string n = arg_text(name, name_len);
    if (n.empty()) return 0;
    const std::string path = start_dir() + n;
    if (path.size() > kMaxLibraryPath) return 0;
    int error = 0;
    return velk::to_addr(plat::lib_load(host_form(path), error));
}

uint32_t DLL_ROUTINE(const int16_t& mode, const uint32_t& library, char* name, int32_t name_len) {
    if (mode != 0 || library == 0) return 0;
    const std::string n = arg_text(name, name_len);
    return velk::to_addr(plat::lib_routine(velk::from_addr(library), n.c_str()));
}

int16_t DLL_FREE(const uint32_t& library) { return plat::lib_release(velk::from_addr(library)) ? 0 : -1; }

uint32_t DLL_NAME(const int16_t& mode, char* name, int32_t name_len) {
    if (mode != 0) return 0;
    const std::string n = arg_text(name, name_len);
    if (n.empty()) return 0;
    return velk::to_addr(plat::lib_find_loaded(host_form(n)));
}

int16_t _LOADEXE(int32_t wait, char* command_line, int32_t command_line_len) {
    const std::vector<std::string> argv = plat::split_command_line(arg_text(command_line, command_line_len));
    if (argv.empty()) return static_cast<int16_t>(-2);
    return static_cast<int16_t>(plat::process_start(argv, wait == 0));
}
