// Finding the main point nearest to a picked position: on the active
// alignment only, or on every drawn (or marked) alignment whose extent,
// widened by the pick tolerance, holds the position.
#include <array>
#include <cmath>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "internal.h"
#include "velk/le.h"

namespace alndraw {
namespace {

constexpr double kTolerancePixels = 20;
constexpr int kFoundLen = 52;

// Shortest distance found so far, kept between HPSUCH calls so that one search over several
// alignments ends with the overall nearest point; a call with first 0 starts it again.
float g_best = 1000000.0f;

// Whether the alignment's extent widened by `tol` holds the position (an
// unknown extent always does).
bool within_extent(int16_t number, double e, double n, double tol) {
    const int16_t h = AX_AUF(int16_t{0}, number);
    if (h <= 0) return false;
    double lo_e = 0, lo_n = 0, hi_e = 0, hi_n = 0;
    const bool known = AX_HDMIMA(int16_t{0}, h, lo_e, lo_n, hi_e, hi_n) == 0 && lo_e <= hi_e && lo_n <= hi_n;
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    return !known || (e >= lo_e - tol && e <= hi_e + tol && n >= lo_n - tol && n <= hi_n + tol);
}

void search(int16_t number, double e, double n, void* found, int16_t& status, bool& first) {
    if (!within_extent(number, e, n, pixels(kTolerancePixels))) return;
    int16_t st = 0;
    AXAUF(int16_t{1}, number, st);
    if (st == 0) {
        // Only the first alignment that opens passes 0 and resets g_best; later ones must beat
        // what it found. An alignment that does not open leaves first set, so the reset falls to
        // the next one.
        const int16_t f = first ? int16_t{0} : int16_t{1};
        HPSUCH(f, number, e, n, found, status);
        first = false;
    }
    AXZU(number);
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

void HPSUCH(const int16_t& first, const int16_t& number, const double& east, const double& north, void* found,
            int16_t& status) {
    if (first == 0) g_best = 1000000.0f;
    const double tol = pixels(kTolerancePixels);
    auto* out = static_cast<uint8_t*>(found);
    int16_t direction = 1, st = 0;
    for (int16_t i = 1; i < 10000; ++i, direction = 2) {
        double station = 0, e = 0, n = 0, radius = 0, parameter = 0, bearing = 0;
        AXHPRD(direction, number, station, e, n, radius, parameter, bearing, st);
        if (st != 0) break;
        // A square test first, then the true distance: with a tolerance of 5, a point 4 off both
        // ways passes here, but its distance of about 5.66 is refused below.
        if (std::fabs(e - east) > tol || std::fabs(n - north) > tol) continue;
        const float d = static_cast<float>(std::hypot(e - east, n - north));
        // Strictly nearer is required, so of two points equally far the one met first stays.
        if (!(d < g_best) || !(d < tol)) continue;
        g_best = d;
        status = 0;
        if (out == nullptr) continue;
        velk::put_le16(out, static_cast<uint16_t>(number));
        velk::put_le16(out + 2, static_cast<uint16_t>(i));
        // North goes before east here, the other way round from the AXHPRD arguments: north lands
        // at byte 12, east at byte 20.
        const double values[] = {station, n, e, radius, parameter, bearing};
        for (int k = 0; k < 6; ++k) velk::put_f64(out + 4 + 8 * k, values[k]);
    }
}

void AXHPSUCH(const int16_t&, const double& east, const double& north, void* found, int16_t& status) {
    // 10 stands for nothing found; HPSUCH puts 0 in its place on a hit, also when found is null.
    status = 10;
    bool first = true;
    const State& st = state();
    if (!option(0) && !option(15)) {
        if (st.active > 0) search(st.active, east, north, found, status, first);
        return;
    }
    std::array<int16_t, kListCapacity> list{};
    const int n = list_alignments(list.data());
    for (int i = 0; i < n; ++i) {
        const int16_t a = list[static_cast<size_t>(i)];
        if ((option(0) && display_bit(a, kDrawn)) || (option(15) && display_bit(a, kMarked)))
            search(a, east, north, found, status, first);
    }
    static_assert(kFoundLen == 4 + 6 * 8);
}
