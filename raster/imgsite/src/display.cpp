// The status line of the raster programs, the crosshair read-out, and the
// colours of a two-colour raster for the colour fields.
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/numfmt.h"
#include "velk/ptv.h"

namespace {

constexpr int16_t kTxtStatusRaster = 9234, kTxtStatusPlain = 28001;

}  // namespace

using namespace imgsite;

// Shows the program name, followed by the active raster's name only in programs 107 and 108 and
// only while a raster is active.
void RAB_STAZ() {
    char program[8];
    PRGVER(program, 8, int16_t{2});
    const int16_t p = PROG_NUM();
    const bool raster = (p == 107 || p == 108) && layer().active[0] != '\0';
    // A negative answer ends the call before any text is put in.
    if (PTV_EIN(raster ? kTxtStatusRaster : kTxtStatusPlain) < 0) return;
    PTVTXT(program, 8, int16_t{8});
    if (raster) {
        const std::string name = name_of(layer().active);
        PTVTXT(name.c_str(), static_cast<int32_t>(name.size()), static_cast<int16_t>(name.size()));
    }
    CAM_STATUS(int16_t{1}, int16_t{0});
}

void WERT_ANZ() {
    double e = 0, n = 0;
    LGR_MZKOOR(e, n);
    // Two columns of 12 characters side by side; the length goes with the call, so there is no
    // closing zero.
    char text[24];
    std::memset(text, ' ', sizeof text);
    FORMR8(int16_t{0}, e, text, 12, int16_t{12}, int16_t{33});
    FORMR8(int16_t{0}, n, text + 12, 12, int16_t{12}, int16_t{33});
    CZEIGT(text, 24, int16_t{24});
}

// Mode 0 gives the background colour, any other mode the foreground. The colours are written only
// with result 0; -1 means the header can't be read or the raster isn't one bit deep, -2 that it
// can't be opened.
int16_t imgsite::two_colours(int16_t mode, const char* name, int16_t& red, int16_t& green, int16_t& blue) {
    LayerState& s = layer();
    int32_t h = -1;
    // The active raster is held open without sharing: its own handle serves.
    if (s.active_handle >= 0 && same_name(s.active, name)) h = s.active_handle;
    // Handles already open for display come next; the loop ends with the first match.
    for (int i = 0; i < s.count && h < 0; ++i)
        if (s.handles[i] >= 0 && same_name(s.names[i], name)) h = s.handles[i];
    // Only a handle opened here is closed again; the others belong to the layer.
    const bool temporary = h < 0;
    if (temporary) h = R_OpenRaster(name);
    if (h < 0) return -2;
    uint8_t hdr[kRasterHeaderSize];
    int16_t result = -1;
    if (R_GetFileHeader(h, hdr) && velk::get_le16(hdr + kHdrBits) == 1) {
        // With one bit per pixel the colour indices are 0 and 1, so the foreground is 1 minus the
        // background.
        const uint32_t bg = hdr[kHdrBackground] & 1u;
        const uint32_t rgb = R_ResolveRGB(h, mode == 0 ? bg : 1u - bg);
        // Red is in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
        red = static_cast<int16_t>(rgb & 0xFF);
        green = static_cast<int16_t>((rgb >> 8) & 0xFF);
        blue = static_cast<int16_t>((rgb >> 16) & 0xFF);
        result = 0;
    }
    if (temporary) R_CloseRaster(h);
    return result;
}

// Folds both failures of two_colours into -1.
int16_t RAL_FARN(const int16_t& mode, const char* name, int16_t& red, int16_t& green, int16_t& blue) {
    return two_colours(mode, name, red, green, blue) == 0 ? int16_t{0} : int16_t{-1};
}
