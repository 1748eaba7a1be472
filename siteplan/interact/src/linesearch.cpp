// The line search: the nearest segment of a polygon, the line nearest to a
// position over the drawn layers, and their interactive forms.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/textout.h"
#include "search_internal.h"
#include "sitelib/files.h"
#include "sitelib/lines.h"
#include "sitelib/search.h"
#include "sitelib/settings.h"
#include "velk/le.h"

namespace sitelib::interact {
namespace {

// Finds the polygon segment or the stored line that lies nearest to a position. Everything rests
// on nearest_segment, whose tolerance is both the limit going in and the distance found coming
// out; each_polygon feeds it one record after another from a file. LIN_SUK32 searches one file,
// LIN_SUW32 turns the best hit of several files into a direction, and POLSUKO_WC weighs distance
// against enclosure over the layers. POLSU_WC and POLSUX_WC put a prompt and a pick loop around
// that search.
constexpr int16_t kDefinitions = 1, kPolygons = 101, kShowLines = 0x0002;
// The head takes 20 bytes, two 16-bit numbers and two doubles, and each point takes 8, a pair of
// floats.
constexpr int32_t kHead = 20, kMaxPoints = (sitelib::kLinePolygonBytes - kHead) / 8;
constexpr int16_t kTxtPickLine = 2503;

// Returns the number of the nearest segment, counted from 1, or 0 when nothing lies within the
// tolerance, which then stays unchanged. Take points (0,0), (10,0), (10,10), position (4,1) and
// tolerance 5: the first point gives 4.12, segment 1 then gives 1, and segment 2 is skipped
// because 4 is less than 10 - 1. The result is 1 with tolerance 1.
template <typename T>
int16_t nearest_segment(const T* p, int16_t n, T x, T y, T& tolerance) {
    if (p == nullptr || n < 1) return 0;
    int16_t result = 0;
    const T d1 = std::hypot(x - p[0], y - p[1]);
    if (d1 <= tolerance) tolerance = d1, result = 1;
    for (int32_t i = 2; i <= n; ++i) {
        const T ax = p[2 * (i - 2)], ay = p[2 * (i - 2) + 1], bx = p[2 * (i - 1)], by = p[2 * (i - 1) + 1];
        // The segment's box is widened by the current tolerance, which shrinks with each closer
        // hit, so later segments drop out here without a square root.
        if (x < std::min(ax, bx) - tolerance || x > std::max(ax, bx) + tolerance || y < std::min(ay, by) - tolerance ||
            y > std::max(ay, by) + tolerance)
            continue;
        const T lx = ax - bx, ly = ay - by, l = std::sqrt(lx * lx + ly * ly);
        // Segments shorter than 0.001 are passed over; dividing by their length would give no
        // usable direction.
        if (l < T(0.001)) continue;
        // t is measured from the segment's end b towards its start a. Below 0 the distance to b
        // counts. Beyond l nothing is measured, since a is the end of the segment before or the
        // first point tested above.
        const T ux = lx / l, uy = ly / l, t = ux * (x - bx) + uy * (y - by);
        T d;
        if (t < 0)
            d = std::hypot(x - bx, y - by);
        else if (t > l)
            continue;
        else
            d = std::fabs(ux * (y - by) - uy * (x - bx));
        // At equal distance the later segment wins.
        if (d <= tolerance) tolerance = d, result = static_cast<int16_t>(i - 1);
    }
    return result;
}

// A line polygon as stored: its points as offsets from its origin.
struct Polygon {
    // Sized for the largest record and reused for each one read, so a walk needs no new raw buffer
    // per record.
    std::vector<uint8_t> raw = std::vector<uint8_t>(static_cast<size_t>(sitelib::kLinePolygonBytes), 0);
    std::vector<float> points;
    // The origin stays in double and the points are float offsets from it. At 4,500,000 a float
    // moves in steps of 0.5, so callers subtract the origin in double before they narrow a
    // position.
    double ox = 0, oy = 0;
    int16_t count = 0;
    int16_t definition = 0;
    // Unpacks the raw record; the count is kept inside the record.
    void unpack() {
        const int32_t n = velk::get_i16(raw.data());
        // A negative count becomes 0 and one too large becomes kMaxPoints, so the loop below
        // cannot read past the raw record.
        count = static_cast<int16_t>(n < 0 ? 0 : n > kMaxPoints ? kMaxPoints : n);
        definition = velk::get_i16(raw.data() + 2);
        ox = velk::get_f64(raw.data() + 4);
        oy = velk::get_f64(raw.data() + 12);
        points.resize(static_cast<size_t>(2 * count));
        for (int32_t i = 0; i < 2 * count; ++i)
            points[static_cast<size_t>(i)] = velk::get_f32(raw.data() + kHead + 4 * i);
    }
};

// Walks the polygon records of a file with the read mode; `each` gets the
// record number and the polygon.
template <typename Each>
void each_polygon(int16_t handle, int16_t rmode, Polygon& p, Each each) {
    // Errors are counted over the whole walk, not in a row; more than kLineReadErrorsPassed of
    // them end it.
    int errors = 0;
    for (int16_t record = 0;;) {
        int16_t code = 0;
        const int16_t s = PPOL_MDB_LES(rmode, handle, record, p.raw.data(), code);
        if (s == kNoMoreRecords) return;
        if (s < 0) {
            if (++errors > kLineReadErrorsPassed) return;
            // After an error a read mode ending in 1 goes on with 2 in its last digit, so 0x21
            // becomes 0x22, and the other bits stay.
            if ((rmode & 0x0F) == 1) rmode = static_cast<int16_t>((rmode & ~0x0F) | 2);
            continue;
        }
        p.unpack();
        each(record);
    }
}

float point_tolerance() {
    float e = 0;
    LAG_PTOLR(int16_t{1}, e);
    // The lower limit also covers a tolerance left at 0, so nearest_line always has some margin
    // for treating two distances as equal.
    return e < 0.001f ? 0.001f : e;
}

bool encloses(const Polygon& p, float x, float y) {
    // Needs at least three points, and a position already relative to the polygon's origin.
    return p.count > 2 && sitelib::PKT_IN_POL(p.points.data(), p.count, x, y) != 0;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t POLSUL(const float* points, const int16_t& count, const float& x, const float& y, float& tolerance) {
    return nearest_segment<float>(points, count, x, y, tolerance);
}

int16_t POLSUL32_R8(const double* points, const int16_t& count, const double& x, const double& y, double& tolerance) {
    return nearest_segment<double>(points, count, x, y, tolerance);
}

// The distance is the search limit going in and the best distance coming out. All records share
// one shrinking tolerance, so each new hit is at least as near as the one before and the last hit
// is the answer.
int16_t LIN_SUK32(const int16_t& key, const double& x, const double& y, const int16_t& handle, int16_t& record,
                  double& distance) {
    int16_t result = -1;
    record = 0;
    float tolerance = static_cast<float>(distance);
    // Short memory for the polygon finds no line and leaves the distance.
    try {
        Polygon p;
        each_polygon(handle, KEYAUS(int16_t{0x21}, key), p, [&](int16_t r) {
            const float px = static_cast<float>(x - p.ox), py = static_cast<float>(y - p.oy);
            if (nearest_segment<float>(p.points.data(), p.count, px, py, tolerance) > 0) record = r, result = 0;
        });
    } catch (const std::bad_alloc&) {
        // A hit may already be noted when a later record runs out of memory, so it is withdrawn
        // here.
        record = 0;
        return -1;
    }
    distance = tolerance;
    return result;
}

namespace {

int16_t line_direction(int16_t mode, double x, double y, double& ux, double& uy) {
    double best = 1.0e20;
    const int16_t key = static_cast<int16_t>(mode & 1);
    int16_t handle = 0, record = 0;
    // The best distance carries over from file to file, so a line in a later file must be at least
    // as near to replace the hit.
    for (const FileAt& f : files_to_search(kPolygons, kShowLines, mode >= 100, 0, kDefinitions)) {
        int16_t r = 0;
        if (LIN_SUK32(key, x, y, f.handle, r, best) == 0) handle = f.handle, record = r;
    }
    if (record <= 0) return -1;
    Polygon p;
    int16_t rmode = 0, code = 0, r = record;
    if (PPOL_MDB_LES(rmode, handle, r, p.raw.data(), code) != 0) return -1;
    p.unpack();
    // The best distance came out of a float, so narrowing it back loses nothing, and the test for
    // less or equal in nearest_segment finds the same segment again.
    float tolerance = static_cast<float>(best);
    const float px = static_cast<float>(x - p.ox), py = static_cast<float>(y - p.oy);
    const int16_t s = nearest_segment<float>(p.points.data(), p.count, px, py, tolerance);
    // A polygon with a single point yields segment 1 although there is no second point; it has no
    // direction and must not be read further.
    if (s <= 0 || s >= p.count) return -1;
    // The direction runs from point s to point s + 1 in stored order. With s = 2, x is entry 4
    // minus entry 2; differences of 3 and 4 give 0.6 and 0.8.
    const double dx = p.points[static_cast<size_t>(2 * s)] - p.points[static_cast<size_t>(2 * s - 2)];
    const double dy = p.points[static_cast<size_t>(2 * s + 1)] - p.points[static_cast<size_t>(2 * s - 1)];
    const double l = std::hypot(dx, dy);
    if (l <= 0.0) return -1;
    ux = dx / l, uy = dy / l;
    return 0;
}

}  // namespace

// Short memory finds no line.
int16_t LIN_SUW32(const int16_t& mode, const double& x, const double& y, double& ux, double& uy) {
    try {
        return line_direction(mode, x, y, ux, uy);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {

void nearest_line(int16_t mode, double x, double y, sitelib::ObjectRef& found, sitelib::LineSearchWork& definition,
                  int16_t* header, double* coordinates, int16_t& status) {
    const double t = pixels(10);
    MDB_MIMA(x - t, y - t, x + t, y + t);
    const float tol = static_cast<float>(t), e = point_tolerance();
    float best = 1.0e20f;
    bool enclosed = false;
    int16_t layer = 0, record = 0, handle = 0;
    const int16_t active = active_layer();
    std::vector<FileAt> files;
    // Bit 0x02 adds the other layers to the active one; bit 0x10 searches the others and leaves
    // the active one out.
    const bool others = (mode & 0x02) != 0 || (mode & 0x10) != 0;
    if (others && (drawing_flags() & kAllDrawnShown) != 0 && (display_mask() & kShowLines) != 0) {
        int16_t l = 0;
        // MDVERW moves the layer on through its reference argument; the guard ends the loop after
        // 256 files at the latest.
        for (int guard = 0; guard < 256; ++guard) {
            const int16_t h = MDVERW(int16_t{4}, kPolygons, l, uint8_t{1});
            if (h <= 0) break;
            if (l != active) files.push_back({h, l});
        }
    }
    // The active layer goes last on purpose of order: when distance and enclosure are equal, the
    // line seen later is taken.
    if ((mode & 0x10) == 0 && active > 0) {
        int16_t l = active;
        // Only a file already open: a search opens none behind the user.
        const int16_t h = MDVERW(int16_t{10}, kPolygons, l, uint8_t{0});
        if (h > 0) files.push_back({h, active});
    }
    Polygon p;
    for (const FileAt& f : files) {
        const int16_t rmode = static_cast<int16_t>(KEYAUS(int16_t{0}, static_cast<int16_t>(mode & 1)) + 0x20);
        each_polygon(f.handle, rmode, p, [&](int16_t r) {
            const float px = static_cast<float>(x - p.ox), py = static_cast<float>(y - p.oy);
            auto take = [&](float d, bool in) {
                best = d, enclosed = in, layer = f.layer, record = r, handle = f.handle;
            };
            // Until a line within ten pixels is held, a polygon that encloses the position may lie
            // at any distance up to the best so far, while others must come within the ten pixels.
            if (best > tol) {
                const bool in = encloses(p, px, py);
                float d = in ? best : tol;
                if (nearest_segment<float>(p.points.data(), p.count, px, py, d) > 0) take(d, in);
                return;
            }
            float d = best + e;
            if (nearest_segment<float>(p.points.data(), p.count, px, py, d) <= 0) return;
            const bool in = encloses(p, px, py);
            // Distances within e of each other count as equal, and then enclosure decides. With
            // best 2.0 and e 0.1, a line at 1.8 wins outright, while one at 2.05 wins only if it
            // encloses the position and the held one does not.
            if (d < best - e) {
                take(d, in);
            } else if (in == enclosed) {
                if (d <= best) take(d, in);
            } else if (in) {
                take(d, true);
            }
        });
    }
    if (record <= 0) return;
    found = make_ref(kPolygons, layer, record);
    header[3] = record;
    {
        // The walk left its last record in the buffer, so the found one is read again by number.
        int16_t rmode = 0, code = 0, r = record;
        if (PPOL_MDB_LES(rmode, handle, r, p.raw.data(), code) != 0) return;
        sitelib::PolygonHeader h{};
        if (PPOL_KOORD(int16_t{1}, p.raw.data(), h, coordinates) != 0) return;
        header[0] = h.point_count;
        header[1] = h.definition;
        p.unpack();
    }
    if ((mode & 0x20) != 0) {
        int16_t l = layer;
        const int16_t defs = MDVERW(int16_t{2}, kDefinitions, l, uint8_t{0});
        int16_t rmode = 0, code = 0, d = header[1];
        // Without its definition the line does not count as found: status stays 1 though the
        // reference and parts of the header are already filled. Callers must go by the status.
        if (defs <= 0 || PDEF_LES32(rmode, defs, d, definition.work, code) != 0) {
            definition.definition = 0;
            definition.element = 0;
            return;
        }
        definition.definition = header[1];
        header[3] = -1;
        float far = 1.0e20f;
        const float px = static_cast<float>(x - p.ox), py = static_cast<float>(y - p.oy);
        const int16_t s = nearest_segment<float>(p.points.data(), p.count, px, py, far);
        int16_t nearest = s;
        // Picks the nearer end of segment s, and point s when both are equally far. If s is the
        // last point there is no second end to compare.
        if (s > 0 && s < p.count) {
            const double ds = std::hypot(px - p.points[static_cast<size_t>(2 * s - 2)],
                                         py - p.points[static_cast<size_t>(2 * s - 1)]);
            const double dn =
                std::hypot(px - p.points[static_cast<size_t>(2 * s)], py - p.points[static_cast<size_t>(2 * s + 1)]);
            if (dn < ds) nearest = static_cast<int16_t>(s + 1);
        }
        definition.nearest_point = nearest;
        int16_t k = 1;
        const int16_t elements = std::min<int16_t>(definition.work.element_count, sitelib::kLineElements);
        for (int32_t j = 2; j <= elements; ++j) {
            // Steps on while the end of the element before is not beyond s. With ends 3, 6, 9 and
            // s = 3 the result is element 2; with s = 2 it is element 1.
            if (definition.work.element_end[j - 2] > s) break;
            k = j;
        }
        definition.element = k;
        definition.next_element = static_cast<int16_t>(k + 1);
    }
    status = 0;
}

}  // namespace

// Short memory for the files or the polygon finds no line.
void POLSUKO_WC(const int16_t& mode, const double& x, const double& y, sitelib::ObjectRef& found,
                sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& status) {
    // The early returns in nearest_line leave this 1 in place; it sets 0 as its very last step.
    status = 1;
    try {
        nearest_line(mode, x, y, found, definition, header, coordinates, status);
    } catch (const std::bad_alloc&) {
        status = 1;
    }
}

void POLSU_WC(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found,
              sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& code,
              int16_t& status) {
    const int16_t text = prompt != 0 ? prompt : kTxtPickLine;
    for (;;) {
        CATEXT(text, int16_t{0});
        status = KCADCU(int16_t{0}, code);
        // The prompt is removed before the answer is looked at, so each way out of the loop leaves
        // it cleared.
        CATEXR();
        if (status != kKindPoint) return;
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        int16_t s = 1;
        POLSUKO_WC(mode, x, y, found, definition, header, coordinates, s);
        // A position that hits no line beeps and asks again; the loop ends with a hit or with
        // input that is not a point.
        if (s == 0) return;
        BEEP();
    }
}

void POLSUX_WC(const int16_t& flags, const int16_t& prompt, sitelib::ObjectRef& found,
               sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& code) {
    std::memset(&found, 0, sizeof found);
    // The code on entry is kept because the input call overwrites it: a picked point gives it back
    // to the caller, and a menu answer is compared with it.
    const int16_t entry = code;
    int16_t mode = 0x20;
    if ((flags & 1) != 0) mode = static_cast<int16_t>(mode | 0x01);
    if ((flags & 4) != 0) mode = static_cast<int16_t>(mode | 0x02);
    int16_t status = 0;
    sitelib::ObjectRef polygon{};
    POLSU_WC(mode, prompt, polygon, definition, header, coordinates, code, status);
    switch (status) {
        case kKindPoint: {
            int16_t type = 0, layer = 0;
            int32_t record = 0;
            split_ref(polygon, type, layer, record);
            // The caller gets the polygon's layer and record under the definition type.
            found = make_ref(kDefinitions, layer, record);
            int16_t l = layer;
            const int16_t h = MDVERW(int16_t{2}, kPolygons, l, uint8_t{0});
            int16_t rmode = 0, r = static_cast<int16_t>(record), c = 0;
            sitelib::PolygonHeader ph{};
            // If this read fails, the header keeps what the search put there and entry 4 is not
            // set.
            if (h > 0 && PPOL_LES_WC(rmode, h, r, ph, coordinates, c) == 0) {
                header[0] = ph.point_count;
                header[1] = ph.definition;
                header[4] = c;
            }
            code = entry;
            return;
        }
        case kKindOptions: code = 1000; return;
        case kKindMenu:
            // A menu code equal to the one on entry becomes -1, so the caller can tell it from an
            // unchanged code.
            if (code == entry) code = -1;
            return;
        default: return;
    }
}
