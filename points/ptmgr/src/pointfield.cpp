// The marked-point field of a caller without height and code: two real fields
// of 12 characters with 3 decimals, easting and northing, driven as one
// object bound to two consecutive mask fields; every message for a field
// goes to the part that edits it.
#include "ptmgr/pointfield.h"
#include "ptmgr_internal.h"

#include <cstring>
#include <new>

#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/messages.h"

namespace {

// Ties two edit objects to two mask fields: index i in parts and fields belongs together, and a
// part of 0 or less counts as absent.
struct PointField {
    screen::PozHeader poz;
    int16_t parts[2];
    int16_t fields[2];
    // Holds the handle of a part, not its index; 0 until message 120 has reached a part.
    int16_t current;
};

int16_t field_of(const void* b) { return b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0}; }

int32_t point_field(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(PointField));
    auto* r = static_cast<PointField*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            // The value-initialisation below clears the whole record, header included, so the
            // header is saved first and put back.
            const screen::PozHeader poz = r->poz;
            new (r) PointField{};
            r->poz = poz;
            return 0;
        }
        case screen::kPozMsgDeleted:
            for (int16_t& p : r->parts)
                if (p > 0) POZ_LOE(p), p = 0;
            return 0;
        // Keys follow the current part and ignore the field number in b.
        case velk::msg::kFldKey: return r->current > 0 ? POZ_CALL(message, r->current, a, b) : 0;
        default: break;
    }
    for (int i = 0; i < 2; ++i) {
        // A null b reads as field 0.
        if (r->fields[i] != field_of(b) || r->parts[i] <= 0) continue;
        if (message == 120) r->current = r->parts[i];
        return POZ_CALL(message, r->parts[i], a, b);
    }
    return 0;
}

}  // namespace

int16_t ptmgr::coordinate_pair(const velk::addr32_t& easting, const velk::addr32_t& northing,
                               const velk::addr32_t& index, const int16_t& first) {
    // Cleared before anything can fail, so the caller finds 0 there on error returns too.
    if (index != 0) std::memset(velk::from_addr(index), 0, sizeof(int32_t));
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, point_field, int16_t{2}, zero, zero);
    if (handle <= 0) return handle;
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* r = static_cast<PointField*>(velk::from_addr(at));
    const velk::addr32_t values[2] = {easting, northing};
    const int16_t width = 12, decimals = 3, size = 8, options = velk::edit::kEnabled | velk::edit::kSelectAll;
    for (int i = 0; i < 2; ++i) {
        // With first = 20 the easting gets field 20 and the northing 21.
        r->fields[i] = static_cast<int16_t>(first + i);
        r->parts[i] = EDT_REAL(zero, width, decimals, options, values[i], size, r->fields[i]);
        if (r->parts[i] <= 0) {
            // Kept before the slot is zeroed; deleting the pair object then leaves its handler to
            // release an easting part already made.
            const int16_t failed = r->parts[i];
            r->parts[i] = 0;
            POZ_LOE(handle);
            // A part handle of 0 becomes -1, so this failure is negative in every case.
            return failed < 0 ? failed : int16_t{-1};
        }
    }
    return handle;
}
