// Progress reports of long raster work, and the optional text log.
//
// A report goes synchronously to a registry object (the system has no
// window messages) and to a progress procedure; either may ask the work to
// stop. The log is opened, appended to and closed for every line, so it is
// whole whenever the program ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/services.h"
#include "runtime/fmtio.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "velk/dates.h"
#include "velk/msgbox.h"
#include "velk/progress.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"

namespace raster {
namespace {

constexpr int kLogNameSize = 256;
constexpr char kDefaultLog[] = "raster.mtp";

int32_t g_progress_object = 0;
int32_t g_progress_message = 0;
RasterProgressProc g_progress_proc = nullptr;
char g_log_name[kLogNameSize] = "raster.mtp";
bool g_log_on = false;

// The display of START_PR.
int16_t g_window = 0;
int16_t g_bar = 0;
float g_start = 0.0f;
int32_t g_shown = -1;  // minutes shown last, -1 none
SecondsClock g_seconds = nullptr;

float seconds() {
    if (g_seconds != nullptr) return g_seconds();
    const float zero = 0.0f;
    return SECNDS(zero);
}

}  // namespace

void set_seconds_clock(SecondsClock clock) { g_seconds = clock; }

int32_t done_percents(int32_t flag, double percent) { return R_DonePercents(flag, percent); }

void reset_interface() {
    g_progress_object = 0;
    g_progress_message = 0;
    g_progress_proc = nullptr;
    std::memcpy(g_log_name, kDefaultLog, sizeof kDefaultLog);
    g_log_on = false;
    g_window = g_bar = 0;
    g_start = 0.0f;
    g_shown = -1;
    g_seconds = nullptr;
    reset_services();
    R_SetFramePaintProc(nullptr);
}

}  // namespace raster

using namespace raster;

int32_t R_SetProgressMessage(int32_t handle, int32_t message) {
    g_progress_object = handle;
    g_progress_message = message;
    return 1;
}

int32_t R_SetProgressProc(RasterProgressProc proc) {
    g_progress_proc = proc;
    return 1;
}

int32_t R_DonePercents(int32_t flag, double percent) {
    int32_t answer = 0;
    if (g_progress_object != 0) {
        int32_t a = trunc32(percent), b = trunc32(percent * 100.0);
        const auto message = static_cast<int16_t>(g_progress_message);
        const auto object = static_cast<int16_t>(g_progress_object);
        // An object that is gone answers nothing (a report never reads a
        // registry error as a request to stop).
        velk::addr32_t record = 0;
        if (POZ_ZEIG(object, record) == 0) answer = POZ_CALL(message, object, &a, &b);
    }
    if (g_progress_proc != nullptr) {
        R_SetLastRasError(kRasErrStopped);
        return g_progress_proc(percent);
    }
    if (flag != 0 && answer != 0) return fail(kRasErrStopped);
    return answer;
}

int32_t R_InitLogFile(const char* name) {
    // A name cut to the buffer would be another file: it is refused whole.
    if (name == nullptr) return 0;
    const size_t n = strnlen(name, kLogNameSize);
    if (n == 0 || n >= kLogNameSize) return 0;
    std::memset(g_log_name, 0, sizeof g_log_name);
    std::memcpy(g_log_name, name, n);
    try {
        // best effort: the log of an earlier run.
        (void)plat::file_delete(g_log_name);
    } catch (const std::bad_alloc&) {
        // Memory refused: no log is started behind an earlier run's.
        g_log_on = false;
        return 0;
    }
    g_log_on = true;
    return 1;
}

int32_t R_LogMode(int32_t on) {
    g_log_on = on != 0;
    return 1;
}

int32_t R_Log(const char* text) {
    if (!g_log_on || text == nullptr) return 1;
    plat::OpenSpec spec;
    spec.access = plat::Access::kWrite;
    spec.share = plat::Share::kNone;
    spec.disposition = plat::Disposition::kOpenAlways;
    // Failures of the log are not reported: a line refused for memory is
    // dropped like one that could not be written.
    int32_t h = 0;
    try {
        h = plat::file_open(g_log_name, spec);
        if (h <= 0) return 1;
        const int64_t end = plat::file_size(h);
        const size_t n = std::strlen(text);
        // best effort: a line of the progress log.
        if (end >= 0 && n > 0)
            (void)plat::file_write_at(h, end, text, static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)));
    } catch (const std::bad_alloc&) {
        // the line is dropped, the log is closed below
    }
    // closing the progress log: best effort, a log line only.
    if (h > 0) (void)plat::file_close(h);
    return 1;
}

void START_PR() {
    if (g_window != 0) STOP_PR();
    const int16_t middle = 1000, height = 5, width = 50, colour = 3, options = 1;
    const int16_t w = SWIND(middle, middle, height, width, colour, options);
    g_window = w > 0 ? w : 0;
    if (g_window != 0) {
        const int16_t first = 0, row = 2, column = 1, length = 43;
        const int32_t full = 100;
        const int16_t bar = PROZ_INI(first, full, row, column, length);
        g_bar = bar > 0 ? bar : 0;
    }
    R_SetProgressProc(PR_STEP);
    g_start = seconds();
    g_shown = -1;
}

int32_t PR_STEP(double percent) {
    // After STOP_PR only the stop question is left: the window is gone and
    // whatever window is current now is not ours to write into.
    if (g_bar != 0) {
        const int16_t set = -1;
        const int32_t value = trunc32(percent + 0.5);
        PROZ_ADD(set, g_bar, value);
    }
    const float asked = seconds();
    const int16_t stop = ABBRECH();
    g_start += seconds() - asked;
    if (g_window != 0 && percent > 5.0) {
        const double elapsed = static_cast<double>(seconds() - g_start);
        const int32_t m = trunc32(elapsed / 60.0 * (100.0 - percent) / percent + 0.5);
        // Redrawn when it falls, not when it grows by one minute.
        if (m != g_shown && m != g_shown + 1) {
            const int16_t row = 1, column = 4, blank = kRasTxtBlankEstimate, buffer = -1;
            PTEXTV(row, column, blank);
            if (m >= 1) {
                PTVEIN(kRasTxtEstimate);
                PTVI4(m);
                PTEXTV(row, column, buffer);
            }
            g_shown = m;
        }
    }
    return stop != 0 ? 1 : 0;
}

void STOP_PR() {
    if (g_bar != 0) {
        const int16_t remove = 0;
        PROZ_END(remove, g_bar);
        g_bar = 0;
    }
    if (g_window != 0) {
        RWIND();
        g_window = 0;
    }
}

void RESET_PR_TIMER() {
    g_start = seconds();
    g_shown = -1;
}

int16_t ABBRECH() {
    const int16_t text = kRasTxtStop;
    const int16_t stop = KSTOP(text);
    rt::write(rt::kProtocolUnit, "*", {rt::arg(stop != 0 ? "KSTOP=TRUE" : "KSTOP=FALSE")});
    return stop != 0 ? 1 : 0;
}
