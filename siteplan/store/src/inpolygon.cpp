// Point in polygon by the parity of crossings along a ray towards growing
// easting. A vertex at the point's northing counts as below it, so a ray
// through a vertex crosses once and horizontal edges never count; points on
// an edge fall to one side by the same rules. Each precision computes in its
// own type.
#include "sitelib/lines.h"

namespace {

template <typename T>
int32_t inside(const T* polygon, int16_t n, T e, T north) {
    if (n < 1) return 0;
    bool in = false;
    T ea = polygon[2 * (n - 1)], na = polygon[2 * (n - 1) + 1];
    for (int32_t k = 0; k < n; ++k) {
        const T eb = polygon[2 * k], nb = polygon[2 * k + 1];
        const bool above_a = na > north, above_b = nb > north;
        if (above_a != above_b) {
            const bool right_a = ea > e, right_b = eb > e;
            if (right_a && right_b) {
                in = !in;
            } else if (right_a || right_b) {
                const T crossing = ea - (na - north) * (ea - eb) / (na - nb);
                if (crossing - e >= T(0)) in = !in;
            }
        }
        ea = eb;
        na = nb;
    }
    return in ? 1 : 0;
}

}  // namespace

int32_t PKIPOL32_R8(const double* polygon, const int16_t& n, const double& easting, const double& northing) {
    return inside(polygon, n, easting, northing);
}

int32_t sitelib::PKT_IN_POL(const float* polygon, const int16_t& n, const float& easting, const float& northing) {
    return inside(polygon, n, easting, northing);
}
