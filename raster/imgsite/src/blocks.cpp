// The raster items of the site-plan drawing menu, the raster submenu, and
// the block commands: hiding and showing quadrants of the raster under edit,
// framed and repainted one by one, and the polygon input that chooses them.
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "raster/services.h"
#include "velk/help.h"
#include "velk/le.h"

namespace imgsite {
namespace {

constexpr int16_t kTxtReadOnly = 9228, kTxtSubmenu = 9229, kTxtChoose = 9230, kTxtBlock = 9226, kTxtReallyShow = 9232,
                  kTxtBackgroundPixel = 9217, kTxtFirstPoint = 9224, kTxtNextPoint = 9225, kTxtClose = 9216,
                  kTxtTooMany = 9239, kTxtMenuRasters = 9260, kTxtMenuFitPoints = 9261;
constexpr int16_t kHelpSubmenu = 9281, kHelpTooMany = 9298;
constexpr int16_t kCodeAfter = 401, kCodeRasters = 601, kCodeFitPoints = 602, kBack = 9999, kSection = 10000,
                  kRedraw = 10001;
// Items of the block menu.
constexpr int16_t kItemChoose = 500, kItemToggle = 501, kItemAllOn = 502, kItemInvert = 503, kItemPolygonOn = 504,
                  kItemPolygonOff = 505, kItemBackground = 506, kItemTransparent = 507, kItemBackgroundOff = 508;
constexpr int16_t kVisibleColour = 3, kHiddenColour = 4;
// Input codes of the crosshair: a point, the options row, the other button.
constexpr int16_t kInputPoint = 30000, kInputOptions = 30002, kInputOtherPoint = 30010;
constexpr size_t kPolygonMax = 100;

// Frame 0 of a raster as the block commands see it.
struct Blocks {
    double x0, y0, w, h;  // georeference
    double rx, ry;        // site-plan reference point
    int32_t width, height, qw, qh, columns, rows;
    uint8_t header[kRasterHeaderSize];
};

bool blocks_of(int32_t handle, Blocks& b) {
    uint8_t e[kFrameEntrySize];
    if (handle < 0 || !R_GetFileHeader(handle, b.header) || !R_GetFrameHeader(handle, 0, e) ||
        !R_GetGeometry(handle, &b.x0, &b.y0, &b.w, &b.h))
        return false;
    b.qw = static_cast<int32_t>(velk::get_le32(e));
    b.qh = static_cast<int32_t>(velk::get_le32(e + 4));
    b.width = static_cast<int32_t>(velk::get_le32(e + 8));
    b.height = static_cast<int32_t>(velk::get_le32(e + 12));
    if (b.qw <= 0 || b.qh <= 0 || b.width <= 0 || b.height <= 0) return false;
    b.columns = static_cast<int32_t>((int64_t{b.width} + b.qw - 1) / b.qw);
    b.rows = static_cast<int32_t>((int64_t{b.height} + b.qh - 1) / b.qh);
    LAG_XYNULL(int16_t{1}, b.rx, b.ry);
    return true;
}

// The graphic box of block (r, c).
struct Box {
    double top, bottom, left, right;
};
Box box_of(const Blocks& b, int32_t r, int32_t c) {
    const double my = b.h / b.height, mx = b.w / b.width;
    const double top0 = b.y0 - b.ry;
    const double left0 = b.x0 - b.rx;
    Box x{};
    x.top = top0 - double(r) * b.qh * my;
    x.bottom = std::max(top0 - double(r + 1) * b.qh * my, top0 - b.h);
    x.left = left0 + double(c) * b.qw * mx;
    x.right = std::min(left0 + double(c + 1) * b.qw * mx, left0 + b.w);
    return x;
}

void frame(const Box& x, bool visible) {
    DrawFrame(static_cast<float>(x.bottom), static_cast<float>(x.left), static_cast<float>(x.top),
              static_cast<float>(x.right), visible ? kVisibleColour : kHiddenColour);
}

// Repaints one block: a hidden one is filled over.
void paint_block(int32_t handle, const Blocks& b, int32_t r, int32_t c) {
    const Box x = box_of(b, r, c);
    if (!R_isVisible(handle, r, c)) {
        const float xs[4] = {float(x.left), float(x.right), float(x.right), float(x.left)};
        const float ys[4] = {float(x.bottom), float(x.bottom), float(x.top), float(x.top)};
        SFILL(xs, ys, int16_t{4}, int16_t{0}, int16_t{0});
        return;
    }
    int16_t left = 0, bottom = 0, right = 0, top = 0;
    PLOTRA(static_cast<float>(x.left), static_cast<float>(x.bottom), left, bottom);
    PLOTRA(static_cast<float>(x.right), static_cast<float>(x.top), right, top);
    if (right == left || bottom == top) return;
    R_SetClipRegion(handle, left, top, right, bottom);
    R_SetTransparent(handle, layer().transparent);
    R_PaintQuadrant75(handle, (x.left + x.right) * 0.5 + b.rx, (x.top + x.bottom) * 0.5 + b.ry,
                      (x.right - x.left) / (right - left), (x.top - x.bottom) / (bottom - top), r, c);
}

// The raster under edit when it may be changed; else the message and -1.
int32_t writable_edit(std::string& name) {
    const int32_t h = edit_handle(&name);
    if (h < 0) return -1;
    if (!R_IsWritable(h)) {
        message(kTxtReadOnly, name);
        return -1;
    }
    return h;
}

void set_block(int32_t h, const Blocks& b, int32_t r, int32_t c, bool visible) {
    R_SetVisible(h, r, c, visible ? 1 : 0);
    paint_block(h, b, r, c);
    frame(box_of(b, r, c), visible);
}

// Polygon points of each construction group, in site-plan coordinates.
struct Polygon {
    std::vector<double> x, y;
    int16_t previous_group = 0;
    int16_t colour1 = 0, colour2 = 0;  // the caller's construction colours
};
std::map<int16_t, Polygon>& polygons() {
    static std::map<int16_t, Polygon> p;
    return p;
}
int16_t g_group = 0;

int16_t read_code(int16_t prompt) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[4] = prompt;
    return CAE_EING(int16_t{0}, request);
}

// A picked point; otherwise `next` is the menu code that ended the input
// (0 for any other input).
bool pick(int16_t prompt, float& x, float& y, int16_t& next) {
    int16_t code = 0, kind = 0;
    WAHL_FAR(prompt, x, y, code, kind);
    next = kind == 1 ? code : int16_t{0};
    return kind == 0;
}

// One crosshair input, the rubber band drawn while it waits: a point (0),
// a menu code (1, in `code`) or, when the polygon can close, the options
// row's "schließen" (2).
int16_t crosshair(bool closable, float& x, float& y, int16_t& code) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[5] = closable ? kTxtClose : int16_t{0};
    request[10] = CAZ_AOBJ(int16_t{0});
    int16_t kind = 1;
    for (;;) {
        const int16_t got = CAE_EING(int16_t{0}, request);
        if (got == kInputPoint) {
            if (GR_MZKOOR(x, y) <= 0) continue;
            kind = 0;
        } else if (got == kInputOptions) {
            if (!closable) continue;
            kind = 2;
        } else if (got == kInputOtherPoint) {
            continue;
        } else {
            code = got;
        }
        break;
    }
    CAZ_AOBJ(request[10]);
    return kind;
}

void mark(int16_t code, bool on) { CAM_MARK(int16_t{1}, code, on ? uint8_t{1} : uint8_t{0}); }

// Polygon input of codes 504 and 505 until it closes or ends; the menu code
// that ended it, 0 when it closed. A view code keeps the points, so the
// polygon goes on after the zoom.
int16_t polygon_blocks(int16_t code) {
    RAL_GRID();
    for (;;) {
        int16_t c = 0, state = 0;
        POLY_KON(c, state);
        if (state == 2) {
            const Polygon& p = polygons()[g_group];
            std::vector<float> xs, ys;
            for (size_t i = 0; i < p.x.size(); ++i) {
                xs.push_back(static_cast<float>(p.x[i]));
                ys.push_back(static_cast<float>(p.y[i]));
            }
            double rx = 0, ry = 0;
            LAG_XYNULL(int16_t{1}, rx, ry);
            for (size_t i = 0; i < xs.size(); ++i) {
                xs[i] = static_cast<float>(p.x[i] - rx);
                ys[i] = static_cast<float>(p.y[i] - ry);
            }
            RAL_BPOL(int16_t{code == kItemPolygonOn ? int16_t{1} : int16_t{0}}, static_cast<int16_t>(xs.size()),
                     xs.data(), ys.data());
            polygon_clear(g_group);
            return 0;
        }
        if (state == 1) {
            if (!STAF_GEW(c)) polygon_clear(g_group);
            return c;
        }
    }
}

// The items of the submenu until "zurück", on the polygon group `group`.
void run_submenu() {
    // A command ended by a menu item goes on with that item; after the
    // others the next item is waited for.
    int16_t code = 0;
    for (;;) {
        if (code == 0) code = read_code(kTxtChoose);
        if (code == kBack) break;
        float x = 0, y = 0;
        int16_t next = 0;
        switch (code) {
            case kItemChoose: RAL_WAHL(int16_t{1}); break;
            case kItemToggle:
                RAL_GRID();
                while (pick(kTxtBlock, x, y, next)) RAL_BLUM(x, y);
                break;
            case kItemAllOn: {
                bool yes = false;
                {
                    // The submenu stays, greyed, while the question is open.
                    const cad::MenuHidden hidden;
                    yes = FRAGE_WC(int16_t{0}, kTxtReallyShow, uint8_t{1}) == 1;
                }
                if (yes) RAL_BLAL(int16_t{1});
                break;
            }
            case kItemInvert: RAL_BLAL(int16_t{2}); break;
            case kItemPolygonOn:
            case kItemPolygonOff: next = polygon_blocks(code); break;
            case kItemBackground:
                if (pick(kTxtBackgroundPixel, x, y, next) && RAL_TRAF(x, y) == 0 && layer().transparent != 0) CAD_ALL();
                break;
            case kItemTransparent:
                RAL_TFLA(int16_t{1}, int16_t{layer().transparent != 0 ? int16_t{0} : int16_t{1}});
                mark(kItemTransparent, layer().transparent != 0);
                CMENUF();
                CAD_ALL();
                break;
            case kItemBackgroundOff: RAL_BLAL(int16_t{3}); break;
            case kRedraw: CAD_ALL(); break;
            case kSection: CADAUS(); break;
            default: break;
        }
        code = next;
    }
}

void submenu() {
    // Without the CAD menu window (the start could not make it) no item,
    // "zurück" included, can be shown or chosen: the submenu ends at once,
    // as without its level.
    if (CADINFO(int16_t{2}) <= 0) return;
    const int16_t help = IHILFE(kHelpSubmenu);
    // Without its level (short memory) the drawing menu stays as it was:
    // rasters stay switched on, only their submenu is not shown.
    if (CMENU(kTxtSubmenu, int16_t{0}, int16_t{0}) <= 0) {
        IHILFE(help);
        return;
    }
    mark(kItemTransparent, layer().transparent != 0);
    CMENUF();
    // A refused allocation ends the submenu as "zurück" does, said to the
    // user: its polygon, its level and the help id go back.
    int16_t group = 0;
    bool begun = false;
    try {
        group = POLY_NEU();
        begun = true;
        run_submenu();
    } catch (const std::bad_alloc&) {
        message(kTxtNoMemory);
    }
    if (begun) POLY_LOS(group);
    CMENUR();
    IHILFE(help);
}

}  // namespace

void polygon_clear(int16_t group) {
    KON_LOSCH(int16_t{2}, group);
    const auto at = polygons().find(group);
    if (at == polygons().end()) return;
    at->second.x.clear();
    at->second.y.clear();
}

std::vector<double> polygon_points(int16_t group, bool east) {
    const auto at = polygons().find(group);
    if (at == polygons().end()) return {};
    return east ? at->second.x : at->second.y;
}

void reset_blocks() {
    polygons().clear();
    g_group = 0;
}

}  // namespace imgsite

using namespace imgsite;

// ---- Menu ---------------------------------------------------------------------------------------

void RZEICH(const int16_t& code) {
    LayerState& s = layer();
    if (code == 0) {
        const int16_t after = KENNSU(kCodeAfter);
        if (after <= 0 || KENNSU(kCodeRasters) > 0) return;
        CAM_BLOCK(int16_t{1}, static_cast<int16_t>(after + 1), kTxtMenuRasters);
        mark(kCodeRasters, s.shown != 0);
        if (PROG_NUM() == 107) {
            const int16_t at = KENNSU(kCodeRasters);
            if (at > 0) CAM_BLOCK(int16_t{1}, static_cast<int16_t>(at + 1), kTxtMenuFitPoints);
            int16_t word = 0;
            RAL_PFLA(int16_t{0}, word);
            mark(kCodeFitPoints, (word & 1) != 0);
        }
        return;
    }
    if (code == kCodeRasters) {
        if (s.shown != 0) {
            s.shown = 0;
        } else {
            s.shown = 1;
            submenu();
        }
        mark(kCodeRasters, s.shown != 0);
    } else if (code == kCodeFitPoints) {
        int16_t word = 0;
        RAL_PFLA(int16_t{0}, word);
        word = static_cast<int16_t>(word ^ 1);
        mark(kCodeFitPoints, (word & 1) != 0);
        RAL_PFLA(int16_t{1}, word);
    }
}

// ---- Block commands -----------------------------------------------------------------------------

int16_t RAL_GRID() {
    const int32_t h = edit_handle(nullptr);
    Blocks b{};
    if (!blocks_of(h, b)) return -1;
    for (int32_t r = 0; r < b.rows; ++r)
        for (int32_t c = 0; c < b.columns; ++c) frame(box_of(b, r, c), R_isVisible(h, r, c) != 0);
    return 0;
}

int16_t RAL_BLUM(const float& x, const float& y) {
    std::string name;
    const int32_t h = writable_edit(name);
    Blocks b{};
    if (!blocks_of(h, b)) return -1;
    int32_t row = 0, column = 0;
    if (!R_Geo2pix(h, b.rx + x, b.ry + y, &row, &column)) return -1;
    const int32_t r = row / b.qh, c = column / b.qw;
    set_block(h, b, r, c, R_isVisible(h, r, c) == 0);
    return 0;
}

int16_t RAL_BLAL(const int16_t& mode) {
    std::string name;
    const int32_t h = writable_edit(name);
    Blocks b{};
    if (!blocks_of(h, b) || mode < 0 || mode > 3) return -1;
    const bool deep = velk::get_le16(b.header + kHdrBits) > 8;
    const uint8_t* bg = b.header + kHdrBackground;
    for (int32_t r = 0; r < b.rows; ++r)
        for (int32_t c = 0; c < b.columns; ++c) {
            if (mode == 3) {
                uint8_t colour[3] = {};
                if (!R_GetMonoColor(h, r, c, colour)) continue;
                const bool same = deep ? std::memcmp(colour, bg, 3) == 0 : colour[0] == bg[0];
                if (same) R_SetVisible(h, r, c, 0);
            } else {
                R_SetVisible(h, r, c, mode == 2 ? (R_isVisible(h, r, c) == 0 ? 1 : 0) : mode);
            }
        }
    RAL_GRID();
    return 0;
}

int16_t RAL_BPOL(const int16_t& mode, const int16_t& count, const float* xs, const float* ys) {
    std::string name;
    const int32_t h = writable_edit(name);
    Blocks b{};
    if (!blocks_of(h, b)) return -1;
    for (int32_t r = 0; r < b.rows; ++r)
        for (int32_t c = 0; c < b.columns; ++c) {
            const Box x = box_of(b, r, c);
            const auto cx = static_cast<float>((x.left + x.right) * 0.5),
                       cy = static_cast<float>((x.top + x.bottom) * 0.5);
            if (isInside(cx, cy, xs, ys, count)) set_block(h, b, r, c, mode == 1);
        }
    return 0;
}

// ---- Polygon input ------------------------------------------------------------------------------

int16_t POLY_NEU() {
    const int16_t group = KON_FRGRNR();
    // Its entry first: a refusal leaves the group and the colours as they were.
    Polygon& p = polygons()[group];
    p = Polygon{};
    p.previous_group = KON_GRUPP(group);
    KON_FARBEN(int16_t{0}, p.colour1, p.colour2);
    int16_t c1 = 6, c2 = 49;
    KON_FARBEN(int16_t{1}, c1, c2);
    g_group = group;
    return group;
}

int16_t POLY_LOS(const int16_t& group) {
    polygon_clear(group);
    const auto at = polygons().find(group);
    const bool known = at != polygons().end();
    const int16_t previous = known ? at->second.previous_group : int16_t{0};
    int16_t c1 = known ? at->second.colour1 : int16_t{0}, c2 = known ? at->second.colour2 : int16_t{0};
    if (known) polygons().erase(at);
    KON_GRUPP(previous);
    if (known) KON_FARBEN(int16_t{1}, c1, c2);
    g_group = previous;
    return 0;
}

void POLY_KON(int16_t& code, int16_t& state) {
    const auto at = polygons().find(g_group);
    if (at == polygons().end()) {
        // No polygon begun (POLY_NEU): the input ends as at a menu code.
        code = 0;
        state = 1;
        return;
    }
    Polygon& p = at->second;
    const size_t n = p.x.size();
    // Room for this point and the closing one before anything is shown, so
    // that a refusal never leaves the two lists of unequal length.
    p.x.reserve(n + 2);
    p.y.reserve(n + 2);
    double rx = 0, ry = 0;
    LAG_XYNULL(int16_t{1}, rx, ry);
    if (n > 0) CLZIEH(int16_t{1}, static_cast<float>(p.x.back() - rx), static_cast<float>(p.y.back() - ry), int16_t{6});
    CATEXT(n > 0 ? kTxtNextPoint : kTxtFirstPoint, int16_t{0});
    float x = 0, y = 0;
    const int16_t kind = crosshair(n > 2, x, y, code);
    CATEXR();
    if (n > 0) CEZIEH();
    state = 1;
    if (kind == 2 && n > 2) {
        state = 2;
    } else if (kind == 0) {
        const double e = x + rx, north = y + ry;
        float tolerance = 0;
        TOLERA(int16_t{8}, tolerance);
        const bool on_first = n >= 2 && std::fabs(e - p.x[0]) <= tolerance && std::fabs(north - p.y[0]) <= tolerance;
        if (n >= kPolygonMax) {
            // A full polygon takes no point; "schließen" still closes it.
            state = 0;
            message(kTxtTooMany, "", kHelpTooMany);
            return;
        }
        state = on_first ? int16_t{2} : int16_t{0};
        p.x.push_back(e);
        p.y.push_back(north);
        KON_GPKT(int16_t{0}, int16_t{0}, int8_t{0}, uint8_t{n > 0 ? uint8_t{1} : uint8_t{0}}, e, north);
        return;
    }
    if (state == 2) {
        // Closed by the item: the first point again, even past the point limit.
        p.x.push_back(p.x[0]);
        p.y.push_back(p.y[0]);
        KON_GPKT(int16_t{0}, int16_t{0}, int8_t{0}, uint8_t{1}, p.x[0], p.y[0]);
    }
}
