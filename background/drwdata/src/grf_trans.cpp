// Transformation objects ("GRF_Trans"): an object in front of a file object
// that takes the GRD_ operations, forwards them and maps coordinates on the
// way, so that the drawing reads a placed reference or a transformed
// section as it reads a file.
//  - Forward mapping: easting = X0 + (x - Sx) sx cos - (y - Sy) sy sin,
//    northing = Y0 + (x - Sx) sx sin + (y - Sy) sy cos.
//  - An object made over another transformation object reads from that
//    object's file and maps by its own parameters first, then by the outer
//    object's: a reference inside a transformed section is placed in the
//    section's frame and the whole then goes through the section's mapping.
//  - Boxes and extents are mapped by their four corners, so that a rotated
//    box still encloses what it held.
//  - Only fields that were read are mapped; item counts follow the length.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "drwdata/draw.h"
#include "internal.h"
#include "velk/le.h"

namespace drwdata {
namespace {

// Internal operations between transformation objects.
constexpr int16_t kOpFromReference = 1000;
constexpr int16_t kOpFromTransformation = 2000;
constexpr int16_t kOpMapPoint = 2010;
constexpr int16_t kOpMapElement = 2011;  // a = read block (type, length, buffer)
constexpr int16_t kOpUnmapPoint = 2012;  // a = two float64, mapped back

struct TransRecord {
    PozHeader poz;
    char name[10];    // "GRF_Trans"
    int16_t parent;   // where operations go (a file object)
    int16_t outer;    // a transformation object whose mapping follows ours, 0 none
    double x0, y0;    // target point
    double sx0, sy0;  // source point
    double angle, cos, sin;
    double sx, sy;
    double mean;
};

struct Point {
    double x, y;
};

Point forward(const TransRecord& r, double x, double y) {
    const double a = (x - r.sx0) * r.sx, b = (y - r.sy0) * r.sy;
    return {r.x0 + a * r.cos - b * r.sin, r.y0 + a * r.sin + b * r.cos};
}

// The inverse of the forward mapping; a scale of 0 counts as 1, a rotation
// of length 0 as none.
Point inverse(const TransRecord& r, double x, double y) {
    const double dx = x - r.x0, dy = y - r.y0;
    double c = r.cos, s = r.sin;
    double det = c * c + s * s;
    if (!(det > 0.0)) c = 1.0, s = 0.0, det = 1.0;
    const double a = (dx * c + dy * s) / det, b = (-dx * s + dy * c) / det;
    const double sx = r.sx == 0.0 ? 1.0 : r.sx, sy = r.sy == 0.0 ? 1.0 : r.sy;
    return {r.sx0 + a / sx, r.sy0 + b / sy};
}

TransRecord* record_of(int16_t handle);

// Our mapping, then the outer objects'.
void map_point(const TransRecord& r, double& x, double& y) {
    const Point p = forward(r, x, y);
    x = p.x, y = p.y;
    if (r.outer > 0) {
        double xy[2] = {x, y};
        POZ_CALL(kOpMapPoint, r.outer, xy, nullptr);
        x = xy[0], y = xy[1];
    }
}

// The outer objects' inverse, then ours.
void unmap_point(const TransRecord& r, double& x, double& y) {
    if (r.outer > 0) {
        double xy[2] = {x, y};
        POZ_CALL(kOpUnmapPoint, r.outer, xy, nullptr);
        x = xy[0], y = xy[1];
    }
    const Point p = inverse(r, x, y);
    x = p.x, y = p.y;
}

// The box enclosing the four corners of `box` mapped by `fn`.
template <typename Fn>
void map_box(double* box, Fn fn) {
    const double cx[4] = {box[0], box[2], box[2], box[0]}, cy[4] = {box[1], box[1], box[3], box[3]};
    double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        double x = cx[k], y = cy[k];
        fn(x, y);
        lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y);
        hi_x = std::max(hi_x, x), hi_y = std::max(hi_y, y);
    }
    box[0] = lo_x, box[1] = lo_y, box[2] = hi_x, box[3] = hi_y;
}

// Field helpers that stay inside the bytes at hand.
struct Fields {
    uint8_t* data;
    int32_t length;
    bool has(int32_t at, int32_t n) const { return at >= 0 && int64_t{at} + n <= length; }
};

void map_xy(const TransRecord& r, Fields& f, int32_t at) {
    if (!f.has(at, 16)) return;
    const Point p = forward(r, velk::get_f64(f.data + at), velk::get_f64(f.data + at + 8));
    velk::put_f64(f.data + at, p.x);
    velk::put_f64(f.data + at + 8, p.y);
}
void scale_f32(Fields& f, int32_t at, double factor) {
    if (f.has(at, 4)) velk::put_f32(f.data + at, static_cast<float>(velk::get_f32(f.data + at) * factor));
}
void add_f32(Fields& f, int32_t at, double value) {
    if (f.has(at, 4)) velk::put_f32(f.data + at, static_cast<float>(velk::get_f32(f.data + at) + value));
}
void scale_f64(Fields& f, int32_t at, double factor) {
    if (f.has(at, 8)) velk::put_f64(f.data + at, velk::get_f64(f.data + at) * factor);
}
void add_f64(Fields& f, int32_t at, double value) {
    if (f.has(at, 8)) velk::put_f64(f.data + at, velk::get_f64(f.data + at) + value);
}

// Maps an element of `type` by this object's own parameters.
void map_own(const TransRecord& r, int16_t type, uint8_t* data, int32_t length) {
    if (data == nullptr || length <= 0) return;
    Fields f{data, length};
    switch (type) {
        case 10: map_xy(r, f, 10); break;
        case 11:
        case 12:
            map_xy(r, f, 10);
            scale_f32(f, 34, r.sx);
            scale_f32(f, 38, r.sy);
            add_f32(f, 42, r.angle);
            break;
        case 16:
            for (int32_t k = 0; k < length / 22; ++k) map_xy(r, f, 22 * k + 6);
            break;
        case 20:
            map_xy(r, f, 10);
            map_xy(r, f, 34);
            break;
        case 22:
            for (int32_t k = 0; k < length / 24; ++k) map_xy(r, f, 24 * k);
            break;
        case 30:
            map_xy(r, f, 10);
            map_xy(r, f, 34);
            map_xy(r, f, 58);
            add_f64(f, 82, r.angle);
            add_f64(f, 90, r.angle);
            add_f64(f, 98, r.angle);
            scale_f64(f, 106, r.mean);
            scale_f64(f, 114, r.mean);
            break;
        case 40: {
            map_xy(r, f, 10);
            map_xy(r, f, 34);
            scale_f32(f, 64, r.mean);
            const int32_t flags = f.has(76, 4) ? velk::get_i32(data + 76) : 0;
            if (!((flags & 0x2000) != 0 && (flags & 0x10000) == 0)) scale_f32(f, 60, r.mean);
            add_f32(f, 68, r.angle);
            break;
        }
        case 61:
            for (int32_t k = 0; k < length / 48; ++k) {
                map_xy(r, f, 48 * k);
                map_xy(r, f, 48 * k + 24);
            }
            break;
        case 71:
            for (int32_t k = 0; k < (length - 10) / 30; ++k) {
                const int32_t at = 10 + 30 * k;
                if (f.has(at + 24, 4) && velk::get_i32(data + at + 24) != 0) map_xy(r, f, at);
            }
            break;
        default: break;
    }
}

void map_element(const TransRecord& r, int16_t type, uint8_t* data, int32_t length) {
    map_own(r, type, data, length);
    if (r.outer > 0) {
        GrdReadBlock rb{0, type, 0, 0, static_cast<int16_t>(length), velk::to_addr(data)};
        POZ_CALL(kOpMapElement, r.outer, &rb, nullptr);
    }
}

double mean_of_reference(double sx, double sy) { return std::fabs(sx - sy) > 1.0E-4 ? (sx + sy) / 2.0 : sx; }

void from_reference(TransRecord& r, const uint8_t* rec) {
    r.x0 = velk::get_f64(rec + 10);
    r.y0 = velk::get_f64(rec + 18);
    r.sx0 = r.sy0 = 0.0;
    r.sx = velk::get_f64(rec + 34);
    r.sy = velk::get_f64(rec + 42);
    r.cos = velk::get_f64(rec + 50);
    r.sin = velk::get_f64(rec + 58);
    r.angle = std::atan2(r.sin, r.cos);
    r.mean = mean_of_reference(r.sx, r.sy);
}

void from_transformation(TransRecord& r, const uint8_t* rec) {
    r.sx0 = velk::get_f64(rec + 10);
    r.sy0 = velk::get_f64(rec + 18);
    r.x0 = velk::get_f64(rec + 58);
    r.y0 = velk::get_f64(rec + 66);
    r.sx = velk::get_f64(rec + 170);
    r.sy = velk::get_f64(rec + 178);
    r.cos = velk::get_f64(rec + 186);
    r.sin = velk::get_f64(rec + 194);
    r.angle = std::atan2(r.sin, r.cos);
    r.mean = (r.sx + r.sy) / 2.0;
}

int32_t forward_op(TransRecord& r, int16_t message, void* a, void* b) {
    if (r.parent <= 0) return kGrdNoElement;
    return POZ_CALL(message, r.parent, a, b);
}

int32_t read(TransRecord& r, const int16_t& message, void* a, void* b) {
    const int32_t st = forward_op(r, message, a, b);
    if (static_cast<int16_t>(st) < 0) return st;
    auto& rb = *static_cast<GrdReadBlock*>(a);
    map_element(r, rb.type, static_cast<uint8_t*>(velk::from_addr(rb.buffer)), rb.length);
    return st;
}

// The caller's data stay as they are: the mapped element is a copy.
int32_t write(TransRecord& r, const int16_t& message, void* a, void* b) {
    auto& wb = *static_cast<GrdWriteBlock*>(a);
    double box[4];
    std::memcpy(box, wb.box, sizeof box);
    map_box(box, [&r](double& x, double& y) { map_point(r, x, y); });
    std::vector<uint8_t> copy;
    const auto* data = static_cast<const uint8_t*>(velk::from_addr(wb.data));
    if (data != nullptr && wb.length > 0) copy.assign(data, data + wb.length);
    map_element(r, wb.type, copy.data(), static_cast<int32_t>(copy.size()));
    GrdWriteBlock mapped = wb;
    std::memcpy(mapped.box, box, sizeof box);
    mapped.data = copy.empty() ? wb.data : velk::to_addr(copy.data());
    const int32_t st = forward_op(r, message, &mapped, b);
    wb.number = mapped.number;
    return st;
}

int32_t window(TransRecord& r, const int16_t& message, void* a, void* b) {
    double w[4];
    std::memcpy(w, a, sizeof w);
    map_box(w, [&r](double& x, double& y) { unmap_point(r, x, y); });
    return forward_op(r, message, w, b);
}

int32_t extent(TransRecord& r, const int16_t& message, void* a, void* b) {
    const int32_t st = forward_op(r, message, a, b);
    auto* e = static_cast<double*>(a);
    map_box(e, [&r](double& x, double& y) { map_point(r, x, y); });
    return st;
}

int32_t trans_proc(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(TransRecord));
    auto& r = *static_cast<TransRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            const PozHeader poz = r.poz;
            new (&r) TransRecord{};
            r.poz = poz;
            std::memcpy(r.name, "GRF_Trans", 10);
            r.cos = r.sx = r.sy = r.mean = 1.0;
            return 0;
        }
        case screen::kPozMsgDeleted: return 0;
        case kOpFromReference:
        case kOpFromTransformation: {
            const auto* rec = static_cast<const uint8_t*>(a);
            if (message == kOpFromReference)
                from_reference(r, rec);
            else
                from_transformation(r, rec);
            const int16_t parent = *static_cast<const int16_t*>(b);
            // Over another transformation object: read from its file, map
            // by ours and then by its mapping.
            const TransRecord* p = record_of(parent);
            r.parent = p != nullptr ? p->parent : parent;
            r.outer = p != nullptr ? parent : int16_t{0};
            return 0;
        }
        case kOpMapPoint: {
            auto* xy = static_cast<double*>(a);
            map_point(r, xy[0], xy[1]);
            return 0;
        }
        case kOpUnmapPoint: {
            auto* xy = static_cast<double*>(a);
            unmap_point(r, xy[0], xy[1]);
            return 0;
        }
        case kOpMapElement: {
            const auto& rb = *static_cast<const GrdReadBlock*>(a);
            map_element(r, rb.type, static_cast<uint8_t*>(velk::from_addr(rb.buffer)), rb.length);
            return 0;
        }
        case kGrdRead: return read(r, message, a, b);
        case kGrdWrite: return write(r, message, a, b);
        case kGrdWindow: return window(r, message, a, b);
        case kGrdExtent: return extent(r, message, a, b);
        default: return forward_op(r, message, a, b);
    }
}

TransRecord* record_of(int16_t handle) {
    velk::addr32_t a = 0;
    if (handle <= 0 || POZ_ZEIG(handle, a) != 0 || a == 0) return nullptr;
    auto* r = static_cast<TransRecord*>(velk::from_addr(a));
    return r->poz.handler == velk::to_addr(reinterpret_cast<const void*>(&trans_proc)) ? r : nullptr;
}

int16_t make(int16_t op, int16_t parent, const uint8_t* rec) {
    if (rec == nullptr) return kGrdNoElement;
    const int16_t h = POZ_NEU(int16_t{0}, trans_proc, int16_t{0}, int16_t{0}, int16_t{0});
    if (h <= 0) return h;
    int16_t p = parent;
    POZ_CALL(op, h, const_cast<uint8_t*>(rec), &p);
    return h;
}

}  // namespace
}  // namespace drwdata

using namespace drwdata;

int16_t GRF_TRNEU(const int16_t& mode, const int16_t& parent, const uint8_t* reference) {
    if (mode != 0) return kGrdBadMode;
    return make(kOpFromReference, parent, reference);
}

int16_t GRF_TRNEU_PAR(const int16_t& mode, const int16_t& parent, const uint8_t* transformation) {
    if (mode != 0) return kGrdBadMode;
    return make(kOpFromTransformation, parent, transformation);
}

int16_t GRF_TRZU(const int16_t& mode, const int16_t& handle) {
    if (mode != 0) return kGrdBadMode;
    return POZ_LOE(handle);
}

int16_t GRF_TRPKT(const int16_t& mode, const int16_t& handle, double& x, double& y) {
    if (mode != 0) return kGrdBadMode;
    double xy[2] = {x, y};
    const auto st = static_cast<int16_t>(POZ_CALL(kOpMapPoint, handle, xy, nullptr));
    if (record_of(handle) != nullptr) x = xy[0], y = xy[1];
    return st;
}

void GRF_TRBOX(double* box, const uint8_t* transformation) {
    if (box == nullptr || transformation == nullptr) return;
    TransRecord r{};
    from_transformation(r, transformation);
    map_box(box, [&r](double& x, double& y) {
        const Point p = forward(r, x, y);
        x = p.x, y = p.y;
    });
}
