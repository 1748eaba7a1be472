// Symbol lines: the elements of a macro-line definition laid out along a
// stretch of a line. Dashes with cross strokes, walls of two parallels and
// rows of symbols are drawn along parallels of the line through the host's
// pen routine (CALL_TPLOTZ) and figure routine (CALL_LIN_SYMZ).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "present_internal.h"
#include "sitelib/linedraw.h"
#include "sitelib/messages.h"
#include "sitelib/objdraw.h"
#include "sitelib/session.h"
#include "velk/le.h"
#include "velk/ptv.h"

namespace sitelib::present {
namespace {

constexpr int16_t kTxtNoFile = 2506, kTxtNotFound = 2507, kTxtReadError = 2508;
constexpr int16_t kFileMissing = -3, kWallError = 94;
constexpr double kNoInterval = 1e10;
constexpr int kMaxFigurePoints = 4;

// The figure placed by SYM_LINZ_STD: a symbol, or a few points.
struct Figure {
    int16_t symbol = 0;
    float size = 1.0f, cosine = 1.0f, sine = 0.0f;
    int16_t name_length = 0;
    char name[sitelib::kMacroObjectName] = {};  // the first name_length characters count
    int count = 0;
    double along[kMaxFigurePoints] = {}, across[kMaxFigurePoints] = {};
    int16_t pen[kMaxFigurePoints] = {};
};

struct State {
    bool off = false;      // symbol lines switched off after a failed load
    bool announce = true;  // message 2507 not yet shown
    Figure figure;
};
State& state() {
    static State s;
    return s;
}

void pen(double x, double y, int16_t p) {
    double px = x, py = y;
    int16_t pp = p;
    CALL_TPLOTZ(&px, &py, &pp);
}

void place(double x, double y, double ux, double uy) {
    double px = x, py = y, dx = ux, dy = uy;
    CALL_LIN_SYMZ(&px, &py, &dx, &dy);
}

// The stretch as a polygon with its stations.
struct Stretch {
    std::vector<double> x, y, s;  // points and their stations
    std::vector<double> ux, uy;   // direction of segment j (j < n - 1)
    double length = 0;
};

Stretch make_stretch(const LineWork& work, const double* points, int first, int last) {
    Stretch st;
    const int from = work.element_end[first - 1], to = work.element_end[last - 1];
    if (from < 1 || to < from || to > kPolygonBufferPoints) return st;
    double px = 1.0, py = 0.0, total = 0;
    for (int i = from; i <= to; ++i) {
        const double x = points[2 * (i - 1)], y = points[2 * (i - 1) + 1];
        if (!st.x.empty()) {
            const double dx = x - st.x.back(), dy = y - st.y.back(), d = std::hypot(dx, dy);
            if (d >= 0.001) px = dx / d, py = dy / d;
            st.ux.push_back(px);
            st.uy.push_back(py);
            total += d;
        }
        st.x.push_back(x);
        st.y.push_back(y);
        st.s.push_back(total);
    }
    // Short segments at the start take the direction of the first long one.
    size_t lead = 0;
    while (lead < st.ux.size() && st.s[lead + 1] - st.s[lead] < 0.001) ++lead;
    for (size_t j = 0; j < lead && lead < st.ux.size(); ++j) st.ux[j] = st.ux[lead], st.uy[j] = st.uy[lead];
    st.length = total;
    return st;
}

// A parallel of the stretch at an offset; requests by station.
class Parallel {
  public:
    Parallel(const Stretch& st, double offset) : st_(st), o_(offset) {
        const size_t m = st.ux.size();
        jx_.assign(m + 1, 0);
        jy_.assign(m + 1, 0);
        for (size_t j = 0; j <= m; ++j) {
            if (m == 0) break;
            const size_t a = j == 0 ? 0 : j - 1, b = j == m ? m - 1 : j;
            const double ax = st.ux[a], ay = st.uy[a], bx = st.ux[b], by = st.uy[b];
            const double cross = ax * by - ay * bx;
            if (j > 0 && j < m && o_ != 0.0 && std::fabs(cross) > 0.0001) {
                // The mitre: the shifted lines of segments a and b meet.
                const double p1x = st.x[j] + o_ * ay, p1y = st.y[j] - o_ * ax;
                const double p2x = st.x[j] + o_ * by, p2y = st.y[j] - o_ * bx;
                const double t = ((p2x - p1x) * by - (p2y - p1y) * bx) / cross;
                jx_[j] = p1x + t * ax;
                jy_[j] = p1y + t * ay;
            } else {
                jx_[j] = st.x[j] + o_ * by;
                jy_[j] = st.y[j] - o_ * bx;
            }
        }
    }
    // The point at a station on the shifted copy of its base segment.
    void at(double s, size_t& j, double& x, double& y) const {
        const size_t m = st_.ux.size();
        // Requests come in increasing order: the walk goes on from the last
        // segment, and starts anew for a smaller station.
        j = s >= s_ ? seg_ : 0;
        while (j + 1 < m && s > st_.s[j + 1]) ++j;
        const double d = s - st_.s[j];
        x = st_.x[j] + d * st_.ux[j] + o_ * st_.uy[j];
        y = st_.y[j] + d * st_.uy[j] - o_ * st_.ux[j];
    }
    void move(double s) {
        if (st_.ux.empty()) return;
        double x, y;
        at(s, seg_, x, y);
        pen(x, y, 0);
        s_ = s;
    }
    void draw(double s) {
        if (st_.ux.empty()) return;
        if (s < s_) move(s);
        size_t j;
        double x, y;
        at(s, j, x, y);
        for (size_t k = seg_ + 1; k <= j; ++k) pen(jx_[k], jy_[k], 1);
        pen(x, y, 1);
        seg_ = j;
        s_ = s;
    }
    // The figure at a station, unless there the mitre cut the segment away.
    void figure(double s) {
        if (st_.ux.empty()) return;
        size_t j;
        double x, y;
        at(s, j, x, y);
        const double ux = st_.ux[j], uy = st_.uy[j];
        const double ax = st_.x[j] + o_ * uy, ay = st_.y[j] - o_ * ux;
        const double t = (x - ax) * ux + (y - ay) * uy;
        const double t0 = (jx_[j] - ax) * ux + (jy_[j] - ay) * uy;
        const double t1 = (jx_[j + 1] - ax) * ux + (jy_[j + 1] - ay) * uy;
        const bool cut = t < t0 || t > t1;
        const bool near =
            std::hypot(x - jx_[j], y - jy_[j]) < 0.0001 || std::hypot(x - jx_[j + 1], y - jy_[j + 1]) < 0.0001;
        seg_ = j;
        s_ = s;
        if (cut && !near) return;
        place(x, y, ux, uy);
    }

  private:
    const Stretch& st_;
    double o_;
    std::vector<double> jx_, jy_;
    size_t seg_ = 0;
    double s_ = 0;
};

// A cross stroke across the line from offset a (moved to) to offset b.
void stroke_figure(double a, double b) {
    Figure& f = state().figure;
    f = Figure{};
    f.count = 2;
    f.across[0] = a, f.pen[0] = 0;
    f.across[1] = b, f.pen[1] = 1;
}

// Dashes of the pattern along the parallel at o in mode m.
void dashes(const Stretch& st, const std::vector<double>& p, double o, int mode) {
    double cycle = 0;
    for (size_t i = 1; i < p.size(); ++i) cycle += p[i];
    // A pattern that adds up to nothing would never advance, and one far
    // below a millimetre would step on for ages: neither draws, as with the
    // intervals of walls and rows.
    if (p.size() < 2 || !(cycle >= 0.001) || !std::isfinite(cycle)) return;
    const double length = st.length;
    Parallel line(st, o);
    double a = p[0];
    size_t d = 1;
    while (a <= length) {
        const double b = a + p[d];
        const double lo = std::max(a, 0.0), hi = std::min(b, length);
        if (hi > lo) {
            switch (mode) {
                case 0:
                    line.move(lo);
                    line.draw(hi);
                    break;
                case -2:
                    line.figure(lo);
                    line.move(lo);
                    line.draw(hi);
                    line.figure(hi);
                    break;
                case -1: {
                    line.figure(lo);
                    line.draw(hi);
                    // The bracket closes from line 1 back up to line 2.
                    const Figure keep = state().figure;
                    Figure& f = state().figure;
                    f.count = 1;
                    f.across[0] = keep.across[0];
                    f.pen[0] = 1;
                    line.figure(hi);
                    state().figure = keep;
                    break;
                }
                default:
                    line.figure(lo);
                    line.figure(hi);
                    break;
            }
        }
        const double next = b + p[d + 1];
        if (!(next > a)) return;  // rounding no longer moves on
        a = next;
        d = d + 2 < p.size() ? d + 2 : 1;
    }
}

// Items every interval i along the parallel at o with gaps g; the figure
// mode m: a symbol number, -1 the cross strokes, 0 none.
void items(const Stretch& st, double interval, double g, double o, int m) {
    const double length = st.length;
    Parallel line(st, o);
    const bool lines = g < interval;
    const bool none = interval >= kNoInterval;
    const double h = lines && !none ? g / 2 : 0.0;
    double s = none ? 0.0 : interval / 2 - h;
    double from = 0;
    for (;;) {
        if (lines) {
            const double to = m < 1 && h == 0.0 ? length : std::min(s - h, length);
            if (to > from) {
                line.move(from);
                line.draw(to);
            }
        }
        from = s + h;
        if (none) return;
        const double previous = s;
        s += interval;
        if (!(s > previous)) return;
        if (m != 0 && previous > 0.0 && previous <= length) line.figure(previous);
        if (!(s - h < length)) break;
    }
    if (lines && length > from) {
        line.move(from);
        line.draw(length);
    }
}

float f32(const uint8_t* e, int at) { return velk::get_f32(e + at); }

void whole(const Stretch& st, double o) {
    Parallel line(st, o);
    line.move(0.0);
    line.draw(st.length);
}

// One element; false when the drawing must end (status set).
bool draw_element(const uint8_t* e, const Stretch& st, double fl, double fw, int16_t& status, bool& drawn) {
    const int16_t code = velk::get_i16(e);
    const int16_t flags = velk::get_i16(e + 4);
    switch (code) {
        case kMacroDashes: {
            const int n = std::clamp<int>(velk::get_i16(e + 18), 0, 11);
            std::vector<double> p;
            for (int i = 0; i < n; ++i) p.push_back(fl * f32(e, 20 + 4 * i));
            const double o1 = fw * f32(e, 6), o2 = fw * f32(e, 10);
            stroke_figure(o1, o2);
            int mode = (flags & 1) != 0 ? -2 : 0;
            if ((flags & 2) != 0) {
                if (mode < 0) {
                    mode = -1;
                    stroke_figure(o2 - o1, 0.0);
                }
                dashes(st, p, o1, mode);
                mode = 0;
            }
            if ((flags & 4) != 0) dashes(st, p, o2, 0);
            if ((flags & 8) != 0) {
                stroke_figure(o1, o2);
                dashes(st, p, 0.0, mode);
                mode = 0;
            }
            if ((flags & 16) != 0) dashes(st, p, (o1 + o2) / 2, 0);
            if (mode < 0) dashes(st, p, 0.0, -99);
            drawn = true;
            return true;
        }
        case kMacroWall: {
            if (std::fabs(f32(e, 6) - f32(e, 10)) < 0.001) {
                status = 2;
                return false;
            }
            const double o1 = fw * f32(e, 6), o2 = fw * f32(e, 10), interval = fl * f32(e, 14);
            if ((flags & 1) != 0) whole(st, o1);
            if ((flags & 2) != 0) whole(st, o2);
            if (interval > 0.001 && (flags & 4) != 0) {
                stroke_figure(o1, o2);
                items(st, interval, interval, 0.0, -1);
            }
            drawn = true;
            return true;
        }
        case kMacroSymbol:
        case kMacroObject: {
            Figure& f = state().figure;
            f = Figure{};
            f.symbol = velk::get_i16(e + 30);
            if (code == kMacroObject) {
                // The object is the host's to draw: it needs its name.
                f.name_length = std::clamp<int16_t>(velk::get_i16(e + 32), 0, sitelib::kMacroObjectName);
                std::memcpy(f.name, e + 34, sitelib::kMacroObjectName);
            }
            float scale = f32(e, 22);
            if (scale < 0.01f) scale = 1.0f;
            f.size = TRA_SKAL(static_cast<float>(std::fabs(fw) * scale));
            const float angle = f32(e, 26);
            f.cosine = std::cos(angle);
            f.sine = std::sin(angle);
            const double spacing = fw * f32(e, 6), gap = fw * f32(e, 18);
            double interval = fl * f32(e, 14);
            if (interval < 0.001) {
                interval = kNoInterval;
                f.symbol = 0;
            }
            const int16_t rows = flags;
            const int n = std::max(1, std::abs(static_cast<int>(rows)));
            const int sides = rows < 0 ? 2 : 1;
            const int16_t symbol = f.symbol;
            for (int side = 0; side < sides; ++side)
                for (int r = 1; r <= n; ++r) items(st, interval, gap, (side == 0 ? 1 : -1) * r * spacing, symbol);
            drawn = true;
            return true;
        }
        default: return false;  // an unknown keyword ends the drawing
    }
}

// The message of a failed load or read: 2508 for a format error with its
// line, 2506 for a missing file; true when one was shown.
bool load_message(int32_t result, int16_t line) {
    if (result == kFileMissing) {
        FEHLANZ(int16_t{0}, kTxtNoFile, int16_t{2});
        return true;
    }
    if (result < kFileMissing && line > 0) {
        PTV_EIN(kTxtReadError);  // both lines of the message
        PTVI2(line);
        PTVI4(-result);
        FEHLANZ(int16_t{0}, int16_t{-1}, int16_t{2});
        return true;
    }
    return false;
}

}  // namespace
}  // namespace sitelib::present

using namespace sitelib::present;

const sitelib::SymbolLineFigure& sitelib::symbol_line_figure() {
    static SymbolLineFigure shown;
    const Figure& f = state().figure;
    shown.symbol = f.symbol;
    shown.size = f.size;
    shown.cosine = f.cosine;
    shown.sine = f.sine;
    shown.name_length = f.name_length;
    std::memset(shown.name, ' ', sizeof shown.name);
    std::memcpy(shown.name, f.name,
                static_cast<size_t>(std::clamp<int16_t>(f.name_length, 0, sitelib::kMacroObjectName)));
    return shown;
}

void sitelib::symbol_lines_reset() {
    state() = State{};
    if (const int16_t h = library_symbol_object(); h > 0) SYMLIN_LOE(h);
}

void SYM_LINZ_WC(const char* name, int32_t name_len, const int16_t& first, const int16_t& last,
                 const float& length_factor, const float& width_factor, const sitelib::LineWork& work,
                 const double* points, int16_t& status) {
    State& s = state();
    if (s.off) return;
    std::string n(8, ' ');
    if (name != nullptr)
        n.replace(0, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 8)), name,
                  static_cast<size_t>(std::clamp<int32_t>(name_len, 0, 8)));
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int16_t handle = sitelib::symbol_line_object();
    int16_t line = 0;
    const int16_t checked = SYMLIN_PRF(int16_t{0}, handle, line);
    bool drawn = false;
    if (checked != 0) {
        s.off = true;
        status = 2;
        if (load_message(checked, line)) return;
    } else {
        // A name that is not defined draws nothing: the user is told once,
        // as for a definition that draws nothing.
        if (SYMLIN_SU(int16_t{0}, handle, n.data(), 8) == 0) {
            status = 0;
            const int count = std::clamp<int>(work.element_count, 0, sitelib::kLineElements);
            if (points == nullptr || first < 1 || last < first || last > count) {
                status = 1;
                return;
            }
            const Stretch st = make_stretch(work, points, first, last);
            int16_t mode = 1;
            int16_t at_line = 0;
            uint8_t e[sitelib::kMacroElementSize];
            for (;;) {
                const int16_t r = SYMLIN_LES(mode, handle, e);
                if (r == 1) break;
                if (r < 0) {
                    status = 2;
                    if (load_message(r, at_line)) return;
                    break;
                }
                at_line = velk::get_i16(e + 2);
                if (st.ux.empty()) continue;
                if (!draw_element(e, st, length_factor, width_factor, status, drawn)) {
                    if (status == 2) return;
                    break;
                }
            }
        }
    }
    if (drawn) return;
    status = 1;
    if (s.announce) {
        s.announce = false;
        PTVEIN(kTxtNotFound);
        PTVTXT(n.data(), 8, int16_t{8});
        FEHLANZ(int16_t{0}, int16_t{-1}, int16_t{2});
    }
    CEDCLR();
}

void SYM_LINZ_STD(const double& x, const double& y, const double& ux, const double& uy) {
    const Figure& f = state().figure;
    if (f.symbol == 0) {
        for (int k = 0; k < std::min(f.count, kMaxFigurePoints); ++k)
            pen(x + f.along[k] * ux + f.across[k] * uy, y + f.along[k] * uy - f.across[k] * ux, f.pen[k]);
        return;
    }
    if (f.symbol == sitelib::kObjectFigure) return;
    float gx = 0, gy = 0, rx = 0, ry = 0;
    TKO_TRAZ32(x, y, gx, gy);
    TWI_TRAZ(static_cast<float>(ux), static_cast<float>(uy), rx, ry);
    const float c = rx * f.cosine - ry * f.sine, sn = rx * f.sine + ry * f.cosine;
    GR_SYMBOL(f.symbol, gx, gy, f.size, f.size, c, sn);
}
