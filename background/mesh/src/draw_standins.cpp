// Drawing the contour lines of a layer, as a noted call until the contour
// drawing of a layer comes.
#include "mesh/draw.h"

#include "sitelib/drawlayer.h"

void LDR_HOEALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("LDR_HOEALL", mode, layer); }
