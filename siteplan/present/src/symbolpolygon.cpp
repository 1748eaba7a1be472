// The symbol step of the function polygon: the symbols of the active layer
// inside a polygon the user entered are drawn emphasised or deleted.
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/mdb.h"
#include "cad/cad.h"
#include "ptbase/pdb.h"
#include "present_internal.h"
#include "screen/textout.h"
#include "sitelib/colours.h"
#include "sitelib/files.h"
#include "sitelib/fktpol.h"
#include "sitelib/objdraw.h"
#include "sitelib/objrecords.h"
#include "sitelib/pointdraw.h"
#include "sitelib/settings.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace sitelib {

// Picks out the symbols of the active layer that lie in a polygon, then redraws or deletes them.
// SYM_POL_FKT reads the layer's file to the end and keeps a copy of each symbol inside; only then
// does a second loop act on them, so the file does not change under the walk. The point test here
// rejects by the bounding box first and then counts the edges crossed by a ray towards larger x,
// an odd number meaning inside.
bool point_in_function_polygon(double x, double y, const uint8_t* polygon) {
    const int16_t count = velk::get_i16(polygon);
    // The last stored vertex is left out and the loop closes from vertex m to vertex 1: a count of
    // 5 gives 4 corners.
    const int m = std::min<int>(count, kFunctionPolygonVertices) - 1;
    if (m < 1) return false;
    const uint8_t* box = polygon + kAtFunctionPolygonBox;
    // Written as a negation so that a NaN coordinate is rejected too.
    if (!(x >= velk::get_f64(box) && x <= velk::get_f64(box + 16) && y >= velk::get_f64(box + 8) &&
          y <= velk::get_f64(box + 24)))
        return false;
    const auto vx = [&](int k) { return velk::get_f64(polygon + 2 + 16 * (k - 1)); };
    const auto vy = [&](int k) { return velk::get_f64(polygon + 2 + 16 * (k - 1) + 8); };
    bool inside = false;
    double xp = vx(m), yp = vy(m);
    for (int k = 1; k <= m; ++k) {
        const double xc = vx(k), yc = vy(k);
        // A vertex level with the point counts as not above it, so a ray through a vertex is not
        // counted twice. Level edges drop out, which keeps the division below from a zero divisor.
        if ((yp > y) != (yc > y)) {
            const bool east_p = xp > x, east_c = xc > x;
            if (east_p && east_c) {
                inside = !inside;
            } else if (east_p || east_c) {
                // How far east of the point the edge crosses its level: for the edge (0,0) to
                // (4,2) and the point (1,1) this is 1. Zero counts as a crossing.
                const double d = ((xp - x) * (yp - yc) - (yp - y) * (xp - xc)) / (yp - yc);
                if (d >= 0.0) inside = !inside;
            }
        }
        xp = xc;
        yp = yc;
    }
    return inside;
}

}  // namespace sitelib

namespace {
constexpr int16_t kSymbols = 6, kMarkSymbol = 2, kTxtDeleted = 2008;
constexpr int16_t kEndOfRecords = -250;

struct Inside {
    int16_t record;
    sitelib::SymbolRecord symbol;
};
}  // namespace

// Mode 1 redraws in the given state; any other mode deletes.
void SYM_POL_FKT(const int16_t& mode, const int16_t& state, const uint8_t* polygon) {
    int16_t layer = 0;
    LAG_ISCHI(int16_t{1}, layer);
    int16_t l = layer;
    const uint8_t any = 0;
    const int16_t file = MDVERW(int16_t{2}, kSymbols, l, any);
    if (file <= 0 || polygon == nullptr) return;
    // Gathered first: deleting while the file is walked would move the walk.
    std::vector<Inside> found;
    const int32_t count = MDB_INFO(int16_t{1}, file);
    int32_t errors = 0;
    int16_t read_mode = 1;
    for (;;) {
        Inside in{};
        int16_t code = 0;
        const int16_t st = SYMB_LES32(read_mode, file, in.record, code, in.symbol);
        if (st == kEndOfRecords) break;
        if (st < 0) {
            // More failed reads than the file's count end the walk, so a read that keeps failing
            // cannot loop forever.
            if (++errors > count) break;
            continue;
        }
        const double x = in.symbol.x, y = in.symbol.y;
        if (XYFIND32_R8(x, y, polygon) == 0) continue;
        // Memory refused: nothing is drawn or deleted, rather than a part of
        // what the polygon holds.
        try {
            found.push_back(in);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    int16_t current = 0;
    SYMB_IAKT(int16_t{1}, current);
    int32_t deleted = 0;
    // The colour is set before anything is drawn, and a referenced point is shown again after its
    // symbol.
    const auto draw = [layer](const sitelib::SymbolRecord& s, int16_t as) {
        const auto marks = static_cast<uint8_t>(0);
        int16_t colour = 0;
        DSFARB(as, kSymbols, layer, s.code, marks, colour);
        LGR_PUNKT(s.x, s.y, kMarkSymbol);
        if (as == 0 || as == 2) LGR_PUNKT(s.x, s.y, kMarkSymbol);
        SYMZEI32(s);
        if (s.reference != 0) PKTDIS(s.reference, as);
    };
    for (const Inside& in : found) {
        const sitelib::SymbolRecord& s = in.symbol;
        if (mode == 1) {
            draw(s, state);
            continue;
        }
        // A symbol that could not be deleted is drawn again: the polygon's
        // highlight took it off the screen.
        if (SYMB_LOE(int16_t{0}, file, in.record) < 0) {
            draw(s, int16_t{1});
            continue;
        }
        // Only after the deletion succeeded, so a symbol that stays keeps its point's count.
        if (s.reference != 0) {
            int16_t status = 0;
            PKT_VZINC(s.reference, int16_t{-1}, int16_t{0}, status);
        }
        // The current symbol must not go on naming a deleted record.
        if (in.record == current) {
            int16_t none = 0;
            SYMB_IAKT(int16_t{2}, none);
        }
        ++deleted;
        char line[40];
        // The line is passed on at its full length, so it is filled with blanks and needs no
        // terminator.
        std::memset(line, ' ', sizeof line);
        PTVEIN(kTxtDeleted);
        PTVI4(deleted);
        PTVKOP(int16_t{1}, line, static_cast<int32_t>(sizeof line), int16_t{static_cast<int16_t>(sizeof line)});
        BTEXT(int16_t{0}, int16_t{0}, line, static_cast<int32_t>(sizeof line));
    }
}
