// Drawing the construction display list over the site plan, and the rules
// that keep coincident figures drawn once: of a set of coincident figures
// (or connecting lines) only the element in the highest slot draws it, and
// when that element goes, the one below takes over in its own look. In
// exclusive-or mode the repaint combines device colours so that a single
// stroke turns one element's colour into the other's.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "kondis_internal.h"
#include "screen/colors.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/le.h"

using namespace alnbase::kon;

namespace {

constexpr int16_t kMsgObjectErase = 900, kMsgObjectDraw = 901;

using ExternalRoutine = void (*)(const int32_t& draw, void* data, const int16_t& length);

double f64(const uint8_t* d, int at) { return velk::get_f64(d + at); }
float f32(const uint8_t* d, int at) { return velk::get_f32(d + at); }

void draw_figure(const Head& h, const uint8_t* d, int16_t length, int mode) {
    const uint8_t kind = h[10];
    if ((kind & 0x40) == 0) {
        switch (kind) {
            case 0: {
                const int16_t handle = velk::get_i16(&h[12]);
                int32_t v32 = velk::get_i32(d);
                int16_t v16 = velk::get_i16(d + 4);
                POZ_CALL(mode == 0 ? kMsgObjectErase : kMsgObjectDraw, handle, &v32, &v16);
                break;
            }
            case 1: LGR_LINIE(f64(d, 0), f64(d, 8), f64(d, 16), f64(d, 24)); break;
            // The toolkit's arc: start and end alike is the full circle,
            // a radius under three pixels its point mark.
            case 2: LGR_KREIS(f64(d, 0), f64(d, 8), f32(d, 16), f32(d, 20), f32(d, 24)); break;
            default: break;
        }
        return;
    }
    if (length < 16) return;
    const double e = f64(d, 0), n = f64(d, 8);
    const int symbol = kind & 0x3f;
    const int16_t size = h[11];
    const double dx = PIXFAK(size) * 0.5, dy = PIXFAY(size) * 0.5;
    switch (symbol) {
        case 1: LGR_PUNKT(e, n, size); break;
        case 2:
            LGR_LINIE(e - dx, n - dy, e + dx, n + dy);
            LGR_LINIE(e + dx, n - dy, e - dx, n + dy);
            break;
        case 3:
            LGR_LINIE(e - dx, n, e + dx, n);
            LGR_LINIE(e, n - dy, e, n + dy);
            break;
        case 0: {
            // A library symbol when the header names one; else an invisible point.
            // With a size byte the entry holds no sizes of its own (24 bytes).
            const int16_t number = velk::get_i16(&h[12]);
            const bool own_size = size == 0;
            if (number <= 0 || length < (own_size ? 32 : 24)) break;
            const auto sx = own_size ? f32(d, 24) : static_cast<float>(PIXFAK(size));
            const auto sy = own_size ? f32(d, 28) : static_cast<float>(PIXFAY(size));
            LGR_SYMBOL(number, e, n, sx, sy, f32(d, 16), f32(d, 20));
            break;
        }
        default: break;  // point symbols 4 to 63 draw nothing
    }
}

Look look_from(const void* p) {
    if (p == nullptr) return {};
    const auto* b = static_cast<const uint8_t*>(p);
    return {b[0], b[1]};
}

void put_look(void* p, const Look& l) {
    if (p == nullptr) return;
    auto* b = static_cast<uint8_t*>(p);
    b[0] = l.width;
    b[1] = l.style;
}

Head with_colours(const Head& h, int c1, int c2, const Look* look) {
    Head out = h;
    if (c1 >= 0) velk::put_le16(&out[4], static_cast<uint16_t>(c1));
    if (c2 >= 0) velk::put_le16(&out[6], static_cast<uint16_t>((velk::get_le16(&h[6]) & 0x8000) | (c2 & 0x7fff)));
    if (look != nullptr) {
        out[8] = look->width;
        out[9] = look->style;
    }
    return out;
}

void zei(int mode, int parts, int slot, const Head& h, const uint8_t* d, int16_t len) {
    KON_ZEI(static_cast<int16_t>(mode), static_cast<int16_t>(parts), static_cast<int16_t>(slot), h.data(), d, len);
}

int16_t device_mix(int16_t a, int16_t b) {
    return static_cast<int16_t>((GFARBE(a) ^ GFARBE(b) ^ GFARBE(int16_t{0})) & 0xff);
}

// One part of an element (parts: the bits of the part left out) repainted
// against the look another element gives it.
void repaint_part(int mode, int parts, int slot, const Head& h, const uint8_t* d, int16_t len, int16_t o,
                  const Look& b) {
    const int16_t c = colour1_of(h);
    const Look a = look_of(h);
    const bool x = is_xor(h);
    if (mode == 0) {
        if (o == -1) {
            zei(0, parts, slot, h, d, len);
        } else if (!x) {
            if (!(b == a) && (b.style > 0 || b.width < a.width))
                zei(2, parts, slot, with_colours(h, -1, 0, nullptr), d, len);
            zei(2, parts, slot, with_colours(h, -1, o, &b), d, len);
        } else if (b == a) {
            zei(2 | 256, parts, slot, with_colours(h, device_mix(o, c), -1, nullptr), d, len);
        } else {
            zei(0, parts, slot, h, d, len);
            zei(1, parts, slot, with_colours(h, o, -1, &b), d, len);
        }
        return;
    }
    if (!x) {
        if (o != -1 && !(a == b) && (a.style > 0 || a.width < b.width))
            zei(2, parts, slot, with_colours(h, -1, 0, &b), d, len);
        zei(1, parts, slot, h, d, len);
    } else if (o == -1) {
        zei(1, parts, slot, h, d, len);
    } else if (b == a) {
        zei(1 | 256, parts, slot, with_colours(h, device_mix(c, o), -1, nullptr), d, len);
    } else {
        zei(0, parts, slot, with_colours(h, o, -1, &b), d, len);
        zei(1, parts, slot, h, d, len);
    }
}

}  // namespace

namespace alnbase {
int16_t kon_depth() { return store().depth; }
}  // namespace alnbase

void KON_ZEI(const int16_t& mode, const int16_t& parts, const int16_t& slot, const void* header, const void* data,
             const int16_t& length) {
    if ((parts & 3) == 3) return;
    const Head h = head_from(header);
    const auto* d = static_cast<const uint8_t*>(data);
    const bool x = is_xor(h);
    int16_t colour = 0;
    if (x)
        colour = colour1_of(h);
    else
        colour = (mode & 1) == 0 ? static_cast<int16_t>(velk::get_le16(&h[6]) & 0x7fff) : colour1_of(h);
    if ((mode & 256) != 0) colour = static_cast<int16_t>(colour + 256);
    const int16_t old_colour = GRATTS(int16_t{1}), old_width = GRATTS(int16_t{5}), old_style = GRATTS(int16_t{6});
    const int16_t old_mode = GRATTS(int16_t{7});
    if (x)
        GOMODE(int16_t{1});
    else
        GOMODE(int16_t{0});
    GRATTR(static_cast<int16_t>(static_cast<int8_t>(h[8])), static_cast<int16_t>(static_cast<int8_t>(h[9])), colour);
    GR_POLMOD(int16_t{1});
    if (!is_external(h)) {
        double e = 0, n = 0;
        if ((parts & 1) == 0 && KON_VBP(slot, header, e, n) != 0 && length >= 16) LGR_LINIE(e, n, f64(d, 0), f64(d, 8));
        if ((parts & 2) == 0) draw_figure(h, d, length, mode & 0xff);
    } else if ((parts & 2) == 0) {
        const uint32_t address = velk::get_le32(&h[10]);
        if (address != 0) {
            const auto routine = reinterpret_cast<ExternalRoutine>(static_cast<uintptr_t>(address));
            const int32_t draw = (mode & 0xff) == 0 ? 0 : 1;
            routine(draw, const_cast<void*>(data), length);
        }
    }
    GOMODE(old_mode);
    GRATTR(old_width, old_style, old_colour);
    GR_POLMOD(int16_t{-1});
}

uint8_t KON_VBP(const int16_t& slot, const void* header, double& e, double& n) {
    const Head h = head_from(header);
    if (!is_connected(h) || slot <= 1) return 0;
    const int prev = previous_used(slot);
    if (prev == 0) return 0;
    const Head& p = store().slots[static_cast<size_t>(prev - 1)];
    if (!is_point(p)) return 0;
    const Record* r = record_of(number_of(p));
    if (r == nullptr || r->data.size() < 16) return 0;
    e = f64(r->data.data(), 0);
    n = f64(r->data.data(), 8);
    return 1;
}

int16_t KON_EQV(const void* header, const void* data, const int16_t& length, const double& conn_e, const double& conn_n,
                const int16_t& other_slot, const void* other_header) {
    const Head e = head_from(header), o = head_from(other_header);
    if (is_point(e) != is_point(o)) return 0;
    if (!is_point(e) && std::memcmp(&e[10], &o[10], 4) != 0) return 0;
    const Record* r = record_of(number_of(o));
    if (r == nullptr) return 0;
    const auto* d = static_cast<const uint8_t*>(data);
    const bool same_data = static_cast<int>(r->data.size()) == length &&
                           (length == 0 || std::memcmp(r->data.data(), d, r->data.size()) == 0);
    if (!is_point(e)) return std::memcmp(&e[10], &o[10], 4) == 0 && same_data ? 2 : 0;
    int16_t result = 0;
    if ((e[10] & 0x7f) == (o[10] & 0x7f) && e[11] == o[11] && velk::get_i16(&e[12]) == velk::get_i16(&o[12]) &&
        same_data)
        result = 2;
    double oe = 0, on = 0;
    if (is_connected(e) && is_connected(o) && length >= 16 && r->data.size() >= 16 &&
        KON_VBP(other_slot, o.data(), oe, on) != 0) {
        const double pe = f64(d, 0), pn = f64(d, 8);
        const double qe = f64(r->data.data(), 0), qn = f64(r->data.data(), 8);
        const bool same = pe == qe && pn == qn && conn_e == oe && conn_n == on;
        const bool crossed = pe == oe && pn == on && conn_e == qe && conn_n == qn;
        if (same || crossed) result = static_cast<int16_t>(result | 1);
    }
    return result;
}

void alnbase::kon::match_new(int slot, const Head& e, const void* data, int16_t length, double ce, double cn,
                             uint8_t& flags, int16_t& colour_a, int16_t& colour_b, Look& look_a, Look& look_b) {
    if ((flags & 3) == 3 || (settings().control & 1) != 0) return;
    Store& st = store();
    const int count = static_cast<int>(st.slots.size());
    const int32_t saved = st.pos;
    auto other = [&](int s, Head*& oh, Record*& orr) {
        if (s == slot || s < 1 || s > count) return false;
        oh = &st.slots[static_cast<size_t>(s - 1)];
        if (number_of(*oh) == 0) return false;
        orr = record_of(number_of(*oh));
        return orr != nullptr;
    };
    for (int s = slot + 1; s <= count && (flags & 3) != 3; ++s) {
        Head* oh = nullptr;
        Record* orr = nullptr;
        if (!other(s, oh, orr)) continue;
        const int16_t eq = KON_EQV(e.data(), data, length, ce, cn, static_cast<int16_t>(s), oh->data());
        if ((eq & 2) != 0 && (flags & 2) == 0 && (orr->flags & 2) == 0) {
            flags |= 2 | 8;
            colour_a = colour1_of(e);
            look_a = look_of(e);
            orr->flags |= 8;
        }
        if ((eq & 1) != 0 && (flags & 1) == 0 && (orr->flags & 1) == 0) {
            flags |= 1 | 4;
            colour_b = colour1_of(e);
            look_b = look_of(e);
            orr->flags |= 4;
        }
    }
    bool figure_open = (flags & 2) == 0, connection_open = (flags & 1) == 0;
    for (int s = slot - 1; s >= 1 && (figure_open || connection_open); --s) {
        Head* oh = nullptr;
        Record* orr = nullptr;
        if (!other(s, oh, orr)) continue;
        const int16_t eq = KON_EQV(e.data(), data, length, ce, cn, static_cast<int16_t>(s), oh->data());
        if (figure_open && (eq & 2) != 0 && (orr->flags & 2) == 0) {
            flags |= 8;
            orr->flags |= 2 | 8;
            colour_a = colour1_of(*oh);
            look_a = look_of(*oh);
            figure_open = false;
        }
        if (connection_open && (eq & 1) != 0 && (orr->flags & 1) == 0) {
            flags |= 4;
            orr->flags |= 1 | 4;
            colour_b = colour1_of(*oh);
            look_b = look_of(*oh);
            connection_open = false;
        }
    }
    st.pos = saved;
}

void KON_FLG(const int16_t& mode, const int16_t& slot, void* header, const void* data, const int16_t& length,
             uint8_t& flags, int16_t& colour_a, int16_t& colour_b, void* look_a, void* look_b) {
    Store& st = store();
    colour_a = colour_b = -1;
    put_look(look_a, {});
    put_look(look_b, {});
    Head e = head_from(header);
    const int count = static_cast<int>(st.slots.size());
    double ce = 0, cn = 0;
    const int32_t saved = st.pos;
    auto other = [&](int s, Head*& oh, Record*& orr) {
        if (s == slot || s < 1 || s > count) return false;
        oh = &st.slots[static_cast<size_t>(s - 1)];
        if (number_of(*oh) == 0) return false;
        orr = record_of(number_of(*oh));
        return orr != nullptr;
    };
    if (mode == 1) {
        flags = 1;
        if (is_point(e)) {
            if (KON_VBP(slot, e.data(), ce, cn) != 0)
                flags = 0;
            else
                e[10] = static_cast<uint8_t>(e[10] & 0x7f);
            if (e[11] == 0 && velk::get_i16(&e[12]) == 0) flags |= 2;
        }
        std::memcpy(header, e.data(), e.size());
        Look la{}, lb{};
        match_new(slot, e, data, length, ce, cn, flags, colour_a, colour_b, la, lb);
        put_look(look_a, la);
        put_look(look_b, lb);
        return;
    }
    if ((flags & (4 | 8)) == 0) return;
    if (is_connected(e) && KON_VBP(slot, e.data(), ce, cn) == 0) {
        e[10] = static_cast<uint8_t>(e[10] & 0x7f);
        flags |= 1;
        std::memcpy(header, e.data(), e.size());
    }
    if (is_connected(e)) KON_VBP(slot, e.data(), ce, cn);
    // A part E draws for others: the highest element below that shares it
    // takes over.
    struct Part {
        uint8_t hidden, shared;
        int16_t eq;
    };
    const Part parts[2] = {{2, 8, 2}, {1, 4, 1}};
    for (int p = 0; p < 2; ++p) {
        const Part& part = parts[p];
        int16_t& colour = p == 0 ? colour_a : colour_b;
        void* look = p == 0 ? look_a : look_b;
        if ((flags & part.hidden) == 0 && (flags & part.shared) != 0 && slot > 1) {
            int found = 0;
            Record* taker = nullptr;
            for (int s = slot - 1; s >= 1 && found < 2; --s) {
                Head* oh = nullptr;
                Record* orr = nullptr;
                if (!other(s, oh, orr)) continue;
                if ((orr->flags & part.shared) == 0 || (orr->flags & part.hidden) == 0) continue;
                if ((KON_EQV(e.data(), data, length, ce, cn, static_cast<int16_t>(s), oh->data()) & part.eq) == 0)
                    continue;
                if (++found == 1) {
                    taker = orr;
                    orr->flags = static_cast<uint8_t>(orr->flags & ~part.hidden);
                    colour = colour1_of(*oh);
                    put_look(look, look_of(*oh));
                }
            }
            if (found == 1) taker->flags = static_cast<uint8_t>(taker->flags & ~part.shared);
        } else if ((flags & part.hidden) != 0 && (flags & part.shared) != 0) {
            colour = colour1_of(e);
            put_look(look, look_of(e));
            if (slot >= count) continue;
            for (int s = 1; s <= count; ++s) {
                Head* oh = nullptr;
                Record* orr = nullptr;
                if (!other(s, oh, orr)) continue;
                if ((orr->flags & part.shared) == 0) continue;
                if ((KON_EQV(e.data(), data, length, ce, cn, static_cast<int16_t>(s), oh->data()) & part.eq) == 0)
                    continue;
                if ((orr->flags & part.hidden) == 0) orr->flags = static_cast<uint8_t>(orr->flags & ~part.shared);
                break;
            }
        }
    }
    st.pos = saved;
}

void KON_UZE(const int16_t& mode, const int16_t& slot, void* header, const void* data, const int16_t& length,
             const uint8_t& flags, const int16_t& colour_a, const int16_t& colour_b, const void* look_a,
             const void* look_b) {
    const Head h = head_from(header);
    const auto* d = static_cast<const uint8_t*>(data);
    const int16_t c = colour1_of(h);
    const Look a = look_of(h), la = look_from(look_a), lb = look_from(look_b);
    bool leave_figure = (flags & 2) != 0, leave_connection = (flags & 1) != 0;
    if (!leave_figure && colour_a == c && la == a) leave_figure = true;
    if (!leave_connection && colour_b == c && lb == a) leave_connection = true;
    if (leave_figure && leave_connection) return;
    const int parts = (leave_connection ? 1 : 0) | (leave_figure ? 2 : 0);
    if (colour_a == -1 && colour_b == -1) {
        zei(mode, parts, slot, h, d, length);
        return;
    }
    const bool apart = !leave_connection && (leave_figure || colour_a != colour_b || !(la == lb));
    if (apart) {
        repaint_part(mode, 2, slot, h, d, length, colour_b, lb);
        if (!leave_figure) repaint_part(mode, 1 | parts, slot, h, d, length, colour_a, la);
        return;
    }
    repaint_part(mode, parts, slot, h, d, length, colour_a, la);
}

void KON_AZE(const int16_t& mode) {
    Store& st = store();
    for (int s = 1; s <= static_cast<int>(st.slots.size()); ++s) {
        if (s % 10 == 0 && CAT_STOP(int16_t{0}) != 0) return;
        const Head h = st.slots[static_cast<size_t>(s - 1)];
        if (number_of(h) == 0) continue;
        const Record* r = record_of(number_of(h));
        if (r == nullptr || (r->flags & 3) == 3) continue;
        zei(mode, r->flags & 3, s, h, r->data.data(), static_cast<int16_t>(r->data.size()));
    }
}

void KON_ALL() {
    Store& st = store();
    ++st.depth;
    if (st.depth == 1) {
        if (CAT_STOP(int16_t{0}) == 0) KON_AZE(int16_t{1});
    } else {
        BEEP();
    }
    --st.depth;
}

void KON_ZEICH(const int16_t& mode, const int16_t& number) {
    Store& st = store();
    const int draw = (mode / 10) % 10, units = mode % 10;
    if (units != 1 && units != 2) return;
    for (int s = 1; s <= static_cast<int>(st.slots.size()); ++s) {
        const Head h = st.slots[static_cast<size_t>(s - 1)];
        if (number_of(h) == 0) continue;
        if (units == 1 ? number_of(h) != number : group_of(h) != number) continue;
        const Record* r = record_of(number_of(h));
        if (r == nullptr || (r->flags & 3) == 3) continue;
        zei(draw, r->flags & 3, s, h, r->data.data(), static_cast<int16_t>(r->data.size()));
        if (units == 1) return;
    }
}
