// Fill polygons of a plot: point records, then one hatch or pattern record
// that stores the fill's parameters.
#include <cmath>

#include "plot/fill.h"
#include "plot/plot.h"
#include "plot_state.h"

namespace plot {

// Writes a fill as point records (0x48) followed by one hatch (0x40) or pattern (0x42) record.
// PSPOLY may append the points over several calls, as the open polygon lives in the shared state.
// PSRAFF and PMUST end it here before they append their record, so the next point starts a new
// polygon with its own separator.
void end_polygon() { state().polygon = false; }

}  // namespace plot

using namespace plot;

int16_t PSPOLY(const int16_t& mode, const float* x, const float* y, int16_t& n) {
    State& s = state();
    if (mode < 0) {
        s.polygon = false;
        return 0;
    }
    if (mode == 1000) {
        // Clip codes are ANDed into a mask that starts at 0xf: codes 1 and 3 leave 1, a side
        // shared by both points, and the answer is 0; codes 1 and 2 leave 0, and the count stands.
        n = s.polygon_codes != 0 ? int16_t{0} : s.polygon_points;
        return n;
    }
    for (int16_t i = 0; i < n; ++i) {
        const float px = x[i], py = y[i];
        // An x of 10000 or more is stored but neither opens a polygon nor counts. A separator
        // within an open polygon resets neither count nor mask.
        if (px < 10000.0f && (!s.polygon || (i == 0 && (mode == 1 || mode == 2)))) {
            if (!s.polygon) {
                s.polygon_points = 0;
                s.polygon_codes = 0xf;
            }
            // A separator opens the polygon.
            Record sep(0x48);
            sep.real(1e10f).real(0.0f);
            if (int16_t rc = append(sep); rc != 0) return rc;
            s.polygon = true;
        }
        Record r(0x48);
        r.real(px).real(py);
        if (int16_t rc = append(r); rc != 0) return rc;
        if (px < 10000.0f) {
            ++s.polygon_points;
            if (mode == 0 || mode == 1) {
                const int16_t code = clip_code(px, py);
                if (s.clipping && code == 0) widen(px, py);
                s.polygon_codes &= code;
            }
        }
    }
    return 0;
}

int16_t PSRAFF(const int16_t& /*unused*/, const float& spacing, const float& cosine, const float& sine,
               const int16_t& kind) {
    end_polygon();
    const State& s = state();
    Record r(0x40);
    r.byte(s.pen).byte(s.line_type).word(kind).word(direction_word(cosine)).word(direction_word(sine));
    r.word(size_word(spacing));
    return append(r);
}

int16_t PMUST(const int16_t& /*unused*/, const int16_t& number2, const float& length3, const float& length1,
              const float& length2, const float& cosine, const float& sine, const int16_t& number1) {
    end_polygon();
    const State& s = state();
    Record r(0x42);
    r.byte(s.pen).byte(s.line_type).word(number1).word(direction_word(cosine)).word(direction_word(sine));
    r.word(size_word(length1)).word(size_word(length2)).word(size_word(length3)).word(number2);
    return append(r);
}
