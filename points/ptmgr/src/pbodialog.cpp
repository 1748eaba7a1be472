// The averaging dialog of existing numbers: the stored point, the new point
// and their weighted mean as three rows. When there is no pair of positions
// or heights to average, the automatic mean decides without a dialog. The
// table dialog itself is not built yet; until it is, a point that needs it
// is not stored, so no stored point changes without the user's decision.
#include <cmath>
#include <cstring>
#include <string>

#include "pbo_internal.h"
#include "ptbase/pdb.h"
#include "ptmgr/origins.h"
#include "ptmgr/pbo.h"
#include "ptmgr_internal.h"
#include "velk/le.h"

namespace ptmgr {
namespace {

constexpr int32_t kRow = 120;
constexpr size_t kKind = 0, kE = 2, kN = 10, kH = 18, kWeightPosition = 26, kWeightHeight = 34, kCode = 42,
                 kPositionOrigin = 44, kHeightOrigin = 60, kNumber = 76, kRemark = 92, kLabel = 104,
                 kPositionOriginCode = 112, kHeightOriginCode = 114, kChanges = 116, kContent = 118;
constexpr int16_t kLabels = 7424;
constexpr double kTiny = 1e-10;

void origin_text(uint8_t* row, size_t at, int16_t code) {
    char name[16];
    PKT_HER_TXT(int16_t{0}, code, name, 16);
    std::memcpy(row + at, name, 16);
}

void label(uint8_t* row, int kind) {
    const std::string labels = text_line(kLabels, 0) + std::string(24, ' ');
    std::memcpy(row + kLabel, labels.data() + 8 * (kind - 1), 8);
}

}  // namespace

int16_t pbo::averaging_dialog(int16_t edit, int32_t index, int16_t& override_behaviour) {
    return PBO_MITTEL_DLG(int16_t{0}, edit, index, override_behaviour);
}

}  // namespace ptmgr

using namespace ptmgr;

int16_t PBO_MITTEL_BER(const int16_t& control, const int16_t& count, const void* first, void* mean) {
    if (control != 0 || count < 1 || first == nullptr || mean == nullptr) return -99;
    auto* m = static_cast<uint8_t*>(mean);
    const auto* rows = static_cast<const uint8_t*>(first);
    double se = 0, sn = 0, sh = 0, wp = 0, wh = 0;
    int positions = 0, heights = 0;
    bool any_position = false, any_height = false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* r = rows + static_cast<ptrdiff_t>(i) * kRow;
        if (std::memcmp(r + kNumber, rows + kNumber, 16) != 0) return -1;
        const double p = velk::get_f64(r + kWeightPosition), h = velk::get_f64(r + kWeightHeight);
        se += p * velk::get_f64(r + kE);
        sn += p * velk::get_f64(r + kN);
        sh += h * velk::get_f64(r + kH);
        wp += p;
        wh += h;
        positions += p > 0 ? 1 : 0;
        heights += h > 0 ? 1 : 0;
        const int16_t content = velk::get_i16(r + kContent);
        any_position = any_position || (content & 16) != 0;
        any_height = any_height || (content & 32) != 0;
    }
    for (size_t at : {kE, kN, kH, kWeightPosition, kWeightHeight}) velk::put_f64(m + at, 0.0);
    const bool computable =
        (wp >= kTiny || wh >= kTiny) && (wp >= kTiny || !any_position) && (wh >= kTiny || !any_height);
    if (!computable) return -7;
    if (wp > 0) {
        velk::put_f64(m + kE, se / wp);
        velk::put_f64(m + kN, sn / wp);
    }
    if (wh > 0) velk::put_f64(m + kH, sh / wh);
    velk::put_f64(m + kWeightPosition, wp);
    velk::put_f64(m + kWeightHeight, wh);
    return static_cast<int16_t>((positions >= 2 ? 2 : 0) + (heights >= 2 ? 1 : 0));
}

int16_t PBO_MITTEL_DLG(const int16_t& control, const int16_t& edit, const int32_t& index, int16_t& behaviour) {
    if (control != 0) return -99;
    ptbase::PKT_SATZ stored{};
    if (PDB_PLES(int16_t{0}, index, stored) != 0) return -99;
    uint8_t work[36];
    char number[16], remark[12];
    int16_t code = 0;
    const int16_t get = 1, zero = 0;
    if (PBO_3DPKT(get, edit, work) != 0 || PBO_PNR(get, edit, number, 16) != 0 ||
        PBO_KODE(get, edit, zero, code) != 0 || PBO_BEM(get, edit, remark, 12) != 0)
        return -99;
    uint8_t rows[3][kRow] = {};
    uint8_t* old_row = rows[0];
    velk::put_le16(old_row + kKind, 1);
    velk::put_f64(old_row + kE, stored.easting);
    velk::put_f64(old_row + kN, stored.northing);
    velk::put_f64(old_row + kH, stored.height);
    velk::put_le16(old_row + kContent, static_cast<uint16_t>(stored.content & (16 | 32)));
    velk::put_f64(old_row + kWeightPosition, (stored.content & 16) != 0 ? 1.0 : 0.0);
    velk::put_f64(old_row + kWeightHeight, (stored.content & 32) != 0 ? 1.0 : 0.0);
    velk::put_le16(old_row + kCode, static_cast<uint16_t>(stored.code));
    origin_text(old_row, kPositionOrigin, stored.origin_position);
    origin_text(old_row, kHeightOrigin, stored.origin_height);
    std::memcpy(old_row + kNumber, stored.number, 16);
    std::memcpy(old_row + kRemark, stored.remark, 12);
    label(old_row, 1);
    uint8_t* new_row = rows[1];
    const bool position = velk::get_i16(work + 24) != 0, height = velk::get_i16(work + 30) != 0;
    velk::put_le16(new_row + kKind, 2);
    std::memcpy(new_row + kE, work, 24);
    velk::put_le16(new_row + kContent, static_cast<uint16_t>((position ? 16 : 0) | (height ? 32 : 0)));
    velk::put_f64(new_row + kWeightPosition, position ? 1.0 : 0.0);
    velk::put_f64(new_row + kWeightHeight, height ? 1.0 : 0.0);
    velk::put_le16(new_row + kCode, static_cast<uint16_t>(code));
    const int16_t position_origin = velk::get_i16(work + 28), height_origin = velk::get_i16(work + 34);
    origin_text(new_row, kPositionOrigin, position_origin);
    origin_text(new_row, kHeightOrigin, height_origin);
    velk::put_le16(new_row + kPositionOriginCode, static_cast<uint16_t>(position_origin));
    velk::put_le16(new_row + kHeightOriginCode, static_cast<uint16_t>(height_origin));
    std::memcpy(new_row + kNumber, number, 16);
    std::memcpy(new_row + kRemark, remark, 12);
    label(new_row, 2);
    uint8_t* mean_row = rows[2];
    std::memcpy(mean_row, new_row, kRow);
    velk::put_le16(mean_row + kKind, 3);
    label(mean_row, 3);
    if (code == 0) velk::put_le16(mean_row + kCode, static_cast<uint16_t>(stored.code));
    velk::put_le16(mean_row + kContent,
                   static_cast<uint16_t>(velk::get_i16(old_row + kContent) | velk::get_i16(new_row + kContent)));
    const int16_t pairs = PBO_MITTEL_BER(zero, int16_t{2}, rows[0], mean_row);
    if (pairs < 1) return PBO_AUTOMITTEL(zero, edit, index) < 0 ? int16_t{-99} : int16_t{0};
    (void)behaviour;
    return -1;
}
