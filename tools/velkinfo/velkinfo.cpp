// velkinfo: loads every library of the system from one folder, as the
// launcher will, and prints each one's version and date through its version
// routine. The furthest end-to-end path until the converter runs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/loader.h"
#include "velk_manifest.h"

namespace {
using VersRoutine = void (*)(char*, int32_t, const int16_t&);
}

// Takes the folder from the first argument, or the built-in one without it. The exit status is 0
// only when no library failed; one without a version routine is not a failure.
int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : velk_manifest::kBinDir;
    std::printf("Loading the %d libraries of the system from %s\n\n", velk_manifest::kCount, dir.c_str());
    std::printf("%-14s %-16s %-10s %-10s\n", "Library", "Routine", "Version", "Date");
    int failures = 0;
    std::vector<plat::LibHandle> loaded;
    for (const auto& d : velk_manifest::kDeliverables) {
        int err = 0;
        plat::LibHandle h = plat::lib_load(dir + "/" + d.file, err);
        if (h == nullptr) {
            std::printf("%-14s load error %d: %s\n", d.file, err, plat::lib_last_error().c_str());
            ++failures;
            continue;
        }
        // Noted before the routine is looked up, so a library whose routine is missing is released
        // at the end too.
        loaded.push_back(h);
        if (d.routine[0] == '\0') {
            std::printf("%-14s %-16s \"%.8s\" (no version routine)\n", d.file, "-", d.version);
            continue;
        }
        auto vers = reinterpret_cast<VersRoutine>(plat::lib_routine(h, d.routine));
        if (vers == nullptr) {
            std::printf("%-14s routine %s missing\n", d.file, d.routine);
            ++failures;
            continue;
        }
        // The buffers have no room for a NUL after eight characters; the %.8s below stops at eight
        // and needs none.
        char version[8], date[8];
        const int16_t m0 = 0, m1 = 1;
        vers(version, 8, m0);
        vers(date, 8, m1);
        std::printf("%-14s %-16s \"%.8s\" \"%.8s\"\n", d.file, d.routine, version, date);
    }
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) plat::lib_release(*it);
    // Each failing library adds exactly one to failures, as both error branches continue, so the
    // difference is the number that succeeded.
    std::printf("\n%d of %d libraries loaded and answered.\n", velk_manifest::kCount - failures, velk_manifest::kCount);
    return failures == 0 ? 0 : 1;
}
