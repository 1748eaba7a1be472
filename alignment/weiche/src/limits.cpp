// Design limit records: one 64-byte record per kind of track in the
// project items 10620 to 10630, keyed by the kind at offset 2.
#include <cstring>

#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/texts.h"
#include "weiche/session.h"

namespace {

constexpr int16_t kProjectConfig = 2;
constexpr int16_t kFirstItem = 10620;
constexpr int16_t kLastItem = 10630;
constexpr int kRecord = 64;

const float kKind1[11] = {160.0f, 20.0f, 8.0f, 12.0f, 6.0f, 12.0f, 20.0f, 290.0f, 4.0f, 4.5f, 6.0f};
const float kOther[14] = {0.2094395f, 10.0f, 0.0017453290f, 350.0f, 600.0f, 580.0f, 1.5f,
                          1.5f,       -0.6f, 1.2f,          0.5f,   0.5f,   0.5f,   1.0f};

}  // namespace

int16_t GRZ_INI(const int16_t& textno, const int16_t& kind, void* record) {
    auto* r = static_cast<uint8_t*>(record);
    std::memset(r, 0, kRecord);
    velk::put_le16(r, 2);
    velk::put_le16(r + 2, static_cast<uint16_t>(kind));
    const int n = kind == 1 ? 11 : 14;
    if (textno <= 0) {
        const float* v = kind == 1 ? kKind1 : kOther;
        for (int i = 0; i < n; ++i) velk::put_f32(r + 4 + 4 * i, v[i]);
    } else {
        uint8_t values[56] = {};
        PTX_LESB(textno, int16_t{0}, values, static_cast<int16_t>(4 * n));
        std::memcpy(r + 4, values, static_cast<size_t>(4 * n));
    }
    return 0;
}

int16_t GRZ_RW(const int16_t& mode, const int16_t& textno, const int16_t& kind, void* record) {
    const bool opened = CNFAUF(int16_t{kProjectConfig + 4}) <= 0;
    if (opened && CNFAUF(kProjectConfig) <= 0) return -1;
    int16_t item = kFirstItem;
    bool found = false, free_item = false;
    uint8_t stored[kRecord];
    for (; item <= kLastItem; ++item) {
        std::memset(stored, 0, sizeof stored);
        const int16_t got = CNFLES(kProjectConfig, item, stored, int16_t{kRecord});
        if (got == 0) {
            if (item == kFirstItem) {
                // The defaults in the first item: a write that fails leaves
                // it free, as it was, and is told when this call writes.
                uint8_t fresh[kRecord];
                (void)GRZ_INI(textno, kind, fresh);  // fills the defaults: always 0
                // Defaults only, nothing the user entered: the item stays
                // free and the next call makes them again; a read answers
                // -2 either way.
                (void)CNFSHR(kProjectConfig, item, fresh, int16_t{kRecord});
            }
            free_item = true;
            break;
        }
        // An item that cannot be read or is too short for its kind is kept
        // as it is: it is never taken for a free one.
        if (got >= 4 && velk::get_i16(stored + 2) == kind) {
            found = true;
            break;
        }
    }
    int16_t result = 0;
    if (mode == 0) {
        if (found)
            std::memcpy(record, stored, kRecord);
        else
            result = -2;
    } else if ((mode & 1) != 0 && (!found || (mode & 2) == 0)) {
        if (!found && !free_item) {
            result = -3;
        } else {
            velk::put_le16(static_cast<uint8_t*>(record) + 2, static_cast<uint16_t>(kind));
            // A record the project file did not take is not written.
            if (CNFSHR(kProjectConfig, item, record, int16_t{kRecord}) < 0) result = -1;
        }
    }
    // A close that fails after a write has not stored it.
    if (opened && CNFZU(kProjectConfig) < 0 && (mode & 1) != 0 && result == 0) result = -1;
    return result;
}
