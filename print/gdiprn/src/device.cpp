// The printer device's entry points used by the list printing. No printer
// job can be opened yet: the job state is "none", profiles are read from
// the configuration only as far as their count tells that none exist, and
// text output fails without a job. The copy count is kept as given.
#include "gdiprn/device.h"

#include <cstring>

namespace {

constexpr int16_t kBadOperation = -2701;
constexpr int16_t kNoProfiles = -2708;
constexpr int16_t kBadNumber = -2712;

int16_t g_copies = 1;

}  // namespace

VELK_EXPORT int16_t DRU_SETCOPIES(const int16_t& operation, const int16_t& count) {
    switch (operation) {
        case 1: g_copies = count; return g_copies;
        case 0: return g_copies;
        case -1: g_copies = 1; return g_copies;
        default: return kBadOperation;
    }
}

VELK_EXPORT int16_t DRU_JOBRUNNING() { return 0; }

VELK_EXPORT int16_t DRU_GETTYP(const int16_t& profile, void* record) {
    if (profile < 1) return kBadNumber;
    if (record != nullptr) std::memset(record, 0, gdiprn::kProfileSize);
    // Profiles themselves are not read yet: a store that holds none is the
    // only answer given.
    return kNoProfiles;
}

VELK_EXPORT int16_t DRU_TEXT(const int16_t&, const int16_t&, const char*, int32_t, const int16_t&, const int16_t&,
                             const int16_t&) {
    return -1;
}
VELK_EXPORT int16_t DRU_RAND() { return -1; }
VELK_EXPORT int16_t DRU_FONT(const int16_t&, const int16_t&, const int16_t&) { return -1; }
VELK_EXPORT int16_t DRU_BL_END() { return -1; }
VELK_EXPORT int16_t DRU_END() { return -1; }

namespace gdiprn {
void reset_device() { g_copies = 1; }
}  // namespace gdiprn
