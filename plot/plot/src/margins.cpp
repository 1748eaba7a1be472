// Drawing margins: the margin table, margin instances and their sheet
// computations, and the frames with fold marks they draw into a plot.
#include "plot/margins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "block/stb.h"
#include "cad/cad.h"
#include "filesys/project.h"
#include "penfont/penfont.h"
#include "platform/files.h"
#include "plot/plot.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/choice.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/menus.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace {

constexpr int16_t kNotFound = -601;
constexpr int16_t kNoTable = -602;
constexpr int16_t kBadVersion = -603;
constexpr int16_t kTooSmall = -611;
constexpr int16_t kSmallerThanFixed = -612;
constexpr int16_t kRefused = -1;  // memory refused
constexpr int16_t kTableVersion = 701;
constexpr int16_t kRecordLength = 126;
// "Rand # gezeichnet"
constexpr int16_t kTxtDrawn = 1530;
constexpr int16_t kTxtNotShown = 23953;
// "Es sind noch keine Zeichnungsränder definiert!"
constexpr int16_t kTxtNoMargins = 1529;
constexpr int16_t kTxtNotStored = 23952;
// The list of margins: name and description.
constexpr int16_t kListLayout = 1528;
// The table editor's layout and its own menu entry "Grafik".
constexpr int16_t kEditLayout = 1510, kEditEntries = 1520;
// The preview: the menu code and the key that do it; the print entry it replaces.
constexpr int16_t kCodePreview = 273, kKeyPreview = 10001, kCodePrint = 2000, kCodeChange = 3001;
constexpr int16_t kPenInnerOffset = 106, kPenOuterOffset = 108, kPenInnerColumn = 17, kPenOuterColumn = 18;
constexpr char kTable[] = "RAENDER.STB";
// The value lists of the minimum sizes and steps: column, record offset and
// text (24-character entries, the value in their first six).
struct ValueList {
    int16_t column, offset, text;
};
constexpr ValueList kValueLists[] = {{12, 86, 1516}, {13, 90, 1517}, {14, 94, 1518}, {15, 98, 1519}};
constexpr int16_t kValueEntry = 24, kRealWidth = 6, kRealDecimals = 2;
// "-RÄNDER-" in code page 850.
constexpr char kInstanceName[] =
    "-R\x8e"
    "NDER-";

#pragma pack(push, 1)
struct MarginRecord {
    char name[10];
    char description[40];
    float left, right, top, bottom;
    float free_left, free_right, free_top, free_bottom;
    float stamp;
    float min_width, min_height;
    float step_width, step_height;
    int16_t reserved;
    int16_t fold;
    int16_t pen_inner;
    int16_t pen_outer;
    char reserved2[16];
};
struct Instance {
    screen::PozHeader head;
    char name[10];
    MarginRecord margin;
    float origin[2];
    float sheet[2];
    float sums[2];
    float drawing[2];
    float scale;
};
#pragma pack(pop)
static_assert(sizeof(MarginRecord) == kRecordLength, "stored as a 126-byte record");
static_assert(sizeof(Instance) == 182, "a 182-byte registry object");

int16_t open_table();

// The table the editor runs on: STB_AUF hands every opener of the file the
// same object, so a lookup during the editing (a preview) must not store
// and delete it under the editor.
int16_t g_editing = 0;
void close_table(int16_t h) {
    // lookups only, unchanged: nothing to lose
    if (h != g_editing) (void)STB_ZU(int16_t{0}, h);
}
void load(Instance& in, const MarginRecord& m);

// Message 1040 (a: the record number) loads that record of the margin table:
// sheet size, sums and drawing size follow it.
constexpr int16_t kMsgLoad = 1040;
int32_t instance_handler(const int16_t& message, void* record, void* a, void* /*b*/) {
    if (message != kMsgLoad || record == nullptr || a == nullptr) return 0;
    int16_t number = 0;
    std::memcpy(&number, a, sizeof number);
    const int16_t h = open_table();
    if (h < 0) return h;
    MarginRecord m{};
    const int16_t rc = number > 0 ? STB_LES(h, number, velk::to_addr(&m)) : kNotFound;
    close_table(h);
    if (rc < 0) return rc;
    load(*static_cast<Instance*>(record), m);
    return 0;
}

// The table of the project, else that of the central system project.
// Memory refused on the way answers -1 with the table closed again.
int16_t open_table() {
    int16_t h = 0;
    try {
        char buf[260];
        std::string name = kTable;
        std::memset(buf, ' ', sizeof buf);
        int16_t n = PROJPFAD(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), buf, sizeof buf);
        if (n <= 0) {
            std::memset(buf, ' ', sizeof buf);
            n = CPROJEKT(int16_t{1}, name.data(), static_cast<int32_t>(name.size()), buf, sizeof buf);
        }
        if (n <= 0) return kNoTable;
        std::string path = velk::field_string(buf, std::min<int32_t>(n, sizeof buf));
        h = STB_AUF(int16_t{0}, path.data(), static_cast<int32_t>(path.size()));
        // A table that is there but does not open (held, damaged) is no missing
        // one: the editor must not create an empty table over it.
        if (h <= 0) return kBadVersion;
        const int16_t appendix_length = STB_INFO(h, int16_t{8});
        std::vector<int16_t> appendix(static_cast<size_t>(std::max<int16_t>(appendix_length, 2) + 1) / 2 + 1, 0);
        if (appendix_length < 2 || STB_INFO(h, int16_t{3}) != kRecordLength ||
            STB_AHLES(h, velk::to_addr(appendix.data())) < 0 || appendix[0] != kTableVersion) {
            close_table(h);
            return kBadVersion;
        }
        return h;
    } catch (const std::bad_alloc&) {
        if (h > 0) close_table(h);
        return kRefused;
    }
}

Instance* instance(int16_t handle) {
    int16_t h = handle;
    if (h == 0) h = POZ_HAND(int16_t{0}, kInstanceName, sizeof kInstanceName, int16_t{0});
    velk::addr32_t a = 0;
    if (h <= 0 || POZ_ZEIG(h, a) != 0 || a == 0) return nullptr;
    auto* in = velk::from_addr<Instance>(a);
    if (in->head.handler != velk::to_addr(reinterpret_cast<const void*>(&instance_handler))) return nullptr;
    return in;
}

void load(Instance& in, const MarginRecord& m) {
    in.margin = m;
    in.sheet[0] = m.min_width;
    in.sheet[1] = m.min_height;
    in.sums[0] = m.left + m.right + m.free_left + m.free_right + m.stamp;
    in.sums[1] = m.bottom + m.top + m.free_bottom + m.free_top;
    in.drawing[0] = in.sheet[0] - in.sums[0];
    in.drawing[1] = in.sheet[1] - in.sums[1];
}

struct Logo {
    int16_t pen = -1;
    int16_t symbol = 82;
    float size = 0.2f;
};

Logo logo() {
    uint8_t rec[20] = {};
    Logo l;
    if (CNFLES(int16_t{2}, int16_t{20110}, rec, int16_t{20}) < 10) return l;
    int16_t version;
    std::memcpy(&version, rec, 2);
    if (version < 700) return l;
    std::memcpy(&l.pen, rec + 2, 2);
    std::memcpy(&l.symbol, rec + 4, 2);
    std::memcpy(&l.size, rec + 6, 4);
    return l;
}

void line(double x1, double y1, double x2, double y2) {
    PPLOT(static_cast<float>(x1), static_cast<float>(y1), int16_t{0});
    PPLOT(static_cast<float>(x2), static_cast<float>(y2), int16_t{1});
}

void frame(double x1, double y1, double x2, double y2) {
    PPLOT(static_cast<float>(x1), static_cast<float>(y1), int16_t{0});
    PPLOT(static_cast<float>(x2), static_cast<float>(y1), int16_t{1});
    PPLOT(static_cast<float>(x2), static_cast<float>(y2), int16_t{1});
    PPLOT(static_cast<float>(x1), static_cast<float>(y2), int16_t{1});
    PPLOT(static_cast<float>(x1), static_cast<float>(y1), int16_t{1});
}

// The screen colour of a pen from the current pen table; without one (no
// pen manager yet, or no table found) the pen number stands for its colour.
int16_t colour_of(int16_t pen) { return PEN_HAND(int16_t{2}) > 0 ? GET_STF_FARB(pen) : pen; }

// Draws into the plot, or onto the active graphics window in the colour
// the current pen table gives the pen.
struct Drawer {
    bool screen = false;
    void pen(int16_t p) const {
        if (screen)
            GRATTR(int16_t{-1}, int16_t{-1}, colour_of(p));
        else
            PSTIFT(p);
    }
    void style(int16_t s) const {
        if (screen) GRATTR(int16_t{-1}, s, int16_t{-1});
    }
    void line(double x1, double y1, double x2, double y2) const {
        if (!screen) return ::line(x1, y1, x2, y2);
        SPLOT(static_cast<float>(x1), static_cast<float>(y1), int16_t{0});
        SPLOT(static_cast<float>(x2), static_cast<float>(y2), int16_t{1});
    }
    void frame(double x1, double y1, double x2, double y2) const {
        if (!screen) return ::frame(x1, y1, x2, y2);
        line(x1, y1, x2, y1);
        line(x2, y1, x2, y2);
        line(x2, y2, x1, y2);
        line(x1, y2, x1, y1);
    }
    void symbol(int16_t number, double x, double y, float size) const {
        const float one = 1, zero = 0, px = static_cast<float>(x), py = static_cast<float>(y);
        if (screen)
            GR_SYMBOL(number, px, py, size, size, one, zero);
        else
            PSYMB2(number, px, py, size, size, one, zero);
    }
};

void draw_logo(const Drawer& d, const Logo& l, int16_t outer, double right_x, double y) {
    const int16_t pen = l.pen < 0 ? outer : l.pen;
    if (l.symbol <= 0 || pen <= 0) return;
    d.pen(pen);
    d.symbol(l.symbol, right_x - 5.4 * l.size, y + 0.5 * (0.5 - l.size), l.size);
}

void draw_logo(const Logo& l, int16_t outer, double right_x, double y) {
    const int16_t pen = l.pen < 0 ? outer : l.pen;
    if (l.symbol <= 0 || pen <= 0) return;
    PSTIFT(pen);
    const float size = l.size;
    const float one = 1, zero = 0;
    PSYMB2(l.symbol, static_cast<float>(right_x - 5.4 * size), static_cast<float>(y + 0.5 * (0.5 - size)), size, size,
           one, zero);
}

// Ticks of the horizontal folds on the left edge, drawn to the right.
void horizontal_ticks(const Drawer& d, double x, double y, double h) {
    for (int i = static_cast<int>(std::trunc((h - 0.5) / 29.7)); i >= 1; --i)
        d.line(x, y + i * 29.7, x + 0.5, y + i * 29.7);
    if (h > 28.7) d.line(x, y + 14.85, x + 1.0, y + 14.85);
}

int16_t compute(int16_t mode, int16_t handle, float& a, float& b) {
    Instance* in = instance(handle);
    if (in == nullptr) return -1;
    const MarginRecord& m = in->margin;
    const float steps[2] = {m.step_width, m.step_height};
    const float minimum[2] = {m.min_width, m.min_height};
    const float lower_left[2] = {m.left + m.free_left, m.bottom + m.free_bottom};
    const auto out = [&](double x, double y) {
        a = static_cast<float>(x);
        b = static_cast<float>(y);
    };
    switch (mode) {
        case plot::kMarginFitSheet: {
            const float wanted[2] = {a, b};
            float sheet[2];
            for (int i = 0; i < 2; ++i) {
                if (steps[i] >= 0.1f) {
                    const double excess = wanted[i] + in->sums[i] - minimum[i];
                    double grown = minimum[i];
                    if (excess > 0) {
                        const double rest = std::fmod(excess, static_cast<double>(steps[i]));
                        grown += rest <= 0.1 ? excess : std::ceil(excess / steps[i]) * steps[i];
                    }
                    sheet[i] = static_cast<float>(grown);
                } else {
                    if (in->sheet[i] - in->sums[i] < wanted[i]) return kTooSmall;
                    sheet[i] = in->sheet[i];
                }
            }
            in->sheet[0] = sheet[0];
            in->sheet[1] = sheet[1];
            in->drawing[0] = wanted[0];
            in->drawing[1] = wanted[1];
            return 0;
        }
        case plot::kMarginFitDrawing: {
            if (in->drawing[0] < 0.1f || in->drawing[1] < 0.1f) return 0;
            const double scale =
                std::min((in->sheet[0] - in->sums[0]) / in->drawing[0], (in->sheet[1] - in->sums[1]) / in->drawing[1]);
            in->scale = static_cast<float>(scale);
            in->drawing[0] = static_cast<float>(in->drawing[0] * scale);
            in->drawing[1] = static_cast<float>(in->drawing[1] * scale);
            out(scale, 1);
            return 0;
        }
        case plot::kMarginSheetFromDrawing:
            in->sheet[0] = in->sums[0] + in->drawing[0];
            in->sheet[1] = in->sums[1] + in->drawing[1];
            return 0;
        case plot::kMarginSetOrigin:
            in->origin[0] = a;
            in->origin[1] = b;
            return 0;
        case plot::kMarginCentre:
            for (int i = 0; i < 2; ++i)
                in->origin[i] =
                    static_cast<float>(-lower_left[i] - 0.5 * (in->sheet[i] - in->sums[i] - in->drawing[i]));
            return 0;
        case plot::kMarginSetSheet: {
            const float wanted[2] = {a, b};
            float sheet[2];
            for (int i = 0; i < 2; ++i) {
                if (steps[i] >= 0.1f) {
                    const double excess = wanted[i] - minimum[i];
                    double grown = minimum[i];
                    if (excess > 0) {
                        const double rest = std::fmod(excess, static_cast<double>(steps[i]));
                        grown += rest <= 0.1 ? excess : std::floor(excess / steps[i]) * steps[i];
                    }
                    sheet[i] = static_cast<float>(grown);
                } else {
                    if (wanted[i] < in->sheet[i]) return kSmallerThanFixed;
                    sheet[i] = in->sheet[i];
                }
            }
            for (int i = 0; i < 2; ++i) {
                in->sheet[i] = sheet[i];
                in->drawing[i] = in->sheet[i] - in->sums[i];
            }
            return 0;
        }
        case plot::kMarginSheetSize: out(in->sheet[0], in->sheet[1]); return 0;
        case plot::kMarginDrawingCorner: out(lower_left[0] + in->origin[0], lower_left[1] + in->origin[1]); return 0;
        case plot::kMarginDrawingCornerOnSheet: out(lower_left[0], lower_left[1]); return 0;
        case plot::kMarginUsableSize: out(in->sheet[0] - in->sums[0], in->sheet[1] - in->sums[1]); return 0;
        case plot::kMarginCentredCorner:
        case plot::kMarginCentredCornerOnSheet: {
            double x = lower_left[0] + 0.5 * (in->sheet[0] - in->sums[0] - in->drawing[0]);
            double y = lower_left[1] + 0.5 * (in->sheet[1] - in->sums[1] - in->drawing[1]);
            if (mode == plot::kMarginCentredCorner) {
                x += in->origin[0];
                y += in->origin[1];
            }
            out(x, y);
            return 0;
        }
        case plot::kMarginDrawingSize: out(in->drawing[0], in->drawing[1]); return 0;
        case plot::kMarginStampCorner:
        case plot::kMarginStampCornerOnSheet: {
            double x = in->sheet[0] - m.right - m.stamp, y = m.bottom;
            if (mode == plot::kMarginStampCorner) {
                x += in->origin[0];
                y += in->origin[1];
            }
            out(x, y);
            return 0;
        }
        case plot::kMarginStampSize: out(m.stamp < 0.1f ? m.right : m.stamp, in->sheet[1] - m.top - m.bottom); return 0;
        case plot::kMarginFrameCorner: out(m.left + in->origin[0], m.bottom + in->origin[1]); return 0;
        case plot::kMarginFrameCornerOnSheet: out(m.left, m.bottom); return 0;
        case plot::kMarginFrameSize:
            out(in->sheet[0] - m.left - m.right - m.stamp, in->sheet[1] - m.bottom - m.top);
            return 0;
        case plot::kMarginOrigin: out(in->origin[0], in->origin[1]); return 0;
        case plot::kMarginUpperRight: out(in->origin[0] + in->sheet[0], in->origin[1] + in->sheet[1]); return 0;
        case plot::kMarginSteps: out(m.step_width, m.step_height); return 0;
        default: return 0;
    }
}

}  // namespace

namespace plot {

std::vector<double> fold_distances(int type, double width) {
    std::vector<double> d;
    if (type < 1 || type > 3) return d;
    const double p = type == 3 ? 18.5 : 19.0, strip = type == 3 ? 2.5 : 2.0;
    const double c = width - 21.0;
    if (c <= 0.1) return d;
    const double e = 0.5 * std::fmod(c, 2 * p);
    const int k = 2 * static_cast<int>(std::trunc(c / (2 * p))) - 1;
    if (k <= 0) return {strip + e, e};
    d.push_back(21.0);
    for (int i = 0; i < k && d.size() < 20; ++i) d.push_back(p);
    if (e >= 0.3) {
        const auto at = type == 1 ? d.end() : d.begin() + 1;
        d.insert(at, {e, e});
    } else {
        d[1] += e;
    }
    if (d.size() > 20) d.resize(20);
    return d;
}

}  // namespace plot

int16_t PLR_SUCH(const char* name, int32_t name_len) {
    const int16_t h = open_table();
    if (h < 0) return h;
    char key[10];
    velk::set_field(key, 10, velk::field_string(name, std::min<int32_t>(name_len, 10)));
    const int16_t n = STB_SUCH(h, velk::to_addr(key));
    close_table(h);
    return n > 0 ? n : kNotFound;
}

int16_t PLR_AUF(const int16_t& /*mode*/, const char* name, int32_t name_len) {
    const int16_t h = open_table();
    if (h < 0) return h;
    char key[10];
    velk::set_field(key, 10, velk::field_string(name, std::min<int32_t>(name_len, 10)));
    const int16_t n = STB_SUCH(h, velk::to_addr(key));
    MarginRecord m{};
    const int16_t rc = n > 0 ? STB_LES(h, n, velk::to_addr(&m)) : kNotFound;
    close_table(h);
    if (n <= 0) return kNotFound;
    if (rc < 0) return rc;
    const PozHandler handler = instance_handler;
    const int16_t object = POZ_NEU(int16_t{0}, handler, static_cast<int16_t>(screen::kPozNamed), int16_t{0},
                                   static_cast<int16_t>(sizeof(Instance)));
    velk::addr32_t a = 0;
    if (object <= 0) return object < 0 ? object : kRefused;
    if (POZ_ZEIG(object, a) != 0 || a == 0) {
        POZ_LOE(object);
        return kRefused;
    }
    auto* in = velk::from_addr<Instance>(a);
    std::memset(in->name, 0, sizeof(Instance) - sizeof in->head);
    std::memcpy(in->name, kInstanceName, sizeof kInstanceName);
    in->sheet[0] = in->sheet[1] = 2;
    in->sums[0] = in->sums[1] = 1;
    in->scale = 1;
    load(*in, m);
    return object;
}

int16_t PLR_RECH(const int16_t& mode, const int16_t& instance, float& a, float& b) {
    return compute(mode, instance, a, b);
}

int16_t PLR_PARA(const int16_t& mode, const int16_t& instance, float& a, float& b) {
    return compute(mode, instance, a, b);
}

int16_t PLR_PLOT(const int16_t& /*unused*/, const int16_t& handle, const int16_t& mode) {
    const Instance* in = instance(handle);
    if (in == nullptr) return -1;
    const Drawer d{mode == 1};
    const MarginRecord& m = in->margin;
    const double x0 = in->origin[0], y0 = in->origin[1], w = in->sheet[0], h = in->sheet[1];
    if (mode == 0) PSTRI(int16_t{0});
    if (d.screen) d.style(int16_t{0});
    if (m.pen_outer > 0) {
        d.pen(m.pen_outer);
        d.frame(x0, y0, x0 + w, y0 + h);
    }
    if (m.pen_inner > 0) {
        d.pen(m.pen_inner);
        d.frame(x0 + m.left, y0 + m.bottom, x0 + w - m.right, y0 + h - m.top);
        if (m.stamp > 0.001f) {
            const double sx = x0 + w - m.right - m.stamp;
            d.line(sx, y0 + m.bottom, sx, y0 + h - m.top);
        }
    }
    if (m.bottom == 0 || m.bottom > 0.49f) draw_logo(d, logo(), m.pen_outer, x0 + w - m.right, y0);
    if (d.screen) {
        // The drawing area's sides, where it keeps a free space.
        d.pen(m.pen_inner);
        d.style(int16_t{1});
        const double l = x0 + m.left + m.free_left, b = y0 + m.bottom + m.free_bottom;
        const double r = x0 + w - m.right - m.free_right - m.stamp, t = y0 + h - m.top - m.free_top;
        if (m.free_bottom > 0) d.line(l, b, r, b);
        if (m.free_right > 0) d.line(r, b, r, t);
        if (m.free_top > 0) d.line(r, t, l, t);
        if (m.free_left > 0) d.line(l, t, l, b);
        d.style(int16_t{0});
        d.pen(m.pen_inner);
    }
    // Fold marks take the pen set last in the plot, the inner pen's colour on the screen.
    const double up = m.bottom > 0 ? std::min(0.5, static_cast<double>(m.bottom)) : 0.5;
    const double down = m.top > 0 ? std::min(0.5, static_cast<double>(m.top)) : 0.5;
    double x = x0;
    for (const double step : plot::fold_distances(m.fold, w)) {
        x += step;
        d.line(x, y0, x, y0 + up);
        d.line(x, y0 + h, x, y0 + h - down);
    }
    if (m.fold >= 1 && m.fold <= 3) horizontal_ticks(d, x0, y0, h);
    return 0;
}

namespace {

// The preview itself; `h` and `window` hold what it opened until it is
// closed again, so that a refusal on the way closes only that.
void preview(const char* name, int32_t name_len, int16_t& h, int16_t& window) {
    h = PLR_AUF(int16_t{0}, name, name_len);
    if (h <= 0) return;
    float a = 60.0f, b = 50.0f;
    PLR_RECH(plot::kMarginFitSheet, h, a, b);
    float w = 0, ht = 0;
    PLR_RECH(plot::kMarginSheetSize, h, w, ht);
    // At most 80 x 30 cells and never more than the screen (a cell twice as
    // high as wide), shaped like the sheet; at row 2, column 2, or moved up
    // and left as far as it needs to fit.
    const int16_t screen_rows = BF_INFO(int16_t{101}), screen_columns = BF_INFO(int16_t{102});
    const double most_cols = std::clamp<double>(screen_columns, 10.0, 80.0);
    const double most_rows = std::clamp<double>(screen_rows, 5.0, 30.0);
    const double aspect = (w + 4.0) / (ht + 4.0);
    auto cols = static_cast<int16_t>(most_cols);
    const auto rows = static_cast<int16_t>(std::clamp(most_cols / aspect / 2.0, 5.0, most_rows));
    if (rows == static_cast<int16_t>(most_rows))
        cols = static_cast<int16_t>(std::clamp(2.0 * most_rows * aspect, 10.0, most_cols));
    const auto top = static_cast<int16_t>(std::clamp(screen_rows - rows, 0, 2));
    const auto left = static_cast<int16_t>(std::clamp(screen_columns - cols, 0, 2));
    const int16_t flags = 1, colour = 0, style = 0, record_flags = 0;
    const velk::addr32_t no_routine = 0;
    window = CADFNEU(flags, top, left, rows, cols, colour, style, record_flags, no_routine);
    bool drawn = false;
    if (window > 0) {
        CADINI(int16_t{0}, -2.0f, -2.0f, w + 2.0f, ht + 2.0f);
        drawn = PLR_PLOT(int16_t{0}, h, int16_t{1}) == 0;
    }
    POZ_LOE(h);
    h = 0;
    // "drawn" only for a margin that is on the screen.
    const std::string shown = velk::field_string(name, std::min<int32_t>(name_len, 10));
    const int16_t kind = 0, position = 0, text = drawn ? kTxtDrawn : kTxtNotShown;
    const auto length = static_cast<int16_t>(shown.size());
    const int16_t help = -1, object = 0;
    MLD_ALLG(kind, position, text, shown.c_str(), static_cast<int32_t>(shown.size()) + 1, length, help, object);
    // the preview's own window: nothing stored
    if (window > 0) (void)CADFZU(int16_t{0}, window);
    window = 0;
}

}  // namespace

// Memory refused on the way ends the preview: the instance and the window
// it opened are closed, nothing else (there is no answer to give).
void PLR_VORSCHAU(const char* name, int32_t name_len) {
    int16_t h = 0, window = 0;
    try {
        preview(name, name_len, h, window);
    } catch (const std::bad_alloc&) {
        if (h > 0) POZ_LOE(h);
        // the preview's own window: nothing stored
        if (window > 0) (void)CADFZU(int16_t{0}, window);
    }
}

int16_t PLR_LIST(const int16_t& /*mode*/, char* name, int32_t name_len) {
    const int16_t table = open_table();
    if (table < 0) {
        const int16_t kind = 0, position = 0, text = kTxtNoMargins, zero = 0, help = -1;
        MLD_ALLG(kind, position, text, "", 1, zero, help, zero);
        return table;
    }
    char key[10];
    velk::set_field(key, 10, velk::field_string(name, std::min<int32_t>(name_len, 10)));
    const int16_t at = STB_SUCH(table, velk::to_addr(key));
    int16_t row = at > 0 ? at : int16_t{1};
    int16_t rc = -1;
    if (STB_TED(int16_t{1}, table, kListLayout, row) == 13) {
        MarginRecord m{};
        if (row > 0 && STB_LES(table, row, velk::to_addr(&m)) >= 0) {
            velk::set_field(name, name_len, velk::field_string(m.name, 10));
            rc = 0;
        }
    }
    close_table(table);
    return rc;
}

int16_t PLR_INFO(const int16_t& key, const int16_t& /*unused*/) {
    if (key != 100) return 0;
    plat::FileInfo info{};
    return plat::file_info(kTable, info) == 0 ? int16_t{1} : int16_t{0};
}

void PLBRND(const int16_t& fold, const int16_t& pen_outer, const float& x, const float& y, const float& width,
            const float& height, const int16_t& pen_inner, const float& stamp_x, const float& stamp_y,
            const float& stamp_width, const float& stamp_height) {
    if (fold < 0) return;
    const bool din = fold > 100;
    const double p = din ? 19.0 : 18.5, strip = din ? 2.0 : 2.5;
    const int mode = din ? fold - 100 : fold;
    const double w = width, h = height;
    PSTIFT(pen_outer);
    frame(x, y, x + w, y + h);
    draw_logo(logo(), pen_outer, x + w - 0.5, y);
    PSTIFT(pen_outer);
    const double c = w - 21.0;
    const double e = 0.5 * std::fmod(c, 2 * p);
    const int k = 2 * static_cast<int>(std::trunc(c / (2 * p))) - 1;
    std::vector<double> d = k < 1 ? std::vector<double>{strip + e, e} : std::vector<double>{21.0, e, e};
    for (int i = 0; i < k && d.size() < 20; ++i) d.push_back(p);
    std::vector<double> at;
    double pos = x;
    for (const double step : d) at.push_back(pos += step);
    for (const double px : at) line(px, y, px, y + 0.5);
    for (auto it = at.rbegin(); it != at.rend(); ++it) line(*it, y + h, *it, y + h - 0.5);
    horizontal_ticks(Drawer{}, x, y, h);
    if (pen_inner <= 0) return;
    PSTIFT(pen_inner);
    if (mode == 1 || mode == 11) {
        frame(x + strip + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5);
        line(x + strip, y, x + strip, y + h);
        if (mode == 1) line(x + w - p, y + 0.5, x + w - p, y + h - 0.5);
    } else if (mode == 2 || mode == 3) {
        const double sx = x + stamp_x, sy = y + stamp_y, sr = sx + stamp_width, st = sy + stamp_height;
        frame(sx, sy, sr, st);
        if (mode == 3 && sr <= x + w - 10.0) {
            PPLOT(static_cast<float>(sr), static_cast<float>(sy), int16_t{0});
            PPLOT(static_cast<float>(x + w - 0.5), static_cast<float>(sy), int16_t{1});
            PPLOT(static_cast<float>(x + w - 0.5), static_cast<float>(st), int16_t{1});
            PPLOT(static_cast<float>(sr), static_cast<float>(st), int16_t{1});
        }
    }
}

void PLRAND(const int16_t& fold, const int16_t& pen_outer, const float& width, const float& height,
            const int16_t& pen_inner, const float& stamp_x, const float& stamp_y, const float& stamp_width,
            const float& stamp_height) {
    const float zero = 0;
    PLBRND(fold, pen_outer, zero, zero, width, height, pen_inner, stamp_x, stamp_y, stamp_width, stamp_height);
}

void BLATGR(const float& width, const float& height, float& sheet_width, float& sheet_height) {
    const bool din = (PRP_INFO(int16_t{0}) & 4) != 0;
    const double p = din ? 19.0 : 18.5;
    const int n = std::max(4, static_cast<int>(std::trunc(height / 7.425 + 1)));
    sheet_height = static_cast<float>(n * 7.425);
    const double t = width - 21.0;
    const int k = static_cast<int>(std::trunc(t / (2 * p)));
    if (k < 1) {
        sheet_width = static_cast<float>(21.0 + 2 * p);
        return;
    }
    double r = t - 2 * k * p;
    if (r < 0.5)
        r = 0;
    else if (r < 10)
        r = 10;
    sheet_width = static_cast<float>(21.0 + 2 * k * p + r);
}

void BDINGR(const float& width, const float& height, float& short_side, float& long_side) {
    // The sheet sizes are reals like the drawing's: a drawing of exactly a
    // DIN size compares equal to its sheet (29.7 as a double is below 29.7f).
    float s = 21.0f, l = 29.7f;
    for (int i = 0; i < 20 && (width > s || height > l); ++i) {
        const float old_short = s;
        s = l;
        l = 2 * old_short;
    }
    short_side = s;
    long_side = l;
}

namespace {

#pragma pack(push, 2)
struct EditCompanion {
    screen::PozHeader head;
    int16_t table;
    int16_t editor;
    int16_t row;
    int16_t given_up;  // "abbrechen" went through: the edits were thrown away
};
#pragma pack(pop)

int32_t to_editor(const EditCompanion& c, int16_t message, void* a, void* b) {
    return c.editor > 0 ? POZ_CALL(message, c.editor, a, b) : 0;
}

void preview_row(EditCompanion& c) {
    int32_t row = c.row;
    velk::addr32_t at = velk::to_addr(&row);
    int16_t zero = 0;
    to_editor(c, velk::table::kSrcCurrentRow, &at, &zero);
    MarginRecord m{};
    if (row < 1 || row > 32767 || STB_LES(c.table, static_cast<int16_t>(row), velk::to_addr(&m)) < 0) return;
    c.row = static_cast<int16_t>(row);
    PLR_VORSCHAU(m.name, sizeof m.name);
}

void tell_not_stored() {
    const int16_t kind = 0, position = 0, text = kTxtNotStored, zero = 0, help = -1;
    MLD_ALLG(kind, position, text, "", 1, zero, help, zero);
}

int32_t edit_companion(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(EditCompanion);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    auto& c = *static_cast<EditCompanion*>(record);
    switch (message) {
        case velk::stbedit::kMsgForward: c.editor = *static_cast<int16_t*>(a); return 0;
        case velk::stbedit::kMsgTable: c.table = *static_cast<int16_t*>(a); break;
        case velk::stbedit::kMsgCurrent: c.row = *static_cast<int16_t*>(a); break;
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            std::memcpy(&row, a, 4);
            c.row = static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
            break;
        }
        case velk::table::kSrcMenuHandle: {
            const int32_t r = to_editor(c, message, a, b);
            const int16_t menu = *static_cast<int16_t*>(a);
            // an entry not found leaves the bar as it is
            (void)PME_DEL(int16_t{0}, menu, kCodePrint);
            PME_BLOCK(int16_t{0}, menu, kCodeChange, kEditEntries);
            return r;
        }
        case velk::table::kSrcKey: {
            int16_t& key = *static_cast<int16_t*>(b);
            if (key == velk::stbedit::kCmdSave || key == velk::table::kCodeClose) {
                // Stored here first: the editor would take the save (or the
                // end) for done and clear its changed flag and renew its
                // backup whatever the store said. A table that could not be
                // stored (read-only, disk full) keeps the window and the
                // edits.
                if (STB_ZU(int16_t{1}, c.table) < 0) {
                    key = 0;
                    tell_not_stored();
                    return 0;
                }
                break;
            }
            if (key == velk::table::kCodeCancel) {
                // The editor keeps the key only when the user threw the
                // edits away (or had none): the table is then as stored.
                const int32_t r = to_editor(c, message, a, b);
                if (key == velk::table::kCodeCancel) c.given_up = 1;
                return r;
            }
            if (key != kCodePreview && key != kKeyPreview) break;
            // Used up here: the editor would take it for a command of its own.
            key = 0;
            preview_row(c);
            return velk::table::kRedrawAll;
        }
        default: break;
    }
    return to_editor(c, message, a, b);
}

// The project's table, created empty where none exists anywhere.
int16_t open_or_create_table() {
    const int16_t h = open_table();
    if (h != kNoTable) return h;
    const int16_t t =
        STB_NEU(int16_t{1}, kTable, sizeof kTable - 1, kRecordLength, int16_t{2}, int16_t{10}, int16_t{0}, int16_t{32});
    if (t <= 0) return kNoTable;
    int16_t appendix[16] = {kTableVersion};
    if (STB_AHSHR(t, velk::to_addr(appendix)) < 0) {
        // best effort: the table not made is answered
        (void)STB_ZU(int16_t{0}, t);
        (void)plat::file_delete(kTable);
        return kNoTable;
    }
    return t;
}

}  // namespace

int16_t PLR_EDIT(const int16_t& mode) {
    const int16_t table = open_or_create_table();
    if (table < 0) return table;
    LvsControl layout{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, kEditLayout, layout, size) != 0) {
        // nothing edited yet: nothing to lose
        (void)STB_ZU(int16_t{0}, table);
        return -1;
    }
    const int16_t zero = 0;
    // A frame pen of 0 leaves the frame out: the fields take it.
    const int16_t pen_or_none = 2;
    STB_TEDFLD(kPenInnerColumn, MAF_STIFT(pen_or_none, STB_TEDSZG(kPenInnerOffset, layout), zero), layout);
    STB_TEDFLD(kPenOuterColumn, MAF_STIFT(pen_or_none, STB_TEDSZG(kPenOuterOffset, layout), zero), layout);
    // The minimum sizes and the steps: real fields with their value lists.
    // The editor deletes the list fields with its columns; the real fields
    // inside them are ours.
    int16_t reals[std::size(kValueLists)] = {};
    for (size_t i = 0; i < std::size(kValueLists); ++i) {
        const ValueList& v = kValueLists[i];
        const int16_t real = EDT_REAL(zero, kRealWidth, kRealDecimals, int16_t{velk::edit::kEnabled | 0x0004},
                                      STB_TEDSZG(v.offset, layout), int16_t{4}, v.column);
        if (real <= 0) continue;
        const int16_t list = EDL_PTX(zero, v.text, kValueEntry, kRealWidth, uint16_t{0}, real, v.column);
        if (list <= 0) {
            POZ_LOE(real);
            continue;
        }
        reals[i] = real;
        STB_TEDFLD(v.column, list, layout);
    }
    g_editing = table;
    const PozHandler handler = edit_companion;
    const int16_t companion = POZ_NEU(zero, handler, zero, zero, int16_t{sizeof(EditCompanion)});
    int16_t result = -1;
    bool given_up = false;
    if (companion > 0) {
        velk::addr32_t at = 0;
        POZ_ZEIG(companion, at);
        auto* c = velk::from_addr<EditCompanion>(at);
        c->table = table;
        c->editor = 0;
        c->row = 1;
        c->given_up = 0;
        int16_t row = 1;
        result = STB_TEDZWO(mode, table, companion, layout, row);
        given_up = c->given_up != 0;
        POZ_LOE(companion);
    }
    for (const int16_t real : reals)
        if (real > 0) POZ_LOE(real);
    STB_TEDEND(layout);
    g_editing = 0;
    // Edits the user threw away need no store (a read-only table could
    // not take one); others the end could not store are told, not dropped
    // silently, and the handle goes all the same.
    if (given_up) {
        POZ_LOE(table);
    } else if (STB_ZU(int16_t{0}, table) < 0) {
        tell_not_stored();
        POZ_LOE(table);
        return -1;
    }
    return result;
}
