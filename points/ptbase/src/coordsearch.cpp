// Searches of the coordinate index and the point marks kept in its flag
// words. All of them work on the index of the open point database and
// answer before touching the file when there is no index or no point.
// - The stepping search keeps its place (square and slot) in the index
//   object, so stepping through all hits reads each leaf once; it walks the
//   tree depth first, quadrants 0..3, and within a leaf in slot order.
// - The nearest search scans the leaf of the position first; when nothing
//   was found there, when the best distance reaches past that leaf, or when
//   the position's quadrant holds no leaf, it walks every subtree that meets
//   the square of the best distance, narrowing the square as it goes.
// - The tolerance count walks the leaves that meet its square, each once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "coordindex_internal.h"
#include "ptbase/records.h"
#include "store_internal.h"
#include "velk/le.h"

namespace ptbase::coord {
namespace {

constexpr int16_t kNoHit = -300;
constexpr int16_t kNoCursor = 257;
constexpr int16_t kEnded = -1;

enum ModeBit : int16_t {
    kStart = 1,
    kRunning = 2,
    kAnyBit = 8,
    kMaskedEqual = 16,
    kWindow = 32,
    kReportOutside = 64,
};
// Nearest search.
constexpr int16_t kTakePreferred = 32;
constexpr int16_t kPreferOnTie = 256;

bool has_points() { return store::has_points(); }

bool passes(const PkfObj& o, int16_t mode, uint16_t flags) {
    const auto kind = static_cast<uint16_t>(o.mask_kind), param = static_cast<uint16_t>(o.mask_param);
    if ((mode & kAnyBit) != 0 && (param & flags & kind) == 0) return false;
    if ((mode & kMaskedEqual) != 0 && (flags & kind) != param) return false;
    return true;
}

// The window tests in whole numbers. Tree coordinates and entry offsets
// decode to metres exactly and in order (metres(), decode() of the index),
// so "value >= low" holds from one whole number on and "value <= high" up to
// one: found once per window (and leaf origin), they replace the decoding
// and the real comparisons of every square and entry looked at, with the
// same answers. A bound that is no number lets nothing pass, as the real
// comparison does.
// The least n in [lo, hi] with at(n) >= v (hi + 1 when none; lo when all).
template <typename At>
int64_t first_at_least(At at, double v, int64_t lo, int64_t hi, int64_t guess) {
    if (at(lo) >= v) return lo;
    if (!(at(hi) >= v)) return hi + 1;
    int64_t n = std::clamp(guess, lo + 1, hi);
    while (n > lo + 1 && at(n - 1) >= v) --n;
    while (!(at(n) >= v)) ++n;
    return n;
}

// The greatest n in [lo, hi] with at(n) <= v (lo - 1 when none).
template <typename At>
int64_t last_at_most(At at, double v, int64_t lo, int64_t hi, int64_t guess) {
    if (at(hi) <= v) return hi;
    if (!(at(lo) <= v)) return lo - 1;
    int64_t n = std::clamp(guess, lo, hi - 1);
    while (n < hi - 1 && at(n + 1) <= v) ++n;
    while (!(at(n) <= v)) --n;
    return n;
}

// A guess of where a bound in scaled units lies, held inside int64.
int64_t guess_of(double scaled) {
    if (!(scaled > -9.0e18)) return std::numeric_limits<int64_t>::min() / 2;
    if (!(scaled < 9.0e18)) return std::numeric_limits<int64_t>::max() / 2;
    return static_cast<int64_t>(scaled);
}

// Whether the 32 bytes of a window are those of another (a whole-word
// comparison: it runs for every square and every hit).
inline uint32_t word(const void* p, int i) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + 4 * i, 4);
    return v;
}
inline bool same_window(const uint8_t* a, const double* b) {
    uint32_t d = 0;
    for (int i = 0; i < 8; ++i) d |= word(a, i) ^ word(b, i);
    return d == 0;
}

struct WindowBounds {
    uint8_t window[32] = {};  // the window's bytes the bounds were found for
    bool valid = false;
    int32_t low[2] = {}, high[2] = {};  // tree coordinates: x, y (in [-1, 2^30 + 1])
};
WindowBounds g_window;

struct LeafBounds {
    const PkfObj* o = nullptr;  // the object and window count they were found for (nullptr: none)
    uint32_t changes = 0;
    int32_t origin[2] = {};
    int64_t low[2] = {}, high[2] = {};  // entry offsets: dx, dy
    // The same as one unsigned comparison per offset: d lies inside when
    // uint32(d - from) <= span; `none` when no offset does.
    bool none = false;
    int32_t from[2] = {};
    uint32_t span[2] = {};
};
LeafBounds g_leaf;

// Tree coordinates (of the root square: every side of a square lies in it)
// at which the window's sides lie.
const WindowBounds& window_bounds(const PkfObj& o) {
    if (g_window.valid && same_window(g_window.window, o.window)) return g_window;
    std::memcpy(g_window.window, o.window, 32);
    auto at = [](int64_t h) { return metres(h); };
    for (int a = 0; a < 2; ++a) {
        const double low = o.window[a], high = o.window[a + 2];
        g_window.low[a] = static_cast<int32_t>(first_at_least(at, low, 0, kRootSide, guess_of((low + kShift) * 64.0)));
        g_window.high[a] = static_cast<int32_t>(last_at_most(at, high, 0, kRootSide, guess_of((high + kShift) * 64.0)));
    }
    g_window.valid = true;
    return g_window;
}

// An entry decodes through origin * 256 + offset alone (exact in a double),
// so the window's sides lie at fixed sums for every leaf: found once per
// window over a range that holds every sum of 32-bit origin and offset,
// they give a leaf's bounds by one subtraction each.
struct SumBounds {
    uint8_t window[32] = {};
    bool valid = false;
    int64_t low[2] = {}, high[2] = {};
};
SumBounds g_sums;
constexpr int64_t kSumRange = int64_t{1} << 40;  // above 2^31 * 256 + 2^31

const SumBounds& sum_bounds(const PkfObj& o) {
    if (g_sums.valid && same_window(g_sums.window, o.window)) return g_sums;
    std::memcpy(g_sums.window, o.window, 32);
    auto at = [](int64_t n) { return static_cast<double>(n) / 16384.0 - kShift; };
    for (int a = 0; a < 2; ++a) {
        const double low = o.window[a], high = o.window[a + 2];
        g_sums.low[a] = first_at_least(at, low, -kSumRange, kSumRange, guess_of((low + kShift) * 16384.0));
        g_sums.high[a] = last_at_most(at, high, -kSumRange, kSumRange, guess_of((high + kShift) * 16384.0));
    }
    g_sums.valid = true;
    return g_sums;
}

// Entry offsets of the loaded leaf at which the window's sides lie (found
// anew by find_leaf_bounds(), kept while leaf origin and window stay).
const LeafBounds& find_leaf_bounds(const PkfObj& o);
inline const LeafBounds& leaf_bounds(const PkfObj& o) {
    if (g_leaf.o == &o && g_leaf.changes == g_window_changes && g_leaf.origin[0] == velk::get_i32(o.page + 8) &&
        g_leaf.origin[1] == velk::get_i32(o.page + 12))
        return g_leaf;
    return find_leaf_bounds(o);
}

[[gnu::noinline]] const LeafBounds& find_leaf_bounds(const PkfObj& o) {
    const int32_t ox = velk::get_i32(o.page + 8), oy = velk::get_i32(o.page + 12);
    g_leaf.o = &o;
    g_leaf.changes = g_window_changes;
    g_leaf.origin[0] = ox;
    g_leaf.origin[1] = oy;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const SumBounds& sb = sum_bounds(o);
    for (int a = 0; a < 2; ++a) {
        const int64_t base = int64_t{a == 0 ? ox : oy} * 256;
        // Below every offset: all of them pass; above: none.
        g_leaf.low[a] = std::clamp(sb.low[a] - base, lo, hi + 1);
        g_leaf.high[a] = std::clamp(sb.high[a] - base, lo - 1, hi);
    }
    g_leaf.none = g_leaf.low[0] > g_leaf.high[0] || g_leaf.low[1] > g_leaf.high[1];
    for (int a = 0; a < 2 && !g_leaf.none; ++a) {
        g_leaf.from[a] = static_cast<int32_t>(g_leaf.low[a]);
        g_leaf.span[a] = static_cast<uint32_t>(g_leaf.high[a] - g_leaf.low[a]);
    }
    return g_leaf;
}

// Whether child q of the current square lies wholly outside the window of
// the bounds `b` (window_bounds()).
inline bool child_outside(const PkfObj& o, const WindowBounds& b, int q) {
    const int32_t mx = (o.sq.xmin + o.sq.xmax) / 2, my = (o.sq.ymin + o.sq.ymax) / 2;
    const int32_t lx = (q & 1) ? mx : o.sq.xmin, hx = (q & 1) ? o.sq.xmax : mx;
    const int32_t ly = (q & 2) ? my : o.sq.ymin, hy = (q & 2) ? o.sq.ymax : my;
    return !(lx <= b.high[0] && hx >= b.low[0] && ly <= b.high[1] && hy >= b.low[1]);
}

bool same_square(const Square& a, const Square& b) {
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

// Walks every leaf (with `windowed`, every leaf whose square meets the
// window) and hands it to `leaf`; a negative result of it ends the walk.
template <typename Leaf>
int walk(PkfObj& o, bool windowed, Leaf&& leaf) {
    const WindowBounds* bounds = windowed ? &window_bounds(o) : nullptr;
    int state = step_down(o, -1);
    int q = 0;
    while (state >= 0 && o.depth < kMaxLevel + 1) {
        if (state == kEmpty) {
            state = 3;
        } else if (state == kLeaf) {
            const int r = leaf(o);
            if (r < 0) return r;
            // The leaf may have narrowed the window.
            if (windowed) bounds = &window_bounds(o);
            state = 3;
        } else if (state == kNode) {
            if (windowed && child_outside(o, *bounds, q)) {
                if (q < 3)
                    ++q;
                else
                    state = 3;
            } else {
                state = step_down(o, q);
                q = 0;
            }
        } else {
            const int up = step_up(o);
            if (up < 0) return 0;
            if (up < 3) {
                q = up + 1;
                state = kNode;
            }
        }
    }
    return state < 0 ? state : 0;
}

// The common step of a search by window alone: the next hit in the leaf of
// the last one, with the state step_search() leaves. False when the step
// has to go the general way (another leaf, another kind of search).
bool next_in_leaf(PkfObj& o, int16_t mode, PKF_TREFFER& hit) {
    if ((mode & (kStart | kAnyBit | kMaskedEqual | kWindow | kReportOutside)) != kWindow) return false;
    const int slot = o.saved_slot;
    if (o.depth < 1 || slot < 1 || o.page_offset == 0 || !same_square(o.sq, o.saved)) return false;
    const int32_t ref = o.path[o.depth - 1].ref;
    const int count = page_count(o);
    if (ref >= 0 || o.page_offset != -ref || count > kSlots) return false;
    const LeafBounds& b = leaf_bounds(o);
    if (b.none) return false;
    const auto fx = static_cast<uint32_t>(b.from[0]), fy = static_cast<uint32_t>(b.from[1]);
    const uint32_t sx = b.span[0], sy = b.span[1];
    const uint8_t* const end = o.page + kCell * count;
    for (const uint8_t* p = o.page + kCell * slot; p < end; p += kCell) {
        if (static_cast<uint32_t>(velk::get_i32(p + 8)) - fx > sx ||
            static_cast<uint32_t>(velk::get_i32(p + 12)) - fy > sy)
            continue;
        const int s = static_cast<int>((p - o.page) / kCell) + 1;
        o.cursor = static_cast<int16_t>(s);
        read_slot(o, s, hit);
        o.saved_slot = o.cursor;
        return true;
    }
    return false;
}

// The stepping search: the next hit from the saved place.
int step_search(PkfObj& o, int16_t& mode, PKF_TREFFER& hit) {
    int state;
    int q = 0;
    const WindowBounds* wb = nullptr;  // found at the first square tested
    if ((mode & kStart) == 0 && o.saved_slot == kEnded) return 9;
    if ((mode & kStart) != 0 || o.depth == 0) {
        mode = static_cast<int16_t>((mode & 32764) | kRunning);
        state = step_down(o, -1);
    } else {
        const PathEntry& e = o.path[o.depth - 1];
        if (same_square(o.sq, o.saved) && e.ref < 0 && o.page_offset == -e.ref) {
            state = kLeaf;
        } else {
            const Square s = o.saved;
            state = find_leaf(o, metres((int64_t{s.xmin} + s.xmax) / 2), metres((int64_t{s.ymin} + s.ymax) / 2));
        }
        o.cursor = o.saved_slot;
    }
    while (state >= 0 && o.depth <= kMaxLevel) {
        if (state == kEmpty) {
            state = 3;
        } else if (state == kLeaf) {
            o.cursor = static_cast<int16_t>(std::clamp<int>(o.cursor, 1, kSlots));
            const int count = page_count(o);
            if (count > kSlots) {
                mark_damaged(o);
                return kDamagedPage;
            }
            const bool filtered = (mode & (kAnyBit | kMaskedEqual)) != 0;
            const bool windowed = (mode & (kWindow | kReportOutside)) != 0;
            const bool window_only = (mode & kWindow) != 0;
            const LeafBounds* b = windowed ? &leaf_bounds(o) : nullptr;
            int slot = o.cursor;
            const uint8_t* p = o.page + kCell * slot;                  // the entry of slot + 1
            if (window_only && b->none) slot = std::max(slot, count);  // no entry of this leaf can pass
            for (++slot; slot <= count; ++slot, p += kCell) {
                if (filtered && !passes(o, mode, velk::get_le16(p + 6))) continue;
                bool out = false;
                if (windowed) {
                    const auto dx = static_cast<uint32_t>(velk::get_i32(p + 8)),
                               dy = static_cast<uint32_t>(velk::get_i32(p + 12));
                    out = b->none || dx - static_cast<uint32_t>(b->from[0]) > b->span[0] ||
                          dy - static_cast<uint32_t>(b->from[1]) > b->span[1];
                    if (window_only && out) continue;
                }
                o.cursor = static_cast<int16_t>(slot);
                read_slot(o, slot, hit);
                o.saved = o.sq;
                o.saved_slot = o.cursor;
                return (mode & kReportOutside) != 0 && out ? 1 : 0;
            }
            o.cursor = static_cast<int16_t>(slot);
            state = 3;
        } else if (state == kNode) {
            if (wb == nullptr && (mode & kWindow) != 0) wb = &window_bounds(o);
            if (wb != nullptr && child_outside(o, *wb, q)) {
                if (q < 3)
                    ++q;
                else
                    state = 3;
            } else {
                state = step_down(o, q);
                q = 0;
            }
        } else {
            const int up = step_up(o);
            if (up < 0) break;
            if (up < 3) {
                q = up + 1;
                state = kNode;
            }
        }
    }
    if (state < 0) return state;
    o.saved = o.sq;
    o.saved_slot = kEnded;
    o.cursor = kNoCursor;
    return 9;
}

struct Nearest {
    double x, y;
    int16_t mode;
    int32_t preferred;
    double best;
    bool found = false;
    PKF_TREFFER hit{};
    int32_t page = 0;
    int slot = 0;
};

void scan_leaf(PkfObj& o, Nearest& n) {
    const int count = std::min(page_count(o), kSlots);
    for (int s = 2; s <= count; ++s) {
        if (!passes(o, n.mode, slot_flags(o, s))) continue;
        PKF_TREFFER e;
        read_slot(o, s, e);
        const double dx = n.x - e.x, dy = n.y - e.y;
        const double d = dx * dx + dy * dy;
        const bool preferred = n.preferred != 0 && e.record == n.preferred;
        const bool take_now = (n.mode & kTakePreferred) != 0 && preferred;
        if (take_now || d < n.best || ((n.mode & kPreferOnTie) != 0 && d == n.best && preferred)) {
            n.best = d;
            n.hit = e;
            n.found = true;
            n.page = o.page_offset;
            n.slot = s;
            if (take_now) return;
        }
    }
}

void set_window(PkfObj& o, double x, double y, double d) {
    o.window[0] = x - d;
    o.window[1] = y - d;
    o.window[2] = x + d;
    o.window[3] = y + d;
    window_changed();
}

// The nearest entry to (x, y) within r: its record index (0 none) or a
// negative error; r receives its distance.
int32_t nearest(PkfObj& o, int16_t mode, double x, double y, double& r, PKF_TREFFER& hit) {
    double window[4];
    std::memcpy(window, o.window, sizeof window);
    Nearest n{x, y, mode, hit.record, r * r};
    hit.record = 0;
    int found = find_leaf(o, x, y);
    if (found < 0) return found;
    if (o.head.root == 0) return 0;
    bool walk_needed = true;
    if (found == kLeaf) {
        scan_leaf(o, n);
        const double d = std::sqrt(n.best);
        walk_needed = !n.found || x - d <= metres(o.sq.xmin) || x + d >= metres(o.sq.xmax) ||
                      y - d <= metres(o.sq.ymin) || y + d >= metres(o.sq.ymax);
    }
    if (walk_needed) {
        set_window(o, x, y, std::sqrt(n.best));
        found = walk(o, true, [&](PkfObj& leaf) {
            scan_leaf(leaf, n);
            set_window(leaf, x, y, std::sqrt(n.best));
            return 0;
        });
        std::memcpy(o.window, window, sizeof window);
        window_changed();
        if (found < 0) return found;
        if (n.found) {
            found = find_leaf(o, n.hit.x, n.hit.y);
            if (found < 0) return found;
        }
    }
    std::memcpy(o.window, window, sizeof window);
    window_changed();
    r = std::sqrt(n.best);
    if (!n.found || o.page_offset != n.page) {
        o.cursor = kNoCursor;
        if (!n.found) return 0;
    } else {
        o.cursor = static_cast<int16_t>(n.slot);
    }
    hit = n.hit;
    return hit.record;
}

bool current_hit(const PkfObj& o) {
    return o.page_offset != 0 && o.cursor >= 2 && o.cursor <= kSlots && std::memcmp(o.page, "PK", 2) == 0 &&
           o.cursor <= page_count(o);
}

int16_t apply_flags(PkfObj& o, int slot, int op, int16_t mask) {
    const auto m = static_cast<uint16_t>(mask);
    uint16_t f = slot_flags(o, slot);
    switch (op) {
        case 1: f = static_cast<uint16_t>(f & m); break;
        case 10:
            set_slot_flags(o, slot, m);
            f = m;
            break;
        case 11:
            f = static_cast<uint16_t>(f & m);
            set_slot_flags(o, slot, f);
            break;
        case 12:
            f = static_cast<uint16_t>(f | m);
            set_slot_flags(o, slot, f);
            break;
        case 13:
            f = static_cast<uint16_t>(f ^ m);
            set_slot_flags(o, slot, f);
            break;
        default: break;
    }
    return static_cast<int16_t>(f & 0x7FFF);
}

// Every entry: op 0 counts entries with a bit of the mask, 4 sets the flag
// word, 5 ANDs, 6 ORs, 7 XORs it. The count, or a negative error.
int32_t every_entry(PkfObj& o, int op, int16_t mask) {
    const auto m = static_cast<uint16_t>(mask);
    int32_t counted = 0;
    const int r = walk(o, false, [&](PkfObj& leaf) {
        const int count = page_count(leaf);
        for (int s = 2; s <= count; ++s) {
            const uint16_t f = slot_flags(leaf, s);
            switch (op) {
                case 0:
                    if ((f & m) != 0) ++counted;
                    break;
                case 4: set_slot_flags(leaf, s, m); break;
                case 5: set_slot_flags(leaf, s, static_cast<uint16_t>(f & m)); break;
                case 6: set_slot_flags(leaf, s, static_cast<uint16_t>(f | m)); break;
                default: set_slot_flags(leaf, s, static_cast<uint16_t>(f ^ m)); break;
            }
        }
        return 0;
    });
    return r < 0 ? r : counted;
}

// The position the store holds for a point.
bool stored_position(int32_t record, double& x, double& y) {
    PKS_SATZ rec;
    if (record < 1 || store::read_record(record, rec) != 0) return false;
    x = rec.easting;
    y = rec.northing;
    return true;
}

}  // namespace
}  // namespace ptbase::coord

namespace co = ptbase::coord;
using ptbase::PKF_TREFFER;

void PKFMSK(const int16_t& kind, const int16_t& param) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr) return;
    const int16_t message = 111;
    int16_t k = kind, p = param;
    POZ_CALL(message, o->poz.handle, &k, &p);
}

int16_t PKFAUS(const double& xmin, const double& ymin, const double& xmax, const double& ymax) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr) return -1;
    double window[4] = {xmin, ymin, xmax, ymax};
    const int16_t message = 112;
    POZ_CALL(message, o->poz.handle, window, nullptr);
    return 0;
}

int16_t PKFLES(int16_t& mode, double& x, double& y, int16_t& flags, int16_t& code, int32_t& record) {
    co::PkfObj* o = co::open_index();
    PKF_TREFFER hit;
    // The common step first: the next hit in the leaf of the last one.
    if (o != nullptr && co::has_points() && co::next_in_leaf(*o, mode, hit)) {
        x = hit.x;
        y = hit.y;
        flags = hit.flags;
        code = hit.code;
        record = hit.record;
        return 0;
    }
    x = y = 0.0;
    flags = code = 0;
    record = 0;
    if (o == nullptr) return -1;
    if (!co::has_points()) return 9;
    hit = PKF_TREFFER{};
    const int r = co::step_search(*o, mode, hit);
    if (r != 0 && r != 1) return static_cast<int16_t>(r);
    x = hit.x;
    y = hit.y;
    flags = hit.flags;
    code = hit.code;
    record = hit.record;
    return static_cast<int16_t>(r);
}

int32_t PKFKSU(const double& x, const double& y, float& r, const int16_t& mode) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr) return -1;
    if (!co::has_points()) return 0;
    PKF_TREFFER hit{};
    double radius = r;
    const auto filters = static_cast<int16_t>(mode & (co::kAnyBit | co::kMaskedEqual));
    const int32_t found = co::nearest(*o, filters, x, y, radius, hit);
    if (found >= 0) r = static_cast<float>(radius);
    return found;
}

int16_t PKFISU(double& x, double& y, const int32_t& record) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr) return -1;
    if (!co::has_points()) return 9;
    PKF_TREFFER hit{};
    hit.record = record;
    double radius = 0.001;
    const int32_t found = co::nearest(*o, co::kTakePreferred | co::kPreferOnTie, x, y, radius, hit);
    if (found < 0) return static_cast<int16_t>(found);
    if (found == 0) return 9;
    const int16_t result = hit.record != record ? 2 : (hit.x == x && hit.y == y ? 0 : 1);
    x = hit.x;
    y = hit.y;
    return result;
}

int16_t PKFSUK(double& x, double& y, int16_t& code, int16_t& flags, int32_t& record) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr || !co::has_points() || !co::current_hit(*o)) return co::kNoHit;
    PKF_TREFFER hit;
    co::read_slot(*o, o->cursor, hit);
    x = hit.x;
    y = hit.y;
    code = hit.code;
    flags = hit.flags;
    record = hit.record;
    return 0;
}

int16_t PKFIND(const int32_t& record) {
    if (!ptbase::store::is_open()) return -1;
    co::PkfObj* o = co::open_index();
    double x = 0, y = 0;
    if (o == nullptr || !co::stored_position(record, x, y)) return 9;
    return co::find_entry(*o, x, y, record) > 0 ? 0 : 9;
}

int16_t PKFLAG(const int16_t& op, const int16_t& mask) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr || !co::has_points() || !co::current_hit(*o)) return co::kNoHit;
    return co::apply_flags(*o, o->cursor, op, mask);
}

int16_t PKFLG(const int16_t& op, const int32_t& record, const int16_t& mask) {
    if (op < 0 || op > 13) return co::kNoHit;
    co::PkfObj* o = co::open_index();
    double x = 0, y = 0;
    if (o == nullptr || !co::has_points() || !co::stored_position(record, x, y)) return co::kNoHit;
    const int s = co::find_entry(*o, x, y, record);
    if (s <= 0) return co::kNoHit;
    return co::apply_flags(*o, s, op, mask);
}

int16_t PKFLGA(const int16_t& op, const int16_t& mask) {
    co::PkfObj* o = co::open_index();
    if (o == nullptr || !co::has_points() || op < 10 || op > 13) return -1;
    return co::every_entry(*o, op - 6, mask) < 0 ? -2 : 0;
}

int16_t PKMUSTER(const int16_t& mode, const int16_t& mask) {
    co::PkfObj* o = co::open_index();
    if (mode != 0 || o == nullptr) return -99;
    if (!co::has_points()) return 0;
    const int32_t n = co::every_entry(*o, 0, mask);
    if (n < 0) return -7;
    return static_cast<int16_t>(std::min<int32_t>(n, 32767));
}

int16_t PKIDKO(const int16_t& mode, const double& x, const double& y, const double& tol, const int16_t& flags,
               int32_t& rec1, int32_t& rec2) {
    rec1 = rec2 = 0;
    co::PkfObj* o = co::open_index();
    if (o == nullptr || !co::has_points()) return -1;
    const double t = std::clamp(std::fabs(tol), 0.0001, 0.01);
    double window[4];
    std::memcpy(window, o->window, sizeof window);
    co::set_window(*o, x, y, t);
    int32_t count = 0, last = 0, before = 0;
    const int r = co::walk(*o, true, [&](co::PkfObj& leaf) {
        const int n = co::page_count(leaf);
        for (int s = 2; s <= n; ++s) {
            PKF_TREFFER e;
            co::read_slot(leaf, s, e);
            if (mode == 1 && e.flags != flags) continue;
            if (std::fabs(x - e.x) > t || std::fabs(y - e.y) > t) continue;
            ++count;
            before = last;
            last = e.record;
        }
        return 0;
    });
    std::memcpy(o->window, window, sizeof window);
    co::window_changed();
    if (r < 0) return -1;
    if (count > 1) {
        rec1 = last;
        rec2 = before;
    }
    return static_cast<int16_t>(std::min<int32_t>(count, 32767));
}

double PKF_MIMA(const int16_t& mode) {
    if (mode == 1) return ptbase::kMinPosition;
    if (mode == 2) return ptbase::kMaxPosition;
    return 0.0;
}
