// Triangles and contour lines: every old record's data goes unchanged into
// the new table under its own record number (triangles name their
// neighbours by number), its entry made of the old flag byte and the tile
// box of its coordinate box. The table hands out numbers in order, so the
// numbers below a record are filled with placeholders first; they are
// deleted again at the end by the numbers remembered here.
#include <cstring>
#include <vector>

#include "block/mdb.h"
#include "internal.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace cv_site::detail {
namespace {

constexpr int32_t kTriangleBytes = 320, kContourBytes = 136;
constexpr int32_t kEntryBytes = 10;
constexpr uint16_t kPlaceholder = 0x8000;
constexpr int32_t kContourText = 14;

struct Context {
    const char* old_name;
    int16_t table;
    int16_t old_handle;
    std::vector<int32_t> placeholders;
};

Step table_record(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    uint8_t entry[kEntryBytes] = {};
    velk::put_le16(entry, static_cast<uint16_t>(flags & 0xFF));
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (MDB_MMLES(int16_t{0}, c.old_handle, number, box) == 0) {
        int16_t tiles[4] = {0, 0, 0, 0};
        FLT_I2MIMA_TR(box, tiles);
        for (int i = 0; i < 4; ++i) velk::put_le16(entry + 2 + 2 * i, static_cast<uint16_t>(tiles[i]));
    }
    uint8_t placeholder[kEntryBytes] = {};
    velk::put_le16(placeholder, kPlaceholder);
    const velk::addr32_t data = velk::to_addr(d);
    int32_t asked = number;
    for (bool first = true;; first = false) {
        int32_t stored = asked;
        const int16_t st = TBX_DS_SHR(int16_t{0}, c.table, stored, data, length, velk::to_addr(entry));
        if (st < 0) {
            if (first) {
                asked = 0;
                continue;
            }
            report(kWriteFailed, c.old_name, number, st);
            return step_of(Outcome::kEnd, write_status(st));
        }
        if (stored == number) return Step{};
        c.placeholders.push_back(stored);
        if (stored > number) {
            // The table is past the number already: the record cannot get it.
            report(kWriteFailed, c.old_name, number, -256);
            return step_of(Outcome::kEnd, -256);
        }
        const int16_t marked = TBX_TE_SHR(int16_t{0}, c.table, stored, velk::to_addr(placeholder));
        if (marked < 0) {
            report(kWriteFailed, c.old_name, stored, marked);
            return step_of(Outcome::kEnd, write_status(marked));
        }
        asked = 0;
    }
}

// Deletes the placeholders, also after an early end.
void remove_placeholders(Context& c) {
    for (int32_t n : c.placeholders) (void)TBX_DS_LOE(int16_t{0}, c.table, n);
}

void convert_table(const char* old_name, int16_t table, int16_t old_handle, int32_t capacity, Result& r) {
    Context c{old_name, table, old_handle, {}};
    read_loop(old_name, old_handle, capacity, table_record, &c, r);
    remove_placeholders(c);
}

}  // namespace

void convert_triangles(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    int16_t st = 0;
    LDR_D_VERS(new_handle, st);
    if (st < 0) {
        report(kWriteFailed, old_name, -1, st);
        r.status = write_status(st);
        return;
    }
    convert_table(old_name, new_handle, old_handle, kTriangleBytes, r);
}

void convert_contours(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    uint8_t first[kContourBytes] = {};
    uint8_t version[2 + kContourText];
    velk::put_le16(version, 7500);
    version[2] = 0;
    std::memset(version + 3, ' ', kContourText - 1);
    int16_t mode = 0, length = 0, flags = 0;
    int32_t number = 1;
    if (MDB_LES(mode, old_handle, number, velk::to_addr(first), int16_t{kContourBytes}, length, flags) == 0 &&
        length >= 8 + kContourText)
        std::memcpy(version + 2, first + 8, kContourText);
    int32_t minus_one = -1;
    const int16_t st =
        TBX_DS_SHR(int16_t{0}, new_handle, minus_one, velk::to_addr(version), int32_t{sizeof version}, 0);
    if (st < 0) {
        report(kWriteFailed, old_name, -1, st);
        r.status = write_status(st);
        return;
    }
    convert_table(old_name, new_handle, old_handle, kContourBytes, r);
}

}  // namespace cv_site::detail
