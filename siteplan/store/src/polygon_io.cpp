// A line polygon in its record file (data type 101): the point count, the
// definition's record number, the first point as origin in 64-bit reals and
// every point as 32-bit offsets from it, with the box of all points in the
// record table.
#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <memory>

#include "block/mdb.h"
#include "lines_internal.h"
#include "velk/le.h"

namespace sitelib::lines {
namespace {

constexpr int32_t kHeadBytes = 20, kPointBytes = 8;
constexpr int16_t kLengthAndCode = 64, kRecordCount = 1, kNoBox = 4;
constexpr int32_t kLastRecord = 32767;
constexpr int16_t kFileFull = -255, kTooFewPoints = -1;
constexpr int32_t kStackPoints = 512;

// The record's numbers are copied in host order.
static_assert(std::endian::native == std::endian::little);

// One pass over the points, east and north side by side: each point's
// offsets from the first packed as 32-bit reals (the same subtraction and
// rounding as one value at a time) and, with a box, folded into the low and
// high corners the way std::min and std::max fold them, so a point that is
// not a number leaves the box as it always did.
template <bool kBox>
void pack_points(const double* polygon, int32_t k, uint8_t* at, double* box) {
    const __m128d origin = _mm_loadu_pd(polygon);
    __m128d low = _mm_loadu_pd(box), high = _mm_loadu_pd(box + 2);
    for (const double* p = polygon; p != polygon + 2 * k; p += 2, at += kPointBytes) {
        const __m128d point = _mm_loadu_pd(p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_castps_si128(_mm_cvtpd_ps(_mm_sub_pd(point, origin))));
        if constexpr (kBox) {
            low = _mm_min_pd(point, low);
            high = _mm_max_pd(point, high);
        }
    }
    _mm_storeu_pd(box, low);
    _mm_storeu_pd(box + 2, high);
}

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
    // Most lines fit on the stack, a long one takes the heap. Every byte is
    // written below, none is cleared first.
    const int32_t bytes = kHeadBytes + kPointBytes * k;
    uint8_t local[kHeadBytes + kPointBytes * kStackPoints];
    std::unique_ptr<uint8_t[]> heap;
    uint8_t* data = local;
    if (k > kStackPoints) {
        heap.reset(new uint8_t[static_cast<size_t>(bytes)]);
        data = heap.get();
    }
    const int16_t head[2] = {static_cast<int16_t>(k), header.definition};
    std::memcpy(data, head, sizeof head);
    std::memcpy(data + 4, polygon, 16);
    // Without a box the record table keeps zeros (or an existing record's box).
    double box[4] = {0, 0, 0, 0};
    if ((mode & kNoBox) == 0) {
        box[0] = box[2] = polygon[0];
        box[1] = box[3] = polygon[1];
        pack_points<true>(polygon, k, data + kHeadBytes, box);
    } else {
        pack_points<false>(polygon, k, data + kHeadBytes, box);
    }
    int32_t number = record;
    const int16_t status =
        MDB_SHRM(mode, file, number, velk::to_addr(data), static_cast<int16_t>(bytes), header.code, box);
    if (status == 0) record = static_cast<int16_t>(number);
    return status;
}

}  // namespace sitelib::lines
