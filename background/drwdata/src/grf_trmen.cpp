// The transformation menu of a section (GRF_TRMEN): the user fits a drawing
// imported in its own frame into the site plan, by parameters or from two
// pairs of identical points. The result is the section's transformation
// record (type 100) and bit 0 of its flags, which the drawing follows.
//  - A point field takes a point of the point database by its number or
//    typed coordinates; the record keeps the number of a chosen point and
//    a blank number for typed coordinates.
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "cad/menus.h"
#include "drwdata/draw.h"
#include "drwdata/grf.h"
#include "internal.h"
#include "ptbase/pdb.h"
#include "ptmgr/pointfield.h"
#include "screen/textwin.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/mask.h"

namespace drwdata {
namespace {

constexpr int16_t kMenuText = 5841;
constexpr int16_t kParameterMask = 5835;
constexpr int16_t kTwoPointMask = 5837;
constexpr int16_t kCodeParameters = 100, kCodeTwoPoints = 200, kCodeBack = 9999;
constexpr int16_t kAccept = 10;
constexpr int32_t kRecordLength = 204;

// Offsets in the transformation record.
constexpr int kDrawing1 = 10, kDrawing2 = 34, kPlan1 = 58, kPlan2 = 82, kNumbers = 106;
constexpr int kNumberLength = 16;
// Options of the point fields: a blank number keeps the typed coordinates;
// no height and no code sub-field, so each is its number, easting and
// northing on three mask fields.
constexpr int16_t kPointOptions = 512 | 1024 | 2048, kPointFields = 3;
constexpr int kScaleX = 170, kScaleY = 178, kCos = 186, kSin = 194;

struct Point {
    double x, y;
};
Point point_at(const uint8_t* r, int at) { return {velk::get_f64(r + at), velk::get_f64(r + at + 8)}; }
void put_point(uint8_t* r, int at, Point p) {
    velk::put_f64(r + at, p.x);
    velk::put_f64(r + at + 8, p.y);
}

// The section's transformation record, or the defaults; its number (0 when
// it is to be appended) and the section extent.
struct Current {
    uint8_t record[kRecordLength] = {};
    int32_t number = 0;
    double extent[4] = {};
};

void load(int16_t handle, Current& c) {
    const int16_t zero = 0;
    GRD_MIMA(zero, handle, c.extent[0], c.extent[1], c.extent[2], c.extent[3]);
    const int16_t select = 1, type = 100;
    GRF_MASK(select, handle, type, zero, zero);
    int16_t mode = static_cast<int16_t>(kGrdTypeFilter | kGrdFirst), read_type = 0, flags = 0;
    int32_t number = 0;
    const int16_t size = kRecordLength;
    const int16_t st = GRD_LES(mode, handle, number, read_type, flags, velk::to_addr(c.record), size);
    if (st >= kRecordLength && read_type == 100) {
        c.number = number;
        return;
    }
    std::memset(c.record, 0, sizeof c.record);
    const Point corner{c.extent[0], c.extent[1]};
    for (const int at : {kDrawing1, kDrawing2, kPlan1, kPlan2}) put_point(c.record, at, corner);
    std::memset(c.record + kNumbers, ' ', 64);
    velk::put_f64(c.record + kScaleX, 1.0);
    velk::put_f64(c.record + kScaleY, 1.0);
    velk::put_f64(c.record + kCos, 1.0);
    velk::put_f64(c.record + kSin, 0.0);
}

// The point of the database whose number the record holds for point k
// (0 drawing 1, 1 drawing 2, 2 site plan 1, 3 site plan 2); 0 for a blank
// number or one the database does not know.
int32_t index_of(const Current& c, int k) {
    char number[kNumberLength];
    std::memcpy(number, c.record + kNumbers + kNumberLength * k, kNumberLength);
    if (velk::field_length(number, kNumberLength) == 0) return 0;
    int16_t mode = 0, status = 0;
    int32_t index = 0;
    PKTEXI(mode, index, number, kNumberLength, status);
    return status == 0 && index > 0 ? index : 0;
}

// The number of the chosen point into the record, blank for typed
// coordinates.
void put_number(Current& c, int k, int32_t index) {
    char number[kNumberLength];
    std::memset(number, ' ', sizeof number);
    if (index > 0) {
        int16_t status = 0;
        PKTNRA(int16_t{0}, index, number, kNumberLength, status);
        if (status != 0) std::memset(number, ' ', sizeof number);
    }
    std::memcpy(c.record + kNumbers + kNumberLength * k, number, kNumberLength);
}

// Writes the record into the section, marks the section transformed and
// shows what the section now covers.
void store(int16_t handle, Current& c) {
    velk::put_le16(c.record + 202, 0);
    const int16_t zero = 0, type = 100, length = kRecordLength;
    // A record not written leaves the section as it was: not marked
    // transformed and not shown moved, so nothing claims a change it lacks.
    if (GRD_SHR(zero, handle, c.number, type, zero, c.extent, velk::to_addr(c.record), length) < 0) return;
    int16_t flag = 1;
    GRD_AFLG(int16_t{1}, handle, flag);
    double box[4] = {c.extent[0], c.extent[1], c.extent[2], c.extent[3]};
    GRF_TRBOX(box, c.record);
    LGR_TINI(zero, box[0], box[1], box[2], box[3]);
}

// The fields of a mask; all are deleted with it.
class Mask {
  public:
    explicit Mask(int16_t text) {
        using namespace velk::mask;
        const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
        const int16_t centred = 1000;
        const int32_t fifth = 0;
        CAM_ANZEIG(int16_t{10});
        mask_ = MSK_NEU(flags, text, centred, centred, fifth);
    }
    ~Mask() {
        for (int i = 0; i < count_; ++i)
            if (objects_[i] > 0) POZ_LOE(objects_[i]);
        if (mask_ > 0) MSK_LOE(mask_);
        CAM_ANZEIG(int16_t{0});
    }
    bool ok() const { return mask_ > 0 && !failed_; }
    void bind(int16_t object, int16_t field, int16_t fields = 1) {
        if (object <= 0 || count_ >= kMaxObjects) {
            failed_ = true;
            return;
        }
        objects_[count_++] = object;
        MSK_FELD(fields, object, field, mask_);
    }
    // A point field on `field` and the two after it over the caller's
    // coordinates and point index (0: typed).
    void point(double* xy, int32_t& index, int16_t field) {
        const int16_t group = 0;
        bind(MAF_VPKT(kPointOptions, velk::to_addr(&xy[0]), velk::to_addr(&xy[1]), 0, 0, velk::to_addr(&index), group,
                      field),
             field, kPointFields);
    }
    // True when the user accepted the mask.
    bool run() {
        if (!ok()) return false;
        int16_t key = 0;
        const int16_t result = MSK_BEARB(int16_t{0}, mask_, key);
        return velk::mask::accepted(result) && key == kAccept;
    }

  private:
    static constexpr int kMaxObjects = 8;
    int16_t mask_ = 0;
    int16_t objects_[kMaxObjects] = {};
    int count_ = 0;
    bool failed_ = false;
};

}  // namespace
}  // namespace drwdata

using namespace drwdata;

void GRF_TRPAR(const int16_t& mode, const int16_t& handle, const int16_t&) {
    if (mode != 0) return;
    Current c;
    load(handle, c);
    const Point d1 = point_at(c.record, kDrawing1), p1 = point_at(c.record, kPlan1);
    double drawing[2] = {d1.x, d1.y}, plan[2] = {p1.x, p1.y};
    int32_t drawing_index = index_of(c, 0), plan_index = index_of(c, 2);
    double sx = velk::get_f64(c.record + kScaleX), sy = velk::get_f64(c.record + kScaleY);
    double angle = std::atan2(velk::get_f64(c.record + kSin), velk::get_f64(c.record + kCos));
    bool accepted = false;
    {
        Mask m(kParameterMask);
        m.point(drawing, drawing_index, 1);
        m.point(plan, plan_index, 4);
        const int16_t zero = 0, width = 10, decimals = 5, size = 8, options = velk::edit::kEnabled;
        m.bind(EDT_REAL(zero, width, decimals, options, velk::to_addr(&sx), size, int16_t{7}), 7);
        m.bind(EDT_REAL(zero, width, decimals, options, velk::to_addr(&sy), size, int16_t{8}), 8);
        m.bind(MAF_WINK(zero, velk::to_addr(&angle), int16_t{9}), 9);
        accepted = m.run();
    }
    if (!accepted) return;
    put_point(c.record, kDrawing1, {drawing[0], drawing[1]});
    put_point(c.record, kPlan1, {plan[0], plan[1]});
    put_number(c, 0, drawing_index);
    put_number(c, 2, plan_index);
    velk::put_f64(c.record + kScaleX, sx);
    velk::put_f64(c.record + kScaleY, sy);
    velk::put_f64(c.record + kCos, std::cos(angle));
    velk::put_f64(c.record + kSin, std::sin(angle));
    // The second pair: one metre further on both axes and its image, no
    // points of the database.
    double box[4] = {drawing[0] + 1.0, drawing[1] + 1.0, drawing[0] + 1.0, drawing[1] + 1.0};
    put_point(c.record, kDrawing2, {box[0], box[1]});
    GRF_TRBOX(box, c.record);
    put_point(c.record, kPlan2, {box[0], box[1]});
    put_number(c, 1, 0);
    put_number(c, 3, 0);
    store(handle, c);
}

void GRF_TR2P(const int16_t& mode, const int16_t& handle, const int16_t&) {
    if (mode != 0) return;
    Current c;
    load(handle, c);
    // In mask order: drawing 1, site plan 1, drawing 2, site plan 2, with the
    // place of each in the record and in its number list.
    const int offsets[4] = {kDrawing1, kPlan1, kDrawing2, kPlan2};
    const int numbers[4] = {0, 2, 1, 3};
    double pts[4][2];
    int32_t index[4];
    for (int i = 0; i < 4; ++i) {
        const Point p = point_at(c.record, offsets[i]);
        pts[i][0] = p.x, pts[i][1] = p.y;
        index[i] = index_of(c, numbers[i]);
    }
    bool accepted = false;
    {
        Mask m(kTwoPointMask);
        for (int i = 0; i < 4; ++i) m.point(pts[i], index[i], static_cast<int16_t>(1 + kPointFields * i));
        accepted = m.run();
    }
    if (!accepted) return;
    const double dx = pts[2][0] - pts[0][0], dy = pts[2][1] - pts[0][1];
    const double ex = pts[3][0] - pts[1][0], ey = pts[3][1] - pts[1][1];
    const double ld = std::hypot(dx, dy), le = std::hypot(ex, ey);
    const double ux = ld != 0.0 ? dx / ld : 1.0, uy = ld != 0.0 ? dy / ld : 0.0;
    const double vx = le != 0.0 ? ex / le : 1.0, vy = le != 0.0 ? ey / le : 0.0;
    const double scale = ld != 0.0 ? le / ld : 1.0;
    for (int i = 0; i < 4; ++i) {
        put_point(c.record, offsets[i], {pts[i][0], pts[i][1]});
        put_number(c, numbers[i], index[i]);
    }
    velk::put_f64(c.record + kCos, ux * vx + uy * vy);
    velk::put_f64(c.record + kSin, ux * vy - uy * vx);
    velk::put_f64(c.record + kScaleX, scale);
    velk::put_f64(c.record + kScaleY, scale);
    store(handle, c);
}

void GRF_TRMEN(const int16_t& mode, const int16_t& value, const int16_t& handle) {
    if (mode != 0) return;
    int16_t request[12];
    CAE_INIS(int16_t{0}, request);
    request[9] = value;  // word 10, passed through
    const int16_t window = CEDFEN(int16_t{0});
    // Without its menu level (short memory) nothing is run: the caller's
    // menu stays as it was and is not left.
    if (CMENU(kMenuText, int16_t{0}, int16_t{0}) <= 0) {
        if (window > 0) RWIND();
        return;
    }
    int16_t code = 0;
    for (;;) {
        request[3] = code;
        code = CAE_EING(int16_t{0}, request);
        if (code == kCodeBack) break;
        // The item just run stays the preset of the next pass; a point or
        // a view item leaves none.
        if (code == kCodeParameters)
            GRF_TRPAR(int16_t{0}, handle, value);
        else if (code == kCodeTwoPoints)
            GRF_TR2P(int16_t{0}, handle, value);
        else
            code = 0;
    }
    CMENUR();
    // Only the input window opened here goes: none opened, the caller's
    // top window stays.
    if (window > 0) RWIND();
}
