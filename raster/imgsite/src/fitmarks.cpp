// Fit marks: the centre of a printed circle or the crossing of a printed
// cross near a picked point, found in a 200 x 200 cell sample of the active
// raster with 8-neighbour image operations.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "cad/cad.h"
#include "internal.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"

namespace imgsite {
namespace {

// Cells lie row after row in one vector: cell k is row k / 200, column k % 200.
constexpr int kSide = 200, kCells = kSide * kSide;
// Cells 201 to 39798. With neighbours up to 201 away, every access stays within 0 to 39999, so the
// scans need no bounds test.
constexpr int kFirst = kSide + 1, kEnd = kCells - kSide - 1;  // the scans' range
// Labels start well above ink and paper, so one comparison with kLabel tells a labelled cell from
// both.
constexpr uint8_t kInk = 0, kPaper = 1, kLabel = 64, kLastLabel = 255;
constexpr int kNeighbour[8] = {-201, -200, -199, 1, 201, 200, 199, -1};
constexpr int kSpeck = 32;

using Image = std::vector<uint8_t>;

// The cell must lie in the scans' range, otherwise the neighbours reach outside the image.
template <typename Fn>
bool any_neighbour(const Image& m, int k, Fn fn) {
    for (int d : kNeighbour)
        if (fn(m[size_t(k + d)])) return true;
    return false;
}

// The scans' range includes the side columns, whose neighbours wrap into the next row; making the
// border paper keeps ink from joining across it.
void frame(Image& m) {
    for (int i = 0; i < kSide; ++i) {
        m[size_t(i)] = m[size_t(kCells - kSide + i)] = kPaper;
        m[size_t(i * kSide)] = m[size_t(i * kSide + kSide - 1)] = kPaper;
    }
}

// The 8-connected area of `colour` around k, within the scans' range.
std::vector<int> area(const Image& m, int k, uint8_t colour, std::vector<uint8_t>& seen) {
    // The vector is result and queue in one: cells are added at its end while the loop walks
    // through it. `seen` is shared between calls, so no cell enters two areas.
    std::vector<int> cells{k};
    seen[size_t(k)] = 1;
    for (size_t at = 0; at < cells.size(); ++at)
        for (int d : kNeighbour) {
            const int n = cells[at] + d;
            if (n < kFirst || n >= kEnd || seen[size_t(n)] || m[size_t(n)] != colour) continue;
            seen[size_t(n)] = 1;
            cells.push_back(n);
        }
    return cells;
}

// Areas of `colour` of at most `limit` cells take `other`.
void remove_specks(Image& m, uint8_t colour, uint8_t other, int limit) {
    std::vector<uint8_t> seen(kCells, 0);
    for (int k = kFirst; k < kEnd; ++k) {
        if (seen[size_t(k)] || m[size_t(k)] != colour) continue;
        const std::vector<int> cells = area(m, k, colour, seen);
        if (static_cast<int>(cells.size()) <= limit)
            for (int c : cells) m[size_t(c)] = other;
    }
}

// Cells are collected first and changed afterwards, so one call widens the ink by exactly one
// cell; changed on the spot, the ink would run on in scan direction.
void grow_ink(Image& m) {
    std::vector<int> grown;
    for (int k = kFirst; k < kEnd; ++k)
        if (m[size_t(k)] != kInk && any_neighbour(m, k, [](uint8_t v) { return v == kInk; })) grown.push_back(k);
    for (int k : grown) m[size_t(k)] = kInk;
}

// Samples the window; false when no cell is ink or a cell could not be
// read (memory refused on the way: a cell taken as paper could move the
// mark).
bool sample(int32_t h, float x, float y, float r, Image& m) {
    uint8_t hdr[kRasterHeaderSize];
    if (!R_GetFileHeader(h, hdr)) return false;
    // An offset added to the picked point for reading the raster; result() works without it, in
    // the caller's coordinates.
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    // The window is 2r wide and has 200 cells: r = 10 makes a cell 0.1 units.
    const double s = double{r} * 2.0 / 200.0;
    bool ink = false;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            int32_t row = 0, column = 0;
            // Cells beyond the raster's edge count as paper, so a mark near the edge can still be
            // sampled.
            const bool inside = R_Geo2pix(h, rx + x - r + j * s, ry + y - r + i * s, &row, &column);
            const bool black = inside && isBlack(h, row, column, hdr);
            if (inside && getEXCEPTION_CODE() != 0) return false;
            m[size_t(i * kSide + j)] = black ? kInk : kPaper;
            ink = ink || black;
        }
    return ink;
}

// The frame comes first so that border ink is gone before areas are measured. Ink specks go before
// paper specks, so dust inside a hole has become part of the hole when its size is counted.
void clean(Image& m) {
    frame(m);
    remove_specks(m, kInk, kPaper, kSpeck);
    remove_specks(m, kPaper, kInk, kSpeck);
}

// The reverse of sample(): with r = 10, column 100 gives 0.1 * 100 + x - 10, which is x itself.
void result(float x, float y, float r, double column, double row, float& fx, float& fy) {
    const double s = double{r} * 2.0 / 200.0;
    fx = static_cast<float>(s * column + (x - r));
    fy = static_cast<float>(s * row + (y - r));
}

// Looks for white areas enclosed by ink and tests how round they are. The ink is widened twice to
// close small gaps in a printed ring, then the areas grow back until only thin dividing lines
// remain.
bool find_circle(Image& m, double& column, double& row) {
    grow_ink(m);
    grow_ink(m);
    frame(m);
    // White areas labelled in scan order; labels stop at the last byte value.
    std::vector<uint8_t> seen(kCells, 0);
    // Labels 64 to 255 allow 192 areas; further ones stay paper and can't be chosen.
    int next = kLabel;
    for (int k = kFirst; k < kEnd && next <= kLastLabel; ++k) {
        if (seen[size_t(k)] || m[size_t(k)] != kPaper) continue;
        for (int c : area(m, k, kPaper, seen)) m[size_t(c)] = static_cast<uint8_t>(next);
        ++next;
    }
    // Labels grow into the ink without merging, until no cell takes one.
    for (bool took = true; took;) {
        took = false;
        // Collected per round and entered afterwards, so all areas advance by one cell at a time
        // and meet midway in the ink.
        std::vector<std::pair<int, uint8_t>> taken;
        for (int k = kFirst; k < kEnd; ++k) {
            if (m[size_t(k)] != kInk) continue;
            uint8_t label = 0;
            bool mixed = false;
            for (int d : kNeighbour) {
                const uint8_t v = m[size_t(k + d)];
                if (v < kLabel) continue;
                if (label != 0 && v != label) mixed = true;
                label = v;
            }
            // A cell touching two different labels stays ink, and these cells form the line
            // between two areas.
            if (label != 0 && !mixed) taken.emplace_back(k, label);
        }
        for (const auto& [k, label] : taken) m[size_t(k)] = label;
        took = !taken.empty();
    }
    // The first area found goes back to paper: it is no candidate, and its cells don't count as
    // hits below.
    for (uint8_t& v : m)
        if (v == kLabel) v = kPaper;
    double best = 0;
    bool found = false;
    for (int label = kLabel + 1; label < next; ++label) {
        double sc = 0, sr = 0, n = 0;
        for (int k = 0; k < kCells; ++k)
            if (m[size_t(k)] == label) {
                sc += k % kSide;
                sr += k / kSide;
                ++n;
            }
        if (n == 0) continue;
        // The radius a disc of this many cells would have: 314 cells give 10. Areas below 7, fewer
        // than 154 cells, are dropped.
        const double cc = sc / n, cr = sr / n, radius = std::sqrt(n / 3.14);
        if (radius < 7.0) continue;
        int hits = 0;
        // 64 steps of 0.098125 make 6.28, one full turn around the centre.
        for (int l = 0; l < 64; ++l) {
            const int c = static_cast<int>(cc + radius * std::cos(l * 0.098125));
            const int rr = static_cast<int>(cr + radius * std::sin(l * 0.098125));
            if (c < 0 || c >= kSide || rr < 0 || rr >= kSide) continue;
            // The area's radius puts the point on its edge, where truncation
            // lands it inside or out by a cell: the cell or a neighbour counts.
            bool hit = false;
            for (int di = -1; di <= 1 && !hit; ++di)
                for (int dj = -1; dj <= 1 && !hit; ++dj) {
                    const int i = rr + di, j = c + dj;
                    if (i < 0 || i >= kSide || j < 0 || j >= kSide) continue;
                    const uint8_t v = m[size_t(i * kSide + j)];
                    hit = v == kInk || v == label;
                }
            if (hit) ++hits;
        }
        // At least 49 of the 64 points must lie on the edge, and of the areas that pass the
        // largest wins. Points outside the sample count as misses.
        if (hits > 48 && radius > best) {
            best = radius;
            column = cc;
            row = cr;
            found = true;
        }
    }
    return found;
}

// A straight stretch along a stroke: its two end cells and the sum of ring values on the way,
// which favours long lines through the middle of a stroke.
struct Line {
    int weight, r1, c1, r2, c2;
};

// Sum of the labels along a to b, -1 when shorter than 50 cells or when it
// leaves the strokes.
int weight(const Image& m, int a, int b) {
    const int r1 = a / kSide, c1 = a % kSide, r2 = b / kSide, c2 = b % kSide;
    const int dr = r2 - r1, dc = c2 - c1;
    if (static_cast<int>(std::sqrt(double(dr) * dr + double(dc) * dc)) < 50) return -1;
    // One step per cell along the longer axis: from row 10, column 10 to row 40, column 90 there
    // are 80 steps, and step 40 is row 25, column 50.
    const int n = std::max(std::abs(dr), std::abs(dc));
    int sum = 0;
    for (int t = 0; t <= n; ++t) {
        const uint8_t v = m[size_t((r1 + dr * t / n) * kSide + c1 + dc * t / n)];
        if (v < kLabel) return -1;
        sum += v;
    }
    return sum;
}

// Clears a band three cells wide along the line.
void erase(std::vector<uint8_t>& ridge, int a, int b) {
    const int r1 = a / kSide, c1 = a % kSide, dr = b / kSide - r1, dc = b % kSide - c1;
    // At least 1, so that a line of a single cell doesn't divide by zero.
    const int n = std::max(std::max(std::abs(dr), std::abs(dc)), 1);
    for (int t = 0; t <= n; ++t) {
        const int r = r1 + dr * t / n, c = c1 + dc * t / n;
        for (int i = r - 1; i <= r + 1; ++i)
            for (int j = c - 1; j <= c + 1; ++j)
                if (i >= 0 && i < kSide && j >= 0 && j < kSide) ridge[size_t(i * kSide + j)] = 0;
    }
}

// The crossing may lie up to 40 cells beyond a line's ends, for crosses whose strokes stop short
// of the middle.
bool near_extent(double v, int a, int b) { return v >= std::min(a, b) - 40 && v <= std::max(a, b) + 40; }

// Finds the middle lines of the strokes, picks up to eight heavy straight lines from them and
// takes the crossing of the heaviest suitable pair.
bool find_cross(Image& m, double& column, double& row) {
    grow_ink(m);
    // Distance rings into the strokes, up to the last byte value.
    for (int d = 0; kLabel + d <= kLastLabel; ++d) {
        // Ink next to paper gets 64, ink next to that 65 and so on inwards: a stroke five cells
        // wide reads 64, 65, 66, 65, 64 across.
        const uint8_t from = d == 0 ? kPaper : static_cast<uint8_t>(kLabel + d - 1);
        const auto to = static_cast<uint8_t>(kLabel + d);
        bool changed = false;
        for (int k = kFirst; k < kEnd; ++k)
            if (m[size_t(k)] == kInk && any_neighbour(m, k, [from](uint8_t v) { return v == from; })) {
                m[size_t(k)] = to;
                changed = true;
            }
        if (!changed) break;
    }
    std::vector<uint8_t> ridge(kCells, 0);
    for (int k = kFirst; k < kEnd; ++k) {
        const uint8_t v = m[size_t(k)];
        // A cell with no neighbour one ring further in lies on the middle of its stroke; at 255
        // the rings have stopped, so those cells are all taken.
        if (v >= kLabel && (v == kLastLabel || !any_neighbour(m, k, [v](uint8_t n) { return n == v + 1; })))
            ridge[size_t(k)] = 2;
    }
    std::vector<Line> lines;
    for (int a = 0; a < kCells; ++a) {
        if (ridge[size_t(a)] != 2) continue;
        int best = -1, partner = -1;
        // Only later cells are tried as partners, so each pair is weighed once.
        for (int b = a + 1; b < kCells; ++b) {
            if (ridge[size_t(b)] != 2) continue;
            const int w = weight(m, a, b);
            if (w > best) {
                best = w;
                partner = b;
            }
        }
        if (partner < 0) continue;
        const Line l{best, a / kSide, a % kSide, partner / kSide, partner % kSide};
        // Once eight lines are held, a new one takes the place of the first lighter line met, not
        // necessarily the lightest.
        if (lines.size() < 8) {
            lines.push_back(l);
        } else {
            for (Line& old : lines)
                if (old.weight < best) {
                    old = l;
                    break;
                }
        }
        // Keeps the ridge cells beside this line from giving the same stroke again.
        erase(ridge, a, partner);
    }
    double best = 0;
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i)
        for (size_t j = i + 1; j < lines.size(); ++j) {
            const Line &p = lines[i], &q = lines[j];
            const double product = double(p.weight) * q.weight;
            if (product < best) continue;
            const double pr = p.r2 - p.r1, pc = p.c2 - p.c1, qr = q.r2 - q.r1, qc = q.c2 - q.c1;
            const double lengths = std::sqrt(pr * pr + pc * pc) * std::sqrt(qr * qr + qc * qc);
            // The cosine of the angle between the lines: from 0.8 up, less than about 37 degrees
            // apart, they are no cross.
            if (lengths == 0 || std::fabs((pr * qr + pc * qc) / lengths) >= 0.8) continue;
            // Slopes are rows per column; for an upright line a tiny number replaces the zero
            // divisor.
            const double mp = pr / (pc != 0 ? pc : 1e-7), mq = qr / (qc != 0 ? qc : 1e-7);
            if (std::fabs(mp - mq) < 0.001) continue;
            // Both line equations solved for the column. A level line from row 100, column 20 and
            // one of slope 4 from row 20, column 80 give (-320 + 20 - 100) / -4 = 100, and row
            // 100.
            const double c = (mp * p.c1 - mq * q.c1 + q.r1 - p.r1) / (mp - mq);
            const double r = p.r1 + mp * (c - p.c1);
            if (!near_extent(c, p.c1, p.c2) || !near_extent(r, p.r1, p.r2) || !near_extent(c, q.c1, q.c2) ||
                !near_extent(r, q.r1, q.r2))
                continue;
            best = product;
            column = c;
            row = r;
            found = true;
        }
    return found;
}

// 1 also when memory for the sample is refused: the caller's point stays as
// picked and nothing is held past the call.
int16_t locate(bool circle, float x, float y, float r, float& fx, float& fy) try {
    const int32_t h = active_open();
    if (h < 0) return 1;
    Image m(kCells, kPaper);
    if (!sample(h, x, y, r, m)) return 1;
    clean(m);
    double column = 0, row = 0;
    // Without a mark the function leaves before result(), so fx and fy are written only together
    // with a return of 0.
    if (!(circle ? find_circle(m, column, row) : find_cross(m, column, row))) return 1;
    result(x, y, r, column, row, fx, fy);
    return 0;
} catch (const std::bad_alloc&) {
    return 1;
}

}  // namespace
}  // namespace imgsite

int16_t REL_CIRC(const float& x, const float& y, const float& r, float& fx, float& fy) {
    return imgsite::locate(true, x, y, r, fx, fy);
}

int16_t REL_KROS(const float& x, const float& y, const float& r, float& fx, float& fy) {
    return imgsite::locate(false, x, y, r, fx, fy);
}
