// Binding libraries by name over the platform loader, and starting programs
// with an argument vector.
#include "filesys/dll.h"

#include <map>
#include <mutex>
#include <string>

#include "fs_internal.h"
#include "platform/loader.h"
#include "platform/process.h"

using namespace filesys;

namespace {
constexpr size_t kMaxLibraryPath = 267;

// The handles given out. A handle goes to the loader only while it names a
// loaded library: one of ours holds references (loads minus frees), one
// found by name is looked up again under that name, since whoever loaded
// it may have released it.
struct Handles {
    std::mutex lock;
    std::map<uint32_t, int> loaded;
    std::map<uint32_t, std::string> found;
};

Handles& handles() {
    static Handles h;
    return h;
}

bool live(Handles& h, uint32_t library) {
    if (library == 0) return false;
    if (h.loaded.count(library) != 0) return true;
    const auto f = h.found.find(library);
    if (f == h.found.end()) return false;
    if (velk::to_addr(plat::lib_find_loaded(f->second)) == library) return true;
    h.found.erase(f);
    return false;
}
}  // namespace

uint32_t DLL_LOAD(const int16_t& mode, char* name, int32_t name_len) {
    if (mode != 0) return 0;
    const std::string n = arg_text(name, name_len);
    if (n.empty()) return 0;
    const std::string path = start_dir() + n;
    if (path.size() > kMaxLibraryPath) return 0;
    int error = 0;
    const uint32_t library = velk::to_addr(plat::lib_load(host_form(path), error));
    if (library != 0) {
        Handles& h = handles();
        std::lock_guard<std::mutex> guard(h.lock);
        ++h.loaded[library];
    }
    return library;
}

uint32_t DLL_ROUTINE(const int16_t& mode, const uint32_t& library, char* name, int32_t name_len) {
    if (mode != 0 || library == 0) return 0;
    const std::string n = arg_text(name, name_len);
    Handles& h = handles();
    std::lock_guard<std::mutex> guard(h.lock);
    if (!live(h, library)) return 0;
    return velk::to_addr(plat::lib_routine(velk::from_addr(library), n.c_str()));
}

int16_t DLL_FREE(const uint32_t& library) {
    Handles& h = handles();
    std::lock_guard<std::mutex> guard(h.lock);
    // Only a reference we took is given back.
    const auto l = h.loaded.find(library);
    if (l == h.loaded.end()) return -1;
    if (!plat::lib_release(velk::from_addr(library))) return -1;
    if (--l->second == 0) h.loaded.erase(l);
    return 0;
}

uint32_t DLL_NAME(const int16_t& mode, char* name, int32_t name_len) {
    if (mode != 0) return 0;
    const std::string n = arg_text(name, name_len);
    if (n.empty()) return 0;
    const std::string host = host_form(n);
    const uint32_t library = velk::to_addr(plat::lib_find_loaded(host));
    if (library != 0) {
        Handles& h = handles();
        std::lock_guard<std::mutex> guard(h.lock);
        h.found[library] = host;
    }
    return library;
}

int16_t _LOADEXE(int32_t wait, char* command_line, int32_t command_line_len) {
    const std::vector<std::string> argv = plat::split_command_line(arg_text(command_line, command_line_len));
    if (argv.empty()) return static_cast<int16_t>(-2);
    return static_cast<int16_t>(plat::process_start(argv, wait == 0));
}
