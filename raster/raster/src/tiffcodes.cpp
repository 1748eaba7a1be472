// The CCITT code tree of the fax decoders; the reader rebuilds it for every
// file it makes a record for.
#include "raster/tiff.h"

void CTiff_BuildCodeTree() {
    // No fax decoder in this build: there is no tree to build.
}
