// Headers filled from the project: the coordinate systems of a point file,
// the layer of a layer's file, and the mask that edits a system record.
#include <cstring>

#include "ptbase/pdb.h"
#include "ptmgr/korsys.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "sitelib/ascii.h"
#include "sitelib/layers.h"
#include "velk/abi.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/mask.h"

namespace {

constexpr int16_t kSystemMask = 2440;
constexpr int16_t kSystemButtons = 2441;
constexpr int16_t kButtonField = 10;

// Where the system mask was closed last; 1000 lets the mask pick its place.
int16_t g_mask_x = 1000, g_mask_y = 1000;

// A system of the table as a header record: names, kind and remark when
// the table has it (bits 1, 2, 3, 8), the bounds (bits 4 to 7) from the
// project's coordinates for the point database's main position system.
void system_record(int16_t number, bool position, sitelib::AscHeaderSystem& s) {
    // The record is reset first, because callers pass the same one in again and nothing from an
    // earlier system may remain in it.
    ASC_HEAKSINI(int16_t{0}, s);
    s.number = number;
    s.flags = 1;
    // The record is packed, so the kind goes through an aligned local instead of a reference into
    // the record.
    int16_t kind = 0;
    if (KOSY_NBBA(number, s.short_name, sizeof s.short_name, s.name, sizeof s.name, s.remark, sizeof s.remark, kind) ==
        0) {
        s.system_kind = kind;
        // Together with bit 0 for the number this gives 271; once the bounds are added below, a
        // complete record has 511.
        s.flags |= 2 | 4 | 8 | 256;
    } else {
        // A failed lookup resets the record again, so nothing it may have left in the text buffers
        // stays. Only the number is flagged here, but bounds can still follow, giving 1 + 240 =
        // 241.
        ASC_HEAKSINI(int16_t{0}, s);
        s.number = number;
        s.flags = 1;
    }
    const int16_t main_position = 20;
    // The project's box takes precedence, and the return below keeps the table's limits from
    // replacing it. Height systems pass false and so never get the project's box, even if the
    // numbers match.
    if (position && PDB_INFO(main_position) == number) {
        velk::runinfo::ProjectCoords box{};
        PRJKORINFO(int16_t{1}, velk::to_addr(&box));
        s.east_min = box.min_east;
        s.north_min = box.min_north;
        s.east_max = box.max_east;
        s.north_max = box.max_north;
        s.flags |= 16 | 32 | 64 | 128;
        return;
    }
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    // When the table gives no limits, bits 4 to 7 stay clear and the bounds keep what the reset
    // put there.
    if (KOSY_MIMA(number, e0, n0, e1, n1) == 0) {
        s.east_min = e0;
        s.north_min = n0;
        s.east_max = e1;
        s.north_max = n1;
        s.flags |= 16 | 32 | 64 | 128;
    }
}

}  // namespace

// Starts the header through ASC_HDEFSHR, then adds the position system and after it the height
// system; a number of 0 skips that one. The first nonzero code is returned at once, and the steps
// before it are not undone.
int16_t ASC_HEAPKT(const int16_t& ignored, const int16_t& handle, const int16_t& position_system,
                   const int16_t& height_system) {
    if (const int16_t rc = ASC_HDEFSHR(ignored, handle); rc != 0) return rc;
    sitelib::AscHeaderSystem s;
    if (position_system != 0) {
        system_record(position_system, true, s);
        if (const int16_t rc = ASC_HEAKSSHR(ignored, handle, s); rc != 0) return rc;
    }
    if (height_system != 0) {
        system_record(height_system, false, s);
        if (const int16_t rc = ASC_HEAHSSHR(ignored, handle, s); rc != 0) return rc;
    }
    return 0;
}

int16_t ASC_HEALOB(const int16_t& ignored, const int16_t& handle, const int16_t& layer) {
    if (const int16_t rc = ASC_HDEFSHR(ignored, handle); rc != 0) return rc;
    sitelib::AscHeaderLayer l;
    ASC_HEAISINI(ignored, l);
    int16_t number = layer, drawn = 0;
    const int16_t by_number = 0;
    // A layer that can't be looked up gives -99, by which time ASC_HDEFSHR has already run for
    // this handle. The drawn value is fetched only because the call returns it.
    if (SCH_DATEN(by_number, number, l.name, sizeof l.name, l.long_name, sizeof l.long_name, drawn) != 0) return -99;
    l.flags = 3;
    return ASC_HEAISSHR(ignored, handle, l);
}

// Lets the user edit a copy of the record and writes it back only when the mask reports a change;
// on any other result the record is left as it was. The record's flags are neither read nor
// updated. Returns the mask's result, or a negative code if the mask or one of its fields could
// not be created.
int16_t ASC_KSYMSK(const int16_t&, sitelib::AscHeaderSystem& record) {
    // The record is packed; the fields edit aligned copies.
    struct Values {
        int16_t number, kind;
        char short_name[8], name[40], remark[100];
        double bounds[4];  // easting min, northing min, easting max, northing max
    } v{};
    v.number = record.number;
    v.kind = record.system_kind;
    // The lengths come from the copy, so its arrays must stay as long as the record's fields, here
    // and in the copy back.
    std::memcpy(v.short_name, record.short_name, sizeof v.short_name);
    std::memcpy(v.name, record.name, sizeof v.name);
    std::memcpy(v.remark, record.remark, sizeof v.remark);
    v.bounds[0] = record.east_min;
    v.bounds[1] = record.north_min;
    v.bounds[2] = record.east_max;
    v.bounds[3] = record.north_max;

    const uint16_t flags = velk::mask::kOwnWindow | velk::mask::kFramed | velk::mask::kMovable;
    const int16_t mask = MSK_NEU(flags, kSystemMask, g_mask_x, g_mask_y, int32_t{0});
    if (mask < 0) return mask;
    const int16_t zero = 0, one = 1, on = velk::edit::kEnabled | velk::edit::kSelectAll;
    // Width is what the field shows and length is what the buffer holds: the remark shows 40 of
    // its 100 characters.
    const auto text = [&](char* field, int16_t width, int16_t length) {
        return EDT_TEXT(zero, width, zero, on, velk::to_addr(field), length, zero);
    };
    // The order matters: entry i becomes mask field i + 1, so the number is field 1 and the remark
    // field 9. The fields keep addresses into v, which must therefore outlive the mask.
    const int16_t objects[9] = {
        EDT_INT(zero, int16_t{3}, on, velk::to_addr(&v.number), int16_t{2}, zero),
        text(v.short_name, 8, 8),
        text(v.name, 40, 40),
        MAF_KSY_ART(zero, velk::to_addr(&v.kind), zero),
        EDT_REAL(zero, int16_t{14}, int16_t{4}, on, velk::to_addr(&v.bounds[0]), int16_t{8}, zero),
        EDT_REAL(zero, int16_t{14}, int16_t{4}, on, velk::to_addr(&v.bounds[1]), int16_t{8}, zero),
        EDT_REAL(zero, int16_t{14}, int16_t{4}, on, velk::to_addr(&v.bounds[2]), int16_t{8}, zero),
        EDT_REAL(zero, int16_t{14}, int16_t{4}, on, velk::to_addr(&v.bounds[3]), int16_t{8}, zero),
        text(v.remark, 40, 100),
    };
    int16_t failed = 0;
    for (int16_t i = 0; i < 9; ++i) {
        // The first failure is kept, and a 0 becomes -1 so that it can't pass for success. If
        // entry 3 fails, entries 0 to 2 are already bound and go with the mask, while 4 to 8 are
        // deleted one by one.
        if (failed == 0 && objects[i] <= 0) failed = objects[i] < 0 ? objects[i] : int16_t{-1};
        if (failed == 0) {
            MSK_FELD(one, objects[i], static_cast<int16_t>(i + 1), mask);
        } else if (objects[i] > 0) {
            POZ_LOE(objects[i]);  // not bound, so the mask would not free it
        }
    }
    int16_t result = failed;
    if (failed == 0) {
        MSK_TAST(zero, kSystemButtons, kButtonField, mask);
        int16_t key = 0;
        result = MSK_BEARB(zero, mask, key);
        int16_t x = 0, y = 0, rx = 0, ry = 0;
        // The position has to be read while the mask still exists. If that fails, the previous
        // position is kept for the next call.
        if (ABSCUR(int16_t{3}, x, y, rx, ry) >= 0) {
            g_mask_x = x;
            g_mask_y = y;
        }
    }
    // Reached with or without a failure, so the mask and its bound fields are always released; the
    // values copied back below are in v and don't depend on it.
    MSK_LOE(mask);
    if (result == velk::mask::kChanged) {
        record.number = v.number;
        record.system_kind = v.kind;
        std::memcpy(record.short_name, v.short_name, sizeof v.short_name);
        std::memcpy(record.name, v.name, sizeof v.name);
        std::memcpy(record.remark, v.remark, sizeof v.remark);
        record.east_min = v.bounds[0];
        record.north_min = v.bounds[1];
        record.east_max = v.bounds[2];
        record.north_max = v.bounds[3];
    }
    return result;
}
