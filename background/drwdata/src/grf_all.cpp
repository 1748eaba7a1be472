// Drawing of graphic data files (GRF_ALL): the current section's elements
// that lie in the view are read through the reading window, clip-tested and
// drawn with the site-plan drawing routines; references are followed into
// their sections through transformation objects.
//  - The follow-up buffer, the nesting depth and the read counter of the
//    stop test are shared by all levels of one drawing.
//  - A reference to a section that is being drawn on an outer level (a
//    cycle A -> B -> A) is passed over, and references are followed
//    kMaxNesting levels deep at most.
//  - Point, vertex and hatch counts are used only as far as the follow-up
//    element read holds them; an element shorter than its fixed part is
//    passed over.
//  - The colour of an element (colour by element) is taken from its flag
//    word.
#include <algorithm>
#include <cmath>
#include <new>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "drwdata/draw.h"
#include "drwdata/grf.h"
#include "drwdata/netz.h"
#include "internal.h"
#include "runtime/text.h"
#include "sitelib/textdraw.h"
#include "velk/le.h"

namespace drwdata {
namespace {

constexpr int32_t kRecordSize = 304;
constexpr int32_t kFollowMin = 4096;
constexpr int kStopEvery = 20;
constexpr int16_t kKeepAttributes = 0x100;
constexpr int16_t kManagerKinds = 0x200;
constexpr int16_t kDefaultColour = 71;

// Option word bits of the background manager.
constexpr int16_t kOptLines = 1, kOptPoints = 2, kOptTexts = 4, kOptSymbols = 8;

struct Shared {
    int nesting = 0;
    int reads = 0;
    velk::addr32_t follow = 0;
    int32_t follow_size = 0;
    std::vector<std::string> sections;  // being drawn, outermost first
};
Shared g;

struct Element {
    int16_t type = 0, flags = 0;
    int32_t length = 0;
    uint8_t data[kRecordSize];
    int16_t follow_type = 0;
    int32_t follow_length = 0;
    const uint8_t* follow = nullptr;
};

bool has_follow_up(int16_t type) { return type == 15 || type == 21 || type == 60; }

// Reads the next element and, for a head, its follow-up (as GRF_LES does),
// keeping the follow-up's type and length.
int16_t read_next(int16_t handle, int16_t& mode, Element& e) {
    int32_t number = 0;
    const int16_t size = kRecordSize;
    const int16_t st = GRD_LES(mode, handle, number, e.type, e.flags, velk::to_addr(e.data), size);
    if (st < 0) return st;
    e.length = st;
    e.follow_length = 0;
    e.follow_type = 0;
    if (!has_follow_up(e.type)) return st;
    ++number;
    if ((mode & 0xFF) == kGrdFirst) mode = static_cast<int16_t>((mode & 0xFF00) | kGrdNext);
    int16_t follow_flags = 0;
    const auto size2 = static_cast<int16_t>(g.follow_size);
    const int16_t f = GRD_LES(mode, handle, number, e.follow_type, follow_flags, g.follow, size2);
    if (f < 0) return f;
    e.follow_length = f;
    e.follow = static_cast<const uint8_t*>(velk::from_addr(g.follow));
    return st;
}

double f64(const uint8_t* p, int at) { return velk::get_f64(p + at); }
float f32(const uint8_t* p, int at) { return velk::get_f32(p + at); }
int16_t i16(const uint8_t* p, int at) { return velk::get_i16(p + at); }

// Whether a figure may be visible: not all its points outside on one side.
class Clip {
  public:
    void add(double x, double y) { codes_ &= LGR_KTEST(x, y); }
    bool visible() const { return codes_ == 0; }

  private:
    int32_t codes_ = -1;
};

void draw_symbol(int16_t number, double x, double y, float sx, float sy, float cs, float sn) {
    double box[4] = {};
    if (LGR_SYMIMA(number, x, y, sx, sy, cs, sn, box) == 0) return;
    Clip c;
    c.add(box[0], box[1]);
    c.add(box[2], box[1]);
    c.add(box[2], box[3]);
    c.add(box[0], box[3]);
    if (c.visible()) LGR_SYMBOL(number, x, y, sx, sy, cs, sn);
}

void draw_line(double x1, double y1, double x2, double y2) {
    if ((LGR_KTEST(x1, y1) & LGR_KTEST(x2, y2)) != 0) return;
    LGR_POLYU();
    LGR_LINIE(x1, y1, x2, y2);
}

void draw_point_group(const Element& e) {
    const int16_t symbol = i16(e.data, 52);
    const float size = f32(e.data, 54);
    const int32_t wanted = i16(e.data, 46);
    if (wanted <= 0 || e.follow_type != 16) return;
    const int32_t n = std::min(wanted, e.follow_length / 22);
    for (int32_t k = 0; k < n; ++k) {
        const double x = f64(e.follow, 22 * k + 6), y = f64(e.follow, 22 * k + 14);
        if (LGR_KTEST(x, y) == 0) {
            LGR_POLYU();
            LGR_PUNKT(x, y, int16_t{4});
        }
        if (symbol != 0) draw_symbol(symbol, x, y, size, size, 1.0f, 0.0f);
    }
}

void draw_polygon(const Element& e) {
    if (e.follow_type != 22) return;
    const int32_t n = std::min<int32_t>(i16(e.data, 10), e.follow_length / 24);
    if (n <= 0) return;
    Clip c;
    for (int32_t k = 0; k < n; ++k) c.add(f64(e.follow, 24 * k), f64(e.follow, 24 * k + 8));
    if (!c.visible()) return;
    LGR_POLYU();
    LGR_POLYA(f64(e.follow, 0), f64(e.follow, 8));
    for (int32_t k = 1; k < n; ++k) LGR_POLYP(f64(e.follow, 24 * k), f64(e.follow, 24 * k + 8));
}

void draw_hatch(const Element& e) {
    if (e.follow_type != 61) return;
    const int32_t n = std::min<int32_t>(i16(e.data, 10), e.follow_length / 48);
    for (int32_t k = 0; k < n; ++k)
        draw_line(f64(e.follow, 48 * k), f64(e.follow, 48 * k + 8), f64(e.follow, 48 * k + 24),
                  f64(e.follow, 48 * k + 32));
}

void draw_arc(const Element& e) {
    double box[4];
    const int16_t zero = 0, screen = 1;
    GRF_MBOG(zero, e.data, box);
    if ((LGR_KTEST(box[0], box[1]) & LGR_KTEST(box[2], box[3])) != 0) return;
    int16_t result = 0;
    BOG_DARST(screen, e.data, result);
}

bool valid_justification(int16_t j) { return (j >= 1 && j <= 6) || j == 8 || j == 9 || j == 15 || j == 16; }

void draw_text(const Element& e, double factor) {
    int16_t justification = i16(e.data, 58);
    if (!valid_justification(justification)) justification = 1;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    LGR_LAG_GRA(f64(e.data, 10), f64(e.data, 18), x1, y1);
    LGR_LAG_GRA(f64(e.data, 34), f64(e.data, 42), x2, y2);
    const int32_t flags = velk::get_i32(e.data + 76);
    float height = f32(e.data, 60);
    if (!((flags & 0x2000) != 0 && (flags & 0x10000) == 0)) height *= 100.0f;
    const float width = f32(e.data, 64) * 100.0f;
    const auto slant = static_cast<float>(std::tan(static_cast<double>(f32(e.data, 72))));
    const double rotation = f32(e.data, 68);
    const auto cs = static_cast<float>(std::cos(rotation)), sn = static_cast<float>(std::sin(rotation));
    const int32_t room = std::clamp(e.length - 82, 0, 120);
    const auto n = static_cast<int16_t>(std::clamp<int32_t>(i16(e.data, 80), 0, room));
    const int16_t display = -1, colour = -1;
    const auto f = static_cast<float>(factor);
    TXT_PDIS(x2, y2, x1, y1, justification, width, height, slant, display, cs, sn, flags, colour,
             reinterpret_cast<const char*>(e.data + 82), 120, n, f);
}

// Names are kept in upper case: the section table finds "plan" as "PLAN".
bool drawing(const std::string& name) {
    return std::find(g.sections.begin(), g.sections.end(), velk::upper_umlauts(name)) != g.sections.end();
}

// Follows a reference; -2 when the drawing inside was stopped.
int16_t follow_reference(const Element& e, int16_t mode, int16_t handle, int16_t given) {
    const char* name = reinterpret_cast<const char*>(e.data + 66);
    uint8_t key[kGrdSectionName];
    section::normalise_name(name, kGrdSectionName, key);
    std::string wanted;
    try {
        wanted = velk::upper_umlauts(section::name_of(key));
        if (g.nesting >= kMaxNesting || drawing(wanted)) return 0;
        g.sections.reserve(g.sections.size() + 1);  // the push below then needs no memory
    } catch (const std::bad_alloc&) {
        return 0;  // without memory the reference is left out: the screen only, nothing stored
    }
    const int16_t zero = 0;
    double box[4];
    GRD_AMIA(zero, handle, name, kGrdSectionName, box);
    const double x0 = f64(e.data, 10), y0 = f64(e.data, 18), sx = f64(e.data, 34), sy = f64(e.data, 42);
    const double cs = f64(e.data, 50), sn = f64(e.data, 58);
    const double cx[4] = {box[0], box[2], box[2], box[0]}, cy[4] = {box[1], box[1], box[3], box[3]};
    double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
    Clip clip;
    for (int k = 0; k < 4; ++k) {
        double x = x0 + sx * cs * cx[k] - sy * sn * cy[k];
        double y = y0 + sx * sn * cx[k] + sy * cs * cy[k];
        GRF_TRPKT(zero, handle, x, y);
        clip.add(x, y);
        lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y), hi_x = std::max(hi_x, x), hi_y = std::max(hi_y, y);
    }
    if (!clip.visible()) return 0;
    if (GRD_PUSH(zero, handle) != 0) return 0;
    int16_t st = 0;
    if (GRD_AAUF(zero, handle, name, kGrdSectionName) > 0) {
        const int16_t object = GRF_TRNEU(zero, handle, e.data);
        if (object > 0) {
            GRF_AUS(zero, object, lo_x, lo_y, hi_x, hi_y);
            g.sections.push_back(std::move(wanted));
            st = GRF_ALL_REK(mode, object);
            g.sections.pop_back();
            // deleting a transformation object of the drawing: nothing stored.
            (void)GRF_TRZU(zero, object);
        }
    }
    // The drawing writes nothing between push and pop: no block to write.
    (void)GRD_POP(zero, given);
    return st == kDrawStopped ? kDrawStopped : int16_t{0};
}

// The fixed part an element needs before it can be drawn.
int32_t needed(int16_t type) {
    switch (type) {
        case 10: return 34;
        case 11:
        case 12: return 48;
        case 13: return 106;
        case 15: return 58;
        case 20: return 58;
        case 21:
        case 60: return 12;
        case 30: return 122;
        case 40: return 82;
        case 70: return kNetHeadSize;
        default: return 0;
    }
}

int16_t option_of(int16_t type) {
    switch (type) {
        case 20:
        case 21:
        case 30:
        case 60: return kOptLines;
        case 10:
        case 15: return kOptPoints;
        case 40: return kOptTexts;
        case 11:
        case 12:
        case 13: return kOptSymbols;
        default: return 0;  // networks are drawn whatever the options say
    }
}

int16_t draw_element(const Element& e, int16_t mode, int16_t handle, int16_t given, double factor) {
    if (e.length < needed(e.type)) return 0;
    switch (e.type) {
        case 10:
            if (LGR_KTEST(f64(e.data, 10), f64(e.data, 18)) == 0) {
                LGR_POLYU();
                LGR_PUNKT(f64(e.data, 10), f64(e.data, 18), int16_t{4});
            }
            break;
        case 11:
        case 12: {
            const double rotation = f32(e.data, 42);
            const int16_t number = e.type == 11 ? i16(e.data, 46) : int16_t{-1};
            LGR_POLYU();
            draw_symbol(number, f64(e.data, 10), f64(e.data, 18), f32(e.data, 34), f32(e.data, 38),
                        static_cast<float>(std::cos(rotation)), static_cast<float>(std::sin(rotation)));
            break;
        }
        case 15: draw_point_group(e); break;
        case 20: draw_line(f64(e.data, 10), f64(e.data, 18), f64(e.data, 34), f64(e.data, 42)); break;
        case 21: draw_polygon(e); break;
        case 30: draw_arc(e); break;
        case 40: draw_text(e, factor); break;
        case 60: draw_hatch(e); break;
        case 13: return follow_reference(e, mode, handle, given);
        case 70:
            LGR_POLYU();
            draw_network(handle, e.data);
            break;
        default: break;
    }
    return 0;
}

struct Attributes {
    int16_t colour, width, style;
    Attributes() : colour(GRATTS(int16_t{1})), width(GRATTS(int16_t{5})), style(GRATTS(int16_t{6})) {}
    void restore() const { GRATTR(width, style, colour); }
};

int16_t draw_section(int16_t mode, int16_t given) {
    const int16_t zero = 0;
    int16_t handle = given;
    int16_t section_object = 0;
    int16_t flags = 0;
    GRD_AFLG(zero, handle, flags);
    if ((flags & 1) != 0) {
        const int16_t select = 1, type = 100;
        GRF_MASK(select, handle, type, zero, zero);
        Element t;
        int16_t m = static_cast<int16_t>(kGrdTypeFilter | kGrdFirst);
        int32_t number = 0;
        const int16_t size = 204;
        const int16_t st = GRD_LES(m, handle, number, t.type, t.flags, velk::to_addr(t.data), size);
        if (st >= 204 && t.type == 100) {
            section_object = GRF_TRNEU_PAR(zero, handle, t.data);
            if (section_object > 0) handle = section_object;
        }
    }
    const bool outermost = g.nesting == 1;
    if (outermost) {
        const int32_t largest = GRD_INFO(int16_t{1}, handle);
        g.follow_size = std::max<int32_t>(kFollowMin, largest);
        g.follow = 0;
        const int32_t st = HEAP_ALLO4(g.follow_size, g.follow);
        if (st != 0 || g.follow == 0) {
            protocol(kTxtDrawHeapFailed, {rt::arg(st)});
            g.follow = 0;
            // deleting a transformation object of the drawing: nothing stored.
            if (section_object > 0) (void)GRF_TRZU(zero, section_object);
            return 0;
        }
        char name[kGrdSectionName] = {};
        GRD_ANAM(zero, handle, name, kGrdSectionName);
        uint8_t key[kGrdSectionName];
        section::normalise_name(name, kGrdSectionName, key);
        g.sections.assign(1, velk::upper_umlauts(section::name_of(key)));
    }
    // Every level reads only what lies in the view: the window is mapped
    // back through the level's transformation.
    double view[4];
    LGR_MIMA(view);
    GRF_AUS(zero, handle, view[0], view[1], view[2], view[3]);
    if ((mode & 0xFF) == 0 && (mode & kKeepAttributes) == 0) GRATTR(int16_t{-1}, int16_t{-1}, kDefaultColour);
    double factor = 1.0;
    const int16_t get = 1;
    GRD_FAKT(get, handle, factor);
    const ManagerState manager = manager_state();
    const bool by_kind = (mode & kManagerKinds) != 0;
    const bool by_element = by_kind && (manager.colour & 1) != 0;
    int32_t previous = -1;

    int16_t result = 0;
    g.reads = 0;
    int16_t m = static_cast<int16_t>(kGrdWindowFilter | kGrdFirst);
    Element e;
    while (read_next(handle, m, e) >= 0) {
        m = static_cast<int16_t>(kGrdWindowFilter | kGrdNext);
        if (++g.reads >= kStopEvery) {
            g.reads = 0;
            if (CAT_STOP(zero) != 0) {
                result = kDrawStopped;
                break;
            }
        }
        if (by_kind && option_of(e.type) != 0 && (manager.options & option_of(e.type)) == 0) continue;
        if (by_element && e.flags != previous) {
            previous = e.flags;
            const auto colour = static_cast<int16_t>((e.flags % 126 + 126) % 126 + 1);
            GRATTR(int16_t{-1}, int16_t{-1}, colour);
        }
        if (draw_element(e, mode, handle, given, factor) == kDrawStopped) {
            result = kDrawStopped;
            break;
        }
    }
    LGR_POLYU();
    // deleting a transformation object of the drawing: nothing stored.
    if (section_object > 0) (void)GRF_TRZU(zero, section_object);
    if (outermost) {
        HEAP_FREE(g.follow);
        g.follow = 0;
        g.follow_size = 0;
        g.sections.clear();
    }
    return result;
}

}  // namespace
}  // namespace drwdata

using namespace drwdata;

int16_t GRF_ALL(const int16_t& mode, const int16_t& handle) {
    const Attributes saved;
    ++g.nesting;
    int16_t result = 0;
    if (handle > 0 && (g.nesting == 1 || g.follow != 0)) result = draw_section(mode, handle);
    saved.restore();
    --g.nesting;
    return result;
}

int16_t GRF_ALL_REK(const int16_t& mode, const int16_t& handle) { return GRF_ALL(mode, handle); }
