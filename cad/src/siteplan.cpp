// The site-plan drawing interface: a reference point near the project area
// is subtracted from every 64-bit site-plan coordinate, giving the 32-bit
// graphic coordinates of the view. The reference point and the view
// sections of a site plan are kept in the project file (records 20200 and
// 20210); a stored point far from the project box is replaced and the
// stored sections follow it, so they keep their place in the site plan.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "cad/menus.h"
#include "filesys/memmove.h"
#include "internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/exec_info.h"
#include "velk/le.h"

using cad::st;

namespace cad {
namespace {

// Lets 64-bit site-plan coordinates be drawn in 32-bit ones: LGR_INI loads or chooses the
// reference point, and the conversion and drawing calls subtract it before handing points to the
// graphic routines. The point, its changed flag and the two unreadable flags live in the shared
// State, so a call made after the point moves uses the new one. LGR_END stores the view and clears
// the point; LGR_TINI and LGR_TEND bracket a temporary box in between. Messages to view_object
// show the pointer position and can also move the point. Outlines to be filled or hatched pass
// through Converted, which holds their shifted copies for one call.
constexpr int16_t kRefRecord = 20200, kSectionRecord = 20210;
// Largest distance, tested on each axis separately, at which a reference point is kept; exactly
// 100 still counts as near, both in LGR_INI and in move_reference.
constexpr double kFarAway = 100.0;

struct ProjectBox {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t word = 0;
};

// The record is exchanged as 34 packed bytes, four doubles and a 16-bit word at offset 32. Reading
// it field by field keeps the padding of ProjectBox out of the layout; the buffer starts as zeros,
// so bytes the call leaves alone read as 0.
ProjectBox project_box() {
    uint8_t b[34] = {};
    PRJKORINFO(int16_t{1}, velk::to_addr(b));
    ProjectBox p;
    p.x1 = velk::get_f64(b), p.y1 = velk::get_f64(b + 8);
    p.x2 = velk::get_f64(b + 16), p.y2 = velk::get_f64(b + 24);
    p.word = velk::get_i16(b + 32);
    return p;
}

// Must keep the same offsets as project_box, since both pass the same 34-byte record; here 2 as
// first argument writes where 1 reads.
void store_project_box(const ProjectBox& p) {
    uint8_t b[34] = {};
    velk::put_f64(b, p.x1), velk::put_f64(b + 8, p.y1);
    velk::put_f64(b + 16, p.x2), velk::put_f64(b + 24, p.y2);
    velk::put_le16(b + 32, static_cast<uint16_t>(p.word));
    PRJKORINFO(int16_t{2}, velk::to_addr(b));
}

// The section table and the reference point into the project file, each
// unless it could not be read at the start; false when a write failed.
bool store_view() {
    State& s = st();
    // A failed section write does not stop the reference point from being written; either failure
    // alone turns the result false.
    bool stored = true;
    if (!s.sec_unreadable && CADSTI(int16_t{2}, kSectionRecord) < 0) stored = false;
    // With changed at 0 the stored point already matches the one in use, so only the sections are
    // written.
    if (s.changed != 0 && !s.ref_unreadable) {
        uint8_t b[16];
        velk::put_f64(b, s.x0);
        velk::put_f64(b + 8, s.y0);
        if (config_write(2, kRefRecord, b, int16_t{16}) < 0) stored = false;
    }
    return stored;
}

void tell_not_stored() { message_box(kTxtProduct, kTxtViewNotStored); }

void graphic(double x, double y, float& gx, float& gy) { LGR_LAG_GRA(x, y, gx, gy); }

void refuse(int title) { message_box(title, kTxtRefFixed); }

// Site-plan view object: shows the pointer position in site-plan
// coordinates and converts typed coordinates for the section dialogue.
#pragma pack(push, 2)
struct ViewObject {
    screen::PozHeader header;
    int16_t display;
    double base_x, base_y;
};
#pragma pack(pop)
// The doubles must follow display without a gap, which the two-byte packing ensures; view_object
// reports this size in answer to message 5.
static_assert(sizeof(ViewObject) == 28, "site-plan view object record is 28 bytes");

void show_position(const ViewObject& r) {
    // A position is shown only while the dialogue asks for a point; display is 0 after the start
    // messages, which keeps the line quiet.
    if (r.display != kSecAskFirst && r.display != kSecAskSecond) return;
    double x = 0, y = 0;
    // Zero or less means no window was found for the pointer, and the coordinates are then not
    // meant for display.
    if (LGR_MZKOOR(x, y) <= 0) return;
    char line[30];
    std::memset(line, ' ', sizeof line);
    if (r.display == kSecAskFirst) {
        // Both formats fill the line exactly: 2 * 12 + 6 = 30 here, and 2 + 2 * 12 + 4 = 30 for
        // the difference. A changed field width needs the padding, the buffer and the length
        // passed to CZEIGT changed with it.
        rt::write_internal(line, 30, "(2F12.3,6X)", {rt::arg(x), rt::arg(y)});
    } else {
        // The second point is shown relative to the first, whose site-plan position kSecAskSecond
        // left in base_x and base_y.
        const double dx = x - r.base_x, dy = y - r.base_y;
        rt::write_internal(line, 30, "(A2,2F12.3,4X)", {rt::arg("D "), rt::arg(dx), rt::arg(dy)});
    }
    // Through the display routine, so that the end of the input clears it.
    CZEIGT(line, sizeof line, int16_t{30});
}

void move_reference(const uint8_t* box) {
    State& s = st();
    const float x1 = velk::get_f32(box), y1 = velk::get_f32(box + 4);
    const float x2 = velk::get_f32(box + 8), y2 = velk::get_f32(box + 12);
    double cx = 0, cy = 0;
    // The centre is turned into site-plan coordinates with the old reference point, so this has to
    // come before s.x0 and s.y0 are replaced.
    LGR_GRA_LAG((x1 + x2) * 0.5f, (y1 + y2) * 0.5f, cx, cy);
    if (std::fabs(cx - s.x0) <= kFarAway && std::fabs(cy - s.y0) <= kFarAway) return;
    // Old minus new, taken before the assignment, is what a graphic coordinate must gain to stay
    // at its place. With the reference going from 1000 to 1250, a section at graphic 300 (site
    // plan 1300) gets -250 and lands at 50, again 1300.
    const auto dx = static_cast<float>(s.x0 - cx), dy = static_cast<float>(s.y0 - cy);
    s.x0 = cx;
    s.y0 = cy;
    s.changed = 1;
    CADAUV(int16_t{0}, dx, dy);
    protocol(kTxtFmtNewRef, {rt::arg(cx), rt::arg(cy)});
}

int32_t view_object(const int16_t& message, void* record, void*, void* b) {
    auto* r = static_cast<ViewObject*>(record);
    auto* block = static_cast<uint8_t*>(b);
    switch (message) {
        case 0:
        case kSecStart: r->display = 0; return 0;
        case 5: return sizeof(ViewObject);
        case 11: show_position(*r); return 0;
        case kSecTypedPoint:
        // The block holds the typed x and y as doubles at offsets 0 and 8 and receives floats at
        // 16 and 20. A difference is only narrowed, because the reference point cancels out of it;
        // a point has the reference subtracted.
        case kSecTypedDifference: {
            if (block == nullptr) return 0;
            const double x = velk::get_f64(block), y = velk::get_f64(block + 8);
            float gx = static_cast<float>(x), gy = static_cast<float>(y);
            if (message == kSecTypedPoint) graphic(x, y, gx, gy);
            velk::put_f32(block + 16, gx);
            velk::put_f32(block + 20, gy);
            return 0;
        }
        case kSecAskFirst: r->display = kSecAskFirst; return 0;
        case kSecAskSecond:
            // The first point arrives as graphic floats at offsets 16 and 20, where the
            // typed-point messages put theirs. It is kept in site-plan coordinates, so a later
            // move of the reference point does not falsify the difference shown.
            r->display = kSecAskSecond;
            if (block != nullptr)
                LGR_GRA_LAG(velk::get_f32(block + 16), velk::get_f32(block + 20), r->base_x, r->base_y);
            return 0;
        case kSecMoveReference:
            if (block != nullptr) move_reference(block);
            return 0;
        default: return 0;
    }
}

}  // namespace
}  // namespace cad

using namespace cad;

// Mode 1 keeps the point and sections already in the state and reads nothing; other modes read the
// project file. Only mode 0 also registers the view object. In each case the point ends up within
// kFarAway of the project box centre on both axes.
void LGR_INI(const int16_t& mode) {
    State& s = st();
    const ProjectBox p = project_box();
    const double cx = (p.x1 + p.x2) * 0.5, cy = (p.y1 + p.y2) * 0.5;
    // Stands for a usable point in mode 1, where no record is read, so that the distance test
    // below is still reached.
    int16_t status = 1;
    if (mode != 1) {
        uint8_t b[16] = {};
        status = config_read(2, kRefRecord, b, int16_t{16});
        // Only a full record of two doubles is taken over. A shorter one counts as absent and the
        // box centre is used; a negative status is a read failure and also bars the later write.
        if (status >= 16) {
            s.x0 = velk::get_f64(b);
            s.y0 = velk::get_f64(b + 8);
        }
        s.changed = 0;
        // Sections are read only with their reference point.
        s.ref_unreadable = s.sec_unreadable = status < 0;
    }
    // Here -1 means a fresh point with no sections to read, 0 a point kept as it is, and 1 a
    // replaced point whose sections must follow by dx and dy.
    int state = 0;
    double dx = 0, dy = 0;
    if (status < 1 || (mode != 1 && status < 16)) {
        s.x0 = cx, s.y0 = cy;
        s.changed = 1;
        state = -1;
    } else if (std::fabs(s.x0 - cx) > kFarAway || std::fabs(s.y0 - cy) > kFarAway) {
        // The shift has to be taken before the next line overwrites the old point.
        dx = s.x0 - cx, dy = s.y0 - cy;
        s.x0 = cx, s.y0 = cy;
        s.changed = 1;
        state = 1;
    }
    const auto gx1 = static_cast<float>(p.x1 - s.x0), gy1 = static_cast<float>(p.y1 - s.y0);
    const auto gx2 = static_cast<float>(p.x2 - s.x0), gy2 = static_cast<float>(p.y2 - s.y0);
    CADINI(int16_t{1}, gx1, gy1, gx2, gy2);
    if (mode != 1 && state >= 0) {
        const int16_t read = CADSTI(int16_t{1}, kSectionRecord);
        s.sec_unreadable = read < 0;
        // No sections were read, so there is nothing to shift; without this the CADAUV call below
        // would still run.
        if (read < 1) state = 0;
    }
    // Runs after the sections are read, since they are stored relative to the old point and need
    // the shift exactly once.
    if (state == 1) CADAUV(int16_t{1}, static_cast<float>(dx), static_cast<float>(dy));
    if (mode == 0 && s.active > 0) {
        const PozHandler h = view_object;
        const int16_t reserved = 0, flags = screen::kPozWindowBound, size = 0;
        const int16_t object = POZ_NEU(reserved, h, flags, s.active, size);
        if (object > 0) CADAOBJ(object);
    }
    s.rec.flags |= kSitePlan;
    s.temp_active = 0;
}

void LGR_END(const int16_t&) {
    State& s = st();
    // The view must be stored before the lines below zero the point and clear the unreadable flags
    // that store_view tests.
    if (!store_view()) tell_not_stored();
    s.x0 = 0, s.y0 = 0;
    s.changed = 0;
    s.ref_unreadable = s.sec_unreadable = false;
    CADAOBJ(int16_t{-9});
    s.rec.flags &= static_cast<uint16_t>(~kSitePlan);
}

void LGR_TINI(const int16_t&, const double& x1, const double& y1, const double& x2, const double& y2) {
    State& s = st();
    if ((s.rec.flags & kSitePlan) == 0) return;
    // The parameters are references, so an argument lying inside the state would change under the
    // assignments below; the copies hold the values as passed.
    const double bx1 = x1, by1 = y1, bx2 = x2, by2 = y2;
    // Only the first temporary box saves the view. A further one would otherwise write the
    // previous temporary view over the regular one that LGR_TEND brings back.
    if (s.temp_active == 0) {
        if (!store_view()) tell_not_stored();
        s.changed = 0;
    }
    const double cx = (bx1 + bx2) * 0.5, cy = (by1 + by2) * 0.5;
    // The flag says whether the point differs from the stored one.
    if (cx != s.x0 || cy != s.y0) s.changed = 1;
    s.x0 = cx, s.y0 = cy;
    CADINI(int16_t{1}, static_cast<float>(bx1 - cx), static_cast<float>(by1 - cy), static_cast<float>(bx2 - cx),
           static_cast<float>(by2 - cy));
    CAD_ALL();
    s.temp_box[0] = bx1, s.temp_box[1] = by1, s.temp_box[2] = bx2, s.temp_box[3] = by2;
    s.temp_active = 1;
}

// Mode 0 returns to the stored view and mode 1 makes the temporary box the project box; other
// modes just end the temporary state and leave the view as it stands. Without a temporary box the
// call does nothing.
void LGR_TEND(const int16_t& mode) {
    State& s = st();
    if (s.temp_active == 0) return;
    if (mode == 0) {
        // Mode 2 reads the stored point and sections again, which 1 would not, and skips
        // registering a second view object, which 0 would do.
        LGR_INI(int16_t{2});
    } else if (mode == 1) {
        ProjectBox p;
        p.x1 = s.temp_box[0], p.y1 = s.temp_box[1], p.x2 = s.temp_box[2], p.y2 = s.temp_box[3];
        p.word = 1;
        store_project_box(p);
    }
    s.temp_active = 0;
}

void LGR_XYNULL(const int16_t& mode, double& x, double& y) {
    State& s = st();
    switch (mode) {
        case 0:
            s.x0 = 0, s.y0 = 0;
            // With the flag cleared, store_view does not write the zero point over the stored one.
            s.changed = 0;
            break;
        case 1: x = s.x0, y = s.y0; break;
        case 2: refuse(kTxtRefTitle1); break;
        default: break;
    }
}

// Mode 1 answers like LGR_XYNULL and mode 2 refuses with its own title, but mode 0 has no effect
// here and leaves the point alone.
void LAG_XYNULL(const int16_t& mode, double& x, double& y) {
    if (mode == 1)
        x = st().x0, y = st().y0;
    else if (mode == 2)
        refuse(kTxtRefTitle2);
}

void LGR_LAG_GRA(const double& x, const double& y, float& gx, float& gy) {
    // The subtraction runs in double and only the small result is narrowed. A float near 3456789
    // has steps of 0.25, so narrowing first would lose the decimals; with a reference of 3456700
    // the remaining 89 keeps them.
    gx = static_cast<float>(x - st().x0);
    gy = static_cast<float>(y - st().y0);
}

void LGR_GRA_LAG(const float& gx, const float& gy, double& x, double& y) {
    x = static_cast<double>(gx) + st().x0;
    y = static_cast<double>(gy) + st().y0;
}

// The box receives minimum x, minimum y, maximum x, maximum y as GRMIMA orders them, with x0 added
// to entries 0 and 2 and y0 to entries 1 and 3.
void LGR_MIMA(double* box) {
    if (box == nullptr) return;
    float b[4];
    GRMIMA(b[0], b[1], b[2], b[3]);
    box[0] = b[0] + st().x0, box[1] = b[1] + st().y0, box[2] = b[2] + st().x0, box[3] = b[3] + st().y0;
}

int32_t LGR_KTEST(const double& x, const double& y) {
    float gx = 0, gy = 0;
    graphic(x, y, gx, gy);
    return KSEKT(gx, gy);
}

// The distance needs no conversion back, because the two coordinate systems differ by a shift
// alone and lengths are equal in both.
int32_t LGR_KATEST(const double& x, const double& y, double& distance) {
    float gx = 0, gy = 0, d = 0;
    graphic(x, y, gx, gy);
    const int32_t code = KASEKT(gx, gy, d);
    distance = d;
    return code;
}

// x and y are set even when no window is found, so callers must test the result before using them,
// as show_position does.
int32_t LGR_MZKOOR(double& x, double& y) {
    float gx = 0, gy = 0;
    const int32_t window = GR_MZKOOR(gx, gy);
    LGR_GRA_LAG(gx, gy, x, y);
    return window;
}

// The graphic coordinates as LGR_LAG_GRA gives them, without the calls: the
// line drawers pass every point through here.
void LGR_POLYA(const double& x, const double& y) {
    State& s = st();
    // The last argument tells plot_to to move (0) or to draw (1).
    plot_to(s, static_cast<float>(x - s.x0), static_cast<float>(y - s.y0), int16_t{0});
}

void LGR_POLYP(const double& x, const double& y) {
    State& s = st();
    plot_to(s, static_cast<float>(x - s.x0), static_cast<float>(y - s.y0), int16_t{1});
}

void LGR_POLYU() { st().view.cur_code = -1; }

// The count is in points, so xy holds twice as many doubles, x before y. The first point only
// moves the pen; a count of 1 therefore draws no line.
void LGR_POLYN(const double* xy, const int32_t& count) {
    if (xy == nullptr || count <= 0) return;
    State& s = st();
    plot_to(s, static_cast<float>(xy[0] - s.x0), static_cast<float>(xy[1] - s.y0), int16_t{0});
    for (int32_t i = 1; i < count; ++i)
        plot_to(s, static_cast<float>(xy[2 * i] - s.x0), static_cast<float>(xy[2 * i + 1] - s.y0), int16_t{1});
}

void LGR_LINIE(const double& x1, const double& y1, const double& x2, const double& y2) {
    LGR_POLYA(x1, y1);
    LGR_POLYP(x2, y2);
}

// Draws a closed rectangle with l along the direction (c, s) and w along (-s, c), a quarter turn
// to its left. From (10, 10) with c = 1, s = 0, l = 4, w = 2 the corners are (14, 10), (14, 12)
// and (10, 12), then back to the start.
void LGR_KAST(const double& x, const double& y, const float& c, const float& s, const float& l, const float& w) {
    const double cl = c * l, sl = s * l, sw = s * w, cw = c * w;
    LGR_POLYA(x, y);
    LGR_POLYP(x + cl, y + sl);
    LGR_POLYP(x + cl - sw, y + sl + cw);
    LGR_POLYP(x - sw, y + cw);
    LGR_POLYP(x, y);
}

void LGR_PUNKT(const double& x, const double& y, const int16_t& size) {
    float gx = 0, gy = 0;
    graphic(x, y, gx, gy);
    SPUNKT(gx, gy, size);
}

// Radius and angles pass through unchanged, as a shift alters neither; the same holds for the
// sizes and directions in LGR_TEXT and LGR_SYMBOL.
void LGR_KREIS(const double& x, const double& y, const float& r, const float& a1, const float& a2) {
    float gx = 0, gy = 0;
    graphic(x, y, gx, gy);
    SKREIS(gx, gy, r, a1, a2, int16_t{1});
}

void LGR_TEXT(const double& x, const double& y, const float& third, const char* text, int32_t text_len,
              const int16_t& n, const float& w, const float& h, const float& cs, const float& sn) {
    float gx = 0, gy = 0;
    graphic(x, y, gx, gy);
    SCHAR(gx, gy, third, text, text_len, n, w, h, cs, sn);
}

void LGR_SYMBOL(const int16_t& number, const double& x, const double& y, const float& sx, const float& sy,
                const float& cs, const float& sn) {
    float gx = 0, gy = 0;
    graphic(x, y, gx, gy);
    GR_SYMBOL(number, gx, gy, sx, sy, cs, sn);
}

namespace {

// Graphic coordinates of N site-plan entries: up to 10 in local arrays,
// more in two blocks of the private heap. A ring list keeps its headers
// (each header's Y counts the entries of its ring) and converts the rest.
class Converted {
  public:
    // The step is the distance between entries in doubles: 1 for separate x and y arrays, 2 for
    // pairs, where y points one past x.
    Converted(const double* x, const double* y, int32_t step, int32_t n, bool ring_list) : n_(n) {
        if (n_ > kLocal) {
            if (HEAP_ALLO4(4 * n_, heap_x_) != 0) heap_x_ = 0;
            if (HEAP_ALLO4(4 * n_, heap_y_) != 0) heap_y_ = 0;
            // Leaves ready_ false and both pointers null; the destructor still frees the one block
            // that may have been obtained.
            if (heap_x_ == 0 || heap_y_ == 0) return;
            gx_ = velk::from_addr<float>(heap_x_);
            gy_ = velk::from_addr<float>(heap_y_);
        } else {
            gx_ = local_x_;
            gy_ = local_y_;
        }
        int32_t i = 0;
        while (i < n_) {
            if (ring_list) {
                const double h = y[i * step];
                // Written as a negation so that NaN stops the loop as well as zero or a negative
                // count; a count below 1 would never advance i.
                if (!(h >= 1.0)) break;
                // Capping before the cast keeps a huge count from overflowing int32_t and the ring
                // from running past the list.
                const int32_t k = h >= n_ ? n_ : static_cast<int32_t>(h);
                gx_[i] = static_cast<float>(x[i * step]);
                gy_[i] = static_cast<float>(y[i * step]);
                for (int32_t j = i + 1; j < i + k && j < n_; ++j) LGR_LAG_GRA(x[j * step], y[j * step], gx_[j], gy_[j]);
                // The count includes the header itself. With Y = 4 at entry 0, entries 1 to 3 are
                // converted and entry 4 is the next header.
                i += k;
            } else {
                LGR_LAG_GRA(x[i * step], y[i * step], gx_[i], gy_[i]);
                ++i;
            }
        }
        // Entries a short ring list leaves are not drawn from.
        for (; i < n_; ++i) gx_[i] = gy_[i] = 0;
        ready_ = true;
    }
    ~Converted() {
        if (heap_x_ != 0) HEAP_FREE(heap_x_);
        if (heap_y_ != 0) HEAP_FREE(heap_y_);
    }
    // A copy would free the same heap blocks twice or, for short lists, point into the arrays of
    // the other object.
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
    bool ready() const { return ready_; }
    const float* x() const { return gx_; }
    const float* y() const { return gy_; }

  private:
    static constexpr int32_t kLocal = 10;
    int32_t n_;
    float local_x_[kLocal] = {}, local_y_[kLocal] = {};
    velk::addr32_t heap_x_ = 0, heap_y_ = 0;
    float* gx_ = nullptr;
    float* gy_ = nullptr;
    bool ready_ = false;
};

}  // namespace

void LGR_SFILL(const double* x, const double* y, const int16_t& n, const int16_t& colour, const int16_t& fifth) {
    if (n < 1 || x == nullptr || y == nullptr) return;
    const Converted c(x, y, 1, n, false);
    // When no heap block could be had, the area is silently left out; the other fill and hatch
    // calls do the same.
    if (c.ready()) SFILL(c.x(), c.y(), n, colour, fifth);
}

void LGR_PFILL(const double* points, const int16_t& n, const int16_t& colour, const int16_t& fourth) {
    if (n < 1 || points == nullptr) return;
    const Converted c(points, points + 1, 2, n, false);
    if (c.ready()) SFILL(c.x(), c.y(), n, colour, fourth);
}

void LGR_SCHRAF(const int16_t& kind, const double* x, const double* y, const int16_t& n, const float& d,
                const float& cs, const float& sn, const int16_t& pen) {
    if (n < 1 || x == nullptr || y == nullptr) return;
    // Bit 256 of kind marks a ring list, whose headers carry counts and must not be shifted like
    // points.
    const Converted c(x, y, 1, n, (kind & 256) != 0);
    if (c.ready()) SSHRAF(kind, c.x(), c.y(), n, d, cs, sn, pen);
}

void LGR_PSCHRA(const int16_t& kind, const double* points, const int16_t& n, const float& d, const float& cs,
                const float& sn, const int16_t& pen) {
    if (n < 1 || points == nullptr) return;
    const Converted c(points, points + 1, 2, n, false);
    if (c.ready()) SSHRAF(kind, c.x(), c.y(), n, d, cs, sn, pen);
}

int32_t LGR_SYMIMA(const int16_t& number, const double& x, const double& y, const float& sx, const float& sy,
                   const float& cs, const float& sn, double* box) {
    // An unavailable symbol is measured as a unit square.
    static const float kSquare[16] = {1.0E10f, 1.0E10f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                      0.5f,    0.5f,    -0.5f, 0.5f, 0.f,   0.f,   0.5f, 0.5f};
    const float* pairs = kSquare;
    int32_t count = 8;
    // Both variables were passed by reference, so the square and its count are set again after a
    // failed call.
    if (!symbol_points(number, pairs, count)) {
        pairs = kSquare;
        count = 8;
    }
    // Starts inverted so that the first point sets all four limits; with a count of 0 the box
    // stays inverted and the result is 0.
    double b[4] = {1.0E10, 1.0E10, -1.0E10, -1.0E10};
    for (int32_t i = 0; i < count; ++i) {
        const float u = pairs[2 * i], v = pairs[2 * i + 1];
        // This entry lifts the pen and is no point; counting it would blow up the box.
        if (u >= 10000.0f) continue;
        const float a = u * sx, c = v * sy;
        // Scaled first, then turned, then moved to the insertion point, directly in site-plan
        // coordinates without the reference point. The square at (100, 200) with scales 2 and 4,
        // cs = 1 and sn = 0 gives 99, 198, 101, 202.
        const double px = a * cs + x - c * sn, py = a * sn + y + c * cs;
        b[0] = std::min(b[0], px), b[1] = std::min(b[1], py);
        b[2] = std::max(b[2], px), b[3] = std::max(b[3], py);
    }
    if (box != nullptr)
        for (int i = 0; i < 4; ++i) box[i] = b[i];
    return count > 0 ? 1 : 0;
}

// Both corners are shifted by the same reference point, so the area keeps its size apart from
// float rounding.
int32_t LGR_ADEF(const int16_t& flags, const double& x1, const double& y1, const double& x2, const double& y2) {
    float a = 0, b = 0, c = 0, d = 0;
    graphic(x1, y1, a, b);
    graphic(x2, y2, c, d);
    return CADADEF(flags, a, b, c, d);
}
