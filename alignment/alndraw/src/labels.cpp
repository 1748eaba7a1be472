// Main-point labels: parameter texts of the elements that begin and end at
// a main point, a leader with a direction symbol, the station, and the
// element length beside the element's middle.
#include "alndraw/alndraw.h"
#include "internal.h"

using namespace alndraw;

void AXZ_TXALL(const int16_t&) {}
void AXZ_AXTXT(const int16_t&, const int16_t&) {}
void AXZ_HPTXT(const int16_t&, const int16_t&, const int16_t&, const int16_t&, void*, const void*, const float&,
               const float&, const int16_t&) {}
