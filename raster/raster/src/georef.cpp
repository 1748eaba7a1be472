// Georeference: the raster's upper-left corner (ox, oy) and extent in
// metres, x growing with the column and y upward (row 0 at the top), and
// the conversions between pixels of frame 0 and world positions.
#include "internal.h"
#include "raster/handles.h"
#include "velk/le.h"

namespace raster {
namespace {

struct Geometry {
    double ox, oy, ex, ey;
};

Geometry geometry_of(const CRaster* r) {
    return {velk::get_f64(r->header + kHdrOriginX), velk::get_f64(r->header + kHdrOriginY),
            velk::get_f64(r->header + kHdrExtentX), velk::get_f64(r->header + kHdrExtentY)};
}

// Metres per pixel of frame 0: 0 with 19 or 25 when there are none.
bool pixel_size(CRaster* r, double& mx, double& my) {
    const CFrame* f = frame_count(r) > 0 ? r->frames[0] : nullptr;
    if (f == nullptr) return fail(kRasErrNoFrame) != 0;
    mx = CFrame_XMetersPerPixel(f);
    my = CFrame_YMetersPerPixel(f);
    if (mx == 0 || my == 0) return fail(kRasErrNoGeometry) != 0;
    return true;
}

}  // namespace
}  // namespace raster

using namespace raster;

double CFrame_XMetersPerPixel(const CFrame* f) {
    if (f == nullptr || f->raster == nullptr || f->width == 0) return 0;
    return geometry_of(f->raster).ex / f->width;
}

double CFrame_YMetersPerPixel(const CFrame* f) {
    if (f == nullptr || f->raster == nullptr || f->height == 0) return 0;
    return geometry_of(f->raster).ey / f->height;
}

int32_t R_Pix2geo(int32_t handle, int32_t row, int32_t column, double* x, double* y) {
    CRaster* r = handle_raster(handle, true);
    double mx = 0, my = 0;
    if (r == nullptr || x == nullptr || y == nullptr || !pixel_size(r, mx, my)) return 0;
    const Geometry g = geometry_of(r);
    *x = (column + 0.5) * mx + g.ox;
    *y = g.oy - (row + 0.5) * my;
    return 1;
}

int32_t R_Geo2pix(int32_t handle, double x, double y, int32_t* row, int32_t* column) {
    CRaster* r = handle_raster(handle, true);
    if (r == nullptr || row == nullptr || column == nullptr) return 0;
    const Geometry g = geometry_of(r);
    // Outside the image (its edges belong to it), or not a number: no code.
    if (!(x >= g.ox && x <= g.ox + g.ex && y <= g.oy && y >= g.oy - g.ey)) return 0;
    double mx = 0, my = 0;
    if (!pixel_size(r, mx, my)) return 0;
    *row = floor32((g.oy - y) / my);
    *column = floor32((x - g.ox) / mx);
    return 1;
}
