// Drawing the project turnouts. The redraw of the site plan and the
// alignment drawing call EW_ZALL; until turnouts are drawn it draws nothing.
#include "weiche/drawing.h"

void EW_ZALL(const int16_t&) {}
