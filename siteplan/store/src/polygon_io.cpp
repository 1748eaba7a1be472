// A line polygon in its record file (data type 101): the point count, the
// definition's record number, the first point as origin in 64-bit reals and
// every point as 32-bit offsets from it, with the box of all points in the
// record table.
#include <algorithm>
#include <vector>

#include "block/mdb.h"
#include "lines_internal.h"
#include "velk/le.h"

namespace sitelib::lines {
namespace {

constexpr int32_t kHeadBytes = 20, kPointBytes = 8;
constexpr int16_t kLengthAndCode = 64, kRecordCount = 1, kNoBox = 4;
constexpr int32_t kLastRecord = 32767;
constexpr int16_t kFileFull = -255, kTooFewPoints = -1;

}  // namespace

int16_t stored_polygon_code(int16_t file, int16_t record, int16_t& code) {
    int16_t mode = kLengthAndCode, length = 0, stored = 0;
    int32_t number = record;
    uint8_t none[kHeadBytes] = {};
    const int16_t status = MDB_LES(mode, file, number, velk::to_addr(none), int16_t{kHeadBytes}, length, stored);
    if (status == 0) code = stored;
    return status;
}

int16_t write_polygon(int16_t mode, int16_t file, int16_t& record, const PolygonHeader& header, const double* polygon) {
    const int32_t k = header.point_count;
    if (k < 2 || k > kLinePolygonPoints) return kTooFewPoints;
    // Fewer than 32767 records leave a number free below 32768 (the kernel's
    // free-number search would note its find in the header).
    if (record == 0 && MDB_INFO(kRecordCount, file) >= kLastRecord) return kFileFull;
    // Without a box the record table keeps zeros (or an existing record's box).
    double box[4] = {0, 0, 0, 0};
    if ((mode & kNoBox) == 0) {
        box[0] = box[2] = polygon[0];
        box[1] = box[3] = polygon[1];
        for (int32_t i = 1; i < k; ++i) {
            box[0] = std::min(box[0], polygon[2 * i]);
            box[1] = std::min(box[1], polygon[2 * i + 1]);
            box[2] = std::max(box[2], polygon[2 * i]);
            box[3] = std::max(box[3], polygon[2 * i + 1]);
        }
    }
    std::vector<uint8_t> data(static_cast<size_t>(kHeadBytes + kPointBytes * k));
    velk::put_le16(data.data(), static_cast<uint16_t>(k));
    velk::put_le16(data.data() + 2, static_cast<uint16_t>(header.definition));
    velk::put_f64(data.data() + 4, polygon[0]);
    velk::put_f64(data.data() + 12, polygon[1]);
    for (int32_t i = 0; i < k; ++i) {
        uint8_t* at = data.data() + kHeadBytes + kPointBytes * i;
        velk::put_f32(at, static_cast<float>(polygon[2 * i] - polygon[0]));
        velk::put_f32(at + 4, static_cast<float>(polygon[2 * i + 1] - polygon[1]));
    }
    int32_t number = record;
    const auto length = static_cast<int16_t>(data.size());
    const int16_t status = MDB_SHRM(mode, file, number, velk::to_addr(data.data()), length, header.code, box);
    if (status == 0) record = static_cast<int16_t>(number);
    return status;
}

}  // namespace sitelib::lines
