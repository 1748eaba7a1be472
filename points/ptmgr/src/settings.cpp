// Settings records of point management and the settings masks of the
// deviation limits and the store check. A record is read with room to
// spare, so that one stored longer than its length counts as another
// length and is replaced by the defaults like a missing one.
#include "ptmgr/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "cad/menus.h"
#include "ptmgr_internal.h"
#include "settings_mask.h"
#include "velk/choice.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/flags.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace ptmgr {
namespace {

constexpr int16_t kProjectFile = 2;

struct Layout {
    int16_t record, version, length, defaults;
};
constexpr Layout kChange{11507, 2, 256, 7288};
constexpr Layout kLimits{11508, 1, 128, 7298};
constexpr Layout kMerge{11509, 7, 128, 7308};
constexpr Layout kStoreCheck{11510, 1, 128, 7447};

constexpr int16_t kLimitsMask = 7295, kLimitsPrompt = 7297, kLimitsAnchor = 130;
constexpr int16_t kStoreMask = 7445, kStorePrompt = 7446, kStoreAnchor = 115;
constexpr size_t kLastSection = 52;

// The limit fields' bounds (the fields keep their addresses).
const double g_lowest_limit = 0.0001, g_highest_limit = 1000.0;

int16_t read(const Layout& l, void* buffer) {
    const int16_t mode = 0;
    return PVW_CNF_LES(mode, l.version, l.record, l.defaults, l.length, velk::to_addr(buffer));
}

int16_t write(const Layout& l, void* buffer) {
    const int16_t mode = 0;
    return PVW_CNF_SHR(mode, l.version, l.record, l.length, velk::to_addr(buffer));
}

int16_t eins(const Layout& l, int16_t mode, void* buffer) {
    if (buffer == nullptr) return -99;
    if (mode == 1) return read(l, buffer) == 0 ? int16_t{0} : int16_t{-99};
    if (mode == 2) return write(l, buffer) == 0 ? int16_t{0} : int16_t{-99};
    return -99;
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t PVW_CNF_LES(const int16_t& mode, const int16_t& version, const int16_t& record, const int16_t& defaults,
                    const int16_t& length, const velk::addr32_t& buffer) {
    if (mode != 0 || buffer == 0 || length <= 0) return -9;
    auto* out = velk::from_addr<uint8_t>(buffer);
    std::memset(out, 0, static_cast<size_t>(length));
    std::vector<uint8_t> stored;
    try {
        stored.assign(static_cast<size_t>(length) + 16, 0);
    } catch (const std::bad_alloc&) {
        return -9;  // not read: the record is never written over with the defaults
    }
    const int16_t room = static_cast<int16_t>(std::min<int32_t>(length + 16, 32767));
    const int16_t got = CNFLES(kProjectFile, record, stored.data(), room);
    if (got == length && velk::get_i16(stored.data()) == version) {
        std::memcpy(out, stored.data(), static_cast<size_t>(length));
        return 0;
    }
    const int16_t offset = 0;
    PTX_LESB(defaults, offset, out, length);
    // A record that is there but cannot be read is not missing: the caller
    // may work with the defaults, but they are never written over it.
    if (got < 0) return -9;
    // The defaults stand in the buffer; a record not stored gets them again
    // at the next read.
    (void)PVW_CNF_SHR(mode, version, record, length, buffer);
    return 0;
}

int16_t PVW_CNF_SHR(const int16_t& mode, const int16_t& version, const int16_t& record, const int16_t& length,
                    const velk::addr32_t& buffer) {
    if (mode != 0 || buffer == 0 || length <= 0) return -9;
    auto* r = velk::from_addr<uint8_t>(buffer);
    velk::put_le16(r, static_cast<uint16_t>(version));
    return CNFSHR(kProjectFile, record, r, length) == 0 ? int16_t{0} : int16_t{-9};
}

int16_t PVW_EINS_11507(const int16_t& mode, void* buffer) { return eins(kChange, mode, buffer); }
int16_t PVW_EINS_11508(const int16_t& mode, void* buffer) { return eins(kLimits, mode, buffer); }
int16_t PVW_EINS_11509(const int16_t& mode, void* buffer) { return eins(kMerge, mode, buffer); }

int16_t PBH_MSK_ABW(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t record[128];
    if (read(kLimits, record) != 0) return -9;
    struct Values {
        int16_t switches[5];
        double limits[5];
    } v{};
    for (int i = 0; i < 5; ++i) {
        v.switches[i] = velk::get_i16(record + 2 + 10 * i);
        v.limits[i] = velk::get_f64(record + 4 + 10 * i);
    }
    const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3};
    bool written = true;
    const int16_t answer = run_settings(
        kPlaceLimits, kLimitsMask, kLimitsAnchor, kLimitsPrompt,
        [&](int16_t mask) {
            const int16_t zero = 0, one = 1, on = velk::edit::kEnabled | velk::edit::kSelectAll;
            bool made = true;
            for (int16_t i = 0; i < 5; ++i) {
                const int16_t switch_field = static_cast<int16_t>(1 + 2 * i), limit_field = switch_field + 1;
                const int16_t yes_no = MAF_JANE(zero, velk::to_addr(&v.switches[i]), zero, zero);
                const int16_t limit =
                    EDT_REAL(zero, int16_t{12}, decimals, on, velk::to_addr(&v.limits[i]), int16_t{8}, zero);
                if (limit > 0) {
                    EDT_MIMA(int16_t{1}, velk::to_addr(&g_lowest_limit), zero, limit);
                    EDT_MIMA(int16_t{2}, velk::to_addr(&g_highest_limit), zero, limit);
                }
                const int16_t group =
                    MSK_TOGV(zero, yes_no, velk::to_addr(&v.switches[i]), int16_t{2}, one, one, switch_field);
                // Whatever was made is bound, so the mask deletes it with itself.
                if (group > 0) {
                    made = (limit <= 0 || MSK_TOGVFLD(zero, group, limit_field, limit) >= 0) && made;
                    made = MSK_FELD(one, group, switch_field, mask) >= 0 && made;
                } else {
                    if (yes_no > 0) MSK_FELD(one, yes_no, switch_field, mask);
                    made = false;
                }
                made = limit > 0 && MSK_FELD(one, limit, limit_field, mask) >= 0 && made;
            }
            // A mask short of a field would store what the user never saw:
            // it ends as one that could not be made.
            if (!made) throw std::bad_alloc();
        },
        [&] {
            uint8_t edited[128];
            std::memcpy(edited, record, sizeof edited);
            for (int i = 0; i < 5; ++i) {
                velk::put_le16(edited + 2 + 10 * i, static_cast<uint16_t>(v.switches[i]));
                velk::put_f64(edited + 4 + 10 * i, v.limits[i]);
            }
            // Changed limits start a new section of the point-save protocol,
            // which writes its header while the code's tens digit is 1.
            if (std::memcmp(edited, record, sizeof edited) != 0) {
                const int16_t last = velk::get_i16(edited + kLastSection);
                velk::put_le16(edited + kLastSection, static_cast<uint16_t>(10 + last % 10));
            }
            written = write(kLimits, edited) == 0;
            return int16_t{0};
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}

int16_t PBH_MSK_PSPEI(const int16_t& mode, const int16_t& sub_mode) {
    if (mode != 0 || sub_mode != 0) return -9;
    uint8_t record[128];
    if (read(kStoreCheck, record) != 0) return -9;
    int16_t check = velk::get_i16(record + 2);
    bool written = true;
    const int16_t answer = run_settings(
        kPlaceStore, kStoreMask, kStoreAnchor, kStorePrompt,
        [&](int16_t mask) {
            const int16_t zero = 0, one = 1;
            const int16_t yes_no = MAF_JANE(zero, velk::to_addr(&check), zero, zero);
            if (yes_no <= 0 || MSK_FELD(one, yes_no, one, mask) < 0) throw std::bad_alloc();
        },
        [&] {
            velk::put_le16(record + 2, static_cast<uint16_t>(check));
            written = write(kStoreCheck, record) == 0;
            return int16_t{0};
        });
    if (answer == 1 && !written) return settings_not_stored();
    return answer;
}

namespace ptmgr {
namespace {

constexpr Layout kCoordinateInput{11516, 3, 128, 7244};
constexpr Layout kHeightInput{11517, 3, 132, 7227};

// Mode 1 reads (defaults written back when the record is missing or of
// another version or length), mode 2 writes with the version.
int16_t input_record(const Layout& l, int16_t mode, void* buffer) {
    if (buffer == nullptr) return -99;
    auto* out = static_cast<uint8_t*>(buffer);
    if (mode == 2) return write(l, out) == 0 ? int16_t{0} : int16_t{-99};
    if (mode != 1) return -99;
    std::memset(out, 0, static_cast<size_t>(l.length));
    std::vector<uint8_t> stored;
    try {
        stored.assign(static_cast<size_t>(l.length) + 16, 0);
    } catch (const std::bad_alloc&) {
        return -99;  // not read: the record is never written over with the defaults
    }
    const int16_t got = CNFLES(kProjectFile, l.record, stored.data(), static_cast<int16_t>(stored.size()));
    if (got == l.length && velk::get_i16(stored.data()) == l.version) {
        std::memcpy(out, stored.data(), static_cast<size_t>(l.length));
        return 0;
    }
    if (PTX_LESB(l.defaults, int16_t{0}, out, l.length) <= 0) return -99;
    // Unreadable is not missing: the defaults only in the buffer.
    if (got < 0) return -99;
    return write(l, out) == 0 ? int16_t{0} : int16_t{-99};
}

}  // namespace
}  // namespace ptmgr

int16_t PVW_EINS_KOOR(const int16_t& mode, void* buffer) { return input_record(kCoordinateInput, mode, buffer); }
int16_t PVW_EINS_HOE(const int16_t& mode, void* buffer) { return input_record(kHeightInput, mode, buffer); }

int16_t PVW_NULLEN(const int16_t& mode, const int16_t& place, const velk::addr32_t& value) {
    if (mode != 0 || value == 0) return 0;
    const int p = place < 0 ? place + 1 : place;
    double v = velk::get_f64(velk::from_addr<uint8_t>(value));
    // Whole powers of ten divide and multiply exactly; 0.1 would not.
    const double scale = std::pow(10.0, std::abs(p));
    v = p >= 0 ? std::trunc(v / scale) * scale : std::trunc(v * scale) / scale;
    velk::put_f64(velk::from_addr<uint8_t>(value), v);
    return 0;
}
