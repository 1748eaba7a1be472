// Pixel commands on the active raster or the raster under edit, and the
// test whether a raster meets a map sheet.
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "internal.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "velk/le.h"

namespace imgsite {
namespace {

// Graphic points become raster rows and columns through pixel_at, and the handle services then
// read or write the pixel, palette or background. RAL_PIXC and RAL_IS_RO work on the active
// raster, RAL_TRAF and RAL_PIAK on the one edit_handle picks. RAL_DRIN and RAL_DRIN2 get a
// raster's geometry from an open handle or from file headers, and meets answers for both. Nothing
// is kept here between calls.
constexpr int16_t kTxtReadOnly = 9228, kTxtBackgroundFixed = 9240, kTxtOutside = 9244;

// The pixel under a graphic point, false when it lies outside the raster.
bool pixel_at(int32_t h, float x, float y, int32_t& row, int32_t& column) {
    double rx = 0, ry = 0;
    // Graphic coordinates are relative to this origin; adding it gives the plan coordinates the
    // raster is placed in.
    LAG_XYNULL(int16_t{1}, rx, ry);
    return R_Geo2pix(h, rx + x, ry + y, &row, &column) != 0;
}

int bits_of(int32_t h) {
    uint8_t hdr[kRasterHeaderSize];
    // An unreadable header gives 0, which callers treat as one index byte per pixel.
    return R_GetFileHeader(h, hdr) ? velk::get_le16(hdr + kHdrBits) : 0;
}

struct Point {
    double x, y;
};

bool segments_meet(Point p1, Point p2, Point q1, Point q2) {
    const double d = (p2.x - p1.x) * (q2.y - q1.y) - (p2.y - p1.y) * (q2.x - q1.x);
    // Parallel edges count as not meeting, even when they overlap; for rectangles the adjoining
    // edges report the contact.
    if (d == 0) return false;
    // t and u are the fractions along p and q where the lines cross. For p (0,0)-(4,0) and q
    // (1,-1)-(1,3), d is 16 and both are 0.25, the point (1,0). Touching ends count as meeting.
    const double t = ((q1.x - p1.x) * (q2.y - q1.y) - (q1.y - p1.y) * (q2.x - q1.x)) / d;
    const double u = ((q1.x - p1.x) * (p2.y - p1.y) - (q1.y - p1.y) * (p2.x - p1.x)) / d;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

// A horizontal ray to the left of the point crosses exactly one edge.
bool inside(Point p, const Point (&q)[4]) {
    int crossings = 0;
    for (int i = 0; i < 4; ++i) {
        const Point a = q[i], b = q[(i + 1) % 4];
        // Skips horizontal edges, so the division below is never by zero, and counts a corner
        // level with the point for one edge only.
        if ((a.y > p.y) == (b.y > p.y)) continue;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < p.x) ++crossings;
    }
    // Enough for convex outlines only: from outside, the ray crosses none or two edges.
    return crossings == 1;
}

int16_t meets(double x0, double y0, double w, double h, double x, double y, double width, double height, double angle) {
    // The angle is in radians. The width runs along d and the height along n, a quarter turn
    // counterclockwise from d; the raster instead extends downwards from its top left corner.
    const Point d{std::cos(angle), std::sin(angle)}, n{-d.y, d.x};
    const Point sheet[4] = {{x, y},
                            {x + width * d.x, y + width * d.y},
                            {x + width * d.x + height * n.x, y + width * d.y + height * n.y},
                            {x + height * n.x, y + height * n.y}};
    const Point raster[4] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 - h}, {x0, y0 - h}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (segments_meet(sheet[i], sheet[(i + 1) % 4], raster[j], raster[(j + 1) % 4])) return 1;
    // With no edges crossing, the two are apart or one holds the other, so one corner of each
    // decides.
    return inside(raster[0], sheet) || inside(sheet[0], raster) ? 1 : 0;
}

}  // namespace

// Falls back to the first raster of the layer outside the raster program. Callers must test for a
// negative handle; with no raster the name is left unset.
int32_t edit_handle(std::string* name) {
    LayerState& s = layer();
    if (raster_program()) {
        if (name != nullptr) *name = name_of(s.active);
        return s.active_handle;
    }
    if (s.count == 0) return -1;
    if (name != nullptr) *name = name_of(s.names[0]);
    return s.handles[0];
}

}  // namespace imgsite

using namespace imgsite;

// Mode 0 reads the pixel, 1 sets it, 2 replaces its colour throughout; other modes change nothing
// and return 0. Reading fills either the three colours or the index, never both.
int16_t RAL_PIXC(const int16_t& mode, const float& x, const float& y, int16_t& red, int16_t& green, int16_t& blue,
                 int16_t& index) {
    const int32_t h = active_open();
    int32_t row = 0, column = 0;
    if (h < 0 || !pixel_at(h, x, y, row, column)) return -1;
    const bool rgb = bits_of(h) > 23;
    uint8_t px[3] = {};
    if (mode == 0) {
        if (!R_GetPixel(h, row, column, px)) return -1;
        if (rgb) {
            red = px[0];
            green = px[1];
            blue = px[2];
        } else {
            index = px[0];
        }
        return 0;
    }
    // Red goes in the low byte: red 255, green 128, blue 0 give 33023.
    const uint32_t wanted = rgb ? (red & 0xFFu) | (green & 0xFFu) << 8 | (blue & 0xFFu) << 16 : uint32_t(index & 0xFF);
    if (mode == 1) return R_SetPixel(h, row, column, wanted) ? 0 : -1;
    if (mode != 2) return 0;
    if (!R_GetPixel(h, row, column, px)) return -1;
    if (!rgb) {
        // The palette entry of the picked index takes the colour of entry `index`.
        if (index < 0 || index > 255) return -1;
        uint8_t p[768] = {};
        if (!R_GetPalette(h, p)) return -1;
        // Picked index 5 and index 9 copy bytes 27-29 over 15-17; no pixel is rewritten.
        std::memcpy(p + 3 * px[0], p + 3 * index, 3);
        return R_SetPalette(h, p) ? 0 : -1;
    }
    uint8_t e[kFrameEntrySize];
    if (!R_GetFrameHeader(h, 0, e)) return -1;
    const auto width = static_cast<int32_t>(velk::get_le32(e + 8)),
               height = static_cast<int32_t>(velk::get_le32(e + 12));
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c) {
            uint8_t q[3] = {};
            if (!R_GetPixel(h, r, c, q)) return -1;
            // px was read before the loop, so the comparison still holds after the picked pixel
            // itself has changed.
            if (std::memcmp(q, px, 3) == 0 && !R_SetPixel(h, r, c, wanted)) return -1;
        }
    return 0;
}

int16_t RAL_TRAF(const float& x, const float& y) {
    std::string name;
    const int32_t h = edit_handle(&name);
    int32_t row = 0, column = 0;
    if (h < 0) return -1;
    if (!R_IsWritable(h)) {
        message(kTxtReadOnly, name);
        return -1;
    }
    uint8_t px[3] = {};
    if (!pixel_at(h, x, y, row, column) || !R_GetPixel(h, row, column, px)) return -1;
    const uint32_t value = bits_of(h) > 23 ? px[0] | uint32_t{px[1]} << 8 | uint32_t{px[2]} << 16 : px[0];
    return R_SetBackground(h, value) ? 0 : -1;
}

// Returns -1 without a raster, 0 outside it, 2 when isBlack holds and 1 otherwise. Flag bit 1
// enables the message for 0, bit 2 the one for 1.
int16_t RAL_PIAK(const int16_t& flags, const float& x, const float& y) {
    const int32_t h = edit_handle(nullptr);
    if (h < 0) return -1;
    int32_t row = 0, column = 0;
    if (!pixel_at(h, x, y, row, column)) {
        if (flags & 1) message(kTxtOutside);
        return 0;
    }
    uint8_t hdr[kRasterHeaderSize];
    if (R_GetFileHeader(h, hdr) && isBlack(h, row, column, hdr)) return 2;
    if (flags & 2) message(kTxtBackgroundFixed);
    return 1;
}

// Having no raster open counts as read-only; -1 means read-only and the user has been told.
int16_t RAL_IS_RO(const int16_t& mode) {
    const int32_t h = active_open();
    if (h < 0) return 1;
    if (R_IsWritable(h)) return 0;
    if (mode != 1) return 1;
    message(kTxtReadOnly, name_of(layer().active));
    return -1;
}

int16_t RAL_DRIN(const double& x, const double& y, const double& width, const double& height, const double& angle) {
    const int32_t h = active_open();
    double x0 = 0, y0 = 0, w = 0, ht = 0;
    if (h < 0 || !R_GetGeometry(h, &x0, &y0, &w, &ht)) return 0;
    return meets(x0, y0, w, ht, x, y, width, height, angle);
}

// Needs no open handle; a file whose headers cannot be read counts as not meeting the sheet.
int16_t RAL_DRIN2(const char* name, const double& x, const double& y, const double& width, const double& height,
                  const double& angle) {
    uint8_t hdr[kRasterHeaderSize], frame[kFrameEntrySize];
    if (!GetFileHeaders(name, hdr, frame)) return 0;
    return meets(velk::get_f64(hdr + kHdrOriginX), velk::get_f64(hdr + kHdrOriginY), velk::get_f64(hdr + kHdrExtentX),
                 velk::get_f64(hdr + kHdrExtentY), x, y, width, height, angle);
}
