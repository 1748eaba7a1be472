// The active alignment, the graphic pick of an alignment or parallel and
// the pick record it leaves for the constructions.
#include <array>
#include <cstring>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "internal.h"
#include "weiche/drawing.h"

namespace alndraw {

// Picks the alignment or parallel nearest to a position, keeps the values computed for it, and
// changes the active alignment. GAWAHL sends the candidates through measure, which narrows one
// shared limit so that the closest wins; GETAWD then hands out the stored values. They describe
// the last hit, even after a later pick that found nothing.
std::array<double, 6>& pick_record() {
    static std::array<double, 6> r{};
    return r;
}

// Blank-filled on first use and without a closing zero, so readers go by length.
std::array<char, 40>& description() {
    static std::array<char, 40> d = [] {
        std::array<char, 40> b;
        b.fill(' ');
        return b;
    }();
    return d;
}

namespace {

struct Pick {
    // Starts as the pick tolerance and shrinks to the distance of the best hit so far.
    double limit;
    int16_t number = 0;
    float offset = 0.0f;
};

void measure(Pick& p, int16_t number, float offset, double east, double north) {
    double station = 0, e = 0, n = 0, r = 0, par = 0, dir = 0, distance = 0;
    int16_t status = 0;
    ANRECH(int16_t{0}, int16_t{20}, p.limit, east, north, number, static_cast<double>(offset), station, e, n, r, par,
           dir, distance, status);
    // Strictly smaller, so the first of two equals stays: with limit 5, distances 3, -2 and 2
    // leave -2 as the hit.
    if (status != 0 || !(std::abs(distance) < p.limit)) return;
    p.limit = std::abs(distance);
    p.number = number;
    p.offset = offset;
    pick_record() = {station, e, n, r, par, dir};
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

double GETAWD(const int16_t& i) { return i >= 1 && i <= 6 ? pick_record()[static_cast<size_t>(i - 1)] : 0.0; }

void GETAXINFO(char* text, int32_t text_len) {
    if (text == nullptr || text_len <= 0) return;
    // Copies at most 40 characters, adds no closing zero and leaves the rest of a longer buffer
    // alone.
    const size_t n = static_cast<size_t>(text_len) < 40 ? static_cast<size_t>(text_len) : 40;
    std::memcpy(text, description().data(), n);
}

// Kind 0 tries alignments, 1 also parallels, 2 only parallels, 3 only parallels of the number
// passed in. Without a hit, number and offset become 0 and status 10.
void GAWAHL(const int16_t& kind, const double& east, const double& north, int16_t& number, float& offset,
            int16_t& status) {
    Pick p{pixels(kPickPixels)};
    const State& st = state();
    const int16_t given = number;
    if ((kind == 0 || kind == 1) && (option(0) || option(15))) {
        std::array<int16_t, kListCapacity> list{};
        const int n = list_alignments(list.data());
        for (int i = 0; i < n; ++i) {
            const int16_t a = list[static_cast<size_t>(i)];
            if ((option(0) && display_bit(a, kDrawn)) || (option(15) && display_bit(a, kMarked))) {
                int16_t s = 0;
                AXAUF(int16_t{1}, a, s);
                if (s == 0) measure(p, a, 0.0f, east, north);
                AXZU(a);
            }
        }
    }
    // Tried whatever the options say; a second try after the list changes nothing.
    if ((kind == 0 || kind == 1) && st.active > 0) measure(p, st.active, 0.0f, east, north);
    if (kind >= 1 && kind <= 3 && option(1)) {
        for (int i = 1; i <= count(); ++i) {
            const Entry e = entry(i);
            if (kind == 3 && e.number != given) continue;
            if (display_bit(e.number, kDrawn)) measure(p, e.number, e.offset, east, north);
        }
        if (st.active > 0 && st.active_offset != 0.0f && (kind != 3 || st.active == given))
            measure(p, st.active, st.active_offset, east, north);
    }
    number = p.number;
    offset = p.offset;
    status = p.number != 0 ? int16_t{0} : int16_t{10};
}

void AXZ_AKTAX(const int16_t&, const int16_t& number) {
    State& st = state();
    if (!option(0)) {
        set_options(options() | 1);
        AXALL();
        EW_ZALL(int16_t{1});
    }
    // Done before SETAKT, while st.active still names the alignment being left.
    if (st.active > 0) {
        int16_t old = st.active;
        float zero = 0.0f;
        ZEITAB(int16_t{0}, old, zero);
        int16_t s = 0;
        AXAUF(int16_t{1}, old, s);
        if (s == 0) {
            INAKT(int16_t{0}, old);
            AXZU(old);
        }
    }
    SETAKT(number);
    uint8_t shown = 0;
    if (AXZEIV(number, 0.0f, shown) == 1 && shown != 0) {
        int16_t s = 0;
        AXAUF(int16_t{1}, number, s);
        if (s == 0) {
            INAKT(int16_t{1}, number);
            AXZU(number);
        }
    } else {
        AXZ_LIN(int16_t{1}, number, 0.0f);
    }
    if (option(1)) {
        int16_t n = 0;
        float off = 0.0f;
        // 11 starts the walk through the table, 12 goes on, and -1 ends it.
        for (ZEITAB(int16_t{11}, n, off); n != -1; ZEITAB(int16_t{12}, n, off))
            if (n == number) AXZ_LIN(int16_t{1}, n, off);
    }
}
