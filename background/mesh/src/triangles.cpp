// Triangle drawing. Record numbers stay 32-bit inside the read loop (a
// mesh may hold far more triangles than an object reference can name).
#include "mesh/triangles.h"

#include <cstring>

#include "attributes.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "mesh/filters.h"
#include "mesh/tables.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/settings.h"
#include "tbx/tbx.h"
#include "velk/le.h"

namespace mesh {
namespace {

// Draws the triangles of a mesh table as edge lines: one referenced triangle through LDR_ZEI, or
// those of a whole layer through LDR_ALL. Both read a record into a stack buffer held by an
// LvsControl and pass it to draw, which takes corners, edge flags and neighbours out of it, so the
// buffer must live as long as the control. LDR_DREIALL sits on top: it finds the layer's mesh,
// sets the colour and picks the mode for LDR_ALL. The graphic attributes are shared state, saved
// before a change and restored afterwards.
constexpr int16_t kTriangleType = 9;
constexpr int16_t kBufferSize = 320;
constexpr int16_t kEmphasis = 5;

void set_kind(int16_t kind) {
    int16_t w = 0, s = 0, c = 0;
    LDR_GRATTR(kind, w, s, c);
    GRATTR(w, s, c);
}

// Everything is read from the record before the attributes are touched, so the early returns have
// nothing to restore. With no bits but 4 and 8 in flags the edge colours are chosen here; any
// other bit keeps the caller's. LDR_ALL in mode 0 (flags 4) thus gets the colours of set_kind, in
// mode 1 (flags 5) it does not.
int16_t draw(int16_t flags, int32_t record, LvsControl& list) {
    if (record <= 0) return -1;
    double corners[9];
    if (LDR_ECK(int16_t{0}, list, corners) != 0) return -2;
    int16_t edge_flags[3];
    int32_t neighbours[3];
    for (int16_t i = 0; i < 3; ++i) {
        uint8_t f[2], n[4];
        const int16_t section = static_cast<int16_t>(i + 1);
        if (LVS_ALLG(int16_t{1}, list, section, int16_t{7}, velk::to_addr(f), int16_t{2}) <= 0) return -2;
        if (LVS_ALLG(int16_t{1}, list, section, int16_t{2}, velk::to_addr(n), int16_t{4}) <= 0) return -2;
        edge_flags[i] = velk::get_i16(f);
        neighbours[i] = velk::get_i32(n);
    }
    const Attributes before = saved();
    const bool own = (flags & ~12) == 0;
    int16_t data_type = 0;
    LAG_IDART(int16_t{1}, data_type);
    if (own) set_kind(data_type == kTriangleType ? int16_t{0} : int16_t{1});
    // Edges with flag bit 0 set wait for the second pass, so they are drawn after the other edges
    // of the same triangle.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && own) set_kind(data_type == kTriangleType ? int16_t{2} : int16_t{3});
        for (int i = 0; i < 3; ++i) {
            if (((edge_flags[i] & 1) != 0) != (pass == 1)) continue;
            const int32_t n = neighbours[i];
            // An edge shared by triangles 5 and 8 is drawn with 5, whose neighbour 8 is higher,
            // and skipped with 8. An edge with neighbour 0 is drawn, one with a negative neighbour
            // is not.
            if ((flags & 4) != 0 && ((n > 0 && n < record) || n < 0)) continue;
            const int j = (i + 1) % 3;
            LGR_LINIE(corners[3 * i], corners[3 * i + 1], corners[3 * j], corners[3 * j + 1]);
        }
    }
    restore(before);
    return 0;
}

int16_t read(int16_t& flags, int16_t table, int32_t& number, LvsControl& list) {
    int16_t length = 0, entry = 0;
    const velk::addr32_t buffer = list.buffer;
    const int16_t capacity = list.capacity;
    const int16_t st = LDR_HLES(flags, table, number, buffer, capacity, length, entry);
    if (st >= 0) list.used = length;
    return st;
}

}  // namespace
}  // namespace mesh

using namespace mesh;

void LDR_GRATTR(const int16_t& kind, int16_t& width, int16_t& style, int16_t& colour) {
    width = 0;
    style = 0;
    colour = kind == 0 ? int16_t{8} : kind == 2 ? int16_t{267} : int16_t{1};
}

int16_t LDR_ECK(const int16_t& mode, LvsControl& list, double corners[9]) {
    if (mode != 0) return -1;
    for (int16_t i = 0; i < 3; ++i) {
        uint8_t c[24];
        const int16_t section = static_cast<int16_t>(i + 1);
        if (LVS_ALLG(int16_t{1}, list, section, int16_t{1}, velk::to_addr(c), int16_t{24}) < 24) return -1;
        for (int k = 0; k < 3; ++k) corners[3 * i + k] = velk::get_f64(c + 8 * k);
    }
    return 0;
}

// The control must already hold the record named by the reference; nothing is read from the table
// here.
int16_t LDR_ZEIS(const int16_t& flags, const sitelib::ObjectRef& ref, LvsControl& list, const int16_t&) {
    if (ref.type != kTriangleType) return -1;
    return draw(flags, ref.record, list);
}

int16_t LDR_ZEI(const int16_t& flags, sitelib::ObjectRef& ref) {
    ref.type = kTriangleType;
    uint8_t buffer[kBufferSize] = {};
    LvsControl list{};
    if (const int16_t rc = LVS_INI(list, velk::to_addr(buffer), kBufferSize); rc < 0) return rc;
    int16_t read_flags = 0, entry = 0;
    const int16_t st = LDR_LES(read_flags, ref, list, entry);
    if (st < 0) return st;
    return LDR_ZEIS(flags, ref, list, entry);
}

int16_t LDR_ALL(const int16_t& mode, const int16_t& layer, const int16_t& selector) {
    const int16_t open = 1, close = -1;
    GR_POLMOD(open);
    int16_t l = layer;
    const uint8_t no_mask = 0;
    const int16_t table = MDVERW(int16_t{2}, kTriangleType, l, no_mask);
    if (table <= 0) {
        GR_POLMOD(close);
        return 0;
    }
    const int32_t count = LDR_D_ANZ(table);
    uint8_t buffer[kBufferSize] = {};
    LvsControl list{};
    if (LVS_INI(list, velk::to_addr(buffer), kBufferSize) < 0) {
        GR_POLMOD(close);
        return 0;
    }

    int16_t flags = 1 | 32;
    int16_t st = 0;
    bool masked = false;
    if ((selector & 3) == 1) {
        LDR_DRE_I2MA(int16_t{0}, int16_t{1}, int16_t{1}, st);
        // Remembered so that only a filter that was set up is taken down after the loop.
        masked = st == 0;
        flags |= 16;
    }
    double view[4];
    LGR_MIMA(view);
    LDR_DRE_I2MM(int16_t{0}, view, st);
    const bool tiled = st == 0;

    int32_t errors = 0;
    int poll = 0;
    const int16_t edges_once = static_cast<int16_t>(mode + 4);
    for (;;) {
        if (poll == 0) {
            if (CAT_STOP(int16_t{0}) != 0) break;
            // CAT_STOP is asked on the first pass and then on every 16th.
            poll = 15;
        } else {
            --poll;
        }
        int32_t number = 0;
        st = read(flags, table, number, list);
        if (st == kEndOfRecords) break;
        if (st < 0) {
            // A failed read leaves flags unchanged and is tried again, so errors are counted over
            // the whole loop to end it: with 3 triangles the fourth error stops the drawing.
            if (++errors > count) break;
            continue;
        }
        draw(edges_once, number, list);
        // From here on bit 2 replaces bit 1 while the higher bits stay: 33 becomes 34, or 49
        // becomes 50 with the mask bit.
        flags = static_cast<int16_t>((flags & ~3) | 2);
    }
    if (masked) LDR_DRE_I2MA(int16_t{1}, int16_t{0}, int16_t{0}, st);
    if (tiled) LDR_DRE_I2MM(int16_t{1}, view, st);

    int32_t active = LDR_IDRAKT(int16_t{1}, int32_t{0});
    if (mode == 0 && active > 0) {
        int16_t by_number = 0;
        if (read(by_number, table, active, list) >= 0) {
            const Attributes before = saved();
            GRATTR(int16_t{-1}, int16_t{-1}, kEmphasis);
            draw(int16_t{1}, active, list);  // caller's colour, all edges
            restore(before);
        }
    }
    GR_POLMOD(close);
    return 0;
}

void LDR_DREIALL(int16_t& state, int16_t& layer) {
    const int16_t s = state == 2 ? int16_t{1} : state;
    int16_t l = layer;
    const uint8_t no_mask = 0;
    int16_t table = MDVERW(int16_t{10}, kTriangleType, l, no_mask);
    if (table <= 0) table = MDVERW(int16_t{2 | 256}, kTriangleType, l, no_mask);
    if (table <= 0) return;
    const Attributes before = saved();
    // The object colour of the layer's mesh, without representation lookup.
    const int16_t first_record = 1, no_code = -1;
    int16_t colour = 0;
    LPFARB(s, kTriangleType, layer, first_record, no_code, colour);
    GRATTR(int16_t{-1}, int16_t{-1}, colour);
    int16_t active = 0;
    LAG_ISCHI(int16_t{1}, active);
    // Only mode 0, for the active layer, lets draw choose the edge colours and highlights the
    // active triangle; modes 1 and 2 keep the colour set above.
    const int16_t mode = s == 0 ? int16_t{2} : layer == active ? int16_t{0} : int16_t{1};
    LDR_ALL(mode, layer, int16_t{0});
    restore(before);
}
