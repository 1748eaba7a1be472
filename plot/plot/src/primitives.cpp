// The plot primitives without a plot file behind them yet: each one hands
// its arguments to the observer and reports the point as inside.
#include "plot/plot.h"

namespace {

plot::PrimitiveObserver g_observer = nullptr;

void tell(const plot::Primitive& p) {
    if (g_observer != nullptr) g_observer(p);
}

}  // namespace

namespace plot {
void set_primitive_observer(PrimitiveObserver fn) { g_observer = fn; }
}  // namespace plot

int16_t PPLOT(const float& x, const float& y, const int16_t& pen) {
    tell({'P', {x, y, 0, 0, 0, 0, 0, 0}, pen});
    return 0;
}

int16_t PKREIS(const float& x, const float& y, const float& radius, const float& angle1, const float& angle2) {
    tell({'K', {x, y, radius, angle1, angle2, 0, 0, 0}, 0});
    return 0;
}

int16_t PELIPS(const float& x, const float& y, const float& a, const float& b, const float& cosine, const float& sine,
               const float& angle1, const float& angle2) {
    tell({'E', {x, y, a, b, cosine, sine, angle1, angle2}, 0});
    return 0;
}
