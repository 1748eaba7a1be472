// Loader over dlopen/dlsym. Lazy binding keeps back edges of link cycles
// unresolved until their first call; global scope lets them resolve at all.
#include "platform/loader.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/paths.h"

namespace plat {
namespace {
thread_local std::string g_last_error;

int classify(const char* msg) {
    if (msg == nullptr) return kErrModuleNotFound;
    if (std::strstr(msg, "undefined symbol") != nullptr) return kErrProcNotFound;
    if (std::strstr(msg, "wrong ELF class") != nullptr || std::strstr(msg, "invalid ELF header") != nullptr ||
        std::strstr(msg, "file too short") != nullptr)
        return kErrBadFormat;
    return kErrModuleNotFound;
}
}  // namespace

LibHandle lib_load(const std::string& path, int& error) {
    error = 0;
    const std::string host = to_host_path(path);
    void* h = dlopen(host.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (h == nullptr) {
        const char* msg = dlerror();
        g_last_error = msg ? msg : "";
        error = classify(msg);
    }
    return h;
}

void* lib_routine(LibHandle lib, const char* name) {
    if (lib == nullptr || name == nullptr) return nullptr;
    dlerror();
    return dlsym(lib, name);
}

bool lib_release(LibHandle lib) { return lib != nullptr && dlclose(lib) == 0; }

LibHandle lib_find_loaded(const std::string& path) {
    const std::string host = to_host_path(path);
    void* h = dlopen(host.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_GLOBAL);
    // Finding takes no reference of its own: the library stays loaded by
    // whoever loaded it.
    if (h != nullptr) dlclose(h);
    return h;
}

std::string lib_last_error() { return g_last_error; }

}  // namespace plat
