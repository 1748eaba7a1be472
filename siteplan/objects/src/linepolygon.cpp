// The line object's polygon computed from its elements (straights, arcs,
// curve runs) and its drawing: the whole line, one element, and every line
// of the layer in the view. Element codes, macro lines and hatching are
// drawn by the presentation's line drawer on a definition built from the
// element table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "block/heap.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "lineobject_internal.h"
#include "objects_internal.h"
#include "sitelib/colours.h"
#include "sitelib/linedraw.h"
#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "sitelib/plotrep.h"
#include "velk/le.h"

namespace sitelib::objects::line {

namespace {

// Walks the element table in order, turning each element into x/y pairs in the object's polygon
// buffer and heights in a block of their own, and copies both into the coordinate list once the
// walk has succeeded. The polygon index ties elements to points: entry i holds the 1-based number
// of the point where element i ends. Curve elements are first collected as knots and become points
// when the curve closes, so their index entries come later than those of straights and arcs.
// Drawing reads the coordinate list and reuses the polygon buffer as scratch space.
constexpr double kLeast = 0.001;
// The curve's start point takes the first place, so 999 further points fit into one curve; one
// more makes the element fail.
constexpr int32_t kMaxSupport = 1000;
constexpr int16_t kNoCode = -32768;

// The knot arrays make this about 30 KB, so it lives in a heap block that compute_once allocates
// and frees.
struct Work {
    Work(LineObject& object, double t, double* p, double* heights) : o(object), tolerance(t), pairs(p), z(heights) {}
    LineObject& o;
    double tolerance;
    double* pairs;  // the polygon as x/y pairs while it is computed
    double* z;      // heights of the points
    // Count of points so far, which is also the 1-based number of the last one.
    int32_t n = 0;
    // The pending curve.
    bool pending = false;
    // Position and height of each knot; knot 0 is the point the curve starts from.
    double se[kMaxSupport], sn[kMaxSupport], sz[kMaxSupport];
    // The element each knot came from, needed to write the polygon index once the curve has
    // points; -1 for knot 0.
    int32_t element_of[kMaxSupport];
    // Filled when the curve is computed: the 1-based polygon point that each knot became.
    int16_t knot_index[kMaxSupport];
    int32_t knots = 0;
    // A pair left at zero means that no direction was found for that end.
    double tangents[4] = {0, 0, 0, 0};  // start e, end e, start n, end n
    // The last connection: its type and, for an arc, its angles.
    int16_t last_type = 0;
    // Meaningful only while last_type is 2 to 5.
    double arc_start = 0, arc_end = 0;
};

// Adds a point with its height, keeping pairs and heights in step; a full polygon is left
// unchanged and gives false.
bool append(Work& w, double x, double y, double z) {
    if (w.n >= kLineMaxPoints) return false;
    w.pairs[2 * w.n] = x;
    w.pairs[2 * w.n + 1] = y;
    w.z[w.n] = z;
    ++w.n;
    return true;
}

// Unit direction of travel at an angle on an arc, in radians. The sign turns it round for arcs
// running to smaller angles: from 0 to pi/2 the direction at 0 is (0, 1), from pi/2 to 0 the
// direction at pi/2 is (1, 0).
void direction_on_arc(double start, double end, double angle, double& dx, double& dy) {
    const double sign = end > start ? 1.0 : -1.0;
    dx = -std::sin(angle) * sign;
    dy = std::cos(angle) * sign;
}

// Closes the pending curve; false when its points do not fit.
bool close_curve(Work& w) {
    if (!w.pending) return true;
    w.pending = false;
    // A lone knot is the start point, which the polygon already holds, so there is nothing to add.
    if (w.knots < 2) return true;
    // Goes in as the number of points already present and comes back as the new total.
    auto count = static_cast<int16_t>(w.n);
    const int16_t capacity = kLineMaxPoints, knots = static_cast<int16_t>(w.knots);
    const int32_t before = w.n;
    const int16_t rc = LPO_SPL32(w.tolerance, w.se, w.sn, w.knot_index, knots, w.tangents, w.pairs, count, capacity);
    // Reported as not fitting, so that the caller can try again with a coarser tolerance.
    if (rc == 9 || count > kLineMaxPoints) return false;
    w.n = std::clamp<int32_t>(count, 0, kLineMaxPoints);
    // Points between the knots have no height of their own; the knots get theirs back in the loop
    // below.
    for (int32_t i = before; i < w.n; ++i) w.z[i] = 0.0;
    int32_t* index = polygon_index(w.o);
    // Starts at 1 because knot 0 has element -1, which must not be used as an index. With knots at
    // points 5, 12 and 20 from elements 3 and 4, index[3] becomes 12 and index[4] becomes 20.
    for (int32_t j = 1; j < w.knots; ++j) {
        const int32_t p = w.knot_index[j];
        if (p < 1 || p > w.n) continue;
        index[w.element_of[j]] = p;
        w.z[p - 1] = w.sz[j];
    }
    w.knots = 0;
    return true;
}

// Elements of kind 1 take their position from the point database, so this can fail for them; the
// others carry their own coordinates.
bool point_of(const LineElement& e, double& x, double& y, double& z) {
    if (e.kind == 1) return read_point(e.reference, x, y, z);
    x = e.x;
    y = e.y;
    z = e.z;
    return true;
}

// How an element's step left the walk.
enum class Step { Done, Straight, Fail };

// An arc element (types 2 to 5) from the polygon's last point to the
// element's point; Straight when it cannot be an arc.
Step arc_element(Work& w, const LineElement& x, int32_t i, double tolerance, double px, double py, double pz) {
    int32_t* index = polygon_index(w.o);
    double radius = x.radius, ce = 0, cn = 0, start = 0, end = 0;
    // An arc needs a point to start from, and the first element has none before it. Types 2 to 5
    // are passed on as 0 to 3. The radius test is negated so that a NaN, which fails every such
    // comparison, also leads to a straight.
    if (w.n < 1 || i == 0 ||
        BOG2PR32(static_cast<int16_t>(x.type - 2), w.pairs[2 * w.n - 2], w.pairs[2 * w.n - 1], px, py, radius, ce, cn,
                 start, end) == 0 ||
        !(x.radius >= kLeast))
        return Step::Straight;
    auto count = static_cast<int16_t>(w.n);
    const int32_t before = w.n;
    POLKRE32(tolerance, ce, cn, radius, start, end, w.pairs, count, int16_t{kLineMaxPoints});
    // A total below the old one would mean that earlier points were lost, so it counts as a
    // failure too.
    if (count > kLineMaxPoints || count < before) return Step::Fail;
    w.n = count;
    for (int32_t k = before; k < w.n; ++k) w.z[k] = 0.0;
    // The arc ends exactly on the element's point.
    if (w.n == before && !append(w, px, py, pz)) return Step::Fail;
    // If the arc added no point, the element's own point was appended just before, so the point
    // where the arc begins is not overwritten here. Otherwise the last computed point is moved
    // onto the exact position and given the element's height.
    w.pairs[2 * w.n - 2] = px;
    w.pairs[2 * w.n - 1] = py;
    w.z[w.n - 1] = pz;
    index[i] = w.n;
    // Kept for open_curve, which needs the direction at the arc's end when a curve of type 6
    // follows.
    w.arc_start = start;
    w.arc_end = end;
    w.last_type = x.type;
    return Step::Done;
}

// Opens a curve at the polygon's last point, its start tangent from the
// element before when the curve (type 6) continues it.
void open_curve(Work& w, int16_t type) {
    // The polygon must hold at least one point here; element() sends the other cases down the
    // straight path.
    w.pending = true;
    w.knots = 1;
    w.se[0] = w.pairs[2 * w.n - 2];
    w.sn[0] = w.pairs[2 * w.n - 1];
    w.sz[0] = w.z[w.n - 1];
    w.element_of[0] = -1;
    std::fill(std::begin(w.tangents), std::end(w.tangents), 0.0);
    // After a straight the direction comes from the last two polygon points. After another curve
    // last_type is 6 to 9, so neither branch applies and the tangent stays zero.
    if (type == 6 && w.last_type == 1 && w.n >= 2) {
        const double dx = w.pairs[2 * w.n - 2] - w.pairs[2 * w.n - 4];
        const double dy = w.pairs[2 * w.n - 1] - w.pairs[2 * w.n - 3];
        const double d = std::hypot(dx, dy);
        // Two points this close give no usable direction, and dividing by their distance could be
        // a division by zero.
        if (d >= kLeast) {
            // A step of (3, 4) gives (0.6, 0.8); the x part goes to entry 0 and the y part to
            // entry 2.
            w.tangents[0] = dx / d;
            w.tangents[2] = dy / d;
        }
    } else if (type == 6 && w.last_type >= 2 && w.last_type <= 5) {
        // The curve leaves the arc in the direction the arc has at its end angle.
        direction_on_arc(w.arc_start, w.arc_end, w.arc_end, w.tangents[0], w.tangents[2]);
    }
}

// The end tangent of a curve that ends (type 7) at (px, py): towards the
// next element, along its arc when it is one.
void end_tangent(Work& w, const LineElement* next, double px, double py) {
    double nx = 0, ny = 0, nz = 0;
    // At the end of the line, or when the next point cannot be read, the end tangent stays zero.
    if (next == nullptr || !point_of(*next, nx, ny, nz)) return;
    double radius = next->radius, ce = 0, cn = 0, start = 0, end = 0;
    // If no arc can be built from here to the next point, the straight direction towards it is
    // used instead, just as arc_element falls back to a straight.
    if (next->type >= 2 && next->type <= 5 && next->radius >= kLeast &&
        BOG2PR32(static_cast<int16_t>(next->type - 2), px, py, nx, ny, radius, ce, cn, start, end) != 0) {
        direction_on_arc(start, end, start, w.tangents[1], w.tangents[3]);
    } else {
        const double d = std::hypot(nx - px, ny - py);
        if (d >= kLeast) {
            w.tangents[1] = (nx - px) / d;
            w.tangents[3] = (ny - py) / d;
        }
    }
}

// A support point of the open curve (types 6 to 9); 9 and 7 close it.
Step curve_element(Work& w, const LineElement* e, int32_t count, int32_t i, double px, double py, double pz) {
    const LineElement& x = e[i];
    int32_t* index = polygon_index(w.o);
    const int32_t k = w.knots - 1;
    // A point that lies on the previous knot in both x and y is not taken as a second knot.
    if (std::fabs(px - w.se[k]) > kLeast || std::fabs(py - w.sn[k]) > kLeast) {
        if (w.knots >= kMaxSupport) return Step::Fail;
        w.se[w.knots] = px;
        w.sn[w.knots] = py;
        w.sz[w.knots] = pz;
        w.element_of[w.knots] = i;
        ++w.knots;
    } else {
        index[i] = w.n;
    }
    w.last_type = x.type;
    // Type 9 closes the curve without an end tangent.
    if (x.type == 9) return close_curve(w) ? Step::Done : Step::Fail;
    // Types 6 and 8 leave the curve open for the elements that follow.
    if (x.type != 7) return Step::Done;
    const bool last = i + 1 >= count;
    const LineElement* next = last ? nullptr : &e[i + 1];
    // A type 7 followed by 6 or 8 is just another knot; the curve runs on through it.
    if (next != nullptr && (next->type == 6 || next->type == 8)) return Step::Done;
    end_tangent(w, next, px, py);
    return close_curve(w) ? Step::Done : Step::Fail;
}

// One element into the polygon.
Step element(Work& w, const LineElement* e, int32_t count, int32_t i, double tolerance) {
    const LineElement& x = e[i];
    int32_t* index = polygon_index(w.o);
    double px = 0, py = 0, pz = 0;
    if (!point_of(x, px, py, pz)) {
        // An element without a readable point adds none and takes the number of the polygon's
        // current last point.
        index[i] = w.n;
        return Step::Done;
    }
    // Straights and arcs start at the polygon's last point. Unless the curve is turned into points
    // first, they would start from where the curve began.
    if (w.pending && x.type < 6 && !close_curve(w)) return Step::Fail;
    const int16_t type = x.type;
    Step step = type == 1 ? Step::Straight : Step::Done;
    if (type >= 2 && type <= 5) {
        step = arc_element(w, x, i, tolerance, px, py, pz);
    } else if (type >= 6) {
        step = Step::Done;
        if (!w.pending) {
            // Types 7 and 9 end a curve and cannot open one, and a curve also needs a point to
            // start from; such elements become straights.
            if (type == 7 || type == 9 || i == 0 || w.n < 1)
                step = Step::Straight;
            else
                open_curve(w, type);
        }
        if (step != Step::Straight) return curve_element(w, e, count, i, px, py, pz);
    }
    if (step != Step::Straight) return step;
    if (!append(w, px, py, pz)) return Step::Fail;
    index[i] = w.n;
    // Set to 1 also for arcs and curve elements that fell back to a straight, so a following curve
    // takes its direction from the last two points rather than from old arc angles.
    w.last_type = 1;
    return Step::Done;
}

}  // namespace

int32_t compute_once(LineObject& o, double tolerance) {
    if (!tables(o) || !polygon_buffer(o)) return -1;
    velk::addr32_t zat = 0;
    // One 8-byte height for each possible point.
    if (HEAP_ALLO4(kLineMaxPoints * 8, zat) != 0 || zat == 0) return -1;
    velk::addr32_t wat = 0;
    if (HEAP_ALLO4(static_cast<int32_t>(sizeof(Work)), wat) != 0 || wat == 0) {
        HEAP_FREE(velk::addr32_t{zat});
        return -1;
    }
    // Built in place in the heap block, hence the explicit destructor call before the block is
    // freed. The pairs go straight into the object's polygon buffer.
    auto& w = *new (velk::from_addr<void>(wat))
                  Work(o, tolerance, velk::from_addr<double>(o.buffer), velk::from_addr<double>(zat));
    const LineElement* e = elements(o);
    int32_t* index = polygon_index(o);
    // An element never keeps the polygon point of a line held before.
    std::fill(index, index + kLineMaxElements, 0);
    int32_t rc = 0;
    for (int32_t i = 0; i < o.count; ++i) {
        // An unknown type ends the line here. Knots of an open curve are dropped, the points so
        // far still count as a result, and the remaining index entries stay 0.
        if (e[i].type < 1 || e[i].type > 9) {
            w.pending = false;
            break;
        }
        if (element(w, e, o.count, i, tolerance) == Step::Fail) {
            // Positive because a larger tolerance yields fewer points and may make the line fit.
            rc = 1;
            break;
        }
    }
    // A curve still open after the last element is closed here without an end tangent.
    if (rc == 0 && w.pending && !close_curve(w)) rc = 1;
    // A failed run leaves the old coordinates and their count, while the polygon index has already
    // been rewritten; the two belong together only after a result of 0.
    if (rc == 0) {
        Coordinate* c = coordinates(o);
        for (int32_t k = 0; k < w.n; ++k) c[k] = Coordinate{w.pairs[2 * k], w.pairs[2 * k + 1], w.z[k]};
        o.coordinate_count = w.n;
    }
    w.~Work();
    HEAP_FREE(velk::addr32_t{wat});
    HEAP_FREE(velk::addr32_t{zat});
    return rc;
}

namespace {

// Draws points from to to, 1-based and inclusive. A break mark ends the current stroke: points 1,
// 2, mark, 4, 5 give two strokes. An empty range such as 1 to 0 draws nothing.
void polyline(const Coordinate* c, int32_t from, int32_t to) {
    bool open = false;
    for (int32_t i = from; i <= to; ++i) {
        if (c[i - 1].x == kBreakMark) {
            if (open) LGR_POLYU();
            open = false;
            continue;
        }
        if (!open) {
            LGR_POLYA(c[i - 1].x, c[i - 1].y);
            open = true;
        } else {
            LGR_POLYP(c[i - 1].x, c[i - 1].y);
        }
    }
    if (open) LGR_POLYU();
}

void attributes(const LineObject& o, int16_t state) {
    // A negative state means that the caller has already set the attributes.
    if (state < 0) return;
    int16_t colour = 0;
    const int32_t record = o.dao.record;
    LPFARB(state, int16_t{1}, o.dao.layer, record, o.code, colour);
}

// Callers test three bits: 1 for drawing in pieces, 2 for hatching and 4 to force the pieces.
int16_t representation_bits() {
    int16_t bits = 0;
    TDATEI(int16_t{0}, bits);
    return bits;
}

// The definition of the held line as the presentation's drawer reads it:
// every element's code word with its own code, and its polygon point.
struct Drawn {
    LineWork work;
    PolygonHeader header;
};

// Positions are 1-based, so word number at is stored in words[at - 1]. A straight without a code
// followed by an arc with one gives element starts 6 and 7, the radius in words 8 and 9, the code
// in word 10, and the closing zero in word 11, which is also the word count.
bool drawable(const LineObject& o, Drawn& d) {
    std::memset(&d, 0, sizeof d);
    const LineElement* e = elements(o);
    const int32_t* index = polygon_index(o);
    int32_t at = 6;
    d.work.words[1] = 6;
    d.work.words[2] = o.code;
    for (int32_t i = 0; i < o.count; ++i) {
        if (at + 2 > kLineWords) return false;
        const bool own = e[i].code != kNoCode;
        int16_t word = 0;
        KPOLYE(word, e[i].type, int16_t{0}, static_cast<int16_t>(own ? 1 : 0), int16_t{0}, e[i].attribute);
        d.work.element_start[i] = static_cast<int16_t>(at);
        d.work.element_end[i] = static_cast<int16_t>(index[i]);
        d.work.words[at - 1] = word;
        ++at;
        if (e[i].type >= 2 && e[i].type <= 5) {
            // The radius is stored as a float across two 16-bit words; memcpy avoids any alignment
            // demand on that position.
            const auto r = static_cast<float>(e[i].radius);
            std::memcpy(&d.work.words[at - 1], &r, sizeof r);
            at += 2;
        }
        if (own) d.work.words[at++ - 1] = e[i].code;
    }
    d.work.words[at - 1] = 0;
    d.work.word_count = static_cast<int16_t>(at);
    d.work.element_count = static_cast<int16_t>(o.count);
    d.work.record = static_cast<int16_t>(o.dao.record);
    d.header.point_count = static_cast<int16_t>(o.coordinate_count);
    d.header.file = o.polygons;
    d.header.record = static_cast<int16_t>(o.dao.record);
    d.header.definition = static_cast<int16_t>(o.dao.record);
    d.header.code = o.code;
    return true;
}

// Pieces by element codes (with macro lines) and hatching; whether the
// line was drawn piece by piece.
bool by_representation(LineObject& o, int16_t state, int16_t bits, bool forced) {
    // A piece leads from one element to the next, so at least two are needed.
    const bool pieces = (forced || (bits & 1) != 0) && o.count >= 2;
    const bool hatch = (bits & 2) != 0 && o.coordinate_count > 0;
    if (!pieces && !hatch) return false;
    velk::addr32_t at = 0;
    if (HEAP_ALLO4(static_cast<int32_t>(sizeof(Drawn)), at) != 0 || at == 0) return false;
    auto* d = velk::from_addr<Drawn>(at);
    bool drawn = false;
    // If the definition does not fit, nothing is drawn here and the caller falls back to the plain
    // polyline.
    if (drawable(o, *d)) {
        // The drawers take bare x/y pairs, so the buffer is refilled from the coordinate list
        // whatever it held before.
        auto* pairs = velk::from_addr<double>(o.buffer);
        const Coordinate* c = coordinates(o);
        for (int32_t i = 0; i < o.coordinate_count; ++i) {
            pairs[2 * i] = c[i].x;
            pairs[2 * i + 1] = c[i].y;
        }
        const int16_t unused = 0;
        if (pieces) {
            POLML_WC(state, unused, d->work, d->header, pairs, o.dao.layer);
            drawn = true;
        }
        // Hatching alone does not count as drawn, so the caller still draws the outline.
        if (hatch) POLSC_WC(state, unused, d->work, d->header, pairs, o.dao.layer);
    }
    HEAP_FREE(velk::addr32_t{at});
    return drawn;
}

}  // namespace

int32_t draw_element(LineObject& o, int32_t k, int16_t state) {
    // Element 1 is only the start point and has no piece leading to it.
    if (k < 2 || k > o.count) return -1;
    if (!fresh(o)) return -1;
    const int32_t* index = polygon_index(o);
    // The piece runs from the end of the previous element to the end of this one: with index
    // entries 1, 12, 13 element 2 draws points 1 to 12.
    const int32_t from = index[k - 2], to = index[k - 1];
    // Entries without a valid range, such as the zeros behind an unknown type, draw nothing and
    // are not an error.
    if (from < 1 || to < from || to > o.coordinate_count) return 0;
    attributes(o, state);
    GR_POLMOD(int16_t{1});
    polyline(coordinates(o), from, to);
    GR_POLMOD(int16_t{-1});
    return 0;
}

int32_t draw_line(LineObject& o, int16_t state) {
    if ((o.state & 1) != 0 && !fresh(o)) return -1;
    if (o.coordinates == 0 || !polygon_buffer(o)) return 0;
    const int16_t bits = representation_bits();
    const bool forced = (bits & 4) != 0;
    GR_POLMOD(int16_t{1});
    const bool pieces = by_representation(o, state, bits, forced);
    const Coordinate* c = coordinates(o);
    // State 0 draws the plain line even when the pieces were drawn.
    if (!pieces || state == 0) {
        attributes(o, state);
        polyline(c, 1, o.coordinate_count);
        // A negative state keeps the caller's attributes for the line but
        // takes a shown start mark away all the same.
        if (o.coordinate_count > 0) {
            // Bit 0x10 of the object's state remembers that the start mark is shown: a state of 2
            // or more draws it and sets the bit, a lower one removes it.
            if (state < 2) {
                if ((o.state & 0x10) != 0) {
                    // The mark goes in colour 0; a negative state then has
                    // the caller's attributes back, not colour 0.
                    const int16_t colour = GRATTS(int16_t{1}), width = GRATTS(int16_t{5}), style = GRATTS(int16_t{6});
                    attributes(o, 0);
                    LGR_PUNKT(c[0].x, c[0].y, int16_t{4});
                    if (state < 0)
                        GRATTR(width, style, colour);
                    else
                        attributes(o, state);
                }
                o.state = static_cast<uint16_t>(o.state & ~0x10u);
            } else {
                LGR_PUNKT(c[0].x, c[0].y, int16_t{4});
                o.state = static_cast<uint16_t>(o.state | 0x10);
            }
        }
    }
    GR_POLMOD(int16_t{-1});
    // Drawn last so that the current element lies over the line, and after the mode is reset
    // because draw_element sets and resets it itself.
    if (o.current > 0 && state > 0) draw_element(o, o.current, o.element_draw_mode);
    return 0;
}

// The object passed in serves as the working record: each line read replaces the one it held, so
// its former content is gone afterwards.
int32_t draw_all_lines(LineObject& o, int16_t state) {
    GR_POLMOD(int16_t{1});
    const int16_t bits = representation_bits();
    // States -1, 0 and 10 are never forced: with bit 4 set, state 1 draws in pieces while state 0
    // does not.
    const bool forced = (state == 2 || (bits & 4) != 0) && state != -1 && state != 0 && state != 10;
    // Pieces and hatching need each line's elements, so the whole line is loaded; otherwise the
    // stored polygon is enough.
    const bool full = (bits & 3) != 0 || forced;
    const int16_t zero = 0;
    // The layer object is asked for the missing files, with type 1 for the definitions and 101 for
    // the polygons; only positive answers are kept.
    if (o.definitions <= 0 || o.polygons <= 0) {
        int16_t type = 1, mode = 10;
        const int32_t d = o.dao.layer_object > 0 ? send(11050, o.dao.layer_object, &type, &mode) : 0;
        type = 101;
        const int32_t p = o.dao.layer_object > 0 ? send(11050, o.dao.layer_object, &type, &mode) : 0;
        if (d > 0) o.definitions = static_cast<int16_t>(d);
        if (p > 0) o.polygons = static_cast<int16_t>(p);
    }
    if (o.polygons <= 0 || (full && o.definitions <= 0)) {
        // Every way out after the first GR_POLMOD call must reset the mode.
        GR_POLMOD(int16_t{-1});
        return -1;
    }
    if (!tables(o) || !polygon_buffer(o)) {
        GR_POLMOD(int16_t{-1});
        return -1;
    }
    free_appendix(o);
    o.count = 0;
    o.coordinate_count = 0;
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    std::memcpy(o.dao.window, view, sizeof view);
    MDB_MIMA(view[0], view[1], view[2], view[3]);
    const int32_t records = MDB_INFO(int16_t{1}, o.polygons);
    const int32_t active = LP_DAOAKTANZ(zero, int16_t{1}, o.dao.layer);
    int32_t position = 0, failures = 0, countdown = 0;
    for (;;) {
        // The stop request is checked on the first pass and then after every 500 passes without a
        // check. A stop still runs the closing steps below the loop.
        if (countdown-- == 0) {
            countdown = 500;
            if (CAT_STOP(zero) != 0) break;
        }
        if (walk_file(o.polygons, position, int16_t{32}) != 0) break;
        // Lines being edited are left out here, as the stored state may differ from theirs.
        if (active > 0 && LP_DAOAKTLZG(zero, int16_t{1}, o.dao.layer, position) > 0) continue;
        if (full) {
            // Loading goes through the object's own message handler; the file number is put back
            // if that fails. The message gets a copy of the position, so the walk is not
            // disturbed.
            const int16_t keep = o.definitions;
            int32_t n = position;
            if (send(10050, o.head.handle, &n, nullptr) != 0) {
                o.definitions = keep;
                continue;
            }
            if ((o.state & 1) != 0 && !fresh(o)) continue;
        } else {
            PolygonHeader header{};
            int16_t m = 0, record = static_cast<int16_t>(position), flags = 0;
            auto* pairs = velk::from_addr<double>(o.buffer);
            if (PPOL_LES_WC(m, o.polygons, record, header, pairs, flags) != 0) {
                // Ends the walk once there are more failed reads than the file has records.
                if (failures++ > records) break;
                continue;
            }
            Coordinate* c = coordinates(o);
            // The count comes from the file and is limited to what the arrays hold.
            o.coordinate_count = std::clamp<int32_t>(header.point_count, 0, kLineMaxPoints);
            for (int32_t i = 0; i < o.coordinate_count; ++i) c[i] = Coordinate{pairs[2 * i], pairs[2 * i + 1], 0.0};
            // No elements were loaded, so the count must not refer to those of an earlier line.
            o.count = 0;
            o.code = -1;
            o.dao.record = record;
            o.dao.flags = static_cast<uint16_t>(flags);
        }
        const bool pieces = full && by_representation(o, state, bits, forced);
        if (!pieces || state == 0) {
            attributes(o, state);
            polyline(coordinates(o), 1, o.coordinate_count);
        }
    }
    // The lines being edited draw their unsaved state.
    for (int32_t p = 0; active > 0;) {
        // Each call gets the previous index and returns the next one, until none is left.
        p = LP_DAOAKTIDX(zero, int16_t{1}, o.dao.layer, static_cast<int16_t>(p));
        if (p <= 0) break;
        const int32_t h = LP_DAOAKTLES(zero, int16_t{1}, static_cast<int16_t>(p));
        if (h > 0) send(10210, static_cast<int16_t>(h), nullptr, nullptr);
    }
    GR_POLMOD(int16_t{-1});
    return 0;
}

}  // namespace sitelib::objects::line
