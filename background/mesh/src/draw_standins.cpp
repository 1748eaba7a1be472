// Drawing the triangles and contour lines of a layer, as noted calls until
// the background drawing comes.
#include "mesh/draw.h"

#include "sitelib/drawlayer.h"

void LDR_DREIALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("LDR_DREIALL", mode, layer); }
void LDR_HOEALL(const int16_t& mode, const int16_t& layer) { sitelib::note_drawn("LDR_HOEALL", mode, layer); }
