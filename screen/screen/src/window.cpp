// The window stack. Positions run from 1 (bottom) to count (top); the
// record of position p is slot p - 1. Invariants:
//  - a background window (0x1000) sits below every normal window;
//  - the cover flags (0x0100/0x0200/0x0400) are recomputed after every
//    change of order or rectangle;
//  - a saved screen map belongs to exactly one record and is freed when
//    that record leaves the stack.
// Handlers run inside the stack operations and may call back into them, so
// records are always re-found by number after a message.
#include "screen/window.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <new>
#include <vector>

#include "block/heap.h"
#include "gfxkit/gfxkit.h"
#include "platform/memory.h"
#include "gfxkit/maps.h"
#include "runtime/fmtio.h"
#include "runtime/texttables.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "support.h"
#include "screen/textwin.h"

namespace screen {
namespace {

// Texts of texts/window.vtx.
constexpr int kTxtNotFound = 1570;
// Keys of BF_INFO beyond the window values.
constexpr int16_t kInfoDepth = 100, kInfoRows = 101, kInfoColumns = 102, kInfoClientHeight = 103,
                  kInfoClientWidth = 104, kInfoCellHeight = 105, kInfoCellWidth = 106;
constexpr int kTxtRwindStart = 1574;
constexpr int kTxtRwindClosed = 1575;
constexpr int kTxtFmtNumber = 1590;
constexpr int kTxtFmtTwo = 1591;
constexpr int kTxtFmtProt = 1592;

// Messages to window-bound objects.
constexpr int16_t kObjActivated = 51;
constexpr int16_t kObjDeactivated = 52;
constexpr int16_t kObjAnyActivation = 53;
constexpr int16_t kObjMoved = 57;
constexpr int16_t kObjResized = 58;

struct Stack {
    std::array<WindowRecord, kMaxWindows> slots{};
    int16_t count = 0;
    int16_t active = 0;  // position, 0 = none
    int16_t groups = 0;
    bool started = false;
    CellRect area;  // graphics area: top, left, bottom, right
};

Stack g_stack;
Geometry g_geometry;
const Geometry* g_test_geometry = nullptr;

WindowRecord& at(int16_t p) { return g_stack.slots[static_cast<size_t>(p - 1)]; }

int16_t group_of(int16_t number) { return static_cast<int16_t>(static_cast<int8_t>(number >> 8)); }
int16_t level_of(int16_t number) { return static_cast<int16_t>(static_cast<int8_t>(number & 0xFF)); }

// Position of a window, with the protocol note when it is missing.
int16_t find(int16_t number) {
    const int16_t p = position_of(number);
    if (p == 0) protocol_text_number(kTxtNotFound, number);
    return p;
}

int16_t send(int16_t p, int16_t message) {
    WindowRecord& w = at(p);
    if ((w.flags & kWinHandler) == 0 || w.handler == 0) return 0;
    const auto fn = reinterpret_cast<WindowHandler>(static_cast<uintptr_t>(w.handler));
    return fn(message, &w, w.data);
}

void tell_objects(int16_t message, int16_t window, void* b) { POZ_FENST(message, window, nullptr, b); }

void activated(int16_t p) {
    g_stack.active = p;
    send(p, kWmActivated);
    const int16_t number = at(p).number;
    tell_objects(kObjActivated, number, nullptr);
    const int16_t q = position_of(number);
    if (q != 0) tell_objects(kObjAnyActivation, 0, &at(q));
}

void deactivate_active() {
    const int16_t p = g_stack.active;
    if (p == 0 || p > g_stack.count) return;
    tell_objects(kObjDeactivated, at(p).number, nullptr);
    send(p, kWmDeactivated);
}

void recompute_cover() {
    for (int32_t i = 1; i <= g_stack.count; ++i) {
        WindowRecord& w = at(i);
        w.flags &= static_cast<uint16_t>(~(kWinPartly | kWinCovered));
        const CellRect r = rect_of(w);
        bool full = false;
        for (int32_t j = static_cast<int16_t>(i + 1); j <= g_stack.count; ++j) {
            const CellRect o = rect_of(at(j));
            if (!overlaps(r, o)) continue;
            w.flags |= kWinRepaint | kWinPartly;
            if (!full && contains(o, r)) {
                w.flags |= kWinCovered;
                full = true;
            }
        }
    }
}

CellRect unite(const CellRect& a, const CellRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

struct PixelRect {
    int32_t x, y, w, h;
};

PixelRect pixels_of(const CellRect& r) {
    const Geometry& g = g_geometry;
    return {r.left * g.cell_width, r.top * g.cell_height, (r.right - r.left) * g.cell_width + g.overhang,
            (r.bottom - r.top) * g.cell_height};
}

void save_background(WindowRecord& w) {
    const PixelRect px = pixels_of(rect_of(w));
    velk::addr32_t map = 0;
    if (px.w > 0 && px.h > 0 && c_GFXKIT_MAPLES(0, px.x, px.y, px.w, px.h, &map) == 0 && map != 0) {
        w.map = map;
        return;
    }
    w.map = 0;
    w.flags &= static_cast<uint16_t>(~kWinSaved);
}

void put_back_map(WindowRecord& w) {
    if (w.map == 0) return;
    const PixelRect px = pixels_of(rect_of(w));
    velk::addr32_t map = w.map;                              // the record's field is not 4-aligned
    (void)c_GFXKIT_MAPSHR(0, px.x, px.y, px.w, px.h, &map);  // drawing only: the next repaint mends it
    FreeBitmap(map);
    w.map = 0;
}

void drop_map(WindowRecord& w) {
    velk::addr32_t map = w.map;
    if (map != 0) FreeBitmap(map);
    w.map = 0;
}

void free_data(WindowRecord& w) {
    const velk::addr32_t data = w.data;
    HEAP_FREE(data);
    w.data = 0;
}

// Repaint of window p clipped to `clip`; a reply of 1 widens the clip.
void repaint(int16_t p, CellRect& clip) {
    WindowRecord& w = at(p);
    if (w.flags & kWinCovered) return;
    if ((w.flags & kWinPartly) == 0) w.flags &= static_cast<uint16_t>(~kWinRepaint);
    const CellRect c = intersect(rect_of(w), clip);
    if (c.empty()) return;
    set_graphics_area(c);
    if (send(p, kWmRepaintArea) == 1) clip = unite(clip, rect_of(at(p)));
}

// Repaints positions from the highest one (at or below `upto`) that contains
// the area, up to `upto`, each clipped to the area.
void repaint_from_below(CellRect area, int16_t upto) {
    int16_t from = 1;
    for (int16_t i = upto; i >= 1; --i)
        if (contains(rect_of(at(i)), area)) {
            from = i;
            break;
        }
    for (int32_t i = from; i <= upto; ++i) repaint(i, area);
}

// The screen behind the top window comes back (before it closes, moves or
// leaves the top).
void restore_top_background() {
    if (g_stack.count == 0) return;
    WindowRecord& top = at(g_stack.count);
    if (top.map != 0) {
        put_back_map(top);
        return;
    }
    const CellRect r = rect_of(top);
    --g_stack.count;
    recompute_cover();
    repaint_from_below(r, g_stack.count);
    ++g_stack.count;
    recompute_cover();
}

void move_to_top(int16_t p) {
    const WindowRecord w = at(p);
    for (int16_t i = p; i < g_stack.count; ++i) at(i) = at(static_cast<int16_t>(i + 1));
    at(g_stack.count) = w;
}

// A window lifted off the screen: its face (the pixels it showed) kept and
// its saved background put back.
struct Lifted {
    int16_t number;
    bool had_map;
    velk::addr32_t face;
};

Lifted lift(WindowRecord& w) {
    const PixelRect px = pixels_of(rect_of(w));
    velk::addr32_t face = 0;
    if (px.w <= 0 || px.h <= 0 || c_GFXKIT_MAPLES(0, px.x, px.y, px.w, px.h, &face) != 0) face = 0;
    const Lifted l{w.number, w.map != 0, face};
    put_back_map(w);
    return l;
}

// Lays a lifted window on again where the stack now has it: it saves what
// is under it now (when it saved before), then shows its face.
void lay_on(Lifted& l) {
    const int16_t q = position_of(l.number);
    if (q != 0 && l.had_map) save_background(at(q));
    if (q != 0 && l.face != 0) {
        const PixelRect px = pixels_of(rect_of(at(q)));
        (void)c_GFXKIT_MAPSHR(0, px.x, px.y, px.w, px.h, &l.face);  // drawing only
    } else if (q != 0) {
        send(q, kWmRedraw);
    }
    if (l.face != 0) FreeBitmap(l.face);
    l.face = 0;
}

// Repaints the area from the windows at positions up to `upto` alone.
void repaint_below(const CellRect& area, int16_t upto) {
    const int16_t count = g_stack.count;
    g_stack.count = upto;
    recompute_cover();
    repaint_from_below(area, upto);
    g_stack.count = count;
    recompute_cover();
}

// Takes the windows for which `closing` holds off the screen (they stay in
// the stack for the caller to remove). The windows above the lowest of them
// are lifted off from the top down: a closing one puts its saved background
// back, another is lifted, so every saved background reaches the screen it
// was taken from. What a closing window without one covered is repainted
// from the windows below (unless `repaint` is false). Then the windows that
// stay are laid on again from the bottom up: no saved background keeps
// pixels of a closed window. False without the toolkit (no maps, no faces):
// the caller repaints.
bool take_off_screen(const std::function<bool(const WindowRecord&)>& closing, bool repaint) {
    if (!graphics_ready()) return false;
    int16_t lowest = 0;
    for (int16_t i = g_stack.count; i >= 1; --i)
        if (closing(at(i))) lowest = i;
    if (lowest == 0) return true;
    std::vector<Lifted> lifted;
    CellRect unsaved;
    for (int16_t j = g_stack.count; j >= lowest; --j) {
        WindowRecord& w = at(j);
        if (!closing(w)) {
            lifted.push_back(lift(w));
            continue;
        }
        if (w.map == 0) unsaved = unite(unsaved, rect_of(w));
        put_back_map(w);
    }
    if (repaint && !unsaved.empty()) repaint_below(unsaved, static_cast<int16_t>(lowest - 1));
    for (auto it = lifted.rbegin(); it != lifted.rend(); ++it) lay_on(*it);
    return true;
}

// Moves window p to the top of the stack and of the screen: it and the
// windows above it are lifted off, and laid on again with p last, so the
// saved backgrounds of all of them hold what is under each in the new
// order. False without the toolkit: the caller only moves the record.
bool lift_to_top(int16_t p) {
    if (!graphics_ready()) return false;
    std::vector<Lifted> lifted;
    for (int16_t j = g_stack.count; j >= p; --j) lifted.push_back(lift(at(j)));
    if (!lifted.back().had_map) repaint_below(rect_of(at(p)), static_cast<int16_t>(p - 1));
    move_to_top(p);
    recompute_cover();
    for (auto it = lifted.rbegin() + 1; it != lifted.rend(); ++it) lay_on(*it);
    lay_on(lifted.back());
    return true;
}

void remove_at(int16_t p) {
    for (int16_t i = p; i < g_stack.count; ++i) at(i) = at(static_cast<int16_t>(i + 1));
    at(g_stack.count) = WindowRecord{};
    --g_stack.count;
    if (g_stack.active == p)
        g_stack.active = 0;
    else if (g_stack.active > p)
        --g_stack.active;
}

// Raises window p to the top and activates it (message 1 to the top).
void raise(int16_t p) {
    CellRect repair;
    bool overlapped = false;
    const CellRect r = rect_of(at(p));
    for (int32_t j = static_cast<int16_t>(p + 1); j <= g_stack.count; ++j) {
        const CellRect o = intersect(r, rect_of(at(j)));
        if (o.empty()) continue;
        overlapped = true;
        repair = unite(repair, o);
    }
    // The background window is redrawn whole; any other is lifted to the top
    // with the windows it rises above, then draws what they covered of it.
    const bool lifted = overlapped && (at(p).flags & kWinBackground) == 0 && lift_to_top(p);
    if (!lifted) move_to_top(p);
    const int16_t top = g_stack.count;
    if (overlapped) {
        WindowRecord& w = at(top);
        if (w.flags & kWinBackground) {
            send(top, kWmRedraw);
        } else if (lifted) {
            recompute_cover();
            if ((w.flags & kWinSaved) != 0 && w.map != 0)
                send(top, kWmRedraw);
            else
                repaint(top, repair);
        } else if ((w.flags & kWinSaved) != 0 && w.map != 0) {
            put_back_map(w);
            recompute_cover();
            if (graphics_ready()) save_background(at(top));
            send(top, kWmRedraw);
        } else {
            recompute_cover();
            repaint(top, repair);
        }
    }
    recompute_cover();
    activated(top);
}

// BFENAKT mode 1 on position p.
void raise_and_activate(int16_t p) {
    if (p == 0) return;
    if (p == g_stack.active && p == g_stack.count) return;
    deactivate_active();
    g_stack.active = 0;
    raise(p);
}

void activate_only(int16_t p) {
    if (p == 0 || p == g_stack.active) return;
    deactivate_active();
    activated(p);
}

int16_t active_number() {
    return g_stack.active > 0 && g_stack.active <= g_stack.count ? at(g_stack.active).number : 0;
}

int16_t background_position() {
    for (int32_t i = 1; i <= g_stack.count; ++i)
        if (at(i).flags & kWinBackground) return i;
    return 0;
}

// The top window becomes the background window at position 1.
int16_t top_to_background() {
    if (g_stack.count == 0) return active_number();
    const int16_t top = g_stack.count;
    if (g_stack.active == top) {
        tell_objects(kObjDeactivated, at(top).number, nullptr);
        send(top, kWmDeactivated);
        g_stack.active = 0;
    }
    restore_top_background();
    WindowRecord w = at(top);
    drop_map(w);
    w.flags &= static_cast<uint16_t>(~kWinSaved);
    w.flags |= kWinBackground;
    const int16_t old_active = g_stack.active;
    for (int16_t i = top; i > 1; --i) at(i) = at(static_cast<int16_t>(i - 1));
    at(1) = w;
    g_stack.active = old_active > 0 ? static_cast<int16_t>(old_active + 1) : 0;
    recompute_cover();
    raise_and_activate(g_stack.count);
    return active_number();
}

bool fits(int16_t top, int16_t left, int16_t height, int16_t width) {
    const Geometry& g = g_geometry;
    return top >= 0 && left >= 0 && height >= 0 && width >= 0 && top + height <= g.rows && left + width <= g.columns;
}

int16_t active_window_for_registry() { return active_number(); }

// Services the graphics toolkit asks of the character screen.
int16_t hook_attribute(int16_t logical) { return BFARBE(logical); }
int16_t hook_graphics_colour(int16_t logical) { return GFARBE(logical); }

bool hook_activate(int16_t window, int16_t& previous, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    const int16_t p = position_of(window);
    if (p == 0) return false;
    previous = active_number();
    activate_only(p);
    const PixelRect px = pixels_of(rect_of(at(position_of(window))));
    x = px.x;
    y = px.y;
    w = px.w;
    h = px.h;
    return true;
}

void hook_restore(int16_t previous) {
    const int16_t p = previous != 0 ? position_of(previous) : 0;
    if (p != 0) activate_only(p);
}

// Registered when the screen starts rather than at load time: the toolkit
// is loaded after this library.
void register_toolkit_hooks() {
    gfxkit::set_screen_attribute_hook(hook_attribute);
    gfxkit::set_graphics_colour_hook(hook_graphics_colour);
    gfxkit::set_activate_window_hook(hook_activate);
    gfxkit::set_restore_window_hook(hook_restore);
}

struct RegisterHook {
    RegisterHook() { set_active_window_hook(&active_window_for_registry); }
} g_register_hook;

// A protocol line without memory for its text is left out: the window
// work it tells of is done, or answered, all the same.
void format_line(int fmt_text, std::initializer_list<rt::Arg> items) noexcept {
    try {
        rt::write(rt::kProtocolUnit, window_text(fmt_text), items);
        rt::flush(rt::kProtocolUnit);
    } catch (const std::bad_alloc&) {}
}

}  // namespace

CellRect intersect(const CellRect& a, const CellRect& b) {
    CellRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
               std::min(a.right, b.right)};
    if (r.empty()) return {};
    return r;
}

bool overlaps(const CellRect& a, const CellRect& b) { return !intersect(a, b).empty(); }

bool contains(const CellRect& outer, const CellRect& inner) {
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

CellRect rect_of(const WindowRecord& w) { return {w.top, w.left, w.bottom, w.right}; }

const Geometry& geometry() { return g_geometry; }
void set_test_geometry(const Geometry* g) { g_test_geometry = g; }

void window_reset() {
    g_stack = Stack{};
    g_geometry = g_test_geometry ? *g_test_geometry : Geometry{};
    textwin_reset();
}

int16_t window_count() { return g_stack.count; }
int16_t active_position() { return g_stack.active; }
WindowRecord* window_at(int16_t position) {
    return position >= 1 && position <= g_stack.count ? &at(position) : nullptr;
}

int16_t position_of(int16_t number) {
    for (int32_t i = 1; i <= g_stack.count; ++i)
        if (at(i).number == number) return i;
    return 0;
}

bool graphics_ready() { return c_GFXKIT_INITIALIZE(17, 0) != 0; }

bool covered_above(int16_t position, const CellRect& r) {
    for (int32_t j = static_cast<int16_t>(position + 1); j <= g_stack.count; ++j)
        if (overlaps(r, rect_of(at(j)))) return true;
    return false;
}

void set_graphics_area(const CellRect& r) { g_stack.area = r; }

void close_active_group() {
    if (g_stack.count == 0) return;
    protocol_text_number(kTxtRwindStart, g_stack.count);
    const int16_t first = g_stack.active > 0 ? g_stack.active : g_stack.count;
    const int16_t number = at(first).number;
    const int16_t group = group_of(number);
    POZ_FENST(kPozMsgPurge, number, nullptr, nullptr);

    int16_t parent = 0;
    CellRect unsaved;  // windows of the group that kept no map
    for (int32_t i = 1; i <= g_stack.count; ++i) {
        if (group_of(at(i).number) != group) continue;
        const int16_t win = at(i).number;
        if (at(i).parent != 0) parent = at(i).parent;
        if (at(i).map == 0) unsaved = unite(unsaved, rect_of(at(i)));
        if (g_stack.active == i) g_stack.active = 0;
        send(i, kWmClosed);
        const int16_t q = position_of(win);
        if (q == 0) continue;
        free_data(at(q));
        protocol_text_number(kTxtRwindClosed, win);
        i = q;
    }
    // Maps go back from the top down, windows of other groups above them
    // lifted off and laid on again; the windows that saved nothing are
    // repaired from the windows below (a group may mix both kinds).
    const int16_t bg = background_position();
    const bool bg_stays = bg != 0 && group_of(at(bg).number) != group;
    const bool taken_off =
        take_off_screen([group](const WindowRecord& w) { return group_of(w.number) == group; }, !bg_stays);
    for (int16_t i = g_stack.count; i >= 1; --i)
        if (group_of(at(i).number) == group) remove_at(i);
    if (group == g_stack.groups) --g_stack.groups;
    g_stack.active = 0;
    if (g_stack.count == 0) return;

    int16_t p = parent != 0 ? position_of(parent) : 0;
    if (p == 0) p = g_stack.count;
    recompute_cover();
    if (!taken_off && !unsaved.empty() && background_position() == 0) repaint_from_below(unsaved, g_stack.count);
    g_stack.active = p;
    activated(p);
}

void show_below(int16_t position) {
    if (position < 1 || position > g_stack.count) return;
    const WindowRecord& w = at(position);
    if (w.map != 0) {
        const PixelRect px = pixels_of(rect_of(w));
        velk::addr32_t map = w.map;                              // put back, not freed: the window keeps it
        (void)c_GFXKIT_MAPSHR(0, px.x, px.y, px.w, px.h, &map);  // drawing only
        return;
    }
    if (position != g_stack.count) return;
    const CellRect r = rect_of(w);
    --g_stack.count;
    recompute_cover();
    repaint_from_below(r, g_stack.count);
    ++g_stack.count;
    recompute_cover();
}

std::string_view window_text(int number) { return detail::text_view(number); }

void protocol_text(int number) {
    const std::string_view t = window_text(number);
    format_line(kTxtFmtNumber - 1, {rt::arg(t)});
}

void protocol_text_number(int number, int32_t value) {
    format_line(kTxtFmtNumber, {rt::arg(window_text(number)), rt::arg(value)});
}

void protocol_text_two(int number, int32_t a, int32_t b) {
    format_line(kTxtFmtTwo, {rt::arg(window_text(number)), rt::arg(a), rt::arg(b)});
}

}  // namespace screen

using namespace screen;

void BFINI(const int16_t&, const int16_t& options) {
    int16_t mouse_y = 8192, mouse_x = 8192;
    if (g_stack.started) {
        const int16_t save = 4;
        MZPOS(save, mouse_y, mouse_x);
        BFEND();
    }
    g_stack.started = true;
    register_toolkit_hooks();
    if (g_test_geometry != nullptr) {
        g_geometry = *g_test_geometry;
    } else {
        Geometry g;
        g.client_width = static_cast<int16_t>(c_GFXKIT_CONF(1));
        g.client_height = static_cast<int16_t>(c_GFXKIT_CONF(2));
        g.columns = static_cast<int16_t>(c_GFXKIT_CONF(3));
        g.rows = static_cast<int16_t>(c_GFXKIT_CONF(4));
        g.cell_height = static_cast<int16_t>(c_GFXKIT_CONF(5));
        g.cell_width = static_cast<int16_t>(c_GFXKIT_CONF(6));
        g.overhang = static_cast<int16_t>(c_GFXKIT_CONF(10));
        g_geometry = g;
    }
    int16_t a = g_geometry.client_height, b = g_geometry.client_width;
    const int16_t screen_size = 101, cell_size = 102, put_back = 5;
    MZPOS(screen_size, a, b);
    a = g_geometry.cell_height;
    b = g_geometry.cell_width;
    MZPOS(cell_size, a, b);
    MZPOS(put_back, mouse_y, mouse_x);
    g_stack.count = 0;
    g_stack.active = 0;
    g_stack.groups = 0;
    textwin_reset();
    if ((options & 0x10) == 0) return;
    const int16_t zero = 0, colour = 1, opts = 0x50;
    // The base window of a fresh stack: without it text output has no
    // current window and is dropped (BTEXT answers -1), nothing is lost.
    (void)SWIND(zero, zero, g_geometry.rows, g_geometry.columns, colour, opts);
}

int16_t BILDIN(const int16_t& x) {
    if (x < 0) c_GFXKIT_CONF(0);
    const int16_t reserved = 0, options = 0x10;
    BFINI(reserved, options);
    return x;
}

void BFEND() {
    for (int32_t i = 1; i <= g_stack.count; ++i) {
        const int16_t number = at(i).number;
        send(i, kWmClosed);
        const int16_t p = position_of(number);
        if (p == 0) continue;
        free_data(at(p));
        drop_map(at(p));
        i = p;
    }
    g_stack.slots = {};
    g_stack.count = 0;
    g_stack.active = 0;
    g_stack.groups = 0;
    textwin_reset();
}

int16_t BFENAUF(const int16_t& mode, const int16_t& top, const int16_t& left, const int16_t& height,
                const int16_t& width, const int16_t& parent, const int16_t& flags, const WindowHandler& handler,
                const velk::addr32_t& data) {
    if (!fits(top, left, height, width) || g_stack.count >= kMaxWindows || plat::limit_refused(plat::Limit::kWindows))
        return kWinOutside;
    const int16_t previous = g_stack.active;
    const auto given = static_cast<uint16_t>(flags);

    int16_t group = 0, level = 0;
    if (mode & 0x4) {
        group = parent == 0 && previous != 0 ? group_of(at(previous).number) : group_of(parent);
        int16_t highest = -1;
        for (int32_t i = 1; i <= g_stack.count; ++i)
            if (group_of(at(i).number) == group) highest = std::max(highest, level_of(at(i).number));
        if (highest < 0) return kWinNoGroup;
        level = static_cast<int16_t>(highest + 1);
    }
    deactivate_active();
    if ((mode & 0x4) == 0) group = ++g_stack.groups;

    WindowRecord w{};
    w.number = static_cast<int16_t>((group << 8) | (level & 0xFF));
    w.top = top;
    w.left = left;
    w.bottom = static_cast<int16_t>(top + height);
    w.right = static_cast<int16_t>(left + width);
    w.flags = static_cast<uint16_t>((given & 0x00FF) | (given & kWinBackground));
    w.parent = parent;
    w.data = data;
    w.handler = velk::to_addr(reinterpret_cast<const void*>(handler));
    if (handler == nullptr) w.flags &= static_cast<uint16_t>(~kWinHandler);
    const bool background = (w.flags & kWinBackground) != 0;

    if ((w.flags & kWinSaved) != 0 && !background && graphics_ready()) {
        bool inside_saved = false;
        if (mode & 0x4)
            for (int32_t i = 1; i <= g_stack.count; ++i) {
                const WindowRecord& o = at(i);
                if (group_of(o.number) == group && o.map != 0 && contains(rect_of(o), rect_of(w))) inside_saved = true;
            }
        if (inside_saved)
            w.flags &= static_cast<uint16_t>(~kWinSaved);
        else
            save_background(w);
    } else {
        w.flags &= static_cast<uint16_t>(~kWinSaved);
    }

    int16_t p = 0;
    if (background) {
        for (int16_t i = g_stack.count; i >= 1; --i) at(static_cast<int16_t>(i + 1)) = at(i);
        ++g_stack.count;
        at(1) = w;
        if (g_stack.active > 0) ++g_stack.active;
        p = 1;
    } else {
        at(++g_stack.count) = w;
        p = g_stack.count;
    }
    recompute_cover();

    const int16_t number = w.number;
    const int16_t reply = send(p, kWmOpened);
    if (reply < 0) {
        // Refused: the window stays (closable by its number), the window that
        // was active before gets its output back.
        const int16_t back = previous == 0 ? 0 : (background ? static_cast<int16_t>(previous + 1) : previous);
        g_stack.active = 0;
        if (back != 0 && back <= g_stack.count) activated(back);
        return reply;
    }
    p = position_of(number);
    if (p == 0) return kWinUnknown;
    if (!background) {
        g_stack.active = 0;
        raise(p);
    } else {
        g_stack.active = 0;
        recompute_cover();
        activated(p);
    }
    return number;
}

int16_t BFENZU(const int16_t&, const int16_t& window) {
    const int16_t number = window == -1 ? active_number() : window;
    int16_t p = find(number);
    if (p == 0) return kWinUnknown;
    if (g_stack.active == p) {
        deactivate_active();
        g_stack.active = 0;
    } else {
        send(p, kWmDeactivated);  // every closed window hears 2 before 9
    }
    POZ_FENST(kPozMsgPurge, number, nullptr, nullptr);
    if ((p = position_of(number)) == 0) return active_number();
    send(p, kWmClosed);
    if ((p = position_of(number)) == 0) return active_number();
    free_data(at(p));
    const CellRect r = rect_of(at(p));
    const bool was_top = p == g_stack.count;
    bool repaint_after = false;
    if (was_top) {
        restore_top_background();
    } else if (!take_off_screen([number](const WindowRecord& w) { return w.number == number; }, true)) {
        drop_map(at(p));
        repaint_after = true;
    }
    if ((p = position_of(number)) == 0) return active_number();
    const int16_t group = group_of(number);
    const int16_t active_before = g_stack.active > 0 ? at(g_stack.active).number : 0;
    remove_at(p);
    bool group_left = false;
    for (int32_t i = 1; i <= g_stack.count; ++i)
        if (group_of(at(i).number) == group) group_left = true;
    if (group == g_stack.groups && !group_left) --g_stack.groups;
    recompute_cover();
    if (repaint_after) repaint_from_below(r, g_stack.count);
    g_stack.active = active_before != 0 ? position_of(active_before) : 0;
    if (g_stack.count > 0) raise_and_activate(g_stack.count);
    return active_number();
}

int16_t BFENAKT(const int16_t& mode, const int16_t& window) {
    const int16_t before = active_number();
    const int16_t m = static_cast<int16_t>(mode & 0xFF);
    int16_t p = 0;
    if (window != 0 && m != 0) {
        p = find(window);
        if (p == 0) return kWinUnknown;
    }
    switch (m) {
        case 1: raise_and_activate(p); break;
        case 2: activate_only(p); break;
        case 3: activate_only(g_stack.count); break;
        case 8: {
            const int16_t q = p != 0 ? p : g_stack.active;
            if (q != 0) send(q, kWmRedraw);
            break;
        }
        default: break;
    }
    return (mode & 0x100) ? before : active_number();
}

int16_t BFENVST(const int16_t& code) {
    const int16_t bg = background_position();
    if (code == 1 || code == 3) {
        if (bg != 0) {
            if (g_stack.active != g_stack.count) activate_only(g_stack.count);
            return active_number();
        }
        return top_to_background();
    }
    if (code == 2) {
        if (bg != 0) activate_only(bg);
        return active_number();
    }
    if (code == 4 || (code >= 512 && code <= 32000)) {
        if (bg == 0) return active_number();
        if (code != 4 && at(bg).number != code) return active_number();
        at(bg).flags &= static_cast<uint16_t>(~kWinBackground);
        raise_and_activate(bg);
        return active_number();
    }
    if (code == 5) {
        if (g_stack.count > 0 && (at(g_stack.count).flags & kWinBackground) == 0) return top_to_background();
        return active_number();
    }
    return 0;
}

int16_t BFGROS(const int16_t& mode, const int16_t& window, int16_t& top, int16_t& left, int16_t& height,
               int16_t& width) {
    const int16_t number = window == 0 ? active_number() : window;
    int16_t p = find(number);
    if (p == 0) return kWinUnknown;
    if (mode == -1) {
        const WindowRecord& w = at(p);
        top = w.top;
        left = w.left;
        height = static_cast<int16_t>(w.bottom - w.top);
        width = static_cast<int16_t>(w.right - w.left);
        return 0;
    }
    if (mode < 0 || mode > 2) return 0;
    const WindowRecord old = at(p);
    const int16_t h = mode == 2 ? static_cast<int16_t>(old.bottom - old.top) : height;
    const int16_t w = mode == 2 ? static_cast<int16_t>(old.right - old.left) : width;
    if (!fits(top, left, h, w)) return kWinOutside;
    raise_and_activate(p);
    if ((p = position_of(number)) == 0) return kWinUnknown;
    if (p == g_stack.count)
        restore_top_background();
    else
        drop_map(at(p));
    WindowRecord& rec = at(p);
    rec.top = top;
    rec.left = left;
    rec.bottom = static_cast<int16_t>(top + h);
    rec.right = static_cast<int16_t>(left + w);
    if ((rec.flags & kWinSaved) != 0 && graphics_ready()) save_background(rec);
    recompute_cover();
    send(p, mode == 2 ? kWmMoved : kWmResized);
    int16_t offsets[2] = {static_cast<int16_t>(top - old.top), static_cast<int16_t>(left - old.left)};
    POZ_FENST(mode == 2 ? kObjMoved : kObjResized, number, nullptr, offsets);
    return 0;
}

int16_t BF_INFO(const int16_t& key) {
    const Geometry& g = g_geometry;
    switch (key) {
        case kInfoDepth: return g_stack.count;
        case kInfoRows: return g.rows;
        case kInfoColumns: return g.columns;
        case kInfoClientHeight: return g.client_height;
        case kInfoClientWidth: return g.client_width;
        case kInfoCellHeight: return g.cell_height;
        case kInfoCellWidth: return g.cell_width;
        default: break;
    }
    if (g_stack.active == 0) return 0;
    const WindowRecord& w = at(g_stack.active);
    const auto h = static_cast<int16_t>(w.bottom - w.top), wd = static_cast<int16_t>(w.right - w.left);
    switch (key) {
        case 0: return w.number;
        case 1: return w.top;
        case 2: return w.left;
        case 3: return h;
        case 4: return wd;
        case 5: return static_cast<int16_t>(w.flags);
        case 11: return static_cast<int16_t>(w.top * g.cell_height);
        case 12: return static_cast<int16_t>(w.left * g.cell_width);
        case 13: return static_cast<int16_t>(h * g.cell_height);
        case 14: return static_cast<int16_t>(wd * g.cell_width);
        default: return 0;
    }
}

void BFBLGR(const int16_t& mode, int16_t& a, int16_t& b, int16_t& c, int16_t& d) {
    const Geometry& g = g_geometry;
    CellRect& r = g_stack.area;
    const auto height = static_cast<int16_t>(r.bottom - r.top), width = static_cast<int16_t>(r.right - r.left);
    switch (mode) {
        case 0: r = {a, b, static_cast<int16_t>(a + c), static_cast<int16_t>(b + d)}; break;
        case 1:
            a = r.top;
            b = r.left;
            c = height;
            d = width;
            break;
        case 2:
        case 3:
            a = static_cast<int16_t>(r.top * g.cell_height);
            b = static_cast<int16_t>(r.left * g.cell_width);
            c = static_cast<int16_t>(height * g.cell_height);
            d = static_cast<int16_t>(width * g.cell_width + g.overhang);
            if (mode == 3) {
                c = static_cast<int16_t>(a + c - 1);
                d = static_cast<int16_t>(b + d - 1);
            }
            break;
        default: break;
    }
}

int16_t BFSUCH(const int16_t& row, const int16_t& column) {
    for (int16_t i = g_stack.count; i >= 1; --i) {
        const WindowRecord& w = at(i);
        if (row >= w.top && row < w.bottom && column >= w.left && column < w.right) return w.number;
    }
    return 0;
}

int16_t INFENST(const int16_t& row, const int16_t& column, const int16_t* rectangle) {
    if (rectangle == nullptr) return 0;
    return row >= rectangle[0] && row < rectangle[2] && column >= rectangle[1] && column < rectangle[3] ? 1 : 0;
}

void WINDNR(int8_t& group, int8_t& level) {
    const int16_t n = active_number();
    group = static_cast<int8_t>(n >> 8);
    level = static_cast<int8_t>(n & 0xFF);
}

int16_t BFFUNC(const int16_t& window, const int16_t& message) {
    const int16_t p = window == 0 ? 0 : find(window);
    if (p == 0) return kWinUnknown;
    return send(p, message);
}

int16_t BFREUP(const int16_t&, const WindowHandler& handler, const velk::addr32_t& data) {
    if (g_stack.active == 0) return kWinUnknown;
    WindowRecord& w = at(g_stack.active);
    if (w.flags & kWinCellStore) return static_cast<int16_t>(w.flags);
    w.handler = velk::to_addr(reinterpret_cast<const void*>(handler));
    w.data = data;
    w.flags |= kWinHandler;
    return send(g_stack.active, kWmOpened);
}

int16_t GRATYP(const int16_t& key) {
    if (key == 0) return 1;
    return static_cast<int16_t>(c_GFXKIT_CONF(key));
}

void BFPROT() {
    for (int32_t i = 1; i <= g_stack.count; ++i) {
        const WindowRecord& w = at(i);
        const int32_t flags = w.flags, map = static_cast<int32_t>(w.map), data = static_cast<int32_t>(w.data),
                      handler = static_cast<int32_t>(w.handler);
        format_line(kTxtFmtProt, {rt::arg(i), rt::arg(w.number), rt::arg(w.top), rt::arg(w.left), rt::arg(w.bottom),
                                  rt::arg(w.right), rt::arg(flags), rt::arg(w.parent), rt::arg(map), rt::arg(data),
                                  rt::arg(handler)});
    }
}
