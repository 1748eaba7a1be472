// Measuring between two points and the orthogonal offsets of points from a
// base line.
#include "sitelib/measure.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/pdb.h"
#include "screen/keyfield.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "show_internal.h"
#include "sitelib/dispatch.h"
#include "sitelib/messages.h"
#include "sitelib/pointinfo.h"
#include "sitelib/pointsearch.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/texts.h"

namespace sitelib {

Measurement measure(double xs, double ys, double zs, double xt, double yt, double zt, bool same_number) {
    Measurement m;
    m.dx = xt - xs;
    m.dy = yt - ys;
    m.dz = zt - zs;
    m.horizontal = std::sqrt(m.dx * m.dx + m.dy * m.dy);
    m.slope = std::sqrt(m.horizontal * m.horizontal + m.dz * m.dz);
    m.direction = std::atan2(m.dy, m.dx);
    if (m.horizontal < 0.0001 && !same_number) {
        m.direction = 0;
        m.undefined_direction = true;
    }
    double dz = m.dz, s = m.horizontal;
    if (std::fabs(dz) < 0.00001) {
        m.no_height = true;
        m.dz = 0;
        dz = 0.0001;
    }
    if (s < 0.00001) s = 0.0001;
    m.ratio = s / dz;
    m.percent = dz / s * 100.0;
    return m;
}

std::string ratio_text(const Measurement& m) {
    if (m.no_height || std::fabs(m.ratio) >= 100000000.0) return std::string(12, '-');
    char t[32];
    std::snprintf(t, sizeof t, "%12.2f", m.ratio);
    return t;
}

std::string percent_text(const Measurement& m) {
    if (m.undefined_direction) return std::string(7, '-');
    char t[32];
    std::snprintf(t, sizeof t, "%12.2f", m.no_height ? 0.0 : m.percent);
    return t;
}

Offsets offsets(double xs, double ys, double xt, double yt, double x, double y) {
    Offsets o;
    const double dx = xt - xs, dy = yt - ys, length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0) return o;
    const double ux = dx / length, uy = dy / length;
    o.abscissa = ux * (x - xs) + uy * (y - ys);
    o.ordinate = uy * (x - xs) - ux * (y - ys);
    o.foot_x = xs + ux * o.abscissa;
    o.foot_y = ys + uy * o.abscissa;
    o.extension = o.abscissa < 0 ? 1 : o.abscissa > length ? 2 : 0;
    return o;
}

}  // namespace sitelib

namespace sitelib::interact {
namespace {

constexpr int16_t kStationPrompt = 2758, kTargetPrompt = 2759, kDataLine4 = 2762, kDataLine3 = 2763, kSamePoints = 2764,
                  kMeasureMask = 2765, kOffsetPrompt = 2767, kOffsetMask = 2768;
constexpr int16_t kOkRow = 4049, kMoreButtons[3] = {4050, 4051, 4052};
constexpr int16_t kKeyEnter = 10, kKeyEsc = 27;

struct Place {
    int16_t row = 4000, column = 1000;
};
Place g_place;

// A picked point, or a crosshair position with a blank number.
struct Picked {
    int32_t index = 0;
    char number[16];
    double x = 0, y = 0, z = 0;
    int16_t code = 0;
    int16_t marker = 0;
};

// Picks a point: true with a point or position, false with `code` left
// for the caller (-1: nothing chosen, repeat).
bool pick(int16_t flags, int16_t prompt, int16_t entry, int16_t& code, Picked& p) {
    code = entry;
    p = Picked{};
    std::memset(p.number, ' ', sizeof p.number);
    PKTSUXY(flags, prompt, p.index, code, p.x, p.y);
    if (code != entry) return false;
    if (p.index > 0) {
        int16_t attributes[14] = {}, status = 0;
        char remark[12];
        int32_t index = p.index;
        PKTRDI(int16_t{4}, index, p.number, 16, p.x, p.y, p.z, attributes, remark, 12, status);
        if (status == 0)
            p.code = attributes[4];
        else
            std::memset(p.number, ' ', sizeof p.number);
    }
    p.marker = KON_PUNKT(int16_t{0}, int16_t{3}, int8_t{20}, uint8_t{0}, p.x, p.y);
    return true;
}

bool blank(const char* number) {
    for (int i = 0; i < 16; ++i)
        if (number[i] != ' ') return false;
    return true;
}

int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

std::string fixed(double v, int width) {
    char t[64];
    std::snprintf(t, sizeof t, "%*.*f", width, static_cast<int>(decimals()), v);
    return t;
}

// The fields of one mask: display-only, bound in order, their variables kept
// alive until the mask is gone.
class Fields {
  public:
    // Bound to its mask once that is made: making the field store may be
    // refused, and then no mask is left behind.
    void attach(int16_t mask) { mask_ = mask; }
    bool failed() const { return failed_; }
    void text(const std::string& s, int16_t width) {
        texts_.push_back(s);
        texts_.back().resize(static_cast<size_t>(width), ' ');
        bind(EDT_TEXT(int16_t{0}, width, int16_t{0}, int16_t{0}, velk::to_addr(texts_.back().data()), width,
                      int16_t{0}));
    }
    void real(double v, int16_t width) {
        reals_.push_back(v);
        bind(
            EDT_REAL(int16_t{0}, width, decimals(), int16_t{0}, velk::to_addr(&reals_.back()), int16_t{8}, int16_t{0}));
    }
    void integer(int16_t v) {
        ints_.push_back(v);
        bind(EDT_INT(int16_t{0}, int16_t{4}, int16_t{0}, velk::to_addr(&ints_.back()), int16_t{2}, int16_t{0}));
    }
    void angle(double v) {
        reals_.push_back(v);
        bind(MAF_WINK(velk::datefields::kDisabled, velk::to_addr(&reals_.back()), int16_t{0}));
    }
    // The ">>>" button of a point, only for a point with a number.
    void more(int16_t text, bool shown) {
        const int16_t field = next_++;
        if (!shown) return;
        uint8_t entry[screen::kButtonEntrySize] = {};
        if (PTX_LESB(text, int16_t{0}, entry, static_cast<int16_t>(sizeof entry)) != screen::kButtonEntrySize) return;
        velk::put_le16(entry + 2, static_cast<uint16_t>(field));
        velk::put_le16(entry + 4, static_cast<uint16_t>(-1));
        MSK_FELD(int16_t{0x101}, velk::get_i16(entry), field, mask_);
        TASTDES(int16_t{0}, entry, int16_t{1});
    }
    void point(const Picked& p, int16_t button) {
        text(std::string(p.number, 16), 16);
        more(button, !blank(p.number));
        real(p.x, 12);
        real(p.y, 12);
        real(p.z, 10);
        integer(p.code);
    }

  private:
    void bind(int16_t handle) {
        const int16_t field = next_++;
        if (handle > 0)
            MSK_FELD(int16_t{1}, handle, field, mask_);
        else
            failed_ = true;
    }
    int16_t mask_ = 0;
    bool failed_ = false;
    int16_t next_ = 1;
    // Deques keep their elements in place while they grow.
    std::deque<std::string> texts_;
    std::deque<double> reals_;
    std::deque<int16_t> ints_;
};

// Shows a mask of the fields until Enter or Esc; its ">>>" keys show the
// points in the information window. `answer` takes the last answer of the
// mask input. False when the mask or one of its fields cannot be made.
// The mask of one display and the CAD menu's state around it, given back
// on every way out: a refusal while the fields are made or the mask runs
// leaves neither on the screen. Made after the fields' store, so that the
// fields' variables outlive the mask.
class ShownMask {
  public:
    explicit ShownMask(int16_t mask) : mask_(mask) {}
    ~ShownMask() {
        MSK_LOE(mask_);
        if (menu_) CAM_ANZEIG(int16_t{0});
    }
    void menu_shown() { menu_ = true; }
    ShownMask(const ShownMask&) = delete;
    ShownMask& operator=(const ShownMask&) = delete;

  private:
    int16_t mask_;
    bool menu_ = false;
};

template <typename Bind>
bool show(int16_t text, const std::vector<const Picked*>& points, int16_t& answer, Bind fields) {
    Fields f;
    const int16_t mask = MSK_NEU(uint16_t{7}, text, g_place.row, g_place.column, int32_t{0});
    if (mask < 0) return false;
    ShownMask shown(mask);
    f.attach(mask);
    fields(f);
    if (f.failed()) return false;
    int16_t rows = 0, columns = 0;
    MSK_BLOCK(text, rows, columns);
    TASTVERT(static_cast<int16_t>(rows - 1), int16_t{0}, columns, kOkRow, int16_t{15});
    if (CADINFO(int16_t{201}) == 1) {
        CAM_ANZEIG(int16_t{10});
        shown.menu_shown();
    }
    for (int guard = 0; guard < 10000; ++guard) {
        int16_t key = 0;
        const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
        answer = result;
        if (!velk::mask::accepted(result) || key == kKeyEnter || key == kKeyEsc) break;
        const int n = key - 10000;
        if (n < 1 || n > static_cast<int>(points.size())) break;
        const Picked& p = *points[static_cast<size_t>(n - 1)];
        char number[16];
        std::memcpy(number, p.number, sizeof number);
        int32_t reference = p.index;
        LP_PKTINF32(int16_t{0x71}, int32_t{0}, reference, number, 16);
    }
    g_place.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
    g_place.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
    return true;
}

// A menu code after a pick: true when the dialog goes on picking.
bool goes_on(int16_t& code) {
    if (code == -1) return true;
    if (code >= 10000 && code <= 10299) return ALLGPRO32(code) == 1;
    return false;
}

void delete_element(int16_t& element) {
    if (element > 0) KON_LOSCH(int16_t{1}, element);
    element = 0;
}

// The data line of a picked point in a message line, with the decimals of
// the project.
void data_line(int16_t line, const Picked& p) {
    CLRZEI(line);
    message_line(line, decimals() == 4 ? kDataLine4 : kDataLine3, [&p] {
        PTVTXT(p.number, 16, int16_t{16});
        PTVR8(p.x);
        PTVR8(p.y);
        PTVR8(p.z);
        PTVI2(p.code);
    });
}

// Station and target with the measuring mask; false when the dialog ends.
bool base_line(int16_t entry, int16_t& code, Picked& station, Picked& target, sitelib::Measurement& m) {
    for (;;) {
        if (!pick(9, kStationPrompt, entry, code, station)) {
            if (goes_on(code)) continue;
            return false;
        }
        data_line(0, station);
        break;
    }
    for (;;) {
        float gx = 0, gy = 0;
        LGR_LAG_GRA(station.x, station.y, gx, gy);
        CLZIEH(int16_t{1}, gx, gy, int16_t{4});
        const bool picked = pick(9, kTargetPrompt, entry, code, target);
        CLZIEH(int16_t{0}, gx, gy, int16_t{4});
        if (!picked) {
            if (goes_on(code)) continue;
            return false;
        }
        data_line(1, target);
        const bool same = std::memcmp(station.number, target.number, 16) == 0;
        m = sitelib::measure(station.x, station.y, station.z, target.x, target.y, target.z, same);
        // Two crosshair positions at one spot have the same (blank) number too.
        if (m.horizontal < 0.0001 && same && FEHLANZ(int16_t{0}, kSamePoints, int16_t{1}) == 1) {
            delete_element(target.marker);
            continue;
        }
        break;
    }
    KON_LINIE(int16_t{0}, station.x, station.y, target.x, target.y);
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
    return true;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

namespace {

void measuring(int16_t mode, int16_t& menu, int16_t& status) {
    const Frame frame;
    const int16_t entry = menu;
    for (;;) {
        Picked station, target;
        sitelib::Measurement m;
        int16_t code = entry;
        if (!base_line(entry, code, station, target, m)) {
            menu = code;
            break;
        }
        const std::vector<const Picked*> two = {&station, &target};
        const bool shown = show(kMeasureMask, two, status, [&](Fields& f) {
            f.point(station, kMoreButtons[0]);
            f.point(target, kMoreButtons[1]);
            f.text(fixed(m.horizontal, 12), 12);
            f.text(fixed(m.slope, 12), 12);
            f.angle(m.direction);
            f.text(fixed(m.dz, 12), 12);
            f.text(sitelib::ratio_text(m), 12);
            f.text(sitelib::percent_text(m), 12);
        });
        // A mask that cannot be shown ends the dialog; nothing was chosen.
        if (!shown) {
            menu = -1;
            return;
        }
        // What a measurement drew stays until the dialog ends.
        if (mode == 1) continue;
        // Offsets of points from the base line until another input.
        for (;;) {
            Picked p;
            if (!pick(0x209, kOffsetPrompt, entry, code, p)) {
                if (goes_on(code)) continue;
                menu = code;
                return;
            }
            const sitelib::Offsets o = sitelib::offsets(station.x, station.y, target.x, target.y, p.x, p.y);
            int16_t width = 0, style = 0;
            KON_GRATTR(int16_t{0}, width, style);
            int16_t drawing_width = 0, drawing_style = 1;
            KON_GRATTR(int16_t{1}, drawing_width, drawing_style);
            KON_LINIE(int16_t{0}, p.x, p.y, o.foot_x, o.foot_y);
            if (o.extension == 1) KON_LINIE(int16_t{0}, station.x, station.y, o.foot_x, o.foot_y);
            if (o.extension == 2) KON_LINIE(int16_t{0}, target.x, target.y, o.foot_x, o.foot_y);
            KON_GRATTR(int16_t{1}, width, style);
            const std::vector<const Picked*> three = {&station, &target, &p};
            const bool shown_point = show(kOffsetMask, three, status, [&](Fields& f) {
                f.point(station, kMoreButtons[0]);
                f.point(target, kMoreButtons[1]);
                f.point(p, kMoreButtons[2]);
                f.text(fixed(o.abscissa, 12), 12);
                f.text(fixed(o.ordinate, 12), 12);
            });
            delete_element(p.marker);  // its perpendicular stays until the end
            if (!shown_point) {
                menu = -1;
                return;
            }
        }
    }
}

}  // namespace

// A refusal on the way (memory for a field, a text or a list) ends the
// dialog as a mask that cannot be shown does: nothing chosen, the mask's
// failure as status, and the frame, the mask and the data lines given back.
void PKT_MESS(const int16_t& mode, int16_t& menu, int16_t& status) {
    if (mode != 1 && mode != 2) return;
    try {
        measuring(mode, menu, status);
    } catch (const std::exception&) {
        CLRZEI(int16_t{0});
        CLRZEI(int16_t{1});
        menu = -1;
        status = -1;
    }
}
