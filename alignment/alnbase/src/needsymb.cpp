// Routines of libraries that would import this one back, bound by index
// when first needed: a library table, a routine table, and one module
// handle per library (-1: never loaded).
#include <array>

#include "alnbase/ax.h"
#include "filesys/dll.h"
#include "internal.h"

namespace alnbase {
namespace {

constexpr std::array<const char*, 4> kLibraries = {"_ALNDRAW.DLL", "_SITELIB.DLL", "_PTBASE.DLL", "_PTMGR.DLL"};
constexpr std::array<const char*, 15> kRoutines = {"AWAHL",    "AXZ_STWAHL", "AXZ_STABST", "AXZ_MARK",    "AXZ_FLAG",
                                                   "PKFKSU",   "KON_ACHS",   "LPD_STA",    "LP_PKTINF32", "PKTRDI",
                                                   "PKT_LIST", "FSCH_LPFEN", "FSCH_OBJ",   "PKFMSK",      "ZEI_MEN"};

// Sixty-four bits let a full unsigned 32-bit handle stay positive beside the -1 marker.
std::array<int64_t, 4> g_modules = {-1, -1, -1, -1};

}  // namespace

void reset_bindings() {
    for (int64_t& m : g_modules)
        if (m > 0) DLL_FREE(static_cast<uint32_t>(m));
    g_modules = {-1, -1, -1, -1};
}

}  // namespace alnbase

using namespace alnbase;

// Mode 0 loads the library if needed and returns the routine's address as a signed integer; mode 1
// unloads it and ignores the routine number.
int32_t NEEDSYMB(const int16_t& mode, const int16_t& library, const int16_t& routine) {
    if (mode != 0 && mode != 1) return -1;
    if (library < 1 || library > 4) return -7;
    int64_t& module = g_modules[static_cast<size_t>(library - 1)];
    if (mode == 1) {
        if (module <= 0) return -6;
        // A failed free leaves the handle in its slot, so the library still counts as loaded.
        if (DLL_FREE(static_cast<uint32_t>(module)) != 0) return -4;
        module = -1;
        return 0;
    }
    // A failed load leaves 0 in the slot, which counts as unloaded like -1, so the next call tries
    // again.
    if (module <= 0) {
        std::string name = kLibraries[static_cast<size_t>(library - 1)];
        const int16_t zero = 0;
        module = DLL_LOAD(zero, name.data(), static_cast<int32_t>(name.size()));
        if (module == 0) return -2;
    }
    // Checked only after loading, so -5 still leaves the library loaded.
    if (routine < 1 || routine > 15) return -5;
    // Both numbers are 1-based and independent: library 2 with routine 3 looks up AXZ_STABST in
    // _SITELIB.DLL.
    std::string name = kRoutines[static_cast<size_t>(routine - 1)];
    const int16_t zero = 0;
    const uint32_t lib = static_cast<uint32_t>(module);
    const uint32_t address = DLL_ROUTINE(zero, lib, name.data(), static_cast<int32_t>(name.size()));
    if (address == 0) return -3;
    return static_cast<int32_t>(address);
}
