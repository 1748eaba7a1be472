// Binding libraries by name over the platform loader, and starting programs
// with an argument vector.
#include "filesys/dll.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

#include "filesys/fileio.h"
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

// Memory refused on the way is "not available" (0, -1, -8 for a program):
// nothing loaded is kept without its reference counted.
uint32_t DLL_LOAD(const int16_t& mode, char* name, int32_t name_len) try {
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
        try {
            ++h.loaded[library];
        } catch (const std::bad_alloc&) {
            // Not counted, so not handed out: the load's reference goes back.
            (void)plat::lib_release(velk::from_addr(library));  // a release refused leaves it loaded, nothing lost
            return 0;
        }
    }
    return library;
} catch (const std::bad_alloc&) {
    return 0;
}

uint32_t DLL_ROUTINE(const int16_t& mode, const uint32_t& library, char* name, int32_t name_len) try {
    if (mode != 0 || library == 0) return 0;
    const std::string n = arg_text(name, name_len);
    Handles& h = handles();
    std::lock_guard<std::mutex> guard(h.lock);
    if (!live(h, library)) return 0;
    return velk::to_addr(plat::lib_routine(velk::from_addr(library), n.c_str()));
} catch (const std::bad_alloc&) {
    return 0;
}

int16_t DLL_FREE(const uint32_t& library) try {
    Handles& h = handles();
    std::lock_guard<std::mutex> guard(h.lock);
    // Only a reference we took is given back.
    const auto l = h.loaded.find(library);
    if (l == h.loaded.end()) return -1;
    if (!plat::lib_release(velk::from_addr(library))) return -1;
    if (--l->second == 0) h.loaded.erase(l);
    return 0;
} catch (const std::bad_alloc&) {
    return -1;
}

uint32_t DLL_NAME(const int16_t& mode, char* name, int32_t name_len) try {
    if (mode != 0) return 0;
    const std::string n = arg_text(name, name_len);
    if (n.empty()) return 0;
    const std::string host = host_form(n);
    const uint32_t library = velk::to_addr(plat::lib_find_loaded(host));
    if (library != 0) {
        Handles& h = handles();
        std::lock_guard<std::mutex> guard(h.lock);
        h.found[library] = host;  // refused: not recorded, so not handed out
    }
    return library;
} catch (const std::bad_alloc&) {
    return 0;
}

int16_t _LOADEXE(int32_t wait, char* command_line, int32_t command_line_len) try {
    const std::vector<std::string> argv = plat::split_command_line(arg_text(command_line, command_line_len));
    if (argv.empty()) return static_cast<int16_t>(-2);
    return static_cast<int16_t>(plat::process_start(argv, wait == 0));
} catch (const std::bad_alloc&) {
    return filesys::kRefused;
}
