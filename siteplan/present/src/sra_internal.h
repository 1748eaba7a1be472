// The embankment hatching computation inside the library: geometry on two
// working edges, their preparation and classification, and the stroke phase.
// Vertex arrays are indexed from 1 (entry 0 unused); strokes are indexed
// from 1 into the caller's array. Angles are in gon.
#pragma once

#include <cstdint>

#include "sitelib/objrecords.h"

#pragma GCC visibility push(default)
namespace sitelib::sra {

constexpr double kGonPerRadian = 63.66197724;
constexpr int16_t kMaxStrokes = 2045;  // what the hatching record holds
constexpr int16_t kMaxWorking = 2045;  // working vertices of each edge
constexpr int32_t kVertexRoom = 4093;  // read vertices and the two after them
constexpr int32_t kMaxRead = 4091;
constexpr double kHuge = 1.7976931348623157e308;

struct Pt {
    double x = 0, y = 0;
};

struct Vertex {
    double x = 0, y = 0;
    int16_t cls = 0;
};
inline Pt pt(const Vertex& v) { return {v.x, v.y}; }

// The status of one computation: the smallest code met, and every event
// seen, so a check for one event is not hidden by a smaller warning.
struct Status {
    int16_t value = 99;
    uint32_t events = 0;
    void raise(int16_t code) {
        if (code < value) value = code;
        if (code >= 0 && code < 32) events |= 1u << code;
    }
    bool has(int16_t code) const { return code >= 0 && code < 32 && (events & (1u << code)) != 0; }
};

// The caller's strokes with the head that counts them.
struct Strokes {
    sitelib::Stroke* s;
    sitelib::HatchingHeader* head;
    sitelib::Stroke& operator[](int i) const { return s[i - 1]; }
    int16_t& count() const { return head->strokes; }
};

// Shared values of the stroke phase.
struct Walk {
    int16_t marker[6] = {0, 3, 3, 3, 3, 3};  // markers 1..5
    double offset = 0, search = 0, min_spacing = 0, max_spacing = 0, min_length = 0;
    Pt cur1, cur2;  // current stroke
    int16_t top_index = 1, bottom_index = 2, top_smooth = 1, bottom_smooth = 2;
    int16_t current_fixed = 0, next_fixed = 0;
    bool toggle = true, along_top = true;
};
Walk& walk();

// The two working edges and their counts.
struct Edges {
    Vertex* top;
    Vertex* bottom;
    int16_t n_top;
    int16_t m;  // bottom: real vertices 2..m, connectors 1 and m + 1
};

struct Params {
    int16_t options = 0, spacing_kind = 1, kind = 3;
    double factor = 1, min_spacing = 0, max_spacing = 0;
};

// ---- primitives ----
double SRA_DIST(Pt a, Pt b);
double SRA_BEARING(Pt a, Pt b);
double SRA_ANGLE(Pt p1, Pt p2, Pt q1, Pt q2);
double SRA_DEFLECT(Pt p1, Pt p2, Pt p3);
double SRA_FAN_ANGLE(Pt p1, Pt p2, double limit, double spacing);
void SRA_POINT_AT(Pt p1, Pt p2, double d, double o, Pt& b, Pt& q);
void SRA_ROTATE(Pt c, double angle, Pt& a, Pt& b);
void SRA_RESIZE(Pt& p1, Pt& p2, double length, double bearing, double shift);
int16_t SRA_SEG_CROSS(Pt p1, Pt p2, Pt q1, Pt q2, double eps, Pt& x);
// Segments from..to-1 of the line; mode 1 the first in index order, else
// the nearest to s1. The segment index, 0 when none.
int16_t SRA_POLY_CROSS(int16_t mode, const Vertex* line, int from, int to, Pt s1, Pt s2, double eps, Pt& x);
double SRA_POLY_LEN(const Vertex* line, int i, int j);
double SRA_AREA(const Edges& e);
void SRA_STROKE_ADD(Pt a, Pt b, int16_t& index, const Strokes& list, Status& st);
void SRA_STROKE_DEL(int from, int to, const Strokes& list);
int16_t SRA_STROKE_HIT(int16_t mode, Pt s1, Pt s2, int from, int to, double eps, const Strokes& list);
int16_t SRA_STROKE_AT(const Vertex* line, int k, int from, int to, double distance, const Strokes& list);
int16_t SRA_STROKE_SEG(const Vertex* line, int k, int n, int s, double eps, const Strokes& list);
double SRA_STROKE_GAP(const Vertex* line, int from, int to, int s1, int s2, double eps, const Strokes& list);
double SRA_STROKE_TURN(const Vertex* line, int n, double eps, int s1, int s2, const Strokes& list);
void SRA_ALTERNATE(int16_t kind, int index, const Strokes& list);
void SRA_OFFSET_MID(Pt& b, Pt& q);
void SRA_SEARCH_LINE(Pt p1, Pt p2, double fx[3], double fy[3]);

// ---- preparation ----
void SRA_MOVE(Vertex* line, int n, int from, int to, int count);
void SRA_REVERSE(Vertex* line, int n);
void SRA_CLEAN(Edges& e, double& eps, Status& st);
void SRA_SELF_CUT(Vertex* line, int f, int16_t& n, double eps, Status& st);
void SRA_CROSS_CUT(Edges& e, double eps, Status& st);
void SRA_SIDE_FIND(Edges& e, double eps, int stations, int16_t& side, Status& st);
void SRA_STATION_RAYS(const Vertex* line, int f, int n, double eps, double s, double r, Pt& p, Pt& qp, Pt& qm,
                      int16_t& seg);
void SRA_CLOSE_ENDS(Edges& e, double eps);
double SRA_MEAN_SPACING(const Edges& e, double factor);
void SRA_PREPARE(Edges& e, int16_t kind, double& eps, double& base, int16_t& side, const Strokes& list, Status& st);

// ---- classification (per-vertex values kept in the stroke entries) ----
// Corner and arc thresholds of each pass; the number of passes.
int sra_passes(double corner[], double arc[]);
void SRA_CLASSIFY(Edges& e, int16_t kind, double eps, int16_t side, double base, const Strokes& list, Status& st);
void SRA_VERTEX_DATA(const Vertex* p, const Vertex* q, int i0, int i1, int q_first, int q_last, double eps,
                     int16_t kind, double r, const Strokes& list, Status& st);
void SRA_LOCAL_WIDTH(const Vertex* p, const Vertex* q, int i, int q_first, int q_last, int start, double eps, double r,
                     double a, int rays, double& dist, int16_t& seg);
void SRA_MARK_CORNERS(Vertex* line, int from, int to, double threshold, const Strokes& list);
void SRA_MARK_ARCS(Vertex* line, int from, int to, double corner, double arc, int16_t cls, const Strokes& list);
void SRA_CORNER_RUNS(Vertex* line, int from, int to, const Strokes& list);

// ---- stroke phase ----
void SRA_STROKE_PHASE(Edges& e, const Params& p, double& factor, double eps, double base, int16_t side,
                      const Strokes& list, Status& st);
void SRA_FIRST_STROKE(const Edges& e, int16_t spacing_kind, double eps, double base, double spacing,
                      const Strokes& list, Status& st);
// found: 0 none, 1 stored in the slot, 2 the step crosses the next fixed stroke.
int16_t SRA_NEXT_STROKE(int16_t way, const Edges& e, int top_limit, int bottom_limit, double eps, int slot,
                        const Strokes& list, Status& st);
void SRA_FAN_SWEEP(int16_t mode, const Vertex* edge, int from, int to, double eps, int rays, double& angle, int point,
                   double fx[3], double fy[3], int16_t& found);
void SRA_VAR_SPACING(const Edges& e, double factor, double eps, int passes, int rays);
void SRA_SMOOTH(const Edges& e, int16_t kind, double eps, const Strokes& list, Status& st);
int16_t SRA_END_TEST(const Edges& e, double eps);
void SRA_PERP_WALK(const Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                   Status& st);
// ---- fixed and guide strokes (computation kinds 1 and 2) ----
void SRA_SIDE_CLASSES(Vertex* edge, int first, int last, int16_t side);
// Ray ends from vertex c: along the bisector, and o to either side of it.
void SRA_BISECTOR(const Vertex* edge, int s, int c, int e, double r, double o, Pt ends[3]);
void SRA_CORNER_VIEW(const Vertex* a, const Vertex* b, int s, int c, int e, int b_first, int nb, double eps,
                     double search, int rays, int16_t& from, int16_t& to);
int16_t SRA_CORNER_PAIR(Vertex* a, Vertex* b, int c, int from, int to, const Strokes& list, Status& st);
void SRA_INNER_CORNERS(Vertex* a, Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st);
void SRA_OUTER_CORNERS(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st);
void SRA_CONFLICTS(int16_t mode, const Vertex* bottom, int m, int marker, double eps, double ratio,
                   const Strokes& list);
void SRA_INNER_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, int s, int c, int e,
                      double eps, double search, const Strokes& list, Status& st);
void SRA_OUTER_GUIDES(const Vertex* a, int a_first, int na, int i, double eps, const Strokes& list, Status& st);
void SRA_CORNER_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                       const Strokes& list, Status& st);
void SRA_ARC_RUN_GUIDES(Vertex* a, const Vertex* b, int f, int l, int b_first, int nb, double eps, double search,
                        const Strokes& list, Status& st);
void SRA_ARC_GUIDES(Vertex* a, const Vertex* b, int a_first, int b_first, int na, int nb, double eps, double search,
                    const Strokes& list, Status& st);
void SRA_FIXED_STROKES(Edges& e, int16_t options, double eps, int16_t side, double search, const Strokes& list,
                       Status& st);

// ---- the walk over the gaps between fixed and guide strokes ----
void SRA_GAP_WALK(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                  Status& st);
void SRA_GAP_KIND(Edges& e, double eps, int16_t& gap_case, const Strokes& list, Status& st);
int16_t SRA_NEXT_FIXED(const Edges& e, double eps, int current, int first, int last, const Strokes& list);
void SRA_STROKE_KIND(const Edges& e, double eps, int index, int16_t& kind, int16_t& side, const Strokes& list);
int16_t SRA_RUN_PARTNER(const Vertex* edge, int first_seg, int n, double eps, int index, const Strokes& list);
void SRA_RUN_GAP(Edges& e, double eps, int partner, int16_t& side, int16_t& gap_case, const Strokes& list);
// Where the fan line crosses the edge between the crossings of strokes a and b.
int16_t SRA_CLIPPED_CROSS(Vertex* edge, int k, int n, int a, int b, double eps, Pt f1, Pt f3, Pt& x,
                          const Strokes& list);
void SRA_FILL_TURN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                   Status& st);
void SRA_FILL_FAN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                  Status& st);
void SRA_FILL_WALK(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, int16_t gap_case,
                   const Strokes& list, Status& st);
void SRA_FILL_TO_CORNER(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                        Status& st);
void SRA_FILL_FROM_CORNER(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                          Status& st);
void SRA_FILL_BETWEEN(Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps, const Strokes& list,
                      Status& st);

// ---- start and end strokes ----
void SRA_END_STROKES(const Edges& e, int16_t kind, double eps, const Strokes& list, Status& st);
void SRA_START_STROKES(const Edges& e, int16_t spacing_kind, double factor, int16_t kind, double eps,
                       const Strokes& list, Status& st);

// ---- driver ----
// What the entry reports: 0 with strokes, unless the list filled up (12);
// without strokes the computation's status.
int16_t hatch_result(const Status& st, int16_t count);
// top and bottom as read (bottom with room for its two following entries).
void SRA_COMPUTE(Vertex* top, Vertex* bottom, int16_t n_top, int16_t n_bottom, Params p, const Strokes& list,
                 Status& st);

}  // namespace sitelib::sra
#pragma GCC visibility pop
