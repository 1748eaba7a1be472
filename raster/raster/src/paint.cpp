// Painting: a view (centre in world coordinates, world units per screen
// pixel) into the raster's clip rectangle. The frame whose pixel suits the
// scale is chosen, and each shown quadrant that falls into the rectangle is
// stretched there as a device-independent bitmap; uniform quadrants from a
// one-pixel bitmap, without loading anything. Only the quadrants inside the
// rectangle are touched. Screen positions are cut into 32 bits saturated,
// so an extreme scale gives an empty or clipped rectangle, never a wrap.
#include <algorithm>
#include <cstring>

#include "cad/menus.h"
#include "gfxkit/raster.h"
#include "internal.h"
#include "raster/handles.h"
#include "velk/le.h"

namespace raster {
namespace {

// Bytes of the bitmap info header; the colour table follows directly behind it.
constexpr int kInfoSize = 40;
constexpr int32_t kStretchHalftone = 4;
constexpr int32_t kStretchColorOnColor = 3;

// One hook for all rasters; while it is null, CFrame_Paint75 does the painting.
RasterFramePaintProc g_frame_paint = nullptr;

CRaster* owner(const CQuadrant* q) { return q->frame != nullptr ? q->frame->raster : nullptr; }

// The first header byte lands in the low bits: bytes 1, 2, 3 give 0x030201. A uniform quadrant's
// colour is put together the same way, so the two can be compared.
uint32_t background_of(const CRaster* r) {
    return r->header[kHdrBackground] | r->header[kHdrBackground + 1] << 8 | r->header[kHdrBackground + 2] << 16;
}

bool transparent(const CRaster* r) { return hdr16(r, kHdrTransparent) != 0; }

void set_transparency_color(CRaster* r) {
    const uint32_t rgb = CRaster_ResolveRGB(r, background_of(r));
    const int32_t mode = 1;
    auto red = static_cast<int16_t>(rgb & 0xFF), green = static_cast<int16_t>((rgb >> 8) & 0xFF),
         blue = static_cast<int16_t>((rgb >> 16) & 0xFF);
    GFXKIT_TCOL(mode, red, green, blue);
}

// The screen rectangle of a quadrant (before the clip rectangle's offset is
// added); false when it is empty.
struct View {
    // xmin and ytop are the world position of the clip rectangle's left and top edge, sx and sy
    // world units per screen pixel, ox and oy the raster's origin, mx and my world units per pixel
    // of this frame.
    double xmin, ytop, sx, sy, ox, oy, mx, my;
};

View view_of(CFrame* f, double cx, double cy, double sx, double sy) {
    const CRaster* r = f->raster;
    View v{};
    v.sx = sx;
    v.sy = sy;
    // The centre less half the rectangle's width in world units: a clip from 0 to 800 at 0.5 units
    // per pixel around 1000 starts at 800.
    v.xmin = cx - (static_cast<double>(r->clip[2]) - r->clip[0]) * sx * 0.5;
    v.ytop = cy + (static_cast<double>(r->clip[3]) - r->clip[1]) * sy * 0.5;
    v.ox = velk::get_f64(r->header + kHdrOriginX);
    v.oy = velk::get_f64(r->header + kHdrOriginY);
    v.mx = CFrame_XMetersPerPixel(f);
    v.my = CFrame_YMetersPerPixel(f);
    return v;
}

// Top and bottom screen rows of quadrant row `row`, clip offset added.
void rows_of(const CFrame* f, const View& v, uint32_t row, int64_t& t, int64_t& b) {
    // World y falls as quadrant rows go down, while screen rows grow downward, hence the
    // subtraction here and ytop minus y below.
    const double y0 = v.oy - v.my * (static_cast<double>(row) * f->qh);
    t = trunc32((v.ytop - y0) / v.sy);
    if (row + 1 == f->rows) {
        // The last row holds only the pixels left over, so its bottom comes from their number and
        // not from a full quadrant height.
        const uint32_t last = f->height - row * f->qh;
        b = t + trunc32(v.my * last / v.sy);
    } else {
        const double y1 = v.oy - v.my * ((static_cast<double>(row) + 1) * f->qh);
        // Ends one screen row above the next quadrant's top, so neighbours neither overlap nor
        // leave a gap. With ytop at the origin, my 1, sy 2 and qh 256, row 0 covers 0 to 127 and
        // row 1 starts at 128.
        b = int64_t{trunc32((v.ytop - y1) / v.sy)} - 1;
    }
    t += f->raster->clip[1];
    b += f->raster->clip[1];
}

// Left and right screen columns of a quadrant column, worked out like the rows. The clip offset is
// not added here, unlike in rows_of: both callers add clip[0] themselves.
void columns_of(const CFrame* f, const View& v, uint32_t column, int64_t& l, int64_t& rr) {
    l = trunc32((v.ox + v.mx * (static_cast<double>(column) * f->qw) - v.xmin) / v.sx);
    if (column + 1 == f->columns) {
        const uint32_t last = f->width - column * f->qw;
        rr = l + trunc32(v.mx * last / v.sx);
    } else {
        rr = int64_t{trunc32((v.ox + v.mx * ((static_cast<double>(column) + 1) * f->qw) - v.xmin) / v.sx)} - 1;
    }
}

int32_t paint_at(CQuadrant* q, int64_t l, int64_t t, int64_t rr, int64_t b) {
    // With the clip offset added a position may pass 32 bits, so it is clamped before the cast; a
    // far-off edge stays far off on its own side.
    auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return CQuadrant_Paint75(q, c(l), c(t), c(rr), c(b));
}

}  // namespace
}  // namespace raster

using namespace raster;

int32_t R_SetFramePaintProc(RasterFramePaintProc proc) {
    g_frame_paint = proc;
    return 1;
}

// The transparent colour has to be set before any quadrant is drawn. The clip region is reset to
// zeros whatever the painting returned, so it has to be set again before the next call.
int32_t CRaster_Paint75(CRaster* r, double cx, double cy, double sx, double sy) {
    set_transparency_color(r);
    const int32_t rc = CRaster_PaintOpaque75(r, cx, cy, sx, sy);
    CRaster_SetClipRegion(r, 0, 0, 0, 0);
    return rc;
}

int32_t CRaster_PaintQuadrant75(CRaster* r, double cx, double cy, double sx, double sy, int32_t qrow, int32_t qcolumn) {
    set_transparency_color(r);
    const int32_t rc = CRaster_PaintOpaqueQuadrant75(r, cx, cy, sx, sy, qrow, qcolumn);
    CRaster_SetClipRegion(r, 0, 0, 0, 0);
    return rc;
}

int32_t CRaster_PaintOpaque75(CRaster* r, double cx, double cy, double sx, double sy) {
    const int n = frame_count(r);
    if (n == 0) return 1;
    const double s = std::min(sx, sy);
    if (s == 0) return 0;
    // The coarsest frame whose pixel is still smaller than a screen pixel
    // when frame 0 is zoomed out; frame 0 otherwise.
    int chosen = 0;
    // The size of a frame pixel in screen pixels; below 1 the frame is shown reduced.
    double a = CFrame_XMetersPerPixel(r->frames[0]) / s;
    for (int i = 1; i < n; ++i) {
        const double b = CFrame_XMetersPerPixel(r->frames[i]) / s;
        // Frames of 1, 2, 4 and 8 units per pixel at a scale of 5 give 0.2, 0.4, 0.8 and 1.6:
        // frame 2 wins, as 0.8 is the largest ratio under 1.
        if ((b >= 1 && b < a) || (b < 1 && a < 1 && b > a)) {
            chosen = i;
            a = b;
        }
    }
    CFrame* f = r->frames[chosen];
    return g_frame_paint != nullptr ? g_frame_paint(f, cx, cy, sx, sy) : CFrame_Paint75(f, cx, cy, sx, sy);
}

// Works on frame 0 whatever the scale, so qrow and qcolumn count in that frame's grid.
int32_t CRaster_PaintOpaqueQuadrant75(CRaster* r, double cx, double cy, double sx, double sy, int32_t qrow,
                                      int32_t qcolumn) {
    if (frame_count(r) == 0) return 1;
    return CFrame_PaintQuadrant75(r->frames[0], cx, cy, sx, sy, qrow, qcolumn);
}

int32_t CFrame_Paint75(CFrame* f, double cx, double cy, double sx, double sy) {
    CRaster* r = f->raster;
    if (sx == 0 || sy == 0) return 0;
    const View v = view_of(f, cx, cy, sx, sy);
    const int64_t L = r->clip[0], T = r->clip[1], R = r->clip[2], B = r->clip[3];
    for (uint32_t row = 0; row < f->rows; ++row) {
        int64_t t = 0, b = 0;
        rows_of(f, v, row, t, b);
        if (b < t || b < T) continue;
        // Rows come from top to bottom, so once one starts below the rectangle the rest lie below
        // it too. The column loop breaks at the right edge for the same reason.
        if (t > B) return 1;
        for (uint32_t column = 0; column < f->columns; ++column) {
            const int16_t poll = 0;
            // Asked before every quadrant, so a long paint can be ended between two of them; a
            // stopped paint still returns 1.
            if (CAT_STOP(poll) != 0) return 1;
            if (!CRaster_isVisible(r, static_cast<int32_t>(row), static_cast<int32_t>(column))) continue;
            int64_t l = 0, rr = 0;
            columns_of(f, v, column, l, rr);
            if (rr < l) continue;
            l += L;
            rr += L;
            if (rr < L) continue;
            if (l > R) break;
            paint_at(&f->quads[uint64_t{row} * f->columns + column], l, t, rr, b);
        }
    }
    return 1;
}

// Returns 0 when nothing is painted because the position is off the grid, hidden or outside the
// clip rectangle. Once paint_at has been called the answer is 1, whatever that call returned.
int32_t CFrame_PaintQuadrant75(CFrame* f, double cx, double cy, double sx, double sy, int32_t qrow, int32_t qcolumn) {
    CRaster* r = f->raster;
    if (qrow < 0 || qcolumn < 0 || static_cast<uint32_t>(qrow) >= f->rows ||
        static_cast<uint32_t>(qcolumn) >= f->columns || sx == 0 || sy == 0)
        return 0;
    const auto row = static_cast<uint32_t>(qrow), column = static_cast<uint32_t>(qcolumn);
    const View v = view_of(f, cx, cy, sx, sy);
    int64_t t = 0, b = 0, l = 0, rr = 0;
    rows_of(f, v, row, t, b);
    columns_of(f, v, column, l, rr);
    l += r->clip[0];
    rr += r->clip[0];
    if (b < t || rr < l) return 0;
    if (b < r->clip[1] || t > r->clip[3] || rr < r->clip[0] || l > r->clip[2]) return 0;
    if (!CRaster_isVisible(r, qrow, qcolumn)) return 0;
    paint_at(&f->quads[uint64_t{row} * f->columns + column], l, t, rr, b);
    return 1;
}

int32_t CQuadrant_Paint75(CQuadrant* q, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    CRaster* r = owner(q);
    if (r == nullptr) return 0;
    // Both edges belong to the quadrant, so left 10 and right 10 are one pixel wide. The 64-bit
    // difference cannot overflow.
    const int64_t width = int64_t{right} - left + 1, height = int64_t{bottom} - top + 1;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return 1;
    // Halftone blends pixels when the picture shrinks; when it grows or keeps its width the plain
    // mode is enough.
    const int32_t stretch = width < q->width ? kStretchHalftone : kStretchColorOnColor;
    const auto mode = static_cast<int16_t>(transparent(r) ? 1 : 0);
    // Counts as a use, so R_ProvideMemory takes this quadrant later than those not painted lately.
    q->last_use = now();
    if (q->state == kQuadNew) return 1;
    if (q->state == kQuadUniform) {
        const uint32_t value = q->color[0] | q->color[1] << 8 | q->color[2] << 16;
        // Colours are compared after resolving, so two different palette entries of the same
        // colour also count as background.
        if (transparent(r) && CRaster_ResolveRGB(r, value) == CRaster_ResolveRGB(r, background_of(r))) return 1;
        uint8_t* info = CQuadrant_BuildBitmapInfo(q);
        if (info == nullptr) return 0;
        // The header describes the whole quadrant; width, height and image size are overwritten to
        // fit one pixel in a row of 4 bytes.
        velk::put_le32(info + 4, 1);
        velk::put_le32(info + 8, 1);
        velk::put_le32(info + 20, 4);
        uint8_t pixel[4] = {0, 0, 0, 0};
        switch (bits_of(r)) {
            case 1: pixel[0] = q->color[0] != 0 ? 0xFF : 0x00; break;
            // Puts the index into both halves of the byte: 0x0A becomes 0xAA.
            case 4: pixel[0] = static_cast<uint8_t>((q->color[0] & 0x0F) * 17); break;
            case 8: pixel[0] = q->color[0]; break;
            default:
                // The quadrant keeps red first, the bitmap wants blue first.
                pixel[0] = q->color[2];
                pixel[1] = q->color[1];
                pixel[2] = q->color[0];
                break;
        }
        GFXKIT_RAST(mode, stretch, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                    velk::to_addr(info), velk::to_addr(pixel));
        free_velk(info);
        return 1;
    }
    int32_t rc = 1;
    // The load may answer 1 and still leave no block when the memory cap refuses one, so bits is
    // tested separately and nothing is drawn then.
    if (q->bits == nullptr) rc = CQuadrant_LoadBits(q);
    if (q->bits == nullptr) return rc;
    uint8_t* info = CQuadrant_BuildBitmapInfo(q);
    if (info == nullptr) return 0;
    GFXKIT_RAST(mode, stretch, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                velk::to_addr(info), velk::to_addr(q->bits));
    free_velk(info);
    return rc;
}

uint8_t* CQuadrant_BuildBitmapInfo(CQuadrant* q) {
    const CRaster* r = owner(q);
    if (r == nullptr) return nullptr;
    const int bits = bits_of(r);
    // A colour table exists only below 24 bits: 8 bits need 256 entries, 40 + 4 * 256 = 1064 bytes
    // in all. The caller releases the block with free_velk.
    const uint32_t colors = bits < 24 ? 1u << bits : 0;
    auto* info = static_cast<uint8_t*>(calloc_velk(kInfoSize + 4 * colors));
    if (info == nullptr) return nullptr;
    velk::put_le32(info, kInfoSize);
    velk::put_le32(info + 4, q->width);
    // A positive height marks a bottom-up bitmap, which is how quadrant blocks are laid out.
    velk::put_le32(info + 8, q->height);
    velk::put_le16(info + 12, 1);
    velk::put_le16(info + 14, static_cast<uint16_t>(bits));
    velk::put_le32(info + 16, 0);
    velk::put_le32(info + 20, CQuadrant_nativeSize(q));
    velk::put_le32(info + 32, colors);
    velk::put_le32(info + 36, colors);
    std::memcpy(info + kInfoSize, r->palette, 4 * colors);
    return info;
}
