// The editor window of the sewer hosts: its size per host and screen, and
// the split of the screen between the editor and the graphics window.
#include "kanal/editor_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cad/cad.h"
#include "cad/menus.h"
#include "internal.h"
#include "kanal/frame.h"
#include "kanal/menus.h"
#include "recedit/editor.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/cnf.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/msgbox.h"
#include "velk/mask.h"

namespace {

constexpr int16_t kProject = 2;
constexpr int16_t kMaskSize = 9524, kTxtLoading = 9521, kTxtBadSize = 9523;
constexpr int16_t kDefaultRows = 12;

bool read_record(int16_t record, FEN_SETTINGS& s) {
    // Read with room to spare: a record of another length counts as absent.
    uint8_t b[64] = {};
    const int16_t got = CNFLES(kProject, record, b, int16_t{sizeof b});
    std::memset(&s, 0, sizeof s);
    if (got != static_cast<int16_t>(sizeof s)) return false;
    std::memcpy(&s, b, sizeof s);
    return true;
}

int16_t write_record(int16_t record, const FEN_SETTINGS& s) { return CNFSHR(kProject, record, &s, int16_t{sizeof s}); }

kanal::ScreenRows current_screen() { return kanal::screen_rows(GRATYP(int16_t{4}), GRATYP(int16_t{3})); }

FEN_SETTINGS with_height(const kanal::ScreenRows& s, int16_t height, float percent) {
    FEN_SETTINGS r{};
    r.height = height;
    r.rows_left = static_cast<int16_t>(s.highest - height);
    r.percent = percent;
    r.screen_rows = s.rows;
    return r;
}

bool fits(const kanal::ScreenRows& s, int16_t height) { return height >= kanal::kMinEditorRows && height <= s.highest; }

// The window the split took from the graphics, to give back at the end.
struct Split {
    int16_t window = 0, top = 0, left = 0, height = 0, width = 0;
    bool active = false;
};
Split& split() {
    static Split s;
    return s;
}

void set_redraw_mode(int16_t mode) {
    int16_t m = mode;
    POZ_NCALL(int16_t{1000}, "CADALL", 6, &m, nullptr);
}

// The graphics window gets its frame and the CAD menu back.
void give_back(Split& sp) {
    BFENAKT(int16_t{1}, sp.window);
    CAM_ANZEIG(int16_t{0});
    BFGROS(int16_t{1}, sp.window, sp.top, sp.left, sp.height, sp.width);
    sp.active = false;
}

}  // namespace

namespace kanal {

ScreenRows screen_rows(int16_t rows, int16_t columns) {
    ScreenRows s;
    s.rows = rows;
    s.columns = columns;
    s.highest = static_cast<int16_t>(rows - 2);
    s.usable = static_cast<int16_t>(rows - 6);
    s.default_percent = s.usable > 0 ? 100.0f * kDefaultRows / static_cast<float>(s.usable) : 100.0f;
    return s;
}

int16_t editor_height(const ScreenRows& s, float percent) {
    if (!std::isfinite(percent)) return 0;
    const double x = s.usable * static_cast<double>(percent) / 100.0;
    // Keep far-off percents inside 16 bits; they fail the size check anyway.
    const double whole = std::clamp(std::trunc(x), -1000.0, 1000.0);
    const double rows = whole + (x - whole >= 0.5 ? 1.0 : 0.0);
    return static_cast<int16_t>(rows + 4);
}

bool fit_window(const ScreenRows& s, const FEN_SETTINGS* stored, int16_t mode, float percent, FEN_SETTINGS& out) {
    float p = (mode & 1) != 0 ? percent : s.default_percent;
    if (stored == nullptr || (mode & 1) != 0) {
        if ((mode & 1) != 0 && !fits(s, editor_height(s, p))) p = s.default_percent;
        out = with_height(s, editor_height(s, p), p);
        return true;
    }
    if (stored->height < kMinEditorRows)
        p = s.default_percent;
    else if (stored->height > s.highest)
        p = 100.0f;
    else if (stored->screen_rows != s.rows)
        p = stored->percent;
    else {
        out = *stored;
        return false;
    }
    // A stored percent from a damaged record falls back to the default.
    if (!fits(s, editor_height(s, p))) p = s.default_percent;
    out = with_height(s, editor_height(s, p), p);
    return true;
}

}  // namespace kanal

int16_t FEN_GEDI(const int16_t& /*mode*/, int16_t& rows) {
    char name[8];
    PRGVER(name, sizeof name, int16_t{2});
    const std::string program(name, sizeof name);
    int16_t record = 0;
    if (program == "SEWDRAW ")
        record = 11803;
    else if (program == "SEWEDIT ")
        record = 11804;
    else if (program == "SEWCALC ")
        record = 12002;
    rows = 0;
    FEN_SETTINGS s{};
    if (record != 0 && read_record(record, s)) rows = s.rows_left;
    return rows;
}

int16_t FENZEILEN(const int16_t& /*mode*/) { return current_screen().usable; }

int16_t FENINI(const int16_t& mode, const float& percent, const int16_t& record) {
    LIBDAT(int16_t{1});
    FEN_SETTINGS stored{};
    const bool present = read_record(record, stored);
    FEN_SETTINGS fitted{};
    if (!kanal::fit_window(current_screen(), present ? &stored : nullptr, mode, percent, fitted)) return 0;
    const int16_t put = write_record(record, fitted);
    if (put >= 0) return 0;
    DOS_ERROR("FENINI", 6, "CNFSHR", 6, put);
    return put;
}

int16_t FENGRO(const int16_t& record) {
    using namespace velk::mask;
    const kanal::ScreenRows s = current_screen();
    FEN_SETTINGS stored{};
    float percent = read_record(record, stored) ? stored.percent : s.default_percent;
    for (;;) {
        const uint16_t flags = kOwnWindow | kFramed | kStandardButtons;
        const int16_t centre = 1000;
        const int32_t fifth = 0;
        const int16_t mask = MSK_NEU(flags, kMaskSize, centre, centre, fifth);
        if (mask < 0) return kCancelled;
        const int16_t one = 1;
        const int16_t field =
            EDT_REAL(int16_t{0}, int16_t{8}, int16_t{2}, int16_t{0}, velk::to_addr(&percent), int16_t{4}, one);
        int16_t result = kCancelled, key = 0;
        if (field > 0) {
            MSK_FELD(one, field, one, mask);
            result = MSK_BEARB(int16_t{0}, mask, key);
            POZ_LOE(field);
        }
        MSK_LOE(mask);
        if (result == kCancelled || result == 27 || result < 0) return kCancelled;
        const int16_t height = kanal::editor_height(s, percent);
        if (fits(s, height)) {
            const int16_t put = write_record(record, with_height(s, height, percent));
            if (put >= 0) return 0;
            DOS_ERROR("FENGRO", 6, "CNFSHR", 6, put);
            return put;
        }
        kanal::show(velk::msgbox::kKindError, int16_t{0}, kTxtBadSize, int16_t{0}, int16_t{0});
        percent = height > s.highest ? 100.0f : s.default_percent;
    }
}

int16_t FEN_FKT(const int16_t& mode, const int16_t& record, const char* name, int32_t name_len) {
    Split& sp = split();
    if (mode == 1) {
        // The record made valid for this screen, as FENINI makes it: one it
        // could not store (a record of another screen, or none) is not laid
        // out as it stands, one row high or past the screen.
        FEN_SETTINGS stored{}, s{};
        const bool present = read_record(record, stored);
        // Whether it changed is FENINI's business: it is laid out either way.
        (void)kanal::fit_window(current_screen(), present ? &stored : nullptr, int16_t{0}, 0.0f, s);
        // Without a record no rows were split off (FEN_GEDI has none): the
        // editor opens over the graphics window.
        if (!present) s.rows_left = 0;
        const int16_t g = CADGFA(int16_t{-1});
        int16_t top = 0, left = 0, height = 0, width = 0;
        BFGROS(int16_t{-1}, g, top, left, height, width);
        int16_t row = static_cast<int16_t>(height - s.height + 3);
        int16_t rows = s.height, columns = width;
        if (s.rows_left <= 0) {
            rows = static_cast<int16_t>(rows + 1);
            columns = static_cast<int16_t>(columns + 14);
        }
        if (s.rows_left > 0) {
            sp = Split{g, top, left, height, width, true};
            const int16_t box = kanal::show(velk::msgbox::kKindOpen, int16_t{0}, kTxtLoading, int16_t{0}, int16_t{0});
            CAM_ANZEIG(int16_t{10});
            set_redraw_mode(0);
            CADCLR(int16_t{0});
            int16_t h = s.rows_left;
            BFGROS(int16_t{1}, g, top, left, h, width);
            // RWIND closes the active window: make it the box again.
            if (box > 0 && BFENAKT(int16_t{2}, box) == box) RWIND();
        }
        row = std::max<int16_t>(row, 0);
        const int16_t opened = CEED_OBJ(int16_t{1}, int16_t{2}, int16_t{0}, row, left, rows, columns, int16_t{0});
        if (opened < 0) {
            DOS_ERROR("FEN_FKT", 7, "CEED_OBJ", 8, opened);
            return opened;
        }
        const std::string file = kanal::trimmed(name, name_len, 260);
        if (!file.empty()) {
            char n[261] = {};
            std::memcpy(n, file.data(), file.size());
            int16_t handle = 0, status = 0;
            int32_t count = 0;
            CEDAUF(int16_t{1}, n, static_cast<int32_t>(file.size()), handle, count, status);
            if (status != 0) {
                // No editor on a file that was not read: the editor run ends
                // and the graphics are whole and drawn again.
                CEDEND();
                if (sp.active) {
                    give_back(sp);
                    set_redraw_mode(1);
                    CADALL();
                }
                DOS_ERROR("FEN_FKT", 7, "CEDAUF", 6, status);
                return status;
            }
        }
        return 0;
    }
    if (mode == 2 && sp.active) {
        BFENAKT(int16_t{1}, sp.window);
        CAM_ANZEIG(int16_t{0});
        int16_t answer = 0;
        const int32_t r = POZ_NCALL(int16_t{20000}, "DATKOBJ", 7, &answer, nullptr);
        if (r == 4111 || r == 4112) set_redraw_mode(2);
        BFGROS(int16_t{1}, sp.window, sp.top, sp.left, sp.height, sp.width);
        sp.active = false;
    }
    return 0;
}
